#pragma once

#include "data/Shared/dataroot.h"
#include "data/Shared/rootpath.h"

#include <QHostAddress>
#include <QObject>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QTimer;
class QUdpSocket;

namespace Tarnwick {

class Buffer;
class DataStore;

// Event names and keys of inter-process messages that the shared vocabulary
// (Hdr::Event, JobInfo) does not hold.
namespace IPC {
inline constexpr const char* Event_JobStarted = "Event_JobStarted";
inline constexpr const char* Event_JobFinished = "Event_JobFinished";
inline constexpr const char* Event_MergeCreated = "Event_MergeCreated";
inline constexpr const char* Event_DatasetsCreated = "Event_DatasetsCreated";
inline constexpr const char* Event_DXDYCreated = "Event_DXDYCreated";
inline constexpr const char* Event_OffsetCreated = "Event_OffsetCreated";
inline constexpr const char* Event_Line = "Event_Line";
inline constexpr const char* Event_MouseMoveXY = "Event_MouseMoveXY";
inline constexpr const char* Event_Ping = "Event_Ping";
inline constexpr const char* Event_DatabaseMod = "Event_DatabaseMod";
inline constexpr const char* PingTest = "PingTest";

inline constexpr const char* AppName = "AppName";
inline constexpr const char* JobData = "JobData";
inline constexpr const char* ModData = "ModData";
inline constexpr const char* Class = "Class";
inline constexpr const char* PingCount = "PingCount";
inline constexpr const char* X1 = "X1";
inline constexpr const char* Y1 = "Y1";
inline constexpr const char* X2 = "X2";
inline constexpr const char* Y2 = "Y2";

// The port every process binds and broadcasts to.
inline constexpr uint16_t kPort = 45454;
// The largest payload of one IPv4 UDP datagram.
inline constexpr uint64_t kMaxDatagram = 65507;
// The largest message file that is written or read.
inline constexpr uint64_t kMaxMessageFile = 1024 * 1024;
// The folder of message files in each data root.
inline constexpr const char* kFolder = "IPC";
// Milliseconds since the Unix epoch.
int64_t now_ms();
// The "IPC" folder of a data root, created when missing; names nothing when
// it cannot be made.
RootPath folderOf(const DataRoot& dataRoot);
// The "IPC" folder of the current data root, created when missing.
RootPath currentFolder();
// The user's list of data roots (it always holds the current one).
std::vector<std::string> dataRoots();
// Whether `path` is one of the data roots of the user's list (exact text, a
// trailing "/" ignored). A data root named in a message is used only then.
bool isKnownDataRoot(const std::string& path);
// The refusal of a data root that is not one of them, for `who` (a job or
// the launcher) to report: the root as printable text, why, and where the
// user adds a data root.
std::string dataRootRefusal(const std::string& who, const std::string& path);
// The addresses a receiver binds: any IPv4 address, or, when
// VELMORA_IPC_ADDRESS names a loopback address (as tests, benchmarks and
// fuzz runs set it), 127.0.0.1 and that address, so that nothing from the
// network is heard.
std::vector<QHostAddress> listenAddresses();
}  // namespace IPC

// The process-wide sender of inter-process messages, the base of the two
// transports. Every message is one keyed record: each event operation writes
// its keys into the one message record the sender keeps (keys of earlier
// messages stay and travel along), `send_dataStore` adds "HostName", "PID" and
// "AppName", serialises it and hands the bytes to the transport's `send`.
//
// Job records are stored in the message as a snapshot with every "Password"
// value removed, so that the job may go on changing its own record in its
// thread and no password is ever broadcast.
//
// Any thread may call the event operations; one recursive mutex serialises
// them (the transport's mutex is always taken after it).
class IPC_Sender : public QObject {
    Q_OBJECT
public:
    // The process-wide sender, a QtUDP_Sender built on the first call. Call it
    // first from the main thread: its socket and timer live in that thread.
    static IPC_Sender* instance();

    explicit IPC_Sender(QObject* parent = nullptr);
    ~IPC_Sender() override;

    // ---- events (nothing is sent for a null job record) -----------------------
    void send_jobStarted(const std::shared_ptr<DataStore>& job);
    void send_jobUpdate(const std::shared_ptr<DataStore>& job);
    void send_jobFinished(const std::shared_ptr<DataStore>& job);
    void send_mergeCreated(const std::string& merge, const std::string& path);
    void send_dxdyCreated(const std::string& merge);
    void send_offsetCreated(const std::string& merge);
    void send_line(const std::string& merge, double x1, double y1, double x2, double y2);
    void send_mouseMoveXY(const std::string& merge, double x, double y);
    void send_ping(const std::string& className);
    void send_pingTest(int32_t count);

