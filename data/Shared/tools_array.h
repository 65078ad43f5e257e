#pragma once

#include <memory>
#include <vector>

namespace Tarnwick {

class Array_Bool_1D;
class Array_Float_1D;
class Picker;

// Work space of the envelope operations on traces. Each user keeps its own:
// the work arrays follow the length of the latest input.
class Tools_Array {
public:
    Tools_Array();
    ~Tools_Array();

    // A new array of the samples' length: the absolute samples at their local
    // maxima (the end samples count as maxima), straight lines between them
    // elsewhere (squared when `square` is set), less the smallest joined
    // value; first and last values 0. Sets the first and last input samples
    // to 0. A null input gives 10 zeros.
    std::shared_ptr<Array_Float_1D> envelope(const std::shared_ptr<Array_Float_1D>& samples, bool square);

    // Rewrites the samples between their first and last refined positive
    // peak by straight lines through the peaks.
    void envelope_peaks(const std::shared_ptr<Array_Float_1D>& samples);

    // The rewriting step of envelope_peaks for a given peak list (positions
    // increasing). A value that is not a number ends the process.
    static void join_peaks(Array_Float_1D& samples, const std::vector<float>& positions,
                           const std::vector<float>& amplitudes);

    std::shared_ptr<Array_Float_1D> m_abs;
    std::shared_ptr<Array_Float_1D> m_envelope;
    std::shared_ptr<Array_Bool_1D> m_peaks;
    std::shared_ptr<Picker> m_picker;
};

}  // namespace Tarnwick
