// The statics menu's elevation, V0 + kZ, difference and datum entries on the
// merge of one model of each kind.

#include "qt/Database/staticsbutton.h"

#include "data/Shared/datastore.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Database/mergemodel_columnwidget.h"
#include "qt/Database/modelgeometry_columnwidget.h"
#include "qt/Shared/combostringlist.h"
#include "tests/qt/Database/model_merge_testing.h"
#include "tests/qt/Database/statics_models_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/screenshot_testing.h"
#include "tests/tools/setup_saves.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// "Entry" or "Submenu/Entry".
void trigger(const QMenu* menu, const QString& path)
{
    const QStringList parts = path.split('/');
    for (QAction* a : menu->actions()) {
        if (a->text() != parts[0]) continue;
        if (parts.size() == 1) {
            a->trigger();
            return;
        }
        trigger(a->menu(), parts.mid(1).join('/'));
        return;
    }
    ADD_FAILURE() << "no entry " << path.toStdString();
}

// The line edit of a dialog whose grid label reads `label`.
QLineEdit* editLabelled(QWidget* dialog, const QString& label)
{
    for (QGridLayout* grid : dialog->findChildren<QGridLayout*>())
        for (int r = 0; r < grid->rowCount(); ++r) {
            QLayoutItem* l = grid->itemAtPosition(r, 0);
            auto* text = l ? qobject_cast<QLabel*>(l->widget()) : nullptr;
            if (!text || text->text() != label) continue;
            for (int c = 1; c < grid->columnCount(); ++c) {
                QLayoutItem* e = grid->itemAtPosition(r, c);
                if (auto* edit = e ? qobject_cast<QLineEdit*>(e->widget()) : nullptr) return edit;
            }
        }
    ADD_FAILURE() << "no field " << label.toStdString();
    return nullptr;
}

// Accepts the next dialog after typing the texts into the labelled fields.
void typeAndAccept(ModalAnswers& answers, std::vector<std::pair<QString, QString>> fields, const char* shot = nullptr)
{
    answers.ok([fields, shot](QWidget* dialog) {
        for (const auto& [label, text] : fields)
            if (QLineEdit* e = editLabelled(dialog, label)) e->setText(text);
        if (shot) screenshot(*dialog, shot, 520, 260);
    });
}

// The history as the model's folder holds it.
std::vector<std::string> storedHistory(const Model_Base& model)
{
    std::vector<std::string> lines;
    VelmoraFileSystem::instance().text_read(model.path_of("History.txt"), lines, true);
    return lines;
}

std::string lastHistory(Model_Base& model, size_t n)
{
    const auto lines = storedHistory(model);
    std::string out;
    for (size_t i = lines.size() > n ? lines.size() - n : 0; i < lines.size(); ++i) out += lines[i] + "\n";
    return out;
}

}  // namespace

