// Pick fold and ray coverage: two passes over the whole trace table of a
// sibling project that summarise it without building gathers.
#include "data/ProgramLogic/cardovane_project.h"

#include "data/ProgramLogic/cardovane_columnmap.h"
#include "data/Shared/buffer.h"
#include "data/Shared/cruderaycoverage.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/progressnotice.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <iostream>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace Tarnwick {

namespace {

const char* kSource = "data/ProgramLogic/cardovane_project";

using Coordinates = std::unordered_map<int64_t, std::pair<double, double>>;

// Easting and Northing of every row by ID (the columns added as doubles when
// missing). A table whose IDs repeat gives none (reported by the table).
Coordinates coordinatesOf(const std::shared_ptr<Table>& table)
{
    // A null table gives an empty map, so every later lookup misses and the pass counts those rows
    // as missing instead of failing.
    Coordinates out;
    if (!table) return out;
    // This comes first because the loop below walks m_mapID, the table's own map from ID to row.
    table->prepMapIDForLookup();
    const int32_t easting = table->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t northing = table->column_add(Hdr::Northing, ColumnType::Double);
    out.reserve(table->m_mapID.size());
    // Copying the coordinates out once leaves the row passes one hash lookup per ID, with no table
    // access for each trace.
    for (const auto& [id, row] : table->m_mapID)
        out.emplace(id, std::make_pair(table->getDouble(static_cast<uint64_t>(row), easting),
                                       table->getDouble(static_cast<uint64_t>(row), northing)));
    return out;
}

// Rows of one pass whose shot or station the geometry lacks: counted, and
// reported once at the end of the pass.
class MissingIDs {
public:
    void add(int64_t id)
    {
        // The row count keeps growing after the ID set is full, so the report gives the true
        // number of rows while the memory for IDs stays bounded.
        ++m_rows;
        if (m_ids.size() < kMaxKept) m_ids.insert(id);
    }
    void report(const std::string& pass, const std::string& what) const
    {
        if (m_rows == 0) return;
        // A full set can't tell whether further IDs were turned away, hence "or more". Shot and
        // station IDs share the set, so a number missing from both tables counts once.
        VELMORA_REPORT(pass + ": " + std::to_string(m_rows) + " rows name " + std::to_string(m_ids.size()) +
                       (m_ids.size() == kMaxKept ? " or more" : "") +
                       " shot or station IDs that the geometry tables lack; " + what);
    }

private:
    static constexpr size_t kMaxKept = 1000000;
    int64_t m_rows = 0;
    std::set<int64_t> m_ids;
};

}  // namespace

unsigned Cardovane_Project::coverage_worker_count(unsigned hardwareThreads)
{
    // The thread count may be 0 when the machine can't tell it: 0 and 1 give 2, 8 stays 8 and 64
    // gives 16.
    return std::clamp(hardwareThreads, 2u, 16u);
}

// ============================================================================
// Pick fold
// ============================================================================

