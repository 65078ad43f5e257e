#include "qt/SWI/swi_testwidget.h"

#include "data/Gather/gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/SWI/swi_dispersioncurvecomputer.h"
#include "data/SWI/swi_settings.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/gatherwidgets.h"
#include "qt/Graphics/pr_array2d.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Graphics/widgets.h"
#include "qt/Refraction/refractionmapwidget.h"
#include "qt/Shared/combostringlist.h"
#include "tests/data/Job/flow_testing.h"
#include "tests/qt/Graphics/plot_testing.h"
#include "tests/qt/Shared/tab_pages_testing.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// 60 stations 10 m apart, shots at stations 2, 22 and 42; 2 s records.
SyntheticLine line()
{
    SyntheticLine l;
    l.stations = 60;
    l.shots = 3;
    l.shotStep = 20;
    l.samples = 500;
    return l;
}

struct Bench {
    Bench()
    {
        const std::string root = VelmoraAppData::instance().velmoraPath().text();
        static const bool built = buildLineMerge(root, "SwiTest", line());
        EXPECT_TRUE(built);
        merge = std::make_shared<Program_Merge>("SwiTest", VelmoraAppData::data_root(root), false, -9999);
        ids = tableIDs(*merge->shot_table());
        EXPECT_EQ(ids.size(), 3u);
        w = std::make_unique<SWI_TestWidget>(merge);
        w->resize(1500, 900);
        w->show();
        w->m_map->m_plot->m_plot->grab();
    }
    // The shot of `index` loaded through the ID field; the printed lines.
    std::string load(size_t index)
    {
        w->m_shot_id->setText(QString::number(ids[index]));
        testing::internal::CaptureStdout();
        w->load_shot();
        return testing::internal::GetCapturedStdout();
    }
    std::string compute()
    {
        testing::internal::CaptureStdout();
        w->compute_dispersion();
        return testing::internal::GetCapturedStdout();
    }
    std::shared_ptr<Program_Merge> merge;
    std::vector<int64_t> ids;
    std::unique_ptr<SWI_TestWidget> w;
};

std::string traceCountLine(int n) { return "SWI_TestWidget::compute_dispersion()  traceCount " + std::to_string(n); }

// The velocity of the largest cell of the image row nearest `frequency`.
double peakVelocity(const SWI_DispersionCurveComputer& c, double frequency)
{
    const int row = int(std::lround(frequency / SWI_Settings::instance().frequency_step));
    const float* r = c.image_fv->m_data[row];
    const int j = int(std::max_element(r, r + c.nv) - r);
    return c.vmin + j * c.dv;
}

bool sameImage(const Array_Float_2D& a, const Array_Float_2D& b)
{
    if (a.length1 != b.length1 || a.length2 != b.length2) return false;
    for (int i = 0; i < a.length1; ++i)
        if (!std::equal(a.m_data[i], a.m_data[i] + a.length2, b.m_data[i])) return false;
    return true;
}

}  // namespace

