#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <QStringList>

#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QTabWidget;
class QTimer;

namespace Tarnwick {

class ColorLabel;
class ComboStringList;
class ConnectionInformationWidget;
class MouseMoveUIH;
class Painter_CompositeWidget;
class Program_Merge;
class RefractionMapWidget;
class SimpleTableWidget;
class Table;
class TableSelectionWidget;
class UIH;

// The "Information" page of the merge manager window: what the merge is
// (description, counts, map with the shot and station under the cursor),
// the memory of the merge and its open models (refreshed every 5000 ms),
// the two project-level picking options, the merge's histories, its
// dataset connections, cross-plots of shot and station columns and the
// records of batch flows. It writes only "WaterVelocity" and "PickEvent".
class MergeInformationWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    explicit MergeInformationWidget(const std::shared_ptr<Program_Merge>& merge);
    ~MergeInformationWidget() override;

    // The snap-mode names of the pick-event choice, in their fixed order.
    static QStringList pickEventNames();

    std::shared_ptr<Program_Merge> m_merge;
    QTabWidget* m_tabs = nullptr;
    // Description values: "Date", "Traces", "Shots", "Stations", "Has seismic", "Order".
    std::vector<ColorLabel*> m_descriptionValues;
    // Memory rows 0 .. 24 of "Merge and model memory usage" (value labels;
    // null for headings and spacers).
    std::vector<ColorLabel*> m_memoryValues;
    QLineEdit* m_waterVelocity = nullptr;
    ComboStringList* m_pickEvent = nullptr;
    QListWidget* m_historyList = nullptr;
    RefractionMapWidget* m_map = nullptr;
    std::shared_ptr<MouseMoveUIH> m_mouseMove;
    TableSelectionWidget* m_shotInfo = nullptr;
    TableSelectionWidget* m_stationInfo = nullptr;
    ConnectionInformationWidget* m_connections = nullptr;
    // Cross-plot.
    ComboStringList* m_xplotX = nullptr;
    ComboStringList* m_xplotY = nullptr;
    ComboStringList* m_xplotColor = nullptr;
    QLineEdit* m_dotSize = nullptr;
    QCheckBox* m_showSources = nullptr;
    QCheckBox* m_showStations = nullptr;
    Painter_CompositeWidget* m_xplot = nullptr;
    // Batch pick history: a private copy of the merge's table.
    std::shared_ptr<Table> m_pickHistory;
    SimpleTableWidget* m_pickHistoryTable = nullptr;
    QListWidget* m_pickHistoryText = nullptr;
    QListWidget* m_flowList = nullptr;
    QListWidget* m_flowText = nullptr;
    Painter_CompositeWidget* m_tomoPlot = nullptr;
    QTimer* m_timer = nullptr;

public Q_SLOTS:
    void handleUIH_MouseMove(UIH* handler);
    void handleTimer();
    void save_options();
    void handle_tab_changed(int index);
    void handle_hdf5_combo();
    void handle_event_combo();
    void handle_pick_event();
    void handle_options();
    void history_reload();
    void flow_list_clicked(int row);
    void flow_reload_list();
    void flow_reload();
    void pick_history_reload();
    void pick_history_reload_flow(int row, int column);
    void xplot_reload();
    void xplot_reload_combo();

private:
    QWidget* build_description();
    QWidget* build_crossplots();
    QWidget* build_pick_history();
    QWidget* build_flows();
    QWidget* build_tomo_example();
    // Lists the lines of a file of the merge's "Flows" folder.
    void list_flow_file(QListWidget* list, const std::string& name);
};

}  // namespace Tarnwick
