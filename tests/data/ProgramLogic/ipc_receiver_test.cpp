/*
 * Sends raw datagrams and drops message files into watched folders, then checks which signals
 * IPC_Receiver emits and what it counts, drops or leaves unreported. ReceiverTest binds a receiver
 * to a free port; deliver sends one datagram and waits until it has been dealt with, and Spies
 * turns the signals heard since the last look into text. MonitorTest drives IPC_FileSystemMonitor
 * on temporary data roots by calling its slots directly. A settable clock replaces real time in
 * the health check and the clean-up of old files. ErrorReporter is shared by the whole process, so
 * tests compare its count before and after.
 */
#include "data/ProgramLogic/ipc_receiver.h"

#include "data/ProgramLogic/ipc_sender.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"

#include "tests/data/ProgramLogic/ipc_testsupport.h"
#include "tests/tools/testsupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QTimer>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

using namespace Tarnwick;
namespace Support = Tarnwick::Test;
using Tarnwick::Test::message;
using Tarnwick::Test::waitUntil;

namespace {

QByteArray hex(const std::string& text)
{
    const auto bytes = Support::hexToBytes(text);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
}

// Flattens a record to one line so that records can be compared as text: a missing record gives
// null, an empty one {}, and two entries {a; b}. The text is longer than the opening brace only
// after the first entry, which is what decides on the separator.
std::string describe(const std::shared_ptr<DataStore>& record)
{
    if (!record) return "null";
    std::vector<std::string> lines;
    record->printContents_lines("", false, lines);
    std::string text = "{";
    for (const auto& line : lines) text += (text.size() > 1 ? "; " : "") + line;
    return text + "}";
}

// %g prints up to six significant digits, so 2 stays 2 and the default -999999 stays readable; a
// seventh digit would bring an exponent.
std::string number(double v) { return format_c("%g", v); }

// One spy per signal of the receiver, read out as text in declaration order.
struct Spies {
    explicit Spies(IPC_Receiver* r)
        : mpi(r, &IPC_Receiver::ipc_mpi_test_ok),
          pingTest(r, &IPC_Receiver::ipc_ping_test),
          ping(r, &IPC_Receiver::ipc_ping),
          message(r, &IPC_Receiver::ipc_message),
          jobUpdate(r, &IPC_Receiver::ipc_jobupdate),
          jobFinished(r, &IPC_Receiver::ipc_jobfinished),
          databaseMod(r, &IPC_Receiver::ipc_databaseMod),
          mergeCreated(r, &IPC_Receiver::ipc_mergeCreated),
          datasetsCreated(r, &IPC_Receiver::ipc_datasetsCreated),
          dxdy(r, &IPC_Receiver::ipc_dxdy_created),
          offset(r, &IPC_Receiver::ipc_offset_created),
          line(r, &IPC_Receiver::ipc_line)
    {
    }

    // The result is grouped by signal, not by time of arrival, so a row that expects two signals
    // names them in this fixed order. All spies are cleared at the end; each call therefore
    // returns only what came since the last one, and calling it again without new traffic gives an
    // empty list.
    std::vector<std::string> heard()
    {
        std::vector<std::string> out;
        auto record = [](const QList<QVariant>& args) {
            return describe(args.at(0).value<std::shared_ptr<DataStore>>());
        };
        auto text = [](const QVariant& v) { return v.value<std::string>(); };
        for (int i = 0; i < mpi.count(); ++i) out.push_back("mpi_test_ok");
        for (const auto& a : pingTest) out.push_back("ping_test " + record(a));
        for (const auto& a : ping) out.push_back("ping " + std::to_string(a.at(0).value<int64_t>()));
        for (int i = 0; i < message.count(); ++i) out.push_back("message");
        for (const auto& a : jobUpdate) out.push_back("jobupdate " + record(a));
        for (const auto& a : jobFinished) out.push_back("jobfinished " + record(a));
        for (const auto& a : databaseMod) out.push_back("databaseMod " + record(a));
        for (const auto& a : mergeCreated) out.push_back("mergeCreated " + text(a.at(0)) + " " + text(a.at(1)));
        for (int i = 0; i < datasetsCreated.count(); ++i) out.push_back("datasetsCreated");
        for (const auto& a : dxdy) out.push_back("dxdy " + text(a.at(0)));
        for (const auto& a : offset) out.push_back("offset " + text(a.at(0)));
        for (const auto& a : line)
            out.push_back("line " + number(a.at(0).toDouble()) + " " + number(a.at(1).toDouble()) + " " +
                          number(a.at(2).toDouble()) + " " + number(a.at(3).toDouble()));
        for (QSignalSpy* s : {&mpi, &pingTest, &ping, &message, &jobUpdate, &jobFinished, &databaseMod, &mergeCreated,
                              &datasetsCreated, &dxdy, &offset, &line})
            s->clear();
        return out;
    }

