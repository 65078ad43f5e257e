// TomoVNS: the named arrays in memory and in the model folder ("Sparse"
// files, the older "threed.data"), and the memory form.
#include "data/VNS/tomovns.h"

#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/storedkind.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <mutex>
#include <set>

namespace Tarnwick {

namespace {

const char* kSource = "data/VNS/tomovns";

using Lock = std::lock_guard<std::recursive_mutex>;

// The smallest array entry: an empty name's string record and a
// Partial3D_Float header (magic, version, three lengths, count).
constexpr uint64_t kMinArrayEntry = 8 + 24;
// The smallest decimated entry: the decimation before such an entry.
constexpr uint64_t kMinDecimatedEntry = 4 + kMinArrayEntry;

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

int64_t millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// Whether an array read from a file fits the model grid: its node counts
// along x and y are at most the grid's. A larger array would hold columns at
// nodes the model does not have, and counts far beyond the grid's make every
// walk over the array that long.
bool withinGrid(const std::shared_ptr<ModelGrid>& grid, const Partial3D_Float& array)
{
    return !grid || (array.length1() <= grid->nodeCountX() && array.length2() <= grid->nodeCountY());
}

std::string nodeCounts(const Partial3D_Float& array)
{
    return std::to_string(array.length1()) + " x " + std::to_string(array.length2());
}

// The declared name of a stored array: its file in the "Sparse" folder.
constexpr const char* kSparsePart = "Sparse/";

// A stored array is one whole array record whose node counts along x and
// y are at most the model grid's: read from its header alone, so that no
// count of a damaged file sizes memory before it is checked (the reader
// parses the array once, from these bytes).
std::string arrayRule(const OpenedKind& kind, const std::string&, uint64_t size, const std::shared_ptr<Buffer>& bytes)
{
    if (size == 0 || !bytes) return "is empty";
    int32_t length1 = 0, length2 = 0, length3 = 0;
    uint64_t next = 0;
    if (std::string why = Partial3D_Float::record_refusal(*bytes, 0, size, length1, length2, length3, next);
        !why.empty())
        return why;
    if (next != size) return "holds " + std::to_string(size) + " bytes, its header says " + std::to_string(next);
    int32_t countX = 0, countY = 0;
    const std::shared_ptr<Buffer> grid = kind.bytes("ModelGrid");
    if (grid && ModelGrid::record_node_counts(*grid, countX, countY) && (length1 > countX || length2 > countY))
        return "holds " + std::to_string(length1) + " x " + std::to_string(length2) + " nodes, more than the model grid";
    return {};
}

// A VNS model folder: the parts every model kind keeps, then the arrays it
// stores, each a file of its "Sparse" folder as it was made (the slowness
// and the node elevations are required of a model in that form: see
// sparse_open), the arrays made under names of the tools' and the user's,
// and the older array file "threed.data" of a model not yet converted,
// read by its path when it is.
std::vector<StoredPart> vnsParts()
{
    std::vector<StoredPart> parts;
    for (const std::string& name : TomoVNS::savedArrays())
        parts.push_back({std::string(kSparsePart) + name, StoredPart::Format::Binary, false, true, arrayRule});
    parts.push_back({std::string(kSparsePart) + "*", StoredPart::Format::Binary, false, true, arrayRule});
    parts.push_back({TomoVNS::kArrayFile, StoredPart::Format::Binary, false, false, nullptr});
    return Model_Base::model_parts(std::move(parts));
}

const StoredKind kVnsModel("VNS model", "Merges/*/VNS/*", vnsParts());

}  // namespace

const StoredKind& TomoVNS::storedKind() { return kVnsModel; }

void TomoVNS::sparse_open()
{
    Lock lock(m_mutex);
    for (const char* name : {Hdr::Slowness, Hdr::NodeZ}) {
        const std::string part = std::string(kSparsePart) + name;
        if (!m_opened.listed(part)) part_damaged(part, "is missing");
    }
    // A damaged model is not read further.
    if (!m_partsDamaged.empty()) return;
    const int32_t nodes = std::max(1, m_nodeCountZ);
    // Every stored array, parsed once from the opening's bytes: the model
    // reads no array file by its name after the opening.
    std::set<std::string> parts;
    for (const StoredPart& declared : storedKind().parts())
        if (declared.name.rfind(kSparsePart, 0) == 0)
            for (const std::string& part : m_opened.names(declared.name)) parts.insert(part);
    for (const std::string& part : parts) {
        const std::string name = part.substr(std::string(kSparsePart).size());
        const std::shared_ptr<Buffer> bytes = m_opened.bytes(part);
        if (!bytes) continue;
        bytes->m_position = 0;
        auto array = std::make_shared<Partial3D_Float>(bytes);
        bytes->m_position = 0;
        if (!array->record_ok()) {
            part_damaged(part, "is not a whole array record");
            continue;
        }
        if (array->length3() != nodes) {
            part_damaged(part, "holds columns of " + std::to_string(array->length3()) +
                                   " nodes, the description says " + std::to_string(nodes));
            continue;
        }
        // What was converted or made in this opening stands.
        if (!m_threeD.count(name)) m_threeD[name] = array;
    }
    // Nothing of a damaged model is kept: its arrays are made empty.
    if (!m_partsDamaged.empty()) m_threeD.clear();
}

const std::vector<std::string>& TomoVNS::savedArrays()
{
    static const std::vector<std::string> names = {
        Hdr::Weight,       Hdr::Change,         Hdr::NodeZ,      Hdr::Count,       Hdr::Slowness,
        Hdr::Error,        Hdr::InterpolationMethod, Hdr::Shear_Velocity, Hdr::Shear_Ratio, Hdr::Shear_Alpha,
        Hdr::Shear_Beta,   Hdr::BlendFunction};
    return names;
}

// ============================================================================
// Arrays by name
// ============================================================================

std::shared_ptr<Partial3D_Float> TomoVNS::threeD_create()
{
    const int32_t nx = m_grid ? m_grid->nodeCountX() : 1;
    const int32_t ny = m_grid ? m_grid->nodeCountY() : 1;
    auto array = Partial3D_Float::create(nx, ny, std::max(1, m_nodeCountZ));
    if (!m_grid) return array;
    const auto cover = m_grid->array_bool(Hdr::RayPath_Coverage, false);
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j)
            if (cover->get(i, j)) array->trace_pointer(i, j);
    return array;
}

