/*
 * Runs the database actions on small merges stored on disk and checks three things: what the user
 * is told, what the open tables hold and what a reopened merge reads back. An action shows its
 * dialogs before it returns, so the scripted answers are queued first, then the action is called,
 * and the recorded boxes, signals, launches or opened folders are read afterwards. Tests that edit
 * stored tables reopen the merge before acting on it, since the edit goes to the files and not to
 * the merge already in memory. Failed saves and damaged columns are brought about with real files
 * in the merge folder, and the reopened merge or the folder's checksums then show what reached the
 * disk.
 */
#include "qt/MergeManager/databaseactions.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/combostringlist.h"
#include "tests/data/ProgramLogic/small_merge_testing.h"
#include "tests/qt/MergeManager/merge_window_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/option_sweep_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/qt/Shell/shell_testing.h"
#include "tests/tools/damage_testing.h"
#include "tests/tools/foldersnapshot.h"
#include "tests/tools/model_folder_testing.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/setup_saves.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/merge_flags_testing.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::LaunchRecorder;
using Tarnwick::Test::ModalAnswers;
using Tarnwick::Test::SmallMerge;
using Tarnwick::Test::cellOf;

namespace {

// The Killed flags of consecutive IDs as text ("1100"), '?' for a row or
// column the table lacks.
std::string flags(const Table& t, int64_t firstId, int count)
{
    // The result has exactly count characters, one for each ID in ascending order, so a missing
    // row shows up as '?' at its own place and does not shift the flags after it.
    std::string out;
    for (int64_t id = firstId; id < firstId + count; ++id) {
        // The value is compared with exactly 0 and 1; anything else, a NaN included, falls through
        // to '?'.
        const double v = cellOf(t, id, Hdr::Killed);
        out += v == 0 ? '0' : v == 1 ? '1' : '?';
    }
    return out;
}

// Adds the points in the order given and checks nothing, so a test can also build a polygon with
// too few corners. The first corner is not repeated at the end: the rectangle below is four
// points.
std::shared_ptr<Polygon> polygonOf(const std::vector<std::pair<double, double>>& points)
{
    auto p = std::make_shared<Polygon>();
    for (const auto& [x, y] : points) p->addPoint(x, y);
    return p;
}

// Gives the index-th descendant of type T, counted from 0 over the whole widget tree, or nullptr
// when there are not that many. The tests use the result without a check, so the positions they
// pass depend on the order in which a dialog holds its fields; adding a field of the same type in
// front of them changes what a test fills in.
template <class T>
T* child(QWidget* w, int index = 0)
{
    const auto all = w->findChildren<T*>();
    return index < all.size() ? all[index] : nullptr;
}

}  // namespace

// Captures the folders the desktop is asked to open.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    // The handler is registered for the whole process and the "file" scheme: while this object
    // lives, a folder an action opens through QDesktopServices ends up in m_urls and no file
    // browser starts. Declare it before the action is called.
    OpenedUrls() { QDesktopServices::setUrlHandler("file", this, "open"); }
    // Gives "file" URLs back to the desktop, so that later tests in the same process are not
    // affected.
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler("file"); }
    // One entry per request, in order and with repeats, so the size also tells how often a folder
    // was opened.
    std::vector<QUrl> m_urls;
public Q_SLOTS:
    // Qt finds this slot by the name "open" passed to setUrlHandler, so the two have to be renamed
    // together; the compiler would not notice a mismatch. The lookup also needs the meta-object
    // code, which is why the .moc file is included further down.
    void open(const QUrl& url) { m_urls.push_back(url); }
};

// Covers the refusal of a polygon with two corners, for shots and for stations, and then a kill
// with a real rectangle, checked in memory, as a file and after a reopen.
TEST(DatabaseActions, KillShotsInsidePolygon)
{
    SmallMerge merge(4, 2);  // shots 1000..1003 at eastings 1000, 1010, 1020, 1030
    QWidget window;
    {
        // Two opposite corners would describe a box around shots 1000 and 1001, but as a polygon
        // they enclose nothing, so the action has to refuse and not kill by extent.
        VELMORA_SETUP(merge->polygon_set(polygonOf({{995, 4995}, {1015, 5005}})));
        ModalAnswers answers;
        // The last argument picks the table: true for shots, false for stations. The two titles
        // expected below follow from it.
        DatabaseActions::kill_inside_polygon(merge.m_merge, &window, true);
        DatabaseActions::kill_inside_polygon(merge.m_merge, &window, false);
        ASSERT_EQ(answers.m_seen.size(), 2u);
        EXPECT_EQ(answers.m_seen[0].title, "Cannot kill shots");
        EXPECT_EQ(answers.m_seen[0].text, "The polygon has 2 corners; it needs at least 3: draw it again (on a map of the merge, choose the "
              "mouse action \"Define polygon\" (its Options tab), click the polygon's corners and double-click "
              "to close it).");
        EXPECT_EQ(answers.m_seen[1].title, "Cannot kill stations");
        // A new small merge has no Killed column; its absence here shows that the refusal came
        // before the column was made.
        EXPECT_FALSE(merge->shot_table()->column_exists(Hdr::Killed));
    }
    // Eastings 995 to 1015 take in the shots at 1000 and 1010 and leave out those at 1020 and
    // 1030, hence "1100" below.
    VELMORA_SETUP(merge->polygon_set(polygonOf({{995, 4995}, {1015, 4995}, {1015, 5005}, {995, 5005}})));
    // The spy starts after the polygon is set, so the single signal counted below belongs to the
    // kill alone.
    QSignalSpy modified(merge.m_merge.get(), &Program_Merge::signal_database_modified);
    ModalAnswers answers;
    DatabaseActions::kill_inside_polygon(merge.m_merge, &window, true);
    EXPECT_TRUE(answers.m_seen.empty());
    EXPECT_EQ(modified.count(), 1);
    EXPECT_EQ(flags(*merge->shot_table(), 1000, 4), "1100");
    EXPECT_TRUE(VelmoraFileSystem::instance().file_exists(
        VelmoraAppData::root_path_of(merge.m_folder + "/ShotTable/Killed_column.bin")));
    // Drops what is in memory: the flags read next can only come from the stored column.
    merge.reopen();
    EXPECT_EQ(flags(*merge->shot_table(), 1000, 4), "1100");
}

