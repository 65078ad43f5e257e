#pragma once

#include "data/Gather/stream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Array_Float_1D;
class Array_Float_2D;
class CrossCorrelation;
class DominantFrequency_V2;
class FFT_1D;
class FFT_2D;
class SegyExporter;
class Trace;

// The signal-processing items of the processing stream that work trace by
// trace. Each reads its options at every `process` (limited to their ranges)
// and writes its result into the working samples of the gather's traces,
// unless its description says otherwise. An item without an options record
// reports "Options null???" once and goes on with an empty record, so every
// default applies. A null gather gives a new, empty one.

#define VELMORA_FILTER_ITEM_BODY(Class)                                                                          public:                                                                                                              Class(const std::shared_ptr<StreamSharedData>& shared, const std::shared_ptr<DataStore>& options);               std::shared_ptr<StreamItem> clone() override;                                                                    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override;                                        void parameterSummary(std::vector<std::string>& lines) override;

// Zero-phase trapezoidal band-pass with corners "Corner1" .. "Corner4" (3, 6,
// 35, 45 Hz, each 0..200; each corner at least 0.01 Hz above the one before).
class Stream_Filter_BandpPass : public StreamItem {
    VELMORA_FILTER_ITEM_BODY(Stream_Filter_BandpPass)
    static constexpr const char* kCorner[4] = {"Corner1", "Corner2", "Corner3", "Corner4"};
    // Each corner's default and limits (Hz), for the editor to show what the
    // filter takes.
    static constexpr double kCornerDefault[4] = {3.0, 6.0, 35.0, 45.0};
    static constexpr double kCornerMinimum = 0.0;
    static constexpr double kCornerMaximum = 200.0;
};

// Peels up to five dominant sinusoids off each trace while each one's energy
// over the residual's exceeds "m_leSpikeLevel" (0.3, 0.01..10.999). The
// result becomes the stored samples as well as the working samples.
class Stream_Filter_FrequencyDespike : public StreamItem {
    VELMORA_FILTER_ITEM_BODY(Stream_Filter_FrequencyDespike)
    static constexpr const char* kLevel = "m_leSpikeLevel";
};

// Rotates the phase of every frequency by "m_slider" degrees (0, -360..360).
class Stream_Filter_RotatePhase : public StreamItem {
    VELMORA_FILTER_ITEM_BODY(Stream_Filter_RotatePhase)
    static constexpr const char* kAngle = "m_slider";

private:
    std::shared_ptr<FFT_1D> m_fft;
};

// The amplitude envelope: with "m_chkUseHilbert" (off) the magnitude of the
// analytic signal, otherwise the absolute peaks joined by straight lines,
// refined at the peaks with "m_chkRefine" (on).
class Stream_SimpleEnvelope : public StreamItem {
    VELMORA_FILTER_ITEM_BODY(Stream_SimpleEnvelope)
    static constexpr const char* kUseHilbert = "m_chkUseHilbert";
    static constexpr const char* kRefine = "m_chkRefine";
};

// ("Trace", "NoiseRatio"): the smallest over the largest sum of absolute
// working samples in a window of "m_slider_window" ms (400, 20..2000) sliding
// over the trace (0 for traces shorter than two windows). With "m_chk_kill"
// (off) the result is a new gather of copies of the traces whose ratio is at
// most "m_slider_ratio" (0.5, 0.01..0.999).
class Stream_KillNoisyTraces : public StreamItem {
    VELMORA_FILTER_ITEM_BODY(Stream_KillNoisyTraces)
    static constexpr const char* kWindow = "m_slider_window";
    static constexpr const char* kRatio = "m_slider_ratio";
    static constexpr const char* kKill = "m_chk_kill";
};

// Uniform noise on every trace, up to "m_leNoiseLevel" (0.5) times its mean
// absolute amplitude, and one sine burst on a random run of 4 to 12 traces
// (3 to 12 times the gather's mean amplitude, 6 to 70 Hz).
class Stream_WhiteNoise : public StreamItem {
    VELMORA_FILTER_ITEM_BODY(Stream_WhiteNoise)
    static constexpr const char* kLevel = "m_leNoiseLevel";
};

// ---- items that combine neighbouring traces ----------------------------------------
// They resample a time window of every trace at 4 ms, work on the windows and
// resample the result back into the working samples; samples outside the
// window become 0 (the cubic interpolator gives 0 at and before the first
// window sample and at and after the last).

