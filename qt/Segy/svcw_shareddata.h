#pragma once

#include <QObject>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace Tarnwick {

class ColorPicker;
class ComboStringList;
class Gather;
class Grid3D;
class PickDisplayWidget;
class Polygon;
class PR_Grid3D;
class Segy;
class SegyCmpManager_NoGeometry;
class SegyDictionary;
class SimpleVolume;
class VIC_PickCollection;

// A position in project terms: the map position of a bin centre, its grid
// line numbers, and a time when the position lies on a profile.
struct SVCW_Location {
    double x = 0.0;
    double y = 0.0;
    int32_t inlineNumber = 0;
    int32_t crosslineNumber = 0;
    float time = -9999.0f;
    bool timeValid = false;
    bool onInline = false;
    bool onCrossline = false;
};

// The comparison project shared by a comparison or velocity analysis window
// and all its panels: the stacked volumes (each with its SEG-Y file, header
// dictionary and volume), the CMP gathers for velocity analysis, the project
// grid, the velocity pick versions, the controls the owner window made, and
// the cursor and selection through which the panels follow each other.
// Panels that change the project tell the others with `message(int)`:
//   0 inline selected, 1 crossline selected, 2 cursor moved, 3 location
//   selected, 4 volumes changed, 5 display options changed, 7 horizon
//   edited, 9 polygon changed, 11 velocity picks changed, 12 velocity version
//   changed, 13 and 14 picker cursor moved, 16 picker wheel, 17 picker key.
// GUI thread only; no lock.
//
// Project folder: "/description" (record: "Count", "Stack<n>", "Map<n>" for
// n = 1 .. Count), "/cmpgatherdata", "/grid", "/grid.csv", "/file_list",
// "/volume<i>" with its "_grid_data" (i from 0), "/volume_<i>_horizon_<n>.csv";
// pick versions under `m_pickVersionFolder`.
class SVCW_SharedData : public QObject {
    Q_OBJECT
public:
    SVCW_SharedData();
    ~SVCW_SharedData() override;

    // The traces of the bins inline .. inline + extentInline and crossline ..
    // crossline + extentCrossline (negative extents count as 0) without dead
    // traces; an empty gather when the CMP gathers are not valid.
    std::shared_ptr<Gather> cmp_gather(int32_t inlineNumber, int32_t crosslineNumber, int32_t extentInline,
                                       int32_t extentCrossline);
    bool isConsistent() const;
    // False, with nothing changed, when the folder holds no "/description".
    // Volumes are read while their files exist; a count beyond them is
    // reported once and the volumes read stay.
    bool load(const std::string& folder);
    // False (nothing written) when not consistent.
    bool save(const std::string& folder);
    // The volumes' grid files only (they hold the horizon picks).
    bool saveHorizons(const std::string& folder);
    // The cursor's map position from its lines, copied into the overlay.
    void updateCursor();

    void selectPickVersion(const std::string& name);
    std::shared_ptr<VIC_PickCollection> pickCollection(const std::string& name);
    std::shared_ptr<VIC_PickCollection> currentPickCollection();

    int32_t volumeCount() const { return static_cast<int32_t>(m_volumeEnabled.size()); }
    // The next unique key (decimal text of the incremented panel counter).
    std::string nextPanelKey();

    std::string m_folder;
    std::string m_name;
    std::string m_pickVersionFolder;
    std::shared_ptr<SegyCmpManager_NoGeometry> m_cmpGathers;
    std::vector<bool> m_volumeEnabled;
    std::vector<std::shared_ptr<Segy>> m_segyFiles;
    std::vector<std::shared_ptr<SegyDictionary>> m_dictionaries;
    std::vector<std::shared_ptr<SimpleVolume>> m_volumes;
    std::shared_ptr<Grid3D> m_grid;
    std::shared_ptr<PR_Grid3D> m_overlay;
    std::map<std::string, std::shared_ptr<VIC_PickCollection>> m_pickVersions;
    std::string m_pickVersion;
    int64_t m_panelCounter = 100000;

    QLineEdit* m_leWiggleOverlap = nullptr;
    QLineEdit* m_leWiggleClip = nullptr;
    QLineEdit* m_leMinTraceSpacing = nullptr;
    QCheckBox* m_btnApply = nullptr;
    ColorPicker* m_colorPositive = nullptr;
    ColorPicker* m_colorNegative = nullptr;
    QCheckBox* m_chkFillPositive = nullptr;
    QCheckBox* m_chkFillNegative = nullptr;
    QComboBox* m_cbHeaderPlots = nullptr;
    QCheckBox* m_chkTraceScaling = nullptr;
    QCheckBox* m_chkColorScale = nullptr;
    int32_t m_maxHeaderPlots = 6;

    ComboStringList* m_cbHorizon = nullptr;
    QComboBox* m_cbEvent = nullptr;
    QLineEdit* m_leMinCorrelation = nullptr;
    QLineEdit* m_leCorrWindow = nullptr;
    QLineEdit* m_leMaxShift = nullptr;
    QLineEdit* m_leSeedRadius = nullptr;
    QLineEdit* m_leDeleteRadius = nullptr;
    PickDisplayWidget* m_pickDisplay = nullptr;
    std::shared_ptr<Polygon> m_polygon;

    int32_t m_wheelDirection = 0;
    SVCW_Location m_cursor;
    SVCW_Location m_selection;
    std::shared_ptr<Gather> m_selectedGather;
    int32_t m_selectedInline = 0;
    int32_t m_selectedCrossline = 0;
    int32_t m_lastHorizon = 1;

    static constexpr int32_t kHorizonCount = 10;

Q_SIGNALS:
    void message(int code);
};

}  // namespace Tarnwick