TEST(DatabaseActions, DuplicateReportNamesItsFile)
{
    SmallMerge merge(3, 2);
    // The second argument chooses the stored table, true for shots and false for stations. Row 1
    // is shot 1001; its easting goes from 1010 to 1000.5, which puts it 0.5 from shot 1000 at
    // easting 1000.
    Tarnwick::Test::storedTableChange(merge.m_folder, true,
                                      [](Table& t) { t.putDouble(1, t.column_index(Hdr::Easting, -1), 1000.5); });
    merge.reopen();
    ModalAnswers answers;
    QWidget window;
    DatabaseActions::same_shot_locations(merge.m_merge, &window);
    const std::string file = merge.m_folder + "/shot_duplicates.txt";
    ASSERT_EQ(answers.m_seen.size(), 1u);
    EXPECT_EQ(answers.m_seen[0].title, "Output file");
    // The box text is the bare path of the report, with nothing around it.
    EXPECT_EQ(answers.m_seen[0].text.toStdString(), file);
    std::vector<std::string> lines;
    VelmoraFileSystem::instance().text_read(VelmoraAppData::root_path_of(file), lines, false);
    // The first shot of a group starts at the margin with its row and ID, and the shots near it
    // follow behind a tab with their distance. Shot 1002, at easting 1020, is near neither and
    // does not appear.
    EXPECT_EQ(lines, (std::vector<std::string>{"0, ID = 1000, Line = 1, Point = 100",
                                               "\t1, ID = 1001, Line = 1, Point = 101, Distance = 0.5"}));
}

// The list mixes entries of several forms, and the dialog is cancelled on the second call, so one
// test covers both the matching and the empty run.
TEST(DatabaseActions, EchosKillListKillsByPointNumberOrIndex)
{
    SmallMerge merge(4, 2);  // points 100..103, point index 1
    // The Killed column is created at 0 first, so a shot the list does not match reads '0' and not
    // '?'. Row 3, shot 1003 with point number 103, gets point index 5 while the others keep 1.
    Tarnwick::Test::storedTableChange(merge.m_folder, true, [](Table& t) {
        t.column_set_int32(Hdr::Killed, 0);
        t.putInt32(3, t.column_index(Hdr::PointIndex, -1), 5);
    });
    merge.reopen();
    const std::string list = merge.m_root + "/kills.txt";
    VELMORA_SETUP(
        VelmoraFileSystem::instance().text_save(VelmoraAppData::root_path_of(list), {"101, 102", "x12", "-5"}));

    Tarnwick::Test::ScriptedDialogsScope dialogs;
    // One entry per file dialog: the first call gets the list, the second gets no file, which
    // stands for Cancel.
    dialogs.dialogs->answers = {{QString::fromStdString(list)}, {}};
    QWidget window;
    // Both calls write to the same capture. GoogleTest allows one stdout capture at a time, so it
    // has to be fetched before another one begins.
    testing::internal::CaptureStdout();
    DatabaseActions::import_echos_kill_list(merge.m_merge, &window);
    // Cancelled: no lines, no change, the column still saved.
    DatabaseActions::import_echos_kill_list(merge.m_merge, &window);
    const std::string out = testing::internal::GetCapturedStdout();
    // The file has three lines holding four entries, two of them on the first line.
    EXPECT_NE(out.find("database_ImportEchosKillList  lines 3 m 4\n"), std::string::npos) << out;
    EXPECT_NE(out.find("database_ImportEchosKillList  lines 0 m 0\n"), std::string::npos) << out;
    // Stops here if no dialog was asked for, since the next check indexes the first call.
    ASSERT_FALSE(dialogs.dialogs->calls.empty());
    EXPECT_EQ(dialogs.dialogs->calls[0].caption, "File");
    merge.reopen();
    // Shots 1001 and 1002 match by their point numbers 101 and 102. Point 103 is not in the list;
    // shot 1003 is killed through its index 5, given as "-5". Shot 1000 has neither, and "x12"
    // kills nothing.
    EXPECT_EQ(flags(*merge->shot_table(), 1000, 4), "0111");
}

// One accepted name and two refused ones on the same merge. The copy goes to the shot table and to
// the station table, so both are read.
TEST(DatabaseActions, CopyColumnCleansTheNameAndRefusesIdColumns)
{
    SmallMerge merge(3, 3);
    QWidget window;
    // Builds the handler that fills the dialog and accepts it. The name is captured by value
    // because the handler runs later, inside the action, when the argument of this call is gone.
    auto setOutput = [](const QString& name) {
        return ModalAnswers::accept([name](WidgetDialog* d) {
            child<ComboStringList>(d, 0)->setCurrentText("Easting");
            child<ComboStringList>(d, 1)->setCurrentText(name);
        });
    };
    {
        ModalAnswers answers;
        // The leading space, the hyphen and the exclamation mark are dropped from the typed name,
        // which leaves "MyCol" as the column looked up below.
        answers.then(setOutput(" My-Col!"));
        DatabaseActions::copy_column(merge.m_merge, &window);
        // Only the dialog itself was shown; a refusal would have added a second box, as in the
        // cases further down.
        ASSERT_EQ(answers.m_seen.size(), 1u);
        EXPECT_EQ(answers.m_seen[0].title, "Copy column");
    }
    // The easting of shot 1001 is 1010, and that of station 2002, two steps of 10 from 1000, is
    // 1020.
    EXPECT_EQ(cellOf(*merge->shot_table(), 1001, "MyCol"), 1010.0);
    EXPECT_EQ(cellOf(*merge->station_table(), 2002, "MyCol"), 1020.0);

    struct Case {
        QString output;
        QString text;
    };
    // "ShotID" is a well-formed name but an ID column, while "-- !" has no character left once it
    // is cleaned. The two are refused with different texts.
    for (const Case& c : {Case{"ShotID", "Output column is not editable"},
                          Case{"-- !", "Output column too short, cannot have special characters"}}) {
        ModalAnswers answers;
        answers.then(setOutput(c.output));
        DatabaseActions::copy_column(merge.m_merge, &window);
        // The dialog comes first and the refusal second, so the message is at index 1.
        ASSERT_EQ(answers.m_seen.size(), 2u) << c.output.toStdString();
        EXPECT_EQ(answers.m_seen[1].title, "Cannot perform operation");
        EXPECT_EQ(answers.m_seen[1].text, c.text);
    }
    // The refused copy would have put an easting, 1010, in place of the ID.
    EXPECT_EQ(cellOf(*merge->shot_table(), 1001, "ShotID"), 1001.0);
}

