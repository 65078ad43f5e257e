/*
 * Shows one stored surface-wave inversion as a coloured attribute map over a depth section, and
 * lets the user edit, export and clone it. Control runs down a chain: reload_solutions fills the
 * list, load_inversion reads the chosen entry into m_collection and grids it, reload_plot draws
 * the map, and handle_new_line samples the section. Controls enter this chain at the step they
 * affect. Mouse gestures that set a line or polygon change the shared model first and send a
 * message, and handle_message then redraws. The chain stays idle while m_constructing is set.
 */
#include "qt/SWI/swi_mdi_inversionsolutionwidget.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_dispersioncurvecomputer.h"
#include "data/SWI/swi_inversion.h"
#include "data/SWI/swi_model.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/datastore.h"
#include "data/Shared/line.h"
#include "data/Shared/polygon.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Graphics/colorwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/SWI/swi_renderables.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_path.h"
#include "qt/Shared/tools_qt.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QIcon>
#include <QLineEdit>

#include <charconv>
#include <iostream>
#include <string>

namespace Tarnwick {

namespace {

constexpr int kProfileSamples = 200;
// Grid cells, in model units times the unit factor: loading and edits.
constexpr double kLoadCell = 50.0;
constexpr double kEditCell = 30.0;

// A cleared polygon is an empty object and not null, so the point count is tested as well; fewer
// than 3 points enclose no area.
bool hasPolygon(const SWI_Model& model) { return model.m_polygon && model.m_polygon->pointCount() >= 3; }

std::shared_ptr<PR_Table> pointsOf(const std::shared_ptr<const Table>& table)
{
    auto r = std::make_shared<PR_Table>(table);
    r->m_xColumn = "Easting";
    r->m_yColumn = "Northing";
    r->m_colorByColumn = false;
    r->m_color = QColor(0, 0, 0);
    r->m_symbolSize = 3;
    return r;
}

// A layer value; 0 for a layer the arrays do not hold.
double layerValue(const std::shared_ptr<Array_Double_1D>& a, int32_t i)
{
    // The half space sits at index N, one past the last layer, so an array that stops at N values
    // gives 0 there instead of a read past its end.
    return a && i >= 0 && static_cast<uint64_t>(i) < a->length ? a->m_data[i] : 0.0;
}

// "," and the value as "%f" writes it (six decimals, correctly rounded, in
// every locale).
void appendFixed(std::string& out, double v)
{
    out += ',';
    // The longest finite double in this format takes 317 characters: a sign, 309 digits, the point
    // and 6 decimals. The 400 here leave room to spare.
    char buffer[400];
    const auto r = std::to_chars(buffer, buffer + sizeof(buffer), v, std::chars_format::fixed, 6);
    if (r.ec == std::errc()) out.append(buffer, r.ptr);
    else out += format_c("%f", v);
}

}  // namespace

SWI_MDI_InversionSolutionWidget::SWI_MDI_InversionSolutionWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<SWI_Model>& model, const std::shared_ptr<SWI_DispersionCurveComputer>& computer)
    : QSplitter(Qt::Horizontal), m_merge(merge), m_model(model), m_computer(computer)
{
    setObjectName("SWI_MDI_InversionSolutionWidget");

    // The handlers are made once and kept as members, so the connections below stay valid while
    // load_uih and handle_new_line detach and attach them again.
    m_map_move = std::make_shared<MouseMoveUIH>();
    m_map_click = std::make_shared<MouseClickUIH>();
    m_map_key = std::make_shared<KeyClickUIH>();
    m_map_drag = std::make_shared<LineDragUIH>();
    m_profile_move = std::make_shared<MouseMoveUIH>();
    m_profile_click = std::make_shared<MouseClickUIH>();
    m_polyline = std::make_shared<PolyLineUIH>();
    connect(m_map_move.get(), &UIH::userEvent, this, &SWI_MDI_InversionSolutionWidget::handleMapMove);
    connect(m_map_click.get(), &UIH::userEvent, this, &SWI_MDI_InversionSolutionWidget::handleMapClick);
    connect(m_map_key.get(), &UIH::userEvent, this, &SWI_MDI_InversionSolutionWidget::handleKeyMapClick);
    connect(m_map_drag.get(), &UIH::userEvent, this, &SWI_MDI_InversionSolutionWidget::handleMapLineDrag);
    connect(m_profile_move.get(), &UIH::userEvent, this, &SWI_MDI_InversionSolutionWidget::handleProfileMove);
    connect(m_profile_click.get(), &UIH::userEvent, this, &SWI_MDI_InversionSolutionWidget::handleProfileClick);
    connect(m_polyline.get(), &UIH::userEvent, this, &SWI_MDI_InversionSolutionWidget::handlePolyLine);

    // Options over the colour histogram.
    auto* options = new QSplitter(Qt::Vertical);
    auto* box = new BoxLayoutWidget(new QVBoxLayout, 0, 0);
    GridLayoutWidget* g = box->addGridLayoutWidget(0, 0, 0);
    m_solutions = g->addLabeledComboStringList("Solution", 0, this, SLOT(load_inversion()));
    g->addToolButton(QIcon(":Images/42a.png"), "Reload", 0, 2, this, SLOT(reload_solutions()));
    g->addPushButton("Clone current solution", 1, 1, this, SLOT(clone_solution()));
    g->addLabel(" ", 2, 0);
    // The position in this list is the attribute type that reload_plot, handle_new_line and
    // edit_polygon test by number: 0 and 1 are velocities, 2 is thickness, and 3 to 5 use no
    // layer. An entry added in the middle would shift those tests.
    m_plot_type = g->addLabeledComboStringListItems(
        "Plot type", 3,
        {"Shear velocity", "Compressional velocity", "Layer Thickness", "Average error (velocity units)",
         "Maximum error (velocity units)", "Half space depth"},
        this, SLOT(reload_plot()));
    m_velocity_layer = g->addLabeledComboStringList("Velocity layer", 4, this, SLOT(reload_plot()));
    m_thickness_layer = g->addLabeledComboStringList("Thickness layer", 5, this, SLOT(reload_plot()));
    m_mouse_action = g->addLabeledComboStringListItems(
        "Mouse action", 6,
        {"Left-click to Select seismic", "Drag line to view profile", "Mouse cursor to select seismic",
         "Define polygon"},
        this, SLOT(reload_plot()));
    g->addPushButton("Clear polygon", 7, 1, this, SLOT(polygon_clear()));
    m_cb_sources = g->addCheckBox("Show sources", 8, 1, this, SLOT(reload_plot()));
    m_cb_stations = g->addCheckBox("Show stations", 9, 1, this, SLOT(reload_plot()));
    m_cb_locations = g->addCheckBox("Show analysis locations", 10, 1, this, SLOT(reload_plot()));
    m_cb_locations->setChecked(true);
    m_le_smooth = g->addLabeledLineEdit("Smooth radius (bins)", "4", 11, this, SLOT(reload_plot()));
    m_le_outlier = g->addLabeledLineEdit("Outlier std dev limit", "4", 12, this, SLOT(reload_plot()));
    box->addSpacing(10);
    box->addPushButton("Export solution to CSV file", 0, this, SLOT(export_to_csv()));
    box->addSpacing(20);
    box->addLabel("Editing options for selected attribute", 0);
    BoxLayoutWidget* edits = box->addHBoxLayoutWidget(0);
    edits->addPushButton("Clip", 0, this, SLOT(edit_clip()));
    edits->addPushButton("Polygon", 0, this, SLOT(edit_polygon()));
    edits->addPushButton("Smooth", 0, this, SLOT(edit_smooth()));
    edits->addStretch(10);
    box->addStretch(10);
    Tools_Qt::adjustFontSize(box, -1, true);
    m_histogram = new Painter_ColorHistogram_BoxWidget();
    options->addWidget(box);
    options->addWidget(m_histogram);
    // The histogram keeps a readable share under the options.
    options->setSizes({400, 300});

    // The map over the section.
    auto* plots = new QSplitter(Qt::Vertical);
    m_map = new Painter_CompositeWidget(nullptr, false, true, 10010, 4);
    m_map->m_showTopLabel = true;
    m_map->setHorizontalAxisTitle("Easting");
    m_map->setVerticalAxisTitle("Northing");
    m_map->placeWidgets();
    m_profile = new Painter_CompositeWidget(nullptr, false, true, 10010, 4);
    m_profile->m_showTopLabel = true;
    m_profile->setHorizontalAxisTitle("Distance along profile");
    m_profile->setVerticalAxisTitle("Depth");
    m_profile->placeWidgets();
    plots->addWidget(m_map);
    plots->addWidget(m_profile);

    addWidget(options);
    addWidget(plots);
    setStretchFactor(0, 0);
    setStretchFactor(1, 10);

    m_map->m_plot->m_histogramBox = m_histogram;
    m_histogram->setColorArray(m_map->m_colorArray);

    if (m_model) connect(m_model.get(), &SWI_Model::message, this, &SWI_MDI_InversionSolutionWidget::handle_message);
    // Until here the loading and drawing slots returned at once, because they read widgets that
    // are created after the controls that call them. The flag has to drop before reload_solutions,
    // which would return as well.
    m_constructing = false;
    reload_solutions();
    setMinimumHeight(800);
}

