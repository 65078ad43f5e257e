/*
 * Keeps a delay-time model: its branch set, the refractor grids and table columns that go with it,
 * and a derived DelayTime_Grid for analysis. One constructor creates and saves a new model, one
 * opens a stored folder and checks its branch file, and one builds a temporary model from given
 * parts, which clone uses. The branch set decides which refractors may exist: refractors_trim
 * removes those beyond it, and branch_toGrids samples it onto the grids. The derived grid is built
 * on first request and holds clones, so it has to be refilled after the source grids change. Many
 * methods lock m_mutex and call one another while holding it, which works because the mutex is
 * recursive.
 */
#include "data/DelayTime/model_dt.h"

#include "data/DelayTime/branch.h"
#include "data/DelayTime/delaytime_grid.h"
#include "data/DelayTime/delaytime_strings.h"
#include "data/DelayTime/delaytime_vti.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"

#include <iostream>

namespace Tarnwick {

namespace {

constexpr int32_t kMaxRefractors = 7;

// Copies through a serialize and read-back round trip, so the result has contents of its own. The
// position must go back to 0 first, because reading would otherwise start at the end of what was
// just written. A null table gives null.
std::shared_ptr<Table> tableCopy(const std::shared_ptr<Table>& table)
{
    if (!table) return nullptr;
    auto buffer = std::make_shared<Buffer>(1000000);
    table->serialize(buffer);
    buffer->m_position = 0;
    return std::make_shared<Table>(buffer);
}

// A delay-time model folder: the parts every model kind keeps, and the
// branch set ("Branch.csv", not required: a model made without one has
// none), refused at the opening when it is not what its writer writes.
const StoredKind kDelayTimeModel(
    "delay-time model", "Merges/*/DelayTime/*",
    Model_Base::model_parts(
        {{"Branch.csv", StoredPart::Format::Text, false, true,
          [](const OpenedKind&, const std::string&, uint64_t size, const std::shared_ptr<Buffer>& bytes) -> std::string {
              // An empty string means no objection. The general text check comes first, and the
              // lines are handed to the branch check only once it has passed.
              if (std::string why = Model_Base::text_refusal(size, bytes.get()); !why.empty()) return why;
              return Branch::csv_refusal(StoredKind::text_lines(bytes.get(), size, false));
          }}}));

}  // namespace

void Model_DT::initialMembers()
{
    m_kind = kKind;
    // Every index starts at -1.
    m_columnIndices.assign(100, -1);
    // One element more than the number of refractors, so that 7 itself is a valid index.
    m_epsilon.assign(kMaxRefractors + 1, 0.0);
    m_delta.assign(kMaxRefractors + 1, 0.0);
    m_tempThickness.assign(kMaxRefractors + 1, 0.0);
    m_vtiLayers = std::make_shared<DelayTime_VTI>();
}

Model_DT::Model_DT(const RootPath& folder, const std::string& name, const std::shared_ptr<const Table>& mergeShots,
                   const std::shared_ptr<const Table>& mergeStations, const std::shared_ptr<ModelGrid>& grid)
    : Model_Base(folder, name, mergeShots, mergeStations, grid)
{
    initialMembers();
    m_storedKind = &kDelayTimeModel;
    m_branch = std::make_shared<Branch>();
    // The qualified call saves the base parts alone. The branch set is still empty here, and no
    // Branch.csv is written until branch_save runs.
    m_description->branch_set("Branch", m_branch);
    // A file that could not be written is named by saveFailure for the
    // creator; nothing is written after it.
    if (!m_saveFailed) static_cast<void>(Model_Base::save());
}

Model_DT::Model_DT(const RootPath& folder, const std::shared_ptr<const Table>& mergeShots,
                   const std::shared_ptr<const Table>& mergeStations)
    : Model_Base(folder, mergeShots, mergeStations, kDelayTimeModel)
{
    // The members are set up before the folder test, so a model whose folder does not exist still
    // has a non-null, empty branch set.
    initialMembers();
    m_branch = std::make_shared<Branch>();
    if (!m_folderExists) return;
    // The branch file as the opening read it; one in damage (a folder in its
    // place, lines that are not a branch set) is a damaged part, never a
    // model without branches.
    if (m_opened.has("Branch.csv")) m_branch->csv_lines(m_opened.lines("Branch.csv", false), path_branchCsv().text());
    // A model made without branches has no branch file; one whose
    // description holds a branch set has lost it.
    if (!m_opened.listed("Branch.csv") && m_partsDamaged.empty() && m_description->buffer_exists("Branch")) {
        // The description carries a second copy of the branch set, which is what tells a lost file
        // from one that never existed. An empty described set counts as never existed.
        const Branch described(m_description->buffer_get("Branch"));
        if (!described.m_list.empty())
            part_damaged("Branch.csv", "is missing, and the description holds a branch set of " +
                                           std::to_string(described.m_list.size()) +
                                           (described.m_list.size() == 1 ? " location" : " locations"));
    }
    // Refractors beyond the branch set are trimmed again at every opening,
    // so a grid file that cannot be rewritten now loses nothing; a damaged
    // model is not written at all.
    if (!m_branch->m_list.empty() && m_partsDamaged.empty()) static_cast<void>(refractors_trim());
}

Model_DT::Model_DT(const std::shared_ptr<const Table>& shots, const std::shared_ptr<const Table>& stations,
                   const std::shared_ptr<ModelGrid>& grid, const std::shared_ptr<Branch>& branch)
    : Model_Base(RootPath(), "Temporary", shots, stations, grid)
{
    initialMembers();
    // The given branch set is shared, not copied, so later changes to it show in this model; clone
    // passes a copy for that reason. Null becomes an empty set, which keeps m_branch non-null for
    // the other methods.
    m_branch = branch ? branch : std::make_shared<Branch>();
    m_description->branch_set("Branch", m_branch);
}

Model_DT::~Model_DT() = default;


// ============================================================================
// Branch set and persistence
// ============================================================================

bool Model_DT::branch_set(const std::shared_ptr<Branch>& branch)
{
    // A null or empty set does not replace the current one, but the current one is still saved.
    // The grids are not touched here; branch_toGrids brings them in line.
    if (branch && !branch->m_list.empty()) {
        m_branch = branch;
        std::cout << "Model_DT::branch_set m_branch " << m_branch->m_list.size() << std::endl;
    }
    return branch_save();
}

bool Model_DT::branch_save()
{
    // A model without a folder has nothing to write to, and this counts as success.
    if (!m_folderExists) return true;
    const RootPath branchCsv = path_branchCsv();
    // The file is written before the description. If it fails, the method stops, and the
    // description on disk is not given a set that the file lacks.
    if (!saved(m_branch->csv_write(branchCsv), branchCsv)) return false;
    m_description->branch_set("Branch", m_branch);
    const RootPath description = path_description();
    return saved(VelmoraFileSystem::instance().dataStore_save(description, m_description), description);
}

bool Model_DT::save()
{
    // The description is brought up to date before the base class saves, so anything written from
    // it carries the current branch set. If the base save fails, the branch file is not attempted.
    m_description->branch_set("Branch", m_branch);
    return Model_Base::save() && branch_save();
}

std::shared_ptr<Model_DT> Model_DT::clone()
{
    // The copy receives the two tables, the model grid and the branch set. The refractor grids in
    // m_grids and the analysis options are not passed on, so a caller that needs them must
    // transfer them itself.
    auto gridBuffer = std::make_shared<Buffer>(100000);
    m_grid->serialize(gridBuffer);
    gridBuffer->m_position = 0;
    auto grid = std::make_shared<ModelGrid>(gridBuffer);
    auto copy = std::make_shared<Model_DT>(tableCopy(m_shotTable), tableCopy(m_stationTable), grid,
                                           m_branch->clone());
    return copy;
}

// ============================================================================
// Refractors
// ============================================================================

int32_t Model_DT::refractor_count()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_shotTable || !m_stationTable) return 0;
    const DT_Strings& names = DT_Strings::instance();
    const auto both = [&](const std::string& name) {
        return m_shotTable->column_exists(name) && m_stationTable->column_exists(name);
    };
    // Without the velocity of refractor 0 in both tables the count is 0, whatever other columns
    // exist.
    if (!both(names.name(DT_Strings::kVelocity, 0))) return 0;
    int32_t count = 0;
    for (int32_t n = 1; n <= kMaxRefractors; ++n) {
        // Counting stops at the first gap. If refractors 1, 2 and 4 have elevation and velocity in
        // both tables, the result is 2.
        if (!both(names.name(DT_Strings::kElevation, n)) || !both(names.name(DT_Strings::kVelocity, n))) break;
        count = n;
    }
    return count;
}

