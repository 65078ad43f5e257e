/*
 * Shows one inline or crossline of one volume at a time, flips between two chosen volumes with
 * Escape, and edits horizon picks by keys. handle_selected() extracts the line from each project
 * volume into m_profiles, applies gain control if ticked, and calls reload_plot(), which draws the
 * active volume's profile without extracting again. Keys that pick or erase act on the volume
 * shown, at the place last stored by handleMouseMove(), and end in horizon_edited(), which tells
 * the project and redraws. m_loading holds back the slots during set-up and while the volume lists
 * are refilled.
 */
#include "qt/Segy/svcw_profiletogglewidget.h"

#include "data/Gather/gather.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/simplevolume.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/hdr.h"
#include "data/Shared/tools_math.h"
#include "qt/Graphics/gatherwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Graphics/widgets.h"
#include "qt/Segy/svcw_shareddata.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/pickdisplaywidget.h"
#include "qt/Shared/tools_qt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace Tarnwick {

SVCW_ProfileToggleWidget::SVCW_ProfileToggleWidget(std::shared_ptr<SVCW_SharedData> project, bool inlineKind,
                                                   bool publishLine)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3),
      m_project(std::move(project)),
      m_inlineMode(inlineKind),
      m_broadcast(publishLine)
{
    setObjectName("SVCW_ProfileToggleWidget");
    BoxLayoutWidget* row = addHBoxLayoutWidget(0, 1, 1);
    m_lineRow = SVCW_ProfileSideBySideWidget::build_line_row(row, m_inlineMode, this, 70);
    m_lineRow.edit->setMaximumWidth(80);
    m_chkAgc = row->addCheckBox("AGC", 0, this, SLOT(handle_selected()));
    m_leAgc = row->addLineEdit("400", 0, this, SLOT(handle_selected()));
    m_leAgc->setMaximumWidth(60);
    m_leAgc->setEnabled(false);
    row->addStretch(10);
    row->addLabel("Background", 0);
    m_cbBackground = row->addComboStringList(1, this, SLOT(reload_plot()));
    m_cbBackground->setStrings({"None", "Time shift", "Correlation"});
    row->addStretch(10);
    row->addPushButton("New window", 0, this, SLOT(new_window()));
    Tools_Qt::adjustFontSize(row, -1, true);

    BoxLayoutWidget* active = addHBoxLayoutWidget(0, 3, 3);
    active->addLabel("Active volumes", 0);
    m_cbActive1 = active->addComboStringList(11, this, SLOT(handle_active_combo()));
    m_cbActive2 = active->addComboStringList(11, this, SLOT(handle_active_combo()));
    m_cbActive1->setMinimumWidth(200);
    m_cbActive2->setMinimumWidth(200);

    BoxLayoutWidget* info = addHBoxLayoutWidget(0, 3, 3);
    m_lblInfo = info->addColorLabel("segy", 10, Qt::AlignCenter);
    Tools_Qt::adjustFontSize(m_lblInfo, 3, false);

    m_plot = new Painter_CompositeWidget(nullptr, false, true, 100, 4);
    // The largest number of strips is built once; handleExtraCombo() later only shows or hides
    // them.
    for (int i = 0; i < m_project->m_maxHeaderPlots; ++i) {
        auto* strip = new GatherPlot_HeaderWidget(80);
        strip->m_colorTop = QColor(255, 255, 255);
        strip->m_colorBottom = (i % 2 == 0) ? QColor(200, 255, 255) : QColor(255, 255, 200);
        m_headerStrips.push_back(strip);
        m_plot->addHeaderWidget(strip);
    }
    m_plot->setScaleMethod_2();
    addWidget(m_plot, 10);

    m_wiggles = std::make_shared<PR_Wiggles>();
    m_wiggles->m_axisMode = 1;
    m_wiggles->m_axisTable = Hdr::Trace;
    m_wiggles->m_axisColumn = m_inlineMode ? Hdr::Crossline : Hdr::Inline;
    m_keyClick = std::make_shared<KeyClickUIH>();
    m_mouseMove = std::make_shared<MouseMoveUIH>();
    connect(m_keyClick.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleKeyClick(UIH*)));
    connect(m_mouseMove.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleMouseMove(UIH*)));
    connect(m_project.get(), &SVCW_SharedData::message, this, &SVCW_ProfileToggleWidget::handle_message);
    if (m_project->m_cbHeaderPlots)
        connect(m_project->m_cbHeaderPlots.data(), qOverload<int>(&QComboBox::currentIndexChanged), this,
                &SVCW_ProfileToggleWidget::handleExtraCombo);
    m_loading = false;
    // Called by hand because the combo sends nothing until its index changes, and the strips must
    // match it from the start.
    handleExtraCombo(m_project->m_cbHeaderPlots ? m_project->m_cbHeaderPlots->currentIndex() : 0);
}

