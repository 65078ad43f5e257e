/*
 * Checks how the shared project is saved, loaded and kept consistent, and how it hands out pick
 * versions and CMP gathers. The fixture builds a project of one volume in a temporary folder with
 * picks whose saved form is known to the last digit. Tests save it, then read the files directly
 * or load them into a second project, after changing the description or blocking a path where a
 * failure is wanted. Captures of stdout surround the calls that print, and have to be closed
 * before the next one is opened.
 */
#include "qt/Segy/svcw_shareddata.h"

#include "data/Gather/gather.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segycmpmanager.h"
#include "data/Seismic/segydictionary.h"
#include "data/Seismic/simplevolume.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Velocity/velocity_ic.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/pr_grids.h"
#include "tests/qt/Segy/stack_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/qt/Velocity/cmp_hyperbola_testing.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <clocale>
#include <set>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

std::string readText(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    // A file that cannot be opened gives a marker text, so it differs from an empty file.
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll().toStdString();
}

// Reads the first four bytes as a little-endian integer, whatever the byte order of the machine. A
// missing or short file gives 0.
int32_t firstInt(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray b = f.read(4);
    if (b.size() < 4) return 0;
    int32_t v = 0;
    // Starts at the highest byte and shifts it up: bytes 01 02 00 00 give 2 * 256 + 1 = 513. The
    // cast to uint8_t keeps a byte of 0x80 or more from being sign-extended over the others.
    for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<uint8_t>(b[k]);
    return v;
}

// A project of one volume over inlines 100..101, crosslines 200..201 (bin
// centre X = 1000 + 25 (il - 100), Y = 2001 + 25 (xl - 200)), with one pick
// of horizon 3 at (100, 200) and a pick of time 0 on horizon 2.
class SharedDataProject : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_root = m_dir.path().toStdString();
        m_folder = m_root + "/project";
        QDir().mkpath(QString::fromStdString(m_folder));
        m_segy = m_root + "/stack.sgy";
        m_map = m_root + "/stack.segy_csv";
        // writeStack numbers its lines from 1, while the grid below starts at 100 and 200. The
        // grid is built by hand and not read from this file.
        ASSERT_TRUE(writeStack(m_segy, 2, 2));
        ASSERT_TRUE(stackDictionary()->writeFile(VelmoraAppData::root_path_of(m_map)));

        auto grid = std::make_shared<Grid3D>();
        for (int32_t il = 100; il <= 101; ++il)
            for (int32_t xl = 200; xl <= 201; ++xl)
                grid->add_cell(il, xl, 0.0, 0.0, 1000.0 + 25.0 * (il - 100), 2001.0 + 25.0 * (xl - 200), 0, 0);
        testing::internal::CaptureStdout();
        grid->fold_from_segy();
        testing::internal::GetCapturedStdout();
        auto volume = std::make_shared<SimpleVolume>(grid, 0.0, 10, 4.0);
        grid->array_bool(Hdr::Valid, true)->fill(true);
        // Cell (0, 0) is inline 100, crossline 200. 512.5 and -3.25 are exact in a float, so their
        // saved text can be compared digit by digit.
        grid->array_float(SimpleVolume::pick_name_value(3), -9999.0f)->set(0, 0, 512.5f);
        grid->array_float(SimpleVolume::pick_name_amplitude(3), 0.0f)->set(0, 0, -3.25f);
        grid->array_bool(SimpleVolume::pick_name_valid(3), false)->set(0, 0, true);
        grid->array_float(SimpleVolume::pick_name_value(2), -9999.0f)->set(1, 1, 0.0f);
        grid->array_float(SimpleVolume::pick_name_amplitude(2), 0.0f);
        // All four bins of horizon 2 are flagged valid, yet three hold the -9999 filler and one
        // holds time 0. The flag alone must not make a pick when the horizon is saved.
        grid->array_bool(SimpleVolume::pick_name_valid(2), false)->fill(true);

        m_project.m_folder = folder();
        m_project.m_pickVersionFolder = folder().child("VelocityPickVersions");
        m_project.m_grid = grid;
        auto segy = std::make_shared<Segy>();
        segy->setFileName(VelmoraAppData::root_path_of(m_segy));
        auto dictionary = std::make_shared<SegyDictionary>();
        dictionary->readFile(VelmoraAppData::root_path_of(m_map));
        // The SEG-Y files, dictionaries, volumes and enabled flags are parallel lists: index k
        // describes volume k in all four, so a volume is added to all of them together.
        m_project.m_segyFiles.push_back(segy);
        m_project.m_dictionaries.push_back(dictionary);
        m_project.m_volumes.push_back(volume);
        m_project.m_volumeEnabled.push_back(true);
    }

    // The name is appended as it is, so it has to begin with a slash, as in file("/grid").
    std::string file(const std::string& name) const { return m_folder + name; }
    RootPath folder() const { return VelmoraAppData::root_path_of(m_folder); }

    QTemporaryDir m_dir;
    std::string m_root, m_folder, m_segy, m_map;
    SVCW_SharedData m_project;
};

}  // namespace

