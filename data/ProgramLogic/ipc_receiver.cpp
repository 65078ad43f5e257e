#include "data/ProgramLogic/ipc_receiver.h"

#include "data/ProgramLogic/ipc_sender.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "data/Shared/utilities.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QMetaType>
#include <QUdpSocket>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <set>

#ifdef _WIN32
#include <process.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Tarnwick {

namespace {

// Takes every character and keeps none.
class NoOutput : public std::streambuf {
protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

bool ipcLogAsked()
{
    const char* value = std::getenv(kIpcLogVariable);
    return value && *value && std::strcmp(value, "0") != 0;
}

}  // namespace

std::ostream& ipc_log()
{
    static const bool asked = ipcLogAsked();
    if (asked) return std::cout;
    // Built once and never destroyed: handlers may still write while the
    // process ends.
    static NoOutput* const sink = new NoOutput;
    static std::ostream* const none = new std::ostream(sink);
    return *none;
}

namespace {

const char* kLockSuffix = "_lock";

int32_t processId()
{
#ifdef _WIN32
    return static_cast<int32_t>(_getpid());
#else
    return static_cast<int32_t>(::getpid());
#endif
}

void registerMessageTypes()
{
    // Under the names the signals are declared with, so that string-based and
    // queued connections find them.
    qRegisterMetaType<std::shared_ptr<DataStore>>("std::shared_ptr<DataStore>");
    qRegisterMetaType<std::shared_ptr<Buffer>>("std::shared_ptr<Buffer>");
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<int64_t>("int64_t");
}

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

QString qpath(const std::string& path) { return QString::fromUtf8(path.data(), static_cast<int>(path.size())); }

bool endsWith(const std::string& text, const char* suffix)
{
    const size_t n = std::char_traits<char>::length(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// The number a message file is named with; false for any other name.
bool messageStamp(const std::string& name, int64_t& stamp)
{
    if (name.empty() || name.size() > 18) return false;
    int64_t value = 0;
    for (const char c : name) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    stamp = value;
    return true;
}

// The regular files of a folder, sorted by bytes; hidden files (temporary
// names of writers), symbolic links and names no stored file may have are
// left out.
QStringList regularFiles(const RootPath& place)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    std::vector<std::string> names;
    fs.dir_entries(place, names);
    QStringList files;
    for (const std::string& name : names) {
        if (name.front() == '.' || !path_name_stored(name)) continue;
        const RootPath entry = place.child(name);
        if (!fs.link_at(entry) && fs.plain_file_at(entry)) files << qpath(name);
    }
    return files;
}

// When the entry (itself, a link not followed) was last modified, in ms
// since the epoch; -1 when nothing is there.
int64_t modifiedMs(const RootPath& entry)
{
    const int fd = VelmoraFileSystem::instance().descriptor_open(entry, O_PATH | O_NOFOLLOW);
    if (fd < 0) return -1;
    struct stat info {};
    const bool seen = ::fstat(fd, &info) == 0;
    ::close(fd);
    return seen ? static_cast<int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000 : -1;
}

}  // namespace

// ---- IPC_FileSystemMonitor ----------------------------------------------------------------

IPC_FileSystemMonitor::IPC_FileSystemMonitor(QObject* parent) : QObject(parent) { watch(IPC::dataRoots()); }

IPC_FileSystemMonitor::IPC_FileSystemMonitor(const std::vector<std::string>& dataRoots, QObject* parent)
    : QObject(parent)
{
    watch(dataRoots);
}

void IPC_FileSystemMonitor::watch(const std::vector<std::string>& dataRoots)
{
    registerMessageTypes();
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        for (const auto& root : dataRoots) {
            VelmoraFileSystem& fs = VelmoraFileSystem::instance();
            if (root.empty()) continue;
            const DataRoot dataRoot = VelmoraAppData::data_root(root);
            if (!fs.dir_exists(dataRoot.path())) continue;
            const RootPath place = IPC::folderOf(dataRoot);
            const QString folder = QDir::cleanPath(qpath(place.text()));
            if (!fs.dir_exists(place) || m_knownFiles.count(utf8(folder))) continue;
            // What is there already was sent before this process listened.
            Watched& watched = m_knownFiles[utf8(folder)];
            watched.place = place;
            for (const QString& name : regularFiles(place)) watched.names[utf8(name)] = true;
            m_watcher.addPath(folder);
        }
    }
    connect(&m_timer, &QTimer::timeout, this, &IPC_FileSystemMonitor::handleTimer);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &IPC_FileSystemMonitor::handlePathChanged);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &IPC_FileSystemMonitor::handleFileChanged);
    m_timer.start(5000);
    std::cout << "IPC_FileSystemMonitor m_timer.start(5000) " << std::endl;
}

