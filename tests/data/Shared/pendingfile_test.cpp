#include "data/Shared/pendingfile.h"

#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/tools/foldersnapshot.h"
#include "tests/tools/setup_saves.h"
#include "tests/tools/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// A path in the test's own folder.
RootPath at(const std::string& path) { return VelmoraAppData::root_path_of(path); }

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string textOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// Until its commit the target keeps what it held (or stays missing); a file
// that is dropped, or whose write failed, leaves no temporary and the target
// as it was. A temporary that a killed run left is started anew.
TEST(PendingFile, TheTargetChangesOnlyByTheCommitOfAWholeFile)
{
    QTemporaryDir dir;
    const std::string target = dir.filePath("survey.gli").toStdString();
    VELMORA_SETUP(fs().text_save(VelmoraAppData::root_path_of(target), {"old"}));
    VELMORA_SETUP(
        fs().text_save(VelmoraAppData::root_path_of(target).suffixed(PendingFile::kSuffix), {"left by a killed run"}));
    {
        PendingFile file(at(target));
        EXPECT_EQ(file.path().text(), target + ".partial");
        // More than one block, so that appends extend the file.
        const std::string line(1000, 'x');
        for (uint64_t n = 0; n * 1001 < PendingFile::kBlockBytes + 5000; ++n) ASSERT_TRUE(file.append(line + "\n"));
        EXPECT_EQ(textOf(target), "old\n");
        ASSERT_TRUE(file.commit());
        const std::string text = textOf(target);
        EXPECT_GT(text.size(), PendingFile::kBlockBytes);
        EXPECT_EQ(text.rfind("xxx", 0), 0u) << "nothing of the killed run's temporary";
        EXPECT_EQ(text.size() % 1001, 0u);
    }
    EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(target).suffixed(".partial")));

    for (const bool failed : {false, true}) {
        SCOPED_TRACE(failed ? "a failed write" : "no commit");
        VELMORA_SETUP(fs().text_save(VelmoraAppData::root_path_of(target), {"kept"}));
        {
            PendingFile file(at(target));
            ASSERT_TRUE(file.append("shot 1 2 3 4 0 0\n"));
            if (failed) {
                file.fail();
                EXPECT_FALSE(file.commit());
            }
        }
        EXPECT_EQ(textOf(target), "kept\n");
        EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(target).suffixed(".partial")));
    }

    // A writer of its own: the temporary it wrote becomes the target.
    PendingFile own(at(dir.filePath("seismic.sgy").toStdString()));
    VELMORA_SETUP(fs().text_save(own.path(), {"traces"}));
    ASSERT_TRUE(own.commit());
    EXPECT_EQ(textOf(own.target().text()), "traces\n");
    PendingFile none(at(dir.filePath("never.sgy").toStdString()));
    EXPECT_FALSE(none.commit()) << "a temporary that was never written";
    EXPECT_FALSE(fs().file_exists(none.target()));
}

// A group lands whole or not at all: when one member cannot be moved (a
// folder stands at its target), the members moved before it are removed
// again, those after it never land, and no temporary stays.
// A user's file keeps the name the user gave it, one the program would
// not give its own files: it is written aside and put in place all the same.
// A user's own place (outside every data root, or a folder of the user's at
// the top of one) keeps the user's names: a file, and a group of files with
// its claim list, named as the program would not name its own, land.
TEST(PendingFile, AUsersNameTheProgramWouldNotGiveLands)
{
    QTemporaryDir root, outside;
    const std::string r = root.path().toStdString();
    VELMORA_SETUP(QDir().mkpath(QString::fromStdString(r + "/MyExports/run 3: a")));
    fs().data_roots_set({r});
    for (const std::string& folder : {outside.path().toStdString(), r + "/MyExports/run 3: a"}) {
        SCOPED_TRACE(folder);
        const std::string target = folder + "/line 7: 2024.sgy";
        {
            PendingFile file(at(target));
            ASSERT_TRUE(file.append("traces\n"));
            ASSERT_TRUE(file.commit());
        }
        EXPECT_EQ(textOf(target), "traces\n");
        const std::vector<std::string> members = {folder + "/shot: 1.dat", folder + "/rec\\2.dat"};
        RootPath failed = at(target);
        {
            PendingFiles group(at(folder), "export: 7");
            for (const std::string& m : members) ASSERT_TRUE(group.add(at(m)).append(m));
            EXPECT_TRUE(group.commit(failed));
        }
        EXPECT_FALSE(failed.valid());
        for (const std::string& m : members) EXPECT_EQ(textOf(m), m);
        EXPECT_EQ(QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden).size(), 3)
            << "nothing of the group is left beside its files";
    }
    // The program's own folders keep the program's rule.
    PendingFiles group(at(r + "/Merges"), "m");
    EXPECT_FALSE(group.add(at(r + "/Merges/a:b")).ok());
    fs().data_roots_set({});
}

