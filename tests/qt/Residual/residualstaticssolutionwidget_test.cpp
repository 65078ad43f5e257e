/*
 * Drives the residual statics solution viewer over solution folders written to temporary
 * directories. Solution creates the CSV tables, the dictionary and the stacks; choose feeds the
 * folder to the scripted directory dialog and calls select_path; the tests then inspect the
 * tables, the stack entries and what drawn finds in the plot. The scripted dialogs must be in
 * place before select_path runs. Complete, partial and malformed folders are covered, and a last
 * test checks that the tabs are readable on two screen sizes.
 */
#include "qt/Residual/residualstaticssolutionwidget.h"

#include "data/Seismic/segydictionary.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Segy/segywidget_stackcomparison.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/simpletable.h"
#include "tests/qt/Segy/stack_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/qt/Shared/tab_pages_testing.h"
#include "tests/tools/screenshot_testing.h"
#include "tests/tools/siblingproject.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Label texts may carry HTML markup, so they go through a document fragment and only the visible
// words are compared.
std::string plain(const QLabel* label)
{
    return QTextDocumentFragment::fromHtml(label->text()).toPlainText().toStdString();
}

// A solution folder as the residual statics job writes it.
struct Solution {
    // The defaults give three shots and two stations with small numbers, so the difference columns
    // can be checked by hand. Only the station file has StationID and Elev, which lets a test tell
    // which table a column list came from.
    explicit Solution(const std::vector<std::string>& shotLines = {"Easting,Northing,Statics_NCOR,Statics_Pilot,"
                                                                   "Statics_Exact",
                                                                   "0,0,5,2,1", "100,0,7,3,2", "200,50,9,4,2"},
                      const std::vector<std::string>& stationLines = {"StationID,Easting,Northing,Statics_NCOR,"
                                                                      "Statics_Pilot,Statics_Exact,Elev",
                                                                      "1,0,10,1.5,0.5,1,3", "2,100,10,2.5,1,2,4"})
    {
        folder = dir.path().toStdString();
        VELMORA_SETUP(stackDictionary()->writeFile(VelmoraAppData::root_path_of(folder + "/dictionary_stack.segy_csv")));
        // An empty vector writes no file at all. That differs from a vector holding one empty
        // string, which writes a file without a header.
        if (!shotLines.empty()) writeLines(folder + "/final_shot.csv", shotLines);
        if (!stationLines.empty()) writeLines(folder + "/final_station.csv", stationLines);
        // Four stacks are written, which leaves one of the viewer's stack entries pointing at a
        // file that does not exist.
        for (const char* name : {"stack_raw", "stack_pilot_statics", "stack_xcorr_statics", "stack_pilot_all"})
            writeStack(folder + "/" + name + ".sgy", 2, 3);
    }
    // Removes the folder and its files on destruction, so a Solution has to outlive the reading of
    // its folder.
    QTemporaryDir dir;
    std::string folder;
};

// The answer is queued before select_path because that call opens the dialog itself. Standard
// output is captured and dropped to keep the test log short.
void choose(ResidualStaticsSolutionWidget& w, const std::string& folder, ScriptedDialogs& dialogs)
{
    dialogs.answers = {{QString::fromStdString(folder)}};
    testing::internal::CaptureStdout();
    w.select_path();
    testing::internal::GetCapturedStdout();
}

// Collects the tables in the plot's own order, so callers can check which is drawn first. Other
// renderables are skipped, and a table on a layer other than 1000 fails the test here.
std::vector<std::shared_ptr<PR_Table>> drawn(const ResidualStaticsSolutionWidget& w)
{
    std::vector<std::shared_ptr<PR_Table>> tables;
    for (const auto& r : w.m_plot->m_plot->m_image->m_baseList)
        if (auto t = std::dynamic_pointer_cast<PR_Table>(r->m_renderable)) {
            EXPECT_EQ(r->m_layer, 1000);
            tables.push_back(t);
        }
    return tables;
}

// Looks the column up by name, so the checks do not depend on where derived columns are placed.
double cell(const std::shared_ptr<Table>& t, int64_t row, const char* column)
{
    return t->getDouble(static_cast<uint64_t>(row), t->column_index(column, -1));
}

}  // namespace

