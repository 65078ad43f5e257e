#include "data/SWI/swi_dispersioncurvecomputer.h"

#include "data/Gather/gather.h"
#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_settings.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/fft_1d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

using namespace Tarnwick;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The frequency grid of traces of n samples at dt milliseconds for the
// duration of a test.
class FrequencyGrid {
public:
    FrequencyGrid(int32_t n, double dt) : m_saved(SWI_Settings::instance())
    {
        SWI_Settings& s = SWI_Settings::instance();
        s.frequency_step = 1000.0 / (n * dt);
        s.frequency_count = n / 2 + 1;
        s.frequency_max = (s.frequency_count - 1) * s.frequency_step;
    }
    FrequencyGrid(int32_t count, double df, bool) : m_saved(SWI_Settings::instance())
    {
        SWI_Settings::instance().frequency_step = df;
        SWI_Settings::instance().frequency_count = count;
    }
    ~FrequencyGrid() { SWI_Settings::instance() = m_saved; }

private:
    SWI_Settings m_saved;
};

// A gather of `count` traces of n samples at dt ms, offsets first, first +
// step, ..., carrying a non-dispersive pulse at `velocity`: a sum of cosines
// at the grid frequencies from fLow to fHigh, each delayed by offset /
// velocity, so that every spectrum in the band has the same magnitude.
std::shared_ptr<SWI_Shot_Gather> pulseGather(int count, double first, double step, int n, double dt,
                                             double velocity, double fLow, double fHigh)
{
    auto g = std::make_shared<SWI_Shot_Gather>(0, 0, 1, false);
    const double df = 1000.0 / (n * dt);
    for (int t = 0; t < count; ++t) {
        const double offset = first + step * t;
        const double delay = 0.1 + offset / velocity;
        auto s = std::make_shared<Array_Float_1D>(n);
        for (int i = 0; i < n; ++i) {
            double v = 0.0;
            for (int k = static_cast<int>(std::ceil(fLow / df)); k * df <= fHigh; ++k)
                v += std::cos(2.0 * kPi * k * df * (i * dt / 1000.0 - delay));
            s->m_data[i] = static_cast<float>(v);
        }
        g->add_trace(0.0, 0.0, 0.0, offset, 0.0, 0.0, offset, 0.0, s);
        g->gather->getTrace(t, false)->m_sampleInterval = static_cast<float>(dt);
    }
    return g;
}

// The column of the largest value of a row.
int argmaxRow(const Array_Float_2D& image, int row)
{
    int best = 0;
    for (int c = 1; c < image.length2; ++c)
        if (image.m_data[row][c] > image.m_data[row][best]) best = c;
    return best;
}

// The test version's traces of a 400 m/s pulse, 24 offsets from 10 m.
std::vector<std::shared_ptr<EA_Trace>> pulseTraces()
{
    const auto g = pulseGather(24, 10.0, 10.0, 512, 2.0, 400.0, 3.0, 60.0);
    std::vector<std::shared_ptr<EA_Trace>> traces;
    for (int t = 0; t < 24; ++t) {
        const auto tr = g->gather->getTrace(t, false);
        auto e = std::make_shared<EA_Trace>();
        e->set_trace(tr->getSamples(), tr->getHeader(g->h_offset), 0.0);
        traces.push_back(e);
    }
    return traces;
}

}  // namespace

// 24 traces at 10 .. 240 m, 2 ms, a pulse at 400 m/s: every row of the band
// of the phase-shift image peaks at 400 within one velocity step, and rows
// outside the band stay 0.
TEST(SwiDispersionCurveComputer, PhaseShiftImagePeaksAtTheTrueVelocity)
{
    FrequencyGrid grid(512, 2.0);
    const auto g = pulseGather(24, 10.0, 10.0, 512, 2.0, 400.0, 3.0, 60.0);
    SWI_DispersionCurveComputer dc;
    dc.set_gather(g->gather);
    ASSERT_EQ(dc.trace_count, 24);
    EXPECT_EQ(dc.sample_interval, 2.0);
    dc.compute(200.0, 800.0, 5.0, 200.0, 601, 5.0, 50.0, false, 0, 0.0);
    ASSERT_TRUE(dc.computed);
    EXPECT_EQ(dc.band_first, 5);
    EXPECT_EQ(dc.band_last, 51);
    for (int j = dc.band_first; j <= dc.band_last; ++j)
        EXPECT_NEAR(dc.vmin + argmaxRow(*dc.image_fv, j) * dc.dv, 400.0, dc.dv) << "row " << j;
    for (int c = 0; c < dc.nv; ++c) {
        EXPECT_EQ(dc.image_fv->m_data[4][c], 0.0f);
        EXPECT_EQ(dc.image_fv->m_data[52][c], 0.0f);
    }
    // The f-k image peaks at k = f / 400 and holds 0 wherever f / k <= 0.1.
    const int j = 20;
    const double f = j * SWI_Settings::instance().frequency_step;
    EXPECT_NEAR(dc.kmin + argmaxRow(*dc.image_fk, j) * dc.dk, f / 400.0, dc.dk);
    for (int m = 0; m < dc.nk; ++m)
        if (f / (dc.kmin + m * dc.dk) <= 0.1) {
            EXPECT_EQ(dc.image_fk->m_data[j][m], 0.0f);
        }
}

