/*
 * Checks how picked times are split into shot, station, bin and offset terms, and how NCOR picks
 * are made from traces. The decomposition tests put a few handwritten picks into one worker's
 * table, run a single pass of the job and compare its arrays and history lines with values worked
 * out by hand. The later tests go the other way: they write traces with known pulse times, let the
 * job correlate them and read the picks it stored. Set-up comes first in each case, since it
 * creates the tables, arrays and workers that the tests then fill or change.
 */
#include "data/Job/Residual/residualstatics_segy.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/disktable.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/hdr.h"
#include "tests/data/Job/Residual/residual_job.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Compares whole lines, so a history line with a different number or extra text does not count as
// found.
bool has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Works on three shots, three stations and three bins in one row, so each array has entries 0 to 2
// and a pick can leave one of them empty.
class DecompositionTest : public ResidualJobTest {
protected:
    void SetUp() override
    {
        ResidualJobTest::SetUp();
        survey(threeByThree());
    }
    std::unique_ptr<ResidualStatics_Segy> prepared(const std::map<std::string, std::string>& extra = {})
    {
        auto j = ready(extra);
        // The step size depends on how far the run has come, so the total is fixed: iteration 0 is
        // the start and iteration 50 the middle.
        j->TotalIterations = 100;
        // Sets the scale at which large residuals lose weight: the factor is (2 / (2 + |r|))
        // squared, so 1 at 0 ms, 4/9 at 1 ms and 1/4 at 2 ms. The expected values below depend on
        // it.
        for (const auto& t : j->Threads) t->ErrorCorner = 2.0;
        return j;
    }
};

