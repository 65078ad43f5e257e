#include "data/Refraction/model_base.h"

#include "data/Refraction/anisotropynode.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/buildclaim.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/location.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <iostream>

namespace Tarnwick {

std::vector<std::pair<std::shared_ptr<Model_Base_GridInterp>, std::string>> gridInterp_fromLimits(
    const Model_Base_InterpLimits& limits)
{
    std::vector<std::pair<std::shared_ptr<Model_Base_GridInterp>, std::string>> out;
    const auto criterion = [&](const char* grid, double low, double high, std::string line) {
        auto c = std::make_shared<Model_Base_GridInterp>();
        c->m_name = grid;
        c->m_minimum = static_cast<float>(low);
        c->m_maximum = static_cast<float>(high);
        out.emplace_back(std::move(c), std::move(line));
    };
    if (limits.lowFold)
        criterion(Hdr::Fold, limits.fold, 10000000.0,
                  format_c("Interpolating areas with fold less than %d", limits.fold));
    if (limits.rayMin)
        criterion(Hdr::RayPath_MinOffset, 0.0, limits.rayMinOffset,
                  format_c("Interpolating areas with RayPath_MinOffset greater than %f", limits.rayMinOffset));
    if (limits.rayMax)
        criterion(Hdr::RayPath_MaxOffset, limits.rayMaxOffset, 100000000.0,
                  format_c("Interpolating areas with RayPath_MaxOffset less than %f", limits.rayMaxOffset));
    return out;
}


namespace {
const char* kSource = "data/Refraction/model_base";

// `path` as it lies below `to` when it lies at or below `from`: the same
// names below it, each grown by `child`; `path` itself otherwise.
RootPath rebased(const RootPath& path, const RootPath& from, const RootPath& to)
{
    std::vector<std::string> names;
    for (RootPath up = path; up.valid(); up = up.parent()) {
        if (up == from) {
            RootPath moved = to;
            for (auto name = names.rbegin(); name != names.rend(); ++name) moved = moved.child(*name);
            return moved;
        }
        names.push_back(up.name());
    }
    return path;
}
}  // namespace

// ============================================================================
// Construction
// ============================================================================

void Model_Base::initialValues()
{
    m_histogram = std::make_shared<Array_I64_1D>(kHistogramBins);
    m_errorCount.clear();
    m_errorSum.clear();
    m_errorAbsSum.clear();
    m_errorMaxOffset = 0.0;
    m_errorBinWidth = 100.0;
    m_errorBinCount = 0;
    m_profileSpacing = 1.0;
}

Model_Base::Model_Base() { initialValues(); }

Model_Base::~Model_Base() = default;

void Model_Base::makeStores(bool createFolders)
{
    // A memory-only model gets no stores: a store makes its folder, and the
    // folder of a model that has none must not appear.
    if (!createFolders) return;
    m_shotStore = std::make_shared<TableFileManager>(path_shotTable(), "Shot");
    m_stationStore = std::make_shared<TableFileManager>(path_stationTable(), "Station");
}

Model_Base::Model_Base(const RootPath& folder, const std::string& name, const std::shared_ptr<const Table>& mergeShots,
                       const std::shared_ptr<const Table>& mergeStations, const std::shared_ptr<ModelGrid>& grid)
{
    initialValues();
    m_folder = folder;
    m_folderExists = VelmoraFileSystem::instance().dir_exists(m_folder);

    m_description = std::make_shared<DataStore>();
    m_description->value_set("Time", time_now_string());
    m_description->value_set("Name", name);
    m_name = name;

    makeStores(m_folderExists);

    m_mergeShotTable = mergeShots;
    m_mergeStationTable = mergeStations;
    m_grid = grid ? grid : std::make_shared<ModelGrid>();
    if (mergeShots) m_shotTable = mergeShots->share_columns(ColumnShare());
    if (mergeStations) m_stationTable = mergeStations->share_columns(ColumnShare());
    for (const auto& t : tables()) t->prepMapIDForLookup();

    for (const char* g : {"Fold", "RayPath_MaxOffset", "RayPath_MinOffset"}) m_grids[g] = m_grid->array_float(g, 0.0f);

    const auto coverage = m_grid->array_bool("RayPath_Coverage", false);
    {
        auto interp = newInterpolator(true);
        for (const auto& t : tables()) interp->add_model_grid_nodes(t, m_grid, "Elevation");
        auto elevation = interp->compute(9, true);
        elevation->smooth_masked(1, coverage);
        m_grids["Elevation"] = elevation;
    }
    {
        grid_get("WaterDepth")->fill(0.0f);
        auto interp = newInterpolator(true);
        for (const auto& t : tables()) interp->add_model_grid_nodes_clamped(t, m_grid, "WaterDepth", 0.0f, 0.0f, 10000.0f);
        auto depth = interp->compute(5, true);
        depth->update_min_max();
        m_grids["WaterDepth"] = depth;
        if (depth->max() > 0.1f) {
            auto bottom = m_grids["Elevation"]->clone();
            bottom->add(depth, -1.0f);
            m_grids["WaterBottom"] = bottom;
        }
    }

    for (const auto& t : tables()) t->column_drop_prefix("Statics");
    // A table that cannot be stored leaves saveFailure naming its folder for
    // the creator, who must not take the model for made; the station table
    // is not tried after a failed shot table.
    if (m_folderExists) {
        if (m_shotTable) saved(m_shotStore->table_save(m_shotTable, false), path_of("ShotTable"));
        if (m_stationTable && !m_saveFailed)
            saved(m_stationStore->table_save(m_stationTable, false), path_of("StationTable"));
    }
    if (m_shotTable) m_shotTable->replace_model_columns("Model_Base::Model_Base C", mergeShots, ColumnShare());
    if (m_stationTable) m_stationTable->replace_model_columns("Model_Base::Model_Base C", mergeStations, ColumnShare());
    geom_sparseUpdate();
    history_add("Initial model created", true, false, false);
}

Model_Base::Model_Base(const RootPath& folder, const std::shared_ptr<const Table>& mergeShots,
                       const std::shared_ptr<const Table>& mergeStations, const StoredKind& kind)
{
    initialValues();
    m_storedKind = &kind;
    m_folder = folder;
    m_folderExists = VelmoraFileSystem::instance().dir_exists(m_folder);
    m_mergeShotTable = mergeShots;
    m_mergeStationTable = mergeStations;
    if (!m_folderExists) return;
    makeStores(true);
    reload();
    if (m_shotTable && mergeShots)
        m_shotTable->replace_model_columns("Model_Base::Model_Base A", mergeShots, ColumnShare());
    if (m_stationTable && mergeStations)
        m_stationTable->replace_model_columns("Model_Base::Model_Base A", mergeStations, ColumnShare());
    for (const auto& t : tables()) m_grid->checkGeometryTable(t);
    geom_sparseUpdate();
}

std::vector<std::shared_ptr<Table>> Model_Base::tables() const
{
    std::vector<std::shared_ptr<Table>> out;
    if (m_shotTable) out.push_back(m_shotTable);
    if (m_stationTable) out.push_back(m_stationTable);
    return out;
}

std::shared_ptr<Interpolator_EmptyGrid> Model_Base::newInterpolator(bool coverage)
{
    auto interp = Interpolator_EmptyGrid::create(m_grid->nodeCountX(), m_grid->nodeCountY(), true);
    if (coverage) interp->set_mask(m_grid->array_bool("RayPath_Coverage", false));
    return interp;
}

// ============================================================================
// Persistence
// ============================================================================

void Model_Base::reload()
{
    if (!m_storedKind || !m_folderExists) return;
    m_opened = m_storedKind->open(m_folder);
    m_partsDamaged = m_opened.damage();
    // The records as the opening read them; one it refused leaves its
    // values empty (the model is damaged and handed out to nobody).
    m_description = std::make_shared<DataStore>();
    if (const std::shared_ptr<Buffer> bytes = m_opened.bytes(Hdr::DescriptionFile)) {
        bool parsed = false;
        std::shared_ptr<DataStore> read = DataStore::read_untrusted(bytes, parsed);
        bytes->m_position = 0;
        if (parsed && read) m_description = read;
        else part_damaged(Hdr::DescriptionFile, "is not a whole record");
    }
    m_name = m_description->value_get("Name", "ERROR");
    tables_load();
    tables_check();
    geom_replaceModelColumns("Model_Base::reload()");
    for (const auto& t : tables()) t->prepMapIDForLookup();
    m_grids.clear();
    if (const std::shared_ptr<Buffer> bytes = m_opened.bytes("grids.data")) {
        bytes->m_position = 0;
        const bool whole = grids_unserialize(bytes) && bytes->position() == bytes->length();
        bytes->m_position = 0;
        if (!whole) part_damaged("grids.data", "is not a whole record of grids");
    }
    m_history = m_opened.lines("History.txt", true);
    if (!m_grid) m_grid = std::make_shared<ModelGrid>();
    if (const std::shared_ptr<Buffer> bytes = m_opened.bytes("ModelGrid")) {
        const bool whole = m_grid->load_bytes(bytes);
        bytes->m_position = 0;
        if (!whole) part_damaged("ModelGrid", "is not a whole grid record");
    }
    m_histogram->fill(0);
    histogram_parse(m_opened.lines("error_histogram.csv", false));
    if (const std::shared_ptr<Buffer> bytes = m_opened.bytes("error_offset.bin")) {
        bytes->m_position = 0;
        const bool whole = errorOffset_unserialize(bytes) && bytes->position() == bytes->length();
        bytes->m_position = 0;
        if (!whole) part_damaged("error_offset.bin", "is not a whole record of error bins");
    }
}

void Model_Base::part_damaged(const std::string& name, const std::string& why)
{
    m_opened.damaged(name, why);
    const std::string& line = m_opened.damage().back();
    if (std::find(m_partsDamaged.begin(), m_partsDamaged.end(), line) == m_partsDamaged.end())
        m_partsDamaged.push_back(line);
}

void Model_Base::tables_check()
{
    const std::pair<const char*, const std::shared_ptr<TableFileManager>&> stores[] = {{"ShotTable", m_shotStore},
                                                                                       {"StationTable", m_stationStore}};
    for (const auto& [part, store] : stores) {
        if (!store) continue;
        if (store->list_damaged()) {
            const std::string why = store->list_damage();
            m_partsDamaged.push_back(std::string(part) + (why.empty() ? " column list (columns.bin) is damaged"
                                                                      : " is not read: " + why));
            continue;
        }
        const std::shared_ptr<Table>& table = store == m_shotStore ? m_shotTable : m_stationTable;
        if (!table) continue;
        const std::string count = store->count_damage();
        if (!count.empty()) m_partsDamaged.push_back(std::string(part) + " is damaged: " + count);
        for (const std::string& column : store->columns_unread(*table)) {
            const std::string why = store->column_damage(column);
            m_partsDamaged.push_back(std::string(part) + " column " + name_printable(column) + " is damaged" +
                                     (why.empty() ? std::string() : ": " + why));
        }
        // The table holds its stored rows (the storage layer leaves out a
        // column of another length, and a table of none of them has none).
        const int64_t stored = store->row_count();
        if (stored > 0 && table->row_count() != stored)
            m_partsDamaged.push_back(format_c("%s holds %lld rows, its stored row count is %lld", part,
                                              static_cast<long long>(table->row_count()),
                                              static_cast<long long>(stored)));
    }
}

std::string Model_Base::parts_damaged_text() const
{
    std::string text;
    for (const std::string& part : m_partsDamaged) text += (text.empty() ? "" : "; ") + part;
    return text;
}

bool Model_Base::saved(bool saved, const RootPath& path)
{
    if (saved) return true;
    m_saveFailed = true;
    m_saveFailure = path.valid() ? path : m_folder;
    return false;
}

bool Model_Base::save()
{
    if (!m_folderExists) return true;
    // The first part that cannot be written ends the save: the others would
    // fail alike.
    return description_save() && history_save() && grids_save() &&
           (!m_grid || saved(m_grid->save(path_of("ModelGrid")), path_of("ModelGrid"))) && histogram_save() &&
           errorOffset_save();
}

bool Model_Base::save_whole(const std::function<bool()>& saves)
{
    m_saveSuperseded = false;
    if (!m_folderExists) return saves();
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const RootPath at = m_folder;
    const size_t cut = at.valid() ? at.text().find_last_of('/') : std::string::npos;
    if (cut == std::string::npos || cut == 0) return saved(false, at);
    // The folder this save starts from: another run's whole save that takes
    // its place meanwhile gives the name another folder.
    const std::string identity = fs.dir_identity(at);
    const auto superseded = [&] {
        const std::string now = fs.dir_identity(at);
        m_saveSuperseded = !identity.empty() && !now.empty() && now != identity &&
                           fs.file_exists(at.child(Hdr::DescriptionFile));
    };
    const RootPath parent = at.parent();
    // A copy that a killed save left goes first.
    BuildClaim::sweep(parent);
    BuildClaim claim(parent, BuildClaim::unique_key());
    std::string refusal;
    if (!claim.claim(refusal) || !fs.copy_recursive(at, claim.path(), true)) {
        claim.discard();
        fs.refusal_note(at, refusal);
        superseded();
        return saved(false, at);
    }
    // The saves go to the copy, through stores of its own.
    const std::shared_ptr<TableFileManager> shots = m_shotStore, stations = m_stationStore;
    m_folder = claim.path();
    makeStores(true);
    m_saveFailed = false;
    m_saveFailure = RootPath();
    bool ok = false;
    try {
        ok = saves();
    } catch (...) {
        // The copy goes with the claim; the model names its own folder again.
        m_folder = at;
        m_shotStore = shots;
        m_stationStore = stations;
        throw;
    }
    m_folder = at;
    // A failure names the model's own file, not the copy's.
    if (!ok) m_saveFailure = rebased(m_saveFailure, claim.path(), at);
    if (ok && !claim.commit(at, BuildClaim::Target::Replaced, refusal)) {
        fs.refusal_note(at, refusal);
        ok = saved(false, at);
    }
    if (!ok) {
        claim.discard();
        m_shotStore = shots;
        m_stationStore = stations;
        superseded();
        return false;
    }
    // The folder now holds what the copy's stores wrote.
    makeStores(true);
    return true;
}

bool Model_Base::description_save()
{
    if (!m_folderExists || !m_description) return true;
    return saved(VelmoraFileSystem::instance().dataStore_save(path_of(Hdr::DescriptionFile), m_description),
                 path_description());
}

void Model_Base::data_store_stamp(const std::string& information, const std::string& pick, double error)
{
    if (!m_description) m_description = std::make_shared<DataStore>();
    auto last = m_description->tree_get("LastExecution");
    last->value_set("Information", information);
    last->value_set("LastUpdate", local_time_text("%B %d %Y, %H:%M", std::time(nullptr)));
    last->value_set("Pick", pick);
    last->value_set_double("Error", error);
}

bool Model_Base::data_store_update_finished(const std::string& information, const std::string& pick, double error)
{
    data_store_stamp(information, pick, error);
    const std::string when = m_description->tree_get("LastExecution")->value_get("LastUpdate", "");
    const bool ok = description_save();
    std::cout << "data_store_update_finished " << " info " << information << " pick " << pick << " error " << error
              << " d " << when << std::endl;
    return ok;
}

bool Model_Base::vtiInUse() const
{
    if (!m_description) return false;
    return m_description->tree_get("VTI")->value_get_bool("VTI_In_Use", false);
}

double Model_Base::waterVelocity() const
{
    if (!m_description) return 1500.0;
    return m_description->value_get_double_clamped("WaterVelocity", 1500.0, 800.0, 9000.0);
}

// ============================================================================
// Paths
// ============================================================================

RootPath Model_Base::path_sub(const std::string& name)
{
    if (!path_name_valid(name)) {
        VELMORA_REPORT("Model_Base::path_sub bad name " + name);
        return RootPath();
    }
    const RootPath path = path_of(name);
    auto& fs = VelmoraFileSystem::instance();
    // A folder that cannot be made shows as the failure of the first save
    // into it, which reports on its own.
    if (m_folderExists && !fs.dir_exists(path)) static_cast<void>(fs.dir_create(path));
    return path;
}

RootPath Model_Base::path_of(const std::string& name) const { return m_folder.child(name); }

bool Model_Base::path_subExists(const std::string& name)
{
    if (!path_name_valid(name)) return false;
    return VelmoraFileSystem::instance().dir_exists(path_of(name));
}

RootPath Model_Base::path_description() const { return path_of("Description.file"); }
RootPath Model_Base::path_shotTable() { return path_sub("ShotTable"); }
RootPath Model_Base::path_stationTable() { return path_sub("StationTable"); }
RootPath Model_Base::path_ShotStationStacks() { return path_sub("ShotStationStacks"); }

// ============================================================================
// Sparse geometry, locations, memory, coverage
// ============================================================================

void Model_Base::geom_sparseUpdate()
{
    const double spacing = m_grid ? m_grid->nodeSpacingH() : 100.0;
    m_sparse = std::make_shared<Interpolator_SparseGeom>(5.0 * spacing, m_shotTable, m_stationTable);
}

void Model_Base::location_add(const std::shared_ptr<Location>& location)
{
    if (location) m_locations.push_back(location);
}

std::shared_ptr<Location> Model_Base::location_get(int32_t index) const
{
    if (index < 0 || index >= location_count()) {
        VELMORA_REPORT("bad index");
        return std::make_shared<Location>();
    }
    return m_locations[static_cast<size_t>(index)];
}

int64_t Model_Base::memory_base() const
{
    int64_t bytes = m_grid ? m_grid->memory_size() : 0;
    bytes += 8 * static_cast<int64_t>(m_errorCount.size() + m_errorSum.size() + m_errorAbsSum.size());
    const int64_t nodes = m_grid ? int64_t(m_grid->nodeCountX()) * m_grid->nodeCountY() : 0;
    bytes += 4 * nodes * static_cast<int64_t>(m_grids.size());
    return bytes;
}

double Model_Base::coverage_count()
{
    if (!m_grid) return 0.0;
    const auto coverage = m_grid->array_bool("RayPath_Coverage", false);
    int64_t set = 0;
    for (int32_t i = 0; i < coverage->length1; ++i)
        for (int32_t j = 0; j < coverage->length2; ++j)
            if (coverage->m_data[i][j]) ++set;
    const double h = m_grid->nodeSpacingH();
    return static_cast<double>(set) * h * h / 27878400.0;
}

// ============================================================================
// History
// ============================================================================

bool Model_Base::history_add(const std::string& line, bool dated, bool blankFirst, bool save)
{
    if (blankFirst) m_history.push_back(" ");
    if (dated) m_history.push_back(time_now_string());
    m_history.push_back(line);
    return !save || history_save();
}

bool Model_Base::history_save()
{
    if (!m_folderExists) return true;
    const RootPath path = path_of("History.txt");
    return saved(VelmoraFileSystem::instance().text_save(path, m_history), path);
}

// ============================================================================
// Error histogram
// ============================================================================

void Model_Base::histogram_add(double error)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const double a = std::fabs(error);
    int64_t bin = a < kHistogramBins ? static_cast<int64_t>(a) : kHistogramBins - 1;
    if (!(a == a)) bin = kHistogramBins - 1;
    m_histogram->set(bin, m_histogram->get(bin) + 1);
    m_histogram->minmax_stale = true;
}

