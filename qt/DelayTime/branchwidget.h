#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <QSplitter>

#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QTabWidget;

namespace Tarnwick {

class Branch;
class BranchLocation;
class ColorLabel;
class ComboStringList;
class DigitalArrayFormingWidget;
class Gather;
class GatherDisplayWidget;
class KeyClickUIH;
class LineDragUIH;
class Model_DT;
class Painter_CompositeWidget;
class PickDisplayWidget;
class PR_Branch;
class PR_BranchLocation;
class PR_Wiggles;
class Program_Merge;
class RefractionMapWidget;
class SliderParameter_Double;
class StreamEditorWidget;
class Table;
class UIH;

// A map of one interpolated branch value ("Minimum offset", "Maximum
// offset", "Velocity" or "Delay time" of "Branch 1" .. "Branch 5") over the
// live shots and stations of a delay-time model.
class BranchWidget_Map : public BoxLayoutWidget {
    Q_OBJECT
public:
    BranchWidget_Map(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<Model_DT>& model,
                     const std::shared_ptr<Branch>& branch);

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Model_DT> m_model;
    std::shared_ptr<Branch> m_branch;
    // Easting, Northing and Value of every live shot and station, built on
    // the first reload.
    std::shared_ptr<Table> m_table;
    ComboStringList* m_comboBranch = nullptr;
    ComboStringList* m_comboValue = nullptr;
    Painter_CompositeWidget* m_plot = nullptr;
    bool m_loading = true;

public Q_SLOTS:
    void reload_all();
};

// The window in which the refractor branches of a delay-time model are
// drawn by hand: a click on the map picks or makes a branch location and
// loads the gather nearest to it as time against offset, and a line dragged
// over the first breaks defines the current branch there. It edits a copy of
// the model's branch set, `m_branch`, which the caller takes back on OK; the
// window writes no file. GUI thread only.
class BranchWidget : public QSplitter {
    Q_OBJECT
public:
    BranchWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<Model_DT>& model);
    ~BranchWidget() override;

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Model_DT> m_model;
    std::shared_ptr<Branch> m_branch;
    bool m_hasGathers = false;
    std::shared_ptr<BranchLocation> m_currentLocation;
    int m_currentBranch = 1;
    double m_clickX = -9999.0;
    double m_clickY = -9999.0;
    std::shared_ptr<Gather> m_rawGather;
    std::shared_ptr<Gather> m_processedGather;
    std::shared_ptr<Gather> m_cloneGather;
    bool m_moveout = false;
    double m_moveoutVelocity = 10.0;
    bool m_fitView = true;
    bool m_constructing = true;
    bool m_loading = false;

    RefractionMapWidget* m_map = nullptr;
    Painter_CompositeWidget* m_plot = nullptr;
    BranchWidget_Map* m_branchMap1 = nullptr;
    BranchWidget_Map* m_branchMap2 = nullptr;
    ColorLabel* m_labelBranch = nullptr;
    QTabWidget* m_tabs = nullptr;
    DigitalArrayFormingWidget* m_daf = nullptr;
    GatherDisplayWidget* m_gatherDisplay = nullptr;
    PickDisplayWidget* m_pickDisplay = nullptr;
    StreamEditorWidget* m_streamEditor = nullptr;
    QLineEdit* m_leMinOffset = nullptr;
    QLineEdit* m_leMaxOffset = nullptr;
    QLineEdit* m_leSeparation = nullptr;
    QLineEdit* m_leScalar = nullptr;
    QComboBox* m_comboMethod = nullptr;
    ComboStringList* m_comboPick = nullptr;
    QCheckBox* m_chkMoveout = nullptr;
    SliderParameter_Double* m_sliderMoveout = nullptr;
    QRadioButton* m_radioNoDT = nullptr;
    QRadioButton* m_radioModelDT = nullptr;
    QRadioButton* m_radioBranchDT = nullptr;
    QComboBox* m_comboModelDT = nullptr;
    QComboBox* m_comboBranchDT = nullptr;

    std::shared_ptr<PR_Branch> m_prBranch;
    std::shared_ptr<PR_BranchLocation> m_prLocation;
    std::shared_ptr<PR_Wiggles> m_wiggles;
    std::shared_ptr<KeyClickUIH> m_plotKeys;
    std::shared_ptr<LineDragUIH> m_plotLine;
    std::shared_ptr<KeyClickUIH> m_mapKeys;

public Q_SLOTS:
    void handle_daf();
    void clearAll();
    void handle_just_painted(Painter_CompositeWidget* sender);
    void handleInterpolationScalar();
    void handleInterpolationMethod(int index);
    void updateInterpolationOptions();
    void handlePlotKey(UIH* sender);
    void handleMapKey(UIH* sender);
    void handlePlotLine(UIH* sender);
    void reload_gather();
    void reloadPlot();
    void handleStream();
    void processGather();
    void handle_lmo_check();
    void handleLmoWidget(QWidget* sender);
    void handleMapClicked();
    void handleMapLeftClick(double x, double y);
    void handleMapMouseMove(double x, double y);
    void handle_branch_combo(int index);

private:
    BoxLayoutWidget* buildOptions();
};

}  // namespace Tarnwick
