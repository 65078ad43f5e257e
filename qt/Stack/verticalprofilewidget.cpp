/*
 * Shows the vertical velocity profiles nearest to a chosen map location, next to a map and a table
 * of the selected uphole. In a selector, the kind leads to a model list, the model to a profile
 * list and the profile to a loaded collection; a change at any step ends in the modified signal,
 * which makes the window redraw its curves. A map click or key sets the shared location or the
 * selected uphole. The profile redraw must then run before the map redraw, because it moves the
 * location and fills the marker that the map shows.
 */
#include "qt/Stack/verticalprofilewidget.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/verticalprofile_collection.h"
#include "data/Shared/bounds.h"
#include "data/Shared/damagedfiles.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Uphole/upholesurvey.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_locations.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorpicker.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/projectselectors.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Stack/verticalprofilemap.h"
#include "qt/Uphole/pr_uphole.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

#include <iostream>

namespace Tarnwick {

namespace {

const char* const kSource = "qt/Stack/verticalprofilewidget";

}  // namespace

// ============================================================================
// Profile source selector
// ============================================================================

VerticalProfileWidget_Select::VerticalProfileWidget_Select(const std::shared_ptr<Program_Merge>& merge,
                                                           const QColor& colour)
    : QWidget(nullptr), m_merge(merge)
{
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(3);
    m_show = new QCheckBox(QStringLiteral("Show"));
    m_kind = new QComboBox;
    // The order of the items is the index that reloadModels and reloadProfiles switch on (0 delay
    // time, 1 VNS, 2 AANS), so a new or moved kind must be changed in all three places.
    m_kind->addItems({QStringLiteral("Delay time"), QStringLiteral("VNS"), QStringLiteral("AANS")});
    m_model = new ComboStringList;
    m_profile = new ComboStringList;
    m_color = new ColorPicker(colour);
    m_thickness = new QLineEdit(QStringLiteral("2"));
    layout->addWidget(m_show, 0, 0);
    layout->addWidget(m_kind, 0, 1);
    layout->addWidget(m_color, 0, 2);
    layout->addWidget(m_thickness, 0, 3);
    layout->addWidget(m_model, 1, 1, 1, 3);
    layout->addWidget(m_profile, 2, 1, 1, 3);
    layout->setColumnStretch(1, 10);
    m_thickness->setMaximumWidth(40);

    // The signals are connected after the kind list is filled: its first item changes the current
    // index, which would otherwise call reloadModels while m_model and m_profile are not yet
    // created.
    connect(m_show, &QCheckBox::clicked, this, &VerticalProfileWidget_Select::handleCommon);
    connect(m_kind, &QComboBox::currentIndexChanged, this, &VerticalProfileWidget_Select::handleModelType);
    connect(m_model, &ComboStringList::currentChanged, this, &VerticalProfileWidget_Select::handleModel);
    connect(m_profile, &ComboStringList::currentChanged, this, &VerticalProfileWidget_Select::handleProfile);
    connect(m_color, &ColorPicker::colorChanged, this, &VerticalProfileWidget_Select::modified);
    connect(m_thickness, &QLineEdit::returnPressed, this, &VerticalProfileWidget_Select::modified);
    setStatus();
    // The modified signal sent from here has no receiver yet; the window connects to it later and
    // draws once at the end of its own constructor.
    reloadModels();
}

VerticalProfileWidget_Select::~VerticalProfileWidget_Select() = default;

// Unchecking Show greys out the other controls but keeps the loaded collection, which the window's
// redraw passes over. Checking it again therefore needs no file read.
void VerticalProfileWidget_Select::setStatus()
{
    const bool on = m_show->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(m_kind), static_cast<QWidget*>(m_model),
                       static_cast<QWidget*>(m_profile), static_cast<QWidget*>(m_color),
                       static_cast<QWidget*>(m_thickness)})
        w->setEnabled(on);
}

void VerticalProfileWidget_Select::handleCommon()
{
    setStatus();
    Q_EMIT modified();
}

void VerticalProfileWidget_Select::handleModelType(int /*index*/) { reloadModels(); }

void VerticalProfileWidget_Select::reloadModels()
{
    // Dropped before the lists change, so a redraw requested in between finds no collection
    // instead of one from the previous kind.
    m_collection.reset();
    std::vector<std::string> names;
    if (m_merge) {
        switch (m_kind->currentIndex()) {
        case 0: names = m_merge->delayTime_list(); break;
        case 1: names = m_merge->vns_list(); break;
        case 2: names = m_merge->aans_list(); break;
        default: break;
        }
    }
    m_model->setStrings(Tools_Qt::toStringList(names));
    // Called directly, so the profile list follows the new models whether or not setStrings sends
    // currentChanged itself. An empty model list is handled there too.
    reloadProfiles();
}

