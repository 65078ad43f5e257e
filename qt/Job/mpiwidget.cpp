/*
 * Shows the status files of one folder as a table with one row per file, kept current by a file
 * system watcher. Folder changes, file changes, the reload button and clearAll all end in refresh,
 * which lists the folder again, has read_status turn each file into cells, and brings the watcher
 * and the table widget in line with the result. m_shownRows keeps the rows last shown, so that a
 * refresh can rewrite just those that differ.
 */
#include "qt/Job/mpiwidget.h"

#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/tools_qt.h"

#include <QFileSystemWatcher>
#include <QListWidget>
#include <QSet>
#include <QSplitter>
#include <QVBoxLayout>

#include <vector>

namespace Tarnwick {

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

struct StatusColumn {
    const char* header;
    const char* key;
};

// The order here is the order of the table's columns and of the cells in a row. The key is what a
// status file writes: a "Current" line fills the column headed "Process".
constexpr StatusColumn kColumns[] = {
    {"Name", "JobName"},           {"PID", "PID"},          {"Type", "Type"},
    {"Status", "Status"},          {"Process", "Current"},  {"Result", "Result"},
    {"Start date", "StartDate"},   {"End date", "EndDate"}, {"Run time", "ElapsedTime"},
    {"Percent", "Percent"},
};

}  // namespace

MPIWidget::MPIWidget() : BoxLayoutWidget(new QVBoxLayout(), 3, 3)
{
    BoxLayoutWidget* top = addHBoxLayoutWidget(0, 3, 3);
    top->addPushButton(QStringLiteral("Reload table"), 0, this, SLOT(refresh()));
    top->addPushButton(QStringLiteral("Clear all status files"), 0, this, SLOT(clearAll()));
    top->addStretch(10);

    auto* splitter = new QSplitter(Qt::Horizontal);
    m_tableWidget = new SimpleTableWidget;
    m_list = new QListWidget;
    splitter->addWidget(m_tableWidget);
    splitter->addWidget(m_list);
    splitter->setStretchFactor(0, 10);
    splitter->setStretchFactor(1, 2);
    addWidget(splitter, 10);

    m_table = std::make_shared<Table>("jobs", 0);
    for (const StatusColumn& c : kColumns) m_table->column_add(c.header, ColumnType::Text);

    m_folder = VelmoraAppData::instance().subdir_path_get("Jobs");
    m_watcher = new QFileSystemWatcher(this);
    if (m_folder.valid()) m_watcher->addPath(QString::fromStdString(m_folder.text()));
    connect(m_watcher, SIGNAL(directoryChanged(const QString&)), this, SLOT(handlePathChanged(const QString&)));
    connect(m_watcher, SIGNAL(fileChanged(const QString&)), this, SLOT(handleFileChanged(const QString&)));
    // refresh uses the table, its widget and the watcher, so it has to come after all three are
    // made.
    refresh();
    Tools_Qt::adjustFontSize(this, -1, true);
}

MPIWidget::~MPIWidget() = default;

void MPIWidget::handlePathChanged(const QString&) { refresh(); }

void MPIWidget::handleFileChanged(const QString&) { refresh(); }

bool MPIWidget::read_status(const RootPath& path, std::vector<std::string>& cells)
{
    // Tested before reading, so that an oversized file is not loaded; one of exactly 1048576 bytes
    // still passes.
    if (fs().file_size(path) > kMaxStatusBytes) return false;
    std::vector<std::string> lines;
    if (!fs().text_read(path, lines, false) || lines.empty()) return false;
    cells.assign(std::size(kColumns), std::string());
    std::vector<std::string> pieces;
    for (const std::string& line : lines) {
        pieces.clear();
        string_split(line, pieces);
        // A line that does not split in exactly two is skipped and an unknown key is ignored; when
        // a key comes twice, the last value stays. A file with no usable line still gives a row of
        // empty cells.
        if (pieces.size() != 2) continue;
        for (size_t c = 0; c < std::size(kColumns); ++c)
            if (pieces[0] == kColumns[c].key) cells[c] = pieces[1];
    }
    return true;
}

void MPIWidget::refresh()
{
    const RootPath& folder = m_folder;
    std::vector<std::string> names;
    fs().file_list(folder, "csv", names);
    std::vector<std::vector<std::string>> rows;
    QStringList rowFiles;
    std::vector<std::string> cells;
    for (const std::string& name : names) {
        const RootPath path = folder.child(name);
        // A file gone since the listing gives no row (its size reads 0 and
        // its reading fails).
        if (!read_status(path, cells)) continue;
        rows.push_back(cells);
        rowFiles << QString::fromStdString(path.text());
    }

    // The watcher ends up on exactly the files that gave a row; what it
    // watches already stays.
    const QStringList watched = m_watcher->files();
    const QSet<QString> keep(rowFiles.begin(), rowFiles.end());
    const QSet<QString> had(watched.begin(), watched.end());
    QStringList gone;
    for (const QString& file : watched)
        if (!keep.contains(file)) gone << file;
    QStringList added;
    for (const QString& file : rowFiles)
        if (!had.contains(file)) added << file;
    // Empty lists are held back because Qt warns about them. A file replaced under its name may
    // have dropped out of files(), and is then added again here.
    if (!gone.isEmpty()) m_watcher->removePaths(gone);
    if (!added.isEmpty()) m_watcher->addPaths(added);

    m_table->set_row_count(0);
    m_table->set_row_count(static_cast<int64_t>(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < std::size(kColumns); ++c)
            m_table->putString(r, static_cast<int32_t>(c), rows[r][c]);
    // As many rows as shown: only the rows that changed are written again.
    if (m_shownRows.size() == rows.size() && m_tableWidget->m_table == m_table) {
        // With five rows shown and five read, one changed "Percent" rewrites one row; a sixth file
        // would set the whole table again.
        for (size_t r = 0; r < rows.size(); ++r)
            if (rows[r] != m_shownRows[r]) m_tableWidget->setTableRow(static_cast<int64_t>(r), true);
    } else {
        m_tableWidget->setTable(m_table, true, true);
    }
    // Replaced last, because the comparison above needs the rows of the previous refresh.
    m_shownRows = std::move(rows);
}

void MPIWidget::clearAll()
{
    // The listing holds files directly in the folder and links to files:
    // a link goes as a link, its target stays; sub-folders are never listed.
    const RootPath& folder = m_folder;
    std::vector<std::string> names;
    fs().file_list(folder, "csv", names);
    for (const std::string& name : names) fs().file_remove(folder.child(name));
    // Called directly, so the table follows at once, without waiting for the watcher, and still
    // lists a file that could not be removed.
    refresh();
}

}  // namespace Tarnwick
