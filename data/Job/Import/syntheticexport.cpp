/*
 * Builds a synthetic 3D seismic survey over a layered velocity model and writes its picks, shots
 * and stations, with SEG-Y and GLI files on request. run() reads the options, sizes the survey
 * with SyntheticLayout, claims the output files, fills the weathering grid, then walks chunks,
 * shot lines, shots, receiver lines and receivers. For each shot compute_shot() works out the
 * source side of the delays, compute() completes the travel times at a receiver, and add_trace()
 * turns them into samples and headers. These steps pass positions and results through member
 * fields, so their order in run() matters. One random generator feeds weathering, scatterers,
 * wavelets, polarity and noise, so a draw added or moved changes what is drawn after it.
 */
#include "data/Job/Import/syntheticexport.h"

#include "data/Gather/gather.h"
#include "data/Job/Import/exportbinary_tc.h"
#include "data/Job/jobestimate.h"
#include "data/Job/joboptions.h"
#include "data/Seismic/segydictionary.h"
#include "data/Seismic/segyexporter.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/pendingfile.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>
#include <mutex>

namespace Tarnwick {

namespace {

// sqrt(a^2 - b^2) / (a b): the delay per unit thickness of a layer of
// velocity b above a refractor of velocity a.
double q(double a, double b) { return std::sqrt(a * a - b * b) / (a * b); }

// The gathers' header slots, in the order of the dictionary.
enum Slot {
    kTraceCode,
    kPick,
    kShotFFID,
    kShotDepth,
    kShotUphole,
    kShotEasting,
    kShotNorthing,
    kShotElevation,
    kShotLine,
    kShotPoint,
    kStationPoisson,
    kStationEasting,
    kStationNorthing,
    kStationElevation,
    kStationLine,
    kStationPoint,
    // Sizes both kEntries and SyntheticGather::slots, so it stays last. A slot added without its
    // row in kEntries leaves a zero-filled entry with null names at the end of the table.
    kSlotCount
};

// One header field, described for both places it lives in: the gather in memory (gatherType) and
// the SEG-Y trace header (offset, segyType). The two types may differ: an easting is a double in
// the gather and a 32-bit integer in the file.
struct Entry {
    const char* table;
    const char* column;
    // Counted from zero within the 240-byte trace header, so the trace code at 28 is bytes 29-30
    // in the standard's own numbering.
    int32_t offset;
    int32_t segyType;
    int32_t gatherType;
};

// A row is found by its Slot number, so rows and enumerators must keep the same order; a swapped
// pair would still compile and put values in the wrong header fields.
const Entry kEntries[kSlotCount] = {
    {"Trace", "TraceCode", 28, SegyType::Int16, ColumnType::Int16},
    {"Trace", "Pick_User", 232, SegyType::FloatIEEE, ColumnType::Double},
    {"Shot", "FFID", 8, SegyType::Int32, ColumnType::Int32},
    {"Shot", "Depth", 48, SegyType::Int32, ColumnType::Double},
    {"Shot", "Uphole", 94, SegyType::Int16, ColumnType::Double},
    {"Shot", "Easting", 72, SegyType::Int32, ColumnType::Double},
    {"Shot", "Northing", 76, SegyType::Int32, ColumnType::Double},
    {"Shot", "Elevation", 44, SegyType::Int32, ColumnType::Double},
    {"Shot", "LineNumber", 180, SegyType::Int32, ColumnType::Int32},
    {"Shot", "PointNumber", 184, SegyType::Int32, ColumnType::Int32},
    {"Station", "Poisson", 210, SegyType::FloatIEEE, ColumnType::Double},
    {"Station", "Easting", 80, SegyType::Int32, ColumnType::Double},
    {"Station", "Northing", 84, SegyType::Int32, ColumnType::Double},
    {"Station", "Elevation", 40, SegyType::Int32, ColumnType::Double},
    {"Station", "LineNumber", 200, SegyType::Int32, ColumnType::Int32},
    {"Station", "PointNumber", 204, SegyType::Int32, ColumnType::Int32},
};

// A gather whose header columns are registered once and whose traces are replaced shot after shot.
// slots[] translates a Slot into the index the gather gave that column, which add_trace() needs to
// set headers.
struct SyntheticGather {
    SyntheticGather(int32_t samples, float digi)
        : gather(std::make_shared<Gather>(nullptr, nullptr, 0.0f, digi, samples))
    {
        // Held over the whole loop so that the columns are added as one step. The mutex is
        // recursive, so locking it again further down on this thread does not block.
        std::lock_guard<std::recursive_mutex> lock(gather->m_mutex);
        for (int s = 0; s < kSlotCount; ++s)
            slots[s] = gather->headerIndexAdd(kEntries[s].table, kEntries[s].column, kEntries[s].gatherType);
    }
    std::shared_ptr<Gather> gather;
    int32_t slots[kSlotCount];
};

// The window of a layer's velocity, 100 to 2000 faster than the layer
// above it, and of a refractor, 10 to `depth` below the one above it.
JobOption::Window faster(const JobOptions& declared, DataStore& record, const char* above)
{
    // The numbers are preset, lowest and highest, relative to the option `above`: with leV1 at
    // 2500, leV2 is preset to 3000 and may run from 2600 to 4500.
    return declared.windowFrom(record, above, 500.0, 100.0, 2000.0);
}
JobOption::Window below(const JobOptions& declared, DataStore& record, const char* above, double depth)
{
    // Offsets are negative because refractors are elevations, so the deepest value is the lower
    // limit. With leZ1 at 1430 and a depth of 4000, leZ2 is preset to 1410 and may run from -2570
    // to 1420.
    return declared.windowFrom(record, above, -20.0, -depth, -10.0);
}

// The fastest weathering velocity as the job uses it: one equal to the
// slowest (the window's preset) just above it.
double fastestWeathering(const JobOptions& declared, DataStore& record)
{
    // With both options at 1000 this gives 1000.0001. run() repeats the expression for m_v0Max;
    // the two must agree, or leV1 would be checked against another velocity than the one the grid
    // uses.
    return std::max(declared.placed(record, "leV0_Max"), declared.number(record, "leV0_Min") + 0.0001);
}

}  // namespace

// Rounds the requested size to whole lines, so the survey built can differ from the one asked for.
// With the defaults (5000 by 5000 m, spacing 12, one chunk) lines are 300 m apart: 17 shot lines
// give a width of 4800, 16 receiver lines a height of 4500, and the bins number 192 by 180.
SyntheticLayout::SyntheticLayout(double width_, double height_, int32_t lineSpacing_, int32_t activeLines_,
                                 int32_t activeChannels_, int32_t chunks_)
    : lineSpacing(lineSpacing_), activeLines(activeLines_), activeChannels(activeChannels_), chunks(chunks_)
{
    const double w = lineSpacing * 25.0;
    // The division drops the remainder and the added line makes up for it, which also leaves at
    // least one line per chunk when chunks outnumber lines. For 16 intervals in 5 chunks: 16 / 5 +
    // 1 = 4 lines each, 20 in all, so the width grows to 19 intervals.
    perChunk = std::max(2, static_cast<int32_t>(width_ / w)) / chunks + 1;
    shotLines = chunks * perChunk;
    width = (shotLines - 1) * w;
    // A survey lower than its receiver spread is raised to hold activeLines lines.
    recLines = std::max(activeLines, static_cast<int32_t>(height_ / w));
    height = (recLines - 1) * w;
    // The small addition keeps a quotient that rounding left just under a whole number from being
    // cut to the bin below.
    numBinX = static_cast<int32_t>(width / 25.0 + 0.01);
    numBinY = static_cast<int32_t>(height / 25.0 + 0.01);
}

std::pair<int32_t, int32_t> SyntheticLayout::receiverXBins(int32_t shotLine) const
{
    const int32_t x = shotLine * lineSpacing;
    return {std::max(0, x - activeChannels), std::min(numBinX - 1, x + activeChannels - 2)};
}

// First and last receiver line, both inclusive, around the line nearest below the shot. Half the
// lines lie on either side of that one, so a full spread has activeLines + 1 lines: at Y bin 60
// with spacing 12 and 6 active lines it is 2 to 8, seven lines.
std::pair<int32_t, int32_t> SyntheticLayout::receiverLines(int32_t shotYBin) const
{
    return {std::max(0, shotYBin / lineSpacing - activeLines / 2),
            std::min(recLines - 1, shotYBin / lineSpacing + activeLines / 2)};
}

// Counts what the loops of run() will make without making it. The ranges and steps of two must
// match those loops, since the size estimate and the survey's description are taken from here.
SyntheticLayout::Counts SyntheticLayout::counts() const
{
    Counts c;
    // The receiver lines any shot reaches, and the pairs of a shot line's
    // shots with them; the same for every shot line.
    std::vector<char> lines(static_cast<size_t>(std::max(0, recLines)), 0);
    // lineReaches adds up the receiver lines over the shots of one line. Multiplied by the
    // receivers on a line it gives that shot line's traces, with no need to visit each pair.
    int64_t shotsPerLine = 0, lineReaches = 0;
    for (int32_t y = 0; y < numBinY; y += 2) {
        ++shotsPerLine;
        const auto [lo, hi] = receiverLines(y);
        for (int32_t r = lo; r <= hi; ++r) lines[static_cast<size_t>(r)] = 1;
        if (hi >= lo) lineReaches += hi - lo + 1;
    }
    const auto linesReached = static_cast<int64_t>(std::count(lines.begin(), lines.end(), 1));
    c.shots = static_cast<int64_t>(shotLines) * shotsPerLine;
    // A station is a receiver position of a chunk: every X bin a shot line
    // of the chunk reaches, on every receiver line reached.
    for (int32_t chunk = 0; chunk < chunks; ++chunk) {
        // Cleared for each chunk because run() numbers stations afresh in each: a position reached
        // from two chunks counts as two stations.
        std::vector<char> bins(static_cast<size_t>(std::max(0, numBinX)), 0);
        for (int32_t k = chunk * perChunk; k < (chunk + 1) * perChunk; ++k) {
            const auto [lo, hi] = receiverXBins(k);
            for (int32_t x = lo; x <= hi; x += 2) bins[static_cast<size_t>(x)] = 1;
            // Both ends count, hence the added one: bins 0 to 142 in steps of two are 142 / 2 + 1
            // = 72 receivers.
            if (hi >= lo) c.traces += static_cast<int64_t>((hi - lo) / 2 + 1) * lineReaches;
        }
        c.stations += static_cast<int64_t>(std::count(bins.begin(), bins.end(), 1)) * linesReached;
    }
    return c;
}

const JobOptions& SyntheticExport::declaredOptions()
{
    // Built on the first call and shared from then on. The derived options form chains (leV0_Min,
    // leV0_Max, leV1, leV2, leV3 and leZ1, leZ2, leZ3), each placed from the value before it, so a
    // change to one window shifts those further down.
    static const JobOptions options{
        JobOption::choice("segy", "0", {"0", "1", "2", "3", "4"}),
        JobOption::number("leDigi", 4.0, 2.0, 8.0),
        JobOption::count("leChunks", 1, 1, 600),
        JobOption::number("leNoise", 0.25, 0.0, 5.0),
        JobOption::count("leActiveChannelsPerLine", 120, 40, 500),
        JobOption::count("leActiveLines", 6, 4, 48),
        JobOption::count("leLineSpacing", 12, 4, 50),
        JobOption::number("leWidth", 5.0, 2.0, 500.0),
        JobOption::number("leHeight", 5.0, 2.0, 500.0),
        JobOption::number("leV0_Min", 1000.0, 200.0, 4000.0),
        JobOption::number("leShotDepth", 0.0, 0.0, 100.0),
        JobOption::number("leDynPercent", 0.0, 0.0, 100.0),
        JobOption::number("leDynDepth", 0.0, 0.0, 200.0),
        JobOption::number("lePolarityFlips", 0.0, 0.0, 100.0),
        JobOption::number("lePoissonWest", 0.2, 0.1, 0.4),
        JobOption::number("lePoissonEast", 0.2, 0.1, 0.4),
        JobOption::choice("rad_surface", "0", {"0", "1", "2"}),
        JobOption::number("leSurfaceElev", 1500.0, 0.0, 10000.0),
        JobOption::number("leSurfaceSineAmp", 50.0, 0.0, 500.0),
        JobOption::number("leSurfaceSineLength", 1500.0, 100.0, 10000.0),
        JobOption::number("leSurfaceSineAzimuth", 0.0, -400.0, 400.0),
        JobOption::number("leSurfaceElevChange", 0.0, 0.0, 200.0),
        // Where the cliff stands (km east).
        JobOption::number("leCliffEasting", 0.0, -100000.0, 100000.0),
        JobOption::number("leV0", 1000.0, 20.0, 10000.0),
        JobOption::number("leK", 2.0, 0.0001, 100.0),
        // The fastest weathering velocity lies above the slowest, each layer
        // is 100 to 2000 faster than the one above it, and each refractor 10
        // to 400 and 4000 below the one above it (the first below the lowest
        // surface point): the whole spans here, and a value outside its own
        // window is refused naming the option it hangs on.
        // One equal to the slowest, as the window presets it, is taken just
        // above it.
        JobOption::derivedNumber("leV0_Max", 200.0, 5000.0).placedBy([](const JobOptions& d, DataStore& o) {
            const double min = d.number(o, "leV0_Min");
            // The fields are preset, lowest, highest, the name to quote in a refusal and the value
            // it stands at.
            return JobOption::Window{min + 0.0001, min, 5000.0, "\"leV0_Min\"", min};
        }),
        JobOption::derivedNumber("leV1", 300.0001, 7000.0).placedBy([](const JobOptions& d, DataStore& o) {
            // Uses the adjusted maximum, not the raw option. With both weathering limits at 200 it
            // is 200.0001, which is where the overall floor of 300.0001 for leV1 comes from.
            const double above = fastestWeathering(d, o);
            return JobOption::Window{above + 500.0, above + 100.0, above + 2000.0, "\"leV0_Max\"", above};
        }),
        JobOption::derivedNumber("leV2", 400.0001, 9000.0).placedBy([](const JobOptions& d, DataStore& o) {
            return faster(d, o, "leV1");
        }),
        JobOption::derivedNumber("leV3", 500.0001, 11000.0).placedBy([](const JobOptions& d, DataStore& o) {
            return faster(d, o, "leV2");
        }),
        JobOption::derivedNumber("leZ1", -900.0, 9990.0).placedBy([](const JobOptions& d, DataStore& o) {
            // surface_elevation() does not go below this level, so the first refractor lies at
            // least 10 under the surface and the layer thickness at a receiver stays positive.
            // With the defaults top is 1450, the preset 1430 and the window 1050 to 1440.
            const double top = d.number(o, "leSurfaceElev") - d.number(o, "leSurfaceSineAmp");
            return JobOption::Window{top - 20.0, top - 400.0, top - 10.0,
                                     "\"leSurfaceElev\" less \"leSurfaceSineAmp\"", top};
        }),
        JobOption::derivedNumber("leZ2", -4900.0, 9980.0).placedBy([](const JobOptions& d, DataStore& o) {
            return below(d, o, "leZ1", 4000.0);
        }),
        JobOption::derivedNumber("leZ3", -8900.0, 9970.0).placedBy([](const JobOptions& d, DataStore& o) {
            return below(d, o, "leZ2", 4000.0);
        }),
        // The folder the survey is written in, and the survey's name in it.
        JobOption::path("fs", true).existing().writtenAt(true),
        JobOption::name("leName", true),
        JobOption::flag("chkGLI", false),
        JobOption::flag("v0kz", false),
        // Where the survey is placed: a turn about its origin (degrees,
        // counterclockwise), then a shift (km).
        JobOption::number("leRotate", 0.0, -360.0, 360.0),
        JobOption::number("leShiftX", 0.0, -10000.0, 10000.0),
        JobOption::number("leShiftY", 0.0, -10000.0, 10000.0),
    };
    return options;
}

// The fixed seed gives each new object the same sequence of draws. Building the scatter wavelet
// here already takes some of them, so dropping that call would change the surveys made afterwards.
SyntheticExport::SyntheticExport() : m_random(1u)
{
    m_scatterWavelet = std::make_shared<Array_Float_1D>(kWaveletLength);
    m_arrivalWavelet = std::make_shared<Array_Float_1D>(kWaveletLength);
    make_wavelet(true, 0.0);
    make_wavelet(false, 0.0);
}

SyntheticExport::~SyntheticExport() = default;

// Turns counterclockwise about the origin, then shifts in metres: at 90 degrees without shift
// (100, 0) becomes (0, 100). Its results are for output; velocities, elevations and travel times
// are worked out from the unturned x and y.
void SyntheticExport::place(double x, double y, double& easting, double& northing) const
{
    easting = x * m_cos - y * m_sin + m_shiftX;
    northing = x * m_sin + y * m_cos + m_shiftY;
}

// Cuts positions into cells of 2 m for the memos, e.g. 12.5 * 0.5 + 0.5 = 6.75 gives 6. Points in
// one cell share a remembered value, which is harmless here as shots and receivers stand on a 25 m
// bin grid.
SyntheticExport::Key SyntheticExport::key(double x, double y)
{
    return {static_cast<int32_t>(x * 0.5 + 0.5), static_cast<int32_t>(y * 0.5 + 0.5)};
}

// Fills a wavelet table with a cosine under a bell-shaped envelope, one entry per millisecond
// whatever the sample interval of the traces. Setting the coefficient to ln 2 / h^2 makes the
// envelope fall to one half at h seconds from the centre.
void SyntheticExport::make_wavelet(bool scatter, double shotX)
{
    double f, cMinus, cPlus;
    if (scatter) {
        f = 12.0 + m_random.bounded(6);
        // The sides get separate half-widths, so the scatter wavelet is lopsided: 80 ms plus a
        // draw before the centre and 90 ms plus a draw after it.
        const double hL = (80.0 + m_random.bounded(40)) * 0.001;
        const double hR = (90.0 + m_random.bounded(50)) * 0.001;
        cMinus = std::log(2.0) / (hL * hL);
        cPlus = std::log(2.0) / (hR * hR);
    } else {
        f = 24.0;
        // The arrival broadens with the shot's easting, from 10 ms at the west edge to about 20 ms
        // at the east; halfway across it is 15 ms. The constructor calls this before run() has set
        // a width, so a width of zero falls back to 10 ms.
        const double h = (m_width > 0.0 ? shotX * 10.0 / m_width + 10.0 : 10.0) * 0.001;
        cMinus = cPlus = std::log(2.0) / (h * h);
    }
    Array_Float_1D& w = scatter ? *m_scatterWavelet : *m_arrivalWavelet;
    float lo = 0.0f, hi = 0.0f;
    for (int32_t i = 0; i < kWaveletLength; ++i) {
        const double t = (i - kWaveletCentre) * 0.001;
        const double c = t < 0.0 ? cMinus : cPlus;
        const float v = static_cast<float>(std::exp(-t * t * c) * std::cos(f * 6.28318 * t)) * 20.0f;
        w.m_data[i] = v;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // Peak size of whichever wavelet was built last. run() builds the arrival wavelet second, so
    // the noise in add_trace() is scaled to the arrivals.
    m_noiseReference = std::max(std::fabs(lo), std::fabs(hi));
}

// Ground elevation by surface type: 2 is flat, 0 a smooth cliff, otherwise a sine. Values are
// remembered by cell, so run() has to clear the memo before using new surface options.
double SyntheticExport::surface_elevation(double x, double y)
{
    const double E = m_surfaceElev, A = m_sineAmp;
    if (m_surfaceType == 2) return E;
    const Key k = key(x, y);
    const auto found = m_surfaceMemo.find(k);
    if (found != m_surfaceMemo.end()) return found->second;
    double g;
    if (m_surfaceType == 0) {
        // High ground to the west, low to the east, level with E at the cliff line. With E 1500
        // and A 50, a point 160 m west of it has tanh(1) = 0.76 and stands at about 1519.
        g = std::tanh((m_cliffEasting * 1000.0 - x) / 160.0);
    } else {
        // Distance is taken from a point west of the survey at half its height, so the crests are
        // arcs around that point, one leSurfaceSineLength apart.
        const double dx = x + std::max(m_width, m_height), dy = y - m_height * 0.5;
        g = std::sin(std::sqrt(dx * dx + dy * dy) * 6.28318 / m_sineLength);
    }
    // As g lies between -1 and 1 the surface swings by half of A, 1475 to 1525 in the example
    // above. The outer limits guard the floor of E - A that the window of leZ1 is built on.
    const double e = std::min(E + A, std::max(E - A, E + 0.5 * A * g));
    m_surfaceMemo.emplace(k, e);
    return e;
}

// Weathering velocity from the grid cell of 10 m the point falls in, without interpolation.
// Requires m_v0Grid, which run() builds before the first shot.
double SyntheticExport::v0_at(double x, double y)
{
    const Key k = key(x, y);
    const auto found = m_v0Memo.find(k);
    if (found != m_v0Memo.end()) return found->second;
    const Array_Double_2D& g = *m_v0Grid;
    // Held inside the grid because receivers can lie just outside the survey: one at x = -12.5
    // reads cell 0, one at 337.5 cell 33.
    const int32_t i = std::min(g.length1 - 1, std::max(0, static_cast<int32_t>(x / 10.0)));
    const int32_t j = std::min(g.length2 - 1, std::max(0, static_cast<int32_t>(y / 10.0)));
    const double v = g.m_data[i][j];
    m_v0Memo.emplace(k, v);
    return v;
}

// Sign of a receiver's traces, drawn on the first request and then kept, so a receiver is flipped
// for all its shots or for none. At 25 percent a draw of 0.1 gives -1 and a draw of 0.4 gives 1.
double SyntheticExport::polarity(double x, double y)
{
    const Key k = key(x, y);
    const auto found = m_polarityMemo.find(k);
    if (found != m_polarityMemo.end()) return found->second;
    const double u = m_random.generateDouble();
    const double p = m_polarityFlips > 100.0 * u ? -1.0 : 1.0;
    m_polarityMemo.emplace(k, p);
    return p;
}

// Prepares what all receivers of a shot share: source elevation, uphole time and the source side
// of the delay for each refractor. Needs m_shotX and m_shotY set, and must run before compute(),
// which also reads m_h1 and m_h2.
void SyntheticExport::compute_shot()
{
    m_shotElevation = surface_elevation(m_shotX, m_shotY);
    m_shotV0 = v0_at(m_shotX, m_shotY);
    const double u = m_random.generateDouble();
    m_dynamite = m_dynPercent > 100.0 * u ? m_dynDepth : 0.0;
    // Time from the charge up to the surface in milliseconds: 20 m at 1000 m/s is 20 ms, and a
    // shot without a charge has 0.
    m_uphole = m_dynamite * 1000.0 / m_shotV0;
    // A deep charge can reach below a shallow first refractor; the thickness under the source is
    // then held at 1 so that the delays stay positive.
    const double h0 = std::max(1.0, m_shotElevation - m_dynamite - m_shotDepth - m_z1);
    m_h1 = m_z1 - m_z2;
    m_h2 = m_z2 - m_z3;
    // Entry n is the delay, in seconds, for the refractor of the (n+1)th velocity, summed over the
    // layers above it. With 70 m at 1000 over 2000 the first is 0.000866 * 70 = 0.0606 s. q()
    // needs its first velocity to be the larger, or the root is not a number; the option windows
    // see to that order.
    m_shotDelay[0] = q(m_v1, m_shotV0) * h0;
    m_shotDelay[1] = q(m_v2, m_shotV0) * h0 + q(m_v2, m_v1) * m_h1;
    m_shotDelay[2] = q(m_v3, m_v1) * m_h1 + q(m_v3, m_v2) * m_h2 + q(m_v3, m_shotV0) * h0;
}

// Travel times from the current shot to the current receiver, with the first P and S arrivals in
// milliseconds. Expects compute_shot() to have run for this shot and m_recX and m_recY to be set.
void SyntheticExport::compute()
{
    const double dx = m_recX - m_shotX, dy = m_recY - m_shotY;
    const double d = std::sqrt(dx * dx + dy * dy);
    m_offset = d;
    m_recElevation = surface_elevation(m_recX, m_recY);
    // Here velocity rises steadily with depth instead of in layers, and the time has a closed
    // form. m_timesP and m_timesS are left untouched on this path, so add_trace() uses the pick
    // instead.
    if (m_v0kz) {
        // Velocity at the point's own elevation: 20 m below the reference surface with leK 2 and
        // leV0 1000 it is 1040. The floor of 100 keeps high ground from giving a zero or negative
        // velocity, which would break the division below.
        const double vs = std::max(100.0, (m_surfaceElev - m_shotElevation) * m_k + m_v0);
        const double vr = std::max(100.0, (m_surfaceElev - m_recElevation) * m_k + m_v0);
        const double t = std::acosh((m_k * m_k * d * d + vs * vs + vr * vr) / (2.0 * vs * vr)) * 1000.0 / m_k;
        m_pickP = m_pickS = t;
        m_poisson = 0.2;
        ++m_computed;
        return;
    }
    const double v0r = v0_at(m_recX, m_recY);
    // Changes evenly from west to east. The clamp holds the ratio within the options' range for
    // receivers beyond the edges, and well under 0.5, where the S velocity would be zero and the
    // times infinite.
    const double p = std::min(0.4, std::max(0.1, m_recX / m_width * (m_poissonEast - m_poissonWest) + m_poissonWest));
    m_poisson = p;
    // Ratio of S to P velocity for a Poisson's ratio p: 0.2 gives sqrt(0.3 / 0.8) = 0.61, 0.4
    // gives 0.41.
    const double s = std::sqrt((0.5 - p) / (1.0 - p));
    const double vs0 = s * v0r, vs1 = s * m_v1, vs2 = s * m_v2, vs3 = s * m_v3;
    const double h0r = m_recElevation - m_z1;
    const double recP[3] = {q(m_v1, v0r) * h0r, q(m_v2, v0r) * h0r + q(m_v2, m_v1) * m_h1,
                            q(m_v3, m_v1) * m_h1 + q(m_v3, m_v2) * m_h2 + q(m_v3, v0r) * h0r};
    // The same sums as recP with S velocities in the layers, while the refractors keep their P
    // velocity: the wave travels as P from the shot and along the refractor and as S on its way up
    // to the receiver.
    const double recS[3] = {q(m_v1, vs0) * h0r, q(m_v2, vs0) * h0r + q(m_v2, vs1) * m_h1,
                            q(m_v3, vs2) * m_h2 + q(m_v3, vs1) * m_h1 + q(m_v3, vs0) * h0r};
    const double v[3] = {m_v1, m_v2, m_v3};
    // Entry 0 is the direct wave through the weathering, entries 1 to 3 the refractors, all in
    // seconds.
    m_timesP[0] = d / v0r;
    m_timesS[0] = d / vs0;
    for (int n = 0; n < 3; ++n) {
        m_timesP[n + 1] = d / v[n] + m_shotDelay[n] + recP[n];
        m_timesS[n + 1] = d / v[n] + m_shotDelay[n] + recS[n];
    }
    // The earliest of the four is the pick. At 1000 m offset with 70 m of 1000 over 2000 on both
    // sides, the direct wave takes 1.0 s and the first refractor 0.5 + 0.0606 + 0.0606 s, so if
    // the deeper ones come later the pick is about 621 ms.
    m_pickP = *std::min_element(m_timesP, m_timesP + 4) * 1000.0;
    m_pickS = *std::min_element(m_timesS, m_timesS + 4) * 1000.0;
    // A sample of the first values for the log; printing for each receiver would swamp it.
    if (m_computed < 10)
        std::cout << "SyntheticExport::compute " << " poisson " << p << " vs0 " << vs0 << " vs1 " << vs1 << " vs2 "
                  << vs2 << " vs3 " << vs3 << std::endl;
    ++m_computed;
}

// Makes one trace for the current shot and receiver and adds it to the gather. `pick` is in
// milliseconds and `times` in seconds; the offset, positions and elevations come from the fields
// the last compute() left.
void SyntheticExport::add_trace(Gather& gather, const int32_t* slots, double pick, const double* times, bool pp)
{
    const int32_t n = m_samples;
    std::fill(m_trace.begin(), m_trace.end(), 0.0f);
    // Each trace gets its own noise level, from 0.3 times leNoise upwards, so quiet and noisy
    // traces mix within a gather.
    const double b = (30.0 + m_random.bounded(170)) * 0.01 * m_noise;
    for (int32_t i = 0; i < n; ++i)
        m_trace[i] += static_cast<float>((0.5 - m_random.generateDouble()) * 2.0 * m_noiseReference * b);
    // Smoothing comes before any arrival is added, so it takes the sharpest edges off the noise
    // and leaves the wavelets as they are.
    Array_Float_1D smooth(static_cast<uint64_t>(n));
    std::copy(m_trace.begin(), m_trace.end(), smooth.m_data);
    smooth.smooth3();
    smooth.smooth3();
    std::copy(smooth.m_data, smooth.m_data + n, m_trace.begin());

    double scatter[3];
    // Seconds from each scatter point to the receiver at 800 m/s: 1200 m arrive at 1.5 s.
    for (int s = 0; s < 3; ++s)
        scatter[s] = std::hypot(m_scatterX[s] - m_recX, m_scatterY[s] - m_recY) / 800.0;
    // One-way time straight down from the surface at a point to the third refractor, added below
    // once for the shot and once for the receiver.
    const auto vertical = [&](double x, double y) {
        return (surface_elevation(x, y) - m_z1) / v0_at(x, y) + (m_z1 - m_z2) / m_v1 + (m_z2 - m_z3) / m_v2;
    };
    const double half = m_offset * 0.5, deep = m_z3 - 2000.0;
    const double reflection = 2.0 * std::sqrt(half * half + deep * deep) / (1.5 * m_v3) +
                              vertical(m_shotX, m_shotY) + vertical(m_recX, m_recY);
    const float* arrival = m_arrivalWavelet->m_data;
    const float* scatterWavelet = m_scatterWavelet->m_data;
    // Adds the wavelet value that an arrival at tau has at sample time t. For tau 0.6212 and t
    // 0.624 the shift is 2.8 ms, cut to 2 entries past the centre; samples outside the table get
    // nothing.
    const auto add = [&](const float* w, double tau, int32_t i, double t) {
        const double shifted = (t - tau) * 1000.0;
        // Written as a negated comparison so that a time that is not a number is dropped too. It
        // also keeps the conversion to an integer below within range.
        if (!(std::fabs(shifted) < 1.0e6)) return;
        const int32_t index = kWaveletCentre + static_cast<int32_t>(shifted);
        if (index >= 0 && index < kWaveletLength) m_trace[i] += w[index];
    };
    for (int32_t i = 0; i < n; ++i) {
        const double t = m_digi * 0.001 * i;
        add(arrival, reflection, i, t);
        for (int s = 0; s < 3; ++s) add(scatterWavelet, scatter[s], i, t);
        if (m_v0kz) {
            add(arrival, pick * 0.001, i, t);
        } else {
            // All four arrivals go in, not just the first, so later phases follow the picked one.
            for (int k = 0; k < 4; ++k) add(arrival, times[k], i, t);
        }
    }
    ++m_totalTraces;
    // Turns the finished trace over, noise included. The PP and PS traces of a receiver share the
    // sign, as both look up the same position.
    if (polarity(m_recX, m_recY) < 0.0)
        for (float& v : m_trace) v = -v;

    auto trace = gather.newTrace();
    trace->setSamples(n, m_trace.data(), true);
    trace->setHeader(slots[kPick], pick);
    trace->setHeader(slots[kTraceCode], 1);
    trace->setHeader(slots[kShotFFID], m_ffid);
    // Line and point numbers in the headers are bin numbers plus 10000000, while the shot and
    // station tables get the plain bins. Likewise the header coordinates carry an extra 100000,
    // the GLI file's 10000 and the tables' none, so compare outputs with that in mind.
    trace->setHeader(slots[kShotLine], m_shotXBin + 10000000);
    trace->setHeader(slots[kShotPoint], m_shotYBin + 10000000);
    trace->setHeader(slots[kShotEasting], m_shotEasting + 100000.0);
    trace->setHeader(slots[kShotNorthing], m_shotNorthing + 100000.0);
    trace->setHeader(slots[kShotElevation], m_shotElevation);
    trace->setHeader(slots[kShotUphole], m_uphole);
    trace->setHeader(slots[kShotDepth], m_dynamite);
    // Shot lines run north and receiver lines run east, so a station's line is its Y bin and its
    // point the X bin, the reverse of a shot.
    trace->setHeader(slots[kStationLine], m_recYBin + 10000000);
    trace->setHeader(slots[kStationPoint], m_recXBin + 10000000);
    trace->setHeader(slots[kStationEasting], m_recEasting + 100000.0);
    trace->setHeader(slots[kStationNorthing], m_recNorthing + 100000.0);
    trace->setHeader(slots[kStationElevation], m_recElevation);
    trace->setHeader(slots[kStationPoisson], m_poisson);
    (void)pp;
}

// Writes the waiting picks behind those already in the file, or starts the file if it is not there
// yet, and empties the buffer for reuse.
bool SyntheticExport::flush_picks(const std::shared_ptr<Buffer>& picks, const RootPath& file)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const bool ok = fs.file_exists(file) ? fs.buffer_append(file, picks, picks->position())
                                         : fs.buffer_save_file(file, picks, true);
    // Rewound even when the write failed; run() stops on a false result, so those picks are not
    // missed.
    picks->m_position = 0;
    return ok;
}

// Built from the same table as the gathers' columns, so the exporter's field names match the
// headers that add_trace() sets.
void SyntheticExport::dictionary_make()
{
    m_dictionary = std::make_shared<SegyDictionary>();
    for (const Entry& e : kEntries) m_dictionary->addEntry(e.table, e.column, e.offset, e.segyType, e.segyType, 1, 0);
}

// Whatever can refuse the run is asked before the long work: folder, name, claim on the survey,
// size estimate, then each output file. From there a failure returns early, before files.commit()
// at the end gives the files their real names.
void SyntheticExport::run()
{
    const JobRecord o = record(declaredOptions());
    setJobName("Synthetic 3D");
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string parent = o.text("fs");
    const std::string name = o.text("leName");
    // The survey's folder is grown from it a checked name at a time (below
    // a data root each component is checked, and a user's folder is taken
    // as it stands).
    const RootPath parentFolder = VelmoraAppData::root_path_of(parent);
    if (!fs.dir_exists(parentFolder)) {
        std::cout << "SyntheticExport::run() bad path " << parent << std::endl;
        result_failed(std::string(kClassName) + ": no folder \"" + parent + "\"");
        return;
    }
    // Each chunk's folder ("<name>_<n>" for more than one) and GLI file
    // ("<name>_<n>.gli") is named after the survey: the name leaves room for
    // what is added to it.
    const int64_t chunks = o.count("leChunks");
    const bool gliFiles = o.flag("chkGLI");
    // Bytes kept free for the longest ending: "_12.gli" for 12 chunks with GLI files needs 1 + 2 +
    // 4 = 7. A single chunk without GLI files adds nothing to the name.
    const size_t room = gliFiles || chunks > 1 ? 1 + std::to_string(chunks).size() + (gliFiles ? 4 : 0) : 0;
    if (const std::string why = name.size() == 1 ? "Names here take two characters or more"
                                                 : path_name_refusal(name, kMaxNameBytes - room);
        !why.empty()) {
        std::cout << "SyntheticExport::run() bad name" << std::endl;
        result_failed(std::string(kClassName) + ": refused root name \"" + name_printable(name) + "\": " + why);
        return;
    }
    info_set("Merge_Name", name);
    info_set(JobInfo::PendingFolder, parent);
    update_elapsed();
    sendStatus();
    const RootPath survey = parentFolder.child(name);
    // A survey of the name that another run writes now is refused (both
    // would write the same files); what stopped runs left in the folder goes
    // first.
    PendingFiles files(parentFolder, name);
    if (std::string refusal; !files.claim(refusal)) {
        result_failed(std::string(kClassName) + ": the survey \"" + name_printable(name) + "\" is not written: " +
                      refusal);
        return;
    }
    PendingFiles::sweep(parentFolder);

    const bool gli = o.flag("chkGLI");
    const int32_t segy = o.count("segy");
    m_digi = o.number("leDigi");
    m_chunks = o.count("leChunks");
    m_noise = o.number("leNoise");
    // Odd counts go up by one, 25 to 26. Receivers stand two bins apart, so even values keep those
    // of all shot lines on the same even bins, where they meet as shared stations, and let the
    // spreads halve without remainder.
    const auto even = [](int32_t v) { return v % 2 == 1 ? v + 1 : v; };
    m_activeChannels = even(o.count("leActiveChannelsPerLine"));
    m_activeLines = even(o.count("leActiveLines"));
    m_lineSpacing = even(o.count("leLineSpacing"));
    m_width = o.number("leWidth") * 1000.0;
    m_height = o.number("leHeight") * 1000.0;
    m_v0Min = o.number("leV0_Min");
    m_shotDepth = o.number("leShotDepth");
    m_dynPercent = o.number("leDynPercent");
    m_dynDepth = o.number("leDynDepth");
    m_polarityFlips = o.number("lePolarityFlips");
    m_poissonWest = o.number("lePoissonWest");
    m_poissonEast = o.number("lePoissonEast");
    m_surfaceType = o.count("rad_surface");
    m_surfaceElev = o.number("leSurfaceElev");
    m_sineAmp = o.number("leSurfaceSineAmp");
    m_sineLength = o.number("leSurfaceSineLength");
    const double azimuth = o.number("leSurfaceSineAzimuth");
    const double change = o.number("leSurfaceElevChange");
    m_cliffEasting = o.number("leCliffEasting");
    m_v0kz = o.flag("v0kz");
    m_v0 = o.number("leV0");
    m_k = o.number("leK");
    // Must stay the same expression as in fastestWeathering(), from which the window of leV1 was
    // taken.
    m_v0Max = std::max(o.placed("leV0_Max"), o.number("leV0_Min") + 0.0001);
    m_v1 = o.placed("leV1");
    m_v2 = o.placed("leV2");
    m_v3 = o.placed("leV3");
    m_z1 = o.placed("leZ1");
    m_z2 = o.placed("leZ2");
    m_z3 = o.placed("leZ3");
    const double rotation = o.number("leRotate");
    const double shiftX = o.number("leShiftX"), shiftY = o.number("leShiftY");
    // A turn of none leaves every coordinate as it is, to the bit.
    m_cos = rotation == 0.0 ? 1.0 : std::cos(rotation * M_PI / 180.0);
    m_sin = rotation == 0.0 ? 0.0 : std::sin(rotation * M_PI / 180.0);
    m_shiftX = shiftX * 1000.0;
    m_shiftY = shiftY * 1000.0;
    // How the written coordinates are placed, in the description and the
    // SEG-Y text headers (two lines of at most 80 characters).
    const std::vector<std::string> placed = {
        format_c("Coordinates turned %.6g degrees counterclockwise about the survey origin,", rotation),
        format_c("then shifted %.1f m in X and %.1f m in Y", m_shiftX, m_shiftY)};
    const std::string placing = placed[0] + " " + placed[1];
    std::cout << "SyntheticExport::run() " << " digi " << m_digi << " chunks " << m_chunks << " noise " << m_noise
              << " channels " << m_activeChannels << " lines " << m_activeLines << " spacing " << m_lineSpacing
              << " azimuth " << azimuth << " change " << change << " V1 " << m_v1 << " V2 " << m_v2 << " V3 "
              << m_v3 << " Z1 " << m_z1 << " Z2 " << m_z2 << " Z3 " << m_z3 << std::endl;

    // Trace length, dictionary and gathers.
    m_samples = static_cast<int32_t>(3200.0 / m_digi + 0.5);
    m_trace.assign(static_cast<size_t>(m_samples), 0.0f);
    dictionary_make();
    SyntheticGather ppGather(m_samples, static_cast<float>(m_digi));
    SyntheticGather psGather(m_samples, static_cast<float>(m_digi));

    // Survey size.
    const SyntheticLayout layout(m_width, m_height, m_lineSpacing, m_activeLines, m_activeChannels, m_chunks);
    const int32_t perChunk = layout.perChunk;
    const int32_t shotLines = layout.shotLines;
    const int32_t recLines = layout.recLines;
    // From here on the size is the one built, not the one asked for. Poisson's ratio, the arrival
    // wavelet, the sine surface and the grid below depend on it, so this comes before all of them.
    m_width = layout.width;
    m_height = layout.height;
    m_numBinX = layout.numBinX;
    m_numBinY = layout.numBinY;
    std::cout << "SyntheticExport::run() " << " width " << m_width << " height " << m_height << " shot lines "
              << shotLines << " receiver lines " << recLines << " numBinX " << m_numBinX << " numBinY " << m_numBinY
              << std::endl;

    // Weathering velocity.
    const int32_t nx = 2 + static_cast<int32_t>(std::floor(m_width / 10.0));
    const int32_t ny = 2 + static_cast<int32_t>(std::floor(m_height / 10.0));
    // What the run holds at once, asked before any of it is made: the
    // weathering grid with the smoothing's two work copies, a table row,
    // look-up entry and memos per shot and station, the picks waiting for
    // their write and a shot gather per SEG-Y output.
    // The shots, stations and traces the loops below make.
    const SyntheticLayout::Counts made = layout.counts();
    const auto stations = static_cast<double>(made.stations);
    const auto shots = static_cast<double>(made.shots);
    const auto traces = static_cast<double>(made.traces);
    // Choice 2 writes both PP and PS files, the other nonzero choices PP alone.
    const double gathers = segy == 2 ? 2.0 : segy > 0 ? 1.0 : 0.0;
    // One more than the active lines because receiverLines() includes both ends. Edges are
    // ignored, so this is an upper figure.
    const double tracesPerShot = (m_activeLines + 1.0) * m_activeChannels;
    // Twelve bytes per pick, up to the size at which the loop below writes them out.
    const double picksHeld = std::min(static_cast<double>(kPicksHeldBytes), 12.0 * shots * tracesPerShot);
    JobEstimate estimate;
    estimate.what = format_c("%s: a survey of %.1f x %.1f km (%.0f shots, %.0f stations)", kClassName,
                             m_width / 1000.0, m_height / 1000.0, shots, stations);
    estimate.memoryBytes = 3.0 * 8.0 * nx * ny + kPointBytes * (stations + shots) + picksHeld +
                           gathers * tracesPerShot * Trace::memoryBytes(m_samples);
    // A pick of 12 bytes, a GLI line and a SEG-Y trace per output for each
    // trace, and the shot and station records.
    estimate.diskBytes = traces * (12.0 + (gli ? kGliTraceBytes : 0.0) + gathers * (240.0 + 4.0 * m_samples)) +
                         kPointBytes * (stations + shots) + gathers * 3600.0 * m_chunks;
    estimate.diskFolder = parent;
    estimate.units = traces;
    estimate.unitsMax = kMaxTraces;
    estimate.unitName = "traces";
    if (const std::string refusal = estimate_refusal(estimate); !refusal.empty()) {
        result_failed(refusal + "; nothing written");
        return;
    }
    // The folders the run makes go again with its temporaries when it does
    // not land, now or by the sweep after a kill.
    if (std::string why; !files.folder(survey, why)) {
        result_failed(std::string(kClassName) + ": " + why + "; nothing written");
        return;
    }
    // Every file of the survey is claimed before any of it is made: a name
    // that cannot take a file (a folder, a link, a FIFO or a device stands
    // there) or that another run writes refuses the run here, with the
    // earlier survey as it was, not after the work. They land in the order
    // claimed: the description, then each chunk's SEG-Y and GLI files, its
    // picks and last its geometry, which the binary import looks for.
    struct ChunkFiles {
        // Null for an output that was not asked for. The objects belong to `files`, and these
        // pointers are kept while further files are added to it, so files.add() must hand out
        // references that stay valid.
        PendingFile* gli = nullptr;
        PendingFile* ps = nullptr;
        PendingFile* pp = nullptr;
        PendingFile* picks = nullptr;
        PendingFile* shots = nullptr;
        PendingFile* stations = nullptr;
    };
    std::vector<ChunkFiles> chunkFiles(static_cast<size_t>(m_chunks));
    const auto chunkFolder = [&](int32_t L) {
        // One chunk writes into the survey's folder itself; more get folders of their own beside
        // it, e.g. "<name>_3".
        return m_chunks == 1 ? survey : survey.suffixed("_" + std::to_string(L));
    };
    // The SEG-Y files of a chunk: "seismic_pp.sgy" for one chunk,
    // "seismic_<L>_of_<chunks>_pp.sgy" for each of more.
    const auto segyName = [&](int32_t L, const char* kind) {
        return survey.child(m_chunks == 1 ? format_c("seismic_%s.sgy", kind)
                                          : format_c("seismic_%d_of_%d_%s.sgy", L, m_chunks, kind));
    };
    const auto claimed = [&](const RootPath& target) -> PendingFile* {
        PendingFile& file = files.add(target);
        return pending_accepted(file, std::string(kClassName) + ":") ? &file : nullptr;
    };
    PendingFile* const descriptionAt = claimed(survey.child("Description.file"));
    if (!descriptionAt) return;
    for (int32_t L = 1; L <= m_chunks; ++L) {
        const RootPath chunkPath = chunkFolder(L);
        // An earlier survey's files stay until the new ones take their names.
        if (std::string why; !files.folder(chunkPath, why)) {
            result_failed(std::string(kClassName) + ": " + why + "; nothing written");
            return;
        }
        ChunkFiles& c = chunkFiles[static_cast<size_t>(L - 1)];
        // The order of these conditions is the order of claiming, and so of landing. Evaluation
        // stops at the first refusal, and an output not asked for is skipped with its pointer left
        // null.
        if ((gli && !(c.gli = claimed(survey.suffixed("_" + std::to_string(L) + ".gli")))) ||
            (segy == 2 && !(c.ps = claimed(segyName(L, "psv")))) || (segy > 0 && !(c.pp = claimed(segyName(L, "pp")))) ||
            !(c.picks = claimed(chunkPath.child("pick.dat"))) || !(c.shots = claimed(chunkPath.child("shot.dat"))) ||
            !(c.stations = claimed(chunkPath.child("rec.dat"))))
            return;
    }
    // The survey's description: its size, what it holds and where its
    // coordinates are placed; it lands with the survey's files.
    {
        PendingFile& descriptionFile = *descriptionAt;
        auto description = std::make_shared<DataStore>();
        description->value_set("Survey", name);
        description->value_set(JobInfo::ClassName, kClassName);
        description->value_set_double("Width", m_width);
        description->value_set_double("Height", m_height);
        description->value_set_double("BinSize", 25.0);
        description->value_set_int64("Shots", made.shots);
        description->value_set_int64("Stations", made.stations);
        description->value_set_int64("Traces", made.traces);
        description->value_set_double("RotationDegrees", rotation);
        description->value_set_double("ShiftX", m_shiftX);
        description->value_set_double("ShiftY", m_shiftY);
        description->value_set("Placing", placing);
        // Saved under the temporary path, but a failure names the target, which is the name the
        // user knows.
        if (!save_check(fs.dataStore_save(descriptionFile.path(), description),
                        descriptionFile.target()))
            return;
    }
    m_v0Grid = std::make_shared<Array_Double_2D>(nx, ny);
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j)
            m_v0Grid->m_data[i][j] =
                (m_random.generateDouble() - 0.5) * 16.0 * (m_v0Max - m_v0Min) + (m_v0Max + m_v0Min) / 2.0;
    m_v0Grid->smooth(10);
    // Brings the velocities back between the limits, below leV1 as the delays require. The second
    // smoothing then evens out the kinks left where values were cut.
    m_v0Grid->clip(m_v0Min, m_v0Max);
    m_v0Grid->smooth(10);
    // Remembered values belong to the options and grid they were made with, so they go before new
    // ones are used.
    m_surfaceMemo.clear();
    m_v0Memo.clear();
    m_polarityMemo.clear();

