/*
 * Collects the SEG-Y files, the header map, the sort order and the marine binning values for the
 * import, and builds the splitter layout used by the wizard's pages. A new header map or a click
 * on the marine box goes through handle_dictionary, which passes both settings to the file list,
 * reloads it and then calls handle_change. That slot copies the files, map and sort choice into
 * the shared record at once, while the binning values wait for validatePage. validatePage also has
 * the last word on whether the files and the map can be used together.
 */
#include "qt/Segy/segyimportfilewidget.h"

#include "data/Job/joboptions.h"
#include "data/Job/Import/segyimporthdf5.h"
#include "data/Seismic/segy.h"
#include "data/Shared/datastore.h"
#include "data/Shared/htmlpage.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/filelists.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/helpbutton.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSplitter>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace Tarnwick {

// The returned column belongs to the splitter, and through it to the page, so callers fill it but
// must not delete it. The help text is at least 450 pixels wide and the user can drag the border
// between the two.
BoxLayoutWidget* segyImportPageLayout(QWizardPage* page, const QString& helpHtml)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* splitter = new QSplitter(Qt::Horizontal);
    layout->addWidget(splitter, 10);
    auto* left = new BoxLayoutWidget(new QVBoxLayout(), 3, 3);
    splitter->addWidget(left);
    auto* help = new QTextBrowser();
    help->setReadOnly(true);
    help->setMinimumWidth(450);
    help->setHtml(helpHtml);
    splitter->addWidget(help);
    return left;
}

SegyImportFileWidget::SegyImportFileWidget(const std::shared_ptr<DataStore>& record) : m_record(record)
{
    setTitle("Select SEGY files and dictionary");
    BoxLayoutWidget* left = segyImportPageLayout(this, help_segy_import_page());
    GridLayoutWidget* grid = left->addGridLayoutWidget(0, 3, 3);
    grid->addWidget(new PushButtonSegyDictionary(), 0, 1);
    m_dictionary = new FileSelectorWidget_Grid(grid, 1, "Header map", true);
    // Parenting the selector to the grid ties its lifetime to the page's widgets; nothing here
    // deletes it by hand.
    m_dictionary->setParent(grid);
    m_dictionary->m_filter = "SEGY dictionary files (*.segy_csv);; All files (*.*)";
    connect(m_dictionary, SIGNAL(valueChanged()), this, SLOT(handle_dictionary()));
    grid->addLabel(" ", 2, 1);
    grid->addWidget(ColorLabel::create("Data sort order determination"), 3, 1);
    m_radAppSort = grid->addRadioButton("Let the application determine sort order", 4, 1, this, SLOT(handle_change()));
    m_radUserSort = grid->addRadioButton("User-defined sort order", 5, 1, this, SLOT(handle_change()));
    m_radUserSort->setChecked(true);
    m_comboUserSort = grid->addComboBox(6, 1);
    m_comboUserSort->addItems({"Shot", "Station"});
    grid->addLabel(" ", 7, 1);
    grid->addWidget(ColorLabel::create("Marine survey options - see comments to right"), 8, 1);
    // Connected to handle_dictionary rather than handle_change, because this box alters both the
    // header map check and the way the file list is loaded.
    m_chkMarine = grid->addCheckBox("Bin the stations", 9, 1, this, SLOT(handle_dictionary()));
    m_leMarineShift = grid->addLabeledLineEdit("Station shift", "0", 10);
    m_leMarineBinSize = grid->addLabeledLineEdit("Station bin size (ft/m)", "25", 11);
    // The import bins the stations with these only when asked to.
    checkOptionOnAccept(m_leMarineShift, "Station shift", SegyImportHDF5::declaredOptions(), "leMarineShift_Station");
    checkOptionOnAccept(m_leMarineBinSize, "Station bin size (ft/m)", SegyImportHDF5::declaredOptions(),
                        "leMarineBinSize_Station");
    for (QLineEdit* edit : {m_leMarineShift, m_leMarineBinSize})
        askChecksWhile(edit, [this] { return m_chkMarine->isChecked(); });
    left->addSpacing(20);
    m_files = new MultiSegyFileSelectionWidget("Select SEG-Y files");
    m_files->m_filter = "SEGY files (*.sgy *.segy);; All files (*.*)";
    left->addWidget(m_files, 10);
    connect(m_files, SIGNAL(valueChanged(QWidget*)), this, SLOT(handle_change(QWidget*)));
    left->setMinimumWidth(650);
    Tools_Qt::adjustFontSize(left, -1, true);
    // Puts the starting values into the record. It has to come after the controls are built, since
    // handle_change reads the map selector, the file list and the sort controls.
    handle_change();
}

