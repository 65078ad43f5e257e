// The residual statics decompositions: the pilot step's worker pass over
// disk pick tables (16 workers) against a plain loop over the same seven
// columns in memory and against numpy of Debian's /usr/bin/python3 making
// the same weighted sums with bincount on one thread (the shot, station and
// bin sums and weights checked against ours before the runs), and the NCOR
// pick pass (100 x 100 bins, fold 48) against the correlations alone on the
// same number of trace pairs.
// Sizes: VELMORA_BENCH_RS_PICKS (pilot pick rows, default 5,000,000),
// VELMORA_BENCH_RS_NCOR_BINS (bins per side, default 100).

#include "bench/pythonpeer.h"
#include "bench/ratioreporter.h"

#include "data/Gather/gather.h"
#include "data/Job/Residual/residualstatics_segy.h"
#include "data/Job/executeflow.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/crosscorrelation.h"
#include "data/Shared/disktable.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Tarnwick;

namespace {

// The number of pick tables, of pass workers and of plain loop threads alike; worker w and thread
// w handle the same rows.
constexpr int32_t kWorkers = 16;
// The numpy script has the bins per side written into its text as 200, so a change of kBins has to
// be made there too.
constexpr int32_t kShots = 2000, kStations = 4000, kBins = 200;

// Text that is no number reads as 0 and is raised to 2; the fallback applies when the variable is
// not set.
int64_t envSize(const char* name, int64_t fallback)
{
    const char* v = std::getenv(name);
    return v ? std::max<int64_t>(2, std::atoll(v)) : fallback;
}

// ---- pilot decomposition pass -------------------------------------------------------

struct PilotColumns {
    // Parallel columns: the same index in all seven vectors is one pick.
    std::vector<int32_t> shot, station, bx, by;
    std::vector<float> offset, weight, pick;
};

// workers[w] has its picks in a disk table and memory[w] has the same rows in the same order, so
// the disk pass, the plain loop and numpy all sum the same data.
struct PilotSurvey {
    std::vector<std::shared_ptr<CMPRS_Thread>> workers;
    std::vector<PilotColumns> memory;
    int64_t rows = 0;
};

// Built on the first call, which pilotAgrees() makes before the runs, and kept until exit. The
// picks and statics come from formulas, so each start of the program gives the same data.
PilotSurvey& pilotSurvey()
{
    static PilotSurvey s = [] {
        PilotSurvey v;
        v.rows = envSize("VELMORA_BENCH_RS_PICKS", 5000000);
        auto shots = std::make_shared<Table>("Shot", kShots);
        auto stations = std::make_shared<Table>("Station", kStations);
        // 5,000,000 rows over 16 workers are 312,500 rows each.
        const int64_t per = v.rows / kWorkers;
        for (int32_t w = 0; w < kWorkers; ++w) {
            auto t = std::make_shared<CMPRS_Thread>();
            t->Index = w;
            // Bin counts and tables are set before allocate_arrays(); the fills below need the
            // arrays it makes.
            t->NumBinX = t->NumBinY = kBins;
            t->ShotTable = shots;
            t->StationTable = stations;
            t->allocate_arrays();
            // The same corner stands as 4.0 in the plain loop and as "4" in the numpy arguments.
            // The three have to change together, or the sums no longer agree.
            t->ErrorCorner = 4.0;
            // The statics of the plain loop, so that every row has a residual.
            const auto fill1 = [](Array_Double_1D& a, double v) { std::fill(a.m_data, a.m_data + a.length, v); };
            // The 2D arrays are reached through one pointer per row, so they are filled row by
            // row.
            const auto fill2 = [](Array_Double_2D& a, double v) {
                for (int32_t i = 0; i < a.length1; ++i) std::fill(a.m_data[i], a.m_data[i] + a.length2, v);
            };
            // These four values are repeated as S, R, C and M in BM_PilotPlainLoop. The numpy run
            // reads them from the arrays themselves, through files.
            fill1(*t->ShotArrays[CMPRS_Thread::rs1d_pilot_static], 0.5);
            fill1(*t->StationArrays[CMPRS_Thread::rs1d_pilot_static], -0.5);
            fill2(*t->ListArray2D[CMPRS_Thread::rs2d_pilot_cmp], 0.1);
            fill2(*t->ListArray2D[CMPRS_Thread::rs2d_pilot_scalar], 0.01);
            auto table = std::make_shared<Table>("picks", 0);
            const char* names[] = {"ShotRow", "StationRow", "BinX", "BinY", "Offset", "Weight", "Pick"};
            auto disk = std::make_shared<DiskTable>(VelmoraAppData::instance().scratch_path_create(), true);
            // Both tables get the same seven columns in the same order: 0 to 3 are integers, 4 to
            // 6 are floats. The writes below address them by these numbers.
            for (int c = 0; c < 7; ++c) {
                table->column_add(names[c], c < 4 ? ColumnType::Int32 : ColumnType::Float);
                disk->column_add(names[c], c < 4 ? DiskType::Int32 : DiskType::Float);
            }
            disk->construction_check();
            PilotColumns m;
            for (int64_t r = 0; r < per; ++r) {
                // g numbers the rows across all workers, so worker 1 goes on at 312,500 where
                // worker 0 stopped.
                const int64_t g = w * per + r;
                const uint64_t row = static_cast<uint64_t>(table->addRow());
                // 48 successive rows fall into one bin; BinX moves on after 48 rows and BinY after
                // 48 * 200 = 9600. Row 10,000 gets shot 0, station 70,000 % 4000 = 2000, BinX 208
                // % 200 = 8 and BinY 1. As 7 and 4000 share no factor, 4000 successive rows reach
                // each station once.
                const int32_t vals[] = {static_cast<int32_t>(g % kShots), static_cast<int32_t>((g * 7) % kStations),
                                        static_cast<int32_t>((g / 48) % kBins),
                                        static_cast<int32_t>((g / (48 * kBins)) % kBins)};
                for (int c = 0; c < 4; ++c) table->putInt32(row, c, vals[c]);
                // Offsets run from 0 to 1175 in steps of 25 within a bin, and picks are whole
                // numbers from -8 to 8. Row 10,000 has offset 25 * 16 = 400 and pick 4 - 8 = -4.
                const float f[] = {static_cast<float>(25 * (g % 48)), 0.5f, static_cast<float>((g % 17) - 8)};
                for (int c = 0; c < 3; ++c) table->putFloat(row, 4 + c, f[c]);
                m.shot.push_back(vals[0]);
                m.station.push_back(vals[1]);
                m.bx.push_back(vals[2]);
                m.by.push_back(vals[3]);
                m.offset.push_back(f[0]);
                m.weight.push_back(f[1]);
                m.pick.push_back(f[2]);
                // The memory table is a buffer, written out and emptied at a million rows. With
                // the default size a worker has 312,500 rows and the append after the loop writes
                // them all.
                if (table->row_count() >= 1000000) {
                    disk->table_append(table);
                    table->set_row_count(0);
                }
            }
            disk->table_append(table);
            // The header is saved after the last append, when the row count is final.
            disk->header_save();
            t->PilotPicks = disk;
            v.workers.push_back(t);
            v.memory.push_back(std::move(m));
        }
        return v;
    }();
    return s;
}

// The workers come ready from pilotSurvey(), so the timed loop holds just update_pilot_geometry()
// on each of them, including its reading of the disk table.
void BM_PilotDecompositionPass(benchmark::State& state)
{
    PilotSurvey& s = pilotSurvey();
    std::vector<std::function<void()>> bodies;
    for (const auto& t : s.workers) bodies.push_back([t] { t->update_pilot_geometry(); });
    for (auto _ : state) flow_workers_run(bodies, 0);
    state.SetItemsProcessed(state.iterations() * s.rows);
}

// The same sums over in-memory columns, one thread per worker.
void BM_PilotPlainLoop(benchmark::State& state)
{
    PilotSurvey& s = pilotSurvey();
    struct Sums {
        std::vector<double> shot, shotW, station, stationW, bin, binW;
    };
    // The sums live outside the timed loop, so after the first iteration assign() zeroes memory
    // that is already there. Each thread writes to its own Sums and needs no lock.
    std::vector<Sums> sums(kWorkers);
    std::vector<double> S(kShots, 0.5), R(kStations, -0.5), C(kBins * kBins, 0.1), M(kBins * kBins, 0.01);
    for (auto _ : state) {
        std::vector<std::thread> threads;
        // The worker number is captured by value because the loop changes it while the threads
        // already run; the rest is shared by reference. Starting and joining the threads is part
        // of the measured time.
        for (int32_t w = 0; w < kWorkers; ++w)
            threads.emplace_back([&, w] {
                const PilotColumns& m = s.memory[static_cast<size_t>(w)];
                Sums& u = sums[static_cast<size_t>(w)];
                u.shot.assign(kShots, 0.0);
                u.shotW.assign(kShots, 0.0);
                u.station.assign(kStations, 0.0);
                u.stationW.assign(kStations, 0.0);
                u.bin.assign(kBins * kBins, 0.0);
                u.binW.assign(kBins * kBins, 0.0);
                for (size_t r = 0; r < m.pick.size(); ++r) {
                    // Bins are flattened with BinX as the slow index: bin (8, 1) is 8 * 200 + 1 =
                    // 1601. The numpy script and the copies of the 2D arrays use the same order.
                    const int32_t b = m.bx[r] * kBins + m.by[r];
                    // The term grows with the square of the offset: 1175 gives x = 1.175 and T =
                    // 0.01 * 1.38 = 0.0138.
                    const double x = m.offset[r] * 0.001;
                    const double T = M[b] * x * x;
                    const double res = std::fabs(m.pick[r] - (S[m.shot[r]] + R[m.station[r]] + C[b] + T));
                    // Rows that fit badly count less. q is 1 for a residual of 0 and 0.5 for a
                    // residual of 4, and it enters squared. For row 0, with pick -8 and offset 0,
                    // the residual is 8.1, q is 4 / 12.1 = 0.33 and the weight 0.5 falls to about
                    // 0.055.
                    const double q = 4.0 / (4.0 + res);
                    const double wt = m.weight[r] * q * q;
                    // Each of the three sums takes the pick less all terms but its own, so sum
                    // divided by weight would be the weighted mean estimate of that term. The
                    // terms read here stay fixed during the pass, which makes the result
                    // independent of the row order apart from rounding.
                    u.bin[b] += wt * (m.pick[r] - S[m.shot[r]] - R[m.station[r]] - T);
                    u.binW[b] += wt;
                    u.shot[m.shot[r]] += wt * (m.pick[r] - R[m.station[r]] - C[b] - T);
                    u.shotW[m.shot[r]] += wt;
                    u.station[m.station[r]] += wt * (m.pick[r] - S[m.shot[r]] - C[b] - T);
                    u.stationW[m.station[r]] += wt;
                }
            });
        for (auto& t : threads) t.join();
        benchmark::DoNotOptimize(sums.data());
    }
    state.SetItemsProcessed(state.iterations() * s.rows);
}

// The pilot pass's weighted sums in numpy: the seven columns of every row
// in argv[1] (all workers' rows in turn), the shot, station, bin and scalar
// values from the statics files; the sums and weights go to argv[3] unless
// it is empty. argv[2] is the residual's corner.
const char* kNumpyPilot = R"(
import sys, time, numpy as np
d, corner, out = sys.argv[1], float(sys.argv[2]), sys.argv[3]
shot = np.fromfile(d + '/shot.i32', dtype=np.int32)
station = np.fromfile(d + '/station.i32', dtype=np.int32)
b = np.fromfile(d + '/bx.i32', dtype=np.int32) * 200 + np.fromfile(d + '/by.i32', dtype=np.int32)
offset, weight, pick = (np.fromfile(d + '/' + n + '.f32', dtype=np.float32).astype(np.float64) for n in ('offset', 'weight', 'pick'))
S, R = np.fromfile(d + '/S.f64'), np.fromfile(d + '/R.f64')
C, M = np.fromfile(d + '/C.f64'), np.fromfile(d + '/M.f64')
start = time.perf_counter()
s, r, c = S[shot], R[station], C[b]
x = offset * 0.001
T = M[b] * x * x
res = np.abs(pick - (s + r + c + T))
q = corner / (corner + res)
w = weight * q * q
sums = [np.bincount(b, w * (pick - s - r - T), len(C)), np.bincount(b, w, len(C)),
        np.bincount(shot, w * (pick - r - c - T), len(S)), np.bincount(shot, w, len(S)),
        np.bincount(station, w * (pick - s - c - T), len(R)), np.bincount(station, w, len(R))]
t = time.perf_counter() - start
if out:
    np.concatenate(sums).tofile(out)
print(t)
)";

