/*
 * Tests the residual statics job from its scratch store of gathers up to a full run. The fixture
 * writes a small survey into a temporary folder; options(), job() and ready() turn it into a
 * settings record, a job not yet set up, and one whose set-up has run. Many tests then plant
 * statics or stacks whose effect can be worked out by hand, call one phase such as
 * generate_stacks() or prepare_pilot_picks(), and read stacks, picks or history lines back. The
 * workers hold their own tables and arrays, so planted values have to reach them and not just the
 * job.
 */
#include "data/Job/Residual/residualstatics_segy.h"

#include "data/Gather/gather.h"
#include "data/Job/executeflow.h"
#include "data/Seismic/partial3d.h"
#include "data/Seismic/segydictionary.h"
#include "data/Seismic/segyexporter.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/disktable.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/data/Job/Residual/residual_survey.h"
#include "tests/data/Job/job_testsupport.h"
#include "tests/tools/setup_saves.h"
#include "tests/tools/testsupport.h"

#include <QTemporaryDir>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// A fatal failure in SetUp makes gtest skip the test body, so no test runs without its temporary
// folder. That folder goes with the fixture, but the store of prepared gathers lies in the
// program's scratch folder, which is why many tests end with PreparedGathers->remove().
class ResidualTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_segy = path("cmp.sgy");
        m_dictionary = path("cmp.segy_csv");
        writeSurvey(m_segy, m_dictionary, surveyTraces());
    }
    std::string path(const std::string& name) const { return m_dir.filePath(QString::fromStdString(name)).toStdString(); }

    // The extra entries are set last and so replace defaults of the same key. The input files are
    // a string list, so a test that needs another file has to call stringList_set on the result.
    std::shared_ptr<DataStore> options(const std::map<std::string, std::string>& extra = {}) const
    {
        auto o = std::make_shared<DataStore>();
        o->stringList_set("fileWidget", {m_segy});
        o->value_set("dictFile", m_dictionary);
        o->value_set("outpath", path("out"));
        o->value_set("leName", "run1");
        o->value_set("leMaxTime", "200");
        for (const auto& [k, v] : extra) o->value_set(k, v);
        return o;
    }
    // Returns a job that is not set up. The number of hardware threads is injected so that the
    // number of workers does not depend on the machine: the default 4 gives two. The pauses are
    // set to 0 to keep the tests short.
    std::unique_ptr<ResidualStatics_Segy> job(const std::shared_ptr<DataStore>& o, unsigned hardware = 4) const
    {
        auto j = std::make_unique<ResidualStatics_Segy>();
        j->record_replace(o);
        j->m_hardwareThreads = [hardware] { return hardware; };
        j->m_pauseAnalysisMs = 0;
        j->m_pauseMs = 0;
        j->m_finishOnDestroy = false;
        return j;
    }
    // A job whose set-up ran.
    std::unique_ptr<ResidualStatics_Segy> ready(unsigned hardware = 4,
                                                const std::map<std::string, std::string>& extra = {}) const
    {
        auto j = job(options(extra), hardware);
        testing::internal::CaptureStdout();
        const bool ok = j->setup();
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(ok);
        return j;
    }

    QTemporaryDir m_dir;
    std::string m_segy;
    std::string m_dictionary;
};

// Index of the largest sample, the first one if several are equal. At 4 ms a sample, 25 in a
// window that starts at 0 means 100 ms.
int32_t peakOf(const float* s, int32_t n)
{
    return static_cast<int32_t>(std::max_element(s, s + n) - s);
}

// Sets one static array of every shot row (of the job and every worker).
void setShotStatics(ResidualStatics_Segy& j, int k, const std::vector<double>& values)
{
    // values[r] belongs to table row r. The workers stack with arrays of their own, so setting the
    // job's array alone would not move their traces. Arrays and workers exist only once set-up has
    // run.
    for (size_t r = 0; r < values.size(); ++r) {
        j.ShotArrays[k]->set(static_cast<int32_t>(r), values[r]);
        for (const auto& t : j.Threads) t->ShotArrays[k]->set(static_cast<int32_t>(r), values[r]);
    }
}

}  // namespace

