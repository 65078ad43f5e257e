/*
 * Checks how TomoVNS writes its model into a project's run folder, reads a run folder back, and
 * parses and stores a model file. The write tests start from ProjectFixture, whose input folder
 * supplies the header that is copied into the output, and compare files byte by byte at computed
 * offsets. The read and parse tests start from a valid set of files, bend one property at a time
 * and expect a fixed failure text. Refused or failed writes are checked by comparing folder
 * contents before and after, so a snapshot has to be taken once the setup is complete and before
 * the call.
 */
#include "data/VNS/tomovns.h"

#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/VNS/cardovane_run_testing.h"
#include "tests/tools/siblingvnsmodel.h"
#include "tests/data/VNS/vns_testing.h"
#include "tests/tools/foldersnapshot.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Reports;
using Tarnwick::Test::vnsQuietly;

namespace {

using Bytes = std::vector<uint8_t>;

// A file that can't be opened gives the same empty result as an empty file, so the tests compare
// against non-empty bytes or a size.
Bytes fileBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray b = f.readAll();
    return Bytes(b.begin(), b.end());
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // ASSERT_TRUE leaves only this helper; the calling test is marked as failed but runs on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Gives an empty result when the range passes the end, for example slice(s, 700, 20) of 718 bytes,
// so a short file shows up as a mismatch and not as a read past the end. Assert the file size
// before comparing two slices with each other, as two empty ones are equal.
Bytes slice(const Bytes& b, size_t from, size_t count)
{
    if (from + count > b.size()) return {};
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(from + count));
}

// A 2 x 3 model, all covered, depth nodes 0, 10, 30, 60 below a surface at
// 100; slowness 0.5 but 1.0 at (0, 0, 1) and 2.0 at (1, 2, 3); Weight 3.0 at
// (0, 1, 0); 100 stations.
struct ProjectFixture {
    // Holds the whole project tree and is removed with the fixture, so each fixture starts with a
    // project of its own.
    QTemporaryDir home;
    std::shared_ptr<TomoVNS> model;

    QString folder(const char* name) const { return home.filePath(QString("RefractionProjects/P/TomoVNS/") + name); }

    ProjectFixture()
    {
        auto grid = std::make_shared<ModelGrid>();
        grid->setup(1000.0, 2000.0, 50.0, 0.0, 2, 3);
        // The same coverage grid is set true for all six columns; depth_profile depends on which
        // columns are covered.
        auto cover = grid->array_bool(Hdr::RayPath_Coverage, false);
        for (int32_t i = 0; i < 2; ++i)
            for (int32_t j = 0; j < 3; ++j) cover->set(i, j, true);
        auto shots = Tarnwick::Test::vnsTable("Shot", 1);
        auto stations = std::make_shared<Table>("Station", 100);
        const int32_t id = stations->column_add(Hdr::StationID, ColumnType::Int64);
        const int32_t e = stations->column_add(Hdr::Easting, ColumnType::Double);
        const int32_t n = stations->column_add(Hdr::Northing, ColumnType::Double);
        const int32_t z = stations->column_add(Hdr::Elevation, ColumnType::Double);
        const int32_t k = stations->column_add(Hdr::Killed, ColumnType::Int32);
        // Since 2 and 3 share no factor, r % 2 and r % 3 together visit all six nodes: r = 5 lands
        // at (1050, 2100), the node (1, 2). The constant elevation of 100 puts the surface at 100
        // everywhere.
        for (int32_t r = 0; r < 100; ++r) {
            stations->putInt64(static_cast<uint64_t>(r), id, 1000 + r);
            stations->putDouble(static_cast<uint64_t>(r), e, 1000.0 + r % 2 * 50.0);
            stations->putDouble(static_cast<uint64_t>(r), n, 2000.0 + r % 3 * 50.0);
            stations->putDouble(static_cast<uint64_t>(r), z, 100.0);
            stations->putInt32(static_cast<uint64_t>(r), k, 0);
        }
        auto depths = std::make_shared<Array_Float_1D>(4);
        const float d[4] = {0, 10, 30, 60};
        std::copy(d, d + 4, depths->m_data);
        model = vnsQuietly([&] {
            return std::make_shared<TomoVNS>(false, RootPath(), "M", shots, stations, grid, depths, "", false, RootPath());
        });
        auto s = model->threeD_Get(Hdr::Slowness);
        for (int32_t i = 0; i < 2; ++i)
            for (int32_t j = 0; j < 3; ++j)
                for (int32_t q = 0; q < 4; ++q) s->trace_data(i, j)[q] = 0.5f;
        // One odd value near the start and one at the very end of the volume, plus one in Weight,
        // let the byte test tell the index order and the volumes apart.
        s->trace_data(0, 0)[1] = 1.0f;
        s->trace_data(1, 2)[3] = 2.0f;
        model->threeD_Get(Hdr::Weight)->trace_data(0, 1)[0] = 3.0f;
        // The input model the project holds: a whole version 1001 file of
        // the model's node counts.
        QDir().mkpath(folder("In"));
        Tarnwick::Test::SiblingVnsModel input;
        // Version 1001 has a header of 110 bytes, which cardovane_write needs. A version 1000
        // header has only 93 and is refused.
        input.version = 1001;
        writeFile(folder("In") + "/Model.slowness", input.bytes());
    }
};

}  // namespace

