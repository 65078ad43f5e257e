/*
 * Fills one column of the shot and station tables from a delimited text file, by position: a table
 * row takes its value from the imported points around its Easting and Northing. load_file() parses
 * the file into m_importTable, import() checks the request and runs one of three methods, and each
 * method hands fill() a function that turns a position into a value. fill() owns the row loop, the
 * polygon filter and the choice of tables. A model's columns are changed in memory and stored at
 * the end of import(), while a merge writes them within fill().
 */
#include "qt/Database/asciiimportwidget.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/model_base.h"
#include "data/Shared/bounds.h"
#include "data/Shared/hdr.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/nearestpoints.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Database/modelgeometry_columnwidget.h"
#include "qt/MergeManager/databaseactions.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>
#include <iostream>
#include <utility>
#include <vector>

namespace Tarnwick {

namespace {

void critical(QWidget* parent, const QString& title, const QString& text)
{
    AskUser::instance().critical(parent, title, text);
}

}  // namespace

ASCIIImportWidget::ASCIIImportWidget(const std::shared_ptr<Program_Merge>& merge,
                                     const std::shared_ptr<Model_Base>& model)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3), m_merge(merge), m_model(model)
{
    setObjectName("ASCIIImportWidget");
    // A model's tables take precedence, but the merge is needed either way, since the polygon
    // comes from it.
    m_shotTable = m_model ? m_model->table_shot() : m_merge->shot_table();
    m_stationTable = m_model ? m_model->table_station() : m_merge->station_table();
    auto* grid = addGridLayoutWidget(0, 3, 3);
    m_file = new FileSelectorWidget_Grid(grid, 0, "Select ASCII file", true);
    m_file->setParent(this);
    connect(m_file, &FileSelectorWidget_Grid::valueChanged, this, &ASCIIImportWidget::load_file);

    grid->addLabel("Column delimit ", 1, 0);
    auto* delimit = new BoxLayoutWidget(new QHBoxLayout, 3, 3);
    m_radComma = delimit->addRadioButton("Comma", 0, this, SLOT(load_file()));
    m_radSpace = delimit->addRadioButton("Space", 0, this, SLOT(load_file()));
    m_radComma->setChecked(true);
    delimit->addStretch(10);
    grid->addWidget(delimit, 1, 1);
    grid->addPushButton("Load ASCII file", 2, 1, this, SLOT(load_file()));
    m_comboEasting = grid->addLabeledComboStringList("Imported table: Easting column", 3);
    m_comboNorthing = grid->addLabeledComboStringList("Imported table: Northing column", 4);
    m_comboValue = grid->addLabeledComboStringList("Imported table: Value column", 5);
    grid->addLabel(" ", 6, 1);
    m_chkShot = grid->addCheckBox("Modify shot column", 7, 1, this, SLOT(load_combo()));
    m_chkStation = grid->addCheckBox("Modify station column", 8, 1, this, SLOT(load_combo()));
    m_chkShot->setChecked(true);
    m_chkStation->setChecked(true);

    grid->addLabel("Polygon options ", 9, 0);
    auto* polygon = new BoxLayoutWidget(new QHBoxLayout, 3, 3);
    m_radIgnore = polygon->addRadioButton("Ignore");
    m_radInside = polygon->addRadioButton("Modify inside");
    m_radOutside = polygon->addRadioButton("Modify outside");
    m_radIgnore->setChecked(true);
    polygon->addStretch(10);
    grid->addWidget(polygon, 9, 1);
    // Validity is sampled here for the buttons only; fill() asks again, so a polygon that is no
    // longer valid by then is ignored even if its button is still set.
    const bool polygonValid = m_merge->polygon_valid();
    m_radInside->setEnabled(polygonValid);
    m_radOutside->setEnabled(polygonValid);

    m_comboColumn = grid->addLabeledComboStringList("Modify this column", 10);
    m_comboColumn->setEditable(true);
    grid->addLabel("Modification method ", 11, 0);
    auto* method = new BoxLayoutWidget(new QHBoxLayout, 3, 3);
    m_radNearest = method->addRadioButton("Nearest");
    m_radInverse = method->addRadioButton("Inverse square");
    m_radGrid = method->addRadioButton("Grid");
    m_radNearest->setChecked(true);
    method->addStretch(10);
    grid->addWidget(method, 11, 1);
    m_leBinSize = grid->addLabeledLineEdit("Grid interpolation bin size (if used)", "100", 12);
    checkNumberOnAccept(m_leBinSize, QStringLiteral("Grid interpolation bin size (if used)"), 10.0, 10000.0);
    // The bin size matters to the grid method alone, so a bad entry does not hold up the other
    // two.
    askChecksWhile(m_leBinSize, [this] { return m_radGrid->isChecked(); });
    grid->addPushButton("Import data into column", 13, 1, this, SLOT(import()));
    m_progressLabel = grid->addColorLabel(QString(), 14, 0);
    m_progress = new QProgressBar;
    grid->addWidget(m_progress, 14, 1);
    // The first filling of the column list comes last, because it needs both check boxes and
    // m_comboColumn.
    load_combo();
}