// The columns and statics for numpy, written once.
const std::string& pilotFolder()
{
    // Declared before folder because the code that fills folder asks it for its path. Being
    // static, it keeps the files until the program ends.
    static QTemporaryDir dir(QString::fromStdString(scratchTemplate("/tmp")));
    static const std::string folder = [] {
        const std::string d = dir.path().toStdString();
        PilotSurvey& s = pilotSurvey();
        // The workers' rows are joined in worker order, which is the order of g in pilotSurvey().
        PilotColumns all;
        for (const auto& m : s.memory) {
            all.shot.insert(all.shot.end(), m.shot.begin(), m.shot.end());
            all.station.insert(all.station.end(), m.station.begin(), m.station.end());
            all.bx.insert(all.bx.end(), m.bx.begin(), m.bx.end());
            all.by.insert(all.by.end(), m.by.begin(), m.by.end());
            all.offset.insert(all.offset.end(), m.offset.begin(), m.offset.end());
            all.weight.insert(all.weight.end(), m.weight.begin(), m.weight.end());
            all.pick.insert(all.pick.end(), m.pick.begin(), m.pick.end());
        }
        // The script opens these files by name and reads them with fixed types, so names, suffixes
        // and element types have to match its text.
        writeRaw(d + "/shot.i32", all.shot.data(), all.shot.size());
        writeRaw(d + "/station.i32", all.station.data(), all.station.size());
        writeRaw(d + "/bx.i32", all.bx.data(), all.bx.size());
        writeRaw(d + "/by.i32", all.by.data(), all.by.size());
        writeRaw(d + "/offset.f32", all.offset.data(), all.offset.size());
        writeRaw(d + "/weight.f32", all.weight.data(), all.weight.size());
        writeRaw(d + "/pick.f32", all.pick.data(), all.pick.size());
        // All workers were filled with the same statics, so those of the first one stand for all.
        const CMPRS_Thread& t = *s.workers.front();
        const auto& S = *t.ShotArrays[CMPRS_Thread::rs1d_pilot_static];
        const auto& R = *t.StationArrays[CMPRS_Thread::rs1d_pilot_static];
        writeRaw(d + "/S.f64", S.m_data, S.length);
        writeRaw(d + "/R.f64", R.m_data, R.length);
        for (const auto& [name, index] : {std::pair<const char*, int>{"C", CMPRS_Thread::rs2d_pilot_cmp},
                                          std::pair<const char*, int>{"M", CMPRS_Thread::rs2d_pilot_scalar}}) {
            const auto& a = *t.ListArray2D[static_cast<size_t>(index)];
            std::vector<double> flat;
            // Row after row, so that element i * 200 + j is bin (i, j), as the script indexes it.
            for (int32_t i = 0; i < a.length1; ++i) flat.insert(flat.end(), a.m_data[i], a.m_data[i] + a.length2);
            writeRaw(d + "/" + name + ".f64", flat.data(), flat.size());
        }
        return d;
    }();
    return folder;
}

