#pragma once

#include "data/Shared/rootpath.h"

#include <QSplitter>

#include <memory>
#include <string>

class QListWidget;
class QRadioButton;
class QTabWidget;
class QTimer;

namespace Tarnwick {

class ColorLabel;
class SVCW_BasemapWidget;
class SVCW_SharedData;

// The comparison of stacked SEG-Y volumes of one survey: the comparison
// project named by the execution record ("Volume" in "VelmoraPath" +
// "/StackCompare"), its volumes, CMP gathers, memory and area, the display
// and picking controls its panels read, six comparison panels and a basemap.
// A project that cannot be opened (a refused name or data root, or a folder
// that cannot be made) shows "Cannot start app" and sets `m_startRefused`;
// the launch then ends with exit code 1. Object name "SegyVolumeCompareWidget".
class SegyVolumeCompareWidget : public QSplitter {
    Q_OBJECT
public:
    SegyVolumeCompareWidget();
    ~SegyVolumeCompareWidget() override;

    // Bytes held by the project's volumes and the largest area they cover
    // ("Feet": square miles, else square km), cut to two decimals.
    int64_t memory_bytes() const;
    double area(bool meters) const;
    // Imports stacked volumes with one dictionary; a file of 3600 bytes or
    // fewer is no SEG-Y file and is not opened. Critical boxes name the file.
    void import_stacks(const std::vector<std::string>& files, const std::string& dictionary);
    // Indexes the CMP gathers of a SEG-Y file against the project grid.
    void import_cdp(const RootPath& segyFile, const RootPath& dictionary);
    // The panels shown again after the project took its CDP file again.
    void cdpGathersRetaken();

    std::shared_ptr<SVCW_SharedData> m_project;
    bool m_updating = true;
    bool m_startRefused = false;
    QTabWidget* m_centerTabs = nullptr;
    ColorLabel* m_lblCdpSegy = nullptr;
    ColorLabel* m_lblCdpDictionary = nullptr;
    QListWidget* m_volumeList = nullptr;
    ColorLabel* m_lblMemory = nullptr;
    ColorLabel* m_lblArea = nullptr;
    QRadioButton* m_rbFeet = nullptr;
    QRadioButton* m_rbMeters = nullptr;
    SVCW_BasemapWidget* m_basemap = nullptr;
    QTimer* m_memoryTimer = nullptr;

public Q_SLOTS:
    void save();
    void save_horizons();
    void open();
    void update_gui();
    void update_memory();
    void handle_wiggle_options();
    void handle_center_tabs(int index);
    void handle_message(int code);
    void scan_segy();
    void scan_segy_multi();
    void scan_cdp_segy();
    void new_velpicker();
    void new_veltimeslice();
    void new_timeslice();
    void new_pickdisplay();
    void new_basemap();

private:
    QWidget* build_controls();
    // Tests a volume's grid against the project grid: 0 accepted as the first
    // grid, 1 accepted, 2 accepted and the grid grew, -1 another geometry.
    int accept_grid(const std::shared_ptr<class Grid3D>& grid);
    void imported();
    void show_panel(QWidget* panel, const QString& title);
};

}  // namespace Tarnwick