// "Multiple column by constant" refuses on OK a factor that is no number
// (it was taken as 1), keeping the dialog open with the text; a number is
// applied as typed.
TEST(DatabaseActions, MultiplyRefusesAFactorThatIsNoNumber)
{
    // The cases share this merge, so the refused factors have to come before "2.5": once "Times"
    // has been made, the check that it does not exist could no longer hold.
    SmallMerge merge(3, 3);
    QWidget window;
    Tarnwick::Test::ScriptedAskScope ask;
    const struct {
        const char* factor;
        bool refused;
        double shot1001;  // "Times" of shot 1001 afterwards; 0 for no column
    } cases[] = {{"abc", true, 0}, {"", true, 0}, {"2x", true, 0}, {"2.5", false, 2525.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factor);
        // The scripted asks live across the loop, so the messages of the case before are dropped;
        // otherwise the count below would add up.
        ask.ask->said.clear();
        bool keptOpen = false;
        ModalAnswers answers;
        // Runs while the dialog is open, which is the only time its fields and its visibility can
        // be looked at; the result is carried out in keptOpen.
        answers.then([&](QWidget* w) {
            auto* d = qobject_cast<WidgetDialog*>(w);
            ASSERT_TRUE(d);
            child<ComboStringList>(d, 0)->setCurrentText("Easting");
            child<QLineEdit>(d, 0)->setText(c.factor);
            child<ComboStringList>(d, 1)->setCurrentText("Times");
            // Presses OK in code. For a refused factor the dialog stays as it is, and the next
            // line checks all of it: not accepted, still visible and the typed text untouched.
            d->handleAccept();
            keptOpen = !d->m_accepted && d->isVisible() && child<QLineEdit>(d, 0)->text() == c.factor;
            // A refused dialog is still running its modal loop; without the cancel,
            // multiply_column would not return.
            if (!d->m_accepted) d->handleCancel();
        });
        testing::internal::CaptureStdout();
        DatabaseActions::multiply_column(merge.m_merge, &window);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(keptOpen, c.refused);
        EXPECT_EQ(ask.ask->said.size(), c.refused ? 1u : 0u);
        if (c.refused) {
            if (!ask.ask->said.empty()) EXPECT_EQ(ask.ask->said[0].title, "Factor");
            EXPECT_FALSE(merge->shot_table()->column_exists("Times"));
        } else {
            // Shot 1001 has easting 1010, and 1010 times 2.5 is 2525.
            EXPECT_EQ(cellOf(*merge->shot_table(), 1001, "Times"), c.shot1001);
        }
    }
}

// The numbers of the smoothing, bad value and rotation dialogs are used as
// typed: a text that is no number or lies outside the field's range is
// refused on its field, the dialog keeps it, and the merge is not changed.
TEST(DatabaseActions, NumbersAreUsedAsTypedOrRefusedOnTheirField)
{
    SmallMerge merge(3, 3);
    // Marks every node of the coverage grid as covered. Without coverage the smoothing refuses
    // before it opens its dialog, and the field checks would not be reached.
    merge->model_grid()->array_bool(Hdr::RayPath_Coverage, false)->fill(true);
    QWidget window;
    using Action = void (*)(const DatabaseActions::Merge&, QWidget*);
    struct Case {
        Action action;
        const char* field;
        const char* typed;
    };
    // Both kinds of refusal appear: text that is not a number ("abc", empty) and numbers outside
    // the field's range ("5", "200000", "2e10", "400"). The radius 5 is refused and 25 is accepted
    // at the end, so the lower limit lies between the two.
    for (const Case& c : {Case{&DatabaseActions::smooth_column, "Smooth radius (ft/m)", "5"},
                          Case{&DatabaseActions::smooth_column, "Smooth radius (ft/m)", "abc"},
                          Case{&DatabaseActions::smooth_column, "Smoothed output shift", "200000"},
                          Case{&DatabaseActions::interpolate_bad, "Min valid", "abc"},
                          Case{&DatabaseActions::interpolate_bad, "Max valid", "2e10"},
                          Case{&DatabaseActions::obfuscate, "Angle, degrees from east", "400"},
                          Case{&DatabaseActions::obfuscate, "Angle, degrees from east", ""}}) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        // Read again for each case, because the rotation dialog would change this coordinate if
        // its angle were accepted.
        const double easting = cellOf(*merge->shot_table(), 1001, "Easting");
        Tarnwick::Test::ScriptedAskScope ask;
        // The same texts are handed over for the three dialogs. The smoothing needs its two output
        // names filled, so that the field under test is the one it complains about.
        const auto outcome = Tarnwick::Test::pressOkWith(
            [&] { c.action(merge.m_merge, &window); },
            {{"Output column, smoothed", "Smooth"}, {"Output column, short wavelength", "Short"}, {c.field, c.typed}});
        EXPECT_FALSE(outcome.closed);
        EXPECT_EQ(outcome.texts.at(c.field), c.typed);
        // One message, titled with the field's label: the user is told which number to correct,
        // and no second field is reported along with it.
        ASSERT_EQ(ask.ask->said.size(), 1u);
        EXPECT_EQ(ask.ask->said[0].title, c.field);
        EXPECT_FALSE(merge->shot_table()->column_exists("Smooth"));
        EXPECT_EQ(cellOf(*merge->shot_table(), 1001, "Easting"), easting);
    }
    // A radius in range is used as typed.
    Tarnwick::Test::ScriptedAskScope ask;
    ModalAnswers answers;
    answers.then(ModalAnswers::accept([](WidgetDialog* d) {
        Tarnwick::Test::setLabeledText(d, "Output column, smoothed", "Smooth");
        Tarnwick::Test::setLabeledText(d, "Output column, short wavelength", "Short");
        Tarnwick::Test::setLabeledText(d, "Smooth radius (ft/m)", "25");
    }));
    testing::internal::CaptureStdout();
    DatabaseActions::smooth_column(merge.m_merge, &window);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ask.ask->said.empty());
    EXPECT_TRUE(merge->shot_table()->column_exists("Smooth"));
    // The smoothed and the short-wavelength columns are each looked for in one table only:
    // "Smooth" with the shots, "Short" with the stations.
    EXPECT_TRUE(merge->station_table()->column_exists("Short"));
}

