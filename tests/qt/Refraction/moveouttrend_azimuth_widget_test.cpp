/*
 * Opens the azimuth trend window on a newly made merge, fills its fields and gathers directly, and
 * calls the handlers that a click or a Return would reach. Results are read in two places: the
 * trend the window holds in memory, and the copy reread from the merge folder, which shows that a
 * change was also saved. The plot tests read the grid values behind the maps instead of pixels,
 * and the last test only takes pictures. Entries hold azimuths in radians, while the window's
 * fields take degrees.
 */
#include "qt/Refraction/moveouttrend_azimuth_widget.h"

#include "data/Gather/gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/moveouttrend_azimuth.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/widgets.h"
#include "tests/qt/Graphics/plot_testing.h"
#include "qt/Refraction/refractionmapwidget.h"
#include "tests/qt/MergeManager/merge_window_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <cmath>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Swallows what the constructor prints, so the test log stays readable. GoogleTest allows one
// stdout capture at a time, so this must not be called between a caller's own CaptureStdout and
// GetCapturedStdout.
std::unique_ptr<MoveoutTrend_Azimuth_Widget> azimuthWindow(const std::shared_ptr<Program_Merge>& merge)
{
    testing::internal::CaptureStdout();
    auto w = std::make_unique<MoveoutTrend_Azimuth_Widget>(merge);
    testing::internal::GetCapturedStdout();
    return w;
}

// The trend as the merge would read it back from its file.
std::shared_ptr<MoveoutTrend_Azimuth> savedTrend(Program_Merge& merge)
{
    // A failed read gives null instead of an empty trend, so callers have to test the pointer
    // before they look inside.
    bool ok = false;
    auto buffer = VelmoraFileSystem::instance().buffer_read_file(
        merge.m_mergeFolder.child("MoveoutTrend_Azimuth"), &ok);
    return ok ? std::make_shared<MoveoutTrend_Azimuth>(buffer) : nullptr;
}

// Every value of a grid, row by row.
std::vector<float> valuesOf(const Array_Float_2D& a)
{
    std::vector<float> out;
    for (int32_t i = 0; i < a.length1; ++i)
        for (int32_t j = 0; j < a.length2; ++j) out.push_back(a.m_data[i][j]);
    return out;
}

// The one grid a map plot shows.
PR_SimpleGrid* shownGrid(Painter_CompositeWidget* plot)
{
    // Null for no grid and also for two or more, so a reload that leaves its previous grid on the
    // plot fails the caller's check too.
    const auto grids = bases<PR_SimpleGrid>(plot);
    return grids.size() == 1 ? grids[0] : nullptr;
}

}  // namespace

