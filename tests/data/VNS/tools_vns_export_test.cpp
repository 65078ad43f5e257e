/*
 * Checks the export of vertical velocity profiles from a model, as one text file and as a profile
 * collection in the model's folder. Both sample the model on a lattice of the given spacing and
 * keep the covered locations, four of them for the fixture at spacing 100. The tests read the
 * written output back and compare it with the node values, on land and with the marine layout. The
 * rest give bad arguments, names or targets and check that the call fails with one report and
 * leaves no output behind.
 */
#include "data/VNS/tools_vns.h"

#include "data/Refraction/verticalprofile_collection.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/VNS/tomovns.h"

#include "tests/data/VNS/vns_testing.h"
#include "tests/tools/foldersnapshot.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <clocale>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Reports;
using Tarnwick::Test::VnsFixture;
using Tarnwick::Test::vnsCovered;

namespace {

// Binary mode keeps the line ends as written, so the comparisons are exact to the byte. A file
// that cannot be opened gives an empty string.
std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Sets a node elevation in every covered column.
void setNodeZ(TomoVNS& m, int32_t k, float z)
{
    auto a = m.threeD_Get(Hdr::NodeZ);
    for (int32_t i = 0; i < 6; ++i)
        for (int32_t j = 0; j < 5; ++j)
            if (vnsCovered(i, j)) a->trace_if_present(i, j)[k] = z;
}

}  // namespace

// ============================================================================
// Text profiles
// ============================================================================

TEST(ToolsVnsExport, TextProfilesAtTheCoveredLatticeLocations)
{
    VnsFixture f;
    // Seven nodes put the bottom at depth 60, so an interval of 20 ends exactly on the last node.
    // The slow layer then reaches node 2, which is why depth 20 still reads 1000.
    f.nz = 7;  // nodes 100 down to 40
    f.layered = true;
    auto m = f.build();
    const std::string path = f.dir.filePath("profiles.csv").toStdString();
    // Shots and stations span 1000 .. 1200 and 2000 .. 2200; with spacing 100
    // the lattice runs 900 .. 1300 and 1900 .. 2300, and only the four
    // locations whose cells are inside and covered are written.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // The text is copied because the pointer from setlocale may no longer be valid after the next
    // setlocale call.
    const std::string saved = old ? old : "C";
    // This locale writes a decimal comma where it is installed. The file must keep its points,
    // since a comma already separates the fields.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    ASSERT_TRUE(Tools_VNS::export_profiles(m, VelmoraAppData::root_path_of(path), 100, 20));
    std::setlocale(LC_NUMERIC, saved.c_str());
    const std::string text = readText(path);
    // rfind with start position 0 can match only at the very beginning, so it tests for a prefix
    // without searching the whole text.
    EXPECT_EQ(text.rfind("Profile,1000,2000,100.0\n"
                         "0.0,1000.0\n"
                         "20.0,1000.0\n"
                         "40.0,2000.0\n"
                         "60.0,2000.0\n"
                         "Profile,1000,2100,100.0\n",
                         0),
              0u)
        << text;
    EXPECT_EQ(count(text, "Profile,"), 4);
    EXPECT_NE(text.find("Profile,1100,2100,100.0\n"), std::string::npos);

    // Between nodes the velocity is interpolated: depth 25 lies half way
    // between node 2 (1000) and node 3 (2000).
    ASSERT_TRUE(Tools_VNS::export_profiles(m, VelmoraAppData::root_path_of(path), 100, 25));
    EXPECT_EQ(readText(path).rfind("Profile,1000,2000,100.0\n0.0,1000.0\n25.0,1500.0\n50.0,2000.0\n", 0), 0u);
}

