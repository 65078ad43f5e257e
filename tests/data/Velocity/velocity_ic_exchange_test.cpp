// Velocity function text cards and post-stack SEG-Y volumes of grid pick
// collections.
#include "data/Velocity/velocity_ic.h"

#include "data/Gather/gather.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"
#include "data/Seismic/segyexporter.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Velocity/pick_stacker.h"
#include "data/Shared/velmora.h"
#include "tests/tools/testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Reports;

namespace {

using Picks = std::vector<std::pair<double, double>>;

std::string readAll(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    // This text tells a file that is not there from an empty one, which the export of an empty
    // collection produces.
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll().toStdString();
}

void writeAll(const std::string& path, const std::string& text)
{
    QFile f(QString::fromStdString(path));
    // ASSERT needs a function returning void, so a failure ends this helper and not the calling
    // test. Truncate drops the tail of a longer earlier text, and the QFile closes on return,
    // before an import opens the path.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.data(), static_cast<qint64>(text.size()));
}

Picks picksOf(VIC_PickCollection& c, int32_t il, int32_t xl, const std::string& name)
{
    Picks out;
    // has_list is asked first because list_get also creates lists, as its use on new locations
    // shows, and a lookup must not add one. A missing location or list gives an empty result.
    for (const auto& location : c.m_locations)
        if (location->m_inline == il && location->m_crossline == xl && location->has_list(name))
            for (const auto& p : location->list_get(name)->m_picks) out.emplace_back(p->time, p->value);
    return out;
}

template <typename F>
auto quietly(F f)
{
    testing::internal::CaptureStdout();
    // The result is stored so that the capture can end before it is returned. f must therefore
    // return a value, which is why callers with nothing to give end in return 0.
    auto r = f();
    testing::internal::GetCapturedStdout();
    return r;
}

// Inlines 100-104, crosslines 10-14, X = 12.5 inline + 1000, Y = 12.5
// crossline + 2000, every cell valid.
std::shared_ptr<Grid3D> grid5x5()
{
    auto g = std::make_shared<Grid3D>();
    // The corners follow from the formula: inline 100 lies at 12.5 x 100 + 1000 = 2250 and
    // crossline 10 at 12.5 x 10 + 2000 = 2125.
    g->importCSV(4, {100, 100, 104, 104}, {10, 14, 10, 14}, {2250, 2250, 2300, 2300}, {2125, 2175, 2125, 2175});
    g->array_bool("Valid", true);
    // The exact transform (the fit of the corners is exact only to rounding).
    g->m_X0 = 1000.0;
    // The export test expects 2262.5 to round up, and an error in the last bit could tip such a
    // value to the wrong side.
    g->m_dXdIL = 12.5;
    g->m_dXdXL = 0.0;
    g->m_Y0 = 2000.0;
    g->m_dYdIL = 0.0;
    g->m_dYdXL = 12.5;
    return g;
}

}  // namespace

TEST(VicPickText, ExportWritesFixedWidthCards)
{
    auto coordinates = std::make_shared<Grid3D>();
    // X = 25 inline + 1000.9, Y = 25 crossline + 5000.
    coordinates->importCSV(4, {0, 0, 10, 10}, {0, 10, 0, 10}, {1000.9, 1000.9, 1250.9, 1250.9},
                           {5000, 5250, 5000, 5250});
    struct Case {
        const char* what;
        const char* list;
        int32_t il, xl;
        Picks picks;
        bool xy;
        std::string expected;
    };
    // A card has a line with tag, inline and crossline, then up to four pairs of time and value a
    // line, each number right-aligned in eight columns. Adding 0.5 and cutting turns 2499.5 into
    // 2500 but -10.7 into -10, and the nine digits of 123456789 run into the time before them. Eta
    // keeps three decimals. Coordinates get no 0.5: 25 x 2 + 1000.9 = 1050.9 is written as 1050.
    const std::vector<Case> cases = {
        {"velocity", "Velocity", 1001, 2002, {{0, 1500.2}, {500.4, 2000.4}}, false,
         "   VFUNC    1001    2002\n       0    1500     500    2000\n"},
        {"eta", "Eta", 1, 2, {{1000, 0.05}}, false, "   EFUNC       1       2\n    1000   0.050\n"},
        {"five picks, rounding toward zero of value + 0.5", "MaxOffset", 3, 4,
         {{10, 2499.5}, {20, -10.7}, {30, 1}, {40, 2}, {50, 123456789}}, false,
         "   XFUNC       3       4\n      10    2500      20     -10      30       1      40       2\n"
         "      50123456789\n"},
        {"coordinates cut toward zero", "Velocity", 2, 3, {{0, 1500}}, true,
         "   VFUNC    1050    5075\n       0    1500\n"},
        {"another list name", "Other", 2, 3, {{0, 7}}, false, "   ERROR       2       3\n       0       7\n"},
    };
    QTemporaryDir dir;
    const std::string path = dir.filePath("cards.txt").toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VIC_PickCollection collection;
        // Locations without picks of the list write no card.
        collection.location_get(500, 500, 1)->list_get(c.list);
        // The location before this one has the list but no picks in it, while this one has picks
        // but not the list.
        collection.location_get(900, 900, 1)->list_get("Unrelated")->pick_add(1, 1, 0);
        auto location = collection.location_get(c.il, c.xl, 1);
        for (const auto& [t, v] : c.picks) location->list_get(c.list)->pick_add(t, v, 0.0);
        // The grid is passed each time, but only the case with xy set takes its numbers from it.
        // The others write inline and crossline.
        EXPECT_TRUE(collection.export_functions(c.list, path, c.xy, coordinates));
        EXPECT_EQ(readAll(path), c.expected);
    }
    VIC_PickCollection empty;
    // The grid may be null when no coordinates are asked for, and a collection with nothing to
    // write still counts as a success.
    EXPECT_TRUE(empty.export_functions("Velocity", path, false, nullptr));
    EXPECT_EQ(readAll(path), "") << "an earlier content is replaced";
}