TEST_F(SharedDataProject, OneVolumeProjectSavesAndLoadsBackInAnyNumericLocale)
{
    // An older horizon file of a horizon without picks goes away.
    VELMORA_SETUP(VelmoraFileSystem::instance().text_save(VelmoraAppData::root_path_of(file("/volume_0_horizon_2.csv")),
                                                          {"old"}));
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The text is copied because a later setlocale() call may overwrite the string that `previous`
    // points to.
    const std::string kept = previous ? previous : "C";
    // German numbers use a decimal comma. A time written as 512,500000 would split into two fields
    // of the horizon file.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    testing::internal::CaptureStdout();
    ASSERT_TRUE(m_project.save(folder()));
    testing::internal::GetCapturedStdout();
    // The locale belongs to the whole process, so it is put back before the checks and the tests
    // that follow.
    std::setlocale(LC_NUMERIC, kept.c_str());

    auto description = VelmoraFileSystem::instance().dataStore_read(VelmoraAppData::root_path_of(file("/description")));
    EXPECT_EQ(description->value_get("Count", ""), "1");
    // Keys in the description count from 1 while file names count from 0: Stack1 and Map1 belong
    // to volume0.
    EXPECT_EQ(description->value_get("Stack1", ""), m_segy);
    EXPECT_EQ(description->value_get("Map1", ""), m_map);
    EXPECT_EQ(firstInt(file("/cmpgatherdata")), 28569786);
    EXPECT_EQ(firstInt(file("/VelocityPickVersions/Default")), 6565773) << "an empty version name saves Default";
    for (const char* name : {"/grid", "/grid.csv", "/volume0", "/volume0_grid_data"})
        EXPECT_TRUE(QFile::exists(QString::fromStdString(file(name)))) << name;
    EXPECT_EQ(readText(file("/file_list")), m_segy + "\n");
    // The fields are inline, crossline, X, Y, time and amplitude. One bin is picked, so there is
    // one row.
    EXPECT_EQ(readText(file("/volume_0_horizon_3.csv")), "100,200,1000,2001,512.500000,-3.250000\n");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(file("/volume_0_horizon_2.csv"))))
        << "a pick time of 0 is no pick; the old file is removed";

    SVCW_SharedData back;
    back.m_pickVersionFolder = folder().child("VelocityPickVersions");
    testing::internal::CaptureStdout();
    ASSERT_TRUE(back.load(folder()));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(back.volumeCount(), 1);
    EXPECT_TRUE(back.isConsistent());
    EXPECT_TRUE(back.m_segyFiles[0]->valid());
    EXPECT_EQ(back.m_dictionaries[0]->fileName().text(), m_map);
    EXPECT_EQ(back.m_volumes[0]->m_currentVolumeName, "Data");
    // The default here is 0, so a horizon that was not loaded would read 0 and not 512.5.
    EXPECT_FLOAT_EQ(back.m_volumes[0]->m_grid->array_float(SimpleVolume::pick_name_value(3), 0)->get(0, 0), 512.5f);
    EXPECT_EQ(back.m_grid->inlineCount(), 2);
    // The map overlay has to share the loaded grid itself, not a grid from before the load.
    EXPECT_EQ(back.m_overlay->m_grid, back.m_grid);
}

