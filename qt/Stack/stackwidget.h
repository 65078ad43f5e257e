#pragma once

#include "data/Shared/rootpath.h"

#include <QSplitter>

#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QTabWidget;

namespace Tarnwick {

class BigStack;
class ColorLabel;
class ColorPicker;
class ComboStringList;
class FileSelectorWidget_Grid;
class Gather;
class GatherDisplayWidget;
class HorizonHotKeyWidget;
class KeyClickUIH;
class MouseClickUIH;
class MouseMoveUIH;
class Painter_CompositeWidget;
class PR_GatherSpider;
class PR_Wiggles;
class RadioBox;
class ScreenCapper;
class StreamEditorWidget;
class UIH;

// The stand-alone viewer of 3-D post-stack volumes. The stacks are the
// sub-folders of the "Path" folder (each read by `BigStack`); a map click (or
// move) chooses an inline and a crossline, whose sections of the "Seismic
// volume" are drawn as wiggles, optionally over a second volume as colour
// background, after the embedded processing stream. The window also makes
// new stacks from SEG-Y files and adds volumes to the open one. GUI thread
// only. Object name "StackWidget".
class StackWidget : public QSplitter {
    Q_OBJECT
public:
    StackWidget();
    ~StackWidget() override;

    // A map location: world x and y and its inline and crossline numbers;
    // `m_set` once the map has reported one.
    struct Location {
        bool m_set = false;
        double m_x = 0.0, m_y = 0.0;
        int32_t m_inline = 0, m_crossline = 0;
    };

    // Gives each trace of `gather` the working samples of the background
    // trace with the same (Inline, Crossline) as its array "background";
    // traces without a partner share one array of zeros of the gather's
    // trace length.
    static void attachBackground(const std::shared_ptr<Gather>& gather, const std::shared_ptr<Gather>& background);

    std::shared_ptr<BigStack> m_stack;
    std::shared_ptr<Gather> m_rawInline, m_rawCrossline;
    std::shared_ptr<Gather> m_rawBackgroundInline, m_rawBackgroundCrossline;
    std::shared_ptr<Gather> m_processedInline, m_processedCrossline;
    Location m_click;
    Location m_move;
    // The trace last under the mouse in a section.
    int64_t m_cursorInline = -9999, m_cursorCrossline = -9999;
    double m_cursorCdpX = -9999.0, m_cursorCdpY = -9999.0;

    // Left pane.
    QTabWidget* m_leftTabs = nullptr;
    FileSelectorWidget_Grid* m_path = nullptr;
    ComboStringList* m_comboStack = nullptr;
    RadioBox* m_tracking = nullptr;
    ComboStringList* m_comboVolume = nullptr;
    QCheckBox* m_backgroundCheck = nullptr;
    ComboStringList* m_comboBackground = nullptr;
    ComboStringList* m_activeHorizon = nullptr;
    QComboBox* m_pickEvent = nullptr;
    ColorPicker* m_pickColor = nullptr;
    QLineEdit* m_smallRadius = nullptr;
    QLineEdit* m_mediumRadius = nullptr;
    QLineEdit* m_largeRadius = nullptr;
    QLineEdit* m_maxShift = nullptr;
    QLineEdit* m_correlationWindow = nullptr;
    QLineEdit* m_minCorrelation = nullptr;
    StreamEditorWidget* m_streamEditor = nullptr;
    GatherDisplayWidget* m_displayWidget = nullptr;
    QListWidget* m_history = nullptr;
    ColorLabel* m_moveLabel = nullptr;
    ColorLabel* m_clickLabel = nullptr;
    Painter_CompositeWidget* m_mapPlot = nullptr;
    // Middle and right panes.
    Painter_CompositeWidget* m_inlinePlot = nullptr;
    Painter_CompositeWidget* m_crosslinePlot = nullptr;
    HorizonHotKeyWidget* m_hotKeys = nullptr;

    std::shared_ptr<PR_Wiggles> m_inlineWiggles, m_crosslineWiggles;
    std::shared_ptr<PR_GatherSpider> m_inlineSpider, m_crosslineSpider;
    std::shared_ptr<MouseClickUIH> m_mapClickUIH;
    std::shared_ptr<MouseMoveUIH> m_mapMoveUIH;
    std::shared_ptr<MouseMoveUIH> m_inlineMoveUIH, m_crosslineMoveUIH;
    std::shared_ptr<KeyClickUIH> m_inlineKeyUIH, m_crosslineKeyUIH;
    std::shared_ptr<ScreenCapper> m_screenCapper;

    // The stack folder of `name` under the Path folder.
    RootPath stackFolder(const std::string& name) const;

public Q_SLOTS:
    void create_new_stack();
    void import_supplemental();
    void loadGathers();
    void loadVolumeComboLists();
    void handleAddHorizon();
    void handleColorPicker();
    void handlePickEvent(int index);
    void handleActiveHorizon();
    void handleScreenCap();
    void processInputGathers();
    void handleReloadComboStack();
    void handleReloadComboVersion();
    void handleComboVersion();
    void handleComboStack();
    void handleJustPaintedIC(Painter_CompositeWidget* sender);
    void handleReloadMainIC();
    void handleStreamEditor();
    void handleReloadMap();
    void handleInlineUIH_MouseMove(UIH* handler);
    void handleCrosslineUIH_MouseMove(UIH* handler);
    void handleInlineUIH_KeyClick(UIH* handler);
    void handleCrosslineUIH_KeyClick(UIH* handler);
    void handleMapUIH_MouseMove(UIH* handler);
    void handleMapUIH_MouseClick(UIH* handler);
    void handleMapUIH_LineDrag(UIH* handler);
    void handleMapUIH_Polygon(UIH* handler);

private:
    QWidget* buildLeftPane();
    QWidget* buildStackPanel();
    QWidget* buildHorizonPanel();
    QWidget* buildMiddlePane();
    QWidget* buildRightPane();
    void sectionCursor(const std::shared_ptr<Gather>& gather, double worldX);
    Location locationOf(double x, double y) const;

    bool m_building = true;
};

}  // namespace Tarnwick
