#include "qt/Refraction/refractionseismicwidget.h"

#include "qt/Graphics/keymanagerwidgets.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "tests/data/Job/flow_testing.h"
#include "tests/qt/Refraction/refractionseismicwidget_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/testsupport.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QObject>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// The merge's geometry and selection signals, as text, in order.
struct MergeSignals {
    explicit MergeSignals(Program_Merge* merge)
    {
        auto add = [this](std::string s) { seen.push_back(std::move(s)); };
        using P = Program_Merge;
        QObject::connect(merge, &P::signal_station_killed, &context,
                         [add](int64_t id, bool k) { add("station_killed " + std::to_string(id) + " " + std::to_string(k)); });
        QObject::connect(merge, &P::signal_shot_killed, &context,
                         [add](int64_t id, bool k) { add("shot_killed " + std::to_string(id) + " " + std::to_string(k)); });
        QObject::connect(merge, &P::signal_station_polarity_flipped, &context,
                         [add](int64_t id) { add("station_flipped " + std::to_string(id)); });
        QObject::connect(merge, &P::signal_shot_polarity_flipped, &context,
                         [add](int64_t id) { add("shot_flipped " + std::to_string(id)); });
        QObject::connect(merge, &P::signal_traces_killed, &context, [add](std::vector<std::pair<int64_t, int64_t>> l, bool k) {
            std::string s = "traces_killed";
            for (const auto& [c, n] : l) s += " " + std::to_string(c) + ":" + std::to_string(n);
            add(s + " " + std::to_string(k));
        });
        QObject::connect(merge, &P::ipc_selectTrace, &context, [add](std::string m, int64_t shot, int64_t station) {
            add("selectTrace " + m + " " + std::to_string(shot) + " " + std::to_string(station));
        });
        QObject::connect(merge, &P::ipc_selectShot, &context,
                         [add](std::string m, int64_t id) { add("selectShot " + m + " " + std::to_string(id)); });
        QObject::connect(merge, &P::ipc_selectStation, &context,
                         [add](std::string m, int64_t id) { add("selectStation " + m + " " + std::to_string(id)); });
        QObject::connect(merge, &P::signal_picks_modified, &context, [add](std::shared_ptr<PickModData>) { add("picks"); });
    }
    QObject context;
    std::vector<std::string> seen;
};

void bind(RefractionSeismicWidget& picker, char letter, const char* action)
{
    LetterKeys::show(picker.m_hotKeyWidget->m_keyCombos[size_t(letter - 'A')], action);
}

void setMapMode(RefractionSeismicWidget& picker, int index) { picker.m_mapWidget->m_mouseCombo->setCurrentIndex(index); }

