// Pick imports and exports of StaticProjectFunctions.

#include "qt/MergeManager/staticprojectfunctions.h"

#include "data/Gather/gather.h"
#include "data/Job/Import/pickexport_xyp_job.h"
#include "data/Job/Import/pickimport_xyp_job.h"
#include "data/Job/exportsegyheaders.h"
#include "data/ProgramLogic/program_connection.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/pendingfile.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include <charconv>
#include <cstring>
#include <iostream>

namespace Tarnwick {

namespace {

// Each operation builds a grid of widgets, runs it in a modal dialog and reads the widgets once
// the dialog is accepted. Coordinate and line/point imports, text exports and the SEGY header
// export copy those values into a job record, name the job in "ClassName" and launch it. The
// selected-column export instead walks the gathers here and streams its lines through a
// SelectedColumnLines buffer into a PendingFile, which is committed only after the last flush
// succeeded. Widgets stay readable after acceptance because the dialog is a local that lives until
// its function returns.
constexpr const char* kSource = "qt/MergeManager/staticprojectfunctions_io";

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string ss(const QString& s) { return s.toStdString(); }

// Runs the dialog; the panel lives as long as the dialog.
bool accepted(WidgetDialog& dialog)
{
    // The call blocks until the dialog is closed; the verdict is then read from m_accepted, not
    // from the return value of exec.
    dialog.exec();
    return dialog.m_accepted;
}

// The object name given here is the same text as the key under which callers store the choice in
// the job record, so a renamed widget and its key should be kept in step.
ComboStringList* comboRow(GridLayoutWidget* grid, const QString& label, int row, const QStringList& items,
                          const char* name)
{
    ComboStringList* combo = grid->addLabeledComboStringListFrom(label, row, items);
    combo->setObjectName(QString::fromLatin1(name));
    return combo;
}

// Pass open as true for a file that is to be read and false for one that is to be written. The
// path edit, not the selector around it, gets the object name, because the option checks are
// attached to that edit.
FileSelectorWidget_Grid* fileRow(GridLayoutWidget* grid, int row, const QString& label, bool open, const char* name)
{
    auto* file = new FileSelectorWidget_Grid(grid, row, label, true);
    // Parenting to the grid hands ownership to Qt, so the selector goes away together with the
    // panel and callers never delete it.
    file->setParent(grid);
    file->m_openFile = open;
    file->m_lePath->setObjectName(QString::fromLatin1(name));
    return file;
}

// The rows shared by the three pick imports: version, file and delimiter.
struct ImportRows {
    // These pointers do not own their widgets. They stay valid only as long as the grid does, so
    // save and later reads of the texts must happen before the dialog is destroyed.
    ComboStringList* version = nullptr;
    FileSelectorWidget_Grid* file = nullptr;
    ComboStringList* delimiter = nullptr;

