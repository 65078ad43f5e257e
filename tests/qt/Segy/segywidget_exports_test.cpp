/*
 * Runs the exports of SegyWidget on small generated SEG-Y files and compares the results byte for
 * byte. A fixture writes a file, opens it in the widget and keeps its bytes, from which the
 * expected outputs are cut and joined again. Dialogs are modal, so their answers are set up before
 * an export is called: counts go into a scripted queue, and text fields are filled by a callback
 * that finds them by label. The SQLite export is checked by querying the finished database
 * instead.
 */
#include "qt/Segy/segywidget.h"

#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/hdr.h"

#include "tests/data/Seismic/segy_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/testsupport.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

using namespace Tarnwick;
using Tarnwick::Test::prestackTrace;
using Tarnwick::Test::SegyWords;

namespace {

constexpr int32_t kSamples = 4;
// Bytes per trace: the 240-byte header and 4 samples of 4 bytes make 256. Expected outputs are cut
// at this stride, so it has to match what the fixture writes.
constexpr int64_t kBpt = 240 + 4 * kSamples;

// A file that cannot be opened gives an empty vector, so a missing output shows up as a mismatch
// and not as a crash.
std::vector<uint8_t> bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The file's header bytes followed by its traces `first` .. `first + count - 1`.
std::vector<uint8_t> piece(const std::vector<uint8_t>& file, const std::vector<int64_t>& traces)
{
    // Takes trace indexes in whatever order they are listed, so sorted and dealt outputs can be
    // built as well as runs. Trace 2 starts at 3600 + 2 x 256 = 4112. Indexes are not checked and
    // must lie within the file.
    std::vector<uint8_t> v(file.begin(), file.begin() + 3600);
    for (int64_t t : traces) v.insert(v.end(), file.begin() + 3600 + t * kBpt, file.begin() + 3600 + (t + 1) * kBpt);
    return v;
}

// Consecutive indexes: range(8, 8) gives 8 to 15, the second shot when each has 8 traces.
std::vector<int64_t> range(int64_t first, int64_t count)
{
    std::vector<int64_t> v;
    for (int64_t i = 0; i < count; ++i) v.push_back(first + i);
    return v;
}

// Sets the line edit of the grid row labelled `label` (column 1).
void setRow(QWidget* dialog, const QString& label, const QString& text)
{
    // Searches each grid layout in the dialog and stops at the first row whose label matches
    // exactly, so a reworded label in the dialog breaks the tests that use it.
    for (QGridLayout* grid : dialog->findChildren<QGridLayout*>())
        for (int r = 0; r < grid->rowCount(); ++r) {
            QLayoutItem* left = grid->itemAtPosition(r, 0);
            QLayoutItem* right = grid->itemAtPosition(r, 1);
            // An empty cell has no layout item and a nested layout has no widget; both end as a
            // null pointer here and the row is passed over.
            auto* l = left ? qobject_cast<QLabel*>(left->widget()) : nullptr;
            auto* e = right ? qobject_cast<QLineEdit*>(right->widget()) : nullptr;
            if (l && e && l->text() == label) {
                e->setText(text);
                return;
            }
        }
    // A non-fatal failure, so the dialog can still be answered and closed after the label was not
    // found.
    ADD_FAILURE() << "no row " << label.toStdString();
}

// Holds one generated file, its bytes and a widget that has it open. Tests call the exports on `w`
// and compare with `bytes`.
struct Fixture {
    explicit Fixture(std::vector<SegyWords> traces, const char* name = "line.sgy")
    {
        path = Tarnwick::Test::savedAt(dir.filePath(name).toStdString(),
                                       Tarnwick::Test::segyBytes(traces, kSamples));
        // The bytes are read before the widget opens the file, so they serve as the reference if
        // an export should touch its input.
        bytes = bytesOf(path);
        // The prestack dictionary is copied in after opening, so it stands whatever map the
        // opening has set.
        w.openFile(QString::fromStdString(path));
        *w.m_dictionary = *Tarnwick::Test::prestackDictionary();
    }
    std::string at(const std::string& name) const { return dir.filePath(QString::fromStdString(name)).toStdString(); }