TEST(CmpManagerBinary, GathersComeBackFromBatchedWritesAndUnknownBinsReadNothing)
{
    CmpManager_Binary store;
    ASSERT_TRUE(fs().dir_exists(store.Folder));
    EXPECT_EQ(store.Folder.text().rfind(VelmoraAppData::instance().velmoraPath().text() + "/ScratchDisk/temp_", 0), 0u);
    store.FlushThreshold = 1000;
    std::map<std::pair<int64_t, int64_t>, float> firsts;
    // Gather b goes to bin (b / 3, b % 3) with b + 1 traces, and trace i is filled with 10 * b +
    // i. Gather 4 is thus bin (1, 1) with 5 traces, and its first sample, 40, tells it from the
    // others.
    for (int32_t b = 0; b < 6; ++b) {
        auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 60);
        const int32_t h = g->headerIndexAdd(Hdr::Trace, Hdr::Offset, 6);
        for (int32_t i = 0; i <= b; ++i) {
            auto t = g->getTrace(i, true);
            std::vector<float> s(60, float(b * 10 + i));
            t->setSamples(60, s.data(), true);
            t->setHeader(h, 100.0 * i);
        }
        store.store(b / 3, b % 3, g);
        firsts[{b / 3, b % 3}] = float(b * 10);
        // Each write exceeds the batch by one gather at most.
        EXPECT_LE(fs().file_size(store.GathersFile), store.TotalBytes);
    }
    EXPECT_GT(fs().file_size(store.GathersFile), 0)
        << "batches above the threshold are written at once";
    // Until here the file may lag behind TotalBytes by what still waits to be written; flush()
    // closes that gap.
    store.flush();
    EXPECT_EQ(fs().file_size(store.GathersFile), store.TotalBytes);

    auto buffer = std::make_shared<Buffer>(10);
    // One buffer serves gathers of different sizes, and each Gather is rebuilt from it. A wrong
    // offset or leftovers of an earlier read would show in the trace count or the first sample.
    for (const auto& [bin, first] : firsts) {
        const int64_t size = store.read(bin.first, bin.second, buffer);
        ASSERT_EQ(size, store.Sizes[bin]);
        Gather g(buffer);
        ASSERT_EQ(g.traceCount(), store.TraceCounts[bin]);
        EXPECT_EQ(g.getTrace(0, false)->getSamples()->m_data[0], first);
    }
    EXPECT_EQ(store.read(7, 7, buffer), 0);
    const RootPath folder = store.Folder;
    store.remove();
    EXPECT_FALSE(fs().dir_exists(folder));
}

TEST_F(ResidualTest, PreparedGathersAreWindowedResampledTaperedAndRecordPatterns)
{
    auto j = ready(4, {{"leMinTime", "40"}, {"leMaxTime", "160"}, {"leMaxOff", "1500"}});
    // From 40 to 160 ms in steps of 4 ms is (160 - 40) / 4 + 1 = 31 samples, numbered 0 to 30.
    EXPECT_EQ(j->NumWindowSamples, 31);
    // The taper ramps over 7 samples at each end.
    const std::vector<float> ramp = {0.05f, 0.20f, 0.35f, 0.50f, 0.65f, 0.80f, 0.95f, 1.0f};
    // The ramp is 0.05 + 0.15 * i, for example 0.05 + 0.15 * 3 = 0.50, and reaches 1 at sample 7.
    // The index 30 - i mirrors it onto the end of the window.
    for (size_t i = 0; i < ramp.size(); ++i) {
        EXPECT_FLOAT_EQ(j->Taper->m_data[i], ramp[i]);
        EXPECT_FLOAT_EQ(j->Taper->m_data[30 - i], ramp[i]);
    }
    // Bin (2, 2) lost its 2000 m trace to the offset range.
    EXPECT_EQ((j->PreparedGathers->TraceCounts[{2, 2}]), 4);
    auto g = j->Threads[0]->read_gather(2, 2);
    ASSERT_EQ(g->traceCount(), 4);
    Trace& t = *g->getTrace(0, false);
    EXPECT_FLOAT_EQ(t.m_startTime, 40.0f);
    EXPECT_FLOAT_EQ(t.m_sampleInterval, 4.0f);
    ASSERT_EQ(t.getSamples()->length, 31u);
    // 100 ms is sample 15 of the window, in the untapered middle.
    EXPECT_NEAR(t.getSamples()->m_data[15], 1.0f, 1e-4);
    EXPECT_NEAR(t.getSamples()->m_data[16], pulse(104.0, 100.0), 1e-3);
    EXPECT_NEAR(t.getSamples()->m_data[0], 0.05f * pulse(40.0, 100.0), 1e-6);

    // 24 prepared traces, each counted under its shot and under its station.
    size_t shotTraces = 0;
    // ShotKeys and StationKeys run side by side with one entry for each trace, so in a shot's
    // pattern ShotKeys repeats the pattern's own key. The survey's 25 traces less the one dropped
    // for its offset make the 24 below.
    for (const auto& [id, p] : j->ShotPatterns) {
        EXPECT_EQ(p->Key, id);
        EXPECT_EQ(p->ShotKeys.size(), p->StationKeys.size());
        for (int32_t s : p->ShotKeys) EXPECT_EQ(s, id);
        shotTraces += p->ShotKeys.size();
    }
    EXPECT_EQ(shotTraces, 24u);
    EXPECT_EQ(j->StationPatterns.count(1000 + 0), 1u) << "station IDs are the extraction's, from 1000";
}