// A merge just imported has no ray coverage, so the smoothing (which keeps
// to the covered nodes) would save its input and an all-zero short
// wavelength: the user is told instead, and nothing is asked or saved.
TEST(DatabaseActions, SmoothWithoutCoverageIsRefused)
{
    // No coverage is filled in here, unlike in the test of the number fields above; that is the
    // one thing which makes the action refuse.
    SmallMerge merge(3, 3);
    QWidget window;
    Tarnwick::Test::ScriptedAskScope ask;
    ModalAnswers answers;
    DatabaseActions::smooth_column(merge.m_merge, &window);
    // Empty means the smoothing dialog was not opened at all; the refusal goes through the
    // scripted ask and is counted below.
    EXPECT_TRUE(answers.m_seen.empty());
    ASSERT_EQ(ask.ask->said.size(), 1u);
    EXPECT_EQ(ask.ask->said[0].title, "Cannot perform operation");
    EXPECT_FALSE(merge->shot_table()->column_exists("EDIT"));
    for (const char* table : {"/ShotTable/EDIT", "/StationTable/EDIT"})
        EXPECT_FALSE(VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(merge.m_folder + table)));
}

// The same action is run twice on one merge, answered No and then Yes, so the second half also
// shows that the refusal left it usable.
TEST(DatabaseActions, MoveToOriginalAsksFirst)
{
    SmallMerge merge(2, 2);
    // An initial easting of 0 is far from the current 1000 and 1010, so a move cannot be mistaken
    // for no change.
    Tarnwick::Test::storedTableChange(merge.m_folder, true,
                                      [](Table& t) { t.column_set_double(Hdr::Easting_Initial, 0.0); });
    auto shots = merge.reopen()->shot_table();
    QWidget window;
    // Created after the reopen, so that it watches the merge the action will be given.
    QSignalSpy modified(merge.m_merge.get(), &Program_Merge::signal_database_modified);
    {
        ModalAnswers answers;
        answers.then(ModalAnswers::button(QMessageBox::No));
        DatabaseActions::move_to_original(merge.m_merge, &window);
        ASSERT_EQ(answers.m_seen.size(), 1u);
        EXPECT_EQ(answers.m_seen[0].title, "Confirm move to original locations");
        EXPECT_EQ(answers.m_seen[0].text, "This overwrite all geometry corrections. Continue?");
    }
    // Still the easting from before the question: No neither moved the shot nor sent a signal.
    EXPECT_EQ(cellOf(*shots, 1001, Hdr::Easting), 1010.0);
    EXPECT_EQ(modified.count(), 0);
    ModalAnswers answers;
    answers.then(ModalAnswers::button(QMessageBox::Yes));
    DatabaseActions::move_to_original(merge.m_merge, &window);
    // Shot 1001 went from 1010 to the initial easting of 0.
    EXPECT_EQ(cellOf(*merge->shot_table(), 1001, Hdr::Easting), 0.0);
    EXPECT_GE(modified.count(), 2);
}

// The line numbers are worked out on a copy and land in the merge's rows in
// row order, stored; a save that fails is told once and leaves the numbers
// the disk holds. Station 2000, far off and last by point number, begins the
// second line.
TEST(DatabaseActions, LineNumbersAreStoredOrToldAsNotSaved)
{
    // A new merge for each pass, so the failing pass starts from the original line numbers and not
    // from those the first pass stored.
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "save fails" : "saved");
        SmallMerge merge(2, 4);
        // Row 0 is station 2000. Point number 110 puts it behind the other three, and easting 9000
        // puts it far away from them.
        Tarnwick::Test::storedTableChange(merge.m_folder, false, [](Table& t) {
            t.putInt32(0, t.column_index(Hdr::PointNumber, -1), 110);
            t.putDouble(0, t.column_index(Hdr::Easting, -1), 9000.0);
        });
        merge.reopen();
        QWidget window;
        Tarnwick::Test::ScriptedAskScope ask;
        testing::internal::CaptureStdout();
        {
            // Held by a pointer so that it exists in the failing pass only. It goes away at the
            // end of this block, before the merge is reopened, and the column can then be read as
            // usual.
            std::unique_ptr<Tarnwick::Test::FileInTheWay> inTheWay;
            if (fails)
                inTheWay = std::make_unique<Tarnwick::Test::FileInTheWay>(
                    merge.m_folder + "/StationTable/LineNumber_column.bin", true);
            Tarnwick::Test::Reports reports;
            DatabaseActions::generate_line_numbers(merge.m_merge, false, &window);
        }
        testing::internal::GetCapturedStdout();
        // Numbering starts at 1000. Stations 2001 to 2003 form the first line, and 2000, last by
        // point number, gets 1001 although it is the first row: the numbers go back to row order.
        // In the failing pass the stored value 1 stays.
        const std::vector<double> expected = fails ? std::vector<double>{1, 1, 1, 1}
                                                   : std::vector<double>{1001, 1000, 1000, 1000};
        // Fetches the table through the merge on every call, so the same lambda reads the tables
        // in memory now and the reopened ones at the end.
        const auto lines = [&] {
            std::vector<double> v;
            for (int64_t id = 2000; id < 2004; ++id) v.push_back(cellOf(*merge->station_table(), id, Hdr::LineNumber));
            return v;
        };
        EXPECT_EQ(lines(), expected);
        const std::vector<std::string> told = ask.ask->boxes();
        ASSERT_EQ(told.size(), fails ? 1u : 0u);
        // rfind with position 0 can only match at the start, so this tests the beginning of the
        // message and leaves the rest of its wording open.
        if (fails) EXPECT_EQ(told[0].rfind("Column not saved / ", 0), 0u) << told[0];
        merge.reopen();
        // The same expectation before and after the reopen: memory and disk agree whether or not
        // the save worked.
        EXPECT_EQ(lines(), expected);
    }
}

