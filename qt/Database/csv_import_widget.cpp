/*
 * Fills one column of a model table from scattered values in a text file. Choosing a file or
 * delimiter runs handle_combo, which parses the file into m_importTable and offers its column
 * names in three lists. import then feeds the chosen columns to a 2D interpolator, writes the
 * result into m_table and hands the column to the shared save routine. import uses the table
 * parsed last and doesn't reread the file, so handle_combo has to have succeeded first.
 */
#include "qt/Database/csv_import_widget.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/model_base.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Database/modelmergecolumnsave.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/tools_qt.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include <utility>
#include <vector>

namespace Tarnwick {

namespace {

// The lookup radius handed to the interpolator (its nearest search does not
// use it).
constexpr double kRadius = 300.0;

}  // namespace

// The target table is picked once, here, and stays null without a model, in which case import
// refuses to run. m_building is true until the last line, so a signal raised while the controls
// are being added can't reach lists that don't exist yet.
CSV_Import_Widget::CSV_Import_Widget(std::shared_ptr<Program_Merge> merge, std::shared_ptr<Model_Base> model,
                                     std::string tableName)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3), m_merge(std::move(merge)), m_model(std::move(model))
{
    setObjectName(QStringLiteral("CSV_Import_Widget"));
    if (m_model) m_table = tableName == "Shot" ? m_model->table_shot() : m_model->table_station();
    GridLayoutWidget* grid = addGridLayoutWidget(0, 3, 3);
    m_file = new FileSelectorWidget_Grid(grid, 0, QStringLiteral("Select ASCII file"), true);
    m_file->setParent(this);
    connect(m_file, &FileSelectorWidget_Grid::valueChanged, this, &CSV_Import_Widget::handle_combo);
    // The order of these items matters: handle_combo takes index 1 as space separated and anything
    // else as not.
    m_comboDelimiter = grid->addLabeledComboStringListItems(QStringLiteral("Column delimiter"), 1,
                                                            {QStringLiteral("Comma"), QStringLiteral("Space")}, this,
                                                            SLOT(handle_combo()));
    m_comboEasting = grid->addLabeledComboStringList(QStringLiteral("Easting column"), 2);
    m_comboNorthing = grid->addLabeledComboStringList(QStringLiteral("Northing column"), 3);
    m_comboValue = grid->addLabeledComboStringList(QStringLiteral("Value column"), 4);
    m_leColumn = grid->addLabeledLineEdit(QStringLiteral("Name of column to modify"), QStringLiteral("EDITTHIS"), 5);
    grid->addLabel(QStringLiteral("Column will be added if necessary"), 6, 1, Qt::AlignLeft | Qt::AlignVCenter);
    m_building = false;
}

CSV_Import_Widget::~CSV_Import_Widget() = default;

void CSV_Import_Widget::handle_combo()
{
    if (m_building) return;
    // The old table is dropped before reading, so a file that is absent, unreadable or empty
    // leaves no table: the lists are then emptied and import returns false instead of using the
    // previous file's data.
    m_importTable.reset();
    std::vector<std::string> lines;
    const std::string text = m_file->text().toStdString();
    const RootPath path = VelmoraAppData::root_path_of(text);
    auto& fs = VelmoraFileSystem::instance();
    if (!text.empty() && fs.file_exists(path) && fs.text_read(path, lines, false) && !lines.empty())
        m_importTable = std::make_shared<Table>("Import", lines, m_comboDelimiter->currentIndex() == 1, false);
    QStringList names;
    if (m_importTable)
        for (int32_t c = 0; c < m_importTable->column_count(); ++c)
            names << QString::fromStdString(m_importTable->column_name(c));
    for (ComboStringList* list : {m_comboEasting, m_comboNorthing, m_comboValue}) list->setStrings(names);
    // Just the two position columns have a customary name to look for; the value column is left
    // for the user to pick.
    m_comboEasting->selectText(QString::fromLatin1(Hdr::Easting));
    m_comboNorthing->selectText(QString::fromLatin1(Hdr::Northing));
}

bool CSV_Import_Widget::import()
{
    if (!m_importTable || !m_model || !m_table) return false;
    const std::string name = m_leColumn->text().toStdString();
    if (!path_name_valid(name)) {
        AskUser::instance().critical(this, QStringLiteral("Cannot import"),
                                     Tools_Qt::nameRefusal(QStringLiteral("Column name"), name));
        return false;
    }
    const std::string x = m_comboEasting->currentText().toStdString();
    const std::string y = m_comboNorthing->currentText().toStdString();
    const std::string v = m_comboValue->currentText().toStdString();
    // The interpolator gets twice the model's horizontal node spacing, so a spacing of 5 gives 10;
    // a model without a grid gives 0.
    const double spacing = m_model->grid() ? m_model->grid()->nodeSpacingH() : 0.0;
    Interpolator2D interpolator(2.0 * spacing, kRadius);
    interpolator.add_table_columns(m_importTable, x, y, v);
    // Without one point every row would read "missing": the column keeps
    // what it holds instead.
    if (interpolator.count() == 0) {
        AskUser::instance().critical(this, QStringLiteral("Cannot import"), QStringLiteral("No imported data"));
        return false;
    }
    // This changes the table in memory; the column is stored by the save call that follows, whose
    // result is the answer.
    interpolator.interpolate_table(m_table, name);
    return modelMergeColumnSaveTold(this, *m_model, m_merge, name);
}

}  // namespace Tarnwick