    QSignalSpy mpi, pingTest, ping, message, jobUpdate, jobFinished, databaseMod, mergeCreated, datasetsCreated,
        dxdy, offset, line;
};

// A transport that sends nothing: the health check only writes its flag.
class SilentSender : public IPC_Sender {
public:
    bool isReady() override { return true; }
    bool send(std::shared_ptr<Buffer>) override { return true; }
    void ping() override {}
};

class ReceiverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::internal::CaptureStdout();
        // Port 0 lets the system choose a free port, which boundPort then reports, so test runs
        // side by side do not collide. The empty list of data roots gives the receiver no folders
        // to watch.
        receiver = std::make_unique<IPC_Receiver>(0, std::vector<std::string>{}, nullptr);
        testing::internal::GetCapturedStdout();
        receiver->setSender(&sender);
        // Every reading gives a new number, so two datagrams never get the same receive time.
        // deliver depends on that to notice an arrival.
        receiver->setClock([this] { return ++tick; });
        ASSERT_NE(receiver->boundPort(), 0);
    }

    // Sends one datagram to the receiver and waits until it has been taken.
    void deliver(const QByteArray& bytes)
    {
        // A changed receive time tells that the datagram was read, the empty queue that its record
        // has been handed on; only both together mean the signals are out. Refused datagrams
        // change the time as well, so this works for bad input. A test that sets its own clock has
        // to move it before each call, or the time would stay the same and the wait would run out.
        const int64_t before = receiver->lastReceiveTime();
        Support::sendDatagram(bytes, receiver->boundPort());
        ASSERT_TRUE(waitUntil(
            [&] { return receiver->lastReceiveTime() != before && receiver->pendingRecordCount() == 0; }))
            << "datagram not received";
    }

    // sender and tick are declared before receiver and so outlive it: the receiver is given the
    // sender's address and a clock that writes to tick.
    SilentSender sender;
    int64_t tick = 0;
    std::unique_ptr<IPC_Receiver> receiver;
};

}  // namespace

