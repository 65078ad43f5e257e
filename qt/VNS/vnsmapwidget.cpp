/*
 * Builds the tabbed window for one model and drives its map, its side profile and its comparison
 * with a second model. The constructor opens the model through the merge, builds the tabs, fills
 * the combos and then plots. reload() is the centre of the map: it clears the plot, takes data
 * from the chosen 2D grid, volume layer or geometry column, and lays tables and overlays on top.
 * Mouse moves go to profile_local(), which draws the column under the cursor with axis ranges that
 * reload() stored beforehand. load_model_compare() is a separate path with its own plot and grid.
 * The methods share m_model, which is null after a failed open, so slots test it before they touch
 * it.
 */
#include "qt/VNS/vnsmapwidget.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/line.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/VNS/tomovns.h"
#include "data/VNS/tools_vns.h"
#include "qt/Database/geometrywidget_crossplot.h"
#include "qt/Database/geometrywidget_difference.h"
#include "qt/Database/histogram_boxwidget.h"
#include "qt/Database/model_columnwidget.h"
#include "qt/Database/staticsbutton.h"
#include "qt/Graphics/colorwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Refraction/modelbaseprofilewidget.h"
#include "qt/Refraction/shotreceiverstackwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/modelselectors.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/tools_qt.h"
#include "qt/VNS/vnsanalysiswidget.h"
#include "qt/VNS/vnspickqcwidget.h"
#include "qt/VNS/vnsprofilewidget.h"
#include "qt/VNS/vnsprofilewidget2d.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

