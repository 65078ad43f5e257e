#pragma once

#include "data/Shared/dataroot.h"
#include "qt/Shared/oneboxatatime.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QCloseEvent;
class QMenu;
class QPushButton;
class QSplitter;
class QEnterEvent;
class QIcon;
class QTabWidget;
class QTimer;
class QToolBar;

namespace Tarnwick {

class DataStore;
class EasyRunGuard;
class Program_Merge;
class RootPath;

// The merge manager window: the workbench of one merge, in a process of its
// own (launch code LCRefractionProject). It takes the merge's lock file
// first, opens the merge once and shares that object with every display it
// opens. The toolbar "Main" holds the display, model, QC, database and pick
// menus; a finished job of this merge on this host is reloaded into the
// shared tables (`ipc_jobfinished`), and its outcome told in a box only by
// the window that started it; line messages reach the merge's displays
// while "IPC" is on; a 2000 ms timer lets go of models no display holds.
//
// The slots are spread over files by subject: the frame, job messages and
// sorts here (tabbedwindow.cpp, tabbedwindow_messages.cpp,
// tabbedwindow_sorts.cpp); displays, model menus and pick edits in
// tabbedwindow_displays.cpp; geometry tools, kills and exports in
// tabbedwindow_database.cpp; grid, imports, polygons, QC and panels in
// tabbedwindow_information.cpp; residual statics and the merge launcher in
// tabbedwindow_residual.cpp.
class TabbedWindow : public QMainWindow {
    Q_OBJECT
public:
    // The execution record holds "Merge_Name" and "VelmoraPath" (missing ones
    // read "ERROR"). A merge that is not there (no "Description.file", a name
    // that cannot be a folder, a data root that does not exist) is refused
    // with "Cannot open merge" and the process ends with code 1, nothing
    // created. A merge whose lock file exists asks first; anything but Yes
    // ends the process with code 0. `split` adds a right tab widget beside
    // the main one.
    TabbedWindow(const std::shared_ptr<DataStore>& record, bool split, QWidget* parent);
    ~TabbedWindow() override;

    std::shared_ptr<Program_Merge> merge() const { return m_merge; }

    std::shared_ptr<DataStore> m_record;
    bool m_split = false;
    std::string m_mergeName;
    DataRoot m_velmoraPath;
    // Gone once the close event deleted it.
    std::unique_ptr<EasyRunGuard> m_guard;
    QTimer* m_timer = nullptr;
    QTabWidget* m_tabMain = nullptr;
    QTabWidget* m_tabRight = nullptr;
    std::vector<QTabWidget*> m_tabWidgets;
    QSplitter* m_splitter = nullptr;
    std::shared_ptr<Program_Merge> m_merge;
    // The box of a finished job; further jobs' boxes are dropped while it is up.
    OneBoxAtATime m_jobBox;
    // Null once their tab was closed.
    QPointer<QWidget> m_informationWidget;
    QPointer<QWidget> m_notesWidget;
    QToolBar* m_toolbar = nullptr;
    QPushButton* m_btnDisplays = nullptr;
    // Model buttons and their menus; the seismic ones stay null on a merge
    // without seismic.
    QPushButton* m_btnVNS = nullptr;
    QPushButton* m_btnAANS = nullptr;
    QPushButton* m_btnDelayTime = nullptr;
    QPushButton* m_btnVelocity = nullptr;
    QPushButton* m_btnStacks = nullptr;
    QPushButton* m_btnSWI = nullptr;
    QMenu* m_menuVNS = nullptr;
    QMenu* m_menuAANS = nullptr;
    QMenu* m_menuDelayTime = nullptr;
    QMenu* m_menuVelocity = nullptr;
    QMenu* m_menuStacks = nullptr;
    QMenu* m_menuSWI = nullptr;
    QPushButton* m_btnQC = nullptr;
    QPushButton* m_btnDatabase = nullptr;
    QPushButton* m_btnPicks = nullptr;
    QCheckBox* m_chkIPC = nullptr;

