/*
 * Lets the user edit a list of data folders, pick the main one and measure how fast the folders
 * can be written and read. The path list feeds the combo box: when it signals a change,
 * handle_path_widget refills the choices. The speed check reads the same list, works through a
 * temporary file in a folder and collects the rates in a fresh table. Edits to the list and the
 * main folder stay in the controls until accept_changes hands them to the application data and the
 * settings, then passes the combined outcome to saveLanded.
 */
#include "qt/Shared/velmoradatapathwidget.h"

#include "data/Shared/buffer.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/multipathselectionwidget.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/tools_qt.h"

#include <QHBoxLayout>
#include <QSettings>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <iostream>

namespace Tarnwick {

namespace {

VelmoraFileSystem& files() { return VelmoraFileSystem::instance(); }

// With the default m_speedBytes of 100,000,000, five passes move 500 MB each way per folder.
constexpr int kSpeedPasses = 5;
// Bounds the search for a free name: the last one tried is "speed_test_999.buffer".
constexpr int kSpeedFileTries = 1000;

}  // namespace

VelmoraDataPathWidget::VelmoraDataPathWidget() : BoxLayoutWidget(new QVBoxLayout, 3, 3)
{
    addTextBrowser({QStringLiteral("By default Velmora will create a VelmoraData directory in the users home "
                                   "directory. Additional VelmoraData directories may be selected."),
                    QStringLiteral("The main VelmoraData directory, selected below, is used to create temporary "
                                   "scratch disk storage. This directory should have a lot of storage space."),
                    QStringLiteral("NOTE - Changes will NOT be reflected in open Merge Manager windows!"), QString(),
                    QStringLiteral("Status error codes:"), QStringLiteral("#1 - The path does not exist"),
                    QStringLiteral("#2 - A subdirectory could not be created"),
                    QStringLiteral("#3 - Failed to create cascading subdirectories"),
                    QStringLiteral("#4 - Failed to save test data in a subdirectory")},
                   0);
    m_pathWidget = new MultiPathSelectionWidget(QStringLiteral("Select VelmoraData paths"), true, false);
    addWidget(m_pathWidget, 10);
    m_pathWidget->setPaths(VelmoraAppData::instance().pathList_get());
    addSpacing(10);
    BoxLayoutWidget* row = addHBoxLayoutWidget(0, 3, 3);
    row->addLabel(QStringLiteral("Select main VelmoraData directory"), 0);
    m_mainPath = row->addComboStringList(10);
    // Called by hand to fill the combo box before a text is selected in it; the signal that
    // normally calls it is connected further down.
    handle_path_widget();
    m_mainPath->selectText(QString::fromStdString(VelmoraAppData::instance().velmoraPath().text()));
    const QString stored = QSettings().value(QStringLiteral("VELMORA_DATA_PATH")).toString();
    // Selected after the application's own path, so a stored setting of more than two characters
    // is applied last.
    if (stored.size() > 2) m_mainPath->selectText(stored);
    connect(m_pathWidget, SIGNAL(changed()), this, SLOT(handle_path_widget()));
    addSpacing(10);
    ColorLabel* label = addColorLabel(QString(), 0, Qt::AlignLeft);
    label_setText_blue(label, QStringLiteral("I/O speed check - read and write large buffers to each path"));
    row = addHBoxLayoutWidget(0, 3, 3);
    row->addPushButton(QStringLiteral("Check speed - may be slow"), 0, this, SLOT(check_speed()));
    row->addStretch(10);
    m_speedTableWidget = new SimpleTableWidget;
    addWidget(m_speedTableWidget, 10);
}

void VelmoraDataPathWidget::handle_path_widget()
{
    m_mainPath->setStrings(Tools_Qt::toStringList(m_pathWidget->m_paths));
}

void VelmoraDataPathWidget::checkfs() { std::cout << "VelmoraDataPathWidget::checkfs() Begin checks...." << std::endl; }

// Five passes of 100,000,000 bytes are 500 MB. In 3000 ms that is 166.67, and adding 0.9 gives
// 167.57, so 167 is returned; an exact 250 stays 250.
int64_t VelmoraDataPathWidget::rate(int64_t bytes, int passes, int64_t totalMs)
{
    const double megabytes = static_cast<double>(bytes) * passes / 1e6;
    return static_cast<int64_t>(megabytes / (static_cast<double>(std::max<int64_t>(totalMs, 1)) * 0.001) + 0.9);
}

RootPath VelmoraDataPathWidget::speed_file_create(const RootPath& root)
{
    // Made exclusively: a file of that name that is already there (the user's,
    // or another check's) is never written over nor removed.
    for (int n = 0; n < kSpeedFileTries; ++n) {
        const RootPath path =
            root.child(n == 0 ? std::string("speed_test.buffer") : "speed_test_" + std::to_string(n) + ".buffer");
        if (!path.valid()) return RootPath();
        // 1 means the file was made, a negative value ends the search, and 0 moves on to the next
        // number.
        const int made = files().text_save_new(path, {});
        if (made == 1) return path;
        if (made < 0) return RootPath();  // the folder takes no files
    }
    return RootPath();
}

void VelmoraDataPathWidget::check_speed()
{
    // One buffer serves all the folders, and it holds at least one byte even if m_speedBytes is 0
    // or negative.
    auto buffer = std::make_shared<Buffer>(static_cast<uint64_t>(std::max<int64_t>(m_speedBytes, 1)));
    // A new table for each run, so rows of an earlier check do not pile up.
    m_speedTable = std::make_shared<Table>("Speed", 0);
    const int32_t colPath = m_speedTable->column_add("VelmoraData path", ColumnType::Text);
    const int32_t colWrite = m_speedTable->column_add("Write speed (MB/sec)", ColumnType::Int64);
    const int32_t colRead = m_speedTable->column_add("Read speed (MB/sec)", ColumnType::Int64);
    setCursor(Qt::WaitCursor);
    using Clock = std::chrono::steady_clock;
    // Returns the milliseconds since `start` and moves `start` to now, so alternate calls split
    // the time between writing and reading without a gap.
    const auto elapsedMs = [](Clock::time_point& start) {
        const auto now = Clock::now();
        const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
        start = now;
        return ms;
    };
    for (const std::string& root : m_pathWidget->m_paths) {
        // The folders as the user listed them.
        const RootPath folder = VelmoraAppData::root_path_of(root);
        if (!files().dir_exists(folder)) continue;
        const RootPath file = speed_file_create(folder);
        if (!file.valid()) continue;
        int64_t writeMs = 0, readMs = 0;
        // The clock starts after the test file is made, so creating it is not counted.
        auto start = Clock::now();
        bool written = true;
        // A failed write ends the passes once that round's read is done, and the folder is then
        // left out of the table.
        for (int pass = 0; pass < kSpeedPasses && written; ++pass) {
            written = files().buffer_save(file, 0, buffer->length(), buffer, false);
            writeMs += elapsedMs(start);
            // The data read is dropped; the time it took is what counts.
            files().buffer_read_file(file);
            readMs += elapsedMs(start);
        }
        // A root that cannot take the test's writes has no row, as one that
        // takes no file.
        if (!written) {
            // The test file must go on this path too, since `continue` skips the removal at the
            // end of the loop.
            files().file_remove(file);
            continue;
        }
        const auto row = static_cast<uint64_t>(m_speedTable->addRow());
        m_speedTable->putString(row, colPath, root);
        m_speedTable->putInt64(row, colWrite, rate(m_speedBytes, kSpeedPasses, writeMs));
        m_speedTable->putInt64(row, colRead, rate(m_speedBytes, kSpeedPasses, readMs));
        files().file_remove(file);  // with its lock file
    }
    m_speedTableWidget->setTable(m_speedTable, true, true);
    unsetCursor();
}

void VelmoraDataPathWidget::accept_changes()
{
    const std::vector<std::string> list = m_pathWidget->m_paths;
    std::cout << "VelmoraDataPathWidget::accept_changes() " << std::endl;
    std::cout << "VelmoraDataPathWidget::accept_changes() " << list.size() << std::endl;
    VelmoraAppData& app = VelmoraAppData::instance();
    // The result is kept rather than returned at once, so the main folder is still stored when the
    // list could not be.
    const bool listed = app.pathList_set(list);
    const QString main = m_mainPath->currentText();
    {
        // The block ends the settings object, after a sync, before path_set runs.
        QSettings settings;
        settings.setValue(QStringLiteral("VELMORA_DATA_PATH"), main);
        settings.sync();
    }
    // A main root that is no folder changes nothing, as ever; one whose
    // defaults cannot be stored is told.
    const std::string root = main.toStdString();
    // For a missing folder the left side is true and path_set is not called, so `set` does not
    // count as a failure. For an existing folder the result is that of path_set.
    const bool set =
        !VelmoraFileSystem::instance().dir_exists(VelmoraAppData::root_path_of(root)) || app.path_set(root);
    saveLanded(this, QStringLiteral("Data roots not saved"), QStringLiteral("data roots"), app.defaults_file_path(),
               listed && set);
}

}  // namespace Tarnwick
