/*
 * Checks the selector for a single project and version, and the import of a sibling VNS model into
 * a merge through it. The first tests point one widget at prepared home folders with chooseHome
 * and follow its status labels, its validity signals and the home kept in the defaults file. The
 * import tests use ImportFixture, which builds a real merge from a generated project, then adds
 * model files and imports them by name. An import is judged by what can be read back from the
 * merge's folder, a refusal by its message box and by the absence of any new folder.
 */
#include "qt/Cardovane/cardovaneprojectselectwidget.h"

#include "data/ProgramLogic/cardovane_project.h"
#include "data/ProgramLogic/mergebuilder_seismicdataset.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/VNS/tomovns.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/fileselectorwidget.h"

#include "tests/tools/screenshot_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/siblingproject.h"
#include "tests/tools/siblingvnsmodel.h"
#include "tests/tools/testsupport.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

QString red(const char* text) { return QString("<font color=red>%1</font>").arg(text); }
QString darkgreen(const char* text) { return QString("<font color=darkgreen>%1</font>").arg(text); }

// A home folder with one project "P" whose version "V1" holds both CSV files
// (SHOT.csv alone with `receiver` false), and Trace.csv beginning with
// `traceLine`.
struct Home {
    QTemporaryDir dir;
    std::string path() const { return dir.path().toStdString(); }
    std::string project(const std::string& name = "P") const { return path() + "/RefractionProjects/" + name; }

    void addVersion(const std::string& project, const std::string& version, bool receiver) const
    {
        // The parameter hides the method of the same name, hence this->.
        const std::string csv = this->project(project) + "/Versions/" + version + "/CSV";
        // A heading without data rows is enough: the selector tests judge a version by the files
        // it has.
        writeLines(csv + "/SHOT.csv", {"ShotID,Easting,Northing,Elevation"});
        if (receiver) writeLines(csv + "/RECEIVER.csv", {"ReceiverID,Easting,Northing,Elevation"});
        else QDir().mkpath(QString::fromStdString(csv));
    }
};

// Points the widget at a home folder as the folder row does after a choice.
void chooseHome(CardovaneProjectSelectWidget& w, const std::string& home)
{
    // The text goes in before the signal, because valueChanged carries no value and its receivers
    // have to read the path from the row.
    w.m_fileBrellinHome->m_lePath->setText(QString::fromStdString(home));
    Q_EMIT w.m_fileBrellinHome->valueChanged();
}

// m_valid at each selection_modified.
struct Validity {
    // One entry per signal, in order, so a test can check the states in between and not just the
    // last one.
    std::vector<bool> seen;
    explicit Validity(CardovaneProjectSelectWidget& w)
    {
        // The connection lasts as long as the widget and holds the address of this object, so a
        // Validity must stay in place, uncopied, while the widget can still emit.
        QObject::connect(&w, &CardovaneProjectSelectWidget::selection_modified, [this, &w] { seen.push_back(w.m_valid); });
    }
};

// Reads the defaults file afresh. The two bracketed results tell a missing file from a file
// without the entry. This home sits in the "Cardovane" subtree, apart from the top-level
// BrellinHome that the multi-project table uses.
std::string savedHome()
{
    const std::string file = VelmoraAppData::instance().defaults_file_path().text();
    if (!fs().file_exists(VelmoraAppData::root_path_of(file))) return "(no file)";
    return fs()
        .dataStore_read(VelmoraAppData::root_path_of(file))
        ->tree_get("Cardovane")
        ->value_get("BrellinHome", "(none)");
}

}  // namespace

