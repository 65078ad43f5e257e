/*
 * Drives the Cardovane picker window over small projects written to a temporary folder, from its
 * first opening to a real picking job. PickerFixture writes the project and builds the window
 * without opening the project, so a test can look at the empty window first and then call open().
 * Dialogs are answered by ModalAnswers, and job starts are caught by LaunchRecorder, except in the
 * end-to-end test, which launches the real program. The options file, the cluster record and the
 * launch program are shared by the tests, so they are removed or reset where a test depends on
 * them.
 */
#include "qt/Cardovane/cardovanedisplaywidget.h"

#include "data/Gather/gather.h"
#include "data/ProgramLogic/ipc_receiver.h"
#include "data/ProgramLogic/cardovane_project.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Cardovane/cardovaneprojectselectwidget.h"
#include "qt/Graphics/gatherwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/pickdisplaywidget.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Stream/streameditorwidget.h"
#include "qt/Stream/streamitemsequence_ui.h"
#include "qt/Shared/widgetdialog.h"

#include "tests/data/ProgramLogic/ipc_testsupport.h"
#include "tests/qt/Shared/launch_recorder_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/tab_pages_testing.h"
#include "tests/tools/screenshot_testing.h"
#include "tests/tools/siblingproject.h"
#include "tests/tools/testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cmath>
#include <algorithm>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }
// The facts are rich text, so a comparison has to include the markup around the value.
QString blue(const char* text) { return QString("<font color=blue>%1</font>").arg(text); }

// A project "Dune.west" of 3 shots and 4 stations and the window on it.
struct PickerFixture {
    // Declared before the window, hence destroyed after it: the folder outlives the window that
    // works on the project in it.
    QTemporaryDir dir;
    std::unique_ptr<CardovaneDisplayWidget> w;
    std::string home() const { return dir.path().toStdString(); }

    // Kept as a member because open() needs the name again after construction; the constructor's
    // own parameter has been moved from by then.
    std::string m_name;
    explicit PickerFixture(int32_t shots = 3, const std::function<void(SiblingProject&)>& shape = {},
                           std::string name = "Dune.west")
        : m_name(std::move(name))
    {
        // `shape` runs after the defaults and before the write, so a test can override any of
        // them, such as the station count, and still get one consistent project on disk.
        SiblingProject p(home(), m_name, "V1");
        p.shots = shots;
        p.stations = 4;
        p.linePoints = true;
        if (shape) shape(p);
        p.write();
        testing::internal::CaptureStdout();
        w = std::make_unique<CardovaneDisplayWidget>();
        // With the timer stopped no tick comes between two steps of a test; what a tick would do,
        // such as saving the options, is called by hand.
        w->m_timer->stop();
        testing::internal::GetCapturedStdout();
    }
    // Hands the project over directly, past the selection dialog and the warning. Each call makes
    // a new project object, so a second call takes up what has been written to the files since the
    // first.
    void open()
    {
        testing::internal::CaptureStdout();
        w->project_set(std::make_shared<Cardovane_Project>(VelmoraAppData::root_path_of(home()), m_name, "V1", false, true, true));
        testing::internal::GetCapturedStdout();
    }
    // The shot is read from the first trace of the gather; -1 stands for no gather or an empty one
    // and cannot be mistaken for a shot, as the IDs start at 1000.
    int64_t shownShot() const
    {
        if (!w->m_shotGather || w->m_shotGather->traceCount() == 0) return -1;
        return static_cast<int64_t>(w->m_shotGather->getTrace(0, false)->getHeader(
            w->m_shotGather->headerIndex("Trace", "ShotID")));
    }
    // Reuses the window's own key event object, because the handler is given that object and reads
    // the key from it.
    void key(int code)
    {
        w->m_keyClick->Key = code;
        testing::internal::CaptureStdout();
        w->handle_uih(w->m_keyClick.get());
        testing::internal::GetCapturedStdout();
    }
};

}  // namespace

