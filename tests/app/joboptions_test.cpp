// The options a job class declares, checked by the launcher before the run:
// a record with a value that does not read as its kind or lies outside its
// range ends "Failed" naming the key and what it takes, and nothing of the
// data root is written. Once as the program runs a working record ("velmora
// SingleCPU" on a survey that imports or solves), and once for every
// declared option of every class of the program's table, through the
// launcher in this process.
#include "app/jobclasses.h"
#include "app/torchmodule.h"
#include "data/Job/job_launch.h"
#include "data/Job/jobclasstable.h"
#include "data/Job/joboptions.h"
#include "tests/app/jobrun_testing.h"
#include "tests/app/programhome.h"
#include "tests/data/Job/Import/segy_import_testing.h"
#include "tests/data/Job/delaytime_survey.h"
#include "tests/data/Job/flow_testing.h"
#include "tests/data/Job/job_testsupport.h"
#include "tests/tools/foldersnapshot.h"
#include "tests/tools/setup_saves.h"
#include "tests/tools/testsupport.h"

#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// The limits as a refusal names them.
std::string limit(double v) { return format_c("%.12g", v); }

// What a refusal of the option must say: its key and, for a number or a
// count, both ends of its range (a number of any size: that it must be
// finite).
void expectNamed(const std::string& comment, const JobOption& option)
{
    EXPECT_NE(comment.find("\"" + option.key + "\""), std::string::npos) << comment;
    const bool openBelow = option.minimum <= -std::numeric_limits<double>::max();
    const bool openAbove = option.maximum >= std::numeric_limits<double>::max();
    if (openBelow && openAbove && option.kind == JobOption::Kind::Number)
        EXPECT_NE(comment.find("takes a finite number"), std::string::npos) << comment;
    else if (openAbove && option.kind == JobOption::Kind::Number)
        EXPECT_NE(comment.find("takes a number of at least " + limit(option.minimum)), std::string::npos) << comment;
    else if (openBelow && option.kind == JobOption::Kind::Number)
        EXPECT_NE(comment.find("takes a number of at most " + limit(option.maximum)), std::string::npos) << comment;
    else if (option.kind == JobOption::Kind::Number || option.kind == JobOption::Kind::Count) {
        EXPECT_NE(comment.find(limit(option.minimum)), std::string::npos) << comment;
        EXPECT_NE(comment.find(limit(option.maximum)), std::string::npos) << comment;
    } else if (option.kind == JobOption::Kind::Flag) {
        EXPECT_NE(comment.find("takes \"1\" (on) or \"0\" (off)"), std::string::npos) << comment;
    } else if (option.kind == JobOption::Kind::Choice) {
        for (const std::string& choice : option.choices)
            EXPECT_NE(comment.find("\"" + choice + "\""), std::string::npos) << comment;
    }
}

// A hostile value of an option: a text, or the key left out.
struct Hostile {
    std::string text;
    bool absent = false;
};

