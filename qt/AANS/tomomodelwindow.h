#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <QString>

#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace Tarnwick {

class ComboStringList;
class GeometryWidget_Difference;
class Histogram_BoxWidget;
class KeyClickUIH;
class Line;
class LineDragUIH;
class MouseClickUIH;
class MouseMoveUIH;
class PR_CursorTrack;
class PR_Points;
class PR_SimpleGrid;
class Painter_ColorHistogram_BoxWidget;
class Painter_CompositeWidget;
class PolyLineUIH;
class Program_Merge;
class ScreenCapper;
class ShotReceiverStackWidget;
class TableSelectionWidget;

// What the AANS and VNS model windows show alike: the merge and the model's
// name, the tabs with the map plot (its profile line, polygon, cursor and
// mouse handlers, the shots and stations or a 2-D array coloured under its
// colour histogram), the rows picked on the map, the local velocity profile,
// the history list, the column difference, the stacks and the error
// histogram. Each window adds its model, its analysis panel and the tabs and
// plot kinds of its own.
class TomoModelWindow : public BoxLayoutWidget {
    Q_OBJECT
public:
    ~TomoModelWindow() override;

    // The name the window was opened with.
    std::string modelName() const { return m_modelName; }

    std::shared_ptr<Program_Merge> m_merge;
    std::string m_modelName;
    std::shared_ptr<Line> m_line;
    Painter_ColorHistogram_BoxWidget* m_colorHistogram = nullptr;
    ShotReceiverStackWidget* m_stackWidget = nullptr;
    GeometryWidget_Difference* m_columnDifference = nullptr;
    Histogram_BoxWidget* m_histogram = nullptr;
    QTabWidget* m_tabs = nullptr;
    Painter_CompositeWidget* m_plot = nullptr;
    TableSelectionWidget* m_shotSelection = nullptr;
    TableSelectionWidget* m_stationSelection = nullptr;

    QCheckBox* m_chkTrackCursor = nullptr;
    QCheckBox* m_chkTrackZoom = nullptr;
    QCheckBox* m_chkShowShots = nullptr;
    QCheckBox* m_chkShowStations = nullptr;
    QRadioButton* m_radGeometry = nullptr;
    ComboStringList* m_comboColumn = nullptr;
    QLineEdit* m_lePixelSize = nullptr;
    QCheckBox* m_chkDecimate = nullptr;
    QPushButton* m_pbConvertToGrid = nullptr;
    QRadioButton* m_rad2D = nullptr;
    ComboStringList* m_combo2D = nullptr;

    std::shared_ptr<PR_SimpleGrid> m_grid;
    QComboBox* m_comboUIH = nullptr;
    std::shared_ptr<MouseMoveUIH> m_uihMove;
    std::shared_ptr<MouseClickUIH> m_uihClick;
    std::shared_ptr<LineDragUIH> m_uihLine;
    std::shared_ptr<PolyLineUIH> m_uihPolygon;
    std::shared_ptr<KeyClickUIH> m_uihKey;
    QLabel* m_lblProfileLength = nullptr;
    QListWidget* m_historyList = nullptr;
    std::shared_ptr<PR_CursorTrack> m_cursor;
    Painter_CompositeWidget* m_profilePlot = nullptr;
    std::shared_ptr<PR_Points> m_profilePoints;
    std::shared_ptr<ScreenCapper> m_screenCapper;
    // The key and title of the plot now shown.
    std::string m_plotKey;
    QString m_plotTitle;

Q_SIGNALS:
    // Declared for the windows that follow the profile line; never emitted.
    void lineSegmentChanged(double x1, double y1, double x2, double y2);

protected:
    TomoModelWindow(const std::shared_ptr<Program_Merge>& merge, const std::string& modelName);
};

}  // namespace Tarnwick
