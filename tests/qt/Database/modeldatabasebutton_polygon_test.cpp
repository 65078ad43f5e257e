// The polygon column edits and the bad-value interpolation of the model
// database button, on the square merge: shots 1000 (100,100) and 1001
// (400,400) and station 2000 (250,250) inside the polygon (0,0)-(500,500),
// the other points outside. Edits of a column the model shares with the
// merge must still be there after both are opened again.
#include "qt/Database/modeldatabasebutton.h"

#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "qt/Database/csv_import2d_pointnumber_widget.h"
#include "qt/Database/csv_import_widget.h"
#include "qt/Database/modelmergecolumnsave.h"
#include "tests/qt/Database/model_merge_testing.h"
#include "tests/qt/MergeManager/merge_window_testing.h"
#include "tests/qt/Shared/import_refusal_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/screenshot_testing.h"
#include "tests/tools/setup_saves.h"
#include "tests/tools/merge_flags_testing.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

const std::vector<int64_t> kInsideShots = {1000, 1001};
const std::vector<int64_t> kOutsideShots = {1002, 1003};
const std::vector<int64_t> kInsideStations = {2000};
const std::vector<int64_t> kOutsideStations = {2001, 2002, 2003};

void setValue(const std::shared_ptr<Table>& table, const std::string& column, int64_t id, double value)
{
    const int32_t idc = table->column_index(table->id_column_name(), -1);
    const int32_t c = table->column_add(column, ColumnType::Double);
    for (int64_t r = 0; r < table->row_count(); ++r)
        if (table->getInt64(static_cast<uint64_t>(r), idc) == id) table->putDouble(static_cast<uint64_t>(r), c, value);
}

// A delay-time model "DT1" on the square merge over a 100 m grid that
// covers every point.
struct PolygonMerge {
    std::string name;
    std::shared_ptr<Program_Merge> merge;
    std::shared_ptr<ModelGrid> grid = std::make_shared<ModelGrid>();
    std::shared_ptr<Model_DT> model;

    explicit PolygonMerge(const std::string& mergeName) : name(mergeName)
    {
        merge = squareMerge(name);
        grid->setup(0, 0, 100, 0, 14, 16);
        // Every node counts as covered by rays.
        grid->array_bool("RayPath_Coverage", true);
        const RootPath folder = merge->path_delayTime("DT1");
        QDir().mkpath(QString::fromStdString(folder.text()));
        model = std::make_shared<Model_DT>(folder, "DT1", merge->shot_table(), merge->station_table(), grid);
    }
    // The merge and the model opened again from their files.
    std::shared_ptr<Model_DT> reopened()
    {
        m_again = std::make_shared<Program_Merge>(name, VelmoraAppData::instance().velmoraPath(), false, -9999);
        return std::make_shared<Model_DT>(m_again->path_delayTime("DT1"), m_again->shot_table(),
                                          m_again->station_table());
    }
    std::shared_ptr<Program_Merge> m_again;
    // The column of both model tables: inside rows `inside`, outside rows
    // `outside`; saved with the merge's when shared.
    void fill(const std::string& column, double inside, double outside)
    {
        for (int64_t id : kInsideShots) setValue(model->table_shot(), column, id, inside);
        for (int64_t id : kOutsideShots) setValue(model->table_shot(), column, id, outside);
        for (int64_t id : kInsideStations) setValue(model->table_station(), column, id, inside);
        for (int64_t id : kOutsideStations) setValue(model->table_station(), column, id, outside);
        VELMORA_SETUP(modelMergeColumnSave(*model, merge, column));
    }
    // Kills the point in the merge, whose kills the model's table shares.
    void kill(const std::shared_ptr<Table>& modelTable, int64_t id)
    {
        const auto table = modelTable->id_column_name() == Hdr::ShotID ? merge->shot_table() : merge->station_table();
        const int32_t idc = table->column_index(table->id_column_name(), -1);
        VELMORA_SETUP(flagsSet(*merge, table, Hdr::Killed, [&](int64_t r) {
            return table->getInt64(static_cast<uint64_t>(r), idc) == id ? std::optional<int32_t>(1) : std::nullopt;
        }));
    }
};

