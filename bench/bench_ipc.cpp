// Job progress messages against the bare socket: `send_jobUpdate` with a 1 KB
// status record (snapshot, password removal, serialisation and one datagram)
// from the sender's own thread and from a worker thread, and a raw
// QUdpSocket::writeDatagram of a datagram of the same size, all on loopback.
// Prints the ratios (ours / raw time) after the benchmark table.
#include "bench/ratioreporter.h"
#include "data/ProgramLogic/ipc_sender.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTimer>
#include <QUdpSocket>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Tarnwick;

namespace {

// Where the datagrams go: a loopback socket nobody reads (the kernel drops
// what its queue cannot hold, the writer never waits).
QUdpSocket* sink()
{
    static QUdpSocket* const socket = [] {
        auto* s = new QUdpSocket();
        s->bind(QHostAddress::LocalHost, 0);
        return s;
    }();
    return socket;
}

QtUDP_Sender* sender()
{
    static QtUDP_Sender* const s = [] {
        auto* created = new QtUDP_Sender(0);
        for (QTimer* timer : created->findChildren<QTimer*>()) timer->stop();
        created->setDestination(QHostAddress::LocalHost, sink()->localPort());
        created->m_appName = "Cardovane++";
        return created;
    }();
    return s;
}

// A job's status record of about 1 KB as the job base keeps it.
std::shared_ptr<DataStore> statusRecord()
{
    auto status = std::make_shared<DataStore>();
    status->value_set("JobName", "GeometrySort");
    status->value_set("ClassName", "GeometrySort");
    status->value_set("Status", "Running");
    status->value_set("Percent", "42");
    status->value_set("Current", "Sorting shots");
    status->value_set("StartDate", "Thu Dec 17 02:18:37 2026");
    status->value_set("ElapsedTime", "3 min 12 sec");
    status->value_set("Merge_Name", "Survey_2026_North");
    status->value_set("VelmoraPath", "/data/VelmoraData");
    status->value_set("User", "geophysicist");
    auto size = [&] {
        auto b = std::make_shared<Buffer>(100);
        status->serialize(b);
        return b->position();
    };
    status->value_set("Message", std::string(1024 - size() - 23, 'm'));  // 23: key and record of "Message"
    return status;
}

// The bytes of one job update as the sender writes them.
QByteArray messageBytes(const std::shared_ptr<DataStore>& status)
{
    sender()->send_jobUpdate(status);
    auto b = std::make_shared<Buffer>(100);
    sender()->record()->serialize(b);
    return QByteArray(reinterpret_cast<const char*>(b->data()), static_cast<int>(b->position()));
}

void bmSendJobUpdate(benchmark::State& state)
{
    auto status = statusRecord();
    const int64_t errorsBefore = sender()->numErrors();
    for (auto _ : state) sender()->send_jobUpdate(status);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    if (sender()->numErrors() != errorsBefore) state.SkipWithError("datagrams not written whole");
}

void bmSendJobUpdateFromWorker(benchmark::State& state)
{
    auto status = statusRecord();
    std::thread worker([&] {
        for (auto _ : state) sender()->send_jobUpdate(status);
    });
    worker.join();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void bmRawWriteDatagram(benchmark::State& state)
{
    const QByteArray bytes = messageBytes(statusRecord());
    QUdpSocket socket;
    socket.bind(QHostAddress::AnyIPv4, 0);
    const QHostAddress to(QHostAddress::LocalHost);
    const quint16 port = sink()->localPort();
    for (auto _ : state) {
        const qint64 written = socket.writeDatagram(bytes, to, port);
        benchmark::DoNotOptimize(written);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["bytes"] = bytes.size();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    using benchmark::RegisterBenchmark;
    const auto us = benchmark::kMicrosecond;
    RegisterBenchmark("QUdpSocket writeDatagram", bmRawWriteDatagram)->Unit(us);
    RegisterBenchmark("send_jobUpdate/owner thread", bmSendJobUpdate)->Unit(us);
    RegisterBenchmark("send_jobUpdate/worker thread", bmSendJobUpdateFromWorker)->Unit(us);

    const auto printSize = [] {
        std::printf("Job update datagram: %d bytes\n", static_cast<int>(messageBytes(statusRecord()).size()));
        return true;
    };
    return runWithRatios(argc, argv,
                         {
                             {"send_jobUpdate, owner thread, vs raw datagram", "send_jobUpdate/owner thread",
                              "QUdpSocket writeDatagram"},
                             {"send_jobUpdate, worker thread, vs raw datagram", "send_jobUpdate/worker thread",
                              "QUdpSocket writeDatagram"},
                         },
                         "Ratios (ours / raw socket time):", {printSize, nullptr});
}