TEST(ToolsVnsExport, MarineTextProfilesStartWithTheWaterColumn)
{
    VnsFixture f;
    auto m = f.build();
    m->m_marineNodeLayout = true;
    for (int32_t k = 0; k < 5; ++k) setNodeZ(*m, k, -35.0f - 10.0f * k);
    const std::string path = f.dir.filePath("marine.csv").toStdString();
    ASSERT_TRUE(Tools_VNS::export_profiles(m, VelmoraAppData::root_path_of(path), 100, 10));
    // The two water rows come first and carry elevations: 0.0 at the sea surface and -34.5, which
    // is the top node at -35 plus 0.5. After them the count starts again at 0.0 as depth below the
    // top node.
    EXPECT_EQ(readText(path).rfind("Profile,1000,2000,-35.0\n0.0,1500.0\n-34.5,1500.0\n0.0,2000.0\n10.0,2000.0\n", 0),
              0u)
        << readText(path);
}

TEST(ToolsVnsExport, RefusedArgumentsAndUnwritableFilesWriteNothing)
{
    VnsFixture f;
    auto m = f.build();
    const std::string path = f.dir.filePath("p.csv").toStdString();
    struct Case {
        double spacing, interval;
        const char* report;
    };
    // A spacing of 0.0001 over a span of 200 would mean about two million steps along each axis.
    // It has to be refused before the lattice is walked, and like the other bad values it gives
    // exactly one report and no file.
    for (const Case c : {Case{0, 20, "spacing"}, Case{-5, 20, "spacing"}, Case{1e-4, 20, "too many locations"}, Case{100, 0, "interval"},
                         Case{100, -1, "interval"}}) {
        Reports reports;
        EXPECT_FALSE(Tools_VNS::export_profiles(m, VelmoraAppData::root_path_of(path), c.spacing, c.interval));
        EXPECT_EQ(reports.messages().size(), 1u) << c.spacing << " " << c.interval;
        EXPECT_TRUE(reports.any(c.report));
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path)));
    }
    Reports reports;
    const std::string missing = f.dir.filePath("no/such/folder/p.csv").toStdString();
    EXPECT_FALSE(Tools_VNS::export_profiles(m, VelmoraAppData::root_path_of(missing), 100, 20));
    EXPECT_EQ(reports.messages(), std::vector<std::string>{"Could not save file " + missing});
}

