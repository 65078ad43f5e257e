/*
 * Drives the whole picking window the way a user would, with map clicks, keys in the panels,
 * option dialogs, questions and closing, and checks the picks, the panels and what reaches the
 * disk. A click selects or makes a location, fetches a gather, bins it and hands copies to the
 * panels; a key then edits the pick lists of that location, and the panel's signal makes the
 * window recompute and save. Tests therefore click before they press keys. Saved state is checked
 * by opening a second VelocityManager on the same folder, which sees what was written and not what
 * the window holds in memory.
 */
#include "qt/Velocity/velocitypickerwidget.h"

#include "data/Gather/gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Velocity/velocitymanager.h"
#include "data/Velocity/velocitypicks.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/keymanagerwidgets.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/widgetdialog.h"
#include "qt/Velocity/velpick_analysis_base.h"
#include "tests/qt/MergeManager/merge_window_testing.h"
#include "tests/qt/Velocity/cmp_hyperbola_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/qt/Shared/tab_pages_testing.h"
#include "tests/tools/screenshot_testing.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <typeinfo>
#include <utility>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

using Picks = std::vector<std::pair<double, double>>;

// Flattens a pick list into (time, value) pairs in list order, so that one comparison checks the
// count, the order and the exact numbers, also for picks read back from disk.
Picks picksOf(PickLocation& location, const std::string& name)
{
    Picks out;
    for (const auto& p : location.pickList_get(name)->m_picks) out.emplace_back(p->time, p->value);
    return out;
}

// Drops the rich text tags and keeps the words: "<b>x</b>" gives "x". QLabel::text returns a copy,
// so the label itself is not changed.
std::string plain(const QLabel* label)
{
    return label->text().remove(QRegularExpression("<[^>]*>")).toStdString();
}

// A gather of `traces` traces 25 m apart from offset 0, each with the
// fixture's hyperbola (t0 500 ms, 2000 m/s) on the set's default axis.
std::shared_ptr<Gather> hyperbolaGather(int traces)
{
    HyperbolaSpec spec;
    spec.samples = 1000;
    auto g = Gather::create(nullptr, nullptr, 0.0f, spec.interval, spec.samples);
    const int32_t off = g->headerIndexAdd(Hdr::Trace, Hdr::Offset, 6);
    std::vector<float> samples(static_cast<size_t>(spec.samples));
    for (int i = 0; i < traces; ++i) {
        // With the default 120 traces the offsets run from 0 to 25 * 119 = 2975 m. The trace
        // counts expected after binning and offset limits follow from this spacing.
        const double o = 25.0 * i;
        auto t = g->getTrace(i, true);
        t->setHeader(off, o);
        for (int m = 0; m < spec.samples; ++m) samples[static_cast<size_t>(m)] = hyperbolaSample(spec, o, m);
        t->setSamples(spec.samples, samples.data(), true);
    }
    return g;
}

// The window with a map that always loads the same gather.
class FixedGatherPicker : public VelocityPickerWidget {
public:
    // While the base constructor runs, m_fixed does not exist yet and virtual calls still reach
    // the base's own mapGather, so the fixed gather takes effect from the first click after
    // construction.
    FixedGatherPicker(const std::shared_ptr<Program_Merge>& merge, int panels, std::shared_ptr<Gather> gather)
        : VelocityPickerWidget(merge, "Vel1", panels), m_fixed(std::move(gather))
    {
    }
    // Returns a fresh copy for each request, so processing after one click cannot change what the
    // next click loads. Without a fixed gather the result is an empty gather, not a null pointer.
    std::shared_ptr<Gather> mapGather() override { return m_fixed ? m_fixed->copy() : std::make_shared<Gather>(); }
    std::shared_ptr<Gather> m_fixed;
};

