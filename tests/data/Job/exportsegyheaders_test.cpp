/*
 * Checks an export that writes SEG-Y headers without samples, mostly on the raw bytes of the file.
 * A file is 3200 bytes of text header, 400 bytes of binary header and then 240 bytes per trace, so
 * its size alone tells the number of traces. The setup builds one small line and adds two columns
 * whose values do not fit an int32 as they stand; s_line stays available so that the tests can
 * derive the expected headers from the geometry. bytesOf(), textLine() and be32() decode the file
 * for the comparisons.
 */
#include "data/Job/exportsegyheaders.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/Job/flow_testing.h"
#include "tests/tools/setup_saves.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// A file that cannot be read gives an empty vector, so a size check fails before any byte is
// indexed.
std::vector<uint8_t> bytesOf(const std::string& path)
{
    auto b = fs().buffer_read_file(VelmoraAppData::root_path_of(path));
    if (!b) return {};
    return std::vector<uint8_t>(b->data(), b->data() + b->length());
}

// Reads a big-endian int32, the byte order of SEG-Y headers; the caller makes sure that at + 3
// lies inside the file. The bytes are widened to uint32_t before the shift because 0xFF << 24 does
// not fit an int. FF FF FF F4 gives -12.
int32_t be32(const std::vector<uint8_t>& b, size_t at)
{
    return int32_t(uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | uint32_t(b[at + 3]));
}

// Line k of the text header, decoded, without the zero bytes at its end.
std::string textLine(const std::vector<uint8_t>& file, int k)
{
    auto b = std::make_shared<Buffer>(file.data() + 80 * k, 80);
    b->ebcdicToAscii();
    std::string s(reinterpret_cast<const char*>(b->data()), 80);
    // Without a zero byte find() gives npos and substr() keeps all 80 characters.
    return s.substr(0, s.find('\0'));
}

// A line of 12 stations 10 m apart and 2 shots (points 102 and 108); the
// shot elevations are -12.7, the station depths 3e9 (beyond int32).
class ExportSegyHeadersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        s_line.stations = 12;
        s_line.shots = 2;
        s_line.shotStep = 6;
        s_line.samples = 20;
        ASSERT_TRUE(buildLineMerge(root(), "Line", s_line));
        Program_Merge merge("Line", VelmoraAppData::data_root(root()), false, -9999);
        // The fraction tells truncation toward zero (-12) from rounding or flooring (-13).
        VELMORA_SETUP(merge.columns_write(merge.shot_table(), {Hdr::Elevation},
                                          [](Table& t) { t.column_set_double(Hdr::Elevation, -12.7); }));
        // Larger than 2147483647, the greatest int32, so the export has to limit the value to
        // write it.
        VELMORA_SETUP(merge.columns_write(merge.station_table(), {Hdr::Depth},
                                          [](Table& t) { t.column_set_double(Hdr::Depth, 3.0e9); }));
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static std::string root() { return s_dir->path().toStdString(); }

    std::shared_ptr<DataStore> options(const std::string& out, const std::map<std::string, std::string>& values = {})
    {
        auto o = std::make_shared<DataStore>();
        o->value_set(Hdr::Merge_Name, "Line");
        o->value_set(Hdr::VelmoraPath, root());
        o->value_set("fsout", root() + "/" + out);
        for (const auto& [k, v] : values) o->value_set(k, v);
        return o;
    }
    void run(ExportSegyHeaders& job, const std::shared_ptr<DataStore>& o)
    {
        testing::internal::CaptureStdout();
        job.launch(o);
        testing::internal::GetCapturedStdout();
    }

    static QTemporaryDir* s_dir;
    static SyntheticLine s_line;
};

QTemporaryDir* ExportSegyHeadersTest::s_dir = nullptr;
SyntheticLine ExportSegyHeadersTest::s_line;

}  // namespace

