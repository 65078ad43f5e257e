#pragma once

#include "data/Shared/rootpath.h"
#include "qt/Shared/boxlayoutwidget.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QLineEdit;
class QProgressBar;
class QRadioButton;

namespace Tarnwick {

class Bounds;
class Interpolator_EmptyGrid;
class ColorLabel;
class ComboStringList;
class FileSelectorWidget_Grid;
class Model_Base;
class Program_Merge;
class Table;

// Scattered points (Easting, Northing, value), as the import methods read them.
struct ASCIIImportPoints {
    std::vector<double> e, n, v;

    // The value at (x, y) of the nearest point (squared distance; the first
    // of equally near points); 0 without points. One query: the import
    // builds the index once for all rows.
    double nearest(double x, double y) const;
    // Every point's value weighted by 100 / (d^2 + 1), over the sum of the
    // weights plus 1e-20.
    double inverseSquare(double x, double y) const;
};

// The cells of the "Grid" method: origin (x0, y0), square cells of `size`,
// nx by ny of them; (x, y) lies in cell (int((x - x0) / size + 0.5),
// int((y - y0) / size + 0.5)).
struct ASCIIImportGrid {
    double x0 = 0.0, y0 = 0.0, size = 100.0;
    int32_t nx = 0, ny = 0;

    // nx = int((x.max - x.min) / size) + 2, the same for ny; false for a
    // range that is not valid or finite, and for more cells than the
    // interpolators' cap (Interpolator_Geometry::kMaxCells).
    bool setup(const Bounds& x, const Bounds& y, double cellSize);
    // The cell of (x, y); false outside the grid (and for NaN).
    bool cell(double x, double y, int32_t& i, int32_t& j) const;
    // Each point's value (single precision) with weight 1 at its cell.
    void bin(Interpolator_EmptyGrid& grid, const ASCIIImportPoints& points) const;
};

// Values from a text file of scattered points (an Easting, a Northing and a
// value column) into one column of the shot table, the station table or both,
// at each row's position: the nearest point, an inverse-square blend, or a
// binned grid filled by the empty-grid interpolator, optionally only inside
// or outside the merge polygon. The tables are the model's when one is given,
// else the merge's; every column filled is saved at once.
class ASCIIImportWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    ASCIIImportWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<Model_Base>& model);
    ~ASCIIImportWidget() override;

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Model_Base> m_model;
    std::shared_ptr<const Table> m_shotTable;
    std::shared_ptr<const Table> m_stationTable;
    std::shared_ptr<Table> m_importTable;
    // (table name, column) of every table a method filled; only grows.
    std::vector<std::pair<std::string, std::string>> m_modifiedColumns;

    FileSelectorWidget_Grid* m_file = nullptr;
    QRadioButton* m_radComma = nullptr;
    QRadioButton* m_radSpace = nullptr;
    ComboStringList* m_comboEasting = nullptr;
    ComboStringList* m_comboNorthing = nullptr;
    ComboStringList* m_comboValue = nullptr;
    QCheckBox* m_chkShot = nullptr;
    QCheckBox* m_chkStation = nullptr;
    QRadioButton* m_radIgnore = nullptr;
    QRadioButton* m_radInside = nullptr;
    QRadioButton* m_radOutside = nullptr;
    ComboStringList* m_comboColumn = nullptr;
    QRadioButton* m_radNearest = nullptr;
    QRadioButton* m_radInverse = nullptr;
    QRadioButton* m_radGrid = nullptr;
    QLineEdit* m_leBinSize = nullptr;
    ColorLabel* m_progressLabel = nullptr;
    QProgressBar* m_progress = nullptr;

public Q_SLOTS:
    void load_file();
    void load_combo();
    void import();
    // Each answers the file that could not be saved, invalid when none.
    RootPath import_grid();
    RootPath import_nearest();
    RootPath import_isq();

private:
    // The value of each selected row of each checked table from `value(x, y)`;
    // a missing result (false) keeps the row's value. A merge table's column
    // is stored at once through the merge (its first failure ends the fill:
    // the file, answered); a model's columns are stored by `import`.
    template <typename ValueAt>
    RootPath fill(ValueAt value);
    // The chosen Easting, Northing and value columns of the imported table
    // (-999999 for a name the file lacks).
    ASCIIImportPoints points();
};

}  // namespace Tarnwick