class MergeVelocityPicker : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_merge = squareMerge(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The set's folder is kept so that a test can open the same set again independently of the
        // window, even after the window is gone.
        m_folder = m_merge->velocity_get("Vel1")->m_folder;
    }

    // Builds the window with its start-up output dropped. The fixed size matters to the grab test,
    // which expects an image 1400 wide.
    std::unique_ptr<FixedGatherPicker> makeWindow(int panels = 3, int traces = 120)
    {
        testing::internal::CaptureStdout();
        auto w = std::make_unique<FixedGatherPicker>(m_merge, panels, hyperbolaGather(traces));
        testing::internal::GetCapturedStdout();
        w->resize(1400, 900);
        return w;
    }

    // Calls the click handler directly with map coordinates and returns what it printed, so a test
    // can also check the reported minimum distance.
    std::string click(VelocityPickerWidget& w, double x, double y)
    {
        testing::internal::CaptureStdout();
        w.handleMapLeftClick(x, y);
        return testing::internal::GetCapturedStdout();
    }

    // Fills the panel's own key event and calls the handler, so neither keyboard focus nor a
    // visible window is needed. x is the value to pick (velocity or eta) and time is in ms.
    void key(VelPick_Analysis_Base& panel, int code, double x, double time)
    {
        panel.m_uihKeyClick->Key = code;
        panel.m_uihKeyClick->WorldX = x;
        panel.m_uihKeyClick->WorldY = time;
        testing::internal::CaptureStdout();
        panel.handleKeyClick(panel.m_uihKeyClick.get());
        testing::internal::GetCapturedStdout();
    }

    std::shared_ptr<Program_Merge> m_merge;
    RootPath m_folder;
};

}  // namespace

TEST_F(MergeVelocityPicker, PanelCountsAndColumnKinds)
{
    // The number of columns is held between 2 and 10: asking for 0 or 1 gives 2, and asking for 25
    // gives 10.
    const struct {
        int asked, columns;
    } counts[] = {{0, 2}, {1, 2}, {3, 3}, {25, 10}};
    for (const auto& c : counts) {
        auto w = makeWindow(c.asked);
        EXPECT_EQ(w->objectName(), "VelocityPickerWidget");
        EXPECT_EQ(w->m_panels.size(), static_cast<size_t>(c.columns)) << c.asked;
        EXPECT_EQ(w->m_plots->m_columns.size(), static_cast<size_t>(c.columns)) << c.asked;
    }
    auto w = makeWindow(3);
    EXPECT_EQ(w->m_analysisCombos[0]->currentText(), "Gather");
    EXPECT_EQ(w->m_analysisCombos[1]->currentText(), "Velocity semblance");
    EXPECT_EQ(w->m_analysisCombos[2]->currentText(), "Eta semblance");
    EXPECT_NE(dynamic_cast<VelPick_Analysis_Gather*>(w->m_panels[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<VelPick_Analysis_VelocitySemblance*>(w->m_panels[1].get()), nullptr);
    EXPECT_NE(dynamic_cast<VelPick_Analysis_EtaSemblance*>(w->m_panels[2].get()), nullptr);
    // The options record of the set has one subtree per panel, named by its index, and within it
    // one named after the kind of analysis.
    EXPECT_TRUE(w->m_velocity->m_options->tree_exists("Panel_1"));
    EXPECT_TRUE(w->m_velocity->m_options->tree_get("Panel_1")->tree_exists("Velocity"));

    // "Variable velocity scans" makes a gather column.
    w->m_analysisCombos[1]->setCurrentText("Variable velocity scans");
    // Changing the combo replaces the panel object, so a reference taken to m_panels[1] before the
    // change no longer means the panel on display.
    EXPECT_NE(dynamic_cast<VelPick_Analysis_Gather*>(w->m_panels[1].get()), nullptr);
}

TEST_F(MergeVelocityPicker, ClicksMakeOrSelectLocationsAndProcessTheGather)
{
    auto w = makeWindow();
    w->m_leTracesPerBin->setText("1");
    std::string out = click(*w, 1000.0, 1000.0);
    EXPECT_NE(out.find("VelocityPickerWidget::handleMapLeftClick minDist 2500\n"), std::string::npos);
    ASSERT_TRUE(w->m_location);
    EXPECT_EQ(w->m_location->m_x, 1000.0);
    // One trace per bin turns 120 traces into 60, so the default bin covers two traces, that is 50
    // m.
    EXPECT_EQ(plain(w->m_gatherInfo), "120 traces, 60 processed traces, 60 offset binned");
    EXPECT_NE(w->m_gatherInfo->text().indexOf("color=green"), -1);
    ASSERT_TRUE(w->m_panels[0]->m_gather);
    EXPECT_EQ(w->m_panels[0]->m_gather->traceCount(), 60);
    EXPECT_NE(w->m_panels[0]->m_gather, w->m_processedGather) << "each panel gets its own copy";
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(m_folder.child("stream").text())));

    // Within the minimum spacing the location is selected again, at it a
    // new one is made; locations without any pick list go before the search.
    const auto first = w->m_location;
    click(*w, 1000.0 + 2499.0, 1000.0);
    EXPECT_EQ(w->m_location, first) << "closer than the minimum spacing";
    click(*w, 1000.0 + 2500.0, 1000.0);
    EXPECT_NE(w->m_location, first);
    EXPECT_EQ(w->m_velocity->m_picks->m_locations.size(), 2u);
    // This location has no pick list and is put straight into the set. The two made by clicks hold
    // no picks either, yet they stay: having a list is what counts, even an empty one.
    auto bare = std::make_shared<PickLocation>(9000.0, 9000.0, 0.0f, 4.0f, 1000);
    w->m_velocity->m_picks->m_locations.push_back(bare);
    click(*w, 1000.0, 1000.0);
    EXPECT_EQ(w->m_location, first);
    EXPECT_EQ(w->m_velocity->m_picks->m_locations.size(), 2u) << "the location without lists went";

    // Four binned traces are too few; the panels keep what they show.
    w->m_leMaxOffset->setText("175");
    const auto shown = w->m_panels[0]->m_gather;
    w->handleOffsetOptions();
    EXPECT_EQ(plain(w->m_gatherInfo), "No valid traces");
    EXPECT_EQ(w->m_panels[0]->m_gather, shown);
    w->m_leMaxOffset->setText("200");
    w->handleOffsetOptions();
    EXPECT_EQ(plain(w->m_gatherInfo), "120 traces, 5 processed traces, 5 offset binned");

    // "Pre-defined" selects no location.
    w->m_cbLocationMethod->setCurrentIndex(1);
    click(*w, 1000.0, 1000.0);
    EXPECT_FALSE(w->m_location);
    EXPECT_FALSE(w->m_leMinSpacing->isEnabled());
}

