#pragma once

// The experimental depth-model builder: one merge's processing grid, the
// elevation surface of one of its refraction models, its shots and stations
// and the LAS well logs found below a folder, on a map and in a well list.
// It loads and shows them; it computes and writes nothing.

#include <QSplitter>

#include <memory>

class QCheckBox;
class QLabel;
class QTabWidget;

namespace Tarnwick {

class AANS_Model;
class FileSelectorWidget;
class Model_Base;
class Model_DT;
class ModelGeometry_ColumnWidget;
class MouseMoveUIH;
class Painter_CompositeWidget;
class ProcessingGridImportWidget;
class Program_Merge;
class SimpleTableWidget;
class TomoVNS;
class UIH;
class WellLogManager;

// A horizontal splitter: the controls on the left, the tabs "Map" and
// "Wells" on the right. Object name "DepthBuilderWidget". GUI thread only.
class DepthBuilderWidget : public QSplitter {
    Q_OBJECT
public:
    DepthBuilderWidget();
    ~DepthBuilderWidget() override;

    Painter_CompositeWidget* m_map = nullptr;
    QCheckBox* m_chkGrid = nullptr;
    QCheckBox* m_chkShots = nullptr;
    QCheckBox* m_chkStations = nullptr;
    QCheckBox* m_chkSurface = nullptr;
    std::shared_ptr<MouseMoveUIH> m_mouseMove;
    SimpleTableWidget* m_wellTable = nullptr;
    QLabel* m_lblPosition = nullptr;
    QLabel* m_lblBin = nullptr;
    ProcessingGridImportWidget* m_gridSelector = nullptr;
    ModelGeometry_ColumnWidget* m_modelSelector = nullptr;
    QLabel* m_lblModelStatus = nullptr;
    FileSelectorWidget* m_wellPath = nullptr;
    QLabel* m_lblScan = nullptr;
    QTabWidget* m_tabs = nullptr;
    std::shared_ptr<WellLogManager> m_wellLogManager;
    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Model_Base> m_model;
    std::shared_ptr<TomoVNS> m_vnsModel;
    std::shared_ptr<AANS_Model> m_aansModel;
    std::shared_ptr<Model_DT> m_dtModel;

public Q_SLOTS:
    void handleMouseMove(UIH* sender);
    void load_model();
    void reload_map();
    void select_model();
    void select_grid();
    void handle_well_path(QWidget* sender);
    void scan_well_path();
    void load_well_coords();

private:
    // "Model not loaded" and no model.
    void forget_model();
};

}  // namespace Tarnwick
