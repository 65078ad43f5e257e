#include "data/Seismic/partial3d_short.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/workerpool.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iostream>
#include <string>

namespace Tarnwick {

namespace {

const char* kSource = "data/Seismic/partial3d_short";

using Lock = std::lock_guard<std::recursive_mutex>;

// Trace samples and the indices of entries are copied as blocks of bytes.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "records are little-endian");

// The low 16 bits of v truncated toward zero (0 for a value beyond 64 bits).
inline int16_t lowBits16(float v)
{
    if (std::fabs(v) < 2147483648.0f) return static_cast<int16_t>(static_cast<uint16_t>(static_cast<int32_t>(v)));
    if (std::fabs(v) < 9.2e18f) return static_cast<int16_t>(static_cast<uint16_t>(static_cast<int64_t>(v)));
    return 0;
}

// trunc(v) as an index, limited so that index + 1 stays defined.
inline int32_t truncated(float v)
{
    if (v <= -2147483647.0f) return -2147483647;
    if (v >= 2147483646.0f) return 2147483646;
    return static_cast<int32_t>(v);
}

}  // namespace

// ============================================================================
// Construction and storage
// ============================================================================

Partial3D_Short::Partial3D_Short(int32_t length1, int32_t length2, int32_t length3)
    : Partial3D_Base(length1, length2, length3)
{
    m_scale = std::make_shared<Array_Float_2D>(m_length1, m_length2);
    m_offset = std::make_shared<Array_Float_2D>(m_length1, m_length2);
    allocate_table();
}

Partial3D_Short::Partial3D_Short(const std::shared_ptr<Buffer>& buffer) : Partial3D_Base(1, 1, 1)
{
    read(buffer);
}

Partial3D_Short::~Partial3D_Short() = default;

void Partial3D_Short::allocate_table()
{
    m_traces.reset(m_length1, m_length2);
    m_mask = std::make_shared<Array_Bool_2D>(m_length1, m_length2);
    m_scaleRows = m_scale->m_data;
    m_offsetRows = m_offset->m_data;
    m_scratch.reset();
}

float* Partial3D_Short::scratch()
{
    if (!m_scratch) m_scratch = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(m_length3));
    return m_scratch->m_data;
}

float Partial3D_Short::scale(int32_t index1, int32_t index2) const
{
    return inside(index1, index2) ? m_scaleRows[index1][index2] : 0.0f;
}

float Partial3D_Short::offset(int32_t index1, int32_t index2) const
{
    return inside(index1, index2) ? m_offsetRows[index1][index2] : 0.0f;
}

const int16_t* Partial3D_Short::quanta(int32_t index1, int32_t index2) const
{
    return inside(index1, index2) ? trace(index1, index2) : nullptr;
}

// ============================================================================
// Records
// ============================================================================

void Partial3D_Short::refuse(const char* message)
{
    if (message) VELMORA_REPORT(message);
    reset_lengths(1, 1, 1);
    m_scale = std::make_shared<Array_Float_2D>(1, 1);
    m_offset = std::make_shared<Array_Float_2D>(1, 1);
    allocate_table();
    m_recordOk = false;
}

void Partial3D_Short::read(const std::shared_ptr<Buffer>& buffer)
{
    if (!buffer) {
        refuse(nullptr);
        return;
    }
    Buffer& b = *buffer;
    const LittleEndianScope littleEndian(b);
    int32_t version = 0;
    if (const char* fault = read_opening(b, kMagic, version)) {
        refuse(fault);
        return;
    }
    if (version != kVersionWithGrids && version != kVersion) {
        refuse(nullptr);  // another version is passed over without a report
        return;
    }
    // The grid readers report their own faults.
    bool ok = true;
    if (version == kVersionWithGrids) {
        for (int g = 0; g < 2 && ok; ++g) Array_Float_2D dropped(buffer, &ok);
        if (!ok) {
            refuse(nullptr);
            return;
        }
    }
    auto scales = std::make_shared<Array_Float_2D>(buffer, &ok);
    if (!ok) {
        refuse(nullptr);
        return;
    }
    auto offsets = std::make_shared<Array_Float_2D>(buffer, &ok);
    if (!ok) {
        refuse(nullptr);
        return;
    }
    int32_t length1 = 0, length2 = 0, length3 = 0, count = 0;
    const std::string fault = read_shape(b, length1, length2, length3, count);
    if (!fault.empty()) {
        refuse(fault.c_str());
        return;
    }
    if (scales->length1 != length1 || scales->length2 != length2 || offsets->length1 != length1 ||
        offsets->length2 != length2) {
        refuse("scale or offset grid of other lengths");
        return;
    }
    if (count < 0) {
        refuse(("bad trace count " + std::to_string(count)).c_str());
        return;
    }
    const uint64_t bytes = 2 * static_cast<uint64_t>(length3);
    if (!entries_fit(count, 8 + bytes, b.remaining())) {
        refuse("volume record cut short");
        return;
    }
    reset_lengths(length1, length2, length3);
    m_scale = std::move(scales);
    m_offset = std::move(offsets);
    allocate_table();
    int64_t outside = 0;
    for (int32_t e = 0; e < count; ++e) {
        const int32_t i1 = b.getInt32();
        const int32_t i2 = b.getInt32();
        if (!inside(i1, i2)) {
            b.m_position += bytes;
            ++outside;
            continue;
        }
        b.getBytes(m_traces.make(i1, i2, static_cast<size_t>(m_length3)), bytes);
        m_mask->m_data[i1][i2] = true;
    }
    if (outside > 0) VELMORA_REPORT(std::string(kIndexMessage) + " (" + std::to_string(outside) + " entries skipped)");
}

