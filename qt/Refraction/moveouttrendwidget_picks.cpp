/*
 * Shows a map of trend locations beside the time, velocity and delay plots of one gather, and lets
 * the user edit the merge's moveout trend by mouse and keyboard. A click on the map adds a
 * location and fetches the gather there into m_inputGather; applyMoveout() copies that into
 * m_reducedGather, shifts the copy as the combo box says, and reloadPlot() draws it. Clicks on the
 * time plot go the other way: the plotted time is turned back into an unshifted time and stored as
 * a pair of the current location. An edit is followed by a save of the trend and a redraw. Drawing
 * and file exchange are largely static functions of MoveoutTrendWidget, so a change there reaches
 * both windows.
 */
#include "qt/Refraction/moveouttrendwidget_picks.h"

#include "data/Gather/gather.h"
#include "data/Gather/tools_gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_array2d.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_gathermap.h"
#include "qt/Graphics/pr_moveouttrend.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/widgets.h"
#include "qt/Refraction/moveouttrend_shared.h"
#include "qt/Refraction/moveouttrendwidget.h"
#include "qt/Refraction/refractionmapwidget.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/sliderparameter.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace Tarnwick {

// Creates the controls, the map and the plots first, calls moveoutTrend_start() once they exist,
// and lowers m_constructing last.
MoveoutTrendWidget_Picks::MoveoutTrendWidget_Picks(const std::shared_ptr<Program_Merge>& merge, QWidget* parent)
    : QSplitter(Qt::Horizontal, parent), m_merge(merge)
{
    setObjectName(QStringLiteral("MoveoutTrendWidget_Picks"));
    // A merge may come with its trend not yet loaded; loading it here lets the map and the
    // handlers below find it through trend().
    if (m_merge && !m_merge->m_moveoutTrend) m_merge->moveoutTrend_load();
    // The unit picks only the starting text of the two spacing fields: 5000 and 500 for feet, 1000
    // and 100 otherwise. Without a merge, feet is assumed.
    const bool feet = !m_merge || m_merge->dataStore()->value_get("Units", "Feet") == "Feet";

    m_spider = std::make_shared<PR_GatherSpider>();
    moveoutTrend_makeLayers(*this);

    // ---- left pane: controls above the map ----
    auto* left = new QSplitter(Qt::Vertical);
    auto* controls = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutGroupBox* common = controls->addGridLayoutGroupBox(QStringLiteral("Common options"), 0);
    m_leLocationSpacing = common->addLabeledLineEdit(QStringLiteral("Minimum location spacing on map (ft/m)"),
                                                     feet ? QStringLiteral("5000") : QStringLiteral("1000"), 0);
    m_lePickSpacing = common->addLabeledLineEdit(QStringLiteral("Minimum pick offset spacing (ft/m)"),
                                                 feet ? QStringLiteral("500") : QStringLiteral("100"), 1);
    m_chkHalo = common->addCheckBox(QStringLiteral("Draw pick acceptance halo"), 2, 1, this, SLOT(reloadPlot()));
    m_leHalo = common->addLabeledLineEdit(QStringLiteral("Pick acceptance halo, milliseconds"), QStringLiteral("100"),
                                          3, this, SLOT(reloadPlot()));
    common->addPushButton(QStringLiteral("Kill bad picks using halo"), 4, 1, this, SLOT(killPicks()));
    // What the trend stores and the pick kill starts with: used as typed,
    // or refused on the field; the halo drawing takes its radius clamped.
    checkNumberOnAccept(m_leLocationSpacing, QStringLiteral("Minimum location spacing on map (ft/m)"), 100.0, 100000.0);
    checkNumberOnAccept(m_lePickSpacing, QStringLiteral("Minimum pick offset spacing (ft/m)"), 10.0, 20000.0);
    checkNumberOnAccept(m_leHalo, QStringLiteral("Pick acceptance halo, milliseconds"), 5.0, 1000.0);
    controls->addSpacing(10);
    BoxLayoutWidget* moveout = controls->addHBoxLayoutWidget(0, 0, 3);
    moveout->addLabel(QStringLiteral("Select moveout option"), 0);
    m_comboMoveout = moveout->addComboStringList(10);
    // The order of these entries is fixed by code elsewhere in the class: applyMoveout(),
    // reloadPlot() and handleLeftClick() test the index as a number, 1 for linear moveout and 2
    // for the picked trend. An entry inserted before the last one means changing those tests too.
    m_comboMoveout->setStrings({QStringLiteral("Do not apply moveout"),
                                QStringLiteral("Apply linear moveout (defined below)"),
                                QStringLiteral("Apply picked moveout trend")});
    m_comboMoveout->setCurrentIndex(0);
    connect(m_comboMoveout, &ComboStringList::currentChanged, this, &MoveoutTrendWidget_Picks::applyMoveout);
    m_slider = new SliderParameter_Double(QStringLiteral("Linear moveout velocity"), 8000, 1, 22000);
    controls->addWidget(m_slider, 0);
    // Agrees with entry 0 being selected; applyMoveout() shows the slider when entry 1 is chosen.
    m_slider->setVisible(false);
    connect(m_slider, &SliderParameter_Double::valueChanged, this, &MoveoutTrendWidget_Picks::handleLmoWidget);
    BoxLayoutWidget* buttons = controls->addHBoxLayoutWidget(0, 0, 3);
    buttons->addPushButton(QStringLiteral("Delete all locations"), 0, this, SLOT(deleteAll()));
    buttons->addStretch(10);
    buttons->addPushButton(QStringLiteral("Import Cardovane"), 0, this, SLOT(cardovane_csv_import()));
    buttons->addPushButton(QStringLiteral("Export Cardovane"), 0, this, SLOT(cardovane_csv_export()));
    controls->addSpacing(20);
    controls->addStretch(10);
    label_setText_red(controls->addColorLabel(QString(), 0), QStringLiteral("Use the 'D' key to delete picks and locations"));
    Tools_Qt::adjustFontSize(controls, -1, true);
    left->addWidget(controls);

    const std::string order = m_merge ? m_merge->gather_order() : std::string("Shot");
    m_map = new RefractionMapWidget(m_merge, nullptr, true, order);
    m_map->setGreyColorScale();
    m_map->m_forwardClicks = true;
    m_map->setLoadGatherOnClick(true, m_merge && m_merge->has_seismic());
    connect(m_map, &RefractionMapWidget::leftClickSignal, this, &MoveoutTrendWidget_Picks::handleMapLeftClick);
    left->addWidget(m_map);

    // ---- right pane: the plots ----
    auto* right = new QTabWidget;
    auto* seismic = new QSplitter(Qt::Vertical);
    m_plot = MoveoutTrendWidget::distance_plot(1411, QStringLiteral("Time"));
    connect(m_plot, &Painter_CompositeWidget::justPainted, this, &MoveoutTrendWidget_Picks::handleJustPainted);
    m_velocityPlot = MoveoutTrendWidget::distance_plot(1412, QStringLiteral("Velocity"));
    m_delayPlot = MoveoutTrendWidget::distance_plot(1413, QStringLiteral("Delay time"));
    for (Painter_CompositeWidget* p : {m_plot, m_velocityPlot, m_delayPlot}) seismic->addWidget(p);
    for (int i = 0; i < 3; ++i) seismic->setStretchFactor(i, 10);
    right->addTab(seismic, QStringLiteral("Seismic"));

    auto* interp = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    BoxLayoutWidget* row = interp->addHBoxLayoutWidget(0, 0, 3);
    m_radioTime = row->addRadioButton(QStringLiteral("Time"), 0, this, SLOT(load_interp()));
    m_radioTime->setChecked(true);
    m_radioVelocity = row->addRadioButton(QStringLiteral("Velocity"), 0, this, SLOT(load_interp()));
    row->addSpacing(30);
    row->addLabel(QStringLiteral("Grid size (ft/m)"), 0);
    m_leGridSize = row->addLineEdit(QStringLiteral("500"), 0, this, SLOT(load_interp()));
    row->addSpacing(30);
    row->addLabel(QStringLiteral("Offset (ft/m)"), 0);
    m_leMapOffset = row->addLineEdit(QStringLiteral("2000"), 0, this, SLOT(load_interp()));
    row->addStretch(10);
    m_interpPlot = new Painter_CompositeWidget(nullptr, true, false, 1414, 4);
    interp->addWidget(m_interpPlot, 10);
    right->addTab(interp, QStringLiteral("Map interpolation"));

    addWidget(left);
    addWidget(right);
    // With stretch 0 against 10, the extra width of a growing window goes to the plots while the
    // controls and map keep theirs.
    setStretchFactor(0, 0);
    setStretchFactor(1, 10);

    moveoutTrend_start(*this, m_spider);
    // Until this point applyMoveout(), reloadPlot() and load_interp() return at once if the flag
    // is set. They read fields and plots from all over the constructor, so a signal sent halfway
    // through building must not get past that test.
    m_constructing = false;
}

