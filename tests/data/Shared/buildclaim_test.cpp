#include "data/Shared/buildclaim.h"

#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/tools/setup_saves.h"
#include "tests/tools/testsupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

std::string env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The build every child makes: two files, one of them in a sub-folder.
void writeBuild(const RootPath& folder, bool half)
{
    VELMORA_SETUP(fs().text_save(folder.child("a.txt"), {"a"}));
    if (half) return;
    VELMORA_SETUP(fs().dir_create(folder.child("sub")));
    VELMORA_SETUP(fs().text_save(folder.child("sub", "b.txt"), {"b"}));
}

std::vector<std::string> entriesOf(const std::string& folder)
{
    std::vector<std::string> entries;
    fs().dir_entries(VelmoraAppData::root_path_of(folder), entries);
    return entries;
}

class BuildClaimTest : public ::testing::Test {
protected:
    std::string parent() const { return m_dir.path().toStdString() + "/Datasets"; }
    std::string target() const { return parent() + "/Line"; }
    RootPath parentAt() const { return VelmoraAppData::root_path_of(parent()); }
    RootPath targetAt() const { return parentAt().child("Line"); }
    void SetUp() override { ASSERT_TRUE(fs().dir_create(VelmoraAppData::root_path_of(parent()))); }

    // Runs the child that builds into `parent()` under the key "k" and is
    // killed at `moment` (or ends of itself when the moment never comes).
    ChildResult build(const std::string& moment)
    {
        return runSelf("BuildClaimChild.BuildsAndIsKilled", {"BC_PARENT=" + parent(), "BC_MOMENT=" + moment});
    }

    QTemporaryDir m_dir;
};

}  // namespace

// The child of the test below: claims, writes, commits held and finishes,
// and kills itself at the moment BC_MOMENT names; with BC_FOREIGN set,
// someone else's folder takes the target's name just before the rename;
// with BC_FILE set, the build is the file "Line" (beside a side file) in
// the hidden folder.
TEST(BuildClaimChild, BuildsAndIsKilled)
{
    if (!isChild()) GTEST_SKIP() << "runs as a child process";
    const std::string parent = env("BC_PARENT");
    const std::string moment = env("BC_MOMENT");
    const bool foreign = !env("BC_FOREIGN").empty();
    const bool file = !env("BC_FILE").empty();
    BuildClaim::moment_hook() = [moment, foreign](const std::string& at, const std::string& path) {
        if (at != moment) return;
        if (foreign)
            VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(path)) &&
                          fs().text_save(VelmoraAppData::root_path_of(path).child("theirs.txt"), {"theirs"}));
        ::raise(SIGKILL);
    };
    BuildClaim claim(VelmoraAppData::root_path_of(parent), "k");
    std::string refusal;
    ASSERT_TRUE(claim.claim(refusal)) << refusal;
    if (file) {
        VELMORA_SETUP(fs().text_save(claim.path().child("Line"), {"rows"}) &&
                      fs().text_save(claim.path().child("Line-journal"), {"side"}));
    } else {
        writeBuild(claim.path(), moment == "writing");
    }
    if (moment == "writing") ::raise(SIGKILL);
    ASSERT_TRUE(claim.commit(VelmoraAppData::root_path_of(parent + "/Line"), BuildClaim::Target::MustBeNew, refusal, BuildClaim::Hold::Kept,
                             file ? "Line" : ""))
        << refusal;
    ASSERT_TRUE(claim.held());
    if (moment == "committed") ::raise(SIGKILL);
    claim.finished();
    if (moment == "finished") ::raise(SIGKILL);
}

// The child that sweeps BC_PARENT and is killed once the removal of a held
// target has begun: one file of it is gone, the rest not.
TEST(BuildClaimChild, SweepsAndIsKilled)
{
    if (!isChild()) GTEST_SKIP() << "runs as a child process";
    BuildClaim::moment_hook() = [](const std::string& at, const std::string& path) {
        if (at != "removing") return;
        fs().file_remove(VelmoraAppData::root_path_of(path).child("a.txt"));
        ::raise(SIGKILL);
    };
    BuildClaim::sweep_held(VelmoraAppData::root_path_of(env("BC_PARENT")), nullptr);
}

