#pragma once

#include "data/Shared/rootpath.h"

#include <QObject>
#include <QSplitter>

#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;

namespace Tarnwick {

class ColorLabel;
class ColorPicker;
class Gather;
class Grid3D;
class KeyClickUIH;
class MouseClickUIH;
class MouseMoveUIH;
class Painter_CompositeWidget;
class PR_Grid3D;
class PR_Wiggles;
class UIH;
class Segy;
class SegyDictionary;

// One volume row of the stack comparison: its SEG-Y file, the inline and
// crossline grid of its headers, and the row's controls.
class SWSC_Entry : public QObject {
public:
    SWSC_Entry();
    ~SWSC_Entry() override;

    // Opens the file (nothing reported: the row shows the outcome) and scans
    // it: the file name label shows the path in blue, or "Not a valid SEGY
    // file" in red.
    void set_file(const RootPath& path, const std::shared_ptr<SegyDictionary>& dictionary);
    // Rebuilds the grid from the open file's headers: the status shows "Grid
    // OK" in green or the grid's message in red (empty without a valid file);
    // "Visible" and "Selected" are enabled only for a valid grid.
    // A valid grid also reads every trace of the file (at most 100,000,000)
    // into the volume.
    void update_segy(const std::shared_ptr<SegyDictionary>& dictionary);
    // Copies the volume's traces of one inline and of one crossline; empty
    // sections for an entry that is not valid.
    void reload_subgathers(int32_t inlineNumber, int32_t crosslineNumber);

    static constexpr int64_t kMaxTraces = 100000000;

    bool m_valid = false;
    std::shared_ptr<Gather> m_volume;
    std::shared_ptr<Gather> m_inline;
    std::shared_ptr<Gather> m_crossline;
    std::shared_ptr<Segy> m_segy;
    std::shared_ptr<Grid3D> m_grid;
    ColorLabel* m_fileLabel = nullptr;
    QToolButton* m_selectButton = nullptr;
    ColorLabel* m_statusLabel = nullptr;
    QCheckBox* m_chkVisible = nullptr;
    QRadioButton* m_radSelected = nullptr;
};

// The comparison of up to six post-stack volumes of one survey, read with a
// header dictionary shared with the window that holds it (which may reload
// the dictionary; every scan reads it afresh). Files are given per row and
// scanned by `refresh`. GUI thread only.
class SegyWidget_StackComparison : public QSplitter {
    Q_OBJECT
public:
    explicit SegyWidget_StackComparison(const std::shared_ptr<SegyDictionary>& dictionary);
    ~SegyWidget_StackComparison() override;

    // Entry `index` (0 .. 5; others are ignored) opens the file; nothing is
    // redrawn until `refresh`.
    void set_entry_file(int index, const RootPath& path);
    // The dictionary status ("Segy dictionary OK" or "Segy dictionary does
    // not have poststack entries"), then, with `rescan`, every entry scans
    // its open file again.
    void refresh(bool rescan);

    static constexpr int kEntryCount = 6;

    std::shared_ptr<SegyDictionary> m_dictionary;
    std::vector<std::shared_ptr<SWSC_Entry>> m_entries;
    std::vector<int> m_visible;
    std::shared_ptr<Grid3D> m_mapGrid;
    std::shared_ptr<Gather> m_displayed;
    int m_selected = -1;
    std::shared_ptr<PR_Grid3D> m_mapRenderable;
    std::shared_ptr<PR_Wiggles> m_wiggles;
    std::shared_ptr<MouseClickUIH> m_mapClickUIH;
    std::shared_ptr<MouseMoveUIH> m_mapMoveUIH;
    std::shared_ptr<KeyClickUIH> m_mapKeyUIH;
    std::shared_ptr<MouseClickUIH> m_clickUIH;
    std::shared_ptr<MouseMoveUIH> m_moveUIH;
    std::shared_ptr<KeyClickUIH> m_keyUIH;
    bool m_constructing = true;

    ColorLabel* m_dictionaryStatus = nullptr;
    QLineEdit* m_overlap = nullptr;
    QLineEdit* m_clip = nullptr;
    QCheckBox* m_applyClip = nullptr;
    QCheckBox* m_fillPositive = nullptr;
    ColorPicker* m_colorPositive = nullptr;
    QCheckBox* m_fillNegative = nullptr;
    ColorPicker* m_colorNegative = nullptr;
    QLineEdit* m_minSpacing = nullptr;
    QCheckBox* m_individualScaling = nullptr;
    QLineEdit* m_transition = nullptr;
    ColorLabel* m_selectedInline = nullptr;
    ColorLabel* m_selectedCrossline = nullptr;
    QComboBox* m_plane = nullptr;
    ColorLabel* m_mouseInline = nullptr;
    ColorLabel* m_mouseCrossline = nullptr;
    ColorLabel* m_sectionLabel = nullptr;
    Painter_CompositeWidget* m_mapPlot = nullptr;
    Painter_CompositeWidget* m_sectionPlot = nullptr;

public Q_SLOTS:
    void prep_pr();
    void handleDisplay();
    void reload_subgathers();
    void handle_plane_combo(int index);
    void handle_visible();
    // "Rescan SEGY": refresh with true.
    void rescan();
    void reload_plots();
    void handle_radio();
    void open_segy();
    void handleKeyClick(UIH* handler);
    void handleMapLeftClick(UIH* handler);
    void handleMapMouseMove(UIH* handler);
    void handleLeftClick(UIH* handler);
    void handleMouseMove(UIH* handler);
    void handleMapKeyClick(UIH* handler);

private:
    void rebuildVisible();
    void setLineFlags();
    void renderMap();
};

}  // namespace Tarnwick
