/*
 * Checks the files a residual statics job leaves behind, from the exact bytes of one writer to the
 * accuracy of a whole run. The first tests fill a ResidualStatics_Segy by hand and call one
 * writer. Later ones run the job on a small survey and compare its files with the tables, arrays
 * and stacks it still holds in memory, or block one output and count the reports. The last pair
 * writes a line with known statics, runs the job in a child process and measures the recovered
 * statics against the truth.
 */
#include "data/Job/Residual/residualstatics_segy.h"

#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/data/Job/Residual/residual_job.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// The result of text_read is dropped, so a failed read shows only in the lines that come back.
// Callers that index them check the size first or use at(0), which throws on an empty vector.
std::vector<std::string> lines(const std::string& path)
{
    std::vector<std::string> l;
    fs().text_read(VelmoraAppData::root_path_of(path), l, true);
    return l;
}

std::string bytes(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}

// The base set-up has to come first. Tests that call job() or ready() work on this survey; the
// pattern and table tests build their own ResidualStatics_Segy and use just the folder behind
// path().
class OutputsTest : public ResidualJobTest {
protected:
    void SetUp() override
    {
        ResidualJobTest::SetUp();
        survey(surveyTraces());
    }
};

TEST_F(OutputsTest, PatternFilesHoldEachPatternInKeyOrder)
{
    ResidualStatics_Segy j;
    j.m_finishOnDestroy = false;
    j.output_folder = VelmoraAppData::root_path_of(path(""));
    // Pattern 2 goes in before pattern 1, while the expected bytes start with shot 1: the file's
    // order comes from the key and not from the insertion.
    for (const auto& [key, pairs] : std::vector<std::pair<int32_t, std::vector<std::pair<int32_t, int32_t>>>>{
             {2, {{2, 10}}}, {1, {{1, 10}, {1, 11}}}}) {
        auto p = std::make_shared<CMPRS_Pattern>();
        p->Key = key;
        for (const auto& [shot, station] : pairs) {
            p->ShotKeys.push_back(shot);
            p->StationKeys.push_back(station);
        }
        j.ShotPatterns[key] = p;
    }
    j.save_patterns();
    const unsigned char expected[] = {
        0x02, 0, 0, 0,                                                                          // count
        0xFF, 0x64, 0x05, 0, 0xE8, 0x03, 0, 0, 0x01, 0, 0, 0, 0x02, 0, 0, 0,                  // shot 1, 2 pairs
        0x01, 0, 0, 0, 0x0A, 0, 0, 0, 0x01, 0, 0, 0, 0x0B, 0, 0, 0,                          // (1,10) (1,11)
        0xFF, 0x64, 0x05, 0, 0xE8, 0x03, 0, 0, 0x02, 0, 0, 0, 0x01, 0, 0, 0,                  // shot 2, 1 pair
        0x02, 0, 0, 0, 0x0A, 0, 0, 0};                                                        // (2,10)
    EXPECT_EQ(bytes(path("shot.patterns")), std::string(reinterpret_cast<const char*>(expected), sizeof(expected)));
    // No station pattern was added, yet the file is written: it holds the four-byte count alone,
    // which is zero.
    EXPECT_EQ(bytes(path("station.patterns")), std::string("\0\0\0\0", 4));
    EXPECT_TRUE(j.outputs_ok());
}

