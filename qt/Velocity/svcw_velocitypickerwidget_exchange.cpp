// The picker panel's products: the batch picker, the stack with the picked
// velocities, the SEG-Y volume exports and the Echos and SEG-Y exchange of
// one pick kind of the current version.

#include "qt/Velocity/svcw_velocitypickerwidget.h"

#include "data/Seismic/segycmpmanager.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Velocity/pick_autoupdate_batch.h"
#include "data/Velocity/pick_stacker.h"
#include "data/Velocity/velocity_ic.h"
#include "qt/Segy/svcw_shareddata.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_path.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"
#include "qt/Velocity/svcw_velocityshareddata.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include <iostream>

namespace Tarnwick {

namespace {
// An import that read nothing of its kind has changed nothing; the user is
// told so once.
void importRefused(QWidget* parent, const std::string& kind, const QString& path)
{
    AskUser::instance().critical(parent, "Cannot import " + QString::fromStdString(kind),
                                 "No " + QString::fromStdString(kind) + " function was read from " + path +
                                     ";\nthe picks are unchanged.");
}
}  // namespace

// Works in four stages: it checks the typed fields, copies the panel's settings into a
// Pick_AutoUpdate_Batch, runs it to the end within this call, then saves the result as a new
// version and selects that version. A refusal before run() leaves the current picks and the
// version combo as they were.
void SVCW_VelocityPickerWidget::batch_picker()
{
    // The numbers it starts with as typed: a field that does not read or
    // lies outside its range is refused and nothing runs.
    if (!fieldsAccepted(m_autoTab) || !fieldsAccepted(m_leStretchMute)) return;
    // Called before the settings in *m_state are copied into the batch below, so that whatever it
    // stores there reaches the run. It has to stay after the field checks and ahead of those
    // reads.
    update_auto_options();
    const std::string name = m_leBatchName->text().toStdString();
    // The typed name becomes a file name: the user corrects it.
    if (!path_name_valid(name)) {
        AskUser::instance().critical(this, "Cannot run the batch picker",
                                     Tools_Qt::nameRefusal(QStringLiteral("Output name"), name));
        return;
    }
    const RootPath& versions = m_project->m_pickVersionFolder;
    // The picks' folder is made by the work that fills it.
    if (!VelmoraFileSystem::instance().dir_create(versions)) {
        AskUser::instance().critical(this, "Cannot run the batch picker",
                                     QString::fromStdString(VelmoraFileSystem::instance().failure_reason(versions)));
        return;
    }
    // The output name is joined to the versions folder only after path_name_valid() has accepted
    // it, so a refused name never becomes part of a path.
    const RootPath output = versions.child(name);
    // A reference to the shared state, not a snapshot: the reads below see the values as they
    // stand at that moment.
    const SVCW_VelocitySharedData& s = *m_state;

    Pick_AutoUpdate_Batch batch;
    batch.m_decimation = static_cast<int32_t>(acceptedCount(m_leBatchBinSpacing));
    batch.m_maxOffset = static_cast<double>(acceptedCount(m_leBatchMaxOffset));
    batch.m_minRequiredOffset = static_cast<double>(acceptedCount(m_leBatchMinOffset));
    batch.m_minFold = static_cast<int32_t>(acceptedCount(m_leBatchMinFold));
    // The position in the combo is passed on as the size, so the order of its entries matters: the
    // first entry gives 0, the second 1. Reordering the list would change what a choice means.
    batch.m_superGatherSize = m_cbBatchSuperGather->currentIndex();
    // The results go into a fresh collection, separate from the input, and it is this one that is
    // saved under the typed name.
    batch.m_output = std::make_shared<VIC_PickCollection>();
    batch.m_input = m_project->currentPickCollection();
    // The null test has to come first, because pick_count() is called through the same pointer.
    // The versions folder has already been made by now, so this refusal can leave an empty folder
    // behind, but no version in it.
    if (!batch.m_input || batch.m_input->pick_count("Velocity") < 1) {
        AskUser::instance().critical(this, "Cannot stack", "Pick velocities first");
        return;
    }
    batch.m_stretchMute = acceptedNumber(m_leStretchMute);
    batch.m_grid = m_project->m_grid;
    batch.m_cmps = m_project->m_cmpGathers;
    batch.m_time0 = s.m_start_time;
    batch.m_digi = s.m_sample_interval;
    batch.m_count = s.m_sample_count;
    batch.m_useMaxOffsetFunction = m_rbUserOffsets->isChecked();
    batch.m_pickInterval = s.m_picked_time_interval;
    batch.m_passes = s.m_update_loop_count;
    batch.m_crossCorrWindow = s.m_xcorr_window;
    batch.m_etaWindowFirst = s.m_eta_update_time_min;
    batch.m_etaWindowLast = s.m_eta_update_time_max;
    batch.m_velocityWindowFirst = s.m_vel_update_time_min;
    batch.m_velocityWindowLast = s.m_vel_update_time_max;
    batch.m_velocityIncrement = s.m_vel_update_increment;
    batch.m_etaIncrement = s.m_eta_update_increment;
    batch.m_positive_eta = s.m_force_positive_eta;
    std::cout << "SVCW_VelocityPickerWidget::batch_picker() batch->m_positive_eta " << (batch.m_positive_eta ? 1 : 0)
              << std::endl;
    batch.run();
    // The folder is asked for again because the run lies between the first request and this save.
    // The && skips save() when the folder cannot be made, and saveLanded() then receives false.
    // Returning here keeps a version that was not stored out of the combo.
    if (!saveLanded(this, "Picks not saved", "batch picks", output,
                    VelmoraFileSystem::instance().dir_create(versions) &&
                        batch.m_output->save(output)))
        return;

    AskUser::instance().message(this, "Batch picker finished", "Batch picker finished");

    // The flag is raised because adding the first item to an empty QComboBox also changes its
    // current index, and that could set off handlers in the middle of the update. Code that tests
    // m_updating, such as export_segy(), returns early while it is set.
    m_updating = true;
    m_cbVersion->addItem(QString::fromStdString(name));
    const int index = m_cbVersion->findText(QString::fromStdString(name), Qt::MatchFixedString);
    if (index >= 0) {
        // The previous blocking state is kept and put back, rather than simply set to false, so a
        // caller that had already blocked the combo's signals keeps them blocked.
        const bool blocked = m_cbVersion->blockSignals(true);
        m_cbVersion->setCurrentIndex(index);
        m_cbVersion->blockSignals(blocked);
    }
    m_updating = false;
    // The index was changed with signals blocked, so nothing has reacted to the new version yet.
    // This direct call does that work once, after m_updating has been cleared.
    handle_vel_combo();
}

// Checks the current picks and the stretch mute first, so a refusal comes before the user fills in
// the dialog. The current collection serves only these checks: the picks that are stacked come
// from the version chosen in the dialog.
void SVCW_VelocityPickerWidget::stack()
{
    auto picks = m_project->currentPickCollection();
    if (!picks || !picks->location_current()) {
        AskUser::instance().critical(this, "Cannot stack", "Pick analysis location first");
        return;
    }
    if (picks->pick_count("Velocity") < 1) {
        AskUser::instance().critical(this, "Cannot stack", "Pick velocities first");
        return;
    }

    // The panel's stretch mute as typed, refused before the dialog opens.
    if (!fieldsAccepted(m_leStretchMute)) return;

    auto* panel = new GridLayoutWidget(3, 3);
    FileSelectorWidget_Grid outputFile(panel, 0, "Output SEGY file", true);
    // The stored versions as the version combo lists them: no lock files,
    // no links.
    std::vector<std::string> stored;
    VelmoraFileSystem::instance().file_list(m_project->m_pickVersionFolder, "", stored);
    QStringList versions;
    for (const std::string& name : stored) versions << QString::fromStdString(name);
    // The chosen text is later handed to pickCollection() as a version name, so the entries must
    // stay the plain file names from the folder.
    ComboStringList* version = panel->addLabeledComboStringListItems("Velocity version", 1, versions);
    QLineEdit* minOffset = panel->addLabeledLineEdit("Minimum offset", "0", 2);
    QLineEdit* maxOffset = panel->addLabeledLineEdit("Maximum offset", "15000", 3);
    QCheckBox* filter = panel->addCheckBox("Apply bandpass filter", 4);
    QLineEdit* freq1 = panel->addLabeledLineEdit("Frequency #1", "30", 5);
    QLineEdit* freq2 = panel->addLabeledLineEdit("Frequency #2", "60", 6);
    // These ranges are tied to the dialog's acceptance, and the values are read back with
    // acceptedNumber() below. A new numeric field needs both halves: a check here and a read after
    // exec().
    checkNumberOnAccept(maxOffset, QStringLiteral("Maximum offset"), 0, 200000);
    checkNumberOnAccept(minOffset, QStringLiteral("Minimum offset"), 0, 200000);
    checkNumberOnAccept(freq1, QStringLiteral("Frequency #1"), 0, 200);
    checkNumberOnAccept(freq2, QStringLiteral("Frequency #2"), 0, 200);
    // The dialog object has to outlive exec(), because the combo, the check box and the line edits
    // of its panel are still read while the stacker is filled in.
    WidgetDialog dialog(this, "Import CDP gathers", panel, true);
    dialog.exec();
    if (!dialog.m_accepted) return;
    const std::string path = outputFile.text().toStdString();
    // A path of two characters or fewer counts as no file chosen, so an empty field ends the
    // command quietly. The export and import methods below use the same test for a cancelled file
    // dialog.
    if (path.size() <= 2) return;

    const SVCW_VelocitySharedData& s = *m_state;
    Pick_Stacker stacker;
    stacker.m_picks = m_project->pickCollection(version->currentText().toStdString());
    stacker.m_grid = m_project->m_grid;
    stacker.m_cmps = m_project->m_cmpGathers;
    stacker.m_outputFile = VelmoraAppData::root_path_of(path);
    stacker.MaxOffset = acceptedNumber(maxOffset);
    stacker.MinOffset = acceptedNumber(minOffset);
    stacker.m_stretchMute = acceptedNumber(m_leStretchMute);
    stacker.m_time0 = s.m_start_time;
    stacker.m_digi = s.m_sample_interval;
    stacker.m_count = s.m_sample_count;
    stacker.Filter = filter->isChecked();
    stacker.Freq1 = acceptedNumber(freq1);
    stacker.Freq2 = acceptedNumber(freq2);
    stacker.stack();
}

// Writes three volumes, Velocity, MaxOffset and Eta, each to the path in its own field. They share
// one start time, interval, sample count and decimation step, so their samples line up with each
// other.
void SVCW_VelocityPickerWidget::export_segy()
{
    if (m_updating || !m_project->isConsistent()) return;
    for (QLineEdit* edit : {m_leExportDecimation, m_leExportInterval})
        if (!fieldsAccepted(edit)) return;
    const SVCW_VelocitySharedData& s = *m_state;
    const std::string eta = m_leExportEta->text().toStdString();
    const std::string velocity = m_leExportVelocity->text().toStdString();
    const std::string maxOffset = m_leExportMaxOffset->text().toStdString();
    const int32_t step = static_cast<int32_t>(acceptedCount(m_leExportDecimation));
    const double interval = acceptedNumber(m_leExportInterval);
    // Converts the panel's time span to the export interval: 1500 samples at interval 4 span 6000,
    // and at export interval 50 that gives 120 + 1 = 121 samples. The extra one puts a sample at
    // the end of the span as well as at its start. A fractional quotient is cut off before the 1
    // is added.
    const int32_t count = static_cast<int32_t>(s.m_sample_count * s.m_sample_interval / interval) + 1;
    auto picks = m_project->currentPickCollection();
    const float digi = static_cast<float>(interval);
    picks->export_segy(m_project->m_grid, s.m_start_time, digi, count, "Velocity", velocity, step);
    picks->export_segy(m_project->m_grid, s.m_start_time, digi, count, "MaxOffset", maxOffset, step);
    picks->export_segy(m_project->m_grid, s.m_start_time, digi, count, "Eta", eta, step);
}

// Does the work of the six export slots at the end of the file, which differ only in the kind and
// in whether coordinates are asked for.
void SVCW_VelocityPickerWidget::export_echos(const std::string& kind, bool coordinates)
{
    const QString path = Tools_Path::getSaveFileName(this, "ECHOS", "", false);
    if (path.size() <= 2) return;
    // The export runs while the arguments are being evaluated, so the functions have been written,
    // or have failed, before userSaveLanded() is entered with the outcome.
    userSaveLanded(this, VelmoraAppData::root_path_of(path.toStdString()),
                   m_project->currentPickCollection()->export_functions(kind, path.toStdString(), coordinates,
                                                                        m_project->m_grid));
}

// Reads functions of one kind into the current collection, then saves the version and announces
// the change, in that order. A failed read stops at the refusal message, with neither a save nor a
// signal.
void SVCW_VelocityPickerWidget::import_echos(const std::string& kind)
{
    const QString path = Tools_Path::getOpenFileName(this, "ECHOS", "");
    std::cout << "import_echos_icformat " << path.size() << std::endl;
    if (path.size() <= 2) return;
    std::cout << "import_echos_icformat " << path.toStdString() << std::endl;
    if (!m_project->currentPickCollection()->import_echos_icformat(kind, path.toStdString())) {
        importRefused(this, kind, path);
        return;
    }
    // With an inconsistent project the method ends here: what was read stays in the collection in
    // memory, but it is not saved and no message is sent.
    if (!m_project->isConsistent()) return;
    save_current_version();
    // Sent after the save, so a directly connected receiver that reads the stored version finds
    // the new picks. The same number is sent by the SEG-Y import and by clear_empty().
    Q_EMIT m_project->message(11);
}

// Needs two files, the SEG-Y data and its dictionary. Cancelling either dialog returns before the
// collection is touched; after that the steps match import_echos().
void SVCW_VelocityPickerWidget::import_segy_kind(const std::string& kind)
{
    const QString segy = Tools_Path::getOpenFileName(this, "SEGY file", "");
    if (segy.size() <= 2) return;
    const QString dictionary = Tools_Path::getOpenFileName(this, "Dictionary", "");
    if (dictionary.size() <= 2) return;
    if (!m_project->currentPickCollection()->import_segy(kind, VelmoraAppData::root_path_of(segy.toStdString()),
                                                         VelmoraAppData::root_path_of(dictionary.toStdString()))) {
        importRefused(this, kind, segy);
        return;
    }
    if (!m_project->isConsistent()) return;
    save_current_version();
    Q_EMIT m_project->message(11);
}

// These argument-free methods only fix the kind, and for exports the coordinate flag. The kind
// strings are the keys under which the collection holds its functions, so they must match the
// spelling used by pick_count() and the function tables exactly.
void SVCW_VelocityPickerWidget::import_echos_velocity()
{
    std::cout << "import_echos_velocity" << std::endl;
    import_echos("Velocity");
}
void SVCW_VelocityPickerWidget::import_echos_eta()
{
    std::cout << "import_echos_eta" << std::endl;
    import_echos("Eta");
}
void SVCW_VelocityPickerWidget::import_echos_maxoff() { import_echos("MaxOffset"); }
void SVCW_VelocityPickerWidget::import_segy_velocity() { import_segy_kind("Velocity"); }
void SVCW_VelocityPickerWidget::import_segy_eta() { import_segy_kind("Eta"); }
void SVCW_VelocityPickerWidget::import_segy_maxoff() { import_segy_kind("MaxOffset"); }
void SVCW_VelocityPickerWidget::export_echos_velocity_xy() { export_echos("Velocity", true); }
void SVCW_VelocityPickerWidget::export_echos_eta_xy() { export_echos("Eta", true); }
void SVCW_VelocityPickerWidget::export_echos_maxoff_xy() { export_echos("MaxOffset", true); }
void SVCW_VelocityPickerWidget::export_echos_velocity() { export_echos("Velocity", false); }
void SVCW_VelocityPickerWidget::export_echos_eta() { export_echos("Eta", false); }
void SVCW_VelocityPickerWidget::export_echos_maxoff() { export_echos("MaxOffset", false); }

}  // namespace Tarnwick
