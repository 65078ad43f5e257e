/*
 * Checks uphole surveys from their stored bytes up to their maps: recovery from damaged sample
 * lists, times and velocities, blending, gridding, and the text readers that fill a survey. Many
 * locations are built in memory with depth and time on a straight line, so the velocity to expect
 * is 2000 at whatever depth is asked for. A Reports object created before a call gathers the
 * messages of that call, and tests compare them as well as the result. What reached the disk is
 * checked by opening a second survey on the same temporary folder.
 */
#include "data/Uphole/upholesurvey.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

using namespace Tarnwick;
using Tarnwick::Test::Reports;
using Strings = std::vector<std::string>;

namespace {

// A depth-time location of three samples: the origin, 10 m and 20 m.
std::shared_ptr<UpholeSurvey_Location> location(const std::string& name)
{
    // A depth-time location starts with its origin sample, so two time_add() calls make three
    // samples. Measured and corrected times differ, so a mix-up shows: time_corrected(1) has to be
    // 4, not 5.
    auto l = std::make_shared<UpholeSurvey_Location>(100.0, 200.0, 0.0, name, "UpholeType_DepthTime");
    l->time_add(10.0, 5.0, 4.0);
    l->time_add(20.0, 9.0, 8.0);
    return l;
}

// Changes the head (magic, count) of every stored list of doubles in the
// bytes written so far, in the order the record holds them.
void damageLists(Buffer& b, const std::function<void(int32_t list, int32_t& magic, int32_t& count)>& change)
{
    int32_t list = 0;
    // The lists may start at any byte, since names of any length come before them, so the search
    // goes byte by byte. The test at + 8 <= position() keeps the 8-byte head inside the written
    // bytes and, unlike a subtraction, cannot wrap round on a short buffer.
    for (uint64_t at = 0; at + 8 <= b.position(); ++at) {
        if (b.getInt32At(at) != DataStore::kDoublesMagic) continue;
        int32_t magic = DataStore::kDoublesMagic;
        int32_t count = b.getInt32At(at + 4);
        // "list" keeps counting through the whole buffer: a single location has lists 0 to 3, and
        // in a survey record the next location goes on from 4.
        change(list++, magic, count);
        b.putInt32At(at, magic);
        b.putInt32At(at + 4, count);
    }
}

// Builds a survey record by hand, without a survey object or a folder. The order of the writes is
// the stored format. The position is left at the end, so a caller must set it to 0 before reading.
std::shared_ptr<Buffer> surveyRecord(const std::string& name,
                                     const std::vector<std::shared_ptr<UpholeSurvey_Location>>& locations)
{
    auto b = std::make_shared<Buffer>(2000);
    b->putInt32(UpholeSurvey::kMagic);
    b->putInt32(UpholeSurvey::kVersion);
    DataStore().serialize(b);
    b->putStdString(name);
    b->putInt32(static_cast<int32_t>(locations.size()));
    for (const auto& l : locations) l->serialize(b);
    return b;
}

}  // namespace