// Options are written only by a save that follows a change. The test therefore deletes the file
// and looks whether it comes back, and undoes its first toggle so that the default check marks can
// be checked afterwards.
TEST(CardovaneDisplayWidget, BuildsItsPanelsAndWritesTheOptionsRecordBesideTheStreamsFolder)
{
    const std::string root = VelmoraAppData::instance().velmoraPath().text();
    // Removes what an earlier test may have left, which would make the checks for absence below
    // fail.
    fs().file_remove(VelmoraAppData::root_path_of(root + "/CardovaneGuiOptions.bin"));
    fs().dir_remove(VelmoraAppData::root_path_of(root + "/Streams"));
    PickerFixture f;
    EXPECT_EQ(f.w->objectName(), "CardovaneDisplayWidget");
    // "Streams" and the file name are joined without a slash, so the stream is a file next to the
    // Streams folder and does not need that folder to exist.
    EXPECT_EQ(f.w->m_streamPath.text(), root + "/StreamsCardovanePicker.stream");
    // Opening the window makes neither the options file nor the Streams folder.
    EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(root + "/Streams")));
    EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(root + "/CardovaneGuiOptions.bin")));
    f.w->m_pickDisplayWidget->m_visible[1]->toggle();
    f.w->options_save_to_storage();
    // The second toggle restores the default and the second save stores it, so neither the checks
    // below nor a later window start from a changed pick display.
    f.w->m_pickDisplayWidget->m_visible[1]->toggle();
    f.w->options_save_to_storage();
    auto record = fs().dataStore_read(VelmoraAppData::root_path_of(root + "/CardovaneGuiOptions.bin"));
    ASSERT_TRUE(record);
    for (const char* child : {"m_pickDisplayWidget", "m_displayWidget", "m_groupWidget"})
        EXPECT_TRUE(record->tree_exists(child)) << child;

    const auto& names = f.w->m_pickDisplayWidget->m_names;
    EXPECT_EQ(names, (std::vector<std::string>{"Pick_User", "Pick_Threshhold", "Pick_Back1", "Pick_Back2",
                                               "Pick_Back3", "Pick_NearestTime", "Pick_AmplitudeOnset"}));
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(f.w->m_pickDisplayWidget->m_visible[i]->isChecked(), i == 0) << names[i];

    // Strip counts: the first k of each kind.
    f.w->m_headerPlotCount->setCurrentIndex(0);
    f.w->m_headerTextCount->setCurrentIndex(1);
    // A child widget counts as visible only while its window is shown, so the window must be up
    // before the strips are asked.
    f.w->show();
    EXPECT_FALSE(f.w->m_headerPlots[0]->isVisible());
    EXPECT_FALSE(f.w->m_headerPlots[1]->isVisible());
    EXPECT_TRUE(f.w->m_headerTexts[0]->isVisible());
    EXPECT_FALSE(f.w->m_headerTexts[1]->isVisible());
    f.w->m_headerPlotCount->setCurrentIndex(2);
    EXPECT_TRUE(f.w->m_headerPlots[1]->isVisible());
    f.w->hide();

    // Saved at the tick after a change, whether or not a project is open;
    // a tick with nothing changed writes nothing.
    fs().file_remove(VelmoraAppData::root_path_of(root + "/CardovaneGuiOptions.bin"));
    // Nothing has been toggled since the last save, so the deleted file must stay away.
    f.w->options_save_to_storage();
    EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(root + "/CardovaneGuiOptions.bin")));
    f.w->m_pickDisplayWidget->m_visible[2]->toggle();
    f.w->options_save_to_storage();
    EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(root + "/CardovaneGuiOptions.bin")));
    fs().file_remove(VelmoraAppData::root_path_of(root + "/CardovaneGuiOptions.bin"));
    f.w->options_save_to_storage();
    EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(root + "/CardovaneGuiOptions.bin")));
}

