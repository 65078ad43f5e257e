/*
 * Exercises the sending side of messaging between processes: what a message contains, when it
 * travels as a datagram and when as a file, and how a receiver's findings feed back into that
 * choice. Content is checked through a RecordingSender, whose messages are decoded again, so no
 * network is involved. The UDP tests send to loopback sockets, and the file tests read back the
 * folder that was written. Where a receiver takes part, handleTimer() is called by hand to judge
 * anew whether UDP works, and the result shows in the sender's m_udpOk. File name stamps and the
 * instance() objects are shared by the whole process, so tests using them must not assume a fresh
 * start.
 */
#include "data/ProgramLogic/ipc_sender.h"

#include "data/ProgramLogic/ipc_receiver.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"

#include "tests/data/ProgramLogic/ipc_testsupport.h"

#include <QDir>
#include <QHostInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace Tarnwick;
namespace Support = Tarnwick::Test;
using Tarnwick::Test::messageFiles;
using Tarnwick::Test::RecordingSender;
using Tarnwick::Test::waitUntil;

namespace {

// Plants a password at two depths and in two spellings, so that a filter looking only at the top
// level or only for one spelling fails. The Name beside the nested password shows whether the rest
// of that subtree survives.
std::shared_ptr<DataStore> jobRecord(const std::string& status)
{
    auto job = std::make_shared<DataStore>();
    job->value_set("Status", status);
    job->value_set("Percent", "40");
    job->value_set("Password", "secret");
    job->tree_get("Database")->value_set("PASSWORD", "hidden");
    job->tree_get("Database")->value_set("Name", "db");
    return job;
}

// A UDP sender on a free port with its once-a-second ping stopped, so that a
// test sees only what it sends.
std::unique_ptr<QtUDP_Sender> quietSender(uint16_t destinationPort)
{
    auto sender = std::make_unique<QtUDP_Sender>(0);
    // findChildren searches the whole object tree, so timers owned by nested objects stop too. A
    // running ping would raise the ping count and add messages to what the tests count.
    for (QTimer* timer : sender->findChildren<QTimer*>()) timer->stop();
    sender->setDestination(QHostAddress::LocalHost, destinationPort);
    return sender;
}

// Swallows what the constructor prints. googletest allows one stdout capture at a time, so this
// must not be called while a test has its own capture open.
std::unique_ptr<IPC_Receiver> receiverOn(const std::vector<std::string>& roots)
{
    testing::internal::CaptureStdout();
    auto receiver = std::make_unique<IPC_Receiver>(0, roots, nullptr);
    testing::internal::GetCapturedStdout();
    return receiver;
}

// A socket nobody reads: datagrams sent there are written but never heard.
struct Sink {
    // Binding to port 0 lets the system pick a free port; port() has a usable number only after
    // this.
    Sink() { socket.bind(QHostAddress::LocalHost, 0); }
    uint16_t port() const { return socket.localPort(); }
    QUdpSocket socket;
};

std::shared_ptr<Buffer> bufferOf(const QByteArray& bytes)
{
    auto buffer = std::make_shared<Buffer>(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                           static_cast<uint64_t>(bytes.size()));
    // Puts the position at the end of the bytes, as if they had just been written; a buffer's
    // capacity alone does not tell how much of it is message.
    buffer->m_position = static_cast<uint64_t>(bytes.size());
    return buffer;
}

}  // namespace