// The script starts its clock after loading the files and stops it after the six sums, so the time
// it prints leaves out the start of Python and the reading. main registers this run with manual
// time.
void BM_PilotNumpy(benchmark::State& state)
{
    pythonPeerLoop(state, kNumpyPilot, {QString::fromStdString(pilotFolder()), "4", ""});
    state.SetItemsProcessed(state.iterations() * pilotSurvey().rows);
}

// Our pass's sums and weights, added over the workers, against numpy's.
bool pilotAgrees()
{
    PilotSurvey& s = pilotSurvey();
    std::vector<std::function<void()>> bodies;
    for (const auto& t : s.workers) bodies.push_back([t] { t->update_pilot_geometry(); });
    flow_workers_run(bodies, 0);
    // Room for a sum and a weight per bin, shot and station: 2 * (40,000 + 2000 + 4000) = 92,000
    // values. Their order is bin sums, bin weights, shot sums, shot weights, station sums, station
    // weights, as in the script's list.
    std::vector<double> ours(static_cast<size_t>(2 * (kBins * kBins + kShots + kStations)), 0.0);
    for (const auto& t : s.workers) {
        // k starts again at 0 for each worker, so its values are added to the same places as those
        // of the workers before it.
        size_t k = 0;
        for (const int index : {CMPRS_Thread::rs2d_pilot_sum, CMPRS_Thread::rs2d_pilot_weight}) {
            const auto& a = *t->ListArray2D[static_cast<size_t>(index)];
            for (int32_t i = 0; i < kBins; ++i)
                for (int32_t j = 0; j < kBins; ++j) ours[k++] += a.m_data[i][j];
        }
        for (const auto* arrays : {&t->ShotArrays, &t->StationArrays})
            for (const int index : {CMPRS_Thread::rs1d_pilot_sum, CMPRS_Thread::rs1d_pilot_weight}) {
                const auto& a = *(*arrays)[static_cast<size_t>(index)];
                for (uint64_t i = 0; i < a.length; ++i) ours[k++] += a.m_data[i];
            }
    }
    const std::string out = pilotFolder() + "/sums.f64";
    const auto run = runPythonPeer(kNumpyPilot, {QString::fromStdString(pilotFolder()), "4", QString::fromStdString(out)});
    const auto theirs = readRaw<double>(out, ours.size());
    // A script that failed and a result file that gave no values both count as disagreement. This
    // also keeps the comparison below from indexing an empty vector.
    if (!run.ok || theirs.empty()) {
        std::printf("numpy pilot sums did not run: %s\n", run.error.c_str());
        return false;
    }
    double largest = 0.0, worst = 0.0;
    for (size_t k = 0; k < ours.size(); ++k) {
        largest = std::max(largest, std::fabs(ours[k]));
        worst = std::max(worst, std::fabs(ours[k] - theirs[k]));
    }
    std::printf("pilot pass sums and weights against numpy: largest difference %.3g (largest sum %.3g)\n", worst,
                largest);
    // The two add the rows in different groupings, so rounding differs and exact equality is not
    // asked for. One limit holds for all values: with a largest sum of 10,000 it is 0.00001. The
    // test for largest > 0 turns down a pass that summed nothing, where 0 <= 0 would otherwise
    // hold.
    return largest > 0.0 && worst <= 1e-9 * largest;
}

