/*
 * Takes one trace through a forward and a backward cepstral transform and plots the stages in two
 * columns of four plots. setTrace stores a copy and calls compute, and a change in either combo
 * box runs compute again on that copy. The order in compute is fixed: m_forward runs first, its
 * complex cepstrum feeds m_inverse, and then both are read for curves. Without a trace, or when
 * the forward step reports failure, no curve is drawn.
 */
#include "qt/Test/cepstrumwidget.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/fft_1d.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_curves.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/combostringlist.h"

#include <QSplitter>
#include <QVBoxLayout>

#include <iostream>

namespace Tarnwick {

namespace {

// One curve of a copy of the array against its index, with the plot's grid.
void showCurve(Painter_CompositeWidget* plot, const std::shared_ptr<Array_Float_1D>& array, const QString& title)
{
    // A null array leaves the plot with its title and grid but no curve. The clone keeps a drawn
    // curve independent of the FFT objects, which compute reuses on its next run.
    if (array) {
        auto curve = std::make_shared<PR_Array_Float_1D>();
        curve->m_array = array->clone();
        curve->m_pen = QPen(Qt::black, 2);
        plot->addRenderable(curve, 1);
    }
    plot->setHorizontalAxisTitle(title);
    plot->setScaleMethod_1();
    // The grid draws over the curve, so it goes with the overlays.
    plot->addOverlay(std::make_shared<PR_AxisLines>(true, false), 1);
    plot->mooz();
}

}  // namespace

CepstrumWidget::CepstrumWidget(QWidget*)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3),
      m_forward(std::make_shared<FFT_1D>()),
      m_inverse(std::make_shared<FFT_1D>())
{
    setObjectName("CepstrumWidget");
    const QStringList arrays = {"Real", "Imag", "Phase", "Magnitude", "Power", "Log_Real", "Log_Imag", "Log_Power"};
    BoxLayoutWidget* row = addHBoxLayoutWidget(0, 3, 3);
    row->addStretch(10);
    row->addLabel("Third plot");
    m_thirdPlot = row->addComboStringList(1);
    row->addLabel("Fourth plot");
    m_fourthPlot = row->addComboStringList(1);
    for (ComboStringList* combo : {m_thirdPlot, m_fourthPlot}) {
        // The list is filled before the signal is connected, so filling it cannot start compute
        // while the plots are still unbuilt.
        combo->setStrings(arrays);
        connect(combo, &ComboStringList::currentChanged, this, &CepstrumWidget::compute);
    }

    auto* splitter = new QSplitter(Qt::Horizontal);
    addWidget(splitter, 10);
    // Index 0 of each vector is the top plot of its column. The vectors hold plain pointers; the
    // widget tree owns the plots.
    for (std::vector<Painter_CompositeWidget*>* column : {&m_left, &m_right}) {
        auto* box = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
        for (int i = 0; i < 4; ++i) {
            auto* plot = new Painter_CompositeWidget(this, false, false, 1, 0);
            box->addWidget(plot, 10);
            column->push_back(plot);
        }
        splitter->addWidget(box);
    }
    splitter->setStretchFactor(0, 10);
    splitter->setStretchFactor(1, 10);
}

CepstrumWidget::~CepstrumWidget() = default;

void CepstrumWidget::setTrace(const std::shared_ptr<Array_Float_1D>& samples, double sampleInterval)
{
    if (!samples) return;
    m_trace = samples->clone();
    m_sampleInterval = sampleInterval;
    compute();
}

void CepstrumWidget::compute()
{
    for (auto* plot : m_left) plot->clearPlot();
    for (auto* plot : m_right) plot->clearPlot();
    if (!m_trace) {
        for (auto* plot : m_left) plot->mooz();
        return;
    }
    // m_cepstrumComplex is dereferenced only after this call succeeds. The inverse then starts
    // from the same real and imaginary arrays that the left column shows.
    if (!m_forward->cepstral_compute(m_trace)) return;
    FFT_1D& cepstrum = *m_forward->m_cepstrumComplex;
    m_inverse->cepstral_backward(cepstrum.array("Real"), cepstrum.array("Imag"));

    // Entry i of the arrays and of the titles belongs to plot i, so the two lists must change
    // together; the right column follows the same rule.
    const std::shared_ptr<Array_Float_1D> left[4] = {m_trace, m_forward->magnitude(), cepstrum.array("Real"),
                                                     cepstrum.array("Imag")};
    const char* leftTitles[4] = {"Input data", "Input data spectrum", "Cepstrum - real", "Cepstrum - imaginary"};
    for (int i = 0; i < 4; ++i) {
        showCurve(m_left[static_cast<size_t>(i)], left[i], leftTitles[i]);
        std::cout << "CepstrumWidget::compute() unzoom ok " << std::endl;
    }
    const std::shared_ptr<Array_Float_1D> right[4] = {m_inverse->array("Real"), m_inverse->array("Exp_Real"),
                                                      m_inverse->array("Exp_Imag"),
                                                      m_inverse->m_cepstrumComplex->array("Real")};
    const char* rightTitles[4] = {"Inverse, step 1, real", "Inverse, exp, real", "Inverse, exp, imag", "Final"};
    for (int i = 0; i < 4; ++i) showCurve(m_right[static_cast<size_t>(i)], right[i], rightTitles[i]);
}

}  // namespace Tarnwick