std::vector<std::string> IPC_FileSystemMonitor::watchedFolders() const
{
    std::vector<std::string> folders;
    for (const QString& folder : m_watcher.directories()) folders.push_back(utf8(folder));
    return folders;
}

int64_t IPC_FileSystemMonitor::readFailures()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_readFailures;
}

void IPC_FileSystemMonitor::setClock(std::function<int64_t()> clock)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_clock = std::move(clock);
}

void IPC_FileSystemMonitor::handlePathChanged(const QString& path)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const QString folder = QDir::cleanPath(path);
    auto watched = m_knownFiles.find(utf8(folder));
    if (watched == m_knownFiles.end()) return;
    // A folder of the watcher's: one `watch` took.
    auto& known = watched->second.names;
    const RootPath& place = watched->second.place;

    std::set<std::string> present;
    for (const QString& entry : regularFiles(place)) {
        const std::string name = utf8(entry);
        if (endsWith(name, kLockSuffix)) continue;  // a reader's or writer's lock, not a message
        present.insert(name);
        if (known.count(name)) continue;
        known[name] = true;
        // No sender gives a name that no stored name may have: such a file
        // is dropped unread and unreported.
        if (!path_name_stored(name)) continue;

        VelmoraFileSystem& fs = VelmoraFileSystem::instance();
        const RootPath messageFile = place.child(name);
        if (!fs.plain_file_at(messageFile) || m_readFailures >= kMaxReadFailures) continue;
        if (static_cast<uint64_t>(fs.file_size(messageFile)) > IPC::kMaxMessageFile) continue;
        bool ok = false;
        auto buffer = fs.buffer_read_file(messageFile, &ok);
        if (!ok) {
            // A file removed meanwhile (the launcher's clean-up) is no failure.
            if (fs.entry_at(messageFile)) ++m_readFailures;
            continue;
        }
        if (buffer && buffer->length() > 8 && buffer->length() <= IPC::kMaxMessageFile) Q_EMIT message(buffer);
    }
    for (auto it = known.begin(); it != known.end();)
        it = present.count(it->first) ? std::next(it) : known.erase(it);
}

void IPC_FileSystemMonitor::handleFileChanged(const QString& /*path*/)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
}

void IPC_FileSystemMonitor::handleTimer()
{
    if (!m_cleanup) return;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const int64_t now = m_clock ? m_clock() : IPC::now_ms();
    for (auto& entry : m_knownFiles) {
        Watched& watched = entry.second;
        const RootPath& place = watched.place;
        auto& known = watched.names;
        for (const QString& entry : regularFiles(place)) {
            const std::string name = utf8(entry);
            int64_t stamp = 0;
            bool remove = false;
            if (messageStamp(name, stamp)) {
                remove = now - stamp > kMaxAgeMs;
            } else if (endsWith(name, kLockSuffix) &&
                       messageStamp(name.substr(0, name.size() - std::char_traits<char>::length(kLockSuffix)),
                                    stamp)) {
                // A message file's lock is held for a moment; one left longer
                // is stale.
                const int64_t modified = modifiedMs(place.child(name));
                remove = modified >= 0 && now - modified > kMaxAgeMs;
            }
            // Any other file is not one of ours and stays.
            if (!remove) continue;
            VelmoraFileSystem::instance().file_remove(place.child(name));
            known.erase(name);
        }
    }
}

// ---- IPC_Receiver ---------------------------------------------------------------------------

IPC_Receiver* IPC_Receiver::instance()
{
    // Never deleted: the receiver lives until the process ends.
    static IPC_Receiver* const receiver = new IPC_Receiver();
    return receiver;
}

IPC_Receiver::IPC_Receiver(uint16_t port, QObject* parent) : QObject(parent) { build(port, nullptr); }

IPC_Receiver::IPC_Receiver(uint16_t port, const std::vector<std::string>& dataRoots, QObject* parent)
    : QObject(parent)
{
    build(port, &dataRoots);
}

IPC_Receiver::~IPC_Receiver() = default;

