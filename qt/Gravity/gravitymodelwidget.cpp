/*
 * Builds the tabbed window of one gravity model and carries out its commands. Two paths lead to
 * the screen: reloadPlot rereads the selection controls and rebuilds the small and the large map,
 * while reloadCrossPlots redraws the three cross plots around the last clicked map point. Commands
 * follow a common pattern: ask for and check the input, change the shared model, report through
 * userSaveLanded whether the save landed, then refill the combos. The inversion test differs, as
 * it only packs its fields into a record and hands that to a separate job. The m_busy flag holds
 * back map redraws while the controls are being built or refilled.
 */
#include "qt/Gravity/gravitymodelwidget.h"

#include "data/Job/gravityinversion_gaussseidel.h"
#include "data/Job/joboptions.h"
#include "data/Gravity/gravity.h"
#include "data/Gravity/gravitymodel.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/VNS/tomovns.h"
#include "qt/Database/modelgeometry_columnwidget.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Gravity/gravitygridprofilewidgets.h"
#include "qt/Gravity/pr_gravitygrid.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/filelists.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <iostream>

namespace Tarnwick {

namespace {

// Gives the current text as the std::string that the model's look-ups by name take; for an
// editable combo this is whatever was typed, even if no entry has that text.
std::string textOf(const ComboStringList* combo) { return combo->currentText().toStdString(); }

// A grid layer: its cells in the cached image, its outline over it.
void addGridLayer(Painter_CompositeWidget* plot, const std::shared_ptr<PR_GravityModel_Grid>& layer, int number)
{
    plot->addRenderable(layer, number);
    plot->addOverlay(layer, number);
}

// A selector of volume names that also takes a new name.
ComboStringList* volumeSelector(GridLayoutWidget* panel, const QString& label, int row, const QStringList& volumes)
{
    ComboStringList* combo = panel->addLabeledComboStringList(label, row);
    // Being editable, the combo can return a name that no volume has yet, or one unfit for a file.
    // Those who use this helper therefore pass the result to volumeNameAccepted before they act on
    // it.
    combo->setEditable(true);
    combo->setStrings(volumes);
    return combo;
}

}  // namespace

// Creates all controls first and fills them last, because the slots they trigger read the model,
// the handlers and the other controls. A control that is added later must exist before
// reloadCombos and reloadPlot run at the end.
GravityModelWidget::GravityModelWidget(std::shared_ptr<GravityProject> project, const std::string& modelName)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3), m_project(std::move(project))
{
    std::cout << "GravityModelWidget::GravityModelWidget call model" << std::endl;
    // The project argument has already been moved into the member, so from here on it must be
    // reached through m_project; the parameter itself is empty.
    m_model = m_project->model_open(modelName);
    std::cout << "GravityModelWidget::GravityModelWidget after model" << std::endl;
    // Starts the cross plots at the centre of the lattice. The nodes span one step fewer than
    // their count: with an origin of 0, 5 nodes and a size of 100 the centre is 0 + 0.5 * 4 * 100
    // = 200, which is the third node.
    m_mapClickX = m_model->m_originX + 0.5 * (m_model->m_numX - 1) * m_model->m_size;
    m_mapClickY = m_model->m_originY + 0.5 * (m_model->m_numY - 1) * m_model->m_size;

    m_clickHandler = std::make_shared<MouseClickUIH>();
    m_moveHandler = std::make_shared<MouseMoveUIH>();
    // These connections name signal and slot as text, so a renamed slot or a changed signature
    // still compiles and the connection fails only at run time. The same goes for the SLOT
    // arguments of the buttons and combos below.
    connect(m_clickHandler.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleUIH_MouseClick(UIH*)));
    connect(m_moveHandler.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleUIH_MouseMove(UIH*)));

    m_tabs = new QTabWidget;
    addWidget(m_tabs, 10);

    // ---- "Map view": the controls, the large map and the cross plots ----
    m_mapSplitter = new QSplitter(Qt::Horizontal);
    auto* left = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    left->addPushButton(QStringLiteral("Delete ALL computed grids - Danger!!!"), 0, this,
                        SLOT(grid_delete_all_suffix()));
    left->addPushButton(QStringLiteral("Reload all combo boxes"), 0, this, SLOT(reloadCombos()));
    GridLayoutGroupBox* selection = left->addGridLayoutGroupBox(QStringLiteral("Grid selection"), 0, 3, 3);
    // The controls of this group are all wired to reloadPlot, which rereads the whole group each
    // time. None of them needs to tell which one has changed.
    m_comboGrid1 = selection->addLabeledComboStringList(QStringLiteral("Select grid #1"), 0, this, SLOT(reloadPlot()));
    m_leSmooth1 = selection->addLabeledLineEdit(QStringLiteral("Grid #1 smoothing (bins)"), QStringLiteral("0"), 1,
                                                this, SLOT(reloadPlot()));
    m_comboGrid2 = selection->addLabeledComboStringList(QStringLiteral("Select grid #2"), 2, this, SLOT(reloadPlot()));
    m_leSmooth2 = selection->addLabeledLineEdit(QStringLiteral("Grid #2 smoothing (bins)"), QStringLiteral("0"), 3,
                                                this, SLOT(reloadPlot()));
    m_comboWindow = selection->addLabeledComboStringList(QStringLiteral("Analysis window"), 4, this, SLOT(reloadPlot()));
    m_comboVolume = selection->addLabeledComboStringList(QStringLiteral("Select volume"), 5, this, SLOT(reloadPlot()));
    m_comboLayer = selection->addLabeledComboStringList(QStringLiteral("Select layer"), 6, this, SLOT(reloadPlot()));
    // The entries are the m_mode strings themselves, and reloadPlot compares the current text with
    // those same members. Entries can be reordered here without touching reloadPlot, but a new one
    // needs a branch there.
    m_comboPlotMode = selection->addLabeledComboStringListItems(
        QStringLiteral("Select plot"), 7,
        {m_modeGrid1, m_modeGrid2, m_modeCorrelation, m_modeDifference, m_modeNormalized, m_modeLinear, m_modeVolume},
        this, SLOT(reloadPlot()));
    m_cbShots = selection->addCheckBox(QStringLiteral("Display shot locations"), 8, 1, this, SLOT(reloadPlot()));
    m_cbStations = selection->addCheckBox(QStringLiteral("Display station locations"), 9, 1, this, SLOT(reloadPlot()));
    m_cbPolygon = selection->addCheckBox(QStringLiteral("Display polygon, if defined"), 10, 1, this, SLOT(reloadPlot()));

    auto* subTabs = new QTabWidget;
    left->addWidget(subTabs, 10);
    auto* forward = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutWidget* forwardGrid = forward->addGridLayoutWidget(0, 3, 3);
    m_leSuffix = forwardGrid->addLabeledLineEdit(QStringLiteral("Output suffix"), QStringLiteral("Rad2000"), 0);
    const QString radius = QStringLiteral("Integration radius (m/ft)");
    m_leRadius = forwardGrid->addLabeledLineEdit(radius, QStringLiteral("2000"), 1);
    // This page has no OK button that could run the check. The range of 4 to 20000 is registered
    // here and takes effect when forwardCompute calls fieldsAccepted on the parent of the field.
    checkNumberOnAccept(m_leRadius, radius, 4, 20000);
    m_comboDensity = forwardGrid->addLabeledComboStringList(QStringLiteral("Density field"), 2);
    forwardGrid->addPushButton(QStringLiteral("Compute"), 3, 1, this, SLOT(forwardCompute()));
    forwardGrid->addPushButton(QStringLiteral("Inversion test"), 4, 1, this, SLOT(testInversion()));
    forward->addStretch(10);
    subTabs->addTab(forward, QStringLiteral("Forward"));
    auto* imports = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    imports->addPushButton(QStringLiteral("Import ASCII file"), 0, this, SLOT(import_ASCII()));
    imports->addPushButton(QStringLiteral("Import multiple ASCII file"), 0, this, SLOT(import_MultiASCII()));
    imports->addPushButton(QStringLiteral("Import ASCII file - new format"), 0, this, SLOT(import_ASCII_Template()));
    imports->addPushButton(QStringLiteral("Import model (VNS, delay time...)"), 0, this, SLOT(import_Model()));
    imports->addStretch(10);
    subTabs->addTab(imports, QStringLiteral("Import"));
    m_mapSmall = new Painter_CompositeWidget(nullptr, false, true, 1, 4);
    subTabs->addTab(m_mapSmall, QStringLiteral("Map"));
    Tools_Qt::adjustFontSize(left, -1, true);
    m_mapSplitter->addWidget(left);

    auto* right = new QSplitter(Qt::Horizontal);
    m_mapLarge = new Painter_CompositeWidget(nullptr, false, true, 0, 4);
    right->addWidget(m_mapLarge);
    auto* crossColumn = new QSplitter(Qt::Vertical);
    // The vectors for X, Y, map box and plot grow together, one entry each per pass. Index p thus
    // means the same panel in all four, and reloadCrossPlots depends on that.
    for (int p = 0; p < 3; ++p) {
        auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
        BoxLayoutWidget* header = panel->addHBoxLayoutWidget(0, 3, 3);
        header->addLabel(QStringLiteral("X"), 0, Qt::AlignCenter);
        m_crossX.push_back(header->addComboStringList(10, this, SLOT(reloadCrossPlots())));
        header->addLabel(QStringLiteral("Y"), 0, Qt::AlignCenter);
        m_crossY.push_back(header->addComboStringList(10, this, SLOT(reloadCrossPlots())));
        m_crossMapBoxes.push_back(header->addCheckBox(QStringLiteral("Map"), 0, this, SLOT(reloadCrossPlots())));
        Tools_Qt::adjustFontSize(header, -1, true);
        auto* plot = new Painter_CompositeWidget(nullptr, false, false, 10 + p, 4);
        panel->addWidget(plot, 10);
        m_crossPlots.push_back(plot);
        crossColumn->addWidget(panel);
    }
    right->addWidget(crossColumn);
    m_mapSplitter->addWidget(right);
    m_mapSplitter->setStretchFactor(0, 0);
    m_mapSplitter->setStretchFactor(1, 10);
    m_tabs->addTab(m_mapSplitter, QStringLiteral("Map view"));

    // ---- "Grid profiles" ----
    m_profiles = new GravityGridProfileWidgets(m_project, m_model, 4, 4);
    m_tabs->addTab(m_profiles, QStringLiteral("Grid profiles"));

    // ---- "History" ----
    auto* history = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    BoxLayoutWidget* historyRow = history->addHBoxLayoutWidget(0, 3, 3);
    historyRow->addPushButton(QStringLiteral("Reload history"), 0, this, SLOT(reloadHistory()));
    historyRow->addStretch(10);
    m_history = new QListWidget;
    history->addWidget(m_history, 10);
    m_tabs->addTab(history, QStringLiteral("History"));

    // Gathers the eight combos that list grid names, so that reloadCombos can refill them in one
    // loop. It has to be done before the reloadCombos call below, or the first fill would miss
    // them.
    m_gridCombos = {m_comboGrid1, m_comboGrid2};
    for (int p = 0; p < 3; ++p) {
        m_gridCombos.push_back(m_crossX[static_cast<size_t>(p)]);
        m_gridCombos.push_back(m_crossY[static_cast<size_t>(p)]);
    }

    std::cout << "GravityModelWidget::GravityModelWidget call reload" << std::endl;
    // The position in this list is turned into the window half-width by reloadPlot, so the entries
    // must stay consecutive odd sizes that begin at 3. An entry put in the middle would shift the
    // meaning of those after it.
    m_comboWindow->setStrings({QStringLiteral("3 x 3"), QStringLiteral("5 x 5"), QStringLiteral("7 x 7"),
                               QStringLiteral("9 x 9"), QStringLiteral("11 x 11"), QStringLiteral("13 x 13"),
                               QStringLiteral("15 x 15")});
    // m_busy starts out true, so a reloadPlot triggered while the controls were being built has
    // returned at once. This call fills the combos and clears the flag; the explicit reloadPlot
    // below then draws the maps for the first time.
    reloadCombos();
    // A new polygon or another merge in the project redraws the maps of this window as well, since
    // reloadPlot asks the project for both each time rather than keeping its own copy.
    connect(m_project.get(), SIGNAL(polygon_changed()), this, SLOT(reloadPlot()));
    connect(m_project.get(), SIGNAL(merge_changed()), this, SLOT(reloadPlot()));
    m_busy = false;
    reloadPlot();
}