TEST(TomoVnsCardovane, DepthProfileFollowsTheLastCoveredColumn)
{
    ProjectFixture f;
    auto nodeZ = f.model->threeD_Get(Hdr::NodeZ);
    // Two columns get different bottom depths, 80 at (1, 2) and 70 at (0, 0). The profile must
    // give 80, which rules out the first column, and a deepest depth of 60 from the untouched
    // ones.
    nodeZ->trace_data(1, 2)[3] = 100.0f - 80.0f;  // the last column in index order
    nodeZ->trace_data(0, 0)[3] = 100.0f - 70.0f;
    const auto d = f.model->depth_profile();
    EXPECT_EQ(std::vector<float>(d->m_data, d->m_data + 4), (std::vector<float>{0, 10, 30, 80}));
}

TEST(TomoVnsCardovane, WritesTheProjectFilesByteForByte)
{
    ProjectFixture f;
    // Any bytes but the version (1002), which are copied unchanged.
    QByteArray header(200, '\0');
    // The byte at h is h + 1, so none of the 110 header bytes is zero and a shifted or cleared
    // byte is noticed. Values above 127 keep their bit pattern through the cast.
    for (int h = 0; h < 200; ++h) header[h] = static_cast<char>(h + 1);
    // 0x3ea is 1002, stored after the four magic bytes. This version makes the writer add a fifth
    // volume. The 200 bytes are no complete model, which shows that only the header of the input
    // is needed.
    header.replace(4, 4, QByteArray::fromHex("000003ea"));
    writeFile(f.folder("In") + "/Model.slowness", header);
    writeFile(f.folder("In") + "/Extra.txt", "from In");
    // Four files probe the folder copy: Extra.txt is only in the input and must arrive, its lock
    // file must stay behind, and Kept.txt is in both folders and must keep the output's text.
    writeFile(f.folder("In") + "/Extra.txt_lock", "");
    writeFile(f.folder("In") + "/Kept.txt", "from In");
    QDir().mkpath(f.folder("Out"));
    writeFile(f.folder("Out") + "/Kept.txt", "from Out");
    f.model->m_history = {"first", "second"};

    DataStore options;
    options.value_set("brellinhome", f.home.path().toStdString());
    options.value_set("project", "P");
    options.value_set("vns_input", "In");
    options.value_set("vns_output", "Out");
    ASSERT_TRUE(vnsQuietly([&] { return f.model->cardovane_write(options); }));

    const Bytes s = fileBytes(f.folder("Out") + "/Model.slowness");
    // 110 header bytes, 28 for the depth record (three integers and four floats), then five
    // volumes of 116 each (five integers and 2 * 3 * 4 floats): 110 + 28 + 580 = 718.
    ASSERT_EQ(s.size(), 718u);
    EXPECT_EQ(slice(s, 0, 110), slice(Bytes(header.begin(), header.end()), 0, 110));
    // The depth record: magic 4545227, version 1000, count 4, then 0, 10, 30 and 60 as floats with
    // the most significant byte first.
    EXPECT_EQ(slice(s, 110, 28), (Bytes{0x00, 0x45, 0x5a, 0xcb, 0x00, 0x00, 0x03, 0xe8, 0x00, 0x00, 0x00, 0x04,
                                        0x00, 0x00, 0x00, 0x00, 0x41, 0x20, 0x00, 0x00, 0x41, 0xf0, 0x00, 0x00,
                                        0x42, 0x70, 0x00, 0x00}));
    // Magic 6221551, version 1000, then the sizes 2, 3 and 4.
    const Bytes volumeHead{0x00, 0x5e, 0xee, 0xef, 0x00, 0x00, 0x03, 0xe8, 0x00, 0x00,
                           0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x04};
    // Volume v starts at 138 + 116 v, so the fifth starts at 602 and ends with the file at 718.
    for (size_t v = 0; v < 5; ++v) EXPECT_EQ(slice(s, 138 + v * 116, 20), volumeHead) << v;
    const Bytes half{0x3f, 0x00, 0x00, 0x00};
    EXPECT_EQ(slice(s, 158, 4), half);                                 // Slowness (0, 0, 0)
    EXPECT_EQ(slice(s, 162, 4), (Bytes{0x3f, 0x80, 0x00, 0x00}));     // (0, 0, 1) = 1
    // With k fastest, (1, 2, 3) is value (1 * 3 + 2) * 4 + 3 = 23, the last of 24.
    EXPECT_EQ(slice(s, 158 + 23 * 4, 4), (Bytes{0x40, 0x00, 0x00, 0x00}));  // (1, 2, 3) = 2, last
    // Weight is the second volume, and (0, 1, 0) is its value (0 * 3 + 1) * 4 + 0 = 4, so the
    // bytes start at 290.
    EXPECT_EQ(slice(s, 138 + 116 + 20 + 4 * 4, 4), (Bytes{0x40, 0x40, 0x00, 0x00}));  // Weight (0, 1, 0) = 3
    EXPECT_EQ(slice(s, 138 + 4 * 116 + 20, 96), Bytes(96, 0));  // the fifth volume

    const Bytes r = fileBytes(f.folder("Out") + "/Model.receivers");
    // A head of 12 bytes and 100 records of 36. The shots file below has the same layout with 4
    // records, 156 bytes.
    ASSERT_EQ(r.size(), 3612u);
    EXPECT_EQ(slice(r, 0, 16), (Bytes{0x00, 0x00, 0x00, 0xf4, 0x00, 0x00, 0x03, 0xe8, 0x00, 0x00, 0x00, 0x64, 0x00,
                                      0x00, 0x03, 0xe8}));  // ... then StationID 1000
    // The fixture's stations lack these columns. The 32 bytes after the 4 of StationID fill the
    // first record up to 36.
    EXPECT_EQ(slice(r, 16, 32), Bytes(32, 0));            // columns added: their defaults
    EXPECT_EQ(fileBytes(f.folder("Out") + "/Model.shots").size(), 12u + 4 * 36);
    // Each history entry ends with a newline, the last one too.
    EXPECT_EQ(fileBytes(f.folder("Out") + "/History.txt"), (Bytes{'f', 'i', 'r', 's', 't', '\n', 's', 'e', 'c', 'o',
                                                                  'n', 'd', '\n'}));
    EXPECT_EQ(fileBytes(f.folder("Out") + "/Extra.txt"), (Bytes{'f', 'r', 'o', 'm', ' ', 'I', 'n'}));
    EXPECT_FALSE(QFileInfo::exists(f.folder("Out") + "/Extra.txt_lock"))
        << "a lock file was copied";
    EXPECT_EQ(fileBytes(f.folder("Out") + "/Kept.txt"), (Bytes{'f', 'r', 'o', 'm', ' ', 'O', 'u', 't'}));
    // Reading the options must not use up their keys.
    EXPECT_TRUE(options.value_exists("vns_output"));
}