MoveoutTrendWidget_Picks::~MoveoutTrendWidget_Picks() = default;

std::shared_ptr<MoveoutTrendData> MoveoutTrendWidget_Picks::trend() const
{
    return MoveoutTrendWidget::merge_trend(m_merge);
}

std::shared_ptr<MoveoutTrendData_Location> MoveoutTrendWidget_Picks::currentLocation() const
{
    // Gives none both when there is no merge and when the trend has no current location, so
    // callers need just one null test.
    return MoveoutTrendWidget::selected_location(trend());
}

// For a merge this is "<merge>/PickerGuiOptions/MoveoutTrendWidget_Picks.store"; without one the
// path is empty, which options_import_from_storage() tests with valid().
RootPath MoveoutTrendWidget_Picks::optionsPath() const
{
    return MoveoutTrendWidget::options_path(m_merge, "MoveoutTrendWidget_Picks.store");
}

void MoveoutTrendWidget_Picks::saveTrend()
{
    // Does nothing without a merge. handleMapKeyClick() has no call to this because
    // remove_location() saves the trend itself.
    if (m_merge) saveMergeTrend(this, *m_merge);
}

// ---- locations ----------------------------------------------------------------------------

void MoveoutTrendWidget_Picks::handleMapLeftClick(double x, double y)
{
    // The field is checked before the trend is touched, so a refused spacing leaves the locations
    // as they were.
    if (!trend() || !fieldsAccepted(m_leLocationSpacing)) return;
    const double s = acceptedNumber(m_leLocationSpacing);
    const std::shared_ptr<MoveoutTrendData_Location> location = trend()->add(x, y, s, true);
    saveTrend();
    // Uses the coordinates of the location that add() returned, not those of the mouse, so the map
    // and the gather belong to that location even where the two positions differ.
    m_map->leftClick(location->m_x, location->m_y);
    m_map->reloadOverlays(true);
    // Has to follow leftClick(), as the map picks its gather in response to the click; read
    // earlier, this would be the gather of the previous position. A null result is handled by
    // applyMoveout().
    m_inputGather = m_map->currentGather();
    applyMoveout();
}

