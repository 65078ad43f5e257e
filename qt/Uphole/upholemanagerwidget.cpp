/*
 * Drives the uphole survey window around one shared object, m_upholeSurvey, which is empty while
 * no survey is open. Choosing a data path refills the survey combo, and handleUpholeCombo replaces
 * the survey and then rebuilds the basemap, the selected location's table and plots, and the
 * survey-wide map. Imports, clearing and map clicks first change the survey or its selection and
 * then go through reloadSelectedChanged, which computes the smoothed curve before the table and
 * plots read the location. Methods that use the survey test for it first, because they can run
 * with none open.
 */
#include "qt/Uphole/upholemanagerwidget.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/velmora.h"
#include "data/Uphole/upholesurvey.h"
#include "qt/Graphics/colorwidgets.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_path.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"
#include "qt/Uphole/pr_uphole.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <iostream>

namespace Tarnwick {

namespace {

// The plot's renderables and overlays removed, its own overlays put back and
// its standard handlers attached again.
void resetPlot(Painter_CompositeWidget* plot, bool overlaysToo)
{
    // The reset comes before the callers' addUIH, so a click handler has to be attached again
    // after each call; both maps do that as their last step.
    plot->resetUIHs();
    plot->m_plot->clearRenderables();
    if (overlaysToo) plot->clearRenderables();
}

// Does nothing for a plot without a colour bar. Storing the title alone would not redraw the bar,
// hence the update, which in Qt schedules a repaint.
void setColorBarTitle(Painter_CompositeWidget* plot, const QString& title)
{
    if (!plot->m_colorBar) return;
    plot->m_colorBar->m_title = title;
    plot->m_colorBar->update();
}

}  // namespace

UpholeManagerWidget::UpholeManagerWidget(QWidget* parent) : QSplitter(Qt::Horizontal, parent)
{
    setObjectName("UpholeManagerWidget");
    // Held until the constructor's end. Filling the lists below reaches handleMapOptions through
    // handleUpholeCombo, and the flag keeps that from drawing the survey-wide map before the
    // single call that closes the constructor.
    m_mapOptionsBlocked = true;

    // ---- survey and basemap --------------------------------------------------------
    auto* left = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* choice = left->addGridLayoutGroupBox("Uphole survey", 0, 3, 3);
    m_comboVelmoraPath = choice->addLabeledComboStringList("VelmoraData path", 0);
    m_comboUphole = choice->addLabeledComboStringList("Uphole survey", 1);
    choice->addPushButton("Create new uphole survey", 2, 1, this, SLOT(newUpholeSurvey()));
    connect(m_comboVelmoraPath, &ComboStringList::currentChanged, this, &UpholeManagerWidget::handleVelmoraPathCombo);
    connect(m_comboUphole, &ComboStringList::currentChanged, this, &UpholeManagerWidget::handleUpholeCombo);

    auto* edits = left->addHBoxLayoutWidget(0, 3, 3);
    m_editClear = edits->addPushButton("Clear", 0, this, SLOT(clearUpholes()));
    m_editFBR = edits->addPushButton("Import FBR files", 0, this, SLOT(addUpholesFBR()));
    auto* imports = edits->addHBoxLayoutWidget(0, 0, 3);
    imports->addPushButton("Import uphole information", 0, this, SLOT(addUpholesV1()));
    imports->addPushButton("Import ZANG CSV file", 0, this, SLOT(addUpholesZang()));
    // Disabling a parent widget in Qt disables its children as well, so this one pointer switches
    // both single-file import buttons.
    m_editImport = imports;
    edits->addStretch(10);

    m_basemap = new Painter_CompositeWidget(nullptr, false, false, 0, 0);
    m_basemap->setMinimumSize(300, 300);
    m_basemap->setHorizontalAxisTitle("Easting");
    m_basemap->setVerticalAxisTitle("Northing");
    left->addWidget(m_basemap, 10);
    Tools_Qt::adjustFontSize(left, -1, true);

    // ---- selected location ---------------------------------------------------------
    auto* middle = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    m_lblName = middle->addLabel("", 0);
    m_lblInfo = middle->addLabel("", 0);
    m_table = new QTableWidget;
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    middle->addWidget(m_table, 5);
    auto* method = middle->addGridLayoutGroupBox("Smoothed velocity curve", 0, 3, 3);
    m_leRange = method->addLabeledLineEdit("Depth range", "10", 0);
    m_leCount = method->addLabeledLineEdit("Number of points", "100", 1);
    m_curveOptions = method;
    // The curves computed are kept in the survey and saved with it.
    checkNumberOnAccept(m_leRange, "Depth range", 1, 100);
    checkCountOnAccept(m_leCount, "Number of points", 10, 400);
    auto* methodButtons = new BoxLayoutWidget(new QHBoxLayout, 0, 3);
    methodButtons->addPushButton("Compute selected", 0, this, SLOT(handleComputeMethod1()));
    methodButtons->addPushButton("Compute all and save", 0, this, SLOT(handleComputeAllMethod1()));
    methodButtons->addStretch(10);
    method->addWidget(methodButtons, 2, 1);
    auto* plots = middle->addHBoxLayoutWidget(10, 0, 3);
    m_plotTD = new Painter_CompositeWidget(nullptr, false, false, 1, 0);
    m_plotVINT = new Painter_CompositeWidget(nullptr, false, false, 2, 0);
    for (auto* p : {m_plotTD, m_plotVINT}) {
        p->setMinimumSize(200, 250);
        plots->addWidget(p, 10);
    }
    Tools_Qt::adjustFontSize(middle, -1, true);

    // ---- survey-wide map -----------------------------------------------------------
    auto* right = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* options = right->addGridLayoutGroupBox("Survey map", 0, 3, 3);
    m_comboMapOption = options->addLabeledComboBox("Map", 0);
    // The order of these entries is the index that handleMapOptions switches on, so a new entry or
    // a new order needs the same change there.
    m_comboMapOption->addItems({"Velocity at depth", "Travel time to depth", "Maximum uphole depth"});
    m_leBinSize = options->addLabeledLineEdit("Bin size", "100", 1, this, SLOT(handleMapOptions()));
    m_leDepth = options->addLabeledLineEdit("Depth", "0", 2, this, SLOT(handleMapOptions()));
    m_leWidth = options->addLabeledLineEdit("Velocity fit width", "10", 3, this, SLOT(handleMapOptions()));
    m_leDecay = options->addLabeledLineEdit("Decay distance", "1000", 4, this, SLOT(handleMapOptions()));
    options->addPushButton("Show map", 5, 1, this, SLOT(handleMapOptions()));
    // Connected after the entries are added: the first entry moves the index from -1 to 0, which
    // would otherwise call the slot already. The overload is named because currentIndexChanged can
    // carry an int or, in Qt 5, a string.
    connect(m_comboMapOption, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &UpholeManagerWidget::handleMapOptions);
    m_mapOptionsPlot = new Painter_CompositeWidget(nullptr, true, false, 3, 0);
    m_mapOptionsPlot->setMinimumSize(300, 300);
    right->addWidget(m_mapOptionsPlot, 10);
    Tools_Qt::adjustFontSize(right, -1, true);

    addWidget(left);
    addWidget(middle);
    addWidget(right);
    setStretchFactor(0, 10);
    setStretchFactor(1, 10);
    setStretchFactor(2, 10);

    // Made and connected once, then kept as members. Both plots are reset many times and get the
    // same handler back each time, so a rebuild adds no second connection and one click gives one
    // call of handleMapClick.
    m_mapClick = std::make_shared<MouseClickUIH>();
    m_mapClickOptions = std::make_shared<MouseClickUIH>();
    connect(m_mapClick.get(), &UIH::userEvent, this, &UpholeManagerWidget::handleMapClick);
    connect(m_mapClickOptions.get(), &UIH::userEvent, this, &UpholeManagerWidget::handleMapClick);

    // Has to follow the building of all three columns: it leads through reloadUpholeList to
    // handleUpholeCombo, which uses the basemap, the import buttons, the table and both location
    // plots.
    reloadVelmoraPathList();
    m_mapOptionsBlocked = false;
    handleMapOptions();
}

UpholeManagerWidget::~UpholeManagerWidget() = default;

// ---- survey choice ---------------------------------------------------------------------

void UpholeManagerWidget::reloadVelmoraPathList()
{
    // The earlier value is put back instead of false, because the calls nest. In the constructor
    // the flag is already true, so it stays true after this method and the map remains held back;
    // called later from an unblocked state, it returns to false.
    const bool blocked = m_mapOptionsBlocked;
    m_mapOptionsBlocked = true;
    m_comboVelmoraPath->setStrings(Tools_Qt::toStringList(VelmoraAppData::instance().pathList_get()));
    m_mapOptionsBlocked = blocked;
    // Called directly, so the survey list is read again for the current path even when refilling
    // the path combo signals no change.
    reloadUpholeList();
}

void UpholeManagerWidget::handleVelmoraPathCombo()
{
    reloadUpholeList();
}

void UpholeManagerWidget::reloadUpholeList()
{
    const bool blocked = m_mapOptionsBlocked;
    m_mapOptionsBlocked = true;
    m_comboUphole->setStrings(
        Tools_Qt::toStringList(VelmoraAppData::uphole_list(VelmoraAppData::data_root(m_comboVelmoraPath->currentText().toStdString()))));
    m_mapOptionsBlocked = blocked;
    // Without an open survey the name now current is tried. An open survey is not reopened here,
    // so a plain refresh of the list does not by itself discard its selection.
    if (!m_upholeSurvey) handleUpholeCombo();
}

// Closes the open survey before trying the new name, so a refused name or an empty list leaves no
// survey open instead of the former one. The rebuild below runs in either case and empties the
// views when there is nothing to show.
void UpholeManagerWidget::handleUpholeCombo()
{
    std::cout << "UpholeManagerWidget:: handleUpholeCombo() " << std::endl;
    m_upholeSurvey.reset();
    const std::string root = m_comboVelmoraPath->currentText().toStdString();
    const QString name = m_comboUphole->currentText();
    // The count is tested first, so an empty list does not send an empty name to the check.
    if (m_comboUphole->count() > 0 && Tools_Qt::pathNameAccepted(this, "Uphole survey", name)) {
        m_upholeSurvey = std::make_shared<UpholeSurvey>(VelmoraAppData::data_root(root), name.toStdString());
        std::cout << "UpholeManagerWidget:: handleUpholeCombo() name " << name.toStdString() << std::endl;
        std::cout << "UpholeManagerWidget:: handleUpholeCombo() velmorapath " << root << std::endl;
    }
    const bool open = static_cast<bool>(m_upholeSurvey);
    for (QWidget* w : {m_editClear, m_editFBR, m_editImport}) w->setEnabled(open);
    reloadBasemap();
    // Comes before the plots are rebuilt, since the interval velocity plot draws the smoothed
    // curve of the location if one was computed.
    if (open && m_upholeSurvey->selected()) computeMethod1();
    reloadSelectedTable();
    reloadSelectedPlot_TD();
    reloadSelectedPlot_VINT();
    handleMapOptions();
}

void UpholeManagerWidget::newUpholeSurvey()
{
    auto* panel = new GridLayoutWidget(3, 3);
    auto* roots = panel->addLabeledComboStringList("VelmoraData path", 0);
    roots->setStrings(Tools_Qt::toStringList(VelmoraAppData::instance().pathList_get()));
    roots->selectText(m_comboVelmoraPath->currentText());
    QLineEdit* edit = panel->addLabeledLineEdit("New uphole survey name", "", 1);
    // A refused name is said on OK, and the dialog stays open with it.
    const auto longEnough = [](const QString& name) { return name.size() > 1; };
    // The same length rule is tested on the field and again after the dialog closes: "A" is
    // refused, "A1" passes.
    checkNewNameOnAccept(edit, "New uphole survey name", longEnough);
    WidgetDialog dialog(this, "Create new uphole survey", panel, true);
    dialog.exec();
    const QString name = edit->text();
    const std::string root = roots->currentText().toStdString();
    if (!dialog.m_accepted || !longEnough(name)) return;
    if (!Tools_Qt::pathNameAccepted(this, "New uphole survey name", name)) return;
    // A root that the path list does not contain ends the method here, before a survey is
    // constructed under it.
    if (!VelmoraAppData::instance().pathList_contains(root)) return;
    // The temporary is constructed for its effect alone and destroyed at the end of the statement.
    // The object the window works with is opened by handleUpholeCombo below.
    UpholeSurvey(VelmoraAppData::data_root(root), name.toStdString());
    m_comboVelmoraPath->selectText(QString::fromStdString(root));
    reloadUpholeList();
    m_comboUphole->selectText(name);
    // Called directly so that the new survey is opened even if selecting its name signals no
    // change, for example when it is already the current entry. reloadUpholeList alone would keep
    // a survey that was open before.
    handleUpholeCombo();
}

// ---- filling the survey --------------------------------------------------------------

void UpholeManagerWidget::importResult(bool ok, const QString& file)
{
    // The reason is added after a blank line when the survey recorded one; otherwise the message
    // ends with the file name. Callers refresh their views after a failure as well as after a
    // success.
    if (ok) return;
    const std::string why = m_upholeSurvey ? m_upholeSurvey->m_readFailure : std::string();
    AskUser::instance().message(this, "Cannot import",
                                "The file could not be imported; the survey is kept as it was:\n" + file +
                                    (why.empty() ? QString() : "\n\n" + QString::fromStdString(why)));
}

void UpholeManagerWidget::addUpholesFBR()
{
    if (!m_upholeSurvey) return;
    const QStringList files = Tools_Path::getOpenFileNames(this, "Select FBR files", "");
    if (files.isEmpty()) return;
    std::vector<std::string> paths;
    for (const auto& f : files) paths.push_back(f.toStdString());
    // The chosen files go to the reader in one call with one result, so a failure message lists
    // all of them, one per line.
    importResult(m_upholeSurvey->ascii_read_fbr(paths, false), files.join("\n"));
    reloadBasemap();
    reloadSelectedChanged();
}

void UpholeManagerWidget::addUpholesV1()
{
    if (!m_upholeSurvey) return;
    auto* panel = new GridLayoutWidget(3, 3);
    auto* file = new FileSelectorWidget_Grid(panel, 0, "ASCII file", true);
    file->setParent(panel);
    // A path may be typed as well as chosen.
    file->m_lePath->setReadOnly(false);
    QComboBox* contents = panel->addLabeledComboBox("File contents", 1);
    contents->addItems({"Depth - time pairs", "Depth - interval velocity pairs"});
    WidgetDialog dialog(this, "Import uphole information", panel, true);
    dialog.exec();
    if (!dialog.m_accepted) return;
    // Typed paths may carry blanks at either end. A path of blanks alone becomes empty here and is
    // refused below, before a reader is called.
    const std::string path = file->text().trimmed().toStdString();
    if (path.empty()) {
        AskUser::instance().message(this, "Cannot import", "No file was named.");
        return;
    }
    const bool ok = contents->currentIndex() == 0 ? m_upholeSurvey->ascii_read_f1(path, true)
                                                  : m_upholeSurvey->ascii_read_v1_depth_vint(path, true);
    importResult(ok, file->text());
    reloadBasemap();
    reloadSelectedChanged();
}

void UpholeManagerWidget::addUpholesZang()
{
    if (!m_upholeSurvey) return;
    const QString file = Tools_Path::getOpenFileName(this, "Select CSV file", "");
    // An empty or one-character result counts as no choice and ends the import without a message.
    if (file.size() <= 1) return;
    importResult(m_upholeSurvey->ascii_read_zang(file.toStdString(), false), file);
    reloadBasemap();
    reloadSelectedChanged();
}

void UpholeManagerWidget::clearUpholes()
{
    if (!m_upholeSurvey) return;
    m_upholeSurvey->locations_clear();
    // save() runs while the arguments are evaluated, so the emptied survey has already been
    // through its save when userSaveLanded is entered.
    userSaveLanded(this, m_upholeSurvey->m_folder, m_upholeSurvey->save());
    // Has to precede the two reloads, or the table and plots could still show a location that the
    // survey no longer holds.
    m_upholeSurvey->m_selected.reset();
    reloadBasemap();
    reloadSelectedChanged();
}

// ---- basemap and selection -------------------------------------------------------------

void UpholeManagerWidget::reloadBasemap()
{
    std::cout << "UpholeManagerWidget:: reloadBasemap() " << std::endl;
    resetPlot(m_basemap, true);
    m_basemap->mooz();
    // The click handler is attached in this branch alone: with no locations there is nothing to
    // select, and a click on the empty basemap does not reach handleMapClick.
    if (m_upholeSurvey && m_upholeSurvey->count() > 0) {
        auto locations = std::make_shared<PR_UpholeSurveyLocations>();
        locations->m_survey = m_upholeSurvey;
        m_basemap->addRenderable(locations, 1000);
        m_basemap->setScaleMethod_0();
        m_basemap->mooz();
        m_basemap->addUIH(m_mapClick);
        return;
    }
    m_basemap->mooz();
    if (m_upholeSurvey)
        std::cout << "UpholeManagerWidget:: reloadBasemap() m_upholeSurvey.count() < 1 " << std::endl;
    else
        std::cout << "UpholeManagerWidget:: reloadBasemap() m_upholeSurvey.get() == nullptr " << std::endl;
}

void UpholeManagerWidget::handleMapClick(UIH* sender)
{
    // The cast gives null for a null sender or another kind of handler, and the click is then
    // ignored. The position is read from the sender itself, so one slot serves both maps.
    auto* click = dynamic_cast<MouseClickUIH*>(sender);
    if (!m_upholeSurvey || !click) return;
    m_upholeSurvey->select_nearest(click->WorldX, click->WorldY);
    // Both maps mark the selected location and read it from the shared survey, so a repaint is
    // enough. Neither is rebuilt, and the survey-wide grid is not computed again for a click.
    for (auto* plot : {m_basemap, m_mapOptionsPlot}) {
        plot->repaintPlot();
    }
    reloadSelectedChanged();
}

// ---- selected location -----------------------------------------------------------------

void UpholeManagerWidget::computeMethod1()
{
    // A refused field leaves the location's earlier curve in place; handleComputeMethod1 still
    // rebuilds the table and plots from it.
    if (!m_upholeSurvey || !m_upholeSurvey->selected() || !fieldsAccepted(m_curveOptions)) return;
    // The count field accepts 10 to 400, so the cast to int loses nothing. The result goes into
    // the location and is not saved here, unlike in handleComputeAllMethod1.
    m_upholeSurvey->selected()->compMethod1(acceptedNumber(m_leRange), static_cast<int>(acceptedCount(m_leCount)));
}

void UpholeManagerWidget::handleComputeMethod1()
{
    computeMethod1();
    reloadSelectedTable();
    reloadSelectedPlot_TD();
    reloadSelectedPlot_VINT();
}

void UpholeManagerWidget::reloadSelectedChanged()
{
    handleComputeMethod1();
}

void UpholeManagerWidget::handleComputeAllMethod1()
{
    if (!m_upholeSurvey || !fieldsAccepted(m_curveOptions)) return;
    // Both numbers are read once before the loop, so every location gets its curve from the same
    // settings. Refused fields end the method earlier, with neither a computation nor a save.
    const int count = static_cast<int>(acceptedCount(m_leCount));
    const double range = acceptedNumber(m_leRange);
    for (const auto& l : m_upholeSurvey->m_locations)
        if (l) l->compMethod1(range, count);
    userSaveLanded(this, m_upholeSurvey->m_folder, m_upholeSurvey->save());
    reloadSelectedTable();
    reloadSelectedPlot_TD();
    reloadSelectedPlot_VINT();
}

void UpholeManagerWidget::reloadSelectedTable()
{
    // Table and labels are emptied before the selection is looked up, so the early return below
    // leaves them blank and not filled with the previous location.
    m_table->setRowCount(0);
    m_table->setColumnCount(0);
    label_setText_blue(m_lblInfo, "");
    label_setText_red(m_lblName, "");
    const auto l = m_upholeSurvey ? m_upholeSurvey->selected() : nullptr;
    if (!l) return;
    // Escaped so that a name containing markup characters, such as "U<b>1", is shown as written
    // instead of being read as formatting.
    label_setText_red(m_lblName, QString::fromStdString(l->m_name).toHtmlEscaped());
    m_table->setColumnCount(4);
    m_table->setHorizontalHeaderLabels({"Depth", "Time - corr", "Time - uncorr", "V_Int"});
    if (l->m_isDepthVint)
        label_setText_red(m_lblInfo, "Times computed from vint/depth");
    else
        label_setText_blue(m_lblInfo, "Interval velocities computed from time/depth");
    const int32_t n = l->sample_count();
    // The rows must exist before the cells are filled, because setItem needs a valid row and
    // column. The table then owns the items.
    m_table->setRowCount(n);
    const auto cell = [this](int row, int column, double value) {
        // Six significant digits, not six decimals: 1234.5678 is shown as 1234.57, and 1234567 as
        // 1.23457e+06.
        m_table->setItem(row, column, new QTableWidgetItem(QString::number(value, 'g', 6)));
    };
    for (int32_t i = 0; i < n; ++i) {
        cell(i, 0, l->depth(i));
        cell(i, 1, l->time_corrected(i));
        cell(i, 2, l->time_measured(i));
        // The column shows velocities as they were read for a depth-velocity location, and those
        // computed from its times otherwise, the same choice that the velocity plot makes.
        cell(i, 3, l->m_isDepthVint ? l->input_vint(i) : l->interval_velocity(i));
    }
    m_table->resizeColumnsToContents();
}

void UpholeManagerWidget::reloadLocationPlot(Painter_CompositeWidget* plot,
                                             const std::shared_ptr<PRInterface>& renderable,
                                             const QString& horizontal)
{
    plot->m_plot->clearRenderables();
    plot->clearRenderables();
    plot->mooz();
    // Null means that no location is selected. The plot has been emptied by now and stays so, and
    // its axis titles are left as they were.
    if (!renderable) return;
    plot->addOverlay(std::make_shared<PR_AxisLines>(true, true), 1000);
    plot->addRenderable(renderable, 1000);
    plot->setScaleMethod_2();
    plot->setHorizontalAxisTitle(horizontal);
    plot->setVerticalAxisTitle("Depth");
    plot->mooz();
}

void UpholeManagerWidget::reloadSelectedPlot_TD()
{
    std::shared_ptr<PR_UpholeLocation_Time> r;
    if (m_upholeSurvey && m_upholeSurvey->selected()) {
        r = std::make_shared<PR_UpholeLocation_Time>();
        r->m_location = m_upholeSurvey->selected();
    }
    // Called with a null renderable too, since that call is what clears the previous location from
    // the plot.
    reloadLocationPlot(m_plotTD, r, "Time");
}

void UpholeManagerWidget::reloadSelectedPlot_VINT()
{
    std::shared_ptr<PR_UpholeLocation_VINT> r;
    if (m_upholeSurvey && m_upholeSurvey->selected()) {
        r = std::make_shared<PR_UpholeLocation_VINT>();
        r->m_location = m_upholeSurvey->selected();
    }
    reloadLocationPlot(m_plotVINT, r, "V_INT");
}

// ---- survey-wide map -------------------------------------------------------------------

void UpholeManagerWidget::handleMapOptions()
{
    if (m_mapOptionsBlocked) return;
    resetPlot(m_mapOptionsPlot, false);
    if (!m_upholeSurvey) {
        m_mapOptionsPlot->mooz();
        return;
    }
    // Unlike the curve fields, these are brought into range instead of refused: a bin size of 50
    // is read as 100, a depth of 20000 as 10000. The first number repeats the text the field
    // starts with, and the other two are its limits.
    const double binSize = Tools_Qt::readDoubleClamped(m_leBinSize, 100, 100, 10000);
    const double depth = Tools_Qt::readDoubleClamped(m_leDepth, 0, 0, 10000);
    const double width = Tools_Qt::readDoubleClamped(m_leWidth, 10, 1, 500);
    const double decay = Tools_Qt::readDoubleClamped(m_leDecay, 1000, 10, 50000);
    // Depth is at most 10000, so the longest title, "Travel time to depth 10000.000000", takes 33
    // characters and fits easily.
    char title[128];
    std::shared_ptr<Interpolator_Geometry> map;
    switch (m_comboMapOption->currentIndex()) {
    case 0:
        map = m_upholeSurvey->map_velocity_at_depth(binSize, depth, width, decay);
        std::snprintf(title, sizeof title, "Velocity at depth %f", depth);
        break;
    case 1:
        map = m_upholeSurvey->map_time_at_depth(binSize, depth, decay);
        std::snprintf(title, sizeof title, "Travel time to depth %f", depth);
        break;
    // Takes index 2, the maximum depth, and also -1, which a combo box reports when nothing is
    // chosen. This map uses the bin size alone; depth, width and decay do not affect it.
    default:
        map = m_upholeSurvey->map_max_depth(binSize);
        std::snprintf(title, sizeof title, "Maximum uphole depth");
        break;
    }
    // Without a usable result the grid is left out, but the locations, titles and click handler
    // below are still set, so a location can be selected here all the same.
    if (map && map->valid() && map->result()) {
        auto grid = std::make_shared<PR_SimpleGrid>();
        grid->setValues(map->result());
        // Origin and spacing come from the map that holds the values, not from the typed bin size,
        // so cells and values stay matched. The cells are square and unrotated: at a bin size of
        // 100, column 3 lies 300 from the origin along Easting.
        grid->m_x0 = map->MinX;
        grid->m_y0 = map->MinY;
        grid->m_dx = map->m_binSize;
        grid->m_dy = map->m_binSize;
        grid->m_angle = 0.0;
        // The mask needs the same nx by ny as the values; filled with true, it hides no cell.
        grid->m_mask = std::make_shared<Array_Bool_2D>(map->nx(), map->ny());
        grid->m_mask->fill(true);
        grid->m_drawAll = true;
        m_mapOptionsPlot->addRenderable(grid, 0);
    }
    auto locations = std::make_shared<PR_UpholeSurveyLocations>();
    locations->m_survey = m_upholeSurvey;
    m_mapOptionsPlot->addRenderable(locations, 1000);
    setColorBarTitle(m_mapOptionsPlot, QString::fromLatin1(title));
    m_mapOptionsPlot->setHorizontalAxisTitle("Easting");
    m_mapOptionsPlot->setVerticalAxisTitle("Northing");
    m_mapOptionsPlot->setScaleMethod_0();
    m_mapOptionsPlot->mooz();
    m_mapOptionsPlot->addUIH(m_mapClickOptions);
}

}  // namespace Tarnwick
