/*
 * Shows the binnings that the gridded job stores per map centre, with a basemap to choose centres
 * from, and starts the work that builds on them. Choosing a binning loads one collection into
 * m_binning and empties the cells. A number key pressed on the basemap then hands the nearest
 * centre's data to the cell of that number, and the basemap circles, velocity profiles and
 * overlays are redrawn from what the cells hold. The cells share one viewport, whose size comes
 * from the first cell's laid-out plot. The same collection feeds the predicted-time map, the halo
 * estimate, the trend generation and the batch pick kill, which do nothing without a usable
 * binning.
 */
#include "qt/Refraction/picktimevsoffsetwidget_gridded.h"

#include "data/Job/joboptions.h"
#include "data/Job/tracetablemodification.h"
#include "data/Job/tracetablemodjob.h"
#include "data/Job/Import/pvo_gridded_job.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Refraction/pvo_gridded_collection.h"
#include "data/Shared/bounds.h"
#include "data/Shared/datastore.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grids.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/polygon.h"
#include "qt/Graphics/colorwidgets.h"
#include "qt/Graphics/courierheighttable.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_array2d.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Refraction/picktimevsoffsetwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/mergejobs.h"
#include "qt/Shared/offsetpolygonrows.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>

namespace Tarnwick {

// ---- cell widget -------------------------------------------------------------------------------

namespace {

// White to grey below the fold that matters, red to yellow above it.
std::shared_ptr<Painter_ColorArray> griddedColors()
{
    auto colors = std::make_shared<Painter_ColorArray>(100);
    colors->setFourColors(100, QColor(255, 255, 255), QColor(211, 211, 211), QColor(255, 0, 0), QColor(255, 255, 0));
    return colors;
}

}  // namespace

// The colour identifies a cell across the window: reload_polygons() fills the cell's basemap
// circle with it and reload_profiles() draws the velocity profile in it. The range test keeps the
// table lookup inside its 3 by 3 entries; positions outside it get white.
QColor PVO__Gridded_CellWidget::cellColor(int row, int column)
{
    static const QColor table[3][3] = {{QColor(255, 0, 0), QColor(122, 122, 0), QColor(122, 255, 122)},
                                       {QColor(0, 255, 0), QColor(0, 255, 255), QColor(122, 255, 255)},
                                       {QColor(0, 0, 255), QColor(255, 0, 255), QColor(255, 122, 255)}};
    if (row < 0 || row > 2 || column < 0 || column > 2) return QColor(255, 255, 255);
    return table[row][column];
}

// The label shows index + 1 because keyMapClick() compares the pressed key with Qt::Key_1 +
// m_index: index 0 answers to key 1, index 8 to key 9. Change both together.
PVO__Gridded_CellWidget::PVO__Gridded_CellWidget(const std::shared_ptr<Program_Merge>& merge,
                                                 const std::shared_ptr<Viewport2D>& viewport, QWidget* parent,
                                                 int row, int column, int index)
    : PVO_CellBase(merge, viewport, parent, row, column, cellColor(row, column), griddedColors()), m_index(index)
{
    m_label = new ColorLabel(this);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label_setText_black(m_label, QStringLiteral("Press \"%1\" on the basemap").arg(index + 1));
}

// Draws m_data as it stands and reads nothing from disk. Without data the plot is just emptied,
// which is how a change of binning blanks the cells.
void PVO__Gridded_CellWidget::reload_plot()
{
    m_plot->clearRenderables();
    if (m_data) {
        const PVO_Gridded_Data& d = *m_data;
        std::cout << "PVO__Gridded_CellWidget::reload_plot()  " << " TraceCount " << d.TraceCount << " OffsetMin "
                  << d.OffsetMin << " OffsetMax " << d.OffsetMax << " Weight " << d.Weight << std::endl;
        if (d.m_counts) {
            // The renderable gets an array of its own, so nothing done to it while drawing can
            // reach m_counts, which belongs to the loaded collection's cell.
            auto copy = std::make_shared<Array_Double_2D>(d.m_counts->length1, d.m_counts->length2);
            for (int32_t i = 0; i < copy->length1; ++i)
                for (int32_t j = 0; j < copy->length2; ++j) copy->set(i, j, d.m_counts->get(i, j));
            m_plot->addRenderable(std::make_shared<PR_Array2D_Double>(copy, 0.0, 0.0, d.OffsetBin, d.TimeBin, true,
                                                                      0.5, m_logarithm),
                                  1000);
        }
        // Added after the counts; its grid lines go into m_axisLines, which reload_overlays() puts
        // on the plot. A caller that changes m_data therefore has to run reload_overlays() as
        // well, as keyMapClick() does.
        pvo_add_curve(m_plot, d.m_predicted, m_axisLines);
        m_colorBar->m_logLabels = m_logarithm;
        m_colorBar->update();
    }
    // update() alone would paint the kept image again; the flag makes the plot render its contents
    // anew. There may be no image yet, hence the test.
    if (m_plot->m_image) m_plot->m_image->m_needsRepaint = true;
    m_plot->update();
}

// Stacks label, horizontal axis and plot, with the vertical axis on the left and 90 pixels for the
// colour bar on the right. For a cell of 400 by 300 with l = 16 and s = 40, d is 50 and the plot
// gets 400 - 50 - 90 = 260 by 300 - 40 - 16 = 244. With the axes off, s and d are 0 and it gets
// 310 by 284.
void PVO__Gridded_CellWidget::placeWidgets()
{
    const int l = std::max(m_label->sizeHint().height(), 16);
    int s = std::max(2 * CourierHeightTable::instance().height(12), 40);
    const int d = m_showAxes ? std::max(s + 10, 50) : 0;
    if (!m_showAxes) s = 0;
    const int pw = width() - d - 90;
    const int ph = height() - s - l;
    // A cell too small for a plot keeps its former geometry and its former m_plotWidth and
    // m_plotHeight, so placeCells() doesn't pass a negative size on to the viewport.
    if (pw < 10 || ph < 10) return;
    m_plotWidth = pw;
    m_plotHeight = ph;
    m_axisX->setVisible(m_showAxes);
    m_axisY->setVisible(m_showAxes);
    // Half the plot width, or what the text needs where the strip above the
    // plot leaves room.
    m_label->setGeometry(d, 0, std::min(std::max(pw / 2, m_label->sizeHint().width()), width() - d), l);
    m_axisX->setGeometry(d, l, pw, s);
    m_plot->setGeometry(d, l + s, pw, ph);
    m_axisY->setGeometry(0, l + s, d, ph);
    m_colorBar->setGeometry(width() - 90, l + s, 90, ph);
}

// ---- container ---------------------------------------------------------------------------------

PVO_Gridded_CellWidgetContainer::PVO_Gridded_CellWidgetContainer(const std::shared_ptr<Program_Merge>& merge,
                                                                 const std::shared_ptr<Viewport2D>& viewport,
                                                                 int rows, int columns)
    : m_merge(merge), m_viewport(viewport), m_rows(std::max(1, rows)),
      m_columns(std::max(1, columns))
{
    // The list is filled row by row, but the index that fixes a cell's key runs down the columns.
    // With 3 rows, row 1 of column 0 has index 1 (key 2), while row 0 of column 1 has index 3 (key
    // 4). A position in m_widgets is therefore not the cell's m_index.
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_columns; ++c)
            m_widgets.push_back(new PVO__Gridded_CellWidget(merge, viewport, this, r, c, r + m_rows * c));
    m_visibleRows = std::min(2, m_rows);
    m_visibleColumns = std::min(2, m_columns);
}

