// Inter-process messages as they arrive from other processes. The first byte
// picks the way in (byte % 2): 0 a UDP datagram, sent over loopback to the
// process's receiver and taken in by its datagram check; 1 a message file,
// written into a watched "IPC" folder and taken in by the folder monitor. The
// rest is the message. Input from outside never counts towards the error
// reporter's limit: a bad message is dropped without a report.
#include "fuzz/fuzzsupport.h"

#include "data/ProgramLogic/ipc_receiver.h"
#include "data/ProgramLogic/ipc_sender.h"
#include "data/Shared/velmora.h"

#include <QDir>
#include <QUdpSocket>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

using namespace Tarnwick;
using namespace Tarnwick::Fuzz;

namespace {

struct Receiving {
    std::string root;
    std::string folder;
    std::unique_ptr<IPC_Receiver> receiver;
    std::unique_ptr<QUdpSocket> socket;
    int64_t clock = 0;
    int64_t files = 0;
};

Receiving& receiving()
{
    static Receiving* r = [] {
        auto* made = new Receiving;
        made->root = scratchFolder() + "/root";
        QDir().mkpath(QString::fromStdString(made->root));
        made->folder = IPC::folderOf(VelmoraAppData::data_root(made->root)).text();
        made->receiver = std::make_unique<IPC_Receiver>(0, std::vector<std::string>{made->root}, nullptr);
        // A clock that moves by one for every reading, so that each datagram
        // taken in shows as a new receive time.
        made->receiver->setClock([made] { return ++made->clock; });
        made->socket = std::make_unique<QUdpSocket>();
        return made;
    }();
    return *r;
}

void sendDatagram(const uint8_t* data, size_t size)
{
    Receiving& r = receiving();
    if (size > IPC::kMaxDatagram) return;
    const int64_t before = r.receiver->lastReceiveTime();
    const int64_t refused = r.receiver->badDatagramCount() + r.receiver->shortDatagramCount();
    const qint64 sent = r.socket->writeDatagram(reinterpret_cast<const char*>(data), qint64(size),
                                                QHostAddress::LocalHost, r.receiver->boundPort());
    if (sent != qint64(size)) return;  // the machine's, not the input's
    // Loopback delivers at once; give a loaded machine a moment all the same.
    for (int i = 0; i < 1000 && r.receiver->lastReceiveTime() == before; ++i) {
        r.receiver->processPendingDatagrams();
        if (r.receiver->lastReceiveTime() == before) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    require(r.receiver->lastReceiveTime() != before, "the receiver did not take in the datagram");
    if (r.receiver->badDatagramCount() + r.receiver->shortDatagramCount() == refused) reached();
}

void dropMessageFile(const uint8_t* data, size_t size)
{
    Receiving& r = receiving();
    const std::string path = r.folder + "/" + std::to_string(1000000000000LL + ++r.files);
    writeFile(path, data, size);
    r.receiver->fileSystemMonitor()->handlePathChanged(QString::fromStdString(r.folder));
    std::remove(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    initialize(argc, argv);
    receiving();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    beginOperation();
    if (data[0] % 2 == 0)
        sendDatagram(data + 1, size - 1);
    else
        dropMessageFile(data + 1, size - 1);
    require(reportCount() == 0, "a message from outside was reported (it must be dropped silently)");
    return 0;
}
