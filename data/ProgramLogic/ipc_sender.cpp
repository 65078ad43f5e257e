/*
 * Builds messages for other processes and sends them as UDP datagrams, with files in a data root's
 * message folder as the second way. The send_ methods fill one shared record, send_dataStore
 * stamps it with host, process and application name and serializes it into one shared buffer, and
 * the virtual send of the subclass carries those bytes out. QtUDP_Sender turns to its QtFSM_Sender
 * member when m_udpOk is false or a message is too large for a datagram. Locks are taken in one
 * order: m_mutex, then the transport's own mutex. The last part finds message folders and checks
 * paths against the list of data roots.
 */
#include "data/ProgramLogic/ipc_sender.h"

#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <QDateTime>
#include <QHostInfo>
#include <QThread>
#include <QThreadStorage>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <cstdlib>
#include <iostream>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace Tarnwick {

namespace {

int32_t processId()
{
#ifdef _WIN32
    return static_cast<int32_t>(_getpid());
#else
    return static_cast<int32_t>(::getpid());
#endif
}

// The destination of broadcasts: the IPv4 broadcast address unless the
// environment names another (tests use loopback).
QHostAddress defaultDestination()
{
    // An empty variable counts as unset. Text that does not parse as an IP address, a host name
    // for example, falls through to broadcast.
    const char* configured = std::getenv("VELMORA_IPC_ADDRESS");
    if (configured && *configured) {
        const QHostAddress address(QString::fromLatin1(configured));
        if (!address.isNull()) return address;
    }
    return QHostAddress(QHostAddress::Broadcast);
}

// One socket for each thread other than the sender's own, made on its first
// send in that thread and deleted by Qt in that thread when it ends.
QUdpSocket* threadSocket()
{
    static auto* const sockets = new QThreadStorage<QUdpSocket*>();  // outlives every thread
    if (!sockets->hasLocalData()) sockets->setLocalData(new QUdpSocket());
    return sockets->localData();
}

}  // namespace

// Wall clock time, which can jump backwards; nextStamp guards against that.
int64_t IPC::now_ms() { return QDateTime::currentMSecsSinceEpoch(); }

// The first entry is also the address QtUDP_Sender binds its own socket to, so the list must never
// be empty.
std::vector<QHostAddress> IPC::listenAddresses()
{
    const QHostAddress destination = defaultDestination();
    if (!destination.isLoopback() || destination.protocol() != QAbstractSocket::IPv4Protocol)
        return {QHostAddress(QHostAddress::AnyIPv4)};
    // A socket bound to 127.0.0.1 hears neither the network nor the loopback
    // broadcast address; one bound to that address hears its broadcasts.
    std::vector<QHostAddress> addresses{QHostAddress(QHostAddress::LocalHost)};
    if (destination != addresses.front()) addresses.push_back(destination);
    return addresses;
}

// ---- IPC_Sender ---------------------------------------------------------------------

IPC_Sender* IPC_Sender::instance()
{
    // Never deleted: the sender lives until the process ends, past the
    // application object.
    static IPC_Sender* const sender = new QtUDP_Sender();
    // The thread that makes the first call owns the sender's socket and timer, so it must run an
    // event loop or no periodic ping goes out.
    return sender;
}

// Record and buffer are made once and reused by each message, which is why filling and sending
// happen under m_mutex.
IPC_Sender::IPC_Sender(QObject* parent)
    : QObject(parent),
      m_record(std::make_shared<DataStore>()),
      m_buffer(std::make_shared<Buffer>(4096)),
      m_pid(processId()),
      m_hostName(QHostInfo::localHostName().toStdString())
{
}

IPC_Sender::~IPC_Sender() = default;

void IPC_Sender::sendJob(const char* eventType, const std::shared_ptr<DataStore>& job)
{
    // Held from the first field to the end of the send, so that two threads cannot mix their
    // fields in m_record. The mutex must be recursive because send_dataStore locks it again.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!job) return;
    // Written into the caller's own job, which therefore keeps the host name after the call.
    job->value_set(JobInfo::HostName, m_hostName);
    m_record->value_set(Hdr::Event::Event_Type, eventType);
    // The passwords must go here: send_dataStore serializes m_record as it stands and strips only
    // other records.
    m_record->tree_set(IPC::JobData, job->clone_without_passwords());
    send_dataStore(m_record);
}

