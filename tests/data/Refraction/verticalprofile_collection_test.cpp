/*
 * Writes small profile collections to a temporary folder, reads them back into blank objects and
 * checks both the bytes on disk and the values in memory. The damage test starts from one good
 * file, changes or cuts a few bytes, and counts the locations that survive the failed load. The
 * nearest-location search and the elevation bounds are checked in memory alone.
 */
#include "data/Refraction/verticalprofile_collection.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/velmora.h"
#include "tests/tools/testsupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

QByteArray readAll(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void writeAll(const std::string& path, const QByteArray& bytes)
{
    QFile f(QString::fromStdString(path));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

// Three locations of 3 samples with "Velocity" and "Elevation" arrays.
std::string writeThree(const QTemporaryDir& dir)
{
    const std::string path = dir.path().toStdString() + "/profiles";
    VerticalProfile_Collection c("three", VelmoraAppData::root_path_of(path), 3, 50);
    for (int i = 0; i < 3; ++i) {
        auto l = c.location_add(100.0 * i, 0, 10);
        // The first velocity, 1000 + i, marks which location a record came from; the damage test
        // checks the survivors by it.
        l->array_get("Velocity")->set(0, 1000.0f + i);
        l->array_get("Elevation")->set(2, 5.0f);
    }
    EXPECT_TRUE(c.save());
    return path;
}

}  // namespace

TEST(VerticalProfile_Collection, FileLayout)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/c";
    VerticalProfile_Collection c("ab", VelmoraAppData::root_path_of(path), 4, 25.0);
    c.location_add(1, 2, 3);
    ASSERT_TRUE(c.save());
    const QByteArray bytes = readAll(path);
    // Numbers are stored low byte first: 1004487 is hex 0F53C7 and is written C7 53 0F 00. The
    // name has a marker and a length of its own, 4 + 4 + 2 bytes for "ab".
    const std::string expected =
        "C7530F00 E8030000"                      // magic 1004487, version 1000
        "49C70C00 02000000 6162"                 // name "ab"
        "04000000 0000000000003940 01000000"     // 4 samples, spacing 25, 1 location
        "7B8A0100 E8030000"                      // location magic 100987, version 1000
        "000000000000F03F 0000000000000040 0000000000000840"  // X 1, Y 2, elevation 3
        "04000000 00000000";                     // 4 samples, no arrays
    EXPECT_EQ(bytesToHex(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<size_t>(bytes.size())),
              bytesToHex(hexToBytes(expected).data(), hexToBytes(expected).size()));
}

TEST(VerticalProfile_Collection, ArraysComeBackInNameOrder)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/c";
    {
        VerticalProfile_Collection c("Current", VelmoraAppData::root_path_of(path), 10, 500);
        auto l = c.location_add(5, 6, 7);
        l->array_get("Velocity")->set(9, 2500.0f);
        l->array_get("Count");  // made on request: 10 zeros, saved too
        l->array_get("Elevation")->set(0, 99.5f);
        ASSERT_TRUE(c.save());
        EXPECT_TRUE(VerticalProfile_Collection("empty", VelmoraAppData::root_path_of(dir.path().toStdString() + "/e"), 2, 1).save());
    }
    VerticalProfile_Collection c("", RootPath(), 0, 0);
    ASSERT_TRUE(c.load(VelmoraAppData::root_path_of(path)));
    EXPECT_EQ(c.m_name, "Current");
    EXPECT_EQ(c.m_sampleCount, 10);
    EXPECT_EQ(c.m_spacing, 500);
    ASSERT_EQ(c.m_locations.size(), 1u);
    const auto& l = *c.m_locations[0];
    EXPECT_EQ(l.m_x, 5);
    EXPECT_EQ(l.m_elevation, 7);
    std::vector<std::string> names;
    for (const auto& kv : l.m_arrays) names.push_back(kv.first);
    // m_arrays gives its names in alphabetical order, whatever the order of the array_get calls
    // above (Velocity, Count, Elevation).
    EXPECT_EQ(names, (std::vector<std::string>{"Count", "Elevation", "Velocity"}));
    EXPECT_EQ(l.m_arrays.at("Count")->length, 10u);
    EXPECT_EQ(l.m_arrays.at("Count")->get(9), 0.0f);
    EXPECT_EQ(l.m_arrays.at("Velocity")->get(9), 2500.0f);

    VerticalProfile_Collection empty("", RootPath(), 0, 0);
    EXPECT_TRUE(empty.load(VelmoraAppData::root_path_of(dir.path().toStdString() + "/e")));
    EXPECT_TRUE(empty.m_locations.empty());
    EXPECT_FALSE(empty.location_nearest(0, 0));
}