ASCIIImportWidget::~ASCIIImportWidget() = default;

void ASCIIImportWidget::load_file()
{
    // Dropped before the new file is looked at, so that an empty or missing file name leaves
    // import() with no table instead of the previous file's.
    m_importTable.reset();
    const std::string text = m_file->text().toStdString();
    const RootPath path = VelmoraAppData::root_path_of(text);
    auto& fs = VelmoraFileSystem::instance();
    QStringList columns;
    if (!text.empty() && fs.file_exists(path)) {
        std::vector<std::string> lines;
        fs.text_read(path, lines, false);
        m_importTable = std::make_shared<Table>("Import", lines, m_radSpace->isChecked(), false);
        columns = ModelGeometry_ColumnWidget::columnsInOrder(m_importTable);
    }
    // Each list keeps its choice where the new columns still hold it.
    for (ComboStringList* combo : {m_comboEasting, m_comboNorthing, m_comboValue}) combo->setStrings(columns);
}

void ASCIIImportWidget::load_combo()
{
    // Both tables: the station table's names the shot table also has, in the
    // station table's order.
    QStringList list;
    // With both boxes ticked only shared names are offered, because fill() writes one name to both
    // tables. With neither ticked the list is empty.
    if (m_chkShot->isChecked() && m_chkStation->isChecked())
        list = DatabaseActions::common_columns(m_shotTable, m_stationTable);
    else if (m_chkShot->isChecked())
        list = ModelGeometry_ColumnWidget::columnsInOrder(m_shotTable);
    else if (m_chkStation->isChecked())
        list = ModelGeometry_ColumnWidget::columnsInOrder(m_stationTable);
    // The current name stays when it is still listed.
    m_comboColumn->setStrings(list);
}