// Runs on every resize and after a change of the visible rows or columns.
void PVO_Gridded_CellWidgetContainer::placeCells()
{
    const int R = std::clamp(m_visibleRows, 1, m_rows);
    const int C = std::clamp(m_visibleColumns, 1, m_columns);
    // Has to come before the viewport is sized: it calls placeWidgets() on the shown cells, which
    // sets the plot sizes read below. With 2 columns in a width of 630, a cell is (630 - 20 - 10)
    // / 2 = 300 wide.
    pvo_place_cells(m_widgets, R, C, width(), height());
    if (m_widgets.empty()) return;
    // The first cell is row 0, column 0, and R and C are at least 1, so it is always among the
    // shown ones. Shown cells have equal sizes, so its plot size holds for the others too. The
    // floor of 5 covers a cell whose plot has not been laid out yet.
    m_viewport->setSize(std::max(5, m_widgets.front()->m_plotWidth), std::max(5, m_widgets.front()->m_plotHeight));
    m_viewport->computeTransform();
    // The new transform changes where the contents of the shown plots fall, so their kept images
    // have to be rendered again.
    for (PVO__Gridded_CellWidget* cell : m_widgets) {
        if (cell->isHidden()) continue;
        if (cell->m_plot->m_image) cell->m_plot->m_image->m_needsRepaint = true;
        cell->m_plot->update();
    }
}

// ---- window ------------------------------------------------------------------------------------

namespace {

void repaintPlot(Painter_Widget* plot)
{
    if (plot->m_image) plot->m_image->m_needsRepaint = true;
    plot->update();
}

// A plot of the window's side parts: no colour bar unless asked, axes titled.
Painter_CompositeWidget* sidePlot(bool colourBar, int id)
{
    auto* plot = new Painter_CompositeWidget(nullptr, false, colourBar, id, 0);
    plot->m_showColorBar = colourBar;
    return plot;
}

}  // namespace

