/*
 * Draws the columns of a velocity analysis (corrected gather, velocity semblance, eta semblance)
 * and turns mouse and key input on them into picks. A shared base takes events from three input
 * handlers, edits the pick lists of the current location, saves the velocity set and signals the
 * change with the column number. Derived classes rebuild their column in `recompute`, running a
 * moveout for a trial value and then storing its semblance as one panel row. Gather and location
 * are set first and show up only at the next `recompute`. Velocity picks feed the eta panel, and
 * eta picks feed the velocity panel and the gather.
 */
#include "qt/Velocity/velpick_analysis_base.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/Velocity/moveout.h"
#include "data/Velocity/moveout_picker.h"
#include "data/Velocity/semblance.h"
#include "data/Velocity/velocitymanager.h"
#include "data/Velocity/velocitypicks.h"
#include "qt/Graphics/gatherwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/keymanagerwidgets.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_velocity.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/widgetdialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>

#include <algorithm>
#include <cmath>

namespace Tarnwick {

namespace {

const char* kSource = "qt/Velocity/velpick_analysis_base";

// Picks of one kind closer than this (ms) are replaced, and "Delete pick"
// reaches this far.
constexpr double kPickTolerance = 50.0;

// One option of a panel, with the range its computation reads it in (a
// whole number for a count).
struct OptionRow {
    // Name the text is stored under in the column's options; `recompute` reads the same name, so a
    // change here has to be made there as well.
    const char* key;
    // Shown beside the field and also passed to the check that refuses bad input.
    const char* label;
    // Shown in the dialog while nothing is stored under the key.
    const char* defaultText;
    double minimum;
    double maximum;
    // Selects the whole-number check; the limits of such a row must be whole themselves, because
    // they are cast to an integer for it.
    bool count;
};

// The panel's options dialog: the stored texts (or the defaults), stored
// back as typed on OK once each reads as a number in its row's range; OK
// refuses any other text under its label. True when accepted.
bool editRows(const QString& title, DataStore& options, const OptionRow (&rows)[4])
{
    auto* grid = new GridLayoutWidget(3, 3);
    QLineEdit* edits[4];
    for (int i = 0; i < 4; ++i) {
        const OptionRow& row = rows[i];
        // Row i of the grid, `edits[i]` and `rows[i]` belong together; the loop that stores the
        // texts relies on this pairing.
        edits[i] = grid->addLabeledLineEdit(row.label,
                                            QString::fromStdString(options.value_get(row.key, row.defaultText)), i);
        if (row.count)
            checkCountOnAccept(edits[i], row.label, static_cast<int64_t>(row.minimum),
                               static_cast<int64_t>(row.maximum));
        else
            checkNumberOnAccept(edits[i], row.label, row.minimum, row.maximum);
    }
    WidgetDialog dialog(nullptr, title, grid, true);
    dialog.exec();
    // Cancelling leaves the stored options untouched, and the false result keeps the callers from
    // recomputing.
    if (!dialog.m_accepted) return false;
    for (int i = 0; i < 4; ++i) options.value_set(rows[i].key, edits[i]->text().toStdString());
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// VelPick_Analysis_Base
// ---------------------------------------------------------------------------

VelPick_Analysis_Base::VelPick_Analysis_Base(Painter_VerticalWidgets* plots, int column,
                                             std::shared_ptr<VelocityManager> velocity,
                                             QAbstractButton* optionsButton, QCheckBox* mouseBox,
                                             std::shared_ptr<DataStore> columnRecord, float time0, float digi,
                                             int32_t count)
    : QObject(nullptr),
      m_time0(time0),
      m_digi(digi),
      m_count(count),
      m_options(columnRecord ? columnRecord->tree_get("Temp") : std::make_shared<DataStore>()),
      m_velocity(std::move(velocity)),
      m_mouseBox(mouseBox),
      m_moveout(std::make_shared<Moveout_Array>(time0, digi, count)),
      m_semblance(std::make_shared<Semblance>(time0, digi, count)),
      m_plots(plots),
      m_column(column),
      m_uihMouseMove(std::make_shared<MouseMoveUIH>()),
      m_uihMouseClick(std::make_shared<MouseClickUIH>()),
      m_uihKeyClick(std::make_shared<KeyClickUIH>())
{
    // Moved in the body and not in the initializer list, because the `m_options` initializer still
    // has to read `columnRecord`. Without a record the options live in a private store held by
    // this object.
    m_columnRecord = std::move(columnRecord);
    // These string-based connections are matched at run time: renaming a slot or changing its
    // parameters still compiles but leaves the event unconnected.
    if (optionsButton) connect(optionsButton, SIGNAL(pressed()), this, SLOT(handleOptionButton()));
    connect(m_uihMouseMove.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleMouseMove(UIH*)));
    connect(m_uihMouseClick.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleMouseClick(UIH*)));
    connect(m_uihKeyClick.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleKeyClick(UIH*)));
    auto* plot = m_plots->widget(m_column)->m_plot;
    // Handlers already on this plot go first, so that an event is not answered by them as well as
    // by the three added here.
    plot->clearUIHs();
    plot->addUIH(m_uihMouseMove);
    plot->addUIH(m_uihMouseClick);
    plot->addUIH(m_uihKeyClick);
}