bool Model_DT::refractor_remove(int32_t n)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const DT_Strings& names = DT_Strings::instance();
    // Grids are removed here without being saved; refractors_trim saves them once after all
    // removals.
    for (int32_t key = 0; key <= DT_Strings::kLastKey; ++key) grid_remove(names.name(key, n));
    for (const char* prefix : {"GridAnalysis_Error_", "GridAnalysis_SumW_", "GridAnalysis_VelUpdateRatio_"})
        grid_remove(prefix + std::to_string(n));
    bool dropped = false;
    const std::pair<std::shared_ptr<Table>, std::shared_ptr<TableFileManager>> stores[] = {
        {m_shotTable, m_shotStore}, {m_stationTable, m_stationStore}};
    for (int32_t key = 0; key <= DT_Strings::kLastKey; ++key) {
        const std::string name = names.name(key, n);
        for (const auto& [table, store] : stores) {
            // The two tables are checked separately, so a column that exists in just one of them
            // is dropped there.
            if (!table || !table->column_exists(name)) continue;
            table->column_drop(name);
            // The column is removed from the table's store as well as from the table in memory; a
            // table without a store is changed in memory alone.
            if (store) store->column_remove(name, true);
            dropped = true;
        }
    }
    // Reports dropped columns only. A call that removed nothing but grids returns false, which is
    // why refractors_trim compares the number of grids instead.
    return dropped;
}

