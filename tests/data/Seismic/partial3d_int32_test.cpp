/*
 * Checks that a volume of 32-bit integer traces stores and counts them, and that writes outside it
 * leave only a report.
 */
#include "data/Seismic/partial3d_int32.h"

#include "data/Shared/errorreporter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Tarnwick;

TEST(Partial3D_Int32, StoresTraces)
{
    // A length below 1 is raised to 1, so 0 gives one row.
    Partial3D_Int32 v(0, 2, 3);
    EXPECT_EQ(v.length1(), 1);
    EXPECT_EQ(v.length2(), 2);
    EXPECT_EQ(v.length3(), 3);
    EXPECT_EQ(v.trace_count(), 0);
    v.fill_trace(0, 1, 0);
    // Filling an empty cell creates its trace.
    ASSERT_TRUE(v.has_trace(0, 1));
    EXPECT_EQ(std::vector<int32_t>(v.trace(0, 1), v.trace(0, 1) + 3), (std::vector<int32_t>{0, 0, 0}));
    const int32_t values[3] = {7, -8, 9};
    v.set_trace(0, 1, values);
    EXPECT_EQ(v.trace(0, 1)[1], -8);
    EXPECT_EQ(v.trace_count(), 1);

    const int64_t before = ErrorReporter::instance().errorCount();
    v.set_trace(1, 0, values);
    v.fill_trace(0, -1, 3);
    EXPECT_EQ(ErrorReporter::instance().errorCount(), before + 2);
    EXPECT_EQ(v.trace(1, 0), nullptr);
    EXPECT_EQ(v.trace_count(), 1);
}
