#include "data/ProgramLogic/program_merge.h"

#include "data/DelayTime/model_dt.h"
#include "data/Shared/location.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/data/ProgramLogic/dataset_binary_testing.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Tarnwick;

TEST(MergeModels, DelayTimeModelsOpenOnceThroughTheCache)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    {
        Program_Merge created("Line1", root, Tarnwick::Test::pointTable("Shot", 1000, 2),
                              Tarnwick::Test::pointTable("Station", 2000, 3));
        auto location = std::make_shared<Location>();
        location->m_name = "P1";
        created.m_locations.push_back(location);
        created.locations_save();
    }
    auto merge = std::make_shared<Program_Merge>("Line1", root, false, -9999);
    const std::string kind = root + "/Merges/Line1/DelayTime";
    fs.dir_create(kind + "/dt");
    {
        Model_DT made(kind + "/dt", "dt", merge->shot_table(), merge->station_table(), merge->model_grid());
    }

    auto first = merge->delayTime_get("dt", false);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->modelName(), "dt");
    EXPECT_EQ(first->table_shot()->row_count(), 2);
    EXPECT_EQ(merge->delayTime_get("dt", false), first);
    auto reloaded = merge->delayTime_get("dt", true);
    EXPECT_NE(reloaded, first);
    EXPECT_EQ(merge->delayTime_get("dt", false), reloaded);

    // The model holds copies of the merge's locations.
    ASSERT_EQ(reloaded->location_count(), 1);
    reloaded->location_get(0)->m_name = "edited";
    EXPECT_EQ(merge->location(0)->m_name, "P1");

    // No model: nothing, and nothing made. A folder without its description
    // is no model either.
    fs.dir_create(kind + "/empty");
    for (const char* name : {"missing", "empty", "..", "a/b", ""}) {
        EXPECT_EQ(merge->delayTime_get(name, false), nullptr) << name;
        EXPECT_EQ(merge->m_modelsDelayTime.count(name), 0u) << name;
    }
    EXPECT_FALSE(fs.dir_exists(kind + "/missing"));
}