// Runs a slot with its dialog filled; the modals seen and the output.
std::vector<SeenModal> runEdit(const std::function<void()>& slot, const std::map<QString, QString>& texts,
                               const QString& column, std::string* out = nullptr, const char* shot = nullptr)
{
    ModalAnswers answers;
    answers.ok([&](QWidget* d) {
        chooseLabeled(d, labeledControl<QComboBox>(d, "Select column") ? "Select column" : "Column", column);
        for (const auto& [label, text] : texts) setLabeledText(d, label, text);
        if (shot) screenshot(*d, shot, 420, 160);
    });
    testing::internal::CaptureStdout();
    slot();
    const std::string printed = testing::internal::GetCapturedStdout();
    if (out) *out = printed;
    return answers.m_seen;
}

}  // namespace

// Set constant: every row of the chosen side takes the value, killed rows
// included; the other side keeps its values. A column shared with the
// merge keeps the edit after both are opened again; a column of the model
// alone does too, and the merge gets no such column.
TEST(PolygonEdits, SetConstantOnEitherSideOfSharedAndModelColumns)
{
    struct Case {
        const char* merge;
        bool outside;
        std::string column;
        bool shared;
    };
    for (const Case& c : {Case{"PolySetOut", true, "Elevation", true}, Case{"PolySetIn", false, "Statics_Mine", false}}) {
        SCOPED_TRACE(c.merge);
        PolygonMerge pm(c.merge);
        pm.fill(c.column, 1.0, 2.0);
        pm.kill(pm.model->table_shot(), 1003);
        pm.kill(pm.model->table_station(), 2000);
        ModelDatabaseButton button(pm.merge, pm.model, 1);
        QSignalSpy modified(&button, &ModelDatabaseButton::modelModified);
        // Through the menu, as a user does it.
        const QString text = c.outside ? "Polygon edit - set constant outside" : "Polygon edit - set constant inside";
        QAction* action = nullptr;
        for (QAction* a : button.menu()->actions())
            if (a->text() == text) action = a;
        ASSERT_NE(action, nullptr);
        const auto seen = runEdit([&] { action->trigger(); },
                                  {{"Value", "7"}}, QString::fromStdString(c.column), nullptr,
                                  c.outside ? "polygon_set_constant" : nullptr);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].title, c.outside ? "Set value outside polygon" : "Set value inside polygon");
        EXPECT_EQ(modified.count(), 1);
        const double edited = 7.0, kept = c.outside ? 1.0 : 2.0;
        auto check = [&](const std::shared_ptr<Model_DT>& m, const char* when) {
            SCOPED_TRACE(when);
            for (int64_t id : kInsideShots) EXPECT_EQ(valueAt(m->table_shot(), c.column, id), c.outside ? kept : edited);
            for (int64_t id : kOutsideShots) EXPECT_EQ(valueAt(m->table_shot(), c.column, id), c.outside ? edited : kept);
            for (int64_t id : kInsideStations)
                EXPECT_EQ(valueAt(m->table_station(), c.column, id), c.outside ? kept : edited);
            for (int64_t id : kOutsideStations)
                EXPECT_EQ(valueAt(m->table_station(), c.column, id), c.outside ? edited : kept);
        };
        check(pm.model, "in memory");
        check(pm.reopened(), "opened again");
        auto merge = std::make_shared<Program_Merge>(c.merge, VelmoraAppData::instance().velmoraPath(), false, -9999);
        EXPECT_EQ(merge->shot_table()->column_exists(c.column), c.shared);
    }
}

