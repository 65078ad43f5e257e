/*
 * Checks that the sort and export actions of the window start jobs with exactly the expected
 * records. A DialogDriver fills and answers the modal windows from a timer while the action
 * blocks, then nextRecord fetches the started job from the LaunchRecorder. Most checks turn the
 * record into a map with valuesOf and compare it with withMerge, so an extra key fails as surely
 * as a missing one. Actions that are cancelled or refused are checked by waiting briefly for a
 * start that must not come.
 */
#include "qt/MergeManager/tabbedwindow.h"

#include "data/Gather/stream.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/polygon.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Job/job_base.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"
#include "qt/Stream/streameditorwidget.h"

#include "tests/data/ProgramLogic/empty_dataset_testing.h"
#include "tests/qt/MergeManager/mergemanager_testing.h"
#include "tests/qt/Shared/launch_recorder_testing.h"
#include "tests/qt/Shared/option_sweep_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// The record of the next start, with its arguments in `args`; null when
// nothing was started within `ms`.
std::shared_ptr<DataStore> nextRecord(LaunchRecorder& launches, std::vector<std::string>& args, int ms = 60000)
{
    const std::vector<Launch> taken = launches.take(1, ms);
    // The arguments are replaced even when nothing started, so a caller never reads those of an
    // earlier job.
    args = taken.empty() ? std::vector<std::string>() : taken.front().arguments;
    return taken.empty() ? nullptr : taken.front().record;
}

// Answers the option dialog the window opens (filling it first, then OK or
// Cancel) and every message box (OK).
class DialogDriver {
public:
    // The driver must exist before the action is called and stay alive until it returns, since its
    // timer fires inside the modal's own event loop. The timer callback holds `this`, so the
    // object has to stay where it was built. Only one driver should live at a time; two would both
    // poll the same active modal, and either might answer it.
    DialogDriver(std::function<void(QDialog&)> fill, bool accept = true) : m_fill(std::move(fill)), m_accept(accept)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // With no modal open this is null, both casts then give null, and the tick does
            // nothing.
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                // Title and text are read before the click, which closes the box.
                boxes.push_back({box->windowTitle().toStdString(), box->text().toStdString()});
                box->button(QMessageBox::Ok)->click();
            } else if (auto* dialog = qobject_cast<WidgetDialog*>(modal)) {
                dialogs.push_back(dialog->windowTitle().toStdString());
                // The picture is taken before the fill, so it shows the dialog as it opens.
                if (const char* dir = std::getenv("VELMORA_SCREENSHOT_DIR"))
                    dialog->grab().save(QString(dir) + "/" + dialog->windowTitle() + ".png");
                // An empty function is allowed and means the dialog is answered with its defaults.
                if (m_fill) m_fill(*dialog);
                m_accept ? dialog->handleAccept() : dialog->handleCancel();
            }
        });
        m_timer.start(5);
    }
    std::vector<BoxCatcher::Box> boxes;
    std::vector<std::string> dialogs;

private:
    std::function<void(QDialog&)> m_fill;
    bool m_accept;
    QTimer m_timer;
};

std::map<std::string, std::string> valuesOf(DataStore& record)
{
    std::map<std::string, std::string> values;
    // The default is never seen, since the keys come from the record itself.
    for (const std::string& key : record.value_keys()) values[key] = record.value_get(key, "");
    return values;
}

std::map<std::string, std::string> withMerge(const std::string& merge, std::map<std::string, std::string> values)
{
    // Adds what the expected records have in common to the keys a test lists. `values` is a copy,
    // so a map of defaults can be used for several jobs without picking up these entries.
    values["Merge_Name"] = merge;
    values["VelmoraPath"] = dataRoot();
    values["User"] = qEnvironmentVariable("USER").toStdString();
    // The mark for the starting process is made by the same helper on a scratch record and read
    // back, so the expected value need not be spelled out here.
    DataStore launcher;
    Tools_Qt::startedHere_mark(launcher);
    values[JobInfo::StartedBy] = launcher.value_get(JobInfo::StartedBy, "");
    return values;
}