PickTimeVsOffsetWidget_Gridded::PickTimeVsOffsetWidget_Gridded(const std::shared_ptr<Program_Merge>& merge)
    : PVO_WindowBase(merge)
{
    setObjectName(QStringLiteral("PickTimeVsOffsetWidget_Gridded"));
    // Milliseconds of the steady clock, which doesn't jump when the system time is set. Its zero
    // point has no meaning; reload_t_vs_x() uses differences.
    m_clock = [] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    m_cursor = std::make_shared<PR_CursorTrack>();
    m_viewport->setScaleMethod(2);
    m_viewport->setSize(200, 200);
    pvo_set_window(*m_viewport, 10000.0, 1300.0);

    // Left: the controls above the basemap.
    auto* left = new QSplitter(Qt::Vertical);
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    QFont small = panel->font();
    small.setPointSize(std::max(1, small.pointSize() - 1));
    panel->setFont(small);
    BoxLayoutWidget* top = panel->addHBoxLayoutWidget(0, 0, 3);
    top->addLabel(QStringLiteral("Binning:"), 0);
    m_comboBinning = top->addComboStringList(10, this, SLOT(handleComboBinning()));
    top->addToolButton(QIcon(QStringLiteral(":Images/42a.png")), QStringLiteral("Reload"), 0, this,
                       SLOT(reloadBinningCombo()));
    top->addToolButton(QIcon(QStringLiteral(":Images/95.png")), QStringLiteral("New binning"), 0, this,
                       SLOT(newBinning()));
    panel->addSpacing(10);
    auto* grid = new GridLayoutWidget(3, 3);
    m_pickLabel = grid->addLabeledValue(QStringLiteral("Generated with pick version:"), QString(), 0);
    // The view controls start at grid row 1 and the logarithm box sits at row 5, so they have rows
    // 1 to 4 to themselves. The two calls have to be kept in step when a control is added.
    addViewControls(grid, 1, 3, QStringLiteral("1300"));
    m_chkLog = grid->addCheckBox(QStringLiteral("Logarithm color scale"), 5, 1);
    // The cells take over the logarithm flag when their plots are reloaded after an unzoom, so the
    // box is wired there and not to a plain repaint. Qt emits clicked for user clicks and not for
    // setChecked(), so code that sets the box has to call the slot itself.
    connect(m_chkLog, &QCheckBox::clicked, this, &PickTimeVsOffsetWidget_Gridded::unzoom);
    grid->addLabel(QStringLiteral(" "), 6, 0);
    m_chkHalo = grid->addCheckBox(QStringLiteral("Draw pick acceptance halo"), 7, 1);
    connect(m_chkHalo, &QCheckBox::clicked, this, &PickTimeVsOffsetWidget_Gridded::handle_halo);
    m_leHalo = grid->addLabeledLineEdit(QStringLiteral("Halo radius (ms)"), QStringLiteral("200"), 8, this,
                                        SLOT(handle_halo()));
    m_haloLabel = grid->addLabeledValue(QStringLiteral("Halo effect"), QString(), 9);
    grid->addPushButton(QStringLiteral("Start batch pick kill using halo"), 10, 1, this, SLOT(pick_kill()));
    // The pick kill starts with the radius as typed (its trend error), or
    // refuses it on the field; the halo drawing and its share read it as
    // this check does, and leave the field as typed.
    checkOptionOnAccept(m_leHalo, QStringLiteral("Halo radius (ms)"), TraceTableModJob::operationOptions(),
                        "MaxError");
    grid->addLabel(QStringLiteral(" "), 11, 0);
    m_userControl = grid->addLabeledComboStringListItems(QStringLiteral("User control"), 12,
                                                         {QStringLiteral("Define linear moveout event")}, this,
                                                         SLOT(reload_uih()));
    grid->addPushButton(QStringLiteral("Clear linear events"), 13, 1, this, SLOT(clear_linear_events()));
    grid->addLabel(QStringLiteral(" "), 14, 0);
    panel->addWidget(grid, 0);
    panel->addPushButton(QStringLiteral("Generate moveout trend using predicted picks"), 0, this,
                         SLOT(create_trends()));
    panel->addStretch(10);
    left->addWidget(panel);
    m_basemap = sidePlot(false, 1);
    left->addWidget(m_basemap);
    addWidget(left);

    // Middle: the cell grid and the predicted-time map.
    auto* tabs = new QTabWidget;
    // Nine cells exist from the start, matching the nine number keys and the 3 by 3 colour table.
    // The spin boxes just change how many are shown.
    m_container = new PVO_Gridded_CellWidgetContainer(m_merge, m_viewport, 3, 3);
    tabs->addTab(m_container, QStringLiteral("Pick fold vs offset"));
    auto* mapTab = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    BoxLayoutWidget* row = mapTab->addHBoxLayoutWidget(0, 0, 3);
    row->addLabel(QStringLiteral("Offset (ft/m):"), 0);
    m_leOffset = row->addLineEdit(QStringLiteral("5000"), 0, this, SLOT(reload_t_vs_x()));
    m_leOffset->setMinimumWidth(100);
    m_chkShots = row->addCheckBox(QStringLiteral("Show shots"), 0);
    connect(m_chkShots, &QCheckBox::clicked, this, &PickTimeVsOffsetWidget_Gridded::reload_t_vs_x);
    m_chkStations = row->addCheckBox(QStringLiteral("Show stations"), 0);
    connect(m_chkStations, &QCheckBox::clicked, this, &PickTimeVsOffsetWidget_Gridded::reload_t_vs_x);
    row->addPushButton(QStringLiteral("Reload"), 0, this, SLOT(reload_t_vs_x()));
    row->addStretch(10);
    m_map = sidePlot(true, 2);
    mapTab->addWidget(m_map, 10);
    tabs->addTab(mapTab, QStringLiteral("Predicted time at offset"));
    addWidget(tabs);

    // Right: the profiles of the shown cells.
    m_profiles = pvo_profiles_plot(3);
    addWidget(m_profiles);

    // The handlers have to exist before finishWindow(), which puts them on the cells and the
    // basemap.
    makeHandlers();
    m_uihKey = std::make_shared<KeyClickUIH>();
    connect(m_uihKey.get(), &UIH::userEvent, this, &PickTimeVsOffsetWidget_Gridded::handleKeyMapClick);

    // One cell to start with, as the spin boxes start at 1 and 1. Placing it now gives the shared
    // viewport a size before finishWindow() loads a binning and draws.
    m_container->m_visibleRows = 1;
    m_container->m_visibleColumns = 1;
    m_container->placeCells();
    // Ends m_loading, until which reloadBinningCombo() and handleComboBinning() return at once, so
    // signals from half-built controls do no harm. It works through virtual methods of this class,
    // so it has to be called from this constructor, after the container, plots and handlers are
    // made.
    finishWindow(QColor(190, 190, 190));
    handleComboBinning();
}

