#include "data/Job/Import/segyimporthdf5.h"

#include "data/ProgramLogic/ipc_sender.h"
#include "data/ProgramLogic/mergebuilder_seismicdataset.h"
#include "data/Seismic/segy.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/utilities.h"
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

SegyImportHDF5::SegyImportHDF5() : m_sharedMutex(std::make_shared<std::mutex>()) {}
SegyImportHDF5::~SegyImportHDF5() = default;

bool SegyImportHDF5::options_refused(bool planName, bool workerNames)
{
    DataStore& o = *m_options;
    std::string refusal;
    if (o.value_get_bool("radMethodPSQL", false) && !o.value_get_bool("radMethodSqlite", false)) {
        refusal = "PostgreSQL storage is not available";
    } else if (!IPC::isKnownDataRoot(o.value_get("cmbVelmoraData", "Error"))) {
        refusal = "SegyImportHDF5: refused data root \"" + o.value_get("cmbVelmoraData", "Error") +
                  "\", not one of the known data roots";
    } else {
        std::vector<const char*> keys;
        if (planName) keys.push_back("leMergeName");
        if (workerNames) keys.insert(keys.end(), {"MergeName", "DatasetName"});
        for (const char* key : keys) {
            const std::string name = o.value_get(key, "Error");
            if (!path_name_valid(name)) {
                refusal = std::string("SegyImportHDF5: refused ") + key + " \"" + name + "\"";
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
    if (!m_options) m_options = std::make_shared<DataStore>();
    DataStore& o = *m_options;
    o.printContents("", true);
    m_buildMethod = 0;
    m_buildMergeInThread = true;
    m_sharedMergeBuilder.reset();
    if (o.value_get_bool("radDataset_MultiD_OneM", false)) {
        m_buildMethod = 1;
        m_buildMergeInThread = false;
        m_sharedMergeBuilder = std::make_shared<MergeBuilder_SeismicDataset>();
    }
    if (o.value_get_bool("radDataset_MultiD_MultiM", false)) {
        m_buildMethod = 2;
        m_buildMergeInThread = true;
        m_sharedMergeBuilder.reset();
    }
    setJobName("SEGY import");
    std::cout << "SegyImportHDF5::run() launching..."
              << " BuildMethod " << m_buildMethod << " BuildMergeInThread " << m_buildMergeInThread << std::endl;

    const std::vector<std::string> files = o.stringList_get("Files");
    m_fileCount = static_cast<int32_t>(files.size());
    m_totalTraces = 0;
    for (const auto& f : files) {
        Segy segy;
        segy.setFileName(f);
        if (segy.valid()) m_totalTraces += segy.traceCount();
    }
    m_blockNumber = 1;
    m_blockCount = 1;
    m_filesPerBlock = m_fileCount;
    m_tracesPriorBlocks = 0;
    if (files.empty()) {
        result_failed("SegyImportHDF5: no file to import");
        return;
    }
    if (options_refused(true, false)) return;

    const std::string name = o.value_get("leMergeName", "Error");
    if (m_buildMethod == 0 || m_fileCount == 1) {
        o.value_set("MergeName", name);
        o.value_set("DatasetName", name);
        m_reporter = this;
        m_buildMergeInThread = true;
        run_thread_new();
        if (m_failed) info_set(JobInfo::Result, JobInfo::Failed);
        return;
    }

    std::cout << "SegyImportHDF5::run () " << " merge_name " << name << std::endl;
    m_filesPerBlock = std::min(m_fileCount, kMaxFilesPerBlock);
    m_blockCount = (m_fileCount + m_filesPerBlock - 1) / m_filesPerBlock;
    std::cout << "SegyImportHDF5::run () "
              << " FileCount " << m_fileCount << " FilesPerBlock " << m_filesPerBlock << " BlockCount "
              << m_blockCount << std::endl;
    bool anyFailed = false;
    bool threadReported = false;
    for (int32_t w = 0; w < m_fileCount; w += m_filesPerBlock) {
        std::vector<std::unique_ptr<SegyImportHDF5>> jobs;
        int32_t indexWithMost = 0;
        int64_t most = -1;
        for (int32_t i = 0; i < m_filesPerBlock && w + i < m_fileCount; ++i) {
            const std::string perFile = name + "_file_" + std::to_string(w + i + 1);
            auto copy = o.clone();
            Segy segy;
            segy.setFileName(files[static_cast<size_t>(w + i)]);
            const int64_t traces = segy.valid() ? segy.traceCount() : 0;
            if (traces > most) {
                most = traces;
                indexWithMost = i;
            }
            copy->value_set("MergeName", m_buildMergeInThread ? perFile : name);
            copy->value_set("DatasetName", perFile);
            copy->stringList_set("Files", {files[static_cast<size_t>(w + i)]});
            auto job = std::make_unique<SegyImportHDF5>();
            job->m_options = copy;
            job->m_buildMethod = m_buildMethod;
            job->m_buildMergeInThread = m_buildMergeInThread;
            job->m_sharedMergeBuilder = m_sharedMergeBuilder;
            job->m_sharedMutex = m_sharedMutex;
            job->m_fileNumber = w + i + 1;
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
        }
        jobs.clear();
        ++m_blockNumber;
    }

    if (m_buildMethod == 1) {
        const double cellSize = o.value_get_double_clamped("leSize", 100.0, 1.0, 1000.0);
        const std::string root = o.value_get("cmbVelmoraData", "Error");
        if (!m_sharedMergeBuilder->build(name, root, cellSize, "Meters") ||
            !VelmoraFileSystem::instance().dir_exists(root + "/Merges/" + name)) {
            result_failed("SegyImportHDF5: the merge " + name + " could not be built");
            return;
        }
        IPC_Sender::instance()->send_mergeCreated(name, root);
    }
    if (anyFailed) info_set(JobInfo::Result, JobInfo::Failed);
}

}  // namespace Tarnwick
