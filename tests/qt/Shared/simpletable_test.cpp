/*
 * Checks a table view, a table widget and a nearest-row list against small tables built in memory.
 * The view reads its table through a model, so a change in place appears after a refresh, while
 * the widget holds its own copies of the cells and must be given the table or a row again. The
 * builder functions return a new table on each call, so one test can alter its rows without
 * touching another. The last test compares two widgets on one shared table, one refreshed by row
 * and one as a whole.
 */
#include "qt/Shared/simpletable.h"

#include "data/Shared/table.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// Three rows: a text, a double and an int column.
std::shared_ptr<Table> mixedTable()
{
    auto table = std::make_shared<Table>("Mixed", 3);
    const int name = table->column_add("Name", 7);
    const int value = table->column_add("Value", 6);
    const int count = table->column_add("Count", 3);
    const char* names[] = {"a", "b", "c"};
    for (int r = 0; r < 3; ++r) {
        table->putString(r, name, names[r]);
        // Doubles are put in as text, 1.5, 3.0 and 4.5 by row; the format test reads the first
        // back as "1.500000".
        table->putString(r, value, std::to_string(1.5 * (r + 1)));
        table->putInt64(r, count, 10 * r);
    }
    return table;
}

// Stations on a line, 10 000 units apart, with an ID and a name column.
std::shared_ptr<Table> stations()
{
    // Each test gets its own table, which lets the tie case below move a station freely. Eastings
    // are 0, 10000 and 20000, all with northing 0.
    auto table = std::make_shared<Table>("Station", 3);
    const int id = table->column_add("StationID", 3);
    const int e = table->column_add("Easting", 6);
    const int n = table->column_add("Northing", 6);
    const int name = table->column_add("Name", 7);
    for (int r = 0; r < 3; ++r) {
        table->putInt64(r, id, 100 + r);
        table->putString(r, e, std::to_string(10000.0 * r));
        table->putString(r, n, "0");
        table->putString(r, name, "S" + std::to_string(r));
    }
    return table;
}

}  // namespace

TEST(SimpleTableView, FormatsByColumnType)
{
    SimpleTableView view;
    view.setTable(mixedTable());
    QAbstractItemModel* m = view.model();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->rowCount(), 3);
    EXPECT_EQ(m->columnCount(), 3);
    EXPECT_EQ(m->data(m->index(0, 0)).toString(), "a");
    EXPECT_EQ(m->data(m->index(0, 1)).toString(), "1.500000");
    EXPECT_EQ(m->data(m->index(2, 2)).toString(), "20");
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), "Value");
    // Row headers count from 1, so section 2 reads "3".
    EXPECT_EQ(m->headerData(2, Qt::Vertical).toString(), "3");
    // The model gives no value for the edit role, only for display.
    EXPECT_FALSE(m->data(m->index(0, 0), Qt::EditRole).isValid());

    view.selectRow(1);
    EXPECT_EQ(view.currentRow(), 1);
    // Rows -1 and 3 are just outside the three rows; selecting them must leave row 1 current
    // rather than clear the selection.
    view.selectRow(-1);
    view.selectRow(3);
    EXPECT_EQ(view.currentRow(), 1);

    // A change in place is shown after refresh.
    view.m_table->putString(0, 0, "changed");
    // The spy is attached after the change in place, so the one signal it counts comes from
    // refresh.
    QSignalSpy changed(view.model(), &QAbstractItemModel::dataChanged);
    view.refresh();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(m->data(m->index(0, 0)).toString(), "changed");
}

// Floating-point cells: whole values (line and point numbers of a sort
// list) as integers, others with six decimals.
TEST(SimpleTableView, WholeFloatingValuesReadAsIntegers)
{
    // The value 1.0e17 is whole too but keeps its six decimals, so the integer form holds only up
    // to some size. Zero and negative whole values do read as integers.
    const struct {
        int32_t type;
        double value;
        const char* shown;
    } cases[] = {{ColumnType::Double, 10000000.0, "10000000"}, {ColumnType::Double, -2.0, "-2"},
                 {ColumnType::Double, 0.0, "0"},           {ColumnType::Double, 1.5, "1.500000"},
                 {ColumnType::Double, -0.25, "-0.250000"}, {ColumnType::Double, 1.0e17, "100000000000000000.000000"},
                 {ColumnType::Float, 7000.0, "7000"},      {ColumnType::Float, 0.5, "0.500000"}};
    for (const auto& c : cases) {
        // Names the expected text in a failure, since the cases share the same check.
        SCOPED_TRACE(c.shown);
        auto table = std::make_shared<Table>("Sort", 1);
        const int column = table->column_add("LineNumber", c.type);
        table->putDouble(0, column, c.value);
        SimpleTableView view;
        view.setTable(table);
        EXPECT_EQ(view.model()->data(view.model()->index(0, 0)).toString(), c.shown);
    }
}

