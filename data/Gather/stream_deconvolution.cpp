/*
 * Runs predictive or spiking deconvolution over a gather, changing the samples of each trace in
 * place and returning the gather it was given. Both process methods follow one path: a null gather
 * gives a new empty one, the settings are read through option() and set on the item's operator,
 * and eachTrace then hands the sample array of one trace after another to apply(). The settings
 * must be on the operator before the first trace, because apply() is given only the samples and a
 * flag.
 */
#include "data/Gather/stream_deconvolution.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/predictivedeconvolution.h"
#include "data/Shared/spikingdeconvolution.h"

#include <algorithm>

namespace Tarnwick {

namespace {

// A missing options record reads as an empty one: every default applies.
int32_t option(const std::shared_ptr<DataStore>& options, const char* key, int32_t defaultValue, int32_t minimum,
               int32_t maximum)
{
    // Without a record the default is clamped too, so the range holds on that path as well: a
    // default of 21 within 7..300 stays 21.
    return options ? options->value_get_int_clamped(key, defaultValue, minimum, maximum)
                   : std::clamp(defaultValue, minimum, maximum);
}

template <typename Apply>
void eachTrace(Gather& gather, Apply apply)
{
    for (int32_t i = 0; i < gather.traceCount(); ++i) apply(gather.getTrace(i, false)->getSamples());
}

}  // namespace

// ---- predictive -------------------------------------------------------------------

Stream_PredictiveDecon::Stream_PredictiveDecon(const std::shared_ptr<StreamSharedData>& shared,
                                               const std::shared_ptr<DataStore>& options)
    : StreamItem(shared, options, "Stream_PredictiveDecon", Hdr::StreamCategory::Deconvolution,
                 "Predictive deconvolution"),
      m_operator(std::make_shared<PredictiveDeconvolution>())
{
}

Stream_PredictiveDecon::~Stream_PredictiveDecon() = default;

std::shared_ptr<StreamItem> Stream_PredictiveDecon::clone()
{
    return std::make_shared<Stream_PredictiveDecon>(m_shared, m_options);
}

std::shared_ptr<Gather> Stream_PredictiveDecon::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return std::make_shared<Gather>();
    // The options are read again for each gather, so a changed setting takes effect at the next
    // one, while the traces of one gather share the same settings.
    m_operator->m_length = option(m_options, kFilterLength, 21, 7, 300);
    m_operator->m_lag = option(m_options, kLag, 6, 1, 100);
    eachTrace(*gather, [&](const std::shared_ptr<Array_Float_1D>& x) { m_operator->apply(x, true); });
    return gather;
}

void Stream_PredictiveDecon::parameterSummary(std::vector<std::string>&) {}

// ---- spiking ------------------------------------------------------------------------

Stream_SpikingDecon::Stream_SpikingDecon(const std::shared_ptr<StreamSharedData>& shared,
                                         const std::shared_ptr<DataStore>& options)
    : StreamItem(shared, options, "Stream_SpikingDecon", Hdr::StreamCategory::Deconvolution,
                 "Spiking deconvolution"),
      m_operator(std::make_shared<SpikingDeconvolution>())
{
}

Stream_SpikingDecon::~Stream_SpikingDecon() = default;

std::shared_ptr<StreamItem> Stream_SpikingDecon::clone()
{
    return std::make_shared<Stream_SpikingDecon>(m_shared, m_options);
}

std::shared_ptr<Gather> Stream_SpikingDecon::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return std::make_shared<Gather>();
    m_operator->m_length = option(m_options, kFilterLength, 21, 7, 300);
    m_operator->m_percent = option(m_options, kPercent, 1, 0, 100);
    eachTrace(*gather, [&](const std::shared_ptr<Array_Float_1D>& x) { m_operator->apply(x, true); });
    return gather;
}

void Stream_SpikingDecon::parameterSummary(std::vector<std::string>&) {}

}  // namespace Tarnwick