// The output folder a link that leads out of the data root: nothing is
// written where it leads. A full disk: the output's files keep their bytes.
// Either fails with its report.
TEST(TomoVnsCardovane, OutputThroughALinkOutOfTheRootOrOnAFullDiskFails)
{
    {
        ProjectFixture f;
        // The data root covers the project's home only. The link's target is a second temporary
        // folder outside it, so the path looks valid by name and has to be refused by where it
        // leads.
        VelmoraFileSystem::instance().data_roots_set({f.home.path().toStdString()});
        QTemporaryDir outside;
        ASSERT_TRUE(QFile::link(outside.path(), f.folder("Out")));
        Reports reports;
        const bool written =
            vnsQuietly([&] { return f.model->cardovane_write(f.home.path().toStdString(), "P", "In", "Out"); });
        // Cleared before the checks, because the file system object is shared and a root left in
        // place would affect later tests.
        VelmoraFileSystem::instance().data_roots_set({});
        EXPECT_FALSE(written);
        EXPECT_TRUE(reports.any("cardovane_write"));
        EXPECT_TRUE(Tarnwick::Test::folderBytes(outside.path().toStdString()).empty());
    }
    {
        ProjectFixture f;
        QDir().mkpath(f.folder("Out"));
        for (const char* name : {"Model.slowness", "Model.shots", "Model.receivers", "History.txt"})
            writeFile(f.folder("Out") + "/" + name, QByteArray("old"));
        // Taken after the old files are in place and before the disk is full, so it records what a
        // failed write must leave behind.
        const auto before = Tarnwick::Test::folderBytes(f.folder("Out").toStdString());
        Reports reports;
        // Starts as true, so the false expected below can only come from the call.
        bool written = true;
        {
            // The inner scope ends the full disk before the folder is read again and compared.
            Tarnwick::Test::FullDisk full;
            written = vnsQuietly([&] { return f.model->cardovane_write(f.home.path().toStdString(), "P", "In", "Out"); });
        }
        EXPECT_FALSE(written);
        EXPECT_TRUE(reports.any("could not write every file"));
        EXPECT_EQ(Tarnwick::Test::folderBytes(f.folder("Out").toStdString()), before);
    }
}