// A key press over trace i of the processed gather at time t.
void press(RefractionSeismicWidget& picker, int key, int32_t i, double t = 50.0)
{
    picker.m_plot->grab();
    picker.m_keyClickUIH->Key = key;
    picker.m_keyClickUIH->WorldX = picker.m_gather->getTrace(i, false)->m_displayPosition;
    picker.m_keyClickUIH->WorldY = t;
    testing::internal::CaptureStdout();
    picker.handleKeyClick(picker.m_keyClickUIH.get());
    testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(RefractionSeismicWidgetPicking, HotKeysActOnTheOtherSideOfTheTraceOnlyInTheSelectMode)
{
    SyntheticLine line;
    line.stations = 8;
    line.shots = 2;
    line.shotStep = 3;
    LineMerge m("PickKeys", line, true);
    ASSERT_TRUE(m.built);
    auto shotPicker = makePicker(m.merge, "Shot");
    auto stationPicker = makePicker(m.merge, "Station");
    show(*shotPicker);
    show(*stationPicker);
    clickMap(*shotPicker, line.easting(line.shotPoint(0)), 5000.0);
    clickMap(*stationPicker, line.easting(104), 5000.0);
    ASSERT_TRUE(shotPicker->m_gather);
    ASSERT_TRUE(stationPicker->m_gather);
    for (RefractionSeismicWidget* p : {shotPicker.get(), stationPicker.get()}) {
        bind(*p, 'K', Hdr::Action::KillShotStation);
        bind(*p, 'F', Hdr::Action::FlipPolarity);
        bind(*p, 'T', Hdr::Action::KillTrace);
        bind(*p, 'P', Hdr::Action::AddSinglePickNoSnap);
    }
    const std::string M = m.merge->mergeName();
    const auto ids = [](RefractionSeismicWidget& p, int32_t i) {
        return std::make_tuple(idAt(*p.m_gather, i, Hdr::ShotID), idAt(*p.m_gather, i, Hdr::StationID),
                               idAt(*p.m_gather, i, Hdr::ConnectionID), idAt(*p.m_gather, i, Hdr::Counter));
    };
    const auto n = [](int64_t v) { return std::to_string(v); };
    ASSERT_GE(std::get<2>(ids(*shotPicker, 2)), 0);

    // The expected signals name the trace under the key: S shot, R station,
    // C connection, N counter.
    // A killed trace is no longer found by the cursor, so each case has a
    // trace of its own.
    struct Case {
        bool shotSide;
        int mode;  // map mouse action: 0 select, 2 "Define line", 3 CMP
        int key;
        int32_t trace;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {true, 0, 'K', 2, {"station_killed R 1"}},
        {true, 0, 'F', 3, {"station_flipped R"}},
        {false, 0, 'K', 1, {"shot_killed S 1"}},
        {false, 0, 'F', 0, {"shot_flipped S"}},
        // In another map mode both go on to picking (a save without changes).
        {true, 2, 'K', 4, {"picks"}},
        {true, 2, 'F', 4, {"picks"}},
        {true, 0, 'T', 5, {"traces_killed C:N 1"}},
        {true, 2, Qt::Key_Escape, 6, {}},
        {true, 0, Qt::Key_Escape, 6, {"selectTrace " + M + " S R"}},
        {true, 3, Qt::Key_Escape, 6, {"selectTrace " + M + " S R"}},
        {false, 0, Qt::Key_Escape, 0, {"selectTrace " + M + " S R"}},
    };
    for (const Case& c : cases) {
        RefractionSeismicWidget& p = c.shotSide ? *shotPicker : *stationPicker;
        setMapMode(p, c.mode);
        p.m_selectedShotID = p.m_selectedStationID = -9999;
        const auto [shot, station, connection, counter] = ids(p, c.trace);
        std::vector<std::string> expected;
        for (std::string e : c.expected) {
            std::string out;
            for (char ch : e) {
                if (ch == 'S') out += n(shot);
                else if (ch == 'R') out += n(station);
                else if (ch == 'C') out += n(connection);
                else if (ch == 'N') out += n(counter);
                else out += ch;
            }
            expected.push_back(out);
        }
        MergeSignals signals(m.merge.get());
        press(p, c.key, c.trace);
        EXPECT_EQ(signals.seen, expected) << c.shotSide << " " << c.mode << " " << c.key;
        if (c.key == Qt::Key_Escape) {
            // The trace is selected in every mode (a broadcast reloads the
            // gather, being received here too).
            EXPECT_EQ(p.m_selectedShotID, shot);
            EXPECT_EQ(p.m_selectedStationID, station);
            if (c.mode == 2) {
                EXPECT_EQ(p.m_gather->m_currentTrace, c.trace);
            }
        }
        setMapMode(p, 0);
    }

    // A pick is saved through the merge in the pick edit version, so that
    // both pickers show it.
    {
        MergeSignals signals(m.merge.get());
        // The trace of the station the station picker shows.
        int32_t t = 0;
        while (t < shotPicker->m_gather->traceCount() &&
               idAt(*shotPicker->m_gather, t, Hdr::StationID) != stationPicker->m_mapWidget->ClickSelectedID)
            ++t;
        ASSERT_LT(t, shotPicker->m_gather->traceCount());
        const auto [pShot, pStation, c2, n2] = ids(*shotPicker, t);
        press(*shotPicker, 'P', t, 77.0);
        EXPECT_EQ(signals.seen, std::vector<std::string>{"picks"});
        EXPECT_NEAR(traceValue(shotPicker->m_gather, pShot, pStation, Hdr::Trace, Hdr::Pick_User), 77.0, 0.6);
        EXPECT_NEAR(traceValue(stationPicker->m_inputGather, pShot, pStation, Hdr::Trace, Hdr::Pick_User), 77.0,
                    0.6);
        const std::vector<double> stored = gatherValues(*m.merge, pShot, "Shot", Hdr::Pick_User);
        int found = 0;
        for (double v : stored) found += std::abs(v - 77.0) < 0.6 ? 1 : 0;
        EXPECT_EQ(found, 1);
        (void)c2;
        (void)n2;
    }

    // "Toggle picks visible" twice: hidden, then back with the panel's rows.
    bind(*shotPicker, 'V', Hdr::Action::TogglePicksVisible);
    const size_t layers = shotPicker->m_wiggles->m_pickEntries.size();
    ASSERT_GT(layers, 0u);
    press(*shotPicker, 'V', 0);
    EXPECT_FALSE(shotPicker->m_picksVisible);
    EXPECT_TRUE(shotPicker->m_wiggles->m_pickEntries.empty());
    press(*shotPicker, 'V', 0);
    EXPECT_TRUE(shotPicker->m_picksVisible);
    EXPECT_EQ(shotPicker->m_wiggles->m_pickEntries.size(), layers);

    // "Toggle DGF On/Off" flips the panel's switch and reloads through it.
    bind(*shotPicker, 'G', Hdr::Action::ToggleDGFOnOff);
    const bool on = shotPicker->m_dafWidget->m_chkOn->isChecked();
    press(*shotPicker, 'G', 0);
    EXPECT_NE(shotPicker->m_dafWidget->m_chkOn->isChecked(), on);

    // Without a processed gather a key does nothing.
    shotPicker->m_gather.reset();
    MergeSignals none(m.merge.get());
    shotPicker->handleKeyClick(shotPicker->m_keyClickUIH.get());
    shotPicker->handleMouseMove(shotPicker->m_mouseMoveUIH.get());
    shotPicker->handlePolyLine_Left(shotPicker->m_polyLineLeftUIH.get());
    EXPECT_TRUE(none.seen.empty());
    saveGrab(*stationPicker, "station_picker_keys.png");
}

TEST(RefractionSeismicWidgetPicking, IdBoxKillsBroadcastsAndSearch)
{
    SyntheticLine line;
    line.stations = 6;
    line.shots = 3;
    line.shotStep = 1;
    LineMerge m("PickIds", line);
    ASSERT_TRUE(m.built);
    auto picker = makePicker(m.merge, "Shot");
    show(*picker);
    const std::string M = m.merge->mergeName();

    const std::vector<int64_t> shots = tableIDs(*m.merge->shot_table());
    ASSERT_EQ(shots, (std::vector<int64_t>{1000, 1001, 1002}));
    // The first gather of the list is shown when the picker opens.
    ASSERT_TRUE(picker->m_gather);
    const auto opened = picker->m_gather;
    // Unreadable and out-of-range text in the ID box is read as the kill's
    // check reads it and left as typed (nothing more outside the select
    // mode), so that the kill still refuses it.
    setMapMode(*picker, 1);
    for (const QString typed : {"", "abc", "200000000", "-4"}) {
        picker->m_idEdit->setText(typed);
        picker->handleNewID();
        EXPECT_EQ(picker->m_idEdit->text(), typed) << typed.toStdString();
    }
    EXPECT_EQ(picker->m_gather, opened);
    // In the select mode Return on an empty box shows shot 1000.
    setMapMode(*picker, 0);
    picker->m_idEdit->setText("");
    testing::internal::CaptureStdout();
    picker->handleNewID();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(picker->m_mapWidget->ClickSelectedID, 1000);
    EXPECT_EQ(picker->m_idEdit->text(), "1000") << "the box shows the gather selected";
    ASSERT_TRUE(picker->m_gather);

    {
        MergeSignals signals(m.merge.get());
        // An ID that does not read or lies below the kill's range is refused
        // on the box, which keeps it, and nothing is killed: Return outside
        // the select mode reads the box and writes nothing into it.
        setMapMode(*picker, 1);
        {
            ScriptedAskScope scope;
            // Typed, Return (which moves to a gather), then the button.
            for (const QString typed : {"5", "abc"})
                for (const bool withReturn : {false, true}) {
                    picker->m_idEdit->setText(typed);
                    if (withReturn) {
                        testing::internal::CaptureStdout();
                        pressReturn(picker->m_idEdit);
                        testing::internal::GetCapturedStdout();
                    }
                    picker->handleKillSelected();
                    EXPECT_EQ(picker->m_idEdit->text(), typed);
                }
            ASSERT_EQ(scope.ask->said.size(), 4u);
            for (const Said& said : scope.ask->said) EXPECT_EQ(said.title, "Shot ID");
            EXPECT_TRUE(signals.seen.empty());
        }
        setMapMode(*picker, 0);
        // The next shot is shown after the kill.
        for (const auto& [typed, id] : std::vector<std::pair<QString, int64_t>>{{"1000", 1000}, {"1001", 1001}}) {
            picker->m_idEdit->setText(typed);
            testing::internal::CaptureStdout();
            picker->handleKillSelected();
            testing::internal::GetCapturedStdout();
            EXPECT_EQ(picker->m_idEdit->text(), QString::number(id + 1));
            EXPECT_EQ(picker->m_mapWidget->ClickSelectedID, id + 1);
        }
        picker->m_idEdit->setText("7");
        testing::internal::CaptureStdout();
        picker->handleBroadcastSelect();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(signals.seen, (std::vector<std::string>{"shot_killed 1000 1", "shot_killed 1001 1",
                                                          "selectShot " + M + " 1000"}));
        EXPECT_NE(out.find("RefractionSeismicWidget::ipc_selectShot() 2 " + M + " 1000"), std::string::npos);
    }
    // Another merge's selection only prints its arrival; outside the select
    // mode even the own merge's changes nothing, and broadcasting is off.
    picker->m_idEdit->setText("4200");
    testing::internal::CaptureStdout();
    picker->ipc_selectShot("Other", 7);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "RefractionSeismicWidget::ipc_selectShot() 1 Other 7\n");
    EXPECT_EQ(picker->m_idEdit->text(), "4200");
    setMapMode(*picker, 1);
    {
        MergeSignals signals(m.merge.get());
        testing::internal::CaptureStdout();
        picker->ipc_selectShot(M, shots[2]);
        picker->ipc_selectTrace(M, shots[2], 101);
        picker->handleBroadcastSelect();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(picker->m_idEdit->text(), "4200");
        EXPECT_EQ(picker->m_selectedShotID, shots[2]);
        EXPECT_TRUE(signals.seen.empty());
    }
    setMapMode(*picker, 0);
    testing::internal::CaptureStdout();
    picker->ipc_selectTrace(M, shots[2], 101);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(picker->m_idEdit->text(), QString::number(shots[2]));
    EXPECT_EQ(picker->m_mapWidget->ClickSelectedID, shots[2]);

    // Search: exact matches first, then those within 9 lines and points.
    picker->m_shotLineEdit->setText("1");
    picker->m_shotPointEdit->setText(QString::number(line.shotPoint(1)));
    picker->searchShot();
    ASSERT_EQ(picker->m_shotResultCombo->count(), 3);
    const auto label = [](int64_t id, const char* kind, int point) {
        return QString::number(id) + " (" + kind + ") 1 " + QString::number(point) + " 1";
    };
    EXPECT_EQ(picker->m_shotResultCombo->itemText(0), label(shots[1], "exact", line.shotPoint(1)));
    EXPECT_EQ(picker->m_shotResultCombo->itemText(1), label(shots[0], "close", line.shotPoint(0)));
    picker->m_shotResultCombo->setCurrentIndex(1);
    testing::internal::CaptureStdout();
    picker->searchSelectShot();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(picker->m_idEdit->text(), QString::number(shots[0]));
    // No match: an empty list, and "Select shot" does nothing.
    picker->m_shotLineEdit->setText("x");
    picker->m_shotPointEdit->setText("-2000000000");
    picker->searchShot();
    EXPECT_EQ(picker->m_shotLineEdit->text(), "0");
    EXPECT_EQ(picker->m_shotPointEdit->text(), "-1000000000");
    EXPECT_EQ(picker->m_shotResultCombo->count(), 0);
    picker->m_idEdit->setText("9");
    picker->searchSelectShot();
    EXPECT_EQ(picker->m_idEdit->text(), "9");
    saveGrab(*picker, "shot_picker_ids.png");
}