// The hostile values of an option: for a number, texts that are no number
// and a number just outside each end of a bounded range; for a name, each
// name the project's name check refuses; for a required path or list, none
// (and an empty one); for a path that must exist, one that does not; for
// an output, a relative path and a place among the data root's own files
// (the merge "Line1" the sweep builds).
std::vector<Hostile> hostileValues(const JobOption& option)
{
    std::vector<Hostile> values;
    switch (option.kind) {
    case JobOption::Kind::Number:
    case JobOption::Kind::Count:
    case JobOption::Kind::Choice: {
        for (const char* text : {"abc", "", "nan", "inf"}) values.push_back({text});
        const bool count = option.kind == JobOption::Kind::Count;
        if (option.kind == JobOption::Kind::Choice) {
            values.push_back({std::to_string(option.choices.size())});
            values.push_back({"-1"});
        }
        else {
            if (option.minimum > -std::numeric_limits<double>::max())
                values.push_back({format_shortest_c(option.minimum - (count ? 1.0 : 0.5))});
            if (option.maximum < std::numeric_limits<double>::max())
                values.push_back({format_shortest_c(option.maximum + (count ? 1.0 : 0.5))});
        }
        break;
    }
    case JobOption::Kind::Flag:
        // What a check box never writes, the spellings of other programs
        // included.
        for (const char* text : {"abc", "", "yes", "true", "5abc", "2", "-1", " 1", "01"}) values.push_back({text});
        break;
    case JobOption::Kind::Name:
        for (const std::string& text : {std::string(), std::string(" "), std::string("."), std::string(".."),
                                        std::string("a/b"), std::string("a\\b"), std::string("a:b"),
                                        std::string(" x"), std::string("x "), std::string("a\x01" "b"),
                                        std::string("a\x7f"), std::string(300, 'n')})
            values.push_back({text});
        if (option.required) values.push_back({"", true});
        break;
    case JobOption::Kind::Path:
        if (option.required)
            for (const char* text : {"", "  "}) values.push_back({text});
        if (option.required) values.push_back({"", true});
        if (option.mustExist) values.push_back({"/nonexistent/JobOptions_NoSuchFile"});
        if (option.output != JobOption::Output::None) {
            const std::string merge = VelmoraAppData::instance().velmoraPath().text() + "/Merges/Line1";
            values.push_back({"out"});
            values.push_back({option.output == JobOption::Output::Folder ? merge : merge + "/Description.file"});
        }
        break;
    case JobOption::Kind::List:
        if (option.required) values = {{"", false}, {"", true}};
        break;
    case JobOption::Kind::Child:
    case JobOption::Kind::Part:
    case JobOption::Kind::Ignored: break;
    }
    return values;
}

}  // namespace