SWI_MDI_InversionSolutionWidget::~SWI_MDI_InversionSolutionWidget() = default;

double SWI_MDI_InversionSolutionWidget::unit_factor() const { return m_model && m_model->isFeet() ? 3.2808 : 1.0; }

// As load_inversion creates a collection just when there is a model, clone_solution can use
// m_model after this test without checking it.
bool SWI_MDI_InversionSolutionWidget::has_solutions() const
{
    return m_collection && m_solutions->count() > 0 && !m_collection->results.empty();
}

void SWI_MDI_InversionSolutionWidget::rebuild_grids(SWI_Inversion_Results_Collection& collection, double cell)
{
    // For a model in feet the load cell of 50 becomes 50 x 3.2808 = 164.04 and the edit cell of 30
    // becomes 98.424, so the ground spacing is the same in either unit.
    const double u = unit_factor();
    collection.interpolate_all_grids(cell * u, u, false);
}

// ============================================================================
// The list, loading and the map
// ============================================================================

void SWI_MDI_InversionSolutionWidget::reload_solutions()
{
    // Rereads the names in the inversions folder and loads the one the list then shows, which is
    // how a new clone gets into the list.
    if (m_constructing || !m_model) return;
    std::vector<std::string> names;
    VelmoraFileSystem::instance().file_list(m_model->path_inversions(), "", names);
    QStringList items;
    for (const auto& n : names) items << QString::fromStdString(n);
    m_solutions->setStrings(items);
    load_inversion();
}