// Through a link that leads out of the data root in place of the folder
// nothing is written where it leads; on a full disk the file at the name
// keeps its bytes. Either fails with its report.
TEST(ToolsVnsExport, ProfilesThroughALinkOutOfTheRootOrOnAFullDiskWriteNothing)
{
    VnsFixture f;
    auto m = f.build();
    {
        // The data roots belong to a shared instance, so the empty list is put back right after
        // the export and before the results are checked. Otherwise later tests would run with this
        // folder as their root.
        VelmoraFileSystem::instance().data_roots_set({f.dir.path().toStdString()});
        QTemporaryDir outside;
        ASSERT_TRUE(QFile::link(outside.path(), f.dir.filePath("linked")));
        Reports reports;
        const bool written = Tools_VNS::export_profiles(m, VelmoraAppData::root_path_of(f.dir.filePath("linked/p.csv").toStdString()), 100, 20);
        VelmoraFileSystem::instance().data_roots_set({});
        EXPECT_FALSE(written);
        EXPECT_TRUE(reports.any("Could not save file"));
        // The return value and the report alone would not show a file left behind the link, so the
        // target folder itself is read.
        EXPECT_TRUE(Tarnwick::Test::folderBytes(outside.path().toStdString()).empty());
    }
    const std::string path = f.dir.filePath("p.csv").toStdString();
    {
        std::ofstream old(path);
        old << "old\n";
    }
    Reports reports;
    // Starts as true, so the false expected below can come only from the export.
    bool written = true;
    {
        // The full disk covers the export alone; the old file is written before this block and
        // read back after it.
        Tarnwick::Test::FullDisk full;
        written = Tools_VNS::export_profiles(m, VelmoraAppData::root_path_of(path), 100, 20);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(reports.messages(), std::vector<std::string>{"Could not save file " + path});
    EXPECT_EQ(readText(path), "old\n");
}

TEST(ToolsVnsExport, AnIntervalLostInTheElevationEnds)
{
    VnsFixture f;
    auto m = f.build();
    for (int32_t k = 0; k < 5; ++k) setNodeZ(*m, k, 5000.0f - 10.0f * k);
    const std::string path = f.dir.filePath("deep.csv").toStdString();
    // Near 5000 neighbouring float values are about 0.0005 apart, so taking away 0.0001 leaves a
    // float elevation unchanged, and a loop waiting for it to reach the bottom would not end. The
    // export must finish and still write all four profiles.
    ASSERT_TRUE(Tools_VNS::export_profiles(m, VelmoraAppData::root_path_of(path), 100, 0.0001));
    EXPECT_EQ(count(readText(path), "Profile,"), 4);
}

// ============================================================================
// Profile collections
// ============================================================================

TEST(ToolsVnsExport, CollectionInTheModelsVerticalProfilesFolder)
{
    for (bool marine : {false, true}) {
        VnsFixture f;
        f.withFolder = true;
        f.layered = true;
        auto m = f.build();
        m->m_marineNodeLayout = marine;
        // A fill of 3 tells the model's own counts from the 0 expected in the water samples.
        m->threeD_Get(Hdr::Count)->fill(3.0f);
        ASSERT_TRUE(Tools_VNS::export_profileCollection(m, "H_2000_Iter_3", 100));
        const std::string path = f.folder() + "/VerticalProfiles/H_2000_Iter_3";
        // The collection starts empty with zero sizes, so the sample count and spacing checked
        // below come from the loaded files.
        VerticalProfile_Collection c("", RootPath(), 0, 0);
        ASSERT_TRUE(c.load(VelmoraAppData::root_path_of(path))) << path;
        // The marine layout puts two water samples in front of the five nodes, so node k is found
        // at index k + 2.
        const int32_t n = marine ? 7 : 5;
        const int32_t first = marine ? 2 : 0;
        EXPECT_EQ(c.m_sampleCount, n);
        EXPECT_EQ(c.m_spacing, 100.0);
        ASSERT_EQ(c.m_locations.size(), 4u);
        const auto& l = *c.m_locations[0];
        EXPECT_EQ(l.m_x, 1000.0);
        EXPECT_EQ(l.m_y, 2000.0);
        auto get = [&](const char* name) {
            const auto found = l.m_arrays.find(name);
            return found == l.m_arrays.end() ? nullptr : found->second;
        };
        ASSERT_TRUE(get(Hdr::Velocity) && get(Hdr::Elevation) && get(Hdr::Count) && get(Hdr::Weight));
        EXPECT_EQ(get(Hdr::Velocity)->m_data[first], 1000.0f);
        EXPECT_EQ(get(Hdr::Velocity)->m_data[first + 4], 2000.0f);
        EXPECT_EQ(get(Hdr::Elevation)->m_data[first + 1], 90.0f);
        EXPECT_EQ(get(Hdr::Count)->m_data[first], 3.0f);
        if (marine) {
            EXPECT_EQ(get(Hdr::Velocity)->m_data[0], 1500.0f);
            EXPECT_EQ(get(Hdr::Velocity)->m_data[1], 1500.0f);
            EXPECT_EQ(get(Hdr::Elevation)->m_data[0], 0.0f);
            // The second water sample sits 0.5 above the top node at 100, the same offset as in
            // the text profiles.
            EXPECT_EQ(get(Hdr::Elevation)->m_data[1], 100.5f);
            EXPECT_EQ(get(Hdr::Count)->m_data[1], 0.0f);
        }
    }
}

TEST(ToolsVnsExport, CollectionNamesThatAreNoSinglePathComponentAreRefused)
{
    VnsFixture f;
    f.withFolder = true;
    auto m = f.build();
    // The name becomes a folder below VerticalProfiles, so separators, a colon, dot names and an
    // empty name are refused, each with one report.
    for (const std::string name : {"", ".", "..", "../escape", "a/b", "a\\b", "a:b"}) {
        Reports reports;
        EXPECT_FALSE(Tools_VNS::export_profileCollection(m, name, 100)) << name;
        EXPECT_EQ(reports.messages().size(), 1u) << name;
    }
    EXPECT_FALSE(QFileInfo::exists(f.dir.filePath("escape")));
    // The refusal comes before anything is created: not even the parent folder may exist
    // afterwards.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(f.folder() + "/VerticalProfiles")));
}