GravityModelWidget::~GravityModelWidget() = default;

std::shared_ptr<GravityModel_Grid> GravityModelWidget::grid_or_empty(const std::string& name)
{
    const auto it = m_model->grids.find(name);
    // An entry that is present but holds a null pointer counts as missing, so callers can use the
    // result without a null test. When the grid is found, the result is the model's own object and
    // not a copy: changing it changes the model.
    if (it != m_model->grids.end() && it->second) return it->second;
    return std::make_shared<GravityModel_Grid>(name, m_model->m_numX, m_model->m_numY);
}

void GravityModelWidget::handleUIH_MouseClick(UIH*)
{
    // The position is read from the stored handler rather than from the argument. Both maps share
    // that handler, so a click in either one moves the point. Only the cross plots are redrawn, as
    // the maps do not show the clicked point.
    m_mapClickX = m_clickHandler->WorldX;
    m_mapClickY = m_clickHandler->WorldY;
    std::cout << "GravityModelWidget::handleUIH_MouseClick m_mapClickX " << m_mapClickX << std::endl;
    std::cout << "GravityModelWidget::handleUIH_MouseClick m_mapClickY " << m_mapClickY << std::endl;
    reloadCrossPlots();
}

// Pointer moves are received and ignored; the slot has to exist because the constructor connects
// the move handler to it by name.
void GravityModelWidget::handleUIH_MouseMove(UIH*) {}

