// The 2-D profile table windows of both model kinds.
#include "qt/AANS/aansprofilewidget2d.h"
#include "qt/VNS/vnsprofilewidget2d.h"

#include "data/AANS/aans_model.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/hdr.h"
#include "data/VNS/tomovns.h"
#include "qt/AANS/aansprofilewidget2d_profile.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_table_profile.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/combostringlist.h"
#include "qt/VNS/vnsprofilewidget2d_profile.h"
#include "tests/qt/AANS/merge_fixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

// Primary values less than 0.001 apart are one line, ordered by the
// secondary value; a table without "Elevation" is read as missing there and
// is left as it was.
TEST(ProfileTables, EntriesSortedWithinTolerance)
{
    Table t("Shot", 3);
    const int32_t line = t.column_add("LineNumber", ColumnType::Double);
    const int32_t point = t.column_add("PointNumber", ColumnType::Double);
    const int32_t e = t.column_add(Hdr::Easting, ColumnType::Double);
    const double lines[3] = {10.0005, 10.0, 9.0};
    const double points[3] = {101.0, 102.0, 500.0};
    for (uint64_t r = 0; r < 3; ++r) {
        t.putDouble(r, line, lines[r]);
        t.putDouble(r, point, points[r]);
        t.putDouble(r, e, 100.0 * r);
    }
    Array_Float_2D values(3, 2);
    // Column 0 holds the row number, so a value found in an entry names the row it came from.
    for (int r = 0; r < 3; ++r) values.set(r, 0, float(r));
    auto profile = AANSProfileWidget2D_Profile::placeholder();
    // The placeholder brings two entries of its own; the fill has to replace them, or the three
    // rows expected below would not be the whole list.
    ASSERT_EQ(profile->m_entries.size(), 2u);
    profileTable_fill(*profile, t, values, "LineNumber", "PointNumber");
    std::vector<int64_t> rows;
    for (const auto& entry : profile->m_entries) rows.push_back(entry->m_row);
    EXPECT_EQ(rows, (std::vector<int64_t>{2, 0, 1}));
    // Entry 1 is row 0, so its value is 0; values taken by sorted place instead of by table row
    // would give 1 here.
    EXPECT_FLOAT_EQ(profile->m_entries[1]->m_values->m_data[0], 0.0f);
    EXPECT_EQ(profile->m_entries[0]->m_elevation, IColumn::kMissing);
    EXPECT_FALSE(t.column_exists(Hdr::Elevation));
}

// Nothing is drawn before "Reload table profile data"; afterwards both rows
// have a section, and a move over a drawn column sends its position.
TEST(ProfileTables, DrawnAfterReloadAndCursorSent)
{
    MergeFixture f;
    // GoogleTest allows one stdout capture at a time, so each one is ended before the next begins.
    testing::internal::CaptureStdout();
    auto aans = std::make_unique<AANSProfileWidget2D>(f.m_merge, f.m_merge->aans_get("M1", false), "M1", "Station");
    auto vns = std::make_unique<VNSProfileWidget2D>(f.m_merge, f.m_merge->vns_get("V1", false), "V1", "Shot");
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(aans->m_renderables[0]);
    EXPECT_FALSE(vns->m_renderables[0]);
    testing::internal::CaptureStdout();
    aans->reload_table_data();
    vns->reload_table_data();
    testing::internal::GetCapturedStdout();
    for (int r = 0; r < 2; ++r) {
        EXPECT_TRUE(aans->m_renderables[r]);
        EXPECT_TRUE(vns->m_renderables[r]);
    }
    EXPECT_EQ(aans->m_profiles[0]->m_entries.size(), 12u);
    EXPECT_EQ(vns->m_profiles[0]->m_entries.size(), 6u);
    ASSERT_TRUE(vns->m_profiles[0]->m_entries[0]->m_nodeZ);

    aans->resize(1000, 600);
    aans->grab();  // paints: the drawn columns are known
    QSignalSpy moved(&Messenger::instance(), &Messenger::ipc_mouseMove_XY);
    const auto& first = aans->m_profiles[0]->m_entries;
    // Keeps the last drawn entry; -1 means that painting drew none, which the assertion turns into
    // a failure before the index is used.
    int drawn = -1;
    for (size_t k = 0; k < first.size(); ++k)
        if (first[k]->m_drawn) drawn = static_cast<int>(k);
    ASSERT_GE(drawn, 0);
    // The move is put exactly on the column's own x, so the entry under the cursor is the one
    // whose easting and northing are expected.
    aans->m_mouseMove->ScreenX = first[size_t(drawn)]->m_screenX;
    aans->handleUIH_MouseMove(aans->m_mouseMove.get());
    ASSERT_EQ(moved.count(), 1);
    EXPECT_DOUBLE_EQ(moved.at(0).at(0).toDouble(), first[size_t(drawn)]->m_easting);
    EXPECT_DOUBLE_EQ(moved.at(0).at(1).toDouble(), first[size_t(drawn)]->m_northing);
}