VelPick_Analysis_Base::~VelPick_Analysis_Base() = default;

// Sets both the pick list that `addPick` and `deletePick` work on and the options subtree. The
// derived constructors call it, which moves the options from "Temp" to a subtree of their own;
// without a column record only the list name changes.
void VelPick_Analysis_Base::setListName(const std::string& name)
{
    m_listName = name;
    if (m_columnRecord) m_options = m_columnRecord->tree_get(name);
}

// Dropping the picker makes the next `autoPick` build a new one for this gather. Nothing is
// redrawn here, so the column shows the old gather until `recompute` runs.
void VelPick_Analysis_Base::setGather(std::shared_ptr<Gather> gather)
{
    m_gather = std::move(gather);
    m_picker.reset();
}

// Pick renderables already in the plot keep their own pointer to the previous location until
// `recompute` replaces them.
void VelPick_Analysis_Base::setLocation(std::shared_ptr<PickLocation> location) { m_location = std::move(location); }

// The limit is held between 5 and 200, so 250 becomes 200 and 0 becomes 5. Unlike the other
// setters here it redraws at once, since the stretch enters every moveout computed below.
void VelPick_Analysis_Base::setMaxStretch(float stretch)
{
    m_muteStretch = std::clamp(stretch, 5.0f, 200.0f);
    recompute();
}

void VelPick_Analysis_Base::setMethod(const std::string& method) { m_method = method; }

// Gate for mouse and key input: a location and a gather of at least four traces. The pick
// functions reached from the handlers use `m_location` without testing it, so another route to
// them has to make this check first.
bool VelPick_Analysis_Base::acceptsInput() const
{
    return m_location && m_gather && m_gather->traceCount() > 3;
}

// The signal goes out after the dialog closes, also when it was cancelled; any recomputation by
// `editOptions` is finished by then.
void VelPick_Analysis_Base::handleOptionButton()
{
    editOptions();
    Q_EMIT analysisSignal(m_column, m_listName, "MouseMoved");
}

// The argument is ignored: the position is read from the member handler that sent the event. The
// same holds for the click and key slots.
void VelPick_Analysis_Base::handleMouseMove(UIH*)
{
    if (acceptsInput()) mouseMoved(m_uihMouseMove->WorldX, m_uihMouseMove->WorldY);
}

void VelPick_Analysis_Base::handleMouseClick(UIH*)
{
    if (!acceptsInput()) return;
    const MouseClickUIH& c = *m_uihMouseClick;
    // One event leads to one action at most; with several buttons flagged, left wins over right
    // and right over middle.
    if (c.LeftButton) leftClick(c.WorldX, c.WorldY);
    else if (c.RightButton) rightClick(c.WorldX, c.WorldY);
    else if (c.MiddleButton) middleClick(c.WorldX, c.WorldY);
}

void VelPick_Analysis_Base::handleKeyClick(UIH*)
{
    if (acceptsInput()) keyAction(m_uihKeyClick->WorldX, m_uihKeyClick->WorldY);
}