RootPath TomoVNS::path_Sparse() { return path_sub(kSparseFolder); }

RootPath TomoVNS::sparseFile(const std::string& name)
{
    if (!path_name_valid(name)) {
        reportOnce(m_reportedBadName,
                   "TomoVNS: array name \"" + name_printable(name) + "\" is no file name; kept in memory only",
                   __LINE__);
        return RootPath();
    }
    return path_Sparse().child(name);
}

std::shared_ptr<Partial3D_Float> TomoVNS::threeD_Get(const std::string& name)
{
    Lock lock(m_mutex);
    if (name == Hdr::Velocity) return threeD_Get(Hdr::Slowness)->clone_reciprocal_1000();
    const auto found = m_threeD.find(name);
    if (found != m_threeD.end() && found->second) return found->second;
    // Every stored array came with the opening (`sparse_open`) or the
    // conversion (`threeD_read`): one not there is made here, in memory,
    // and kept for the model's life. Asking writes nothing; a save does.
    auto array = threeD_create();
    m_threeD[name] = array;
    return array;
}

std::vector<std::string> TomoVNS::threeD_names()
{
    Lock lock(m_mutex);
    std::vector<std::string> names = {Hdr::Velocity};
    for (const auto& kv : m_threeD)
        if (kv.second) names.push_back(kv.first);
    return names;
}