PickTimeVsOffsetWidget_Gridded::~PickTimeVsOffsetWidget_Gridded() = default;

// Compares positions with the visible counts and doesn't ask QWidget::isVisible(), which is false
// for the cells as long as the window itself is not on screen.
std::vector<PVO__Gridded_CellWidget*> PickTimeVsOffsetWidget_Gridded::shownWidgets() const
{
    std::vector<PVO__Gridded_CellWidget*> shown;
    for (PVO__Gridded_CellWidget* w : m_container->m_widgets)
        if (w->m_row < m_container->m_visibleRows && w->m_column < m_container->m_visibleColumns) shown.push_back(w);
    return shown;
}

std::vector<PVO_CellBase*> PickTimeVsOffsetWidget_Gridded::cellBases() const
{
    return {m_container->m_widgets.begin(), m_container->m_widgets.end()};
}

// A subfolder counts as a binning when it holds a Description.file; others are left out. The
// chosen name is then loaded again even if it is the same as before, so a binning rewritten by a
// job is read afresh.
void PickTimeVsOffsetWidget_Gridded::reloadBinningCombo()
{
    if (m_loading || !m_merge) return;
    m_names.clear();
    const RootPath folder = m_merge->path("PVO_Gridded");
    if (folder.valid()) {
        VelmoraFileSystem& fs = VelmoraFileSystem::instance();
        std::vector<std::string> names;
        fs.dir_list(folder, names);
        for (const std::string& n : names)
            if (fs.file_exists(folder.child(n, "Description.file"))) m_names.push_back(QString::fromStdString(n));
    }
    m_comboBinning->setStrings(m_names);
    handleComboBinning();
}

void PickTimeVsOffsetWidget_Gridded::ipc_jobfinished(std::shared_ptr<DataStore> record)
{
    if (m_merge && MergeJobs::confirmedHere(record, *m_merge, PVO_Gridded_Job::kClassName)) reloadBinningCombo();
}