// "Unkill all shots" ("... stations") says so, asking nothing, when none is
// killed; otherwise it asks first (No changes nothing) and then says how
// many it unkilled, or, when the kills could not be saved, that they were
// not, and never that they were unkilled. Without a merge it says so.
TEST(DatabaseActions, UnkillAllAsksThenSaysWhatItDid)
{
    // Four shots and three stations, so that a mix-up of the two tables would show in the counts
    // and IDs.
    SmallMerge merge(4, 3);
    QWidget window;
    struct Case {
        bool shots;
        int64_t first;
        int count;
        const char* title;
        const char* folder;
        const char* none;
        const char* question;
        const char* done;
    } cases[] = {
        {true, 1000, 4, "Unkill all shots", "/ShotTable", "No shot of the merge \"M\" is killed: nothing was changed.",
         "Unkill the 2 killed shots of the merge \"M\"?", "2 shots unkilled."},
        {false, 2000, 3, "Unkill all stations", "/StationTable",
         "No station of the merge \"M\" is killed: nothing was changed.",
         "Unkill the 2 killed stations of the merge \"M\"?", "2 stations unkilled."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Looks the table up on each call. The merge is reopened within the loop, and a table kept
        // from before would show old flags.
        const auto table = [&] { return c.shots ? merge->shot_table() : merge->station_table(); };
        // Takes the IDs of the table the case is about; true sets the kill. It goes through the
        // merge's own kill functions, which also store the column.
        const auto kill = [&](std::vector<int64_t> ids) {
            VELMORA_SETUP(c.shots ? merge->geometry_kill_shots(ids, true) : merge->geometry_kill_stations(ids, true));
        };
        const std::string none = std::string(c.title) + " / " + c.none;
        const std::string done = std::string(c.title) + " / " + c.done;
        Tarnwick::Test::ScriptedAskScope ask;
        // Nothing has been killed yet in this table, so the action must report that and not ask.
        DatabaseActions::unkill_all(merge.m_merge, &window, c.shots);
        EXPECT_EQ(ask.ask->boxes(), std::vector<std::string>{none});
        EXPECT_TRUE(ask.ask->of("question").empty());

        // The first and the third ID are killed and the one between is not, which gives "101" and
        // the count of 2 in the expected texts.
        kill({c.first, c.first + 2});
        ask.ask->said.clear();
        // Answers are used in order: No for the first call, Yes for the second.
        ask.ask->yesNo = {false, true};
        DatabaseActions::unkill_all(merge.m_merge, &window, c.shots);
        EXPECT_EQ(flags(*table(), c.first, 3), "101");
        DatabaseActions::unkill_all(merge.m_merge, &window, c.shots);
        const std::string question = std::string(c.title) + " / " + c.question;
        // Both calls asked the same question, as the No changed nothing in between.
        EXPECT_EQ(ask.ask->of("question"), (std::vector<std::string>{question, question}));
        // boxes() leaves the questions out: the refused call added no box, and the accepted one
        // added only the final count.
        EXPECT_EQ(ask.ask->boxes(), std::vector<std::string>{done});
        merge.reopen();
        EXPECT_EQ(flags(*table(), c.first, 3), "000");

        // The save fails: told as such, not as done, and it stays true. The
        // flags in memory are those of the disk again, so that the next kill
        // (which stores the whole column) keeps the old kill and the reopened
        // merge reads it.
        kill({c.first + 1});
        ask.ask->said.clear();
        ask.ask->yesNo = {true};
        {
            // Stands where the Killed column is saved, for this block only. The kill further down
            // needs the path free again to store its flags.
            Tarnwick::Test::FileInTheWay inTheWay(merge.m_folder + c.folder + "/Killed_column.bin", true);
            Tarnwick::Test::Reports reports;
            DatabaseActions::unkill_all(merge.m_merge, &window, c.shots);
        }
        const std::vector<std::string> told = ask.ask->boxes();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].rfind("Kills not saved / ", 0), 0u) << told[0];
        EXPECT_EQ(ask.ask->of("critical").size(), 1u);
        // The kill of the middle ID is back in memory after the failed save. Had it stayed cleared
        // there, the next kill would have stored "001" and lost it on disk too.
        EXPECT_EQ(flags(*table(), c.first, 3), "010");
        // Adds the third ID to the kill that survived; "011" after the reopen shows that both were
        // stored.
        kill({c.first + 2});
        merge.reopen();
        EXPECT_EQ(flags(*table(), c.first, 3), "011");
    }
    Tarnwick::Test::ScriptedAskScope ask;
    // A null merge is a valid argument: the action answers with a box and returns.
    DatabaseActions::unkill_all(nullptr, &window, true);
    EXPECT_EQ(ask.ask->boxes(), std::vector<std::string>{"Unkill all shots / No merge is open: nothing was done."});
}