// A set one of whose names cannot take a file (a folder stands there, from
// before the run or made while it wrote) is refused whole: the earlier set at
// the other names is left as it was, and nothing of the run stays beside it.
TEST(PendingFiles, AMemberThatCannotLandLeavesTheEarlierSetWhole)
{
    struct Case {
        int blocked;       // the member whose name a folder takes; -1 none
        bool beforeTheRun; // else made between the writing and the commit
    };
    for (const Case c : {Case{-1, true}, Case{0, true}, Case{2, true}, Case{1, false}, Case{2, false}}) {
        SCOPED_TRACE(std::to_string(c.blocked) + (c.beforeTheRun ? " before" : " during"));
        QTemporaryDir dir;
        const std::vector<std::string> targets = {dir.filePath("e_1_of_3.sgy").toStdString(),
                                                  dir.filePath("e_2_of_3.sgy").toStdString(),
                                                  dir.filePath("e_3_of_3.sgy").toStdString()};
        // An earlier export at every name but the blocked one.
        for (size_t i = 0; i < targets.size(); ++i)
            if (int(i) != c.blocked) writeText(targets[i], "earlier " + std::to_string(i));
        const auto block = [&] {
            if (c.blocked >= 0) VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(targets[size_t(c.blocked)])));
        };
        if (c.beforeTheRun) block();
        RootPath failed = at(targets[0]);
        {
            PendingFiles group(at(dir.path().toStdString()));
            for (size_t i = 0; i < targets.size(); ++i) {
                PendingFile& file = group.add(at(targets[i]));
                if (c.beforeTheRun && int(i) == c.blocked) {
                    EXPECT_FALSE(file.ok());
                    EXPECT_NE(file.refusal().find("is a folder, not a regular file"), std::string::npos)
                        << file.refusal();
                } else {
                    ASSERT_TRUE(file.append("new " + std::to_string(i)));
                }
            }
            if (!c.beforeTheRun) block();
            EXPECT_EQ(group.commit(failed), c.blocked < 0);
        }
        EXPECT_EQ(failed.text(), c.blocked < 0 ? std::string() : targets[size_t(c.blocked)]);
        for (size_t i = 0; i < targets.size(); ++i) {
            SCOPED_TRACE(i);
            if (int(i) == c.blocked) {
                EXPECT_TRUE(fs().dir_exists(VelmoraAppData::root_path_of(targets[i])));
                continue;
            }
            EXPECT_EQ(textOf(targets[i]), (c.blocked < 0 ? "new " : "earlier ") + std::to_string(i));
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 3)
            << "nothing of the run is left beside the set";
    }
}

// The claim folder names its members' folder however it is spelled (a
// trailing slash, a way through ".."): every member is listed below it, so
// the group lands whole.
TEST(PendingFiles, AClaimFolderSpelledAnotherWayStillListsItsMembers)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(folder).child("sub")));
    for (const std::string& spelled : {folder, folder + "/", folder + "//./"}) {
        SCOPED_TRACE(spelled);
        const std::string target = folder + "/a.sgy";
        RootPath failed = at(target);
        {
            PendingFiles group(at(spelled), "Survey");
            ASSERT_TRUE(group.add(at(target)).append("traces\n"));
            EXPECT_TRUE(group.commit(failed));
        }
        EXPECT_FALSE(failed.valid());
        EXPECT_EQ(textOf(target), "traces\n");
        EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(target + PendingFile::kSuffix)));
    }
    // Through "..", which the kernel takes from a link's target where the
    // name before it is one, the folder is not named at all: the claim
    // folder is never spelled that way.
    EXPECT_FALSE(at(folder + "/sub/..").valid());
}

