/*
 * Checks the surface-wave inversion, from the pick table to the updated velocities of an elastic
 * model. Observed picks form a curve, modelled picks form table rows beside it, evaluate_error()
 * simulates and replaces the modelled velocities, and update() repeats this for trial profiles set
 * through nodes. Model and pick lists must be in place first; evaluate_error() also needs a built
 * table, whereas update() builds its own. Several checks read the text printed to stdout, so its
 * wording and spacing matter. Simulating tests mostly change the shared settings through a scoped
 * grid.
 */
#include "data/SWI/swi_waveequation.h"

#include "data/Elastic/elastic2d.h"
#include "data/Gather/gather.h"
#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_dispersioncurvecomputer.h"
#include "data/SWI/swi_particlemotionanalysis.h"
#include "data/SWI/swi_settings.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace Tarnwick;

namespace {

// A frequency grid of 1 Hz steps for the duration of a test.
class FrequencyGrid {
public:
    // The member copy is taken before the body changes the singleton, so the destructor can
    // restore the complete earlier settings. Tests declare the grid before the inversion object,
    // so it outlives that object.
    explicit FrequencyGrid(int32_t n) : m_saved(SWI_Settings::instance())
    {
        SWI_Settings::instance().frequency_step = 1.0;
        SWI_Settings::instance().frequency_count = n;
    }
    ~FrequencyGrid() { SWI_Settings::instance() = m_saved; }

private:
    SWI_Settings m_saved;
};

// Pairs are (frequency, velocity) and keep the order given; nothing is sorted or merged here.
std::shared_ptr<SWI_PickList> picksOf(const std::vector<std::pair<double, double>>& points, int32_t mode = 0)
{
    auto list = std::make_shared<SWI_PickList>();
    for (const auto& p : points) list->picks.push_back(std::make_shared<SWI_Pick>(mode, p.first, p.second));
    return list;
}

std::vector<double> column(const std::shared_ptr<Table>& t, const char* name)
{
    std::vector<double> v;
    const int32_t c = t->column_index(name, -1);
    for (int64_t i = 0; i < t->row_count(); ++i) v.push_back(t->getDouble(static_cast<uint64_t>(i), c));
    return v;
}

// A small homogeneous half-space: 60 m of receivers every 2 m, 1 m cells.
std::shared_ptr<Elastic2D> smallModel(double vs)
{
    auto m = std::make_shared<Elastic2D>(60.0, 30.0, 10.0, 1.0, 2.0, 30.0, 1000.0, 0.25, 0.002, 0.25, 1.0);
    m->thread_count = 4;
    m->task_count = 4;
    m->fillArray("e2d_vs", vs);
    // A ratio of 0.25 means vp = vs * sqrt(3), about 520 for a vs of 300, so vs is filled first.
    m->applyPoissonRatio(0.25);
    m->set_recording(2.0, 30.0, 0.25, 0.002, 1.0);
    return m;
}

// The limits are wide enough for both half-spaces used below: a velocity of 331 is a wavelength of
// 23.6 m at 14 Hz and 8.3 m at 40 Hz. A test that needs other offsets must set them after this
// call.
void configure(SWI_WaveEquation& w)
{
    w.offset_min = 4.0;
    w.offset_max = 60.0;
    w.velocity_min = 100.0;
    w.velocity_max = 800.0;
    w.wavelength_min = 2.0;
    w.wavelength_max = 500.0;
    w.frequency_max = 45.0;
}

}  // namespace