// Without a hot key table the text is empty, which equals none of the action names compared in
// `keyAction`, so the key does nothing.
std::string VelPick_Analysis_Base::keyActionText() const
{
    return m_hotKeys ? m_hotKeys->keyName(m_uihKeyClick->Key).toStdString() : std::string();
}

// Null means there is no location, no such list or no pick in it, and callers take that as "leave
// this term out of the moveout". Otherwise the caller gets a clone, separate from the function the
// list returned.
std::shared_ptr<Array_Float_1D> VelPick_Analysis_Base::pickedFunction(const std::string& name, float fill) const
{
    if (!m_location || !m_location->has_pickList(name)) return nullptr;
    const auto list = m_location->pickList_get(name);
    if (list->m_picks.empty()) return nullptr;
    const auto f = list->function(fill);
    return f ? f->clone() : nullptr;
}

// To be called after the list has changed: the set is saved before the signal, so receivers that
// react to "PicksModified" find the edit already in the velocity manager's set.
void VelPick_Analysis_Base::picksModified(const std::string& listName)
{
    m_plots->unzoomColumn(m_column);
    // Quiet: the window saves again on the report and reports a failing
    // file once.
    if (m_velocity) static_cast<void>(m_velocity->save(false));
    Q_EMIT analysisSignal(m_column, listName, "PicksModified");
}

void VelPick_Analysis_Base::addPick(double x, double time)
{
    // Eta picks are accepted only once the eta panel has been built, which needs velocity picks;
    // `m_computed` is 0 until then.
    if (m_listName == "Eta" && m_computed == 0) return;
    // The list takes time first and value second, the reverse of this method's parameters. With
    // the 50 ms tolerance a pick at 1030 replaces one at 1000, while one at 1060 is added beside
    // it.
    m_location->pickList_get(m_listName)->add_pick(time, x, kPickTolerance);
    picksModified(m_listName);
}

void VelPick_Analysis_Base::deletePick(double time)
{
    // Only a pick within 50 ms of the cursor time can go. The save and the signal follow even when
    // none was in reach.
    m_location->pickList_get(m_listName)->remove_nearest(time, kPickTolerance);
    picksModified(m_listName);
}

// Run at the start of each `recompute`, as renderables and overlays would otherwise pile up with
// every redraw. The input handlers stay attached.
void VelPick_Analysis_Base::clearColumn()
{
    auto* plot = m_plots->widget(m_column)->m_plot;
    plot->clearRenderables();
    plot->clearOverlays();
}

// Reads the result left in `m_moveout`, so it must directly follow the `apply_...` call of its
// trial, before the next one overwrites it. False tells the caller to stop its loop; `reported` is
// carried across trials so that one recomputation reports the failure once.
bool VelPick_Analysis_Base::storeTrial(Array_Float_2D& panel, int32_t row, int32_t window, bool root, bool& reported)
{
    if (m_moveout->m_correctedCount == 0 || !m_moveout->m_corrected) {
        if (!reported) VELMORA_REPORT("moveout.isNull()");
        reported = true;
        return false;
    }
    // Taken over for each trial, because the maximum offset belongs to the moveout just applied.
    m_semblance->offset_limit_set(m_moveout->m_maxOffset);
    const auto trace = m_semblance->compute(m_moveout, window, 0.0f);
    // Samples the trace does not hold count as 0.
    const int32_t held = trace && trace->m_data ? static_cast<int32_t>(std::min<uint64_t>(trace->length, m_count)) : 0;
    float* out = panel.m_data[row];
    for (int32_t i = 0; i < panel.length2; ++i) {
        const float v = i < held ? trace->m_data[i] : 0.0f;
        // With `root` the floor of 1e-6 keeps the square root off negative values: 0.25 is stored
        // as 0.5, and 0 or less as 0.001. The velocity panel uses this, the eta panel stores the
        // plain values.
        out[i] = root ? std::sqrt(std::max(v, 1e-6f)) : v;
    }
    return true;
}