// The sender keeps one record between messages and sets keys in it, so a key stays in later
// messages until it is set again. The checks follow that record through a series of sends.
TEST(IPC_Sender, EveryMessageCarriesTheSenderAndTheKeysOfEarlierMessages)
{
    RecordingSender sender;
    sender.send_pingTest(5);
    auto first = sender.last();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->value_get("Event_Type", ""), "PingTest");
    EXPECT_EQ(first->value_get("Count", ""), "5");
    EXPECT_EQ(first->value_get("AppName", ""), "not_set");
    EXPECT_EQ(first->value_get("HostName", ""), QHostInfo::localHostName().toStdString());
    EXPECT_EQ(first->value_get("PID", ""), std::to_string(::getpid()));

    // The name is picked up at send time, so a change after earlier messages shows from the next
    // one on.
    sender.m_appName = "LCRefractionProject";
    // A ping carries the number of pings before it: the three messages say 0, 1 and 2, and
    // pingCount() then stands at 3.
    for (int i = 0; i < 3; ++i) {
        sender.send_ping("ping");
        EXPECT_EQ(sender.last()->value_get("PingCount", ""), std::to_string(i));
        EXPECT_EQ(sender.last()->value_get("Class", ""), "ping");
    }
    sender.send_pingTest(6);
    EXPECT_EQ(sender.pingCount(), 3) << "only pings count";
    EXPECT_EQ(sender.last()->value_get("AppName", ""), "LCRefractionProject");

    testing::internal::CaptureStdout();
    sender.send_line("M", 1, 2.5, -3, 4);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "IPC_Sender::send_line\n");
    sender.send_jobUpdate(jobRecord("Running"));
    auto update = sender.last();
    EXPECT_EQ(update->value_get("Event_Type", ""), "Event_JobUpdate");
    // These keys were set by send_line, not by the job update. The coordinates arrive as text with
    // six decimals, in the order X1, Y1, X2, Y2, so 2.5 comes out as Y1 = "2.500000".
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"Merge_Name", "M"}, {"X1", "1.000000"}, {"Y1", "2.500000"}, {"X2", "-3.000000"}, {"Y2", "4.000000"}})
        EXPECT_EQ(update->value_get(key, "missing"), value) << key;
    EXPECT_EQ(update->tree_get("JobData")->value_get("Status", ""), "Running");

    sender.send_ping("ping");
    EXPECT_EQ(sender.last()->tree_get("JobData")->value_get("Percent", ""), "40") << "JobData travels on";

    // A null job must produce no message at all, not one with an empty JobData, so the number of
    // recorded messages has to stay as it was.
    const size_t count = sender.sent.size();
    sender.send_jobStarted(nullptr);
    sender.send_jobUpdate(nullptr);
    sender.send_jobFinished(nullptr);
    EXPECT_EQ(sender.sent.size(), count);
    EXPECT_FALSE(sender.send_dataStore(nullptr));
}

TEST(IPC_Sender, JobRecordsAreSentAsPasswordFreeSnapshots)
{
    RecordingSender sender;
    auto job = jobRecord("Running");
    sender.send_jobStarted(job);

    auto sent = sender.last()->tree_get("JobData");
    EXPECT_EQ(sent->value_get("HostName", ""), QHostInfo::localHostName().toStdString());
    EXPECT_FALSE(sent->value_exists("Password"));
    EXPECT_FALSE(sent->tree_get("Database")->value_exists("PASSWORD"));
    EXPECT_EQ(sent->tree_get("Database")->value_get("Name", ""), "db");
    // Searches the raw bytes as well, which would also find the password if it had been sent under
    // some other key.
    for (const QByteArray& bytes : sender.sent) EXPECT_EQ(bytes.indexOf("secret"), -1);

    // The job's own record keeps its password and gains the host name; what it
    // changes later is not what the sender holds.
    EXPECT_EQ(job->value_get("Password", ""), "secret");
    EXPECT_EQ(job->value_get("HostName", ""), QHostInfo::localHostName().toStdString());
    // Changing the job after the send shows that the sender holds a copy: its JobData still says
    // "Running". Sharing the record would let later messages carry a state nobody reported.
    job->value_set("Status", "Later");
    EXPECT_EQ(sender.record()->tree_get("JobData")->value_get("Status", ""), "Running");

    // Any other record is sent without its passwords and left whole itself.
    auto other = std::make_shared<DataStore>();
    other->value_set("password", "x");
    other->tree_get("Child")->value_set("Password", "y");
    EXPECT_TRUE(sender.send_dataStore(other));
    EXPECT_FALSE(sender.last()->value_exists("password"));
    EXPECT_FALSE(sender.last()->tree_get("Child")->value_exists("Password"));
    EXPECT_EQ(other->value_get("password", ""), "x");
}

