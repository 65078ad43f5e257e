// AANS_Model: construction, copies, layer names and storage ("threed.data",
// the "3D" folder's files and the memory form).
#include "data/AANS/aans_model.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"

#include <algorithm>
#include <iostream>

namespace Tarnwick {

namespace {

const char* kSource = "data/AANS/aans_model";

// The smallest decimated entry: the decimation, an empty name and an
// Array_Float_3D header (magic and three lengths).
constexpr uint64_t kMinDecimatedEntry = 4 + 8 + 16;

// The array file: an int32 count, then per array its name record and its
// array record, every record whole and within the model grid, and nothing
// after the last. Read from the headers alone, so that no count of a
// damaged file sizes memory before it is checked (the reader parses the
// arrays once, from these bytes).
std::string arraysRule(const OpenedKind& kind, const std::string&, uint64_t size, const std::shared_ptr<Buffer>& bytes)
{
    if (size < 4 || !bytes) return "is cut short inside its array count";
    Buffer& b = *bytes;
    const int32_t count = b.getInt32At(0);
    if (count < 0 || static_cast<uint64_t>(count) > size / 32) return "holds a bad array count " + std::to_string(count);
    int32_t countX = 0, countY = 0;
    const std::shared_ptr<Buffer> grid = kind.bytes("ModelGrid");
    const bool gridKnown = grid && ModelGrid::record_node_counts(*grid, countX, countY);
    uint64_t at = 4;
    for (int32_t e = 0; e < count; ++e) {
        const std::string entry = "array " + std::to_string(e + 1) + " of " + std::to_string(count);
        const int32_t n = size - at >= 8 && b.getInt32At(at) == Buffer::kStringMagic ? b.getInt32At(at + 4) : -1;
        if (n < 0 || static_cast<uint64_t>(n) > size - at - 8) return "is cut short or damaged in the name of " + entry;
        at += 8 + static_cast<uint64_t>(n);
        int32_t length1 = 0, length2 = 0, length3 = 0;
        uint64_t next = 0;
        if (std::string why = Partial3D_Float::record_refusal(b, at, size, length1, length2, length3, next);
            !why.empty())
            return why + " (" + entry + ")";
        if (gridKnown && (length1 > countX || length2 > countY))
            return entry + " holds " + std::to_string(length1) + " x " + std::to_string(length2) +
                   " nodes, more than the model grid";
        at = next;
    }
    if (at != size) return "holds " + std::to_string(size) + " bytes, its arrays end at byte " + std::to_string(at);
    return {};
}

// An array of the "3D" folder: one whole array record within the model
// grid and nothing after it, from its header alone (the array is read when
// a view asks for it).
std::string folderArrayRule(const OpenedKind& kind, const std::string&, uint64_t size,
                            const std::shared_ptr<Buffer>& head)
{
    if (!head) return "holds " + std::to_string(size) + " bytes, less than an array header";
    int32_t length1 = 0, length2 = 0, length3 = 0;
    uint64_t next = 0;
    if (std::string why = Partial3D_Float::head_refusal(*head, size, length1, length2, length3, next); !why.empty())
        return why;
    int32_t countX = 0, countY = 0;
    const std::shared_ptr<Buffer> grid = kind.bytes("ModelGrid");
    if (grid && ModelGrid::record_node_counts(*grid, countX, countY) && (length1 > countX || length2 > countY))
        return "holds " + std::to_string(length1) + " x " + std::to_string(length2) +
               " nodes, more than the model grid";
    if (next != size) return "holds " + std::to_string(size) + " bytes, its array ends at byte " + std::to_string(next);
    return {};
}

StoredPart folderArrayPart()
{
    StoredPart part{std::string(AANS_Model::kArrayFolder) + "/*", StoredPart::Format::Binary, false, false,
                    folderArrayRule};
    part.head = Partial3D_Float::kRecordHeaderBytes;
    return part;
}

// An AANS model folder: the parts every model kind keeps, the array file
// (every save of a model writes it) and, in older models, arrays of their
// own in the "3D" folder, read by name when a view asks for one.
const StoredKind kAansModel("AANS model", "Merges/*/AANS/*",
                            Model_Base::model_parts({{AANS_Model::kArrayFile, StoredPart::Format::Binary, true,
                                                      true, arraysRule},
                                                     folderArrayPart()}));

}  // namespace

// ============================================================================
// Construction
// ============================================================================

RootPath AANS_Model::newModelFolder(const std::shared_ptr<Program_Merge>& merge, const std::string& name)
{
    if (!path_name_valid(name)) {
        VELMORA_REPORT("AANS_Model: refused model name \"" + name_printable(name) + "\"");
        return RootPath();
    }
    if (!merge) return RootPath();
    const RootPath folder = merge->path_aans(name);
    if (!folder.valid()) return RootPath();
    if (!VelmoraFileSystem::instance().dir_create(folder)) {
        VELMORA_REPORT("AANS_Model: cannot create " + folder.text());
        return RootPath();
    }
    return folder;
}

AANS_Model::AANS_Model(const std::shared_ptr<Program_Merge>& merge, const std::string& name,
                       const std::shared_ptr<const Table>& mergeShots, const std::shared_ptr<const Table>& mergeStations,
                       const std::shared_ptr<ModelGrid>& grid, int32_t nodeCountZ, double maximumZ,
                       double nodeSpacingZ, bool useElevationFile, const RootPath& elevationFile)
    : Model_Base(newModelFolder(merge, name), name, mergeShots, mergeStations, grid)
{
    m_storedKind = &kAansModel;
    std::cout << "AANS_Model::AANS_Model() AANS_Model 1" << std::endl;
    if (useElevationFile) {
        // The largest elevation of the file counts only when the file gave
        // points.
        m_fileGridMaximum = -1e60;
        // The grids are stored with the model below, whose save reports.
        static_cast<void>(grid_CreateFromFile(elevationFile, Hdr::Elevation));
        if (m_fileGridMaximum > -1e59) maximumZ = std::max(maximumZ, m_fileGridMaximum + 1.0);
    }
    m_kind = "ANS";
    m_nodeCountZ = nodeCountZ;
    m_maximumZ = maximumZ;
    m_nodeSpacingZ = nodeSpacingZ;
    depthAxis_check();
    m_description->value_set_int("m_nodeCountZ", nodeCountZ);
    m_description->value_set_double("m_maximumZ", m_maximumZ);
    m_description->value_set_double("m_nodeSpacingZ", m_nodeSpacingZ);
    water_set();
    slowness_above_surface(1.02f);
    std::cout << "AANS_Model::AANS_Model() AANS_Model 2" << std::endl;
    // A file that cannot be written leaves saveFailure naming it for the
    // creator; nothing is written after it.
    if (m_saveFailed || !Model_Base::save()) return;
    std::cout << "AANS_Model::AANS_Model() AANS_Model 3" << std::endl;
    if (!threeD_save()) return;
    std::cout << "AANS_Model::AANS_Model() AANS_Model 4" << std::endl;
}

AANS_Model::AANS_Model(const RootPath& folder, const std::shared_ptr<const Table>& mergeShots,
                       const std::shared_ptr<const Table>& mergeStations)
    : Model_Base(folder, mergeShots, mergeStations, kAansModel)
{
    m_kind = "ANS";
    if (m_description) m_vti = m_description->value_get_bool("VTI", false);
    std::cout << "AANS_Model::AANS_Model  " << m_name << std::endl;
    std::cout << "AANS_Model::AANS_Model  " << m_folder.text() << std::endl;
    std::cout << "AANS_Model::AANS_Model VTI " << m_vti << std::endl;
    if (m_description) depthAxis_read();
    std::cout << "AANS_Model::AANS_Model B2 " << m_name << std::endl;
    // A model refused for another part is not read further.
    if (m_partsDamaged.empty()) threeD_read();
    // The arrays are parsed: the bytes the opening read of them go (the
    // opening stays, for the "3D" folder's arrays read later).
    m_opened.release(kArrayFile);
    const auto slowness = threeD_Get(Hdr::Slowness);
    slowness->checkForCrap("AANS_Model::AANS_Model", 0.1f);
    slowness->printRanges("AANS_Model::AANS_Model slow range");
}

AANS_Model::AANS_Model(const std::shared_ptr<Buffer>& buffer)
{
    unserialize(buffer);
    m_kind = "ANS";
}

AANS_Model::~AANS_Model() = default;

void AANS_Model::depthAxis_read()
{
    if (!m_description) m_description = std::make_shared<DataStore>();
    m_nodeCountZ = m_description->value_get_int("m_nodeCountZ", 10);
    m_maximumZ = m_description->value_get_double("m_maximumZ", 0.0);
    m_nodeSpacingZ = m_description->value_get_double("m_nodeSpacingZ", 0.0);
    depthAxis_check();
}

void AANS_Model::depthAxis_check()
{
    // No survey has more depth nodes than the limit; a count beyond it would
    // make every trace that long.
    bool fits = m_nodeCountZ >= 1 && m_nodeCountZ <= kMaxNodeCountZ;
    if (fits && m_grid) {
        // Every covered node holds a trace of the count in every array.
        const auto coverage = m_grid->array_bool(Hdr::RayPath_Coverage, false);
        int64_t covered = 0;
        for (int32_t i = 0; i < coverage->length1; ++i)
            for (int32_t j = 0; j < coverage->length2; ++j) covered += coverage->m_data[i][j] ? 1 : 0;
        const int64_t memory = physical_memory_mb() * 1024 * 1024;
        fits = memory <= 0 || covered * 4 * static_cast<int64_t>(m_nodeCountZ) <= memory;
    }
    if (fits) return;
    VELMORA_REPORT("bad m_nodeCountZ " + std::to_string(m_nodeCountZ) + ": the model holds no depth nodes");
    m_nodeCountZ = 0;
}

std::shared_ptr<AANS_Model> AANS_Model::clone(bool mainArraysOnly, bool withTables)
{
    m_saveList.clear();
    if (mainArraysOnly) {
        m_saveList.push_back(Hdr::Slowness);
        if (m_vti) {
            m_saveList.push_back(Hdr::VTI_Delta);
            m_saveList.push_back(Hdr::VTI_Epsilon);
        }
    }
    // Room for the arrays copied and the base block at once: a buffer that
    // grows while it is written copies what it holds each time.
    uint64_t room = 1000000 + static_cast<uint64_t>(std::max<int64_t>(0, memory_base()));
    for (const auto& name : m_saveList) {
        const auto found = m_arrays.find(name);
        if (found != m_arrays.end() && found->second) room += static_cast<uint64_t>(found->second->memory_bytes());
    }
    if (m_saveList.empty()) room += static_cast<uint64_t>(memory_size());
    for (const auto& kv : m_decimatedArrays)
        if (kv.second) room += 4 * uint64_t(kv.second->length1) * kv.second->length2 * kv.second->length3;
    auto buffer = std::make_shared<Buffer>(room);
    serialize(buffer, withTables);
    buffer->m_position = 0;
    return std::make_shared<AANS_Model>(buffer);
}

std::vector<std::string> AANS_Model::layer_names()
{
    if (static_cast<int64_t>(m_layerNames.size()) != m_nodeCountZ) {
        m_layerNames.clear();
        for (int32_t k = 0; k < m_nodeCountZ; ++k)
            m_layerNames.push_back(format_c("%f", m_maximumZ - k * m_nodeSpacingZ));
    }
    return m_layerNames;
}

// ============================================================================
// "threed.data" and the array section
// ============================================================================

const std::vector<std::string>& AANS_Model::unsavedArrays()
{
    static const std::vector<std::string> names = {Hdr::ChangeV, Hdr::ChangeH, Hdr::WeightH, Hdr::WeightV,
                                                   "SmoothRadius", Hdr::Time,   Hdr::Error};
    return names;
}

bool AANS_Model::isUnsavedArray(const std::string& name)
{
    const auto& names = unsavedArrays();
    return std::find(names.begin(), names.end(), name) != names.end();
}

RootPath AANS_Model::arrayFile() const { return path_of(kArrayFile); }

bool AANS_Model::threeD_save()
{
    // A model without folder (a copy, a refused name) is never written.
    if (!m_folderExists) return true;
    m_saveList.clear();
    for (const auto& kv : m_arrays)
        if (kv.second && !isUnsavedArray(kv.first)) m_saveList.push_back(kv.first);
    auto buffer = std::make_shared<Buffer>(10000000);
    columns_serialize(buffer);
    const RootPath file = arrayFile();
    const bool ok = saved(VelmoraFileSystem::instance().buffer_save_file(file, buffer, true), file);
    if (!ok) VELMORA_REPORT("AANS_Model::threeD_save could not write " + file.text());
    m_saveList.clear();
    return ok;
}

void AANS_Model::threeD_read()
{
    const std::shared_ptr<Buffer> bytes = m_opened.bytes(kArrayFile);
    if (!bytes) return;
    bytes->m_position = 0;
    const bool whole = columns_unserialize(bytes);
    bytes->m_position = 0;
    if (!whole) {
        part_damaged(kArrayFile, "is not a whole record of arrays");
        return;
    }
    const int32_t nodes = std::max(1, m_nodeCountZ);
    for (const auto& [name, array] : m_arrays)
        if (array && array->length3() != nodes) {
            part_damaged(kArrayFile, "holds array " + name_printable(name) + " of columns of " +
                                         std::to_string(array->length3()) + " nodes, the description says " +
                                         std::to_string(nodes));
            m_arrays.clear();
            return;
        }
}

void AANS_Model::columns_serialize(const std::shared_ptr<Buffer>& buffer)
{
    partial3d_map_serialize(buffer, m_saveList, m_arrays, [this](const std::string& name) { return threeD_Get(name); });
}

bool AANS_Model::columns_unserialize(const std::shared_ptr<Buffer>& buffer)
{
    return partial3d_map_unserialize(buffer, m_arrays, "AANS_Model::columns_unserialize");
}

// ============================================================================
// Memory form
// ============================================================================

void AANS_Model::serialize(const std::shared_ptr<Buffer>& buffer, bool withTables)
{
    if (!buffer) return;
    misfitHead_serialize(buffer, kMagic, kVersion,
                         {m_sumWeight, m_sumAbsResidual, m_sumWeightedResidual, m_sumCount});
    Model_Base::serialize(buffer, withTables);
    columns_serialize(buffer);
    decimated_serialize(buffer, m_decimatedArrays);
}

void AANS_Model::unserialize(const std::shared_ptr<Buffer>& buffer)
{
    m_arrays.clear();
    int32_t version = 0;
    if (!misfitHead_version(buffer, kMagic, version)) {
        if (buffer) VELMORA_REPORT("magic");
        return;
    }
    Buffer& b = *buffer;
    if (version == kVersionSumsOnly) {
        m_sumWeight = m_sumAbsResidual = m_sumWeightedResidual = m_sumCount = 1e-20;
    } else if (version == kVersion) {
        // Each part is read only when the one before it was whole.
        [&] {
            if (b.remaining() < 32) {
                VELMORA_REPORT("AANS_Model::unserialize sums cut short");
                return;
            }
            m_sumWeight = b.getDouble();
            m_sumAbsResidual = b.getDouble();
            m_sumWeightedResidual = b.getDouble();
            m_sumCount = b.getDouble();
            if (!Model_Base::unserialize(buffer)) return;
            if (!columns_unserialize(buffer)) return;
            m_decimatedArrays.clear();
            std::string problem;
            const auto record = [&](int32_t decimation, const std::string& name) {
                auto array = std::make_shared<Array_Float_3D>(buffer);
                // A bad record is reported by the reader.
                if (array->length1 == Array_Float_3D::kNoCells) return false;
                m_decimatedArrays[{decimation, name}] = array;
                return true;
            };
            if (!decimated_unserialize(buffer, kMinDecimatedEntry, record, problem) && !problem.empty())
                VELMORA_REPORT("AANS_Model::unserialize " + problem);
        }();
    }
    // Versions other than 2 carry no base block: their description is empty.
    depthAxis_read();
}

}  // namespace Tarnwick
