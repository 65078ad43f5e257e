/*
 * A click on the button turns the merge's stacking velocities, CMP sorts and processing stream
 * into a batch job. The slot checks its preconditions, shows a dialog whose fields start from an
 * options record, and after acceptance writes the fields and the stream back into that record and
 * hands it to the launcher. The record is the state that ties the steps together: it is read
 * before the dialog, filled after it, and is at once the memory for the next opening and the input
 * of the job.
 */
#include "qt/Database/residualstaticsbutton.h"

#include "data/Gather/stream.h"
#include "data/Job/Residual/residualstatics_segy.h"
#include "data/Job/joboptions.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/model_base.h"
#include "data/Shared/buffer.h"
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

#include <QLineEdit>
#include <QVBoxLayout>

#include <string>
#include <vector>

namespace Tarnwick {

namespace {

// Shows the message and nothing more, so the caller still has to return by itself.
void refuse(QWidget* parent, const QString& text)
{
    AskUser::instance().critical(parent, QStringLiteral("Cannot create stacks"), text);
}

QStringList strings(const std::vector<std::string>& names)
{
    QStringList out;
    for (const auto& n : names) out << QString::fromStdString(n);
    return out;
}

}  // namespace

// Both pointers may be null: without a merge a click does nothing, and without a model the job
// record gets the model type "None".
ResidualStaticsButton::ResidualStaticsButton(const QString& text, const std::shared_ptr<Program_Merge>& merge,
                                             const std::shared_ptr<Model_Base>& model)
    : QPushButton(text), m_merge(merge), m_model(model)
{
    setObjectName(QStringLiteral("ResidualStaticsButton"));
    // Qt makes push buttons in a dialog auto-default, so Enter could press this one while it has
    // the focus. Turning that off leaves the start to a deliberate click.
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, &ResidualStaticsButton::compute_residual_statics);
}

ResidualStaticsButton::~ResidualStaticsButton() = default;