// Three pilot picks of weight 1, with ErrorCorner 2 ms: (shot 0, station 0,
// bin 0) 2 ms, (1, 1, bin 1) 6 ms, (2, 0, bin 0) 0 ms; station 2 and bin 2
// have none.
TEST_F(DecompositionTest, PilotStepMovesEachTermTowardsItsRobustTargetThenCentresTheStatics)
{
    // Grid smoothing is off so that the bin values checked below are the bare steps.
    auto j = prepared({{"leGridSmooth", "0"}});
    ASSERT_EQ(j->ShotTable->row_count(), 3);
    ASSERT_EQ(j->StationTable->row_count(), 3);
    // One worker holds all the picks; the sums of the workers are joined in the pass, so the
    // result does not depend on which one it is.
    j->Threads[0]->PilotPicks =
        pilotPicks({{0, 0, 0, 0, 100, 1, 2.0}, {1, 1, 1, 0, 100, 1, 6.0}, {2, 0, 0, 0, 100, 1, 0.0}});
    j->update_pilot_geometry(0);

    // a = 0.3, minimum step 1 ms. Shots: targets 2, 6, 0 give steps 1 (0.6
    // pushed out), 1.8 and +1 (a zero step); stations: the 2 ms pick keeps a
    // quarter of its weight, so station 0's target is 0.5 / 1.25 = 0.4 (step
    // 1), station 1 steps 1.8 and the empty station 2 stays 0.
    const std::vector<double> shots = {1.0 - 3.8 / 3, 1.8 - 3.8 / 3, 1.0 - 3.8 / 3};
    // Station 2 has no picks and takes no step, yet it ends at -2.8 / 3, because the mean of all
    // three stations is subtracted from it too.
    const std::vector<double> stations = {1.0 - 2.8 / 3, 1.8 - 2.8 / 3, 0.0 - 2.8 / 3};
    for (int r = 0; r < 3; ++r) {
        EXPECT_NEAR(j->ShotArrays[CMPRS_Base::rs1d_pilot_static]->m_data[r], shots[r], 1e-6) << r;
        EXPECT_NEAR(j->StationArrays[CMPRS_Base::rs1d_pilot_static]->m_data[r], stations[r], 1e-6) << r;
        // Each worker has its own copy of the statics, which must equal the job's after the pass,
        // or the next pass would compute residuals from old values.
        for (const auto& t : j->Threads)
            EXPECT_EQ(t->ShotArrays[CMPRS_Base::rs1d_pilot_static]->m_data[r],
                      j->ShotArrays[CMPRS_Base::rs1d_pilot_static]->m_data[r]);
    }
    // The change array holds the step before centring: 6 x 0.3 = 1.8, while the static itself is
    // 1.8 - 3.8 / 3.
    EXPECT_DOUBLE_EQ(j->ShotArrays[CMPRS_Base::rs1d_pilot_change]->m_data[1], 6.0 * 0.3);
    EXPECT_DOUBLE_EQ(j->StationArrays[CMPRS_Base::rs1d_pilot_count]->m_data[0], 2.0);
    // The error is unweighted: station 0 has residuals of 2 and 0 ms, so (2 + 0) / 2 = 1, although
    // the 2 ms pick counts for a quarter in the target.
    EXPECT_NEAR(j->StationArrays[CMPRS_Base::rs1d_pilot_error]->m_data[0], 1.0, 1e-9) << "mean |residual|";
    // The CMP term: bin 0 target 0.4, bin 1 6, bin 2 none.
    const auto& cmp = *j->ListArray2D[CMPRS_Base::rs2d_pilot_cmp];
    // Bin 0 would move by 0.4 x 0.3 = 0.12 and is pushed out to the minimum step of 1. Bin 2 has
    // no picks and still gets 1, unlike an empty station. The bins are not centred.
    EXPECT_NEAR(cmp.get(0, 0), 1.0, 1e-9);
    EXPECT_NEAR(cmp.get(1, 0), 1.8, 1e-9);
    EXPECT_NEAR(cmp.get(2, 0), 1.0, 1e-9);
    EXPECT_TRUE(has(j->HistoryLines, "update_pilot_geometry, empty stations = 1"));
    EXPECT_TRUE(has(j->HistoryLines, "update_pilot_geometry, empty shots = 0"));
    // The absolute residuals sum to 2 + 6 + 0 = 8 over three picks; the divisor is the count plus
    // 0.01.
    EXPECT_TRUE(has(j->HistoryLines, "Pilot decomposition error: " + format_c("%f", 8.0 / 3.01)));

    // From the middle of the run on the step is exactly (t - v) x a, a =
    // 0.55: shot 2's one pick gives the target 0 - R - C.
    const double R = j->StationArrays[CMPRS_Base::rs1d_pilot_static]->m_data[0];
    const double v = j->ShotArrays[CMPRS_Base::rs1d_pilot_static]->m_data[2];
    const double C = cmp.get(0, 0);
    j->update_pilot_geometry(50);
    // The tight tolerance shows that no minimum step is applied any more; a push to 1 ms would
    // miss it.
    EXPECT_NEAR(j->ShotArrays[CMPRS_Base::rs1d_pilot_change]->m_data[2], (0.0 - R - C - v) * 0.55, 1e-12);
}

TEST_F(DecompositionTest, PilotStepWithoutCmpTermKeepsItZeroAndJointModeWritesNoCounts)
{
    auto j = prepared({{"chk_compute_cmp", "0"}});
    j->JointInversion = true;
    // A nonzero start shows that the pass clears the term rather than just leaving it alone.
    j->ListArray2D[CMPRS_Base::rs2d_pilot_cmp]->fill(3.0);
    j->Threads[0]->PilotPicks = pilotPicks({{0, 0, 0, 0, 100, 1, 2.0}, {1, 1, 1, 0, 100, 1, 6.0}});
    j->update_pilot_geometry(0);
    const auto& cmp = *j->ListArray2D[CMPRS_Base::rs2d_pilot_cmp];
    // Had the 3 ms stayed in the residuals, shot 1's target would be 6 - 3 = 3 and its step 1
    // instead of the 1.8 checked below.
    for (int x = 0; x < 3; ++x) EXPECT_EQ(cmp.get(x, 0), 0.0);
    // C = 0 in the residuals: shot 1's target is its pick, 6 ms.
    EXPECT_DOUBLE_EQ(j->ShotArrays[CMPRS_Base::rs1d_pilot_change]->m_data[1], 1.8);
    // The reports of empty shots and stations are searched by the word "empty", as joint mode must
    // write neither of them.
    for (const auto& l : j->HistoryLines) EXPECT_EQ(l.find("empty"), std::string::npos) << l;
}