// Too few traces or a velocity axis without extent computes nothing.
TEST(SwiDispersionCurveComputer, RefusesWhatItCannotCompute)
{
    FrequencyGrid grid(128, 2.0);
    struct Case {
        int traces;
        double vmin, vmax;
        int nv;
    } cases[] = {{2, 200, 800, 100}, {3, 200, 800, 1}, {3, 800, 800, 100}, {3, 800, 200, 100}};
    for (const auto& c : cases) {
        SWI_DispersionCurveComputer dc;
        dc.set_gather(pulseGather(c.traces, 10.0, 10.0, 128, 2.0, 400.0, 5.0, 40.0)->gather);
        dc.compute(c.vmin, c.vmax, 5.0, 200.0, c.nv, 5.0, 40.0, false, 0, 0.0);
        EXPECT_FALSE(dc.computed) << c.traces << " " << c.vmin << " " << c.vmax << " " << c.nv;
    }
}

// With the window flag a trace at 300 m (vmin 150, vmax 1500, 4 ms) keeps
// samples 50 to 500 only.
TEST(SwiDispersionCurveComputer, WindowKeepsTheSurfaceWaveSamples)
{
    FrequencyGrid grid(1024, 4.0);
    auto g = std::make_shared<SWI_Shot_Gather>(0, 0, 1, false);
    for (int t = 0; t < 3; ++t) {
        auto s = std::make_shared<Array_Float_1D>(600);
        s->fill(1.0f);
        g->add_trace(0, 0, 0, 300, 0, 0, 300.0, 0.0, s);
    }
    SWI_DispersionCurveComputer dc;
    dc.set_gather(g->gather);
    dc.compute(150.0, 1500.0, 5.0, 200.0, 50, 5.0, 40.0, true, 0, 0.0);
    ASSERT_TRUE(dc.computed);
    const auto& s = *dc.traces[0]->samples;
    EXPECT_EQ(s.m_data[49], 0.0f);
    EXPECT_EQ(s.m_data[50], 1.0f);
    EXPECT_EQ(s.m_data[500], 1.0f);
    EXPECT_EQ(s.m_data[501], 0.0f);
}

// The single f-v pick takes the only peak when the guess lies at most 50
// columns from it, and refines it by the parabola through its neighbours.
TEST(SwiDispersionCurveComputer, PickFvReachesFiftyColumns)
{
    FrequencyGrid grid(10, 1.0, true);
    SWI_DispersionCurveComputer dc;
    dc.vmin = 0.0;
    dc.dv = 1.0;
    dc.nv = 200;
    dc.image_fv = std::make_shared<Array_Float_2D>(10, 200);
    dc.image_fv->fill(0.0f);
    dc.image_fv->m_data[3][99] = 1.0f;
    dc.image_fv->m_data[3][100] = 3.0f;
    dc.image_fv->m_data[3][101] = 2.0f;
    const double refined = 100.0 + 0.5 / 3.0;
    struct Case {
        double guess;
        double expected;
    } cases[] = {{50.0, refined}, {49.0, -9999.0}, {150.0, refined}, {151.0, -9999.0}, {100.0, refined}};
    for (const auto& c : cases) EXPECT_NEAR(dc.pick_fv(3.2, c.guess), c.expected, 1e-6) << c.guess;
    EXPECT_EQ(dc.snapped_row, 3);
    EXPECT_EQ(dc.snapped_frequency, 3.0);
}