// Whatever a build killed at any moment leaves, one sweep clears: the hidden
// folder, a held target that no one uses (also after a sweep was itself
// killed half way through removing it) and the lock file. A held target in
// use, a finished one and whatever else came to stand at the name (another
// folder, a link out of the parent) stay.
TEST_F(BuildClaimTest, EveryKillLeavesWhatTheNextSweepClears)
{
    const std::string lock = parent() + "/.k" + BuildClaim::kLockSuffix;
    const std::string building = parent() + "/.k" + BuildClaim::kBuildingSuffix;
    const std::string elsewhere = m_dir.path().toStdString() + "/Elsewhere";
    enum class After { Nothing, SweepKilled, Linked };
    struct Case {
        const char* moment;
        bool foreign;  // someone else's folder took the name before the rename
        bool inUse;    // the sweep's predicate claims the target
        After after;   // what happened between the kill and the sweep
        bool targetStays;
        bool file = false;  // the build is one file of the hidden folder
    };
    const Case cases[] = {
        {"locked", false, false, After::Nothing, false},
        {"writing", false, false, After::Nothing, false},
        {"recorded", false, false, After::Nothing, false},
        {"recorded", true, false, After::Nothing, true},
        {"committed", false, false, After::Nothing, false},
        {"committed", false, true, After::Nothing, true},
        {"committed", false, false, After::SweepKilled, false},
        {"committed", false, false, After::Linked, true},
        {"finished", false, false, After::Nothing, true},
        {"recorded", false, false, After::Nothing, false, true},
        {"committed", false, false, After::Nothing, false, true},
        {"committed", false, true, After::Nothing, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.moment) + (c.file ? " file" : "") + (c.foreign ? " foreign" : "") +
                     (c.inUse ? " in use" : "") +
                     (c.after == After::SweepKilled ? " sweep killed" : c.after == After::Linked ? " linked" : ""));
        if (fs().link_at(VelmoraAppData::root_path_of(target())) ||
            fs().plain_file_at(VelmoraAppData::root_path_of(target())))
            QFile::remove(QString::fromStdString(target()));
        fs().dir_remove_within(VelmoraAppData::root_path_of(parent()), VelmoraAppData::root_path_of(target()));
        fs().dir_remove_within(VelmoraAppData::root_path_of(m_dir.path().toStdString()),
                               VelmoraAppData::root_path_of(elsewhere));
        std::vector<std::string> env = {"BC_PARENT=" + parent(), "BC_MOMENT=" + std::string(c.moment)};
        if (c.foreign) env.push_back("BC_FOREIGN=1");
        if (c.file) env.push_back("BC_FILE=1");
        const ChildResult child = runSelf("BuildClaimChild.BuildsAndIsKilled", env);
        ASSERT_TRUE(child.crashed) << child.output;
        if (c.after == After::SweepKilled) {
            const ChildResult sweeper = runSelf("BuildClaimChild.SweepsAndIsKilled", {"BC_PARENT=" + parent()});
            ASSERT_TRUE(sweeper.crashed) << sweeper.output;
            ASSERT_FALSE(fs().entry_at(VelmoraAppData::root_path_of(target()).child("a.txt")));
            ASSERT_TRUE(fs().entry_at(VelmoraAppData::root_path_of(target()).child("sub", "b.txt")))
                << "the removal stopped half way";
        }
        if (c.after == After::Linked) {
            ASSERT_TRUE(QFile::rename(QString::fromStdString(target()), QString::fromStdString(elsewhere)));
            ASSERT_TRUE(QFile::link(QString::fromStdString(elsewhere), QString::fromStdString(target())));
        }
        std::vector<std::string> asked;
        const auto inUse = [&](const RootPath& path) {
            asked.push_back(path.text());
            return c.inUse;
        };
        BuildClaim::sweep_held(parentAt(), inUse);
        EXPECT_FALSE(fs().entry_at(VelmoraAppData::root_path_of(lock)));
        EXPECT_FALSE(fs().entry_at(VelmoraAppData::root_path_of(building)));
        EXPECT_EQ(fs().entry_at(VelmoraAppData::root_path_of(target())), c.targetStays);
        const bool ours = std::string(c.moment) == "committed" && c.after != After::Linked;
        EXPECT_EQ(asked, ours ? std::vector<std::string>{target()} : std::vector<std::string>{});
        if (c.foreign) {
            EXPECT_EQ(entriesOf(target()), std::vector<std::string>{"theirs.txt"});
        } else if (c.file) {
            EXPECT_EQ(fs().plain_file_at(VelmoraAppData::root_path_of(target())), c.targetStays);
        } else if (c.targetStays) {
            EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(target()).child("sub", "b.txt")));
        }
        EXPECT_EQ(entriesOf(parent()), c.targetStays ? std::vector<std::string>{"Line"} : std::vector<std::string>{});
    }
}

