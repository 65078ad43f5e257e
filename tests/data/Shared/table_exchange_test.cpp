/*
 * Checks three ways in which one table takes data from another, each pairing the rows differently:
 * the geometry update by line, point and index, the column merge by ID, and the column replacement
 * by row position with the IDs compared first. The first two write cells of the receiving table.
 * The third makes both tables hold the same column objects, so a later write through one shows in
 * the other. Each test builds small tables with tableOf, makes the call and reads the cells back
 * as doubles. Printed messages are compared exactly, so wording and order count as behaviour here.
 */
#include "data/Shared/table.h"

#include "tests/data/Shared/table_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Col;
using Tarnwick::Test::Reports;
using Tarnwick::Test::cells;
using Tarnwick::Test::tableOf;

namespace {

using Strings = std::vector<std::string>;


}  // namespace

TEST(TableExchange, GeometryFromAnotherTableByLinePointIndex)
{
    // Rows matched by (line, point, index), not by row or ID; the other
    // table's later row wins a repeated key; the third row has no match.
    auto mine = tableOf("Shot", {{"LineNumber", ColumnType::Int32, {1, 1, 2}},
                                 {"PointNumber", ColumnType::Int32, {100, 101, 100}},
                                 {"PointIndex", ColumnType::Int32, {1, 1, 1}},
                                 {"Easting", ColumnType::Double, {500.0, 600.0, 700.0}},
                                 {"Polarity", ColumnType::Int32, {1, 1, 1}},
                                 {"Statics", ColumnType::Double, {3, 3, 3}}});
    auto other = tableOf("Shot", {{"LineNumber", ColumnType::Int32, {1, 1, 1, 9}},
                                  {"PointNumber", ColumnType::Int32, {101, 100, 101, 100}},
                                  {"PointIndex", ColumnType::Int32, {1, 1, 1, 1}},
                                  {"Easting", ColumnType::Double, {0.0, 500.005, 600.02, 1.0}},
                                  {"Polarity", ColumnType::Int32, {1, -1, 1, -1}},
                                  {"Northing", ColumnType::Double, {9, 9, 9, 9}},
                                  {"Statics", ColumnType::Double, {8, 8, 8, 8}}});
    testing::internal::CaptureStdout();
    mine->update_geometry_using_other_table(other);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(cells(*mine, "Easting"), (std::vector<double>{500.0, 600.02, 700.0}));
    EXPECT_EQ(cells(*mine, "Polarity"), (std::vector<double>{-1, 1, 1}));
    // The numbers count changed cells, not matched rows: two rows match, but each column changes
    // in one. Polarity is printed before Easting although Easting comes first in both tables, so
    // the order does not follow the columns.
    EXPECT_EQ(said,
              "Table::update_geometry_using_other_table  s Polarity num_edit 1\n"
              "Table::update_geometry_using_other_table  s Easting num_edit 1\n");
    EXPECT_FALSE(mine->column_exists("Northing")) << "a column this table lacks is skipped";
    EXPECT_EQ(cells(*mine, "Statics"), (std::vector<double>{3, 3, 3})) << "only geometry columns";

    // This table has no key columns, so its 1.0 must not reach row 0 merely because the positions
    // agree.
    auto keyless = tableOf("Shot", {{"Easting", ColumnType::Double, {1.0}}});
    mine->update_geometry_using_other_table(keyless);
    EXPECT_EQ(cells(*mine, "Easting")[0], 500.0);
}

TEST(TableExchange, RowOfLinePointIndex)
{
    auto t = tableOf("Station", {{"LineNumber", ColumnType::Int32, {1, 1, 2}},
                                 {"PointNumber", ColumnType::Int32, {100, 101, 100}},
                                 {"PointIndex", ColumnType::Int32, {1, 1, 1}}});
    EXPECT_TRUE(t->m_mapLinePointIndex.empty());
    // Row 2 is asked for because 0 would also be the answer for a key that is not in the map.
    EXPECT_EQ(t->row_of_line_point_index(2, 100, 1), 2) << "the map is built on the first question";
    EXPECT_EQ(t->m_mapLinePointIndex.size(), 3u);
    EXPECT_EQ(t->row_of_line_point_index(7, 7, 7), 0) << "an absent key answers 0";
    // The map is not updated by cell changes until it is rebuilt.
    t->putInt32(0, t->column_index("PointNumber", -1), 555);
    // The map still holds the old key (1, 100, 1), so this 0 means that the new key was not found.
    EXPECT_EQ(t->row_of_line_point_index(1, 555, 1), 0);
    t->prepMapLinePointIndex();
    // After the rebuild the same 0 means row 0. The return value cannot tell the two apart, which
    // is why the last check looks for the key in the map itself.
    EXPECT_EQ(t->row_of_line_point_index(1, 555, 1), 0);
    EXPECT_EQ(t->row_of_line_point_index(1, 101, 1), 1);
    EXPECT_EQ(t->m_mapLinePointIndex.count({1, 555, 1}), 1u);
}

