/*
 * Shears a dispersion image by handing it, with the member work grid, to the computer's static row
 * shear once the shift count fits.
 */
#include "qt/SWI/swi_lmo.h"

#include "data/SWI/swi_dispersioncurvecomputer.h"
#include "data/Shared/array_velmora.h"

namespace Tarnwick {

void SWI_LMO::apply(int32_t pivot, double angle, const std::shared_ptr<Array_Float_2D>& image,
                    const std::shared_ptr<Array_Double_1D>& shifts)
{
    if (!image || !shifts || static_cast<int64_t>(shifts->length) != image->length1) return;
    SWI_DispersionCurveComputer::shear_image_rows(m_work, pivot, angle, image, shifts);
}

}  // namespace Tarnwick