// Replaces the loaded collection. The order matters: empty the cells, load, fill in the limits,
// unzoom, then rebuild the overlays.
void PickTimeVsOffsetWidget_Gridded::handleComboBinning()
{
    if (m_loading || !m_merge) return;
    m_binning.reset();
    m_pickLabel->setText(QString());
    const QString name = m_comboBinning->currentText();
    if (name.isEmpty()) return;
    // The transform belongs to the former binning, and the limits of the new one are known only
    // after the load below.
    m_viewport->m_valid = false;
    // Hidden cells are emptied too. A cell that kept its data would have its old m_key multiplied
    // by the new CenterSpacing in reload_polygons() and be circled at a wrong place.
    for (PVO__Gridded_CellWidget* w : m_container->m_widgets) {
        w->m_data.reset();
        w->m_plot->clearOverlays();
        w->reload_plot();
    }
    m_binning = std::make_shared<PVO_Gridded_Collection>();
    m_binning->load(m_merge->path("PVO_Gridded").child(name.toStdString()));
    reload_polygons();
    // Small margins beyond the accepted data: a latest time of 1290 gives 1300, a largest offset
    // of 9900 gives 10000. The edits have to be filled before unzoom() below.
    m_leMaxTime->setText(QString::number(m_binning->m_acceptedLatestTime + 10, 'g', 6));
    m_leMaxOffset->setText(QString::number(m_binning->m_acceptedOffsetMax + 100, 'g', 6));
    const QString pick = QString::fromStdString(m_binning->m_pick);
    // From the worst case to the mildest. m_damaged covers two of them, told apart by m_record:
    // without a record the description itself could not be read, with one the cell list is at
    // fault. Damaged single cells are counted, and the rest of the binning stays in use.
    if (!m_binning->m_record && m_binning->m_damaged)
        label_setText_red(m_pickLabel, QStringLiteral("Damaged binning description"));
    else if (m_binning->m_damaged)
        label_setText_red(m_pickLabel, pick + QStringLiteral(" - damaged cell list"));
    else if (m_binning->m_damagedCells > 0)
        label_setText_red(m_pickLabel, pick + QStringLiteral(" - damaged cell files: %1").arg(m_binning->m_damagedCells));
    else
        label_setText_blue(m_pickLabel, pick);
    unzoom();
    // Ends in reload_overlays(), which brings back the cursor, grid lines and events removed by
    // clearOverlays() above, besides renewing the halo share.
    handle_halo();
}

// The basemap circles and the profiles cover just the shown cells, so they are redrawn once the
// new counts are set.
void PickTimeVsOffsetWidget_Gridded::handleSpin(int)
{
    m_container->m_visibleRows = std::clamp(m_spinRows->value(), 1, 3);
    m_container->m_visibleColumns = std::clamp(m_spinColumns->value(), 1, 3);
    m_container->placeCells();
    reload_polygons();
}

// Covers the hidden cells as well, so a cell that becomes visible later already has its overlays.
void PickTimeVsOffsetWidget_Gridded::reload_overlays()
{
    const double r = previewNumber(m_leHalo, 200.0);
    for (PVO__Gridded_CellWidget* w : m_container->m_widgets) {
        Painter_Widget* plot = w->m_plot;
        pvo_base_overlays(plot, m_cursor, w->m_axisLines, m_events);
        if (m_chkHalo->isChecked() && w->m_data && w->m_data->has_curve()) {
            // The band goes along the curve r ms later and returns r ms earlier, which makes one
            // closed outline that doesn't cross itself. For a curve (0, 100), (1000, 300) and r =
            // 200 the points are (0, 300), (1000, 500), (1000, 100), (0, -100).
            auto band = std::make_shared<Polygon>();
            const auto& curve = w->m_data->m_predicted;
            for (const auto& [x, t] : curve) band->addPoint(x, t + r);
            for (auto it = curve.rbegin(); it != curve.rend(); ++it) band->addPoint(it->first, it->second - r);
            auto halo = std::make_shared<PR_Polygon>(band);
            // Translucent, so that the counts and the curve show through.
            halo->m_brush = QBrush(QColor(122, 255, 122, 110));
            halo->m_outline = false;
            plot->addOverlay(halo, 1000);
        }
        plot->update();
    }
}

void PickTimeVsOffsetWidget_Gridded::handleKeyClick(UIH*) {}

void PickTimeVsOffsetWidget_Gridded::handleWheel(UIH*) {}

// Redraws the basemap from the binning and the shown cells, and ends with the profiles. The
// handlers are dropped first and put back only for a usable binning, so without one neither number
// keys nor polygon picking act on the map.
void PickTimeVsOffsetWidget_Gridded::reload_polygons()
{
    m_basemap->clearRenderables();
    m_basemap->resetUIHs();
    repaintPlot(m_basemap->m_plot);
    if (m_binning && m_binning->usable()) {
        const double cs = m_binning->CenterSpacing;
        auto centres = std::make_shared<PR_Points>();
        centres->m_inBase = false;
        centres->m_inOverlay = true;
        centres->m_connect = false;
        centres->m_symbolSize = 5;
        centres->m_symbolColor = QColor(0, 0, 0);
        // Keys are whole steps of the centre spacing: with a spacing of 5280, key (2, 3) lies at
        // (10560, 15840). Drawn are the accepted centres, while keyMapClick() searches m_keys.
        for (const auto& [key, cell] : m_binning->m_accepted) centres->addPoint(key.first * cs, key.second * cs);
        m_basemap->addOverlay(centres, 1000);
        auto circles = std::make_shared<PR_Circles>();
        for (PVO__Gridded_CellWidget* w : shownWidgets()) {
            if (!w->m_data) continue;
            QColor c = w->m_color;
            c.setAlpha(150);
            circles->m_x.push_back(w->m_data->m_key.first * cs);
            circles->m_y.push_back(w->m_data->m_key.second * cs);
            // Sizes are diameters, hence twice the binning's radius.
            circles->m_sizes.push_back(2.0 * m_binning->Radius);
            circles->m_colors.push_back(c);
        }
        if (!circles->m_x.empty()) m_basemap->addOverlay(circles, 1000);
        addMergePolygon();
        m_basemap->m_plot->update();
        m_basemap->addUIH(m_uihKey);
        m_basemap->addUIH(m_uihPoly);
    }
    reload_profiles();
}