// Rebuilds every cross plot from the current names and the last clicked point. It does not look at
// m_busy, so it also runs while reloadCombos is at work. It uses the grids as the model holds
// them: the smoothing fields of the map controls have no effect here.
void GravityModelWidget::reloadCrossPlots()
{
    for (size_t p = 0; p < m_crossPlots.size(); ++p) {
        Painter_CompositeWidget* plot = m_crossPlots[p];
        plot->m_plot->clearRenderables();
        plot->clearRenderables();
        const std::string nameX = textOf(m_crossX[p]);
        const std::string nameY = textOf(m_crossY[p]);
        // A name the model does not know, such as that of a grid just deleted, yields an empty
        // grid of the lattice's dimensions from grid_or_empty, so the renderable is still given
        // two grids.
        plot->addRenderable(std::make_shared<PR_GravityModel_GridCrossPlot>(
                                grid_or_empty(nameX), grid_or_empty(nameY), m_model->m_originX, m_model->m_originY,
                                m_model->m_size, m_mapClickX, m_mapClickY, 7),
                            0);
        plot->addOverlay(std::make_shared<PR_AxisLines>(true, true), 0);
        plot->setHorizontalAxisTitle(QString::fromStdString(nameX));
        plot->setVerticalAxisTitle(QString::fromStdString(nameY));
        // A ticked box selects the scale method that reloadPlot uses for the maps; an unticked one
        // selects the other method. The choice is made for each panel separately.
        if (m_crossMapBoxes[p]->isChecked())
            plot->setScaleMethod_0();
        else
            plot->setScaleMethod_1();
        plot->mooz();
    }
}