void MoveoutTrendWidget_Picks::handleMapKeyClick(UIH* sender)
{
    auto* h = qobject_cast<KeyClickUIH*>(sender);
    if (!h || h->Key != Qt::Key_D || !trend()) return;
    m_inputGather.reset();
    // Takes over the gather of the new current location. When none is left the pointer is null,
    // and applyMoveout() then draws an empty gather.
    m_inputGather = MoveoutTrendWidget::remove_location(m_map, m_merge, h->WorldX, h->WorldY);
    applyMoveout();
}

// ---- moveout and drawing --------------------------------------------------------------------

void MoveoutTrendWidget_Picks::applyMoveout()
{
    if (m_constructing) return;
    const int index = m_comboMoveout->currentIndex();
    m_slider->setVisible(index == 1);
    if (m_inputGather) {
        // Each run starts from a fresh copy of the input. Shifting m_reducedGather again instead
        // would add up the moveouts as the slider moves or the option changes.
        m_reducedGather = m_inputGather->copy();
        const std::shared_ptr<MoveoutTrendData_Location> location = currentLocation();
        if (index == 2 && location) {
            // Clears the azimuth settings before gather_apply() uses the location. This writes to
            // the trend's own location object, not to a copy. With entry 2 chosen but no current
            // location, the gather stays unshifted.
            location->m_applyAzimuth = false;
            location->m_azimuth = 0.0;
            location->m_magnitude = 0.0;
            location->gather_apply(m_reducedGather);
        }
        // The floor of 0.5 is repeated in reloadPlot() and handleLeftClick(). All three must use
        // the same velocity, or the drawn pairs and new picks would no longer match the shifted
        // traces.
        if (index == 1) Tools_Gather::apply_linear_moveout(m_reducedGather, std::max(m_slider->value(), 0.5));
    } else {
        m_reducedGather = std::make_shared<Gather>();
    }
    reloadPlot();
}