// Follows the error counter through each kind of refusal: null adds nothing, a short buffer makes
// it 1, a damaged start makes it 2, a good message leaves it at 2, and a refused datagram makes it
// 4.
TEST(QtUDP_Sender, SendIsFalseForWhatDidNotGoOutWhole)
{
    QTemporaryDir dir;
    Sink sink;
    auto sender = quietSender(sink.port());
    // Points the file route at an empty folder, so that the check at the end can tell whether a
    // failed send fell back to a file.
    sender->fileSender().setFolderForTest(VelmoraAppData::root_path_of(dir.path().toStdString()));
    const QByteArray valid = Support::message([](DataStore& d) { d.value_set("Event_Type", "Event_Ping"); });

    EXPECT_FALSE(sender->send(nullptr));
    EXPECT_EQ(sender->numErrors(), 0);

    // The buffer has room for 100 bytes, but its position says that only 7 hold a message.
    auto fewBytes = std::make_shared<Buffer>(100);
    fewBytes->m_position = 7;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(sender->send(fewBytes));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "QtUDP_Sender::send m_num_errors 1\n");

    QByteArray wrongMagic = valid;
    // Only one leading byte differs from the valid message and the length is the same, so the
    // refusal must come from looking at the content.
    wrongMagic[3] = 2;
    EXPECT_FALSE(sender->send(bufferOf(wrongMagic)));
    EXPECT_EQ(sender->numErrors(), 2);

    EXPECT_TRUE(sender->send(bufferOf(valid)));
    EXPECT_EQ(sender->numErrors(), 2);

    // A datagram the socket refuses: an IPv6 destination for an IPv4 socket.
    sender->setDestination(QHostAddress::LocalHostIPv6, sink.port());
    // writeDatagram returns -1 when the socket refuses. That is both less than the whole message
    // and less than 8 bytes, hence two errors for one send.
    EXPECT_FALSE(sender->send(bufferOf(valid)));
    EXPECT_EQ(sender->numErrors(), 4) << "a write of fewer than 8 bytes counts twice";
    EXPECT_TRUE(messageFiles(dir.path().toStdString()).isEmpty()) << "UDP counts as working: no files";
}

TEST(QtUDP_Sender, AMessageTooLargeForADatagramGoesAsAFile)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    Sink sink;
    auto sender = quietSender(sink.port());
    sender->fileSender().setFolderForTest(VelmoraAppData::root_path_of(folder));

    auto job = std::make_shared<DataStore>();
    // The log text alone is as long as the datagram limit, so the keys around it push the message
    // over. Taking the size from the constant keeps this true if the limit changes.
    job->value_set("Log", std::string(IPC::kMaxDatagram, 'x'));
    sender->send_jobUpdate(job);
    const QStringList files = messageFiles(folder);
    ASSERT_EQ(files.size(), 1);
    QFile file(dir.path() + "/" + files[0]);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    auto record = Support::recordOf(file.readAll());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->tree_get("JobData")->value_get("Log", "").size(), IPC::kMaxDatagram);
    // Going out as a file is a normal delivery and not counted as an error.
    EXPECT_EQ(sender->numErrors(), 0);

    // Beyond what a message file may hold, nothing goes out.
    const QByteArray huge = Support::message([](DataStore& d) {
        d.value_set("Event_Type", "Event_JobUpdate");
        d.value_set("Log", std::string(IPC::kMaxMessageFile, 'x'));
    });
    testing::internal::CaptureStdout();
    EXPECT_FALSE(sender->send(bufferOf(huge)));
    testing::internal::GetCapturedStdout();
    // The one file is still that of the first message, so the refused one left neither a file nor
    // part of one.
    EXPECT_EQ(messageFiles(folder).size(), 1);
    EXPECT_EQ(sender->numErrors(), 1);
}