void SWI_MDI_InversionSolutionWidget::load_inversion()
{
    if (m_constructing || !m_model) return;
    // The old map and collection go first, so an empty list leaves nothing of the previous
    // solution for edits or export to work on.
    m_map->m_plot->clearRenderables();
    m_collection.reset();
    if (m_solutions->count() < 1) {
        m_map->mooz();
        return;
    }
    const std::string name = m_solutions->currentText().toStdString();
    m_collection = std::make_shared<SWI_Inversion_Results_Collection>(
        name, m_model->path_inversions().child(name));
    SWI_Inversion_Results_Collection& c = *m_collection;
    const double u = unit_factor();
    c.x_range = std::make_shared<Bounds>();
    c.y_range = std::make_shared<Bounds>();
    c.grids_ready = false;
    // The area comes from the model's gathers, not from the locations that have results, and
    // reaches one load cell beyond the outermost ones: gathers at x = 1000 and 1400 in metres give
    // 950 to 1450. It has to be complete before the grids are built.
    for (const auto& [id, info] : m_model->MapShotGatherInfo) {
        if (!info) continue;
        c.x_range->update(info->x - kLoadCell * u);
        c.x_range->update(info->x + kLoadCell * u);
        c.y_range->update(info->y - kLoadCell * u);
        c.y_range->update(info->y + kLoadCell * u);
    }
    Stopwatch watch;
    rebuild_grids(c, kLoadCell);
    elapsed_print_millisec(watch, "SWI_MDI_InversionSolutionWidget::load_inversion() interpolate_all_grids");

    QStringList velocity, thickness;
    // The list index doubles as the layer index, from 0. With N = 3 the velocity list gets Layer 1
    // to Layer 3 and, at index 3, the half space. The thickness list is copied before that last
    // entry is added, since the half space has no thickness.
    for (int32_t i = 1; i <= c.N; ++i) velocity << QString("Layer %1").arg(i);
    thickness = velocity;
    velocity << "Half space";
    m_velocity_layer->setStrings(velocity);
    m_thickness_layer->setStrings(thickness);
    reload_plot();
}