void MoveoutTrendWidget_Picks::reloadPlot()
{
    if (m_constructing) return;
    const int index = m_comboMoveout->currentIndex();
    // On false the plots have already been emptied, so stopping here leaves no layers of an
    // earlier gather behind.
    if (!MoveoutTrendWidget::clear_distance_plots(m_map, m_plot, m_velocityPlot, m_delayPlot, m_reducedGather))
        return;
    // The halo is a band around zero time, which marks the trend only when the picked trend has
    // been taken off, hence the test for entry 2.
    if (index == 2 && m_chkHalo->isChecked())
        MoveoutTrendWidget::add_halo(m_plot, previewNumber(m_leHalo, 100.0),
                                     QColor(166, 166, 255));
    auto cross = std::make_shared<PR_HeaderCrossplot>();
    cross->m_gather = m_reducedGather;
    cross->m_xTable = "Trace";
    cross->m_xColumn = "Distance";
    cross->m_xMin = 0.0;
    cross->m_yTable = "Trace";
    cross->m_yColumn = "Pick_User";
    // Moveout can carry picks below zero time. At velocity 8000 and offset 4000 the shift is 500
    // ms, so a pick at 300 ms is drawn at -200.
    cross->m_yMin = -4000.0;
    cross->m_addTimeShift = true;
    cross->m_pointColor = QColor(0, 0, 0);
    m_plot->addRenderable(cross, 0);
    // The two flags, linear and picked trend, tell the layers which shift the gather has had, so
    // that the pairs are drawn in the same time frame as the traces.
    MoveoutTrendWidget::add_selected(m_plot, m_velocityPlot, m_delayPlot, m_selectedTime, m_selectedVelocity,
                                     m_selectedDelay, index == 1, index == 2, std::max(m_slider->value(), 0.5));
    m_spider = std::make_shared<PR_GatherSpider>();
    m_spider->m_gather = m_reducedGather;
    MoveoutTrendWidget::finish_distance_plots(m_map, m_spider, m_locations, m_plot, m_velocityPlot, m_delayPlot,
                                              m_plotClick, m_plotKeys);
}

void MoveoutTrendWidget_Picks::handleJustPainted(Painter_CompositeWidget*)
{
    // Follows each painting of the time plot, so zooming or panning there also updates the map and
    // the distance range of the two lower plots.
    m_map->m_plot->update();
    MoveoutTrendWidget::follow_distance(m_plot, m_velocityPlot, m_delayPlot);
}

// ---- picking --------------------------------------------------------------------------------

void MoveoutTrendWidget_Picks::handleLeftClick(UIH* sender)
{
    auto* h = qobject_cast<MouseClickUIH*>(sender);
    const std::shared_ptr<MoveoutTrendData_Location> location = currentLocation();
    if (!h || !m_reducedGather || !location || !fieldsAccepted(m_lePickSpacing)) return;
    const int index = m_comboMoveout->currentIndex();
    const double x = h->WorldX;
    double t = h->WorldY;
    // The plot shows time relative to the trend, so the trend time at x is added back: a click at
    // -20 where the trend is 850 gives 830. This must come before pick_remove_window(), which can
    // change the very pairs trend_time() works from. A location without pairs has no trend to add.
    if (index == 2 && !location->m_picks.empty()) t += location->trend_time(x);
    // Undoes the linear shift. Distance over velocity is in seconds, and the factor 1000 makes it
    // milliseconds: at x 4000 and velocity 8000 a click at 120 is stored as 620.
    if (index == 1) t += x * 1000.0 / std::max(m_slider->value(), 0.5);
    const double w = acceptedNumber(m_lePickSpacing);
    // Older pairs near x go first, so the new pick replaces its close neighbours instead of
    // competing with them for the minimum spacing.
    location->pick_remove_window(x, w);
    location->pick_add(x, t, w);
    saveTrend();
    applyMoveout();
}