TEST_F(ReceiverTest, EachDatagramBecomesItsSignalOrIsCountedAndDropped)
{
    // Event_MergeCreated is passed on only for a data root this process knows, so the rows need a
    // real one.
    const std::string root = IPC::dataRoots().front();
    auto withType = [](const char* type, const std::function<void(DataStore&)>& more = {}) {
        return message([&](DataStore& d) {
            d.value_set("Event_Type", type);
            if (more) more(d);
        });
    };
    const QByteArray jobUpdate = withType("Event_JobUpdate", [](DataStore& d) {
        d.tree_get("JobData")->value_set("Status", "MPITestSuccess");
    });

    struct Row {
        const char* name;
        QByteArray datagram;
        std::vector<std::string> heard;
        int shortCount;
        int badCount;
    };
    // Three outcomes are told apart. A datagram too small to judge (0 or 7 bytes here) adds to the
    // short count, an unreadable one to the bad count, and a readable record that lacks a needed
    // key or names an unknown root is dropped with neither. The hand-written row checks the reader
    // against fixed bytes; rows built through DataStore would still pass if writing and reading
    // were wrong in the same way. An absent JobData gives an empty record, not a null pointer, and
    // absent numbers give 0 or -999999.
    const Row rows[] = {
        {"empty", QByteArray(), {}, 1, 0},
        {"seven bytes", hex("7D D5 D7 01 E8 03 00"), {}, 1, 0},
        {"bad magic", hex("7D D5 D7 02 E8 03 00 00 00 00 00 00"), {}, 0, 1},
        {"bad version", hex("7D D5 D7 01 E9 03 00 00 00 00 00 00"), {}, 0, 1},
        {"huge value count", hex("7D D5 D7 01 E8 03 00 00 FF FF FF 7F 00 00 00 00"), {}, 0, 1},
        {"record cut short", jobUpdate.left(jobUpdate.size() - 3), {}, 0, 1},
        // Written by hand: "Event_Type" = "Event_DXDYCreated", "Merge_Name" = "M1".
        {"hand-written dxdy",
         hex("7D D5 D7 01 E8 03 00 00 02 00 00 00"
             " 49 C7 0C 00 0A 00 00 00 45 76 65 6E 74 5F 54 79 70 65"
             " 49 C7 0C 00 11 00 00 00 45 76 65 6E 74 5F 44 58 44 59 43 72 65 61 74 65 64"
             " 49 C7 0C 00 0A 00 00 00 4D 65 72 67 65 5F 4E 61 6D 65"
             " 49 C7 0C 00 02 00 00 00 4D 31"
             " 00 00 00 00 00 00 00 00 00 00 00 00"),
         {"dxdy M1"},
         0,
         0},
        {"job update", jobUpdate, {"mpi_test_ok", "jobupdate {VALUE: Status = MPITestSuccess}"}, 0, 0},
        {"job update without JobData", withType("Event_JobUpdate"), {"jobupdate {}"}, 0, 0},
        {"job finished",
         withType("Event_JobFinished", [](DataStore& d) { d.tree_get("JobData")->value_set("Merge_Name", "M"); }),
         {"jobfinished {VALUE: Merge_Name = M}"},
         0,
         0},
        {"job started", withType("Event_JobStarted"), {"message"}, 0, 0},
        {"mouse move", withType("Event_MouseMoveXY"), {"message"}, 0, 0},
        {"no event type", message([](DataStore& d) { d.value_set("X1", "1"); }), {"message"}, 0, 0},
        {"ping", withType("Event_Ping", [](DataStore& d) { d.value_set("PingCount", "7"); }), {"ping 7"}, 0, 0},
        {"ping without count", withType("Event_Ping"), {"ping 0"}, 0, 0},
        {"ping test",
         withType("PingTest", [](DataStore& d) { d.value_set("Count", "3"); }),
         {"ping_test {VALUE: Count = 3; VALUE: Event_Type = PingTest}"},
         0,
         0},
        {"merge created",
         withType("Event_MergeCreated",
                  [&](DataStore& d) {
                      d.value_set("Merge_Name", "M");
                      d.value_set("VelmoraPath", root);
                  }),
         {"mergeCreated M " + root},
         0,
         0},
        {"merge created in an unknown data root",
         withType("Event_MergeCreated",
                  [&](DataStore& d) {
                      d.value_set("Merge_Name", "M");
                      d.value_set("VelmoraPath", "/elsewhere");
                  }),
         {},
         0,
         0},
        {"merge created without keys", withType("Event_MergeCreated"), {}, 0, 0},
        {"merge created without its name",
         withType("Event_MergeCreated", [&](DataStore& d) { d.value_set("VelmoraPath", root); }), {}, 0, 0},
        {"datasets created", withType("Event_DatasetsCreated"), {"datasetsCreated"}, 0, 0},
        {"line",
         withType("Event_Line",
                  [](DataStore& d) {
                      d.value_set("X1", "1.5");
                      d.value_set("Y1", "2");
                      d.value_set("X2", "-3");
                      d.value_set("Y2", "4");
                  }),
         {"line 1.5 2 -3 4"},
         0,
         0},
        {"line without coordinates", withType("Event_Line"), {"line -999999 -999999 -999999 -999999"}, 0, 0},
        {"dxdy without merge", withType("Event_DXDYCreated"), {}, 0, 0},
        // A merge may be named so: the name is no stand-in for a missing key.
        {"dxdy of merge Error",
         withType("Event_DXDYCreated", [](DataStore& d) { d.value_set("Merge_Name", "Error"); }),
         {"dxdy Error"},
         0,
         0},
        {"offset created",
         withType("Event_OffsetCreated", [](DataStore& d) { d.value_set("Merge_Name", "M"); }),
         {"offset M"},
         0,
         0},
        {"offset without merge", withType("Event_OffsetCreated"), {}, 0, 0},
        {"database modified",
         withType("Event_DatabaseMod", [](DataStore& d) { d.tree_get("ModData")->value_set("Table", "T"); }),
         {"databaseMod {VALUE: Table = T}"},
         0,
         0},
    };

    Spies spies(receiver.get());
    const int64_t reportsBefore = ErrorReporter::instance().errorCount();
    for (const auto& row : rows) {
        const int32_t shortBefore = receiver->shortDatagramCount();
        const int32_t badBefore = receiver->badDatagramCount();
        testing::internal::CaptureStdout();
        deliver(row.datagram);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(spies.heard(), row.heard) << row.name;
        EXPECT_EQ(receiver->shortDatagramCount() - shortBefore, row.shortCount) << row.name;
        EXPECT_EQ(receiver->badDatagramCount() - badBefore, row.badCount) << row.name;
    }
    EXPECT_EQ(ErrorReporter::instance().errorCount(), reportsBefore) << "a datagram reached the error reporter";
}

TEST_F(ReceiverTest, CorruptDatagramsPastTheReporterLimitAreDroppedQuietly)
{
    // Right magic and version, then a string record running past the end: a
    // reporting reader would end the process at the 101st.
    const QByteArray corrupt = hex("7D D5 D7 01 E8 03 00 00 01 00 00 00 49 C7 0C 00 FF 00 00 00 41 42");
    const int64_t reportsBefore = ErrorReporter::instance().errorCount();
    // Each copy claims a string of 255 bytes and carries two. Going 20 past kMaxErrors makes sure
    // the limit would be crossed if each datagram were reported once.
    const int n = static_cast<int>(ErrorReporter::kMaxErrors) + 20;
    for (int i = 0; i < n; ++i) deliver(corrupt);
    EXPECT_EQ(receiver->badDatagramCount(), n);
    EXPECT_EQ(ErrorReporter::instance().errorCount(), reportsBefore);
}