void IPC_Receiver::build(uint16_t port, const std::vector<std::string>* dataRoots)
{
    registerMessageTypes();
    m_pid = processId();
    m_hostName = QHostInfo::localHostName().toStdString();
    m_receiveBuffer = std::make_shared<Buffer>(kReceiveBufferSize);

    const std::vector<QHostAddress> addresses = IPC::listenAddresses();
    for (size_t i = 0; i < addresses.size(); ++i) {
        auto* socket = new QUdpSocket(this);
        // The second socket takes the port the first was given.
        const uint16_t bindPort = i == 0 ? port : m_socket->localPort();
        if (!socket->bind(addresses[i], bindPort, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
            std::cout << "IPC_Receiver::IPC_Receiver() SOCKET BIND ERROR " << " m_pid " << m_pid << " isValid "
                      << socket->isValid() << " error " << static_cast<int>(socket->error()) << std::endl;
        }
        connect(socket, &QUdpSocket::readyRead, this, [this, socket] { handleReadyRead(socket); });
        (i == 0 ? m_socket : m_broadcastSocket) = socket;
    }
    connect(&m_timer, &QTimer::timeout, this, &IPC_Receiver::handleTimer);

    m_monitor = dataRoots ? std::make_unique<IPC_FileSystemMonitor>(*dataRoots, nullptr)
                          : std::make_unique<IPC_FileSystemMonitor>(nullptr);
    connect(m_monitor.get(), SIGNAL(message(std::shared_ptr< Buffer >)), this,
            SLOT(handleFileMonitor(std::shared_ptr< Buffer >)));

    m_timer.start(1000);
}

void IPC_Receiver::setSender(IPC_Sender* sender) { m_sender = sender; }

void IPC_Receiver::setClock(std::function<int64_t()> clock)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_clock = std::move(clock);
}

int64_t IPC_Receiver::now() const { return m_clock ? m_clock() : IPC::now_ms(); }

uint16_t IPC_Receiver::boundPort() const { return m_socket->localPort(); }

std::vector<QHostAddress> IPC_Receiver::boundAddresses() const
{
    std::vector<QHostAddress> addresses{m_socket->localAddress()};
    if (m_broadcastSocket) addresses.push_back(m_broadcastSocket->localAddress());
    return addresses;
}

int64_t IPC_Receiver::lastReceiveTime()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_lastReceiveTime;
}

int32_t IPC_Receiver::shortDatagramCount()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_shortDatagrams;
}

int32_t IPC_Receiver::badDatagramCount()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_badDatagrams;
}

uint64_t IPC_Receiver::receiveBufferLength()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_receiveBuffer->length();
}

void IPC_Receiver::setDatagramsPerCall(int count)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_datagramsPerCall = std::max(1, count);
}

int64_t IPC_Receiver::droppedRecordCount()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_droppedRecords;
}

size_t IPC_Receiver::pendingRecordCount()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_pending.size();
}

void IPC_Receiver::handleReadyRead(QUdpSocket* socket)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The socket says "pending" until one of its datagrams is read: a
    // notification whose datagrams were read already (by a caller of
    // processPendingDatagrams) would otherwise leave it saying so, and the
    // next one would turn its notifications off for good. The empty read
    // clears that.
    if (!socket->hasPendingDatagrams()) {
        socket->readDatagram(nullptr, 0);
        return;
    }
    int budget = m_datagramsPerCall;
    // Datagrams left over make the socket notify again once the event loop
    // runs.
    drain(socket, budget);
    queueDispatch();
}

void IPC_Receiver::processPendingDatagrams()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    int budget = m_datagramsPerCall;
    for (QUdpSocket* socket : {m_socket, m_broadcastSocket})
        if (socket && !drain(socket, budget)) break;
    while (!m_pending.empty()) dispatchPending();
}

bool IPC_Receiver::drain(QUdpSocket* socket, int& budget)
{
    while (socket->hasPendingDatagrams()) {
        if (budget == 0) return false;
        --budget;
        m_lastReceiveTime = now();
        const qint64 size = socket->pendingDatagramSize();
        if (size < 0 || static_cast<uint64_t>(size) > IPC::kMaxDatagram) {
            socket->readDatagram(nullptr, 0);  // dropped unread
            ++m_shortDatagrams;
            continue;
        }
        if (static_cast<uint64_t>(size) >= m_receiveBuffer->length())
            m_receiveBuffer = std::make_shared<Buffer>(static_cast<uint64_t>(size) + 1000);
        const qint64 got = socket->readDatagram(reinterpret_cast<char*>(m_receiveBuffer->data()), size);
        if (size < 8 || got != size) {
            ++m_shortDatagrams;
            continue;
        }
        // The record is read from the datagram's own bytes, never from what an
        // earlier, longer datagram left in the receive buffer.
        if (!take(std::make_shared<Buffer>(m_receiveBuffer->data(), static_cast<uint64_t>(size)), true))
            ++m_badDatagrams;
    }
    return true;
}

void IPC_Receiver::queueDispatch()
{
    if (m_dispatchQueued || m_pending.empty()) return;
    m_dispatchQueued = true;
    QMetaObject::invokeMethod(this, &IPC_Receiver::dispatchPending, Qt::QueuedConnection);
}

void IPC_Receiver::dispatchPending()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_dispatchQueued = false;
    for (int i = 0; i < kRecordsPerCall && !m_pending.empty(); ++i) {
        const std::shared_ptr<DataStore> record = m_pending.front();
        m_pending.pop_front();
        // A listener may open a modal box here; the queue goes on meanwhile.
        handleDataStore(record);
    }
    queueDispatch();
}