// "Recompute geometry corrections" asks first (the stored moves are
// replaced), then says how many shots and stations moved; a failed save is
// told as such. "Reload the Merge geometry tables" says what it read.
TEST(DatabaseActions, GeometryCorrectionsAndReloadSayWhatTheyDid)
{
    SmallMerge merge(3, 2);
    QWidget window;
    // Only the shots get an initial position of their own here, the same point for all three: they
    // now lie 0, 10 and 20 from it. The stations are left alone, which is why the summary counts 0
    // of them.
    Tarnwick::Test::storedTableChange(merge.m_folder, true, [](Table& t) {
        t.column_set_double(Hdr::Easting_Initial, 1000.0);
        t.column_set_double(Hdr::Northing_Initial, 5000.0);
    });
    auto shots = merge.reopen()->shot_table();
    const std::string title = "Recompute geometry corrections";
    Tarnwick::Test::ScriptedAskScope ask;
    ask.ask->yesNo = {false, true};
    DatabaseActions::update_geometry_corrections(merge.m_merge, &window);
    // 20 is the value the recomputation would store for shot 1002, so finding it here would mean
    // that the No was ignored.
    EXPECT_NE(cellOf(*shots, 1002, Hdr::DistanceMoved), 20.0) << "No changes nothing";
    DatabaseActions::update_geometry_corrections(merge.m_merge, &window);
    ASSERT_EQ(ask.ask->of("question").size(), 2u);
    EXPECT_EQ(ask.ask->of("question")[0].rfind(title + " / Recompute the distance and direction moved", 0), 0u);
    // Shots 1001 and 1002 lie 10 and 20 from their initial position 1000.
    EXPECT_EQ(ask.ask->boxes(), std::vector<std::string>{title + " / Geometry corrections recomputed and saved: 2 shots "
                                                                 "and 0 stations lie more than 1 from their initial "
                                                                 "positions."});
    // The reopened table shows that the distance was saved and not only worked out.
    EXPECT_EQ(cellOf(*merge.reopen()->shot_table(), 1002, Hdr::DistanceMoved), 20.0);

    ask.ask->said.clear();
    ask.ask->yesNo = {true};
    {
        // One blocked column file is enough for the whole action to be reported as not saved.
        Tarnwick::Test::FileInTheWay inTheWay(merge.m_folder + "/ShotTable/DistanceMoved_column.bin", true);
        Tarnwick::Test::Reports reports;
        DatabaseActions::update_geometry_corrections(merge.m_merge, &window);
    }
    ASSERT_EQ(ask.ask->boxes().size(), 1u);
    EXPECT_EQ(ask.ask->boxes()[0].rfind("Moves not saved / ", 0), 0u) << ask.ask->boxes()[0];

    ask.ask->said.clear();
    // Made after the last reopen and the failed save, so the signals counted are those of the
    // reload.
    QSignalSpy modified(merge.m_merge.get(), &Program_Merge::signal_database_modified);
    testing::internal::CaptureStdout();
    DatabaseActions::reload_geometry(merge.m_merge, &window);
    DatabaseActions::reload_geometry(nullptr, &window);
    testing::internal::GetCapturedStdout();
    // Comes from the first call; the second one has no merge to send it.
    EXPECT_GE(modified.count(), 1);
    EXPECT_EQ(ask.ask->boxes(),
              (std::vector<std::string>{"Reload the Merge geometry tables / The shot table (3 shots) and the station "
                                        "table (2 stations) of the merge \"M\" were read again from disk.",
                                        "Reload the Merge geometry tables / No merge is open: nothing was done."}));
}

// Over a table that was not read whole (a station column 50 rows longer
// than the table, or cut) the actions that write refuse, naming the column,
// and every stored byte stays: the moves are not recomputed from a missing
// easting, and no position is reset.
TEST(DatabaseActions, ActionsOverADamagedTableRefuseAndWriteNothing)
{
    QWidget window;
    // Adds 50 rows to a column of 3, which gives the 53 named in the expected message.
    const auto longer = [](const std::string& file) { Tarnwick::Test::columnFileLonger(file, 50); };
    // Keeps the first half of the file. It then holds no full set of rows to count, and the
    // expected text names the column without numbers.
    const auto cut = [](const std::string& file) {
        QFile f(QString::fromStdString(file));
        VELMORA_SETUP(f.resize(f.size() / 2));
    };
    struct Case {
        const char* what;
        std::function<void(const std::string&)> damage;
        const char* said;
    };
    for (const Case& c : {Case{"50 rows longer", longer, "StationTable column Easting is damaged: it holds 53 rows "
                                                          "where the table has 3"},
                          Case{"cut", cut, "StationTable column Easting is damaged"}}) {
        SCOPED_TRACE(c.what);
        SmallMerge merge(3, 3);
        c.damage(merge.m_folder + "/StationTable/Easting_column.bin");
        // Taken after the damage and before the reopen, so it covers both the opening of the merge
        // and the three actions: none of them may write, not even to repair the column.
        const auto before = Tarnwick::Test::folderChecksums(merge.m_folder);
        merge.reopen();
        Tarnwick::Test::ScriptedAskScope ask;
        // Yes is ready for the actions that ask, so an unchanged folder cannot be put down to a
        // question answered with No.
        ask.ask->yesNo = {true, true};
        testing::internal::CaptureStdout();
        {
            Tarnwick::Test::Reports reports;
            DatabaseActions::update_geometry_corrections(merge.m_merge, &window);
            DatabaseActions::unkill_all(merge.m_merge, &window, false);
            DatabaseActions::generate_line_numbers(merge.m_merge, false, &window);
        }
        testing::internal::GetCapturedStdout();
        // One box for each of the three actions, and no further box for a question or a result.
        ASSERT_EQ(ask.ask->boxes().size(), 3u);
        for (const std::string& box : ask.ask->boxes())
            EXPECT_EQ(box.rfind(std::string("Merge damaged / The merge \"M\" is damaged, and nothing was done:\n") +
                                    c.said,
                                0),
                      0u)
                << box;
        EXPECT_TRUE(Tarnwick::Test::folderChecksums(merge.m_folder) == before) << "a stored file was written";
    }
}

