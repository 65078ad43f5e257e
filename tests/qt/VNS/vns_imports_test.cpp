/*
 * Drives the import entries of the VNS widget through their dialogs and checks what reaches the
 * model, the disk and the user. Each test builds a Panel, which holds a merge fixture with the
 * model V1 and a widget on it, and hands runDialog a menu call and a script that fills in the open
 * dialog. Results are then read in three places: the boxes kept by ScriptedAskScope, the printed
 * text returned by runDialog, and the model, either the shared object or a second one loaded from
 * its folder. Scripts that use inPlace let the import write into V1 itself; otherwise it goes to a
 * copy such as V1_SegyImport.
 */
#include "qt/VNS/vnsanalysiswidget.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/VNS/tomovns.h"
#include "data/Shared/velmora.h"
#include "tests/qt/AANS/import_testing.h"
#include "tests/qt/AANS/merge_fixture.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/foldersnapshot.h"
#include "tests/tools/griddedbinning_testing.h"
#include "tests/tools/setup_saves.h"

#include <QCheckBox>
#include <QDir>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

struct Panel {
    // The fixture must stay the first member. Members are initialised in the order of declaration,
    // and the model is taken from the fixture's merge and the widget from both. Destruction runs
    // the other way round, so the widget goes while the merge is still there.
    MergeFixture f;
    std::shared_ptr<TomoVNS> model = f.m_merge->vns_get("V1", false);
    std::unique_ptr<VNSAnalysisWidget> w = std::make_unique<VNSAnalysisWidget>(f.m_merge, model);
    std::string file(const std::string& name) const { return f.m_root + "/" + name; }
    // Builds a second TomoVNS on the folder of the named model, so that a test sees what was saved
    // and not what p.model holds in memory.
    std::shared_ptr<TomoVNS> fromDisk(const std::string& name)
    {
        return std::make_shared<TomoVNS>(VelmoraAppData::root_path_of(f.folder() + "/VNS/" + name), f.m_merge->shot_table(),
                                         f.m_merge->station_table());
    }
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Finds the box by its text and clears it, so that the import changes the widget's own model. A
// dialog without such a box passes through unchanged and without a failure.
void inPlace(QWidget* d)
{
    for (QCheckBox* c : d->findChildren<QCheckBox*>())
        if (c->text() == "Create new model") c->setChecked(false);
}

// Enters the name as free text, which needs an editable combo; the name need not be in its list. A
// failed ASSERT leaves only this helper, and the calling script goes on.
void typeAttribute(QWidget* d, const QString& name)
{
    auto* combo = labeledControl<QComboBox>(d, "Select attribute");
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(combo->isEditable());
    combo->setEditText(name);
}

}  // namespace

// Point-file lines of the VNS form into a typed attribute: the points
// added and the value at the covered nodes; the new array is in "Sparse".
TEST(VNSImports, AsciiLinesToPoints)
{
    Panel p;
    struct Case {
        const char* text;
        int points;
        float value;  // -1: nothing written
    };
    // The value is the fourth field of a line with four fields and the fifth of a longer one:
    // 10,20,30,8 gives 8 and 1,2,3,4,5,6,7 gives 5. The header line in the last case adds no
    // point.
    const std::vector<Case> cases = {
        {"1,2,3,4,5\n", 1, 5.0f},          // X, Y, Z from field 4, value field 5
        {"1,2,3,4,5,6,7\n", 1, 5.0f},      // fields after the fifth ignored
        {"1,2,3,-5\n", 0, -1.0f},          // value not above 0.0001
        {"1,2,3,0.00005\n", 0, -1.0f},
        {"1,2,3\n", 0, -1.0f},
        {"1,2,inf,7\nnan,2,3,7\n", 0, -1.0f},  // no numbers: skipped
        {"x,y,z,v\n10,20,30,8\n", 1, 8.0f},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // All cases import into the same model, so each has an attribute of its own, Attr0 to
        // Attr6. With one shared name, an array left by an earlier case would be found by a later
        // case that must write nothing.
        const QString name = QString("Attr%1").arg(n++);
        const std::string path = writeText(p.file("points.csv"), c.text);
        const std::string out = runDialog([&] { p.w->menu_Import_ASCII(); }, [&](QWidget* d) {
            inPlace(d);
            setLabeledText(d, "Select ASCII file", QString::fromStdString(path));
            typeAttribute(d, name);
        });
        // The newline is part of the match, so that an expected count of 1 is not met by a printed
        // 10 or 12.
        EXPECT_TRUE(contains(out, "VNSAnalysisWidget::menu_Import_ASCII() " + std::to_string(c.points) + "\n"))
            << out;
        // Loaded anew for each case: an import without points must leave no array in the saved
        // model, not even an empty one.
        const std::vector<std::string> saved = p.fromDisk("V1")->threeD_names();
        const bool listed = std::find(saved.begin(), saved.end(), name.toStdString()) != saved.end();
        EXPECT_EQ(listed, c.points > 0);
        if (c.points > 0) {
            // An import in place also changes the object the widget was built on, so the values
            // can be read here without a reload.
            const auto a = p.model->threeD_Get(name.toStdString());
            EXPECT_FLOAT_EQ(a->value(3, 3, 2), c.value);
            EXPECT_FALSE(a->has_trace(9, 3));  // not covered: no column
        }
    }
}

