/*
 * Checks how the pick QC window filters a gather in two steps and compares its picks with times
 * predicted from a VNS model. A gather goes in through showGather; m_filteredGather holds what the
 * trace limit leaves, and m_displayGather the traces with a usable pick, from which the mean error
 * is formed. The first three tests share a fixture model of uniform slowness and synthetic gathers
 * with known offsets and picks. The last one builds a survey of its own, stores a matching model
 * in it and opens both again from disk.
 */
#include "qt/VNS/vnspickqcwidget.h"

#include "data/Gather/gather.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/hdr.h"
#include "data/VNS/tomovns.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/widgets.h"
#include "qt/Refraction/refractionmapwidget.h"
#include "qt/Shared/combostringlist.h"
#include "data/Shared/velmora.h"
#include "tests/data/Job/TomoAANS/aans_survey.h"
#include "tests/qt/AANS/merge_fixture.h"
#include "tests/qt/AANS/pickqc_testing.h"

#include <QCheckBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// The slowness is filled before the window is built on the same model object. The value 0.5 is
// 1000 / 2000, a uniform 2000 m/s. Stdout is captured in here, so a caller must not have a capture
// open.
std::unique_ptr<VNSPickQCWidget> open(MergeFixture& f)
{
    testing::internal::CaptureStdout();
    auto model = f.m_merge->vns_get("V1", false);
    auto s = model->threeD_Get(Hdr::Slowness);
    fillColumns(s, [](int32_t) { return 0.5; });
    auto w = std::make_unique<VNSPickQCWidget>(f.m_merge, model);
    offerTestPicks(*w);
    w->m_lePickShift->setText("0");
    testing::internal::GetCapturedStdout();
    return w;
}

// n traces with distinct offsets 0 .. 10 (n - 1) in scrambled order; every
// 50th unpicked (-9999) and the one after it beyond 20000 ms.
std::vector<PickTrace> scrambled(int n)
{
    // The factor 7919 is prime, so k * 7919 modulo n visits each index once as long as n is not a
    // multiple of it. For n = 100 the offsets start 0, 190, 380.
    std::vector<PickTrace> t;
    for (int k = 0; k < n; ++k) {
        const double offset = 10.0 * ((k * 7919) % n);
        // Usable picks are half the offset, the travel time at the model's slowness of 0.5: offset
        // 380 gives 190 ms.
        const double pick = k % 50 == 0 ? -9999.0 : k % 50 == 1 ? 30000.0 : offset / 2.0;
        t.push_back({offset, pick});
    }
    return t;
}

}  // namespace

TEST(VNSPickQCWidget, OpensWithItsRows)
{
    MergeFixture f;
    auto w = open(f);
    EXPECT_EQ(w->objectName(), "VNSPickQCWidget");
    EXPECT_EQ(w->m_leMaxOffset->text(), "12000");
    // The limit test below relies on this box being checked from the start.
    EXPECT_TRUE(w->m_chkLimit->isChecked());
    EXPECT_EQ(w->m_leMaxPicks->text(), "1000");
    EXPECT_FALSE(w->m_chkHTI->isChecked());
}

// The step is the trace count over the limit, rounded up: 1200 over 1000 gives 2 and keeps 600,
// while 1200 over 10 gives 120 and keeps 10.
TEST(VNSPickQCWidget, LimitKeepsEveryStepThTraceInOffsetOrder)
{
    MergeFixture f;
    auto w = open(f);
    struct Case {
        int traces;
        const char* limit;
        const char* shown;
        int kept;
        bool sorted;
    };
    // 600 traces pass in gather order, whereas 800 are sorted by offset though none is dropped. A
    // limit of 5 is raised to 10, and the field shows the raised value.
    for (const Case& c : {Case{1200, "1000", "1000", 600, true}, Case{600, "1000", "1000", 600, false},
                          Case{800, "1000", "1000", 800, true}, Case{1200, "5", "10", 10, true}}) {
        // Set before the gather is shown, because the window is reused and would otherwise still
        // hold the limit of the previous case.
        w->m_leMaxPicks->setText(c.limit);
        auto g = pickGather(*f.m_merge->shot_table(), *f.m_merge->station_table(), 0, scrambled(c.traces));
        showGather(*w, g);
        EXPECT_EQ(w->m_leMaxPicks->text(), c.shown);
        ASSERT_EQ(w->m_filteredGather->traceCount(), c.kept) << c.traces << " " << c.limit;
        std::vector<double> offsets;
        for (int32_t i = 0; i < c.kept; ++i) offsets.push_back(w->m_filteredGather->getHeader(i, "Trace", "Offset"));
        EXPECT_EQ(std::is_sorted(offsets.begin(), offsets.end()), c.sorted) << c.traces;
        // Two cases keep 600 traces; the sorted flag picks the one thinned from 1200.
        if (c.kept == 600 && c.sorted) {
            // Every second one: offsets 0, 20, 40, ...
            EXPECT_EQ(offsets[1], 20.0);
            // The last kept trace is number 599 * 2 = 1198 in offset order, hence 11980.
            EXPECT_EQ(offsets[599], 11980.0);
        }
    }
}