TEST(SWI_WaveEquation, InversionTableFromThePicks)
{
    SWI_WaveEquation w;
    // The margin is the float 0.3 widened to double, slightly more than 0.3. Picks exactly on low
    // and high must be left out; bounds made from a double 0.3 would lie just inside and be
    // accepted.
    const double low = 8.0 - static_cast<double>(0.3f);
    const double high = 14.0 + static_cast<double>(0.3f);
    // Unsorted input, with 8.0000001 falling on the pick at 8 Hz. The first of the two stays: 900
    // in place of 600 would change the value extrapolated to 7.75 Hz.
    w.observed_picks = picksOf({{10.0, 500.0}, {8.0, 600.0}, {8.0000001, 900.0}, {14.0, 400.0}});
    w.observed_picks->picks.push_back(std::make_shared<SWI_Pick>(1, 30.0, 100.0));
    w.modelled_picks = picksOf({{low, 1.0}, {7.75, 610.0}, {9.0, 560.0}, {14.25, 380.0}, {high, 2.0}, {20.0, 3.0}});
    w.build_inversion_table();
    // The duplicate at 8 Hz counts once and the mode-1 pick not at all.
    EXPECT_EQ(w.observed_curve.m_points.size(), 3u);
    EXPECT_DOUBLE_EQ(w.observed_curve.m_minX, 8.0);
    EXPECT_DOUBLE_EQ(w.observed_curve.m_maxX, 14.0);
    EXPECT_EQ(column(w.table, "F"), (std::vector<double>{7.75, 9.0, 14.25}));
    EXPECT_EQ(column(w.table, "V1"), (std::vector<double>{610.0, 560.0, 380.0}));
    // V2 is the observed curve at the row's frequency, continued along its end segments. At 7.75
    // Hz the slope of -50 per Hz gives 600 + 12.5, and at 14.25 Hz the slope of -25 gives 400 -
    // 6.25.
    const auto v2 = column(w.table, "V2");
    ASSERT_EQ(v2.size(), 3u);
    EXPECT_NEAR(v2[0], 612.5, 1e-9);
    EXPECT_NEAR(v2[1], 550.0, 1e-9);
    EXPECT_NEAR(v2[2], 393.75, 1e-9);
    EXPECT_NEAR(column(w.table, "Err")[1], 10.0, 1e-9);

    // No modelled picks, or no mode-0 observed pick: no rows.
    w.modelled_picks = picksOf({});
    w.build_inversion_table();
    EXPECT_EQ(w.table->row_count(), 0);
    w.modelled_picks = picksOf({{9.0, 1.0}});
    w.observed_picks = picksOf({{9.0, 1.0}}, 2);
    w.build_inversion_table();
    EXPECT_EQ(w.table->row_count(), 0);
    EXPECT_EQ(w.table->column_count(), 4);
}