void Cardovane_Project::compute_pick_fold(const std::string& pickName, double minimumOffset, double maximumOffset,
                                          std::map<int32_t, int32_t>& shotFold,
                                          std::map<int32_t, int32_t>& stationFold)
{
    // Cleared before the checks, so an unknown pick name or an invalid project leaves both maps
    // empty and not with the counts of an earlier pass.
    shotFold.clear();
    stationFold.clear();
    // The caller passes our name, while m_columnsByName is keyed by the sibling's names.
    const std::string name = Cardovane_ColumnMap::instance().translate_reverse(pickName);
    const auto found = m_columnsByName.find(name);
    if (found == m_columnsByName.end()) {
        std::cout << "Cardovane_Project::compute_pick_fold ERROR " << name << std::endl;
        for (const auto& entry : m_columnsByName)
            std::cout << "Cardovane_Project::compute_pick_fold n.first " << entry.first << std::endl;
        return;
    }
    if (!m_valid) return;
    const int64_t pickOffset = found->second->m_offset;
    const int32_t pickType = found->second->m_type;
    const Coordinates shots = coordinatesOf(m_shotTable);
    const Coordinates stations = coordinatesOf(m_stationTable);
    // Squared limits save a square root per row. With limits 100 and 500 the bounds are 10000 and
    // 250000; dx 300 and dy 400 give 250000, which is accepted because both ends are inclusive.
    const double min2 = minimumOffset * minimumOffset;
    const double max2 = maximumOffset * maximumOffset;
    // The added 1 keeps the step above zero for tables under 200 rows, where i % step would
    // otherwise divide by zero. A table of 1,000,000 rows gets step 5001, about 200 progress
    // lines.
    const int64_t step = m_num_traces / 200 + 1;
    int64_t pickOk = 0;
    int64_t accepted = 0;
    MissingIDs missing;
    for (int64_t i = 0; i < m_num_traces; ++i) {
        if (pickType == ColumnType::Int32 || pickType == ColumnType::Float) {
            const float pick = pickType == ColumnType::Int32 ? static_cast<float>(value_int(i, pickOffset))
                                                             : value_float(i, pickOffset);
            // This also drops cells that could not be read, since they come back as -9999.
            if (pick > 2.0f) {
                ++pickOk;
                const int32_t shot = value_int(i, m_offsetShotID);
                const int32_t station = value_int(i, m_offsetReceiverID);
                const auto s = shots.find(shot);
                const auto r = stations.find(station);
                if (s == shots.end() || r == stations.end()) {
                    // A row lacking both IDs is counted once, under its shot.
                    missing.add(s == shots.end() ? shot : station);
                } else {
                    const double dx = r->second.first - s->second.first;
                    const double dy = r->second.second - s->second.second;
                    const double d2 = dx * dx + dy * dy;
                    if (d2 >= min2 && d2 <= max2) {
                        // Entries are created by the first accepted pick, so an ID without one is
                        // absent from the map and not present with 0.
                        ++shotFold[shot];
                        ++stationFold[station];
                        ++accepted;
                    }
                }
            }
        }
        if (i % step == 0)
            std::cout << " Cardovane_Project::compute_pick_fold "
                      << " percent " << static_cast<double>(i) * 100.0 / m_num_traces << " num_pick_ok " << pickOk
                      << " accepted " << accepted << std::endl;
    }
    missing.report("Cardovane_Project::compute_pick_fold", "their picks are not counted");
}

// ============================================================================
// Ray coverage
// ============================================================================

RootPath Cardovane_Project::ray_file_close()
{
    // Callers must test the returned path with valid() before they use it.
    if (!m_sideFolder.valid()) return {};
    std::vector<std::string> names;
    VelmoraFileSystem::instance().file_list(m_sideFolder, "", names);
    // The fallback is the name ray_coverage_compute saves under. It is returned even when no such
    // file exists yet, so callers also check for existence.
    RootPath path = m_sideFolder.child("raycover.bin");
    for (const auto& name : names)
        if (name.rfind("raycover", 0) == 0) {
            path = m_sideFolder.child(name);
            break;
        }
    std::cout << "Cardovane_Project::ray_file_close( ) " << path.text() << std::endl;
    return path;
}

bool Cardovane_Project::has_ray_coverage()
{
    const RootPath path = ray_file_close();
    return path.valid() && VelmoraFileSystem::instance().file_exists(path);
}

std::shared_ptr<CrudeRayCoverage> Cardovane_Project::ray_coverage(double binSize, bool force)
{
    // A cached file is returned whatever binSize asks for; a different binSize takes effect only
    // with force or when no cache exists.
    if (!force) {
        VelmoraFileSystem& files = VelmoraFileSystem::instance();
        const RootPath file = ray_file_close();
        if (file.valid() && files.file_exists(file))
            return std::make_shared<CrudeRayCoverage>(files.buffer_read_file(file));
    }
    return ray_coverage_compute(binSize);
}