// Without "Datum_Final" nothing is asked; with it every row, killed ones
// included, gets the elevation static, and the velocity is kept.
TEST(StaticsButtonEntries, ElevationStatics)
{
    ModelKindsMerge f;
    f.setMerge("Depth", [](const Table& t, uint64_t r) { return t.m_name == "Shot" && r == 0 ? 20.0 : -5.0; });
    f.setMerge("Killed", [](const Table&, uint64_t r) { return r == 1 ? 1.0 : 0.0; });
    for (Model_Base* m : {static_cast<Model_Base*>(f.dt.get()), static_cast<Model_Base*>(f.aans.get()),
                          static_cast<Model_Base*>(f.vns.get())})
        m->geom_replaceModelColumns("test");
    StaticsButton b(f.merge.m_merge);
    {
        // A model whose tables lack the final datum.
        f.dt->table_station()->column_drop("Datum_Final");
        b.setModelDT(f.dt);
        ScriptedAskScope scope;
        ModalAnswers answers;
        trigger(b.menu(), "Compute elevation statics");
        EXPECT_EQ(scope.ask->boxes(), std::vector<std::string>{"Cannot compute statics / Must define final datum"});
        EXPECT_TRUE(answers.m_seen.empty());
    }
    b.setModelAANS(f.aans);
    QSignalSpy modified(&b, &StaticsButton::modelModified);
    QSignalSpy datums(f.merge.m_merge.get(), &Program_Merge::signal_datums_modified);
    ModalAnswers answers;
    typeAndAccept(answers, {{"Replacement velocity", "2000"}}, "statics_elevation");
    trigger(b.menu(), "Compute elevation statics");
    ASSERT_EQ(answers.m_seen.size(), 1u);
    EXPECT_EQ(answers.m_seen[0].title, "Elevation statics");
    const auto shots = ModelKindsMerge::values(*f.aans->table_shot(), "Statics_Elevation");
    EXPECT_EQ(shots, (std::vector<double>{(1200.0 - 1080.0) / 2.0, 50.0, 50.0}));
    EXPECT_EQ(ModelKindsMerge::values(*f.aans->table_station(), "Statics_Elevation"),
              std::vector<double>(4, 50.0));
    EXPECT_EQ(lastHistory(*f.aans, 1), "Elevation statics, rep vel =  2000.000000\n");
    EXPECT_EQ(f.merge->staticsOptions_load()->value_get("Statics_RepVel", ""), "2000.000000");
    EXPECT_EQ(modified.count(), 1);
    EXPECT_EQ(datums.count(), 1);
    // Saved with the model.
    auto again = quiet([&] { return f.merge->aans_get("aans", true); });
    ASSERT_TRUE(again);
    EXPECT_EQ(ModelKindsMerge::values(*again->table_shot(), "Statics_Elevation"), shots);
}

// The known answer of the V0 + kZ medium, zero-mean; the default name; a name
// that cannot name a file is refused on OK, the dialog keeping what was
// typed, and nothing is written.
TEST(StaticsButtonEntries, V0PlusKZ)
{
    ModelKindsMerge f(1, 2);
    f.setMerge("Elevation", [](const Table& t, uint64_t r) { return t.m_name == "Shot" ? 300.0 : (r == 0 ? 400.0 : -499.6); });
    StaticsButton b(f.merge.m_merge);
    b.setModelDT(f.dt);
    const auto historyBefore = storedHistory(*f.dt).size();
    {
        ScriptedAskScope scope;
        ModalAnswers answers;
        answers.ok([](QWidget* dialog) {
            editLabelled(dialog, "Name of statics column")->setText("a/b");
            editLabelled(dialog, "V0")->setText("1234");
            qobject_cast<WidgetDialog*>(dialog)->handleAccept();
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(editLabelled(dialog, "V0")->text(), "1234");
        });
        trigger(b.menu(), "Compute zero-mean statics through V0 + kZ model");
        ASSERT_EQ(scope.ask->said.size(), 2u);  // the OK above, and the one that ends the run
        EXPECT_EQ(scope.ask->said[0].title, "Name of statics column");
        EXPECT_FALSE(f.dt->table_shot()->column_exists("Statics_a/b"));
        EXPECT_FALSE(f.merge->staticsOptions_load()->value_exists("leName"));
    }
    QSignalSpy datums(f.merge.m_merge.get(), &Program_Merge::signal_datums_modified);
    ModalAnswers answers;
    typeAndAccept(answers,
                  {{"Name of statics column", ""},
                   {"Elevation at which velocity is equal to V0", "300"},
                   {"V0", "1000"},
                   {"k", "4"},
                   {"Intermediate datum", "-500"}},
                  "statics_v0kz");
    quiet([&] {
        trigger(b.menu(), "Compute zero-mean statics through V0 + kZ model");
        return 0;
    });
    ASSERT_EQ(answers.m_seen.size(), 1u);
    EXPECT_EQ(answers.m_seen[0].title, "Zero-mean statics through V0 + kZ model");
    const auto shot = ModelKindsMerge::values(*f.dt->table_shot(), "Statics_V0KZ");
    const auto stations = ModelKindsMerge::values(*f.dt->table_station(), "Statics_V0KZ");
    ASSERT_EQ(shot.size(), 1u);
    ASSERT_EQ(stations.size(), 2u);
    EXPECT_NEAR(shot[0], -77.0216, 1e-3);
    EXPECT_NEAR(stations[0], -204.7280, 1e-3);
    EXPECT_NEAR(stations[1], 281.7495, 1e-3);
    EXPECT_EQ(f.dt->table_shot()->column_type(f.dt->table_shot()->column_index("Statics_V0KZ", -1)),
              ColumnType::Float);
    EXPECT_EQ(storedHistory(*f.dt).size(), historyBefore);
    const auto options = f.merge->staticsOptions_load();
    EXPECT_EQ(options->value_get("leK", ""), "4.000000");
    EXPECT_EQ(options->value_get("leName", ""), "V0KZ");
    EXPECT_EQ(datums.count(), 1);
}

