#include "data/Shared/velmorafilesystem.h"

#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/line.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/workerpool.h"

#include "tests/tools/filesystem_testing.h"
#include "tests/tools/foldersnapshot.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/setup_saves.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <sys/resource.h>

using Tarnwick::Buffer;
using Tarnwick::DataStore;
using Tarnwick::FileStat;
using Tarnwick::FileSystemTestPeer;
using Tarnwick::RootPath;
using Tarnwick::StoredGeneration;
using Tarnwick::VelmoraAppData;
using Tarnwick::VelmoraFileSystem;
using Tarnwick::Test::Reports;
using Tarnwick::Test::bytesToHex;
using Tarnwick::Test::hexToBytes;
using Tarnwick::Test::isChild;
using Tarnwick::Test::runSelf;
using Tarnwick::Test::startLine_arrive;
using Tarnwick::Test::startLine_go;
using Tarnwick::Test::startLine_wait;
using Tarnwick::Test::systemTempPath;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

std::string fileBytes(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    const QByteArray all = f.readAll();
    return bytesToHex(reinterpret_cast<const uint8_t*>(all.constData()), static_cast<size_t>(all.size()));
}

void writeBytes(const std::string& path, const std::string& hex)
{
    const auto bytes = hexToBytes(hex);
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

std::shared_ptr<Buffer> bufferOf(const std::string& hex, bool cursorAtEnd = true)
{
    const auto bytes = hexToBytes(hex);
    auto b = std::make_shared<Buffer>(bytes.data(), bytes.size());
    if (cursorAtEnd) b->m_position = bytes.size();
    return b;
}

std::string norm(const std::string& hex)
{
    const auto bytes = hexToBytes(hex);
    return bytesToHex(bytes.data(), bytes.size());
}

int countOf(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

std::vector<std::string> entries(const QTemporaryDir& dir)
{
    std::vector<std::string> names;
    for (const QString& name : QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        names.push_back(name.toStdString());
    return names;
}

std::string childPath()
{
    const char* p = std::getenv("VELMORA_TEST_PATH");
    return p ? p : "";
}

// The record the cross-process tests exchange: a = b and a child c with q = r.
std::shared_ptr<DataStore> sampleRecord()
{
    auto s = std::make_shared<DataStore>();
    s->value_set("a", "b");
    s->tree_get("c")->value_set("q", "r");
    return s;
}

const char* kSampleRecordHex =
    "7D D5 D7 01 E8 03 00 00 01 00 00 00 49 C7 0C 00 01 00 00 00 61 49 C7 0C 00 01 00 00 00 62"
    "00 00 00 00 01 00 00 00 49 C7 0C 00 01 00 00 00 63"
    "7D D5 D7 01 E8 03 00 00 01 00 00 00 49 C7 0C 00 01 00 00 00 71 49 C7 0C 00 01 00 00 00 72"
    "00 00 00 00 00 00 00 00 00 00 00 00"
    "00 00 00 00";

// A lock taken on a file's lock file as every process of the program takes
// it: an advisory lock on an open description of its own. With `onItself`
// the lock of a file outside the data roots, taken on the file itself.
class HeldLock {
public:
    HeldLock(const std::string& dataPath, bool exclusive, bool onItself = false)
        : m_fd(onItself ? ::open(dataPath.c_str(), O_RDWR | O_CLOEXEC)
                        : ::open((dataPath + "_lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666))
    {
        m_held = m_fd >= 0 && ::flock(m_fd, exclusive ? LOCK_EX : LOCK_SH) == 0;
    }
    ~HeldLock() { release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    bool held() const { return m_held; }
    void release()
    {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
        m_held = false;
    }

private:
    int m_fd;
    bool m_held = false;
};

class VelmoraFileSystemTest : public testing::Test {
protected:
    std::string path(const std::string& name) const { return m_dir.path().toStdString() + "/" + name; }
    // The same as the program names it.
    RootPath rootPath(const std::string& name) const { return VelmoraAppData::root_path_of(path(name)); }
    QTemporaryDir m_dir;
};

}  // namespace

TEST_F(VelmoraFileSystemTest, RecordFileIsTheRecordThenZerosAndAnotherProcessReadsIt)
{
    const std::string p = path("execution.data");
    ASSERT_TRUE(fs().dataStore_save(VelmoraAppData::root_path_of(p), sampleRecord()));

    const std::string record = norm(kSampleRecordHex);
    const std::string all = fileBytes(p);
    const size_t recordBytes = hexToBytes(kSampleRecordHex).size();
    ASSERT_EQ(hexToBytes(all).size(), 1000u);
    EXPECT_EQ(all.substr(0, record.size()), record);
    EXPECT_EQ(hexToBytes(all.substr(record.size())), std::vector<uint8_t>(1000 - recordBytes, 0));
    EXPECT_EQ(entries(m_dir), std::vector<std::string>{"execution.data"}) << "lock or temporary file left behind";

    const auto child = runSelf("VelmoraFileSystemChild.ReadsTheSampleRecord", {"VELMORA_TEST_PATH=" + p});
    EXPECT_EQ(child.exitCode, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
}

// The recorder of what was read notes each path a read asks for once, by
// every kind of read (one that finds nothing too), in its own file, and
// nothing once it is off; saves are no reads.
TEST_F(VelmoraFileSystemTest, TheReadsRecordNotesEveryPathReadOnceWhileItIsOn)
{
    ASSERT_TRUE(fs().dataStore_save(rootPath("record"), sampleRecord()));
    ASSERT_TRUE(fs().text_save(rootPath("notes.txt"), {"a", "b"}));
    ASSERT_TRUE(fs().buffer_save_file(rootPath("block"), std::make_shared<Buffer>(64), false));
    const std::string recordFile = path("reads");
    fs().reads_record(recordFile);
    std::vector<std::string> lines;
    fs().dataStore_read(rootPath("record"));
    fs().dataStore_read(rootPath("record"));
    EXPECT_TRUE(fs().text_read(rootPath("notes.txt"), lines, false));
    {
        Tarnwick::FileReader reader(rootPath("block"));
        auto buffer = std::make_shared<Buffer>(16);
        EXPECT_TRUE(fs().buffer_read_fill_buffer(reader, 0, 16, buffer));
    }
    fs().buffer_read_file(rootPath("missing"));
    EXPECT_TRUE(fs().text_save(rootPath("saved.txt"), {"c"}));
    // A listing, and the file layer's own opens of folders and lock files,
    // are no reads either.
    std::vector<std::string> listed;
    fs().file_list(VelmoraAppData::root_path_of(m_dir.path().toStdString()), "", listed);
    EXPECT_FALSE(listed.empty());
    fs().reads_record("");
    fs().dataStore_read(rootPath("after"));
    std::vector<std::string> noted;
    ASSERT_TRUE(fs().text_read(VelmoraAppData::root_path_of(recordFile), noted, false));
    const std::vector<std::string> expected = {path("record"), path("notes.txt"), path("block"), path("missing")};
    EXPECT_EQ(noted, expected);

    // Threads reading at once (a job's workers): every path once, whole lines.
    const std::string threadsFile = path("reads_threads");
    fs().reads_record(threadsFile);
    std::vector<std::thread> readers;
    for (int t = 0; t < 8; ++t)
        readers.emplace_back([&, t] {
            for (int k = 0; k < 50; ++k) fs().buffer_read_file(rootPath("file_" + std::to_string((t + k) % 20)));
        });
    for (std::thread& reader : readers) reader.join();
    fs().reads_record("");
    std::vector<std::string> fromThreads;
    ASSERT_TRUE(fs().text_read(VelmoraAppData::root_path_of(threadsFile), fromThreads, false));
    std::sort(fromThreads.begin(), fromThreads.end());
    std::vector<std::string> each;
    for (int k = 0; k < 20; ++k) each.push_back(path("file_" + std::to_string(k)));
    std::sort(each.begin(), each.end());
    EXPECT_EQ(fromThreads, each);
}

TEST(VelmoraFileSystemChild, ReadsTheSampleRecord)
{
    if (!isChild()) GTEST_SKIP() << "run by another test";
    bool ok = false;
    auto s = fs().dataStore_read(VelmoraAppData::root_path_of(childPath()), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(s->value_get("a", ""), "b");
    EXPECT_EQ(s->tree_get("c")->value_get("q", ""), "r");
}

TEST_F(VelmoraFileSystemTest, WholeFileSavesReplaceAndRangedSavesPatch)
{
    const std::string p = path("data.bin");
    writeBytes(p, "01 02 03 04 05 06 07 08");
    QFile::setPermissions(QString::fromStdString(p), QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // A reader that opened the old file keeps seeing the old bytes: the save
    // made a new file and renamed it over, it did not rewrite in place.
    QFile earlier(QString::fromStdString(p));
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));

    EXPECT_TRUE(fs().buffer_save_file(VelmoraAppData::root_path_of(p), bufferOf("AA BB CC"), true));
    EXPECT_EQ(fileBytes(p), "AA BB CC");
    EXPECT_EQ(earlier.readAll().size(), 8);
    const auto userFlags = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    EXPECT_EQ(QFile::permissions(QString::fromStdString(p)) & ~userFlags,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // The whole array when not used-only; truncation at position 0 of buffer_save.
    EXPECT_TRUE(fs().buffer_save_file(VelmoraAppData::root_path_of(p), bufferOf("11 22 33 44 55", false), false));
    EXPECT_EQ(fileBytes(p), "11 22 33 44 55");
    EXPECT_TRUE(fs().buffer_save(VelmoraAppData::root_path_of(p), 0, 2, bufferOf("EE FF"), true));
    EXPECT_EQ(fileBytes(p), "EE FF");

    // Elsewhere, or without the truncate flag, the rest of the file stays.
    writeBytes(p, "01 02 03 04 05 06");
    EXPECT_TRUE(fs().buffer_save(VelmoraAppData::root_path_of(p), 0, 2, bufferOf("AA BB"), false));
    EXPECT_TRUE(fs().buffer_save(VelmoraAppData::root_path_of(p), 3, 1, bufferOf("CC"), true));
    EXPECT_TRUE(fs().buffer_save(VelmoraAppData::root_path_of(p), 8, 1, bufferOf("DD"), false));
    EXPECT_EQ(fileBytes(p), "AA BB 03 CC 05 06 00 00 DD");
    // The count is clipped to the buffer.
    EXPECT_TRUE(fs().buffer_save(VelmoraAppData::root_path_of(p), 0, 100, bufferOf("77"), false));
    EXPECT_EQ(fileBytes(p), "77 BB 03 CC 05 06 00 00 DD");

    // The lock file of the saves stays (it is made once and kept); no
    // temporary file is left.
    EXPECT_EQ(entries(m_dir), (std::vector<std::string>{"data.bin", "data.bin_lock"}));
    EXPECT_FALSE(fs().buffer_save(VelmoraAppData::root_path_of(p), 0, 1, nullptr, false));
    EXPECT_FALSE(fs().dataStore_save(VelmoraAppData::root_path_of(p), nullptr));
    EXPECT_FALSE(fs().buffer_save_file(rootPath("no/such/folder/x"), bufferOf("01"), true));
}

// A refusal a layer above noted for a path is the reason told for it, also
// when asked on another thread and by another spelling of the path, until
// the path is written or a write fails with an error of the system.
TEST_F(VelmoraFileSystemTest, ARefusalNotedForAPathIsItsReasonUntilItIsWrittenOrAWriteFails)
{
    const std::string refusal = "the stored table is damaged";
    const auto reasonOf = [&](const std::string& name) { return fs().failure_reason(rootPath(name)); };
    fs().refusal_note(rootPath("t/a.bin"), refusal);
    fs().refusal_note(rootPath("t/b.bin"), refusal);
    EXPECT_EQ(reasonOf("t/./a.bin"), refusal);
    std::string elsewhere;
    std::thread([&] { elsewhere = reasonOf("t/a.bin"); }).join();
    EXPECT_EQ(elsewhere, refusal);

    ASSERT_TRUE(fs().dir_create(rootPath("t")));
    EXPECT_TRUE(fs().buffer_save_file(rootPath("t/a.bin"), bufferOf("01"), true));
    EXPECT_NE(reasonOf("t/a.bin"), refusal) << "written since";
    EXPECT_EQ(reasonOf("t/b.bin"), refusal) << "another path keeps its note";

    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path("t/c.bin"))));
    {
        Reports reports;
        EXPECT_FALSE(fs().buffer_save_file(rootPath("t/c.bin"), bufferOf("01"), true));
    }
    EXPECT_NE(reasonOf("t/b.bin"), refusal) << "a write failed with an error of the system since";
}

// A process that declared what it changes (a job run) changes nothing else
// of the program's places in a data root: every kind of write there is
// refused with the reason, the first one reported; the declared places, lock
// files, a folder already there and the user's own places stay free.
TEST_F(VelmoraFileSystemTest, WritesOutsideTheDeclaredPlacesOfADataRootAreRefused)
{
    const std::string root = VelmoraAppData::instance().velmoraPath().text();
    const auto at = [&](const std::string& name) { return VelmoraAppData::root_path_of(root + "/" + name); };
    ASSERT_TRUE(fs().dir_create(at("Merges/Guard/Kept")));
    ASSERT_TRUE(fs().buffer_save_file(at("Merges/Guard/Model"), bufferOf("01"), true));
    ASSERT_TRUE(fs().dir_create(at("UserNotes")));
    const auto before = Tarnwick::Test::folderStates(root + "/Merges/Guard");
    fs().writes_declare({root + "/Merges/Guard/Made/", root + "/Merges/Guard/grid.csv"},
                        VelmoraAppData::program_folders(), "TestJob");
    Reports reports;
    struct Write {
        const char* what;
        std::function<bool()> write;
        bool allowed;
    };
    const std::vector<Write> writes = {
        {"whole-file save", [&] { return fs().buffer_save_file(at("Merges/Guard/Model"), bufferOf("02"), true); },
         false},
        {"text save", [&] { return fs().text_save(at("Merges/Guard/History.txt"), {"x"}); }, false},
        {"new folder", [&] { return fs().dir_create(at("Merges/Guard/PVO")); }, false},
        {"removal", [&] { return fs().dir_remove(at("Merges/Guard/Kept")); }, false},
        {"rename", [&] { return fs().dir_rename(at("Merges/Guard/Kept"), at("Merges/Guard/Moved")); }, false},
        {"file at the top of the root", [&] { return fs().text_save(at("line.temp"), {"x"}); }, false},
        {"a folder already there", [&] { return fs().dir_create(at("Merges/Guard/Kept")); }, true},
        {"a declared folder", [&] { return fs().dir_create(at("Merges/Guard/Made/Sub")); }, true},
        {"a declared file", [&] { return fs().text_save(at("Merges/Guard/grid.csv"), {"1,1,0,0"}); }, true},
        {"a folder of the user's", [&] { return fs().text_save(at("UserNotes/a.txt"), {"x"}); }, true},
        {"outside the data roots", [&] { return fs().text_save(rootPath("out.txt"), {"x"}); }, true},
    };
    for (const Write& w : writes) EXPECT_EQ(w.write(), w.allowed) << w.what;
    EXPECT_EQ(fs().failure_reason(at("Merges/Guard/Model")),
              "TestJob declares no output at " + root + "/Merges/Guard/Model");
    EXPECT_EQ(reports.messages().size(), 1u);
    fs().writes_undeclare();
    auto after = Tarnwick::Test::folderStates(root + "/Merges/Guard");
    for (const char* made : {"Made/", "Made/Sub/", "grid.csv"}) EXPECT_EQ(after.erase(made), 1u) << made;
    EXPECT_EQ(after, before);
    EXPECT_TRUE(fs().buffer_save_file(at("Merges/Guard/Model"), bufferOf("02"), true)) << "undeclared again";
    EXPECT_TRUE(fs().dir_remove(at("Merges/Guard")));
    EXPECT_TRUE(fs().dir_remove(at("UserNotes")));
}

TEST_F(VelmoraFileSystemTest, AFailingWholeFileSaveReportsOnceAndItsQuietFormNot)
{
    const struct {
        const char* name;
        bool folderInTheWay;  // else a plain file stands where the folder should be
    } cases[] = {{"a file holds the folder's name", false}, {"a folder holds the file's name", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString blocker = dir.path() + "/blocker";
        const std::string target = (blocker + (c.folderInTheWay ? "" : "/x")).toStdString();
        if (c.folderInTheWay) {
            ASSERT_TRUE(QDir().mkpath(blocker + "/inside"));
        } else {
            QFile f(blocker);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        {
            Reports reports;
            EXPECT_FALSE(fs().buffer_save_file(VelmoraAppData::root_path_of(target), bufferOf("01 02"), true));
            EXPECT_EQ(reports.messages().size(), 1u);
        }
        {
            Reports reports;
            EXPECT_FALSE(fs().buffer_save_file_quiet(VelmoraAppData::root_path_of(target), bufferOf("01 02"), true));
            EXPECT_FALSE(fs().buffer_save_file_quiet(VelmoraAppData::root_path_of(target), bufferOf("01 02"), true));
            EXPECT_TRUE(reports.messages().empty());
        }
        for (const std::string& name : entries(dir))
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << "a temporary is left: " << name;

        // With the blocker gone the quiet save succeeds, by renaming a
        // temporary over the target: a reader of the old file keeps it whole.
        if (c.folderInTheWay) ASSERT_TRUE(QDir(blocker).removeRecursively());
        else ASSERT_TRUE(QFile::remove(blocker) && QDir().mkpath(blocker));
        writeBytes(target, "0A 0B 0C 0D");
        QFile earlier(QString::fromStdString(target));
        ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
        Reports reports;
        EXPECT_TRUE(
            fs().buffer_save_file_quiet(VelmoraAppData::root_path_of(target), bufferOf("11 22 33", false), false));
        EXPECT_EQ(fileBytes(target), "11 22 33");
        EXPECT_EQ(earlier.readAll().size(), 4);
        EXPECT_TRUE(reports.messages().empty());
        const QStringList left = QFileInfo(QString::fromStdString(target)).dir().entryList(QDir::Hidden | QDir::Files);
        EXPECT_EQ(left.filter(".tmp").size(), 0);
    }
}

TEST_F(VelmoraFileSystemTest, RangesOfABufferSavedInPlace)
{
    const std::string p = path("cells.bin");
    writeBytes(p, "01 02 03 04 05 06 07 08 09 0A");
    // Buffer bytes 0-1 and 4 go to file positions 2-3 and 6; the rest stays.
    const auto buffer = bufferOf("AA BB CC DD EE");
    EXPECT_TRUE(fs().buffer_save_ranges(VelmoraAppData::root_path_of(p), 2, buffer, {{0, 2}, {4, 1}}));
    EXPECT_EQ(fileBytes(p), "01 02 AA BB 05 06 EE 08 09 0A");
    EXPECT_TRUE(fs().buffer_save_ranges(VelmoraAppData::root_path_of(p), 0, buffer, {}));

    // A range past the buffer, or a missing file, writes nothing.
    Reports reports;
    EXPECT_FALSE(fs().buffer_save_ranges(VelmoraAppData::root_path_of(p), 0, buffer, {{0, 1}, {4, 2}}));
    EXPECT_FALSE(fs().buffer_save_ranges(rootPath("missing.bin"), 0, buffer, {{0, 1}}));
    EXPECT_FALSE(fs().buffer_save_ranges(VelmoraAppData::root_path_of(p), 0, nullptr, {{0, 1}}));
    EXPECT_EQ(reports.lines().size(), 2u);
    EXPECT_EQ(fileBytes(p), "01 02 AA BB 05 06 EE 08 09 0A");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path("missing.bin"))));
}

TEST_F(VelmoraFileSystemTest, NewFileAtAPositionIsReportedAndKeepsTheGapZero)
{
    const std::string p = path("new.bin");
    const int64_t before = Tarnwick::ErrorReporter::instance().errorCount();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(fs().buffer_save(VelmoraAppData::root_path_of(p), 3, 2, bufferOf("AA BB"), false));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Tarnwick::ErrorReporter::instance().errorCount(), before + 1);
    EXPECT_NE(Tarnwick::ErrorReporter::instance().recordedLines().back().find("Non-zero position on empty file"),
              std::string::npos);
    EXPECT_EQ(fileBytes(p), "00 00 00 AA BB");
}

// A path that names nothing (a name refused on its way) is refused by every
// operation, as the operation says it fails, before anything is looked at,
// written, counted or reported: with writes declared, a refusal of the
// declaration would report.
TEST_F(VelmoraFileSystemTest, EveryOperationRefusesAPathThatNamesNothing)
{
    const RootPath none;
    const RootPath folder = VelmoraAppData::root_path_of(m_dir.path().toStdString());
    ASSERT_TRUE(fs().text_save(folder.child("kept.txt"), {"kept"}));
    const auto before = entries(m_dir);
    fs().stats_clear();
    fs().writes_declare({}, VelmoraAppData::program_folders(), "Probe");
    Reports reports;
    const auto buffer = std::make_shared<Buffer>(16);
    const auto record = std::make_shared<DataStore>();
    std::vector<std::string> names = {"stale"};
    const auto listed = [&](const std::function<void(std::vector<std::string>&)>& list) {
        names = {"stale"};
        list(names);
        return names.empty();
    };
    bool ok = true;
    StoredGeneration generation = fs().generation_of(folder.child("kept.txt"));
    int64_t a = 1;
    int64_t b = 1;
    int64_t c = 1;
    std::string name = "stale";
    const std::vector<std::pair<const char*, std::function<bool()>>> refused = {
        {"buffer_read_fill_buffer", [&] { return !fs().buffer_read_fill_buffer(none, 0, 4, buffer); }},
        {"buffer_read_blocks",
         [&] { return !fs().buffer_read_blocks(none, 0, 4, 4, buffer, [](const uint8_t*, uint64_t) { return true; }); }},
        {"buffer_read_range", [&] { return fs().buffer_read_range(none, 0, 8, &ok)->length() == 8 && !ok; }},
        {"buffer_read_file", [&] { return fs().buffer_read_file(none, &ok) && !ok; }},
        {"buffer_read", [&] {
             std::vector<std::shared_ptr<Buffer>> buffers = {buffer};
             fs().buffer_read(none, {0}, {4}, buffers);
             return buffers.empty();
         }},
        {"dataStore_read", [&] { return fs().dataStore_read(none, &ok) && !ok; }},
        {"text_read", [&] { return !fs().text_read(none, names, false); }},
        {"buffer_save", [&] { return !fs().buffer_save(none, 0, 4, buffer, true); }},
        {"buffer_save_ranges", [&] { return !fs().buffer_save_ranges(none, 0, buffer, {{0, 4}}); }},
        {"buffer_save_file", [&] { return !fs().buffer_save_file(none, buffer, false); }},
        {"buffer_save_file_quiet", [&] { return !fs().buffer_save_file_quiet(none, buffer, false); }},
        {"buffer_save_file_over", [&] { return !fs().buffer_save_file_over(none, buffer, false, generation); }},
        {"buffer_append", [&] { return !fs().buffer_append(none, buffer, 4); }},
        {"buffers_append", [&] { return !fs().buffers_append(none, {buffer}); }},
        {"dataStore_save", [&] { return !fs().dataStore_save(none, nullptr) && !fs().dataStore_save(none, record); }},
        {"table_save", [&] { return !fs().table_save(none, std::make_shared<Tarnwick::Table>("T", 1)); }},
        {"line_save", [&] { return !fs().line_save(none, nullptr); }},
        {"text_save", [&] { return !fs().text_save(none, {"x"}); }},
        {"text_save_new", [&] { return fs().text_save_new(none, {"x"}) == -1; }},
        {"points_save", [&] { return !fs().points_save(none, {{1.0, 2.0}}); }},
        {"file_create_unique", [&] { return !fs().file_create_unique(none, ".txt").valid(); }},
        {"dir_create", [&] { return !fs().dir_create(none); }},
        {"dir_create_new", [&] { return !fs().dir_create_new(none); }},
        {"dir_rename", [&] { return !fs().dir_rename(none, folder.child("to")) && !fs().dir_rename(folder.child("kept.txt"), none); }},
        {"dir_exchange", [&] { return !fs().dir_exchange(none, folder); }},
        {"entries_link", [&] { return !fs().entries_link(folder, none); }},
        {"copy_recursive", [&] { return !fs().copy_recursive(folder, none, true) && !fs().copy_recursive(none, folder, true); }},
        {"dead_path_flag_write", [&] { return !fs().dead_path_flag_write(none); }},
        {"dir_remove", [&] { return !fs().dir_remove(none); }},
        {"dir_remove_within", [&] { return !fs().dir_remove_within(none, folder); }},
        {"questions", [&] {
             return !fs().file_exists(none) && !fs().dir_exists(none) && !fs().entry_at(none) && !fs().link_at(none) &&
                    !fs().plain_file_at(none) && !fs().file_writable(none) && fs().file_size(none) == 0 &&
                    !fs().volume_is_local(none) && !fs().within_data_roots(none) && !fs().write_declared(none) &&
                    !fs().dir_settled(none, 0) && !fs().dead_path_flagged(none) && fs().lookalike(none).empty() &&
                    fs().dir_identity(none).empty() && fs().entry_identity(none).empty() &&
                    fs().link_out(none).empty() && fs().data_root_of(none).empty() &&
                    fs().permissions_text(none) == "error" && fs().entry_time(none) == -1 &&
                    !fs().resolved_path(none).valid() && !fs().permissions_set(none, 0755);
         }},
        {"listings", [&] {
             return listed([&](std::vector<std::string>& n) { fs().file_list(none, "", n); }) &&
                    listed([&](std::vector<std::string>& n) { fs().dir_list(none, n); }) &&
                    listed([&](std::vector<std::string>& n) { fs().dir_entries(none, n); });
         }},
        {"disk_space", [&] { return !fs().disk_space(none, a, b) && a == 0 && b == 0; }},
        {"reasons", [&] {
             return fs().failure_reason(none) == "no valid name was given for the file" &&
                    fs().by_name_refusal(none) == "no valid name was given for the file" &&
                    fs().check_path(none) == "Error #1";
         }},
        {"speed_test", [&] {
             a = b = c = 1;
             const bool test = fs().speed_test(none, 1, a, b, c) == "no valid folder was given" && a + b + c == 0;
             a = b = c = 1;
             return test && fs().speed_test_sized(none, 1000, 10, a, b, c) == "no valid folder was given" &&
                    a + b + c == 0;
         }},
        {"opens", [&] {
             errno = 0;
             const bool open = fs().descriptor_open(none, O_RDONLY) == -1 && errno == ENOENT;
             name = "stale";
             return open && fs().parent_open(none, name) == -1 && name.empty();
         }},
    };
    for (const auto& [operation, call] : refused) EXPECT_TRUE(call()) << operation;
    fs().file_remove(none);
    fs().dead_delete_recursive(none);
    fs().points_write(none, {{1.0, 2.0}});
    fs().writes_undeclare();
    EXPECT_EQ(reports.messages(), std::vector<std::string>());
    EXPECT_EQ(entries(m_dir), before);
    EXPECT_TRUE(fs().stats_snapshot().empty()) << "a refused path is no call of the operation";
}

TEST_F(VelmoraFileSystemTest, ReadsOfMissingEmptyAndBadFiles)
{
    bool ok = false;
    auto missing = fs().buffer_read_file(rootPath("missing"), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(bytesToHex(missing->data(), missing->length()), "00 00 00 00");
    testing::internal::CaptureStdout();
    auto store = fs().dataStore_read(rootPath("missing"), &ok);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ok);
    EXPECT_FALSE(store->value_exists("a"));

    writeBytes(path("empty"), "");
    auto empty = fs().buffer_read_file(rootPath("empty"), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(empty->length(), 4u);

    // A file that holds something other than a record must not pass for an
    // empty one: saving over it would lose it.
    writeBytes(path("other"), "01 02 03 04 05 06 07 08 09");
    testing::internal::CaptureStdout();
    fs().dataStore_read(rootPath("other"), &ok);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(ok);

    writeBytes(path("x_lock"), "01 02 03 04");
    EXPECT_FALSE(fs().buffer_read_fill_buffer(rootPath("x_lock"), 0, 4, std::make_shared<Buffer>(4)));

    writeBytes(path("data"), "01 02 03 04 05 06");
    auto range = fs().buffer_read_range(rootPath("data"), 2, 3, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(bytesToHex(range->data(), 4), "03 04 05 00");
    fs().buffer_read_range(rootPath("data"), 4, 3, &ok);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(fs().buffer_read_fill_buffer(rootPath("data"), 0, 5, std::make_shared<Buffer>(4)));
    auto whole = fs().buffer_read_file(rootPath("data"), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(bytesToHex(whole->data(), whole->length()), "01 02 03 04 05 06");
    // Files read get a lock file, kept; a missing file gets none.
    EXPECT_EQ(entries(m_dir), (std::vector<std::string>{"data", "data_lock", "empty", "empty_lock", "other",
                                                         "other_lock", "x_lock"}));
}

TEST_F(VelmoraFileSystemTest, ListReadSkipsEmptyRangesAndStopsAtTheEnd)
{
    const std::string p = path("data");
    writeBytes(p, "00 01 02 03 04 05 06 07 08 09");
    std::vector<std::shared_ptr<Buffer>> out;
    testing::internal::CaptureStdout();
    fs().buffer_read(VelmoraAppData::root_path_of(p), {8, 0, 5, 7, 1}, {2, 0, 4, 5, 1}, out);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(bytesToHex(out[0]->data(), 2), "08 09");
    EXPECT_EQ(bytesToHex(out[1]->data(), 4), "05 06 07 08");
    EXPECT_EQ(countOf(printed, "VelmoraFileSystem::buffer_read ERROR: "), 3) << printed;

    // A range starting past the end is reported.
    const int64_t before = Tarnwick::ErrorReporter::instance().errorCount();
    testing::internal::CaptureStdout();
    fs().buffer_read(VelmoraAppData::root_path_of(p), {0, 10}, {1, 1}, out);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(Tarnwick::ErrorReporter::instance().errorCount(), before + 1);
}

// A ranged read in blocks: each block in turn at the start of the buffer,
// the last one shorter; a read past the end, a block larger than the buffer,
// a missing file or a taker that stops all fail.
TEST_F(VelmoraFileSystemTest, BlockReadHandsOnEachBlockInTurn)
{
    const std::string p = path("data");
    writeBytes(p, "00 01 02 03 04 05 06 07 08 09");
    struct Case {
        const char* name;
        std::string file;
        uint64_t position, count, block, bufferBytes;
        int stopAfter;  // blocks taken before the taker says no; -1 never
        bool ok;
        std::vector<std::string> blocks;
    };
    const std::vector<Case> cases = {
        {"blocks of 3", p, 1, 8, 3, 4, -1, true, {"01 02 03", "04 05 06", "07 08"}},
        {"one block", p, 0, 10, 16, 16, -1, true, {"00 01 02 03 04 05 06 07 08 09"}},
        {"nothing", p, 4, 0, 2, 2, -1, true, {}},
        {"past the end", p, 6, 6, 4, 4, -1, false, {"06 07 08 09"}},
        {"block beyond the buffer", p, 0, 4, 5, 4, -1, false, {}},
        {"missing file", path("missing"), 0, 4, 2, 2, -1, false, {}},
        {"taker stops", p, 0, 10, 2, 2, 2, false, {"00 01", "02 03"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> blocks;
        const bool ok = fs().buffer_read_blocks(VelmoraAppData::root_path_of(c.file), c.position, c.count, c.block,
                                                std::make_shared<Buffer>(c.bufferBytes),
                                                [&](const uint8_t* bytes, uint64_t n) {
                                                    blocks.push_back(bytesToHex(bytes, n));
                                                    return c.stopAfter < 0 ||
                                                           static_cast<int>(blocks.size()) < c.stopAfter;
                                                });
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(blocks, c.blocks);
    }
}

// Through a kept reader each block lands at its own place, so that the
// buffer ends holding the whole range; the blocks are handed on in turn as
// they arrive. A read past the end, a buffer shorter than the range or a
// taker that stops fail.
TEST_F(VelmoraFileSystemTest, ReaderBlockReadPlacesEachBlock)
{
    const std::string p = path("data");
    writeBytes(p, "00 01 02 03 04 05 06 07 08 09");
    struct Case {
        const char* name;
        uint64_t position, count, block, bufferBytes;
        int stopAfter;  // blocks taken before the taker says no; -1 never
        bool ok;
        std::vector<std::string> blocks;  // "offset: bytes"
        std::string buffer;
    };
    const std::vector<Case> cases = {
        {"blocks of 3", 1, 8, 3, 8, -1, true, {"0: 01 02 03", "3: 04 05 06", "6: 07 08"}, "01 02 03 04 05 06 07 08"},
        {"one block", 0, 4, 16, 6, -1, true, {"0: 00 01 02 03"}, "00 01 02 03 00 00"},
        {"past the end", 5, 6, 4, 6, -1, false, {"0: 05 06 07 08"}, "05 06 07 08 09 00"},
        {"buffer too short", 0, 8, 4, 6, -1, false, {}, "00 00 00 00 00 00"},
        {"taker stops", 0, 6, 2, 6, 1, false, {"0: 00 01"}, "00 01 00 00 00 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tarnwick::FileReader reader(VelmoraAppData::root_path_of(p));
        const auto buffer = std::make_shared<Buffer>(c.bufferBytes);
        std::vector<std::string> blocks;
        const bool ok = fs().buffer_read_fill_buffer(reader, c.position, c.count, buffer, c.block,
                                                     [&](const uint8_t* bytes, uint64_t n) {
                                                         blocks.push_back(std::to_string(bytes - buffer->data()) +
                                                                          ": " + bytesToHex(bytes, n));
                                                         return c.stopAfter < 0 ||
                                                                static_cast<int>(blocks.size()) < c.stopAfter;
                                                     });
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(blocks, c.blocks);
        EXPECT_EQ(bytesToHex(buffer->data(), c.bufferBytes), c.buffer);
    }
}

// A range read by parts from many threads at once: each part comes from its
// place in the range; a part reaching past the range or past the end of the
// file, and a missing file, fail.
TEST_F(VelmoraFileSystemTest, RangeReadByPartsFromManyThreads)
{
    const std::string p = path("data");
    std::vector<uint8_t> bytes(256);
    for (int i = 0; i < 256; ++i) bytes[size_t(i)] = uint8_t(i);
    writeBytes(p, bytesToHex(bytes.data(), bytes.size()));
    Tarnwick::FileReader reader(VelmoraAppData::root_path_of(p));
    std::vector<uint8_t> got(200, 0);
    std::atomic<int> failed{0};
    EXPECT_TRUE(fs().buffer_read_ranges(reader, 50, 200, [&](const VelmoraFileSystem::RangeRead& read) {
        Tarnwick::WorkerPool::instance().parallel_for(20, [&](int64_t k) {
            if (!read(uint64_t(k) * 10, 10, got.data() + k * 10)) ++failed;
        });
        return failed == 0;
    }));
    for (int i = 0; i < 200; ++i) ASSERT_EQ(got[size_t(i)], 50 + i) << i;

    struct Case {
        const char* name;
        std::string file;
        uint64_t position, count, offset, bytes;
    };
    const Case refused[] = {
        {"past the range", p, 0, 100, 90, 11},
        {"offset past the range", p, 0, 100, 101, 0},
        {"past the end of the file", p, 200, 100, 50, 10},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        Tarnwick::FileReader r(VelmoraAppData::root_path_of(c.file));
        bool partRead = true;
        EXPECT_FALSE(fs().buffer_read_ranges(r, c.position, c.count, [&](const VelmoraFileSystem::RangeRead& read) {
            partRead = read(c.offset, c.bytes, got.data());
            return partRead;
        }));
        EXPECT_FALSE(partRead);
    }
    Tarnwick::FileReader missing(rootPath("missing"));
    bool called = false;
    EXPECT_FALSE(fs().buffer_read_ranges(missing, 0, 4, [&](const VelmoraFileSystem::RangeRead&) {
        called = true;
        return true;
    }));
    EXPECT_FALSE(called);
}

TEST_F(VelmoraFileSystemTest, TextAndPointFiles)
{
    const std::string p = path("lines.txt");
    ASSERT_TRUE(fs().text_save(VelmoraAppData::root_path_of(p), {"a", "", "b c"}));
    EXPECT_EQ(fileBytes(p), norm("61 0A 0A 62 20 63 0A"));
    std::vector<std::string> lines{"kept"};
    EXPECT_TRUE(fs().text_read(VelmoraAppData::root_path_of(p), lines, false));
    EXPECT_EQ(lines, (std::vector<std::string>{"kept", "a", "b c"}));
    lines.clear();
    EXPECT_TRUE(fs().text_read(VelmoraAppData::root_path_of(p), lines, true));
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "", "b c"}));
    EXPECT_FALSE(fs().text_read(rootPath("missing.txt"), lines, true));
    {
        // A folder opens, but no read of it succeeds: the read ends at once,
        // told once with the file's name, and adds no line.
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path("folder.txt"))));
        Reports reports;
        const std::vector<std::string> before = lines;
        EXPECT_FALSE(fs().text_read(rootPath("folder.txt"), lines, true));
        EXPECT_EQ(lines, before);
        ASSERT_EQ(reports.messages().size(), 1u);
        EXPECT_NE(reports.messages()[0].find(path("folder.txt") + " is damaged: a folder stands in its place"),
                  std::string::npos)
            << reports.messages()[0];
        // Nor does a named pipe with no writer hold the open.
        ASSERT_EQ(::mkfifo(path("pipe.txt").c_str(), 0600), 0);
        EXPECT_FALSE(fs().text_read(rootPath("pipe.txt"), lines, true));
        EXPECT_EQ(lines, before);
        ASSERT_EQ(reports.messages().size(), 2u);
        EXPECT_NE(reports.messages()[1].find(path("pipe.txt") + " is damaged: it is no plain file"), std::string::npos)
            << reports.messages()[1];
    }
    EXPECT_FALSE(fs().text_save(rootPath("no/such/folder.txt"), lines));

    // A reader that opened the file before a save still reads the old lines
    // whole: the save replaces the file instead of truncating it in place.
    QFile reader(QString::fromStdString(p));
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    ASSERT_TRUE(fs().text_save(VelmoraAppData::root_path_of(p), {"new"}));
    EXPECT_EQ(reader.readAll(), QByteArray("a\n\nb c\n"));
    EXPECT_EQ(fileBytes(p), norm("6E 65 77 0A"));
    EXPECT_EQ(QDir(QString::fromStdString(path(""))).entryList(QDir::Hidden | QDir::Files).filter(".tmp").size(), 0);

    const std::vector<std::pair<double, double>> points{{1.5, -2.0}, {1e-7, 100.25}};
    const std::string expected = "1.500000,-2.000000\n0.000000,100.250000\n";
    ASSERT_TRUE(fs().points_save(rootPath("p1.txt"), points));
    fs().points_write(rootPath("p2.txt"), points);
    for (const char* name : {"p1.txt", "p2.txt"}) {
        QFile f(QString::fromStdString(path(name)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll().toStdString(), expected) << name;
    }
}

// ---- lock files held by another process -------------------------------------------

TEST_F(VelmoraFileSystemTest, SaveGivesUpOnALockHeldElsewhereAndLeavesTheFile)
{
    const std::string p = path("held.data");
    writeBytes(p, "01 02 03");
    const HeldLock held(p, true);
    ASSERT_TRUE(held.held());

    const auto child = runSelf("VelmoraFileSystemChild.SavesUnderAHeldLock", {"VELMORA_TEST_PATH=" + p});
    EXPECT_EQ(child.exitCode, 0) << child.output;
    EXPECT_EQ(countOf(child.output, "VelmoraFileSystem::buffer_save failed to lock  " + p + ", will try again\n"), 10)
        << child.output;
    EXPECT_EQ(countOf(child.output, "finally obtained lock"), 0);
    EXPECT_EQ(countOf(child.output, "MESSAGE: Failed to obtain lock on file " + p + "\n"), 1) << child.output;
    EXPECT_EQ(fileBytes(p), "01 02 03");
}

TEST(VelmoraFileSystemChild, SavesUnderAHeldLock)
{
    if (!isChild()) GTEST_SKIP() << "run by another test";
    EXPECT_FALSE(fs().dataStore_save(VelmoraAppData::root_path_of(childPath()), sampleRecord()));
}

TEST_F(VelmoraFileSystemTest, ReadGivesUpOnALockHeldElsewhereAndSaysSo)
{
    const std::string p = path("held.data");
    ASSERT_TRUE(fs().dataStore_save(VelmoraAppData::root_path_of(p), sampleRecord()));
    const HeldLock held(p, true);
    ASSERT_TRUE(held.held());

    const auto child = runSelf("VelmoraFileSystemChild.ReadsUnderAHeldLock", {"VELMORA_TEST_PATH=" + p});
    EXPECT_EQ(child.exitCode, 0) << child.output;
    EXPECT_EQ(countOf(child.output,
                      "VelmoraFileSystem::buffer_read_fill_buffer failed to lock  " + p + ", will try again\n"),
              10)
        << child.output;
    EXPECT_EQ(countOf(child.output, "MESSAGE: Failed to obtain lock on file " + p + "\n"), 1) << child.output;
}

TEST(VelmoraFileSystemChild, ReadsUnderAHeldLock)
{
    if (!isChild()) GTEST_SKIP() << "run by another test";
    bool ok = true;
    auto s = fs().dataStore_read(VelmoraAppData::root_path_of(childPath()), &ok);
    EXPECT_FALSE(ok) << "a failed read passed for a record";
    EXPECT_FALSE(s->value_exists("a"));
}

// ---- locks that end, readers beside readers, threads --------------------------------

TEST_F(VelmoraFileSystemTest, LockFilesLeftBehindBlockNobody)
{
    // What a process that ended leaves: an empty lock file, or one holding
    // the owner's details. Neither is a lock.
    const std::vector<std::pair<const char*, std::string>> leftovers = {
        {"empty", ""}, {"details", "31 32 33 34 35 0A 76 65 6C 6D 6F 72 61 0A"}};
    for (const auto& [name, hex] : leftovers) {
        const std::string p = path(name);
        ASSERT_TRUE(fs().dataStore_save(VelmoraAppData::root_path_of(p), sampleRecord()));
        writeBytes(p + "_lock", hex);
        testing::internal::CaptureStdout();
        bool ok = false;
        const auto before = fs().dataStore_read(VelmoraAppData::root_path_of(p), &ok);
        const bool saved = fs().buffer_save(VelmoraAppData::root_path_of(p), 0, 1, bufferOf("7D"), false);
        const auto after = fs().dataStore_read(VelmoraAppData::root_path_of(p), &ok);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(ok) << name;
        EXPECT_EQ(before->value_get("a", ""), "b") << name;
        EXPECT_TRUE(saved) << name;
        EXPECT_EQ(after->value_get("a", ""), "b") << name;
        EXPECT_EQ(countOf(printed, "will try again"), 0) << name << ": " << printed;
    }
}

// A link at a lock file's name (dangling, or to a file elsewhere) is never
// followed: nothing is made or changed where it leads; the file is still
// read, and a save, which cannot hold its lock, is refused.
TEST_F(VelmoraFileSystemTest, ALinkAtALockFileIsNeverFollowed)
{
    QTemporaryDir outside;
    for (const bool dangling : {true, false}) {
        SCOPED_TRACE(dangling ? "dangling" : "to a file");
        const std::string p = path(dangling ? "a" : "b");
        const std::string target = outside.path().toStdString() + (dangling ? "/made" : "/kept");
        ASSERT_TRUE(fs().dataStore_save(VelmoraAppData::root_path_of(p), sampleRecord()));
        QFile::remove(QString::fromStdString(p + "_lock"));
        if (!dangling) writeBytes(target, "6B");
        ASSERT_TRUE(QFile::link(QString::fromStdString(target), QString::fromStdString(p + "_lock")));
        testing::internal::CaptureStdout();
        bool ok = false;
        const auto read = fs().dataStore_read(VelmoraAppData::root_path_of(p), &ok);
        bool saved = true;
        {
            Tarnwick::Test::Reports reports;
            saved = fs().buffer_save(VelmoraAppData::root_path_of(p), 0, 1, bufferOf("7D"), false);
        }
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(ok);
        EXPECT_EQ(read->value_get("a", ""), "b");
        EXPECT_FALSE(saved);
        EXPECT_EQ(fs().dataStore_read(VelmoraAppData::root_path_of(p), &ok)->value_get("a", ""), "b");
        if (dangling) EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(target))) << "made through the link";
        else EXPECT_EQ(fileBytes(target), norm("6B"));
    }
}

TEST_F(VelmoraFileSystemTest, AWriterKilledMidSaveLeavesAWholeFileAndNoLock)
{
    const std::string p = path("killed.data");
    ASSERT_TRUE(fs().dataStore_save(VelmoraAppData::root_path_of(p), sampleRecord()));
    // The child saves large records without pause until it is killed, most
    // likely while it holds the lock.
    const auto child = runSelf("VelmoraFileSystemChild.SavesUntilKilled", {"VELMORA_TEST_PATH=" + p}, 700);
    EXPECT_NE(child.output.find("saving"), std::string::npos) << child.output;
    EXPECT_EQ(child.output.find("[  PASSED  ]"), std::string::npos) << "the child was to be killed";

    // A temporary of a process that is gone (as the killed child's would be)
    // and one of a process that runs (pid 1).
    int64_t gone = 4194000;
    while (gone > 2 && (::kill(static_cast<pid_t>(gone), 0) == 0 || errno != ESRCH)) --gone;
    const QString folder = QFileInfo(QString::fromStdString(p)).absolutePath();
    for (const int64_t pid : {gone, int64_t(1)}) {
        QFile planted(folder + "/.killed.data.tmp" + QString::number(pid));
        ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    }

    testing::internal::CaptureStdout();
    bool ok = false;
    const auto read = fs().dataStore_read(VelmoraAppData::root_path_of(p), &ok);
    const bool saved = fs().dataStore_save(VelmoraAppData::root_path_of(p), sampleRecord());
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ok);
    EXPECT_EQ(read->value_get("a", ""), "b");
    EXPECT_TRUE(saved);
    EXPECT_EQ(countOf(printed, "will try again"), 0) << printed;
    // The save that landed took the dead processes' temporaries with it.
    EXPECT_EQ(QDir(folder).entryList({".killed.data.tmp*"}, QDir::Files | QDir::Hidden),
              QStringList{".killed.data.tmp1"});
}

// A save that lands takes with it the temporaries that killed saves left of
// any file of its folder; those a live process may be writing, this
// process's own, other names, folders and other folders' entries stay.
TEST_F(VelmoraFileSystemTest, ALandedSaveRemovesEveryStaleTemporaryOfItsFolder)
{
    int64_t gone = 4194000;
    while (gone > 2 && (::kill(static_cast<pid_t>(gone), 0) == 0 || errno != ESRCH)) --gone;
    const std::string dead = std::to_string(gone);
    const std::string own = std::to_string(QCoreApplication::applicationPid());
    const struct {
        std::string name;
        bool folder;
        bool stays;
    } entries[] = {
        {".shot.bin.tmp" + dead, false, false},
        {".columns.csv.tmp" + dead, false, false},
        {".target.data.tmp" + dead, false, false},
        {".shot.bin.tmp1", false, true},
        {".shot.bin.tmp" + own, false, true},
        {"shot.bin.tmp" + dead, false, true},
        {".notes.tmp" + dead + "x", false, true},
        {".tmp" + dead, false, true},
        {".DiskTable.tmp" + dead, true, true},
        {"sub/.a.tmp" + dead, false, true},
    };
    const std::vector<std::pair<const char*, std::function<bool(const std::string&)>>> saves = {
        {"record",
         [](const std::string& p) { return fs().dataStore_save(VelmoraAppData::root_path_of(p), sampleRecord()); }},
        {"text", [](const std::string& p) { return fs().text_save(VelmoraAppData::root_path_of(p), {"a", "b"}); }},
        {"buffer",
         [](const std::string& p) {
             return fs().buffer_save_file(VelmoraAppData::root_path_of(p), bufferOf("01 02 03 04"), true);
         }},
    };
    for (const auto& [kind, save] : saves) {
        SCOPED_TRACE(kind);
        const QString folder = QString::fromStdString(path(std::string("temporaries_") + kind));
        ASSERT_TRUE(QDir().mkpath(folder + "/sub"));
        for (const auto& e : entries) {
            const QString at = folder + "/" + QString::fromStdString(e.name);
            if (e.folder) {
                ASSERT_TRUE(QDir().mkpath(at));
            } else {
                QFile planted(at);
                ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
            }
        }
        ASSERT_TRUE(save(folder.toStdString() + "/target.data"));
        for (const auto& e : entries)
            EXPECT_EQ(QFileInfo::exists(folder + "/" + QString::fromStdString(e.name)), e.stays) << e.name;
    }
}

TEST(VelmoraFileSystemChild, SavesUntilKilled)
{
    if (!isChild()) GTEST_SKIP() << "run by another test";
    auto record = sampleRecord();
    record->value_set("filler", std::string(4 << 20, 'x'));
    std::cout << "saving" << std::endl;
    for (;;) VELMORA_SETUP(fs().dataStore_save(VelmoraAppData::root_path_of(childPath()), record));
}

namespace {

constexpr uint64_t kGenerationBytes = 1 << 16;
constexpr int kGenerations = 300;

// Generation g of the file: every byte g % 250 + 1.
std::shared_ptr<Buffer> generation(int g)
{
    auto b = std::make_shared<Buffer>(kGenerationBytes);
    std::fill(b->data(), b->data() + kGenerationBytes, static_cast<uint8_t>(g % 250 + 1));
    b->m_position = kGenerationBytes;
    return b;
}

// Whether the bytes are all one generation's; that generation's byte, or -1.
int uniformByte(const Buffer& b, uint64_t count)
{
    for (uint64_t i = 1; i < count; ++i)
        if (b.data()[i] != b.data()[0]) return -1;
    return b.data()[0];
}

}  // namespace

namespace {

// Whole-file saves and saves in place in two halves, one generation each;
// the first generation not saved, 0 when all were.
int saveGenerations(const std::string& p)
{
    constexpr uint64_t half = kGenerationBytes / 2;
    for (int g = 1; g <= kGenerations; ++g) {
        const bool saved = g % 2 ? fs().buffer_save_file(VelmoraAppData::root_path_of(p), generation(g), true)
                                 : fs().buffer_save_ranges(VelmoraAppData::root_path_of(p), 0, generation(g),
                                                           {{0, half}, {half, half}});
        if (!saved) return g;
    }
    return 0;
}

}  // namespace

// Reads by path and through a kept reader beside a saver in another process,
// then in another thread of this one (reads do not take the process's mutex:
// the lock files alone keep them apart from the saves).
TEST_F(VelmoraFileSystemTest, AReaderBesideASavingProcessSeesNoTornFileAndNoSaveIsLost)
{
    for (const bool thread : {false, true}) {
        SCOPED_TRACE(thread ? "saver in another thread" : "saver in another process");
        const std::string p = path(thread ? "generations-thread.bin" : "generations.bin");
        ASSERT_TRUE(fs().buffer_save_file(VelmoraAppData::root_path_of(p), generation(0), true));
        std::atomic<bool> done{false};
        Tarnwick::Test::ChildResult child;
        int unsaved = 0;
        std::thread saver([&] {
            if (thread)
                unsaved = saveGenerations(p);
            else
                child = runSelf("VelmoraFileSystemChild.SavesGenerations", {"VELMORA_TEST_PATH=" + p});
            done = true;
        });
        int reads = 0;
        int torn = 0;
        int failed = 0;
        auto range = std::make_shared<Buffer>(kGenerationBytes);
        // A reader that keeps its descriptors reads the file it opened, and
        // each reopening the file saved over it; closed every other read.
        Tarnwick::FileReader reader(VelmoraAppData::root_path_of(p));
        int lastKept = -1;
        bool wrapped = false;
        while (!done) {
            bool ok = false;
            const auto whole = fs().buffer_read_file(VelmoraAppData::root_path_of(p), &ok);
            failed += ok && whole->length() == kGenerationBytes ? 0 : 1;
            torn += ok && uniformByte(*whole, whole->length()) < 0 ? 1 : 0;
            ok = fs().buffer_read_fill_buffer(VelmoraAppData::root_path_of(p), 0, kGenerationBytes, range);
            failed += ok ? 0 : 1;
            torn += ok && uniformByte(*range, kGenerationBytes) < 0 ? 1 : 0;
            if (reads % 2 == 0) reader.close();
            ok = fs().buffer_read_fill_buffer(reader, 0, kGenerationBytes, range);
            failed += ok ? 0 : 1;
            int kept = ok ? uniformByte(*range, kGenerationBytes) : -1;
            torn += ok && kept < 0 ? 1 : 0;
            // Generations only go forwards; their bytes wrap once, after 250.
            if (kept >= 0 && !wrapped && kept < lastKept && kept <= kGenerations - 250 + 1) wrapped = true;
            if (kept >= 0 && wrapped) kept += 250;
            EXPECT_TRUE(kept < 0 || kept >= lastKept) << kept << " after " << lastKept;
            if (kept >= 0) lastKept = kept;
            reads += 3;
        }
        saver.join();
        if (thread) {
            EXPECT_EQ(unsaved, 0) << "generation not saved";
        } else {
            EXPECT_EQ(child.exitCode, 0) << child.output;
            EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
        }
        EXPECT_GT(reads, 2);
        EXPECT_EQ(torn, 0) << "of " << reads << " reads";
        EXPECT_EQ(failed, 0) << "of " << reads << " reads";
        bool ok = false;
        const auto last = fs().buffer_read_file(VelmoraAppData::root_path_of(p), &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(uniformByte(*last, last->length()), kGenerations % 250 + 1) << "the last save was lost";
        reader.close();
        ASSERT_TRUE(fs().buffer_read_fill_buffer(reader, 0, kGenerationBytes, range));
        EXPECT_EQ(uniformByte(*range, kGenerationBytes), kGenerations % 250 + 1) << "the reopened reader kept an old file";
    }
}

TEST(VelmoraFileSystemChild, SavesGenerations)
{
    if (!isChild()) GTEST_SKIP() << "run by another test";
    EXPECT_EQ(saveGenerations(childPath()), 0) << "generation not saved";
}

namespace {

// The file's 4 bytes read while another reader (another description) holds
// the shared lock, then "AA BB" saved at 0 while that reader lets go 200 ms
// later; with `onItself` the lock of a file outside the data roots. False
// when the read waited or failed, or the save did not wait.
bool readersShareAndASaveWaits(const std::string& p, bool onItself)
{
    HeldLock reader(p, false, onItself);
    EXPECT_TRUE(reader.held());
    testing::internal::CaptureStdout();
    bool ok = false;
    const auto read = fs().buffer_read_range(VelmoraAppData::root_path_of(p), 0, 4, &ok);
    EXPECT_TRUE(ok) << "a read waited for another reader";
    EXPECT_EQ(bytesToHex(read->data(), 4), "01 02 03 04");
    std::atomic<bool> released{false};
    std::thread done([&] {
        QThread::msleep(200);
        released = true;
        reader.release();
    });
    const bool saved = fs().buffer_save(VelmoraAppData::root_path_of(p), 0, 2, bufferOf("AA BB"), false);
    done.join();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(released) << "the save did not wait for the reader";
    return ok && saved && released;
}

// What a whole-file read gives while another thread of this process writes
// "02 02 02 02" in place in two steps under the exclusive lock, as another
// process would ("failed" when it failed).
std::string readBesideATwoStepWriter(const std::string& p, bool onItself)
{
    std::atomic<bool> locked{false};
    std::thread writer([&] {
        HeldLock lock(p, true, onItself);
        locked = true;
        const int fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC);
        const uint8_t two[2] = {2, 2};
        EXPECT_EQ(::pwrite(fd, two, 2, 0), 2);
        QThread::msleep(200);
        EXPECT_EQ(::pwrite(fd, two, 2, 2), 2);
        ::close(fd);
    });
    while (!locked) QThread::msleep(1);
    bool ok = false;
    const auto read = fs().buffer_read_file(VelmoraAppData::root_path_of(p), &ok);
    writer.join();
    return ok ? bytesToHex(read->data(), read->length()) : "failed";
}

}  // namespace

TEST_F(VelmoraFileSystemTest, ReadersShareTheLockAndASaveWaitsForThem)
{
    const std::string p = path("shared.bin");
    writeBytes(p, "01 02 03 04");
    // A reader of another description (here another thread) lets the save go
    // only when it is done.
    EXPECT_TRUE(readersShareAndASaveWaits(p, false));
    EXPECT_EQ(fileBytes(p), "AA BB 03 04");
}

TEST_F(VelmoraFileSystemTest, AWriterOnAnotherThreadIsWaitedFor)
{
    const std::string p = path("threads.bin");
    writeBytes(p, "01 01 01 01");
    EXPECT_EQ(readBesideATwoStepWriter(p, false), "02 02 02 02");
}

// A reader that keeps the file and its lock file open reads the file it
// opened until it is closed: a file saved whole over it or a removal are
// seen only then, changes in place at once.
TEST_F(VelmoraFileSystemTest, AKeptReaderKeepsItsFileUntilClosedAndFollowsItsLockFile)
{
    const std::string p = path("kept.bin");
    writeBytes(p, "01 02 03 04");
    Tarnwick::FileReader reader(VelmoraAppData::root_path_of(p));
    auto got = std::make_shared<Buffer>(4);
    const auto read = [&](uint64_t count) {
        std::fill(got->data(), got->data() + 4, 0xEE);
        return fs().buffer_read_fill_buffer(reader, 0, count, got) ? bytesToHex(got->data(), count) : "failed";
    };
    EXPECT_EQ(read(4), "01 02 03 04");

    // A new file renamed over it.
    ASSERT_TRUE(fs().buffer_save_file(VelmoraAppData::root_path_of(p), bufferOf("05 06 07 08"), true));
    EXPECT_EQ(read(4), "01 02 03 04");
    EXPECT_EQ(reader.size(), 4);
    reader.close();
    EXPECT_EQ(read(4), "05 06 07 08");
    ASSERT_TRUE(fs().buffer_save(VelmoraAppData::root_path_of(p), 0, 1, bufferOf("AA"), false));  // in place
    EXPECT_EQ(read(4), "AA 06 07 08");
    writeBytes(p, "0B 0C");  // cut short in place
    EXPECT_EQ(reader.size(), 2);
    EXPECT_EQ(read(4), "failed");
    EXPECT_EQ(read(2), "0B 0C");

    fs().file_remove(VelmoraAppData::root_path_of(p));
    EXPECT_EQ(read(2), "0B 0C");
    reader.close();
    EXPECT_EQ(read(2), "failed");
    EXPECT_EQ(reader.size(), 0);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(p + "_lock"))) << "a lock file for a missing file";
    writeBytes(p, "0D 0E 0F 10");
    EXPECT_EQ(read(4), "0D 0E 0F 10");

    // The lock file the reader keeps open is removed and made anew by
    // another: the reader must wait for a writer holding the new one.
    ASSERT_EQ(::unlink((p + "_lock").c_str()), 0);
    std::atomic<bool> locked{false};
    std::atomic<bool> released{false};
    std::thread writer([&] {
        HeldLock lock(p, true);
        locked = true;
        QThread::msleep(200);
        released = true;
    });
    while (!locked) QThread::msleep(1);
    EXPECT_EQ(read(4), "0D 0E 0F 10");
    EXPECT_TRUE(released) << "the read did not wait for the writer";
    writer.join();
}