// Skips cells without data. The profiles are added between begin and end, in the colours of the
// cells and their basemap circles.
void PickTimeVsOffsetWidget_Gridded::reload_profiles()
{
    pvo_profiles_begin(m_profiles);
    for (PVO__Gridded_CellWidget* w : shownWidgets())
        if (w->m_data) pvo_add_profile(m_profiles, w->m_data->m_profile, w->m_color);
    pvo_profiles_end(m_profiles);
}

// Maps the predicted time at one offset over the merge's model grid: the binning gives samples at
// a gap of g nodes, and the interpolator fills the nodes between. The old map is cleared first, so
// an early return leaves an empty plot and not a map of the former binning or offset.
void PickTimeVsOffsetWidget_Gridded::reload_t_vs_x()
{
    m_map->m_plot->clearRenderables();
    m_map->clearRenderables();
    if (!m_merge || !m_binning || !m_binning->usable()) {
        m_map->mooz();
        return;
    }
    const double start = m_clock();
    const double X = Tools_Qt::readDoubleClamped(m_leOffset, 1000.0, 0.0, 100000.0);
    std::shared_ptr<ModelGrid> grid = m_merge->model_grid();
    if (!grid) {
        m_map->mooz();
        return;
    }
    const int32_t nx = grid->nodeCountX();
    const int32_t ny = grid->nodeCountY();
    Interpolator_EmptyGrid samples(nx, ny, true);
    // One copy of the gap serves both the sampling and compute() below; the two have to agree on
    // which nodes hold samples.
    const int g = m_t_at_x_gap;
    const int64_t used = m_binning->predicted_time_samples(*grid, X, g, samples);
    if (used == 0) {
        m_map->mooz();
        return;
    }
    const double elapsed = m_clock() - start;
    std::cout << "PickTimeVsOffsetWidget_Gridded::reload_t_vs_x() " << " millisec " << elapsed << " m_t_at_x_gap " << g
              << std::endl;
    std::shared_ptr<Array_Float_2D> values = samples.compute(g, true);
    // Adapts to slow machines and large grids: if the sampling took longer than 1.2 seconds, the
    // next reload uses twice the gap, 4 becoming 8, up to 32. The map being drawn keeps its own
    // gap, and the gap is not lowered again here.
    if (elapsed > 1200.0) m_t_at_x_gap = std::min(32, 2 * m_t_at_x_gap);
    // Takes origin, angle and node spacing from the model grid, so the map falls on the same
    // ground positions as the shots and stations added below.
    auto map = std::make_shared<PR_SimpleGrid>();
    map->m_x0 = grid->originX();
    map->m_y0 = grid->originY();
    map->m_angle = grid->angle();
    map->m_dx = map->m_dy = grid->nodeSpacingH();
    map->m_firstI = map->m_firstJ = 0;
    map->setValues(values);
    m_map->addRenderable(map, 1000);
    if (m_chkShots->isChecked() && m_merge->shot_table())
        m_map->addRenderable(std::make_shared<PR_Table>(m_merge->shot_table()), 1000);
    if (m_chkStations->isChecked() && m_merge->station_table())
        m_map->addRenderable(std::make_shared<PR_Table>(m_merge->station_table()), 1000);
    m_map->setScaleMethod_0();
    m_map->mooz();
}

// Clears the label first, so no old share stays when the box is unchecked or no binning is usable.
// The overlays are rebuilt in either case, which is what removes the band after unchecking.
void PickTimeVsOffsetWidget_Gridded::handle_halo()
{
    m_haloLabel->setText(QString());
    if (m_binning && m_binning->usable() && m_chkHalo->isChecked()) {
        const double r = previewNumber(m_leHalo, 200.0);
        // The share is shown as a percentage without scaling, cut and not rounded to two decimals:
        // 12.3456 becomes trunc(1234.56) * 0.01 = 12.34.
        const double p = m_binning->halo_share(r);
        label_setText_blue(m_haloLabel, QStringLiteral("Approximately ") +
                                            QString::number(std::trunc(p * 100.0) * 0.01, 'g', 6) +
                                            QStringLiteral("% picks killed"));
    }
    reload_overlays();
}

void PickTimeVsOffsetWidget_Gridded::handleKeyMapClick(UIH*)
{
    keyMapClick(m_uihKey->Key, m_uihKey->WorldX, m_uihKey->WorldY);
}

