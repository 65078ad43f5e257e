/*
 * Runs the panel's model edits through their dialogs and reads the results back from the open
 * model or from the description file of the copy. Panel opens M1 of the merge fixture, or first
 * saves a three-node model beside it and reopens the merge. runDialog calls a slot and fills the
 * dialog it opens, so the checks come after the edit has ended. An edit goes to a new copy unless
 * inPlace() unticks that choice, which decides where a test has to look. Refusals are tested for
 * their message and for leaving the models as they were.
 */
#include "qt/AANS/aans_analysiswidget.h"

#include "data/AANS/aans_model.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "tests/qt/AANS/import_testing.h"
#include "tests/qt/AANS/merge_fixture.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/setup_saves.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// The constructor body sets `model` and `w` after the fixture exists, and reverse destruction lets
// the widget go before the merge it was given.
struct Panel {
    explicit Panel(const std::string& name = "M1")
    {
        if (name != "M1") {
            // A model of three depth nodes beside M1.
            testing::internal::CaptureStdout();
            AANS_Model m(f.m_merge, name, f.m_merge->shot_table(), f.m_merge->station_table(), fixtureGrid(), 3,
                         320.0, 20.0, false, RootPath());
            // The model has to be on disk before the merge is reopened, because reopening is what
            // lets the merge find it by name.
            VELMORA_SETUP(m.threeD_save());
            f.reopen();
            testing::internal::GetCapturedStdout();
        }
        // Fetched after a possible reopen(), so that model and widget belong to the merge that is
        // open now.
        model = f.m_merge->aans_get(name, false);
        w = std::make_unique<AANS_AnalysisWidget>(f.m_merge, model);
    }
    MergeFixture f;
    std::shared_ptr<AANS_Model> model;
    std::unique_ptr<AANS_AnalysisWidget> w;
};

// The index counts from zero, so 2 picks the third entry. A missing combo is recorded as a failure
// and the dialog carries on with its own choice.
void chooseIndex(QWidget* d, const QString& label, int index)
{
    if (auto* c = labeledControl<QComboBox>(d, label)) c->setCurrentIndex(index);
    else ADD_FAILURE() << "no combo " << label.toStdString();
}

// Edits the open model itself: "Create new model" unticked.
void inPlace(QWidget* d)
{
    // Without this the edit would go to a copy, and a check on `p.model` would read the old
    // values.
    for (QCheckBox* c : d->findChildren<QCheckBox*>())
        if (c->text() == "Create new model") c->setChecked(false);
}

}  // namespace

