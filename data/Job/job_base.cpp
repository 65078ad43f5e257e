/*
 * Keeps one job's status as text entries plus two string lists, and turns them into a message on
 * request. `launch` stores the options, fills the merge entries and calls the derived class's
 * `run`, which reports back through the progress and result functions; the destructor normally
 * sends the closing status. The entries, lists and failure flags share `m_stateMutex`, which is
 * not recursive, so a function that holds it must release it before calling another that locks it.
 * The options record and the details lines are used without that lock.
 */
#include "data/Job/job_base.h"

#include "data/ProgramLogic/ipc_sender.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/pendingfile.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <QCoreApplication>
#include <QHostInfo>

#include <algorithm>
#include <ctime>
#include <iostream>

namespace Tarnwick {

namespace {

// Month first with a two-digit year, so comparing two such texts does not order them by time.
constexpr const char* kDateFormat = "%m/%d/%y %H:%M";
constexpr const char* kModified = "Modified";
// The value of "MergeGeometryModified" at launch: anything but "True" means
// the merge's geometry is unchanged.
constexpr const char* kGeometryUnchanged = "ModelName";
// Said with the reason of an ending signal that came once the job's work
// was whole.
constexpr const char* kWholeBeforeSignal = "its work was whole in the data root before the ending signal took effect";

}  // namespace

std::string date_time_now_text() { return local_time_text(kDateFormat, std::time(nullptr)); }

std::vector<std::string> job_comments(DataStore& record)
{
    if (!record.stringList_exists(JobInfo::Comments)) return {};
    return record.stringList_get(JobInfo::Comments);
}

// Needs no lock, as no other thread can know the object yet, and sends nothing: the first status
// goes out with the first progress call or an explicit send.
Job_Base::Job_Base()
{
    m_info[JobInfo::Status] = JobInfo::Running;
    m_info[JobInfo::HostName] = QHostInfo::localHostName().toStdString();
    m_info[JobInfo::StartDate] = date_time_now_text();
    m_info[JobInfo::Percent] = "0";
    m_info[JobInfo::ElapsedTime] = "0";
    m_info[JobInfo::PID] = std::to_string(QCoreApplication::applicationPid());
    m_info[JobInfo::Type] = JobInfo::Local;
}

Job_Base::~Job_Base()
{
    // `finish` calls no virtual function, which matters here because the derived part of the job
    // is already destroyed. It leaves "Result" as the job set it.
    if (m_finishOnDestroy) finish();
    save_log();
}

void Job_Base::launch(const std::shared_ptr<DataStore>& options)
{
    // The record is shared, not copied: values noted during the run appear in the caller's record
    // too, until `record_replace` puts another in its place.
    m_record = options ? options : std::make_shared<DataStore>();
    DataStore& o = *m_record;
    const std::string merge = o.value_exists(Hdr::Merge_Name) ? o.value_get(Hdr::Merge_Name, "") : "NA";
    std::string model;
    bool modelFound = false;
    // There is no break, so the last key present wins: with both the DelayTime and the AANS key in
    // the record, the AANS value is reported, even if it is empty.
    for (const char* key : {Hdr::ModelName_DelayTime, Hdr::ModelName_VNS, Hdr::ModelName_AANS}) {
        if (!o.value_exists(key)) continue;
        model = o.value_get(key, "");
        modelFound = true;
    }
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_info[JobInfo::Merge_Name] = merge;
        // The data root of the merge: windows of a merge of the same name in
        // another data root leave this job's messages alone.
        if (o.value_exists(Hdr::VelmoraPath)) m_info[JobInfo::VelmoraPath] = o.value_get(Hdr::VelmoraPath, "");
        m_info[Hdr::MergeGeometryModified] = kGeometryUnchanged;
        if (modelFound) m_info[JobInfo::ModelName] = model;
    }
    // Must stay outside the block above, since `info_set` takes the same mutex. An exception from
    // `run` passes through to the caller.
    update_elapsed();
    run();
}

JobRecord Job_Base::record(const JobOptions& declared)
{
    if (!m_record) m_record = std::make_shared<DataStore>();
    return JobRecord(*m_record, declared);
}

const DataStore& Job_Base::record_whole() const
{
    // A constant function cannot create the missing record, so it lends a static empty one.
    // Otherwise the reference points into `m_record`, and is good only while that record is still
    // owned by someone.
    static const DataStore none;
    return m_record ? *m_record : none;
}

void Job_Base::record_note(const std::string& key, const std::string& value)
{
    if (!m_record) m_record = std::make_shared<DataStore>();
    m_record->value_set(key, value);
}