// ---- files outside the data roots ----------------------------------------------------

namespace {

// The data roots for the scope; afterwards none are known, so that every
// file is locked beside itself again.
class DataRoots {
public:
    explicit DataRoots(const std::vector<std::string>& roots) { fs().data_roots_set(roots); }
    ~DataRoots() { fs().data_roots_set({}); }
    DataRoots(const DataRoots&) = delete;
    DataRoots& operator=(const DataRoots&) = delete;
};

std::string under(const QTemporaryDir& dir, const std::string& name) { return dir.path().toStdString() + "/" + name; }

}  // namespace

TEST(VelmoraFileSystemRoots, AFileIsInsideWhenItsFolderOnDiskLiesBelowARoot)
{
    QTemporaryDir root;
    QTemporaryDir user;
    ASSERT_TRUE(QDir().mkpath(root.filePath("sub")));
    ASSERT_TRUE(QFile::link(user.path(), root.filePath("toUser")));
    ASSERT_TRUE(QFile::link(root.path(), user.filePath("toRoot")));
    ASSERT_TRUE(QDir().mkpath(root.path() + "2"));  // a sibling whose name starts with the root's
    const std::unique_ptr<void, std::function<void(void*)>> sibling(&root, [&](void*) { QDir(root.path() + "2").removeRecursively(); });
    const std::string r = root.path().toStdString();

    EXPECT_TRUE(fs().within_data_roots(VelmoraAppData::root_path_of(under(user, "line.sgy"))))
        << "no roots known: everything is inside";
    const DataRoots roots({r + "/", "", "/no/such/root"});
    const struct {
        std::string path;
        bool inside;
    } cases[] = {
        {r + "/x.data", true},
        {r + "/sub/x.data", true},
        {r + "/missing/deeper/x.data", true},  // a folder still to be made
        {r + "/sub/../x.data", true},
        {under(user, "line.sgy"), false},
        {r + "/../" + QFileInfo(user.path()).fileName().toStdString() + "/line.sgy", false},
        {r + "/toUser/line.sgy", false},  // leaves the root through a link
        {under(user, "toRoot/x.data"), true},
        {r + "2/x.data", false},
        {"/no/such/root/x", true},
        {"relative.sgy", QDir::currentPath().startsWith(root.path())},
    };
    // By the text as it stands: the layer's own reading of ".." and of a
    // relative path.
    for (const auto& c : cases) EXPECT_EQ(FileSystemTestPeer::within_data_roots(c.path), c.inside) << c.path;

    // The answers follow a new list.
    fs().data_roots_set({user.path().toStdString()});
    EXPECT_TRUE(fs().within_data_roots(VelmoraAppData::root_path_of(under(user, "line.sgy"))));
    EXPECT_FALSE(fs().within_data_roots(VelmoraAppData::root_path_of(r).child("x.data")));
}

