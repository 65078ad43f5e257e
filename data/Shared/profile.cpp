/*
 * Builds a 2-D section by collecting resampled seismic traces in bins along a path and writing
 * them to disk. A bin preparation fills `m_bins` and saves the path. The keyed gather assignments
 * then look bins up in `m_binMap`, so that map has to be built between the two, while the radius
 * assignment searches `m_bins` directly. An accepted trace passes through the one work array
 * `m_work`, which the bin compresses to 16 bits before the next trace overwrites it. Saving
 * serialises what the bins hold by then.
 */
#include "data/Shared/profile.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/arrayinterpolator1d.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {

const char* kSource = "data/Shared/profile";

// int(v + 0.5) cut toward zero, or false when that lies outside the int range.
bool nearestIndex(double v, int32_t& index)
{
    // For 12.6 the sum is 13.1 and the index 13. The range test comes before the cast because
    // converting a double outside the int32 range is undefined, and its negated form also turns
    // away NaN, for which both comparisons are false.
    const double f = v + 0.5;
    if (!(f > -2e9 && f < 2e9)) return false;
    index = static_cast<int32_t>(f);
    return true;
}

}  // namespace

// ============================================================================
// Profile_Trace, Profile_Bin
// ============================================================================

Profile_Trace::Profile_Trace(int32_t shot, int32_t station, const std::shared_ptr<Array_Float_1D>& values)
    : shotID(shot), stationID(station)
{
    // A null array gives an empty sample record and leaves `scale` at 1, so the trace can still be
    // saved.
    const uint64_t n = values ? values->length : 0;
    samples = std::make_shared<Array_I16_1D>(n);
    if (!values) return;
    const float peak = std::max(-values->min(), values->max());
    // With a peak of 2 the factor is 15500: a sample of -1 is stored as -15500 and `scale` becomes
    // 1 / 15500, which restores it. The 1e-11 keeps the division finite for a trace of zeros.
    const float factor = 31000.0f / (peak + 1e-11f);
    const uint64_t count = std::min(n, samples->length);
    for (uint64_t k = 0; k < count; ++k) {
        const float v = values->m_data[k] * factor;
        // Samples that are not numbers are kept as 0.
        samples->m_data[k] = std::isfinite(v) ? static_cast<int16_t>(std::clamp(v, -32767.0f, 32767.0f)) : 0;
    }
    scale = 1.0f / factor;
}

// Compresses the samples into a record of the bin's own, which is why `Profile` can pass the same
// work array for trace after trace.
void Profile_Bin::trace_add(int32_t shotID, int32_t stationID, const std::shared_ptr<Array_Float_1D>& samples)
{
    traces.push_back(std::make_shared<Profile_Trace>(shotID, stationID, samples));
}

// ============================================================================
// Profile
// ============================================================================

Profile::Profile(const std::string& name, const RootPath& folder, int32_t samplesPerTrace, float sampleInterval,
                 float time0)
    : m_name(name),
      m_path(folder),
      m_samplesPerTrace(samplesPerTrace),
      m_sampleInterval(sampleInterval),
      m_time0(time0),
      m_interpolator(std::make_unique<CubicArrayInterpolator1D>())
{
    m_stacksPath = folder.child("Stacks");
    m_binsPath = folder.child("bins.data");
    m_pathPath = folder.child("path.csv");
    m_optionsPath = folder.child("options.store");
    VelmoraFileSystem& files = VelmoraFileSystem::instance();
    // The stacks built along the profile later find a missing folder in
    // their own saves.
    if (!files.dir_exists(m_stacksPath)) static_cast<void>(files.dir_create(m_stacksPath));
    m_options = std::make_shared<DataStore>();
    m_options->value_set_double("m_time0", time0);
    m_options->value_set_double("m_sampleInterval", sampleInterval);
    m_options->value_set_int("m_samplesPerTrace", samplesPerTrace);
    // The bin preparation and the caller's `options_save` write the record
    // again and answer for it.
    static_cast<void>(options_save());
    // A negative sample count would turn into a huge unsigned length, so it is raised to 0 here.
    m_work = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(std::max(samplesPerTrace, 0)));
}

Profile::~Profile() = default;