// A sweep follows a list only below its own folder: a name that leads up or
// out (an absolute path, "..", "." or a link on the way) is no temporary of
// the folder's runs, nor is a file that does not end in ".partial". (Earlier
// versions listed whole paths: one that names the folder reads as the rest.)
TEST(PendingFiles, ASweepRemovesOnlyTemporariesBelowItsFolder)
{
    QTemporaryDir dir;
    const std::string top = dir.path().toStdString();
    const std::string folder = top + "/Out";
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(folder).child("Line")));
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(top).child("Elsewhere")));
    ASSERT_TRUE(QFile::link(QString::fromStdString(top + "/Elsewhere"), QString::fromStdString(folder + "/Linked")));
    struct Entry {
        std::string listed;
        std::string file;  // where the file of that name is
        bool goes;
    };
    const std::vector<Entry> entries = {
        {"Line/seismic.sgy.partial", folder + "/Line/seismic.sgy.partial", true},
        {"survey.gli.partial", folder + "/survey.gli.partial", true},
        {folder + "/Line/earlier.partial", folder + "/Line/earlier.partial", true},
        {"../above.partial", top + "/above.partial", false},
        {top + "/absolute.partial", top + "/absolute.partial", false},
        {"Line/../dot.partial", folder + "/dot.partial", false},
        {"./here.partial", folder + "/here.partial", false},
        {"Line//double.partial", folder + "/Line/double.partial", false},
        {"Linked/through.partial", top + "/Elsewhere/through.partial", false},
        {"Line/rows.csv", folder + "/Line/rows.csv", false},
    };
    std::vector<std::string> list;
    for (const Entry& e : entries) {
        VELMORA_SETUP(fs().text_save(VelmoraAppData::root_path_of(e.file), {"data"}));
        list.push_back(e.listed);
    }
    VELMORA_SETUP(fs().text_save(VelmoraAppData::root_path_of(folder + "/.forged" + PendingFiles::kClaimSuffix), list));

    EXPECT_EQ(PendingFiles::sweep(at(folder)), 3);
    for (const Entry& e : entries)
        EXPECT_EQ(fs().file_exists(VelmoraAppData::root_path_of(e.file)), !e.goes) << e.listed;
    EXPECT_FALSE(fs().entry_at(VelmoraAppData::root_path_of(folder + "/.forged" + PendingFiles::kClaimSuffix)));
}

// Below a data root, a target whose folder is a link that leads out (the
// output folder or a folder above it) is refused: no claim, temporary,
// folder or file appears where the link leads, and what is there stays.
TEST(PendingFiles, AnOutputFolderLinkedOutOfTheRootGetsNothing)
{
    QTemporaryDir home;
    QTemporaryDir outside;
    const std::string r = home.path().toStdString();
    const std::string o = outside.path().toStdString();
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(o).child("Line")));
    VELMORA_SETUP(fs().text_save(VelmoraAppData::root_path_of(o).child("Line", "survey.gli"), {"outside"}));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(r + "/Synthetic")));
    ASSERT_TRUE(QFile::link(QString::fromStdString(o), QString::fromStdString(r + "/Synthetic/Out")));
    const auto before = folderBytes(o);
    fs().data_roots_set({r});
    Reports reports;
    testing::internal::CaptureStdout();
    for (const std::string& target : {r + "/Synthetic/Out/Line/survey.gli", r + "/Synthetic/Out/New/survey.gli"}) {
        SCOPED_TRACE(target);
        PendingFile file(at(target));
        EXPECT_FALSE(file.ok());
        EXPECT_FALSE(file.append("shot 1\n") && file.commit());
        PendingFiles group(at(r + "/Synthetic/Out"));
        std::string refusal;
        EXPECT_FALSE(group.claim(refusal));
        EXPECT_FALSE(refusal.empty());
        PendingFiles made(at(r + "/Synthetic"));
        EXPECT_FALSE(made.folder(at(r + "/Synthetic/Out/New"), refusal));
        RootPath failed;
        EXPECT_FALSE(made.add(at(target)).append("x") && made.commit(failed));
        EXPECT_EQ(PendingFiles::sweep(at(r + "/Synthetic/Out")), 0);
    }
    testing::internal::GetCapturedStdout();
    fs().data_roots_set({});
    EXPECT_EQ(folderBytes(o), before) << "something changed where the link leads";
}