    // Declared before the widget and therefore destroyed after it: the folder is removed only once
    // the widget is gone.
    QTemporaryDir dir;
    std::string path;
    std::vector<uint8_t> bytes;
    SegyWidget w{false, nullptr};
};

// Traces in shot order, both numbers counted from 1: with 8 per shot, trace 8 is the first of shot
// 2.
std::vector<SegyWords> shotsOf(int shots, int perShot)
{
    std::vector<SegyWords> traces;
    for (int s = 0; s < shots; ++s)
        for (int r = 0; r < perShot; ++r) traces.push_back(prestackTrace(1 + s, 1 + r));
    return traces;
}

}  // namespace

// 1,050 traces in 3 chunks: blocks of 100 dealt round with block b to file
// (b mod 3) + 1, each file the header and byte-identical traces.
TEST(SegyExports, ChunksDealBlocksRound)
{
    Fixture f(std::vector<SegyWords>(1050, SegyWords{{0, 1}}));
    Tarnwick::Test::ScriptedAskScope scope;
    scope.ask->integers = {3};
    f.w.exportChunks();
    EXPECT_EQ(scope.ask->of("integer"),
              std::vector<std::string>{"Break SEG-Y ito a number of chunks / Number of chunks (0 to cancel)"});
    std::vector<int64_t> files[3];
    // Block b is kept at files[b % 3], which stands for output number b % 3 + 1. Block 1 thus goes
    // to the second file and block 3 to the first. Block 11 starts at trace 1000 and has only the
    // last 50.
    for (int64_t b = 1; b <= 11; ++b) {
        const int64_t first = (b - 1) * 100;
        const auto traces = range(first, std::min<int64_t>(100, 1050 - first));
        files[b % 3].insert(files[b % 3].end(), traces.begin(), traces.end());
    }
    // The first file gets blocks 3, 6 and 9, the second 1, 4, 7 and 10, the third 2, 5, 8 and the
    // short 11: 300, 400 and 350 traces.
    const size_t sizes[3] = {300, 400, 350};
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(files[k - 1].size(), sizes[k - 1]);
        EXPECT_EQ(bytesOf(f.path + "_" + std::to_string(k)), piece(f.bytes, files[k - 1])) << k;
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(f.path + "_4")));

    // 0 cancels; a cancel too.
    scope.ask->integers = {0};
    // The earlier output is deleted so that a new one would be noticed. The first call takes the
    // queued 0; the second finds no answer left, which counts as a cancel.
    QFile::remove(QString::fromStdString(f.path + "_1"));
    f.w.exportChunks();
    f.w.exportChunks();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(f.path + "_1")));
}

// More than 1000 chunks make 1000 files.
TEST(SegyExports, ChunkCountCapped)
{
    Fixture f(std::vector<SegyWords>(30, SegyWords{}));
    Tarnwick::Test::ScriptedAskScope scope;
    scope.ask->integers = {5000};
    f.w.exportChunks();
    EXPECT_TRUE(QFile::exists(QString::fromStdString(f.path + "_1000")));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(f.path + "_1001")));
    // All 30 traces form block 1, which goes to the second file. The first has no traces but is
    // still written, with its 3600 header bytes alone.
    EXPECT_EQ(bytesOf(f.path + "_1").size(), 3600u);
}

