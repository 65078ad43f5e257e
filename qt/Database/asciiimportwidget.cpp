#include "qt/Database/asciiimportwidget.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/model_base.h"
#include "data/Shared/bounds.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/MergeManager/databaseactions.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/tools_qt.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {

void critical(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
    box.exec();
}

// The names in column order.
std::vector<std::string> columnsInOrder(const std::shared_ptr<Table>& table)
{
    std::vector<std::string> out;
    if (table)
        for (int32_t c = 0; c < table->column_count(); ++c) out.push_back(table->column_name(c));
    return out;
}

}  // namespace

ASCIIImportWidget::ASCIIImportWidget(const std::shared_ptr<Program_Merge>& merge,
                                     const std::shared_ptr<Model_Base>& model)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3), m_merge(merge), m_model(model)
{
    setObjectName("ASCIIImportWidget");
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
    grid->addPushButton("Import data into column", 13, 1, this, SLOT(import()));
    m_progressLabel = grid->addColorLabel(QString(), 14, 0);
    m_progress = new QProgressBar;
    grid->addWidget(m_progress, 14, 1);
    load_combo();
}

ASCIIImportWidget::~ASCIIImportWidget() = default;

void ASCIIImportWidget::load_file()
{
    m_importTable.reset();
    const std::string path = m_file->text().toStdString();
    auto& fs = VelmoraFileSystem::instance();
    QStringList columns;
    if (!path.empty() && fs.file_exists(path)) {
        std::vector<std::string> lines;
        fs.text_read(path, lines, false);
        m_importTable = std::make_shared<Table>("Import", lines, m_radSpace->isChecked(), false);
        columns = Tools_Qt::toStringList(columnsInOrder(m_importTable));
    }
    // Each list keeps its choice where the new columns still hold it.
    for (ComboStringList* combo : {m_comboEasting, m_comboNorthing, m_comboValue}) combo->setStrings(columns);
}

void ASCIIImportWidget::load_combo()
{
    // Both tables: the station table's names the shot table also has, in the
    // station table's order.
    QStringList list;
    if (m_chkShot->isChecked() && m_chkStation->isChecked())
        list = DatabaseActions::common_columns(m_shotTable, m_stationTable);
    else if (m_chkShot->isChecked())
        list = Tools_Qt::toStringList(columnsInOrder(m_shotTable));
    else if (m_chkStation->isChecked())
        list = Tools_Qt::toStringList(columnsInOrder(m_stationTable));
    // The current name stays when it is still listed.
    m_comboColumn->setStrings(list);
}

void ASCIIImportWidget::import()
{
    if (!m_importTable) {
        critical(this, "Cannot import", "No imported data");
        return;
    }
    if (m_importTable->row_count() == 0 || m_importTable->column_count() < 2) {
        critical(this, "Cannot import", "Imported data not valid");
        return;
    }
    const QString column = m_comboColumn->currentText();
    // A column name becomes a column file name: only a plain name is taken,
    // and the record IDs stay as they are.
    if (!path_name_valid(column.toStdString()) || !Program_Merge::id_column_name(column.toStdString())) {
        critical(this, "Cannot import", "Column name not valid");
        return;
    }
    if (!AskUser::instance().question(this, "Database modification", "Ok to modify " + column + "?")) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (m_radGrid->isChecked()) import_grid();
    else if (m_radNearest->isChecked()) import_nearest();
    else if (m_radInverse->isChecked()) import_isq();
    std::cout << "ASCIIImportWidget::import() save... " << std::endl;
    for (const auto& [table, name] : m_modifiedColumns) {
        const bool shot = table == "Shot";
        if (m_model) {
            std::cout << "ASCIIImportWidget::import() " << (shot ? "m_model Shot " : "m_model Station ") << name
                      << std::endl;
            const auto& store = shot ? m_model->m_shotStore : m_model->m_stationStore;
            if (store) store->column_save(shot ? m_shotTable : m_stationTable, name, true);
        } else {
            std::cout << "ASCIIImportWidget::import() " << " " << table << " " << name << std::endl;
            std::cout << "ASCIIImportWidget::import() " << (shot ? "project Shot " : "project Station ") << name
                      << std::endl;
            const auto& store = shot ? m_merge->m_shotTableFiles : m_merge->m_stationTableFiles;
            if (store) store->column_save(shot ? m_shotTable : m_stationTable, name, true);
        }
    }
    QApplication::restoreOverrideCursor();
}

