/*
 * Loads a stacked SEG-Y file into a gridded volume and cuts maps out of it. Traces and header
 * values are first collected under their line numbers, because the grid's extent is not known
 * until the whole file has been read; then they are moved to their cells. Volumes are made on
 * first request and kept by name, and the slice methods write their result into a named array of
 * the grid. The valid flags set during loading decide which cells the slices fill.
 */
#include "data/Seismic/sparsevolume.h"

#include "data/Gather/gather.h"
#include "data/Seismic/partial3d.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/hdr.h"

#include <algorithm>
#include <iostream>
#include <set>
#include <utility>

namespace Tarnwick {

// The object becomes valid after the grid has been built, so each early return leaves m_valid
// false and volume() then gives null.
SparseVolume::SparseVolume(const RootPath& segyPath, const RootPath& mapPath, double first, double interval)
    : m_first(first), m_interval(interval)
{
    auto segy = std::make_shared<Segy>();
    segy->setFileName(segyPath);
    if (!segy->valid()) return;
    auto dictionary = std::make_shared<SegyDictionary>();
    dictionary->readFile(mapPath);
    if (!dictionary->isStack()) return;
    m_samples = segy->samplesPerTrace();
    m_grid = std::make_shared<Grid3D>();
    if (m_samples < 1) return;

    // One builder per further Trace header; a repeated name keeps the last.
    const std::set<std::string> position = {Hdr::CdpX, Hdr::CdpY, Hdr::Inline, Hdr::Crossline, Hdr::TraceCode};
    std::map<std::string, std::shared_ptr<array_2d_builder>> builders;
    for (const auto& entry : dictionary->entries())
        if (entry && entry->m_table == Hdr::Trace && !position.count(entry->m_column))
            builders[entry->m_column] = std::make_shared<array_2d_builder>(entry->m_column);

    std::map<std::pair<int32_t, int32_t>, std::vector<float>> traces;
    auto gather = std::make_shared<Gather>();
    for (int64_t start = 0; start < segy->traceCount(); start += kSegyBlockTraces) {
        const int32_t n = segy->readGather(gather, dictionary, true, true, start, kSegyBlockTraces);
        if (n <= 0) continue;
        int32_t hInline, hCrossline, hX, hY;
        {
            // The indices are looked up again for every block, after the gather has been refilled,
            // and under its lock because the call may add headers.
            std::lock_guard<std::recursive_mutex> lock(gather->m_mutex);
            hInline = gather->headerIndexAdd(Hdr::Trace, Hdr::Inline, 1);
            hCrossline = gather->headerIndexAdd(Hdr::Trace, Hdr::Crossline, 1);
            hX = gather->headerIndexAdd(Hdr::Trace, Hdr::CdpX, 6);
            hY = gather->headerIndexAdd(Hdr::Trace, Hdr::CdpY, 6);
            for (auto& kv : builders) kv.second->m_headerIndex = gather->headerIndexAdd(Hdr::Trace, kv.first, 6);
        }
        for (int32_t t = 0; t < n; ++t) {
            Trace& trace = *gather->getTrace(t, false);
            const int32_t inl = trace.getHeaderInt(hInline);
            const int32_t xl = trace.getHeaderInt(hCrossline);
            const auto samples = trace.getSamples();
            auto& copy = traces[{inl, xl}];
            // Every copy gets exactly m_samples values: a shorter trace is padded with zeros, a
            // longer one cut. As the map returns the same vector for a repeated position,
            // assigning also wipes the earlier trace.
            copy.assign(static_cast<size_t>(m_samples), 0.0f);
            std::copy_n(samples->m_data, std::min<uint64_t>(samples->length, static_cast<uint64_t>(m_samples)),
                        copy.begin());
            // Repeated positions are appended here, not replaced; the maps are later filled in the
            // same order, so the last value wins there too.
            for (auto& kv : builders)
                kv.second->add(inl, xl, static_cast<float>(trace.getHeader(kv.second->m_headerIndex)));
            m_grid->add_cell(inl, xl, 0.0, 0.0, trace.getHeader(hX), trace.getHeader(hY), 0, 0);
        }
    }

    // Has to follow the last add_cell and precede the reading of line counts and minima, on which
    // all cell indices below rest.
    m_grid->fold_from_segy();
    if (!m_grid->m_valid || m_grid->inlineCount() < 1 || m_grid->crosslineCount() < 1) return;
    m_n1 = m_grid->inlineCount();
    m_n2 = m_grid->crosslineCount();
    // Set before the volume is requested, since volume() returns null while this is false.
    m_valid = true;
    const auto input = volume(Hdr::Input);
    const int32_t min1 = m_grid->minInline();
    const int32_t min2 = m_grid->minCrossline();
    for (const auto& kv : builders) {
        const auto& b = *kv.second;
        // Cells that no trace reaches hold m_first in every header map.
        const auto map = m_grid->array_float(b.m_name, static_cast<float>(m_first));
        for (size_t k = 0; k < b.m_values.size(); ++k) {
            const int32_t i = b.m_inlines[k] - min1;
            const int32_t j = b.m_crosslines[k] - min2;
            if (input->inside(i, j)) map->set(i, j, b.m_values[k]);
        }
    }
    const auto valid = m_grid->array_bool(Hdr::Valid, false);
    for (auto& [key, samples] : traces) {
        const int32_t i = key.first - min1;
        const int32_t j = key.second - min2;
        if (!input->inside(i, j)) continue;
        input->set_trace(i, j, samples.data());
        valid->set(i, j, true);
        // Swapping with an empty vector gives the buffer back, which clear() need not do, so the
        // temporary copies shrink as the volume fills.
        std::vector<float>().swap(samples);
    }
}

SparseVolume::~SparseVolume() = default;

std::shared_ptr<Partial3D_Base> SparseVolume::volume(const std::string& name)
{
    if (!m_valid || !m_grid || !m_grid->m_valid) return nullptr;
    // This inserts an empty slot when the name is new. Asking for "Data" itself therefore finds
    // its own null slot below, the cast gives null, and an empty volume is made instead of a copy.
    auto& v = m_volumes[name];
    if (v) return v;
    const auto it = m_volumes.find(Hdr::Data);
    const auto data = it == m_volumes.end() ? nullptr : std::dynamic_pointer_cast<Partial3D_Float>(it->second);
    if (data)
        v = data->clone();
    else
        v = Partial3D_Float::create(m_n1, m_n2, m_samples);
    return v;
}

void SparseVolume::create_depth_slice(const std::string& volumeName, double depth, const std::string& outputName)
{
    std::cout << "create_depth_slice " << depth << std::endl;
    if (!m_grid) return;
    // The output is created and cleared before the checks, so a missing elevation map or volume
    // leaves a map of zeros and no stale values.
    const auto out = m_grid->array_float(outputName, 0.0f);
    out->fill(0.0f);
    const auto e = m_grid->m_mapArrayFloat2D.find(Hdr::Elevation);
    if (e == m_grid->m_mapArrayFloat2D.end() || !e->second) return;
    const auto elevation = e->second;
    std::cout << "create_depth_slice ok " << depth << std::endl;
    const auto vol = std::dynamic_pointer_cast<Partial3D_Float>(volume(volumeName));
    if (!vol) return;
    const auto valid = m_grid->array_bool(Hdr::Valid, false);
    const int32_t n3 = vol->length3();
    int64_t written = 0;
    for (int32_t i = 0; i < m_n1; ++i)
        for (int32_t j = 0; j < m_n2; ++j) {
            // A named volume made empty has no trace there: the cell stays 0.
            if (!valid->get(i, j)) continue;
            const float* trace = vol->trace_data(i, j);
            if (!trace) continue;
            const double surface = elevation->get(i, j);
            // Fractional sample index of the wanted level, as coordinates fall with the sample
            // number. With m_first 1000, interval 5, surface 800 and depth 100, the level is 700
            // and the index (1000 - 700) / 5 = 60.
            const double z = (m_first - (surface - depth)) / m_interval;
            const float value = Partial3D_Float::interpolate(trace, n3, z);
            out->set(i, j, value);
            // Just the first ten cells are logged in detail, to keep the output short on large
            // grids.
            if (written < 10)
                std::cout << "create_depth_slice done " << " elev " << surface << " z " << surface - depth
                          << " fracz " << z << " v " << value << std::endl;
            ++written;
        }
    std::cout << "create_depth_slice done " << written << std::endl;
}

void SparseVolume::sample_slice(const std::string& volumeName, int32_t index, const std::string& outputName)
{
    if (!m_grid) return;
    const auto out = m_grid->array_float(outputName, 0.0f);
    out->fill(0.0f);
    if (index < 0 || index >= m_samples) return;
    const auto vol = volume(volumeName);
    if (!vol) return;
    const auto valid = m_grid->array_bool(Hdr::Valid, false);
    // Float volumes (the SEG-Y samples and every volume made from them) are
    // read through their trace pointers, without a lock per cell.
    const auto floats = std::dynamic_pointer_cast<Partial3D_Float>(vol);
    // The index was checked against the file's sample count, but a volume may have its own length,
    // so the direct read needs this second test. Otherwise the cell goes through value().
    const bool inSamples = floats && index < floats->length3();
    for (int32_t i = 0; i < m_n1; ++i)
        for (int32_t j = 0; j < m_n2; ++j) {
            if (!valid->get(i, j)) continue;
            if (inSamples) {
                if (const float* trace = floats->trace_data(i, j)) out->set(i, j, trace[index]);
            } else if (vol->has_trace(i, j)) {
                out->set(i, j, vol->value(i, j, index));
            }
        }
}

int64_t SparseVolume::memory_size()
{
    int64_t bytes = m_grid ? m_grid->memory_size() : 0;
    // Slots can hold null, so each is tested before it is counted.
    for (const auto& kv : m_volumes)
        if (kv.second) bytes += kv.second->memory_bytes();
    return bytes;
}

}  // namespace Tarnwick
