#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>
#include <vector>

namespace Tarnwick {

class Array_Float_1D;
class ComboStringList;
class FFT_1D;
class Painter_CompositeWidget;

// The complex cepstrum of one trace, step by step, and its inversion back to
// the trace: the input, its spectrum and the cepstrum on the left, the steps
// of the inverse on the right. The gather view hands it the first trace of
// each gather it loads.
class CepstrumWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    explicit CepstrumWidget(QWidget* parent = nullptr);
    ~CepstrumWidget() override;

    // A copy of the samples becomes the trace, then `compute`; null is ignored.
    void setTrace(const std::shared_ptr<Array_Float_1D>& samples, double sampleInterval);

    std::shared_ptr<Array_Float_1D> m_trace;
    double m_sampleInterval = 0.0;
    std::shared_ptr<FFT_1D> m_forward;
    std::shared_ptr<FFT_1D> m_inverse;
    std::vector<Painter_CompositeWidget*> m_left;
    std::vector<Painter_CompositeWidget*> m_right;
    ComboStringList* m_thirdPlot = nullptr;
    ComboStringList* m_fourthPlot = nullptr;

public Q_SLOTS:
    void compute();
};

}  // namespace Tarnwick