TEST(VicPickText, ImportReadsCardsIntoOneList)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("in.txt").toStdString();

    // Velocity replaces every location and list.
    VIC_PickCollection c;
    // This location and its eta pick have to be gone after the velocity import.
    c.location_get(7, 7, 1)->list_get("Eta")->pick_add(0, 0.1, 0);
    writeAll(path, "   VFUNC    1001    2002\n       0    1500     500    2000\n");
    quietly([&] { c.import_echos_icformat("Velocity", path); return 0; });
    ASSERT_EQ(c.m_locations.size(), 1u);
    EXPECT_EQ(picksOf(c, 1001, 2002, "Velocity"), (Picks{{0, 1500}, {500, 2000}}));
    // The current location must belong to the new set and not to the one that was replaced.
    EXPECT_EQ(c.location_current(), c.m_locations[0]);

    // Eta keeps the locations and their velocities; values read x 0.0001;
    // odd pair cards, pairs before the first card and a short card are
    // skipped; cards closer than 10 feed one location.
    writeAll(path,
             "2000 3000\n"
             "EFUNC 10 20\n"
             "1000 500\n"
             "1100 600 1200\n"
             "EFUNC 12\n"
             "1300 700\n"
             "EFUNC 1005 2000\n"
             "900 250 x 1\n");
    // Traced through the cards: "1000 500" gives (1000, 0.05) at (10, 20), "1100 600 1200" is
    // dropped for its three numbers, and "1300 700" still goes to (10, 20), as (1300, 0.07),
    // because "EFUNC 12" names no new location. The pairs "900 250" and "x 1" go to (1001, 2002).
    quietly([&] { c.import_echos_icformat("Eta", path); return 0; });
    EXPECT_EQ(picksOf(c, 1001, 2002, "Velocity"), (Picks{{0, 1500}, {500, 2000}}));
    const Picks at10 = picksOf(c, 10, 20, "Eta");
    ASSERT_EQ(at10.size(), 2u);
    EXPECT_DOUBLE_EQ(at10[0].second, 0.05);
    EXPECT_EQ(at10[1].first, 1300.0) << "a card of too few tokens leaves the location as it was";
    const Picks near = picksOf(c, 1001, 2002, "Eta");
    ASSERT_EQ(near.size(), 2u) << "(1005, 2000) lies within 10 of (1001, 2002)";
    // The pair "x 1" becomes time 0 and value 0.0001. It comes first because the list is in time
    // order, although the card gave 900 before it.
    EXPECT_EQ(near[0], (std::pair<double, double>{0, 0.0001})) << "text that is not a number reads as 0";
    EXPECT_NEAR(near[1].second, 0.025, 1e-12);
    EXPECT_EQ(c.m_locations.size(), 2u);

    // A file without a card of the kind, missing ones too, changes nothing.
    struct Refused {
        const char* kind;
        std::string text;  // empty: no such file
    };
    // The velocity case matters most: that import replaces every location, so it has to find a
    // VFUNC card before it clears anything.
    for (const Refused& r : {Refused{"Eta", ""}, Refused{"Eta", "ShotID,Easting,Northing\n1001,500100,4200100\n"},
                             Refused{"Velocity", "EFUNC 10 20\n1000 500\n"}}) {
        SCOPED_TRACE(r.kind + (" " + r.text));
        const std::string file = r.text.empty() ? path + ".none" : path;
        if (!r.text.empty()) writeAll(file, r.text);
        EXPECT_FALSE(quietly([&] { return c.import_echos_icformat(r.kind, file); }));
        // Two eta picks at each of two locations and two velocity picks are the state left by the
        // imports above. The refused files are all tried on this same collection, so a change made
        // by one would also show in the next.
        EXPECT_EQ(c.pick_count("Eta"), 4);
        EXPECT_EQ(c.pick_count("Velocity"), 2);
        EXPECT_EQ(c.m_locations.size(), 2u);
    }
}

