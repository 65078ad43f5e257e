#include "data/Shared/polygon.h"

#include "data/Shared/errorreporter.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Tarnwick;

TEST(Polygon, InsideTest)
{
    Polygon two;
    two.addPoint(0, 0);
    two.addPoint(10, 10);
    EXPECT_FALSE(two.isInside(5, 5));

    Polygon square;
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {10, 0}, {10, 10}, {0, 10}})
        square.addPoint(x, y);
    struct Case {
        double x, y;
        bool inside;
    };
    for (const auto& c : std::vector<Case>{{5, 5, true},
                                           {15, 5, false},
                                           {5, 10, false},
                                           {0, 0, true},
                                           {10, 10, true},
                                           {10 - 1e-9, 5, true},
                                           {9.9, 0.1, true},
                                           {-1, 5, false}})
        EXPECT_EQ(square.isInside(c.x, c.y), c.inside) << c.x << " " << c.y;

    // The vertex (10, 5) lies straight ahead of (5, 5) on the first ray.
    Polygon triangle;
    triangle.addPoint(0, 0);
    triangle.addPoint(10, 5);
    triangle.addPoint(0, 10);
    EXPECT_TRUE(triangle.isInside(5, 5));
    EXPECT_GT(triangle.m_raySin, 0.0);
    EXPECT_FALSE(triangle.isInside(9, 1));

    // A concave outline: the notch is outside.
    Polygon u;
    const std::vector<std::pair<double, double>> outline = {{0, 0},   {30, 0},  {30, 30}, {20, 30},
                                                            {20, 10}, {10, 10}, {10, 30}, {0, 30}};
    for (const auto& [x, y] : outline) u.addPoint(x, y);
    EXPECT_FALSE(u.isInside(15, 20));
    EXPECT_TRUE(u.isInside(5, 20));
    EXPECT_TRUE(u.isInside(25, 25));
}

TEST(Polygon, VertexAccess)
{
    Polygon p;
    p.addPoint(1.5, -2);
    EXPECT_EQ(p.getX(0), 1.5);
    EXPECT_EQ(p.getY(0), -2.0);
    const int64_t before = ErrorReporter::instance().errorCount();
    EXPECT_EQ(p.getX(1), 0.0);
    EXPECT_EQ(p.getY(-1), 0.0);
    EXPECT_EQ(ErrorReporter::instance().errorCount(), before + 2);
}

namespace {

std::string readAll(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll().toStdString();
}

void writeAll(const std::string& path, const std::string& text)
{
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.data(), static_cast<qint64>(text.size()));
}

}  // namespace

TEST(Polygon, TextFile)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/polygon.csv";
    Polygon p;
    p.addPoint(1.5, -2);
    p.addPoint(10, 0);
    ASSERT_TRUE(p.saveCSV(path));
    EXPECT_EQ(readAll(path), "1.500000,-2.000000\n10.000000,0.000000\n");

    // Two lines are no polygon: nothing is read.
    Polygon two;
    two.readCSV(path);
    EXPECT_EQ(two.pointCount(), 0);

    // Lines of a wrong token count, or of tokens that are not numbers, are
    // named and skipped; blanks around tokens do not matter.
    writeAll(path, " 1 , 2 \r\n3,4\n\n5,6,7\nabc,4\n8,1e999\n9,10\n");
    Polygon q;
    q.addPoint(99, 99);
    testing::internal::CaptureStdout();
    q.readCSV(path);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Polygon::readCSV BAD TOKENS line 5,6,7\n"
              "Polygon::readCSV BAD TOKENS line abc,4\n"
              "Polygon::readCSV BAD TOKENS line 8,1e999\n");
    EXPECT_EQ(q.m_points, (std::vector<std::pair<double, double>>{{1, 2}, {3, 4}, {9, 10}}));

    Polygon missing;
    missing.addPoint(1, 1);
    missing.readCSV(dir.path().toStdString() + "/none.csv");
    EXPECT_EQ(missing.pointCount(), 0);
}
