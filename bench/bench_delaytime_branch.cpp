// The branch set of a delay-time model as the branch actions use it:
// Branch::copy_to_table (the interpolation behind the copy to shots and
// stations and the branch grids) for 10^5 rows over 200 locations, against a
// plain loop of the same (s / (d + s))^4 weights and four weighted sums; and
// the import of a sibling SegyDictXML branch file of 10^4 entries
// (Branch::cardovane_read), against a bare QXmlStreamReader token loop over
// the same file.
#include "bench/ratioreporter.h"
#include "data/DelayTime/branch.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"

#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// Builds one synthetic survey and one XML file and times two ways of working through each. The row
// count, the location count and coordinate() feed both sides of the interpolation comparison, so
// the library call and the plain loop see the same points. The file holds kLocations times 50
// entries, and both XML benchmarks read it. The item counts follow these constants, but the labels
// in main spell the sizes out as text and must be changed with them.
constexpr int64_t kRows = 100000;
constexpr int32_t kLocations = 200;
constexpr double kSurvey = 30000.0;

// Scatters indices over [0, 30000) by a modular step, so each run gets the same points without a
// random generator: index 1 with 7919 gives 7919 / 30011 * 30000, about 7916.1. The product must
// be 64-bit, since 199 * 32452843 is already about 6.5e9.
double coordinate(int64_t i, int64_t prime) { return static_cast<double>((i * prime) % 30011) / 30011.0 * kSurvey; }

// Enables refractor 1 only, at array index 1. The remainders by 13, 17 and 11 vary maximum offset,
// velocity and delay time out of step with each other, so neighbouring locations differ in all
// three.
std::shared_ptr<Branch> branchSet()
{
    auto b = std::make_shared<Branch>();
    for (int32_t k = 0; k < kLocations; ++k) {
        auto l = std::make_shared<BranchLocation>(coordinate(k, 15485863), coordinate(k, 32452843));
        l->m_flags->set(1, true);
        l->m_minOffset->m_data[1] = 100.0f;
        l->m_maxOffset->m_data[1] = 3000.0f + float(k % 13);
        l->m_velocity->m_data[1] = 2000.0f + float(k % 17) * 10.0f;
        l->m_delayTime->m_data[1] = 20.0f + float(k % 11);
        b->m_list.push_back(l);
    }
    return b;
}

// Positions repeat after 30011 rows, because both columns use the same modulus: row 30011 lies
// where row 0 does. The plain loop repeats the same two multipliers, which must stay equal to
// these.
std::shared_ptr<Table> rows()
{
    auto t = std::make_shared<Table>("Shot", kRows);
    const int32_t e = t->column_add("Easting", ColumnType::Double);
    const int32_t n = t->column_add("Northing", ColumnType::Double);
    for (int64_t r = 0; r < kRows; ++r) {
        t->putDouble(uint64_t(r), e, coordinate(r, 7919));
        t->putDouble(uint64_t(r), n, coordinate(r, 104729));
    }
    return t;
}

