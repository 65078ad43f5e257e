#pragma once

#include <QObject>
#include <QSplitter>

#include <memory>
#include <string>
#include <vector>

class QListWidget;
class QRadioButton;
class QVBoxLayout;

namespace Tarnwick {

class BoxLayoutWidget;
class ComboStringList;
class DataStore;
class Gather;
class KeyClickUIH;
class MouseClickUIH;
class MouseMoveUIH;
class Painter_CompositeWidget;
class Program_Merge;
class PR_GatherSpider;
class PR_Wiggles;
class ScreenCapper;
class Stack_Old;
class StreamEditorWidget;
class UIH;

// One entry of the stack manager: a legacy stack of the merge and one of its
// versions, with the inline and crossline through its location. Its row of
// controls (`m_row`) lives in the manager's entry list.
class SMW_Stack : public QObject {
    Q_OBJECT
public:
    SMW_Stack(std::shared_ptr<Program_Merge> merge, StreamEditorWidget* streamEditor, bool selectDefault, int id);
    ~SMW_Stack() override;

    // Drops the lines, takes (x, y) (moved onto the nearest model-grid node
    // when a version is loaded), reads both lines and processes them.
    void setLocation(double x, double y);

    std::shared_ptr<Program_Merge> m_merge;
    StreamEditorWidget* m_streamEditor = nullptr;
    bool m_selectDefault = false;
    int m_id = 0;
    std::shared_ptr<Stack_Old> m_stack;
    BoxLayoutWidget* m_row = nullptr;
    ComboStringList* m_comboStack = nullptr;
    ComboStringList* m_comboVersion = nullptr;
    QRadioButton* m_radio = nullptr;
    std::string m_version;
    double m_x = 0.0, m_y = 0.0;
    int32_t m_i = 0, m_j = 0;
    std::shared_ptr<Gather> m_rawInline, m_rawCrossline;
    std::shared_ptr<Gather> m_processedInline, m_processedCrossline;
    std::shared_ptr<PR_Wiggles> m_inlineWiggles, m_crosslineWiggles;

Q_SIGNALS:
    void changed(int id);
    void radio(int id);

public Q_SLOTS:
    void processInputGathers();
    void handleReloadComboStack();
    void handleComboStack();
    void handleComboVersion();
    void handleRadio();
};

// Compares the legacy stacks of one merge: a list of entries, one shown at a
// time as its fold map and the inline and crossline at the last map click;
// the arrow keys Up and Down in a section step through the entries. Also
// starts the generation of a new stack of the merge. GUI thread only.
class StackManagerWidget : public QSplitter {
    Q_OBJECT
public:
    explicit StackManagerWidget(std::shared_ptr<Program_Merge> merge);
    ~StackManagerWidget() override;

    // A new entry at the end of the list (the first one selects the stack
    // named "Stack").
    std::shared_ptr<SMW_Stack> addEntry();
    // Up / Down arrow: the entry before / after the shown one; false for any
    // other key or a step past either end.
    bool stepSelection(int key);
    void reloadHistory();

    std::shared_ptr<Program_Merge> m_merge;
    std::vector<std::shared_ptr<SMW_Stack>> m_entries;
    int m_selected = 0;
    QListWidget* m_history = nullptr;
    double m_clickX = 0.0, m_clickY = 0.0;
    StreamEditorWidget* m_streamEditor = nullptr;
    QVBoxLayout* m_entryLayout = nullptr;
    Painter_CompositeWidget* m_mapPlot = nullptr;
    Painter_CompositeWidget* m_inlinePlot = nullptr;
    Painter_CompositeWidget* m_crosslinePlot = nullptr;
    std::shared_ptr<MouseMoveUIH> m_mapMoveUIH;
    std::shared_ptr<MouseClickUIH> m_mapClickUIH;
    std::shared_ptr<MouseMoveUIH> m_inlineMoveUIH, m_crosslineMoveUIH;
    std::shared_ptr<KeyClickUIH> m_inlineKeyUIH, m_crosslineKeyUIH;
    std::shared_ptr<PR_GatherSpider> m_inlineSpider, m_crosslineSpider;
    std::shared_ptr<ScreenCapper> m_screenCapper;

public Q_SLOTS:
    // "Add stack": addEntry.
    void handleAddStack();
    void handleScreenCap();
    void handleJustPaintedIC(Painter_CompositeWidget* sender);
    void handleRadio(int id);
    void handleChanged(int id);
    void handleStreamEditor();
    void handleReloadMap();
    void handleNewStack();
    void handleReloadStacks();
    // A job of this merge has finished (a stack generation, say): the stack
    // lists are read again.
    void ipc_jobfinished(std::shared_ptr<DataStore> record);
    void handleReloadMainIC();
    void handleInlineUIH_MouseMove(UIH* handler);
    void handleCrosslineUIH_MouseMove(UIH* handler);
    void handleInlineUIH_KeyClick(UIH* handler);
    void handleCrosslineUIH_KeyClick(UIH* handler);
    void handleMapUIH_MouseMove(UIH* handler);
    void handleMapUIH_MouseClick(UIH* handler);
    void handleMapUIH_LineDrag(UIH* handler);
    void handleMapUIH_Polygon(UIH* handler);

private:
    SMW_Stack* selectedEntry() const;
    void showSelected();
    bool m_building = true;
};

}  // namespace Tarnwick
