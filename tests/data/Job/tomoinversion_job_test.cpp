// What the AANS and the VNS tomography jobs do alike, through what they share
// (TomoInversion_Job): one table of cases run over both kinds.

#include "data/Job/tomoinversion_job.h"

#include "data/AANS/aans_model.h"
#include "data/Job/TomoAANS/aans_job_cpu.h"
#include "data/Job/TomoVNS/tomovnsjob_cpu.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/VNS/tomovns.h"
#include "tests/data/Job/TomoAANS/aans_survey.h"
#include "tests/data/Job/TomoVNS/vns_survey.h"
#include "tests/data/Job/job_testsupport.h"
#include "tests/data/Job/tomojob_testsupport.h"
#include "tests/tools/foldersnapshot.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

using ThreadStarter = std::function<std::thread(std::function<void()>)>;

// A table of shots with no rows, as a model without shots holds.
std::shared_ptr<Table> noShots()
{
    auto shots = std::make_shared<Table>("Shot", 0);
    shots->column_add(Hdr::ShotID, ColumnType::Int64);
    shots->column_add(Hdr::Easting, ColumnType::Double);
    shots->column_add(Hdr::Northing, ColumnType::Double);
    return shots;
}

// The AANS job over the synthetic line survey.
struct AansKind {
    using Survey = AansSurvey;
    using Job = AANS_Job_CPU;
    // Both kinds offer the same static names, so the typed tests reach a job only through Kind.
    // kPrep is the text a refusal is printed with, kModelKey the option that selects the start
    // model.
    static constexpr const char* kName = "AANS";
    static constexpr const char* kPrep = "AANS_Job_Base::prep";
    static constexpr const char* kModelKey = Hdr::ModelName_AANS;
    static const DelayTimeSurvey& line(const Survey& s) { return s.line; }
    static std::unique_ptr<Job> job(const std::shared_ptr<DataStore>& options)
    {
        auto job = tomoJob<Job>(options);
        // Fixed answers for threads and memory (64 * 1024 = 65536 MB) keep the run independent of
        // the machine it is tested on. The test with the unfinished worker counts thread starts
        // and relies on this.
        job->m_hardwareThreads = [] { return 2u; };
        job->m_physicalMemoryMb = [] { return int64_t{64 * 1024}; };
        return job;
    }
    static void startThreads(Job& job, ThreadStarter starter) { job.m_threadStarter = std::move(starter); }
    // A model named `name` without shots beside the start model.
    static void saveWithoutShots(const std::shared_ptr<Program_Merge>& m, const std::string& name)
    {
        // Only the shots are missing; stations and grid come from the merge, so a job started from
        // this model has the empty shot table as its reason to refuse.
        AANS_Model empty(m, name, noShots(), m->station_table(), m->model_grid(), 41, 110.0, 5.0, false, RootPath());
        VELMORA_SETUP(empty.save());
    }
};

// The VNS job over the same survey with a VNS start model.
struct VnsKind {
    using Survey = VnsSurvey;
    using Job = TomoVNSJob_CPU;
    static constexpr const char* kName = "VNS";
    static constexpr const char* kPrep = "TomoJob_Base::prep";
    static constexpr const char* kModelKey = Hdr::ModelName_VNS;
    static const DelayTimeSurvey& line(const Survey& s) { return s.base.line; }
    static std::unique_ptr<Job> job(const std::shared_ptr<DataStore>& options)
    {
        auto job = tomoJob<Job>(options);
        // The same two fixed answers as for the AANS job, which this job keeps in m_machine.
        job->m_machine.hardwareThreads = [] { return 2u; };
        job->m_machine.physicalMemoryMb = [] { return int64_t{64 * 1024}; };
        return job;
    }
    static void startThreads(Job& job, ThreadStarter starter) { job.m_machine.threadStarter = std::move(starter); }
    static void saveWithoutShots(const std::shared_ptr<Program_Merge>& m, const std::string& name)
    {
        auto depths = std::make_shared<Array_Float_1D>(6);
        // Six depths at a constant step: 0, 6, 12, 18, 24 and 30.
        for (uint64_t k = 0; k < 6; ++k) depths->m_data[k] = 6.0f * static_cast<float>(k);
        TomoVNS empty(false, m->path("VNS").child(name), name, noShots(), m->station_table(), m->model_grid(),
                      depths, "", false, RootPath());
        VELMORA_SETUP(empty.save());
    }
};

