/*
 * Checks the hot-key panels by building real widgets, driving their combo boxes and reading back
 * what they show, what the application data holds in memory and what reaches disk. The picker
 * panel keeps named versions of its bindings in a controls file of its own, while the semblance,
 * basemap, horizon and painter panels use records in the shared defaults. Both stores belong to
 * the VelmoraAppData singleton and outlive a test, so each fixture clears its own before and
 * after. A panel fills an empty store when it is constructed, so stored values must be prepared
 * before the panel is built. The picking tests feed small synthetic gathers to the picker panel
 * and compare picks, change flags and kill signals with values worked out by hand.
 */
#include "qt/Graphics/keymanagerwidgets.h"

#include "data/Gather/gather.h"
#include "data/Gather/picker.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Graphics/graphics.h"
#include "qt/Shared/combostringlist.h"
#include "tests/qt/MergeManager/merge_window_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace Tarnwick;

namespace {

using List = std::vector<std::string>;
using Pairs = std::vector<std::pair<int64_t, int64_t>>;

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// Built afresh from m_homePath on each call. The tests write this path directly, so it has to stay
// the one the picker panel reads and writes.
std::string controlsFile() { return VelmoraAppData::instance().m_homePath + "/picker_controls.ds"; }

// The result of the removal is ignored, because the file not existing is just as good a starting
// point.
void removeControls() { QFile::remove(QString::fromStdString(controlsFile())); }

// The letter's combo, as the user sees it.
ComboStringList* keyCombo(PickerHotKeyWidget& panel, char letter)
{
    // Slot 0 is 'A', so the letter must be an upper-case one: 'a' - 'A' is 32, past the 26 combos.
    return panel.m_keyCombos[static_cast<size_t>(letter - 'A')];
}

// Chooses an entry as the user would (the combo's change signal runs).
void choose(ComboStringList* combo, const QString& text)
{
    const int i = combo->findText(text, Qt::MatchExactly);
    // A fatal assertion leaves only this helper; the calling test goes on and is marked as failed.
    ASSERT_GE(i, 0) << text.toStdString();
    // A combo emits no change signal when the index stays the same, so choosing the entry already
    // shown would store nothing.
    combo->setCurrentIndex(i);
}

// The letter goes to keyName() as a key code, which works because Qt's codes for the letter keys
// equal the upper-case ASCII values.
std::string action(PickerHotKeyWidget& panel, char letter) { return panel.keyName(letter).toStdString(); }

// Ten letters and the left button. The tests compare the whole map, so a surplus stored binding
// fails just as an absent one does.
const std::map<std::string, std::string> kDefaults = {
    {"A", "Add picks to the right"},
    {"B", "Kill picks to the left"},
    {"D", "Add picks to the left"},
    {"G", "Toggle DGF On/Off"},
    {"M", "Add single pick"},
    {"N", "Add picks, both directions"},
    {"P", "Flip polarity"},
    {"Q", "Move to predicted location (delay time)"},
    {"W", "Kill single pick"},
    {"Z", "Add picks nearest time 0"},
    {"LeftButton", "Multiline, add picks, snap to event"},
};

// Copies a record into a sorted map, so two records compare equal whatever order their keys were
// stored in, and a failed comparison prints all the values.
std::map<std::string, std::string> valuesOf(const std::shared_ptr<DataStore>& record)
{
    std::map<std::string, std::string> v;
    for (const auto& key : record->value_keys()) v[key] = record->value_get(key, "");
    return v;
}

// Starts each test without a controls file, so the first panel built writes the default version.
// The removal afterwards keeps one test's bindings out of the next.
class PickerHotKeys : public ::testing::Test {
protected:
    void SetUp() override { removeControls(); }
    void TearDown() override { removeControls(); }
};

// ---- bindings and versions -----------------------------------------------------------------

TEST_F(PickerHotKeys, FreshHomeWritesDefaultWithTheElevenBindings)
{
    // Constructing the panel is what creates the file, so it has to come before the read below.
    PickerHotKeyWidget panel(nullptr);
    const auto stored = fs().dataStore_read(VelmoraAppData::root_path_of(controlsFile()));
    ASSERT_EQ(stored->tree_keys(), List{"Default"});
    EXPECT_EQ(valuesOf(stored->tree_get("Default")), kDefaults);

    EXPECT_EQ(panel.m_combo_version->currentText(), "Default");
    EXPECT_EQ(panel.m_combo_leftButton->currentText(), "Multiline, add picks, snap to event");
    EXPECT_EQ(action(panel, 'W'), "Kill single pick");
    EXPECT_EQ(action(panel, 'K'), "");
    // The loop covers the letters only. Q is bound to the delay-time variant of this action, so a
    // mix-up between the two similar texts would show here.
    for (char c = 'A'; c <= 'Z'; ++c)
        EXPECT_NE(action(panel, c), "Move to predicted location (model-free)") << c;
    // The fixed keys, whatever the letters hold; other codes stand for nothing.
    const std::vector<std::pair<int, std::string>> fixed = {{Qt::Key_Space, "Move to next group"},
                                                            {Qt::Key_Right, "Move to next group"},
                                                            {Qt::Key_Left, "Move to prior group"},
                                                            {Qt::Key_Up, "Move to next gather"},
                                                            {Qt::Key_Down, "Move to prior gather"},
                                                            {Qt::Key_F1, ""},
                                                            {'a', ""}};
    // The code of 'a' is 97 while Qt's A key is 65, so a lower-case code matches no binding even
    // though A is bound.
    for (const auto& [key, name] : fixed) EXPECT_EQ(panel.keyName(key).toStdString(), name) << key;
    EXPECT_EQ(PickerHotKeyWidget::keyActions().size(), 38);
}

TEST_F(PickerHotKeys, DamagedFileReadsAsEmptyAndGetsTheDefaults)
{
    {
        // The enclosing block closes the file, and so flushes the text, before the panel reads it.
        QFile f(QString::fromStdString(controlsFile()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("garbage, not a record");
    }
    // Has to exist before the panel, because the damaged file is reported while the panel is being
    // constructed.
    Tarnwick::Test::Reports reports;
    PickerHotKeyWidget panel(nullptr);
    ASSERT_EQ(reports.messages().size(), 1u);
    EXPECT_TRUE(reports.any("Damaged picker controls file"));
    bool ok = false;
    // The ok flag shows that the garbage was replaced by a readable record, not merely covered by
    // defaults in memory.
    const auto stored = fs().dataStore_read(VelmoraAppData::root_path_of(controlsFile()), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(valuesOf(stored->tree_get("Default")), kDefaults);
    EXPECT_EQ(action(panel, 'A'), "Add picks to the right");
}

TEST_F(PickerHotKeys, StoredActionsMatchIgnoringCaseAndUnknownOnesShowTheEmptyEntry)
{
    auto file = std::make_shared<DataStore>();
    // The node belongs to the file record: values set on it are saved with the file below, with no
    // separate step to attach it.
    auto version = file->tree_get("Default");
    version->value_set("A", "Dance a jig");
    version->value_set("K", "kill TRACE");
    version->value_set("LeftButton", "multiline, add picks, NO snap");
    ASSERT_TRUE(fs().dataStore_save(VelmoraAppData::root_path_of(controlsFile()), file));

    Tarnwick::Test::Reports reports;
    PickerHotKeyWidget panel(nullptr);
    EXPECT_TRUE(reports.messages().empty());
    // Entry 0 is the empty one, where a stored text that matches no action ends up. K and the left
    // button, stored in odd case, show the action's own spelling instead.
    EXPECT_EQ(keyCombo(panel, 'A')->currentIndex(), 0);
    EXPECT_EQ(action(panel, 'A'), "");
    EXPECT_EQ(action(panel, 'K'), "Kill trace");
    EXPECT_EQ(panel.m_combo_leftButton->currentText(), "Multiline, add picks, no snap");
    // Showing stored values saves nothing: the unknown text stays stored.
    EXPECT_EQ(
        fs().dataStore_read(VelmoraAppData::root_path_of(controlsFile()))->tree_get("Default")->value_get("A", ""),
        "Dance a jig");
}

TEST_F(PickerHotKeys, ChangeInOnePanelShowsInEveryPanelAtOnce)
{
    PickerHotKeyWidget first(nullptr);
    PickerHotKeyWidget second(nullptr);
    int changes = 0;
    // Only the first panel is watched, so the count tells its own announcements apart from updates
    // that arrive from the second panel.
    QObject::connect(&first, &PickerHotKeyWidget::hotKeysChanged, [&] { ++changes; });

    choose(keyCombo(first, 'K'), "Kill trace");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(action(second, 'K'), "Kill trace");
    EXPECT_EQ(keyCombo(second, 'K')->currentText(), "Kill trace");
    EXPECT_EQ(
        fs().dataStore_read(VelmoraAppData::root_path_of(controlsFile()))->tree_get("Default")->value_get("K", ""),
        "Kill trace");

    choose(second.m_combo_leftButton, "Multiple line segment, kill picks");
    EXPECT_EQ(first.m_combo_leftButton->currentText(), "Multiple line segment, kill picks");
    EXPECT_EQ(changes, 1);  // only the panel that saved tells its window
}

TEST_F(PickerHotKeys, NewVersionAsksForANameAndCopiesTheCurrentBindings)
{
    Tarnwick::Test::ScriptedAskScope scope;
    PickerHotKeyWidget first(nullptr);
    PickerHotKeyWidget second(nullptr);
    choose(keyCombo(first, 'K'), "Kill trace");

    // Cancel and an empty name do nothing.
    first.new_version();
    // The call above ran with no scripted text, which stands for a cancelled dialog. An empty
    // string stands for a dialog accepted without a name; both must leave the version list alone.
    scope.ask->texts = {""};
    first.new_version();
    EXPECT_EQ(VelmoraAppData::instance().pickerControls_versions(), List{"Default"});

    scope.ask->texts = {"Fast"};
    first.new_version();
    // Three prompts in all: the cancelled one, the empty name and "Fast". Index 2 is therefore the
    // prompt that created the version.
    ASSERT_EQ(scope.ask->of("text").size(), 3u);
    EXPECT_EQ(scope.ask->of("text")[2], "New picker control version / Version name");
    EXPECT_EQ(VelmoraAppData::instance().pickerControls_versions(), (List{"Default", "Fast"}));
    EXPECT_EQ(first.m_combo_version->currentText(), "Fast");
    EXPECT_EQ(action(first, 'K'), "Kill trace");

    // "K" unbound in "Fast"; the other panel stays on "Default" until it
    // switches.
    choose(keyCombo(first, 'K'), "");
    EXPECT_EQ(action(second, 'K'), "Kill trace");
    // Reloading keeps the panel's own choice of version; it does not follow the first panel to
    // "Fast".
    second.reload_version();
    EXPECT_EQ(second.m_combo_version->currentText(), "Default");
    choose(second.m_combo_version, "Fast");
    EXPECT_EQ(keyCombo(second, 'K')->currentIndex(), 0);
    EXPECT_EQ(action(second, 'K'), "");

    // An existing name is overwritten with the current bindings.
    choose(second.m_combo_version, "Default");
    // "Fast" has K unbound at this point while "Default" binds it to "Kill trace". Finding that
    // text under "Fast" afterwards proves that the overwrite took the bindings of the version on
    // show.
    scope.ask->texts = {"Fast"};
    second.new_version();
    EXPECT_EQ(VelmoraAppData::instance().pickerControls_get("Fast")->value_get("K", ""), "Kill trace");
    EXPECT_EQ(action(second, 'K'), "Kill trace");
}

TEST_F(PickerHotKeys, PolyLineKeysFollowTheLettersBoundToLineActions)
{
    PickerHotKeyWidget panel(nullptr);
    choose(keyCombo(panel, 'C'), "PolyLine - Add (or start)");
    choose(keyCombo(panel, 'E'), "PolyLine - finish, add picks, snap to event");
    choose(keyCombo(panel, 'F'), "PolyLine - finish, killing picks");
    choose(keyCombo(panel, 'H'), "PolyLine - finish, killing traces");
    // Bound to the same action as H on purpose, to settle which of two letters the line handler
    // gets.
    choose(keyCombo(panel, 'J'), "PolyLine - finish, killing traces");
    auto line = std::make_shared<PolyLineUIH>();
    // A leftover value that the call must clear: no letter is bound to finishing without snap, so
    // the key has to become -9999 and not keep 'X'.
    line->Key_EndPick_NoSnap = 'X';
    panel.setPolyLineKeys(line);
    EXPECT_EQ(line->Key_Add, 'C');
    EXPECT_EQ(line->Key_EndPick_Snap, 'E');
    EXPECT_EQ(line->Key_EndPick_NoSnap, -9999);
    EXPECT_EQ(line->Key_EndPick_Alt1, 'F');
    EXPECT_EQ(line->Key_EndPick_Alt2, 'J');  // the later letter wins
}

// ---- the pick event of the merge -------------------------------------------------------------

TEST_F(PickerHotKeys, PickEventIsStoredInTheMergeDescription)
{
    auto merge = Tarnwick::Test::squareMerge("HotKeysEvent", false);
    PickerHotKeyWidget first(merge);
    PickerHotKeyWidget second(merge);
    EXPECT_EQ(first.m_combo_event->currentText(), "Peak");

    choose(first.m_combo_event, "Trough");
    // The choice must reach both the merge's record in memory and the description file, which is
    // read afresh below.
    EXPECT_EQ(merge->dataStore()->value_get("PickEvent", ""), "Trough");
    EXPECT_EQ(fs().dataStore_read(merge->path_description())->value_get("PickEvent", ""),
              "Trough");
    EXPECT_EQ(second.m_combo_event->currentText(), "Trough");

    // An event the panel does not offer leaves the combo as it is.
    merge->dataStore()->value_set("PickEvent", "Sideways");
    // The value was set behind the panels' backs, so the signal is raised by hand to make them
    // look at it.
    Q_EMIT merge->signal_pick_event();
    EXPECT_EQ(second.m_combo_event->currentText(), "Trough");

    PickerHotKeyWidget without(nullptr);
    choose(without.m_combo_event, "MinusToPlus");
    // A panel built without a merge has nowhere to store its event, so the merge keeps the value
    // set by hand above.
    EXPECT_EQ(merge->dataStore()->value_get("PickEvent", ""), "Sideways");
}

// ---- picking -------------------------------------------------------------------------------------------

// Traces of `samples` samples at 2 ms with one positive Gaussian wavelet
// (width 6 ms) peaking at peaks[i]; display position i, in view and drawn.
std::shared_ptr<Gather> wavelets(const std::vector<double>& peaks, int samples)
{
    auto g = Gather::create(nullptr, nullptr, 0.0f, 2.0f, samples);
    for (size_t i = 0; i < peaks.size(); ++i) {
        Trace& t = *g->newTrace();
        for (int k = 0; k < samples; ++k) {
            // Sample k lies at 2k ms. With a peak at 200 ms, k = 100 gives d = 0 and the value 1,
            // and k = 103 gives d = 1 and about 0.37. The wavelet is positive throughout, so it
            // holds a peak but no trough.
            const double d = (2.0 * k - peaks[i]) / 6.0;
            t.m_samples->m_data[k] = static_cast<float>(std::exp(-d * d));
        }
        t.prepareSamples();
        t.m_displayPosition = static_cast<double>(i);
        // Being in view and being drawn are separate states. fiveTraces() clears them separately
        // to get a trace that is in view but hidden and one that is out of view.
        t.m_visible = 1;
        t.m_displayed = true;
    }
    return g;
}

// x is a display position, so 0.4 lies between the first two traces, and t is a time in ms as
// shown on screen.
std::shared_ptr<KeyClickUIH> keyAt(int key, double x, double t)
{
    auto k = std::make_shared<KeyClickUIH>();
    k->Key = key;
    k->WorldX = x;
    k->WorldY = t;
    return k;
}

std::shared_ptr<PolyLineUIH> lineThrough(const std::vector<std::pair<double, double>>& points)
{
    auto line = std::make_shared<PolyLineUIH>(1, false, true);
    line->Points = points;
    // The same finish code serves both adding and killing lines in these tests, because for a
    // left-button line the entry chosen in the panel's combo decides what happens.
    line->EventCode = 1000;
    return line;
}

// Gives the indices of the traces whose pick is flagged as changed. Pick calls drop the flags of
// the call before, so the set describes the latest call only.
std::set<int> modified(Gather& g)
{
    std::set<int> s;
    for (int i = 0; i < g.traceCount(); ++i)
        if (g.getTrace(i, false)->getFlag(Hdr::PickModified, false)) s.insert(i);
    return s;
}

std::vector<double> picks(Gather& g)
{
    std::vector<double> v;
    const int slot = g.headerIndex("Trace", "Pick_User");
    // Without the pick column each trace reports -1, so the result still has one entry per trace.
    for (int i = 0; i < g.traceCount(); ++i) v.push_back(slot < 0 ? -1.0 : g.getTrace(i, false)->getHeader(slot));
    return v;
}

TEST_F(PickerHotKeys, KnownAnswerOnTwentyFourTraces)
{
    std::vector<double> peaks;
    // Peaks run from 200 to 660 ms in steps of 20, well inside the 400 samples, which end at 798
    // ms.
    for (int i = 0; i < 24; ++i) peaks.push_back(200.0 + 20.0 * i);
    auto gather = wavelets(peaks, 400);
    auto merge = Tarnwick::Test::squareMerge("HotKeysKnown", false);
    PickerHotKeyWidget panel(merge);
    ASSERT_EQ(panel.m_combo_event->currentText(), "Peak");

    // The key is pressed left of trace 0 with A at its default, "Add picks to the right", so the
    // walk covers all 24 traces. The last peak lies 460 ms below the cursor time, yet its pick
    // must land within 1 ms of it.
    EXPECT_TRUE(panel.pick_single(gather, keyAt('A', -0.5, 200.0), "Trace", "Pick_User"));
    const auto tracked = picks(*gather);
    for (int i = 0; i < 24; ++i) EXPECT_NEAR(tracked[static_cast<size_t>(i)], peaks[static_cast<size_t>(i)], 1.0) << i;
    EXPECT_EQ(modified(*gather).size(), 24u);

    choose(panel.m_combo_leftButton, "Multiline, add picks, no snap");
    // The line climbs 60 ms over 3 positions, 20 ms per trace. Trace 1 lies 0.5 past the start and
    // gets 100 + 10 = 110 ms, then 130 and 150 follow. Traces 0 and 4 lie beyond the ends and keep
    // their tracked picks.
    EXPECT_TRUE(panel.pick_poly(gather, lineThrough({{0.5, 100.0}, {3.5, 160.0}}), "Trace", "Pick_User"));
    const auto lined = picks(*gather);
    EXPECT_EQ(modified(*gather), (std::set<int>{1, 2, 3}));
    EXPECT_NEAR(lined[1], 110.0, 1e-9);
    EXPECT_NEAR(lined[2], 130.0, 1e-9);
    EXPECT_NEAR(lined[3], 150.0, 1e-9);
    EXPECT_EQ(lined[0], tracked[0]);
    EXPECT_EQ(lined[4], tracked[4]);

    // A killed trace is reported by its ConnectionID and Counter values, so both headers must be
    // on the gather before the line is drawn.
    const int conn = gather->headerIndexAdd("Trace", "ConnectionID", 3);
    const int counter = gather->headerIndexAdd("Trace", "Counter", 3);
    for (int i = 0; i < 24; ++i) {
        gather->getTrace(i, false)->setHeader(conn, 7.0);
        gather->getTrace(i, false)->setHeader(counter, 100.0 + i);
    }
    std::vector<std::pair<Pairs, bool>> kills;
    QObject::connect(merge.get(), &Program_Merge::signal_traces_killed,
                     [&](const Pairs& list, bool killed) { kills.emplace_back(list, killed); });
    choose(panel.m_combo_leftButton, "Multiple line segment, kill traces");
    // False although the kill goes through: the traces are reported by signal and the gather's
    // picks stay as they were. The same line as before spans traces 1 to 3, hence the counters 101
    // to 103.
    EXPECT_FALSE(panel.pick_poly(gather, lineThrough({{0.5, 100.0}, {3.5, 160.0}}), "Trace", "Pick_User"));
    ASSERT_EQ(kills.size(), 1u);
    EXPECT_EQ(kills[0].first, (Pairs{{7, 101}, {7, 102}, {7, 103}}));
    EXPECT_TRUE(kills[0].second);
    EXPECT_EQ(picks(*gather), lined);
    // The flags of the earlier line are gone too, although this call changed no pick.
    EXPECT_TRUE(modified(*gather).empty());
}

// Five traces at hand-set display positions, all with a wavelet at 100 ms
// and the pick 50: trace 2 is dead, trace 3 in view but hidden, trace 4
// out of view; trace 0 has a time shift of 5 ms.
std::shared_ptr<Gather> fiveTraces()
{
    auto g = wavelets({100, 100, 100, 100, 100}, 200);
    const double positions[5] = {0.0, 1.0, 2.0, 3.0, 4.0};
    // The pick column is added here because wavelets() creates none. The starting pick of 50 lies
    // off the event at 100, so a snapped pick is told apart from an untouched one.
    const int slot = g->headerIndexAdd("Trace", "Pick_User", 6);
    for (int i = 0; i < 5; ++i) {
        Trace& t = *g->getTrace(i, false);
        t.m_displayPosition = positions[i];
        t.setHeader(slot, 50.0);
    }
    // The shift separates shown time from the trace's own time: a cursor at 123 ms on this trace
    // means a pick of 118.
    g->getTrace(0, false)->m_timeShift = 5.0f;
    g->getTrace(2, false)->setFlag(Hdr::DeadTrace, true);
    g->getTrace(3, false)->m_displayed = false;
    g->getTrace(4, false)->m_visible = 0;
    g->getTrace(4, false)->m_displayed = false;
    return g;
}

TEST_F(PickerHotKeys, KeyActionsOnFiveTraces)
{
    const double K = Picker::kNoPick;
    // One key press and its outcome: the cursor position and time, the state of the pick-hidden
    // box, the expected return value and the five picks afterwards.
    struct Case {
        const char* action;
        double x, t;
        bool hidden;
        bool result;
        std::vector<double> picks;
    };
    // The event lies at 100 ms of every trace's own time; trace 0 shows it
    // at 105 ms.
    const std::vector<Case> cases = {
        // At trace 1 exactly: starts right of it, passes dead trace 2, picks
        // hidden trace 3, passes out-of-view trace 4.
        {"Add picks to the right", 1.0, 90.0, true, true, {50, 50, 50, 100, 50}},
        {"Add picks to the left", 3.0, 90.0, true, true, {100, 100, 50, 50, 50}},
        {"Add picks, both directions", 1.5, 90.0, true, true, {100, 100, 50, 100, 50}},
        {"Add picks to the right", 4.5, 90.0, true, false, {50, 50, 50, 50, 50}},
        // The nearest drawn trace is the dead one: found, left alone.
        {"Add single pick", 2.9, 90.0, true, true, {50, 50, 50, 50, 50}},
        {"Add single pick", 0.4, 90.0, true, true, {100, 50, 50, 50, 50}},
        {"Add single pick - no snap", 0.2, 123.0, true, true, {118, 50, 50, 50, 50}},
        {"Add picks nearest cursor time", 0.0, 110.0, true, true, {100, 100, 100, 100, 100}},
        {"Add picks nearest cursor time", 0.0, 110.0, false, true, {100, 100, 100, 50, 50}},
        {"Add picks nearest time 0", 0.0, 300.0, false, true, {100, 100, 100, 50, 50}},
        {"Kill picks to the right", 1.0, 0.0, true, true, {50, 50, K, K, 50}},
        {"Kill picks to the left", 1.0, 0.0, true, true, {K, 50, 50, 50, 50}},
        {"Kill picks, both directions", 2.0, 0.0, true, true, {K, K, 50, K, 50}},
        {"Kill picks to the right", 3.0, 0.0, true, false, {50, 50, 50, 50, 50}},
        {"Kill single pick", 3.2, 0.0, true, true, {50, 50, K, 50, 50}},
        {"Flip polarity", 1.0, 90.0, true, true, {50, 50, 50, 50, 50}},
        {"", 1.0, 90.0, true, true, {50, 50, 50, 50, 50}},
    };
    PickerHotKeyWidget panel(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " at " + std::to_string(c.x) + (c.hidden ? "" : ", hidden off"));
        // Each action is tried on the same letter, so the one key event below serves all the
        // cases.
        choose(keyCombo(panel, 'K'), c.action);
        panel.m_chk_pickHidden->setChecked(c.hidden);
        // A new gather for each case, since picks and flags from the case before would spoil the
        // comparison.
        auto g = fiveTraces();
        EXPECT_EQ(panel.pick_single(g, keyAt('K', c.x, c.t), "Trace", "Pick_User"), c.result);
        const auto got = picks(*g);
        std::set<int> changed;
        for (int i = 0; i < 5; ++i) {
            EXPECT_NEAR(got[static_cast<size_t>(i)], c.picks[static_cast<size_t>(i)], 0.01) << "trace " << i;
            // An exact comparison will do, because an untouched pick still holds the very 50 that
            // was stored.
            if (got[static_cast<size_t>(i)] != 50.0) changed.insert(i);
        }
        // Every expected change moves the pick off 50: the flags mark
        // exactly those traces.
        EXPECT_EQ(modified(*g), changed);
    }
}

TEST_F(PickerHotKeys, KeysRefusedWithoutGatherOrOnATimeWindowShift)
{
    PickerHotKeyWidget panel(nullptr);
    auto g = fiveTraces();
    // Set beforehand to show that a refused key press still clears old flags.
    g->getTrace(1, false)->setFlag(Hdr::PickModified, true);
    // The header's presence is enough for the refusal; its value is zero here.
    g->headerSet("Trace", "TimeWindow_TimeShift", 0.0);
    EXPECT_FALSE(panel.pick_single(g, keyAt('A', -0.5, 100.0), "Trace", "Pick_User"));
    EXPECT_EQ(picks(*g), (std::vector<double>{50, 50, 50, 50, 50}));
    EXPECT_TRUE(modified(*g).empty());
    EXPECT_FALSE(panel.pick_single(nullptr, keyAt('A', -0.5, 100.0), "Trace", "Pick_User"));
    EXPECT_FALSE(panel.pick_single(fiveTraces(), nullptr, "Trace", "Pick_User"));
    // A click is accepted on the same gather that refuses keys. It also hands the column name on
    // to the panel and its picker, which the next two lines check.
    EXPECT_TRUE(panel.pick_click(g, std::make_shared<MouseClickUIH>(), "Trace", "Pick_Other"));
    EXPECT_EQ(panel.m_pickColumn, "Pick_Other");
    EXPECT_EQ(panel.m_picker->m_pickColumn, "Pick_Other");
    EXPECT_FALSE(panel.pick_click(g, nullptr, "Trace", "Pick_User"));
}

TEST_F(PickerHotKeys, LinesOnFiveTraces)
{
    const double K = Picker::kNoPick;
    struct Case {
        const char* leftButton;
        std::vector<std::pair<double, double>> points;
        bool result;
        std::vector<double> picks;
        // Listed separately from the picks, so the flags are checked against fixed traces and not
        // derived from the result.
        std::set<int> flagged;
    };
    // Dead, hidden and out-of-view traces are treated alike.
    const std::vector<Case> cases = {
        {"Multiple line segment, kill picks", {{0.5, 0}, {4.5, 0}}, true, {50, K, K, K, K}, {1, 2, 3, 4}},
        {"Multiline, add picks, snap to event", {{-0.5, 90}, {2.5, 110}}, true, {100, 100, 100, 50, 50}, {0, 1, 2}},
        {"Multiline, add picks, no snap", {{-1, 80}, {1, 100}}, true, {85, 100, 50, 50, 50}, {0, 1}},
        // Both points closer than 1e-5: the line spans no trace.
        {"Multiline, add picks, no snap", {{1.0, 80}, {1.000001, 100}}, false, {50, 50, 50, 50, 50}, {}},
        {"Multiline, add picks, no snap", {{1.0, 80}}, false, {50, 50, 50, 50, 50}, {}},
        // No ConnectionID header: nothing is killed.
        {"Multiple line segment, kill traces", {{-1, 80}, {5, 100}}, false, {50, 50, 50, 50, 50}, {}},
    };
    auto merge = Tarnwick::Test::squareMerge("HotKeysLines", false);
    int kills = 0;
    QObject::connect(merge.get(), &Program_Merge::signal_traces_killed, [&](const Pairs&, bool) { ++kills; });
    PickerHotKeyWidget panel(merge);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leftButton);
        choose(panel.m_combo_leftButton, c.leftButton);
        auto g = fiveTraces();
        // Counter alone is not enough to name a trace, so the kill row must emit nothing; the
        // count of kills after the loop confirms it.
        g->headerIndexAdd("Trace", "Counter", 3);
        EXPECT_EQ(panel.pick_poly(g, lineThrough(c.points), "Trace", "Pick_User"), c.result);
        const auto got = picks(*g);
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(got[static_cast<size_t>(i)], c.picks[static_cast<size_t>(i)], 0.01) << "trace " << i;
        EXPECT_EQ(modified(*g), c.flagged);
    }
    EXPECT_EQ(kills, 0);

    // Snapping to an event a trace does not hold writes "no pick".
    choose(panel.m_combo_leftButton, "Multiline, add picks, snap to event");
    choose(panel.m_combo_event, "Trough");
    auto flat = fiveTraces();
    // The wavelets are positive only, so a trough is not there to be found. The line spans traces
    // 0 and 1, whose old picks of 50 are replaced by kNoPick and flagged as changed.
    EXPECT_TRUE(panel.pick_poly(flat, lineThrough({{-0.5, 90}, {1.5, 110}}), "Trace", "Pick_User"));
    EXPECT_EQ(picks(*flat), (std::vector<double>{K, K, 50, 50, 50}));
    EXPECT_EQ(modified(*flat), (std::set<int>{0, 1}));

    // A gather without the pick column is refused.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(panel.pick_poly(fiveTraces(), lineThrough({{0, 0}, {4, 0}}), "Trace", "Pick_Absent"));
    // Collecting the text also ends the capture begun above, so it has to follow straight after
    // the refused call.
    EXPECT_NE(testing::internal::GetCapturedStdout().find("PickerHotKeyWidget::pick_poly bad 2 "), std::string::npos);
    EXPECT_FALSE(panel.pick_poly(nullptr, lineThrough({{0, 0}, {4, 0}}), "Trace", "Pick_User"));

    // A handler that takes keys: its finish code decides, and outside the
    // left-button case a kill of picks kills traces.
    auto keys = std::make_shared<PolyLineUIH>(2, true, false);
    keys->Points = {{-1, 80}, {1, 100}};
    // Snapping is taken from the handler here: the combos still ask for snapping to a trough,
    // which would find nothing on these traces.
    keys->Snap = false;
    keys->EventCode = 1000;
    auto g = fiveTraces();
    EXPECT_TRUE(panel.pick_poly(g, keys, "Trace", "Pick_User"));
    EXPECT_EQ(modified(*g), (std::set<int>{0, 1}));
    // Added only now, because the adding line above needs neither header while the kill below
    // needs both.
    const int conn = g->headerIndexAdd("Trace", "ConnectionID", 3);
    const int counter = g->headerIndexAdd("Trace", "Counter", 3);
    for (int i = 0; i < 5; ++i) {
        g->getTrace(i, false)->setHeader(conn, 3.0);
        g->getTrace(i, false)->setHeader(counter, 10.0 + i);
    }
    // The other finish code turns the same line into a kill. It spans traces 0 and 1 but raises a
    // single signal, so the counter, still 0 after the loop, becomes 1.
    keys->EventCode = 1001;
    EXPECT_FALSE(panel.pick_poly(g, keys, "Trace", "Pick_User"));
    EXPECT_EQ(kills, 1);
}

// ---- as the user sees it -------------------------------------------------------------------------------

TEST_F(PickerHotKeys, PanelAsTheUserSeesIt)
{
    PickerHotKeyWidget panel(nullptr);
    panel.resize(320, 760);
    const QImage image = panel.grab().toImage();
    // Pictures are written only when the variable names a directory, so an ordinary run leaves no
    // files behind.
    if (const char* dir = std::getenv("VELMORA_SCREENSHOT_DIR"))
        image.save(QString(dir) + "/picker_hotkeys.png");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(panel.m_keyCombos.size(), 26u);
    EXPECT_TRUE(panel.m_chk_pickHidden->isChecked());
    EXPECT_EQ(panel.m_combo_event->count(), 4);
    EXPECT_EQ(panel.m_combo_leftButton->count(), 4);
    // One point smaller than the window's font on every leaf.
    EXPECT_EQ(keyCombo(panel, 'A')->font().pointSize(), QWidget().font().pointSize() - 1);
}

// ---- semblance, basemap and horizon panels ---------------------------------------------------------------

using Values = std::map<std::string, std::string>;

// Five records for four panels, as the semblance panel keeps its mouse actions apart from its
// keys. A record left out here would carry values from one test to the next.
const char* const kRecordKeys[] = {"SemblanceHotKeys", "SemblanceMouseAction", "BasemapHotKeys", "HorizonHotKeys",
                                   "HorizonPainterHotKeys"};

const Values kSemblanceKeys = {{"A", "Add pick"},
                               {"D", "Delete pick"},
                               {"M", "Toggle map move function"},
                               {"N", "Toggle interpolated function"},
                               {"P", "Auto pick optimal V and Eta"},
                               {"Q", "Add pick - snap to peak"},
                               {"W", "Toggle gather mouse tracking"}};
const Values kSemblanceMouse = {
    {"Left click", "Add pick"}, {"Right click", "Delete pick"}, {"Middle click", "Delete pick"}};
const Values kBasemapKeys = {
    {"A", "Add new location"}, {"D", "Delete picks at location"}, {"L", "Delete location"}, {"S", "Select location"}};
const Values kHorizonKeys = {{"A", "Seed pick - large radius"},   {"K", "Control point kill"},
                             {"S", "Seed pick - small radius"},   {"U", "Control point add - snap"},
                             {"V", "Control point add - no snap"}, {"W", "Kill picks - right"},
                             {"Z", "Kill picks - small radius"}};
const Values kPainterKeys = {{"A", "Left mouse - add pick mode"},
                             {"E", "Interpolate picks"},
                             {"I", "Left mouse - interpolate pick mode"},
                             {"K", "Left mouse - kill pick mode"},
                             {"Q", "Add picks"},
                             {"S", "Select Inline/Crossline"},
                             {"T", "Toggle mouse tracking"},
                             {"W", "Kill picks"}};

// Reads the defaults file anew each time, so the result shows what has been saved and not what the
// application holds in memory.
Values onDisk(const std::string& key)
{
    return valuesOf(fs().dataStore_read(VelmoraAppData::instance().defaults_file_path())
                        ->tree_get(key));
}

// The raw contents, for checking that nothing was written at all. A file that cannot be opened
// gives an empty array.
QByteArray defaultsBytes()
{
    QFile f(QString::fromStdString(VelmoraAppData::instance().defaults_file_path().text()));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The counterpart of onDisk(): what the running application sees, saved or not.
Values inMemory(const std::string& key) { return valuesOf(VelmoraAppData::instance().defaults_get()->tree_get(key)); }

// One panel seen through what the four have in common.
struct Panel {
    std::unique_ptr<QWidget> widget;
    // Plain pointers to combos that belong to the widget, so they must not be used once the Panel
    // is gone.
    std::vector<ComboStringList*> keys;
};

template <class W>
Panel make()
{
    auto w = std::make_unique<W>();
    Panel p;
    // Copied before the move, since w is empty afterwards.
    p.keys = w->m_keyCombos;
    p.widget = std::move(w);
    return p;
}

struct PanelKind {
    const char* name;
    std::function<Panel()> build;
    std::string record;
    Values defaults;
    int actionCount;  // with the empty entry
    // Where the label N sits in the grid. N is the fourteenth letter, so it heads the second block
    // in a grid of two blocks (row 0, column 2) and follows M in a single one (row 13, column 0).
    int nRow, nColumn;
    // Whether a key change is written to the defaults file at once or waits for the next save.
    bool savesAtOnce;
};

const std::vector<PanelKind>& panelKinds()
{
    // Built on first use and shared by the tests. PanelsAsTheUserSeesThem pairs its sizes with
    // these entries by position, so the order matters.
    static const std::vector<PanelKind> kinds = {
        {"semblance", make<SemblanceHotKeyWidget>, "SemblanceHotKeys", kSemblanceKeys, 10, 0, 2, true},
        {"basemap", make<BasemapHotKeyWidget>, "BasemapHotKeys", kBasemapKeys, 9, 0, 2, false},
        {"horizon", make<HorizonHotKeyWidget>, "HorizonHotKeys", kHorizonKeys, 12, 13, 0, true},
        {"painter", make<HorizonPainterHotKeyWidget>, "HorizonPainterHotKeys", kPainterKeys, 9, 13, 0, false},
    };
    return kinds;
}

// Empties the panels' records, in memory and on disk.
void resetRecords()
{
    auto defaults = VelmoraAppData::instance().defaults_get();
    // Each key gets a record of its own; a shared one would let one panel's bindings turn up in
    // another's.
    for (const char* key : kRecordKeys) defaults->tree_set(key, std::make_shared<DataStore>());
    VELMORA_SETUP(VelmoraAppData::instance().defaults_save());
}

// The debug-log lines written while it lives.
class DebugLog {
public:
    // Old lines are dropped before the handler goes in, so holds() sees only what this object's
    // lifetime produced.
    DebugLog() { s_lines.clear(), m_previous = qInstallMessageHandler(&DebugLog::handler); }
    ~DebugLog() { qInstallMessageHandler(m_previous); }
    // Compares whole lines: a message that merely contains the text does not count.
    static bool holds(const QString& text) { return s_lines.contains(text); }

private:
    static void handler(QtMsgType, const QMessageLogContext&, const QString& message) { s_lines << message; }
    // Static because Qt takes a plain function as message handler, with no object to carry state.
    // Two logs alive at once would share these lines.
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

// Empties the records around each test. An empty record is what makes a panel put in its defaults,
// so leftovers would change what the next panel shows.
class KeyPanels : public ::testing::Test {
protected:
    void SetUp() override { resetRecords(); }
    void TearDown() override { resetRecords(); }
};

TEST_F(KeyPanels, FreshRecordsGetTheDefaultsInMemoryOnly)
{
    for (const PanelKind& kind : panelKinds()) {
        SCOPED_TRACE(kind.name);
        Panel panel = kind.build();
        EXPECT_EQ(inMemory(kind.record), kind.defaults);
        // Filling in the defaults must not write the file: the record on disk stays as empty as
        // the fixture left it.
        EXPECT_EQ(onDisk(kind.record), Values{});
        ASSERT_EQ(panel.keys.size(), 26u);
        for (int i = 0; i < 26; ++i) {
            const std::string letter(1, static_cast<char>('A' + i));
            const auto bound = kind.defaults.find(letter);
            EXPECT_EQ(panel.keys[static_cast<size_t>(i)]->currentText().toStdString(),
                      bound == kind.defaults.end() ? "" : bound->second)
                << letter;
            EXPECT_EQ(panel.keys[static_cast<size_t>(i)]->count(), kind.actionCount);
        }
    }

    SemblanceHotKeyWidget semblance;
    EXPECT_EQ(inMemory("SemblanceMouseAction"), kSemblanceMouse);
    EXPECT_EQ(semblance.keyName('A'), "Add pick");
    EXPECT_EQ(semblance.keyName('W'), "Toggle gather mouse tracking");
    // One text per mouse combo, the plain clicks first. The last three are empty because the
    // default record binds only three clicks.
    const std::vector<std::string> mouse = {"Add pick", "Delete pick", "Delete pick", "", "", ""};
    ASSERT_EQ(semblance.m_mouseCombos.size(), mouse.size());
    for (size_t i = 0; i < mouse.size(); ++i)
        EXPECT_EQ(semblance.m_mouseCombos[i]->currentText().toStdString(), mouse[i]) << i;
    // The record on disk follows the next save of the defaults.
    VELMORA_SETUP(VelmoraAppData::instance().defaults_save());
    EXPECT_EQ(onDisk("SemblanceMouseAction"), kSemblanceMouse);
}

TEST_F(KeyPanels, StoredTextsShowWhenEqualToAnAction)
{
    auto keys = VelmoraAppData::instance().defaults_get()->tree_get("SemblanceHotKeys");
    keys->value_set("A", "Dance a jig");
    // These panels match the exact spelling, unlike the picker panel, which ignores case.
    keys->value_set("B", "add pick");  // not the action's spelling
    keys->value_set("C", "Delete pick");
    VelmoraAppData::instance().defaults_get()->tree_get("SemblanceMouseAction")->value_set("Middle click/shift",
                                                                                           "Delete pick");
    SemblanceHotKeyWidget panel;
    // A record with values gets no defaults.
    EXPECT_EQ(inMemory("SemblanceHotKeys").size(), 3u);
    EXPECT_EQ(inMemory("SemblanceMouseAction").size(), 1u);
    // D is "Delete pick" by default but empty here, because the record already held values. Codes
    // 64 and 91 lie just outside 'A' to 'Z' (65 to 90) and must not reach past the ends of the
    // letter table.
    const std::vector<std::pair<int, std::string>> cases = {
        {'A', ""}, {'B', ""}, {'C', "Delete pick"}, {'D', ""}, {32, ""}, {'c', ""}, {64, ""}, {91, ""}};
    for (const auto& [key, action] : cases) EXPECT_EQ(panel.keyName(key).toStdString(), action) << key;
    EXPECT_EQ(panel.m_mouseCombos[0]->currentText(), "");
    EXPECT_EQ(panel.m_mouseCombos[5]->currentText(), "Delete pick");
}

TEST_F(KeyPanels, NSitsBesideItsComboInEachGrid)
{
    for (const PanelKind& kind : panelKinds()) {
        SCOPED_TRACE(kind.name);
        Panel panel = kind.build();
        QLabel* n = nullptr;
        for (QLabel* label : panel.widget->findChildren<QLabel*>())
            if (label->text() == "N") n = label;
        ASSERT_NE(n, nullptr);
        // Taken from the label's own parent and not from the panel, because a grid may sit on an
        // inner page, as in the tabbed semblance panel.
        auto* grid = qobject_cast<QGridLayout*>(n->parentWidget()->layout());
        ASSERT_NE(grid, nullptr);
        int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(grid->indexOf(n), &row, &column, &rowSpan, &columnSpan);
        EXPECT_EQ(row, kind.nRow);
        EXPECT_EQ(column, kind.nColumn);
        grid->getItemPosition(grid->indexOf(panel.keys[13]), &row, &column, &rowSpan, &columnSpan);
        EXPECT_EQ(row, kind.nRow);
        EXPECT_EQ(column, kind.nColumn + 1);
        // The last letter closes its column.
        grid->getItemPosition(grid->indexOf(panel.keys[25]), &row, &column, &rowSpan, &columnSpan);
        // Z has index 25. With two blocks of 13 letters it ends the second one in row 25 - 13 =
        // 12; in a single block its row is the index itself.
        EXPECT_EQ(row, kind.nRow == 0 ? 12 : 25);
    }
}

TEST_F(KeyPanels, AKeyChangeIsAnnouncedAndSavedWhereThePanelSaves)
{
    for (const PanelKind& kind : panelKinds()) {
        SCOPED_TRACE(kind.name);
        Panel panel = kind.build();
        // The signal is named by text because the panel is held as a plain QWidget, whose type
        // does not declare it.
        QSignalSpy changed(panel.widget.get(), SIGNAL(hotKeysChanged()));
        ComboStringList* k = panel.keys[static_cast<size_t>('K' - 'A')];
        // Entry 0 is the empty one, so this is the first real action. It has to differ from K's
        // default, or the combo would not change and no signal would come.
        const QString text = k->itemText(1);
        k->setCurrentIndex(1);
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(inMemory(kind.record)["K"], text.toStdString());
        const Values disk = onDisk(kind.record);
        // Read before the explicit save below, so only the panels that save by themselves may show
        // K on disk; for the others it is absent and counts as empty.
        EXPECT_EQ(disk.count("K") ? disk.at("K") : "", kind.savesAtOnce ? text.toStdString() : "");
        // The basemap and painter bindings reach the file with the next save.
        VELMORA_SETUP(VelmoraAppData::instance().defaults_save());
        EXPECT_EQ(onDisk(kind.record)["K"], text.toStdString());
    }
}

TEST_F(KeyPanels, SemblanceMouseAndBasemapLeftButton)
{
    SemblanceHotKeyWidget semblance;
    QSignalSpy semblanceChanged(&semblance, SIGNAL(hotKeysChanged()));
    choose(semblance.m_mouseCombos[4], "Add pick - snap to peak");  // "Right click/shift"
    // A mouse action is saved at once, as the next line shows, but does not announce a hot-key
    // change.
    EXPECT_EQ(semblanceChanged.count(), 0);
    EXPECT_EQ(onDisk("SemblanceMouseAction")["Right click/shift"], "Add pick - snap to peak");
    choose(semblance.m_mouseCombos[0], "");
    EXPECT_EQ(onDisk("SemblanceMouseAction")["Left click"], "");

    BasemapHotKeyWidget basemap;
    QSignalSpy basemapChanged(&basemap, SIGNAL(hotKeysChanged()));
    EXPECT_EQ(basemap.m_combo_leftMouse->currentText(), "Select location");
    choose(basemap.m_combo_leftMouse, "Define polygon");
    EXPECT_EQ(basemapChanged.count(), 1);
    // The left-mouse choice is announced but not stored: the record still holds just the four
    // default keys.
    EXPECT_EQ(inMemory("BasemapHotKeys"), kBasemapKeys);
}

TEST_F(KeyPanels, SlotsWithoutASenderOnlyLog)
{
    SemblanceHotKeyWidget semblance;
    HorizonHotKeyWidget horizon;
    QSignalSpy semblanceChanged(&semblance, SIGNAL(hotKeysChanged()));
    QSignalSpy horizonChanged(&horizon, SIGNAL(hotKeysChanged()));
    const QByteArray before = defaultsBytes();
    DebugLog log;
    // Called directly and not through a signal, so QObject::sender() is null and the slot cannot
    // tell which combo changed. It must then log and leave both the bindings and the file alone.
    semblance.handleComboChanged(0);
    semblance.handleComboMouseChanged(0);
    horizon.handleComboChanged(0);
    EXPECT_TRUE(DebugLog::holds("pSender = 0"));
    EXPECT_EQ(semblanceChanged.count(), 0);
    EXPECT_EQ(horizonChanged.count(), 0);
    EXPECT_EQ(defaultsBytes(), before);
}

TEST_F(KeyPanels, PanelsAsTheUserSeesThem)
{
    const int smaller = QWidget().font().pointSize() - 1;
    // In the same order as panelKinds(), with which it is paired by index below.
    const std::vector<std::pair<const char*, QSize>> sizes = {
        {"semblance", {520, 420}}, {"basemap", {520, 420}}, {"horizon", {300, 700}}, {"painter", {320, 700}}};
    for (size_t i = 0; i < sizes.size(); ++i) {
        const PanelKind& kind = panelKinds()[i];
        SCOPED_TRACE(kind.name);
        Panel panel = kind.build();
        panel.widget->resize(sizes[i].second);
        panel.widget->show();
        const QImage image = panel.widget->grab().toImage();
        ASSERT_FALSE(image.isNull());
        if (const char* dir = std::getenv("VELMORA_SCREENSHOT_DIR"))
            image.save(QString(dir) + "/" + kind.name + "_hotkeys.png");
        EXPECT_EQ(panel.keys[0]->font().pointSize(), smaller);
    }
    SemblanceHotKeyWidget semblance;
    ASSERT_EQ(semblance.count(), 2);
    EXPECT_EQ(semblance.tabText(0), "Keys");
    EXPECT_EQ(semblance.tabText(1), "Mouse");
    // The loop above pictured the panel with its first tab in front, so the mouse page needs a
    // picture of its own.
    semblance.setCurrentIndex(1);
    semblance.resize(360, 240);
    semblance.show();
    if (const char* dir = std::getenv("VELMORA_SCREENSHOT_DIR"))
        semblance.grab().save(QString(dir) + "/semblance_mouse.png");
    EXPECT_EQ(BasemapHotKeyWidget().title(), "Basemap user options");
    EXPECT_EQ(HorizonHotKeyWidget().title(), "Horizon hot keys");
    EXPECT_EQ(HorizonPainterHotKeyWidget().title(), "Horizon painter hot keys");
}

}  // namespace
