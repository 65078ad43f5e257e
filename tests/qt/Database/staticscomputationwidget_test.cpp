#include "qt/Database/staticscomputationwidget.h"

#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Database/modelgeometry_columnwidget.h"
#include "qt/Shared/combostringlist.h"
#include "tests/data/VNS/vns_testing.h"
#include "tests/qt/Database/statics_models_testing.h"
#include "tests/qt/Database/statics_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/screenshot_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/setup_saves.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// The panel set for the known answer: both datums reset to constants (50
// below, 100 above), 2500 fixed, no tie.
std::unique_ptr<StaticsComputationWidget> knownAnswerPanel(StaticsMerge& f, const QString& name)
{
    auto w = std::make_unique<StaticsComputationWidget>(f.merge.m_merge, f.model, nullptr, nullptr);
    w->m_leName->setText(name);
    w->m_cmbIntermediate->setCurrentIndex(w->m_cmbIntermediate->findText("Reset intermediate to constant"));
    w->m_leIntermediate->setText("50");
    w->m_cmbFinal->setCurrentIndex(w->m_cmbFinal->findText("Reset final to constant"));
    w->m_leFinal->setText("100");
    w->m_leRepVel->setText("2500");
    w->m_cmbTie->setCurrentIndex(3);
    return w;
}

std::string gridLabelAt(QWidget* w, int row, int column)
{
    for (QGridLayout* grid : w->findChildren<QGridLayout*>()) {
        if (!grid->itemAtPosition(0, 0)) continue;
        auto* first = qobject_cast<QLabel*>(grid->itemAtPosition(0, 0)->widget());
        if (!first || first->text() != "Name") continue;
        QLayoutItem* item = grid->itemAtPosition(row, column);
        auto* label = item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
        return label ? label->text().toStdString() : std::string("<none>");
    }
    return "<no grid>";
}

}  // namespace

// The one-refractor model of one shot and one station: the statics, the
// vertical times and the elevation statics, what is saved and recorded.
TEST(StaticsComputationWidget, KnownAnswerAtAFixedVelocity)
{
    StaticsMerge f;
    ScriptedAskScope scope;
    auto w = knownAnswerPanel(f, "KA");
    quiet([&] { return w->do_stuff(); });
    EXPECT_TRUE(scope.ask->boxes().empty());
    const auto shots = f.model->table_shot();
    const auto stations = f.model->table_station();
    EXPECT_NEAR(StaticsMerge::cell(shots, "Statics_KA"), -12.6667, 1e-3);
    EXPECT_NEAR(StaticsMerge::cell(stations, "Statics_KA"), -25.3333, 1e-3);
    EXPECT_NEAR(StaticsMerge::cell(shots, "Time_Intermediate"), 32.6667, 1e-3);
    EXPECT_NEAR(StaticsMerge::cell(stations, "Time_Intermediate"), 45.3333, 1e-3);
    EXPECT_EQ(StaticsMerge::cell(shots, "Statics_Elevation"), 0.0);
    EXPECT_EQ(StaticsMerge::cell(stations, "Statics_Elevation"), 0.0);

    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    for (const char* table : {"/ShotTable/", "/StationTable/"})
        for (const char* column : {"Statics_KA", "Time_Intermediate", "Statics_Elevation"})
            EXPECT_TRUE(fs.file_exists(VelmoraAppData::root_path_of(f.folder + table + column + "_column.bin")))
                << table << column;
    // The datums went into the merge too.
    f.merge.reopen();
    EXPECT_EQ(StaticsMerge::cell(f.merge->shot_table(), "Datum_Intermediate"), 50.0);
    EXPECT_EQ(StaticsMerge::cell(f.merge->station_table(), "Datum_Final"), 100.0);
    auto options = f.merge->staticsOptions_load();
    EXPECT_EQ(options->value_get("Datum_Intermediate", ""), "50");
    EXPECT_EQ(options->value_get("Statics_RepVel", ""), "2500");
    EXPECT_EQ(options->value_get("tie_options", ""), "3");
    EXPECT_FALSE(options->value_exists("TieResid"));

    std::vector<std::string> history;
    fs.text_read(VelmoraAppData::root_path_of(f.folder + "/History.txt"), history, true);
    const auto has = [&](const std::string& line) {
        return std::find(history.begin(), history.end(), line) != history.end();
    };
    EXPECT_TRUE(has("Begin statics computation: Statics_KA"));
    EXPECT_TRUE(has("Set intermediate datum = 50.000000"));
    EXPECT_TRUE(has("Replacement velocity = 2500.000000"));
}

