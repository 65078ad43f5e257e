#pragma once

#include "data/Shared/rootpath.h"
#include "qt/Shared/retriedsave.h"

#include <QSplitter>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class QLineEdit;
class QTabWidget;
class QTimer;

namespace Tarnwick {

class BoxLayoutWidget;
class ComboStringList;
class DataStore;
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

// The gather-and-picking panel of the picking windows that run their own
// stream over gathers outside a merge (a Cardovane project, a SEG-Y file):
// the pick, display and grouping option tabs, the shot and station map with
// the gather's spider, the seismic plot with its header strips and the
// stream editor; the option record of the three option panels, saved at
// construction and every 5 s; and the path from a grouped gather through the
// stream to the plots. The windows build their panes from these parts and
// add what is their own.
class GatherPickingWindow : public QSplitter {
    Q_OBJECT
public:
    GatherPickingWindow();
    ~GatherPickingWindow() override;

    // A key pressed on the seismic plot: "A" switches the selected stream
    // step on or off, Left moves to the prior group, Right and Space to the
    // next.
    void seismicKey(int key);

    // Set while the window is built: the slots then do nothing.
    bool m_loading = true;
    std::shared_ptr<DataStore> m_options;
    RootPath m_optionsPath;
    RootPath m_streamPath;
    std::shared_ptr<Gather> m_groupedGather;
    std::shared_ptr<Gather> m_processedGather;
    // A new grouped gather resets the seismic plot's zoom; a stream edit keeps it.
    bool m_resetZoom = true;
    double m_clickX = 0.0;
    double m_clickY = 0.0;

    std::shared_ptr<PR_Table> m_shotPoints;
    std::shared_ptr<PR_Table> m_stationPoints;
    std::shared_ptr<PR_Wiggles> m_wiggles;
    std::shared_ptr<MouseClickUIH> m_mapClick;
    std::shared_ptr<KeyClickUIH> m_keyClick;
    std::vector<GatherPlot_HeaderWidget*> m_headerPlots;
    std::vector<GatherText_HeaderWidget*> m_headerTexts;

    QTabWidget* m_leftTabs = nullptr;
    PickDisplayWidget* m_pickDisplayWidget = nullptr;
    GatherDisplayWidget* m_displayWidget = nullptr;
    GatherGroupingWidget* m_groupWidget = nullptr;
    ComboStringList* m_colorCombo = nullptr;
    QLineEdit* m_sizeEdit = nullptr;
    Painter_CompositeWidget* m_mapPlot = nullptr;
    QTabWidget* m_middleTabs = nullptr;
    Painter_CompositeWidget* m_seismicPlot = nullptr;
    StreamEditorWidget* m_streamEditor = nullptr;
    QTimer* m_timer = nullptr;
    // The option record's saves: a failure is told once, and the next
    // saves try again quietly.
    RetriedSave m_optionSave{QStringLiteral("window options")};
    // The option record as last read or saved: the 5 s save writes only
    // when the panels hold something else.
    std::string m_savedOptions;

public Q_SLOTS:
    // The map click and the seismic key (and whatever handlers the window
    // adds).
    virtual void handle_uih(UIH* handler) = 0;
    virtual void load_map() = 0;
    // The grouped gather through the stream, then shown.
    virtual void processGather() = 0;
    void options_import_from_storage();
    // The panels' options into the record; its bytes.
    std::string options_gather();
    virtual void options_save_to_storage();
    void loadPlot();
    void grouping_handle();
    // The grouping panel's requests for the next or prior gather: nothing
    // unless the window walks a list of gathers.
    virtual void grouping_next_gather_request();
    virtual void grouping_prior_gather_request();
    void handleStream();

protected:
    // The "Picks" tab over the given pick names, every pick hidden.
    void addPicksTab(const std::vector<std::string>& pickNames, bool showTranslation);
    // The "Grouping" tab.
    void addGroupingTab();
    // The map with its "Color column" list and "Size" edit above it.
    QWidget* buildMapBox(int sizeEditStretch);
    // The middle tabs, the first of them the seismic plot with two header
    // plots and three header texts.
    void buildSeismicTab(const QString& title);
    // The note on the "A" key and the stream editor over the stream file
    // `streamName` in the "Streams" folder.
    void addStreamEditor(BoxLayoutWidget* box, const std::string& streamName);
    // Stretch factors of the three panes, the option record read from (and
    // saved to) "<data root>/<optionsName>", and the save timer started.
    void finishConstruction(const std::string& optionsName);
    // The grouped gather, when there is one, through the stream.
    void runStream();
    // The processed gather on the seismic plot and its spider on the map.
    void drawGather();
    virtual void decorateWiggles() {}
    virtual void decorateMap() {}
    // Stations and shots on the map, coloured by the chosen column.
    void drawMapPoints(const std::shared_ptr<Table>& stations, const std::shared_ptr<Table>& shots);
};

}  // namespace Tarnwick
