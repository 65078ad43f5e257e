#include "qt/Database/asciiimportwidget.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "qt/Database/sqlitewidgetdialog.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/fileselectorwidget.h"
#include "tests/data/ProgramLogic/small_merge_testing.h"
#include "tests/qt/MergeManager/merge_window_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/setup_saves.h"
#include "tests/tools/testsupport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

std::vector<double> column(Program_Merge& merge, const std::string& name)
{
    std::vector<double> v;
    for (int64_t id = 1000; id < 1004; ++id) v.push_back(cellOf(*merge.shot_table(), id, name));
    for (int64_t id = 2000; id < 2004; ++id) v.push_back(cellOf(*merge.station_table(), id, name));
    return v;
}

}  // namespace

TEST(ASCIIImportWidget, FillsTheColumnOnTheChosenSideAndSavesIt)
{
    auto merge = squareMerge("AsciiImport");
    ScriptedAskScope scope;
    const std::shared_ptr<ScriptedAsk>& ask = scope.ask;
    ask->yesNo = {true, true};  // both imports below are confirmed
    const std::string dir = merge->m_mergeFolder.text();
    auto& fs = VelmoraFileSystem::instance();
    VELMORA_SETUP(
        fs.text_save(VelmoraAppData::root_path_of(dir + "/points.csv"), {"X,Y,Depth", "100,100,5", "1000,1000,9"}));
    VELMORA_SETUP(fs.text_save(VelmoraAppData::root_path_of(dir + "/header.csv"), {"X,Y,Depth"}));

    ASCIIImportWidget widget(merge, nullptr);
    {
        ModalAnswers answers;
        widget.import();
        widget.m_file->m_lePath->setText(QString::fromStdString(dir + "/header.csv"));
        widget.load_file();
        widget.import();
        EXPECT_TRUE(answers.m_seen.empty());
        EXPECT_EQ(ask->of("critical"), (std::vector<std::string>{"Cannot import / No imported data",
                                                                  "Cannot import / Imported data not valid"}));
        ask->said.clear();
    }
    widget.m_file->m_lePath->setText(QString::fromStdString(dir + "/points.csv"));
    widget.load_file();
    widget.m_comboEasting->selectText("X");
    widget.m_comboNorthing->selectText("Y");
    widget.m_comboValue->selectText("Depth");
    widget.m_comboColumn->setEditText("ImportedDepth");
    widget.m_radInside->setChecked(true);
    widget.import();
    ASSERT_EQ(ask->said.size(), 1u);
    EXPECT_EQ(ask->said[0].kind, "question");
    EXPECT_EQ(ask->said[0].text, "Ok to modify ImportedDepth?");
    // Nearest point, inside the polygon only; the other rows keep the new column's fill.
    const auto v = column(*merge, "ImportedDepth");
    const double fill = v[2];
    EXPECT_NE(fill, 5.0);
    EXPECT_EQ(v, (std::vector<double>{5, 5, fill, fill, 5, fill, fill, fill}));
    EXPECT_TRUE(fs.file_exists(VelmoraAppData::root_path_of(dir + "/ShotTable/ImportedDepth_column.bin")));
    EXPECT_TRUE(fs.file_exists(VelmoraAppData::root_path_of(dir + "/StationTable/ImportedDepth_column.bin")));

    // The grid method with a bin size that is no number or lies outside
    // 10 .. 10000: refused on its field and kept, nothing asked or written.
    widget.m_radIgnore->setChecked(true);
    widget.m_radGrid->setChecked(true);
    for (const char* typed : {"5", "abc", "20000"}) {
        SCOPED_TRACE(typed);
        ask->said.clear();
        widget.m_leBinSize->setText(typed);
        widget.import();
        EXPECT_EQ(widget.m_leBinSize->text(), typed);
        ASSERT_EQ(ask->said.size(), 1u);
        EXPECT_EQ(ask->said[0].title, "Grid interpolation bin size (if used)");
        EXPECT_EQ(column(*merge, "ImportedDepth"), v);
    }
    widget.m_leBinSize->setText("10");
    widget.import();
    for (double v : column(*merge, "ImportedDepth")) {
        EXPECT_GE(v, 5.0);
        EXPECT_LE(v, 9.0);
    }
}