    // Fills grid rows 0 to 2, so an import that adds its own options has to start at row 3.
    ImportRows(GridLayoutWidget* grid, const std::shared_ptr<Program_Merge>& merge)
    {
        version = comboRow(grid, QStringLiteral("Import this version"), 0,
                           StaticProjectFunctions::pick_versions(merge), "pickName");
        version->selectText(QStringLiteral("Pick_User"));
        file = fileRow(grid, 1, QStringLiteral("ASCII file"), true, "File");
        delimiter = comboRow(grid, QStringLiteral("Delimiter"), 2, {QStringLiteral("Comma"), QStringLiteral("Space")},
                             "Delimit");
    }
    // Stores the displayed texts, so "Delimit" receives the word "Comma" or "Space" and not the
    // character itself. Call it only after the dialog was accepted, when the widgets hold the
    // final choices.
    void save(const std::shared_ptr<DataStore>& record) const
    {
        record->value_set("pickName", ss(version->currentText()));
        record->value_set("File", ss(file->text()));
        record->value_set("Delimit", ss(delimiter->currentText()));
    }
};

// Adds three entries to the merge's history: title, pick version and file. The imports call it
// only after a successful launch, so the entries record that a job was started, not that its picks
// have arrived.
void importHistory(const std::shared_ptr<Program_Merge>& merge, const char* title, const std::string& version,
                   const std::string& file)
{
    merge->history_append(title, true, true, false);
    merge->history_append("Pick version: " + version, false, false, false);
    merge->history_append("File: " + file, false, false, true);
}

// The two text exports differ only in their orders and job.
void textExport(const std::shared_ptr<Program_Merge>& merge, QWidget* parent, const QStringList& orders,
                const char* className)
{
    if (!merge) return;
    auto* grid = new GridLayoutWidget(3, 3);
    ComboStringList* version = comboRow(grid, QStringLiteral("Export this version"), 0,
                                        StaticProjectFunctions::pick_versions(merge), "pickName");
    version->selectText(QStringLiteral("Pick_User"));
    FileSelectorWidget_Grid* file = fileRow(grid, 1, QStringLiteral("Export file"), false, "File");
    // Both text exports declare the output file alike.
    checkOptionOnAccept(file->m_lePath, QStringLiteral("Export file"), PickExport_XYP_Job::declaredOptions(), "File");
    ComboStringList* delimiter =
        comboRow(grid, QStringLiteral("Delimiter"), 2, {QStringLiteral("Comma"), QStringLiteral("Space")}, "Delimit");
    ComboStringList* order = comboRow(grid, QStringLiteral("Order"), 3, orders, "combShotOrRec");
    WidgetDialog dialog(parent, QStringLiteral("ASCII export"), grid);
    if (!accepted(dialog)) return;

    auto record = StaticProjectFunctions::job_record(merge);
    record->value_set("pickName", ss(version->currentText()));
    record->value_set("File", ss(file->text()));
    record->value_set("Delimit", ss(delimiter->currentText()));
    // The order travels as a position in the list, not as text: for the coordinate export 0 means
    // "Rx,Ry,Sx,Sy,Pick" and 1 means "Sx,Sy,Rx,Ry,Pick". Reordering the list passed in by a caller
    // would therefore change what the job is told.
    record->value_set_int("combShotOrRec", order->currentIndex());
    record->value_set("ClassName", className);
    // A launch that fails ends the function here, so the user is never told that an export is
    // running when none was started.
    if (!Tools_Qt::launchSingleCPU(record, parent)) return;
    AskUser::instance().message(parent, QStringLiteral(" "), QStringLiteral("Pick export running in batch"));
}

QListWidget* listOf(BoxLayoutWidget* panel, const QString& title, const QStringList& items, const char* name)
{
    panel->addSpacing(10);
    panel->addLabel(title, 0, Qt::AlignCenter);
    auto* list = new QListWidget;
    list->setObjectName(QString::fromLatin1(name));
    // In this mode a click toggles one item and leaves the others selected, so several columns can
    // be picked without holding a modifier key.
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    list->addItems(items);
    panel->addWidget(list, 10);
    return list;
}

// Keeps the order in which selectedItems() returns the items, and that order becomes the column
// order in the exported file. With nothing selected the result is an empty vector.
std::vector<std::string> selectedOf(QListWidget* list)
{
    std::vector<std::string> names;
    for (QListWidgetItem* item : list->selectedItems()) names.push_back(ss(item->text()));
    return names;
}

QStringList columnsOf(const std::shared_ptr<const Table>& table)
{
    QStringList names;
    // A null table yields an empty list, so the dialog can still open when the merge has no shot
    // or station table.
    if (table)
        for (const std::string& c : table->column_names()) names << qs(c);
    return names;
}

}  // namespace

// ---- imports -------------------------------------------------------------------------------

void StaticProjectFunctions::picks_ascii_import_xy(const std::shared_ptr<Program_Merge>& merge, QWidget* parent)
{
    if (!merge) return;
    auto* grid = new GridLayoutWidget(3, 3);
    ImportRows rows(grid, merge);
    ComboStringList* order = comboRow(grid, QStringLiteral("Order"), 3,
                                      {QStringLiteral("Rx,Ry,Sx,Sy,Pick"), QStringLiteral("Sx,Sy,Rx,Ry,Pick")},
                                      "combShotOrRec");
    QLineEdit* bin = grid->addLabeledLineEdit(QStringLiteral("Shot/station bin size (ft/m)"), QStringLiteral("20"), 4);
    bin->setObjectName(QStringLiteral("leBin"));
    // The option name "leBin" has to match the key written to the record below, because the check
    // looks the field up by that name in the options the job declares.
    checkOptionOnAccept(bin, QStringLiteral("Shot/station bin size (ft/m)"), PickImport_XYP_Job::declaredOptions(),
                        "leBin");
    QCheckBox* kill = grid->addCheckBox(QStringLiteral("Kill picks not imported"), 5);
    kill->setObjectName(QStringLiteral("Kill"));
    WidgetDialog dialog(parent, QStringLiteral("ASCII import"), grid);
    if (!accepted(dialog)) return;

    auto record = job_record(merge);
    rows.save(record);
    record->value_set("leBin", ss(bin->text()));
    Tools_Qt::saveCheckBox(kill, record, "Kill");
    // Index 0 stands for receiver coordinates first and index 1 for shot coordinates first, so the
    // two list entries above must keep their order.
    record->value_set_int("combShotOrRec", order->currentIndex());
    record->value_set("ClassName", "PickImport_XYP_Job");
    // History is written only past this point, so a failed launch leaves no trace of an import in
    // the merge.
    if (!Tools_Qt::launchSingleCPU(record, parent)) return;
    importHistory(merge, "Pick ASCII import, XY", ss(rows.version->currentText()), ss(rows.file->text()));
    AskUser::instance().message(parent, QStringLiteral(" "), QStringLiteral("Pick import running in batch"));
}

void StaticProjectFunctions::picks_ascii_import_lp(const std::shared_ptr<Program_Merge>& merge, QWidget* parent)
{
    if (!merge) return;
    auto* grid = new GridLayoutWidget(3, 3);
    ImportRows rows(grid, merge);
    QCheckBox* kill = grid->addCheckBox(QStringLiteral("Kill picks not imported"), 3);
    kill->setObjectName(QStringLiteral("Kill"));
    WidgetDialog dialog(parent, QStringLiteral("ASCII import using LineNumber/PointNumber "), grid);
    if (!accepted(dialog)) return;

    auto record = job_record(merge);
    // Version, file and delimiter are the shared part. Unlike the coordinate import, this record
    // gets neither a bin size nor an order, since lines are matched by line and point number.
    rows.save(record);
    Tools_Qt::saveCheckBox(kill, record, "Kill");
    record->value_set("ClassName", "PickImport_LinePointPick_Job");
    if (!Tools_Qt::launchSingleCPU(record, parent)) return;
    AskUser::instance().message(parent, QStringLiteral(" "), QStringLiteral("Pick import running in batch"));
    importHistory(merge, "Pick ASCII import, Line/Point", ss(rows.version->currentText()), ss(rows.file->text()));
}

void StaticProjectFunctions::picks_ffidchan_import(const std::shared_ptr<Program_Merge>& merge, QWidget* parent)
{
    if (!merge) return;
    // No job reads lines of field file number, channel and pick; the
    // coordinate import would drop every such line and still record the
    // import, so nothing is started and nothing is written.
    AskUser::instance().critical(parent, QStringLiteral("ASCII import"),
                                 QStringLiteral("Field file and channel import is not available"));
}

// ---- exports -------------------------------------------------------------------------------

void StaticProjectFunctions::picks_ascii_export(const std::shared_ptr<Program_Merge>& merge, QWidget* parent)
{
    textExport(merge, parent, {QStringLiteral("Rx,Ry,Sx,Sy,Pick"), QStringLiteral("Sx,Sy,Rx,Ry,Pick")},
               "PickExport_XYP_Job");
}

void StaticProjectFunctions::picks_ascii_export_linepoint(const std::shared_ptr<Program_Merge>& merge,
                                                          QWidget* parent)
{
    textExport(merge, parent,
               {QStringLiteral("RecLine,RecPoint,ShotLine,ShotPoint,Pick"),
                QStringLiteral("ShotLine,ShotPoint,RecLine,RecPoint,Pick")},
               "PickExport_LinePointPick_Job");
}

void StaticProjectFunctions::picks_export_segy_headers(const std::shared_ptr<Program_Merge>& merge, QWidget* parent)
{
    if (!merge) return;
    auto* grid = new GridLayoutWidget(3, 3);
    FileSelectorWidget_Grid* file = fileRow(grid, 0, QStringLiteral("Select Segy file"), false, "fsout");
    grid->addLabel(QStringLiteral("  "), 1, 0);
    // "Unused" heads each of the three lists and is stored in the record as plain text when no
    // version is chosen for that slot.
    QStringList versions{QStringLiteral("Unused")};
    versions << pick_versions(merge);
    ComboStringList* c1 = comboRow(grid, QStringLiteral("Pick version #1"), 2, versions, "c1");
    ComboStringList* c2 = comboRow(grid, QStringLiteral("Pick version #2"), 3, versions, "c2");
    ComboStringList* c3 = comboRow(grid, QStringLiteral("Pick version #3"), 4, versions, "c3");
    QCheckBox* shot = grid->addCheckBox(QStringLiteral("Require shot inside polygon"), 5);
    shot->setObjectName(QStringLiteral("chk_poly_shot_inside"));
    QCheckBox* station = grid->addCheckBox(QStringLiteral("Require station inside polygon"), 6);
    station->setObjectName(QStringLiteral("chk_poly_station_inside"));
    QCheckBox* cmp = grid->addCheckBox(QStringLiteral("Require CMP inside polygon"), 7);
    cmp->setObjectName(QStringLiteral("chk_poly_cmp_inside"));
    // Polygon validity is asked once, before the dialog opens. Without a valid polygon the three
    // boxes are disabled and the record receives false for each of them.
    const bool usable = merge->polygon_valid();
    for (QCheckBox* box : {shot, station, cmp}) box->setEnabled(usable);
    QLineEdit* minOff = grid->addLabeledLineEdit(QStringLiteral("Minimum offset"), QStringLiteral("0"), 8);
    minOff->setObjectName(QStringLiteral("leMinOff"));
    QLineEdit* maxOff = grid->addLabeledLineEdit(QStringLiteral("Maximum offset"), QStringLiteral("10000"), 9);
    maxOff->setObjectName(QStringLiteral("leMaxOff"));
    checkOptionOnAccept(minOff, QStringLiteral("Minimum offset"), ExportSegyHeaders::declaredOptions(), "leMinOff");
    checkOptionOnAccept(maxOff, QStringLiteral("Maximum offset"), ExportSegyHeaders::declaredOptions(), "leMaxOff");
    checkOptionOnAccept(file->m_lePath, QStringLiteral("Select Segy file"), ExportSegyHeaders::declaredOptions(),
                        "fsout");
    WidgetDialog dialog(parent, QStringLiteral("Output SEGY file"), grid);
    if (!accepted(dialog)) return;

    auto record = job_record(merge);
    // A disabled box counts as unchecked.
    for (QCheckBox* box : {shot, station, cmp})
        record->value_set_bool(ss(box->objectName()), box->isEnabled() && box->isChecked());
    record->value_set("c1", ss(c1->currentText()));
    record->value_set("c2", ss(c2->currentText()));
    record->value_set("c3", ss(c3->currentText()));
    record->value_set("leMinOff", ss(minOff->text()));
    record->value_set("leMaxOff", ss(maxOff->text()));
    record->value_set("fsout", ss(file->text()));
    record->value_set("ClassName", "ExportSegyHeaders");
    Tools_Qt::launchSingleCPU(record);
}

void StaticProjectFunctions::picks_selectcol_export(const std::shared_ptr<Program_Merge>& merge, QWidget* parent)
{
    std::cout << "StaticProjectFunctions::picks_selectcol_export" << std::endl;
    if (!merge) return;
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    FileSelectorWidget_Grid* file = fileRow(grid, 0, QStringLiteral("Export file"), false, "File");
    QListWidget* picks = listOf(panel, QStringLiteral("Select pick versions"), pick_versions(merge), "picks");
    QListWidget* shots = listOf(panel, QStringLiteral("Select shot columns"), columnsOf(merge->shot_table()), "shots");
    QListWidget* stations =
        listOf(panel, QStringLiteral("Select station columns"), columnsOf(merge->station_table()), "stations");
    std::cout << "StaticProjectFunctions::picks_selectcol_export" << std::endl;
    WidgetDialog dialog(parent, QStringLiteral("ASCII export"), panel);
    if (!accepted(dialog)) return;
    // The write is an argument of this call, so it has finished, and reported its own failures,
    // before userSaveLanded receives the result. Both use the same root_path_of mapping, so the
    // path passed on is the one that was written.
    userSaveLanded(parent, VelmoraAppData::root_path_of(ss(file->text())),
                   selectcol_write(merge, ss(file->text()), selectedOf(picks), selectedOf(shots), selectedOf(stations)));
}

bool StaticProjectFunctions::selectcol_write(const std::shared_ptr<Program_Merge>& merge, const std::string& file,
                                             const std::vector<std::string>& pickColumns,
                                             const std::vector<std::string>& shotColumns,
                                             const std::vector<std::string>& stationColumns)
{
    // An empty file name is refused before a pending file is created, and this exit reports
    // nothing.
    if (!merge || file.empty()) return false;
    // Written aside and put at its name whole: a failed or stopped export
    // leaves the file that was there.
    PendingFile out(VelmoraAppData::root_path_of(file));
    if (!out.ok()) {
        VELMORA_REPORT("StaticProjectFunctions::picks_selectcol_export: \"" + file + "\" cannot be written: " +
                       out.refusal());
        return false;
    }

    // The chosen columns in header order, each with its dictionary table.
    struct Column {
        // The table directs the dictionary lookup, while the prefix appears only in the header
        // line. A column "X" chosen from both the shot and the station table thus becomes "Shot_X"
        // and "Station_X", and a pick version keeps its bare name.
        const char* table;
        const char* prefix;
        std::string name;
    };
    // File order is shot, station, then pick columns, which differs from the parameter order. The
    // header line and every trace line loop over this one vector, so titles and values cannot
    // drift apart.
    std::vector<Column> columns;
    for (const std::string& c : shotColumns) columns.push_back({Hdr::Shot, "Shot_", c});
    for (const std::string& c : stationColumns) columns.push_back({Hdr::Station, "Station_", c});
    for (const std::string& c : pickColumns) columns.push_back({Hdr::Trace, "", c});

    bool ok = true;
    {
        // The writer holds a reference to the pending file and flushes in its destructor. The
        // enclosing block ends its life before the file is committed or discarded below, so
        // nothing can be appended afterwards.
        SelectedColumnLines lines(out);
        for (const Column& c : columns) lines.field_text(c.prefix + c.name);
        lines.line_end();

        // Runs over every connection before the first gather is read; empty connection slots are
        // skipped.
        for (int i = 0; i < merge->connection_count(); ++i)
            if (auto dataset = merge->connection(i)) dataset->trace_table_set_flag();

        // Any order other than Station is treated as Shot. The same word selects the ID column of
        // the order table and tells the merge which kind of gather to read, so the two always
        // agree.
        const std::string kind = merge->m_order == Hdr::Station ? Hdr::Station : Hdr::Shot;
        std::shared_ptr<const Table> table = merge->order_table();
        const int32_t colID = table->column_grown(kind + "ID", ColumnType::Int64);
        // One Gather object serves all rows, which is why it is cleared before each read.
        auto gather = std::make_shared<Gather>();
        std::vector<std::string> headerNames;
        // Per column: the header slot, whether it is an integer, and whether
        // the gather carries it at all (a missing one is written as -9999).
        std::vector<int32_t> slot(columns.size());
        std::vector<char> integer(columns.size()), held(columns.size());
        int64_t unreadable = 0;
        const int64_t rows = table->row_count();
        for (int64_t r = 0; r < rows; ++r) {
            const int64_t id = table->getInt64(static_cast<uint64_t>(r), colID);
            gather->clearTraces();
            merge->gather(gather, id, kind, false, headerNames, false);
            // An unreadable gather is only counted. It neither stops the loop nor turns the result
            // to false; the count is reported once after the last row.
            if (gather->m_options->value_get(Hdr::Plane, Hdr::Error) == Hdr::Error) ++unreadable;
            {
                // The lock covers only the dictionary lookups. Slots and types are copied into
                // local vectors, so the trace loop below runs without holding it.
                std::lock_guard<std::recursive_mutex> lock(gather->m_mutex);
                GatherDictionary& dict = *gather->m_dictionary;
                for (size_t c = 0; c < columns.size(); ++c) {
                    // This must be asked before addEntryType, which puts a missing column into the
                    // dictionary; asked afterwards, a column the gather lacks would look present
                    // and its -9999 marker would be lost.
                    held[c] = dict.exists(columns[c].table, columns[c].name);
                    const int32_t type = dict.addEntryType(columns[c].table, columns[c].name, ColumnType::Double);
                    // Slots are looked up again for every gather, since the dictionary belongs to
                    // the gather and a column's position in one read says nothing about the next.
                    slot[c] = dict.index(columns[c].table, columns[c].name);
                    // The type decides how the value is printed: 7 in an integer column is written
                    // as "7", in any other column as "7.0". The three integer widths share one
                    // path through getHeaderInt64.
                    integer[c] = type == ColumnType::Int32 || type == ColumnType::Int16 || type == ColumnType::Int64;
                }
            }
            const int32_t traces = gather->traceCount();
            for (int32_t t = 0; t < traces; ++t) {
                auto trace = gather->getTrace(t, false);
                for (size_t c = 0; c < columns.size(); ++c) {
                    // A missing column still writes a field, so each line keeps as many fields as
                    // the header. The marker passes through field_double and therefore appears as
                    // "-9999.0".
                    if (!held[c])
                        lines.field_double(-9999.0);
                    else if (integer[c])
                        lines.field_int(trace->getHeaderInt64(slot[c]));
                    else
                        lines.field_double(trace->getHeader(slot[c]));
                }
                lines.line_end();
            }
            // Progress goes to the console for rows 0, 50, 100 and so on.
            if (r % 50 == 0)
                std::cout << "StaticProjectFunctions::picks_selectcol_export " << r << " of " << rows << std::endl;
        }
        // Flush explicitly here, because the destructor flushes too but drops the result; a full
        // disk noticed on the last block would otherwise go unseen.
        ok = lines.flush();
        if (unreadable > 0)
            VELMORA_REPORT("StaticProjectFunctions::picks_selectcol_export: " + std::to_string(unreadable) + " of " +
                           std::to_string(rows) + " gathers could not be read; their rows hold no traces");
    }
    // A failed flush discards the pending file, and a failed commit also turns the result to
    // false. Only a successful commit puts the new file at its name.
    if (!ok) out.discard();
    else if (!out.commit()) ok = false;
    if (!ok) VELMORA_REPORT("StaticProjectFunctions::picks_selectcol_export: writing \"" + file + "\" failed");
    return ok;
}

// ---- the line writer -----------------------------------------------------------------------

namespace {
// 65536 bytes, so many short lines are gathered into one append to the file.
constexpr size_t kLineBuffer = 1 << 16;
}

// The pending file is held by reference and must outlive this object. The buffer is created at
// full size, not merely reserved, because fields are written straight through its data pointer.
SelectedColumnLines::SelectedColumnLines(PendingFile& out) : m_out(out), m_buffer(kLineBuffer) {}

// The owner's last flush has told whether the lines landed.
SelectedColumnLines::~SelectedColumnLines() { static_cast<void>(flush()); }

// Returns room for the given number of bytes but does not advance m_used; the caller adds what it
// really wrote. With 65530 bytes used, a request for 24 exceeds 65536, so the buffer is flushed
// and writing resumes at its start. The pointer holds only until the next reserve or flush.
char* SelectedColumnLines::reserve(size_t bytes)
{
    if (m_used + bytes > m_buffer.size()) {
        // A failure stays in m_failed for the owner's last flush.
        static_cast<void>(flush());
        // Only a single text longer than the whole buffer gets here. Growing after the flush means
        // no pending bytes have to be moved.
        if (bytes > m_buffer.size()) m_buffer.resize(bytes);
    }
    return m_buffer.data() + m_used;
}

void SelectedColumnLines::separator()
{
    // The assignment binds tighter than the comma operator, so the character is stored first and
    // m_used is advanced after it.
    if (!m_lineStart) *reserve(1) = ',', ++m_used;
    m_lineStart = false;
}

// The text is copied as it is, without quoting, so a comma inside a column name would read as a
// field boundary. An empty text still counts as a field: "a", "", "b" gives "a,,b".
void SelectedColumnLines::field_text(const std::string& text)
{
    separator();
    std::memcpy(reserve(text.size()), text.data(), text.size());
    m_used += text.size();
}

void SelectedColumnLines::field_int(int64_t value)
{
    separator();
    // The longest 64-bit integer, -9223372036854775808, takes 20 characters, so to_chars cannot
    // run out of the 24 reserved.
    char* at = reserve(24);
    m_used += static_cast<size_t>(std::to_chars(at, at + 24, value).ptr - at);
}

void SelectedColumnLines::field_double(double value)
{
    separator();
    // Fixed notation of a double needs at most 309 digits before the point.
    char* at = reserve(330);
    // With sign, point and one decimal the longest result is 312 characters, which fits in 330.
    // Values are rounded to the one decimal, so 12.34 becomes "12.3".
    const auto result = std::to_chars(at, at + 330, value, std::chars_format::fixed, 1);
    m_used += static_cast<size_t>(result.ptr - at);
}

void SelectedColumnLines::line_end()
{
    *reserve(1) = '\n';
    ++m_used;
    // Marks the next field as the first of its line, so that it gets no leading comma.
    m_lineStart = true;
}

bool SelectedColumnLines::flush()
{
    // After one failed append no further one is tried, so the file never receives later lines with
    // a gap before them.
    if (m_used > 0 && !m_failed && !m_out.append(std::string(m_buffer.data(), m_used))) m_failed = true;
    // Reset even after a failure: the bytes are dropped, but reserve keeps finding room and the
    // callers can run on to their final flush without checking every field.
    m_used = 0;
    return !m_failed && m_out.ok();
}

}  // namespace Tarnwick