// Copies the model's history lines into the list from scratch. In this class it runs on the button
// of the History tab and at the end of forwardCompute, so the list is empty when the window opens.
void GravityModelWidget::reloadHistory()
{
    m_history->clear();
    for (const auto& line : m_model->history) m_history->addItem(QString::fromStdString(line));
}

void GravityModelWidget::reloadCombos()
{
    // While the flag is set, reloadPlot returns immediately, so refilling combo after combo cannot
    // redraw the maps from a half-updated set of names.
    m_busy = true;
    const QStringList volumes = Tools_Qt::toStringList(m_model->volume_list());
    m_comboVolume->setStrings(volumes);
    m_comboDensity->setStrings(volumes);
    m_comboLayer->setStrings(Tools_Qt::toStringList(m_model->layer_depth_ranges));
    const QStringList grids = Tools_Qt::toStringList(m_model->grid_list());
    for (ComboStringList* combo : m_gridCombos) combo->setStrings(grids);
    // Only the first fill picks an entry: index 2, the third name of the grid list, in all eight
    // combos. Later fills skip this, so that a refresh after an import or a computation does not
    // force the selection back to that entry.
    if (m_firstFill) {
        // Emits: the cross plots follow at once, the maps after construction.
        for (ComboStringList* combo : m_gridCombos) combo->setCurrentIndex(2);
        m_firstFill = false;
    }
    // Map redraws are possible again, but none is made here. A caller that needs the maps to
    // follow calls reloadPlot itself afterwards, as grid_delete_all_suffix and the constructor do.
    m_busy = false;
}