void IPC_Receiver::handleFileMonitor(std::shared_ptr<Buffer> buffer)
{
    if (!buffer || buffer->length() <= 11 || buffer->length() > IPC::kMaxMessageFile) return;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (take(buffer, false)) queueDispatch();
}

bool IPC_Receiver::take(const std::shared_ptr<Buffer>& bytes, bool datagram)
{
    if (bytes->length() < 8 || bytes->getInt32At(0) != DataStore::kMagic ||
        bytes->getInt32At(4) != DataStore::kVersion)
        return false;
    bytes->m_position = 0;
    bool ok = false;
    auto ds = DataStore::read_untrusted(bytes, ok);
    if (!ok) return false;
    // A probe of this process that came back as a datagram answers every
    // probe sent so far; one that came as a message file (the fallback
    // carries them too) says nothing of UDP.
    if (datagram && ds->value_get(Hdr::Event::Event_Type, "") == IPC::Event_Ping &&
        ds->value_get(JobInfo::PID, "") == std::to_string(m_pid) &&
        ds->value_get(JobInfo::HostName, "") == m_hostName) {
        IPC_Sender* sender = m_sender ? m_sender : IPC_Sender::instance();
        m_probesSentWhenHeard = sender->pingCount();
        m_probeWaitSince = -1;
    }
    if (m_pending.size() >= kMaxPendingRecords) {
        m_pending.pop_front();
        ++m_droppedRecords;
    }
    m_pending.push_back(std::move(ds));
    return true;
}

void IPC_Receiver::handleDataStore(std::shared_ptr<DataStore> ds)
{
    if (!ds) return;
    const std::string type = ds->value_get(Hdr::Event::Event_Type, "");
    if (type == IPC::PingTest) {
        Q_EMIT ipc_ping_test(ds);
    } else if (type == IPC::Event_Ping) {
        Q_EMIT ipc_ping(ds->value_get_int64(IPC::PingCount, 0));
    } else if (type == IPC::Event_MergeCreated) {
        // Listeners open the merge in that data root: only a named merge of a
        // known one counts.
        std::string merge, path;
        if (ds->value_get_required(Hdr::Merge_Name, merge) && ds->value_get_required(Hdr::VelmoraPath, path) &&
            IPC::isKnownDataRoot(path))
            Q_EMIT ipc_mergeCreated(merge, path);
    } else if (type == IPC::Event_DatasetsCreated) {
        Q_EMIT ipc_datasetsCreated();
    } else if (type == IPC::Event_Line) {
        Q_EMIT ipc_line(ds->value_get_double(IPC::X1, -999999), ds->value_get_double(IPC::Y1, -999999),
                        ds->value_get_double(IPC::X2, -999999), ds->value_get_double(IPC::Y2, -999999));
    } else if (type == IPC::Event_DXDYCreated) {
        std::string merge;
        if (ds->value_get_required(Hdr::Merge_Name, merge)) Q_EMIT ipc_dxdy_created(merge);
    } else if (type == IPC::Event_OffsetCreated) {
        std::string merge;
        if (ds->value_get_required(Hdr::Merge_Name, merge)) Q_EMIT ipc_offset_created(merge);
    } else if (type == IPC::Event_DatabaseMod) {
        Q_EMIT ipc_databaseMod(ds->tree_get(IPC::ModData));
    } else if (type == IPC::Event_JobFinished) {
        ipc_log() << "IPC_Receiver::handleDataStore() Event_JobFinished" << std::endl;
        Q_EMIT ipc_jobfinished(ds->tree_get(IPC::JobData));
    } else if (type == Hdr::Event::Event_JobUpdate) {
        auto job = ds->tree_get(IPC::JobData);
        Q_EMIT ipc_jobupdate(job);
        if (job->value_exists(JobInfo::Status) && job->value_get(JobInfo::Status, "") == JobInfo::MPITestSuccess)
            Q_EMIT ipc_mpi_test_ok();
    } else {
        Q_EMIT ipc_message();
    }
}

void IPC_Receiver::handleTimer()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    IPC_Sender* sender = m_sender ? m_sender : IPC_Sender::instance();
    const int64_t t = now();
    // Probes sent since the last one heard wait from this check on; a
    // process whose event loop stood still sent none meanwhile, so its
    // first check after gives them their full time.
    if (sender->pingCount() == m_probesSentWhenHeard) m_probeWaitSince = -1;
    else if (m_probeWaitSince < 0) m_probeWaitSince = t;
    const bool working = m_probeWaitSince < 0 || t - m_probeWaitSince < kSilenceMs;
    if (sender->m_udpOk && !working) ++m_dropouts;
    sender->m_udpOk = working;
}

}  // namespace Tarnwick