// Works in three stages: refusals and the question, the fill, then the saves of a model. The
// refusals here return before the wait cursor is set, so the single restore near the end balances
// it.
void ASCIIImportWidget::import()
{
    if (!m_importTable) {
        critical(this, "Cannot import", "No imported data");
        return;
    }
    // A file can load and still be of no use: without rows, or with a single column, which cannot
    // hold both a position and a value.
    if (m_importTable->row_count() == 0 || m_importTable->column_count() < 2) {
        critical(this, "Cannot import", "Imported data not valid");
        return;
    }
    const QString column = m_comboColumn->currentText();
    // A column name becomes a column file name: only a plain name is taken,
    // and the record IDs stay as they are.
    if (!path_name_valid(column.toStdString()) || !Program_Merge::id_column_name(column.toStdString())) {
        const QString why = Tools_Qt::nameRefusal(QStringLiteral("Column name"), column.toStdString());
        critical(this, "Cannot import", why.isEmpty() ? QString::fromLatin1(Tools_Qt::kIdColumnRefusal) : why);
        return;
    }
    // A merge's kill and polarity flags change through its kill and polarity
    // edits only.
    const bool flag = Program_Merge::flag_column_name(column.toStdString());
    // With a model the flag names pass, as the write then goes to the model's tables and not to
    // the merge.
    if (!m_model && flag) {
        critical(this, "Cannot import",
                 "Column name not valid: the Killed and Polarity flags change through the kill and polarity edits");
        return;
    }
    // Nothing is asked or modified while the bin size of the grid method is
    // refused on its field.
    if (!fieldsAccepted(m_leBinSize)) return;
    if (!AskUser::instance().question(this, "Database modification", "Ok to modify " + column + "?")) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The first column that cannot be written ends the saves and is told.
    RootPath failed;
    // An invalid path stands for "nothing to report": the methods return one after a full run, and
    // import_grid() also when it has refused the grid with its own message.
    if (m_radGrid->isChecked()) failed = import_grid();
    else if (m_radNearest->isChecked()) failed = import_nearest();
    else if (m_radInverse->isChecked()) failed = import_isq();
    std::cout << "ASCIIImportWidget::import() save... " << std::endl;
    // The merge's columns were stored as they were filled; a model's are
    // stored here.
    for (const auto& [table, name] : m_modifiedColumns) {
        // For a merge the loop ends at once. For a model it ends when an earlier save has failed,
        // so that failed keeps naming the first file.
        if (!m_model || failed.valid()) break;
        const bool shot = table == "Shot";
        std::cout << "ASCIIImportWidget::import() " << (shot ? "m_model Shot " : "m_model Station ") << name
                  << std::endl;
        const std::shared_ptr<TableFileManager> store = shot ? m_model->m_shotStore : m_model->m_stationStore;
        if (store && !store->column_save(shot ? m_model->table_shot() : m_model->table_station(), name, true)) {
            failed = store->save_failure();
            break;
        }
    }
    // Restored before the failure is told, so that the message does not open under the wait
    // cursor.
    QApplication::restoreOverrideCursor();
    if (failed.valid())
        saveLanded(this, QStringLiteral("Import not saved"), QStringLiteral("imported column"), failed, false);
}

// Calls value(x, y, v) for each row that passes the polygon filter and stores v in the chosen
// column; when the call returns false the row keeps what it had. The result is the path that could
// not be written, or an invalid path when all went well.
template <typename ValueAt>
RootPath ASCIIImportWidget::fill(ValueAt value)
{
    const std::string column = m_comboColumn->currentText().toStdString();
    const bool polygonValid = m_merge->polygon_valid();
    // inside and outside can be true only when the polygon was fetched, so the row loop uses it
    // without a null test.
    const bool inside = polygonValid && m_radInside->isChecked();
    const bool outside = polygonValid && m_radOutside->isChecked();
    const auto polygon = polygonValid ? m_merge->polygon() : nullptr;
    // One writer for both routes: called directly on a model's table, or passed to
    // columns_write(), which supplies the table to change.
    const auto write = [&](Table& table) {
        // The indices are looked up per table, since the same name can sit at different positions
        // in the two tables.
        const int32_t colE = table.column_add("Easting", 6);
        const int32_t colN = table.column_add("Northing", 6);
        const int32_t colV = table.column_add(column, 6);
        for (int64_t r = 0; r < table.row_count(); ++r) {
            // The clamp matches the one on the bar's range: rows are counted in 64 bits, the bar
            // takes an int.
            if (r % 100 == 0) m_progress->setValue(static_cast<int>(std::min<int64_t>(r, INT32_MAX)));
            const auto row = static_cast<uint64_t>(r);
            const double x = table.getDouble(row, colE);
            const double y = table.getDouble(row, colN);
            // With "Ignore" chosen both flags are false and no row is skipped.
            if (inside && !polygon->isInside(x, y)) continue;
            if (outside && polygon->isInside(x, y)) continue;
            double v = 0.0;
            if (value(x, y, v)) table.putDouble(row, colV, v);
        }
    };
    RootPath failed;
    const std::pair<QCheckBox*, std::shared_ptr<const Table>> sides[] = {{m_chkShot, m_shotTable},
                                                                         {m_chkStation, m_stationTable}};
    for (const auto& [box, table] : sides) {
        if (!box->isChecked() || !table) continue;
        label_setText_blue(m_progressLabel, "Importing " + QString::fromStdString(table->m_name) + " table");
        m_progress->setRange(0, static_cast<int>(std::min<int64_t>(table->row_count(), INT32_MAX)));
        // import() walks this list afterwards to know which columns of a model to store.
        m_modifiedColumns.emplace_back(table->m_name, column);
        if (m_model) {
            // The handles in sides are const, so the model is asked for its writable table;
            // comparing pointers tells which of the two is meant.
            write(*(table == m_shotTable ? m_model->table_shot() : m_model->table_station()));
        } else if (!m_merge->columns_write(table, {column}, write)) {
            // A refusal names no file: the merge is named.
            failed = m_merge->saveFailure().valid() ? m_merge->saveFailure() : m_merge->m_mergeFolder;
            // A failure on the shot table leaves the station table untouched.
            break;
        }
    }
    m_progress->setValue(0);
    label_setText_black(m_progressLabel, "");
    return failed;
}