TEST_F(ReceiverTest, ReceiveBufferGrowsBeforeALargeDatagramIsRead)
{
    // Measures the message with an empty Pad, then fills Pad with exactly the missing bytes. This
    // relies on one byte per character and a length field of fixed width; the asserts on the sizes
    // below confirm it. size must not be less than base, as the difference is cast to an unsigned
    // type.
    auto pingTestOfSize = [](int size) {
        DataStore d;
        d.value_set("Event_Type", "PingTest");
        d.value_set("Pad", "");
        const int base = Support::bytesOf(d).size();
        d.value_set("Pad", std::string(static_cast<size_t>(size - base), 'p'));
        return Support::bytesOf(d);
    };
    Spies spies(receiver.get());

    const QByteArray below = pingTestOfSize(19999);
    ASSERT_EQ(below.size(), 19999);
    deliver(below);
    EXPECT_EQ(receiver->receiveBufferLength(), 20000u);
    EXPECT_EQ(spies.pingTest.count(), 1);

    const QByteArray exact = pingTestOfSize(20000);
    ASSERT_EQ(exact.size(), 20000);
    deliver(exact);
    // 19999 bytes left the buffer alone, but a datagram that fills it exactly already makes it
    // grow, here by 1000. Comparing the whole record afterwards shows that nothing was cut while
    // the buffer changed.
    EXPECT_EQ(receiver->receiveBufferLength(), 21000u);
    ASSERT_EQ(spies.pingTest.count(), 2);
    auto record = spies.pingTest.at(1).at(0).value<std::shared_ptr<DataStore>>();
    EXPECT_EQ(Support::bytesOf(*record), exact);
}

TEST_F(ReceiverTest, AShortDatagramIsNotCompletedFromAnEarlierLongerOne)
{
    // By the layout of the hand-written row, the head and the strings up to the length of the name
    // take 81 bytes, so the first 100 bytes hold 19 of the 400 letters. A reader bounded by the
    // buffer instead of the datagram would find the other 381 there and emit the signal a second
    // time.
    const QByteArray whole = message([](DataStore& d) {
        d.value_set("Event_Type", "Event_DXDYCreated");
        d.value_set("Merge_Name", std::string(400, 'm'));
    });
    Spies spies(receiver.get());
    deliver(whole);
    EXPECT_EQ(spies.heard().size(), 1u);
    // The first 100 bytes of the same message: the rest is still in the
    // receive buffer, but it belongs to the earlier datagram.
    deliver(whole.left(100));
    EXPECT_TRUE(spies.heard().empty());
    EXPECT_EQ(receiver->badDatagramCount(), 1);
}

TEST_F(ReceiverTest, AFloodIsTakenInBatchesAndTheRestWithoutNewTraffic)
{
    // With four per call, ten datagrams take 4 + 4 + 2. The count of 4 right after the direct call
    // shows that the signals of a batch go out before it returns; the remaining six need the
    // receiver to arrange its own next call, because no later arrival will wake it.
    receiver->setDatagramsPerCall(4);
    Spies spies(receiver.get());
    const QByteArray ping = message([](DataStore& d) {
        d.value_set("Event_Type", "Event_Ping");
        d.value_set_int64("PingCount", 7);
    });
    // Loopback queues each datagram before the send returns; nothing is
    // read until the receiver is called.
    for (int i = 0; i < 10; ++i) Support::sendDatagram(ping, receiver->boundPort());
    receiver->processPendingDatagrams();
    EXPECT_EQ(spies.ping.count(), 4);
    // The rest follow once the event loop runs, with no new traffic.
    ASSERT_TRUE(waitUntil([&] { return spies.ping.count() == 10; })) << spies.ping.count();
    EXPECT_EQ(receiver->shortDatagramCount() + receiver->badDatagramCount(), 0);
}

