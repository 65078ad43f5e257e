/*
 * Builds the panels for synthetic gathers: a layered model, an NMO gather and a training-data step
 * without settings. The layered model is driven by one table that serves reading, range checks and
 * storing, while the NMO panel adds a list of events and, where a merge folder exists, a column
 * selector. Values are read from the options record when a panel is first built, and applying
 * writes the texts back if the panel is accepted. None of the three panels depends on a passing
 * gather.
 */
#include "qt/Stream/streamitem_ui_synthetic.h"

#include "qt/Stream/streamitem_ui_panelparts.h"

#include "data/Gather/stream.h"
#include "data/Gather/stream_synthetic.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "qt/Database/database_columnwidget.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace Tarnwick {

using namespace StreamPanelParts;

namespace {

// Six significant digits without trailing zeros: 3000 gives "3000", 0.5 gives "0.5", and 1234567
// gives "1.23457e+06". Digits beyond the sixth are lost once the shown text is stored.
QString number(double v) { return QString::number(v, 'g', 6); }

// A row of label and line edit; Return announces the edit.
QLineEdit* addRow(GridLayoutWidget* grid, QObject* editor, const QString& label, const QString& text, int row)
{
    // SLOT looks the method up by name at run time, so `editor` must declare a handleChange()
    // slot; the compiler does not notice if it is missing.
    return grid->addLabeledLineEdit(label, text, row, editor, SLOT(handleChange()));
}

}  // namespace

// Adds an empty refreshFromGather to the usual editor members, since these panels list no trace
// headers.
#define VELMORA_SYNTHETIC_EDITOR(Class, Item)                                                            \
    VELMORA_STREAM_EDITOR_MAKE(Class, Item)                                                              \
    void Class::refreshFromGather() {}

VELMORA_SYNTHETIC_EDITOR(Stream_UI_Synthetic, Stream_Synthetic)
VELMORA_SYNTHETIC_EDITOR(Stream_UI_Synthetic_NMO, Stream_Synthetic_NMO)
VELMORA_SYNTHETIC_EDITOR(Stream_UI_Synthetic_TrainingData, Stream_SyntheticTrainingData)

#undef VELMORA_SYNTHETIC_EDITOR

// ---- layered model ---------------------------------------------------------------------

namespace {

// One line of the layered-model panel. The limits serve twice, to clamp the stored value for
// display and to check what the user types, so the two cannot drift apart.
struct SyntheticRow {
    // A pointer to member rather than to a widget: the table is shared by all editors, and each
    // one finds its own line edit with this->*.
    QLineEdit* Stream_UI_Synthetic::*edit;
    const char* key;
    const char* label;
    double defaultValue, minimum, maximum;
    // Grid row, not the table index; the numbering leaves gaps for the blank lines between groups.
    int row;
};

// Adding an entry here creates, checks and stores the row without further code, once the class has
// the matching line edit. The key is the name in the options record, so changing it would lose
// values already stored. Rows 4, 8 and 12 must stay free, as they hold the spacers.
const SyntheticRow kSyntheticRows[] = {
    {&Stream_UI_Synthetic::m_leV0, "m_leV0", "Weathering velocity", 3000, 500, 10000, 0},
    {&Stream_UI_Synthetic::m_leV1, "m_leV1", "Refractor #1 velocity", 5000, 500, 15000, 1},
    {&Stream_UI_Synthetic::m_leV2, "m_leV2", "Refractor #2 velocity", 8000, 500, 22000, 2},
    {&Stream_UI_Synthetic::m_leV3, "m_leV3", "Refractor #3 velocity", 11000, 500, 25000, 3},
    {&Stream_UI_Synthetic::m_leZ1, "m_leZ1", "Refractor #1 elevation", 4800, -10000, 20000, 5},
    {&Stream_UI_Synthetic::m_leZ2, "m_leZ2", "Refractor #2 elevation", 4000, -10000, 20000, 6},
    {&Stream_UI_Synthetic::m_leZ3, "m_leZ3", "Refractor #3 elevation", 3000, -10000, 20000, 7},
    {&Stream_UI_Synthetic::m_leNoiseAtMinOff, "m_leNoiseAtMinOff", "White noise at zero offset", 100, 0, 2000, 9},
    {&Stream_UI_Synthetic::m_leNoiseAtMaxOff, "m_leNoiseAtMaxOff", "White noise at given max offset", 500, 0, 3000,
     10},
    {&Stream_UI_Synthetic::m_leNoiseMaxOff, "m_leNoiseMaxOff", "Maximum offset for noise", 10000, 100, 30000, 11},
    {&Stream_UI_Synthetic::m_leNS, "m_leNS", "Samples per trace", 400, 100, 2000, 13},
    {&Stream_UI_Synthetic::m_leDigi, "m_leDigi", "Sample interval", 4, 1, 8, 14},
    {&Stream_UI_Synthetic::m_leFreq, "m_leFreq", "Dominant frequency", 35, 10, 75, 15},
};

// The conversion to std::string compares characters; comparing two const char* with == would
// compare addresses.
bool isCount(const char* key) { return std::string(key) == "m_leNS"; }

// "m_leNS" is a whole number; the others are read as doubles.
QString readShown(DataStore& options, const char* key, double defaultValue, double minimum, double maximum)
{
    // The table holds doubles, so the limits are cast for the count. 400, 100 and 2000 are whole
    // numbers and lose nothing. A stored count of 5000 is shown as 2000.
    if (isCount(key))
        return QString::number(options.value_get_int_clamped(key, int(defaultValue), int(minimum), int(maximum)));
    return number(options.value_get_double_clamped(key, defaultValue, minimum, maximum));
}

}  // namespace

