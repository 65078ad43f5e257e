/*
 * Defines the band-pass, frequency-despike, phase-rotation, noisy-trace, envelope and white-noise
 * editors. Every one of them makes its processing item over the editor's own shared data and
 * options record. On its first call editorWidget fills the controls from the options and connects
 * them to handleEditor, directly or through handleSlider; applyToItem copies the controls back
 * under the same keys. m_editor is assigned after all controls exist, and applyToItem does nothing
 * before that, so a signal sent during the build cannot store a half-filled panel.
 */
#include "qt/Stream/streamitem_ui_filter.h"

#include "data/Gather/stream_filter.h"
#include "data/Shared/datastore.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/sliderparameter.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace Tarnwick {

namespace {

BoxLayoutWidget* makePanel() { return new BoxLayoutWidget(new QVBoxLayout, 2, 2); }

// A labelled line edit showing the stored text (its default when absent),
// Return to the editor's `handleEditor`.
QLineEdit* addTextRow(GridLayoutWidget* grid, StreamItem_UI* editor, const QString& label, const std::string& key,
                      const std::string& defaultText, int row)
{
    // SLOT passes the slot by name as text, so a renamed handleEditor would still compile and the
    // connection would fail at run time. The text from the options is shown unparsed.
    return grid->addLabeledLineEdit(label, QString::fromStdString(editor->m_options->value_get(key, defaultText)),
                                    row, editor, SLOT(handleEditor()));
}

}  // namespace

// The base class takes over both pointers first; the item is then made from the members, since the
// parameters are empty after the move. create keeps the shared data of the editor it is called on
// and uses the caller's options record.
#define VELMORA_FILTER_EDITOR(Class, Item)                                                               \
    Class::Class(std::shared_ptr<StreamSharedData> sharedData, std::shared_ptr<DataStore> options)       \
        : StreamItem_UI(std::move(sharedData), std::move(options))                                       \
    {                                                                                                    \
        m_item = std::make_shared<Item>(m_sharedData, m_options);                                        \
    }                                                                                                    \
    std::shared_ptr<StreamItem_UI> Class::create(const std::shared_ptr<DataStore>& options)              \
    {                                                                                                    \
        return std::make_shared<Class>(m_sharedData, options);                                           \
    }                                                                                                    \
    void Class::refreshFromGather() {}

VELMORA_FILTER_EDITOR(StreamItem_UI_Filter_BandPass, Stream_Filter_BandpPass)
VELMORA_FILTER_EDITOR(StreamItem_UI_Filter_FrequencyDespike, Stream_Filter_FrequencyDespike)
VELMORA_FILTER_EDITOR(StreamItem_UI_Filter_RotatePhase, Stream_Filter_RotatePhase)
VELMORA_FILTER_EDITOR(StreamItem_UI_KillNoisyTraces, Stream_KillNoisyTraces)
VELMORA_FILTER_EDITOR(StreamItem_UI_SimpleEnvelope, Stream_SimpleEnvelope)
VELMORA_FILTER_EDITOR(StreamItem_UI_WhiteNoise, Stream_WhiteNoise)

#undef VELMORA_FILTER_EDITOR

// ---- band-pass -------------------------------------------------------------------------

QWidget* StreamItem_UI_Filter_BandPass::editorWidget()
{
    // The panel is built once; later calls do not read the options again, so a change made to the
    // record from elsewhere does not show in an open panel.
    if (m_editor) return m_editor;
    auto* panel = makePanel();
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    const char* defaults[4] = {"3", "6", "30", "40"};
    // Rows count from 0 but labels and keys from 1: i = 2 gives row 2, the label "Corner #3", the
    // key "Corner3" and the default "30".
    for (int i = 0; i < 4; ++i)
        m_leCorner[i] = addTextRow(grid, this, QString("Corner #%1").arg(i + 1), "Corner" + std::to_string(i + 1),
                                   defaults[i], i);
    panel->addStretch(10);
    m_editor = panel;
    return m_editor;
}

void StreamItem_UI_Filter_BandPass::applyToItem()
{
    // m_editor is set after the loop that fills m_leCorner, so this one test covers all four
    // pointers. The keys are put together exactly as in editorWidget; a change in one place has to
    // be made in the other.
    if (!m_editor) return;
    for (int i = 0; i < 4; ++i)
        m_options->value_set("Corner" + std::to_string(i + 1), m_leCorner[i]->text().toStdString());
}