TEST(MoveoutTrend_Azimuth_Widget, DefaultsFollowTheUnitsAndShowStoredOptions)
{
    struct Case {
        const char* units;
        const char* location;
        const char* distance;
        const char* scalar;
    };
    // Numbers the merges, so that the second case does not reuse the name of the first.
    int i = 0;
    for (const Case& c : {Case{"Feet", "5000", "500", "2000"}, Case{"Meters", "1000", "100", "500"}}) {
        auto merge = squareMerge("AzUnits" + std::to_string(i++));
        // Has to come before the window is built, because the field texts are compared as the
        // constructor left them.
        merge->dataStore()->value_set("Units", c.units);
        auto w = azimuthWindow(merge);
        EXPECT_EQ(w->objectName(), "MoveoutTrend_Azimuth_Widget");
        EXPECT_EQ(w->m_leLocationSpacing->text(), c.location) << c.units;
        EXPECT_EQ(w->m_leDistanceSpacing->text(), c.distance) << c.units;
        // The azimuth spacing, azimuth scalar and transition offset are expected to be the same
        // for both units; only the two distance spacings and the offset scalar change.
        EXPECT_EQ(w->m_leAzimuthSpacing->text(), "10");
        EXPECT_EQ(w->m_leOffsetScalar->text(), c.scalar) << c.units;
        EXPECT_EQ(w->m_leAzimuthScalar->text(), "0.2");
        EXPECT_EQ(w->m_leAzimuthOffsetCutoff->text(), "3000");
        // Without seismic there is no stream and no display panel.
        EXPECT_EQ(w->m_streamEditor, nullptr);
        EXPECT_EQ(w->m_displayWidget, nullptr);
    }
    // Texts stored in the trend are shown as they stand.
    auto merge = squareMerge("AzStored");
    // Deliberately not a number: a window that parsed the text and wrote it back would show
    // something other than 1234x.
    merge->m_moveoutTrendAzimuth->m_options->value_set("OffsetScalar", "1234x");
    auto w = azimuthWindow(merge);
    EXPECT_EQ(w->m_leOffsetScalar->text(), "1234x");
    bool clearEmpty = false;
    // findChildren searches the whole tree under the map, so the button may sit in any nested
    // layout widget.
    for (QPushButton* b : w->m_map->findChildren<QPushButton*>()) clearEmpty |= b->text() == "Clear empty";
    EXPECT_TRUE(clearEmpty);
    // Killing picks against this trend is not built: the button says so
    // instead of doing nothing.
    int kills = 0;
    // Counting the matches matters: without it, a renamed or removed button would skip every check
    // in the loop and the test would still pass.
    for (QPushButton* b : w->findChildren<QPushButton*>()) {
        if (b->text() != "Kill bad picks") continue;
        ++kills;
        EXPECT_FALSE(b->isEnabled());
        EXPECT_EQ(b->toolTip(), "Not available in this version");
    }
    EXPECT_EQ(kills, 1);
}

TEST(MoveoutTrend_Azimuth_Widget, MapClicksMakeOrSelectLocations)
{
    auto merge = squareMerge("AzClicks");
    merge->dataStore()->value_set("Units", "Meters");
    auto w = azimuthWindow(merge);
    // With 300 as the spacing, the click at (250, 100) is 150 from the first location and joins
    // it, while (900, 900) is about 1131 away and makes a new one.
    w->m_leLocationSpacing->setText("300");
    testing::internal::CaptureStdout();
    w->handleMapLeftClick(100, 100);
    auto t = w->trend();
    ASSERT_EQ(t->location_count(), 1);
    EXPECT_EQ(t->m_selected->m_x, 100);
    // The first click shows the gather selection.
    EXPECT_EQ(w->m_definitionTabs->currentIndex(), 1);
    // Gives the first location an entry, so that it is not itself an empty one when later clicks
    // clear those away.
    t->m_selected->entry_add(1000, 0, 300);
    // Nearer than the spacing: the same location.
    w->handleMapLeftClick(250, 100);
    EXPECT_EQ(t->location_count(), 1);
    EXPECT_EQ(t->m_selected->m_x, 100);
    // Farther: a new one at the click; an empty one goes at the next click.
    w->handleMapLeftClick(900, 900);
    EXPECT_EQ(t->location_count(), 2);
    EXPECT_EQ(t->m_selected->m_x, 900);
    // About 22 from (100, 100), so the first location is selected again. The one at (900, 900)
    // never got an entry and goes, which takes the count from 2 back to 1.
    w->handleMapLeftClick(120, 110);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(t->location_count(), 1);
    EXPECT_EQ(t->m_selected->m_x, 100);
    // Nothing here saves explicitly; the file must come from the map clicks themselves.
    ASSERT_TRUE(savedTrend(*merge));
    EXPECT_EQ(savedTrend(*merge)->location_count(), 1);
}

