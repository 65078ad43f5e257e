#include "data/Job/Import/segyimporthdf5.h"

#include "data/Job/Import/mergejobstart.h"
#include "data/Job/joboptions.h"
#include "data/ProgramLogic/dataset_builder.h"
#include "data/ProgramLogic/ipc_sender.h"
#include "data/ProgramLogic/mergebuilder_seismicdataset.h"
#include "data/ProgramLogic/seismicdatasetbuilder.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/fileidentity.h"
#include "data/Shared/hdr.h"
#include "data/Shared/shownlist.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <iostream>
#include <system_error>
#include <thread>
#include <vector>

namespace Tarnwick {

namespace {
constexpr const char* kSource = "data/Job/Import/segyimporthdf5";
}

const JobOptions& SegyImportHDF5::declaredOptions()
{
    static const JobOptions options{
        JobOption::number("leSize", 100.0, 1.0, 1000.0),
        JobOption::count("leMaxTime", 2000, 200, 20000),
        JobOption::count("leMinSensor", 0, 0, 20000).when("chkSensor"),
        JobOption::count("leMaxSensor", 0, 0, 20000).when("chkSensor"),
        JobOption::number("leMaxOffset", 30000.0, 0.0, 2000000.0),
        JobOption::count("leMarineShift_Station", 0, 0, 2000000).when("chkMarine_Station"),
        JobOption::number("leMarineBinSize_Station", 25.0, 5.0, 200.0).when("chkMarine_Station"),
        JobOption::count("leBoundingRectangleMinX", 0, -10000000, 20000000).when("chkBoundingRectangle"),
        JobOption::count("leBoundingRectangleMaxX", 0, -10000000, 20000000).when("chkBoundingRectangle"),
        JobOption::count("leBoundingRectangleMinY", 0, -10000000, 20000000).when("chkBoundingRectangle"),
        JobOption::count("leBoundingRectangleMaxY", 0, -10000000, 20000000).when("chkBoundingRectangle"),
        JobOption::count("leDigi", 4, 2, 8),
        JobOption::count("leDelay", 0, 0, 2000),
        JobOption::choice("comboDecimate", "0", {"0", "1", "2"}),
        JobOption::count("leDecimate", 1, 1, 1000).when("comboDecimate"),
        // The SEG-Y files, their header dictionary, the merge's name (which
        // also names its datasets) and the data root it goes into.
        JobOption::list("Files", true),
        JobOption::path("Dictionary", true).existing(),
        JobOption::name("leMergeName", true),
        JobOption::path("cmbVelmoraData", true),
        JobOption::choice("cmbUnits", "Feet", {"Feet", "Meters"}),
        JobOption::flag("radUserSort", false),
        JobOption::flag("chkSensor", false),
        JobOption::flag("chkMarine_Station", false),
        JobOption::flag("chkBoundingRectangle", false),
        JobOption::flag("radMethodSqlite", false),
        JobOption::flag("radMethodPSQL", false),
        JobOption::flag("radDataset_MultiD_OneM", false),
        JobOption::flag("radDataset_MultiD_MultiM", false),
        // The import window's first radio button of each of its three
        // pairs, which stands for the others being off.
        JobOption::ignored("radAppSort"),
        JobOption::ignored("radMethodBinary"),
        JobOption::ignored("radDataset_OneD_OneM"),
        // The window's dataset generation and storage drop-downs, which the
        // radio buttons above carry.
        JobOption::ignored("cmbDatasetMethod"),
        JobOption::ignored("cmbDatasetType"),
        // The header table the user's gather order accumulates by.
        JobOption::choice("comboUserSort", Hdr::Shot, {Hdr::Shot, Hdr::Station}).when("radUserSort"),
        // The merge and dataset names of one dataset's build, which the
        // import sets for each it builds (both "leMergeName" for a single
        // one; "<leMergeName>_file_<n>" for each file's own).
        JobOption::name("MergeName", false),
        JobOption::name("DatasetName", false),
    };
    return options;
}

SegyImportHDF5::SegyImportHDF5() : m_sharedMutex(std::make_shared<std::mutex>()) {}
SegyImportHDF5::~SegyImportHDF5() = default;

bool SegyImportHDF5::options_refused(bool planName, bool workerNames)
{
    const JobRecord o = record(declaredOptions());
    // Each name with the room that the names made of it take.
    std::vector<std::pair<const char*, size_t>> names;
    if (planName) names.emplace_back("leMergeName", name_limit(m_fileCount, m_buildMethod != 0));
    if (workerNames) {
        names.emplace_back("MergeName", kMaxNameBytes);
        names.emplace_back("DatasetName", kMaxNameBytes - DatasetBuildFolder::kNameRoom);
    }
    // The root and the names make folders: a record that lacks one of them
    // is refused, never given a stand-in name.
    std::vector<const char*> required{"cmbVelmoraData"};
    for (const auto& name : names) required.push_back(name.first);
    std::string refusal;
    for (const char* key : required)
        if (refusal.empty() && !o.holds(key))
            refusal = std::string("SegyImportHDF5: the record names no ") + key;
    const std::string root = o.text("cmbVelmoraData");
    if (!refusal.empty()) {
        // Said below.
    } else if (o.flag("radMethodPSQL") && !o.flag("radMethodSqlite")) {
        refusal = "PostgreSQL storage is not available";
    } else if (!IPC::isKnownDataRoot(root)) {
        refusal = IPC::dataRootRefusal("SegyImportHDF5", root);
    } else {
        for (const auto& [key, limit] : names) {
            const std::string name = o.text(key);
            const std::string why = path_name_refusal(name, limit);
            if (!why.empty()) {
                refusal = std::string("SegyImportHDF5: refused ") + key + " \"" + name_printable(name) + "\": " + why;
                break;
            }
        }
    }
    if (refusal.empty()) return false;
    VELMORA_REPORT(refusal);
    m_failed = true;
    result_failed(refusal);
    return true;
}

void SegyImportHDF5::run()
{
    const JobRecord o = record(declaredOptions());
    record_whole().printContents("", true);
    m_buildMethod = 0;
    m_buildMergeInThread = true;
    m_sharedMergeBuilder.reset();
    if (o.flag("radDataset_MultiD_OneM")) {
        m_buildMethod = 1;
        m_buildMergeInThread = false;
        m_sharedMergeBuilder = std::make_shared<MergeBuilder_SeismicDataset>();
    }
    if (o.flag("radDataset_MultiD_MultiM")) {
        m_buildMethod = 2;
        m_buildMergeInThread = true;
        m_sharedMergeBuilder.reset();
    }
    setJobName("SEGY import");
    std::cout << "SegyImportHDF5::run() launching..."
              << " BuildMethod " << m_buildMethod << " BuildMergeInThread " << m_buildMergeInThread << std::endl;

    const std::vector<std::string> files = o.list("Files");
    m_fileCount = static_cast<int32_t>(files.size());
    m_totalTraces = 0;
    m_blockNumber = 1;
    m_blockCount = 1;
    m_filesPerBlock = m_fileCount;
    m_tracesPriorBlocks = 0;
    if (files.empty()) {
        result_failed("SegyImportHDF5: no file to import");
        return;
    }
    if (options_refused(true, false)) return;

    // Every input is checked before anything is made.
    std::vector<size_t> usable;
    if (!inputs_usable(files, usable)) return;
    // Present and valid: options_refused said so.
    const std::string name = o.text("leMergeName");
    const bool single = m_buildMethod == 0 || m_fileCount == 1;
    {
        const DataRoot root = VelmoraAppData::data_root(o.text("cmbVelmoraData"));
        std::vector<std::string> merges;
        if (single || m_buildMethod == 1)
            merges.push_back(name);
        else
            for (const size_t i : usable) merges.push_back(name + "_file_" + std::to_string(i + 1));
        // The job monitor lists the run under the merges it makes.
        std::string listed;
        for (const auto& merge : merges) listed += (listed.empty() ? "" : ", ") + merge;
        info_set(JobInfo::Merge_Name, listed);
        for (const auto& merge : merges) {
            if (!MergeBuilder_SeismicDataset::merge_taken(merge, root)) continue;
            const std::string refusal = mergejob_taken_refusal("SegyImportHDF5", root, merge);
            VELMORA_REPORT(refusal);
            m_failed = true;
            result_failed(refusal);
            return;
        }
        // What killed imports left goes once, before any file's dataset
        // chooses its name.
        for (const char* storage : {"Velmora_Seismic", "Sqlite"}) {
            const RootPath folder = VelmoraAppData::datasets_kind_path(root, storage);
            if (folder.valid()) MergeBuilder_SeismicDataset::remove_interrupted_datasets(root, folder);
        }
    }

    if (single) {
        // The one build's names, in the record it reads them from.
        record_note("MergeName", name);
        record_note("DatasetName", name);
        m_reporter = this;
        m_buildMergeInThread = true;
        run_thread_new();
        if (m_failed)
            info_set(JobInfo::Result, JobInfo::Failed);
        else
            result_work_whole();
        return;
    }

    std::cout << "SegyImportHDF5::run () " << " merge_name " << name << std::endl;
    const auto usableCount = static_cast<int32_t>(usable.size());
    m_filesPerBlock = std::min(usableCount, kMaxFilesPerBlock);
    m_blockCount = (usableCount + m_filesPerBlock - 1) / m_filesPerBlock;
    std::cout << "SegyImportHDF5::run () "
              << " FileCount " << m_fileCount << " FilesPerBlock " << m_filesPerBlock << " BlockCount "
              << m_blockCount << std::endl;
    bool anyFailed = false;
    bool threadReported = false;
    // The dataset of every per-file job, removed when the shared merge fails,
    // and its builder, which holds it until the merge is in place.
    std::vector<RootPath> built;
    std::vector<std::shared_ptr<Dataset_Builder>> holding;
    for (int32_t w = 0; w < usableCount; w += m_filesPerBlock) {
        std::vector<std::unique_ptr<SegyImportHDF5>> jobs;
        int32_t indexWithMost = 0;
        int64_t most = -1;
        for (int32_t i = 0; i < m_filesPerBlock && w + i < usableCount; ++i) {
            const size_t f = usable[static_cast<size_t>(w + i)];
            const std::string perFile = name + "_file_" + std::to_string(f + 1);
            auto copy = record_whole().clone();
            Segy segy;
            segy.setFileName(VelmoraAppData::root_path_of(files[f]), false);
            const int64_t traces = segy.valid() ? segy.traceCount() : 0;
            if (traces > most) {
                most = traces;
                indexWithMost = i;
            }
            copy->value_set("MergeName", m_buildMergeInThread ? perFile : name);
            copy->value_set("DatasetName", perFile);
            copy->stringList_set("Files", {files[f]});
            auto job = std::make_unique<SegyImportHDF5>();
            // A worker of this job: its end is no end of the import, and the
            // monitor's row keeps this job's status.
            job->m_finishOnDestroy = false;
            // The worker's own copy of the record, with its file and names.
            job->record_replace(copy);
            job->m_buildMethod = m_buildMethod;
            job->m_buildMergeInThread = m_buildMergeInThread;
            job->m_sharedMergeBuilder = m_sharedMergeBuilder;
            job->m_sharedMutex = m_sharedMutex;
            job->m_fileNumber = static_cast<int32_t>(f + 1);
            job->m_fileCount = m_fileCount;
            job->m_totalTraces = m_totalTraces;
            job->m_tracesPriorBlocks = m_tracesPriorBlocks;
            job->m_filesPerBlock = m_filesPerBlock;
            job->m_blockCount = m_blockCount;
            job->m_blockNumber = m_blockNumber;
            jobs.push_back(std::move(job));
        }
        jobs[static_cast<size_t>(indexWithMost)]->m_reporter = this;
        std::cout << "SegyImportHDF5::run () "
                  << " start " << w << " index_with_most " << indexWithMost << std::endl;
        std::vector<std::thread> threads;
        for (auto& job : jobs) {
            SegyImportHDF5* j = job.get();
            try {
                threads.emplace_back([j] { j->run_thread_new(); });
            } catch (const std::system_error&) {
                if (!threadReported) VELMORA_REPORT("Cannot start a per-file import thread; importing here");
                threadReported = true;
                j->run_thread_new();
            }
        }
        for (auto& t : threads) t.join();
        for (auto& job : jobs) {
            m_tracesPriorBlocks += job->m_ownTraceCount;
            anyFailed = anyFailed || job->m_failed;
            if (!job->m_failed && job->m_datasetPath.valid()) built.push_back(job->m_datasetPath);
            if (job->m_builder) holding.push_back(std::move(job->m_builder));
            // The per-file job's reasons become lines of this job's summary.
            for (const auto& line : job->comments()) comment_add(line);
        }
        jobs.clear();
        ++m_blockNumber;
    }

    if (m_buildMethod == 1) {
        const double cellSize = o.number("leSize");
        const std::string root = o.text("cmbVelmoraData");
        const DataRoot dataRoot = VelmoraAppData::data_root(root);
        // A file that failed leaves the merge without its traces: none is
        // built of the others, which would stand for the whole import.
        if (anyFailed || built.empty() || !m_sharedMergeBuilder->build(name, dataRoot, cellSize, "Meters") ||
            !VelmoraAppData::merge_path_existing(dataRoot, name).valid()) {
            // No merge uses them: each dataset goes from its name.
            for (const auto& builder : holding) builder->withdraw();
            holding.clear();
            m_failed = true;
            const std::string& refusal = m_sharedMergeBuilder->m_refusal;
            if (anyFailed)
                info_set(JobInfo::Result, JobInfo::Failed);
            else
                result_failed("SegyImportHDF5: the merge " + name + " could not be built" +
                              (refusal.empty() ? std::string() : " (" + refusal + ")"));
            return;
        }
        for (const auto& builder : holding) builder->merged();
        IPC_Sender::instance()->send_mergeCreated(name, root);
    }
    if (anyFailed)
        info_set(JobInfo::Result, JobInfo::Failed);
    else
        result_work_whole();
}

size_t SegyImportHDF5::name_limit(size_t fileCount, bool perFile)
{
    size_t room = DatasetBuildFolder::kNameRoom;
    if (perFile && fileCount >= 2) room += std::string("_file_").size() + std::to_string(fileCount).size();
    return kMaxNameBytes - room;
}

std::string SegyImportHDF5::file_refusal(Segy& segy, const RootPath& path)
{
    if (!VelmoraFileSystem::instance().file_exists(path)) {
        segy.clear();
        return "no such file";
    }
    segy.setFileName(path, false);
    if (!segy.valid()) {
        if (!segy.status().empty()) return segy.status();
        return "too short for the SEG-Y file headers (" + int_to_text_grouped(segy.fileSize()) +
               " bytes of the 3,600 they take)";
    }
    // Traces of headers only would read a field file's samples as headers;
    // traces of no sample interval cannot be resampled: none would be kept.
    if (segy.samplesPerTrace() == 0)
        return "no samples per trace: 0 in the binary header (bytes 3221-3222) and in the first trace header "
               "(bytes 115-116)";
    if (!(segy.sampleInterval() > 0.0f))
        return "no sample interval: 0 in the binary header (bytes 3217-3218) and in the first trace header (bytes "
               "117-118)";
    if (segy.traceCount() == 0)
        return "no whole trace: " + int_to_text_grouped(segy.fileSize() - segy.firstTraceOffset()) +
               " bytes after the file headers, a trace takes " + int_to_text_grouped(segy.bytesPerTrace());
    return std::string();
}

std::string SegyImportHDF5::file_identity(const std::string& path)
{
    const std::string identity = Tarnwick::file_identity(VelmoraAppData::root_path_of(path));
    return identity.empty() ? "path " + path : identity;
}

bool SegyImportHDF5::inputs_usable(const std::vector<std::string>& files, std::vector<size_t>& usable)
{
    const JobRecord o = record(declaredOptions());
    usable.clear();
    m_totalTraces = 0;
    bool good = true;

    // The header dictionary: readable, every line taken, and the entries a
    // pre-stack sort needs: the shot and station keys (stations binned from
    // positions need none) and the positions.
    const std::string dictionary = o.text("Dictionary");
    const bool marine = o.flag("chkMarine_Station");
    std::string refusal;
    bool reported = false;
    SegyDictionary d;
    const RootPath dictionaryAt = VelmoraAppData::root_path_of(dictionary);
    if (!VelmoraFileSystem::instance().file_exists(dictionaryAt)) {
        refusal = "the header dictionary \"" + dictionary + "\" does not exist";
    } else if (!d.readFile(dictionaryAt)) {
        // The reader has reported the refused lines.
        reported = d.m_refusedLines > 0;
        refusal = reported ? "the header dictionary " + dictionary + " was refused: " + d.m_refusal
                           : "the header dictionary " + dictionary + " cannot be read";
    } else if (!d.exists(Hdr::Shot, Hdr::PointNumber)) {
        refusal = "the header dictionary " + dictionary + " has no shot key (Shot, PointNumber)";
    } else if (!marine && !d.exists(Hdr::Station, Hdr::PointNumber)) {
        refusal = "the header dictionary " + dictionary + " has no station key (Station, PointNumber)";
    } else if (!d.coordinateNames(false, marine)) {
        refusal = "the header dictionary " + dictionary +
                  " lacks shot or station positions (Shot and Station, Easting and Northing)";
    }
    if (!refusal.empty()) {
        refusal = "SegyImportHDF5: " + refusal;
        if (!reported) VELMORA_REPORT(refusal);
        result_failed(refusal);
        good = false;
    }

    // The files: all refused ones in one report; a file cut inside a trace
    // or of varying trace lengths fails the import, each named.
    std::vector<std::string> refused;
    std::vector<std::string> partial;
    std::vector<std::string> seen;
    for (size_t i = 0; i < files.size(); ++i) {
        Segy segy;
        const std::string identity = file_identity(files[i]);
        const auto earlier = std::find(seen.begin(), seen.end(), identity);
        if (earlier != seen.end()) {
            const std::string line = "SegyImportHDF5: " + files[i] + " is the file listed as " +
                                     files[usable[static_cast<size_t>(earlier - seen.begin())]] +
                                     " already: it is read once";
            std::cout << line << std::endl;
            comment_add(line);
            continue;
        }
        std::string why = file_refusal(segy, VelmoraAppData::root_path_of(files[i]));
        // A map whose fields read nothing in this file would make one shot at
        // one station of all its traces; its first traces tell.
        if (why.empty() && refusal.empty()) why = segy.headerMapMisfit(d, kMapScanTraces);
        if (!why.empty()) {
            refused.push_back(files[i] + " (" + why + ")");
            continue;
        }
        usable.push_back(i);
        seen.push_back(identity);
        m_totalTraces += segy.traceCount();
        const int64_t left = segy.bytesAfterLastTrace();
        if (left <= 0) continue;
        // Traces that do not fill the file: either it was cut, or its traces
        // are of other lengths than the first (the headers tell which).
        const bool odd = segy.traceLengthsScan() >= 0;
        partial.push_back(files[i] + (odd ? ": " : " ") + segy.wholeRefusal());
    }
    if (!partial.empty()) {
        std::string line = "SegyImportHDF5: " + std::to_string(partial.size()) + " of " +
                           std::to_string(files.size()) + " SEG-Y files cannot be read whole:";
        line += " " + shownlist_joined(partial, "; ") + "; nothing is imported";
        VELMORA_REPORT(line);
        result_failed(line);
        good = false;
    }
    // The files are the import's units: one that cannot be read fails it,
    // the others with it, rather than a merge that stands for all of them
    // without its traces.
    if (!refused.empty()) {
        std::string line = "SegyImportHDF5: refused " + std::to_string(refused.size()) + " of " +
                           std::to_string(files.size()) + " SEG-Y files:";
        line += " " + shownlist_joined(refused, "; ");
        if (!usable.empty()) line += "; nothing is imported";
        VELMORA_REPORT(line);
        result_failed(line);
        good = false;
    }
    if (usable.empty()) good = false;
    if (!good) m_failed = true;
    return good;
}

}  // namespace Tarnwick
