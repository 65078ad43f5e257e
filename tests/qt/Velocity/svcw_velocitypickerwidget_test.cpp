/*
 * Drives the whole velocity picker panel, from its tabs and basemap through gather, semblance and
 * moveout to the saved versions and the horizon maps. A test usually selects a location, which
 * loads the gather and fills the columns, then adds picks straight to the lists. Such picks reach
 * the display only when load_gather() runs or the project sends a message: 11 after changed picks,
 * 3 for a selected bin, 16 for the wheel and 17 for the V-ETA time. Snapping to the location grid
 * is switched off where a test needs an exact bin.
 */
#include "qt/Velocity/svcw_velocitypickerwidget.h"

#include "data/Gather/gather.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segycmpmanager.h"
#include "data/Seismic/segydictionary.h"
#include "data/Seismic/simplevolume.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/Velocity/velocity_ic.h"
#include "qt/Graphics/colorwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Graphics/widgets.h"
#include "qt/Segy/svcw_shareddata.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Velocity/svcw_veletapickwidget.h"
#include "qt/Velocity/svcw_velocityshareddata.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/qt/Velocity/cmp_hyperbola_testing.h"
#include "tests/qt/Velocity/velocity_picker_testing.h"
#include "tests/tools/testsupport.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Drops everything between angle brackets, so a label is compared by its words and not by its
// colours: "<b>1</b> - 3" gives "1 - 3". The text is a copy, so the label keeps its markup.
std::string plain(const QLabel* label)
{
    return label->text().remove(QRegularExpression("<[^>]*>")).toStdString();
}

// Returns the names in tab order, so comparing the list checks the order as well as the names.
QStringList tabNames(const QTabWidget* tabs)
{
    QStringList names;
    for (int i = 0; i < tabs->count(); ++i) names << tabs->tabText(i);
    return names;
}

}  // namespace

// Compares a first panel with a second one made while the first still lives: the first brings the
// project's display controls, so the second has no Display tab, and the panel numbers go up by
// one.
TEST_F(VelocityPickerPanel, BuildsItsTabsVersionsAndBasemapColumn)
{
    auto panel = makePanel();
    EXPECT_EQ(tabNames(panel->m_optionTabs),
              (QStringList{"Semblance", "Display", "V-ETA", "Picker", "Auto", "Export", "Horizon"}));
    EXPECT_EQ(tabNames(panel->m_mapTabs), (QStringList{"Basemap", "Trace headers"}));
    EXPECT_EQ(tabNames(panel->m_rightTabs), (QStringList{"Picker", "Volume viewer", "AIP debugger"}));
    EXPECT_EQ(panel->m_cbVersion->currentText(), "Default");
    EXPECT_EQ(panel->m_panelNumber, "100001");
    EXPECT_TRUE(m_project->m_leWiggleOverlap) << "the display controls become the project's";
    EXPECT_EQ(panel->m_leExportVelocity->text().toStdString(), m_project->m_folder.text() + "/velocity_20ms.sgy");
    auto second = makePanel();
    EXPECT_EQ(second->m_panelNumber, "100002");
    EXPECT_FALSE(tabNames(second->m_optionTabs).contains("Display"));
}