// The checks come first and return before a widget is built, because the two lists they test are
// the ones that fill the velocity and sort boxes later on.
void ResidualStaticsButton::compute_residual_statics()
{
    if (!m_merge) return;
    const std::vector<std::string> velocities = m_merge->velocity_list();
    if (velocities.empty()) {
        refuse(this, QStringLiteral("Need to define a stacking velocity"));
        return;
    }
    const std::vector<std::string> sorts = m_merge->cmpSort_list();
    if (sorts.empty()) {
        refuse(this, QStringLiteral("Need to create a CMP sort first"));
        return;
    }
    const RootPath streams = m_merge->path("Streams");
    // Without a valid "Streams" path there is no place for the stream file, so the run ends before
    // a file name is derived from it.
    if (!streams.valid()) return;
    const RootPath streamFile = streams.child("ResidualStatics.stream");
    std::shared_ptr<DataStore> options = m_merge->dataStore()->tree_get("ResidualStaticsOptions");
    // Gives the stored text of a field, or its initial value when the key is missing. With no
    // "leMaxOff" in the record the field opens with 20000; after an accepted run with 6000 it
    // opens with 6000.
    auto text = [&](const char* key, const char* initial) {
        // Read without storing: a cancelled dialog writes nothing.
        return QString::fromStdString(options->value_exists(key) ? options->value_get(key, initial) : initial);
    };

    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    // The name, the iteration count and the input choice start from fixed values at each opening.
    // They are stored for the job, but not read back here as the offsets and times are.
    QLineEdit* leName = grid->addLabeledLineEdit(QStringLiteral("Statics name"), QStringLiteral("synthetic"), 0);
    QLineEdit* leMinOff = grid->addLabeledLineEdit(QStringLiteral("Minimum offset"), text("leMinOff", "0"), 1);
    QLineEdit* leMaxOff = grid->addLabeledLineEdit(QStringLiteral("Maximum offset"), text("leMaxOff", "20000"), 2);
    QLineEdit* leMinTime = grid->addLabeledLineEdit(QStringLiteral("Minimum time"), text("leMinTime", "500"), 3);
    QLineEdit* leMaxTime = grid->addLabeledLineEdit(QStringLiteral("Maximum time"), text("leMaxTime", "1500"), 4);
    QLineEdit* leGridSmooth =
        grid->addLabeledLineEdit(QStringLiteral("Grid smoother (bins)"), text("leGridSmooth", "2"), 5);
    QLineEdit* leiter = grid->addLabeledLineEdit(QStringLiteral("Update iterations"), QStringLiteral("20"), 6);
    QLineEdit* leMaxSep = grid->addLabeledLineEdit(QStringLiteral("Maximum separation"), text("leMaxSep", "500"), 7);
    // No job of the launcher computes residual statics from a CMP sort yet:
    // the class the record names is refused as unknown. Its keys are the
    // ones the residual statics job on SEG-Y files declares, with the same
    // meaning, so the fields take what that job takes for them.
    const JobOptions& declared = ResidualStatics_Segy::declaredOptions();
    // The last argument is the key under which the field's text is stored after the dialog. Keep
    // the strings here, in text() and in value_set() identical, or a field is checked under one
    // key and stored under another.
    checkOptionOnAccept(leName, QStringLiteral("Statics name"), declared, "leName");
    checkOptionOnAccept(leMinOff, QStringLiteral("Minimum offset"), declared, "leMinOff");
    checkOptionOnAccept(leMaxOff, QStringLiteral("Maximum offset"), declared, "leMaxOff");
    checkOptionOnAccept(leMinTime, QStringLiteral("Minimum time"), declared, "leMinTime");
    checkOptionOnAccept(leMaxTime, QStringLiteral("Maximum time"), declared, "leMaxTime");
    checkOptionOnAccept(leGridSmooth, QStringLiteral("Grid smoother (bins)"), declared, "leGridSmooth");
    checkOptionOnAccept(leiter, QStringLiteral("Update iterations"), declared, "leiter");
    checkOptionOnAccept(leMaxSep, QStringLiteral("Maximum separation"), declared, "leMaxSep");
    ComboStringList* cmbVelocity =
        grid->addLabeledComboStringListFrom(QStringLiteral("Velocity field"), 8, strings(velocities));
    // The list is filled before the stored choice is loaded, since only a listed name can be
    // picked. The key has to match the one given to comboChoice_save() below.
    comboChoice_load(cmbVelocity, *options, "Velocity");
    checkChoiceOnAccept(cmbVelocity, QStringLiteral("Velocity field"));
    ComboStringList* cmbSort = grid->addLabeledComboStringListFrom(QStringLiteral("CMP sort"), 9, strings(sorts));
    comboChoice_load(cmbSort, *options, "Sort");
    checkChoiceOnAccept(cmbSort, QStringLiteral("CMP sort"));
    // The job gets the index of this choice and not its text: 0 for project data, 1 for the random
    // static, 2 for the alternate static. Reordering the entries changes what a stored number
    // means.
    ComboStringList* cmbInput = grid->addLabeledComboStringListFrom(
        QStringLiteral("Input data"), 10,
        {QStringLiteral("Just use project data"), QStringLiteral("Synthetic data - random static"),
         QStringLiteral("Synthetic data - alternate static")});
    cmbInput->setCurrentIndex(0);
    auto* editor = new StreamEditorWidget;
    // The merge goes in before the stream file is opened, so that it is already in the editor's
    // shared data at that moment.
    editor->m_sharedData->setMerge(m_merge);
    editor->openPath(streamFile);
    panel->addWidget(editor, 10);

    // The dialog object stays in scope until the launch, because the texts and choices are read
    // from its widgets after exec() has returned.
    WidgetDialog dialog(this, QStringLiteral("Residual statics generation"), panel);
    dialog.exec();
    if (!dialog.m_accepted) return;

    editor->save();
    mergeSaveLanded(this, *m_merge, "Merge settings not saved", "merge settings", m_merge->modelGrid_save());
    auto buffer = std::make_shared<Buffer>(100);
    // This comes before the serialization, so the buffer is filled from the sequence as it stands
    // once the edits are applied.
    editor->applyEdits();
    editor->m_sequence->serialize_STL(buffer);
    options->buffer_set("Stream", buffer);
    options->value_set_int("comboInput", cmbInput->currentIndex());
    // Numbers are stored as the text that was typed, without conversion, so the next opening shows
    // them in the same form.
    options->value_set("leiter", leiter->text().toStdString());
    options->value_set("leMaxSep", leMaxSep->text().toStdString());
    options->value_set("leGridSmooth", leGridSmooth->text().toStdString());
    options->value_set("leMinOff", leMinOff->text().toStdString());
    options->value_set("leMaxOff", leMaxOff->text().toStdString());
    options->value_set("leMinTime", leMinTime->text().toStdString());
    options->value_set("leMaxTime", leMaxTime->text().toStdString());
    options->value_set("leName", leName->text().toStdString());
    comboChoice_save(cmbSort, *options, "Sort");
    comboChoice_save(cmbVelocity, *options, "Velocity");
    options->value_set("Merge_Name", m_merge->mergeName());
    options->value_set("VelmoraPath", m_merge->projectPath());
    options->value_set(Hdr::ClassName, "CMPResidualStatics");
    // The type is reset on each run, so one left by an earlier run with a model does not survive.
    // "ModelName" is not cleared here, which makes "ModelType" the value to test first.
    options->value_set("ModelType", "None");
    if (m_model) {
        options->value_set("ModelType", m_model->modelType());
        options->value_set("ModelName", m_model->modelName());
    }
    Tools_Qt::launchSingleCPU(options, this);
}

}  // namespace Tarnwick
