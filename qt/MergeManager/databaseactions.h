#pragma once

// The actions of the merge manager window's "Merge Database" menu: kills and
// kill lists, the duplicate-shot report, the geometry column tools, the
// statics and geometry exports, the pick export jobs and the trace unkill
// job. Each takes the window's merge and the window as parent for its
// dialogs and messages. GUI thread.

#include <QString>
#include <QStringList>

#include <memory>

class QWidget;

namespace Tarnwick {

class Program_Merge;
class Table;

class DatabaseActions {
public:
    using Merge = std::shared_ptr<Program_Merge>;

    // ---- kills --------------------------------------------------------------------
    // "Unkill all shots" ("Unkill all stations"): asks before unkilling the
    // killed ones, then says how many were unkilled; says so, changing
    // nothing, when none is killed, and "Kills not saved" with the reason
    // when the save failed.
    static void unkill_all(const Merge& merge, QWidget* parent, bool shots);
    // "Cannot kill shots" ("Cannot kill stations") / "Polygon not valid"
    // without a valid merge polygon; otherwise the points inside are killed.
    static void kill_inside_polygon(const Merge& merge, QWidget* parent, bool shots);
    // "shot_duplicates.txt", then "Output file" with its path.
    static void same_shot_locations(const Merge& merge, QWidget* parent);
    // A kill list file chosen by the user: the shots it names by PointNumber
    // or PointIndex are killed, and the Killed column saved.
    static void import_echos_kill_list(const Merge& merge, QWidget* parent);

    // ---- geometry column tools ------------------------------------------------------
    static void copy_column(const Merge& merge, QWidget* parent);
    static void multiply_column(const Merge& merge, QWidget* parent);
    static void smooth_column(const Merge& merge, QWidget* parent);
    static void interpolate_bad(const Merge& merge, QWidget* parent);
    // Asks first; No changes nothing. True when the positions were reset.
    static bool move_to_original(const Merge& merge, QWidget* parent);
    // Both tables read again from disk; says how many shots and stations
    // they hold.
    static void reload_geometry(const Merge& merge, QWidget* parent);
    // Asks first (the stored moves are replaced); then the moves saved and
    // how many shots and stations moved, or "Moves not saved" with the
    // reason.
    static void update_geometry_corrections(const Merge& merge, QWidget* parent);
    // "Easting_Fake" and "Northing_Fake" of both tables, saved; the first
    // column that cannot be saved is told under "Column not saved" and ends
    // the saves.
    static void generate_fake(const Merge& merge, QWidget* parent);
    // The LineNumber column of the shot (station) table, saved with that
    // table (a failure told as above).
    static void generate_line_numbers(const Merge& merge, bool shots, QWidget* parent);
    static void obfuscate(const Merge& merge, QWidget* parent);

    // Output column names keep letters, digits and '_' only.
    static QString clean_column_name(const QString& text);
    // The station table's columns that the shot table also has, in the
    // station table's order.
    static QStringList common_columns(const std::shared_ptr<const Table>& shots, const std::shared_ptr<const Table>& stations);
    // The shot table's columns, then the station table's not yet listed,
    // without the ID, line, point and point-index columns.
    static QStringList repair_columns(const std::shared_ptr<const Table>& shots, const std::shared_ptr<const Table>& stations);

    // ---- exports ------------------------------------------------------------------------
    // All statics fields in three files; the folder shown and opened, or the
    // reason nothing was exported. True when exported.
    static bool export_all_statics(const Merge& merge, QWidget* parent);
    // One statics field per file, with the columns chosen in a dialog or, with
    // `defaults`, the default columns.
    static void export_statics_one_file(const Merge& merge, QWidget* parent, bool defaults);
    static void export_geometry_modifications(const Merge& merge, QWidget* parent);
    static void export_binary_subset(const Merge& merge, QWidget* parent);
    static void export_gli(const Merge& merge, QWidget* parent);

    // ---- traces ---------------------------------------------------------------------------
    // The "TraceTableModification" job with the child "TraceUnkill".
    static void unkill_traces(const Merge& merge, QWidget* parent);
};

}  // namespace Tarnwick