template <class Kind>
class TomoInversionJobKinds : public testing::Test {
protected:
    using Home = TomoSurveyHome<typename Kind::Survey>;
    // A home copies the survey and builds it in its own temporary folder, so tests that each make
    // a home share no files.
    static typename Kind::Survey halfSpace() { return Kind::Survey::halfSpace(2000.0); }
};

// googletest asks this for each type's name, so the suites read TomoInversionJobKinds/AANS and
// TomoInversionJobKinds/VNS instead of ending in an index.
struct KindName {
    template <class Kind>
    static std::string GetName(int) { return Kind::kName; }
};

using Kinds = testing::Types<AansKind, VnsKind>;
TYPED_TEST_SUITE(TomoInversionJobKinds, Kinds, KindName);

}  // namespace

TYPED_TEST(TomoInversionJobKinds, AJobThatCannotPrepareFailsAndWritesNothing)
{
    using Kind = TypeParam;
    // One home serves all the cases, which works only because a refused job leaves nothing behind;
    // the checks at the end of the loop hold each case to that.
    typename TestFixture::Home home(TestFixture::halfSpace());
    const std::string merge = Kind::line(home.survey()).merge;
    testing::internal::CaptureStdout();
    Kind::saveWithoutShots(std::make_shared<Program_Merge>(merge, VelmoraAppData::data_root(home.root()), false, -9999), "noshots");
    testing::internal::GetCapturedStdout();
    // This folder exists but is not in the program's path list, unlike the home's root, which its
    // constructor adds. The job must refuse it for being unknown; "/nowhere/known" covers a root
    // that does not exist at all.
    QTemporaryDir stranger;
    struct Case {
        const char* what;
        std::map<std::string, std::string> options;
        std::string line;
    };
    // Each case spoils one option, and its last text is the start of the expected reason. For the
    // AANS job the first case must print "AANS_Job_Base::prep refused merge name".
    const Case cases[] = {
        {"merge name", {{Hdr::Merge_Name, "../Line"}}, "refused merge name"},
        {"model name", {{Kind::kModelKey, "a/b"}}, "refused model name"},
        {"output name", {{"leName", ".."}}, "refused output name"},
        {"output name with a backslash", {{"leName", "bad\\name"}}, "refused output name"},
        {"data root", {{Hdr::VelmoraPath, stranger.path().toStdString()}}, "unknown data root"},
        {"data root nowhere", {{Hdr::VelmoraPath, "/nowhere/known"}}, "unknown data root"},
        {"merge", {{Hdr::Merge_Name, "Elsewhere"}}, "no merge \"Elsewhere\""},
        {"model", {{Kind::kModelKey, "missing"}}, "no " + std::string(Kind::kName) + " model \"missing\""},
        {"shots", {{Kind::kModelKey, "noshots"}}, "No shots "},
    };
    const auto mergeFiles = [&] {
        std::vector<std::string> names;
        fs().dir_list(VelmoraAppData::root_path_of(home.root() + "/Merges"), names);
        return names;
    };
    // Taken after the model without shots is saved, so that the setup cannot count as the job's
    // doing.
    const auto before = mergeFiles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto job = Kind::job(home.options(c.options));
        const std::string out = runQuietly(*job);
        EXPECT_EQ(job->info_get(JobInfo::Result), JobInfo::Failed);
        EXPECT_NE(out.find(std::string(Kind::kPrep) + " " + c.line), std::string::npos) << out;
        EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(home.folder("result"))));
        EXPECT_EQ(mergeFiles(), before) << "no merge folder made";
        // A refused root must stay untouched as well, so no Merges folder may appear below it.
        EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(stranger.path().toStdString() + "/Merges")));
    }
}