bool Profile::prepareBins_FixedY(const std::shared_ptr<ModelGrid>& grid, int32_t indexY)
{
    // Clearing first means that a null grid leaves the profile without bins, for which `path_set`
    // writes nothing and answers true.
    m_bins.clear();
    if (grid)
        for (int32_t i = 0; i < grid->nodeCountX(); ++i) {
            const double x = grid->nodeX(i, indexY);
            const double y = grid->nodeY(i, indexY);
            m_bins.push_back(std::make_shared<Profile_Bin>(i, indexY, x, y));
            if (i % 10 == 0)
                std::cout << "Profile::prepareBins_FixedY "
                          << " indexX " << i << " indexY " << indexY << " x " << x << " y " << y
                          << " grid->nodeCountX() " << grid->nodeCountX() << std::endl;
        }
    return path_set({});
}

// Both model-grid preparations key their bins as (column, row), the order in which
// `addGather_ModelGrid` builds its keys.
bool Profile::prepareBins_FixedX(const std::shared_ptr<ModelGrid>& grid, int32_t indexX)
{
    m_bins.clear();
    if (grid)
        for (int32_t j = 0; j < grid->nodeCountY(); ++j)
            m_bins.push_back(std::make_shared<Profile_Bin>(indexX, j, grid->nodeX(indexX, j), grid->nodeY(indexX, j)));
    return path_set({});
}

// Keys are (inline, crossline), the order `addGather_Grid3D` looks them up in. The 64-bit counter
// can step past a last crossline at the int32 limit, so the loop still ends.
bool Profile::prepareBins_FixedInline(const std::shared_ptr<Grid3D>& grid, int32_t inlineNumber)
{
    m_bins.clear();
    if (grid)
        for (int64_t c = grid->minCrossline(); c <= grid->maxCrossline(); ++c)
            m_bins.push_back(std::make_shared<Profile_Bin>(inlineNumber, static_cast<int32_t>(c),
                                                           grid->cdpX(inlineNumber, static_cast<double>(c)),
                                                           grid->cdpY(inlineNumber, static_cast<double>(c))));
    return path_set({});
}

// The fixed crossline still takes the second place in the key, so both directions share one
// lookup.
bool Profile::prepareBins_FixedCrossline(const std::shared_ptr<Grid3D>& grid, int32_t crosslineNumber)
{
    m_bins.clear();
    if (grid)
        for (int64_t n = grid->minInline(); n <= grid->maxInline(); ++n)
            m_bins.push_back(std::make_shared<Profile_Bin>(static_cast<int32_t>(n), crosslineNumber,
                                                           grid->cdpX(static_cast<double>(n), crosslineNumber),
                                                           grid->cdpY(static_cast<double>(n), crosslineNumber)));
    return path_set({});
}

bool Profile::prepareBins_Lines(const std::vector<std::pair<double, double>>& points,
                                const std::shared_ptr<ModelGrid>& grid, double spacing)
{
    m_bins.clear();
    if (!(spacing > 0.0) || !grid) {
        VELMORA_REPORT("Profile::prepareBins_Lines " + m_name + ": refused, bin spacing " + std::to_string(spacing) +
                       (grid ? "" : " and no model grid"));
        return true;
    }
    // The bins are counted first: a spacing far below the segments' lengths
    // must not exhaust the memory.
    double total = 0.0;
    // A segment of length 10 at spacing 4 counts ceil(2.5) = 3 bins, the same three that the loop
    // below lays at distances 0, 4 and 8. Repeated points have length 0 and add nothing.
    for (size_t k = 0; k + 1 < points.size(); ++k) {
        const double length = std::hypot(points[k + 1].first - points[k].first, points[k + 1].second - points[k].second);
        if (length > 0.0) total += std::ceil(length / spacing);
    }
    // Negated so that an infinite or NaN total is refused as well.
    if (!(total <= static_cast<double>(kMaxBins))) {
        VELMORA_REPORT("Profile::prepareBins_Lines " + m_name + ": refused, spacing " + std::to_string(spacing) +
                       " gives more than " + std::to_string(kMaxBins) + " bins");
        return true;
    }
    for (size_t k = 0; k + 1 < points.size(); ++k) {
        const double x0 = points[k].first;
        const double y0 = points[k].second;
        const double dx = points[k + 1].first - x0;
        const double dy = points[k + 1].second - y0;
        const double length = std::hypot(dx, dy);
        if (!(length > 0.0)) continue;
        const double phi = std::atan2(dy, dx);
        // The distance is multiplied out from the index rather than summed up, so rounding does
        // not build up along a long segment. A segment's end is left to the first bin of the next
        // one, so a corner of the polyline gets one bin, not two.
        for (int64_t i = 0;; ++i) {
            const double d = static_cast<double>(i) * spacing;
            if (!(d < length)) break;
            const double x = x0 + d * std::cos(phi);
            const double y = y0 + d * std::sin(phi);
            double fi = 0.0;
            double fj = 0.0;
            grid->fractional(x, y, fi, fj);
            // Index 0 stands in where the fractional index is out of range, as such a cast is
            // undefined. Neighbouring bins may share one cell when the spacing is finer than the
            // grid.
            const int32_t ix = fi > -2e9 && fi < 2e9 ? static_cast<int32_t>(fi) : 0;
            const int32_t iy = fj > -2e9 && fj < 2e9 ? static_cast<int32_t>(fj) : 0;
            m_bins.push_back(std::make_shared<Profile_Bin>(ix, iy, x, y));
        }
    }
    return path_set(points);
}