TEST_F(ResidualTest, SetupRefusesWhatCannotRunWithOneReportAndNothingWritten)
{
    // Each case spoils settings that would otherwise run. At 4 ms a sample, a window that ends at
    // 20 ms holds at most 6 samples, one short of the 7 required.
    const struct {
        std::map<std::string, std::string> options;
        const char* report;
    } cases[] = {
        {{{"leName", "../x"}}, "not a folder name"},
        {{{"leMaxTime", "20"}}, "shorter than 7 samples"},
        {{{"leMinTime", "300"}, {"leMaxTime", "200"}}, "window is empty"},
        {{{"leMinOff", "5000"}}, "offset range"},
        {{{"fileWidget", ""}}, "no CMP bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        auto o = options(c.options);
        // The entry in the case is only a marker: the job takes its files from a string list, so
        // the path of a file that does not exist is put there.
        if (c.options.count("fileWidget")) o->stringList_set("fileWidget", {path("missing.sgy")});
        auto j = job(o);
        Reports reports;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(j->setup());
        testing::internal::GetCapturedStdout();
        const auto messages = reports.messages();
        EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                                [&](const std::string& m) { return m.find(c.report) != std::string::npos; }),
                  1);
        EXPECT_EQ(j->info_get("Result"), "Failed");
        EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(path("out")))) << "nothing is written";
        // Set-up can stop before the gather store is made, and then the pointer is null. If the
        // store was made, its scratch folder has to be gone after the refusal.
        if (j->PreparedGathers) {
            EXPECT_FALSE(fs().dir_exists(j->PreparedGathers->Folder));
        }
    }
    // A file whose bin (1, 1) comes back after (1, 2): its reads would give
    // the other bin's traces.
    {
        // Overwrites the fixture's survey. It has to be put back at the end of this block, since
        // the last case needs a good file to get as far as the output folder.
        writeSurvey(m_segy, m_dictionary, {{1, 1, 1, 1, 100.0}, {1, 2, 1, 2, 100.0}, {1, 1, 2, 1, 100.0}});
        auto j = job(options());
        Reports reports;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(j->setup());
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(reports.messages().size(), 1u);
        EXPECT_TRUE(reports.any("are not next to each other in the file"));
        EXPECT_EQ(j->info_get("Result"), "Failed");
        EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(path("out"))));
        writeSurvey(m_segy, m_dictionary, surveyTraces());
    }
    // An output folder that cannot be made: a file stands in its place.
    ASSERT_TRUE(fs().text_save(VelmoraAppData::root_path_of(path("blocked")), {"x"}));
    auto j = job(options({{"outpath", path("blocked")}}));
    Reports reports;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(j->setup());
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(reports.any("output folder"));
    EXPECT_EQ(j->info_get("Result"), "Failed");
}

TEST_F(ResidualTest, WorkerCountFollowsTheHardwareWithinTwoToThirtyTwo)
{
    // The count is the hardware's less two, kept between 2 and 32: 7 gives 5, 40 gives 38 and is
    // cut to 32, and 0, which the standard library may report when it does not know, is raised to
    // 2.
    for (const auto& [hardware, workers] : std::vector<std::pair<unsigned, size_t>>{{0, 2}, {4, 2}, {7, 5}, {40, 32}}) {
        SCOPED_TRACE(hardware);
        auto j = job(options(), hardware);
        testing::internal::CaptureStdout();
        ASSERT_TRUE(j->setup());
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(j->Threads.size(), workers);
        EXPECT_NE(out.find("ResidualStatics_Segy::run() ThreadCount " + std::to_string(workers)), std::string::npos);
        for (size_t i = 0; i < workers; ++i) {
            auto& t = *j->Threads[i];
            EXPECT_EQ(t.Index, int32_t(i));
            ASSERT_TRUE(t.XcorrPicks);
            EXPECT_EQ(t.XcorrPicks->column_count(), 12);
            EXPECT_NE(t.ShotTable, j->ShotTable) << "each worker has its own tables";
            EXPECT_EQ(t.Stacks.size(), 7u);
        }
        j->PreparedGathers->remove();
    }
}

TEST_F(ResidualTest, StaticsDelayTheStackedPulseAndWorkersShareTheBinsExactly)
{
    auto j = ready(5);
    ASSERT_EQ(j->Threads.size(), 3u);
    // Every shot +8 ms: the pilot stacks are 2 samples late.
    setShotStatics(*j, CMPRS_Base::rs1d_pilot_static, std::vector<double>(j->ShotTable->row_count(), 8.0));
    testing::internal::CaptureStdout();
    j->generate_stacks(false, false);
    testing::internal::GetCapturedStdout();
    const int32_t n = j->NumWindowSamples;
    for (int32_t ix = 0; ix < 3; ++ix)
        for (int32_t iy = 0; iy < 2; ++iy) {
            const float* raw = j->Stacks[CMPRS_Base::rss_raw]->trace_if_present(ix, iy);
            const float* shifted = j->Stacks[CMPRS_Base::rss_pilot_statics]->trace_if_present(ix, iy);
            const float* ncor = j->Stacks[CMPRS_Base::rss_xcorr_statics]->trace_if_present(ix, iy);
            ASSERT_TRUE(raw && shifted && ncor);
            // A positive pilot static delays: 8 ms at 4 ms a sample is 2 samples, so the peak
            // moves from 25 to 27, the first two samples have nothing to take, and the value of
            // raw sample 25 turns up at 27.
            EXPECT_EQ(peakOf(raw, n), 25);
            EXPECT_EQ(peakOf(shifted, n), 27);
            EXPECT_EQ(peakOf(ncor, n), 25) << "the NCOR statics are still zero";
            EXPECT_EQ(shifted[0], 0.0f);
            EXPECT_EQ(shifted[1], 0.0f) << "samples from before the window are 0";
            EXPECT_NEAR(shifted[27], raw[25], 1e-5);
        }
    EXPECT_EQ(j->BinCounts[0]->get(1, 1), 5);

    // One worker over all bins gives the merged stacks of three, bit for bit.
    auto& solo = *j->Threads[0];
    // With a count of 1, worker 0 takes the whole set of bins. Float sums depend on the order of
    // adding, so equality bit for bit also shows that sharing the bins out does not change the
    // order within a bin.
    solo.ThreadCount = 1;
    solo.generate_stacks();
    for (int s = 0; s < 5; ++s)
        for (int32_t ix = 0; ix < 3; ++ix)
            for (int32_t iy = 0; iy < 2; ++iy) {
                const float* a = solo.Stacks[s]->trace_if_present(ix, iy);
                const float* b = j->Stacks[s]->trace_if_present(ix, iy);
                ASSERT_TRUE(a && b);
                EXPECT_TRUE(std::equal(a, a + n, b)) << s << " " << ix << " " << iy;
            }
    EXPECT_EQ(solo.BinCounts[0]->get(2, 1), j->BinCounts[0]->get(2, 1));

    // Power lines: with ComputeNcorr on and zero NCOR statics the NCOR ratio
    // is close to 1.
    auto line = std::find_if(j->HistoryLines.begin(), j->HistoryLines.end(),
                             [](const std::string& l) { return l.rfind("Power ratio, NCOR, no offset term: ", 0) == 0; });
    ASSERT_NE(line, j->HistoryLines.end());
    EXPECT_NEAR(std::stod(line->substr(line->find(": ") + 2)), 1.0, 0.01);
    j->PreparedGathers->remove();
}

