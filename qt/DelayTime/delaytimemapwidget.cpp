/*
 * Builds the map of a delay-time model: a control panel, a plot, and tables for the shots and
 * stations at a clicked place. Controls lead to reloadPlot, which clears the plot, rebuilds it
 * from the current widget state as a grid or as points, and attaches the mouse handlers again
 * through reloadUIH. The handlers feed results back: a profile line or polygon goes to the merge,
 * a click refills the tables, a move updates the position labels. The line and polygon live in the
 * merge, not here. Model and merge are both tested for null before use.
 */
#include "qt/DelayTime/delaytimemapwidget.h"

#include "data/DelayTime/branch.h"
#include "data/DelayTime/delaytime_strings.h"
#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grids.h"
#include "data/Shared/line.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/colorwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/tools_qt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {

// Truncation toward zero, held in double within the int32 range first; a
// value that is not a number gives 0.
int truncated(double v)
{
    // NaN is the one value that differs from itself. Without this test the inner std::min would
    // return its first argument, as every comparison with NaN is false, and a NaN coordinate would
    // come out as 2147483647.
    if (!(v == v)) return 0;
    // The clamp has to precede the cast, because converting a double outside the int range is
    // undefined behaviour. So 1e12 gives 2147483647, -1e12 gives -2147483647 and -3.9 gives -3.
    return static_cast<int>(std::max(-2147483647.0, std::min(2147483647.0, v)));
}

// Takes the names by value, so the sort works on its own copy. The order is by character code:
// "Velocity_10" comes before "Velocity_2", and capitals come before small letters.
QStringList sortedNames(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return Tools_Qt::toStringList(names);
}

}  // namespace