// A held commit refused a taken name keeps its build for another name; a
// build that goes held leaves the record, so that the sweep removes the
// target it put there, and finished leaves the target alone.
TEST_F(BuildClaimTest, AHeldCommitTakesTheNextFreeNameAndIsSweptUnlessFinished)
{
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(target())));
    VELMORA_SETUP(fs().text_save(VelmoraAppData::root_path_of(target()).child("theirs.txt"), {"theirs"}));
    std::string committedAt;
    {
        BuildClaim claim(parentAt(), BuildClaim::unique_key());
        std::string refusal;
        ASSERT_TRUE(claim.claim(refusal)) << refusal;
        writeBuild(claim.path(), false);
        EXPECT_FALSE(claim.commit(targetAt(), BuildClaim::Target::MustBeNew, refusal, BuildClaim::Hold::Kept));
        EXPECT_NE(refusal.find("exists already"), std::string::npos) << refusal;
        ASSERT_TRUE(claim.claimed()) << "the build waits for another name";
        committedAt = target() + "_2";
        ASSERT_TRUE(claim.commit(VelmoraAppData::root_path_of(committedAt), BuildClaim::Target::MustBeNew, refusal, BuildClaim::Hold::Kept))
            << refusal;
        EXPECT_TRUE(claim.held());
        EXPECT_EQ(BuildClaim::sweep_held(parentAt(), nullptr), 0) << "held by this process";
    }
    EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(committedAt).child("sub", "b.txt")))
        << "the claim went held: the target waits for a sweep";
    EXPECT_EQ(BuildClaim::sweep_held(parentAt(), nullptr), 1);
    EXPECT_EQ(entriesOf(parent()), std::vector<std::string>{"Line"});
    EXPECT_EQ(entriesOf(target()), std::vector<std::string>{"theirs.txt"});

    BuildClaim outside(parentAt(), BuildClaim::unique_key());
    std::string refusal;
    ASSERT_TRUE(outside.claim(refusal)) << refusal;
    EXPECT_FALSE(outside.commit(VelmoraAppData::root_path_of(m_dir.path().toStdString() + "/Outside"), BuildClaim::Target::MustBeNew, refusal,
                                BuildClaim::Hold::Kept))
        << "a held target is a name of the parent";
    EXPECT_FALSE(outside.claimed());

    BuildClaim claim(parentAt(), BuildClaim::unique_key());
    ASSERT_TRUE(claim.claim(refusal)) << refusal;
    ASSERT_TRUE(claim.commit(VelmoraAppData::root_path_of(committedAt), BuildClaim::Target::MustBeNew, refusal, BuildClaim::Hold::Kept));
    claim.finished();
    EXPECT_FALSE(claim.held());
    EXPECT_EQ(BuildClaim::sweep_held(parentAt(), nullptr), 0);
    EXPECT_EQ(entriesOf(parent()), (std::vector<std::string>{"Line", "Line_2"}));

    // A held build discarded takes its target with it, and its lock.
    BuildClaim withdrawn(parentAt(), BuildClaim::unique_key());
    ASSERT_TRUE(withdrawn.claim(refusal)) << refusal;
    writeBuild(withdrawn.path(), false);
    ASSERT_TRUE(withdrawn.commit(parentAt().child("Line_3"), BuildClaim::Target::MustBeNew, refusal, BuildClaim::Hold::Kept));
    withdrawn.discard();
    EXPECT_FALSE(withdrawn.held());
    EXPECT_EQ(entriesOf(parent()), (std::vector<std::string>{"Line", "Line_2"}));
}

