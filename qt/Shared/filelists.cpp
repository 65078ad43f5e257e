/*
 * Keeps a list of input names and shows it either as plain names or as a table of what a scan
 * found in each SEG-Y file. The base class changes m_files, calls the virtual refresh() and then
 * emits valueChanged, so a directly connected slot finds the view and the scan results up to date.
 * For SEG-Y files refresh() probes the whole list again and folds it into one trace total, one
 * sort order and one status message. A header map misfit takes precedence in that message, then a
 * file that is not whole, then the sort order.
 */
#include "qt/Shared/widgetdialog.h"
#include "qt/Shared/filelists.h"

#include "data/Seismic/segy.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/tools_path.h"
#include "qt/Shared/tools_qt.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace Tarnwick {

namespace {

// reloadWidget() fills these columns by position, c[0] to c[5], so a heading moved here needs its
// putString() call moved too.
const char* const kColumns[] = {"SEGY file name", "Sort", "Trace count", "Samples per trace", "Sample interval (ms)",
                                "Trace length (ms)"};
// Used for all six columns: the counts and times are put in as formatted text as well.
constexpr int32_t kTextColumn = 7;

// Works for both lists because the two slots belong to the base class. The caller may append more
// controls and must add the row to its layout, which gives the row its parent.
BoxLayoutWidget* buttonRow(FileListBox* owner)
{
    auto* row = new BoxLayoutWidget(new QHBoxLayout, 0, 0);
    row->addPushButton(QStringLiteral("Add...."), 0, owner, SLOT(handleAdd()));
    row->addPushButton(QStringLiteral("Clear"), 0, owner, SLOT(handleClear()));
    return row;
}

}  // namespace

// ============================================================================
// FileListBox
// ============================================================================

FileListBox::FileListBox(const QString& title) : QGroupBox(title)
{
    // The derived constructors cast layout() back to QVBoxLayout to pass a stretch factor, so this
    // type must stay in step with them.
    auto* layout = new QVBoxLayout;
    layout->setSpacing(3);
    layout->setContentsMargins(3, 3, 3, 3);
    setLayout(layout);
}

std::vector<std::string> FileListBox::selectedFiles() const
{
    std::vector<std::string> out;
    for (const QString& f : m_files) out.push_back(f.toStdString());
    return out;
}

void FileListBox::handleAdd()
{
    // Names already listed are skipped without regard to case: with "A.sgy" in the list, "a.sgy"
    // is not added. The refresh and the signal follow even when nothing new was chosen.
    if (m_selectFiles) {
        for (const QString& name : AskUser::instance().openFiles(this, QStringLiteral("Select files"),
                                                                 Tools_Path::currentPath().m_currentPath, m_filter))
            if (!m_files.contains(name, Qt::CaseInsensitive)) m_files << name;
        refresh();
        Q_EMIT valueChanged(this);
        return;
    }
    const QString folder = AskUser::instance().folder(this, QStringLiteral("Binary path"), Tools_Path::currentPath().m_currentPath);
    // Two characters or fewer, such as an empty text or "C:", are not taken as a folder, and no
    // signal is sent.
    if (folder.size() <= 2) return;
    m_files << folder;
    refresh();
    Q_EMIT valueChanged(this);
}

void FileListBox::handleClear()
{
    m_files.clear();
    refresh();
    Q_EMIT valueChanged(this);
}

// ============================================================================
// MultiFileSelectionWidget
// ============================================================================

MultiFileSelectionWidget::MultiFileSelectionWidget(const QString& title) : FileListBox(title)
{
    BoxLayoutWidget* row = buttonRow(this);
    row->addStretch(10);
    layout()->addWidget(row);
    m_list = new QListWidget;
    static_cast<QVBoxLayout*>(layout())->addWidget(m_list, 10);
    reloadList();
}

void MultiFileSelectionWidget::reloadList()
{
    m_list->clear();
    for (const QString& f : m_files) m_list->addItem(f);
}

// ============================================================================
// MultiSegyFileSelectionWidget
// ============================================================================

MultiSegyFileSelectionWidget::MultiSegyFileSelectionWidget(const QString& title) : FileListBox(title)
{
    BoxLayoutWidget* row = buttonRow(this);
    m_status = row->addColorLabel(QString(), 10, Qt::AlignCenter);
    // A header map that does not fit says which field and which bytes: a
    // long line, wrapped rather than cut.
    m_status->setWordWrap(true);
    row->addLabel(QStringLiteral("Scan #:"), 0, Qt::AlignCenter);
    m_leScanCount = row->addLineEdit(QStringLiteral("10000"), 0, this, SLOT(reloadWidget()));
    feedsNoOption(m_leScanCount, QStringLiteral("how many traces of each file the list scans"));
    layout()->addWidget(row);
    m_tableWidget = new SimpleTableWidget;
    static_cast<QVBoxLayout*>(layout())->addWidget(m_tableWidget, 10);
    reloadWidget();
}

