/*
 * Fills one column in an in-memory copy of an editor table, then writes it to the database by row
 * ID. The ASCII imports share asciiImport, which asks for the names, loads target and source,
 * checks their columns and hands both to one of three static fills. The fills touch only the Table
 * they are given, so the database changes only when writeBack runs after them. The model import
 * takes its values from an interpolator instead and repeats the same load, fill and write for each
 * chosen table. Column lists, the record of modified columns and the databaseModified signal are
 * updated after the writing, so listeners see stored data.
 */
#include "qt/Database/sqlitewidget.h"

// The coordinate-based and line/point imports of the SQLite table editor: a
// column of the active table filled from a table of the merge's ASCII import
// database (by position on a grid, by nearest point, or by line and point) or
// from a model column, then written back into the editor's database.

#include "data/Shared/interpolators.h"
#include "data/Shared/nearestpoints.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Sqlite/sqliteshared.h"
#include "data/Sqlite/sqlitewrapper.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Database/modelgeometry_columnwidget.h"
#include "qt/Database/refractionproject_columnwidget.h"
#include "qt/Database/sqlitetablecolumnselector.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/widgetdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <map>
#include <utility>

namespace Tarnwick {

namespace {

// An empty name matches nothing, so an empty choice from the dialog ends the import at the checks
// in asciiImport instead of reaching a fill.
bool hasColumnNoCase(const std::vector<std::string>& names, const std::string& name)
{
    return !name.empty() && std::any_of(names.begin(), names.end(),
                                        [&](const std::string& n) { return string_equal_nocase(n, name); });
}

// Truncated toward zero as int() would, for a count that is finite and not
// above `limit`; the limit otherwise.
int32_t cellCount(double f, int32_t limit)
{
    // The negated comparison also catches a value that is not a number, which would pass a plain f
    // < 0 test and reach the cast.
    if (!(f >= 0.0)) return 1;
    // Compared as doubles before the cast, because converting a double beyond the int32 range is
    // undefined behaviour.
    if (f >= static_cast<double>(limit)) return limit;
    return static_cast<int32_t>(f);
}

// The cell of a coordinate, int((v - origin) / u + 0.5); -1 when it lies
// outside 0..n-1 or is not a number.
int32_t cellOf(double v, double origin, double u, int32_t n)
{
    // Adding 0.5 centres cell i on origin + i * u. With origin -4 and u 2, v = 6.9 gives f = 5.95
    // and cell 5, centred on 6, while v = 7 gives f = 6 and cell 6, centred on 8.
    const double f = (v - origin) / u + 0.5;
    // The cast truncates toward zero, so f between -1 and 0 also lands in cell 0: with origin 0
    // and u 2, v = -2 gives f = -0.5 and cell 0, while v = -3 gives f = -1 and is outside.
    if (!(f > -1.0) || f >= static_cast<double>(n)) return -1;
    return static_cast<int32_t>(f);
}

// The same cell clamped into 0..n-1 (a value that is not a number gives 0).
int32_t clampedCellOf(double v, double origin, double u, int32_t n)
{
    const double f = (v - origin) / u + 0.5;
    if (!(f > 0.0)) return 0;
    // Tested before the cast, so a coordinate far beyond the grid gives the last cell without an
    // overflowing conversion.
    if (f >= static_cast<double>(n - 1)) return n - 1;
    return static_cast<int32_t>(f);
}

}  // namespace

// ---- fills ------------------------------------------------------------------------------

SqliteWidget::ImportGrid SqliteWidget::importGrid(double xmin, double xmax, double ymin, double ymax)
{
    // For an area of 0..2000 by 0..500 the cell size is max(2, 0.5) = 2 and the origin is (-4,
    // -4). Then nx = 2008 / 2 + 1 = 1005 and ny = 508 / 2 + 1 = 255. The rows at x = 0 and x =
    // 2000 fall into cells 2 and 1002, which leaves two margin cells on either side.
    ImportGrid g;
    // One cell size serves both axes, so cells are square and the shorter side simply gets fewer
    // of them.
    double u = std::max((xmax - xmin) / kGridCells, (ymax - ymin) / kGridCells);
    // All rows at one place (or no finite extent): no grid follows from the
    // area, so cells of one length unit.
    if (!(u > 0.0) || !std::isfinite(u)) u = kUnitCellSize;
    g.cellSize = u;
    g.x0 = xmin - kGridMargin * u;
    g.y0 = ymin - kGridMargin * u;
    // The cell count of the longer side plus both margins, plus one because cells are centred on
    // both ends of the range. Capping at limit - 1 before adding 1 keeps rounding in the division
    // from pushing a side past this size.
    const int32_t limit = kGridCells + 2 * kGridMargin + 1;
    g.nx = cellCount((xmax - g.x0 + kGridMargin * u) / u, limit - 1) + 1;
    g.ny = cellCount((ymax - g.y0 + kGridMargin * u) / u, limit - 1) + 1;
    return g;
}

void SqliteWidget::fillFromGrid(const std::shared_ptr<Table>& target, const std::string& column,
                                const std::shared_ptr<Table>& source, const std::string& easting,
                                const std::string& northing, const std::string& value)
{
    // The target must have both coordinate columns, since the indexes are used below without a
    // test; asciiImport checks this before it calls.
    const int32_t tx = target->column_index(Hdr::Easting, -1);
    const int32_t ty = target->column_index(Hdr::Northing, -1);
    const int32_t c = target->column_add(column, ColumnType::Double);
    const auto rows = static_cast<uint64_t>(target->row_count());
    // The initialisers run left to right, so both minima start at plus infinity and both maxima at
    // minus infinity, and the first finite row replaces all four.
    double xmin = std::numeric_limits<double>::infinity(), xmax = -xmin, ymin = xmin, ymax = -xmin;
    for (uint64_t r = 0; r < rows; ++r) {
        const double x = target->getDouble(r, tx), y = target->getDouble(r, ty);
        // A row counts only when both coordinates are finite, so the x and y ranges come from the
        // same rows.
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        xmin = std::min(xmin, x);
        xmax = std::max(xmax, x);
        ymin = std::min(ymin, y);
        ymax = std::max(ymax, y);
    }
    // Still inverted only when no row had finite coordinates. The zero extent then makes
    // importGrid return a 5 by 5 grid of unit cells, and the last loop gives every row kNoValue.
    if (xmin > xmax) xmin = xmax = ymin = ymax = 0.0;
    const ImportGrid g = importGrid(xmin, xmax, ymin, ymax);

    Interpolator_EmptyGrid grid(g.nx, g.ny, true);
    const int32_t se = source->column_index(easting, -1);
    const int32_t sn = source->column_index(northing, -1);
    const int32_t sv = source->column_index(value, -1);
    if (se >= 0 && sn >= 0 && sv >= 0) {
        for (uint64_t r = 0; r < static_cast<uint64_t>(source->row_count()); ++r) {
            const float v = source->getFloat(r, sv);
            // A value that is not finite is left out here, before it can enter the grid and spread
            // through the fill and the smoothing.
            if (!std::isfinite(v)) continue;
            const int32_t i = cellOf(source->getDouble(r, se), g.x0, g.cellSize, g.nx);
            const int32_t j = cellOf(source->getDouble(r, sn), g.y0, g.cellSize, g.ny);
            // The grid spans the target rows, not the source, so source points beyond its margin
            // are dropped rather than pulled onto the edge cells. Each accepted value enters with
            // weight 1.
            if (i >= 0 && j >= 0) grid.add(i, j, v, 1.0f);
        }
    }
    // Filling comes before smoothing, so that the smoothing works on the filled grid rather than
    // on the sparsely occupied one.
    const std::shared_ptr<Array_Float_2D> filled = grid.compute(kGridFillWindow, false);
    filled->smooth(kGridSmoothCells);
    for (uint64_t r = 0; r < rows; ++r) {
        const double x = target->getDouble(r, tx), y = target->getDouble(r, ty);
        if (!std::isfinite(x) || !std::isfinite(y)) {
            target->putDouble(r, c, kNoValue);
            continue;
        }
        // The bounds are those of the array being read, and clamping keeps the index inside it.
        // Each row takes the value of its own cell, with no interpolation between cells, so rows
        // in one cell get equal values.
        const int32_t i = clampedCellOf(x, g.x0, g.cellSize, filled->length1);
        const int32_t j = clampedCellOf(y, g.y0, g.cellSize, filled->length2);
        target->putDouble(r, c, filled->get(i, j));
    }
}

void SqliteWidget::fillFromNearest(const std::shared_ptr<Table>& target, const std::string& column,
                                   const std::shared_ptr<Table>& source, const std::string& easting,
                                   const std::string& northing, const std::string& value)
{
    const int32_t tx = target->column_index(Hdr::Easting, -1);
    const int32_t ty = target->column_index(Hdr::Northing, -1);
    const int32_t c = target->column_add(column, ColumnType::Int32);
    const int32_t se = source->column_index(easting, -1);
    const int32_t sn = source->column_index(northing, -1);
    const int32_t sv = source->column_index(value, -1);
    // Three parallel arrays in source row order: the position k that the search returns indexes v
    // directly. They stay empty when a source column is missing, and each row then gets kNoValue.
    std::vector<double> e, n;
    std::vector<int32_t> v;
    if (se >= 0 && sn >= 0 && sv >= 0) {
        const auto count = static_cast<uint64_t>(source->row_count());
        e.resize(count);
        n.resize(count);
        v.resize(count);
        for (uint64_t k = 0; k < count; ++k) {
            e[k] = source->getDouble(k, se);
            n[k] = source->getDouble(k, sn);
            v[k] = source->getInt32(k, sv);
        }
    }
    // Built once before the loop, so the rows share one search structure.
    const NearestPoints index(e, n);
    const int64_t rows = target->row_count();
    for (int64_t r = 0; r < rows; ++r) {
        // Progress is printed at row 0 and then at each multiple of kProgressRows: for 25000 rows,
        // at 0, 10000 and 20000.
        if (r % kProgressRows == 0)
            std::cout << "coord_AsciiImport_Database_NN " << " r1 " << r << " of " << rows << std::endl;
        const auto row = static_cast<uint64_t>(r);
        const int64_t k = index.nearest(target->getDouble(row, tx), target->getDouble(row, ty));
        const int32_t found = k < 0 ? static_cast<int32_t>(kNoValue) : v[static_cast<size_t>(k)];
        target->putInt32(row, c, found);
    }
}

void SqliteWidget::fillFromLinePoint(const std::shared_ptr<Table>& target, const std::string& column,
                                     const std::shared_ptr<Table>& source, const std::string& line,
                                     const std::string& point, const std::string& value)
{
    const int32_t tl = target->column_index(Hdr::LineNumber, -1);
    const int32_t tp = target->column_index(Hdr::PointNumber, -1);
    const int32_t c = target->column_add(column, ColumnType::Double);
    const int32_t sl = source->column_index(line, -1);
    const int32_t sp = source->column_index(point, -1);
    // Resolved once: a value column the source lacks reads as a never
    // written cell in every row.
    const int32_t sv = source->column_index(value, -1);
    // Keyed by the pair of int32 line and point. Assignment through operator[] overwrites, so with
    // source rows (101, 5, 2.5) and (101, 5, 3.0) a target row 101/5 gets 3.0, while 101/6, absent
    // from the source, gets kNoValue.
    std::map<std::pair<int32_t, int32_t>, double> values;
    if (sl >= 0 && sp >= 0)
        for (uint64_t r = 0; r < static_cast<uint64_t>(source->row_count()); ++r)
            values[{source->getInt32(r, sl), source->getInt32(r, sp)}] =
                sv >= 0 ? source->getDouble(r, sv) : IColumn::kMissing;
    for (uint64_t r = 0; r < static_cast<uint64_t>(target->row_count()); ++r) {
        const auto it = values.find({target->getInt32(r, tl), target->getInt32(r, tp)});
        target->putDouble(r, c, it == values.end() ? kNoValue : it->second);
    }
}

// ---- write-back ---------------------------------------------------------------------------

bool SqliteWidget::writeBack(const std::shared_ptr<Table>& table, const std::string& tableName,
                             const std::string& column)
{
    // Rows are matched by this column, for example "ShotID" for the table "Shot", so the table
    // passed in must carry it. The callers here load their target with SELECT * for that reason as
    // well.
    const std::string id = tableName + "ID";
    // An open database means geometry mode, and the write must go through that shared connection;
    // in file mode the file is named instead.
    if (m_database) return m_database->writeColumn(table, tableName, column, id, kAddedDefault);
    return SqliteShared::instance().writeColumn(m_fileNameGeomDB, table, tableName, column, id, kAddedDefault);
}

bool SqliteWidget::importNameAccepted(const std::string& name)
{
    if (path_name_valid(name)) return true;
    AskUser::instance().critical(this, "Cannot import", Tools_Qt::nameRefusal(QStringLiteral("Column name"), name));
    return false;
}

// ---- the ASCII import database imports -------------------------------------------------------

void SqliteWidget::coord_AsciiImport_Database() { asciiImport(AsciiImport::Grid); }

// Starting with Nearest shows no method box in the dialog. The same fill is also reached from the
// grid import when its second method is chosen.
void SqliteWidget::coord_AsciiImport_Database_NN() { asciiImport(AsciiImport::Nearest); }

void SqliteWidget::linepoint_AsciiImport_Database() { asciiImport(AsciiImport::LinePoint); }

// Every early return comes before the wait cursor is set and before the database is written, so a
// cancelled or refused import leaves the database as it was.
void SqliteWidget::asciiImport(AsciiImport kind)
{
    // Taken before kind may change below. It stays right because the only change is from Grid to
    // Nearest, and both use coordinates.
    const bool linePoint = kind == AsciiImport::LinePoint;
    const QStringList labels = linePoint ? QStringList{"LineNumber", "PointNumber", "Value"}
                                         : QStringList{"Easting", "Northing", "Value"};
    auto* form = new GridLayoutWidget(3, 3);
    QLineEdit* name = form->addLabeledLineEdit("Modify (or create) this column", "", 0);
    // Declared before the dialog, so that it outlives the controls it feeds.
    SqliteTableColumnSelector selector(form, 1, labels);
    selector.setDatabase(m_asciiImportDatabase);
    RadioBox* method = nullptr;
    // Only the grid import offers the choice; for the other kinds method stays null, which the
    // test after the dialog relies on.
    if (kind == AsciiImport::Grid)
        method = form->addLabeledRadioBox("Interpolation method", {"Grid-based interpolation", "Nearest"},
                                          selector.nextRow);
    WidgetDialog dialog(this, linePoint ? "Import using LineNumber/PointNumber" : "Import using Easting, Northing",
                        form);
    dialog.exec();
    if (!dialog.m_accepted) return;
    // Index 1 is "Nearest" in the list given to the radio box, so the order of those two labels
    // matters.
    if (method && method->currentIndex() == 1) kind = AsciiImport::Nearest;

    const std::string tableName = m_comboTables->currentText().toStdString();
    const std::string column = name->text().trimmed().toStdString();
    const std::string sourceName = selector.tableName();
    const std::string first = selector.columnName(0), second = selector.columnName(1),
                      value = selector.columnName(2);
    if (!importNameAccepted(column) || tableName.empty()) return;
    const std::shared_ptr<Table> target = runQuery(tableName, "SELECT * FROM " + SqliteShared::sql_name(tableName));
    SqliteShared& sqlite = SqliteShared::instance();
    // An empty list stands for no chosen table or one without columns. An empty source table then
    // takes the place of the query, and the column checks below end the import.
    const std::vector<std::string> sourceColumns =
        sourceName.empty() ? std::vector<std::string>() : sqlite.columns_ordered(m_asciiImportDatabase, sourceName);
    const std::shared_ptr<Table> source =
        sourceColumns.empty() ? std::make_shared<Table>(sourceName, 0)
                              : sqlite.extractData(m_asciiImportDatabase, sourceName,
                                                   "SELECT * FROM " + SqliteShared::sql_name(sourceName));

    if (linePoint) {
        if (!target->column_exists(Hdr::LineNumber) || !target->column_exists(Hdr::PointNumber)) return;
        const char* tag = "SqliteWidget::linepoint_AsciiImport_Database() ";
        std::cout << tag << "table " << sourceName << std::endl;
        std::cout << tag << "line " << first << std::endl;
        std::cout << tag << "point " << second << std::endl;
        std::cout << tag << "value " << value << std::endl;
        // Prints the column's index in the source, or -9999 when it is not found.
        std::cout << tag << "coll2 " << source->column_index(first, -9999) << std::endl;
        std::cout << tag << "colp2 " << source->column_index(second, -9999) << std::endl;
        // The value column is not required here, unlike in the coordinate branch:
        // fillFromLinePoint stores IColumn::kMissing for matched rows when it is absent.
        if (!hasColumnNoCase(sourceColumns, first) || !hasColumnNoCase(sourceColumns, second)) return;
    } else {
        // Both fills by position read these two columns of the target by index without a further
        // test.
        if (!target->column_exists(Hdr::Easting) || !target->column_exists(Hdr::Northing)) return;
        if (!hasColumnNoCase(sourceColumns, first) || !hasColumnNoCase(sourceColumns, second) ||
            !hasColumnNoCase(sourceColumns, value))
            return;
    }
    // Nothing to fill: no column is added either.
    if (target->row_count() == 0) return;

    // Override cursors form a stack, so each set needs its restore. Keep returns out of the
    // stretch up to restoreOverrideCursor, or the wait cursor stays on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (kind == AsciiImport::Grid) fillFromGrid(target, column, source, first, second, value);
    if (kind == AsciiImport::Nearest) fillFromNearest(target, column, source, first, second, value);
    if (kind == AsciiImport::LinePoint) fillFromLinePoint(target, column, source, first, second, value);
    const bool written = writeBack(target, tableName, column);
    QApplication::restoreOverrideCursor();
    // writeBack has already reported the failure, so the lists, the record and the signal are left
    // alone.
    if (!written) return;
    reloadColNames();
    recordModifiedColumn(tableName, column);
    Q_EMIT databaseModified();
}

// ---- model and merge columns -------------------------------------------------------------------

void SqliteWidget::coord_AsciiImport_Tomo()
{
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* chooser = new ModelGeometry_ColumnWidget("Select column from model database", true, true, true, true);
    panel->addWidget(chooser, 0);
    panel->addSpacing(30);
    auto* grid = panel->addGridLayoutWidget(0, 3, 3);
    QLineEdit* name = grid->addLabeledLineEdit("Modify (or create) this column", "", 0);
    QCheckBox* updateShots = nullptr;
    QCheckBox* updateStations = nullptr;
    // The boxes exist only when the table list held both tables; otherwise the pointers stay null
    // and offer treats them as not ticked.
    if (m_shotAndStation) {
        updateShots = grid->addCheckBox("Update the shot table", 1, 1);
        updateStations = grid->addCheckBox("Update the station table", 2, 1);
        updateShots->setChecked(true);
        updateStations->setChecked(true);
    }
    WidgetDialog dialog(this, "Import using a Model geometry database", panel);
    dialog.exec();
    if (!dialog.m_accepted || !chooser->selectionComplete()) return;
    const std::string column = name->text().trimmed().toStdString();
    if (!importNameAccepted(column)) return;

    std::string active = m_comboTables->currentText().toStdString();
    bool activeListed = false;
    std::vector<std::string> targets;
    // Adds the table when its box is ticked and notes whether it is the active one, so that the
    // active table is not filled twice.
    const auto offer = [&](QCheckBox* box, const char* table) {
        if (!box || !box->isChecked()) return;
        targets.emplace_back(table);
        if (active == table) activeListed = true;
    };
    offer(updateShots, "Shot");
    offer(updateStations, "Station");
    // An active table with a name longer than two characters is filled whether or not a box names
    // it. With both boxes ticked, active "Shot" gives Shot, Station, and active "Source" gives
    // Shot, Station, Source.
    if (active.size() > 2 && !activeListed) targets.push_back(active);

    QApplication::setOverrideCursor(Qt::WaitCursor);
    importGeomCoord(chooser->columnInterpolator(), column, targets);
    QApplication::restoreOverrideCursor();
}

void SqliteWidget::importGeomCoord(const std::shared_ptr<Interpolator2D>& interpolator, const std::string& column,
                                   const std::vector<std::string>& tableNames)
{
    // Each table is loaded, filled and written on its own, so one that is skipped or fails to
    // write does not stop those after it.
    for (const std::string& tableName : tableNames) {
        const std::string sql = "SELECT * FROM " + SqliteShared::sql_name(tableName);
        const std::shared_ptr<Table> target = runQuery(tableName, sql);
        if (!target->column_exists(Hdr::Easting) || !target->column_exists(Hdr::Northing)) continue;
        if (target->row_count() == 0) continue;
        const int32_t c = target->column_add(column, ColumnType::Double);
        std::cout << "SqliteWidget::importGeomCoord() sql " << sql << std::endl;
        const int32_t tx = target->column_index(Hdr::Easting, -1);
        const int32_t ty = target->column_index(Hdr::Northing, -1);
        // Without an interpolator every row gets kNoValue, and the column is still written back.
        for (uint64_t r = 0; r < static_cast<uint64_t>(target->row_count()); ++r)
            target->putDouble(r, c,
                              interpolator ? interpolator->nearest(target->getDouble(r, tx), target->getDouble(r, ty))
                                           : kNoValue);
        std::cout << "SqliteWidget::importGeomCoord() confirmColumn_Float64 " << std::endl;
        // Only a column that was really written is recorded as modified.
        if (writeBack(target, tableName, column)) recordModifiedColumn(tableName, column);
    }
    // Refreshed once after all tables, even when none was written. The query runs last, so the
    // result table is read after the writes.
    reloadColNames();
    Q_EMIT databaseModified();
    loadSQL();
}

// Reached from no control: the dialog of a merge column import, which changes
// nothing.
void SqliteWidget::coord_AsciiImport_Project()
{
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    panel->addWidget(new RefractionProject_ColumnWidget, 0);
    panel->addSpacing(30);
    auto* grid = panel->addGridLayoutWidget(0, 3, 3);
    grid->addLabeledLineEdit("Modify (or create) this column", "", 0);
    grid->addCheckBox("Update the shot table", 1, 1)->setChecked(true);
    grid->addCheckBox("Update the station table", 2, 1)->setChecked(true);
    WidgetDialog dialog(this, "Import using a Merge geometry database", panel);
    dialog.exec();
}

}  // namespace Tarnwick
