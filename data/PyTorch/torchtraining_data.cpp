/*
 * Turns a list of picked data sources into input and target arrays for training a network, and
 * sets up the folder and files that the network is kept in. prep_shot_lookup opens the sources
 * into m_sources and fills m_shotLookup with shuffled pairs of source index and gather id.
 * prepare_shot_data walks that list from m_currentShotIndex and stops at the first gather that
 * yields arrays in m_inputs and m_targets. It reads the window, shift and filter members, so
 * read_data_options has to run before it. A source that cannot be used is dropped and the others
 * go on, with the first damage text kept in m_sourceDamage.
 */
#include "data/PyTorch/torchtraining.h"

#include "data/Gather/gather.h"
#include "data/Gather/tools_gather.h"
#include "data/Job/Import/tomoinversion_tables.h"
#include "data/Job/torchtrainingoptions.h"
#include "data/ProgramLogic/cardovane_project.h"
#include "data/ProgramLogic/program_connection.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/PyTorch/torchgathermanager.h"
#include "data/PyTorch/torchmodelname.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/filter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/iterator_disktablewithmergegeometry.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <random>

namespace Tarnwick {

namespace {
const char* kSource = "data/PyTorch/torchtraining_data";

// The fallback applies only when the entry has no field i. A field that is present, even an empty
// one, goes through strtod_c instead.
double fieldNumber(const std::vector<std::string>& fields, size_t i, double missing)
{
    return i < fields.size() ? strtod_c(fields[i].c_str()) : missing;
}

// A name that becomes a path component: refused with a report.
bool nameAccepted(const std::string& name, const char* what)
{
    if (path_name_valid(name)) return true;
    VELMORA_REPORT(std::string("TorchTraining: bad ") + what + " name \"" + name_printable(name) +
                   "\": not one path component");
    return false;
}
}  // namespace

// ---- sources -------------------------------------------------------------------------------

std::shared_ptr<MoveoutTrendData> TorchTrainingMergeInfo::trend() const
{
    // A source holds either a project or a merge, and the project is asked first. A null result is
    // allowed: prepare_shot_data then leaves the trend headers out and still builds its arrays.
    if (m_project) return m_project->m_trend;
    if (m_merge) return m_merge->m_moveoutTrend;
    return nullptr;
}

// Counts picks per shot and per station over the merge's datasets, within the given offsets. The
// returned text is a failure, empty on success; the counts themselves go into the two fold maps,
// which are added to and not cleared. m_merge and m_pickColumn must be set before the call, since
// without a merge it returns at once with nothing counted. After a failure the maps hold the
// counts reached so far, which is why the caller drops the source.
std::string TorchTrainingMergeInfo::compute_pick_fold(double minimumOffset, double maximumOffset)
{
    if (!m_merge) return std::string();
    auto geometry = TomoInversion_Tables::create(m_merge->shot_table(), m_merge->station_table());
    auto filter = std::make_shared<DataStore>();
    filter->value_set_int(Hdr::Offset_Method, 1);
    filter->value_set_double(Hdr::MinOffset, minimumOffset);
    filter->value_set_double(Hdr::MaxOffset, maximumOffset);
    for (int c = 0; c < m_merge->connection_count(); ++c) {
        auto dataset = m_merge->connection(c);
        if (!dataset) continue;
        // The walk is bound to one dataset, so each connection gets its own, while the geometry
        // and the offset filter are shared by all of them.
        Iterator_DiskTableWithMergeGeometry walk(geometry, dataset);
        walk.offset_filter_set(filter);
        walk.m_limitColumns = true;
        walk.m_pickColumnName = m_pickColumn;
        while (walk.next()) {
            // One trace adds one to its shot and one to its station, so both maps are ready
            // whichever table the gathers are later taken from. A pick of 2.0 or less does not
            // count.
            if (walk.Pick > 2.0f) {
                ++m_shotPickFold[walk.ShotID];
                ++m_stationPickFold[walk.StationID];
            }
        }
        // The loop above also ends when the walk fails, so the failure text has to be looked at
        // before the counts are taken as complete.
        if (!walk.failure().empty()) return walk.failure();
        // A dataset without the pick column is no failure: it is logged and the next connection is
        // walked.
        if (walk.m_colPick == Iterator_DiskTableWithMergeGeometry::kNoColumn)
            std::cout << "TorchTrainingMergeInfo::compute_pick_fold " << m_sourceName << " dataset " << c
                      << " has no pick column " << m_pickColumn << std::endl;
    }
    return std::string();
}

TorchTraining_Base::TorchTraining_Base()
{
    std::cout << "TorchTraining_Base::TorchTraining_Base() 1" << std::endl;
}

// Reads the source entries of the options, opens each source and lists the gathers worth training
// on. An entry is split into a project or data root, a name, the pick column, the minimum and
// maximum offset and an optional weight. Sources and lookup pairs are appended to what the members
// already hold. An entry that fails a check is left before it reaches m_sources, so the indices in
// the lookup stay dense.
void TorchTraining_Base::prep_shot_lookup(const JobRecord& o)
{
    const std::vector<std::string> entries = o.list("Merges");
    m_dataSource = o.text("DataSource");
    const bool useFold = o.flag("chk_use_pick_fold");
    const int32_t minFold = static_cast<int32_t>(o.count("le_min_pick_fold"));
    std::cout << "TorchTraining_Base::prep_shot_lookup " << " DataSource " << m_dataSource << " entries "
              << entries.size() << " chk_use_pick_fold " << useFold << " le_min_pick_fold " << minFold << std::endl;
    const RootPath home = VelmoraAppData::root_path_of(o.text("BrellinHome"));

    for (const std::string& entry : entries) {
        std::vector<std::string> fields;
        string_split_keep_empty(entry, fields);
        // Five fields are required, so only the weight can be absent; an entry of exactly five
        // fields gets a weight of 100.
        if (fields.size() < 5) {
            std::cout << "TorchTraining_Base::prep_shot_lookup skipped entry of " << fields.size()
                      << " fields: " << entry << std::endl;
            VELMORA_REPORT("training source \"" + name_printable(entry) + "\" has fewer than five fields; skipped");
            continue;
        }
        auto info = std::make_shared<TorchTrainingMergeInfo>();
        info->m_pickColumn = fields[2];
        info->m_minOffset = fieldNumber(fields, 3, 0.0);
        info->m_maxOffset = fieldNumber(fields, 4, 20000.0);
        info->m_weight = fieldNumber(fields, 5, 100.0);
        if (m_dataSource == "Cardovane") {
            // Only the first field is checked as a path component here. The merge branch checks
            // the second one, because there the first field is a data root.
            if (!nameAccepted(fields[0], "project")) continue;
            auto project = std::make_shared<Cardovane_Project>(home, fields[0], fields[1], false, false, false);
            if (!project->valid() || !project->m_shotTable || project->m_shotTable->row_count() == 0) {
                std::cout << "TorchTraining_Base::prep_shot_lookup skipped project " << fields[0] << std::endl;
                continue;
            }
            info->m_project = project;
            info->m_sourceName = fields[0];
            // Project gathers are always taken by shot, so the lines within a gather run over
            // stations. The merge branch chooses between the two.
            info->m_gatherTable = Hdr::Shot;
            info->m_lineTable = Hdr::Station;
            if (useFold)
                project->compute_pick_fold(info->m_pickColumn, info->m_minOffset, info->m_maxOffset,
                                           info->m_shotPickFold, info->m_stationPickFold);
        } else {
            const std::string& root = fields[0];
            const std::string& name = fields[1];
            if (!nameAccepted(name, "merge")) continue;
            const DataRoot dataRoot = VelmoraAppData::data_root(root);
            if (!VelmoraAppData::merge_exists(dataRoot, name)) {
                std::cout << "TorchTraining_Base::prep_shot_lookup no merge " << name << " in " << root << std::endl;
                continue;
            }
            auto merge = std::make_shared<Program_Merge>(name, dataRoot, false, -9999);
            // Its gathers are read with the tables' positions: a damaged part
            // would train on zeros or on part of the merge.
            const std::vector<std::string> damaged = merge->parts_damaged(Program_Merge::Parts_TablesAndDatasets);
            if (!damaged.empty()) {
                // Only the first damage met is kept, so later ones do not replace it. The loop
                // goes on with the remaining entries.
                if (m_sourceDamage.empty())
                    m_sourceDamage = "training source merge \"" + name + "\": " + damaged.front();
                continue;
            }
            // Starting from connection_count() > 0 makes a merge without connections fail both
            // tests. A null connection also turns both to false, so a gather kind is used only if
            // every dataset has it.
            bool allShot = merge->connection_count() > 0, allStation = allShot;
            for (int c = 0; c < merge->connection_count(); ++c) {
                auto d = merge->connection(c);
                allShot = allShot && d && d->has_shot_gathers();
                allStation = allStation && d && d->has_station_gathers();
            }
            const auto shots = merge->shot_table(), stations = merge->station_table();
            // Shot gathers win when both kinds are possible. The line table is always the other
            // one: a shot gather is split into station lines, a station gather into shot lines.
            if (allShot && shots && shots->row_count() > 0) {
                info->m_gatherTable = Hdr::Shot;
                info->m_lineTable = Hdr::Station;
            } else if (allStation && stations && stations->row_count() > 0) {
                info->m_gatherTable = Hdr::Station;
                info->m_lineTable = Hdr::Shot;
            } else {
                std::cout << "TorchTraining_Base::prep_shot_lookup skipped merge " << name
                          << ": no shot or station gathers" << std::endl;
                continue;
            }
            // The merge has to be stored before the fold is computed, because compute_pick_fold
            // returns an empty text without counting when m_merge is null. Every shot would then
            // look unpicked.
            info->m_merge = merge;
            info->m_sourceName = name;
            if (useFold) {
                const std::string failure = info->compute_pick_fold(info->m_minOffset, info->m_maxOffset);
                if (!failure.empty()) {
                    if (m_sourceDamage.empty()) m_sourceDamage = "training source merge \"" + name + "\": " + failure;
                    continue;
                }
            }
        }

        // Taken before the push, so it is the position the source is about to get. The lookup
        // keeps this number and not a pointer, so m_sources must not be reordered or shortened
        // while the lookup is in use.
        const int64_t index = static_cast<int64_t>(m_sources.size());
        m_sources.push_back(info);
        const std::shared_ptr<const Table> table =
            info->m_project ? info->m_project->m_shotTable
                            : (info->m_gatherTable == Hdr::Shot ? info->m_merge->shot_table()
                                                                 : info->m_merge->station_table());
        // The id column is named after the gather table, with "ID" appended. If the table lacks
        // it, the source stays in m_sources but adds nothing to the lookup.
        const int32_t idCol = table->column_index(info->m_gatherTable + "ID", -1);
        const int32_t killedCol = table->column_index(Hdr::Killed, -1);
        const auto& fold = info->m_gatherTable == Hdr::Shot ? info->m_shotPickFold : info->m_stationPickFold;
        if (idCol < 0) continue;
        for (uint64_t r = 0; r < static_cast<uint64_t>(table->row_count()); ++r) {
            // A table without the killed column has all its rows kept.
            if (killedCol >= 0 && table->getInt32(r, killedCol) != 0) continue;
            const int64_t id = table->getInt64(r, idCol);
            if (useFold) {
                // An id missing from the map has a fold of 0. With a minimum of 5, a shot with 4
                // picks is left out and one with 5 is kept; with a minimum of 0 even unpicked
                // shots stay.
                const auto it = fold.find(static_cast<int32_t>(id));
                if ((it == fold.end() ? 0 : it->second) < minFold) continue;
            }
            m_shotLookup.emplace_back(index, id);
        }
    }
    // The pairs were added source by source. Mixing them keeps training from seeing one whole
    // source after another.
    shuffle_shot_lookup();
    std::cout << "TorchTraining::prep_shot_lookup() total_shots " << m_shotLookup.size() << std::endl;
}

// Reorders the lookup in place with a newly seeded generator, so the order differs from run to
// run.
void TorchTraining_Base::shuffle_shot_lookup()
{
    std::mt19937 engine(std::random_device{}());
    const size_t n = m_shotLookup.size();
    for (size_t i = 0; i < n; ++i) {
        // Two 32-bit draws form one 64-bit number, which is scaled to a fraction from 0 to 1. Near
        // the top the double can round up to exactly 1.0, and the index would then be n; the min
        // below holds it at n - 1.
        const double u = (static_cast<double>(engine()) * 4294967296.0 + static_cast<double>(engine())) /
                         18446744073709551616.0;
        const size_t j = std::min(n - 1, static_cast<size_t>(std::floor(u * static_cast<double>(n))));
        std::swap(m_shotLookup[i], m_shotLookup[j]);
    }
}

// Sets the two learning rates, given in millionths, and the factor that leads from one to the
// other when applied once per epoch. Options of 1000 and 10 over 2 epochs give 0.001 and 0.00001,
// a ratio of 0.01 and a factor of 0.1. Both rates must be above zero and the epoch count must not
// be zero, or the logarithm and the division have no usable result.
void TorchTraining_Base::prep_learning_rate(const JobRecord& o)
{
    m_firstLearningRate = o.number("leStartLR") * 1e-6;
    m_lastLearningRate = o.number("leFinalLR") * 1e-6;
    const int epochs = static_cast<int>(o.count("leNumEpoch"));
    m_learningRateFactor = std::exp(std::log(m_lastLearningRate / m_firstLearningRate) / epochs);
}

// The patch choice is clamped to 0 to 2 and gives an odd kernel: 0 gives 3, 1 gives 5, 2 or more
// gives 7.
int TorchTraining_Base::kernel_size(int patch)
{
    return 3 + 2 * std::min(std::max(patch, 0), 2);
}

// prep_file passes this text on to torch_model_name for the model folder, so changing a string
// changes that input. An unknown type gives an empty text and not an error.
std::string TorchTraining_Base::network_type_name(int networkType)
{
    switch (networkType) {
    case 0: return "Segmentation";
    case 1: return "Atrous123";
    case 2: return "QuadAtrous";
    default: return "";
    }
}

// Halves the decimation until at least 500 gathers remain per pass or it reaches 1. A lookup of
// 4000 with decimation 16 would leave 250, so it becomes 8, which leaves exactly 500. A small
// lookup ends at 1 even if it has fewer than 500 entries, and a decimation below 1 is treated as
// 1.
int TorchTraining_Base::unet_decimation(int64_t lookupSize, int decimation)
{
    int d = std::max(decimation, 1);
    if (lookupSize / d < 500)
        while (d > 1 && lookupSize / d < 500) d = std::max(d / 2, 1);
    return d;
}

// Reports are close together at first and sparse later: at 50, 100 and so on up to 950, then at
// 1000, 2000, 3000. A count of 0 has to be excluded explicitly, since 0 % 50 is 0 as well.
bool TorchTraining_Base::atrous_report_due(int64_t arrayCount)
{
    if (arrayCount <= 0) return false;
    return arrayCount < 1000 ? arrayCount % 50 == 0 : arrayCount % 1000 == 0;
}

// Decides from a source's weight whether its next draw is used, by position within each run of 100
// draws. A weight of 50 accepts the remainders 0 to 50 and passes over 51 to 99; a weight of 100
// accepts every draw. No random number is involved, so the caller has to count skipped draws too.
bool TorchTraining_Base::draw_used(double weight, int64_t drawCount)
{
    return static_cast<int64_t>(weight + 0.5) >= drawCount % 100;
}

// ---- the job's data side ---------------------------------------------------------------------

TorchTraining::TorchTraining() = default;

const JobOptions& TorchTraining::declaredOptions() { return TorchTrainingOptions::declared(); }
TorchTraining::~TorchTraining() = default;

TorchTraining_FC::TorchTraining_FC()
{
    std::cout << "TorchTraining_FC::TorchTraining_FC() 1" << std::endl;
}

// Copies the options into members once, so that the per-gather code need not look them up. The
// noise settings are not among them: prepare_shot_data reads those from the record itself.
void TorchTraining::read_data_options()
{
    const JobRecord o = record(declaredOptions());
    m_minTime = o.number("leMinTime");
    m_windowSamples = static_cast<int32_t>(o.count("leNumSample"));
    m_epochs = static_cast<int32_t>(o.count("leNumEpoch"));
    m_pickShift = static_cast<int32_t>(o.count("lePickShift"));
    m_targetWidth = static_cast<int32_t>(o.count("leSegmentWindow"));
    m_shiftAmplitude = static_cast<int32_t>(o.count("leWobble"));
    m_minOffsetRange = static_cast<int32_t>(o.count("leMinOffRange"));
    m_maxOffsetGap = static_cast<int32_t>(o.count("leMaxOffGap"));
    m_bandpass = o.flag("chkBandpass");
    m_freq1 = o.number("leFreq1");
    m_freq2 = o.number("leFreq2");
    m_freq3 = o.number("leFreq3");
    m_freq4 = o.number("leFreq4");
}

void TorchTraining::options_file_save()
{
    // The options and progress log beside the network, which no program
    // reads: a write that fails (reported by the file layer) costs the log
    // alone, and the next progress line writes it whole again.
    if (m_optionsFile.valid())
        static_cast<void>(VelmoraFileSystem::instance().text_save(m_optionsFile, m_optionLines));
}

// Checks the names, makes the model folder and settles the paths of the network, the prior
// network, the options log and the stop file. False means that the run has no place to write to.
// m_kernelSize is read for the folder name but not set here, so it must have its value before this
// call.
bool TorchTraining::prep_file()
{
    const JobRecord o = record(declaredOptions());
    m_modelName = o.text("leName");
    m_modelType = o.text("ModelType");
    const std::string rootText = o.root();
    m_priorModelName = o.text("leNameStart");
    // std::stoi throws when the text does not begin with a number, so the option must hold the
    // numeric index of the network type.
    m_networkType = std::stoi(o.text("cmb_model"));
    for (const auto& [name, what] : {std::make_pair(m_modelName, "network"), std::make_pair(m_modelType, "model type")})
        if (!nameAccepted(name, what)) return false;
    // An empty prior name is valid and means that there is no network to start from;
    // m_priorModelFile is then left as an empty path.
    if (!m_priorModelName.empty() && !nameAccepted(m_priorModelName, "prior network")) return false;
    // Without a data root the "Torch" folder would land in the file system's root.
    if (rootText.empty()) {
        VELMORA_REPORT("TorchTraining: no data root (\"VelmoraPath\") for the network");
        return false;
    }
    // A text that names no data root is reported where it is taken.
    m_dataRoot = VelmoraAppData::data_root(rootText);
    if (!m_dataRoot.valid()) return false;
    m_modelFolderName = torch_model_name(m_modelType, network_type_name(m_networkType), m_kernelSize);
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const RootPath torch = m_dataRoot.path().child("Torch");
    const RootPath model = torch.child(m_modelFolderName);
    // The network could not be written into a folder that cannot be made.
    if (!fs.dir_create(torch) || !fs.dir_create(model)) {
        save_failed(model);
        return false;
    }
    m_modelFile = model.child(m_modelName + ".pt");
    m_priorModelFile = m_priorModelName.empty() ? RootPath() : model.child(m_priorModelName + ".pt");
    m_optionsFile = model.child(m_modelName + "_options.txt");
    // The log begins with a full print of the options. Clearing first keeps the lines of an
    // earlier call out of it.
    m_optionLines.clear();
    record_whole().printContents_lines("", true, m_optionLines);
    options_file_save();
    m_stopFile = stop_file_path();
    // A stop file that already exists is removed before training begins, so that it cannot be
    // taken for a request to stop this run.
    if (fs.file_exists(m_stopFile)) fs.file_remove(m_stopFile);
    std::cout << "TorchTraining::prep_file() " << m_modelFile.text() << " " << m_priorModelFile.text() << " "
              << m_optionsFile.text() << " " << m_stopFile.text() << std::endl;
    return true;
}

// Fills m_inputs and m_targets from the next usable gather of the lookup. Returns true as soon as
// one gather has given a pair, and false when the list is at its end. On true, m_currentShotIndex
// still points at that gather, so the caller must move it on before the next call. Both vectors
// are cleared first; equal positions belong together.
bool TorchTraining::prepare_shot_data()
{
    m_inputs.clear();
    m_targets.clear();
    const JobRecord o = record(declaredOptions());
    const int32_t n = static_cast<int32_t>(m_shotLookup.size());
    while (m_currentShotIndex >= 0 && m_currentShotIndex < n) {
        const auto [sourceIndex, id] = m_shotLookup[static_cast<size_t>(m_currentShotIndex)];
        TorchTrainingMergeInfo& source = *m_sources[static_cast<size_t>(sourceIndex)];
        // Counted for every visit, used or not. If skipped visits were not counted, the remainder
        // would stay put and the source would never be used again.
        const int64_t draw = source.m_drawCount++;
        if (draw_used(source.m_weight, draw)) {
            std::shared_ptr<Gather> loaded;
            if (source.m_project) {
                loaded = source.m_project->gather_shot(id, true);
            } else {
                loaded = std::make_shared<Gather>();
                std::vector<std::string> names;
                source.m_merge->gather(loaded, id, source.m_gatherTable, true, names, true);
            }
            // The offset range is applied before the split into lines, so it also decides which
            // lines are found at all. A gather that was not loaded becomes null and is passed over
            // below.
            m_gather = loaded ? loaded->subset(Hdr::Trace, Hdr::Offset, source.m_minOffset, source.m_maxOffset, true)
                              : nullptr;
            const std::shared_ptr<MoveoutTrendData> trend = source.trend();
            if (m_gather && m_gather->traceCount() > 0) {
                for (int64_t line : Tools_Gather::header_distinct_values(m_gather, source.m_lineTable, Hdr::LineNumber)) {
                    auto lineGather =
                        m_gather->subset_Int64(source.m_lineTable, Hdr::LineNumber, line, line, true);
                    // Sorting by point number puts neighbouring positions side by side. The trace
                    // counts, pick gaps and chunks that follow all depend on that order.
                    lineGather->sortHeader_Int64(source.m_lineTable, Hdr::PointNumber, true);
                    int32_t picked = 0, gap = 0;
                    auto span = lineGather->subsetPickedSpan(source.m_pickColumn, picked, gap);
                    // A line is used only with at least 16 traces, at least 9 picks and a pick gap
                    // of at most 4.
                    if (!span || span->traceCount() <= 15 || picked <= 8 || gap >= 5) continue;
                    std::vector<std::shared_ptr<Gather>> chunks;
                    chunk_gather(span, source.m_pickColumn, chunks);
                    if (chunks.size() > 1) ++m_chunkedLines;
                    for (const auto& chunk : chunks) {
                        // The trend headers are filled per chunk and ahead of the array
                        // preparation. The message for a missing trend is printed once per object,
                        // not once per source.
                        if (trend) {
                            trend->gather_populate(chunk, true, true, true, true);
                        } else if (!m_noTrendReported) {
                            std::cout << "TorchTraining::prepare_shot_data() " << source.m_sourceName
                                      << " has no moveout trend; trend headers left out" << std::endl;
                            m_noTrendReported = true;
                        }
                        // Filtering comes before the chunk is prepared, so the arrays are built
                        // from the filtered samples.
                        if (m_bandpass) bandpass_gather(chunk);
                        TorchGatherManager tgm;
                        tgm.m_pickColumn = source.m_pickColumn;
                        tgm.m_gather = chunk;
                        tgm.m_minTime = static_cast<float>(m_minTime);
                        tgm.WindowSampleCount = m_windowSamples;
                        tgm.m_shiftAmplitude = m_shiftAmplitude;
                        tgm.m_targetWidth = m_targetWidth;
                        tgm.m_targetShift = m_pickShift;
                        tgm.m_ignorePolarity = o.flag("chk_ignore_polarity");
                        tgm.m_sineMinAmp = static_cast<float>(o.number("leNoiseSine_MinAmp"));
                        tgm.m_sineMaxAmp = static_cast<float>(o.number("leNoiseSine_MaxAmp"));
                        tgm.m_sineMinFreq = static_cast<float>(o.number("leNoiseSine_MinFreq"));
                        tgm.m_sineMaxFreq = static_cast<float>(o.number("leNoiseSine_MaxFreq"));
                        tgm.m_sineMinTraces = static_cast<int32_t>(o.count("leNoiseSine_MinTraceCluster"));
                        tgm.m_sineMaxTraces = static_cast<int32_t>(o.count("leNoiseSine_MaxTraceCluster"));
                        tgm.m_randomNoiseMaxAmp = static_cast<float>(o.number("leNoiseRandom_MaxAmp"));
                        tgm.m_noiseThreshold = static_cast<float>(o.number("leNoiseCutoff"));
                        tgm.m_noiseWindow = static_cast<float>(o.number("leNoiseWindow"));
                        tgm.m_addNoiseSine = true;
                        tgm.m_addRandomNoise = true;
                        tgm.m_extractSegments = false;
                        tgm.m_muteSegments = false;
                        tgm.m_printTiming = false;
                        // Must follow all the settings above and precede the reads below: the
                        // offset step, offset range and pick limits are results of this call.
                        tgm.prepare();
                        // These two counters are kept apart, so one chunk can raise both. A chunk
                        // refused only for its pick span or pick gap raises neither.
                        if (!(m_maxOffsetGap > tgm.m_maxOffsetStep)) ++m_failOffsetGap;
                        if (m_minOffsetRange > tgm.m_offsetRange) ++m_failOffsetRange;
                        // The tests on the whole line do not cover its chunks, so span and gap are
                        // tested again here. First pick 3 and last pick 18 span 16 traces and
                        // pass; last pick 17 gives 15 and does not.
                        if (tgm.m_maxOffsetStep < m_maxOffsetGap && tgm.m_offsetRange >= m_minOffsetRange &&
                            tgm.m_lastPick - tgm.m_firstPick + 1 > 15 && tgm.m_maxPickGap < 5) {
                            auto input = tgm.picked_array_2d("Input_Signed_Scaled");
                            auto target = tgm.picked_array_2d("SegmentInterpolated");
                            // The two arrays are added together or not at all, which keeps the two
                            // vectors the same length.
                            if (input && target) {
                                m_inputs.push_back(input);
                                m_targets.push_back(target);
                            }
                        }
                    }
                }
            }
            if (!m_inputs.empty()) return true;
        }
        ++m_currentShotIndex;
    }
    return false;
}

// Cuts a long line into windows that begin and end on picked traces where possible. A line under
// 80 traces is passed on whole. Otherwise windows start every 60 traces and reach 46 traces: with
// 100 traces they are 0 to 45 and 60 to 99, as a start must lie below 70. A null gather or an
// unknown pick column adds no chunk.
void TorchTraining::chunk_gather(const std::shared_ptr<Gather>& gather, const std::string& pickColumn,
                                 std::vector<std::shared_ptr<Gather>>& chunks)
{
    if (!gather) return;
    const int32_t n = gather->traceCount();
    if (n < 80) {
        chunks.push_back(gather);
        return;
    }
    const int32_t slot = gather->headerIndex(Hdr::Trace, pickColumn);
    if (slot < 0) return;
    const auto picked = [&](int32_t i) { return gather->getTrace(i, false)->headerOr(slot) > 3.0; };
    for (int32_t s = 0; s < n - 30; s += 60) {
        // Both ends move outward until they meet a pick or the end of the gather, so a window can
        // grow beyond 46 traces and overlap its neighbour.
        int32_t a = s;
        while (!picked(a) && a >= 1) --a;
        int32_t b = std::min(n - 1, s + 45);
        while (!picked(b) && b < n - 1) ++b;
        if (b - a + 1 > 10) chunks.push_back(gather->subset_Index(a, b - a + 1, true));
        // Reached when an end ran to the edge of the gather without meeting a pick. This only
        // logs; the chunk has been added already.
        if (!picked(a) || !picked(b))
            std::cout << "chunk_gather error " << " g->traceCount() " << n << " first " << a << " last " << b
                      << std::endl;
    }
}

// Filters each trace of the gather with the four corner frequencies from the options. A null
// gather is ignored.
void TorchTraining::bandpass_gather(const std::shared_ptr<Gather>& gather)
{
    if (!gather) return;
    auto response = std::make_shared<FilterResponse_BandPass>();
    response->set(static_cast<float>(m_freq1), static_cast<float>(m_freq2), static_cast<float>(m_freq3),
                  static_cast<float>(m_freq4));
    Filter_FreqDomain filter;
    filter.set_response(response);
    for (int32_t i = 0; i < gather->traceCount(); ++i) {
        Trace& trace = *gather->getTrace(i, false);
        const auto working = trace.getSamples();
        // The filter works in place, so it is given an array of its own and the result is stored
        // back as the trace's working samples. The sample interval is taken per trace, as the
        // frequencies mean nothing without it.
        auto samples = std::make_shared<Array_Float_1D>(working->length);
        samples->copy_from(working);
        filter.apply(samples, trace.m_sampleInterval);
        trace.storeWorkingSamples(samples);
    }
}

}  // namespace Tarnwick
