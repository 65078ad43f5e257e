/*
 * Builds volumes of vertical traces on an inline/crossline grid and resamples one volume onto the
 * geometry of another. The constructors that read a SEG-Y stack or a model first collect traces by
 * line pair while adding cells to the grid; `finish` then fixes the grid's extent and moves the
 * traces into the "Data" volume. The constructor that takes a grid starts with no traces, and
 * `conversion` uses it for its result. Sample k lies at elevation `m_first` - k x `m_interval`, so
 * samples run downwards. `m_valid` is set only once there is a usable grid, and `volume` gives
 * null until then.
 */
#include "data/Seismic/compressedvolume.h"

#include "data/AANS/aans_model.h"
#include "data/Gather/gather.h"
#include "data/Seismic/partial3d.h"
#include "data/Seismic/partial3d_short.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/buffer.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/VNS/tomovns.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {

// Linear between samples at a fractional index, the end samples outside.
float linearAt(const std::vector<float>& v, double t)
{
    // Needs a non-empty `v`. The negated test sends a NaN index to the first sample too, and the
    // test against n - 1 keeps k + 1 in range. With v = {10, 20, 40} and t = 1.25, k is 1 and f is
    // 0.25, giving 20 x 0.75 + 40 x 0.25 = 25.
    const auto n = static_cast<int64_t>(v.size());
    if (!(t > 0.0)) return v.front();
    if (t >= static_cast<double>(n - 1)) return v.back();
    const auto k = static_cast<int64_t>(t);
    const float f = static_cast<float>(t - static_cast<double>(k));
    return v[static_cast<size_t>(k)] * (1.0f - f) + v[static_cast<size_t>(k + 1)] * f;
}

}  // namespace

// ============================================================================
// Construction
// ============================================================================

CompressedVolume::CompressedVolume(const RootPath& segyPath, const RootPath& mapPath, double first, double interval)
    : m_first(first), m_interval(interval), m_bounds(std::make_shared<Bounds>())
{
    // A file that cannot be opened, or a dictionary that describes no stack, returns before
    // `finish`, so no data volume is created.
    m_name = segyPath.name();
    auto segy = std::make_shared<Segy>();
    segy->setFileName(segyPath);
    if (!segy->valid()) return;
    auto dictionary = std::make_shared<SegyDictionary>();
    dictionary->readFile(mapPath);
    if (!dictionary->isStack()) return;
    m_text_header = segy->textHeaderLines(false);
    m_text_header_raw = segy->textHeaderLines(true);
    m_segy_file = segyPath;
    m_map_file = mapPath;
    m_samples = segy->samplesPerTrace();
    m_grid = std::make_shared<Grid3D>();
    if (m_samples < 1) return;
    const bool withElevation = dictionary->exists(Hdr::Trace, Hdr::Elevation);

    // The extent of the grid is known only after the last trace, so live traces wait here under
    // their line numbers.
    KeptTraces kept;
    auto gather = std::make_shared<Gather>();
    // The start advances by a full block whatever the read returned, so a block that yields
    // nothing is skipped and does not end the loop.
    for (int64_t start = 0; start < segy->traceCount(); start += kSegyBlockTraces) {
        const int32_t n = segy->readGather(gather, dictionary, true, true, start, kSegyBlockTraces);
        if (n <= 0) continue;
        // The gather is refilled for each block, so the header indices are looked up again each
        // time. `hElevation` is read only when the dictionary has an elevation.
        int32_t hInline, hCrossline, hX, hY, hElevation = -1;
        {
            std::lock_guard<std::recursive_mutex> lock(gather->m_mutex);
            hInline = gather->headerIndexAdd(Hdr::Trace, Hdr::Inline, 1);
            hCrossline = gather->headerIndexAdd(Hdr::Trace, Hdr::Crossline, 1);
            hX = gather->headerIndexAdd(Hdr::Trace, Hdr::CdpX, 6);
            hY = gather->headerIndexAdd(Hdr::Trace, Hdr::CdpY, 6);
            if (withElevation) hElevation = gather->headerIndexAdd(Hdr::Trace, Hdr::Elevation, 6);
        }
        for (int32_t t = 0; t < n; ++t) {
            Trace& trace = *gather->getTrace(t, false);
            const int32_t inl = trace.getHeaderInt(hInline);
            const int32_t xl = trace.getHeaderInt(hCrossline);
            const double x = trace.getHeader(hX);
            const double y = trace.getHeader(hY);
            const auto samples = trace.getSamples();
            // The bounds take in every trace read, including those the dead-trace test below
            // drops; such traces add neither samples nor a cell.
            samples->update_min_max();
            m_bounds->update(samples->min());
            m_bounds->update(samples->max());
            if (!(std::max(std::fabs(samples->min()), std::fabs(samples->max())) > kDeadTrace)) continue;
            // A later live trace with the same inline and crossline replaces the earlier one.
            Kept& k = kept[{inl, xl}];
            // Every kept trace gets exactly `m_samples` values: a shorter one ends in zeros, a
            // longer one is cut. With 500 samples and a trace of 480, the last 20 stay zero.
            k.samples.assign(static_cast<size_t>(m_samples), 0.0f);
            std::copy_n(samples->m_data, std::min<uint64_t>(samples->length, static_cast<uint64_t>(m_samples)),
                        k.samples.begin());
            k.x = x;
            k.y = y;
            k.surface = withElevation ? trace.getHeader(hElevation) : m_first;
            m_grid->add_cell(inl, xl, 0.0, 0.0, x, y, 0, 0);
        }
    }
    finish(kept);
}

