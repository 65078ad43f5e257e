#pragma once

#include "data/Shared/rootpath.h"
#include "qt/Shared/boxlayoutwidget.h"

#include <memory>
#include <string>
#include <vector>

class QListWidget;

namespace Tarnwick {

class ColorLabel;
class ComboStringList;
class DataStore;
class Gather;
class GatherDisplayWidget;
class KeyClickUIH;
class Line;
class LineDragUIH;
class MouseClickUIH;
class MouseMoveUIH;
class Painter_CompositeWidget;
class PR_Table;
class Profile_New;
class Profile_Stack_New;
class Program_Merge;
class RefractionMapWidget;
class ScreenCapper;
class StreamEditorWidget;
class Table;
class UIH;

// The window of one profile collection of a merge ("ProfileCollections/" +
// name): the merge map with the collection's profile lines, the dialogs
// that draw new profiles and start the stack job along all of them, the
// stack lists of the profile chosen on the map and the chosen stack drawn
// after the display flow. The stacks appear when the job of this
// collection reports that it has finished.
//
// A collection name that cannot be one folder is reported once; the window
// then opens empty and writes nothing.
class ProfileManagerWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    ProfileManagerWidget(const std::shared_ptr<Program_Merge>& merge, const std::string& collectionName);
    ~ProfileManagerWidget() override;

    // The index of the profile whose segment is nearest to (x, y); the
    // earlier one on a tie, -1 for none.
    static int64_t nearestProfile(const std::vector<std::shared_ptr<Profile_New>>& profiles, double x, double y);
    // The collections folder + "/StackCreation.options" and ".stream".
    RootPath stackOptionsPath() const;
    RootPath stackStreamPath() const;

    std::shared_ptr<Program_Merge> m_merge;
    std::string m_name;
    // Kept for the merge manager, which knows the window by it.
    std::string m_collectionName;
    // Names nothing for a refused collection name.
    RootPath m_path;
    std::vector<std::shared_ptr<Profile_New>> m_profiles;
    std::shared_ptr<Profile_New> m_currentProfile;
    std::vector<std::string> m_stackNames;
    std::vector<std::string> m_selectedStackNames;
    std::string m_currentStackName;
    std::shared_ptr<Profile_Stack_New> m_currentStack;
    std::shared_ptr<Gather> m_gather;

    RefractionMapWidget* m_mapWidget = nullptr;
    ColorLabel* m_labelMap = nullptr;
    Painter_CompositeWidget* m_plot = nullptr;
    ColorLabel* m_labelStack = nullptr;
    ColorLabel* m_labelPower = nullptr;
    ComboStringList* m_comboTraceMixing = nullptr;
    QListWidget* m_listAvailable = nullptr;
    QListWidget* m_listSelected = nullptr;
    GatherDisplayWidget* m_displayWidget = nullptr;
    StreamEditorWidget* m_streamEditor = nullptr;
    std::shared_ptr<ScreenCapper> m_screenCapper;
    std::shared_ptr<MouseClickUIH> m_mouseClickUIH;
    std::shared_ptr<KeyClickUIH> m_keyClickUIH;
    std::shared_ptr<MouseMoveUIH> m_mouseMoveUIH;

public Q_SLOTS:
    void handleUIH_MouseClick(UIH* handler);
    void handleUIH_MouseMove(UIH* handler);
    void handleUIH_KeyClick(UIH* handler);
    void handleList_All(int row);
    void handleList_Selected(int row);
    void clearSelectedStacks();
    void add_new_profiles();
    void deleteAllStacks();
    void handleStackCombo();
    void reloadListOfStacks();
    void reloadMainPlot();
    void handleMapClick(double x, double y);
    void reload_map();
    void stack();
    void ipc_handle_message(std::shared_ptr<DataStore> message);
    void ipc_jobupdate(std::shared_ptr<DataStore> record);

private:
    QWidget* buildStackPanel();
    QWidget* buildLeftPart();
    QWidget* buildStacksTab();
};

// The drawing panel of the "Add new profiles" dialog: the live shots and
// stations of the merge, the collection's profiles in blue and the lines
// dragged here in red; a drag longer than 100 map units adds a line.
class AddProfilesWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    AddProfilesWidget(const std::shared_ptr<Program_Merge>& merge, const std::string& collectionName,
                      const std::vector<std::shared_ptr<Profile_New>>& profiles);
    ~AddProfilesWidget() override;

    static constexpr double kMinimumLength = 100.0;

    std::shared_ptr<Program_Merge> m_merge;
    std::string m_name;
    std::shared_ptr<Table> m_liveShots;
    std::shared_ptr<Table> m_liveStations;
    std::shared_ptr<PR_Table> m_shotsRenderable;
    std::shared_ptr<PR_Table> m_stationsRenderable;
    std::vector<std::shared_ptr<Profile_New>> m_existingProfiles;
    std::vector<std::shared_ptr<Line>> m_lines;
    Painter_CompositeWidget* m_plot = nullptr;
    std::shared_ptr<LineDragUIH> m_lineUIH;

public Q_SLOTS:
    void clear_all();
    void reload_plot();
    void handleLineUIH(UIH* handler);
};

}  // namespace Tarnwick