// A connection that holds shot gathers only.
struct ShotGathersOnly : EmptyDataset {
    ShotGathersOnly() : EmptyDataset(std::make_shared<DataStore>()) {}
    // The one answer that differs from EmptyDataset. The SEG-Y export test counts on this: with
    // shot gathers alone the station choices must stay hidden.
    bool has_shot_gathers() override { return true; }
};

}  // namespace

TEST(TabbedWindowSorts, SortJobsStartWithTheirRecords)
{
    auto window = windowOn("Sorts_Jobs");
    LaunchRecorder standIn;
    std::vector<std::string> args;

    {
        // The inner block ends this driver before the next one is created, so their timers do not
        // overlap.
        DialogDriver driver(nullptr);
        window->database_GeomSort();
        ASSERT_EQ(driver.boxes.size(), 1u);
        EXPECT_EQ(driver.boxes[0].title, " ");
        EXPECT_EQ(driver.boxes[0].text, "Sort running in separate process");
    }
    auto record = nextRecord(standIn, args);
    ASSERT_TRUE(record);
    EXPECT_EQ(args, std::vector<std::string>{"SingleCPU"});
    EXPECT_EQ(valuesOf(*record), withMerge("Sorts_Jobs", {{"ClassName", "GeometrySort"}}));

    // The CMP sort with its defaults, then with a typed name.
    const std::map<std::string, std::string> defaults = {{"ClassName", "CMPSort"}, {"lename", "EDITTHIS"},
                                                         {"leminoff", "0"},       {"lemaxoff", "20000"}};
    // The empty text stands for "type nothing": the first pass expects the default "EDITTHIS" in
    // "lename", the second "Sort_A", with the other values unchanged.
    for (const char* typed : {"", "Sort_A"}) {
        DialogDriver driver([typed](QDialog& d) {
            if (*typed) d.findChild<QLineEdit*>("lename")->setText(typed);
        });
        window->database_CMPSort();
        EXPECT_EQ(driver.dialogs, std::vector<std::string>{"Generate CMP sort"});
        record = nextRecord(standIn, args);
        ASSERT_TRUE(record);
        auto expected = withMerge("Sorts_Jobs", defaults);
        if (*typed) expected["lename"] = typed;
        EXPECT_EQ(valuesOf(*record), expected);
    }
    {
        DialogDriver driver(nullptr, false);
        window->database_CMPSort();
    }
    // The whole wait is spent when nothing starts, hence 300 ms here instead of the default 60000.
    EXPECT_FALSE(nextRecord(standIn, args, 300)) << "a cancelled dialog starts nothing";

    // Stack volumes: the stack dialog starts its own job, into the folder
    // it offers (the last one used).
    {
        auto stack = std::make_shared<DataStore>();
        stack->value_set("outpath", "/out/stacks");
        // The folder goes into the application's shared defaults before the dialog opens, because
        // the dialog takes its offered output path from there.
        VelmoraAppData::instance().defaults_get()->tree_set("stackvolume", stack);
        DialogDriver driver(nullptr);
        window->generate_stack_volumes();
        EXPECT_EQ(driver.dialogs, std::vector<std::string>{"Stack generation options"});
    }
    record = nextRecord(standIn, args);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->value_get("ClassName", ""), "VolumeStacker");
    EXPECT_EQ(record->value_get("Merge_Name", ""), "Sorts_Jobs");
}