// Every trace, in slots of 5 so that the buffer is appended several times.
// "c2" does not begin with "Pick" and takes no line; "c3" names a column the
// traces lack: its line is written and its field stays 0.
TEST_F(ExportSegyHeadersTest, WritesTheLayoutAndOneHeaderPerTrace)
{
    // The second argument supplies the creation time, which makes the date line of the text header
    // predictable.
    ExportSegyHeaders job(5, [] { return std::string("Thu Jan 01 00:00:00 2026"); });
    run(job, options("all.sgy", {{"c1", "Pick_User"}, {"c2", "Error"}, {"c3", "Pick_None"}}));
    EXPECT_EQ(job.info_get("Result"), "Success");
    const auto file = bytesOf(root() + "/all.sgy");
    const int32_t traces = s_line.shots * s_line.stations;
    // 2 shots x 12 stations are 24 traces, so 3600 + 240 * 24 = 9360 bytes. An ASSERT, because the
    // checks below index into the file.
    ASSERT_EQ(file.size(), size_t(3600 + 240 * traces));
    // Rounds up: 24 traces in slots of 5 take four full buffers and a last one of 4, hence 5
    // appends.
    EXPECT_EQ(job.m_appends, (traces + 4) / 5);

    EXPECT_NE(textLine(file, 0).find("Velmora"), std::string::npos);
    EXPECT_NE(textLine(file, 0).find("Marlowind"), std::string::npos);
    EXPECT_EQ(textLine(file, 1), "Date created: Thu Jan 01 00:00:00 2026");
    EXPECT_EQ(textLine(file, 2), "");
    // The last number of a line is the byte position counted from 1, while the offsets from h
    // below count from 0: position 73 is read at h + 72, and position 213 at h + 212.
    EXPECT_EQ(textLine(file, 3), "     Shot                 Easting          4I      73");
    EXPECT_EQ(textLine(file, 18), "  Station              PointIndex          4I     201");
    EXPECT_EQ(textLine(file, 19), "    Trace               Pick_User         IBM     213");
    EXPECT_EQ(textLine(file, 20), "    Trace               Pick_None         IBM     221");
    EXPECT_EQ(textLine(file, 21), "");

    const std::vector<uint8_t> binaryStart = {0x00, 0x00, 0x03, 0xE8, 0x00, 0x00, 0x03, 0xE8, 0x00, 0x00, 0x03,
                                              0xE8, 0x00, 0x01, 0x00, 0x01, 0x0F, 0xA0, 0x00, 0x00, 0x00, 0x00,
                                              0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x02};
    // The binary header follows the 40 text lines of 80 characters, at byte 3200.
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 3200, file.begin() + 3230), binaryStart);
    EXPECT_EQ(file[3200 + 54], 0x00);
    EXPECT_EQ(file[3200 + 55], 0x01);

    // Shot elevation -12.7 is written as -12.
    const std::vector<uint8_t> minus12 = {0xFF, 0xFF, 0xFF, 0xF4};
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 3600 + 44, file.begin() + 3600 + 48), minus12);

    // The stations run fastest: trace 13 is shot index 1 and station index 1, and its header
    // starts at 3600 + 240 * 13 = 6720.
    for (int32_t j = 0; j < traces; ++j) {
        const size_t h = size_t(3600 + 240 * j);
        const int32_t shot = s_line.shotPoint(j / s_line.stations);
        const int32_t station = s_line.stationPoint(j % s_line.stations);
        SCOPED_TRACE("trace " + std::to_string(j));
        EXPECT_EQ(be32(file, h), j + 1);
        EXPECT_EQ(be32(file, h + 4), j + 1);
        EXPECT_EQ(be32(file, h + 72), int32_t(s_line.easting(shot)));
        EXPECT_EQ(be32(file, h + 76), 5000);
        EXPECT_EQ(be32(file, h + 44), -12);
        EXPECT_EQ(be32(file, h + 184), shot);
        EXPECT_EQ(be32(file, h + 80), int32_t(s_line.easting(station)));
        EXPECT_EQ(be32(file, h + 40), 40);
        EXPECT_EQ(be32(file, h + 196), station);
        EXPECT_EQ(be32(file, h + 60), 0);
        EXPECT_EQ(be32(file, h + 64), 0);
        // The depth of 3e9 is held at the greatest int32; wrapped, it would read -1294967296.
        EXPECT_EQ(be32(file, h + 52), 2147483647);
        // The pick is an IBM real, so be32() does not apply and the time is compared within a
        // thousandth of a millisecond.
        EXPECT_NEAR(Buffer::ibmToFloat(file.data() + h + 212), s_line.firstBreakMs(shot, station), 1e-3);
        EXPECT_EQ(be32(file, h + 216), 0);
        // The field of "Pick_None", which has a line in the text header at position 221 but no
        // column to fill it.
        EXPECT_EQ(be32(file, h + 220), 0);
        EXPECT_EQ(be32(file, h + 236), 0);
    }
}