// Its controls start as the bench is meant to be used; a shot loaded by ID
// is grouped, processed, cut to the offset window and shown, and both images
// are computed over the velocity window, frequency along x.
TEST(SwiTestWidget, ShotLoadProcessesAndComputesBothImages)
{
    Bench b;
    SWI_TestWidget& w = *b.w;
    QStringList tabs;
    for (int i = 0; i < w.m_left_tabs->count(); ++i) tabs << w.m_left_tabs->tabText(i);
    EXPECT_EQ(tabs, QStringList({"Map", "Grouping", "Flow", "Display", "Dispersion"}));
    EXPECT_EQ(QStringList({w.m_velocity_low->text(), w.m_velocity_high->text(), w.m_offset_min->text(),
                           w.m_offset_max->text(), w.m_frequency_max->text(), w.m_replacement_velocity->text(),
                           w.m_synthetic_velocity->text(), w.m_synthetic_frequency->text()}),
              QStringList({"100", "1500", "0", "1000", "30", "5000", "3000", "10"}));
    EXPECT_TRUE(w.m_whole_spread->isChecked() && w.m_lower_side->isChecked() && w.m_upper_side->isChecked());
    EXPECT_FALSE(w.m_synthetic->isChecked() || w.m_elevation_statics->isChecked());

    // Without a surface-wave model opened in the process there is no
    // frequency grid yet: the gather gives it, 4 ms traces up to 125 Hz.
    SWI_Settings& grid = SWI_Settings::instance();
    const SWI_Settings kept = grid;
    grid.frequency_step = 0.0;
    grid.frequency_count = 0;
    const std::string out = b.load(1);
    EXPECT_NE(out.find(traceCountLine(60)), std::string::npos) << out;
    EXPECT_GT(grid.frequency_step, 0.0);
    EXPECT_NEAR(grid.frequency_max, 125.0, grid.frequency_step);
    EXPECT_EQ(w.m_map->ClickSelectedID, b.ids[1]);
    EXPECT_EQ(w.m_shot_id->text().toLongLong(), b.ids[1]);
    ASSERT_TRUE(w.m_map_gather && w.m_input_gather && w.m_processed_gather && w.m_filtered_gather);
    // The flow ran on copies.
    EXPECT_NE(w.m_input_gather, w.m_map_gather);
    EXPECT_NE(w.m_processed_gather, w.m_grouped_gather);
    EXPECT_GE(w.m_processed_gather->headerIndex("Trace", "WindowedNoise"), 0);
    EXPECT_EQ(w.m_filtered_gather->traceCount(), 60);

    for (SWI_DispersionCurveComputer* c : {w.m_computer.get(), w.m_computer_statics.get()}) {
        ASSERT_TRUE(c->computed);
        EXPECT_EQ(c->vmin, 100.0);
        EXPECT_EQ(c->vmax, 1500.0);
        EXPECT_EQ(c->nv, 200);
    }
    for (Painter_CompositeWidget* plot : {w.m_dispersion_plot, w.m_dispersion_plot_statics}) {
        const auto images = bases<PR_Array2D>(plot);
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0]->m_x0, 0.0);
        EXPECT_EQ(images[0]->m_y0, 100.0);
    }
    const auto main = bases<PR_Wiggles>(w.m_main_plot);
    ASSERT_EQ(main.size(), 1u);
    EXPECT_TRUE(main[0]->m_velocityBand);
    EXPECT_EQ(main[0]->m_bandSlowVelocity, 100.0);
    EXPECT_EQ(main[0]->m_bandFastVelocity, 1500.0);
    EXPECT_EQ(bases<PR_Wiggles>(w.m_filtered_plot).size(), 1u);
    grab(w, "swi_testwidget", 1500, 900);
    w.m_left_tabs->setCurrentIndex(4);
    grab(w, "swi_testwidget_dispersion", 1500, 900);

    // A narrower offset window cuts the gather again: stations 0 .. 52.
    w.m_offset_max->setText("305");
    testing::internal::CaptureStdout();
    Q_EMIT w.m_offset_max->returnPressed();
    const std::string cut = testing::internal::GetCapturedStdout();
    EXPECT_NE(cut.find(traceCountLine(53)), std::string::npos) << cut;
    EXPECT_EQ(w.m_filtered_gather->traceCount(), 53);

    // Unreadable velocities: the computation reads 0 (and computes nothing),
    // the cyan window then reads that 0 as its lowest velocity, 10.
    w.m_velocity_low->setText("slow");
    b.compute();
    EXPECT_FALSE(w.m_computer->computed);
    EXPECT_EQ(bases<PR_Array2D>(w.m_dispersion_plot).size(), 1u);  // the last image stays
    EXPECT_EQ(bases<PR_Wiggles>(w.m_main_plot)[0]->m_bandSlowVelocity, 10.0);
    EXPECT_EQ(w.m_velocity_low->text(), "10");
    w.m_velocity_low->setText("fast");
    w.load_main_gather_plot();
    EXPECT_EQ(bases<PR_Wiggles>(w.m_main_plot)[0]->m_bandSlowVelocity, 1000.0);
    grid = kept;
}