// Fields are 16 characters wide and right-aligned, so eight of them make a row of 8 * 16 = 128
// characters, and the ninth field of a synthetic job makes it 144. The table has no PointIndex and
// no Statics_NCOR, which come out as 0 and 0.00.
TEST_F(OutputsTest, StaticsTablesAreSixteenCharacterFieldsWithMissingColumnsReadingZero)
{
    struct Case {
        bool synthetic;
        std::string headerEnd, rowEnd;
    };
    const std::string pad(11, ' ');
    // The difference is NCOR minus pilot. Without a Statics_NCOR column that is 0 - 12.345,
    // printed as -12.35; ten blanks and six characters fill the field.
    const std::string difference = std::string(10, ' ') + "-12.35";
    for (const Case& c : {Case{false, "      Difference", difference},
                          Case{true, "      Difference          Actual", difference + "            3.50"}}) {
        ResidualStatics_Segy j;
        j.m_finishOnDestroy = false;
        j.Synthetic = c.synthetic;
        auto t = std::make_shared<Table>("Shot", 1);
        t->putInt32(0, t->column_add("LineNumber", ColumnType::Int32), 7);
        t->putInt32(0, t->column_add("PointNumber", ColumnType::Int32), 1001);
        // A fourth column that is not the point index.
        t->putInt64(0, t->column_add("Other", ColumnType::Int64), 77);
        t->putDouble(0, t->column_add("Easting", ColumnType::Double), 1234.0);
        t->putDouble(0, t->column_add("Northing", ColumnType::Double), -56.0);
        t->putDouble(0, t->column_add("Statics_Pilot", ColumnType::Double), 12.345);
        if (c.synthetic) t->putDouble(0, t->column_add("ActualStatic", ColumnType::Double), 3.5);
        ASSERT_TRUE(j.statics_tables(t, VelmoraAppData::root_path_of(path("shot.txt"))));
        const auto l = lines(path("shot.txt"));
        ASSERT_EQ(l.size(), 2u);
        const std::string header = "      LineNumber     PointNumber      PointIndex         Easting        Northing"
                                   "    Statics_NCOR   Statics_Pilot" +
                                   c.headerEnd;
        EXPECT_EQ(l[0], header);
        EXPECT_EQ(l[1], "               7            1001               0            1234             -56"
                        "            0.00" +
                            pad + "12.35" + c.rowEnd);
        EXPECT_EQ(l[1].size(), c.synthetic ? 144u : 128u);
    }
}

TEST_F(OutputsTest, RunLeavesTablesHistoriesAndFiveStacksThatSegyioReads)
{
    auto j = job({{"leiter", "5"}});
    testing::internal::CaptureStdout();
    j->run();
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(j->info_get("Result"), "Success");
    for (const char* name :
         {"/grid.data", "/grid.csv", "/station_initial.csv", "/shot_initial.csv", "/shot.patterns",
          "/station.patterns", "/final_station.csv", "/final_shot.csv", "/station.txt", "/shot.txt",
          "/xcorr_error_history.txt", "/pilot_error_history.txt", "/history.txt", "/dictionary_stack.segy_csv"})
        EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(out(name)))) << name;
    EXPECT_EQ(lines(out("/grid.csv")).size(), 4u);
    // The loop above checked that the file exists. Without that, this line would also pass for a
    // missing file, because bytes() returns an empty string when it cannot open one.
    EXPECT_EQ(bytes(out("/pilot_error_history.txt")), "");

    const std::string tail = ",NCOR_AvgCorr,Statics_NCOR,NCOR_Count,NCOR_Error,ActualChange,Statics_Pilot,Pilot_Count,"
                             "Pilot_Error";
    const std::string head = lines(out("/final_shot.csv")).at(0);
    ASSERT_GE(head.size(), tail.size());
    EXPECT_EQ(head.substr(head.size() - tail.size()), tail);
    EXPECT_EQ(lines(out("/shot_initial.csv")).at(0).find("Statics_Pilot"), std::string::npos);
    const auto shot = lines(out("/shot.txt"));
    ASSERT_EQ(static_cast<int64_t>(shot.size()), j->ShotTable->row_count() + 1);
    for (int64_t r = 0; r < j->ShotTable->row_count(); ++r) {
        const double p = static_cast<float>(j->ShotArrays[CMPRS_Base::rs1d_pilot_static]->m_data[r]);
        EXPECT_EQ(shot[static_cast<size_t>(r + 1)].substr(96, 16), format_c("%16.2f", p)) << r;
    }

    const auto modified = j->modified();
    for (const char* name :
         {"Statics_NCOR", "NCOR_Count", "NCOR_Error", "Statics_Pilot", "Pilot_Count", "Pilot_Error"})
        EXPECT_NE(std::find(modified.begin(), modified.end(), name), modified.end()) << name;

    const auto x = lines(out("/xcorr_error_history.txt"));
    EXPECT_EQ(std::count_if(x.begin(), x.end(), [](const std::string& l) { return l.rfind("Iter ", 0) == 0; }), 50);
    EXPECT_EQ(std::count_if(x.begin(), x.end(), [](const std::string& l) { return l.rfind("           error ", 0) == 0; }),
              50 * 40);
    const auto h = lines(out("/history.txt"));
    for (const char* prefix : {"Pilot decomposition error: ", "update_pilot_geometry, empty stations = ",
                               "NCOR analysis - total picks: ", "NCOR: NumPairs_SameShot ",
                               "STATICS DIFF: average of (|Pilot - NCOR|) = "})
        EXPECT_TRUE(std::any_of(h.begin(), h.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }))
            << prefix;

    // Six bins, each with a stack trace; read back with segyio.
    int presentBins = 0;
    for (int x0 = 0; x0 < j->NumBinX; ++x0)
        for (int y0 = 0; y0 < j->NumBinY; ++y0)
            presentBins += j->Stacks[CMPRS_Base::rss_raw]->trace_if_present(x0, y0) != nullptr;
    EXPECT_EQ(presentBins, 6);
    const QStringList stacks = QDir(QString::fromStdString(out(""))).entryList({"stack_*.sgy"}, QDir::Files);
    EXPECT_EQ(stacks.size(), 5) << "stacks 5 and 6 are never written";
    // Reads the stacks with a library other than the program's own, so a mistake shared by its
    // writer and reader cannot hide. In each header triple the first two values are the bin
    // numbers and the third is the number of traces stacked there; the last figure printed is the
    // sum of those counts.
    const char* script = R"(