TEST(VicPickText, MaxOffsetRoundTripsAndEtaIsScaledOnReading)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("rt.txt").toStdString();
    VIC_PickCollection c;
    const auto first = c.location_get(100, 100, 1);
    const auto second = c.location_get(200, 100, 1);
    // On the card 100.4 becomes 100 and 2500.6 becomes 2501, so the round trip returns the whole
    // numbers written and not the picks that went in.
    first->list_get("MaxOffset")->pick_add(100.4, 2500.6, 0);
    second->list_get("MaxOffset")->pick_add(300, 1200, 0);
    // The same numbers give the location made above, so this eta sits beside its MaxOffset picks.
    // The second location has no eta and gets no card in the eta export.
    c.location_get(100, 100, 1)->list_get("Eta")->pick_add(400, 0.123, 0);
    ASSERT_TRUE(c.export_functions("MaxOffset", path, false, nullptr));
    quietly([&] { c.import_echos_icformat("MaxOffset", path); return 0; });
    EXPECT_EQ(picksOf(c, 100, 100, "MaxOffset"), (Picks{{100, 2501}}));
    EXPECT_EQ(picksOf(c, 200, 100, "MaxOffset"), (Picks{{300, 1200}}));

    // The eta card holds 0.123, read back x 0.0001: not the value exported.
    ASSERT_TRUE(c.export_functions("Eta", path, false, nullptr));
    quietly([&] { c.import_echos_icformat("Eta", path); return 0; });
    const Picks eta = picksOf(c, 100, 100, "Eta");
    ASSERT_EQ(eta.size(), 1u);
    // The tolerance is far below the expected 0.0000123, so an unscaled value fails.
    EXPECT_NEAR(eta[0].second, 0.123 * 0.0001, 1e-12);
}

// The same bytes and the same reading under a decimal comma, in a child with
// a German locale built by localedef.
TEST(VicPickText, CardsUnderAGermanLocale)
{
    // The locale belongs to the whole process, so setting it in a child leaves the other tests of
    // this program alone.
    Tarnwick::Test::expectPassesUnderGermanLocale("VicPickTextChild.CardsUnderAGermanLocale");
}

TEST(VicPickTextChild, CardsUnderAGermanLocale)
{
    if (!Tarnwick::Test::isChild()) GTEST_SKIP() << "run by another test";
    // Without this check the test could also pass under the default locale and prove nothing about
    // the comma.
    ASSERT_TRUE(Tarnwick::Test::germanNumbersInForce());
    QTemporaryDir dir;
    const std::string path = dir.filePath("de.txt").toStdString();
    VIC_PickCollection c;
    auto location = c.location_get(1001, 2002, 1);
    location->list_get("Velocity")->pick_add(0, 1500.2, 0);
    location->list_get("Velocity")->pick_add(500.4, 2000.4, 0);
    location->list_get("Eta")->pick_add(1000, 0.05, 0);
    ASSERT_TRUE(c.export_functions("Velocity", path, false, nullptr));
    EXPECT_EQ(readAll(path), "   VFUNC    1001    2002\n       0    1500     500    2000\n");
    ASSERT_TRUE(c.export_functions("Eta", path, false, nullptr));
    EXPECT_EQ(readAll(path), "   EFUNC    1001    2002\n    1000   0.050\n");
    // A reader that followed the locale would stop at the point and take 1000 and 500. The
    // expected list has one entry, so the eta pick set at 1000 above has to be gone as well.
    writeAll(path, "EFUNC 1001 2002\n1000.5 500.5\n");
    quietly([&] { c.import_echos_icformat("Eta", path); return 0; });
    EXPECT_EQ(picksOf(c, 1001, 2002, "Eta"), (Picks{{1000.5, 500.5 * 0.0001}}));
}