namespace {

// What the file layer's questions answer about `path`, each asked by the
// path's text and, where the question takes one, by its RootPath, as
// "question=answer" words; the two forms must agree.
std::string answers(const std::string& path)
{
    const RootPath rooted = VelmoraAppData::root_path_of(path);
    EXPECT_TRUE(rooted.valid()) << path;
    using Peer = FileSystemTestPeer;
    const auto both = [&](const char* name, bool byText, bool byRoot) {
        EXPECT_EQ(byText, byRoot) << name << " of " << path << " by its text and by its RootPath";
        return std::string(name) + "=" + (byText ? "1" : "0");
    };
    int64_t total = 0;
    int64_t available = 0;
    const bool spaceByText = Peer::disk_space(path, total, available);
    const bool spaceByRoot = fs().disk_space(rooted, total, available);
    return both("exists", Peer::file_exists(path), fs().file_exists(rooted)) + " " +
           both("size", Peer::file_size(path) > 0, fs().file_size(rooted) > 0) + " " +
           both("dir", Peer::dir_exists(path), fs().dir_exists(rooted)) + " " +
           both("link", Peer::link_at(path), fs().link_at(rooted)) + " " +
           both("writable", Peer::file_writable(path), fs().file_writable(rooted)) + " " +
           both("plain", Peer::plain_file_at(path), fs().plain_file_at(rooted)) + " " +
           both("entry", Peer::entry_at(path), fs().entry_at(rooted)) + " " +
           both("identity", !Peer::entry_identity(path).empty(), !fs().entry_identity(rooted).empty()) + " " +
           both("dirIdentity", !Peer::dir_identity(path).empty(), !fs().dir_identity(rooted).empty()) + " " +
           both("permissions", Peer::permissions_text(path) != "error", fs().permissions_text(rooted) != "error") +
           " " + both("space", spaceByText, spaceByRoot) +
           // Forms the layer has by RootPath alone.
           " time=" + (fs().entry_time(rooted) >= 0 ? "1" : "0") +
           " resolved=" + (fs().resolved_path(rooted).valid() ? "1" : "0");
}

constexpr const char* kNothing =
    "exists=0 size=0 dir=0 link=0 writable=0 plain=0 entry=0 identity=0 dirIdentity=0 permissions=0 space=0 time=0 resolved=0";
constexpr const char* kLinkOnly =
    "exists=0 size=0 dir=0 link=1 writable=0 plain=0 entry=1 identity=0 dirIdentity=0 permissions=0 space=0 time=0 resolved=0";
constexpr const char* kFile =
    "exists=1 size=1 dir=0 link=0 writable=1 plain=1 entry=1 identity=1 dirIdentity=0 permissions=1 space=0 time=1 resolved=1";
constexpr const char* kFolder =
    "exists=1 size=0 dir=1 link=0 writable=1 plain=0 entry=1 identity=1 dirIdentity=1 permissions=1 space=1 time=1 resolved=1";

}  // namespace

