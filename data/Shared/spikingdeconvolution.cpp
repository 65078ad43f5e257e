/*
 * Designs a filter from a trace's own autocorrelation and convolves it with that trace, working in
 * double precision on a float trace. The member arrays are scratch space that each call
 * overwrites, so the results of one trace must be read before the next is applied.
 */
#include "data/Shared/spikingdeconvolution.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/toeplitz.h"

#include <algorithm>
#include <cmath>

namespace Tarnwick {

namespace {

// Below this zero-lag autocorrelation a trace carries no signal to design
// from (the solver's zero-diagonal bound).
constexpr double kDeadTrace = 1e-12;

}  // namespace

SpikingDeconvolution::SpikingDeconvolution()
    : m_toeplitz(std::make_shared<Toeplitz>()),
      m_trace(std::make_shared<Array_Double_1D>(10)),
      m_filtered(std::make_shared<Array_Double_1D>(10)),
      m_difference(std::make_shared<Array_Double_1D>(10)),
      m_autocorrelation(std::make_shared<Array_Double_1D>(10)),
      m_operator(std::make_shared<Array_Double_1D>(10)),
      m_rightHandSide(std::make_shared<Array_Double_1D>(10)),
      m_toeplitzRow(std::make_shared<Array_Double_1D>(10))
{
}

SpikingDeconvolution::~SpikingDeconvolution() = default;

void SpikingDeconvolution::apply(const std::shared_ptr<Array_Float_1D>& trace, bool replace)
{
    if (!trace || !trace->m_data || trace->length == 0) return;
    // A length of 0 or less becomes 1, so index 0 exists in each array sized by it.
    const uint64_t n = static_cast<uint64_t>(std::max<int64_t>(m_length, 1));
    const uint64_t L = trace->length;

    m_trace->copy_from(trace);
    m_filtered->copy_from(trace);
    m_difference->copy_from(trace);
    m_autocorrelation->resize(n);
    m_trace->autocorrelation(m_autocorrelation);
    const double* R = m_autocorrelation->m_data;

    m_operator->resize(n);
    m_rightHandSide->resize(n);
    m_toeplitzRow->resize(n);
    m_operator->fill(0.0);
    m_rightHandSide->fill(0.0);
    for (uint64_t i = 0; i < n; ++i) m_toeplitzRow->m_data[i] = R[i];
    // Lag zero alone is non-zero: at 1 percent the filter aims for a spike of 1.01 there.
    m_rightHandSide->m_data[0] = 1.0 + m_percent / 100.0;
    // A dead trace keeps the zero operator: it would only be reported once
    // per trace, and a survey has many.
    if (std::fabs(R[0]) >= kDeadTrace)
        m_toeplitz->levinson_real(m_toeplitzRow, m_rightHandSide, m_operator, m_verbose, m_verbose);

    m_filtered->convolve(m_operator, m_trace);
    const double* x = m_trace->m_data;
    const double* C = m_filtered->m_data;
    double* d = m_difference->m_data;
    // Reads L samples of the output, so the convolution must leave at least the trace's length.
    for (uint64_t t = 0; t < L; ++t) d[t] = C[t] - x[t];
    // The loop wrote through a raw pointer, so the array has to be told that its minimum and
    // maximum are out of date.
    m_difference->minmax_stale = true;

    if (replace) trace->copy_from(m_filtered);
}

}  // namespace Tarnwick