// "Modify this column" follows the checked tables: with both, the names both
// have in the station table's order. The import lists keep their choices
// when the file is read again, and an ID column is never a target.
TEST(ASCIIImportWidget, ColumnListsFollowTheTablesAndKeepTheChoices)
{
    auto merge = squareMerge("AsciiLists", false, [](Table& shots, Table& stations) {
        for (const char* name : {"Zeta", "Alpha", "StationOnly"}) stations.column_add(name, ColumnType::Double);
        for (const char* name : {"Alpha", "Zeta", "ShotOnly"}) shots.column_add(name, ColumnType::Double);
    });
    ASCIIImportWidget widget(merge, nullptr);
    const auto listed = [&] {
        QStringList items;
        for (int i = 0; i < widget.m_comboColumn->count(); ++i) items << widget.m_comboColumn->itemText(i);
        return items;
    };
    QStringList both = listed();
    EXPECT_LT(both.indexOf("Zeta"), both.indexOf("Alpha"));
    EXPECT_GE(both.indexOf("Alpha"), 0);
    EXPECT_FALSE(both.contains("StationOnly") || both.contains("ShotOnly"));
    widget.m_chkStation->setChecked(false);
    widget.load_combo();
    const QStringList shots = listed();
    EXPECT_LT(shots.indexOf("Alpha"), shots.indexOf("Zeta"));
    EXPECT_TRUE(shots.contains("ShotOnly"));
    widget.m_chkShot->setChecked(false);
    widget.load_combo();
    EXPECT_TRUE(listed().isEmpty());

    const std::string file = merge->m_mergeFolder.text() + "/points.csv";
    VELMORA_SETUP(VelmoraFileSystem::instance().text_save(VelmoraAppData::root_path_of(file),
                                                          {"X,Y,Depth,Other", "100,100,5,6"}));
    widget.m_file->m_lePath->setText(QString::fromStdString(file));
    widget.load_file();
    widget.m_comboEasting->selectText("Y");
    widget.m_comboValue->selectText("Other");
    widget.load_file();
    EXPECT_EQ(widget.m_comboEasting->currentText(), "Y");
    EXPECT_EQ(widget.m_comboNorthing->currentText(), "X");
    EXPECT_EQ(widget.m_comboValue->currentText(), "Other");

    // Neither an ID column nor a flag of the merge is a target.
    widget.m_chkShot->setChecked(true);
    const std::pair<const char*, const char*> refused[] = {
        {"ShotID", "Cannot import / Column name not valid: the ID columns stay as they are"},
        {"Killed", "Cannot import / Column name not valid: the Killed and Polarity flags change through the kill "
                   "and polarity edits"}};
    for (const auto& [name, said] : refused) {
        SCOPED_TRACE(name);
        widget.m_comboColumn->setEditText(name);
        ModalAnswers answers;
        widget.import();
        ASSERT_EQ(answers.m_seen.size(), 1u);
        EXPECT_EQ(answers.m_seen[0].title + " / " + answers.m_seen[0].text, said);
    }
    EXPECT_EQ(cellOf(*merge->shot_table(), 1003, "ShotID"), 1003);
    EXPECT_EQ(cellOf(*merge->shot_table(), 1003, "Killed"), 0);
}

// An import whose column cannot be stored is told once, as not saved, and
// leaves the merge's tables as the disk holds them: the shot side, which
// could not be written, keeps its values in memory, and the station side is
// not filled.
TEST(ASCIIImportWidget, AnImportThatCannotBeStoredLeavesTheTablesAsStored)
{
    auto merge = squareMerge("AsciiNotSaved");
    ScriptedAskScope scope;
    scope.ask->yesNo = {true};
    const std::string dir = merge->m_mergeFolder.text();
    VELMORA_SETUP(VelmoraFileSystem::instance().text_save(VelmoraAppData::root_path_of(dir + "/points.csv"),
                                                          {"X,Y,Depth", "100,100,5"}));
    const std::vector<double> before = column(*merge, "Value");
    ASCIIImportWidget widget(merge, nullptr);
    widget.m_file->m_lePath->setText(QString::fromStdString(dir + "/points.csv"));
    widget.load_file();
    widget.m_comboEasting->selectText("X");
    widget.m_comboNorthing->selectText("Y");
    widget.m_comboValue->selectText("Depth");
    widget.m_comboColumn->setEditText("Value");
    widget.m_radIgnore->setChecked(true);
    widget.m_radNearest->setChecked(true);
    {
        FileInTheWay inTheWay(dir + "/ShotTable/Value_column.bin", true);
        Reports reports;
        widget.import();
    }
    const std::vector<std::string> told = scope.ask->of("critical");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rfind("Import not saved / ", 0), 0u) << told[0];
    EXPECT_EQ(column(*merge, "Value"), before);
    auto reopened = std::make_shared<Program_Merge>("AsciiNotSaved", merge->dataRoot(), false, -9999);
    EXPECT_EQ(column(*reopened, "Value"), before);
}

// The two point methods: the earlier of equally near points, and a blend in
// which a point under the station weighs 100 and the other 100 / 101.
TEST(ASCIIImportPoints, NearestAndInverseSquare)
{
    const ASCIIImportPoints p{{0, 10, -10}, {0, 0, 0}, {10, 20, 30}};
    EXPECT_EQ(p.nearest(0, 0), 10);
    EXPECT_EQ(p.nearest(5, 0), 10);
    EXPECT_EQ(p.nearest(-5, 0), 10);
    EXPECT_EQ(p.nearest(5.1, 0), 20);
    const ASCIIImportPoints two{{0, 10}, {0, 0}, {10, 20}};
    EXPECT_NEAR(two.inverseSquare(0, 0), 10.0980392, 1e-7);
    const ASCIIImportPoints none;
    EXPECT_EQ(none.nearest(1, 1), 0);
    EXPECT_EQ(none.inverseSquare(1, 1), 0);
}