TEST(VicPickSegy, ExportWritesEveryStepthCellInInlineOrder)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("v.sgy").toStdString();
    const auto grid = grid5x5();
    VIC_PickCollection c;
    c.location_get(102, 12, 1)->list_get("Velocity")->pick_add(0, 2000, 0);
    c.location_get(102, 12, 1)->list_get("Velocity")->pick_add(400, 3000, 0);
    // The numbers after the grid are start time, sample interval and sample count, and the last
    // argument is the step. Step 2 takes inlines 100, 102 and 104 and crosslines 10, 12 and 14, so
    // nine traces.
    const int64_t written = quietly([&] { return c.export_segy(grid, 0.0f, 4.0f, 101, "Velocity", path, 2); });
    EXPECT_EQ(written, 9);

    Segy segy;
    segy.setFileName(VelmoraAppData::root_path_of(path));
    ASSERT_TRUE(segy.valid());
    EXPECT_EQ(segy.traceCount(), 9);
    EXPECT_EQ(segy.samplesPerTrace(), 101);
    bool titled = false;
    // The name of the exported list must appear in the text header, where it tells a velocity
    // volume from one of another list.
    for (const auto& line : segy.textHeaderLines(false)) titled |= line.find("Export Velocity ") != std::string::npos;
    EXPECT_TRUE(titled);
    auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 101);
    segy.readGather(g, Pick_Stacker::poststack_dictionary(), true, true, 0, 9);
    ASSERT_EQ(g->traceCount(), 9);
    std::vector<std::pair<int64_t, int64_t>> cells;
    for (int32_t t = 0; t < 9; ++t)
        cells.emplace_back(g->getHeaderInt64(t, "Trace", "Inline"), g->getHeaderInt64(t, "Trace", "Crossline"));
    const std::vector<std::pair<int64_t, int64_t>> expected = {{100, 10}, {100, 12}, {100, 14}, {102, 10}, {102, 12},
                                                               {102, 14}, {104, 10}, {104, 12}, {104, 14}};
    EXPECT_EQ(cells, expected);
    EXPECT_EQ(g->getHeaderInt64(4, "Trace", "CdpX"), 2275);  // 12.5 * 102 + 1000 = 2275
    EXPECT_EQ(g->getHeaderInt64(4, "Trace", "CdpY"), 2150);
    // Trace 4 is cell (102, 12), where the picks are: 2000 at 0 ms and 3000 at 400 ms, which is
    // sample 100, the last one.
    const auto samples = g->getTrace(4, false)->getSamples();
    EXPECT_NEAR(samples->m_data[0], 2000.0f, 1.0f);
    EXPECT_NEAR(samples->m_data[100], 3000.0f, 1.0f);

    // The cell (101, 11) rounds half a metre up.
    const int64_t all = quietly([&] { return c.export_segy(grid, 0.0f, 4.0f, 11, "Velocity", path, 1); });
    EXPECT_EQ(all, 25);
    segy.setFileName(VelmoraAppData::root_path_of(path));
    // With step 1 there are five traces an inline, so (101, 11) is trace 5 + 1 = 6 counted from 0.
    // Only that one is read, and it becomes trace 0 of the gather.
    segy.readGather(g, Pick_Stacker::poststack_dictionary(), false, true, 6, 1);
    EXPECT_EQ(g->getHeaderInt64(0, "Trace", "Inline"), 101);
    // X is 12.5 x 101 + 1000 = 2262.5 and gives 2263, where rounding halves to even would give
    // 2262. Y is 12.5 x 11 + 2000 = 2137.5.
    EXPECT_EQ(g->getHeaderInt64(0, "Trace", "CdpX"), 2263);
    EXPECT_EQ(g->getHeaderInt64(0, "Trace", "CdpY"), 2138);

    // No eta picks: the file at the path is removed.
    quietly([&] { return c.export_segy(grid, 0.0f, 4.0f, 11, "Eta", path, 1); });
    // If the file stayed, the velocity volume written just before could be taken for the eta one.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path)));
}