// A hand pick whose save into the merge's datasets fails is kept: its
// gather is held with the pick still modified, the failure is told once and
// the timer tries again quietly (past the error reporter's limit) until the
// pick lands on disk; closing meanwhile asks.
TEST(RefractionSeismicWidgetPicking, AFailedPickSaveIsHeldAndLandsOnTheTimer)
{
    const struct {
        const char* name;
        bool fullDisk;  // else a file stands where the merge's pick journal goes
    } cases[] = {{"the pick journal blocked", false}, {"a full disk", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SyntheticLine line;
        line.stations = 8;
        line.shots = 2;
        line.shotStep = 3;
        const std::string name = std::string("PickSaveFails") + (c.fullDisk ? "Full" : "Blocked");
        LineMerge m(name, line, true);
        ASSERT_TRUE(m.built);
        auto picker = makePicker(m.merge, "Shot");
        show(*picker);
        clickMap(*picker, line.easting(line.shotPoint(0)), 5000.0);
        ASSERT_TRUE(picker->m_gather);
        bind(*picker, 'P', Hdr::Action::AddSinglePickNoSnap);
        const int64_t shot = idAt(*picker->m_gather, 2, Hdr::ShotID);
        const auto storedPicks = [&] {
            testing::internal::CaptureStdout();
            Program_Merge reopened(name, VelmoraAppData::data_root(m.root), false, -9999);
            const std::vector<double> picks = gatherValues(reopened, shot, "Shot", Hdr::Pick_User);
            testing::internal::GetCapturedStdout();
            int near77 = 0;
            for (double v : picks) near77 += std::abs(v - 77.0) < 0.6 ? 1 : 0;
            return near77;
        };
        ASSERT_EQ(storedPicks(), 0);

        ScriptedAskScope scope;
        Reports reports;
        {
            std::vector<std::unique_ptr<FileInTheWay>> ways;
            std::unique_ptr<FullDisk> full;
            if (c.fullDisk) {
                full = std::make_unique<FullDisk>();
            } else {
                // Picks reach the datasets through the merge's pick journal:
                // a file in its way stops every pick write.
                ways.push_back(std::make_unique<FileInTheWay>(m.root + "/Merges/" + name + "/.pick_journal"));
            }
            press(*picker, 'P', 2, 77.0);
            picker->handleTimer();
            const size_t firstReports = reports.messages().size();
            for (int i = 0; i < 150; ++i) picker->handleTimer();
            EXPECT_EQ(reports.messages().size(), firstReports);
            EXPECT_TRUE(picker->m_pickSave.unsaved());
            EXPECT_FALSE(closeWithUnsavedEdits(picker.get()));
        }
        // On a full disk the window's options could not be saved either.
        std::vector<std::string> boxes;
        for (const std::string& b : scope.ask->boxes())
            if (b.find("window options") == std::string::npos) boxes.push_back(b);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].rfind("Cannot save / The picks could not be saved to " + m.root + "/Merges/" + name, 0), 0u)
            << boxes[0];
        ASSERT_EQ(scope.ask->of("question").size(), 1u);
        EXPECT_EQ(storedPicks(), 0);

        picker->handleTimer();
        EXPECT_FALSE(picker->m_pickSave.unsaved());
        EXPECT_EQ(storedPicks(), 1);
        EXPECT_TRUE(closeWithUnsavedEdits(picker.get()));
        EXPECT_EQ(scope.ask->boxes().size(), c.fullDisk ? 2u : 1u);
    }
}
