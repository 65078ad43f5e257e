#pragma once

#include "qt/Graphics/widgets.h"

#include <QSplitter>

#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QMenu;

namespace Tarnwick {

class Array_Double_1D;
class Bounds;
class Interpolator2D;
class Line;
class LineDragUIH;
class Model_DT;
class PR_DelayTimeProfile;
class PR_LineCollection;
class Program_Merge;
class RefractionMapWidget;
class UIH;

// A strip above a delay-time section: one column of the model's shot and
// station tables sampled along the section's line. A click offers the
// model's geometry columns. GUI thread only.
class DelayTimeProfile_HeaderWidget : public Painter_CompositeWidget_HeaderWidget {
    Q_OBJECT
public:
    DelayTimeProfile_HeaderWidget(const std::shared_ptr<Model_DT>& model, const std::string& column,
                                  int samples = 500);
    ~DelayTimeProfile_HeaderWidget() override;

    void setLine(double x1, double y1, double x2, double y2);

    std::shared_ptr<Model_DT> m_model;
    std::string m_column;
    std::shared_ptr<Interpolator2D> m_interpolator;
    double m_x1 = 0.0, m_y1 = 0.0, m_x2 = 0.0, m_y2 = 0.0;
    double m_length = 0.0;
    int m_count = 500;
    double m_step = 0.0;
    std::vector<double> m_x;
    std::vector<double> m_y;
    std::vector<double> m_values;
    std::shared_ptr<Bounds> m_range;
    bool m_lineSet = false;
    bool m_valid = false;

public Q_SLOTS:
    void compute();
    void modelChanged();
    void handleAction();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

// A vertical section of a delay-time model along one line, with header
// strips that sample model columns along it. It shows the merge's announced
// lines (always through `ipc_line`; through the other two only while
// "Follow profile line" is checked) or a line dragged on its own map, which
// it announces to the merge. It connects nothing itself: its owner decides
// which signals reach it. GUI thread only.
class DelayTimeProfileWidget : public QSplitter {
    Q_OBJECT
public:
    DelayTimeProfileWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<Model_DT>& model);
    ~DelayTimeProfileWidget() override;

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Model_DT> m_model;
    std::shared_ptr<Line> m_line;
    std::shared_ptr<Line> m_announced;
    QCheckBox* m_chkFollow = nullptr;
    Painter_CompositeWidget* m_plot = nullptr;
    std::shared_ptr<PR_DelayTimeProfile> m_section;
    RefractionMapWidget* m_map = nullptr;
    std::shared_ptr<PR_LineCollection> m_mapLine;
    std::shared_ptr<LineDragUIH> m_lineDrag;
    std::vector<DelayTimeProfile_HeaderWidget*> m_headers;

Q_SIGNALS:
    void lineSegmentChanged(double x1, double y1, double x2, double y2);

public Q_SLOTS:
    void handleCheck();
    void refreshModel();
    void forceLayout();
    void handleLineUIH(UIH* sender);
    void handleLine(const std::shared_ptr<Line>& line);
    void iam_lineSegment(bool isSender, const std::shared_ptr<Line>& line);
    void reloadMainPlot();
    void ipc_line(double x1, double y1, double x2, double y2);
    void handleLineSegmentChanged(double x1, double y1, double x2, double y2);
};

}  // namespace Tarnwick
