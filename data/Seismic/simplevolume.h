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

class Array_Bool_2D;
class Array_Float_1D;
class Array_Float_2D;
class Buffer;
class CrossCorrelation;
class DataStore;
class FFT_1D;
class Gather;
class Grid3D;
class Partial3D_Base;
class Picker;
class Polygon;

// One stacked (post-stack) 3-D survey on its inline/crossline grid: named
// trace volumes over one `Grid3D`, every trace `m_sampleCount` samples at
// `m_sampleInterval` ms from `m_topCoord`. Everything that is not trace
// samples is a named layer of the grid: "Valid" (the cell holds a trace),
// "Amplitude" (largest absolute sample, from the import), the horizon picks
// "Pick_<n>_Value" / "_Amplitude" / "_Valid", the velocity results and the
// attribute maps. Cell (i, j) is inline first inline + i, crossline first
// crossline + j.
//
// The volume file (little-endian): int32 magic 9853450, int32 version 1,
// int32 sample kind (1: every volume a `Partial3D_Short` record, 2: every
// volume a `Partial3D_Float` record), the options `DataStore` record (keys
// "m_sampleCount", "m_topCoord", "m_sampleInterval"), the grid record, int32
// N, then N times the name as a string record and the volume record, in name
// order. The grid file is the volume file's path followed by "_grid_data": one
// grid record that replaces the volume file's grid on loading, so that picks
// and maps are saved without rewriting the trace data.
//
// Always held by shared pointer; the windows read the fields directly. Only
// `volume` locks (`m_mutex`); everything else runs on the owner's thread,
// and the trace volumes lock themselves per access.
class SimpleVolume {
public:
    // Loads a volume file and its grid file. A missing or empty file gives a
    // set without options or volumes; "bad magic", "bad version" and "bad
    // kind" are reported and leave the volumes out.
    explicit SimpleVolume(const RootPath& path);
    // A new, empty set over the shared grid (not copied).
    SimpleVolume(const std::shared_ptr<Grid3D>& grid, double topCoord, int32_t sampleCount, double sampleInterval);
    ~SimpleVolume();
    SimpleVolume(const SimpleVolume&) = delete;
    SimpleVolume& operator=(const SimpleVolume&) = delete;

    // The import of a stacked SEG-Y file through a header map with the Trace
    // entries Inline, Crossline, CdpX and CdpY: a trace is kept when it has
    // more than 3 sign changes, CdpX and CdpY above 100 and a sample above
    // 1e-5 in size; a later trace of one inline and crossline replaces an
    // earlier. The traces go into the 16-bit volume "Data". Null when the file
    // does not open, the map lacks an entry, or the kept traces spread over
    // more bins than a grid may have.
    static std::shared_ptr<SimpleVolume> create_from_segy(const RootPath& segyPath, const RootPath& dictionaryPath);

    // Writes the volume file and the grid file; true when both were written.
    // The kind follows the volumes: 1 when all are 16-bit, 2 when any is
    // float (16-bit volumes are then written decoded, as float records).
    [[nodiscard]] bool save(const RootPath& path);
    // The grid file only (the path followed by "_grid_data").
    [[nodiscard]] bool grid_save(const RootPath& path);

    // The named trace volume, made (16-bit, a zero trace at every "Valid"
    // cell) when missing.
    std::shared_ptr<Partial3D_Base> volume(const std::string& name);
    // Stores a trace into the named volume (made when missing) and sets
    // "Valid". A null or short array, or a cell outside the grid, stores
    // nothing; a longer array stores its first `m_sampleCount` samples.
    void set_trace(int32_t inlineNumber, int32_t crosslineNumber, const std::shared_ptr<Array_Float_1D>& samples,
                   const std::string& name);

    // True when the attribute has a mask layer named in `m_validLayers` and
    // the grid holds a bool array of that name.
    bool hasMask(const std::string& attribute) const;

    // One section of `m_currentVolume`: a trace per crossline (inline) of the
    // grid with the int32 headers Inline, Crossline and TraceValid, each
    // registered under its (inline, crossline) key. A line outside the grid
    // gives an empty gather.
    std::shared_ptr<Gather> gather_inline(int32_t inlineNumber);
    std::shared_ptr<Gather> gather_crossline(int32_t crosslineNumber);
    // The float layer as the double header ("Trace", layer) of a section
    // gather: its value at each trace's cell, -9999 outside the grid.
    void layer_to_header(const std::shared_ptr<Gather>& gather, const std::string& layer);