void Model_Base::histogram_append(const std::shared_ptr<Array_I64_1D>& other)
{
    if (!other) {
        std::cout << "Model_Base::histogram_append h.get() == nullptr " << std::endl;
        return;
    }
    const uint64_t n = std::min(other->length, m_histogram->length);
    for (uint64_t i = 0; i < n; ++i) m_histogram->m_data[i] += other->m_data[i];
    m_histogram->minmax_stale = true;
}

int64_t Model_Base::histogram_total(bool print, const std::string& prefix)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    int64_t total = 0;
    for (uint64_t i = 0; i < m_histogram->length; ++i) total += m_histogram->m_data[i];
    if (print)
        std::cout << "Model_Base::histogram_append " << " prefix " << prefix << " total " << total << std::endl;
    return total;
}

namespace {

// A whole number from 0 of the text, and nothing else; -1 otherwise.
int64_t countOf(const std::string& text)
{
    const char* end = nullptr;
    const int64_t value = strtoll_c(text.c_str(), &end);
    return end == text.c_str() || *end || value < 0 ? -1 : value;
}

}  // namespace

std::string Model_Base::text_refusal(uint64_t size, const Buffer* bytes)
{
    if (size == 0 || !bytes) return {};
    const uint8_t* b = bytes->data();
    const size_t n = static_cast<size_t>(std::min<uint64_t>(size, bytes->length()));
    if (const void* nul = std::memchr(b, 0, n))
        return "holds a NUL byte at byte " + std::to_string(static_cast<const uint8_t*>(nul) - b) + ": it is no text";
    if (b[n - 1] != '\n') return "ends inside its last line: it is cut";
    return {};
}