TEST(TabbedWindowSorts, CmpExportNeedsASortAndHandsOverTheStream)
{
    auto window = windowOn("Sorts_Cmp");
    LaunchRecorder standIn;
    std::vector<std::string> args;
    {
        DialogDriver driver(nullptr);
        window->database_CMPSort_To_Segy();
        ASSERT_EQ(driver.boxes.size(), 1u);
        EXPECT_EQ(driver.boxes[0].title, "Cannot export");
        EXPECT_EQ(driver.boxes[0].text, "Create a CMP sort first");
        EXPECT_TRUE(driver.dialogs.empty());
    }
    // Refusing with a message is not enough; no job may have been started behind it.
    EXPECT_FALSE(nextRecord(standIn, args, 300));

    const std::string merge = dataRoot() + "/Merges/Sorts_Cmp";
    // These folders are made only now, because the refusal above depends on the merge having no
    // sort.
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(merge + "/SortCMP/Cmp_1")));
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(merge + "/Velocity/Vel_1")));
    struct Case {
        int velocityIndex;  // -1: left as it opens
        const char* velocity;
    };
    // The first pass leaves the velocity alone and expects an empty name in the record; the second
    // picks index 0 and expects the folder name "Vel_1".
    for (const Case& c : std::vector<Case>{{-1, ""}, {0, "Vel_1"}}) {
        SCOPED_TRACE(c.velocity);
        StreamEditorWidget* editor = nullptr;
        DialogDriver driver([&](QDialog& d) {
            editor = d.findChild<StreamEditorWidget*>();
            if (c.velocityIndex >= 0) d.findChild<QComboBox*>("Velocity")->setCurrentIndex(c.velocityIndex);
            d.findChild<QLineEdit*>("fsout")->setText("/out/cmp.sgy");
            // Checks while the dialog is up: the editor works on this merge's stream.
            ASSERT_TRUE(editor);
            // A failed assertion in this lambda leaves only the lambda. The driver still accepts
            // the dialog afterwards, so a missing editor cannot leave the action blocked.
            EXPECT_EQ(editor->m_sharedData->m_merge.get(), window->merge().get());
            EXPECT_EQ(editor->m_path.text(), merge + "/Streams/cmpexportsegy.stream");
        });
        // The output is kept because the action's own trace line is checked. Only one capture may
        // be active at a time, so it is fetched before the next pass starts another.
        testing::internal::CaptureStdout();
        window->database_CMPSort_To_Segy();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(driver.dialogs, std::vector<std::string>{"Export CMP sort to segy"});
        EXPECT_NE(out.find("TabbedWindow::database_CMPSort_To_Segy()"), std::string::npos) << out;
        auto record = nextRecord(standIn, args);
        ASSERT_TRUE(record);
        EXPECT_EQ(valuesOf(*record),
                  withMerge("Sorts_Cmp", {{"ClassName", "ExportCmpToSegy"}, {"Velocity", c.velocity},
                                          {"leMinOff", "3000"}, {"leMaxOff", "12000"}, {"leMinTime", "900"},
                                          {"leMaxTime", "1800"}, {"fsdict", ""}, {"fsout", "/out/cmp.sgy"}, {"sort", "Cmp_1"}}));
        // The stream travels as a buffer beside the text values, so the comparison above does not
        // cover it. Its length is checked before 12 bytes are read.
        const std::shared_ptr<Buffer> stream = record->buffer_get("Stream");
        ASSERT_TRUE(stream && stream->length() >= 12);
        EXPECT_EQ(bytesToHex(stream->data(), 12), "06 04 33 00 E8 03 00 00 00 00 00 00")
            << "an empty processing stream: magic, version, no items";
    }
}

