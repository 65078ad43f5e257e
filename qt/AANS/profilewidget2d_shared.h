/*
 * Builds the controls, map and stacked sections of a 2-D profile window and carries table data
 * into the sections. The build step creates the widgets and placeholder profiles; the table step
 * then fetches a table with its arrays, refills the lists and ends by calling w.reload(). The
 * reload body sorts one array into each row's profile and gives that profile to a new renderable,
 * which the mouse handler later searches. State lives in the widget passed as w, so the build step
 * must run before the others, which use its combos and plots unchecked.
 */
#pragma once

// The layout and slot bodies the AANS and VNS 2-D profile widgets share.
// Included only by their two sources; W is either widget.

#include "qt/AANS/aansprofilewidget2d.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/widgets.h"
#include "qt/Refraction/refractionmapwidget.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/tools_qt.h"

#include <QCheckBox>
#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>

#include <type_traits>

namespace Tarnwick {

// A null table gives an empty list, so the caller can clear its combos the same way with or
// without a table.
inline QStringList profileWidget2D_columns(const std::shared_ptr<Table>& table)
{
    QStringList out;
    if (!table) return out;
    for (int32_t c = 0; c < table->column_count(); ++c) out << QString::fromStdString(table->column_name(c));
    return out;
}

// The sort controls and map on the left, the two stacked sections with their
// toolbars on the right.
template <class W>
void profileWidget2D_build(W& w)
{
    using Profile = std::decay_t<decltype(*w.m_profiles[0])>;
    auto* left = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    left->addLabel(QStringLiteral("<font color=blue>NOTE - use the horizontal axis to scroll/zoom</font>"), 0,
                   Qt::AlignCenter);
    left->addSpacing(20);
    GridLayoutWidget* grid = left->addGridLayoutWidget(0);
    grid->addPushButton(QStringLiteral("Reload table profile data"), 0, 1, &w, SLOT(reload_table_data()));
    w.m_primary = grid->addLabeledComboStringList(QStringLiteral("Primary sort:"), 1, &w, SLOT(reload()));
    w.m_secondary = grid->addLabeledComboStringList(QStringLiteral("Secondary sort:"), 2, &w, SLOT(reload()));
    left->addSpacing(50);
    // The map needs a merge. Without one, a stretch of the same factor fills the space and keeps
    // the controls at the top.
    if (w.m_merge)
        left->addWidget(new RefractionMapWidget(w.m_merge, w.m_model, true, false, w.m_merge->gather_order()), 10);
    else left->addStretch(10);

    w.m_plots = new Painter_HorizontalWidgets(nullptr, W::kRows);
    w.m_plots->setToolbarsVisible(true);
    // These starting names come from the model; profileWidget2D_reloadCombo later replaces them
    // with the keys of the loaded arrays.
    const QStringList names = w.m_model ? Tools_Qt::toStringList(w.m_model->threeD_names()) : QStringList();
    for (int r = 0; r < W::kRows; ++r) {
        BoxLayoutWidget* bar = w.m_plots->toolbar(r);
        bar->addLabel(QStringLiteral("Attribute"), 0);
        w.m_attribute[r] = bar->addComboStringList(10, &w, SLOT(reload()));
        w.m_attribute[r]->setMaximumWidth(300);
        w.m_attribute[r]->setStrings(names);
        bar->addPushButton(QStringLiteral("Reload plot"), 0, &w, SLOT(reload()));
        w.m_showNodes[r] = bar->addCheckBox(QStringLiteral("Show nodes"), 0, &w, SLOT(reload()));
        w.m_waterBottom[r] = bar->addCheckBox(QStringLiteral("Water bottom"), 0, &w, SLOT(reload()));
        w.m_gridLines[r] = bar->addCheckBox(QStringLiteral("Grid lines"), 0, &w, SLOT(reload()));
        w.m_logScale[r] = bar->addCheckBox(QStringLiteral("Log scale (Count or Weight only)"), 0, &w, SLOT(reload()));
        bar->addStretch(10);
        // Each row owns a separate profile, which must not be null because the reload fills it in
        // place through this pointer.
        w.m_profiles[r] = Profile::placeholder();
    }
    // One handler object serves every row. It is only connected here; the reload attaches it to
    // the plots.
    w.m_mouseMove = std::make_shared<MouseMoveUIH>();
    QObject::connect(w.m_mouseMove.get(), SIGNAL(userEvent(UIH*)), &w, SLOT(handleUIH_MouseMove(UIH*)));

    w.addWidget(left);
    w.addWidget(w.m_plots);
    w.setStretchFactor(0, 0);
    w.setStretchFactor(1, 10);
}

// Reads the shot or station table and its profile arrays, then refills the
// attribute and sort lists (LineNumber / PointNumber first) and the plots.
template <class W>
void profileWidget2D_reloadTableData(W& w, const char* label)
{
    if (!w.m_model) return;
    // A table name other than "Station" selects the shot table.
    w.m_table = w.m_tableName == "Station" ? w.m_model->table_station() : w.m_model->table_shot();
    Stopwatch watch;
    // With no table the arrays become empty instead of keeping the previous ones, so the reload
    // takes its early exit and leaves the sections blank.
    w.m_arrays = w.m_table ? w.m_model->profile_table(w.m_table) : decltype(w.m_arrays){};
    elapsed_print_millisec(watch, label);
    w.m_attributes.clear();
    for (const auto& [name, array] : w.m_arrays) w.m_attributes.push_back(name);
    w.reloadCombo();
    const QStringList columns = profileWidget2D_columns(w.m_table);
    // Both sort combos are wired to reload(), so they are marked as reloading while their lists
    // change. The one call at the end then draws with both selections in place.
    w.m_primary->m_reloading = true;
    w.m_secondary->m_reloading = true;
    w.m_primary->clear();
    w.m_primary->setStrings(columns);
    w.m_primary->selectText(QStringLiteral("LineNumber"));
    w.m_secondary->clear();
    w.m_secondary->setStrings(columns);
    w.m_secondary->selectText(QStringLiteral("PointNumber"));
    w.m_primary->m_reloading = false;
    w.m_secondary->m_reloading = false;
    w.reload();
}

// Every row offers the same names. They are the keys of m_arrays, so the text chosen here can be
// looked up directly in the reload.
template <class W>
void profileWidget2D_reloadCombo(W& w)
{
    const QStringList names = Tools_Qt::toStringList(w.m_attributes);
    for (ComboStringList* c : w.m_attribute) c->setStrings(names);
}

// Rebuilds both sections from the current attributes and sort columns.
// prepare(row, renderable) completes a section's renderable after its profile
// is filled; a section it returns false for stays empty.
template <class W, class Prepare>
void profileWidget2D_reload(W& w, Prepare prepare)
{
    using Renderable = std::decay_t<decltype(*w.m_renderables[0])>;
    // Clearing comes before the early exit, so a missing table shows empty sections, not stale
    // ones. The reset renderables also make the mouse handler return early.
    for (int r = 0; r < W::kRows; ++r) {
        w.m_plots->clearRenderables(r);
        w.m_plots->clearOverlays(r);
        w.m_plots->clearUIH(r);
        w.m_renderables[r].reset();
    }
    if (!w.m_table || w.m_arrays.empty()) {
        w.m_plots->unzoom();
        return;
    }
    // The sort columns are read once for all rows, which keeps the stacked sections in the same
    // horizontal order.
    const std::string primary = w.m_primary->currentText().toStdString();
    const std::string secondary = w.m_secondary->currentText().toStdString();
    for (int r = 0; r < W::kRows; ++r) {
        w.m_plots->setScaleMethod(r, 1);
        const std::string name = w.m_attribute[r]->currentText().toStdString();
        const auto found = w.m_arrays.find(name);
        // A name without an array skips only this row; its renderable stays null and the remaining
        // rows are still filled.
        if (found == w.m_arrays.end() || !found->second) continue;
        profileTable_fill(*w.m_profiles[r], *w.m_table, *found->second, primary, secondary);
        auto renderable = std::make_shared<Renderable>();
        // The renderable shares the row's profile and does not copy it. The next fill changes the
        // same object, which is why the old renderable was removed from the plot first.
        renderable->m_entries = w.m_profiles[r];
        if (!prepare(r, *renderable)) continue;
        // The log box counts only for two attributes: ticked with "Count" it gives a log scale,
        // ticked with another name it has no effect.
        renderable->m_logScale = (name == "Count" || name == "Weight") && w.m_logScale[r]->isChecked();
        renderable->m_showWaterBottom = w.m_waterBottom[r]->isChecked();
        w.m_plots->addRenderable(r, renderable, 0);
        w.m_renderables[r] = renderable;
        if (w.m_gridLines[r]->isChecked()) w.m_plots->addOverlay(r, std::make_shared<PR_AxisLines>(true, false), 0);
        if (Painter_HorizontalWidgets_Row* row = w.m_plots->m_rows[static_cast<size_t>(r)])
            if (row->m_vAxis) row->m_vAxis->m_title = QStringLiteral("Elevation");
    }
    // The handlers were cleared at the top, so the shared one is added again on each reload, also
    // to rows that were skipped above.
    for (Painter_HorizontalWidgets_Row* row : w.m_plots->m_rows)
        if (row && row->m_plot) row->m_plot->addUIH(w.m_mouseMove);
    w.m_plots->unzoom();
}

// Sends the map the position of the point under the mouse in the top section.
template <class W>
void profileWidget2D_mouseMove(W& w)
{
    // Null when the top row was skipped in the last reload, in which case the map is sent nothing.
    const auto& first = w.m_renderables[0];
    if (!first || !first->m_entries) return;
    first->selectNearest(w.m_mouseMove->ScreenX);
    // The index is checked against the profile's present size before use: with 10 entries only 0
    // to 9 pass.
    if (!first->m_found || first->m_foundIndex < 0 ||
        first->m_foundIndex >= static_cast<int>(first->m_entries->m_entries.size()))
        return;
    const auto& e = first->m_entries->m_entries[static_cast<size_t>(first->m_foundIndex)];
    Q_EMIT Messenger::instance().ipc_mouseMove_XY(e->m_easting, e->m_northing);
}

}  // namespace Tarnwick