// Without a statics field the export of all statics would be the geometry
// alone: it says there was nothing to export and makes no folder. With one
// (a delay-time model's "Statics_Final") it opens the folder it wrote.
TEST(DatabaseActions, StaticsExportOpensItsFolderEvenWithHashInThePath)
{
    QTemporaryDir dir;
    // '#' and '?' start the fragment and the query of a URL. A path turned into a URL as plain
    // text would lose everything behind them, and the folder compared below would not match.
    const std::string root = dir.path().toStdString() + "/data #1?";
    QDir().mkpath(QString::fromStdString(root));
    // This merge is a temporary, gone at the end of the statement. The next line opens "M" by name
    // and root without passing tables, so it works from what was stored here.
    Program_Merge("M", VelmoraAppData::data_root(root), Tarnwick::Test::pointTable("Shot", 1, 3), Tarnwick::Test::pointTable("Station", 10, 3));
    auto merge = std::make_shared<Program_Merge>("M", VelmoraAppData::data_root(root), false, -9999);
    OpenedUrls opened;
    QWidget window;
    {
        ModalAnswers answers;
        EXPECT_FALSE(DatabaseActions::export_all_statics(merge, &window));
        ASSERT_EQ(answers.m_seen.size(), 1u);
        EXPECT_EQ(answers.m_seen[0].title, "Statics not exported");
        EXPECT_EQ(answers.m_seen[0].text,
                  "The merge has no statics field: there was nothing to export, and no folder was made.");
        // Besides the message, neither the export folder nor a request to open one may be left
        // behind.
        EXPECT_FALSE(QDir(QString::fromStdString(root + "/Merges/M/StaticsExport")).exists());
        EXPECT_TRUE(opened.m_urls.empty());
    }
    // Lays out a minimal delay-time model by hand: its folder, a description file, grid parts and
    // the two point tables.
    const std::string model = root + "/Merges/M/DelayTime/Final";
    VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(model)));
    VELMORA_SETUP(VelmoraFileSystem::instance().dataStore_save(
        VelmoraAppData::root_path_of(model + "/" + Hdr::DescriptionFile), std::make_shared<DataStore>()));
    Tarnwick::Test::writeModelGridParts(model);
    for (const auto& [name, first] : {std::make_pair("Shot", 1), std::make_pair("Station", 10)}) {
        auto table = Tarnwick::Test::pointTable(name, first, 3);
        // The column that makes the difference: with a "Statics_Final" in the model's tables the
        // same export now has a field to write.
        table->column_set_double("Statics_Final", 2.5);
        VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(model + "/" + name + "Table"), name).table_save(table, true));
    }
    std::string folder;
    {
        ModalAnswers answers;
        testing::internal::CaptureStdout();
        DatabaseActions::export_all_statics(merge, &window);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(answers.m_seen.size(), 1u);
        EXPECT_EQ(answers.m_seen[0].title, "Statics exported");
        const QString prefix = "Statics stored in path ";
        // Checked before the prefix is cut off; with another wording the rest would not be a path.
        ASSERT_TRUE(answers.m_seen[0].text.startsWith(prefix));
        folder = answers.m_seen[0].text.mid(prefix.size()).toStdString();
    }
    // The last part of the folder's path is also the start of each file name in it, so it is taken
    // from the path and need not be known beforehand.
    const std::string stamp = folder.substr(folder.rfind('/') + 1);
    EXPECT_EQ(folder.rfind(root + "/Merges/M/StaticsExport/", 0), 0u) << folder;
    for (const char* suffix : {"_legend.txt", "_shot.csv", "_station.csv"})
        EXPECT_TRUE(
            VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(folder + "/" + stamp + suffix)))
            << suffix;
    // Still 1 in total: the refused export at the start did not open anything.
    ASSERT_EQ(opened.m_urls.size(), 1u);
    EXPECT_EQ(opened.m_urls[0].toLocalFile().toStdString(), folder);

    // No shot or station reversed, moved or killed: said, and no folder.
    {
        ModalAnswers answers;
        DatabaseActions::export_geometry_modifications(merge, &window);
        ASSERT_EQ(answers.m_seen.size(), 1u);
        EXPECT_EQ(answers.m_seen[0].title, "Geometry updates not exported");
        EXPECT_EQ(answers.m_seen[0].text, "No shot or station is reversed in polarity, moved by more than 1 m or "
                                          "killed: there was nothing to export, and no folder was made.");
        EXPECT_FALSE(QDir(QString::fromStdString(root + "/Merges/M/GeometryModifications")).exists());
        // The count has not moved since the statics export, so no folder was opened for the empty
        // result.
        EXPECT_EQ(opened.m_urls.size(), 1u);
    }
    {
        // The three shots have IDs 1 to 3; killing one of them is enough to give the export
        // something to write.
        VELMORA_SETUP(merge->geometry_kill_shot(2, true));
        ModalAnswers answers;
        DatabaseActions::export_geometry_modifications(merge, &window);
        ASSERT_EQ(answers.m_seen.size(), 1u);
        EXPECT_EQ(answers.m_seen[0].title, "Geometry updates exported");
        const QString prefix = "Geometry updates stored in path ";
        ASSERT_TRUE(answers.m_seen[0].text.startsWith(prefix));
        const std::string geometry = answers.m_seen[0].text.mid(prefix.size()).toStdString();
        EXPECT_EQ(geometry.rfind(root + "/Merges/M/GeometryModifications/", 0), 0u) << geometry;
        ASSERT_EQ(opened.m_urls.size(), 2u);
        EXPECT_EQ(opened.m_urls[1].toLocalFile().toStdString(), geometry);
    }

    // Cancelling the column choice exports nothing and remembers nothing.
    ModalAnswers answers;
    answers.then(ModalAnswers::reject());
    DatabaseActions::export_statics_one_file(merge, &window, false);
    EXPECT_EQ(answers.m_seen.size(), 1u);
    EXPECT_EQ(opened.m_urls.size(), 2u);
    // The choice of columns is kept in the application's defaults, outside the merge. It must stay
    // unset after Cancel, or the next export would start from a choice nobody confirmed.
    EXPECT_TRUE(VelmoraAppData::instance().defaults_get()->stringList_get("Shot_StaticsColumns").empty());
}

// Answers the dialogs, then reads the records the jobs were started with. Fields the test does not
// touch are expected with the dialog's own defaults.
TEST(DatabaseActions, JobStartsCarryTheDialogValues)
{
    SmallMerge merge(2, 2);
    // Gives the merge a polygon, which makes the last check of the test mean something: the record
    // carries none although there is one.
    VELMORA_SETUP(merge->polygon_set(polygonOf({{0, 0}, {1, 0}, {1, 1}})));
    QWidget window;
    LaunchRecorder launches;
    {
        ModalAnswers answers;
        // The answers are queued in the order the dialogs open: export, unkill, and the unkill
        // that is cancelled.
        answers.then(ModalAnswers::accept([](WidgetDialog* d) {
            d->findChild<QLineEdit*>("path")->setText("/out/binary");
            Tarnwick::Test::screenshot(d, "f81_binary_subset");
        }));
        answers.then(ModalAnswers::accept([](WidgetDialog* d) { Tarnwick::Test::screenshot(d, "f81_unkill_traces"); }));
        answers.then(ModalAnswers::reject());
        DatabaseActions::export_binary_subset(merge.m_merge, &window);
        DatabaseActions::unkill_traces(merge.m_merge, &window);
        DatabaseActions::unkill_traces(merge.m_merge, &window);  // cancelled: nothing started
        // Three dialogs were shown but two records are expected below: the cancelled one has to
        // open without starting a job.
        EXPECT_EQ(answers.m_seen.size(), 3u);
    }
    const auto records = launches.take(2);
    ASSERT_EQ(records.size(), 2u);
    // The records are dereferenced next, so a launch without one ends the test here.
    ASSERT_TRUE(records[0].record && records[1].record);
    auto& binary = *records[0].record;
    EXPECT_EQ(records[0].argument(), "SingleCPU");
    // The default "?" tells a missing key from an empty value: "pickName" has to be present and
    // empty. The offsets 0 and 20000 are carried along although "chkOff" is 0.
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"ClassName", "BinaryPickFormatExport_Job"},
             {"Merge_Name", "M"},
             {"VelmoraPath", merge.m_root},
             {"chk_valid", "0"},
             {"chkOff", "0"},
             {"leMinOff", "0"},
             {"leMaxOff", "20000"},
             {"PickerShotPolygonRequirement", "0"},
             {"PickerStationPolygonRequirement", "0"},
             {"pickName", ""},
             {"path", "/out/binary"}})
        EXPECT_EQ(binary.value_get(key, "?"), value) << key;

    auto& unkill = *records[1].record;
    EXPECT_EQ(unkill.value_get("ClassName", ""), "TraceTableModification");
    EXPECT_TRUE(unkill.tree_exists("TraceUnkill"));
    // With "?" as the default, a method the dialog did not write fails the check and is not taken
    // for 0.
    for (const char* key : {"Offset_Method", "Polygon_ShotMethod", "Polygon_StationMethod", "Polygon_CdpMethod"})
        EXPECT_EQ(unkill.value_get(key, "?"), "0") << key;
    // The job takes the merge's own polygon.
    EXPECT_FALSE(unkill.buffer_exists("Polygon"));
}

