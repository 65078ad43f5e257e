#include "data/ProgramLogic/program_merge.h"

#include "data/Gather/gather.h"

#include "tests/data/Job/Import/pickmerge_testing.h"
#include "tests/tools/setup_saves.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <functional>

using namespace Tarnwick;
using namespace Tarnwick::Test;

// The pick version the dialogs start with, on a merge imported from binary
// picks (into "Pick_User"; its other pick columns empty), edited step after
// step as a user would. Each step is checked on the merge that made the
// edit and on a second object over the same folder (another window or job
// process), which reads the stored record.
TEST(ProgramMergePickVersion, DefaultIsTheLastEditedOrAFilledColumn)
{
    PickMergeRoot r;
    ASSERT_TRUE(r.make("P", {{1, 1000.0, 2000.0}}, {{10, 1020.0, 2000.0}, {11, 1050.0, 2000.0}},
                       {{1, 10, 10.0f}, {1, 11, 25.0f}}));
    Program_Merge merge("P", r.m_root, false, -9999);
    // Columns added as the pick version edits add them: no picks yet.
    for (const char* column : {"Pick_Back1", "Pick_Back3", "Pick_Threshhold"})
        VELMORA_SETUP(merge.trace_column_add(column));
    ASSERT_EQ(merge.pick_column_names(),
              (std::vector<std::string>{"Pick_Back1", "Pick_Back3", "Pick_Threshhold", "Pick_User"}));
    const auto empty = [&](const std::string& column) {
        VELMORA_SETUP(merge.trace_column_copy_float("Pick_Back3", column, false, false));
    };
    const auto copy = [&](const std::string& to) {
        VELMORA_SETUP(merge.trace_column_copy_float("Pick_User", to, false, false));
    };
    const std::string record = r.mergeFolder("P") + "/PickVersionLast";

    struct Step {
        const char* what;
        std::function<void()> edit;
        const char* preferred;
        const char* expected;
    };
    const Step steps[] = {
        {"only Pick_User holds picks", [] {}, "", "Pick_User"},
        {"a dialog's remembered empty column gives way", [] {}, "Pick_Back2", "Pick_User"},
        {"Pick_User copied into Pick_Threshhold, then emptied",
         [&] {
             copy("Pick_Threshhold");
             empty("Pick_User");
         },
         "", "Pick_Threshhold"},
        {"Pick_Back1 filled too: the first filled column in order", [&] {
             VELMORA_SETUP(merge.trace_column_copy_float("Pick_Threshhold", "Pick_Back1", false, false));
             empty("Pick_User");
         },
         "", "Pick_Back1"},
        {"a flow wrote Pick_Threshhold last",
         [&] {
             EXPECT_TRUE(
                 merge.pickModHistory_append("Pick_Threshhold", "Threshold picker", "January_01_2027_00_00_00.txt"));
         },
         "Pick_Back1", "Pick_Threshhold"},
        {"a merge from before the record: the history's last column",
         [&] { QFile::remove(QString::fromStdString(record)); },
         "", "Pick_Threshhold"},
        {"no column holds picks: the remembered choice, for the job to refuse",
         [&] {
             empty("Pick_Threshhold");
             empty("Pick_Back1");
         },
         "Pick_Back1", "Pick_Back1"},
        {"no column holds picks, nothing remembered", [] {}, "", "Pick_User"},
        {"a pick made by hand in Pick_Back1 and saved",
         [&] {
             auto g = std::make_shared<Gather>();
             std::vector<std::string> headers;
             merge.gather(g, 1000, "Shot", false, headers, false);
             const int32_t pick = g->headerIndex("Trace", "Pick_Back1");
             ASSERT_GE(pick, 0);
             g->getTrace(0, false)->setHeader(pick, 31.5);
             g->getTrace(0, false)->setFlag("PickModified", true);
             VELMORA_SETUP(merge.gather_picks_save(g, "Pick_Back1", false));
         },
         "", "Pick_Back1"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.edit();
        EXPECT_EQ(merge.pick_version_default(step.preferred), step.expected);
        Program_Merge other("P", r.m_root, false, -9999);
        EXPECT_EQ(other.pick_version_default(step.preferred), step.expected);
    }
    EXPECT_FALSE(merge.pick_column_holds_picks("Pick_Missing"));
}
