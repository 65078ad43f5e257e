/*
 * Checks frequency and velocity picks, the curves drawn through them, shot gathers, single traces
 * and a first layered model, from stored bytes up to derived values. Records pass through a Buffer
 * whose m_position is both the write end and the read start, so it is set back to 0 before
 * reading. Curves are computed on the grid held in the shared SWI_Settings instance, which
 * FrequencyGrid changes for one test. Shot gathers also go to files, where saving under existing
 * keys merges with the stored traces.
 */
#include "data/SWI/swi_analysis.h"

#include "data/Gather/gather.h"
#include "data/SWI/swi_settings.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/fft_1d.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/tools/buffersupport.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

using namespace Tarnwick;
using Tarnwick::Test::bufferOf;
using Tarnwick::Test::bytesToHex;
using Tarnwick::Test::Reports;

namespace {

// The pick (mode 1, 12.5 Hz, 350 m/s) as stored.
const std::string kPick =
    "1B 01 0A 00 D0 07 00 00 01 00 00 00 00 00 00 00 00 00 29 40 00 00 00 00 00 E0 75 40 "
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";

// Takes only the m_position bytes written so far. The text has three characters per byte, with no
// space after the last.
std::string hexOf(const Buffer& b)
{
    return bytesToHex(b.data(), b.m_position);
}

// A frequency grid of n steps of 1 Hz for the duration of a test.
class FrequencyGrid {
public:
    // The copy in the initializer list is taken before the body changes the shared instance; taken
    // later, it would make the destructor restore the changed values.
    explicit FrequencyGrid(int32_t n) : m_saved(SWI_Settings::instance())
    {
        SWI_Settings::instance().frequency_step = 1.0;
        SWI_Settings::instance().frequency_count = n;
    }
    // Runs also when a failed ASSERT leaves the test early, so other tests see the old settings;
    // SwiSettings.InitialValues depends on a frequency count of 0.
    ~FrequencyGrid() { SWI_Settings::instance() = m_saved; }

private:
    SWI_Settings m_saved;
};

std::shared_ptr<Array_Float_1D> samples(int n, float first)
{
    auto a = std::make_shared<Array_Float_1D>(n);
    for (int i = 0; i < n; ++i) a->m_data[i] = first + static_cast<float>(i);
    return a;
}

// A gather of `count` traces with offsets first, first + 1, ... in reverse
// order, each trace's samples starting at its offset.
std::shared_ptr<SWI_Shot_Gather> gatherOf(int64_t a, int64_t b, int count, double first)
{
    auto g = std::make_shared<SWI_Shot_Gather>(a, b, 42, true);
    // Added from the largest offset down, so that traces found in rising order later show that
    // reading sorted them.
    for (int i = count - 1; i >= 0; --i)
        g->add_trace(10.0, 20.0, 1.0, 10.0 + first + i, 20.0, 2.0, first + i, 0.5,
                     samples(8, static_cast<float>(first + i)));
    return g;
}

std::string tempDir(QTemporaryDir& d)
{
    return d.path().toStdString();
}

}  // namespace

TEST(SwiSettings, InitialValues)
{
    const SWI_Settings& s = SWI_Settings::instance();
    EXPECT_EQ(s.display_offset_min, 0.0);
    EXPECT_EQ(s.display_offset_max, 1000.0);
    EXPECT_EQ(s.frequency_step, 0.0);
    EXPECT_EQ(s.frequency_count, 0);
    EXPECT_EQ(s.mode_count, 4);
    // Before a model is opened a curve holds no frequencies.
    SWI_PickList list;
    // Two picks in one mode are enough for a curve, so it is the frequency count of 0 that keeps
    // this one invalid. The list still makes one curve object for each of the 4 modes.
    list.add_pick(0, 5.0, 300.0);
    list.add_pick(0, 10.0, 200.0);
    ASSERT_EQ(list.interpolations.size(), 4u);
    EXPECT_FALSE(list.interpolations[0]->valid);
    EXPECT_TRUE(list.interpolations[0]->velocity.empty());
}