TEST(TableExchange, ColumnMergeByID)
{
    // One merge of a single column. The source cells follow the source's ID order, while before
    // and after follow the destination's rows; changed is the expected return value.
    struct Case {
        const char* name;
        Col source;
        std::vector<double> before;
        std::vector<double> after;
        int64_t changed;
    };
    // Destination IDs 1, 2, 3; the source holds IDs 3, 1 and 9 (in that
    // order), so row 2 of the destination is left alone.
    const std::vector<Case> cases = {
        {"Killed reduced to 0 or 1", {"Killed", ColumnType::Int32, {0, 5, 1}}, {0, 7, 0}, {1, 7, 0}, 1},
        {"integers that differ", {"Fold", ColumnType::Int64, {4, 2, 1}}, {2, 3, 4}, {2, 3, 4}, 0},
        {"reals beyond 0.01", {"Static", ColumnType::Double, {1.02, 9.005, 5}}, {9, 0, 1}, {9.005, 0, 1.02}, 1},
    };
    // Source cell 0 belongs to ID 3 and cell 1 to ID 1. In the Killed case ID 1 therefore gets 5,
    // stored as 1, and ID 3 gets the 0 it already has: one change. With reals, writing and
    // counting differ: 9.005 replaces 9 without being counted, and only the step from 1 to 1.02
    // counts.
    for (const Case& c : cases) {
        auto destination = tableOf("Shot", {{"ShotID", ColumnType::Int64, {1, 2, 3}}, {c.source.name, c.source.type, c.before}});
        auto source = tableOf("Shot", {{"ShotID", ColumnType::Int64, {3, 1, 9}}, c.source});
        EXPECT_EQ(destination->column_merge_by_id(source, c.source.name), c.changed) << c.name;
        EXPECT_EQ(cells(*destination, c.source.name), c.after) << c.name;
    }
    // A column the destination lacks is added with the source's type.
    auto bare = tableOf("Shot", {{"ShotID", ColumnType::Int64, {1, 2}}});
    // Only ID 2 has a source row, so the new column counts one change, in row 1.
    EXPECT_EQ(bare->column_merge_by_id(tableOf("Shot", {{"ShotID", ColumnType::Int64, {2}},
                                                        {"Fold", ColumnType::Int32, {6}}}),
                                       "Fold"),
              1);
    EXPECT_EQ(bare->column_type_of("Fold"), ColumnType::Int32);
    EXPECT_EQ(cells(*bare, "Fold")[1], 6);
}

TEST(TableExchange, ColumnMergeByIDRefusesTablesWithoutUsableIDs)
{
    // Sources whose rows cannot be found by ID, each for a different reason.
    struct Case {
        const char* name;
        std::shared_ptr<Table> source;
    };
    const std::vector<Case> cases = {
        {"rows but no ID column", tableOf("Shot", {{"Static", ColumnType::Double, {5, 5}}})},
        // An edited table with a repeated ID refuses the merge; the process goes on.
        {"repeated IDs", tableOf("Shot", {{"ShotID", ColumnType::Int64, {1, 1}}, {"Static", ColumnType::Double, {5, 6}}})},
    };
    for (const Case& c : cases) {
        auto destination = tableOf("Shot", {{"ShotID", ColumnType::Int64, {1, 2}}, {"Static", ColumnType::Double, {0, 0}}});
        Reports reports;
        testing::internal::CaptureStdout();
        // A refusal shows in three ways: the return value is 0, a report is made, and the
        // destination keeps its zeros although the source holds a Static column with other values.
        EXPECT_EQ(destination->column_merge_by_id(c.source, "Static"), 0) << c.name;
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(reports.any("cannot prep id")) << c.name;
        EXPECT_EQ(cells(*destination, "Static"), (std::vector<double>{0, 0})) << c.name;
    }
    // A null source is accepted and counts as no change.
    EXPECT_EQ(tableOf("Shot", {{"ShotID", ColumnType::Int64, {1}}})->column_merge_by_id(nullptr, "Static"), 0);
}

