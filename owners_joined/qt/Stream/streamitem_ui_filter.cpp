/*
 * Builds the option panels of the filter, noise and stacking steps and stores what the user sets
 * in the record each editor shares with its processing item. Typed fields, boxes and lists reach
 * `applyToItem` through `handleEditor`, and slider moves come the same way through the
 * `handleSlider` overrides. `m_editor` is set only once a panel is complete, which keeps signals
 * raised during building from storing half-made values. Two editors with lists also keep a
 * `m_building` flag, and the brute stack alone reloads header names after a gather was processed.
 */
#include "qt/Stream/streamitem_ui_filter.h"

#include "qt/Stream/streamitem_ui_panelparts.h"

#include "data/Gather/stream_filter.h"
#include "data/Shared/datastore.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/headerselector.h"
#include "qt/Shared/sliderparameter.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

namespace Tarnwick {

using namespace StreamPanelParts;

namespace {

// A labelled line edit showing the stored text (its default when absent),
// Return to the editor's `handleEditor`.
QLineEdit* addTextRow(GridLayoutWidget* grid, StreamItem_UI* editor, const QString& label, const std::string& key,
                      const std::string& defaultText, int row)
{
    // The text is neither converted nor limited here, so an unreadable stored value appears as it
    // is and is left for the accept check to refuse.
    return grid->addLabeledLineEdit(label, QString::fromStdString(editor->m_options->value_get(key, defaultText)),
                                    row, editor, SLOT(handleEditor()));
}

// A labelled line edit showing a number read with limits, in the general
// format with 6 significant digits.
QLineEdit* addNumberRow(GridLayoutWidget* grid, StreamItem_UI* editor, const QString& label, const std::string& key,
                        double defaultValue, double minimum, double maximum, int row)
{
    // Unlike `addTextRow`, this limits the value before showing it: with limits 200 and 2000, a
    // stored 50 is shown as 200. The record changes only when the panel is applied.
    const double v = editor->m_options->value_get_double_clamped(key, defaultValue, minimum, maximum);
    // Six significant digits shorten long values, so 0.1234567 appears as 0.123457, and it is this
    // shorter text that a later apply stores.
    return grid->addLabeledLineEdit(label, QString::number(v, 'g', 6), row, editor, SLOT(handleEditor()));
}

// A red label, made empty and then given its text so that the colour holds.
void addRedLabel(BoxLayoutWidget* panel, const QString& text, Qt::Alignment alignment)
{
    ColorLabel* label = panel->addColorLabel(QString(), 0, alignment);
    label_setText_red(label, text);
}

}  // namespace

// Supplies the constructor, `create` and an empty `refreshFromGather`, for panels without header
// names.
#define VELMORA_FILTER_EDITOR(Class, Item)                                                                   VELMORA_STREAM_EDITOR_MAKE(Class, Item)                                                                  void Class::refreshFromGather() {}

// The brute stack at the end of this list uses the plain macro because it defines its own
// `refreshFromGather`; the macro above would define that method twice.
VELMORA_FILTER_EDITOR(StreamItem_UI_Filter_BandPass, Stream_Filter_BandpPass)
VELMORA_FILTER_EDITOR(StreamItem_UI_Filter_FrequencyDespike, Stream_Filter_FrequencyDespike)
VELMORA_FILTER_EDITOR(StreamItem_UI_Filter_RotatePhase, Stream_Filter_RotatePhase)
VELMORA_FILTER_EDITOR(StreamItem_UI_KillNoisyTraces, Stream_KillNoisyTraces)
VELMORA_FILTER_EDITOR(StreamItem_UI_SimpleEnvelope, Stream_SimpleEnvelope)
VELMORA_FILTER_EDITOR(StreamItem_UI_WhiteNoise, Stream_WhiteNoise)
VELMORA_FILTER_EDITOR(StreamItem_UI_FFT_2D, Stream_Filter_FFT_2D)
VELMORA_FILTER_EDITOR(StreamItem_UI_TraceMixer, Stream_TraceMixer)
VELMORA_STREAM_EDITOR_MAKE(StreamItem_UI_BruteStack, Stream_BruteStack)

#undef VELMORA_FILTER_EDITOR

// ---- band-pass -------------------------------------------------------------------------

QWidget* StreamItem_UI_Filter_BandPass::editorWidget()
{
    if (m_editor) return m_editor;
    auto* panel = makePanel();
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    // The defaults pair by index with the keys in `kCorner`, so the order of both arrays must
    // agree. Labels count from 1: index 0 is "Corner #1" with default 3.
    const char* defaults[4] = {"3", "6", "30", "40"};
    for (int i = 0; i < 4; ++i)
        m_leCorner[i] = addTextRow(grid, this, QString("Corner #%1").arg(i + 1), Stream_Filter_BandpPass::kCorner[i],
                                   defaults[i], i);
    // The limits come from the item's class, so the panel and the filter can't drift apart when
    // the range is changed there.
    for (int i = 0; i < 4; ++i)
        checkNumberOnAccept(m_leCorner[i], QStringLiteral("Corner #%1").arg(i + 1),
                            Stream_Filter_BandpPass::kCornerMinimum, Stream_Filter_BandpPass::kCornerMaximum);
    panel->addStretch(10);
    m_editor = panel;
    return m_editor;
}

// The corners as typed, once each reads as a number in the filter's range.
void StreamItem_UI_Filter_BandPass::applyToItem()
{
    // One refused corner keeps all four from being stored, so the filter isn't left with a mix of
    // old and new corners. The text is trimmed, so " 30 " is stored as "30".
    if (!m_editor || !panelAccepted()) return;
    for (int i = 0; i < 4; ++i)
        m_options->value_set(Stream_Filter_BandpPass::kCorner[i], m_leCorner[i]->text().trimmed().toStdString());
}

// ---- frequency despike -----------------------------------------------------------------

QWidget* StreamItem_UI_Filter_FrequencyDespike::editorWidget()
{
    if (m_editor) return m_editor;
    auto* panel = makePanel();
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    // The item peels at most five sinusoids: the amplitude is all it asks.
    m_leSpikeLevel = addTextRow(grid, this, "Spike amplitude", "m_leSpikeLevel", "0.3", 0);
    // The default of 0.3 lies within these limits. The stored text is shown without limiting, so
    // an out-of-range value is met here rather than corrected silently.
    checkNumberOnAccept(m_leSpikeLevel, QStringLiteral("Spike amplitude"), 0.01, 10.999);
    panel->addStretch(10);
    m_editor = panel;
    return m_editor;
}

// Stores the accepted text itself, so the field shows the same digits when a new panel is made
// from this record.
void StreamItem_UI_Filter_FrequencyDespike::applyToItem()
{
    if (!m_editor || !panelAccepted()) return;
    m_options->value_set("m_leSpikeLevel", m_leSpikeLevel->text().toStdString());
}

// ---- phase rotation --------------------------------------------------------------------

void StreamItem_UI_Filter_RotatePhase::handleSlider(QWidget*) { handleEditor(); }

// The slider starts at 0 and gets the stored phase before it is connected, so restoring it doesn't
// run `handleSlider` and isn't announced as a change.
QWidget* StreamItem_UI_Filter_RotatePhase::editorWidget()
{
    if (m_editor) return m_editor;
    auto* panel = makePanel();
    m_slider = new SliderParameter_Double("Phase (degrees)", 0, -360, 360);
    m_slider->setValue(m_options->value_get_double_clamped("m_slider", 0, -360, 360));
    panel->addWidget(m_slider, 0);
    connect(m_slider, &SliderParameter_Double::valueChanged, this, &StreamItem_UI_Filter_RotatePhase::handleSlider);
    panel->addStretch(10);
    m_editor = panel;
    return m_editor;
}

// A slider can't hold unreadable text, so the null test is the only guard; the sign of the angle
// is kept as set.
void StreamItem_UI_Filter_RotatePhase::applyToItem()
{
    if (!m_editor) return;
    m_options->value_set_double("m_slider", m_slider->value());
}

// ---- noisy traces ----------------------------------------------------------------------

void StreamItem_UI_KillNoisyTraces::handleSlider(QWidget*) { handleEditor(); }

QWidget* StreamItem_UI_KillNoisyTraces::editorWidget()
{
    if (m_editor) return m_editor;
    auto* panel = makePanel();
    // The options are read before any widget exists, so nothing that happens while the panel is
    // assembled can alter the values it starts from.
    const double window = m_options->value_get_double_clamped("m_slider_window", 400, 20, 2000);
    const double ratio = m_options->value_get_double_clamped("m_slider_ratio", 0.5, 0.01, 0.999);
    const bool kill = m_options->value_get_bool("m_chk_kill", false);
    m_sliderWindow = new SliderParameter_Double("Window (ms)", window, 20, 2000);
    panel->addWidget(m_sliderWindow, 0);
    connect(m_sliderWindow, &SliderParameter_Double::valueChanged, this,
            &StreamItem_UI_KillNoisyTraces::handleSlider);
    panel->addSpacing(30);
    m_chkKill = panel->addCheckBox("Kill traces with noise ratio larger than max allowed:", 0, this,
                                   SLOT(handleEditor()));
    // The box is already connected here while the ratio slider is not yet made. If ticking it
    // calls the slot, `applyToItem` stops at the null `m_editor` and doesn't touch the missing
    // slider.
    m_chkKill->setChecked(kill);
    m_sliderRatio = new SliderParameter_Double("Max allowed noise ratio", ratio, 0.01, 0.99);
    panel->addWidget(m_sliderRatio, 0);
    connect(m_sliderRatio, &SliderParameter_Double::valueChanged, this, &StreamItem_UI_KillNoisyTraces::handleSlider);
    panel->addStretch(10);
    m_editor = panel;
    return m_editor;
}

// Window and ratio are stored even while the box is clear, so the user's settings are still there
// when the box is ticked again.
void StreamItem_UI_KillNoisyTraces::applyToItem()
{
    if (!m_editor) return;
    m_options->value_set_double("m_slider_window", m_sliderWindow->value());
    m_options->value_set_double("m_slider_ratio", m_sliderRatio->value());
    m_options->value_set_bool("m_chk_kill", m_chkKill->isChecked());
}

// ---- envelope --------------------------------------------------------------------------

QWidget* StreamItem_UI_SimpleEnvelope::editorWidget()
{
    if (m_editor) return m_editor;
    auto* panel = makePanel();
    m_chkRefine = panel->addCheckBox("Refine result using peak detection", 0, this, SLOT(handleEditor()));
    m_chkRefine->setChecked(m_options->value_get_bool("m_chkRefine", false));
    m_chkUseHilbert = panel->addCheckBox("Use Hilbert transform - slower", 0, this, SLOT(handleEditor()));
    m_chkUseHilbert->setChecked(m_options->value_get_bool("m_chkUseHilbert", false));
    panel->addStretch(10);
    m_editor = panel;
    return m_editor;
}

// Two independent ticks, each with its own key; any of the four combinations is stored as it
// stands, with no field to check first.
void StreamItem_UI_SimpleEnvelope::applyToItem()
{
    if (!m_editor) return;
    m_options->value_set_bool("m_chkUseHilbert", m_chkUseHilbert->isChecked());
    m_options->value_set_bool("m_chkRefine", m_chkRefine->isChecked());
}

// ---- white noise -----------------------------------------------------------------------

QWidget* StreamItem_UI_WhiteNoise::editorWidget()
{
    if (m_editor) return m_editor;
    auto* panel = makePanel();
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    grid->addColorLabel("Random noise", 0, 1);
    // Only the amplitude has a field. Its check is called without limits, so no range is given for
    // it here.
    m_leNoiseLevel = addTextRow(grid, this, "White noise relative amplitude", "m_leNoiseLevel", "2.0", 1);
    // The item adds its sine bursts of its own, with nothing to set.
    checkNumberOnAccept(m_leNoiseLevel, QStringLiteral("White noise relative amplitude"));
    panel->addStretch(10);
    m_editor = panel;
    return m_editor;
}

// A text the check refuses leaves the previous amplitude in the record, and the noise step goes on
// with that.
void StreamItem_UI_WhiteNoise::applyToItem()
{
    if (!m_editor || !panelAccepted()) return;
    m_options->value_set("m_leNoiseLevel", m_leNoiseLevel->text().toStdString());
}

// ---- 2-D FFT ---------------------------------------------------------------------------

void StreamItem_UI_FFT_2D::handleSlider(QWidget*) { handleEditor(); }

QWidget* StreamItem_UI_FFT_2D::editorWidget()
{
    if (m_editor) return m_editor;
    auto* panel = makePanel();
    // The two pages are panels of their own inside a tab widget, which takes them over in
    // `addTab`. Only the outer panel becomes `m_editor`, so deleting it takes the pages along.
    auto* tabs = new QTabWidget();
    auto* first = makePanel();
    auto* second = makePanel();

    // The sliders below use the same limits as these reads. Keep each pair equal, or a stored
    // value could start outside its slider's range.
    const double cut1 = m_options->value_get_double_clamped("m_slider_1", 0.2, 0.01, 0.49);
    const double cut2 = m_options->value_get_double_clamped("m_slider_2", 0.2, 0.01, 0.49);
    const bool despike = m_options->value_get_bool("m_chkFreqDespike", false);
    const bool interpolate = m_options->value_get_bool("m_chkIgnoreNoisyTraces", true);
    const double level = m_options->value_get_double_clamped("m_slider_level", 0.3, 0.01, 0.99);
    const double window = m_options->value_get_double_clamped("m_slider_window", 200, 50, 500);
    // Local helper for the four sliders. It connects after the starting value is in place and
    // returns the slider so that it can be kept for `applyToItem`.
    const auto slider = [this](BoxLayoutWidget* page, const QString& title, double value, double lo, double hi) {
        auto* s = new SliderParameter_Double(title, value, lo, hi);
        page->addWidget(s, 0);
        connect(s, &SliderParameter_Double::valueChanged, this, &StreamItem_UI_FFT_2D::handleSlider);
        return s;
    };

    addRedLabel(first, "This option requires moveout!!!", Qt::AlignCenter);
    first->addSpacing(30);
    GridLayoutWidget* grid = first->addGridLayoutWidget(0, 3, 3);
    m_leWindowStartTime =
        addNumberRow(grid, this, "Window start time (ms)", "m_leWindowStartTime", -300, -1000, 0, 0);
    m_leWindowLength = addNumberRow(grid, this, "Analysis window length (ms)", "m_leWindowLength", 800, 200, 2000, 1);
    // The same limits as the rows above, so a value limited on reading is also accepted: a stored
    // start of 20 is shown as 0, which passes.
    checkNumberOnAccept(m_leWindowStartTime, QStringLiteral("Window start time (ms)"), -1000, 0);
    checkNumberOnAccept(m_leWindowLength, QStringLiteral("Analysis window length (ms)"), 200, 2000);
    first->addSpacing(30);
    m_slider_1 = slider(first, "Wavenumber cutoff, trace axis", cut1, 0.01, 0.49);
    m_slider_2 = slider(first, "Wavenumber cutoff, time axis", cut2, 0.01, 0.49);
    first->addStretch(10);
    tabs->addTab(first, "Analysis window, FFT cutoff");

    m_chkFreqDespike = second->addCheckBox("Apply frequency despiking", 0, this, SLOT(handleEditor()));
    m_chkFreqDespike->setChecked(despike);
    GridLayoutWidget* grid2 = second->addGridLayoutWidget(0, 3, 3);
    m_leSpikeLevel = addNumberRow(grid2, this, "Despike ratio", "m_leSpikeLevel", 0.3, 0.01, 0.99, 0);
    checkNumberOnAccept(m_leSpikeLevel, QStringLiteral("Despike ratio"), 0.01, 0.99);
    // The condition looks at the box when it is asked, so it follows later clicks. The pointer is
    // copied into it because the lambda outlives this call.
    askChecksWhile(m_leSpikeLevel, [box = m_chkFreqDespike] { return box->isChecked(); });
    second->addSpacing(20);
    m_chkIgnoreNoisyTraces = second->addCheckBox("Interpolate noisy traces", 0, this, SLOT(handleEditor()));
    m_chkIgnoreNoisyTraces->setChecked(interpolate);
    m_slider_level = slider(second, "Noise cutoff, between 0 and 1", level, 0.01, 0.99);
    m_slider_window = slider(second, "Noise computation window, ms", window, 50, 500);
    second->addStretch(10);
    tabs->addTab(second, "Noise options");

    panel->addWidget(tabs, 10);
    m_editor = panel;
    return m_editor;
}

// The sliders share the fate of the typed fields: while the window length reads 100, below its
// minimum of 200, a moved slider isn't stored either.
void StreamItem_UI_FFT_2D::applyToItem()
{
    if (!m_editor || !panelAccepted()) return;
    m_options->value_set_double("m_slider_1", m_slider_1->value());
    m_options->value_set_double("m_slider_2", m_slider_2->value());
    m_options->value_set_bool("m_chkIgnoreNoisyTraces", m_chkIgnoreNoisyTraces->isChecked());
    m_options->value_set_double("m_slider_level", m_slider_level->value());
    m_options->value_set_double("m_slider_window", m_slider_window->value());
    m_options->value_set("m_leWindowStartTime", m_leWindowStartTime->text().toStdString());
    m_options->value_set("m_leWindowLength", m_leWindowLength->text().toStdString());
    m_options->value_set_bool("m_chkFreqDespike", m_chkFreqDespike->isChecked());
    // Stored whether or not despiking is ticked. A ratio left out of range while the box is clear
    // is brought back within 0.01 to 0.99 when a new panel reads it.
    m_options->value_set("m_leSpikeLevel", m_leSpikeLevel->text().toStdString());
}

// ---- trace mixer -----------------------------------------------------------------------

void StreamItem_UI_TraceMixer::handleCombo(int) { handleEditor(); }

QWidget* StreamItem_UI_TraceMixer::editorWidget()
{
    if (!m_editor) {
        auto* panel = makePanel();
        addRedLabel(panel, "NOTE - apply moveout (trend, tomo, etc) before calling", Qt::AlignLeft | Qt::AlignVCenter);
        panel->addSpacing(20);
        GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
        // The two window ends and the shift are shown as stored, while the noise window and the
        // despike ratio below are limited on reading; their checks differ in the same way.
        m_leCorrMinTime = addTextRow(grid, this, "Correlation window, min time", "m_leCorrMinTime", "-300", 0);
        m_leCorrMaxTime = addTextRow(grid, this, "Correlation window, max time", "m_leCorrMaxTime", "300", 1);
        m_leCorrShift = addTextRow(grid, this, "Max correlation shift", "m_leCorrShift", "40", 2);
        m_leNoiseWindow = addNumberRow(grid, this, "Noise window (ms)", "m_leNoiseWindow", 100, 40, 400, 3);

        m_cmbCount = grid->addLabeledComboBox("Number of traces in stack", 4, this, SLOT(handleCombo(int)));
        // Odd counts from 3 to 19 make nine entries, so entry i stands for 2i + 3 traces.
        // `applyToItem` uses the same formula, and the two must change together.
        for (int n = 3; n <= 19; n += 2) m_cmbCount->addItem(QString("%1 traces").arg(n));
        // Counts beyond the list show its last entry.
        const int count = std::max(3, m_options->value_get_int("m_cmbCount", 3));
        // A stored 7 selects entry 2, and 25 gives 11, cut to the last entry, 8. The lower limit
        // of 3 matters too: a stored 0 would give -1, no selection, and applying that would store
        // 1. An even count such as 8 falls to the entry below it, 7.
        m_cmbCount->setCurrentIndex(std::min((count - 3) / 2, m_cmbCount->count() - 1));

        m_chkFreqDespike = grid->addCheckBox("Apply frequency despike", 5, 1, this, SLOT(handleEditor()));
        m_chkFreqDespike->setChecked(m_options->value_get_bool("m_chkFreqDespike", false));
        m_leSpikeLevel = addNumberRow(grid, this, "Despike ratio", "m_leSpikeLevel", 0.3, 0.01, 0.99, 6);
        checkNumberOnAccept(m_leCorrMinTime, QStringLiteral("Correlation window, min time"));
        checkNumberOnAccept(m_leCorrMaxTime, QStringLiteral("Correlation window, max time"));
        checkNumberOnAccept(m_leCorrShift, QStringLiteral("Max correlation shift"));
        checkNumberOnAccept(m_leNoiseWindow, QStringLiteral("Noise window (ms)"), 40, 400);
        checkNumberOnAccept(m_leSpikeLevel, QStringLiteral("Despike ratio"), 0.01, 0.99);
        // Ties the ratio's check to the despike box, so a ratio that isn't in use need not hold up
        // the rest of the panel.
        askChecksWhile(m_leSpikeLevel, [box = m_chkFreqDespike] { return box->isChecked(); });

        m_cmbLoops = grid->addLabeledComboBox("Number of loops", 7, this, SLOT(handleCombo(int)));
        m_cmbLoops->addItem("1 loop");
        for (int n = 2; n <= 5; ++n) m_cmbLoops->addItem(QString("%1 loops").arg(n));
        // Entry 0 is one loop, hence the shift by one. A stored 9 is cut to entry 4, five loops,
        // and values below 1 become one loop.
        const int loops = std::max(1, m_options->value_get_int("m_cmbLoops", 1));
        m_cmbLoops->setCurrentIndex(std::min(loops - 1, m_cmbLoops->count() - 1));

        panel->addSpacing(20);
        panel->addStretch(10);
        m_editor = panel;
    }
    // Cleared outside the block, so it happens on later calls as well. From here on `applyToItem`
    // is no longer held back by the flag.
    m_building = false;
    return m_editor;
}

void StreamItem_UI_TraceMixer::applyToItem()
{
    // Filling the lists can call `handleCombo` before the panel is complete. The flag and the null
    // `m_editor` both stop such a call from reading lists that are still being filled or not yet
    // made.
    if (m_building || !m_editor || !panelAccepted()) return;
    m_options->value_set("m_leCorrMinTime", m_leCorrMinTime->text().toStdString());
    m_options->value_set("m_leCorrMaxTime", m_leCorrMaxTime->text().toStdString());
    m_options->value_set("m_leNoiseWindow", m_leNoiseWindow->text().toStdString());
    m_options->value_set("m_leSpikeLevel", m_leSpikeLevel->text().toStdString());
    m_options->value_set("m_leCorrShift", m_leCorrShift->text().toStdString());
    // Stores the number of traces, not the list position: entry 2 is stored as 7.
    m_options->value_set_int("m_cmbCount", 2 * m_cmbCount->currentIndex() + 3);
    // Stores the loop count itself, so the last entry, 4, is stored as 5.
    m_options->value_set_int("m_cmbLoops", m_cmbLoops->currentIndex() + 1);
    m_options->value_set_bool("m_chkFreqDespike", m_chkFreqDespike->isChecked());
}

// ---- brute stack -----------------------------------------------------------------------

void StreamItem_UI_BruteStack::handleCombo(int)
{
    // Adding the first entry to an empty list selects it and signals a change. Returning here
    // drops that signal completely, so neither a store nor `parametersModified` follows from
    // building the panel.
    if (m_building) return;
    handleEditor();
}

// Both selectors get the same dictionary. Before the panel is made, or before any gather has
// supplied headers, there is nothing to reload.
void StreamItem_UI_BruteStack::refreshFromGather()
{
    if (!m_editor || !m_headerDictionary) return;
    m_sort1HeaderWidget->setHeaderMap(m_headerDictionary);
    m_sort2HeaderWidget->setHeaderMap(m_headerDictionary);
}

QWidget* StreamItem_UI_BruteStack::editorWidget()
{
    if (m_editor) return m_editor;
    // Set before the list is connected and filled, and cleared only after `m_editor` is assigned,
    // so `handleCombo` stays silent for the whole build.
    m_building = true;
    auto* panel = makePanel();
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    // Each selector keeps its choice under two keys made from one stem, such as
    // "m_sort1HeaderWidget_table" and "m_sort1HeaderWidget_column". `applyToItem` spells these
    // keys out in full, so a changed stem has to be changed there too.
    const auto selector = [&](const QString& label, int row, const std::string& key, const char* table,
                              const char* column) {
        auto* h = new HeaderSelectorWidget_Grid(*grid, row, label, QString(), true);
        h->setParent(panel);
        h->setInUse(true);
        h->setTable(QString::fromStdString(m_options->value_get(key + "_table", table)));
        h->setColumn(QString::fromStdString(m_options->value_get(key + "_column", column)));
        // Connected after the stored table and column are set, so restoring them isn't taken for a
        // choice by the user.
        connect(h, SIGNAL(changed()), this, SLOT(handleEditor()));
        return h;
    };
    // A new record sorts by the station's line number first and its point number second; these
    // names are used only where the record has no entry.
    m_sort1HeaderWidget = selector("Sort #1", 0, "m_sort1HeaderWidget", "Station", "LineNumber");
    m_sort2HeaderWidget = selector("Sort #2", 1, "m_sort2HeaderWidget", "Station", "PointNumber");
    m_cmbTraceCount = grid->addLabeledComboBox("Trace count", 2, this, SLOT(handleCombo(int)));
    m_leMinTime = addTextRow(grid, this, "Minimum time (ms)", "m_leMinTime", "-300", 3);
    m_leMaxTime = addTextRow(grid, this, "Maximum time (ms)", "m_leMaxTime", "300", 4);
    m_chkApplyNoise = grid->addCheckBox("Weight using noise", 5, 1, this, SLOT(handleEditor()));
    m_chkApplyNoise->setChecked(m_options->value_get_bool("m_chkApplyNoise", false));
    m_leNoiseTimeWindow = addTextRow(grid, this, "Noise window (ms)", "m_leNoiseTimeWindow", "300", 6);
    checkNumberOnAccept(m_leMinTime, QStringLiteral("Minimum time (ms)"), -2000, 0);
    checkNumberOnAccept(m_leMaxTime, QStringLiteral("Maximum time (ms)"), -1900, 2000);
    // Compares two fields, which the single range checks can't do: with a minimum of -300 the
    // maximum must be at least -200. The lowest maximum allowed above, -1900, is the lowest
    // minimum, -2000, plus the same 100.
    checkAtLeastAbove(m_leMaxTime, QStringLiteral("Maximum time (ms)"), m_leMinTime, 100,
                      QStringLiteral("the minimum time plus 100 ms"));
    checkNumberOnAccept(m_leNoiseTimeWindow, QStringLiteral("Noise window (ms)"), 20, 2000);
    // The noise window only matters when weighting is on, so its check depends on the box as it
    // stands at the moment of asking.
    askChecksWhile(m_leNoiseTimeWindow, [box = m_chkApplyNoise] { return box->isChecked(); });
    // The list is filled before an entry is selected, because the selection below depends on how
    // many entries there are.
    for (int n = 1; n <= 9; ++n)
        m_cmbTraceCount->addItem(QString::asprintf("+/- %d traces (%d total traces)", n, 2 * n + 1));
    // The stored limit (10) is one past the list: it shows the last entry.
    const int n = m_options->value_get_int_clamped("m_cmbTraceCount", 2, 1, 10);
    // The number counts traces on each side, so 2 selects entry 1, "+/- 2 traces (5 total
    // traces)". A stored 10 selects entry 8, and the next accepted apply then writes 9.
    m_cmbTraceCount->setCurrentIndex(std::min(n, m_cmbTraceCount->count()) - 1);
    panel->addStretch(10);
    Tools_Qt::adjustFontSize(panel, -1, true);
    m_editor = panel;
    m_building = false;
    return m_editor;
}

// The sort headers wait for the typed fields as well: a sort chosen while the maximum time is
// refused is stored only by a later apply that is accepted.
void StreamItem_UI_BruteStack::applyToItem()
{
    if (!m_editor || !panelAccepted()) return;
    m_options->value_set_bool("m_chkApplyNoise", m_chkApplyNoise->isChecked());
    // Stores the traces on each side, not the total: entry 1 is stored as 2, which stands for 5
    // traces.
    m_options->value_set_int("m_cmbTraceCount", m_cmbTraceCount->currentIndex() + 1);
    m_options->value_set("m_leNoiseTimeWindow", m_leNoiseTimeWindow->text().toStdString());
    m_options->value_set("m_leMinTime", m_leMinTime->text().toStdString());
    m_options->value_set("m_leMaxTime", m_leMaxTime->text().toStdString());
    // Table and column are stored separately because the panel restores them separately; both must
    // be written, or a new panel would pair a new table with an old column.
    m_options->value_set("m_sort1HeaderWidget_table", m_sort1HeaderWidget->tableName().toStdString());
    m_options->value_set("m_sort1HeaderWidget_column", m_sort1HeaderWidget->columnName().toStdString());
    m_options->value_set("m_sort2HeaderWidget_table", m_sort2HeaderWidget->tableName().toStdString());
    m_options->value_set("m_sort2HeaderWidget_column", m_sort2HeaderWidget->columnName().toStdString());
}

}  // namespace Tarnwick
