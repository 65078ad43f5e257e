#pragma once

// Helpers of the job tests: a listener that keeps every message broadcast on
// loopback to the message port, and small file helpers.

#include "tests/data/ProgramLogic/ipc_testsupport.h"
#include "tests/tools/foldersnapshot.h"
#include "tests/tools/testsupport.h"

#include "data/ProgramLogic/ipc_sender.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUdpSocket>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Test {

inline std::string eventOf(DataStore& record) { return record.value_get("Event_Type", ""); }

// Bound to the message port in shared mode, like every process of the
// system; keeps the sound records, in the order they arrived. Other processes
// of the machine may broadcast too: filter with `from`.
class MessageLog {
public:
    MessageLog()
    {
        m_socket.bind(QHostAddress::AnyIPv4, IPC::kPort, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint);
        // Every process of a parallel test run broadcasts here: room for a
        // burst while the test is busy elsewhere.
        m_socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 8 << 20);
    }
    // Waits for the process to end, reading the datagrams and serving events
    // all the while, so that a long job's messages are lost neither to this
    // socket's buffer nor to a receiver's in this process. The limit is the
    // child's work, not the clock (waitForChildWork): false when it has used
    // `cpuMs` of CPU time, or none for a minute, without ending.
    bool waitForFinished(QProcess& process, int cpuMs)
    {
        return waitForChildWork(process, cpuMs, [this] {
            QCoreApplication::processEvents();
            read();
        });
    }
    bool bound() const { return m_socket.state() == QAbstractSocket::BoundState; }

    // Reads what is queued, but at most a batch: while the machine's other
    // processes broadcast faster than this one reads, a read to the end would
    // never return, and its caller would test for the message it waits for
    // (and its deadline) only once the stream stops.
    void read()
    {
        for (int n = 0; n < kBatch && m_socket.hasPendingDatagrams(); ++n) {
            QByteArray bytes(static_cast<int>(m_socket.pendingDatagramSize()), '\0');
            m_socket.readDatagram(bytes.data(), bytes.size());
            if (auto record = recordOf(bytes)) m_records.push_back(record);
        }
    }
    // Reads every message sent before the call by this process and by the
    // processes that have ended, however loaded the machine: a datagram is
    // queued at this socket while its send call runs, in the order sent. So
    // this process sends a test ping of its own and reads on, serving
    // events, until that arrives. False only when the ping was lost (after
    // `ms`).
    bool catchUp(int ms = 120000)
    {
        static int32_t next = 700000000;
        const int32_t count = next++;
        const std::string pid = std::to_string(QCoreApplication::applicationPid());
        IPC_Sender::instance()->send_pingTest(count);
        size_t scanned = m_records.size();
        return waitUntil(
            [&] {
                read();
                for (; scanned < m_records.size(); ++scanned) {
                    DataStore& r = *m_records[scanned];
                    if (eventOf(r) == "PingTest" && r.value_get("PID", "") == pid &&
                        r.value_get_int("Count", -1) == count)
                        return true;
                }
                return false;
            },
            ms);
    }
    // The messages whose record passes `keep` among all that were sent before
    // the call by this process and by the processes that have ended, from
    // the `first` heard on (`heard`).
    template <class Keep>
    std::vector<std::shared_ptr<DataStore>> sentSoFar(Keep keep, size_t first = 0)
    {
        catchUp();
        return from(keep, 0, 0, first);
    }
    // How many messages were heard so far (those waiting read first): a
    // process started now sends none before them. Process ids come round
    // again, so a run that reads by id counts from here.
    size_t heard()
    {
        read();
        return m_records.size();
    }
    // The job messages of one process id that were sent before the call.
    std::vector<std::shared_ptr<DataStore>> sentSoFarByPid(int64_t pid)
    {
        catchUp();
        return fromPid(pid, 0, 0);
    }

    // The messages whose record passes `keep` (from the `first` heard on),
    // after serving events until `count` of them arrived or `ms` passed.
    template <class Keep>
    std::vector<std::shared_ptr<DataStore>> from(Keep keep, size_t count, int ms = 5000, size_t first = 0)
    {
        std::vector<std::shared_ptr<DataStore>> kept;
        waitUntil(
            [&] {
                read();
                kept.clear();
                for (size_t i = first; i < m_records.size(); ++i)
                    if (keep(*m_records[i])) kept.push_back(m_records[i]);
                return kept.size() >= count;
            },
            ms);
        return kept;
    }
    // The job messages of one process id (every process also pings).
    std::vector<std::shared_ptr<DataStore>> fromPid(int64_t pid, size_t count, int ms = 5000)
    {
        const std::string text = std::to_string(pid);
        return from(
            [&](DataStore& r) {
                return r.value_get("PID", "") == text && r.value_get("Event_Type", "").rfind("Event_Job", 0) == 0;
            },
            count, ms);
    }

    // How a batch job started detached in this data root was seen to end.
    struct JobEnd {
        bool ended = false;
        // Its "Event_JobFinished" message, when that arrived.
        std::shared_ptr<DataStore> message;
        // What was seen, for a failure message: the summary's path, or what
        // is known of a job that did not end.
        std::string seen;
    };
    // Waits up to `ms` for the job of `className` whose record holds `key` =
    // `value` to end: its "Event_JobFinished" message, or the summary that the
    // job saves in the job files folder just before it sends that message.
    // Every process of the machine shares the port, and a socket whose
    // buffer is full drops a datagram without a word; the summary stays. The
    // wait goes on for the message a moment after the summary, as a job sends
    // it right after.
    JobEnd jobEnd(const std::string& className, const std::string& key, const std::string& value, int ms)
    {
        JobEnd end;
        const auto finished = [&](DataStore& r) {
            if (eventOf(r) != "Event_JobFinished") return false;
            const auto job = r.tree_get("JobData");
            return job && job->value_get("ClassName", "") == className && job->value_get(key, "") == value;
        };
        QElapsedTimer clock;
        clock.start();
        qint64 summarySeenAt = -1;
        qint64 lastLook = -1000;
        size_t scanned = 0;
        waitUntil(
            [&] {
                read();
                for (; scanned < m_records.size(); ++scanned)
                    if (finished(*m_records[scanned])) {
                        end.message = m_records[scanned];
                        return true;
                    }
                if (summarySeenAt >= 0) return clock.elapsed() - summarySeenAt > 1000;
                if (clock.elapsed() - lastLook < 100) return false;
                lastLook = clock.elapsed();
                end.seen = jobSummary(className, key, value);
                if (!end.seen.empty()) summarySeenAt = clock.elapsed();
                return false;
            },
            ms);
        end.ended = end.message || !end.seen.empty();
        if (end.message) end.seen = "the message";
        else if (!end.ended) end.seen = notEndedText(className);
        return end;
    }

