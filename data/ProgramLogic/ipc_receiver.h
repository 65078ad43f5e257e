#pragma once

#include "data/Shared/rootpath.h"

#include <QFileSystemWatcher>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QUdpSocket;

namespace Tarnwick {

class Buffer;
class DataStore;
class IPC_Sender;

// Watches the "IPC" folder of every data root of the user's list and hands on
// each new message file once, as a `message` signal. Files present when a
// folder is first watched are old messages and are not handed on. Hidden
// files (a writer's temporary name), lock files and symbolic links are never
// messages. In the one process whose `m_cleanup` is set (the launcher window)
// it deletes message files older than five seconds every five seconds.
//
// A file that cannot be read while it still exists counts one read failure;
// after five failures no message file is read any more.
class IPC_FileSystemMonitor : public QObject {
    Q_OBJECT
public:
    // Watches the data roots of the application data's list.
    explicit IPC_FileSystemMonitor(QObject* parent = nullptr);
    // Watches the given data roots (those that exist).
    IPC_FileSystemMonitor(const std::vector<std::string>& dataRoots, QObject* parent);

    std::vector<std::string> watchedFolders() const;
    int64_t readFailures();
    // The clock of the clean-up (milliseconds since the Unix epoch).
    void setClock(std::function<int64_t()> clock);

    // Set by the launcher window only.
    bool m_cleanup = false;

    static constexpr int kMaxReadFailures = 5;
    static constexpr int64_t kMaxAgeMs = 5000;

Q_SIGNALS:
    void message(std::shared_ptr<Buffer> buffer);

public Q_SLOTS:
    void handleTimer();
    void handlePathChanged(const QString& path);
    void handleFileChanged(const QString& path);

private:
    void watch(const std::vector<std::string>& dataRoots);

    std::recursive_mutex m_mutex;
    QTimer m_timer;
    QFileSystemWatcher m_watcher;
    // Per watched folder (by the text the watcher names it by): its path and
    // the names already handed on.
    struct Watched {
        RootPath place;
        std::map<std::string, bool> names;
    };
    std::map<std::string, Watched> m_knownFiles;
    int64_t m_readFailures = 0;
    std::function<int64_t()> m_clock;
};

// Where the lines about messages heard from other processes go (a job's
// update dropped, a finished job's message handled by a window): on a
// machine where others run jobs they come by the hundred thousand, so they
// reach standard output only when the environment variable `kIpcLogVariable`
// is set to anything but "" or "0" (read once per process), and go nowhere
// otherwise. What a user must know is shown in the windows.
inline constexpr const char* kIpcLogVariable = "VELMORA_IPC_LOG";
std::ostream& ipc_log();

// The process-wide message receiver. It hears every UDP datagram on port
// 45454 (its own process's included) and every new message file, and re-emits
// each valid message as one signal; it does not filter, listeners filter by
// "HostName", "PID" or "Merge_Name". Once a second it judges whether UDP works
// and writes the verdict into the sender's `m_udpOk`, which switches the
// sender's file fallback. The judge is the sender's own probe (the ping it
// broadcasts every second): UDP is silent once a probe of this process has
// waited five seconds without being heard back. Other processes' datagrams
// decide nothing, so a machine where nobody else broadcasts is not silent,
// and nothing is judged before a probe has gone out.
//
// Datagrams and message files come from outside: they are read with bounds
// and a bad one is counted and dropped without a report.
//
// Each socket is read only when it says it has datagrams (its own readyRead),
// at most `kDatagramsPerCall` at a time; what is left makes it say so again.
// The records read wait in a queue and are handed to the listeners from the
// event loop, `kRecordsPerCall` at a time, never from inside a socket's
// notification: a listener that opens a modal box then cannot stop a socket's
// notifications. The queue holds at most `kMaxPendingRecords`; in a flood the
// oldest are dropped (`droppedRecordCount`), so that the newest message is
// always heard and a flood costs the window bounded work.
class IPC_Receiver : public QObject {
    Q_OBJECT
public:
    // The process-wide receiver, built on the first call; make that call from
    // the main thread, where all its slots then run.
    static IPC_Receiver* instance();

    // Binds to `port` (0 for a free one) in shared mode, on the addresses of
    // IPC::listenAddresses(); a failure is printed and leaves the receiver
    // deaf to UDP. `dataRoots` given: the monitor
    // watches those instead of the application data's list.
    explicit IPC_Receiver(uint16_t port = 45454, QObject* parent = nullptr);
    IPC_Receiver(uint16_t port, const std::vector<std::string>& dataRoots, QObject* parent);
    ~IPC_Receiver() override;

