// The worker of the SEG-Y import: the files of one job into one dataset.
#include "data/Job/Import/segyimporthdf5.h"

#include "data/Gather/gather.h"
#include "data/Shared/picktime.h"
#include "data/Gather/gather_iterator.h"
#include "data/Gather/tools_gather.h"
#include "data/Job/joboptions.h"
#include "data/ProgramLogic/dataset_builder.h"
#include "data/ProgramLogic/ipc_sender.h"
#include "data/ProgramLogic/mergebuilder_seismicdataset.h"
#include "data/ProgramLogic/seismicdatasetbuilder.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

namespace Tarnwick {

namespace {

constexpr const char* kSource = "data/Job/Import/segyimporthdf5_worker";

using Clock = std::chrono::steady_clock;

int64_t millisSince(Clock::time_point& start)
{
    const auto now = Clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
    start = now;
    return ms;
}

std::string blockText(int32_t number, int32_t count)
{
    char text[64];
    std::snprintf(text, sizeof(text), "Block %d of %d", number, count);
    return text;
}

// The options of one worker that shape every gather.
struct GatherFilter {
    bool marine = false;
    double maxOffset = 30000.0;
    bool sensor = false;
    int32_t minSensor = 0;
    int32_t maxSensor = 0;
    // The traces each selection left out.
    int64_t beyondOffset = 0;
    int64_t outsideSensor = 0;