TEST(QtUDP_Sender, LoopbackRoundTripFromAnyThread)
{
    auto receiver = receiverOn({});
    auto sender = quietSender(receiver->boundPort());
    sender->m_appName = "Cardovane++";
    // A spy records only signals emitted after it is made, so it has to exist before the first
    // send.
    QSignalSpy updates(receiver.get(), &IPC_Receiver::ipc_jobupdate);

    sender->send_jobUpdate(jobRecord("Running"));
    ASSERT_TRUE(waitUntil([&] { return updates.count() == 1; }));
    auto job = updates.at(0).at(0).value<std::shared_ptr<DataStore>>();
    EXPECT_EQ(job->value_get("Status", ""), "Running");
    EXPECT_EQ(job->value_get("HostName", ""), QHostInfo::localHostName().toStdString());
    EXPECT_FALSE(job->value_exists("Password"));

    // Jobs report from worker threads, which run no event loop and end when
    // their work is done (taking their sockets with them).
    std::vector<std::thread> workers;
    // Four workers send two updates each; with the "Running" update before them the receiver must
    // reach 1 + 4 * 2 = 9. The index w is captured by value because the loop changes it while
    // threads are starting.
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&, w] {
            for (int i = 0; i < 2; ++i) sender->send_jobUpdate(jobRecord("Worker " + std::to_string(w)));
        });
    // The workers use the sender by reference, so they must be joined before the test can end.
    for (auto& worker : workers) worker.join();
    ASSERT_TRUE(waitUntil([&] { return updates.count() == 9; }));
    // Arrival order between threads is not fixed, so the statuses are compared without order, but
    // as a multiset, so that a lost or doubled message shows. Counting from 1 skips the "Running"
    // update.
    std::multiset<std::string> statuses;
    for (int i = 1; i < updates.count(); ++i)
        statuses.insert(updates.at(i).at(0).value<std::shared_ptr<DataStore>>()->value_get("Status", ""));
    EXPECT_EQ(statuses, (std::multiset<std::string>{"Worker 0", "Worker 0", "Worker 1", "Worker 1", "Worker 2",
                                                    "Worker 2", "Worker 3", "Worker 3"}));
    EXPECT_EQ(sender->numErrors(), 0);

    // The process hears its own pings, which keeps its UDP judged working.
    QSignalSpy pings(receiver.get(), &IPC_Receiver::ipc_ping);
    receiver->setSender(sender.get());
    // Set to false first, so that only the receiver's check can turn it true again.
    sender->m_udpOk = false;
    sender->ping();
    ASSERT_TRUE(waitUntil([&] { return pings.count() == 1; }));
    // The count is 0 because quietSender stopped the timer: no ping went out before this one.
    EXPECT_EQ(pings.at(0).at(0).value<int64_t>(), 0);
    receiver->handleTimer();
    EXPECT_TRUE(sender->m_udpOk);
}

