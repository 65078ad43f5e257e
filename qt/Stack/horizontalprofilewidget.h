#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <QSplitter>

#include <array>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QListWidget;

namespace Tarnwick {

class ColorPicker;
class ComboStringList;
class Line;
class LineDragUIH;
class LineSegmentWidget;
class Painter_CompositeWidget;
class PR_LineCollection;
class Program_Merge;
class RefractionMapWidget;
class Table;
class UIH;

// Up to four model columns of the merge's delay-time, VNS and AANS models
// (their shot and station tables) interpolated along one profile line, each
// as a curve against the distance along the line, and below them the first
// curve minus the second. The line is dragged on the merge map or comes from
// any window of the merge through the merge's `ipc_line`. GUI thread only.
class HorizontalProfileWidget : public QSplitter {
    Q_OBJECT
public:
    static constexpr int kRows = 4;

    explicit HorizontalProfileWidget(const std::shared_ptr<Program_Merge>& merge);
    ~HorizontalProfileWidget() override;

    // The option panel whole beside the plots at a plot pane's width (the
    // plots have no hint of their own).
    QSize sizeHint() const override;

    // Rebuilds the two tables of row r (0..3) and its model and column
    // choices.
    void reload_row(int r);

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Line> m_line;
    RefractionMapWidget* m_mapWidget = nullptr;
    std::shared_ptr<PR_LineCollection> m_lineCollection;
    std::shared_ptr<LineDragUIH> m_lineUIH;
    Painter_CompositeWidget* m_plotProfiles = nullptr;
    Painter_CompositeWidget* m_plotDifference = nullptr;
    QLineEdit* m_editPointCount = nullptr;
    QLineEdit* m_editScalar = nullptr;
    std::array<QCheckBox*, kRows> m_rowChecks{};
    std::array<ComboStringList*, kRows> m_rowKinds{};
    std::array<ComboStringList*, kRows> m_rowModels{};
    std::array<ComboStringList*, kRows> m_rowColumns{};
    std::array<ColorPicker*, kRows> m_rowColors{};
    std::array<std::shared_ptr<Table>, kRows> m_rowShotTables;
    std::array<std::shared_ptr<Table>, kRows> m_rowStationTables;
    QListWidget* m_listStatics = nullptr;
    LineSegmentWidget* m_lineSegmentWidget = nullptr;

public Q_SLOTS:
    void reload_statics_list();
    void handle_combo();
    void handle_check();
    void reload();
    void handleLineUIH(UIH* sender);
    // A move or another change of the merge's tables: every row's copies
    // of them are made again, and the profiles drawn again along the line
    // there is, so that they keep to the merge as it is now.
    void handleMergeModified();
    void ipc_line(double x1, double y1, double x2, double y2);

private:
    BoxLayoutWidget* createPanel();
    void rowTablesFromMerge(int r);
    int rowOf(QObject* sender) const;
};

}  // namespace Tarnwick