// `first` and `step` tie panel rows to the horizontal axis: row j stands for `first + j * step`.
// They have to be the values the trial loop used, or the picks would be drawn beside their
// semblance.
void VelPick_Analysis_Base::addSemblanceRenderables(const std::shared_ptr<Array_Float_2D>& panel, float first,
                                                    float step)
{
    m_plots->addRenderable(m_column, std::make_shared<PR_Semblance>(panel, m_time0, m_digi, first, step), 0);
    // One object serves as renderable and overlay, so both show the same location and list.
    auto picks = std::make_shared<PR_PickLocation>();
    picks->m_location = m_location;
    picks->m_listName = m_listName;
    m_plots->addRenderable(m_column, picks, PR_PickLocation::kSemblancePanel);
    m_plots->addOverlay(m_column, picks, PR_PickLocation::kSemblancePanel);
    m_plots->addOverlay(m_column, std::make_shared<PR_AxisLines>(true, true, QColor(200, 200, 200, 255), 10),
                        PR_PickLocation::kSemblancePanel);
    for (const auto& [name, overlay] : m_overlays)
        if (overlay) m_plots->addOverlay(m_column, overlay, PR_PickLocation::kSemblancePanel);
}

// ---------------------------------------------------------------------------
// VelPick_Analysis_Gather
// ---------------------------------------------------------------------------

VelPick_Analysis_Gather::VelPick_Analysis_Gather(Painter_VerticalWidgets* plots, int column,
                                                 std::shared_ptr<VelocityManager> velocity,
                                                 QAbstractButton* optionsButton, QCheckBox* mouseBox,
                                                 std::shared_ptr<DataStore> columnRecord, float time0, float digi,
                                                 int32_t count)
    : VelPick_Analysis_Base(plots, column, std::move(velocity), optionsButton, mouseBox, std::move(columnRecord),
                            time0, digi, count)
{
    setListName("Offset");
}

// Velocity picks decide whether a moveout is applied at all; eta picks count only together with
// them. Without velocity picks, or when no corrected gather comes back, the gather is drawn as it
// was set.
void VelPick_Analysis_Gather::recompute()
{
    clearColumn();
    if (!m_gather || m_gather->traceCount() < 1) return;
    std::shared_ptr<Gather> shown = m_gather;
    const auto velocity = pickedFunction("Velocity", 5000.0f);
    if (velocity) {
        const auto eta = pickedFunction("Eta", 0.0f);
        if (eta) m_moveout->apply_vfunc_efunc(m_gather, m_muteStretch, velocity, eta);
        else m_moveout->apply_vfunc(m_gather, m_muteStretch, velocity);
        if (auto corrected = m_moveout->gather_corrected()) shown = corrected;
    }
    auto wiggles = std::make_shared<PR_Wiggles>();
    wiggles->setGather(shown);
    wiggles->m_overlap = 1.8f;
    wiggles->m_individualScaling = true;
    wiggles->m_minSpacing = 2;
    // Comes after the defaults above, so that the display settings can replace them, and before
    // the axis lines below, which therefore hold whatever the settings contain.
    if (m_gatherDisplay) m_gatherDisplay->applyToDisplay(wiggles);
    wiggles->m_axisMode = 1;
    wiggles->m_axisTable = Hdr::Trace;
    wiggles->m_axisColumn = Hdr::Offset;
    m_plots->addRenderable(m_column, wiggles, 0);
    auto picks = std::make_shared<PR_PickLocation>();
    picks->m_location = m_location;
    picks->m_listName = "Velocity";
    m_plots->addOverlay(m_column, picks, PR_PickLocation::kGatherPanel);
    m_plots->addRenderable(m_column, picks, PR_PickLocation::kGatherPanel);
    m_plots->unzoomColumn(m_column);
    m_plots->setLabel(m_column, "Offset");
}

// ---------------------------------------------------------------------------
// VelPick_Analysis_VelocitySemblance
// ---------------------------------------------------------------------------

VelPick_Analysis_VelocitySemblance::VelPick_Analysis_VelocitySemblance(
    Painter_VerticalWidgets* plots, int column, std::shared_ptr<VelocityManager> velocity,
    QAbstractButton* optionsButton, QCheckBox* mouseBox, std::shared_ptr<DataStore> columnRecord, float time0,
    float digi, int32_t count)
    : VelPick_Analysis_Base(plots, column, std::move(velocity), optionsButton, mouseBox, std::move(columnRecord),
                            time0, digi, count)
{
    setListName("Velocity");
}