// Something other than a regular file at a name the program keeps for
// itself (a target's lock, a group's claim, a set's record or its lock) is
// no file of the run's: the run is refused there, before anything is
// written, with words naming it, and the entry is left as it is.
TEST(PendingFiles, AFifoOrLinkAtAKeptNameRefusesTheRunAndStays)
{
    enum class At { TargetLock, Claim, Record, RecordLock };
    struct Case {
        const char* what;
        At at;
        const char* name;  // in the folder
        bool link;         // else a FIFO
    };
    const std::vector<Case> cases = {
        {"a FIFO at a target's lock", At::TargetLock, ".e_1_of_3.sgy.writing", false},
        {"a FIFO at the group's claim", At::Claim, ".S.pending", false},
        {"a FIFO at the set's record", At::Record, ".e.sgy.set", false},
        {"a link at the set's record", At::Record, ".e.sgy.set", true},
        {"a FIFO at the lock of the set's record", At::RecordLock, "..e.sgy.set.writing", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString();
        const std::string entry = folder + "/" + c.name;
        if (c.link)
            ASSERT_EQ(::symlink("elsewhere", entry.c_str()), 0);
        else
            ASSERT_EQ(::mkfifo(entry.c_str(), 0600), 0);
        std::string refusal;
        {
            PendingFiles set(at(folder), "S");
            if (c.at == At::Claim) {
                EXPECT_FALSE(set.claim(refusal));
            } else if (c.at == At::TargetLock) {
                PendingFile& file = set.add(at(folder + "/e_1_of_3.sgy"));
                EXPECT_FALSE(file.ok());
                refusal = file.refusal();
            } else {
                EXPECT_FALSE(set.record_set("e.sgy", refusal));
            }
        }
        EXPECT_NE(refusal.find(entry + " is " + (c.link ? "a symbolic link" : "a FIFO") + ", not a regular file"),
                  std::string::npos)
            << refusal;
        EXPECT_NE(refusal.find(" as it is"), std::string::npos) << refusal;
        struct stat info {};
        ASSERT_EQ(::lstat(entry.c_str(), &info), 0) << "the entry stays";
        EXPECT_TRUE(c.link ? S_ISLNK(info.st_mode) : S_ISFIFO(info.st_mode));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size(), 1)
            << "nothing of the run is left";
    }
}

