/*
 * Exports the shot or station gathers of a merge to one or more SEG-Y files, in the order of a
 * chosen table column. `run` checks the options, the dictionary, the table and every possible file
 * name before its loop. Each gather is then read, limited by offset, sorted, cut by the polygon,
 * thinned, disguised and given noise as the options ask, and appended. An exporter is opened at
 * the first gather with traces for a file and closed when that file is full. All files stay
 * pending until one commit names them together, and counters of emptied gathers supply the closing
 * message.
 */
#include "data/Job/exportsegy.h"

#include "data/Gather/gather.h"
#include "data/Gather/tools_gather.h"
#include "data/Job/Import/mergejobstart.h"
#include "data/Job/executeflow.h"
#include "data/Job/joboptions.h"
#include "data/ProgramLogic/ipc_sender.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/segydictionary.h"
#include "data/Seismic/segyexporter.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/pendingfile.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmorafilesystem.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

namespace Tarnwick {

namespace {

// Cuts blanks from both ends and keeps those inside. Text of blanks alone returns early as empty,
// so the second search always finds a character and the length cannot wrap.
std::string trimmed(const std::string& text)
{
    const char* blanks = " \t\n\r\f\v";
    const size_t a = text.find_first_not_of(blanks);
    if (a == std::string::npos) return std::string();
    const size_t b = text.find_last_not_of(blanks);
    return text.substr(a, b - a + 1);
}

// A uniform double in [0, 1): the upper 53 bits of a 64-bit draw.
double uniform(QRandomGenerator& random) { return static_cast<double>(random.generate64() >> 11) * 0x1.0p-53; }

}  // namespace

// The list is built once, at the first call. An option with `when` names the flag it belongs to:
// the gather limit goes with `chk_maxgathers`, and both noise values with `chk_noise`.
const JobOptions& ExportSegy::declaredOptions()
{
    static const JobOptions options{
        // The output file and its header dictionary.
        JobOption::path("fsout", true).writtenAt(),
        JobOption::path("fsdict", true).existing(),
        JobOption::count("leMaxGathers", 1000, 1, 1000000000).when("chk_maxgathers"),
        JobOption::number("leMinOff", 0.0, 0.0, 10000000.0),
        JobOption::number("leMaxOff", 20000.0, 0.0, 10000000.0),
        JobOption::count("leDecimation", 1, 1, 100),
        // A trace of no samples is no trace the import can read.
        JobOption::count("leMaxSamplesPerTrace", 1000, 1, 10000),
        JobOption::count("leFileCount", 1, 1, 100),
        JobOption::number("leNoise", 0.5, 0.01, 10.0).when("chk_noise"),
        JobOption::number("leNoisePercent", 10.0, 0.0, 100.0).when("chk_noise"),
        JobOption::flag("rad_shot", true),
        JobOption::flag("chk_maxgathers", false),
        JobOption::flag("chk_poly_shot_inside", false),
        JobOption::flag("chk_poly_station_inside", false),
        JobOption::flag("chk_poly_cmp_inside", false),
        JobOption::flag("chk_sort_channel", false),
        JobOption::flag("chk_convert", false),
        JobOption::flag("chk_obfuscate", false),
        JobOption::flag("chk_noise", false),
        // The column of the shot (station) table that orders the gathers.
        JobOption::name("cmb_shot_col", Hdr::ShotID),
        JobOption::name("cmb_station_col", Hdr::StationID),
        // The other radio button of "rad_shot".
        JobOption::ignored("rad_station"),
    };
    return options;
}

ExportSegy::ExportSegy() = default;
ExportSegy::~ExportSegy() = default;

// Removes the last extension and the outer blanks but keeps the folder: "/data/a.b/line7.v2.sgy"
// becomes "/data/a.b/line7.v2". The dot is searched in the name alone, so a dot in a folder does
// not count. A path ending in a slash, or a name such as ".sgy", leaves nothing and gives an empty
// string, which `run` refuses.
std::string ExportSegy::file_root(const std::string& fsout)
{
    const std::string path = trimmed(fsout);
    const size_t slash = path.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::string name = path.substr(nameStart);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name = name.substr(0, dot);
    // The second trim catches blanks that stood before the extension, as in "line7 .sgy".
    name = trimmed(name);
    if (name.empty()) return std::string();
    return path.substr(0, nameStart) + name;
}

void ExportSegy::run()
{
    const JobRecord o = record(declaredOptions());
    record_whole().printContents("", true);
    // The list of written files belongs to one run, so names from an earlier run of this object
    // are dropped first.
    m_written.clear();
    setJobName("Export SEGY file");

    const std::string mergeName = o.merge();
    const std::string root = o.root();
    std::string reason;
    if (mergeName.empty() || root.empty() || !flow_merge_usable(mergeName, root, reason)) {
        result_failed("ExportSegy::run() " + (reason.empty() ? std::string("no merge or data root") : reason) +
                      "; nothing written");
        return;
    }
    m_merge = std::make_shared<Program_Merge>(mergeName, VelmoraAppData::data_root(root), false, -9999);
    if (!m_merge->valid()) {
        result_failed("ExportSegy::run() the merge could not be opened; nothing written");
        return;
    }
    if (!flow_merge_parts_usable(*m_merge, Program_Merge::Parts_TablesAndDatasets, reason)) {
        result_failed("ExportSegy::run() " + reason);
        return;
    }
    // A merge without datasets would give no file or one without the
    // gathers told as written.
    if (mergejob_refuse_export(*this, "ExportSegy::run()", *m_merge)) return;

    const std::shared_ptr<Polygon> polygon = m_merge->polygon();
    // Fewer than 3 points enclose no area. The three polygon options then count as off, and
    // gathers are kept instead of all being found outside.
    const bool polygonUsable = polygon && polygon->pointCount() >= 3;
    const bool shotOrder = o.flag("rad_shot");
    const std::string shotColumn = o.text("cmb_shot_col");
    const std::string stationColumn = o.text("cmb_station_col");
    const bool limitGathers = o.flag("chk_maxgathers");
    const int32_t maxGathers = o.count("leMaxGathers");
    const bool polyShot = polygonUsable && o.flag("chk_poly_shot_inside");
    const bool polyStation = polygonUsable && o.flag("chk_poly_station_inside");
    const bool polyCmp = polygonUsable && o.flag("chk_poly_cmp_inside");
    const double minOffset = o.number("leMinOff");
    const double maxOffset = o.number("leMaxOff");
    const bool sortChannel = o.flag("chk_sort_channel");
    const int32_t decimation = o.count("leDecimation");
    const int32_t maxSamples = o.count("leMaxSamplesPerTrace");
    const int32_t fileCount = o.count("leFileCount");
    // The output and the dictionary are named by the record, never made up.
    const std::string fsout = o.text("fsout");
    const std::string fsdict = o.text("fsdict");
    for (const auto& [key, value] : {std::make_pair("fsout", &fsout), std::make_pair("fsdict", &fsdict)})
        if (value->empty()) return result_failed(std::string("ExportSegy::run(): the record names no ") + key);
    const bool convert = o.flag("chk_convert");
    const bool obfuscate = o.flag("chk_obfuscate");
    const bool noise = o.flag("chk_noise");
    const double noiseLevel = o.number("leNoise");
    const double noisePercent = o.number("leNoisePercent");
    // The percentage becomes a fraction to be compared with a draw in [0, 1): 10 percent gives
    // 0.1.
    const double noiseFraction = noisePercent / 100.0;

    std::cout << "ExportSegy::run() obfuscate " << obfuscate << std::endl;
    std::cout << "ExportSegy::run() noise " << noise << " leNoise " << noiseLevel << " fraction " << noiseFraction
              << std::endl;
    std::cout << "ExportSegy::run() max_gathers " << limitGathers << " " << maxGathers << std::endl;
    std::cout << "ExportSegy::run() sort_channel " << sortChannel << " shot_col " << shotColumn << " station_col "
              << stationColumn << std::endl;

    // Without its header dictionary the traces would carry no geometry.
    auto dictionary = std::make_shared<SegyDictionary>();
    // The message separates a dictionary that was read but had lines refused from one that could
    // not be read at all.
    if (!dictionary->readFile(VelmoraAppData::root_path_of(fsdict))) {
        result_failed("ExportSegy::run() the header dictionary \"" + fsdict + "\" " +
                      (dictionary->m_refusedLines > 0 ? "was refused: " + dictionary->m_refusal
                                                      : std::string("cannot be read")) +
                      "; nothing written");
        return;
    }

    const std::string fileRoot = o.holds("fsout") ? file_root(fsout) : std::string();
    // The name of file k of the export (from 1): the one file's, or k of
    // "leFileCount".
    const auto suffixOf = [&](int32_t k) {
        // With "leFileCount" 3 the second file ends in "_2_of_3.sgy"; a single file ends in ".sgy"
        // alone.
        if (fileCount < 2) return std::string(".sgy");
        return "_" + std::to_string(k) + "_of_" + std::to_string(fileCount) + ".sgy";
    };
    // This gives the name as text for `m_written` and the log. `fileAt` below builds the path
    // actually written from the same suffix, so the two must change together.
    const auto fileName = [&](int32_t k) { return fileRoot + suffixOf(k); };
    std::cout << "ExportSegy::run() root " << fileRoot << " single " << fileRoot << ".sgy" << std::endl;
    if (fileRoot.empty()) {
        result_failed("ExportSegy::run() the output name \"" + fsout + "\" leaves no file name; nothing written");
        return;
    }

    const std::string order = shotOrder ? Hdr::Shot : Hdr::Station;
    const std::shared_ptr<const Table> table = shotOrder ? m_merge->shot_table() : m_merge->station_table();
    if (!table) {
        result_failed("ExportSegy::run() the merge has no " + order + " table; nothing written");
        return;
    }
    const std::string idColumn = shotOrder ? "ShotID" : "StationID";
    const std::string orderColumn = shotOrder ? shotColumn : stationColumn;
    // A column the table lacks would order the gathers by nothing.
    if (!table->column_exists(orderColumn)) {
        result_failed("ExportSegy::run() the " + order + " table has no column \"" + orderColumn + "\" (option \"" +
                      (shotOrder ? "cmb_shot_col" : "cmb_station_col") + "\"); nothing written");
        return;
    }
    const int32_t colEasting = table->column_grown(Hdr::Easting, ColumnType::Double);
    const int32_t colNorthing = table->column_grown(Hdr::Northing, ColumnType::Double);
    // The IDs come sorted by the chosen column, and this order is the order of the gathers in the
    // files.
    const auto ids = table->column_sorted_by(idColumn, orderColumn);
    // The loop searches `m_mapID` directly for the row of each ID, so the map has to be prepared
    // before it starts.
    table->prepMapIDForLookup();

    const int64_t n = static_cast<int64_t>(ids->length);
    const int64_t count = table->row_count() > 0 ? n : 0;
    // With 1000 gathers and 3 files this is 334. The loop changes files once `inFile` is above it,
    // so a file takes up to 335 gathers and the three hold 335, 335 and 330. The rounding up keeps
    // `fileNumber` from passing `fileCount`; few or emptied gathers can leave later files unmade.
    const int64_t numPerFile = count / fileCount + 1;
    // Adding 1 keeps the step above 0 for the modulo in the loop. With 250 gathers the step is 3,
    // so progress is told at 0, 3, 6 and so on.
    const int64_t progressStep = count / 100 + 1;
    // The limit counts table entries visited, including those the polygon skips, so fewer gathers
    // than "leMaxGathers" may be written.
    const int64_t visited = limitGathers && maxGathers < count ? maxGathers : count;

    int32_t fileNumber = 1;
    int64_t inFile = 0;
    std::shared_ptr<SegyExporter> writer;
    auto gather = std::make_shared<Gather>();
    // The fixed seed makes the noise repeatable: the same gathers and options give the same draws
    // on each run.
    QRandomGenerator random{1u};
    // The length of 10 is only a start; the noise step replaces the array when a trace has another
    // length.
    auto noiseArray = std::make_shared<Array_Float_1D>(10);
    int64_t noisyTraces = 0;
    int64_t channelSorted = 0, lineSorted = 0;
    // The gathers taken, and of them those that read no trace (missing from
    // the merge's datasets, or unreadable), those the offset requirements
    // emptied and those the polygon emptied.
    int64_t taken = 0, readEmpty = 0, offsetEmptied = 0, polygonEmptied = 0;
    std::vector<std::string> headerNames;
    // Every file is written aside and all take their names together once
    // the last is whole (PendingFiles): a run that fails or is killed leaves
    // the files at those names as they were. A file that cannot be made or
    // written fails the export, and the temporaries of this run go.
    const size_t slash = fileRoot.rfind('/');
    // A name without a slash lies in the current folder ".", and one directly under the root, such
    // as "/line7", gives "/" rather than an empty string.
    const std::string outputFolder = slash == std::string::npos ? std::string(".")
                                     : slash == 0                ? std::string("/")
                                                                 : fileRoot.substr(0, slash);
    const std::string stem = fileRoot.substr(slash == std::string::npos ? 0 : slash + 1);
    // The files lie beside the name given: a path that names nothing there
    // is refused below, before any file is named.
    const RootPath given = VelmoraAppData::root_path_of(trimmed(fsout));
    const RootPath outputAt = given.parent();
    const auto fileAt = [&](int32_t k) { return outputAt.child(stem + suffixOf(k)); };
    // Every name the export may take is checked before any work: a set
    // that cannot be put in place whole is not begun. The name given is
    // checked as well: one that names a device, FIFO or link (such as
    // /dev/stdout) is no place for files named after it.
    {
        VelmoraFileSystem& fs = VelmoraFileSystem::instance();
        // A folder standing at the given name is no obstacle, because the files are named after it
        // with a suffix. Their own names are checked next, up to the first refusal.
        std::string refusal = fs.dir_exists(given) ? std::string() : fs.output_name_refusal(given);
        for (int32_t k = 1; k <= fileCount && refusal.empty(); ++k)
            refusal = fs.output_name_refusal(fileAt(k));
        if (!refusal.empty()) {
            result_failed("ExportSegy::run() " + refusal + "; nothing written");
            return;
        }
    }
    info_set(JobInfo::PendingFolder, outputFolder);
    // The sweep runs before this run's set exists, so it cannot meet temporaries made below.
    PendingFiles::sweep(outputAt);
    PendingFiles files(outputAt);
    // The files of an export of this name are one set: a re-run in fewer
    // files takes the earlier run's other files with it, while they are as
    // it left them.
    if (std::string refusal; !files.record_set(stem + ".sgy", refusal)) {
        result_failed("ExportSegy::run() " + refusal + "; nothing written");
        return;
    }
    // Points to the entry of the file being written; it stays null until the first file is added
    // and is set anew with each one.
    PendingFile* pending = nullptr;
    // Closes the exporter first, then reports the pending file's own refusal if there is one, or
    // else a general save failure. Clearing `m_written` keeps a failed run from listing files. It
    // does not leave `run`, so each caller must return after it.
    const auto failed = [&](const RootPath& file) {
        writer.reset();
        if (pending && !pending->ok() && !pending->refusal().empty())
            result_failed("ExportSegy::run() " + pending->refusal() + "; nothing written");
        else
            save_failed(file);
        m_merge.reset();
        m_written.clear();
    };
    for (int64_t j = 0; j < visited; ++j) {
        const int32_t id = ids->m_data[static_cast<size_t>(j)];
        const auto found = table->m_mapID.find(id);
        // An ID without a row gets the position 0, 0, and the polygon test below uses that.
        const bool known = found != table->m_mapID.end();
        const uint64_t row = known ? static_cast<uint64_t>(found->second) : 0;
        const double e = known ? table->getDouble(row, colEasting) : 0.0;
        const double nn = known ? table->getDouble(row, colNorthing) : 0.0;
        bool skip = false;
        // The gather's own shot or station is tested at its table position before anything is
        // read, which spares reading a gather that would be dropped whole. Gathers skipped here do
        // not enter `taken`.
        if (shotOrder && polyShot && !polygon->isInside(e, nn)) skip = true;
        if (!shotOrder && polyStation && !polygon->isInside(e, nn)) skip = true;
        if (!skip) {
            // The change of file waits until another gather passes the polygon test. Dropping the
            // exporter closes the full file, and the next gather with traces opens the new one.
            if (fileCount >= 2 && inFile > numPerFile) {
                writer.reset();
                ++fileNumber;
                inFile = 0;
                std::cout << "ExportSegy::run() file " << fileNumber << " of " << fileCount << std::endl;
            }
            // One gather object serves the whole loop, so the traces of the previous round must go
            // before the next read.
            gather->clearTraces();
            m_merge->gather(gather, id, order, true, headerNames, true);
            ++taken;
            // This and `offsetKept` record the state between the steps, so an emptied gather is
            // counted once, under the step that emptied it. The number of written gathers in the
            // closing message depends on that.
            const bool readAny = gather->traceCount() > 0;
            if (!readAny) ++readEmpty;
            gather->keepHeaderRange(Hdr::Trace, Hdr::Offset, minOffset, maxOffset);
            if (readAny && gather->traceCount() == 0) ++offsetEmptied;
            const bool offsetKept = gather->traceCount() > 0;
            // A station gather is ordered by the line and point of its shots. A shot gather is
            // ordered by channel if that is wanted and the Channel header exists, and otherwise by
            // the line and point of its stations.
            if (!shotOrder) {
                gather->sortTwoHeaders_Int64(Hdr::Shot, Hdr::LineNumber, Hdr::Shot, Hdr::PointNumber, true);
            } else if (sortChannel && gather->m_dictionary && gather->m_dictionary->exists(Hdr::Trace, "Channel")) {
                gather->sortHeader(Hdr::Trace, "Channel", true);
                ++channelSorted;
            } else {
                gather->sortTwoHeaders_Int64(Hdr::Station, Hdr::LineNumber, Hdr::Station, Hdr::PointNumber, true);
                ++lineSorted;
            }
            std::shared_ptr<Gather> out = gather;
            // The subset tests the traces one by one, so a station polygon also works on shot
            // gathers, and a CMP polygon on both. Without a polygon option `out` remains the
            // shared gather itself.
            if (polyShot || polyStation || polyCmp) out = gather->subsetPolygon(polygon, polyShot, polyStation, polyCmp);
            if (offsetKept && !(out && out->traceCount() > 0)) ++polygonEmptied;
            if (out && out->traceCount() > 0) {
                // The exporter is missing at the start and after each change of file. Its trace
                // length is the smaller of the option and the first trace's length: 1500 samples
                // with a limit of 1000 give 1000.
                if (!writer) {
                    const std::string name = fileName(fileNumber);
                    const auto first = out->getTrace(0, false);
                    const auto samples = first->getSamples();
                    const int32_t traceSamples = samples ? static_cast<int32_t>(samples->length) : 0;
                    pending = &files.add(fileAt(fileNumber));
                    if (!pending->ok()) {
                        failed(pending->target());
                        return;
                    }
                    writer = std::make_shared<SegyExporter>(dictionary, pending->path(),
                                                            std::min(maxSamples, traceSamples),
                                                            first->m_sampleInterval, std::vector<std::string>{});
                    // The flag is set before the first gather is appended, so it holds for all
                    // traces of the file.
                    writer->m_convert = convert;
                    if (!writer->isOpen()) {
                        failed(pending->target());
                        return;
                    }
                    // The name is noted only once the file is open, so an empty list after the
                    // loop means no file was begun.
                    m_written.push_back(name);
                }
                // Thinning follows the sort, so every n-th trace is counted in the sorted order.
                if (decimation > 1) out = out->subset_Every(decimation);
                // The coordinates change only after the offset limits and polygon tests, which
                // therefore work on the real positions.
                if (obfuscate)
                    Tools_Gather::obfuscate_coordinates(out, kDisguiseEasting, kDisguiseNorthing, kDisguiseDegrees);
                if (noise) {
                    const int32_t traces = out->traceCount();
                    for (int32_t t = 0; t < traces; ++t) {
                        const auto trace = out->getTrace(t, false);
                        // The draw is made for each trace, whether or not it gets noise, and so
                        // are the noise values below. The sequence thus does not depend on the
                        // percentage, and raising it adds noisy traces without changing which ones
                        // were chosen before.
                        const double u = uniform(random);
                        // The work is done on a copy, and the trace receives it at the end, so
                        // another holder of the original sample array does not see the changes.
                        auto copy = trace->getSamples()->clone();
                        const float before = copy->mean_abs();
                        // The scaling applies to every trace while the noise option is on, not
                        // just to those that get noise, so all traces of the file keep a common
                        // scale.
                        copy->scale(1000.0f);
                        // The extremes are brought up to date after the scaling because `range` is
                        // taken from the maximum on the next line.
                        copy->update_min_max();
                        const double range = noiseLevel * copy->max();
                        if (noiseArray->length != copy->length)
                            noiseArray = std::make_shared<Array_Float_1D>(copy->length);
                        // Each draw is mapped from [0, 1) to [-range, range): with a level of 0.5
                        // and a maximum of 8000 the range is 4000, and a draw of 0.75 gives 2000.
                        // Every element is overwritten, so nothing remains from the trace before.
                        for (uint64_t k = 0; k < noiseArray->length; ++k)
                            noiseArray->m_data[k] = static_cast<float>(range * 2.0 * uniform(random) - range);
                        // Two smoothing passes tie neighbouring values together, so the added
                        // noise varies less abruptly from sample to sample than the raw draws.
                        noiseArray->smooth3();
                        noiseArray->smooth3();
                        // The comparison is strict and `u` lies in [0, 1), so 0 percent never adds
                        // noise and 100 percent does so for every trace.
                        if (noiseFraction > u)
                            for (uint64_t k = 0; k < copy->length; ++k) copy->m_data[k] += noiseArray->m_data[k];
                        // The samples were written directly, so the extremes computed before the
                        // noise no longer hold and are marked for renewal.
                        copy->minmax_stale = true;
                        if (noisyTraces < 100)
                            std::cout << "ExportSegy::run() noise trace " << noisyTraces << " of " << traces
                                      << " u " << u << std::endl;
                        if (noisyTraces < 10)
                            std::cout << "ExportSegy::run() mean_abs before " << before << " after "
                                      << copy->mean_abs() << " range " << range << std::endl;
                        ++noisyTraces;
                        trace->setSampleArray(copy);
                    }
                }
                if (!writer->appendEnsemble(out, false)) {
                    failed(pending->target());
                    return;
                }
                // Only gathers actually appended count towards the file's share; skipped and
                // emptied ones do not.
                ++inFile;
            }
        }
        if (j % progressStep == 0) {
            // The division needs `count` above 0, which holds here because `visited` never exceeds
            // it and the loop does not run for an empty table.
            const double percent = static_cast<double>(j) * 100.0 / static_cast<double>(count);
            std::cout << "ExportSegy::run() " << j << " of " << count << " " << percent << "% channel_sorted "
                      << channelSorted << " line_sorted " << lineSorted << std::endl;
            setPercent(percent);
        }
    }
    // The last file has to be closed before the commit puts the set in place.
    writer.reset();
    m_merge.reset();
    const std::string gathers = string_to_lower(order) + " gathers";
    const std::string missing = int_to_text_grouped(readEmpty) + " of the " + int_to_text_grouped(taken) + " " +
                                gathers + " taken read no trace (missing from the merge's datasets or unreadable)";
    if (m_written.empty()) {
        // If every gather taken read no trace, the data are missing and the run fails. If the
        // offset or polygon limits removed some of them, or none was taken, there was merely
        // nothing to do.
        if (taken > 0 && readEmpty == taken) {
            result_failed("ExportSegy::run() the " + gathers + " of merge \"" + mergeName +
                          "\" are missing: " + missing + "; nothing written");
            return;
        }
        std::string counted = int_to_text_grouped(offsetEmptied) + " emptied by the offset requirements";
        if (polyShot || polyStation || polyCmp)
            counted += ", " + int_to_text_grouped(polygonEmptied) + " by the polygon";
        if (readEmpty > 0) counted += "; " + missing;
        result_nothing_to_do("no " + order + " gather of merge \"" + mergeName + "\" keeps a trace within the " +
                             (polyShot || polyStation || polyCmp ? "offset and polygon" : "offset") +
                             " requirements: of " + int_to_text_grouped(taken) + " " + gathers + " taken, " + counted);
        return;
    }
    RootPath unplaced;
    // The files take their names in one step, and on failure `unplaced` receives the one to
    // report. The list is then cleared, since it would name files this run did not put in place.
    if (!files.commit(unplaced)) {
        m_written.clear();
        save_failed(unplaced);
        return;
    }
    // The written number is what remains after the three kinds of emptied gathers: 100 taken, with
    // 5 unread, 10 emptied by offset and 3 by the polygon, gives 82.
    std::string done = int_to_text_grouped(taken) + " " + gathers + " taken, " +
                       int_to_text_grouped(taken - readEmpty - offsetEmptied - polygonEmptied) + " written, " +
                       int_to_text_grouped(offsetEmptied) + " emptied by the offset requirements";
    if (polyShot || polyStation || polyCmp) done += ", " + int_to_text_grouped(polygonEmptied) + " by the polygon";
    if (readEmpty > 0) done += "; " + missing;
    comment_add("ExportSegy::run() " + done);
    result_success();
}

}  // namespace Tarnwick