void VelPick_Analysis_VelocitySemblance::editOptions()
{
    // The ranges `recompute` reads them in.
    static const OptionRow rows[4] = {{"MinVel", "Minimim velocity", "3000", 100.0, 20000.0, false},
                                      {"MaxVel", "Maximum velocity", "16000", 100.0, 20000.0, false},
                                      {"NumVel", "Velocity count", "100", 10, 1000, true},
                                      {"Window", "Window (samples)", "11", 5, 101, true}};
    if (editRows("Velocity semblance options", *m_options, rows)) recompute();
}

void VelPick_Analysis_VelocitySemblance::keyAction(double x, double time)
{
    const std::string action = keyActionText();
    if (action == "Auto pick optimal V and Eta") autoPick(x, time);
    else if (action == "Delete pick") deletePick(time);
    else if (action == "Add pick") addPick(x, time);
}

// Fills one panel row per trial velocity, with the picked eta function held fixed if there is one.
// Gather and location are both needed; lacking either, the column stays empty.
void VelPick_Analysis_VelocitySemblance::recompute()
{
    clearColumn();
    if (!m_gather || !m_location) return;
    DataStore& o = *m_options;
    const double vmin = o.value_get_double_clamped("MinVel", 4000.0, 100.0, 20000.0);
    const double vmax = o.value_get_double_clamped("MaxVel", 11000.0, 100.0, 20000.0);
    const int32_t m = o.value_get_int_clamped("NumVel", 100, 10, 1000);
    const int32_t w = o.value_get_int_clamped("Window", 11, 5, 101);
    m_panel = std::make_shared<Array_Float_2D>(m, m_count);
    const auto eta = pickedFunction("Eta", 0.0f);
    // Divided by the number of steps, not of trials, so the last row lies on `vmax`: 3000 to 16000
    // in 100 trials gives 13000 / 99, about 131.3. The lower limit of 10 trials keeps the divisor
    // from being 0.
    const double dv = (vmax - vmin) / (m - 1);
    bool reported = false;
    for (int32_t j = 0; j < m; ++j) {
        const float v = static_cast<float>(vmin + j * dv);
        if (eta) m_moveout->apply_v_efunc(m_gather, m_muteStretch, v, eta);
        else m_moveout->apply_v(m_gather, m_muteStretch, v);
        if (!storeTrial(*m_panel, j, w, true, reported)) break;
    }
    addSemblanceRenderables(m_panel, static_cast<float>(vmin), static_cast<float>(dv));
    m_plots->unzoomColumn(m_column);
    m_plots->setLabel(m_column, "Velocity");
}

// Picks velocity and eta together at the cursor time. It writes both lists itself instead of going
// through `addPick`, which knows only the column's own list, and so saves and signals once for the
// pair.
void VelPick_Analysis_VelocitySemblance::autoPick(double velocity, double time)
{
    Stopwatch watch;
    // Built at the first use and then kept until `setGather` drops it.
    if (!m_picker) {
        m_picker = std::make_shared<Moveout_Picker>(m_time0, m_digi, m_count);
        elapsed_print_millisec(watch, "autoVelEta, create Moveout_Picker");
    }
    m_picker->gather_set(m_gather);
    m_picker->m_windowLength = 200.0f;
    m_picker->m_stretchLimit = 1.4f;
    m_picker->m_offsetWeighting = true;
    // The velocity limits lie 3000 on either side of the cursor, so a key press at 8000 passes
    // 5000 and 11000. Gather and settings have to be in place before this call.
    m_picker->pick(static_cast<float>(time), -0.12f, 0.42f, static_cast<float>(velocity - 3000.0),
                   static_cast<float>(velocity + 3000.0));
    m_location->pickList_get("Velocity")->add_pick(time, m_picker->m_velocityPicked, kPickTolerance);
    m_location->pickList_get("Eta")->add_pick(time, m_picker->m_etaPicked, kPickTolerance);
    elapsed_print_millisec(watch, "autoVelEta, autopick");
    const int columns = static_cast<int>(m_plots->m_columns.size());
    // The first three columns at most, fewer if the window has fewer.
    for (int c = 0; c < 3 && c < columns; ++c) m_plots->unzoomColumn(c);
    // Quiet: the window saves again on the report and reports a failing
    // file once.
    if (m_velocity) static_cast<void>(m_velocity->save(false));
    Q_EMIT analysisSignal(m_column, "Velocity", "PicksModified");
}