// Each polygon edit refuses a polygon of two points before any dialog.
TEST(PolygonEdits, APolygonOfTwoPointsIsRefused)
{
    PolygonMerge pm("PolyInvalid");
    auto line = std::make_shared<Polygon>();
    line->addPoint(0, 0);
    line->addPoint(500, 500);
    VELMORA_SETUP(pm.merge->polygon_set(line));
    pm.fill("Elevation", 1.0, 2.0);
    ModelDatabaseButton button(pm.merge, pm.model, 1);
    QSignalSpy modified(&button, &ModelDatabaseButton::modelModified);
    const std::vector<void (ModelDatabaseButton::*)()> slots = {
        &ModelDatabaseButton::polygon_InterpolateInside, &ModelDatabaseButton::polygon_InterpolateOutside,
        &ModelDatabaseButton::polygon_SmoothInside,      &ModelDatabaseButton::polygon_SmoothOutside,
        &ModelDatabaseButton::polygon_SetConstantInside, &ModelDatabaseButton::polygon_SetConstantOutside};
    for (auto slot : slots) {
        ModalAnswers answers;
        (button.*slot)();
        ASSERT_EQ(answers.m_seen.size(), 1u);
        EXPECT_EQ(answers.m_seen[0].title, "Cannot update");
        EXPECT_EQ(answers.m_seen[0].text, "The polygon has 2 corners; it needs at least 3: draw it again (on a map of the merge, choose the "
              "mouse action \"Define polygon\" (its Options tab), click the polygon's corners and double-click "
              "to close it).");
    }
    EXPECT_EQ(modified.count(), 0);
    EXPECT_EQ(valueAt(pm.model->table_shot(), "Elevation", 1003), 2.0);
}

// Interpolate inside fills the inside rows from the live outside rows only
// (a killed outside shot of 1000 does not count), marks "Editable" and keeps
// the grid under the column's name; extrapolating outside then fills every
// outside row, the killed one too, and replaces that grid.
TEST(PolygonEdits, InterpolateFromTheOtherSideAndKeepTheGrid)
{
    PolygonMerge pm("PolyInterp");
    pm.fill("Elevation", 10.0, 30.0);
    setValue(pm.model->table_shot(), "Elevation", 1003, 1000.0);
    pm.kill(pm.model->table_shot(), 1003);
    ModelDatabaseButton button(pm.merge, pm.model, 1);
    const auto seen = runEdit([&] { button.polygon_InterpolateInside(); }, {}, "Elevation");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, "Interpolate inside polygon");
    for (int64_t id : kInsideShots) EXPECT_NEAR(valueAt(pm.model->table_shot(), "Elevation", id), 30.0, 1e-3) << id;
    EXPECT_NEAR(valueAt(pm.model->table_station(), "Elevation", 2000), 30.0, 1e-3);
    EXPECT_EQ(valueAt(pm.model->table_shot(), "Elevation", 1003), 1000.0);
    EXPECT_EQ(valueAt(pm.model->table_shot(), "Editable", 1000), 1.0);
    EXPECT_EQ(valueAt(pm.model->table_shot(), "Editable", 1002), 0.0);
    EXPECT_EQ(valueAt(pm.model->table_station(), "Editable", 2000), 1.0);
    ASSERT_TRUE(pm.model->grid_exists("Elevation"));
    const auto first = pm.model->grid_get("Elevation");
    EXPECT_NEAR(valueAt(pm.reopened()->table_shot(), "Elevation", 1000), 30.0, 1e-3);

    // The inside rows are all 30 now.
    runEdit([&] { button.polygon_InterpolateOutside(); }, {}, "Elevation");
    for (int64_t id : kOutsideShots) EXPECT_NEAR(valueAt(pm.model->table_shot(), "Elevation", id), 30.0, 1e-3) << id;
    for (int64_t id : kOutsideStations)
        EXPECT_NEAR(valueAt(pm.model->table_station(), "Elevation", id), 30.0, 1e-3) << id;
    EXPECT_EQ(valueAt(pm.model->table_shot(), "Editable", 1000), 0.0);
    EXPECT_EQ(valueAt(pm.model->table_shot(), "Editable", 1003), 1.0);
    EXPECT_NE(pm.model->grid_get("Elevation"), first);
    EXPECT_NEAR(valueAt(pm.reopened()->table_shot(), "Elevation", 1003), 30.0, 1e-3);
}

