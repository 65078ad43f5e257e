#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>

class QPushButton;
class QTabWidget;

namespace Tarnwick {

class DataStore;
class DelayTimeAnalysisWidgets;
class DelayTimeMapWidget;
class DelayTimeMultiProfileWidget;
class DTPickQCWidget;
class Histogram_BoxWidget;
class Model_DT;
class Program_Merge;
class ScreenCapper;
class ShotReceiverStackWidget;

// The window of one delay-time model of a merge: the analysis panel above
// the model's views ("Map view", "Pick QC", "Profiles", "Shot/Station
// stacks" with gathers, "Column difference", "Crossplots", "Database
// profiles", "Error histogram"). It keeps the views in step when the model
// changes on disk (after a job of this model, a branch edit, a stack
// update) and clones the model under a new name. GUI thread only.
class DelayTimeWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    DelayTimeWidget(const std::shared_ptr<Program_Merge>& merge, const std::string& modelName);
    ~DelayTimeWidget() override;

    // The model shown.
    std::shared_ptr<Model_DT> model() const { return m_model; }
    // The name the display was opened with.
    std::string modelName() const { return m_modelName; }
    // Why the model could not be opened, as the merge says it; empty when the
    // display shows its model. A refused display says nothing itself: its
    // opener tells the reason and shows no display.
    const std::string& refusal() const { return m_refusal; }

    std::shared_ptr<Program_Merge> m_merge;
    std::string m_modelName;
    std::string m_refusal;
    std::shared_ptr<Model_DT> m_model;
    DelayTimeAnalysisWidgets* m_analysis = nullptr;
    QPushButton* m_cloneButton = nullptr;
    DelayTimeMapWidget* m_map = nullptr;
    DTPickQCWidget* m_pickQC = nullptr;
    ShotReceiverStackWidget* m_stacks = nullptr;
    DelayTimeMultiProfileWidget* m_profiles = nullptr;
    Histogram_BoxWidget* m_histogram = nullptr;
    QTabWidget* m_tabs = nullptr;
    std::shared_ptr<ScreenCapper> m_capper;

Q_SIGNALS:
    // The user cloned the shown model.
    void cloned();
    // A model of that name was made from inside the display.
    void new_model_created(std::string name);

public Q_SLOTS:
    void handle_error_histogram_request();
    void handle_error_histogram_request_kill_picks();
    void show_suggestions() {}
    void handleTimer() {}
    void clone();
    void handleFileSystemWatcher(QString) {}
    void ipc_handle_message(std::shared_ptr<DataStore> record);
    void ipc_jobfinished(std::shared_ptr<DataStore> record);
    void ipc_shotMoved(int64_t id);
    void ipc_stationMoved(int64_t id);
    void handlePickerWidgetMod(int index);
    void handleStackUpdates();
    void handleTab(int index);
    void handleShotSelected(qlonglong) {}
    void handleStationSelected(qlonglong) {}
    void handleShotMoved(int64_t id);
    void handleStationMoved(int64_t id);
    void handleGeometryReset();
    void handleUDPWrapper(std::shared_ptr<DataStore> record);
    void handleDatabaseModified();
    void reloadAllModelData();
    void handleBranchChanged();
    void handleInterAppMessage(std::shared_ptr<DataStore>) {}
    void iam_delayTimeModified(std::string project, std::string model);
    void handleDTFinished(QString project, QString model);

private:
    std::shared_ptr<ScreenCapper> capper();
    // The model's error histogram as loaded, into the histogram panel.
    void showErrorHistogram();
    bool m_histogramShown = false;
};

}  // namespace Tarnwick