std::shared_ptr<CrudeRayCoverage> Cardovane_Project::ray_coverage_compute(double binSize)
{
    // A count set by set_coverage_workers wins over the machine's, and 1 is allowed here although
    // the automatic count starts at 2.
    const unsigned workers = m_coverageWorkers > 0 ? std::clamp(m_coverageWorkers, 1u, 16u)
                                                   : coverage_worker_count(hardware_thread_count());
    std::vector<CrudeRayCoverage_Builder> builders;
    builders.reserve(workers);
    // All builders are made before any thread starts. The threads hold references into this
    // vector, so it must not grow later.
    for (unsigned w = 0; w < workers; ++w) builders.emplace_back(binSize);

    const Coordinates shots = coordinatesOf(m_shotTable);
    const Coordinates stations = coordinatesOf(m_stationTable);
    // An invalid project walks no rows and ends with an empty coverage that is not saved.
    const int64_t rows = m_valid ? m_num_traces : 0;
    const int64_t m = rows / kCoverageBatchRows;
    // The dialog needs at least 3 full batches, that is 3,000,000 rows. Its range ends at m + 1 to
    // leave a last step for the final flush and the merge.
    const bool dialog = m_coverageInteractive && m_progress && m > 2;
    if (dialog)
        m_progress->progress_open("Generating raypath coverage. \n Takes roughly 1 minute per 100 million traces",
                                  "Cannot cancel", 0, m + 1);

    bool threadFailed = false;
    // Hands each builder to its own thread and returns only when all are joined, so the row loop
    // can append again without a lock. Cells are read on the caller's thread alone, which matters
    // because the project has no lock.
    auto flushAll = [&] {
        std::vector<std::thread> threads;
        threads.reserve(builders.size());
        for (auto& builder : builders) {
            try {
                threads.emplace_back([&builder] { builder.flush(); });
            } catch (const std::system_error&) {
                // The work goes on here, on the caller's thread.
                if (!threadFailed) VELMORA_REPORT("Cannot start a coverage worker thread; going on with fewer");
                threadFailed = true;
                builder.flush();
            }
        }
        // Destroying a std::thread that is still joinable ends the program, so every started
        // thread is joined before the vector goes.
        for (auto& thread : threads) thread.join();
    };

    MissingIDs missing;
    size_t worker = 0;
    // Rows of one shot mostly come together.
    int32_t lastShot = 0;
    // The iterator stays good for the whole pass because the map is not changed after it is built.
    auto lastShotAt = shots.end();
    for (int64_t j = 0; j < rows; ++j) {
        const int32_t shot = value_int(j, m_offsetShotID);
        const int32_t station = value_int(j, m_offsetReceiverID);
        // The j == 0 test is needed because 0 may be a real shot ID: without it a first row with
        // shot 0 would skip the lookup and count as missing.
        if (j == 0 || shot != lastShot) {
            lastShot = shot;
            lastShotAt = shots.find(shot);
        }
        const auto r = stations.find(station);
        if (lastShotAt == shots.end() || r == stations.end())
            missing.add(lastShotAt == shots.end() ? shot : station);
        else
            builders[worker].append(lastShotAt->second.first, lastShotAt->second.second, r->second.first,
                                    r->second.second);
        // Rows are dealt out in turn, so with 4 builders rows 0, 4 and 8 go to the first. Rows
        // without a ray also take a turn.
        if (++worker == builders.size()) worker = 0;
        // Flushing once per batch limits how many rays wait in the builders. Row 0 is excluded,
        // since it would start the threads for a single ray.
        if (j > 0 && j % kCoverageBatchRows == 0) {
            flushAll();
            if (dialog) m_progress->progress_step(j / kCoverageBatchRows);
            std::cout << "Cardovane_Project::ray_coverage_compute "
                      << " r " << j << " m_num_traces " << m_num_traces << std::endl;
        }
    }
    // Takes what the loop left and must precede the merge. With 2,500,000 rows the loop flushes at
    // rows 1,000,000 and 2,000,000, and the last 499,999 rows are flushed here.
    flushAll();
    missing.report("Cardovane_Project::ray_coverage_compute", "they add no ray");

    auto result = std::make_shared<CrudeRayCoverage>(100.0);
    // The merge runs on this thread after all workers have ended, so nothing else touches the
    // builders' coverages.
    for (auto& builder : builders) result->merge(builder.m_coverage);
    if (dialog) {
        m_progress->progress_step(m + 1);
        std::cout << "ray_coverage_compute() delete 1" << std::endl;
        m_progress->progress_close();
        std::cout << "ray_coverage_compute() delete 2" << std::endl;
    }
    // Without a side folder the result is still returned, just not cached.
    if (m_valid && m_sideFolder.valid()) {
        auto buffer = std::make_shared<Buffer>(1000);
        result->save(buffer);
        // A cache: without the file the coverage is computed again.
        const RootPath cover = m_sideFolder.child("raycover.bin");
        static_cast<void>(VelmoraFileSystem::instance().buffer_save_file(cover, buffer, true));
    }
    m_coverageInteractive = false;
    return result;
}

}  // namespace Tarnwick
