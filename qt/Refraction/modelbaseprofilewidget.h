#pragma once

// Profiles of a refraction model's shot and station tables: up to ten plots
// stacked under one shared horizontal axis, each drawing one column against
// the column chosen for that axis. The model windows place it in their tab
// "Database profiles". Only the model's two tables are read; nothing is
// stored. GUI thread only.

#include <QSplitter>

#include <memory>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace Tarnwick {

class ColorPicker;
class ComboStringList;
class Model_Base;
class Painter_HorizontalWidgets;
class Program_Merge;

class ModelBaseProfileWidget : public QSplitter {
    Q_OBJECT
public:
    static constexpr int kPlotCount = 10;

    ModelBaseProfileWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<Model_Base>& model);
    ~ModelBaseProfileWidget() override;

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<Model_Base> m_model;
    // The slots do nothing until construction ends.
    bool m_constructing = true;

    ComboStringList* m_combo_numVis = nullptr;
    ComboStringList* m_combo_horizontal = nullptr;
    QCheckBox* m_chk_verticalLines = nullptr;
    QCheckBox* m_chk_horizontalLines = nullptr;
    QCheckBox* m_chk_shots = nullptr;
    QLineEdit* m_le_shotSize = nullptr;
    ColorPicker* m_color_shot = nullptr;
    QCheckBox* m_chk_stations = nullptr;
    QLineEdit* m_le_stationSize = nullptr;
    ColorPicker* m_color_station = nullptr;
    QPushButton* m_pb_reloadColumns = nullptr;
    // The column of plot i ("Plot #" i + 1).
    ComboStringList* m_combo_plot[kPlotCount] = {};
    Painter_HorizontalWidgets* m_plots = nullptr;

public Q_SLOTS:
    // Refills every column list from the tables that are visible, then
    // redraws.
    void reload_combo();
    void handle_num_vis(int index);
    // Redraws the visible plots.
    void reload();
};

}  // namespace Tarnwick
