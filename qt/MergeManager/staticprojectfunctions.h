#pragma once

// The pick and trace-table operations of a merge. Each takes the merge and a
// parent widget (which parents the dialogs and message boxes and may be
// null), does nothing for a null merge, asks its options in a modal dialog
// and either works in this process or starts a batch job
// ("TraceTableModification", the pick imports and exports) without waiting.
// The merge manager window and the picking windows of the merge call them.

#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace Tarnwick {

class DataStore;
class Model_DT;
class PendingFile;
class Program_Merge;

class StaticProjectFunctions {
public:
    // ---- pick versions ----------------------------------------------------------
    // "Add new pick version": "Pick_" + the typed text on every connection.
    // A name that cannot be a column file name is refused.
    static void picks_add(const std::shared_ptr<Program_Merge>& merge, QWidget* parent);
    static void picks_fold(const std::shared_ptr<Program_Merge>& merge, QWidget* parent);
    // In process when neither branch, polygon nor offset restricts the copy,
    // else by job.
    static void picks_copy(const std::shared_ptr<Program_Merge>& merge, QWidget* parent);
    static void picks_kill(const std::shared_ptr<Program_Merge>& merge, QWidget* parent);
    static void picks_shift(const std::shared_ptr<Program_Merge>& merge, QWidget* parent);
    static void picks_kill_dt_error(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<Model_DT>& model,
                                    QWidget* parent);

    // ---- imports ---------------------------------------------------------------
    static void picks_ascii_import_xy(const std::shared_ptr<Program_Merge>& merge, QWidget* parent);
    static void picks_ascii_import_lp(const std::shared_ptr<Program_Merge>& merge, QWidget* parent);
    // No job reads field file and channel lines: refused, nothing started.
    static void picks_ffidchan_import(const std::shared_ptr<Program_Merge>& merge, QWidget* parent);

    // ---- exports ---------------------------------------------------------------
    static void picks_ascii_export(const std::shared_ptr<Program_Merge>& merge, QWidget* parent);
    static void picks_ascii_export_linepoint(const std::shared_ptr<Program_Merge>& merge, QWidget* parent);
    // "SEGY file, headers only": the "ExportSegyHeaders" job.
    static void picks_export_segy_headers(const std::shared_ptr<Program_Merge>& merge, QWidget* parent);
    // "Select columns": written in this process.
    static void picks_selectcol_export(const std::shared_ptr<Program_Merge>& merge, QWidget* parent);
    // The selected-column file: the header line, then one line per trace of
    // every gather of the merge's order table. A chosen column that a gather
    // does not carry is written as -9999. Gathers that cannot be read are
    // counted and reported once. False when the file cannot be written.
    [[nodiscard]] static bool selectcol_write(const std::shared_ptr<Program_Merge>& merge, const std::string& file,
                                const std::vector<std::string>& pickColumns,
                                const std::vector<std::string>& shotColumns,
                                const std::vector<std::string>& stationColumns);

    // ---- shared pieces -----------------------------------------------------------
    // The merge's pick versions.
    static QStringList pick_versions(const std::shared_ptr<Program_Merge>& merge);
    // A new job record with "Merge_Name" and "VelmoraPath".
    static std::shared_ptr<DataStore> job_record(const std::shared_ptr<Program_Merge>& merge);
};

// The lines of the selected-column export, buffered into a pending file
// (written aside, put at its name by the owner's commit): fields
// joined by ",", integers as integers, other values in fixed notation with
// one decimal (C locale), each line ended by "\n".
class SelectedColumnLines {
public:
    explicit SelectedColumnLines(PendingFile& out);
    ~SelectedColumnLines();
    SelectedColumnLines(const SelectedColumnLines&) = delete;
    SelectedColumnLines& operator=(const SelectedColumnLines&) = delete;

    void field_text(const std::string& text);
    void field_int(int64_t value);
    void field_double(double value);
    void line_end();
    // Appends what is buffered to the file; false once any write failed.
    [[nodiscard]] bool flush();

private:
    char* reserve(size_t bytes);
    void separator();

    PendingFile& m_out;
    std::vector<char> m_buffer;
    size_t m_used = 0;
    bool m_lineStart = true;
    bool m_failed = false;
};

}  // namespace Tarnwick
