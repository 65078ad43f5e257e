#include "data/Job/Stack/volumestacker.h"

#include "data/Gather/gather.h"
#include "data/Gather/tools_gather.h"
#include "data/Job/Stack/sortjobtools.h"
#include "data/Job/executeflow.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/segycmpmanager.h"
#include "data/Seismic/segydictionary.h"
#include "data/Seismic/segyexporter.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/map_cascade.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <functional>
#include <future>
#include <system_error>
#include <iostream>

namespace Tarnwick {

namespace {

constexpr const char* kSource = "data/Job/Stack/volumestacker";
constexpr float kInterval = 4.0f;
// The most bins handed to the sets at once.
constexpr size_t kBatchBins = 512;
// The most workers that stack one set's part of a batch.
constexpr size_t kMostPartsPerSet = 4;

struct Lookups {
    std::shared_ptr<Map_Cascade_1> byPoint = std::make_shared<Map_Cascade_1>();
    std::shared_ptr<Map_Cascade_2> byLinePoint = std::make_shared<Map_Cascade_2>();
    std::shared_ptr<Map_Cascade_3> byLinePointIndex = std::make_shared<Map_Cascade_3>();
};

// The record ID of every row under its point, (line, point) and (line, point,
// index) numbers; a later row of the same keys replaces an earlier one.
Lookups lookupsOf(Table& table, const std::string& idColumn)
{
    Lookups l;
    const auto id = table.column_at(table.column_add(idColumn, ColumnType::Int64));
    const auto line = table.column_at(table.column_add("LineNumber", ColumnType::Int64));
    const auto point = table.column_at(table.column_add("PointNumber", ColumnType::Int64));
    const auto index = table.column_at(table.column_add("PointIndex", ColumnType::Int64));
    for (uint64_t r = 0; r < static_cast<uint64_t>(table.row_count()); ++r) {
        const int64_t v = id->getInt64(r);
        const int64_t ln = line->getInt64(r), p = point->getInt64(r), i = index->getInt64(r);
        l.byPoint->set(p, v);
        l.byLinePoint->set(ln, p, v);
        l.byLinePointIndex->set(ln, p, i, v);
    }
    return l;
}

// Writes the record ID of every trace into (side, side + "ID") from the
// finest lookup that holds its numbers; false (after the message) at the
// first trace that none holds or that finds a negative ID.
bool idsFromNumbers(Gather& g, const std::string& side, const Map_Cascade_1& byPoint,
                    const Map_Cascade_2& byLinePoint, const Map_Cascade_3& byLinePointIndex, const char* message,
                    std::string* held)
{
    const int32_t hID = g.headerIndexAdd(side, side + "ID", ColumnType::Int32);
    const int32_t hLine = g.headerIndex(side, "LineNumber");
    const int32_t hPoint = g.headerIndex(side, "PointNumber");
    const int32_t hIndex = g.headerIndex(side, "PointIndex");
    const int32_t n = g.traceCount();
    for (int32_t t = 0; t < n; ++t) {
        Trace& trace = *g.getTrace(t, false);
        const int64_t l = hLine < 0 ? -9999 : trace.getHeaderInt64(hLine);
        const int64_t p = hPoint < 0 ? -9999 : trace.getHeaderInt64(hPoint);
        const int64_t i = hIndex < 0 ? -9999 : trace.getHeaderInt64(hIndex);
        int64_t id = -1;
        if (byLinePointIndex.contains(l, p, i))
            id = byLinePointIndex.get(l, p, i);
        else if (byLinePoint.contains(l, p))
            id = byLinePoint.get(l, p);
        else if (byPoint.contains(p))
            id = byPoint.get(p);
        if (id < 0) {
            const std::string line = std::string(message) + " l " + std::to_string(l) + " p " + std::to_string(p) +
                                     " i " + std::to_string(i) + "\n";
            if (held) *held += line;
            else std::cout << line << std::flush;
            return false;
        }
        trace.setHeaderInt64(hID, id);
    }
    return true;
}

}  // namespace

VolumeStackerThread::VolumeStackerThread(const std::shared_ptr<Program_Merge>& merge, const std::string& type,
                                         const std::string& modelName, const std::string& column,
                                         const std::string& outputFolder, double maxTime)
    : m_column(column), m_outputFolder(outputFolder)
{
    const std::string mergeFolder = merge->projectPath() + "/Merges/" + merge->mergeName();
    const std::string modelFolder = mergeFolder + "/" + type + "/" + modelName;
    m_outputFile = outputFolder + "/" + type + "___" + modelName + "___" + column + ".sgy";
    m_textLines = {"Merge: " + merge->mergeName(), "Type: " + type, "Name: " + modelName, "Statics: " + column};
    m_samplesPerTrace = static_cast<int32_t>(maxTime / kInterval + 0.5);
    m_output = Gather::create(nullptr, nullptr, 0.0f, kInterval, m_samplesPerTrace);
    m_hCdpX = m_output->headerIndexAdd("Trace", "CdpX", ColumnType::Double);
    m_hCdpY = m_output->headerIndexAdd("Trace", "CdpY", ColumnType::Double);
    m_hInline = m_output->headerIndexAdd("Trace", "Inline", ColumnType::Int32);
    m_hCrossline = m_output->headerIndexAdd("Trace", "Crossline", ColumnType::Int32);

    m_shotTable = TableFileManager(modelFolder + "/ShotTable", Hdr::Shot).table_load();
    m_stationTable = TableFileManager(modelFolder + "/StationTable", Hdr::Station).table_load();
    std::cout << "VolumeStackerThread::VolumeStackerThread() " << modelFolder << " shots "
              << m_shotTable->row_count() << " stations " << m_stationTable->row_count() << std::endl;
    Lookups shots = lookupsOf(*m_shotTable, "ShotID");
    m_shotByPoint = shots.byPoint;
    m_shotByLinePoint = shots.byLinePoint;
    m_shotByLinePointIndex = shots.byLinePointIndex;
    Lookups stations = lookupsOf(*m_stationTable, "StationID");
    m_stationByPoint = stations.byPoint;
    m_stationByLinePoint = stations.byLinePoint;
    m_stationByLinePointIndex = stations.byLinePointIndex;
}

VolumeStackerThread::~VolumeStackerThread() = default;

void VolumeStackerThread::stack()
{
    Stacked done;
    stackBin(m_input, done);
    for (const auto& trace : done.traces) m_output->addTrace(trace);
    m_binsLeftOut += done.leftOut;
    if (m_holdMessages) m_messages += done.messages;
    else if (!done.messages.empty()) std::cout << done.messages << std::flush;
}

void VolumeStackerThread::stackBin(const std::shared_ptr<Gather>& input, Stacked& into)
{
    if (!input || input->traceCount() == 0) return;
    Gather& g = *input;
    if (!idsFromNumbers(g, "Shot", *m_shotByPoint, *m_shotByLinePoint, *m_shotByLinePointIndex,
                        "VolumeStackerThread::stack() shot ERROR ", &into.messages) ||
        !idsFromNumbers(g, "Station", *m_stationByPoint, *m_stationByLinePoint, *m_stationByLinePointIndex,
                        "VolumeStackerThread::stack() rec ERROR ", &into.messages)) {
        ++into.leftOut;
        return;
    }
    Tools_Gather::apply_table_statics(input, m_shotTable, m_column, 1.0);
    Tools_Gather::apply_table_statics(input, m_stationTable, m_column, 1.0);
    // The first statics applied have made the ID look-up of both tables (or
    // refused it); later ones only read the tables.
    if (!m_tablesPrepared) m_tablesPrepared = true;
    const std::shared_ptr<Array_Float_1D> sum = g.stack(0.0, m_sampleInterval, m_samplesPerTrace);

    Trace& first = *g.getTrace(0, false);
    const double cdpX = first.getHeader(g.headerIndexAdd("Trace", "CdpX", ColumnType::Double));
    const double cdpY = first.getHeader(g.headerIndexAdd("Trace", "CdpY", ColumnType::Double));
    const int32_t inlineNumber = first.getHeaderInt(g.headerIndexAdd("Trace", "Inline", ColumnType::Int32));
    const int32_t crossline = first.getHeaderInt(g.headerIndexAdd("Trace", "Crossline", ColumnType::Int32));

    // The stacked array becomes the output trace's samples as it is, stored
    // and working alike (polarity 1; the volume is only written), and its
    // header row holds the output's few headers only: the volume keeps one
    // trace per bin.
    const auto headers = std::make_shared<Array_Double_1D>(
        static_cast<uint64_t>(std::max({m_hCdpX, m_hCdpY, m_hInline, m_hCrossline}) + 1));
    const auto out = std::make_shared<Trace>(sum, headers, 0.0f, m_sampleInterval);
    out->m_workingSamples = sum;
    out->setHeader(m_hCdpX, cdpX);
    out->setHeader(m_hCdpY, cdpY);
    out->setHeaderInt(m_hInline, inlineNumber);
    out->setHeaderInt(m_hCrossline, crossline);
    into.traces.push_back(out);
}

bool VolumeStackerThread::write()
{
    const bool volume = writeVolume();
    return writeDictionary() && volume;
}

namespace {

// The headers of the output volumes.
std::shared_ptr<SegyDictionary> outputDictionary()
{
    auto dictionary = std::make_shared<SegyDictionary>();
    dictionary->addEntry("Trace", "CdpX", 180, SegyType::Int32, 1, 1, SegyConversion::None);
    dictionary->addEntry("Trace", "CdpY", 184, SegyType::Int32, 1, 1, SegyConversion::None);
    dictionary->addEntry("Trace", "Inline", 188, SegyType::Int32, 1, 1, SegyConversion::None);
    dictionary->addEntry("Trace", "Crossline", 192, SegyType::Int32, 1, 1, SegyConversion::None);
    return dictionary;
}

}  // namespace

bool VolumeStackerThread::writeVolume()
{
    SegyExporter exporter(outputDictionary(), m_outputFile, m_samplesPerTrace, m_sampleInterval, m_textLines);
    if (!exporter.isOpen()) return false;
    exporter.appendEnsemble(m_output, false);
    return true;
}

bool VolumeStackerThread::writeDictionary()
{
    return outputDictionary()->writeFile(m_outputFolder + "/Dictionary.segy_csv");
}

VolumeStacker::VolumeStacker() = default;
VolumeStacker::~VolumeStacker() = default;

void VolumeStacker::run()
{
    constexpr const char* who = "VolumeStacker::run()";
    if (!m_options) m_options = std::make_shared<DataStore>();
    DataStore& o = *m_options;
    info_set("JobName", "Volume Stacks");
    setCurrent("Scanning file");
    const std::string mergeName = o.value_get(Hdr::Merge_Name, "");
    const std::string root = o.value_get(Hdr::VelmoraPath, "");
    const int32_t minFold = o.value_get_int_clamped("leMinFold", 1, 1, 1000000);
    const double sign = o.value_get_double("leSign", 1.0);
    const double minOffset = o.value_get_double("leMinOff", 0.0);
    const double maxOffset = o.value_get_double("leMaxOff", 20000.0);
    const double maxTime = o.value_get_double("leMaxTime", 1500.0);
    const std::string outpath = o.value_get("outpath", "Error");
    std::cout << who << " sign " << sign << " (the statics are applied with factor 1)" << std::endl;

    std::string reason;
    if (!flow_merge_usable(mergeName, root, reason)) return result_failed(std::string(who) + " " + reason);
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    if (!fs.dir_exists(outpath))
        return result_failed(std::string(who) + " the output folder " + outpath + " does not exist");
    if (!(maxTime / kInterval + 0.5 >= 1.0) || maxTime / kInterval + 0.5 > 32767.0)
        return result_failed(std::string(who) + " unusable stack length " + std::to_string(maxTime) + " ms");
    m_merge = std::make_shared<Program_Merge>(mergeName, root, false, -9999);
    if (!m_merge->valid()) return result_failed(std::string(who) + " the merge could not be opened");

    std::vector<std::unique_ptr<VolumeStackerThread>> sets;
    int64_t refused = 0;
    for (const std::string& entry : o.stringList_get("statics")) {
        std::vector<std::string> fields;
        string_split(entry, fields);
        if (fields.size() < 3) {
            std::cout << who << " statics entry \"" << entry << "\" has fewer than three fields; skipped"
                      << std::endl;
            ++refused;
            continue;
        }
        if (!path_name_valid(fields[0]) || !path_name_valid(fields[1]) || !path_name_valid(fields[2])) {
            std::cout << who << " statics entry \"" << entry << "\" names no usable model column; skipped"
                      << std::endl;
            ++refused;
            continue;
        }
        sets.push_back(
            std::make_unique<VolumeStackerThread>(m_merge, fields[0], fields[1], fields[2], outpath, maxTime));
        std::cout << who << " " << entry << std::endl;
    }
    if (refused > 0)
        VELMORA_REPORT(std::string(who) + ": " + std::to_string(refused) +
                       " statics entries skipped (not type, model and column)");

    const std::string dictFile = o.value_get("dictFile", "");
    const std::string segyFile = o.value_get("segyFile", "");
    // The sets take the shot and station IDs from their models' tables.
    SegyCmpManager bins({segyFile}, dictFile, false);
    const int64_t x0 = bins.minBinX(), x1 = bins.maxBinX();
    const int64_t y0 = bins.minBinY(), y1 = bins.maxBinY();
    std::cout << who << " inlines " << x0 << " " << x1 << std::endl;

    JobTaskPool pool(worker_thread_count(kMaxWorkers), who);
    int64_t tracesRead = 0, tracesKept = 0;
    // Bins go to the sets in batches of kBatchBins, stacked on the workers
    // while the next batch is read. A single set
    // changes the bins' own gathers; several sets each change a copy, made
    // on their workers, and the bins' gathers stay as read. The trace
    // objects go back to the reads when the stacking is done with them.
    const bool ownGathers = sets.size() == 1;
    std::vector<std::shared_ptr<Gather>> batch, stacking, stacked;
    // A set's part of a batch: bins [begin, end) stacked by one worker. A
    // set whose tables are prepared may have several parts (when threads
    // are to spare); they join its output in bin order when the batch ends.
    struct Part {
        VolumeStackerThread* set;
        size_t begin;
        size_t end;
        VolumeStackerThread::Stacked done;
    };
    std::vector<Part> parts;
    const size_t partsPerSet =
        sets.empty() ? 1 : std::clamp<size_t>(pool.threadCount() / sets.size(), 1, kMostPartsPerSet);
    std::vector<std::function<void()>> tasks;
    std::future<void> running;
    const auto finishBatch = [&] {
        if (!running.valid()) return;
        running.get();
        for (auto& g : stacking)
            if (g) stacked.push_back(std::move(g));
        for (Part& part : parts) {
            VolumeStackerThread& set = *part.set;
            for (const auto& trace : part.done.traces) set.m_output->addTrace(trace);
            set.m_binsLeftOut += part.done.leftOut;
            set.m_messages += part.done.messages;
        }
        parts.clear();
        for (const auto& set : sets) {
            if (set->m_messages.empty()) continue;
            std::cout << set->m_messages << std::flush;
            set->m_messages.clear();
        }
    };
    const auto startBatch = [&] {
        finishBatch();
        if (batch.empty()) return;
        stacking.swap(batch);
        batch.clear();
        tasks.clear();
        const size_t count = stacking.size();
        for (size_t k = 0; k < sets.size(); ++k) {
            VolumeStackerThread* s = sets[k].get();
            const size_t n = s->m_tablesPrepared ? std::min(partsPerSet, count) : 1;
            for (size_t p = 0; p < n; ++p)
                parts.push_back({s, count * p / n, count * (p + 1) / n, {}});
        }
        for (Part& part : parts) {
            tasks.emplace_back([&part, &stacking, &bins, ownGathers] {
                for (size_t b = part.begin; b < part.end; ++b) {
                    if (!ownGathers) {
                        part.set->stackBin(stacking[b]->copy(), part.done);
                        continue;
                    }
                    std::shared_ptr<Gather> input = std::move(stacking[b]);
                    part.set->stackBin(input, part.done);
                    bins.reuseTraces(std::move(input));
                }
            });
        }
        try {
            running = std::async(std::launch::async, [&pool, &tasks] { pool.run(tasks); });
        } catch (const std::system_error&) {
            // No thread to spare: the batch is stacked before the next read.
            std::promise<void> done;
            running = done.get_future();
            pool.run(tasks);
            done.set_value();
        }
        // The bins' gathers of the batch before, while this one is stacked.
        for (auto& g : stacked) bins.reuseTraces(std::move(g));
        stacked.clear();
    };
    for (int64_t x = x0; x <= x1; ++x) {
        const double percent = static_cast<double>(x - x0) * 100.0 / static_cast<double>(x1 - x0 + 1);
        setPercent(percent);
        std::cout << who << " " << percent << " % read " << tracesRead << " kept " << tracesKept << std::endl;
        for (int64_t y = y0; y <= y1; ++y) {
            const std::shared_ptr<Gather> g = bins.gather(x, y);
            if (!g || g->traceCount() == 0) continue;
            tracesRead += g->traceCount();
            Tools_Gather::computeOffsetAndAzimuth(g, false);
            g->keepHeaderRange("Trace", "Offset", minOffset, maxOffset);
            const int32_t kept = g->traceCount();
            tracesKept += kept;
            if (kept < minFold || sets.empty()) continue;
            // Copies only read the gather once its working samples are
            // there, as a gather record would hold them.
            if (!ownGathers)
                for (int32_t i = 0; i < kept; ++i) g->getTrace(i, false)->getSamples();
            batch.push_back(g);
            if (batch.size() >= kBatchBins) startBatch();
        }
    }
    startBatch();
    finishBatch();
    // The volumes side by side; the dictionary file they share one set
    // after the other.
    std::vector<char> volumes(sets.size(), 0);
    tasks.clear();
    for (size_t k = 0; k < sets.size(); ++k)
        tasks.emplace_back([&volumes, &sets, k] { volumes[k] = sets[k]->writeVolume(); });
    pool.run(tasks);
    bool written = true;
    for (size_t k = 0; k < sets.size(); ++k) written = sets[k]->writeDictionary() && volumes[k] && written;
    if (!written) return result_failed(std::string(who) + " some volume could not be written");
    result_success();
}

}  // namespace Tarnwick
