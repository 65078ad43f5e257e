// What the launcher refuses of a job's record before the run, by the
// options the job class declares: flags, choices and ranges the job can do,
// and values that other options of the record limit.
#include "data/Job/joboptions.h"
#include "data/Job/jobrecord.h"

#include "tests/data/Job/job_testsupport.h"
#include "tests/tools/setup_saves.h"
#include "tests/tools/testsupport.h"

#include "data/Job/Import/pickexport_xyp_job.h"
#include "data/Job/Import/segyimporthdf5.h"
#include "data/Job/Stack/createstack.h"
#include "data/Job/Import/syntheticexport.h"
#include "data/Job/Import/syntheticexport_2d.h"
#include "data/Job/Import/syntheticreflectors.h"
#include "data/Job/delaytimejob_bigdata.h"
#include "data/Job/executeflow.h"
#include "data/Job/executeflow_cardovane.h"
#include "data/Job/executeflow_shot.h"
#include "data/Job/exportcmptosegy.h"
#include "data/Job/exportsegy.h"
#include "data/Job/exportsegyheaders.h"
#include "data/Job/flow_qc.h"
#include "data/Job/job_base.h"
#include "data/Job/job_launch.h"
#include "data/Job/jobclasstable.h"
#include "data/Job/tracetablemodification.h"
#include "data/Job/Stack/cmpsort.h"
#include "data/Job/tracetablemodjob.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/tools/jobrecord_testing.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// A job that declares one flag and reads one key it does not declare.
class WordJob : public Job_Base {
public:
    static const JobOptions& declaredOptions()
    {
        static const JobOptions options{JobOption::flag("chkDeclared", false)};
        return options;
    }
    void run() override
    {
        recordOf(*this).value_get("Read", "");
        result_success();
    }
    std::string title() override { return "Word test"; }
};

// A job that reads, through its record's view, a key its class does not
// declare.
class UndeclaredReadJob : public Job_Base {
public:
    static const JobOptions& declaredOptions()
    {
        static const JobOptions options{JobOption::count("leCount", 1, 1, 10)};
        return options;
    }
    void run() override
    {
        const JobRecord o(recordOf(*this), declaredOptions());
        if (o.count("leCount") > 0 && o.number("leUndeclared") > 0) result_success();
        else result_success();
    }
    std::string title() override { return "Undeclared read test"; }
};

template <class T>
void registered(const char* className)
{
    if (!JobClassTable::instance().contains(className)) jobClass_add<T>(className, JobOutputs::none());
}

void registerJobs()
{
    registered<PickExport_XYP_Job>("PickExport_XYP_Job");
    registered<ExecuteFlow_Shot>("ExecuteFlow_Shot");
    registered<Flow_QC>("Flow_QC");
    registered<SyntheticReflectors>("SyntheticReflectors");
    registered<ExportSegy>("ExportSegy");
    registered<TraceTableModJob>("TraceTableModJob");
    registered<SyntheticExport>("SyntheticExport");
    registered<SyntheticExport_2D>("SyntheticExport_2D");
    registered<WordJob>("Test_WordJob");
    registered<UndeclaredReadJob>("Test_UndeclaredReadJob");
    registered<ExecuteFlow>("ExecuteFlow");
    registered<SegyImportHDF5>("SegyImportHDF5");
    registered<CreateGeometryStacks>("CreateGeometryStacks");
    registered<DelayTimeJob_BigData>("DelayTimeJob_BigData");
    registered<ExportSegyHeaders>("ExportSegyHeaders");
    registered<ExportCmpToSegy>("ExportCmpToSegy");
    registered<ExecuteFlow_Cardovane>("ExecuteFlow_Cardovane");
    registered<TraceTableModification>("TraceTableModification");
}

// The outcome of one launch: its result and its comments, from its summary.
struct Launched {
    int exitCode = 0;
    std::string result;
    std::vector<std::string> comments;
    std::string output;
    std::vector<std::string> summary;
    std::string lastComment() const { return comments.empty() ? std::string() : comments.back(); }
};

class JobOptionsLaunchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerJobs();
        VelmoraFileSystem& fs = VelmoraFileSystem::instance();
        for (const char* folder : {"JobFiles", "JobDetails", "Merges"})
            fs.dir_remove(VelmoraAppData::instance().velmoraPath().path().child(folder));
        m_existing = m_outside.path().toStdString() + "/fitting.txt";
        VELMORA_SETUP(fs.text_save(VelmoraAppData::root_path_of(m_existing), std::vector<std::string>{"x"}));
    }

    // A record of the class whose required options fit (no merge: a run
    // let through finds no work), with `values` over it.
    std::shared_ptr<DataStore> record(const std::string& className,
                                      const std::map<std::string, std::string>& values)
    {
        auto r = std::make_shared<DataStore>();
        r->value_set(JobInfo::ClassName, className);
        if (const JobOptions* declared = JobClassTable::instance().options(className))
            for (const JobOption& o : declared->options()) {
                if (!o.required) continue;
                if (o.kind == JobOption::Kind::Name) r->value_set(o.key, "Sweep");
                if (o.kind == JobOption::Kind::Path)
                    r->value_set(o.key, o.output == JobOption::Output::File ? m_outside.path().toStdString() + "/out"
                                                                             : m_existing);
                if (o.kind == JobOption::Kind::List) r->stringList_set(o.key, {m_existing});
                if (o.kind == JobOption::Kind::Choice) r->value_set(o.key, o.choices.front());
            }
        for (const auto& [k, v] : values) r->value_set(k, v);
        return r;
    }

    Launched launch(const std::shared_ptr<DataStore>& record)
    {
        VelmoraAppData& app = VelmoraAppData::instance();
        for (const char* folder : {"JobFiles", "JobDetails"})
            VelmoraFileSystem::instance().dir_remove(app.velmoraPath().path().child(folder));
        VELMORA_SETUP(app.executionData_Save(record));
        ErrorReporter::instance().resetCount();
        Launched l;
        testing::internal::CaptureStdout();
        l.exitCode = Job_Launch().exitCode();
        l.output = testing::internal::GetCapturedStdout();
        const std::vector<std::string> names = filesIn(app.jobFiles_path_get().text());
        if (names.size() == 1) {
            l.summary = linesOf(app.jobFiles_path_get().text() + "/" + names[0]);
            static_cast<void>(job_summary_outcome(l.summary, l.result, l.comments));
        }
        return l;
    }

    QTemporaryDir m_outside;
    std::string m_existing;
};

}  // namespace