// Guided by a constant 400 m/s over rows 5 .. 15, the tracker follows the
// ridge of the pulse up to the tracking maximum frequency (18 Hz: row 18 of
// a 0.977 Hz grid) and down to the band's first row.
TEST(SwiDispersionCurveComputer, TrackFvFollowsTheRidgeToTheMaximumFrequency)
{
    FrequencyGrid grid(512, 2.0);
    SWI_DispersionCurveComputer dc;
    dc.set_gather(pulseGather(24, 10.0, 10.0, 512, 2.0, 400.0, 3.0, 60.0)->gather);
    dc.compute(200.0, 800.0, 5.0, 200.0, 601, 4.0, 50.0, false, 0, 0.0);
    ASSERT_TRUE(dc.computed);
    const int32_t N = SWI_Settings::instance().frequency_count;
    auto guide = std::make_shared<SWI_PickList_Interpolation>(0);
    guide->ensure_size(N);
    std::fill(guide->velocity.begin(), guide->velocity.end(), 400.0);
    guide->first_inside = 5;
    guide->last_inside = 15;
    guide->valid = true;
    auto all = std::make_shared<SWI_PickList_Interpolation>(0);
    auto tracked = std::make_shared<SWI_PickList_Interpolation>(0);
    dc.track_fv(guide, all, tracked);
    ASSERT_TRUE(all->valid);
    ASSERT_TRUE(tracked->valid);
    EXPECT_EQ(all->first_inside, 5);
    EXPECT_EQ(all->last_inside, 15);
    EXPECT_EQ(tracked->last_inside, 18);
    EXPECT_EQ(tracked->first_inside, dc.band_first);
    for (int j = tracked->first_inside; j <= tracked->last_inside; ++j)
        EXPECT_NEAR(tracked->velocity[static_cast<size_t>(j)], 400.0, dc.dv) << j;

    // An invalid guide leaves both results invalid.
    guide->valid = false;
    dc.track_fv(guide, all, tracked);
    EXPECT_FALSE(all->valid);
    EXPECT_FALSE(tracked->valid);
}

// The f-k tracker follows the same ridge; its single pick returns 400 m/s.
TEST(SwiDispersionCurveComputer, FkPickAndTrackFindTheVelocity)
{
    FrequencyGrid grid(512, 2.0);
    SWI_DispersionCurveComputer dc;
    dc.set_gather(pulseGather(24, 10.0, 10.0, 512, 2.0, 400.0, 3.0, 60.0)->gather);
    dc.compute(200.0, 800.0, 5.0, 200.0, 300, 4.0, 50.0, false, 0, 0.0);
    ASSERT_TRUE(dc.computed);
    const double df = SWI_Settings::instance().frequency_step;
    const double v = dc.pick_fk(12 * df, 12 * df / 390.0, dc.image_fk, 0.0);
    const double step = 12 * df / (12 * df / 400.0 - dc.dk) - 400.0;
    EXPECT_NEAR(v, 400.0, step);
    EXPECT_EQ(dc.pick_fk(12 * df, 12 * df / 390.0, nullptr, 0.0), -9999.0);

    const int32_t N = SWI_Settings::instance().frequency_count;
    auto guide = std::make_shared<SWI_PickList_Interpolation>(0);
    guide->ensure_size(N);
    std::fill(guide->velocity.begin(), guide->velocity.end(), 400.0);
    guide->first_inside = 8;
    guide->last_inside = 14;
    guide->valid = true;
    auto all = std::make_shared<SWI_PickList_Interpolation>(0);
    auto tracked = std::make_shared<SWI_PickList_Interpolation>(0);
    dc.track_fk(guide, all, tracked);
    ASSERT_TRUE(tracked->valid);
    EXPECT_EQ(tracked->last_inside, 18);
    for (int j = tracked->first_inside; j <= tracked->last_inside; ++j)
        EXPECT_NEAR(tracked->velocity[static_cast<size_t>(j)], 400.0, 40.0) << j;

    // On a copy sheared so that the 400 m/s ridge runs flat, as the f-k plane
    // shows it with linear moveout: tracked there with the row shifts, the
    // curves still hold true velocities; without them they would not.
    auto shown = dc.image_fk->clone();
    auto shifts = std::make_shared<Array_Double_1D>(static_cast<uint64_t>(shown->length1));
    std::shared_ptr<Array_Float_2D> out;
    SWI_DispersionCurveComputer::shear_image_rows(out, 12, std::atan(df / 400.0 / dc.dk), shown, shifts);
    ASSERT_NE(shifts->m_data[18], 0.0);
    auto allShown = std::make_shared<SWI_PickList_Interpolation>(0);
    auto trackedShown = std::make_shared<SWI_PickList_Interpolation>(0);
    dc.track_fk(guide, allShown, trackedShown, shown, shifts);
    ASSERT_TRUE(trackedShown->valid);
    EXPECT_GE(trackedShown->last_inside, 18);
    for (int j = trackedShown->first_inside; j <= trackedShown->last_inside; ++j)
        EXPECT_NEAR(trackedShown->velocity[static_cast<size_t>(j)], 400.0, 40.0) << j;
    for (int j = allShown->first_inside; j <= allShown->last_inside; ++j)
        EXPECT_NEAR(allShown->velocity[static_cast<size_t>(j)], 400.0, 40.0) << j;
    auto unshifted = std::make_shared<SWI_PickList_Interpolation>(0);
    dc.track_fk(guide, all, unshifted, shown, nullptr);
    ASSERT_TRUE(all->valid);
    EXPECT_GT(std::fabs(all->velocity[8] - 400.0), 40.0) << "the shear matters";
}

