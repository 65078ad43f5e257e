/*
 * Shows the options of the pattern recognition item in a panel and writes the controls back to the
 * option store that the item was built with. The panel is built once, on the first call of
 * `editorWidget`, from the stored values or the defaults given there. `applyToItem` does nothing
 * before that; afterwards it sets which rows are enabled, asks for the checks and then saves
 * through the tables `texts`, `checks` and `combos`. Each key therefore stands in two places, the
 * row that reads it and the table that writes it, and the two must agree.
 */
#include "qt/Stream/streamitem_ui_patternrecognition.h"

#include "data/Gather/stream_patternrecognition.h"
#include "data/Shared/datastore.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

namespace Tarnwick {

namespace {

BoxLayoutWidget* makeBox(int margin) { return new BoxLayoutWidget(new QVBoxLayout, margin, margin); }

// Makes one entry for each n from `from` to `to`, both included. The format must take two ints, n
// and 2n + 1: the centre plus n on either side. For the range 1 to 4 the second entry reads "+/- 2
// traces (5 total traces)". As both callers start at 1, the stored index is n - 1.
QStringList formatted(const char* format, int from, int to)
{
    QStringList list;
    for (int n = from; n <= to; ++n) list << QString::asprintf(format, n, 2 * n + 1);
    return list;
}

}  // namespace

Stream_PatternRecognition_V1_UI::Stream_PatternRecognition_V1_UI(std::shared_ptr<StreamSharedData> sharedData,
                                                                 std::shared_ptr<DataStore> options)
    : StreamItem_UI(std::move(sharedData), std::move(options))
{
    // Uses the base class members, since the two parameters have been moved from by now. The item
    // gets the same option object as the editor, so what `applyToItem` writes is what the item
    // reads.
    m_item = std::make_shared<Stream_PatternRecognition_v1>(m_sharedData, m_options);
}

// The new editor works on the options passed in but shares this editor's stream data.
std::shared_ptr<StreamItem_UI> Stream_PatternRecognition_V1_UI::create(const std::shared_ptr<DataStore>& options)
{
    return std::make_shared<Stream_PatternRecognition_V1_UI>(m_sharedData, options);
}

// The panel offers no list that comes from the stream, so there is nothing to refill.
void Stream_PatternRecognition_V1_UI::refreshFromGather() {}

// Filling a combo and choosing its stored index change its current index after the slot has been
// given. The flag keeps those changes from counting as edits while the panel is half built.
void Stream_PatternRecognition_V1_UI::handleCombo(int)
{
    if (m_building) return;
    handleEditor();
}

// The table holds the addresses of the member pointers, not the pointers themselves, so an entry
// follows whatever control the member holds when it is used. A line edit left out here would still
// be shown but its text would not be saved.
std::vector<Stream_PatternRecognition_V1_UI::Text> Stream_PatternRecognition_V1_UI::texts()
{
    return {{&m_leTimeWindowMin, "m_leTimeWindowMin"},     {&m_leTimeWindowMax, "m_leTimeWindowMax"},
            {&m_leDespikeRatio, "m_leDespikeRatio"},       {&m_leMaxTime, "m_leMaxTime"},
            {&m_leNumTime, "m_leNumTime"},                 {&m_leWC_CorrWindow, "m_leWC_CorrWindow"},
            {&m_leWC_MaxShift, "m_leWC_MaxShift"},         {&m_leWC_SampleSkip, "m_leWC_SampleSkip"},
            {&m_leMaxAllowedShift, "m_leMaxAllowedShift"}, {&m_leCrossCorrWindow, "m_leCrossCorrWindow"},
            {&m_leMinAllowedCrossCor, "m_leMinAllowedCrossCor"}, {&m_leWeightScalar, "m_leWeightScalar"},
            {&m_leMinWeight, "m_leMinWeight"},             {&m_leSynWave, "m_leSynWave"},
            {&m_leSynAmp, "m_leSynAmp"},                   {&m_leSynNoise, "m_leSynNoise"},
            {&m_leJitter, "m_leJitter"}};
}

std::vector<Stream_PatternRecognition_V1_UI::Check> Stream_PatternRecognition_V1_UI::checks()
{
    return {{&m_chk_taper, "m_chk_taper"}, {&m_chkDespiker, "m_chkDespiker"}, {&m_chkSyn, "m_chkSyn"}};
}

// Combos are saved by index, so the order of their entries is part of the stored format. Putting a
// new entry anywhere but at the end would change the meaning of options already stored.
std::vector<Stream_PatternRecognition_V1_UI::Combo> Stream_PatternRecognition_V1_UI::combos()
{
    return {{&m_cmbOutput, "m_cmbOutput"},       {&m_cmbMethodPhase1, "m_cmbMethodPhase1"},
            {&m_cmbNumTraces, "m_cmbNumTraces"}, {&m_cmbNumSamples, "m_cmbNumSamples"},
            {&m_cmbWC_Loops, "m_cmbWC_Loops"},   {&m_cmbPathLengthScalar, "m_cmbPathLengthScalar"},
            {&m_cmbPhase2Gap, "m_cmbPhase2Gap"}, {&m_cmbNumIter, "m_cmbNumIter"}};
}

QWidget* Stream_PatternRecognition_V1_UI::editorWidget()
{
    if (m_editor) return m_editor;
    m_building = true;
    auto* panel = makeBox(2);
    panel->addWidget(ColorLabel::createLeft("Must apply moveout first!!!"), 0);

    // These three helpers read the store under the same key that the save tables use. The value
    // passed with the key is what shows when nothing is stored.
    const auto text = [this](GridLayoutHelpers* grid, const QString& label, const char* key, const char* value,
                             int row) {
        return grid->addLabeledLineEdit(label, QString::fromStdString(m_options->value_get(key, value)), row, this,
                                        SLOT(handleEditor()));
    };
    const auto check = [this](GridLayoutHelpers* grid, const QString& label, const char* key, bool value, int row) {
        QCheckBox* box = grid->addCheckBox(label, row, 1, this, SLOT(handleEditor()));
        box->setChecked(m_options->value_get_bool(key, value));
        return box;
    };
    const auto combo = [this](GridLayoutHelpers* grid, const QString& label, const char* key, const QStringList& items,
                              int index, int row) {
        QComboBox* box = grid->addLabeledComboBox(label, row, this, SLOT(handleCombo(int)));
        box->addItems(items);
        // The entries must be added first, because an empty combo has no index to choose. The
        // stored index is limited to the list: with three entries the range is 0..2, so a stored 9
        // chooses the last one.
        box->setCurrentIndex(m_options->value_get_int_clamped(key, index, 0, int(items.size()) - 1));
        return box;
    };

    GridLayoutGroupBox* prep = panel->addGridLayoutGroupBox("Data prep options", 0, 1, 1);
    m_leTimeWindowMin = text(prep, "Time window start", "m_leTimeWindowMin", "-400", 0);
    m_leTimeWindowMax = text(prep, "Time window end", "m_leTimeWindowMax", "400", 1);
    m_chk_taper = check(prep, "Apply taper", "m_chk_taper", true, 2);
    m_chkDespiker = check(prep, "Apply frequency despike", "m_chkDespiker", false, 3);
    m_leDespikeRatio = text(prep, "Despike ratio (out/in)", "m_leDespikeRatio", "0.3", 4);
    m_cmbOutput = combo(prep, "Select output", "m_cmbOutput",
                        {"Processed data", "Path length", "Input data - unprocessed", "Coherence",
                         "Optimum local slope", "Local minimum error", "Phase 1 correlation weight"},
                        0, 5);

    auto* tabs = new QTabWidget();
    // Returns the page together with its grid, so that the caller can fill the grid and then add
    // the stretch below it. The tab widget takes ownership of the page.
    const auto tab = [tabs](const QString& name, const QString& title) {
        auto* page = makeBox(2);
        page->addWidget(ColorLabel::create(title), 0);
        GridLayoutWidget* grid = page->addGridLayoutWidget(0, 2, 2);
        tabs->addTab(page, name);
        return std::make_pair(page, grid);
    };

    auto [step1, g1] = tab("Step 1", "Input data enhancement");
    // The positions matter beyond the display: index 1 (windows) and index 2 (correlation stacks)
    // are compared by number in the check conditions below and in `applyToItem`.
    m_cmbMethodPhase1 = combo(g1, "Phase 1 method", "m_cmbMethodPhase1",
                              {"Skip enhancement", "Enhance using windows", "Weighted correlation stacks"}, 2, 0);
    // The default index 1 stands for n = 2, five traces in total. For the samples in the next row
    // index 3 stands for n = 4, nine in total.
    m_cmbNumTraces = combo(g1, "Trace count", "m_cmbNumTraces", formatted("+/- %d traces (%d total traces)", 1, 4), 1, 1);
    m_cmbNumSamples =
        combo(g1, "Window: Sample count", "m_cmbNumSamples", formatted("+/- %d samples (%d total samples)", 1, 9), 3, 2);
    m_leMaxTime = text(g1, "Window: Max time (ms)", "m_leMaxTime", "20", 3);
    m_leNumTime = text(g1, "Window: Number of times", "m_leNumTime", "24", 4);
    m_leWC_CorrWindow = text(g1, "CorrWeight: Corr window (ms)", "m_leWC_CorrWindow", "124", 5);
    m_leWC_MaxShift = text(g1, "CorrWeight: max shift (ms)", "m_leWC_MaxShift", "24", 6);
    m_leWC_SampleSkip = text(g1, "CorrWeight: Sample skip", "m_leWC_SampleSkip", "5", 7);
    m_cmbWC_Loops =
        combo(g1, "CorrWeight: Loops", "m_cmbWC_Loops", {"One loop", "Two loops", "Three loops", "Four loops"}, 0, 8);
    step1->addStretch(10);

    auto [step2, g2] = tab("Step 2", "Coherence computation");
    m_leMaxAllowedShift = text(g2, "Max shift (samples)", "m_leMaxAllowedShift", "4", 0);
    m_leCrossCorrWindow = text(g2, "Cross corr window (samples)", "m_leCrossCorrWindow", "21", 1);
    m_leMinAllowedCrossCor = text(g2, "Min cross corr", "m_leMinAllowedCrossCor", "0.8", 2);
    m_leWeightScalar = text(g2, "Weight decay scalar (samples)", "m_leWeightScalar", "4", 3);
    m_leMinWeight = text(g2, "background weight", "m_leMinWeight", "0.005", 4);
    m_cmbPathLengthScalar =
        combo(g2, "Path length scaling", "m_cmbPathLengthScalar", {"Linear", "Inverse square"}, 1, 5);
    // With the "no gap" entry in front, the index equals the number of traces skipped: index 3 is
    // "Skip 3 noisy traces".
    QStringList gaps{"No gap allowed"};
    for (int n = 1; n <= 9; ++n) gaps << QString::asprintf("Skip %d noisy traces", n);
    m_cmbPhase2Gap = combo(g2, "Noisy trace skip", "m_cmbPhase2Gap", gaps, 0, 6);
    step2->addStretch(10);

    auto [syn, g3] = tab("Synthetic", "Use synthetics to test logic/options");
    m_chkSyn = check(g3, "Synthetic test", "m_chkSyn", false, 0);
    m_leSynWave = text(g3, "Synthetic wavelength (traces)", "m_leSynWave", "30", 1);
    m_leSynAmp = text(g3, "Synthetic amplitude (samples)", "m_leSynAmp", "40", 2);
    m_leSynNoise = text(g3, "Synthetic background noise", "m_leSynNoise", "0.2", 3);
    m_leJitter = text(g3, "Synthetic time jitter, samples", "m_leJitter", "0.0", 4);
    syn->addStretch(10);

    auto [iter, g4] = tab("Iteration", "Iteration options");
    m_cmbNumIter =
        combo(g4, "Number of iterations", "m_cmbNumIter", {"One iteration", "Two iterations", "Three iterations"}, 0, 0);
    iter->addStretch(10);

    // The ranges the item reads with; the window rows of a phase 1 method
    // are read only while it is chosen, the despike ratio only while on.
    // The coherence and synthetic rows are kept for the stream file.
    checkNumberOnAccept(m_leTimeWindowMin, QStringLiteral("Time window start"), -1000, 0);
    // The two window ranges meet at 0, so an accepted start cannot lie after an accepted end and
    // no check between the two fields is needed.
    checkNumberOnAccept(m_leTimeWindowMax, QStringLiteral("Time window end"), 0, 4000);
    checkNumberOnAccept(m_leDespikeRatio, QStringLiteral("Despike ratio (out/in)"), 0.01, 0.999);
    askChecksWhile(m_leDespikeRatio, [box = m_chkDespiker] { return box->isChecked(); });
    checkNumberOnAccept(m_leMaxTime, QStringLiteral("Window: Max time (ms)"), 4, 200);
    checkCountOnAccept(m_leNumTime, QStringLiteral("Window: Number of times"), 7, 810);
    checkNumberOnAccept(m_leWC_CorrWindow, QStringLiteral("CorrWeight: Corr window (ms)"), 32, 256);
    checkNumberOnAccept(m_leWC_MaxShift, QStringLiteral("CorrWeight: max shift (ms)"), 4, 200);
    checkCountOnAccept(m_leWC_SampleSkip, QStringLiteral("CorrWeight: Sample skip"), 3, 11);
    // The conditions hold the combo itself and read its index when asked, so a change of method
    // changes which fields are checked without setting the checks up again.
    QComboBox* method = m_cmbMethodPhase1;
    for (QLineEdit* edit : {m_leMaxTime, m_leNumTime})
        askChecksWhile(edit, [method] { return method->currentIndex() == 1; });
    for (QLineEdit* edit : {m_leWC_CorrWindow, m_leWC_MaxShift, m_leWC_SampleSkip})
        askChecksWhile(edit, [method] { return method->currentIndex() == 2; });

    panel->addWidget(tabs, 10);
    Tools_Qt::adjustFontSize(panel, -1, true);
    // Set last, because `applyToItem` takes a non-null `m_editor` to mean that all the controls
    // exist.
    m_editor = panel;
    m_building = false;
    return m_editor;
}

void Stream_PatternRecognition_V1_UI::applyToItem()
{
    if (!m_editor) return;
    // The rows of the phase 1 method chosen are enabled even while a field
    // is refused.
    const int method = m_cmbMethodPhase1->currentIndex();
    for (QWidget* w : std::initializer_list<QWidget*>{m_leMaxTime, m_leNumTime, m_cmbNumSamples})
        w->setEnabled(method == 1);
    for (QWidget* w : std::initializer_list<QWidget*>{m_leWC_CorrWindow, m_leWC_MaxShift, m_leWC_SampleSkip})
        w->setEnabled(method == 2);
    // A refused field stops the whole save, so the store keeps its earlier values and never holds
    // half of a panel.
    if (!panelAccepted()) return;
    // The member pointers are followed here, after the panel is known to exist. Rows that are
    // disabled are saved too, so the settings of the other phase 1 method are kept.
    for (const Text& t : texts()) m_options->value_set(t.key, (*t.edit)->text().toStdString());
    for (const Check& c : checks()) m_options->value_set_bool(c.key, (*c.box)->isChecked());
    for (const Combo& c : combos()) m_options->value_set_int(c.key, (*c.combo)->currentIndex());
}

}  // namespace Tarnwick
