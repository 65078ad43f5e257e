#pragma once

#include "data/Gather/stream.h"

#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Array_Float_1D;

// The amplitude items of the processing stream. Each works trace by trace on
// the working samples of the gather's traces and changes them in place; the
// option keys are the names of the editor panels' controls. Options are read
// at every `process`, each limited to its range (defaults included).

#define VELMORA_AMPLITUDE_ITEM_BODY(Class)                                                                        public:                                                                                                              Class(const std::shared_ptr<StreamSharedData>& shared, const std::shared_ptr<DataStore>& options);               std::shared_ptr<StreamItem> clone() override;                                                                    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override;                                        void parameterSummary(std::vector<std::string>& lines) override;

// Automatic gain control over a window of "Window" ms (400, 100..4000).
class Stream_AGC : public StreamItem {
    VELMORA_AMPLITUDE_ITEM_BODY(Stream_AGC)
    static constexpr const char* kWindow = "Window";
};

// Every sample squared, keeping its sign.
class Stream_AmpSquared : public StreamItem {
    VELMORA_AMPLITUDE_ITEM_BODY(Stream_AmpSquared)
};

// |s| raised to the power "m_slider_power" (1, 0.1..10), keeping the sign.
class Stream_AmplitudeRange : public StreamItem {
    VELMORA_AMPLITUDE_ITEM_BODY(Stream_AmplitudeRange)
    static constexpr const char* kPower = "m_slider_power";
};

// Passes "m_slider_window" ms (100, 20..2000) on either side of time zero,
// tapers linearly over "m_slider_taper" ms (10 read as 20, 20..200), zeroes
// the rest.
class Stream_Center_Window : public StreamItem {
    VELMORA_AMPLITUDE_ITEM_BODY(Stream_Center_Window)
    static constexpr const char* kWindow = "m_slider_window";
    static constexpr const char* kTaper = "m_slider_taper";
};

// Scales each sample by the ratio of the envelope after it to the envelope
// before it: "m_chk_threepoint" smoothing first, "m_leniter" passes (1,
// 1..10), "m_lewindow" samples (20, 3..1000), "m_legap" samples (1, 1..10).
class Stream_EdgeDetector : public StreamItem {
    VELMORA_AMPLITUDE_ITEM_BODY(Stream_EdgeDetector)
    static constexpr const char* kThreePoint = "m_chk_threepoint";
    static constexpr const char* kPasses = "m_leniter";
    static constexpr const char* kWindow = "m_lewindow";
    static constexpr const char* kGap = "m_legap";
    // The envelope of the last trace processed.
    std::shared_ptr<Array_Float_1D> m_envelope;
};

class Stream_FlipPolarity : public StreamItem {
    VELMORA_AMPLITUDE_ITEM_BODY(Stream_FlipPolarity)
};

// Weight exp(-|t| / W) with W = "m_slider_window" ms (100, 10..1000).
class Stream_Gaussian_Taper : public StreamItem {
    VELMORA_AMPLITUDE_ITEM_BODY(Stream_Gaussian_Taper)
    static constexpr const char* kWindow = "m_slider_window";
};

// Raises the parts of a trace whose envelope lies near "m_slider_percent"
// (20, 0..100) percent of its peak and suppresses the quietest parts; the
// envelope is the sum of |x| over "m_slider_window" ms (300, 20..2000).
class Stream_NLAMP : public StreamItem {
    VELMORA_AMPLITUDE_ITEM_BODY(Stream_NLAMP)
    static constexpr const char* kWindow = "m_slider_window";
    static constexpr const char* kPercent = "m_slider_percent";
    // The gain of one trace: `fraction` of the peak envelope, window of
    // `window` samples.
    void applyGain(const std::shared_ptr<Array_Float_1D>& samples, double fraction, int64_t window);
    // Padded absolute samples and running window sums, reused across traces.
    std::shared_ptr<Array_Float_1D> m_padded;
    std::shared_ptr<Array_Float_1D> m_windowSums;
};

// Scales every trace to a root mean square of 100.
class Stream_RMS : public StreamItem {
    VELMORA_AMPLITUDE_ITEM_BODY(Stream_RMS)
};

// Short-over-long energy ratio: "le_ShortWindow" ms (50, 20..2000) after each
// sample over "le_LongWindow" ms (200, 20..2000) up to it; with
// "chk_OutputRatio" the trace becomes the ratio curve, otherwise it is
// multiplied by it.
class Stream_STA_LTA : public StreamItem {
    VELMORA_AMPLITUDE_ITEM_BODY(Stream_STA_LTA)
    static constexpr const char* kLongWindow = "le_LongWindow";
    static constexpr const char* kShortWindow = "le_ShortWindow";
    static constexpr const char* kOutputRatio = "chk_OutputRatio";
};

#undef VELMORA_AMPLITUDE_ITEM_BODY

}  // namespace Tarnwick