// Rebuilds both maps from the controls: it prepares the two input grids, derives the grid to show
// from the plot mode, then adds the locations and the polygon and sets the scale. It keeps nothing
// between calls, so any slot may call it after any change.
void GravityModelWidget::reloadPlot()
{
    if (m_busy) return;
    m_mapSmall->clearPlot();
    m_mapLarge->clearPlot();
    QString title = QStringLiteral(" ");
    const double ox = m_model->m_originX, oy = m_model->m_originY, size = m_model->m_size;

    const QString name1 = m_comboGrid1->currentText();
    // Smoothing rewrites the values in place, so it is applied to a clone. Done on the grid from
    // grid_or_empty, it would alter the model's own grid and smooth it further at each redraw.
    const auto grid1 = grid_or_empty(name1.toStdString())->clone();
    // The bounds 0 and 20 limit the smoothing, and 0 turns it off. The title below uses this same
    // number rather than the typed text, so it tells what was really applied.
    const int s1 = Tools_Qt::readIntClamped(m_leSmooth1, 2, 0, 20);
    if (s1 > 0 && grid1->values) grid1->values->smooth(s1);
    const QString name2 = m_comboGrid2->currentText();
    const auto grid2 = grid_or_empty(name2.toStdString())->clone();
    const int s2 = Tools_Qt::readIntClamped(m_leSmooth2, 2, 0, 20);
    if (s2 > 0 && grid2->values) grid2->values->smooth(s2);

    // Carries grid #1 with its cells switched off, so that only its outline is left. It is used in
    // the volume mode, where the cells come from a slice.
    auto outline = std::make_shared<PR_GravityModel_Grid>(grid1, ox, oy, size);
    outline->m_drawCells = false;

    const QString mode = m_comboPlotMode->currentText();
    // Turns the selected entry into a half-width: "9 x 9" is entry 3 and gives w = 4, as 2 * 4 + 1
    // = 9. The first entry gives 1 and the last, "15 x 15", gives 7.
    const int32_t w = m_comboWindow->currentIndex() + 1;
    std::shared_ptr<GravityModel_Grid> shown;
    if (mode == m_modeGrid1) {
        shown = grid1;
        title = s1 > 0 ? QStringLiteral("%1 (smoothed %2)").arg(name1).arg(s1) : name1;
    } else if (mode == m_modeGrid2) {
        shown = grid2;
        title = s2 > 0 ? QStringLiteral("%1 (smoothed %2)").arg(name2).arg(s2) : name2;
    } else if (mode == m_modeVolume) {
        // The outline of grid #1 goes in before the slice, as a reference for where that grid
        // lies. It is added to both maps, as the slice is further down.
        addGridLayer(m_mapSmall, outline, 1000);
        addGridLayer(m_mapLarge, outline, 1000);
        const QString volume = m_comboVolume->currentText();
        const int layer = m_comboLayer->currentIndex();
        // The layer is passed as a position, counted from 0, in the list of depth ranges that
        // filled the combo. The title shows this number too, not the depth range.
        shown = m_model->layer_grid(volume.toStdString(), layer);
        title = QStringLiteral("Horizontal slice from %1, layer = %2").arg(volume).arg(layer);
    } else if (mode == m_modeDifference) {
        // This and the three modes below compare the clones, so smoothing set for either grid has
        // already gone into the result. None of them sets a title, which leaves the blank one from
        // the top.
        shown = GravityModel_Grid::difference(grid1, grid2);
    } else if (mode == m_modeNormalized) {
        shown = GravityModel_Grid::difference_normalized(grid1, grid2);
    } else if (mode == m_modeCorrelation) {
        shown = GravityModel_Grid::correlation_windowed(grid1, grid2, w);
    } else if (mode == m_modeLinear) {
        shown = GravityModel_Grid::slope_windowed(grid1, grid2, w);
    }
    // A mode text that matches no branch leaves this pointer null. The maps then get no cells, but
    // the locations, the polygon and the scale are still handled below.
    if (shown) {
        addGridLayer(m_mapSmall, std::make_shared<PR_GravityModel_Grid>(shown, ox, oy, size), 1000);
        addGridLayer(m_mapLarge, std::make_shared<PR_GravityModel_Grid>(shown, ox, oy, size), 1000);
    }

    // A merge is optional for a gravity project. Without one the two location boxes stay usable
    // but have no effect.
    if (m_project->m_merge) {
        // Adds one table as plain black points, unless its box is unticked or the merge has no
        // such table. The points go on the large map only, as do the polygon and the title.
        const auto locations = [&](QCheckBox* box, const std::shared_ptr<const Table>& table) {
            if (!box->isChecked() || !table) return;
            auto points = std::make_shared<PR_Table>();
            points->setTable(table);
            points->m_xColumn = "Easting";
            points->m_yColumn = "Northing";
            points->m_colorByColumn = false;
            points->m_symbolSize = 3;
            points->m_color = QColor(0, 0, 0, 255);
            m_mapLarge->addRenderable(points, 1);
        };
        locations(m_cbShots, m_project->m_merge->shot_table());
        locations(m_cbStations, m_project->m_merge->station_table());
    }
    const auto polygon = m_project->polygon_get();
    if (m_cbPolygon->isChecked()) m_mapLarge->addOverlay(std::make_shared<PR_Polygon>(polygon), 0);
    m_mapLarge->setColorBarTitle(title);

    // The scale method and mooz come after all layers are in place, so they work on the final
    // content. Both maps get the same two handlers, which is why one click slot serves them both.
    for (Painter_CompositeWidget* map : {m_mapSmall, m_mapLarge}) {
        map->setScaleMethod_0();
        map->mooz();
        map->addUIH(m_clickHandler);
        map->addUIH(m_moveHandler);
    }
}