// The tie's stored statics field, gone from the model: the panel shows it
// missing, and computing with "Tie statics to an existing statics field"
// refuses and writes nothing (the stored choice stays) until one is chosen.
TEST(StaticsComputationWidget, ATieToAStoredFieldThatIsGoneRunsNothing)
{
    StaticsMerge f;
    // The merge's data root is the one the panel lists first.
    VelmoraAppData& app = VelmoraAppData::instance();
    const std::vector<std::string> roots = app.pathList_get();
    ASSERT_TRUE(app.pathList_set({f.merge->projectPath(), app.velmoraPath().text()}));
    struct Restore {
        std::vector<std::string> roots;
        ~Restore() { static_cast<void>(VelmoraAppData::instance().pathList_set(roots)); }
    } restore{roots};
    auto stored = std::make_shared<DataStore>();
    stored->value_set("ProjectName", f.merge->mergeName());
    stored->value_set("ModelType", "0");
    stored->value_set("ModelName", "dt");
    stored->value_set("ColumnName", "Statics_Gone");
    VELMORA_SETUP(f.merge->staticsOptions_save(stored));
    ScriptedAskScope scope;
    auto w = knownAnswerPanel(f, "Tied");
    w->m_cmbTie->setCurrentIndex(2);
    EXPECT_EQ(w->m_cw->m_listModel->chosenText(), "dt");
    EXPECT_EQ(w->m_cw->m_listColumn->currentText(), "Statics_Gone (missing)");
    EXPECT_FALSE(w->m_cw->selectionComplete());
    EXPECT_FALSE(quiet([&] { return w->do_stuff(); }));
    EXPECT_EQ(scope.ask->boxes(), std::vector<std::string>{"Cannot compute statics / The statics field to tie to is "
                                                           "missing: choose one that is listed."});
    EXPECT_FALSE(f.model->table_shot()->column_exists("Statics_Tied"));
    EXPECT_EQ(f.merge->staticsOptions_load()->value_get("ColumnName", ""), "Statics_Gone");

    // Another tie, or a listed field chosen, computes.
    w->m_cmbTie->setCurrentIndex(3);
    EXPECT_TRUE(quiet([&] { return w->do_stuff(); }));
    EXPECT_EQ(f.merge->staticsOptions_load()->value_get("ColumnName", ""), "Statics_Gone");
    w->m_cmbTie->setCurrentIndex(2);
    w->m_cw->m_listColumn->setCurrentIndex(w->m_cw->m_listColumn->findText("Elevation_1"));
    EXPECT_TRUE(quiet([&] { return w->do_stuff(); }));
    EXPECT_EQ(f.merge->staticsOptions_load()->value_get("ColumnName", ""), "Elevation_1");
    EXPECT_EQ(scope.ask->boxes().size(), 1u);
}

// Compute-velocity mode runs twice and tells the velocity; the tie is not
// used even when chosen.
TEST(StaticsComputationWidget, ComputedVelocityGivesTheWantedAverage)
{
    StaticsMerge f;
    ScriptedAskScope scope;
    auto w = knownAnswerPanel(f, "KV");
    w->m_radioVelocity->m_buttons[1]->setChecked(true);
    w->m_leRepVelStatic->setText("0");
    w->m_cmbTie->setCurrentIndex(0);
    w->m_leTieValue->setText("500");
    quiet([&] { return w->do_stuff(); });
    EXPECT_EQ(scope.ask->boxes(),
              (std::vector<std::string>{"Replacement velocity / Computed replacement velocity = 1282.05"}));
    EXPECT_NEAR(StaticsMerge::cell(f.model->table_shot(), "Statics_KV"), 6.3333, 1e-3);
    EXPECT_NEAR(StaticsMerge::cell(f.model->table_station(), "Statics_KV"), -6.3333, 1e-3);
}

// A velocity that cannot be solved for (no height between the datums)
// keeps the fixed-velocity statics, with one report and no message.
TEST(StaticsComputationWidget, UnsolvableVelocityKeepsTheFixedResult)
{
    StaticsMerge f;
    ScriptedAskScope scope;
    auto w = knownAnswerPanel(f, "KU");
    // Both datums at 100: no height to replace, no velocity.
    w->m_leIntermediate->setText("100");
    w->m_radioVelocity->m_buttons[1]->setChecked(true);
    Reports reports;
    quiet([&] { return w->do_stuff(); });
    EXPECT_TRUE(scope.ask->boxes().empty());
    EXPECT_EQ(reports.messages().size(), 1u) << (reports.messages().empty() ? "" : reports.messages().front());
    // With both datums at 100 the static is the fixed velocity's: -T.
    EXPECT_NEAR(StaticsMerge::cell(f.model->table_shot(), "Statics_KU"),
                -StaticsMerge::cell(f.model->table_shot(), "Time_Intermediate"), 1e-9);
    EXPECT_GT(StaticsMerge::cell(f.model->table_shot(), "Time_Intermediate"), 1.0);
}