// Goes through the real menu path twice: a cancelled selection leaves the window without a
// project, an accepted one brings the warning and then fills the facts, the map and the first
// gather.
TEST(CardovaneDisplayWidget, OpeningShowsTheWarningFirstThenTheFactsMapAndFirstShot)
{
    PickerFixture f;
    // Cancel: nothing, no box.
    {
        ModalAnswers answers;
        answers.cancel();
        f.w->open_project();
        ASSERT_EQ(answers.m_seen.size(), 1u);
        EXPECT_EQ(answers.m_seen[0].title, "Select Cardovane project/version");
        EXPECT_FALSE(f.w->m_project);
    }
    // OK: the warning, then the project.
    {
        ModalAnswers answers;
        answers.ok([&f](QWidget* dialog) {
            auto* selector = dialog->findChild<CardovaneProjectSelectWidget*>();
            ASSERT_TRUE(selector);
            selector->m_fileBrellinHome->m_lePath->setText(QString::fromStdString(f.home()));
            // The signal is emitted by hand, so that the selector is told of the new home folder
            // without a file dialog being opened.
            Q_EMIT selector->m_fileBrellinHome->valueChanged();
        });
        testing::internal::CaptureStdout();
        f.w->open_project();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(answers.m_seen.size(), 2u);
        EXPECT_EQ(answers.m_seen[1].text, "Be sure the project is NOT open in Cardovane!");
    }
    ASSERT_TRUE(f.w->m_project);
    EXPECT_EQ(f.w->m_facts[0]->text(), blue(f.home().c_str()));
    EXPECT_EQ(f.w->m_facts[1]->text(), blue("Dune.west"));
    EXPECT_EQ(f.w->m_facts[3]->text(), blue("Yes"));
    // 3 shots times 4 stations make 12 traces; the shot and station counts follow in the next two
    // facts.
    EXPECT_EQ(f.w->m_facts[4]->text(), blue("12"));
    EXPECT_EQ(f.w->m_facts[5]->text(), blue("3"));
    EXPECT_EQ(f.w->m_facts[6]->text(), blue("4"));
    EXPECT_EQ(f.w->m_facts[7]->text(), blue("Shot"));
    EXPECT_GT(f.w->m_colorCombo->count(), 0);
    EXPECT_EQ(f.shownShot(), 1000);
    ASSERT_TRUE(f.w->m_processedGather);
    EXPECT_EQ(f.w->m_processedGather->traceCount(), 4);

    // The size is held within 3 .. 15 and the field is rewritten with the value in use: 40 becomes
    // 15, 0 becomes 3, and text that is no number also falls to 3.
    for (const auto& [typed, shown] : {std::pair{"40", "15"}, {"0", "3"}, {"x", "3"}, {"7", "7"}}) {
        f.w->m_sizeEdit->setText(typed);
        f.w->load_map();
        EXPECT_EQ(f.w->m_sizeEdit->text(), shown) << typed;
    }
    screenshot(*f.w, "cardovane_picker", 1500, 900);
}

TEST(CardovaneDisplayWidget, KeysStepThroughShotsAndStayClampedAtBothEnds)
{
    PickerFixture f;
    f.open();
    ASSERT_EQ(f.shownShot(), 1000);
    // Grouping off: one group per gather, so each step is a new shot.
    const std::vector<std::pair<int, int64_t>> steps = {
        {Qt::Key_Left, 1000}, {Qt::Key_Right, 1001}, {Qt::Key_Space, 1002}, {Qt::Key_Right, 1002},
        {Qt::Key_Left, 1001}};
    // Left on the first shot and Right on the last one change nothing. The final Left then reaches
    // 1001 at once, which shows that the Right refused at the end was not counted.
    for (const auto& [code, shot] : steps) {
        f.key(code);
        EXPECT_EQ(f.shownShot(), shot) << code;
        // Three shots give the rows 0 .. 2, so a row outside them would point past the shot table.
        EXPECT_GE(f.w->m_currentRow, 0);
        EXPECT_LE(f.w->m_currentRow, 2);
    }
    // A map click takes the nearest drawn shot: the map is drawn first.
    f.w->resize(1500, 900);
    f.w->show();
    QApplication::processEvents();
    f.w->grab();
    // The keys left shot 1001 on display, so a click at the third shot's position has to bring a
    // real change to 1002.
    f.w->m_mapClick->WorldX = SiblingProject::shotX(2);
    f.w->m_mapClick->WorldY = SiblingProject::shotY(2);
    testing::internal::CaptureStdout();
    f.w->handle_uih(f.w->m_mapClick.get());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(f.w->m_clickedShot, 1002);
    EXPECT_EQ(f.shownShot(), 1002);
}

