/*
 * Collects residual statics settings in a dialog, keeps them in the merge's
 * "ResidualStaticsOptions" record and launches a job from that record. Row tables describe the two
 * dialogs; OptionPanel builds the controls from a table and, after acceptance, copies them back
 * under the row keys. The generation and synthetic starts share the record and the job class name,
 * and the "Synthetic" value tells them apart. Each saves the merge description, fills the record
 * and then launches, so a cancelled dialog writes nothing into the record.
 */
#include "qt/MergeManager/tabbedwindow.h"

#include "data/Gather/stream.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"
#include "qt/Stream/streameditorwidget.h"
#include "qt/Stream/streamitemsequence_ui.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include <vector>

// Residual statics actions, the merge launcher and the pick-save speed test of the merge manager
// window.

namespace Tarnwick {

namespace {

constexpr const char* kClassName = "CMPResidualStatics";

// One row of a residual statics option panel: a line edit, a check box or a
// choice, its record key and its start; `remembered` rows start from the
// record's value when it holds the key.
struct OptionRow {
    // The kind also fixes the widget type behind the control pointer: QLineEdit, QCheckBox or
    // ComboStringList. OptionPanel::write casts by it without a run-time test, so a new kind needs
    // its own branch both there and in the constructor.
    enum Kind { Line, Check, Choice } kind;
    const char* label;
    const char* key;
    // Has no effect on a check row: its box starts unticked unless the row is remembered and the
    // record holds true.
    const char* initial;
    // When false, the row restarts at its coded value whenever the dialog opens, although write
    // still stores what was entered: a generation run with 35 update iterations is followed by a
    // dialog that shows 20 again.
    bool remembered;
};

// The panel's controls in row order; choices list `choices[key]`.
struct OptionPanel {
    // A plain pointer that this struct never deletes. The panel is handed to a WidgetDialog, and
    // write has to run while the controls still exist.
    BoxLayoutWidget* panel = nullptr;
    // Each entry keeps the address of its row, so the row vector must outlive the panel and must
    // not be resized. The two tables at namespace scope meet this; a temporary vector would leave
    // dangling pointers.
    std::vector<std::pair<const OptionRow*, QWidget*>> controls;

    // Builds one grid line per row, with r counting from 0, so the order of a table is the order
    // of its dialog.
    OptionPanel(const std::vector<OptionRow>& rows, const std::shared_ptr<DataStore>& options,
                const std::vector<std::pair<const char*, QStringList>>& choices)
    {
        panel = new BoxLayoutWidget(new QVBoxLayout(), 3, 3);
        GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
        int r = 0;
        for (const OptionRow& row : rows) {
            const std::string start =
                row.remembered ? options->value_get(row.key, row.initial) : std::string(row.initial);
            QWidget* control = nullptr;
            if (row.kind == OptionRow::Line) {
                control = grid->addLabeledLineEdit(row.label, QString::fromStdString(start), r);
            } else if (row.kind == OptionRow::Check) {
                auto* box = grid->addCheckBox(row.label, r, 1);
                box->setChecked(row.remembered && options->value_get_bool(row.key, false));
                control = box;
            } else {
                QStringList items;
                // Keys are compared as strings because equal literals need not share an address. A
                // choice row whose key has no entry here gets an empty list.
                for (const auto& [key, list] : choices)
                    if (std::string(key) == row.key) items = list;
                ComboStringList* combo = grid->addLabeledComboStringListItems(row.label, r, items);
                // Selection goes by text and not by position, so a remembered sort is looked up
                // under its name even when the list has grown since.
                if (row.remembered) combo->selectText(QString::fromStdString(start));
                control = combo;
            }
            control->setObjectName(row.key);
            controls.emplace_back(&row, control);
            ++r;
        }
    }

