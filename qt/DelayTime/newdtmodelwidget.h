#pragma once

#include <QSplitter>

#include <memory>
#include <string>

class QLineEdit;

namespace Tarnwick {

class GridExtents;
class LineDragUIH;
class Painter_CompositeWidget;
class Program_Merge;
class PR_GridExtents;
class PR_Table;
class Table;
class UIH;

// The panel of a new delay-time model of a merge: its "New model name", the
// node grid laid out over the live shots and stations (angle, node spacing,
// the node counts it gives) and the water velocity, with the grid outline
// drawn over the survey; a line dragged on the plot sets the angle. Nothing
// is written before `createNewModel`. GUI thread only.
class NewDTModelWidget : public QSplitter {
    Q_OBJECT
public:
    explicit NewDTModelWidget(const std::shared_ptr<Program_Merge>& merge);
    ~NewDTModelWidget() override;

    // The typed name without tabs, line ends, blanks and "-".
    std::string modelName() const;
    // Makes and saves the model of that name in the merge's "DelayTime"
    // folder on the laid-out node grid, with the water velocity. False,
    // making nothing, for a name shorter than 2 characters or one that
    // cannot be a folder name (said once), for a model that exists already
    // (said so), for an angle, node spacing or water velocity that does not
    // read or lies outside its range (refused on its field, as the dialog's
    // OK refuses it), and for a merge without live shots and stations, which give
    // no node grid. False too when the model could not be written (said
    // under "Model not saved").
    [[nodiscard]] bool createNewModel();

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Table> m_liveShots;
    std::shared_ptr<Table> m_liveStations;
    std::shared_ptr<GridExtents> m_extents;
    std::shared_ptr<PR_GridExtents> m_outline;
    std::shared_ptr<PR_Table> m_shotLayer;
    std::shared_ptr<PR_Table> m_stationLayer;
    std::shared_ptr<LineDragUIH> m_lineDragUIH;
    Painter_CompositeWidget* m_plot = nullptr;
    QLineEdit* m_leName = nullptr;
    QLineEdit* m_leAngle = nullptr;
    QLineEdit* m_leSpacing = nullptr;
    QLineEdit* m_leWaterVelocity = nullptr;
    QLineEdit* m_leInline = nullptr;
    QLineEdit* m_leCrossline = nullptr;

public Q_SLOTS:
    void buildTempModel() {}
    void reloadPlot();
    void handleLineDrag(UIH* sender);
};

}  // namespace Tarnwick
