#pragma once

#include <memory>

namespace Tarnwick {

class Array_Double_1D;

// Levinson recursion for the real symmetric Toeplitz systems of Wiener filter
// design: R x = g with R[i][j] = r[|i - j|]. O(n^2) per solve; the work
// arrays are kept between solves. One thread uses an object at a time.
class Toeplitz {
public:
    Toeplitz();
    ~Toeplitz();
    Toeplitz(const Toeplitz&) = delete;
    Toeplitz& operator=(const Toeplitz&) = delete;

    // Solves R x = g into x (r, g and x of one length n; r and g are not
    // changed). A zero diagonal, and a system the recursion finds singular
    // or whose solution is not finite, are reported and give x = 0. With
    // `check` the residual is measured, and with `print` also printed.
    void levinson_real(const std::shared_ptr<Array_Double_1D>& r, const std::shared_ptr<Array_Double_1D>& g,
                       const std::shared_ptr<Array_Double_1D>& x, bool check, bool print);

    // Largest |R x - g| of the last checked solve, and largest |g| (from 1e-12).
    double maxError() const { return m_maxError; }
    double maxG() const { return m_maxG; }

    std::shared_ptr<Array_Double_1D> m_prediction;
    std::shared_ptr<Array_Double_1D> m_R;
    std::shared_ptr<Array_Double_1D> m_X;
    std::shared_ptr<Array_Double_1D> m_G;

private:
    double m_maxError = 0.0;
    double m_maxG = 0.0;
};

}  // namespace Tarnwick