SVCW_ProfileToggleWidget::~SVCW_ProfileToggleWidget() = default;

double SVCW_ProfileToggleWidget::agc_window() { return Tools_Qt::readDoubleClamped(m_leAgc, 400.0, 50.0, 2000.0); }

// Gives -1 when the list is empty or has no choice, so callers must test the range before they
// index m_volumes.
int SVCW_ProfileToggleWidget::shown_volume() const
{
    const ComboStringList* combo = m_showSecond ? m_cbActive2 : m_cbActive1;
    return combo->count() > 0 ? combo->currentIndex() : -1;
}

int32_t SVCW_ProfileToggleWidget::horizon() const
{
    const int index = m_project->m_cbHorizon ? m_project->m_cbHorizon->currentIndex() : 0;
    // Turns the zero-based list index into a horizon number: index 3 gives 4, while no choice (-1)
    // or no list gives 1.
    return std::clamp(index, 0, SVCW_SharedData::kHorizonCount - 1) + 1;
}

// Callers lock the view before they redraw, since reload_plot() and handle_selected() act on the
// zoom as they go.
void SVCW_ProfileToggleWidget::keep_zoom() { m_plot->m_viewport2D->lockView(); }

void SVCW_ProfileToggleWidget::force_layout() { m_plot->placeWidgets(); }

void SVCW_ProfileToggleWidget::handleExtraCombo(int index)
{
    const int k = std::max(index, 0);
    // The index is the number of strips shown: 2 shows strips 0 and 1, and -1 counts as 0 and
    // hides them all.
    for (size_t i = 0; i < m_headerStrips.size(); ++i) m_headerStrips[i]->setVisible(static_cast<int>(i) < k);
    m_plot->placeWidgets();
}

void SVCW_ProfileToggleWidget::new_window()
{
    auto* copy = new SVCW_ProfileToggleWidget(m_project, m_inlineMode, false);
    SVCW_ProfileSideBySideWidget::show_in_window(copy, this);
}

void SVCW_ProfileToggleWidget::reload_combo_volume()
{
    if (m_loading || !m_project->isConsistent()) return;
    // Refilling can trigger handle_active_combo(), which would redraw from half-filled lists; the
    // flag holds that back and one redraw follows at the end. Both lists start on the first
    // volume, so Escape makes no difference until another one is chosen.
    m_loading = true;
    QStringList names;
    for (const auto& segy : m_project->m_segyFiles)
        names << QFileInfo(QString::fromStdString(segy ? segy->path().text() : std::string())).completeBaseName();
    for (ComboStringList* combo : {m_cbActive1, m_cbActive2}) {
        combo->clear();
        combo->addItems(names);
        if (combo->count() > 0) combo->setCurrentIndex(0);
    }
    m_loading = false;
    reload_plot();
}

void SVCW_ProfileToggleWidget::handle_active_combo() { reload_plot(); }

void SVCW_ProfileToggleWidget::clear()
{
    m_plot->m_plot->clearRenderables();
    m_plot->clearRenderables();
    m_lblInfo->setText(QString());
    m_plot->mooz();
    m_profiles.clear();
}

void SVCW_ProfileToggleWidget::reload_plot()
{
    if (m_loading || !m_project->isConsistent()) return;
    m_plot->m_plot->clearRenderables();
    m_plot->clearRenderables();
    m_lblInfo->setText(QString());
    m_plot->resetUIHs();
    const int shown = shown_volume();
    const size_t volumes = m_project->m_volumes.size();
    // The profiles run parallel to m_volumes, so a differing count means they were extracted for
    // another set of volumes. That, an index out of range, or a volume without traces on this line
    // leaves an empty, unzoomed plot.
    if (m_profiles.empty() || m_profiles.size() != volumes || shown < 0 || static_cast<size_t>(shown) >= volumes ||
        !m_profiles[static_cast<size_t>(shown)]) {
        m_plot->m_viewport2D->unzoom();
        m_plot->refresh();
        return;
    }
    m_plot->setHorizontalAxisTitle(m_inlineMode ? "Crossline" : "Inline");
    const auto& segy = m_project->m_segyFiles[static_cast<size_t>(shown)];
    label_setText_blue(m_lblInfo, QString::fromStdString(segy ? segy->path().text() : std::string()));
    // Grid layers are copied into the trace headers at each redraw and not at extraction, so a
    // layer changed since the line was loaded reaches the display without extracting the line
    // again. Volumes with no profile or no grid are passed over.
    for (size_t i = 0; i < volumes; ++i) {
        if (!m_profiles[i] || !m_project->m_volumes[i]->m_grid) continue;
        for (const auto& name : m_project->m_volumes[i]->m_grid->float_array_names())
            m_project->m_volumes[i]->layer_to_header(m_profiles[i], name);
    }
    const auto& profile = m_profiles[static_cast<size_t>(shown)];
    m_wiggles->setGather(profile);
    m_project->applyWiggleOptions(*m_wiggles);
    if (m_project->m_pickDisplay) m_project->m_pickDisplay->applyToWiggles(Hdr::Trace, m_wiggles, true, {});
    // The strips share the gather with the wiggles, so they are updated after the layers have
    // reached its headers.
    for (auto* strip : m_headerStrips) {
        strip->m_gather = profile;
        strip->update();
    }
    m_plot->addUIH(m_mouseMove);
    m_plot->addUIH(m_keyClick);
    m_plot->addRenderable(m_wiggles, 0);
    m_plot->addOverlay(std::make_shared<PR_AxisLines>(true, false, QColor(200, 200, 200), 20), 1000);
    m_plot->setScaleMethod_2();
    m_plot->mooz();
}