    // ---- displays and their placement (tabbedwindow_displays.cpp) ----------------------
    // A stand-alone display's window: it takes the keyboard focus when the
    // mouse enters, and closing it only hides it.
    class TopWindow : public QMainWindow {
    public:
        TopWindow();

    protected:
        void enterEvent(QEnterEvent* event) override;
    };

    // The builders of model and velocity displays, each given a record that
    // names what to show: true when a display was opened or shown again.
    bool add_delaytime(std::shared_ptr<DataStore> record);
    bool add_aans(std::shared_ptr<DataStore> record);
    bool add_vns(std::shared_ptr<DataStore> record);
    bool add_velocity(std::shared_ptr<DataStore> record);

    // The tab of that text, in the main and then the right tab widget, made
    // current and laid out again; false when there is none.
    bool select_tab(const QString& label);
    // 0 (cancelled), 1 (tab) or 2 (stand-alone window).
    int ask_placement();
    void add_display_tab(QWidget* display, const QIcon& icon, const QString& label);
    // A number below 0 shows none.
    void open_stand_alone(QWidget* display, const QString& windowTitle, const QString& label, int number);
    // Removes (and deletes later) every tab of exactly that text: in the main
    // tab widget from its second tab on, in the right one from its first.
    void remove_tabs_titled(const QString& title);
    // The chosen one of the merge's models (a list of the merge, such as
    // `vns_list`), shown from the description records in their folders
    // (`folderOf`, such as `path_vns`); empty when nothing was chosen. Makes
    // nothing in the merge. With no model of the kind (`kind`, as in "VNS
    // tomography model") the box "Select existing <kind>" says so, and
    // likewise when OK was pressed without a row.
    std::string model_dialog(const std::vector<std::string>& models,
                             RootPath (Program_Merge::*folderOf)(const std::string&), const char* kind);

protected:
    // Prints "TabbedWindow::closeEvent "; unless a part of the window holds
    // edits that still cannot be saved and the user keeps it
    // (`closeWithUnsavedEdits`), removes the lock file and ends the process
    // with code 0.
    void closeEvent(QCloseEvent* event) override;

public Q_SLOTS:
    // ---- frame (tabbedwindow.cpp) ------------------------------------------------------
    void handleTimer();
    void add_note();
    void size_debug();
    void close_tab_main(int index);
    void close_tab_right(int index);
    void handle_tab_index_main(int index);
    void handle_tab_index_right(int index);

    // ---- job and line messages (tabbedwindow_messages.cpp) -----------------------------
    void ipc_line(double x1, double y1, double x2, double y2);
    void ipc_jobupdate(std::shared_ptr<DataStore> record);
    void ipc_jobfinished(std::shared_ptr<DataStore> record);

    // ---- sorts and SEG-Y exports (tabbedwindow_sorts.cpp) ------------------------------
    void database_GeomSort();
    void database_CMPSort();
    void database_CMPSort_To_Segy();
    void database_exportSegy();
    void generate_stack_volumes();

