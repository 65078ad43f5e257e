/*
 * Builds the option panels of the amplitude steps and carries their values to the options record
 * that each editor shares with its processing item. The first `editorWidget` call turns stored
 * options into widgets; a user's change then comes back through a slot to `handleEditor`, which
 * runs `applyToItem` and announces the change. `m_editor` is assigned last in each build, and the
 * `applyToItem` methods that read widgets return while it is null, so a signal raised during
 * building can't reach a widget not yet made. Panels with typed fields also ask `panelAccepted`
 * before they store.
 */
#include "qt/Stream/streamitem_ui_amplitude.h"

#include "qt/Stream/streamitem_ui_panelparts.h"

#include "data/Gather/stream_amplitude.h"
#include "data/Shared/datastore.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/sliderparameter.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace Tarnwick {

using namespace StreamPanelParts;

namespace {

// A slider showing the option read with its default and clamp, connected to
// the editor's `handleSlider`.
template <class Editor>
SliderParameter_Double* addSlider(BoxLayoutWidget* panel, Editor* editor, const QString& title,
                                  const std::string& key, double defaultValue, double readMinimum,
                                  double readMaximum, double sliderMinimum, double sliderMaximum)
{
    // The read is limited before the slider is made, so a stale or hand-edited record can't put
    // the slider outside the read range: with limits 0.1 to 10, a stored 25 starts at 10. The
    // record itself keeps 25 until the next apply.
    const double value = editor->m_options->value_get_double_clamped(key, defaultValue, readMinimum, readMaximum);
    auto* slider = new SliderParameter_Double(title, value, sliderMinimum, sliderMaximum);
    panel->addWidget(slider, 0);
    // Connected only after the slider has its starting value, so making the panel doesn't count as
    // a change by the user.
    QObject::connect(slider, &SliderParameter_Double::valueChanged, editor, &Editor::handleSlider);
    return slider;
}

}  // namespace

// Adds an empty `refreshFromGather` to the shared constructor and `create`, since these panels
// offer no header names to reload. An editor that gets a header selector must leave this macro and
// define the method itself.
#define VELMORA_AMPLITUDE_EDITOR(Class, Item)                                                                VELMORA_STREAM_EDITOR_MAKE(Class, Item)                                                                  void Class::refreshFromGather() {}

// The second name is the item class the constructor makes over the editor's own shared data and
// options, so what `applyToItem` stores is in the record the item was given.
VELMORA_AMPLITUDE_EDITOR(StreamItem_UI_AGC, Stream_AGC)
VELMORA_AMPLITUDE_EDITOR(StreamItem_UI_AmpSquared, Stream_AmpSquared)
VELMORA_AMPLITUDE_EDITOR(StreamItem_UI_FlipPolarity, Stream_FlipPolarity)
VELMORA_AMPLITUDE_EDITOR(StreamItem_UI_RMS, Stream_RMS)
VELMORA_AMPLITUDE_EDITOR(StreamItem_UI_AmplitudeRange, Stream_AmplitudeRange)
VELMORA_AMPLITUDE_EDITOR(StreamItem_UI_Center_Window, Stream_Center_Window)
VELMORA_AMPLITUDE_EDITOR(StreamItem_UI_EdgeDetector, Stream_EdgeDetector)
VELMORA_AMPLITUDE_EDITOR(StreamItem_UI_Gaussian_Taper, Stream_Gaussian_Taper)
VELMORA_AMPLITUDE_EDITOR(StreamItem_UI_NLAMP, Stream_NLAMP)
VELMORA_AMPLITUDE_EDITOR(StreamItem_UI_STA_LTA, Stream_STA_LTA)

#undef VELMORA_AMPLITUDE_EDITOR

// ---- AGC ------------------------------------------------------------------------------

QWidget* StreamItem_UI_AGC::editorWidget()
{
    // Later calls return the same panel without reading the record again. A value that other code
    // writes to `m_options` after the first call is therefore not shown, and the next apply
    // replaces it with what the field holds.
    if (m_editor) return m_editor;
    auto* panel = makePanel();
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    // The stored text is shown as it is, without limits, so a bad value from an old record stays
    // visible until the check refuses it.
    m_leWindow = grid->addLabeledLineEdit("Window (ms)", QString::fromStdString(m_options->value_get("Window", "400")),
                                          0, this, SLOT(handleEditor()));
    // The default of 400 lies inside these limits, so an untouched new panel is accepted.
    checkNumberOnAccept(m_leWindow, QStringLiteral("Window (ms)"), 100, 4000);
    panel->addStretch(10);
    m_editor = panel;
    return m_editor;
}

// Stores the text as typed rather than a converted number. When the field is refused, for example
// at 50 with a minimum of 100, the record keeps its last accepted window.
void StreamItem_UI_AGC::applyToItem()
{
    if (!m_editor || !m_leWindow || !panelAccepted()) return;
    m_options->value_set("Window", m_leWindow->text().toStdString());
}