// A typed attribute that cannot be a file name is refused before anything
// is written or copied.
TEST(VNSImports, AttributeNameRefused)
{
    Panel p;
    ScriptedAskScope scope;
    const std::string path = writeText(p.file("points.csv"), "1,2,3,4\n");
    for (const QString& bad : {QString("../x"), QString("a/b"), QString(".")}) {
        SCOPED_TRACE(bad.toStdString());
        // The scope lives longer than one pass, so its record is emptied first; otherwise the
        // second name would find two boxes where one is expected.
        scope.ask->said.clear();
        runDialog([&] { p.w->menu_Import_ASCII(); }, [&](QWidget* d) {
            setLabeledText(d, "Select ASCII file", QString::fromStdString(path));
            typeAttribute(d, bad);
        });
        ASSERT_EQ(scope.ask->boxes().size(), 1u);
        // With position 0, rfind matches at the start only, which makes this a prefix test. The
        // rest of the sentence depends on the name, as a leading dot and a slash are refused for
        // different reasons.
        EXPECT_EQ(scope.ask->boxes()[0].rfind("Cannot import / Attribute name not valid: Names may not ", 0), 0u)
            << scope.ask->boxes()[0] << " (the reason is told)";
    }
    // The box for a new model was not cleared in these runs, so the unchanged list also shows that
    // no copy was made before the refusal.
    EXPECT_EQ(p.f.m_merge->vns_list(), std::vector<std::string>{"V1"});
}

// A number an import would use that does not read or lies out of its range
// is refused on its field, and the model stays as it was.
TEST(VNSImports, NumbersAreRefusedOnTheirField)
{
    Panel p;
    struct Case {
        // A pointer to a member function, so that one table can cover the slots of different
        // dialogs; the loop calls it on the widget with the .* operator.
        void (VNSAnalysisWidget::*slot)();
        const char* label;
        const char* value;
    };
    for (const Case& c : {Case{&VNSAnalysisWidget::menu_Import_SEGY, "Sample spacing (ft/m)", "abc"},
                          Case{&VNSAnalysisWidget::menu_Import_SEGY, "Vertical scalar (ft/m)", "500"},
                          Case{&VNSAnalysisWidget::menu_Import_Uphole, "Horizontal smooth radius (ft/m)", "10"}}) {
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(refusedOnItsField([&] { ((*p.w).*c.slot)(); }, c.label, c.value));
    }
    // The ASCII import's smoothing radius (its label ends in a blank) is
    // refused outside 10 to 2000, not taken at the nearest end.
    for (const char* typed : {"5", "2001"}) {
        SCOPED_TRACE(typed);
        ScriptedAskScope scope;
        bool kept = false;
        ModalAnswers answers;
        answers.then([&](QWidget* d) {
            auto* edit = labeledControl<QLineEdit>(d, "Smoothing radius ");
            ASSERT_NE(edit, nullptr);
            edit->setText(typed);
            // Return ends the editing of the field, which is the moment when a field that pulls
            // its text to the nearest end of the range would do so.
            pressReturn(edit);
            qobject_cast<WidgetDialog*>(d)->handleAccept();
            // A refused accept has to leave the dialog open with the typed text. This is noted
            // before the cancel, because the cancel closes the dialog so that the menu call below
            // can return.
            kept = d->isVisible() && edit->text() == typed;
            qobject_cast<WidgetDialog*>(d)->handleCancel();
        });
        testing::internal::CaptureStdout();
        p.w->menu_Import_ASCII();
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(kept);
        // One message is expected, although the field goes through both Return and the accept.
        EXPECT_EQ(scope.ask->of("message"),
                  std::vector<std::string>{"Smoothing radius / \"Smoothing radius\" takes a number from 10 to 2000."});
    }
    EXPECT_EQ(p.f.m_merge->vns_list(), std::vector<std::string>{"V1"});
}