void Job_Base::record_note(const std::string& key, double value)
{
    if (!m_record) m_record = std::make_shared<DataStore>();
    m_record->value_set_double(key, value);
}

void Job_Base::record_note_count(const std::string& key, int64_t value)
{
    if (!m_record) m_record = std::make_shared<DataStore>();
    m_record->value_set_int64(key, value);
}

void Job_Base::record_replace(std::shared_ptr<DataStore> record)
{
    m_record = record ? std::move(record) : std::make_shared<DataStore>();
}

void Job_Base::setCurrent(const std::string& text)
{
    {
        // The inner block ends the lock before `sendStatus`, which locks again to copy the
        // entries; sending inside it would deadlock.
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_info[JobInfo::Current] = text;
        m_info[JobInfo::ElapsedTime] = m_clock.elapsed_text();
    }
    sendStatus();
}

void Job_Base::setPercent(double percent)
{
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // The value is written as given, with six decimals: 12.5 becomes "12.500000", whereas the
        // start and end values are the plain texts "0" and "100".
        m_info[JobInfo::Percent] = format_c("%f", percent);
        m_info[JobInfo::ElapsedTime] = m_clock.elapsed_text();
    }
    sendStatus();
}

void Job_Base::setJobName(const std::string& name)
{
    info_set(JobInfo::JobName, name);
    sendStatus();
}

void Job_Base::closeRecord()
{
    // One lock covers all five entries, so no status can show "Finished" with an old percentage.
    // "Result" is untouched: a failed job also ends with "Status" "Finished".
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_info[JobInfo::Current] = "";
    m_info[JobInfo::EndDate] = date_time_now_text();
    m_info[JobInfo::Percent] = "100";
    m_info[JobInfo::ElapsedTime] = m_clock.elapsed_text();
    m_info[JobInfo::Status] = JobInfo::Finished;
}

void Job_Base::finish()
{
    closeRecord();
    sendStatus();
}

void Job_Base::sendFailedStatus()
{
    // Set before `finish`, so that the closing message already carries the failure.
    info_set(JobInfo::Result, JobInfo::Failed);
    finish();
}

std::shared_ptr<DataStore> Job_Base::statusRecord() const
{
    std::map<std::string, std::string> info;
    std::vector<std::string> modified;
    std::vector<std::string> comments;
    {
        // The three copies are taken under one lock and so belong to the same moment; the record
        // is built and sent from them without holding up other threads.
        std::lock_guard<std::mutex> lock(m_stateMutex);
        info = m_info;
        modified = m_modified;
        comments = m_comments;
    }
    auto record = std::make_shared<DataStore>();
    for (const auto& [key, value] : info)
        if (!key.empty()) record->value_set(key, value);
    if (!modified.empty()) record->stringList_set(kModified, modified);
    record->stringList_set(JobInfo::Comments, comments);
    return record;
}

void Job_Base::sendStatus() { IPC_Sender::instance()->send_jobUpdate(statusRecord()); }

void Job_Base::info_set(const std::string& key, const std::string& value)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    // A job whose save failed, or that is being ended, did not do its work,
    // whatever it says later.
    const bool failedForGood = m_saveFailed || (m_terminated && !m_workWhole);
    // The condition covers both tests, so only "Result" is overridden: after a failed save,
    // "Success" is stored as "Failed" while a "Percent" of "50" goes in unchanged. Work that
    // becomes whole lifts the block of a signal, but not that of a failed save.
    m_info[key] = key == JobInfo::Result && failedForGood ? std::string(JobInfo::Failed) : value;
}

std::string Job_Base::info_get(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    // Looked up with `find`, so asking for an absent key adds no empty entry to later status
    // messages.
    const auto it = m_info.find(key);
    return it == m_info.end() ? std::string() : it->second;
}

std::map<std::string, std::string> Job_Base::info() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_info;
}

void Job_Base::update_elapsed() { info_set(JobInfo::ElapsedTime, m_clock.elapsed_text()); }

void Job_Base::result_success() { info_set(JobInfo::Result, JobInfo::Success); }

void Job_Base::result_nothing_to_do(const std::string& why) { result_failed("nothing to do: " + why); }

void Job_Base::result_terminated(const std::string& reason)
{
    bool whole = false;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // The first signal wins; later calls add no comment and change no reason.
        if (m_terminated) return;
        m_terminated = true;
        m_terminationReason = reason;
        // Read under the same lock that sets the flag, so a concurrent `result_work_whole` falls
        // clearly before or after this signal.
        whole = m_workWhole;
    }
    if (!whole) return result_failed(reason);
    std::cout << reason << std::endl;
    comment_add(reason + "; " + kWholeBeforeSignal);
}