// The file written back is one the program's own reader takes, whole.
TEST(TomoVnsCardovane, TheWrittenModelReadsBack)
{
    ProjectFixture f;
    ASSERT_TRUE(vnsQuietly([&] { return f.model->cardovane_write(f.home.path().toStdString(), "P", "In", "Out"); }));
    QFile file(f.folder("Out") + "/Model.slowness");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    auto buffer = std::make_shared<Buffer>(reinterpret_cast<const uint8_t*>(bytes.data()),
                                           static_cast<uint64_t>(bytes.size()));
    TomoVNS::CardovaneSlowness parsed;
    std::string failure;
    ASSERT_TRUE(vnsQuietly([&] { return TomoVNS::cardovane_slowness_parse(buffer, parsed, failure); })) << failure;
    // The version comes from the input's header, which the fixture made 1001. The sizes and depths
    // come from the model itself.
    EXPECT_EQ(parsed.version, 1001);
    EXPECT_EQ(std::vector<int32_t>({parsed.nx, parsed.ny, parsed.nz}), std::vector<int32_t>({2, 3, 4}));
    EXPECT_EQ(std::vector<float>(parsed.depths->m_data, parsed.depths->m_data + 4), (std::vector<float>{0, 10, 30, 60}));
}

// An input model without a whole header of 110 bytes: the write-back is
// refused with one report, and the project's output model, and the folder
// where there was none, stay as they were.
TEST(TomoVnsCardovane, AnInputWithoutAWholeHeaderIsRefusedAndLeavesTheProjectAsItWas)
{
    Tarnwick::Test::SiblingVnsModel version1000;
    // The cases cover a missing file, lengths below 110 and headers of an unsuitable version. The
    // version 1000 file is 585 bytes long, so its length passes and only its version can refuse
    // it. The 109 bytes are one short of a header that would otherwise be accepted.
    const struct {
        const char* what;
        bool present;
        QByteArray bytes;
        const char* report;
    } cases[] = {
        {"no Model.slowness", false, {}, "Model.slowness is missing"},
        {"an empty one", true, {}, "holds 0 bytes, fewer than a whole header's 110"},
        {"20 bytes", true, QByteArray(20, '\x7f'), "holds 20 bytes"},
        {"109 bytes of a 1001 header", true, [] {
             Tarnwick::Test::SiblingVnsModel m;
             m.version = 1001;
             return m.bytes().left(109);
         }(), "holds 109 bytes"},
        {"a version 1000 file, whose header is 93 bytes", true, version1000.bytes(), "header of version 1000"},
        {"110 zero bytes", true, QByteArray(110, '\0'), "header of version 0"},
    };
    for (const auto& c : cases) {
        for (const bool outExists : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (outExists ? ", over an output model" : ", no output yet"));
            // Built anew in each round, so no file of an earlier case can influence the
            // comparison.
            ProjectFixture f;
            // The fixture puts a valid model here; it has to go first or the missing file case
            // would succeed.
            QFile::remove(f.folder("In") + "/Model.slowness");
            if (c.present) writeFile(f.folder("In") + "/Model.slowness", c.bytes);
            // A successful write would copy this file, so the comparison also notices a copy made
            // before the refusal.
            writeFile(f.folder("In") + "/Extra.txt", "from In");
            if (outExists) {
                QDir().mkpath(f.folder("Out"));
                for (const char* name : {"Model.slowness", "Model.shots", "Model.receivers", "History.txt"})
                    writeFile(f.folder("Out") + "/" + name, QByteArray("old"));
            }
            // Covers the whole home, input folder included, and is taken after the last setup
            // step.
            const auto before = Tarnwick::Test::folderBytes(f.home.path().toStdString());
            Reports reports;
            bool refused = false;
            // The call returns false for other failures too, such as the full disk; refused is the
            // flag that must be set when the input is turned down.
            EXPECT_FALSE(vnsQuietly(
                [&] { return f.model->cardovane_write(f.home.path().toStdString(), "P", "In", "Out", &refused); }));
            EXPECT_TRUE(refused);
            // With exactly one message, the two checks below must both match that same text.
            ASSERT_EQ(reports.messages().size(), 1u);
            EXPECT_TRUE(reports.any("cardovane_write refused")) << reports.messages()[0];
            EXPECT_TRUE(reports.any(c.report)) << reports.messages()[0];
            EXPECT_EQ(Tarnwick::Test::folderBytes(f.home.path().toStdString()), before);
        }
    }
}