// ============================================================================
// Actions
// ============================================================================

bool GravityModelWidget::volumeNameAccepted(const QString& name, const QString& title)
{
    if (path_name_valid(name.toStdString())) return true;
    AskUser::instance().message(this, title,
                                QStringLiteral("\"%1\" cannot be the name of a volume: it must not be empty, "
                                               "\".\" or \"..\", nor hold /, \\, : or control characters.")
                                    .arg(name));
    return false;
}

std::shared_ptr<Interpolator3D> GravityModelWidget::newInterpolator() const
{
    // All three lengths follow the spacing of the lattice, so that imports scale with the model: a
    // size of 100 gives 100, 50 and 10.
    const double size = m_model->m_size;
    return std::make_shared<Interpolator3D>(size, size * 0.5, size * 0.1);
}

int64_t GravityModelWidget::points_read(const RootPath& file, Interpolator3D& points, int tokens, int zColumn,
                                        int valueColumn)
{
    std::vector<std::string> lines;
    // An unreadable file counts as one without points, and the importers make no difference
    // between the two: both add 0 to their count.
    if (!VelmoraFileSystem::instance().text_read(file, lines, false)) return 0;
    // Leading numbers as the C library reads them (text that starts with no
    // number is 0), always in the C locale.
    const auto number = [](const std::string& token) { return strtod_c(token.c_str()); };
    int64_t added = 0;
    std::vector<std::string> parts;
    for (const auto& line : lines) {
        string_split_spaces(line, parts);
        // This test also guards the indexing below, so tokens must be at least 2 and no smaller
        // than either column number. With 7, 5, 7 the line "10 20 a b 300 c 2.5" gives x = 10, y =
        // 20, z = 300 and the value 2.5; a line of six tokens is skipped.
        if (static_cast<int>(parts.size()) < tokens) continue;
        const double value = number(parts[static_cast<size_t>(valueColumn - 1)]);
        // Written as a negated comparison so that a NaN is dropped too, since every comparison
        // with NaN is false. A heading with enough columns goes the same way, because a word in
        // the value column reads as 0.
        if (!(value > 0.2)) continue;
        points.add(number(parts[0]), number(parts[1]), number(parts[static_cast<size_t>(zColumn - 1)]), value);
        ++added;
    }
    return added;
}

void GravityModelWidget::forwardCompute()
{
    // The Forward fields as typed, or the radius refused under its label
    // and nothing computed.
    if (!fieldsAccepted(m_leRadius->parentWidget())) return;
    const std::string suffix = m_leSuffix->text().toStdString();
    const double radius = acceptedNumber(m_leRadius);
    // Inputs that do not fit the model are reported by it; a save that
    // failed is told here.
    bool stored = true;
    m_model->computeForward(suffix, radius, textOf(m_comboDensity), &stored);
    userSaveLanded(this, m_model->folder, stored);
    // Makes the names of newly computed grids selectable. The inputs may have been turned down or
    // the save may have failed; refilling is harmless then, as it just lists what the model holds.
    reloadCombos();
    reloadHistory();
}

void GravityModelWidget::grid_delete_all_suffix()
{
    userSaveLanded(this, m_model->folder, m_model->grid_delete_all_suffix());
    // The names are refreshed first and the maps second, so that the redraw reads the new
    // selection. A name that is no longer in the model is drawn as an empty grid.
    reloadCombos();
    reloadPlot();
}

void GravityModelWidget::import_ASCII() { importAsciiFile(false); }

void GravityModelWidget::import_ASCII_Template() { importAsciiFile(true); }

void GravityModelWidget::importAsciiFile(bool newFormat)
{
    auto* panel = new GridLayoutWidget(3, 3);
    auto* file = new FileSelectorWidget_Grid(panel, 0, QStringLiteral("Select ASCII file"), true);
    file->setParent(panel);
    ComboStringList* attribute =
        volumeSelector(panel, QStringLiteral("Select attribute"), 1, Tools_Qt::toStringList(m_model->volume_list()));
    attribute->selectText(QStringLiteral("Density"));
    WidgetDialog dialog(this, QStringLiteral("Import from ASCII file"), panel, true);
    dialog.exec();
    if (!dialog.m_accepted) return;
    const QString attributeName = attribute->currentText();
    // The name is checked before the file is read, so a refused name costs no reading and leaves
    // the model and its history as they were.
    if (!volumeNameAccepted(attributeName, QStringLiteral("Cannot import"))) return;

    const auto points = newInterpolator();
    const std::string path = file->text().toStdString();
    const RootPath at = VelmoraAppData::root_path_of(path);
    // The new format needs seven tokens, with z in the fifth and the value in the seventh. The
    // other needs five, with z in the fourth and the value in the fifth. In both, x and y are the
    // first two tokens.
    const int64_t count = newFormat ? points_read(at, *points, 7, 5, 7) : points_read(at, *points, 5, 4, 5);
    std::cout << "GravityModelWidget::import_ASCII() " << count << std::endl;
    // Without a single usable point nothing is imported. The history lines come after this test,
    // so a file of the wrong format leaves no trace in the model.
    if (count < 1) return;
    const std::string name = attributeName.toStdString();
    m_model->history_add("Import ASCII file", true, true);
    m_model->history_add("File name: " + path, false, false);
    m_model->history_add("Attribute name: " + name, false, false);
    m_model->volume_import(points, name);
    // The volume is saved first, and the && skips the history if that fails, so the history on
    // disk is not updated for a volume that did not reach it. One report covers both saves.
    userSaveLanded(this, m_model->folder, m_model->volume_save(name) && m_model->history_save());
    reloadCombos();
}