// Damaged sample lists of one location: one report, naming the location,
// however many of its four lists are hurt.
TEST(UpholeLocationRecord, DamagedSampleListsAreReportedOnce)
{
    // An empty message means that no report may come at all; samples is the count left once the
    // lists have been cut to one length.
    struct Case {
        const char* label;
        std::function<void(int32_t, int32_t&, int32_t&)> change;
        std::string message;
        int32_t samples;
    };
    // The shortest list sets the length of the location. A count of 0x7FFFFFFF leaves list 2 with
    // nothing, so all four end at 0 samples. When list 0 says 2 and the others 3, the lists are
    // whole by themselves, hence "0 of 4 not whole", but only 2 samples are kept.
    const std::vector<Case> cases = {
        {"sound lists", [](int32_t, int32_t&, int32_t&) {}, "", 3},
        {"a wrong magic on every list: the values are read all the same",
         [](int32_t, int32_t& magic, int32_t&) { magic += 1; },
         "Damaged sample lists in U1: 4 of 4 not whole, 3 samples kept", 3},
        {"one count beyond the bytes: the others are cut to match",
         [](int32_t list, int32_t&, int32_t& count) {
             if (list == 2) count = 0x7FFFFFFF;
         },
         "Damaged sample lists in U1: 1 of 4 not whole, 0 samples kept", 0},
        {"whole lists of unequal lengths",
         [](int32_t list, int32_t&, int32_t& count) {
             if (list == 0) count = 2;
         },
         "Damaged sample lists in U1: 0 of 4 not whole, 2 samples kept", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto b = std::make_shared<Buffer>(100);
        location("U1")->serialize(b);
        damageLists(*b, c.change);
        // Writing left the position at the end, and the constructor reads from the position on.
        b->m_position = 0;
        Reports reports;
        bool ok = false;
        UpholeSurvey_Location l(b, &ok);
        // Damaged lists do not make the record fail: ok is true in each case, and the report alone
        // tells of the damage.
        EXPECT_TRUE(ok);
        EXPECT_EQ(reports.messages(), c.message.empty() ? Strings{} : Strings{c.message});
        ASSERT_EQ(l.sample_count(), c.samples);
        EXPECT_EQ(l.m_time_measured.size(), static_cast<size_t>(c.samples));
        EXPECT_EQ(l.m_input_vint.size(), static_cast<size_t>(c.samples));
        if (c.samples > 1) {
            EXPECT_EQ(l.time_corrected(1), 4.0);
        }
    }
}

// A survey whose every location holds lists of doubles with a wrong magic
// once gave four reports per location and reached the reporter's limit.
TEST(UpholeSurveyRecord, DamagedSampleListsAreReportedOncePerSurvey)
{
    // Enough locations to pass the limit at four reports each. The integer division loses at most
    // 3 and the five extra locations add 20, so 4 n is at least kMaxErrors + 17.
    const int32_t n = ErrorReporter::kMaxErrors / 4 + 5;
    std::vector<std::shared_ptr<UpholeSurvey_Location>> locations;
    for (int32_t i = 0; i < n; ++i) locations.push_back(location("U" + std::to_string(i)));
    auto b = surveyRecord("Many", locations);
    damageLists(*b, [](int32_t, int32_t& magic, int32_t&) { magic += 1; });
    b->m_position = 0;
    Reports reports;
    UpholeSurvey survey(b);
    EXPECT_EQ(reports.messages(), Strings{"Damaged sample lists in " + std::to_string(n) + " of " +
                                          std::to_string(n) + " locations of survey \"Many\""});
    // Damage in the lists must not cost a location or shift the reading of the next one, so the
    // names and the deepest sample are checked through to the last.
    ASSERT_EQ(survey.count(), n);
    for (int32_t i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        const auto l = survey.location_get(i);
        EXPECT_EQ(l->m_name, "U" + std::to_string(i));
        ASSERT_EQ(l->sample_count(), 3);
        EXPECT_EQ(l->depth(2), 20.0);
    }

    // A sound survey reads without a report.
    b = surveyRecord("Sound", locations);
    b->m_position = 0;
    Reports none;
    EXPECT_EQ(UpholeSurvey(b).count(), n);
    EXPECT_TRUE(none.messages().empty());
}

// ---- survey list operations ------------------------------------------------------------

namespace {

// Runs f with stdout captured and hands its result back. The result is stored before the capture
// ends, so f cannot return void; callers with nothing to return end in "return 0". Calls must not
// be nested, as googletest allows only one stdout capture at a time.
template <typename F>
auto quietly(F&& f)
{
    testing::internal::CaptureStdout();
    auto result = f();
    testing::internal::GetCapturedStdout();
    return result;
}

// A missing or too short file gives "short", which no hex text can equal, so the comparison fails
// with a readable message instead of reading past the data.
std::string fileHex(const std::string& path, uint64_t offset, uint64_t count)
{
    const auto b = VelmoraFileSystem::instance().buffer_read_file(VelmoraAppData::root_path_of(path));
    if (!b || b->length() < offset + count) return "short";
    return Tarnwick::Test::bytesToHex(b->data() + offset, count);
}

// A depth-time location sampled on t = z / 2 (2000 per second) at the depths.
std::shared_ptr<UpholeSurvey_Location> linear(double x, double y, const std::vector<double>& depths)
{
    // With the empty type the location still starts with its origin sample, so an empty depth list
    // gives one sample. A depth of 10 gets time 5, and 10 / 5 * 1000 = 2000.
    auto l = std::make_shared<UpholeSurvey_Location>(x, y, 0.0, "L", "");
    for (double z : depths) l->time_add(z, z / 2.0, z / 2.0);
    return l;
}

}  // namespace

TEST(UpholeSurvey, AddsSelectsAndBoundsLocations)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    auto survey = quietly([&] { return std::make_shared<UpholeSurvey>(VelmoraAppData::data_root(root), "North"); });
    const std::string folder = root + "/UpholeSurveys/North";

    // Without locations there is nothing to select, and the selection stays empty.
    survey->select_nearest(0.0, 0.0);
    EXPECT_FALSE(survey->selected());
    const auto a = survey->location_add(10.0, 0.0, 1.5, "A", "UpholeType_DepthTime");
    const auto b = survey->location_add(-10.0, 0.0, 0.0, "B", "UpholeType_DepthVint");
    // Adding a location also selects it, so the selection is the one added last.
    EXPECT_EQ(survey->selected(), b);
    EXPECT_EQ(survey->count(), 2);
    // The offset is kept in the record as text with six decimals.
    EXPECT_EQ(a->m_record->value_get("Offset", ""), "1.500000");
    EXPECT_EQ(b->sample_count(), 0);
    // Only the description is written: the new locations wait for a save.
    EXPECT_EQ(VelmoraFileSystem::instance()
                  .dataStore_read(VelmoraAppData::root_path_of(folder + "/Description.file"))
                  ->value_get("Count", ""),
              "2");
    EXPECT_FALSE(VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(folder + "/data")));

    survey->select_nearest(0.0, 5.0);  // equally far: the earlier one
    EXPECT_EQ(survey->selected(), a);
    // B is 1 away from this point and A is 19 away.
    survey->select_nearest(-9.0, 0.0);
    EXPECT_EQ(survey->selected(), b);

    auto xs = std::make_shared<Bounds>();
    auto ys = std::make_shared<Bounds>();
    survey->bounds(xs, ys);
    EXPECT_EQ(xs->min, -10.0);
    EXPECT_EQ(xs->max, 10.0);
    EXPECT_EQ(ys->max, 0.0);
    // Null stands for an axis the caller does not want.
    survey->bounds(xs, nullptr);

    survey->locations_clear();
    EXPECT_EQ(survey->count(), 0);
    // Clearing the list leaves the selection alone, and the shared pointer keeps the removed
    // location alive.
    EXPECT_EQ(survey->selected(), b);
    EXPECT_EQ(quietly([&] { return std::make_shared<UpholeSurvey>(VelmoraAppData::data_root(root), "North"); })->count(), 0);
}

// ---- times and velocities ------------------------------------------------------------