TEST(VicPickSegy, ImportSamplesEveryFortyMilliseconds)
{
    QTemporaryDir dir;
    const std::string dictionaryPath = dir.filePath("post.segy_csv").toStdString();
    // import_segy takes the dictionary as a file, so the one the volumes are written with is
    // stored first. Writer and reader then agree on where the headers lie.
    ASSERT_TRUE(Pick_Stacker::poststack_dictionary()->writeFile(VelmoraAppData::root_path_of(dictionaryPath)));
    // One file per sample interval: traces whose samples are their times.
    auto volume = [&](float dt, int32_t samples, const std::vector<std::pair<int32_t, int32_t>>& cells) {
        // The name depends on the interval alone: a later call with the same dt writes to the same
        // path, by which time the earlier volume has been imported.
        const std::string path = dir.filePath(QString("dt%1.sgy").arg(static_cast<double>(dt))).toStdString();
        SegyExporter writer(Pick_Stacker::poststack_dictionary(), VelmoraAppData::root_path_of(path), samples, dt, {});
        auto g = Gather::create(nullptr, nullptr, 0.0f, dt, samples);
        const int32_t il = g->headerIndexAdd("Trace", "Inline", 1);
        const int32_t xl = g->headerIndexAdd("Trace", "Crossline", 1);
        float offset = 0.0f;
        for (const auto& [i, x] : cells) {
            std::vector<float> values(static_cast<size_t>(samples));
            // Each trace lies 1000 above the one before, so the value of a pick tells both its
            // time and its trace.
            for (int32_t s = 0; s < samples; ++s) values[static_cast<size_t>(s)] = s * dt + offset;
            offset += 1000.0f;
            auto t = g->newTrace();
            t->m_sampleInterval = dt;
            t->setSamples(samples, values.data(), true);
            t->setHeaderInt(il, i);
            t->setHeaderInt(xl, x);
        }
        writer.appendEnsemble(g, false);
        // The writer is destroyed on return, before the caller hands the path to the import.
        return path;
    };
    struct Case {
        float dt;
        int32_t samples;
        std::vector<double> times;
    };
    // The step is 40 ms rounded to whole samples: 40 / 4 = 10, 40 / 6 = 6.7 gives 7 (42 ms), and
    // 40 / 60 = 0.7 gives 1 (60 ms). Picks start one step in, not at 0, and end with the trace: 40
    // samples of 4 ms reach 156 ms, so 160 is not taken.
    const std::vector<Case> cases = {
        {4.0f, 40, {40, 80, 120}},
        {6.0f, 30, {42, 84, 126, 168}},
        {60.0f, 4, {60, 120, 180}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.dt);
        VIC_PickCollection c;
        c.location_get(5, 5, 1)->list_get("Velocity")->pick_add(0, 1, 0);
        c.import_segy("Velocity", VelmoraAppData::root_path_of(volume(k.dt, k.samples, {{5, 5}, {20, 30}})),
                      VelmoraAppData::root_path_of(dictionaryPath));
        std::vector<double> times;
        for (const auto& [t, v] : picksOf(c, 20, 30, "Velocity")) {
            times.push_back(t);
            EXPECT_NEAR(v, t + 1000.0, 1e-3) << "the second trace's sample";
        }
        EXPECT_EQ(times, k.times);
        EXPECT_EQ(picksOf(c, 5, 5, "Velocity").size(), k.times.size()) << "the earlier pick is gone";
        EXPECT_EQ(c.m_locations.size(), 2u);
    }

    // Two traces of one bin: the second replaces the first.
    VIC_PickCollection same;
    same.import_segy("Eta", VelmoraAppData::root_path_of(volume(4.0f, 25, {{1, 1}, {1, 1}})),
                     VelmoraAppData::root_path_of(dictionaryPath));
    // The 25 samples reach 96 ms, so each trace gives picks at 40 and 80 ms. Only the values of
    // the second, 1040 and 1080, may be left, neither merged nor doubled.
    EXPECT_EQ(picksOf(same, 1, 1, "Eta"), (Picks{{40, 1040}, {80, 1080}}));

    // Too short traces are skipped with one report; a file that gives no
    // trace to take, or is not SEG-Y, changes nothing.
    VIC_PickCollection shortOnes;
    shortOnes.location_get(3, 3, 1)->list_get("Eta")->pick_add(0, 1, 0);
    Reports reports;
    // At 20 ms the step is two samples, and a trace of two samples has none at index 2.
    EXPECT_FALSE(shortOnes.import_segy("Eta", VelmoraAppData::root_path_of(volume(20.0f, 2, {{1, 1}, {2, 2}})),
                                       VelmoraAppData::root_path_of(dictionaryPath)));
    // A return of false has to go with an untouched collection, so the pick set at (3, 3) is still
    // there.
    EXPECT_EQ(shortOnes.pick_count("Eta"), 1);
    EXPECT_EQ(reports.messages().size(), 1u);
    // The dictionary file exists but is no SEG-Y, so the import has to fail on its content and not
    // on a missing path.
    EXPECT_FALSE(shortOnes.import_segy("Eta", VelmoraAppData::root_path_of(dictionaryPath),
                                       VelmoraAppData::root_path_of(dictionaryPath)));
    EXPECT_EQ(shortOnes.pick_count("Eta"), 1);
    EXPECT_EQ(shortOnes.m_locations.size(), 1u);
}
