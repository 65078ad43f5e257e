#pragma once

// segyio as the reference writer of the SEG-Y export benchmarks (never part
// of velmora itself).

#include <segy.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Tarnwick::Bench {

// Writes `traces` copies of `samples` as IBM floats through segyio, with a
// blank text header, a binary header of `intervalUs` and every trace header
// field of `fields` holding the trace index modulo `modulus`.
inline void segyioWriteTraces(const std::string& path, int64_t traces, const std::vector<float>& samples,
                              const std::vector<int>& fields, int64_t modulus, int intervalUs)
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
        for (int f : fields) segy_set_field(header, f, int32_t(i % modulus));
        segy_write_traceheader(fp, int(i), header, trace0, bsize);
        data = samples;
        segy_from_native(1, count, data.data());
        segy_writetrace(fp, int(i), data.data(), trace0, bsize);
    }
    segy_close(fp);
}

}  // namespace Tarnwick::Bench
