#pragma once

#include "data/Shared/rootpath.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tarnwick {

class Array_Float_1D;
class Buffer;

// The compressed seismic file of a sibling (Cardovane) project, a file in its
// Data folder whose name ends in "sgy_wcf". Read only; the sibling writes it.
//
//   header, 100 bytes: int32 magic 420024, int32 version 1000, float sample
//     interval, int32 L samples per block, int32 B blocks per trace, 80
//     bytes not used. Little-endian, or else big-endian (whichever gives the
//     magic).
//   trace i at 100 + i * R, R = B * (L + 4) + 4, always big-endian: a float
//     lead value (not used), then per block a float scale s and L signed
//     bytes q; sample = q * max(125 / s, 1e-20).
//
// Traces are decoded by index (the row of the project's trace table) through
// a window of up to 10,000 consecutive records read in one go. No lock: the
// samples array and the window belong to one thread at a time.
class CardovaneCompressed {
public:
    // Opens and checks the file; each fault is reported and leaves the file
    // not valid: missing, shorter than its header, a bad magic or version, a
    // block layout that gives no positive record (L or B below 1) or a
    // record or trace beyond 2^31 bytes or samples.
    explicit CardovaneCompressed(const RootPath& path);

    // Decodes trace i into the samples array (overwritten by every call).
    // False when not valid, for an index outside the file, or when the window
    // could not be read; a window that failed to read is read again by the
    // next call, never decoded. A block whose scale gives no finite factor
    // (0, or small enough to overflow) decodes to zeros.
    bool readTrace(int64_t i);

    bool valid() const { return m_valid; }
    int64_t traceCount() const { return m_traceCount; }
    int32_t samplesPerTrace() const { return m_samplesPerTrace; }
    float sampleInterval() const { return m_sampleInterval; }
    // The last decoded trace, `samplesPerTrace()` values (the array keeps its
    // minimum length of 2 for shorter traces).
    const std::shared_ptr<Array_Float_1D>& samples() const { return m_samples; }

    static constexpr int32_t kMagic = 420024;
    static constexpr int32_t kVersion = 1000;
    static constexpr int64_t kHeaderBytes = 100;
    static constexpr int64_t kWindowTraces = 10000;
    // The window never holds more than this many bytes, whatever the record
    // size; at least one record.
    static constexpr int64_t kMaxWindowBytes = int64_t(1) << 28;

    RootPath m_file;
    bool m_valid = false;
    int64_t m_tracesDecoded = 0;
    int64_t m_traceCount = 0;
    int32_t m_samplesPerTrace = 0;
    float m_sampleInterval = 4.0f;
    int64_t m_fileSize = 0;
    int32_t m_samplesPerBlock = 0;
    int32_t m_blocksPerTrace = 0;
    int32_t m_recordSize = 0;
    int32_t m_blockSize = 0;
    std::shared_ptr<Buffer> m_header;
    int64_t m_windowTraces = 0;
    int64_t m_windowBytes = 0;
    int64_t m_windowFirst = -9999;
    int64_t m_windowLast = -9999;
    std::shared_ptr<Buffer> m_window;
    std::shared_ptr<Array_Float_1D> m_samples;

private:
    void open();
    bool loadWindow(int64_t i);
};

}  // namespace Tarnwick