DelayTimeMapWidget::DelayTimeMapWidget(const std::shared_ptr<Program_Merge>& merge,
                                       const std::shared_ptr<Model_DT>& model)
    : QSplitter(Qt::Horizontal), m_merge(merge), m_model(model)
{
    setObjectName(QStringLiteral("DelayTimeMapWidget"));

    // Handlers.
    m_mouseMoveUIH = std::make_shared<MouseMoveUIH>();
    m_mouseClickUIH = std::make_shared<MouseClickUIH>();
    m_lineDragUIH = std::make_shared<LineDragUIH>();
    m_polyLineUIH = std::make_shared<PolyLineUIH>();
    m_polyLineUIH->Closed = true;
    // The handlers are connected once, here. The members keep them alive, so reloadUIH can detach
    // and attach the same objects without connecting them again.
    connect(m_mouseMoveUIH.get(), &UIH::userEvent, this, &DelayTimeMapWidget::handleUIH_MouseMove);
    connect(m_mouseClickUIH.get(), &UIH::userEvent, this, &DelayTimeMapWidget::handleUIH_MouseClick);
    connect(m_lineDragUIH.get(), &UIH::userEvent, this, &DelayTimeMapWidget::handleUIH_LineDrag);
    connect(m_polyLineUIH.get(), &UIH::userEvent, this, &DelayTimeMapWidget::handleUIH_Polygon);

    // Control panel.
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 1, 1);
    BoxLayoutWidget* top = panel->addHBoxLayoutWidget(0, 0, 3);
    m_chkTrackCursor = top->addCheckBox(QStringLiteral("Track cursor"), 0);
    m_chkTrackCursor->setChecked(true);
    m_chkTrackZoom = top->addCheckBox(QStringLiteral("Track zoom"), 0);
    m_chkTrackZoom->setChecked(true);
    top->addPushButton(QStringLiteral("Refresh model data"), 0, this, SLOT(reload_model()));

    m_displayTabs = new QTabWidget;
    auto* geomTab = new BoxLayoutWidget(new QVBoxLayout, 0, 0);
    GridLayoutGroupBox* geom = geomTab->addGridLayoutGroupBox(QStringLiteral("Shot/station display options"), 0);
    m_chkShots = geom->addCheckBox(QStringLiteral("Show shots"), 0, 0, this, SLOT(reloadGeomCombo()));
    m_chkShots->setChecked(true);
    m_chkStations = geom->addCheckBox(QStringLiteral("Show stations"), 0, 1, this, SLOT(reloadGeomCombo()));
    m_chkStations->setChecked(true);
    m_lePointSize = geom->addLineEdit(QStringLiteral("3"), 0, 2, this, SLOT(reloadPlot()));
    m_lePointSize->setMaximumWidth(40);
    geom->addLabel(QStringLiteral("Select attribute"), 1, 0);
    m_comboAttribute = geom->addComboStringList(1, 1, this, SLOT(reloadPlot()));
    geom->addPushButton(QStringLiteral("Reload"), 1, 2, this, SLOT(reloadGeomCombo()));
    m_chkDecimate = geom->addCheckBox(QStringLiteral("Auto decimate"), 2, 0, this, SLOT(reloadPlot()));
    m_chkDecimate->setChecked(true);
    geom->addPushButton(QStringLiteral("Convert to grid"), 2, 1, this, SLOT(convertToGrid()));
    geomTab->addStretch(10);
    // The tab order is relied on: this tab is index 0, and reloadPlot and convertToGrid take index
    // 1, the tab added next, as the grid view.
    m_displayTabs->addTab(geomTab, QStringLiteral("Display shot/stations"));

    auto* gridTab = new BoxLayoutWidget(new QVBoxLayout, 0, 0);
    GridLayoutGroupBox* grid = gridTab->addGridLayoutGroupBox(QStringLiteral("2D grid display options"), 0);
    grid->addLabel(QStringLiteral("Select grid"), 0, 0);
    m_comboGrid = grid->addComboStringList(0, 1, this, SLOT(reloadPlot()));
    grid->addPushButton(QStringLiteral("Reload"), 0, 2, this, SLOT(reloadGrids()));
    m_chkGridShots = grid->addCheckBox(QStringLiteral("Show shots"), 1, 1, this, SLOT(reloadPlot()));
    m_chkGridStations = grid->addCheckBox(QStringLiteral("Show stations"), 1, 2, this, SLOT(reloadPlot()));
    gridTab->addStretch(10);
    m_displayTabs->addTab(gridTab, QStringLiteral("Display gridded data"));
    // Both boxes hold their combo box in column 1, so that column takes the spare width.
    for (GridLayoutGroupBox* box : {geom, grid}) {
        box->m_layout->setColumnStretch(0, 0);
        box->m_layout->setColumnStretch(1, 20);
        box->m_layout->setColumnStretch(2, 0);
    }
    panel->addWidget(m_displayTabs, 0);
    // Connected once both tabs are in, since adding the first tab to an empty QTabWidget already
    // emits currentChanged.
    connect(m_displayTabs, &QTabWidget::currentChanged, this, &DelayTimeMapWidget::tab_changed);

    GridLayoutGroupBox* vectors = panel->addGridLayoutGroupBox(QStringLiteral("Anisotropy vectors"), 0);
    m_chkVectors = vectors->addCheckBox(QStringLiteral("Show anisotropy vectors"), 0, 1, this, SLOT(reloadPlot()));
    // The order of the items carries meaning: reloadPlot takes the index plus one as the refractor
    // number.
    m_comboBranch = vectors->addLabeledComboStringListItems(QStringLiteral("Branch"), 1,
                                                            {QStringLiteral("1"), QStringLiteral("2"),
                                                             QStringLiteral("3"), QStringLiteral("4")},
                                                            this, SLOT(reloadPlot()));
    m_leStickLength = vectors->addLabeledLineEdit(QStringLiteral("Stick length (pixels)"), QStringLiteral("25"), 2,
                                                  this, SLOT(reloadPlot()));

    GridLayoutGroupBox* user = panel->addGridLayoutGroupBox(QStringLiteral("User controls"), 0);
    m_comboMouse = user->addLabeledComboBox(QStringLiteral("Select left mouse button"), 0);
    // reloadUIH compares these texts literally, so a changed label has to be changed there too, or
    // its handler is no longer attached.
    m_comboMouse->addItems({QStringLiteral("Drag profile line"), QStringLiteral("Define polygon"),
                            QStringLiteral("Select location")});
    // Connected after addItems, which moves the index of an empty combo box from -1 to 0 and so
    // emits the signal. The slot ends in reloadUIH, which uses m_plot without a test, and the plot
    // is created only further down.
    connect(m_comboMouse, qOverload<int>(&QComboBox::currentIndexChanged), this, &DelayTimeMapWidget::handleComboUIH);
    user->addPushButton(QStringLiteral("Clear polygon"), 1, 0, this, SLOT(clearPolygon()));
    user->addPushButton(QStringLiteral("Clear profile line"), 1, 1, this, SLOT(clearProfile()));
    m_labelLength = user->addLabeledValue(QStringLiteral("Profile length"), QString(), 2);
    m_labelWorld = user->addLabeledValue(QStringLiteral("World"), QString(), 3);
    m_labelIndices = user->addLabeledValue(QStringLiteral("Grid indices"), QString(), 4);

    m_bottomTabs = new QTabWidget;
    m_histogram = new Painter_ColorHistogram_BoxWidget();
    m_bottomTabs->addTab(m_histogram, QStringLiteral("Histogram"));
    m_history = new QListWidget;
    m_bottomTabs->addTab(m_history, QStringLiteral("History"));
    panel->addWidget(m_bottomTabs, 10);
    panel->addPushButton(QStringLiteral("Reload history"), 0, this, SLOT(reloadHistory()));
    Tools_Qt::adjustFontSize(panel, -1, true);

    // Plot.
    m_plot = new Painter_CompositeWidget(nullptr, true, false, 1101, 4);
    m_plot->setScaleMethod_0();
    m_cursor = std::make_shared<PR_CursorTrack>();

    // Table panes.
    auto* tables = new QTabWidget;
    m_shotSelection = new TableSelectionWidget(QStringLiteral("Left-click on map to select"));
    m_stationSelection = new TableSelectionWidget(QStringLiteral("Left-click on map to select"));
    // Sets a table on both selection widgets, so it cannot run before the two lines above.
    reloadSelectionTables();
    tables->addTab(m_shotSelection, QStringLiteral("Shot"));
    tables->addTab(m_stationSelection, QStringLiteral("Station"));

    addWidget(panel);
    addWidget(m_plot);
    addWidget(tables);
    setStretchFactor(0, 0);
    // The plot has the only non-zero stretch factor and so takes the extra width when the window
    // grows.
    setStretchFactor(1, 10);
    setStretchFactor(2, 0);

    // From here on reloadPlot really draws. The flag is cleared only when every widget that
    // reloadPlot reads exists, and the calls below then do the first fill.
    m_constructing = false;
    reloadGeomCombo();
    reloadGrids();
    reloadPlot();
    reloadHistory();
    // Opening the map therefore also regrids the model's elevations and velocities and saves its
    // grids, if there is a model.
    createModelGrids();
    if (m_merge) {
        connect(m_merge.get(), &Program_Merge::ipc_polygon_changed, this, &DelayTimeMapWidget::ipc_polygon_changed);
        connect(m_merge.get(), &Program_Merge::signal_database_modified, this, &DelayTimeMapWidget::reloadPlot);
    }
    m_histogram->setColorArray(m_plot->m_colorArray);
    m_plot->m_plot->m_histogramBox = m_histogram;
}