#include "databaseactions_test.moc"

// The offsets of the binary subset export and of the trace unkill take
// their jobs' declared ranges, swept with texts the jobs cannot take.
TEST(DatabaseActions, OffsetsTakeTheJobsRanges)
{
    SmallMerge merge(2, 2);
    QWidget window;
    // Switches the combos that offer an offset range to using it. The text only picks out the
    // right combos; the entry set is always the one at index 1, so the order of the entries
    // matters here.
    const auto offsetsUsed = [](QWidget* d) {
        for (QComboBox* c : d->findChildren<QComboBox*>())
            if (c->findText("Use inside offset range") >= 0) c->setCurrentIndex(1);
    };
    // Each entry gives a name, the call that opens the dialog and a step that prepares it. The
    // export gets an output path and the unkill its offset range, so that the swept number fields
    // are in use.
    Tarnwick::Test::sweepDialogs({
        {"binary subset", [&] { DatabaseActions::export_binary_subset(merge.m_merge, &window); },
         [](QWidget* d) { d->findChild<QLineEdit*>("path")->setText("/out/binary"); }},
        {"unkill traces", [&] { DatabaseActions::unkill_traces(merge.m_merge, &window); }, offsetsUsed},
    });
}

// The GLI and binary exports refuse, on their output field and before any
// job starts, a place among the program's own files of the data root (as
// typed, through a link from outside, or relative), saying why; a place
// outside starts the job with it.
TEST(DatabaseActions, AnExportAmongTheProgramsOwnFilesIsRefusedOnItsField)
{
    SmallMerge merge(2, 2);
    QWidget window;
    const std::string root = VelmoraAppData::instance().velmoraPath().text();
    QTemporaryDir outside;
    const std::string away = outside.path().toStdString();
    // A link outside the data root that leads back into its Merges folder. A check on the typed
    // text alone would let a path through it pass.
    ASSERT_TRUE(QFile::link(QString::fromStdString(root + "/Merges"), QString::fromStdString(away + "/merges")));
    struct Case {
        const char* what;
        std::function<void()> open;
        // Serves twice: to find the line edit in the dialog, and as the key of the job record read
        // at the end.
        const char* field;  // the output field's object name
        std::string own;    // a place in a merge of the data root
        std::string taken;  // a place outside
    };
    const std::vector<Case> cases = {
        {"GLI3D", [&] { DatabaseActions::export_gli(merge.m_merge, &window); }, "file",
         root + "/Merges/M/DatasetConnections/id_1000.connection", away + "/picks.gli"},
        {"binary subset", [&] { DatabaseActions::export_binary_subset(merge.m_merge, &window); }, "path",
         root + "/Merges/M", away + "/binary"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tarnwick::Test::ScriptedAskScope scope;
        // A recorder for each case, so the launch counted below belongs to this dialog. The
        // refused attempts must not add to it.
        LaunchRecorder launches;
        ModalAnswers answers;
        answers.then([&](QWidget* w) {
            auto* d = qobject_cast<WidgetDialog*>(w);
            ASSERT_NE(d, nullptr);
            QLineEdit* edit = d->findChild<QLineEdit*>(c.field);
            ASSERT_NE(edit, nullptr);
            // The place as typed, the same kind of place reached through the link, and a relative
            // name, which is refused for a reason of its own.
            const std::pair<std::string, const char*> refused[] = {
                {c.own, "which holds the program's own files"},
                {away + "/merges/M/x", "which holds the program's own files"},
                {"picks", "a relative path"},
            };
            for (const auto& [text, why] : refused) {
                SCOPED_TRACE(text);
                // Each attempt must give exactly one message, so the one before it is dropped
                // first.
                scope.ask->said.clear();
                edit->setText(QString::fromStdString(text));
                // The dialog stays open after a refusal, which lets this one handler try the texts
                // one after the other and then go on with a valid place.
                d->m_button->click();
                EXPECT_FALSE(d->m_accepted);
                const auto messages = scope.ask->of("message");
                ASSERT_EQ(messages.size(), 1u);
                EXPECT_NE(messages[0].find(why), std::string::npos) << messages[0];
            }
            edit->setText(QString::fromStdString(c.taken));
            // Same button and same dialog as in the refused attempts: only the text has changed,
            // and now it is accepted.
            d->m_button->click();
            EXPECT_TRUE(d->m_accepted);
        });
        testing::internal::CaptureStdout();
        c.open();
        testing::internal::GetCapturedStdout();
        const auto records = launches.take(1);
        // Four presses of OK, one launch: only the accepted place started the job.
        ASSERT_EQ(records.size(), 1u);
        ASSERT_TRUE(records[0].record);
        // The job gets the path exactly as typed, not a resolved or completed form of it.
        EXPECT_EQ(records[0].record->value_get(c.field, ""), c.taken);
    }
}