// Shot chunks: shots 1, 3, 5 in the first file, 2, 4, 6 in the second; a file
// that is not shot ordered writes nothing.
TEST(SegyExports, ShotChunksKeepShotsWhole)
{
    Fixture f(shotsOf(6, 8));
    Tarnwick::Test::ScriptedAskScope scope;
    scope.ask->integers = {2};
    // Starts collecting reported messages before the export, so that the check for none covers the
    // whole run.
    const Tarnwick::Test::Reports reports;
    f.w.exportShotChunks();
    std::vector<int64_t> odd, even;
    // s counts from 0, so an even s is an odd shot number and goes to the first file.
    for (int s = 0; s < 6; ++s) {
        const auto traces = range(s * 8, 8);
        (s % 2 == 0 ? odd : even).insert((s % 2 == 0 ? odd : even).end(), traces.begin(), traces.end());
    }
    EXPECT_EQ(bytesOf(f.at("line_1_of_2.sgy")), piece(f.bytes, odd));
    EXPECT_EQ(bytesOf(f.at("line_2_of_2.sgy")), piece(f.bytes, even));
    EXPECT_TRUE(reports.messages().empty());

    std::vector<SegyWords> mixed;
    // With receivers in the outer loop the shot number changes at each trace, 1, 2, 3, 4, 1 and so
    // on, so no shot lies in one piece.
    for (int r = 0; r < 8; ++r)
        for (int s = 0; s < 4; ++s) mixed.push_back(prestackTrace(1 + s, 1 + r));
    Fixture g(mixed, "mixed.sgy");
    // A count is queued again, so a missing answer cannot be the reason why nothing is written.
    scope.ask->integers = {2};
    g.w.exportShotChunks();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(g.at("mixed_1_of_2.sgy"))));
}

// The memory sort with the default map orders by the raw word at byte 181
// (both keys point at it); the file's headers stay in front.
TEST(SegyExports, MemorySortByRawWord)
{
    std::vector<SegyWords> traces;
    const int32_t keys[6] = {5003, 1002, 5001, 1001, 3000, -7};
    // Offsets in SegyWords count from 0, so 180 is byte 181.
    for (int32_t k : keys) traces.push_back(SegyWords{{180, k}, {8, k * 2}});
    Fixture f(traces);
    // Replaces the fixture's prestack map, since the default map is the one under test.
    f.w.m_dictionary->defaultPrestack();
    f.w.export_shot_memory_sort();
    // The keys are compared as signed numbers: -7 (trace 5) comes first, then 1001, 1002, 3000,
    // 5001 and 5003 (trace 0).
    EXPECT_EQ(bytesOf(f.path + "_shot_sorted"), piece(f.bytes, {5, 3, 1, 4, 2, 0}));
}

// A leading piece: 1000 traces of a 300-trace file copy the whole file; the
// open file as output is refused before anything is written.
TEST(SegyExports, PieceAndTheInputAsOutput)
{
    Fixture f(std::vector<SegyWords>(300, SegyWords{{0, 3}}));
    const std::string out = f.at("piece.sgy");
    {
        Tarnwick::Test::ModalAnswers answers;
        // Only the output name is filled in; the trace count stays at the dialog's own value,
        // which is more than the file holds.
        answers.ok([&](QWidget* d) { setRow(d, "Output segy file", QString::fromStdString(out)); });
        f.w.exportPiece();
    }
    EXPECT_EQ(bytesOf(out), f.bytes);
    {
        Tarnwick::Test::ModalAnswers answers;
        answers.ok([&](QWidget* d) {
            setRow(d, "Output segy file", QString::fromStdString(out));
            // Exporting to the same name again must replace the 300 traces with 7, leaving 3600 +
            // 7 x 256 = 5392 bytes and no tail of the longer file.
            setRow(d, "Number of traces to export", "7");
        });
        f.w.exportPiece();
    }
    EXPECT_EQ(bytesOf(out), piece(f.bytes, range(0, 7)));

    const std::string link = f.at("same.sgy");
    // The link has another name but leads to the open file, so comparing the two path strings
    // would not find the clash.
    std::filesystem::create_symlink(f.path, link);
    Tarnwick::Test::ScriptedAskScope scope;
    {
        Tarnwick::Test::ModalAnswers answers;
        answers.ok([&](QWidget* d) { setRow(d, "Output segy file", QString::fromStdString(link)); });
        f.w.exportPiece();
    }
    EXPECT_EQ(scope.ask->boxes(), std::vector<std::string>{"Cannot export / The output file is the input file"});
    // The input must still have its old bytes, which shows that it was not truncated before the
    // refusal.
    EXPECT_EQ(bytesOf(f.path), f.bytes);
}