// Without a name, or with one that cannot name a column file, nothing is
// computed or stored.
TEST(StaticsComputationWidget, NamesAreRequiredAndChecked)
{
    struct Case {
        QString name;
        std::string box;
    };
    for (const Case& c : {Case{"", "Cannot compute statics / Please enter a name"},
                          Case{"a/b", "Name / Names may not contain / \\ : or control characters"}}) {
        StaticsMerge f;
        ScriptedAskScope scope;
        auto w = knownAnswerPanel(f, c.name);
        quiet([&] { return w->do_stuff(); });
        EXPECT_EQ(scope.ask->boxes(), std::vector<std::string>{c.box});
        EXPECT_FALSE(f.model->table_shot()->column_exists("Time_Intermediate"));
        EXPECT_FALSE(VelmoraFileSystem::instance().file_exists(
            VelmoraAppData::root_path_of(f.merge.m_folder + "/StaticsOptions")));
    }
}

// A number the options chosen use that does not read or lies out of its
// range is refused under its label and nothing is computed or stored; one
// the options chosen leave unused is not read.
TEST(StaticsComputationWidget, NumbersInUseAreRefusedOnTheirField)
{
    struct Case {
        QLineEdit* StaticsComputationWidget::*edit;
        const char* text;
        int tie;
        const char* field;  // null: not used, not refused
    };
    for (const Case& c : {Case{&StaticsComputationWidget::m_leRepVel, "abc", 3, "Fixed replacement velocity"},
                          Case{&StaticsComputationWidget::m_leRepVel, "50", 3, "Fixed replacement velocity"},
                          Case{&StaticsComputationWidget::m_leFinal, "", 3, "Final datum, constant (ft/m)"},
                          Case{&StaticsComputationWidget::m_leTieValue, "abc", 0, "Average value (if selected)"},
                          Case{&StaticsComputationWidget::m_leTieValue, "abc", 3, nullptr},
                          Case{&StaticsComputationWidget::m_leRepVelStatic, "abc", 3, nullptr}}) {
        SCOPED_TRACE(std::string(c.text) + " " + (c.field ? c.field : "not used"));
        StaticsMerge f;
        ScriptedAskScope scope;
        auto w = knownAnswerPanel(f, "KA");
        w->m_cmbTie->setCurrentIndex(c.tie);
        ((*w).*c.edit)->setText(c.text);
        const bool computed = quiet([&] { return w->do_stuff(); });
        EXPECT_EQ(computed, c.field == nullptr);
        EXPECT_EQ(((*w).*c.edit)->text(), c.text);
        if (!c.field) continue;
        ASSERT_EQ(scope.ask->said.size(), 1u);
        EXPECT_EQ(scope.ask->said[0].title, c.field);
        EXPECT_FALSE(f.model->table_shot()->column_exists("Statics_KA"));
        EXPECT_FALSE(VelmoraFileSystem::instance().file_exists(
            VelmoraAppData::root_path_of(f.merge.m_folder + "/StaticsOptions")));
    }
}