// Builds an index for a single question; import_nearest() keeps one index for all rows instead. A
// negative result from the index gives 0.
double ASCIIImportPoints::nearest(double x, double y) const
{
    const int64_t k = NearestPoints(e, n).nearest(x, y);
    return k >= 0 ? v[static_cast<size_t>(k)] : 0.0;
}

// Weights each point by 100 / (d² + 1), d being its distance. The added 1 keeps the weight finite
// for a point right at the position, which then weighs 100 but does not fully decide the result.
// Example: value 10 at distance 0 and value 40 at distance 3 weigh 100 and 10, giving (1000 + 400)
// / 110 = 12.7. Each call visits all points.
double ASCIIImportPoints::inverseSquare(double x, double y) const
{
    double sum = 0.0, weights = 0.0;
    const size_t count = e.size();
    for (size_t k = 0; k < count; ++k) {
        const double dy = y - n[k], dx = x - e[k];
        const double w = 100.0 / (dy * dy + dx * dx + 1.0);
        sum += v[k] * w;
        weights += w;
    }
    // Without points both sums are 0, and the tiny term turns 0 / 0 into 0.
    return sum / (1e-20 + weights);
}

// Centres cell (0, 0) on the minimum corner. The 2 extra cells make room for the rounding in
// cell(): x from 0 to 960 at size 100 gives 9 + 2 = 11 columns, and 960 lands at 9.6 + 0.5 = 10.1,
// index 10, the last one. On false, nx and ny stay 0, so cell() finds nothing.
bool ASCIIImportGrid::setup(const Bounds& x, const Bounds& y, double cellSize)
{
    size = cellSize;
    x0 = x.min;
    y0 = y.min;
    nx = ny = 0;
    if (!x.valid || !y.valid || !(size > 0.0)) return false;
    const double cellsX = std::trunc((x.max - x.min) / size) + 2.0;
    const double cellsY = std::trunc((y.max - y.min) / size) + 2.0;
    // The product is tested as doubles before the casts, so a huge range cannot overflow the
    // 32-bit counts. The negated comparison also turns away NaN.
    if (!std::isfinite(x0) || !std::isfinite(y0) || !(cellsX * cellsY <= double(Interpolator_Geometry::kMaxCells)))
        return false;
    nx = static_cast<int32_t>(cellsX);
    ny = static_cast<int32_t>(cellsY);
    return true;
}