TEST(SWI_WaveEquation, RowWeights)
{
    struct Case {
        int32_t mode;
        std::vector<double> weights;
    };
    // The weights follow 2 / (2 + k). Mode 0 has k = 0, mode 1 takes the distance to the nearer
    // end (row 3 of 5 has k = 1, so 2/3), and mode 2 takes the row index (row 4 gives 2/6).
    for (const Case& c : {Case{0, {1, 1, 1, 1, 1}}, Case{1, {1, 2.0 / 3, 0.5, 2.0 / 3, 1}},
                          Case{2, {1, 2.0 / 3, 0.5, 0.4, 1.0 / 3}}}) {
        SCOPED_TRACE(c.mode);
        for (int32_t i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(SWI_WaveEquation::row_weight(c.mode, i, 5), c.weights[i]);
    }
}

TEST(SWI_WaveEquation, UpdateWithoutEnoughRowsLeavesTheModel)
{
    SWI_WaveEquation w;
    testing::internal::CaptureStdout();
    w.update();  // no model
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SWI_WaveEquation::update() - no CUDA\n");

    w.model = std::make_shared<Elastic2D>(20.0, 10.0, 5.0, 1.0, 0.3);
    w.model->fillArray("e2d_vs", 700.0);
    w.observed_picks = picksOf({{8.0, 600.0}, {14.0, 400.0}});
    // The observed range is 8 to 14 Hz, so the pick at 30 Hz drops out. One row is too few to
    // invert; two are enough, as the flat-derivative test shows.
    w.modelled_picks = picksOf({{10.0, 500.0}, {30.0, 500.0}});
    testing::internal::CaptureStdout();
    w.update();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(w.table->row_count(), 1);
    EXPECT_EQ(out.find("SWI_WaveEquation::update() - no CUDA\n"), 0u);
    EXPECT_EQ(out.find("compute deriv"), std::string::npos);
    EXPECT_EQ(w.evaluations, 0);
    EXPECT_EQ(w.model->n, 0);
    EXPECT_DOUBLE_EQ(w.model->array("e2d_vs")->get(5, 5), 700.0);
    EXPECT_EQ(w.analysed_gather()->traceCount(), 0);
}

// Nodes go onto the depth rows linearly, the buffer rows taking the deepest.
TEST(SWI_WaveEquation, NodesToProfileAndBack)
{
    SWI_WaveEquation w;
    w.model = std::make_shared<Elastic2D>(20.0, 10.0, 5.0, 1.0, 0.25);
    w.smoothing_passes = 0;
    w.apply_nodes({100.0, 200.0, 400.0});
    const auto vs = w.model->array("e2d_vs");
    // Eleven model rows put the three nodes on rows 0, 5 and 10. Row 1 is 100 + 100 * 1/5 = 120
    // and row 8 is 200 + 200 * 3/5 = 320.
    ASSERT_EQ(w.model->nz_model, 11);
    EXPECT_DOUBLE_EQ(vs->get(0, 0), 100.0);
    EXPECT_DOUBLE_EQ(vs->get(3, 1), 120.0);
    EXPECT_DOUBLE_EQ(vs->get(3, 5), 200.0);
    EXPECT_DOUBLE_EQ(vs->get(7, 8), 320.0);
    EXPECT_DOUBLE_EQ(vs->get(7, 10), 400.0);
    EXPECT_DOUBLE_EQ(vs->get(7, 15), 400.0);
    EXPECT_NEAR(w.model->array("e2d_vp")->get(7, 8), 320.0 * std::sqrt(3.0), 1e-9);
    w.model->copy_centre_vs_profile();
    // Five nodes fall on rows 0, 2.5, 5, 7.5 and 10. Row 2.5 lies between 140 and 160, hence 150.
    const auto nodes = w.sample_nodes(5);
    const std::vector<double> expected{100.0, 150.0, 200.0, 300.0, 400.0};
    for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(nodes[i], expected[i], 1e-9);
    // One smoothing pass works along depth.
    w.smoothing_passes = 1;
    w.apply_nodes({100.0, 100.0, 400.0});
    // Row 6 is 100 + 300 * 1/5 = 160 before smoothing, so weights 1, 2, 1 over rows 4 to 6 give
    // 115.
    EXPECT_NEAR(w.model->array("e2d_vs")->get(2, 5), (100.0 + 2 * 100.0 + 160.0) / 4.0, 1e-9);
}

// Too few traces in the offset range: no pick is taken from a stale image.
TEST(SWI_WaveEquation, NoImageGivesNoPicks)
{
    FrequencyGrid grid(64);
    SWI_WaveEquation w;
    configure(w);
    w.model = smallModel(300.0);
    w.observed_picks = picksOf({{10.0, 300.0}, {30.0, 260.0}});
    w.modelled_picks = picksOf({{12.0, 290.0}, {20.0, 280.0}, {28.0, 270.0}});
    w.build_inversion_table();
    w.evaluate_error();
    ASSERT_TRUE(w.dispersion->computed);
    for (double v : column(w.table, "V1")) EXPECT_GT(v, 100.0);

    w.offset_min = 10.0;
    w.offset_max = 13.0;  // two traces
    w.evaluate_error();
    // -9999 marks a row without a pick. It is written to the table and to the modelled pick list
    // alike.
    EXPECT_EQ(column(w.table, "V1"), (std::vector<double>{-9999.0, -9999.0, -9999.0}));
    ASSERT_EQ(w.modelled_picks->picks.size(), 3u);
    EXPECT_EQ(w.modelled_picks->picks[0]->velocity, -9999.0);
    EXPECT_GT(w.m_error_abs, 9000.0);
    // The observed curve at 12 Hz is 296, so the absolute difference is 10295. Missing picks are
    // not skipped in the misfit.
    EXPECT_EQ(column(w.table, "Err")[0], w.observed_curve.value(12.0) + 9999.0);
}

TEST(SWI_WaveEquation, ParticleMotionGatherAsSource)
{
    FrequencyGrid grid(64);
    SWI_WaveEquation w;
    w.model = smallModel(300.0);
    // analysed_gather() does not start a simulation, so the model has to run first.
    w.model->run();
    w.gather_source = 1;
    testing::internal::CaptureStdout();
    const auto g = w.analysed_gather();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("SWI_ParticleMotionAnalysis::rescale() scalar "), std::string::npos);
    EXPECT_TRUE(w.particle_motion->done);
    ASSERT_NE(w.particle_motion->result, nullptr);
    ASSERT_EQ(g->traceCount(), w.model->nr);
    // Compares pointers, not contents: the caller gets a gather separate from the stored result.
    EXPECT_NE(g, w.particle_motion->result);
    // The model's own gathers are copied, not changed.
    EXPECT_NE(w.particle_motion->summed_vertical, w.model->gather("e2d_sum_vz"));
}

