/*
 * Stacks the gathers of a merge into the profiles of one collection. Each subfolder of the
 * collection becomes a profile, and its stacks and its stream are prepared before any gather is
 * read. The shot or station table is then walked row by row: a gather within reach of at least one
 * profile line is loaded once, cut to the offset range and shared by the stacking tasks of all
 * profiles near it. The stacks are finished after the last row, and success is set only when all
 * of them were saved.
 */
#include "data/Job/Stack/generateprofilestacks.h"

#include "data/Gather/gather.h"
#include "data/Gather/stream.h"
#include "data/Gather/tools_gather.h"
#include "data/Job/Stack/sortjobtools.h"
#include "data/Job/executeflow.h"
#include "data/Job/joboptions.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/ProgramLogic/statics_entry.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/line.h"
#include "data/Shared/profile_new.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Velocity/velocitymanager.h"

#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

namespace {

constexpr const char* kSource = "data/Job/Stack/generateprofilestacks";
constexpr const char* kWho = "GenerateProfileStacks::run()";

// The row of the ID, or -1 when the table holds no such record.
int64_t rowOf(const Table& table, int64_t id)
{
    // One search gives both presence and row. run() calls prepMapIDForLookup on both tables before
    // it looks up the first trace here.
    const auto it = table.m_mapID.find(id);
    return it == table.m_mapID.end() ? -1 : it->second;
}

}  // namespace

const JobOptions& GenerateProfileStacks::declaredOptions()
{
    // Built on the first call and kept for the life of the program, so the reference handed out
    // stays valid; run() asks for it twice.
    static const JobOptions options{
        // The record's binary parts, read whole.
        JobOption::part("Stream"),
        // The profile collection stacked, and the prefix of the stacks made.
        JobOption::name("ProfileCollectionName", true),
        JobOption::name("leName", "prefix"),
        JobOption::number("leMinOff", 0.0, 0.0, 100000.0),
        JobOption::number("leMaxOff", 20000.0, 0.0, 100000.0),
        JobOption::number("leBinSpacing", 100.0, 5.0, 5000.0),
        JobOption::number("leRadius", 200.0, 10.0, 5000.0),
        JobOption::number("leDigi", 4.0, 2.0, 8.0),
        JobOption::number("leMaxTime", 2000.0, 200.0, 10000.0),
        // The merge's velocity field whose picks the stacks are moved out
        // with; none without it.
        JobOption::name("Velocity", false),
    };
    return options;
}