// A flag takes what a check box writes, "1" or "0", and nothing else; a
// choice takes one of its choices; a number or count the range the job can
// do. Each refusal names the key and what it takes, and the run ends failed
// before the job starts.
TEST_F(JobOptionsLaunchTest, AFlagChoiceOrNumberTheJobCannotDoIsRefusedNamingTheKey)
{
    struct Case {
        const char* className;
        std::map<std::string, std::string> values;
        std::string refusal;
    };
    const std::string flag = "takes \"1\" (on) or \"0\" (off)";
    const std::string name = "takes a name for a file or folder: Names may not contain / \\ : or control characters";
    const std::vector<Case> cases = {
        {"Flow_QC", {{"chk_traces", "abc"}}, "option \"chk_traces\" = \"abc\": " + flag},
        {"Flow_QC", {{"chk_traces", "yes"}}, "option \"chk_traces\" = \"yes\": " + flag},
        {"Flow_QC", {{"chk_shots", "true"}}, "option \"chk_shots\" = \"true\": " + flag},
        {"Flow_QC", {{"chk_stations", "5abc"}}, "option \"chk_stations\" = \"5abc\": " + flag},
        {"Flow_QC", {{"chk_stations", "2"}}, "option \"chk_stations\" = \"2\": " + flag},
        {"Flow_QC", {{"le_window", "-5"}}, "option \"le_window\" = \"-5\": takes a number from 1 to 20000"},
        // A flag that turns other options on is refused itself.
        {"ExportSegy", {{"chk_noise", "on"}}, "option \"chk_noise\" = \"on\": " + flag},
        {"PickExport_XYP_Job", {{"combShotOrRec", "7"}},
         "option \"combShotOrRec\" = \"7\": takes one of \"0\", \"1\""},
        {"PickExport_XYP_Job", {{"combShotOrRec", "-1"}},
         "option \"combShotOrRec\" = \"-1\": takes one of \"0\", \"1\""},
        {"ExecuteFlow_Shot", {{"get_on", "1"}, {"get_num_primary", "-5"}},
         "option \"get_num_primary\" = \"-5\": takes a whole number from 2 to 50"},
        {"ExecuteFlow_Shot", {{"GatherGrouping_Method", "3"}},
         "option \"GatherGrouping_Method\" = \"3\": takes one of \"0\", \"1\", \"2\""},
        {"TraceTableModJob", {{"Polygon_CdpMethod", "-1"}},
         "option \"Polygon_CdpMethod\" = \"-1\": takes one of \"0\", \"1\", \"2\""},
        {"SyntheticReflectors", {{"num_events", "2147483647"}},
         "option \"num_events\" = \"2147483647\": takes a whole number from 0 to 100"},
        {"SyntheticReflectors", {{"num_events", "2"}, {"list_v1", "-3000"}},
         "option \"list_v1\" = \"-3000\": takes a number from 100 to 30000"},
        {"SyntheticReflectors", {{"num_events", "1"}, {"list_v0", "0"}},
         "option \"list_v0\" = \"0\": takes a number from 100 to 30000"},
        {"SyntheticReflectors", {{"list_eta3", "-0.5"}},
         "option \"list_eta3\" = \"-0.5\": takes a number from -0.25 to 1"},
        {"SyntheticReflectors", {{"list_t02", "1e9"}},
         "option \"list_t02\" = \"1e9\": takes a number from 0 to 20000"},
        {"ExportSegy", {{"leMaxSamplesPerTrace", "0"}},
         "option \"leMaxSamplesPerTrace\" = \"0\": takes a whole number from 1 to 10000"},
        // Keys the jobs read that were once read past their declaration.
        {"ExecuteFlow", {{"BinType", "3D"}, {"BinName", "Offsets"}},
         "option \"BinType\" = \"3D\": takes one of \"2D\""},
        {"SegyImportHDF5", {{"cmbUnits", "Yards"}}, "option \"cmbUnits\" = \"Yards\": takes one of \"Feet\", \"Meters\""},
        {"CreateGeometryStacks", {{"ModelType", "Other"}},
         "option \"ModelType\" = \"Other\": takes one of \"DelayTime\", \"VNS\", \"AANS\""},
        {"ExecuteFlow_Shot", {{"Plane", "CMP"}}, "option \"Plane\" = \"CMP\": takes one of \"Shot\", \"Station\""},
        {"DelayTimeJob_BigData", {{"DTA_Analysis", "DTA_Analysis_All"}},
         "option \"DTA_Analysis\" = \"DTA_Analysis_All\": takes one of \"DTA_Analysis_Sequence\", "
         "\"DTA_Analysis_JustDT\", \"DTA_Analysis_JustV\""},
        // The names of columns and headers a job reads, used only where its
        // choice turns them on.
        {"ExportSegy", {{"cmb_shot_col", "a/b"}}, "option \"cmb_shot_col\" = \"a/b\": " + name},
        {"ExportSegyHeaders", {{"c2", "Pick:1"}}, "option \"c2\" = \"Pick:1\": " + name},
        {"ExportCmpToSegy", {{"sort", "../x"}}, "option \"sort\" = \"../x\": " + name},
        {"ExecuteFlow_Shot", {{"GatherGrouping_Method", "1"}, {"GatherGrouping_Table", "Trace/x"}},
         "option \"GatherGrouping_Table\" = \"Trace/x\": " + name},
        {"ExecuteFlow_Cardovane", {{"GatherGrouping_Method", "2"}, {"GatherGrouping_Column", "a\\b"}},
         "option \"GatherGrouping_Column\" = \"a\\b\": " + name},
        {"TraceTableModification", {{"ModelName_DelayTime", "a/b"}},
         "option \"ModelName_DelayTime\" = \"a/b\": " + name},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className + std::string(" ") + c.refusal);
        const Launched l = launch(record(c.className, c.values));
        EXPECT_EQ(l.exitCode, ErrorReporter::kExitCode) << l.output;
        EXPECT_EQ(l.result, "Failed") << l.output;
        EXPECT_EQ(l.lastComment(), "Job_Launch: refused " + c.refusal) << l.output;
    }
}