// One widget goes through all the homes, so each case also shows that nothing of the previous home
// remains in the labels.
TEST(CardovaneProjectSelectWidget, StatusFollowsTheFolderTreeAndTheHomeIsSavedOnEveryChange)
{
    Home home;
    CardovaneProjectSelectWidget w(false, false);
    Validity validity(w);

    // No RefractionProjects folder.
    chooseHome(w, home.path());
    EXPECT_EQ(w.m_cmbProject->count(), 0);
    EXPECT_EQ(w.m_lblStatus->text(), red("No project selected"));
    EXPECT_EQ(w.m_lblTraceCount->text(), red(" "));
    EXPECT_FALSE(w.project_get());
    EXPECT_EQ(savedHome(), home.path());
    // Without this the loop below would pass on an empty list and prove nothing.
    ASSERT_FALSE(validity.seen.empty());
    for (bool v : validity.seen) EXPECT_FALSE(v);

    struct Case {
        const char* name;
        bool receiver;
        bool seismic;
        const char* traceLine;
        QString status, seismicText, count;
    };
    // The trace count is the last field of a line with exactly four: "info,x,100,1234567" shows
    // 1,234,567, while the lines with five and with three fields show 0. Without RECEIVER.csv the
    // seismic and count labels stay blank, although the data is there.
    const Case cases[] = {
        {"no RECEIVER.csv", false, true, "info,x,100,1234567",
         red("NO - project must be opened by a new version of Cardovane"), red(" "), red(" ")},
        {"valid", true, true, "info,x,100,1234567", darkgreen("Yes"), darkgreen("Yes"), darkgreen("1,234,567")},
        {"no seismic, five fields", true, false, "info,x,100,1234567,9", darkgreen("Yes"), red("No"), darkgreen("0")},
        {"three fields", true, true, "info,100,1234567", darkgreen("Yes"), darkgreen("Yes"), darkgreen("0")},
    };
    for (const Case& c : cases) {
        Home h;
        h.addVersion("P", "V1", c.receiver);
        // The first line is left empty because the line under test is the second one.
        writeLines(h.project() + "/TraceTable/Trace.csv", {"", c.traceLine, "header,ShotID,int,0"});
        // One character of content suffices for "Yes": the label depends on the file being there,
        // not on its being readable seismic data.
        if (c.seismic) writeLines(h.project() + "/Data/a.sgy_wcf", {"x"});
        chooseHome(w, h.path());
        EXPECT_EQ(w.m_cmbProject->currentText(), "P") << c.name;
        EXPECT_EQ(w.m_lblStatus->text(), c.status) << c.name;
        EXPECT_EQ(w.m_lblSeismic->text(), c.seismicText) << c.name;
        EXPECT_EQ(w.m_lblTraceCount->text(), c.count) << c.name;
        // Only the CSV files decide the validity; the case without seismic and with a count of 0
        // is still valid.
        EXPECT_EQ(w.m_valid, c.receiver) << c.name;
        EXPECT_EQ(savedHome(), h.path()) << c.name;
        if (c.receiver && c.seismic) screenshot(w, "cardovane_select", 600, 300);
    }
}

// Listeners act on m_valid at each signal. If A's validity survived the switch, they could for a
// moment take B, not yet tested, for a valid choice.
TEST(CardovaneProjectSelectWidget, AProjectChangeClearsTheValidityBeforeTheNextVersionIsTested)
{
    Home home;
    home.addVersion("A", "V1", true);
    home.addVersion("B", "V1", true);
    QDir().mkpath(QString::fromStdString(home.project("C")));  // no Versions folder
    CardovaneProjectSelectWidget w(true, true);
    ASSERT_TRUE(w.m_cmbInputVNS);
    ASSERT_TRUE(w.m_leOutputVNS);
    EXPECT_EQ(w.m_cmbUnits->currentText(), "Feet");
    chooseHome(w, home.path());
    // Choosing the home selects the first project, A, and its version without further action, so
    // the changes below start from a valid state.
    ASSERT_TRUE(w.m_valid);
    EXPECT_EQ(w.m_versionPath.text(), home.project("A") + "/Versions/V1");

    Validity validity(w);
    w.m_cmbProject->setCurrentIndex(1);
    EXPECT_EQ(validity.seen, (std::vector<bool>{false, true}));  // the cleared version list, then B
    validity.seen.clear();
    // C has no version to select, so the version list ends up empty and the status reads as if no
    // project were chosen.
    w.m_cmbProject->setCurrentIndex(2);
    EXPECT_FALSE(w.m_valid);
    EXPECT_EQ(w.m_cmbVersion->count(), 0);
    EXPECT_EQ(w.m_lblStatus->text(), red("No project selected"));
    for (bool v : validity.seen) EXPECT_FALSE(v);
    // Without a valid version there is no project object to hand out, so callers have to expect
    // null.
    EXPECT_FALSE(w.project_get());
}