TEST_F(MergeVelocityPicker, BinningKeepsTheFirstTracesOfEachBin)
{
    auto w = makeWindow();
    w->m_leTracesPerBin->setText("3");
    w->m_leBinSize->setText("100");
    click(*w, 0.0, 0.0);
    ASSERT_TRUE(w->m_binnedGather);
    // A 100 m bin holds 4 traces, for example 0, 25, 50 and 75 m. Keeping 3 of them in each of the
    // 30 bins gives 90, and trace 3 is the first of the next bin, at 100 m.
    EXPECT_EQ(w->m_binnedGather->traceCount(), 90) << "3 of the 4 traces of every 100 m";
    EXPECT_EQ(w->m_binnedGather->getHeader(3, Hdr::Trace, Hdr::Offset), 100.0);
    EXPECT_EQ(w->m_binnedGather->getHeader(0, Hdr::Trace, "Count"), 1.0);
    w->m_cbBinning->setCurrentIndex(2);
    EXPECT_EQ(w->m_binnedGather->traceCount(), 90) << "both binning methods build one gather";

    w->m_cbBinning->setCurrentIndex(0);
    // Both limits are inclusive: from 500 to 500 one trace is left, number 20 at 20 * 25 m. The
    // binned gather is still built with that single trace.
    w->m_leMinOffset->setText("500");
    w->m_leMaxOffset->setText("500");
    w->handleOffsetOptions();
    EXPECT_EQ(w->m_binnedGather->traceCount(), 1);
}

