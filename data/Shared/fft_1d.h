#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace Tarnwick {

class Array_Float_1D;

// The discrete Fourier transform of float traces, one trace at a time.
//
// Convention: a transform of length N (a power of two, at least 4) with
// direction d gives X[k] = (1/sqrt(N)) sum_j x[j] exp(+i d 2 pi j k / N).
// Direction +1 is the positive-exponent transform, both directions carry
// 1/sqrt(N), and +1 followed by -1 returns the input.
//
// Results live in named float arrays ("Real", "Imag", "Magnitude", "Phase",
// "Power", the "Log_" and "Exp_" arrays of the cepstrum) that callers read and
// write directly through array(); all have length N and are reused while N
// stays the same, so a run of equal-length traces allocates nothing after the
// first. One thread uses an object at a time.
class FFT_1D {
public:
    FFT_1D();
    ~FFT_1D();
    FFT_1D(const FFT_1D&) = delete;
    FFT_1D& operator=(const FFT_1D&) = delete;

    // Forward transform of a real trace into "Real"/"Imag", zero-padded to N.
    // A direction other than -1 counts as +1.
    bool compute(const std::shared_ptr<Array_Float_1D>& input, int direction);
    // The same for a complex input given as two arrays of equal length.
    bool compute_complex(const std::shared_ptr<Array_Float_1D>& inputReal,
                         const std::shared_ptr<Array_Float_1D>& inputImag, int direction);
    // Transforms "Real"/"Imag" back in place (opposite direction) and copies
    // the first samples of "Real" into the output; further output samples
    // become 0.
    bool inverse(const std::shared_ptr<Array_Float_1D>& output);
    bool inverse_in_place();

    // "Magnitude", "Phase" (atan2, radians) and "Power" from "Real"/"Imag".
    bool compute_magnitude_phase_power();
    // "Magnitude", computed first when stale; null when there is no spectrum.
    std::shared_ptr<Array_Float_1D> magnitude();

    // The object's own array of that name (not a copy), made zero-filled when
    // missing or of another length than N.
    std::shared_ptr<Array_Float_1D> array(const std::string& name);
    // N = the smallest power of two >= n and >= 4; a change of N empties the
    // array map.
    void set_size(int n);

    // The bin of the largest magnitude below N/2 (the first of equal ones).
    int peak_bin();
    // Replaces the trace by its amplitude envelope (analytic signal).
    void envelope(const std::shared_ptr<Array_Float_1D>& trace);
    // Rotates the phase of every frequency: cos(wt) becomes cos(wt + angle).
    void rotate_phase(float angle, const std::shared_ptr<Array_Float_1D>& trace);
    // Zeroes every bin of "Real"/"Imag" except bin k.
    void keep_bin(int k);

    // Spectrum, log spectra and the complex, magnitude and power cepstra.
    bool cepstral_compute(const std::shared_ptr<Array_Float_1D>& input);
    // The trace back from a complex cepstrum; the result is the "Real" array
    // of m_cepstrumComplex.
    bool cepstral_backward(const std::shared_ptr<Array_Float_1D>& cepstrumReal,
                           const std::shared_ptr<Array_Float_1D>& cepstrumImag);

    // The in-place kernel on n complex values (n a power of two): natural
    // order in and out, scaled by 1/sqrt(n). Uses no object state; safe from
    // any thread.
    static void transform(int direction, int n, float* re, float* im);
    // transform with the input given by its eighths (n/8 values each, from
    // blocksRe[h] and blocksIm[h] on), which may lie anywhere, also in re
    // and im, and the result into re and im (n values each, apart). For
    // 64 <= n <= 4096 only: false, and nothing done, for other lengths.
    static bool transform_from_eighths(int direction, int n, const float* const* blocksRe,
                                       const float* const* blocksIm, float* re, float* im);
    // The transform of a real trace of n points (n a power of two, at least
    // 4), through one complex transform of n/2 points: bins 0 .. n/2 of
    // transform(direction, n, x, 0) into re and im (n/2 + 1 values each). x
    // holds `count` samples (at most n); the samples after them are 0.
    static void transform_real(int direction, int n, const float* x, int64_t count, float* re, float* im);
    // The inverse of that: the real trace of n points whose spectrum in the
    // given direction has bins 0 .. n/2 re + i im (the other bins their
    // complex conjugates; the imaginary parts of bins 0 and n/2 count as 0),
    // that is the real part of transform(direction, n) of that spectrum. Its
    // first `count` samples (at most n) go to x; re and im are overwritten.
    static void transform_real_inverse(int direction, int n, float* re, float* im, float* x, int64_t count);
    // The same kernel down `width` adjacent columns, from `column` on, of a
    // grid given by its n row pointers (the column transforms of FFT_2D).
    static void transform_columns(int direction, int n, float* const* re, float* const* im, int column, int width);
    // Row 0 (bin 0) of what transform_columns would leave in the same columns,
    // the same sums in the same order, into outRe and outIm (`width` values
    // each); the grid is not changed.
    static void transform_columns_first_bin(int direction, int n, const float* const* re, const float* const* im,
                                            int column, int width, float* outRe, float* outIm);

    // The largest transform length.
    static constexpr int32_t kMaxSize = 1 << 30;

    bool m_magPhaseValid = false;
    std::map<std::string, std::shared_ptr<Array_Float_1D>> m_arrays;
    int32_t m_fftSize = 4;
    int32_t m_mostRecentLength = -1;
    int32_t m_direction = 1;
    std::shared_ptr<FFT_1D> m_cepstrumComplex;
    std::shared_ptr<FFT_1D> m_cepstrumMagnitude;
    std::shared_ptr<FFT_1D> m_cepstrumPower;

private:
    // Copies the input into "Real"/"Imag" (zero-padded) and transforms with
    // m_direction.
    bool forward(const float* re, const float* im, uint64_t length);
    // The same for a real input, through the half-length transform.
    bool forward_real(const float* x, uint64_t length);
    bool run_inverse();
    void make_cepstra();
};

}  // namespace Tarnwick