// SEG-Y: the second layer above the first is refused; a good volume ends
// with the message and the detail lines in the copy's history.
TEST(VNSImports, SegyLayersAndHistory)
{
    Panel p;
    ScriptedAskScope scope;
    std::vector<VolumeTrace> traces;
    // 100 traces in 10 rows of 10, with 50 between neighbours in the first coordinate and 40 in
    // the second, each with 30 samples of 1800. Trace 37, for example, lies at (350, 120).
    for (int i = 0; i < 100; ++i) traces.push_back({(i % 10) * 50, (i / 10) * 40, std::vector<float>(30, 1800.0f)});
    const std::string segy = writeVolume(p.file("v.sgy"), traces, 25);
    const std::string map = writeVolumeMap(p.file("v.segy_csv"), true, true);
    const auto fill = [&](int first, int second) {
        // The two indices are copied into the returned script, because they are parameters of fill
        // and are gone when the dialog opens. The file names belong to the test and can be held by
        // reference.
        return [&, first, second](QWidget* d) {
            setLabeledText(d, "Select SEGY file", QString::fromStdString(segy));
            setLabeledText(d, "Select header map", QString::fromStdString(map));
            setLabeledText(d, "Surface elevation (ft/m)", "400");
            labeledControl<QComboBox>(d, "First layer to modify")->setCurrentIndex(first);
            labeledControl<QComboBox>(d, "Second layer to modify")->setCurrentIndex(second);
        };
    };
    // The combo indices count from 0 and the layers from 1: 3 and 1 stand for layers 4 and 2,
    // which is the wrong order. The 0 and 5 of the good run are the layers 1 and 6 in its history.
    runDialog([&] { p.w->menu_Import_SEGY(); }, fill(3, 1));
    EXPECT_EQ(scope.ask->boxes(), std::vector<std::string>{"Cannot import / Must have Layer2 >= Layer1"});
    // The layers are checked before the copy is made, and the good run below needs this name to be
    // free.
    EXPECT_FALSE(p.f.m_merge->vns_exists("V1_SegyImport"));

    scope.ask->said.clear();
    const std::string out = runDialog([&] { p.w->menu_Import_SEGY(); }, fill(0, 5));
    EXPECT_TRUE(contains(out, "VNSAnalysisWidget::menu_Import_SEGY() scan segy... startIndex 0 surface 400 digi 25"))
        << out;
    EXPECT_TRUE(contains(out, "VNSAnalysisWidget::menu_Import_SEGY() scan segy done"));
    EXPECT_EQ(scope.ask->boxes(),
              std::vector<std::string>{"SEGY import finished / Be sure to reload the list of VNS models"});
    auto copy = p.fromDisk("V1_SegyImport");
    std::vector<std::string> history = copy->history();
    const auto first = std::find(history.begin(), history.end(), "Importing information from SEGY file");
    ASSERT_NE(first, history.end());
    // The block is the 11 entries after the heading, from first + 1 up to but not including first
    // + 12; the last of them is the blank entry that closes it.
    const std::vector<std::string> details(first + 1, std::min(history.end(), first + 12));
    EXPECT_EQ(details, (std::vector<std::string>{"SEGY file name: " + segy, "Dict file name: " + map,
                                                 "SEGY surface elevation: 400.000000",
                                                 "SEGY sample interval: 25.000000", "Horizontal scalar: 200.000000",
                                                 "Vertical scalar: 20.000000", "Top modification layer: 1",
                                                 "Import percent at top layer: 100.000000",
                                                 "Bottom modification layer: 6",
                                                 "Import percent at bottom layer: 100.000000", " "}));
    // Slowness is 1000 divided by the velocity, so samples of 1800 become about 0.5556.
    EXPECT_NEAR(copy->threeD_Get(Hdr::Slowness)->value(4, 4, 2), 1000.0 / 1800.0, 1e-4);
    EXPECT_FLOAT_EQ(copy->grid_get("InterpFold")->get(4, 4), 0.0f);
}

