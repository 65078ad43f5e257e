/*
 * Exercises the two-way renaming of columns: single fixed names, a rule that swaps the prefixes
 * FBP_ and Pick_, and names that pass unchanged. The first test plants and reads entries in the
 * map's own cache to tell a remembered answer from a computed one. The second lets eight threads
 * use the shared instance at once.
 */
#include "data/ProgramLogic/cardovane_columnmap.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace Tarnwick;

TEST(Cardovane_ColumnMap, TranslatesBothWays)
{
    struct Case {
        const char* sibling;
        const char* own;
    };
    Cardovane_ColumnMap map;
    for (const Case& c : std::vector<Case>{{"ReceiverID", "StationID"},
                                           {"IndexInFile", "Counter"},
                                           {"FBP_PickT", "Pick_NearestTime"},
                                           {"FBP_TAP", "Pick_Threshhold"},
                                           {"FBP_AMP", "Pick_AmplitudeOnset"},
                                           {"FBP_User", "Pick_User"},
                                           {"FBP_Back1", "Pick_Back1"},
                                           {"ShotID", "ShotID"},
                                           {"Static", "Static"}}) {
        EXPECT_EQ(map.translate(c.sibling), c.own) << c.sibling;
        EXPECT_EQ(map.translate_reverse(c.own), c.sibling) << c.own;
    }
    // Only the first occurrence is replaced.
    EXPECT_EQ(map.translate("FBP_FBP"), "Pick_FBP");
    EXPECT_EQ(map.translate_reverse("Pick_Pick"), "FBP_Pick");
    // A name seen once is answered from the cache, not by the rule again.
    map.m_siblingToOwn["FBP_Cached"] = "Kept";
    // The rule would give Pick_Cached, so Kept can only come from the entry planted above.
    EXPECT_EQ(map.translate("FBP_Cached"), "Kept");
    map.translate("FBP_Seen");
    EXPECT_EQ(map.m_siblingToOwn.at("FBP_Seen"), "Pick_Seen");
}

TEST(Cardovane_ColumnMap, SharedMapServesManyThreads)
{
    Cardovane_ColumnMap& map = Cardovane_ColumnMap::instance();
    EXPECT_EQ(&map, &Cardovane_ColumnMap::instance());
    std::vector<std::thread> threads;
    // One counter for each thread, so no two threads write the same element; the counters are
    // compared only after the joins.
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&map, &wrong, t] {
            for (int i = 0; i < 2000; ++i) {
                // 2000 rounds over 300 names ask for each name six or seven times per thread, so
                // names come up again while other threads run.
                const std::string n = std::to_string(i % 300);
                if (map.translate("FBP_T" + n) != "Pick_T" + n) ++wrong[t];
                if (map.translate_reverse("Pick_R" + n) != "FBP_R" + n) ++wrong[t];
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(8, 0));
}