TEST(MoveoutTrend_Azimuth_Widget, PickReplacesNearbyEntriesAndAddsTheTrendTime)
{
    auto merge = squareMerge("AzPick");
    auto w = azimuthWindow(merge);
    auto t = w->trend();
    testing::internal::CaptureStdout();
    auto location = t->add(500, 500, 10);
    testing::internal::GetCapturedStdout();
    // Around the pick at distance 2000 and azimuth 0, with spacings of 500 and 10 degrees: 2100 at
    // 0.1 (5.7 degrees) is near and goes; 1900 at pi goes too, so opposite azimuths count as
    // equal; 2600 is 600 off in distance and stays; 2000 at pi / 2 is 90 degrees off and stays.
    const double pi = 3.14159265358979;
    for (auto [d, a] : std::vector<std::pair<double, double>>{{2100, 0.1}, {1900, pi}, {2600, 0}, {2000, pi / 2}})
        location->entry_add(d, a, 500);
    // A grouped gather of two traces drawn at columns 10 and 50.
    auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 2);
    const int32_t distance = g->headerIndexAdd("Trace", "Distance", 6);
    const int32_t azimuth = g->headerIndexAdd("Trace", "Azimuth", 6);
    const int32_t shift = g->headerIndexAdd("Trace", "Trend_Time", 6);
    for (auto [d, column] : std::vector<std::pair<double, int>>{{800, 10}, {2000, 50}}) {
        auto trace = g->newTrace();
        trace->setHeader(distance, d);
        trace->setHeader(azimuth, 0.0);
        trace->setHeader(shift, 40.0);
        // The click is matched to a trace by this column. It is set by hand because the test does
        // not draw the gather.
        trace->m_screenColumn = column;
    }
    // Puts the gather where the click handler looks for it, without running the window's
    // processing.
    w->m_processedGroupedGather = g;
    w->m_leDistanceSpacing->setText("500");
    w->m_leAzimuthSpacing->setText("10");
    MouseClickUIH& click = *w->m_groupClick;
    // Column 47 is 3 from the trace at 50 and 37 from the one at 10, so the pick takes distance
    // 2000, not 800.
    click.ScreenX = 47;
    click.WorldY = 100;
    testing::internal::CaptureStdout();
    w->handleLeftClick_Group(&click);
    testing::internal::GetCapturedStdout();
    std::vector<std::tuple<double, double, double>> kept;
    for (const auto& e : location->m_entries) kept.emplace_back(e->m_offset, e->m_azimuth, e->m_time);
    ASSERT_EQ(kept.size(), 3u);
    // Survivors keep their order and the new entry comes last. Its time is the clicked 100 plus
    // the trace's Trend_Time of 40, which gives 140.
    EXPECT_EQ(kept[0], std::make_tuple(2600.0, 0.0, 500.0));
    EXPECT_DOUBLE_EQ(std::get<1>(kept[1]), pi / 2);
    EXPECT_EQ(kept[2], std::make_tuple(2000.0, 0.0, 140.0));
    // Saved at once.
    auto saved = savedTrend(*merge);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->location_get(0)->m_entries.size(), 3u);

    // "Delete picks at this location", then "Clear empty": the emptied
    // current location leaves the trend and is no longer current, so a
    // click in the gather stores nothing.
    w->deleteAllPicksatCurrentLocation();
    // The test's own shared pointer keeps the location alive after the trend drops it, so its
    // entries can still be read at the end.
    EXPECT_TRUE(location->m_entries.empty());
    w->clear_empty();
    EXPECT_EQ(t->m_locations.size(), 0u);
    EXPECT_EQ(t->m_selected, nullptr);
    // Set again so that the click has a trace to hit; if nothing is stored, that is then due to
    // the missing current location and not to a missing gather.
    w->m_processedGroupedGather = g;
    w->handleLeftClick_Group(&click);
    EXPECT_TRUE(location->m_entries.empty());
}

