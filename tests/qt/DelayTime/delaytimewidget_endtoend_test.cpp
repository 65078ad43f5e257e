// End to end on a synthetic two-layer line: the merge manager window creates
// a delay-time model, the branch window takes one line dragged along the head
// waves, the branch goes out to a CSV file and back, a sibling branch file is
// read, and the real program then solves the model as a batch job in a child
// process; the window's ungridded analysis sequence then starts the same job
// detached, and its finished message reloads the window.
#include "qt/DelayTime/delaytimewidget.h"

#include "data/DelayTime/branch.h"
#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/mergebuilder_seismicdataset.h"
#include "data/ProgramLogic/seismicdatasetbuilder.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "qt/DelayTime/branchwidget.h"
#include "qt/DelayTime/delaytimeanalysiswidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/MergeManager/tabbedwindow.h"
#include "qt/Shared/tools_qt.h"
#include "tests/data/Job/delaytime_survey.h"
#include "tests/data/ProgramLogic/ipc_testsupport.h"
#include "tests/qt/MergeManager/mergemanager_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/testsupport.h"

#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Every row of both tables and every node of the grid hold the values.
void expectEverywhere(Model_DT& model, const char* column, double value, double tolerance)
{
    for (const auto& t : {model.table_shot(), model.table_station()}) {
        const int32_t c = t->column_index(column, -1);
        ASSERT_GE(c, 0) << column;
        for (int64_t r = 0; r < t->row_count(); ++r)
            ASSERT_NEAR(t->getDouble(static_cast<uint64_t>(r), c), value, tolerance) << column << " row " << r;
    }
    auto grid = model.grid_get(column);
    for (int32_t i = 0; i < grid->length1; ++i)
        for (int32_t j = 0; j < grid->length2; ++j) ASSERT_NEAR(grid->m_data[i][j], value, tolerance) << column;
}

QString fileText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString(f.readAll()) : QString();
}

}  // namespace

