#pragma once

#include <cstdint>
#include <memory>

namespace Tarnwick {

class Array_Double_1D;
class Array_Float_2D;

// The linear moveout of a dispersion image: every row i is resampled so
// that its column j takes the old value at j + tan(angle) (i - pivot) (linear
// between samples, 0 outside the row), in place, through a work grid the
// holder keeps between calls. GUI thread only.
class SWI_LMO {
public:
    // Nothing when `shifts` is missing or its length is not the image's row
    // count; otherwise the shift of every row goes into `shifts`.
    void apply(int32_t pivot, double angle, const std::shared_ptr<Array_Float_2D>& image,
               const std::shared_ptr<Array_Double_1D>& shifts);

    std::shared_ptr<Array_Float_2D> m_work;
};

}  // namespace Tarnwick
