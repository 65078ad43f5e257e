/*
 * Makes synthetic 2-D survey lines at random places and writes each as a text file of shots and
 * first-arrival picks, with a SEG-Y file beside it on request. The run settles options, size
 * estimate and file claims first, then draws line positions until enough are accepted. For each
 * shot-receiver pair within the maximum offset it computes four arrival times from the surface
 * elevations at both ends and takes the earliest as the pick. Traces gather in memory per line:
 * segy_start prepares the gather and exporter, segy_flush empties the gather into the file. The
 * surface depends on members that the run sets before its first line.
 */
#include "data/Job/Import/syntheticexport_2d.h"

#include "data/Gather/gather.h"
#include "data/Job/jobestimate.h"
#include "data/Job/joboptions.h"
#include "data/Seismic/segydictionary.h"
#include "data/Seismic/segyexporter.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/pendingfile.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <iostream>
#include <limits>
#include <mutex>
#include <vector>

namespace Tarnwick {

namespace {

// Delay time per metre of a layer of velocity b for a wave refracted along a layer of velocity a,
// in s/m: the cosine of the critical angle divided by b. It needs a > b > 0, or the root is not a
// number; the velocity windows of the options keep that. For a = 1500 and b = 1000 it gives
// 0.000745, so 70 m of the layer delay the wave by about 52 ms.
double q(double a, double b) { return std::sqrt(a * a - b * b) / (a * b); }

// One trace header value: the table and column that name it in the gather, and the byte offset,
// counted from 0, and type it has in the SEG-Y trace header.
struct Entry {
    const char* table;
    const char* column;
    int32_t offset;
    int32_t type;
};
// Trace code, pick, then shot and station positions, line and point.
const Entry kEntries[12] = {
    {"Trace", "TraceCode", 28, SegyType::Int16},   {"Trace", "Pick_User", 232, SegyType::Int32},
    {"Shot", "Easting", 72, SegyType::Int32},      {"Shot", "Northing", 76, SegyType::Int32},
    {"Shot", "Elevation", 44, SegyType::Int32},    {"Shot", "LineNumber", 180, SegyType::Int32},
    {"Shot", "PointNumber", 184, SegyType::Int32}, {"Station", "Easting", 80, SegyType::Int32},
    {"Station", "Northing", 84, SegyType::Int32},  {"Station", "Elevation", 40, SegyType::Int32},
    {"Station", "LineNumber", 200, SegyType::Int32}, {"Station", "PointNumber", 204, SegyType::Int32},
};
// Runs parallel to kEntries, and m_slots takes the same order, so an entry added or moved must
// change here, in kEntries and in the setHeader calls of the run together. Positions and
// elevations are doubles in the gather although their file type is Int32.
const int32_t kGatherTypes[12] = {ColumnType::Int16,  ColumnType::Int32,  ColumnType::Double, ColumnType::Double,
                                  ColumnType::Double, ColumnType::Int32,  ColumnType::Int32,  ColumnType::Double,
                                  ColumnType::Double, ColumnType::Double, ColumnType::Int32,  ColumnType::Int32};

// The system's random device; the clock where it cannot be opened.
uint32_t deviceSeed()
{
    // The device is made on the first call and kept. If making it throws, the static stays unmade
    // and the next call tries again, so the clock stands in one call at a time.
    try {
        static std::random_device device;
        return device();
    } catch (const std::exception&) {
        return static_cast<uint32_t>(Stopwatch::now());
    }
}

// The window of a layer's velocity, 100 to 2000 faster than the layer
// above it, and of a refractor, 10 to `depth` below the one above it.
JobOption::Window faster(const JobOptions& declared, DataStore& record, const char* above)
{
    // The numbers are added to the value of the option above: default, lowest, highest. With leV0
    // at 1000, leV1 defaults to 1500 and may run from 1100 to 3000.
    return declared.windowFrom(record, above, 500.0, 100.0, 2000.0);
}
JobOption::Window below(const JobOptions& declared, DataStore& record, const char* above, double depth)
{
    // Depth is passed as a positive distance and negated here, since elevations fall downwards.
    // With leZ1 at 1430 and a depth of 800, leZ2 defaults to 1410 and may run from 630 to 1420.
    return declared.windowFrom(record, above, -20.0, -depth, -10.0);
}

}  // namespace

const JobOptions& SyntheticExport_2D::declaredOptions()
{
    // Built once, on the first call. The spans of the derived options follow from the limits of
    // the options above them, so changing one limit means changing those below it: leV0 from 200
    // to 4000 gives leV1 from 200 + 100 to 4000 + 2000, and so on down to leV3.
    static const JobOptions options{
        JobOption::count("leLineLength", 20, 4, 500),
        JobOption::number("leMaxOffset", 5000.0, 200.0, 15000.0),
        JobOption::number("leShotSpacing", 10.0, 1.0, 500.0),
        JobOption::number("leRecSpacing", 10.0, 1.0, 500.0),
        JobOption::count("leWidth", 5, 2, 1000),
        JobOption::count("leHeight", 5, 2, 1000),
        JobOption::number("leSurfaceElev", 1500.0, 0.0, 10000.0),
        JobOption::number("leSurfaceSineAmp", 50.0, 0.0, 500.0),
        JobOption::number("leSurfaceSineLength", 1500.0, 100.0, 10000.0),
        JobOption::number("leV0", 1000.0, 200.0, 4000.0),
        // Each layer is 100 to 2000 faster than the one above it, and each
        // refractor 10 to 400, 800 and 2000 below the one above it (the
        // first below the lowest surface point): the whole spans here, and
        // a value outside its own window is refused naming the option it
        // hangs on.
        JobOption::derivedNumber("leV1", 300.0, 6000.0).placedBy([](const JobOptions& d, DataStore& o) {
            return faster(d, o, "leV0");
        }),
        JobOption::derivedNumber("leV2", 400.0, 8000.0).placedBy([](const JobOptions& d, DataStore& o) {
            return faster(d, o, "leV1");
        }),
        JobOption::derivedNumber("leV3", 500.0, 10000.0).placedBy([](const JobOptions& d, DataStore& o) {
            return faster(d, o, "leV2");
        }),
        JobOption::derivedNumber("leZ1", -900.0, 9990.0).placedBy([](const JobOptions& d, DataStore& o) {
            // The lowest elevation that surface() can return, because it clamps there. Keeping
            // leZ1 at least 10 m lower gives the top layer a positive thickness under every shot
            // and receiver. The defaults give 1500 - 50 = 1450, so leZ1 defaults to 1430 within
            // 1050 to 1440.
            const double top = d.number(o, "leSurfaceElev") - d.number(o, "leSurfaceSineAmp");
            return JobOption::Window{top - 20.0, top - 400.0, top - 10.0,
                                     "\"leSurfaceElev\" less \"leSurfaceSineAmp\"", top};
        }),
        JobOption::derivedNumber("leZ2", -1700.0, 9980.0).placedBy([](const JobOptions& d, DataStore& o) {
            return below(d, o, "leZ1", 800.0);
        }),
        JobOption::derivedNumber("leZ3", -3700.0, 9970.0).placedBy([](const JobOptions& d, DataStore& o) {
            return below(d, o, "leZ2", 2000.0);
        }),
        JobOption::number("leLineOrientation", 90.0, -360.0, 360.0),
        JobOption::count("leCountGLI", 20, 1, 2000),
        // The folder the survey is written in, and the survey's name in it.
        JobOption::path("fs", true).existing().writtenAt(true),
        JobOption::name("leName", true),
        JobOption::flag("chkSegy", false),
        JobOption::flag("chk_orthogonal", false),
    };
    return options;
}

// The placement and noise generators both take their seeds through m_seedSource, so a source that
// repeats its values makes the run repeat its survey.
SyntheticExport_2D::SyntheticExport_2D() : m_seedSource(&deviceSeed) {}

SyntheticExport_2D::~SyntheticExport_2D() = default;

double SyntheticExport_2D::uniform(std::mt19937& g)
{
    // Builds a 53-bit integer from two 32-bit draws, 21 bits of the first below all 32 of the
    // second, and scales it into 0 up to but not including 1. The separate statements fix which
    // draw comes first, and the 64-bit type keeps the shift from losing bits.
    const uint64_t a = g();
    const uint64_t b = g();
    return static_cast<double>((b << 21) + (a >> 11)) * 0x1.0p-53;
}

double SyntheticExport_2D::surface(double x, double y) const
{
    // Adds three circular waves of length m_l, 2 m_l and 3 m_l, centred at x = -e and y = -e/2,
    // e/2 and 3e/2. Their sum reaches at most 3 either way, so half the amplitude times it could
    // reach 1.5 m_a; the clamp holds the surface within m_a of m_e. The same point gives the same
    // elevation for a shot and a receiver.
    const double e = std::max(m_width, m_height);
    double sum = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double dx = x + e, dy = y - ((i - 1) * e + e / 2.0);
        sum += std::sin(6.28318 * std::sqrt(dx * dx + dy * dy) / ((i + 1) * m_l));
    }
    return std::min(m_e + m_a, std::max(m_e - m_a, m_e + m_a / 2.0 * sum));
}