// An interpolation without a live point on the other side says why, and
// the column stays as it was.
TEST(PolygonEdits, AnInterpolationWithNothingToInterpolateFromSaysWhy)
{
    PolygonMerge pm("PolyNothingOutside");
    pm.fill("Elevation", 10.0, 30.0);
    for (int64_t id : kOutsideShots) pm.kill(pm.model->table_shot(), id);
    for (int64_t id : kOutsideStations) pm.kill(pm.model->table_station(), id);
    ModelDatabaseButton button(pm.merge, pm.model, 1);
    QSignalSpy modified(&button, &ModelDatabaseButton::modelModified);
    const auto seen = runEdit([&] { button.polygon_InterpolateInside(); }, {}, "Elevation");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].title, "Interpolate inside polygon");
    EXPECT_EQ(seen[1].text, "No live shot or station outside the polygon has a position and a value of \"Elevation\" "
                            "to interpolate from; the column is unchanged.");
    EXPECT_EQ(modified.count(), 0);
    for (int64_t id : kInsideShots) EXPECT_EQ(valueAt(pm.model->table_shot(), "Elevation", id), 10.0) << id;
    EXPECT_EQ(valueAt(pm.model->table_station(), "Elevation", 2000), 10.0);
}

// Smooth inside with the radius "0": the inside rows take values of the
// smoothed grid of all live rows (between the inside 10 and the outside 30,
// the printed extremes), the outside rows keep theirs, and the model keeps
// the grid of that name it held before, not the smoothed one.
TEST(PolygonEdits, SmoothInsideChangesOnlyTheInsideRows)
{
    PolygonMerge pm("PolySmooth");
    pm.fill("Elevation", 10.0, 30.0);
    auto held = std::make_shared<Array_Float_2D>(14, 16);
    pm.model->grid_set("Elevation", held);
    ModelDatabaseButton button(pm.merge, pm.model, 1);
    QSignalSpy modified(&button, &ModelDatabaseButton::modelModified);
    std::string out;
    const auto seen = runEdit([&] { button.polygon_SmoothInside(); }, {}, "Elevation", &out, "polygon_smooth");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, "Smooth inside polygon");
    EXPECT_EQ(modified.count(), 1);
    const size_t at = out.find("ModelDatabaseButton::poly_smooth  min ");
    ASSERT_NE(at, std::string::npos) << out;
    double low = 0, high = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + at, "ModelDatabaseButton::poly_smooth  min %lf   max %lf", &low, &high), 2)
        << out;
    EXPECT_GE(low, 10.0 - 1e-3);
    EXPECT_LE(high, 30.0 + 1e-3);
    EXPECT_LT(low, high);
    for (int64_t id : kInsideShots) {
        const double v = valueAt(pm.model->table_shot(), "Elevation", id);
        EXPECT_GE(v, low - 1e-3) << id;
        EXPECT_LE(v, high + 1e-3) << id;
    }
    for (int64_t id : kOutsideShots) EXPECT_EQ(valueAt(pm.model->table_shot(), "Elevation", id), 30.0) << id;
    EXPECT_EQ(valueAt(pm.model->table_shot(), "Editable", 1001), 1.0);
    EXPECT_EQ(pm.model->grid_get("Elevation"), held);
    EXPECT_NEAR(valueAt(pm.reopened()->table_shot(), "Elevation", 1000),
                valueAt(pm.model->table_shot(), "Elevation", 1000), 1e-4);
}