std::vector<StoredPart> Model_Base::model_parts(std::vector<StoredPart> own)
{
    using Format = StoredPart::Format;
    // A grid record opens with its magic and header; the reader checks the
    // rest when it takes the grid, and the kind's arrays are sized by its
    // node counts.
    const auto gridRule = [](const OpenedKind&, const std::string&, uint64_t size,
                             const std::shared_ptr<Buffer>& bytes) -> std::string {
        int32_t countX = 0, countY = 0;
        if (size == 0 || !bytes) return "is empty";
        if (!ModelGrid::record_node_counts(*bytes, countX, countY)) return "is not a grid record";
        return {};
    };
    // A record known by the magic it opens with ("grids", "error bins").
    const auto magicRule = [](int32_t magic, std::string what) {
        return [magic, what](const OpenedKind&, const std::string&, uint64_t size,
                             const std::shared_ptr<Buffer>& bytes) -> std::string {
            if (size < 8 || !bytes) return "is cut short inside its header";
            if (bytes->getInt32At(0) != magic) return "is not a record of " + what + " (bad magic)";
            return {};
        };
    };
    const auto gridsRule = magicRule(kGridsMagic, "grids");
    const auto textRule = [](const OpenedKind&, const std::string&, uint64_t size,
                             const std::shared_ptr<Buffer>& bytes) { return text_refusal(size, bytes.get()); };
    const auto histogramRule = [](const OpenedKind&, const std::string&, uint64_t size,
                                  const std::shared_ptr<Buffer>& bytes) -> std::string {
        if (std::string why = text_refusal(size, bytes.get()); !why.empty()) return why;
        const std::vector<std::string> lines = StoredKind::text_lines(bytes.get(), size, false);
        if (lines.size() != static_cast<size_t>(kHistogramBins))
            return "holds " + std::to_string(lines.size()) + " lines, not one for each of the " +
                   std::to_string(kHistogramBins) + " bins";
        for (size_t k = 0; k < lines.size(); ++k) {
            std::vector<std::string> fields;
            string_split(lines[k], fields);
            if (fields.size() != 2 || countOf(fields[0]) != static_cast<int64_t>(k) || countOf(fields[1]) < 0)
                return "line " + std::to_string(k + 1) + " is not \"" + std::to_string(k) + ",<count>\"";
        }
        return {};
    };
    const auto offsetRule = magicRule(kErrorOffsetMagic, "error bins");
    std::vector<StoredPart> parts = {
        // The reader parses the description (once) and names it when it is
        // not a whole record.
        {Hdr::DescriptionFile, Format::Record, true, true,
         [](const OpenedKind&, const std::string&, uint64_t size, const std::shared_ptr<Buffer>&) {
             return size == 0 ? std::string("is empty") : std::string();
         }},
        {"ModelGrid", Format::Binary, true, true, gridRule},
        {"grids.data", Format::Binary, true, true, gridsRule},
        {"History.txt", Format::Text, false, true, textRule},
        {"error_histogram.csv", Format::Text, false, true, histogramRule},
        {"error_offset.bin", Format::Binary, false, true, offsetRule},
    };
    for (StoredPart& part : own) parts.push_back(std::move(part));
    return parts;
}

