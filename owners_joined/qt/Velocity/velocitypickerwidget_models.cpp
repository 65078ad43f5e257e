// The RMS velocity curves of the merge's VNS and AANS models over the
// semblance panels of the merge velocity picking window, and its synthetic
// test gather.
#include "qt/Velocity/velocitypickerwidget.h"

#include "data/AANS/aans_model.h"
#include "data/Gather/gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/hdr.h"
#include "data/VNS/tomovns.h"
#include "data/Velocity/velocitypicks.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Velocity/velpick_analysis_base.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include <cmath>
#include <random>

namespace Tarnwick {

namespace {

// Samples per model curve. The slowness, time and RMS arrays are all made this long, which meets
// the length check in rms_curve.
constexpr int32_t kCurveSamples = 100;

QStringList qstrings(const std::vector<std::string>& names)
{
    QStringList out;
    for (const auto& n : names) out << QString::fromStdString(n);
    return out;
}

}  // namespace

QWidget* VelocityPickerWidget::build_tomo_tab()
{
    auto* tab = new BoxLayoutWidget(new QVBoxLayout, 4, 4);
    label_setText_blue(tab->addColorLabel(, 0, Qt::AlignLeft), "Generate and display RMS velocity using tomo models");
    auto* g = tab->addGridLayoutWidget(0, 3, 3);
    g->addPushButton("Reload list of models", 0, 1, this, SLOT(reloadVnsModels()));
    g->addLabel(, 1, 0);
    m_chkVns = g->addCheckBox("Show RMS from VNS model (red)", 2, 1, this, SLOT(handleVnsMod()));
    m_cbVns = g->addLabeledComboStringList("VNS Model", 3, this, SLOT(handleVnsMod()));
    g->addLabel(, 4, 0);
    m_chkAans = g->addCheckBox("Show RMS from AANS model (blue)", 5, 1, this, SLOT(handleAnsMod()));
    m_cbAans = g->addLabeledComboStringList("AANS Model", 6, this, SLOT(handleAnsMod()));
    g->addLabel(, 7, 0);
    m_leDatum = g->addLabeledLineEdit("Datum", "3000", 8, this, SLOT(handleTomoDatumMod()));
    m_leReplacement = g->addLabeledLineEdit("Replacement velocity", "10000", 9, this, SLOT(handleTomoDatumMod()));
    tab->addStretch(10);
    return tab;
}

// Refills both lists, then runs both handlers so that the curves match whatever names are selected
// afterwards.
void VelocityPickerWidget::reloadVnsModels()
{
    m_cbVns->setStrings(qstrings(m_merge->vns_list()));
    m_cbAans->setStrings(qstrings(m_merge->aans_list()));
    handleVnsMod();
    handleAnsMod();
}

void VelocityPickerWidget::handleVnsMod()
{
    if (m_chkVns->isChecked() && m_cbVns->count() > 0) {
        const std::string name = m_cbVns->currentText().toStdString();
        // The model already held is kept while its name matches, so edits of the datum or
        // replacement velocity pass through here without fetching it again.
        if (!m_vnsModel || m_vnsModel->m_name != name) m_vnsModel = m_merge->vns_get(name, false);
    }
    computeVnsOverlay(true);
}

void VelocityPickerWidget::handleAnsMod()
{
    if (m_chkAans->isChecked() && m_cbAans->count() > 0) {
        const std::string name = m_cbAans->currentText().toStdString();
        if (!m_aansModel || m_aansModel->m_name != name) m_aansModel = m_merge->aans_get(name, false);
    }
    computeAnsOverlay(true);
}

// Both values enter only the start time of the curves, so a change needs new overlays but no new
// models.
void VelocityPickerWidget::handleTomoDatumMod()
{
    handleVnsMod();
    handleAnsMod();
}

// Turns evenly spaced slowness samples into two-way time and RMS velocity. It returns false before
// writing anything if the profile is empty, an output is too short, dz is not positive or any
// slowness is not positive and finite. Example with dz 100, t0 0 and slowness 0.2, 0.1 and any
// valid third value: the velocities are 5000 and 10000, the times 0, 40 and 60, and the RMS values
// 5000, 5000 and about 7071.
bool VelocityPickerWidget::rms_curve(const Array_Float_1D& slowness, double dz, float t0, Array_Float_1D& time,
                                     Array_Float_1D& rms)
{
    const uint64_t n = slowness.length;
    // Written as !(dz > 0.0) so that NaN is refused as well; the slowness test below uses the same
    // form.
    if (n < 1 || time.length < n || rms.length < n || !(dz > 0.0)) return false;
    for (uint64_t k = 0; k < n; ++k)
        if (!(slowness.m_data[k] > 0.0f) || !std::isfinite(slowness.m_data[k])) return false;
    time.m_data[0] = t0;
    // No time has built up at the first sample, where b / a would be 0 / 0, so its own velocity is
    // used. The factor 1000 turns slowness in milliseconds per unit length into velocity per
    // second.
    rms.m_data[0] = 1000.0f / slowness.m_data[0];
    double a = 0.0, b = 0.0;
    for (uint64_t i = 1; i < n; ++i) {
        // The interval between samples i - 1 and i takes the velocity of its upper sample. a sums
        // one-way seconds, and b sums velocity squared times those seconds.
        const double v = 1000.0 / slowness.m_data[i - 1];
        a += dz / v;
        b += (dz / v) * v * v;
        rms.m_data[i] = static_cast<float>(std::sqrt(b / a));
        // The factor 2000 turns one-way seconds into two-way milliseconds.
        time.m_data[i] = static_cast<float>(a) * 2000.0f + t0;
    }
    return true;
}

// Puts the curve into every panel under the given key, replacing the one stored there before. If
// either array is null, a null line is stored, which is how an outdated curve is taken away.
void VelocityPickerWidget::tomo_overlay_set(const std::string& key, const QColor& colour,
                                            const std::shared_ptr<Array_Float_1D>& time,
                                            const std::shared_ptr<Array_Float_1D>& rms, bool redraw)
{
    for (auto& panel : m_panels) {
        std::shared_ptr<PR_LineCollection> line;
        if (time && rms) {
            line = std::make_shared<PR_LineCollection>();
            line->m_pen = QPen(colour, 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
            // RMS velocity runs along the horizontal axis and time along the vertical one.
            line->addPolyline(rms, time);
        }
        panel->m_overlays[key] = line;
        if (redraw) panel->recompute();
    }
}

// Clears the old result first, so a missing model or location, or a failure at any later step,
// ends with null arrays and the old curve removed.
void VelocityPickerWidget::computeVnsOverlay(bool redraw)
{
    m_vnsTime.reset();
    m_vnsRms.reset();
    if (m_vnsModel && m_location) {
        const double x = m_location->m_x, y = m_location->m_y;
        const double datum = Tools_Qt::readDoubleClamped(m_leDatum, 3000, -100000, 100000);
        const double replacement = Tools_Qt::readDoubleClamped(m_leReplacement, 3000, 100, 100000);
        const double zs = m_vnsModel->grid_value(Hdr::Elevation, x, y);
        if (m_vnsModel->m_layerNames.size() < 3) m_vnsModel->layer_names();
        const double zb = m_vnsModel->m_lowestNodeZ;
        // 100 samples span 99 steps, so the last one falls on the lowest node: from 5000 down to
        // 50 the step is 50. A surface at or below that node gives a step that rms_curve refuses.
        const double dz = (zs - zb) / (kCurveSamples - 1);
        auto slowness = std::make_shared<Array_Float_1D>(uint64_t(kCurveSamples));
        if (m_vnsModel->profile_at(x, y, zs, dz, Hdr::Slowness, slowness)) {
            // The datum is kept at least 20 above the lowest node: with that node at 2990 and a
            // datum of 3000, 3010 is used.
            const float t0 = static_cast<float>((std::max(zb + 20.0, datum) - zs) / replacement) * 1000.0f;
            auto time = std::make_shared<Array_Float_1D>(uint64_t(kCurveSamples));
            auto rms = std::make_shared<Array_Float_1D>(uint64_t(kCurveSamples));
            if (rms_curve(*slowness, dz, t0, *time, *rms)) {
                // Both members are set together and only after success, so they are either both
                // filled or both null.
                m_vnsTime = time;
                m_vnsRms = rms;
            }
        }
    }
    tomo_overlay_set("VNS", QColor(255, 0, 0, 255), m_vnsTime, m_vnsRms, redraw);
}

// Works like computeVnsOverlay, except that the model supplies the sample elevations itself and
// the datum is used as entered. Its own overlay key lets both curves be shown together.
void VelocityPickerWidget::computeAnsOverlay(bool redraw)
{
    m_aansTime.reset();
    m_aansRms.reset();
    if (m_aansModel && m_location) {
        const double x = m_location->m_x, y = m_location->m_y;
        const double datum = Tools_Qt::readDoubleClamped(m_leDatum, 3000, -100000, 100000);
        const double replacement = Tools_Qt::readDoubleClamped(m_leReplacement, 3000, 100, 100000);
        const double zs = m_aansModel->grid_value(Hdr::Elevation, x, y);
        auto elevations = std::make_shared<Array_Float_1D>(uint64_t(kCurveSamples));
        auto slowness = std::make_shared<Array_Float_1D>(uint64_t(kCurveSamples));
        if (m_aansModel->verticalProfile(Hdr::Slowness, x, y, elevations, slowness, true)) {
            // The spacing of the first two elevations stands for the whole profile, and fabs gives
            // rms_curve the positive step it requires.
            const double dz = std::fabs(double(elevations->m_data[0]) - double(elevations->m_data[1]));
            const float t0 = static_cast<float>((datum - zs) / replacement) * 1000.0f;
            auto time = std::make_shared<Array_Float_1D>(uint64_t(kCurveSamples));
            auto rms = std::make_shared<Array_Float_1D>(uint64_t(kCurveSamples));
            if (rms_curve(*slowness, dz, t0, *time, *rms)) {
                m_aansTime = time;
                m_aansRms = rms;
            }
        }
    }
    tomo_overlay_set("ANS", QColor(0, 0, 255, 255), m_aansTime, m_aansRms, redraw);
}

// Fills a copy of the input gather with six reflection events plus noise, keeping its trace layout
// and offsets. The seed comes from random_device, so the noise differs between runs. Without an
// input gather the result is null.
void VelocityPickerWidget::create_synthetic()
{
    m_syntheticGather.reset();
    if (!m_inputGather) return;
    auto g = m_inputGather->copy();
    std::random_device device;
    std::mt19937 random(device());
    std::uniform_real_distribution<double> noise(-3.0, 3.0);
    struct Event {
        // t0 is in milliseconds; eta bends the moveout away from a hyperbola at long offsets.
        double t0, v, eta;
    };
    const Event events[] = {{400, 6000, 0},    {600, 7500, 0},     {800, 8500, 0},
                            {1000, 9500, 0.1}, {1350, 10500, 0.2}, {1700, 11500, 0.1}};
    int32_t offset = g->headerIndex(Hdr::Trace, Hdr::Offset);
    // Ensures a valid index for the offset read in the loop when the gather lacks that header.
    if (offset < 0) offset = g->headerIndexAdd(Hdr::Trace, Hdr::Offset, 6);
    for (int32_t n = 0; n < g->traceCount(); ++n) {
        auto trace = g->getTrace(n, false);
        if (!trace) continue;
        const float x = static_cast<float>(trace->getHeader(offset));
        const double x2 = double(x) * x;
        double times[6];
        bool used[6];
        for (int e = 0; e < 6; ++e) {
            const Event& ev = events[e];
            const double t0s = (ev.t0 / 1000.0) * (ev.t0 / 1000.0);
            // Squared travel time in seconds, with a fourth-order offset term scaled by eta. With
            // eta 0 it is t0² + x²/v²: the first event at offset 2400 gives 0.16 + 0.16, or about
            // 566 ms.
            const double t2 =
                t0s + (x2 - 2.0 * ev.eta * x2 * x2 / ((1.0 + 2.0 * ev.eta) * x2 + ev.v * ev.v * t0s + 1e-20)) /
                          (ev.v * ev.v);
            times[e] = t2 > 0.0 ? 1000.0 * std::sqrt(t2) : 0.0;
            // Leaves an event out where moveout stretches its time to 1.5 times t0 or more. For
            // the first event, 566 / 400 is about 1.41 and is kept, while offset 3000 gives 640 /
            // 400 = 1.6 and is dropped.
            used[e] = times[e] / ev.t0 < 1.5;
        }
        const auto working = trace->getSamples();
        if (!working) continue;
        auto samples = std::make_shared<Array_Float_1D>(working->length);
        // Event times are compared with absolute trace time, so the start time and the shift both
        // count.
        const double start = double(trace->m_startTime) + double(trace->m_timeShift);
        const double interval = trace->m_sampleInterval;
        for (uint64_t i = 0; i < samples->length; ++i) {
            const double ti = start + static_cast<double>(i) * interval;
            float value = static_cast<float>(noise(random));
            for (int e = 0; e < 6; ++e) {
                if (!used[e]) continue;
                const double tau = (times[e] - ti) * 0.001;
                const double r = tau * tau * 6168.13890625;
                // Ricker wavelet centred on the event time: it peaks at 10 against noise within 3,
                // crosses zero about 9 ms away and is negative beyond that.
                value += static_cast<float>(10.0 * (1.0 - 2.0 * r) * std::exp(-r));
            }
            samples->m_data[i] = value;
        }
        trace->storeWorkingSamples(samples);
    }
    // Assigned only when all traces are done, so the member holds null or a finished gather.
    m_syntheticGather = g;
}

}  // namespace Tarnwick