// Picks the cell with the nearest centre: adding 0.5 makes the later truncation round. With x0 = 0
// and size 100, 149 gives 1.99 and cell 1, while 150 gives 2.0 and cell 2. On false, i and j are
// left as they were.
bool ASCIIImportGrid::cell(double x, double y, int32_t& i, int32_t& j) const
{
    const double fi = (x - x0) / size + 0.5, fj = (y - y0) / size + 0.5;
    // Tested on the doubles, because truncation would pull -0.3 into cell 0 and a cast of a value
    // outside the int range is undefined. NaN fails the comparisons and is refused too.
    if (!(fi >= 0.0 && fj >= 0.0 && fi < nx && fj < ny)) return false;
    i = static_cast<int32_t>(fi);
    j = static_cast<int32_t>(fj);
    return true;
}

void ASCIIImportGrid::bin(Interpolator_EmptyGrid& grid, const ASCIIImportPoints& points) const
{
    // The grid's arrays are walked forwards instead of at random: points
    // that fill most cells are first summed per cell in one flat array,
    // scattered points are sorted by cell (a stable radix sort, so that each
    // cell still sums its points in file order).
    const size_t count = points.e.size();
    const size_t cells = static_cast<size_t>(nx) * static_cast<size_t>(ny);
    const auto rows = static_cast<uint32_t>(ny);
    std::vector<uint32_t> key, order;
    key.reserve(count);
    order.reserve(count);
    for (size_t k = 0; k < count; ++k) {
        int32_t i = 0, j = 0;
        if (!cell(points.e[k], points.n[k], i, j)) continue;
        // The key numbers the cells along j first, so division by rows gives back i and the
        // remainder j: with 12 rows, cell (3, 5) is 41, and 41 / 12 is 3 remainder 5. order keeps
        // the point's own index, since skipped points shift the positions.
        key.push_back(static_cast<uint32_t>(i) * rows + static_cast<uint32_t>(j));
        order.push_back(static_cast<uint32_t>(k));
    }
    const size_t used = key.size();
    // The flat array is used from one point per four cells upwards, for example 250 points in 1000
    // cells. Below that, the sweep over all cells would mostly meet empty ones.
    if (4 * used >= cells) {
        std::vector<std::pair<float, float>> sums(cells, {0.0f, 0.0f});
        for (size_t k = 0; k < used; ++k) {
            auto& [sum, n] = sums[key[k]];
            sum += static_cast<float>(points.v[order[k]]);
            n += 1.0f;
        }
        // A cell is handed over once, as the mean of its points with their number as weight.
        // Skipping empty cells also avoids a division by zero.
        for (size_t c = 0; c < cells; ++c)
            if (sums[c].second > 0.0f)
                grid.add(static_cast<int32_t>(c / rows), static_cast<int32_t>(c % rows),
                         sums[c].first / sums[c].second, sums[c].second);
        return;
    }
    std::vector<uint32_t> key2(used), order2(used);
    constexpr uint32_t kBits = 10, kBuckets = 1u << kBits;
    std::vector<size_t> start(kBuckets);
    // Three passes of 10 bits cover the 2^30 cells a grid may have.
    for (uint32_t shift : {0u, kBits, 2 * kBits}) {
        std::fill(start.begin(), start.end(), 0);
        for (size_t k = 0; k < used; ++k) ++start[(key[k] >> shift) & (kBuckets - 1)];
        size_t at = 0;
        // Turns counts into start positions: exchange() stores the running total in the bucket and
        // returns the old count, which moves the total on. Counts 3, 0, 2 become starts 0, 3, 3.
        for (size_t& s : start) at += std::exchange(s, at);
        for (size_t k = 0; k < used; ++k) {
            // Taking the next free slot of the bucket in reading order keeps equal digits in their
            // present order. The passes run from the lowest digit up and depend on this.
            const size_t to = start[(key[k] >> shift) & (kBuckets - 1)]++;
            key2[to] = key[k];
            order2[to] = order[k];
        }
        key.swap(key2);
        order.swap(order2);
    }
    for (size_t k = 0; k < used; ++k)
        grid.add(static_cast<int32_t>(key[k] / rows), static_cast<int32_t>(key[k] % rows),
                 static_cast<float>(points.v[order[k]]), 1.0f);
}