// Records that do their work as they stand, each with one option made
// hostile: the run is refused before it opens a file. A refused name says
// the name check's reason, in the job's result; the merge name, which the
// launcher checks for every job, the same way.
TEST(JobOptionsProgram, AWorkingRecordWithOneHostileOptionEndsFailedNamingItAndWritesNothing)
{
    jobClasses_register();
    struct Row {
        const char* className;
        const char* key;
        std::string value;
        // Builds what the record works on in the data root (and beside it);
        // answers the record.
        std::function<std::shared_ptr<DataStore>(ProgramHome&)> prepare;
    };
    const auto segyImport = [](ProgramHome& home) {
        const std::string input = home.home() + "/input";
        VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(input)));
        const std::vector<std::string> files{writeSurvey(input + "/f.sgy", 10, 2, 6)};
        return importRecord(home.root(), files, writeDictionary(input + "/survey.dict"));
    };
    // The same with the user's gather order on, which its header table
    // follows.
    const auto segyUserSort = [segyImport](ProgramHome& home) {
        auto record = segyImport(home);
        record->value_set("radUserSort", "1");
        return record;
    };
    const auto delayTime = [](const char* className) {
        return [className](ProgramHome& home) {
            DelayTimeSurvey survey;
            survey.build(home.root());
            return survey.jobRecord(className, home.root());
        };
    };
    const auto synthetic2D = [](ProgramHome& home) {
        auto record = std::make_shared<DataStore>();
        record->value_set(JobInfo::ClassName, "SyntheticExport_2D");
        // The survey is written beside the data root, not among its files.
        const std::string out = home.home() + "/synthetic";
        VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(out)));
        record->value_set("fs", out);
        record->value_set("leName", "Synth");
        record->value_set("leLineLength", "4");
        record->value_set("leCountGLI", "1");
        return record;
    };
    // A merge of merges, over a merge that stands in the data root.
    const auto projectMerge = [](ProgramHome& home) {
        SyntheticLine line;
        line.stations = 8;
        line.shots = 2;
        VELMORA_SETUP(buildLineMerge(home.root(), "Line1", line));
        auto record = std::make_shared<DataStore>();
        record->value_set(JobInfo::ClassName, "ProjectMergeJob_Merges");
        record->value_set(Hdr::VelmoraPath, home.root());
        record->value_set(Hdr::Merge_Name, "Both");
        record->stringList_set("Merges", {"Line1, " + home.root()});
        return record;
    };
    const std::vector<Row> rows = {
        {"SegyImportHDF5", "leMergeName", " ", segyImport},
        {"SegyImportHDF5", "leMergeName", "a/b", segyImport},
        {"SegyImportHDF5", "leMergeName", "a\x01" "b", segyImport},
        {"SegyImportHDF5", "Dictionary", "", segyImport},
        {"ProjectMergeJob_Merges", Hdr::Merge_Name, " ", projectMerge},
        {"ProjectMergeJob_Merges", Hdr::Merge_Name, "..", projectMerge},
        {"SyntheticExport_2D", "leName", " x", synthetic2D},
        {"DelayTimeJob_Grid", "Pick_Name", "Pick:User", delayTime("DelayTimeJob_Grid")},
        {"SegyImportHDF5", "leSize", "abc", segyImport},
        {"SegyImportHDF5", "leMaxTime", "1e9", segyImport},
        {"DelayTimeJob_Grid", "leSmoothPercent", "nan", delayTime("DelayTimeJob_Grid")},
        {"DelayTimeJob_Grid", "leMaxAnis", "", delayTime("DelayTimeJob_Grid")},
        {"DelayTimeJob_BigData", "leSmoothPercent", "-5", delayTime("DelayTimeJob_BigData")},
        {"SyntheticExport_2D", "leCountGLI", "abc", synthetic2D},
        {"SegyImportHDF5", "comboUserSort", "a/b", segyUserSort},
        {"SegyImportHDF5", "comboUserSort", "Offset", segyUserSort},
        {"SegyImportHDF5", "DatasetName", "a/b", segyImport},
        {"SegyImportHDF5", "MergeName", "..", segyImport},
        {"ProjectMergeJob_Merges", "Units", "Yards", projectMerge},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.className) + " " + row.key + "=\"" + name_printable(row.value) + "\"");
        const JobOptions* declared = JobClassTable::instance().options(row.className);
        ASSERT_NE(declared, nullptr);
        const bool merge = row.key == std::string(Hdr::Merge_Name);
        const JobOption* option = declared->find(row.key);
        ASSERT_TRUE(option || merge);

        ProgramHome home;
        const std::shared_ptr<DataStore> record = row.prepare(home);
        record->value_set(row.key, row.value);
        home.record_save(record);
        const auto before = folderChecksums(home.root());
        const JobRun run = Tarnwick::Test::runJob(home, record);
        EXPECT_EQ(run.result, "Failed") << run.output;
        EXPECT_EQ(run.exitCode, ErrorReporter::kExitCode) << run.output;
        EXPECT_FALSE(run.comments.empty()) << run.output;
        if (!run.comments.empty() && option) expectNamed(run.comments.back(), *option);
        if (!run.comments.empty() && merge)
            EXPECT_NE(run.comments.back().find("refused merge name"), std::string::npos) << run.comments.back();
        if (!run.comments.empty() && (merge || option->kind == JobOption::Kind::Name))
            EXPECT_NE(run.comments.back().find(": Names may "), std::string::npos) << run.comments.back();
        EXPECT_EQ(changedBesidesTheRun(before, folderChecksums(home.root())), std::vector<std::string>());
    }
}

// Every class of the program's table that declares its options, every
// option it declares, every hostile value: "Failed" naming the key (a name
// with the reason of the name check), nothing written, and the launcher's
// exit code. The record holds a fitting value of every other option the
// job cannot do without. The classes are swept in shards (every
// kOptionShards-th class of the table), one test each, so that the shards
// run side by side and none takes long on a loaded machine.
constexpr int kOptionShards = 6;
class JobOptionsSweep : public testing::TestWithParam<int> {};

