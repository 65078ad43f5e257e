#pragma once

#include "data/Shared/rootpath.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Tarnwick {

class Buffer;
class Gather;
class SegyDictionary;

// Writes gathers into a new SEG-Y file: an EBCDIC text header naming the
// system and the header map, a big-endian binary header, then the traces with
// the header values placed by the dictionary and the samples as 4-byte IBM
// reals. One exporter per output file; each gather is appended by itself, so
// nothing needs closing. Appends hold the exporter's lock, so several threads
// may share one exporter (see `shared`).
class SegyExporter {
public:
    // Creates (or replaces) the file and writes both file headers. Without a
    // dictionary, with a sample count or interval that the 16-bit header
    // fields cannot hold, or when the file cannot be created, the problem is
    // reported and the exporter stays closed.
    SegyExporter(const std::shared_ptr<SegyDictionary>& dictionary, const RootPath& path, int32_t samplesPerTrace,
                 float sampleInterval, const std::vector<std::string>& extraLines);
    SegyExporter(const SegyExporter&) = delete;
    SegyExporter& operator=(const SegyExporter&) = delete;

    // The process's one exporter of the file at `path` (compared by its
    // absolute, cleaned text): the first caller makes it, which creates the
    // file from the other arguments; every later caller gets the same
    // exporter, whatever it passes, so the file is never made twice. Kept for
    // the life of the process; one that could not make the file is not kept.
    static std::shared_ptr<SegyExporter> shared(const std::shared_ptr<SegyDictionary>& dictionary,
                                                const RootPath& path, int32_t samplesPerTrace,
                                                float sampleInterval, const std::vector<std::string>& extraLines);

    // Appends the live traces of one gather (killed shots and stations left
    // out) with their current polarity, under the exporter's lock. A write
    // that fails closes the exporter (nothing more is written); false then,
    // and for a closed exporter.
    bool appendEnsemble(const std::shared_ptr<Gather>& gather, bool verbose);

    // Where a header value goes in a trace header: its byte and SEG-Y type.
    struct Placement {
        int32_t byte;
        int32_t type;
    };
    // The bytes of one trace as appendEnsemble writes them into `base`
    // (kTraceHeaderBytes + 4 * samplesPerTrace bytes): values[k] at
    // placed[k] in turn (a later one over an earlier where two share bytes),
    // the trace code, sample count and interval, then the first `count`
    // samples as IBM reals and zeros after them.
    static void encodeTrace(uint8_t* base, const Placement* placed, const double* values, size_t placedCount,
                            int32_t traceCode, int64_t samplesPerTrace, float sampleInterval, const float* samples,
                            int64_t count);
    static constexpr int64_t kTraceHeaderBytes = 240;

    int32_t samplesPerTrace() const { return m_samplesPerTrace; }
    float sampleInterval() const { return m_sampleInterval; }
    // Whether traces of that sample count and interval fit the file: the
    // same count, and the same interval in whole microseconds as the binary
    // header holds it.
    bool fits(int64_t samples, float sampleInterval) const;

    bool isOpen() const { return m_open; }
    const RootPath& path() const { return m_file; }
    int64_t writeMillisec() const { return m_writeMs; }
    int64_t appendMillisec() const { return m_appendMs; }

    // Largest values of the 16-bit fields: the sample count is read back as a
    // signed number, the interval in microseconds as an unsigned one.
    static constexpr int32_t kMaxSamples = 32767;
    static constexpr int32_t kMaxIntervalMicro = 65535;

    int64_t m_writeMs = 0;
    int64_t m_appendMs = 0;
    // Set by the caller before the first gather: positions and heights are
    // multiplied by `m_conversionFactor` (feet to metres) when written.
    bool m_convert = false;
    double m_conversionFactor = 0.3047999902464003;

private:
    bool m_open = false;
    std::shared_ptr<SegyDictionary> m_dictionary;
    RootPath m_file;
    int32_t m_samplesPerTrace = 0;
    float m_sampleInterval = 0.0f;
    // The output block of the last gather, reused by the next.
    std::shared_ptr<Buffer> m_block;
    std::mutex m_mutex;
};

}  // namespace Tarnwick
