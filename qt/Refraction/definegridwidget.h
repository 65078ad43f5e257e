#pragma once

#include <QSplitter>

#include <memory>

class QLineEdit;

namespace Tarnwick {

class LineDragUIH;
class Painter_CompositeWidget;
class PR_GridExtents;
class PRInterface;
class Table;
class UIH;

// A map on which the user lays a rotated grid over a survey: a line dragged
// on the map sets the grid's angle, the cell size is typed, and the map shows
// the nodes of the grid that covers every live shot and station with the
// node counts along both grid axes. The option panel ("Grid angle
// (degrees)", "Cell size", the two counts) lies left of the map. Built with
// a merge's shot and station tables, which are drawn over the grid. Nothing
// is stored. GUI thread only.
class DefineGridWidget : public QSplitter {
    Q_OBJECT
public:
    DefineGridWidget(const std::shared_ptr<Table>& shots, const std::shared_ptr<Table>& stations);
    ~DefineGridWidget() override;

    std::shared_ptr<Table> m_shots;
    std::shared_ptr<Table> m_stations;
    QLineEdit* m_leAngle = nullptr;
    QLineEdit* m_leCellSize = nullptr;
    QLineEdit* m_leNodes1 = nullptr;
    QLineEdit* m_leNodes2 = nullptr;
    Painter_CompositeWidget* m_plot = nullptr;
    std::shared_ptr<LineDragUIH> m_lineDragUIH;
    std::shared_ptr<PRInterface> m_shotLayer;
    std::shared_ptr<PRInterface> m_stationLayer;
    std::shared_ptr<PR_GridExtents> m_outline;

public Q_SLOTS:
    // Reads angle and cell size, recomputes the grid, shows the node counts
    // and redraws the map.
    void reloadPlot();
    // A finished drag sets the angle: degrees counter-clockwise from east.
    void handleLineDrag(UIH* sender);
};

}  // namespace Tarnwick
