#pragma once

// The window of one gravity model: maps of its grids, of comparisons of two
// grids and of horizontal slices of its volumes; cross plots of two grids
// around a clicked map point; profiles through the grids; the model's
// history; and its actions (forward computation, removal of computed grids,
// imports into volumes, the inversion test job). Everything but the
// inversion test runs synchronously in the slot that asks for it.

#include "data/Shared/rootpath.h"
#include "qt/Shared/boxlayoutwidget.h"

#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QSplitter;
class QTabWidget;

namespace Tarnwick {

class ComboStringList;
class GravityGridProfileWidgets;
class GravityModel;
class GravityModel_Grid;
class GravityProject;
class Interpolator3D;
class MouseClickUIH;
class MouseMoveUIH;
class Painter_CompositeWidget;
class UIH;

class GravityModelWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    GravityModelWidget(std::shared_ptr<GravityProject> project, const std::string& modelName);
    ~GravityModelWidget() override;

    // The grid of that name, or a new empty grid of the lattice (not added
    // to the model) when the model has none.
    std::shared_ptr<GravityModel_Grid> grid_or_empty(const std::string& name);
    // Adds the points of one point file to the interpolator: x, y, z and the
    // value from the 1-based token columns given, lines of fewer than
    // `tokens` tokens skipped, values of 0.2 or less dropped. The number of
    // points added.
    static int64_t points_read(const RootPath& file, Interpolator3D& points, int tokens, int zColumn,
                               int valueColumn);

    bool m_busy = true;
    std::shared_ptr<GravityProject> m_project;
    std::shared_ptr<GravityModel> m_model;
    QTabWidget* m_tabs = nullptr;
    QSplitter* m_mapSplitter = nullptr;
    Painter_CompositeWidget* m_mapLarge = nullptr;
    Painter_CompositeWidget* m_mapSmall = nullptr;
    ComboStringList* m_comboGrid1 = nullptr;
    ComboStringList* m_comboGrid2 = nullptr;
    QLineEdit* m_leSmooth1 = nullptr;
    QLineEdit* m_leSmooth2 = nullptr;
    ComboStringList* m_comboWindow = nullptr;
    QString m_modeGrid1 = QStringLiteral("Display grid #1");
    QString m_modeGrid2 = QStringLiteral("Display grid #2");
    QString m_modeCorrelation = QStringLiteral("Cross-correlation");
    QString m_modeDifference = QStringLiteral("Subtract #2 from #1");
    QString m_modeNormalized = QStringLiteral("Normalized difference");
    QString m_modeLinear = QStringLiteral("Windowed linear");
    QString m_modeVolume = QStringLiteral("Selected volume");
    ComboStringList* m_comboPlotMode = nullptr;
    QCheckBox* m_cbShots = nullptr;
    QCheckBox* m_cbStations = nullptr;
    QCheckBox* m_cbPolygon = nullptr;
    ComboStringList* m_comboVolume = nullptr;
    ComboStringList* m_comboLayer = nullptr;
    GravityGridProfileWidgets* m_profiles = nullptr;
    QLineEdit* m_leSuffix = nullptr;
    QLineEdit* m_leRadius = nullptr;
    ComboStringList* m_comboDensity = nullptr;
    // Grid #1, grid #2, then X and Y of each cross-plot panel.
    std::vector<ComboStringList*> m_gridCombos;
    bool m_firstFill = true;
    QListWidget* m_history = nullptr;
    std::shared_ptr<MouseClickUIH> m_clickHandler;
    std::shared_ptr<MouseMoveUIH> m_moveHandler;
    // The last map click; the lattice's centre until the first one.
    double m_mapClickX = 0.0;
    double m_mapClickY = 0.0;
    std::vector<QCheckBox*> m_crossMapBoxes;
    std::vector<ComboStringList*> m_crossX;
    std::vector<ComboStringList*> m_crossY;
    std::vector<Painter_CompositeWidget*> m_crossPlots;

public Q_SLOTS:
    void handleUIH_MouseClick(UIH* handler);
    void handleUIH_MouseMove(UIH* handler);
    void reloadCrossPlots();
    void reloadHistory();
    void grid_delete_all_suffix();
    void import_ASCII();
    void import_MultiASCII();
    void import_ASCII_Template();
    void import_Model();
    void testInversion();
    void forwardCompute();
    void reloadCombos();
    void reloadPlot();

private:
    void importAsciiFile(bool newFormat);
    // False, after a message box of that title, for a volume name that
    // cannot be a file name.
    bool volumeNameAccepted(const QString& name, const QString& title);
    std::shared_ptr<Interpolator3D> newInterpolator() const;
};

}  // namespace Tarnwick
