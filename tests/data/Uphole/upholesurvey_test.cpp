#include "data/Uphole/upholesurvey.h"

#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Tarnwick;
using Tarnwick::Test::Reports;
using Strings = std::vector<std::string>;

namespace {

// A depth-time location of three samples: the origin, 10 m and 20 m.
std::shared_ptr<UpholeSurvey_Location> location(const std::string& name)
{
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
    for (uint64_t at = 0; at + 8 <= b.position(); ++at) {
        if (b.getInt32At(at) != DataStore::kDoublesMagic) continue;
        int32_t magic = DataStore::kDoublesMagic;
        int32_t count = b.getInt32At(at + 4);
        change(list++, magic, count);
        b.putInt32At(at, magic);
        b.putInt32At(at + 4, count);
    }
}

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
    struct Case {
        const char* label;
        std::function<void(int32_t, int32_t&, int32_t&)> change;
        std::string message;
        int32_t samples;
    };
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
        b->m_position = 0;
        Reports reports;
        bool ok = false;
        UpholeSurvey_Location l(b, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(reports.messages(), c.message.empty() ? Strings{} : Strings{c.message});
        ASSERT_EQ(l.sample_count(), c.samples);
        EXPECT_EQ(l.m_time_measured.size(), static_cast<size_t>(c.samples));
        EXPECT_EQ(l.m_input_vint.size(), static_cast<size_t>(c.samples));
        if (c.samples > 1) EXPECT_EQ(l.time_corrected(1), 4.0);
    }
}

// A survey whose every location holds lists of doubles with a wrong magic
// once gave four reports per location and reached the reporter's limit.
TEST(UpholeSurveyRecord, DamagedSampleListsAreReportedOncePerSurvey)
{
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