QWidget* Stream_UI_Synthetic::editorWidget()
{
    if (m_editor) return m_editor;
    auto* panel = makePanel();
    // Holds one text per table entry in table order, which lets index i below pair each text with
    // its row.
    std::vector<QString> shown;
    for (const SyntheticRow& r : kSyntheticRows)
        shown.push_back(readShown(*m_options, r.key, r.defaultValue, r.minimum, r.maximum));
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 4, 4);
    for (size_t i = 0; i < shown.size(); ++i) {
        const SyntheticRow& r = kSyntheticRows[i];
        QLineEdit* edit = addRow(grid, this, r.label, shown[i], r.row);
        // Keeps the line edit in the member named by the table, where applyToItem finds it again
        // through the same entry.
        this->*(r.edit) = edit;
        // The range the item reads the row with.
        if (isCount(r.key))
            checkCountOnAccept(edit, r.label, int64_t(r.minimum), int64_t(r.maximum));
        else
            checkNumberOnAccept(edit, r.label, r.minimum, r.maximum);
    }
    // A blank label gives each skipped row some height and so separates velocities, elevations,
    // noise and sampling.
    for (int spacer : {4, 8, 12}) grid->addLabel(" ", spacer, 1, Qt::AlignLeft | Qt::AlignVCenter);
    panel->addStretch(10);
    m_editor = panel;
    return m_editor;
}

void Stream_UI_Synthetic::applyToItem()
{
    // Without a panel the line edits are null. If the panel is not accepted no key is written, so
    // a bad entry in one row does not leave the others half stored.
    if (!m_editor || !panelAccepted()) return;
    for (const SyntheticRow& r : kSyntheticRows) m_options->value_set(r.key, (this->*(r.edit))->text().toStdString());
}

// ---- NMO gather ------------------------------------------------------------------------

