/*
 * Tests the layer builder, whose sliders describe a layered ground and feed a forward model that
 * predicts a dispersion curve. Each test writes its own model folder, opens it and builds the
 * widget on it without showing a window. The tests then set edits, combo boxes or a panel's
 * inversion directly, call the widget's update methods, and compare sliders and labels with the
 * arrays of m_forward. Those arrays are in metres and m/s whatever the units of the model, and the
 * half space is the entry after the last layer.
 */
#include "qt/SWI/swi_inversiontestwidget.h"

#include "data/SWI/swi_dispersioncurvecomputer.h"
#include "data/SWI/swi_forward_computation.h"
#include "data/SWI/swi_inversion.h"
#include "data/SWI/swi_model.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/velmora.h"
#include "qt/SWI/swi_inversionwidget.h"
#include "qt/Shared/sliderparameter.h"
#include "tests/qt/SWI/swi_fixture.h"
#include "tests/qt/SWI/swi_window_testing.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

std::shared_ptr<SWI_Model> modelOf(const std::string& name, const std::string& units)
{
    // The folder has to be complete before SWI_Model opens it, so the writing comes first. Every
    // test uses a name of its own, which keeps one test from rewriting the folder of another.
    const std::string folder = SwiFixture::write_model(name, units);
    std::shared_ptr<SWI_Model> m;
    quietly([&] { m = std::make_shared<SWI_Model>(name, VelmoraAppData::root_path_of(folder)); });
    return m;
}

std::unique_ptr<SWI_InversionTestWidget> builderOf(const std::shared_ptr<SWI_Model>& model)
{
    std::unique_ptr<SWI_InversionTestWidget> b;
    quietly([&] {
        b = std::make_unique<SWI_InversionTestWidget>(SwiFixture::merge(), model,
                                                      std::make_shared<SWI_DispersionCurveComputer>());
    });
    return b;
}

// isHidden reads the widget's own hide flag. isVisible would be false for every slider here, as
// the parent window is never shown.
bool shown(const SliderParameter_Grid_Double* s) { return !s->m_slider->isHidden() && !s->m_label->isHidden(); }

}  // namespace

// The ranges after construction (5 is below the allowed 10) and the values
// entering the forward model in metres, for both units.
TEST(SwiLayerBuilder, RangesAndUnits)
{
    struct Case {
        const char* units;
        const char* thicknessMin;
        double tmin, tmax, vmin, vmax, thicknessM, vsM;
    };
    // The last two columns are the starting slider values in metres: 100 ft / 3.2808 = 30.48 m and
    // 1500 ft/s / 3.2808 = 457.2 m/s. The ranges before them stay in the units of the model.
    const Case cases[] = {{"Meters", "10", 10, 60, 150, 2000, 30.0, 600.0},
                          {"Feet", "15", 15, 200, 300, 6000, 100.0 / 3.2808, 1500.0 / 3.2808}};
    for (const Case& c : cases) {
        auto b = builderOf(modelOf(std::string("LB1") + c.units, c.units));
        EXPECT_EQ(b->m_le_thickness_min->text().toStdString(), c.thicknessMin) << c.units;
        for (auto* s : b->m_thickness) {
            EXPECT_EQ(s->m_minimum, c.tmin);
            EXPECT_EQ(s->m_maximum, c.tmax);
        }
        for (auto* s : b->m_velocity) {
            EXPECT_EQ(s->m_minimum, c.vmin);
            EXPECT_EQ(s->m_maximum, c.vmax);
        }
        ASSERT_TRUE(b->m_forward);
        EXPECT_EQ(b->m_forward->N, 2);
        EXPECT_NEAR(b->m_forward->thickness->get(0), c.thicknessM, 1e-9) << c.units;
        // With N = 2, entries 0 and 1 are the layers and entry 2 is the half space.
        EXPECT_NEAR(b->m_forward->vs->get(2), c.vsM, 1e-9) << c.units;
        EXPECT_FALSE(b->m_curve.empty()) << "the predicted fundamental mode";
        EXPECT_EQ(b->m_combo_max_mode->currentText().toStdString(), "Just fundamental mode");
    }
}

// Layer count: the visible sliders and the velocity labels; the forward
// model is replaced only when the count changes.
TEST(SwiLayerBuilder, LayerCountShowsTheSliders)
{
    auto b = builderOf(modelOf("LB2", "Meters"));
    const auto first = b->m_forward;
    struct Case {
        int index;
        int thickness;
        std::vector<std::string> labels;
    };
    // A model of n layers needs n thicknesses but n + 1 velocities, since the half space has a
    // velocity and no thickness. Index 0 therefore shows one thickness slider and two velocity
    // sliders.
    const Case cases[] = {{0, 1, {"Vs, layer 1", "Vs, half space"}},
                          {1, 2, {"Vs, layer 1", "Vs, layer 2", "Vs, half space"}},
                          {2, 3, {"Vs, layer 1", "Vs, layer 2", "Vs, layer 3", "Vs, half space"}}};
    for (const Case& c : cases) {
        quietly([&] { b->m_combo_layer_count->setCurrentIndex(c.index); });
        EXPECT_EQ(b->m_forward->N, c.index + 1);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(shown(b->m_thickness[i]), i < c.thickness) << c.index << " " << i;
            EXPECT_EQ(shown(b->m_velocity[i]), i < int(c.labels.size())) << c.index << " " << i;
            if (i < int(c.labels.size())) EXPECT_EQ(b->m_velocity[i]->m_label->text().toStdString(), c.labels[i]);
        }
    }
    // The loop ended on three layers, so going back to two is a change of count and must build
    // another forward model, not bring back the first one.
    quietly([&] { b->m_combo_layer_count->setCurrentIndex(1); });
    const auto two = b->m_forward;
    EXPECT_NE(two, first);
    quietly([&] { b->update_all(); });
    EXPECT_EQ(b->m_forward, two) << "same count: same forward model";
}

