/*
 * Fills gathers with synthetic seismic traces. One item puts a single wavelet at the first-break
 * time of a layered model, one sums several reflection hyperbolas, and one passes the gather to a
 * training generator and returns what that makes. The first two change the gather they are given
 * and leave each trace with zero start time and zero shift, so sample i lies at i * dt
 * milliseconds. Options are read anew for each gather, while the noise table, the geometry tables
 * and the generator live as long as their item and are not passed on to clones.
 */
#include "data/Gather/stream_synthetic.h"

#include "data/DelayTime/delaytimemath.h"
#include "data/DelayTime/model_dt.h"
#include "data/Gather/gather.h"
#include "data/Gather/gather_iterator.h"
#include "data/Gather/stream_applygeometry.h"
#include "data/Gather/synthetictraininggenerator.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace Tarnwick {

namespace {

// 3.1415 squared.
constexpr double kPiSquared = 9.86902225;

// Ricker wavelet at tau seconds from its centre, for a frequency in hertz. It is symmetric in tau,
// so callers may subtract the two times either way round. At tau = 0 it equals the peak value, and
// it crosses zero where n = 0.5, which for 35 Hz is about 6.4 ms from the centre.
double ricker(double peak, double frequency, double tau)
{
    const double n = kPiSquared * frequency * frequency * tau * tau;
    return peak * (1.0 - 2.0 * n) * std::exp(-n);
}

// A uniform value in [0, 1) of 53 bits from two draws.
double uniform53(std::mt19937& random)
{
    // Two named variables fix the order of the draws, which a single expression would leave open.
    // The second draw gives the upper 32 bits and the first its top 21 bits: second * 2^21 +
    // (first >> 11) is at most 2^53 - 1, so the quotient stays below 1.
    const uint32_t first = random();
    const uint32_t second = random();
    return (static_cast<double>(second) * 2097152.0 + static_cast<double>(first >> 11)) / 9007199254740992.0;
}

void summaryOfNameAndValue(StreamItem& item, std::vector<std::string>& lines)
{
    DataStore& o = item.options();
    StreamItem::summaryText(lines, "Name", o.value_get("Pick_Name", Hdr::Pick_User));
    StreamItem::summaryNumber(lines, "Value", o.value_get_double_clamped("Value", -9999.0, -9999.0, 9999.0));
}

// Puts sample 0 at time 0 by clearing the start time and the shift. A caller that still needs the
// old shift has to read it before this call.
void storeSamples(Trace& trace, const std::shared_ptr<Array_Float_1D>& samples, float dt)
{
    trace.m_startTime = 0.0f;
    trace.m_timeShift = 0.0f;
    trace.m_sampleInterval = dt;
    trace.setSampleArray(samples);
}

}  // namespace

// ============================================================================
// Stream_Synthetic
// ============================================================================

Stream_Synthetic::Stream_Synthetic(const std::shared_ptr<StreamSharedData>& shared,
                                   const std::shared_ptr<DataStore>& options)
    : StreamItem(shared, options, "Stream_Synthetic", "Synthetics", "Synthetic data/picks")
{
}

// Makes the table once; later calls return at once, so all gathers of this item read the same
// values. The test takes no lock, so the first call must not come from two threads together. The
// table takes about 8 MB per item.
void Stream_Synthetic::makeNoise()
{
    if (m_noise) return;
    m_noise = std::make_shared<Array_Double_1D>(static_cast<uint64_t>(kNoiseCount));
    std::mt19937 random(std::random_device{}());
    // Stretches [0, 1) to [-1, 1), so the noise amplitude can be applied as a plain factor.
    for (int64_t i = 0; i < kNoiseCount; ++i) m_noise->m_data[i] = uniform53(random) * 2.0 - 1.0;
}

Stream_Synthetic::~Stream_Synthetic() = default;

std::shared_ptr<StreamItem> Stream_Synthetic::clone()
{
    return std::make_shared<Stream_Synthetic>(m_shared, m_options);
}