// Bin 2 holds five picks of slope 50, bin 1 (the last group of the table)
// six of slope 2 at weights that differ.
TEST_F(DecompositionTest, OffsetTermFitsBinsOfSixPicksClampsAndFillsTheGrid)
{
    struct Case {
        const char* maxTime;
        double expected;
    };
    // A limit of 200 leaves the fitted slope of 2 as it is, while a limit of 1 cuts it to 1.
    for (const Case& c : {Case{"200", 2.0}, Case{"1", 1.0}}) {
        auto j = prepared({{"lemaxofftime", c.maxTime}, {"leMaxOff", "1000"}});
        std::vector<std::vector<double>> rows;
        // Offsets are scaled by the maximum offset of 1000, so k = 5 gives x = 0.5 and a time of 1
        // + 50 x 0.25 = 13.5 ms. Five picks are one too few for a fit, so this steep slope must
        // not show up anywhere.
        for (int k = 1; k <= 5; ++k) {
            const double x = k * 0.1;
            rows.push_back({0, 0, 2, 0, k * 100.0, 1, 1.0 + 50.0 * x * x});
        }
        // The times lie exactly on 1 + 2x², so the unequal weights 1 / k cannot move the fitted
        // slope. As the last group of the table, this bin has no following row with another bin to
        // mark its end.
        for (int k = 1; k <= 6; ++k) {
            const double x = k * 0.1;
            rows.push_back({double(k % 3), double(k % 3), 1, 0, k * 100.0, 1.0 / k, 1.0 + 2.0 * x * x});
        }
        j->Threads[1]->PilotPicks = pilotPicks(rows);
        // A leftover static that the pass has to clear; otherwise it would shift the times of shot
        // 0's picks.
        j->ShotArrays[CMPRS_Base::rs1d_pilot_static]->set(0, 5.0);
        j->update_pilot_xterm(0);
        EXPECT_EQ(j->ShotArrays[CMPRS_Base::rs1d_pilot_static]->m_data[0], 0.0) << "the solution starts afresh";
        ASSERT_EQ(j->Threads[1]->XTermFits.size(), 1u);
        // The stored fit keeps the slope of 2 in both cases; the limit shows in the grid below.
        EXPECT_NEAR(j->Threads[1]->XTermFits.begin()->second.first, 2.0, 1e-3);
        const auto& m = *j->ListArray2D[CMPRS_Base::rs2d_pilot_scalar];
        // Bins 0 and 2 have no fit of their own and take the value of bin 1, the single fitted
        // one.
        for (int x = 0; x < 3; ++x) EXPECT_NEAR(m.get(x, 0), c.expected, 1e-3) << c.maxTime << " bin " << x;
    }
}

// (shot, station, bin) of both traces, weight, pick; ErrorCorner 2 ms and a
// zero model:
//   A (0, 0, 0) - (0, 1, 1), w 1,   2 ms: same shot, weight doubled, U = 0.5
//   B (1, 2, 0) - (2, 2, 0), w 0.5, -1 ms: same station and bin, U = 4/9
//   C (0, 0, 2) - (1, 1, 2), w 1,   57.3 ms: different, histogram entry 40
const std::vector<std::vector<double>> kNcor = {{0, 0, 0, 0, 100, 0, 1, 1, 0, 100, 1.0, 2.0},
                                                {1, 2, 0, 0, 100, 2, 2, 0, 0, 100, 0.5, -1.0},
                                                {0, 0, 2, 0, 100, 1, 1, 2, 0, 100, 1.0, 57.3}};