// While one run writes a target, or a group of a name, another is refused
// and says why, and what the first writes stays; once the first is done the
// name is free. A killed run's list of the name is taken up by the next
// claim of the name.
TEST(PendingFiles, ANameBeingWrittenIsRefusedToASecondRun)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string target = folder + "/Survey/seismic_pp.sgy";
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(folder).child("Survey")));
    {
        PendingFiles first(at(folder), "Survey");
        std::string refusal;
        ASSERT_TRUE(first.claim(refusal)) << refusal;
        PendingFile& file = first.add(at(target));
        ASSERT_TRUE(file.ok());
        ASSERT_TRUE(file.append("first run\n") && file.finish());
        EXPECT_TRUE(PendingFiles::being_written(at(folder), "Survey"));
        EXPECT_TRUE(PendingFile::being_written(at(target)));

        PendingFiles second(at(folder), "Survey");
        EXPECT_FALSE(second.claim(refusal));
        EXPECT_NE(refusal.find("another run is writing \"Survey\""), std::string::npos) << refusal;
        PendingFiles otherName(at(folder), "Other");
        PendingFile& same = otherName.add(at(target));
        EXPECT_FALSE(same.ok());
        EXPECT_NE(same.refusal().find("another run is writing " + target), std::string::npos) << same.refusal();
        EXPECT_FALSE(same.commit());
        EXPECT_EQ(PendingFiles::sweep(at(folder)), 0) << "the running group's list is held";
        EXPECT_EQ(textOf(target + PendingFile::kSuffix), "first run\n");

        RootPath failed;
        ASSERT_TRUE(first.commit(failed)) << failed.text();
    }
    EXPECT_EQ(textOf(target), "first run\n");
    EXPECT_FALSE(PendingFiles::being_written(at(folder), "Survey"));
    EXPECT_FALSE(PendingFile::being_written(at(target)));

    // What a killed run of the name left: its list and temporary.
    VELMORA_SETUP(fs().text_save(VelmoraAppData::root_path_of(target).suffixed(PendingFile::kSuffix), {"killed"}));
    VELMORA_SETUP(fs().text_save(VelmoraAppData::root_path_of(folder + "/.Survey" + PendingFiles::kClaimSuffix),
                                 {std::string("Survey/seismic_pp.sgy") + PendingFile::kSuffix}));
    PendingFiles next(at(folder), "Survey");
    std::string refusal;
    ASSERT_TRUE(next.claim(refusal)) << refusal;
    EXPECT_FALSE(fs().entry_at(VelmoraAppData::root_path_of(target).suffixed(PendingFile::kSuffix)));
    EXPECT_EQ(textOf(target), "first run\n");
}

// A run of the group "Survey" in PF_FOLDER that makes the folders Survey and
// Survey_2, half writes Survey/a.dat and is killed.
TEST(PendingFilesChild, MakesFoldersAndIsKilled)
{
    if (!isChild()) GTEST_SKIP() << "runs as a child process";
    const std::string folder = std::getenv("PF_FOLDER");
    PendingFiles files(at(folder), "Survey");
    std::string refusal;
    ASSERT_TRUE(files.folder(at(folder + "/Survey"), refusal)) << refusal;
    ASSERT_TRUE(files.folder(at(folder + "/Survey_2"), refusal)) << refusal;
    PendingFile& file = files.add(at(folder + "/Survey/a.dat"));
    ASSERT_TRUE(file.append("killed run\n") && file.finish());
    ::raise(SIGKILL);
}