void SWI_MDI_InversionSolutionWidget::reload_plot()
{
    // Redraws the map from the present controls and then the section. Without a loaded collection
    // it stops at an empty map.
    if (m_constructing) return;
    m_map->m_plot->clearRenderables();
    m_map->clearRenderables();
    m_map->m_showTopLabel = true;
    m_map->placeWidgets();
    m_map->m_topLabel->clear();
    if (!m_collection || m_solutions->count() < 1) {
        m_map->mooz();
        m_map->repaintPlot();
        return;
    }
    const int type = m_plot_type->currentIndex();
    // A layer list is enabled just when the attribute uses it, so types 3 to 5 disable both.
    m_velocity_layer->setEnabled(type == 0 || type == 1);
    m_thickness_layer->setEnabled(type == 2);
    // Typed values are held to a range before they reach the map: 1 to 50 bins for smoothing and
    // 0.5 to 10 standard deviations for outliers, so an entry of 80 bins acts as 50.
    const int smooth = Tools_Qt::readIntClamped(m_le_smooth, 10, 1, 50);
    const double outlier = Tools_Qt::readDoubleClamped(m_le_outlier, 2.0, 0.5, 10.0);

    auto map = std::make_shared<SWI_InversionCollection_PR>(m_model, m_collection, type,
                                                            m_velocity_layer->currentIndex(),
                                                            m_thickness_layer->currentIndex(), smooth, outlier);
    map->m_showLocations = m_cb_locations->isChecked();
    m_map->addRenderable(map, 1000);

    QString title = m_plot_type->currentText();
    if (type == 0 || type == 1) title += ", " + m_velocity_layer->currentText();
    if (type == 2) title += ", " + m_thickness_layer->currentText();
    label_setText_black(m_map->m_topLabel, title);
    m_map->setColorBarTitle(m_plot_type->currentText());

    if (m_merge && m_cb_sources->isChecked()) m_map->addRenderable(pointsOf(m_merge->shot_table()), 1000);
    if (m_merge && m_cb_stations->isChecked()) m_map->addRenderable(pointsOf(m_merge->station_table()), 1000);
    reload_overlay();
    m_map->m_viewport2D->setScaleMethod(Viewport2D_EqualAspect);
    m_map->mooz();
    // Attaching the handlers on each full reload is how a new mouse action takes effect. The
    // section is redone too, because the plot type decides whether it shows Vs or Vp.
    load_uih();
    handle_new_line();
}

void SWI_MDI_InversionSolutionWidget::load_uih()
{
    m_map->resetUIHs();
    // The move handler is attached in each mode and handleMapMove itself checks for mode 2, which
    // is why that mode has no case below.
    m_map->addUIH(m_map_move);
    switch (m_mouse_action->currentIndex()) {
        case 0: m_map->addUIH(m_map_click); break;
        case 1: m_map->addUIH(m_map_drag); break;
        case 3:
            // Drops the points of an unfinished polygon, so a reload in this mode starts a new
            // drawing.
            m_polyline->reset();
            m_map->addUIH(m_polyline);
            break;
        default: break;
    }
}

