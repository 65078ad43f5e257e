#pragma once

// The tool window that compares two velocity volumes: two SEG-Y velocity
// volumes, or two tomography models (VNS or AANS) resampled onto one vertical
// axis. On the left the loading actions, the labels describing the loaded
// volumes and a basemap of one volume's grid; on the right a tab area for the
// comparison panels (maps, sections and vertical profiles), which may also
// stand alone in windows of their own. All of them share one VCW_SharedData.
// Object name "VelocityComparisonWidget".

#include <QSplitter>

#include <memory>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QTabWidget;

namespace Tarnwick {

class AANS_Model;
class ColorLabel;
class ComboStringList;
class CompressedVolume;
class Model_Base;
class MouseClickUIH;
class MouseMoveUIH;
class PR_Grid3D;
class Painter_CompositeWidget;
class ScreenCapper;
class Table;
class TomoVNS;
class UIH;
class VCW_SharedData;

class VelocityComparisonWidget : public QSplitter {
    Q_OBJECT
public:
    // Model mode when the source text is exactly "Models", SEG-Y mode else.
    explicit VelocityComparisonWidget(const std::string& source);
    ~VelocityComparisonWidget() override;

    void load_basemap(Painter_CompositeWidget* plot);
    // kind "Map", "Profile" or "Vertical"; in a tab or a window of its own.
    void open_panel(bool sideBySide, const std::string& kind, bool inWindow);
    void set_volume1(const std::shared_ptr<CompressedVolume>& volume);
    void set_volume2(const std::shared_ptr<CompressedVolume>& volume);
    void clear_source_labels();
    // The vertical axis of model mode: samples from `top` down `depth` in
    // steps of `spacing` (plus two).
    static int32_t sample_count(double top, double depth, double spacing);

    std::string m_source;
    bool m_segy_mode = true;
    bool m_busy = true;
    QTabWidget* m_tabs = nullptr;
    // SEG-Y mode: "SEGY #1", "Map #1", "Elevation #1", "SEGY #2", "Map #2",
    // "Elevation #2"; model mode: the eight model rows.
    ColorLabel* m_labels[8] = {};
    ColorLabel* m_labelLocation = nullptr;
    QListWidget* m_lists[4] = {};
    Painter_CompositeWidget* m_basemap = nullptr;
    std::shared_ptr<MouseMoveUIH> m_moveUIH;
    std::shared_ptr<MouseClickUIH> m_clickUIH;
    std::shared_ptr<PR_Grid3D> m_cursorOverlay;
    ComboStringList* m_comboGrid = nullptr;
    QCheckBox* m_checkShots = nullptr;
    QCheckBox* m_checkStations = nullptr;
    // SEG-Y mode: the shot and station CSV status; model mode: the counts.
    ColorLabel* m_labelShots = nullptr;
    ColorLabel* m_labelStations = nullptr;
    std::string m_temp_dict_file1;
    std::string m_temp_segy_file1;
    double m_temp_maxz1 = 0.0;
    double m_temp_dz1 = 10.0;
    std::string m_temp_dict_file2;
    std::string m_temp_segy_file2;
    double m_temp_maxz2 = 0.0;
    double m_temp_dz2 = 10.0;
    std::shared_ptr<VCW_SharedData> m_data;
    std::shared_ptr<Table> m_shots1;
    std::shared_ptr<Table> m_stations1;
    std::shared_ptr<Table> m_shots2;
    std::shared_ptr<Table> m_stations2;
    std::shared_ptr<Model_Base> m_model1;
    std::shared_ptr<TomoVNS> m_vns1;
    std::shared_ptr<AANS_Model> m_aans1;
    std::shared_ptr<Model_Base> m_model2;
    std::shared_ptr<TomoVNS> m_vns2;
    std::shared_ptr<AANS_Model> m_aans2;
    std::shared_ptr<ScreenCapper> m_screenCapper;

public Q_SLOTS:
    void open_map_tab_v();
    void open_map_tab_h();
    void open_map_window_v();
    void open_map_window_h();
    void open_profile_tab_h();
    void open_profile_window_h();
    void open_vertical_tab();
    void open_vertical_window();
    void help();
    void pro_help();
    void pro_load();
    void pro_clear();
    void reload_basemap();
    void open_segy_dictionary();
    void open_shot_csv();
    void open_station_csv();
    void open_both_segy();
    void open_both_models();
    // Imports the well logs of the data root's "WellLogTest" folder; bound to
    // no control.
    void test_welllog_import();
    void handle_mouse_move();
    void handle_mouse_click();
    void handleMap_MouseClick(UIH* sender);
    void handleMap_MouseMove(UIH* sender);

private:
    QWidget* build_left_panel();
    void open_csv(bool shots);
    void read_defaults();
    void save_defaults();
    void help_dialog(const QString& title, const QString& html);
};

}  // namespace Tarnwick