// Observed picks from a faster half-space pull the profile up.
TEST(SWI_WaveEquation, InversionMovesTowardsTheObservedCurve)
{
    FrequencyGrid grid(64);
    // Guesses on each model's own Rayleigh velocity, 0.9194 vs.
    const auto guesses = [](double v) {
        std::vector<std::pair<double, double>> g;
        for (double f = 14.0; f <= 40.0; f += 2.0) g.emplace_back(f, 0.9194 * v);
        return g;
    };

    SWI_WaveEquation truth;
    configure(truth);
    truth.model = smallModel(360.0);
    truth.observed_picks = picksOf(guesses(360.0));
    // With the same guesses in both lists, each guess becomes a table row. evaluate_error() then
    // replaces V1 by velocities picked from the simulated waves, which serve as the observed data
    // below.
    truth.modelled_picks = picksOf(guesses(360.0));
    truth.build_inversion_table();
    truth.evaluate_error();
    std::vector<std::pair<double, double>> observed;
    const auto f = column(truth.table, "F");
    const auto v = column(truth.table, "V1");
    for (size_t i = 0; i < f.size(); ++i)
        if (v[i] > 0.0) observed.emplace_back(f[i], v[i]);
    ASSERT_GE(observed.size(), 5u);

    SWI_WaveEquation w;
    configure(w);
    w.model = smallModel(300.0);
    w.observed_picks = picksOf(observed);
    w.modelled_picks = picksOf(guesses(300.0));
    testing::internal::CaptureStdout();
    w.update();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("SWI_WaveEquation::update() - no CUDA\n"), 0u);
    // These last values of c fit node indices starting at 0, so 3, 5 and 9 nodes: the node spacing
    // halves from one outer loop to the next. The space after the number keeps 2 from matching 20.
    for (const char* line : {"compute deriv  iter 0 c 2 ", "compute deriv  iter 1 c 4 ", "compute deriv  iter 2 c 8 "})
        EXPECT_NE(out.find(std::string("SWI_Elastic2DWidget::single_iteration_vp() ") + line), std::string::npos)
            << line;
    EXPECT_EQ(out.find("compute deriv  iter 3 "), std::string::npos);
    EXPECT_NE(out.find("SWI_Elastic2DWidget::single_iteration_vp() steepest  iter 0 num_loops 1 "), std::string::npos);
    // The misfit of the applied profile falls from the first outer loop to
    // the last, and the shallow velocities rise towards the truth.
    const auto initialError = [&](const char* iter) {
        const size_t a = out.find(std::string("compute deriv  iter ") + iter + " c 0 initial_error ");
        // 14 is the length of the label with its space, and atof() stops where the number ends. An
        // absent line gives -1, which fails the check on loop 0.
        return a == std::string::npos ? -1.0 : std::atof(out.c_str() + out.find("initial_error ", a) + 14);
    };
    EXPECT_GT(initialError("0"), 0.0);
    EXPECT_LT(initialError("2"), 0.8 * initialError("0"));
    w.model->copy_centre_vs_profile();
    // From 300 towards 360, the top value must cover over a quarter of the gap and overshoot by
    // less than 60.
    EXPECT_GT(w.model->vs_profile()->get(0), 315.0);
    EXPECT_LT(w.model->vs_profile()->get(0), 420.0);
}

// Flat derivatives (no image: every pick -9999) give no direction; the loop
// ends with the base profile and no search step.
TEST(SWI_WaveEquation, FlatDerivativesLeaveTheBase)
{
    FrequencyGrid grid(64);
    SWI_WaveEquation w;
    configure(w);
    w.offset_min = 10.0;
    w.offset_max = 13.0;
    w.outer_loops = 1;
    w.model = smallModel(300.0);
    w.observed_picks = picksOf({{10.0, 300.0}, {30.0, 260.0}});
    w.modelled_picks = picksOf({{12.0, 290.0}, {20.0, 280.0}});
    testing::internal::CaptureStdout();
    w.update();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("compute deriv  iter 0 c 2 initial_error "), std::string::npos);
    EXPECT_NE(out.find(" deriv 0\n"), std::string::npos);
    EXPECT_EQ(out.find("steepest"), std::string::npos);
    // Four fits one run of the base profile and one for each node, c = 0, 1 and 2, with none spent
    // on a search step.
    EXPECT_EQ(w.evaluations, 4);
    const auto vs = w.model->array("e2d_vs");
    // The extremes of the whole array show that the trial changes to the nodes were taken back.
    EXPECT_NEAR(vs->min(), 300.0, 1e-9);
    EXPECT_NEAR(vs->max(), 300.0, 1e-9);
}
