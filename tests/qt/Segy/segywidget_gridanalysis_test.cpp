/*
 * Checks the tab that filters seismic data to a saved grid and finds a grid's four corner points.
 * The filter tests write their input, a header map or a grid to disk, put the paths into the tab's
 * edits, call the handler and compare the output byte for byte. The corner tests feed a text
 * listing or trace headers and read the corner edits. A scripted scope answers the dialogs and
 * records the message boxes; these add up over a test, so a later check lists the earlier messages
 * too.
 */
#include "qt/Segy/segywidget_gridanalysis.h"

#include "data/Shared/buffer.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "qt/Shared/fileselectorwidget.h"

#include "tests/qt/Graphics/plot_testing.h"
#include "tests/qt/Segy/segywidget_tabs_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/setup_saves.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

using namespace Tarnwick;
namespace T = Tarnwick::Test;
using T::SegyWords;

namespace {

// Stream buffer iterators take the bytes as they are, whitespace included. A file that cannot be
// opened gives an empty vector.
std::vector<uint8_t> bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A saved grid of inlines and crosslines 1..5, cell (il, xl) at (100 il, 100 xl).
std::string savedGrid(const std::string& path)
{
    // The 25 cells lie 100 apart, so (300, 300) is the centre of cell (3, 3) and the outermost
    // centres are at 100 and 500. The tests choose their positions by these distances.
    Grid3D grid;
    for (int il = 1; il <= 5; ++il)
        for (int xl = 1; xl <= 5; ++xl) grid.add_cell(il, xl, 0, 0, 100.0 * il, 100.0 * xl, 0, 0);
    grid.fold_from_segy();
    auto buffer = std::make_shared<Buffer>(uint64_t(1000));
    grid.save(buffer);
    VELMORA_SETUP(VelmoraFileSystem::instance().buffer_save_file(VelmoraAppData::root_path_of(path), buffer, true));
    return path;
}

// The easting doubles as the shot or station number. Within each test file no two places share an
// easting, so different places get different numbers.
SegyWords positions(int32_t se, int32_t sn, int32_t re, int32_t rn)
{
    using namespace T::PrestackWord;
    return {{ShotPoint, se}, {StationPoint, re}, {ShotEasting, se}, {ShotNorthing, sn}, {StationEasting, re},
            {StationNorthing, rn}};
}

// One 72-byte binary geometry record, little-endian.
std::vector<uint8_t> record(int32_t id, int32_t point, double easting, double northing, double elevation)
{
    // Six 4-byte integers fill bytes 0 to 23 and six doubles bytes 24 to 71, together 72. The
    // values are copied in the machine's own byte order, so the result is little-endian on a
    // little-endian machine.
    std::vector<uint8_t> r(72, 0);
    const int32_t ints[6] = {90909, id, 1, point, 1, 0};
    std::memcpy(r.data(), ints, 24);
    const double doubles[6] = {easting, northing, elevation, 0.5, 1.5, 2.5};
    std::memcpy(r.data() + 24, doubles, 48);
    return r;
}

// Joins the parts in the order given, with nothing between them, so records of 72 bytes follow
// each other directly.
std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> v;
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}

}  // namespace

