// The GLI and Cardovane imports as the program runs them: "velmora
// SingleCPU" in a child process, heard on loopback.
#include "tests/app/programhome.h"
#include "tests/data/Job/job_testsupport.h"
#include "tests/tools/siblingproject.h"

#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Runs two import jobs in a child process and checks what they leave on disk as well as what they
// announce. runJob saves the record, starts the child, waits for its end and packs the exit code,
// the output and the child's merge messages into a Ran. Each test puts its input in the home
// folder, beside the data root, and then looks for the pick dataset and the merge below that root.
struct Ran {
    int exitCode = -1;
    std::string output;
    std::vector<std::shared_ptr<DataStore>> created;
};

Ran runJob(ProgramHome& home, const std::shared_ptr<DataStore>& record)
{
    home.record_save(record);
    MessageLog log;
    QProcess process;
    home.start(process, {"SingleCPU"});
    Ran r;
    // An early return hands back the defaults, exit code -1 and no messages, so the callers'
    // checks for 0 and for one message fail.
    if (!process.waitForStarted(10000)) return r;
    // Taken before the wait, since QProcess forgets the id when the child ends.
    const std::string pid = std::to_string(process.processId());
    if (!log.waitForFinished(process, 120000)) return r;
    r.output = process.readAll().toStdString();
    r.exitCode = process.exitCode();
    // Matching the process id keeps out merges announced by another process, such as a test
    // running alongside, which would upset the count of one.
    r.created = log.sentSoFar(
        [&](DataStore& m) { return m.value_get("PID", "") == pid && eventOf(m) == "Event_MergeCreated"; });
    return r;
}

}  // namespace

// The merge is announced, so that the main window lists it without a
// reload.
TEST(SiblingImportsProgram, GliFileBecomesAnAnnouncedMerge)
{
    ProgramHome home;
    const std::string gli = home.home() + "/line.gli";
    writeLines(gli, {"shot 1 1000 2000 30 4 12", "trace 10 1000 2100 31 100", "trace 11 1050 2100 31 101",
                     "trace 12 1100 2100 31 -1", "trace 13 1150 2100 31 103"});
    auto r = std::make_shared<DataStore>();
    r->value_set("ClassName", "GliImportJob");
    r->value_set("fsgli", gli);
    // The name comes back twice below: as the merge folder "Line" and as the end of the dataset
    // folder "gli3d_import_Line".
    r->value_set("leMergeName", "Line");
    r->value_set("cmbVelmoraData", home.root());
    r->value_set("leSize", "50");
    const Ran ran = runJob(home, r);
    EXPECT_EQ(ran.exitCode, 0) << ran.output;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    EXPECT_TRUE(fs.file_exists(
        VelmoraAppData::root_path_of(home.root() + "/Datasets/Velmora_Picks/gli3d_import_Line/information")))
        << ran.output;
    EXPECT_TRUE(fs.dir_exists(VelmoraAppData::root_path_of(home.root() + "/Merges/Line")));
    // One message exactly, so a second announcement fails too; asserted because the next line
    // reads the first element.
    ASSERT_EQ(ran.created.size(), 1u) << ran.output;
    EXPECT_EQ(ran.created[0]->value_get("Merge_Name", ""), "Line");
}

TEST(SiblingImportsProgram, CardovanePicksBecomeAnAnnouncedMergeWithTheTrend)
{
    ProgramHome home;
    const std::string sibling = home.home() + "/Cardovane";
    SiblingProject p(sibling, "North", "V1");
    p.write();
    auto r = std::make_shared<DataStore>();
    r->value_set("ClassName", "CardovaneDirectImport_Picks");
    r->value_set("m_brellin_home", sibling);
    r->value_set("m_cmbVelmoraData", home.root());
    // Project and version repeat what SiblingProject was given. The dataset folder is named after
    // this project, the merge after velmora_project.
    r->value_set("cardovane_project", "North");
    r->value_set("version", "V1");
    r->value_set("velmora_project", "FromSibling");
    const Ran ran = runJob(home, r);
    EXPECT_EQ(ran.exitCode, 0) << ran.output;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    EXPECT_TRUE(fs.file_exists(
        VelmoraAppData::root_path_of(home.root() + "/Datasets/Velmora_Picks/cardovane_import_North/information")))
        << ran.output;
    auto trend = fs.buffer_read_file(VelmoraAppData::root_path_of(home.root() + "/Merges/FromSibling/MoveoutTrend"));
    ASSERT_TRUE(trend);
    EXPECT_EQ(trend->getInt32At(0), 5438989);
    EXPECT_EQ(trend->getInt32At(4), 1000);
    ASSERT_EQ(ran.created.size(), 1u) << ran.output;
    EXPECT_EQ(ran.created[0]->value_get("Merge_Name", ""), "FromSibling");
}
