// End to end: on a uniform 2000 m/s line survey the new-model form makes a
// model of 2000 to 2001 m/s, its window draws the local profile under key S,
// and the update wizard starts the real tomography job as a child of the
// program; the updated model predicts the survey's picks.
#include "data/AANS/aans_model.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/AANS/aans_analysiswidget.h"
#include "qt/AANS/aans_modelwidget.h"
#include "qt/AANS/aans_newmodelwidget.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Shared/tools_qt.h"
#include "tests/data/Job/TomoAANS/aans_survey.h"
#include "tests/data/ProgramLogic/ipc_testsupport.h"
#include "tests/qt/Shared/job_end_testing.h"
#include "tests/qt/Shared/wizard_testing.h"

#include <QApplication>
#include <QDirIterator>
#include <QLineEdit>
#include <QThread>
#include <QTimer>
#include <QWizard>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// True once one line contains the text as a case-sensitive substring. An empty list gives false,
// so a false result means something only after the caller knows that lines came back.
bool says(const std::vector<std::string>& lines, const std::string& text)
{
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace

// Each stage feeds the next through the same merge object: the form stores "uniform", the window
// opens it by that name, and the job started from the window leaves "uniform_update", which is
// fetched at the end.
TEST(AANSEndToEnd, NewModelProfileAndUpdateJob)
{
    const std::string root = VelmoraAppData::instance().velmoraPath().text();
    AansSurvey survey = AansSurvey::halfSpace(2000.0);
    survey.buildWith(root, [](const std::shared_ptr<Program_Merge>&, const std::shared_ptr<ModelGrid>&) {});
    auto merge = std::make_shared<Program_Merge>(survey.line.merge, VelmoraAppData::data_root(root), false, -9999);

    // GoogleTest allows one stdout capture at a time, so each capture is closed before the next
    // one starts.
    testing::internal::CaptureStdout();
    AANS_NewModelWidget form(merge);
    form.m_leName->setText("uniform");
    form.m_leVerticalSpacing->setText("5");
    form.m_leDepth->setText("150");
    form.m_leHorizontalSpacing->setText("25");
    form.m_leVelocitySurface->setText("2000");
    form.m_leVelocityBottom->setText("2001");
    const bool made = form.createNewModel();
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(made) << out;

    testing::internal::CaptureStdout();
    AANS_ModelWidget window(merge, "uniform");
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(window.model());
    // The middle of the line is covered.
    const std::shared_ptr<const Table> stations = merge->station_table();
    const double x = stations->getDouble(20, stations->column_index(Hdr::Easting, -1));
    const double y = stations->getDouble(20, stations->column_index(Hdr::Northing, -1));
    window.m_uihKey->Key = 83;
    window.m_uihKey->WorldX = x;
    window.m_uihKey->WorldY = y;
    window.handleUIH_KeyClick(window.m_uihKey.get());
    ASSERT_TRUE(window.m_profilePoints);
    // The size is asserted before the loop, because an empty profile would let the range checks
    // pass without checking anything.
    ASSERT_EQ(window.m_profilePoints->m_x.size(), 200u);
    for (double v : window.m_profilePoints->m_x) {
        EXPECT_GE(v, 1999.99);
        EXPECT_LE(v, 2001.01);
    }

    // The callback has to be registered before the menu call below opens the wizard. The fields
    // are found by object name, so these names must match those the wizard gives its line edits.
    onNextWizard([](QWizard* wizard) {
        // The fewest iterations the job runs.
        wizard->findChild<QLineEdit*>("leIterations")->setText("6");
        wizard->findChild<QLineEdit*>("leMaxThreads")->setText("4");
        // Every pick from 100 m on takes part, so each gets its prediction.
        wizard->findChild<QLineEdit*>("leMinOff")->setText("50");
        wizard->findChild<QLineEdit*>("leDecimation")->setText("1");
    });
    const std::vector<std::string> ended = runUntilJobEnded([&] { window.m_analysis->menu_Analysis_Default(); }, root,
                                                            "AANS_Job_CPU_*.txt", true, out);
    // An empty result stands for a job whose end was not seen. The branch below then gathers what
    // the run left on disk.
    const bool done = !ended.empty();
    if (!done) {
        std::string listing;
        QDirIterator all(QString::fromStdString(root), QDir::Files, QDirIterator::Subdirectories);
        while (all.hasNext()) {
            const QString path = all.next();
            // Survey input would swamp the listing, so only the remaining files are named, and the
            // error and terminal logs are also printed in full.
            if (path.contains("/Merges/") || path.contains("/Datasets/")) continue;
            listing += path.toStdString() + "\n";
            if (path.endsWith("errors.txt") || path.endsWith("terminal_output.txt")) {
                std::vector<std::string> lines;
                VelmoraFileSystem::instance().text_read(VelmoraAppData::root_path_of(path.toStdString()), lines, false);
                for (const std::string& l : lines) listing += "    " + l + "\n";
            }
        }
        // FAIL leaves the test here, so the checks below can rely on a finished job. substr also
        // accepts output shorter than 2000 characters.
        FAIL() << "no job end: " << listing << out.substr(0, 2000);
    }
    std::string all;
    for (const std::string& line : ended) all += line + "\n";
    EXPECT_FALSE(says(ended, "Save failed")) << all;

    testing::internal::CaptureStdout();
    auto updated = merge->aans_get("uniform_update", true);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(updated);
    // The job ended its update: the model says how it was made.
    EXPECT_NE(updated->dataStore()->tree_get("LastExecution")->value_get("Information", ""), "") << all;
    // The default "-1" turns a missing entry into a failed check, since -1 is below 0.
    EXPECT_GE(std::stod(updated->dataStore()->value_get("UpdateError", "-1")), 0.0) << all;
    const auto picks = predictedPicks(root, survey.line.merge);
    int64_t checked = 0;
    for (const auto& p : picks) {
        // The wizard was given a minimum offset of 50, so this limit of 100 stays well inside the
        // range that took part. The tolerance is relative: a pick of 50 may be missed by 1.
        if (p.offset < 100.0) continue;
        ++checked;
        EXPECT_NEAR(p.predicted, p.pick, 0.02 * p.pick) << "offset " << p.offset;
    }
    // Guards against a loop that skipped nearly everything: at least 701 picks must have been
    // compared.
    EXPECT_GT(checked, 700);
}
