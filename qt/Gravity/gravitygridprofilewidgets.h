#pragma once

// The "Grid profiles" tab of a gravity model window: one grid of the model on
// a map, a profile line dragged across it (or broadcast by another process),
// and a column of profile plots, each showing several model grids sampled
// along the line in their own colours, optionally with each curve's mean
// removed ("Tie values").

#include <QSplitter>

#include <cstdint>
#include <memory>
#include <vector>

class QCheckBox;

namespace Tarnwick {

class ColorPicker;
class ComboStringList;
class GravityModel;
class GravityProject;
class Line;
class LineDragUIH;
class PR_LineCollection;
class Painter_CompositeWidget;
class UIH;

class GravityGridProfileWidgets : public QSplitter {
    Q_OBJECT
public:
    // `plotCount` profile plots with `gridsPerPlot` grid slots each (each at
    // least 1).
    GravityGridProfileWidgets(std::shared_ptr<GravityProject> project, std::shared_ptr<GravityModel> model,
                              int32_t plotCount, int32_t gridsPerPlot);
    ~GravityGridProfileWidgets() override;

    // Number of samples along a profile line.
    static constexpr int32_t kProfilePoints = 1000;

    std::shared_ptr<GravityProject> m_project;
    std::shared_ptr<GravityModel> m_model;
    Painter_CompositeWidget* m_map = nullptr;
    ComboStringList* m_basemap = nullptr;
    int32_t m_plotCount = 4;
    int32_t m_gridsPerPlot = 4;
    std::vector<Painter_CompositeWidget*> m_plots;
    std::vector<QCheckBox*> m_tieBoxes;
    // One per slot: slot within plot + gridsPerPlot x plot.
    std::vector<ComboStringList*> m_gridCombos;
    std::vector<ColorPicker*> m_colorPickers;
    std::vector<QCheckBox*> m_visibleBoxes;
    std::shared_ptr<LineDragUIH> m_lineHandler;
    std::shared_ptr<Line> m_currentLine;
    std::shared_ptr<Line> m_receivedLine;
    std::shared_ptr<PR_LineCollection> m_lineCollection;

public Q_SLOTS:
    void reload_plots();
    void reload_combos();
    void reload_map();
    void ipc_line(double x1, double y1, double x2, double y2);
    void iam_lineSegment(bool isSender, std::shared_ptr<Line> line);
    void handleLineUIH(UIH* handler);
    void handleLine(std::shared_ptr<Line> line);
};

}  // namespace Tarnwick
