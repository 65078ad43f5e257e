/*
 * Runs small scripted jobs inside the test process and checks what the job base class tells the
 * outside about them. The tests that read messages open a message log before the job exists, let
 * the job work or die, then ask for this process's messages and compare the record under "JobData"
 * in them. Destroying a job is part of the exercise: it sends a closing status, so several tests
 * put the job in an inner block that ends before the log is read. The remaining tests look at the
 * job's record and at its details file, and a compile-time check guards access to the record.
 */
#include "data/Job/job_base.h"

#include "tests/data/Job/job_testsupport.h"

#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <type_traits>

#include <functional>
#include <map>
#include <set>
#include <thread>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// A job has its record whole only as a constant, whose values cannot be read
// (a read is not const: it notes the key), so that the one way to a value
// is the declared view: a read past the declaration does not compile.
template <class T, class = void>
struct ValueReadable : std::false_type {};
// Chosen only when the value_get call compiles for T; otherwise the substitution fails quietly and
// the false case above stands. T keeps its reference and constness, so a const DataStore& is
// tested as such.
template <class T>
struct ValueReadable<T, std::void_t<decltype(std::declval<T>().value_get(std::string(), std::string()))>>
    : std::true_type {};
// The counter-check: if the probed call were misspelled, the trait would be false for every type
// and the next assertion would hold without proving anything.
static_assert(ValueReadable<Tarnwick::DataStore&>::value);
static_assert(!ValueReadable<decltype(std::declval<Tarnwick::Job_Base&>().record_whole())>::value,
              "a job reads its record's values only through Job_Base::record");

}  // namespace

namespace {

// A job whose work is a function given by the test.
class ScriptedJob : public Job_Base {
public:
    explicit ScriptedJob(std::function<void(Job_Base&)> work = {}) : m_work(std::move(work)) {}
    void run() override
    {
        // Calling an empty std::function throws std::bad_function_call, and a job made without
        // work has one.
        if (m_work) m_work(*this);
    }
    std::string title() override { return "Scripted job"; }

private:
    std::function<void(Job_Base&)> m_work;
};

int64_t ownPid() { return QCoreApplication::applicationPid(); }

// Returns those candidates that the record holds. A key outside the candidates goes unnoticed, so
// a new key has to be added to the caller's list to be checked.
std::set<std::string> valueKeys(DataStore& record, const std::vector<std::string>& candidates)
{
    std::set<std::string> keys;
    for (const auto& key : candidates)
        if (record.value_exists(key)) keys.insert(key);
    return keys;
}

}  // namespace