// "Create segy": a trace passes when its shot and its station lie on or next
// to a live cell; the kept traces are byte for byte the input's. A file that
// keeps nothing is its 3600 header bytes.
TEST(SegyGridAnalysis, FilteredSegy)
{
    // Shot and station are tested separately and both must pass. With centres ending at 500, an
    // easting of 600 is one cell out and still passes, while 700 and 800 are too far.
    const std::vector<SegyWords> traces = {
        positions(300, 300, 300, 300),  // kept
        positions(300, 300, 600, 300),  // station one cell beyond the edge: kept
        positions(300, 300, 700, 300),  // two cells beyond: dropped
        positions(800, 300, 300, 300),  // shot off the grid: dropped
        positions(100, 500, 500, 100),  // corners: kept
    };
    T::OpenSegy file(traces, 3);
    const std::vector<uint8_t> input = bytesOf(file.path);
    const std::string map = file.at("line.segy_csv");
    // The filter reads its header map from the file named in the edit, not from the shared
    // dictionary, so the map has to be on disk first.
    ASSERT_TRUE(file.dictionary->writeFile(VelmoraAppData::root_path_of(map)));
    SegyWidget_GridAnalysis w(file.segy, file.dictionary);
    w.m_inputSegy->m_lePath->setText(QString::fromStdString(file.path));
    w.m_inputDictionary->m_lePath->setText(QString::fromStdString(map));
    w.m_outputSegy->m_lePath->setText(QString::fromStdString(file.at("out.sgy")));
    w.m_segyGridFile->m_lePath->setText(QString::fromStdString(savedGrid(file.at("grid.bin"))));
    T::ScriptedAskScope scope;
    w.createFilteredSegy();
    EXPECT_TRUE(scope.ask->boxes().empty());
    // A trace is its 240-byte header and three samples of 4 bytes, 252 bytes in all. Trace 4 thus
    // runs from 3600 + 4 * 252 = 4608 to 4860, the end of the input.
    const int64_t bpt = 240 + 12;
    std::vector<uint8_t> expected(input.begin(), input.begin() + 3600);
    for (int t : {0, 1, 4}) expected.insert(expected.end(), input.begin() + 3600 + t * bpt, input.begin() + 3600 + (t + 1) * bpt);
    EXPECT_EQ(bytesOf(file.at("out.sgy")), expected);

    // One trace fails by its shot and the other by its station, so nothing is kept. The output
    // path is the same as before: the longer result of the first run must be replaced, not partly
    // overwritten.
    T::OpenSegy off({positions(800, 300, 300, 300), positions(300, 300, 700, 700)}, 3);
    w.m_inputSegy->m_lePath->setText(QString::fromStdString(off.path));
    w.createFilteredSegy();
    EXPECT_EQ(bytesOf(file.at("out.sgy")).size(), 3600u);

    // The copy is written aside: on a full disk the user is told and the copy
    // there before stays as it was.
    w.m_inputSegy->m_lePath->setText(QString::fromStdString(file.path));
    {
        // The full disk lasts for this block, so the checks after it run under normal conditions.
        T::FullDisk full;
        w.createFilteredSegy();
    }
    // This is the only box of the whole test, which also shows that the run with nothing kept
    // raised no message.
    EXPECT_EQ(scope.ask->boxes(), std::vector<std::string>{"Create segy / Cannot write " + file.at("out.sgy")});
    // The 3600 bytes come from the run before. A copy written now would hold three traces and be
    // 3600 + 756 = 4356 bytes long.
    EXPECT_EQ(bytesOf(file.at("out.sgy")).size(), 3600u);
}

// Refusals before anything is written: the input as output (through a link),
// a missing grid file, a map without positions.
TEST(SegyGridAnalysis, FilteredSegyRefusals)
{
    T::OpenSegy file({positions(300, 300, 300, 300)}, 3);
    const std::vector<uint8_t> input = bytesOf(file.path);
    const std::string map = file.at("line.segy_csv");
    ASSERT_TRUE(file.dictionary->writeFile(VelmoraAppData::root_path_of(map)));
    // The link has another path than the input but leads to the same file, so comparing the path
    // texts would not find the clash. Writing through it would destroy the input.
    const std::string link = file.at("link.sgy");
    ASSERT_TRUE(QFile::link(QString::fromStdString(file.path), QString::fromStdString(link)));
    SegyWidget_GridAnalysis w(file.segy, file.dictionary);
    w.m_inputSegy->m_lePath->setText(QString::fromStdString(file.path));
    w.m_inputDictionary->m_lePath->setText(QString::fromStdString(map));
    w.m_outputSegy->m_lePath->setText(QString::fromStdString(link));
    // The grid is already missing in the first run, yet that run reports the output file: the
    // output is checked before the grid is read.
    w.m_segyGridFile->m_lePath->setText(QString::fromStdString(file.at("missing.grid")));
    T::ScriptedAskScope scope;
    w.createFilteredSegy();
    w.m_outputSegy->m_lePath->setText(QString::fromStdString(file.at("out.sgy")));
    w.createFilteredSegy();
    w.m_segyGridFile->m_lePath->setText(QString::fromStdString(savedGrid(file.at("grid.bin"))));
    ASSERT_TRUE(T::prestackDictionary()->writeFile(VelmoraAppData::root_path_of(map)));
    auto noStations = T::prestackDictionary();
    // Without the station's northing a station cannot be placed on the grid, though the other
    // three positions are still in the map.
    noStations->removeEntry(noStations->indexOf(Hdr::Station, Hdr::Northing));
    ASSERT_TRUE(noStations->writeFile(VelmoraAppData::root_path_of(map)));
    w.createFilteredSegy();
    // Three runs give three boxes, so each run stops at its first problem.
    EXPECT_EQ(scope.ask->boxes(),
              (std::vector<std::string>{"Cannot create segy / The output file is the input file",
                                        "Create segy / Cannot read the grid file " + file.at("missing.grid"),
                                        "Cannot create segy / Map must have Shot and Station Easting and Northing"}));
    EXPECT_EQ(bytesOf(file.path), input);
    // The second and third run had a usable output path, so this shows that they stopped before
    // creating the file.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(file.at("out.sgy"))));
}