// A statics value that does not read or lies out of its range is refused on
// its field: the dialog keeps what was typed and nothing is computed or kept.
TEST(StaticsButtonEntries, RefusedStaticsValuesComputeNothing)
{
    struct Case {
        const char* entry;
        const char* label;
        const char* text;
        const char* column;
    };
    for (const Case& c :
         {Case{"Compute elevation statics", "Replacement velocity", "abc", "Statics_Elevation"},
          Case{"Compute elevation statics", "Replacement velocity", "50", "Statics_Elevation"},
          Case{"Compute zero-mean statics through V0 + kZ model", "V0", "abc", "Statics_V0KZ"},
          Case{"Compute zero-mean statics through V0 + kZ model", "k", "0", "Statics_V0KZ"},
          Case{"Compute zero-mean statics through V0 + kZ model", "Intermediate datum", "", "Statics_V0KZ"}}) {
        SCOPED_TRACE(std::string(c.label) + " " + c.text);
        ModelKindsMerge f;
        StaticsButton b(f.merge.m_merge);
        b.setModelDT(f.dt);
        const auto history = storedHistory(*f.dt);
        ScriptedAskScope scope;
        ModalAnswers answers;
        answers.then([&](QWidget* dialog) {
            auto* d = qobject_cast<WidgetDialog*>(dialog);
            QLineEdit* e = editLabelled(dialog, c.label);
            e->setText(c.text);
            d->handleAccept();
            EXPECT_TRUE(d->isVisible());
            EXPECT_EQ(e->text(), c.text);
            d->handleCancel();
        });
        trigger(b.menu(), c.entry);
        ASSERT_EQ(scope.ask->said.size(), 1u);
        EXPECT_EQ(scope.ask->said[0].title, c.label);
        EXPECT_FALSE(f.dt->table_shot()->column_exists(c.column));
        EXPECT_EQ(storedHistory(*f.dt), history);
        EXPECT_FALSE(f.merge->staticsOptions_load()->value_exists("Statics_RepVel"));
        EXPECT_FALSE(f.merge->staticsOptions_load()->value_exists("leV0"));
    }
}

