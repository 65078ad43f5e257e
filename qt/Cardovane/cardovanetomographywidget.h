#pragma once

#include "data/Shared/dataroot.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/VNS/vnsanalysiswidget.h"

#include <functional>
#include <memory>
#include <string>

class QLabel;
class QPushButton;
class QTimer;

namespace Tarnwick {

class CardovaneProjectSelectWidget;
class Cardovane_Project;
class DataStore;
class JobMonitorWidget;
class Program_Merge;
class TomoVNS;

// VNS tomography run directly on a Cardovane project (launch code
// "LCCardovaneTomography", object name "CardovaneTomographyWidget"). Step 1
// opens the chosen project; step 2 converts its geometry and picks into a
// temporary dataset and merge below "<home>/TemporaryVelmora", imports the
// project's VNS model as "Import" and hands the run to the VNS update wizard
// in Cardovane mode. Temporary folders no run uses are flagged with
// "dead_path_flags.txt"; every 5 s the two temporary roots are swept of
// flagged folders.
class CardovaneTomographyWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    explicit CardovaneTomographyWidget(QWidget* parent);
    ~CardovaneTomographyWidget() override;

    // The wizard's set-up on the temporary merge and its imported model;
    // the default calls `VNSAnalysisWidget::menu_Analysis_Default` in
    // Cardovane mode and answers its `lastSetupOutcome`. Tests record.
    using SetupCall = std::function<VNSAnalysisWidget::SetupOutcome(
        const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<TomoVNS>& model,
        const std::shared_ptr<DataStore>& parameters)>;
    SetupCall m_setup;

    // The temporary roots below the selector's current home folder; they
    // name nothing without a home folder.
    DataRoot temporary_root() const;
    RootPath datasets_root() const;
    RootPath merges_root() const;
    // Marks the folder for the sweep; false when it cannot.
    static bool flag_dead_path(const RootPath& folder);

    bool m_loading = true;
    std::shared_ptr<Cardovane_Project> m_project;
    std::shared_ptr<Program_Merge> m_merge;
    RootPath m_dataset_path;
    RootPath m_merge_path;
    CardovaneProjectSelectWidget* m_selector = nullptr;
    QLabel* m_lblProject = nullptr;
    QLabel* m_lblRun = nullptr;
    QPushButton* m_btnStart = nullptr;
    JobMonitorWidget* m_jobMonitor = nullptr;
    QTimer* m_timer = nullptr;

public Q_SLOTS:
    void test_mpi();
    void handle_timer();
    void prep_cardovane();
    void handle_changed();
    void start();

private:
    // The conversion of the loaded project into a temporary dataset and
    // merge; `m_merge` stays empty when it fails.
    void prep_merge();
    std::string short_name() const;
};

}  // namespace Tarnwick
