#include "qt/Graphics/graphics.h"

#include "data/Shared/velmorafilesystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

std::vector<std::string> linesOf(const std::string& path)
{
    std::vector<std::string> lines;
    VelmoraFileSystem::instance().text_read(path, lines, true);
    return lines;
}

}  // namespace

TEST(ColorScaleManager, DefaultScalesWriteTheBuiltInFiles)
{
    ColorScaleManager& manager = ColorScaleManager::instance();
    const std::string dir = ColorScaleManager::folder();
    VelmoraFileSystem::instance().text_save(dir + "/Default_Grey.csv", {"stale"});
    manager.defaultScales();

    std::vector<std::string> names;
    VelmoraFileSystem::instance().file_list(dir, ".csv", names);
    EXPECT_EQ(names.size(), 17u);
    EXPECT_EQ(linesOf(dir + "/Default_Grey.csv"),
              (std::vector<std::string>{"Default_Grey", "1,66,66,66", "100,222,222,222"}));
    EXPECT_EQ(linesOf(dir + "/Default_Standard.csv"),
              (std::vector<std::string>{"Default_Standard", "1,0,0,255", "25,0,255,0", "50,255,0,0", "75,255,255,0"}));

    // Contour scales: six bands of a pure colour fading to grey, repeated.
    struct Contour {
        const char* name;
        size_t rows;
        const char* last;
    };
    for (const Contour& c : {Contour{"Default_Contour_10_5", 60, "330,111,111,111"},
                             Contour{"Default_Contour_30_3", 36, "558,111,111,111"},
                             Contour{"Default_Contour_30_1", 12, "186,111,111,111"}}) {
        const auto lines = linesOf(dir + "/" + c.name + ".csv");
        ASSERT_EQ(lines.size(), c.rows + 1) << c.name;
        EXPECT_EQ(lines.back(), c.last);
    }
    const auto contour = linesOf(dir + "/Default_Contour_10_5.csv");
    EXPECT_EQ(std::vector<std::string>(contour.begin() + 1, contour.begin() + 5),
              (std::vector<std::string>{"1,255,255,0", "11,111,111,111", "12,255,0,0", "22,111,111,111"}));
    EXPECT_EQ(contour[13], "67,255,255,0") << "the second repeat starts at 1 + 66";

    const auto king = linesOf(dir + "/Default_HalvetKing.csv");
    ASSERT_EQ(king.size(), 65u);
    EXPECT_EQ(king[1], "1,140,0,255");
    EXPECT_EQ(king[2], "10,140,0,255");
    EXPECT_EQ(king[64], "320,255,85,0");

    manager.reload();
    EXPECT_EQ(manager.scaleNames().size(), 17u);
}

TEST(ColorScaleManager, ScaleFilesAreReadWithLimits)
{
    const std::string dir = ColorScaleManager::folder();
    VelmoraFileSystem::instance().text_save(dir + "/Odd.csv",
                                            {"Odd", "1,2,3", "x,300,-5,abc", "2000,1,2,3", "", "5,6,7,8,9"});
    const auto scale = ColorScaleManager_Scale::read(dir + "/Odd.csv");
    EXPECT_TRUE(scale.valid);
    EXPECT_EQ(scale.name.toStdString(), "Odd");
    ASSERT_EQ(scale.entries.size(), 2u);
    const auto& a = *scale.entries[0];
    EXPECT_EQ((std::vector<int>{a.index, a.red, a.green, a.blue}), (std::vector<int>{1, 255, 0, 1}));
    EXPECT_EQ(scale.entries[1]->index, 1000);

    VelmoraFileSystem::instance().text_save(dir + "/One.csv", {"One", "1,2,3,4"});
    VelmoraFileSystem::instance().text_save(dir + "/Nameless.csv", {"", "1,2,3,4", "2,2,3,4"});
    EXPECT_FALSE(ColorScaleManager_Scale::read(dir + "/One.csv").valid);
    EXPECT_FALSE(ColorScaleManager_Scale::read(dir + "/Nameless.csv").valid);
    EXPECT_FALSE(ColorScaleManager_Scale::read(dir + "/Missing.csv").valid);
    ColorScaleManager::instance().reload();
    const auto names = ColorScaleManager::instance().scaleNames();
    EXPECT_NE(std::find(names.begin(), names.end(), QString("Odd")), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), QString("One")), names.end());
}