namespace Tarnwick {

namespace {

QString fromStd(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Model type 1 of the column difference; converted grids filled 3 nodes
// out; the key handler before the click handler; a polygon needs 3 points.
VNSMapWidget::VNSMapWidget(const std::shared_ptr<Program_Merge>& merge, const std::string& modelName)
    : TomoModelWindow(merge, modelName, {1, 3, true, 3})
{
    setObjectName(QStringLiteral("VNSMapWidget"));
    // This text stands when there is no merge, because vns_open() is then not called.
    m_refusal = "no merge";
    if (m_merge) m_model = m_merge->vns_open(modelName, false, m_refusal);
    // A failed open ends here, before the tabs, the analysis panel and the combos exist. Code that
    // can run afterwards must therefore test m_model or m_plot before it uses those widgets.
    if (!m_model) return;
    // Side products of the opening: a failure is told once, and the window
    // opens all the same.
    const bool profiles = Tools_VNS::export_profileCollection(m_model, "CurrentProfiles", 500.0) &&
                          Tools_VNS::export_profileCollection(m_model, "H500", 500.0);
    // The flag holds only if both exports succeeded. The && skips "H500" once "CurrentProfiles"
    // has failed, so a single message covers the pair.
    saveLanded(this, QStringLiteral("Vertical profiles not saved"), QStringLiteral("vertical profiles"),
               m_model->path_of(Hdr::VerticalProfiles), profiles);
    m_model->checkAllData();
    std::cout << "VNSMapWidget::VNSMapWidget 1" << std::endl;

    // Needed before reloadCombos(), which hands the model to the statics button inside this
    // widget.
    m_analysis = new VNSAnalysisWidget(m_merge, m_model);
    addAnalysis(m_analysis);
    // Pictures of the full window go to the merge's folder, while reload() points the map's own
    // capper at the model's folder.
    m_screenCapper->OutputDirectory = m_merge->path("ScreenCaps");

    m_tabs = new QTabWidget;
    // The map has to stay the first tab, since handleTabs() takes index 0 to mean the map.
    m_tabs->addTab(buildMapTab(), QStringLiteral("Map"));
    m_pickQC = new VNSPickQCWidget(m_merge, m_model);
    m_tabs->addTab(m_pickQC, QStringLiteral("Pick QC"));
    m_columnDifference = new GeometryWidget_Difference(m_merge);
    m_tabs->addTab(m_columnDifference, QStringLiteral("Column difference"));
    m_tabs->addTab(new GeometryWidget_Crossplot(m_merge), QStringLiteral("Crossplots"));
    m_profileWidget = new VNSProfileWidget(m_merge, m_model, m_modelName);
    m_tabs->addTab(m_profileWidget, QStringLiteral("Profile"));
    m_shotProfiles = new VNSProfileWidget2D(m_merge, m_model, m_modelName, "Shot");
    m_tabs->addTab(m_shotProfiles, QStringLiteral("Shot profiles"));
    m_stationProfiles = new VNSProfileWidget2D(m_merge, m_model, m_modelName, "Station");
    m_tabs->addTab(m_stationProfiles, QStringLiteral("Station profiles"));
    m_tabs->addTab(new ModelBaseProfileWidget(m_merge, m_model), QStringLiteral("Database profiles"));
    // The stack tab depends on the merge having seismic data, so the positions after it vary:
    // "Model comparison" is tab 8 without it and tab 9 with it. Look such tabs up by widget, not
    // by a fixed number.
    if (m_merge->has_seismic()) {
        m_stackWidget = new ShotReceiverStackWidget(m_merge, nullptr, nullptr, m_model);
        m_tabs->addTab(m_stackWidget, QStringLiteral("Shot/station stacks"));
        m_stackWidget->m_plot->placeWidgets();
    }
    m_tabs->addTab(buildCompareTab(), QStringLiteral("Model comparison"));
    addHistogramTab();

    // The combos are filled before the first plot, so that no grid of an
    // empty name is asked for.
    reloadCombos();
    enableControls();
    reload();
    connectMerge();
    reloadHistory();

    // reload() begins by clearing the plot, so the second run after hookPlot() replaces the first
    // picture and does not add to it.
    hookPlot();
    reload();
}

VNSMapWidget::~VNSMapWidget() = default;

// ---- construction ----------------------------------------------------------------------------

QWidget* VNSMapWidget::buildMapTab()
{
    // buildDisplayTab() is the argument and so runs first: the radio buttons and combos it makes
    // exist before startMapTab() is entered.
    QSplitter* splitter = startMapTab(buildDisplayTab());

    auto* rightTabs = new QTabWidget;
    auto* histogram = new QSplitter(Qt::Vertical);
    auto* profilePanel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    profilePanel->setMinimumWidth(190);
    BoxLayoutWidget* row = profilePanel->addHBoxLayoutWidget(0, 3, 3);
    // With the box off, profile_local() still updates the table and the cursor label but leaves
    // the profile plot empty.
    m_chkTrack = row->addCheckBox(QStringLiteral("Track"), 0);
    m_chkTrack->setChecked(true);
    m_lblCursor = row->addColorLabel(QString(), 10, Qt::AlignCenter);
    m_profilePlot = newProfilePlot();
    profilePanel->addWidget(m_profilePlot, 10);
    histogram->addWidget(profilePanel);
    m_colorHistogram = new Painter_ColorHistogram_BoxWidget();
    histogram->addWidget(m_colorHistogram);
    rightTabs->addTab(histogram, QStringLiteral("Histogram"));
    addSelectionTabs(rightTabs);
    m_verticalTable = new SimpleTableView;
    rightTabs->addTab(m_verticalTable, QStringLiteral("Vertical table"));
    splitter->addWidget(rightTabs);
    finishMapTab(splitter);
    return splitter;
}

QWidget* VNSMapWidget::buildDisplayTab()
{
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 0, 0);
    panel->addPushButton(QStringLiteral("Reload all model data"), 0, this, SLOT(reload_all_data()));
    addTrackRows(panel, 3);
    panel->addPushButton(QStringLiteral("Reload all combo boxes"), 0, this, SLOT(reloadCombos()));

    GridLayoutWidget* plot = panel->addGridLayoutWidget(0, 0, 3);
    addPlotRows(plot);
    // Rows 7 to 9 are in the same grid that addPlotRows() has just filled, so these numbers must
    // not collide with the rows used there.
    m_radLayer = plot->addRadioButton(QStringLiteral("Layer from 3D volume"), 7, 1, this, SLOT(handleTypeChanged()));
    m_comboVolume = plot->addLabeledComboStringList(QStringLiteral("Select 3D volume"), 8, this, SLOT(reload()));
    // The flag changes just the label of the depth combo; its entries come from layer_names() in
    // both cases. Without a data store the plain label is used.
    const bool marine = m_model->dataStore() && m_model->dataStore()->value_get_bool("MarineNodeLayout", false);
    m_comboLayer = plot->addLabeledComboStringList(
        marine ? QStringLiteral("Depth below water bottom") : QStringLiteral("Select depth"), 9, this, SLOT(reload()));
    panel->addPushButton(QStringLiteral("Reload plot"), 0, this, SLOT(reload()));

    GridLayoutGroupBox* user = addUserControls(panel);
    user->addPushButton(QStringLiteral("Clear polygon"), 1, 0, this, SLOT(clearPolygon()));
    user->addPushButton(QStringLiteral("Clear profile line"), 1, 1, this, SLOT(clearProfile()));
    // Shared by two methods: handleUIH_LineDrag() writes the running length here, and
    // clearProfile() writes its note in red.
    m_lblProfileLength = user->addLabeledValue(QStringLiteral("Profile length"), QString(), 2);

    GridLayoutGroupBox* hti = panel->addGridLayoutGroupBox(QStringLiteral("HTI overlay"), 0, 3, 3);
    m_chkHTI = hti->addCheckBox(QStringLiteral("Show HTI vectors"), 0, 1, this, SLOT(reload()));
    // Starts at 21 pixels; reload() enables the field only while the HTI box is checked.
    m_leVectorLength = hti->addLabeledLineEdit(QStringLiteral("Vector length (pixels)"), QStringLiteral("21"), 1,
                                               this, SLOT(reload()));
    panel->addStretch(10);
    Tools_Qt::adjustFontSize(panel, -1, true);
    return panel;
}

// Gives label and value pairs as text. A model without a grid shows 0 for the spacing and the
// horizontal counts. The 'g' format keeps six significant digits, so a coverage of 1234567 reads
// 1.23457e+06. m_model is used without a test, so call this only after a successful open.
std::vector<std::pair<const char*, QString>> VNSMapWidget::modelDescription() const
{
    const std::shared_ptr<ModelGrid> grid = m_model->grid();
    return {{"Node spacing (ft/m)", QString::number(grid ? grid->nodeSpacingH() : 0.0, 'g', 6)},
            {"Node count, inline", QString::number(grid ? grid->nodeCountX() : 0)},
            {"Node count, crossline", QString::number(grid ? grid->nodeCountY() : 0)},
            {"Node count, vertical", QString::number(m_model->m_nodeCountZ)},
            {"Approx. memory, MB", QString::number(m_model->memory_total() / 1000000)},
            {"Raypath coverage area", QString::number(m_model->coverage_count(), 'g', 6)},
            {"Valid surface locations", QString::number(m_model->node_column_count())}};
}

QWidget* VNSMapWidget::buildCompareTab()
{
    auto* splitter = new QSplitter(Qt::Horizontal);
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    m_compareSelection = new VNSSelectionWidget(m_merge, "Select other VNS", "");
    panel->addWidget(m_compareSelection, 0);
    connect(m_compareSelection, SIGNAL(selectionChanged()), this, SLOT(load_model_compare()));
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    // Filled by reloadCombos() with the same list as the map's depth combo, so an index means the
    // same layer in both.
    m_compareLayer = grid->addLabeledComboStringList(QStringLiteral("Select depth"), 0, this, SLOT(load_model_compare()));
    m_chkCompareShots = grid->addCheckBox(QStringLiteral("Show shot locations"), 1, 1, this, SLOT(load_model_compare()));
    m_chkCompareStations =
        grid->addCheckBox(QStringLiteral("Show station locations"), 2, 1, this, SLOT(load_model_compare()));
    m_compareStatus = panel->addColorLabel(QStringLiteral("status"), 0, Qt::AlignCenter);
    panel->addPushButton(QStringLiteral("Reload plot"), 0, this, SLOT(load_model_compare()));
    panel->addStretch(10);
    splitter->addWidget(panel);
    // Created after the controls that call load_model_compare(). That slot tests this pointer
    // first, so it must be null until here for an early signal to be ignored.
    m_comparePlot = new Painter_CompositeWidget(nullptr, false, true, 10011, 4);
    splitter->addWidget(m_comparePlot);
    // Factors 0 and 10 give extra width to the plot, so the control panel keeps its size when the
    // window grows.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 10);
    return splitter;
}

// ---- the map ---------------------------------------------------------------------------------

Model_Base* VNSMapWidget::windowModel() const { return m_model.get(); }

// Leaves enabled just the inputs that belong to the chosen source: volume and depth for a layer,
// the grid combo for 2D, and column, pixel size and conversion for geometry.
void VNSMapWidget::enableControls()
{
    const bool layer = m_radLayer->isChecked();
    const bool geometry = m_radGeometry->isChecked();
    m_comboVolume->setEnabled(layer);
    m_comboLayer->setEnabled(layer);
    m_combo2D->setEnabled(m_rad2D->isChecked());
    m_pbConvertToGrid->setEnabled(geometry);
    m_comboColumn->setEnabled(geometry);
    m_lePixelSize->setEnabled(geometry);
}

// Stores the velocity and elevation ranges of the whole model for the axes of profile_local(). The
// flag is dropped first and set again at the end, so an early return leaves the old numbers marked
// as unusable.
void VNSMapWidget::profileBounds()
{
    m_profileBoundsValid = false;
    if (!m_model) return;
    std::shared_ptr<Bounds> slowness = m_model->threeD_Get(Hdr::Slowness)->bounds();
    std::shared_ptr<Bounds> nodeZ = m_model->threeD_Get(Hdr::NodeZ)->bounds();
    // The smallest slowness must be above zero because it is divided by below; written as !(min >
    // 0.0), the test turns away NaN as well.
    if (!slowness || !nodeZ || !slowness->valid || !nodeZ->valid || !(slowness->min > 0.0)) return;
    // Velocity is 1000 / slowness, so the limits swap: slowness from 0.1 to 0.5 gives velocities
    // from 2000 to 10000.
    m_profileVelocityMin = 1000.0 / slowness->max;
    m_profileVelocityMax = 1000.0 / slowness->min;
    m_profileElevationMin = nodeZ->min;
    m_profileElevationMax = nodeZ->max;
    m_profileBoundsValid = true;
}

// Redraws the map from the current state of the controls. Two sources yield an array that becomes
// m_grid, while the geometry source draws directly through addGeometry() and leaves the array
// null.
void VNSMapWidget::reload()
{
    if (!m_plot || !m_model) return;
    // Dropped up front, so a source that yields no array does not leave the previous grid behind
    // in m_grid.
    m_grid.reset();
    m_plot->m_plot->clearRenderables();
    m_plot->clearRenderables();
    m_plot->placeWidgets();
    // The capper makes the folder with its first picture: a view makes none.
    m_plot->screenCapper()->OutputDirectory = m_model->path_of("ScreenCaps");
    m_leVectorLength->setEnabled(m_chkHTI->isChecked());
    const bool decimate = m_chkDecimate->isChecked();
    // Done once per redraw, so that mouse moves can use the stored ranges.
    profileBounds();

    std::shared_ptr<Array_Float_2D> array;
    const bool geometry = m_radGeometry->isChecked();
    if (m_rad2D->isChecked()) {
        const std::string name = m_combo2D->currentText().toStdString();
        // A name the model lacks draws nothing and adds no grid to the model.
        if (!name.empty() && m_model->grid_exists(name)) array = m_model->grid_get(name);
        // The prefixes TWOD_, THREED_ and GEOM_ keep picture names apart when a grid and a column
        // share a name.
        m_plotKey = "TWOD_" + string_clean_name(name);
        m_plotTitle = fromStd(name);
    } else if (m_radLayer->isChecked()) {
        const std::string volume = m_comboVolume->currentText().toStdString();
        const int index = m_comboLayer->currentIndex();
        // An empty volume name gives a null pointer without asking the model. The layer has to be
        // loaded before layer() is read, and a failed load leaves the array null, so no grid is
        // drawn.
        std::shared_ptr<Partial3D_Float> v = volume.empty() ? nullptr : m_model->threeD_Get(volume);
        // An empty layer list (index -1) draws nothing, never the last layer.
        if (v && index >= 0 && v->load_layer(index)) array = v->layer();
        // The depth is part of the key: volume "Velocity" at layer "100" gives
        // THREED_Velocity_100, so pictures of different depths get different names.
        m_plotKey = "THREED_" + volume + "_" + m_comboLayer->currentText().toStdString();
        m_plotTitle = fromStd(volume);
    } else {
        const std::string column = m_comboColumn->currentText().toStdString();
        addGeometry(column, decimate);
        m_plotKey = "GEOM_" + column;
        m_plotTitle = fromStd(column);
    }
    const std::shared_ptr<ModelGrid> grid = m_model->grid();
    if (array && grid) {
        m_grid = gridPlot(*grid, array);
        m_grid->m_thresholdOn = false;
        m_plot->addRenderable(m_grid, 0);
    }
    // Added after the grid. With the geometry source the shot and station tables are left out
    // here.
    if (!geometry) addMergeTables(m_plot, m_chkShowShots, m_chkShowStations, decimate);
    m_plot->setColorBarTitle(m_plotTitle);
    std::shared_ptr<ScreenCapper> capper = m_plot->screenCapper();
    // Both cappers take their names from the data on display, so they must be set again on each
    // redraw; the full-window name is the map's name with a prefix.
    capper->ImageName = fromStd(string_clean_name(m_plotKey));
    m_screenCapper->ImageName = QStringLiteral("VNS_FULLSCREEN_") + capper->ImageName;

    addOverlays();
}

// Refills the lists that depend on the model's contents, and stops if reloadSurveyCombos() reports
// failure. It does not redraw the map itself, so callers follow it with reload().
void VNSMapWidget::reloadCombos()
{
    if (!reloadSurveyCombos()) return;
    m_comboVolume->setStrings(Tools_Qt::toStringList(m_model->threeD_names()));
    const QStringList layers = Tools_Qt::toStringList(m_model->layer_names());
    m_comboLayer->setStrings(layers);
    m_compareLayer->setStrings(layers);
    m_analysis->m_staticsButton->setModelVNS(m_model);
}

// Brings the model, the tables and the views up to date in that order. The combos are refilled
// before the plots are redrawn, because the plots read their names and indexes from them.
void VNSMapWidget::reload_all_data()
{
    if (!m_model) return;
    // Qt stacks override cursors, so this call needs its matching restore. A return added between
    // the two would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The model as its folder holds it now, arrays too: an array asked for
    // afterwards is the stored one, never a new empty one in its place.
    m_model->reopen();
    m_model->geom_refresh();
    // The merge's tables as they are now, also after the merge read them again.
    m_model->geom_mergeTablesTake(m_merge->shot_table(), m_merge->station_table(), "reload_all_data");
    reloadSelectionTables();
    QApplication::restoreOverrideCursor();
    modelReloadLanded(this, *m_model);
    reloadCombos();
    reloadHistory();
    reload();
    std::vector<std::string> attributes = m_model->threeD_names();
    // Appended to a local list for the profile widget, so the map's volume combo keeps just the
    // names that threeD_names() returns.
    attributes.push_back("VelocityIncrease");
    m_profileWidget->reloadCombo(attributes);
    m_profileWidget->reloadCombos();
    m_profileWidget->reload();
    m_shotProfiles->reload();
    m_stationProfiles->reload();
}

void VNSMapWidget::clearProfile()
{
    if (!m_merge) return;
    // The line is held in the application data, in the merge and in the merge's data store as well
    // as in this window. Clear them together, or a stale copy could bring the line back.
    VelmoraAppData::instance().lineTemp_save(nullptr);
    m_merge->m_line.reset();
    m_merge->dataStore()->value_remove("ProfileLine");
    // The window's own line goes too, so the note stays after the reload.
    m_line.reset();
    reload();
    label_setText_red(m_lblProfileLength, QStringLiteral("No profile defined"));
}

void VNSMapWidget::handleTabs(int index)
{
    // Coming back to the map redraws it, which also gives the window capper its map picture name
    // again.
    if (index == 0) {
        reload();
        return;
    }
    static const char* const kCaptures[] = {"", "PickQC", "SHOT", "STATION", "DIFF"};
    if (index >= 1 && index <= 4) m_screenCapper->ImageName = QString::fromLatin1(kCaptures[index]);
    std::cout << "DelayTimeWidget::handleTabs" << std::endl;
    // Found by type, since this tab may be absent. An index without a widget yields null, and
    // qobject_cast passes null through.
    if (auto* stack = qobject_cast<ShotReceiverStackWidget*>(m_tabs->widget(index))) stack->m_plot->placeWidgets();
}

// Refreshes from the model in memory, without the reopen() that reload_all_data() does. Volume
// names may have changed, so the combos come before the redraw.
void VNSMapWidget::handleDataModified()
{
    if (!m_model) return;
    reloadCombos();
    std::vector<std::string> attributes = m_model->threeD_names();
    attributes.push_back("VelocityIncrease");
    m_profileWidget->reloadCombo(attributes);
    m_profileWidget->reload();
    reload();
}

void VNSMapWidget::handleDatabaseModified()
{
    std::cout << "DelayTimeWidget::reloadAllModelData" << std::endl;
    reloadAllModelData();
}

// ---- the comparison --------------------------------------------------------------------------

void VNSMapWidget::load_model_compare()
{
    // Subtracts the other model's velocity from this one's at a single layer. The old picture is
    // cleared before the checks, so a rejected choice leaves an empty plot with the reason in red.
    if (!m_comparePlot || !m_model) return;
    m_compareGrid.reset();
    m_comparePlot->m_plot->clearRenderables();
    m_comparePlot->clearRenderables();
    m_comparePlot->mooz();
    label_setText_black(m_compareStatus, QString());
    // An empty list gives an empty name, which the checks below turn into a request to select a
    // model.
    const std::string name =
        m_compareSelection->m_models->count() > 0 ? m_compareSelection->m_models->currentText().toStdString() : "";
    if (name == m_modelName) {
        label_setText_red(m_compareStatus, QStringLiteral("Select different model"));
        return;
    }
    if (name.empty() || !m_merge->vns_exists(name)) {
        label_setText_red(m_compareStatus, QStringLiteral("Select model"));
        return;
    }
    std::shared_ptr<TomoVNS> other = m_merge->vns_get(name, false);
    // Layers are paired by index and nodes by row and column, with no use of coordinates, so the
    // difference has meaning only if both models share one layout.
    if (!other || !m_model->sameLayout(*other)) {
        label_setText_red(m_compareStatus, QStringLiteral("Selected model has different layout"));
        return;
    }
    m_comparePlot->setColorBarTitle(QStringLiteral("Velocity difference at layer ") + m_compareLayer->currentText());
    const int index = m_compareLayer->currentIndex();
    // The layer of each "Velocity" volume straight from its "Slowness" layer
    // (1000 / s where s > 1e-5, as the volume derives it), without building
    // either whole volume.
    std::shared_ptr<Partial3D_Float> mine = m_model->threeD_Get(Hdr::Slowness);
    std::shared_ptr<Partial3D_Float> theirs = other->threeD_Get(Hdr::Slowness);
    std::shared_ptr<ModelGrid> grid = m_model->grid();
    // An index of -1, from an empty depth list, skips the difference, but the shot and station
    // tables are still added below.
    if (index >= 0 && mine && theirs && grid && mine->load_layer(index)) {
        // The subtraction writes in place, so it works on a clone; writing to the layer itself
        // would alter the slowness of the open model.
        std::shared_ptr<Array_Float_2D> difference = mine->layer()->clone();
        if (theirs->load_layer(index)) {
            const Array_Float_2D& b = *theirs->layer();
            // The smaller size in each direction keeps both row pointers within their arrays.
            const int32_t n1 = std::min(difference->length1, b.length1);
            const int32_t n2 = std::min(difference->length2, b.length2);
            for (int32_t i = 0; i < n1; ++i) {
                float* a = difference->m_data[i];
                const float* c = b.m_data[i];
                for (int32_t j = 0; j < n2; ++j) {
                    // The threshold keeps zero out of the division and passes such cells through
                    // unchanged, so a cell that is 0 in both models gives 0. For slowness 0.4 here
                    // and 0.5 there, 2500 - 2000 = 500: a positive result means this model is
                    // faster.
                    const float va = a[j] > 1e-5f ? 1000.0f / a[j] : a[j];
                    const float vb = c[j] > 1e-5f ? 1000.0f / c[j] : c[j];
                    a[j] = va - vb;
                }
            }
            m_compareGrid = gridPlot(*grid, difference);
            m_compareGrid->m_drawAll = true;
            m_compareGrid->m_symmetric = true;
            m_comparePlot->addRenderable(m_compareGrid, 0);
        }
    }
    addMergeTables(m_comparePlot, m_chkCompareShots, m_chkCompareStations, false);
    m_comparePlot->setScaleMethod_0();
    m_comparePlot->mooz();
}

// ---- the handlers ----------------------------------------------------------------------------

void VNSMapWidget::profile_local(double x, double y)
{
    // Runs on mouse moves, so one point set is kept and emptied at each call instead of being made
    // anew. It fills the vertical table, then plots velocity against elevation for the column at
    // the given position.
    if (!m_model) return;
    if (!m_profilePoints) m_profilePoints = std::make_shared<PR_Points>();
    m_profilePoints->m_x.clear();
    m_profilePoints->m_y.clear();
    m_profilePoints->m_labels.clear();
    std::shared_ptr<ModelGrid> grid = m_model->grid();
    if (grid && grid->locate(x, y)) {
        m_verticalTable->setTable(m_model->profile_at_node(x, y));
        // column_get() receives bare pointers without a length, so the buffers must hold a full
        // column. The lower limit of 1 keeps them non-empty when the node count is 0.
        const auto n = static_cast<size_t>(std::max(m_model->m_nodeCountZ, 1));
        std::vector<float> nodeZ(n), slowness(n);
        std::shared_ptr<Partial3D_Float> z = m_model->threeD_Get(Hdr::NodeZ);
        std::shared_ptr<Partial3D_Float> s = m_model->threeD_Get(Hdr::Slowness);
        // The velocity axis is fixed to the range of the whole model, so curves from different
        // places can be compared as the cursor moves. The elevation limits are passed as extra
        // bounds.
        if (m_profileBoundsValid) {
            m_profilePoints->m_fixedX = true;
            m_profilePoints->m_xMin = m_profileVelocityMin;
            m_profilePoints->m_xMax = m_profileVelocityMax;
            m_profilePoints->m_boundY = false;
            m_profilePoints->m_extraY = std::make_shared<Bounds>();
            m_profilePoints->m_extraY->update(m_profileElevationMin);
            m_profilePoints->m_extraY->update(m_profileElevationMax);
        }
        // Both columns are needed to form a point; if either read fails the lists stay empty and
        // the plot is left as it was.
        if (m_model->column_get(z, nodeZ.data(), false) && m_model->column_get(s, slowness.data(), false)) {
            for (size_t k = 0; k < n; ++k) {
                // Skips nodes without a positive slowness, NaN included, before the division. A
                // slowness of 0.25 becomes a velocity of 4000 at that node's elevation.
                if (!(slowness[k] > 0.0f)) continue;
                m_profilePoints->m_x.push_back(1000.0 / slowness[k]);
                m_profilePoints->m_y.push_back(nodeZ[k]);
                // An empty label for each point keeps the three lists the same length.
                m_profilePoints->m_labels.emplace_back();
            }
        }
    } else {
        // Outside the grid the table is replaced by one named "err", so it does not go on showing
        // the last column.
        m_verticalTable->setTable(std::make_shared<Table>("err", 0));
    }
    // Without points the method ends before the label and the plot are touched, so both keep the
    // last position that had data.
    if (m_profilePoints->m_x.empty()) return;
    // The cast cuts the fraction towards zero: 1234.9 is shown as 1234.
    label_setText_blue(m_lblCursor, QString::number(static_cast<int64_t>(x)) + QStringLiteral(", ") +
                                        QString::number(static_cast<int64_t>(y)));
    m_profilePlot->m_plot->clearRenderables();
    m_profilePlot->clearRenderables();
    m_profilePoints->m_symbolSize = 5;
    if (m_chkTrack->isChecked()) {
        m_profilePlot->addRenderable(m_profilePoints, 0);
        m_profilePlot->addOverlay(std::make_shared<PR_AxisLines>(true, true), 0);
    }
    m_profilePlot->m_shareCursor = false;
    m_profilePlot->setScaleMethod_1();
    m_profilePlot->mooz();
}

void VNSMapWidget::profile_imported() {}

// The argument is ignored; the position is read from m_uihMove, so that member has to be the
// handler whose event led here.
void VNSMapWidget::handleUIH_MouseMove(UIH*) { profile_local(m_uihMove->WorldX, m_uihMove->WorldY); }

void VNSMapWidget::handleUIH_LineDrag(UIH*)
{
    // While the drag or click flag is set, this shows just the length, for example 500.000000 from
    // (0, 0) to (300, 400). Once both flags are off the line is final: it is sent out, stored and
    // drawn.
    const LineDragUIH& h = *m_uihLine;
    if (h.Dragging || h.Click) {
        label_setText_blue(m_lblProfileLength,
                           QString::asprintf("%f", std::hypot(h.m_endWorldX - h.m_startWorldX,
                                                              h.m_endWorldY - h.m_startWorldY)));
        return;
    }
    m_lblProfileLength->clear();
    std::cout << "emit_ipc_line " << " " << h.m_startWorldX << " " << h.m_endWorldX << std::endl;
    // The signal belongs to the merge, so whatever is connected to the merge receives the end
    // points.
    Q_EMIT m_merge->ipc_line(h.m_startWorldX, h.m_startWorldY, h.m_endWorldX, h.m_endWorldY);
    // Stored before reload(), so that the redraw works with the new line and not the previous one.
    m_line = std::make_shared<Line>(h.m_startWorldX, h.m_startWorldY, h.m_endWorldX, h.m_endWorldY);
    reload();
}

}  // namespace Tarnwick