// A column against itself in the same model is 0; refusals change nothing.
TEST(StaticsButtonEntries, Difference)
{
    ModelKindsMerge f;
    f.setMerge("Elevation", [](const Table&, uint64_t r) { return 1000.0 + 7.0 * static_cast<double>(r); });
    writeDelayTimeModel(*f.merge, "short", "XX", [](int64_t) { return 1.0; }, 1001);
    StaticsButton b(f.merge.m_merge);
    b.setModelDT(f.dt);
    struct Case {
        const char* model;  // chosen in the selector (by typing it)
        const char* column;
        std::string box;
    };
    for (const Case& c : {Case{"d", "Elevation", "Cannot compute difference / Other model/column not valid"},
                          Case{"short", "XX", "Cannot compute difference / Other model has a different number of rows"},
                          Case{"gone", "Elevation", "Cannot compute difference / Failed to load other model"}}) {
        ScriptedAskScope scope;
        ModalAnswers answers;
        answers.ok([&](QWidget* dialog) {
            auto* other = dialog->findChild<MergeModel_ColumnWidget*>();
            ASSERT_NE(other, nullptr);
            other->m_listModel->setStrings({c.model});
            other->m_listColumn->setStrings({c.column});
        });
        quiet([&] {
            trigger(b.menu(), "Compute statics difference");
            return 0;
        });
        EXPECT_EQ(scope.ask->boxes(), std::vector<std::string>{c.box});
        EXPECT_FALSE(f.dt->table_shot()->column_exists("Difference")) << c.model;
    }
    QSignalSpy datums(f.merge.m_merge.get(), &Program_Merge::signal_datums_modified);
    ModalAnswers answers;
    answers.ok([](QWidget* dialog) {
        auto* other = dialog->findChild<MergeModel_ColumnWidget*>();
        ASSERT_NE(other, nullptr);
        for (ComboStringList* input : dialog->findChildren<ComboStringList*>())
            if (!other->isAncestorOf(input)) input->selectText("Elevation");
        other->reloadModels();
        other->m_listModel->selectText("dt");
        other->handleModelList();
        other->m_listColumn->selectText("Elevation");
        screenshot(*dialog, "statics_difference", 520, 320);
    });
    quiet([&] {
        trigger(b.menu(), "Compute statics difference");
        return 0;
    });
    ASSERT_EQ(answers.m_seen.size(), 1u) << answers.m_seen.back().title.toStdString() << " "
                                         << answers.m_seen.back().text.toStdString();
    EXPECT_EQ(answers.m_seen[0].title, "Compute column difference");
    EXPECT_EQ(ModelKindsMerge::values(*f.dt->table_shot(), "Difference"), std::vector<double>(3, 0.0));
    EXPECT_EQ(ModelKindsMerge::values(*f.dt->table_station(), "Difference"), std::vector<double>(4, 0.0));
    EXPECT_EQ(datums.count(), 1);
}

// A constant datum reaches both tables and the merge's files.
TEST(StaticsButtonEntries, ConstantDatums)
{
    ModelKindsMerge f;
    StaticsButton b(f.merge.m_merge);
    b.setModelVNS(f.vns);
    struct Case {
        const char* entry;
        const char* label;
        const char* text;
        const char* column;
        double value;
        const char* history;
    };
    for (const Case& c : {Case{"Intermediate datum/Set to a constant", "Intermediate datum", "1500",
                               "Datum_Intermediate", 1500.0, "Intermediate datum modification: 1500.000000"},
                          Case{"Final datum/Set to a constant", "Final datum", "1250", "Datum_Final", 1250.0,
                               "Final datum modification: 1250.000000"}}) {
        QSignalSpy modified(&b, &StaticsButton::modelModified);
        ModalAnswers answers;
        typeAndAccept(answers, {{c.label, c.text}});
        trigger(b.menu(), c.entry);
        EXPECT_EQ(modified.count(), 1);
        for (bool shots : {true, false}) {
            auto t = shots ? f.vns->table_shot() : f.vns->table_station();
            EXPECT_EQ(ModelKindsMerge::values(*t, c.column), std::vector<double>(shots ? 3 : 4, c.value));
            EXPECT_EQ(f.onDisk(shots, c.column), std::vector<double>(shots ? 3 : 4, c.value)) << c.column;
        }
        EXPECT_EQ(lastHistory(*f.vns, 1), std::string(c.history) + "\n");
        EXPECT_EQ(f.merge->staticsOptions_load()->value_get(c.column, ""), format_c("%f", c.value));
    }
    {
        // Cancel changes nothing.
        ModalAnswers answers;
        answers.cancel();
        trigger(b.menu(), "Intermediate datum/Set to a constant");
        EXPECT_EQ(f.onDisk(true, "Datum_Intermediate"), std::vector<double>(3, 1500.0));
    }
    {
        // A datum that does not read keeps the dialog with what was typed.
        ScriptedAskScope scope;
        ModalAnswers answers;
        answers.then([](QWidget* dialog) {
            auto* d = qobject_cast<WidgetDialog*>(dialog);
            QLineEdit* e = editLabelled(dialog, "Final datum");
            e->setText("abc");
            d->handleAccept();
            EXPECT_TRUE(d->isVisible());
            EXPECT_EQ(e->text(), "abc");
            d->handleCancel();
        });
        trigger(b.menu(), "Final datum/Set to a constant");
        EXPECT_EQ(scope.ask->said.size(), 1u);
        EXPECT_EQ(f.onDisk(true, "Datum_Final"), std::vector<double>(3, 1250.0));
    }
    // A model whose shot table lacks shot 1001 keeps columns of its own there:
    // its datum reaches the merge's rows it holds, the others keep theirs.
    writeDelayTimeModel(*f.merge, "short", "XX", [](int64_t) { return 1.0; }, 1001);
    auto model = quiet([&] { return f.merge->delayTime_get("short", true); });
    ASSERT_TRUE(model);
    b.setModelDT(model);
    ModalAnswers answers;
    typeAndAccept(answers, {{"Intermediate datum", "1234"}});
    trigger(b.menu(), "Intermediate datum/Set to a constant");
    EXPECT_EQ(f.onDisk(true, "Datum_Intermediate"), (std::vector<double>{1234.0, 1500.0, 1234.0}));
    EXPECT_EQ(f.onDisk(false, "Datum_Intermediate"), std::vector<double>(4, 1234.0));
}