TEST_F(VelocityPickerPanel, SecondPanelOutlivesTheDisplayControlsOfTheFirst)
{
    auto first = makePanel();
    auto second = makePanel();
    second->m_chkLocationsOnGrid->setChecked(false);
    // Typed into the control that the first panel made; the second panel reads it through the
    // project when it loads its gather.
    m_project->m_leWiggleOverlap->setText("3");
    testing::internal::CaptureStdout();
    second->select_location(1, 2, false);
    EXPECT_EQ(second->m_columns[0]->m_wiggles->m_overlap, 3.0f) << "the first panel's controls are the project's";

    // Destroying the first panel takes the controls out of the project at once, while their
    // replacement waits for the event loop. Until events are processed below, the second panel has
    // to draw without any controls.
    first.reset();
    EXPECT_FALSE(m_project->hasDisplayControls());
    // Must not reach for the controls that are gone: the wiggles fall back to the starting values
    // checked below, not to the 3 typed earlier.
    second->m_columns[0]->compute();
    ASSERT_TRUE(second->m_state->m_gather_display);
    EXPECT_EQ(second->m_state->m_gather_display->traceCount(), 24);
    const PR_Wiggles& wiggles = *second->m_columns[0]->m_wiggles;
    EXPECT_EQ(wiggles.m_overlap, 1.5f) << "the controls' starting values";
    EXPECT_EQ(wiggles.m_clip, 1.3f);
    EXPECT_TRUE(wiggles.m_fillPositive);
    EXPECT_FALSE(wiggles.m_fillNegative);
    EXPECT_EQ(wiggles.m_minSpacing, 3);

    // The second panel then makes the controls anew in a tab of its own.
    QCoreApplication::processEvents();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(m_project->hasDisplayControls());
    EXPECT_EQ(tabNames(second->m_optionTabs),
              (QStringList{"Semblance", "Display", "V-ETA", "Picker", "Auto", "Export", "Horizon"}));
    // A value that differs from the starting one shows that the new controls are connected to the
    // second panel's columns.
    m_project->m_leWiggleOverlap->setText("2");
    testing::internal::CaptureStdout();
    second->handle_wiggle_options();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(second->m_columns[0]->m_wiggles->m_overlap, 2.0f);
}

// Locations lie 48 bins apart and a click goes to the nearest one, with a tie going to the higher:
// 23 gives 0 and 24 gives 48, while -24 gives 0 and -30 gives -48.
TEST_F(VelocityPickerPanel, BasemapClicksSnapToTheLocationGrid)
{
    auto panel = makePanel();
    testing::internal::CaptureStdout();
    const struct {
        int32_t bin, location;
    } cases[] = {{10, 0}, {23, 0}, {24, 48}, {30, 48}, {-30, -48}, {-24, 0}};
    for (const auto& c : cases) {
        // The same number is used for inline and crossline, so each case checks both directions.
        clickBin(*panel, c.bin, c.bin);
        ASSERT_TRUE(picks().location_current()) << c.bin;
        EXPECT_EQ(picks().location_current()->m_inline, c.location) << c.bin;
        EXPECT_EQ(picks().location_current()->m_crossline, c.location) << c.bin;
    }
    // Counted before the repeated click. The six clicks above landed on 0, 48 and -48 only, hence
    // three locations.
    const size_t count = picks().m_locations.size();
    clickBin(*panel, 30, 30);
    EXPECT_EQ(picks().m_locations.size(), count) << "the same click reuses the location";
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(count, 3u);
}