DelayTimeMapWidget::~DelayTimeMapWidget() = default;

// The text of the chosen item is the mode itself. It is empty while the combo box does not exist,
// and then matches no mode in reloadUIH.
QString DelayTimeMapWidget::mouseMode() const { return m_comboMouse ? m_comboMouse->currentText() : QString(); }

// Puts the line into the merge, where reloadPlot looks for it. A null line removes the profile
// from the plot. The bool is not used.
void DelayTimeMapWidget::iam_lineSegment(bool, std::shared_ptr<Line> line)
{
    if (m_merge) m_merge->m_line = line;
    reloadPlot();
}

// Hands the polygon to the merge and redraws, but does not call notify_polygon_changed, as
// clearPolygon and handleUIH_Polygon do. The bool is not used.
void DelayTimeMapWidget::iam_polygon(bool, std::shared_ptr<Polygon> polygon)
{
    if (m_merge) polygonSaveLanded(this, *m_merge, m_merge->polygon_set(polygon));
    reloadPlot();
}

// Reloads nothing itself: it only emits the signal, and the work is left to whoever is connected
// to it.
void DelayTimeMapWidget::reload_model() { Q_EMIT reload_model_data(); }

void DelayTimeMapWidget::reloadHistory()
{
    // Cleared before the model is tested, so that without a model the list ends up empty instead
    // of keeping old lines.
    m_history->clear();
    if (!m_model) return;
    for (const std::string& line : m_model->history()) m_history->addItem(QString::fromStdString(line));
}