    // ---- layer names (n in decimal) ----
    static std::string pick_name_value(int32_t n);
    static std::string pick_name_amplitude(int32_t n);
    static std::string pick_name_valid(int32_t n);
    static std::string velocity_name_rms(int32_t n);
    static std::string velocity_name_eta(int32_t n);
    static std::string velocity_name_xcorr(int32_t n);
    static std::string velocity_name_valid(int32_t n);
    static std::string velocity_name_rms_final(int32_t n);
    static std::string velocity_name_eta_final(int32_t n);
    static std::string velocity_name_xcorr_final(int32_t n);
    // "Horizon_<n>" and the pick value layers for n from first to last.
    static std::vector<std::string> horizon_names(int32_t first, int32_t last);
    static std::vector<std::string> pick_value_names(int32_t first, int32_t last);

    // ---- horizon picking (simplevolume_picks.cpp) ----
    // Pick n holds its time in ms from the first sample (-999999 never
    // picked, -9999 erased), the amplitude at the pick and a valid flag.
    // Mode 0 snaps to peaks, any other mode to troughs.
    //
    // Seeds pick n at (inline, crossline, time) and tracks it by
    // cross-correlation inside the square of `seedRadius` cells around the
    // seed (and inside the polygon when one is given), then runs the check.
    void pick_point(int32_t inlineNumber, int32_t crosslineNumber, float time, int32_t seedRadius, int32_t mode,
                    double minCorrelation, double maxShift, double windowLength, int32_t pick,
                    const std::shared_ptr<Polygon>& polygon);
    // Picks along a section where the polyline (position along the section,
    // time) covers a trace's position.
    void pick_poly_inline(int32_t inlineNumber, int32_t mode, int32_t pick,
                          const std::vector<std::pair<double, double>>& polyline);
    void pick_poly_crossline(int32_t crosslineNumber, int32_t mode, int32_t pick,
                             const std::vector<std::pair<double, double>>& polyline);
    // Erases the cells of the rectangle (half-widths in cells), then checks.
    void pick_erase_rect(int32_t inlineNumber, int32_t crosslineNumber, int32_t inlineHalfWidth,
                         int32_t crosslineHalfWidth, int32_t pick);
    // Erases inside the polygon and checks; without one resets the whole
    // pick to never picked.
    void pick_erase_polygon(int32_t pick, const std::shared_ptr<Polygon>& polygon);
    // Clears every pick cell without a trace or with a time below 1 ms, and
    // prints the logic errors found (flagged negative times, flagged cells
    // without a trace).
    void pick_check_valid_flags();
    // Lines "inline,crossline,x,y,time,amplitude" of the valid picks; the
    // file at the path is removed first and written only when a line exists.
    void pick_export(const RootPath& path, int32_t pick);

    void pick_setup(int32_t mode, double minCorrelation, double maxShift, double windowLength, int32_t pick);
    void track_cell(int32_t i, int32_t j, int32_t radius, bool limitToSeedWindow, bool limitToPolygon);
    // The time of the last polyline segment that covers the position; -9999
    // and false when none does.
    static double polyline_time(double position, const std::vector<std::pair<double, double>>& polyline,
                                bool& found);

    // ---- maps, comparisons and spectra (simplevolume_maps.cpp) ----
    // The sample at the time in every cell with a trace.
    void time_slice(float time, const std::string& layer);
    // Sum of |sample| (sample squared) over the window, 0 in cells without a
    // trace and for an end before the start.
    void amplitude_map(float startTime, float endTime, const std::string& layer);
    void energy_map(float startTime, float endTime, const std::string& layer);
    // Percent difference of this grid's layer against the other's, gridded
    // and smoothed into the output layer; returns its weighted mean. 0 and
    // an all-zero output for a null grid or another geometry.
    float compare_maps(const std::string& layer, const std::string& outputLayer,
                       const std::shared_ptr<Grid3D>& otherGrid, const std::string& otherLayer);
    // Time shift (ms) of the other volume against this one per cell, from
    // the cross-correlation of the window, smoothed towards its trend; the
    // correlation layer keeps each cell's raw coefficient.
    void time_shift_map(const std::shared_ptr<SimpleVolume>& other, float startTime, float endTime,
                        const std::string& shiftLayer, const std::string& correlationLayer);
    // The averaged, normalised amplitude spectrum of the window around the
    // centre time over the square of traces within the radius.
    void spectrum(int32_t inlineNumber, int32_t crosslineNumber, int32_t radius, float centreTime,
                  float windowLength);

    // ---- steps of the constructors and of save ----
    void load(const std::shared_ptr<Buffer>& buffer);
    std::shared_ptr<Buffer> serialize();
    void grid_load(const RootPath& path);
    void valid_layers_init();