// Follows one event through the whole chain: gather, velocity semblance, pick, moveout. The wanted
// sample and the velocity step are worked out once and reused, so the timing and the trial range
// must stay the same throughout the test.
TEST_F(VelocityPickerPanel, GatherSemblanceAndPickFlattenTheHyperbola)
{
    auto panel = makePanel();
    panel->m_chkLocationsOnGrid->setChecked(false);
    // Three inline bins of 24 traces each make the 72 traces expected below, merged in order of
    // offset and not bin after bin.
    panel->m_leInlineBins->setText("3");
    testing::internal::CaptureStdout();
    panel->select_location(1, 2, false);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("SVCW_VelocityPickerWidget::load_gather  agc 200\n"), std::string::npos);
    EXPECT_EQ(plain(panel->m_inlineLabel), "1 - 3");
    SVCW_VelocitySharedData& s = *panel->m_state;
    ASSERT_EQ(s.m_gather->traceCount(), 72);
    EXPECT_TRUE(s.m_gather->isHeaderAscending(Hdr::Trace, Hdr::Offset));

    panel->m_leInlineBins->setText("1");
    testing::internal::CaptureStdout();
    panel->load_gather();
    out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(s.m_gather->traceCount(), 24);
    EXPECT_NE(out.find("SVCW_VelocityPickerWidget_Column::compute_vel_semb(), millisec = "), std::string::npos);
    // Without picks there is no velocity function to hold fixed, so the eta column gives up its
    // semblance and says so in its label and its output.
    EXPECT_EQ(panel->m_columns[1]->m_etaLabel->text().toStdString(), "<font color=red>Eta not applied!</font>");
    EXPECT_NE(out.find("compute_eta_semb array_vel.get() == nullptr"), std::string::npos);

    // The default trials: 160, one step apart.
    ASSERT_EQ(s.m_vel_semblance->length1, 160);
    // 160 trials have 159 steps between them, so the divisor is the count less one: a range of
    // 19000 m/s gives 119.4968.
    const double dv = (s.m_vel_max - s.m_vel_min) / (s.m_vel_count - 1);
    EXPECT_NEAR(dv, 119.4968, 1e-3);
    // Adding 0.5 before the cut rounds to the nearest sample: with a start of 0 and 4 ms a sample,
    // 500 ms gives 125.
    const int sample = static_cast<int>((500.0f - s.m_start_time) / s.m_sample_interval + 0.5f);
    // Reads the semblance from the shared state at each call, so it can be used again after the
    // gather is reloaded. Of equal values the lowest trial wins, because only a larger one
    // replaces it.
    const auto bestTrial = [&] {
        int best = 0;
        for (int t = 1; t < s.m_vel_semblance->length1; ++t)
            if (s.m_vel_semblance->get(t, sample) > s.m_vel_semblance->get(best, sample)) best = t;
        return best;
    };
    // The default 30 % stretch mute keeps, at 500 ms, the offsets up to
    // 0.415 v (8 to 10 of the 24 traces for 1956 to 2195 m/s); the semblance
    // takes those below the largest kept offset and needs 10 of them, so
    // every trial below 2314 m/s is 0 there and the largest value lies at
    // the first trial with 11 kept traces.
    for (int t = 0; s.m_vel_min + t * dv < 2300.0; ++t)
        EXPECT_EQ(s.m_vel_semblance->get(t, sample), 0.0f) << s.m_vel_min + t * dv;
    EXPECT_NEAR(s.m_vel_min + bestTrial() * dv, 2314.47, 0.1);

    // A pick (500, 2000) flattens the event on every trace the mute keeps.
    picks().location_current()->list_get("Velocity")->pick_add(500.0, 2000.0, 60.0);
    // An eta of 0 leaves the moveout hyperbolic, but it counts as a pick, so the label must change
    // from not applied to picked.
    picks().location_current()->list_get("Eta")->pick_add(500.0, 0.0, 60.0);
    testing::internal::CaptureStdout();
    // The picks were added behind the panel's back; this message is what makes the columns compute
    // again with them.
    Q_EMIT m_project->message(11);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(plain(panel->m_columns[0]->m_moveoutLabel), "PICKED velocity applied");
    EXPECT_EQ(panel->m_columns[1]->m_etaLabel->text().toStdString(), "<font color=blue>Picked eta applied!</font>");
    EXPECT_EQ(plain(panel->m_columns[2]->m_velocityLabel), "Picked velocity used to compute semblance");
    // Taken only after the message, when the moveout gather has been computed with the picked
    // velocity.
    Gather& corrected = *s.m_gather_moveout;
    ASSERT_EQ(corrected.traceCount(), 24);
    int kept = 0;
    for (int i = 0; i < corrected.traceCount(); ++i) {
        const auto samples = corrected.getTrace(i, false)->getSamples();
        // Muted samples are exactly 0: a trace whose event the mute keeps
        // holds the samples before it.
        bool muted = false;
        // Looks at the event's sample and the eight before it, 32 ms; one exact zero there marks
        // the trace as muted at the event.
        for (int k = sample - 8; k <= sample; ++k) muted = muted || samples->m_data[k] == 0.0f;
        if (muted) continue;
        int peak = sample - 12;
        // Searches 12 samples, 48 ms, to each side. Absolute values are compared, so the peak is
        // found whatever its sign.
        for (int k = sample - 12; k <= sample + 12; ++k)
            if (std::fabs(samples->m_data[k]) > std::fabs(samples->m_data[peak])) peak = k;
        ++kept;
        // One sample of tolerance, 4 ms; without the correction the far traces would show the
        // event later.
        EXPECT_NEAR(peak, sample, 1) << "trace " << i;
    }
    // At 2000 m/s the mute keeps offsets up to 0.415 * 2000 = 830 m. The traces are about 83 m
    // apart, so the ninth, at 761 m, is kept and the tenth, near 844 m, is not.
    EXPECT_EQ(kept, 9) << "offsets 100 to 761 m";

    // Without the mute's limit on the offsets, the largest velocity
    // semblance at 500 ms lies within one step of 2000.
    panel->m_leStretchMute->setText("100");
    testing::internal::CaptureStdout();
    panel->load_gather();
    testing::internal::GetCapturedStdout();
    // No trial is exactly 2000: the nearest are about 1956 and 2075, so the tolerance is one step.
    EXPECT_NEAR(s.m_vel_min + bestTrial() * dv, 2000.0, dv);
}