// Every export is written aside and takes its names only whole: on a full
// disk the user is told once, naming the file, and the files there before
// keep their bytes, with nothing of the export left beside them. Below a data
// root an output folder that is a link leading out is refused with its
// reason, and nothing is written where it leads.
TEST(SegyExports, AFailedExportLeavesTheFilesThereBefore)
{
    Fixture f(shotsOf(6, 8));
    std::vector<std::string> segments;  // one a shot
    for (int k = 1; k <= 6; ++k) segments.push_back(f.path + "_" + std::to_string(k));
    // This local hides the helper function of the same name for the rest of the test, so expected
    // bytes are compared with the whole file or the old content here.
    const std::string piece = f.at("piece.sgy");
    const auto choosePiece = [&](const std::string& out) {
        Tarnwick::Test::ModalAnswers answers;
        answers.ok([&](QWidget* d) { setRow(d, "Output segy file", QString::fromStdString(out)); });
        f.w.exportPiece();
    };
    // One export to be put through a failed and a successful run. `files` lists its outputs in
    // order, and the first must be the one the error dialog names.
    struct Case {
        const char* name;
        std::vector<int> counts;  // asked chunk counts
        std::function<void()> run;
        std::vector<std::string> files;
    };
    const std::vector<Case> cases = {
        {"piece", {}, [&] { choosePiece(piece); }, {piece}},
        {"chunks", {2}, [&] { f.w.exportChunks(); }, {f.path + "_1", f.path + "_2"}},
        {"shot chunks", {2}, [&] { f.w.exportShotChunks(); }, {f.at("line_1_of_2.sgy"), f.at("line_2_of_2.sgy")}},
        {"two headers",
         {},
         [&] {
             Tarnwick::Test::ModalAnswers answers;
             answers.ok();
             f.w.export_two_header();
         },
         segments},
        {"memory sort",
         {},
         [&] {
             // The memory sort runs with the default map. The prestack map is put back afterwards,
             // because the same widget serves all cases.
             f.w.m_dictionary->defaultPrestack();
             f.w.export_shot_memory_sort();
             *f.w.m_dictionary = *Tarnwick::Test::prestackDictionary();
         },
         {f.path + "_shot_sorted"}},
    };
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each target exists beforehand with known content, so both a lost file and a
        // half-replaced one are noticed. This also resets names that an earlier case has written.
        for (const std::string& file : c.files) Tarnwick::Test::savedAt(file, old);
        Tarnwick::Test::ScriptedAskScope scope;
        scope.ask->integers = {c.counts.begin(), c.counts.end()};
        {
            // The full disk lasts only for this block, so the second run below meets a working
            // one.
            Tarnwick::Test::FullDisk full;
            c.run();
        }
        // One dialog is expected even where several files were to be written.
        EXPECT_EQ(scope.ask->boxes(), std::vector<std::string>{"Cannot save / Could not save " + c.files[0]});
        for (const std::string& file : c.files) EXPECT_EQ(bytesOf(file), old) << file;
        // Hidden files are listed too, so that a temporary file with a leading dot is not
        // overlooked.
        const QStringList left =
            QDir(f.dir.path()).entryList({"*.partial", "*.writing", "*.pending"}, QDir::Files | QDir::Hidden);
        EXPECT_TRUE(left.isEmpty()) << left.join(" ").toStdString();
        // Written whole once the disk takes them.
        scope.ask->integers = {c.counts.begin(), c.counts.end()};
        c.run();
        // Still the one dialog of the failed run: the retry must succeed without another message.
        EXPECT_EQ(scope.ask->boxes().size(), 1u);
        for (const std::string& file : c.files) EXPECT_NE(bytesOf(file), old) << file;
    }
    // The piece asked for more than the 48 traces there are, so it equals the whole input.
    EXPECT_EQ(bytesOf(piece), f.bytes);

    // Made under the system's temporary folder, away from the fixture's own, to be the target of
    // the link.
    QTemporaryDir outside(QString::fromStdString(Tarnwick::Test::systemTempPath()) + "/velmora_outside_XXXXXX");
    ASSERT_TRUE(QFile::link(outside.path(), QString::fromStdString(f.at("Linked"))));
    Tarnwick::Test::ScriptedAskScope scope;
    choosePiece(f.at("Linked/piece.sgy"));
    const std::vector<std::string> boxes = scope.ask->boxes();
    ASSERT_EQ(boxes.size(), 1u);
    // rfind with position 0 can only match at the start, so this tests a prefix; the rest of the
    // message is searched separately.
    EXPECT_EQ(boxes[0].rfind("Cannot export / Cannot export: cannot write beside " + f.at("Linked/piece.sgy"), 0), 0u)
        << boxes[0];
    EXPECT_NE(boxes[0].find("which leads out of the data root"), std::string::npos) << boxes[0];
    // The folder behind the link must be empty, hidden entries included, so a temporary file left
    // there would fail as well.
    EXPECT_TRUE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