void SVCW_ProfileToggleWidget::move_next()
{
    ++m_line;
    keep_zoom();
    handle_selected();
}

void SVCW_ProfileToggleWidget::move_prior()
{
    --m_line;
    keep_zoom();
    handle_selected();
}

void SVCW_ProfileToggleWidget::handle_text()
{
    m_line = Tools_Qt::readInt(m_lineRow.edit, 0);
    keep_zoom();
    handle_selected();
}

void SVCW_ProfileToggleWidget::handle_selected()
{
    if (m_loading) return;
    m_lineRow.edit->setText(QString::number(m_line));
    m_plot->m_plot->clearRenderables();
    m_plot->clearRenderables();
    m_lblInfo->setText(QString());
    m_plot->mooz();
    m_profiles.clear();
    if (!m_project->isConsistent()) return;
    const bool agc = m_chkAgc->isChecked();
    m_leAgc->setEnabled(agc);
    const double window = agc_window();
    MathTools tools;
    for (const auto& volume : m_project->m_volumes) {
        std::shared_ptr<Gather> profile = m_inlineMode ? volume->gather_inline(m_line) : volume->gather_crossline(m_line);
        // An empty gather is stored as null, so reload_plot() needs only one test for nothing to
        // draw.
        if (profile && profile->traceCount() == 0) profile.reset();
        if (agc && profile) {
            for (int32_t t = 0; t < profile->traceCount(); ++t) {
                auto trace = profile->getTrace(t, false);
                // The floor of 0.01 prevents a division by zero. A window of 400 with an interval
                // of 2 gives 200 samples; a window of 50 with an interval of 10 gives 5, and such
                // a trace is left unscaled.
                const double interval = std::max<double>(trace->m_sampleInterval, 0.01);
                const auto samples = static_cast<int>(window / interval);
                if (samples <= 5) continue;
                tools.agc(trace->getSamples(), samples);
            }
        }
        // Null entries are kept so that index i here still means volume i.
        m_profiles.push_back(profile);
    }
    // The selected line and the overlay are set before the message goes out, so receivers find the
    // new line. This panel does not act on codes 0 and 1, so publishing does not start another
    // load.
    if (m_broadcast) {
        if (m_inlineMode) {
            m_project->m_selectedInline = m_line;
            if (m_project->m_overlay) {
                m_project->m_overlay->m_showInline = true;
                m_project->m_overlay->m_inline = m_line;
            }
            Q_EMIT m_project->message(0);
        } else {
            m_project->m_selectedCrossline = m_line;
            if (m_project->m_overlay) {
                m_project->m_overlay->m_showCrossline = true;
                m_project->m_overlay->m_crossline = m_line;
            }
            Q_EMIT m_project->message(1);
        }
    }
    reload_plot();
}

void SVCW_ProfileToggleWidget::handle_message(int code)
{
    if (m_loading || !m_project->isConsistent()) return;
    switch (code) {
    case 2:
    case 3: {
        // "Move" follows the cursor (code 2), "Click" follows the selection (code 3).
        QCheckBox* follow = code == 2 ? m_lineRow.move : m_lineRow.click;
        if (!follow->isChecked()) return;
        const SVCW_Location& l = code == 2 ? m_project->m_cursor : m_project->m_selection;
        const int32_t line = m_inlineMode ? l.inlineNumber : l.crosslineNumber;
        // The panel's own cursor messages come back with its own line. Without this test, each
        // mouse move with "Move" ticked would extract the line from every volume again.
        if (line == m_line) return;
        m_line = line;
        handle_selected();
        break;
    }
    case 4:
        reload_combo_volume();
        handle_selected();
        break;
    case 5:
        // Code 5 only redraws; the profiles stay as extracted, and so does any gain applied to
        // them.
        keep_zoom();
        reload_plot();
        break;
    default: break;
    }
}

