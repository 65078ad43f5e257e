/*
 * Synthesises a survey of reflection traces and writes it as one SEG-Y file. The run first lets an
 * estimate refuse a job too large, then collects the usable events and opens the output. Inline by
 * inline it fills traces with random noise, adds a Ricker wavelet per event at the time moveout_ms
 * gives, and hands the gather to the exporter. The event list must be complete before the first
 * trace, because the noise is scaled by its largest amplitude. The target name is filled by the
 * commit at the end, so a run that returns earlier does not deliver a file.
 */
#include "data/Job/Import/syntheticreflectors.h"

#include "data/Gather/gather.h"
#include "data/Job/jobestimate.h"
#include "data/Job/joboptions.h"
#include "data/Job/jobrecord.h"
#include "data/Seismic/segydictionary.h"
#include "data/Seismic/segyexporter.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/pendingfile.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>

namespace Tarnwick {

// Built on the first call and shared by later ones. The numbers after a name are the default, the
// lowest and the highest value; list_v has limits but no default, which is why run asks whether
// the record holds it.
const JobOptions& SyntheticReflectors::declaredOptions()
{
    static const JobOptions options{
        JobOption::number("leDigi", 4.0, 2.0, 8.0),
        JobOption::number("leTraceTime", 1000.0, 100.0, 8000.0),
        JobOption::count("leTraceCount", 50, 10, 200),
        JobOption::number("leMaxOffset", 10000.0, 100.0, 30000.0),
        JobOption::number("leNoiseWest", 1.0, 1.0, 300.0),
        JobOption::number("leNoiseEast", 1.0, 1.0, 300.0),
        JobOption::count("leNoiseNumFilt", 1, 0, 5),
        JobOption::number("leWidth", 1.0, 1.0, 500.0),
        JobOption::number("leHeight", 1.0, 1.0, 500.0),
        JobOption::count("num_events", 10, 0, SyntheticReflectors::kMaxEvents),
        // Each event N below "num_events": its zero-offset time (ms),
        // velocity (m/s), anisotropy and amplitudes at zero and maximum
        // offset. An event the record gives no velocity or no amplitude is
        // left out.
        JobOption::number("list_t0", 0.0, 0.0, 20000.0).indexed("num_events"),
        JobOption::derivedNumber("list_v", 100.0, 30000.0).indexed("num_events"),
        // Above -0.5, where the moveout's denominator vanishes.
        JobOption::number("list_eta", 0.0, -0.25, 1.0).indexed("num_events"),
        JobOption::number("list_a0", 0.0, -1000000.0, 1000000.0).indexed("num_events"),
        JobOption::number("list_a1", 0.0, -1000000.0, 1000000.0).indexed("num_events"),
        // The SEG-Y file written.
        JobOption::path("fs", true).writtenAt(),
    };
    return options;
}

// Non-hyperbolic reflection time in ms for a zero-offset time in ms, a velocity in m/s and an
// offset in m; eta bends the curve away from the hyperbola. With t0 1000, v 2000 and x 2000, eta 0
// gives sqrt(1 + 1) s, about 1414 ms, and eta 0.1 about 1382 ms.
double SyntheticReflectors::moveout_ms(double t0, double v, double eta, double x)
{
    const float T0 = static_cast<float>(t0), V = static_cast<float>(v), E = static_cast<float>(eta);
    const float T02 = T0 * T0 * 1.0e-6f;
    const float V2 = V * V;
    const float X = static_cast<float>(x);
    const float X2 = X * X;
    // T02 is in seconds squared. The tiny constant keeps the denominator above 0 when offset and
    // zero-offset time are both 0.
    const float T2 = (X2 - 2.0f * E * X2 * X2 / ((1.0f + 2.0f * E) * X2 + V2 * T02 + 1.0e-20f)) / V2 + T02;
    return T2 > 0.0f ? std::sqrt(static_cast<double>(T2)) * 1000.0 : 0.0;
}

void SyntheticReflectors::run()
{
    // The options as the class declares them, and nothing else of the record.
    const JobRecord o = record(declaredOptions());
    setJobName("Synthetic 3D");
    update_elapsed();
    sendStatus();

    const std::string file = o.text("fs");
    const float digi = static_cast<float>(o.number("leDigi"));
    const double traceTime = o.number("leTraceTime");
    const int32_t traceCount = o.count("leTraceCount");
    const double maxOffset = o.number("leMaxOffset");
    const double west = o.number("leNoiseWest");
    const double east = o.number("leNoiseEast");
    const int32_t filters = o.count("leNoiseNumFilt");
    const double width = o.number("leWidth");
    const double height = o.number("leHeight");
    const int32_t numEvents = o.count("num_events");
    // Bins are 25 m wide, so 1 km gives 40. The 0.01 keeps a product that lands just under a whole
    // number from losing a bin in the truncation.
    const int32_t numBinX = static_cast<int32_t>(width * 1000.0 / 25.0 + 0.01);
    const int32_t numBinY = static_cast<int32_t>(height * 1000.0 / 25.0 + 0.01);
    const int32_t samples = static_cast<int32_t>(traceTime / digi + 0.5);
    // Asked before any event is read or trace made: one inline's gather is
    // held at a time, every trace of every bin is written, and each trace
    // sums every event.
    const double traces = static_cast<double>(numBinX) * numBinY * traceCount;
    JobEstimate estimate;
    estimate.what =
        format_c("%s: inlines of %d bins of %d traces of %d samples", kClassName, numBinY, traceCount, samples);
    estimate.memoryBytes = static_cast<double>(numBinY) * traceCount * Trace::memoryBytes(samples) +
                           static_cast<double>(numEvents) * sizeof(Event);
    // A SEG-Y file has 3600 bytes of file headers, then 240 header bytes and 4 bytes a sample for
    // each trace. The defaults give 40 * 40 * 50 = 80000 traces of 250 samples, about 99 MB.
    estimate.diskBytes = 3600.0 + traces * (240.0 + 4.0 * samples);
    const size_t slash = file.rfind('/');
    // A name without a slash lies in the current folder; for "/a.sgy" the slash is at 0 and the
    // max keeps "/" instead of an empty folder.
    estimate.diskFolder = slash == std::string::npos ? std::string(".") : file.substr(0, std::max<size_t>(slash, 1));
    // A run without events still has to make noise traces, so it counts as one event a trace.
    estimate.units = traces * std::max(numEvents, 1);
    estimate.unitsMax = kMaxTraceEvents;
    estimate.unitName = "trace events";
    if (const std::string refusal = estimate_refusal(estimate); !refusal.empty()) {
        result_failed(refusal);
        return;
    }
    m_events.clear();
    double reference = 0.001;
    int32_t leftOut = 0;
    for (int32_t i = 0; i < numEvents; ++i) {
        const std::string n = std::to_string(i);
        if (!o.holds("list_v" + n)) {
            ++leftOut;
            continue;
        }
        Event e{o.number("list_t0" + n), o.number("list_v" + n), o.number("list_eta" + n), o.number("list_a0" + n),
                o.number("list_a1" + n)};
        // A velocity the launcher refuses (a record run without its check),
        // or an event of no amplitude, adds nothing to the traces.
        if (!(e.v > 0.0) || (e.a0 == 0.0 && e.a1 == 0.0)) {
            ++leftOut;
            continue;
        }
        // Taken after the checks above, so an event left out does not raise the noise.
        reference = std::max({reference, e.a0, e.a1});
        m_events.push_back(e);
    }
    if (leftOut > 0)
        std::cout << "SyntheticReflectors::run() " << leftOut << " of " << numEvents
                  << " events left out: the record gives them no velocity above 0 or no amplitude" << std::endl;

    auto dictionary = std::make_shared<SegyDictionary>();
    dictionary->addEntry("Trace", "Inline", 188, SegyType::Int32, SegyType::Int32, 1, 0);
    dictionary->addEntry("Trace", "Crossline", 192, SegyType::Int32, SegyType::Int32, 1, 0);
    dictionary->addEntry("Trace", "CdpX", 180, SegyType::Int32, SegyType::Int32, 1, 0);
    dictionary->addEntry("Trace", "CdpY", 184, SegyType::Int32, SegyType::Int32, 1, 0);
    dictionary->addEntry("Trace", "Offset", 36, SegyType::Int32, SegyType::Int32, 1, 0);
    dictionary->addEntry("Trace", "TraceCode", 28, SegyType::Int16, SegyType::Int16, 1, 0);
    // Written under a temporary name, moved to its own once whole.
    if (file.empty()) {
        result_failed(std::string(kClassName) + ": no SEG-Y file named");
        return;
    }
    PendingFile pending(VelmoraAppData::root_path_of(file));
    if (!pending.ok()) {
        result_failed(std::string(kClassName) + ": cannot write \"" + file + "\": " + pending.refusal());
        return;
    }
    auto exporter = std::make_unique<SegyExporter>(dictionary, pending.path(), samples, digi, std::vector<std::string>{});
    if (!exporter->isOpen()) {
        result_failed(std::string(kClassName) + ": cannot write \"" + file + "\": " +
                      VelmoraFileSystem::instance().failure_reason(pending.path()));
        return;
    }

    // The seed is fixed, so equal options give equal noise. The draws run on from trace to trace:
    // one more or one fewer changes all the noise after it.
    QRandomGenerator random(1u);
    // The Ricker constant (pi * f) squared for a peak frequency of 18 Hz, about 3198 per second
    // squared; the wavelet crosses zero about 12.5 ms either side of its peak.
    const double a = (3.14159 * 18.0) * (3.14159 * 18.0);
    Array_Float_1D trace(static_cast<uint64_t>(samples));
    float* x = trace.m_data;
    m_totalTraces = 0;
    for (int32_t j = 0; j < numBinX; ++j) {
        // Noise percentage, linear from the first inline to the last. A single inline takes the
        // west value, as the division would be by 0.
        const double pct = numBinX > 1 ? west + (east - west) * j / (numBinX - 1) : west;
        // With a reference of 1 and 1 percent this is 0.04, and the centred draw below then stays
        // within 0.02 of zero before smoothing.
        const float noise = static_cast<float>(reference * 4.0 * 0.01 * pct);
        auto gather = std::make_shared<Gather>(nullptr, nullptr, 0.0f, digi, samples);
        int32_t code, offsetSlot, inl, xl, cdpX, cdpY;
        {
            std::lock_guard<std::recursive_mutex> lock(gather->m_mutex);
            code = gather->headerIndexAdd("Trace", "TraceCode", ColumnType::Int16);
            offsetSlot = gather->headerIndexAdd("Trace", "Offset", ColumnType::Int32);
            inl = gather->headerIndexAdd("Trace", "Inline", ColumnType::Int32);
            xl = gather->headerIndexAdd("Trace", "Crossline", ColumnType::Int32);
            cdpX = gather->headerIndexAdd("Trace", "CdpX", ColumnType::Int32);
            cdpY = gather->headerIndexAdd("Trace", "CdpY", ColumnType::Int32);
        }
        for (int32_t k = 0; k < numBinY; ++k)
            for (int32_t l = 1; l <= traceCount; ++l) {
                // Counting from 1 puts the last trace at the maximum offset and none at 0: the
                // defaults give 200, 400 and so on to 10000.
                const double offset = l * maxOffset / traceCount;
                for (int32_t m = 0; m < samples; ++m)
                    x[m] = static_cast<float>((0.5 - random.generateDouble()) * noise);
                // Smoothing comes before the events are added, so it softens the noise and leaves
                // the wavelets their shape.
                for (int32_t f = 0; f < filters; ++f) trace.smooth3();
                for (const Event& e : m_events) {
                    const double T = moveout_ms(e.t0, e.v, e.eta, offset);
                    // Amplitude changes with the square of the offset: from 1 at zero offset to
                    // 0.5 at the maximum, half way out it is 0.875.
                    const double A = e.a0 + (e.a1 - e.a0) / (maxOffset * maxOffset) * offset * offset;
                    for (int32_t m = 0; m < samples; ++m) {
                        const double tau = std::fabs(m * digi - T) * 0.001;
                        x[m] += static_cast<float>(A * (1.0 - 2.0 * a * tau * tau) * std::exp(-a * tau * tau));
                    }
                }
                auto t = gather->newTrace();
                t->setSamples(samples, x, true);
                t->setHeader(inl, j + 1000);
                t->setHeader(xl, k + 1000);
                t->setHeader(cdpX, 100 * j + 10000);
                t->setHeader(cdpY, 100 * k + 10000);
                // The header drops the fraction that the moveout above used: 333.33 is stored as
                // 333.
                t->setHeader(offsetSlot, static_cast<int32_t>(offset));
                t->setHeader(code, 1);
            }
        if (!save_check(exporter->appendEnsemble(gather, false), pending.target())) return;
        m_totalTraces += gather->traceCount();
        const double percent = static_cast<double>(j) * 100.0 / numBinX;
        setPercent(percent);
        std::cout << "SyntheticReflectors::run() " << " j " << j << " numBinX " << numBinX << " percent " << percent
                  << " total " << m_totalTraces << std::endl;
    }
    // The exporter is destroyed before the commit, so it is done with the temporary file when that
    // file is moved.
    exporter.reset();
    if (!save_check(pending.commit(), pending.target())) return;
    result_success();
}

}  // namespace Tarnwick
