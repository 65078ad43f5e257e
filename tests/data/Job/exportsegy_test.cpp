/*
 * Imports synthetic surveys into merges, exports them again as SEG-Y and checks the files read
 * back. The suite's setup imports "Line" and "Ten" once, and the tests treat both as read-only;
 * the test that damages a dataset imports a merge of its own. record() builds the options from
 * working defaults, run() launches the job with standard output captured, and readAll() or
 * bytesOf() loads the result. The expected headers and samples are computed from the shot, the
 * station and the sample index, so a trace at the wrong place in the file shows as a mismatch.
 */
#include "data/Job/exportsegy.h"

#include "data/Gather/gather.h"
#include "data/Job/Import/segyimporthdf5.h"
#include "data/Seismic/segy.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/Job/Import/segy_import_testing.h"
#include "tests/data/Job/job_testsupport.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// Two merges imported once for all tests: "Line" from three files of 4
// shots x 24 traces (shots 10 .. 21), "Ten" from one file of 10 shots x 4
// traces.
class ExportSegyTest : public ::testing::Test {
protected:
    // The order matters: the folders come first, then the root is registered, and the dictionary
    // is written before import() passes its path on.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        // The root is a subfolder of the temporary folder. The survey files and the exports lie
        // beside it, outside the data the jobs manage.
        s_root = s_dir->path().toStdString() + "/Root";
        VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(s_root)));
        VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(input())));
        registerRoot(s_root);
        s_dictionary = writeDictionary(input() + "/survey.dict");
        std::vector<std::string> files;
        // The first shot of file i is 10 + 4 * i, so the files hold shots 10 to 13, 14 to 17 and
        // 18 to 21: 12 gathers without a gap or a duplicate.
        for (int i = 0; i < 3; ++i)
            files.push_back(writeSurvey(input() + "/line" + std::to_string(i) + ".sgy", 10 + 4 * i, 4, 24));
        import(files, "Line");
        import({writeSurvey(input() + "/ten.sgy", 1, 10, 4)}, "Ten");
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static std::string input() { return s_dir->path().toStdString() + "/input"; }
    // Launches the import and requires its success. A failed ASSERT leaves import() alone; the
    // calling function goes on.
    static void import(const std::vector<std::string>& files, const std::string& merge)
    {
        SegyImportHDF5 job;
        testing::internal::CaptureStdout();
        job.launch(importRecord(s_root, files, s_dictionary, {{"leMergeName", merge}}));
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(job.info_get("Result"), "Success");
    }
    // Entries of values are set last and replace the defaults. The gathers are ordered by the shot
    // column "PointNumber", which the tests rely on when they derive the shot from a trace's
    // index.
    std::shared_ptr<DataStore> record(const std::string& merge, const std::string& out,
                                      const std::map<std::string, std::string>& values = {})
    {
        auto r = std::make_shared<DataStore>();
        r->value_set("Merge_Name", merge);
        r->value_set("VelmoraPath", s_root);
        r->value_set("cmb_shot_col", "PointNumber");
        r->value_set("fsout", out);
        // The dictionary of the import serves the export too, so the headers go back to the bytes
        // they were read from.
        r->value_set("fsdict", s_dictionary);
        for (const auto& [k, v] : values) r->value_set(k, v);
        return r;
    }
    std::string run(ExportSegy& job, const std::shared_ptr<DataStore>& r)
    {
        testing::internal::CaptureStdout();
        job.launch(r);
        return testing::internal::GetCapturedStdout();
    }
    std::string output(const std::string& name) const { return s_dir->path().toStdString() + "/" + name; }
    // Gives a gather without traces when the file is not a valid SEG-Y file, so a failed export
    // shows as a trace count of 0.
    static std::shared_ptr<Gather> readAll(const std::string& path)
    {
        Segy segy;
        segy.setFileName(VelmoraAppData::root_path_of(path));
        auto g = std::make_shared<Gather>();
        if (segy.valid()) segy.readGather(g, surveyDictionary(), true, true, 0, segy.traceCount());
        return g;
    }
    static std::vector<uint8_t> bytesOf(const std::string& path)
    {
        auto b = fs().buffer_read_file(VelmoraAppData::root_path_of(path));
        return std::vector<uint8_t>(b->data(), b->data() + b->length());
    }

    static QTemporaryDir* s_dir;
    static std::string s_root;
    static std::string s_dictionary;
};