TEST_P(JobOptionsSweep, EveryDeclaredOptionOfEveryClassRefusesHostileValues)
{
    jobClasses_register();
    TorchModule::standIns_register(VELMORA_TORCH_MODULE_PATH);
    VelmoraAppData& app = VelmoraAppData::instance();
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string root = app.velmoraPath().text();
    // A merge stands in the data root, so that a run the launcher let
    // through would find work and write.
    SyntheticLine line;
    line.stations = 8;
    line.shots = 2;
    ASSERT_TRUE(buildLineMerge(root, "Line1", line));
    // A file that a fitting path names, outside the data root.
    QTemporaryDir outside;
    const std::string existing = outside.path().toStdString() + "/fitting.txt";
    VELMORA_SETUP(fs.text_save(VelmoraAppData::root_path_of(existing), std::vector<std::string>{"x"}));

    // Gives every required option of `level` but `hostile` a value that fits.
    const auto fit = [&](DataStore& holder, const JobOptions& level, const JobOption& hostile) {
        for (const JobOption& o : level.options()) {
            if (!o.required || o.key == hostile.key) continue;
            if (o.kind == JobOption::Kind::Name) holder.value_set(o.key, "Sweep");
            if (o.kind == JobOption::Kind::Path) holder.value_set(o.key, existing);
            if (o.kind == JobOption::Kind::List) holder.stringList_set(o.key, {existing});
            if (o.kind == JobOption::Kind::Choice) holder.value_set(o.key, o.choices.front());
        }
    };
    // One hostile value of `option` (absent: the key left out), in the record
    // itself or in its child record `child` (an operation's options).
    const auto refused = [&](const std::string& className, const JobOptions& level, const JobOption& declared,
                             const std::string& child, const Hostile& value, const JobOptions* top = nullptr,
                             const JobOption* childOption = nullptr) {
        // A family is refused by the key of its first member.
        JobOption option = declared;
        if (!option.indexedBy.empty()) option.key += "0";
        SCOPED_TRACE(className + " " + (child.empty() ? "" : child + "/") + option.key + "=" +
                     (value.absent ? std::string("(absent)") : "\"" + name_printable(value.text) + "\""));
        auto record = std::make_shared<DataStore>();
        record->value_set(JobInfo::ClassName, className);
        record->value_set(Hdr::VelmoraPath, root);
        record->value_set(Hdr::Merge_Name, "Line1");
        auto holder = record;
        if (!child.empty()) {
            holder = std::make_shared<DataStore>();
            record->tree_set(child, holder);
            // The job's own required options fit, and the flag that has it
            // use the child record is on.
            if (top && childOption) {
                fit(*record, *top, *childOption);
                if (!childOption->onlyWith.empty()) record->value_set(childOption->onlyWith, "1");
            }
        }
        fit(*holder, level, option);
        // The flag that has the job use the option.
        if (!option.onlyWith.empty()) holder->value_set(option.onlyWith, "1");
        if (option.kind == JobOption::Kind::List && !value.absent)
            holder->stringList_set(option.key, {});
        else if (!value.absent)
            holder->value_set(option.key, value.text);
        for (const char* folder : {"JobFiles", "JobDetails"})
            fs.dir_remove(VelmoraAppData::root_path_of(root + "/" + folder));
        VELMORA_SETUP(app.executionData_Save(record));
        const auto before = folderChecksums(root);
        ErrorReporter::instance().resetCount();
        testing::internal::CaptureStdout();
        const int code = Job_Launch().exitCode();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(code, ErrorReporter::kExitCode) << out;

        const std::string jobFiles = app.jobFiles_path_get().text();
        const std::vector<std::string> names = filesIn(jobFiles);
        ASSERT_EQ(names.size(), 1u) << joined(names);
        std::string result;
        std::vector<std::string> comments;
        ASSERT_TRUE(job_summary_outcome(linesOf(jobFiles + "/" + names[0]), result, comments));
        EXPECT_EQ(result, "Failed");
        ASSERT_FALSE(comments.empty());
        expectNamed(comments.back(), option);
        if (option.kind == JobOption::Kind::Name && !value.absent)
            EXPECT_NE(comments.back().find(": Names may "), std::string::npos) << comments.back();
        if (option.output != JobOption::Output::None && value.text.find_first_not_of(' ') != std::string::npos &&
            value.text[0] != '/')
            EXPECT_NE(comments.back().find(": a relative path"), std::string::npos) << comments.back();
        if (option.output != JobOption::Output::None && value.text.find("/Merges/") != std::string::npos)
            EXPECT_NE(comments.back().find("which holds the program's own files"), std::string::npos)
                << comments.back();
        if (!child.empty()) EXPECT_NE(comments.back().find("\"" + child + "\""), std::string::npos);
        EXPECT_EQ(changedBesidesTheRun(before, folderChecksums(root)), std::vector<std::string>());
    };
    int declaring = 0;
    const std::vector<std::string> classNames = JobClassTable::instance().classNames();
    for (size_t c = 0; c < classNames.size(); ++c) {
        const std::string& className = classNames[c];
        const JobOptions* declared = JobClassTable::instance().options(className);
        if (!declared || static_cast<int>(c % kOptionShards) != GetParam()) continue;
        ++declaring;
        for (const JobOption& option : declared->options()) {
            if (option.kind == JobOption::Kind::Child) {
                for (const JobOption& inner : option.child->options())
                    for (const Hostile& value : hostileValues(inner))
                        refused(className, *option.child, inner, option.key, value, declared, &option);
            } else {
                for (const Hostile& value : hostileValues(option)) refused(className, *declared, option, "", value);
            }
        }
    }
    EXPECT_GE(declaring, 1);
}
INSTANTIATE_TEST_SUITE_P(Shards, JobOptionsSweep, testing::Range(0, kOptionShards));