bool Model_DT::refractors_trim()
{
    const size_t gridsBefore = m_grids.size();
    // With a branch set of two refractors, 3 to 7 are removed. The opening constructor skips this
    // for an empty set, so a model without branches does not have its refractors trimmed on
    // opening.
    for (int32_t n = m_branch->refractor_count() + 1; n <= kMaxRefractors; ++n) refractor_remove(n);
    // The grids are saved only when their number changed, so a trim that finds no grids to remove
    // writes no grid file and returns true.
    return m_grids.size() == gridsBefore || grids_save();
}

bool Model_DT::branch_toGrids()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Trimming comes first so that no grid of a refractor beyond the set is left beside the new
    // ones. A failed save ends the method before any grid is filled.
    if (!refractors_trim()) return false;
    const DT_Strings& names = DT_Strings::instance();
    const int32_t count = m_branch->refractor_count();
    for (int32_t n = 1; n <= count; ++n) {
        auto delay = grid_get(names.name(DT_Strings::kDelayTime, n));
        auto velocity = grid_get(names.name(DT_Strings::kVelocity, n));
        auto minOffset = grid_get(names.name(DT_Strings::kMinOffset, n));
        auto maxOffset = grid_get(names.name(DT_Strings::kMaxOffset, n));
        // Fetched once per refractor, outside the node loops, and then evaluated at every node.
        const Branch_Refractor packed = m_branch->refractor(n);
        double mn = 0.0, mx = 0.0, v = 0.0, dt = 0.0;
        for (int32_t i = 0; i < m_grid->nodeCountX(); ++i)
            for (int32_t j = 0; j < m_grid->nodeCountY(); ++j) {
                // The results come back in the order minimum offset, maximum offset, velocity,
                // delay time, which differs from the order in which they are stored below.
                packed.at(m_grid->nodeX(i, j), m_grid->nodeY(i, j), mn, mx, v, dt);
                delay->set(i, j, static_cast<float>(dt));
                velocity->set(i, j, static_cast<float>(v));
                minOffset->set(i, j, static_cast<float>(mn));
                maxOffset->set(i, j, static_cast<float>(mx));
            }
    }
    // A DelayTime_Grid built earlier still holds clones of the old velocities; call
    // delayTimeGrid_fill after this to renew them.
    return grids_save();
}

// ============================================================================
// Analysis switches
// ============================================================================

bool Model_DT::useGrid()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_description && m_description->value_get_bool("Analysis_UseGrid", false);
}

bool Model_DT::useAnisotropy()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Anisotropy depends on the grid switch: with Analysis_UseGrid off it is false whatever its
    // own value. useGrid also returns false for a missing description, which makes the access
    // after it valid.
    return useGrid() && m_description->value_get_bool("Analysis_Anisotropy", false);
}

std::shared_ptr<DataStore> Model_DT::analysisOptions()
{
    // Creates the description when there is none, so asking for the options can change the model.
    // No lock is taken here; maxAnalysisBranch already holds it when calling.
    if (!m_description) m_description = std::make_shared<DataStore>();
    return m_description->tree_get("Analysis");
}