    // Geometry, offset and sensor selection; `marineStep` off in station order.
    std::shared_ptr<Gather> apply(std::shared_ptr<Gather> gather, bool marineStep)
    {
        if (marineStep && marine) gather->computeMarineOffsets();
        Tools_Gather::computeOffsetAndAzimuth(gather, false);
        const int32_t before = gather->traceCount();
        if (gather->headerMaximum(Hdr::Trace, Hdr::Offset, 0.0) > maxOffset)
            gather->keepHeaderRange(Hdr::Trace, Hdr::Offset, 0.0, maxOffset);
        const int32_t inOffset = gather->traceCount();
        beyondOffset += before - inOffset;
        if (sensor && gather->m_dictionary && gather->m_dictionary->exists(Hdr::Station, "Sensor")) {
            gather = gather->subset_Int(Hdr::Station, "Sensor", minSensor, maxSensor, false);
            outsideSensor += inOffset - gather->traceCount();
        }
        return gather;
    }
};

// A new gather for the next read, holding as spares the trace objects of
// the last one once nothing else (the builder, its accumulator) holds it.
std::shared_ptr<Gather> nextGather(const std::shared_ptr<Gather>& last)
{
    auto next = std::make_shared<Gather>();
    if (last && last.use_count() == 1) next->adoptSpares(*last);
    return next;
}

// Why the files cannot be read at one trace length: the first of them
// whose reads or scan met a trace header of another count; empty when none.
std::string traceLengthsRefusal(const std::vector<std::unique_ptr<Segy>>& segys)
{
    for (const auto& segy : segys) {
        const std::string why = segy->traceLengthRefusal();
        if (!why.empty()) return "SegyImportHDF5: " + segy->path().text() + ": " + why + "; nothing is imported";
    }
    return std::string();
}

// A trace by its shot, station and offset to the millimetre.
using TraceKey = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int64_t>;

// Takes out of the gather each trace that repeats an earlier one of it, or
// one of `earlier` (the traces of the gathers of its key that earlier files
// gave, which it joins); answers how many went.
int64_t repeatsLeaveOut(const std::shared_ptr<Gather>& gather, std::set<TraceKey>* earlier = nullptr)
{
    using Key = TraceKey;
    const int32_t n = gather->traceCount();
    if (n < (earlier ? 1 : 2)) return 0;
    std::set<Key> own;
    std::set<Key>& keys = earlier ? *earlier : own;
    std::vector<char> keep(static_cast<size_t>(n), 1);
    int64_t repeated = 0;
    Gather_Iterator it(gather);
    while (it.next()) {
        const Key key{it.m_shotLine,    it.m_shotPoint,    it.m_shotPointIndex, it.m_stationLine,
                      it.m_stationPoint, it.m_stationPointIndex, std::llround(it.m_offset * 1000.0)};
        if (keys.insert(key).second || it.m_position < 0 || it.m_position >= n) continue;
        keep[static_cast<size_t>(it.m_position)] = 0;
        ++repeated;
    }
    if (repeated > 0) gather->keepTraces(keep);
    return repeated;
}

}  // namespace

void SegyImportHDF5::run_thread_new()
{
    const JobRecord o = record(declaredOptions());
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    if (m_reporter) {
        m_reporter->setJobName("SEGY import");
        m_reporter->setCurrent(blockText(m_blockNumber, m_blockCount));
    }
    if (options_refused(false, true)) return;

    const bool userSort = o.flag("radUserSort");
    const std::string userOrder = o.text("comboUserSort");
    const std::vector<std::string> files = o.list("Files");
    std::vector<std::unique_ptr<Segy>> segys;
    m_ownTraceCount = 0;
    // The files `run` refused (and reported) are left out here in silence,
    // and so is a file listed again.
    std::vector<std::string> identities;
    for (const auto& f : files) {
        auto segy = std::make_unique<Segy>();
        const std::string identity = file_identity(f);
        if (std::find(identities.begin(), identities.end(), identity) != identities.end()) continue;
        if (!file_refusal(*segy, VelmoraAppData::root_path_of(f)).empty()) continue;
        identities.push_back(identity);
        m_ownTraceCount += segy->traceCount();
        segys.push_back(std::move(segy));
    }
    if (segys.empty()) {
        m_failed = true;
        result_failed("SegyImportHDF5: no usable SEG-Y file among " + std::to_string(files.size()));
        return;
    }

    const std::string units = o.text("cmbUnits");
    const RootPath dictionaryPath = VelmoraAppData::root_path_of(o.text("Dictionary"));
    std::vector<std::shared_ptr<SegyDictionary>> dictionaries;
    double longest = 200.0;
    for (const auto& segy : segys) {
        auto d = std::make_shared<SegyDictionary>();
        d->readFile(dictionaryPath);
        dictionaries.push_back(d);
        longest = std::max(longest, static_cast<double>(segy->samplesPerTrace() - 1) * segy->sampleInterval());
    }
    const int32_t maxTimeOption = o.count("leMaxTime");
    // The time of the last sample kept, and one output interval beyond it:
    // the builder keeps the samples 0 .. maxTime - interval, so a trace of n
    // samples at dt keeps n samples when stored at dt, none invented.
    const int32_t outputInterval = o.count("leDigi");
    const double maxTime = std::min(longest, static_cast<double>(maxTimeOption)) + outputInterval;
    GatherFilter filter;
    filter.sensor = o.flag("chkSensor");
    filter.minSensor = o.count("leMinSensor");
    filter.maxSensor = o.count("leMaxSensor");
    filter.maxOffset = o.number("leMaxOffset");
    filter.marine = o.flag("chkMarine_Station");
    const int32_t marineShift = o.count("leMarineShift_Station");
    const double marineBinSize = o.number("leMarineBinSize_Station");
    const bool rectangle = o.flag("chkBoundingRectangle");
    const auto limit = [&](const char* key) { return static_cast<double>(o.count(key)); };
    const double minX = limit("leBoundingRectangleMinX"), maxX = limit("leBoundingRectangleMaxX");
    const double minY = limit("leBoundingRectangleMinY"), maxY = limit("leBoundingRectangleMaxY");

    // The gather order: the user's, or the vote of the files.
    std::string order = Hdr::Station;
    if (userSort) {
        order = userOrder;
    } else {
        int32_t shotVotes = 0, stationVotes = 0;
        bool threadReported = false;
        for (size_t first = 0; first < segys.size(); first += kSortThreads) {
            const size_t last = std::min(segys.size(), first + kSortThreads);
            for (size_t i = first; i < last; ++i) {
                auto d = std::make_shared<SegyDictionary>();
                d->readFile(dictionaryPath);
                Segy& s = *segys[i];
                s.setSortOptions(d, false, nullptr, filter.marine, false);
                s.setStationBinSize(marineBinSize);
                s.setCoordinateWindow(rectangle, minX, maxX, minY, maxY);
            }
            std::vector<std::thread> threads;
            for (size_t i = first; i < last; ++i) {
                Segy* s = segys[i].get();
                try {
                    threads.emplace_back([s] { s->generate_sort_information_new(); });
                } catch (const std::system_error&) {
                    if (!threadReported) VELMORA_REPORT("Cannot start a sort-analysis thread; analysing here");
                    threadReported = true;
                    s->generate_sort_information_new();
                }
            }
            for (auto& t : threads) t.join();
            for (size_t i = first; i < last; ++i) {
                if (segys[i]->stationAverageSpread() > segys[i]->shotAverageSpread())
                    ++shotVotes;
                else
                    ++stationVotes;
            }
        }
        std::cout << "SegyImportHDF5::run() num_files_shots_preferred " << shotVotes << std::endl;
        std::cout << "SegyImportHDF5::run() num_files_stations_preferred " << stationVotes << std::endl;
        order = shotVotes > stationVotes ? Hdr::Shot : Hdr::Station;
        for (const auto& segy : segys) {
            const auto& unused = order == Hdr::Shot ? segy->stationLookup() : segy->shotLookup();
            for (const auto& entry : unused) {
                entry.second->m_traces.clear();
                entry.second->m_traces.shrink_to_fit();
            }
        }
        std::cout << "SegyImportHDF5::run() order " << order << std::endl;
    }
    m_order = order;
    // The header scan has passed every trace header: a file whose trace
    // lengths vary is refused before anything is made.
    if (const std::string odd = traceLengthsRefusal(segys); !odd.empty()) {
        m_failed = true;
        VELMORA_REPORT(odd);
        result_failed(odd);
        return;
    }

    // The dataset's storage and its first free name.
    // Present and valid: options_refused said so.
    const std::string root = o.text("cmbVelmoraData");
    const DataRoot dataRoot = VelmoraAppData::data_root(root);
    const std::string mergeName = o.text("MergeName");
    const std::string datasetName = o.text("DatasetName");
    const bool sqlite = o.flag("radMethodSqlite");
    std::string path;
    const RootPath place = VelmoraAppData::datasets_kind_path(dataRoot, sqlite ? "Sqlite" : "Velmora_Seismic");
    if (!save_check(place.valid() && fs.dir_create(place), place)) {
        m_failed = true;
        return;
    }
    const auto nameOf = [place, datasetName, sqlite](int k) {
        return place.child(sqlite ? "segy_import_" + std::to_string(k) + "_" + datasetName + ".db"
                                  : "segy_import_v" + std::to_string(k) + "_" + datasetName);
    };
    RootPath at = place.child("segy_import_" + datasetName + (sqlite ? ".db" : ""));
    for (int k = 1; sqlite ? DatasetBuildFile::name_taken(at) : DatasetBuildFolder::name_taken(at); ++k)
        at = nameOf(k);
    path = at.text();
    m_datasetPath = at;

    const double cellSize = o.number("leSize");
    std::shared_ptr<Dataset_Builder> builder;
    // A binary folder is written aside and put at its name by `finish`.
    std::shared_ptr<Dataset_Builder_Binary> binary;
    const int32_t marineFlag = filter.marine ? 1 : 0;
    if (sqlite)
        builder = std::make_shared<Dataset_Builder_SQLite>(marineFlag, marineShift, marineBinSize, at, order, units,
                                                           true, cellSize);
    else
        builder = binary = std::make_shared<Dataset_Builder_Binary>(marineFlag, marineShift, marineBinSize, at,
                                                                    order, units, true, cellSize);
    Dataset_Builder& b = *builder;
    // Should another import take the name meanwhile, the next free one.
    b.m_nextName = nameOf;
    // A dataset name the builder refused: nothing is read or written.
    if (!b.usable() && !b.write_failure().empty() && !b.owns_dataset()) {
        m_failed = true;
        result_failed("SegyImportHDF5: the dataset " + path + " could not be written (" + b.write_failure() + ")");
        return;
    }
    // A failed import removes its dataset, but only one it took the place
    // of: a place it was refused may hold another import's dataset.
    // The dataset goes with its build, at its name or aside; a place the
    // builder was refused is not its own and stays.
    const auto discard = [&] {
        b.withdraw();
        binary.reset();
        builder.reset();
    };
    // The dataset goes to the merge, in place at its name (it may find the
    // name taken since it was chosen: the import fails).
    const auto handed = [&](const std::shared_ptr<MergeBuilder_SeismicDataset>& merge) {
        b.finish(merge);
        if (b.usable()) {
            m_datasetPath = b.placed_path();
            return true;
        }
        m_failed = true;
        const std::string why = b.write_failure();
        discard();
        result_failed("SegyImportHDF5: the dataset " + path + " could not be put in place" +
                      (why.empty() ? std::string() : " (" + why + ")"));
        return false;
    };
    // The builder takes only an empty folder: the file list follows it in.
    const RootPath fileList = (binary ? binary->m_datasetPath : at).child("segy_files.txt");
    if (!sqlite && b.usable() && !save_check(fs.text_save(fileList, files), fileList)) {
        m_failed = true;
        discard();
        return;
    }
    b.m_rectangle = rectangle;
    b.m_rectangleMinEasting = minX;
    b.m_rectangleMaxEasting = maxX;
    b.m_rectangleMinNorthing = minY;
    b.m_rectangleMaxNorthing = maxY;
    b.m_accumulate = userSort;
    b.m_accumulationTable = userOrder;
    b.m_sensorOption = filter.sensor;
    b.m_sensorValueA = filter.minSensor;
    b.m_sensorValueB = filter.maxSensor;
    b.m_jobFlag = true;
    b.m_maximumOffset = filter.maxOffset;
    b.m_outputLength = maxTime;
    b.m_outputSampleInterval = outputInterval;
    b.m_recordingDelay = o.count("leDelay");
    b.m_decimationStep = o.count("leDecimate");
    b.m_decimationMode = o.count("comboDecimate");

    log_time("Creation date", true, false, false);
    log_time("Segy file(s)", false, true, false);

    auto gather = std::make_shared<Gather>();
    // `unread`: traces asked of the files that did not come.
    int64_t totalRead = 0, totalBefore = 0, unread = 0, readMs = 0, prepMs = 0, builderMs = 0;
    // Traces that repeat an earlier trace of their gather: not stored again.
    int64_t repeats = 0;
    double maxOffsetSeen = 0.0;
    // Picks the map brings in are times within their trace or no pick
    // (PickTime): one that is neither (a pick word read as another type
    // gives times far past the trace's end, or no number) is left out, its
    // trace kept unpicked, and counted, with the first's trace and why.
    int64_t picks = 0, picksOutside = 0;
    std::string firstOutside;
    const auto countPicks = [&](Gather& g) {
        const int32_t h = g.headerIndex(Hdr::Trace, Hdr::Pick_User);
        if (h < 0) return;
        // The trace named by the file's own point numbers, where the map
        // reads them.
        const int32_t shotSlot = g.headerIndex(Hdr::Shot, Hdr::PointNumber);
        const int32_t stationSlot = g.headerIndex(Hdr::Station, Hdr::PointNumber);
        for (int32_t t = 0; t < g.traceCount(); ++t) {
            Trace& trace = *g.getTrace(t, false);
            const double value = trace.getHeader(h);
            std::string why;
            const std::optional<PickTime> time = PickTime::read(value, trace.endTime(), &why);
            if (time && !time->picked()) {
                trace.setHeader(h, PickTime::kNoPick);
                continue;
            }
            ++picks;
            if (time) continue;
            trace.setHeader(h, PickTime::kNoPick);
            if (picksOutside++ == 0) {
                std::string where;
                if (shotSlot >= 0) where += "shot point " + format_shortest_c(trace.getHeader(shotSlot)) + ", ";
                if (stationSlot >= 0)
                    where += "station point " + format_shortest_c(trace.getHeader(stationSlot)) + ", ";
                firstOutside = where + "trace " + int_to_text_grouped(t + 1) + " of its gather: " + why;
            }
        }
    };
    const auto hand = [&](bool marineStep, std::set<TraceKey>* earlier = nullptr) {
        auto clock = Clock::now();
        auto kept = filter.apply(gather, marineStep);
        const int64_t repeated = repeatsLeaveOut(kept, earlier);
        repeats += repeated;
        // A gather that only repeats an earlier file's gives the builder
        // nothing.
        if (repeated > 0 && kept->traceCount() == 0) {
            prepMs += millisSince(clock);
            return;
        }
        countPicks(*kept);
        maxOffsetSeen = std::max(maxOffsetSeen, kept->headerMaximum(Hdr::Trace, Hdr::Offset, 0.0));
        prepMs += millisSince(clock);
        totalBefore += kept->traceCount();
        b.geometry_from_gathers(kept);
        builderMs += millisSince(clock);
    };
    const auto report = [&](double percent) {
        if (m_reporter) m_reporter->setPercent(percent);
    };

    if (userSort) {
        int64_t runs = 0;
        for (size_t f = 0; f < segys.size(); ++f) {
            Segy& s = *segys[f];
            log_time(s.path().text(), false, false, false);
            int64_t readInFile = 0;
            for (int64_t first = 0; first < s.traceCount(); first += kUserOrderRun) {
                auto clock = Clock::now();
                gather = nextGather(gather);
                const int64_t wanted = std::min<int64_t>(kUserOrderRun, s.traceCount() - first);
                const int32_t n = s.readGather(gather, dictionaries[f], true, true, first, kUserOrderRun);
                readMs += millisSince(clock);
                if (n <= 0) {
                    unread += s.traceCount() - first;
                    break;
                }
                unread += wanted - n;
                totalRead += n;
                readInFile += n;
                hand(true);
                const double percent =
                    m_ownTraceCount > 0 ? 100.0 * static_cast<double>(totalRead) / m_ownTraceCount : 100.0;
                report(percent);
                if (++runs % 5 == 0)
                    std::cout << "Block " << m_blockNumber << " of " << m_blockCount << ", File " << (f + 1) << " of "
                              << segys.size() << ", " << percent << "%"
                              << ", " << int_to_text_grouped(m_tracesPriorBlocks) << " traces in prior blocks"
                              << ", " << int_to_text_grouped(readInFile) << " traces in this file " << std::endl;
            }
        }
    } else {
        const bool shots = order == Hdr::Shot;
        int64_t gatherTotal = 0;
        for (const auto& segy : segys) gatherTotal += static_cast<int64_t>(shots ? segy->shotLookup().size()
                                                                                 : segy->stationLookup().size());
        // The gathers of a key that more than one file holds (a file and its
        // copy, say): each one's traces are checked against those the
        // earlier files gave of that key.
        std::map<Segy::SortKey, int32_t> filesWith;
        for (const auto& segy : segys)
            for (const auto& entry : shots ? segy->shotLookup() : segy->stationLookup()) ++filesWith[entry.first];
        std::map<Segy::SortKey, std::set<TraceKey>> givenBefore;
        int64_t i = 0;
        int32_t scattered = 0;
        for (size_t f = 0; f < segys.size(); ++f) {
            Segy& s = *segys[f];
            log_time(s.path().text(), false, false, false);
            const auto& lookup = shots ? s.shotLookup() : s.stationLookup();
            for (const auto& [key, entry] : lookup) {
                auto clock = Clock::now();
                gather = nextGather(gather);
                if (entry->m_contiguous) {
                    s.readGather(gather, dictionaries[f], true, true, entry->m_first,
                                 static_cast<int64_t>(entry->m_traces.size()));
                } else {
                    const std::vector<int64_t> indices(entry->m_traces.begin(), entry->m_traces.end());
                    if (shots && scattered < 5)
                        std::cout << "SegyImportHDF5::run() "
                                  << " num_not_contiguous " << scattered << " count " << indices.size() << " first "
                                  << entry->m_first << " last " << entry->m_last << " gather " << i << std::endl;
                    ++scattered;
                    s.readTraces(gather, dictionaries[f], true, true, indices);
                }
                readMs += millisSince(clock);
                totalRead += gather->traceCount();
                unread += std::max<int64_t>(0, static_cast<int64_t>(entry->m_traces.size()) - gather->traceCount());
                if (gather->traceCount() > 0) hand(shots, filesWith[key] > 1 ? &givenBefore[key] : nullptr);
                const double percent = gatherTotal > 0 ? 100.0 * static_cast<double>(i) / gatherTotal : 100.0;
                if (shots && i % 100 == 0) {
                    report(percent);
                    std::cout << "SegyImportHDF5::run_thread_new()"
                              << " percent " << percent << " max_off " << maxOffsetSeen << " total_read "
                              << totalRead << " total_before " << totalBefore << " time_read " << readMs
                              << " time_prep " << prepMs << " time_add_builder " << builderMs << std::endl;
                } else if (!shots && i % 50 == 0) {
                    report(percent);
                }
                ++i;
            }
        }
    }

    b.finish_information();
    log_time("Build finished", true, true, false);
    b.save_source_files(files);
    std::cout << "SegyImportHDF5::run_thread_new() done step 2 " << std::endl;
    if (!sqlite) save_log();
    if (!b.usable()) {
        m_failed = true;
        const std::string why = b.write_failure();
        discard();
        result_failed("SegyImportHDF5: the dataset " + path + " could not be written" +
                      (why.empty() ? std::string() : " (" + why + ")"));
        return;
    }
    // Success only for every trace asked: traces that did not come or were
    // left without their samples fail the import, and so does a dataset of
    // no trace; none of them becomes a merge.
    const auto count = int_to_text_grouped;
    std::string shortfall;
    // The reads may have met a trace of another length that no scan passed
    // (the user's order reads without one): what was read beyond it is not
    // traces.
    if (const std::string odd = traceLengthsRefusal(segys); !odd.empty()) {
        m_failed = true;
        discard();
        VELMORA_REPORT(odd);
        result_failed(odd);
        return;
    }
    // Every trace of the files is read, or left out by the scan's bounding
    // rectangle; what the scans did not reach otherwise was not read.
    int64_t outsideWindow = 0;
    for (const auto& segy : segys) outsideWindow += segy->tracesOutsideWindow();
    if (!userSort) unread += std::max<int64_t>(0, m_ownTraceCount - totalRead - unread - outsideWindow);
    const int64_t outsideRectangle = outsideWindow + b.m_tracesOutsideRectangle;
    // What became of the traces of the files: read, kept, and left out by
    // each selection or as repeats.
    std::string tally = count(m_ownTraceCount) + " traces in the file" + (segys.size() == 1 ? "" : "s") + ", " +
                        count(totalRead) + " read, " + count(b.m_tracesKept) + " kept; left out: " +
                        count(filter.beyondOffset) + " beyond the maximum offset (" +
                        format_shortest_c(filter.maxOffset) + ")";
    if (filter.sensor) tally += ", " + count(filter.outsideSensor) + " outside the sensor range";
    if (rectangle) tally += ", " + count(outsideRectangle) + " outside the bounding rectangle";
    if (b.m_decimationMode != 0) tally += ", " + count(b.m_tracesDecimated) + " by the decimation";
    tally += ", " + count(repeats) + " repeating an earlier trace of their gather";
    const std::string source = files.size() == 1 ? files.front() : std::to_string(files.size()) + " files";
    if (unread > 0) {
        shortfall = count(unread) + " of " + count(totalRead + unread) + " traces could not be read";
    } else if (b.m_tracesUnsampled > 0) {
        shortfall = "the samples of " + count(b.m_tracesUnsampled) + " of " + count(b.m_tracesKept) +
                    " traces kept could not be stored (no usable sample interval or output sampling)";
    } else if (b.m_traceCount == 0) {
        shortfall = "no trace kept: " + tally;
    }
    if (!shortfall.empty()) {
        m_failed = true;
        discard();
        const std::string line = "SegyImportHDF5: " + source + ": " + shortfall + "; no merge is made of them";
        VELMORA_REPORT(line);
        result_failed(line);
        return;
    }

    {
        const std::string line = "SegyImportHDF5: " + source + ": " + tally;
        std::cout << line << std::endl;
        comment_add(line);
    }
    if (picksOutside > 0) {
        const std::string line = "SegyImportHDF5: " + source + ": " + count(picksOutside) + " of " + count(picks) +
                                 " picks (" + Hdr::Pick_User + ") are no time within their trace and are left out, "
                                 "the traces kept unpicked (the first, " + firstOutside +
                                 "): check the type and byte of " + Hdr::Pick_User + " in the header map";
        std::cout << line << std::endl;
        comment_add(line);
    }
    if (repeats > 0) {
        const std::string line = "SegyImportHDF5: " + count(repeats) + " of " + count(totalRead) +
                                 " traces read repeat an earlier trace of their gather (the same shot, station and "
                                 "offset) and are not stored again";
        std::cout << line << std::endl;
        comment_add(line);
    }

    if (m_buildMergeInThread) {
        auto mergeBuilder = std::make_shared<MergeBuilder_SeismicDataset>();
        if (!handed(mergeBuilder)) return;
        if (!mergeBuilder->build(mergeName, dataRoot, cellSize, "Meters") ||
            !VelmoraAppData::merge_path_existing(dataRoot, mergeName).valid()) {
            m_failed = true;
            const std::string refusal = mergeBuilder->m_refusal;
            mergeBuilder.reset();
            discard();
            result_failed("SegyImportHDF5: the merge " + mergeName + " could not be built" +
                          (refusal.empty() ? std::string() : " (" + refusal + ")"));
            return;
        }
        b.merged();
        IPC_Sender::instance()->send_mergeCreated(mergeName, root);
    } else if (m_sharedMergeBuilder) {
        std::lock_guard<std::mutex> lock(*m_sharedMutex);
        if (!handed(m_sharedMergeBuilder)) return;
        // Held until the shared merge is in place.
        m_builder = builder;
    }
}

}  // namespace Tarnwick