void Model_Base::histogram_parse(const std::vector<std::string>& lines)
{
    for (const auto& line : lines) {
        std::vector<std::string> fields;
        string_split(line, fields);
        if (fields.size() != 2) continue;
        const char* end = nullptr;
        const int64_t bin = strtoll_c(fields[0].c_str(), &end);
        if (end == fields[0].c_str() || *end) continue;
        const int64_t count = strtoll_c(fields[1].c_str(), &end);
        if (end == fields[1].c_str() || *end) continue;
        if (bin >= 0 && bin < kHistogramBins && count >= 0) m_histogram->set(bin, count);
    }
    m_histogram->minmax_stale = true;
}

bool Model_Base::histogram_save()
{
    if (!m_folderExists) return true;
    std::vector<std::string> lines;
    for (int32_t k = 0; k < kHistogramBins; ++k)
        lines.push_back(std::to_string(k) + "," + std::to_string(m_histogram->get(k)));
    const RootPath path = path_of("error_histogram.csv");
    return saved(VelmoraFileSystem::instance().text_save(path, lines), path);
}

// ============================================================================
// Error statistics by offset
// ============================================================================

bool Model_Base::errorOffset_setup(double maximumOffset, double binWidth)
{
    // A width of 0 would make the bin count infinite (and every offset divide
    // by zero); a count beyond what memory can hold is refused as well.
    if (!(binWidth > 0.0) || !std::isfinite(maximumOffset) || maximumOffset < 0.0 ||
        maximumOffset / binWidth > 1e8) {
        VELMORA_REPORT("Model_Base::errorOffset_setup bad bin width or maximum offset");
        return false;
    }
    m_errorMaxOffset = maximumOffset;
    m_errorBinWidth = binWidth;
    m_errorBinCount = static_cast<int32_t>(maximumOffset / binWidth) + 1;
    m_errorCount.assign(static_cast<size_t>(m_errorBinCount), 0);
    m_errorSum.assign(static_cast<size_t>(m_errorBinCount), 0.0);
    m_errorAbsSum.assign(static_cast<size_t>(m_errorBinCount), 0.0);
    return true;
}