    // The sender whose `m_udpOk` the health check writes (the process-wide one
    // unless set) and the clock of the health check.
    void setSender(IPC_Sender* sender);
    void setClock(std::function<int64_t()> clock);

    uint16_t boundPort() const;
    // The addresses the receiver's sockets are bound to.
    std::vector<QHostAddress> boundAddresses() const;
    int64_t lastReceiveTime();
    int32_t shortDatagramCount();
    int32_t badDatagramCount();
    int64_t droppedRecordCount();
    // Records read and not yet handed on.
    size_t pendingRecordCount();
    uint64_t receiveBufferLength();
    IPC_FileSystemMonitor* fileSystemMonitor() { return m_monitor.get(); }

    // Dispatches one message record to its signal.
    void handleDataStore(std::shared_ptr<DataStore> ds);

    int32_t m_pid;
    // Falls of UDP from working to silent: probes of this process not heard
    // back within kSilenceMs.
    int64_t m_dropouts = 0;

    static constexpr uint64_t kReceiveBufferSize = 20000;
    // Datagrams taken per call; the rest wait for a queued call, so that a
    // flood of messages never starves the event loop (timers, painting).
    static constexpr int kDatagramsPerCall = 256;
    void setDatagramsPerCall(int count);
    static constexpr int kRecordsPerCall = 256;
    static constexpr size_t kMaxPendingRecords = 4096;
    static constexpr int64_t kSilenceMs = 5000;

Q_SIGNALS:
    void ipc_mpi_test_ok();
    void ipc_ping_test(std::shared_ptr<DataStore> ds);
    void ipc_ping(int64_t pingCount);
    void ipc_message();
    void ipc_jobupdate(std::shared_ptr<DataStore> ds);
    void ipc_jobfinished(std::shared_ptr<DataStore> ds);
    void ipc_databaseMod(std::shared_ptr<DataStore> ds);
    void ipc_mergeGeometryUpdated(const std::string& merge);
    void ipc_mergeCreated(const std::string& merge, const std::string& path);
    void ipc_datasetsCreated();
    void ipc_dxdy_created(const std::string& merge);
    void ipc_offset_created(const std::string& merge);
    void ipc_line(double x1, double y1, double x2, double y2);

public Q_SLOTS:
    void handleTimer();
    // Reads what both sockets hold (up to the budget per call) and hands on
    // every record waiting, at once; for callers that want the datagrams
    // taken now.
    void processPendingDatagrams();
    void handleFileMonitor(std::shared_ptr<Buffer> buffer);
    // Hands on up to `kRecordsPerCall` waiting records; queues itself again
    // while records wait.
    void dispatchPending();

private:
    void build(uint16_t port, const std::vector<std::string>* dataRoots);
    // Checks and reads one message into the queue; false when it is not a
    // whole, sound record. `datagram`: it came by UDP (not as a file).
    bool take(const std::shared_ptr<Buffer>& bytes, bool datagram);
    // The readyRead of one socket.
    void handleReadyRead(QUdpSocket* socket);
    // Reads up to `budget` datagrams of one socket; false when it stopped at
    // the budget with datagrams left.
    bool drain(QUdpSocket* socket, int& budget);
    void queueDispatch();
    int64_t now() const;

    int64_t m_lastReceiveTime = 0;
    // The sender's probe count when a probe of this process was last heard,
    // and since when (the first health check that saw them) probes sent
    // after it have waited; -1 while none waits.
    int64_t m_probesSentWhenHeard = 0;
    int64_t m_probeWaitSince = -1;
    std::string m_hostName;
    int32_t m_shortDatagrams = 0;
    int32_t m_badDatagrams = 0;
    int64_t m_droppedRecords = 0;
    int m_datagramsPerCall = kDatagramsPerCall;
    bool m_dispatchQueued = false;
    std::deque<std::shared_ptr<DataStore>> m_pending;
    std::recursive_mutex m_mutex;
    QUdpSocket* m_socket = nullptr;
    // Loopback only: the socket of the loopback broadcast address, on the
    // same port.
    QUdpSocket* m_broadcastSocket = nullptr;
    std::shared_ptr<Buffer> m_receiveBuffer;
    QTimer m_timer;
    std::unique_ptr<IPC_FileSystemMonitor> m_monitor;
    IPC_Sender* m_sender = nullptr;
    std::function<int64_t()> m_clock;
};

}  // namespace Tarnwick