// With VELMORA_IPC_ADDRESS on loopback (the test main sets 127.255.255.255)
// the receiver hears loopback only: datagrams to 127.0.0.1 and to the
// loopback broadcast address arrive, one to this host's network address
// does not.
TEST_F(ReceiverTest, OnLoopbackOnlyLoopbackIsHeard)
{
    ASSERT_EQ(qgetenv("VELMORA_IPC_ADDRESS"), "127.255.255.255");
    EXPECT_EQ(receiver->boundAddresses(),
              (std::vector<QHostAddress>{QHostAddress(QHostAddress::LocalHost), QHostAddress("127.255.255.255")}));
    const QByteArray ping = message([](DataStore& d) {
        d.value_set("Event_Type", "Event_Ping");
        d.value_set_int64("PingCount", 7);
    });
    QHostAddress network;
    // Takes the last IPv4 address that is not loopback. On a machine without one it stays null and
    // the first send below is left out, so the test then covers loopback alone.
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) network = a;
    Spies spies(receiver.get());
    QUdpSocket out;
    if (!network.isNull()) out.writeDatagram(ping, network, receiver->boundPort());
    out.writeDatagram(ping, QHostAddress("127.255.255.255"), receiver->boundPort());
    out.writeDatagram(ping, QHostAddress::LocalHost, receiver->boundPort());
    // Waits for at least 2, not exactly 2, so that a third signal ends in the exact check below
    // rather than in a timeout.
    ASSERT_TRUE(waitUntil([&] { return spies.ping.count() >= 2; })) << spies.ping.count();
    // Anything sent to the network address would have been queued first.
    QCoreApplication::processEvents();
    EXPECT_EQ(spies.ping.count(), 2);
}

// The judge is the process's own probe: nothing counts before one went out,
// another process's datagrams decide nothing, a probe unanswered for five
// seconds is one dropout however long the silence lasts, and only a probe
// heard back as a datagram (not as a message file) ends it.
TEST_F(ReceiverTest, HealthCheckCountsProbesNotHeardBack)
{
    int64_t now = 100000;
    receiver->setClock([&] { return now; });
    const auto ping = [](int64_t pid) {
        return message([pid](DataStore& d) {
            d.value_set("Event_Type", "Event_Ping");
            d.value_set_int64("PID", pid);
            d.value_set("HostName", QHostInfo::localHostName().toStdString());
        });
    };
    const QByteArray own = ping(::getpid());
    const QByteArray other = ping(::getpid() + 1);
    // ok is the sender's flag after the check; dropouts is the running total since the start,
    // which does not fall back when a probe is heard again.
    const auto check = [&](int64_t at, bool ok, int64_t dropouts) {
        now = at;
        receiver->handleTimer();
        EXPECT_EQ(sender.m_udpOk, ok) << "at " << at;
        EXPECT_EQ(receiver->m_dropouts, dropouts) << "at " << at;
    };

    check(100000, true, 0);  // nothing heard, nothing sent
    check(160000, true, 0);

    // now is still 160000 here. The check at 164999 is 4999 ms after this send and passes; the one
    // at 165001 is 5001 ms after it and fails. The other process's datagram at 160002 does not
    // extend the wait.
    sender.send_ping("ping");  // sent nowhere
    check(160001, true, 0);
    now = 160002;
    deliver(other);
    check(164999, true, 0);
    check(165001, false, 1);
    check(190000, false, 1);

    // Moved on first, since deliver waits for a receive time other than the last one, 160002.
    now = 190001;
    deliver(own);
    check(190002, true, 1);
    sender.send_ping("ping");
    check(190003, true, 1);
    // The bytes are those of the process's own ping, so only the way they arrive differs. Sent at
    // 190002 and still unanswered at 195003, 5001 ms later, the second probe becomes dropout 2.
    auto file = std::make_shared<Buffer>(reinterpret_cast<const uint8_t*>(own.constData()),
                                         static_cast<uint64_t>(own.size()));
    receiver->handleFileMonitor(file);
    // Gives a queued record its chance to be handed on, so that the next check really judges the
    // file's effect.
    QCoreApplication::processEvents();
    check(195003, false, 2);
}

TEST(IPC_Receiver, ListenersFindTheSignalsAndSlotsByTheirTexts)
{
    const char* signals[] = {
        "ipc_mpi_test_ok()", "ipc_ping_test(std::shared_ptr<DataStore>)", "ipc_ping(int64_t)", "ipc_message()",
        "ipc_jobupdate(std::shared_ptr<DataStore>)", "ipc_jobfinished(std::shared_ptr<DataStore>)",
        "ipc_databaseMod(std::shared_ptr<DataStore>)", "ipc_mergeGeometryUpdated(const std::string&)",
        "ipc_mergeCreated(const std::string&,const std::string&)", "ipc_datasetsCreated()",
        "ipc_dxdy_created(const std::string&)", "ipc_offset_created(const std::string&)",
        "ipc_line(double,double,double,double)",
    };
    // Connections made with SIGNAL and SLOT texts are resolved by these names at run time, so a
    // renamed or differently qualified parameter type would compile and then fail to connect.
    // normalizedSignature drops needless spaces and the const and & of a parameter, which is why
    // either spelling is found. An unknown text gives index -1.
    const QMetaObject& receiver = IPC_Receiver::staticMetaObject;
    for (const char* signal : signals)
        EXPECT_GE(receiver.indexOfSignal(QMetaObject::normalizedSignature(signal)), 0) << signal;
    for (const char* slot : {"handleTimer()", "processPendingDatagrams()", "handleFileMonitor(std::shared_ptr< Buffer >)"})
        EXPECT_GE(receiver.indexOfSlot(QMetaObject::normalizedSignature(slot)), 0) << slot;
    const QMetaObject& monitor = IPC_FileSystemMonitor::staticMetaObject;
    EXPECT_GE(monitor.indexOfSignal(QMetaObject::normalizedSignature("message(std::shared_ptr< Buffer >)")), 0);
    for (const char* slot : {"handleTimer()", "handlePathChanged(const QString&)", "handleFileChanged(const QString&)"})
        EXPECT_GE(monitor.indexOfSlot(QMetaObject::normalizedSignature(slot)), 0) << slot;
}