TEST_F(SharedDataProject, LoadKeepsWhatTheFolderHolds)
{
    Reports reports;
    // No description: nothing changes.
    EXPECT_FALSE(m_project.load(VelmoraAppData::root_path_of(m_root).child("nothing")));
    EXPECT_EQ(m_project.volumeCount(), 1);

    testing::internal::CaptureStdout();
    // A complete save puts the volume files in place. The cases below then replace the description
    // alone, so the files stay the same while what is said about them changes.
    ASSERT_TRUE(m_project.save(folder()));
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> keys;
        int32_t volumes;
        bool segyOpen;
        int reports;
    } cases[] = {
        {"count beyond the volume files", {{"Count", "3"}, {"Stack1", m_segy}, {"Map1", m_map}}, 1, true, 1},
        {"no count", {{"Stack1", m_segy}, {"Map1", m_map}}, 0, false, 0},
        {"missing Stack and Map", {{"Count", "1"}}, 1, false, 0},
    };
    for (const Case& c : cases) {
        // A new record for each case keeps the keys of the previous one from carrying over.
        auto record = std::make_shared<DataStore>();
        for (const auto& k : c.keys) record->value_set(k.first, k.second);
        VELMORA_SETUP(fs.dataStore_save(VelmoraAppData::root_path_of(file("/description")), record));
        Reports during;
        SVCW_SharedData back;
        ASSERT_TRUE(back.load(folder())) << c.name;
        // With Count 3 and files for one volume, the load stops at 1 and reports it. Without a
        // Count it loads 0, although the volume files are there.
        EXPECT_EQ(back.volumeCount(), c.volumes) << c.name;
        EXPECT_TRUE(back.isConsistent()) << c.name;
        if (c.volumes > 0) {
            // Without Stack and Map keys the volume still gets a file object that is not open and
            // a dictionary without entries, which keeps the parallel lists equally long.
            EXPECT_EQ(back.m_segyFiles[0]->valid(), c.segyOpen) << c.name;
            if (!c.segyOpen) {
                EXPECT_EQ(back.m_dictionaries[0]->entryCount(), 0) << c.name;
            }
        }
        int counted = 0;
        // Counts just the messages about the mismatch; other reports made during the load do not
        // matter here.
        for (const auto& m : during.messages()) counted += m.find("describes") != std::string::npos;
        EXPECT_EQ(counted, c.reports) << c.name;
    }
    testing::internal::GetCapturedStdout();
}