void VerticalProfileWidget_Select::handleModel() { reloadProfiles(); }

// Every way out sends modified, either here or through handleProfile, so the window also redraws
// when the new choice has no profiles and the old curve has to go.
void VerticalProfileWidget_Select::reloadProfiles()
{
    m_collection.reset();
    if (m_model->count() == 0 || !m_merge) {
        m_profile->setStrings({});
        Q_EMIT modified();
        return;
    }
    const std::string name = m_model->currentText().toStdString();
    switch (m_kind->currentIndex()) {
    case 0: m_modelFolder = m_merge->path_delayTime(name); break;
    case 1: m_modelFolder = m_merge->path_vns(name); break;
    case 2: m_modelFolder = m_merge->path_aans(name); break;
    default: m_modelFolder = RootPath(); break;
    }
    m_profilesFolder = m_modelFolder.child("VerticalProfiles");
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // A model without this sub-folder counts as a model with no profiles: the list is emptied and
    // no error is reported.
    if (!fs.dir_exists(m_profilesFolder)) {
        m_profile->setStrings({});
        Q_EMIT modified();
        return;
    }
    std::vector<std::string> files;
    fs.file_list(m_profilesFolder, "", files);
    m_profile->setStrings(Tools_Qt::toStringList(files));
    handleProfile();
}

// Last step of the chain. It relies on m_profilesFolder, which reloadProfiles must have set for
// the current model.
void VerticalProfileWidget_Select::handleProfile()
{
    m_collection.reset();
    if (m_model->count() == 0) {
        m_profile->setStrings({});
        Q_EMIT modified();
        return;
    }
    if (m_profile->count() == 0) {
        Q_EMIT modified();
        return;
    }
    auto collection = std::make_shared<VerticalProfile_Collection>("", RootPath(), 0, 0.0);
    const RootPath file = m_profilesFolder.child(m_profile->currentText().toStdString());
    // Loaded through the local pointer and stored afterwards, so an exception in load leaves the
    // selector with no collection rather than a partly filled one.
    collection->load(file);
    m_collection = collection;
    Q_EMIT modified();
}

// ============================================================================
// Window
// ============================================================================

VerticalProfileWidget::VerticalProfileWidget(const std::shared_ptr<Program_Merge>& merge)
    : QSplitter(Qt::Horizontal, nullptr), m_merge(merge)
{
    setObjectName(QStringLiteral("VerticalProfileWidget"));
    m_marker = VerticalProfileMap::makeMarker();
    // The handlers live as long as the window and are connected once; reloadMapPlot resets the
    // map's handlers and adds these same objects again.
    m_clickUIH = std::make_shared<MouseClickUIH>();
    m_keyUIH = std::make_shared<KeyClickUIH>();
    connect(m_clickUIH.get(), &UIH::userEvent, this, &VerticalProfileWidget::handleMapClickUIH);
    connect(m_keyUIH.get(), &UIH::userEvent, this, &VerticalProfileWidget::handleKeyClickUIH);

    m_mapPlot = new Painter_CompositeWidget(nullptr, false, false, 0, 0);
    m_profilePlot = new Painter_CompositeWidget(nullptr, false, false, 0, 0);
    m_profilePlot->m_showColorBar = false;
    m_profilePlot->placeWidgets();
    addWidget(m_mapPlot);
    addWidget(m_profilePlot);

    auto* right = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    const QColor colours[kSelectors] = {QColor(255, 0, 0), QColor(0, 0, 255), QColor(0, 255, 0)};
    for (const QColor& colour : colours) {
        auto* selector = new VerticalProfileWidget_Select(m_merge, colour);
        connect(selector, &VerticalProfileWidget_Select::modified, this, &VerticalProfileWidget::reloadAll);
        m_selectors.push_back(selector);
        right->addWidget(selector, 0);
    }
    m_upholeSelector = new UpholeSelectionWidget(QStringLiteral("Uphole survey"));
    connect(m_upholeSelector, &UpholeSelectionWidget::upholeChanged, this, &VerticalProfileWidget::upholeChanged);
    right->addWidget(m_upholeSelector, 0);
    // The slot is given by name and looked up at run time, so renaming upholeChanged compiles but
    // breaks this connection.
    m_chkUpholes = right->addCheckBox(QStringLiteral("Show upholes"), 0, this, SLOT(upholeChanged()));
    m_upholeTable = new QTableWidget;
    right->addWidget(m_upholeTable, 10);
    addWidget(right);
    // Extra width is shared equally by the two plots, while the right pane has no stretch.
    setStretchFactor(0, 10);
    setStretchFactor(1, 10);
    setStretchFactor(2, 0);

    reloadMapPlot();
    reloadAll();
}