TEST(SimpleTableWidget, CopiesCellsReadOnlyAndKeepsThemForNull)
{
    SimpleTableWidget widget;
    widget.setTable(mixedTable(), true, true);
    ASSERT_EQ(widget.rowCount(), 3);
    ASSERT_EQ(widget.columnCount(), 3);
    EXPECT_EQ(widget.horizontalHeaderItem(2)->text(), "Count");
    EXPECT_EQ(widget.item(1, 0)->text(), "b");
    EXPECT_FALSE(widget.item(1, 0)->flags() & Qt::ItemIsEditable);

    QSignalSpy entry(&widget, &SimpleTableWidget::entryClicked);
    QSignalSpy header(&widget, &SimpleTableWidget::columnHeaderClicked);
    testing::internal::CaptureStdout();
    // The handler is called directly instead of through a mouse click; it reports row 2 and column
    // 1 in that order and remembers the row.
    widget.handleItemClicked(widget.item(2, 1));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(entry.count(), 1);
    EXPECT_EQ(entry.at(0).at(0).toInt(), 2);
    EXPECT_EQ(entry.at(0).at(1).toInt(), 1);
    EXPECT_EQ(widget.m_selectedRow, 2);
    // Emitting the header's own signal stands for a click on a column header and tests that the
    // widget passes it on.
    Q_EMIT widget.horizontalHeader()->sectionClicked(1);
    ASSERT_EQ(header.count(), 1);

    // A null table leaves the copied cells standing but drops the remembered row, so a later
    // reader of m_selectedRow finds -1 although rows are still shown.
    widget.setTable(nullptr, true, true);
    EXPECT_EQ(widget.rowCount(), 3);
    EXPECT_EQ(widget.item(0, 0)->text(), "a");
    EXPECT_EQ(widget.m_selectedRow, -1);
}

// Follows a point through extractTable: the nearest station is turned on its side, with one shown
// row for each of its columns, so the four station columns give four rows of "Column" and "Value".
// The station's name is therefore in row 3.
TEST(TableSelectionWidget, ListsTheNearestRowWithin5000)
{
    TableSelectionWidget inspector("Station");
    inspector.setTable(stations());
    SimpleTableWidget* shown = inspector.m_tableWidget;

    struct Case {
        double x, y;
        const char* name;  // nullptr: nothing listed
    };
    // The first point is at easting 14999, 4999 from S1 and 5001 from S2, so only S1 is near
    // enough. The second is 5001 straight off S1. The third is 5000 from S0, since 3000 and 4000
    // are the short sides of a right triangle.
    const Case cases[] = {
        {10000 + 4999, 0, "S1"},
        {10000, 5001, nullptr},
        {-3000, 4000, nullptr},  // exactly 5000 is not within
        {20000, -100, "S2"},
    };
    for (const Case& c : cases) {
        inspector.extractTable(c.x, c.y);
        // Even when no station is near, the inner widget gets a table named "WW", only without
        // rows and columns; this clears what the case before had listed.
        ASSERT_TRUE(shown->m_table);
        EXPECT_EQ(shown->m_table->m_name, "WW");
        if (!c.name) {
            EXPECT_EQ(shown->rowCount(), 0) << c.x;
            EXPECT_EQ(shown->columnCount(), 0) << c.x;
            continue;
        }
        ASSERT_EQ(shown->rowCount(), 4);
        ASSERT_EQ(shown->columnCount(), 2);
        EXPECT_EQ(shown->horizontalHeaderItem(0)->text(), "Column");
        EXPECT_EQ(shown->horizontalHeaderItem(1)->text(), "Value");
        EXPECT_EQ(shown->item(3, 0)->text(), "Name");
        EXPECT_EQ(shown->item(3, 1)->text(), c.name) << c.x;
    }

    // Equal distances: the earlier row.
    auto twins = stations();
    // Column 1 is the easting, so S1 moves to 2000 and the point at 1000 lies 1000 from both S0
    // and S1.
    twins->putString(1, 1, "2000");
    inspector.setTable(twins);
    inspector.extractTable(1000, 0);
    ASSERT_EQ(shown->rowCount(), 4);
    EXPECT_EQ(shown->item(3, 1)->text(), "S0");

    // Without a northing no distance can be formed, and the list comes up empty even though the
    // table has a row.
    auto noNorthing = std::make_shared<Table>("Station", 1);
    noNorthing->column_add("Easting", 6);
    inspector.setTable(noNorthing);
    inspector.extractTable(0, 0);
    EXPECT_EQ(shown->rowCount(), 0);
}

TEST(SimpleTableWidget, AsAUserSeesIt)
{
    auto table = std::make_shared<Table>("Station", 6);
    const int id = table->column_add("StationID", 3);
    const int e = table->column_add("Easting", 6);
    const int n = table->column_add("Northing", 6);
    const int name = table->column_add("Name", 7);
    for (int r = 0; r < 6; ++r) {
        table->putInt64(r, id, 1001 + r);
        table->putString(r, e, std::to_string(512300.0 + 25 * r));
        table->putString(r, n, std::to_string(6843000.5 - 3 * r));
        table->putString(r, name, "Line 7 / " + std::to_string(101 + r));
    }
    SimpleTableWidget widget;
    widget.setTable(table, true, true);
    widget.resize(520, 240);
    widget.show();
    // Lets the pending show and layout events run before the picture is taken.
    QApplication::processEvents();
    const QImage image = widget.grab().toImage();
    // The picture is written only when the environment variable names a folder; the checks below
    // do not depend on it.
    if (const char* dir = std::getenv("VELMORA_SAVE_DRAWINGS")) image.save(QDir(dir).filePath("f71-simple-table.png"));
    EXPECT_EQ(widget.item(5, 3)->text(), "Line 7 / 106");
    // A loose bound on purpose: exact widths vary with the font, but the long names must not be
    // squeezed far below the ID column.
    EXPECT_GT(widget.columnWidth(3), widget.columnWidth(0) / 2);
}