// Clears one kind of pick and checks each place that must follow: the message, the other kinds,
// the stored version and the map.
TEST_F(VelocityPickerPanel, ClearingEtaSavesAndTellsTheColumns)
{
    auto panel = makePanel();
    panel->m_chkLocationsOnGrid->setChecked(false);
    testing::internal::CaptureStdout();
    panel->select_location(2, 2, false);
    auto location = picks().location_current();
    // Gets no picks at all, so that clear_empty() has something to remove later.
    auto unpicked = picks().location_get(3, 4, 1);
    location->list_get("Velocity")->pick_add(1000.0, 2500.0, 60.0);
    location->list_get("Eta")->pick_add(1000.0, 0.1, 60.0);
    location->list_get("MaxOffset")->pick_add(1000.0, 1500.0, 60.0);
    std::vector<int> codes;
    // Connected after the location is selected, so the list holds only what clear_eta() sends,
    // which must be a single message.
    QObject::connect(m_project.get(), &SVCW_SharedData::message, [&](int code) { codes.push_back(code); });
    panel->clear_eta();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(codes, std::vector<int>{11});
    EXPECT_EQ(picks().pick_count("Eta"), 0);
    EXPECT_EQ(picks().pick_count("Velocity"), 1);
    EXPECT_EQ(picks().pick_count("MaxOffset"), 1);
    // Loaded into a collection of its own, so these checks look at the file and not at the picks
    // in memory.
    VIC_PickCollection saved;
    saved.load(m_project->m_pickVersionFolder.child("Default"));
    // Both locations are stored, also the one without picks; dropping it is left to clear_empty().
    ASSERT_EQ(saved.m_locations.size(), 2u);
    EXPECT_EQ(saved.pick_count("Eta"), 0);
    EXPECT_EQ(saved.pick_count("Velocity"), 1);

    panel->m_cbAttribute->selectText("Velocity");
    panel->reload_map();
    EXPECT_EQ(panel->m_basemap->m_colorBar->m_title, "Velocity at time = 1000");
    panel->m_cbAttribute->selectText("Eta");
    panel->reload_map();
    EXPECT_EQ(panel->m_basemap->m_colorBar->m_title, "") << "no eta picks: only the locations";

    // Unpicked locations go; the picked one stays.
    testing::internal::CaptureStdout();
    panel->clear_empty();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(picks().m_locations.size(), 1u);
    // Compares pointers: the picked location must be the same object as before, not a new one with
    // equal picks.
    EXPECT_EQ(picks().m_locations[0], location);
    // Unlike clear_empty(), this also removes picked locations and leaves none current.
    panel->clear_all();
    EXPECT_TRUE(picks().m_locations.empty());
    EXPECT_FALSE(picks().location_current());
}

