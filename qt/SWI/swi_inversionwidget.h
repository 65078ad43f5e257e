#pragma once

#include "data/Shared/rootpath.h"

#include <QTabWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace Tarnwick {

class ColorLabel;
class ComboStringList;
class Painter_CompositeWidget;
class PR_Points;
class Program_Merge;
class SimpleTableWidget;
class SWI_DispersionCurveComputer;
class SWI_Inversion_New;
class SWI_Model;

// The layered inversion panel ("MASW" tab of the surface-wave main window):
// inverts the picks of the active location into N layers over a half space
// (tabs "Options", "Inversion profile", "Inversion details"), shows the
// layers as a table and as a velocity-depth staircase (with an optional VNS
// profile), stores the predicted curves of modes 0 and 1 for the dispersion
// planes (SWI_PredictedCurves) and announces message 1; and starts the same
// inversion for the whole model as the batch job "SWI_InversionBatch".
// Values shown are in the model's units, the inversion works in metres.
// GUI thread only. Object name "SWI_InversionWidget".
class SWI_InversionWidget : public QTabWidget {
    Q_OBJECT
public:
    SWI_InversionWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<SWI_Model>& model,
        const std::shared_ptr<SWI_DispersionCurveComputer>& computer);
    ~SWI_InversionWidget() override;

    // The largest layer count offered.
    static constexpr int kMaxLayers = 10;

    // The length unit factor u: 3.2808 for a model in feet, else 1.
    double unit_factor() const;
    // The debug profile of the last inversion ("inversion_profile.csv" in
    // the model folder, replaced by every run).
    RootPath debug_profile_path() const;

    std::shared_ptr<Program_Merge> m_merge;
    std::shared_ptr<SWI_Model> m_model;
    std::shared_ptr<SWI_DispersionCurveComputer> m_computer;
    // Reused by every interactive inversion; shared with the staircase.
    std::shared_ptr<SWI_Inversion_New> m_inversion;
    // True once an interactive inversion completed; cleared by every attempt.
    bool m_result_valid = false;

    // "Options".
    QComboBox* m_combo_layer_count = nullptr;
    QComboBox* m_combo_max_mode = nullptr;
    QLineEdit* m_le_total_thickness = nullptr;
    QCheckBox* m_chk_allow_thickness_update = nullptr;
    QLineEdit* m_le_poisson = nullptr;
    QLineEdit* m_le_density = nullptr;
    QLineEdit* m_le_min_freq = nullptr;
    QLineEdit* m_le_max_freq = nullptr;
    QPushButton* m_pb_inversion = nullptr;
    ColorLabel* m_note = nullptr;
    ColorLabel* m_error = nullptr;
    QPushButton* m_pb_batch = nullptr;
    SimpleTableWidget* m_table = nullptr;
    // "Inversion profile".
    QCheckBox* m_chk_show_vns = nullptr;
    ComboStringList* m_vns_list = nullptr;
    QCheckBox* m_chk_show_aans = nullptr;
    ComboStringList* m_aans_list = nullptr;
    Painter_CompositeWidget* m_plot = nullptr;
    // "Inversion details".
    QListWidget* m_details = nullptr;

Q_SIGNALS:
    void modified();

public Q_SLOTS:
    void handle_layer_count();
    void handle_allow_thickness();
    void handle_overlay();
    // The interactive inversion of the active location's picks. A number of
    // the options that does not read or lies outside its range is refused
    // under its label, as typed, and nothing is run or cleared.
    void inversion();
    // Asks for an analysis name and starts the batch job.
    void inversion_batch();
    void reload_velocity_plot();
    void reload_tomo();

private:
    QWidget* create_options_tab();
    QWidget* create_profile_tab();
    // The VNS profile at the active location; null when not shown.
    std::shared_ptr<PR_Points> vns_profile();
    // The predicted curve of a mode in velocity or wavenumber form.
    std::shared_ptr<PR_Points> predicted_curve(int mode, bool wavenumber);
};

}  // namespace Tarnwick