void IPC_Sender::send_jobStarted(const std::shared_ptr<DataStore>& job) { sendJob(IPC::Event_JobStarted, job); }

void IPC_Sender::send_jobUpdate(const std::shared_ptr<DataStore>& job)
{
    sendJob(Hdr::Event::Event_JobUpdate, job);
}

void IPC_Sender::send_jobFinished(const std::shared_ptr<DataStore>& job) { sendJob(IPC::Event_JobFinished, job); }

void IPC_Sender::send_mergeCreated(const std::string& merge, const std::string& path)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_record->value_set(Hdr::Event::Event_Type, IPC::Event_MergeCreated);
    m_record->value_set(Hdr::Merge_Name, merge);
    m_record->value_set(Hdr::VelmoraPath, path);
    send_dataStore(m_record);
    std::cout << "IPC_Sender::send_mergeCreated" << std::endl;
}

void IPC_Sender::send_dxdyCreated(const std::string& merge)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_record->value_set(Hdr::Event::Event_Type, IPC::Event_DXDYCreated);
    m_record->value_set(Hdr::Merge_Name, merge);
    send_dataStore(m_record);
    std::cout << "IPC_Sender::send_dxdyCreated" << std::endl;
}

void IPC_Sender::send_offsetCreated(const std::string& merge)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_record->value_set(Hdr::Event::Event_Type, IPC::Event_OffsetCreated);
    m_record->value_set(Hdr::Merge_Name, merge);
    send_dataStore(m_record);
    std::cout << "IPC_Sender::send_offsetCreated" << std::endl;
}

void IPC_Sender::send_line(const std::string& merge, double x1, double y1, double x2, double y2)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_record->value_set(Hdr::Event::Event_Type, IPC::Event_Line);
    m_record->value_set(Hdr::Merge_Name, merge);
    m_record->value_set_double(IPC::X1, x1);
    m_record->value_set_double(IPC::Y1, y1);
    m_record->value_set_double(IPC::X2, x2);
    m_record->value_set_double(IPC::Y2, y2);
    send_dataStore(m_record);
    std::cout << "IPC_Sender::send_line" << std::endl;
}

void IPC_Sender::send_mouseMoveXY(const std::string& merge, double x, double y)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_record->value_set(Hdr::Event::Event_Type, IPC::Event_MouseMoveXY);
    m_record->value_set(Hdr::Merge_Name, merge);
    // The position travels in the same two fields that send_line uses for its first point.
    m_record->value_set_double(IPC::X1, x);
    m_record->value_set_double(IPC::Y1, y);
    send_dataStore(m_record);
}

void IPC_Sender::send_ping(const std::string& className)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_record->value_set(Hdr::Event::Event_Type, IPC::Event_Ping);
    m_record->value_set(IPC::Class, className);
    m_record->value_set_int64(IPC::PingCount, m_pingCount);
    // Raised whether or not the send succeeds. If the count is 7, this message carries 7 and
    // pingCount() then returns 8, the number of the next ping.
    ++m_pingCount;
    send_dataStore(m_record);
}

void IPC_Sender::send_pingTest(int32_t count)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_record->value_set(Hdr::Event::Event_Type, IPC::PingTest);
    m_record->value_set_int(Hdr::Count, count);
    send_dataStore(m_record);
}

int64_t IPC_Sender::pingCount()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_pingCount;
}

std::shared_ptr<DataStore> IPC_Sender::record()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // A copy, so that the caller does not read the record while other threads refill it.
    return m_record->clone();
}