TEST_F(MergeVelocityPicker, PanelsTakePicksByKeysAndSaveTheSet)
{
    auto w = makeWindow();
    click(*w, 0.0, 0.0);
    ASSERT_TRUE(w->m_location);
    auto& velocity = *w->m_panels[1];
    auto& eta = *w->m_panels[2];
    // Defaults: 4000 .. 11000 in 100 rows; the zero semblance is 0.001.
    auto& vs = static_cast<VelPick_Analysis_VelocitySemblance&>(velocity);
    ASSERT_TRUE(vs.m_panel);
    EXPECT_EQ(vs.m_panel->length1, 100);
    EXPECT_FLOAT_EQ(vs.m_panel->get(0, 0), 0.001f);
    EXPECT_EQ(eta.m_computed, 0) << "no velocity picks yet";

    std::vector<std::string> events;
    // Records the list name and the event of each signal from the velocity panel; the panel number
    // is ignored.
    QObject::connect(&velocity, &VelPick_Analysis_Base::analysisSignal,
                     [&](int, const std::string& list, const std::string& e) { events.push_back(list + " " + e); });
    // The eta semblance needs velocity picks, and there are none yet. The same key at the same
    // place is accepted further down, once the velocity panel has taken some.
    key(eta, Qt::Key_A, 0.1, 500.0);
    EXPECT_TRUE(picksOf(*w->m_location, "Eta").empty()) << "eta picks wait for an eta semblance";

    // The steps build on each other, so their order matters: after holds the full list once that
    // key has been handled. A new pick replaces one less than 50 ms away, and D looks at the time
    // alone, hence its x of 0.
    const struct {
        int key;
        double x, time;
        Picks after;
    } steps[] = {
        {Qt::Key_A, 5000.0, 500.0, {{500, 5000}}},
        {Qt::Key_A, 5200.0, 530.0, {{530, 5200}}},                 // 30 ms away: replaces
        {Qt::Key_A, 5400.0, 580.0, {{530, 5200}, {580, 5400}}},    // 50 ms away: beside it
        {Qt::Key_D, 0.0, 640.0, {{530, 5200}, {580, 5400}}},       // 60 ms from the nearest: nothing
        {Qt::Key_D, 0.0, 585.0, {{530, 5200}}},
        {Qt::Key_B, 9000.0, 900.0, {{530, 5200}}},                 // no action bound
        {Qt::Key_N, 9000.0, 900.0, {{530, 5200}}},                 // bound to another action
    };
    for (const auto& s : steps) {
        events.clear();
        key(velocity, s.key, s.x, s.time);
        EXPECT_EQ(picksOf(*w->m_location, "Velocity"), s.after) << s.key << " " << s.time;
        // D counts as acting even when it finds nothing: the step at 640 ms leaves the list as it
        // was but still sends PicksModified.
        const bool acted = s.key == Qt::Key_A || s.key == Qt::Key_D;
        EXPECT_EQ(events, acted ? std::vector<std::string>{"Velocity PicksModified"} : std::vector<std::string>{});
    }
    EXPECT_EQ(eta.m_computed, 1) << "the window recomputed every panel";
    key(eta, Qt::Key_A, 0.1, 500.0);
    EXPECT_EQ(picksOf(*w->m_location, "Eta"), (Picks{{500, 0.1}}));

    // Saved: the options record with the panels' records, the picks.
    VelocityManager saved("Vel1", m_folder);
    ASSERT_EQ(saved.m_picks->m_locations.size(), 1u);
    EXPECT_EQ(picksOf(*saved.m_picks->m_locations[0], "Velocity"), (Picks{{530, 5200}}));
    EXPECT_TRUE(saved.m_options->tree_exists("Panel_2"));

    // P: one automatic velocity and eta pick at the time, replacing the pick
    // 30 ms away; the search (v +- 3000, eta -0.12 .. 0.42) refines past its
    // ranges by less than two of its first steps (1000 m/s, 0.09).
    key(velocity, Qt::Key_P, 2500.0, 500.0);
    const Picks picked = picksOf(*w->m_location, "Velocity");
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0].first, 500.0);
    EXPECT_GE(picked[0].second, -2500.0);
    EXPECT_LE(picked[0].second, 7500.0);
    const Picks etaPicked = picksOf(*w->m_location, "Eta");
    ASSERT_EQ(etaPicked.size(), 1u) << "the pick at 500 replaced";
    EXPECT_EQ(etaPicked[0].first, 500.0);
    EXPECT_GE(etaPicked[0].second, -0.12 - 0.18);
    EXPECT_LE(etaPicked[0].second, 0.42 + 0.18);
}

TEST_F(MergeVelocityPicker, OptionRecordsAreClampedWhenRead)
{
    auto w = makeWindow();
    click(*w, 0.0, 0.0);
    auto& vs = static_cast<VelPick_Analysis_VelocitySemblance&>(*w->m_panels[1]);
    // The values go straight into the record, past the dialog and its checks, as if read from an
    // older file. The recompute has to clamp them itself.
    vs.m_options->value_set("MinVel", "50");
    vs.m_options->value_set("MaxVel", "250");
    vs.m_options->value_set("NumVel", "5");
    vs.m_options->value_set("Window", "2");
    testing::internal::CaptureStdout();
    vs.recompute();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(vs.m_panel->length1, 10) << "NumVel 5 is read as 10";
    auto& es = static_cast<VelPick_Analysis_EtaSemblance&>(*w->m_panels[2]);
    es.m_options->value_set("NumEta", "5");
    // Without a velocity pick the eta semblance would not be computed at all, so one is added
    // first.
    w->m_location->pickList_get("Velocity")->add_pick(500, 2000, 50);
    testing::internal::CaptureStdout();
    es.recompute();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(es.m_panel);
    EXPECT_EQ(es.m_panel->length1, 10);
    EXPECT_EQ(es.m_computed, 1);
}