namespace {

// What a widget shows, reduced to plain values so that two widgets can be compared in one step.
struct View {
    std::vector<std::string> cells;
    std::vector<int> widths;
    bool operator==(const View& o) const { return cells == o.cells && widths == o.widths; }
};

// Cells are read row by row. A missing item is recorded as "-", which keeps it apart from an item
// with an empty text, so a refresh that forgets to create an item is noticed.
View viewOf(SimpleTableWidget& w)
{
    View v;
    for (int r = 0; r < w.rowCount(); ++r)
        for (int c = 0; c < w.columnCount(); ++c) v.cells.push_back(w.item(r, c) ? w.item(r, c)->text().toStdString() : "-");
    for (int c = 0; c < w.columnCount(); ++c) v.widths.push_back(w.columnWidth(c));
    return v;
}

}  // namespace

// After each change of one row, or rows appended, the row refresh shows the
// cells and column widths that a whole refresh shows:
// columns widen and shrink again, and a long header keeps its column wide.
TEST(SimpleTableWidget, RowRefreshShowsWhatAWholeRefreshShows)
{
    auto table = std::make_shared<Table>("Jobs", 40);
    const int name = table->column_add("Name", 7);
    const int state = table->column_add("A header longer than any cell", 7);
    const int count = table->column_add("Count", 3);
    for (int r = 0; r < 40; ++r) {
        table->putString(r, name, "job " + std::to_string(r));
        table->putString(r, state, "ok");
        table->putInt64(r, count, r);
    }
    // The widget under test and one that is given the whole table each time,
    // both shown and smaller than the table, so that most rows are out of
    // sight.
    SimpleTableWidget widget;
    // Serves as the reference: whatever it shows after a full setTable is what the row refresh has
    // to match.
    SimpleTableWidget whole;
    for (SimpleTableWidget* w : {&widget, &whole}) {
        w->setTable(table, true, true);
        w->resize(300, 200);
        w->show();
    }
    QApplication::processEvents();

    struct Step {
        const char* what;
        std::function<int64_t()> change;  // the row to refresh
    };
    // The steps run in order on one table and their changes add up: "shrinks back" undoes the long
    // name of "wider", while the long state text in row 39 stays to the end.
    const std::vector<Step> steps = {
        {"unchanged", [&] { return 3; }},
        {"wider", [&] { table->putString(7, name, "a much longer job name than the others"); return 7; }},
        {"out of sight wider", [&] { table->putString(39, state, "ok, and a longer state text than the header"); return 39; }},
        {"shrinks back", [&] { table->putString(7, name, "job 7"); return 7; }},
        {"empty", [&] { table->putString(0, name, ""); return 0; }},
        {"appended", [&] {
             // The new row is not named: -1 points at no existing row, and the refresh must find
             // the added one from the row count. Its state cell is left unset.
             const int64_t r = table->addRow();
             table->putString(r, name, "a new job with a long name, wider still");
             table->putInt64(r, count, 123456789);
             return int64_t(-1);
         }},
        {"two appended", [&] {
             // Here an unchanged row, 5, is named while two others are new, so rows added at the
             // end must appear whichever row is asked for. The table then has 40 + 1 + 2 = 43
             // rows.
             for (int i = 0; i < 2; ++i) table->putString(table->addRow(), name, "j");
             return int64_t(5);
         }},
    };
    for (const Step& step : steps) {
        // The change runs while the argument is worked out, so the table is already altered when
        // the row refresh begins.
        widget.setTableRow(step.change(), true);
        whole.setTable(table, false, true);
        EXPECT_TRUE(viewOf(widget) == viewOf(whole)) << step.what;
        EXPECT_EQ(widget.rowCount(), table->row_count()) << step.what;
    }
    // The long appended name is still in the table, so the first column stays wider than the count
    // column.
    EXPECT_GT(widget.columnWidth(0), widget.columnWidth(2));

    // Fewer rows than shown, or other columns: the whole table is shown.
    table->set_row_count(10);
    // The widget still shows 43 rows while the table has 10, so refreshing row 2 alone would leave
    // 33 stale rows.
    widget.setTableRow(2, true);
    EXPECT_EQ(widget.rowCount(), 10);
    table->column_add("Extra", 7);
    widget.setTableRow(2, true);
    EXPECT_EQ(widget.columnCount(), 4);
    EXPECT_EQ(widget.horizontalHeaderItem(3)->text(), "Extra");
}
