/*
 * Checks that a picks dataset, which holds no stored gathers, still builds header gathers from its
 * trace table, and that a missing folder leaves it unloaded but callable. Both tests load through
 * openPicks, whose order argument selects the one plane that gathers are served for.
 */
#include "data/ProgramLogic/dataset_binary_picks.h"

#include "tests/data/Gather/gather_testing.h"
#include "tests/data/ProgramLogic/dataset_binary_testing.h"
#include "tests/tools/testsupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

std::shared_ptr<Dataset_Binary_Picks> openPicks(const std::string& root, const std::string& path, const char* order)
{
    auto d = std::make_shared<Dataset_Binary_Picks>(pointTable("Shot", 1000, 2), pointTable("Station", 2000, 3),
                                                    connectionRecord(path, root + "/conn.ds", order));
    // Called directly, so m_loaded and any reports can be checked as soon as this returns.
    d->threaded_load();
    return d;
}

}  // namespace

TEST(BinaryPicks, HeaderOnlyGathersOfItsOwnPlane)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    // With false no gather files are written, so the headers below can come only from the trace
    // table.
    writeDatasetFolder(root + "/Line7", false);
    auto d = openPicks(root, root + "/Line7", "Station");
    ASSERT_TRUE(d->m_loaded);
    EXPECT_FALSE(d->has_shot_gathers() || d->has_station_gathers());
    EXPECT_EQ(d->gather_using_child_id(10, false, "Shot")->traceCount(), 0);  // not its plane

    // Merge ID 2001 is the second station counted from 2000. Its traces are rows 1 and 4, one from
    // each shot, and a row's pick is 100 plus its number, hence 101 and 104.
    auto g = d->gather_using_parent_id(2001, true, "Station");
    ASSERT_EQ(g->traceCount(), 2);
    EXPECT_EQ(headerValues(*g, "Trace", "StationID"), (std::vector<double>{2001, 2001}));
    EXPECT_EQ(headerValues(*g, "Trace", "ShotID"), (std::vector<double>{1000, 1001}));
    EXPECT_EQ(headerValues(*g, "Trace", "Pick_User"), (std::vector<double>{101, 104}));
    EXPECT_EQ(headerValues(*g, "Trace", "ConnectionID"), (std::vector<double>{7, 7}));
    const auto& dict = *g->m_dictionary;
    EXPECT_EQ(dict.m_entries[static_cast<size_t>(dict.index("Trace", "ShotID"))]->m_valueType, 3);
    EXPECT_EQ(dict.m_entries[static_cast<size_t>(dict.index("Trace", "Pick_User"))]->m_valueType, 6);
    EXPECT_TRUE(d->dxdy_check_map().empty());
    EXPECT_EQ(d->dxdy_info("binsize_25____offset_3000"), nullptr);
}

TEST(BinaryPicks, MissingFolderReportsPathExists)
{
    QTemporaryDir dir;
    // Must exist before openPicks, because the load that raises the report runs inside it.
    Reports reports;
    auto d = openPicks(dir.path().toStdString(), dir.path().toStdString() + "/Gone", "Shot");
    EXPECT_TRUE(reports.any("path_exists"));
    EXPECT_FALSE(d->m_loaded);
    EXPECT_EQ(d->gather_using_child_id(10, false, "Shot")->traceCount(), 0);
    EXPECT_TRUE(d->pick_column_names().empty());
}