private:
    // The path of the summary of an ended job of `className` whose record
    // holds `key` = `value`; empty when there is none. A job takes its
    // summary's name, empty, when it starts and saves it whole at its end.
    static std::string jobSummary(const std::string& className, const std::string& key, const std::string& value)
    {
        VelmoraFileSystem& fs = VelmoraFileSystem::instance();
        const RootPath folder = VelmoraAppData::instance().jobFiles_path_get();
        std::vector<std::string> names;
        fs.file_list(folder, ".txt", names);
        const std::string wanted = "VALUE: " + key + " = " + value;
        for (const auto& name : names) {
            if (name.rfind(className + "_", 0) != 0) continue;
            std::vector<std::string> lines;
            const RootPath path = folder.child(name);
            fs.text_read(path, lines, true);
            if (lines.empty() || lines[0] != className) continue;
            for (const auto& line : lines)
                if (line == wanted) return path.text();
        }
        return std::string();
    }

    // What is known of a job that did not end: a child that started has
    // taken (and removed) its execution record from the data root.
    static std::string notEndedText(const std::string& className)
    {
        std::vector<std::string> left;
        VelmoraFileSystem::instance().file_list(VelmoraAppData::instance().velmoraPath().path(),
                                                ".data", left);
        std::string text = "no message and no summary of " + className + "; execution records not taken:";
        for (const auto& name : left)
            if (VelmoraAppData::executionData_launchName_valid(name)) text += " " + name;
        return text;
    }

    static constexpr int kBatch = 256;

    QUdpSocket m_socket;
    std::vector<std::shared_ptr<DataStore>> m_records;
};

inline std::vector<std::string> linesOf(const std::string& path)
{
    std::vector<std::string> lines;
    VelmoraFileSystem::instance().text_read(VelmoraAppData::root_path_of(path), lines, true);
    return lines;
}

// The names of the files in a folder; empty when the folder is missing.
inline std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    VelmoraFileSystem::instance().file_list(VelmoraAppData::root_path_of(folder), "", names);
    return names;
}

// Makes every whole-file save of `file` fail in this process, whoever runs
// it (root too): the hidden sibling the save writes first is taken by a
// folder. Removed again by `unblockSaves`.
inline std::string saveBlocker(const std::string& file)
{
    const QFileInfo info(QString::fromStdString(file));
    return (info.absolutePath() + "/." + info.fileName() + ".tmp" +
            QString::number(QCoreApplication::applicationPid()))
        .toStdString();
}
inline bool blockSaves(const std::string& file)
{
    const QString blocker = QString::fromStdString(saveBlocker(file));
    return QDir().mkpath(blocker + "/taken");
}
inline void unblockSaves(const std::string& file)
{
    QDir(QString::fromStdString(saveBlocker(file))).removeRecursively();
}

}  // namespace Tarnwick::Test