// SWI with a surface-wave model selected: the two messages around the work.
TEST(VNSImports, SwiSaysSoAroundTheWork)
{
    Panel p;
    ScriptedAskScope scope;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // The surface-wave model is put together on disk before the dialog opens, so that the dialog
    // can offer it: a folder, a description with the name and the lookup.
    const std::string folder = p.f.m_merge->path_swi("S1").text();
    VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(folder)));
    auto d = std::make_shared<DataStore>();
    d->value_set("Name", "S1");
    VELMORA_SETUP(fs.dataStore_save(VelmoraAppData::root_path_of(folder + "/Description.file"), d));
    // A lookup of no supergathers: a whole model.
    auto lookup = std::make_shared<Buffer>(4);
    lookup->putInt32(0);
    VELMORA_SETUP(fs.buffer_save_file(VelmoraAppData::root_path_of(folder + "/shot_seismic_lookup"), lookup, true));
    // A spy counts only the signals sent after it was attached, so it has to exist before the
    // import runs.
    QSignalSpy list(p.w.get(), &VNSAnalysisWidget::reloadModelList);
    runDialog([&] { p.w->menu_Import_SWI(); }, inPlace);
    EXPECT_EQ(scope.ask->boxes(), (std::vector<std::string>{"Import SWI / This may be slow...",
                                                            "Import SWI / Finished..."}));
    // The list is asked to reload once, even though this import went into V1 and added no model.
    EXPECT_EQ(list.count(), 1);
}

// A damaged delay-time model (its folder without its description) is
// listed; chosen for the import it is refused with what is damaged, and the
// VNS model is left as it was.
TEST(VNSImports, ADamagedDelayTimeModelIsToldAndNothingIsImported)
{
    Panel p;
    ScriptedAskScope scope;
    const RootPath broken = p.f.m_merge->path_DelayTime().child("Broken");
    VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(broken));
    // The bytes of the model's folder are kept for comparison at the end; this also catches a
    // partial write that values read from memory would not show.
    const auto before = Tarnwick::Test::folderBytes(p.f.folder() + "/VNS/V1");
    runDialog([&] { p.w->menu_Import_DelayTime(); }, [](QWidget* d) {
        inPlace(d);
        auto* models = labeledControl<QComboBox>(d, "Delay time model");
        ASSERT_NE(models, nullptr);
        // findText gives -1 for a missing entry, and setting that index would clear the selection,
        // so the import would be tried without the damaged model.
        ASSERT_NE(models->findText("Broken"), -1);
        models->setCurrentIndex(models->findText("Broken"));
    });
    const std::vector<std::string> boxes = scope.ask->boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Cannot import velocity / delay-time model \"Broken\": delay-time model " + broken.text() +
                                 ": Description.file is missing",
                             0),
              0u)
        << boxes[0];
    EXPECT_EQ(Tarnwick::Test::folderBytes(p.f.folder() + "/VNS/V1"), before);
}

// Without a gridded binning the trend import says where to make one.
TEST(VNSImports, TrendImportNeedsABinning)
{
    Panel p;
    ScriptedAsk* ask = nullptr;
    ScriptedAskScope scope;
    ask = scope.ask.get();
    runDialog([&] { p.w->menu_Import_T_VS_X(); }, [](QWidget*) {});
    EXPECT_EQ(ask->boxes(), std::vector<std::string>{
                                "Cannot perform import / Please open the \"Pick time versus offset - gridded\" "
                                "display \n and perform needed work"});
}

