// Pick imports and pick changes as the program runs them ("velmora
// SingleCPU" in a child process): they never erase, move or invent a pick,
// and a file that holds less or other than it seems is refused whole.
#include "tests/app/jobrun_testing.h"
#include "tests/app/programhome.h"
#include "tests/data/Job/Import/pickmerge_testing.h"
#include "tests/data/Job/flow_testing.h"
#include "tests/data/Job/job_testsupport.h"
#include "tests/tools/testsupport.h"

#include "data/Job/Import/tomoinversion_tables.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/iterator_disktablewithmergegeometry.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

JobRun run(ProgramHome& home, const std::map<std::string, std::string>& values,
           const std::shared_ptr<DataStore>& child = nullptr, const char* childName = nullptr)
{
    auto record = std::make_shared<DataStore>();
    record->value_set(Hdr::Merge_Name, "Line1");
    record->value_set(Hdr::VelmoraPath, home.root());
    for (const auto& [k, v] : values) record->value_set(k, v);
    if (child) record->tree_set(childName, child);
    return Test::runJob(home, record);
}

// The picks of "Pick_User" in trace order.
std::vector<float> picks(ProgramHome& home)
{
    testing::internal::CaptureStdout();
    Program_Merge merge("Line1", VelmoraAppData::data_root(home.root()), false, -9999);
    auto geometry = TomoInversion_Tables::create(merge.shot_table(), merge.station_table());
    Iterator_DiskTableWithMergeGeometry walk(geometry, merge.connection(0));
    walk.m_limitColumns = true;
    walk.m_pickColumnName = "Pick_User";
    std::vector<float> v;
    while (walk.next()) v.push_back(walk.Pick);
    testing::internal::GetCapturedStdout();
    return v;
}

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// The line's stations and shots lie 10 m apart, its picks are exported and
// read back: with the record's default bin of 20 m two stations share every
// key, and the import is refused naming the bin and the spacing; with a bin
// of 2 m the picks come back as they were, also through a byte-order mark,
// and so they do with a bin of 4 m from positions 4 cm off their points,
// across the edges of the bin keys.
// A trace given two picks, or a pick no float holds, refuses the file. A
// trace the file does not give holds the one no-pick value, -9999.
TEST(PickImportsProgram, AnXypImportNeverErasesMovesOrInventsAPick)
{
    ProgramHome home;
    ASSERT_TRUE(buildLineMerge(home.root(), "Line1", SyntheticLine::of(12, 2, 6)));
    const std::string exported = home.home() + "/picks.txt";
    const JobRun out = run(home, {{"ClassName", "PickExport_XYP_Job"}, {"pickName", "Pick_User"},
                                  {"File", exported}, {"Delimit", "Space"}});
    ASSERT_EQ(out.result, "Success") << out.output;
    const std::string text = fileText(exported);
    const std::string firstLine = text.substr(0, text.find('\n') + 1);
    ASSERT_FALSE(firstLine.empty());
    std::string tooLarge = firstLine;
    tooLarge.replace(tooLarge.rfind(' ') + 1, std::string::npos, "1e40\n");
    std::string another = firstLine;
    another.replace(another.rfind(' ') + 1, std::string::npos, "777.0\n");
    // Every position 4 cm west of its point, as a file of rounded positions
    // gives it: with a 4 m bin, points on odd tens of metres (key edges)
    // fall on the key west of their own.
    std::string west;
    {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            double rx = 0, ry = 0, sx = 0, sy = 0;
            std::string pick;
            fields >> rx >> ry >> sx >> sy >> pick;
            west += format_c("%.2f %.1f %.2f %.1f ", rx - 0.04, ry, sx - 0.04, sy) + pick + "\n";
        }
    }

    const std::vector<float> before = picks(home);
    ASSERT_FALSE(before.empty());
    struct Case {
        const char* what;
        std::string file;
        const char* bin;
        const char* result;
        std::vector<const char*> said;
    };
    const Case cases[] = {
        {"the default bin over a 10 m spacing", text, "20", "Failed",
         {"lie within half the 20 m bin of two points", "10.0 m apart", "no pick is changed"}},
        {"a pick beyond a float", text + tooLarge, "2", "Failed", {"beyond the range of a float", "1e40"}},
        {"a trace given two picks", text + another, "2", "Failed", {"another pick than an earlier line"}},
        {"a byte-order mark, a 2 m bin", "\xEF\xBB\xBF" + text, "2", "Success", {"0 lines matched no shot"}},
        {"positions beside their points' key edges", west, "4", "Success", {"0 lines matched no shot"}},
        {"a repeated line", text + firstLine, "2", "Success", {"1 lines repeat the pick of an earlier line"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = home.home() + "/in.txt";
        std::ofstream(file, std::ios::binary) << c.file;
        const JobRun r = run(home, {{"ClassName", "PickImport_XYP_Job"}, {"pickName", "Pick_User"}, {"File", file},
                                    {"leBin", c.bin}, {"Delimit", "Space"}});
        EXPECT_EQ(r.result, c.result) << r.output;
        EXPECT_EQ(r.exitCode != 0, std::string(c.result) == "Failed") << r.output;
        const std::string said = joined(r.comments);
        for (const char* s : c.said) EXPECT_NE(said.find(s), std::string::npos) << said;
        // Every pick stands as it was; a trace without one holds -9999.
        const std::vector<float> after = picks(home);
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i) {
            if (before[i] > 1.0f) {
                EXPECT_FLOAT_EQ(after[i], before[i]) << i;
            } else if (std::string(c.result) == "Success") {
                EXPECT_EQ(after[i], -9999.0f) << i;
            }
        }
    }
}