// The radius sets the smoothing length n = int(radius / spacing) + 1 nodes,
// the radius taken from 100 to 10^6 and n limited to 3 .. 200: on the 100 m
// grid "100" smooths over 3 nodes, "450" over 5, the largest over 200.
// Each inside row takes the node of the grid smoothed so.
TEST(PolygonEdits, TheRadiusGivesTheSmoothingLength)
{
    int index = 0;
    for (const auto& [radius, n] : std::vector<std::pair<QString, int>>{{"100", 3}, {"450", 5}, {"1e6", 200}}) {
        SCOPED_TRACE(radius.toStdString());
        PolygonMerge pm("PolySmoothLength" + std::to_string(index++));
        pm.fill("Elevation", 10.0, 30.0);
        setValue(pm.model->table_shot(), "Elevation", 1002, 80.0);
        auto expected = pm.model->grid_CreateFromTables_array("Elevation", -1e12f, 1e12f)->clone();
        expected->smooth(n);
        ModelDatabaseButton button(pm.merge, pm.model, 1);
        runEdit([&] { button.polygon_SmoothInside(); }, {{"Smooth radius (ft/m)", radius}}, "Elevation");
        for (const auto& [table, ids] : {std::make_pair(pm.model->table_shot(), kInsideShots),
                                         std::make_pair(pm.model->table_station(), kInsideStations)}) {
            const int32_t ce = table->column_index("Easting", -1), cn = table->column_index("Northing", -1);
            for (int64_t id : ids) {
                const int32_t idc = table->column_index(table->id_column_name(), -1);
                for (int64_t r = 0; r < table->row_count(); ++r) {
                    const auto u = static_cast<uint64_t>(r);
                    if (table->getInt64(u, idc) != id) continue;
                    int32_t i = 0, j = 0;
                    pm.model->node_of(table->getDouble(u, ce), table->getDouble(u, cn), i, j);
                    EXPECT_NEAR(valueAt(table, "Elevation", id), expected->get(i, j), 1e-4) << id;
                }
            }
        }
    }
    // A radius outside that range is refused on its field, not taken at its
    // nearest end, and the column stays.
    PolygonMerge pm("PolySmoothRefused");
    pm.fill("Elevation", 10.0, 30.0);
    ModelDatabaseButton button(pm.merge, pm.model, 1);
    ScriptedAskScope ask;
    ModalAnswers answers;
    answers.ok([&](QWidget* d) {
        EXPECT_EQ(labeledControl<QLineEdit>(d, "Smooth radius (ft/m)")->text(), "100");
        expectRefusedOnOk(d, ask.ask->said, {{"Smooth radius (ft/m)", "0"}, {"Smooth radius (ft/m)", "1e9"}});
        EXPECT_EQ(ask.ask->said[0].text, "\"Smooth radius (ft/m)\" takes a number from 100 to 1000000.");
        qobject_cast<WidgetDialog*>(d)->handleCancel();
    });
    testing::internal::CaptureStdout();
    button.polygon_SmoothInside();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(valueAt(pm.model->table_shot(), "Elevation", 1000), 10.0);
}

// "-999" and "999": the markers -9999 and -999999 are bad and take the
// value of the live valid rows (all 30 here), a killed row's too; valid rows
// stay, and the shared column keeps the repair after opening again.
TEST(InterpolateBad, ReplacesMarkersOutsideTheValidRange)
{
    PolygonMerge pm("BadValues");
    pm.fill("Elevation", 30.0, 30.0);
    setValue(pm.model->table_shot(), "Elevation", 1001, -9999.0);
    setValue(pm.model->table_station(), "Elevation", 2002, -999999.0);
    setValue(pm.model->table_shot(), "Elevation", 1003, -9999.0);
    pm.kill(pm.model->table_shot(), 1003);
    ModelDatabaseButton button(pm.merge, pm.model, 1);
    QSignalSpy modified(&button, &ModelDatabaseButton::modelModified);
    const auto seen =
        runEdit([&] { button.interpolateBad(); }, {{"Min valid", "-999"}, {"Max valid", "999"}}, "Elevation", nullptr,
                "interpolate_bad");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, "Interpolate bad values");
    EXPECT_EQ(modified.count(), 1);
    for (const auto& m : {std::static_pointer_cast<Model_Base>(pm.model), std::static_pointer_cast<Model_Base>(pm.reopened())}) {
        EXPECT_NEAR(valueAt(m->table_shot(), "Elevation", 1001), 30.0, 1.0);
        EXPECT_NEAR(valueAt(m->table_shot(), "Elevation", 1003), 30.0, 1.0);
        EXPECT_NEAR(valueAt(m->table_station(), "Elevation", 2002), 30.0, 1.0);
        EXPECT_EQ(valueAt(m->table_shot(), "Elevation", 1000), 30.0);
    }
}

