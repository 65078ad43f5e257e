#include "data/Job/jobclasstable.h"

#include "data/Job/job_base.h"
#include "data/Shared/errorreporter.h"

#include <gtest/gtest.h>

using namespace Tarnwick;

namespace {

class TableJob : public Job_Base {
public:
    void run() override {}
    std::string title() override { return "Table job"; }
};

class OtherJob : public TableJob {};

}  // namespace

TEST(JobClassTable, NamesMatchWholeAndCaseSensitivelyAndTheFirstRowStays)
{
    auto& table = JobClassTable::instance();
    jobClass_add<TableJob>("Test_TableSort", JobOutputs::none());
    jobClass_add<TableJob>("Test_TableSort_FC", JobOutputs::none());
    testing::internal::CaptureStdout();
    jobClass_add<OtherJob>("Test_TableSort", JobOutputs::none());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("refused row \"Test_TableSort\""), std::string::npos) << out;

    auto job = table.create("Test_TableSort");
    ASSERT_TRUE(job);
    // OtherJob derives from TableJob, so a cast to TableJob would succeed for either class; only
    // this failing cast shows which row made the job.
    EXPECT_EQ(dynamic_cast<OtherJob*>(job.get()), nullptr) << "the first row stays";
    for (const char* name : {"Test_TableSort ", "test_tablesort", "Test_Table", ""}) {
        EXPECT_FALSE(table.create(name)) << name;
        EXPECT_FALSE(table.contains(name)) << name;
    }
    EXPECT_TRUE(table.create("Test_TableSort_FC"));
}