TEST(UpholeLocationFunctions, TimesAndVelocitiesOfTheSamples)
{
    auto l = std::make_shared<UpholeSurvey_Location>(0.0, 0.0, 0.0, "L", "");
    l->time_add(10.0, 5.0, 5.0);
    l->time_add(30.0, 15.0, 15.0);
    // The samples are (0, 0), (10, 5) and (30, 15), so both intervals give 2000. Index 0 has no
    // sample above it and must give 2000 too.
    for (int32_t i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(l->interval_velocity(i), 2000.0);
    struct Case {
        double z;
        double time;
    };
    // Depth 20 is interpolated between the samples: 5 + (20 - 10) / (30 - 10) * 10 = 10. Depth 40
    // lies below the last sample, where the line is carried on to 20. Depth 0.005 gives exactly 0
    // and not the 0.0025 of the line.
    for (const Case& c : std::vector<Case>{{20.0, 10.0}, {40.0, 20.0}, {0.005, 0.0}, {5.0, 2.5}}) {
        SCOPED_TRACE(c.z);
        EXPECT_DOUBLE_EQ(l->time_at_depth(c.z), c.time);
    }
    EXPECT_DOUBLE_EQ(l->velocity_simple(20.0), 2000.0);

    // No depth increase; a time step below 0.00001.
    auto flat = std::make_shared<UpholeSurvey_Location>(0.0, 0.0, 0.0, "F", "");
    flat->time_add(10.0, 5.0, 5.0);
    flat->time_add(10.0, 7.0, 7.0);
    flat->time_add(20.0, 7.000001, 7.000001);
    // Sample 2 is as deep as sample 1, and sample 3 comes only 0.000001 later than sample 2. Both
    // intervals give -9999, the value for "no velocity", and depth 15, which falls in the last
    // one, gives the same.
    EXPECT_EQ(flat->interval_velocity(2), -9999.0);
    EXPECT_EQ(flat->interval_velocity(3), -9999.0);
    EXPECT_EQ(flat->velocity_simple(15.0), -9999.0);
    {
        Reports reports;
        // The samples are 0 to 3, so 4 is one past the end. A bad index gives 0 and a report,
        // where an interval without a velocity gives -9999 and stays silent.
        EXPECT_EQ(flat->interval_velocity(4), 0.0);
        EXPECT_EQ(reports.messages(), Strings{"bad index"});
    }

    auto vint = std::make_shared<UpholeSurvey_Location>(0.0, 0.0, 0.0, "V", "UpholeType_DepthVint");
    vint->vint_add(0.0, 1500.0);
    vint->vint_add(10.0, 1500.0);
    vint->vint_add(30.0, 2000.0);
    // A given velocity holds for the interval that ends at its depth: 5 lies in 0 to 10 and gets
    // 1500, 15 lies in 10 to 30 and gets 2000. Below the last sample the last velocity goes on.
    EXPECT_EQ(vint->velocity_simple(5.0), 1500.0);
    EXPECT_EQ(vint->velocity_simple(15.0), 2000.0);
    EXPECT_EQ(vint->velocity_simple(50.0), 2000.0);

    // On a straight line the fitted velocity is the line's, at any depth
    // inside the samples and any width.
    auto line = linear(0.0, 0.0, {3.0, 7.0, 12.0, 20.0, 33.0});
    for (double z : {0.5, 4.0, 10.0, 19.0, 32.9})
        for (double width : {1.0, 3.0, 10.0}) EXPECT_NEAR(line->velocity_at_depth(z, width), 2000.0, 1e-9);
}

// Samples that give a division by zero give no NaN: an origin-only location
// has no time line and no velocity, and a fit without time spread falls back
// to the interval velocity.
TEST(UpholeLocationFunctions, DegenerateSamplesGiveNumbers)
{
    auto origin = std::make_shared<UpholeSurvey_Location>(0.0, 0.0, 0.0, "O", "");
    // Covers both the origin-only location and the one almost without time; neither may report
    // anything.
    Reports reports;
    EXPECT_EQ(origin->time_at_depth(5.0), 0.0);
    EXPECT_EQ(origin->velocity_simple(5.0), -9999.0);
    EXPECT_EQ(origin->velocity_at_depth(5.0, 3.0), -9999.0);
    EXPECT_EQ(origin->interval_velocity(0), -9999.0);
    auto noTime = std::make_shared<UpholeSurvey_Location>(0.0, 0.0, 0.0, "T", "");
    noTime->time_add(0.05, 0.0005, 0.0005);
    // The line through (0, 0) and (0.05, 0.0005) would give 0.0002 here, but the result has to be
    // exactly 0.
    EXPECT_EQ(noTime->time_at_depth(0.02), 0.0);
    EXPECT_TRUE(reports.messages().empty());

    // All samples at one time: S2 is 0.
    auto still = std::make_shared<UpholeSurvey_Location>(0.0, 0.0, 0.0, "S", "");
    still->time_add(0.05, 4.0, 4.0);
    still->time_add(10.0, 4.0, 4.0);
    still->time_add(20.0, 4.0, 4.0);
    // The fallback is the interval from 10 to 20, which has no time step, so it has no velocity to
    // give either.
    EXPECT_EQ(still->velocity_at_depth(15.0, 3.0), -9999.0);
    // Samples far outside the width: the fit has no weight at all.
    auto far = linear(0.0, 0.0, {10.0, 500.0, 1000.0});
    // Here the fallback has an answer: the interval from 10 to 500 lies on the line and gives
    // 2000. A width of 0 must end there as well.
    EXPECT_DOUBLE_EQ(far->velocity_at_depth(250.0, 3.0), 2000.0);
    EXPECT_DOUBLE_EQ(far->velocity_at_depth(250.0, 0.0), 2000.0);

    auto empty = std::make_shared<UpholeSurvey_Location>(0.0, 0.0, 0.0, "E", "UpholeType_DepthVint");
    Reports none;
    // A location without a single sample is told apart from one with only its origin: it gives 0
    // rather than -9999 and reports "No data" on each call.
    EXPECT_EQ(empty->time_at_depth(3.0), 0.0);
    EXPECT_EQ(empty->velocity_simple(3.0), 0.0);
    EXPECT_EQ(none.messages(), (Strings{"No data", "No data"}));
}

TEST(UpholeLocationFunctions, CompMethod1IsStoredAndSurvivesReopening)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    auto survey = quietly([&] { return std::make_shared<UpholeSurvey>(VelmoraAppData::data_root(root), "S"); });
    auto three = survey->location_add(1.0, 2.0, 0.0, "Three", "");
    three->time_add(10.0, 5.0, 5.0);
    three->time_add(30.0, 15.0, 15.0);
    auto two = survey->location_add(3.0, 4.0, 0.0, "Two", "");
    two->time_add(10.0, 5.0, 5.0);

    // Fills 100 evenly spaced depths from 0 to the deepest sample, which makes 99 steps of 30 /
    // 99. Index 66 is therefore depth 20, where the line has time 10.
    three->compMethod1(10.0, 100);
    EXPECT_EQ(three->m_method1Count, 100);
    EXPECT_EQ(three->m_method1Range, 10.0);
    ASSERT_TRUE(three->m_method1Depth);
    EXPECT_EQ(three->m_method1Depth->get(0), 0.0);
    EXPECT_DOUBLE_EQ(three->m_method1Depth->get(1), 30.0 / 99.0);
    EXPECT_DOUBLE_EQ(three->m_method1Depth->get(99), 30.0);
    EXPECT_NEAR(three->m_method1Time->get(66), 10.0, 1e-9);
    EXPECT_NEAR(three->m_method1Vel->get(50), 2000.0, 1e-9);
    // The results are also kept in a child of the location's record; this child is what a save
    // carries to the disk.
    const auto child = three->m_record->tree_get("CompMethod1");
    EXPECT_EQ(child->value_get("CompMethod1_Num", ""), "100");
    EXPECT_EQ(child->value_get("CompMethod1_Range", ""), "10.000000");
    for (const char* key : {"CompMethod1_Depth", "CompMethod1_Time", "CompMethod1_Vel"}) {
        SCOPED_TRACE(key);
        const auto b = child->buffer_get(key);
        ASSERT_TRUE(b);
        // The array is stored as a 4-byte magic and a 4-byte count, low byte first, before its
        // values: 64 00 00 00 is 100.
        EXPECT_EQ(Tarnwick::Test::bytesToHex(b->data(), 8), "79 72 0B 00 64 00 00 00");
    }

    // Two samples: an emptied child, the arrays as they were.
    two->m_record->tree_get("CompMethod1")->value_set("Old", "1");
    // The origin and one added sample are too few for the method. The arrays stay unset, but the
    // count still takes the new 50.
    two->compMethod1(3.0, 50);
    EXPECT_TRUE(two->m_record->tree_exists("CompMethod1"));
    EXPECT_FALSE(two->m_record->tree_get("CompMethod1")->value_exists("Old"));
    EXPECT_FALSE(two->m_method1Depth);
    EXPECT_EQ(two->m_method1Count, 50);

    EXPECT_TRUE(survey->save());
    const std::string data = root + "/UpholeSurveys/S/data";
    // Head of "data": magic, version, the description record's magic.
    EXPECT_EQ(fileHex(data, 0, 12), "B3 2A 3A 02 E8 03 00 00 7D D5 D7 01");
    EXPECT_GE(VelmoraFileSystem::instance().file_size(VelmoraAppData::root_path_of(data)), 2000);
    {
        // Two location records, magic 2666801 and version 1001, after the
        // name "S" and the count 2.
        const auto bytes = VelmoraFileSystem::instance().buffer_read_file(VelmoraAppData::root_path_of(data));
        // Collects each place where magic and version stand together; exactly two hits mean one
        // record per location and none elsewhere in the file.
        std::vector<uint64_t> at;
        for (uint64_t i = 0; i + 8 <= bytes->length(); ++i)
            if (Tarnwick::Test::bytesToHex(bytes->data() + i, 8) == "31 B1 28 00 E9 03 00 00") at.push_back(i);
        ASSERT_EQ(at.size(), 2u);
        // These 13 bytes are the end of the survey's own part: a 4-byte string head, the length 1,
        // the letter "S" as 53, and the location count 2.
        EXPECT_EQ(Tarnwick::Test::bytesToHex(bytes->data() + at[0] - 13, 13), "49 C7 0C 00 01 00 00 00 53 02 00 00 00");
        EXPECT_EQ(bytes->data()[bytes->length() - 1], 0);
    }
    // The constructor and uphole_read() are two ways to the same stored survey and must agree.
    for (const auto& reopened : {quietly([&] { return std::make_shared<UpholeSurvey>(VelmoraAppData::data_root(root), "S"); }),
                                 quietly([&] { return VelmoraAppData::uphole_read(VelmoraAppData::data_root(root), "S"); })}) {
        ASSERT_EQ(reopened->count(), 2);
        const auto l = reopened->location_get(0);
        // Reading does not fill the arrays of the method again; the stored values are reached
        // through the record.
        EXPECT_FALSE(l->m_method1Depth);
        const auto stored = l->m_record->tree_get("CompMethod1");
        EXPECT_EQ(stored->value_get("CompMethod1_Num", ""), "100");
        const auto depths = stored->arrayDouble1D_get("CompMethod1_Depth");
        ASSERT_TRUE(depths);
        EXPECT_DOUBLE_EQ(depths->get(99), 30.0);
    }
}