VerticalProfileWidget::~VerticalProfileWidget() = default;

void VerticalProfileWidget::handleMapClick(double x, double y)
{
    m_x = x;
    m_y = y;
    // The uphole is selected before the redraws, since the table and the profile plot both read
    // the survey's current selection.
    if (m_survey) {
        m_survey->select_nearest(x, y);
        reloadUpholeDataTable();
    }
    // Must come before reloadMapPlot. With a click at (100, 200) and the first shown profile at
    // (110, 195), within kMaxDistance, this call puts the marker at (110, 195); in the other order
    // the map would be built from the marker's previous state.
    reloadAll();
    reloadMapPlot();
}

void VerticalProfileWidget::handleMapClickUIH(UIH* /*sender*/) { handleMapClick(m_clickUIH->WorldX, m_clickUIH->WorldY); }

// P acts like a click at the cursor position. U takes just the nearest uphole from there and
// leaves the location that the profiles are searched from as it was; without a survey it does
// nothing.
void VerticalProfileWidget::handleKeyClickUIH(UIH* /*sender*/)
{
    if (m_keyUIH->Key == Qt::Key_P) {
        handleMapClick(m_keyUIH->WorldX, m_keyUIH->WorldY);
    } else if (m_keyUIH->Key == Qt::Key_U && m_survey) {
        m_survey->select_nearest(m_keyUIH->WorldX, m_keyUIH->WorldY);
        reloadUpholeDataTable();
        reloadAll();
        reloadMapPlot();
    }
}

// Rebuilds the profile plot from scratch and, as a side effect, moves m_x and m_y to the first
// profile drawn and refills the marker. The map itself is not touched.
void VerticalProfileWidget::reloadAll()
{
    m_profilePlot->m_plot->clearRenderables();
    m_profilePlot->clearRenderables();
    m_profilePlot->setHorizontalAxisTitle(QStringLiteral("Velocity"));
    m_profilePlot->setVerticalAxisTitle(QStringLiteral("Depth"));
    m_profilePlot->addOverlay(std::make_shared<PR_AxisLines>(true, true), 1);
    if (m_survey && m_chkUpholes->isChecked() && m_survey->selected()) {
        auto uphole = std::make_shared<PR_UpholeLocation_VINT>();
        uphole->m_location = m_survey->selected();
        m_profilePlot->addRenderable(uphole, 1000);
    }
    // Emptied on each redraw, so the marker has no point when no shown selector has a profile near
    // enough, and reloadMapPlot then leaves it out.
    m_marker->m_x.clear();
    m_marker->m_y.clear();
    m_marker->m_labels.clear();

    Bounds depths;
    bool first = true;
    for (VerticalProfileWidget_Select* selector : m_selectors) {
        if (!selector->m_show->isChecked() || !selector->m_collection) continue;
        const std::shared_ptr<VerticalProfile_Location> nearest = selector->m_collection->location_nearest(m_x, m_y);
        // Written as a negated comparison so that a distance that is not a number is also
        // rejected.
        if (!nearest || !(nearest->m_distance < kMaxDistance)) continue;
        // The first profile drawn fixes the location for the selectors after it. With a click at x
        // = 100 and a first profile at 130, a second selector holding profiles at 80 and 140 gives
        // 140, though 80 is nearer to the click.
        if (first) {
            first = false;
            m_x = nearest->m_x;
            m_y = nearest->m_y;
            m_marker->m_x.push_back(m_x);
            m_marker->m_y.push_back(m_y);
            // An empty label is added with the point to keep the three marker lists equally long.
            m_marker->m_labels.emplace_back();
        }
        nearest->elevation_bounds(depths, true);
        auto curve = std::make_shared<PR_VerticalProfile_Location>();
        curve->m_location = nearest;
        curve->m_arrayName = "Velocity";
        curve->m_elevationMode = false;
        // Colour and width are taken from the selector at each redraw, so changing them does not
        // reload the profile.
        curve->m_lineColor = selector->m_color->m_color;
        curve->m_lineWidth = Tools_Qt::readIntClamped(selector->m_thickness, 1, 1, 20);
        m_profilePlot->addRenderable(curve, 1);
    }
    // The scale calls are made when at least one drawn profile supplied depth bounds; an uphole
    // alone does not trigger them.
    if (depths.valid) {
        m_profilePlot->setScaleMethod_2();
        m_profilePlot->mooz();
    }
    m_profilePlot->refresh();
}