TEST_F(DecompositionTest, NcorPassCreditsOnlyTheTermsThatDifferBetweenTheTwoTraces)
{
    auto j = prepared();
    CMPRS_Thread& t = *j->Threads[0];
    t.XcorrPicks = ncorPicks(kNcor);
    t.update();
    // The weights are doubled for a pair sharing its shot or station: A gives 2 x 1 x (2 / 4)² =
    // 0.5 and B gives 2 x 0.5 x (2 / 3)² = 4/9. C is not doubled and its large residual leaves
    // about 0.0011.
    const double uA = 0.5, uB = 4.0 / 9.0, uC = std::pow(2.0 / (2.0 + 57.3f), 2);
    // The pick table stores floats, so the expected value starts from the float 57.3f.
    const double pC = 57.3f;
    EXPECT_EQ(t.NumPairs_SameShot, 1);
    EXPECT_EQ(t.NumPairs_SameStation, 1);
    EXPECT_EQ(t.NumPairs_Different, 1);
    // The entry is the absolute residual in whole ms: A falls in 2 and B in 1. C's 57.3 is past
    // the end and goes into the last entry, 40.
    EXPECT_EQ(t.ErrorHistogram->m_data[2], 1);
    EXPECT_EQ(t.ErrorHistogram->m_data[1], 1);
    EXPECT_EQ(t.ErrorHistogram->m_data[40], 1);

    const auto& shotSum = *t.ShotArrays[CMPRS_Base::rs1d_xcorr_sum];
    const auto& shotCount = *t.ShotArrays[CMPRS_Base::rs1d_xcorr_count];
    // A pick is added to the first trace's entry and subtracted from the second's. Shot 0 is first
    // in C, shot 1 is first in B and second in C, and shot 2 is second in B. A has shot 0 on both
    // sides, where it would cancel.
    EXPECT_NEAR(shotSum.m_data[0], pC * uC, 1e-6) << "A shares its shot";
    EXPECT_NEAR(shotSum.m_data[1], -1.0 * uB - pC * uC, 1e-6);
    EXPECT_NEAR(shotSum.m_data[2], 1.0 * uB, 1e-6);
    // Shot 1 counts two picks, B and C; A adds to no shot count.
    EXPECT_EQ(std::vector<double>(shotCount.m_data, shotCount.m_data + 3), (std::vector<double>{1, 2, 1}));

    const auto& stationSum = *t.StationArrays[CMPRS_Base::rs1d_xcorr_sum];
    const auto& stationWeight = *t.StationArrays[CMPRS_Base::rs1d_xcorr_weight];
    EXPECT_NEAR(stationSum.m_data[0], 2.0 * uA + pC * uC, 1e-6);
    EXPECT_NEAR(stationWeight.m_data[0], uA + uC, 1e-9);
    EXPECT_NEAR(stationSum.m_data[1], -2.0 * uA - pC * uC, 1e-6);
    EXPECT_EQ(stationWeight.m_data[2], 0.0) << "B shares its station";
    // Plain absolute residuals of A and C, without the robust weights.
    EXPECT_NEAR(t.StationArrays[CMPRS_Base::rs1d_xcorr_error]->m_data[0], 2.0 + pC, 1e-5);

    const auto& binSum = *t.ListArray2D[CMPRS_Base::rs2d_xcorr_sum];
    // A is the one pair across two bins, so bin 0 gets +2 x 0.5 and bin 1 the opposite.
    EXPECT_NEAR(binSum.get(0, 0), 2.0 * uA, 1e-9);
    EXPECT_NEAR(binSum.get(1, 0), -2.0 * uA, 1e-9);
    EXPECT_EQ(t.ListArray2D[CMPRS_Base::rs2d_xcorr_weight]->get(2, 0), 0.0) << "C lies inside one bin";
}