void GravityModelWidget::import_MultiASCII()
{
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    ComboStringList* attribute =
        volumeSelector(grid, QStringLiteral("Select attribute"), 0, Tools_Qt::toStringList(m_model->volume_list()));
    attribute->selectText(QStringLiteral("Density"));
    auto* files = new MultiFileSelectionWidget(QStringLiteral("Select ASCII files"));
    panel->addWidget(files, 10);
    WidgetDialog dialog(this, QStringLiteral("Import from ASCII file"), panel, true);
    dialog.exec();
    if (!dialog.m_accepted) return;
    const QString attributeName = attribute->currentText();
    if (!volumeNameAccepted(attributeName, QStringLiteral("Cannot import"))) return;

    const std::string name = attributeName.toStdString();
    const auto points = newInterpolator();
    m_model->history_add("Import ASCII file", true, true);
    m_model->history_add("Attribute name: " + name, false, false);
    int64_t count = 0;
    // All files feed the same interpolator, so their points are gridded together in one
    // volume_import and no file replaces the result of another. A file that adds no points is
    // still named in the history. The columns are those of the new format.
    for (const auto& path : files->selectedFiles()) {
        count += points_read(VelmoraAppData::root_path_of(path), *points, 7, 5, 7);
        m_model->history_add("File name: " + path, false, false);
    }
    std::cout << "GravityModelWidget::import_ASCII() " << count << std::endl;
    if (count < 1) return;
    m_model->volume_import(points, name);
    userSaveLanded(this, m_model->folder, m_model->volume_save(name) && m_model->history_save());
    reloadCombos();
}

void GravityModelWidget::import_Model()
{
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* selector = new ModelGeometry_ColumnWidget(QStringLiteral("Select Model"), false);
    panel->addWidget(selector, 0);
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    ComboStringList* attribute =
        volumeSelector(grid, QStringLiteral("Select attribute"), 0, Tools_Qt::toStringList(m_model->volume_list()));
    attribute->selectText(QStringLiteral("Density"));
    QLineEdit* leAlpha = grid->addLabeledLineEdit(QStringLiteral("Gardner alpha"), QStringLiteral("0.25"), 1);
    QLineEdit* leBeta = grid->addLabeledLineEdit(QStringLiteral("Gardner beta"), QStringLiteral("0.23"), 2);
    checkNumberOnAccept(leAlpha, QStringLiteral("Gardner alpha"), 0.1, 0.5);
    checkNumberOnAccept(leBeta, QStringLiteral("Gardner beta"), 0.1, 0.5);
    WidgetDialog dialog(this, QStringLiteral("Import from near surface model file"), panel, true);
    dialog.exec();
    if (!dialog.m_accepted) return;
    const QString attributeName = attribute->currentText();
    if (!volumeNameAccepted(attributeName, QStringLiteral("Cannot import"))) return;
    const std::string name = attributeName.toStdString();
    const double alpha = acceptedNumber(leAlpha);
    const double beta = acceptedNumber(leBeta);

    const std::string root = textOf(selector->m_listPath);
    const std::string project = textOf(selector->m_listProject);
    const std::string modelName = textOf(selector->m_listModel);
    // A refused project name gives no folder (and one report).
    const RootPath mergePath = VelmoraAppData::instance().pathList_contains(root)
                                   ? VelmoraAppData::merge_path_get(VelmoraAppData::data_root(root), project)
                                   : RootPath();
    bool saved = true;
    // Each condition from here on guards the next step: the kind of model, the folder, the model's
    // name, its existence and its velocity field. If one does not hold, no volume is touched and
    // saved keeps its initial true.
    if (selector->isVNS() && mergePath.valid()) {
        auto merge = std::make_shared<Program_Merge>(project, VelmoraAppData::data_root(root), false, -9999);
        // A missing model would come back null: it imports nothing.
        const auto vns = !modelName.empty() && merge->vns_exists(modelName) ? merge->vns_get(modelName, false)
                                                                            : nullptr;
        const auto velocities = vns ? vns->threeD_interpolator3D("Velocity") : nullptr;
        if (velocities) {
            // The order matters. The velocities are first stored under the target name,
            // volume_gardner then works on the volume of that name, and only then is it saved.
            // Saving earlier would write velocities to disk in place of the converted values.
            m_model->volume_import(velocities, name);
            m_model->volume_gardner(name, alpha, beta);
            saved = m_model->volume_save(name);
            m_model->history_add("Import VNS model", true, true);
            m_model->history_add("Model name: " + modelName, false, false);
            m_model->history_add("Attribute name: " + name, false, false);
            // The detour through float affects the history text only; volume_gardner was given the
            // full doubles. With the six decimals of %f, 0.23 still reads 0.230000.
            m_model->history_add(format_c("Gardner alpha: %f   beta: %f", static_cast<double>(static_cast<float>(alpha)),
                                          static_cast<double>(static_cast<float>(beta))),
                                 false, false);
        }
    }
    userSaveLanded(this, m_model->folder, saved && m_model->history_save());
    reloadCombos();
}