TEST_F(VelocityPickerPanel, NewVersionNamesAreCheckedAndListed)
{
    auto panel = makePanel();
    auto ask = std::make_shared<ScriptedAsk>();
    AskUser::install(ask);
    // One name for each of the four calls, in order. "A" adds nothing and shows no box, "a/b" is
    // refused with a message, and "V2" is added both times.
    ask->texts = {"A", "a/b", "V2", "V2"};
    Reports reports;
    testing::internal::CaptureStdout();
    for (int i = 0; i < 4; ++i) panel->new_vel_version();
    testing::internal::GetCapturedStdout();
    AskUser::install(nullptr);
    EXPECT_EQ(ask->of("text"), std::vector<std::string>(4, "New velocity / Enter name"));
    EXPECT_TRUE(reports.messages().empty()) << "a typed name is told, not reported";
    EXPECT_EQ(ask->of("critical"), std::vector<std::string>{"New velocity / Version name not valid: Names may not contain / \\ : or control characters"});
    EXPECT_EQ(panel->m_cbVersion->count(), 3) << "Default, V2 and V2 again";
    EXPECT_EQ(panel->m_cbVersion->currentText(), "V2");
    EXPECT_EQ(m_project->m_pickVersion, "V2");
}

// Computes velocities along a horizon at 500 ms, first roughly with compute_horizon() and then
// with refine_horizon(), and looks for the results as named maps in the volume's grid.
TEST_F(VelocityPickerPanel, HorizonAnalysisFillsTheVelocityMaps)
{
    const auto grid = m_project->m_grid;
    auto volume = std::make_shared<SimpleVolume>(grid, 0.0, 400, 4.0);
    volume->m_grid->array_float(SimpleVolume::pick_name_value(1), -9999.0f)->fill(500.0f);
    volume->m_grid->array_bool(SimpleVolume::pick_name_valid(1), false)->fill(true);
    // Asks for the map that already exists, so the default of 0 is not used and the other bins
    // keep their 500. Only the first bin is set to 0, which leaves 11 of the 12 to be computed.
    volume->m_grid->array_float(SimpleVolume::pick_name_value(1), 0)->set(0, 0, 0.0f);
    m_project->m_volumes.push_back(volume);
    m_project->m_segyFiles.push_back(std::make_shared<Segy>());
    m_project->m_dictionaries.push_back(std::make_shared<SegyDictionary>());
    m_project->m_volumeEnabled.push_back(true);

    auto panel = makePanel();
    panel->m_chkLocationsOnGrid->setChecked(false);
    testing::internal::CaptureStdout();
    panel->select_location(2, 2, false);
    // The one velocity pick of this test, at the horizon's time; the other bins have none of their
    // own.
    picks().location_current()->list_get("Velocity")->pick_add(500.0, 2000.0, 60.0);
    panel->m_leHorizonMinOffset->setText("1000");
    panel->m_leHorizonMinFold->setText("15");
    panel->compute_horizon();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("SVCW_VelocityPickerWidget::compute_horizon()  num_valid_picks 11"), std::string::npos);
    Grid3D& g = *volume->m_grid;
    // These maps are indexed from 0, while bin numbers start at 1, so (0, 0) is the first bin.
    const auto rms = g.array_float("Velocity_1_RMS", 0);
    const auto valid = g.array_bool("Velocity_1_Valid", false);
    EXPECT_FALSE(valid->get(0, 0)) << "a horizon time of 0 is skipped";
    for (int32_t i = 0; i < g.inlineCount(); ++i)
        for (int32_t j = 0; j < g.crosslineCount(); ++j) {
            if (i == 0 && j == 0) continue;
            EXPECT_TRUE(valid->get(i, j)) << i << " " << j;
            // A wide band, 500 to 3500 m/s: it shows that a sensible value was stored, not how
            // exact the analysis is.
            EXPECT_NEAR(rms->get(i, j), 2000.0, 1500.0);
        }
    EXPECT_TRUE(g.m_mapArrayFloat2D.count("Velocity_1_Eta"));
    EXPECT_TRUE(g.m_mapArrayFloat2D.count("Velocity_1_Xcorr"));

    panel->m_leMinXcorr->setText("0.01");
    // The refined values go into maps of their own, so the first RMS map is still there for the
    // comparison below.
    panel->refine_horizon();
    for (const char* name : {"Velocity_1_RMS_FINAL", "Velocity_1_Eta_FINAL", "Velocity_1_Xcorr_FINAL"})
        EXPECT_TRUE(g.m_mapArrayFloat2D.count(name)) << name;
    EXPECT_NEAR(g.array_float("Velocity_1_RMS_FINAL", 0)->get(1, 1), rms->get(1, 1), 1500.0);
}