// The synthetic event replaces every trace by a Ricker wavelet of amplitude
// 1000 along t = 1000 x / v, and the image peaks at v; elevation statics
// change only the second image.
TEST(SwiTestWidget, SyntheticEventAndElevationStatics)
{
    Bench b;
    SWI_TestWidget& w = *b.w;
    w.m_velocity_low->setText("200");
    w.m_velocity_high->setText("1000");
    w.m_offset_max->setText("400");
    w.m_synthetic_velocity->setText("500");
    w.m_synthetic_frequency->setText("12");
    w.m_synthetic->setChecked(true);
    b.load(1);
    ASSERT_TRUE(w.m_map_gather && w.m_input_gather);
    // Offsets of 10 m steps at 500 m/s: every peak falls on a 4 ms sample.
    for (const int32_t t : {5, 30, 50}) {
        const double x = w.m_input_gather->getHeader(t, "Trace", "Offset");
        const auto s = w.m_map_gather->getTrace(t, false)->getSamples();
        const int peak = int(std::lround(1000.0 * x / 500.0 / 4.0));
        EXPECT_NEAR(s->m_data[peak], 1000.0f, 1e-2f) << t;
        EXPECT_LT(std::fabs(s->m_data[peak + 25]), 1.0f) << t;  // 100 ms later
    }
    ASSERT_TRUE(w.m_computer->computed);
    for (const double f : {8.0, 12.0, 16.0}) EXPECT_NEAR(peakVelocity(*w.m_computer, f), 500.0, 25.0) << f;
    EXPECT_TRUE(sameImage(*w.m_computer->image_fv, *w.m_computer_statics->image_fv));

    // Station elevations that wander by up to 30 m, at a replacement 500 m/s.
    const int32_t h = w.m_map_gather->headerIndex("Station", "Elevation");
    ASSERT_GE(h, 0);
    for (int32_t t = 0; t < w.m_map_gather->traceCount(); ++t)
        w.m_map_gather->getTrace(t, false)->setHeader(h, 40.0 + 30.0 * std::sin(1.7 * t));
    w.m_elevation_statics->setChecked(true);
    w.m_replacement_velocity->setText("500");
    testing::internal::CaptureStdout();
    w.handle_synth();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Tools_Gather::elevation_statics "), std::string::npos);
    ASSERT_TRUE(w.m_computer->computed && w.m_computer_statics->computed);
    EXPECT_NEAR(peakVelocity(*w.m_computer, 12.0), 500.0, 25.0);
    EXPECT_FALSE(sameImage(*w.m_computer->image_fv, *w.m_computer_statics->image_fv));
    grab(w, "swi_testwidget_synthetic", 1500, 900);
}

// With the whole-spread box off the spread is split at the shot (station 22,
// which both sides keep); with neither side the computers get no traces.
TEST(SwiTestWidget, SpreadSides)
{
    Bench b;
    SWI_TestWidget& w = *b.w;
    b.load(1);
    struct Case {
        bool lower, upper;
        int traces;
    };
    w.m_whole_spread->setChecked(false);
    for (const Case c : {Case{true, false, 23}, Case{false, true, 38}, Case{false, false, 0}}) {
        SCOPED_TRACE(c.traces);
        w.m_lower_side->setChecked(c.lower);
        w.m_upper_side->setChecked(c.upper);
        const std::string out = b.compute();
        EXPECT_NE(out.find(traceCountLine(c.traces)), std::string::npos) << out;
        EXPECT_EQ(w.m_computer->trace_count, c.traces);
        EXPECT_EQ(w.m_computer->computed, c.traces >= 3);
    }
}

// Next and prior step the map's ID by one; the navigation list moves the
// map back to selecting shots without the map's own reaction.
TEST(SwiTestWidget, StepsAndNavigation)
{
    Bench b;
    SWI_TestWidget& w = *b.w;
    ASSERT_EQ(b.ids[1], b.ids[0] + 1);
    b.load(0);
    testing::internal::CaptureStdout();
    w.next_shot();
    w.next_shot();
    w.prior_shot();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(w.m_map->ClickSelectedID, b.ids[1]);
    EXPECT_EQ(w.m_shot_id->text().toLongLong(), b.ids[1]);

    QSignalSpy modeChanges(w.m_map, &RefractionMapWidget::mouseComboChanged);
    w.m_map->m_mouseCombo->setCurrentIndex(2);
    modeChanges.clear();
    w.m_map_gather.reset();
    testing::internal::CaptureStdout();
    w.handleNavChanged(b.ids[2]);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(w.m_map->m_mouseCombo->currentIndex(), 0);
    EXPECT_EQ(modeChanges.count(), 0);
    EXPECT_EQ(w.m_map->ClickSelectedID, b.ids[2]);
    // The map's announcement of the move loads the gather.
    ASSERT_TRUE(w.m_map_gather);
    EXPECT_EQ(w.m_map_gather->traceCount(), 60);
    EXPECT_NE(out.find(traceCountLine(60)), std::string::npos);

    // Ignored while busy.
    w.m_busy = true;
    w.handleNavChanged(b.ids[0]);
    EXPECT_EQ(w.m_map->ClickSelectedID, b.ids[2]);
    w.m_busy = false;
}

// The window shows its plots and labels readable on every tab on a large and
// on a small screen.
TEST(SwiTestWidget, ReadableOnLargeAndSmallScreens)
{
    Bench b;
    testing::internal::CaptureStdout();
    const std::vector<std::string> unreadable = unreadableOnBothScreens(*b.w);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(unreadable, std::vector<std::string>());
}