TEST(TomoVnsCardovane, MissingKeysAndBadNames)
{
    ProjectFixture f;

    struct Case {
        const char* key;
        const char* value;
        const char* report;
    };
    // A null value leaves the key out altogether, while a string replaces the usual value with a
    // name that climbs out of its folder.
    const Case cases[] = {
        {"vns_output", nullptr, "missing vns_output"},
        {"project", nullptr, "missing project"},
        {"vns_output", "../Escape", "refused"},
        {"project", "..", "refused"},
    };
    for (const auto& c : cases) {
        DataStore options;
        options.value_set("brellinhome", f.home.path().toStdString());
        // Sets the keys other than the one under test, so a report can only concern that key.
        for (const char* key : {"project", "vns_input", "vns_output"})
            if (std::string(key) != c.key) options.value_set(key, std::string(key) == "project" ? "P" : "New");
        if (c.value) options.value_set(c.key, c.value);
        Reports reports;
        EXPECT_FALSE(vnsQuietly([&] { return f.model->cardovane_write(options); })) << c.key;
        EXPECT_TRUE(reports.any(c.report)) << c.key;
        // A missing key is refused, not filled in with a stand-in.
        EXPECT_EQ(options.value_exists(c.key), c.value != nullptr);
    }
    EXPECT_FALSE(QDir(f.home.filePath("RefractionProjects/P/TomoVNS/New")).exists());
    EXPECT_FALSE(QDir(f.home.filePath("RefractionProjects/Error")).exists());
    EXPECT_FALSE(QDir(f.home.filePath("RefractionProjects/Escape")).exists());
}

// ---- models read back from a Cardovane run folder ---------------------------------

namespace {

// The run folder is deleted when this returns, while the tests go on reading the model. The reader
// must therefore have loaded all it needs into memory. On failure the result is null and failure
// holds the reason.
std::shared_ptr<TomoVNS> readRun(const Tarnwick::Test::CardovaneRun& run, std::string& failure)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("RefractionProjects/P/TomoVNS/Run");
    EXPECT_TRUE(run.write(folder));
    return vnsQuietly([&] { return TomoVNS::cardovane_read(VelmoraAppData::root_path_of(folder.toStdString()), failure); });
}

}  // namespace