// Below a data root nothing is reached through a link that leads out of it
// (a folder above the entry, or the entry itself, or a link to nowhere):
// reads, saves, listings, creations, removals and renames are refused, the
// report names the link once, the failure reason says it, and nothing
// outside changes. A link that stays inside, and a root that is itself a
// link, are used as ever.
TEST(VelmoraFileSystemRoots, NothingOutsideARootIsReachedThroughALinkBelowIt)
{
    QTemporaryDir home;
    QTemporaryDir outside;
    const std::string o = outside.path().toStdString();
    const std::string realRoot = home.path().toStdString() + "/real";
    const std::string r = home.path().toStdString() + "/root";  // the root is a link to the real one
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(realRoot + "/Inside")));
    ASSERT_TRUE(QFile::link(QString::fromStdString(realRoot), QString::fromStdString(r)));
    writeBytes(o + "/f", "6B");
    writeBytes(realRoot + "/Inside/g", "6C");
    ASSERT_TRUE(QFile::link(QString::fromStdString(o), QString::fromStdString(r + "/Merges")));
    ASSERT_TRUE(QFile::link(QString::fromStdString(o + "/f"), QString::fromStdString(r + "/file")));
    ASSERT_TRUE(QFile::link(QString::fromStdString(o + "/none"), QString::fromStdString(r + "/nowhere")));
    ASSERT_TRUE(QFile::link(QString::fromStdString(realRoot + "/Inside"), QString::fromStdString(r + "/Within")));
    const auto outsideNow = [&] { return Tarnwick::Test::folderBytes(o); };
    const auto before = outsideNow();
    const DataRoots roots({r});

    Reports reports;
    testing::internal::CaptureStdout();
    bool ok = true;
    std::vector<std::string> names;
    EXPECT_FALSE(fs().buffer_read_file(VelmoraAppData::root_path_of(r).child("Merges", "f"), &ok)->length() > 0 && ok);
    EXPECT_FALSE(ok);
    fs().buffer_read_file(VelmoraAppData::root_path_of(r).child("file"), &ok);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(fs().buffer_save_file(VelmoraAppData::root_path_of(r).child("Merges", "new"), bufferOf("01"), true));
    EXPECT_FALSE(fs().buffer_save_file(VelmoraAppData::root_path_of(r).child("Merges", "f"), bufferOf("01"), true));
    EXPECT_FALSE(fs().buffer_save(VelmoraAppData::root_path_of(r).child("file"), 0, 1, bufferOf("01"), false));
    EXPECT_FALSE(fs().buffer_save_file(VelmoraAppData::root_path_of(r).child("nowhere"), bufferOf("01"), true));
    EXPECT_FALSE(fs().text_save(VelmoraAppData::root_path_of(r).child("Merges", "t.txt"), {"x"}));
    EXPECT_FALSE(fs().dir_create(VelmoraAppData::root_path_of(r).child("Merges", "M").child("ShotTable")));
    fs().file_remove(VelmoraAppData::root_path_of(r).child("Merges", "f"));
    fs().dir_list(VelmoraAppData::root_path_of(r).child("Merges"), names);
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(fs().dir_rename(VelmoraAppData::root_path_of(r).child("Inside", "g"),
                                 VelmoraAppData::root_path_of(r).child("Merges", "g")));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(outsideNow(), before) << "a file outside the root changed";
    ASSERT_FALSE(reports.messages().empty());
    EXPECT_NE(reports.messages()[0].find("is reached through the link " + Tarnwick::name_printable(r + "/Merges")),
              std::string::npos)
        << reports.messages()[0];
    const size_t reported = reports.messages().size();
    fs().buffer_read_file(VelmoraAppData::root_path_of(r).child("Merges", "f"), &ok);
    EXPECT_EQ(reports.messages().size(), reported) << "reported once a path";
    fs().file_list(VelmoraAppData::root_path_of(r).child("Merges", "Deeper"), "", names);
    EXPECT_TRUE(names.empty());
    ASSERT_EQ(reports.messages().size(), reported + 1) << "a listing refused names the link";
    EXPECT_NE(reports.messages().back().find("link " + Tarnwick::name_printable(r + "/Merges")), std::string::npos)
        << reports.messages().back();
    EXPECT_NE(
        fs().failure_reason(VelmoraAppData::root_path_of(r).child("Merges", "new")).find("leads out of the data root"),
        std::string::npos);

    // Inside: a link that stays, and the root itself a link.
    EXPECT_EQ(fs().buffer_read_file(VelmoraAppData::root_path_of(r).child("Within", "g"), &ok)->data()[0], 0x6C);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(fs().buffer_save_file(VelmoraAppData::root_path_of(r).child("Within", "h"), bufferOf("02"), true));
    EXPECT_TRUE(fs().dir_create(VelmoraAppData::root_path_of(r).child("Inside", "Made")));
    EXPECT_TRUE(fs().link_out(VelmoraAppData::root_path_of(r).child("Within", "h")).empty());
    EXPECT_TRUE(fs().link_out(VelmoraAppData::root_path_of(r)).empty()) << "the root itself";
    EXPECT_EQ(fs().link_out(VelmoraAppData::root_path_of(r).child("Merges", "M").child("x")), r + "/Merges");
    EXPECT_EQ(fs().link_out(VelmoraAppData::root_path_of(r).child("nowhere")), r + "/nowhere");
    EXPECT_TRUE(fs().link_out(VelmoraAppData::root_path_of(r).child("nowhere"), false).empty())
        << "the entry itself may be removed";
    EXPECT_TRUE(fs().link_out(VelmoraAppData::root_path_of(o).child("f")).empty()) << "below no root: not judged";

    // The questions by the root's link: nothing through a link out, the
    // link that stays inside (by the real root's path) followed.
    EXPECT_EQ(answers(r + "/Merges/f"), kNothing);
    EXPECT_EQ(answers(r + "/file"), kLinkOnly);
    EXPECT_EQ(answers(r + "/nowhere"), kLinkOnly);
    EXPECT_EQ(answers(r + "/Within/g"), kFile);
    EXPECT_EQ(answers(realRoot + "/Inside/g"), kFile) << "by the real root's path";
    EXPECT_EQ(fs().entry_identity(VelmoraAppData::root_path_of(r).child("Within", "g")),
              fs().entry_identity(VelmoraAppData::root_path_of(realRoot).child("Inside", "g")));
    // The resolved name of what the link inside leads to, and of the root
    // itself, is the real root's; through a link out there is none.
    const std::string real = QFileInfo(QString::fromStdString(realRoot)).canonicalFilePath().toStdString();
    EXPECT_EQ(fs().resolved_path(VelmoraAppData::root_path_of(r).child("Within", "g")).text(), real + "/Inside/g");
    EXPECT_EQ(fs().resolved_path(VelmoraAppData::root_path_of(r)).text(), real);
    EXPECT_FALSE(fs().resolved_path(VelmoraAppData::root_path_of(r).child("file")).valid());
    EXPECT_EQ(answers(r),
              "exists=1 size=0 dir=1 link=1 writable=1 plain=0 entry=1 identity=0 dirIdentity=1 permissions=1 space=1 time=1 resolved=1")
        << "the root itself, a link";
}