TEST_F(ResidualTest, OffsetTermDelaysFarTraces)
{
    auto j = ready();
    // Bin (2, 2) = ix 1, iy 1 holds the 2000 m trace: 3 ms/km^2 delays it by
    // 12 ms = 3 samples in the "all" stack only.
    for (const auto& t : j->Threads) t->ListArray2D[CMPRS_Base::rs2d_pilot_scalar]->set(1, 1, 3.0);
    testing::internal::CaptureStdout();
    j->generate_stacks(false, false);
    testing::internal::GetCapturedStdout();
    const int32_t n = j->NumWindowSamples;
    // Both stacks apply the same shot and station statics and differ by the offset term, so
    // subtracting them nearly cancels the near traces. What stays is the far trace, positive where
    // it was and negative where it went; the change of sign lets peakOf find the second place.
    std::vector<float> diff(n);
    const float* statics = j->Stacks[CMPRS_Base::rss_pilot_statics]->trace_if_present(1, 1);
    const float* all = j->Stacks[CMPRS_Base::rss_pilot_all]->trace_if_present(1, 1);
    ASSERT_TRUE(statics && all);
    // The near traces (offsets up to 190 m) move by about 0.1 ms.
    for (int32_t k = 0; k < n; ++k) diff[k] = statics[k] - all[k];
    EXPECT_EQ(peakOf(diff.data(), n), 25) << "the far trace left sample 25";
    for (int32_t k = 0; k < n; ++k) diff[k] = -diff[k];
    EXPECT_EQ(peakOf(diff.data(), n), 28) << "and arrived 3 samples later";
    j->PreparedGathers->remove();
}

TEST_F(ResidualTest, UnknownShotIsNeverCreditedToRowZero)
{
    auto j = ready();
    // Row 0 has +8 ms; the workers' tables lose the shot of row 1.
    std::vector<double> statics(j->ShotTable->row_count(), 0.0);
    statics[0] = 8.0;
    setShotStatics(*j, CMPRS_Base::rs1d_pilot_static, statics);
    const int64_t lost = j->ShotTable->getInt64(1, j->ShotTable->column_index(Hdr::ShotID, -1));
    int64_t lostTraces = 0;
    for (const auto& [id, p] : j->ShotPatterns)
        if (id == lost) lostTraces = static_cast<int64_t>(p->ShotKeys.size());
    ASSERT_GT(lostTraces, 0);
    // Only the lookup from shot ID to row goes; the row and its static stay. A lookup that fell
    // back to row 0 would delay these traces by 8 ms, and the sums below would show it.
    for (const auto& t : j->Threads) t->ShotTable->m_mapID.erase(lost);

    Reports reports;
    testing::internal::CaptureStdout();
    j->generate_stacks(true, false);
    j->prepare_pilot_picks(false);
    testing::internal::GetCapturedStdout();
    // One report per phase, with the count of traces.
    ASSERT_EQ(reports.messages().size(), 2u);
    EXPECT_NE(reports.messages()[0].find(std::to_string(lostTraces) + " traces"), std::string::npos);

    // Each bin's stack of the pilot statics: row 0's traces 2 samples late,
    // every other trace, the lost shot's included, where it was.
    const int64_t shot0 = j->ShotTable->getInt64(0, j->ShotTable->column_index(Hdr::ShotID, -1));
    const int32_t n = j->NumWindowSamples;
    for (int64_t x = 1; x <= 3; ++x)
        for (int64_t y = 1; y <= 2; ++y) {
            auto g = j->Threads[0]->read_gather(x, y);
            std::vector<float> expected(n, 0.0f);
            for (int32_t i = 0; i < g->traceCount(); ++i) {
                // Only the shot in row 0 has a static, 8 ms or 2 samples, so its sample 8 is
                // expected at 10. Source samples 0 and n - 1 are left out of the expected sum.
                const int32_t lag = g->getHeaderInt64(i, Hdr::Shot, Hdr::ShotID) == shot0 ? 2 : 0;
                const float* v = g->getTrace(i, false)->getSamples()->m_data;
                for (int32_t k = 0; k < n; ++k)
                    if (k - lag >= 1 && k - lag <= n - 2) expected[k] += v[k - lag];
            }
            const float* stack = j->Stacks[CMPRS_Base::rss_pilot_statics]->trace_if_present(int32_t(x - 1), int32_t(y - 1));
            ASSERT_TRUE(stack);
            for (int32_t k = 0; k < n; ++k) EXPECT_NEAR(stack[k], expected[k], 1e-5) << x << " " << y << " " << k;
        }
    // The pick pass skips the lost shot's traces.
    int64_t picks = 0;
    for (const auto& t : j->Threads) {
        ASSERT_TRUE(t->PilotPicks);
        picks += t->PilotPicks->m_totalRows;
        const int32_t col = t->PilotPicks->column_index("ShotRow");
        for (int64_t r = 0; r < t->PilotPicks->m_totalRows; ++r) EXPECT_NE(t->PilotPicks->getInt32(r, col), 1);
    }
    EXPECT_GE(picks, 25 - lostTraces);
    j->PreparedGathers->remove();
}