// "Create filtered picks": covered stations and shots kept record for record,
// "pick.dat" copied byte for byte, also into the input folder itself.
TEST(SegyGridAnalysis, FilteredBinaryPicks)
{
    QTemporaryDir dir;
    const std::string in = dir.filePath("in").toStdString();
    const std::string out = dir.filePath("out").toStdString();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(in)) && QDir().mkpath(QString::fromStdString(out)));
    // The station lies on cell (3, 3). The shot at (600, 100) is one cell beyond (5, 1) and passes
    // by the neighbour rule.
    const auto keptStation = record(1000, 1, 300, 300, 12.5);
    const auto keptShot = record(1001, 2, 600, 100, -3.25);
    // The record to keep comes first here and second in "shot.dat", so both a trailing and a
    // leading record have to be dropped.
    T::savedAt(in + "/rec.dat", join({keptStation, record(1001, 2, 700, 300, 1)}));
    T::savedAt(in + "/shot.dat", join({record(1000, 1, 100, 800, 1), keptShot}));
    std::vector<uint8_t> picks(1000);
    // The bytes wrap at 256, for example index 37 gives 259 - 256 = 3. The pattern runs through
    // all 256 values before it repeats, so lost, moved or converted bytes show up.
    for (size_t i = 0; i < picks.size(); ++i) picks[i] = uint8_t(i * 7);
    T::savedAt(in + "/pick.dat", picks);

    // Filtering picks works on folders alone: the Segy has no file and the dictionary no entries.
    auto segy = std::make_shared<Segy>();
    SegyWidget_GridAnalysis w(segy, std::make_shared<SegyDictionary>());
    w.m_inputPath->m_lePath->setText(QString::fromStdString(in));
    w.m_outputPath->m_lePath->setText(QString::fromStdString(out));
    w.m_binaryGridFile->m_lePath->setText(QString::fromStdString(savedGrid(dir.filePath("grid.bin").toStdString())));
    T::ScriptedAskScope scope;
    w.createFilteredBinary();
    EXPECT_TRUE(scope.ask->boxes().empty());
    EXPECT_EQ(bytesOf(out + "/rec.dat"), keptStation);
    EXPECT_EQ(bytesOf(out + "/shot.dat"), keptShot);
    EXPECT_EQ(bytesOf(out + "/pick.dat"), picks);

    // Input and output are now the same files. "rec.dat" still holds two records and must be read
    // before it is replaced, and "pick.dat" must survive being copied onto itself.
    w.m_outputPath->m_lePath->setText(QString::fromStdString(in));
    w.createFilteredBinary();
    EXPECT_EQ(bytesOf(in + "/rec.dat"), keptStation);
    EXPECT_EQ(bytesOf(in + "/pick.dat"), picks);

    // Pick files shorter than a word, and an empty one, are copied as they are.
    w.m_outputPath->m_lePath->setText(QString::fromStdString(out));
    // The output still holds 1000 bytes from the first run, so the copy has to shorten it to two
    // bytes and then to none.
    for (const std::vector<uint8_t>& few : {std::vector<uint8_t>{7, 0}, std::vector<uint8_t>{}}) {
        T::savedAt(in + "/pick.dat", few);
        w.createFilteredBinary();
        EXPECT_EQ(bytesOf(out + "/pick.dat"), few);
    }
    EXPECT_TRUE(scope.ask->boxes().empty());
}