void Model_Base::errorOffset_add(double offset, double error)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!(m_errorBinWidth > 0.0)) return;
    const double f = offset / m_errorBinWidth;
    if (!(f > -1.0) || f >= static_cast<double>(m_errorBinCount)) return;
    const int64_t k = static_cast<int64_t>(f);
    if (k < 0 || k >= m_errorBinCount) return;
    m_errorCount[static_cast<size_t>(k)] += 1;
    m_errorSum[static_cast<size_t>(k)] += error;
    m_errorAbsSum[static_cast<size_t>(k)] += std::fabs(error);
}

void Model_Base::errorOffset_append(const Model_Base& other)
{
    const size_t n = static_cast<size_t>(std::max(0, std::min(m_errorBinCount, other.m_errorBinCount)));
    for (size_t k = 0; k < n; ++k) {
        if (k < other.m_errorCount.size() && k < m_errorCount.size()) m_errorCount[k] += other.m_errorCount[k];
        if (k < other.m_errorSum.size() && k < m_errorSum.size()) m_errorSum[k] += other.m_errorSum[k];
        if (k < other.m_errorAbsSum.size() && k < m_errorAbsSum.size()) m_errorAbsSum[k] += other.m_errorAbsSum[k];
    }
}

void Model_Base::errorOffset_clear()
{
    std::fill(m_errorCount.begin(), m_errorCount.end(), 0);
    std::fill(m_errorSum.begin(), m_errorSum.end(), 0.0);
    std::fill(m_errorAbsSum.begin(), m_errorAbsSum.end(), 0.0);
}

