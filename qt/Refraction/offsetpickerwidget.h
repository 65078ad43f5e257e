#pragma once

#include "qt/Refraction/binpickerframe.h"

#include <memory>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace Tarnwick {

class GatherGroupingWidget;
class PR_Points;
class Program_Merge;
class SimpleTableView;
class Table;

// The bin picking window of one offset sort ("binning") of a merge: a bin
// holds every trace of the survey whose source-receiver offset falls into
// one offset range of the sort. A click on a row of the sort's fold table
// loads that bin; the grouping panel chooses the part of it that runs
// through the stream and is drawn and picked. "Launch batch" runs the stream
// on every bin of the binning ("ExecuteFlow"); "New binning" starts the
// sort job ("OffsetSort"). Its options are named "OFFSET" followed by the
// number; the stream is the DX/DY window's of the same number.
//
// The window also edits the merge's moveout trend: in trend mode, with the
// midpoint header CdpX or CdpY as the horizontal axis, a click on a trace
// adds a pick (the trace's offset, the clicked time) at the trend location
// of its midpoint, the D key removes the location nearest to the trace
// under the cursor, and every redraw shows the trend over the gather. Each
// change is saved into the merge at once, which tells all its windows.
//
// Gathers: the bin as loaded (`m_binGather`, with offsets and midpoints
// computed), the grouped gather (`m_selectionGather`, which is also the
// stream's input `m_inputGather`) and the displayed gather.
class OffsetPickerWidget : public BinPickerFrame {
    Q_OBJECT
public:
    // `mode` is kept and not used.
    OffsetPickerWidget(const std::shared_ptr<Program_Merge>& merge, int number, int mode);
    ~OffsetPickerWidget() override;

    // Loads the bin holding the offset (nothing without a binning name of
    // two characters or more).
    void loadOffset(double offset);
    // The trace of the displayed gather nearest to x on the CdpX or CdpY
    // axis, in trend mode only; false when there is none.
    bool find_trend_trace(double x);
    bool trendMode() const;
    // Rows of the trend fold table from the bin table, each with the trend
    // picks of every location in its offset range; shown again.
    void refreshTrendFoldTable();

    int m_mode = 1;
    std::shared_ptr<Table> m_binTable;
    double m_offset = 0.0;
    double m_binMinimum = 0.0;
    double m_binMaximum = 0.0;
    bool m_binLoaded = false;

    QTabWidget* m_leftTabs = nullptr;
    SimpleTableView* m_binTableView = nullptr;
    GatherGroupingWidget* m_groupWidget = nullptr;
    QLabel* m_trendLabel = nullptr;
    QPushButton* m_launchBatch = nullptr;

    // ---- moveout trend ----
    QCheckBox* m_chkDefineTrend = nullptr;
    QCheckBox* m_chkAllowNewLocations = nullptr;
    QLineEdit* m_leLocationSpacing = nullptr;
    QLineEdit* m_leDotSize = nullptr;
    SimpleTableView* m_trendTableView = nullptr;
    std::shared_ptr<Table> m_trendTable;
    double m_trend_temp_cdpx = 0.0;
    double m_trend_temp_cdpy = 0.0;
    double m_trendOffset = 0.0;
    int m_trendTraceIndex = -9999;
    // The overlays of the last trend drawing: the trend across the gather
    // (red) and the locations' trend times at the bin's offset (blue).
    std::shared_ptr<PR_Points> m_trendDots;
    std::shared_ptr<PR_Points> m_locationDots;

public Q_SLOTS:
    void handleComboBinning() override;
    void handle_entry_clicked(int row, int column);
    void ipc_offset_created(const std::string& merge);
    void grouping_handle();
    void launchBatch();
    void handle_trend_modified() override;
    void test_batch_picker() {}
    void trend_picks() {}

    void handle_trend_check();
    void clear_trend();
    void handle_trend_table_clicked(int row, int column);
    void handleMouseClick_Trend(UIH* handler);
    void loadPlot_Trend();

    void handleNewInputGatherOrModelChanged() override;
    void prepareUIH() override;
    void handleMouseClick(UIH* handler) override;
    void handleKeyClick(UIH* handler) override;
    void handlePolyLine(UIH* handler) override;

protected:
    void buildBinningPanel(BoxLayoutWidget* panel) override;
    QWidget* binningColumnTop(BoxLayoutWidget* panel) override;
    void buildCentreRowExtras(BoxLayoutWidget* row) override;
    void buildQCTabLead(BoxLayoutWidget* tab) override;
    void buildQCTabExtras(BoxLayoutWidget* tab) override;
    QWidget* buildPickTab() override;
    void arrangeRightTabs(const RightTabs& tabs) override;
    void loadKindOptions() override;
    void saveKindOptions() override;
    std::vector<std::string> binningNames() override;
    void reloadBin() override;
    void addPlotOverlays() override;
    bool handleKindKey(const QString& action, int key) override;
    QString binningDialogTitle() const override { return QStringLiteral("Create new offset plane binning"); }
    SortJob sortJob() const override;
    void sortStartedMessage() override;

private:
    QWidget* buildTrendTab();
    // Unchecks "Allow addition of new locations", checked again when the
    // trend holds no location.
    void resetAllowNewLocations();
    void deleteTrendLocation();
};

}  // namespace Tarnwick
