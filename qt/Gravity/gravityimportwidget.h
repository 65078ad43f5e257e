#pragma once

// The map of one imported ASCII table of a gravity project, with the shots
// and stations of the project's merge and the project polygon, on which the
// user may draw a new project polygon. Every view of the project follows its
// signals, so a polygon drawn in one view redraws them all.

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>

class QCheckBox;
class QLineEdit;

namespace Tarnwick {

class ComboStringList;
class GravityProject;
class MouseMoveUIH;
class Painter_CompositeWidget;
class PolyLineUIH;
class UIH;

// What both project map views share: the merge's shots and stations (boxes
// on, and only with a merge) in black on layer 1, the project polygon as an
// overlay and a zoom to the full extent on equal scales.
void gravity_addMergeLocations(Painter_CompositeWidget* plot, GravityProject& project, bool shots, bool stations);
void gravity_addPolygonAndZoom(Painter_CompositeWidget* plot, GravityProject& project);
// A finished poly-line of at least 3 points becomes the project polygon; the
// handler then starts afresh, so points of a dropped line never join the
// next one.
void gravity_polygonFinished(PolyLineUIH& handler, GravityProject& project);

class GravityImportWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    explicit GravityImportWidget(std::shared_ptr<GravityProject> project);
    ~GravityImportWidget() override;

    std::shared_ptr<GravityProject> m_project;
    ComboStringList* m_comboAscii = nullptr;
    QCheckBox* m_cbShots = nullptr;
    QCheckBox* m_cbStations = nullptr;
    QLineEdit* m_lePointSize = nullptr;
    Painter_CompositeWidget* m_plot = nullptr;
    std::shared_ptr<MouseMoveUIH> m_moveHandler;
    std::shared_ptr<PolyLineUIH> m_polyHandler;

public Q_SLOTS:
    void reloadCombo();
    void reloadPlot();
    void handleMouseMove(UIH* handler);
    void handlePolyLine(UIH* handler);
};

}  // namespace Tarnwick