void Model_Base::errorOffset_serialize(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) return;
    buffer->putInt32(kErrorOffsetMagic);
    buffer->putInt32(kErrorOffsetVersion);
    buffer->putInt32(m_errorBinCount);
    buffer->putDouble(m_errorMaxOffset);
    buffer->putDouble(m_errorBinWidth);
    for (size_t k = 0; k < static_cast<size_t>(m_errorBinCount); ++k) {
        buffer->putInt64(k < m_errorCount.size() ? m_errorCount[k] : 0);
        buffer->putDouble(k < m_errorSum.size() ? m_errorSum[k] : 0.0);
        buffer->putDouble(k < m_errorAbsSum.size() ? m_errorAbsSum[k] : 0.0);
    }
}

bool Model_Base::errorOffset_read(const std::shared_ptr<Buffer>& buffer, ErrorOffsetBins& bins)
{
    if (!buffer) return false;
    if (buffer->remaining() < 8) {
        VELMORA_REPORT("Model_Base::errorOffset_unserialize record cut short");
        buffer->m_position = buffer->length();
        return false;
    }
    const int32_t magic = buffer->getInt32();
    const int32_t version = buffer->getInt32();
    if (magic != kErrorOffsetMagic) {
        VELMORA_REPORT("magic");
        return false;
    }
    if (version != kErrorOffsetVersion) {
        VELMORA_REPORT("Bad version");
        return false;
    }
    if (buffer->remaining() < 20) {
        VELMORA_REPORT("Model_Base::errorOffset_unserialize record cut short");
        buffer->m_position = buffer->length();
        return false;
    }
    const int32_t n = buffer->getInt32();
    bins.maximum = buffer->getDouble();
    bins.width = buffer->getDouble();
    constexpr uint64_t kBinBytes = 24;
    if (n < 0 || static_cast<uint64_t>(n) > buffer->remaining() / kBinBytes) {
        VELMORA_REPORT("Model_Base::errorOffset_unserialize bad bin count " + std::to_string(n));
        buffer->m_position = buffer->length();
        return false;
    }
    bins.count = n;
    bins.counts.resize(static_cast<size_t>(n));
    bins.sums.resize(static_cast<size_t>(n));
    bins.absSums.resize(static_cast<size_t>(n));
    for (size_t k = 0; k < static_cast<size_t>(n); ++k) {
        bins.counts[k] = buffer->getInt64();
        bins.sums[k] = buffer->getDouble();
        bins.absSums[k] = buffer->getDouble();
    }
    return true;
}