QTemporaryDir* ExportSegyTest::s_dir = nullptr;
std::string ExportSegyTest::s_root;
std::string ExportSegyTest::s_dictionary;

}  // namespace

// Imported and exported again, the survey keeps its gathers, its dictionary
// headers and its samples (as many as the file held), within the 16-bit
// codes in which a dataset keeps them (a step of 1/64000 of a trace's range,
// here about 0.003) and the precision of IBM reals.
TEST_F(ExportSegyTest, ASurveyImportedAndExportedIsTheSurvey)
{
    ExportSegy job;
    run(job, record("Line", output("roundtrip.sgy")));
    EXPECT_EQ(job.info_get("Result"), "Success");
    auto g = readAll(output("roundtrip.sgy"));
    // An ASSERT, since the loop below indexes the header lists by trace number: 12 shots of 24
    // traces are 288.
    ASSERT_EQ(g->traceCount(), 12 * 24);
    const auto shotLines = headerValues(*g, "Shot", "LineNumber");
    const auto shots = headerValues(*g, "Shot", "PointNumber");
    const auto shotEastings = headerValues(*g, "Shot", "Easting");
    const auto shotNorthings = headerValues(*g, "Shot", "Northing");
    const auto lines = headerValues(*g, "Station", "LineNumber");
    const auto stations = headerValues(*g, "Station", "PointNumber");
    const auto eastings = headerValues(*g, "Station", "Easting");
    const auto northings = headerValues(*g, "Station", "Northing");
    // One and a half code steps: 200 / 64000 is 0.003125, and with the half step added the
    // tolerance is about 0.0047.
    constexpr float kStep = 200.0f / 64000.0f * 1.5f;
    // The trace loop stops once five mismatches are noted, so a wrong file does not flood the log
    // with 288 traces of 100 samples.
    int bad = 0;
    for (int32_t i = 0; i < g->traceCount() && bad < 5; ++i) {
        const auto u = size_t(i);
        // Traces lie shot by shot with the stations ascending inside a shot. Trace 50 is therefore
        // shot 10 + 50 / 24 = 12 and station 100 + 50 % 24 = 102.
        const int32_t shot = 10 + i / 24;
        const int32_t station = 100 + i % 24;
        const bool same = shotLines[u] == 1 && shots[u] == shot && shotEastings[u] == shotEasting(shot) &&
                          shotNorthings[u] == 5000 && lines[u] == 2 && stations[u] == station &&
                          eastings[u] == stationEasting(station) && northings[u] == 5020;
        if (!same) {
            ++bad;
            ADD_FAILURE() << "trace " << i << ": shot " << shotLines[u] << "/" << shots[u] << " at " << shotEastings[u]
                          << "," << shotNorthings[u] << " station " << lines[u] << "/" << stations[u] << " at "
                          << eastings[u] << "," << northings[u];
        }
        const auto x = samplesOf(*g, i);
        // Has to hold before the loop, which reads x up to index 99.
        ASSERT_EQ(x.size(), 100u) << "the samples the file holds, none invented";
        for (int32_t k = 0; k < 100; ++k) {
            const float want = surveySample(shot, station, k);
            if (std::fabs(x[size_t(k)] - want) > kStep) {
                ++bad;
                ADD_FAILURE() << "trace " << i << " sample " << k << ": " << x[size_t(k)] << " for " << want;
                // One wrong sample is enough to report a trace; the rest of it is skipped.
                break;
            }
        }
    }
}

// Ten gathers over three files: up to five gathers a file, so two files,
// both named as parts of three. The root keeps the point of the folder name.
TEST_F(ExportSegyTest, TheSplitGivesUpToOneMoreThanAThirdOfTheGathersPerFile)
{
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(output("v1.2"))));
    ExportSegy job;
    run(job, record("Ten", output("v1.2/out.sgy"), {{"leFileCount", "3"}}));
    // Compares the names and their order. Two files of five gathers take all ten, so nothing is
    // left for a third, yet "of_3" keeps the number asked for.
    EXPECT_EQ(job.m_written, (std::vector<std::string>{output("v1.2/out_1_of_3.sgy"), output("v1.2/out_2_of_3.sgy")}));
    EXPECT_EQ(readAll(output("v1.2/out_1_of_3.sgy"))->traceCount(), 5 * 4);
    EXPECT_EQ(readAll(output("v1.2/out_2_of_3.sgy"))->traceCount(), 5 * 4);
    EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(output("v1.2/out_3_of_3.sgy"))));
    // A root cut at the point of the folder "v1.2" would end in "v1", and a file of that name
    // would lie beside the folder.
    EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(output("v1.sgy"))));
}