// With the anisotropy mode on (sector 0, half width 0.5) the f-k image
// stacks the traces at azimuth 0.4 and leaves out those at 0.6 and pi.
TEST(SwiDispersionCurveComputer, AnisotropySectorSelectsTraces)
{
    FrequencyGrid grid(128, 2.0);
    auto mixed = pulseGather(6, 10.0, 10.0, 128, 2.0, 400.0, 5.0, 40.0);
    auto inside = pulseGather(6, 10.0, 10.0, 128, 2.0, 400.0, 5.0, 40.0);
    const double azimuths[] = {0.4, 0.6, 0.4, kPi, 0.4, 0.6};
    for (int t = 0; t < 6; ++t) mixed->gather->getTrace(t, false)->setHeader(mixed->h_azimuth, azimuths[t]);
    SWI_DispersionCurveComputer a;
    a.anisotropy_mode = true;
    a.set_gather(mixed->gather);
    a.compute(200.0, 800.0, 5.0, 200.0, 50, 5.0, 40.0, false, 0, 0.0);
    // The same image from the three traces at 0.4 alone.
    auto only = std::make_shared<SWI_Shot_Gather>(0, 0, 1, false);
    for (int t : {0, 2, 4}) {
        const auto tr = inside->gather->getTrace(t, false);
        only->add_trace(0, 0, 0, 0, 0, 0, tr->getHeader(inside->h_offset), 0.4, tr->getSamples());
        only->gather->getTrace(only->gather->traceCount() - 1, false)->m_sampleInterval = 2.0f;
    }
    SWI_DispersionCurveComputer b;
    b.anisotropy_mode = true;
    b.set_gather(only->gather);
    b.compute(200.0, 800.0, 5.0, 200.0, 50, 5.0, 40.0, false, 0, 0.0);
    ASSERT_TRUE(a.computed && b.computed);
    for (int j = a.band_first; j <= a.band_last; ++j)
        for (int m = 0; m < a.nk; ++m) ASSERT_NEAR(a.image_fk->m_data[j][m], b.image_fk->m_data[j][m], 1e-3) << j;
}

// The high-resolution stack on a bounded pool gives the image of a one-thread
// run, peaks at the true velocity and fills the whole grid.
TEST(SwiDispersionCurveComputer, HighResolutionStackEqualsOneThreadRun)
{
    FrequencyGrid grid(128, 2.0);
    const auto g = pulseGather(12, 10.0, 20.0, 128, 2.0, 400.0, 5.0, 60.0);
    SWI_DispersionCurveComputer one;
    one.worker_limit = 1;
    one.set_gather(g->gather);
    one.compute(200.0, 800.0, 5.0, 200.0, 121, 8.0, 50.0, false, 1, 10.0);
    SWI_DispersionCurveComputer many;
    many.set_gather(g->gather);
    many.compute(200.0, 800.0, 5.0, 200.0, 121, 8.0, 50.0, false, 1, 10.0);
    ASSERT_TRUE(one.computed && many.computed);
    EXPECT_EQ(one.last_worker_count, 1);
    EXPECT_GE(many.last_worker_count, 1);
    EXPECT_LE(many.last_worker_count, static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency())));
    for (int j = 0; j < one.image_fv->length1; ++j)
        for (int c = 0; c < one.nv; ++c) ASSERT_EQ(one.image_fv->m_data[j][c], many.image_fv->m_data[j][c]);
    const int j = 8;  // 31 Hz
    EXPECT_NEAR(one.vmin + argmaxRow(*one.image_fv, j) * one.dv, 400.0, 4 * one.dv);
}