void Partial3D_Short::serialize(const std::shared_ptr<Buffer>& buffer)
{
    Lock lock(m_mutex);
    if (!buffer) return;
    Buffer& b = *buffer;
    const LittleEndianScope littleEndian(b);
    const int32_t count = trace_count();
    const uint64_t bytes = 2 * static_cast<uint64_t>(m_length3);
    const uint64_t cells = static_cast<uint64_t>(m_length1) * static_cast<uint64_t>(m_length2);
    b.ensureSize(b.position() + 300 + 8 * cells + static_cast<uint64_t>(count) * (8 + bytes));
    b.putInt32(kMagic);
    b.putInt32(kVersion);
    m_scale->serialize(buffer);
    m_offset->serialize(buffer);
    b.putInt32(m_length1);
    b.putInt32(m_length2);
    b.putInt32(m_length3);
    b.putInt32(count);
    m_traces.for_each([&](int32_t i1, int32_t i2, const int16_t* t) {
        b.putInt32(i1);
        b.putInt32(i2);
        b.putBytes(t, bytes);
    });
}

// ============================================================================
// The trace interface
// ============================================================================

int64_t Partial3D_Short::memory_bytes()
{
    Lock lock(m_mutex);
    return (static_cast<int64_t>(m_length3) + 4) * 2 * trace_count();
}

int32_t Partial3D_Short::trace_count()
{
    Lock lock(m_mutex);
    return m_traces.count();
}

void Partial3D_Short::set_trace(int32_t index1, int32_t index2, const float* samples)
{
    Lock lock(m_mutex);
    if (!inside(index1, index2)) {
        VELMORA_REPORT(kIndexMessage);
        return;
    }
    if (!samples) return;
    const int32_t n = m_length3;
    // A sample that is not a finite number would spoil the scale of the whole
    // trace: it is stored as 0.
    float* s = scratch();
    for (int32_t k = 0; k < n; ++k) {
        uint32_t bits;
        std::memcpy(&bits, samples + k, 4);
        s[k] = (bits & 0x7F800000u) == 0x7F800000u ? 0.0f : samples[k];
    }
    // The range in four lanes, so that the comparisons do not wait on each other.
    float lo0 = s[0], lo1 = s[0], lo2 = s[0], lo3 = s[0];
    float hi0 = s[0], hi1 = s[0], hi2 = s[0], hi3 = s[0];
    int32_t k = 0;
    for (; k + 3 < n; k += 4) {
        lo0 = std::min(lo0, s[k]);
        lo1 = std::min(lo1, s[k + 1]);
        lo2 = std::min(lo2, s[k + 2]);
        lo3 = std::min(lo3, s[k + 3]);
        hi0 = std::max(hi0, s[k]);
        hi1 = std::max(hi1, s[k + 1]);
        hi2 = std::max(hi2, s[k + 2]);
        hi3 = std::max(hi3, s[k + 3]);
    }
    for (; k < n; ++k) {
        lo0 = std::min(lo0, s[k]);
        hi0 = std::max(hi0, s[k]);
    }
    const float lowest = std::min(std::min(lo0, lo1), std::min(lo2, lo3));
    const float highest = std::max(std::max(hi0, hi1), std::max(hi2, hi3));
    const float range = highest - lowest;
    const float scale = range / 65400.0f;
    const float offset = highest - 32700.0f * scale;
    int16_t* t = m_traces.make(index1, index2, static_cast<size_t>(n));
    if (range > 1e-5f) {
        const float factor = 65400.0f / range;
        const float intercept = 32700.0f - factor * highest;
        // factor x sample + intercept lies within the quantum limits (up to
        // rounding), so it converts to an integer directly.
        const auto quantum = [&](int32_t i) {
            return static_cast<int16_t>(static_cast<int32_t>(factor * s[i] + intercept));
        };
        int32_t i = 0;
        for (; i + 3 < n; i += 4) {
            t[i] = quantum(i);
            t[i + 1] = quantum(i + 1);
            t[i + 2] = quantum(i + 2);
            t[i + 3] = quantum(i + 3);
        }
        for (; i < n; ++i) t[i] = quantum(i);
    } else {
        // Every quantum is the minimum truncated (0 x sample + minimum).
        std::fill(t, t + n, lowBits16(lowest));
    }
    m_scaleRows[index1][index2] = scale;
    m_offsetRows[index1][index2] = offset;
    m_mask->m_data[index1][index2] = true;
}

