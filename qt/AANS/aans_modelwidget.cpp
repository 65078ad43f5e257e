/*
 * Builds the window of one tomography model: a map tab with its controls, and further tabs for
 * profiles, pick checks, differences, crossplots, stacks and histograms. The constructor opens the
 * model through the merge and stops early if that fails, so code that may run afterwards tests the
 * pointers it needs. The map controls lead to reload(), which clears the plot and redraws it from
 * the model according to the ticked radio button. reloadCombos() fills the lists that reload()
 * reads, so it has to run first. Mouse tracking draws a separate vertical profile, and a finished
 * line drag is announced through the merge.
 */
#include "qt/AANS/aans_modelwidget.h"

#include "data/AANS/aans_model.h"
#include "data/AANS/tools_aans.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/line.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "qt/AANS/aans_analysiswidget.h"
#include "qt/AANS/aans_pickqcwidget.h"
#include "qt/AANS/aans_profilewidget.h"
#include "qt/AANS/aansprofilewidget2d.h"
#include "qt/Database/geometrywidget_crossplot.h"
#include "qt/Database/geometrywidget_difference.h"
#include "qt/Database/histogram_boxwidget.h"
#include "qt/Database/model_columnwidget.h"
#include "qt/Graphics/colorwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Refraction/geometrystackwidget.h"
#include "qt/Refraction/modelbaseprofilewidget.h"
#include "qt/Refraction/shotreceiverstackwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/tools_qt.h"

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

