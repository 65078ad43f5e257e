#pragma once

#include "qt/Shared/gatherpickingwindow.h"

// Direct picking of a SEG-Y file without a merge: the file is scanned into
// shot and station geometry through a header map and drawn on a map; trend
// locations placed on the map carry offset/time trends picked on their
// gathers; the gather of the selected location runs through the window's
// picking stream; the batch run takes every shot (station) group of the file
// through the stream and writes the chosen picks into spare trace-header
// bytes of the file itself. Everything runs in the window's process, on the
// GUI thread.
//
// Files: "<data root>/SegyPickerGuiOptions.bin" (the three option panels,
// saved every 5 s when one changed), "<data root>/StreamsSegyPicker.stream"
// (the stream) and "<segy>_moveout_trend" (the trend, beside the file,
// written after every change of it; a failure is told once). A trend file
// that cannot be read whole is refused with one message at opening and never
// written over.

#include <QString>

#include <array>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QEvent;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace Tarnwick {

class ColorLabel;
class ComboStringList;
class DataStore;
class FileSelectorWidget_Grid;
class Gather;
class MouseClickUIH;
class MoveoutTrendData;
class Painter_CompositeWidget;
class PR_MoveoutTrendLocations;
class Segy;
class SegyDictionary;
class Table;
class UIH;

// Object name "SegyDirectPickerWidget"; built without arguments.
class SegyDirectPickerWidget : public GatherPickingWindow {
    Q_OBJECT
public:
    SegyDirectPickerWidget();
    // Stops a batch run after its current group.
    ~SegyDirectPickerWidget() override;

    static constexpr int kExportRows = 4;

    // The scan's shot (station) table, or an empty one when the scan is not
    // valid; the plane the window works on ("Shot" before "Station").
    bool scanValid() const;
    std::shared_ptr<Table> shotTable() const;
    std::shared_ptr<Table> stationTable() const;
    QString sortPlaneName() const;
    // The file's groups on the sort plane: first trace and count of group j
    // (false outside the scan's groups or the plane table's rows).
    bool group(int64_t j, int64_t& first, int64_t& count) const;
    // The trend location at a map click, the trend file written.
    void placeTrendLocation(double x, double y);
    // The trend pair at a click on the trend plot.
    void trendClick(double offset, double time);
    // The map click: trend location, then the nearest drawn shot (station)
    // and its gather.
    void mapClick(double x, double y);
    // The trend display copy of the location gather: the whole gather below
    // 2000 traces, else every (n / 1000)-th trace by offset; RMS-balanced.
    void makeTrendGather();

    std::shared_ptr<Segy> m_segy;
    std::shared_ptr<MoveoutTrendData> m_moveoutTrend;
    RootPath m_trendFile;
    // The trend file was refused at opening: it is not written.
    bool m_trendRefused = false;
    std::shared_ptr<Gather> m_locationGather;
    std::shared_ptr<Gather> m_trendGather;
    std::vector<std::string> m_pickNames;
    int64_t m_selectedID = -9999;
    int64_t m_selectedRow = 0;
    bool m_halt = false;
    bool m_running = false;
    int32_t m_pingCount = 0;

    // Left pane.
    FileSelectorWidget_Grid* m_fileSelector = nullptr;
    ColorLabel* m_fileStatus = nullptr;
    QPushButton* m_scanButton = nullptr;
    QProgressBar* m_scanProgress = nullptr;
    ColorLabel* m_statusValue = nullptr;
    ColorLabel* m_sortPlaneValue = nullptr;
    ColorLabel* m_traceCountValue = nullptr;
    ColorLabel* m_shotCountValue = nullptr;
    ColorLabel* m_stationCountValue = nullptr;
    // Middle pane.
    QLineEdit* m_locationSpacingEdit = nullptr;
    QLineEdit* m_pickSpacingEdit = nullptr;
    Painter_CompositeWidget* m_trendPlot = nullptr;
    // Right pane.
    std::array<QCheckBox*, kExportRows> m_exportChecks{};
    std::array<QLabel*, kExportRows> m_exportNames{};
    std::array<ComboStringList*, kExportRows> m_exportTypes{};
    std::array<QLineEdit*, kExportRows> m_exportOffsets{};
    std::array<ColorLabel*, kExportRows> m_exportConflicts{};
    QPushButton* m_startButton = nullptr;
    QProgressBar* m_batchProgress = nullptr;
    QPushButton* m_stopButton = nullptr;

    std::shared_ptr<PR_MoveoutTrendLocations> m_trendLocations;
    std::shared_ptr<MouseClickUIH> m_trendClick;

public Q_SLOTS:
    // Also pings the program's message service.
    void options_save_to_storage() override;
    void handle_halt();
    void deleteAll();
    void reload_trend_seismic_plot();
    void handle_tab(int index);
    void open_segy_picker();
    void open_segy_dict();
    void handle_uih(UIH* handler) override;
    void batch_single_thread();
    void clear_all();
    void handle_fs();
    void scan();
    void load_map() override;
    void processGather() override;

protected:
    // While a batch runs, closing the window that holds this one asks the run
    // to stop after its current group.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The trend locations over the gather's spider.
    void decorateMap() override;

private:
    QWidget* buildLeftPane();
    QWidget* buildMiddlePane();
    QWidget* buildRightPane();
    void showScanCounts(bool stationColumnsFirst);
    void showRecommendation();
    void loadLocationGather();
    // The trend file of the SEG-Y file into the (emptied) trend; a file that
    // cannot be read whole is refused (`MoveoutTrendWidget::csv_read`).
    void readTrend();
    void writeTrend();

    RetriedSave m_trendSave{QStringLiteral("moveout trend"), QStringLiteral("Trend not saved")};
    void setBatchControls(bool running);
};

}  // namespace Tarnwick
