/*
 * Tests how a stored kind, a declared list of files under a folder pattern, is opened and checked,
 * and how the file layer uses such declarations to refuse writes. Opening a kind gives an
 * OpenedKind that names any damage, and a part's rule can keep a parsed value there for later
 * rules and readers. The tests build matching folders under a temporary data root, then damage,
 * write or look up files. The data roots belong to the single VelmoraFileSystem instance, so a
 * test that sets them clears them at its end.
 */
#include "data/Shared/storedkind.h"

#include "data/Shared/buffer.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// Replaces the whole file and makes no folders, so callers need mkpath first. A failed ASSERT here
// returns from this helper only; the calling test goes on with the failure recorded.
void put(const std::string& path, const std::string& bytes)
{
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
}

// A small kind: an index of "IDX1" and the byte count each bin file must
// hold (left parsed for the bins' rule and the reader), the bin files, a
// note that may be missing, and extra files in a folder of their own.
const StoredKind& testKind()
{
    // A function static, so the kind is built once and keeps one address, which the lookup test
    // compares with what StoredKind::declaring returns. Of the two flags after the format, the
    // first makes a part required and the second has its bytes read at the opening: Index has
    // both, Notes.txt only the second.
    static const StoredKind kind(
        "test sort", "Merges/*/TestSorts/*",
        {{"Index", StoredPart::Format::Binary, true, true,
          [](const OpenedKind& kind, const std::string& name, uint64_t size,
             const std::shared_ptr<Buffer>& bytes) -> std::string {
              // Comes before any read of the buffer: a four-byte "IDX1" is refused here, so taking
              // the count at offset 4 does not run past the end.
              if (size != 8) return "holds " + std::to_string(size) + " bytes, not 8";
              // Left before the last check: a part refused after all keeps nothing.
              kind.keep(name, std::make_shared<uint64_t>(static_cast<uint64_t>(bytes->getInt32At(4))));
              // The number is the letters I, D, X, 1 (49 44 58 31 in hex) read as a little-endian
              // 32-bit integer. A refusal is a phrase that follows the part's name in the damage
              // text; an empty string accepts the part.
              if (bytes->getInt32At(0) != 0x31584449) return "is of another kind (its first bytes are not \"IDX1\")";
              return {};
          }},
         {"Bin_*.data", StoredPart::Format::Binary, true, false,
          [](const OpenedKind& kind, const std::string&, uint64_t size, const std::shared_ptr<Buffer>&) -> std::string {
              // Needs an Index that was checked and accepted earlier, since kept gives null for a
              // refused part. The count it holds is 6 in the tests, so a bin file of 8 bytes is
              // refused.
              const uint64_t wanted = *kind.kept<uint64_t>("Index");
              return size == wanted ? std::string() : "holds " + std::to_string(size) + " bytes, the index says " +
                                                          std::to_string(wanted);
          }},
         {"Notes.txt", StoredPart::Format::Text, false, true, nullptr},
         {"Extra/*.x", StoredPart::Format::Binary, false, true, nullptr},
         {"Buckets/b_*/g_*", StoredPart::Format::Binary, false, false,
          [](const OpenedKind&, const std::string&, uint64_t size, const std::shared_ptr<Buffer>&) -> std::string {
              return size == 2 ? std::string() : "holds " + std::to_string(size) + " bytes, not 2";
          }}});
    return kind;
}

}  // namespace