// A model column that only bears the merge column's name (its own object)
// is saved in the model alone.
TEST(ModelMergeColumnSave, OnlyTheVeryColumnObjectReachesTheMerge)
{
    PolygonMerge pm("ColumnCopies");
    pm.fill("Value", 5.0, 5.0);
    bool mergeSaved = false;
    VELMORA_SETUP(modelMergeColumnSave(*pm.model, pm.merge, "Value", &mergeSaved));
    EXPECT_TRUE(mergeSaved);
    for (const auto& t : {pm.model->table_shot(), pm.model->table_station()}) {
        t->column_drop("Value");
        t->column_set_double("Value", 6.0);
    }
    EXPECT_TRUE(modelMergeColumnSave(*pm.model, pm.merge, "Value", &mergeSaved));
    EXPECT_FALSE(mergeSaved);
    auto merge = std::make_shared<Program_Merge>("ColumnCopies", VelmoraAppData::instance().velmoraPath(), false, -9999);
    EXPECT_EQ(valueAt(merge->shot_table(), "Value", 1000), 5.0);
}

// The sibling product's CSV files: the columns of the four prefixes (letter
// case ignored) come in by nearest live position under the name with
// "_Cardovane" appended; other columns, and a name that cannot be a column
// file's, stay out.
TEST(CardovaneCSVImport, PrefixedColumnsByNearestLivePosition)
{
    PolygonMerge pm("CardovaneImport");
    QTemporaryDir files;
    const std::string shotFile = files.filePath("shots.csv").toStdString();
    const std::string stationFile = files.filePath("stations.csv").toStdString();
    for (const auto& [path, lines] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {shotFile, {"Easting,Northing,Elevation,Statics_Final,tomovns_z,Killed", "100,100,7,1.5,10,0",
                         "900,900,7,2.5,20,0", "400,400,7,99,99,1"}},
             {stationFile, {"Easting,Northing,DTA_Velocity,statics_a:b", "250,250,1800,5", "1200,300,2000,6"}}}) {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (const auto& line : lines) file.write((line + "\n").c_str());
    }
    ModelDatabaseButton button(pm.merge, pm.model, 1);
    QSignalSpy modified(&button, &ModelDatabaseButton::modelModified);
    ModalAnswers answers;
    answers.ok([&](QWidget* d) {
        setLabeledText(d, "Shot CSV file", QString::fromStdString(shotFile));
        setLabeledText(d, "Station CSV file", QString::fromStdString(stationFile));
        screenshot(*d, "cardovane_csv_import", 560, 140);
    });
    const auto reportsBefore = ErrorReporter::instance().errorCount();
    testing::internal::CaptureStdout();
    button.importCardovaneCSV();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ErrorReporter::instance().errorCount(), reportsBefore + 1) << "one report for the refused name";
    ASSERT_EQ(answers.m_seen.size(), 1u);
    EXPECT_EQ(answers.m_seen[0].title, "Import information from Cardovane CSV files");
    EXPECT_EQ(modified.count(), 1);
    EXPECT_NE(out.find("ModelDatabaseButton::importCardovaneCSV() sta->row_count() 2\n"), std::string::npos) << out;
    EXPECT_NE(out.find("ModelDatabaseButton::importCardovaneCSV() sht Statics_Final\n"), std::string::npos) << out;
    for (const auto& m : {std::static_pointer_cast<Model_Base>(pm.model), std::static_pointer_cast<Model_Base>(pm.reopened())}) {
        const auto shots = m->table_shot();
        const auto stations = m->table_station();
        for (const auto& [id, expected] : std::vector<std::pair<int64_t, double>>{{1000, 1.5}, {1001, 1.5}, {1002, 1.5}, {1003, 2.5}})
            EXPECT_EQ(valueAt(shots, "Statics_Final_Cardovane", id), expected) << id;
        EXPECT_EQ(valueAt(shots, "tomovns_z_Cardovane", 1003), 20.0);
        EXPECT_EQ(valueAt(stations, "DTA_Velocity_Cardovane", 2000), 1800.0);
        EXPECT_EQ(valueAt(stations, "DTA_Velocity_Cardovane", 2001), 2000.0);
        EXPECT_FALSE(shots->column_exists("Elevation_Cardovane"));
        EXPECT_FALSE(stations->column_exists("statics_a:b_Cardovane"));
    }
}