// The panel's rows, the stored options it shows and its visibility rules.
TEST(StaticsComputationWidget, PanelRowsOptionsAndVisibility)
{
    // Stored tie options are held to 0 .. 3; a model type that is not a
    // number is the first kind.
    struct Case {
        std::string stored;
        int tieIndex;
        std::string modelType;
        int typeIndex;
    };
    for (const Case& c : {Case{"7", 3, "abc", 0}, Case{"-2", 0, "2", 2}, Case{"", 1, "", 0}}) {
        StaticsMerge f;
        auto options = std::make_shared<DataStore>();
        if (!c.stored.empty()) options->value_set("tie_options", c.stored);
        if (!c.modelType.empty()) options->value_set("ModelType", c.modelType);
        VELMORA_SETUP(f.merge->staticsOptions_save(options));
        StaticsComputationWidget w(f.merge.m_merge, f.model, nullptr, nullptr);
        EXPECT_EQ(w.m_cmbTie->currentIndex(), c.tieIndex) << c.stored;
        EXPECT_EQ(w.m_cw->m_cmbModelType->currentIndex(), c.typeIndex) << c.modelType;
        EXPECT_EQ(w.m_cw->isEnabled(), c.tieIndex == 2);
    }
    StaticsMerge f;
    {
        // The merge has datum columns: they are used as they are.
        StaticsComputationWidget w(f.merge.m_merge, f.model, nullptr, nullptr);
        EXPECT_EQ(w.m_cmbFinal->currentText(), "Use existing final datum");
        EXPECT_TRUE(w.m_leFinal->isHidden());
        EXPECT_TRUE(w.m_listFinalColumn->isHidden());
    }
    // Every opening of a merge gives it its datums, so "no final datum
    // anywhere" is a model without one and no merge to take one from.
    for (const auto& t : {f.model->table_shot(), f.model->table_station()}) t->column_drop("Datum_Final");
    StaticsComputationWidget w(nullptr, f.model, nullptr, nullptr);
    // Without a final datum anywhere it starts at its constant.
    EXPECT_EQ(w.m_cmbFinal->count(), 2);
    EXPECT_EQ(w.m_cmbFinal->currentText(), "Reset final to constant");
    EXPECT_EQ(w.m_leFinal->text(), "3000");
    EXPECT_FALSE(w.m_leFinal->isHidden());
    EXPECT_TRUE(w.m_listFinalColumn->isHidden());
    // Delay-time rows: the intermediate block starts at row 6.
    EXPECT_EQ(gridLabelAt(&w, 8, 0), "Intermediate datum options");
    EXPECT_TRUE(w.findChildren<QCheckBox*>().size() >= 1);
    EXPECT_EQ(w.m_chkResidual, nullptr);
    // The description of one refractor: surface, refractor, spacer, two velocities.
    const QStringList labels = [&] {
        QStringList out;
        for (QLabel* l : w.findChildren<QLabel*>()) out << l->text();
        return out;
    }();
    EXPECT_TRUE(labels.contains("Surface elevation range  "));
    EXPECT_TRUE(labels.contains("Refractor 1 elevation range  "));
    EXPECT_TRUE(labels.contains("Refractor 1 velocity range  "));
    EXPECT_TRUE(labels.contains("100 - 100"));
    EXPECT_TRUE(labels.contains("80 - 90"));

    w.m_radioVelocity->m_buttons[1]->click();
    EXPECT_TRUE(w.m_leRepVel->isHidden());
    EXPECT_FALSE(w.m_leRepVelStatic->isHidden());
    EXPECT_TRUE(w.m_labelTieWarning->text().contains("TIE OPTIONS NOT USED!!!"));
    w.m_radioVelocity->m_buttons[0]->click();
    EXPECT_TRUE(w.m_labelTieWarning->text().isEmpty());
    w.m_cmbTie->setCurrentIndex(2);
    EXPECT_TRUE(w.m_cw->isEnabled());
    w.m_cmbFinal->setCurrentIndex(w.m_cmbFinal->findText("Select column in Merge database"));
    EXPECT_TRUE(w.m_leFinal->isHidden());
    EXPECT_FALSE(w.m_listFinalColumn->isHidden());
    screenshot(w, "staticscomputationwidget", 520, 900);
}

// A missing range column reads "n/a - n/a".
TEST(StaticsComputationWidget, MissingRangeColumn)
{
    StaticsMerge f;
    StaticsComputationWidget w(f.merge.m_merge, f.model, nullptr, nullptr);
    EXPECT_EQ(w.rangeText("NoSuchColumn").toStdString(), "n/a - n/a");
}

// With a tomography model the residual rows come in and the intermediate
// block moves down by two rows; no delay-time description.
TEST(StaticsComputationWidget, TomographyModelRows)
{
    StaticsMerge f;
    VnsFixture vns;
    auto model = vns.build();
    auto options = std::make_shared<DataStore>();
    options->value_set("TieResid", "1");
    options->value_set("ResidScalar", "0.5");
    VELMORA_SETUP(f.merge->staticsOptions_save(options));
    StaticsComputationWidget w(f.merge.m_merge, nullptr, model, nullptr);
    ASSERT_NE(w.m_chkResidual, nullptr);
    EXPECT_TRUE(w.m_chkResidual->isChecked());
    EXPECT_EQ(w.m_leResidualScalar->text(), "0.5");
    EXPECT_EQ(gridLabelAt(&w, 7, 0), "Residual scalar");
    EXPECT_EQ(gridLabelAt(&w, 10, 0), "Intermediate datum options");
    for (QLabel* l : w.findChildren<QLabel*>()) EXPECT_NE(l->text(), "Surface elevation range  ");
}