// ES360: nine-field lines only, several lines of one bin at their mean; the
// corners shown "%0.2f" and written "%d,%d,%0.3f,%0.3f" in corner order.
TEST(SegyGridAnalysis, Es360Corners)
{
    QTemporaryDir dir;
    // X = 100 il + 10 xl, Y = 5 il + 50 xl.
    const std::string listing = dir.filePath("bins.txt").toStdString();
    // The temporary stream closes at the end of this statement, so the listing is complete on disk
    // before the scan. Fields 3 and 6 are inline and crossline, 7 and 8 are X and Y. Bin (10, 20)
    // has two lines with the means 1200 and 1050. The last three lines have eight fields, ten
    // fields and an unreadable X; if one were accepted, inline 99 would move the corners.
    std::ofstream(listing) << "B 1 10 x y 20 1199.0 1049.0 z\n"
                              "B 1 10 x y 20 1201.0 1051.0 z\n"
                              "B 1 10 x y 21 1210.0 1100.0 z\n"
                              "B 1 11 x y 20 1300.0 1055.0 z\n"
                              "B 1 11 x y 21 1310.0 1105.0 z\n"
                              "B 1 99 x y 99 0 0\n"
                              "B 1 99 x y 99 0 0 z z\n"
                              "B 1 99 x y 99 abc 0 z\n";
    const std::string csv = dir.filePath("corners.csv").toStdString();
    T::ScriptedAskScope scope;
    // The answers are used in order: the first dialog gets the listing, the second the output
    // path.
    scope.ask->answers = {{QString::fromStdString(listing)}, {QString::fromStdString(csv)}};
    SegyWidget_GridAnalysis w(std::make_shared<Segy>(), std::make_shared<SegyDictionary>());
    EXPECT_EQ(w.m_corners[2][3]->text(), "4");
    w.scan_es360_grid();
    ASSERT_EQ(scope.ask->calls.size(), 2u);
    EXPECT_EQ(scope.ask->calls[0].caption, "Select file");
    EXPECT_EQ(scope.ask->calls[1].caption, "Output csv");
    std::ifstream in(csv);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // The corners run from lowest to highest inline, and within an inline from lowest to highest
    // crossline.
    EXPECT_EQ(lines, (std::vector<std::string>{"10,20,1200.000,1050.000", "10,21,1210.000,1100.000",
                                               "11,20,1300.000,1055.000", "11,21,1310.000,1105.000"}));
    // Each row is a corner with the columns inline, crossline, X and Y, so these checks touch
    // three rows and three columns.
    EXPECT_EQ(w.m_corners[1][1]->text(), "21");
    EXPECT_EQ(w.m_corners[2][2]->text(), "1300.00");
    EXPECT_EQ(w.m_corners[3][3]->text(), "1105.00");
    T::grab(w, "segy_grid_analysis");
}

// "Extract grid...": the open file's post-stack headers give the corners; a
// map without them is reported with the grid's message.
TEST(SegyGridAnalysis, ExtractGrid)
{
    using namespace SegyType;
    // Keys are byte offsets from 0 within the trace header. The 4 by 3 bins have X = 25 il and Y =
    // 40 xl, so corner (3, 7) lies at (75, 280).
    std::vector<SegyWords> traces;
    for (int il = 3; il <= 6; ++il)
        for (int xl = 7; xl <= 9; ++xl) traces.push_back({{188, il}, {192, xl}, {180, 25 * il}, {184, 40 * xl}});
    // No map is passed, so the fixture uses its prestack dictionary, which makes the first scan
    // fail.
    T::OpenSegy file(traces, 2);
    SegyWidget_GridAnalysis w(file.segy, file.dictionary);
    T::ScriptedAskScope scope;
    w.scanHeaders();
    EXPECT_EQ(scope.ask->boxes(), std::vector<std::string>{"Cannot extract grid / Bad header map"});
    // A failed scan leaves the corner edits at their starting values.
    EXPECT_EQ(w.m_corners[0][0]->text(), "1");

    auto map = std::make_shared<SegyDictionary>();
    map->addEntry(Hdr::Trace, Hdr::Inline, 188, Int32, Int32, 0, 0);
    map->addEntry(Hdr::Trace, Hdr::Crossline, 192, Int32, Int32, 0, 0);
    map->addEntry(Hdr::Trace, Hdr::CdpX, 180, Int32, Float64, 0, 0);
    map->addEntry(Hdr::Trace, Hdr::CdpY, 184, Int32, Float64, 0, 0);
    *file.dictionary = *map;
    // The new map was assigned into the dictionary object that the tab already shares, so the same
    // tab finds the entries now.
    w.scanHeaders();
    // Still the one box of the first scan: the second succeeded silently.
    EXPECT_EQ(scope.ask->boxes().size(), 1u);
    const std::vector<QString> expected[4] = {
        {"3", "7", "75.00", "280.00"}, {"3", "9", "75.00", "360.00"}, {"6", "7", "150.00", "280.00"},
        {"6", "9", "150.00", "360.00"}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(w.m_corners[r][c]->text(), expected[r][size_t(c)]) << r << " " << c;
}
