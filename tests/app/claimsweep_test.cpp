// What the sweeps of killed builds leave alone, as the program runs them:
// records of claims that no build of their folder writes, and the claims a
// killed import left in a data root that was moved, copied or is reached
// through a link since.
#include "tests/app/jobrun_testing.h"
#include "tests/app/programhome.h"
#include "tests/data/Job/Import/segy_import_testing.h"
#include "tests/data/Job/flow_testing.h"
#include "tests/data/Job/job_testsupport.h"

#include "data/Shared/buildclaim.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/pendingfile.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "tests/tools/setup_saves.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// The record a held build leaves in its lock file: what it renamed to
// `target` (a name in `folder`), known by the identity of what is there now.
void heldRecord(const std::string& folder, const std::string& target)
{
    const std::string identity = fs().entry_identity(VelmoraAppData::root_path_of(folder + "/" + target));
    VELMORA_SETUP(!identity.empty());
    VELMORA_SETUP(
        fs().text_save(VelmoraAppData::root_path_of(folder + "/." + BuildClaim::unique_key() + BuildClaim::kLockSuffix),
                       {"held", identity, target}));
}

}  // namespace

// The merge "Line" of one import, then, in a root that holds it (the same,
// or the first one moved, copied or reached through a link), a claim record
// that names the merge or its dataset, and a second import of another name.
// Both stay whole: the merge's records and the dataset it connects.
TEST(ClaimSweepProgram, NoRecordTakesALiveMergeOrTheDatasetItConnects)
{
    enum class Root { Same, Moved, Copied, Linked };
    enum class Record { InMerges, HeldDataset, OldFormLock, InDatasets };
    struct Case {
        const char* name;
        Root root;
        Record record;
    };
    const Case cases[] = {
        {"a held record in Merges naming the merge", Root::Same, Record::InMerges},
        {"a held record in the folder above the datasets", Root::Same, Record::InDatasets},
        {"an import killed before its finish, the root moved", Root::Moved, Record::HeldDataset},
        {"an import killed before its finish, the root reached through a link", Root::Linked, Record::HeldDataset},
        {"an old form's lock in the dataset, the root copied", Root::Copied, Record::OldFormLock},
    };
    const std::string kDataset = "/Datasets/Velmora_Seismic/segy_import_Line";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramHome first;
        ProgramHome second;
        const std::string input = second.home() + "/input";
        VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(input)));
        const std::string dictionary = writeDictionary(input + "/survey.dict");
        const std::string lineFile = writeSurvey(input + "/line.sgy", 10, 2, 6);
        const std::string otherFile = writeSurvey(input + "/other.sgy", 30, 2, 6);
        ProgramHome& built = c.root == Root::Same ? second : first;
        const JobRun line = runJob(built, importRecord(built.root(), {lineFile}, dictionary));
        ASSERT_EQ(line.result, "Success") << line.output;

        const QString from = QString::fromStdString(first.root());
        const QString to = QString::fromStdString(second.root());
        if (c.root != Root::Same) ASSERT_TRUE(QDir(to).removeRecursively());
        if (c.root == Root::Moved) ASSERT_TRUE(QDir().rename(from, to));
        if (c.root == Root::Copied) {
            QProcess copy;
            copy.start("cp", {"-a", from, to});
            ASSERT_TRUE(copy.waitForFinished(60000) && copy.exitCode() == 0);
        }
        if (c.root == Root::Linked) {
            const QString real = QString::fromStdString(second.home()) + "/Real";
            ASSERT_TRUE(QDir().rename(from, real));
            ASSERT_TRUE(QFile::link(real, to));
        }
        const std::string root = second.root();
        const std::string dataset = root + kDataset;
        ASSERT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(dataset + "/information")));
        switch (c.record) {
        case Record::InMerges: heldRecord(root + "/Merges", "Line"); break;
        case Record::InDatasets: heldRecord(root + "/Datasets", "Velmora_Seismic"); break;
        case Record::HeldDataset: heldRecord(root + "/Datasets/Velmora_Seismic", "segy_import_Line"); break;
        case Record::OldFormLock:
            VELMORA_SETUP(fs().text_save(VelmoraAppData::root_path_of(dataset + "/build_lock"), {""}));
            break;
        }

        const JobRun other =
            runJob(second, importRecord(root, {otherFile}, dictionary, {{"leMergeName", "Other"}}));
        EXPECT_EQ(other.result, "Success") << other.output;
        EXPECT_TRUE(fs().file_exists(
            VelmoraAppData::root_path_of(root + "/Merges/Other/DatasetConnections/id_1000.connection")))
            << other.output;
        EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(root + "/Merges/Line/Description.file")))
            << other.output;
        EXPECT_TRUE(
            fs().file_exists(VelmoraAppData::root_path_of(root + "/Merges/Line/DatasetConnections/id_1000.connection")))
            << other.output;
        EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(dataset + "/information"))) << other.output;
        EXPECT_EQ(linesOf(dataset + "/segy_files.txt"), std::vector<std::string>{lineFile}) << other.output;
    }
}