// A constant datum that the merge's station folder cannot store ends the
// computation with the one box, and both merge tables, and the model's view
// of them, keep the datum the merge's files hold.
TEST(StaticsComputationWidget, ADatumTheMergeCannotStoreKeepsTheMergeDatum)
{
    StaticsMerge f;
    const auto stored = [&](bool shots) {
        const auto t = shots ? f.merge->shot_table() : f.merge->station_table();
        return StaticsMerge::cell(t, "Datum_Intermediate");
    };
    const double shotDatum = stored(true);
    const double stationDatum = stored(false);
    ASSERT_NE(shotDatum, 50.0);
    ScriptedAskScope scope;
    auto w = knownAnswerPanel(f, "KA");
    bool done = true;
    {
        Immutable held(f.merge.m_folder + "/StationTable");
        if (!held.held()) GTEST_SKIP() << "no immutable flag on this file system";
        done = quiet([&] { return w->do_stuff(); });
    }
    EXPECT_FALSE(done);
    const auto boxes = scope.ask->boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(f.merge.m_folder + "/StationTable/Datum_Intermediate_column.bin"), std::string::npos)
        << boxes[0];
    EXPECT_EQ(stored(true), shotDatum);
    EXPECT_EQ(stored(false), stationDatum);
    EXPECT_EQ(StaticsMerge::cell(f.model->table_shot(), "Datum_Intermediate"), shotDatum);
    const auto reread = f.merge.reopen();
    EXPECT_EQ(StaticsMerge::cell(reread->shot_table(), "Datum_Intermediate"), shotDatum);
    EXPECT_EQ(StaticsMerge::cell(reread->station_table(), "Datum_Intermediate"), stationDatum);
}

// A save that fails part-way (a nearly full disk): the one box tells which
// parts landed before the failure and which did not, and the files say the
// same.
TEST(StaticsComputationWidget, APartialSaveSaysWhatLandedAndWhatDidNot)
{
    const std::string before =
        "Saved before the failure: the statics options, the model's column \"Datum_Intermediate\", the merge's "
        "column \"Datum_Intermediate\", the model's column \"Datum_Final\", the merge's column \"Datum_Final\"";
    struct Case {
        const char* blocked;  // relative to the model's folder
        std::string landed;
        const char* missing;
        bool staticsStored;  // the station half of the statics column
    };
    const Case cases[] = {
        {"/History.txt",
         before + ", the model's column \"Statics_Elevation\", the statics column \"Statics_KA\" and the model's "
                  "column \"Time_Intermediate\".",
         "Not saved: the model's history.", true},
        {"/StationTable/Statics_KA_column.bin", before + " and the model's column \"Statics_Elevation\".",
         "Not saved: the statics column \"Statics_KA\", the model's column \"Time_Intermediate\" and the model's "
         "history.",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocked);
        StaticsMerge f;
        std::vector<std::string> history;
        VelmoraFileSystem& fs = VelmoraFileSystem::instance();
        fs.text_read(VelmoraAppData::root_path_of(f.folder + "/History.txt"), history, true);
        ScriptedAskScope scope;
        auto w = knownAnswerPanel(f, "KA");
        bool done = true;
        {
            FileInTheWay blocked(f.folder + c.blocked, true);
            done = quiet([&] { return w->do_stuff(); });
        }
        EXPECT_FALSE(done);
        const auto boxes = scope.ask->boxes();
        ASSERT_EQ(boxes.size(), 1u);
        const std::string start = "Statics not saved / The statics \"Statics_KA\" could not be saved: cannot write " +
                                  f.folder + c.blocked;
        EXPECT_EQ(boxes[0].rfind(start, 0), 0u) << boxes[0];
        EXPECT_NE(boxes[0].find("\n" + c.landed + "\n" + c.missing), std::string::npos) << boxes[0];
        EXPECT_EQ(boxes[0].find("Success"), std::string::npos);
        EXPECT_EQ(fs.file_exists(VelmoraAppData::root_path_of(f.folder + "/StationTable/Statics_KA_column.bin")),
                  c.staticsStored);
        std::vector<std::string> after;
        fs.text_read(VelmoraAppData::root_path_of(f.folder + "/History.txt"), after, true);
        EXPECT_EQ(after, history);
    }
}