// Elliptical low-pass in frequency-wavenumber of the window
// ["m_leWindowStartTime" (-300, -1000..0), + "m_leWindowLength" (800,
// 200..2000)] ms; "m_slider_1" and "m_slider_2" (0.2 each, 0.01..0.49) are
// the half-axes along the traces and along time, as fractions of Nyquist.
// Each window is despiked first with "m_chkFreqDespike" (off, level
// "m_leSpikeLevel" 0.3, 0.01..0.99), balanced (mean 0, deviation 1, energy
// 1000), and with "m_chkIgnoreNoisyTraces" (on) enters the transform as
// zeros when its window ratio over "m_slider_window" ms (200, 50..500) is
// above "m_slider_level" (0.3, 0.01..0.99). Shot gathers are filtered one
// receiver line at a time, receiver gathers one shot line at a time (after
// sorting by line and point); lines of 4 traces or fewer, and ungrouped
// gathers of fewer than 4 traces, keep their samples. Returns a filtered deep
// copy; the input is not changed.
class Stream_Filter_FFT_2D : public StreamItem {
    VELMORA_FILTER_ITEM_BODY(Stream_Filter_FFT_2D)

    static constexpr const char* kWindowStart = "m_leWindowStartTime";
    static constexpr const char* kWindowLength = "m_leWindowLength";
    static constexpr const char* kAxisTraces = "m_slider_1";
    static constexpr const char* kAxisTime = "m_slider_2";
    static constexpr const char* kIgnoreNoisy = "m_chkIgnoreNoisyTraces";
    static constexpr const char* kNoiseLevel = "m_slider_level";
    static constexpr const char* kNoiseWindow = "m_slider_window";
    static constexpr const char* kDespike = "m_chkFreqDespike";
    static constexpr const char* kSpikeLevel = "m_leSpikeLevel";

    double m_windowStart = -300.0;
    double m_windowLength = 800.0;
    double m_axisTraces = 0.2;
    double m_axisTime = 0.2;
    double m_noiseWindow = 200.0;
    double m_noiseLevel = 0.3;
    bool m_ignoreNoisy = true;
    double m_spikeLevel = 0.3;
    bool m_despike = false;
    // Samples of the window at 4 ms.
    int32_t m_windowSamples = 200;

private:
    // The filter of one set of traces of the gather, in the order given.
    void filterTraces(const std::shared_ptr<Gather>& gather, const std::vector<int32_t>& indexes);

    // A trace of the returned copy, the input trace it was copied from and
    // whether the filter wrote its working samples; in the order the copy
    // was made in.
    struct Source {
        Trace* copy;
        Trace* input;
        bool filtered;
    };
    Source& sourceOf(const Trace* copy);
    std::vector<Source> m_sources;
    // Indexes of m_sources ordered by the copy, made when a trace is first
    // looked up by its copy (after a sort has moved it).
    std::vector<uint32_t> m_byCopy;
    std::vector<Source*> m_line;

    std::shared_ptr<DominantFrequency_V2> m_despiker;
    // A window resampled at 4 ms for the despiker, and the line's grid of
    // windows.
    std::shared_ptr<Array_Float_1D> m_window;
    std::shared_ptr<Array_Float_2D> m_grid;
    std::shared_ptr<FFT_2D> m_fft;
    // The gather the last call returned: once nothing else holds it, the
    // next call's copy is made in its traces and arrays.
    std::shared_ptr<Gather> m_lastOutput;
    // Line groups that miss traces are reported once per item.
    bool m_badCountReported = false;
};

// A running stack along the gather sorted by two headers
// ("m_sort1HeaderWidget_table"/"_column", "StationLineNumber", then
// "m_sort2HeaderWidget_table"/"_column", "StationPointNumber"): each
// trace's window ["m_leMinTime" (-300, -2000..0), "m_leMaxTime" (300, at
// least 100 ms after the start, ..2000)] becomes the plain sum of its own and
// "m_cmbTraceCount" (2, 1..8) neighbours' windows on each side, each weighted
// with "m_chkApplyNoise" (off) by (1 - min(max(WindowedNoise, 0), 1))^3 over
// "m_leNoiseTimeWindow" ms (300, 20..2000). A gather of no more traces than
// the count is only sorted. Changes the gather in place.
class Stream_BruteStack : public StreamItem {
    VELMORA_FILTER_ITEM_BODY(Stream_BruteStack)
    static constexpr const char* kSort1Table = "m_sort1HeaderWidget_table";
    static constexpr const char* kSort1Column = "m_sort1HeaderWidget_column";
    static constexpr const char* kSort2Table = "m_sort2HeaderWidget_table";
    static constexpr const char* kSort2Column = "m_sort2HeaderWidget_column";
    static constexpr const char* kMinTime = "m_leMinTime";
    static constexpr const char* kMaxTime = "m_leMaxTime";
    static constexpr const char* kTraceCount = "m_cmbTraceCount";
    static constexpr const char* kApplyNoise = "m_chkApplyNoise";
    static constexpr const char* kNoiseWindow = "m_leNoiseTimeWindow";

