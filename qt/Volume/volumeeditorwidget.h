#pragma once

#include "data/Shared/rootpath.h"

#include <QMainWindow>
#include <QSplitter>

#include <memory>

class QTabWidget;

namespace Tarnwick {

class ColorLabel;
class VEW_MapWidget;
class VEW_SharedData;

// The generic volume editor: reads a SEG-Y volume through a header map,
// describes it and shows it in any number of map displays (in the centre or
// right tabs or in windows of their own). It writes no files. Object name
// "VolumeEditorWidget".
class VolumeEditorWidget : public QSplitter {
    Q_OBJECT
public:
    // The frame of a map display opened in a window of its own.
    class TopWindow : public QMainWindow {
    public:
        TopWindow() : QMainWindow(nullptr) {}
    };

    VolumeEditorWidget();
    ~VolumeEditorWidget() override;

    // 1 centre tab, 2 right tab, 3 stand-alone window, 0 not accepted.
    static int choose_display_place(QWidget* parent);
    // Reads the volume (first sample coordinate and interval clamped as the
    // dialog reads them), tells the displays and describes it.
    void import_volume(const RootPath& segyPath, const RootPath& mapPath, double first, double interval);

    std::shared_ptr<VEW_SharedData> m_shared;
    int m_mapNumber = 1;
    QTabWidget* m_centerTabs = nullptr;
    QTabWidget* m_rightTabs = nullptr;
    VEW_MapWidget* m_firstMap = nullptr;
    ColorLabel* m_lblMaximumZ = nullptr;
    ColorLabel* m_lblGridCounts = nullptr;
    ColorLabel* m_lblGridSpacing = nullptr;
    ColorLabel* m_lblMemory = nullptr;

public Q_SLOTS:
    void add_map();
    void add_profile();
    void reload_description();
    void import_segy();
    void export_segy();
    void save_project();
    void open_project();

private:
    QWidget* build_control_panel();
};

}  // namespace Tarnwick