// A rename whose source, or an exchange whose folder, is reached through a
// link out of the root is refused and tells the link once, as every other
// operation does: by a path that holds its root (judged by its open) and by
// one made before the roots were known (judged by the text first). Nothing
// outside moves.
TEST(VelmoraFileSystemRoots, ARenameOrExchangeThroughALinkOutIsRefusedNamingTheLink)
{
    for (const bool heldRoot : {true, false}) {
        SCOPED_TRACE(heldRoot ? "a path holding its root" : "a path made before the roots were set");
        QTemporaryDir home;
        QTemporaryDir outside;
        const std::string r = home.path().toStdString();
        const std::string o = outside.path().toStdString();
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(r + "/Inside")));
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(o + "/Sub")));
        writeBytes(o + "/f", "6B");
        ASSERT_TRUE(QFile::link(QString::fromStdString(o), QString::fromStdString(r + "/Merges")));
        const auto outsideNow = [&] { return Tarnwick::Test::folderBytes(o); };
        const auto before = outsideNow();
        std::unique_ptr<DataRoots> roots;
        if (heldRoot) roots = std::make_unique<DataRoots>(std::vector<std::string>{r});
        const RootPath file = VelmoraAppData::root_path_of(r + "/Merges/f");
        const RootPath sub = VelmoraAppData::root_path_of(r + "/Merges/Sub");
        const RootPath inside = VelmoraAppData::root_path_of(r + "/Inside");
        if (!heldRoot) roots = std::make_unique<DataRoots>(std::vector<std::string>{r});

        Reports reports;
        EXPECT_FALSE(fs().dir_rename(file, inside.child("f")));
        EXPECT_FALSE(fs().dir_exchange(inside, sub));
        EXPECT_FALSE(fs().dir_exchange(sub, inside));
        EXPECT_EQ(outsideNow(), before) << "a file outside the root moved";
        EXPECT_TRUE(QFileInfo(QString::fromStdString(r + "/Inside")).isDir());
        std::vector<std::string> expected;
        for (const std::string& refused : {file.text(), sub.text()})
            expected.push_back(Tarnwick::name_printable(refused) + " is reached through the link " +
                               Tarnwick::name_printable(r + "/Merges") +
                               ", which leads out of the data root: not renamed");
        ASSERT_EQ(reports.messages().size(), 2u) << "told once a path";
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NE(reports.messages()[i].find(expected[i]), std::string::npos) << reports.messages()[i];
    }
}

// The kernel resolves every open below a root beneath it: a link to a copy
// outside, placed at any level of a dataset's table or a model (the link
// placed while a call runs is modelled by the opener asked directly, no
// check before it), is not followed by any read, save, creation, listing or
// removal, and nothing outside changes. Links that stay inside, by an
// absolute or a relative target, are followed; a root moved while in use is
// still reached by the old paths until another folder takes its name.
TEST(VelmoraFileSystemRoots, EveryOpenBelowARootIsResolvedBeneathIt)
{
    QTemporaryDir home;
    QTemporaryDir outside;
    const std::string r = home.path().toStdString() + "/root";
    const std::string o = outside.path().toStdString();
    const std::string table = "Datasets/D/DiskTable";
    for (const std::string folder : {table + "/Columns", std::string("Models/M/ShotTable")})
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(r + "/" + folder)));
    writeBytes(r + "/" + table + "/information", "01");
    writeBytes(r + "/" + table + "/Columns/Pick_User", "02 03");
    writeBytes(r + "/" + table + "/Columns/Pick_User_lock", "");
    writeBytes(r + "/Models/M/ShotTable/Elevation", "04");
    const DataRoots roots({r});
    const struct {
        std::string level;  // where the link is placed
        std::string file;   // a file at or below it
    } cases[] = {
        {table, table + "/Columns/Pick_User"},
        {table + "/Columns", table + "/Columns/Pick_User"},
        {"Models/M/ShotTable", "Models/M/ShotTable/Elevation"},
        {table + "/Columns/Pick_User", table + "/Columns/Pick_User"},
        {table + "/Columns/Pick_User_lock", table + "/Columns/Pick_User"},
    };
    const auto q = [](const std::string& p) { return QString::fromStdString(p); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        // What an earlier case's removals took (a file, its lock file) is
        // there again.
        for (const auto& [name, bytes] : {std::pair<std::string, const char*>{"/Columns/Pick_User", "02 03"},
                                           {"/Columns/Pick_User_lock", ""}})
            if (!QFileInfo::exists(q(r + "/" + table + name))) writeBytes(r + "/" + table + name, bytes);
        // A copy of the level outside, and the link to it in its place.
        const std::string copy = o + "/copy";
        QDir(q(copy)).removeRecursively();
        QFile::remove(q(copy));
        const QFileInfo real(q(r + "/" + c.level));
        if (real.isDir())
            ASSERT_TRUE(fs().copy_recursive(VelmoraAppData::root_path_of(r + "/" + c.level),
                                            VelmoraAppData::root_path_of(copy), true));
        else
            ASSERT_TRUE(QFile::copy(real.filePath(), q(copy)));
        ASSERT_TRUE(QFile::rename(real.filePath(), q(r + "/aside")));
        ASSERT_TRUE(QFile::link(q(copy), q(r + "/" + c.level)));
        const auto before = Tarnwick::Test::folderBytes(o);
        const std::string file = r + "/" + c.file;
        const bool lockLevel = Tarnwick::string_ends_with(c.level, "_lock");

        errno = 0;
        const int fd = fs().descriptor_open(VelmoraAppData::root_path_of(lockLevel ? r + "/" + c.level : file),
                                            O_RDONLY | (lockLevel ? O_NOFOLLOW : 0));
        EXPECT_LT(fd, 0) << "opened through the link";
        if (fd >= 0) ::close(fd);
        EXPECT_TRUE(errno == EXDEV || errno == ELOOP) << std::strerror(errno);
        // The questions see nothing through the link (the link itself at
        // its place), by the text and by the RootPath alike.
        if (!lockLevel) {
            EXPECT_EQ(answers(file), c.level == c.file ? kLinkOnly : kNothing);
            EXPECT_EQ(answers(r + "/" + c.level), kLinkOnly);
        } else {
            EXPECT_EQ(answers(file), kFile) << "the data file beside a linked lock file";
        }
        testing::internal::CaptureStdout();
        Reports reports;
        bool ok = true;
        if (!lockLevel) {
            fs().buffer_read_file(VelmoraAppData::root_path_of(file), &ok);
            EXPECT_FALSE(ok);
            std::vector<std::string> names;
            fs().file_list(VelmoraAppData::root_path_of(r + "/" + c.level), "", names);
            EXPECT_TRUE(names.empty());
            // Beside a link at the file itself, a sibling is no path through
            // it; below a linked folder it is.
            const bool beside = c.level == c.file;
            EXPECT_EQ(fs().dir_create(VelmoraAppData::root_path_of(file + "_dir/x")), beside);
            EXPECT_EQ(fs().text_save(VelmoraAppData::root_path_of(file).suffixed(".txt"), {"x"}), beside);
            if (beside) {
                fs().file_remove(VelmoraAppData::root_path_of(file).suffixed(".txt"));
                EXPECT_TRUE(fs().dir_remove(VelmoraAppData::root_path_of(file).suffixed("_dir")));
            }
        }
        EXPECT_FALSE(fs().buffer_save_file(VelmoraAppData::root_path_of(file), bufferOf("AA"), true));
        EXPECT_FALSE(fs().buffer_save(VelmoraAppData::root_path_of(file), 0, 1, bufferOf("AA"), false));
        EXPECT_FALSE(fs().buffer_append(VelmoraAppData::root_path_of(file), bufferOf("AA"), 1));
        fs().file_remove(VelmoraAppData::root_path_of(file));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(Tarnwick::Test::folderBytes(o), before) << "a file outside the root changed";
        EXPECT_TRUE(QFileInfo::exists(q(copy)));

        // A link at the file itself may have gone with the file's removal
        // (the link, not what it leads to).
        QFile::remove(q(r + "/" + c.level));
        ASSERT_FALSE(QFileInfo(q(r + "/" + c.level)).isSymLink());
        ASSERT_TRUE(QFile::rename(q(r + "/aside"), real.filePath()));
    }

    // Links that stay inside: an absolute and a relative target.
    if (!QFileInfo::exists(q(r + "/" + table + "/Columns/Pick_User")))
        writeBytes(r + "/" + table + "/Columns/Pick_User", "02 03");
    ASSERT_TRUE(QFile::link(q(r + "/" + table), q(r + "/Absolute")));
    ASSERT_TRUE(QFile::link(QStringLiteral("Datasets/D/DiskTable"), q(r + "/Relative")));
    ASSERT_TRUE(QFile::link(QStringLiteral("../../Models/M"), q(r + "/Datasets/D/Model")));
    for (const std::string via : {"/Absolute", "/Relative"}) {
        SCOPED_TRACE(via);
        bool ok = false;
        EXPECT_EQ(fileBytes(r + via + "/Columns/Pick_User"), "02 03");
        EXPECT_EQ(fs().buffer_read_file(VelmoraAppData::root_path_of(r + via + "/Columns/Pick_User"), &ok)->data()[1],
                  0x03);
        EXPECT_TRUE(ok);
        EXPECT_EQ(answers(r + via + "/Columns/Pick_User"), kFile);
        EXPECT_EQ(answers(r + via + "/Columns"), kFolder);
        EXPECT_EQ(answers(r + via),
                  "exists=1 size=0 dir=1 link=1 writable=1 plain=0 entry=1 identity=0 dirIdentity=1 permissions=1 space=1 time=1 resolved=1")
            << "a link that stays inside: followed, and itself a link";
        EXPECT_EQ(fs().entry_identity(VelmoraAppData::root_path_of(r + via + "/Columns/Pick_User")),
                  fs().entry_identity(VelmoraAppData::root_path_of(r + "/" + table + "/Columns/Pick_User")));
        EXPECT_TRUE(
            fs().buffer_save_file(VelmoraAppData::root_path_of(r + via + "/Columns/New"), bufferOf("05"), true));
        EXPECT_TRUE(fs().dir_create(VelmoraAppData::root_path_of(r + via + "/Columns/Sub/Deeper")));
        std::vector<std::string> names;
        fs().file_list(VelmoraAppData::root_path_of(r + via + "/Columns"), "", names);
        EXPECT_EQ(names, (std::vector<std::string>{"New", "Pick_User"}));
        fs().file_remove(VelmoraAppData::root_path_of(r + via + "/Columns/New"));
        EXPECT_TRUE(fs().dir_remove(VelmoraAppData::root_path_of(r + via + "/Columns/Sub")));
    }
    EXPECT_TRUE(fs().buffer_save_file(
        VelmoraAppData::root_path_of(r).child("Datasets", "D").child("Model", "ShotTable").child("Elevation"),
        bufferOf("06"), true));
    EXPECT_EQ(fileBytes(r + "/Models/M/ShotTable/Elevation"), "06");
    EXPECT_EQ(Tarnwick::Test::folderBytes(o).size(), 1u) << "only the last copy is outside";

    // A root moved while in use, and another folder made at its name: the
    // root is still the folder opened, under its new name, and the other
    // folder is left as it is.
    const std::string moved = home.path().toStdString() + "/moved";
    ASSERT_TRUE(QFile::rename(q(r), q(moved)));
    ASSERT_TRUE(QDir().mkpath(q(r)));
    bool ok = false;
    EXPECT_EQ(fs().buffer_read_file(VelmoraAppData::root_path_of(r + "/" + table + "/information"), &ok)->data()[0],
              0x01);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(
        fs().buffer_save_file(VelmoraAppData::root_path_of(r + "/" + table + "/information"), bufferOf("07"), true));
    EXPECT_EQ(fileBytes(moved + "/" + table + "/information"), "07");
    EXPECT_EQ(answers(r + "/" + table + "/information"), kFile);
    EXPECT_TRUE(fs().buffer_save_file(VelmoraAppData::root_path_of(r).child("information"), bufferOf("08"), true));
    EXPECT_TRUE(fs().dir_create(VelmoraAppData::root_path_of(r).child("Made")));
    EXPECT_EQ(fileBytes(moved + "/information"), "08");
    EXPECT_TRUE(QFileInfo(q(moved + "/Made")).isDir());
    EXPECT_EQ(Tarnwick::Test::folderBytes(r).size(), 0u) << "the folder that took the root's name was written";
    // A new list of roots names the folder there now.
    fs().data_roots_set({});
    fs().data_roots_set({r});
    EXPECT_TRUE(fs().buffer_save_file(VelmoraAppData::root_path_of(r).child("information"), bufferOf("09"), true));
    EXPECT_EQ(fileBytes(r + "/information"), "09");
    EXPECT_EQ(fileBytes(moved + "/information"), "08");
}

