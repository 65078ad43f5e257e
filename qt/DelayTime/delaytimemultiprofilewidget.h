#pragma once

#include <QColor>
#include <QSplitter>

#include <memory>
#include <vector>

namespace Tarnwick {

class ComboStringList;
class Line;
class LineDragUIH;
class Model_DT;
class MouseMoveUIH;
class Painter_CompositeWidget;
class PR_DelayTimeProfile;
class PR_LineCollection;
class Program_Merge;
class RefractionMapWidget;
class UIH;

// Three profiles of one delay-time model, red, green and blue from top to
// bottom, beside a map of the merge. A line dragged on the map, or announced
// by any window of the merge, becomes the path of the profile chosen in the
// list box, which then moves on to the next one. The mouse over a profile
// marks the matching map position in the other plots. GUI thread only.
class DelayTimeMultiProfileWidget : public QSplitter {
    Q_OBJECT
public:
    DelayTimeMultiProfileWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<Model_DT>& model);
    ~DelayTimeMultiProfileWidget() override;

    static QColor profileColour(int index);

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Model_DT> m_model;
    const int m_profileCount = 3;
    std::vector<Painter_CompositeWidget*> m_plots;
    std::vector<QColor> m_colours;
    std::vector<std::shared_ptr<PR_DelayTimeProfile>> m_profiles;
    std::vector<std::shared_ptr<PR_LineCollection>> m_mapLines;
    std::vector<std::shared_ptr<Line>> m_lines;
    std::vector<std::shared_ptr<MouseMoveUIH>> m_mouseMoves;
    RefractionMapWidget* m_map = nullptr;
    ComboStringList* m_comboProfile = nullptr;
    std::shared_ptr<LineDragUIH> m_lineDrag;

Q_SIGNALS:
    void lineSegmentChanged(double x1, double y1, double x2, double y2);

public Q_SLOTS:
    // Redraws every profile from the model.
    void reload_all();
    void handleLine(const std::shared_ptr<Line>& line);
    void ipc_line(double x1, double y1, double x2, double y2);
    void handleMouseMoveUIH(UIH* sender);
    void handleLineUIH(UIH* sender);

private:
    void reload_profile(int index);
};

}  // namespace Tarnwick