// Filtered copies keep a value equal to the maximum; an offset past 255 is
// refused on its field and writes nothing; 255 is inside the header.
TEST(SegyExports, FilteredKeepsTheBounds)
{
    std::vector<SegyWords> traces;
    // The values sit on both sides of each bound. The same value is written at offset 252, the
    // last four bytes of the 256-byte trace.
    for (int32_t v : {0, 1, 360, 720, 721}) traces.push_back(SegyWords{{24, v}, {252, v}});
    Fixture f(traces);
    const std::string out = f.at("filtered.sgy");
    {
        Tarnwick::Test::ModalAnswers answers;
        answers.ok([&](QWidget* d) { setRow(d, "Output segy file", QString::fromStdString(out)); });
        f.w.exportFiltered();
    }
    // With the dialog's own bounds 1, 360 and 720 are kept, while 0 and 721 are dropped.
    EXPECT_EQ(bytesOf(out), piece(f.bytes, {1, 2, 3}));
    // The order matters: 900 has to leave the earlier output as it was, which can be checked only
    // before 255 writes the file anew.
    for (const char* offset : {"900", "255"}) {
        Tarnwick::Test::ScriptedAskScope scope;
        Tarnwick::Test::ModalAnswers answers;
        answers.ok([&](QWidget* d) {
            setRow(d, "Output segy file", QString::fromStdString(out));
            setRow(d, "Header #1 Byte offset (4 byte int)", offset);
            setRow(d, "Header #1 Minimum valid", "0");
            setRow(d, "Header #1 Maximum valid", "0");
        });
        f.w.exportFiltered();
        if (std::string(offset) == "900") {
            EXPECT_EQ(scope.ask->boxes(), std::vector<std::string>{"Header #1 Byte offset (4 byte int) / \"Header #1 "
                                                                   "Byte offset (4 byte int)\" takes a whole number "
                                                                   "from 1 to 255."});
            EXPECT_EQ(bytesOf(out), piece(f.bytes, {1, 2, 3}));
        }
    }
    // Byte 255 (offset 254) holds the low half of the word at 252: zero.
    EXPECT_EQ(bytesOf(out), piece(f.bytes, {0, 1, 2, 3, 4}));
}

// Two headers: A, B, A gives three files, the first and third alike; an
// offset whose word passes the trace writes nothing.
TEST(SegyExports, TwoHeaderSegments)
{
    std::vector<SegyWords> traces;
    // Each entry is the pair of header words and the number of traces with it, so the segments
    // start at traces 0, 3 and 5.
    for (auto [a, b, n] : {std::tuple{1, 2, 3}, std::tuple{5, 2, 2}, std::tuple{1, 2, 4}})
        for (int i = 0; i < n; ++i) traces.push_back(SegyWords{{72, a}, {76, b}});
    Fixture f(traces);
    {
        Tarnwick::Test::ModalAnswers answers;
        answers.ok();
        f.w.export_two_header();
    }
    EXPECT_EQ(bytesOf(f.path + "_1"), piece(f.bytes, range(0, 3)));
    EXPECT_EQ(bytesOf(f.path + "_2"), piece(f.bytes, range(3, 2)));
    // A new file begins whenever the pair changes. The pair 1, 2 coming back gets a third file and
    // is not added to the first.
    EXPECT_EQ(bytesOf(f.path + "_3"), piece(f.bytes, range(5, 4)));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(f.path + "_4")));
}

