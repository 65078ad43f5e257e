/*
 * Keeps three independent section plots in step with lines drawn on one map. A finished drag is
 * not drawn directly: it goes to the merge, whose signal brings it back through ipc_line to
 * handleLine, where a line is stored and its profile redrawn. The member vectors run in parallel,
 * so plot, colour, section, map line and mouse handler with the same index belong together, and
 * the list box supplies that index for the next line. Mouse moves travel the other way, from a
 * distance along a section to a map position sent out through Messenger.
 */
#include "qt/DelayTime/delaytimemultiprofilewidget.h"

#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/line.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_delaytimeprofile.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/widgets.h"
#include "qt/Refraction/refractionmapwidget.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/combostringlist.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Tarnwick {

QColor DelayTimeMultiProfileWidget::profileColour(int index)
{
    // The remainder makes the colours repeat: index 3 is magenta and index 4 is red again. An
    // index of -1 leaves the remainder -1 and also falls to magenta.
    switch (index % 4) {
    case 0: return QColor(255, 0, 0);
    case 1: return QColor(0, 255, 0);
    case 2: return QColor(0, 0, 255);
    default: return QColor(255, 0, 255);
    }
}

DelayTimeMultiProfileWidget::DelayTimeMultiProfileWidget(const std::shared_ptr<Program_Merge>& merge,
                                                         const std::shared_ptr<Model_DT>& model)
    : QSplitter(Qt::Horizontal), m_merge(merge), m_model(model)
{
    setObjectName(QStringLiteral("DelayTimeMultiProfileWidget"));
    auto* left = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    BoxLayoutWidget* row = left->addHBoxLayoutWidget(0, 0, 3);
    row->addLabel(QStringLiteral("Next line defines this profile: "), 0, Qt::AlignCenter);
    m_comboProfile = row->addComboStringList(10);
    // The entries stand in the order of profileColour and of the plots built below, because
    // handleLine uses the chosen row directly as the profile index.
    m_comboProfile->setStrings({QStringLiteral("Top plot (red)"), QStringLiteral("Middle plot (green)"),
                                QStringLiteral("Bottom plot (blue)")});
    m_map = new RefractionMapWidget(m_merge, m_model, true, m_merge ? m_merge->gather_order() : std::string("Shot"));
    m_map->setColorSource(m_model);
    m_map->setGreyColorScale();
    m_map->setLoadGatherOnClick(false, false);
    m_lineDrag = std::make_shared<LineDragUIH>();
    m_map->addExtraUIH(m_lineDrag);
    left->addWidget(m_map, 10);

    auto* right = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    for (int i = 0; i < m_profileCount; ++i) {
        const QColor colour = profileColour(i);
        auto* plot = new Painter_CompositeWidget(nullptr, true, false, 1701 + i, 4);
        if (plot->m_vAxis) {
            plot->m_vAxis->m_solidBackground = true;
            plot->m_vAxis->m_background = colour.lighter(150);
        }
        right->addWidget(plot, 10);
        auto move = std::make_shared<MouseMoveUIH>();
        plot->addUIH(move);
        connect(move.get(), &UIH::userEvent, this, &DelayTimeMultiProfileWidget::handleMouseMoveUIH);
        auto profile = std::make_shared<PR_DelayTimeProfile>();
        profile->setModel(m_model);
        // The collection goes to the map empty and stays there. handleLine later swaps its content
        // and reloads the overlays, so it never has to be added again.
        auto lines = std::make_shared<PR_LineCollection>();
        QPen pen(colour, 4, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        lines->m_pen = pen;
        m_map->addExtraOverlay(lines);
        m_plots.push_back(plot);
        m_colours.push_back(colour);
        m_profiles.push_back(profile);
        m_mapLines.push_back(lines);
        // A null line marks a profile that has no path yet. The slot is pushed anyway so that the
        // vectors keep the same length and index.
        m_lines.push_back(nullptr);
        m_mouseMoves.push_back(move);
    }
    m_map->reloadOverlays(false);
    addWidget(left);
    addWidget(right);
    setStretchFactor(0, 0);
    setStretchFactor(1, 10);

    if (m_merge) {
        connect(m_merge.get(), &Program_Merge::ipc_line, this, &DelayTimeMultiProfileWidget::ipc_line);
        connect(m_merge.get(), &Program_Merge::signal_datums_modified, this, &DelayTimeMultiProfileWidget::reload_all);
    }
    connect(m_lineDrag.get(), &UIH::userEvent, this, &DelayTimeMultiProfileWidget::handleLineUIH);
}

DelayTimeMultiProfileWidget::~DelayTimeMultiProfileWidget() = default;

void DelayTimeMultiProfileWidget::handleLineUIH(UIH* sender)
{
    auto* h = qobject_cast<LineDragUIH*>(sender);
    // Events that come while Dragging is set are ignored, so half-drawn lines are not announced.
    // Without a merge the drag has no effect here, since the line reaches handleLine only through
    // the merge's signal.
    if (!h || h->Dragging || !m_merge) return;
    const std::shared_ptr<Line> line = h->segment();
    if (!line) return;
    // The merge prints the line and hands it to every window, this one too.
    m_merge->emit_ipc_line(line->x1, line->y1, line->x2, line->y2);
}

void DelayTimeMultiProfileWidget::ipc_line(double x1, double y1, double x2, double y2)
{
    handleLine(std::make_shared<Line>(x1, y1, x2, y2));
}

void DelayTimeMultiProfileWidget::handleLine(const std::shared_ptr<Line>& line)
{
    if (!line) return;
    // A list box without a selection reports -1, which the clamp turns into the first profile, so
    // the vector accesses below stay in range.
    const int i = std::clamp(m_comboProfile->currentIndex(), 0, m_profileCount - 1);
    m_lines[static_cast<size_t>(i)] = line;
    m_mapLines[static_cast<size_t>(i)]->m_lines.clear();
    m_mapLines[static_cast<size_t>(i)]->addLine(line);
    m_map->reloadOverlays(true);
    reload_profile(i);
    // The choice moves on after the redraw and wraps around: from index 2, (2 + 1) % 3 gives 0, so
    // a fourth line replaces the first.
    m_comboProfile->setCurrentIndex((i + 1) % m_profileCount);
}

void DelayTimeMultiProfileWidget::reload_profile(int index)
{
    if (index < 0 || index >= m_profileCount) return;
    const auto i = static_cast<size_t>(index);
    Painter_CompositeWidget* plot = m_plots[i];
    // The last section is removed before anything is decided, so a profile without a line, or one
    // whose section is not computed, ends as an empty plot instead of showing the old one.
    plot->m_plot->clearRenderables();
    plot->clearRenderables();
    const std::shared_ptr<Line>& line = m_lines[i];
    if (!line) {
        plot->mooz();
        return;
    }
    const std::shared_ptr<PR_DelayTimeProfile>& profile = m_profiles[i];
    profile->setLine(line->x1, line->y1, line->x2, line->y2);
    if (profile->m_computed) {
        plot->addRenderable(profile, 0);
        plot->setHorizontalAxisTitle(QStringLiteral("Distance along profile"));
        plot->addOverlay(std::make_shared<PR_AxisLines>(true, false), 1000);
        plot->setScaleMethod_1();
    }
    plot->mooz();
}

void DelayTimeMultiProfileWidget::reload_all()
{
    for (int i = 0; i < m_profileCount; ++i) {
        // The model is handed over before reload_profile, because the setLine call in there must
        // already work with it.
        m_profiles[static_cast<size_t>(i)]->setModel(m_model);
        reload_profile(i);
    }
}

void DelayTimeMultiProfileWidget::handleMouseMoveUIH(UIH* sender)
{
    auto* h = qobject_cast<MouseMoveUIH*>(sender);
    if (!h) return;
    for (int i = 0; i < m_profileCount; ++i) {
        // The handler's address tells which plot the mouse is over, and with it which stored line
        // turns the distance into a position.
        if (m_mouseMoves[static_cast<size_t>(i)].get() != h) continue;
        const std::shared_ptr<Line>& line = m_lines[static_cast<size_t>(i)];
        if (!line) return;
        const double length = std::sqrt((line->x2 - line->x1) * (line->x2 - line->x1) +
                                        (line->y2 - line->y1) * (line->y2 - line->y1));
        // The distance along the section becomes a fraction of the line. For a line from (0, 0) to
        // (300, 400) the length is 500, so WorldX 250 gives f of about 0.5 and the position (150,
        // 200). The small addend keeps the division defined when both ends coincide, and a
        // negative distance is held at the line's start.
        const double f = std::max(0.0, h->WorldX / (length + 0.0001));
        Q_EMIT Messenger::instance().ipc_mouseMove_XY(line->x1 + f * (line->x2 - line->x1),
                                                      line->y1 + f * (line->y2 - line->y1));
        return;
    }
}

}  // namespace Tarnwick