// Read through the declaration, a flag is on for "1" only and takes its
// default when absent; an option used only while a flag is on is checked
// only then; a record run without the launcher's check never turns a flag
// on from a text it does not take.
TEST(JobOptionsFlags, AFlagIsOnForOneOnlyAndItsDefaultWhenAbsent)
{
    const JobOptions declared{
        JobOption::flag("chkOn", true),
        JobOption::flag("chkOff", false),
        JobOption::number("leNoise", 0.5, 0.01, 10.0).when("chkOff"),
        JobOption::choice("Method", "0", {"0", "1", "2"}),
        JobOption::number("MinOffset", 0.0, 0.0, 100.0).when("Method"),
    };
    DataStore record;
    EXPECT_EQ(declared.refusal(record), "");
    EXPECT_TRUE(declared.flag(record, "chkOn"));
    EXPECT_FALSE(declared.flag(record, "chkOff"));

    struct Case {
        std::map<std::string, std::string> values;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {{{"chkOn", "0"}, {"chkOff", "1"}}, ""},
        {{{"leNoise", "abc"}}, ""},
        {{{"chkOff", "1"}, {"leNoise", "abc"}}, "option \"leNoise\" = \"abc\": takes a number from 0.01 to 10"},
        {{{"MinOffset", "-1"}}, ""},
        {{{"Method", "2"}, {"MinOffset", "-1"}}, "option \"MinOffset\" = \"-1\": takes a number from 0 to 100"},
        {{{"chkOn", ""}}, "option \"chkOn\" = \"\": takes \"1\" (on) or \"0\" (off)"},
        {{{"chkOn", " 1"}}, "option \"chkOn\" = \" 1\": takes \"1\" (on) or \"0\" (off)"},
    };
    for (const Case& c : cases) {
        DataStore one;
        for (const auto& [k, v] : c.values) one.value_set(k, v);
        EXPECT_EQ(declared.refusal(one), c.refusal);
    }

    // Unchecked, a text the flag does not take reads as its default.
    for (const char* text : {"5abc", "yes", "2"}) {
        DataStore unchecked;
        unchecked.value_set("chkOff", text);
        unchecked.value_set("chkOn", text);
        Reports reports;
        EXPECT_FALSE(declared.flag(unchecked, "chkOff")) << text;
        EXPECT_TRUE(declared.flag(unchecked, "chkOn")) << text;
    }
}

// A number whose window hangs on another option (a layer faster than the
// one above it, a refractor below the one above it) is refused outside
// that window naming both keys, the window following a value the record
// leaves to the job; it is never moved into the window without a word.
TEST_F(JobOptionsLaunchTest, ANumberOutsideTheWindowAnotherOptionGivesItIsRefusedNamingBoth)
{
    struct Case {
        const char* className;
        std::map<std::string, std::string> values;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"SyntheticExport", {{"leV0_Min", "2000"}, {"leV0_Max", "1000"}},
         "option \"leV0_Max\" = \"1000\": takes a number from 2000 to 5000 while \"leV0_Min\" is 2000"},
        {"SyntheticExport_2D", {{"leV0", "4000"}, {"leV1", "1800"}},
         "option \"leV1\" = \"1800\": takes a number from 4100 to 6000 while \"leV0\" is 4000"},
        // The layer above is the job's own (absent: 500 above the one
        // above that).
        {"SyntheticExport", {{"leV0_Min", "1000"}, {"leV2", "1000"}},
         "option \"leV2\" = \"1000\": takes a number from 1600.0001 to 3500.0001 while \"leV1\" is 1500.0001"},
        {"SyntheticExport_2D", {{"leSurfaceElev", "1500"}, {"leSurfaceSineAmp", "50"}, {"leZ1", "1445"}},
         "option \"leZ1\" = \"1445\": takes a number from 1050 to 1440 while \"leSurfaceElev\" less "
         "\"leSurfaceSineAmp\" is 1450"},
        {"SyntheticExport_2D", {{"leZ1", "1400"}, {"leZ2", "1395"}},
         "option \"leZ2\" = \"1395\": takes a number from 600 to 1390 while \"leZ1\" is 1400"},
        // An offset window that keeps no trace, while a method uses it.
        {"TraceTableModJob", {{"Offset_Method", "1"}, {"MinOffset", "5000"}, {"MaxOffset", "100"}},
         "option \"MaxOffset\" = \"100\": takes a number from 5000 to 100000 while \"MinOffset\" is 5000"},
        {"TraceTableModification", {{"Offset_Method", "2"}, {"MinOffset", "300"}, {"MaxOffset", "299.5"}},
         "option \"MaxOffset\" = \"299.5\": takes a number from 300 to 100000 while \"MinOffset\" is 300"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className + std::string(" ") + c.refusal);
        const Launched l = launch(record(c.className, c.values));
        EXPECT_EQ(l.result, "Failed") << l.output;
        EXPECT_EQ(l.lastComment(), "Job_Launch: refused " + c.refusal) << l.output;
    }

    // Inside its window a value is the job's as typed.
    const JobOptions& declared = SyntheticExport_2D::declaredOptions();
    DataStore fits;
    fits.value_set("leV0", "4000");
    fits.value_set("leV1", "4100");
    fits.value_set("leV2", "6100");
    EXPECT_EQ(declared.refusal(fits).find("leV"), std::string::npos) << declared.refusal(fits);
    EXPECT_EQ(declared.placed(fits, "leV1"), 4100.0);
    EXPECT_EQ(declared.placed(fits, "leV2"), 6100.0);
    EXPECT_EQ(declared.placed(fits, "leV3"), 6600.0);
    // Run without the launcher's check, the value placed is reported.
    DataStore unchecked = fits;
    unchecked.value_set("leV1", "1800");
    Reports reports;
    EXPECT_EQ(declared.placed(unchecked, "leV1"), 4100.0);
    EXPECT_TRUE(reports.any("\"leV1\" = 1800 placed at 4100")) << joined(reports.messages());

    // An offset window no method uses is neither checked nor used.
    DataStore off;
    off.value_set("Offset_Method", "0");
    off.value_set("MinOffset", "5000");
    off.value_set("MaxOffset", "100");
    EXPECT_EQ(TraceTableModJob::declaredOptions().refusal(off), "");

    // The CMP sort's offsets: a maximum below the minimum keeps no trace.
    DataStore sort;
    sort.value_set("lename", "near");
    sort.value_set("leminoff", "3000");
    sort.value_set("lemaxoff", "100");
    EXPECT_EQ(CMPSort::declaredOptions().refusal(sort),
              "option \"lemaxoff\" = \"100\": takes a number from 3000 to 100000 while \"leminoff\" is 3000");
    sort.value_set("lemaxoff", "3000");
    EXPECT_EQ(CMPSort::declaredOptions().refusal(sort), "");
}