    // Samples of a window: its 4 ms samples plus 3.
    int32_t m_windowSamples = 0;

private:
    std::vector<std::shared_ptr<Array_Float_1D>> m_windows;
};

// The named array "CrossCorrMax" of every trace: at each sample the mean,
// over the "m_cmbTraceCount" (2, 1..8) neighbours on each side, of the best
// positive correlation of a window of "m_leTimeWindow" ms (64, 16..256)
// around the sample with the neighbour shifted up to "m_leMaxShift" ms (24,
// 8..128) each way. With "m_chkScaleTraces" (off) the samples become the
// squared values.
class Stream_ComputeCorrelations : public StreamItem {
    VELMORA_FILTER_ITEM_BODY(Stream_ComputeCorrelations)
    static constexpr const char* kTraceCount = "m_cmbTraceCount";
    static constexpr const char* kTimeWindow = "m_leTimeWindow";
    static constexpr const char* kMaxShift = "m_leMaxShift";
    static constexpr const char* kScaleTraces = "m_chkScaleTraces";
    static constexpr const char* kArray = "CrossCorrMax";
};

// Windowed trace stacking along the receiver (shot) lines of a shot
// (receiver) gather, or along the whole gather: inside ["m_leCorrMinTime"
// (-200), "m_leCorrMaxTime" (200)] ms each trace's window becomes the sum of
// its neighbours' windows ("m_cmbCount" 3, limited to 3..43, traces in all),
// each aligned by its best correlation lag (up to "m_leCorrShift" ms, 40) and
// weighted by that correlation, the neighbour's mean correlation and its
// noise weight 0.1 / (window ratio over "m_leNoiseWindow" ms (100, 40..400)
// + 0.1); "m_cmbLoops" (1, 1..10) passes, each window optionally despiked
// first ("m_chkFreqDespike", "m_leSpikeLevel"). Writes ("Trace", "MixerCorr"),
// "MixerNoiseLevel", "MixerGroup" and "MixerIndexInGroup". Traces of a line
// group under 4 traces keep their own window (correlation 0). A gather of 4
// traces or fewer, and a window of fewer than 4 samples, leave the gather
// unchanged. Changes the gather in place.
class Stream_TraceMixer : public StreamItem {
    VELMORA_FILTER_ITEM_BODY(Stream_TraceMixer)
    // Mixes the traces of the current group list as group number g.
    void mixGroup(int32_t g);

    struct tm_elem {
        float corr = 0.0f;
        float noise = 0.0f;
        float weight = 1.0f;
        std::shared_ptr<Array_Float_1D> window;
        std::shared_ptr<Array_Float_1D> output;
        int32_t group = 0;
        int32_t indexInGroup = 0;
    };

    static constexpr const char* kMinTime = "m_leCorrMinTime";
    static constexpr const char* kMaxTime = "m_leCorrMaxTime";
    static constexpr const char* kShift = "m_leCorrShift";
    static constexpr const char* kNoiseWindow = "m_leNoiseWindow";
    static constexpr const char* kDespike = "m_chkFreqDespike";
    static constexpr const char* kSpikeLevel = "m_leSpikeLevel";
    static constexpr const char* kLoops = "m_cmbLoops";
    static constexpr const char* kCount = "m_cmbCount";

    double m_windowLength = 400.0;
    int32_t m_windowSamples = 100;
    double m_shift = 40.0;
    double m_noiseWindow = 100.0;
    double m_spikeLevel = 0.3;
    bool m_despike = false;
    int32_t m_count = 3;
    int32_t m_halfWidth = 1;

private:
    std::shared_ptr<CrossCorrelation> m_correlation;
    std::shared_ptr<DominantFrequency_V2> m_despiker;
    std::vector<std::shared_ptr<tm_elem>> m_elements;
    std::vector<int32_t> m_group;
    bool m_shortWindowReported = false;
};

// Appends every gather with traces to the SEG-Y file "m_fs_segy" through the
// header dictionary file "m_fs_dict", while the batch-run flag is on. All
// items of the process that write one path share one writer (the first
// gather creates the file, with its first trace's sample count and interval;
// the others append under the writer's lock), so flows with any number of
// workers write one file. A gather whose traces differ from the file's
// sample count or interval is refused with a report (once per item; every
// refusal is logged), as is an empty output path. Gathers pass unchanged.
class Stream_SegyExport : public StreamItem {
    VELMORA_FILTER_ITEM_BODY(Stream_SegyExport)
    bool needsSerialRun() override;
    bool storesGathers() override;

    static constexpr const char* kDictionary = "m_fs_dict";
    static constexpr const char* kSegy = "m_fs_segy";

private:
    std::shared_ptr<SegyExporter> m_writer;
    bool m_pathRefused = false;
    bool m_mismatchReported = false;
};

#undef VELMORA_FILTER_ITEM_BODY

}  // namespace Tarnwick