TEST(Job_Base, AJobNeverLaunchedSendsOnlyItsClosedRecordWhenDestroyed)
{
    MessageLog log;
    ASSERT_TRUE(log.bound());
    { ScriptedJob job; }
    auto messages = log.fromPid(ownPid(), 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(eventOf(*messages[0]), "Event_JobUpdate");
    auto data = messages[0]->tree_get("JobData");
    const std::vector<std::string> all = {"Status", "HostName", "StartDate", "Percent", "ElapsedTime", "PID",
                                          "Type", "Current", "EndDate", "Merge_Name", "ModelName", "JobName",
                                          "ClassName", "Result", "MergeGeometryModified"};
    // Nine of the fifteen candidates are expected; comparing whole sets also proves the other six,
    // such as JobName and Result, absent.
    EXPECT_EQ(valueKeys(*data, all), (std::set<std::string>{"Status", "HostName", "StartDate", "Percent",
                                                            "ElapsedTime", "PID", "Type", "Current", "EndDate"}));
    EXPECT_EQ(data->value_get("Status", ""), "Finished");
    EXPECT_EQ(data->value_get("Percent", ""), "100");
    EXPECT_EQ(data->value_get("Type", ""), "Local");
    // The default "x" tells a stored empty text from a missing key, which would come back as "x".
    EXPECT_EQ(data->value_get("Current", "x"), "");
    EXPECT_EQ(data->value_get("PID", ""), std::to_string(ownPid()));
    EXPECT_TRUE(data->stringList_exists("Comments"));
    EXPECT_FALSE(data->stringList_exists("Modified"));
}

TEST(Job_Base, LaunchNamesTheMergeAndTheLastModelPresent)
{
    struct Case {
        std::map<std::string, std::string> options;
        std::string merge;
        std::string model;  // "-" when absent
    };
    // The last case shows that "last" is not the order of setting: the map hands over AANS,
    // DelayTime, VNS, yet "aans" is expected. Together with the third case this ranks VNS above
    // DelayTime and AANS above both.
    const Case cases[] = {
        {{}, "NA", "-"},
        {{{"Merge_Name", "North"}, {"ModelName_DelayTime", "dt"}}, "North", "dt"},
        {{{"ModelName_DelayTime", "dt"}, {"ModelName_VNS", "vns"}}, "NA", "vns"},
        {{{"ModelName_VNS", "vns"}, {"ModelName_AANS", "aans"}, {"ModelName_DelayTime", "dt"}}, "NA", "aans"},
    };
    for (const Case& c : cases) {
        auto options = std::make_shared<DataStore>();
        for (const auto& [k, v] : c.options) options->value_set(k, v);
        std::map<std::string, std::string> seen;
        ScriptedJob job([&](Job_Base& j) { seen = j.info(); });
        job.launch(options);
        SCOPED_TRACE(c.merge + "/" + c.model);
        EXPECT_EQ(seen["Merge_Name"], c.merge);
        EXPECT_EQ(seen.count("ModelName") ? seen["ModelName"] : "-", c.model);
        EXPECT_EQ(seen["MergeGeometryModified"], "ModelName");
        // Compares addresses: the job must hold the very record it was launched with, not a copy.
        EXPECT_EQ(&job.record_whole(), options.get());
    }
    ScriptedJob none;
    none.launch(nullptr);
    EXPECT_TRUE(none.record_whole().value_keys().empty()) << "a null record becomes an empty one";
}

TEST(Job_Base, EveryProgressCallSendsOneStatusInOrder)
{
    MessageLog log;
    {
        ScriptedJob job([](Job_Base& j) {
            j.setJobName("Name");
            j.setCurrent("Step one");
            j.setPercent(12.5);
            j.comment_add("a comment");
            j.modified_add("Pick_User");
            j.setPercent(12.5);  // no change detection
        });
        job.launch(nullptr);
    }
    auto messages = log.fromPid(ownPid(), 5);
    // Setting the name, the current step and the percent twice makes four messages, and the job's
    // end the fifth. Adding a comment or a modified item sends none; both show up in the closing
    // message.
    ASSERT_EQ(messages.size(), 5u);
    std::vector<std::string> percents, currents;
    for (auto& m : messages) {
        ASSERT_EQ(eventOf(*m), "Event_JobUpdate");
        auto data = m->tree_get("JobData");
        percents.push_back(data->value_get("Percent", "?"));
        currents.push_back(data->value_get("Current", "?"));
    }
    EXPECT_EQ(percents, (std::vector<std::string>{"0", "0", "12.500000", "12.500000", "100"}));
    // "?" stands for a missing key: the first message leaves before setCurrent, while the closing
    // one holds Current as an empty text.
    EXPECT_EQ(currents, (std::vector<std::string>{"?", "Step one", "Step one", "Step one", ""}));
    EXPECT_EQ(messages[0]->tree_get("JobData")->value_get("JobName", ""), "Name");
    EXPECT_FALSE(messages[2]->tree_get("JobData")->stringList_exists("Modified"));
    EXPECT_TRUE(messages[2]->tree_get("JobData")->stringList_get("Comments").empty());
    auto last = messages[4]->tree_get("JobData");
    EXPECT_EQ(last->value_get("Status", ""), "Finished");
    EXPECT_EQ(last->stringList_get("Modified"), std::vector<std::string>{"Pick_User"});
    EXPECT_EQ(last->stringList_get("Comments"), std::vector<std::string>{"a comment"});
}

TEST(Job_Base, DetailsLinesCreateTheDetailsFileOnTheFirstSave)
{
    QTemporaryDir dir;
    ScriptedJob job;
    job.m_detailsPath = VelmoraAppData::root_path_of(dir.filePath("details.txt").toStdString());
    job.log_value("Traces", 1234567890123LL, false);
    EXPECT_TRUE(filesIn(dir.path().toStdString()).empty()) << "nothing is saved without the flag";
    job.log_time("Sorted", true, true, true);
    const auto lines = linesOf(job.m_detailsPath.text());
    // One line held back from log_value and three from log_time: the save writes out what was
    // gathered before it too.
    ASSERT_EQ(lines.size(), 4u);
    // The number is beyond 32 bits, so a narrowing on the way to the file would change the text.
    EXPECT_EQ(lines[0], "Traces:    1234567890123");
    EXPECT_EQ(lines[1], " ");
    // The time varies from run to run, so only its length, 24 characters, is compared.
    EXPECT_EQ(lines[2].size(), std::string("Thu Dec 17 02:18:37 2026").size()) << lines[2];
    EXPECT_EQ(lines[3], "Sorted");

    ScriptedJob empty;
    empty.m_detailsPath = VelmoraAppData::root_path_of(dir.filePath("empty.txt").toStdString());
    empty.save_log();
    EXPECT_FALSE(VelmoraFileSystem::instance().file_exists(empty.m_detailsPath))
        << "no lines, no file";
}

TEST(Job_Base, TheFailedStatusClosesTheRecordFromAnotherThread)
{
    MessageLog log;
    {
        ScriptedJob job;
        // The join ends the call before the log is read. Reading inside the block, with the job
        // still alive, shows that the closing status came from this call and not from the
        // destructor.
        std::thread([&] { job.sendFailedStatus(); }).join();
        auto messages = log.fromPid(ownPid(), 1);
        ASSERT_EQ(messages.size(), 1u);
        auto data = messages[0]->tree_get("JobData");
        EXPECT_EQ(data->value_get("Result", ""), "Failed");
        EXPECT_EQ(data->value_get("Status", ""), "Finished");
    }
}