void TomoVNS::threeD_read()
{
    m_memoryOnly = false;
    if (!m_folderExists || path_subExists(kSparseFolder)) return;
    const RootPath file = path_of(kArrayFile);
    if (!fs().file_exists(file)) return;
    const auto start = std::chrono::steady_clock::now();
    bool ok = false;
    const std::shared_ptr<Buffer> buffer = fs().buffer_read_file(file, &ok);
    std::cout << "TomoVNS::threeD_read  buffer read " << millisecondsSince(start) << std::endl;
    if (!ok) {
        part_damaged(kArrayFile, "could not be read");
        return;
    }
    const auto unpack = std::chrono::steady_clock::now();
    const bool whole = threeD_unserialize(buffer);
    std::cout << "TomoVNS::threeD_read  threeD_unserialize " << millisecondsSince(unpack) << std::endl;
    if (!whole) {
        // Nothing of a damaged model is kept, and none of it converted.
        m_threeD.clear();
        part_damaged(kArrayFile, "is not a whole record of arrays");
        return;
    }
    // Arrays larger than the model grid are not converted (the file stays).
    std::string dropped;
    for (auto it = m_threeD.begin(); it != m_threeD.end();) {
        if (it->second && !withinGrid(m_grid, *it->second)) {
            dropped += (dropped.empty() ? "" : ", ") + it->first + " (" + nodeCounts(*it->second) + ")";
            it = m_threeD.erase(it);
        } else {
            ++it;
        }
    }
    if (!dropped.empty())
        VELMORA_REPORT("TomoVNS::threeD_read " + file.text() + ": arrays larger than the model grid: " + dropped);
    // The conversion is made in memory: every converted array is written
    // into "Sparse" by the model's first save (`threeD_saveAll`), which
    // makes the folder; until then each opening converts again.
    for (const auto& [name, array] : m_threeD)
        if (array) m_unstored.insert(name);
}

bool TomoVNS::threeD_save(const std::string& name)
{
    if (!m_folderExists || m_memoryOnly) return true;
    if (!path_subExists(kSparseFolder)) return threeD_saveAll();
    const auto found = m_threeD.find(name);
    if (found == m_threeD.end() || !found->second) return true;
    const RootPath path = sparseFile(name);
    if (!path.valid()) return true;
    // The array sizes the buffer to its record.
    auto buffer = std::make_shared<Buffer>(0);
    found->second->serialize(buffer);
    if (saved(fs().buffer_save_file(path, buffer, true), path)) {
        m_unstored.erase(name);
        return true;
    }
    VELMORA_REPORT("TomoVNS::threeD_save could not write " + path.text());
    return false;
}

bool TomoVNS::threeD_saveAll()
{
    if (!m_folderExists) return true;
    m_memoryOnly = false;
    path_Sparse();
    // A stored model always holds its slowness (its opening requires it):
    // one not made yet is saved as a new array would be made.
    {
        Lock lock(m_mutex);
        auto& slowness = m_threeD[Hdr::Slowness];
        if (!slowness) slowness = threeD_create();
    }
    // The listed names, and every array converted from "threed.data" that
    // no save has written yet.
    const auto& listed = savedArrays();
    std::vector<std::string> names;
    for (const auto& kv : m_threeD)
        if (kv.second && (std::find(listed.begin(), listed.end(), kv.first) != listed.end() ||
                          m_unstored.count(kv.first)))
            names.push_back(kv.first);
    // The first array that cannot be written ends the saves: the others
    // would fail alike.
    for (const auto& name : names)
        if (!threeD_save(name)) return false;
    return true;
}

void TomoVNS::threeD_copy(const std::string& source, const std::string& target)
{
    const auto from = threeD_Get(source);
    threeD_Get(target)->copy_from(from);
}

void TomoVNS::threeD_difference(const std::string& a, const std::string& b, const std::string& c)
{
    const auto first = threeD_Get(a);
    const auto second = threeD_Get(b);
    const auto result = threeD_Get(c);
    result->copy_from(first);
    result->add_scaled(second, -1.0f);
}

void TomoVNS::threeD_drop(const std::string& name)
{
    m_threeD.erase(name);
    m_unstored.erase(name);
}

bool TomoVNS::threeD_exists(const std::string& name)
{
    // Every stored array is held from the opening on.
    const auto found = m_threeD.find(name);
    return found != m_threeD.end() && found->second;
}