TEST(TomoVnsCardovane, ReadsTheRunOfEveryVersion)
{
    for (int32_t version : {1000, 1001, 1002}) {
        Tarnwick::Test::CardovaneRun run;
        run.version = version;
        // A successful read has to clear this text, so the check for an empty string proves that
        // failure was written.
        std::string failure = "unset";
        auto model = readRun(run, failure);
        ASSERT_TRUE(model) << version << " " << failure;
        EXPECT_EQ(failure, "");
        // The name does not follow the folder, which is called Run.
        EXPECT_EQ(model->modelName(), "VNS");
        auto grid = model->grid();
        EXPECT_DOUBLE_EQ(grid->originX(), 1000.0);
        EXPECT_DOUBLE_EQ(grid->originY(), 2000.0);
        EXPECT_DOUBLE_EQ(grid->nodeSpacingH(), 50.0);
        EXPECT_EQ(grid->nodeCountX(), 2);
        EXPECT_EQ(grid->nodeCountY(), 2);
        auto nodeZ = model->threeD_Get(Hdr::NodeZ);
        // (1, 0) has surface 102 and the third depth is 20, giving 82. In the next check, 101 less
        // 10 gives 91.
        EXPECT_FLOAT_EQ(nodeZ->value(1, 0, 2), 82.0f);  // surface 102 less depth 20
        EXPECT_FLOAT_EQ(nodeZ->value(0, 1, 1), 91.0f);
        auto slowness = model->threeD_Get(Hdr::Slowness);
        // Counts in file order with k fastest: (1, 0, 2) is value (1 * 2 + 0) * 3 + 2 = 8, so its
        // slowness is 0.58.
        int n = 0;
        for (int32_t i = 0; i < 2; ++i)
            for (int32_t j = 0; j < 2; ++j)
                for (int32_t k = 0; k < 3; ++k, ++n)
                    EXPECT_FLOAT_EQ(slowness->value(i, j, k), Tarnwick::Test::CardovaneRun::slowness(n)) << i << j << k;
        EXPECT_FLOAT_EQ(model->grid_get(Hdr::Elevation)->get(1, 1), 103.0f);
    }
}

TEST(TomoVnsCardovane, RefusesBadRunFilesBeforeReadingTheirValues)
{
    using RunFiles = Tarnwick::Test::CardovaneRun;
    struct Case {
        const char* name;
        // A plain function pointer is enough because none of the lambdas captures anything.
        void (*bend)(RunFiles&);
        const char* failure;
    };
    // Each case bends one property and keeps the rest consistent. The 2 x 2 x 2 volume also writes
    // 8 values, so the file is whole and only the sizes disagree; with 11 of 12 values the file
    // ends inside the first volume. For the huge ny, 2 * 2^30 * 3 nodes exceed an int32_t, so the
    // sizes must be compared before they are used.
    const Case cases[] = {
        {"surface version 1001", [](RunFiles& r) { r.surfaceVersion = 1001; }, "Error reading elevation file"},
        {"surface magic", [](RunFiles& r) { r.surfaceMagic = 5436658; }, "Error reading elevation file"},
        {"no Model.slowness", [](RunFiles& r) { r.writeSlowness = false; }, "Error reading VNS model file"},
        {"version 999", [](RunFiles& r) { r.version = 999; }, "Unrecognized VNS version"},
        {"header cut short", [](RunFiles& r) { r.truncateHeader = true; }, "Error reading VNS model file"},
        {"volume values missing", [](RunFiles& r) { r.volumeValues = 11; }, "Error reading VNS model file"},
        {"surface 3 x 2", [](RunFiles& r) { r.surfaceNx = 3; }, "VNS model sizes do not agree"},
        {"header nz 4", [](RunFiles& r) { r.nz = 4; }, "VNS model sizes do not agree"},
        {"two depths", [](RunFiles& r) { r.depths = {0.0f, 10.0f}; }, "VNS model sizes do not agree"},
        {"volume 2 x 2 x 2", [](RunFiles& r) { r.volumeNz = 2; r.volumeValues = 8; }, "VNS model sizes do not agree"},
        {"header nx 0", [](RunFiles& r) { r.nx = 0; }, "VNS model sizes do not agree"},
        {"header ny huge", [](RunFiles& r) { r.ny = 1 << 30; }, "VNS model sizes do not agree"},
    };
    for (const auto& c : cases) {
        // A new valid run for each case, so the bends don't add up.
        RunFiles run;
        c.bend(run);
        std::string failure;
        EXPECT_FALSE(readRun(run, failure)) << c.name;
        EXPECT_EQ(failure, c.failure) << c.name;
    }
    // A folder without either file.
    QTemporaryDir empty;
    std::string failure;
    EXPECT_FALSE(vnsQuietly([&] { return TomoVNS::cardovane_read(VelmoraAppData::root_path_of(empty.path().toStdString()), failure); }));
    // Both files are missing, and the surface is the one reported.
    EXPECT_EQ(failure, "Error reading elevation file");
}

