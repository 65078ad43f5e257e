#pragma once

#include "data/Shared/dataroot.h"
#include "qt/Stream/streamitem_ui.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace Tarnwick {

class ComboStringList;
class HeaderSelectorWidget_Grid;
class PolygonPickerLimitWidget;
class SliderParameter_Double;

// Editors of the two neural-network steps: the gather filter (a trained
// segmentation network reshapes the gather) and the segmentation picker (a
// trained network picks first breaks). Trained networks are ".pt" files in
// "<data root>/Torch/Unet_<approach>_3x3"; the editors only list and name
// them. Their items are the network items of the program's network module,
// made when a gather first reaches them (see qt/Stream/streamitem_ui_torch.cpp),
// so building an editor opens no library and loads no network.

class StreamItem_UI_TorchGatherFilter : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_TorchGatherFilter)
    bool m_building = false;
    ComboStringList* m_combo_velmora_data = nullptr;
    ComboStringList* m_combo_model_name = nullptr;
    QLineEdit* m_leMinTime = nullptr;
    QLineEdit* m_leMaxTime = nullptr;
    QRadioButton* m_rad_data = nullptr;
    QRadioButton* m_rad_window = nullptr;
    QCheckBox* m_chk_sort = nullptr;
    HeaderSelectorWidget_Grid* m_sort1HeaderWidget = nullptr;
    HeaderSelectorWidget_Grid* m_sort2HeaderWidget = nullptr;
public Q_SLOTS:
    void reload_velmora_combo();
    void reload_model_combo();
    void handle_velmora_combo();
    void handle_approach_combo();
    void handle_size_combo();
    void handle_model_combo();
    void handleCombo(int index);
};

class StreamItem_UI_TorchSegmentationPicker : public StreamItem_UI {
    Q_OBJECT
    VELMORA_STREAM_EDITOR_BODY(StreamItem_UI_TorchSegmentationPicker)
    bool m_building = false;
    ComboStringList* m_combo_velmora_data = nullptr;
    ComboStringList* m_combo_model_type = nullptr;
    ComboStringList* m_combo_model_name = nullptr;
    QLineEdit* m_leMinTime = nullptr;
    QLineEdit* m_leMaxTime = nullptr;
    QComboBox* m_cmbTraceCount = nullptr;
    QCheckBox* m_chk_brute = nullptr;
    QCheckBox* m_chk_sort = nullptr;
    HeaderSelectorWidget_Grid* m_sort1HeaderWidget = nullptr;
    HeaderSelectorWidget_Grid* m_sort2HeaderWidget = nullptr;
    ComboStringList* m_comboPick = nullptr;
    SliderParameter_Double* m_lePercent = nullptr;
    PolygonPickerLimitWidget* m_polygon = nullptr;
public Q_SLOTS:
    void handleModelType();
    void reload_velmora_combo();
    void reload_model_combo();
    void reload_gpu_combo();
    void handle_where();
    void handle_velmora_combo();
    void handle_model_combo();
    void handleCombo(int index);
};

// The ".pt" files (exact suffix) of "<root>/Torch/Unet_<approach>_3x3", in
// byte order; empty for a missing folder.
std::vector<std::string> torchNetworkFiles(const DataRoot& root, const std::string& approach);

}  // namespace Tarnwick