// Edits through their dialogs, entries to values: each case fills the
// dialog of one slot and reads back what the model holds.
TEST(AANSEdits, EntriesToValues)
{
    // `before` prepares the model and may be null; `slot` opens the dialog, `fill` works it and
    // `check` reads the model afterwards.
    struct Case {
        const char* name;
        std::string model;  // "M1" or a three-node model
        std::function<void(Panel&)> before;
        std::function<void(AANS_AnalysisWidget*)> slot;
        std::function<void(QWidget*)> fill;
        std::function<void(Panel&, QWidget*)> check;
    };
    const std::vector<Case> cases = {
        {"blend 50 %", "M1", nullptr, [](AANS_AnalysisWidget* w) { w->menu_Blend_Constant(); },
         [](QWidget* d) { setLabeledText(d, "Blending percent", "50"); },
         [](Panel& p, QWidget*) {
             // The percentage is stored as a fraction, 50 becoming 0.5. Three depths of one trace
             // stand for the whole column.
             for (int k : {0, 7, 19}) EXPECT_FLOAT_EQ(p.model->threeD_Get(Hdr::BlendFunction)->value(3, 3, k), 0.5f);
         }},
        {"layer velocities 1000 to 2000", "M1", nullptr,
         [](AANS_AnalysisWidget* w) { w->menu_Modify_SetLayerVelocity(); },
         [](QWidget* d) {
             inPlace(d);
             setLabeledText(d, "Velocity at top", "1000");
             chooseIndex(d, "Bottom layer", 2);
             setLabeledText(d, "Velocity at bottom", "2000");
         },
         [](Panel& p, QWidget*) {
             // Slowness is held as 1000 / velocity, so 1000 gives 1.0 and 2000 gives 0.5. The
             // middle layer is their mean, 0.75: the values run linearly in slowness. Linear in
             // velocity it would be 1500, or about 0.667.
             const auto s = p.model->threeD_Get(Hdr::Slowness);
             EXPECT_FLOAT_EQ(s->value(2, 2, 0), 1.0f);
             EXPECT_FLOAT_EQ(s->value(2, 2, 1), 0.75f);
             EXPECT_FLOAT_EQ(s->value(2, 2, 2), 0.5f);
             EXPECT_NEAR(s->value(2, 2, 3), 1000.0 / 2000.0, 1e-3);  // below the range: as before
         }},
        {"vertical smoothing radius 1", "M3",
         [](Panel& p) {
             const auto s = p.model->threeD_Get(Hdr::Slowness);
             const float column[3] = {1.0f, 2.0f, 6.0f};
             // Every existing trace gets the same column, so the result does not depend on the
             // position read; grid places without a trace are skipped.
             for (int i = 0; i < 10; ++i)
                 for (int j = 0; j < 8; ++j)
                     if (s->has_trace(i, j)) s->set_trace(i, j, column);
         },
         [](AANS_AnalysisWidget* w) { w->menu_Modify_SmoothV(); },
         [](QWidget* d) {
             inPlace(d);
             // Chosen by its text, so that the place of the attribute in the list does not matter.
             if (auto* c = labeledControl<QComboBox>(d, "Attribute")) c->setCurrentIndex(c->findText("Slowness"));
             chooseIndex(d, "Bottom layer", 2);
             setLabeledText(d, "Smooth radius (nodes)", "1");
         },
         [](Panel& p, QWidget*) {
             // The weights are 1, 2, 1, divided by the sum of those that fall inside the column.
             // From 1, 2, 6 the middle gives (1 + 4 + 6) / 4 = 2.75, the top (2 + 2) / 3 = 4/3 and
             // the bottom (2 + 12) / 3 = 14/3.
             const auto s = p.model->threeD_Get(Hdr::Slowness);
             EXPECT_NEAR(s->value(4, 4, 0), 4.0 / 3.0, 1e-4);
             EXPECT_NEAR(s->value(4, 4, 1), 2.75, 1e-4);
             EXPECT_NEAR(s->value(4, 4, 2), 14.0 / 3.0, 1e-4);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new merge for each case, so that no edit builds on the result of another.
        Panel p(c.model);
        if (c.before) c.before(p);
        QWidget* seen = nullptr;
        runDialog([&] { c.slot(p.w.get()); }, [&](QWidget* d) {
            seen = d;
            c.fill(d);
        });
        c.check(p, seen);
    }
}

// "Set water column": the velocity stored with six decimals in the copy's
// description; only the model list is said to change.
TEST(AANSEdits, WaterColumnStoredInTheCopy)
{
    Panel p;
    QSignalSpy list(p.w.get(), &AANS_AnalysisWidget::reloadModelList);
    QSignalSpy modified(p.w.get(), &AANS_AnalysisWidget::dataModified);
    // "Create new model" is left as it opens, so the edit goes to the suggested copy,
    // M1_WaterColumn.
    runDialog([&] { p.w->menu_Modify_SetWaterColumn(); },
              [](QWidget* d) { setLabeledText(d, "Water velocity", "1600"); });
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(modified.count(), 0);
    auto saved = VelmoraFileSystem::instance().dataStore_read(
        VelmoraAppData::root_path_of(p.f.folder() + "/AANS/M1_WaterColumn/Description.file"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->value_get("WaterVelocity", ""), "1600.000000");
    // The open model must keep its own velocity, as the edit belongs to the copy alone.
    EXPECT_NE(p.model->dataStore()->value_get("WaterVelocity", ""), "1600.000000");
}

// A number an edit would use that does not read or lies outside its range
// is refused on its field, the dialog kept as typed, and no model is made
// or changed.
TEST(AANSEdits, NumbersAreRefusedOnTheirField)
{
    Panel p;
    // Noted before the refusals and compared after the last one. All cases share this panel, so
    // the two closing checks cover them together.
    const float blend = p.model->threeD_Get(Hdr::BlendFunction)->value(3, 3, 4);
    struct Case {
        void (AANS_AnalysisWidget::*slot)();
        const char* label;
        const char* value;
    };
    // "abc" does not read as a number at all. "150", "50", "0" and "0.5" read but lie outside
    // their fields' ranges, and "2.5" is refused for a radius counted in nodes.
    for (const Case& c : {Case{&AANS_AnalysisWidget::menu_Blend_Constant, "Blending percent", "150"},
                          Case{&AANS_AnalysisWidget::menu_Modify_SetWaterColumn, "Water velocity", "abc"},
                          Case{&AANS_AnalysisWidget::menu_Modify_SetLayerVelocity, "Velocity at top", "50"},
                          Case{&AANS_AnalysisWidget::menu_Modify_SetLayers, "Value at bottom", "abc"},
                          Case{&AANS_AnalysisWidget::menu_Modify_SmoothH, "Smooth radius at top (nodes)", "2.5"},
                          Case{&AANS_AnalysisWidget::menu_Modify_SmoothV, "Smooth radius (nodes)", "0"},
                          Case{&AANS_AnalysisWidget::menu_Blend_Simple, "Deepest depth", "0.5"},
                          Case{&AANS_AnalysisWidget::menu_Blend_Simple, "Deepest depth", "abc"}}) {
        SCOPED_TRACE(c.label);
        // The outer parentheses are needed because a call binds more tightly than the member
        // pointer operator.
        EXPECT_TRUE(refusedOnItsField([&] { ((*p.w).*c.slot)(); }, c.label, c.value));
    }
    EXPECT_EQ(p.f.m_merge->aans_list(), std::vector<std::string>{"M1"});
    EXPECT_FLOAT_EQ(p.model->threeD_Get(Hdr::BlendFunction)->value(3, 3, 4), blend);
}

// A new model name refused on OK (not one folder name, or a model of the
// merge) keeps the edit's dialog open with what was typed and says why;
// mended, the edit goes to the copy of that name.
TEST(AANSEdits, RefusedNewModelNameKeepsTheDialogOpen)
{
    // Common to the names that are no folder name. "M1" is a valid name but taken, so its message
    // does not have this part.
    const std::string invalid = "Cannot create new model / Model name not valid: ";
    for (const auto& [name, said] : std::vector<std::pair<QString, std::string>>{
             {"", invalid + "Names may not be empty"}, {".", invalid + "Names may not start with a dot"}, {"..", invalid + "Names may not start with a dot"},
             {"a/b", invalid + "Names may not contain / \\ : or control characters"},
             {"M1", "Cannot create new model / Model already exists"}}) {
        // Each pass creates "M1_fixed", which would already be taken in a merge used before.
        Panel p;
        runWithRefusedNewModelName([&] { p.w->menu_Modify_SetWaterColumn(); }, "Water velocity", "1600", name, said,
                                   "M1_fixed");
        auto saved = VelmoraFileSystem::instance().dataStore_read(
            VelmoraAppData::root_path_of(p.f.folder() + "/AANS/M1_fixed/Description.file"));
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->value_get("WaterVelocity", ""), "1600.000000");
    }
}

// Edits that cannot run say so before any dialog.
TEST(AANSEdits, RefusalsWithoutDialog)
{
    Panel p;
    ScriptedAskScope scope;
    testing::internal::CaptureStdout();
    // Removing the fixture's delay time model gives the second edit its reason to refuse.
    p.f.m_merge->delayTime_remove("DT1");
    testing::internal::GetCapturedStdout();
    std::vector<SeenModal> seen;
    // Nothing is filled in; the call is there to note in `seen` any dialog that opens, and an
    // empty list afterwards shows that none did.
    runDialog([&] { p.w->menu_Modify_PolygonEdit(); }, [](QWidget*) {}, true, &seen);
    runDialog([&] { p.w->menu_Blend_DelayTime(); }, [](QWidget*) {}, true, &seen);
    EXPECT_EQ(scope.ask->boxes(), (std::vector<std::string>{"Cannot edit / No polygon defined",
                                                            "Cannot generate blend / No delay time models exist"}));
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(p.f.m_merge->aans_list(), std::vector<std::string>{"M1"});
}

// The delay-time blend's six fractions reach ten, the fifth refractor's
// repeated, so that deeper refractors have one.
TEST(AANSEdits, BlendFractionsPadded)
{
    // Six values go in and the last, 0.5, is repeated four times to make ten.
    EXPECT_EQ(blendFractions_padded({0.0, 0.1, 0.2, 0.3, 0.4, 0.5}, kBlendFractionCount),
              (std::vector<double>{0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.5, 0.5, 0.5, 0.5}));
    // An empty list has no last value to repeat, so it is filled with zeros up to the length asked
    // for.
    EXPECT_EQ(blendFractions_padded({}, 3), (std::vector<double>{0.0, 0.0, 0.0}));
}
