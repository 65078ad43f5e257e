/*
 * Keeps a profile line, its section plots, a delay-time overlay and a shared cursor in step for
 * the tomography section windows. A line dragged on the map goes out through the merge and is
 * stored when it comes back in ipc_line(), which then runs the kind's reload(). For the overlay,
 * clearDelayTime() has to come before buildDelayTimeOverlay(), which appends to its lists, and the
 * curves are added to the plots after that. The slider takes a shorter path: it recomputes the
 * interactive curves in place and repaints. Plots, attribute combos and mouse handlers are matched
 * by index.
 */
#include "qt/AANS/tomoprofilewidget.h"

#include "data/DelayTime/delaytimemath.h"
#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/model_base.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/line.h"
#include "data/Shared/table.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_curves.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/widgets.h"
#include "qt/Refraction/refractionmapwidget.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/linesegmentwidget.h"
#include "qt/Shared/modelselectors.h"
#include "qt/Shared/sliderparameter.h"
#include "qt/Shared/tools_qt.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <iostream>

namespace Tarnwick {

TomoProfileWidget::TomoProfileWidget(const std::shared_ptr<Program_Merge>& merge,
                                     const std::shared_ptr<Model_Base>& model)
    : QSplitter(Qt::Horizontal), m_merge(merge), m_modelBase(model)
{
    // Made here because makeMap() hands both to the map and connectShared() connects the drag
    // handler.
    m_lineOverlay = std::make_shared<PR_LineCollection>();
    m_lineDrag = std::make_shared<LineDragUIH>();
}

TomoProfileWidget::~TomoProfileWidget() = default;

QWidget* TomoProfileWidget::makeDelayTimeTab()
{
    auto* tab = new BoxLayoutWidget(new QVBoxLayout(), 3, 3);
    m_dtSelector = new DelayTimeSelectionWidget(m_merge, "Delay time model", "");
    connect(m_dtSelector, &SingleKindModelSelectionWidget::selectionChanged, this, &TomoProfileWidget::reload);
    tab->addWidget(m_dtSelector, 0);
    // reload() is virtual, so these buttons run the kind's own rebuild of its sections.
    m_radNoDelayTime = tab->addRadioButton(QStringLiteral("Do not use delay time solution"), 0, this, SLOT(reload()));
    m_radNoDelayTime->setChecked(true);
    m_radCurrentDelayTime =
        tab->addRadioButton(QStringLiteral("Current delay time refractor elevations"), 0, this, SLOT(reload()));
    m_radInteractiveDelayTime =
        tab->addRadioButton(QStringLiteral("Interactive delay time refractor elevations"), 0, this, SLOT(reload()));
    m_sliderV0 = new SliderParameter_Double(QStringLiteral("Interactive weathering velocity"), 3000.0, 500.0, 10000.0);
    // The slider goes to handleSlider() and not to reload(), so a trial velocity does not load the
    // model or build the sections again.
    connect(m_sliderV0, &SliderParameter_Double::valueChanged, this, &TomoProfileWidget::handleSlider);
    tab->addWidget(m_sliderV0, 0);
    tab->addStretch(10);
    Tools_Qt::adjustFontSize(tab, -1, true);
    return tab;
}

RefractionMapWidget* TomoProfileWidget::makeMap()
{
    const std::string order = m_merge && m_merge->gather_order() == "Station" ? "Station" : "Shot";
    m_map = new RefractionMapWidget(m_merge, m_modelBase, true, order);
    m_map->setColorSource(m_modelBase);
    m_map->setLoadGatherOnClick(false, false);
    m_map->setGreyColorScale();
    // The map shares this overlay object, so ipc_line() can change its lines later and only has to
    // ask for the overlays to be reloaded.
    m_map->addExtraOverlay(m_lineOverlay);
    m_map->addExtraUIH(m_lineDrag);
    return m_map;
}

BoxLayoutWidget* TomoProfileWidget::sectionPane(const QStringList& attributes, const QString& selected,
                                                BoxLayoutWidget*& row)
{
    auto* panel = new BoxLayoutWidget(new QVBoxLayout(), 3, 3);
    row = panel->addHBoxLayoutWidget(0, 3, 3);
    row->addLabel(QStringLiteral("Attribute"), 0, Qt::AlignCenter);
    ComboStringList* combo = row->addComboStringList(10, this, SLOT(reload()));
    combo->setMaximumWidth(300);
    combo->setStrings(attributes);
    // Selected after the strings are set, since the entry has to be in the list first.
    if (!selected.isEmpty()) combo->selectText(selected);
    // The position in this list ties the combo to the plot with the same index in m_plots, so
    // panes and plots have to be made in the same order.
    m_attributes.push_back(combo);
    // This base declares no reloadCombo(); the name is looked up at run time in the kind's class,
    // which has to declare it as a slot.
    row->addPushButton(QStringLiteral("Reload"), 0, this, SLOT(reloadCombo()));
    return panel;
}

Painter_CompositeWidget* TomoProfileWidget::makeSectionPlot(int id)
{
    auto* plot = new Painter_CompositeWidget(nullptr, false, true, id, 4);
    m_plots.push_back(plot);
    auto handler = std::make_shared<MouseMoveUIH>();
    connect(handler.get(), &UIH::userEvent, this, &TomoProfileWidget::handleUIH_MouseMove);
    // Pushed together with the plot so that both have the same index. Holding the handler here
    // also keeps it alive while resetSectionPlot() has it off the plot.
    m_mouseMoves.push_back(handler);
    return plot;
}

void TomoProfileWidget::connectShared()
{
    connect(m_lineDrag.get(), &UIH::userEvent, this, &TomoProfileWidget::handleLineUIH);
    // The Messenger belongs to the process and not to a merge, so the shared cursor is connected
    // even when the merge is null.
    connect(&Messenger::instance(), &Messenger::ipc_mouseMove_profile, this,
            &TomoProfileWidget::ipc_mouseMove_profile);
    if (!m_merge) return;
    connect(m_merge.get(), &Program_Merge::signal_datums_modified, this, &TomoProfileWidget::reload);
    connect(m_merge.get(), &Program_Merge::ipc_line, this, &TomoProfileWidget::ipc_line);
}

void TomoProfileWidget::resetSectionPlot(Painter_CompositeWidget* plot)
{
    // This takes the mouse-move handler off as well, so attachMouse() has to be called again after
    // a reset or the plot stops sending the cursor.
    plot->resetUIHs();
    plot->m_plot->clearRenderables();
    plot->clearRenderables();
}

void TomoProfileWidget::attachMouse(size_t panel)
{
    if (panel < m_plots.size() && panel < m_mouseMoves.size()) m_plots[panel]->addUIH(m_mouseMoves[panel]);
}

// ---- the line ---------------------------------------------------------------------------------

void TomoProfileWidget::ipc_line(double x1, double y1, double x2, double y2)
{
    // A new Line replaces the old one, and the overlay is cleared first so that the map shows a
    // single profile line. reload() comes last because the sections are built from m_line.
    m_line = std::make_shared<Line>(x1, y1, x2, y2);
    m_lineOverlay->m_lines.clear();
    m_lineOverlay->addLine(m_line);
    if (m_map) m_map->reloadOverlays(true);
    reload();
}

void TomoProfileWidget::handleLineUIH(UIH*)
{
    // A click is no line: it would send every window of the merge a line of
    // no length.
    if (m_lineDrag->Dragging || m_lineDrag->Click) return;
    const std::shared_ptr<Line> s = m_lineDrag->segment();
    if (!s || !m_merge) return;
    // m_line is not set here. The line returns through the merge's signal to ipc_line(), so this
    // window takes it the same way as the others.
    m_merge->emit_ipc_line(s->x1, s->y1, s->x2, s->y2);
}

// ---- the cursor -------------------------------------------------------------------------------

void TomoProfileWidget::handleUIH_MouseMove(UIH* sender)
{
    auto* handler = qobject_cast<MouseMoveUIH*>(sender);
    if (!m_line || !handler) return;
    const double d = handler->WorldX;
    const double z = handler->WorldY;
    Messenger& messenger = Messenger::instance();
    // Turns the distance along the section into a map position: on a line from (0, 0) to (300,
    // 400), which is 500 long, a distance of 250 is the point (150, 200).
    Q_EMIT messenger.ipc_mouseMove_XY(m_line->x_at(d), m_line->y_at(d));
    // This window listens to the same signal, so its own plots also get their cursor through
    // ipc_mouseMove_profile().
    Q_EMIT messenger.ipc_mouseMove_profile(d, z);
}

void TomoProfileWidget::ipc_mouseMove_profile(double distance, double elevation)
{
    // The check box pointer stays null unless the kind makes one; the plots then get a cursor
    // without text.
    const bool text = m_chkCursor && m_chkCursor->isChecked();
    if (text) {
        // When text is wanted but the section cannot supply it, the cursors and the old text stay
        // as they are.
        if (!cursorReady()) return;
        // Has to come before the loop: cursorDepth() and cursorValue() take no position and answer
        // for the one set here.
        cursorSet(distance, elevation);
    }
    for (size_t i = 0; i < m_plots.size(); ++i) {
        Painter_CompositeWidget* plot = m_plots[i];
        if (!text) {
            plot->m_textBox->m_text.clear();
        } else {
            const std::string attribute = i < m_attributes.size() ? m_attributes[i]->currentText().toStdString() : "";
            plot->m_textBox->m_text = QString::asprintf("Depth: %0.1f\n%s: %0.1f", cursorDepth(), attribute.c_str(),
                                                        cursorValue(attribute));
        }
        plot->m_shareCursor = true;
        plot->setTrackCursorXY(distance, elevation);
    }
}

// ---- the delay-time overlay -------------------------------------------------------------------

void TomoProfileWidget::clearDelayTime()
{
    // Also stops recompute_z(), which returns at once while this is false. The velocity and
    // zero-layer count of the last strip are kept.
    m_interactive = false;
    m_dtModel.reset();
    m_dtSurface.reset();
    m_dtElevations.clear();
    m_dtTimes.clear();
    m_dtVelocities.clear();
    m_interactiveCurves.clear();
    m_currentCurves.clear();
}

void TomoProfileWidget::buildDelayTimeOverlay(int currentRefractors)
{
    if (!m_line || !m_merge || !m_dtSelector) return;
    if (!m_radCurrentDelayTime->isChecked() && !m_radInteractiveDelayTime->isChecked()) return;
    const std::string name =
        m_dtSelector->m_models->count() > 0 ? m_dtSelector->m_models->currentText().toStdString() : std::string();
    // A name of one character or none counts as no choice, and m_dtModel then stays null.
    if (name.size() > 1) m_dtModel = m_merge->delayTime_get(name, false);
    if (m_dtModel) {
        // The line has to be set before the profile_column() calls below, which read the columns
        // along it.
        m_dtModel->profile_setLine(m_line->x1, m_line->y1, m_line->x2, m_line->y2, kDelayTimeSamples);
        // 300 samples span 299 intervals, so a line of 2990 gives a spacing of 10.
        const double dx = m_line->length / (kDelayTimeSamples - 1);
        const std::shared_ptr<Table> shots = m_dtModel->table_shot();
        const auto has = [&shots](const std::string& column) { return shots && shots->column_exists(column); };
        if (m_radInteractiveDelayTime->isChecked()) {
            m_interactive = true;
            m_dtSurface = m_dtModel->profile_column("Elevation", true);
            if (!m_dtSurface) m_dtSurface = std::make_shared<Array_Double_1D>(kDelayTimeSamples);
            m_dtElevations.push_back(m_dtSurface);
            // The placeholders at index 0 keep the three lists aligned, so that index i means the
            // same refractor in each. recompute_z() uses only their length.
            m_dtTimes.push_back(std::make_shared<Array_Double_1D>(kDelayTimeSamples));
            m_dtVelocities.push_back(std::make_shared<Array_Double_1D>(kDelayTimeSamples));
            for (int n = 1; n <= 5; ++n) {
                const std::string velocity = "Velocity_" + std::to_string(n);
                const std::string delay = "DelayTime_" + std::to_string(n);
                // A refractor without both columns is skipped and later ones move up: with only 1
                // and 3 present, refractor 3 sits at index 2.
                if (!has(velocity) || !has(delay)) continue;
                const std::shared_ptr<Array_Double_1D> v = m_dtModel->profile_column(velocity, true);
                const std::shared_ptr<Array_Double_1D> t = m_dtModel->profile_column(delay, true);
                if (!v || !t) continue;
                auto curve = std::make_shared<PR_SimpleCurve>(kDelayTimeSamples);
                curve->m_inBase = false;
                curve->m_inOverlay = true;
                curve->m_lineWidth = 3.0f;
                curve->m_dx = dx;
                curve->m_hasData = true;
                m_interactiveCurves.push_back(curve);
                // The curve's own array goes into the list, so the elevations recompute_z() writes
                // are the ones the curve draws.
                m_dtElevations.push_back(curve->m_y);
                m_dtTimes.push_back(t);
                m_dtVelocities.push_back(v);
            }
        }
    }
    // Fills the interactive curves before they are first drawn. With the current elevations chosen
    // it returns at once, as m_interactive is false.
    recompute_z();
    if (m_dtModel && m_radCurrentDelayTime->isChecked()) {
        const double dx = m_line->length / (kDelayTimeSamples - 1);
        const std::shared_ptr<Table> shots = m_dtModel->table_shot();
        for (int n = 1; n <= currentRefractors; ++n) {
            const std::string column = "Elevation_" + std::to_string(n);
            if (!shots || !shots->column_exists(column)) continue;
            const std::shared_ptr<Array_Double_1D> z = m_dtModel->profile_column(column, true);
            if (!z) continue;
            auto curve = std::make_shared<PR_SimpleCurve>(z);
            curve->m_lineWidth = 1.0f;
            curve->m_dx = dx;
            m_currentCurves.push_back(curve);
        }
    }
}

void TomoProfileWidget::recompute_z()
{
    if (!m_interactive || !m_dtModel || m_interactiveCurves.empty()) return;
    // Index 0 is not a refractor, hence one less than the list size.
    const size_t refractors = m_dtVelocities.size() - 1;
    if (refractors < 1 || m_dtElevations.size() <= refractors || m_dtTimes.size() <= refractors) return;
    // The shortest array sets the sample count, so the loops below stay inside every array they
    // index.
    uint64_t n = m_dtVelocities[1]->length;
    for (size_t i = 0; i <= refractors; ++i)
        n = std::min({n, m_dtVelocities[i]->length, m_dtTimes[i]->length, m_dtElevations[i]->length});
    double slowest = 1e20;
    for (uint64_t k = 0; k < n; ++k) slowest = std::min(slowest, m_dtVelocities[1]->m_data[k]);
    const double s = m_sliderV0 ? m_sliderV0->value() : 3000.0;
    // Holds the trial velocity between 5 and 95 percent of the slowest first-refractor velocity,
    // so that the weathering layer stays slower than that refractor at every sample. With a
    // slowest value of 6000, a slider at 3000 is kept and one at 10000 becomes 5700.
    m_weatheringVelocity = std::min(0.95 * slowest, std::max(0.05 * slowest, s));
    DelayTimeLayerMath math;
    math.m_maxRefractor = static_cast<int32_t>(refractors);
    m_zeroLayers = 0;
    for (uint64_t k = 0; k < n; ++k) {
        math.m_V[0] = m_weatheringVelocity;
        math.m_Z[0] = m_dtElevations[0]->m_data[k];
        for (size_t i = 1; i <= refractors; ++i) {
            math.m_V[i] = m_dtVelocities[i]->m_data[k];
            math.m_T[i] = m_dtTimes[i]->m_data[k];
        }
        // Counts samples and not layers: a sample with two layers at zero thickness adds one.
        if (math.thickness_compute_bounded() > 0) ++m_zeroLayers;
        for (size_t i = 1; i <= refractors; ++i) m_dtElevations[i]->m_data[k] = math.m_Z[i];
    }
    // The arrays were changed in place, so the curves have to be marked as modified.
    for (const auto& curve : m_interactiveCurves) curve->pri_SetModified(true);
    if (m_zeroLayers > 0)
        std::cout << "TomoProfileWidget::recompute_z " << m_zeroLayers
                  << " samples with a refractor not faster than the layer above: zero thickness there" << std::endl;
}

void TomoProfileWidget::handleSlider(QWidget*)
{
    recompute_z();
    for (Painter_CompositeWidget* plot : m_plots) {
        plot->repaintPlot();
    }
}

void TomoProfileWidget::addCurrentCurves(Painter_CompositeWidget* plot)
{
    // The same curve objects are added to each plot given here, as renderables, while the
    // interactive ones go in as overlays.
    for (const auto& curve : m_currentCurves) plot->addRenderable(curve, 0);
}

void TomoProfileWidget::addInteractiveCurves(Painter_CompositeWidget* plot)
{
    // Plots share these curves too, so one recompute_z() serves them all and handleSlider() only
    // has to repaint.
    for (const auto& curve : m_interactiveCurves) plot->addOverlay(curve, 0);
}

}  // namespace Tarnwick