TEST(CardovaneProjectSelectWidget, ReopensWithTheLastHomeEvenWhenItIsGone)
{
    std::string gone;
    {
        // The inner block ends the life of both objects: the widget goes first, then the temporary
        // folder is deleted, which leaves the saved path pointing nowhere.
        Home home;
        gone = home.path();
        CardovaneProjectSelectWidget w(false, false);
        chooseHome(w, gone);
    }
    CardovaneProjectSelectWidget again(false, false);
    // The path is kept although the folder is gone, so the user can see which home is meant; the
    // status reports that there is nothing to select.
    EXPECT_EQ(again.m_fileBrellinHome->text().toStdString(), gone);
    EXPECT_EQ(again.m_lblStatus->text(), red("No project selected"));
}

// Opening a picker and leaving it (the "Import Cardovane TomoVNS model"
// dialog cancelled) writes no defaults file; only another home does.
TEST(CardovaneProjectSelectWidget, OpeningAndLeavingWritesNoDefaults)
{
    Home home;
    const QString file = QString::fromStdString(VelmoraAppData::instance().defaults_file_path().text());
    {
        // This first choice stores a home, so that the widget opened next has one to start from.
        CardovaneProjectSelectWidget w(true, false);
        chooseHome(w, home.path());
    }
    // With the file deleted, any later write shows up as a new file. That the removal succeeds
    // also proves that the choice above had been saved.
    ASSERT_TRUE(QFile::remove(file));
    {
        CardovaneProjectSelectWidget reopened(true, false);
        // The file no longer exists at this point, so the home comes from the defaults held in
        // memory.
        EXPECT_EQ(reopened.m_fileBrellinHome->text().toStdString(), home.path());
        chooseHome(reopened, home.path());  // the same folder picked again
    }
    // Checked after the block, so that a write from the widget's destructor would be noticed as
    // well.
    EXPECT_FALSE(QFile::exists(file));
    Home other;
    {
        CardovaneProjectSelectWidget w(true, false);
        chooseHome(w, other.path());
    }
    EXPECT_EQ(savedHome(), other.path());
}

// ---- importing a sibling VNS model ----------------------------------------------------------

namespace {

// A merge made from the generator's project "North.Survey" (3 shots, 4
// stations), and the selector pointed at that project with its TomoVNS
// models.
struct ImportFixture {
    // Declared first and thus destroyed last, so the project files outlive the selector that
    // points at them.
    Home home;
    std::shared_ptr<Program_Merge> merge;
    std::unique_ptr<CardovaneProjectSelectWidget> selector;
    // Members are complete before the constructor body runs, so boxes are scripted by the time the
    // project is loaded and the selector built.
    ScriptedAskScope scope;