    // Both counters run on through all chunks, so IDs do not repeat within a survey. As the
    // station map is made anew per chunk, a position reached from two chunks gets two IDs.
    int32_t shotID = 1000, stationID = 1000;
    // Raised at the start of each shot line, so the first one is 0.
    int32_t k = -1;
    m_ffid = 1;
    m_totalPicks = m_totalTraces = m_computed = 0;
    // Every file of every chunk is written under a temporary name (`files`,
    // claimed above), and all move to their own once the last chunk is whole;
    // a run that fails or is killed leaves no file that reads as a smaller
    // survey (the temporaries of a failed run go).
    PendingFile* gliFile = nullptr;
    PendingFile *ppFile = nullptr, *psFile = nullptr;
    std::shared_ptr<SegyExporter> ppExport, psExport;
    // An exporter that has failed shows it by no longer being open, so both signs are checked.
    // After construction there is no write result yet, and true is passed in its place.
    const auto segyWritten = [&](const std::shared_ptr<SegyExporter>& exporter, PendingFile* file, bool written) {
        if (written && exporter->isOpen()) return true;
        save_failed(file->target());
        return false;
    };
    Stopwatch clock;
    for (int32_t L = 1; L <= m_chunks; ++L) {
        const ChunkFiles& chunk = chunkFiles[static_cast<size_t>(L - 1)];
        auto picks = std::make_shared<Buffer>(1000000);
        ExportBinary_TC shotTable("Shot");
        ExportBinary_TC stationTable("Station");
        std::map<Key, int32_t> stationMap;

        if (gli) {
            gliFile = chunk.gli;
            std::cout << "SyntheticExport::run() gliFileName " << gliFile->target().text() << std::endl;
        }
        if (segy == 2) {
            psExport.reset();
            psFile = chunk.ps;
            psExport = std::make_shared<SegyExporter>(m_dictionary, psFile->path(), m_samples,
                                                      static_cast<float>(m_digi), placed);
            if (!segyWritten(psExport, psFile, true)) return;
        }
        if (segy > 0) {
            ppExport.reset();
            ppFile = chunk.pp;
            ppExport = std::make_shared<SegyExporter>(m_dictionary, ppFile->path(), m_samples,
                                                      static_cast<float>(m_digi), placed);
            if (!segyWritten(ppExport, ppFile, true)) return;
        }
        PendingFile& picksFile = *chunk.picks;
        const RootPath& picksAt = picksFile.path();

        for (int32_t line = 0; line < perChunk; ++line) {
            ++k;
            const double percent = static_cast<double>(k) * 100.0 / shotLines;
            setPercent(percent);
            std::cout << "SyntheticExport::run() ShotLineIndex = " << k << " of " << shotLines << " seconds "
                      << clock.elapsed_sec() << " totalTraces " << m_totalPicks << " ShotBixX "
                      << k * m_lineSpacing << " percent " << percent << std::endl;
            m_shotXBin = k * m_lineSpacing;
            m_shotX = m_shotXBin * 25.0 + 12.5;
            const auto [xLo, xHi] = layout.receiverXBins(k);
            // Bin numbers serve as loop counters in member fields because add_trace() reads them
            // for the headers. Shots stand two bins, 50 m, apart, as SyntheticLayout::counts()
            // assumes.
            for (m_shotYBin = 0; m_shotYBin < m_numBinY; m_shotYBin += 2) {
                m_shotY = m_shotYBin * 25.0 + 12.5;
                place(m_shotX, m_shotY, m_shotEasting, m_shotNorthing);
                for (int s = 0; s < 3; ++s) {
                    const double distance = 600.0 + m_random.bounded(1200);
                    // A whole number of radians; cosine and sine wrap it round the circle, so the
                    // points lie in any direction, 600 m or more from the shot.
                    const double a = m_random.bounded(1200);
                    m_scatterX[s] = m_shotX + std::cos(a) * distance;
                    m_scatterY[s] = m_shotY + std::sin(a) * distance;
                }
                // The arrival wavelet has to come second, as the later call sets the noise
                // reference.
                make_wavelet(true, m_shotX);
                make_wavelet(false, m_shotX);
                compute_shot();
                if (gli && !gliFile->append(format_c("shot %d %f %f %f 0 0\n", shotID, m_shotEasting + 10000.0,
                                                     m_shotNorthing + 10000.0, m_shotElevation))) {
                    save_failed(gliFile->target());
                    return;
                }
                shotTable.add(shotID, m_shotXBin, m_shotYBin, 1, m_shotEasting, m_shotNorthing, m_shotElevation,
                              m_shotDepth);

                const auto [rLo, rHi] = layout.receiverLines(m_shotYBin);
                for (int32_t r = rLo; r <= rHi; ++r) {
                    m_recYBin = r * m_lineSpacing;
                    for (m_recXBin = xLo; m_recXBin <= xHi; m_recXBin += 2) {
                        // Receivers sit 12.5 m below their bin's coordinate and shots 12.5 m
                        // above. As all bins used are even, the two do not coincide: with both in
                        // X bin 24 the shot is at 612.5 and the receiver at 587.5, so the offset
                        // is at least 25 m each way.
                        m_recX = m_recXBin * 25.0 - 12.5;
                        m_recY = m_recYBin * 25.0 - 12.5;
                        place(m_recX, m_recY, m_recEasting, m_recNorthing);
                        compute();
                        ++m_totalPicks;
                        const Key station{m_recYBin, m_recXBin};
                        auto found = stationMap.find(station);
                        if (found == stationMap.end()) {
                            // The ID is used up only for a new position, and the station's single
                            // table row is written at that moment; later shots of the chunk find
                            // the ID in the map.
                            found = stationMap.emplace(station, stationID++).first;
                            stationTable.add(found->second, m_recYBin, m_recXBin, 1, m_recEasting, m_recNorthing,
                                             m_recElevation, 0.0);
                        }
                        // One record is 12 bytes: shot ID, station ID and the P pick in
                        // milliseconds as a float. kPicksHeldBytes bounds the buffer, checked
                        // after each record, so it is passed by one record at most.
                        picks->putInt32(shotID);
                        picks->putInt32(found->second);
                        picks->putFloat(static_cast<float>(m_pickP));
                        if (picks->position() > kPicksHeldBytes && !flush_picks(picks, picksAt)) {
                            save_failed(picksFile.target());
                            return;
                        }
                        if (segy > 0) add_trace(*ppGather.gather, ppGather.slots, m_pickP, m_timesP, true);
                        // Uses the same compute() result with the S times. Its noise is drawn
                        // after that of the PP trace, so writing PS as well changes the random
                        // values that follow.
                        if (segy == 2) add_trace(*psGather.gather, psGather.slots, m_pickS, m_timesS, false);
                        if (gli && !gliFile->append(format_c("trace %d %f %f %f %f\n", found->second,
                                                             m_recEasting + 10000.0, m_recNorthing + 10000.0,
                                                             m_recElevation, m_pickP))) {
                            save_failed(gliFile->target());
                            return;
                        }
                    }
                }
                ++shotID;
                if (segy > 0) {
                    if (!segyWritten(ppExport, ppFile, ppExport->appendEnsemble(ppGather.gather, false))) return;
                    // The gather is reused for the next shot: without clearing, each ensemble
                    // would hold the traces of the shots before it. Its header slots stay in use.
                    ppGather.gather->clearTraces();
                }
                if (segy == 2) {
                    if (!segyWritten(psExport, psFile, psExport->appendEnsemble(psGather.gather, false))) return;
                    psGather.gather->clearTraces();
                }
                ++m_ffid;
            }
        }
        // The rest below the threshold; skipped when the last pick happened to trigger a write.
        if (picks->position() > 0 && !flush_picks(picks, picksAt)) {
            save_failed(picksFile.target());
            return;
        }
        // The chunk is whole: its files wait for the others'.
        ppExport.reset();
        psExport.reset();
        if (gliFile && !save_check(gliFile->finish(), gliFile->target())) return;
        ppFile = psFile = gliFile = nullptr;
        PendingFile& shotFile = *chunk.shots;
        PendingFile& recFile = *chunk.stations;
        // Written whole at the end of the chunk, since stations are still being added up to its
        // last shot.
        if (!save_check(fs.buffer_save_file(shotFile.path(), shotTable.to_buffer(), true), shotFile.target()) ||
            !save_check(fs.buffer_save_file(recFile.path(), stationTable.to_buffer(), true), recFile.target()))
            return;
    }
    RootPath failed;
    if (!save_check(files.commit(failed), failed)) return;
    std::cout << "SyntheticExport::run() totalTraces " << m_totalPicks << std::endl;
    result_success();
}

}  // namespace Tarnwick
