#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>

class QComboBox;
class QLineEdit;

namespace Tarnwick {

class Elastic2D;
class SWI_Model;

// Whoever shows the elastic model that a new_weq_widget builds.
struct WEQ_ModelHolder {
    std::shared_ptr<Elastic2D> model;
};

// The parameters of a new 2-D elastic model of a surface-wave model, taken
// from a stored MASW inversion (method 0) or from the dispersion picks of the
// active location (method 1). The line edits' names are the option keys kept
// in the model's wave-equation options ("weq.data").
class new_weq_widget : public GridLayoutWidget {
    Q_OBJECT
public:
    new_weq_widget(const std::shared_ptr<SWI_Model>& model, const std::shared_ptr<WEQ_ModelHolder>& target);
    ~new_weq_widget() override;

    QComboBox* combo_method = nullptr;
    QComboBox* combo_inversion = nullptr;
    QLineEdit* le_node_spacing = nullptr;
    QLineEdit* le_model_width = nullptr;
    QLineEdit* le_model_height = nullptr;
    QLineEdit* le_receiver_station_spacing = nullptr;
    QLineEdit* le_total_buffer = nullptr;
    QLineEdit* le_poisson = nullptr;
    QLineEdit* le_dominant_frequency = nullptr;
    QLineEdit* le_total_record_time = nullptr;
    QLineEdit* le_sample_interval = nullptr;
    std::shared_ptr<SWI_Model> m_model;
    std::shared_ptr<WEQ_ModelHolder> m_target;

public Q_SLOTS:
    void handle_method();
    // Stores and saves the options, then builds the model; true when built.
    // A field that does not read as a number is refused under its label
    // first, and nothing is stored or built.
    bool accept();
};

// A display of a surface-wave model whose slots do nothing.
class SWI_MDI_WEQ_Widget : public BoxLayoutWidget {
    Q_OBJECT
public:
    explicit SWI_MDI_WEQ_Widget(const std::shared_ptr<SWI_Model>& model);
    ~SWI_MDI_WEQ_Widget() override;

    std::shared_ptr<SWI_Model> m_model;

public Q_SLOTS:
    void handle_message();
    void handle_active_gather_modified();
    void reload_solutions();
};

}  // namespace Tarnwick
