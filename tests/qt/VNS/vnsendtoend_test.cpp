// End to end: on a two-layer line survey (800 over 2000 m/s) the new-model
// form makes a 6-node flat-bottom model whose velocities are linear in
// elevation, its window shows them in the vertical table, and the update
// wizard starts the real VNS job as a child of the program; the job lowers
// the error and the new model opens in its own window.
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/VNS/tomovns.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/tools_qt.h"
#include "qt/VNS/newvnsmodelwidget.h"
#include "qt/VNS/vnsanalysiswidget.h"
#include "qt/VNS/vnsmapwidget.h"
#include "tests/data/Job/TomoAANS/aans_survey.h"
#include "tests/data/ProgramLogic/ipc_testsupport.h"
#include "tests/qt/Shared/job_end_testing.h"
#include "tests/qt/Shared/wizard_testing.h"

#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QWizard>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

// The stages run in a chain: the form stores "layers", the map window opens it, the job starts
// from that window's model, and "layers_update" is read back from the merge. ASSERT guards each
// result that a later stage dereferences or depends on.
TEST(VNSEndToEnd, NewModelVerticalTableAndUpdateJob)
{
    const std::string root = VelmoraAppData::instance().velmoraPath().text();
    AansSurvey survey = AansSurvey::twoLayer(800.0, 2000.0, 20.0, 1200.0);
    // Names of its own: other tests of this program build the line survey too.
    survey.line.merge = "Layers";
    survey.line.dataset = "LayersData";
    survey.buildWith(root, [](const std::shared_ptr<Program_Merge>&, const std::shared_ptr<ModelGrid>&) {});
    // Opened only after buildWith has put the survey under root, since the merge is found there by
    // its name.
    auto merge = std::make_shared<Program_Merge>(survey.line.merge, VelmoraAppData::data_root(root), false, -9999);

    // GoogleTest allows one stdout capture at a time, so each one is ended before the next starts.
    // This output is kept in out for the failure messages further down.
    testing::internal::CaptureStdout();
    NewVNSModelWidget form(merge);
    form.m_leName->setText("layers");
    form.m_leHorizontalSpacing->setText("25");
    form.m_leFlatCount->setText("6");
    form.m_leFlatBottom->setText("50");
    form.m_velocityTabs->setCurrentIndex(1);
    // The top elevation is whatever the form has filled in, and the bottom is set 100 below it.
    // Both serve again as the ends of the expected velocity ramp.
    const double emax = form.m_leMaxElevation->text().toDouble(), emin = emax - 100.0;
    form.m_leMinElevation->setText(QString::number(emin));
    form.m_leVelocityMaxElevation->setText("800");
    form.m_leVelocityMinElevation->setText("2000");
    const bool made = form.createNewModel();
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(made) << out;

    testing::internal::CaptureStdout();
    VNSMapWidget window(merge, "layers");
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(window.model());
    // Row 20 of the station table gives a point on the survey itself, so the profile is taken
    // where the model has a column.
    const std::shared_ptr<const Table> stations = merge->station_table();
    const double x = stations->getDouble(20, stations->column_index(Hdr::Easting, -1));
    const double y = stations->getDouble(20, stations->column_index(Hdr::Northing, -1));
    window.profile_local(x, y);
    const std::shared_ptr<Table> table = window.m_verticalTable->m_table;
    ASSERT_TRUE(table);
    ASSERT_EQ(table->row_count(), 6);
    // The fallback index -1 marks a missing column; both must be found before the loop reads from
    // them.
    const int32_t cz = table->column_index(Hdr::NodeZ, -1), cs = table->column_index(Hdr::Slowness, -1);
    ASSERT_TRUE(cz >= 0 && cs >= 0);
    for (int64_t k = 0; k < 6; ++k) {
        const double z = table->getDouble(k, cz);
        // Linear between the two elevations and constant beyond them. Halfway, 50 below emax, it
        // gives 2000 + 50 * (-1200) / 100 = 1400 m/s.
        const double v = z >= emax ? 800.0 : z <= emin ? 2000.0 : 2000.0 + (z - emin) * (800.0 - 2000.0) / (emax - emin);
        // Slowness is stored as 1000 / v, so 800 m/s is 1.25 and 2000 m/s is 0.5; the reciprocal
        // is compared within 1 m/s.
        EXPECT_NEAR(1000.0 / table->getDouble(k, cs), v, 1.0) << "node " << k << " at " << z;
    }

    // Registered before the menu call below, because that call brings up the wizard. The fields
    // are looked up by object name, so these names must match the wizard's.
    onNextWizard([](QWizard* wizard) {
        wizard->findChild<QLineEdit*>("leMinVel")->setText("500");
        wizard->findChild<QLineEdit*>("leIterations")->setText("6");
        wizard->findChild<QLineEdit*>("leMaxThreads")->setText("4");
    });
    // Set inside the start callback, so that a job that was not started is told apart from one
    // that did not end in time.
    bool started = false;
    const std::vector<std::string> ended = runUntilJobEnded(
        [&] {
            started = VNSAnalysisWidget::menu_Analysis_Default(false, false, false, merge, window.model(), nullptr, "");
        },
        root, "TomoVNSJob_CPU_*.txt", false, out);
    const bool done = !ended.empty();
    ASSERT_TRUE(started);
    ASSERT_TRUE(done) << "no job end within 240 s: " << out.substr(0, 2000);
    std::string all;
    for (const std::string& line : ended) all += line + "\n";
    EXPECT_EQ(all.find("Save failed"), std::string::npos) << all;

    testing::internal::CaptureStdout();
    auto updated = merge->vns_get("layers_update", true);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(updated) << all;
    std::vector<double> errors;
    // Only lines that begin with "Iter " and contain "Err = " count. The 6 skips the length of
    // "Err = ", and stod stops at the first character after the number.
    for (const std::string& line : updated->history())
        if (line.rfind("Iter ", 0) == 0 && line.find("Err = ") != std::string::npos)
            errors.push_back(std::stod(line.substr(line.find("Err = ") + 6)));
    ASSERT_FALSE(errors.empty()) << all;
    // A missing UpdateError becomes -1 and fails the check for 0 or more, instead of passing as a
    // very small error.
    const double last = std::stod(updated->dataStore()->value_get("UpdateError", "-1"));
    EXPECT_GE(last, 0.0);
    // Compared with the first logged iteration only; the error may rise in between.
    EXPECT_LT(last, errors.front());

    testing::internal::CaptureStdout();
    VNSMapWidget reopened(merge, "layers_update");
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(reopened.model());
    // The tabs stay null in a window that could not open its model, so this shows that the whole
    // window was built.
    EXPECT_NE(reopened.m_tabs, nullptr);
}
