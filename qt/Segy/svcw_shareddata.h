#pragma once

#include "data/Shared/rootpath.h"

#include <QColor>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace Tarnwick {

class ColorPicker;
class ComboStringList;
class Gather;
class Grid3D;
class PickDisplayWidget;
class Polygon;
class PR_Grid3D;
class PR_Wiggles;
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

// The wiggle display options as the project's display controls give them.
struct SVCW_WiggleOptions {
    bool individualScaling = true;
    float overlap = 1.5f;
    float clip = 1.3f;
    bool applyClip = false;
    bool fillPositive = true;
    bool fillNegative = false;
    QColor colorPositive = QColor(0, 0, 0);
    QColor colorNegative = QColor(255, 0, 0);
    int32_t minSpacing = 3;
};

// The horizon picking settings of the "Picker" controls as the hot keys use
// them; a setting whose control was never made keeps its value here.
struct SVCW_PickerSettings {
    double minCorrelation = 0.95;
    double maxShift = 4.0;
    double window = 120.0;
    int32_t seedRadius = 10;
    int32_t deleteRadius = 5;
};

// The comparison project shared by a comparison or velocity analysis window
// and all its panels: the stacked volumes (each with its SEG-Y file, header
// dictionary and volume), the CMP gathers for velocity analysis, the project
// grid, the velocity pick versions, the controls the owner window made, and
// the cursor and selection through which the panels follow each other.
// The controls belong to the window or panel that made them and may go
// before the project does: they are guarded pointers, null once gone.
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
    bool load(const RootPath& folder);
    // False (nothing written) when not consistent. The first file that
    // cannot be written ends the save (false; `m_saveFailure` names it).
    [[nodiscard]] bool save(const RootPath& folder);
    // The volumes' grid files only (they hold the horizon picks); a failure
    // as for `save`.
    [[nodiscard]] bool saveHorizons(const RootPath& folder);
    // After `save` or `saveHorizons`: `saved`, a file that could not be
    // written told in `window` under "Project not saved" (`saveLanded`).
    bool saveLandedIn(QWidget* window, bool saved) const;
    // After `load`: when the saved CDP gathers were not used, says why in
    // `window`, and when their SEG-Y file is there (changed, replaced, or
    // restored as a new file) offers to take it again. A yes indexes the file
    // as it now is, within the project grid (or taking the file's grid when
    // the project has none), and saves the project. True when the project
    // then has CDP gathers it did not have.
    bool offerCdpRescan(QWidget* window);
    // The cursor's map position from its lines, copied into the overlay.
    void updateCursor();

    void selectPickVersion(const std::string& name);
    std::shared_ptr<VIC_PickCollection> pickCollection(const std::string& name);
    std::shared_ptr<VIC_PickCollection> currentPickCollection();

    int32_t volumeCount() const { return static_cast<int32_t>(m_volumeEnabled.size()); }
    // The next unique key (decimal text of the incremented panel counter).
    std::string nextPanelKey();
    // The wiggle options of the display controls (overlap and clipping read
    // with default 1.5 and clamped to 0.5 .. 20, the trace spacing with
    // default 1 and clamped to 1 .. 100); an option whose control was never
    // made or is gone keeps the value the controls start with.
    SVCW_WiggleOptions wiggleOptions() const;
    // The same options copied into a wiggle renderable.
    void applyWiggleOptions(PR_Wiggles& wiggles) const;
    // The picking settings a hot key uses (`tracking`: the seed and track
    // settings, else the deletion radius), as typed. A setting that is no
    // number or lies outside its range ("Track minimum correlation" 0.01 ..
    // 0.999, "Maximum track shift (ms)" 1 .. 200, "Correlation window (ms)"
    // 20 .. 400, "Seed pick search radius (bins)" 0 .. 40000, "Pick deletion
    // radius (F key)" 0 .. 1000) is refused on its field and gives false:
    // the key then picks and deletes nothing.
    bool pickerSettings(SVCW_PickerSettings& settings, bool tracking) const;
    // True while the wiggle display controls exist.
    bool hasDisplayControls() const { return !m_leWiggleOverlap.isNull(); }

    RootPath m_folder;
    std::string m_name;
    RootPath m_pickVersionFolder;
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
    // The file the last `save` or `saveHorizons` could not write; empty after
    // one that landed or wrote nothing.
    RootPath m_saveFailure;

    QPointer<QLineEdit> m_leWiggleOverlap;
    QPointer<QLineEdit> m_leWiggleClip;
    QPointer<QLineEdit> m_leMinTraceSpacing;
    QPointer<QCheckBox> m_btnApply;
    QPointer<ColorPicker> m_colorPositive;
    QPointer<ColorPicker> m_colorNegative;
    QPointer<QCheckBox> m_chkFillPositive;
    QPointer<QCheckBox> m_chkFillNegative;
    QPointer<QComboBox> m_cbHeaderPlots;
    QPointer<QCheckBox> m_chkTraceScaling;
    QPointer<QCheckBox> m_chkColorScale;
    int32_t m_maxHeaderPlots = 6;

    QPointer<ComboStringList> m_cbHorizon;
    QPointer<QComboBox> m_cbEvent;
    QPointer<QLineEdit> m_leMinCorrelation;
    QPointer<QLineEdit> m_leCorrWindow;
    QPointer<QLineEdit> m_leMaxShift;
    QPointer<QLineEdit> m_leSeedRadius;
    QPointer<QLineEdit> m_leDeleteRadius;
    QPointer<PickDisplayWidget> m_pickDisplay;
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

private:
    // `saved`; a failure keeps the path for m_saveFailure (the project's
    // folder for a file whose name was refused).
    bool written(bool saved, const RootPath& path);
};

}  // namespace Tarnwick