// ---- NCOR pick pass ----------------------------------------------------------------------

constexpr int32_t kNcorWindow = 51;  // 0 .. 200 ms at 4 ms
// Traces per bin, used to build the gathers and again to work out the number of pairs for the
// correlations alone.
constexpr int32_t kFold = 48;

struct NcorSurvey {
    std::shared_ptr<CmpManager_Binary> store;
    std::shared_ptr<Table> shots, stations;
    int32_t bins = 0;
};

float wavelet(double t, double at)
{
    const double a = (t - at) / 12.0;
    return static_cast<float>((1.0 - 2.0 * a * a) * std::exp(-a * a));
}

// Built on the first call, then shared by the NCOR runs and the closing printout. With the default
// 100 bins per side it has 400 shots, 400 stations and 10,000 gathers.
NcorSurvey& ncorSurvey()
{
    static NcorSurvey s = [] {
        NcorSurvey v;
        v.bins = static_cast<int32_t>(envSize("VELMORA_BENCH_RS_NCOR_BINS", 100));
        v.store = std::make_shared<CmpManager_Binary>();
        const int32_t nShots = v.bins * 4, nStations = v.bins * 4;
        v.shots = std::make_shared<Table>("Shot", nShots);
        v.stations = std::make_shared<Table>("Station", nStations);
        const int32_t cs = v.shots->column_add(Hdr::ShotID, ColumnType::Int64);
        const int32_t cr = v.stations->column_add(Hdr::StationID, ColumnType::Int64);
        for (int32_t r = 0; r < nShots; ++r) v.shots->putInt64(r, cs, 1000 + r);
        for (int32_t r = 0; r < nStations; ++r) v.stations->putInt64(r, cr, 1000 + r);
        v.shots->prepMapID();
        v.stations->prepMapID();
        std::vector<float> samples(kNcorWindow);
        for (int32_t x = 0; x < v.bins; ++x)
            for (int32_t y = 0; y < v.bins; ++y) {
                auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, kNcorWindow);
                const int32_t h[] = {g->headerIndexAdd(Hdr::Shot, Hdr::Easting, 6),
                                     g->headerIndexAdd(Hdr::Shot, Hdr::Northing, 6),
                                     g->headerIndexAdd(Hdr::Station, Hdr::Easting, 6),
                                     g->headerIndexAdd(Hdr::Station, Hdr::Northing, 6),
                                     g->headerIndexAdd(Hdr::Shot, Hdr::ShotID, 3),
                                     g->headerIndexAdd(Hdr::Station, Hdr::StationID, 3)};
                for (int32_t i = 0; i < kFold; ++i) {
                    auto t = g->getTrace(i, true);
                    // Shot and station lie at equal distances on either side of the bin centre, so
                    // all 48 midpoints coincide with it. Trace 0 has half = -600: shot at cx +
                    // 600, station at cx - 600. Bin centres are 50 apart.
                    const double half = 25.0 * (i - kFold / 2);
                    const double cx = 50.0 * x, cy = 50.0 * y;
                    // The order follows h above. The remainder keeps the ids within the tables: at
                    // x = 99 and i = 47, 396 + 47 = 443 wraps to 43 and gives shot 1043.
                    const double vals[] = {cx - half, cy, cx + half, cy,
                                           double(1000 + (x * 4 + i) % nShots),
                                           double(1000 + (y * 4 + 3 * i) % nStations)};
                    for (int c = 0; c < 6; ++c) t->setHeader(h[c], vals[c]);
                    // The peak lies between 100 and 104 ms in a cycle of five traces, so the
                    // shifts between traces stay within about one 4 ms sample.
                    for (int32_t k = 0; k < kNcorWindow; ++k) samples[k] = wavelet(4.0 * k, 100.0 + (i % 5));
                    t->setSamples(kNcorWindow, samples.data(), true);
                }
                v.store->store(x, y, g);
            }
        v.store->flush();
        return v;
    }();
    return s;
}