TEST_F(DecompositionTest, NcorIterationZeroStepsReportsAndLeavesTheOverflowOutOfTheHistory)
{
    auto j = prepared({{"leGridSmooth", "0"}});
    j->Threads[0]->XcorrPicks = ncorPicks(kNcor);
    j->update_xcorr_geometry(0);

    const double uA = 0.5, uC = std::pow(2.0 / (2.0 + 57.3f), 2), pC = 57.3f;
    // c = 0.5: station 0 moves half way to its target; the empty station 2
    // is left alone.
    const double e0 = (2.0 * uA + pC * uC) / (uA + uC);
    EXPECT_NEAR(j->StationArrays[CMPRS_Base::rs1d_xcorr_change]->m_data[0], 0.5 * e0, 1e-6);
    EXPECT_EQ(j->StationArrays[CMPRS_Base::rs1d_xcorr_change]->m_data[2], 0.0);
    const auto& h = j->HistoryLines;
    EXPECT_TRUE(has(h, "update_xcorr_geometry, empty stations = 1"));
    EXPECT_TRUE(has(h, "update_xcorr_geometry, empty shots = 0"));
    EXPECT_TRUE(has(h, "NCOR: NumPairs_SameShot 1"));
    EXPECT_TRUE(has(h, "NCOR: NumPairs_SameStation 1"));
    EXPECT_TRUE(has(h, "NCOR: NumPairs_Different 1"));
    // All three picks count here, each with its plain absolute residual, C included: 60.3 / 3.01.
    EXPECT_TRUE(has(h, "NCOR decomposition error: " + format_c("%f", (2.0 + 1.0 + pC) / 3.01)));

    const auto& x = j->XcorrErrorHistory;
    // Five heading lines are followed by 40 histogram lines, so error n stands at index n + 4.
    ASSERT_EQ(x.size(), 45u);
    EXPECT_EQ(x[1], std::string(61, '='));
    EXPECT_EQ(x[2].rfind("Iter 0 error = ", 0), 0u);
    // A line's label is one above the histogram entry: "error 2" is entry 1 with pick B, "error 3"
    // is entry 2 with pick A. "error 40" is therefore entry 39, and entry 40, which holds C, has
    // no line.
    EXPECT_EQ(x[5], "           error 1 count 0");
    EXPECT_EQ(x[6], "           error 2 count 1");
    EXPECT_EQ(x[7], "           error 3 count 1");
    EXPECT_EQ(x[44], "           error 40 count 0") << "the pick of 57.3 ms is not listed";

    // The CMP term: bin 0 half way to 2 ms, bin 1 to -2 ms, bin 2 the
    // minimum step; then damped by 0.9 about their mean.
    const double b[] = {0.5 * 2.0, -0.5 * 2.0, 0.5 * 0.01};
    const double m = (b[0] + b[1] + b[2]) / 3;
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(j->ListArray2D[CMPRS_Base::rs2d_xcorr_cmp]->get(i, 0), m + (b[i] - m) * 0.9, 1e-9) << i;
}

TEST_F(DecompositionTest, StaticsComparisonAndJointHandOverUseThePilotSolution)
{
    auto j = prepared();
    // The signs are mixed so that the three averages differ. The stations' NCOR statics are left
    // at 0, so there the pilot values count in full.
    const double pilot[] = {1.0, -2.0, 4.0}, ncor[] = {2.0, -1.0, 0.0};
    for (int r = 0; r < 3; ++r) {
        j->ShotArrays[CMPRS_Base::rs1d_pilot_static]->set(r, pilot[r]);
        j->ShotArrays[CMPRS_Base::rs1d_xcorr_static]->set(r, ncor[r]);
        j->StationArrays[CMPRS_Base::rs1d_pilot_static]->set(r, -pilot[r]);
    }
    j->statics_comparison(0);
    // Over the six rows: sum(|p| - |q|) = 4 + 7, sum(p - q) = 2 - 3,
    // sum |p - q| = 6 + 7.
    const size_t n = j->HistoryLines.size();
    // The three lines are read from the end of the history, as set-up has written lines before
    // them.
    ASSERT_GE(n, 4u);
    EXPECT_EQ(j->HistoryLines[n - 3], "STATICS DIFF: average of (|Pilot| - |NCOR|) = " + format_c("%f", 11.0 / 6));
    EXPECT_EQ(j->HistoryLines[n - 2], "STATICS DIFF: average of (Pilot - NCOR) = " + format_c("%f", -1.0 / 6));
    EXPECT_EQ(j->HistoryLines[n - 1], "STATICS DIFF: average of (|Pilot - NCOR|) = " + format_c("%f", 13.0 / 6));

    int calls = 0;
    // Stands in for the model update, so the test sees what the job hands over without running an
    // inversion.
    j->m_updateUsingStatics = [&](const std::shared_ptr<TomoVNS>& model, double a, const std::string& column,
                                  const std::shared_ptr<Table>& shots, const std::shared_ptr<Table>& stations,
                                  double b, double c, int32_t radius, bool removeAverage, double vmin, double vmax) {
        ++calls;
        EXPECT_EQ(model, nullptr);
        // The values -1, 200 and 100 come straight from the vns_update call below; radius 0 and
        // the limits 400 and 21000 are added by the job.
        EXPECT_EQ(std::vector<double>({a, b, c, double(radius), vmin, vmax}),
                  std::vector<double>({-1, 200, 100, 0, 400.0, 21000.0}));
        EXPECT_FALSE(removeAverage);
        EXPECT_EQ(column, "pick");
        EXPECT_EQ(shots, j->ShotTable);
        EXPECT_EQ(stations, j->StationTable);
        for (int r = 0; r < 3; ++r) {
            // The "pick" columns must already hold the pilot statics when the update is called;
            // shot row 0 would read 2 instead of 1 if NCOR's were used.
            EXPECT_EQ(shots->getDouble(r, shots->column_index("pick", -1)), pilot[r]);
            EXPECT_EQ(stations->getDouble(r, stations->column_index("pick", -1)), -pilot[r]);
        }
    };
    j->vns_update(nullptr, -1, 200, 100);
    // Without this count the test would pass even if the update never ran, since the checks sit
    // inside the function.
    EXPECT_EQ(calls, 1);
}

}  // namespace