void Job_Base::result_work_whole()
{
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // Must be set before `result_success` below: for a job already signalled, `info_set` would
        // otherwise turn "Success" into "Failed".
        m_workWhole = true;
        // The signal came while the work was finishing: its reason, said
        // as a failure, now says that what it left is whole.
        const auto said = std::find(m_comments.begin(), m_comments.end(), m_terminationReason);
        if (m_terminated && said != m_comments.end()) *said += std::string("; ") + kWholeBeforeSignal;
    }
    result_success();
}

bool Job_Base::workWhole() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_workWhole;
}

bool Job_Base::terminated() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_terminated;
}

bool Job_Base::pending_accepted(const PendingFile& pending, const std::string& who)
{
    if (pending.ok()) return true;
    // The two branches differ in strength: `save_failed` fixes the result for good, while a
    // refusal goes through `result_failed`, which a later `result_success` can replace.
    if (pending.refusal().empty()) save_failed(pending.target());
    else result_failed(who + " " + pending.refusal() + "; nothing written");
    return false;
}

void Job_Base::save_failed(const RootPath& path)
{
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // Written directly because `info_set` would lock the held mutex again. Repeated failures
        // set the result again, but keep the first path and add no second comment.
        m_info[JobInfo::Result] = JobInfo::Failed;
        if (m_saveFailed) return;
        m_saveFailed = true;
        m_saveFailure = path;
    }
    // Asked now, while the folder is as the failed save left it. A save
    // that was given a path that names nothing was given the path of a
    // look-up that refused it, or refused a link out of the data root: that
    // link is why.
    const std::string link = path.valid() ? std::string() : VelmoraAppData::link_refusal_last();
    if (!link.empty()) {
        result_failed("Could not save: " + link + "; the job's results are incomplete");
        return;
    }
    const std::string reason =
        path.valid() ? ": " + VelmoraFileSystem::instance().failure_reason(path) : std::string();
    result_failed("Could not save " + saveFailureText() + reason + "; the job's results are incomplete");
}

bool Job_Base::save_check(bool saved, const RootPath& path)
{
    if (!saved) save_failed(path);
    return saved;
}

bool Job_Base::saveFailed() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_saveFailed;
}

RootPath Job_Base::saveFailure() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_saveFailure;
}

std::string Job_Base::saveFailureText() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (!m_saveFailed) return std::string();
    return m_saveFailure.valid() ? m_saveFailure.text() : std::string("(unnamed file)");
}

void Job_Base::result_failed(const std::string& reason)
{
    // The comment is stored before the result, so a status sent from another thread in between
    // does not show this failure without its reason. Nothing is sent or stopped here: the caller
    // has to return from its work itself.
    std::cout << reason << std::endl;
    comment_add(reason);
    info_set(JobInfo::Result, JobInfo::Failed);
}

void Job_Base::modified_add(const std::string& column)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_modified.push_back(column);
}

void Job_Base::comment_add(const std::string& comment)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_comments.push_back(comment);
}

std::vector<std::string> Job_Base::modified() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_modified;
}

std::vector<std::string> Job_Base::comments() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_comments;
}

void Job_Base::log_value(const std::string& label, int64_t value, bool save)
{
    // The cast makes the argument match "%lld" on platforms where `int64_t` is a plain `long`.
    m_detailsLines.push_back(format_c("%s:    %lld", label.c_str(), static_cast<long long>(value)));
    if (save) save_log();
}

void Job_Base::log_time(const std::string& text, bool timeStamp, bool blankLine, bool save)
{
    if (blankLine) m_detailsLines.emplace_back(" ");
    if (timeStamp) m_detailsLines.push_back(time_now_string());
    m_detailsLines.push_back(text);
    if (save) save_log();
}

void Job_Base::save_log()
{
    // Each save writes the whole list again, so a job logging many lines does better to pass
    // `save` as false for most of them; the destructor saves what remains.
    if (m_detailsLines.empty() || !m_detailsPath.valid()) return;
    // The details are the job's log: its outcome is in its record, whether
    // or not they land (the file layer reports a failure).
    static_cast<void>(
        VelmoraFileSystem::instance().text_save(m_detailsPath, m_detailsLines));
}

bool Job_Base::option_required(const std::string& key, std::string& value, const std::string& who)
{
    // A job without a record is treated like a record without the key. Clearing `value` keeps an
    // earlier content from being taken for the option.
    if (m_record && m_record->value_get_required(key, value)) return true;
    value.clear();
    result_failed(who + ": the record names no " + key);
    return false;
}

}  // namespace Tarnwick