// ---------------------------------------------------------------------------
// VelPick_Analysis_EtaSemblance
// ---------------------------------------------------------------------------

VelPick_Analysis_EtaSemblance::VelPick_Analysis_EtaSemblance(Painter_VerticalWidgets* plots, int column,
                                                             std::shared_ptr<VelocityManager> velocity,
                                                             QAbstractButton* optionsButton, QCheckBox* mouseBox,
                                                             std::shared_ptr<DataStore> columnRecord, float time0,
                                                             float digi, int32_t count)
    : VelPick_Analysis_Base(plots, column, std::move(velocity), optionsButton, mouseBox, std::move(columnRecord),
                            time0, digi, count)
{
    setListName("Eta");
}

// The two eta ranges cannot meet, as the minimum ends at -0.1 and the maximum starts at 0.1; the
// step in `recompute` is therefore always positive.
void VelPick_Analysis_EtaSemblance::editOptions()
{
    // The ranges `recompute` reads them in.
    static const OptionRow rows[4] = {{"MinEta", "Minimim eta", "-0.3", -1.0, -0.1, false},
                                      {"MaxEta", "Maximum eta", "0.3", 0.1, 1.0, false},
                                      {"NumEta", "Eta count", "100", 10, 1000, true},
                                      {"Window", "Window (samples)", "11", 5, 101, true}};
    if (editRows("Eta semblance options", *m_options, rows)) recompute();
}

void VelPick_Analysis_EtaSemblance::keyAction(double x, double time)
{
    const std::string action = keyActionText();
    if (action == "Delete pick") deletePick(time);
    else if (action == "Add pick") addPick(x, time);
}

void VelPick_Analysis_EtaSemblance::recompute()
{
    // Cleared before the early returns, so that a column left empty refuses new eta picks in
    // `addPick`.
    m_computed = 0;
    clearColumn();
    // Requested here because the returns below can leave the column with nothing added to it.
    m_plots->widget(m_column)->m_plot->update();
    if (!m_gather || !m_location) return;
    const auto list = m_location->pickList_get("Velocity");
    // Each eta trial is a moveout along the picked velocity function; without velocity picks there
    // is nothing to scan.
    if (list->m_picks.empty()) return;
    const auto f = list->function(2000.0f);
    const auto velocity = f ? f->clone() : nullptr;
    DataStore& o = *m_options;
    const double emin = o.value_get_double_clamped("MinEta", -0.3, -1.0, -0.1);
    const double emax = o.value_get_double_clamped("MaxEta", 0.3, 0.1, 1.0);
    const int32_t k = o.value_get_int_clamped("NumEta", 100, 10, 1000);
    const int32_t w = o.value_get_int_clamped("Window", 11, 5, 101);
    m_panel = std::make_shared<Array_Float_2D>(k, m_count);
    // From -0.3 to 0.3 in 100 trials the step is 0.6 / 99, about 0.00606. Eta 0 then falls between
    // rows 49 and 50, which stand for about -0.003 and 0.003.
    const double de = (emax - emin) / (k - 1);
    bool reported = false;
    for (int32_t i = 0; i < k; ++i) {
        const float e = static_cast<float>(emin + i * de);
        m_moveout->apply_vfunc_eta(m_gather, m_muteStretch, velocity, e);
        if (!storeTrial(*m_panel, i, w, false, reported)) break;
    }
    addSemblanceRenderables(m_panel, static_cast<float>(emin), static_cast<float>(de));
    m_plots->unzoomColumn(m_column);
    m_plots->setLabel(m_column, "Eta");
    // Set last, once the panel is in the plot; from here on `addPick` accepts eta picks.
    m_computed = 1;
}

}  // namespace Tarnwick