// Shearing moves row i by tan(angle) * (i - reference) columns; a shift array
// of the wrong length changes nothing.
TEST(SwiDispersionCurveComputer, ShearImageRows)
{
    auto image = std::make_shared<Array_Float_2D>(3, 8);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 8; ++j) image->m_data[i][j] = static_cast<float>(10 * i + j);
    std::shared_ptr<Array_Float_2D> out;
    SWI_DispersionCurveComputer::shear_image_rows(out, 1, kPi / 4, image, std::make_shared<Array_Double_1D>(4));
    EXPECT_FALSE(out);
    EXPECT_EQ(image->m_data[2][3], 23.0f);

    auto shifts = std::make_shared<Array_Double_1D>(3);
    SWI_DispersionCurveComputer::shear_image_rows(out, 1, kPi / 4, image, shifts);
    ASSERT_TRUE(out);
    EXPECT_NEAR(shifts->m_data[0], -1.0, 1e-12);
    EXPECT_NEAR(shifts->m_data[2], 1.0, 1e-12);
    EXPECT_EQ(out->m_data[0][0], 0.0f);                 // column -1: outside
    EXPECT_NEAR(out->m_data[0][3], 2.0f, 1e-5);         // row 0 read at column 2
    EXPECT_NEAR(out->m_data[1][3], 13.0f, 1e-5);        // reference row unchanged
    EXPECT_NEAR(out->m_data[2][3], 24.0f, 1e-5);        // row 2 read at column 4
    EXPECT_EQ(out->m_data[2][7], 0.0f);                 // column 8: outside
    EXPECT_EQ(image->m_data[2][3], out->m_data[2][3]);  // both hold the result
}

// The test version stacks the same way over its own grid and picks 400 m/s.
TEST(EaDispersionCurveComputer, PicksTheVelocityOfThePulse)
{
    const std::vector<std::shared_ptr<EA_Trace>> traces = pulseTraces();
    EA_DispersionCurveComputer ea;
    ea.insert_list(traces, 2.0);
    EXPECT_EQ(ea.m_fft_length, 512);
    EXPECT_FLOAT_EQ(static_cast<float>(ea.DeltaFreq), 0.9765625f);
    EXPECT_EQ(ea.Count, 256);
    ea.compute_fv_method_0(200.0, 800.0, 300, 5.0, 40.0);
    ASSERT_TRUE(ea.image_fk);
    EXPECT_EQ(ea.AnalysisMinIndexF, 5);
    EXPECT_EQ(ea.image_fk->length1, ea.AnalysisMaxIndexF - 5 + 1);
    const int row = 15;
    const double f = (5 + row) * ea.DeltaFreq;
    bool found = false;
    const EA_Pick p = ea.pick(row, f / 410.0, true, found);
    ASSERT_TRUE(found);
    EXPECT_NEAR(p.velocity, 400.0, 8.0);
    EXPECT_NEAR(p.wavelength * p.frequency, p.velocity, 1e-9);
    EXPECT_EQ(ea.picks.size(), 1u);
    ea.pick(row, -1.0, false, found);
    EXPECT_FALSE(found);
}

// A computation that cannot make its images drops those of the previous one
// and says why; a good one after it has no reason left.
TEST(EaDispersionCurveComputer, AComputationThatStopsEarlyLeavesNoImages)
{
    const std::vector<std::shared_ptr<EA_Trace>> traces = pulseTraces();
    struct Case {
        bool traces;
        double vmin, vmax, fmin, fmax;
        const char* failure;
    };
    const Case cases[] = {
        {true, 200.0, 800.0, 5.0, 40.0, ""},
        {true, 800.0, 800.0, 5.0, 40.0, "the maximum phase velocity is not above the minimum"},
        {true, 0.0, 800.0, 5.0, 40.0, "the minimum phase velocity is not above 0"},
        {true, 200.0, 800.0, 30.0, 10.0, "no frequency between the minimum and the maximum frequency"},
        {false, 200.0, 800.0, 5.0, 40.0, "no traces in the offset and time range"},
        {true, 200.0, 800.0, 5.0, 40.0, ""},
    };
    EA_DispersionCurveComputer ea;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure);
        ea.insert_list(c.traces ? traces : std::vector<std::shared_ptr<EA_Trace>>{}, 2.0);
        ea.compute_fv_method_0(c.vmin, c.vmax, 300, c.fmin, c.fmax);
        EXPECT_EQ(ea.failure, c.failure);
        EXPECT_EQ(bool(ea.image_fv), *c.failure == 0);
        EXPECT_EQ(bool(ea.image_fk), *c.failure == 0);
    }
}

