/*
 * Decodes single traces from a compressed seismic file by index. The constructor runs open(),
 * which settles the byte order of the header, checks the block layout and sizes a window of
 * consecutive records. readTrace() then serves a trace from that window, calling loadWindow() when
 * the index lies outside it, and writes the scaled samples into one array that the next call
 * overwrites.
 */
#include "data/Seismic/cardovanecompressed.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tarnwick {

namespace {
const char* kSource = "data/Seismic/cardovanecompressed";
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
}  // namespace

CardovaneCompressed::CardovaneCompressed(const RootPath& path) : m_file(path)
{
    open();
    // An early return from open() leaves no array, so an empty one is made and samples() does not
    // hand out null.
    if (!m_samples) m_samples = std::make_shared<Array_Float_1D>(0);
}

void CardovaneCompressed::open()
{
    VelmoraFileSystem& files = VelmoraFileSystem::instance();
    if (!files.file_exists(m_file)) {
        VELMORA_REPORT("Bad file " + m_file.text());
        return;
    }
    m_fileSize = files.file_size(m_file);
    if (m_fileSize < kHeaderBytes) {
        VELMORA_REPORT("File too short " + m_file.text());
        return;
    }
    bool read = false;
    m_header = files.buffer_read_range(m_file, 0, kHeaderBytes, &read);
    if (!read) {
        VELMORA_REPORT("Cannot read the header of " + m_file.text());
        return;
    }
    Buffer& h = *m_header;
    // The magic is tried unswapped, then swapped; the order that matches stays set for the other
    // header fields.
    h.m_swap = false;
    if (h.getInt32At(0) != kMagic) {
        h.m_swap = true;
        if (h.getInt32At(0) != kMagic) {
            VELMORA_REPORT("Bad file magic");
            return;
        }
    }
    if (h.getInt32At(4) != kVersion) {
        VELMORA_REPORT("Bad version");
        return;
    }
    const float interval = h.getFloatAt(8);
    const int64_t perBlock = h.getInt32At(12);
    const int64_t blocks = h.getInt32At(16);
    // 64-bit arithmetic, so that no header value can make the layout wrap.
    const int64_t record = perBlock >= 1 && blocks >= 1 ? blocks * (perBlock + 4) + 4 : 0;
    // With 100 samples in each of 10 blocks a record takes 10 * 104 + 4 = 1044 bytes and a trace
    // has 1000 samples.
    if (record <= 0 || record > kInt32Max || blocks * perBlock > kInt32Max) {
        VELMORA_REPORT("Bad trace layout " + std::to_string(perBlock) + " x " + std::to_string(blocks) + " in " +
                       m_file.text());
        return;
    }
    m_sampleInterval = interval;
    m_samplesPerBlock = static_cast<int32_t>(perBlock);
    m_blocksPerTrace = static_cast<int32_t>(blocks);
    m_samplesPerTrace = static_cast<int32_t>(blocks * perBlock);
    m_blockSize = static_cast<int32_t>(perBlock + 4);
    m_recordSize = static_cast<int32_t>(record);
    m_traceCount = (m_fileSize - kHeaderBytes) / record;
    // A file holding no whole trace never decodes one: its samples array is
    // not made at a size the header alone asks for.
    m_samples = std::make_shared<Array_Float_1D>(m_traceCount > 0 ? static_cast<uint64_t>(m_samplesPerTrace) : 0);
    m_windowTraces = std::min(m_traceCount, kWindowTraces);
    // Records above 26843 bytes shrink the window: at 100000 bytes each it holds 2684 traces, not
    // 10000.
    m_windowTraces = std::min(m_windowTraces, std::max<int64_t>(1, kMaxWindowBytes / record));
    m_windowBytes = m_windowTraces * record;
    m_window = std::make_shared<Buffer>(static_cast<uint64_t>(m_windowBytes));
    m_valid = true;
}

bool CardovaneCompressed::loadWindow(int64_t i)
{
    m_windowFirst = i;
    m_windowLast = i + m_windowTraces - 1;
    // Near the end the window slides back to keep its full length: with 10500 traces, asking for
    // 10200 loads 500 to 10499.
    if (m_windowLast >= m_traceCount) {
        m_windowLast = m_traceCount - 1;
        m_windowFirst = m_traceCount - m_windowTraces;
    }
    const bool ok = VelmoraFileSystem::instance().buffer_read_fill_buffer(
        m_file, static_cast<uint64_t>(kHeaderBytes + m_windowFirst * m_recordSize),
        static_cast<uint64_t>(m_windowBytes), m_window);
    // Trace records are big-endian whatever order the header has.
    m_window->m_swap = true;
    if (!ok) {
        // Whatever part of the window was read, none of it is served.
        m_windowFirst = m_windowLast = -9999;
        return false;
    }
    return true;
}

bool CardovaneCompressed::readTrace(int64_t i)
{
    if (!m_valid || i < 0 || i >= m_traceCount) return false;
    // A negative first index means that no window is loaded, as at the start or after a failed
    // read.
    if (m_windowFirst < 0 || i < m_windowFirst || i > m_windowLast) {
        if (!loadWindow(i)) return false;
    }
    Buffer& w = *m_window;
    const uint64_t base = static_cast<uint64_t>((i - m_windowFirst) * m_recordSize);
    const int32_t perBlock = m_samplesPerBlock;
    float* out = m_samples->m_data;
    for (int32_t k = 0; k < m_blocksPerTrace; ++k) {
        // After the 4-byte lead value: the block's scale, then its bytes.
        const uint64_t at = base + 4 + static_cast<uint64_t>(k) * static_cast<uint64_t>(m_blockSize);
        // A scale of 0.5 gives a factor of 250, so a stored -100 becomes -25000; a scale of 0
        // gives infinity, which the next line turns into 0.
        float factor = std::max(125.0f / w.getFloatAt(at), 1e-20f);
        if (!std::isfinite(factor)) factor = 0.0f;
        const auto* q = reinterpret_cast<const int8_t*>(w.data() + at + 4);
        float* block = out + static_cast<int64_t>(k) * perBlock;
        for (int32_t l = 0; l < perBlock; ++l) block[l] = static_cast<float>(q[l]) * factor;
    }
    // The samples were written straight through m_data, so the array has to be told that its
    // extremes are out of date.
    m_samples->minmax_stale = true;
    ++m_tracesDecoded;
    return true;
}

}  // namespace Tarnwick