bool Profile::path_set(std::vector<std::pair<double, double>> points)
{
    // Has to come first: front and back of an empty vector are undefined.
    if (m_bins.empty()) return true;
    const Profile_Bin& first = *m_bins.front();
    const Profile_Bin& last = *m_bins.back();
    // The grid preparations pass no points, so their path is the straight line between the two end
    // centres; `prepareBins_Lines` passes its whole polyline.
    if (points.empty()) points = {{first.x, first.y}, {last.x, last.y}};
    m_options->value_set_double("StartX", first.x);
    m_options->value_set_double("StartY", first.y);
    m_options->value_set_double("EndX", last.x);
    m_options->value_set_double("EndY", last.y);
    // The options are written only once the path is, so a failed path leaves the option file as it
    // was.
    return VelmoraFileSystem::instance().points_save(m_pathPath, points) && options_save();
}

// Has to run again after each bin preparation. Those replace `m_bins` but leave this map alone,
// and its shared pointers keep the former bins alive, so traces would go to bins that `save` no
// longer writes.
void Profile::binMap_build()
{
    m_binMap.clear();
    for (const auto& bin : m_bins) m_binMap[{bin->indexX, bin->indexY}] = bin;
}

std::shared_ptr<Profile_Bin> Profile::bin_get(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_bins.size()) {
        VELMORA_REPORT("Bad index");
        return nullptr;
    }
    return m_bins[static_cast<size_t>(index)];
}

bool Profile::slots(const std::shared_ptr<Gather>& gather, Slots& s) const
{
    // The four headers are looked for before a slot is filled, so `s` may be read only after an
    // answer of true.
    if (!gather || !gather->m_dictionary) return false;
    const GatherDictionary& d = *gather->m_dictionary;
    if (!d.exists(Hdr::Trace, Hdr::CdpX) || !d.exists(Hdr::Trace, Hdr::CdpY) || !d.exists(Hdr::Shot, Hdr::ShotID) ||
        !d.exists(Hdr::Station, Hdr::StationID))
        return false;
    s.cdpX = GatherDictionary::findIndex(gather, Hdr::Trace, Hdr::CdpX, 6);
    s.cdpY = GatherDictionary::findIndex(gather, Hdr::Trace, Hdr::CdpY, 6);
    s.shotID = GatherDictionary::findIndex(gather, Hdr::Shot, Hdr::ShotID, 1);
    s.stationID = GatherDictionary::findIndex(gather, Hdr::Station, Hdr::StationID, 1);
    return true;
}

// Leaves its result in `m_work`, over that of the trace before, so the caller has to store it at
// once.
void Profile::resample(Trace& trace)
{
    const auto samples = trace.getSamples();
    // Cubic interpolation works on four points, hence the limit. The short trace still goes into
    // its bin as zeros and counts there.
    if (!samples || samples->length < 4) {
        if (!m_shortTracesSaid)
            VELMORA_REPORT("Profile " + m_name + ": traces of fewer than 4 samples are kept as zeros");
        m_shortTracesSaid = true;
        m_work->fill(0.0f);
        return;
    }
    // Start time and time shift together place the first sample, so the shift ends up in the
    // resampled values and the bin needs no time of its own.
    m_interpolator->set_array(samples, trace.m_startTime + trace.m_timeShift, trace.m_sampleInterval);
    m_interpolator->fill_array(m_work, m_time0, m_sampleInterval);
}