// ---- frequency despike -----------------------------------------------------------------

QWidget* StreamItem_UI_Filter_FrequencyDespike::editorWidget()
{
    if (m_editor) return m_editor;
    auto* panel = makePanel();
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    // The first key is spelled like the member, the second is not. Both are names inside stored
    // records: changing one here and in applyToItem would keep the panel working but would no
    // longer find values saved before.
    m_leSpikeLevel = addTextRow(grid, this, "Spike amplitude", "m_leSpikeLevel", "0.3", 0);
    m_leMaxIter = addTextRow(grid, this, "Maximum iterations", "MaxIter", "6", 1);
    panel->addStretch(10);
    m_editor = panel;
    return m_editor;
}

void StreamItem_UI_Filter_FrequencyDespike::applyToItem()
{
    // Both fields are created before m_editor is set, so neither needs a test of its own.
    if (!m_editor) return;
    m_options->value_set("m_leSpikeLevel", m_leSpikeLevel->text().toStdString());
    m_options->value_set("MaxIter", m_leMaxIter->text().toStdString());
}

// ---- phase rotation --------------------------------------------------------------------

void StreamItem_UI_Filter_RotatePhase::handleSlider(QWidget*) { handleEditor(); }

QWidget* StreamItem_UI_Filter_RotatePhase::editorWidget()
{
    if (m_editor) return m_editor;
    auto* panel = makePanel();
    // The slider starts at 0 and then takes the stored angle, read with the same limits of -360
    // and 360 as the slider has. It is connected after setValue, so loading the stored angle does
    // not reach handleSlider as if the user had moved it.
    m_slider = new SliderParameter_Double("Phase (degrees)", 0, -360, 360);
    m_slider->setValue(m_options->value_get_double_clamped("m_slider", 0, -360, 360));
    panel->addWidget(m_slider, 0);
    connect(m_slider, &SliderParameter_Double::valueChanged, this, &StreamItem_UI_Filter_RotatePhase::handleSlider);
    panel->addStretch(10);
    m_editor = panel;
    return m_editor;
}

void StreamItem_UI_Filter_RotatePhase::applyToItem()
{
    if (!m_editor) return;
    // The angle is stored as a number through value_set_double, matching the numeric read in
    // editorWidget, where the line-edit editors pass text both ways.
    m_options->value_set_double("m_slider", m_slider->value());
}

// ---- noisy traces ----------------------------------------------------------------------

void StreamItem_UI_KillNoisyTraces::handleSlider(QWidget*) { handleEditor(); }

QWidget* StreamItem_UI_KillNoisyTraces::editorWidget()
{
    if (m_editor) return m_editor;
    auto* panel = makePanel();
    // All three options are read before the first control is made, so nothing the controls signal
    // while being set up can affect a value that is still to be read.
    const double window = m_options->value_get_double_clamped("m_slider_window", 400, 20, 2000);
    const double ratio = m_options->value_get_double_clamped("m_slider_ratio", 0.5, 0.01, 0.999);
    const bool kill = m_options->value_get_bool("m_chk_kill", false);
    m_sliderWindow = new SliderParameter_Double("Window (ms)", window, 20, 2000);
    panel->addWidget(m_sliderWindow, 0);
    connect(m_sliderWindow, &SliderParameter_Double::valueChanged, this,
            &StreamItem_UI_KillNoisyTraces::handleSlider);
    panel->addSpacing(30);
    // The box is connected before its stored state is set, so setChecked(true) may already call
    // handleEditor. At that moment m_sliderRatio is still null; applyToItem does not touch it
    // because m_editor is null as well.
    m_chkKill = panel->addCheckBox("Kill traces with noise ratio larger than max allowed:", 0, this,
                                   SLOT(handleEditor()));
    m_chkKill->setChecked(kill);
    m_sliderRatio = new SliderParameter_Double("Max allowed noise ratio", ratio, 0.01, 0.99);
    panel->addWidget(m_sliderRatio, 0);
    connect(m_sliderRatio, &SliderParameter_Double::valueChanged, this, &StreamItem_UI_KillNoisyTraces::handleSlider);
    panel->addStretch(10);
    // Has to stay after the last control is created: applyToItem reads both sliders and the box
    // with no other test than m_editor.
    m_editor = panel;
    return m_editor;
}