TEST(TableExchange, ReplaceModelColumnsSharesTheMergeColumns)
{
    auto merge = tableOf("Shot", {{"ShotID", ColumnType::Int64, {1, 2, 3}},
                                  {"Easting", ColumnType::Double, {10, 20, 30}},
                                  {"Elevation", ColumnType::Double, {1, 2, 3}}});
    // The lower-case "easting" must be taken for the merge table's Easting; if it were not, the
    // model would end with five columns instead of four.
    auto model = tableOf("Shot", {{"ShotID", ColumnType::Int64, {1, 2, 3}},
                                  {"easting", ColumnType::Double, {0, 0, 0}},
                                  {"Statics_A", ColumnType::Double, {7, 7, 7}}});
    testing::internal::CaptureStdout();
    model->replace_model_columns("test", merge);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "a clean run prints nothing";
    EXPECT_EQ(model->column_count(), 4);
    EXPECT_EQ(model->column("Easting"), merge->column("Easting")) << "the same object, whatever the letter case";
    EXPECT_EQ(model->column("Elevation"), merge->column("Elevation")) << "appended";
    // The write goes through merge alone. That the model then reads 25 shows that the cells are
    // shared and were not copied once.
    merge->putDouble(1, merge->column_index("Easting", -1), 25);
    EXPECT_EQ(cells(*model, "Easting"), (std::vector<double>{10, 25, 30}));
    EXPECT_EQ(cells(*model, "Statics_A"), (std::vector<double>{7, 7, 7})) << "the model's own column stays";

    // The memory of shared objects is counted once.
    std::map<std::shared_ptr<IColumn>, int64_t> byObject;
    std::map<std::string, int64_t> byName;
    merge->column_memory(byObject, byName);
    model->column_memory(byObject, byName);
    // Four objects also prove that ShotID is shared, since a ShotID object of the model's own
    // would make a fifth.
    EXPECT_EQ(byObject.size(), 4u) << "three merge columns and the model's Statics_A";
    EXPECT_EQ(byName.size(), 4u);
    // Both tables were added up, yet the entry equals the size of one object: the second call must
    // not add a column that byObject already holds.
    EXPECT_EQ(byName["Easting"], static_cast<int64_t>(merge->column("Easting")->memory_bytes()));
}

TEST(TableExchange, ReplaceModelColumnsRefusesOtherRows)
{
    struct Case {
        const char* name;
        std::vector<double> modelIDs;
        std::string said;
    };
    // The row counts are compared first, so the first case prints no line about IDs. 4294967298 is
    // 2^32 + 2, which cut to 32 bits would equal the expected 2, so the last case holds only if
    // IDs are compared in full width.
    const std::vector<Case> cases = {
        {"another row count", {1, 2, 3, 4},
         "Table::replace_model_columns ERROR =======>  prefix p row_count() 4 merge_table->row_count() 3\n"},
        {"another ID", {1, 5, 3},
         "Table::replace_model_columns ERROR =======>  r 1 id1 5 id2 2\n"
         "Table::replace_model_columns ERROR =======>  num_bad_id 1 prefix p\n"},
        {"an ID 2^32 away", {1, 4294967298.0, 3},
         "Table::replace_model_columns ERROR =======>  r 1 id1 4294967298 id2 2\n"
         "Table::replace_model_columns ERROR =======>  num_bad_id 1 prefix p\n"},
    };
    for (const Case& c : cases) {
        auto merge = tableOf("Shot", {{"ShotID", ColumnType::Int64, {1, 2, 3}}, {"Easting", ColumnType::Double, {1, 2, 3}}});
        const std::vector<double> zeros(c.modelIDs.size(), 0.0);
        auto model = tableOf("Shot", {{"ShotID", ColumnType::Int64, c.modelIDs}, {"Easting", ColumnType::Double, zeros}});
        testing::internal::CaptureStdout();
        model->replace_model_columns("p", merge);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.said) << c.name;
        // One bad ID refuses the whole call: no column may be shared before all rows have been
        // compared.
        EXPECT_NE(model->column("Easting"), merge->column("Easting")) << c.name;
        EXPECT_EQ(cells(*model, "Easting"), zeros) << c.name;
    }

    // Without the ID column the columns are shared after a line that says so.
    auto merge = tableOf("Shot", {{"Easting", ColumnType::Double, {1, 2}}});
    // With no IDs to compare, equal row counts are enough and rows are paired by position.
    auto model = tableOf("Shot", {{"Easting", ColumnType::Double, {0, 0}}});
    testing::internal::CaptureStdout();
    model->replace_model_columns("p", merge);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Table::replace_model_columns ERROR =======>  colnameid ShotID prefix p\n");
    EXPECT_EQ(model->column("Easting"), merge->column("Easting"));
}