// Renders the panel without a user's input and, on request, leaves the picture for a look by eye.
TEST_F(VelocityPickerPanel, LooksLikeAPickerWhenGrabbed)
{
    auto panel = makePanel();
    panel->m_chkLocationsOnGrid->setChecked(false);
    testing::internal::CaptureStdout();
    panel->select_location(2, 2, false);
    picks().location_current()->list_get("Velocity")->pick_add(500.0, 2000.0, 60.0);
    picks().location_get(1, 4, 1)->list_get("Velocity")->pick_add(500.0, 3000.0, 60.0);
    panel->m_cbAttribute->selectText("Velocity");
    Q_EMIT m_project->message(11);
    panel->show();
    // Lets the pending layout and paint events run before the picture is taken.
    QCoreApplication::processEvents();
    const QImage image = panel->grab().toImage();
    testing::internal::GetCapturedStdout();
    // Unset or empty in an ordinary run, and then no picture is written.
    const QString out = qEnvironmentVariable("VELMORA_GRAB_DIR");
    if (!out.isEmpty()) image.save(out + "/velocitypicker.png");
    // Counted in the picture's own pixels, so it equals the panel's width only on a display that
    // is not scaled.
    EXPECT_EQ(image.width(), 1400);
    // The picks lie at 500 ms, so the time in the title is the map's own setting and is not taken
    // from them.
    EXPECT_EQ(panel->m_basemap->m_colorBar->m_title, "Velocity at time = 1000");
}

TEST_F(VelocityPickerPanel, AFailingVersionFileIsReportedOnceAndSavedWhenItCanBe)
{
    // Each change, "Save" and "Clear" writes the version; while the file
    // cannot be written only the first failure is reported and told.
    const struct {
        const char* name;
        bool folderInTheWay;  // else a plain file stands where the versions' folder should be
    } cases[] = {{"a file holds the versions' folder name", false}, {"a folder holds the version's name", true}};
    // The first panel's display controls serve the later ones: it stays.
    std::vector<std::unique_ptr<SVCW_VelocityPickerWidget>> panels;
    // Each round blocks the save in a different way, lets it succeed once and then blocks it
    // again, to show that a success makes the next failure be told again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const std::string blocked = dir.path().toStdString() + "/blocked";
        if (c.folderInTheWay) {
            m_project->m_pickVersionFolder = VelmoraAppData::root_path_of(blocked);
            // The folder below it keeps "Default" from being empty, so it cannot simply be removed
            // to make room for the version file.
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(blocked + "/Default/inside")));
        } else {
            m_project->m_pickVersionFolder = VelmoraAppData::root_path_of(blocked).child("VelocityPickVersions");
            QFile f(QString::fromStdString(blocked));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        // The blocked folder is set in the project before the panel is made, so the panel meets it
        // from the start.
        panels.push_back(makePanel());
        SVCW_VelocityPickerWidget* panel = panels.back().get();
        panel->m_chkLocationsOnGrid->setChecked(false);
        ScriptedAskScope scope;
        testing::internal::CaptureStdout();
        panel->select_location(2, 2, false);
        // Collects from here on, so anything reported while the location was selected does not
        // count.
        Reports reports;
        panel->clear_eta();
        panel->vel_save();
        panel->clear_vel();
        EXPECT_EQ(reports.messages().size(), 1u);
        // Clears the way in both cases, so the next save can work; it must add no report of its
        // own.
        if (c.folderInTheWay) QDir(QString::fromStdString(blocked + "/Default")).removeRecursively();
        else QFile::remove(QString::fromStdString(blocked));
        panel->vel_save();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(reports.messages().size(), 1u);
        const std::vector<std::string> told = scope.ask->of("critical");
        ASSERT_EQ(told.size(), 1u);
        // Searching backwards from position 0 can only match at the start, so this tests how the
        // message begins; what follows may differ between the cases.
        EXPECT_EQ(told[0].rfind("Velocity picks not saved / ", 0), 0u) << told[0];
        const std::string saved = m_project->m_pickVersionFolder.child("Default").text();
        EXPECT_TRUE(QFileInfo(QString::fromStdString(saved)).isFile());
        VIC_PickCollection back;
        back.load(VelmoraAppData::root_path_of(saved));
        // The file written at last holds all current locations, so nothing was lost through the
        // failed saves.
        EXPECT_EQ(back.m_locations.size(), picks().m_locations.size());
        // A later failure is reported again.
        ASSERT_TRUE(QFile::remove(QString::fromStdString(saved)));
        // Now a folder stands at the version's path in both cases. Two saves fail on it, but the
        // counts rise only by one, from 1 to 2.
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(saved + "/inside")));
        testing::internal::CaptureStdout();
        panel->vel_save();
        panel->vel_save();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(reports.messages().size(), 2u);
        EXPECT_EQ(scope.ask->of("critical").size(), 2u);
    }
}