// Collects the settings of an inversion run and starts it as a job of its own. Nothing in the open
// model is changed here: the job gets names and numbers as text, not the model object.
void GravityModelWidget::testInversion()
{
    auto* panel = new GridLayoutWidget(3, 3);
    QLineEdit* leRadius = panel->addLabeledLineEdit(QStringLiteral("Radius"), QStringLiteral("20"), 0);
    QLineEdit* leIter = panel->addLabeledLineEdit(QStringLiteral("Iteration"), QStringLiteral("2"), 1);
    ComboStringList* maxLayer = panel->addLabeledComboStringListItems(
        QStringLiteral("Max updated layer"), 2, Tools_Qt::toStringList(m_model->layer_depth_ranges));
    QLineEdit* leSmooth = panel->addLabeledLineEdit(QStringLiteral("Tij prior smooth radius"), QStringLiteral("4"), 3);
    const QStringList volumes = Tools_Qt::toStringList(m_model->volume_list());
    ComboStringList* densityIn = panel->addLabeledComboStringListItems(QStringLiteral("Input density field"), 4, volumes);
    ComboStringList* densityOut = volumeSelector(panel, QStringLiteral("Output density field"), 5, volumes);
    // The counts the inversion job runs with.
    const JobOptions& declared = GravityInversion_GaussSeidel::declaredOptions();
    // The limits are looked up in the options the job itself declares, under the same keys that
    // are written to the record below. A renamed key has to be changed in both places and in the
    // job.
    checkOptionOnAccept(leRadius, QStringLiteral("Radius"), declared, "leInversionRadius");
    checkOptionOnAccept(leIter, QStringLiteral("Iteration"), declared, "leInversionIter");
    checkOptionOnAccept(leSmooth, QStringLiteral("Tij prior smooth radius"), declared, "leInversionSmoothRadius");
    WidgetDialog dialog(this, QStringLiteral("Inversion test"), panel, true);
    dialog.exec();
    if (!dialog.m_accepted) return;
    if (!volumeNameAccepted(densityOut->currentText(), QStringLiteral("Cannot import"))) return;

    auto record = std::make_shared<DataStore>();
    record->value_set("leInversionRadius", leRadius->text().toStdString());
    record->value_set("leInversionIter", leIter->text().toStdString());
    record->value_set("leInversionSmoothRadius", leSmooth->text().toStdString());
    record->value_set("comboInversionDensityIn", textOf(densityIn));
    record->value_set("comboInversionDensityOut", textOf(densityOut));
    // Stores the position and not the depth text: choosing the third range writes "2". The combo
    // was filled from layer_depth_ranges, so the number counts the model's layers from 0.
    record->value_set("comboInversionMaxLayer", std::to_string(maxLayer->currentIndex()));
    // Project, data root and model are passed by name, because the job has to find and open them
    // by itself.
    record->value_set("GravityProject", m_project->m_name);
    record->value_set("VelmoraPath", m_project->m_dataRoot.text());
    record->value_set("GravityModel", m_model->name);
    record->value_set("ClassName", "GravityInversion_GaussSeidel");
    Tools_Qt::launchSingleCPU(record);
}

}  // namespace Tarnwick