// "Compute final datum": the smoothed, shifted column of the model. A field
// that does not read keeps the dialog open with what was typed.
TEST(StaticsButtonEntries, ComputedFinalDatum)
{
    ModelKindsMerge f;
    f.setMerge("Datum_Final", [](const Table&, uint64_t) { return 7.0; });
    StaticsButton b(f.merge.m_merge);
    b.setModelDT(f.dt);
    ScriptedAskScope scope;
    ModalAnswers answers;
    answers.ok([&](QWidget* dialog) {
        auto* column = dialog->findChild<ComboStringList*>();
        EXPECT_EQ(column->currentText(), "Elevation");
        QLineEdit* shift = editLabelled(dialog, "Vertical shift (positive moves up)");
        EXPECT_EQ(shift->text(), "0");
        QLineEdit* radius = editLabelled(dialog, "Smoothing radius (ft/m)");
        // The radius is refused outside what the smoothing takes (50 to
        // 100000), never taken at its nearest end; Return in the field
        // before OK changes nothing.
        const std::string huge(300, '9');
        const std::vector<std::tuple<QLineEdit*, QString, bool>> refused = {
            {shift, "abc", false},  {shift, "", false},     {shift, "-30000", true},
            {radius, "-5", false},  {radius, "0", true},    {radius, "49.9", false},
            {radius, QString::fromStdString(huge), false},  {radius, "100001", true},
        };
        for (const auto& [edit, text, withReturn] : refused) {
            edit->setText(text);
            if (withReturn) pressReturn(edit);
            qobject_cast<WidgetDialog*>(dialog)->handleAccept();
            EXPECT_TRUE(dialog->isVisible()) << text.toStdString();
            EXPECT_EQ(edit->text(), text);
            EXPECT_EQ(ModelKindsMerge::values(*f.merge->shot_table(), "Datum_Final"), std::vector<double>(3, 7.0))
                << "nothing changed while the dialog is open";
            edit->setText(edit == shift ? "0" : "1000");
        }
        radius->setText("50");
        shift->setText("-1000");
        screenshot(*dialog, "statics_compute_final_datum", 480, 200);
    });
    quiet([&] {
        trigger(b.menu(), "Final datum/Compute using database column (elevation, for example)");
        return 0;
    });
    ASSERT_EQ(answers.m_seen.size(), 1u);
    EXPECT_EQ(answers.m_seen[0].title, "Compute final datum");
    ASSERT_EQ(scope.ask->said.size(), 8u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(scope.ask->said[i].title, "Vertical shift (positive moves up)");
    for (size_t i = 3; i < 8; ++i) {
        EXPECT_EQ(scope.ask->said[i].title, "Smoothing radius (ft/m)");
        EXPECT_EQ(scope.ask->said[i].text, "\"Smoothing radius (ft/m)\" takes a number from 50 to 100000.")
            << i;
    }
    EXPECT_EQ(f.onDisk(true, "Datum_Final"), std::vector<double>(3, 100.0));
    EXPECT_EQ(f.onDisk(false, "Datum_Final"), std::vector<double>(4, 100.0));
    EXPECT_EQ(lastHistory(*f.dt, 4),
              "Final datum computation:\n  Column = Elevation\n  Smoothing radius = 50.000000\n"
              "  Vertical shift = -1000.000000\n");
}

// A step that cannot store what it made (the datum's column file, or the
// grid the smoothing writes) is told once and leaves the final datum as it
// was, in memory (where a later save would store it) and on disk.
TEST(StaticsButtonEntries, AFailedFinalDatumStepKeepsTheDatum)
{
    struct Case {
        const char* name;
        std::function<std::string(ModelKindsMerge&)> inTheWay;  // a folder where a file goes
    };
    const std::vector<Case> cases = {
        {"the column file",
         [](ModelKindsMerge& f) { return f.merge->path_delayTime("dt").text() + "/ShotTable/Datum_Final_column.bin"; }},
        {"the smoothed grid", [](ModelKindsMerge& f) { return f.merge->path_delayTime("dt").text() + "/grids.data"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelKindsMerge f;
        f.setMerge("Datum_Final", [](const Table&, uint64_t r) { return 7.0 + static_cast<double>(r); });
        StaticsButton b(f.merge.m_merge);
        b.setModelDT(f.dt);
        ScriptedAskScope scope;
        ModalAnswers answers;
        typeAndAccept(answers, {{"Smoothing radius (ft/m)", "100"}, {"Vertical shift (positive moves up)", "5"}});
        {
            FileInTheWay way(c.inTheWay(f), true);
            quiet([&] {
                trigger(b.menu(), "Final datum/Compute using database column (elevation, for example)");
                return 0;
            });
        }
        ASSERT_EQ(answers.m_seen.size(), 1u);
        const auto boxes = scope.ask->boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].rfind("Cannot save / Could not save " + f.merge->path_delayTime("dt").text(), 0), 0u)
            << boxes[0];
        for (bool shots : {true, false}) {
            const std::vector<double> kept = shots ? std::vector<double>{7, 8, 9} : std::vector<double>{7, 8, 9, 10};
            auto merged = shots ? f.merge->shot_table() : f.merge->station_table();
            EXPECT_EQ(ModelKindsMerge::values(*merged, "Datum_Final"), kept);
            auto model = shots ? f.dt->table_shot() : f.dt->table_station();
            EXPECT_EQ(ModelKindsMerge::values(*model, "Datum_Final"), kept);
            EXPECT_EQ(f.onDisk(shots, "Datum_Final"), kept);
        }
    }
}

// A constant datum that the merge cannot store (its shot or its station
// folder refuses new files) is told once, naming the file, and both merge
// tables, and the model that shares their columns, hold the datum the disk
// holds: no later save of the column stores what was told as not saved.
TEST(StaticsButtonEntries, AConstantDatumTheMergeCannotStoreLeavesTheDiskDatum)
{
    struct Case {
        const char* entry;
        const char* label;
        const char* column;
        double stored;
        const char* table;  // the merge's folder that refuses the save
    };
    const std::vector<Case> cases = {
        {"Final datum/Set to a constant", "Final datum", "Datum_Final", 1200.0, "ShotTable"},
        {"Final datum/Set to a constant", "Final datum", "Datum_Final", 1200.0, "StationTable"},
        {"Intermediate datum/Set to a constant", "Intermediate datum", "Datum_Intermediate", 1000.0, "ShotTable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " / " + c.table);
        ModelKindsMerge f;
        StaticsButton b(f.merge.m_merge);
        b.setModelDT(f.dt);
        ScriptedAskScope scope;
        ModalAnswers answers;
        typeAndAccept(answers, {{c.label, "1500"}});
        {
            Immutable held(f.merge.m_folder + "/" + c.table);
            if (!held.held()) GTEST_SKIP() << "no immutable flag on this file system";
            quiet([&] {
                trigger(b.menu(), c.entry);
                return 0;
            });
        }
        ASSERT_EQ(answers.m_seen.size(), 1u);
        const auto boxes = scope.ask->boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].rfind("Datum not saved / The datum could not be saved: cannot write " + f.merge.m_folder +
                                     "/" + c.table + "/" + c.column + "_column.bin",
                                 0),
                  0u)
            << boxes[0];
        for (bool shots : {true, false}) {
            SCOPED_TRACE(shots ? "shots" : "stations");
            const std::vector<double> kept(shots ? 3 : 4, c.stored);
            EXPECT_EQ(f.onDisk(shots, c.column), kept);
            EXPECT_EQ(ModelKindsMerge::values(*(shots ? f.merge->shot_table() : f.merge->station_table()), c.column),
                      kept);
            EXPECT_EQ(ModelKindsMerge::values(*(shots ? f.dt->table_shot() : f.dt->table_station()), c.column), kept);
        }
    }
}

