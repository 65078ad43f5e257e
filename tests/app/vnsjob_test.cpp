// The VNS tomography job as the program runs it: "velmora SingleCPU" in a
// child process over a synthetic two-layer survey.

#include "tests/app/jobrun_testing.h"
#include "tests/app/programhome.h"
#include "tests/data/Job/TomoVNS/vns_survey.h"
#include "tests/data/Job/job_testsupport.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/VNS/tomovns.h"
#include "data/Shared/velmora.h"

#include <QProcess>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

JobRun runJob(ProgramHome& home, const VnsSurvey& survey, const std::map<std::string, std::string>& options)
{
    return Test::runJob(home, survey.options(home.root(), options));
}

}  // namespace

TEST(VNSJobProgram, InvertsATwoLayerSurveyAndFailsWithoutItsModel)
{
    ProgramHome home;
    const VnsSurvey survey = VnsSurvey::twoLayer(800.0, 2000.0, 20.0, 1200.0);
    survey.build(home.root());

    const JobRun run = runJob(home, survey, {{"leIterations", "6"}, {"leMinVel", "500"}});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.result, "Success");
    EXPECT_EQ(run.jobName, "VNS tomography");
    ASSERT_FALSE(run.steps.empty());
    EXPECT_EQ(run.steps.front(), "Prep picks");
    EXPECT_EQ(run.steps.back(), "Iteration 6 of 6");

    std::vector<std::string> history;
    const std::string folder = survey.modelFolder(home.root(), "result");
    VelmoraFileSystem::instance().text_read(VelmoraAppData::root_path_of(folder + "/History.txt"), history, true);
    std::vector<double> errors;
    for (const auto& line : history)
        if (line.rfind("Iter ", 0) == 0) errors.push_back(std::stod(line.substr(line.find("Err = ") + 6)));
    ASSERT_EQ(errors.size(), 6u);
    EXPECT_LT(errors.back(), errors.front());
    {
        testing::internal::CaptureStdout();
        Program_Merge merge(survey.base.line.merge, VelmoraAppData::data_root(home.root()), false, -9999);
        TomoVNS reopened(VelmoraAppData::root_path_of(folder), merge.shot_table(), merge.station_table());
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(reopened.m_nodeCountZ, 6);
        EXPECT_GT(reopened.threeD_Get(Hdr::Slowness)->min_value(), 0.0f);
    }

    const JobRun missing = runJob(home, survey, {{"ModelName_VNS", "missing"}, {"leName", "other"}});
    EXPECT_NE(missing.exitCode, 0) << missing.output;
    EXPECT_EQ(missing.result, "Failed");
    EXPECT_NE(missing.output.find("TomoJob_Base::prep no VNS model \"missing\""), std::string::npos);
    EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(
        VelmoraAppData::root_path_of(survey.modelFolder(home.root(), "other"))));
}

// A stored slowness that is not whole (cut, zero-filled, missing, a folder in
// its place) is a damaged part of the model: the job that starts from the
// model ends "Failed" naming the file and makes nothing.
TEST(VNSJobProgram, AStartModelWhoseSlownessIsNotWholeFailsNamingIt)
{
    ProgramHome home;
    const VnsSurvey survey = VnsSurvey::twoLayer(800.0, 2000.0, 20.0, 1200.0);
    survey.build(home.root());
    const JobRun made = runJob(home, survey, {{"leIterations", "6"}, {"leMinVel", "500"}});
    ASSERT_EQ(made.result, "Success") << made.output;
    const QString slowness = QString::fromStdString(survey.modelFolder(home.root(), "result") + "/Sparse/Slowness");
    QFile whole(slowness);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    whole.close();
    const struct {
        const char* name;
        QByteArray content;  // written in the file's place unless a folder
        bool missing, folder;
    } cases[] = {
        {"cut in half", bytes.left(bytes.size() / 2), false, false},
        {"zero-filled", QByteArray(bytes.size(), '\0'), false, false},
        {"missing", {}, true, false},
        {"a folder", {}, false, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QFile::remove(slowness) || QDir(slowness).removeRecursively());
        if (c.folder) ASSERT_TRUE(QDir().mkdir(slowness));
        if (!c.missing && !c.folder) {
            QFile f(slowness);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(c.content) == c.content.size());
        }
        const std::string out = "damaged" + std::to_string(n++);
        const JobRun run = runJob(home, survey, {{"ModelName_VNS", "result"}, {"leName", out}, {"leIterations", "6"}});
        EXPECT_EQ(run.result, "Failed") << run.output;
        EXPECT_NE(run.output.find("Sparse/Slowness"), std::string::npos) << run.output;
        EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(
            VelmoraAppData::root_path_of(survey.modelFolder(home.root(), out))));
    }
    // The damaged model was left as it was.
    EXPECT_TRUE(QDir(slowness).exists());
}