TEST_F(VelocityPickerPanel, OptionReadersClampAndAMissingMoveoutLeavesTheColumnEmpty)
{
    auto panel = makePanel();
    // The stretch mute is read by the display and the automatic update as
    // its check reads it (1 to 99), and the field keeps what was typed.
    for (const auto& [typed, used] : std::vector<std::pair<QString, double>>{{"100", 99.0}, {"2", 2.0}, {"abc", 30.0}}) {
        SCOPED_TRACE(typed.toStdString());
        panel->m_leStretchMute->setText(typed);
        // Two readers take the same field, one for the display and one for the automatic update,
        // and they must arrive at the same number.
        panel->get_semblance_options();
        panel->update_auto_options();
        EXPECT_EQ(panel->m_state->m_stretch_mute, used);
        EXPECT_EQ(panel->m_state->m_auto_stretch_mute, used);
        EXPECT_EQ(panel->m_leStretchMute->text(), typed);
    }
    // Unlike the stretch mute, these fields are rewritten with the value in use: 1000 trials come
    // down to 300, and a text that is no number gives way to -0.4.
    panel->m_leVelCount->setText("1000");
    panel->m_leEtaMin->setText("x");
    panel->get_semblance_options();
    EXPECT_EQ(panel->m_leVelCount->text(), "300");
    EXPECT_EQ(panel->m_leEtaMin->text(), "-0.4");

    // An eta function the moveout refuses: the first trial corrects nothing.
    panel->m_chkLocationsOnGrid->setChecked(false);
    panel->m_leStretchMute->setText("30");
    testing::internal::CaptureStdout();
    panel->select_location(2, 2, false);
    auto& column = *panel->m_columns[1];
    // 50 values are fewer than the samples of the gather's traces, so the moveout cannot use the
    // function.
    column.m_functions[FunctionInterpolatedEta] = std::make_shared<Array_Float_1D>(uint64_t(50));
    Reports reports;
    // Called on the column itself, since load_gather() would hand out the panel's functions again
    // and replace the one just set.
    column.compute();
    testing::internal::GetCapturedStdout();
    // The label follows from the function being present, even though the moveout with it fails.
    EXPECT_EQ(plain(column.m_etaLabel), "Interpolated eta applied!");
    int isNull = 0;
    for (const auto& m : reports.messages()) isNull += m == "moveout.isNull()";
    EXPECT_EQ(isNull, 1);
    EXPECT_LE(reports.messages().size(), 2u) << "one report of the moveout and one of the column";
    // The column's image must be empty, so that no earlier gather stays on show after the failure.
    EXPECT_TRUE(panel->m_plots->widget(1)->m_plot->m_image->m_baseList.empty());
}