void VerticalProfileWidget::reloadMapPlot()
{
    m_mapPlot->resetUIHs();
    m_mapPlot->m_plot->clearRenderables();
    VerticalProfileMap::addShotsAndStations(m_mapPlot, m_merge);
    if (m_survey) {
        auto locations = std::make_shared<PR_UpholeSurveyLocations>();
        locations->m_survey = m_survey;
        m_mapPlot->addRenderable(locations, 1000);
    }
    if (!m_marker->m_x.empty()) m_mapPlot->addRenderable(m_marker, 1000);
    m_mapPlot->setScaleMethod_0();
    m_mapPlot->mooz();
    // Added back last, because resetUIHs at the top cleared the map's handlers; without this the
    // map would stop answering clicks and keys after its first rebuild.
    m_mapPlot->addUIH(m_clickUIH);
    m_mapPlot->addUIH(m_keyUIH);
}

void VerticalProfileWidget::reloadModels()
{
    // Each selector keeps its kind and Show state and goes through the model, profile and load
    // steps again.
    for (VerticalProfileWidget_Select* selector : m_selectors) selector->reloadModels();
    reloadAll();
}

void VerticalProfileWidget::reloadUpholeDataTable()
{
    // Cleared before the selection is tested, so having no survey or no selected uphole leaves an
    // empty table.
    m_upholeTable->setRowCount(0);
    m_upholeTable->setColumnCount(0);
    const std::shared_ptr<UpholeSurvey_Location> uphole = m_survey ? m_survey->selected() : nullptr;
    if (!uphole) return;
    m_upholeTable->setColumnCount(3);
    m_upholeTable->setHorizontalHeaderLabels({QStringLiteral("Depth"), QStringLiteral("Time"), QStringLiteral("V_Int")});
    // The lists are compared once: a time list shorter than the depths is
    // reported the first time the location is shown (not on every reload),
    // and its missing cells show 0.
    const auto depthCount = static_cast<int32_t>(uphole->m_depth.size());
    const auto timeCount = static_cast<int32_t>(uphole->m_time_corrected.size());
    // The size test comes first, so note is called just for locations whose time list is really
    // short.
    if (timeCount < depthCount && DamagedFiles::instance().note(m_survey->m_dataPath.text() + " " + uphole->m_name))
        VELMORA_REPORT("uphole time list shorter than its depths");
    m_upholeTable->setRowCount(depthCount);
    const auto cell = [this](int row, int column, double value) {
        // The table takes ownership of the item. Six significant digits are shown, so 1234.5678
        // appears as 1234.57.
        m_upholeTable->setItem(row, column, new QTableWidgetItem(QString::number(value, 'g', 6)));
    };
    for (int32_t i = 0; i < depthCount; ++i) {
        // With 5 depths and 3 times, rows 0 to 2 are complete, while rows 3 and 4 do not call the
        // time and velocity accessors.
        const bool timed = i < timeCount;
        cell(i, 0, uphole->depth(i));
        cell(i, 1, timed ? uphole->time_corrected(i) : 0.0);
        cell(i, 2, timed ? uphole->interval_velocity(i) : 0.0);
    }
    m_upholeTable->resizeColumnsToContents();
}

void VerticalProfileWidget::upholeChanged()
{
    std::cout << "VerticalProfileWidget::upholeChanged()  entr " << std::endl;
    // The old survey is dropped first; if the box is unchecked or the survey does not exist,
    // m_survey stays null, which the other methods take as no upholes. The table stays empty until
    // a click or the U key selects a location.
    m_survey.reset();
    m_upholeTable->setRowCount(0);
    m_upholeTable->setColumnCount(0);
    if (m_chkUpholes->isChecked()) {
        const DataRoot root = VelmoraAppData::data_root(m_upholeSelector->m_paths->currentText().toStdString());
        const std::string name = m_upholeSelector->m_surveys->currentText().toStdString();
        if (VelmoraAppData::uphole_exists(root, name))
            m_survey = VelmoraAppData::uphole_read(root, name);
        else
            std::cout << "VerticalProfileWidget::upholeChanged() not exist " << "  " << name << "  " << root.text()
                      << std::endl;
        reloadMapPlot();
    } else {
        std::cout << "VerticalProfileWidget::upholeChanged() isChecked == false " << std::endl;
        reloadMapPlot();
    }
}

}  // namespace Tarnwick