bool Partial3D_Short::get_trace(int32_t index1, int32_t index2, float* out)
{
    Lock lock(m_mutex);
    if (!out || !has_trace(index1, index2)) return false;
    const int16_t* q = trace(index1, index2);
    const float s = m_scaleRows[index1][index2];
    const float o = m_offsetRows[index1][index2];
    for (int32_t k = 0; k < m_length3; ++k) out[k] = static_cast<float>(q[k]) * s + o;
    return true;
}

bool Partial3D_Short::get_trace_double(int32_t index1, int32_t index2, double* out)
{
    Lock lock(m_mutex);
    if (!inside(index1, index2)) {
        VELMORA_REPORT(kIndexMessage);
        return false;
    }
    if (!out) return false;
    std::fill(out, out + m_length3, 0.0);
    if (!trace(index1, index2)) return false;
    for (int32_t k = 0; k < m_length3; ++k) out[k] = decode(index1, index2, k);
    return true;
}

void Partial3D_Short::set_trace_double(int32_t index1, int32_t index2, const double* samples)
{
    Lock lock(m_mutex);
    if (!samples) return;
    float* s = scratch();
    for (int32_t k = 0; k < m_length3; ++k) s[k] = static_cast<float>(samples[k]);
    set_trace(index1, index2, s);
}

bool Partial3D_Short::has_trace(int32_t index1, int32_t index2)
{
    Lock lock(m_mutex);
    return inside(index1, index2) && trace(index1, index2) != nullptr;
}

float Partial3D_Short::value(int32_t index1, int32_t index2, int32_t index3)
{
    Lock lock(m_mutex);
    if (!inside(index1, index2) || index3 < 0 || index3 >= m_length3 || !trace(index1, index2)) return kMissing;
    return decode(index1, index2, index3);
}

void Partial3D_Short::fill_slice(int32_t index3, Array_Float_2D& out)
{
    Lock lock(m_mutex);
    const int32_t n1 = std::min(out.length1, m_length1);
    const int32_t n2 = std::min(out.length2, m_length2);
    if (n1 <= 0 || n2 <= 0) return;
    const bool sampled = index3 >= 0 && index3 < m_length3;
    // Rows are filled in blocks on the worker pool; the volume's lock, held
    // here, keeps the table still for all of them.
    constexpr int32_t kBlockRows = 16;
    const int64_t blocks = (int64_t(n1) + kBlockRows - 1) / kBlockRows;
    std::atomic<bool> written{false};
    const auto fill = [&](int64_t block) {
        const int32_t first = static_cast<int32_t>(block * kBlockRows);
        const int32_t last = std::min(n1, first + kBlockRows);
        bool any = false;
        for (int32_t i = first; i < last; ++i) {
            float* row = out.m_data[i];
            const float* scales = m_scaleRows[i];
            const float* offsets = m_offsetRows[i];
            m_traces.for_row(i, n2, [&](int32_t j, const int16_t* t) {
                row[j] = sampled ? static_cast<float>(t[index3]) * scales[j] + offsets[j] : kMissing;
                any = true;
            });
        }
        if (any) written.store(true, std::memory_order_relaxed);
    };
    // A small slice is not worth handing out.
    if (int64_t(n1) * n2 < (int64_t(1) << 16)) {
        for (int64_t b = 0; b < blocks; ++b) fill(b);
    } else {
        WorkerPool::instance().parallel_for(blocks, fill);
    }
    if (written.load(std::memory_order_relaxed)) out.minmax_stale = true;
}

void Partial3D_Short::extractPlane1(int32_t index1, const std::shared_ptr<Array_Float_2D>& plane,
                                    const std::shared_ptr<Array_Bool_1D>& valid, float fill)
{
    Lock lock(m_mutex);
    const char* message = ;
    const PlaneFault fault = extract_plane(1, index1, plane.get(), valid.get(), nullptr, fill, &message);
    if (fault == PlaneFault::IndexOutside)
        std::cout << "Partial3D_Short::extractPlane1 " << " index1 " << index1 << " m_size1 " << m_length1 << std::endl;
    else if (fault != PlaneFault::None)
        VELMORA_REPORT(message);
}