int64_t TomoVNS::memory_total() const
{
    const int64_t nx = m_grid ? m_grid->nodeCountX() : 0;
    const int64_t ny = m_grid ? m_grid->nodeCountY() : 0;
    int64_t bytes = nx * ny * static_cast<int64_t>(m_grids.size()) * 4;
    for (const auto& kv : m_threeD)
        if (kv.second) bytes += kv.second->memory_bytes();
    return bytes;
}

int64_t TomoVNS::memory_size() const
{
    int64_t bytes = 0;
    for (const auto& kv : m_threeD)
        if (kv.second) bytes += kv.second->memory_bytes();
    for (const auto& kv : m_decimatedArrays)
        if (kv.second) bytes += kv.second->memory_bytes();
    for (const auto& kv : m_decimatedCoverage)
        if (kv.second) bytes += static_cast<int64_t>(kv.second->length1) * kv.second->length2;
    return bytes;
}

int64_t TomoVNS::node_column_count()
{
    if (!m_grid) return 0;
    const auto nodeZ = threeD_Get(Hdr::NodeZ);
    int64_t n = 0;
    for (int32_t i = 0; i < m_grid->nodeCountX(); ++i)
        for (int32_t j = 0; j < m_grid->nodeCountY(); ++j) n += nodeZ->trace_if_present(i, j) ? 1 : 0;
    return n;
}

bool TomoVNS::sameLayout(const TomoVNS& other) const
{
    if (!m_grid || !other.m_grid) return false;
    const ModelGrid& a = *m_grid;
    const ModelGrid& b = *other.m_grid;
    // A difference equal to a limit passes, also when the subtraction
    // rounds it up in its last bits.
    const auto within = [](double x, double y, double limit) { return std::fabs(x - y) <= limit * (1.0 + 1e-9); };
    return m_nodeCountZ == other.m_nodeCountZ && a.nodeCountX() == b.nodeCountX() &&
           a.nodeCountY() == b.nodeCountY() && within(a.nodeSpacingH(), b.nodeSpacingH(), 0.1) &&
           within(a.angle(), b.angle(), 0.01) && within(a.originX(), b.originX(), 0.5) &&
           within(a.originY(), b.originY(), 0.5);
}

// ============================================================================
// Memory form
// ============================================================================

void TomoVNS::serialize(const std::shared_ptr<Buffer>& buffer, bool withGeometryTables)
{
    if (!buffer) return;
    misfitHead_serialize(buffer, kMagic, kVersion,
                         {m_sumWeight, m_sumAbsResidual, m_sumWeightedResidual, m_residualCount});
    Model_Base::serialize(buffer, withGeometryTables);
    threeD_serialize(buffer);
    decimated_serialize(buffer);
}

void TomoVNS::threeD_serialize(const std::shared_ptr<Buffer>& buffer)
{
    partial3d_map_serialize(buffer, m_threeDSelection, m_threeD,
                            [this](const std::string& name) { return threeD_Get(name); });
}

bool TomoVNS::threeD_unserialize(const std::shared_ptr<Buffer>& buffer)
{
    return partial3d_map_unserialize(buffer, m_threeD, "TomoVNS::threeD_unserialize");
}

void TomoVNS::decimated_serialize(const std::shared_ptr<Buffer>& buffer)
{
    Model_Base::decimated_serialize(buffer, m_decimatedArrays);
}

bool TomoVNS::decimated_unserialize(const std::shared_ptr<Buffer>& buffer)
{
    m_decimatedArrays.clear();
    std::string problem;
    const auto record = [&](int32_t decimation, const std::string& name) {
        auto array = std::make_shared<Partial3D_Float>(buffer);
        if (!array->record_ok()) return false;
        m_decimatedArrays[{decimation, name}] = array;
        return true;
    };
    if (Model_Base::decimated_unserialize(buffer, kMinDecimatedEntry, record, problem)) return true;
    if (!problem.empty()) VELMORA_REPORT("TomoVNS::decimated_unserialize " + problem);
    return false;
}