// A path holds the root it was made below: made before the root is renamed
// away and another folder takes its name (and before the roots are set again
// without it, or handed to another thread), every save, creation and read
// through it, and through the paths grown from it afterwards, lands in the
// folder it was made below, and the folder at the old name stays empty.
TEST(VelmoraFileSystemRoots, APathKeepsTheRootItWasMadeBelow)
{
    const struct {
        const char* name;
        bool rootsSetAgain;  // the list of roots set anew, without the root
        bool onThread;       // the calls made on another thread
    } cases[] = {
        {"renamed", false, false},
        {"renamed, roots set without it", true, false},
        {"renamed, roots set without it, on a thread", true, true},
    };
    const auto q = [](const std::string& p) { return QString::fromStdString(p); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        QTemporaryDir other;
        const std::string r = home.path().toStdString() + "/root";
        const std::string moved = home.path().toStdString() + "/moved";
        ASSERT_TRUE(QDir().mkpath(q(r + "/Datasets/D")));
        writeBytes(r + "/Datasets/D/information", "01 02");
        const DataRoots roots({r});
        const RootPath folder = VelmoraAppData::data_root(r).path().child("Datasets", "D");
        const RootPath file = folder.child("information");
        const RootPath made = folder.child("Made", "Deeper");
        const RootPath text = VelmoraAppData::root_path_of(r + "/Datasets/D/notes.txt");
        ASSERT_TRUE(file.valid() && made.valid() && text.valid());

        ASSERT_TRUE(QFile::rename(q(r), q(moved)));
        ASSERT_TRUE(QDir().mkpath(q(r + "/Datasets/D")));
        if (c.rootsSetAgain) fs().data_roots_set({other.path().toStdString()});
        const auto calls = [&] {
            bool ok = false;
            const auto read = fs().buffer_read_file(file, &ok);
            EXPECT_TRUE(ok);
            EXPECT_EQ(read && read->length() >= 2 ? bytesToHex(read->data(), 2) : "", "01 02");
            EXPECT_TRUE(fs().buffer_save(file, 1, 1, bufferOf("07"), false));
            EXPECT_TRUE(fs().dir_create(made));
            EXPECT_TRUE(fs().text_save(text, {"kept"}));
            // Grown from the path after the move.
            EXPECT_TRUE(fs().buffer_save_file(file.sibling("whole"), bufferOf("08"), true));
            EXPECT_TRUE(fs().buffer_save_file(made.parent().child("beside"), bufferOf("09"), true));
            EXPECT_TRUE(fs().buffer_save_file(file.suffixed(".old"), bufferOf("0A"), true));
        };
        if (c.onThread)
            std::thread(calls).join();
        else
            calls();
        EXPECT_EQ(fileBytes(moved + "/Datasets/D/information"), "01 07");
        EXPECT_EQ(fileBytes(moved + "/Datasets/D/notes.txt"), norm("6B 65 70 74 0A"));
        EXPECT_EQ(fileBytes(moved + "/Datasets/D/whole"), "08");
        EXPECT_EQ(fileBytes(moved + "/Datasets/D/information.old"), "0A");
        EXPECT_EQ(fileBytes(moved + "/Datasets/D/Made/beside"), "09");
        EXPECT_TRUE(QFileInfo(q(moved + "/Datasets/D/Made/Deeper")).isDir());
        EXPECT_EQ(QDir(q(r + "/Datasets/D")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList())
            << "the folder that took the root's name was written";
        EXPECT_TRUE(Tarnwick::Test::folderBytes(other.path().toStdString()).empty());
    }
}

// A link swapped in while the calls run (a folder below the root replaced by
// a link out of it and back, again and again, beside saves, creations and
// removals into it) is never followed out: nothing appears outside, and no
// question sees the file that lies only outside.
// A folder below a root that changes while the program runs is judged as it
// is now: once it is a link out, a save there is refused naming the link;
// once it is a folder again, saves there land and no refusal names a link.
TEST(VelmoraFileSystemRoots, AFolderThatChangesWhileInUseIsJudgedAsItIsNow)
{
    QTemporaryDir root(QDir::tempPath() + "/velmora_root_XXXXXX");
    QTemporaryDir outside(QDir::tempPath() + "/velmora_outside_XXXXXX");
    const std::string r = root.path().toStdString();
    const DataRoots roots({r});
    const std::string folder = r + "/jobs";
    const std::string file = folder + "/a.txt";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    Reports reports;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_TRUE(fs().text_save(VelmoraAppData::root_path_of(file), {"inside"}));
        // Made a link out of the root.
        ASSERT_TRUE(QDir(QString::fromStdString(folder)).removeRecursively());
        ASSERT_TRUE(QFile::link(outside.path(), QString::fromStdString(folder)));
        EXPECT_FALSE(fs().text_save(VelmoraAppData::root_path_of(file), {"outside"}));
        EXPECT_EQ(fs().failure_reason(VelmoraAppData::root_path_of(file)),
                  file + " is reached through the link " + folder + ", which leads out of the data root");
        EXPECT_FALSE(QFile::exists(outside.filePath("a.txt")));
        // A folder again.
        ASSERT_TRUE(QFile::remove(QString::fromStdString(folder)));
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    }
    EXPECT_TRUE(fs().text_save(VelmoraAppData::root_path_of(file), {"inside"}));
}

TEST(VelmoraFileSystemRoots, ALinkSwappedInWhileACallRunsIsNotFollowedOut)
{
    QTemporaryDir home;
    QTemporaryDir outside;
    const std::string r = home.path().toStdString();
    const std::string o = outside.path().toStdString();
    const std::string sub = r + "/Sub";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(sub)));
    writeBytes(o + "/probe", "01");
    const DataRoots roots({r});
    const RootPath probe = VelmoraAppData::root_path_of(sub).child("probe");
    int seen = 0;
    std::atomic<bool> done{false};
    std::atomic<int> swaps{0};
    std::thread swapper([&] {
        const std::string aside = r + "/Sub.real";
        while (!done.load()) {
            if (::rename(sub.c_str(), aside.c_str()) != 0) continue;
            if (::symlink(o.c_str(), sub.c_str()) == 0) {
                std::this_thread::yield();
                ::unlink(sub.c_str());
            }
            ::rename(aside.c_str(), sub.c_str());
            ++swaps;
        }
    });
    // Each refusal reports: more than the limit that would end the process.
    Tarnwick::ErrorReporter::instance().setEndsAtLimit(false);
    testing::internal::CaptureStdout();
    {
        Reports reports;
        constexpr int kRounds = 300;
        for (int i = 0; i < kRounds || swaps.load() < 10; ++i) {
            const std::string name = sub + "/f" + std::to_string(i % 7);
            static_cast<void>(fs().buffer_save_file(VelmoraAppData::root_path_of(name), bufferOf("01 02"), true));
            static_cast<void>(fs().buffer_save(VelmoraAppData::root_path_of(name).suffixed("_in_place"), 0, 1,
                                               bufferOf("03"), false));
            static_cast<void>(fs().text_save(VelmoraAppData::root_path_of(name).suffixed(".txt"), {"x"}));
            static_cast<void>(fs().dir_create_new(VelmoraAppData::root_path_of(name).suffixed("_dir")));
            fs().file_remove(VelmoraAppData::root_path_of(name));
            seen += fs().file_exists(probe) || fs().file_size(probe) > 0 || fs().plain_file_at(probe) ||
                    !fs().entry_identity(probe).empty() || fs().file_writable(probe);
            if (i > 100 * kRounds) break;
        }
    }
    done = true;
    swapper.join();
    testing::internal::GetCapturedStdout();
    Tarnwick::ErrorReporter::instance().setEndsAtLimit(true);
    Tarnwick::ErrorReporter::instance().resetCount();
    EXPECT_GT(swaps.load(), 0);
    EXPECT_EQ(seen, 0) << "a question looked through the link";
    const QStringList left = QDir(outside.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(left, QStringList{"probe"}) << left.join(' ').toStdString();
}

// Every guarded read and save of an existing file: outside the data roots it
// leaves the folder as it was, inside one it makes the lock file as always.
TEST(VelmoraFileSystemRoots, FilesOutsideTheDataRootsGetNothingBesideThem)
{
    QTemporaryDir root;
    QTemporaryDir user;
    const DataRoots roots({root.path().toStdString()});
    const std::vector<std::pair<const char*, std::function<bool(const std::string&)>>> operations = {
        {"ranged read",
         [](const std::string& p) {
             return fs().buffer_read_fill_buffer(VelmoraAppData::root_path_of(p), 1, 2, std::make_shared<Buffer>(2));
         }},
        {"whole-file read",
         [](const std::string& p) {
             bool ok = false;
             return fs().buffer_read_file(VelmoraAppData::root_path_of(p), &ok)->length() == 4 && ok;
         }},
        {"block read",
         [](const std::string& p) {
             return fs().buffer_read_blocks(VelmoraAppData::root_path_of(p), 0, 4, 2, std::make_shared<Buffer>(2),
                                            [](const uint8_t*, uint64_t) { return true; });
         }},
        {"kept reader",
         [](const std::string& p) {
             Tarnwick::FileReader reader(VelmoraAppData::root_path_of(p));
             auto b = std::make_shared<Buffer>(4);
             return fs().buffer_read_fill_buffer(reader, 0, 4, b) && fs().buffer_read_fill_buffer(reader, 0, 2, b);
         }},
        {"save in place",
         [](const std::string& p) {
             return fs().buffer_save(VelmoraAppData::root_path_of(p), 1, 1, bufferOf("AA"), false);
         }},
        {"whole-file save",
         [](const std::string& p) {
             return fs().buffer_save_file(VelmoraAppData::root_path_of(p), bufferOf("AA BB"), true);
         }},
        {"append",
         [](const std::string& p) { return fs().buffer_append(VelmoraAppData::root_path_of(p), bufferOf("AA"), 1); }},
        {"ranges saved",
         [](const std::string& p) {
             return fs().buffer_save_ranges(VelmoraAppData::root_path_of(p), 0, bufferOf("AA BB"), {{1, 1}});
         }},
        {"new file in place",
         [](const std::string& p) {
             return fs().buffer_save(VelmoraAppData::root_path_of(p).suffixed("_new"), 0, 1, bufferOf("AA"), false);
         }},
    };
    const std::map<std::string, std::string> expected = {
        {"save in place", "01 AA 03 04"},    {"whole-file save", "AA BB"},   {"append", "01 02 03 04 AA"},
        {"ranges saved", "01 BB 03 04"},
    };
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        for (const QTemporaryDir* dir : {&user, &root}) {
            const bool inside = dir == &root;
            // Emptied, not made anew: the root stays the folder opened.
            for (const QFileInfo& entry : QDir(dir->path()).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
                ASSERT_TRUE(entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                                : QFile::remove(entry.filePath()));
            const std::string p = under(*dir, "line.sgy");
            writeBytes(p, "01 02 03 04");
            EXPECT_TRUE(operation(p)) << (inside ? "inside" : "outside");
            const auto it = expected.find(name);
            EXPECT_EQ(fileBytes(p), it == expected.end() ? "01 02 03 04" : it->second);
            const bool made = std::string(name) == "new file in place";
            std::vector<std::string> listing{"line.sgy"};
            if (made) listing.push_back("line.sgy_new");
            if (inside) listing.push_back(made ? "line.sgy_new_lock" : "line.sgy_lock");
            std::sort(listing.begin(), listing.end());
            EXPECT_EQ(entries(*dir), listing) << (inside ? "inside" : "outside");
        }
    }
}