// The options dialogs refuse a number the computation would clamp or
// replace, under its label, keeping the dialog as typed and the stored
// options as they were; what passes is stored as typed.
TEST_F(MergeVelocityPicker, OptionsDialogsRefuseNumbersTheComputationCannotUse)
{
    auto w = makeWindow();
    click(*w, 0.0, 0.0);
    struct Case {
        int panel;  // 1 velocity, 2 eta
        int row;
        const char* key;
        const char* text;
        const char* label;
    };
    const Case cases[] = {{1, 0, "MinVel", "abc", "Minimim velocity"}, {1, 1, "MaxVel", "20001", "Maximum velocity"},
                          {1, 2, "NumVel", "9", "Velocity count"},    {1, 3, "Window", "11.5", "Window (samples)"},
                          {2, 0, "MinEta", "0", "Minimim eta"},       {2, 1, "MaxEta", "", "Maximum eta"},
                          {2, 2, "NumEta", "1001", "Eta count"},      {2, 3, "Window", "4", "Window (samples)"}};
    std::string shown;  // what the field showed when its dialog opened
    // Opens the options dialog of a panel, types text into the given row, accepts, and reports
    // whether it was accepted and what the field then shows.
    const auto run = [&](VelPick_Analysis_Base& panel, int row, const char* text, bool& accepted, std::string& kept) {
        // editOptions blocks in the modal dialog, so the steps are queued beforehand and run from
        // the dialog's own event loop. The captured references stay valid because editOptions
        // returns only after the dialog has closed.
        QTimer::singleShot(0, [&, row, text] {
            auto* d = qobject_cast<WidgetDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            // Fields are found by position, so row has to match the order in which the dialog
            // creates its line edits.
            QLineEdit* edit = d->findChildren<QLineEdit*>()[row];
            shown = edit->text().toStdString();
            edit->setText(text);
            d->handleAccept();
            accepted = d->m_accepted;
            kept = edit->text().toStdString();
            // A refused dialog stays open; without this cancel editOptions would not return and
            // the test would hang.
            if (!accepted) d->handleCancel();
        });
        testing::internal::CaptureStdout();
        panel.editOptions();
        testing::internal::GetCapturedStdout();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " \"" + c.text + "\"");
        VelPick_Analysis_Base& panel = *w->m_panels[static_cast<size_t>(c.panel)];
        // A new scope per case starts with an empty record, so exactly one message can be expected
        // each time.
        ScriptedAskScope scope;
        bool accepted = true;
        std::string kept;
        run(panel, c.row, c.text, accepted, kept);
        EXPECT_FALSE(accepted);
        EXPECT_EQ(kept, c.text);
        ASSERT_EQ(scope.ask->said.size(), 1u);
        EXPECT_EQ(scope.ask->said[0].title, c.label);
        EXPECT_EQ(panel.m_options->value_get(c.key, "<none>"), shown);
    }
    bool accepted = false;
    std::string kept;
    auto& vs = static_cast<VelPick_Analysis_VelocitySemblance&>(*w->m_panels[1]);
    run(vs, 2, " 50 ", accepted, kept);
    EXPECT_TRUE(accepted);
    // Text with blanks around the number passes: it is stored as typed, and the computation reads
    // it as 50.
    EXPECT_EQ(vs.m_options->value_get("NumVel", ""), " 50 ");
    ASSERT_TRUE(vs.m_panel);
    EXPECT_EQ(vs.m_panel->length1, 50);
}