bool IPC_Sender::send_dataStore(std::shared_ptr<DataStore> ds)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!ds) return false;
    // These three fields are set on the record passed in, before any copy is made, so the caller's
    // record carries them afterwards.
    ds->value_set(JobInfo::HostName, m_hostName);
    ds->value_set_int(JobInfo::PID, m_pid);
    ds->value_set(IPC::AppName, m_appName);
    // The message record holds only password-free snapshots; any other record
    // is sent as a copy without its passwords, the caller's own left whole.
    const std::shared_ptr<DataStore> outgoing = ds == m_record ? ds : ds->clone_without_passwords();
    // Serializing starts at the beginning of the reused buffer and leaves the position at the
    // message's end. The transports take their byte count from that position, so the tail of a
    // longer earlier message is not sent.
    m_buffer->m_position = 0;
    outgoing->serialize(m_buffer);
    return send(m_buffer);
}

// ---- QtFSM_Sender -------------------------------------------------------------------

QtFSM_Sender::QtFSM_Sender(QObject* parent) : IPC_Sender(parent) {}

// Gives strictly rising stamps to all file senders of this process, even when the clock stands
// still or goes back. After 1000, a clock at 1000 gives 1001, a clock at 900 then gives 1002, and
// a clock at 1500 gives 1500.
int64_t QtFSM_Sender::nextStamp()
{
    static std::mutex mutex;
    static int64_t last = 0;
    std::lock_guard<std::mutex> lock(mutex);
    last = std::max(IPC::now_ms(), last + 1);
    return last;
}

void QtFSM_Sender::setFolderForTest(const RootPath& folder)
{
    // An invalid folder brings back the current data root's folder.
    std::lock_guard<std::recursive_mutex> lock(m_fsmMutex);
    m_folder = folder;
}

RootPath QtFSM_Sender::folder() const
{
    std::lock_guard<std::recursive_mutex> lock(m_fsmMutex);
    if (m_folder.valid()) return m_folder;
    return IPC::currentFolder();
}

bool QtFSM_Sender::send(std::shared_ptr<Buffer> buffer)
{
    if (!buffer || buffer->length() <= 7) return false;
    // Position 0 means the whole buffer. With length 120, position 0 gives 120 bytes, position 80
    // gives 80 and position 200 is cut to 120.
    const uint64_t count = buffer->position() ? std::min(buffer->position(), buffer->length()) : buffer->length();
    if (count > IPC::kMaxMessageFile) {
        std::cout << "QtFSM_Sender::send message of " << count << " bytes is too large for a message file"
                  << std::endl;
        return false;
    }
    const RootPath messages = folder();
    if (!messages.valid()) return false;
    // Other processes name their files by their own clocks: a name already
    // taken is passed over, so that no other message is replaced.
    RootPath path;
    // Each try takes a higher stamp, so the loop moves on until it meets a free name.
    do path = messages.child(std::to_string(nextStamp()));
    while (VelmoraFileSystem::instance().entry_at(path));
    return VelmoraFileSystem::instance().buffer_save(path, 0, count, buffer, true);
}

void QtFSM_Sender::ping()
{
    // The same order as in a normal send, where m_mutex is already held when folder() locks
    // m_fsmMutex; the reverse order could deadlock with another thread.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::lock_guard<std::recursive_mutex> lockFsm(m_fsmMutex);
    send_ping("QtFSM_Sender");
}

// ---- QtUDP_Sender -------------------------------------------------------------------

QtUDP_Sender::QtUDP_Sender(uint16_t bindPort, QObject* parent)
    : IPC_Sender(parent),
      m_socket(new QUdpSocket(this)),
      m_timer(new QTimer(this)),
      m_address(defaultDestination())
{
    // A failure is ignored (the socket then binds a free port on its first
    // write).
    m_socket->bind(IPC::listenAddresses().front(), bindPort,
                   QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint);
    connect(m_timer, &QTimer::timeout, this, &QtUDP_Sender::handleTimer);
    // One ping a second gives several tries within the receiver's kSilenceMs, so a single lost
    // datagram does not count as silence.
    m_timer->start(1000);
}

QtUDP_Sender::~QtUDP_Sender() = default;