TEST(SegyExports, TwoHeaderOffsetPastTheTrace)
{
    // 9999 is kept at byte 255, whose word (bytes 255..258) passes the
    // 256-byte trace.
    Fixture f(std::vector<SegyWords>(4, SegyWords{}));
    Tarnwick::Test::ModalAnswers answers;
    // Only the first offset is changed; the other fields keep the dialog's values.
    answers.ok([](QWidget* d) { setRow(d, "First header offset", "9999"); });
    f.w.export_two_header();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(f.path + "_1")));
}

// A two-vertex polygon writes nothing.
TEST(SegyExports, PolygonOfTwoVertices)
{
    Fixture f(shotsOf(2, 6));
    // The content is spelled out as bytes: two lines, the vertices 0,0 and 9,9, which enclose no
    // area.
    const std::string csv = Tarnwick::Test::savedAt(f.at("poly.csv"), {'0', ',', '0', '\n', '9', ',', '9', '\n'});
    const std::string out = f.at("poly.sgy");
    Tarnwick::Test::ModalAnswers answers;
    answers.ok([&](QWidget* d) {
        setRow(d, "CSV polygon file name", QString::fromStdString(csv));
        setRow(d, "Output segy file", QString::fromStdString(out));
    });
    f.w.exportUsingPolygon();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(out)));
}

namespace {

// Reads a finished database. It is opened read-only, so the check can neither change the file nor
// create one that is missing.
struct Db {
    explicit Db(const std::string& path) { sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr); }
    ~Db() { sqlite3_close(db); }
    std::vector<std::string> column(const std::string& sql) const
    {
        std::vector<std::string> v;
        sqlite3_stmt* st = nullptr;
        // A query that cannot be prepared returns the single value "error", so it fails a
        // comparison and does not pass for an empty result.
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return {"error"};
        while (sqlite3_step(st) == SQLITE_ROW) {
            const auto* t = sqlite3_column_text(st, 0);
            // SQLite returns a null pointer for NULL, which cannot be made into a string. The text
            // is copied at once because the next step invalidates it.
            v.push_back(t ? reinterpret_cast<const char*>(t) : "NULL");
        }
        sqlite3_finalize(st);
        return v;
    }
    std::vector<uint8_t> blob(const std::string& label) const
    {
        sqlite3_stmt* st = nullptr;
        // The label is bound as a parameter and matched with LIKE, which ignores the case of ASCII
        // letters. The first matching row is taken, and no match gives an empty vector.
        sqlite3_prepare_v2(db, "SELECT Data FROM Buffer WHERE Label LIKE ?", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, label.c_str(), -1, SQLITE_TRANSIENT);
        std::vector<uint8_t> v;
        if (sqlite3_step(st) == SQLITE_ROW) {
            const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(st, 0));
            // The bytes belong to the statement and must be copied before it is finalized.
            v.assign(p, p + sqlite3_column_bytes(st, 0));
        }
        sqlite3_finalize(st);
        return v;
    }
    sqlite3* db = nullptr;
};

}  // namespace