// ---- slider editors ------------------------------------------------------------------

void StreamItem_UI_AmplitudeRange::handleSlider(QWidget*) { handleEditor(); }
// The base `handleSlider` only announces a change. These overrides go through `handleEditor`
// instead, so the slider's value is in the options before `parametersModified` is emitted.
void StreamItem_UI_Center_Window::handleSlider(QWidget*) { handleEditor(); }
void StreamItem_UI_Gaussian_Taper::handleSlider(QWidget*) { handleEditor(); }
void StreamItem_UI_NLAMP::handleSlider(QWidget*) { handleEditor(); }

// One slider and no typed field, so there is nothing to check on accept; the slider's own range
// does that work.
QWidget* StreamItem_UI_AmplitudeRange::editorWidget()
{
    if (m_editor) return m_editor;
    auto* panel = makePanel();
    // The key must match the one in `applyToItem`. If only one of them is renamed, the panel opens
    // at the default of 1 whatever the user stored.
    m_sliderPower = addSlider(panel, this, "Power", "m_slider_power", 1, 0.1, 10, 0.1, 10);
    panel->addStretch(10);
    m_editor = panel;
    return m_editor;
}

// The null test matters because the panel is made on demand: an editor that was never opened has
// no slider to read, and its stored power must survive.
void StreamItem_UI_AmplitudeRange::applyToItem()
{
    if (!m_editor) return;
    m_options->value_set_double("m_slider_power", m_sliderPower->value());
}

QWidget* StreamItem_UI_Center_Window::editorWidget()
{
    if (m_editor) return m_editor;
    auto* panel = makePanel();
    // For both sliders the read limits equal the slider's range, so any value the user can set is
    // read back unchanged when a new panel is made.
    m_sliderWindow = addSlider(panel, this, "Window (ms)", "m_slider_window", 100, 20, 1000, 20, 1000);
    m_sliderTaper = addSlider(panel, this, "Taper (ms)", "m_slider_taper", 10, 4, 200, 4, 200);
    panel->addStretch(10);
    m_editor = panel;
    return m_editor;
}

// Both values are written on a move of either slider, so the record holds the pair as the panel
// shows it.
void StreamItem_UI_Center_Window::applyToItem()
{
    if (!m_editor) return;
    m_options->value_set_double("m_slider_window", m_sliderWindow->value());
    m_options->value_set_double("m_slider_taper", m_sliderTaper->value());
}

QWidget* StreamItem_UI_Gaussian_Taper::editorWidget()
{
    if (m_editor) return m_editor;
    auto* panel = makePanel();
    ColorLabel* note = panel->addColorLabel(, 0, Qt::AlignCenter);
    label_setText_red(note, "Requires moveout (either trend, tomo, etc)");
    m_sliderWindow = addSlider(panel, this, "Window (ms)", "m_slider_window", 100, 10, 2000, 10, 500);
    panel->addStretch(10);
    Tools_Qt::adjustFontSize(panel, -1, true);
    m_editor = panel;
    return m_editor;
}

// Writes only the window; the red note on the panel is a reminder to the user and has no option
// behind it.
void StreamItem_UI_Gaussian_Taper::applyToItem()
{
    if (!m_editor) return;
    m_options->value_set_double("m_slider_window", m_sliderWindow->value());
}

QWidget* StreamItem_UI_NLAMP::editorWidget()
{
    if (m_editor) return m_editor;
    auto* panel = makePanel();
    // The window shares its key name with other slider editors. That causes no clash as long as
    // each editor has an options record of its own.
    m_sliderWindow = addSlider(panel, this, "Window length (ms)", "m_slider_window", 300, 20, 2000, 20, 2000);
    // The value is kept as a percentage from 0 to 100, not as a fraction: the default is stored as
    // 20, not 0.2.
    m_sliderPercent = addSlider(panel, this, "Peak amplitude, percent", "m_slider_percent", 20, 0, 100, 0, 100);
    panel->addStretch(10);
    m_editor = panel;
    return m_editor;
}

void StreamItem_UI_NLAMP::applyToItem()
{
    if (!m_editor) return;
    m_options->value_set_double("m_slider_window", m_sliderWindow->value());
    m_options->value_set_double("m_slider_percent", m_sliderPercent->value());
}

// ---- grid editors --------------------------------------------------------------------

