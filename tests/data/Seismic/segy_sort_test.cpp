/*
 * Checks how Segy finds, loads and probes the trace order of pre-stack files, using tiny files
 * written into a temporary folder. A helper turns (shot, station) pairs into such a file, opens
 * it, runs the contiguity scan and returns what the scan printed; the tests then read runs, tables
 * and messages off the same Segy. Sort options have to be set before a scan, and bin size and
 * coordinate window before the scan they are meant for. Stored sort information comes from files
 * whose names extend that of the data file, and the tests write those themselves.
 */
#include "data/Seismic/segy.h"

#include "data/Seismic/segydictionary.h"
#include "data/Shared/buffer.h"
#include "data/Shared/hdr.h"
#include "data/Shared/progressnotice.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"

#include "tests/data/Seismic/segy_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// The member order matters: members are destroyed in reverse, so segy goes before dir removes the
// folder that holds its file.
struct Sorted {
    QTemporaryDir dir;
    std::string path;
    Segy segy;

    // One trace per (shot, station) pair; a partial trace at the end keeps a
    // file without traces readable.
    explicit Sorted(const std::vector<std::pair<int32_t, int32_t>>& traces, const char* name = "pre.sgy")
    {
        std::vector<SegyWords> words;
        for (const auto& [shot, station] : traces) words.push_back(prestackTrace(shot, station));
        path = savedAt(dir.filePath(name).toStdString(), segyBytes(words, 1, 3));
        segy.setFileName(VelmoraAppData::root_path_of(path));
    }

    // Sets the options anew on each call, so a flag from an earlier scan does not carry over, and
    // returns the printed text for tests that look for a message.
    std::string contiguity(bool geometry = false, bool binStations = false, bool binShots = false)
    {
        segy.setSortOptions(prestackDictionary(), geometry, nullptr, binStations, binShots);
        // GoogleTest allows one capture of standard output at a time, so it is opened just before
        // the scan and closed right after it.
        testing::internal::CaptureStdout();
        segy.generate_sort_information();
        return testing::internal::GetCapturedStdout();
    }
};

// Shots 1.. of `perShot` traces each, at stations 1..perShot.
std::vector<std::pair<int32_t, int32_t>> shotOrdered(int32_t shots, int32_t perShot)
{
    std::vector<std::pair<int32_t, int32_t>> t;
    // With the shot in the outer loop the traces of a shot lie together, while each station comes
    // back once in every shot.
    for (int32_t s = 1; s <= shots; ++s)
        for (int32_t r = 1; r <= perShot; ++r) t.emplace_back(s, r);
    return t;
}

}  // namespace

TEST(SegySortInformation, RunsOfShotOrderedFiles)
{
    // Pairs a trace layout with the two order flags and the shot runs it should give; shotFirst
    // holds file indices counted from 0.
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> traces;
        bool shotOrdered;
        bool stationOrdered;
        std::vector<int64_t> shotFirst;
        std::vector<int64_t> shotCount;
    };
    // Runs and order are separate results: with five traces a shot the runs are still listed but
    // the file does not count as shot ordered, while six are enough.
    const auto twelve = shotOrdered(3, 12);
    const std::vector<Case> cases = {
        {"12 traces a shot", twelve, true, false, {0, 12, 24}, {12, 12, 12}},
        {"5 traces a shot", shotOrdered(3, 5), false, false, {0, 5, 10}, {5, 5, 5}},
        // Every station comes back in the next shot.
        {"6 traces a shot", shotOrdered(2, 6), true, false, {0, 6}, {6, 6}},
        // Station-ordered: station s holds shots 1..8 in turn.
        {"station ordered",
         [] {
             // The station is the outer loop here, so shot 1 comes back at trace 8 and no shot run
             // survives.
             std::vector<std::pair<int32_t, int32_t>> t;
             for (int32_t r = 1; r <= 3; ++r)
                 for (int32_t s = 1; s <= 8; ++s) t.emplace_back(s, r);
             return t;
         }(),
         false, true, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sorted f(c.traces);
        const std::string out = f.contiguity();
        EXPECT_EQ(f.segy.shotOrdered(), c.shotOrdered);
        EXPECT_EQ(f.segy.stationOrdered(), c.stationOrdered);
        EXPECT_EQ(f.segy.shotRunFirst(), c.shotFirst);
        EXPECT_EQ(f.segy.shotRunCount(), c.shotCount);
        // Either order is enough for a sorted file; only a file with neither gets the message and
        // the UNSORTED line.
        const bool sorted = c.shotOrdered || c.stationOrdered;
        EXPECT_EQ(f.segy.sorted(), sorted ? 1 : 0);
        EXPECT_EQ(f.segy.sortMessage(), sorted ? "" : "Not shot or station ordered");
        EXPECT_EQ(out.find("Segy::generate_sort_information UNSORTED " + f.path) != std::string::npos, !sorted);
        EXPECT_FALSE(f.segy.chunk()) << "the chunk buffer is released";
    }
}

