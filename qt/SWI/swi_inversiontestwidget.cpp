/*
 * Keeps a small layered earth model in step with a set of sliders and recomputes its predicted
 * dispersion curve on each change. The controls lead to update_all(), which hides the sliders not
 * in use, writes the layers into the forward model in metres, recomputes, and then emits
 * modified(). slider_ranges() and take_inversion() change several controls and end in that same
 * update. m_guard makes update_all() and slider_ranges() return at once, and it must stay set
 * while controls are being built or filled in bulk.
 */
#include "qt/SWI/swi_inversiontestwidget.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/SWI/swi_dispersioncurvecomputer.h"
#include "data/SWI/swi_forward_computation.h"
#include "data/SWI/swi_inversion.h"
#include "data/SWI/swi_model.h"
#include "data/Shared/array_velmora.h"
#include "qt/SWI/swi_inversionwidget.h"
#include "qt/Shared/sliderparameter.h"
#include "qt/Shared/tools_qt.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

SWI_InversionTestWidget::SWI_InversionTestWidget(const std::shared_ptr<Program_Merge>& merge,
                                                 const std::shared_ptr<SWI_Model>& model,
                                                 const std::shared_ptr<SWI_DispersionCurveComputer>& computer)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3), m_merge(merge), m_model(model), m_computer(computer)
{
    // Filling the combo boxes below fires update_all() through their signals. With the guard set,
    // those calls return before they touch sliders or combos that do not exist yet.
    m_guard = true;
    setObjectName("SWI_InversionTestWidget");
    const bool feet = m_model && m_model->isFeet();
    m_cb_overlay = addCheckBox("Overlay prediction on dispersion curves", 0, this, SLOT(update_all()));
    GridLayoutWidget* g1 = addGridLayoutWidget(0, 0, 0);
    g1->addLabel("Max mode", 0, 0);
    m_combo_max_mode = g1->addComboBox(0, 1, this, SLOT(update_all()));
    g1->addLabel("Layer count", 1, 0);
    m_combo_layer_count = g1->addComboBox(1, 1, this, SLOT(update_all()));
    m_le_poisson = g1->addLabeledLineEdit("Poissons ratio", "0.3", 2, this, SLOT(update_all()));
    m_le_density = g1->addLabeledLineEdit("Density (g/cm^3)", "2", 3, this, SLOT(update_all()));
    g1->addLabel("Thickness slider range", 4, 0);
    m_le_thickness_min = g1->addLineEdit(feet ? "15" : "5", 4, 1, this, SLOT(slider_ranges()));
    m_le_thickness_max = g1->addLineEdit(feet ? "200" : "60", 4, 2, this, SLOT(slider_ranges()));
    g1->addLabel("Shear velocity slider range", 5, 0);
    m_le_velocity_min = g1->addLineEdit(feet ? "300" : "150", 5, 1, this, SLOT(slider_ranges()));
    m_le_velocity_max = g1->addLineEdit(feet ? "6000" : "2000", 5, 2, this, SLOT(slider_ranges()));
    g1->m_layout->setColumnStretch(0, 0);
    g1->m_layout->setColumnStretch(1, 10);
    g1->m_layout->setColumnStretch(2, 10);
    addSpacing(10);
    GridLayoutWidget* g2 = addGridLayoutWidget(0, 0, 0);
    g2->m_layout->setColumnStretch(0, 0);
    g2->m_layout->setColumnStretch(1, 10);
    g2->m_layout->setColumnStretch(2, 0);
    std::cout << "SWI_InversionTestWidget::SWI_InversionTestWidget 1" << std::endl;
    for (int i = 0; i < kSliders; ++i) {
        // The range given here lasts only until slider_ranges() runs at the end of the constructor
        // and applies the texts of the range fields.
        auto* s = new SliderParameter_Grid_Double(i, g2, i, "Thickness, layer " + QString::number(i + 1),
                                                  feet ? 100.0 : 30.0, feet ? 15.0 : 5.0, feet ? 200.0 : 60.0);
        s->setParent(this);
        connect(s, &SliderParameter_Grid_Double::valueChanged, this, &SWI_InversionTestWidget::handle_slider);
        m_thickness.push_back(s);
    }
    std::cout << "SWI_InversionTestWidget::SWI_InversionTestWidget 2" << std::endl;
    for (int i = 0; i < kSliders; ++i) {
        // The offset kSliders puts the velocity sliders in grid rows 4 to 7, under the thickness
        // rows 0 to 3, and keeps the two sets of ids apart.
        auto* s = new SliderParameter_Grid_Double(kSliders + i, g2, kSliders + i,
                                                  "Shear velocity, layer " + QString::number(i + 1),
                                                  feet ? 1500.0 : 600.0, feet ? 200.0 : 100.0, feet ? 6000.0 : 2500.0);
        s->setParent(this);
        connect(s, &SliderParameter_Grid_Double::valueChanged, this, &SWI_InversionTestWidget::handle_slider);
        m_velocity.push_back(s);
    }
    m_combo_layer_count->addItems({"1", "2", "3"});
    std::cout << "SWI_InversionTestWidget::SWI_InversionTestWidget 3" << std::endl;
    m_combo_layer_count->setCurrentIndex(1);
    m_combo_max_mode->addItems({"Just fundamental mode", "2 modes", "3 modes"});
    addStretch(10);
    m_guard = false;
    update_all();
    std::cout << "SWI_InversionTestWidget::SWI_InversionTestWidget 4" << std::endl;
    slider_ranges();
}

SWI_InversionTestWidget::~SWI_InversionTestWidget() = default;

double SWI_InversionTestWidget::unit_factor() const { return m_model && m_model->isFeet() ? 3.2808 : 1.0; }

void SWI_InversionTestWidget::handle_slider(int) { update_all(); }

