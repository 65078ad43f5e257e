#pragma once

#include "qt/Shared/gatherpickingwindow.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;

namespace Tarnwick {

class Cardovane_Project;
class ColorLabel;
class DataStore;
class FFT_2D_Gather_Widget;
class Gather;
class Table;
class UIH;

// The Oxlark picking window on a Cardovane project (launch code
// "LCCardovaneProject", object name "CardovaneDisplayWidget"): the project's
// facts and map, its shot gathers (optionally split into groups) run through
// the edited stream and drawn with their picks, header strips, a spider on
// the map and the 2-D FFT; and the batch picking requests over the whole
// project. Nothing is written into the project by the window itself.
//
// Files in the data root: "CardovaneGuiOptions.bin" (the three option
// panels, saved every 5 s when one of them changed) and the stream file, whose
// name is the "Streams" folder's path with "CardovanePicker.stream"
// appended (beside the folder, not inside it).
class CardovaneDisplayWidget : public GatherPickingWindow {
    Q_OBJECT
public:
    CardovaneDisplayWidget();
    ~CardovaneDisplayWidget() override;

    // The request record of the two batch buttons: the stream, the grouping,
    // the decimation as typed and the project; `mpi` gives "ProcessMPI" and
    // "JobCreationDate" in place of `ClassName`.
    std::shared_ptr<DataStore> batch_record(bool mpi);
    // Whether the grouping's trace count (while the grouping uses it) and
    // every stream panel hold what they take; the first refused is said on
    // its field, and then no batch is started or written.
    bool batchAccepted();
    // The gather of the current shot row (clamped) into the grouping panel.
    void load_current_shot();
    // Opens this project as `open_project` does after its dialog and box.
    void project_set(const std::shared_ptr<Cardovane_Project>& project);

    std::shared_ptr<Cardovane_Project> m_project;
    std::shared_ptr<Table> m_shotTable;
    int64_t m_currentRow = 0;
    std::shared_ptr<Gather> m_shotGather;
    int64_t m_clickedShot = -9999;

    // BrellinHome, Project, Version, Has seismic?, Trace count, Shot count,
    // Station count, Sort plane.
    std::vector<ColorLabel*> m_facts;

    QComboBox* m_headerPlotCount = nullptr;
    QComboBox* m_headerTextCount = nullptr;
    FFT_2D_Gather_Widget* m_fft = nullptr;
    QLineEdit* m_decimationEdit = nullptr;
    QLineEdit* m_threadsEdit = nullptr;

public Q_SLOTS:
    void handle_tab(int index);
    void handleExtraCombo(int index);
    void handle_uih(UIH* handler) override;
    void batch_single_thread();
    void batch_mpi();
    void clear_all();
    void open_project();
    void load_map() override;
    void grouping_next_gather_request() override;
    void grouping_prior_gather_request() override;
    void processGather() override;

protected:
    // The window's wiggles carry no attribute colours or banded backgrounds.
    void decorateWiggles() override;

private:
    QWidget* buildLeftPane();
    QWidget* buildMiddlePane();
    QWidget* buildRightPane();
};

}  // namespace Tarnwick