TEST(SegySortInformation, AShotThatComesBackDropsTheShotRunsOnly)
{
    // Stations of 8 traces each, the shots 1, 1, 2, 2, 1, ...: shot 1 comes
    // back at trace 4.
    std::vector<std::pair<int32_t, int32_t>> t;
    // Each pass of the outer loop is one station, so the stations stay whole, traces 0 to 7 and 8
    // to 15, whatever the shots do.
    for (int32_t r = 1; r <= 2; ++r)
        for (int32_t s : {1, 1, 2, 2, 1, 3, 3, 3}) t.emplace_back(s, r);
    Sorted f(t);
    const std::string out = f.contiguity();
    EXPECT_FALSE(f.segy.shotOrdered());
    EXPECT_TRUE(f.segy.shotRunFirst().empty());
    // The two orders are judged apart: losing the shot runs leaves the station runs complete.
    EXPECT_TRUE(f.segy.stationOrdered());
    EXPECT_EQ(f.segy.stationRunFirst(), (std::vector<int64_t>{0, 8}));
    EXPECT_EQ(f.segy.stationRunCount(), (std::vector<int64_t>{8, 8}));
    // The text gives the state at the moment of detection: the current shot is still 2 while the
    // trace at index 4 is back at shot 1.
    EXPECT_NE(out.find("(is_curr_shot == false) A  CurrentIndex 4 curr_shot_line -9999 curr_shot_point 2 "
                       "curr_shot_index 1 iter->ShotLine -9999 iter->ShotPoint 1 iter->ShotIndex 1"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("(is_curr_shot == false) B "), std::string::npos);
}

TEST(SegySortInformation, GeometryTablesGridNumbersAndTheCoordinateWindow)
{
    Sorted f(shotOrdered(2, 6));
    // With geometry on, the scan also fills the tables, one row for each shot and each station: 12
    // traces give 2 and 6 rows.
    f.contiguity(true);
    ASSERT_EQ(f.segy.shotTable()->row_count(), 2);
    ASSERT_EQ(f.segy.stationTable()->row_count(), 6);
    Table& shots = *f.segy.shotTable();
    // Shot IDs count up from 1000 in the order of the rows.
    EXPECT_EQ(shots.getInt32(0, shots.column_index("ShotID", -1)), 1000);
    // The fold of a shot is its number of traces.
    EXPECT_EQ(shots.getInt32(1, shots.column_index("Fold", -1)), 6);
    // Shots 10 apart along easting: a shot bin of 50 numbers both line 1,000,000.
    f.segy.setShotBinSize(50);
    f.contiguity(true, false, true);
    Table& binned = *f.segy.shotTable();
    EXPECT_EQ(binned.getInt32(0, binned.column_index("LineNumber", -1)), 1000000);
    EXPECT_EQ(binned.getInt32(0, binned.column_index("PointNumber", -1)), 1000010);  // 500 / 50
    // Both shots fall into the same cell, so under binning they become one shot with one row and
    // one run.
    EXPECT_EQ(binned.row_count(), 1);
    EXPECT_EQ(f.segy.shotRunFirst().size(), 1u);

    // The window (easting 15 and more) leaves out shot 1 and station 1;
    // indices stay file indices.
    f.segy.setCoordinateWindow(true, 15, 1000, 0, 1000);
    f.contiguity();
    // Shot 2 owns traces 6 to 11; dropping station 1 takes away trace 6 and leaves five traces
    // from 7 on.
    EXPECT_EQ(f.segy.shotRunFirst(), (std::vector<int64_t>{7}));
    EXPECT_EQ(f.segy.shotRunCount(), (std::vector<int64_t>{5}));
    // A window that leaves no trace finds no run: not ordered.
    f.segy.setCoordinateWindow(true, 5000, 6000, 0, 1000);
    f.contiguity();
    // An empty scan must not pass for a sorted file merely because nothing in it is out of order.
    EXPECT_EQ(f.segy.sorted(), 0);
    EXPECT_FALSE(f.segy.shotOrdered());
}

TEST(SegySortInformation, PrerequisitesAndProgress)
{
    Sorted f(shotOrdered(2, 6));
    // Each case needs only its message checked; an empty one means the prerequisites were met and
    // the file was found sorted.
    struct Case {
        const char* name;
        std::shared_ptr<SegyDictionary> dictionary;
        bool binStations, binShots;
        const char* message;
    };
    // The two flags of prestackDictionary say whether shot points and station points are mapped.
    // Binning one side lifts the need for that side's point number, so the entry missing there
    // gives no message.
    const std::vector<Case> cases = {
        {"no dictionary", nullptr, false, false, "Dictionary not valid"},
        {"no shot points", prestackDictionary(false, true), false, false,
         "Dictionary must have prestack entries (Missing entries: Shot PointNumber)"},
        {"shots binned need station points only", prestackDictionary(false, true), false, true, ""},
        {"stations binned need shot points", prestackDictionary(true, false), true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.segy.setSortOptions(c.dictionary, false, nullptr, c.binStations, c.binShots);
        testing::internal::CaptureStdout();
        f.segy.generate_sort_information();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(f.segy.sortMessage(), c.message);
    }
    // Records the calls made on it, so the order of the progress notices can be checked after the
    // scan.
    auto progress = std::make_shared<ProgressNotice_Log>();
    f.segy.setSortOptions(prestackDictionary(), false, progress, false, false);
    testing::internal::CaptureStdout();
    f.segy.generate_sort_information();
    testing::internal::GetCapturedStdout();
    const auto calls = progress->calls();
    // Stops the test before calls[3] is read if the scan made fewer calls.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].kind, "open");
    EXPECT_EQ(calls[0].b, 100);
    EXPECT_EQ(calls[1].kind, "step");
    EXPECT_EQ(calls[2].a, 0);
    EXPECT_EQ(calls[3].kind, "close");
}

TEST(SegySortInformation, LookupScanSpreads)
{
    // Shot 1 at traces 10, 11, 12 and 20; shot 2 elsewhere.
    std::vector<std::pair<int32_t, int32_t>> t(22, {2, 1});
    // The four traces get stations 10, 11, 12 and 20, each found nowhere else; the other 18 traces
    // are shot 2 at station 1.
    for (int i : {10, 11, 12, 20}) t[size_t(i)] = {1, i};
    Sorted f(t);
    f.segy.setSortOptions(prestackDictionary(), false, nullptr, false, false);
    testing::internal::CaptureStdout();
    f.segy.generate_sort_information_new();
    const std::string out = testing::internal::GetCapturedStdout();
    // The key is line, point and index; at() throws if the scan made no such entry.
    const SeismicLookupEntry& shot = *f.segy.shotLookup().at({-9999, 1, 1});
    EXPECT_EQ(shot.m_traces, (std::vector<int32_t>{10, 11, 12, 20}));
    EXPECT_EQ(shot.m_first, 10);
    EXPECT_EQ(shot.m_last, 20);
    // From first to last, both included: 20 - 10 + 1 = 11.
    EXPECT_EQ(shot.m_span, 11);
    // The span as a percentage of the trace count: 100 * 11 / 4 = 275. A shot without gaps would
    // give 100.
    EXPECT_DOUBLE_EQ(shot.m_spread, 275);
    EXPECT_FALSE(shot.m_contiguous);
    const SeismicLookupEntry& station = *f.segy.stationLookup().at({-9999, 10, 1});
    // A single trace spans itself, so it counts as contiguous.
    EXPECT_EQ(station.m_span, 1);
    EXPECT_TRUE(station.m_contiguous);
    EXPECT_EQ(f.segy.contiguousShots(), 0);
    // Shot 2 has 18 traces between 0 and 21, a span of 22 and a spread of about 122; the average
    // weighs both shots alike, whatever their size.
    EXPECT_DOUBLE_EQ(f.segy.shotAverageSpread(), (275.0 + 22 * 100.0 / 18) / 2);
    EXPECT_NE(out.find("NumShotsContiguous 0 MapShotSLE 2"), std::string::npos) << out;
    EXPECT_EQ(f.segy.sorted(), 0);

    // The maps are added to, never emptied.
    testing::internal::CaptureStdout();
    f.segy.generate_sort_information_new();
    testing::internal::GetCapturedStdout();
    // The second scan enters the same four traces again, 4 + 4 = 8, so the counts double when the
    // scan is repeated on one Segy.
    EXPECT_EQ(f.segy.shotLookup().at({-9999, 1, 1})->m_traces.size(), 8u);

    // A scan that finds nothing gives a spread of 0.
    Sorted empty({});
    empty.segy.setSortOptions(prestackDictionary(), false, nullptr, false, false);
    testing::internal::CaptureStdout();
    empty.segy.generate_sort_information_new();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(empty.segy.shotLookup().empty());
    // With no shots there is nothing to divide by; the average has to be 0 and not NaN.
    EXPECT_EQ(empty.segy.shotAverageSpread(), 0.0);
}

namespace {

// The sort data file: header fields by hand, the two tables as records.
std::string sortData(const std::string& head, const std::string& runs)
{
    // Puts the parts in the order the loader expects: head, shot table, station table, runs. The
    // tables are written by their own serialize, so a test varies only the head and the runs.
    auto b = std::make_shared<Buffer>(16);
    const auto bytes = hexToBytes(head);
    b->putBytes(bytes.data(), bytes.size());
    Table shots("Shot", 2);
    // Writing to the second of the two rows is enough: the test looks at the row count of the
    // loaded table.
    shots.putInt32(1, shots.column_add("ShotID", 1), 1001);
    shots.serialize(b);
    Table("Station", 0).serialize(b);
    const auto tail = hexToBytes(runs);
    b->putBytes(tail.data(), tail.size());
    return bytesToHex(b->data(), b->position());
}

}  // namespace

// A shot-ordered file's head and its two runs of six traces.
const char* const kShotOrderedHead = "C5 01 8A 00 E8 03 00 00 01 00 01 00 00 00";
// A count of 2 followed by 0, 6, 6 and 6, eight bytes each with the low byte first: the runs start
// at 0 and 6 and hold six traces each.
const char* const kTwoRuns = "02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 06 00 00 00 00 00 00 00 "
                             "06 00 00 00 00 00 00 00 06 00 00 00 00 00 00 00";

TEST(SegySortInformation, StoredSortInformation)
{
    Sorted f(shotOrdered(2, 6));
    const std::string good = kShotOrderedHead;
    const std::string twoRuns = kTwoRuns;
    // A file can be turned down quietly or with a report, so taken and reported are separate.
    struct Case {
        const char* name;
        std::string hex;
        bool taken;
        bool reported;
    };
    // E8 03 reads as 1000 and E9 03 as 1001. Another version or an absent part is passed over
    // without a report, while damaged runs are reported: 2^60 - 1 runs with four bytes left, a
    // count of -2, and 60 characters of hex, which are 20 bytes and end inside the second number.
    const std::vector<Case> cases = {
        {"shot ordered", sortData(good, twoRuns), true, false},
        {"version 1001", sortData("C5 01 8A 00 E9 03 00 00 01 00 01 00 00 00", twoRuns), false, false},
        {"nothing present", sortData("C5 01 8A 00 E8 03 00 00 00 00 01 00 00 00", twoRuns), false, false},
        {"more runs than bytes", sortData(good, "FF FF FF FF FF FF FF 0F 00 00 00 00"), false, true},
        {"a negative count", sortData(good, "FE FF FF FF FF FF FF FF"), false, true},
        {"runs cut short", sortData(good, twoRuns.substr(0, 60)), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(f.path + "_sort_data", hexToBytes(c.hex));
        f.contiguity();  // something to clear first
        // Created after the scan, so that only what loading reports is counted.
        Reports reports;
        f.segy.loadSortInformation();
        EXPECT_EQ(f.segy.shotOrdered(), c.taken);
        EXPECT_FALSE(f.segy.stationOrdered());
        EXPECT_EQ(f.segy.sorted(), c.taken ? 1 : 0);
        const std::vector<int64_t> none;
        // The scan before found the same two runs, so a refused file shows that loading clears
        // them instead of leaving them in place.
        EXPECT_EQ(f.segy.shotRunFirst(), c.taken ? (std::vector<int64_t>{0, 6}) : none);
        EXPECT_EQ(f.segy.shotRunCount(), c.taken ? (std::vector<int64_t>{6, 6}) : none);
        EXPECT_EQ(f.segy.shotTable()->row_count(), c.taken ? 2 : 0);
        EXPECT_FALSE(f.segy.sortDictionary()) << "no dictionary file";
        EXPECT_EQ(reports.messages().size(), c.reported ? 1u : 0u);
    }
    // With the dictionary file beside it, that dictionary is read.
    writeBytes(f.path + "_sort_data", hexToBytes(cases[0].hex));
    // The dictionary is looked for under the data file's name with _sort_dictionary added; the
    // loop above ran without it and still took the runs.
    ASSERT_TRUE(prestackDictionary()->writeFile(VelmoraAppData::root_path_of(f.path + "_sort_dictionary")));
    f.segy.loadSortInformation();
    ASSERT_TRUE(f.segy.sortDictionary());
    EXPECT_TRUE(f.segy.sortDictionary()->exists("Shot", "PointNumber"));
}

// A file the user imports lies outside the data roots: its name is taken as
// it stands, even where a name below a root would be refused, and so are
// the sort files beside it.
TEST(SegySortInformation, AUsersFileKeepsItsNameAsItStands)
{
    QTemporaryDir root;
    // The file system object is shared by the whole process, so the roots are set back to none at
    // the end of the test.
    auto& fs = VelmoraFileSystem::instance();
    fs.data_roots_set({root.path().toStdString()});
    // One name has a space and colons, the other a backslash, which must stay part of the file
    // name and not turn into a folder separator.
    for (const char* name : {"line 7: 2024-01-05.sgy", "shots\\east.sgy"}) {
        SCOPED_TRACE(name);
        // Each file lies in a temporary folder of its own, next to the root set above and not
        // below it.
        Sorted f(shotOrdered(2, 6), name);
        // Shows that the file was opened under its odd name before the sort files beside it come
        // into play.
        EXPECT_EQ(f.segy.traceCount(), 12);
        writeBytes(f.path + "_sort_data", hexToBytes(sortData(kShotOrderedHead, kTwoRuns)));
        ASSERT_TRUE(prestackDictionary()->writeFile(VelmoraAppData::root_path_of(f.path + "_sort_dictionary")));
        Reports reports;
        f.segy.loadSortInformation();
        EXPECT_TRUE(f.segy.shotOrdered());
        EXPECT_EQ(f.segy.shotRunCount(), (std::vector<int64_t>{6, 6}));
        EXPECT_TRUE(f.segy.sortDictionary());
        EXPECT_TRUE(reports.messages().empty());
    }
    fs.data_roots_set({});
}

TEST(SegySortInformation, ProbeAndTwoHeaderEnsembles)
{
    Sorted f(shotOrdered(3, 4));
    const std::string dictionary = f.dir.filePath("pre.segy_csv").toStdString();
    ASSERT_TRUE(prestackDictionary()->writeFile(VelmoraAppData::root_path_of(dictionary)));
    // The limit of 100 exceeds the 12 traces, so the probe sees the whole file. Four traces a shot
    // are enough for it, whereas the full scan does not accept five.
    f.segy.probeSortOrder(VelmoraAppData::root_path_of(dictionary), 100, false);
    EXPECT_EQ(f.segy.probeSortKind(), "Shot");
    EXPECT_TRUE(f.segy.probeShotOrdered());
    EXPECT_FALSE(f.segy.probeStationOrdered());
    EXPECT_TRUE(f.segy.probeShotCoordinatesConsistent());
    // A map that does not fit names what does not fit, and no order.
    const auto saved = [&f](const char* name, const std::shared_ptr<SegyDictionary>& d) {
        const std::string path = f.dir.filePath(name).toStdString();
        EXPECT_TRUE(d->writeFile(VelmoraAppData::root_path_of(path)));
        return path;
    };
    auto zeroPositions = prestackDictionary();
    // The offset counts from 0, so 200 shows up in the message as bytes 201-204.
    zeroPositions->addEntry(Hdr::Shot, Hdr::Easting, 200, SegyType::Int32, SegyType::Float64, 0, 0);
    zeroPositions->addEntry(Hdr::Shot, Hdr::Northing, 204, SegyType::Int32, SegyType::Float64, 0, 0);
    auto zeroPoints = prestackDictionary();
    // Only the station point number is moved to a word of zeros; the station positions stay right,
    // and it is their change that gives the misfit away.
    zeroPoints->addEntry(Hdr::Station, Hdr::PointNumber, 228, SegyType::Int16, SegyType::Int32, 0, 0);
    const std::string none = f.dir.filePath("none.segy_csv").toStdString();
    const std::string pastHeader = f.dir.filePath("past.segy_csv").toStdString();
    {
        // In the map's text form bytes count from 1: four bytes from 239 on end at 242, two past
        // the 240-byte header. The file is written by hand so that it can hold such a line.
        std::vector<std::string> lines = {"Shot, PointNumber, 17, Int32, Int32, None, 0, yes, 0, cwdeg",
                                          "Station, Easting, 239, Int32, Float64, None, 0, yes, 0, cwdeg"};
        std::string text;
        for (const auto& l : lines) text += l + "\n";
        writeBytes(pastHeader, std::vector<uint8_t>(text.begin(), text.end()));
    }
    // The texts are searched for within the message, so an entry may leave out what surrounds it.
    // The first three maps fail before any trace is compared, the last two only on the values
    // read.
    const std::pair<std::string, std::string> misfits[] = {
        {"", "No header map chosen: choose the header map of these files"},
        {none, "The header map " + none + " does not exist: choose the header map of these files"},
        {pastHeader, "The header map " + pastHeader +
                         " does not fit a SEG-Y trace header: Refused line (Station Easting at bytes 239-242 lies "
                         "outside the 240-byte trace header (bytes 1-240)): Station, Easting, 239, Int32, Float64, "
                         "None, 0, yes, 0, cwdeg"},
        {saved("nopoint.segy_csv", prestackDictionary(false, true)),
         "lacks what a pre-stack sort needs: Missing entries: Shot PointNumber"},
        {saved("zeropos.segy_csv", zeroPositions),
         "Shot Easting (bytes 201-204) and Shot Northing (bytes 205-208) read 0 in every one of the first 12 "
         "traces: the header map does not fit this file"},
        {saved("zeropoint.segy_csv", zeroPoints),
         "Station PointNumber (bytes 229-230) reads 0 in every one of the first 12 traces, while the station "
         "positions change: the header map does not fit this file"},
    };
    for (const auto& [map, text] : misfits) {
        SCOPED_TRACE(map);
        Reports reports;
        f.segy.probeSortOrder(VelmoraAppData::root_path_of(map), 100, false);
        EXPECT_NE(f.segy.probeMessage().find(text), std::string::npos) << f.segy.probeMessage();
        // The first probe had answered Shot, so this also shows that a misfit replaces the earlier
        // result.
        EXPECT_EQ(f.segy.probeSortKind(), "Unsorted");
    }
    // The map fits a file of one trace: nothing to compare.
    Sorted single({{1, 1}}, "one.sgy");
    // A value that is 0 in a single trace may well be right, so the map that was refused for
    // twelve traces passes here.
    EXPECT_EQ(single.segy.headerMapMisfit(*zeroPositions, 100), "");

    testing::internal::CaptureStdout();
    f.segy.generate_sort_two_headers(PrestackWord::ShotPoint, 232);  // the second word is 0 throughout
    const std::string out = testing::internal::GetCapturedStdout();
    // A new ensemble starts where either word changes; with the second constant the shot point
    // alone splits the file, every four traces.
    EXPECT_EQ(f.segy.ensembleStarts(), (std::vector<int64_t>{0, 4, 8}));
    EXPECT_NE(out.find("Segy::generate_sort_two_headers  off 4 curr1 2 curr2 0"), std::string::npos) << out;
    testing::internal::CaptureStdout();
    f.segy.generate_sort_two_headers(232, 236);
    testing::internal::GetCapturedStdout();
    // Neither word changes in this file, so all twelve traces form one ensemble starting at 0, and
    // the starts of the scan before are gone.
    EXPECT_EQ(f.segy.ensembleStarts(), std::vector<int64_t>{0});
}
