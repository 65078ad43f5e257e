/*
 * Draws one inline or crossline section of two velocity volumes and their difference in three
 * rows, and sums the same samples into travel times for a fourth. New data starts at the middle
 * lines and passes through handle_plane, which settles the line number, to reload, which copies
 * and draws the sections and ends in reload_time. Mouse events go out through the shared data
 * object, and a click comes back through handle_mouse_click as a possible change of line.
 * reload_time works from the sections, origin, top and interval that reload stored, so it must
 * follow it. m_busy and m_hasData hold both back until a first volume is usable.
 */
#include "qt/Velocity/vcw_profilewidget.h"

#include "data/Seismic/compressedvolume.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grid3d.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_array2d.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Velocity/vcw_shareddata.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>
#include <cmath>

namespace Tarnwick {

namespace {

constexpr int kRow1 = 0;
constexpr int kRow2 = 1;
constexpr int kRowDiff = 2;
// The row numbers index the four widgets created in the constructor; a new row also needs that
// count and the loops over r in reload changed.
constexpr int kRowTimes = 3;

// Stricter than VCW_SharedData::is_ready, which looks at the grid alone: here the volume must also
// be valid and hold data. The null tests come first because the later terms dereference the
// pointers.
bool usable(const std::shared_ptr<CompressedVolume>& v)
{
    return v && v->m_valid && v->data() && v->m_grid && v->m_grid->m_valid;
}

std::shared_ptr<PR_Points> line(const QColor& colour, int width)
{
    auto points = std::make_shared<PR_Points>();
    points->m_symbols = false;
    points->m_connect = true;
    points->m_pen = QPen(colour, width);
    return points;
}

// Null stays null, so a volume that lacks one of the section arrays leaves the section marked as
// not present instead of failing in clone.
template <class A>
std::shared_ptr<A> copyOf(const std::shared_ptr<A>& a)
{
    return a ? a->clone() : nullptr;
}

}  // namespace

VCW_ProfileWidget::VCW_ProfileWidget(bool, int number, std::shared_ptr<VCW_SharedData> data)
    : VCW_ChildWidget(number, std::move(data))
{
    m_kind = "Profile";
    setObjectName(QStringLiteral("VCW_ProfileWidget"));
    m_clickUIH = std::make_shared<MouseClickUIH>();
    m_moveUIH = std::make_shared<MouseMoveUIH>();
    connect(m_clickUIH.get(), &UIH::userEvent, this, &VCW_ProfileWidget::handleMap_MouseClick);
    connect(m_moveUIH.get(), &UIH::userEvent, this, &VCW_ProfileWidget::handleMap_MouseMove);
    m_screenCapper = std::make_shared<ScreenCapper>(this);

    BoxLayoutWidget* row = addHBoxLayoutWidget(0, 3, 3);
    m_comboPlane = new QComboBox;
    m_comboPlane->addItems({QStringLiteral("Inline"), QStringLiteral("Crossline")});
    // Connected after addItems, so the index change caused by filling the combo box does not reach
    // handle_plane while the other widgets are still null.
    connect(m_comboPlane, &QComboBox::currentIndexChanged, this, &VCW_ProfileWidget::handle_plane);
    row->addWidget(m_comboPlane, 0);
    m_editLine = row->addLineEdit(QStringLiteral("40000"), 0, this, SLOT(handle_ic()));
    m_labelRange = row->addLabel(QString(), 0, Qt::AlignCenter);
    row->addSpacing(30);
    BoxLayoutWidget* time = row->addHBoxLayoutWidget(0, 0, 3);
    time->addLabel(QStringLiteral("Time:"));
    m_radioMove = time->addRadioButton(QStringLiteral("Move"));
    m_radioClick = time->addRadioButton(QStringLiteral("Click"));
    m_radioMove->setChecked(true);
    m_checkDifference = row->addCheckBox(QStringLiteral("Difference"), 0, this, SLOT(reload_time()));
    row->addStretch(10);
    row->addToolButton(QIcon(QStringLiteral(":Images/Camera.png")), QStringLiteral("Screen shot"), 0,
                       m_screenCapper.get(), SLOT(screenshot_justclip()));
    Tools_Qt::adjustFontSize(row, -1, true);

    m_rows = new Painter_HorizontalWidgets(nullptr, 4);
    m_rows->setWidgetOption(true);
    m_rows->setLabelsVisible(true);
    m_rows->setAxisTitle(QStringLiteral("Crossline"));
    addWidget(m_rows, 10);

    // From here on slots may draw: every widget that reload touches exists. The direct call to
    // handle_data_changed is needed because volumes set before this panel was built will not emit
    // changed for it again.
    m_busy = false;
    connect(m_data.get(), &VCW_SharedData::changed, this, &VCW_ProfileWidget::handle_data_changed);
    handle_data_changed();
    connect(m_data.get(), &VCW_SharedData::mousemove, this, &VCW_ProfileWidget::handle_mouse_move);
    connect(m_data.get(), &VCW_SharedData::mouseclick, this, &VCW_ProfileWidget::handle_mouse_click);
}

VCW_ProfileWidget::~VCW_ProfileWidget() = default;

// Tests against 1 rather than for 0, so a combo box without a selection (index -1) counts as
// inline.
bool VCW_ProfileWidget::inlinePlane() const { return m_comboPlane->currentIndex() != 1; }

// Walks each column downward and adds time node by node, with index j matched to elevation top -
// (j - 1) * dz. With top 1000, dz 100, surface 950, h 700 and 2000 everywhere, the nodes used are
// 900, 800 and 700: 50/2000 + 100/2000 + 100/2000 = 0.125 s, returned as 125 ms. The result is
// empty only for null values or no columns, which reload_time takes as nothing to plot.
std::vector<double> VCW_ProfileWidget::travel_times_to_elevation(double h, double top, double dz,
                                                                 const std::shared_ptr<Array_Float_1D>& surface,
                                                                 const std::shared_ptr<Array_Float_2D>& values,
                                                                 const std::shared_ptr<Array_Bool_1D>& columns)
{
    std::vector<double> out;
    if (!values) return out;
    out.assign(static_cast<size_t>(std::max(0, values->length1)), 0.0);
    const int32_t n = values->length2;
    if (n < 2) return out;
    // An h above the first sample is treated as top, so the summation never looks for nodes above
    // the section.
    const double floor = std::min(top, h);
    for (int32_t c = 0; c < values->length1; ++c) {
        if (!columns || !columns->get(c) || !surface) continue;
        const double s = surface->get(c);
        const float* v = values->m_data[c];
        double t = 0.0;
        bool first = true;
        for (int32_t j = 1; j < n; ++j) {
            const double e = top - (j - 1) * dz;
            // Only nodes strictly below the surface and at or above the reference elevation count;
            // with h 750 and nodes at 800 and 700 the sum ends at 800. Written as negations so
            // that a NaN surface skips every node and leaves the column at 0.
            if (!(s > e) || !(floor <= e)) continue;
            if (first) {
                // A sample without a usable velocity ends the column's sum.
                if (!(v[j] > 0.0f)) break;
                // The stretch from the surface to the first node below it is shorter than or equal
                // to a full interval in the usual case and has no usable node above, so that
                // node's velocity alone is applied.
                t = (s - e) / v[j];
                first = false;
            } else {
                // Later intervals use the mean of the two bounding nodes, for example 1800 and
                // 2200 give 2000. A mean that is not positive, or is NaN, stops the column, and
                // the time summed so far is kept.
                const double mean = (static_cast<double>(v[j - 1]) + v[j]) * 0.5;
                if (!(mean > 0.0)) break;
                t += dz / mean;
            }
        }
        out[static_cast<size_t>(c)] = 1000.0 * t;
    }
    return out;
}

void VCW_ProfileWidget::handle_data_changed()
{
    // An unusable first volume leaves m_busy set on return, so handle_plane and reload do nothing
    // until a later changed signal brings a usable one.
    m_busy = true;
    m_hasData = false;
    if (!m_data || !usable(m_data->m_volume1)) return;
    m_hasData = true;
    const auto& g = *m_data->m_volume1->m_grid;
    m_inline = (g.minInline() + g.maxInline()) / 2;
    m_crossline = (g.minCrossline() + g.maxCrossline()) / 2;
    m_busy = false;
    handle_plane();
}

void VCW_ProfileWidget::handle_plane()
{
    if (m_busy || !m_hasData) return;
    const auto& g = *m_data->m_volume1->m_grid;
    if (inlinePlane()) {
        m_labelRange->setText(QStringLiteral(" Range: %1 - %2").arg(g.minInline()).arg(g.maxInline()));
        // Each plane remembers its own line, so switching back and forth returns to the previous
        // one, clamped in case it lies outside the current grid.
        m_inline = std::clamp(m_inline, g.minInline(), g.maxInline());
        m_editLine->setText(QString::number(m_inline));
    } else {
        m_labelRange->setText(QStringLiteral(" Range: %1 - %2").arg(g.minCrossline()).arg(g.maxCrossline()));
        m_crossline = std::clamp(m_crossline, g.minCrossline(), g.maxCrossline());
        m_editLine->setText(QString::number(m_crossline));
    }
    reload();
}

void VCW_ProfileWidget::handle_ic() { reload(); }

void VCW_ProfileWidget::handle_display() { reload(); }

void VCW_ProfileWidget::lock_range() {}

void VCW_ProfileWidget::handle_mouse_move() {}

// Follows a click made in any panel by moving to the clicked line. A click on this panel's own
// section passes its current line back unchanged, and reload wrote that line into the edit field,
// so the comparison avoids a needless reload.
void VCW_ProfileWidget::handle_mouse_click()
{
    if (!m_data || !m_data->is_ready()) return;
    const int before = Tools_Qt::readInt(m_editLine, -99999999);
    const int32_t now = inlinePlane() ? m_data->m_click_inline : m_data->m_click_crossline;
    m_editLine->setText(QString::number(now));
    if (now != before) reload();
}

// Rebuilds everything from the line number in the edit field. The old sections are dropped first,
// so an early return or a failed extraction leaves none behind for reload_time to use.
void VCW_ProfileWidget::reload()
{
    if (m_busy || !m_hasData) return;
    m_section1 = Section();
    m_section2 = Section();
    for (int r = 0; r < 4; ++r) {
        m_rows->clearRenderables(r);
        m_rows->clearOverlays(r);
        m_rows->clearUIH(r);
    }
    const auto v1 = m_data->m_volume1;
    if (!v1 || !v1->m_grid) {
        m_rows->unzoom();
        return;
    }
    // The name is set before the usable test, so a volume with a grid but no usable data is still
    // labelled.
    label_setText_blue(m_rows->label(kRow1), QString::fromStdString(v1->m_name));
    if (!usable(v1)) {
        m_rows->unzoom();
        return;
    }
    const auto v2 = m_data->m_volume2_converted;
    bool second = false;
    if (v2 && v2->m_grid) {
        label_setText_blue(m_rows->label(kRow2),
                           QString::fromStdString(m_data->m_volume2 ? m_data->m_volume2->m_name : v2->m_name));
        second = usable(v2);
    }
    label_setText_blue(m_rows->label(kRowDiff), QStringLiteral("Velocity difference"));
    const int32_t number = Tools_Qt::readInt(m_editLine, 0);
    for (int r = 0; r < 4; ++r) {
        m_rows->setScaleMethod(r, 1);
        m_rows->setLabel(r, QStringLiteral("Elevation"));
    }
    m_rows->setLabel(kRowTimes, QStringLiteral("Travel time"));

    const bool alongInline = inlinePlane();
    // The section calls leave their result in members of the shared volume, which another panel
    // may refill for a different line; clones keep this panel's section independent. All four
    // arrays are required, since drawing, differencing and timing use them without further checks.
    const auto take = [alongInline](CompressedVolume& v, Section& s) {
        s.values = copyOf(alongInline ? v.m_inline_values : v.m_crossline_values);
        s.valid = copyOf(alongInline ? v.m_inline_below : v.m_crossline_below);
        s.columns = copyOf(alongInline ? v.m_inline_columns : v.m_crossline_columns);
        s.surface = copyOf(alongInline ? v.m_inline_surface : v.m_crossline_surface);
        s.present = s.values && s.valid && s.columns && s.surface;
    };
    if (alongInline) {
        m_rows->setAxisTitle(QStringLiteral("Crossline"));
        if (v1->section_at_inline(number)) {
            // The line the volume reports is taken over, and the second volume is asked for that
            // same line so that both sections can be compared cell by cell. If extraction fails,
            // the previous line stays in force.
            m_inline = v1->m_section_inline;
            take(*v1, m_section1);
        }
        if (second && v2->section_at_inline(m_inline)) take(*v2, m_section2);
        // Column 0 lies on the lowest line of the crossing direction, so column c is plotted at
        // m_origin + c.
        m_origin = v1->m_grid->minCrossline();
    } else {
        m_rows->setAxisTitle(QStringLiteral("Inline"));
        if (v1->section_at_crossline(number)) {
            m_crossline = v1->m_section_crossline;
            take(*v1, m_section1);
        }
        if (second && v2->section_at_crossline(m_crossline)) take(*v2, m_section2);
        m_origin = v1->m_grid->minInline();
    }
    // Shows the line really in use, which replaces a number that could not be extracted.
    m_editLine->setText(QString::number(alongInline ? m_inline : m_crossline));
    // The first volume's vertical axis serves both sections, which relies on the second being the
    // converted volume.
    m_top = v1->m_first;
    m_dz = v1->m_interval;

    const auto draw = [this](int row, const std::shared_ptr<Array_Float_2D>& values,
                             const std::shared_ptr<Array_Bool_2D>& mask, bool symmetric) {
        auto r = std::make_shared<PR_Array2D>(values, m_origin, m_top, 1.0, -m_dz);
        // flipMask works on a clone, so the section's valid array keeps its meaning for the
        // difference computed below.
        r->m_cellMask = mask->clone();
        r->flipMask();
        r->m_symmetric = symmetric;
        m_rows->addRenderable(row, r, 1000);
    };
    if (m_section1.present) draw(kRow1, m_section1.values, m_section1.valid, false);
    if (m_section2.present) draw(kRow2, m_section2.values, m_section2.valid, false);
    if (m_section1.present && m_section2.present) {
        // First minus second: 1900 against 2100 gives -200. Cells not valid in both sections still
        // hold the first volume's value, so the mask, which starts all false, must be drawn with
        // the array.
        auto diff = m_section1.values->clone();
        auto mask = std::make_shared<Array_Bool_2D>(diff->length1, diff->length2);
        mask->fill(false);
        const auto& a = *m_section1.valid;
        const auto& b = *m_section2.valid;
        const auto& bv = *m_section2.values;
        // The smallest extent of all arrays bounds the loops, so sections of unequal size are
        // compared only where they overlap.
        const int32_t n1 = std::min({diff->length1, a.length1, b.length1, bv.length1});
        const int32_t n2 = std::min({diff->length2, a.length2, b.length2, bv.length2});
        for (int32_t c = 0; c < n1; ++c)
            for (int32_t k = 0; k < n2; ++k) {
                if (!a.m_data[c][k] || !b.m_data[c][k]) continue;
                diff->m_data[c][k] -= bv.m_data[c][k];
                mask->m_data[c][k] = true;
            }
        draw(kRowDiff, diff, mask, true);
    }
    m_rows->unzoom();
    m_rows->addUIH(m_clickUIH);
    m_rows->addUIH(m_moveUIH);
    reload_time();
}

// Recomputes only the fourth row from the stored sections, which lets mouse movement update it
// without extracting them again.
void VCW_ProfileWidget::reload_time()
{
    m_rows->clearRenderables(kRowTimes);
    m_rows->clearOverlays(kRowTimes);
    // Called after reload has added the mouse handlers, this takes them off the time row, where
    // WorldY would be a time and not an elevation.
    m_rows->clearUIH(kRowTimes);
    if (m_busy || !m_hasData) return;
    // A cursor above the section is brought down to its top: 1200 with m_top 1000 gives 1000,
    // which the title then shows too.
    const double h = std::min(m_radioClick->isChecked() ? m_clickElevation : m_moveElevation, m_top);
    m_section1.times.clear();
    m_section2.times.clear();
    if (m_section1.present)
        m_section1.times =
            travel_times_to_elevation(h, m_top, m_dz, m_section1.surface, m_section1.values, m_section1.columns);
    if (m_section2.present)
        m_section2.times =
            travel_times_to_elevation(h, m_top, m_dz, m_section2.surface, m_section2.values, m_section2.columns);

    const QString hText = QString::number(h, 'g', 6);
    if (!m_checkDifference->isChecked()) {
        auto legend = std::make_shared<PR_Legend>();
        const auto add = [&](const std::vector<double>& times, const QColor& colour, const std::string& name) {
            if (times.empty()) return;
            auto l = line(colour, 2);
            // A time of 0 marks a column without a result, so times within 0.001 ms of it get no
            // point. The test is on the size, and the column index still advances, so the
            // remaining points keep their line numbers.
            for (size_t c = 0; c < times.size(); ++c)
                if (std::fabs(times[c]) > 0.001) l->addPoint(m_origin + static_cast<double>(c), times[c]);
            m_rows->addRenderable(kRowTimes, l, 1000);
            legend->m_names.push_back(QString::fromStdString(name));
            legend->m_colors.push_back(colour);
            legend->m_widths.push_back(2.0f);
        };
        add(m_section1.times, QColor(0, 0, 255), m_data->m_volume1 ? m_data->m_volume1->m_name : std::string());
        add(m_section2.times, QColor(255, 0, 0), m_data->m_volume2 ? m_data->m_volume2->m_name : std::string());
        m_rows->addRenderable(kRowTimes, legend, 1000);
        label_setText_blue(m_rows->label(kRowTimes), QStringLiteral("Travel times to elevation ") + hText);
    } else {
        // A difference needs both sections; with one missing, the row shows just its title and
        // axis lines.
        if (!m_section1.times.empty() && !m_section2.times.empty()) {
            auto l = line(QColor(0, 0, 0), 2);
            const size_t n = std::min(m_section1.times.size(), m_section2.times.size());
            for (size_t c = 0; c < n; ++c)
                if (std::fabs(m_section1.times[c]) > 0.001 && std::fabs(m_section2.times[c]) > 0.001)
                    l->addPoint(m_origin + static_cast<double>(c), m_section1.times[c] - m_section2.times[c]);
            m_rows->addRenderable(kRowTimes, l, 1000);
        }
        label_setText_blue(m_rows->label(kRowTimes), QStringLiteral("Travel time difference to elevation ") + hText);
    }
    m_rows->addOverlay(kRowTimes, std::make_shared<PR_AxisLines>(true, false), 111);
    m_rows->setScaleMethod(kRowTimes, 1);
    m_rows->setLabel(kRowTimes, QStringLiteral("Time"));
    m_rows->unzoom();
}

void VCW_ProfileWidget::handleMap_MouseClick(UIH*)
{
    if (!m_data) return;
    // On an inline section the horizontal axis counts crosslines, and the other way round.
    // Clamping before rounding keeps the result within int32: 1200.4 becomes 1200, 5e9 becomes
    // 2000000000.
    const auto lineNumber = static_cast<int32_t>(std::lround(std::clamp(m_clickUIH->WorldX, -2.0e9, 2.0e9)));
    if (inlinePlane())
        m_data->setClickLines(m_inline, lineNumber);
    else
        m_data->setClickLines(lineNumber, m_crossline);
    // The mouseclick slots have already run by now, so the time row needs its own refresh to use
    // the new elevation.
    m_clickElevation = m_clickUIH->WorldY;
    if (m_radioClick->isChecked()) reload_time();
}

void VCW_ProfileWidget::handleMap_MouseMove(UIH*)
{
    if (!m_data) return;
    const auto lineNumber = static_cast<int32_t>(std::lround(std::clamp(m_moveUIH->WorldX, -2.0e9, 2.0e9)));
    if (inlinePlane())
        m_data->setMoveLines(m_inline, lineNumber);
    else
        m_data->setMoveLines(lineNumber, m_crossline);
    m_moveElevation = m_moveUIH->WorldY;
    // In click mode the elevation is still recorded, but the time row stays at the clicked one.
    if (m_radioMove->isChecked()) reload_time();
}

}  // namespace Tarnwick