// A value that holds a NUL byte is never run cut short at it: the launcher
// refuses it naming the key, in the record itself, in a string list, or in
// a child record, before the declaration is asked.
TEST_F(JobOptionsLaunchTest, AValueHoldingANulByteIsRefusedNamingTheKeyNotCut)
{
    struct Case {
        const char* what;
        std::function<void(DataStore&)> change;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"a declared number", [](DataStore& r) { r.value_set("le_window", std::string("10\0" "0", 4)); },
         "option \"le_window\": its value holds a NUL byte"},
        {"a key no job reads", [](DataStore& r) { r.value_set("Comment", std::string("a\0b", 3)); },
         "option \"Comment\": its value holds a NUL byte"},
        {"a list entry", [](DataStore& r) { r.stringList_set("Files", {"x", std::string("/a\0/b", 5)}); },
         "option \"Files\": its value holds a NUL byte"},
        {"a child record",
         [](DataStore& r) {
             auto child = std::make_shared<DataStore>();
             child->value_set("Pick_From", std::string("Pick_User\0x", 11));
             r.tree_set("PickCopy", child);
         },
         "in \"PickCopy\", option \"Pick_From\": its value holds a NUL byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::shared_ptr<DataStore> r = record("Flow_QC", {});
        c.change(*r);
        const Launched l = launch(r);
        EXPECT_EQ(l.result, "Failed") << l.output;
        EXPECT_EQ(l.lastComment(), "Job_Launch: refused " + c.refusal) << l.output;
    }
    // Zero bytes that only pad a text out are no part of it.
    const std::shared_ptr<DataStore> padded = record("Flow_QC", {{"le_window", std::string("100\0\0", 5)}});
    const Launched l = launch(padded);
    EXPECT_EQ(l.lastComment().find("NUL"), std::string::npos) << l.lastComment();
}

