#include "qt/MergeManager/tabbedwindow.h"

#include "data/Job/job_base.h"
#include "data/ProgramLogic/ipc_receiver.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/finishedjobs.h"
#include "qt/Shared/mergejobs.h"
#include "qt/Shared/tools_qt.h"

#include <QCheckBox>

#include <iostream>

// The window's inter-process slots: the reloads after a finished job of this
// merge on this host, and line messages passed on to the merge's displays.
// A finished-job message only points at a run: the window acts once the
// run's summary in the merge's data root confirms it, tells the outcome the
// summary records (only for a job it started), and opens only what the job
// left on disk.

namespace Tarnwick {

namespace {
bool record_empty(const std::shared_ptr<DataStore>& record)
{
    return !record || (record->value_keys().empty() && record->stringList_keys().empty() &&
                       record->tree_keys().empty() && record->buffer_keys().empty());
}

}  // namespace

void TabbedWindow::ipc_jobfinished(std::shared_ptr<DataStore> record)
{
    ipc_log() << "TabbedWindow::ipc_jobfinished " << std::endl;
    if (record_empty(record)) return;

    const std::string className = record->value_get(Hdr::ClassName, "");
    const std::string geometryModified = record->value_get(Hdr::MergeGeometryModified, "");
    const std::string delayTimeModel = record->value_get("ModelName_DelayTime", "");
    // Only jobs of this merge of this data root on this host: a merge of the
    // same name in another data root (another user's, say) is not ours.
    if (!MergeJobs::finishedHere(record, *m_merge) || !MergeJobs::ranOnThisHost(record)) return;
    // Any process can send such a message: the run must have left its
    // summary, saying the same, in this data root.
    FinishedJobs::JobSummary run;
    if (!MergeJobs::confirmedHere(record, *m_merge, std::string(), &run)) {
        ipc_log() << "TabbedWindow::ipc_jobfinished no summary of such a run of " << name_printable(className)
                  << " in the data root: ignored" << std::endl;
        return;
    }

    const std::vector<std::string> modified =
        record->stringList_exists("Modified") ? record->stringList_get("Modified") : std::vector<std::string>();

    // The job may have made a model, a velocity field or a profile
    // collection: the menus list what is on disk now.
    reload_menus();

    // A job that failed says so, with its reasons, in place of the class's
    // message; one that succeeded adds its warnings to the message. The
    // texts are the job's own as its summary records them, shown as plain
    // text. Only the window that started the job tells its outcome: another
    // window of the merge (another process) follows what the job changed
    // and says nothing.
    const bool failed = run.result == JobInfo::Failed;
    const std::string jobName = className.empty() ? std::string("The job") : className;
    const std::vector<std::string> comments = run.comments;
    const bool started = Tools_Qt::startedHere(*record);
    bool informed = false;
    // One box at a time: the box's own event loop delivers the next messages.
    const auto inform = [&](const char* title, const char* text) {
        informed = true;
        if (!started) return;
        const QString shown = failed ? FinishedJobs::failedText(className, comments)
                                     : QString::fromUtf8(text) + FinishedJobs::commentsText(comments);
        FinishedJobs::show(m_jobBox, this, failed, QString::fromUtf8(title), shown);
    };

    if (className == "Flow_QC") {
        std::cout << "TabbedWindow::ipc_jobfinished  Flow_QC reload " << std::endl;
        m_merge->columns_reload({"NoiseAvg", "NoiseMax", "AmpAvg", "AmpMax"}, false);
        Q_EMIT m_merge->signal_database_modified();
        inform(" ", "QC/Amplitude computation finished");
    } else if (className == "GeometrySort") {
        std::cout << "TabbedWindow::ipc_jobfinished  GeometrySort " << std::endl;
        inform("Sorting finished", "Program will now load new lookup tables");
        setCursor(Qt::WaitCursor);
        m_merge->gather_cache_clear_all();
        m_merge->lookups_random_load_all();
        setCursor(Qt::ArrowCursor);
    } else if (className == "ExecuteFlow_Shot") {
        m_merge->trace_tables_mark_changed();
        inform(" ", "Flow execution finished");
    } else if (className == "CreateShotStationStack" || className == "CreateGeometryStacks") {
        inform(" ", "Shot/station stack finished");
    } else if (className == "PickImport_LinePointPick_Job" || className == "PickImport_XYP_Job") {
        m_merge->trace_tables_mark_changed();
        inform(" ", "Pick import finished");
    } else if (className == "TraceTableModification" && record->tree_exists("PickFold")) {
        const std::string name = record->tree_get("PickFold")->value_get("Name", "");
        std::cout << "TabbedWindow::ipc_jobfinished PickFold " << name << std::endl;
        m_merge->columns_reload({name}, false);
        Q_EMIT m_merge->signal_database_modified();
        inform(" ", "Fold computation finished");
        return;
    } else if (className == "TraceTableModification" || className == "TraceTableModJob") {
        m_merge->trace_tables_mark_changed();
        inform(" ", "Pick modification finished");
    } else if (className == "DelayTimeJob_BigData" || className == "DelayTimeJob_Grid") {
        if (m_merge->delayTime_cached(delayTimeModel)) m_merge->delayTime_reload(delayTimeModel);
        inform("Job finished", "Delay time analysis has finished");
    } else if (className == "GenerateProfileUsingGrid" && !failed) {
        const std::string collection = record->value_get(Hdr::ProfileCollectionName, "");
        const RootPath mergeFolder = VelmoraAppData::merge_path_existing(m_merge->dataRoot(), m_merge->mergeName());
        if (!path_name_valid(collection)) {
            std::cout << "TabbedWindow::ipc_jobfinished refused profile collection name \"" << collection << "\""
                      << std::endl;
        } else if (!mergeFolder.valid() ||
                   !VelmoraFileSystem::instance().dir_exists(mergeFolder.child("ProfileCollections", collection))) {
            // The display would make the collection: only one the job made
            // is opened.
            std::cout << "TabbedWindow::ipc_jobfinished no profile collection \"" << collection << "\"" << std::endl;
        } else {
            auto open = std::make_shared<DataStore>();
            open->value_set(Hdr::ProfileCollectionName, collection);
            add_profile(open);
        }
    }
    // Any other job of this merge speaks only when it failed or warned.
    if (!informed && (failed || !comments.empty())) inform("Job finished", (jobName + " finished").c_str());

    if (modified.empty()) {
        if (geometryModified == "True") {
            std::cout << "TabbedWindow::ipc_jobupdate reload geometry" << std::endl;
            m_merge->columns_reload({}, true);
            Q_EMIT m_merge->signal_database_modified();
        }
        return;
    }
    std::cout << "TabbedWindow::ipc_jobupdate modlist.size() " << modified.size() << std::endl;
    for (const std::string& name : modified) std::cout << "TabbedWindow::ipc_jobupdate load column " << name << std::endl;
    m_merge->columns_reload(modified, false);
    Q_EMIT m_merge->signal_database_modified();
}

void TabbedWindow::ipc_jobupdate(std::shared_ptr<DataStore>) {}

void TabbedWindow::ipc_line(double x1, double y1, double x2, double y2)
{
    if (!m_chkIPC || !m_chkIPC->isChecked()) return;
    m_merge->emit_ipc_line(x1, y1, x2, y2);
}

}  // namespace Tarnwick
