/*
 * Drives the line segment panel and the profile locations panel against a small test merge and
 * checks what comes out of them. For the first panel that is the merge's ipc_line signal, the text
 * written back into the edits and a datagram caught on a local socket. For the second it is the
 * location count, the stored state seen after reopening the merge, the signal_mod count and the
 * dialogs shown. Spies and scripted dialogs are set up before the action they observe, because a
 * spy records nothing emitted earlier.
 */
#include "qt/Shared/linesegmentwidget.h"

#include "data/ProgramLogic/ipc_sender.h"
#include "data/Shared/hdr.h"
#include "data/Shared/location.h"
#include "qt/Graphics/widgets.h"
#include "tests/data/ProgramLogic/ipc_testsupport.h"
#include "tests/data/ProgramLogic/small_merge_testing.h"
#include "tests/qt/Shared/import_refusal_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <limits>

using namespace Tarnwick;
using Tarnwick::Test::SmallMerge;

namespace {

// Matches the whole text exactly. The callers click the result directly, so a renamed button must
// be renamed in these tests too; the recorded failure tells which text was not found.
QPushButton* button(QWidget& w, const QString& text)
{
    for (QPushButton* b : w.findChildren<QPushButton*>())
        if (b->text() == text) return b;
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

void type(QLineEdit* edit, const QString& text)
{
    // setText() does not emit returnPressed, so the signal is emitted by hand to stand for the
    // user's Return key.
    edit->setText(text);
    Q_EMIT edit->returnPressed();
}

using Ends = std::vector<double>;

// Turns the arguments of one recorded ipc_line into numbers in signal order: X1, Y1, X2, Y2. The
// index must be below the spy's count, which is why the tests assert the count first.
Ends lineOf(const QSignalSpy& spy, int index)
{
    Ends l;
    for (const QVariant& v : spy.at(index)) l.push_back(v.toDouble());
    return l;
}

}  // namespace

TEST(LineSegmentWidget, TypedLineReachesTheMergeWithBadTextAsZero)
{
    SmallMerge merge;
    LineSegmentWidget w(merge.m_merge);
    QSignalSpy lines(merge.m_merge.get(), SIGNAL(ipc_line(double, double, double, double)));
    // Filling these three edits sends nothing; the one signal counted below comes from the Return
    // in the fourth.
    w.m_leX1->setText("10.5");
    w.m_leY1->setText("abc");
    w.m_leX2->setText("-3");
    testing::internal::CaptureStdout();
    type(w.m_leY2, "4e3");
    // The printed line carries the first and third arguments, here X1 and X2.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "emit_ipc_line 10.5 -3\n");
    ASSERT_EQ(lines.count(), 1);
    // "abc" is no number and becomes 0, while "4e3" is read as 4000, so exponents are accepted.
    EXPECT_EQ(lineOf(lines, 0), (Ends{10.5, 0, -3, 4000}));
    EXPECT_EQ(w.m_leY1->text(), "0") << "the value used is written back";
    // An edit refilled from the signal would show two decimals, "10.50"; the unchanged "10.5"
    // proves that it was left alone.
    EXPECT_EQ(w.m_leX1->text(), "10.5") << "the panel's own line does not come back into the edits";

    // A line announced by the merge shows with two decimals.
    merge->emit_ipc_line(1234.567, -0.004, 7, 1e6);
    EXPECT_EQ(w.m_leX1->text(), "1234.57");
    // Rounding -0.004 to two decimals gives zero but keeps the minus sign.
    EXPECT_EQ(w.m_leY1->text(), "-0.00");
    EXPECT_EQ(w.m_leX2->text(), "7.00");
    EXPECT_EQ(w.m_leY2->text(), "1000000.00");
}

TEST(LineSegmentWidget, SnapsBothEndsToTheNearestRows)
{
    SmallMerge merge(3, 4);  // stations at easting 1000, 1010, 1020, 1030; northing 5000
    LineSegmentWidget w(merge.m_merge);
    QSignalSpy lines(merge.m_merge.get(), SIGNAL(ipc_line(double, double, double, double)));
    w.m_leX1->setText("1011");
    w.m_leY1->setText("5003");
    w.m_leX2->setText("1040");
    w.m_leY2->setText("4990");
    testing::internal::CaptureStdout();
    button(w, "Snap endpoints to nearest receiver")->click();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(lines.count(), 1);
    // Easting 1011 is 1 away from 1010 and 9 from 1020. The second end, at 1040, lies past the
    // last station and takes that one, 1030.
    EXPECT_EQ(lineOf(lines, 0), (Ends{1010, 5000, 1030, 5000}));
    EXPECT_EQ(w.m_leX1->text(), "1010.00");
    EXPECT_EQ(w.m_leX2->text(), "1030.00");

    // Both ends nearest to one shot: a line of zero length there.
    w.m_leX1->setText("0");
    w.m_leX2->setText("1");
    testing::internal::CaptureStdout();
    button(w, "Snap endpoints to nearest shot")->click();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(lines.count(), 2);
    EXPECT_EQ(lineOf(lines, 1), (Ends{1000, 5000, 1000, 5000}));

    // No coordinates (no numbers), no nearest row: nothing changes.
    ASSERT_TRUE(merge->columns_write(merge->station_table(), {Hdr::Easting}, [](Table& stations) {
        // Every easting becomes NaN. A distance computed from NaN is NaN too and compares false
        // with any number, so no station can be the nearest.
        stations.column_set_double(Hdr::Easting, std::numeric_limits<double>::quiet_NaN());
    }));
    button(w, "Snap endpoints to nearest receiver")->click();
    EXPECT_EQ(lines.count(), 2);
}

TEST(LineSegmentWidget, BroadcastGoesToOtherProcessesOnly)
{
    QUdpSocket listener;
    // Port 0 lets the system choose a free port, which is read back below as the sender's
    // destination.
    ASSERT_TRUE(listener.bind(QHostAddress::LocalHost, 0));
    auto* udp = dynamic_cast<QtUDP_Sender*>(IPC_Sender::instance());
    ASSERT_NE(udp, nullptr);
    // Whatever the sender's child timers drive stays quiet during the test. The destination has to
    // be changed before the click, or the datagram would go elsewhere.
    for (QTimer* timer : udp->findChildren<QTimer*>()) timer->stop();
    udp->setDestination(QHostAddress::LocalHost, listener.localPort());

    SmallMerge merge;
    LineSegmentWidget w(merge.m_merge);
    QSignalSpy lines(merge.m_merge.get(), SIGNAL(ipc_line(double, double, double, double)));
    w.m_leX1->setText("1");
    w.m_leY1->setText("2");
    w.m_leX2->setText("x");
    w.m_leY2->setText("4.25");
    testing::internal::CaptureStdout();
    button(w, "Broadcast coordinates to other applications")->click();
    testing::internal::GetCapturedStdout();
    // The panel's own merge hears nothing of a broadcast, unlike a line typed with Return. Bad
    // text is still replaced by the 0 that is sent.
    EXPECT_EQ(lines.count(), 0);
    EXPECT_EQ(w.m_leX2->text(), "0");

    std::shared_ptr<DataStore> got;
    // Delivery is asynchronous, so the socket is polled. Each round drains all waiting datagrams
    // and passes over those that give no record or hold another event; asserting the wait
    // guarantees that `got` is set below.
    ASSERT_TRUE(Tarnwick::Test::waitUntil([&] {
        while (listener.hasPendingDatagrams()) {
            // The buffer takes the size of the waiting datagram, since readDatagram() drops
            // whatever does not fit.
            QByteArray bytes(static_cast<int>(listener.pendingDatagramSize()), 0);
            listener.readDatagram(bytes.data(), bytes.size());
            auto r = Tarnwick::Test::recordOf(bytes);
            if (r && r->value_get("Event_Type", "") == "Event_Line") got = r;
        }
        return got != nullptr;
    }));
    EXPECT_EQ(got->value_get("Merge_Name", ""), "M");
    // The fallback -999999 differs from all four expected values, so a missing key fails, even for
    // X2, whose expected value is 0.
    for (const auto& [key, value] : std::vector<std::pair<std::string, double>>{
             {"X1", 1}, {"Y1", 2}, {"X2", 0}, {"Y2", 4.25}})
        EXPECT_DOUBLE_EQ(got->value_get_double(key, -999999), value) << key;
}

TEST(ProfileLocationsWidget, ClearAndImportKeepLocationsOnCancel)
{
    SmallMerge merge;
    QTemporaryDir dir;
    const QString csv = dir.path() + "/profiles.csv";
    {
        // The inner scope closes the file, so its text is on disk before the import reads it. A
        // line of four fields starts a location and the pairs after it belong to that location,
        // which makes two here.
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("W1,100,200,5\n0,1500\n10,1800\nW2,300,400,6\n0,1600\n");
    }
    ProfileLocationsWidget w(merge.m_merge, false);
    EXPECT_EQ(w.m_plot, nullptr);
    QSignalSpy mods(&w, SIGNAL(signal_mod()));

    // Answers every question with `yes`.
    struct Dialogs : Tarnwick::Test::ScriptedDialogs {
        bool question(QWidget*, const QString& title, const QString& text) override
        {
            asked = title + "|" + text;
            return yes;
        }
        bool yes = false;
        QString asked;
    };
    // The test keeps its own pointer to the installed dialogs, so it can change the answer and
    // read the last question between imports.
    auto dialogs = std::make_shared<Dialogs>();
    AskUser::install(dialogs);
    // One file name is scripted. The first import uses it up, so the second finds none left and
    // counts as cancelled.
    dialogs->answers = {{csv}};
    w.profiles_import_csv();
    EXPECT_EQ(dialogs->asked, "Delete locations|Delete all current locations before import?");
    EXPECT_EQ(dialogs->calls.at(0).caption, "Profiles file name");
    EXPECT_EQ(merge->location_count(), 2);
    EXPECT_EQ(mods.count(), 1);

    // Yes to deleting, then a cancelled file dialog: the locations stay.
    dialogs->yes = true;
    w.profiles_import_csv();
    AskUser::install(nullptr);
    EXPECT_EQ(merge->location_count(), 2);
    EXPECT_EQ(mods.count(), 1);
    // Reopening checks the stored locations, not just those held in memory.
    EXPECT_EQ(merge.reopen()->location_count(), 2);

    ProfileLocationsWidget again(merge.m_merge, true);
    ASSERT_NE(again.m_plot, nullptr);
    QSignalSpy againMods(&again, SIGNAL(signal_mod()));
    button(again, "Clear")->click();
    EXPECT_EQ(againMods.count(), 1);
    EXPECT_EQ(merge->location_count(), 0);
    EXPECT_EQ(merge.reopen()->location_count(), 0) << "the emptied list is saved";

    // Switching the display is reported through the same signal as clearing the list, hence the
    // second count.
    again.m_chkDisplay->click();
    EXPECT_EQ(againMods.count(), 2);
}

// A file that gives no location (name, X, Y, elevation) is refused with one
// message naming it, whatever the answer to deleting the locations first:
// the merge's stored locations stay byte for byte.
TEST(ProfileLocationsWidget, ImportRefusesFilesWithoutLocations)
{
    SmallMerge merge;
    QTemporaryDir dir;
    Tarnwick::Test::ScriptedAskScope scope;
    scope.ask->answers = {{Tarnwick::Test::writeFixture(dir.filePath("good.csv"), "W1,100,200,5\n0,1500\n")}};
    ProfileLocationsWidget w(merge.m_merge, false);
    // One good import gives the merge a location to lose. The spy is made after it, so that its
    // own signal is not counted.
    w.profiles_import_csv();
    ASSERT_EQ(merge->location_count(), 1);
    QSignalSpy mods(&w, SIGNAL(signal_mod()));
    struct Case {
        const char* name;
        const char* file;  // null: no such file
        std::string text;
    };
    const Case cases[] = {
        {"semicolons", "semicolons.csv", Tarnwick::Test::kSemicolonLocationsCsv},
        {"header line only", "header.csv", "Name,Easting,Northing,Elevation\n"},
        {"pairs without a location", "pairs.csv", "0,1500\n10,1800\n"},
        {"empty file", "empty.csv", ""},
        {"missing file", nullptr, ""},
    };
    for (const Case& c : cases)
        for (const bool deleteFirst : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (deleteFirst ? ", delete first" : ""));
            const QString path = c.file ? Tarnwick::Test::writeFixture(dir.filePath(c.file), c.text)
                                        : dir.filePath("absent.csv");
            // Taken anew in each round, after the fixture is written and before the import, so a
            // difference can come from the import alone.
            const auto before = Tarnwick::Test::storedBytes(merge.m_folder);
            scope.ask->said.clear();
            scope.ask->yesNo = {deleteFirst};
            scope.ask->answers = {{path}};
            w.profiles_import_csv();
            EXPECT_EQ(scope.ask->boxes(),
                      std::vector<std::string>{"Cannot import locations / No profile location (name, X, Y, "
                                               "elevation) was read from " +
                                               path.toStdString() + ";\nthe locations are unchanged."});
            EXPECT_EQ(Tarnwick::Test::changedFiles(before, Tarnwick::Test::storedBytes(merge.m_folder)),
                      std::vector<std::string>{});
            EXPECT_EQ(merge->location_count(), 1);
            // The spy is not reset between rounds, so it must still read 0 after all ten (five
            // files, each with both answers).
            EXPECT_EQ(mods.count(), 0);
        }
    EXPECT_EQ(merge.reopen()->location_count(), 1);
}

TEST(ProfileLocationsWidget, DescribeOpensTheExplanation)
{
    SmallMerge merge;
    ProfileLocationsWidget w(merge.m_merge, false);
    QString title;
    // Scheduled before the click because the modal dialog holds up the test until it is closed.
    // The timer fires in the dialog's event loop, notes the title and rejects it; without a dialog
    // the title stays empty and the last check fails.
    QTimer::singleShot(0, [&title] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            title = d->windowTitle();
            d->reject();
        }
    });
    button(w, "Describe CSV format")->click();
    EXPECT_EQ(title, "Joint inversion explanation");
}