TEST_F(ResidualTest, PilotPicksMeasureTheShiftAgainstTheBinStack)
{
    auto j = ready();
    auto& w = *j->Threads[0];
    w.ThreadCount = 1;
    const int32_t n = j->NumWindowSamples;
    // The pilot of bin (1, 1) is the prepared trace 0 advanced by 3 samples;
    // no other bin has a pilot.
    auto g = w.read_gather(1, 1);
    const auto trace0 = g->getTrace(0, false)->getSamples();
    std::vector<float> pilot(n, 0.0f);
    // A peak at sample 25 of the trace stands at 28 in the pilot. The trace would have to be
    // delayed by 3 * 4 = 12 ms to match, and the pick has that sign: positive means later, as for
    // the pilot static.
    for (int32_t k = 3; k < n; ++k) pilot[k] = trace0->m_data[k - 3];
    // A fresh stack has no trace in the other bins, so they give no picks and the total is the 4
    // traces of bin (1, 1).
    w.Stacks[CMPRS_Base::rss_pilot_all] = Partial3D_Float::create(j->NumBinX, j->NumBinY, n);
    w.Stacks[CMPRS_Base::rss_pilot_all]->set_trace(0, 0, pilot.data());
    testing::internal::CaptureStdout();
    w.prepare_pilot_picks();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(w.PilotPicks);
    ASSERT_EQ(w.PilotPicks->m_totalRows, 4) << "one pick per trace of the bin";
    EXPECT_EQ(w.PilotPicks->m_name, "DiskTable_Pilot_0");
    const auto col = [&](const char* name) { return w.PilotPicks->column_index(name); };
    EXPECT_NEAR(w.PilotPicks->getFloat(0, col("Pick")), 12.0f, 0.05f) << "the trace is 3 samples early";
    EXPECT_NEAR(w.PilotPicks->getFloat(0, col("Weight")), 1.0f, 1e-3);
    EXPECT_EQ(w.PilotPicks->getInt32(0, col("BinX")), 0);
    EXPECT_NEAR(w.PilotPicks->getFloat(0, col("Offset")), 100.0f, 1e-3);
    EXPECT_NEAR(w.PilotCorrSum, 1.0, 1e-3);

    // The pilot equal to the trace: pick 0, weight 1. The old table's folder
    // goes with it, so passes leave no folders behind.
    const std::string scratch = VelmoraAppData::instance().velmoraPath().text() + "/ScratchDisk";
    std::vector<std::string> before, after;
    // This listing is taken while the first pick table exists. A second folder beside it, or one
    // of another name, would make the two lists differ.
    fs().dir_list(VelmoraAppData::root_path_of(scratch), before);
    w.Stacks[CMPRS_Base::rss_pilot_all]->set_trace(0, 0, trace0->m_data);
    testing::internal::CaptureStdout();
    w.prepare_pilot_picks();
    testing::internal::GetCapturedStdout();
    fs().dir_list(VelmoraAppData::root_path_of(scratch), after);
    EXPECT_EQ(after, before);
    EXPECT_NEAR(w.PilotPicks->getFloat(0, col("Pick")), 0.0f, 1e-3);
    EXPECT_NEAR(w.PilotPicks->getFloat(0, col("Weight")), 1.0f, 1e-4);

    // A shift of 6 samples lies outside the lags of an 8 ms limit.
    w.MaxShiftPilot = 8.0;
    // The peak now stands 6 samples sooner, at 19 instead of 25, and samples past the end are
    // filled with 0. A limit of 8 ms allows 2 samples either way, and a trace beyond it is dropped
    // rather than given a pick at the limit.
    for (int32_t k = 0; k < n; ++k) pilot[k] = k + 6 < n ? trace0->m_data[k + 6] : 0.0f;
    w.Stacks[CMPRS_Base::rss_pilot_all]->set_trace(0, 0, pilot.data());
    testing::internal::CaptureStdout();
    w.prepare_pilot_picks();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(w.PilotPicks->m_totalRows, 0) << "a 24 ms shift lies beyond 8 ms";
    j->PreparedGathers->remove();
}

