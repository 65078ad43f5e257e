#pragma once

// segyio as the reference reader and writer of the SEG-Y benchmarks (never
// part of velmora itself).

#include <segy.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Tarnwick::Bench {

// A SEG-Y file opened by segyio for reading (mapped into memory with `mmap`),
// with the trace layout its binary header gives; closed when it goes.
class SegyioInput {
public:
    explicit SegyioInput(const std::string& path, bool mmap = false) : m_fp(segy_open(path.c_str(), "rb"))
    {
        if (!m_fp) return;
        if (mmap) segy_mmap(m_fp);
        char bin[SEGY_BINARY_HEADER_SIZE];
        segy_binheader(m_fp, bin);
        trace0 = segy_trace0(bin);
        samples = segy_samples(bin);
        format = segy_format(bin);
        bsize = segy_trace_bsize(samples);
        segy_traces(m_fp, &traces, trace0, bsize);
    }
    ~SegyioInput()
    {
        if (m_fp) segy_close(m_fp);
    }
    SegyioInput(const SegyioInput&) = delete;
    SegyioInput& operator=(const SegyioInput&) = delete;

    bool isOpen() const { return m_fp != nullptr; }
    segy_file* file() const { return m_fp; }

    long trace0 = 0;
    int samples = 0;
    int format = 0;
    int bsize = 0;
    int traces = 0;

private:
    segy_file* m_fp;
};

// The sum of the trace header fields `fields` over every trace of the file,
// each header read on its own (segyio's usual header scan).
template <class Fields>
int64_t segyioHeaderFieldSum(const SegyioInput& in, const Fields& fields)
{
    int64_t sum = 0;
    char header[SEGY_TRACE_HEADER_SIZE];
    for (int i = 0; i < in.traces; ++i) {
        if (segy_traceheader(in.file(), i, header, in.trace0, in.bsize) != SEGY_OK) continue;
        for (int f : fields) {
            int32_t v = 0;
            segy_get_field(header, f, &v);
            sum += v;
        }
    }
    return sum;
}

// Writes `traces` copies of `samples` as IBM floats through segyio, with a
// blank text header and a binary header of `intervalUs`; `fill(i, header)`
// sets the fields of trace i's zeroed header.
template <class Fill>
void segyioWriteTracesWith(const std::string& path, int64_t traces, const std::vector<float>& samples,
                           int intervalUs, const Fill& fill)
{
    const int count = static_cast<int>(samples.size());
    segy_file* fp = segy_open(path.c_str(), "w+b");
    if (!fp) return;
    char text[SEGY_TEXT_HEADER_SIZE + 1] = {};
    std::memset(text, ' ', SEGY_TEXT_HEADER_SIZE);
    segy_write_textheader(fp, 0, text);
    char bin[SEGY_BINARY_HEADER_SIZE] = {};
    segy_set_bfield(bin, SEGY_BIN_INTERVAL, intervalUs);
    segy_set_bfield(bin, SEGY_BIN_SAMPLES, count);
    segy_set_bfield(bin, SEGY_BIN_FORMAT, 1);
    segy_write_binheader(fp, bin);
    const long trace0 = SEGY_TEXT_HEADER_SIZE + SEGY_BINARY_HEADER_SIZE;
    const int bsize = segy_trace_bsize(count);
    std::vector<float> data(samples.size());
    for (int64_t i = 0; i < traces; ++i) {
        char header[SEGY_TRACE_HEADER_SIZE] = {};
        fill(i, header);
        segy_write_traceheader(fp, int(i), header, trace0, bsize);
        data = samples;
        segy_from_native(1, count, data.data());
        segy_writetrace(fp, int(i), data.data(), trace0, bsize);
    }
    segy_close(fp);
}

// The same with every trace header field of `fields` holding the trace index
// modulo `modulus`.
inline void segyioWriteTraces(const std::string& path, int64_t traces, const std::vector<float>& samples,
                              const std::vector<int>& fields, int64_t modulus, int intervalUs)
{
    segyioWriteTracesWith(path, traces, samples, intervalUs, [&](int64_t i, char* header) {
        for (int f : fields) segy_set_field(header, f, int32_t(i % modulus));
    });
}

// The same for a volume of `inlines` x `crosslines` traces in inline order:
// CDP X and Y (bytes 181 and 185) 12.5 per line, inline and crossline
// numbers from 1 (bytes 189 and 193).
inline void segyioWriteInlineVolume(const std::string& path, int32_t inlines, int32_t crosslines,
                                    const std::vector<float>& samples, int intervalUs)
{
    segyioWriteTracesWith(path, int64_t(inlines) * crosslines, samples, intervalUs, [&](int64_t i, char* header) {
        const auto il = static_cast<int32_t>(i / crosslines) + 1;
        const auto xl = static_cast<int32_t>(i % crosslines) + 1;
        segy_set_field(header, 181, int32_t(12.5 * il));
        segy_set_field(header, 185, int32_t(12.5 * xl));
        segy_set_field(header, 189, il);
        segy_set_field(header, 193, xl);
    });
}

}  // namespace Tarnwick::Bench