// A value inside its range, and blanks around it, pass; a key the record
// does not hold takes its default, unless the option is required; an option
// whose flag is off is neither checked nor used.
TEST(JobOptions, ReadsTheCheckedValueOrTheDefaultAndSkipsAnOptionWhoseFlagIsOff)
{
    const JobOptions declared{
        JobOption::number("size", 100.0, 1.0, 1000.0),
        JobOption::count("digi", 4, 2, 8),
        JobOption::count("low", 0, 0, 20000).when("chkLow"),
        JobOption::choice("mode", "0", {"0", "1", "2"}),
        JobOption::path("file", true),
    };
    DataStore record;
    EXPECT_EQ(declared.refusal(record), "option \"file\" is missing: takes a file or folder");
    record.value_set("file", "/data/a.sgy");
    EXPECT_EQ(declared.refusal(record), "");
    EXPECT_EQ(declared.number(record, "size"), 100.0);
    EXPECT_EQ(declared.count(record, "digi"), 4);

    record.value_set("size", " 12.5 ");
    record.value_set("digi", "8");
    record.value_set("low", "abc");
    EXPECT_EQ(declared.refusal(record), "");
    EXPECT_EQ(declared.number(record, "size"), 12.5);
    EXPECT_EQ(declared.count(record, "digi"), 8);
    EXPECT_EQ(declared.count(record, "low"), 0);
    record.value_set("chkLow", "1");
    EXPECT_EQ(declared.refusal(record), "option \"low\" = \"abc\": takes a whole number from 0 to 20000");

    struct Case {
        const char* key;
        const char* value;
        const char* refusal;
    };
    const std::vector<Case> cases = {
        {"size", "12,5", "option \"size\" = \"12,5\": takes a number from 1 to 1000"},
        {"size", "1e999", "option \"size\" = \"1e999\": takes a number from 1 to 1000"},
        {"size", "0.999", "option \"size\" = \"0.999\": takes a number from 1 to 1000"},
        {"digi", "4.0", "option \"digi\" = \"4.0\": takes a whole number from 2 to 8"},
        {"digi", "99999999999999999999",
         "option \"digi\" = \"99999999999999999999\": takes a whole number from 2 to 8"},
        {"mode", "3", "option \"mode\" = \"3\": takes one of \"0\", \"1\", \"2\""},
    };
    for (const Case& c : cases) {
        DataStore one;
        one.value_set("file", "f");
        one.value_set(c.key, c.value);
        EXPECT_EQ(declared.refusal(one), c.refusal);
    }
}