// Noise scales every sample by 1000, noisy traces or not, and is the same on
// every run.
TEST_F(ExportSegyTest, NoiseIsScaledAndRepeatable)
{
    // With 0 percent the run shows the scaling by itself; the two runs at 100 percent are compared
    // with each other and with the first.
    ExportSegy quiet, noisy1, noisy2;
    run(quiet, record("Ten", output("quiet.sgy"), {{"chk_noise", "1"}, {"leNoisePercent", "0"}}));
    run(noisy1, record("Ten", output("noisy1.sgy"), {{"chk_noise", "1"}, {"leNoisePercent", "100"}}));
    run(noisy2, record("Ten", output("noisy2.sgy"), {{"chk_noise", "1"}, {"leNoisePercent", "100"}}));
    auto g = readAll(output("quiet.sgy"));
    ASSERT_EQ(g->traceCount(), 40);
    // A step of 13 takes traces 0, 13, 26 and 39, which belong to shots 1, 4, 7 and 10 and to
    // stations 100, 101, 102 and 103, so each of the four stations is checked once. The tolerance
    // is that of the round trip times 1000, like the samples: about 4.7.
    for (int32_t i = 0; i < g->traceCount(); i += 13) {
        const auto x = samplesOf(*g, i);
        const int32_t shot = 1 + i / 4;
        for (int32_t k = 0; k < 100; k += 7)
            EXPECT_NEAR(x[size_t(k)], 1000.0f * surveySample(shot, 100 + i % 4, k), 200000.0f / 64000.0f * 1.5f)
                << i << " " << k;
    }
    // The comparison covers whole files, headers included, so the noise has to repeat exactly from
    // one job object to the next.
    EXPECT_EQ(bytesOf(output("noisy1.sgy")), bytesOf(output("noisy2.sgy")));
    // Rules out that the two noisy files agree merely because no noise was added.
    EXPECT_NE(bytesOf(output("noisy1.sgy")), bytesOf(output("quiet.sgy")));
}