std::shared_ptr<Gather> Stream_Synthetic::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return emptyGather();
    DataStore& o = options();
    const double v0 = o.value_get_double_clamped("m_leV0", 3000.0, 500.0, 10000.0);
    const double v1 = o.value_get_double_clamped("m_leV1", 5000.0, 500.0, 15000.0);
    const double v2 = o.value_get_double_clamped("m_leV2", 8000.0, 500.0, 22000.0);
    const double v3 = o.value_get_double_clamped("m_leV3", 11000.0, 500.0, 25000.0);
    const double z1 = o.value_get_double_clamped("m_leZ1", 4800.0, -10000.0, 20000.0);
    const double z2 = o.value_get_double_clamped("m_leZ2", 4000.0, -10000.0, 20000.0);
    const double z3 = o.value_get_double_clamped("m_leZ3", 3000.0, -10000.0, 20000.0);
    const int32_t ns = o.value_get_int_clamped("m_leNS", 400, 100, 2000);
    const double dt = o.value_get_double_clamped("m_leDigi", 4.0, 1.0, 8.0);
    const double frequency = o.value_get_double_clamped("m_leFreq", 35.0, 10.0, 75.0);
    const double noiseNear = o.value_get_double_clamped("m_leNoiseAtMinOff", 100.0, 0.0, 2000.0);
    const double noiseFar = o.value_get_double_clamped("m_leNoiseAtMaxOff", 500.0, 0.0, 3000.0);
    const double noiseOffset = o.value_get_double_clamped("m_leNoiseMaxOff", 10000.0, 100.0, 30000.0);

    // The offset, pick and elevation headers exist from here on.
    for (const auto& [table, column] : {std::pair<const char*, const char*>{Hdr::Trace, Hdr::Offset},
                                        {Hdr::Shot, Hdr::Elevation},
                                        {Hdr::Station, Hdr::Elevation}})
        gather->headerIndexAdd(table, column, 6);
    // Has to run before the loop below, which takes each trace's wavelet time from the Pick_User
    // header written here.
    Model_DT::gather_synthetic(std::make_shared<DelayTimeMath>(), gather, Hdr::Pick_User, v0, z1, v1, z2, v2, z3,
                               v3);
    // Looked up only now, because the headers added above do not include Pick_User.
    const int32_t hPick = gather->headerIndex(Hdr::Trace, Hdr::Pick_User);
    makeNoise();
    // The position in the noise table runs on from trace to trace, so neighbouring traces get
    // different stretches. With 400 samples per trace it wraps round after 2500 traces.
    int64_t k = 0;
    Gather_Iterator it(gather);
    while (it.next()) {
        const double p = it.m_trace->getHeader(hPick);
        // The noise amplitude is linear in offset and keeps growing beyond noiseOffset: the
        // defaults give 100 at offset 0, 300 at 5000, 500 at 10000 and 900 at 20000. If the far
        // value is smaller than the near one, the line falls below zero at long offsets, and the
        // maximum then holds it at 0.
        const double a = std::max(0.0, noiseNear + (noiseFar - noiseNear) * it.m_offset / noiseOffset);
        auto samples = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(ns));
        for (int32_t i = 0; i < ns; ++i) {
            // Pick and sample times are in milliseconds, the wavelet wants seconds. The peak of
            // 1000 falls on the pick itself.
            const double tau = (p - i * dt) * 0.001;
            samples->m_data[i] = static_cast<float>(ricker(1000.0, frequency, tau) + a * m_noise->m_data[k]);
            if (++k >= kNoiseCount) k = 0;
        }
        storeSamples(*it.m_trace, samples, static_cast<float>(dt));
    }
    return gather;
}

void Stream_Synthetic::parameterSummary(std::vector<std::string>& lines)
{
    summaryOfNameAndValue(*this, lines);
}

// ============================================================================
// Stream_Synthetic_NMO
// ============================================================================

Stream_Synthetic_NMO::Stream_Synthetic_NMO(const std::shared_ptr<StreamSharedData>& shared,
                                           const std::shared_ptr<DataStore>& options)
    : StreamItem(shared, options, "Stream_Synthetic_NMO", "Synthetics", "Synthetic NMO gather"),
      m_tables(std::make_shared<StreamGeometryTables>())
{
}

Stream_Synthetic_NMO::~Stream_Synthetic_NMO() = default;

std::shared_ptr<StreamItem> Stream_Synthetic_NMO::clone()
{
    // The constructor makes new geometry tables, so the clone does not share the ones loaded here.
    return std::make_shared<Stream_Synthetic_NMO>(m_shared, m_options);
}