// A redraw is enough, because reloadPlot reads the tab index to choose between grid and points.
void DelayTimeMapWidget::tab_changed(int) { reloadPlot(); }

void DelayTimeMapWidget::convertToGrid()
{
    const std::string name = m_comboAttribute->currentText().toStdString();
    std::cout << "DelayTimeMapWidget::convertToGrid " << name << std::endl;
    if (!m_model || name.empty()) return;
    m_model->grid_CreateFromTables(name, -1e15f, 1e15f, 0);
    // A save that fails does not end the method: the list is still reloaded and the plot redrawn.
    modelSaveLanded(this, *m_model, m_model->grids_save());
    reloadGrids();
    // The new grid is selected before the tab is switched, because the switch redraws at once
    // through tab_changed and would otherwise show the grid selected before.
    m_comboGrid->selectText(QString::fromStdString(name));
    m_displayTabs->setCurrentIndex(1);
    reloadPlot();
}

// Regrids the elevation and velocity columns from the tables, saves the grids and refreshes the
// grid list, even when the save failed. Returns whether the save landed, and false without a
// model. With tellFailure off, the return value is the only sign of a failure. A non-empty
// savedBefore names what the caller had already saved, so that the message can separate it from
// the grids that were not.
bool DelayTimeMapWidget::createModelGrids(bool tellFailure, const QString& savedBefore)
{
    if (!m_model) return false;
    // Without a branch set the count is 0: the first loop below does nothing and the second still
    // grids velocity 0.
    const int32_t n = m_model->branch() ? m_model->branch()->refractor_count() : 0;
    const DT_Strings& names = DT_Strings::instance();
    for (int32_t r = 1; r <= n; ++r)
        m_model->grid_CreateFromTables(names.name(DT_Strings::kElevation, r), -1e15f, 1e15f, 0);
    // Velocity starts at 0 and elevation at 1, so velocity has one grid more. With two refractors
    // these are elevations 1 and 2 and velocities 0, 1 and 2, five grids in all.
    for (int32_t r = 0; r <= n; ++r)
        m_model->grid_CreateFromTables(names.name(DT_Strings::kVelocity, r), -1e15f, 1e15f, 0);
    const bool saved = m_model->grids_save();
    if (!saved && tellFailure && !savedBefore.isEmpty()) {
        const RootPath& failed = m_model->saveFailure();
        // Names the file that failed if the model recorded a valid one, and otherwise the model's
        // folder.
        AskUser::instance().critical(
            this, QStringLiteral("Model not saved"),
            saveFailureText(QStringLiteral("model's grids"), failed.valid() ? failed : m_model->folder()) +
                QStringLiteral("\nSaved before the failure: %1.\nNot saved: the model's grids (those on disk are "
                               "the ones before).")
                    .arg(savedBefore));
    } else if (tellFailure) {
        // Reached on success as well as on failure, since the result is passed on as it is.
        modelSaveLanded(this, *m_model, saved);
    }
    reloadGrids();
    return saved;
}

void DelayTimeMapWidget::reloadUIH()
{
    // The old set is dropped first, so that the line and polygon handlers are not attached
    // together after a change of mode and nothing is attached twice by the repeated calls from
    // reloadPlot.
    m_plot->resetUIHs();
    const QString mode = mouseMode();
    if (mode == QStringLiteral("Drag profile line")) m_plot->addUIH(m_lineDragUIH);
    if (mode == QStringLiteral("Define polygon")) m_plot->addUIH(m_polyLineUIH);
    // Click and move are attached in every mode. "Select location" has no handler of its own and
    // simply leaves these two.
    m_plot->addUIH(m_mouseClickUIH);
    m_plot->addUIH(m_mouseMoveUIH);
}