void SyntheticExport_2D::segy_start(PendingFile& file)
{
    // Each line starts with a new gather, so the header slots are looked up again here; slots of
    // an earlier gather must not be reused. The 4.0 is the sample interval in ms and must agree
    // with the 0.004 s step with which the run computes samples.
    m_gather = std::make_shared<Gather>(nullptr, nullptr, 0.0f, 4.0f, kSamples);
    {
        std::lock_guard<std::recursive_mutex> lock(m_gather->m_mutex);
        for (int s = 0; s < 12; ++s) m_slots[s] = m_gather->headerIndexAdd(kEntries[s].table, kEntries[s].column, kGatherTypes[s]);
    }
    m_dictionary = std::make_shared<SegyDictionary>();
    for (const Entry& e : kEntries) m_dictionary->addEntry(e.table, e.column, e.offset, e.type, e.type, 1, 0);
    m_tracesInFile = 0;
    m_exporter.reset();
    m_segyFile = &file;
    m_exporter =
        std::make_shared<SegyExporter>(m_dictionary, m_segyFile->path(), kSamples, 4.0f, std::vector<std::string>{});
    // A file that did not open is only marked as failed; the shot loop sees the mark before its
    // first shot, and the check at the end of the line ends the run.
    if (!m_exporter->isOpen()) m_segyFile->fail();
}