// Assigns the centre nearest to (x, y) to the cell whose number was pressed. With a spacing of
// 5280, a press at (6000, 4000) is 720 and 1280 away from key (1, 1), nearer than key (1, 0), so
// (1, 1) wins.
void PickTimeVsOffsetWidget_Gridded::keyMapClick(int key, double x, double y)
{
    if (!m_binning || !m_binning->usable()) return;
    const double cs = m_binning->CenterSpacing;
    // The nearest listed centre, the first of equal distances; a found flag,
    // so that any index can win.
    bool found = false;
    PVO_CellKey best{0, 0};
    double bestDistance = 1e50;
    for (const PVO_CellKey& k : m_binning->m_keys) {
        const double dx = x - k.first * cs;
        const double dy = y - k.second * cs;
        // Squared distances order the centres just as true distances do, so no root is taken.
        const double d = dy * dy + dx * dx;
        if (d < bestDistance) {
            found = true;
            best = k;
            bestDistance = d;
        }
    }
    if (!found) return;
    const auto accepted = m_binning->m_accepted.find(best);
    // Qt's digit keys are consecutive, so Key_1 + m_index covers 1 to 9; another key matches no
    // cell. Hidden cells take part and keep the data for when they are shown. If the nearest
    // centre is not an accepted one, the cell keeps what it had.
    for (PVO__Gridded_CellWidget* w : m_container->m_widgets) {
        if (key != Qt::Key_1 + w->m_index) continue;
        if (accepted != m_binning->m_accepted.end()) w->m_data = accepted->second;
        w->reload_plot();
    }
    reload_polygons();
    reload_profiles();
    // The halo and the curve's grid lines depend on the cell's data, so the overlays follow the
    // new choice.
    reload_overlays();
}

// Asks for spacing, offset gap and smoothing radius, then writes the resulting curves into the
// merge's own moveout trend and saves it.
void PickTimeVsOffsetWidget_Gridded::create_trends()
{
    if (!m_merge || !m_binning || !m_binning->usable()) return;
    const double cs = m_binning->CenterSpacing;
    auto* form = new GridLayoutWidget(3, 3);
    // The spacing's range starts at the binning's centre spacing; the text
    // offered is the nearest spacing it takes to 10000.
    const double spacingMax = std::max(cs, 50000.0);
    // Twelve digits keep the offered text from falling below the minimum. A centre spacing of
    // 10000.04 would read 10000 with six digits and be refused by the check below.
    QLineEdit* spacing = form->addLabeledLineEdit(QStringLiteral("Approximate location spacing (ft/m)"),
                                                  QString::number(std::clamp(10000.0, cs, spacingMax), 'g', 12), 0);
    QLineEdit* gap = form->addLabeledLineEdit(QStringLiteral("Offset sample gap (ft/m)"), QStringLiteral("1000"), 1);
    QLineEdit* radius =
        form->addLabeledLineEdit(QStringLiteral("Spatial smoothing radius (ft/m)"), QStringLiteral("5000"), 2);
    checkNumberOnAccept(spacing, QStringLiteral("Approximate location spacing (ft/m)"), cs, spacingMax);
    checkNumberOnAccept(gap, QStringLiteral("Offset sample gap (ft/m)"), 50.0, 5000.0);
    checkNumberOnAccept(radius, QStringLiteral("Spatial smoothing radius (ft/m)"), 0.0, 50000.0);
    WidgetDialog dialog(this, QStringLiteral("Generate moveout trend curves"), form);
    dialog.exec();
    if (!dialog.m_accepted) return;
    const double S = acceptedNumber(spacing);
    const double G = acceptedNumber(gap);
    const double D = acceptedNumber(radius);
    // The trend is loaded on first need. The pointer refers to the merge's own object, so
    // create_trends() changes it in place and saveMergeTrend() finds the result there. If it still
    // can't be had, nothing is changed.
    if (!m_merge->moveoutTrend()) m_merge->moveoutTrend_load();
    std::shared_ptr<MoveoutTrendData> trend = m_merge->moveoutTrend();
    if (!trend) return;
    m_binning->create_trends(*trend, S, G, D);
    saveMergeTrend(this, *m_merge);
}