namespace {

// A record's number reads as the windows read a typed one: decimal digits,
// a sign, a point and an exponent, blanks around it aside; no hexadecimal,
// no infinity, nothing after it.
void expectNumbersReadAsTyped()
{
    const JobOptions declared{
        JobOption::number("size", 1.0, -1000.0, 1000.0),
        JobOption::count("count", 1, -1000, 1000),
    };
    struct Case {
        const char* key;
        std::string text;
        bool fits;
        double value;
    };
    const std::vector<Case> cases = {
        {"size", "12.5", true, 12.5},   {"size", " -3\t", true, -3.0}, {"size", "+5", true, 5.0},
        {"size", ".5", true, 0.5},      {"size", "5.", true, 5.0},     {"size", "1e2", true, 100.0},
        {"size", "0x10", false, 0},     {"size", "0x1p3", false, 0},   {"size", "1e", false, 0},
        {"size", "--1", false, 0},      {"size", "infinity", false, 0}, {"size", "nan", false, 0},
        {"size", ".", false, 0},        {"size", "1 2", false, 0},     {"count", "16", true, 16},
        {"count", "0x10", false, 0},    {"count", "1e2", false, 0},    {"count", "+7", true, 7},
        {"count", "4.0", false, 0},     {"count", std::string("7\0", 2), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " \"" + c.text + "\"");
        DataStore r;
        r.value_set(c.key, c.text);
        EXPECT_EQ(declared.refusal(r).empty(), c.fits) << declared.refusal(r);
        if (c.fits) {
            EXPECT_EQ(std::string(c.key) == "size" ? declared.number(r, c.key)
                                                   : static_cast<double>(declared.count(r, c.key)),
                      c.value);
        }
    }
}

}  // namespace

TEST(JobOptionsNumbers, ANumberReadsAsAWindowReadsATypedOne) { expectNumbersReadAsTyped(); }

// The same in a process whose numbers are written with a decimal comma.
TEST(JobOptionsNumbers, ANumberReadsTheSameUnderAGermanLocale)
{
    expectPassesUnderGermanLocale("JobOptionsNumbersChild.UnderAGermanLocale");
}

TEST(JobOptionsNumbersChild, UnderAGermanLocale)
{
    if (!isChild()) GTEST_SKIP() << "run by another test";
    ASSERT_TRUE(germanNumbersInForce());
    expectNumbersReadAsTyped();
    DataStore r;
    r.value_set("size", "12,5");
    EXPECT_NE(JobOptions{JobOption::number("size", 1.0, 0.0, 100.0)}.refusal(r), "");
}

// A key the class neither declares nor its job reads, far from every key it
// declares (another job's, an older version's), is named in the run's
// summary, once, without changing its result or its comments; declared
// keys, keys the job read and those every record carries are not.
TEST_F(JobOptionsLaunchTest, AKeyTheJobNeitherDeclaresNorReadsIsNamedInTheSummary)
{
    struct Case {
        const char* what;
        std::map<std::string, std::string> values;
        std::vector<std::string> lists;
        std::string word;  // empty: no word
        std::vector<std::string> trees = {};
        std::vector<std::string> parts = {};
    };
    const std::vector<Case> cases = {
        {"declared and read keys", {{"chkDeclared", "1"}, {"Read", "x"}, {"User", "u"}}, {}, ""},
        {"a child record and a part the job has none of", {}, {},
         "the record holds keys this job neither declares nor reads: \"PickShfit\", \"Stream\"", {"PickShfit"},
         {"Stream"}},
        {"another job's flag", {{"chkDeclared", "1"}, {"chkOtherJob", "1"}}, {},
         "the record holds a key this job neither declares nor reads: \"chkOtherJob\""},
        {"a value and a list", {{"Reed", "x"}}, {"Filez"},
         "the record holds keys this job neither declares nor reads: \"Reed\", \"Filez\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::shared_ptr<DataStore> r = record("Test_WordJob", c.values);
        for (const std::string& list : c.lists) r->stringList_set(list, {"a"});
        for (const std::string& tree : c.trees) r->tree_set(tree, std::make_shared<DataStore>());
        for (const std::string& part : c.parts) r->buffer_set(part, std::make_shared<Buffer>(8));
        const Launched l = launch(r);
        EXPECT_EQ(l.result, "Success") << l.output;
        EXPECT_EQ(l.comments, std::vector<std::string>());
        std::vector<std::string> words;
        for (const std::string& line : l.summary)
            if (line.find("neither declares nor reads") != std::string::npos) words.push_back(line);
        EXPECT_EQ(words, c.word.empty() ? std::vector<std::string>() : std::vector<std::string>{"Note: " + c.word});
    }
}

// A trace-table operation's child record is checked as the job's own
// options are, whichever operation it is.
TEST_F(JobOptionsLaunchTest, EveryTraceTableOperationIsCheckedByItsDeclaration)
{
    struct Case {
        const char* child;
        const char* key;
        const char* value;
        std::string takes;
    };
    const std::string name = "takes a name for a file or folder: Names may not contain / \\ : or control characters";
    const std::vector<Case> cases = {
        {"PickCopy", "Pick_To", "a/b", name},
        {"PickKill", "Pick", "a:b", name},
        {"PickFold", "Name", "x\\y", name},
        {"PickShift", "chk_sht", "yes", "takes \"1\" (on) or \"0\" (off)"},
        {"PickShift", "le_shift", "1e12", "takes a number from -100000000 to 100000000"},
        {"PickKillDelayTimeError", "leError", "2", "takes a number from 4 to 100000"},
        {"PickKillUsingTrend", "MaxError", "abc", "takes a number from 5 to 5000"},
    };
    for (const char* className : {"TraceTableModJob", "TraceTableModification"})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.child) + "/" + c.key);
            const std::shared_ptr<DataStore> r = record(className, {});
            auto child = std::make_shared<DataStore>();
            child->value_set(c.key, c.value);
            r->tree_set(c.child, child);
            const Launched l = launch(r);
            EXPECT_EQ(l.result, "Failed") << l.output;
            EXPECT_EQ(l.lastComment(), "Job_Launch: refused in \"" + std::string(c.child) + "\", option \"" + c.key +
                                           "\" = \"" + c.value + "\": " + c.takes)
                << l.output;
        }
}