void SWI_MDI_InversionSolutionWidget::reload_overlay()
{
    m_map->clearRenderables();
    // The line is this widget's copy, while the polygon is read from the model; handle_new_line
    // therefore renews the copy before it calls here.
    if (m_line) {
        auto lines = std::make_shared<PR_LineCollection>();
        lines->m_pen = solidPen(QColor(0, 0, 0), 3);
        lines->addLine(m_line);
        m_map->addOverlay(lines, 0);
    }
    if (m_model && hasPolygon(*m_model)) m_map->addOverlay(std::make_shared<PR_Polygon>(m_model->m_polygon), 0);
}

void SWI_MDI_InversionSolutionWidget::handle_overlay() {}

void SWI_MDI_InversionSolutionWidget::handle_new_line()
{
    if (m_constructing || !m_model) return;
    m_profile->resetUIHs();
    m_profile->m_plot->clearRenderables();
    m_map->clearRenderables();
    // A copy keeps the section, the overlay and the cursor mapping in profile_point on the same
    // line until the next call, even if the model's line changes in the meantime.
    m_line = m_model->m_line ? m_model->m_line->clone() : nullptr;
    if (!has_solutions() || !m_line) {
        m_profile->mooz();
        m_profile->repaintPlot();
        return;
    }
    Stopwatch watch;
    // The samples are stored in the collection and the renderable made next takes them from there,
    // so the sampling comes first.
    m_collection->profile_along_line(m_line, kProfileSamples);
    elapsed_print_microsec(watch, "SWI_InversionSolutionWidget::handle_new_line()");
    auto section = std::make_shared<SWI_InversionCollectionProfile_PR>(m_model, m_collection);
    // Plot type 1 shows Vp; the thickness, misfit and depth plots fall back to Vs.
    section->m_showShear = m_plot_type->currentIndex() != 1;
    m_profile->addRenderable(section, 1000);
    m_profile->m_viewport2D->setScaleMethod(Viewport2D_Up);
    m_profile->mooz();
    m_profile->addUIH(m_profile_click);
    m_profile->addUIH(m_profile_move);
    m_profile->repaintPlot();
    reload_overlay();
    m_map->repaintPlot();
}

void SWI_MDI_InversionSolutionWidget::handle_message()
{
    if (m_constructing || !m_model) return;
    // A message without a code reads as -999 and is ignored. A new line (0) needs just the section
    // and overlay, while 3 and 9 rebuild the map and, through it, the section.
    switch (m_model->m_message->value_get_int("Message", -999)) {
        case 0:
            handle_new_line();
            break;
        case 3:
        case 9:
            reload_plot();
            break;
        default:
            break;
    }
}

// ============================================================================
// The mouse
// ============================================================================

void SWI_MDI_InversionSolutionWidget::handleMapClick(UIH*)
{
    if (m_constructing || !m_model) return;
    // The Shift state comes from the event data when the handler holds any, otherwise from the
    // handler's own flag.
    const bool shift = m_map_click->m_data ? m_map_click->m_data->ShiftPressed : m_map_click->ShiftPressed;
    m_model->select_nearest_supergather(m_map_click->WorldX, m_map_click->WorldY, shift);
}

void SWI_MDI_InversionSolutionWidget::handleMapMove(UIH*)
{
    if (m_constructing || !m_model || m_mouse_action->currentIndex() != 2) return;
    m_model->select_nearest_supergather(m_map_move->WorldX, m_map_move->WorldY, false);
}

void SWI_MDI_InversionSolutionWidget::handleKeyMapClick(UIH*) {}