CompressedVolume::CompressedVolume(const std::shared_ptr<AANS_Model>& model, double first, double interval,
                                   int32_t samples)
    : m_samples(samples), m_first(first), m_interval(interval), m_bounds(std::make_shared<Bounds>())
{
    m_grid = std::make_shared<Grid3D>();
    if (!model || !model->grid() || m_samples < 1) return;
    const auto surface = model->grid_CreateFromTables_array(Hdr::Elevation, -1e20f, 1e20f);
    auto elevations = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(m_samples));
    // One elevation list serves all nodes. With `m_first` 1000 and an interval of 10 it holds
    // 1000, 990, 980 and so on.
    for (int32_t k = 0; k < m_samples; ++k) elevations->m_data[k] = static_cast<float>(m_first - k * m_interval);
    auto values = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(m_samples));
    const auto grid = model->grid();
    KeptTraces kept;
    for (int32_t i = 0; i < grid->nodeCountX(); ++i)
        for (int32_t j = 0; j < grid->nodeCountY(); ++j) {
            const double x = grid->nodeX(i, j);
            const double y = grid->nodeY(i, j);
            if (!model->verticalProfile(Hdr::Velocity, x, y, elevations, values, false)) continue;
            values->update_min_max();
            // Nodes without a usable profile are left out before the bounds are updated, so they
            // affect neither the bounds nor the grid.
            if (!(values->max() > kNoProfile)) continue;
            m_bounds->update(values->min());
            m_bounds->update(values->max());
            // The node indices stand in for inline and crossline numbers. The samples are copied
            // because `values` is overwritten at the next node.
            Kept& k = kept[{i, j}];
            k.samples.assign(values->m_data, values->m_data + m_samples);
            k.x = x;
            k.y = y;
            k.surface = surface ? surface->get(i, j) : m_first;
            m_grid->add_cell(i, j, 0.0, 0.0, x, y, 0, 0);
        }
    finish(kept);
}