// A held record in a merge folder, with the identity of its shot table: the
// journal's commit never holds, so the flow that writes picks leaves the
// table, and the picks land in it.
TEST(ClaimSweepProgram, AHeldRecordInAMergeFolderTakesNothingOfTheMerge)
{
    ProgramHome home;
    SyntheticLine line;
    line.stations = 30;
    line.shots = 6;
    line.shotStep = 4;
    ASSERT_TRUE(buildLineMerge(home.root(), "Line1", line));
    const std::string merge = home.root() + "/Merges/Line1";
    std::vector<std::string> before;
    fs().file_list(VelmoraAppData::root_path_of(merge + "/ShotTable"), "", before);
    ASSERT_FALSE(before.empty());
    heldRecord(merge, "ShotTable");

    auto sql = std::make_shared<DataStore>();
    sql->value_set("SQL", "update trace set Pick_User = 77");
    auto stream = std::make_shared<Buffer>(1000);
    StreamItemSequence::writeRecord(stream, {{"Stream_TraceSQL", sql}});
    auto record = std::make_shared<DataStore>();
    record->value_set("ClassName", "ExecuteFlow_Shot");
    record->value_set(Hdr::Merge_Name, "Line1");
    record->value_set(Hdr::VelmoraPath, home.root());
    record->buffer_set(Hdr::Stream, stream);
    const JobRun run = runJob(home, record);
    EXPECT_EQ(run.result, "Success") << run.output;
    for (const std::string& file : before)
        EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(merge + "/ShotTable/" + file)))
            << file << "\n" << run.output;
    Program_Merge opened("Line1", VelmoraAppData::data_root(home.root()), false, -9999);
    ASSERT_TRUE(opened.valid());
    for (const int64_t id : tableIDs(*opened.shot_table()))
        EXPECT_EQ(gatherValues(opened, id, "Shot", "Pick_User"), std::vector<double>(line.stations, 77.0)) << id;
}

// A list of temporaries in the generator's output folder that names files
// elsewhere (by a whole path, by "..", through a link) is no run's: the
// generator's sweep removes none of them, and writes its survey.
TEST(ClaimSweepProgram, AListInTheOutputFolderRemovesNothingElsewhere)
{
    ProgramHome home;
    const std::string out = home.home() + "/out";
    const std::string elsewhere = home.home() + "/elsewhere";
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(out)) &&
                  fs().dir_create(VelmoraAppData::root_path_of(elsewhere)));
    ASSERT_TRUE(QFile::link(QString::fromStdString(elsewhere), QString::fromStdString(out + "/linked")));
    const std::vector<std::string> victims = {elsewhere + "/whole.partial", home.home() + "/up.partial",
                                              elsewhere + "/through.partial"};
    for (const std::string& v : victims)
        VELMORA_SETUP(fs().text_save(VelmoraAppData::root_path_of(v), {"not the generator's"}));
    VELMORA_SETUP(fs().text_save(VelmoraAppData::root_path_of(out + "/.forged" + PendingFiles::kClaimSuffix),
                                 {victims[0], "../up.partial", "linked/through.partial"}));
    const JobRun run = runJob(home, [&] {
        auto r = std::make_shared<DataStore>();
        r->value_set("ClassName", "SyntheticExport");
        r->value_set("fs", out);
        r->value_set("leName", "syn");
        for (const auto& [k, v] : std::map<std::string, std::string>{{"leWidth", "2"}, {"leHeight", "2"},
                                                                     {"leDigi", "8"}, {"segy", "1"},
                                                                     {"leActiveLines", "4"},
                                                                     {"leActiveChannelsPerLine", "40"}})
            r->value_set(k, v);
        return r;
    }());
    EXPECT_EQ(run.result, "Success") << run.output;
    EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(out + "/syn/seismic_pp.sgy"))) << run.output;
    for (const std::string& v : victims)
        EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(v))) << v << "\n" << run.output;
}