// Traces towards azimuth 0 carry 400 m/s, those towards pi/2 420 m/s. The
// study over both directions finds each sector's velocity; mode-1 picks and
// picks at 200 or less are left alone.
TEST(SwiDispersionCurveComputer, AnisotropyStudyPicksEachSector)
{
    FrequencyGrid grid(512, 2.0);
    auto east = pulseGather(24, 10.0, 10.0, 512, 2.0, 400.0, 3.0, 60.0);
    auto north = pulseGather(24, 10.0, 10.0, 512, 2.0, 420.0, 3.0, 60.0);
    auto both = std::make_shared<SWI_Shot_Gather>(0, 0, 1, false);
    for (const auto& [g, azimuth] : {std::make_pair(east, 0.0), std::make_pair(north, kPi / 2)}) {
        for (int t = 0; t < 24; ++t) {
            const auto tr = g->gather->getTrace(t, false);
            both->add_trace(0, 0, 0, 0, 0, 0, tr->getHeader(g->h_offset), azimuth, tr->getSamples());
            both->gather->getTrace(both->gather->traceCount() - 1, false)->m_sampleInterval = 2.0f;
        }
    }
    SWI_DispersionCurveComputer dc;
    dc.set_gather(both->gather);
    dc.compute(200.0, 800.0, 5.0, 200.0, 300, 4.0, 50.0, false, 0, 0.0);
    ASSERT_TRUE(dc.computed);
    const double df = SWI_Settings::instance().frequency_step;
    auto list = std::make_shared<SWI_PickList>();
    list->add_pick(0, 12 * df, 410.0);
    list->add_pick(0, 16 * df, 150.0);
    list->add_pick(1, 12 * df, 410.0);
    auto pickAt = [&](int mode, double f) {
        for (const auto& p : list->picks)
            if (p->mode == mode && std::fabs(p->frequency - f) < 1e-9) return p;
        return std::shared_ptr<SWI_Pick>();
    };
    // Earlier results are reset.
    pickAt(1, 12 * df)->anisotropy_count = 7;

    testing::internal::CaptureStdout();
    dc.anisotropy_study(list, {0.0, 1.5708}, 0.7854, true);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(dc.anisotropy_mode);

    const auto both0 = pickAt(0, 12 * df);
    EXPECT_TRUE(both0->anisotropy_computed);
    EXPECT_EQ(both0->anisotropy_count, 2);
    EXPECT_NEAR(both0->anisotropy_min, 400.0, 8.0);
    EXPECT_NEAR(both0->anisotropy_max, 420.0, 8.0);
    EXPECT_GT(both0->anisotropy_max, both0->anisotropy_min);
    EXPECT_DOUBLE_EQ(both0->anisotropy_direction, 1.5708);
    ASSERT_EQ(both0->sector_velocities.size(), 2u);

    for (const auto& p : {pickAt(0, 16 * df), pickAt(1, 12 * df)}) {
        EXPECT_FALSE(p->anisotropy_computed);
        EXPECT_EQ(p->anisotropy_count, 0);
        EXPECT_EQ(p->anisotropy_min, 1e10);
        EXPECT_TRUE(p->sector_velocities.empty());
    }
    size_t lines = 0;
    for (size_t at = out.find("anisotropy_study "); at != std::string::npos; at = out.find("anisotropy_study ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 3u);
    EXPECT_NE(out.find(" Anisotropy_Computed 1 Anisotropy_Direction 1.5708"), std::string::npos) << out;
}

// Snapping to the image's frequency rows: nearest index, none below 0 or past
// the last row; the computer keeps the index and the frequency.
TEST(SwiDispersionCurveComputer, SetFrequencySnapsToTheImageRows)
{
    FrequencyGrid grid(40, 0.5, true);
    SWI_DispersionCurveComputer c;
    c.image_fv = std::make_shared<Array_Float_2D>(20, 4);
    struct Case {
        double f;
        double snapped;
        int32_t row;
    };
    const Case cases[] = {{3.2, 3.0, 6}, {3.3, 3.5, 7}, {-2.0, 0.0, 0}, {0.2, 0.0, 0}, {50.0, 9.5, 19}};
    for (const Case& k : cases) {
        EXPECT_EQ(c.set_frequency(k.f), k.snapped) << k.f;
        EXPECT_EQ(c.snapped_row, k.row) << k.f;
        EXPECT_EQ(c.snapped_frequency, k.snapped) << k.f;
    }
}