void MoveoutTrendWidget_Picks::handleKeyClick(UIH* sender)
{
    auto* h = qobject_cast<KeyClickUIH*>(sender);
    const std::shared_ptr<MoveoutTrendData_Location> location = currentLocation();
    if (!h || h->Key != Qt::Key_D || !m_reducedGather || !location) return;
    // Only the offset under the cursor selects the pair; the time of the cursor plays no part.
    location->pick_remove_nearest(h->WorldX);
    saveTrend();
    applyMoveout();
}

// ---- map, deletion, exchange ----------------------------------------------------------------

void MoveoutTrendWidget_Picks::load_interp()
{
    if (m_constructing || !m_merge || !trend()) return;
    // Grid size and offset are clamped rather than refused, so a cell of 5 is drawn as 20 and an
    // offset of 50000 as 40000.
    MoveoutTrendWidget::load_trend_map(m_interpPlot, m_merge, trend(),
                                       Tools_Qt::readDoubleClamped(m_leGridSize, 500.0, 20.0, 2000.0),
                                       Tools_Qt::readDoubleClamped(m_leMapOffset, 500.0, 10.0, 40000.0),
                                       m_radioVelocity->isChecked(), false, m_locations);
}

void MoveoutTrendWidget_Picks::deleteAll()
{
    m_inputGather.reset();
    m_reducedGather.reset();
    if (trend()) trend()->clear();
    // The emptied trend is saved straight away, so the deletion also holds for the stored trend.
    saveTrend();
    reloadPlot();
    m_map->reloadOverlays(true);
}

void MoveoutTrendWidget_Picks::cardovane_csv_export() { MoveoutTrendWidget::csv_export(this, trend()); }

void MoveoutTrendWidget_Picks::cardovane_csv_import()
{
    const std::shared_ptr<MoveoutTrendData_Location> first = MoveoutTrendWidget::csv_import(this, trend());
    // Treats the first imported location as if it had been clicked, which saves the trend and
    // brings up the gather there. When nothing was read, the display stays as it is.
    if (first) handleMapLeftClick(first->m_x, first->m_y);
}

void MoveoutTrendWidget_Picks::killPicks()
{
    // Killing changes picks, so the halo must pass its field check: 3 is below the limit of 5 and
    // stops the kill, while the drawing in reloadPlot() still gets a usable radius.
    if (fieldsAccepted(m_leHalo)) MoveoutTrendWidget::kill_picks(this, m_merge, acceptedNumber(m_leHalo));
}

void MoveoutTrendWidget_Picks::test_inversion()
{
    if (trend()) trend()->compute_inversion(2000.0, 100);
}

void MoveoutTrendWidget_Picks::reloadPlot_Picks() { MoveoutTrendWidget::plot_picks(m_plot, m_reducedGather); }

// ---- options ----------------------------------------------------------------------------------

void MoveoutTrendWidget_Picks::options_import_from_storage()
{
    const RootPath path = optionsPath();
    // Without a merge there is no path, and m_options keeps what it held.
    if (!path.valid()) return;
    // Read only: the options are saved when the user changes them.
    m_options = MoveoutTrendWidget::options_read(path);
}

void MoveoutTrendWidget_Picks::options_save_to_storage()
{
    // With no options loaded yet there is nothing to write, so the first call reads the stored
    // ones and returns; a later call saves. Without a merge m_options stays null and the save is
    // not reached.
    if (!m_options) {
        options_import_from_storage();
        return;
    }
    saveOptionRecord(m_optionSave, this, optionsPath(), m_options);
}

}  // namespace Tarnwick