// A name is refused with the project's name check's reason, a required path
// or list that is missing or empty is refused, a path that must exist and
// does not names why; each key of a family below its count is checked as
// the family's option, and the keys beyond the count are not the job's.
TEST(JobOptions, NamesPathsListsAndFamiliesAreRefusedWithTheirReasons)
{
    const JobOptions declared{
        JobOption::name("pickName", true),
        JobOption::name("model", "Pick_User"),
        JobOption::path("dict", false).existing(),
        JobOption::list("Files", true),
        JobOption::count("num_events", 2, 0, 10),
        JobOption::number("list_v", 0.0).indexed("num_events"),
    };
    const auto fitting = [] {
        DataStore r;
        r.value_set("pickName", "Pick_User");
        r.stringList_set("Files", {"a.sgy"});
        return r;
    };
    DataStore record = fitting();
    EXPECT_EQ(declared.refusal(record), "");
    EXPECT_EQ(declared.text(record, "model"), "Pick_User");
    EXPECT_EQ(declared.list(record, "Files"), std::vector<std::string>{"a.sgy"});

    struct Case {
        std::function<void(DataStore&)> change;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {[](DataStore& r) { r.value_set("pickName", ""); },
         "option \"pickName\" = \"\": takes a name for a file or folder: Names may not be empty"},
        {[](DataStore& r) { r.value_set("pickName", std::string("a\0b", 3)); },
         "option \"pickName\" = \"a\\x00b\": takes a name for a file or folder: Names may not contain / \\ : or "
         "control characters"},
        {[](DataStore& r) { r.value_set("model", "x "); },
         "option \"model\" = \"x \": takes a name for a file or folder: Names may not start or end with a blank"},
        {[](DataStore& r) { r.value_set("dict", "/nonexistent/JobOptions.dict"); },
         "option \"dict\" = \"/nonexistent/JobOptions.dict\": takes an existing file or folder: no such file or "
         "folder"},
        {[](DataStore& r) { r.stringList_set("Files", {}); },
         "option \"Files\" is empty: takes a list of one entry or more"},
        {[](DataStore& r) { r.value_set("list_v1", "abc"); },
         "option \"list_v1\" = \"abc\": takes a finite number"},
        {[](DataStore& r) {
             r.value_set("num_events", "5");
             r.value_set("list_v4", "inf");
         },
         "option \"list_v4\" = \"inf\": takes a finite number"},
    };
    for (const Case& c : cases) {
        DataStore one = fitting();
        c.change(one);
        EXPECT_EQ(declared.refusal(one), c.refusal);
    }
    // Beyond the count, or not written as the family writes its index.
    for (const char* key : {"list_v2", "list_v01", "list_vx"}) {
        DataStore one = fitting();
        one.value_set(key, "abc");
        EXPECT_EQ(declared.refusal(one), "") << key;
    }
    DataStore missing;
    EXPECT_EQ(declared.refusal(missing), "option \"pickName\" is missing: takes a name for a file or folder");
}

// Every option used only while a flag is on hangs on a flag (or a choice
// off at "0") that its class declares, with the state the option assumes
// when the record does not hold it: a text the flag does not take is then
// refused on the flag itself, never read as on or off.
TEST(JobOptionsProgram, EveryOptionUsedWhileAFlagIsOnHangsOnADeclaredFlag)
{
    jobClasses_register();
    const auto check = [](const std::string& where, const JobOptions& level) {
        for (const JobOption& o : level.options()) {
            if (o.onlyWith.empty()) continue;
            SCOPED_TRACE(where + " " + o.key + " while " + o.onlyWith);
            const JobOption* flag = level.find(o.onlyWith);
            ASSERT_NE(flag, nullptr);
            EXPECT_TRUE(flag->kind == JobOption::Kind::Flag ||
                        (flag->kind == JobOption::Kind::Choice &&
                         std::find(flag->choices.begin(), flag->choices.end(), "0") != flag->choices.end()));
            if (flag->hasDefault) EXPECT_EQ(flag->defaultText != "0", o.onlyWithDefault);
        }
    };
    for (const std::string& className : JobClassTable::instance().classNames()) {
        const JobOptions* declared = JobClassTable::instance().options(className);
        if (!declared) continue;
        check(className, *declared);
        for (const JobOption& o : declared->options())
            if (o.kind == JobOption::Kind::Child) check(className + "/" + o.key, *o.child);
    }
}

// Every declared default is a value its option takes: a record that holds
// what the job does when the key is absent (as the job's own record holds it
// once read) is never refused.
TEST(JobOptionsProgram, EveryDeclaredDefaultIsAValueItsOptionTakes)
{
    jobClasses_register();
    const auto check = [](const std::string& where, const JobOptions& level) {
        for (const JobOption& o : level.options())
            if (o.hasDefault) EXPECT_EQ(JobOptions::refusal(o, o.defaultText), "") << where;
    };
    for (const std::string& className : JobClassTable::instance().classNames()) {
        const JobOptions* declared = JobClassTable::instance().options(className);
        if (!declared) continue;
        check(className, *declared);
        for (const JobOption& o : declared->options())
            if (o.kind == JobOption::Kind::Child) check(className + "/" + o.key, *o.child);
    }
}