// The grid method's cells: two more than the range holds, a position in the
// cell of its rounded index, nothing outside or for NaN, no grid of 10^9
// cells.
TEST(ASCIIImportGrid, CellLayout)
{
    const auto range = [](double lo, double hi) {
        Bounds b;
        b.update(lo);
        b.update(hi);
        return b;
    };
    ASCIIImportGrid g;
    ASSERT_TRUE(g.setup(range(0, 1000), range(-50, 250), 100));
    EXPECT_EQ(g.nx, 12);
    EXPECT_EQ(g.ny, 5);
    struct Case {
        double x, y;
        bool inside;
        int32_t i, j;
    };
    for (const Case& c : {Case{0, -50, true, 0, 0}, Case{49.9, 0, true, 0, 1}, Case{50, 0, true, 1, 1},
                          Case{1149.9, 399.9, true, 11, 4}, Case{1150, 0, false, 0, 0}, Case{-50.1, 0, false, 0, 0},
                          Case{NAN, 0, false, 0, 0}}) {
        int32_t i = -1, j = -1;
        EXPECT_EQ(g.cell(c.x, c.y, i, j), c.inside) << c.x << " " << c.y;
        if (c.inside) {
            EXPECT_EQ(i, c.i);
            EXPECT_EQ(j, c.j);
        }
    }
    EXPECT_FALSE(g.setup(range(0, 1e7), range(0, 1e7), 100));
    EXPECT_FALSE(g.setup(Bounds(), range(0, 1), 100));
    // Held to the interpolators' cell cap: 5000 x 5000 is made; one point
    // left at (0, 0) of a UTM survey (5102 x 45102 cells) is not.
    ASSERT_TRUE(g.setup(range(0, 499800), range(0, 499800), 100));
    EXPECT_EQ(int64_t(g.nx) * g.ny, Interpolator_Geometry::kMaxCells);
    EXPECT_FALSE(g.setup(range(0, 510000), range(0, 4510000), 100));
    EXPECT_EQ(g.nx, 0);
}

// Binning in cell order fills the grid as adding each point where it lies
// does, for scattered points and for points in every cell.
TEST(ASCIIImportGrid, BinningMatchesAddingEachPoint)
{
    for (const auto& [count, side] : std::vector<std::pair<int, double>>{{500, 10000.0}, {20000, 2000.0}}) {
        std::mt19937 gen(7);
        std::uniform_real_distribution<double> u(0.0, side);
        ASCIIImportPoints p;
        for (int k = 0; k < count; ++k) {
            p.e.push_back(u(gen));
            p.n.push_back(u(gen));
            p.v.push_back(std::fmod(p.e.back(), 37.0) + 0.001 * p.n.back());
        }
        Bounds x, y;
        x.update(0);
        x.update(side);
        y = x;
        ASCIIImportGrid g;
        ASSERT_TRUE(g.setup(x, y, 100));
        auto binned = Interpolator_EmptyGrid::create(g.nx, g.ny, true);
        auto added = Interpolator_EmptyGrid::create(g.nx, g.ny, true);
        g.bin(*binned, p);
        for (int k = 0; k < count; ++k) {
            int32_t i = 0, j = 0;
            if (g.cell(p.e[k], p.n[k], i, j)) added->add(i, j, static_cast<float>(p.v[k]), 1.0f);
        }
        const auto a = binned->compute(20, true), b = added->compute(20, true);
        for (int32_t i = 0; i < g.nx; ++i)
            for (int32_t j = 0; j < g.ny; ++j)
                ASSERT_NEAR(a->m_data[i][j], b->m_data[i][j], 1e-5f * (1.0f + std::fabs(b->m_data[i][j])))
                    << count << " points, cell " << i << " " << j;
    }
}

TEST(SqliteWidgetDialog, RefusesFoldersWithoutTablesAndWritesNothingBack)
{
    auto merge = squareMerge("SqliteDialog");
    std::vector<std::pair<std::string, std::string>> recorded = {{"Shot", "old"}};
    ModalAnswers answers;
    answers.ok();
    EXPECT_FALSE(SqliteWidgetDialog::showDialog(merge->dataRoot().path(), recorded, merge->shot_table()->buffer(),
                                                merge->station_table()->buffer(), RootPath()));
    EXPECT_TRUE(answers.m_seen.empty());
    EXPECT_FALSE(SqliteWidgetDialog::showDialog(*merge, recorded, RootPath()));
    ASSERT_EQ(answers.m_seen.size(), 1u);
    EXPECT_EQ(answers.m_seen[0].title, "SQLite database editor");
    EXPECT_TRUE(recorded.empty());
}