TEST(DelayTimeWidgetEndToEnd, BranchFromTheWindowThenTheJobSolvesTheModel)
{
    DelayTimeSurvey survey;
    survey.merge = "E2EDelayTime";
    const std::string root = dataRoot();
    testing::internal::CaptureStdout();
    {
        const std::string data = root + "/Datasets/" + survey.dataset;
        SeismicDatasetBuilder builder(Hdr::DatasetMethod_KRV, VelmoraAppData::root_path_of(data), Hdr::Shot, "Meters", false, 25.0);
        for (int32_t s = 0; s < survey.shotCount(); ++s) builder.add_gather(survey.shotGather(s));
        ASSERT_TRUE(builder.finish());
        MergeBuilder_SeismicDataset merging;
        merging.m_binaryDatasets = {VelmoraAppData::root_path_of(data)};
        ASSERT_TRUE(merging.build(survey.merge, VelmoraAppData::data_root(root), survey.spacing, "Meters"));
    }
    auto window = std::make_unique<TabbedWindow>(mergeRecord(survey.merge, root), false, nullptr);
    testing::internal::GetCapturedStdout();

    // "Create new delay time solution model", opened in a tab.
    ModalAnswers answers;
    answers.ok([](QWidget* d) { setLabeledText(d, "New model name", "e2e"); });
    answers.ok([](QWidget* d) {
        for (QRadioButton* b : d->findChildren<QRadioButton*>())
            if (b->text() == "Open display in tab") b->setChecked(true);
    });
    testing::internal::CaptureStdout();
    window->dt_new_model();
    testing::internal::GetCapturedStdout();
    auto* w = qobject_cast<DelayTimeWidget*>(window->m_tabMain->currentWidget());
    ASSERT_TRUE(w) << "the new model's window";
    ASSERT_TRUE(w->model());
    EXPECT_EQ(w->modelName(), "e2e");

    // One location, one line along the head waves: 2 x 16 ms + x / 2500.
    const double x1 = 500.0, x2 = 2000.0;
    const double t1 = 2.0 * survey.meanDelay + x1 * 1000.0 / survey.v2;
    const double t2 = 2.0 * survey.meanDelay + x2 * 1000.0 / survey.v2;
    answers.ok([&](QWidget* d) {
        BranchWidget* b = d->findChild<BranchWidget*>();
        ASSERT_TRUE(b);
        b->handleMapLeftClick(survey.stationX(50), survey.northing);
        LineDragUIH& h = *b->m_plotLine;
        h.Dragging = h.Click = false;
        h.m_startWorldX = x1;
        h.m_startWorldY = t1;
        h.m_endWorldX = x2;
        h.m_endWorldY = t2;
        h.m_startScreenX = h.m_startScreenY = h.m_endScreenY = 0;
        h.m_endScreenX = 200;
        b->handlePlotLine(&h);
    });
    ScriptedAskScope ask;
    ask.ask->yesNo = {true};
    testing::internal::CaptureStdout();
    w->m_analysis->branch_openDialog();
    testing::internal::GetCapturedStdout();
    Model_DT& model = *w->model();
    ASSERT_EQ(model.branch()->refractor_count(), 1);
    expectEverywhere(model, "DelayTime_1", survey.meanDelay, 1e-3);
    expectEverywhere(model, "Velocity_1", survey.v2, 1e-2);

    // The branch out to CSV and back, then a sibling branch file.
    QTemporaryDir dir;
    const QString csv = dir.filePath("branch.csv");
    ask.ask->answers = {{csv}, {csv}};
    w->m_analysis->branch_exportCSV();
    EXPECT_TRUE(fileText(csv).startsWith("InverseFourth,1000\n1000, ")) << fileText(csv).toStdString();
    w->m_analysis->branch_importCSV();
    ASSERT_EQ(model.branch()->m_list.size(), 1u);
    EXPECT_NEAR(model.branch()->m_list[0]->m_velocity->m_data[1], survey.v2, 1e-2);

    const QString xml = dir.filePath("sibling.xml");
    {
        QFile f(xml);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<SegyDict><Location X=\"1250\" Y=\"5000\"><Entry Refractor=\"1\" MinimumOffset=\"100\" "
                "MaximumOffset=\"1100\" TimeAtMinimumOffset=\"50\" TimeAtMaximumOffset=\"550\"/></Location>"
                "</SegyDict>");
    }
    ask.ask->answers = {{xml}, {csv}};
    w->m_analysis->branch_importCardovane();
    ASSERT_EQ(model.branch()->m_list.size(), 1u);
    EXPECT_FLOAT_EQ(model.branch()->m_list[0]->m_velocity->m_data[1], 2000.0f);
    EXPECT_FLOAT_EQ(model.branch()->m_list[0]->m_delayTime->m_data[1], 0.0f);
    w->m_analysis->branch_importCSV();

    // The real program solves the model; its finished message reloads the window.
    auto record = std::make_shared<DataStore>();
    record->value_set("ClassName", "DelayTimeJob_BigData");
    record->value_set("DTA_Analysis", "DTA_Analysis_Sequence");
    record->value_set("Merge_Name", survey.merge);
    record->value_set("VelmoraPath", root);
    record->value_set("ModelName_DelayTime", "e2e");
    record->value_set("Pick_Name", "Pick_User");
    ASSERT_TRUE(VelmoraAppData::instance().executionData_Save(record));
    QProcess job;
    job.setProcessChannelMode(QProcess::MergedChannels);
    job.start(QStringLiteral(VELMORA_EXECUTABLE), {QStringLiteral("SingleCPU")});
    ASSERT_TRUE(job.waitForStarted(10000));
    // Its limit follows its work, not the clock; events are served meanwhile.
    const bool ended = waitForChildWork(job, 240000, [] { QCoreApplication::processEvents(); });
    const QString output = QString(job.readAll());
    ASSERT_TRUE(ended) << output.right(3000).toStdString();
    ASSERT_EQ(job.exitCode(), 0) << output.right(3000).toStdString();
    const auto solved = [&] {
        const int32_t c = model.table_station()->column_index("Velocity_1", -1);
        return c >= 0 && std::fabs(model.table_station()->getDouble(50, c) - survey.v2) < 0.02 * survey.v2;
    };
    testing::internal::CaptureStdout();
    const bool reloaded = waitUntil(solved, 120000);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(reloaded) << "the window did not reload the solved model";
    Program_Merge fresh(survey.merge, VelmoraAppData::data_root(root), false, -9999);
    auto onDisk = fresh.delayTime_get("e2e", true);
    ASSERT_TRUE(onDisk);
    const auto& stations = onDisk->table_station();
    const int32_t v = stations->column_index("Velocity_1", -1);
    ASSERT_GE(v, 0);
    for (int64_t r = 10; r < stations->row_count() - 10; ++r)
        EXPECT_NEAR(stations->getDouble(static_cast<uint64_t>(r), v), survey.v2, 0.02 * survey.v2) << r;
    // The ungridded analysis sequence of the window starts the same job
    // detached; its finished message over loopback reloads the window.
    {
        const int32_t c = model.table_station()->column_index("Velocity_1", -1);
        for (int64_t r = 0; r < model.table_station()->row_count(); ++r)
            model.table_station()->putDouble(static_cast<uint64_t>(r), c, 0.0);
    }
    ASSERT_FALSE(solved());
    answers.ok();
    Tools_Qt::launchProgram_set(QStringLiteral(VELMORA_EXECUTABLE));
    testing::internal::CaptureStdout();
    w->m_analysis->menu_Analysis_Default_NoGrid();
    Tools_Qt::launchProgram_set(QString());
    const bool sequenceReloaded = waitUntil(solved, 240000);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(sequenceReloaded) << "no reload after the analysis sequence's job";

    // The window's merge is not kept past the test (its files go with the
    // test's data root).
    window.reset();
    Program_Merge_Registry::instance().m_merges.clear();
}