// "Compute using velocity" needs a tomography model; on the AANS model it
// places the datum where 1000 / slowness reaches the velocity.
TEST(StaticsButtonEntries, DatumAtVelocity)
{
    ModelKindsMerge f;
    StaticsButton b(f.merge.m_merge);
    b.setModelDT(f.dt);
    {
        ScriptedAskScope scope;
        ModalAnswers answers;
        trigger(b.menu(), "Intermediate datum/Compute using velocity");
        EXPECT_EQ(scope.ask->boxes(),
                  std::vector<std::string>{"Cannot compute / Requires either VNS or AANS model"});
        EXPECT_TRUE(answers.m_seen.empty());
    }
    b.setModelAANS(f.aans);
    {
        // A velocity that does not read, or lies below 11, keeps the dialog
        // with what was typed, and nothing is computed or stored.
        ScriptedAskScope scope;
        ModalAnswers answers;
        answers.then([](QWidget* dialog) {
            auto* d = qobject_cast<WidgetDialog*>(dialog);
            QLineEdit* e = editLabelled(dialog, "Compute depth at this velocity:");
            EXPECT_EQ(e->text(), "15000");
            for (const char* text : {"abc", "5"}) {
                e->setText(text);
                d->handleAccept();
                EXPECT_TRUE(d->isVisible()) << text;
                EXPECT_EQ(e->text(), text);
            }
            d->handleCancel();
        });
        trigger(b.menu(), "Intermediate datum/Compute using velocity");
        ASSERT_EQ(scope.ask->said.size(), 2u);
        for (const auto& said : scope.ask->said) EXPECT_EQ(said.title, "Compute depth at this velocity:");
        EXPECT_FALSE(f.merge->staticsOptions_load()->value_exists("DatumVelocity"));
        EXPECT_EQ(f.onDisk(true, "Datum_Intermediate"), std::vector<double>(3, 1000.0));
    }
    {
        ModalAnswers answers;
        typeAndAccept(answers, {{"Compute depth at this velocity:", "11"}});
        const std::string out = [&] {
            testing::internal::CaptureStdout();
            trigger(b.menu(), "Intermediate datum/Compute using velocity");
            return testing::internal::GetCapturedStdout();
        }();
        EXPECT_NE(out.find("StaticsButton::int_velocity() START  geometry_Shot 1 geometry_Station 1"),
                  std::string::npos)
            << out;
    }
    EXPECT_EQ(f.merge->staticsOptions_load()->value_get("DatumVelocity", ""), "11.000000");
    {
        // A model step that cannot store its datum is told once and leaves
        // the intermediate datum as it was, in the merge's tables and on disk.
        f.setMerge("Datum_Intermediate", [](const Table&, uint64_t r) { return 900.0 + static_cast<double>(r); });
        ScriptedAskScope scope;
        ModalAnswers answers;
        typeAndAccept(answers, {{"Compute depth at this velocity:", "2000"}});
        {
            FileInTheWay way(f.merge->path("AANS").child("aans", "ShotTable").child("Datum_Intermediate_column.bin").text(), true);
            quiet([&] {
                trigger(b.menu(), "Intermediate datum/Compute using velocity");
                return 0;
            });
        }
        EXPECT_EQ(scope.ask->boxes().size(), 1u);
        for (bool shots : {true, false}) {
            const std::vector<double> kept =
                shots ? std::vector<double>{900, 901, 902} : std::vector<double>{900, 901, 902, 903};
            auto merged = shots ? f.merge->shot_table() : f.merge->station_table();
            EXPECT_EQ(ModelKindsMerge::values(*merged, "Datum_Intermediate"), kept);
            EXPECT_EQ(f.onDisk(shots, "Datum_Intermediate"), kept);
        }
    }

    // Slowness from 1 at 1200 to 0.25 at 800 (0.01875 less per node of 10):
    // 2000 per second lies between the nodes at 940 and 930, placed linearly
    // in velocity; the datum reaches the model's tables and the merge's files.
    f.aans->threeD_Get(Hdr::Slowness)->fill_linear(1.0f, 0.25f);
    const double p = 1000.0 / 0.5125, q = 1000.0 / 0.49375;
    const double expected = 940.0 - (2000.0 - p) * 10.0 / (q - p);
    ModalAnswers answers;
    typeAndAccept(answers, {{"Compute depth at this velocity:", "2000"}});
    quiet([&] {
        trigger(b.menu(), "Intermediate datum/Compute using velocity");
        return 0;
    });
    for (bool shots : {true, false})
        for (double v : f.onDisk(shots, "Datum_Intermediate")) EXPECT_NEAR(v, expected, 0.01);
}