QWidget* Stream_UI_Synthetic_NMO::editorWidget()
{
    if (m_editor) return m_editor;
    auto* panel = makePanel();
    // The stored values are brought within their limits before being shown: a stretch of 80
    // appears as 50, and a missing one as 25.
    const QString stretch = number(m_options->value_get_double_clamped("m_le_stretch", 25, 5, 50));
    const QString noise = number(m_options->value_get_double_clamped("m_le_noise", 1, 0, 100));
    const QString ns = QString::number(m_options->value_get_int_clamped("m_leNS", 400, 100, 2000));
    const QString digi = number(m_options->value_get_double_clamped("m_leDigi", 4, 1, 8));
    const QString freq = number(m_options->value_get_double_clamped("m_leFreq", 35, 10, 75));
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 4, 4);
    m_le_stretch = addRow(grid, this, "Stretch mute (percent)", stretch, 0);
    m_le_noise = addRow(grid, this, "Noise (percent)", noise, 1);
    m_leNS = addRow(grid, this, "Samples per trace", ns, 2);
    m_leDigi = addRow(grid, this, "Sample interval", digi, 3);
    m_leFreq = addRow(grid, this, "Dominant frequency", freq, 4);
    // The stretch mute is kept for the stream file; the item does not read it.
    checkNumberOnAccept(m_le_noise, QStringLiteral("Noise (percent)"), 0, 100);
    // These limits repeat the ones used for reading above. Change both together, or a value
    // accepted here could be shown altered when the panel is next built.
    checkCountOnAccept(m_leNS, QStringLiteral("Samples per trace"), 100, 2000);
    checkNumberOnAccept(m_leDigi, QStringLiteral("Sample interval"), 1, 8);
    checkNumberOnAccept(m_leFreq, QStringLiteral("Dominant frequency"), 10, 75);

    panel->addSpacing(20);
    GridLayoutWidget* events = panel->addGridLayoutWidget(0, 4, 4);
    // The column headings take row 0, so event i goes to row i + 1, with its label in column 0.
    events->addLabel("NMO velocity", 0, 1, Qt::AlignLeft | Qt::AlignVCenter);
    events->addLabel("Time", 0, 2, Qt::AlignLeft | Qt::AlignVCenter);
    // Fixes the number of rows for the life of the panel. A missing count gives 5, and a stored 12
    // gives 8.
    const int count = m_options->value_get_int_clamped("count", 5, 3, 8);
    for (int i = 0; i < count; ++i) {
        const std::string index = std::to_string(i);
        // Events without stored values get increasing defaults. For the fifth event, i = 4, that
        // is a velocity of 7000 + 4000 = 11000 and a time of 1000 + 1200 = 2200.
        const double v = m_options->value_get_double("m_list_le_v_" + index, 7000 + 1000 * i);
        const double t = m_options->value_get_double("m_list_le_t_" + index, 1000 + 300 * i);
        events->addLabel(QString("Event #%1").arg(i + 1), i + 1, 0);
        // Both lists grow in the same pass and stay equally long, so one index addresses the
        // velocity and time of an event.
        m_list_le_v.push_back(events->addLineEdit(number(v), i + 1, 1, this, SLOT(handleChange())));
        m_list_le_t.push_back(events->addLineEdit(number(t), i + 1, 2, this, SLOT(handleChange())));
        // No limits are passed for events, unlike for the sampling rows; the label names the event
        // concerned.
        checkNumberOnAccept(m_list_le_v.back(), QString("Event #%1 NMO velocity").arg(i + 1));
        checkNumberOnAccept(m_list_le_t.back(), QString("Event #%1 time").arg(i + 1));
    }

    panel->addSpacing(20);
    // The merge folder, only when the merge exists (nothing is made here).
    std::string mergeName;
    // Stays invalid when there is no shared data, no merge, an empty merge name or an invalid data
    // root, and then the label replaces the selector.
    RootPath mergePath;
    if (m_sharedData && m_sharedData->m_merge) {
        mergeName = m_sharedData->m_merge->mergeName();
        const DataRoot root = m_sharedData->m_merge->dataRoot();
        if (!mergeName.empty() && root.valid()) mergePath = VelmoraAppData::merge_path_existing(root, mergeName);
    }
    if (!mergePath.valid()) {
        // An empty merge folder would list whatever lies at the file-system root.
        panel->addColorLabel("No merge: column selection unavailable", 0, Qt::AlignLeft | Qt::AlignVCenter);
    } else {
        m_columnSelector = new Database_ColumnWidget("Select column from model database", mergeName, mergePath, false);
        // The prefix is set before the stored choice is restored, so the choice is made in the
        // list the user will see.
        m_columnSelector->setColumnPrefix("Statics");
        m_columnSelector->restoreChoice(*m_options);
        panel->addWidget(m_columnSelector, 0);
    }
    panel->addStretch(10);
    Tools_Qt::adjustFontSize(panel, -1, true);
    m_editor = panel;
    return m_editor;
}

void Stream_UI_Synthetic_NMO::applyToItem()
{
    if (!m_editor || !panelAccepted()) return;
    // Stores the number of rows actually built, so the count matches the indexed keys written
    // below.
    m_options->value_set_int("count", int(m_list_le_v.size()));
    m_options->value_set("m_le_stretch", m_le_stretch->text().toStdString());
    m_options->value_set("m_le_noise", m_le_noise->text().toStdString());
    m_options->value_set("m_leNS", m_leNS->text().toStdString());
    m_options->value_set("m_leDigi", m_leDigi->text().toStdString());
    m_options->value_set("m_leFreq", m_leFreq->text().toStdString());
    // The keys count from 0 and the labels from 1: "Event #1" is stored under "m_list_le_v_0" and
    // "m_list_le_t_0".
    for (size_t i = 0; i < m_list_le_v.size(); ++i) {
        const std::string index = std::to_string(i);
        m_options->value_set("m_list_le_t_" + index, m_list_le_t[i]->text().toStdString());
        m_options->value_set("m_list_le_v_" + index, m_list_le_v[i]->text().toStdString());
    }
    if (m_columnSelector) m_columnSelector->storeChoice(*m_options);
}

// ---- training data ---------------------------------------------------------------------

QWidget* Stream_UI_Synthetic_TrainingData::editorWidget()
{
    // An empty panel is still returned, so a caller gets a widget and not null.
    if (!m_editor) m_editor = makePanel();
    return m_editor;
}

void Stream_UI_Synthetic_TrainingData::applyToItem() {}

}  // namespace Tarnwick