template <typename ValueAt>
void ASCIIImportWidget::fill(ValueAt value)
{
    const std::string column = m_comboColumn->currentText().toStdString();
    const bool polygonValid = m_merge->polygon_valid();
    const bool inside = polygonValid && m_radInside->isChecked();
    const bool outside = polygonValid && m_radOutside->isChecked();
    const auto polygon = polygonValid ? m_merge->polygon() : nullptr;
    const std::pair<QCheckBox*, std::shared_ptr<Table>> sides[] = {{m_chkShot, m_shotTable},
                                                                   {m_chkStation, m_stationTable}};
    for (const auto& [box, table] : sides) {
        if (!box->isChecked() || !table) continue;
        label_setText_blue(m_progressLabel, "Importing " + QString::fromStdString(table->m_name) + " table");
        m_progress->setRange(0, static_cast<int>(std::min<int64_t>(table->row_count(), INT32_MAX)));
        m_modifiedColumns.emplace_back(table->m_name, column);
        const int32_t colE = table->column_add("Easting", 6);
        const int32_t colN = table->column_add("Northing", 6);
        const int32_t colV = table->column_add(column, 6);
        for (int64_t r = 0; r < table->row_count(); ++r) {
            if (r % 100 == 0) m_progress->setValue(static_cast<int>(std::min<int64_t>(r, INT32_MAX)));
            const auto row = static_cast<uint64_t>(r);
            const double x = table->getDouble(row, colE);
            const double y = table->getDouble(row, colN);
            if (inside && !polygon->isInside(x, y)) continue;
            if (outside && polygon->isInside(x, y)) continue;
            double v = 0.0;
            if (value(x, y, v)) table->putDouble(row, colV, v);
        }
    }
    m_progress->setValue(0);
    label_setText_black(m_progressLabel, "");
}

void ASCIIImportWidget::import_nearest()
{
    Table& t = *m_importTable;
    const int32_t e = t.column_add(m_comboEasting->currentText().toStdString(), 6);
    const int32_t n = t.column_add(m_comboNorthing->currentText().toStdString(), 6);
    const int32_t v = t.column_add(m_comboValue->currentText().toStdString(), 6);
    fill([&](double x, double y, double& out) {
        double best = 1e50;
        out = 0.0;
        for (int64_t k = 0; k < t.row_count(); ++k) {
            const auto row = static_cast<uint64_t>(k);
            const double dy = y - t.getDouble(row, n), dx = x - t.getDouble(row, e);
            const double d = dy * dy + dx * dx;
            if (d < best) {
                best = d;
                out = t.getDouble(row, v);
            }
        }
        return true;
    });
}

void ASCIIImportWidget::import_isq()
{
    Table& t = *m_importTable;
    const int32_t e = t.column_add(m_comboEasting->currentText().toStdString(), 6);
    const int32_t n = t.column_add(m_comboNorthing->currentText().toStdString(), 6);
    const int32_t v = t.column_add(m_comboValue->currentText().toStdString(), 6);
    fill([&](double x, double y, double& out) {
        double sum = 0.0, weights = 0.0;
        for (int64_t k = 0; k < t.row_count(); ++k) {
            const auto row = static_cast<uint64_t>(k);
            const double dy = y - t.getDouble(row, n), dx = x - t.getDouble(row, e);
            const double w = 100.0 / (dy * dy + dx * dx + 1.0);
            sum += t.getDouble(row, v) * w;
            weights += w;
        }
        out = sum / (1e-20 + weights);
        return true;
    });
}

void ASCIIImportWidget::import_grid()
{
    label_setText_blue(m_progressLabel, "Prepping bin...");
    Table& t = *m_importTable;
    const std::string eName = m_comboEasting->currentText().toStdString();
    const std::string nName = m_comboNorthing->currentText().toStdString();
    const int32_t e = t.column_add(eName, 6);
    const int32_t n = t.column_add(nName, 6);
    const int32_t v = t.column_add(m_comboValue->currentText().toStdString(), 6);
    auto xRange = t.column_range(eName, false);
    auto yRange = t.column_range(nName, false);
    const std::pair<QCheckBox*, std::shared_ptr<Table>> sides[] = {{m_chkShot, m_shotTable},
                                                                   {m_chkStation, m_stationTable}};
    for (const auto& [box, table] : sides) {
        if (!box->isChecked() || !table) continue;
        xRange->merge(table->column_range("Easting", false));
        yRange->merge(table->column_range("Northing", false));
    }
    xRange->expand(3.0);
    yRange->expand(3.0);
    const double c = Tools_Qt::readDoubleClamped(m_leBinSize, 100.0, 10.0, 10000.0);
    const double cellsX = std::trunc((xRange->max - xRange->min) / c) + 2.0;
    const double cellsY = std::trunc((yRange->max - yRange->min) / c) + 2.0;
    // A grid that cannot be held (or no range at all) fills nothing.
    if (!xRange->valid || !yRange->valid || !(cellsX * cellsY < 1e9)) {
        critical(this, "Cannot import", "Grid not valid for these data");
        return;
    }
    const auto nx = static_cast<int32_t>(cellsX), ny = static_cast<int32_t>(cellsY);
    auto grid = Interpolator_EmptyGrid::create(nx, ny, true);
    const double x0 = xRange->min, y0 = yRange->min;
    for (int64_t k = 0; k < t.row_count(); ++k) {
        const auto row = static_cast<uint64_t>(k);
        grid->add(static_cast<int32_t>((t.getDouble(row, e) - x0) / c + 0.5),
                  static_cast<int32_t>((t.getDouble(row, n) - y0) / c + 0.5),
                  static_cast<float>(t.getDouble(row, v)), 1.0f);
    }
    const auto values = grid->compute(20, true);
    fill([&](double x, double y, double& out) {
        const double fi = (x - x0) / c + 0.5, fj = (y - y0) / c + 0.5;
        if (!(fi >= 0.0 && fj >= 0.0 && fi < nx && fj < ny)) return false;
        out = values->get(static_cast<int32_t>(fi), static_cast<int32_t>(fj));
        return true;
    });
}

}  // namespace Tarnwick