// A file of the project that cannot be written ends the save: it is named,
// nothing after it is written, and the window is told once.
TEST_F(SharedDataProject, AFileThatCannotBeWrittenEndsTheSaveAndIsTold)
{
    const struct {
        const char* name;
        const char* inTheWay;  // a folder stands there
        const char* failed;
        bool horizons;
    } cases[] = {
        {"the grid", "/grid", "/grid", false},
        {"the description", "/description", "/description", false},
        {"a volume's horizon grid", "/volume0_grid_data", "/volume0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedAskScope ask;
        QWidget window;
        bool saved = true;
        {
            // The obstacle stands for the length of this block, so both the save and the message
            // to the window happen while the path is blocked.
            FileInTheWay way(file(c.inTheWay), true);
            testing::internal::CaptureStdout();
            // saveHorizons() is the narrower save, used for the case in which the volume's own
            // files are blocked.
            saved = c.horizons ? m_project.saveHorizons(folder()) : m_project.save(folder());
            testing::internal::GetCapturedStdout();
            EXPECT_FALSE(m_project.saveLandedIn(&window, saved));
        }
        EXPECT_FALSE(saved);
        // In the horizon case the blocked path is the grid data, but the failure names the volume
        // file /volume0 that it belongs to.
        EXPECT_EQ(m_project.m_saveFailure.text(), file(c.failed));
        if (std::string(c.name) == "the grid") {
            // The grid is written before the description, so a failed grid leaves no description
            // behind.
            EXPECT_FALSE(QFile::exists(QString::fromStdString(file("/description"))));
        }
        const std::vector<std::string> told = ask.ask->boxes();
        ASSERT_EQ(told.size(), 1u);
        // rfind with position 0 tests for a prefix. The reason after the colon comes from the
        // system and is left open.
        EXPECT_EQ(told[0].rfind("Project not saved / The project could not be saved: cannot write " + file(c.failed) +
                                    ": ",
                                0),
                  0u)
            << told[0];
    }
    testing::internal::CaptureStdout();
    // With the paths free again the save succeeds, and success clears the failure kept from the
    // last case.
    EXPECT_TRUE(m_project.save(folder()));
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(m_project.m_saveFailure.valid());
}

TEST_F(SharedDataProject, InconsistentProjectWritesNothing)
{
    // The volume entry stays in its list but holds a null pointer, which makes the project
    // inconsistent.
    m_project.m_volumes[0].reset();
    EXPECT_FALSE(m_project.isConsistent());
    EXPECT_FALSE(m_project.save(folder()));
    EXPECT_FALSE(m_project.saveHorizons(folder()));
    // SetUp made the folder itself, so the check is that neither call left a file in it.
    EXPECT_TRUE(QDir(QString::fromStdString(m_folder)).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
    SVCW_SharedData empty;
    EXPECT_TRUE(empty.isConsistent()) << "a project without volumes is consistent";
}

TEST_F(SharedDataProject, PickVersionsLoadOrStartEmpty)
{
    m_project.m_pickVersion = "A";
    // Asking for a version that has no file gives an empty collection and leaves the current
    // version alone.
    auto fresh = m_project.pickCollection("Other");
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->m_locations.empty());
    EXPECT_EQ(m_project.m_pickVersion, "A");
    // Both calls return the same collection object, so picks edited through one are seen through
    // the other. Asking for the current collection is also what turns "A" into "Default".
    EXPECT_EQ(m_project.currentPickCollection(), m_project.pickCollection("Default"))
        << "a one-letter version becomes Default";
    EXPECT_EQ(m_project.m_pickVersion, "Default");

    // SetUp names the version folder without creating it, so it is made here before a collection
    // is saved into it.
    VELMORA_SETUP(
        VelmoraFileSystem::instance().dir_create(m_project.m_pickVersionFolder));
    VIC_PickCollection saved;
    saved.location_get(5, 6, 1)->list_get("Velocity")->pick_add(100.0, 1500.0, 1.0);
    ASSERT_TRUE(saved.save(m_project.m_pickVersionFolder.child("Stored")));
    // "Stored" exists on disk only, so the one location and its one pick must come from the file.
    m_project.selectPickVersion("Stored");
    ASSERT_EQ(m_project.currentPickCollection()->m_locations.size(), 1u);
    EXPECT_EQ(m_project.currentPickCollection()->m_locations[0]->pick_count("Velocity"), 1);
}

TEST(SVCW_SharedData, CmpGatherCoversTheBinsFromTheGivenOneUpwards)
{
    QTemporaryDir dir;
    const std::string segy = dir.path().toStdString() + "/cmp.sgy";
    const std::string map = dir.path().toStdString() + "/cmp.segy_csv";
    ASSERT_TRUE(writeHyperbolaCmp(segy, map));
    SVCW_SharedData project;
    testing::internal::CaptureStdout();
    // Before the scan the result is a gather with 0 traces and not a null pointer, so callers can
    // ask for its count straight away.
    EXPECT_EQ(project.cmp_gather(1, 1, 0, 0)->traceCount(), 0) << "no CMP gathers yet: an empty gather";
    project.m_cmpGathers->scan(nullptr, VelmoraAppData::root_path_of(segy), VelmoraAppData::root_path_of(map));
    auto one = project.cmp_gather(2, 2, 0, 0);
    // The last two arguments extend the range upwards from the given bin: inlines 2 to 2 + 1 and
    // crosslines 2 to 2 + 1, which is 4 bins of 24 traces, 96 in all.
    auto four = project.cmp_gather(2, 2, 1, 1);
    // Negative extents count as 0, so this is the single bin (2, 2) again.
    auto negative = project.cmp_gather(2, 2, -3, -1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(one->traceCount(), 24);
    EXPECT_EQ(negative->traceCount(), 24);
    ASSERT_EQ(four->traceCount(), 96);
    std::set<std::pair<int64_t, int64_t>> bins;
    for (int32_t i = 0; i < four->traceCount(); ++i)
        bins.insert({four->getHeaderInt64(i, Hdr::Trace, Hdr::Inline), four->getHeaderInt64(i, Hdr::Trace, Hdr::Crossline)});
    EXPECT_EQ(bins, (std::set<std::pair<int64_t, int64_t>>{{2, 2}, {2, 3}, {3, 2}, {3, 3}}));
    EXPECT_NE(out.find("cmp_gather  i 2 c 2 radi 1 radc 1"), std::string::npos);
    EXPECT_NE(out.find("cmp_gather nt 96"), std::string::npos);
}