    // ---- displays, model menus, pick edits ----------------------------------------------
    // Displays (tabbedwindow_displays.cpp): each true when a display was
    // opened or shown again, false when the user cancelled.
    // The display of the delay-time model of that name.
    bool add_delaytime(std::string modelName);
    // The profile collection display of the record's "ProfileCollectionName":
    // its tab made current when open, else created.
    bool add_profile(std::shared_ptr<DataStore> record);
    bool tool_picker_shot();
    bool tool_multimap();
    bool tool_picktime();
    bool tool_picktime_gridded();
    bool tool_picker_station();
    bool tool_offset();
    bool tool_dxdy();
    bool tool_vert();
    bool tool_horz();
    bool tool_compare_profile();
    bool tool_segp1();
    bool tool_trend();
    bool tool_trendaz();
    // Model menus and models (tabbedwindow_models.cpp). The open and delete
    // slots read the model name from the menu action that sent the signal.
    void reload_menus();
    void dt_handle_action();
    void vns_handle_action();
    void aans_handle_action();
    void swi_handle_action();
    void vel_handle_action();
    void profile_handle_action();
    void dt_handle_kill();
    // No entry leads here; they delete nothing.
    void aans_handle_kill();
    void vns_handle_kill();
    void dt_new_model();
    void aans_new_model();
    void vns_new_model();
    void vns_new_model_cardovane();
    void dt_existing_model();
    void aans_existing_model();
    void vns_existing_model();
    void vel_new();
    // Picks (tabbedwindow_picks.cpp).
    void picks_add();
    void picks_fold();
    void picks_copy();
    void picks_kill();
    void picks_shift();
    void picks_selectcol_export();
    void picks_export_segy_headers();
    void picks_ffidchan_export();
    void picks_ascii_export();
    void picks_ascii_export_linepoint();
    void picks_ascii_import_xy();
    void picks_ascii_import_lp();
    void picks_ffidchan_import();

    // ---- geometry tools, kills, exports, unkill (tabbedwindow_database.cpp) --------------
    void database_ReloadGeometry();
    void database_MoveToOriginal();
    void database_CopyColumn();
    void database_MultiplyColumn();
    void database_ComputeSmoothAndHighFrequency();
    void database_UpdateGeomError();
    void database_interpolate_bad();
    void database_obfuscate();
    void database_GenerateFake();
    void database_GenerateShotLineNumbers();
    void database_GenerateStationLineNumbers();
    void database_unkill_shots();
    void database_unkill_stations();
    void database_kill_shots_inside_polygon();
    void database_kill_stations_inside_polygon();
    void database_SameShotLocations();
    void database_ImportEchosKillList();
    void database_ExportGeomError();
    void database_ExportAllStatics_OneFile();
    void database_ExportAllStatics_OneFile_Default();
    void database_ExportAllStatics();
    void database_ExportBinarySubset();
    void database_ExportGLI();
    void database_unkill_traces();

    // ---- grid, imports, editors, polygons, QC (tabbedwindow_information.cpp) -------------
    void database_OpenSQLiteEditor();
    void database_ImportGrid();
    void database_ImportGridBinAngle();
    void database_ImportGridAutofit();
    void database_ImportAsciiFile();
    void database_AsciiImport();
    void polygon_InterpolateInside();
    void polygon_InterpolateOutside();
    void polygon_SmoothInside();
    void polygon_SmoothOutside();
    void polygon_SetConstantInside();
    void polygon_SetConstantOutside();
    void qc_compute_amplitudes();
    // Surface-wave models and profile collections (tabbedwindow_information.cpp).
    void swi_new_model();
    void swi_new_model_cmp();
    void profiles_new();
    void profiles_new_import_grid();
    void profiles_new_empty();

    // ---- residual statics (tabbedwindow_residual.cpp) ----------------------------------
    void residual_statics();
    void residual_statics_compute_synthetic();
    void residual_statics_delete();

private:
    // ---- polygon edits (tabbedwindow_information.cpp) ----------------------------------
    void polygon_set_value(bool outside, const QString& title);
    void polygon_interpolate(bool inside, const QString& title);
    void polygon_smooth(bool inside, const QString& title);

    void toolbar_build();
    void menu_displays(QMenu* menu, bool seismic);
    void menu_database(QMenu* menu);
    void menu_picks(QMenu* menu);
    // A push button "text" with `icon` (may be empty) and a new empty menu,
    // added to the toolbar.
    QPushButton* toolbar_button(const char* text, const char* icon, QMenu** menu);
    void toolbar_spacer(int width);
    // Lays out again every plot inside the widget (see `handle_tab_index_main`).
    static void relayout_plots(QWidget* widget);
};

}  // namespace Tarnwick