namespace Tarnwick {

namespace {

// Reads the bytes as UTF-8, as Qt does for std::string, so names with other encodings would not
// show correctly.
QString fromStd(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Model type 2 of the column difference; converted grids unfilled; the click
// handler before the key handler; a polygon of any size taken.
AANS_ModelWidget::AANS_ModelWidget(const std::shared_ptr<Program_Merge>& merge, const std::string& modelName)
    : TomoModelWindow(merge, modelName, {2, 0, false, 0})
{
    setObjectName(QStringLiteral("AANS_ModelWidget"));
    Stopwatch timer;
    std::cout << "AANS_ModelWidget::AANS_ModelWidget 0 " << modelName << std::endl;
    elapsed_print_millisec(timer, "AANS_ModelWidget", true);
    // This text is the reason that stands if there is no merge at all. Otherwise the variable is
    // passed to aans_open together with the model name.
    m_refusal = "no merge";
    if (m_merge) m_model = m_merge->aans_open(modelName, false, m_refusal);
    // Leaves a window without tabs when no model could be opened. Everything below, including the
    // use of m_merge without a test, relies on a model having come from the merge.
    if (!m_model) return;
    elapsed_print_millisec(timer, "AANS_ModelWidget time to open model", true);
    m_model->m_vti = true;
    std::cout << "AANS_ModelWidget::AANS_ModelWidget after read" << std::endl;
    // These two calls print the range of the residual column for shots and stations to help with
    // diagnosis; the window does not use a result from them.
    Table::range_print(m_model->table_shot(), nullptr, Hdr::AANS_Residual, "AANS_ModelWidget::AANS_ModelWidget shot ");
    Table::range_print(m_model->table_station(), nullptr, Hdr::AANS_Residual,
                       "AANS_ModelWidget::AANS_ModelWidget station ");
    // The save is an argument, so it runs before saveLanded is entered, which then receives its
    // outcome. "H500" stands in both the path and the save call and must be changed in both, or
    // the report would point to another profile than the one written.
    saveLanded(this, QStringLiteral("Vertical profiles not saved"), QStringLiteral("vertical profiles"),
               m_model->path_of(Hdr::VerticalProfiles).child("H500"),
               Tools_AANS::verticalProfiles_save(m_model, "H500", 100, 500.0));
    elapsed_print_millisec(timer, "AANS_ModelWidget time to make profile", true);
    m_model->checkAllData();

    m_analysis = new AANS_AnalysisWidget(m_merge, m_model);
    addAnalysis(m_analysis);
    m_screenCapper->OutputDirectory = m_merge->path_ScreenCaps();
    m_screenCapper->ImageName = QStringLiteral("AANS_");

    m_tabs = new QTabWidget;
    m_tabs->addTab(buildMapTab(), QStringLiteral("Map"));
    m_profileWidget = new AANS_ProfileWidget(m_merge, m_modelName);
    // The connection is made from text at run time. Renaming the signal or the slot would still
    // compile and merely fail with a warning when the window opens.
    connect(m_profileWidget, SIGNAL(profileChanged()), this, SLOT(handleProfileModified()));
    m_tabs->addTab(m_profileWidget, QStringLiteral("Profile"));
    m_tabs->addTab(new AANSProfileWidget2D(m_merge, m_model, m_modelName, "Shot"), QStringLiteral("Shot Profile"));
    m_tabs->addTab(new AANSProfileWidget2D(m_merge, m_model, m_modelName, "Station"),
                   QStringLiteral("Station Profile"));
    m_tabs->addTab(new ModelBaseProfileWidget(m_merge, m_model), QStringLiteral("Database profiles"));
    m_pickQC = new AANS_PickQCWidget(m_merge, m_model);
    m_tabs->addTab(m_pickQC, QStringLiteral("Pick QC"));
    m_columnDifference = new GeometryWidget_Difference(m_merge);
    m_tabs->addTab(m_columnDifference, QStringLiteral("Column difference"));
    m_tabs->addTab(new GeometryWidget_Crossplot(m_merge), QStringLiteral("Crossplots"));
    // The stack tab depends on seismic data in the merge, so m_stackWidget is not set for projects
    // without it, and tab positions after this point differ between projects. Code should look at
    // the page itself and not at a fixed tab number.
    if (m_merge->has_seismic()) {
        m_stackWidget = new ShotReceiverStackWidget(m_merge, nullptr, m_model, nullptr);
        m_tabs->addTab(m_stackWidget, QStringLiteral("Shot/station stacks"));
        m_stackWidget->m_plot->placeWidgets();
    }
    addHistogramTab();

    // The combo boxes are filled before the first reload(), because that takes the names of
    // arrays, volumes and layers from their current entries.
    reloadCombos();
    reloadHistory();
    reload();

    connectMerge();
    elapsed_print_millisec(timer, "AANS_ModelWidget time to make windows", true);

    hookPlot();
}

AANS_ModelWidget::~AANS_ModelWidget() = default;

// ---- construction of the map tab ------------------------------------------------------------

QWidget* AANS_ModelWidget::buildMapTab()
{
    // The display panel is built first because startMapTab needs it. The side panel is added to
    // the splitter it returns, and finishMapTab is called once all parts are in place.
    QSplitter* splitter = startMapTab(buildDisplayTab());

    auto* right = new QSplitter(Qt::Vertical);
    auto* rightTabs = new QTabWidget;
    addSelectionTabs(rightTabs);
    auto* profilePanel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    profilePanel->setMinimumWidth(190);
    // This box is the switch for the profile below it: handleUIH_MouseMove reads it on each move
    // and does nothing while it is clear.
    m_chkTrackMouse = profilePanel->addCheckBox(QStringLiteral("Track mouse movement"), 0);
    profilePanel->addSpacing(20);
    m_profilePlot = newProfilePlot();
    profilePanel->addWidget(m_profilePlot, 10);
    rightTabs->addTab(profilePanel, QStringLiteral("Profile"));
    right->addWidget(rightTabs);
    m_colorHistogram = new Painter_ColorHistogram_BoxWidget();
    right->addWidget(m_colorHistogram);
    // The histogram keeps a readable share under the side tabs.
    right->setSizes({500, 200});
    splitter->addWidget(right);

    finishMapTab(splitter);
    return splitter;
}

// Builds the left panel. The rows added here begin at 7, which leaves the lower ones to
// addPlotRows. Radio buttons go to handleTypeChanged, while the lists and the depth field call
// reload() directly, so a new entry is drawn without pressing a button. Each kind of plot has its
// own volume list, so switching between kinds keeps the volume chosen for each.
QWidget* AANS_ModelWidget::buildDisplayTab()
{
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    addTrackRows(panel, 0);

    GridLayoutGroupBox* plot = panel->addGridLayoutGroupBox(QStringLiteral("Select plot"), 0, 3, 3);
    addPlotRows(plot);
    m_radDepth = plot->addRadioButton(QStringLiteral("Layer from 3D volume - fixed depth"), 7, 1, this,
                                      SLOT(handleTypeChanged()));
    m_comboVolumeDepth = plot->addLabeledComboStringList(QStringLiteral("Select 3D volume"), 8, this, SLOT(reload()));
    m_leDepth = plot->addLabeledLineEdit(QStringLiteral("Select depth"), QStringLiteral("0"), 9, this, SLOT(reload()));
    m_radElevation = plot->addRadioButton(QStringLiteral("Layer from 3D volume - fixed elevation"), 10, 1, this,
                                          SLOT(handleTypeChanged()));
    m_comboVolumeElevation =
        plot->addLabeledComboStringList(QStringLiteral("Select 3D volume"), 11, this, SLOT(reload()));
    m_comboElevation = plot->addLabeledComboStringList(QStringLiteral("Select elevation"), 12, this, SLOT(reload()));
    m_radDifference =
        plot->addRadioButton(QStringLiteral("Layer difference "), 13, 1, this, SLOT(handleTypeChanged()));
    m_comboVolumeDifference =
        plot->addLabeledComboStringList(QStringLiteral("Select 3D volume"), 14, this, SLOT(reload()));
    m_comboFirst = plot->addLabeledComboStringList(QStringLiteral("First elevation"), 15, this, SLOT(reload()));
    m_comboSecond = plot->addLabeledComboStringList(QStringLiteral("Second elevation"), 16, this, SLOT(reload()));

    panel->addPushButton(QStringLiteral("Reload plot"), 0, this, SLOT(reload()));
    panel->addPushButton(QStringLiteral("Reload all combo boxes"), 0, this, SLOT(reloadCombos()));

    GridLayoutGroupBox* user = addUserControls(panel);
    // Profile length and the button take rows 1 and 2 of the group that addUserControls returns,
    // so row 0 must stay free for what that function puts there.
    m_lblProfileLength = user->addLabeledValue(QStringLiteral("Profile length"), QString(), 1);
    user->addPushButton(QStringLiteral("Clear polygon"), 2, 1, this, SLOT(clearPolygon()));
    panel->addStretch(10);
    Tools_Qt::adjustFontSize(panel, -1, true);
    return panel;
}

// Needs an open model, but copes with a model that has no grid by showing 0 for spacing and
// counts. The format 'g' with 6 gives six significant digits, so 12.5 stays "12.5" and 1234567
// shows as "1.23457e+06". Memory is divided by 1000000, not 1048576, so 250000000 reads as 250.
std::vector<std::pair<const char*, QString>> AANS_ModelWidget::modelDescription() const
{
    const std::shared_ptr<ModelGrid> grid = m_model->grid();
    return {{"Horizontal node spacing (ft/m)", QString::number(grid ? grid->nodeSpacingH() : 0.0, 'g', 6)},
            {"Vertical node spacing (ft/m)", QString::number(m_model->m_nodeSpacingZ, 'g', 6)},
            {"Node count, inline", QString::number(grid ? grid->nodeCountX() : 0)},
            {"Node count, crossline", QString::number(grid ? grid->nodeCountY() : 0)},
            {"Node count, vertical", QString::number(m_model->m_nodeCountZ)},
            {"Approximate memory, MB", QString::number(m_model->memory_total() / 1000000)},
            {"Raypath coverage area", QString::number(m_model->coverage_count(), 'g', 6)}};
}

// ---- the map plot ---------------------------------------------------------------------------

Model_Base* AANS_ModelWidget::windowModel() const { return m_model.get(); }

// Derives the state of the controls from the radio buttons alone, so it can be called at any time
// and in any order. reload() does so on each pass. Disabled lists keep their entry, which is
// therefore back in force when their plot type is chosen again.
void AANS_ModelWidget::enableControls()
{
    const bool depth = m_radDepth->isChecked();
    const bool geometry = m_radGeometry->isChecked();
    const bool elevation = m_radElevation->isChecked();
    const bool difference = m_radDifference->isChecked();
    m_comboVolumeDepth->setEnabled(depth);
    m_leDepth->setEnabled(depth);
    m_comboColumn->setEnabled(geometry);
    m_lePixelSize->setEnabled(geometry);
    m_pbConvertToGrid->setEnabled(geometry);
    m_combo2D->setEnabled(m_rad2D->isChecked());
    m_comboVolumeElevation->setEnabled(elevation);
    m_comboElevation->setEnabled(elevation);
    m_comboVolumeDifference->setEnabled(difference);
    m_comboFirst->setEnabled(difference);
    m_comboSecond->setEnabled(difference);
}

// Redraws the map from nothing. Each branch sets a key for image names and a title, and those on
// the grid also try to supply an array. An array that stays null means there is nothing to draw,
// yet title, shots and stations still follow. The early return covers calls made before the plot
// or the model exists.
void AANS_ModelWidget::reload()
{
    if (!m_plot || !m_model) return;
    // Dropping the old grid first means that a choice without data leaves m_grid empty, and not
    // pointing at the layer shown before.
    m_grid.reset();
    m_plot->m_plot->clearRenderables();
    m_plot->clearRenderables();
    m_plot->setVerticalAxisTitle(QStringLiteral("Northing"));
    m_plot->setHorizontalAxisTitle(QStringLiteral("Easting"));
    m_plot->m_showTopLabel = true;
    m_plot->placeWidgets();
    m_plot->screenCapper()->OutputDirectory = m_merge->path_ScreenCaps();
    m_screenCapper->ImageName = QStringLiteral("AANS_");
    enableControls();
    const bool decimate = m_chkDecimate->isChecked();

    std::shared_ptr<Array_Float_2D> array;
    // True for the kinds that show a model array; the geometry branch clears it, because it adds
    // its points to the plot itself.
    bool onGrid = true;
    if (m_rad2D->isChecked()) {
        const std::string name = m_combo2D->currentText().toStdString();
        // A name the model lacks draws nothing and adds no grid to the model.
        if (!name.empty() && m_model->grid_exists(name)) array = m_model->grid_get(name);
        m_plotKey = "TWOD_" + string_clean_name(name);
        m_plotTitle = QStringLiteral("2D array: ") + fromStd(name);
    } else if (m_radDepth->isChecked()) {
        const std::string volume = m_comboVolumeDepth->currentText().toStdString();
        // The typed depth is held between 0 and 20000, so 25000 is treated as 20000. Title and
        // slice both use the value read here and cannot disagree.
        const double depth = Tools_Qt::readDoubleClamped(m_leDepth, 0.0, 0.0, 20000.0);
        if (!volume.empty()) array = m_model->depth_slice(volume, depth);
        // Smoothing takes the ray coverage as its mask and needs the model grid for it. Without a
        // grid the slice is left as it is, and is not drawn either.
        if (array && m_model->grid())
            array->smooth_masked(1, m_model->grid()->array_bool(Hdr::RayPath_Coverage, false));
        m_plotKey = "DEPTH_" + volume + "_" + volume;
        m_plotTitle = fromStd(volume) + QStringLiteral(" at depth = ") + QString::asprintf("%f", depth);
    } else if (m_radElevation->isChecked()) {
        const std::string volume = m_comboVolumeElevation->currentText().toStdString();
        const std::string text = m_comboElevation->currentText().toStdString();
        const int index = m_comboElevation->currentIndex();
        // An empty list gives an empty name, which is caught here so that no volume is asked for
        // under it.
        std::shared_ptr<Partial3D_Float> v = volume.empty() ? nullptr : m_model->threeD_Get(volume);
        // An empty list (index -1) draws nothing, never the last layer taken.
        if (v && index >= 0 && v->load_layer(index)) array = v->layer();
        m_plotKey = "THREED_" + volume + "_" + text;
        m_plotTitle = fromStd(volume + " at elevation = " + text);
    } else if (m_radDifference->isChecked()) {
        const std::string volume = m_comboVolumeDifference->currentText().toStdString();
        const std::string first = m_comboFirst->currentText().toStdString();
        const std::string second = m_comboSecond->currentText().toStdString();
        std::shared_ptr<Partial3D_Float> v = volume.empty() ? nullptr : m_model->threeD_Get(volume);
        const int i1 = m_comboFirst->currentIndex(), i2 = m_comboSecond->currentIndex();
        if (v && i1 >= 0 && i2 >= 0 && v->load_layer(i1)) {
            // The volume hands out whichever layer was loaded last, so the first must be copied
            // before the second is loaded. Without the copy the difference could be taken of one
            // layer with itself.
            std::shared_ptr<Array_Float_2D> a = v->layer()->clone();
            if (v->load_layer(i2)) {
                // Adding with factor -1 gives first minus second: 1500 and 1200 leave 300. The
                // array is set after both loads succeeded, so a failed second load shows nothing
                // and not the first layer under a title that promises a difference.
                a->add(v->layer(), -1.0f);
                array = a;
            }
        }
        m_plotKey = "DIFF_" + volume + "_" + first + "_MINUS_" + second;
        m_plotTitle = fromStd(volume + " at elevation " + first + " minus " + volume + " at elevation " + second);
    } else {
        // This is also the branch taken when none of the other four buttons is ticked.
        onGrid = false;
        const std::string column = m_comboColumn->currentText().toStdString();
        addGeometry(column, decimate);
        m_plotKey = "GEOM_" + column;
        m_plotTitle = QStringLiteral("Shots and receivers: ") + fromStd(column);
    }

    const std::shared_ptr<ModelGrid> grid = m_model->grid();
    if (onGrid && array && grid) {
        m_grid = gridPlot(*grid, array);
        m_grid->m_thresholdOn = true;
        m_grid->m_threshold = 0.0001f;
        m_plot->addRenderable(m_grid, 0);
    }
    // Shots and stations are laid over arrays just here, because the geometry plot already shows
    // them as its content.
    if (onGrid) addMergeTables(m_plot, m_chkShowShots, m_chkShowStations, decimate);

    label_setText_black(m_plot->m_topLabel, m_plotTitle);
    std::shared_ptr<ScreenCapper> capper = m_plot->screenCapper();
    // The key is cleaned because volume and layer names may contain characters that do not belong
    // in an image name. The window's own capture name is built from this one with a further
    // prefix, so it must be set afterwards.
    capper->ImageName = QStringLiteral("AANS_") + fromStd(string_clean_name(m_plotKey));
    m_screenCapper->ImageName = QStringLiteral("AANS_FULLSCREEN_") + capper->ImageName;

    addOverlays();
}

// Stops if the shared lists could not be filled, leaving the volume and layer lists as they were.
// Any code that changes the model's volumes or layers has to call this before reload().
void AANS_ModelWidget::reloadCombos()
{
    if (!reloadSurveyCombos()) return;
    const QStringList volumes = Tools_Qt::toStringList(m_model->threeD_names());
    for (ComboStringList* combo : {m_comboVolumeDepth, m_comboVolumeElevation, m_comboVolumeDifference})
        combo->setStrings(volumes);
    // reload() passes the index of these lists straight to load_layer, so the entries must stay in
    // the order of layer_names(). Sorting or filtering them would show another layer than the one
    // named in the title.
    const QStringList layers = Tools_Qt::toStringList(m_model->layer_names());
    for (ComboStringList* combo : {m_comboElevation, m_comboFirst, m_comboSecond}) combo->setStrings(layers);
}

// Works from the page and not its number. The index -1, which Qt reports when no tab is left,
// gives a null page, and the cast turns that into null, so nothing is done.
void AANS_ModelWidget::handleTabs(int index)
{
    QWidget* page = m_tabs->widget(index);
    if (auto* stack = qobject_cast<ShotReceiverStackWidget*>(page)) stack->m_plot->placeWidgets();
}

// The profile widget's list is refilled before it redraws, for the same reason as in the map. The
// test is needed because a window whose model failed to open has no profile widget.
void AANS_ModelWidget::handleDataModified()
{
    reloadCombos();
    if (m_profileWidget) {
        m_profileWidget->reloadCombo();
        m_profileWidget->reload();
    }
}

void AANS_ModelWidget::handleProfileModified() {}

void AANS_ModelWidget::handleLineSegmentChanged(double x1, double y1, double x2, double y2)
{
    ipc_line(x1, y1, x2, y2);
}

// ---- the handlers ---------------------------------------------------------------------------

void AANS_ModelWidget::profile_local(double x, double y)
{
    // The plot and the points are emptied before anything is tested, so a position outside the
    // grid leaves an empty plot and not the profile of the last place visited.
    m_profilePlot->m_plot->clearRenderables();
    m_profilePlot->clearRenderables();
    if (!m_profilePoints) m_profilePoints = std::make_shared<PR_Points>();
    m_profilePoints->m_x.clear();
    m_profilePoints->m_y.clear();
    m_profilePoints->m_labels.clear();
    std::shared_ptr<ModelGrid> grid = m_model ? m_model->grid() : nullptr;
    if (grid && grid->locate(x, y)) {
        // The count serves as a mark that the two buffers exist. They are made once with 200
        // samples and reused, which matters because this can run on each mouse move. Both must
        // have the same length, as one index reads them together.
        if (m_profileSampleCount == 0) {
            m_profileSampleCount = 200;
            m_profileElevations = std::make_shared<Array_Float_1D>(200);
            m_profileSlowness = std::make_shared<Array_Float_1D>(200);
        }
        if (m_model->verticalProfile(Hdr::Slowness, x, y, m_profileElevations, m_profileSlowness, true)) {
            for (uint64_t k = 0; k < m_profileSlowness->length; ++k) {
                const double slowness = m_profileSlowness->get(k);
                // Turns slowness into velocity: 0.5 gives 2000 and 0.25 gives 4000. Velocity goes
                // on the horizontal axis and elevation on the vertical one.
                m_profilePoints->m_x.push_back(1000.0 / slowness);
                m_profilePoints->m_y.push_back(m_profileElevations->get(k));
                // An empty label is added for each point so that the three lists stay equally
                // long.
                m_profilePoints->m_labels.emplace_back();
            }
            m_profilePoints->m_symbolSize = 5;
            m_profilePlot->addRenderable(m_profilePoints, 0);
            m_profilePlot->addOverlay(std::make_shared<PR_AxisLines>(true, true), 0);
            m_profilePlot->m_shareCursor = false;
            m_profilePlot->setScaleMethod_1();
        }
    }
    // Runs on every path, also after a position outside the grid or a failed profile, where the
    // plot has just been cleared.
    m_profilePlot->mooz();
}

// The position is taken from m_uihMove and not from the argument, which is left unnamed.
void AANS_ModelWidget::handleUIH_MouseMove(UIH*)
{
    if (m_chkTrackMouse->isChecked()) profile_local(m_uihMove->WorldX, m_uihMove->WorldY);
}

void AANS_ModelWidget::handleUIH_LineDrag(UIH*)
{
    // The old length is cleared before the test below, so it disappears as soon as a new drag
    // begins.
    m_lblProfileLength->clear();
    const LineDragUIH& h = *m_uihLine;
    // Passes on finished drags alone: calls during the movement and plain clicks end here, so
    // receivers get one line for each drag and none without length from a click.
    if (h.Dragging || h.Click) return;
    std::cout << "emit_ipc_line " << " " << h.m_startWorldX << " " << h.m_endWorldX << std::endl;
    // The signal belongs to the merge, not to this window, so whatever is connected to the merge
    // receives the line in world coordinates.
    Q_EMIT m_merge->ipc_line(h.m_startWorldX, h.m_startWorldY, h.m_endWorldX, h.m_endWorldY);
}

// Redraws only if the model data could be read again; otherwise the present plot stays as it is.
void AANS_ModelWidget::handleDatabaseModified()
{
    if (reloadAllModelData()) reload();
}

}  // namespace Tarnwick