TEST(ResidualStatics, ErrorCornerFallsFrom24ToOne)
{
    ResidualStatics_Segy j;
    j.m_finishOnDestroy = false;
    // The corner is stored in the workers, so one is added by hand; set-up is not needed.
    j.Threads.push_back(std::make_shared<CMPRS_Thread>());
    // The numbers fit 24 - 23.5 * i / (n - 1), held at 1 from below. For i = 90 of 100 that is 24
    // - 21.363636 = 2.636364; for i = 97 it is 0.97 and for i = 19 of 20 it is 0.5, both raised to
    // 1.
    const struct {
        int32_t i, n;
        double corner;
    } cases[] = {{0, 100, 24.0}, {90, 100, 2.636364}, {97, 100, 1.0}, {0, 20, 24.0}, {1, 20, 22.763158},
                 {18, 20, 1.736842}, {19, 20, 1.0}};
    for (const auto& c : cases) {
        j.error_corner(c.i, c.n);
        EXPECT_NEAR(j.Threads[0]->ErrorCorner, c.corner, 1e-6) << c.i << " of " << c.n;
    }
    // Seven calls leave three lines: i = 0, 90 and 0 are logged, while 97, 1, 18 and 19 are not,
    // which fits one line in ten iterations.
    EXPECT_EQ(j.HistoryLines,
              (std::vector<std::string>{"Error corner (ms): 24.000000", "Error corner (ms): 2.636364",
                                        "Error corner (ms): 24.000000"}));
}

TEST_F(ResidualTest, VnsStaticsAreVerticalTimesToTheDatumLessTheirMean)
{
    auto j = ready();
    std::vector<double> thicknesses;
    ResidualStatics_Segy::VnsStaticsSource source;
    // Elevation 600 + x / 10; the time is the thickness, except for x = 20
    // (shot 2), which lies off the model.
    source.elevation = [](double x, double) { return 600.0 + x / 10.0; };
    // Keeps the thickness of each call so that the test can work out the mean itself. The time is
    // filled in even for a point off the model; the return value false alone marks it as unusable.
    source.vertical_time = [&](double x, double, double thickness, float& time) {
        thicknesses.push_back(thickness);
        time = static_cast<float>(thickness);
        return x != 20.0;
    };
    j->compute_vns_statics_depth(source, 500.0);
    const int64_t shots = j->ShotTable->row_count(), stations = j->StationTable->row_count();
    ASSERT_EQ(thicknesses.size(), size_t(shots + stations));
    double sum = 0.0, count = 0.0;
    // At x = 20 the thickness is 602 - 500 = 102, exact in floating point, so this leaves out the
    // points off the model. The mean is taken over shots and stations together.
    for (double t : thicknesses)
        if (t != 102.0) sum += t, count += 1;
    const int32_t colE = j->ShotTable->column_index(Hdr::Easting, -1);
    for (int64_t r = 0; r < shots; ++r) {
        const double x = j->ShotTable->getDouble(r, colE);
        // A point off the model gets -999999 instead of a time. At x = 10 the thickness is 101,
        // and the static is 101 less the mean.
        const double expected = x == 20.0 ? -999999.0 : 100.0 + x / 10.0 - sum / count;
        EXPECT_NEAR(j->ShotArrays[CMPRS_Base::rs1d_vns_static]->get(int32_t(r)), expected, 1e-3) << x;
        EXPECT_NEAR(j->Threads[1]->ShotArrays[CMPRS_Base::rs1d_vns_static]->get(int32_t(r)), expected, 1e-3);
    }
    j->PreparedGathers->remove();
}

TEST_F(ResidualTest, SyntheticStaticsAlternateOrFollowTheCosine)
{
    auto j = ready();
    j->SyntheticAmplitude = 5.0;
    j->SyntheticMethod = 1;
    j->synthetic_statics();
    const int32_t col = j->StationTable->column_index("ActualStatic", -1);
    ASSERT_GE(col, 0);
    // Method 1 starts with minus the amplitude in row 0 and changes sign in row 1. The table
    // column and the static array are both filled.
    EXPECT_EQ(j->StationTable->getDouble(0, col), -5.0);
    EXPECT_EQ(j->StationTable->getDouble(1, col), 5.0);
    EXPECT_EQ(j->ShotArrays[CMPRS_Base::rs1d_actual_static]->get(0), -5.0);

    j->SyntheticMethod = 2;
    j->SyntheticWavelength = 40.0;
    j->synthetic_statics();
    // Shot 1 at E 10, N 500: cos(10 * 6.2832 / 40) ~ 0.
    const int32_t e = j->ShotTable->column_index(Hdr::Easting, -1);
    // Method 2 multiplies the amplitude by a cosine in easting and one in northing. The expected
    // value uses 6.2832 as well, because a closer 2 pi would miss the tolerance of 1e-9.
    for (int64_t r = 0; r < j->ShotTable->row_count(); ++r) {
        const double x = j->ShotTable->getDouble(r, e);
        EXPECT_NEAR(j->ShotArrays[CMPRS_Base::rs1d_actual_static]->get(int32_t(r)),
                    std::cos(x * 6.2832 / 40.0) * 5.0 * std::cos(500.0 * 6.2832 / 40.0), 1e-9);
    }
    j->SyntheticMethod = 0;
    j->synthetic_statics();
    for (int64_t r = 0; r < j->StationTable->row_count(); ++r) {
        const double v = j->StationArrays[CMPRS_Base::rs1d_actual_static]->get(int32_t(r));
        EXPECT_TRUE(v >= -5.0 && v < 5.0) << v;
    }
    j->PreparedGathers->remove();
}