// Collects the choices for a batch job and launches it; no pick is changed here. The halo field is
// checked last, after it is clear that there is a binning to work with.
void PickTimeVsOffsetWidget_Gridded::pick_kill()
{
    if (!m_merge || !m_binning || !m_binning->usable() || !fieldsAccepted(m_leHalo)) return;
    auto* form = new GridLayoutWidget(3, 3);
    ComboStringList* pick = form->addLabeledComboStringList(QStringLiteral("Kill this version"), 0);
    const QStringList picks = Tools_Qt::toStringList(m_merge->pick_column_names());
    pick->setStrings(picks);
    // Offers the version the binning was made from, compared without regard to case. The user may
    // still choose another one.
    for (const QString& p : picks)
        if (p.compare(QString::fromStdString(m_binning->m_pick), Qt::CaseInsensitive) == 0) pick->selectText(p);
    OffsetRangeWidget_Grid offsets(*form, 1, TraceTableModification::declaredOptions());
    PolygonActionWidget_Grid polygons(*form, 4);
    polygons.setEnabled(m_merge->polygon() != nullptr);
    WidgetDialog dialog(this, QStringLiteral("Kill bad picks"), form);
    dialog.exec();
    if (!dialog.m_accepted) return;
    // A fresh trend built from the predicted picks, which travels inside the job record. The
    // merge's stored moveout trend stays untouched.
    auto trend = std::make_shared<MoveoutTrendData>();
    // Curves without pairs are no trend: every pick would be judged against
    // the no-value.
    if (!m_binning->pick_kill_trend(*trend)) {
        AskUser::instance().message(this, QStringLiteral(" "),
                                    QStringLiteral("No predicted pick times: no pick kill started"));
        return;
    }
    auto record = std::make_shared<DataStore>();
    record->value_set("Merge_Name", m_merge->mergeName());
    record->value_set("VelmoraPath", m_merge->projectPath());
    polygons.save(record);
    offsets.save(record);
    record->moveoutTrend_set("Trend", trend);
    std::shared_ptr<DataStore> child = record->tree_get("PickKillUsingTrend");
    child->value_set("Pick", pick->currentText().toStdString());
    // The radius accepted by fieldsAccepted() above becomes the job's error limit, so a halo of
    // 200 ms is passed on as 200.
    child->value_set_double("MaxError", acceptedNumber(m_leHalo));
    record->value_set("ClassName", "TraceTableModification");
    // The message that the job runs appears only after a successful launch.
    if (!Tools_Qt::launchSingleCPU(record, this)) return;
    AskUser::instance().message(this, QStringLiteral(" "), QStringLiteral("Pick kill running in batch"));
}

// Builds the dialog and the record for the binning job. The new binning shows up in the list
// later, when ipc_jobfinished() is told of the job's end.
void PickTimeVsOffsetWidget_Gridded::newBinning()
{
    if (!m_merge) return;
    const bool feet = m_merge->isFeet();
    auto* form = new GridLayoutWidget(3, 3);
    QLineEdit* name = form->addLabeledLineEdit(QStringLiteral("Binning name"), QStringLiteral("EDIT"), 0);
    ComboStringList* pick = form->addLabeledComboStringList(QStringLiteral("Pick version"), 1);
    pickVersionList_fill(pick, m_merge.get());
    struct Row {
        const char* label;
        const char* feet;
        const char* metres;
        const char* key;
        int row;
    };
    // The order counts: edits gets the same order, entries 0 to 3 go to checkBinNumbers() by
    // position, and 4 and 5 are checked against the job's options under their keys. A new row has
    // to go at the end or these indices must move. Grid row 6 is left free for the blank label.
    const Row rows[] = {{"Maximum offset", "10000", "4000", "le_max_off", 2},
                        {"Offset bin size", "100", "25", "le_bin_off", 3},
                        {"Maximum time", "3000", "3000", "le_max_time", 4},
                        {"Time bin size", "5", "5", "le_bin_time", 5},
                        {"Bin center spacing (ft/m)", "5280", "2000", "le_bin_center", 7},
                        {"Radius (ft/m)", "5280", "1000", "le_bin_radius", 8}};
    std::vector<std::pair<const char*, QLineEdit*>> edits;
    for (const Row& r : rows)
        edits.push_back({r.key, form->addLabeledLineEdit(QString::fromUtf8(r.label),
                                                         QString::fromUtf8(feet ? r.feet : r.metres), r.row)});
    form->addWidget(new QLabel(QStringLiteral(" ")), 6, 0);
    checkBinNumbers(name, edits[0].second, edits[1].second, edits[2].second, edits[3].second);
    // The centres' spacing and radius as `PVO_Gridded_Job` reads them. The
    // texts start in the merge's units.
    for (size_t i : {4, 5})
        checkOptionOnAccept(edits[i].second, QString::fromUtf8(rows[i].label), PVO_Gridded_Job::declaredOptions(),
                            rows[i].key);
    WidgetDialog dialog(this, QStringLiteral("New pick-offset binning"), form);
    dialog.exec();
    if (!dialog.m_accepted) return;
    auto record = std::make_shared<DataStore>();
    record->value_set("Merge_Name", m_merge->mergeName());
    record->value_set("VelmoraPath", m_merge->projectPath());
    record->value_set("le_name", name->text().toStdString());
    record->value_set("cmb", pick->currentText().toStdString());
    // The numbers go into the record as typed, under the keys the job reads; the checks above have
    // already held them to the job's rules.
    for (const auto& [key, edit] : edits) record->value_set(key, edit->text().toStdString());
    record->value_set("ClassName", "PVO_Gridded_Job");
    launchBinningJob(record);
}

}  // namespace Tarnwick