// Return in an interpolation option stores all five texts as typed, once
// each lies within the limits the trend uses it with; one that does not read
// or lies outside is refused under its label, the text stays and nothing is
// stored.
TEST(MoveoutTrend_Azimuth_Widget, ReturnStoresTheFiveOptionTextsOrRefusesOne)
{
    auto merge = squareMerge("AzOptions");
    auto w = azimuthWindow(merge);
    // Collects the messages the window would show, so that each refusal can be checked by its
    // title.
    ScriptedAskScope ask;
    // Covers text that is no number, empty text, and values too small or too large for their
    // field. The accepted values at the end of the test (1500 and 30000) show the limits from the
    // inside.
    const struct {
        QLineEdit* edit;
        const char* text;
        const char* label;
    } refused[] = {
        {w->m_leOffsetScalar, "abc", "Offset interpolation options: Scalar"},
        {w->m_leOffsetScalar, "9", "Offset interpolation options: Scalar"},
        {w->m_leOffsetMinWeight, "0", "Offset interpolation options: Minimum weight (10^-6)"},
        {w->m_leAzimuthScalar, "3", "Azimuth interpolation options: Scalar"},
        {w->m_leAzimuthScalar, "0.0005", "Azimuth interpolation options: Scalar"},
        {w->m_leAzimuthMinWeight, "", "Azimuth interpolation options: Minimum weight (10^-6)"},
        {w->m_leAzimuthOffsetCutoff, "abc", "Azimuth interpolation options: Transition offset"},
        {w->m_leAzimuthOffsetCutoff, "40000", "Azimuth interpolation options: Transition offset"},
    };
    const char* keys[] = {"OffsetScalar", "OffsetMinWeight", "AzimuthScalar", "AzimuthMinWeight",
                          "AzimuthOffsetCutoff"};
    // Rereads the file on every call, so a change made in memory alone is not mistaken for a
    // stored one. The two placeholder texts keep a missing key apart from a missing file.
    auto stored = [&] {
        std::vector<std::string> texts;
        const auto t = savedTrend(*merge);
        for (const char* key : keys)
            texts.push_back(t && t->m_options ? t->m_options->value_get(key, "<absent>") : "<no trend file>");
        return texts;
    };
    const std::vector<std::string> before = stored();
    for (const auto& c : refused) {
        SCOPED_TRACE(std::string(c.label) + " = " + c.text);
        // Restored at the end of the pass, so that exactly one field is bad at a time and the
        // message can only be about that one.
        const QString initial = c.edit->text();
        c.edit->setText(c.text);
        ask.ask->said.clear();
        // Return is always sent from the offset scalar, whichever field holds the bad text: one
        // Return has to check all five fields.
        Q_EMIT w->m_leOffsetScalar->returnPressed();
        EXPECT_EQ(c.edit->text(), c.text);
        ASSERT_EQ(ask.ask->said.size(), 1u);
        EXPECT_EQ(ask.ask->said[0].title, c.label);
        EXPECT_EQ(stored(), before);
        c.edit->setText(initial);
    }

    w->m_leOffsetScalar->setText("1500");
    w->m_leAzimuthOffsetCutoff->setText("30000");
    ask.ask->said.clear();
    Q_EMIT w->m_leOffsetScalar->returnPressed();
    EXPECT_TRUE(ask.ask->said.empty());
    auto saved = savedTrend(*merge);
    ASSERT_TRUE(saved && saved->m_options);
    // Only two fields were edited; the other three must be stored with the defaults they were
    // showing.
    const std::map<std::string, std::string> expected = {{"OffsetScalar", "1500"},
                                                         {"OffsetMinWeight", "100"},
                                                         {"AzimuthScalar", "0.2"},
                                                         {"AzimuthMinWeight", "100"},
                                                         {"AzimuthOffsetCutoff", "30000"}};
    for (const auto& [key, value] : expected) EXPECT_EQ(saved->m_options->value_get(key, "<absent>"), value) << key;
}

