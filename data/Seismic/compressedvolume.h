#pragma once

#include "data/Shared/rootpath.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class AANS_Model;
class Array_Bool_1D;
class Array_Bool_2D;
class Array_Float_1D;
class Array_Float_2D;
class Bounds;
class Grid3D;
class Partial3D_Base;
class Partial3D_Short;
class TomoVNS;

// A regular volume of values (seismic amplitudes or interval velocities) on
// an inline/crossline grid with a vertical axis in elevation: sample j of
// every trace lies at m_first - j m_interval. The values are kept 16-bit
// (`Partial3D_Short`, per-trace scale and offset) in the named volume "Data";
// the grid carries the surface elevation ("Elevation", float) and the
// presence of traces ("Valid", bool). Named volumes, "Elevation" and "Valid"
// are indexed by grid-relative indices: cell (i, j) is inline min + i,
// crossline min + j.
//
// Built from a post-stack SEG-Y file, from an AANS or a VNS model, or empty
// over a grid; `conversion` resamples a volume onto another's grid and
// vertical axis. The views (compressedvolume_views.cpp) cut sections,
// profiles and maps out of a velocity volume.
//
// Always held by shared pointer. No operation takes `m_mutex`: it is there
// for callers that share a volume between threads.
class CompressedVolume {
public:
    // A post-stack SEG-Y file read through its header map, which must name
    // the Trace Inline, Crossline, CdpX and CdpY. A file that does not open
    // or another kind of map leaves the volume not valid, without a message.
    // Traces whose largest absolute sample is 0.001 or less are left out.
    CompressedVolume(const RootPath& segyPath, const RootPath& mapPath, double first, double interval);
    // The velocity of an AANS model at every model-grid node where it has a
    // profile whose maximum exceeds 0.00001.
    CompressedVolume(const std::shared_ptr<AANS_Model>& model, double first, double interval, int32_t samples);
    // The velocity of a VNS model at every node holding both a "Velocity"
    // and a "NodeZ" column, linear between the node elevations, the top and
    // deepest velocities beyond them.
    CompressedVolume(const std::shared_ptr<TomoVNS>& model, double first, double interval, int32_t samples);
    // An empty volume sharing the grid, whose "Valid" array is created and
    // cleared. Valid only for a valid grid of at least one inline and one
    // crossline and at least one sample.
    CompressedVolume(const std::shared_ptr<Grid3D>& grid, double first, double interval, int32_t samples);
    ~CompressedVolume();
    CompressedVolume(const CompressedVolume&) = delete;
    CompressedVolume& operator=(const CompressedVolume&) = delete;

    // The named volume, created as an empty 16-bit volume (m_n1, m_n2,
    // m_samples) when missing; null unless the volume and its grid are valid.
    std::shared_ptr<Partial3D_Base> volume(const std::string& name);
    // Rebuilds m_valid_list from "Valid" and the traces of "Data"; false,
    // with an empty list, when the volume is not valid or has no "Data".
    bool valid_list_build();
    // This volume's values resampled onto the other's grid (a deep copy) and
    // vertical axis, at the cells where the other is valid and this volume
    // has a nearby trace. With either volume not valid (or no other) the
    // result is a volume that is not valid.
    std::shared_ptr<CompressedVolume> conversion(const std::shared_ptr<CompressedVolume>& other);

    // ---- views (compressedvolume_views.cpp) -------------------------------------------
    // The samples below the surface of every column of one inline (clamped to
    // the grid) with their vertical one-way times from the surface in ms. A
    // sample whose velocity (or interval mean) is not above 0 has no time:
    // it and the samples below it are not marked below the surface, and a
    // column left without such samples is not marked. False without a valid
    // grid.
    bool section_at_inline(int32_t inl);
    bool section_at_crossline(int32_t xl);
    // The trace nearest the map point (clamped to the grid): (elevation,
    // value) of every sample and (depth, value) of those below the surface.
    bool profile(double x, double y);
    // Maps over the present traces into the grid's named arrays (the valid
    // array cleared first, the value array only overwritten where visited);
    // false, nothing touched, with fewer than two present traces. The time
    // maps sum 99 intervals from the surface down; a cell meeting a velocity
    // not above 0 is left not valid with its old value.
    bool map_velocity_at_depth(double depth, const std::string& valueName, const std::string& validName);
    bool map_velocity_at_elevation(double elevation, const std::string& valueName, const std::string& validName);
    bool map_time_to_depth(double depth, const std::string& valueName, const std::string& validName);
    bool map_time_to_elevation(double elevation, const std::string& valueName, const std::string& validName);