// Every case must end as "Failed" with an empty m_written and no file at the output's name,
// whether the merge, the root, the file name, the dictionary or the order column is at fault.
TEST_F(ExportSegyTest, WithoutMergeOrFileNameNothingIsWritten)
{
    struct Case {
        const char* label;
        std::string merge, out, root;
        bool dropMerge;
        std::string dictionary;
        std::map<std::string, std::string> values;
    };
    const std::string refusedLine = output("refused.segy_csv");
    // The first line is well formed and the second has "xyz" in the place of the number 73, so one
    // bad line must stop the export even when others can be read. The stream is a temporary and
    // closes at the end of the statement, which puts the text on disk before a job reads it.
    std::ofstream(refusedLine) << "Shot, Easting, 73, Int32, Float64, Coordinate, 0, yes, 0.0, cwdeg\n"
                                  "Shot, Northing, xyz, Int32, Float64, Coordinate, 0, yes, 0.0, cwdeg\n";
    const std::vector<Case> cases = {
        {"no merge name", "Ten", output("a.sgy"), s_root, true, s_dictionary, {}},
        {"unknown merge", "Nine", output("b.sgy"), s_root, false, s_dictionary, {}},
        {"missing root", "Ten", output("c.sgy"), s_root + "/gone", false, s_dictionary, {}},
        {"no file name", "Ten", output(".sgy"), s_root, false, s_dictionary, {}},
        {"blank name", "Ten", "  ", s_root, false, s_dictionary, {}},
        {"no header dictionary", "Ten", output("d.sgy"), s_root, false, output("none.segy_csv"), {}},
        {"a refused dictionary line", "Ten", output("e.sgy"), s_root, false, refusedLine, {}},
        // A column the shot table lacks would order the gathers by nothing.
        {"an order column the table lacks", "Ten", output("f.sgy"), s_root, false, s_dictionary,
         {{"cmb_shot_col", "PointNumbr"}}},
        {"a station order column the table lacks", "Ten", output("g.sgy"), s_root, false, s_dictionary,
         {{"rad_shot", "0"}, {"cmb_station_col", "Nothing"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto r = record(c.merge, c.out);
        r->value_set("VelmoraPath", c.root);
        r->value_set("fsdict", c.dictionary);
        // Applied after the dictionary and the root are set, so a case's own values win.
        for (const auto& [k, v] : c.values) r->value_set(k, v);
        // record() has already set a merge name, so the case without one starts from a new record
        // holding just the root and the output.
        if (c.dropMerge) {
            r = std::make_shared<DataStore>();
            r->value_set("VelmoraPath", c.root);
            r->value_set("fsout", c.out);
        }
        ExportSegy job;
        Reports reports;
        run(job, r);
        EXPECT_EQ(job.info_get("Result"), "Failed");
        EXPECT_TRUE(job.m_written.empty());
        EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(c.out)));
    }
}

// Blanks around the name are trimmed before the extension is cut, and only the last extension
// goes: " /data/out.a.segy" followed by a tab becomes "/data/out.a". A point in a folder name does
// not count. A name with nothing before its point gives an empty root, the "no file name" case of
// the test above.
TEST(ExportSegyNames, TheRootDropsTheLastExtensionOfTheFileName)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/data/v1.2/out.sgy", "/data/v1.2/out"},
        {" /data/out.a.segy\t", "/data/out.a"},
        {"/data/out", "/data/out"},
        {"out.sgy", "out"},
        {"/data/.sgy", ""},
        {"", ""},
    };
    for (const auto& [in, root] : cases) EXPECT_EQ(ExportSegy::file_root(in), root) << "\"" << in << "\"";
}

// A dataset whose trace file is gone is damaged: the export fails naming
// the file, not as an offset filter that kept nothing; an offset filter that keeps nothing says how many gathers it
// emptied; a written export counts its gathers.
TEST_F(ExportSegyTest, MissingGathersAreCountedApartFromTheOffsetFilter)
{
    std::vector<std::string> files{writeSurvey(input() + "/gone.sgy", 40, 4, 24)};
    import(files, "Gone");
    // Removed after the import, so the merge still lists its four shots while the samples they
    // refer to are gone.
    fs().file_remove(VelmoraAppData::root_path_of(s_root + "/Datasets/Velmora_Seismic/segy_import_Gone/ShotGathers.data"));
    // The texts in said are regular expressions. The second case sets an offset limit on the
    // damaged dataset as well, and the missing file must still be the reason given.
    const struct {
        const char* label;
        const char* merge;
        std::map<std::string, std::string> values;
        const char* result;
        const char* said;
    } cases[] = {
        {"every gather missing", "Gone", {}, "Failed",
         R"(ShotGathers\.data is missing; nothing was written)"},
        {"every gather missing, offsets limited", "Gone", {{"leMinOff", "0"}, {"leMaxOff", "1"}}, "Failed",
         R"(ShotGathers\.data is missing; nothing was written)"},
        {"no offset kept", "Ten", {{"leMinOff", "100000"}, {"leMaxOff", "200000"}}, "Failed",
         R"(nothing to do: no Shot gather .* offset requirements: of 10 shot gathers taken, 10 emptied by the offset )"},
        {"written", "Ten", {}, "Success", R"(10 shot gathers taken, 10 written, 0 emptied by the offset requirements$)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ExportSegy job;
        run(job, record(c.merge, output(std::string("missing_") + c.merge + ".sgy"), c.values));
        EXPECT_EQ(job.info_get("Result"), c.result);
        // Joins the comments with line ends. With MultilineOption "$" matches at the end of each
        // line, so a pattern can be anchored to the end of one comment wherever it stands, and
        // ".*" does not run across a line end.
        std::string said;
        for (const auto& line : job.comments()) said += line + "\n";
        EXPECT_TRUE(QRegularExpression(c.said, QRegularExpression::MultilineOption)
                        .match(QString::fromStdString(said))
                        .hasMatch())
            << said;
    }
}