// Also the divisor that turns counts for the whole pass into counts per worker, here, in
// BM_NcorCorrelationsAlone and in the printout.
constexpr int32_t kNcorWorkers = 4;
// Keyed by the search radius; BM_NcorPairs fills it and the printout after the ratios goes through
// it.
std::map<int, double> g_correlationsPerPass;

void BM_NcorPairs(benchmark::State& state)
{
    NcorSurvey& s = ncorSurvey();
    int64_t correlations = 0;
    for (auto _ : state) {
        // Each iteration gets new workers, so no counts or picks are left from the one before.
        // Making them is not timed.
        state.PauseTiming();
        std::vector<std::shared_ptr<CMPRS_Thread>> list;
        for (int32_t i = 0; i < kNcorWorkers; ++i) {
            auto t = std::make_shared<CMPRS_Thread>();
            t->Index = i;
            t->ThreadCount = kNcorWorkers;
            t->MinBinX = t->MinBinY = 0;
            t->MaxBinX = t->MaxBinY = s.bins - 1;
            t->NumBinX = t->NumBinY = s.bins;
            t->MinTime = 0.0;
            t->MaxTime = 200.0;
            // Each trace takes its nearest partner in its bin and among the
            // neighbours.
            t->MaxSep = 1.0;
            t->BinSearchRadiusNCOR = static_cast<int32_t>(state.range(0));
            t->ShotTable = s.shots;
            t->StationTable = s.stations;
            t->PreparedGathers = s.store;
            t->analysis_sampling_setup();
            t->XcorrPickBuffer.reset();
            list.push_back(t);
        }
        std::vector<std::function<void()>> bodies;
        for (const auto& t : list) bodies.push_back([t] { t->prepare_xcorr_picks(); });
        state.ResumeTiming();
        flow_workers_run(bodies, 0);
        state.PauseTiming();
        // Set to 0 here, so it holds the count of one pass; the item count below multiplies it by
        // the iterations.
        correlations = 0;
        for (const auto& t : list) correlations += t->NumberCrossCorrs;
        state.ResumeTiming();
    }
    g_correlationsPerPass[static_cast<int>(state.range(0))] = static_cast<double>(correlations);
    // Per worker: the pass's correlations over the workers' summed time.
    state.SetItemsProcessed(state.iterations() * correlations / kNcorWorkers);
}