// Copies the three chosen columns out once, so that the methods work on plain arrays. Needs
// m_importTable, which import() has checked; the three arrays have equal length, one entry per
// table row.
ASCIIImportPoints ASCIIImportWidget::points()
{
    ASCIIImportPoints p;
    Table& t = *m_importTable;
    const int32_t e = t.column_add(m_comboEasting->currentText().toStdString(), 6);
    const int32_t n = t.column_add(m_comboNorthing->currentText().toStdString(), 6);
    const int32_t v = t.column_add(m_comboValue->currentText().toStdString(), 6);
    const auto rows = static_cast<size_t>(std::max<int64_t>(t.row_count(), 0));
    p.e.resize(rows);
    p.n.resize(rows);
    p.v.resize(rows);
    for (size_t r = 0; r < rows; ++r) {
        p.e[r] = t.getDouble(r, e);
        p.n[r] = t.getDouble(r, n);
        p.v[r] = t.getDouble(r, v);
    }
    return p;
}

RootPath ASCIIImportWidget::import_nearest()
{
    // The nearest point by squared distance, the first of equally near
    // ones; 0 without points.
    const ASCIIImportPoints p = points();
    // Built once for the whole run. The function below refers to p and this index by reference,
    // which holds because fill() finishes before they go out of scope.
    const NearestPoints index(p.e, p.n);
    return fill([&](double x, double y, double& out) {
        const int64_t k = index.nearest(x, y);
        out = k >= 0 ? p.v[static_cast<size_t>(k)] : 0.0;
        return true;
    });
}

RootPath ASCIIImportWidget::import_isq()
{
    const ASCIIImportPoints p = points();
    return fill([&](double x, double y, double& out) {
        out = p.inverseSquare(x, y);
        // No distance limit applies: each row that the polygon lets through is written, however
        // far away the points are.
        return true;
    });
}

RootPath ASCIIImportWidget::import_grid()
{
    label_setText_blue(m_progressLabel, "Prepping bin...");
    const ASCIIImportPoints p = points();
    Table& t = *m_importTable;
    auto xRange = t.column_range(m_comboEasting->currentText().toStdString(), false);
    auto yRange = t.column_range(m_comboNorthing->currentText().toStdString(), false);
    const std::pair<QCheckBox*, std::shared_ptr<const Table>> sides[] = {{m_chkShot, m_shotTable},
                                                                         {m_chkStation, m_stationTable}};
    for (const auto& [box, table] : sides) {
        if (!box->isChecked() || !table) continue;
        // The ticked tables widen the range, so that rows lying beyond the imported points still
        // find a cell.
        xRange->merge(table->column_range("Easting", false));
        yRange->merge(table->column_range("Northing", false));
    }
    xRange->expand(3.0);
    yRange->expand(3.0);
    const double c = acceptedNumber(m_leBinSize);
    ASCIIImportGrid layout;
    // A grid that cannot be held (or no range at all) fills nothing.
    if (!layout.setup(*xRange, *yRange, c)) {
        // The user is told here, and the invalid path returned keeps import() from adding a
        // message about a failed save.
        critical(this, "Cannot import", "Grid not valid for these data");
        return {};
    }
    auto grid = Interpolator_EmptyGrid::create(layout.nx, layout.ny, true);
    layout.bin(*grid, p);
    const auto values = grid->compute(20, true);
    return fill([&](double x, double y, double& out) {
        int32_t i = 0, j = 0;
        // A row outside the layout, or one whose position is NaN, keeps its old value.
        if (!layout.cell(x, y, i, j)) return false;
        // The cell's value is taken as it stands, without blending between neighbours, so rows in
        // the same cell receive the same value.
        out = values->get(i, j);
        return true;
    });
}

}  // namespace Tarnwick
