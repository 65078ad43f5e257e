#pragma once

#include "data/Shared/rootpath.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Tarnwick {

class Grid3D;
class Partial3D_Base;

// The values of one trace header collected while a SEG-Y file is read: one
// (inline, crossline, value) entry per trace.
class array_2d_builder {
public:
    explicit array_2d_builder(const std::string& name) : m_name(name) {}
    virtual ~array_2d_builder() = default;

    void add(int32_t inl, int32_t xl, float value)
    {
        m_inlines.push_back(inl);
        m_crosslines.push_back(xl);
        m_values.push_back(value);
    }

    std::string m_name;
    int32_t m_headerIndex = -9999;
    std::vector<int32_t> m_inlines;
    std::vector<int32_t> m_crosslines;
    std::vector<float> m_values;
};

// The volume editor's volume: a post-stack SEG-Y file read into named float
// volumes on its inline/crossline grid, with one grid map per further trace
// header of the header map (the trace elevation among them). Sample s lies
// at the coordinate m_first - s m_interval. The SEG-Y samples are in
// "Input"; the grid's bool array "Valid" marks the traces present.
//
// Always held by shared pointer; never saved. No operation takes `m_mutex`:
// it is there for callers that share a volume between threads.
class SparseVolume {
public:
    // A file that does not open, a header map without the Trace Inline,
    // Crossline, CdpX and CdpY, or a grid that does not fit leaves the volume
    // not valid. Every trace is taken, dead ones too; a later trace of the
    // same inline and crossline replaces an earlier one.
    SparseVolume(const RootPath& segyPath, const RootPath& mapPath, double first, double interval);
    ~SparseVolume();
    SparseVolume(const SparseVolume&) = delete;
    SparseVolume& operator=(const SparseVolume&) = delete;

    // The named volume; when missing a copy of "Data" when that exists, else
    // an empty float volume. Null unless the volume and its grid are valid.
    std::shared_ptr<Partial3D_Base> volume(const std::string& name);
    // The grid float array `outputName` (cleared to 0) receives, in every
    // valid cell, the volume's value `depth` below the cell's "Elevation";
    // all zero without an "Elevation" map. Cells where the volume holds no
    // trace (a named volume made empty) stay 0.
    void create_depth_slice(const std::string& volumeName, double depth, const std::string& outputName);
    // The volume's sample `index` in every valid cell; all zero for an
    // index outside the samples.
    void sample_slice(const std::string& volumeName, int32_t index, const std::string& outputName);
    // The grid's and every named volume's memory.
    int64_t memory_size();

    static constexpr int64_t kSegyBlockTraces = 5000;

    std::recursive_mutex m_mutex;
    bool m_valid = false;
    std::shared_ptr<Grid3D> m_grid;
    int32_t m_n1 = 0;
    int32_t m_n2 = 0;
    int32_t m_samples = 0;
    double m_first = 0.0;
    double m_interval = 1.0;
    std::map<std::string, std::shared_ptr<Partial3D_Base>> m_volumes;
};

}  // namespace Tarnwick
