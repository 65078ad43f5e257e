#pragma once

#include <QSplitter>

#include <memory>
#include <string>

class QLineEdit;
class QRadioButton;

namespace Tarnwick {

class Bounds;
class FileSelectorWidget_Grid;
class GridExtents;
class LineDragUIH;
class PR_GridExtents;
class PR_Table;
class Painter_CompositeWidget;
class Program_Merge;
class Table;
class UIH;

// The form of a new AANS model of a merge: its name, the orientation and
// node spacings of the model grid, its depth, the initial velocity law, the
// water velocity and the source of the surface elevations, beside a preview
// of the horizontal node grid over the live shots and stations.
class AANS_NewModelWidget : public QSplitter {
    Q_OBJECT
public:
    explicit AANS_NewModelWidget(const std::shared_ptr<Program_Merge>& merge);
    ~AANS_NewModelWidget() override;

    // The typed name without tabs, line ends, blanks and dashes: the name of
    // the model folder.
    std::string modelName() const;
    // Makes and saves the model of that name in the merge's "AANS" folder.
    // False, making nothing, after saying why under "Cannot create new
    // model": "Model name not valid" (fewer than 2 characters, or not one
    // folder name), "Model already exists", "No live shots or stations",
    // "Cannot read CSV elevation file".
    bool createNewModel();

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Table> m_liveShots;
    std::shared_ptr<Table> m_liveStations;
    std::shared_ptr<PR_GridExtents> m_extentsLayer;
    std::shared_ptr<GridExtents> m_extents;
    std::shared_ptr<Bounds> m_elevations;
    Painter_CompositeWidget* m_plot = nullptr;
    std::shared_ptr<PR_Table> m_shotLayer;
    std::shared_ptr<PR_Table> m_stationLayer;
    std::shared_ptr<LineDragUIH> m_lineDrag;

    QLineEdit* m_leName = nullptr;
    QLineEdit* m_leAngle = nullptr;
    QLineEdit* m_leVerticalSpacing = nullptr;
    QLineEdit* m_leHorizontalSpacing = nullptr;
    QLineEdit* m_leDepth = nullptr;
    QLineEdit* m_leNodeCountZ = nullptr;
    QLineEdit* m_leWaterVelocity = nullptr;
    QLineEdit* m_leVelocitySurface = nullptr;
    QLineEdit* m_leVelocityBottom = nullptr;
    QRadioButton* m_radInterpolate = nullptr;
    QRadioButton* m_radImport = nullptr;
    FileSelectorWidget_Grid* m_csvFile = nullptr;
    QLineEdit* m_leCountI = nullptr;
    QLineEdit* m_leCountC = nullptr;
    QLineEdit* m_leMinElevation = nullptr;
    QLineEdit* m_leMaxElevation = nullptr;

public Q_SLOTS:
    void reloadPlot();
    void handleLineDrag(UIH* handler);
};

}  // namespace Tarnwick