TEST(ResidualStaticsSolutionWidget, ASolutionFolderGivesDifferencesColumnsStacksAndTheMap)
{
    ScriptedDialogsScope scope;
    ResidualStaticsSolutionWidget w;
    EXPECT_EQ(w.objectName(), "ResidualStaticsSolutionWidget");
    ASSERT_EQ(w.m_tabs->count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(w.m_tabs->tabText(i).toStdString(), std::vector<std::string>({"Map", "Stacks", "Shots", "Stations"})[i]);
    EXPECT_EQ(w.m_leSymbolSize->text(), "5");
    EXPECT_TRUE(w.m_chkShots->isChecked() && w.m_chkStations->isChecked());
    // Replotting with no solution loaded has to be harmless and draw no table.
    w.reload_plot();
    EXPECT_TRUE(drawn(w).empty()) << "nothing before a folder";

    Solution s;
    const Reports reports;
    choose(w, s.folder, *scope.dialogs);
    ASSERT_EQ(scope.dialogs->calls.size(), 1u);
    EXPECT_EQ(scope.dialogs->calls[0].caption, "Select residual statics solution directory");
    EXPECT_EQ(plain(w.m_pathLabel), s.folder);
    EXPECT_EQ(w.m_path.text(), s.folder);
    ASSERT_EQ(w.m_shotTable->row_count(), 3);
    ASSERT_EQ(w.m_stationTable->row_count(), 2);
    EXPECT_EQ(w.m_shotTable->m_name, "Shot");
    struct Expect {
        std::shared_ptr<Table> table;
        int64_t row;
        const char* column;
        double value;
    };
    // Statics_DIFF is NCOR minus Pilot, and the Exact columns subtract Statics_Exact from either
    // one. Shot row 0 gives 5 - 2 = 3, shot row 1 gives 7 - 2 = 5 and 3 - 2 = 1, and station row 0
    // gives 0.5 - 1 = -0.5, so the sign is kept.
    for (const Expect& e : {Expect{w.m_shotTable, 0, "Statics_DIFF", 3}, Expect{w.m_shotTable, 2, "Statics_DIFF", 5},
                            Expect{w.m_shotTable, 1, "Exact_NCOR_DIFF", 5}, Expect{w.m_shotTable, 1, "Exact_Pilot_DIFF", 1},
                            Expect{w.m_stationTable, 1, "Statics_DIFF", 1.5},
                            Expect{w.m_stationTable, 0, "Exact_NCOR_DIFF", 0.5},
                            Expect{w.m_stationTable, 0, "Exact_Pilot_DIFF", -0.5}})
        EXPECT_DOUBLE_EQ(cell(e.table, e.row, e.column), e.value) << e.column << " " << e.row;
    // The colour choices follow the station table: its seven columns from the file, then the three
    // derived ones. This is also where the 10 columns of the station view come from.
    QStringList columns;
    for (int i = 0; i < w.m_comboColor->count(); ++i) columns << w.m_comboColor->itemText(i);
    EXPECT_EQ(columns, (QStringList{"StationID", "Easting", "Northing", "Statics_NCOR", "Statics_Pilot",
                                    "Statics_Exact", "Elev", "Statics_DIFF", "Exact_NCOR_DIFF", "Exact_Pilot_DIFF"}));
    EXPECT_EQ(w.m_shotView->m_table, w.m_shotTable);
    EXPECT_EQ(w.m_stationView->m_model->columnCount(), 10);

    // The stacks: entries 0 to 4, the missing fifth invalid.
    EXPECT_EQ(plain(w.m_stacks->m_dictionaryStatus), "Segy dictionary OK");
    EXPECT_EQ(w.m_stacks->m_dictionary, w.m_dictionary);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(w.m_stacks->m_entries[static_cast<size_t>(i)]->m_valid) << i;
        EXPECT_NE(plain(w.m_stacks->m_entries[static_cast<size_t>(i)]->m_fileLabel).find("/stack_"), std::string::npos);
    }
    EXPECT_EQ(plain(w.m_stacks->m_entries[4]->m_fileLabel), "Not a valid SEGY file");
    // An entry without a file has an empty label, unlike the one before it, whose file is missing
    // and is reported as invalid.
    EXPECT_EQ(plain(w.m_stacks->m_entries[5]->m_fileLabel), "");
    EXPECT_TRUE(reports.messages().empty());

    // Stations, then shots, coloured by the chosen column.
    auto tables = drawn(w);
    // The count is asserted first because the next lines index both tables.
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0]->m_table, w.m_stationTable);
    EXPECT_EQ(tables[1]->m_table, w.m_shotTable);
    EXPECT_EQ(tables[0]->m_colorColumn, "StationID");
    EXPECT_TRUE(tables[0]->m_colorByColumn);
    EXPECT_EQ(w.m_plot->m_scaleMethod, 0);
    struct Size {
        const char* typed;
        int drawn;
        const char* shown;
    };
    // Symbol sizes are held between 3 and 21, and the box is rewritten with the size in use. "abc"
    // comes right after 40 yet gives 3, so text that is no number falls to the lower end instead
    // of keeping the previous size.
    for (const Size& c : {Size{"1", 3, "3"}, Size{"40", 21, "21"}, Size{"abc", 3, "3"}, Size{"9", 9, "9"}}) {
        w.m_leSymbolSize->setText(c.typed);
        w.reload_plot();
        EXPECT_EQ(drawn(w)[0]->m_symbolSize, c.drawn) << c.typed;
        EXPECT_EQ(w.m_leSymbolSize->text().toStdString(), c.shown);
    }
    // No reload_plot call follows: the click alone has to redraw the map.
    w.m_chkStations->click();
    ASSERT_EQ(drawn(w).size(), 1u);
    EXPECT_EQ(drawn(w)[0]->m_table, w.m_shotTable) << "\"Shot stations\" switches the stations";

    // A cancelled dialog keeps the solution.
    const auto kept = w.m_stationTable;
    scope.dialogs->answers = {{}};
    w.select_path();
    EXPECT_EQ(w.m_stationTable, kept);
    EXPECT_EQ(w.m_path.text(), s.folder);
}

