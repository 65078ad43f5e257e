/*
 * Tests the widget that fills a table from position files, once for fixed-column P1 records and
 * once for comma-separated well lists. Each test writes small files into a temporary folder,
 * scripts the file dialog to answer with them, calls the reader and then compares m_table and, for
 * P1, the header list. The scripted answers are taken in order, one per dialog, so they must be
 * queued before the reader runs.
 */
#include "qt/Segy/seg_positiondata_widget.h"

#include "data/Shared/table.h"
#include "qt/Graphics/pr_table.h"

#include "tests/qt/Shared/scripted_dialogs_testing.h"

#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

std::string writeLines(const QTemporaryDir& dir, const char* name, const std::vector<std::string>& lines)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    for (const std::string& l : lines) f.write((l + "\n").c_str());
    // The file is closed when f goes out of scope, so the whole text is on disk before the caller
    // uses the path; with no lines the file is empty.
    return path.toStdString();
}

// A data record: point, latitude, longitude, easting, northing, elevation at their columns.
std::string record(const std::string& point, const std::string& lat, const std::string& lon, const std::string& east,
                   const std::string& north, const std::string& elevation)
{
    // Fields join without separators, so each argument must be padded to its exact width: 8
    // characters for the point, 9 and 10 for latitude and longitude, 8 for easting and northing, 5
    // for elevation. One character more or less shifts every field after it.
    return "S" + std::string(16, 'L') + point + " " + lat + lon + east + north + elevation;
}

}  // namespace

TEST(Seg_PositionData_Widget, P1ListsHeaderBlocksAndParsesFixedColumns)
{
    QTemporaryDir dir;
    std::vector<std::string> lines = {record("    1234", "29301234N", "095204567W", "     987", "   12345", "  100"),
                                      "H0100 first header"};
    for (int i = 0; i < 19; ++i) lines.push_back(i == 5 ? "" : "listed " + std::to_string(i));
    lines.push_back(record("   -17.9", "12000000S", "001300000E", "   98.7x", "       5", "   -3"));
    lines.push_back("H0200 second header");
    lines.push_back(record("       1", "00000000N", "000000000W", "       1", "       1", "    1"));
    lines.push_back("S short");
    ScriptedAskScope ask;
    ask.ask->answers = {{QString::fromStdString(writeLines(dir, "p1.txt", lines))}};
    Seg_PositionData_Widget w(nullptr);
    EXPECT_EQ(w.objectName(), "Seg_PositionData_Widget");
    w.read_segp1();
    ASSERT_TRUE(w.m_table);
    Table& t = *w.m_table;
    EXPECT_EQ(t.m_name, "P1");
    // The first header, its 19 lines (one empty) and the second header with the two lines after it.
    ASSERT_EQ(w.m_headerList->count(), 20 + 3);
    EXPECT_EQ(w.m_headerList->item(6)->text(), "");
    // Four lines start with "S", yet two become rows: the last two stand within the block of the
    // second header and are listed there instead.
    ASSERT_EQ(t.row_count(), 2);
    const int32_t point = t.column_index("PointNumber", -1), lat = t.column_index("Latitude", -1),
                  lon = t.column_index("Longitude", -1), east = t.column_index("Easting", -1),
                  north = t.column_index("Northing", -1), elev = t.column_index("Elevation", -1);
    EXPECT_EQ(t.getInt64(0, point), 1234);
    // 29301234 reads as 29 degrees, 30 minutes and 12.34 seconds; distances are in tenths, so
    // easting 987 becomes 98.7.
    EXPECT_DOUBLE_EQ(t.getDouble(0, lat), 29 + (30 + 12.34 / 60) / 60);
    EXPECT_DOUBLE_EQ(t.getDouble(0, lon), 95 + (20 + 45.67 / 60) / 60);
    EXPECT_DOUBLE_EQ(t.getDouble(0, east), 98.7);
    EXPECT_DOUBLE_EQ(t.getDouble(0, north), 1234.5);
    EXPECT_DOUBLE_EQ(t.getDouble(0, elev), 10.0);
    // Hemispheres are not read; a decimal part is cut at the point.
    EXPECT_EQ(t.getInt64(1, point), -17);
    EXPECT_DOUBLE_EQ(t.getDouble(1, lat), 12.0);
    EXPECT_DOUBLE_EQ(t.getDouble(1, lon), 1.5);
    EXPECT_DOUBLE_EQ(t.getDouble(1, east), 9.8);
    EXPECT_DOUBLE_EQ(t.getDouble(1, elev), -0.3);

    // A cancelled dialog changes nothing.
    const auto before = w.m_table;
    w.read_texas_rrc();
    EXPECT_EQ(w.m_table, before);
}

TEST(Seg_PositionData_Widget, RrcTableTakesItsColumnsFromTheFirstLine)
{
    QTemporaryDir dir;
    ScriptedAskScope ask;
    ask.ask->answers = {{QString::fromStdString(writeLines(
                            dir, "rrc.csv",
                            {"\"Well_ID\",Latitude,Longitude,Elevation", "", "A-1,29.5,95.25,12", "B/2,30,96,\xC2\xB0x"}))},
                        {QString::fromStdString(writeLines(dir, "empty.csv", {}))}};
    Seg_PositionData_Widget w(nullptr);
    testing::internal::CaptureStdout();
    w.read_texas_rrc();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("WellID,Latitude,Longitude,Elevation"), std::string::npos) << out;
    ASSERT_TRUE(w.m_table);
    Table& t = *w.m_table;
    EXPECT_EQ(t.m_name, "RRC");
    // The empty second line makes no row, and the quotes and the underscore of "Well_ID" are gone
    // from the column name.
    ASSERT_EQ(t.row_count(), 2);
    ASSERT_GE(t.column_index("WellID", -1), 0);
    EXPECT_DOUBLE_EQ(t.getDouble(0, t.column_index("Elevation", -1)), 12.0);

    testing::internal::CaptureStdout();
    w.read_texas_rrc();
    testing::internal::GetCapturedStdout();
    // The pointer is read again because t is bound to the table of the first read.
    ASSERT_TRUE(w.m_table);
    EXPECT_EQ(w.m_table->m_name, "RRC");
    EXPECT_EQ(w.m_table->row_count(), 0);
}
