// The polygon inside test for 10^6 points against a 100-vertex outline, side
// by side with a plain ray-casting loop (crossings of a horizontal ray, no
// vertex or ray handling) and with Qt's QPolygonF::containsPoint (odd-even
// rule) on the same outline and points, all three checked to agree on every
// point. Prints the ratios after the runs.
#include "bench/ratioreporter.h"
#include "data/Shared/polygon.h"

#include <QPointF>
#include <QPolygonF>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <utility>
#include <vector>

using namespace Tarnwick;

namespace {

constexpr int32_t kVertices = 100;
constexpr size_t kPoints = 1000000;  // 10^6

using Points = std::vector<std::pair<double, double>>;

// A star-shaped outline around (5000, 5000): radii between 2000 and 4000 m, so
// the outline has concave notches.
const Points& outline()
{
    static const Points v = [] {
        Points p;
        std::mt19937 random(7);
        std::uniform_real_distribution<double> radius(2000.0, 4000.0);
        for (int32_t i = 0; i < kVertices; ++i) {
            const double a = 2.0 * M_PI * i / kVertices;
            const double r = radius(random);
            p.emplace_back(5000.0 + r * std::cos(a), 5000.0 + r * std::sin(a));
        }
        return p;
    }();
    return v;
}

// Points over a square a little larger than the outline's box.
const Points& points()
{
    static const Points p = [] {
        Points out;
        out.reserve(kPoints);
        std::mt19937 random(11);
        std::uniform_real_distribution<double> coordinate(500.0, 9500.0);
        for (size_t i = 0; i < kPoints; ++i) {
            const double x = coordinate(random);
            out.emplace_back(x, coordinate(random));
        }
        return out;
    }();
    return p;
}

std::shared_ptr<Polygon> polygon()
{
    auto p = std::make_shared<Polygon>();
    for (const auto& [x, y] : outline()) p->addPoint(x, y);
    return p;
}

[[gnu::noinline]] bool plainInside(const Points& v, double x, double y)
{
    bool inside = false;
    const size_t n = v.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const double xi = v[i].first, yi = v[i].second;
        const double xj = v[j].first, yj = v[j].second;
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

size_t countVelmora(Polygon& polygon, const Points& p)
{
    size_t inside = 0;
    for (const auto& [x, y] : p) inside += polygon.isInside(x, y) ? 1 : 0;
    return inside;
}

size_t countPlain(const Points& v, const Points& p)
{
    size_t inside = 0;
    for (const auto& [x, y] : p) inside += plainInside(v, x, y) ? 1 : 0;
    return inside;
}

void BM_PolygonIsInside(benchmark::State& state)
{
    auto p = polygon();
    const auto& pts = points();
    for (auto _ : state) benchmark::DoNotOptimize(countVelmora(*p, pts));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPoints));
}

void BM_PlainRayCasting(benchmark::State& state)
{
    const auto& v = outline();
    const auto& pts = points();
    for (auto _ : state) benchmark::DoNotOptimize(countPlain(v, pts));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPoints));
}

QPolygonF qtOutline()
{
    QPolygonF q;
    for (const auto& [x, y] : outline()) q << QPointF(x, y);
    return q;
}

size_t countQt(const QPolygonF& q, const Points& p)
{
    size_t inside = 0;
    for (const auto& [x, y] : p) inside += q.containsPoint(QPointF(x, y), Qt::OddEvenFill) ? 1 : 0;
    return inside;
}

void BM_QPolygonFContainsPoint(benchmark::State& state)
{
    const QPolygonF q = qtOutline();
    const auto& pts = points();
    for (auto _ : state) benchmark::DoNotOptimize(countQt(q, pts));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPoints));
}

BENCHMARK(BM_PolygonIsInside)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRayCasting)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QPolygonFContainsPoint)->Unit(benchmark::kMillisecond);

// The three tests must agree on every point (none lies on the outline).
bool crossCheck()
{
    auto p = polygon();
    const QPolygonF q = qtOutline();
    size_t inside = 0;
    size_t differ = 0;
    size_t differQt = 0;
    for (const auto& [x, y] : points()) {
        const bool a = p->isInside(x, y);
        inside += a ? 1 : 0;
        differ += a != plainInside(outline(), x, y) ? 1 : 0;
        differQt += a != q.containsPoint(QPointF(x, y), Qt::OddEvenFill) ? 1 : 0;
    }
    std::printf("points inside: %zu of %zu; answers that differ: %zu from the plain loop, %zu from QPolygonF\n", inside,
                kPoints, differ, differQt);
    return differ == 0 && differQt == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<Ratio> ratios = {
        {"isInside, 10^6 points, 100 vertices vs plain ray casting", "BM_PolygonIsInside", "BM_PlainRayCasting"},
        {"isInside, 10^6 points, 100 vertices vs QPolygonF::containsPoint", "BM_PolygonIsInside",
         "BM_QPolygonFContainsPoint"},
    };
    return runWithRatios(argc, argv, ratios, kRatioTitle, {crossCheck, nullptr});
}