// Two source models into overlapping layer ranges: the later row wins.
TEST(VNSImports, OtherModelsLaterRowWins)
{
    Panel p;
    ScriptedAskScope scope;
    // Keeps what the models print while they are built out of the test log. The capture must end
    // before runDialog, which collects output itself, as GoogleTest allows one capture of stdout
    // at a time.
    testing::internal::CaptureStdout();
    // The two slowness values differ, so that each layer of the result tells which source it was
    // taken from.
    for (const auto& [name, slowness] : {std::pair<std::string, float>{"V2", 0.25f}, {"V3", 0.2f}}) {
        TomoVNS m(false, p.f.m_merge->path_VNS().child(name), name, p.f.m_merge->shot_table(),
                  p.f.m_merge->station_table(), fixtureGrid(), 6, 1.0, -200.0, Hdr::Elevation, false, RootPath());
        m.threeD_Get(Hdr::Slowness)->fill(slowness);
        // The import finds its sources by name in the VNS folder, and m is gone at the end of each
        // pass, so the arrays have to be saved here.
        EXPECT_TRUE(m.threeD_saveAll());
    }
    testing::internal::GetCapturedStdout();
    const std::string out = runDialog([&] { p.w->menu_Import_VNS(); }, [](QWidget* d) {
        inPlace(d);
        // The source rows are reached by their place in the grid layout, and the grid itself as
        // the parent of the one combo that has a label.
        auto* grid = labeledControl<QComboBox>(d, "Select attribute")->parentWidget();
        std::vector<QComboBox*> combos;
        for (QComboBox* c : grid->findChildren<QComboBox*>())
            if (c->findText("Do not use") >= 0) combos.push_back(c);
        ASSERT_EQ(combos.size(), 4u);
        auto* layout = qobject_cast<QGridLayout*>(grid->layout());
        const auto cell = [&](int row, int column) {
            return qobject_cast<QComboBox*>(layout->itemAtPosition(row, column)->widget());
        };
        // Column 0 holds the source, column 1 its first layer and column 2 its last. Row 3 gives
        // V2 the layers 0 to 4, its first layer being left at 0, and row 4 gives V3 the layers 3
        // to 5, so both claim 3 and 4.
        cell(3, 0)->setCurrentIndex(cell(3, 0)->findText("V2"));
        cell(3, 2)->setCurrentIndex(4);
        cell(4, 0)->setCurrentIndex(cell(4, 0)->findText("V3"));
        cell(4, 1)->setCurrentIndex(3);
        cell(4, 2)->setCurrentIndex(5);
    });
    EXPECT_NE(out.find("VNSAnalysisWidget::menu_Import_VNS()  name V2 z1 0 z2 4"), std::string::npos) << out;
    EXPECT_EQ(scope.ask->boxes(),
              std::vector<std::string>{"VNS import finished / Be sure to reload the list of VNS models"});
    const auto s = p.model->threeD_Get(Hdr::Slowness);
    // Layers 0 to 2 have V2 as their only source. Layers 3 and 4 were claimed by both rows, and
    // 0.2 there shows that V3 from the lower row replaced V2.
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(s->value(4, 4, k), k < 3 ? 0.25 : 0.2, 1e-4) << k;
}

namespace {

// A binning of centre spacing 100 whose cells all hold the profile 1500 m/s
// at depth 0, 2000 at 100 and 2500 at 200; cell (20, 20) lies off the grid.
void writeBinning(const std::string& folder)
{
    // The qualified name is needed, because inside this namespace the local function of the same
    // name is found first and hides the one with more parameters.
    Tarnwick::Test::writeBinning(folder, "100", {{0, 0}, {1, 1}, {2, 2}, {3, 1}, {20, 20}},
                                 binningCell({{"OffsetBin", "100"}, {"TimeBin", "10"}},
                                             {{0, 1500}, {100, 2000}, {200, 2500}},
                                             {{1000, 500}, {2000, 800}, {3000, 1000}}));
}

}  // namespace

// A gridded binning: every covered column takes slowness from the bins'
// curves, within the curves' velocities; the bin off the grid is counted once.
TEST(VNSImports, TrendImportFromABinning)
{
    Panel p;
    writeBinning(p.f.folder() + "/PVO_Gridded/B1");
    // A slowness of 0.1 is a velocity of 10000, far outside the curves, so a layer that kept this
    // filling would fail the range check below.
    p.model->threeD_Get(Hdr::Slowness)->fill(0.1f);
    const std::string out = runDialog([&] { p.w->menu_Import_T_VS_X(); }, inPlace);
    EXPECT_NE(out.find("VNSAnalysisWidget::menu_Import_T_VS_X() bins outside the model grid 1"), std::string::npos)
        << out;
    const auto s = p.fromDisk("V1")->threeD_Get(Hdr::Slowness);
    for (int i : {0, 4, 8})
        for (int k = 0; k < 6; ++k) {
            // Turns slowness back into velocity. The limits are the lowest and highest velocity of
            // the profile, 1500 and 2500, each widened by 1 for rounding.
            const float v = 1000.0f / s->value(i, 3, k);
            EXPECT_GE(v, 1499.0f) << i << " " << k;
            EXPECT_LE(v, 2501.0f) << i << " " << k;
        }
}