TEST(QtUDP_Sender, FilesCarryTheMessagesWhileNoDatagramIsHeard)
{
    // The sender writes into the current data root's folder, which the
    // receiver watches with every data root of the list.
    const std::string folder = IPC::currentFolder().text();
    testing::internal::CaptureStdout();
    IPC_Receiver receiver(0);
    testing::internal::GetCapturedStdout();
    Sink sink;
    auto sender = quietSender(sink.port());
    // The receiver reads this variable as its clock, so the test passes through the silence by
    // adding to it instead of waiting. Only the waitUntil calls take real time.
    int64_t now = 1000000;
    receiver.setSender(sender.get());
    receiver.setClock([&] { return now; });
    QSignalSpy offsets(&receiver, &IPC_Receiver::ipc_offset_created);
    auto heard = [&] {
        std::vector<std::string> merges;
        for (const auto& args : offsets) merges.push_back(args.at(0).value<std::string>());
        std::sort(merges.begin(), merges.end());  // files come in listing order
        return merges;
    };
    // This is the real current folder, not a temporary one, and may already hold files, so the
    // checks below count from this number.
    const int filesBefore = messageFiles(folder).size();

    // A probe that goes elsewhere is not heard back for five seconds.
    sender->ping();
    // The check runs once at the time of the ping and again exactly kSilenceMs later; that much
    // silence is already enough to judge UDP as not working.
    receiver.handleTimer();
    now += IPC_Receiver::kSilenceMs;
    receiver.handleTimer();
    ASSERT_FALSE(sender->m_udpOk);
    testing::internal::CaptureStdout();
    sender->send_offsetCreated("F1");
    sender->send_offsetCreated("F2");  // within the same millisecond, most likely
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(messageFiles(folder).size(), filesBefore + 2);
    // Waiting for "at least" two ends the wait without hiding a file read twice; the exact
    // comparison of the merge names at the end would show the duplicate.
    ASSERT_TRUE(waitUntil([&] { return offsets.count() >= 2; }));

    // The datagrams reach the receiver again: a ping is heard (and, UDP still
    // judged silent, filed too); the next check finds UDP working.
    sender->setDestination(QHostAddress::LocalHost, receiver.boundPort());
    sender->ping();
    // The clock stands still here, so the last receive time can equal now only if something was
    // heard after the clock was moved on.
    ASSERT_TRUE(waitUntil([&] { return receiver.lastReceiveTime() == now; }));
    EXPECT_EQ(messageFiles(folder).size(), filesBefore + 3);
    // One second since the last message is within the silence limit, so this check turns UDP back
    // on.
    now += 1000;
    receiver.handleTimer();
    ASSERT_TRUE(sender->m_udpOk);

    testing::internal::CaptureStdout();
    sender->send_offsetCreated("U1");
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(waitUntil([&] { return offsets.count() >= 3; }));
    // The condition is never true, so the call uses up its whole time limit.
    waitUntil([] { return false; }, 300);  // time for any second reading of a file
    EXPECT_EQ(heard(), (std::vector<std::string>{"F1", "F2", "U1"}));
    EXPECT_EQ(messageFiles(folder).size(), filesBefore + 3) << "no file while UDP works";
}