TEST_F(VelocityPickerPanel, FunctionTablesFollowTheCurrentLocationAndItsNeighbours)
{
    auto panel = makePanel();
    // Must cope with having no current location and leave every entry empty.
    panel->compute_functions();
    for (int key = FunctionInterpolatedVelocity; key <= FunctionMaxOffset; ++key)
        EXPECT_FALSE(panel->m_functions[key]) << "no location: key " << key;

    panel->m_chkLocationsOnGrid->setChecked(false);
    testing::internal::CaptureStdout();
    panel->select_location(2, 2, false);
    auto here = picks().location_current();
    here->list_get("Velocity")->pick_add(500.0, 2000.0, 60.0);
    // Rebuilds the function tables from the picks as they are now; adding a pick alone does not
    // change them.
    panel->load_gather();
    EXPECT_TRUE(panel->m_functions[FunctionPickedVelocity]);
    EXPECT_FALSE(panel->m_functions[FunctionInterpolatedVelocity]) << "only the location itself has picks";
    EXPECT_FALSE(panel->m_functions[FunctionMaxOffset]);

    auto other = picks().location_get(3, 3, 1);
    other->list_get("MaxOffset")->pick_add(500.0, 1200.0, 60.0);
    other->list_get("Velocity")->pick_add(500.0, 3000.0, 60.0);
    // The tables belong to the current location, so it is set back to the first one before they
    // are rebuilt.
    picks().location_select(2, 2, 1);
    panel->load_gather();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(panel->m_functions[FunctionInterpolatedVelocity]);
    // The interpolation leaves the location's own 2000 out, so the neighbour's 3000 comes through
    // unmixed.
    EXPECT_NEAR(panel->m_functions[FunctionInterpolatedVelocity]->m_data[0], 3000.0f, 1e-3);
    EXPECT_EQ(panel->m_functions[FunctionMaxOffset], panel->m_functions[FunctionInterpolatedMaxOffset])
        << "without own maximum-offset picks the interpolated ones are used";
    // Each column has to hold copies, so that changing a function in one column leaves the panel's
    // and the other columns' alone.
    for (const auto& column : panel->m_columns) {
        ASSERT_TRUE(column->function(FunctionMaxOffset));
        EXPECT_NE(column->function(FunctionMaxOffset), panel->m_functions[FunctionMaxOffset]) << "a copy";
        EXPECT_FLOAT_EQ(column->function(FunctionMaxOffset)->m_data[0], 1200.0f);
    }
}

// Sends the messages by hand that other parts of the project would send. A message carries only
// its code, so the values that go with it are put in the project or the shared state first.
TEST_F(VelocityPickerPanel, ProjectMessagesMoveTheTimeRangeAndSelectLocations)
{
    auto panel = makePanel();
    panel->m_chkLocationsOnGrid->setChecked(false);
    testing::internal::CaptureStdout();
    panel->select_location(2, 2, false);
    Painter_VerticalWidgets& plots = *panel->m_plots;
    ASSERT_DOUBLE_EQ(plots.m_rangeMin, 0.0);
    ASSERT_DOUBLE_EQ(plots.m_rangeMax, 1600.0);
    // One wheel step moves both ends by 80 ms, a twentieth of the 1600 shown. The range is not
    // held at 0, and a direction of 0 leaves it where it is.
    const struct {
        int direction;
        double min, max;
    } steps[] = {{-1, -80.0, 1520.0}, {0, -80.0, 1520.0}, {1, 0.0, 1600.0}};
    for (const auto& step : steps) {
        m_project->m_wheelDirection = step.direction;
        Q_EMIT m_project->message(16);
        EXPECT_DOUBLE_EQ(plots.m_rangeMin, step.min) << step.direction;
        EXPECT_DOUBLE_EQ(plots.m_rangeMax, step.max) << step.direction;
    }
    panel->m_leLocationSpacing->setText("2");  // reuse only a location at the bin itself
    m_project->m_selection.inlineNumber = 3;
    m_project->m_selection.crosslineNumber = 4;
    Q_EMIT m_project->message(3);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(picks().location_current());
    EXPECT_EQ(picks().location_current()->m_inline, 3);
    EXPECT_EQ(picks().location_current()->m_crossline, 4);
    // The selection also loaded a gather: 24 traces, those of a single bin.
    EXPECT_EQ(panel->m_state->m_gather->traceCount(), 24);
    panel->m_state->m_veta_time = 812.7;
    Q_EMIT m_project->message(17);
    // The time is cut to whole milliseconds, not rounded, or the field would show 813.
    EXPECT_EQ(panel->m_velEta->m_leTime->text(), "812");
}