// A shift moves live picks only: no-pick values (0 at zero offset, the
// killed -9999) stay -9999 however far the shift goes.
TEST(PickImportsProgram, APickShiftLeavesNoPickANoPick)
{
    ProgramHome home;
    ASSERT_TRUE(buildLineMerge(home.root(), "Line1", SyntheticLine::of(12, 2, 6)));
    const std::vector<float> before = picks(home);
    ASSERT_NE(std::count(before.begin(), before.end(), 0.0f), 0) << "traces at zero offset have no pick";
    for (const char* shift : {"10", "10000"}) {
        SCOPED_TRACE(shift);
        auto change = std::make_shared<DataStore>();
        change->value_set(Hdr::Pick_From, "Pick_User");
        change->value_set(Hdr::Pick_To, "Pick_User");
        change->value_set("le_shift", shift);
        const JobRun r = run(home, {{"ClassName", "TraceTableModJob"}}, change, "PickShift");
        EXPECT_EQ(r.result, "Success") << r.output;
    }
    const std::vector<float> after = picks(home);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_FLOAT_EQ(after[i], before[i] > 0.0f ? before[i] + 10010.0f : -9999.0f) << i;
}

// Exchange files whose shot.dat or rec.dat holds a record of a wrong marker
// (or bytes after the last whole record), or a pick.dat cut inside a pick,
// are refused naming the record: no dataset, no merge.
TEST(PickImportsProgram, ABinaryImportOfADamagedGeometryFileIsRefusedNamingTheRecord)
{
    const std::vector<PickPoint> shots{{1, 1000.0, 2000.0}, {2, 1100.0, 2000.0}, {3, 1200.0, 2000.0}};
    const std::vector<PickPoint> stations{{10, 1000.0, 2300.0}, {11, 1100.0, 2300.0}, {12, 1200.0, 2300.0},
                                          {13, 1300.0, 2300.0}};
    struct Case {
        const char* what;
        const char* file;
        size_t at;  // the byte changed, or the length the file is cut to
        bool cut;
        const char* said;
    };
    const Case cases[] = {
        {"a wrong marker in shot.dat's second record", "shot.dat", 72, false,
         "shot.dat is damaged: record 2 of 3 has the marker"},
        {"a wrong marker in rec.dat's last record", "rec.dat", 216, false,
         "rec.dat is damaged: record 4 of 4 has the marker"},
        {"a partial record after rec.dat's third", "rec.dat", 3 * 72 + 10, true,
         "rec.dat is damaged: 10 bytes follow its 3 records"},
        {"pick.dat cut inside its last pick", "pick.dat", 11 * 12 + 7, true,
         "pick.dat is damaged: 7 bytes follow its 11 records of 12 bytes; nothing is imported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramHome home;
        VelmoraFileSystem& fs = VelmoraFileSystem::instance();
        const std::string input = home.home() + "/exchange";
        VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(input)));
        auto shotBytes = geometryBuffer("Shot", shots);
        auto stationBytes = geometryBuffer("Station", stations);
        VELMORA_SETUP(fs.buffer_save_file(VelmoraAppData::root_path_of(input + "/shot.dat"), shotBytes, true));
        VELMORA_SETUP(fs.buffer_save_file(VelmoraAppData::root_path_of(input + "/rec.dat"), stationBytes, true));
        auto b = std::make_shared<Buffer>(1000);
        for (int32_t s = 1; s <= 3; ++s)
            for (int32_t r = 10; r <= 13; ++r) {
                b->putInt32(s);
                b->putInt32(r);
                b->putFloat(10.0f + r);
            }
        VELMORA_SETUP(fs.buffer_save_file(VelmoraAppData::root_path_of(input + "/pick.dat"), b, true));
        QFile file(QString::fromStdString(input + "/" + c.file));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        if (c.cut) {
            ASSERT_TRUE(file.resize(static_cast<qint64>(c.at)));
        } else {
            ASSERT_TRUE(file.seek(static_cast<qint64>(c.at)));
            ASSERT_EQ(file.write("\x01\x02\x03\x04", 4), 4);
        }
        file.close();
        const JobRun r = run(home, {{"ClassName", "BinaryImportJob"}, {"fsbin", input}, {"leSize", "50"},
                                    {"leMergeName", "Imported"}, {"cmbVelmoraData", home.root()}});
        EXPECT_EQ(r.result, "Failed") << r.output;
        EXPECT_NE(r.exitCode, 0);
        const std::string said = joined(r.comments);
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_FALSE(fs.dir_exists(VelmoraAppData::root_path_of(home.root() + "/Merges/Imported")));
    }
}