// ---- message files -----------------------------------------------------------------------------

namespace {

class MonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rootA.isValid() && rootB.isValid());
        folderA = rootA.path().toStdString() + "/IPC";
        folderB = rootB.path().toStdString() + "/IPC";
        // A file already there when watching starts is an old message.
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folderA)));
        write(folderA, "1000", valid("old"));
        testing::internal::CaptureStdout();
        monitor = std::make_unique<IPC_FileSystemMonitor>(
            std::vector<std::string>{rootA.path().toStdString(), rootB.path().toStdString(), "/no/such/root"},
            nullptr);
        testing::internal::GetCapturedStdout();
    }

    static QByteArray valid(const std::string& merge)
    {
        return message([&](DataStore& d) {
            d.value_set("Event_Type", "Event_DXDYCreated");
            d.value_set("Merge_Name", merge);
        });
    }

    static void write(const std::string& folder, const std::string& name, const QByteArray& bytes)
    {
        QFile file(QString::fromStdString(folder + "/" + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // What the monitor hands on for one look at a folder.
    std::vector<std::string> scan(const std::string& folder)
    {
        // The slot is called directly and no event loop runs, so the system's own change notices
        // cannot mix in, and the new spy catches this look alone. A record without Merge_Name
        // reads as ? and bytes that give no record get a text of their own, so an unwanted file
        // shows up in the comparison instead of vanishing.
        QSignalSpy spy(monitor.get(), &IPC_FileSystemMonitor::message);
        monitor->handlePathChanged(QString::fromStdString(folder));
        std::vector<std::string> merges;
        for (const auto& args : spy) {
            auto buffer = args.at(0).value<std::shared_ptr<Buffer>>();
            auto record = Support::recordOf(QByteArray(reinterpret_cast<const char*>(buffer->data()),
                                                    static_cast<int>(buffer->length())));
            merges.push_back(record ? record->value_get("Merge_Name", "?") : "not a record");
        }
        return merges;
    }

    QTemporaryDir rootA, rootB;
    std::string folderA, folderB;
    // Declared last and thus destroyed first, while the watched directories still exist.
    std::unique_ptr<IPC_FileSystemMonitor> monitor;
};

}  // namespace

TEST_F(MonitorTest, WatchesTheFolderOfEachExistingDataRoot)
{
    auto folders = monitor->watchedFolders();
    std::sort(folders.begin(), folders.end());
    std::vector<std::string> expected{folderA, folderB};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folders, expected);
    EXPECT_TRUE(QFileInfo(QString::fromStdString(folderB)).isDir()) << "created when missing";
}

TEST_F(MonitorTest, HandsOnEachNewFileOnce)
{
    EXPECT_TRUE(scan(folderA).empty()) << "the file present at the start is not new";

    write(folderA, "2000", valid("a1"));
    write(folderA, ".2001.tmp77", valid("hidden"));  // a writer's temporary name
    for (int i = 0; i < 6; ++i) write(folderA, std::to_string(3000 + i) + "_lock", "x");
    write(folderA, "2002", "short");  // eight bytes or less: not a message
    write(folderA, "2003", QByteArray(static_cast<int>(IPC::kMaxMessageFile) + 1, 'x'));
    write(folderA, "2004:1", valid("refused name"));  // a name no sender gives
    const int64_t reportsBefore = ErrorReporter::instance().errorCount();
    EXPECT_EQ(scan(folderA), std::vector<std::string>{"a1"});
    EXPECT_EQ(ErrorReporter::instance().errorCount(), reportsBefore) << "a file of another's name is no report";
    EXPECT_TRUE(scan(folderA).empty()) << "read once";
    EXPECT_EQ(monitor->readFailures(), 0) << "lock files are not failed reads";

    // The same name in the other data root is another file.
    write(folderB, "2000", valid("b1"));
    EXPECT_EQ(scan(folderB), std::vector<std::string>{"b1"});
    EXPECT_TRUE(scan(folderA).empty()) << "a look at one folder leaves the other's files known";

    // A name seen again after it left the folder is a new file.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(folderA + "/2000")));
    // This look is needed between removal and rewrite: it is where the monitor notices that the
    // name is gone. Without it the name would still count as known when the new file appears.
    EXPECT_TRUE(scan(folderA).empty());
    write(folderA, "2000", valid("a2"));
    EXPECT_EQ(scan(folderA), std::vector<std::string>{"a2"});
}