void SWI_MDI_InversionSolutionWidget::handleMapLineDrag(UIH*)
{
    if (m_constructing || !m_model) return;
    // The line is taken at the end of a drag; reports during the drag and plain clicks leave the
    // model as it is.
    if (m_map_drag->Dragging || m_map_drag->Click) return;
    m_model->m_line = m_map_drag->segment();
    // Interpolations kept for the old line are dropped before message 0 goes out, because
    // receivers of that message redraw along the new line.
    m_model->line_interpolations_reset();
    m_model->send_message(0);
}

void SWI_MDI_InversionSolutionWidget::handlePolyLine(UIH*)
{
    if (m_constructing || !m_model || m_polyline->Picking || m_polyline->EventCode < 1000) return;
    // The polygon is taken before the reset readies the handler for the next drawing. With fewer
    // than 3 points the model keeps its former polygon.
    const auto polygon = m_polyline->polygon();
    m_polyline->reset();
    if (polygon->pointCount() < 3) return;
    m_model->m_polygon = polygon;
    m_model->send_message(9);
}

void SWI_MDI_InversionSolutionWidget::polygon_clear()
{
    if (!m_model) return;
    // With an empty polygon hasPolygon returns false, so message 9 redraws the map without it and
    // edit_polygon does nothing.
    m_model->m_polygon = std::make_shared<Polygon>();
    m_model->send_message(9);
}

bool SWI_MDI_InversionSolutionWidget::profile_point(double& x, double& y) const
{
    if (!m_line) return false;
    // The horizontal axis of the section is the distance along m_line, so a cursor position there
    // converts straight to a map point.
    const double d = m_profile_move->WorldX;
    x = m_line->x_at(d);
    y = m_line->y_at(d);
    return true;
}

void SWI_MDI_InversionSolutionWidget::handleProfileClick(UIH*)
{
    double x = 0.0, y = 0.0;
    if (m_constructing || !m_model || !profile_point(x, y)) return;
    const bool shift = m_profile_click->m_data ? m_profile_click->m_data->ShiftPressed : m_profile_click->ShiftPressed;
    m_model->select_nearest_supergather(x, y, shift);
}

void SWI_MDI_InversionSolutionWidget::handleProfileMove(UIH*)
{
    double x = 0.0, y = 0.0;
    if (m_constructing || !profile_point(x, y)) return;
    Q_EMIT Messenger::instance().ipc_mouseMove_XY(x, y);
}

// ============================================================================
// Edits, export and cloning
// ============================================================================

void SWI_MDI_InversionSolutionWidget::edit_clip() { reload_plot(); }

void SWI_MDI_InversionSolutionWidget::edit_smooth() { reload_plot(); }

void SWI_MDI_InversionSolutionWidget::edit_polygon()
{
    std::cout << "edit_polygon " << std::endl;
    if (!m_collection || !m_model || !hasPolygon(*m_model)) return;
    const int type = m_plot_type->currentIndex();
    std::cout << "edit_polygon pt " << type << std::endl;
    bool saved = true;
    if (type == 0 || type == 1) {
        // The index may equal N, which is the half space: its velocity can be edited, while the
        // thickness list ends one entry earlier.
        const int n = m_velocity_layer->currentIndex();
        std::cout << "edit_polygon n " << n << std::endl;
        saved = m_collection->polygon_velocity(m_model->m_polygon, n);
    } else if (type == 2) {
        saved = m_collection->polygon_thickness(m_model->m_polygon, m_thickness_layer->currentIndex());
    }
    // The misfit and half-space depth plots edit no value and arrive here with saved still true.
    // The steps below run whether or not the save succeeded, so the display follows the collection
    // in memory.
    saveLanded(this, QStringLiteral("Solution not saved"), QStringLiteral("inversion solution"),
               m_collection->path, saved);
    // A copy the model keeps of this collection no longer matches its file.
    m_model->m_inversions.erase(m_collection->name);
    m_model->m_inversions.erase(m_solutions->currentText().toStdString());
    rebuild_grids(*m_collection, kEditCell);
    reload_plot();
}