// ---- a sibling model file parsed whole and stored into a model ---------------------

namespace {

std::shared_ptr<Buffer> bufferOf(const QByteArray& bytes)
{
    auto b = std::make_shared<Buffer>(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                      static_cast<uint64_t>(bytes.size()));
    // The model files store their numbers most significant byte first, so the buffer is marked for
    // swapping. Both parsing and storing get a buffer made here.
    b->m_swap = true;
    return b;
}

bool parseQuietly(const QByteArray& bytes, TomoVNS::CardovaneSlowness& parsed, std::string& failure)
{
    return vnsQuietly([&] { return TomoVNS::cardovane_slowness_parse(bufferOf(bytes), parsed, failure); });
}

}  // namespace

TEST(TomoVnsCardovane, ParsesEveryVolumeOfEachVersionAndStoresThreeOfThem)
{
    using Model = Tarnwick::Test::SiblingVnsModel;
    // The sizes follow from the layout: 93 header bytes, 28 for the depths and 4 * 116 for the
    // volumes make 585. Version 1001 adds 17 header bytes, 602, and version 1002 adds a fifth
    // volume, 718.
    const struct {
        int32_t version;
        int size;
    } versions[] = {{1000, 585}, {1001, 602}, {1002, 718}};
    for (const auto& v : versions) {
        Model file;
        file.version = v.version;
        const QByteArray bytes = file.bytes();
        ASSERT_EQ(bytes.size(), v.size) << v.version;
        TomoVNS::CardovaneSlowness parsed;
        std::string failure;
        ASSERT_TRUE(parseQuietly(bytes, parsed, failure)) << v.version << " " << failure;
        EXPECT_EQ(parsed.magic, 31337);
        EXPECT_EQ(parsed.volumes.size(), static_cast<size_t>(file.volumeCount()));
        // The end equals the file's length, so the parser has passed over the volumes that are not
        // stored as well.
        EXPECT_EQ(parsed.end, static_cast<uint64_t>(v.size));
        EXPECT_DOUBLE_EQ(parsed.originX, 1000.0);
        EXPECT_DOUBLE_EQ(parsed.originY, 2000.0);
        EXPECT_DOUBLE_EQ(parsed.spacing, 50.0);
        // Packs 2, 3 and 4 into one number, so a swapped pair fails.
        EXPECT_EQ(parsed.nx * 100 + parsed.ny * 10 + parsed.nz, 234);
        ASSERT_TRUE(parsed.depths);
        EXPECT_FLOAT_EQ(parsed.depths->m_data[2], 15.0f);

        // A memory-only model of the same grid over a surface at 100 + i.
        auto grid = std::make_shared<ModelGrid>();
        grid->setup(parsed.originX, parsed.originY, parsed.spacing, parsed.angle, parsed.nx, parsed.ny);
        auto surface = std::make_shared<Array_Float_2D>(2, 3);
        // The surface differs between i = 0 and i = 1, so NodeZ values taken from the wrong column
        // along x are noticed.
        for (int32_t i = 0; i < 2; ++i)
            for (int32_t j = 0; j < 3; ++j) surface->m_data[i][j] = 100.0f + static_cast<float>(i);
        auto model = vnsQuietly([&] { return std::make_shared<TomoVNS>(grid, parsed.depths, surface); });
        Reports reports;
        vnsQuietly([&] {
            // The values are read from a second buffer over the same bytes; parsed supplies what
            // the first pass found out about the file.
            model->cardovane_store(bufferOf(bytes), parsed);
            return 0;
        });
        EXPECT_TRUE(reports.messages().empty());
        const auto cover = grid->array_bool(Hdr::RayPath_Coverage, false);
        const char* names[3] = {Hdr::Slowness, Hdr::Weight, Hdr::Count};
        // Volume numbers in the file, matched to the names above. The third volume, number 2, is
        // skipped, so Count must come from number 3.
        const int volume[3] = {0, 1, 3};
        for (int32_t i = 0; i < 2; ++i)
            for (int32_t j = 0; j < 3; ++j) {
                EXPECT_TRUE(cover->get(i, j));
                for (int32_t k = 0; k < 4; ++k) {
                    for (int t = 0; t < 3; ++t)
                        EXPECT_FLOAT_EQ(model->threeD_Get(names[t])->value(i, j, k), Model::value(3, 4, i, j, k, volume[t]))
                            << v.version << " " << names[t] << i << j << k;
                    EXPECT_FLOAT_EQ(model->threeD_Get(Hdr::NodeZ)->value(i, j, k),
                                    100.0f + static_cast<float>(i) - file.depths[static_cast<size_t>(k)]);
                }
            }
        // The lowest node is the surface 100 less the last depth of 30, and the highest is the
        // surface 101 at depth 0.
        EXPECT_DOUBLE_EQ(model->dataStore()->value_get_double("MinZ", 0.0), 70.0);
        EXPECT_DOUBLE_EQ(model->dataStore()->value_get_double("MaxZ", 0.0), 101.0);
    }
}

