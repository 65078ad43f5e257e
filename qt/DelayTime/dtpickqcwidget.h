#pragma once

#include <QSplitter>

#include <cstdint>
#include <memory>
#include <string>

class QCheckBox;

namespace Tarnwick {

class ColorLabel;
class ComboStringList;
class DelayTimeGeometryWidget;
class Gather;
class Model_DT;
class Painter_CompositeWidget;
class Program_Merge;
class RefractionMapWidget;

// The pick quality control of one delay-time model: the picks of the shot or
// station selected on the map (or by another window of the merge) against
// the times the model predicts, the difference against offset and azimuth,
// the gather's spider on the map, and the delay-time geometry panel on the
// same gather so that a mispositioned point can be moved from here.
// Nothing is saved by the window itself. GUI thread only.
class DTPickQCWidget : public QSplitter {
    Q_OBJECT
public:
    DTPickQCWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<Model_DT>& model);
    ~DTPickQCWidget() override;

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Model_DT> m_model;
    // The map's gather, the same with headers refreshed from the model, and
    // the traces with a branch carrying "Predicted" and "Diff".
    std::shared_ptr<Gather> m_rawGather;
    std::shared_ptr<Gather> m_workGather;
    std::shared_ptr<Gather> m_displayGather;

    RefractionMapWidget* m_map = nullptr;
    ColorLabel* m_selectedLine = nullptr;
    ColorLabel* m_selectedPoint = nullptr;
    Painter_CompositeWidget* m_plotTime = nullptr;
    Painter_CompositeWidget* m_plotOffset = nullptr;
    Painter_CompositeWidget* m_plotAzimuth = nullptr;
    ComboStringList* m_pickVersion = nullptr;
    QCheckBox* m_anisotropy = nullptr;
    DelayTimeGeometryWidget* m_geometry = nullptr;

Q_SIGNALS:
    void shotMoved(int64_t id);
    void stationMoved(int64_t id);

public Q_SLOTS:
    // Loads the current shot or station again (after it was moved).
    void reload_current_object();
    void ipc_selectShot(const std::string& merge, int64_t id);
    void ipc_selectStation(const std::string& merge, int64_t id);
    void ipc_selectLocation(const std::string& merge, double x, double y);
    void handle_shot_moved(int64_t id);
    void handle_station_moved(int64_t id);
    void handleMoved(int64_t id);
    void handleBroadcastSelect();
    void handleBroadcastSelectLocation();
    void handleJustPainted(Painter_CompositeWidget* sender);
    void filterGather();
    void reloadPlot();
    void handleLmoWidget(QWidget* sender);
    void handleMapClicked();

private:
    void predict(const std::shared_ptr<Gather>& gather);
    std::string pickColumn() const;
};

}  // namespace Tarnwick