void SegyImportFileWidget::handle_dictionary()
{
    const std::string map = m_dictionary->text().toStdString();
    const RootPath mapFile = VelmoraAppData::root_path_of(map);
    // Only the path is compared, so a click on the marine box with the same map shows no second
    // message. validatePage checks the map again with the box as it then stands.
    if (!map.empty() && map != m_checkedMap) {
        m_checkedMap = map;
        // A file that is no header map (a SEG-Y file chosen by mistake) is
        // said now, before the files are scanned with it.
        const std::string refusal = Segy::headerMapRefusal(mapFile, false, m_chkMarine->isChecked());
        if (!refusal.empty()) AskUser::instance().critical(this, "Header map refused", QString::fromStdString(refusal));
    }
    // A refused map is still handed on; it is validatePage that stops the user. Both settings must
    // be in place before reloadWidget, which works with them.
    m_files->m_dictionaryFile = mapFile;
    m_files->m_shotSortOnly = m_chkMarine->isChecked();
    m_files->reloadWidget();
    handle_change();
}

void SegyImportFileWidget::handle_change(QWidget*) { handle_change(); }

void SegyImportFileWidget::handle_change()
{
    m_record->value_set("Dictionary", m_dictionary->text().toStdString());
    m_record->stringList_set("Files", m_files->selectedFiles());
    // The sort plane can be picked only for a user-defined order, but its text is recorded either
    // way. A reader of "comboUserSort" must therefore look at "radUserSort" first.
    m_comboUserSort->setEnabled(m_radUserSort->isChecked());
    m_record->value_set("radAppSort", m_radAppSort->isChecked() ? "1" : "0");
    m_record->value_set("radUserSort", m_radUserSort->isChecked() ? "1" : "0");
    m_record->value_set("comboUserSort", m_comboUserSort->currentText().toStdString());
    // Tells the wizard to work out again which of its buttons are enabled.
    Q_EMIT completeChanged();
}

// The listed files that the scan marked "NOT VALID!!!!", one per line.
QString SegyImportFileWidget::invalidFiles() const
{
    QStringList names;
    const std::shared_ptr<Table> scan = m_files->m_table;
    const int32_t name = scan ? scan->column_index("SEGY file name", -1) : -1;
    const int32_t traces = scan ? scan->column_index("Trace count", -1) : -1;
    // Without a scan table or one of its two columns there is nothing to judge, and the empty
    // result counts as no invalid file. The marker is looked for as text in the trace count
    // column, where a readable file has its count.
    if (name < 0 || traces < 0) return QString();
    for (int64_t row = 0; row < scan->row_count(); ++row)
        if (scan->getString(static_cast<uint64_t>(row), traces) == "NOT VALID!!!!")
            names << QString::fromStdString(scan->getString(static_cast<uint64_t>(row), name));
    return names.join(QStringLiteral("\n"));
}

bool SegyImportFileWidget::validatePage()
{
    // The import would stop on a file it cannot read.
    if (const QString invalid = invalidFiles(); !invalid.isEmpty()) {
        AskUser::instance().critical(this, "Cannot go to next page",
                                     QStringLiteral("Not a readable SEG-Y file (marked NOT VALID):\n") + invalid);
        return false;
    }
    // The shift and bin size reach the record only after the field checks pass, so a refused entry
    // does not replace the values stored before.
    if (!fieldsAccepted(this)) return false;
    m_record->value_set("chkMarine_Station", m_chkMarine->isChecked() ? "1" : "0");
    m_record->value_set("leMarineShift_Station", m_leMarineShift->text().toStdString());
    m_record->value_set("leMarineBinSize_Station", m_leMarineBinSize->text().toStdString());
    // Shows the reason and returns false, so that each check below can leave the method in one
    // statement.
    auto refuse = [this](const QString& text) {
        AskUser::instance().critical(this, "Cannot go to next page", text);
        return false;
    };
    // The list can be read back from the record because handle_change keeps it current. This check
    // comes before the map check, so with both missing the user is told about the files first.
    if (m_record->stringList_get("Files").empty()) return refuse("Must select at least one SEGY file");
    // The map itself, then what the scan of the listed files found.
    const std::string refusal = Segy::headerMapRefusal(
        VelmoraAppData::root_path_of(m_record->value_get("Dictionary", "")), false, m_chkMarine->isChecked());
    if (!refusal.empty()) return refuse(QString::fromStdString(refusal));
    // Both texts are left by the file list; an empty one means it has no complaint of that kind.
    // The map misfit is told first, and one message is shown per attempt.
    if (!m_files->m_mapMisfit.isEmpty()) return refuse(m_files->m_mapMisfit);
    if (!m_files->m_notWhole.isEmpty()) return refuse(m_files->m_notWhole);
    return true;
}

}  // namespace Tarnwick