// Every part is checked before any is used: each way a part can fail to be
// what the kind declares makes the kind damaged, naming the part and why;
// an optional part may be missing.
TEST(StoredKind, EveryPartIsCheckedAndADamagedOneIsNamed)
{
    QTemporaryDir home;
    QTemporaryDir outside;
    const std::string r = home.path().toStdString();
    VelmoraFileSystem::instance().data_roots_set({r});
    const std::string f = r + "/Merges/M/TestSorts/S";
    // Eight bytes: the letters, then 6 as a little-endian integer, the length of "abcdef". The
    // length 4 is passed because the text holds zero bytes, which would otherwise end it after the
    // first.
    const std::string whole = std::string("IDX1") + std::string("\x06\0\0\0", 4);
    // The link's target is as good a bin file as the one inside, so the link case below can fail
    // on its place alone and not on its content.
    put(outside.path().toStdString() + "/Bin_1.data", "abcdef");

    // damage changes a folder laid out whole just before it; expected is a piece of the damage
    // text, not all of it.
    struct Case {
        const char* name;
        std::function<void()> damage;
        const char* expected;  // empty: whole
    };
    const std::vector<Case> cases = {
        {"whole", [] {}, ""},
        {"optional part there", [&] { put(f + "/Notes.txt", "n"); }, ""},
        {"a lock file and a hidden file are no parts", [&] { put(f + "/Bin_2.data_lock", ""); put(f + "/.Bin_3.data", ""); }, ""},
        {"index missing", [&] { QFile::remove(QString::fromStdString(f + "/Index")); }, "Index is missing"},
        {"index cut", [&] { put(f + "/Index", "IDX1"); }, "Index holds 4 bytes, not 8"},
        {"index empty", [&] { put(f + "/Index", ""); }, "Index holds 0 bytes, not 8"},
        {"index zero-filled", [&] { put(f + "/Index", std::string(8, '\0')); }, "Index is of another kind"},
        {"index a folder",
         [&] {
             QFile::remove(QString::fromStdString(f + "/Index"));
             QDir().mkpath(QString::fromStdString(f + "/Index"));
         },
         "Index is a folder, not a file"},
        {"no bin file", [&] { QFile::remove(QString::fromStdString(f + "/Bin_1.data")); }, "Bin_*.data is missing"},
        {"bin file longer", [&] { put(f + "/Bin_1.data", "abcdefgh"); }, "Bin_1.data holds 8 bytes, the index says 6"},
        {"bin file a link out",
         [&] {
             QFile::remove(QString::fromStdString(f + "/Bin_1.data"));
             ASSERT_EQ(::symlink((outside.path().toStdString() + "/Bin_1.data").c_str(), (f + "/Bin_1.data").c_str()), 0);
         },
         "Bin_1.data is reached through a link out of the data root"},
        {"a second bin file damaged", [&] { put(f + "/Bin_2.data", "abc"); }, "Bin_2.data holds 3 bytes"},
        {"notes a folder", [&] { QDir().mkpath(QString::fromStdString(f + "/Notes.txt")); }, "Notes.txt is a folder"},
        {"folder missing", [&] { QDir(QString::fromStdString(f)).removeRecursively(); }, "the folder is missing"},
        {"extra files there", [&] { QDir().mkpath(QString::fromStdString(f + "/Extra")); put(f + "/Extra/a.x", "a"); }, ""},
        {"the extra files' folder a link out",
         [&] {
             put(outside.path().toStdString() + "/a.x", "a");
             ASSERT_EQ(::symlink(outside.path().toStdString().c_str(), (f + "/Extra").c_str()), 0);
         },
         "Extra is reached through a link out of the data root"},
        {"a file in the extra files' folder's place", [&] { put(f + "/Extra", "x"); }, "Extra is not a folder"},
        {"files in folders of a pattern",
         [&] {
             // b_1 and b_2 match the folder pattern and their files hold the two bytes asked for.
             // The folder "other" does not match, so g_3 is not judged, although its 21 bytes
             // would break the rule.
             QDir().mkpath(QString::fromStdString(f + "/Buckets/b_1"));
             QDir().mkpath(QString::fromStdString(f + "/Buckets/b_2"));
             QDir().mkpath(QString::fromStdString(f + "/Buckets/other"));
             put(f + "/Buckets/b_1/g_1", "ab");
             put(f + "/Buckets/b_2/g_2", "cd");
             put(f + "/Buckets/other/g_3", "too long, but no part");
         },
         ""},
        {"a file in a pattern's folder breaks its rule",
         [&] {
             QDir().mkpath(QString::fromStdString(f + "/Buckets/b_1"));
             put(f + "/Buckets/b_1/g_1", "abc");
         },
         "Buckets/b_1/g_1 holds 3 bytes, not 2"},
        {"a folder in the place of a file in a pattern's folder",
         [&] { QDir().mkpath(QString::fromStdString(f + "/Buckets/b_1/g_1")); }, "Buckets/b_1/g_1 is a folder"},
        {"a file in the place of a pattern's folder",
         [&] {
             // Only Buckets is made as a folder. b_1 is then a file whose two bytes would suit a
             // part, so it is refused for being a file and not for its size.
             QDir().mkpath(QString::fromStdString(f + "/Buckets"));
             put(f + "/Buckets/b_1", "ab");
         },
         "Buckets/b_1 is not a folder"},
        {"a pattern's folder a link out",
         [&] {
             QDir().mkpath(QString::fromStdString(f + "/Buckets"));
             put(outside.path().toStdString() + "/g_1", "ab");
             ASSERT_EQ(::symlink(outside.path().toStdString().c_str(), (f + "/Buckets/b_1").c_str()), 0);
         },
         "Buckets/b_1 is reached through a link out of the data root"},
        {"the folder above a pattern's folders a file", [&] { put(f + "/Buckets", "x"); }, "Buckets is not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same whole folder, since earlier damage includes folders,
        // links and removed files. The outside folder is not reset: deleting the kind's folder
        // removes a link in it, not what the link points to.
        QDir(QString::fromStdString(f)).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(f)));
        put(f + "/Index", whole);
        put(f + "/Bin_1.data", "abcdef");
        c.damage();
        const OpenedKind opened = testKind().open(VelmoraAppData::data_root(r).path().child("Merges", "M").child("TestSorts", "S"));
        if (!*c.expected) {
            EXPECT_TRUE(opened.whole()) << opened.damage_text();
            // Holds for the lock and hidden file case too: Bin_2.data_lock goes on after the
            // pattern's end and .Bin_3.data starts with a dot, so neither is listed.
            EXPECT_EQ(opened.names("Bin_*.data"), std::vector<std::string>{"Bin_1.data"});
            EXPECT_EQ(opened.size("Bin_1.data"), 6u);
            EXPECT_FALSE(opened.bytes("Bin_1.data")) << "a payload is not read at the opening";
            ASSERT_TRUE(opened.bytes("Index"));
            EXPECT_EQ(opened.bytes("Index")->length(), 8u);
            ASSERT_TRUE(opened.kept<uint64_t>("Index"));
            EXPECT_EQ(*opened.kept<uint64_t>("Index"), 6u);
            EXPECT_FALSE(opened.kept<int64_t>("Index")) << "kept values are asked by their type";
            if (c.name == std::string("whole")) {
                // Bytes given up once parsed: the part stays found, of its size.
                OpenedKind released = opened;
                released.release("Index");
                EXPECT_FALSE(released.bytes("Index"));
                EXPECT_TRUE(released.has("Index"));
                EXPECT_EQ(released.size("Index"), 8u);
            }
            if (c.name == std::string("files in folders of a pattern")) {
                EXPECT_EQ(opened.names("Buckets/b_*/g_*"),
                          (std::vector<std::string>{"Buckets/b_1/g_1", "Buckets/b_2/g_2"}));
                EXPECT_EQ(opened.size("Buckets/b_2/g_2"), 2u);
                EXPECT_EQ(opened.path("Buckets/b_2/g_2").text(), f + "/Buckets/b_2/g_2");
            }
            continue;
        }
        // Matters most for the zero-filled index, whose rule calls keep before it refuses the
        // first bytes: the value must not outlive the refusal.
        if (!opened.has("Index")) {
            EXPECT_FALSE(opened.kept<uint64_t>("Index")) << "a refused part keeps nothing";
        }
        ASSERT_FALSE(opened.whole());
        // One damage each, even where a bad Index leaves the bin files nothing to be measured
        // against.
        EXPECT_EQ(opened.damage().size(), 1u) << opened.damage_text();
        EXPECT_NE(opened.damage_text().find(c.expected), std::string::npos) << opened.damage_text();
        EXPECT_NE(opened.damage_text().find("test sort " + f), std::string::npos) << opened.damage_text();
    }
    VelmoraFileSystem::instance().data_roots_set({});
}