TEST_F(ResidualTest, JointModeWritesNothingIgnoresOutputAndSyntheticOptions)
{
    // Built by hand, because job() clears m_finishOnDestroy itself and would hide whether
    // joint_inversion_prep() does it.
    auto j = std::make_unique<ResidualStatics_Segy>();
    j->m_hardwareThreads = [] { return 4u; };
    j->m_pauseAnalysisMs = 0;
    auto o = options({{"chk_compute_ncorr", "1"}, {"chkSynthetic", "1"}, {"comboInput", "1"}});
    testing::internal::CaptureStdout();
    j->joint_inversion_prep(o);
    ASSERT_TRUE(j->setup());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ResidualStatics_Segy::joint_inversion_prep"), std::string::npos);
    EXPECT_FALSE(j->m_finishOnDestroy) << "the VNS job finishes the run";
    EXPECT_FALSE(j->ComputeNcorr);
    EXPECT_FALSE(j->Synthetic);
    EXPECT_TRUE(j->HistoryLines.empty());
    EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(path("out"))));
    EXPECT_EQ(j->info_get("Current"), "");

    // A joint cycle's stacks: the VNS statics advance the trace, no lines.
    setShotStatics(*j, CMPRS_Base::rs1d_vns_static, std::vector<double>(j->ShotTable->row_count(), 8.0));
    testing::internal::CaptureStdout();
    j->generate_stacks(true, true);
    j->prepare_pilot_picks(true);
    testing::internal::GetCapturedStdout();
    const float* s = j->Stacks[CMPRS_Base::rss_pilot_statics]->trace_if_present(0, 0);
    ASSERT_TRUE(s);
    // A VNS static works the other way from a pilot static: 8 ms moves the peak 2 samples earlier,
    // from 25 to 23.
    EXPECT_EQ(peakOf(s, j->NumWindowSamples), 23);
    EXPECT_EQ(j->Stacks[CMPRS_Base::rss_pilot_all]->mean_power(), 0.0);
    EXPECT_EQ(j->HistoryLines.size(), 3u) << "only the pick pass reports";
    // The joint pilot is the corrected stack itself: corrected traces pick 0.
    const auto& w = *j->Threads[0];
    ASSERT_GT(w.PilotPicks->m_totalRows, 0);
    EXPECT_NEAR(w.PilotPicks->getFloat(0, w.PilotPicks->column_index("Pick")), 0.0f, 0.05f);
    j->PreparedGathers->remove();
}