void Profile::add_keyed(const std::shared_ptr<Gather>& gather, const Slots& s,
                        const std::function<bool(double, double, std::pair<int32_t, int32_t>&)>& key)
{
    const int32_t n = gather->traceCount();
    for (int32_t i = 0; i < n; ++i) {
        const std::shared_ptr<Trace> trace = gather->getTrace(i, false);
        std::pair<int32_t, int32_t> k;
        // Key and bin are both found before the resampling, so a trace without a bin costs no
        // interpolation.
        if (!key(trace->getHeader(s.cdpX), trace->getHeader(s.cdpY), k)) continue;
        const auto it = m_binMap.find(k);
        if (it == m_binMap.end()) continue;
        resample(*trace);
        it->second->trace_add(trace->getHeaderInt(s.shotID), trace->getHeaderInt(s.stationID), m_work);
    }
}

void Profile::addGather_Grid3D(const std::shared_ptr<Gather>& gather, const std::shared_ptr<Grid3D>& grid)
{
    Slots s;
    if (!grid || !slots(gather, s)) return;
    // A trace at inline 100.7 and crossline 250.2 goes to bin (101, 250); if either number is out
    // of range the trace is dropped.
    add_keyed(gather, s, [&grid](double x, double y, std::pair<int32_t, int32_t>& k) {
        return nearestIndex(grid->inline_of(x, y), k.first) && nearestIndex(grid->crossline_of(x, y), k.second);
    });
}

void Profile::addGather_ModelGrid(const std::shared_ptr<Gather>& gather, const std::shared_ptr<ModelGrid>& grid)
{
    Slots s;
    if (!grid || !slots(gather, s)) return;
    add_keyed(gather, s, [&grid](double x, double y, std::pair<int32_t, int32_t>& k) {
        double fi = 0.0;
        double fj = 0.0;
        grid->fractional(x, y, fi, fj);
        return nearestIndex(fi, k.first) && nearestIndex(fj, k.second);
    });
}

void Profile::addGather_Radius(const std::shared_ptr<Gather>& gather, double radius)
{
    Slots s;
    if (!slots(gather, s)) return;
    // Squared distances are compared, which spares a square root for each pair of trace and bin.
    const double r2 = radius * radius;
    const int32_t n = gather->traceCount();
    for (int32_t i = 0; i < n; ++i) {
        const std::shared_ptr<Trace> trace = gather->getTrace(i, false);
        const double x = trace->getHeader(s.cdpX);
        const double y = trace->getHeader(s.cdpY);
        for (const auto& bin : m_bins) {
            const double dy = y - bin->y;
            const double dx = x - bin->x;
            // Strictly closer, so a radius of 0 takes no trace, and a NaN coordinate fails the
            // test too. The loop goes on after a hit, as one trace may belong to several
            // overlapping bins.
            if (!(dy * dy + dx * dx < r2)) continue;
            resample(*trace);
            bin->trace_add(trace->getHeaderInt(s.shotID), trace->getHeaderInt(s.stationID), m_work);
        }
    }
}

bool Profile::save() const
{
    // Counts go ahead of the items they count, so a reader can size its loops. Other programs rely
    // on this order and these types.
    auto b = std::make_shared<Buffer>(200000);
    b->putInt32(kMagic);
    b->putInt32(kVersion);
    b->putInt32(static_cast<int32_t>(m_bins.size()));
    for (const auto& bin : m_bins) {
        b->putInt32(Profile_Bin::kMagic);
        b->putInt32(Profile_Bin::kVersion);
        b->putInt32(bin->indexX);
        b->putInt32(bin->indexY);
        b->putDouble(bin->x);
        b->putDouble(bin->y);
        b->putInt32(static_cast<int32_t>(bin->traces.size()));
        for (const auto& trace : bin->traces) {
            b->putInt32(Profile_Trace::kMagic);
            b->putInt32(Profile_Trace::kVersion);
            b->putFloat(trace->scale);
            b->putInt32(trace->shotID);
            b->putInt32(trace->stationID);
            trace->samples->serialize(b);
        }
    }
    return VelmoraFileSystem::instance().buffer_save_file(m_binsPath, b, true);
}

bool Profile::options_save() const
{
    return VelmoraFileSystem::instance().dataStore_save(m_optionsPath, m_options);
}

void Profile::print_datarange() const
{
    // Counts a trace once per bin that holds it, so after a radius assignment the total can exceed
    // the number of traces read.
    size_t traces = 0;
    for (const auto& bin : m_bins) traces += bin->traces.size();
    std::cout << "Profile::print_datarange() m_name " << m_name << " m_path " << m_path.text() << " bins =  " << m_bins.size()
              << " traces =  " << traces << std::endl;
}

}  // namespace Tarnwick