// A part declared placed whole is never written into: every write in place
// or append to one of its files is refused and leaves it as it was, while
// its whole save goes through, as do the same writes to the same name in a
// hidden build folder and to a part saved in place. Its reader, given the
// part by the kind's opening, and a single read by its path read it without
// the lock (no lock file is made); a kept reader given the path takes the
// lock.
TEST(StoredKind, AFilePlacedWholeIsNeverWrittenInPlace)
{
    // Rows leaves out the last field and so gets InPlace, as checked further down; it is the
    // counterpart that accepts the writes Plane.data refuses.
    static const StoredKind kind("placed sort", "Merges/*/PlacedSorts/*",
                                 {{"Plane.data", StoredPart::Format::Binary, true, false, nullptr, 0,
                                   StoredPart::Saves::Whole},
                                  {"Rows", StoredPart::Format::Binary, true, false, nullptr}});
    QTemporaryDir home;
    const std::string r = home.path().toStdString();
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    fs.data_roots_set({r});
    const std::string f = r + "/Merges/M/PlacedSorts/S";
    // The leading dot sets the build folder apart from the sorts beside it, so its Plane.data is
    // not held to the kind's rule.
    const std::string build = r + "/Merges/M/PlacedSorts/.S.building";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(f)));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(build)));
    auto bytes = std::make_shared<Buffer>(4);
    bytes->putBytes("WXYZ", 4);
    using Write = std::function<bool(const RootPath&)>;
    const struct {
        const char* how;
        Write write;
    } writes[] = {
        {"ranged save", [&](const RootPath& p) { return fs.buffer_save(p, 2, 4, bytes, false); }},
        {"truncating save past the start", [&](const RootPath& p) { return fs.buffer_save(p, 1, 4, bytes, true); }},
        {"append", [&](const RootPath& p) { return fs.buffer_append(p, bytes, 4); }},
        {"appended buffers", [&](const RootPath& p) { return fs.buffers_append(p, {bytes}); }},
        {"ranges", [&](const RootPath& p) { return fs.buffer_save_ranges(p, 0, bytes, {{0, 2}, {3, 1}}); }},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.how);
        // Fresh contents for each write: the accepted ones change Rows and the build file, and the
        // refused one needs known bytes to compare with.
        put(f + "/Plane.data", "abcdefgh");
        put(f + "/Rows", "abcdefgh");
        put(build + "/Plane.data", "abcdefgh");
        const RootPath plane = VelmoraAppData::root_path_of(f + "/Plane.data");
        EXPECT_FALSE(w.write(plane));
        EXPECT_NE(fs.failure_reason(plane).find("only ever placed whole"), std::string::npos)
            << fs.failure_reason(plane);
        // Read with QFile, past the file layer, so the check sees what is on disk and takes no
        // lock.
        QFile kept(QString::fromStdString(f + "/Plane.data"));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll().toStdString(), "abcdefgh");
        EXPECT_TRUE(w.write(VelmoraAppData::root_path_of(f + "/Rows")));
        EXPECT_TRUE(w.write(VelmoraAppData::root_path_of(build + "/Plane.data")));
    }
    const RootPath plane = VelmoraAppData::root_path_of(f + "/Plane.data");
    ASSERT_TRUE(fs.buffer_save_file(plane, bytes, true));
    // The lock file the saves made goes: only a read that takes the lock
    // makes it again.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(f + "/Plane.data_lock")));

    const OpenedKind opened = kind.open(VelmoraAppData::root_path_of(f));
    ASSERT_TRUE(opened.whole()) << opened.damage_text();
    EXPECT_EQ(opened.saves("Plane.data"), StoredPart::Saves::Whole);
    EXPECT_EQ(opened.saves("Rows"), StoredPart::Saves::InPlace);
    auto into = std::make_shared<Buffer>(4);
    FileReader whole;
    // set_part passes on how the part is saved, which a reader built from a path alone does not
    // report; that is why byPath below gives false for the same file and takes the lock.
    whole.set_part(opened, "Plane.data");
    EXPECT_TRUE(whole.placed_whole());
    ASSERT_TRUE(fs.buffer_read_fill_buffer(whole, 0, 4, into));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(into->data()), 4), "WXYZ");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(f + "/Plane.data_lock")));
    FileReader rows;
    rows.set_part(opened, "Rows");
    EXPECT_FALSE(rows.placed_whole());
    ASSERT_TRUE(fs.buffer_read_fill_buffer(rows, 0, 4, into));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(f + "/Rows_lock")));
    // A single read by its path judges it as the file layer judges its
    // writes.
    bool read = false;
    const auto all = fs.buffer_read_file(plane, &read);
    ASSERT_TRUE(read);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(all->data()), all->length()), "WXYZ");
    ASSERT_TRUE(fs.buffer_read_range(plane, 1, 2, &read));
    EXPECT_TRUE(read);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(f + "/Plane.data_lock")));
    FileReader byPath(plane);
    EXPECT_FALSE(byPath.placed_whole());
    ASSERT_TRUE(fs.buffer_read_fill_buffer(byPath, 0, 4, into));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(f + "/Plane.data_lock")));
    fs.data_roots_set({});
}