CompressedVolume::CompressedVolume(const std::shared_ptr<TomoVNS>& model, double first, double interval,
                                   int32_t samples)
    : m_samples(samples), m_first(first), m_interval(interval), m_bounds(std::make_shared<Bounds>())
{
    m_grid = std::make_shared<Grid3D>();
    if (!model || !model->grid() || m_samples < 1) return;
    const auto surface = model->grid_CreateFromTables_array(Hdr::Elevation, -1e20f, 1e20f);
    const auto velocity = model->threeD_Get(Hdr::Velocity);
    const auto nodeZ = model->threeD_Get(Hdr::NodeZ);
    // Columns are read whole; only the first c nodes count.
    const int32_t c = std::min({model->m_nodeCountZ, velocity->length3(), nodeZ->length3()});
    // The interpolation below reads node c - 1, so at least one node is needed.
    if (c < 1) return;
    std::vector<float> v(static_cast<size_t>(velocity->length3()));
    std::vector<float> z(static_cast<size_t>(nodeZ->length3()));
    const auto grid = model->grid();
    KeptTraces kept;
    for (int32_t k = 0; k < grid->nodeCountX(); ++k)
        for (int32_t i = 0; i < grid->nodeCountY(); ++i) {
            if (!velocity->get_trace(k, i, v.data()) || !nodeZ->get_trace(k, i, z.data())) continue;
            Kept& out = kept[{k, i}];
            out.samples.assign(static_cast<size_t>(m_samples), 0.0f);
            for (int32_t j = 0; j < m_samples; ++j) {
                const double g = m_first - j * m_interval;
                // The value for an elevation outside the nodes: the last node's velocity at or
                // below it, otherwise the first node's. The loop below replaces it when a pair of
                // nodes encloses g.
                double h = z[c - 1] >= g ? v[c - 1] : v[0];
                // Expects node elevations that fall with the index. For z = {100, 50, 0}, v = {2,
                // 3, 5} and g = 25, the second pair gives 3 + 2 x 25 / 50 = 4. The loop does not
                // stop at a match, so the last enclosing pair decides: where two nodes share
                // elevation g and a deeper one follows, the lower of the two gives the velocity.
                for (int32_t l = 0; l + 1 < c; ++l) {
                    if (!(z[l] >= g && g >= z[l + 1])) continue;
                    const double span = static_cast<double>(z[l]) - z[l + 1];
                    // Two nodes at one elevation give that node's velocity.
                    h = span > 0.0 ? v[l] + (v[l + 1] - v[l]) * (z[l] - g) / span : v[l];
                }
                out.samples[static_cast<size_t>(j)] = static_cast<float>(h);
            }
            // The bounds come from the resampled values, not from the model's nodes, so velocities
            // between samples may lie outside them.
            const auto range = std::minmax_element(out.samples.begin(), out.samples.end());
            m_bounds->update(*range.first);
            m_bounds->update(*range.second);
            out.x = grid->nodeX(k, i);
            out.y = grid->nodeY(k, i);
            out.surface = surface ? surface->get(k, i) : m_first;
            m_grid->add_cell(k, i, 0.0, 0.0, out.x, out.y, 0, 0);
        }
    finish(kept);
}

CompressedVolume::CompressedVolume(const std::shared_ptr<Grid3D>& grid, double first, double interval,
                                   int32_t samples)
    : m_grid(grid), m_samples(samples), m_first(first), m_interval(interval), m_bounds(std::make_shared<Bounds>())
{
    // The grid is shared with the caller, not copied, and its "Valid" flags are cleared below.
    // Rejected arguments leave the flags untouched.
    if (!grid || !grid->m_valid || grid->inlineCount() < 1 || grid->crosslineCount() < 1 || samples < 1) return;
    m_n1 = grid->inlineCount();
    m_n2 = grid->crosslineCount();
    m_valid = true;
    grid->array_bool(Hdr::Valid, false)->fill(false);
}

CompressedVolume::~CompressedVolume() = default;