    static constexpr int32_t kMagic = 9853450;
    static constexpr int32_t kVersion = 1;
    static constexpr int32_t kKindShort = 1;
    static constexpr int32_t kKindFloat = 2;
    static constexpr const char* kGridSuffix = "_grid_data";
    static constexpr int64_t kSegyBlockTraces = 50000;
    static constexpr float kNeverPicked = -999999.0f;
    static constexpr float kErased = -9999.0f;
    static constexpr float kErasedAmplitude = -99999.0f;

    bool m_creatingNewVolume = false;
    std::recursive_mutex m_mutex;
    std::shared_ptr<DataStore> m_options;
    std::shared_ptr<Grid3D> m_grid;
    double m_topCoord = 0.0;
    double m_sampleInterval = 1.0;
    int32_t m_sampleCount = 0;
    std::shared_ptr<Picker> m_picker;
    std::map<std::string, std::shared_ptr<Partial3D_Base>> m_volumes;
    std::map<std::string, std::string> m_validLayers;
    std::shared_ptr<Polygon> m_polygon;
    bool m_hasPolygon = false;
    double m_minCorrelation = 0.0;
    double m_maxShift = 0.0;
    double m_windowLength = 0.0;
    std::shared_ptr<Array_Float_2D> m_pickValue;
    std::shared_ptr<Array_Float_2D> m_pickAmplitude;
    std::shared_ptr<Array_Bool_2D> m_pickValid;
    int32_t m_pickMode = 0;
    int32_t m_trackStarted = 0;
    int32_t m_trackCount = 0;
    int32_t m_seedRadius = 0;
    int32_t m_seedInline = 0;
    int32_t m_seedCrossline = 0;
    std::string m_currentVolumeName;
    std::shared_ptr<Partial3D_Base> m_currentVolume;
    std::shared_ptr<FFT_1D> m_fft;
    int32_t m_spectrumInline = 0;
    int32_t m_spectrumCrossline = 0;
    int32_t m_spectrumStart = 0;
    int32_t m_spectrumSamples = 0;
    int32_t m_fftLength = 0;
    float m_spectrumWindow = 0.0f;
    float m_frequencyStep = 1.0f;
    std::shared_ptr<Array_Float_1D> m_spectrumSum;
    std::shared_ptr<Array_Float_1D> m_spectrum;
    std::shared_ptr<Array_Float_1D> m_spectrumDb;
    std::shared_ptr<Array_Float_1D> m_spectrumInput;
    std::shared_ptr<Array_Float_1D> m_trackTarget;
    std::shared_ptr<Array_Float_1D> m_trackNeighbour;
    int32_t m_trackFirstCentre = 0;
    int32_t m_trackLastCentre = 0;
    int32_t m_trackWindow = 0;
    int32_t m_trackHalfWindow = 0;
    std::shared_ptr<CrossCorrelation> m_xcorr;

private:
    // The fields every constructor sets alike.
    void init_members();
    // Sample geometry from the options record, each bad value reported and
    // replaced.
    void options_read();
    // Pick n's three layers into m_pickValue, m_pickAmplitude, m_pickValid.
    void pick_select(int32_t pick);
    // Whether the volume holds a trace at a cell inside it.
    static bool has_trace(const std::shared_ptr<Partial3D_Base>& volume, int32_t i, int32_t j);
    // The cell's `m_sampleCount` samples of the volume (zeros past its own
    // length); false without a trace.
    bool trace_samples(const std::shared_ptr<Partial3D_Base>& volume, int32_t i, int32_t j, std::vector<float>& out,
                       int32_t count) const;
    // Samples first .. first + count - 1 of the cell's trace into out, 0
    // where the trace has none; false (all 0) without a trace. Decodes only
    // the window.
    static bool window_samples(const std::shared_ptr<Partial3D_Base>& volume, int32_t i, int32_t j, int64_t first,
                               int32_t count, float* out);
    // The snapped fractional sample index near s on the samples (peaks in
    // mode 0, troughs otherwise); the picker keeps the amplitude.
    float snap(const std::vector<float>& samples, int32_t s);
    void pick_poly(bool alongInline, int32_t lineNumber, int32_t mode, int32_t pick,
                   const std::vector<std::pair<double, double>>& polyline);
    // (int)((time - top) / interval + 0.5), limited to [0, m_sampleCount - 1].
    int32_t sample_index_from_top(double time) const;
    void window_map(float startTime, float endTime, const std::string& layer, bool squared);
    // One track pass: the four sweeps of the grid.
    void track_pass();
    // The tracker's d-sample window of a trace into positions d .. 2d - 1 of
    // a work array, zero elsewhere.
    void track_window(const std::shared_ptr<Partial3D_Base>& volume, int32_t i, int32_t j, int32_t first,
                      Array_Float_1D& out) const;
};

}  // namespace Tarnwick