import sys, segyio
for name in sys.argv[1:]:
    with segyio.open(name, ignore_geometry=True) as f:
        h = [(t[181], t[185], t[197]) for t in f.header]
        print(f.tracecount, len(f.samples), int(segyio.tools.dt(f)),
              'Stack generated by Velmora residual statics application' in f.text[0].decode('ascii', 'replace'),
              h[0], h[-1], sum(x[2] for x in h))
)";
    QStringList args{"-c", script};
    for (const char* name : {"raw", "xcorr_statics", "xcorr_all", "pilot_statics", "pilot_all"})
        args << QString::fromStdString(out(std::string("/stack_") + name + ".sgy"));
    QProcess python;
    python.start("/usr/bin/python3", args);
    ASSERT_TRUE(python.waitForFinished(60000));
    const std::string read = python.readAllStandardOutput().toStdString();
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    std::istringstream in(read);
    std::string line;
    int files = 0;
    int fold = 0;
    // The fold comes from the counts in memory and is compared with the sum read from the headers.
    // Bin (2, 2) has 5 traces and the other five bins have 20 between them.
    for (int x0 = 0; x0 < j->NumBinX; ++x0)
        for (int y0 = 0; y0 < j->NumBinY; ++y0) fold += j->BinCounts[0]->get(x0, y0);
    const std::string expected = "6 " + std::to_string(j->NumWindowSamples) + " 4000 True (1, 1, 4) (3, 2, 4) " +
                                 std::to_string(fold);
    while (std::getline(in, line)) {
        ++files;
        EXPECT_EQ(line, expected);
    }
    // Without this count, empty output would pass, since the loop above would compare nothing.
    EXPECT_EQ(files, 5);
    EXPECT_EQ(fold, 25) << "bin (2, 2) holds the far trace";
}

