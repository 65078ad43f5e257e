#pragma once

#include "data/Shared/rootpath.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class Array_Float_1D;
class Array_I16_1D;
class CubicArrayInterpolator1D;
class DataStore;
class Gather;
class Grid3D;
class ModelGrid;
class Trace;

// One trace kept in a profile bin, compressed to 16 bits: true sample =
// stored value * `scale`.
class Profile_Trace {
public:
    // The samples scaled so that the largest magnitude becomes 31000 (cut
    // toward zero); an all-zero trace keeps zeros with scale 1e-11 / 31000.
    Profile_Trace(int32_t shotID, int32_t stationID, const std::shared_ptr<Array_Float_1D>& samples);

    static constexpr int32_t kMagic = 937476;
    static constexpr int32_t kVersion = 1000;

    int32_t shotID;
    int32_t stationID;
    float scale = 1.0f;
    std::shared_ptr<Array_I16_1D> samples;
};

// One bin of a profile: its grid indexes, its centre and the traces that fell
// into it, in arrival order.
class Profile_Bin {
public:
    Profile_Bin(int32_t ix, int32_t iy, double cx, double cy) : indexX(ix), indexY(iy), x(cx), y(cy) {}

    void trace_add(int32_t shotID, int32_t stationID, const std::shared_ptr<Array_Float_1D>& samples);

    static constexpr int32_t kMagic = 2888091;
    static constexpr int32_t kVersion = 1000;

    int32_t indexX;
    int32_t indexY;
    double x;
    double y;
    std::vector<std::shared_ptr<Profile_Trace>> traces;
};

// A 2-D section through a merge's seismic: bins laid out along a model-grid
// row or column, an inline or crossline of an inline/crossline grid, or a
// polyline, each keeping every trace that falls into it resampled to the
// profile's time axis. The folder holds "options.store" (the time axis and
// the centres of the first and last bin), "path.csv" (the path, "%f,%f" per
// point), "bins.data" (the bins with their traces, for other programs) and
// "Stacks/".
//
// Calling order: constructor, one bin preparation, `binMap_build`, one
// assignment per gather, then `save`, `options_save`, `print_datarange`.
// No lock: one thread builds a profile.
class Profile {
public:
    // Creates the Stacks folder when missing and saves a new option record
    // with the time axis ("m_time0", "m_sampleInterval", "m_samplesPerTrace").
    Profile(const std::string& name, const RootPath& folder, int32_t samplesPerTrace, float sampleInterval,
            float time0);
    ~Profile();
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

    // ---- bins (each replaces the bins, then sets the path) -----------------------------
    // Each answers what `path_set` answers.
    // One bin per node of the model-grid row `indexY` (column `indexX`).
    [[nodiscard]] bool prepareBins_FixedY(const std::shared_ptr<ModelGrid>& grid, int32_t indexY);
    [[nodiscard]] bool prepareBins_FixedX(const std::shared_ptr<ModelGrid>& grid, int32_t indexX);
    // One bin per crossline of the inline (per inline of the crossline),
    // first to last.
    [[nodiscard]] bool prepareBins_FixedInline(const std::shared_ptr<Grid3D>& grid, int32_t inlineNumber);
    [[nodiscard]] bool prepareBins_FixedCrossline(const std::shared_ptr<Grid3D>& grid, int32_t crosslineNumber);
    // Bins every `spacing` from the start of each segment of the polyline
    // (the segment's end excluded), indexed by the model-grid node indexes
    // of the centre cut toward zero; the polyline becomes the path. A
    // spacing that is not above 0, a null grid, or more than kMaxBins bins
    // are refused with one report and leave no bins (true: nothing failed to
    // save).
    [[nodiscard]] bool prepareBins_Lines(const std::vector<std::pair<double, double>>& points,
                                         const std::shared_ptr<ModelGrid>& grid, double spacing);
    // With bins: the start and end centres into the options, the points (the
    // two centres when empty) into "path.csv", the options saved. Nothing
    // without bins (true). False when either file could not be written.
    [[nodiscard]] bool path_set(std::vector<std::pair<double, double>> points);
    // The map from (indexX, indexY) to bin, the later of equal keys kept.
    void binMap_build();
    // The bin at the index; null (reported "Bad index") outside.
    std::shared_ptr<Profile_Bin> bin_get(int32_t index);

    // ---- traces -----------------------------------------------------------------------------
    // Every trace of the gather goes to the bin of its nearest cell (node), or
    // to every bin whose centre lies closer than `radius` to its midpoint
    // ("Trace" "CdpX", "CdpY"). Nothing for a null gather or grid, or a
    // gather without ("Trace", "CdpX"), ("Trace", "CdpY"), ("Shot",
    // "ShotID") and ("Station", "StationID"); a trace without a bin is
    // dropped. A trace of fewer than 4 samples is kept as zeros (said once
    // per profile).
    void addGather_Grid3D(const std::shared_ptr<Gather>& gather, const std::shared_ptr<Grid3D>& grid);
    void addGather_ModelGrid(const std::shared_ptr<Gather>& gather, const std::shared_ptr<ModelGrid>& grid);
    void addGather_Radius(const std::shared_ptr<Gather>& gather, double radius);

    // "bins.data": int32 magic 5098249, version 1000, bin count, then per bin
    // magic 2888091, version 1000, indexX, indexY, x, y (doubles), trace count
    // and per trace magic 937476, version 1000, scale (float), shot and
    // station ID, the 16-bit sample array record.
    [[nodiscard]] bool save() const;
    [[nodiscard]] bool options_save() const;
    void print_datarange() const;

    static constexpr int32_t kMagic = 5098249;
    static constexpr int32_t kVersion = 1000;
    static constexpr int64_t kMaxBins = int64_t(1) << 24;

    std::string m_name;
    RootPath m_path;
    RootPath m_stacksPath;
    int32_t m_samplesPerTrace;
    float m_sampleInterval;
    float m_time0;
    std::vector<std::shared_ptr<Profile_Bin>> m_bins;
    RootPath m_binsPath;
    RootPath m_pathPath;
    std::shared_ptr<DataStore> m_options;
    RootPath m_optionsPath;
    std::map<std::pair<int32_t, int32_t>, std::shared_ptr<Profile_Bin>> m_binMap;

private:
    // The header slots of an assignment, or false when the gather lacks one.
    struct Slots {
        int32_t cdpX;
        int32_t cdpY;
        int32_t shotID;
        int32_t stationID;
    };
    bool slots(const std::shared_ptr<Gather>& gather, Slots& s) const;
    // The trace resampled to the time axis into the work array.
    void resample(Trace& trace);
    // Each trace to the bin of the key its midpoint gives (false: none).
    void add_keyed(const std::shared_ptr<Gather>& gather, const Slots& s,
                   const std::function<bool(double, double, std::pair<int32_t, int32_t>&)>& key);

    std::unique_ptr<CubicArrayInterpolator1D> m_interpolator;
    std::shared_ptr<Array_Float_1D> m_work;
    bool m_shortTracesSaid = false;
};

}  // namespace Tarnwick