bool Model_Base::errorOffset_unserialize(const std::shared_ptr<Buffer>& buffer)
{
    ErrorOffsetBins bins;
    if (!errorOffset_read(buffer, bins)) return false;
    m_errorBinCount = bins.count;
    m_errorMaxOffset = bins.maximum;
    m_errorBinWidth = bins.width;
    m_errorCount.swap(bins.counts);
    m_errorSum.swap(bins.sums);
    m_errorAbsSum.swap(bins.absSums);
    return true;
}

bool Model_Base::errorOffset_save()
{
    if (!m_folderExists) return true;
    auto& fs = VelmoraFileSystem::instance();
    auto buffer = std::make_shared<Buffer>(1000);
    errorOffset_serialize(buffer);
    const RootPath binary = path_of("error_offset.bin");
    if (!saved(fs.buffer_save_file(binary, buffer, true), binary)) return false;
    std::vector<std::string> lines;
    lines.push_back(format_c("%d,%f,%f", m_errorBinCount, m_errorMaxOffset, m_errorBinWidth));
    for (size_t k = 0; k < static_cast<size_t>(m_errorBinCount); ++k) {
        const int64_t c = k < m_errorCount.size() ? m_errorCount[k] : 0;
        const double mean = c >= 1 ? m_errorSum[k] / static_cast<double>(c) : 0.0;
        const double meanAbs = c >= 1 ? m_errorAbsSum[k] / static_cast<double>(c) : 0.0;
        lines.push_back(format_c("%5d%10lld%12.4f%12.4f%12.4f", static_cast<int>(k), static_cast<long long>(c),
                                 static_cast<double>(k + 1) * m_errorBinWidth, meanAbs, mean));
    }
    const RootPath text = path_of("error_offset.csv");
    return saved(fs.text_save(text, lines), text);
}

}  // namespace Tarnwick