void SyntheticExport_2D::segy_flush(bool timed)
{
    // An empty gather makes this do nothing, so the call at the end of a line is harmless when the
    // last traces have just gone out.
    if (!m_gather || m_gather->traceCount() == 0) return;
    if (!m_segyFile->ok()) return;
    if (timed)
        std::cout << "SyntheticExport_2D::run() Time to create data" << ", millisec = "
                  << m_stopwatch.elapsed_millisec(true) << std::endl;
    // Taken before the gather is cleared, since the count of traces in the file needs it
    // afterwards.
    const int32_t n = m_gather->traceCount();
    if (!m_exporter->appendEnsemble(m_gather, false)) m_segyFile->fail();
    if (timed)
        std::cout << "SyntheticExport_2D::run() Time to save data" << ", millisec = "
                  << m_stopwatch.elapsed_millisec(true) << std::endl;
    m_tracesInFile += n;
    m_gather->clearTraces();
}

void SyntheticExport_2D::run()
{
    const JobRecord o = record(declaredOptions());
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string parent = o.text("fs");
    const std::string name = o.text("leName");
    // The survey's folder is grown from it a checked name at a time (below
    // a data root each component is checked, and a user's folder is taken
    // as it stands).
    const RootPath parentFolder = VelmoraAppData::root_path_of(parent);
    if (!fs.dir_exists(parentFolder)) {
        std::cout << "SyntheticExport_2D::run() bad path " << parent << std::endl;
        result_failed(std::string(kClassName) + ": no folder \"" + parent + "\"");
        return;
    }
    // A one-character name is refused here, ahead of the general name check, which handles the
    // rest, the empty name included.
    if (const std::string why = name.size() == 1 ? "Names here take two characters or more" : path_name_refusal(name);
        !why.empty()) {
        std::cout << "SyntheticExport_2D::run() bad name" << std::endl;
        result_failed(std::string(kClassName) + ": refused root name \"" + name_printable(name) + "\": " + why);
        return;
    }
    setJobName("Synthetic 2D");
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

    const bool segy = o.flag("chkSegy");
    const double lineLength = o.count("leLineLength") * 1000.0;
    const double maxOffset = o.number("leMaxOffset");
    const double shotSpacing = o.number("leShotSpacing");
    const double recSpacing = o.number("leRecSpacing");
    m_width = o.count("leWidth") * 1000.0;
    m_height = o.count("leHeight") * 1000.0;
    m_e = o.number("leSurfaceElev");
    m_a = o.number("leSurfaceSineAmp");
    m_l = o.number("leSurfaceSineLength");
    const double v0 = o.number("leV0");
    // placed() holds each value to the window that hangs on the option above it. The later
    // arithmetic relies on this: velocities rise with depth, so q stays real, and each refractor
    // lies at least 10 m below the one above.
    const double v1 = o.placed("leV1");
    const double v2 = o.placed("leV2");
    const double v3 = o.placed("leV3");
    const double z1 = o.placed("leZ1");
    const double z2 = o.placed("leZ2");
    const double z3 = o.placed("leZ3");
    double orientation = o.number("leLineOrientation");
    const bool orthogonal = o.flag("chk_orthogonal");
    const int32_t lineCount = o.count("leCountGLI");

    // Makes room for a line to fit at a random place and direction: a 20 km line in a 5 km wide
    // area raises the width to 30 km. This must come before any call of surface(), whose wave
    // centres depend on both sizes.
    m_width = std::max(m_width, 1.5 * lineLength);
    m_height = std::max(m_height, 1.5 * lineLength);
    const int32_t shots = static_cast<int32_t>(lineLength / shotSpacing);
    const int32_t receivers = static_cast<int32_t>(lineLength / recSpacing);
    // Asked before any line is made: a line's traces wait in the gather
    // until more than kFlushTraces are there; every shot is tried with every
    // receiver of its line, and those within the offset are written, a GLI
    // line each and a SEG-Y trace with SEG-Y.
    const double reach = std::min<double>(receivers, 2.0 * maxOffset / recSpacing + 2.0);
    const double traces = static_cast<double>(lineCount) * shots * reach;
    JobEstimate estimate;
    estimate.what = format_c("%s: lines of %d shots and %d receivers", kClassName, shots, receivers);
    // The gather is flushed once it holds more than kFlushTraces, so one trace above that is its
    // peak, unless a whole line has fewer.
    estimate.memoryBytes =
        segy ? std::min(kFlushTraces + 1.0, static_cast<double>(shots) * reach) * Trace::memoryBytes(kSamples) : 0.0;
    // A SEG-Y trace takes a 240-byte header and 4 bytes per sample. The last term is the shot
    // records of the text files.
    estimate.diskBytes = traces * (kGliTraceBytes + (segy ? 240.0 + 4.0 * kSamples : 0.0)) +
                         static_cast<double>(lineCount) * shots * kGliTraceBytes;
    estimate.diskFolder = parent;
    // Counts pairs beyond the offset too, because the loops visit them before skipping them: 20 *
    // 2000 * 2000 = 80 million with the defaults.
    estimate.units = static_cast<double>(lineCount) * shots * receivers;
    estimate.unitsMax = kMaxPairs;
    estimate.unitName = "shot-receiver pairs";
    if (const std::string refusal = estimate_refusal(estimate); !refusal.empty()) {
        result_failed(refusal + "; nothing written");
        return;
    }
    // The folder goes again with the temporaries when the run does not land.
    if (std::string why; !files.folder(survey, why)) {
        result_failed(std::string(kClassName) + ": " + why + "; nothing written");
        return;
    }
    // Every line's files ("seismic_<n>.sgy" from 1, "line_<n>.gli" from 0)
    // are claimed before any work: a name that cannot take a file (a folder,
    // link, FIFO or device there, or another run writing it) refuses the run
    // here, naming it, with the earlier survey as it was.
    std::vector<std::pair<PendingFile*, PendingFile*>> lineFiles;  // SEG-Y (or none), GLI
    for (int32_t line = 0; line < lineCount; ++line) {
        const auto claimed = [&](const std::string& name) -> PendingFile* {
            PendingFile& file = files.add(survey.child(name));
            return pending_accepted(file, std::string(kClassName) + ":") ? &file : nullptr;
        };
        PendingFile* seismic = segy ? claimed("seismic_" + std::to_string(line + 1) + ".sgy") : nullptr;
        if (segy && !seismic) return;
        PendingFile* gliFile = claimed("line_" + std::to_string(line) + ".gli");
        if (!gliFile) return;
        // These pointers are used after many more files have been added, so the code relies on
        // PendingFiles keeping its files at fixed addresses.
        lineFiles.emplace_back(seismic, gliFile);
    }
    std::cout << "SyntheticExport_2D::run() orientation = " << orientation << std::endl;
    // Folds the angle into 0 to 360 degrees; fmod keeps the sign, so the loop after it lifts
    // negative ones: -90 becomes 270. From the conversion below onwards the variable is in
    // radians, counterclockwise from the X axis.
    if (orientation > 360.0 || orientation < 0.0) orientation = std::fmod(orientation, 360.0);
    while (orientation < 0.0) orientation += 360.0;
    std::cout << "SyntheticExport_2D::run() orientation = " << orientation << std::endl;
    orientation *= 3.1415926 / 180.0;
    std::cout << "SyntheticExport_2D::run() orientation = " << orientation << std::endl;

    const double h1 = z1 - z2, h2 = z2 - z3;
    // Delay times in seconds under one surface point, for the waves along the three refractors:
    // each sums the layers above its refractor, thickness times q. With the default velocities and
    // refractors and an elevation of 1500, h0 is 70 m and the delays are about 0.052, 0.069 and
    // 0.081 s.
    const auto delays = [&](double elevation, double* d) {
        const double h0 = elevation - z1;
        d[0] = q(v1, v0) * h0;
        d[1] = q(v2, v1) * h1 + q(v2, v0) * h0;
        d[2] = q(v3, v2) * h2 + q(v3, v1) * h1 + q(v3, v0) * h0;
    };

    // Seeded before any noise generator and used for placing alone, so the noise draws do not
    // shift the positions of the lines.
    std::mt19937 placement(m_seedSource());
    std::vector<float> samples(kSamples);
    Array_Float_1D smoothing(kSamples);
    // The square of pi times 18 Hz, the peak frequency of the Ricker wavelet added to the traces
    // below. The wavelet first crosses zero about 12.5 ms from its centre.
    const double a = (3.14159 * 18.0) * (3.14159 * 18.0);
    m_totalTraces = 0;
    m_azimuths.clear();
    int32_t accepted = 0;
    int64_t attempts = 0;
    // Every line's files are written under temporary names, and all move to
    // their own once the last line is whole.
    while (accepted < lineCount) {
        ++attempts;
        const double sx = uniform(placement) * m_width;
        const double sy = uniform(placement) * m_height;
        // Drawn in orthogonal mode as well, where it goes unused, so every attempt spends it; the
        // choice between the two directions takes a further draw.
        const double u3 = uniform(placement);
        // Uses the count before it is raised, so rejected attempts leave no gaps: the lines are
        // 1000000, 2000000 and so on. The largest, 2000 lines, with point numbers added, still
        // fits in 32 bits, and points stay below one million, so labels of different lines do not
        // meet.
        const double base = 1000000.0 * (accepted + 1);
        double azimuth;
        if (orthogonal) {
            const double u4 = uniform(placement);
            azimuth = orientation + (u4 > 0.5 ? 1.5707963 : 0.0);
        } else {
            azimuth = u3 * 6.2831852;
        }
        const double ca = std::cos(azimuth), sa = std::sin(azimuth);
        const double ex = sx + lineLength * ca, ey = sy + lineLength * sa;
        std::cout << "SyntheticExport_2D::run() " << " lines " << accepted << " attempts " << attempts << " width "
                  << m_width << " height " << m_height << " end " << ex << " " << ey << std::endl;
        // The start lies in the area by the way it is drawn, so testing the end is enough to keep
        // the whole straight line inside. A single line is taken at the first attempt, even where
        // it leaves the area.
        if (lineCount != 1 && !(ex > 0.0 && ex < m_width && ey > 0.0 && ey < m_height)) continue;

        const int32_t lineIndex = accepted++;
        m_azimuths.push_back(azimuth);
        std::cout << "SyntheticExport_2D::run() az = " << azimuth << std::endl;
        if (segy) segy_start(*lineFiles[static_cast<size_t>(lineIndex)].first);
        PendingFile& gli = *lineFiles[static_cast<size_t>(lineIndex)].second;
        const auto write = [&](const std::string& text) { gli.append(text); };
        const auto lineNumber = static_cast<int32_t>(base);
        for (int32_t i = 0; i < shots; ++i) {
            // A write that failed ends the line; its commit says so.
            if (!gli.ok() || (segy && !m_segyFile->ok())) break;
            // Shots sit 0.33 of a spacing into their interval and receivers 0.5, so equal spacings
            // keep them apart: at 10 m, shots at 3.3 and 13.3 and receivers at 5 and 15, at least
            // 1.7 m from each other.
            const double along = i * shotSpacing + 0.33 * shotSpacing;
            const double x = sx + along * ca, y = sy + along * sa;
            const double es = surface(x, y);
            double shotDelay[3];
            delays(es, shotDelay);
            if (lineIndex == 0 && i % 100 == 0)
                std::cout << "SyntheticExport_2D::run() " << " k " << i << " rad " << azimuth << " ShotX " << x
                          << " ShotY " << y << std::endl;
            write(format_c("shot %d %f %f %f 0 0\n", lineNumber + 1000 + i, x, y, es));
            for (int32_t j = 0; j < receivers; ++j) {
                const double at = j * recSpacing + 0.5 * recSpacing;
                const double rx = sx + at * ca, ry = sy + at * sa;
                if (lineIndex == 0 && i == 0 && j % 100 == 0)
                    std::cout << "SyntheticExport_2D::run() " << " m " << j << " rad " << azimuth << " RecX " << rx
                              << " RecY " << ry << std::endl;
                const double d = std::hypot(rx - x, ry - y);
                // Skips the pair for both files before the costlier surface and delay work. The
                // total below therefore counts pairs within the offset, with or without SEG-Y.
                if (d > maxOffset) continue;
                ++m_totalTraces;
                const double er = surface(rx, ry);
                double recDelay[3];
                delays(er, recDelay);
                // The direct wave, then the three refracted ones, in seconds. At d = 1000 with the
                // default layers and both ends at 1500 they are 1.000, 0.771, 0.639 and 0.562, so
                // the pick is about 562 ms along the deepest refractor. Near the shot the direct
                // wave wins, as it has no delays.
                const double times[4] = {d / v0, d / v1 + shotDelay[0] + recDelay[0],
                                         d / v2 + shotDelay[1] + recDelay[1], d / v3 + shotDelay[2] + recDelay[2]};
                const double pick = *std::min_element(times, times + 4) * 1000.0;
                if (segy) {
                    std::mt19937 noise(m_seedSource());
                    for (int32_t s = 0; s < kSamples; ++s)
                        smoothing.m_data[s] = static_cast<float>(uniform(noise) * 8.0 - 4.0);
                    // Smoothed before the arrivals are added, so that the wavelets keep their
                    // shape.
                    smoothing.smooth3();
                    for (int32_t s = 0; s < kSamples; ++s) {
                        double v = smoothing.m_data[s];
                        for (double t : times) {
                            const double tau = 0.004 * s - t;
                            // Each arrival peaks at 4.0 on its time, the same size as the largest
                            // raw noise value. All four are added, not just the picked one.
                            v += 4.0 * (1.0 - 2.0 * a * tau * tau) * std::exp(-a * tau * tau);
                        }
                        samples[static_cast<size_t>(s)] = static_cast<float>(v);
                    }
                    auto trace = m_gather->newTrace();
                    // The sample buffer is refilled for the next pair while this trace still waits
                    // in the gather, so the trace must hold its own copy.
                    trace->setSamples(kSamples, samples.data(), true);
                    trace->setHeader(m_slots[0], 1);
                    // Rounded to whole milliseconds here, while the text file keeps the fraction:
                    // 561.65 becomes 562.
                    trace->setHeader(m_slots[1], static_cast<int32_t>(pick + 0.5));
                    // Trace headers carry X and Y raised by 100000 m, for shots and receivers
                    // alike; the text file has them without it, so matching the two files must
                    // allow for the difference.
                    trace->setHeader(m_slots[2], x + 100000.0);
                    trace->setHeader(m_slots[3], y + 100000.0);
                    trace->setHeader(m_slots[4], es);
                    trace->setHeader(m_slots[5], lineNumber);
                    trace->setHeader(m_slots[6], 1000 + i);
                    trace->setHeader(m_slots[7], rx + 100000.0);
                    trace->setHeader(m_slots[8], ry + 100000.0);
                    trace->setHeader(m_slots[9], er);
                    trace->setHeader(m_slots[10], lineNumber);
                    trace->setHeader(m_slots[11], 1000 + j);
                    if (m_gather->traceCount() > kFlushTraces) segy_flush(false);
                }
                write(format_c("trace %d %f %f %f %f\n", lineNumber + 1000 + j, rx, ry, er, pick));
            }
            if (lineIndex == 0)
                std::cout << "SyntheticExport_2D::run() " << " k " << i << " num_shots " << shots << " total_traces "
                          << m_totalTraces << " m_num_traces_in_file " << m_tracesInFile << std::endl;
        }
        if (segy) {
            segy_flush(true);
            // The exporter is let go after the last flush and before the file is checked, so it no
            // longer holds the file when the next line starts or the names are committed.
            m_exporter.reset();
            if (!save_check(m_segyFile->ok(), m_segyFile->target())) return;
        }
        if (!save_check(gli.finish(), gli.target())) return;
    }
    // The commit fills this with the path it could not put in place, so that the failure can name
    // it. Success is recorded after that step alone.
    RootPath failed;
    if (!save_check(files.commit(failed), failed)) return;
    result_success();
}

}  // namespace Tarnwick