TEST(VNSPickQCWidget, OnlyPickedTracesReachThePlots)
{
    MergeFixture f;
    auto w = open(f);
    w->m_chkLimit->setChecked(false);
    auto g = pickGather(*f.m_merge->shot_table(), *f.m_merge->station_table(), 0, scrambled(100));
    showGather(*w, g);
    ASSERT_TRUE(w->m_displayGather);
    EXPECT_EQ(w->m_filteredGather->traceCount(), 100);
    // Of 100 traces, k = 0 and 50 are unpicked and k = 1 and 51 lie at 30000 ms, which leaves 96.
    EXPECT_EQ(w->m_displayGather->traceCount(), 96);
    double sum = 0.0;
    for (int32_t i = 0; i < 96; ++i) {
        const double pick = w->m_displayGather->getHeader(i, "Trace", "Pick_User");
        EXPECT_GE(pick, -20.0);
        EXPECT_LE(pick, 20000.0);
        sum += std::fabs(w->m_displayGather->getHeader(i, "Trace", "Diff"));
    }
    // The mean is taken over absolute differences of the displayed traces, so early and late picks
    // do not cancel and dropped traces do not count.
    EXPECT_NEAR(w->m_meanError, sum / 96.0, 1e-9);
    screenshot(*w, "vns_pickqc_gather");

    // A pick version the gather lacks empties the plots.
    w->m_comboPick->selectText("Pick_Alt");
    w->reloadPlot();
    // The selection stays on the absent version; only the plots are emptied.
    EXPECT_EQ(w->m_comboPick->currentText(), "Pick_Alt");
    EXPECT_TRUE(w->m_plotTime->m_plot->m_image->m_baseList.empty());
}

// End to end: a uniform 2000 m/s survey picked exactly and a VNS model of
// the same velocity predict the picks within 2 %; a gather reaching far
// outside the model is shown without ending the process.
TEST(VNSPickQCWidget, UniformSurveyAndModelAgree)
{
    const std::string root = VelmoraAppData::instance().velmoraPath().text();
    AansSurvey survey = AansSurvey::halfSpace(2000.0);
    survey.line.merge = "QcVnsLine";
    survey.line.dataset = "QcVnsLineData";
    survey.buildWith(root, [](const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<ModelGrid>& grid) {
        // The child folder and the model name are both "uniform", the name vns_get asks for below.
        TomoVNS vns(false, merge->path_VNS().child("uniform"), "uniform", merge->shot_table(), merge->station_table(), grid,
                    10, 1.0, -90.0, Hdr::Elevation, false, RootPath());
        auto s = vns.threeD_Get(Hdr::Slowness);
        fillColumns(s, [](int32_t) { return 0.5; });
        // The merge is opened anew after the build, so the slowness has to be on disk by then.
        EXPECT_TRUE(vns.threeD_save(Hdr::Slowness));
    });
    testing::internal::CaptureStdout();
    auto merge = std::make_shared<Program_Merge>(survey.line.merge, VelmoraAppData::data_root(root), false, -9999);
    auto model = merge->vns_get("uniform", false);
    ASSERT_TRUE(model);
    VNSPickQCWidget w(merge, model);
    testing::internal::GetCapturedStdout();
    // A fatal failure inside the helper only returns from the helper; this wrapper ends the test
    // as well.
    ASSERT_NO_FATAL_FAILURE(expectSurveyPredicted(w, *merge, "vns_pickqc_survey"));
    // With the limit off, no trace of the far gather is thinned out before it reaches the
    // prediction.
    w.m_chkLimit->setChecked(false);
    expectOutsideGatherShown(w);
}