// End to end: three upholes on one straight line, one with its origin only
// and one without samples, blended over many positions and depths.
TEST(UpholeSurveyBlend, BlendsTheVelocityOfTheUpholesAnywhere)
{
    QTemporaryDir dir;
    auto survey = quietly([&] { return std::make_shared<UpholeSurvey>(VelmoraAppData::data_root(dir.path().toStdString()), "Blend"); });
    // Set directly instead of through location_add(), so nothing is selected or written. The last
    // two locations have no velocity, and the blend has to leave them out: counting their -9999 or
    // 0 would pull the mean away from 2000.
    survey->m_locations = {
        linear(0.0, 0.0, {5.0, 12.0, 20.0, 40.0}),
        linear(800.0, 300.0, {2.0, 9.0, 25.0, 31.0, 40.0}),
        linear(-500.0, 1200.0, {10.0, 20.0, 30.0, 40.0}),
        std::make_shared<UpholeSurvey_Location>(100.0, 100.0, 0.0, "Origin", ""),
        std::make_shared<UpholeSurvey_Location>(200.0, 200.0, 0.0, "Empty", "UpholeType_DepthVint"),
    };
    Reports reports;
    // A generator with a fixed seed gives the same positions on every run. The unsigned product
    // wraps round by definition, and the upper 24 bits divided by 2^24 give a number from 0 up to
    // but not including 1.
    uint32_t seed = 7;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / double(1u << 24);
    };
    for (int32_t q = 0; q < 200; ++q) {
        const double x = -3000.0 + 6000.0 * next();
        const double y = -3000.0 + 6000.0 * next();
        const double z = 40.0 * next();
        // The last argument alternates between a wide 1000 and a narrow 30. With 30, many
        // positions are far from every uphole, and the result must still be finite.
        const double v = survey->velocity_blend(x, y, z, q % 2 ? 1000.0 : 30.0);
        ASSERT_TRUE(std::isfinite(v));
        EXPECT_NEAR(v, 2000.0, 1e-9) << x << " " << y << " " << z;
    }
    // The location without samples reports "No data" when asked for a time, so this shows that the
    // blend passes over it silently.
    EXPECT_TRUE(reports.messages().empty());
    // The weight is 1 at the location itself and does not fall below 0.001 however far away the
    // point is.
    EXPECT_DOUBLE_EQ(survey->blend_weight(800.0, 300.0, 50.0), 1.0);
    EXPECT_DOUBLE_EQ(survey->blend_weight(1e6, 1e6, 50.0), 0.001);

    // One location: its own fitted velocity, to the last digit.
    auto curved = linear(0.0, 0.0, {});
    // Times on a curve, such as 10 / 2 - 100 / 200 = 4.5 at depth 10, make the velocity change
    // with depth, so a wrong depth or fit width no longer gives the right answer by chance.
    for (double z : {4.0, 9.0, 17.0, 30.0}) curved->time_add(z, z / 2.0 - z * z / 200.0, z / 2.0 - z * z / 200.0);
    survey->m_locations = {curved};
    // EXPECT_EQ asks for the very same double, so weighting one location may not add rounding. A
    // depth of 0 is raised to 0.01, and the fit uses a width of 3.
    EXPECT_EQ(survey->velocity_blend(5000.0, -300.0, 0.0, 1000.0), curved->velocity_at_depth(0.01, 3.0));
    EXPECT_EQ(survey->velocity_blend(5.0, 3.0, 12.0, 1000.0), curved->velocity_at_depth(12.0, 3.0));

    // Nothing to blend.
    survey->m_locations = {std::make_shared<UpholeSurvey_Location>(0.0, 0.0, 0.0, "Origin", "")};
    // The location itself would answer -9999; the blend turns "no velocity anywhere" into 0.
    EXPECT_EQ(survey->velocity_blend(0.0, 0.0, 10.0, 1000.0), 0.0);
    survey->m_locations.clear();
    EXPECT_EQ(survey->velocity_blend(0.0, 0.0, 10.0, 1000.0), 0.0);
    EXPECT_EQ(survey->blend_weight(0.0, 0.0, 10.0), 0.001);
}