void Partial3D_Short::extractPlane2(int32_t index2, const std::shared_ptr<Array_Float_2D>& plane,
                                    const std::shared_ptr<Array_Bool_1D>& valid, float fill)
{
    Lock lock(m_mutex);
    const char* message = ;
    const PlaneFault fault = extract_plane(2, index2, plane.get(), valid.get(), nullptr, fill, &message);
    if (fault != PlaneFault::None && fault != PlaneFault::IndexOutside) VELMORA_REPORT(message);
}

void Partial3D_Short::extractPlane3(int32_t index3, const std::shared_ptr<Array_Float_2D>& plane,
                                    const std::shared_ptr<Array_Bool_2D>& valid, float fill)
{
    Lock lock(m_mutex);
    const char* message = ;
    if (extract_plane(3, index3, plane.get(), nullptr, valid.get(), fill, &message) != PlaneFault::None)
        VELMORA_REPORT(message);
}

// ============================================================================
// Sampling
// ============================================================================

float Partial3D_Short::value_at(int32_t index1, int32_t index2, float t)
{
    Lock lock(m_mutex);
    if (!inside(index1, index2) || !trace(index1, index2)) return kMissing;
    if (!(t > 0.0f)) return decode(index1, index2, 0);  // t <= 0, and t not a number
    const int32_t last = m_length3 - 1;
    if (t >= static_cast<float>(last)) return decode(index1, index2, last);
    const int32_t i = static_cast<int32_t>(t);
    if (i >= last) return decode(index1, index2, last);
    const float f = t - static_cast<float>(i);
    return decode(index1, index2, i) * (1.0f - f) + decode(index1, index2, i + 1) * f;
}

bool Partial3D_Short::interpolate(float a, float b, float* out)
{
    Lock lock(m_mutex);
    if (!out) return false;
    const int32_t n = m_length3;
    std::fill(out, out + n, 0.0f);
    if (!std::isfinite(a) || !std::isfinite(b)) return false;
    const int32_t j0 = truncated(a) - (a < 0.0f ? 1 : 0);
    const int32_t k0 = truncated(b) - (b < 0.0f ? 1 : 0);
    float sum = 0.0f;
    int32_t counted = 0;
    for (int32_t j = j0; j <= j0 + 1; ++j)
        for (int32_t k = k0; k <= k0 + 1; ++k) {
            if (!inside(j, k) || !trace(j, k)) continue;
            const float wj = std::fabs(1.0f - std::fabs(a - static_cast<float>(j)));
            const float wk = std::fabs(1.0f - std::fabs(b - static_cast<float>(k)));
            const float h = wj * wk;
            sum += h;
            ++counted;
            for (int32_t l = 0; l < n; ++l) {
                const float v = decode(j, k, l);
                if (!std::isfinite(v)) {
                    std::cout << "Partial3D_Short::interpolate BOOM " << " i1 " << j << " i2 " << k << " n3 " << l
                              << " w1 " << wj << " w2 " << wk << " w " << h << std::endl;
                    VELMORA_REPORT("sample is not a finite number");
                    std::fill(out, out + n, 0.0f);
                    return false;
                }
                out[l] += v * h;
            }
        }
    if (counted == 0 || sum < 1e-5f) return false;
    for (int32_t l = 0; l < n; ++l) {
        out[l] /= sum;
        if (!std::isfinite(out[l])) {
            std::cout << "Partial3D_Short::interpolate BOOM " << " index1 " << a << " index2 " << b << " n3 " << l
                      << " sumw " << sum << std::endl;
            VELMORA_REPORT("interpolated sample is not a finite number");
            std::fill(out, out + n, 0.0f);
            return false;
        }
    }
    return true;
}

void Partial3D_Short::print(const std::string& name)
{
    Lock lock(m_mutex);
    int64_t bad = 0;
    double lo = 1e50;
    double hi = -1e50;
    m_traces.for_each([&](int32_t i1, int32_t i2, const int16_t*) {
        for (int32_t k = 0; k < m_length3; ++k) {
            const float v = decode(i1, i2, k);
            if (!std::isfinite(v)) {
                ++bad;
                continue;
            }
            lo = std::min(lo, static_cast<double>(v));
            hi = std::max(hi, static_cast<double>(v));
        }
    });
    std::cout << " Partial3D_Short::print " <<  << name << " num_nan " << bad << " minv " << lo << " maxv " << hi
              << std::endl;
}

}  // namespace Tarnwick