// What a killed run left goes with the sweep: its temporaries, the locks of
// their targets and the folders it made, once they are empty. A temporary
// whose target a running process writes now is that run's and stays, and so
// does a folder that holds anything else (a user's file) or is another
// folder now. Until the sweep, the folders are known as the stopped run's.
TEST(PendingFiles, ASweepTakesAKilledRunsFoldersBackButNothingLive)
{
    QTemporaryDir dir;
    for (const bool others : {false, true}) {
        SCOPED_TRACE(others ? "a live run and a user's file" : "nothing else");
        const std::string folder = dir.path().toStdString() + (others ? "/Busy" : "/Plain");
        VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(folder)));
        const ChildResult child = runSelf("PendingFilesChild.MakesFoldersAndIsKilled", {"PF_FOLDER=" + folder});
        ASSERT_TRUE(child.crashed) << child.output;
        ASSERT_EQ(textOf(folder + "/Survey/a.dat" + PendingFile::kSuffix), "killed run\n");
        // The file layer's save of the temporary, killed half way.
        VELMORA_SETUP(fs().text_save(
            VelmoraAppData::root_path_of(folder + "/Survey/.a.dat" + PendingFile::kSuffix + ".tmp4194000"), {"half"}));
        for (const char* made : {"/Survey", "/Survey_2"})
            EXPECT_TRUE(PendingFiles::left_by_stopped_run(at(folder), "Survey", at(folder + made))) << made;
        EXPECT_FALSE(PendingFiles::left_by_stopped_run(at(folder), "Other", at(folder + "/Survey")));

        std::unique_ptr<PendingFiles> live;
        if (others) {
            VELMORA_SETUP(
                fs().text_save(VelmoraAppData::root_path_of(folder).child("Survey_2", "notes.txt"), {"mine"}));
            EXPECT_FALSE(PendingFiles::left_by_stopped_run(at(folder), "Survey", at(folder + "/Survey_2")));
            live = std::make_unique<PendingFiles>(at(folder), "Live");
            PendingFile& file = live->add(at(folder + "/Survey/a.dat"));
            ASSERT_TRUE(file.append("live run\n") && file.finish());
        }
        EXPECT_EQ(PendingFiles::sweep(at(folder)), others ? 0 : 1);
        std::vector<std::string> entries;
        fs().dir_entries(VelmoraAppData::root_path_of(folder), entries);
        if (!others) {
            EXPECT_TRUE(entries.empty()) << entries.front();
            continue;
        }
        EXPECT_EQ(textOf(folder + "/Survey/a.dat" + PendingFile::kSuffix), "live run\n");
        EXPECT_EQ(textOf(folder + "/Survey_2/notes.txt"), "mine\n");
        RootPath failed;
        ASSERT_TRUE(live->commit(failed)) << failed.text();
        EXPECT_EQ(textOf(folder + "/Survey/a.dat"), "live run\n");
    }

    // A folder of the name made anew since the kill is not the one listed.
    const std::string folder = dir.path().toStdString() + "/Again";
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(folder)));
    ASSERT_TRUE(runSelf("PendingFilesChild.MakesFoldersAndIsKilled", {"PF_FOLDER=" + folder}).crashed);
    VELMORA_SETUP(fs().dir_remove(VelmoraAppData::root_path_of(folder).child("Survey_2")));
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(folder).child("Survey_2")));
    EXPECT_FALSE(PendingFiles::left_by_stopped_run(at(folder), "Survey", at(folder + "/Survey_2")));
    PendingFiles::sweep(at(folder));
    EXPECT_TRUE(fs().dir_exists(VelmoraAppData::root_path_of(folder).child("Survey_2")));
    EXPECT_FALSE(fs().entry_at(VelmoraAppData::root_path_of(folder).child("Survey")));
}

namespace {

// The set of the commit tests: an earlier export of a and b, a new one of a,
// b and c.
const char* const kSetNames[] = {"a.sgy", "b.sgy", "c.sgy"};

int g_stepsLeft = -1;

bool killAtStep(const char*)
{
    if (--g_stepsLeft == 0) ::raise(SIGKILL);
    return true;
}

bool refuseSecondPlaced(const char* step)
{
    return std::string(step) != "placed" || --g_stepsLeft != 0;
}

void writeEarlierSet(const std::string& folder)
{
    for (int i = 0; i < 2; ++i)
        VELMORA_SETUP(fs().text_save(VelmoraAppData::root_path_of(folder + "/" + kSetNames[i]), {"earlier"}));
}

// Whether the folder holds the earlier set whole (and nothing else), or the
// new one.
bool holdsSet(const std::string& folder, bool newSet)
{
    const QStringList entries = QDir(QString::fromStdString(folder))
                                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    if (entries != (newSet ? QStringList{"a.sgy", "b.sgy", "c.sgy"} : QStringList{"a.sgy", "b.sgy"})) {
        ADD_FAILURE() << entries.join(' ').toStdString();
        return false;
    }
    for (int i = 0; i < (newSet ? 3 : 2); ++i)
        if (textOf(folder + "/" + kSetNames[i]) != (newSet ? "new " + std::string(kSetNames[i]) : "earlier\n"))
            return false;
    return true;
}

void writeNewSet(PendingFiles& set, const std::string& folder)
{
    for (const char* name : kSetNames)
        ASSERT_TRUE(set.add(at(folder + "/" + name)).append("new " + std::string(name)));
}

}  // namespace

// A commit of the new set over the earlier one, killed at the given step.
TEST(PendingFilesChild, CommitsASetAndIsKilled)
{
    if (!isChild()) GTEST_SKIP() << "runs as a child process";
    const std::string folder = std::getenv("PF_FOLDER");
    g_stepsLeft = std::atoi(std::getenv("PF_KILL_AT"));
    PendingFiles::s_commitStep = killAtStep;
    PendingFiles set(at(folder));
    writeNewSet(set, folder);
    RootPath failed;
    ASSERT_TRUE(set.commit(failed)) << failed.text();
}