void StreamItem_UI_KillNoisyTraces::applyToItem()
{
    // An editor whose panel was never opened keeps its stored window, ratio and kill choice
    // unchanged.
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
    // Both boxes are connected before they get their stored state. Ticking this one can signal
    // while m_chkUseHilbert does not exist yet; the m_editor test in applyToItem stops such a
    // call, so the Hilbert option read further down is still the stored one.
    m_chkRefine = panel->addCheckBox("Refine result using peak detection", 0, this, SLOT(handleEditor()));
    m_chkRefine->setChecked(m_options->value_get_bool("m_chkRefine", false));
    m_chkUseHilbert = panel->addCheckBox("Use Hilbert transform - slower", 0, this, SLOT(handleEditor()));
    m_chkUseHilbert->setChecked(m_options->value_get_bool("m_chkUseHilbert", false));
    panel->addStretch(10);
    m_editor = panel;
    return m_editor;
}

void StreamItem_UI_SimpleEnvelope::applyToItem()
{
    // Past this test both boxes exist. They are written together, so the record holds the state of
    // the whole panel whichever box was clicked.
    if (!m_editor) return;
    m_options->value_set_bool("m_chkUseHilbert", m_chkUseHilbert->isChecked());
    m_options->value_set_bool("m_chkRefine", m_chkRefine->isChecked());
}

// ---- white noise -----------------------------------------------------------------------

QWidget* StreamItem_UI_WhiteNoise::editorWidget()
{
    if (m_editor) return m_editor;
    auto* panel = makePanel();
    // Rows are numbered by hand: headings in rows 0 and 3, a blank label as a gap in row 2, and
    // text fields in rows 1 and 4 to 8. A field put in between means renumbering the rows below
    // it.
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    grid->addColorLabel("Random noise", 0, 1);
    m_leNoiseLevel = addTextRow(grid, this, "White noise relative amplitude", "m_leNoiseLevel", "2.0", 1);
    grid->addLabel(" ", 2, 1);
    grid->addColorLabel("Sinusoidal noise", 3, 1);
    // The five sine fields follow the pattern of the noise level: the key is the member name and
    // the default is text, which is shown as written ("20.0" but "60").
    m_leSine_Percent = addTextRow(grid, this, "Sine wave - percent traces", "m_leSine_Percent", "20.0", 4);
    m_leSine_MinAmp = addTextRow(grid, this, "Sine wave - minimum amplitude", "m_leSine_MinAmp", "0.2", 5);
    m_leSine_MaxAmp = addTextRow(grid, this, "Sine wave - maximum amplitude", "m_leSine_MaxAmp", "0.8", 6);
    m_leSine_MinFreq = addTextRow(grid, this, "Sine wave - minimum frequency", "m_leSine_MinFreq", "20.0", 7);
    m_leSine_MaxFreq = addTextRow(grid, this, "Sine wave - maximum frequency", "m_leSine_MaxFreq", "60", 8);
    panel->addStretch(10);
    m_editor = panel;
    return m_editor;
}

void StreamItem_UI_WhiteNoise::applyToItem()
{
    // All six fields exist once m_editor is set. Texts are copied unparsed, so an empty field is
    // stored as an empty string and does not bring back the default shown for an absent key.
    if (!m_editor) return;
    m_options->value_set("m_leNoiseLevel", m_leNoiseLevel->text().toStdString());
    m_options->value_set("m_leSine_Percent", m_leSine_Percent->text().toStdString());
    m_options->value_set("m_leSine_MinAmp", m_leSine_MinAmp->text().toStdString());
    m_options->value_set("m_leSine_MaxAmp", m_leSine_MaxAmp->text().toStdString());
    m_options->value_set("m_leSine_MinFreq", m_leSine_MinFreq->text().toStdString());
    m_options->value_set("m_leSine_MaxFreq", m_leSine_MaxFreq->text().toStdString());
}

}  // namespace Tarnwick