// The correlations alone, on one thread: as many pairs of prepared-length
// traces as the pass with R 1 makes per worker.
void BM_NcorCorrelationsAlone(benchmark::State& state)
{
    auto a = std::make_shared<Array_Float_1D>(kNcorWindow), b = std::make_shared<Array_Float_1D>(kNcorWindow);
    for (int32_t k = 0; k < kNcorWindow; ++k) {
        a->m_data[k] = wavelet(4.0 * k, 100.0);
        // The shift of 3 ms is less than one 4 ms sample.
        b->m_data[k] = wavelet(4.0 * k, 103.0);
    }
    // With the defaults 100 * 100 * 48 = 480,000 traces make two correlations each, one in their
    // own bin and one among the neighbours. Over 4 workers that is 240,000 pairs. The printout in
    // main repeats this formula and has to stay equal to it.
    const int64_t pairs = static_cast<int64_t>(ncorSurvey().bins) * ncorSurvey().bins * kFold * 2 / kNcorWorkers;
    CrossCorrelation c;
    for (auto _ : state) {
        for (int64_t p = 0; p < pairs; ++p) {
            c.computeCrossCorrelation(a, b, 6, 1);
            c.sort_events(2, false);
            benchmark::DoNotOptimize(c.EventList.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * pairs);
}

}  // namespace

int main(int argc, char** argv)
{
    static QTemporaryDir home(QString::fromStdString(scratchTemplate("/tmp")));
    // Set before the first survey is built, because the scratch paths for the pick tables are
    // taken then.
    setenv("HOME", home.path().toUtf8().constData(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8().constData(), 1);
    QCoreApplication app(argc, argv);

    benchmark::RegisterBenchmark("BM_PilotDecompositionPass", BM_PilotDecompositionPass)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_PilotPlainLoop", BM_PilotPlainLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
    // Manual time and the fixed count become part of the name, /iterations:3/manual_time, under
    // which the ratio list looks it up.
    benchmark::RegisterBenchmark("BM_PilotNumpy", BM_PilotNumpy)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark("BM_NcorPairs", BM_NcorPairs)
        ->Arg(1)
        ->Arg(3)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_NcorCorrelationsAlone", BM_NcorCorrelationsAlone)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    interleaveRepetitions(argc, argv);
    RatioSteps steps;
    // Besides checking the sums, this builds the pilot survey and writes the numpy files before
    // any run is timed.
    steps.beforeRuns = pilotAgrees;
    steps.afterRatios = [](const RatioReporter& r) {
        for (const auto& [radius, n] : g_correlationsPerPass) {
            const double t = r.seconds("BM_NcorPairs/" + std::to_string(radius) + "/iterations:1/real_time");
            const double alone = r.seconds("BM_NcorCorrelationsAlone/iterations:1");
            const int64_t pairs = static_cast<int64_t>(ncorSurvey().bins) * ncorSurvey().bins * kFold * 2 / kNcorWorkers;
            // A time of 0 or less is taken as no result for that run, and its line is left out;
            // the check also guards the divisions.
            if (t > 0 && alone > 0)
                std::printf("  NCOR pass R %d: %.0f correlations, per worker %.0f/s; correlations alone %.0f/s; "
                            "ratio %.2f\n",
                            radius, n, n / kNcorWorkers / t, pairs / alone,
                            (pairs / alone) / (n / kNcorWorkers / t));
        }
        // Done after the loop, which still needs the number of bins from the survey.
        ncorSurvey().store->remove();
    };
    // The NCOR runs are missing here because they do different amounts of work. They are compared
    // by rate above: 960,000 correlations in 2 s are 120,000/s per worker, and 240,000 pairs alone
    // in 1 s give a ratio of 2.
    return runWithRatios(argc, argv,
                         {{"pilot decomposition pass (16 workers) vs plain loop in memory",
                           "BM_PilotDecompositionPass/real_time", "BM_PilotPlainLoop/real_time"},
                          {"pilot decomposition pass (16 workers) vs numpy on one thread",
                           "BM_PilotDecompositionPass/real_time", "BM_PilotNumpy/iterations:3/manual_time"}},
                         "Ratios (time / time of the comparison):", steps);
}