int32_t Model_DT::maxAnalysisBranch()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto analysis = analysisOptions();
    // A stored option wins over the columns, even when its value is 0.
    if (analysis->value_exists("DTA_MaxAnalysisBranch")) return analysis->value_get_int("DTA_MaxAnalysisBranch", 0);
    if (!m_shotTable) return 0;
    const DT_Strings& names = DT_Strings::instance();
    // Refractor 2 is tried before 1, so the deeper one wins when both have columns. Without the
    // stored option the answer is at most 2, and the station table is not consulted.
    for (int32_t n : {2, 1})
        if (m_shotTable->column_exists(names.name(DT_Strings::kDelayTime, n)) &&
            m_shotTable->column_exists(names.name(DT_Strings::kVelocity, n)))
            return n;
    return 0;
}

// ============================================================================
// Delay-time grid
// ============================================================================

std::shared_ptr<DelayTime_Grid> Model_DT::delayTimeGrid()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The grid is kept after the first call, and with it the refractor count taken from
    // maxAnalysisBranch at that time. A later change of that option does not reach it.
    if (m_delayTimeGrid) return m_delayTimeGrid;
    auto header = std::make_shared<Buffer>(100);
    // Only the header is serialized, unlike in clone, because this grid serves as a definition.
    m_grid->serialize_header(header);
    header->m_position = 0;
    auto definition = std::make_shared<ModelGrid>(header);
    m_delayTimeGrid = std::make_shared<DelayTime_Grid>(definition, m_shotTable, m_stationTable, maxAnalysisBranch());
    // Must come after the assignment, since the filling returns at once while m_delayTimeGrid is
    // null.
    delayTimeGrid_fill();
    return m_delayTimeGrid;
}

void Model_DT::delayTimeGrid_fill()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_delayTimeGrid) return;
    // Clearing first keeps grids that no longer exist in the model from surviving here, as the
    // loop below skips missing ones.
    m_delayTimeGrid->grids_clear();
    const DT_Strings& names = DT_Strings::instance();
    const std::pair<int32_t, const char*> copies[] = {{DT_Strings::kVelocity, "Velocity"},
                                                      {DT_Strings::kAnisotropyAzimuth, "Azimuth"},
                                                      {DT_Strings::kAnisotropyPercent, "Magnitude"}};
    for (int32_t n = 1; n <= m_delayTimeGrid->m_refractorCount; ++n)
        for (const auto& [key, target] : copies) {
            const std::string name = names.name(key, n);
            // A clone is handed over, so changing the analysis grid leaves the model's own grid as
            // it was.
            if (grid_exists(name)) m_delayTimeGrid->grid_set(n, target, grid_get(name)->clone());
        }
}

void Model_DT::anisotropyGrids_reload()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_delayTimeGrid) return;
    m_delayTimeGrid->grids_clear();
    const DT_Strings& names = DT_Strings::instance();
    const std::pair<int32_t, const char*> copies[] = {{DT_Strings::kVelocity, "Velocity"},
                                                      {DT_Strings::kAnisotropyAzimuth, "Azimuth"},
                                                      {DT_Strings::kAnisotropyPercent, "Magnitude"}};
    // The branch set gives the number of refractors here, whereas delayTimeGrid_fill uses the
    // count the grid was built with.
    const int32_t count = m_branch ? m_branch->refractor_count() : 0;
    for (int32_t n = 1; n <= count; ++n)
        for (const auto& [key, target] : copies) {
            const std::string name = names.name(key, n);
            if (grid_exists(name)) m_delayTimeGrid->grid_set(n, target, grid_get(name)->clone());
        }
}

void Model_DT::tables_copyBranchColumns(int32_t n, const std::shared_ptr<Table>& shots,
                                        const std::shared_ptr<Table>& stations)
{
    const DT_Strings& names = DT_Strings::instance();
    const std::pair<std::shared_ptr<Table>, std::shared_ptr<Table>> pairs[] = {{m_shotTable, shots},
                                                                              {m_stationTable, stations}};
    // Only delay time and velocity are taken over; other columns of the refractor stay behind. A
    // missing source table, target table or column is passed over without a report.
    for (int32_t key : {DT_Strings::kDelayTime, DT_Strings::kVelocity}) {
        const std::string name = names.name(key, n);
        for (const auto& [from, to] : pairs)
            if (from && to && from->column_exists(name)) to->column_append(from->column(name));
    }
}

void Model_DT::tables_copyBranchColumns(const std::shared_ptr<Table>& shots, const std::shared_ptr<Table>& stations)
{
    // Covers refractors 1 to 4; use the overload with a number for a deeper one.
    for (int32_t n = 1; n <= 4; ++n) tables_copyBranchColumns(n, shots, stations);
}

}  // namespace Tarnwick