void QtUDP_Sender::setDestination(const QHostAddress& address, uint16_t port)
{
    // Address and port change together, so no send sees a mixed pair. The socket's binding and
    // listenAddresses() are not affected.
    std::lock_guard<std::recursive_mutex> lock(m_udpMutex);
    m_address = address;
    m_port = port;
}

int64_t QtUDP_Sender::numErrors()
{
    std::lock_guard<std::recursive_mutex> lock(m_udpMutex);
    return m_num_errors;
}

// Returns true when the whole datagram was written or the message was saved as a file.
bool QtUDP_Sender::send(std::shared_ptr<Buffer> buffer)
{
    std::lock_guard<std::recursive_mutex> lock(m_udpMutex);
    if (!buffer) return false;
    // The magic number and version checked below take the first 8 bytes. Unlike the file
    // transport, position 0 is an error here.
    if (buffer->length() < 8 || buffer->position() < 8) {
        ++m_num_errors;
        std::cout << "QtUDP_Sender::send m_num_errors " << m_num_errors << std::endl;
        return false;
    }
    if (buffer->getInt32At(0) != DataStore::kMagic || buffer->getInt32At(4) != DataStore::kVersion) {
        ++m_num_errors;
        return false;
    }
    const uint64_t count = std::min(buffer->position(), buffer->length());

    // While nothing is heard, the file transport carries every message too;
    // a message too large for a datagram it carries alone.
    bool filed = false;
    if (!m_udpOk) filed = m_fsm.send(buffer);
    if (count > IPC::kMaxDatagram) {
        // With m_udpOk false the file was already tried above, so it is tried here only in the
        // other case and never twice.
        if (m_udpOk) filed = m_fsm.send(buffer);
        if (!filed) ++m_num_errors;
        return filed;
    }

    // A Qt socket may be used only in the thread it lives in. The datagram goes out even after
    // filing, since pings must be heard over UDP again before m_udpOk can recover.
    QUdpSocket* socket = QThread::currentThread() == m_socket->thread() ? m_socket : threadSocket();
    const qint64 written = socket->writeDatagram(reinterpret_cast<const char*>(buffer->data()),
                                                 static_cast<qint64>(count), m_address, m_port);
    if (written == static_cast<qint64>(count)) return true;
    ++m_num_errors;
    // A failed write returns -1 and so counts two errors; 100 bytes written of 200 count one.
    if (written < 8) ++m_num_errors;
    return filed;
}

void QtUDP_Sender::ping()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::lock_guard<std::recursive_mutex> lockUdp(m_udpMutex);
    send_ping("QtUDP_Sender");
}

// Shares the ping counter with ping(); only the class text differs.
void QtUDP_Sender::handleTimer() { send_ping("ping"); }

void QtUDP_Sender::handleDataSent() {}

}  // namespace Tarnwick

// ---- data roots -------------------------------------------------------------------------

namespace Tarnwick {

namespace {

// Keeps a lone "/" as it is; "/data//" becomes "/data".
std::string withoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

RootPath IPC::folderOf(const DataRoot& dataRoot)
{
    return VelmoraAppData::path_subdir_create(dataRoot, kFolder);
}

RootPath IPC::currentFolder() { return folderOf(VelmoraAppData::instance().velmoraPath()); }

std::vector<std::string> IPC::dataRoots() { return VelmoraAppData::instance().pathList_get(); }

// Compares text only: "/data/a/" matches a listed "/data/a", but "/data/./a" does not, and links
// are not resolved.
bool IPC::isKnownDataRoot(const std::string& path)
{
    if (path.empty()) return false;
    const std::string wanted = withoutTrailingSlash(path);
    for (const auto& root : dataRoots())
        if (!root.empty() && withoutTrailingSlash(root) == wanted) return true;
    return false;
}

// Only builds the text; the decision itself is made by isKnownDataRoot.
std::string IPC::dataRootRefusal(const std::string& who, const std::string& path)
{
    return who + ": refused data root \"" + name_printable(path) +
           "\": it is not one of the known data roots (add it with \"Select VelmoraData directories\" in the "
           "launcher)";
}


}  // namespace Tarnwick