TEST(CardovaneDisplayWidget, AnEmptyShotTableLoadsAndReportsNothing)
{
    PickerFixture f;
    f.open();
    // Dropping the gather of the opened project first means that one found at the end could only
    // come from the empty table.
    f.w->m_shotGather.reset();
    f.w->m_shotTable = std::make_shared<Table>("Shot", 0);
    Reports reports;
    testing::internal::CaptureStdout();
    f.w->load_current_shot();
    // Stepping on is tried as well as loading, since both have to cope with a table that has no
    // current row.
    f.w->grouping_next_gather_request();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(reports.messages().empty());
    EXPECT_EQ(out.find("bad id"), std::string::npos);
    EXPECT_FALSE(f.w->m_shotGather);
}

// Sends the same request down both ways, the local program start and the cluster record file.
// Requests that must be refused come first, while nothing has been started or written, so that a
// leftover cannot pass for a result.
TEST(CardovaneDisplayWidget, BatchRequestsCarryTheStreamGroupingAndProject)
{
    const std::string root = VelmoraAppData::instance().velmoraPath().text();
    const std::string mpiFile = root + "/dovrik_mpi.data";
    LaunchRecorder standIn;
    PickerFixture f;
    fs().file_remove(VelmoraAppData::root_path_of(mpiFile));
    {
        // Without a project both requests end silently: no box, no start and no record.
        ModalAnswers answers;
        f.w->batch_single_thread();
        f.w->batch_mpi();
        EXPECT_TRUE(answers.m_seen.empty());
    }
    EXPECT_TRUE(standIn.take(1, 300).empty());
    EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(mpiFile)));

    f.open();
    f.w->m_threadsEdit->setText("8");
    // A gather decimation the job cannot take is refused on its field and
    // kept: nothing is started or written.
    for (const char* typed : {"abc", "0", "101"}) {
        SCOPED_TRACE(typed);
        f.w->m_decimationEdit->setText(typed);
        // Each bad text is tried on both ways, because each has to refuse it before it starts or
        // writes anything.
        for (const bool mpi : {false, true}) {
            ModalAnswers answers;
            if (mpi) f.w->batch_mpi();
            else f.w->batch_single_thread();
            ASSERT_EQ(answers.m_seen.size(), 1u);
            EXPECT_EQ(answers.m_seen[0].title, "Batch process gather decimation");
            EXPECT_EQ(f.w->m_decimationEdit->text(), typed);
        }
        EXPECT_TRUE(standIn.take(1, 300).empty());
        EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(mpiFile)));
    }
    // The blank in front is deliberate: the text is accepted as 3, yet the record further down
    // carries it as typed, blank included.
    f.w->m_decimationEdit->setText(" 3");
    // With trace-count grouping, a count that is no whole number or lies
    // outside 5 .. 10000 is refused on its field and kept: no job is started
    // and no cluster record written.
    f.w->m_groupWidget->m_methodCombo->setCurrentIndex(GatherGroupingWidget::TraceCount);
    const QString countField = QStringLiteral("Count (used if \"trace count\")");
    // 2 lies below the range, 20000 above it and x is no number. The bounds themselves, 5 and
    // 10000, are used further down and are accepted.
    for (const char* typed : {"2", "20000", "x"}) {
        SCOPED_TRACE(typed);
        f.w->m_groupWidget->m_countEdit->setText(typed);
        for (const bool mpi : {false, true}) {
            ModalAnswers answers;
            if (mpi) f.w->batch_mpi();
            else f.w->batch_single_thread();
            ASSERT_EQ(answers.m_seen.size(), 1u);
            EXPECT_EQ(answers.m_seen[0].title, countField);
            EXPECT_EQ(f.w->m_groupWidget->m_countEdit->text(), typed);
        }
        EXPECT_TRUE(standIn.take(1, 300).empty());
        EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(mpiFile)));
    }
    f.w->m_groupWidget->m_countEdit->setText("5");
    {
        ModalAnswers answers;
        f.w->batch_single_thread();
        ASSERT_EQ(answers.m_seen.size(), 1u);
        EXPECT_EQ(answers.m_seen[0].title, "Process started");
        EXPECT_EQ(answers.m_seen[0].text, "Cardovane picking running on local machine");
    }
    EXPECT_EQ(f.w->m_groupWidget->m_countEdit->text(), "5");
    const auto starts = standIn.take(1);
    ASSERT_EQ(starts.size(), 1u);
    // The local program gets a single argument, and what it has to do is in the record. ClassName
    // names the job there, while the cluster record uses ProcessMPI and must have no ClassName.
    EXPECT_EQ(starts[0].arguments, std::vector<std::string>{"SingleCPU"});
    auto local = starts[0].record;
    ASSERT_TRUE(local);
    EXPECT_EQ(local->value_get("ClassName", ""), "ExecuteFlow_Cardovane");
    EXPECT_EQ(local->value_get("project", ""), "Dune.west");
    EXPECT_EQ(local->value_get("version", ""), "V1");
    EXPECT_EQ(local->value_get("brellinhome", ""), f.home());
    // The thread count typed above stays out of the local record, which is checked by the absence
    // of the key and not by a value.
    EXPECT_FALSE(local->value_exists("ThreadCount"));
    EXPECT_EQ(local->value_get("leDec", ""), " 3");
    EXPECT_EQ(local->value_get("GatherGrouping_Count", ""), "5");
    EXPECT_FALSE(local->value_exists("JobCreationDate"));
    auto stream = local->buffer_get("Stream");
    ASSERT_TRUE(stream);
    // The stream travels inside the record as a buffer; the cluster record is held to the same
    // leading number, so both ways must store it in the same form.
    EXPECT_EQ(stream->getInt32At(0), 3343366);

    for (const auto& [typed, stored] : {std::pair{"10000", "10000"}, {"17", "17"}}) {
        f.w->m_groupWidget->m_countEdit->setText(typed);
        f.w->batch_mpi();
        auto mpi = fs().dataStore_read(VelmoraAppData::root_path_of(mpiFile));
        ASSERT_TRUE(mpi);
        EXPECT_EQ(mpi->value_get("ProcessMPI", ""), "ProcessMPI_FlowCardovane");
        EXPECT_FALSE(mpi->value_exists("ClassName"));
        EXPECT_FALSE(mpi->value_get("JobCreationDate", "").empty());
        EXPECT_EQ(mpi->value_get("GatherGrouping_Count", ""), stored);
        EXPECT_EQ(mpi->buffer_get("Stream")->getInt32At(0), 3343366);
    }
    // A cluster request only writes its file, so even after two of them no program start may be
    // recorded.
    EXPECT_TRUE(standIn.take(1, 300).empty());

    // A local request that starts nothing says so, and only that.
    Tools_Qt::launchProgram_set("/nonexistent/velmora");
    {
        ModalAnswers answers;
        testing::internal::CaptureStdout();
        f.w->batch_single_thread();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(answers.m_seen.size(), 1u);
        EXPECT_EQ(answers.m_seen[0].title, "Job not started");
        EXPECT_EQ(answers.m_seen[0].text, "The job \"ExecuteFlow_Cardovane\" was not started: the program "
                                          "/nonexistent/velmora could not be started.");
    }
    // The launch program is a static setting that would otherwise carry over into later tests. The
    // failed start must not leave its record file behind either.
    Tools_Qt::launchProgram_set(QString());
    EXPECT_EQ(launchRecordsLeft(), std::vector<std::string>{});
}

