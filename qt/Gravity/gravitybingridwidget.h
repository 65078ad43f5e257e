#pragma once

// The map of one grid of one binning of a gravity project, with the merge's
// shots and stations and the project polygon, on which the user may draw a
// new project polygon (see GravityImportWidget).

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>

class QCheckBox;

namespace Tarnwick {

class ComboStringList;
class GravityProject;
class MouseMoveUIH;
class Painter_CompositeWidget;
class PolyLineUIH;
class UIH;

class GravityBinGridWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    explicit GravityBinGridWidget(std::shared_ptr<GravityProject> project);
    ~GravityBinGridWidget() override;

    std::shared_ptr<GravityProject> m_project;
    ComboStringList* m_comboBin = nullptr;
    ComboStringList* m_comboGrid = nullptr;
    QCheckBox* m_cbShots = nullptr;
    QCheckBox* m_cbStations = nullptr;
    Painter_CompositeWidget* m_plot = nullptr;
    std::shared_ptr<MouseMoveUIH> m_moveHandler;
    std::shared_ptr<PolyLineUIH> m_polyHandler;

public Q_SLOTS:
    void handleMouseMove(UIH* handler);
    void handlePolyLine(UIH* handler);
    void reloadComboBin();
    void reloadComboGrid();
    void reloadPlot();
};

}  // namespace Tarnwick