TEST_F(OutputsTest, AStaticsTableThatCannotBeWrittenIsReportedOnceAndFailsTheRun)
{
    // A folder with the table's name makes that table impossible to write while its neighbours
    // still can be, so one output fails in an otherwise complete run.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(out("/shot.txt"))));
    auto j = job({{"leiter", "5"}});
    Reports reports;
    testing::internal::CaptureStdout();
    j->run();
    testing::internal::GetCapturedStdout();
    // One failed table turns the result to Failed but does not stop the run: the message comes
    // exactly once, and the files checked last are written all the same.
    EXPECT_EQ(j->info_get("Result"), "Failed");
    const auto messages = reports.messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "cannot write " + out("/shot.txt")), 1);
    EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(out("/station.txt"))));
    EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(out("/history.txt"))));
    EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(out("/stack_pilot_all.sgy"))));
}

// A grid whose save fails leaves the earlier run's grid.csv as it was, and
// the failure is told once.
TEST_F(OutputsTest, AGridThatCannotBeSavedLeavesTheEarlierGridCsv)
{
    auto j = ready();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(out(""))));
    const std::string earlier = "1,1,0.000,0.000\nthe earlier run's grid\n";
    {
        QFile file(QString::fromStdString(out("/grid.csv")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(earlier.data(), qint64(earlier.size())), qint64(earlier.size()));
    }
    Reports reports;
    {
        // FullDisk lives for the save alone, so the checks after it read the folder under normal
        // conditions.
        FullDisk full;
        j->save_grid();
    }
    EXPECT_EQ(bytes(out("/grid.csv")), earlier);
    const auto messages = reports.messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "cannot write " + out("/grid.csv")), 1);
}

}  // namespace