void DelayTimeMapWidget::handleComboUIH(int) { reloadUIH(); }

void DelayTimeMapWidget::clearPolygon()
{
    if (m_merge) {
        polygonSaveLanded(this, *m_merge, m_merge->polygon_set(nullptr));
        // Sent whether or not the save landed, as the result of polygonSaveLanded is not used.
        m_merge->notify_polygon_changed();
    }
    reloadPlot();
}

void DelayTimeMapWidget::clearProfile()
{
    VelmoraAppData::instance().lineTemp_save(nullptr);
    if (m_merge) m_merge->m_line = nullptr;
    label_setText_red(m_labelLength, QStringLiteral("No profile defined"));
    reloadPlot();
}

void DelayTimeMapWidget::reloadGrids()
{
    if (!m_model) return;
    m_comboGrid->setStrings(sortedNames(m_model->grid_names()));
}

void DelayTimeMapWidget::reloadGeomCombo()
{
    std::vector<std::string> names;
    if (m_model) {
        const bool shots = m_chkShots->isChecked();
        const bool stations = m_chkStations->isChecked();
        // With both boxes ticked the model supplies the column names for the two tables together;
        // with one ticked they come from that table alone. With neither ticked, or no table for
        // the one that is, the list becomes empty.
        if (shots && stations) names = m_model->geometry_column_names();
        else if (shots && m_model->table_shot()) names = m_model->table_shot()->column_names();
        else if (stations && m_model->table_station()) names = m_model->table_station()->column_names();
    }
    m_comboAttribute->setStrings(Tools_Qt::toStringList(names));
    // The check boxes also decide which points are drawn, so the plot has to follow even if the
    // column list stays the same. During construction this call returns at once.
    reloadPlot();
}

void DelayTimeMapWidget::reloadSelectionTables()
{
    m_shotSelection->setTable(m_model ? m_model->table_shot() : nullptr);
    m_stationSelection->setTable(m_model ? m_model->table_station() : nullptr);
    // The last clicked place outlives a change of tables: once there has been a click, the same
    // spot is looked up again in the tables just set. Before the first click there is nothing to
    // extract.
    if (!m_selected) return;
    m_shotSelection->extractTable(m_selectedX, m_selectedY);
    m_stationSelection->extractTable(m_selectedX, m_selectedY);
}

void DelayTimeMapWidget::ipc_polygon_changed(const std::string& merge)
{
    // The signal carries the name of the merge it concerns, and a change in another merge is
    // ignored.
    if (!m_merge || merge != m_merge->mergeName()) return;
    // Loaded before the redraw, which takes the polygon from the merge.
    m_merge->polygon_load();
    reloadPlot();
}

