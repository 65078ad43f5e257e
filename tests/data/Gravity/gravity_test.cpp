#include "data/Gravity/gravity.h"

#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/tools/testsupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

using namespace Tarnwick;
using namespace Tarnwick::Test;

TEST(GravityProject, OpensOrStartsTheProjectFolderOfAKnownDataRoot)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string root = VelmoraAppData::instance().velmoraPath();
    GravityProject created(root, "Survey_A");
    ASSERT_TRUE(created.valid());
    EXPECT_EQ(created.m_path, root + "/GravityProjects/Survey_A");
    EXPECT_TRUE(fs.dir_exists(created.m_path));
    EXPECT_EQ(created.m_descriptionPath, created.m_path + "/Description.file");
    EXPECT_EQ(created.m_description->value_get("Name", ""), "Survey_A");
    EXPECT_FALSE(created.m_description->value_get("Time", "").empty());
    EXPECT_FALSE(fs.file_exists(created.m_descriptionPath)) << "a new project's record waits for its save";

    auto stored = std::make_shared<DataStore>();
    stored->value_set("Name", "Survey_A");
    stored->value_set("Units", "Feet");
    ASSERT_TRUE(fs.dataStore_save(created.m_descriptionPath, stored));
    GravityProject opened(root, "Survey_A");
    EXPECT_EQ(opened.m_description->value_get("Units", ""), "Feet");
    EXPECT_FALSE(opened.m_description->value_exists("Time")) << "the stored record as it stands";
}

TEST(GravityProject, RefusesNamesAndDataRootsThatCannotBeItsFolder)
{
    QTemporaryDir elsewhere;
    const std::string root = VelmoraAppData::instance().velmoraPath();
    struct Case {
        std::string root;
        std::string name;
    };
    for (const Case& c : {Case{root, "../escape"}, Case{root, ""}, Case{root, "a/b"},
                          Case{elsewhere.path().toStdString(), "Survey"}, Case{"ERROR", "ERROR"}}) {
        SCOPED_TRACE(c.root + " " + c.name);
        Reports reports;
        GravityProject project(c.root, c.name);
        EXPECT_FALSE(project.valid());
        EXPECT_FALSE(reports.messages().empty());
    }
    EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(elsewhere.path().toStdString() + "/GravityProjects"));
    EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists("ERROR"));
}