void TomoVNS::unserialize(const std::shared_ptr<Buffer>& buffer)
{
    m_threeD.clear();
    int32_t version = 0;
    if (!misfitHead_version(buffer, kMagic, version)) {
        if (buffer) VELMORA_REPORT("magic");
        return;
    }
    Buffer& b = *buffer;
    if (version >= 1 && version <= 3) {
        bool baseRead = false;
        // Each part is read only when the one before it was whole.
        [&] {
            if (version == 1) {
                m_sumWeight = m_sumAbsResidual = m_sumWeightedResidual = m_residualCount = 1e-20;
            } else {
                if (b.remaining() < 32) {
                    VELMORA_REPORT("TomoVNS::unserialize totals cut short");
                    return;
                }
                m_sumWeight = b.getDouble();
                m_sumAbsResidual = b.getDouble();
                m_sumWeightedResidual = b.getDouble();
                m_residualCount = b.getDouble();
            }
            if (!Model_Base::unserialize(buffer)) return;
            baseRead = true;
            if (m_description) m_marineNodeLayout = m_description->value_get_bool(Hdr::MarineNodeLayout, false);
            if (!threeD_unserialize(buffer)) return;
            if (version == 3) decimated_unserialize(buffer);
        }();
        if (baseRead && m_description) {
            m_nodeCountZ = m_description->value_get_int("m_nodeCountZ", 10);
            if (m_nodeCountZ < 1 || m_nodeCountZ > kMaxNodeCountZ) {
                VELMORA_REPORT("bad m_nodeCountZ");
                m_nodeCountZ = 10;
            }
        }
    }
    water_set_marine();
}

}  // namespace Tarnwick

namespace Tarnwick {

bool TomoVNS::save()
{
    if (!Model_Base::save()) return false;
    return !m_threeD.count(Hdr::Slowness) || threeD_save(Hdr::Slowness);
}

bool TomoVNS::save_as(const RootPath& model, bool keepNewPath, bool fullTables)
{
    const RootPath oldFolder = m_folder;
    const bool oldExists = m_folderExists;
    const bool oldMemoryOnly = m_memoryOnly;
    const std::set<std::string> oldUnstored = m_unstored;
    m_folder = model;
    m_folderExists = fs().dir_exists(model);
    bool ok = Model_Base::save() && threeD_saveAll();
    const RootPath shotPath = model.child("ShotTable");
    const RootPath stationPath = model.child("StationTable");
    auto shotStore = std::make_shared<TableFileManager>(shotPath, "Shot");
    auto stationStore = std::make_shared<TableFileManager>(stationPath, "Station");
    // After a failed write the rest would fail alike: nothing more is tried.
    if (ok && m_shotTable && shotStore->row_count() < 2)
        ok = saved(shotStore->table_save(m_shotTable, fullTables), shotPath);
    if (ok && m_stationTable && stationStore->row_count() < 2)
        ok = saved(stationStore->table_save(m_stationTable, fullTables), stationPath);
    for (const char* column : {Hdr::VNS_ResidualGS, Hdr::VNS_Residual, Hdr::VNS_Error, Hdr::VNS_Error_SC}) {
        // A column the table lacks is added empty, as a first request does.
        for (const auto& [table, store] : {std::pair{m_shotTable, shotStore}, std::pair{m_stationTable, stationStore}}) {
            if (!table) continue;
            if (!table->column_exists(column)) table->column_add(column, ColumnType::Double);
            if (!ok) continue;
            const bool stored = store->column_save(table, column, true);
            ok = saved(stored, store->save_failure());
        }
    }
    if (keepNewPath) {
        m_shotStore = shotStore;
        m_stationStore = stationStore;
        return ok;
    }
    m_folder = oldFolder;
    m_folderExists = oldExists;
    m_memoryOnly = oldMemoryOnly;
    // What the own folder has not stored yet is still to be written there.
    m_unstored = oldUnstored;
    return ok;
}

}  // namespace Tarnwick