// Rebuilds the whole forward model from the controls, whichever of them changed. With N layers,
// thickness sliders 0 to N-1 and velocity sliders 0 to N are in use, the velocity slider at index
// N being the half space. For N = 2 that is two thicknesses and three velocities.
void SWI_InversionTestWidget::update_all()
{
    if (m_guard) return;
    const int32_t N = m_combo_layer_count->currentIndex() + 1;
    // An empty combo box has index -1, which gives N = 0: there is nothing to model.
    if (N < 1) return;
    if (!m_forward || m_forward->N != N) m_forward = std::make_shared<swi_forward_computation_wrapper>(N);
    const double nu = Tools_Qt::readDoubleClamped(m_le_poisson, 0.3, -100.0, 100.0);
    const double rho = Tools_Qt::readDoubleClamped(m_le_density, 0.3, 0.1, 10.0);
    // The ratio is held below 0.5, where the divisor 1 - 2m in the next line would reach zero.
    const double m = std::max(0.0, std::min(0.49999, nu));
    // Ratio of compressional to shear velocity for Poisson's ratio m. For 0.3 it is sqrt(1.4 /
    // 0.4) = 1.871, so a shear velocity of 600 m/s gives about 1122 m/s.
    const double r = std::sqrt(2.0 * (1.0 - m) / (1.0 - 2.0 * m));
    const double u = unit_factor();
    swi_forward_computation_wrapper& w = *m_forward;
    for (int i = 0; i < kSliders; ++i) {
        // Sliders hold model units and the forward model metres: 1500 ft/s becomes 1500 / 3.2808 =
        // 457.2 m/s.
        const double vs = m_velocity[i]->value() / u;
        SliderParameter_Grid_Double* t = m_thickness[i];
        // Label, slider and value are separate widgets in a shared grid, so each has to be shown
        // or hidden by itself.
        for (QWidget* part : {static_cast<QWidget*>(t->m_label), static_cast<QWidget*>(t->m_slider),
                              static_cast<QWidget*>(t->m_value)})
            part->setVisible(i < N);
        SliderParameter_Grid_Double* v = m_velocity[i];
        for (QWidget* part : {static_cast<QWidget*>(v->m_label), static_cast<QWidget*>(v->m_slider),
                              static_cast<QWidget*>(v->m_value)})
            part->setVisible(i <= N);
        // The plain name is restored on every pass, since the slider that was the half space
        // becomes an ordinary layer when the layer count grows.
        v->m_label->setText("Vs, layer " + QString::number(i + 1));
        if (i < N) {
            w.thickness->set(i, t->value() / u);
        } else if (i == N) {
            v->m_label->setText("Vs, half space");
        } else {
            continue;
        }
        w.vs->set(i, vs);
        w.vp->set(i, r * vs);
        // Kept in g/cm^3, as read.
        w.density->set(i, rho);
    }
    std::cout << std::endl << "SWI_InversionTestWidget::update_all() " << std::endl;
    w.compute_range(0, 4.0, 20.0, 0.5, 200.0, 2500.0, 2.0);
    m_curve = w.mode_curve(0);
    w.compute_image();
    // Sent last, so that a receiver finds the curve and the image computed from the same slider
    // values.
    Q_EMIT modified();
}

void SWI_InversionTestWidget::slider_ranges()
{
    if (m_guard) return;
    const double vmin = Tools_Qt::readDoubleClamped(m_le_velocity_min, 10.0, 10.0, 3000.0);
    // The upper limit is bounded relative to the lower one, which keeps the range at least 10
    // wide: with a minimum of 150 the maximum lies between 160 and 6150. The thickness range below
    // follows the same pattern.
    const double vmax = Tools_Qt::readDoubleClamped(m_le_velocity_max, vmin + 10.0, vmin + 10.0, vmin + 6000.0);
    for (auto* s : m_velocity) s->setRange(vmin, vmax);
    const double tmin = Tools_Qt::readDoubleClamped(m_le_thickness_min, 10.0, 10.0, 3000.0);
    const double tmax = Tools_Qt::readDoubleClamped(m_le_thickness_max, tmin + 10.0, tmin + 10.0, tmin + 3000.0);
    for (auto* s : m_thickness) s->setRange(tmin, tmax);
    update_all();
}

void SWI_InversionTestWidget::take_inversion(SWI_InversionWidget* panel)
{
    if (!panel || !panel->m_inversion || !panel->m_result_valid) return;
    const SWI_Inversion_New& inv = *panel->m_inversion;
    if (!inv.thickness || !inv.vs) return;
    // The guard holds back the update that every setter below would trigger, each with a mix of
    // old and new layers.
    m_guard = true;
    m_combo_max_mode->setCurrentIndex(std::max(0, std::min(2, panel->m_combo_max_mode->currentIndex())));
    // At most three layers; the half space goes on the slider after them.
    const int32_t n = std::max(1, std::min<int32_t>(inv.N, 3));
    m_combo_layer_count->setCurrentIndex(n - 1);
    const double u = unit_factor();
    for (int32_t i = 0; i < n; ++i) {
        m_thickness[static_cast<size_t>(i)]->setValue(inv.thickness->get(i) * u);
        m_velocity[static_cast<size_t>(i)]->setValue(inv.vs->get(i) * u);
    }
    // The half space sits at index inv.N in the source but at index n here. With five layers,
    // sliders 0 to 2 take layers 0 to 2 and slider 3 takes vs at index 5.
    m_velocity[static_cast<size_t>(n)]->setValue(inv.vs->get(std::max(inv.N, 0)) * u);
    m_guard = false;
    // Raised before the update, so a receiver of modified() already sees the new count.
    ++m_taken_count;
    slider_ranges();
}

}  // namespace Tarnwick