// Offsets are kept within [leMinOff, leMaxOff], both bounds included; a
// range that keeps no trace writes no file and has nothing to do.
TEST_F(ExportSegyHeadersTest, KeepsTheOffsetRange)
{
    // Equal bounds keep the traces at exactly 30 m. Offsets on this line are multiples of 10 m, so
    // 31 to 39 falls between two of them and keeps none.
    struct Case {
        const char* minOff;
        const char* maxOff;
        double low, high;
    } cases[] = {{"0", "50", 0, 50}, {"30", "30", 30, 30}, {"31", "39", 31, 39}};
    for (const Case& c : cases) {
        // The cases share one file name. Without the removal the file of the case before would
        // still be there when the last case checks that none was written.
        fs().file_remove(VelmoraAppData::root_path_of(root() + "/offsets.sgy"));
        ExportSegyHeaders job(1000);
        run(job, options("offsets.sgy", {{"leMinOff", c.minOff}, {"leMaxOff", c.maxOff}}));
        // Counts the pairs of shot and station in range from the geometry alone, with the offset
        // taken as an absolute distance on either side of the shot.
        int64_t expected = 0;
        for (int32_t k = 0; k < s_line.shots; ++k)
            for (int32_t s = 0; s < s_line.stations; ++s) {
                const double x = std::fabs(s_line.easting(s_line.stationPoint(s)) -
                                           s_line.easting(s_line.shotPoint(k)));
                if (x >= c.low && x <= c.high) ++expected;
            }
        EXPECT_EQ(job.m_headers, expected) << c.minOff << " " << c.maxOff;
        if (expected == 0) {
            EXPECT_EQ(job.info_get("Result"), "Failed");
            EXPECT_EQ(job.comments().back(), "nothing to do: no trace of merge \"Line\" lies within the offset requirements");
            EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(root() + "/offsets.sgy")));
            continue;
        }
        EXPECT_EQ(job.info_get("Result"), "Success");
        EXPECT_EQ(bytesOf(root() + "/offsets.sgy").size(), size_t(3600 + 240 * expected));
    }
}

// A merge without shots and stations has no trace to export: no file of the
// two file headers alone is told as done.
TEST_F(ExportSegyHeadersTest, AMergeWithoutTracesWritesNothingAndFails)
{
    // The tables have their ID columns but no rows, so the merge can be created and opened and
    // still has nothing to export.
    auto shots = std::make_shared<Table>(Hdr::Shot, 0);
    shots->column_add(Hdr::ShotID, ColumnType::Int64);
    auto stations = std::make_shared<Table>(Hdr::Station, 0);
    stations->column_add(Hdr::StationID, ColumnType::Int64);
    { Program_Merge created("Empty", VelmoraAppData::data_root(root()), shots, stations); }
    ExportSegyHeaders job;
    auto o = options("empty.sgy");
    o->value_set(Hdr::Merge_Name, "Empty");
    run(job, o);
    EXPECT_EQ(job.info_get("Result"), "Failed");
    EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(root() + "/empty.sgy")));

    ExportSegyHeaders refused;
    // The record is used again with two values replaced. The new output name keeps the check for
    // this merge, which does not exist, apart from the one before.
    o->value_set(Hdr::Merge_Name, "None");
    o->value_set("fsout", root() + "/none.sgy");
    run(refused, o);
    EXPECT_EQ(refused.info_get("Result"), "Failed");
    EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(root() + "/none.sgy")));
}