// ---- maps ---------------------------------------------------------------------------

namespace {

// The typed null pointer selects the constructor that reads a buffer, so the survey needs no
// folder. The locations are then put in directly.
std::shared_ptr<UpholeSurvey> bufferSurvey(std::vector<std::shared_ptr<UpholeSurvey_Location>> locations)
{
    auto survey = quietly([] { return std::make_shared<UpholeSurvey>(std::shared_ptr<Buffer>{}); });
    survey->m_locations = std::move(locations);
    return survey;
}

}  // namespace

// One location: a 7 x 7 grid centred on it, each of the three maps holding
// the location's own value in every bin.
TEST(UpholeMaps, OneLocationFillsACentredSevenBySevenGrid)
{
    auto l = linear(1000.0, 5000.0, {10.0, 20.0, 40.0});
    const auto survey = bufferSurvey({l});
    // make is a function, so each map is computed inside the loop, where its output is captured
    // and its reports are counted.
    struct Case {
        const char* name;
        std::function<std::shared_ptr<Interpolator_Geometry>()> make;
        double value;
    };
    const std::vector<Case> cases = {
        {"max depth", [&] { return survey->map_max_depth(100.0); }, 40.0},
        {"time at 15", [&] { return survey->map_time_at_depth(100.0, 15.0, 1000.0); }, l->time_at_depth(15.0)},
        {"velocity at 15", [&] { return survey->map_velocity_at_depth(100.0, 15.0, 10.0, 1000.0); },
         l->velocity_at_depth(15.0, 10.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reports reports;
        const auto map = quietly(c.make);
        ASSERT_TRUE(map->valid());
        ASSERT_EQ(map->nx(), 7);
        ASSERT_EQ(map->ny(), 7);
        // The middle of the indices 0 to 6 is 3, so the location sits three bins in from the
        // lowest corner: with bins of 100, MinX is 700.
        EXPECT_DOUBLE_EQ(map->MinX + 3 * map->m_binSize, 1000.0);
        EXPECT_DOUBLE_EQ(map->MinY + 3 * map->m_binSize, 5000.0);
        ASSERT_TRUE(map->result());
        for (int i = 0; i < 7; ++i)
            for (int j = 0; j < 7; ++j) ASSERT_NEAR(map->result()->m_data[i][j], c.value, 1e-3 * c.value) << i << j;
        EXPECT_TRUE(reports.messages().empty());
    }
    // The tolerance above is a share of the expected value. A time of 0 would make that check say
    // little, so the time has to be positive.
    EXPECT_GT(l->time_at_depth(15.0), 0.0);
}

// Two locations 10 km apart with a short decay: the bins near each take its
// own value. Without locations no map is made; locations without samples
// are one "No data" report for the whole map and weigh in with 0.
TEST(UpholeMaps, ExponentialMapsFollowTheNearestLocation)
{
    // West takes time 10 at depth 20, and east, with its time equal to its depth, takes 20, so a
    // bin that follows the wrong location is plainly off.
    auto west = linear(0.0, 0.0, {10.0, 20.0});
    auto east = std::make_shared<UpholeSurvey_Location>(10000.0, 0.0, 0.0, "E", "");
    for (double z : {10.0, 20.0}) east->time_add(z, z, z);
    auto survey = bufferSurvey({west, east});
    const auto map = quietly([&] { return survey->map_time_at_depth(100.0, 20.0, 10.0); });
    ASSERT_TRUE(map->valid());
    // Adding 0.5 before the cut to an integer gives the nearest bin; this holds because x is never
    // below MinX here.
    const auto bin = [&](double x) { return static_cast<int>((x - map->MinX) / map->m_binSize + 0.5); };
    EXPECT_NEAR(map->result()->m_data[bin(0.0)][3], west->time_at_depth(20.0), 1e-4);
    EXPECT_NEAR(map->result()->m_data[bin(100.0)][4], west->time_at_depth(20.0), 1e-4);
    EXPECT_NEAR(map->result()->m_data[bin(10000.0)][3], east->time_at_depth(20.0), 1e-4);
    EXPECT_NEAR(map->result()->m_data[bin(9900.0)][2], east->time_at_depth(20.0), 1e-4);

    survey->m_locations.clear();
    for (const auto& m : {quietly([&] { return survey->map_max_depth(100.0); }),
                          quietly([&] { return survey->map_time_at_depth(100.0, 0.0, 1000.0); }),
                          quietly([&] { return survey->map_velocity_at_depth(100.0, 0.0, 10.0, 1000.0); })}) {
        EXPECT_FALSE(m->valid());
        EXPECT_FALSE(m->result());
    }

    // One location with samples and 150 without, all at one point, so distance gives none of them
    // more weight than another.
    std::vector<std::shared_ptr<UpholeSurvey_Location>> many = {linear(0.0, 0.0, {10.0, 20.0})};
    for (int k = 0; k < 150; ++k)
        many.push_back(std::make_shared<UpholeSurvey_Location>(0.0, 0.0, 0.0, "Empty", "UpholeType_DepthVint"));
    survey->m_locations = many;
    // One location with a value among 151 at the same place: a 151st of it.
    const std::vector<std::pair<std::function<std::shared_ptr<Interpolator_Geometry>()>, double>> maps = {
        {[&] { return survey->map_time_at_depth(100.0, 20.0, 1000.0); }, 10.0 / 151.0},
        {[&] { return survey->map_velocity_at_depth(100.0, 20.0, 10.0, 1000.0); }, 2000.0 / 151.0}};
    for (const auto& [make, expected] : maps) {
        Reports reports;
        const auto m = quietly(make);
        // One message has to cover all 150 empty locations. The rfind() from position 0 checks
        // that the message begins with "No data".
        ASSERT_EQ(reports.messages().size(), 1u);
        EXPECT_EQ(reports.messages()[0].rfind("No data", 0), 0u);
        ASSERT_TRUE(m->valid());
        EXPECT_NEAR(m->result()->m_data[3][3], expected, 1e-3);
    }
    Reports reports;
    const auto depth = quietly([&] { return survey->map_max_depth(100.0); });
    EXPECT_TRUE(reports.messages().empty());
    // The depth map passes over locations without samples instead of counting them as 0: the bin
    // holds 20, not 20 / 151, and nothing is reported.
    EXPECT_FLOAT_EQ(depth->result()->m_data[3][3], 20.0f);
}

// ---- text readers ---------------------------------------------------------------

namespace {

// The members depend on their order: root is taken from dir and survey is opened on root, and C++
// initializes them as declared. A plain struct, so a test can make a fresh one for each case.
struct ReaderFixture {
    QTemporaryDir dir;
    std::string root = dir.path().toStdString();
    std::shared_ptr<UpholeSurvey> survey = quietly([&] { return std::make_shared<UpholeSurvey>(VelmoraAppData::data_root(root), "S"); });

    std::string write(const std::string& name, const Strings& lines)
    {
        const std::string path = root + "/" + name;
        VELMORA_SETUP(VelmoraFileSystem::instance().text_save(VelmoraAppData::root_path_of(path), lines));
        return path;
    }
    // A second survey on the same folder sees only what a reader has saved, not what the first one
    // holds in memory.
    std::shared_ptr<UpholeSurvey> reopen()
    {
        return quietly([&] { return std::make_shared<UpholeSurvey>(VelmoraAppData::data_root(root), "S"); });
    }
    // Adding a location writes the description alone, so the data file is there only after a save.
    bool saved()
    {
        return VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(root + "/UpholeSurveys/S/data"));
    }
};

// depth, measured, corrected per sample
std::vector<std::array<double, 3>> samples(const UpholeSurvey_Location& l)
{
    std::vector<std::array<double, 3>> out;
    for (int32_t i = 0; i < l.sample_count(); ++i)
        out.push_back({l.m_depth[i], l.m_time_measured[i], l.m_time_corrected[i]});
    return out;
}

using Samples = std::vector<std::array<double, 3>>;

// The FBR layout: line 3 the name, line 8 the coordinates, line 10 the count,
// samples from line 12 on (deepest first).
Strings fbr(const std::string& name, const std::string& coords, const std::string& count, const Strings& rows)
{
    // The index in this list is the line number counted from 0, which is also how the readers'
    // error messages count.
    Strings lines = {"h0", "h1", "h2", name, "h4", "h5", "h6", "h7", coords, "h9", count, "h11"};
    lines.insert(lines.end(), rows.begin(), rows.end());
    return lines;
}

}  // namespace

TEST(UpholeReaders, F1BlocksMakeOneLocationEach)
{
    ReaderFixture f;
    // The first line of a block is its coordinates and the rest are samples; a blank line ends it.
    // After "ab" has ended the second block, "7,8" is read as the coordinates of a third. The
    // origin appears once in each location, whether the file gives "0,0" or not.
    const auto path = f.write("f1.txt", {"100,200", "0,0", "10,5.5", "", "300,400", "abc", "20,9", "ab", "7,8"});
    EXPECT_TRUE(quietly([&] { return f.survey->ascii_read_f1(path, false); }));
    ASSERT_EQ(f.survey->count(), 3);
    const auto& a = *f.survey->m_locations[0];
    const auto& b = *f.survey->m_locations[1];
    EXPECT_EQ(a.m_name, "Uphole_1");
    EXPECT_EQ(a.m_easting, 100.0);
    EXPECT_EQ(a.m_northing, 200.0);
    // The file has one time per sample, which is used for both the measured and the corrected
    // time.
    EXPECT_EQ(samples(a), (Samples{{0, 0, 0}, {10, 5.5, 5.5}}));
    // "abc" is ignored inside the block; "ab" ends it.
    EXPECT_EQ(b.m_name, "Uphole_2");
    EXPECT_EQ(b.m_easting, 300.0);
    EXPECT_EQ(samples(b), (Samples{{0, 0, 0}, {20, 9, 9}}));
    EXPECT_EQ(f.survey->m_locations[2]->m_name, "Uphole_3");
    EXPECT_EQ(f.survey->selected(), f.survey->m_locations[2]);
    // The reader saves by itself: no save() is called here, yet a second survey finds the three
    // locations.
    EXPECT_EQ(f.reopen()->count(), 3);

    // Append off leaves only the file's locations, the counter starting again.
    const auto path2 = f.write("f1b.txt", {"300,400", "20,9"});
    quietly([&] { f.survey->ascii_read_f1(path2, false); return 0; });
    ASSERT_EQ(f.survey->count(), 1);
    EXPECT_EQ(f.survey->m_locations[0]->m_name, "Uphole_1");
    EXPECT_EQ(samples(*f.survey->m_locations[0]), (Samples{{0, 0, 0}, {20, 9, 9}}));
    quietly([&] { f.survey->ascii_read_f1(path2, true); return 0; });
    EXPECT_EQ(f.survey->count(), 2);
}

TEST(UpholeReaders, V1GivesIntervalVelocities)
{
    ReaderFixture f;
    const auto path = f.write("v1.txt", {"100,200", "10,1500", "30,2000"});
    quietly([&] { f.survey->ascii_read_v1_depth_vint(path, false); return 0; });
    ASSERT_EQ(f.survey->count(), 1);
    const auto& l = *f.survey->m_locations[0];
    EXPECT_TRUE(l.m_isDepthVint);
    // The file begins at depth 10; the sample at 0 is added and takes the velocity of the first
    // interval, 1500.
    EXPECT_EQ(l.m_depth, (std::vector<double>{0, 10, 30}));
    ASSERT_EQ(l.sample_count(), 3);
    // The times are summed from the velocities: 10 / 1500 * 1000 = 6.6667, and 20 / 2000 * 1000 =
    // 10 more gives 16.6667.
    EXPECT_NEAR(l.time_corrected(1), 6.6667, 1e-4);
    EXPECT_NEAR(l.time_corrected(2), 16.6667, 1e-4);
    EXPECT_EQ(l.m_input_vint, (std::vector<double>{1500, 1500, 2000}));
}

TEST(UpholeReaders, ZangLabelsCoordinatesAndCleaning)
{
    ReaderFixture f;
    // A block is a label line, a line of easting, northing and offset, then rows of depth,
    // measured and corrected time. Minus signs and blanks go from a label, so "UH-01 A" becomes
    // "UH01A".
    const auto path = f.write("z.txt", {"UH001,,", "512000.5,4100000.25,3", "0,0,0", "5,4.1,3.9", ",,", "UH1",
                                        "1,2,3", "-------", "UH-01 A,,", "1,2,-3.5", "7,8,9"});
    quietly([&] { f.survey->ascii_read_zang(path, false); return 0; });
    ASSERT_EQ(f.survey->count(), 2);
    const auto& a = *f.survey->m_locations[0];
    EXPECT_EQ(a.m_name, "UH001");
    EXPECT_EQ(samples(a), (Samples{{0, 0, 0}, {5, 4.1, 3.9}}));
    // "UH1" is a block end, so "1,2,3" belongs to no location.
    const auto& b = *f.survey->m_locations[1];
    EXPECT_EQ(b.m_name, "UH01A");
    EXPECT_EQ(b.m_offset, 3.5);  // minus signs are dropped
    EXPECT_EQ(samples(b), (Samples{{0, 0, 0}, {7, 8, 9}}));

    const auto reopened = f.reopen();
    ASSERT_EQ(reopened->count(), 2);
    // The half metre and quarter metre have to come through the save unrounded.
    EXPECT_EQ(reopened->m_locations[0]->m_easting, 512000.5);
    EXPECT_EQ(reopened->m_locations[0]->m_northing, 4100000.25);
    EXPECT_EQ(reopened->m_locations[0]->m_offset, 3.0);
}

// Upholes hundreds of kilometres apart: the maps come on the largest grid the
// cells allow (one report for the cell size) with every bin filled. The max
// depth holds each uphole's depth around it and values between them; the
// velocity map falls to 0 far from both.
TEST(UpholeMaps, UpholesFarApartMapOnTheLargestGrid)
{
    ReaderFixture f;
    // The two f1 locations are nearly 400 km apart on both axes. At 50 per bin that is about 8000
    // bins each way, some 64 million cells, so the map has to take larger bins and say so.
    const auto f1 = f.write("f1.txt", {"100,200", "0,0", "10,5", "", "400000,400000", "0,0", "10,5"});
    const auto zang = f.write("zang.txt", {"UH001,,", "512000.5,4100000.25,3", "0,0,0", "5,4.1,3.9", ",,", "UH1",
                                           "1,2,3", "-------", "UH-01 A,,", "1,2,-3.5", "7,8,9"});
    struct Case {
        const char* name;
        std::string path;
        bool zang;
        std::array<float, 2> depths;
    };
    for (const Case& c : {Case{"f1, 400 km", f1, false, {10.0f, 10.0f}}, Case{"zang", zang, true, {5.0f, 7.0f}}}) {
        SCOPED_TRACE(c.name);
        quietly([&] {
            return c.zang ? f.survey->ascii_read_zang(c.path, false) : f.survey->ascii_read_f1(c.path, false);
        });
        ASSERT_EQ(f.survey->count(), 2);
        Reports reports;
        const auto map = quietly([&] { return f.survey->map_max_depth(50.0); });
        EXPECT_EQ(reports.messages().size(), 1u);
        EXPECT_TRUE(reports.any("cell size"));
        ASSERT_TRUE(map->valid());
        // The product is taken in 64 bits, since two 32-bit sizes could overflow when multiplied.
        EXPECT_LE(static_cast<int64_t>(map->nx()) * map->ny(), Interpolator_Geometry::kMaxCells);
        // More than half of the allowed cells must be used, so the bins may not grow much beyond
        // what the limit calls for.
        EXPECT_GT(static_cast<int64_t>(map->nx()) * map->ny(), Interpolator_Geometry::kMaxCells / 2);
        const auto bin = [&](const UpholeSurvey_Location& l) {
            return std::pair{static_cast<int32_t>((l.m_easting - map->MinX) / map->m_binSize + 0.5),
                             static_cast<int32_t>((l.m_northing - map->MinY) / map->m_binSize + 0.5)};
        };
        const auto& depth = *map->result();
        // The means of a thousand float terms in a window stray by 1e-5.
        const float low = std::min(c.depths[0], c.depths[1]) * (1.0f - 1e-4f);
        const float high = std::max(c.depths[0], c.depths[1]) * (1.0f + 1e-4f);
        // The comparisons in the loop are written as "not in range", so a NaN counts as outside
        // too. Counting first gives one failure line instead of one per cell.
        int64_t outside = 0;
        for (int32_t i = 0; i < map->nx(); ++i)
            for (int32_t j = 0; j < map->ny(); ++j)
                if (!map->data_mask()->m_data[i][j] || !(depth.m_data[i][j] >= low) || !(depth.m_data[i][j] <= high))
                    ++outside;
        EXPECT_EQ(outside, 0);
        for (int k = 0; k < 2; ++k) {
            const auto [i, j] = bin(*f.survey->m_locations[k]);
            EXPECT_FLOAT_EQ(depth.m_data[i][j], c.depths[k]);
            // 150 bins away, on whichever side is still inside the grid, the depth is nearly
            // unchanged: the map is flat around an uphole.
            EXPECT_NEAR(depth.m_data[i > 150 ? i - 150 : i + 150][j], c.depths[k], 1e-3);
        }

        const auto velocity = quietly([&] { return f.survey->map_velocity_at_depth(50.0, 5.0, 3.0, 500.0); });
        ASSERT_TRUE(velocity->valid());
        // Both maps must share one grid, because bin() works out its indices from the depth map
        // and is used on the velocity map below.
        ASSERT_EQ(velocity->nx(), map->nx());
        for (int k = 0; k < 2; ++k) {
            const auto& l = *f.survey->m_locations[k];
            const auto [i, j] = bin(l);
            EXPECT_NEAR(velocity->result()->m_data[i][j], l.velocity_at_depth(5.0, 3.0), 1e-3);
        }
        // In the f1 case the middle is about 280 km from either uphole, against a decay of 500, so
        // the value stored as a float is exactly 0.
        EXPECT_EQ(velocity->result()->m_data[map->nx() / 2][map->ny() / 2], 0.0f);
    }
}

TEST(UpholeReaders, FbrListsFromTheSurfaceDown)
{
    ReaderFixture f;
    // The rows run from the deepest reading up; the location must list them downwards, behind the
    // origin that is added at 0.
    const auto deep = f.write("a.fbr", fbr("Hole A", "X512000 Y4100000", "Number of readings: 3", {"30 20", "20 15", "10 8"}));
    // The count decides how many rows are read: with 0 the row "5 5" is ignored and only the
    // origin is left.
    const auto none = f.write("b.fbr", fbr("Hole B", "X1 Y2", "Number of readings: 0", {"5 5"}));
    const auto shortFile = f.write("c.fbr", {"a", "b"});
    Reports reports;
    // A file that is too short or missing is passed over without a report as long as another file
    // in the list gives a location.
    quietly([&] { f.survey->ascii_read_fbr({deep, shortFile, f.root + "/missing", none}, false); return 0; });
    EXPECT_TRUE(reports.messages().empty());
    ASSERT_EQ(f.survey->count(), 2);
    const auto& a = *f.survey->m_locations[0];
    EXPECT_EQ(a.m_name, "Hole A");
    EXPECT_EQ(a.m_easting, 512000.0);
    EXPECT_EQ(a.m_northing, 4100000.0);
    EXPECT_EQ(a.m_depth, (std::vector<double>{0, 10, 20, 30}));
    EXPECT_EQ(samples(*f.survey->m_locations[1]), (Samples{{0, 0, 0}}));
    EXPECT_TRUE(f.saved());
}

// A format error is one report with the file and line; the survey is put back
// as it was and nothing is saved.
TEST(UpholeReaders, FormatErrorsLeaveTheSurveyAsItWas)
{
    struct Case {
        const char* name;
        Strings lines;
        std::function<bool(UpholeSurvey&, const std::string&)> read;
        std::string message;
    };
    // The first and third reader replace the locations, and the ZANG one appends, so putting the
    // survey back is tested for both ways.
    const auto f1 = [](UpholeSurvey& s, const std::string& p) { return s.ascii_read_f1(p, false); };
    const auto zang = [](UpholeSurvey& s, const std::string& p) { return s.ascii_read_zang(p, true); };
    const auto fbrRead = [](UpholeSurvey& s, const std::string& p) { return s.ascii_read_fbr({p}, false); };
    const std::vector<Case> cases = {
        {"f1 token", {"100,200", "0,0", "abc,5"}, f1, "line 2: invalid stod argument"},
        {"f1 overflow", {"1e999,200"}, f1, "line 0: stod argument out of range"},
        {"zang token", {"UH001,,", "1,2,3", "5,x,3.9"}, zang, "line 2: invalid stod argument"},
        {"fbr count", fbr("H", "X1 Y2", "Number: many", {"1 1"}), fbrRead, "line 10: invalid stoi argument"},
        {"fbr count beyond lines", fbr("H", "X1 Y2", "Number: 5", {"1 1", "2 2"}), fbrRead, "line 10:"},
        {"fbr short sample", fbr("H", "X1 Y2", "Number: 2", {"1 1", "2"}), fbrRead, "line 13:"},
        // A file that yields no location, such as one cut at blanks, is
        // refused too (ZANG would otherwise leave the survey empty).
        {"f1 space-separated", {"100 200", "0 0", "10 5"}, f1, ": no uphole location in the file"},
        {"zang replacing with no label", {",,", "-------", "1,2,3"}, [](UpholeSurvey& s, const std::string& p) {
             return s.ascii_read_zang(p, false);
         }, ": no uphole location in the file"},
        {"fbr without a location", {"a", "b"}, fbrRead, ": no FBR file held an uphole location"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReaderFixture f;
        // Gives the survey something to lose. Adding it does not write the data file, so a data
        // file at the end could only come from the reader.
        const auto kept = f.survey->location_add(1, 2, 0, "Kept", "UpholeType_DepthTime");
        const auto path = f.write("bad.txt", c.lines);
        Reports reports;
        EXPECT_FALSE(quietly([&] { return c.read(*f.survey, path); }));
        ASSERT_EQ(reports.messages().size(), 1u);
        EXPECT_NE(reports.messages()[0].find(path), std::string::npos);
        EXPECT_NE(reports.messages()[0].find(c.message), std::string::npos) << reports.messages()[0];
        // The survey keeps the text of the report as well, for a caller that wants to show why the
        // reading failed.
        EXPECT_EQ(f.survey->m_readFailure, reports.messages()[0]);
        ASSERT_EQ(f.survey->count(), 1);
        // Compares pointers: the very same location object must be back, not a copy of it.
        EXPECT_EQ(f.survey->m_locations[0], kept);
        // Reading selects the locations it adds, so the earlier selection has to be restored along
        // with the list.
        EXPECT_EQ(f.survey->selected(), kept);
        EXPECT_FALSE(f.saved());
    }
}