// A set put in place over an earlier one, killed at every step of its commit
// (the journal written, each member placed, the whole set in): the sweep that
// the next run makes finds the earlier set whole until the whole new set was
// in, and the new set after. A member that cannot be placed puts back the
// old files of the members placed before it, in the same run.
TEST(PendingFiles, AKilledOrFailedCommitLeavesOneSetWhole)
{
    // Steps: the journal, three members placed, the earlier files aside
    // (none here), the whole set in.
    for (int killAt = 1; killAt <= 6; ++killAt) {
        SCOPED_TRACE("killed at step " + std::to_string(killAt));
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString();
        writeEarlierSet(folder);
        const ChildResult child = runSelf("PendingFilesChild.CommitsASetAndIsKilled",
                                          {"PF_FOLDER=" + folder, "PF_KILL_AT=" + std::to_string(killAt)});
        ASSERT_TRUE(child.crashed) << child.output;
        PendingFiles::sweep(at(folder));
        EXPECT_TRUE(holdsSet(folder, killAt == 6));
    }
    for (const int refusedAt : {1, 2, 3}) {
        SCOPED_TRACE("placing refused at member " + std::to_string(refusedAt));
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString();
        writeEarlierSet(folder);
        g_stepsLeft = refusedAt;
        PendingFiles::s_commitStep = refuseSecondPlaced;
        RootPath failed;
        {
            PendingFiles set(at(folder));
            writeNewSet(set, folder);
            EXPECT_FALSE(set.commit(failed));
        }
        PendingFiles::s_commitStep = nullptr;
        EXPECT_EQ(failed.text(), folder + "/" + kSetNames[refusedAt - 1]);
        EXPECT_TRUE(holdsSet(folder, false));
    }
}

namespace {

// Commits the recorded set "e" of the files e_<k>_of_3.sgy, k in `numbers`,
// each holding "run <run>".
bool commitRecordedSet(const std::string& folder, const std::vector<int>& numbers, const std::string& run)
{
    PendingFiles set(at(folder));
    if (std::string refusal; !set.record_set("e.sgy", refusal)) return false;
    for (const int k : numbers)
        if (!set.add(at(folder + "/e_" + std::to_string(k) + "_of_3.sgy")).append("run " + run)) return false;
    RootPath failed;
    return set.commit(failed);
}

std::string setEntries(const std::string& folder)
{
    return QDir(QString::fromStdString(folder))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)
        .join(' ')
        .toStdString();
}

}  // namespace

// The shorter second run of a recorded set, killed at the given step.
TEST(PendingFilesChild, CommitsAShorterRecordedSetAndIsKilled)
{
    if (!isChild()) GTEST_SKIP() << "runs as a child process";
    g_stepsLeft = std::atoi(std::getenv("PF_KILL_AT"));
    PendingFiles::s_commitStep = killAtStep;
    ASSERT_TRUE(commitRecordedSet(std::getenv("PF_FOLDER"), {1}, "2"));
}