std::vector<std::string> SWI_MDI_InversionSolutionWidget::csv_lines(const SWI_Inversion_Results_Collection& c,
                                                                    double u)
{
    std::vector<std::string> lines;
    // Five lines per location suit N = 3: one header, three layers and the half space. Other layer
    // counts work too, as this just reserves space.
    lines.reserve(c.by_id.size() * 5);
    std::string line;
    for (const auto& [id, r] : c.by_id) {
        if (!r) continue;
        line = "Location";
        appendFixed(line, r->x);
        appendFixed(line, r->y);
        line += ',';
        line += std::to_string(r->N);
        appendFixed(line, r->error_rms);
        lines.push_back(line);
        // Runs to N inclusive: with N = 2, passes 0 and 1 write the layers and pass 2 writes the
        // half space, with -9999 where a thickness would stand.
        for (int32_t i = 0; i <= r->N; ++i) {
            if (i < r->N) {
                line.clear();
                appendFixed(line, layerValue(r->thickness, i) * u);
                // appendFixed puts a comma before each value, and here the value opens the line,
                // so that comma is cut off.
                line.erase(0, 1);
            } else {
                line = "-9999";
            }
            // Thickness and velocities are converted, so with u = 3.2808 a Vs of 200 is written as
            // 656.160000. Coordinates, misfit and density go out as stored.
            appendFixed(line, layerValue(r->vs, i) * u);
            appendFixed(line, layerValue(r->vp, i) * u);
            appendFixed(line, layerValue(r->density, i));
            lines.push_back(line);
        }
    }
    return lines;
}

void SWI_MDI_InversionSolutionWidget::export_to_csv()
{
    if (!has_solutions()) {
        AskUser::instance().critical(this, "Cannot export", "No valid solution");
        return;
    }
    // The path as chosen: no extension is added.
    const QString path = Tools_Path::getSaveFileName(this, "CSV file name", "csv", false);
    // A path of 3 characters or fewer counts as no choice and ends the export without a message.
    if (path.size() <= 3) return;
    // The user's own file, as chosen.
    const RootPath file = VelmoraAppData::root_path_of(path.toStdString());
    if (!VelmoraFileSystem::instance().text_save(file, csv_lines(*m_collection, unit_factor())))
        AskUser::instance().critical(this, "Cannot export", "Cannot write file");
}

void SWI_MDI_InversionSolutionWidget::clone_solution()
{
    if (!has_solutions()) {
        AskUser::instance().critical(this, "Cannot export", "No valid solution");
        return;
    }
    bool ok = false;
    const std::string name =
        AskUser::instance().text(this, "Clone MASW solution", "Name of new solution", QString(), &ok).toStdString();
    if (!ok || name.empty()) return;
    // The name becomes a folder: a typed name is the user's to correct.
    if (!path_name_valid(name)) {
        AskUser::instance().critical(this, "Cannot clone solution",
                                     Tools_Qt::nameRefusal(QStringLiteral("Solution name"), name));
        return;
    }
    const auto copy = m_collection->clone();
    // The new name goes into three places that must agree: the collection, its analysis_name
    // setting and the folder at the end of its path.
    copy->name = name;
    if (!copy->settings) copy->settings = std::make_shared<DataStore>();
    copy->settings->value_set("analysis_name", name);
    const RootPath inversions = m_model->m_folder.child("inversions");
    copy->path = inversions.child(name);
    *copy->x_range = *m_collection->x_range;
    *copy->y_range = *m_collection->y_range;
    rebuild_grids(*copy, kEditCell);
    // The parent folder is made first, and the && skips the save when that fails. A failure leaves
    // the method before the list and the model's stored inversions are touched.
    if (!saveLanded(this, "Solution not saved", "cloned solution", copy->path,
                    VelmoraFileSystem::instance().dir_create(inversions) && copy->save(copy->path)))
        return;
    // A stored collection of that name is replaced: the model reads it again.
    m_model->m_inversions.erase(name);
    reload_solutions();
}

}  // namespace Tarnwick