    int64_t pingCount();
    int32_t pid() const { return m_pid; }
    // A copy of the message record as it stands.
    std::shared_ptr<DataStore> record();

public Q_SLOTS:
    virtual bool isReady() = 0;
    // Completes, serialises and sends one record; false for a null record or
    // when the transport did not send it.
    virtual bool send_dataStore(std::shared_ptr<DataStore> ds);
    // The transport: true when the bytes up to the buffer's cursor went out.
    virtual bool send(std::shared_ptr<Buffer> buffer) = 0;
    virtual void ping() = 0;

public:
    // "Cardovane++", or the launch code in a tool process; set by program entry
    // and by the job launcher.
    std::string m_appName = "not_set";
    // Whether a datagram was heard within the last five seconds; written only by
    // the receiver's health check. While false, every message also goes out as
    // a message file.
    std::atomic<bool> m_udpOk{true};

protected:
    void sendJob(const char* eventType, const std::shared_ptr<DataStore>& job);

    std::recursive_mutex m_mutex;
    std::shared_ptr<DataStore> m_record;
    std::shared_ptr<Buffer> m_buffer;
    int32_t m_pid;
    int64_t m_pingCount = 0;
    std::string m_hostName;
};

// The file transport: each message becomes one file in the current data
// root's "IPC" folder, named by its millisecond time stamp. Within a process no
// name is used twice (a second message in the same millisecond takes the next
// number), and a name that another process's file already holds is passed
// over. The file is written under a hidden name and renamed into place, so a
// watcher never reads a part.
class QtFSM_Sender : public IPC_Sender {
    Q_OBJECT
public:
    explicit QtFSM_Sender(QObject* parent = nullptr);

    // The folder messages are written to: the current data root's "IPC"
    // folder unless a test has set another.
    RootPath folder() const;
    void setFolderForTest(const RootPath& folder);

    // The next file name: max(now, last + 1) milliseconds, process-wide.
    static int64_t nextStamp();

public Q_SLOTS:
    bool isReady() override { return true; }
    // Writes the bytes up to the cursor (the whole array when the cursor is 0);
    // false when there is nothing to write, the message is larger than
    // IPC::kMaxMessageFile or the save failed.
    bool send(std::shared_ptr<Buffer> buffer) override;
    void ping() override;

private:
    mutable std::recursive_mutex m_fsmMutex;
    RootPath m_folder;
};

// The UDP transport every process uses: one datagram per message, broadcast to
// port 45454. While the receiver hears nothing (`m_udpOk` false), and for any
// message too large for one datagram, the message goes out as a message file
// too (or instead).
//
// The socket belongs to the thread that built the sender; a send from any
// other thread goes through a socket of that thread's own (made on its first
// send, deleted when the thread ends), since a Qt socket may be used only from
// its thread, and a queued hand-over to the sender's thread would stall a
// batch job whose main thread runs no event loop.
class QtUDP_Sender : public IPC_Sender {
    Q_OBJECT
public:
    // Binds to `bindPort` (0, a free port, unless given) in shared mode, on
    // the receiver's first address (127.0.0.1 when the destination is on
    // loopback): the socket only writes, so it holds no port that others'
    // datagrams would fill. A bind failure is ignored. The destination is the
    // broadcast address 255.255.255.255, or VELMORA_IPC_ADDRESS when that
    // names an address.
    explicit QtUDP_Sender(uint16_t bindPort = 0, QObject* parent = nullptr);
    ~QtUDP_Sender() override;

    // Tests point the sender at loopback.
    void setDestination(const QHostAddress& address, uint16_t port);
    QHostAddress destinationAddress() const { return m_address; }
    uint16_t destinationPort() const { return m_port; }

    int64_t numErrors();
    QtFSM_Sender& fileSender() { return m_fsm; }

public Q_SLOTS:
    bool isReady() override { return true; }
    // False for a null buffer, fewer than 8 written bytes, a buffer that is
    // not a message, or a datagram the socket did not write whole. A message
    // larger than one datagram goes to the file transport instead.
    bool send(std::shared_ptr<Buffer> buffer) override;
    void ping() override;
    void handleTimer();
    void handleDataSent();

private:
    QUdpSocket* m_socket;
    std::recursive_mutex m_udpMutex;
    int64_t m_num_errors = 0;
    QTimer* m_timer;
    QtFSM_Sender m_fsm;
    QHostAddress m_address;
    uint16_t m_port = IPC::kPort;
};

}  // namespace Tarnwick