// Also the slot of the scan count field. It runs on the calling thread and returns once the last
// file has been probed.
void MultiSegyFileSelectionWidget::reloadWidget()
{
    label_setText_red(m_status, QStringLiteral("SCANNING FILES..."));
    // Painted at once: the scan below keeps the event loop from running, so an ordinary update
    // would show the text too late.
    m_status->repaint();
    m_table = std::make_shared<Table>("segy", 0);
    int32_t c[6];
    for (int k = 0; k < 6; ++k) c[k] = m_table->column_add(kColumns[k], kTextColumn);
    m_totalTraces = 0;
    const int scanCount = Tools_Qt::readIntClamped(m_leScanCount, 100000, 1000, 100000000);
    m_sort.clear();
    m_sortValid = true;
    // The loop keeps the first message of each kind and skips later ones, so a text left from the
    // previous scan would block the new one and outlast the removal of its file.
    m_mapMisfit.clear();
    m_notWhole.clear();
    // Tells the first opened file, which sets m_sort, from the later ones, which are compared with
    // it. An empty m_sort could not serve for this, since a misfit gives an empty order too.
    bool anyOpened = false;
    // No path leaves the function before unsetCursor() at the end; a return added in between would
    // leave the wait cursor on.
    setCursor(Qt::WaitCursor);
    for (const QString& name : m_files) {
        const auto row = static_cast<uint64_t>(m_table->addRow());
        m_table->putString(row, c[0], name.toStdString());
        // Nothing of a SEG-Y file fits in its header's bytes: such a file is
        // not opened (a reader would report it on every rescan).
        const RootPath file = VelmoraAppData::root_path_of(name.toStdString());
        const QFileInfo info(name);
        Segy segy;
        // With kHeaderBytes at 3600, a file of 3600 bytes stays unopened and one of 3601 is tried.
        // An unopened file then fails the same valid() check as an unreadable one.
        if (VelmoraFileSystem::instance().file_size(file) > kHeaderBytes) segy.setFileName(file);
        // Such a file keeps its row but adds nothing to the total and takes no part in the sort
        // comparison, so it does not make the other files inconsistent.
        if (!segy.valid()) {
            m_table->putString(row, c[2], "NOT VALID!!!!");
            continue;
        }
        // Comes before the message and the sort kind are read, as both report what this probe
        // found.
        segy.probeSortOrder(m_dictionaryFile, scanCount, m_shotSortOnly);
        // A map that does not fit the file names no order.
        const std::string& misfit = segy.probeMessage();
        if (!misfit.empty() && m_mapMisfit.isEmpty())
            m_mapMisfit = info.fileName() + QStringLiteral(": ") + QString::fromStdString(misfit);
        // Traces that do not fill the file, or of another length than the
        // first: the import refuses the file.
        const std::string notWhole = segy.wholeRefusal();
        if (!notWhole.empty() && m_notWhole.isEmpty())
            m_notWhole = info.fileName() + QStringLiteral(": ") + QString::fromStdString(notWhole) +
                         QStringLiteral("; it cannot be read whole");
        const std::string sort = misfit.empty() ? segy.probeSortKind() : std::string();
        // For files sorted "Shot", "Shot", "Station", m_sort stays "Shot" and the third file makes
        // m_sortValid false. A misfit after a "Shot" file does the same, as its order is empty.
        if (!anyOpened)
            m_sort = sort;
        else if (sort != m_sort)
            m_sortValid = false;
        anyOpened = true;
        m_totalTraces += segy.traceCount();
        const double intervalMs = segy.sampleInterval();
        m_table->putString(row, c[1], sort);
        m_table->putString(row, c[2], int_to_text_grouped(segy.traceCount()));
        m_table->putString(row, c[3], std::to_string(segy.samplesPerTrace()));
        m_table->putString(row, c[4], QString::asprintf("%f", intervalMs).toStdString());
        // The interval is in milliseconds: 1500 samples at 2 ms are shown as 3000.000000.
        m_table->putString(row, c[5], QString::asprintf("%f", segy.samplesPerTrace() * intervalMs).toStdString());
    }
    m_status->clear();
    m_tableWidget->setTable(m_table, true, true);
    // Without any traces the status stays blank and m_sortValid can still hold the true set above,
    // so it says something about the files only when m_totalTraces is above 0.
    if (m_totalTraces > 0) {
        // Agreement alone is not enough: files that all have an empty or other order agree with
        // each other but are still refused here.
        m_sortValid = m_sortValid && (m_sort == "Shot" || m_sort == "Station");
        if (!m_mapMisfit.isEmpty())
            label_setText_red(m_status, m_mapMisfit);
        else if (!m_notWhole.isEmpty())
            label_setText_red(m_status, m_notWhole);
        else if (m_sortValid)
            label_setText_blue(m_status, QString::fromStdString(m_sort + " sort ----- " +
                                                                int_to_text_grouped(m_totalTraces) + " traces"));
        else
            label_setText_red(m_status, QStringLiteral("Sort order invalid or inconsistent"));
    }
    unsetCursor();
}

}  // namespace Tarnwick
