#pragma once

#include "data/Shared/dataroot.h"

#include <QStringList>
#include <QTabWidget>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace Tarnwick {

class ColorLabel;
class ComboStringList;
class GridLayoutWidget;
class Line;
class LineDragUIH;
class MouseMoveUIH;
class Painter_ColorHistogram_BoxWidget;
class Painter_CompositeWidget;
class Polygon;
class PolyLineUIH;
class PR_LineCollection;
class Table;
class UIH;

// The map of many projects at once: the merges of every data root and the
// projects of the sibling product Cardovane found under the BrellinHome
// folders the user adds. Each project row chooses what it draws and how; the
// map drags a profile line (broadcast to other processes), collects a
// polygon, can broadcast the cursor, and smooths the colour columns of all
// drawn tables into a regional trend and its residual (the "zipper"). Only
// the BrellinHome list is stored (in the defaults record); the tables are
// read from disk and the zipper columns live in memory. GUI thread only.
class GlobalBasemapWidget : public QTabWidget {
    Q_OBJECT
public:
    GlobalBasemapWidget();
    ~GlobalBasemapWidget() override;

    // One merge of a data root ("Velmora project selection").
    struct MergeRow {
        // The data root the merge lies in, and its label.
        DataRoot dataRoot;
        QLabel* root = nullptr;
        QCheckBox* merge = nullptr;
        QLabel* shotCount = nullptr;
        QLabel* stationCount = nullptr;
        ComboStringList* modelType = nullptr;
        ComboStringList* model = nullptr;
        QCheckBox* shots = nullptr;
        QCheckBox* stations = nullptr;
        ComboStringList* column = nullptr;
        QCheckBox* colors = nullptr;
        ComboStringList* size = nullptr;
        ComboStringList* symbol = nullptr;
        std::shared_ptr<Table> shotTable;
        std::shared_ptr<Table> stationTable;
    };
    // Columns of the sibling table.
    enum CardovaneColumn {
        kHome = 0,
        kProject = 1,
        kVersion = 2,
        kStatus = 3,
        kShots = 4,
        kStations = 5,
        kColumn = 6,
        kColors = 7,
        kSymbol = 8,
        kSize = 9,
    };

    // The grid of a zipper computation.
    struct ZipperGrid {
        double cell = 0.0;
        int32_t nx = 0;
        int32_t ny = 0;
        double x0 = 0.0;
        double y0 = 0.0;
        // Coarsened further to hold the interpolators' cell cap.
        bool capped = false;
    };
    using ZipperEntries = std::vector<std::pair<std::shared_ptr<Table>, std::string>>;
    // The cells of a zipper grid over an extent of width x height: a fifth
    // of the radius, coarsened by 1.2 until at most 20000 by 19999 and
    // `maxCells` cells in all ("capped" when the second limit coarsened it).
    // The origin is left at 0.
    static ZipperGrid zipper_grid(double width, double height, double radius, int64_t maxCells);
    // The zipper of the tables, each with its colour column: their joint
    // extent (2 % wider) in the cells of zipper_grid (at most `maxCells`,
    // Interpolator_Geometry::kMaxCells in the window); the column values gridded, filled and
    // smoothed at 10 cells into "Smooth", and the residual into "Zipper"
    // (both double, added when missing). A table without "Killed" gets it as
    // all live (int32 0) first. False, with nothing written, when no table
    // holds coordinates.
    static bool zipper_tables(const ZipperEntries& entries, double radius, ZipperGrid& grid, int64_t maxCells);

    // Reloads an own-merge row from disk (switches the zipper off).
    void update_row(int row);
    // Reloads a sibling row; its tables are read again only when the
    // project, the version or a near-empty shot table asks for it.
    void update_row_cardovane(int row);

    // A sibling-table cell, read only inside both the table and the list of
    // found projects: off and empty elsewhere.
    bool cardovaneChecked(int row, int column) const;
    QString cardovaneText(int row, int column) const;
    int cardovaneIndex(int row, int column) const;
    int cardovaneProjectCount() const { return static_cast<int>(m_siblingNames.size()); }

    // Set while rows are (re)built: the own-merge handlers and load_uih wait.
    bool m_loading = false;
    // The drawn tables are coloured by their "Zipper" column.
    bool m_zipper = false;
    const QStringList m_symbols = {"Rect", "+", "X"};
    const QStringList m_sizes = {"3", "5", "7", "9", "11", "13"};

    std::vector<std::string> m_brellinHomes;
    // One entry per sibling project found: its BrellinHome, the project
    // folder's name and the folder.
    std::vector<std::string> m_siblingHomes;
    std::vector<std::string> m_siblingNames;
    std::vector<RootPath> m_siblingPaths;
    // Per sibling-table row.
    std::vector<std::shared_ptr<Table>> m_cardovaneShots;
    std::vector<std::shared_ptr<Table>> m_cardovaneStations;
    // The version the row's tables were read from.
    std::vector<QString> m_cardovaneVersions;
    std::vector<MergeRow> m_rows;

    QTabWidget* m_selectionTabs = nullptr;
    GridLayoutWidget* m_mergePanel = nullptr;
    QTableWidget* m_cardovaneTable = nullptr;
    ColorLabel* m_cardovaneLabel = nullptr;
    QCheckBox* m_chkGridLines = nullptr;
    ComboStringList* m_comboMouse = nullptr;
    QCheckBox* m_chkBroadcast = nullptr;
    QLineEdit* m_leZipperRadius = nullptr;
    Painter_CompositeWidget* m_plotA = nullptr;
    Painter_CompositeWidget* m_plotB = nullptr;
    Painter_ColorHistogram_BoxWidget* m_histogram = nullptr;

    std::shared_ptr<PR_LineCollection> m_lineCollection;
    std::shared_ptr<Line> m_line;
    std::shared_ptr<Polygon> m_polygon;
    std::shared_ptr<MouseMoveUIH> m_mouseMoveUIH;
    std::shared_ptr<LineDragUIH> m_lineDragUIH;
    std::shared_ptr<PolyLineUIH> m_polyLineUIH;

    // The grid of the last zipper computation.
    ZipperGrid m_zipperGrid;
    // The most cells of a zipper grid.
    int64_t m_zipperMaxCells;

public Q_SLOTS:
    void select_brellinhome();
    void clear_brellinhome();
    void reload_cardovane();
    void zipper_compute();
    void zipper_clear();
    void load_uih();
    void clear_line();
    void reload_plot();
    void handle_check_cardovane();
    void handle_combo_cardovane();
    void handle_check_velmora();
    void handle_combo_velmora();
    void handleUIH_MouseMove(UIH* sender);
    void handleUIH_LineDrag(UIH* sender);
    void handleUIH_Polygon(UIH* sender);

private:
    QWidget* create_velmora();
    QWidget* create_cardovane();
    QWidget* create_bottom();
    void add_cardovane_row(int row);
    void brellinhome_store();
    void draw(Painter_CompositeWidget* plot);
    int velmoraRowOf(QObject* sender) const;
    int cardovaneRowOf(QObject* sender) const;
};

}  // namespace Tarnwick
