#pragma once

// Fixtures of the tomography-job tests (AANS and VNS): a data root the
// program knows holding one survey, a job over its options with its pause
// between thread starts taken away, and a run with standard output kept.

#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Test {

// A data root the program knows, holding a survey. Survey: build(root),
// options(root, extra) and modelFolder(root, name).
template <class Survey>
class TomoSurveyHome {
public:
    explicit TomoSurveyHome(const Survey& survey) : m_survey(survey)
    {
        auto list = VelmoraAppData::instance().pathList_get();
        list.push_back(root());
        EXPECT_TRUE(VelmoraAppData::instance().pathList_set(list));
        m_survey.build(root());
    }
    std::string root() const { return m_dir.path().toStdString(); }
    const Survey& survey() const { return m_survey; }
    std::shared_ptr<DataStore> options(const std::map<std::string, std::string>& extra = {}) const
    {
        return m_survey.options(root(), extra);
    }
    std::string folder(const std::string& model) const { return m_survey.modelFolder(root(), model); }
    std::shared_ptr<DataStore> description(const std::string& model) const
    {
        return VelmoraFileSystem::instance().dataStore_read(
            VelmoraAppData::root_path_of(folder(model) + "/Description.file"));
    }
    std::vector<std::string> history(const std::string& model) const
    {
        std::vector<std::string> lines;
        VelmoraFileSystem::instance().text_read(VelmoraAppData::root_path_of(folder(model) + "/History.txt"), lines,
                                                true);
        return lines;
    }
    // The bytes of every file of the model's shot and station tables, by
    // "ShotTable/<file>".
    std::map<std::string, std::string> tableFiles(const std::string& model) const
    {
        auto& fs = VelmoraFileSystem::instance();
        std::map<std::string, std::string> files;
        for (const char* table : {"ShotTable", "StationTable"}) {
            const RootPath tableFolder = VelmoraAppData::root_path_of(folder(model) + "/" + table);
            std::vector<std::string> names;
            fs.file_list(tableFolder, "", names);
            for (const std::string& name : names) {
                const auto bytes = fs.buffer_read_file(tableFolder.child(name));
                files[std::string(table) + "/" + name] =
                    bytes ? std::string(reinterpret_cast<const char*>(bytes->data()), bytes->length()) : "";
            }
        }
        return files;
    }

private:
    QTemporaryDir m_dir;
    Survey m_survey;
};

// Runs `run(home)` (a job over a fresh home of `survey`, answering the
// home's result tables) twice and expects the same bytes in every file.
template <class Survey, class Run>
void expectTwoRunsStoreTheSameTables(const Survey& survey, Run&& run)
{
    std::vector<std::map<std::string, std::string>> runs;
    for (int k = 0; k < 2; ++k) {
        TomoSurveyHome<Survey> home(survey);
        runs.push_back(run(home));
        if (testing::Test::HasFatalFailure()) return;
    }
    ASSERT_FALSE(runs[0].empty());
    for (const auto& [name, bytes] : runs[0]) {
        ASSERT_TRUE(runs[1].count(name)) << name;
        EXPECT_TRUE(runs[1].at(name) == bytes) << name;
    }
}

// A job of type Job over `options`, its threads started without a pause.
template <class Job>
std::unique_ptr<Job> tomoJob(const std::shared_ptr<DataStore>& options)
{
    auto job = std::make_unique<Job>();
    job->record_replace(options);
    job->m_staggerMs = 0;
    return job;
}

// Runs the job; what it printed.
template <class Job>
std::string runQuietly(Job& job)
{
    testing::internal::CaptureStdout();
    job.run();
    return testing::internal::GetCapturedStdout();
}

}  // namespace Tarnwick::Test