namespace {

// A 2-D line of 40 shots (every other station point) into 80 stations over a
// flat reflector at 100 ms, CMP-sorted, with random statics within +-12 ms:
// a trace arrives early by the sum of its shot and station statics.
struct LineSurvey {
    std::map<int32_t, double> shot, station;
};

// Each of the 40 shots meets all 80 stations, which gives 3200 traces. The seed is fixed and both
// loops draw from one generator, so swapping them would change the statics.
LineSurvey writeLine(const std::string& segy, const std::string& dictionary)
{
    LineSurvey s;
    std::mt19937 random(20261219);
    std::uniform_real_distribution<double> statics(-12.0, 12.0);
    for (int32_t k = 1; k <= 40; ++k) s.shot[2 * k] = statics(random);
    for (int32_t g = 1; g <= 80; ++g) s.station[g] = statics(random);
    std::vector<CmpTrace> traces;
    // The CMP number is shot plus station and runs from 2 + 1 = 3 to 80 + 80 = 160. With CMP as
    // the outer loop, the traces of a bin lie next to each other in the file, which the job's
    // set-up insists on.
    for (int32_t cmp = 3; cmp <= 160; ++cmp)
        for (const auto& [shot, ss] : s.shot) {
            const int32_t g = cmp - shot;
            if (g < 1 || g > 80) continue;
            // With a shot static of 5 and a station static of -3 the reflection lies at 100 - 5 +
            // 3 = 98 ms.
            traces.push_back({cmp, 1, shot, g, 100.0 - ss - s.station[g]});
        }
    writeSurvey(segy, dictionary, traces);
    return s;
}

// RMS of the estimate's error against the truth (means removed from both)
// and RMS of the truth; field: 1-based field of the fixed-width table.
std::pair<double, double> rmsError(const std::vector<std::string>& table, const std::map<int32_t, double>& truth,
                                   int field)
{
    std::vector<double> est, tru;
    for (size_t i = 1; i < table.size(); ++i) {
        // The point number in the second field links a row to its truth. Rows without one are left
        // out of both vectors, so est and tru stay paired.
        const int32_t point = std::atoi(table[i].substr(16, 16).c_str());
        const auto found = truth.find(point);
        if (found == truth.end()) continue;
        est.push_back(std::atof(table[i].substr(static_cast<size_t>(16 * (field - 1)), 16).c_str()));
        tru.push_back(found->second);
    }
    const auto mean = [](const std::vector<double>& v) {
        double s = 0.0;
        for (double x : v) s += x;
        return v.empty() ? 0.0 : s / static_cast<double>(v.size());
    };
    // Adding a constant to all shot statics and taking it from all station statics leaves the
    // trace times as they are, so the data cannot fix the means. Estimates 3 and 5 against truths
    // 1 and 3 therefore have no error.
    const double me = mean(est), mt = mean(tru);
    double e = 0.0, t = 0.0;
    for (size_t i = 0; i < est.size(); ++i) {
        e += (est[i] - me - tru[i] + mt) * (est[i] - me - tru[i] + mt);
        t += (tru[i] - mt) * (tru[i] - mt);
    }
    // The sums are not divided by the number of points, which lets the caller pool shots and
    // stations with hypot; in a ratio the number would cancel anyway.
    return {std::sqrt(e), std::sqrt(t)};
}

TEST(ResidualEndToEnd, PilotAndNcorRecoverTheStaticsOfAFlatReflectorLine)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString();
    const LineSurvey truth = writeLine(root + "/line.sgy", root + "/line.segy_csv");
    const auto child = runSelf("ResidualEndToEndChild.RunsTheJobWithDefaults", {"RS_ROOT=" + root}, 300000);
    ASSERT_EQ(child.exitCode, 0) << child.output.substr(child.output.size() > 4000 ? child.output.size() - 4000 : 0);
    // Exit code 0 is not enough, because a skipped test or a filter that matches nothing ends with
    // 0 as well. The line with one passed test shows that the job ran.
    ASSERT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos);

    const auto shots = lines(root + "/out/line/shot.txt");
    const auto stations = lines(root + "/out/line/station.txt");
    ASSERT_EQ(shots.size(), 41u);
    ASSERT_EQ(stations.size(), 81u);
    // Fields 7 and 6 are Statics_Pilot and Statics_NCOR. Shots and stations are judged together,
    // so the limit of a quarter applies to their pooled error.
    for (const auto& [field, name] : {std::pair<int, const char*>{7, "pilot"}, {6, "NCOR"}}) {
        const auto s = rmsError(shots, truth.shot, field);
        const auto g = rmsError(stations, truth.station, field);
        const double error = std::hypot(s.first, g.first), size = std::hypot(s.second, g.second);
        std::cout << name << " RMS static error / RMS static: " << error / size << std::endl;
        EXPECT_LT(error, 0.25 * size) << name << " shots " << s.first / s.second << " stations "
                                      << g.first / g.second;
    }
    const auto h = lines(root + "/out/line/history.txt");
    const std::string prefix = "Power ratio, pilot, no offset term: ";
    // Later matches overwrite earlier ones, so the last ratio in the history counts. If no line
    // matches, 0 stays and the check fails.
    double ratio = 0.0;
    for (const auto& l : h)
        if (l.rfind(prefix, 0) == 0) ratio = std::atof(l.substr(prefix.size()).c_str());
    EXPECT_GT(ratio, 1.0);
}

// Works only when the test above starts it and is skipped in a normal run. The record sets just
// the paths, the name and the end of the window; the other options, and the job's pauses, keep
// their defaults.
TEST(ResidualEndToEndChild, RunsTheJobWithDefaults)
{
    if (!isChild()) GTEST_SKIP() << "runs as a child process";
    const std::string root = qgetenv("RS_ROOT").toStdString();
    ResidualStatics_Segy j;
    j.m_finishOnDestroy = false;
    auto o = std::make_shared<DataStore>();
    o->stringList_set("fileWidget", {root + "/line.sgy"});
    o->value_set("dictFile", root + "/line.segy_csv");
    o->value_set("outpath", root + "/out");
    o->value_set("leName", "line");
    // The records are 400 ms long.
    o->value_set("leMaxTime", "400");
    j.record_replace(o);
    // Four workers, so that the run leaves the machine to the other tests.
    j.m_hardwareThreads = [] { return 6u; };
    j.run();
    EXPECT_EQ(j.info_get("Result"), "Success");
}

}  // namespace