TEST_F(ResidualTest, RunGoesThroughItsOuterLoopsAndCleansUp)
{
    auto j = job(options({{"leiter", "5"}}));
    testing::internal::CaptureStdout();
    j->run();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(j->info_get("Result"), "Success");
    EXPECT_EQ(j->info_get("MergeGeometryModified"), "True");
    EXPECT_EQ(j->info_get("JobName"), "Residual statics");
    // Five outer loops of ten iterations make 50. Stacks are made once in each loop and once more
    // at the end, hence 6 generations and 6 "Stack power" lines, against 5 pick passes.
    EXPECT_EQ(j->TotalIterations, 50);
    EXPECT_EQ(j->StackGenerations, 6) << "five outer loops and the final stacks";
    EXPECT_TRUE(fs().dir_exists(VelmoraAppData::root_path_of(path("out/run1"))));
    EXPECT_FALSE(fs().dir_exists(j->PreparedGathers->Folder));
    for (const auto& t : j->Threads) EXPECT_FALSE(t->PilotPicks || t->XcorrPicks);

    const auto& h = j->HistoryLines;
    const std::vector<std::string> head = {"SEGY file :" + m_segy, "SEGY dictionary: " + m_dictionary,
                                           "root_path: " + path("out"), "root_name: run1",
                                           "output_path: " + path("out") + "/run1", "NCOR bin search radius: 1"};
    ASSERT_GE(h.size(), head.size());
    EXPECT_EQ(std::vector<std::string>(h.begin(), h.begin() + 6), head);
    const auto countOf = [&](const std::string& prefix) {
        return std::count_if(h.begin(), h.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    };
    EXPECT_EQ(countOf("Begin outer loop: "), 5);
    EXPECT_EQ(countOf(std::string(67, '=')), 12);
    EXPECT_EQ(countOf("Stack power, input gathers: "), 6);
    EXPECT_EQ(countOf("PILOT analysis, pick count: "), 5);
    EXPECT_EQ(countOf("Error corner (ms): "), 5);
    EXPECT_NE(std::find(h.begin(), h.end(), "MinCrossCorr_Pilot: 0.400000"), h.end());
    EXPECT_NE(std::find(h.begin(), h.end(), "Error corner (ms): 24.000000"), h.end());
    EXPECT_TRUE(j->ShotTable->column_exists("Statics_Pilot"));
    EXPECT_TRUE(j->StationTable->column_exists("NCOR_Error"));
    const auto modified = j->modified();
    EXPECT_NE(std::find(modified.begin(), modified.end(), "Statics_NCOR"), modified.end());
    std::vector<std::string> saved;
    ASSERT_TRUE(fs().text_read(VelmoraAppData::root_path_of(path("out/run1/history.txt")), saved, true));
    // The saved file has to equal the lines in memory, so a line added after history.txt is
    // written would fail here.
    EXPECT_EQ(saved, h);
}

TEST_F(ResidualTest, AWorkerWhoseThreadCannotStartRunsOnTheJobThread)
{
    auto j = ready(5);
    testing::internal::CaptureStdout();
    j->generate_stacks(false, false);
    testing::internal::GetCapturedStdout();
    // A copy, since the next pass writes into the same stack. That stack is then set to 0 so that
    // a share left undone cannot pass on the old values.
    const auto expected = j->Stacks[CMPRS_Base::rss_raw]->clone();
    j->Stacks[CMPRS_Base::rss_raw]->fill(0.0f);

    // Worker 1 of three gets the error that std::thread throws when the system has no thread to
    // give; the others start as usual.
    flow_thread_starter_set([](size_t i, std::function<void()> body) {
        if (i == 1) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(std::move(body));
    });
    Reports reports;
    testing::internal::CaptureStdout();
    j->generate_stacks(false, false);
    testing::internal::GetCapturedStdout();
    // The starter is shared beyond this test, so it has to be put back before a check that can end
    // the test early. No ASSERT may come between setting it and this line.
    flow_thread_starter_set(nullptr);
    EXPECT_TRUE(reports.any("Cannot start worker thread 1"));
    const int32_t n = j->NumWindowSamples;
    for (int32_t ix = 0; ix < 3; ++ix)
        for (int32_t iy = 0; iy < 2; ++iy) {
            const float* a = expected->trace_if_present(ix, iy);
            const float* b = j->Stacks[CMPRS_Base::rss_raw]->trace_if_present(ix, iy);
            ASSERT_TRUE(a && b);
            EXPECT_TRUE(std::equal(a, a + n, b)) << "bin column " << ix << " is stacked all the same";
        }
    j->PreparedGathers->remove();
}

TEST_F(ResidualTest, JointSetupThatCannotRunLeavesTheJobUnsetWithoutAResult)
{
    auto j = std::make_unique<ResidualStatics_Segy>();
    j->m_hardwareThreads = [] { return 4u; };
    Reports reports;
    testing::internal::CaptureStdout();
    j->joint_inversion_prep(options({{"leMaxTime", "16"}}));
    EXPECT_FALSE(j->setup());
    // Called on purpose after the failed set-up: both have to return although there are no stacks
    // to work on. In normal mode the same refusal sets Result to Failed; here it stays empty.
    j->generate_stacks(true, true);
    j->prepare_pilot_picks(true);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(j->is_set_up());
    EXPECT_TRUE(reports.any("shorter than 7 samples"));
    EXPECT_EQ(j->info_get("Result"), "") << "the VNS job owns the result";
    EXPECT_TRUE(j->Stacks.empty());
    EXPECT_TRUE(j->HistoryLines.empty());
}

// The record's folder is judged as an output before the job runs; the
// folder of the run's name within it is where the files go, and a link at
// that name which leads among the program's own files is refused the same
// way, with nothing written there.
TEST_F(ResidualTest, AnOutputNameLinkedAmongTheProgramsFilesIsRefused)
{
    const std::string merge = VelmoraAppData::instance().velmoraPath().text() + "/Merges/Linked";
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(merge)));
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(path("out"))));
    ASSERT_EQ(::symlink(merge.c_str(), path("out/run1").c_str()), 0);
    Reports reports;
    auto j = job(options());
    testing::internal::CaptureStdout();
    EXPECT_FALSE(j->setup());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(j->info_get("Result"), "Failed");
    EXPECT_TRUE(reports.any("is refused"));
    // The refusal is told twice, as a report and as the job's one comment. The comment names the
    // path as it was asked for, out/run1, and the folder the link leads into.
    const std::vector<std::string> comments = j->comments();
    ASSERT_EQ(comments.size(), 1u);
    EXPECT_NE(comments[0].find("the output folder " + path("out/run1") + " is refused"), std::string::npos)
        << comments[0];
    EXPECT_NE(comments[0].find("\"Merges\""), std::string::npos) << comments[0];
    EXPECT_TRUE(filesIn(merge).empty());
}