TEST(SwiPick, RecordLayout)
{
    auto b = std::make_shared<Buffer>(10);
    SWI_Pick(1, 12.5, 350.0).serialize(b);
    // Magic 4, version 4, mode 4, frequency 8 and velocity 8 make 28 bytes; the other 30 are zeros
    // for this pick.
    EXPECT_EQ(b->m_position, 58u);
    EXPECT_EQ(hexOf(*b), bytesToHex(Tarnwick::Test::hexToBytes(kPick).data(), 58));

    bool ok = false;
    SWI_Pick p(bufferOf(kPick), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(p.mode, 1);
    // The wavelength is not in the record but worked out as velocity / frequency, 350 / 12.5 = 28.
    // The weight is not stored either and starts at 1.
    EXPECT_DOUBLE_EQ(p.wavelength, 28.0);
    EXPECT_DOUBLE_EQ(p.weight, 1.0);

    // Version 1000 ends after the velocity; its anisotropy fields are 0.
    auto old = bufferOf("1B 01 0A 00 E8 03 00 00 02 00 00 00 00 00 00 00 00 00 24 40 00 00 00 00 00 00 69 40 FF FF");
    SWI_Pick q(old, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(q.mode, 2);
    EXPECT_DOUBLE_EQ(q.velocity, 200.0);
    EXPECT_EQ(q.anisotropy_count, 0);
    EXPECT_EQ(old->m_position, 28u);
}

TEST(SwiPick, BadRecordsKeepDefaults)
{
    struct Case {
        const char* hex;
        const char* message;
    };
    // The third record has a valid magic and version but ends inside the frequency. Its mode 1
    // could be read, yet the pick must keep mode 0: a short record changes no field.
    const Case cases[] = {
        {"1C 01 0A 00 D0 07 00 00 01 00 00 00", "Bad magic"},
        {"1B 01 0A 00 D1 07 00 00 01 00 00 00", "bad version"},
        {"1B 01 0A 00 D0 07 00 00 01 00 00 00 00 00", "Bad record length"},
    };
    for (const Case& c : cases) {
        const Reports reports;
        bool ok = true;
        SWI_Pick p(bufferOf(c.hex), &ok);
        EXPECT_FALSE(ok) << c.message;
        EXPECT_EQ(p.mode, 0);
        EXPECT_DOUBLE_EQ(p.frequency, 10.0);
        EXPECT_DOUBLE_EQ(p.velocity, 1000.0);
        ASSERT_EQ(reports.lines().size(), 1u) << c.message;
        EXPECT_NE(reports.lines()[0].find("FILE data/SWI/swi_analysis "), std::string::npos);
        EXPECT_EQ(reports.messages()[0], c.message);
    }
}

TEST(SwiPickList, StoredFormAndDamagedLists)
{
    SWI_PickList list;
    list.id = 7;
    list.add_pick(1, 12.5, 350.0);
    list.add_pick(0, 20.0, 300.0);
    auto b = std::make_shared<Buffer>(10);
    list.serialize(b);
    // 8 bytes of id, 4 of count and 2 picks of 58 make 128. The second pick starts at byte 12 + 58
    // = 70, hence the 3 * 70 characters below.
    ASSERT_EQ(b->m_position, 128u);
    EXPECT_EQ(hexOf(*b).substr(0, 48), "07 00 00 00 00 00 00 00 02 00 00 00 1B 01 0A 00 ");
    // Sorted by mode: the mode-1 pick is second.
    EXPECT_EQ(hexOf(*b).substr(3 * 70), kPick);

    b->m_position = 0;
    bool ok = false;
    SWI_PickList back(b, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(back.id, 7);
    ASSERT_EQ(back.pick_count(), 2);
    EXPECT_DOUBLE_EQ(back.picks[1]->wavelength, 28.0);
    EXPECT_EQ(back.interpolations.size(), 4u);

    // A broken second pick ends the list; the first stays; one report.
    {
        // The buffer is long enough for 3 picks (190 bytes, 186 needed), so the count passes and
        // the wrong magic in the second pick stops the reading. Whole picks after it are not
        // searched for.
        const std::string hex = "07 00 00 00 00 00 00 00 03 00 00 00 " + kPick + " 00 00 00 00 " + kPick + " " + kPick;
        const Reports reports;
        SWI_PickList damaged(bufferOf(hex), &ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(damaged.pick_count(), 1);
        EXPECT_EQ(reports.messages().size(), 1u);
    }
    // A count beyond the bytes left reads nothing.
    {
        const Reports reports;
        SWI_PickList damaged(bufferOf("07 00 00 00 00 00 00 00 FF FF FF 7F " + kPick), &ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(damaged.pick_count(), 0);
        EXPECT_EQ(reports.messages().size(), 1u);
    }
    // clone is deep.
    auto copy = list.clone();
    copy->picks[0]->velocity = 1.0;
    EXPECT_DOUBLE_EQ(list.picks[0]->velocity, 300.0);
}

TEST(SwiPickList, AddingReplacesOnlyCloseSameModePicks)
{
    struct Case {
        int32_t mode;
        double frequency;
        int expected;
    };
    // A pick 0.001 Hz away in the same mode is replaced and one 0.003 Hz away is kept, so the
    // limit lies between. The same frequency in another mode is a pick of its own.
    const Case cases[] = {{0, 10.001, 1}, {0, 10.003, 2}, {1, 10.0, 2}};
    for (const Case& c : cases) {
        SWI_PickList list;
        list.add_pick(0, 10.0, 500.0);
        list.add_pick(c.mode, c.frequency, 600.0);
        EXPECT_EQ(list.pick_count(), c.expected) << c.mode << " " << c.frequency;
        EXPECT_DOUBLE_EQ(list.picks.back()->velocity, 600.0);
    }
    SWI_PickList list;
    for (double f : {30.0, 10.0, 20.0}) list.add_pick(0, f, f);
    list.add_pick(1, 5.0, 5.0);
    // 20 is 0.5 from 20.5 and goes; 10 and 30 are farther away than 1.0. The mode-1 pick at 5
    // stays.
    list.remove_near(0, 20.5, 1.0);
    ASSERT_EQ(list.pick_count(), 3);
    EXPECT_DOUBLE_EQ(list.picks[0]->frequency, 10.0);
    EXPECT_DOUBLE_EQ(list.picks[1]->frequency, 30.0);
    list.remove_mode(0);
    ASSERT_EQ(list.pick_count(), 1);
    EXPECT_EQ(list.picks[0]->mode, 1);
}

TEST(SwiPickList, CurvesOnTheFrequencyGrid)
{
    const FrequencyGrid grid(21);
    SWI_PickList list;
    list.add_pick(0, 5.0, 300.0);
    list.add_pick(0, 10.0, 200.0);
    list.add_pick(1, 8.0, 400.0);
    const auto c = list.interpolations[0];
    ASSERT_TRUE(c->valid);
    ASSERT_EQ(c->velocity.size(), 21u);
    // The picked frequencies themselves count as outside.
    EXPECT_EQ(c->first_inside, 6);
    EXPECT_EQ(c->last_inside, 9);
    EXPECT_FALSE(c->inside[5]);
    EXPECT_TRUE(c->inside[7]);
    // Between the picks the curve falls 20 per Hz: 300 - 2 * 20 = 260 at 7 Hz. Carried outward,
    // the same slope gives 360 at 2 Hz and 100 at 15 Hz.
    EXPECT_DOUBLE_EQ(c->velocity[7], 260.0);
    EXPECT_DOUBLE_EQ(c->weight[7], 1.0);
    EXPECT_DOUBLE_EQ(c->velocity[2], 360.0) << "end segment extrapolated";
    // Outside, the weight is 1 / (1 + d)^2 with d the distance in Hz to the nearest pick: 3 gives
    // 1/16, and 5 at 15 Hz gives 1/36.
    EXPECT_DOUBLE_EQ(c->weight[2], 1.0 / 16.0);
    EXPECT_DOUBLE_EQ(c->velocity[15], 100.0);
    EXPECT_DOUBLE_EQ(c->weight[15], 1.0 / 36.0);
    EXPECT_FALSE(list.interpolations[1]->valid) << "one pick is no curve";

    // The curve objects survive a recompute.
    list.add_pick(0, 20.0, 150.0);
    // The pointer taken before stays usable: adding a pick refills the curve in place instead of
    // making a new object, so holders of c see the new range.
    EXPECT_EQ(list.interpolations[0], c);
    EXPECT_EQ(c->last_inside, 19);
    c->update_max_jump();
    EXPECT_DOUBLE_EQ(c->max_jump, 20.0);

    // Comparing: the common inside range, else 1e20.
    SWI_PickList other;
    other.add_pick(0, 5.0, 310.0);
    other.add_pick(0, 10.0, 230.0);
    // The result is the largest difference, not the mean. Over the common 6 to 9 Hz the curves
    // differ by 14, 18, 22 and 26, the last from 246 against 220.
    EXPECT_DOUBLE_EQ(c->compare(other.interpolations[0]), 26.0);
    EXPECT_EQ(c->compared_count, 4);
    SWI_PickList apart;
    apart.add_pick(0, 15.0, 100.0);
    apart.add_pick(0, 20.0, 90.0);
    SWI_PickList low;
    low.add_pick(0, 1.0, 100.0);
    low.add_pick(0, 6.0, 90.0);
    // low is inside from 2 to 5 Hz and apart from 16 to 19, so they share no grid point. An
    // invalid curve gives the same 1e20 below.
    EXPECT_EQ(low.interpolations[0]->compare(apart.interpolations[0]), 1e20);
    EXPECT_EQ(low.interpolations[0]->compared_count, 0);
    EXPECT_EQ(c->compare(list.interpolations[1]), 1e20);
}

TEST(SwiPickList, FrequencyWeights)
{
    SWI_PickList list;
    for (double f : {10.0, 15.0, 20.0, 30.0}) list.add_pick(0, f, 100.0);
    list.set_frequency_weights(2.0, 2.0);
    // The factor 2 holds at the lowest and highest pick and falls evenly to 1 at 20 Hz; the weight
    // is its square. At 15 Hz, halfway, that is 1.5 * 1.5 = 2.25.
    const double expected[] = {4.0, 2.25, 1.0, 4.0};
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(list.picks[i]->weight, expected[i]) << i;
    SWI_PickList single;
    single.add_pick(0, 10.0, 100.0);
    single.set_frequency_weights(2.0, 3.0);
    EXPECT_DOUBLE_EQ(single.picks[0]->weight, 1.0);
}

TEST(SwiPickListLine, PointsAlongTheLine)
{
    SWI_PickList_Interpolation_Line zero(0, 300, 50.0);
    zero.set_line(5.0, 6.0, 5.0, 6.0);
    EXPECT_EQ(zero.points_used, 150);
    EXPECT_DOUBLE_EQ(zero.interpolations[149]->x, 5.0);
    EXPECT_DOUBLE_EQ(zero.interpolations[149]->y, 6.0);

    SWI_PickList_Interpolation_Line line(0, 300, 5.0);
    line.set_line(0.0, 0.0, 800.0, 600.0);
    EXPECT_TRUE(line.line_set);
    // The line is 1000 long. 200 points leave 199 gaps, so the spacing becomes 1000 / 199, a
    // little over the 5 asked for, and the last point falls on the end.
    EXPECT_EQ(line.points_used, 200);
    EXPECT_DOUBLE_EQ(line.spacing_used, 1000.0 / 199.0);
    EXPECT_DOUBLE_EQ(line.interpolations[199]->x, 800.0);
    EXPECT_DOUBLE_EQ(line.interpolations[1]->y, 600.0 / 199.0);
    line.set_line(0.0, 0.0, 0.0, 10000.0);
    // 10000 at spacing 5 would need about 2000 points; the constructor's 300 is the limit.
    EXPECT_EQ(line.points_used, 300);
}

TEST(SwiShotGather, RecordAndBuckets)
{
    auto g = gatherOf(-150, 250, 3, 100.0);
    EXPECT_EQ(g->trace_count, 3);
    EXPECT_DOUBLE_EQ(g->min_offset, 100.0);
    EXPECT_DOUBLE_EQ(g->offset_range, 2.0);
    g->x = 1.5;
    g->y = -2.0;
    auto b = std::make_shared<Buffer>(100);
    // The flag takes two bytes, which makes 4 + 4 + 8 + 16 + 8 + 2 + 16 = 58; the key -150 is
    // stored as 6A followed by seven FF.
    g->serialize(b);
    // magic, version, trace count, keys, id, flag, x, y
    EXPECT_EQ(bytesToHex(b->data(), 58),
              bytesToHex(Tarnwick::Test::hexToBytes("D9 B8 41 03 EA 03 00 00 03 00 00 00 00 00 00 00 "
                                          "6A FF FF FF FF FF FF FF FA 00 00 00 00 00 00 00 "
                                          "2A 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 "
                                          "F8 3F 00 00 00 00 00 00 00 C0")
                             .data(),
                         58));

    auto copy = g->clone();
    ASSERT_TRUE(copy->record_ok());
    EXPECT_EQ(copy->key_x, -150);
    EXPECT_EQ(copy->initial_key_y, 250);
    EXPECT_DOUBLE_EQ(copy->y, -2.0);
    ASSERT_EQ(copy->gather->traceCount(), 3);
    // Read back sorted by offset.
    EXPECT_DOUBLE_EQ(copy->gather->getTrace(0, false)->getHeader(copy->h_offset), 100.0);
    EXPECT_DOUBLE_EQ(copy->max_offset, 102.0);
    const Line l = copy->shot_line();
    EXPECT_DOUBLE_EQ(l.x2, 112.0);
    EXPECT_DOUBLE_EQ(l.length, 102.0);

    QTemporaryDir dir;
    const std::string folder = tempDir(dir);
    const RootPath gathers = VelmoraAppData::root_path_of(folder);
    // The folder name fits 1000 plus the key over 100, rounded toward zero: -150 gives 999 and 250
    // gives 1002. Asking for the path already creates this folder, as the next check shows.
    EXPECT_EQ(SWI_Shot_Gather::gather_file(gathers, -150, 250).text(), folder + "/b_999_1002/g_-150_250");
    EXPECT_TRUE(QDir(QString::fromStdString(folder + "/b_999_1002")).exists());
    // An older single-level file wins.
    std::FILE* f = std::fopen((folder + "/gather_3_4").c_str(), "wb");
    std::fclose(f);
    EXPECT_EQ(SWI_Shot_Gather::gather_file(gathers, 3, 4).text(), folder + "/gather_3_4");
}

TEST(SwiShotGather, OlderVersions)
{
    auto gather = std::make_shared<Gather>();
    // Version 1000: id, flag and two dropped doubles.
    auto b = bufferOf("D9 B8 41 03 E8 03 00 00 09 00 00 00 00 00 00 00 01 00 "
                      "00 00 00 00 00 00 F8 3F 00 00 00 00 00 00 F8 3F");
    // The gather data follows the header, so writing goes on from the end; then the position goes
    // back to 0 for the reader.
    b->m_position = b->length();
    gather->toBuffer(b);
    b->m_position = 0;
    SWI_Shot_Gather old(b);
    ASSERT_TRUE(old.record_ok());
    EXPECT_EQ(old.id, 9);
    EXPECT_TRUE(old.flag);
    EXPECT_EQ(old.key_x, 0);
    EXPECT_EQ(old.trace_count, 0);
    // The two dropped doubles are 1.5 each, so an x of 0 shows that they are skipped and not taken
    // as the position.
    EXPECT_DOUBLE_EQ(old.x, 0.0);
    EXPECT_DOUBLE_EQ(old.min_offset, 0.0);

    // Version 1001: counts and keys, no position.
    auto c = bufferOf("D9 B8 41 03 E9 03 00 00 05 00 00 00 00 00 00 00 02 00 00 00 00 00 00 00 "
                      "03 00 00 00 00 00 00 00 04 00 00 00 00 00 00 00 00 00");
    c->m_position = c->length();
    gather->toBuffer(c);
    c->m_position = 0;
    SWI_Shot_Gather mid(c);
    ASSERT_TRUE(mid.record_ok());
    // The count comes from the header; the gather behind it has no traces, so the two can differ.
    EXPECT_EQ(mid.trace_count, 5);
    EXPECT_EQ(mid.key_y, 3);
    EXPECT_EQ(mid.id, 4);
    EXPECT_FALSE(mid.flag);

    struct Case {
        const char* hex;
        const char* message;
    };
    const Case bad[] = {{"D8 B8 41 03 EA 03 00 00", "Bad magic"}, {"D9 B8 41 03 EB 03 00 00", "bad version"}};
    for (const Case& k : bad) {
        const Reports reports;
        SWI_Shot_Gather g(bufferOf(k.hex));
        EXPECT_FALSE(g.record_ok());
        EXPECT_FALSE(g.gather);
        EXPECT_EQ(g.id, 0);
        ASSERT_EQ(reports.messages().size(), 1u);
        EXPECT_EQ(reports.messages()[0], k.message);
    }
}

TEST(SwiShotGather, SavingTheSameKeysAddsTraces)
{
    QTemporaryDir dir;
    const std::string folder = tempDir(dir);
    const RootPath gathers = VelmoraAppData::root_path_of(folder);
    EXPECT_FALSE(SWI_Shot_Gather::load(gathers, 5, 6));
    EXPECT_FALSE(SWI_Shot_Gather::save(gathers, std::make_shared<SWI_Shot_Gather>(5, 6, 1, true))) << "no traces";
    EXPECT_FALSE(SWI_Shot_Gather::save(gathers.child("missing"), gatherOf(5, 6, 2, 0.0)));

    ASSERT_TRUE(SWI_Shot_Gather::save(gathers, gatherOf(5, 6, 20, 0.0)));
    auto second = gatherOf(5, 6, 10, 1000.0);
    ASSERT_TRUE(SWI_Shot_Gather::save(gathers, second));
    EXPECT_EQ(second->gather->traceCount(), 10) << "the caller's gather is not changed";
    auto stored = SWI_Shot_Gather::load(gathers, 5, 6);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->gather->traceCount(), 30);
    EXPECT_EQ(stored->trace_count, 10) << "the stored count is the saved gather's";
    // Sorted by offset on reading: the old traces (offsets 0..19) come first.
    EXPECT_DOUBLE_EQ(stored->min_offset, 0.0);
    EXPECT_DOUBLE_EQ(stored->max_offset, 1009.0);
    const auto t = stored->gather->getTrace(29, false);
    EXPECT_FLOAT_EQ(t->getSamples()->m_data[1], 1010.0f);

    // A stored file that cannot be read is not replaced.
    const RootPath path = SWI_Shot_Gather::gather_file(gathers, 5, 6);
    std::FILE* f = std::fopen(path.text().c_str(), "wb");
    std::fputs("not a gather", f);
    std::fclose(f);
    const Reports reports;
    EXPECT_FALSE(SWI_Shot_Gather::save(gathers, second));
    // The 12 characters of the text are still there, so the refused save did not touch the file.
    EXPECT_EQ(VelmoraFileSystem::instance().file_size(path), 12);
    EXPECT_FALSE(SWI_Shot_Gather::load(gathers, 5, 6));
    EXPECT_FALSE(reports.messages().empty());
}

TEST(SwiTrace, SpectrumFollowsTheSamples)
{
    auto input = samples(16, 1.0f);
    SWI_Trace t;
    t.set_trace(input, 120.0, 0.25);
    ASSERT_TRUE(t.spectrum_ready);
    EXPECT_NE(t.samples, input) << "own copy";
    FFT_1D reference;
    reference.compute(input, 1);
    const auto re = reference.array("Real");
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(t.real->m_data[i], re->m_data[i]);

    // Both limits are inclusive: samples 2 to 5, with values 3 to 6, stay and the rest become 0.
    // The spectrum is computed again, while the caller's array keeps its values.
    t.window_and_transform(2, 5);
    EXPECT_EQ(t.samples->m_data[1], 0.0f);
    EXPECT_EQ(t.samples->m_data[2], 3.0f);
    EXPECT_EQ(t.samples->m_data[6], 0.0f);
    EXPECT_EQ(input->m_data[6], 7.0f);
    // Bin 0 is the sum of the kept samples over sqrt(16).
    EXPECT_FLOAT_EQ(t.real->m_data[0], (3.0f + 4.0f + 5.0f + 6.0f) / 4.0f);
    EXPECT_FLOAT_EQ(t.imag->m_data[0], 0.0f);
}

TEST(SwiInitialLayeredModel, LayersFromEveryOtherPick)
{
    SWI_PickList list;
    for (int i = 0; i < 4; ++i) list.add_pick(0, 50.0 - 10.0 * i, 100.0 + 50.0 * i);
    auto picks = std::make_shared<SWI_PickList>(list);
    SWI_InitialLayeredModel model;
    model.build(picks);
    EXPECT_EQ(model.n, 0) << "four picks build nothing";

    picks->add_pick(0, 5.0, 400.0);
    model.build(picks);
    // Wavelengths 2, 3.75, 6.67, 12.5, 80 (sorted); picks 0, 2 and 4 set the layers.
    ASSERT_EQ(model.n, 5);
    ASSERT_EQ(model.m, 3);
    // Each chosen pick puts a layer bottom at half its wavelength: 2 gives 1, 200 / 30 gives 3.33
    // and 80 gives 40. A thickness is the difference of neighbouring depths, 40 - 3.33 = 36.67.
    EXPECT_DOUBLE_EQ(model.depths[1], 1.0);
    EXPECT_DOUBLE_EQ(model.depths[2], 0.5 * 200.0 / 30.0);
    EXPECT_DOUBLE_EQ(model.depths[3], 40.0);
    EXPECT_DOUBLE_EQ(model.thicknesses[2], 40.0 - 0.5 * 200.0 / 30.0);
    // A layer takes 1.09 times the velocity of its pick: 100 gives 109, 200 gives 218 and 400
    // gives 436. The entry after the last layer repeats the last value.
    EXPECT_DOUBLE_EQ(model.velocities[0], 109.0);
    EXPECT_DOUBLE_EQ(model.velocities[1], 1.09 * 200.0);
    EXPECT_DOUBLE_EQ(model.velocities[2], 1.09 * 400.0);
    EXPECT_DOUBLE_EQ(model.velocities[3], 1.09 * 400.0);
    EXPECT_EQ(model.velocities.size(), 10u);
}