// End to end, as the program runs it: the window's local request with a
// stream of one threshold first-break picker, run by the real program over a
// project whose live traces each hold one spike at a known sample, one trace
// being dead. The picks written into the project lie on the spikes and the
// window shows them once the project is opened again.
TEST(CardovaneDisplayWidget, TheLocalRequestRunByTheProgramPicksTheSpikesIntoTheProject)
{
    // 3 shots of 8 stations make 24 rows, numbered shot by shot. Row 5 is therefore station 5005
    // of shot 1000, inside the first gather, which the window itself shows.
    constexpr int32_t kStations = 8;
    constexpr int64_t kDeadRow = 5;
    // Each station moves the spike by 3 samples and each shot by 5: row 10 is shot 1001, station
    // 5002, and gets 40 + 6 + 5 = 51. The largest, row 23, is 71, well inside the trace. A
    // negative sample marks the dead trace.
    const auto spike = [](int64_t row) -> int32_t {
        if (row == kDeadRow) return -1;
        return 40 + 3 * static_cast<int32_t>(row % kStations) + 5 * static_cast<int32_t>(row / kStations);
    };
    PickerFixture f(3, [&](SiblingProject& p) {
        p.stations = kStations;
        p.columns.push_back({"FBP_TAP", "float"});
        // 8 blocks of 16 samples give 128 per trace, so every spike from 40 to 71 fits.
        p.samplesPerBlock = 16;
        p.blocksPerTrace = 8;
        p.spikeSample = spike;
    }, "Spike." + std::to_string(QCoreApplication::applicationPid()));
    const double dt = 2.0;
    f.open();
    ASSERT_TRUE(f.w->m_project);
    // Emptying the editor first leaves the threshold picker as the only step, so the picks written
    // can come from nothing else.
    f.w->m_streamEditor->delete_all();
    ASSERT_TRUE(f.w->m_streamEditor->addItemByClassName("StreamItem_UI_PickerTAP", true));
    ASSERT_EQ(f.w->m_streamEditor->m_sequence->count(), 1);

    // The project's threshold picks by (shot, station), read afresh.
    const auto projectPicks = [&f] {
        // Opens its own project object each time, so the picks come from the files and not from
        // anything the window holds. A shot that cannot be read is left out, which the callers
        // notice because they expect 24 entries.
        std::map<std::pair<int64_t, int64_t>, double> picks;
        testing::internal::CaptureStdout();
        Cardovane_Project project(VelmoraAppData::root_path_of(f.home()), f.m_name, "V1", false, false, true);
        for (int32_t k = 0; k < 3; ++k)
            if (auto g = project.gather_shot(1000 + k, false))
                for (int32_t i = 0; i < g->traceCount(); ++i)
                    picks[{int64_t(g->getHeader(i, "Trace", "ShotID")),
                           int64_t(g->getHeader(i, "Trace", "StationID"))}] =
                        g->getHeader(i, "Trace", "Pick_Threshhold");
        testing::internal::GetCapturedStdout();
        return picks;
    };
    // Accepts one sample either way: the spike of row 10 is at 51 * 2 = 102, so picks from 100 to
    // 104 pass.
    const auto onSpike = [&](int64_t row, double pick) { return std::fabs(pick - spike(row) * dt) <= dt; };
    // Before the run no pick lies on its spike, the window's own run of its
    // shot included.
    {
        auto before = projectPicks();
        ASSERT_EQ(before.size(), size_t(3 * kStations));
        for (int64_t row = 0; row < 3 * kStations; ++row)
            if (row != kDeadRow) {
                // Row 10 becomes the key shot 1000 + 1, station 5000 + 2. Were a pick already on
                // its spike here, the check after the run would prove nothing.
                EXPECT_FALSE(onSpike(row, before[{1000 + row / kStations, 5000 + row % kStations}]));
            }
    }

    std::string result;
    // Other test processes' jobs are heard too: only this project's counts.
    const std::string name = f.m_name;
    // Listens to updates and finished jobs alike and keeps a result only when it is not empty, so
    // progress messages do not end the wait. The project name contains the process ID, which tells
    // this job from those of tests running at the same time.
    const auto keep = [&result, name](const std::shared_ptr<DataStore>& job) {
        if (job && job->value_get("Merge_Name", "") == name && !job->value_get("Result", "").empty())
            result = job->value_get("Result", "");
    };
    QObject::connect(IPC_Receiver::instance(), &IPC_Receiver::ipc_jobupdate, f.w.get(), keep);
    QObject::connect(IPC_Receiver::instance(), &IPC_Receiver::ipc_jobfinished, f.w.get(), keep);
    // From here the request starts the real program; the setting is put back right after the
    // start, before the long wait.
    Tools_Qt::launchProgram_set(QStringLiteral(VELMORA_EXECUTABLE));
    {
        ModalAnswers answers;
        f.w->batch_single_thread();
        ASSERT_EQ(answers.m_seen.size(), 1u);
        EXPECT_EQ(answers.m_seen[0].title, "Process started");
    }
    Tools_Qt::launchProgram_set(QString());
    const bool ended = waitUntil([&] { return !result.empty(); }, 120000);
    // Disconnected before the assertion that can leave the test: `result` is destroyed before the
    // window, and a late message would otherwise write into a string that is gone.
    QObject::disconnect(IPC_Receiver::instance(), nullptr, f.w.get(), nullptr);
    ASSERT_TRUE(ended) << "no result within two minutes";
    EXPECT_EQ(result, "Success");

    auto written = projectPicks();
    ASSERT_EQ(written.size(), size_t(3 * kStations));
    for (int64_t row = 0; row < 3 * kStations; ++row) {
        const double pick = written[{1000 + row / kStations, 5000 + row % kStations}];
        if (row == kDeadRow) {
            // A negative pick means none, so the dead trace is checked for its sign alone and
            // skips the comparison with a spike.
            EXPECT_LT(pick, 0.0) << "a dead trace gets no pick";
            continue;
        }
        EXPECT_TRUE(onSpike(row, pick)) << "row " << row << " pick " << pick << " spike " << spike(row) * dt;
    }

    // Opened again with an empty stream, the window's shot gather carries
    // the written picks and draws them.
    f.w->m_streamEditor->delete_all();
    f.open();
    ASSERT_TRUE(f.w->m_shotGather);
    ASSERT_EQ(f.shownShot(), 1000);
    // The gather is matched by station ID and not by position, so the order of its traces does not
    // matter.
    for (int32_t i = 0; i < f.w->m_shotGather->traceCount(); ++i) {
        const int64_t station = int64_t(f.w->m_shotGather->getHeader(i, "Trace", "StationID"));
        const double pick = written[std::make_pair(int64_t(1000), station)];
        EXPECT_DOUBLE_EQ(f.w->m_shotGather->getHeader(i, "Trace", "Pick_Threshhold"), pick);
    }
    const auto& names = f.w->m_pickDisplayWidget->m_names;
    // m_names and m_visible run in parallel, so the place of the name is also the index of its
    // check box.
    const auto at = std::find(names.begin(), names.end(), "Pick_Threshhold");
    ASSERT_NE(at, names.end());
    QCheckBox* visible = f.w->m_pickDisplayWidget->m_visible[size_t(at - names.begin())];
    // The box has to start unticked, because the click flips it; from a ticked state it would
    // switch the picks off.
    ASSERT_FALSE(visible->isChecked());
    visible->click();
    bool drawn = false;
    // Stays false when no entry has that column, so a missing entry fails the test just like a
    // hidden one.
    for (const auto& entry : f.w->m_wiggles->m_pickEntries)
        if (entry->column == "Pick_Threshhold") drawn = entry->alwaysShow;
    EXPECT_TRUE(drawn);
    screenshot(*f.w, "cardovane_picker_spikes", 1500, 900);
}

// The picker with a project open shows its plots and labels readable on every
// tab on a large and on a small screen.
TEST(CardovaneDisplayWidget, EveryTabReadableOnLargeAndSmallScreens)
{
    PickerFixture f;
    f.open();
    testing::internal::CaptureStdout();
    // Returns the texts that cannot be read; comparing with an empty list makes a failure print
    // them.
    const std::vector<std::string> unreadable = unreadableOnBothScreens(*f.w);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(unreadable, std::vector<std::string>());
    screenshot(*f.w, "cardovane_picker_small", kSmallScreen.width(), kSmallScreen.height());
}