TEST(ResidualStaticsSolutionWidget, PartialAndMalformedSolutionFolders)
{
    ScriptedDialogsScope scope;
    // One widget serves the four folders in turn, so what an earlier folder left behind must be
    // replaced by the next.
    ResidualStaticsSolutionWidget w;
    {
        SCOPED_TRACE("shot table without Statics_NCOR");
        // The station file keeps its default Statics_NCOR and Statics_Exact, yet Exact_NCOR_DIFF
        // is expected in neither table: a column missing from the shots withholds the difference
        // from the stations too.
        Solution s({"Easting,Northing,Statics_Pilot,Statics_Exact", "0,0,2,1", "5,5,3,1"});
        choose(w, s.folder, *scope.dialogs);
        EXPECT_TRUE(w.m_shotTable->column_exists("Exact_Pilot_DIFF"));
        EXPECT_FALSE(w.m_shotTable->column_exists("Exact_NCOR_DIFF"));
        EXPECT_FALSE(w.m_stationTable->column_exists("Exact_NCOR_DIFF"));
        EXPECT_TRUE(w.m_shotTable->column_exists("Statics_DIFF")) << "always";
    }
    {
        SCOPED_TRACE("one station");
        // Two shots would be enough to draw, but a single station keeps the whole map empty.
        Solution s({"Easting,Northing,Statics_NCOR,Statics_Pilot", "0,0,1,1", "9,9,1,1"},
                   {"Easting,Northing,Statics_NCOR,Statics_Pilot", "0,0,1,1"});
        choose(w, s.folder, *scope.dialogs);
        EXPECT_EQ(w.m_stationTable->row_count(), 1);
        EXPECT_TRUE(drawn(w).empty()) << "not even the shots";
    }
    {
        SCOPED_TRACE("no station file, an empty shot file");
        Solution s({}, {});
        // The shot file exists but holds only an empty line, while the station file is absent.
        // Both must end as tables with no rows, and without a report.
        writeLines(s.folder + "/final_shot.csv", {""});
        const Reports reports;
        choose(w, s.folder, *scope.dialogs);
        EXPECT_EQ(w.m_shotTable->row_count(), 0);
        EXPECT_EQ(w.m_stationTable->row_count(), 0);
        EXPECT_EQ(w.m_stationTable->m_name, "Station");
        EXPECT_TRUE(drawn(w).empty());
        EXPECT_TRUE(reports.messages().empty()) << "a missing file is no fault of its own";
    }
    {
        SCOPED_TRACE("malformed and empty cells");
        std::vector<std::string> stations = {"Easting,Northing,Statics_NCOR,Statics_Pilot"};
        // The unreadable "abc" sits in Statics_NCOR on 500 lines. They must lead to one report
        // that counts them, not to 500 reports.
        for (int i = 0; i < 500; ++i) stations.push_back(std::to_string(i) + ",0,abc,1,1,1");
        // Row 500 has an empty Statics_NCOR instead of an unreadable one. It is stored as -9999 as
        // well but is not part of the reported count.
        stations.push_back("7,8,,2,");
        Solution s({"Easting,Northing,Statics_NCOR,Statics_Pilot", "0,0,,1", "1,1,2,"}, stations);
        const Reports reports;
        choose(w, s.folder, *scope.dialogs);
        ASSERT_EQ(reports.messages().size(), 1u) << "one report for the file, none for empty cells";
        EXPECT_NE(reports.messages()[0].find("final_station.csv"), std::string::npos);
        EXPECT_NE(reports.messages()[0].find("500 lines"), std::string::npos) << reports.messages()[0];
        EXPECT_EQ(w.m_stationTable->row_count(), 501) << "the rows are kept";
        EXPECT_EQ(cell(w.m_stationTable, 0, "Statics_NCOR"), -9999);
        EXPECT_EQ(cell(w.m_stationTable, 500, "Statics_NCOR"), -9999);
        EXPECT_EQ(cell(w.m_shotTable, 0, "Statics_NCOR"), -9999);
        // The empty Pilot cell is held as -9999 and enters the subtraction like any number, so the
        // result is 2 + 9999 = 10001.
        EXPECT_EQ(cell(w.m_shotTable, 1, "Statics_DIFF"), 2 - -9999.0);
    }
}

// Every tab of the viewer shows its plots and labels readable on a large and
// on a small screen.
TEST(ResidualStaticsSolutionWidget, EveryTabReadableOnLargeAndSmallScreens)
{
    ScriptedDialogsScope scope;
    ResidualStaticsSolutionWidget w;
    EXPECT_EQ(unreadableOnBothScreens(w), std::vector<std::string>());
    // Tab 0 is the map. Choosing it here makes the picture independent of the tab that was current
    // after the check above.
    w.m_tabs->setCurrentIndex(0);
    screenshot(w, "residual_statics_small", kSmallScreen.width(), kSmallScreen.height());
}