TEST(TomoVnsCardovane, RefusesABadRecordAnywhereInTheFile)
{
    using Model = Tarnwick::Test::SiblingVnsModel;
    struct Case {
        const char* name;
        void (*bend)(Model&);
        const char* failure;
    };
    // Cuts are placed at exact offsets. 585 - 4 drops only the last float of Count, and 602 in a
    // version 1002 file is just where the fifth volume should begin. Bending the fifth volume
    // needs version 1002, as the other versions have four. A bad magic or a cut gives the reading
    // error, while whole records that contradict each other give the size error.
    const Case cases[] = {
        {"one byte", [](Model& m) { m.cutAt = 1; }, "Unrecognized VNS version"},
        {"version 1003", [](Model& m) { m.version = 1003; }, "Unrecognized VNS version"},
        {"depth record magic", [](Model& m) { m.depthMagic = 1; }, "Error reading VNS model file"},
        {"Weight magic", [](Model& m) { m.wrongMagicVolume = 1; }, "Error reading VNS model file"},
        {"fifth volume magic", [](Model& m) { m.version = 1002; m.wrongMagicVolume = 4; },
         "Error reading VNS model file"},
        {"Count cut short", [](Model& m) { m.cutAt = 585 - 4; }, "Error reading VNS model file"},
        {"fifth volume missing", [](Model& m) { m.version = 1002; m.cutAt = 602; }, "Error reading VNS model file"},
        {"Error volume deeper", [](Model& m) { m.longVolume = 2; }, "VNS model sizes do not agree"},
        {"three depths for nz 4", [](Model& m) { m.depths = {0.0f, 5.0f, 15.0f}; }, "VNS model sizes do not agree"},
        {"nx 0", [](Model& m) { m.nx = 0; }, "VNS model sizes do not agree"},
    };
    for (const auto& c : cases) {
        Model file;
        c.bend(file);
        TomoVNS::CardovaneSlowness parsed;
        std::string failure;
        EXPECT_FALSE(parseQuietly(file.bytes(), parsed, failure)) << c.name;
        EXPECT_EQ(failure, c.failure) << c.name;
    }
    TomoVNS::CardovaneSlowness parsed;
    std::string failure;
    // No bytes at all end like the single byte above: the version can't be read, so it counts as
    // unrecognized.
    EXPECT_FALSE(parseQuietly(QByteArray(), parsed, failure));
    EXPECT_EQ(failure, "Unrecognized VNS version");
}