std::shared_ptr<Gather> Stream_Synthetic_NMO::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return emptyGather();
    DataStore& o = options();
    const int32_t ns = o.value_get_int_clamped("m_leNS", 400, 100, 2000);
    const double dt = o.value_get_double_clamped("m_leDigi", 4.0, 1.0, 8.0);
    const double frequency = o.value_get_double_clamped("m_leFreq", 35.0, 10.0, 75.0);
    gather->m_sampleInterval = static_cast<float>(dt);
    gather->m_samplesPerTrace = ns;
    gather->m_startTime = 0.0f;
    const int32_t n = gather->traceCount();
    for (int32_t i = 0; i < n; ++i) {
        // Clearing the times before the statics are applied keeps a shift that the trace brought
        // along out of the event times computed below.
        const std::shared_ptr<Trace> trace = gather->getTrace(i, false);
        trace->m_startTime = 0.0f;
        trace->m_timeShift = 0.0f;
        trace->m_sampleInterval = static_cast<float>(dt);
    }

    // Statics from the tables; a refused "Type" or "Model" loads nothing
    // (reported once per key), and a stream without a merge has none.
    const std::shared_ptr<StreamMergeAccess> merge = m_shared ? m_shared->m_merge : nullptr;
    // Without a merge the shifts stay at the zero set above, and the events lie on their plain
    // hyperbolas; the values read in the other branch are dropped.
    if (merge) {
        m_tables->apply_options(gather, *merge, o, false);
    } else {
        (void)o.value_get("Model", "Error");
        (void)o.value_get("Column", "Error");
        (void)o.value_get_int("Type", 0);
        (void)o.value_get_bool("useShot", true);
        (void)o.value_get_bool("useStation", true);
    }

    const int32_t count = o.value_get_int_clamped("count", 5, 2, 10);
    std::vector<double> velocity(static_cast<size_t>(count));
    std::vector<double> time(static_cast<size_t>(count));
    for (int32_t e = 0; e < count; ++e) {
        // Each event has its own pair of options, numbered from 0. The defaults rise with the
        // number: event 2 gets velocity 9000 and a zero-offset time of 1600 ms.
        velocity[static_cast<size_t>(e)] = o.value_get_double("m_list_le_v_" + std::to_string(e), 7000.0 + 1000.0 * e);
        time[static_cast<size_t>(e)] = o.value_get_double("m_list_le_t_" + std::to_string(e), 1000.0 + 300.0 * e);
    }
    const double amplitude = o.value_get_double_clamped("m_le_noise", 1.0, 0.0, 100.0);
    // Seeded anew for each gather, so the noise differs between gathers and between runs, unlike
    // the table used by Stream_Synthetic.
    std::mt19937 random(std::random_device{}());

    Gather_Iterator it(gather);
    while (it.next()) {
        Trace& trace = *it.m_trace;
        // Must be read before the samples are stored, as that clears the shift. The statics thus
        // move from the trace's shift into the samples: a shift of 20 ms puts each event 20 ms
        // later, and the trace ends with shift 0, so the delay does not count twice.
        const double s = static_cast<float>(trace.m_startTime + trace.m_timeShift);
        const double x = it.m_offset;
        auto samples = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(ns));
        // Noise and events are summed in double and narrowed to float once at the end.
        std::vector<double> values(static_cast<size_t>(ns));
        for (double& v : values) v = uniform53(random) * 2.0 * amplitude - amplitude;
        for (int32_t e = 0; e < count; ++e) {
            const double xv = x / velocity[static_cast<size_t>(e)];
            const double t0 = time[static_cast<size_t>(e)] * 0.001;
            // Reflection hyperbola in seconds. For x = 7000, velocity 7000 and t0 = 1 s it gives
            // sqrt(1 + 1) = 1.414 s, which at 4 ms lies between samples 353 and 354. An arrival
            // after the last sample leaves at most its flank in the trace.
            const double arrival = std::sqrt(xv * xv + t0 * t0);
            for (int32_t i = 0; i < ns; ++i)
                values[static_cast<size_t>(i)] += ricker(100.0, frequency, (s + 1000.0 * arrival - i * dt) * 0.001);
        }
        for (int32_t i = 0; i < ns; ++i) samples->m_data[i] = static_cast<float>(values[static_cast<size_t>(i)]);
        storeSamples(trace, samples, static_cast<float>(dt));
    }
    return gather;
}

void Stream_Synthetic_NMO::parameterSummary(std::vector<std::string>& lines)
{
    summaryOfNameAndValue(*this, lines);
}

// ============================================================================
// Stream_SyntheticTrainingData
// ============================================================================

Stream_SyntheticTrainingData::Stream_SyntheticTrainingData(const std::shared_ptr<StreamSharedData>& shared,
                                                           const std::shared_ptr<DataStore>& options)
    : StreamItem(shared, options, "Stream_SyntheticTrainingData", "Synthetics", "Synthetic network training data"),
      m_generator(std::make_shared<SyntheticTrainingGenerator>(300, 4.0f))
{
}

Stream_SyntheticTrainingData::~Stream_SyntheticTrainingData() = default;

std::shared_ptr<StreamItem> Stream_SyntheticTrainingData::clone()
{
    // The clone builds its own generator with its own random seed, so it makes different traces
    // from the same gather.
    return std::make_shared<Stream_SyntheticTrainingData>(m_shared, m_options);
}

std::shared_ptr<Gather> Stream_SyntheticTrainingData::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return emptyGather();
    // Returns another gather object than the one passed in, unlike the two items above, so the
    // caller has to go on with the result.
    return m_generator->process(gather);
}

}  // namespace Tarnwick