    // The "Data" volume as the 16-bit volume it is; null when absent.
    std::shared_ptr<Partial3D_Short> data();

    static constexpr int64_t kSegyBlockTraces = 5000;
    static constexpr float kDeadTrace = 0.001f;
    static constexpr float kNoProfile = 0.00001f;

    std::recursive_mutex m_mutex;
    RootPath m_segy_file;
    RootPath m_map_file;
    std::string m_name;
    bool m_valid = false;
    std::shared_ptr<Grid3D> m_grid;
    int32_t m_n1 = 0;
    int32_t m_n2 = 0;
    int32_t m_samples = 0;
    double m_first = 0.0;
    double m_interval = 1.0;
    std::map<std::string, std::shared_ptr<Partial3D_Base>> m_volumes;
    std::vector<std::pair<int32_t, int32_t>> m_valid_list;
    std::shared_ptr<Bounds> m_bounds;
    std::vector<std::string> m_grid_lines;
    std::vector<std::string> m_text_header;
    std::vector<std::string> m_text_header_raw;

    // ---- section and profile members ---------------------------------------------------
    int32_t m_section_inline = 0;
    std::shared_ptr<Array_Float_1D> m_inline_surface;
    std::shared_ptr<Array_Float_2D> m_inline_values;
    std::shared_ptr<Array_Float_2D> m_inline_times;
    std::shared_ptr<Array_Bool_2D> m_inline_below;
    std::shared_ptr<Array_Bool_1D> m_inline_columns;
    int32_t m_section_crossline = 0;
    std::shared_ptr<Array_Float_1D> m_crossline_surface;
    std::shared_ptr<Array_Float_2D> m_crossline_values;
    std::shared_ptr<Array_Float_2D> m_crossline_times;
    std::shared_ptr<Array_Bool_2D> m_crossline_below;
    std::shared_ptr<Array_Bool_1D> m_crossline_columns;
    bool m_profile_ok = false;
    int32_t m_profile_inline = 0;
    int32_t m_profile_crossline = 0;
    double m_profile_x = 0.0;
    double m_profile_y = 0.0;
    double m_profile_surface = 0.0;
    std::vector<std::pair<double, double>> m_profile_by_elevation;
    std::vector<std::pair<double, double>> m_profile_by_depth;

private:
    // A trace held as floats until the finish stores it 16-bit.
    struct Kept {
        std::vector<float> samples;
        double x = 0.0;
        double y = 0.0;
        double surface = 0.0;
    };
    using KeptTraces = std::map<std::pair<int32_t, int32_t>, Kept>;

    // Fits the grid to the added positions and stores the kept traces.
    void finish(KeptTraces& kept);
    // The section along one inline (or, without the flag, one crossline).
    bool section(bool alongInline, int32_t line);
    // The common start of the four maps; false when fewer than two traces
    // are present.
    bool map_prepare(const std::string& valueName, const std::string& validName,
                     std::shared_ptr<Array_Float_2D>& values, std::shared_ptr<Array_Bool_2D>& valid,
                     std::shared_ptr<Array_Float_2D>& surface, std::shared_ptr<Partial3D_Short>& data);
    // Vertical time in ms over 99 equal intervals from e down to e -
    // thickness; false when a velocity on the way is not above 0.
    bool time_down(Partial3D_Short& data, int32_t i, int32_t j, double e, double thickness, double& ms) const;
    double sample_index(double elevation) const { return (m_first - elevation) / m_interval; }
};

}  // namespace Tarnwick