// Works in three stages: check the record and the folders, prepare the profiles, then walk the
// table. A failed check returns through result_failed with its reason, so no later stage meets a
// half-prepared state.
void GenerateProfileStacks::run()
{
    const JobRecord o = record(declaredOptions());
    record_whole().printContents("GenerateProfileStacks::run() ", true);
    const std::string mergeName = o.merge();
    const std::string root = o.root();
    const std::string collection = o.text("ProfileCollectionName");
    info_set("JobName", "Generate stacks");
    info_set("ProfileCollectionName", collection);
    info_set(JobInfo::Merge_Name, mergeName);
    setCurrent("Scanning input");

    std::string reason;
    if (!flow_merge_usable(mergeName, root, reason)) return result_failed(std::string(kWho) + " " + reason);
    // The collection name becomes a folder name in the path below, so it is tested before that
    // path is built.
    if (const std::string why = path_name_refusal(collection); !why.empty())
        return result_failed(std::string(kWho) + " refused profile collection name \"" + name_printable(collection) +
                             "\": " + why);
    auto merge = std::make_shared<Program_Merge>(mergeName, VelmoraAppData::data_root(root), false, -9999);
    if (!merge->valid()) return result_failed(std::string(kWho) + " the merge could not be opened");
    if (!flow_merge_parts_usable(*merge, Program_Merge::Parts_TablesAndDatasets, reason))
        return result_failed(std::string(kWho) + " " + reason);
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // Named, not made: a collection that is not there is reported as such.
    const RootPath mergeFolder = VelmoraAppData::merge_path_existing(merge->dataRoot(), mergeName);
    const RootPath collectionFolder = mergeFolder.child("ProfileCollections", collection);
    const std::string collectionPath = collectionFolder.text();
    // The order matters: with an invalid merge folder the test stops there, and the file system is
    // not asked about a path derived from it.
    if (!mergeFolder.valid() || !fs.dir_exists(collectionFolder)) {
        std::cout << kWho << " ERROR proCollPath " << collectionPath << std::endl;
        return result_failed(std::string(kWho) + " no profile collection " + collectionPath);
    }

    const std::string prefix = o.text("leName");
    const double minOffset = o.number("leMinOff");
    const double maxOffset = o.number("leMaxOff");
    const double binSpacing = o.number("leBinSpacing");
    const double radius = o.number("leRadius");
    const double digi = o.number("leDigi");
    const double maxTime = o.number("leMaxTime");
    const std::string velocityName = o.text("Velocity");
    // The flow's stream, a binary part of the record beside its options.
    std::shared_ptr<Buffer> streamRecord;
    // Without a "Stream" part streamRecord stays null, and flow_stream_build gets that null for
    // each profile.
    if (const std::shared_ptr<Buffer> part = record(declaredOptions()).part("Stream")) streamRecord = part;
    if (const std::string why = path_name_refusal(prefix); !why.empty())
        return result_failed(std::string(kWho) + " refused stack prefix \"" + name_printable(prefix) + "\": " + why);

    // Stays a default RootPath when velocity_get finds no field of that name; stacks_create below
    // is given it either way.
    RootPath pickFile;
    if (auto velocity = merge->velocity_get(velocityName)) pickFile = velocity->m_picksPath;
    std::cout << kWho << " velocity picks " << pickFile.text() << std::endl;
    // Has to run before the profile loop, because stacks_create takes the merge's
    // m_staticsEntries. A non-empty return is the reason for failure and ends the job.
    if (const std::string damaged = merge->statics_entries_build(); !damaged.empty())
        return result_failed(std::string(kWho) + " " + damaged);

    std::vector<std::shared_ptr<Profile_New>> profiles;
    std::vector<std::string> names;
    fs.dir_list(collectionFolder, names);
    for (const std::string& name : names) {
        const RootPath folder = collectionFolder.child(name);
        // The listing may also hold plain files; only folders are profiles.
        if (!fs.dir_exists(folder)) continue;
        auto profile = std::make_shared<Profile_New>(name, folder);
        // One profile whose stacks cannot be made ends the job here, before any gather is read, so
        // no time goes into stacking a partial collection.
        if (!profile->stacks_create(merge->m_staticsEntries, pickFile, prefix, binSpacing, radius, digi, maxTime))
            return result_failed(std::string(kWho) + " the stacks of profile " + name +
                                 " could not be made: " + fs.failure_reason(folder.child("Stacks")));
        profile->m_velocitySet = merge->velocity_get(velocityName);
        // Each profile gets shared data and a stream of its own; the merge and the stream record
        // are what they have in common.
        auto shared = std::make_shared<StreamSharedData>();
        shared->m_merge = merge;
        profile->m_stream = flow_stream_build(shared, streamRecord);
        profiles.push_back(profile);
    }
    std::cout << kWho << " profiles prepped " << profiles.size() << std::endl;

    std::shared_ptr<const Table> table;
    // The station table is the first choice and the shot table replaces it only in "Shot" order. A
    // merge in that order without shot gathers therefore still uses its station gathers, while one
    // in another order with shot gathers alone ends with no table.
    if (merge->has_station_gathers()) table = merge->station_table();
    if (merge->m_order == "Shot" && merge->has_shot_gathers()) table = merge->shot_table();
    if (!table) return result_failed(std::string(kWho) + " the merge has no gathers to stack");
    // Both tables are needed whichever one drives the loop, since each trace is looked up by its
    // shot and by its station.
    const std::shared_ptr<const Table> shots = merge->shot_table();
    const std::shared_ptr<const Table> stations = merge->station_table();
    shots->prepMapIDForLookup();
    stations->prepMapIDForLookup();
    table->prepMapIDForLookup();
    const int32_t cEasting = table->column_grown("Easting", ColumnType::Double);
    const int32_t cNorthing = table->column_grown("Northing", ColumnType::Double);
    const int32_t cID = table->column_grown(table->id_column_name(), ColumnType::Int32);

    JobTaskPool pool(worker_thread_count(kMaxWorkers), kWho);
    // A trace's midpoint lies half its offset away from the gather's position, so the maximum
    // offset counts half. With the defaults this is (200 + 20000) / 2 = 10100, and a gather 10100
    // or more from the line is passed over.
    const double reach = (radius + maxOffset) / 2.0;
    const int64_t rows = table->row_count();
    int64_t rowsUsed = 0;
    int64_t unknownTraces = 0;
    std::vector<std::string> extraHeaders;
    std::vector<std::function<void()>> tasks;
    for (int64_t i = 0; i < rows; ++i) {
        const auto row = static_cast<uint64_t>(i);
        const int32_t gatherID = table->column_at(cID)->getInt32(row);
        const double x = table->column_at(cEasting)->getDouble(row);
        const double y = table->column_at(cNorthing)->getDouble(row);
        // Records the attempt, not its success: when the offset cut returns null, the next profile
        // in reach does not read the same gather again.
        bool loaded = false;
        std::shared_ptr<Gather> kept;
        tasks.clear();
        std::vector<std::shared_ptr<Profile_New>> used;
        for (const auto& profile : profiles) {
            // Written as a negated "greater than" so that a distance that is not a number also
            // skips the profile.
            if (!(reach > profile->m_line->distance(x, y))) continue;
            if (!loaded) {
                loaded = true;
                auto g = std::make_shared<Gather>();
                merge->gather(g, gatherID, table->m_name, true, extraHeaders, true);
                // Must come before the cut below, which selects by the "Offset" header.
                Tools_Gather::computeOffsetAndAzimuth(g, false);
                kept = g->subset("Trace", "Offset", minOffset, maxOffset, true);
                if (kept && kept->traceCount() > 0) {
                    const int32_t hShotID = kept->headerIndexAdd("Trace", "ShotID", ColumnType::Int32);
                    const int32_t hStationID = kept->headerIndexAdd("Trace", "StationID", ColumnType::Int32);
                    const int32_t hShotRow = kept->headerIndexAdd("Shot", "ShotRow", ColumnType::Int32);
                    const int32_t hStationRow = kept->headerIndexAdd("Station", "StationRow", ColumnType::Int32);
                    const int32_t n = kept->traceCount();
                    for (int32_t t = 0; t < n; ++t) {
                        Trace& trace = *kept->getTrace(t, false);
                        // An ID missing from its table gives row -1, which lies below the lower
                        // limit 0 of the two range cuts that follow.
                        trace.setHeaderInt64(hStationRow, rowOf(*stations, trace.getHeaderInt64(hStationID)));
                        trace.setHeaderInt64(hShotRow, rowOf(*shots, trace.getHeaderInt64(hShotID)));
                    }
                    // A trace of a record the tables do not hold would take
                    // another point's statics: it is left out.
                    kept->keepHeaderRange("Shot", "ShotRow", 0.0, 1e18);
                    kept->keepHeaderRange("Station", "StationRow", 0.0, 1e18);
                    // n was taken before both cuts, so a trace that lacks its shot and its station
                    // counts once. With 120 traces before and 117 after, 3 are added.
                    unknownTraces += n - kept->traceCount();
                    // The workers copy the gather at once: its working
                    // samples are made here, so that copying only reads.
                    for (int32_t t = 0; t < kept->traceCount(); ++t) kept->getTrace(t, false)->getSamples();
                }
            }
            if (!kept) {
                std::cout << kWho << " g is null" << std::endl;
                continue;
            }
            // The offset cut or the removal of unknown traces can leave nothing; the profile then
            // does not count this gather as processed.
            if (kept->traceCount() == 0) continue;
            used.push_back(profile);
            for (const auto& stack : profile->m_stacks) {
                if (!stack->stackable()) continue;
                // Each stack stacks a copy of its own, made on its worker.
                tasks.emplace_back([stack, kept] {
                    // The captured shared pointers keep the stack and the gather alive for the
                    // task. Each task writes to its own stack only and copies from the common
                    // gather; the reset lets go of the copy as soon as it is added, so stacks hold
                    // no samples between rows.
                    stack->m_gather = kept->copy();
                    stack->gather_add();
                    stack->m_gather.reset();
                });
            }
        }
        // Runs once per row with the tasks of all profiles near this gather; the list is empty
        // when none is in reach. The counters below are changed on this thread, outside the tasks.
        pool.run(tasks);
        for (const auto& profile : used) ++profile->m_gathersProcessed;
        if (!used.empty()) ++rowsUsed;
        // Row 0 reports too, then 40, 80 and so on. Row 80 of 400 shows 20 percent; rows cannot be
        // 0 inside this loop.
        if (i % kProgressEvery == 0) {
            setPercent(static_cast<double>(i) * 100.0 / static_cast<double>(rows));
            std::cout << kWho << " " << " n " << i << " of " << rows << ", used " << rowsUsed << std::endl;
        }
    }
    if (unknownTraces > 0)
        VELMORA_REPORT(std::string(kWho) + ": " + std::to_string(unknownTraces) +
                       " traces whose shot or station the merge tables do not hold were left out");

    // The first stack that cannot be written ends the job.
    for (const auto& profile : profiles)
        for (const auto& stack : profile->m_stacks)
            if (!save_check(stack->finish(), stack->m_path)) return;
    result_success();
}

}  // namespace Tarnwick