TEST_F(MergeVelocityPicker, ShiftTimeAndDeleteAllGoThroughTheQuestions)
{
    auto w = makeWindow();
    click(*w, 0.0, 0.0);
    w->m_location->pickList_get("Velocity")->add_pick(500, 2000, 50);
    w->m_location->pickList_get("Eta")->add_pick(700, 0.1, 50);
    ScriptedAskScope scope;
    // One answer for two calls: the first shift gets 12.5 ms, the second finds no answer left,
    // which counts as cancelling. A second shift would have shown as 525 instead of 512.5.
    scope.ask->numbers = {12.5};
    testing::internal::CaptureStdout();
    w->handleShiftAllTimes();
    w->handleShiftAllTimes();  // cancelled: nothing
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(scope.ask->of("number"), std::vector<std::string>(2, "Shift time / Enter shift time (ms)"));
    EXPECT_EQ(picksOf(*w->m_location, "Velocity"), (Picks{{512.5, 2000}}));
    EXPECT_EQ(picksOf(*w->m_location, "Eta"), (Picks{{712.5, 0.1}}));
    // Read back from disk before anything else happens, which shows that the shift itself saves
    // the set.
    VelocityManager saved("Vel1", m_folder);
    EXPECT_EQ(picksOf(*saved.m_picks->m_locations[0], "Velocity"), (Picks{{512.5, 2000}}));

    // The first question is answered with no, so the location stays; the second with yes, so the
    // set is emptied.
    scope.ask->yesNo = {false, true};
    w->delete_all();
    EXPECT_EQ(w->m_velocity->m_picks->m_locations.size(), 1u);
    w->delete_all();
    EXPECT_TRUE(w->m_velocity->m_picks->m_locations.empty());
    EXPECT_EQ(scope.ask->of("question"), std::vector<std::string>(2, " / Really delete all picked locations?"));
}

TEST_F(MergeVelocityPicker, LooksLikeAPickerWhenGrabbed)
{
    auto w = makeWindow();
    click(*w, 0.0, 0.0);
    w->m_location->pickList_get("Velocity")->add_pick(500, 2000, 50);
    testing::internal::CaptureStdout();
    // The pick was added directly to the list, without a key and so without the signal that
    // recomputes the panels. They are brought up to date by hand before the picture is taken.
    for (auto& p : w->m_panels) p->recompute();
    w->show();
    // Lets the window handle its pending show, layout and paint events before it is grabbed.
    QCoreApplication::processEvents();
    const QImage image = w->grab().toImage();
    testing::internal::GetCapturedStdout();
    const QString out = qEnvironmentVariable("VELMORA_GRAB_DIR");
    // The picture is written only when the environment variable names a folder; otherwise the test
    // just checks that the grab has the window's width.
    if (!out.isEmpty()) image.save(out + "/mergevelocitypicker.png");
    EXPECT_EQ(image.width(), 1400);
}

// The merge's picking window, with one and with three panels, shows its
// plots and labels readable on every tab on a large and on a small screen.
TEST_F(MergeVelocityPicker, ReadableOnLargeAndSmallScreens)
{
    // Asking for one panel still gives two columns, the smallest number the window uses.
    for (int panels : {1, 3}) {
        SCOPED_TRACE(panels);
        auto w = makeWindow(panels);
        testing::internal::CaptureStdout();
        const std::vector<std::string> unreadable = unreadableOnBothScreens(*w);
        testing::internal::GetCapturedStdout();
        // Comparing with an empty list, instead of testing for emptiness, makes a failure print
        // the names of the unreadable parts.
        EXPECT_EQ(unreadable, std::vector<std::string>());
        screenshot(*w, ("merge_velocity_picker_" + std::to_string(panels)).c_str(), kSmallScreen.width(),
                   kSmallScreen.height());
    }
}

TEST_F(MergeVelocityPicker, ClosingSavesTheSetAndTheStream)
{
    auto w = makeWindow();
    EXPECT_EQ(w->m_timer->interval(), 10000);
    EXPECT_TRUE(w->m_timer->isActive());
    // Changes the set and a panel record directly, so no key or dialog has saved them. The timer
    // cannot do it either, since no event loop runs here.
    w->m_velocity->m_picks->location_get(10.0, 20.0, 1.0)->pickList_get("Velocity")->add_pick(100, 1500, 50);
    w->m_panelRecords[0]->value_set("Marker", "kept");
    testing::internal::CaptureStdout();
    // Destroying the window is enough to save; no close call comes first.
    w.reset();
    testing::internal::GetCapturedStdout();
    VelocityManager saved("Vel1", m_folder);
    ASSERT_EQ(saved.m_picks->m_locations.size(), 1u);
    EXPECT_EQ(picksOf(*saved.m_picks->m_locations[0], "Velocity"), (Picks{{100, 1500}}));
    EXPECT_EQ(saved.m_options->tree_get("Panel_0")->value_get("Marker", ""), "kept");
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(m_folder.child("stream").text())));
}

