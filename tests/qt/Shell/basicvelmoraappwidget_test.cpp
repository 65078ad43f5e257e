#include "qt/Shell/basicvelmoraappwidget.h"

#include "tests/qt/Shell/shell_testing.h"
#include "tests/tools/testsupport.h"

#include "data/ProgramLogic/ipc_receiver.h"
#include "data/Shared/table.h"
#include "qt/MergeManager/modelhistorywidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/simpletable.h"

#include <QListWidget>
#include <QMenu>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

using Rows = std::vector<std::vector<std::string>>;

Rows rowsOf(const std::shared_ptr<Table>& table)
{
    Rows rows;
    if (!table) return rows;
    for (int64_t r = 0; r < table->row_count(); ++r) {
        std::vector<std::string> row;
        for (int32_t c = 0; c < table->column_count(); ++c) row.push_back(table->getString(static_cast<uint64_t>(r), c));
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> columnsOf(const std::shared_ptr<Table>& table)
{
    std::vector<std::string> names;
    for (int32_t c = 0; c < table->column_count(); ++c) names.push_back(table->column_name(c));
    return names;
}

// Two data roots: R1 with "b" (a picks-only merge), "a" (no method) and "c"
// (no description), R2 with another "a".
struct TwoRoots {
    TwoRoots() : roots({r1.root(), r2.root()})
    {
        r1.merge_add("b", {{"ShotCount", "1234567"}, {"DatasetMethod", "DatasetMethod_KRV"}, {"Time", "T0"}});
        r1.merge_add("a", {});
        r1.merge_add("c", {}, false);
        r2.merge_add("a", {{"DatasetMethod", "DatasetMethod_SQLite"}, {"TraceCount", "12"}});
    }
    FixtureRoot r1, r2;
    RootsScope roots;
};

std::unique_ptr<BasicVelmoraAppWidget> window()
{
    testing::internal::CaptureStdout();
    auto w = std::make_unique<BasicVelmoraAppWidget>();
    testing::internal::GetCapturedStdout();
    return w;
}

}  // namespace

TEST(BasicVelmoraAppWidget, ListsTheDescribedMergesOfEveryRoot)
{
    TwoRoots f;
    testing::internal::CaptureStdout();
    BasicVelmoraAppWidget w;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(columnsOf(w.m_mergesTable),
              (std::vector<std::string>{"Merge", "VelmoraData path", "Database", "Seismic?", "Shot count",
                                        "Station count", "Trace count", "Date created"}));
    const std::string r1 = f.r1.root(), r2 = f.r2.root();
    EXPECT_EQ(rowsOf(w.m_mergesTable),
              (Rows{{"a", r1, "Hybrid", "Yes", "-9,999", "-9,999", "-9,999", ""},
                    {"b", r1, "Binary", "No", "1,234,567", "-9,999", "-9,999", "T0"},
                    {"a", r2, "Sqlite", "Yes", "-9,999", "-9,999", "12", ""}}));
    EXPECT_EQ(w.m_mergesTableWidget->rowCount(), 3);
    EXPECT_EQ(w.m_mergesTableWidget->columnCount(), 8);
    EXPECT_NE(out.find("BasicVelmoraAppWidget::reload()  velmoraDataPath " + r1), std::string::npos) << out;
    EXPECT_NE(out.find("Finished scanning path, sec = "), std::string::npos) << out;
    EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(VelmoraAppData::instance().velmoraPath() + "/Merges"))
        << "a root without merges is left as it was";

    // A description added later is listed by the next reload.
    f.r1.merge_add("c", {{"DatasetMethod", "DatasetMethod_Cardovane"}});
    testing::internal::CaptureStdout();
    w.reload();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(w.m_mergesTable->row_count(), 4);
    EXPECT_EQ(w.m_mergesTable->getString(2, 0), "c");
    EXPECT_EQ(w.m_mergesTable->getString(2, 2), "Cardovane");
    screenshot(&w, "mainwindow");
}