    // Texts as typed, check boxes as bools, choices as their current text
    // ("comboInput" as its index).
    void write(DataStore& options) const
    {
        // "comboInput" has to be told apart by key, as its row kind is the same as that of the
        // other choices. Picking "Alternate statics" stores 1, whereas "Sort" stores the name
        // shown.
        for (const auto& [row, control] : controls) {
            if (row->kind == OptionRow::Line)
                options.value_set(row->key, static_cast<QLineEdit*>(control)->text().toStdString());
            else if (row->kind == OptionRow::Check)
                options.value_set_bool(row->key, static_cast<QCheckBox*>(control)->isChecked());
            else if (std::string(row->key) == "comboInput")
                options.value_set_int(row->key, static_cast<ComboStringList*>(control)->currentIndex());
            else
                options.value_set(row->key, static_cast<ComboStringList*>(control)->currentText().toStdString());
        }
    }
};

QStringList listOf(const std::vector<std::string>& names)
{
    QStringList list;
    for (const auto& name : names) list << QString::fromStdString(name);
    return list;
}

// The two choice rows carry no items of their own: residual_statics must pass a list under exactly
// the keys "Velocity" and "Sort".
const std::vector<OptionRow> kGenerationRows = {
    {OptionRow::Line, "Statics name", "leName", "synthetic", false},
    {OptionRow::Check, "Compute pilot based statics", "chkPilot", "", false},
    {OptionRow::Check, "Trace to trace cross-correlation (TTX) statics", "chkTTC", "", false},
    {OptionRow::Line, "Minimum offset", "leMinOff", "0", true},
    {OptionRow::Line, "Maximum offset", "leMaxOff", "20000", true},
    {OptionRow::Line, "Minimum time", "leMinTime", "500", true},
    {OptionRow::Line, "Maximum time", "leMaxTime", "1500", true},
    {OptionRow::Line, "Maximum cross corr time shift (ms)", "leMaxShift", "24", true},
    {OptionRow::Line, "Grid smoother (bins)", "leGridSmooth", "2", true},
    {OptionRow::Line, "Update iterations", "leiter", "20", false},
    {OptionRow::Check, "Use offset-squared term", "chk_offset", "", false},
    {OptionRow::Line, "Offset-squared max time (ms)", "lemaxofftime", "20", false},
    {OptionRow::Line, "Maximum separation", "leMaxSep", "500", true},
    {OptionRow::Choice, "Velocity field", "Velocity", "", true},
    {OptionRow::Choice, "CMP sort", "Sort", "", true},
};

// Shares most keys with the generation table but not all starts: "leiter" begins at 10 here and 20
// there. "comboInput" is not remembered, since it is stored as an index while remembered choices
// are selected by text.
const std::vector<OptionRow> kSyntheticRows = {
    {OptionRow::Line, "Statics name", "leName", "synthetic", false},
    {OptionRow::Check, "Compute pilot based statics", "chkPilot", "", true},
    {OptionRow::Check, "Trace to trace cross-correlation (TTX) statics", "chkTTC", "", true},
    {OptionRow::Line, "Minimum offset", "leMinOff", "0", true},
    {OptionRow::Line, "Maximum offset", "leMaxOff", "20000", true},
    {OptionRow::Line, "Maximum cross corr time shift (ms)", "leMaxShift", "24", true},
    {OptionRow::Line, "Grid smoother (bins)", "leGridSmooth", "2", true},
    {OptionRow::Line, "Update iterations", "leiter", "10", false},
    {OptionRow::Check, "Use offset-squared term", "chk_offset", "", true},
    {OptionRow::Line, "Offset-squared max time (ms)", "lemaxofftime", "100", false},
    {OptionRow::Line, "Maximum separation", "leMaxSep", "500", true},
    {OptionRow::Choice, "CMP sort", "Sort", "", true},
    {OptionRow::Choice, "Input data", "comboInput", "", false},
    {OptionRow::Line, "Random/alternate/sine amplitude (ms)", "leRandom_Amp", "12", true},
    {OptionRow::Line, "Sine wavelength (ft/m)", "leSine", "3000", true},
};

}  // namespace

void TabbedWindow::residual_statics()
{
    if (!m_merge) return;
    // Both lists are tested before any widget is built, because an empty one would leave its
    // choice row with nothing to pick.
    const std::vector<std::string> velocities = m_merge->velocity_list();
    if (velocities.empty()) {
        AskUser::instance().message(this, QStringLiteral("Cannot create stacks"),
                                    QStringLiteral("Need to define a stacking velocity"));
        return;
    }
    const std::vector<std::string> sorts = m_merge->cmpSort_list();
    if (sorts.empty()) {
        AskUser::instance().message(this, QStringLiteral("Cannot compute residual statics"),
                                    QStringLiteral("Need to create a CMP sort first"));
        return;
    }
    std::shared_ptr<DataStore> options = m_merge->dataStore()->tree_get("ResidualStaticsOptions");
    OptionPanel panel(kGenerationRows, options, {{"Velocity", listOf(velocities)}, {"Sort", listOf(sorts)}});
    auto* editor = new StreamEditorWidget();
    editor->m_sharedData->setMerge(m_merge);
    editor->openPath(m_merge->path_Streams().child("ResidualStatics.stream"));
    panel.panel->addWidget(editor, 10);
    WidgetDialog dialog(nullptr, QStringLiteral("Residual statics generation"), panel.panel);
    dialog.exec();
    if (!dialog.m_accepted) return;
    editor->save();
    // The description is saved before the new values go in: they reach its
    // file with its next save.
    mergeSaveLanded(this, *m_merge, "Merge settings not saved", "merge settings", m_merge->modelGrid_save());
    // Must come before the sequence is serialized, so that the record receives the sequence as
    // applyEdits leaves it.
    editor->applyEdits();
    options->buffer_set("Stream", editor->m_sequence->serialize_STL());
    panel.write(*options);
    options->value_set(Hdr::Merge_Name, m_merge->mergeName());
    options->value_set(Hdr::VelmoraPath, m_merge->projectPath());
    options->value_set(Hdr::ClassName, kClassName);
    options->value_set("ModelType", "None");
    // Written on both starts, true or false, because the record is kept between runs: leaving it
    // out here would let the value of an earlier synthetic run stand.
    options->value_set_bool("Synthetic", false);
    Tools_Qt::launchSingleCPU(options, this);
}

// Needs only a CMP sort, as its panel has no velocity row, and it hands over no stream of its own.
void TabbedWindow::residual_statics_compute_synthetic()
{
    if (!m_merge) return;
    const std::vector<std::string> sorts = m_merge->cmpSort_list();
    if (sorts.empty()) {
        AskUser::instance().message(this, QStringLiteral("Cannot compute residual statics"),
                                    QStringLiteral("Need to create a CMP sort first"));
        return;
    }
    std::shared_ptr<DataStore> options = m_merge->dataStore()->tree_get("ResidualStaticsOptions");
    OptionPanel panel(kSyntheticRows, options,
                      {{"Sort", listOf(sorts)},
                       {"comboInput", {QStringLiteral("Random statics"), QStringLiteral("Alternate statics"),
                                       QStringLiteral("XY Sine wave")}}});
    WidgetDialog dialog(nullptr, QStringLiteral("Residual statics algorithm test"), panel.panel);
    dialog.exec();
    if (!dialog.m_accepted) return;
    // The description is saved before the new values go in: they reach its
    // file with its next save.
    mergeSaveLanded(this, *m_merge, "Merge settings not saved", "merge settings", m_merge->modelGrid_save());
    panel.write(*options);
    // The synthetic panel has no time rows, so the window is fixed here. The record is shared, so
    // the remembered time rows of the generation dialog next start from these values instead of
    // 500 and 1500.
    options->value_set("leMinTime", "1000");
    options->value_set("leMaxTime", "2000");
    options->value_set(Hdr::Merge_Name, m_merge->mergeName());
    options->value_set(Hdr::VelmoraPath, m_merge->projectPath());
    options->value_set(Hdr::ClassName, kClassName);
    options->value_set("ModelType", "None");
    options->value_set_bool("Synthetic", true);
    Tools_Qt::launchSingleCPU(options, this);
}

void TabbedWindow::residual_statics_delete()
{
    if (!m_merge) return;
    // Nothing is removed unless the question is answered with yes; the removal itself is the
    // merge's work.
    if (!AskUser::instance().question(this, QStringLiteral("Action cannot be undone"),
                                      QStringLiteral("OK to remove residual statics information?")))
        return;
    m_merge->residual_statics_delete();
}

}  // namespace Tarnwick