TEST(MoveoutTrend_Azimuth_Widget, TimeDifferenceAndTrendMaps)
{
    auto merge = squareMerge("AzMaps");
    auto w = azimuthWindow(merge);
    auto t = w->trend();
    testing::internal::CaptureStdout();
    auto a = t->add(200, 200, 10);
    a->entry_add(3000, 0.0, 600);
    a->entry_add(3000, 1.5, 900);
    auto b = t->add(1000, 1000, 10);
    b->entry_add(2000, -2.0, 500);
    testing::internal::GetCapturedStdout();

    // Equal azimuths: zero everywhere; a grid size of 50 is used as 100.
    w->m_leDiffGridSize->setText("50");
    w->m_leDiffAzimuth1->setText("30");
    w->m_leDiffAzimuth2->setText("30");
    w->reloadDiffPlot();
    EXPECT_EQ(w->m_leDiffGridSize->text(), "100");
    PR_SimpleGrid* diff = shownGrid(w->m_diffPlot);
    ASSERT_TRUE(diff && diff->m_values);
    // The field correction has to reach the grid as well, not just the text.
    EXPECT_DOUBLE_EQ(diff->m_dx, 100.0);
    for (float v : valuesOf(*diff->m_values)) EXPECT_EQ(v, 0.0f);

    // Azimuths 0 and 360 map alike; a trend map is not flat.
    w->m_leMapGridSize->setText("200");
    w->m_entries[0]->m_leAzimuth->setText("0");
    w->m_entries[1]->m_leAzimuth->setText("360");
    // Too large an offset is brought down to 25000 and written back to the field, unlike the
    // option texts, which are refused and left as typed.
    w->m_entries[2]->m_leOffset->setText("99999");
    w->reloadMapPlots();
    EXPECT_EQ(w->m_entries[2]->m_leOffset->text(), "25000");
    PR_SimpleGrid* zero = shownGrid(w->m_entries[0]->m_plot);
    PR_SimpleGrid* full = shownGrid(w->m_entries[1]->m_plot);
    ASSERT_TRUE(zero && full && zero->m_values && full->m_values);
    const std::vector<float> z = valuesOf(*zero->m_values), f = valuesOf(*full->m_values);
    ASSERT_EQ(z.size(), f.size());
    float lo = 1e30f, hi = -1e30f;
    for (size_t k = 0; k < z.size(); ++k) {
        // A tolerance is used because 360 degrees, once turned into radians, need not give exactly
        // the result of 0.
        EXPECT_NEAR(z[k], f[k], 1e-3f);
        lo = std::min(lo, z[k]);
        hi = std::max(hi, z[k]);
    }
    // Guards the comparison above, which two maps full of zeros would also pass.
    EXPECT_GT(hi - lo, 1.0f);
    for (auto* e : w->m_entries) EXPECT_TRUE(shownGrid(e->m_plot));

    // A trend without entries gives 0 everywhere.
    t->m_locations.clear();
    t->m_selected.reset();
    // The locations were removed behind the trend's back, so its cache is emptied by hand;
    // otherwise values worked out from the old locations could still be used.
    t->cache_clear();
    // Now 30 against 90, so the zeros come from the empty trend and not from equal azimuths.
    w->m_leDiffAzimuth2->setText("90");
    w->reloadDiffPlot();
    diff = shownGrid(w->m_diffPlot);
    ASSERT_TRUE(diff && diff->m_values);
    for (float v : valuesOf(*diff->m_values)) EXPECT_EQ(v, 0.0f);
}

TEST(MoveoutTrend_Azimuth_Widget, LooksRight)
{
    auto merge = squareMerge("AzLook");
    auto w = azimuthWindow(merge);
    testing::internal::CaptureStdout();
    // Two locations with different times give the pictured maps some relief.
    auto a = w->trend()->add(200, 200, 10);
    a->entry_add(3000, 0.0, 600);
    a->entry_add(3000, 1.5, 900);
    w->trend()->add(900, 900, 10)->entry_add(2000, -2.0, 500);
    testing::internal::GetCapturedStdout();
    w->m_leMapGridSize->setText("100");
    w->reloadMapPlots();
    grab(*w, "moveouttrend_azimuth");
    for (QTabWidget* t : w->findChildren<QTabWidget*>())
        if (t->count() == 3 && t->tabText(2) == "Map plots") {
            // A tab widget shows one page at a time, so the maps page has to be brought to the
            // front before the second picture.
            t->setCurrentIndex(2);
            grab(*w, "moveouttrend_azimuth_maps");
        }
}