// The shape of a record is checked as its values are: an operation held as
// a plain value, or a value held as a child record, is refused naming the
// key; a key inside an operation that the operation does not declare is
// named in the summary as one outside the job's, or refused when it is a
// misspelling of one the operation declares.
TEST_F(JobOptionsLaunchTest, AnOperationIsARecordAndItsUndeclaredKeysAreNamed)
{
    const auto child = [](const std::string& key, const std::string& value) {
        auto c = std::make_shared<DataStore>();
        c->value_set(key, value);
        return c;
    };
    {
        const std::shared_ptr<DataStore> r = record("TraceTableModJob", {{"PickShift", "le_shift=1e12"}});
        const Launched l = launch(r);
        EXPECT_EQ(l.result, "Failed") << l.output;
        EXPECT_EQ(l.lastComment(), "Job_Launch: refused option \"PickShift\" = \"le_shift=1e12\": takes a child "
                                   "record of options, not a value")
            << l.output;
    }
    {
        const std::shared_ptr<DataStore> r = record("TraceTableModJob", {});
        r->tree_set("Offset_Method", child("x", "1"));
        const Launched l = launch(r);
        EXPECT_EQ(l.result, "Failed") << l.output;
        EXPECT_NE(l.lastComment().find("Job_Launch: refused option \"Offset_Method\" is a child record: takes "),
                  std::string::npos)
            << l.lastComment();
    }
    {
        const std::shared_ptr<DataStore> r = record("TraceTableModJob", {});
        r->tree_set("PickShift", child("leOlderOption", "5"));
        const Launched l = launch(r);
        std::vector<std::string> words;
        for (const std::string& line : l.summary)
            if (line.find("neither declares nor reads") != std::string::npos) words.push_back(line);
        EXPECT_EQ(words, std::vector<std::string>{"Note: the record holds a key this job neither declares nor reads: "
                                                  "\"PickShift.leOlderOption\""})
            << l.output;
    }
}