// Expects all cells to have been added to the grid already. The traces in `kept` are used up.
void CompressedVolume::finish(KeptTraces& kept)
{
    m_grid->fold_from_segy();
    m_grid_lines = m_grid->corner_strings();
    if (!m_grid->m_valid) return;
    m_n1 = m_grid->inlineCount();
    m_n2 = m_grid->crosslineCount();
    if (m_n1 < 1 || m_n2 < 1) return;
    // Must be set before the next line, since `volume` returns null for a volume that is not
    // valid.
    m_valid = true;
    const auto data = volume(Hdr::Data);
    const auto elevation = m_grid->array_float(Hdr::Elevation, static_cast<float>(m_first));
    const auto valid = m_grid->array_bool(Hdr::Valid, false);
    const int32_t min1 = m_grid->minInline();
    const int32_t min2 = m_grid->minCrossline();
    for (auto& [key, trace] : kept) {
        // Turns line numbers into array indices: inline 1200 on a grid starting at 1000 becomes
        // 200.
        const int32_t i = key.first - min1;
        const int32_t j = key.second - min2;
        if (!data->inside(i, j)) continue;
        data->set_trace(i, j, trace.samples.data());
        elevation->set(i, j, static_cast<float>(trace.surface));
        valid->set(i, j, true);
        // Swapping with an empty vector releases the memory at once, which `clear` need not do, so
        // the float copies shrink as the volume fills.
        std::vector<float>().swap(trace.samples);
    }
}

// ============================================================================
// Named volumes and the valid list
// ============================================================================

std::shared_ptr<Partial3D_Base> CompressedVolume::volume(const std::string& name)
{
    // Creates the named volume at first use and hands out the same one afterwards.
    if (!m_valid || !m_grid || !m_grid->m_valid) return nullptr;
    auto& v = m_volumes[name];
    if (!v) v = std::make_shared<Partial3D_Short>(m_n1, m_n2, m_samples);
    return v;
}

std::shared_ptr<Partial3D_Short> CompressedVolume::data()
{
    // Unlike `volume`, this never creates anything. Null means that there is no "Data" volume yet
    // or that it is of another type.
    const auto it = m_volumes.find(Hdr::Data);
    return it == m_volumes.end() ? nullptr : std::dynamic_pointer_cast<Partial3D_Short>(it->second);
}

bool CompressedVolume::valid_list_build()
{
    // Cleared before the checks, so a failed build leaves an empty list and not an old one. True
    // may also come with an empty list, when no cell qualifies. Pairs are zero-based indices,
    // ordered by inline and then crossline.
    m_valid_list.clear();
    const auto d = data();
    if (!m_valid || !m_grid || !d) return false;
    const auto valid = m_grid->array_bool(Hdr::Valid, false);
    for (int32_t i = 0; i < m_n1; ++i)
        for (int32_t j = 0; j < m_n2; ++j)
            if (valid->get(i, j) && d->has_trace(i, j)) m_valid_list.emplace_back(i, j);
    return true;
}

// ============================================================================
// Conversion
// ============================================================================

