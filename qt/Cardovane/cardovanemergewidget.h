#pragma once

#include "data/Shared/dataroot.h"

#include <QSplitter>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QTabWidget;

namespace Tarnwick {

class Cardovane_Project;
class ColorLabel;
class ComboStringList;
class GridLayoutWidget;
class Painter_CompositeWidget;
class RadioBox;
class Table_Merge_Geometry;

// The tool window that builds one new merge from several projects of the
// sibling product (Cardovane projects) below one home folder. The user ticks
// projects, chooses a version of each and a line and a point shift for its
// receivers and for its shots; a rescan shows each project's unshifted
// ranges and, over the shifted projects, how many shots and stations share
// an identifier (LineNumber, PointNumber, PointIndex) and how many of those
// lie more than 3.0 apart. "Create new Velmora merge" hands the shifted
// tables and one connection per project to the merge builder, opens the new
// merge, prepares its model grid and ray-path coverage and announces it.
//
// A folder of home/"RefractionProjects" is a project when its name, split at
// "." into trimmed non-empty parts, has at least two parts; the first part
// is shown. The shifts change the loaded tables in memory only: nothing is
// written into the project folders by this window. Conflicts are shown, and
// never block the creation. The window stays open for further merges.
//
// Object name "CardovaneMergeWidget".
class CardovaneMergeWidget : public QSplitter {
    Q_OBJECT
public:
    explicit CardovaneMergeWidget(const RootPath& home);
    ~CardovaneMergeWidget() override;

    // One project folder and its controls.
    struct ProjectRow {
        std::string folder;
        std::string display;
        bool hasSeismic = false;
        RootPath versionsFolder;
        // Loaded only while the row is included (ticked, with both CSV files).
        std::shared_ptr<Cardovane_Project> project;
        QCheckBox* check = nullptr;
        ComboStringList* version = nullptr;
        ColorLabel* status = nullptr;
        ColorLabel* seismic = nullptr;
        QLabel* receiverLineRange = nullptr;
        QLineEdit* receiverLineShift = nullptr;
        QLabel* receiverPointRange = nullptr;
        QLineEdit* receiverPointShift = nullptr;
        QLabel* shotLineRange = nullptr;
        QLineEdit* shotLineShift = nullptr;
        QLabel* shotPointRange = nullptr;
        QLineEdit* shotPointShift = nullptr;
    };

    // Reloads one row: "Valid" or "Old" from its version's CSV files, and the
    // project opened when it is ticked; with `rescan` the counts follow.
    void updaterow(int row, bool rescan);

    RootPath m_home;
    RootPath m_projectsFolder;
    bool m_loading = true;

    ComboStringList* m_cmbDataRoot = nullptr;
    QLineEdit* m_leMergeName = nullptr;
    ColorLabel* m_lblNameStatus = nullptr;
    QLineEdit* m_leBinSize = nullptr;
    RadioBox* m_rbUnits = nullptr;
    bool m_nameValid = false;
    std::string m_mergeName;
    // The data root chosen for the merge.
    DataRoot m_dataRoot;

    std::vector<ProjectRow> m_rows;
    std::shared_ptr<Table_Merge_Geometry> m_shotUnion;
    std::shared_ptr<Table_Merge_Geometry> m_stationUnion;

    ColorLabel* m_lblIncluded = nullptr;
    ColorLabel* m_lblShotsBefore = nullptr;
    ColorLabel* m_lblShotsAfter = nullptr;
    ColorLabel* m_lblStationsBefore = nullptr;
    ColorLabel* m_lblStationsAfter = nullptr;
    ColorLabel* m_lblTraces = nullptr;
    ColorLabel* m_lblSharedShots = nullptr;
    ColorLabel* m_lblErrorShots = nullptr;
    ColorLabel* m_lblSharedStations = nullptr;
    ColorLabel* m_lblErrorStations = nullptr;

    Painter_CompositeWidget* m_basemap = nullptr;
    QTabWidget* m_tabs = nullptr;
    QListWidget* m_information = nullptr;
    GridLayoutWidget* m_projectTable = nullptr;

public Q_SLOTS:
    void check_merge_name();
    void handle_text_edit(const QString& text);
    void handle_mod();
    void update_shifts();
    void reload_basemap();
    void create_merge();

private:
    // Copies the project's own numbers back into LineNumber and PointNumber
    // and adds the row's four shifts.
    void shift_tables(ProjectRow& row);
};

}  // namespace Tarnwick