namespace {

// Bin (1, 1): (shot 1, station 10), (1, 11) 4 ms later, (2, 10); bin (2, 1):
// two traces of shot 3 at station 12.
class NcorPicksTest : public ResidualJobTest {
protected:
    void SetUp() override
    {
        ResidualJobTest::SetUp();
        survey({{1, 1, 1, 10, 100.0}, {1, 1, 1, 11, 104.0}, {1, 1, 2, 10, 100.0}, {2, 1, 3, 12, 100.0},
                {2, 1, 3, 12, 100.0}});
    }
};

TEST_F(NcorPicksTest, PairsNearbyTracesOfTheBinAndItsLowerNeighboursOnce)
{
    // Pairs sharing both shot and station are left out, and a bin is paired with lower neighbours,
    // not higher ones, so that no pair is made twice.
    struct Case {
        const char* maxSep;
        int64_t correlations;  // same bin + neighbour
    };
    // 300: every pair within reach, 3 in bin (1, 1) and 2 x 3 with it from
    // bin (2, 1), whose own two traces share shot and station. 10: no pair is
    // that close, so each trace takes its nearest later trace (1 + 1) and its
    // nearest neighbour trace (2).
    for (const Case& c : {Case{"300", 9}, Case{"10", 4}}) {
        auto j = ready({{"leMaxSep", c.maxSep}, {"leBinSearchRadiusNCOR", "3"}});
        testing::internal::CaptureStdout();
        j->prepare_xcorr_picks();
        testing::internal::GetCapturedStdout();
        int64_t correlations = 0, rows = 0, sameShot = 0, sameStation = 0;
        for (const auto& t : j->Threads) {
            // Each worker must have received the radius of 3 given in the options.
            EXPECT_EQ(t->BinSearchRadiusNCOR, 3) << "its largest";
            correlations += t->NumberCrossCorrs;
            sameShot += t->PreparePicks_SameShot;
            sameStation += t->PreparePicks_SameStation;
            rows += t->XcorrPicks->m_totalRows;
        }
        EXPECT_EQ(correlations, c.correlations) << c.maxSep;
        EXPECT_EQ(rows, c.correlations) << "one accepted peak per pair";
        // Shot 1 at stations 10 and 11 is the same-shot pair. It is made in both cases, by
        // distance in the first and as the nearest later trace in the second.
        EXPECT_EQ(sameShot, 1) << c.maxSep;
        // The pair at station 10, shots 1 and 2, arises when all pairs are taken. With a reach of
        // 10 the first trace takes the one at station 11 instead, so the count is 0.
        EXPECT_EQ(sameStation, c.correlations == 9 ? 1 : 0) << c.maxSep;
        EXPECT_NE(std::find(j->HistoryLines.begin(), j->HistoryLines.end(),
                            "NCOR analysis - total picks: " + std::to_string(c.correlations)),
                  j->HistoryLines.end());

        // The pair of shot 1 at stations 10 and 11: the second trace is 4 ms
        // late; worker 0 holds bin column 0.
        DiskTable& picks = *j->Threads[0]->XcorrPicks;
        bool found = false;
        for (int64_t r = 0; r < picks.m_totalRows; ++r) {
            // Columns 0 and 5 are the two shot rows, so this leaves the same-shot pair.
            if (picks.getInt32(r, 0) != picks.getInt32(r, 5)) continue;
            found = true;
            // A later second trace gives a positive pick; half a millisecond is allowed against
            // the 2 ms sampling.
            EXPECT_NEAR(picks.getFloat(r, 11), 4.0, 0.5);
            EXPECT_GT(picks.getFloat(r, 10), 0.8) << "weight c^2";
            EXPECT_EQ(picks.getInt32(r, 2), 0);
        }
        EXPECT_TRUE(found);
        // Neighbour picks name the current bin first.
        DiskTable& other = *j->Threads[1]->XcorrPicks;
        // Bin (2, 1) makes no pair of its own, so all of worker 1's rows are neighbour picks, with
        // bin column 1 first and 0 second.
        ASSERT_GT(other.m_totalRows, 0);
        for (int64_t r = 0; r < other.m_totalRows; ++r) {
            EXPECT_EQ(other.getInt32(r, 2), 1);
            EXPECT_EQ(other.getInt32(r, 7), 0);
        }
        const int32_t avg = j->ShotTable->column_index("NCOR_AvgCorr", -1);
        ASSERT_GE(avg, 0);
        // Shot 3 has pairs only with the neighbouring bin, so its average shows that both traces
        // of a pick are credited.
        for (int64_t r = 0; r < j->ShotTable->row_count(); ++r)
            EXPECT_GT(j->ShotTable->getDouble(static_cast<uint64_t>(r), avg), 0.8);
    }
}

TEST_F(NcorPicksTest, PairsWithAShotUnknownToTheTablesAreSkippedWithOneReport)
{
    auto j = ready();
    const int32_t point = j->ShotTable->column_index(Hdr::PointNumber, -1);
    int64_t lostRow = -1;
    // The row is looked up by point number, because the order of shots in the table need not
    // follow the survey.
    for (int64_t r = 0; r < j->ShotTable->row_count(); ++r)
        if (j->ShotTable->getInt64(static_cast<uint64_t>(r), point) == 2) lostRow = r;
    ASSERT_GE(lostRow, 0);
    const int64_t lost = j->ShotTable->getInt64(static_cast<uint64_t>(lostRow), j->ShotTable->column_index(Hdr::ShotID, -1));
    // Removes the shot from the ID look-up of the workers' tables while its row stays, so a trace
    // of shot 2 finds no row. This has to happen before the picks are made.
    for (const auto& t : j->Threads) t->ShotTable->m_mapID.erase(lost);
    Reports reports;
    testing::internal::CaptureStdout();
    j->prepare_xcorr_picks();
    testing::internal::GetCapturedStdout();
    // Shot 2's trace pairs with the other two of its bin and with the two of
    // bin (2, 1).
    ASSERT_EQ(reports.messages().size(), 1u);
    // The message counts one for each skipped pair: 2 in its own bin and 2 with the neighbour.
    EXPECT_NE(reports.messages()[0].find("4 traces"), std::string::npos) << reports.messages()[0];
    int64_t rows = 0;
    for (const auto& t : j->Threads)
        for (int64_t r = 0; r < t->XcorrPicks->m_totalRows; ++r, ++rows) {
            EXPECT_NE(t->XcorrPicks->getInt32(r, 0), lostRow);
            EXPECT_NE(t->XcorrPicks->getInt32(r, 5), lostRow);
        }
    // Of the 9 pairs within reach, the 4 with shot 2 drop out and the other 5 are still written.
    EXPECT_EQ(rows, 5);
}

TEST_F(NcorPicksTest, APickTableWithoutAColumnIsReportedOncePerPass)
{
    auto j = ready();
    // All the workers get the incomplete table, so a report from each of them would show up as
    // extra messages.
    for (const auto& t : j->Threads)
        t->PilotPicks = pickTable({{"ShotRow", ColumnType::Int32}, {"Pick", ColumnType::Float}}, {{0, 1.0}});
    Reports reports;
    j->update_pilot_geometry(1);
    j->update_pilot_geometry(2);
    // Two passes give two messages, one each. The table also lacks the bin, offset and weight
    // columns, but the first missing one, StationRow, is the one named.
    EXPECT_EQ(reports.messages(), (std::vector<std::string>{"no column: StationRow", "no column: StationRow"}));
}

}  // namespace