    ImportFixture()
    {
        SiblingProject sibling(home.path(), "North.Survey", "V1");
        sibling.shots = 3;
        sibling.stations = 4;
        sibling.linePoints = true;
        sibling.write();
        testing::internal::CaptureStdout();
        Cardovane_Project project(VelmoraAppData::root_path_of(home.path()), "North.Survey", "V1", false, true, true);
        MergeBuilder_SeismicDataset builder;
        builder.add_cardovane_project(project.m_shotTable, project.m_stationTable, project.m_home, "North.Survey", "V1",
                                      project.order(), project.m_num_traces);
        // The merge is built under Velmora's own data root and not in the temporary home, so it is
        // not removed along with that home.
        const std::string root = VelmoraAppData::instance().velmoraPath().text();
        // The object's address varies the name between fixtures; the remainder keeps it to five
        // digits at most.
        const std::string name = "import" + std::to_string(reinterpret_cast<uintptr_t>(this) % 100000);
        builder.build(name, VelmoraAppData::data_root(root), 10.0, "Meters");
        testing::internal::GetCapturedStdout();
        // GoogleTest's ASSERT macros cannot be used in a constructor, so each test has to check
        // `merge` before using the fixture.
        merge = builder.m_merge;
        // The first flag gives the selector its list of input models, which importAs needs.
        selector = std::make_unique<CardovaneProjectSelectWidget>(true, false);
        chooseHome(*selector, home.path());
    }
    std::string modelFolder(const std::string& name) const { return home.project("North.Survey") + "/TomoVNS/" + name; }
    // Writes a model folder as the sibling program would leave it. An empty history means no
    // History.txt at all. A failed ASSERT ends this method only, not the test that called it.
    void addModel(const std::string& name, const SiblingVnsModel& file, const std::vector<std::string>& history) const
    {
        QDir().mkpath(QString::fromStdString(modelFolder(name)));
        QFile f(QString::fromStdString(modelFolder(name) + "/Model.slowness"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(file.bytes());
        // Closing flushes the bytes to disk before the selector opens the same file.
        f.close();
        if (!history.empty()) writeLines(modelFolder(name) + "/History.txt", history);
    }
    std::shared_ptr<TomoVNS> importAs(const std::string& input, const std::string& name)
    {
        // Models are added after the constructor has chosen the home. The list is emptied and the
        // home chosen again so that the new folders are listed; selectText could not find them
        // otherwise.
        selector->m_cmbInputVNS->setStrings({});
        chooseHome(*selector, home.path());
        selector->m_cmbInputVNS->selectText(QString::fromStdString(input));
        testing::internal::CaptureStdout();
        // A refused import returns null and leaves its reason in the scripted boxes.
        auto model = selector->import_tomo(merge, name);
        testing::internal::GetCapturedStdout();
        return model;
    }
};

}  // namespace

TEST(CardovaneProjectSelectWidget, ImportsEachVersionWithItsVolumesDepthsAndHistory)
{
    ImportFixture f;
    ASSERT_TRUE(f.merge);
    // The three models are written before the first import, so each import also has to pick the
    // right one from a list of several.
    for (int32_t version : {1000, 1001, 1002}) {
        SiblingVnsModel file;
        file.version = version;
        f.addModel("M" + std::to_string(version), file, {"sibling run", "", "iteration 3"});
    }
    for (int32_t version : {1000, 1001, 1002}) {
        const std::string name = "Imported" + std::to_string(version);
        // Created before the import to collect what it reports; an import that succeeds has to
        // stay silent.
        Reports reports;
        auto model = f.importAs("M" + std::to_string(version), name);
        ASSERT_TRUE(model) << version;
        EXPECT_TRUE(reports.messages().empty()) << version;
        EXPECT_TRUE(f.scope.ask->boxes().empty());
        const RootPath folder = f.merge->path_VNS().child(name);

        // What the merge's window reads back from the model folder.
        testing::internal::CaptureStdout();
        // Built from the folder on disk and the merge's tables, not taken from the returned model,
        // so values that were set in memory but not stored would fail here.
        TomoVNS stored(folder, f.merge->shot_table(), f.merge->station_table());
        testing::internal::GetCapturedStdout();
        const auto grid = stored.grid();
        EXPECT_EQ(grid->nodeCountX(), 2);
        EXPECT_EQ(grid->nodeCountY(), 3);
        EXPECT_DOUBLE_EQ(grid->originX(), 1000.0);
        EXPECT_DOUBLE_EQ(grid->nodeSpacingH(), 50.0);
        const auto elevation = stored.grid_get(Hdr::Elevation);
        const auto cover = grid->array_bool(Hdr::RayPath_Coverage, false);
        const char* names[3] = {Hdr::Slowness, Hdr::Weight, Hdr::Count};
        // The places of these three volumes in the sibling file, in the order of `names`. The
        // generator derives a value from node and volume, so mixing up two volumes or two axes is
        // noticed. Volume 2 is not compared.
        const int volume[3] = {0, 1, 3};
        for (int32_t i = 0; i < 2; ++i)
            for (int32_t j = 0; j < 3; ++j) {
                EXPECT_TRUE(cover->get(i, j));
                for (int32_t k = 0; k < 4; ++k) {
                    for (int t = 0; t < 3; ++t)
                        EXPECT_FLOAT_EQ(stored.threeD_Get(names[t])->value(i, j, k),
                                        SiblingVnsModel::value(3, 4, i, j, k, volume[t]))
                            << version << " " << names[t] << " " << i << j << k;
                    // The sibling file gives depths below the surface, the merge stores
                    // elevations: with the surface at 500, a depth of 20 becomes 480. As the
                    // surface is taken at i, j, the layers follow the terrain.
                    EXPECT_FLOAT_EQ(stored.threeD_Get(Hdr::NodeZ)->value(i, j, k),
                                    elevation->get(i, j) - SiblingVnsModel().depths[static_cast<size_t>(k)]);
                }
            }
        // The sibling's lines come first and unchanged, its empty line included; the import adds
        // four lines that mark where the new analysis begins.
        std::vector<std::string> history;
        fs().text_read(folder.child("History.txt"), history, true);
        EXPECT_EQ(history, (std::vector<std::string>{"sibling run", "", "iteration 3", " ",
                                                     "=====================================", " ",
                                                     "Begin analysis using Velmora algorithm"}))
            << version;
    }
}

// Four models are unusable for one reason each, and the last two cases give a model name that
// cannot serve as a folder name.
TEST(CardovaneProjectSelectWidget, RefusedImportsCreateNothingInTheMerge)
{
    ImportFixture f;
    ASSERT_TRUE(f.merge);
    SiblingVnsModel weight;
    // Spoils the second volume, so the fault comes to light after the first volume has been read.
    weight.wrongMagicVolume = 1;
    f.addModel("BadWeight", weight, {});
    SiblingVnsModel deeper;
    // Makes the count volume disagree in size with the others, which must be refused and not cut
    // to fit.
    deeper.longVolume = 3;
    f.addModel("DeeperCount", deeper, {});
    SiblingVnsModel old;
    // Just below 1000, the lowest of the versions that the test above imports.
    old.version = 999;
    f.addModel("Old", old, {});
    SiblingVnsModel good;
    good.magic = 0;
    f.addModel("Good", good, {});
    // A folder without Model.slowness is still listed, and is refused with the same text as an
    // unknown version.
    QDir().mkpath(QString::fromStdString(f.modelFolder("Empty")));

    struct Case {
        const char* input;
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"BadWeight", "A1", "Error reading VNS model file"},
        {"DeeperCount", "A2", "VNS model sizes do not agree"},
        {"Old", "A3", "Unrecognized VNS version"},
        {"Empty", "A4", "Unrecognized VNS version"},
        {"Good", "a/b", "Model name not valid: Names may not contain / \\ : or control characters"},
        {"Good", "..", "Model name not valid: Names may not start with a dot"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the comparison also proves that a refusal raises exactly one
        // box.
        f.scope.ask->said.clear();
        EXPECT_FALSE(f.importAs(c.input, c.name)) << c.input;
        EXPECT_EQ(f.scope.ask->boxes(), (std::vector<std::string>{std::string("Cannot start VNS import / ") + c.text}))
            << c.input;
    }
    std::vector<std::string> made;
    // One listing after all the cases is enough: a folder left behind by any of them, even half
    // filled, would still be there.
    fs().dir_list(f.merge->path_VNS(), made);
    EXPECT_TRUE(made.empty());

    // A model folder that went away after the listing, and no valid selection.
    f.selector->m_cmbInputVNS->setStrings({"Vanished"});
    f.scope.ask->said.clear();
    testing::internal::CaptureStdout();
    // The list offers a name with no folder behind it, so the import has to test the folder itself
    // and not rely on the listing.
    EXPECT_FALSE(f.selector->import_tomo(f.merge, "A5"));
    // "Vanished" is still selected, yet the second text is the one about the project: the validity
    // of the selection is tested before the model folder.
    f.selector->m_valid = false;
    EXPECT_FALSE(f.selector->import_tomo(f.merge, "A6"));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(f.scope.ask->boxes(), (std::vector<std::string>{"Cannot start VNS import / Input VNS not valid",
                                                                "Cannot start VNS import / Input VNS/project not valid"}));
}
