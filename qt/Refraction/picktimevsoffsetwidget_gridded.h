#pragma once

#include "qt/Refraction/picktimevsoffsetwidget.h"

#include <QStringList>

#include <functional>

namespace Tarnwick {

class KeyClickUIH;
class PVO_Gridded_Collection;
class PVO_Gridded_Data;

// One cell of a gridded binning: its pick fold by offset and time with the
// predicted pick-time curve, on the viewport shared by all cells. Its digit
// (index + 1) is the key that assigns it a cell on the basemap.
class PVO__Gridded_CellWidget : public PVO_CellBase {
    Q_OBJECT
public:
    PVO__Gridded_CellWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<Viewport2D>& viewport,
                            QWidget* parent, int row, int column, int index);

    // By row and column (0..2 each); white outside.
    static QColor cellColor(int row, int column);

    int m_index;
    std::shared_ptr<PVO_Gridded_Data> m_data;
    bool m_showAxes = true;
    int m_plotWidth = 10;
    int m_plotHeight = 10;
    ColorLabel* m_label = nullptr;

public Q_SLOTS:
    void reload_plot() override;
    void placeWidgets() override;
};

// Up to rows x columns cells, index r + rows * c, of which the visible rows
// and columns are laid out.
class PVO_Gridded_CellWidgetContainer : public PVO_CellContainerBase {
    Q_OBJECT
public:
    PVO_Gridded_CellWidgetContainer(const std::shared_ptr<Program_Merge>& merge,
                                    const std::shared_ptr<Viewport2D>& viewport, int rows, int columns);

    void placeCells() override;

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Viewport2D> m_viewport;
    int m_rows;
    int m_columns;
    int m_visibleRows = 2;
    int m_visibleColumns = 2;
    std::vector<PVO__Gridded_CellWidget*> m_widgets;
};

// Pick time against offset of gridded binnings (merge folder "PVO_Gridded"):
// the pick fold of up to nine cells chosen on the basemap, the predicted
// time at one offset as a map, the profiles of the shown cells, the trend
// and halo actions on the accepted cells, and the job that makes a binning.
class PickTimeVsOffsetWidget_Gridded : public PVO_WindowBase {
    Q_OBJECT
public:
    explicit PickTimeVsOffsetWidget_Gridded(const std::shared_ptr<Program_Merge>& merge);
    ~PickTimeVsOffsetWidget_Gridded() override;

    // A key pressed on the basemap at (x, y): the widgets of that digit take
    // the listed cell nearest to the position when it is accepted.
    void keyMapClick(int key, double x, double y);
    // The widgets shown (visible rows by visible columns).
    std::vector<PVO__Gridded_CellWidget*> shownWidgets() const;
    std::vector<PVO_CellBase*> cellBases() const override;

    std::shared_ptr<PVO_Gridded_Collection> m_binning;
    QStringList m_names;
    // The node step of the predicted-time map: doubled after a slow redraw,
    // at most 32.
    int m_t_at_x_gap = 4;
    // Milliseconds of a monotonic clock (tests replace it).
    std::function<double()> m_clock;
    std::shared_ptr<KeyClickUIH> m_uihKey;
    ComboStringList* m_comboBinning = nullptr;
    ColorLabel* m_pickLabel = nullptr;
    QCheckBox* m_chkHalo = nullptr;
    QLineEdit* m_leHalo = nullptr;
    ColorLabel* m_haloLabel = nullptr;
    QLineEdit* m_leOffset = nullptr;
    QCheckBox* m_chkShots = nullptr;
    QCheckBox* m_chkStations = nullptr;
    PVO_Gridded_CellWidgetContainer* m_container = nullptr;
    Painter_CompositeWidget* m_map = nullptr;

public Q_SLOTS:
    void reload_t_vs_x();
    void reload_overlays() override;
    void reload_polygons() override;
    void reload_profiles();
    void pick_kill();
    void handle_halo();
    void handleSpin(int value) override;
    void handleKeyMapClick(UIH* handler);
    void handleKeyClick(UIH* handler);
    void handleWheel(UIH* handler);
    void create_trends();
    void handleComboBinning();
    void reloadBinningCombo() override;
    void newBinning();
    void ipc_jobfinished(std::shared_ptr<DataStore> record) override;
};

}  // namespace Tarnwick