void BM_BranchCopyToTable(benchmark::State& state)
{
    auto b = branchSet();
    auto t = rows();
    for (auto _ : state) {
        b->copy_to_table(t);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_BranchCopyToTable)->Unit(benchmark::kMillisecond);

void BM_BranchPlainLoop(benchmark::State& state)
{
    auto b = branchSet();
    // The six values per location are copied into flat arrays before timing, so the loop pays for
    // arithmetic and not for following the shared pointers of each location.
    std::vector<double> lx, ly, mn, mx, v, dt;
    for (const auto& l : b->m_list) {
        lx.push_back(l->m_x);
        ly.push_back(l->m_y);
        mn.push_back(l->m_minOffset->m_data[1]);
        mx.push_back(l->m_maxOffset->m_data[1]);
        v.push_back(l->m_velocity->m_data[1]);
        dt.push_back(l->m_delayTime->m_data[1]);
    }
    std::vector<double> x(kRows), y(kRows), outV(kRows), outDT(kRows);
    for (int64_t r = 0; r < kRows; ++r) {
        x[r] = coordinate(r, 7919);
        y[r] = coordinate(r, 104729);
    }
    // Taken from the branch set itself, so the weights here keep following its distance scale if
    // that changes.
    const double s = b->m_scalar;
    for (auto _ : state) {
        for (int64_t r = 0; r < kRows; ++r) {
            // The tiny start value of w keeps the later divisions defined even if no weight were
            // added.
            double w = 1e-30, a = 0.0, c = 0.0, sv = 0.0, sd = 0.0;
            for (int32_t k = 0; k < kLocations; ++k) {
                const double dx = x[r] - lx[k];
                const double dy = y[r] - ly[k];
                // At a distance equal to s, q is 0.5 and the weight 0.0625; at three times s it is
                // 1/256.
                const double q = s / (std::sqrt(dx * dx + 1e-20 + dy * dy) + s);
                const double q2 = q * q;
                // The floor takes over once q falls below 0.001, at distances beyond 999 times s,
                // so a far row still gets a finite mean.
                const double weight = std::max(q2 * q2, 1e-12);
                a += weight * mn[k];
                c += weight * mx[k];
                sv += weight * v[k];
                sd += weight * dt[k];
                w += weight;
            }
            // The two offset sums are stored nowhere, so without these calls the compiler could
            // drop their share of the work.
            benchmark::DoNotOptimize(a);
            benchmark::DoNotOptimize(c);
            outV[r] = sv / w;
            outDT[r] = sd / w;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_BranchPlainLoop)->Unit(benchmark::kMillisecond);

// 200 locations of 50 entries each (refractors 1 .. 5 in turn).
const std::string& xmlFile()
{
    // Declared before path because the lambda below needs the directory to exist. Being static, it
    // keeps the file until the program ends, and the file is written once however many benchmarks
    // ask for it.
    static QTemporaryDir dir;
    static const std::string path = [] {
        const std::string p = dir.path().toStdString() + "/branch.xml";
        QFile f(QString::fromStdString(p));
        f.open(QIODevice::WriteOnly);
        std::string text = "<?xml version=\"1.0\"?>\n<SegyDict>\n";
        for (int32_t k = 0; k < kLocations; ++k) {
            text += "<Location X=\"" + std::to_string(coordinate(k, 15485863)) + "\" Y=\"" +
                    std::to_string(coordinate(k, 32452843)) + "\">\n";
            for (int e = 0; e < 50; ++e) {
                // Each refractor comes up ten times per location with identical values; refractor
                // 3, for example, always spans offsets 1500 to 1980 with times 340 to 400.
                const int r = 1 + e % 5;
                text += "  <Entry Refractor=\"" + std::to_string(r) + "\" MinimumOffset=\"" +
                        std::to_string(500 * r) + "\" MaximumOffset=\"" + std::to_string(500 * r + 480) +
                        "\" TimeAtMinimumOffset=\"" + std::to_string(100 + 80 * r) + "\" TimeAtMaximumOffset=\"" +
                        std::to_string(160 + 80 * r) + "\"/>\n";
            }
            text += "</Location>\n";
        }
        text += "</SegyDict>\n";
        f.write(text.data(), qint64(text.size()));
        return p;
    }();
    return path;
}

void BM_CardovaneRead(benchmark::State& state)
{
    const std::string& path = xmlFile();
    // One branch set serves all iterations, so the locations counter shows the list as the last
    // import left it.
    Branch b;
    for (auto _ : state) {
        b.cardovane_read(VelmoraAppData::root_path_of(path));
        benchmark::DoNotOptimize(b.m_list.size());
    }
    state.counters["locations"] = static_cast<double>(b.m_list.size());
    state.SetItemsProcessed(state.iterations() * kLocations * 50);
}
BENCHMARK(BM_CardovaneRead)->Unit(benchmark::kMillisecond);

void BM_BareXmlTokens(benchmark::State& state)
{
    const QString path = QString::fromStdString(xmlFile());
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::ReadOnly | QIODevice::Text);
        QXmlStreamReader xml(&file);
        int64_t starts = 0;
        // Counts 10,201 start elements: the root, 200 locations and 10,000 entries. The item count
        // below uses the entries alone, as the import does, so the two rates compare.
        while (!xml.atEnd() && !xml.hasError())
            if (xml.readNext() == QXmlStreamReader::StartElement) ++starts;
        benchmark::DoNotOptimize(starts);
    }
    state.SetItemsProcessed(state.iterations() * kLocations * 50);
}
BENCHMARK(BM_BareXmlTokens)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // The second and third strings must equal the registered benchmark names, so renaming a
    // function above means changing it here too.
    const std::vector<Ratio> ratios = {
        {"copy_to_table, 10^5 rows, 200 locations vs plain weighted-sum loop", "BM_BranchCopyToTable",
         "BM_BranchPlainLoop"},
        {"SegyDictXML import, 10^4 entries vs bare QXmlStreamReader token loop", "BM_CardovaneRead",
         "BM_BareXmlTokens"},
    };
    return runWithRatios(argc, argv, ratios, "Ratios (time / time of the comparison; below 1 = faster)");
}