// 3 shots of 100 traces: 300 Trace rows numbered 0..299 in file order, the
// indexes, the pick columns, Shot, Station and both Buffer rows. A second
// export appends the traces again and stops at the Shot table's key, keeping
// the rest as the first left it.
TEST(SegyExports, SqliteDatabase)
{
    // The name has two dots on purpose: the database is called line.db, so the name is cut at the
    // first dot and not at the last.
    Fixture f(shotsOf(3, 100), "line.survey.sgy");
    Tarnwick::Test::ScriptedAskScope scope;
    f.w.exportSQLITE();
    EXPECT_EQ(scope.ask->boxes(), std::vector<std::string>{"SQLite export / This takes a while, can't be cancelled..."});
    const std::string dbPath = f.at("line.db");
    EXPECT_EQ(f.w.m_sqlitePath.text(), dbPath);
    std::vector<std::string> counters;
    for (int i = 0; i < 300; ++i) counters.push_back(std::to_string(i));
    std::vector<uint8_t> shotBlob, stationBlob;
    {
        // The inner scope closes this connection before the second export writes to the same file.
        Db db(dbPath);
        // Sorting by rowid gives the order of insertion, so this checks both the numbering and
        // that rows went in as they stand in the file. Values are compared as text.
        EXPECT_EQ(db.column("SELECT Counter FROM Trace ORDER BY rowid"), counters);
        EXPECT_EQ(db.column("SELECT COUNT(DISTINCT ShotID) FROM Trace"), std::vector<std::string>{"3"});
        EXPECT_EQ(db.column("SELECT MIN(ShotID) FROM Trace"), std::vector<std::string>{"1000"});
        EXPECT_EQ(db.column("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'Trace' ORDER BY name"),
                  (std::vector<std::string>{"IDX_Trace_Counter", "IDX_Trace_ShotID", "IDX_Trace_StationID"}));
        // Name, type and default are joined into one string per column. A column without a default
        // would make the whole string NULL, and sorting by cid checks the column order too.
        EXPECT_EQ(db.column("SELECT name || ' ' || type || ' ' || dflt_value FROM pragma_table_info('Trace') "
                            "WHERE name LIKE 'Pick_%' ORDER BY cid"),
                  (std::vector<std::string>{"Pick_AmplitudeOnset REAL -9999", "Pick_User REAL -9999",
                                            "Pick_Back1 REAL -9999", "Pick_Back2 REAL -9999",
                                            "Pick_NearestTime REAL -9999", "Pick_Threshhold REAL -9999"}));
        EXPECT_EQ(db.column("SELECT COUNT(*) FROM Shot"), std::vector<std::string>{"3"});
        // The three shots use the same 100 receivers, so 300 traces give 100 stations and not 300.
        EXPECT_EQ(db.column("SELECT COUNT(*) FROM Station"), std::vector<std::string>{"100"});
        EXPECT_EQ(db.column("SELECT Label FROM Buffer ORDER BY Label"),
                  (std::vector<std::string>{"Shot", "Station"}));
        shotBlob = db.blob("Shot");
        stationBlob = db.blob("Station");
        // The blob may be empty if the row is missing, so its size is checked before the first
        // four bytes are taken.
        ASSERT_GE(shotBlob.size(), 4u);
        const std::vector<uint8_t> magic = {0x2D, 0x24, 0x64, 0x01};  // 23340077, little-endian
        EXPECT_EQ(std::vector<uint8_t>(shotBlob.begin(), shotBlob.begin() + 4), magic);
    }

    // Collecting starts only now, so the two messages expected are those of the second export.
    const Tarnwick::Test::Reports reports;
    f.w.exportSQLITE();
    ASSERT_EQ(reports.messages().size(), 2u);
    EXPECT_TRUE(reports.any("Failed to execute query"));
    EXPECT_EQ(reports.messages().back(), "SegyWidget::exportSQLITE() stopped " + dbPath);
    Db db(dbPath);
    // 300 + 300 rows: the second run's traces stay in the table although that run stopped later,
    // at the Shot table.
    EXPECT_EQ(db.column("SELECT COUNT(*) FROM Trace"), std::vector<std::string>{"600"});
    EXPECT_EQ(db.column("SELECT COUNT(*) FROM Shot"), std::vector<std::string>{"3"});
    EXPECT_EQ(db.blob("Shot"), shotBlob);
    EXPECT_EQ(db.blob("Station"), stationBlob);
}

// Without the prestack entries nothing is exported and nothing is asked.
TEST(SegyExports, PrestackExportsNeedTheMap)
{
    Fixture f(shotsOf(2, 6));
    *f.w.m_dictionary = *Tarnwick::Test::prestackDictionary(true, false);
    Tarnwick::Test::ScriptedAskScope scope;
    f.w.exportSQLITE();
    // No count is queued for this call, and none should be needed: the record of dialogs must stay
    // empty for both exports.
    f.w.exportShotChunks();
    EXPECT_TRUE(scope.ask->said.empty());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(f.at("line.db"))));
}