TYPED_TEST(TomoInversionJobKinds, WithoutPicksOrWhereItCannotSaveTheJobFailsAndLeavesTheMergeAsItWas)
{
    using Kind = TypeParam;
    // The survey's datasets: one binary, one SQLite; neither has "Pick_Other",
    // and every offset is below 1,000 m.
    struct Case {
        const char* what;
        std::map<std::string, std::string> options;
        const char* reported;  // the one report; null: a save failed
        const char* unsaved;   // below the output folder: what cannot be saved
    };
    // The first two cases must end in a single report, the last two in a save failure without an
    // expected report. In the second case the pick column exists, but a window from 5000 on starts
    // beyond the survey's largest offset.
    const Case cases[] = {
        {"missing pick column", {{"Pick_Name", "Pick_Other"}},
         "no dataset of merge \"Line\" has the pick column \"Pick_Other\"", ""},
        {"no pick in the window", {{"leMinOff", "5000"}, {"leMaxOff", "20000"}},
         "no pick of \"Pick_User\" lies inside the offset window 5000 to 20000", ""},
        {"output folder cannot be made", {}, nullptr, ""},
        {"output model cannot be saved", {}, nullptr, "/Description.file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh home for each case, since the obstacle placed for one would still be in the way
        // of the next.
        typename TestFixture::Home home(TestFixture::halfSpace());
        const std::string merge = Kind::line(home.survey()).mergeFolder(home.root());
        const std::string output = home.folder("result");
        // A file where the output folder must go, or a folder where a save
        // writes first: no one, root included, can save there.
        const std::string unsaved = output + c.unsaved;
        // With an empty `unsaved` the two paths are equal and a plain file takes the output
        // folder's place; otherwise the blocked path lies inside the output folder.
        if (!c.reported && unsaved == output) {
            ASSERT_TRUE(fs().text_save(VelmoraAppData::root_path_of(output), {"in the way"}));
        }
        if (!c.reported && unsaved != output) {
            ASSERT_TRUE(blockSaves(unsaved));
        }
        // The snapshot follows the obstacle, so the obstacle itself is not taken for a change made
        // by the job.
        const auto before = folderBytes(merge);
        auto job = Kind::job(home.options(c.options));
        // Has to exist before the run to collect what the job reports.
        Reports reports;
        const std::string out = runQuietly(*job);
        EXPECT_EQ(job->info_get(JobInfo::Result), JobInfo::Failed) << out;
        if (c.reported) {
            const auto messages = reports.messages();
            // Asserted and not just expected, because the next line reads messages[0].
            ASSERT_EQ(messages.size(), 1u) << testing::PrintToString(messages);
            EXPECT_NE(messages[0].find(c.reported), std::string::npos) << messages[0];
            EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(output)));
        } else {
            // The failure names the exact path: the output folder itself in the third case, its
            // Description.file in the fourth.
            EXPECT_EQ(job->saveFailure().text(), unsaved);
        }
        // No pass may count as done, not even where the picks are good and only the saving fails.
        EXPECT_EQ(job->m_passesDone, 0);
        EXPECT_EQ(changedFiles(before, folderBytes(merge)), std::vector<std::string>{});
    }
}

TYPED_TEST(TomoInversionJobKinds, AWorkerThatDidNotFinishEndsTheRunAndEarlierSavesStay)
{
    using Kind = TypeParam;
    typename TestFixture::Home home(TestFixture::halfSpace());
    // Six iterations leave plenty to do after the failure, so a job that ignored it would show
    // more than one pass done.
    auto job = Kind::job(home.options({{"leIterations", "6"}}));
    // Pass 0 runs; from pass 1 on the second worker's thread does nothing.
    auto started = std::make_shared<int>(0);
    // Starts 1 and 2 get the real body; from start 3 on the thread is empty. Such a thread still
    // joins normally, so the job cannot tell from the join that work was left undone. The count
    // sits behind a shared_ptr because a std::function may be copied, and the copies must go on
    // with one count.
    Kind::startThreads(*job, [started](std::function<void()> body) {
        return ++*started > 2 ? std::thread([] {}) : std::thread(std::move(body));
    });
    const std::string out = runQuietly(*job);
    EXPECT_EQ(job->info_get(JobInfo::Result), JobInfo::Failed) << out;
    EXPECT_EQ(job->m_passesDone, 1);
    const auto d = home.description("result");
    ASSERT_TRUE(d);
    // The description saved after pass 0 is still there and readable. Its text counts from one, so
    // pass 0 is "iteration 1".
    EXPECT_EQ(d->tree_get("LastExecution")->value_get("Information", ""), "Single CPU, iteration 1");
}