// Rebuilds the whole plot on each call and keeps no layer from the one before, so anything that
// should stay visible has to be added here.
void DelayTimeMapWidget::reloadPlot()
{
    // Slots wired to this method can fire while the constructor is still making the widgets read
    // below.
    if (m_constructing || !m_plot) return;
    m_plot->m_plot->clearRenderables();
    m_plot->clearRenderables();
    std::shared_ptr<ScreenCapper> capper = m_plot->screenCapper();
    if (m_merge) capper->OutputDirectory = m_merge->path_ScreenCaps();
    capper->ImageName = QStringLiteral("DT_");
    const bool decimate = m_chkDecimate->isChecked();

    const std::string gridName = m_comboGrid->currentText().toStdString();
    // The grid view needs the second tab in front and a grid of that name in the model. If one
    // condition fails, the shots and stations are drawn instead, even with the grid tab showing.
    const bool gridded = m_displayTabs->currentIndex() == 1 && m_model && !gridName.empty() &&
                         m_model->grid_exists(gridName) && m_model->grid();
    if (gridded) {
        const std::shared_ptr<ModelGrid> g = m_model->grid();
        auto pr = std::make_shared<PR_SimpleGrid>();
        pr->m_x0 = g->originX();
        pr->m_y0 = g->originY();
        pr->m_angle = g->angle();
        pr->m_dx = pr->m_dy = g->nodeSpacingH();
        pr->m_mask = g->array_bool("RayPath_Coverage", false);
        pr->setValues(m_model->grid_get(gridName));
        pr->m_ni = g->nodeCountX();
        pr->m_nj = g->nodeCountY();
        if (m_chkVectors->isChecked()) {
            const int32_t r = m_comboBranch->currentIndex() + 1;
            const int32_t inUse = m_model->branch() ? m_model->branch()->refractor_count() : 0;
            const DT_Strings& names = DT_Strings::instance();
            const std::string azimuth = names.name(DT_Strings::kAnisotropyAzimuth, r);
            // A refractor beyond the branch set gets no vectors even if its azimuth grid still
            // exists. With two refractors in use, choosing branch 3 gives r = 3 and the grid is
            // drawn plain.
            if (r <= inUse && m_model->grid_exists(azimuth)) {
                pr->m_vectors = true;
                pr->m_angles = m_model->grid_get(azimuth);
                pr->m_magnitudes = m_model->grid_get(names.name(DT_Strings::kAnisotropyPercent, r));
                pr->m_vectorLength = Tools_Qt::readIntClamped(m_leStickLength, 21, 11, 101);
                // The same object serves as overlay here and as renderable below, so the settings
                // made on it apply to both.
                m_plot->addOverlay(pr, 0);
            }
        }
        m_plot->addRenderable(pr, 0);
        // Over a grid the points come from the merge's tables, while the point view below takes
        // them from the model and colours them by the chosen column.
        const std::pair<QCheckBox*, std::shared_ptr<const Table>> layers[] = {
            {m_chkGridShots, m_merge ? m_merge->shot_table() : nullptr},
            {m_chkGridStations, m_merge ? m_merge->station_table() : nullptr}};
        for (const auto& [box, table] : layers) {
            if (!box->isChecked() || !table) continue;
            auto points = std::make_shared<PR_Table>(table);
            points->m_thinOut = decimate;
            m_plot->addRenderable(points, 1);
        }
        capper->ImageName = QStringLiteral("GRID_") + QString::fromStdString(gridName) + QStringLiteral("_");
        m_plot->setColorBarTitle(QString::fromStdString(gridName));
    } else {
        const std::string name = m_comboAttribute->currentText().toStdString();
        const int size = Tools_Qt::readIntClamped(m_lePointSize, 3, 1, 21);
        const std::pair<QCheckBox*, std::shared_ptr<Table>> layers[] = {
            {m_chkStations, m_model ? m_model->table_station() : nullptr},
            {m_chkShots, m_model ? m_model->table_shot() : nullptr}};
        for (const auto& [box, table] : layers) {
            if (!box->isChecked() || !table) continue;
            auto points = std::make_shared<PR_Table>(table);
            points->m_xColumn = "Easting";
            points->m_yColumn = "Northing";
            points->m_colorColumn = name;
            points->m_colorByColumn = true;
            points->m_symbolSize = size;
            points->m_thinOut = decimate;
            m_plot->addRenderable(points, 0);
        }
        capper->ImageName = QStringLiteral("GEOMETRY_") + QString::fromStdString(name) + QStringLiteral("_");
        m_plot->setColorBarTitle(QString::fromStdString(name));
    }
    // The cursor object is kept in a member, but it has to be added again each time because the
    // renderables were cleared above.
    m_plot->addRenderable(m_cursor, 0);
    if (m_merge && m_merge->m_line) {
        label_setText_blue(m_labelLength, QString::fromStdString(format_c("%f", m_merge->m_line->length)));
        auto lines = std::make_shared<PR_LineCollection>();
        lines->addLine(m_merge->m_line);
        m_plot->addRenderable(lines, 0);
    } else {
        m_labelLength->setText(QString());
    }
    if (m_merge) {
        const std::shared_ptr<Polygon> polygon = m_merge->polygon();
        // Fewer than three vertices enclose no area, so such a polygon is not drawn.
        if (polygon && polygon->pointCount() >= 3) m_plot->addOverlay(std::make_shared<PR_Polygon>(polygon), 0);
    }
    m_plot->mooz();
    // The attached handlers follow the mouse mode as it stands now, so the redraw ends by setting
    // them again.
    reloadUIH();
}