// Importing a datum: a column with one live value is refused; a valid one is
// taken by nearest point into both tables and the merge.
TEST(StaticsButtonEntries, ImportedDatum)
{
    ModelKindsMerge f;
    const auto saved = VelmoraAppData::instance().pathList_get();
    EXPECT_TRUE(VelmoraAppData::instance().pathList_set({f.merge.m_root}));
    writeDelayTimeModel(*f.merge, "all", "Z", [](int64_t id) { return static_cast<double>(id); });
    {
        // A model whose shot table holds one row.
        const auto shots = tableWithout(tableWithout(f.merge->shot_table(), 1000), 1001);
        QDir().mkpath(QString::fromStdString(f.merge->path_delayTime("one").text()));
        Model_DT one(f.merge->path_delayTime("one"), "one", shots, f.merge->station_table(), f.grid);
        for (const auto& t : {one.table_shot(), one.table_station()}) t->column_set_double("Z", 5.0);
        VELMORA_SETUP(one.geom_saveColumn("Z"));
    }
    StaticsButton b(f.merge.m_merge);
    b.setModelAANS(f.aans);
    auto choose = [&](ModalAnswers& answers, const char* model, const char* column, int tables) {
        answers.ok([=](QWidget* dialog) {
            auto* s = dialog->findChild<ModelGeometry_ColumnWidget*>();
            ASSERT_NE(s, nullptr);
            s->selectProject("M");
            s->m_cmbModelType->setCurrentIndex(0);
            s->selectModel(model);
            EXPECT_EQ(s->m_listModel->currentText(), model);
            s->m_cmbTables->setCurrentIndex(tables);
            s->selectColumn(column);
            screenshot(*dialog, "statics_import_datum", 520, 360);
        });
    };
    {
        // The shot table of "one" alone: one point.
        ScriptedAskScope scope;
        ModalAnswers answers;
        choose(answers, "one", "Z", 1);
        quiet([&] {
            trigger(b.menu(), "Final datum/Import datum from another model or project");
            return 0;
        });
        EXPECT_EQ(scope.ask->boxes(), std::vector<std::string>{"Cannot import / Valid column not selected"});
        EXPECT_EQ(f.onDisk(true, "Datum_Final"), std::vector<double>(3, 1200.0));
    }
    ModalAnswers answers;
    choose(answers, "all", "Z", 2);
    quiet([&] {
        trigger(b.menu(), "Intermediate datum/Import datum from another model or project");
        return 0;
    });
    ASSERT_EQ(answers.m_seen.size(), 1u);
    EXPECT_EQ(answers.m_seen[0].title, "Import intermediate datum from another project/model");
    // Stations 2000.. lie on the shots' line: the nearest station of each shot.
    EXPECT_EQ(f.onDisk(false, "Datum_Intermediate"), (std::vector<double>{2000, 2001, 2002, 2003}));
    EXPECT_EQ(f.onDisk(true, "Datum_Intermediate"), (std::vector<double>{2000, 2001, 2002}));
    EXPECT_EQ(lastHistory(*f.aans, 2), "Intermediate datum modification:\n  Import from M/all/Z\n");
    EXPECT_TRUE(VelmoraAppData::instance().pathList_set(saved));
}