// A set the merge gives no folder for shows why, never a placeholder.
TEST_F(MergeVelocityPicker, ASetTheMergeRefusesSaysWhy)
{
    struct Case {
        bool merge;
        std::string name;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {true, "a/b",
         "\"a/b\" is not a velocity set name: names may not be empty, \".\" or \"..\", nor contain / \\ : or control "
         "characters."},
        {true, "..",
         "\"..\" is not a velocity set name: names may not be empty, \".\" or \"..\", nor contain / \\ : or control "
         "characters."},
        {false, "Vel1", "The merge is not open."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        VelocityPickerWidget w(c.merge ? m_merge : nullptr, c.name, 3);
        testing::internal::GetCapturedStdout();
        // A refused set leaves m_velocity null while the window itself is still built, so code
        // working on such a window has to check the pointer.
        EXPECT_EQ(w.m_velocity, nullptr);
        std::vector<std::string> texts;
        for (const QLabel* label : w.findChildren<QLabel*>()) texts.push_back(label->text().toStdString());
        // The comparison covers the labels found in the window, so any further label, such as one
        // from a plot or an options row, would fail it.
        EXPECT_EQ(texts, (std::vector<std::string>{"Cannot open velocity set", c.reason}));
    }
}

// The 10 s save of the set and the stream that keeps failing is reported
// and told once, past the error reporter's limit; the first save that lands
// writes the picks, and closing meanwhile asks.
TEST_F(MergeVelocityPicker, AFailingPeriodicSaveIsToldOnceAndLandsLater)
{
    const struct {
        const char* name;
        bool fullDisk;  // else a folder stands where the picks file was
    } cases[] = {{"a folder in the way", false}, {"a full disk", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = makeWindow();
        // The second case starts with the location and pick saved by the first. The count of 1
        // further down holds because location_get finds that location again instead of adding
        // another.
        w->m_velocity->m_picks->location_get(10.0, 20.0, 1.0)->pickList_get("Velocity")->add_pick(100, 1500, 50);
        ScriptedAskScope scope;
        Reports reports;
        {
            // Only one of the two obstacles is made. Both pointers end with this block, which
            // clears the way again before the save that is meant to succeed.
            std::unique_ptr<FileInTheWay> way;
            std::unique_ptr<FullDisk> full;
            if (c.fullDisk) full = std::make_unique<FullDisk>();
            else way = std::make_unique<FileInTheWay>(w->m_velocity->m_picksPath.text(), true);
            w->saveAllOptions();
            const size_t first = reports.messages().size();
            EXPECT_GE(first, 1u);
            // The state stays failed throughout, so the repeated attempts must add no report and
            // open no further box.
            for (int i = 0; i < 150; ++i) w->saveAllOptions();
            EXPECT_EQ(reports.messages().size(), first);
            // Closing asks because unsaved picks remain. No answer is scripted, so the question is
            // not confirmed and the window stays open.
            EXPECT_FALSE(closeWithUnsavedEdits(w.get()));
        }
        EXPECT_EQ(scope.ask->boxes(),
                  std::vector<std::string>{"Cannot save / The velocity picks could not be saved to " +
                                           w->m_velocity->m_picksPath.text() +
                                           ".\nThe window keeps what it could not save and tries again."});
        EXPECT_EQ(scope.ask->of("question").size(), 1u);
        // The picks stayed in the window during the failures, so one ordinary save now writes
        // them; they are not added a second time.
        w->saveAllOptions();
        VelocityManager saved("Vel1", m_folder);
        ASSERT_EQ(saved.m_picks->m_locations.size(), 1u);
        EXPECT_EQ(picksOf(*saved.m_picks->m_locations[0], "Velocity"), (Picks{{100, 1500}}));
        // With nothing left unsaved, closing is allowed.
        EXPECT_TRUE(closeWithUnsavedEdits(w.get()));
        testing::internal::CaptureStdout();
        w.reset();
        testing::internal::GetCapturedStdout();
    }
}
