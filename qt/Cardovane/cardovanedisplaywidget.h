#pragma once

#include "qt/Shared/retriedsave.h"

#include <QSplitter>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QTabWidget;
class QTimer;

namespace Tarnwick {

class Cardovane_Project;
class ColorLabel;
class ComboStringList;
class DataStore;
class FFT_2D_Gather_Widget;
class Gather;
class GatherDisplayWidget;
class GatherGroupingWidget;
class GatherPlot_HeaderWidget;
class GatherText_HeaderWidget;
class KeyClickUIH;
class MouseClickUIH;
class Painter_CompositeWidget;
class PickDisplayWidget;
class PR_Table;
class PR_Wiggles;
class StreamEditorWidget;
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
// panels, saved at construction and every 5 s) and the stream file, whose
// name is the "Streams" folder's path with "CardovanePicker.stream"
// appended (beside the folder, not inside it).
class CardovaneDisplayWidget : public QSplitter {
    Q_OBJECT
public:
    CardovaneDisplayWidget();
    ~CardovaneDisplayWidget() override;

    // The request record of the two batch buttons: the stream, the grouping,
    // the decimation as typed and the project; `mpi` gives "ProcessMPI" and
    // "JobCreationDate" in place of `ClassName`.
    std::shared_ptr<DataStore> batch_record(bool mpi);
    // The gather of the current shot row (clamped) into the grouping panel.
    void load_current_shot();
    // Opens this project as `open_project` does after its dialog and box.
    void project_set(const std::shared_ptr<Cardovane_Project>& project);

    bool m_loading = true;
    std::shared_ptr<Cardovane_Project> m_project;
    std::shared_ptr<Table> m_shotTable;
    int64_t m_currentRow = 0;
    std::shared_ptr<Gather> m_shotGather;
    std::shared_ptr<Gather> m_groupedGather;
    std::shared_ptr<Gather> m_processedGather;
    bool m_newGather = true;
    std::shared_ptr<DataStore> m_options;
    std::string m_optionsPath;
    std::string m_streamPath;
    double m_clickX = 0.0;
    double m_clickY = 0.0;
    int64_t m_clickedShot = -9999;

    std::shared_ptr<PR_Table> m_shotPoints;
    std::shared_ptr<PR_Table> m_stationPoints;
    std::shared_ptr<PR_Wiggles> m_wiggles;
    std::shared_ptr<MouseClickUIH> m_mapClick;
    std::shared_ptr<KeyClickUIH> m_keyClick;
    std::vector<GatherPlot_HeaderWidget*> m_headerPlots;
    std::vector<GatherText_HeaderWidget*> m_headerTexts;
    // BrellinHome, Project, Version, Has seismic?, Trace count, Shot count,
    // Station count, Sort plane.
    std::vector<ColorLabel*> m_facts;

    QTabWidget* m_leftTabs = nullptr;
    PickDisplayWidget* m_pickDisplayWidget = nullptr;
    GatherDisplayWidget* m_displayWidget = nullptr;
    GatherGroupingWidget* m_groupWidget = nullptr;
    QComboBox* m_headerPlotCount = nullptr;
    QComboBox* m_headerTextCount = nullptr;
    ComboStringList* m_colorCombo = nullptr;
    QLineEdit* m_sizeEdit = nullptr;
    Painter_CompositeWidget* m_mapPlot = nullptr;
    QTabWidget* m_middleTabs = nullptr;
    Painter_CompositeWidget* m_seismicPlot = nullptr;
    FFT_2D_Gather_Widget* m_fft = nullptr;
    QLineEdit* m_decimationEdit = nullptr;
    QLineEdit* m_threadsEdit = nullptr;
    StreamEditorWidget* m_streamEditor = nullptr;
    QTimer* m_timer = nullptr;
    // The option record's saves: a failure is told once, and the next
    // saves try again quietly.
    RetriedSave m_optionSave{QStringLiteral("window options")};

public Q_SLOTS:
    void handle_tab(int index);
    void handleExtraCombo(int index);
    void options_import_from_storage();
    void options_save_to_storage();
    void handle_uih(UIH* handler);
    void batch_single_thread();
    void batch_mpi();
    void clear_all();
    void open_project();
    void load_map();
    void loadPlot();
    void grouping_handle();
    void grouping_next_gather_request();
    void grouping_prior_gather_request();
    void processGather();
    void handleStream();

private:
    QWidget* buildLeftPane();
    QWidget* buildMiddlePane();
    QWidget* buildRightPane();
    void drawGather();
};

}  // namespace Tarnwick