// A re-run of a recorded set in fewer files takes the earlier run's other
// files with it, but not one that was changed since (a user's now); killed
// at any step, the next sweep finds the earlier set whole until the whole
// new set was in.
TEST(PendingFiles, AShorterReRunOfARecordedSetLeavesNoneOfTheEarlierFiles)
{
    const std::string all = ".e.sgy.set e_1_of_3.sgy e_2_of_3.sgy e_3_of_3.sgy";
    {
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString();
        ASSERT_TRUE(commitRecordedSet(folder, {1, 2, 3}, "1"));
        EXPECT_EQ(setEntries(folder), all);
        writeText(folder + "/e_3_of_3.sgy", "the user's own");
        ASSERT_TRUE(commitRecordedSet(folder, {1}, "2"));
        EXPECT_EQ(setEntries(folder), ".e.sgy.set e_1_of_3.sgy e_3_of_3.sgy");
        EXPECT_EQ(textOf(folder + "/e_1_of_3.sgy"), "run 2");
        EXPECT_EQ(textOf(folder + "/e_3_of_3.sgy"), "the user's own");
    }
    // Steps: the journal, two members placed (the file and the record), the
    // earlier files aside, the whole set in.
    for (int killAt = 1; killAt <= 5; ++killAt) {
        SCOPED_TRACE("killed at step " + std::to_string(killAt));
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString();
        ASSERT_TRUE(commitRecordedSet(folder, {1, 2, 3}, "1"));
        const ChildResult child = runSelf("PendingFilesChild.CommitsAShorterRecordedSetAndIsKilled",
                                          {"PF_FOLDER=" + folder, "PF_KILL_AT=" + std::to_string(killAt)});
        ASSERT_TRUE(child.crashed) << child.output;
        PendingFiles::sweep(at(folder));
        if (killAt < 5) {
            EXPECT_EQ(setEntries(folder), all);
            for (const char* k : {"1", "2", "3"})
                EXPECT_EQ(textOf(folder + "/e_" + k + "_of_3.sgy"), "run 1") << k;
        } else {
            EXPECT_EQ(setEntries(folder), ".e.sgy.set e_1_of_3.sgy");
            EXPECT_EQ(textOf(folder + "/e_1_of_3.sgy"), "run 2");
        }
    }
}

// A run killed after its word that it makes a folder and before the folder
// was listed: the folder born since is the run's (and goes, empty); one born
// before the word is not.
TEST(PendingFiles, AFolderBornAfterAStoppedRunsWordIsThatRunsOnly)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(folder).child("Before")));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    const std::string word = std::to_string(static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(folder).child("After")));
    VELMORA_SETUP(fs().text_save(VelmoraAppData::root_path_of(folder + "/.Survey" + PendingFiles::kClaimSuffix),
                                 {"Before\t@" + word, "After\t@" + word}));
    EXPECT_FALSE(PendingFiles::left_by_stopped_run(at(folder), "Survey", at(folder + "/Before")));
    EXPECT_TRUE(PendingFiles::left_by_stopped_run(at(folder), "Survey", at(folder + "/After")));
    PendingFiles::sweep(at(folder));
    EXPECT_TRUE(fs().dir_exists(VelmoraAppData::root_path_of(folder).child("Before")));
    EXPECT_FALSE(fs().entry_at(VelmoraAppData::root_path_of(folder).child("After")));
}

// A group that goes without its commit removes the folders it made (an
// existing folder it wrote in stays); a committed group keeps them.
TEST(PendingFiles, AGroupThatDoesNotLandTakesItsFoldersBack)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(folder).child("Existing")));
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "committed" : "dropped");
        {
            PendingFiles files(at(folder), "Survey");
            std::string refusal;
            ASSERT_TRUE(files.folder(at(folder + "/Made/Deeper"), refusal)) << refusal;
            ASSERT_TRUE(files.folder(at(folder + "/Existing"), refusal)) << refusal;
            for (const char* f : {"/Made/Deeper/a.dat", "/Existing/b.dat"}) {
                PendingFile& file = files.add(at(folder + f));
                ASSERT_TRUE(file.append("data\n") && file.finish());
            }
            RootPath failed;
            if (commit) {
                ASSERT_TRUE(files.commit(failed)) << failed.text();
            }
        }
        EXPECT_EQ(fs().file_exists(VelmoraAppData::root_path_of(folder).child("Made", "Deeper").child("a.dat")),
                  commit);
        EXPECT_EQ(fs().dir_exists(VelmoraAppData::root_path_of(folder).child("Made", "Deeper")), commit);
        EXPECT_TRUE(fs().dir_exists(VelmoraAppData::root_path_of(folder).child("Existing")));
    }
    VELMORA_SETUP(fs().text_save(VelmoraAppData::root_path_of(folder).child("File"), {"x"}));
    PendingFiles files(at(folder), "Other");
    std::string refusal;
    EXPECT_FALSE(files.folder(at(folder + "/File"), refusal));
    EXPECT_NE(refusal.find("is no folder to write in"), std::string::npos) << refusal;
}