std::shared_ptr<CompressedVolume> CompressedVolume::conversion(const std::shared_ptr<CompressedVolume>& other)
{
    // This volume supplies the values; `other` supplies the grid, first elevation, interval and
    // sample count. The result is never null, so callers test its `m_valid`.
    if (!other || !other->m_valid || !other->m_grid || !m_valid || !m_grid) {
        // Nothing to resample from or onto: a volume that is not valid.
        auto none = std::make_shared<CompressedVolume>(std::shared_ptr<Grid3D>(), other ? other->m_first : m_first,
                                                       other ? other->m_interval : m_interval, 0);
        none->m_bounds->merge(m_bounds);
        return none;
    }
    // Copies the grid by writing it to a buffer and reading it back. The result clears and
    // rewrites the flags and elevations of its grid, which would damage `other` if the grid were
    // shared.
    auto record = std::make_shared<Buffer>(10000);
    other->m_grid->save(record);
    record->m_position = 0;
    auto grid = std::make_shared<Grid3D>();
    grid->load(record);
    auto out = std::make_shared<CompressedVolume>(grid, other->m_first, other->m_interval, other->m_samples);
    out->m_bounds->merge(m_bounds);
    if (!out->m_valid) return out;

    // Called for its side effect: `data` finds the volume only after `volume` has created it.
    out->volume(Hdr::Data);
    const auto dataNew = out->data();
    volume(Hdr::Data);
    const auto dataThis = data();
    if (!dataNew || !dataThis) return out;
    std::cout << "CompressedVolume::conversion data_new ";
    dataNew->print("data_new");
    std::cout << "CompressedVolume::conversion data_this ";
    dataThis->print("data_this");

    // Taken from `other` itself, because the flags of the copied grid were cleared when `out` was
    // constructed.
    const auto validOther = other->m_grid->array_bool(Hdr::Valid, false);
    const auto validNew = grid->array_bool(Hdr::Valid, false);
    const auto validThis = m_grid->array_bool(Hdr::Valid, false);
    const auto elevationNew = grid->array_float(Hdr::Elevation, static_cast<float>(other->m_first));
    const auto elevationThis = m_grid->array_float(Hdr::Elevation, static_cast<float>(other->m_first));
    elevationThis->update_min_max();
    std::cout << "elev_this" << " min " << elevationThis->min() << "   max " << elevationThis->max() << std::endl;

    std::vector<float> trace(static_cast<size_t>(m_samples));
    std::vector<float> resampled(static_cast<size_t>(out->m_samples));
    // The fractional sample of this volume at each new sample: the same for
    // every cell.
    std::vector<double> at(static_cast<size_t>(out->m_samples));
    // With this volume starting at 1000 with interval 10 and the new one at 980 with interval 5,
    // new sample 0 falls at 2 and sample 1 at 2.5.
    for (int32_t k = 0; k < out->m_samples; ++k)
        at[static_cast<size_t>(k)] = (m_first - (out->m_first - k * out->m_interval)) / m_interval;
    const int32_t min1 = grid->minInline();
    const int32_t min2 = grid->minCrossline();
    int64_t count = 0;
    for (int32_t i = 0; i < out->m_n1; ++i) {
        for (int32_t j = 0; j < out->m_n2; ++j) {
            // The two grids are matched through map coordinates, so their line numbering may
            // differ. The results are fractional indices into this volume: inline 1010.5 on a grid
            // starting at 1000 gives 10.5.
            const double x = grid->cdpX(min1 + i, min2 + j);
            const double y = grid->cdpY(min1 + i, min2 + j);
            const double f1 = m_grid->inline_of(x, y) - m_grid->minInline();
            const double f2 = m_grid->crossline_of(x, y) - m_grid->minCrossline();
            // Set before the tests below, so cells that end up without a trace get an elevation
            // too.
            elevationNew->set(i, j, elevationThis->interpolate_masked(validThis, f1, f2));
            if (!validOther->get(i, j)) continue;
            // A cell with no interpolated trace keeps its cleared flag.
            if (!dataThis->interpolate(static_cast<float>(f1), static_cast<float>(f2), trace.data())) continue;
            // New samples above or below this volume's range repeat its first or last sample.
            for (int32_t k = 0; k < out->m_samples; ++k)
                resampled[static_cast<size_t>(k)] = linearAt(trace, at[static_cast<size_t>(k)]);
            dataNew->set_trace(i, j, resampled.data());
            // Flagged only after the trace is stored, so a flagged cell is one that was given
            // data.
            validNew->set(i, j, true);
            ++count;
        }
        if (i % 20 == 0)
            std::cout << "CompressedVolume::conversion " << " n1 " << i << " numok " << count << std::endl;
    }
    std::cout << "CompressedVolume::conversion data_new ";
    dataNew->print("data_new");
    std::cout << "CompressedVolume::conversion data_this ";
    dataThis->print("data_this");
    return out;
}

}  // namespace Tarnwick