// m_lastHorizon is set before code 7 goes out, so receivers can tell which horizon changed. The
// redraw is called directly because handle_message() does not act on code 7.
void SVCW_ProfileToggleWidget::horizon_edited(int32_t n)
{
    m_project->m_lastHorizon = n;
    Q_EMIT m_project->message(7);
    keep_zoom();
    reload_plot();
}

// Browsing keys and N finish in the first switch. Editing keys fall through to the second, which
// needs a valid shown volume and takes its time from the last mouse position.
void SVCW_ProfileToggleWidget::handleKeyClick(UIH*)
{
    if (m_loading || !m_project->isConsistent()) return;
    const int key = m_keyClick->Key;
    switch (key) {
    case Qt::Key_Escape:
        keep_zoom();
        m_showSecond = !m_showSecond;
        reload_plot();
        return;
    case Qt::Key_Space:
    case Qt::Key_Up:
    case Qt::Key_Right: move_next(); return;
    case Qt::Key_Down:
    case Qt::Key_Left: move_prior(); return;
    case Qt::Key_N: {
        if (!m_project->m_grid) return;
        SVCW_Location& s = m_project->m_selection;
        s.inlineNumber = m_cursorInline;
        s.crosslineNumber = m_cursorCrossline;
        // The selection here is a bin and not a point on a profile, so its time is marked as not
        // valid and both profile flags are off.
        s.time = -9999.0f;
        s.timeValid = false;
        s.onInline = false;
        s.onCrossline = false;
        s.x = m_project->m_grid->cdpX(m_cursorInline, m_cursorCrossline);
        s.y = m_project->m_grid->cdpY(m_cursorInline, m_cursorCrossline);
        // The gather is fetched before code 3 goes out, so receivers find it ready together with
        // the location.
        m_project->m_selectedGather = m_project->cmp_gather(m_cursorInline, m_cursorCrossline, 0, 0);
        Q_EMIT m_project->message(3);
        return;
    }
    default: break;
    }
    const int shown = shown_volume();
    if (shown < 0 || shown >= static_cast<int>(m_project->m_volumes.size())) return;
    SimpleVolume& volume = *m_project->m_volumes[static_cast<size_t>(shown)];
    const int32_t n = horizon();
    const auto time = static_cast<float>(m_mouseMove->WorldY);
    const SVCW_SharedData& p = *m_project;
    switch (key) {
    case Qt::Key_S:
    case Qt::Key_A: {
        // A differs from S only in passing the project's polygon, so without one it has nothing to
        // add and leaves.
        if (key == Qt::Key_A && !p.m_polygon) return;
        const int mode = p.m_cbEvent ? std::max(0, p.m_cbEvent->currentIndex()) : 0;
        SVCW_PickerSettings settings;
        if (!p.pickerSettings(settings, true)) return;
        volume.pick_point(m_cursorInline, m_cursorCrossline, time, settings.seedRadius, mode, settings.minCorrelation,
                          settings.maxShift, settings.window, n, key == Qt::Key_A ? p.m_polygon : nullptr);
        break;
    }
    case Qt::Key_D: volume.pick_erase_rect(m_cursorInline, m_cursorCrossline, 0, 0, n); break;
    case Qt::Key_F: {
        SVCW_PickerSettings settings;
        if (!p.pickerSettings(settings, false)) return;
        const int r = settings.deleteRadius;
        // The radius runs along the profile: with r = 5 an inline panel passes 0 for inlines and 5
        // for crosslines, a crossline panel 5 and 0. D passes 0 for both.
        volume.pick_erase_rect(m_cursorInline, m_cursorCrossline, m_inlineMode ? 0 : r, m_inlineMode ? r : 0, n);
        break;
    }
    case Qt::Key_X: volume.pick_erase_polygon(n, nullptr); break;
    case Qt::Key_Z:
        if (!p.m_polygon) return;
        volume.pick_erase_polygon(n, p.m_polygon);
        break;
    // Other keys leave here, so code 7 is sent only after a pick or erase call.
    default: return;
    }
    horizon_edited(n);
}

void SVCW_ProfileToggleWidget::handleMouseMove(UIH*)
{
    if (m_loading || !m_project->isConsistent()) return;
    SVCW_ProfileSideBySideWidget::report_cursor(*m_project, m_inlineMode, m_line, m_mouseMove->WorldX,
                                                m_mouseMove->WorldY);
    // Copied after the report, because report_cursor() does the rounding and fills the shared
    // cursor. The panel keeps its own copy for the pick keys, since other panels write to the
    // shared one.
    m_cursorInline = m_project->m_cursor.inlineNumber;
    m_cursorCrossline = m_project->m_cursor.crosslineNumber;
}

void SVCW_ProfileToggleWidget::reload_attributes() {}

void SVCW_ProfileToggleWidget::handleLeftClick(UIH*) {}

}  // namespace Tarnwick