TEST_F(MonitorTest, OnlyTheCleaningProcessRemovesOldMessageFiles)
{
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    // The frozen clock puts the two stamps on either side of the limit: an age of 5001 ms is
    // removed, 5000 ms is kept. Both files are written just now, so the age of a message must come
    // from the number in its name and not from the file's time.
    monitor->setClock([now] { return now; });
    const std::string old = std::to_string(now - 5001);
    const std::string recent = std::to_string(now - 5000);
    write(folderA, old, valid("o"));
    write(folderA, recent, valid("r"));
    write(folderA, "notes.txt", "kept");
    write(folderA, old + "_lock", "stale");
    write(folderA, recent + "_lock", "held");
    QFile stale(QString::fromStdString(folderA + "/" + old + "_lock"));
    ASSERT_TRUE(stale.open(QIODevice::ReadWrite));
    ASSERT_TRUE(stale.setFileTime(QDateTime::fromMSecsSinceEpoch(now - 6000), QFileDevice::FileModificationTime));
    stale.close();

    auto listing = [&] {
        QStringList names = QDir(QString::fromStdString(folderA)).entryList(QDir::Files, QDir::Name);
        return names.join(" ").toStdString();
    };
    const std::string before = listing();
    monitor->handleTimer();
    EXPECT_EQ(listing(), before) << "no clean-up without m_cleanup";

    monitor->m_cleanup = true;
    monitor->handleTimer();
    // Left are the message exactly at the limit, its fresh lock, and notes.txt, whose name is no
    // stamp. Digits sort before letters, which fixes the order.
    EXPECT_EQ(listing(), recent + " " + recent + "_lock notes.txt");
}

TEST(IPC_Receiver, MessageFilesReachTheSignals)
{
    QTemporaryDir root;
    const std::string folder = root.path().toStdString() + "/IPC";
    testing::internal::CaptureStdout();
    // The receiver is made before any file is written: what lies in a folder when watching starts
    // counts as old and would not be handed on.
    IPC_Receiver receiver(0, std::vector<std::string>{root.path().toStdString()}, nullptr);
    testing::internal::GetCapturedStdout();
    QSignalSpy dxdy(&receiver, &IPC_Receiver::ipc_dxdy_created);

    QtFSM_Sender files;
    files.setFolderForTest(VelmoraAppData::root_path_of(folder));
    files.send_dxdyCreated("F1");
    ASSERT_TRUE(dxdy.wait(60000)) << "the watcher did not hand the file on";
    EXPECT_EQ(dxdy.at(0).at(0).value<std::string>(), "F1");
    EXPECT_EQ(receiver.lastReceiveTime(), 0) << "files say nothing about UDP";

    // A file that is not a message reaches no signal and no report.
    const int64_t reportsBefore = ErrorReporter::instance().errorCount();
    // Named like a sender's file, so that only the content can keep it from being heard.
    QFile junk(QString::fromStdString(folder + "/" + std::to_string(QtFSM_Sender::nextStamp())));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(hex("7D D5 D7 01 E8 03 00 00 FF FF FF 7F 00 00 00 00"));
    junk.close();
    QSignalSpy any(&receiver, &IPC_Receiver::ipc_message);
    // This wait gives the watcher half a second to deal with the junk file. The spy still holds
    // the signal for F1, so an unwanted one would make the count 2. The other spy was connected
    // before the event loop ran again and so misses nothing.
    EXPECT_FALSE(dxdy.wait(500) && dxdy.count() > 1);
    EXPECT_EQ(any.count(), 0);
    EXPECT_EQ(ErrorReporter::instance().errorCount(), reportsBefore);
}