// Files that give no prefixed column with positions are refused with one
// message: an earlier import of the columns stays, on disk too.
TEST(CardovaneCSVImport, FilesWithoutPrefixedColumnsChangeNothing)
{
    PolygonMerge pm("CardovaneRefusal");
    QTemporaryDir files;
    const QString good = writeFixture(files.filePath("good.csv"), "Easting,Northing,Statics_Final\n100,100,1.5\n");
    ModelDatabaseButton button(pm.merge, pm.model, 1);
    const auto run = [&](const QString& shots, const QString& stations) {
        ModalAnswers answers;
        answers.ok([&](QWidget* d) {
            setLabeledText(d, "Shot CSV file", shots);
            setLabeledText(d, "Station CSV file", stations);
        });
        testing::internal::CaptureStdout();
        button.importCardovaneCSV();
        testing::internal::GetCapturedStdout();
    };
    run(good, good);
    ASSERT_EQ(valueAt(pm.model->table_shot(), "Statics_Final_Cardovane", 1000), 1.5);
    const std::string mergeFolder = QFileInfo(QString::fromStdString(pm.merge->path_description().text())).path().toStdString();
    struct Case {
        const char* name;
        std::string text;
    };
    for (const Case& c : {Case{"shot coordinates", kShotCoordinatesCsv}, Case{"header only", "Statics_Final\n"},
                          Case{"empty", ""}}) {
        SCOPED_TRACE(c.name);
        const QString path = writeFixture(files.filePath("wrong.csv"), c.text);
        const auto before = storedBytes(mergeFolder);
        ScriptedAskScope scope;
        QSignalSpy modified(&button, &ModelDatabaseButton::modelModified);
        run(path, path);
        EXPECT_EQ(scope.ask->boxes(),
                  std::vector<std::string>{"Cannot import / No DTA_Velocity, DTA_Delay, TomoVNS_ or Statics_ column "
                                           "with positions was read from " +
                                           path.toStdString() + " or " + path.toStdString() +
                                           ";\nthe model is unchanged."});
        EXPECT_EQ(changedFiles(before, storedBytes(mergeFolder)), std::vector<std::string>{});
        EXPECT_EQ(modified.count(), 0);
        EXPECT_EQ(valueAt(pm.model->table_shot(), "Statics_Final_Cardovane", 1000), 1.5);
    }
}