// Poisson's ratio gives vp = r vs (0.25: sqrt 3; 0: sqrt 2); unreadable
// density is 0.3 g/cm^3 and shows 0.3; a velocity minimum of 5000 is held to
// 3000 with the maximum in [3010, 9000].
TEST(SwiLayerBuilder, ReadingTheEdits)
{
    auto b = builderOf(modelOf("LB3", "Meters"));
    // The ratio is sqrt(2 (1 - p) / (1 - 2 p)): p = 0.25 gives sqrt(1.5 / 0.5) = sqrt 3. It has no
    // finite value at p = 0.5, so 0.7 is held to 0.49999, which gives sqrt(50001), about 223.6.
    const std::pair<const char*, double> ratios[] = {{"0.25", std::sqrt(3.0)}, {"0", std::sqrt(2.0)},
                                                      {"0.7", std::sqrt(2.0 * 0.50001 / (1.0 - 2.0 * 0.49999))}};
    for (const auto& [text, r] : ratios) {
        b->m_le_poisson->setText(text);
        quietly([&] { b->update_all(); });
        EXPECT_NEAR(b->m_forward->vp->get(0) / b->m_forward->vs->get(0), r, r * 1e-9) << text;
    }
    // The fallback is written back into the edit, so the text shown and the value computed with
    // agree. Density stays in g/cm^3 here, whereas the inversion of the panel holds 2000 for a
    // typed 2.
    b->m_le_density->setText("x");
    quietly([&] { b->update_all(); });
    EXPECT_EQ(b->m_forward->density->get(1), 0.3);
    EXPECT_EQ(b->m_le_density->text().toStdString(), "0.3");

    // Both texts lie beyond their limits. The sliders came from the range 150 .. 2000, so every
    // value is below the new minimum and has to move up.
    b->m_le_velocity_min->setText("5000");
    b->m_le_velocity_max->setText("20000");
    quietly([&] { b->slider_ranges(); });
    EXPECT_EQ(b->m_velocity[0]->m_minimum, 3000.0);
    EXPECT_EQ(b->m_velocity[0]->m_maximum, 9000.0);
    EXPECT_GE(b->m_velocity[0]->value(), 3000.0) << "values clamped into the new range";
}

// Copying an inversion: values outside a range go to its end; more than
// three layers copy the first three, and the half space onto the slider
// after them; "Max mode" follows the panel.
TEST(SwiLayerBuilder, TakesTheInversion)
{
    auto model = modelOf("LB4", "Meters");
    auto b = builderOf(model);
    std::unique_ptr<SWI_InversionWidget> panel;
    quietly([&] {
        panel = std::make_unique<SWI_InversionWidget>(SwiFixture::merge(), model,
                                                      std::make_shared<SWI_DispersionCurveComputer>());
    });
    // Puts a result into the panel's inversion without running one. vs needs one entry more than
    // th, the last being the half space.
    const auto set = [&](int n, std::vector<double> th, std::vector<double> vs) {
        auto& inv = *panel->m_inversion;
        inv.N = n;
        inv.thickness = std::make_shared<Array_Double_1D>(th.size());
        inv.vs = std::make_shared<Array_Double_1D>(vs.size());
        for (size_t i = 0; i < th.size(); ++i) inv.thickness->set(int(i), th[i]);
        for (size_t i = 0; i < vs.size(); ++i) inv.vs->set(int(i), vs[i]);
    };
    set(2, {20.0, 90.0}, {300.0, 500.0, 800.0});
    // The arrays are already filled at this point, so it is m_result_valid alone that holds the
    // copy back.
    quietly([&] { b->take_inversion(panel.get()); });
    EXPECT_EQ(b->m_taken_count, 0) << "no completed inversion yet";
    panel->m_result_valid = true;
    panel->m_combo_max_mode->setCurrentIndex(2);
    quietly([&] { b->take_inversion(panel.get()); });
    EXPECT_EQ(b->m_combo_layer_count->currentIndex(), 1);
    EXPECT_EQ(b->m_combo_max_mode->currentIndex(), 2);
    EXPECT_EQ(b->m_thickness[0]->value(), 20.0);
    // 90 m lies outside the metre range 10 .. 60 and goes to its upper end, while the 20 m above
    // it fits and is copied unchanged.
    EXPECT_EQ(b->m_thickness[1]->value(), 60.0) << "the range maximum";
    EXPECT_EQ(b->m_velocity[2]->value(), 800.0);
    EXPECT_EQ(b->m_forward->vs->get(2), 800.0);

    set(5, {10, 20, 30, 40, 50}, {200, 300, 400, 500, 600, 1500});
    // Of five layers the first three are kept: 10, 20, 30 m with 200, 300, 400 m/s. The velocities
    // 500 and 600 are dropped, and 1500, the sixth entry, goes to slider 3.
    quietly([&] { b->take_inversion(panel.get()); });
    EXPECT_EQ(b->m_combo_layer_count->currentIndex(), 2);
    EXPECT_EQ(b->m_thickness[2]->value(), 30.0);
    EXPECT_EQ(b->m_velocity[2]->value(), 400.0);
    EXPECT_EQ(b->m_velocity[3]->value(), 1500.0) << "the half space";
    EXPECT_EQ(b->m_velocity[3]->m_label->text().toStdString(), "Vs, half space");
    EXPECT_EQ(b->m_forward->vs->get(3), 1500.0);
}