// Message files are named by their stamp, so two equal stamps would mean two messages for one
// name. Distinct stamps alone are not enough: the files are also read back to show that each holds
// one whole record.
TEST(QtFSM_Sender, MessageFilesAreNamedByNeverRepeatedMillisecondStamps)
{
    int64_t last = 0;
    // Many of these calls fall within the same millisecond, where the clock alone would repeat
    // itself. Each stamp must then step past the one before, for example 1000, 1001, 1002 while
    // the clock still says 1000, so stamps can run ahead of the clock.
    for (int i = 0; i < 10000; ++i) {
        const int64_t stamp = QtFSM_Sender::nextStamp();
        ASSERT_GT(stamp, last);
        last = stamp;
    }
    EXPECT_GE(last, IPC::now_ms());

    QTemporaryDir dir;
    QtFSM_Sender files;
    files.setFolderForTest(VelmoraAppData::root_path_of(dir.path().toStdString()));
    std::set<std::string> sent;
    for (int i = 0; i < 20; ++i) {
        files.send_pingTest(i);
        sent.insert(std::to_string(i));
    }
    files.ping();
    const QStringList names = messageFiles(dir.path().toStdString());
    ASSERT_EQ(names.size(), 21);
    // Lists hidden files as well and compares with the 20 tests plus one ping, so a leftover under
    // any other name would raise the count.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 21) << "no temporary file is left";
    std::set<std::string> counts;
    for (const QString& name : names) {
        QFile file(dir.path() + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        auto record = Support::recordOf(bytes);
        ASSERT_TRUE(record) << name.toStdString();
        // Encoding the decoded record again must give the same bytes; unused buffer space written
        // after the record would make the file longer.
        EXPECT_EQ(Support::bytesOf(*record), bytes) << "only the record's bytes are written";
        if (record->value_get("Event_Type", "") == "PingTest") counts.insert(record->value_get("Count", ""));
        else EXPECT_EQ(record->value_get("Class", ""), "QtFSM_Sender");
    }
    // Twenty different counts come back, so no message replaced another.
    EXPECT_EQ(counts, sent);
}

TEST(IPC_Sender, TheProcessWideSenderAndReceiverMeetOnPort45454)
{
    // Only the creation of the receiver is captured. Both objects belong to the process and
    // outlive this test, along with any state it leaves in them.
    testing::internal::CaptureStdout();
    IPC_Receiver* receiver = IPC_Receiver::instance();
    testing::internal::GetCapturedStdout();
    IPC_Sender* sender = IPC_Sender::instance();
    EXPECT_EQ(IPC_Receiver::instance(), receiver);
    EXPECT_EQ(IPC_Sender::instance(), sender);
    ASSERT_EQ(receiver->boundPort(), IPC::kPort);
    auto* udp = dynamic_cast<QtUDP_Sender*>(sender);
    ASSERT_TRUE(udp);
    // This is the broadcast address of the loopback network, so a datagram can reach several
    // listeners on this machine without leaving it.
    EXPECT_EQ(udp->destinationAddress(), QHostAddress("127.255.255.255"));
    EXPECT_EQ(udp->destinationPort(), IPC::kPort);

    // Other processes of the machine may share the port: look for our own.
    QSignalSpy tests(receiver, &IPC_Receiver::ipc_ping_test);
    auto ours = [&] {
        for (const auto& args : tests) {
            auto record = args.at(0).value<std::shared_ptr<DataStore>>();
            // Both the process id and the unusual count must match, so neither another process's
            // message nor another ping test of this process is taken for ours.
            if (record->value_get("PID", "") == std::to_string(::getpid()) && record->value_get("Count", "") == "4242")
                return true;
        }
        return false;
    };
    sender->send_pingTest(4242);
    ASSERT_TRUE(waitUntil(ours)) << "the process did not hear its own broadcast";
    receiver->handleTimer();
    EXPECT_TRUE(sender->m_udpOk);

    // The sender's socket only writes: it holds neither the port nor any
    // address but loopback, where no one else's datagrams would pile up.
    const auto* socket = udp->findChild<QUdpSocket*>();
    ASSERT_TRUE(socket);
    EXPECT_EQ(socket->localAddress(), QHostAddress(QHostAddress::LocalHost));
    EXPECT_NE(socket->localPort(), IPC::kPort);
}

TEST(QtFSM_Sender, AMessageFileOfAnotherProcessIsNeverReplaced)
{
    // Another process names its files by its own clock: one of its messages
    // may already stand under the stamp this process takes next.
    QTemporaryDir dir;
    const int64_t taken = QtFSM_Sender::nextStamp();
    const int kOthers = 500;
    // Occupies the 500 stamps after the last one taken. The clock moves on while the files are
    // being made, so the block is wide: if that takes 30 ms, the next stamp is about taken + 30
    // and still occupied.
    for (int64_t stamp = taken + 1; stamp <= taken + kOthers; ++stamp) {
        QFile file(dir.path() + "/" + QString::number(stamp));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("other");
    }
    QtFSM_Sender files;
    files.setFolderForTest(VelmoraAppData::root_path_of(dir.path().toStdString()));
    files.send_pingTest(7);

    const QStringList names = messageFiles(dir.path().toStdString());
    // One more file than before means the message was written under a free name, neither dropped
    // nor put in place of another.
    ASSERT_EQ(names.size(), kOthers + 1);
    int others = 0;
    for (const QString& name : names) {
        QFile file(dir.path() + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The names alone would not show an overwritten file, so the contents are counted too: all
        // 500 must still read "other".
        if (file.readAll() == "other") ++others;
    }
    EXPECT_EQ(others, kOthers);
}