// In a folder whose builds never commit held, the sweep follows no record:
// neither the one a held build killed there left nor one written by hand
// with the identity of what stands at a name. The lock files go, what they
// name stays.
TEST_F(BuildClaimTest, ASweepWhereNoBuildHoldsFollowsNoHeldRecord)
{
    const ChildResult child = build("committed");
    ASSERT_TRUE(child.crashed) << child.output;
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(parent()).child("Live")));
    VELMORA_SETUP(fs().text_save(VelmoraAppData::root_path_of(parent()).child("Live", "rows.txt"), {"rows"}));
    const std::string forged = parent() + "/.forged" + BuildClaim::kLockSuffix;
    VELMORA_SETUP(
        fs().text_save(VelmoraAppData::root_path_of(forged),
                       {"held", fs().entry_identity(VelmoraAppData::root_path_of(parent()).child("Live")), "Live"}));

    EXPECT_EQ(BuildClaim::sweep(parentAt()), 0);
    EXPECT_EQ(entriesOf(parent()), (std::vector<std::string>{"Line", "Live"}));
    EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(target()).child("sub", "b.txt")));
    EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(parent()).child("Live", "rows.txt")));
}

// A parent named through "..": the name before it may be a link, whose
// ".." the kernel takes from the link's target, so the text names no
// folder. The claim is refused, saying which, and nothing is made beside
// the parent the text shows, nor below the name before "..".
TEST_F(BuildClaimTest, AParentNamedThroughDotDotIsRefusedAndNothingIsMade)
{
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(parent())));
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(m_dir.path().toStdString() + "/Other")));
    const std::string named = m_dir.path().toStdString() + "/Other/../Datasets";
    BuildClaim claim(VelmoraAppData::root_path_of(named), BuildClaim::unique_key());
    std::string refusal;
    EXPECT_FALSE(claim.claim(refusal));
    EXPECT_FALSE(refusal.empty());
    EXPECT_EQ(entriesOf(parent()), std::vector<std::string>());
    EXPECT_EQ(entriesOf(m_dir.path().toStdString() + "/Other"), std::vector<std::string>());
}

namespace {

// While alive, folders cannot be exchanged, as on NFS.
struct NoExchange {
    NoExchange() { VelmoraFileSystem::dir_exchange_refused(true); }
    ~NoExchange() { VelmoraFileSystem::dir_exchange_refused(false); }
    NoExchange(const NoExchange&) = delete;
    NoExchange& operator=(const NoExchange&) = delete;
};

// The folder a build replaces: two files of its own, one in a sub-folder.
void writeOld(const std::string& folder)
{
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(folder).child("deep")));
    VELMORA_SETUP(fs().text_save(VelmoraAppData::root_path_of(folder).child("old.txt"), {"old"}) &&
                  fs().text_save(VelmoraAppData::root_path_of(folder).child("deep", "c.txt"), {"c"}));
}

bool isOld(const std::string& folder)
{
    return entriesOf(folder) == std::vector<std::string>{"deep", "old.txt"} &&
           entriesOf(folder + "/deep") == std::vector<std::string>{"c.txt"};
}

bool isNew(const std::string& folder)
{
    return entriesOf(folder) == std::vector<std::string>{"a.txt", "sub"} &&
           entriesOf(folder + "/sub") == std::vector<std::string>{"b.txt"};
}

}  // namespace

// The child of the test below: replaces BC_PARENT/Line where folders cannot
// be exchanged, and kills itself at the moment BC_MOMENT names.
TEST(BuildClaimChild, ReplacesAndIsKilled)
{
    if (!isChild()) GTEST_SKIP() << "runs as a child process";
    const NoExchange noExchange;
    const std::string parent = env("BC_PARENT");
    const std::string moment = env("BC_MOMENT");
    BuildClaim::moment_hook() = [moment](const std::string& at, const std::string&) {
        if (at == moment) ::raise(SIGKILL);
    };
    BuildClaim claim(VelmoraAppData::root_path_of(parent), "k");
    std::string refusal;
    ASSERT_TRUE(claim.claim(refusal)) << refusal;
    writeBuild(claim.path(), false);
    ASSERT_TRUE(claim.commit(VelmoraAppData::root_path_of(parent + "/Line"), BuildClaim::Target::Replaced, refusal)) << refusal;
}