TEST(TabbedWindowSorts, SegyExportOffersWhatTheMergeHas)
{
    const std::shared_ptr<Program_Merge> merge = geometryMerge("Sorts_Segy");
    // Connection and polygon are put on the merge before the window opens under the same name, as
    // the dialog's choices depend on them.
    merge->m_connections.push_back(std::make_shared<ShotGathersOnly>());
    auto twoPoints = std::make_shared<Polygon>();
    twoPoints->addPoint(0, 0);
    twoPoints->addPoint(1, 1);
    VELMORA_SETUP(merge->polygon_set(twoPoints));
    auto window = windowOn("Sorts_Segy");
    LaunchRecorder standIn;
    std::vector<std::string> args;

    // Both flags start as the opposite of what is expected, so a fill that never ran would fail
    // the checks.
    bool stationShown = true;
    bool polygonEnabled = true;
    // Held by pointer so that it can be ended before the second driver of this test starts
    // polling.
    auto driver = std::make_unique<DialogDriver>([&](QDialog& d) {
        stationShown = !d.findChild<QRadioButton*>("rad_station")->isHidden() ||
                       !d.findChild<QComboBox*>("cmb_station_col")->isHidden();
        polygonEnabled = d.findChild<QCheckBox*>("chk_poly_cmp_inside")->isEnabled();
        // Ticked although not offered: still stored as "0".
        d.findChild<QCheckBox*>("chk_poly_shot_inside")->setChecked(true);
        // Ticking the hidden station button also releases the shot button. The station choice is
        // not offered, so the record holds "0" for both; the untouched export further down has
        // "rad_shot" at "1".
        d.findChild<QRadioButton*>("rad_station")->setChecked(true);
        d.findChild<QCheckBox*>("chk_noise")->setChecked(true);
        d.findChild<QLineEdit*>("fsout")->setText("/out/x.sgy");
    });
    window->database_exportSegy();
    EXPECT_EQ(driver->dialogs, std::vector<std::string>{"Output SEGY file"});
    driver.reset();
    EXPECT_FALSE(stationShown);
    EXPECT_FALSE(polygonEnabled) << "a polygon of two points";
    auto record = nextRecord(standIn, args);
    ASSERT_TRUE(record);
    EXPECT_EQ(valuesOf(*record),
              withMerge("Sorts_Segy",
                        {{"ClassName", "ExportSegy"}, {"chk_maxgathers", "0"}, {"leMaxGathers", "100000"},
                         {"chk_sort_channel", "1"}, {"rad_shot", "0"}, {"rad_station", "0"},
                         {"chk_poly_shot_inside", "0"}, {"chk_poly_station_inside", "0"},
                         {"chk_poly_cmp_inside", "0"}, {"chk_convert", "0"}, {"chk_noise", "1"}, {"leNoise", "0.5"},
                         {"leNoisePercent", "10.0"}, {"cmb_shot_col", "ShotID"}, {"cmb_station_col", "StationID"},
                         {"leMinOff", "0"}, {"leMaxOff", "10000"}, {"leMaxSamplesPerTrace", "2000"},
                         {"leDecimation", "1"}, {"leFileCount", "1"}, {"fsdict", ""}, {"fsout", "/out/x.sgy"}}));

    // Untouched, on a shot table with "FFID": the shot gathers, sorted by FFID.
    VELMORA_SETUP(window->merge()->columns_write(window->merge()->shot_table(), {Hdr::FFID},
                                                 [](Table& t) { t.column_add(Hdr::FFID, ColumnType::Int32); }));
    // Only the output file is set here, so the remaining values are the dialog's own. The shot
    // column now follows the new table column: "FFID" where the first export had "ShotID".
    DialogDriver plain([](QDialog& d) { d.findChild<QLineEdit*>("fsout")->setText("/out/x.sgy"); });
    window->database_exportSegy();
    record = nextRecord(standIn, args);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->value_get("rad_shot", ""), "1");
    EXPECT_EQ(record->value_get("rad_station", ""), "0");
    EXPECT_EQ(record->value_get("cmb_shot_col", ""), "FFID");
    // Takes the test's connection off again, in case the merge is still held elsewhere after this
    // test.
    merge->m_connections.clear();
}

// Every number of the sort and export dialogs is bound to its job's
// declaration, and swept with texts the job cannot take.
TEST(TabbedWindowSorts, EveryFieldThatFeedsASortOrExportTakesTheJobsRange)
{
    auto window = windowOn("Sorts_Sweep");
    // Without a sort the CMP export shows a message instead of its dialog, and there would be no
    // fields to sweep.
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(dataRoot() + "/Merges/Sorts_Sweep/SortCMP/Cmp_1")));
    // Both export dialogs need an output file before they are accepted; the sort dialog has none
    // and gets no such step.
    const auto output = [](QWidget* d) { d->findChild<QLineEdit*>("fsout")->setText("/out/x.sgy"); };
    sweepDialogs({
        {"CMP sort", [&] { window->database_CMPSort(); }, nullptr},
        {"CMP sort to SEG-Y", [&] { window->database_CMPSort_To_Segy(); }, output},
        {"SEG-Y export", [&] { window->database_exportSegy(); }, output},
    });
}