// Every entry of the menu that opens a dialog reaches its slot: the dialog
// it shows (cancelled here) by title and by a control of its own, the CSV
// panels on the table the entry names. Cancelled, no entry changes the
// model; only "Import ASCII file" tells the merge either way.
TEST(ModelDatabaseMenu, EntriesOpenTheirOwnDialogs)
{
    struct Case {
        const char* entry;
        const char* title;
        const char* marker;  // a label's text or a panel's class
        const char* table;   // the CSV panels' table
    };
    const std::vector<Case> cases = {
        {"Open SQLite editor (column math, etc)", "SQLite database editor", "Tarnwick::SqliteWidget", nullptr},
        {"Import ASCII file", "Import ASCII data", "Tarnwick::ASCIIImportWidget", nullptr},
        {"Import: Information from Cardovane CSV files", "Import information from Cardovane CSV files",
         "Station CSV file", nullptr},
        {"Import 2D: Shot data from an ASCII file using PointNumber", "Import 2D information from file",
         "Tarnwick::CSV_Import2D_PointNumber_Widget", "Shot"},
        {"Import 2D: Station data from an ASCII file using PointNumber", "Import 2D information from file",
         "Tarnwick::CSV_Import2D_PointNumber_Widget", "Station"},
        {"Import: Shot data from an ASCII file using coordinates", "Import information from CSV files",
         "Tarnwick::CSV_Import_Widget", "Shot"},
        {"Import: Station data from an ASCII file using coordinates", "Import information from CSV files",
         "Tarnwick::CSV_Import_Widget", "Station"},
        {"Import: Residual statics from solution directory", "Import information from CSV files",
         "Residual solution directory", nullptr},
        {"Modify: Add two columns using scalar", "Add two columns using scalar", "Scalar", nullptr},
        {"Modify: Interpolate bad values", "Interpolate bad values", "Min valid", nullptr},
        {"Polygon edit - interpolate inside", "Interpolate inside polygon", "Select column", nullptr},
        {"Polygon edit - extrapolate outside", "Extrapolate outside polygon", "Select column", nullptr},
        {"Polygon edit - smooth inside", "Smooth inside polygon", "Smooth radius (ft/m)", nullptr},
        {"Polygon edit - smooth outside", "Smooth outside polygon", "Smooth radius (ft/m)", nullptr},
        {"Polygon edit - set constant inside", "Set value inside polygon", "Value", nullptr},
        {"Polygon edit - set constant outside", "Set value outside polygon", "Value", nullptr},
        {"Compute outliers (helps find merge zone issues)", "Outlier computation", "Input column", nullptr},
        {"Smooth and compute short wavelength residual", "Smooth and short wavelength computation",
         "Output column, short wavelength", nullptr},
    };
    PolygonMerge pm("MenuEntries");
    pm.fill("Elevation", 1.0, 2.0);
    ModelDatabaseButton button(pm.merge, pm.model, 1);
    QSignalSpy modified(&button, &ModelDatabaseButton::modelModified);
    QSignalSpy database(pm.merge.get(), &Program_Merge::signal_database_modified);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        QAction* action = nullptr;
        for (QAction* a : button.menu()->actions())
            if (a->text() == c.entry) action = a;
        ASSERT_NE(action, nullptr);
        bool marked = false;
        std::shared_ptr<Table> table;
        ModalAnswers answers;
        answers.then([&](QWidget* d) {
            for (auto* label : d->findChildren<QLabel*>()) marked = marked || label->text() == c.marker;
            for (auto* w : d->findChildren<QWidget*>())
                marked = marked || std::string(w->metaObject()->className()) == c.marker;
            if (auto* panel = d->findChild<CSV_Import_Widget*>()) table = panel->m_table;
            if (auto* panel = d->findChild<CSV_Import2D_PointNumber_Widget*>()) table = panel->m_table;
            ModalAnswers::reject()(d);
        });
        testing::internal::CaptureStdout();
        action->trigger();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(answers.m_seen.size(), 1u);
        EXPECT_EQ(answers.m_seen[0].title, c.title);
        EXPECT_TRUE(marked) << c.marker;
        if (c.table)
            EXPECT_EQ(table, std::string(c.table) == "Shot" ? pm.model->table_shot() : pm.model->table_station());
    }
    EXPECT_EQ(modified.count(), 0);
    EXPECT_EQ(database.count(), 1);
    EXPECT_EQ(valueAt(pm.reopened()->table_shot(), "Elevation", 1003), 2.0);
}