QWidget* StreamItem_UI_EdgeDetector::editorWidget()
{
    if (m_editor) return m_editor;
    auto* panel = makePanel();
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    // The slot is connected before the tick is set, so `setChecked` may already call it. Applying
    // does nothing then, because `m_editor` is still null and the line edits below don't exist
    // yet.
    m_chkThreePoint = grid->addCheckBox("Apply three point filter", 0, 1, this, SLOT(handleEditor()));
    m_chkThreePoint->setChecked(m_options->value_get_bool("m_chk_threepoint", false));
    m_leWindow = grid->addLabeledLineEdit("Number of window samples",
                                          QString::fromStdString(m_options->value_get("m_lewindow", "10")), 1, this,
                                          SLOT(handleEditor()));
    m_leGap = grid->addLabeledLineEdit("Number of gap samples",
                                       QString::fromStdString(m_options->value_get("m_legap", "1")), 2, this,
                                       SLOT(handleEditor()));
    m_leIterations = grid->addLabeledLineEdit("Loop count",
                                              QString::fromStdString(m_options->value_get("m_leniter", "1")), 3,
                                              this, SLOT(handleEditor()));
    // These three take whole counts, unlike the number checks used for times. The defaults 10, 1
    // and 1 are each within their limits.
    checkCountOnAccept(m_leWindow, QStringLiteral("Number of window samples"), 5, 500);
    checkCountOnAccept(m_leGap, QStringLiteral("Number of gap samples"), 1, 100);
    checkCountOnAccept(m_leIterations, QStringLiteral("Loop count"), 1, 10);
    panel->addStretch(10);
    m_editor = panel;
    return m_editor;
}

// All or nothing: a gap of 0 is refused, and then the tick, the window and the loop count are not
// stored either, so the record never mixes new values with a rejected one.
void StreamItem_UI_EdgeDetector::applyToItem()
{
    if (!m_editor || !panelAccepted()) return;
    m_options->value_set_bool("m_chk_threepoint", m_chkThreePoint->isChecked());
    // The counts are read only after the panel was accepted. The largest limit is 500, so
    // narrowing to `int` loses nothing.
    m_options->value_set_int("m_lewindow", static_cast<int>(acceptedCount(m_leWindow)));
    m_options->value_set_int("m_legap", static_cast<int>(acceptedCount(m_leGap)));
    m_options->value_set_int("m_leniter", static_cast<int>(acceptedCount(m_leIterations)));
}

QWidget* StreamItem_UI_STA_LTA::editorWidget()
{
    if (m_editor) return m_editor;
    auto* panel = makePanel();
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    m_chkOutputRatio = grid->addCheckBox("Display STA/LTA ratio", 0, 1, this, SLOT(handleEditor()));
    m_chkOutputRatio->setChecked(m_options->value_get_bool("chk_OutputRatio", false));
    m_leLongWindow = grid->addLabeledLineEdit(
        "Long window (ms)", QString::fromStdString(m_options->value_get("le_LongWindow", "250")), 1, this,
        SLOT(handleEditor()));
    m_leShortWindow = grid->addLabeledLineEdit(
        "Short window (ms)", QString::fromStdString(m_options->value_get("le_ShortWindow", "50")), 2, this,
        SLOT(handleEditor()));
    // Both windows take the same range in milliseconds, and the defaults of 250 and 50 fall inside
    // it.
    checkNumberOnAccept(m_leLongWindow, QStringLiteral("Long window (ms)"), 5, 5000);
    checkNumberOnAccept(m_leShortWindow, QStringLiteral("Short window (ms)"), 5, 5000);
    panel->addStretch(10);
    m_editor = panel;
    return m_editor;
}

// The windows go in as numbers, although the panel reads them back as text; the ratio tick is held
// back with them while either field is refused.
void StreamItem_UI_STA_LTA::applyToItem()
{
    if (!m_editor || !panelAccepted()) return;
    m_options->value_set_double("le_LongWindow", acceptedNumber(m_leLongWindow));
    m_options->value_set_double("le_ShortWindow", acceptedNumber(m_leShortWindow));
    m_options->value_set_bool("chk_OutputRatio", m_chkOutputRatio->isChecked());
}

// ---- editors without parameters ------------------------------------------------------------

#define VELMORA_EMPTY_PANEL_EDITOR(Class)                                                                    QWidget* Class::editorWidget()                                                                           {                                                                                                            if (!m_editor) {                                                                                             auto* panel = makePanel();                                                                               panel->addStretch(10);                                                                                   m_editor = panel;                                                                                    }                                                                                                        return m_editor;                                                                                     }                                                                                                        void Class::applyToItem() {}

// These steps have nothing to set, but the caller still gets a real widget to show. Applying
// writes nothing, so the options record stays as it was given.
VELMORA_EMPTY_PANEL_EDITOR(StreamItem_UI_AmpSquared)
VELMORA_EMPTY_PANEL_EDITOR(StreamItem_UI_FlipPolarity)
VELMORA_EMPTY_PANEL_EDITOR(StreamItem_UI_RMS)

#undef VELMORA_EMPTY_PANEL_EDITOR

}  // namespace Tarnwick