// A key that no option declares but that differs from a declared one in
// letter case only, or by up to two letters left out, added, changed or
// swapped, would run the job on the default in its place: the record is
// refused naming the key meant, also inside an operation's record and
// beside the declared key itself. Another number of a numbered set, and a
// short key two letters from a declared one, are not misspellings.
TEST_F(JobOptionsLaunchTest, AMisspeltKeyIsRefusedNamingTheKeyMeant)
{
    const auto child = [](const std::string& key, const std::string& value) {
        auto c = std::make_shared<DataStore>();
        c->value_set(key, value);
        return c;
    };
    struct Case {
        const char* what;
        const char* className;
        std::map<std::string, std::string> values;
        std::function<void(DataStore&)> more;
        std::string refusal;  // empty: runs
    };
    const auto meant = [](const std::string& key, const std::string& declared) {
        return "Job_Launch: refused key \"" + key + "\" is no option of this job: \"" + declared +
               "\" was probably meant";
    };
    const std::vector<Case> cases = {
        {"a letter added", "SyntheticExport_2D", {{"leShotSpaceing", "50"}}, nullptr,
         meant("leShotSpaceing", "leShotSpacing")},
        {"another case beside the key", "SyntheticExport_2D", {{"leShotSpacing", "10"}, {"LESHOTSPACING", "50"}},
         nullptr, meant("LESHOTSPACING", "leShotSpacing")},
        {"two letters swapped", "Test_WordJob", {{"chkDeclaerd", "1"}}, nullptr, meant("chkDeclaerd", "chkDeclared")},
        {"two letters changed", "Test_WordJob", {{"chkDeclarix", "1"}}, nullptr, meant("chkDeclarix", "chkDeclared")},
        {"an operation's name", "TraceTableModJob", {},
         [&](DataStore& r) { r.tree_set("PickShfit", child("le_shift", "5")); }, meant("PickShfit", "PickShift")},
        {"a key inside an operation", "TraceTableModJob", {},
         [&](DataStore& r) { r.tree_set("PickShift", child("le_shfit", "5")); },
         "Job_Launch: refused in \"PickShift\", key \"le_shfit\" is no option of this job: \"le_shift\" was "
         "probably meant"},
        {"a list", "SegyImportHDF5", {}, [](DataStore& r) { r.stringList_set("files", {"/a.sgy"}); },
         meant("files", "Files")},
        {"three letters changed", "Test_WordJob", {{"chkDecXYZed", "1"}}, nullptr, ""},
        {"a short key", "Test_WordJob", {{"Reed", "x"}}, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::shared_ptr<DataStore> r = record(c.className, c.values);
        if (c.more) c.more(*r);
        const Launched l = launch(r);
        if (c.refusal.empty()) {
            EXPECT_EQ(l.result, "Success") << l.output;
            continue;
        }
        EXPECT_EQ(l.result, "Failed") << l.output;
        EXPECT_EQ(l.lastComment(), c.refusal) << l.output;
    }
    // The numbers of a set and letter case are told apart from misspellings
    // by the declaration alone.
    const JobOptions declared{JobOption::number("leV0", 1.0), JobOption::number("leV1", 1.0),
                              JobOption::count("leCount", 1)};
    const struct {
        const char* key;
        std::string word;
    } keys[] = {{"leV4", ""}, {"LEV1", "\"leV1\""}, {"leV", ""}, {"leCont", "\"leCount\""}};
    for (const auto& k : keys) {
        DataStore r;
        r.value_set(k.key, "1");
        const std::string why = declared.misspelling(r);
        EXPECT_EQ(why.empty(), k.word.empty()) << k.key << ": " << why;
        if (!k.word.empty()) EXPECT_NE(why.find(k.word + " was probably meant"), std::string::npos) << why;
    }
}

// Read through its record's view, a key the class does not declare ends the
// run failed naming the key, whatever the record holds: a job cannot read
// past its declaration and pass.
TEST_F(JobOptionsLaunchTest, AJobReadingAnUndeclaredKeyThroughItsViewEndsFailedNamingIt)
{
    for (const char* held : {"", "5"}) {
        SCOPED_TRACE(held);
        std::map<std::string, std::string> values;
        if (*held) values["leUndeclared"] = held;
        Reports reports;
        const Launched l = launch(record("Test_UndeclaredReadJob", values));
        EXPECT_EQ(l.result, "Failed") << l.output;
        ASSERT_FALSE(l.comments.empty()) << l.output;
        EXPECT_NE(l.comments.front().find("the job read the option \"leUndeclared\", which its class does not declare"),
                  std::string::npos)
            << l.comments.front();
    }
    // A declared child record that the record does not hold reads as empty.
    DataStore record;
    const JobRecord view(record, TraceTableModJob::declaredOptions());
    EXPECT_FALSE(view.child("PickCopy").holds("Pick_To"));
    EXPECT_EQ(view.child("PickShift").number("le_shift"), 0.0);
    Reports reports;
    EXPECT_THROW(view.child("Offset_Method"), std::logic_error);
    // A binary part is had by its declared key only, and is null while the
    // record holds none: asking makes none.
    EXPECT_EQ(view.part("Trend"), nullptr);
    EXPECT_FALSE(record.buffer_exists("Trend"));
    record.buffer_set("Trend", std::make_shared<Buffer>(8));
    ASSERT_NE(view.part("Trend"), nullptr);
    EXPECT_EQ(view.part("Trend")->length(), 8u);
    EXPECT_THROW(view.part("Offset_Method"), std::logic_error);
    EXPECT_THROW(view.part("Stream"), std::logic_error);
}