// After any burst, on either socket or both, and with listeners that open a
// nested event loop (a modal box) while records are handed on, the next
// message is heard.
TEST_F(ReceiverTest, TheMessageAfterABurstIsHeard)
{
    const QByteArray ping = message([](DataStore& d) {
        d.value_set("Event_Type", "Event_Ping");
        d.value_set_int64("PingCount", 7);
    });
    const QByteArray finished = message([](DataStore& d) {
        d.value_set("Event_Type", "Event_JobFinished");
        d.tree_set("JobData", std::make_shared<DataStore>());
    });
    const QByteArray last = message([](DataStore& d) {
        d.value_set("Event_Type", "Event_Ping");
        d.value_set_int64("PingCount", 99);
    });
    enum class To { Unicast, Broadcast, Both };
    struct Case {
        const char* name;
        int count;
        To to;
        bool nestedLoop;
        To lastTo;
    };
    const Case cases[] = {
        {"one datagram to each socket", 1, To::Both, false, To::Broadcast},
        {"300 to each socket", 300, To::Both, false, To::Broadcast},
        {"300 to 127.0.0.1, then one to each", 300, To::Unicast, false, To::Both},
        {"300 to the loopback broadcast", 300, To::Broadcast, false, To::Broadcast},
        {"20000 to the loopback broadcast", 20000, To::Broadcast, false, To::Broadcast},
        {"300 to each socket, a modal box per finished job", 300, To::Both, true, To::Broadcast},
    };
    const QHostAddress unicast("127.0.0.1");
    const QHostAddress broadcast("127.255.255.255");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs the fixture's set-up again, which replaces the receiver by a fresh one with its own
        // socket and counters at 0. Datagrams still queued for the case before are not read here.
        SetUp();
        int heardLast = 0;
        QObject context;
        QObject::connect(receiver.get(), &IPC_Receiver::ipc_ping, &context,
                         [&](int64_t count) { heardLast += count == 99 ? 1 : 0; });
        int nested = 0;
        if (c.nestedLoop)
            QObject::connect(receiver.get(), &IPC_Receiver::ipc_jobfinished, &context, [&] {
                // Each nested loop may hand on another finished job and so enter here again. The
                // guard lets three loops stack up and makes deeper calls return at once; every
                // second datagram is a finished job, so 300 to each socket could otherwise nest up
                // to 300 deep.
                if (nested > 2) return;
                ++nested;
                QEventLoop loop;
                QTimer::singleShot(20, &loop, &QEventLoop::quit);
                loop.exec();
                --nested;
            });
        QUdpSocket out;
        // Everything is queued by the kernel before the event loop runs.
        for (int i = 0; i < c.count; ++i) {
            const QByteArray& bytes = i % 2 ? finished : ping;
            if (c.to != To::Broadcast) out.writeDatagram(bytes, unicast, receiver->boundPort());
            if (c.to != To::Unicast) out.writeDatagram(bytes, broadcast, receiver->boundPort());
        }
        // The condition never holds, so this just runs the event loop for the full timeout and
        // lets the burst be worked off before the last message goes out. Its result is ignored.
        waitUntil([&] { return false; }, 300);
        if (c.lastTo != To::Unicast) out.writeDatagram(last, broadcast, receiver->boundPort());
        if (c.lastTo != To::Broadcast) out.writeDatagram(last, unicast, receiver->boundPort());
        // Only the last message is counted: UDP may drop part of a burst when a socket's queue is
        // full, so no number is expected for the rest.
        const int sent = c.lastTo == To::Both ? 2 : 1;
        EXPECT_TRUE(waitUntil([&] { return heardLast == sent; }, 60000)) << heardLast;
        EXPECT_EQ(receiver->badDatagramCount() + receiver->shortDatagramCount(), 0);
    }
}

// Where others run jobs, every window hears their messages: the lines about
// them reach standard output only when VELMORA_IPC_LOG asks for them.
TEST(IPC_Receiver, LinesAboutHeardMessagesReachStandardOutputOnlyWhenAsked)
{
    const std::string line = "IPC_Receiver::handleDataStore() Event_JobFinished";
    const struct {
        const char* value;
        bool printed;
    } cases[] = {{"", false}, {"0", false}, {"1", true}, {"yes", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Each value is tried in a process of its own, so the receiver there starts with the
        // variable already set, and the environment of this process stays as it is.
        const auto child = Tarnwick::Test::runSelf("IPC_ReceiverChild.HearsAFinishedJob",
                                                   {std::string(kIpcLogVariable) + "=" + c.value});
        EXPECT_EQ(child.exitCode, 0) << child.output;
        // An exit code of 0 is not enough: GoogleTest by default also ends with 0 when the filter
        // matches nothing or the test is skipped. This text proves that the one test ran and
        // passed, so a renamed child test is noticed.
        EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
        EXPECT_EQ(child.output.find(line) != std::string::npos, c.printed) << child.output;
    }
}

TEST(IPC_ReceiverChild, HearsAFinishedJob)
{
    if (!Tarnwick::Test::isChild()) GTEST_SKIP() << "runs as a child process";
    IPC_Receiver receiver(0, std::vector<std::string>{}, nullptr);
    QSignalSpy finished(&receiver, &IPC_Receiver::ipc_jobfinished);
    auto record = std::make_shared<DataStore>();
    record->value_set(Hdr::Event::Event_Type, IPC::Event_JobFinished);
    record->tree_get(IPC::JobData)->value_set("PID", "4242");
    // Hands the record straight to the receiver, without a socket or file, and expects the signal
    // before the call returns. Standard output is not captured here, unlike in the other tests,
    // because the parent searches what this process prints.
    receiver.handleDataStore(record);
    EXPECT_EQ(finished.count(), 1);
}