// The lock on the file itself works as the lock file does: readers share it,
// a save waits for them, a reader waits for a writer; inside a root a writer
// holding the lock file still keeps readers out.
TEST(VelmoraFileSystemRoots, OutsideTheDataRootsTheFileItselfIsLocked)
{
    QTemporaryDir root;
    QTemporaryDir user;
    const DataRoots roots({root.path().toStdString()});
    const struct {
        const char* name;
        const QTemporaryDir& dir;
        bool onItself;
    } cases[] = {{"outside, on the file", user, true}, {"inside, the lock file", root, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p = under(c.dir, "shared.bin");
        writeBytes(p, "01 02 03 04");
        EXPECT_TRUE(readersShareAndASaveWaits(p, c.onItself));
        EXPECT_EQ(fileBytes(p), "AA BB 03 04");
        testing::internal::CaptureStdout();
        EXPECT_EQ(readBesideATwoStepWriter(p, c.onItself), "02 02 02 02");
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(QFileInfo::exists(QString::fromStdString(p + "_lock")), !c.onItself);
    }
}

TEST_F(VelmoraFileSystemTest, AFolderIsSettledUnlessOneOfItsLocksIsHeld)
{
    const std::string folder = path("model");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    writeBytes(path("model/Description.file"), "01");
    writeBytes(path("model/Description.file_lock"), "");
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
    for (const char* name : {"model/Description.file", "model/Description.file_lock", "model"})
        std::filesystem::last_write_time(path(name), old);
    EXPECT_TRUE(fs().dir_settled(VelmoraAppData::root_path_of(folder), 60)) << "a lock file nobody holds";
    {
        const HeldLock held(path("model/Description.file"), false);
        EXPECT_FALSE(fs().dir_settled(VelmoraAppData::root_path_of(folder), 60)) << "a lock held by a reader";
    }
    EXPECT_TRUE(fs().dir_settled(VelmoraAppData::root_path_of(folder), 60));
}

// ---- appends from two processes -----------------------------------------------------

namespace {

constexpr int kAppendsPerWriter = 400;

// Waits at the start line beside `p`, then appends 16-byte records tagged
// with `tag`.
void appendTagged(const std::string& p, int32_t tag)
{
    startLine_arrive(p + ".start");
    auto record = std::make_shared<Buffer>(16);
    for (int i = 0; i < kAppendsPerWriter; ++i) {
        record->m_position = 0;
        record->putInt32(0x5AA5F00F);
        record->putInt32(tag);
        record->putInt32(i);
        record->putInt32(~i);
        if (i % 2) {
            VELMORA_SETUP(fs().buffers_append(VelmoraAppData::root_path_of(p), {record}));
        } else {
            VELMORA_SETUP(fs().buffer_append(VelmoraAppData::root_path_of(p), record, 16));
        }
    }
}

}  // namespace

TEST_F(VelmoraFileSystemTest, TwoProcessesAppendingLoseNothing)
{
    const std::string p = path("appended.bin");
    std::thread first([&] { runSelf("VelmoraFileSystemChild.Appends", {"VELMORA_TEST_PATH=" + p, "TAG=1"}); });
    std::thread second([&] { runSelf("VelmoraFileSystemChild.Appends", {"VELMORA_TEST_PATH=" + p, "TAG=2"}); });
    // Both children have started before they append.
    EXPECT_TRUE(startLine_wait(p + ".start", 2));
    startLine_go(p + ".start");
    first.join();
    second.join();

    bool ok = false;
    auto all = fs().buffer_read_file(VelmoraAppData::root_path_of(p), &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(all->length(), 2u * kAppendsPerWriter * 16);
    std::set<std::pair<int32_t, int32_t>> seen;
    for (uint64_t at = 0; at < all->length(); at += 16) {
        ASSERT_EQ(all->getInt32At(at), 0x5AA5F00F) << "torn record at " << at;
        const int32_t i = all->getInt32At(at + 8);
        EXPECT_EQ(all->getInt32At(at + 12), ~i);
        seen.emplace(all->getInt32At(at + 4), i);
    }
    EXPECT_EQ(seen.size(), 2u * kAppendsPerWriter);
}

TEST(VelmoraFileSystemChild, Appends)
{
    if (!isChild()) GTEST_SKIP() << "run by another test";
    appendTagged(childPath(), std::atoi(std::getenv("TAG")));
}

// ---- a folder where no lock file can be made ----------------------------------------

namespace {

// A file in a folder the process may not write: read at once, and a save
// fails on the lock without waiting for it.
void readOnlyFolderCase(const std::string& folder)
{
    const std::string p = folder + "/data";
    writeBytes(p, "01 02 03 04 05");
    const QString q = QString::fromStdString(folder);
    QFile::setPermissions(q, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    bool ok = false;
    testing::internal::CaptureStdout();
    auto b = fs().buffer_read_file(VelmoraAppData::root_path_of(p), &ok);
    const bool saved = fs().buffer_save(VelmoraAppData::root_path_of(p), 0, 1, bufferOf("FF"), false);
    const std::string printed = testing::internal::GetCapturedStdout();
    QFile::setPermissions(q, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(ok);
    EXPECT_EQ(bytesToHex(b->data(), b->length()), "01 02 03 04 05");
    EXPECT_FALSE(saved);
    EXPECT_EQ(countOf(printed, "will try again"), 0) << printed;
    EXPECT_EQ(countOf(printed, "Failed to obtain lock on file "), 1) << printed;
}

constexpr uid_t kNobody = 65534;

}  // namespace

TEST_F(VelmoraFileSystemTest, ReadOnlyFolderIsReadWithoutWaiting)
{
    if (geteuid() != 0) {
        readOnlyFolderCase(m_dir.path().toStdString());
        return;
    }
    // Permissions do not bind root: the case runs in a child that gives up
    // root for an ordinary user, in a folder of that user's (outside the test
    // home, which only root may enter).
    QTemporaryDir dir(QString::fromStdString(systemTempPath()) + "/velmora_readonly_XXXXXX");
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
    const auto child = runSelf("VelmoraFileSystemChild.ReadOnlyFolderAsAnOrdinaryUser", {"VELMORA_TEST_PATH=" + folder});
    EXPECT_EQ(child.exitCode, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
}

TEST(VelmoraFileSystemChild, ReadOnlyFolderAsAnOrdinaryUser)
{
    if (!isChild()) GTEST_SKIP() << "run by another test";
    ASSERT_EQ(::setgid(kNobody), 0);
    ASSERT_EQ(::setuid(kNobody), 0);
    ASSERT_NE(geteuid(), 0u);
    readOnlyFolderCase(childPath());
}

// ---- files, folders and trees ----------------------------------------------------------

TEST_F(VelmoraFileSystemTest, CreateUniqueTakesTheFirstFreeName)
{
    const std::string stem = path("Job_11_08_00_00");
    const RootPath rooted = VelmoraAppData::root_path_of(stem);
    EXPECT_EQ(fs().file_create_unique(rooted, ".txt").text(), stem + ".txt");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(stem + "_1.txt")));  // a folder takes a name too
    const RootPath second = fs().file_create_unique(rooted, ".txt");
    EXPECT_EQ(second.text(), stem + "_2.txt");
    EXPECT_EQ(fs().file_create_unique(rooted, ".log").text(), stem + ".log");
    EXPECT_EQ(fs().file_size(second), 0);

    Reports reports;
    EXPECT_EQ(fs().file_create_unique(rootPath("missing/Job"), ".txt").text(), "");
    EXPECT_EQ(reports.messages().size(), 1u);
}


namespace {

void makeFile(const std::string& path, const std::string& text = "x")
{
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path;
    f.write(text.data(), static_cast<qint64>(text.size()));
}

std::string fileText(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll().toStdString();
}

bool exists(const std::string& path)
{
    return QFileInfo::exists(QString::fromStdString(path)) || QFileInfo(QString::fromStdString(path)).isSymLink();
}

void symlink(const std::string& target, const std::string& link)
{
    ASSERT_TRUE(QFile::link(QString::fromStdString(target), QString::fromStdString(link))) << link;
}

}  // namespace

TEST_F(VelmoraFileSystemTest, ExistenceSizesAndListings)
{
    for (const char* tooShort : {"", "/", "."}) {
        EXPECT_FALSE(FileSystemTestPeer::dir_exists(tooShort)) << tooShort;
        EXPECT_FALSE(FileSystemTestPeer::dir_create(tooShort)) << tooShort;
    }
    EXPECT_FALSE(FileSystemTestPeer::file_exists(""));
    EXPECT_TRUE(fs().dir_create(rootPath("a/b/c")));
    EXPECT_TRUE(fs().dir_exists(rootPath("a/b/c")));
    EXPECT_TRUE(fs().file_exists(rootPath("a/b")));  // folders count as existing
    makeFile(path("file"), "12345");
    EXPECT_FALSE(fs().dir_create(rootPath("file"))) << "a file in the way";
    EXPECT_EQ(fs().file_size(rootPath("file")), 5);
    EXPECT_EQ(fs().file_size(rootPath("missing")), 0);
    EXPECT_EQ(fs().file_size(rootPath("a")), 0);

    makeFile(path("list/b.csv"));
    makeFile(path("list/a.csv"));
    makeFile(path("list/C.CSV"));
    makeFile(path("list/x.csv.bak"));
    makeFile(path("list/.hidden.csv"));
    makeFile(path("list/a.csv_lock"));
    makeFile(path("list/b_lock"));
    symlink(path("file"), path("list/linked.csv"));        // a link to a file: listed
    symlink(path("missing"), path("list/dangling.csv"));   // a link to nothing: not
    QDir().mkpath(QString::fromStdString(path("list/dir.csv")));
    QDir().mkpath(QString::fromStdString(path("list/Z")));
    QDir().mkpath(QString::fromStdString(path("list/.git")));

    std::vector<std::string> names{"stale"};
    fs().file_list(rootPath("list"), ".csv", names);
    EXPECT_EQ(names, (std::vector<std::string>{"a.csv", "b.csv", "linked.csv"}));
    fs().file_list(rootPath("list"), "", names);
    EXPECT_EQ(names, (std::vector<std::string>{"C.CSV", "a.csv", "b.csv", "linked.csv", "x.csv.bak"}));
    fs().file_list(rootPath("nowhere"), "", names);
    EXPECT_TRUE(names.empty());
    fs().dir_list(rootPath("list"), names);
    EXPECT_EQ(names, (std::vector<std::string>{"Z", "dir.csv"}));
    fs().dir_list(rootPath("nowhere"), names);
    EXPECT_TRUE(names.empty());

    fs().file_remove(rootPath("list/a.csv"));
    fs().file_remove(rootPath("list/Z"));  // not a file: left
    fs().file_remove(rootPath("nowhere"));
    EXPECT_FALSE(exists(path("list/a.csv")));
    EXPECT_FALSE(exists(path("list/a.csv_lock"))) << "the lock file goes with its file";
    EXPECT_TRUE(exists(path("list/b_lock")));
    EXPECT_TRUE(exists(path("list/Z")));

    // One level only, and never over something that exists.
    EXPECT_TRUE(fs().dir_create_new(rootPath("new")));
    EXPECT_FALSE(fs().dir_create_new(rootPath("new")));
    EXPECT_FALSE(fs().dir_create_new(rootPath("file")));
    EXPECT_FALSE(fs().dir_create_new(rootPath("p/q")));
}

TEST_F(VelmoraFileSystemTest, RemovalAndDeadFlagsNeverLeaveTheTree)
{
    // Outside the tree: a folder that is itself flagged, and one holding a file.
    const std::string outside = path("outside");
    makeFile(outside + "/keep.txt");
    makeFile(outside + "/flagged/dead_path_flags.txt", "Dead path");
    makeFile(outside + "/flagged/precious.txt");

    const std::string tree = path("tree");
    makeFile(tree + "/top.txt");
    makeFile(tree + "/a/b/c/dead_path_flags.txt", "Dead path");
    makeFile(tree + "/a/b/c/d/deep.txt");
    makeFile(tree + "/a/b/sibling.txt");
    makeFile(tree + "/a/x/other.txt");
    symlink(outside + "/flagged", tree + "/a/linkToFlagged");         // must not be descended into
    symlink(outside, tree + "/a/b/c/linkOut");                        // inside a removed folder
    symlink(path("no_such_target"), tree + "/a/b/c/dangling");

    testing::internal::CaptureStdout();
    fs().dead_delete_recursive(VelmoraAppData::root_path_of(tree));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "VelmoraFileSystem::dead_delete_recursive " + tree + "/a/b/c\n");
    EXPECT_FALSE(exists(tree + "/a/b/c"));
    for (const std::string& kept : {tree + "/top.txt", tree + "/a/b/sibling.txt", tree + "/a/x/other.txt",
                                    outside + "/keep.txt", outside + "/flagged/precious.txt"})
        EXPECT_TRUE(exists(kept)) << kept;

    // A flagged top folder goes whole without a look inside.
    makeFile(tree + "/dead_path_flags.txt");
    testing::internal::CaptureStdout();
    fs().dead_delete_recursive(VelmoraAppData::root_path_of(tree));
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(exists(tree));
    EXPECT_TRUE(exists(outside + "/flagged/precious.txt")) << "a link was followed";

    // dir_remove: links inside go as links; a link given goes alone.
    const std::string other = path("other");
    makeFile(other + "/sub/file.txt");
    symlink(outside, other + "/sub/link");
    symlink(outside, path("linkToOutside"));
    EXPECT_TRUE(fs().dir_remove(rootPath("linkToOutside")));
    EXPECT_FALSE(exists(path("linkToOutside")));
    EXPECT_TRUE(fs().dir_remove(VelmoraAppData::root_path_of(other)));
    EXPECT_FALSE(exists(other));
    EXPECT_TRUE(exists(outside + "/keep.txt"));
    EXPECT_FALSE(fs().dir_remove(rootPath("missing")));
    EXPECT_FALSE(FileSystemTestPeer::dir_remove("/"));
}

TEST_F(VelmoraFileSystemTest, CopyKeepsExistingFilesAndStaysInTheTree)
{
    const std::string src = path("src");
    makeFile(src + "/one.txt", "new one");
    makeFile(src + "/two.txt", "two");
    makeFile(src + "/two.txt_lock");
    makeFile(src + "/sub/deep/three.txt", "three");
    makeFile(src + "/sub/deep/three.txt_lock");
    makeFile(path("secret.txt"), "secret");
    symlink(path("secret.txt"), src + "/linkedFile");
    symlink(path(""), src + "/linkedDir");

    makeFile(path("flat/one.txt"), "old one");
    EXPECT_TRUE(fs().copy_recursive(VelmoraAppData::root_path_of(src), rootPath("flat"), false))
        << "a file kept as it was is no failure";
    EXPECT_EQ(fileText(path("flat/one.txt")), "old one");
    EXPECT_EQ(fileText(path("flat/two.txt")), "two");
    EXPECT_FALSE(exists(path("flat/sub")));

    EXPECT_TRUE(fs().copy_recursive(VelmoraAppData::root_path_of(src), rootPath("deep/copy"), true));
    EXPECT_EQ(fileText(path("deep/copy/sub/deep/three.txt")), "three");
    EXPECT_EQ(fileText(path("deep/copy/one.txt")), "new one");
    EXPECT_FALSE(exists(path("flat/two.txt_lock")));
    EXPECT_FALSE(exists(path("deep/copy/sub/deep/three.txt_lock"))) << "lock files are not copied";
    EXPECT_FALSE(exists(path("deep/copy/linkedFile")));
    EXPECT_FALSE(exists(path("deep/copy/linkedDir")));

    // Into itself: refused rather than copied without end.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(fs().copy_recursive(VelmoraAppData::root_path_of(src),
                                     VelmoraAppData::root_path_of(src).child("sub", "again"), true));
    EXPECT_FALSE(fs().copy_recursive(VelmoraAppData::root_path_of(src), VelmoraAppData::root_path_of(src), true));
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(exists(src + "/sub/again"));

    EXPECT_FALSE(fs().copy_recursive(rootPath("missing"), rootPath("target"), true));
    EXPECT_FALSE(exists(path("target")));
}

// A new file whose name is taken (a lock another window holds) is no failed
// write: a later save that fails on the same thread is not told "File exists".
TEST_F(VelmoraFileSystemTest, ANameFoundTakenLeavesNoReasonForALaterFailure)
{
    makeFile(path("held.txt"), "held");
    std::string reason;
    // A thread of its own: the reason is this thread's latest failed write.
    std::thread([&] {
        EXPECT_EQ(fs().text_save_new(rootPath("held.txt"), {"mine"}), 0);
        reason = fs().failure_reason(rootPath("other.txt"));
    }).join();
    EXPECT_EQ(reason.find("File exists"), std::string::npos) << reason;
}

// A copy the disk does not take whole says so: the file it could not write
// is not left in part, and the reason is there for the caller's message.
TEST_F(VelmoraFileSystemTest, CopyThatDoesNotLandIsFalseAndLeavesNoPartOfTheFile)
{
    const std::string src = path("src");
    makeFile(src + "/a.txt", "a");
    makeFile(src + "/sub/grids.data", std::string(100000, 'g'));
    Reports reports;
    bool copied = true;
    std::string reason;
    {
        Tarnwick::Test::FullDisk full;
        copied = fs().copy_recursive(VelmoraAppData::root_path_of(src), rootPath("copy"), true);
        reason = fs().failure_reason(rootPath("copy/sub/grids.data"));
    }
    EXPECT_FALSE(copied);
    EXPECT_EQ(reports.lines().size(), 1u);
    EXPECT_NE(reason.find("too large"), std::string::npos) << reason;
    EXPECT_FALSE(exists(path("copy/sub/grids.data")));
    EXPECT_FALSE(exists(path("copy/a.txt"))) << "the copy stops at its first failure";
}