TEST(VerticalProfile_Collection, NearestLocationPrefersTheEarlierOfEqualOnes)
{
    VerticalProfile_Collection c("n", RootPath(), 2, 1);
    auto a = c.location_add(0, 0, 0);
    auto b = c.location_add(10, 0, 0);
    auto far = c.location_add(0, 100, 0);
    // (5, 0) lies 5 from both a and b, and a was added first. (7, 4) lies sqrt(9 + 16) = 5 from b
    // but about 8.06 from a.
    EXPECT_EQ(c.location_nearest(5, 0), a);
    EXPECT_EQ(c.location_nearest(7, 4), b);
    // The search also leaves the distance in the location it returns.
    EXPECT_NEAR(b->m_distance, 5, 1e-12);
    EXPECT_EQ(c.location_nearest(1, 90), far);
}

TEST(VerticalProfile_Collection, DamagedFilesAreReportedAndKeepWhatWasWhole)
{
    QTemporaryDir dir;
    const std::string good = writeThree(dir);
    const QByteArray bytes = readAll(good);
    // Offsets: header 8 + name 8 + 5 + 16 = 37; each location record is
    // 40 + its arrays.
    const int headerBytes = 37;
    // Dividing by 3 works because the three records hold the same arrays with the same number of
    // samples, so they are equally long.
    const int locationBytes = (bytes.size() - headerBytes) / 3;
    struct Case {
        const char* label;
        QByteArray content;
        // Locations read in full before the damage; these stay in the collection although load
        // returns false.
        size_t kept;
        const char* message;
    };
    // Overwrites with.size() bytes in a copy of the good file, so the length and the later offsets
    // stay as they were.
    auto patched = [&](int at, const QByteArray& with) {
        QByteArray b = bytes;
        b.replace(at, with.size(), with);
        return b;
    };
    // The bytes FF FF FF 7F read as 2147483647, a count far beyond what the file can hold.
    const QByteArray huge("\xff\xff\xff\x7f", 4);
    // A location's 40 fixed bytes are magic 4, version 4, three doubles 24, sample count 4 and
    // array count 4. Damage in the second record leaves 1 location, damage in the third leaves 2.
    const Case cases[] = {
        {"missing", QByteArray(), 0, "Null"},
        {"magic", patched(0, QByteArray("\x01\x00\x00\x00", 4)), 0, "magic != 1004487"},
        {"version", patched(4, QByteArray("\x01\x00\x00\x00", 4)), 0, "version"},
        {"location count", patched(headerBytes - 4, huge), 0, "location count"},
        {"second location magic", patched(headerBytes + locationBytes, QByteArray("\x01\x00\x00\x00", 4)), 1,
         "magic != 100987"},
        {"third location version", patched(headerBytes + 2 * locationBytes + 4, QByteArray("\x01\x00\x00\x00", 4)), 2,
         "version"},
        {"array count", patched(headerBytes + locationBytes + 40 - 4, huge), 1, "array count"},
        {"cut inside an array", bytes.left(bytes.size() - 10), 2, ""},
    };
    for (const Case& c : cases) {
        const std::string path = dir.path().toStdString() + "/damaged";
        // Removing first means that a case with no content really finds no file, whatever its
        // place in the table.
        QFile::remove(QString::fromStdString(path));
        if (!c.content.isEmpty()) writeAll(path, c.content);
        Reports reports;
        VerticalProfile_Collection read("", RootPath(), 0, 0);
        EXPECT_FALSE(read.load(VelmoraAppData::root_path_of(path))) << c.label;
        EXPECT_EQ(read.m_locations.size(), c.kept) << c.label;
        EXPECT_EQ(reports.messages().size(), 1u) << c.label;
        EXPECT_TRUE(reports.any(c.message)) << c.label;
        EXPECT_EQ(read.m_path.text(), path);
        for (size_t i = 0; i < read.m_locations.size(); ++i)
            EXPECT_EQ(read.m_locations[i]->m_arrays.at("Velocity")->get(0), 1000.0f + i) << c.label;
    }
}

TEST(VerticalProfile_Location, ElevationBounds)
{
    VerticalProfile_Location l(0, 0, 100, 3);
    Bounds none;
    // Without an "Elevation" array the bounds are left unset rather than taken from the location's
    // own elevation.
    l.elevation_bounds(none, false);
    EXPECT_FALSE(none.valid);
    auto e = l.array_get("Elevation");
    e->set(0, 100);
    e->set(1, 90);
    e->set(2, 60);
    Bounds depth;
    // Depth is the location's elevation minus the sample: 100 - 100 = 0, 100 - 90 = 10 and 100 -
    // 60 = 40, so the bounds are 0 to 40.
    l.elevation_bounds(depth, true);
    EXPECT_EQ(depth.min, 0);
    EXPECT_EQ(depth.max, 40);
    Bounds elevation;
    l.elevation_bounds(elevation, false);
    EXPECT_EQ(elevation.min, 60);
    EXPECT_EQ(elevation.max, 100);
}