void DelayTimeMapWidget::handleUIH_MouseMove(UIH* sender)
{
    auto* h = qobject_cast<MouseMoveUIH*>(sender);
    // Until the viewport has a valid transform, the labels keep their text.
    if (!h || !m_plot->m_viewport2D->transformValid()) return;
    const int x = truncated(h->WorldX);
    const int y = truncated(h->WorldY);
    m_labelWorld->setText(QString::fromStdString(format_c("%d  %d", x, y)));
    // Without a grid only the world label is updated.
    if (!m_model || !m_model->grid()) return;
    const ModelGrid& g = *m_model->grid();
    const double s = g.nodeSpacingH();
    const double c = g.cosAngle(), n = g.sinAngle();
    const double dx = x - g.originX(), dy = y - g.originY();
    // Turns the offset from the origin into the grid's own axes, divides by the spacing and adds
    // 0.5, so that a position at or above 0 goes to the nearest node. With angle 0, spacing 10 and
    // dx = 27, i is 2.7 + 0.5 = 3.2, cut to 3. With angle 90 and dx = 0, dy = 40, i is 4 and j is
    // 0: going north then runs along i.
    const int i = truncated(dy * n / s + dx * c / s + 0.5);
    const int j = truncated(dy * c / s - dx * n / s + 0.5);
    m_labelIndices->setText(QString::fromStdString(format_c("%d  %d", i, j)));
}

void DelayTimeMapWidget::handleUIH_MouseClick(UIH* sender)
{
    auto* h = qobject_cast<MouseClickUIH*>(sender);
    // Clicks with other buttons leave the selection as it was.
    if (!h || !(h->LeftButton || h->MiddleButton)) return;
    // The place is kept in members, so that reloadSelectionTables can repeat the lookup later
    // without a new click.
    m_selected = true;
    m_selectedX = h->WorldX;
    m_selectedY = h->WorldY;
    reloadSelectionTables();
}

void DelayTimeMapWidget::handleUIH_LineDrag(UIH* sender)
{
    auto* h = qobject_cast<LineDragUIH*>(sender);
    if (!h) return;
    const std::shared_ptr<Line> line = h->segment();
    if (!line) return;
    // While the drag lasts, or on a plain click, only the length is shown and nothing is passed
    // on.
    if (h->Dragging || h->Click) {
        label_setText_blue(m_labelLength, QString::fromStdString(format_c("%f", line->length)));
        return;
    }
    m_labelLength->setText(QString());
    // The finished segment is announced through the merge and is neither stored nor drawn in this
    // method. handleLineSegmentChanged is the slot that stores end points and redraws.
    if (m_merge) m_merge->emit_ipc_line(line->x1, line->y1, line->x2, line->y2);
}

void DelayTimeMapWidget::handleUIH_Polygon(UIH* sender)
{
    auto* h = qobject_cast<PolyLineUIH*>(sender);
    // Events that arrive while the polygon is still being picked, or with fewer than three points,
    // change nothing, so the stored polygon stays until a complete one replaces it.
    if (!h || h->Picking || h->Points.size() < 3 || !m_merge) return;
    polygonSaveLanded(this, *m_merge, m_merge->polygon_set(h->polygon()));
    m_merge->notify_polygon_changed();
    reloadPlot();
}

// Builds a new Line from the end points instead of changing the one in the merge, which others may
// hold through its shared pointer. Without a merge nothing is stored and the plot is just redrawn.
void DelayTimeMapWidget::handleLineSegmentChanged(double x1, double y1, double x2, double y2)
{
    if (m_merge) m_merge->m_line = std::make_shared<Line>(x1, y1, x2, y2);
    reloadPlot();
}

}  // namespace Tarnwick