TEST_F(VelmoraFileSystemTest, PathCheckRemovesOnlyWhatItMade)
{
    EXPECT_EQ(fs().check_path(rootPath("missing")), "Error #1");

    EXPECT_EQ(fs().check_path(VelmoraAppData::root_path_of(m_dir.path().toStdString())), "OK");
    EXPECT_TRUE(entries(m_dir).empty()) << "left behind: " << entries(m_dir).front();

    // A folder of the check's name that was there before is the user's.
    makeFile(path("test_status_path/mine.txt"), "mine");
    EXPECT_EQ(fs().check_path(VelmoraAppData::root_path_of(m_dir.path().toStdString())), "OK");
    EXPECT_EQ(fileText(path("test_status_path/mine.txt")), "mine");
    EXPECT_EQ(entries(m_dir), std::vector<std::string>{"test_status_path"});

    {
        // Folders can be made but no file can grow to the test size (a full
        // disk or a quota): the check fails and leaves nothing behind.
        Tarnwick::Test::Reports reports;
        const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit small = old;
        small.rlim_cur = 100000;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        testing::internal::CaptureStdout();
        const std::string result = fs().check_path(rootPath("full"));
        QDir().mkpath(QString::fromStdString(path("full")));
        const std::string full = fs().check_path(rootPath("full"));
        testing::internal::GetCapturedStdout();
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(result, "Error #1");
        EXPECT_EQ(full, "Error #4");
        EXPECT_TRUE(QDir(QString::fromStdString(path("full"))).isEmpty());
    }

    if (geteuid() == 0) return;  // permissions do not bind root
    const std::string locked = path("locked");
    QDir().mkpath(QString::fromStdString(locked));
    QFile::setPermissions(QString::fromStdString(locked), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    testing::internal::CaptureStdout();
    const std::string result = fs().check_path(VelmoraAppData::root_path_of(locked));
    const std::string printed = testing::internal::GetCapturedStdout();
    QFile::setPermissions(QString::fromStdString(locked),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(result, "Error #2");
    EXPECT_EQ(printed, "VelmoraFileSystem::check_path() !sub_ok " + locked + "/test_status_path\n");
}

TEST_F(VelmoraFileSystemTest, PermissionsTextAndDiskSpace)
{
    makeFile(path("owner_rw"));
    QFile::setPermissions(QString::fromStdString(path("owner_rw")), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(fs().permissions_text(rootPath("owner_rw")), "rw- --- --- ");
    QDir().mkpath(QString::fromStdString(path("folder")));
    QFile::setPermissions(QString::fromStdString(path("folder")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                              QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther);
    EXPECT_EQ(fs().permissions_text(rootPath("folder")), "rwx r-x r-- ");
    EXPECT_EQ(fs().permissions_text(rootPath("missing")), "error");

    int64_t total = -1;
    int64_t available = -1;
    EXPECT_TRUE(fs().disk_space(VelmoraAppData::root_path_of(m_dir.path().toStdString()), total, available));
    EXPECT_GT(total, 0);
    EXPECT_GE(available, 0);
    EXPECT_LE(available, total);
    EXPECT_FALSE(fs().disk_space(rootPath("missing"), total, available));
    EXPECT_EQ(total, 0);
    EXPECT_EQ(available, 0);
}

// A file's times are those of what stands at the path (a link followed);
// its permission bits change only for a plain file at the path itself,
// never where a link there leads.
TEST_F(VelmoraFileSystemTest, TimesAndPermissionBitsOfTheEntryAtThePath)
{
    const int64_t before = QDateTime::currentMSecsSinceEpoch();
    makeFile(path("script"));
    makeFile(path("target"));
    QDir().mkpath(QString::fromStdString(path("folder")));
    ASSERT_TRUE(QFile::link(QString::fromStdString(path("target")), QString::fromStdString(path("link"))));
    // A modification time set by hand, to the millisecond.
    const int64_t set = 1700000000123;
    const struct timespec times[2] = {{0, UTIME_OMIT}, {set / 1000, (set % 1000) * 1000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path("target").c_str(), times, 0), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, path("folder").c_str(), times, 0), 0);
    EXPECT_EQ(fs().entry_time(rootPath("target")), set);
    EXPECT_EQ(fs().entry_time(rootPath("link")), set) << "the link followed";
    EXPECT_EQ(fs().entry_time(rootPath("folder")), set);
    EXPECT_EQ(fs().entry_time(rootPath("missing")), -1);
    EXPECT_EQ(fs().entry_time(rootPath("missing"), VelmoraFileSystem::Time::Created), -1);
    // Made just now, where the file system keeps the time of making.
    const int64_t made = fs().entry_time(rootPath("script"), VelmoraFileSystem::Time::Created);
    if (made >= 0) {
        EXPECT_GE(made, before - 1000);
        EXPECT_LE(made, QDateTime::currentMSecsSinceEpoch() + 1000);
    }

    QFile::setPermissions(QString::fromStdString(path("target")), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    struct Case {
        const char* name;
        bool set;
        const char* after;
    };
    for (const Case& c : std::vector<Case>{{"script", true, "rwx r-x r-x "},
                                           {"link", false, "rw- --- --- "},  // the target's, unchanged
                                           {"folder", false, nullptr},
                                           {"missing", false, "error"}}) {
        SCOPED_TRACE(c.name);
        const std::string folderBits = fs().permissions_text(rootPath("folder"));
        EXPECT_EQ(fs().permissions_set(rootPath(c.name), 0755), c.set);
        EXPECT_EQ(fs().permissions_text(rootPath(c.name)), c.after ? std::string(c.after) : folderBits);
    }
    EXPECT_FALSE(fs().failure_reason(rootPath("folder")).empty());
}

// ---- statistics and the speed test ----------------------------------------------------

TEST_F(VelmoraFileSystemTest, StatisticsCountCallsBytesAndTimes)
{
    const std::string p = path("stat.bin");
    fs().stats_clear();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(fs().buffer_save(VelmoraAppData::root_path_of(p), 0, 4, bufferOf("01 02 03 04"), true));
    ASSERT_TRUE(fs().buffer_append(VelmoraAppData::root_path_of(p), bufferOf("05 06"), 2));
    EXPECT_TRUE(fs().buffer_read_fill_buffer(VelmoraAppData::root_path_of(p), 1, 5, std::make_shared<Buffer>(5)));
    // Past the end.
    EXPECT_FALSE(fs().buffer_read_fill_buffer(VelmoraAppData::root_path_of(p), 4, 5, std::make_shared<Buffer>(5)));
    fs().buffer_read_file(VelmoraAppData::root_path_of(p));

    const auto stats = fs().stats_snapshot();
    ASSERT_EQ(stats.count("buffer_save"), 1u);
    const auto& save = stats.at("buffer_save");
    EXPECT_EQ(save.calls, 3);
    EXPECT_EQ(save.bytes, 12);
    EXPECT_LE(save.maxTime, save.totalTime);
    EXPECT_EQ(stats.at("buffer_append").bytes, 2);
    EXPECT_EQ(stats.at("buffer_read_fill_buffer").calls, 2);
    EXPECT_EQ(stats.at("buffer_read_fill_buffer").bytes, 5) << "only what was read counts";
    EXPECT_EQ(stats.at("buffer_read_file").bytes, 6);

    fs().stats_clear();
    EXPECT_TRUE(fs().stats_snapshot().empty());
}

TEST_F(VelmoraFileSystemTest, StatisticsSurviveWorkersWhileCleared)
{
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([this, t] {
            const std::string p = path("w" + std::to_string(t));
            for (int i = 0; i < 200; ++i) {
                VELMORA_SETUP(fs().buffer_save(VelmoraAppData::root_path_of(p), 0, 2, bufferOf("01 02"), true));
                fs().stats_add("op" + std::to_string(i % 7), 1, 1);
            }
        });
    }
    for (int i = 0; i < 2000; ++i) {
        if (i % 2) fs().stats_clear();
        else fs().stats_snapshot();
    }
    for (auto& w : workers) w.join();
    fs().stats_clear();
    fs().stats_add("op", 10, 5);
    fs().stats_add("op", 20, 7);
    const FileStat op = fs().stats_snapshot().at("op");
    EXPECT_EQ(op.calls, 2);
    EXPECT_EQ(op.bytes, 30);
    EXPECT_EQ(op.maxTime, 7);
    EXPECT_EQ(op.totalTime, 12);
}

TEST_F(VelmoraFileSystemTest, SpeedTestReadsAndWritesInsideTheFileAndRemovesIt)
{
    const std::string folder = m_dir.path().toStdString();
    int64_t creation = -1, read = -1, write = -1;
    fs().stats_clear();
    // 25 blocks of 1000 bytes: the file must be 25000 bytes long for every
    // ranged read to succeed.
    EXPECT_EQ(fs().speed_test_sized(VelmoraAppData::root_path_of(folder), 25500, 1000, creation, read, write), "");
    EXPECT_GE(creation, 0);
    EXPECT_GE(read, 0);
    EXPECT_GE(write, 0);
    EXPECT_TRUE(entries(m_dir).empty()) << entries(m_dir).front();
    const auto stats = fs().stats_snapshot();
    EXPECT_EQ(stats.at("buffer_append").calls, 24);
    EXPECT_EQ(stats.at("buffer_read_fill_buffer").calls, 100);
    EXPECT_EQ(stats.at("buffer_read_fill_buffer").bytes, 100 * 1000);
    EXPECT_EQ(stats.at("buffer_save").calls, 101);
    EXPECT_EQ(stats.at("buffer_save").bytes, 101 * 1000);

    // Refusals give zeros and write nothing.
    struct Case {
        const char* what;
        std::string folder;
        int64_t sizeGB;
    };
    const Case refused[] = {
        {"below 1 GB", folder, 0},
        {"negative", folder, -3},
        {"more than the disk holds", folder, 1000000000},
        {"beyond 64 bits", folder, INT64_MAX / 100},
        {"missing folder", path("missing"), 1},
    };
    for (const Case& c : refused) {
        creation = read = write = -1;
        testing::internal::CaptureStdout();
        const std::string refused =
            fs().speed_test(VelmoraAppData::root_path_of(c.folder), c.sizeGB, creation, read, write);
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(refused.empty()) << c.what;
        EXPECT_EQ(creation, 0) << c.what;
        EXPECT_EQ(read, 0) << c.what;
        EXPECT_EQ(write, 0) << c.what;
        EXPECT_TRUE(entries(m_dir).empty()) << c.what;
    }
    creation = read = write = -1;
    EXPECT_FALSE(
        fs().speed_test_sized(VelmoraAppData::root_path_of(folder), 1999, 1000, creation, read, write).empty());
    EXPECT_EQ(creation + read + write, 0) << "too small for one block";
}

TEST_F(VelmoraFileSystemTest, SpeedTestOfOneGigabyte)
{
    if (!std::getenv("VELMORA_SLOW_TESTS")) GTEST_SKIP() << "writes 1 GB; set VELMORA_SLOW_TESTS=1";
    int64_t total = 0, available = 0;
    fs().disk_space(VelmoraAppData::root_path_of(m_dir.path().toStdString()), total, available);
    if (available < 1100000000) GTEST_SKIP() << "not enough free space";
    int64_t creation = 0, read = 0, write = 0;
    fs().stats_clear();
    EXPECT_EQ(fs().speed_test(VelmoraAppData::root_path_of(m_dir.path().toStdString()), 1, creation, read, write), "");
    const auto stats = fs().stats_snapshot();
    EXPECT_GT(creation, 0);
    EXPECT_EQ(stats.at("buffer_append").calls, 99);
    EXPECT_EQ(stats.at("buffer_read_fill_buffer").bytes, 100 * 10000000LL);
    EXPECT_TRUE(entries(m_dir).empty());
}

// ---- table and line record files, statistics table ---------------------------------

TEST_F(VelmoraFileSystemTest, TableAndLineRecordFiles)
{
    auto table = std::make_shared<Tarnwick::Table>("Shot", 2);
    const int32_t col = table->column_add("Elevation", Tarnwick::ColumnType::Float);
    table->putFloat(1, col, 12.5f);
    ASSERT_TRUE(fs().table_save(rootPath("shot.table"), table));
    auto record = std::make_shared<Buffer>(10);
    table->serialize(record);
    // The record, then zeros up to the length of the buffer it was written
    // into (at least 1000 bytes).
    const auto file = fs().buffer_read_file(rootPath("shot.table"));
    ASSERT_GE(file->length(), std::max<uint64_t>(1000, record->position()));
    EXPECT_EQ(bytesToHex(file->data(), record->position()), bytesToHex(record->data(), record->position()));
    for (uint64_t i = record->position(); i < file->length(); ++i) ASSERT_EQ(file->data()[i], 0) << i;
    auto read = fs().table_read(rootPath("shot.table"));
    EXPECT_EQ(read->m_name, "Shot");
    ASSERT_EQ(read->row_count(), 2);
    EXPECT_EQ(read->getFloat(1, 0), 12.5f);
    EXPECT_FALSE(fs().table_save(rootPath("none.table"), nullptr));
    EXPECT_FALSE(fs().file_exists(rootPath("none.table")));

    // A missing line is written as the segment (0, 0)-(1, 1).
    ASSERT_TRUE(fs().line_save(rootPath("l.temp"), nullptr));
    const auto lineFile = fs().buffer_read_file(rootPath("l.temp"));
    ASSERT_EQ(lineFile->length(), 1000u);
    EXPECT_EQ(bytesToHex(lineFile->data(), 44),
              norm("E3 A6 08 00 01 00 00 00  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00"
                   " 00 00 00 00 00 00 F0 3F  00 00 00 00 00 00 F0 3F  00 00 00 00"));
    auto line = fs().line_read(rootPath("l.temp"));
    EXPECT_EQ(line->x2, 1.0);
    EXPECT_EQ(line->y2, 1.0);
    EXPECT_DOUBLE_EQ(line->length, std::sqrt(2.0));

    // Missing files: what the readers make of 4 zero bytes.
    testing::internal::CaptureStdout();
    auto missingTable = fs().table_read(rootPath("missing.table"));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Table::Table BAD MAGIC!!! "), std::string::npos);
    EXPECT_EQ(missingTable->row_count(), 0);
    EXPECT_EQ(fs().line_read(rootPath("missing.temp"))->x2, 0.0);
}

TEST_F(VelmoraFileSystemTest, StatisticsTable)
{
    fs().stats_clear();
    testing::internal::CaptureStdout();
    auto empty = fs().map_table();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "VelmoraFileSystem::map_table() 0\n");
    EXPECT_EQ(empty->m_name, "Stat");
    EXPECT_EQ(empty->row_count(), 0);
    ASSERT_EQ(empty->column_count(), 5);
    const char* names[] = {"Function", "Number calls", "Total bytes", "Max time (micro)", "Average time (micro)"};
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(empty->column_name(c), names[c]);
        EXPECT_EQ(empty->column_type(c), Tarnwick::ColumnType::Text);
    }

    fs().stats_add("write", 1234567, 10);
    fs().stats_add("write", 1, 1500);
    fs().stats_add("write", 1, 1501);
    {
        auto zero = std::make_shared<FileStat>();
        zero->bytes = 5;
        std::lock_guard<std::recursive_mutex> guard(fs().mutex());
        fs().m_stats["a_never_called"] = zero;
    }
    testing::internal::CaptureStdout();
    auto t = fs().map_table();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "VelmoraFileSystem::map_table() 2\n");
    ASSERT_EQ(t->row_count(), 2);
    const std::vector<std::string> row0 = {"a_never_called", "0", "5", "0", "0"};
    const std::vector<std::string> row1 = {"write", "3", "1,234,569", "1,501", "1,003"};
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(t->getString(0, c), row0[c]) << c;
        EXPECT_EQ(t->getString(1, c), row1[c]) << c;
    }
    fs().stats_clear();
}

namespace {
// "Café" typed two ways: "é" as one letter (the composed form, NFC) and as
// "e" with a combining acute accent.
const std::string kComposed = "Caf\xC3\xA9";
const std::string kDecomposed = "Cafe\xCC\x81";
}  // namespace

// A name equal to an entry of its folder in the composed Unicode form, but
// spelt with other bytes, is that entry's name: no folder is made, and no
// file first saved or entry renamed, at it, whichever form stands; the
// reason names the entry there. What stands keeps its name and opens.
TEST_F(VelmoraFileSystemTest, ANameInAnotherUnicodeFormIsTheSameName)
{
    struct Case {
        const char* name;
        std::string standing, made;
        // Tries to make `at` (a path below the folder that holds `standing`).
        std::function<bool(const std::string& at)> make;
        std::string below;  // appended to the made name
    };
    const std::vector<Case> cases = {
        {"a folder, with its parents", kDecomposed, kComposed,
         [](const std::string& at) { return fs().dir_create(VelmoraAppData::root_path_of(at)); }, "/Models/M1"},
        {"a folder in the other form", kComposed, kDecomposed,
         [](const std::string& at) { return fs().dir_create(VelmoraAppData::root_path_of(at)); }, ""},
        {"a new folder", kDecomposed, kComposed,
         [](const std::string& at) { return fs().dir_create_new(VelmoraAppData::root_path_of(at)); }, ""},
        {"an ASCII name and a letter that composes to it", "\xE2\x84\xAA" "elvin", "Kelvin",
         [](const std::string& at) { return fs().dir_create_new(VelmoraAppData::root_path_of(at)); }, ""},
        {"an ASCII file first saved beside a letter that composes to it", "\xE2\x84\xAA" "elvin.txt", "Kelvin.txt",
         [](const std::string& at) { return fs().text_save(VelmoraAppData::root_path_of(at), {"x"}); }, ""},
        {"an ASCII file saved only when new beside a letter that composes to it", "\xE2\x84\xAA" "elvin.txt",
         "Kelvin.txt",
         [](const std::string& at) { return fs().text_save_new(VelmoraAppData::root_path_of(at), {"x"}) != 0; },
         ""},
        {"a file first saved", kDecomposed + ".stream", kComposed + ".stream",
         [](const std::string& at) { return fs().text_save(VelmoraAppData::root_path_of(at), {"x"}); }, ""},
        {"a file saved only when new", kDecomposed + ".txt", kComposed + ".txt",
         [](const std::string& at) { return fs().text_save_new(VelmoraAppData::root_path_of(at), {"x"}) != 0; },
         ""},
        {"a rename", kDecomposed, kComposed,
         [this](const std::string& at) {
             makeFile(path("renamed/other.txt"));
             return fs().dir_rename(rootPath("renamed"), VelmoraAppData::root_path_of(at));
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = path("kind");
        QDir(QString::fromStdString(folder)).removeRecursively();
        QDir(QString::fromStdString(path("renamed"))).removeRecursively();
        makeFile(folder + "/" + c.standing + "/inside.txt", "standing");
        if (c.standing.find('.') != std::string::npos) {
            QDir(QString::fromStdString(folder + "/" + c.standing)).removeRecursively();
            makeFile(folder + "/" + c.standing, "standing");
        }
        const std::string at = folder + "/" + c.made + c.below;
        Reports reports;
        EXPECT_EQ(fs().lookalike(VelmoraAppData::root_path_of(folder + "/" + c.made)), c.standing);
        EXPECT_FALSE(c.make(at));
        EXPECT_EQ(QDir(QString::fromStdString(folder))
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                      .size(),
                  1)
            << "nothing beside " << c.standing;
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(folder + "/" + c.made)));
        // A name found taken is an answer, not a failure (text_save_new).
        if (std::string(c.name).find("saved only when new") == std::string::npos) {
            const std::string reason = fs().failure_reason(VelmoraAppData::root_path_of(at));
            EXPECT_NE(reason.find("\"" + c.made + "\" is the same name as \"" + c.standing + "\", which is in " +
                                  folder + " already"),
                      std::string::npos)
                << reason;
            EXPECT_TRUE(reports.any("Refused name: "));
        }
        // The standing entry opens and saves as before.
        const std::string standing = folder + "/" + c.standing;
        const bool file = c.standing.find('.') != std::string::npos;
        EXPECT_EQ(fileText(file ? standing : standing + "/inside.txt"), "standing");
        if (file) EXPECT_TRUE(fs().text_save(VelmoraAppData::root_path_of(standing), {"saved again"}));
        else EXPECT_TRUE(fs().dir_create(VelmoraAppData::root_path_of(standing + "/Sub")));
    }
    // Names that differ in their letters are other names; a unique file
    // takes the next free number past the other spelling.
    makeFile(path("kind/" + kDecomposed + ".txt"));
    EXPECT_TRUE(fs().dir_create_new(rootPath("kind/Cafe")));
    EXPECT_TRUE(fs().text_save(rootPath("kind/Caf\xC3\xA8.txt"), {"x"}));
    EXPECT_EQ(fs().file_create_unique(rootPath("kind/" + kComposed), ".txt").name(), kComposed + "_1.txt");
    // An entry renamed to another spelling of its own name is no clash.
    EXPECT_TRUE(fs().dir_rename(rootPath("kind/" + kDecomposed + ".txt"), rootPath("kind/" + kComposed + ".txt")));
}

// A new merge cannot take a name that a merge holds in another Unicode form:
// the windows' "name taken" check sees it.
TEST(VelmoraAppData, AMergeNameInAnotherUnicodeFormIsTaken)
{
    const std::string root = VelmoraAppData::instance().velmoraPath().text();
    const std::string merge = root + "/Merges/" + kDecomposed;
    makeFile(merge + "/Description.file", "merge");
    EXPECT_TRUE(VelmoraAppData::merge_name_taken(VelmoraAppData::data_root(root), kDecomposed));
    EXPECT_TRUE(VelmoraAppData::merge_name_taken(VelmoraAppData::data_root(root), kComposed));
    EXPECT_FALSE(VelmoraAppData::merge_name_taken(VelmoraAppData::data_root(root), "Cafe"));
    // The stored merge still opens under its own name.
    EXPECT_TRUE(VelmoraAppData::merge_exists(VelmoraAppData::data_root(root), kDecomposed));
    QDir(QString::fromStdString(merge)).removeRecursively();
}