// A data root inside another: a file reached from the outer root is judged
// by its place in the innermost root that holds it, whatever was answered
// for the same file while the inner folder was no root.
TEST(StoredKind, AFileOfANestedRootIsJudgedByTheInnerRootsKinds)
{
    // The pattern is matched from the data root. Seen from r the folder is
    // Inner/Merges/M/NestedSorts/S, which does not fit; seen from inner it is
    // Merges/M/NestedSorts/S, which does.
    static const StoredKind kind("nested placed sort", "Merges/*/NestedSorts/*",
                                 {{"Plane.data", StoredPart::Format::Binary, true, false, nullptr, 0,
                                   StoredPart::Saves::Whole}});
    QTemporaryDir home;
    const std::string r = home.path().toStdString();
    const std::string inner = r + "/Inner";
    const std::string f = inner + "/Merges/M/NestedSorts/S";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(f)));
    put(f + "/Plane.data", "abcdefgh");
    auto bytes = std::make_shared<Buffer>(4);
    bytes->putBytes("WXYZ", 4);
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    fs.data_roots_set({r});
    // Grown from the outer root and used unchanged after the inner one is added, so the answer
    // must come from the roots in force at the write, not from those known when the path was made.
    const RootPath grown =
        VelmoraAppData::root_path_of(r).child("Inner", "Merges").child("M", "NestedSorts").child("S", "Plane.data");
    ASSERT_TRUE(grown.valid());
    EXPECT_TRUE(fs.buffer_save(grown, 2, 4, bytes, false));
    fs.data_roots_set({r, inner});
    EXPECT_FALSE(fs.buffer_save(grown, 0, 4, bytes, false));
    EXPECT_NE(fs.failure_reason(grown).find("only ever placed whole"), std::string::npos) << fs.failure_reason(grown);
    QFile kept(QString::fromStdString(f + "/Plane.data"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The first save put WXYZ at offset 2. Had the second gone through at offset 0, the file would
    // read "WXYZYZgh".
    EXPECT_EQ(kept.readAll().toStdString(), "abWXYZgh");
    fs.data_roots_set({});
}

// The declared kinds answer which kind and part a stored file is, so that a
// file nothing declares can be told from the program's own.
TEST(StoredKind, AStoredFileIsFoundByItsKindsPlaceAndPart)
{
    const StoredKind& kind = testKind();
    const StoredPart* part = nullptr;
    // The path is given relative to a data root. The part is handed back through the optional
    // second argument, and the result is null when either the folder or the file fits no
    // declaration.
    EXPECT_EQ(StoredKind::declaring("Merges/M/TestSorts/S/Bin_12.data", &part), &kind);
    ASSERT_TRUE(part);
    EXPECT_EQ(part->name, "Bin_*.data");
    EXPECT_EQ(StoredKind::declaring("Merges/M/TestSorts/S/Index"), &kind);
    EXPECT_EQ(StoredKind::declaring("Merges/M/TestSorts/S/Other"), nullptr);
    // A star takes a run of characters within one name, underscores too, so g_* fits g_7_8. The
    // paths below fail for a folder left out or one too many.
    EXPECT_EQ(StoredKind::declaring("Merges/M/TestSorts/S/Buckets/b_7/g_7_8", &part), &kind);
    EXPECT_EQ(part->name, "Buckets/b_*/g_*");
    EXPECT_EQ(StoredKind::declaring("Merges/M/TestSorts/S/Buckets/g_7_8"), nullptr);
    EXPECT_EQ(StoredKind::declaring("Merges/M/TestSorts/S/Buckets/b_7/x/g_7_8"), nullptr);
    EXPECT_EQ(StoredKind::declaring("Merges/M/TestSorts/Index"), nullptr);
    EXPECT_EQ(StoredKind::declaring("Merges/M/X/TestSorts/S/Index"), nullptr);
    EXPECT_TRUE(StoredKind::matches("*", "abc"));
    EXPECT_FALSE(StoredKind::matches("*", "a/b"));
    EXPECT_TRUE(StoredKind::matches("B_*_*.d", "B_1_2.d"));
    // The pattern must use up the whole name: the x left after ".d" fails it.
    EXPECT_FALSE(StoredKind::matches("B_*.d", "B_1.dx"));
}
