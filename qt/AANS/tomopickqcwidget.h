#pragma once

#include <QSplitter>

#include <cstdint>
#include <memory>
#include <string>

class QCheckBox;
class QLineEdit;

namespace Tarnwick {

class ComboStringList;
class Gather;
class GridLayoutWidget;
class Model_Base;
class Painter_CompositeWidget;
class Program_Merge;
class RefractionMapWidget;
class SliderParameter_Double;

// The pick quality control of a tomography model, shared by the AANS and VNS
// "Pick QC" tabs: the picks of the shot or station gather chosen on the map
// (or by another window of the merge) against the times the model predicts,
// the error against offset and azimuth, the deepest ray point against offset,
// and the gather's spider on the map. Each step works on a fresh copy of the
// gather before it (map gather, working gather with the model's shot and
// station columns, filtered and predicted gather, display gather), so that a
// redraw never predicts again and the map's gather is never changed. The
// model kinds add their own rows, prediction and pick checks. Nothing is
// saved. GUI thread only.
class TomoPickQCWidget : public QSplitter {
    Q_OBJECT
public:
    ~TomoPickQCWidget() override;

    // The mean absolute "Diff" over the traces whose pick is above -4000 (0
    // when none is); what the error axis title shows.
    static double meanPickedError(const std::shared_ptr<Gather>& gather, const std::string& pickColumn);

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Model_Base> m_modelBase;

    std::shared_ptr<Gather> m_mapGather;
    std::shared_ptr<Gather> m_workGather;
    std::shared_ptr<Gather> m_filteredGather;
    std::shared_ptr<Gather> m_displayGather;
    bool m_applyMoveout = false;
    double m_moveoutVelocity = 5000.0;
    // The mean error of the last drawing.
    double m_meanError = 0.0;

    QLineEdit* m_leMinOffset = nullptr;
    QLineEdit* m_leMaxOffset = nullptr;
    QCheckBox* m_chkShotResidual = nullptr;
    QCheckBox* m_chkStationResidual = nullptr;
    ComboStringList* m_comboPick = nullptr;
    QLineEdit* m_lePickShift = nullptr;
    QCheckBox* m_chkMoveout = nullptr;
    SliderParameter_Double* m_lmo = nullptr;
    RefractionMapWidget* m_map = nullptr;
    Painter_CompositeWidget* m_plotTime = nullptr;
    Painter_CompositeWidget* m_plotOffset = nullptr;
    Painter_CompositeWidget* m_plotAzimuth = nullptr;
    Painter_CompositeWidget* m_plotDepth = nullptr;

public Q_SLOTS:
    void reload_current_object();
    void ipc_selectShot(const std::string& merge, int64_t id);
    void ipc_selectStation(const std::string& merge, int64_t id);
    void ipc_selectLocation(const std::string& merge, double x, double y);
    void handleBroadcastSelect();
    void handleBroadcastSelectLocation();
    void handleJustPainted(Painter_CompositeWidget* sender);
    void filterGather();
    void reloadPlot();
    void handleLmoWidget(QWidget* sender);
    void handleMapClicked();

protected:
    TomoPickQCWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<Model_Base>& model,
                     const QString& maxOffset);
    // Lays out the window; the kind's constructor calls it, so that the
    // kind's rows come in their place.
    void build();

    // The kind's rows after the residual boxes, from `row` on; returns the
    // next free row.
    virtual int addKindRows(GridLayoutWidget* grid, int row) = 0;
    // The kind's reduction of the filtered traces before they are copied
    // and predicted (the list holds the working gather's trace objects: it
    // may be reordered and cut, the traces not changed).
    virtual void reduceFiltered() {}
    // ("Trace", "Predicted") and ("Trace", "MaxDepth") of every trace.
    virtual void predict(const std::shared_ptr<Gather>& gather) = 0;
    // Checks the display gather for the pick column (which it may replace);
    // false leaves the plots empty.
    virtual bool acceptDisplay(std::string& pickColumn) = 0;

private:
    void resetPlots();
    void readOffsets(double& minimum, double& maximum);
    QString m_maxOffsetText;
};

}  // namespace Tarnwick