// A build replaces a folder whole, whether or not the file system exchanges
// folders, and leaves nothing hidden beside it.
TEST_F(BuildClaimTest, AReplaceLeavesTheBuildAtTheTargetWithOrWithoutExchange)
{
    for (const bool exchange : {true, false}) {
        SCOPED_TRACE(exchange ? "exchange" : "no exchange");
        writeOld(target());
        std::unique_ptr<NoExchange> noExchange(exchange ? nullptr : new NoExchange);
        std::vector<std::string> moments;
        BuildClaim::moment_hook() = [&](const std::string& at, const std::string&) { moments.push_back(at); };
        BuildClaim claim(parentAt(), BuildClaim::unique_key());
        std::string refusal;
        ASSERT_TRUE(claim.claim(refusal)) << refusal;
        writeBuild(claim.path(), false);
        EXPECT_TRUE(claim.commit(targetAt(), BuildClaim::Target::Replaced, refusal)) << refusal;
        BuildClaim::moment_hook() = nullptr;
        EXPECT_TRUE(isNew(target()));
        EXPECT_EQ(entriesOf(parent()), std::vector<std::string>{"Line"});
        EXPECT_EQ(moments, exchange ? std::vector<std::string>{"locked"}
                                    : (std::vector<std::string>{"locked", "aside", "replaced"}));
        VELMORA_SETUP(
            fs().dir_remove_within(VelmoraAppData::root_path_of(parent()), VelmoraAppData::root_path_of(target())));
    }
}

// A replace killed between its renames leaves the old folder aside or the
// new one at the name, never neither: the next sweep of the parent, or the
// next claim of the key, puts the old one back whole when nothing stands at
// its name, and removes the aside once the new one stands. An aside that is
// a link is not followed, and what stands at the target stays.
TEST_F(BuildClaimTest, AReplaceKilledWithoutExchangeLosesNeitherTheOldNorTheNew)
{
    const std::string aside = parent() + "/.k" + BuildClaim::kReplacedSuffix;
    const std::string elsewhere = m_dir.path().toStdString() + "/Elsewhere";
    enum class After { Sweep, Claim, AsideLinked, TargetRemoved };
    enum class Stands { Old, New };
    struct Case {
        const char* moment;
        After after;
        Stands stands;
    };
    const Case cases[] = {
        {"locked", After::Sweep, Stands::Old},
        {"aside", After::Sweep, Stands::Old},
        {"aside", After::Claim, Stands::Old},
        {"replaced", After::Sweep, Stands::New},
        {"replaced", After::Claim, Stands::New},
        {"replaced", After::AsideLinked, Stands::New},
        {"replaced", After::TargetRemoved, Stands::Old},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.moment) + " " + std::to_string(static_cast<int>(c.after)));
        if (fs().link_at(VelmoraAppData::root_path_of(aside))) QFile::remove(QString::fromStdString(aside));
        fs().dir_remove_within(VelmoraAppData::root_path_of(parent()), VelmoraAppData::root_path_of(target()));
        fs().dir_remove_within(VelmoraAppData::root_path_of(m_dir.path().toStdString()),
                               VelmoraAppData::root_path_of(elsewhere));
        writeOld(target());
        const ChildResult child = runSelf("BuildClaimChild.ReplacesAndIsKilled",
                                          {"BC_PARENT=" + parent(), "BC_MOMENT=" + std::string(c.moment)});
        ASSERT_TRUE(child.crashed) << child.output;
        if (c.after == After::AsideLinked) {
            ASSERT_TRUE(QFile::rename(QString::fromStdString(aside), QString::fromStdString(elsewhere)));
            ASSERT_TRUE(QFile::link(QString::fromStdString(elsewhere), QString::fromStdString(aside)));
        }
        if (c.after == After::TargetRemoved) {
            // Someone took the new build away before the sweep: the old
            // folder comes back rather than going too.
            VELMORA_SETUP(
                fs().dir_remove_within(VelmoraAppData::root_path_of(parent()), VelmoraAppData::root_path_of(target())));
        }
        if (c.after == After::Claim) {
            BuildClaim claim(parentAt(), "k");
            std::string refusal;
            ASSERT_TRUE(claim.claim(refusal)) << refusal;
        } else {
            BuildClaim::sweep(parentAt());
        }
        EXPECT_TRUE(c.stands == Stands::Old ? isOld(target()) : isNew(target()));
        if (c.after == After::AsideLinked) {
            EXPECT_EQ(entriesOf(parent()), (std::vector<std::string>{".k" + std::string(BuildClaim::kReplacedSuffix),
                                                                     "Line"}));
            EXPECT_TRUE(isOld(elsewhere)) << "a link at the aside is not followed";
        } else {
            EXPECT_EQ(entriesOf(parent()), std::vector<std::string>{"Line"}) << "nothing hidden is left";
        }
    }
}
