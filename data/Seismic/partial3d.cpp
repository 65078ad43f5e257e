/*
 * Keeps a sparse 3D volume: a grid of length1 x length2 cells, each with a trace of length3 floats
 * or with none, and its binary record. Whole-volume operations walk the existing traces through
 * `m_traces.for_each`, so a cell without a trace is passed over and stays without one. Public
 * calls take the recursive `m_mutex`, which lets one operation call another while holding it;
 * helpers such as `scan_range`, `scratch` and `make_trace` rely on the caller's lock. A record is
 * checked in full before the table is sized from it. The functions at the end write and read
 * counted lists of named volumes built from the same records.
 */
#include "data/Seismic/partial3d.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <string>
#include <typeinfo>
#include <vector>

namespace Tarnwick {

namespace {

const char* kSource = "data/Seismic/partial3d";

// Six int32 fields: magic, version, the three lengths and the trace count. `serialize` writes them
// in this order and `shape_refusal` reads them at offsets 0 to 20.
constexpr uint64_t kHeaderBytes = Partial3D_Float::kRecordHeaderBytes;
// Quantised samples span -30000 to 30000: a trace's minimum is stored as the one and its maximum
// as the other.
constexpr float kQuantum = 30000.0f;

using Lock = std::lock_guard<std::recursive_mutex>;

// Trace samples and the indices of entries are copied as blocks of bytes.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "records are little-endian");

}  // namespace

// ============================================================================
// Construction and storage
// ============================================================================

Partial3D_Float::Partial3D_Float(int32_t length1, int32_t length2, int32_t length3)
    : Partial3D_Base(length1, length2, length3)
{
    // The base constructor has set the lengths by now; the table is sized from them.
    allocate_table();
}

std::shared_ptr<Partial3D_Float> Partial3D_Float::create(int32_t length1, int32_t length2, int32_t length3)
{
    return std::make_shared<Partial3D_Float>(length1, length2, length3);
}

// Starts as 1 x 1 x 1 so that the lengths are valid before `read` takes those of the record. A
// refused record leaves that shape without traces, so whoever builds a volume this way asks
// `record_ok()` afterwards, as `partial3d_map_unserialize` does.
Partial3D_Float::Partial3D_Float(const std::shared_ptr<Buffer>& buffer) : Partial3D_Base(1, 1, 1)
{
    read(buffer);
}

Partial3D_Float::~Partial3D_Float() = default;

// Must follow every change of the lengths. The scratch trace goes too, because its size is the old
// `m_length3`; `scratch` makes a new one when it is next needed.
void Partial3D_Float::allocate_table()
{
    m_traces.reset(m_length1, m_length2);
    m_scratch.reset();
}

// One spare trace per volume, made on first use and not cleared between uses. `trace_pointer`
// hands it out for a bad index and `add_scaled` reads foreign traces into it, so nothing left in
// it can be relied on later.
float* Partial3D_Float::scratch()
{
    if (!m_scratch) m_scratch = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(m_length3));
    return m_scratch->m_data;
}

// A caller passes false for `zero` only where it writes the whole trace at once, as `clone`,
// `read` and `set_trace` do. Callers that add to the samples or hand the pointer out leave the
// argument to its default.
float* Partial3D_Float::make_trace(int32_t index1, int32_t index2, bool zero)
{
    return m_traces.make(index1, index2, static_cast<size_t>(m_length3), zero);
}

// A deep copy in which cells without a trace stay without one. The copy needs no lock of its own,
// since nobody else has it yet.
std::shared_ptr<Partial3D_Float> Partial3D_Float::clone()
{
    Lock lock(m_mutex);
    auto copy = std::make_shared<Partial3D_Float>(m_length1, m_length2, m_length3);
    const size_t bytes = sizeof(float) * static_cast<size_t>(m_length3);
    m_traces.for_each(
        [&](int32_t i1, int32_t i2, const float* t) { std::memcpy(copy->make_trace(i1, i2, false), t, bytes); });
    return copy;
}

// Like `clone` followed by `reciprocal_1000`, in one pass: 4.0 becomes 250.0. Samples of 1e-5 or
// less, zero and negative ones included, are copied unchanged, which keeps the division away from
// zero; NaN fails the comparison and is copied as well.
std::shared_ptr<Partial3D_Float> Partial3D_Float::clone_reciprocal_1000()
{
    Lock lock(m_mutex);
    auto copy = std::make_shared<Partial3D_Float>(m_length1, m_length2, m_length3);
    const int32_t n = m_length3;
    m_traces.for_each([&](int32_t i1, int32_t i2, const float* t) {
        float* to = copy->make_trace(i1, i2, false);
        for (int32_t k = 0; k < n; ++k) to[k] = t[k] > 1e-5f ? 1000.0f / t[k] : t[k];
    });
    return copy;
}

// ============================================================================
// Records
// ============================================================================

void Partial3D_Float::refuse(const char* message)
{
    // A null message refuses silently, as for a null buffer.
    if (message) VELMORA_REPORT(message);
    // The lengths come first, because `allocate_table` sizes the table from them. Traces already
    // read are dropped with the old table.
    reset_lengths(1, 1, 1);
    allocate_table();
    m_recordOk = false;
}

// Every check on the header comes before `reset_lengths`, so a bad record is turned down before
// memory is taken for its shape. Entries are then read one after the other; if two name the same
// cell, the later one overwrites the earlier.
void Partial3D_Float::read(const std::shared_ptr<Buffer>& buffer)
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
    if (version != kVersionFloats && version != kVersion && version != kVersionQuantised) {
        refuse("version");
        return;
    }
    int32_t length1 = 0, length2 = 0, length3 = 0, count = 0;
    const std::string fault = read_shape(b, length1, length2, length3, count);
    if (!fault.empty()) {
        refuse(fault.c_str());
        return;
    }
    const uint64_t samples = static_cast<uint64_t>(length3);
    // Bytes per entry: two int32 indices and the floats, or for the quantised version the indices,
    // a float minimum and maximum and int16 samples. With 100 samples that is 408 against 216
    // bytes.
    const uint64_t entryBytes = version == kVersionQuantised ? 16 + 2 * samples : 8 + 4 * samples;
    if (count < 0) {
        refuse(("bad trace count " + std::to_string(count)).c_str());
        return;
    }
    // Once this holds, the loop below needs no length check of its own, as each entry takes
    // exactly `entryBytes`.
    if (!entries_fit(count, entryBytes, b.remaining())) {
        refuse("volume record cut short");
        return;
    }
    reset_lengths(length1, length2, length3);
    allocate_table();

    std::vector<int16_t> quanta(version == kVersionQuantised ? samples : 0);
    int64_t outside = 0;
    for (int32_t e = 0; e < count; ++e) {
        const int32_t i1 = b.getInt32();
        const int32_t i2 = b.getInt32();
        if (!inside(i1, i2)) {
            // The two indices (8 bytes) are already consumed; stepping over the rest puts the
            // position at the next entry.
            b.m_position += entryBytes - 8;
            ++outside;
            continue;
        }
        float* t = make_trace(i1, i2, false);
        // The bytes can go straight into the trace because the host is little-endian like the
        // record, which the assertion at the top of the namespace ensures.
        if (version == kVersion) {
            b.getBytes(t, 4 * samples);
        } else if (version == kVersionFloats) {
            for (uint64_t k = 0; k < samples; ++k) t[k] = b.getFloat();
        } else {
            const float minimum = b.getFloat();
            const float maximum = b.getFloat();
            for (uint64_t k = 0; k < samples; ++k) quanta[k] = b.getInt16();
            // A range of zero would divide by zero in `factor`. The int16 samples have been read
            // by now all the same, so the `continue` leaves the position at the next entry.
            if (minimum == maximum) {
                // Nothing to scale: every sample is the minimum.
                std::fill(t, t + samples, minimum);
                continue;
            }
            // Inverts stored = factor * sample + intercept. For a minimum of -1 and a maximum of
            // 2, factor is 60000 / 3 = 20000 and intercept 30000 - 40000 = -10000; a stored 30000
            // gives 40000 / 20000 = 2, a stored -30000 gives -1 and a stored 0 gives 0.5.
            const float factor = 2.0f * kQuantum / (maximum - minimum);
            const float intercept = kQuantum - factor * maximum;
            const float inverse = 1.0f / factor;
            for (uint64_t k = 0; k < samples; ++k) t[k] = (static_cast<float>(quanta[k]) - intercept) * inverse;
        }
    }
    // One report for all skipped entries. They do not refuse the record: the traces inside the
    // grid are kept.
    if (outside > 0) VELMORA_REPORT(std::string(kIndexMessage) + " (" + std::to_string(outside) + " entries skipped)");
}

// Checks the record at `offset` without building a volume. An empty answer means it fits before
// `end`, and `next` is then the offset just behind it, from which a following record can be
// checked.
std::string Partial3D_Float::record_refusal(Buffer& bytes, uint64_t offset, uint64_t end, int32_t& length1,
                                            int32_t& length2, int32_t& length3, uint64_t& next)
{
    end = std::min<uint64_t>(end, bytes.length());
    return shape_refusal(bytes, offset, end, end, length1, length2, length3, next);
}

// The same check when `head` holds just the beginning of a record of `size` bytes: the header has
// to be inside `head`, while the trace count is measured against `size`.
std::string Partial3D_Float::head_refusal(Buffer& head, uint64_t size, int32_t& length1, int32_t& length2,
                                          int32_t& length3, uint64_t& next)
{
    return shape_refusal(head, 0, std::min<uint64_t>(size, head.length()), size, length1, length2, length3, next);
}

// `readable` bounds the header fields read here, `end` bounds the traces the header promises; both
// callers pass an `end` not below `readable`. The answers are sentence ends, for the caller to put
// a subject in front. The lengths are set once magic and version pass, `next` only when the whole
// check passes.
std::string Partial3D_Float::shape_refusal(Buffer& bytes, uint64_t offset, uint64_t readable, uint64_t end,
                                           int32_t& length1, int32_t& length2, int32_t& length3, uint64_t& next)
{
    // The first test keeps the unsigned subtraction in the second from wrapping round.
    if (offset > readable || readable - offset < kHeaderBytes) return "is cut short inside an array header";
    const LittleEndianScope littleEndian(bytes);
    if (bytes.getInt32At(offset) != kMagic) return "is not an array record (bad magic)";
    const int32_t version = bytes.getInt32At(offset + 4);
    if (version != kVersionFloats && version != kVersion && version != kVersionQuantised)
        return "holds an array of an unknown version " + std::to_string(version);
    length1 = bytes.getInt32At(offset + 8);
    length2 = bytes.getInt32At(offset + 12);
    length3 = bytes.getInt32At(offset + 16);
    const int32_t count = bytes.getInt32At(offset + 20);
    if (!shape_ok(length1, length2, length3))
        return "holds bad array lengths " + std::to_string(length1) + " x " + std::to_string(length2) + " x " +
               std::to_string(length3);
    const uint64_t samples = static_cast<uint64_t>(length3);
    const uint64_t entryBytes = version == kVersionQuantised ? 16 + 2 * samples : 8 + 4 * samples;
    // At most one trace per cell. The product is formed in 64 bits, since two int32 lengths can
    // exceed 32.
    if (count < 0 || static_cast<uint64_t>(count) > static_cast<uint64_t>(length1) * static_cast<uint64_t>(length2))
        return "holds a bad trace count " + std::to_string(count);
    // Divides instead of multiplying, so a huge count cannot overflow. With 10000 bytes from
    // `offset` and 100 samples per trace in floats, (10000 - 24) / 408 allows 24 traces; `next` is
    // then `offset` + 24 + 24 * 408 = `offset` + 9816.
    if (static_cast<uint64_t>(count) > (end - offset - kHeaderBytes) / entryBytes)
        return "is cut short: its header says " + std::to_string(count) + " traces";
    next = offset + kHeaderBytes + static_cast<uint64_t>(count) * entryBytes;
    return {};
}

// Writes the `kVersion` form whatever version the volume was read from, so a quantised volume
// comes out as plain floats.
void Partial3D_Float::serialize(const std::shared_ptr<Buffer>& buffer)
{
    Lock lock(m_mutex);
    if (!buffer) return;
    Buffer& b = *buffer;
    const LittleEndianScope littleEndian(b);
    // The count and the walk below run under one lock; a trace added in between would write past
    // the room reserved for `count` entries.
    const int32_t count = trace_count();
    const uint64_t bytes = sizeof(float) * static_cast<uint64_t>(m_length3);
    // Three traces of 100 samples take 24 + 3 * 408 = 1248 bytes.
    const uint64_t total = kHeaderBytes + static_cast<uint64_t>(count) * (8 + bytes);
    b.ensureSize(b.position() + total);
    b.putInt32(kMagic);
    b.putInt32(kVersion);
    b.putInt32(m_length1);
    b.putInt32(m_length2);
    b.putInt32(m_length3);
    b.putInt32(count);
    // The entries go straight into the room made above.
    uint8_t* at = b.data() + b.position();
    m_traces.for_each([&](int32_t i1, int32_t i2, const float* t) {
        std::memcpy(at, &i1, 4);
        std::memcpy(at + 4, &i2, 4);
        std::memcpy(at + 8, t, bytes);
        at += 8 + bytes;
    });
    // The six header fields moved the position themselves, the copied entries did not.
    b.m_position += total - kHeaderBytes;
}

// ============================================================================
// The trace interface
// ============================================================================

int64_t Partial3D_Float::memory_bytes()
{
    Lock lock(m_mutex);
    // The two extra words per trace stand for its indices, so this equals the size of the
    // `serialize` record without its header: 1224 bytes for three traces of 100 samples.
    return (static_cast<int64_t>(m_length3) + 2) * 4 * trace_count();
}

int32_t Partial3D_Float::trace_count()
{
    Lock lock(m_mutex);
    return m_traces.count();
}

// Replaces the whole trace, making it if the cell has none. The index is checked first, so a bad
// one is reported even with null samples; null samples for a good index change nothing and make no
// trace.
void Partial3D_Float::set_trace(int32_t index1, int32_t index2, const float* samples)
{
    Lock lock(m_mutex);
    if (!inside(index1, index2)) {
        VELMORA_REPORT(kIndexMessage);
        return;
    }
    if (!samples) return;
    std::memcpy(make_trace(index1, index2, false), samples, sizeof(float) * static_cast<size_t>(m_length3));
}

// `out` is zeroed before the index is looked at, so an answer of false leaves zeros and not old
// contents. A bad index is not reported here, unlike in `get_trace_double`.
bool Partial3D_Float::get_trace(int32_t index1, int32_t index2, float* out)
{
    Lock lock(m_mutex);
    if (!out) return false;
    std::fill(out, out + m_length3, 0.0f);
    if (!inside(index1, index2)) return false;
    const float* t = trace(index1, index2);
    if (!t) return false;
    std::memcpy(out, t, sizeof(float) * static_cast<size_t>(m_length3));
    return true;
}

// A bad index is reported and leaves `out` untouched; a missing trace gives zeros and false
// without a report.
bool Partial3D_Float::get_trace_double(int32_t index1, int32_t index2, double* out)
{
    Lock lock(m_mutex);
    if (!inside(index1, index2)) {
        VELMORA_REPORT(kIndexMessage);
        return false;
    }
    if (!out) return false;
    std::fill(out, out + m_length3, 0.0);
    const float* t = trace(index1, index2);
    if (!t) return false;
    std::copy(t, t + m_length3, out);
    return true;
}

void Partial3D_Float::set_trace_double(int32_t index1, int32_t index2, const double* samples)
{
    Lock lock(m_mutex);
    if (!inside(index1, index2)) {
        VELMORA_REPORT(kIndexMessage);
        return;
    }
    if (!samples) return;
    float* t = make_trace(index1, index2);
    for (int32_t k = 0; k < m_length3; ++k) t[k] = static_cast<float>(samples[k]);
}

// A cell outside the grid is simply one without a trace, with no report, so callers may probe
// freely.
bool Partial3D_Float::has_trace(int32_t index1, int32_t index2)
{
    Lock lock(m_mutex);
    return inside(index1, index2) && trace(index1, index2) != nullptr;
}

// Answers 0 in both fault cases, and the report tells a bad index from a missing trace. To tell a
// real 0 from a missing trace, ask `has_trace`.
float Partial3D_Float::value(int32_t index1, int32_t index2, int32_t index3)
{
    Lock lock(m_mutex);
    if (!inside(index1, index2) || index3 < 0 || index3 >= m_length3) {
        VELMORA_REPORT(kIndexMessage);
        return 0.0f;
    }
    const float* t = trace(index1, index2);
    if (!t) {
        VELMORA_REPORT(kNoTraceMessage);
        return 0.0f;
    }
    return t[index3];
}

// Planes 1 and 2 are made of whole traces, so `valid` has one flag per trace; plane 3 takes one
// sample from each trace and needs a flag per grid cell, hence the 2D array there.
void Partial3D_Float::extractPlane1(int32_t index1, const std::shared_ptr<Array_Float_2D>& plane,
                                    const std::shared_ptr<Array_Bool_1D>& valid, float fill)
{
    Lock lock(m_mutex);
    const char* message = "";
    if (extract_plane(1, index1, plane.get(), valid.get(), nullptr, fill, &message) != PlaneFault::None)
        VELMORA_REPORT(message);
}

void Partial3D_Float::extractPlane2(int32_t index2, const std::shared_ptr<Array_Float_2D>& plane,
                                    const std::shared_ptr<Array_Bool_1D>& valid, float fill)
{
    Lock lock(m_mutex);
    const char* message = "";
    if (extract_plane(2, index2, plane.get(), valid.get(), nullptr, fill, &message) != PlaneFault::None)
        VELMORA_REPORT(message);
}

void Partial3D_Float::extractPlane3(int32_t index3, const std::shared_ptr<Array_Float_2D>& plane,
                                    const std::shared_ptr<Array_Bool_2D>& valid, float fill)
{
    Lock lock(m_mutex);
    const char* message = "";
    if (extract_plane(3, index3, plane.get(), nullptr, valid.get(), fill, &message) != PlaneFault::None)
        VELMORA_REPORT(message);
}

// ============================================================================
// Element access
// ============================================================================

void Partial3D_Float::set_value(int32_t index1, int32_t index2, int32_t index3, float v)
{
    Lock lock(m_mutex);
    if (!inside(index1, index2) || index3 < 0 || index3 >= m_length3) {
        VELMORA_REPORT(kIndexMessage);
        return;
    }
    // Makes no trace, unlike `trace_pointer` and `trace_add`: writing one sample into an empty
    // cell is reported and dropped.
    float* t = trace(index1, index2);
    if (!t) {
        VELMORA_REPORT(kNoTraceMessage);
        return;
    }
    t[index3] = v;
}

float Partial3D_Float::value_at(int32_t index1, int32_t index2, double t)
{
    Lock lock(m_mutex);
    if (!inside(index1, index2)) {
        VELMORA_REPORT(kIndexMessage);
        return 0.0f;
    }
    const float* r = trace(index1, index2);
    if (!r) {
        VELMORA_REPORT(kNoTraceMessage);
        return 0.0f;
    }
    // Only the cell indices are checked here; `t` goes to `interpolate` as it is, with the trace
    // length.
    return interpolate(r, m_length3, t);
}

// Never null, and an empty cell gets a trace by being asked for; use `trace_if_present` to look
// without making one. For a bad index the pointer is the scratch trace, so what is written there
// does not reach the volume. The lock covers the lookup, not the later use of the pointer.
float* Partial3D_Float::trace_pointer(int32_t index1, int32_t index2)
{
    Lock lock(m_mutex);
    if (!inside(index1, index2)) {
        VELMORA_REPORT(kIndexMessage);
        return scratch();
    }
    return make_trace(index1, index2);
}

float* Partial3D_Float::trace_if_present(int32_t index1, int32_t index2)
{
    Lock lock(m_mutex);
    return inside(index1, index2) ? trace(index1, index2) : nullptr;
}

// An empty cell gets a trace first, then `values` are added to it. Null `values` return before
// that, so they leave the cell empty.
void Partial3D_Float::trace_add(int32_t index1, int32_t index2, const float* values)
{
    Lock lock(m_mutex);
    if (!inside(index1, index2)) {
        VELMORA_REPORT(kIndexMessage);
        return;
    }
    if (!values) return;
    float* t = make_trace(index1, index2);
    for (int32_t k = 0; k < m_length3; ++k) t[k] += values[k];
}

// ============================================================================
// Whole-volume operations
// ============================================================================

namespace {

bool sameShape(Partial3D_Base& a, Partial3D_Base& b)
{
    return a.length1() == b.length1() && a.length2() == b.length2() && a.length3() == b.length3();
}

}  // namespace

void Partial3D_Float::fill(float x)
{
    Lock lock(m_mutex);
    m_traces.for_each([&](int32_t, int32_t, float* t) { std::fill(t, t + m_length3, x); });
}

// Runs from `a` at the first sample to `b` at the last: for a = 2, b = 4 and five samples 2, 2.5,
// 3, 3.5, 4. A single sample would divide 0 by 0, so it just takes `a`.
void Partial3D_Float::fill_linear(float a, float b)
{
    Lock lock(m_mutex);
    const int32_t n = m_length3;
    m_traces.for_each([&](int32_t, int32_t, float* t) {
        if (n == 1) {
            t[0] = a;
            return;
        }
        for (int32_t k = 0; k < n; ++k) t[k] = (static_cast<float>(k) * (b - a)) / static_cast<float>(n - 1) + a;
    });
}

// The upper limit is applied first, so `a` wins when the limits cross: clip(5, 3) makes every
// sample 5, where `clip_min_first` makes it 3. With limits in order the two differ only for NaN,
// which becomes `b` here and `a` there; this hangs on the argument order of std::min and std::max.
void Partial3D_Float::clip(float a, float b)
{
    Lock lock(m_mutex);
    m_traces.for_each([&](int32_t, int32_t, float* t) {
        for (int32_t k = 0; k < m_length3; ++k) t[k] = std::max(a, std::min(b, t[k]));
    });
}

void Partial3D_Float::clip_min_first(float a, float b)
{
    Lock lock(m_mutex);
    m_traces.for_each([&](int32_t, int32_t, float* t) {
        for (int32_t k = 0; k < m_length3; ++k) t[k] = std::min(b, std::max(a, t[k]));
    });
}

void Partial3D_Float::reciprocal_1000()
{
    Lock lock(m_mutex);
    m_traces.for_each([&](int32_t, int32_t, float* t) {
        for (int32_t k = 0; k < m_length3; ++k)
            if (t[k] > 1e-5f) t[k] = 1000.0f / t[k];
    });
}

// Overwrites the samples whose mask entry is set, in every existing trace alike. A missing array
// or one of the wrong length leaves the volume as it is, without a report.
void Partial3D_Float::set_profile(const std::shared_ptr<Array_Float_1D>& profile,
                                  const std::shared_ptr<Array_Bool_1D>& mask)
{
    Lock lock(m_mutex);
    if (!profile || !mask) return;
    if (!length_matches(profile->length, m_length3, Array_Float_1D::kMinLength) ||
        !length_matches(mask->length, m_length3, Array_Bool_1D::kMinLength))
        return;
    m_traces.for_each([&](int32_t, int32_t, float* t) {
        for (int32_t k = 0; k < m_length3; ++k)
            if (mask->m_data[k]) t[k] = profile->m_data[k];
    });
}

// Copies only into cells that already have a trace here; `copy_traces_from` also makes the missing
// ones. `has_trace` has to be asked first, because `get_trace` zeroes its output before it finds
// no trace and would wipe this volume's samples.
void Partial3D_Float::copy_from(const std::shared_ptr<Partial3D_Base>& other)
{
    Lock lock(m_mutex);
    if (!other || other.get() == this || !sameShape(*this, *other)) return;
    m_traces.for_each([&](int32_t i1, int32_t i2, float* t) {
        if (other->has_trace(i1, i2)) other->get_trace(i1, i2, t);
    });
}

void Partial3D_Float::copy_traces_from(const std::shared_ptr<Partial3D_Base>& other)
{
    Lock lock(m_mutex);
    if (!other || other.get() == this || !sameShape(*this, *other)) return;
    // Walks the grid instead of `for_each`, as cells without a trace here must be reached too.
    // `make_trace` runs only for cells the other volume has, so no empty traces appear.
    for (int32_t i1 = 0; i1 < m_length1; ++i1)
        for (int32_t i2 = 0; i2 < m_length2; ++i2)
            if (other->has_trace(i1, i2)) other->get_trace(i1, i2, make_trace(i1, i2));
}

// Traces missing in `other` count as zero and cells missing here stay empty. `other` may be this
// volume: the mutex is recursive, and each sample depends on its own old value alone.
void Partial3D_Float::add_scaled(const std::shared_ptr<Partial3D_Base>& other, float x)
{
    Lock lock(m_mutex);
    if (!other || !sameShape(*this, *other)) return;
    const Partial3D_Base& source = *other;
    // Tests for the exact type, so a class derived from this one still goes through its own
    // `has_trace` and `get_trace` below.
    if (typeid(source) == typeid(Partial3D_Float)) {
        // A float volume's traces are read where they are, under its lock
        // taken once (after this one's, as always) instead of once per trace.
        const Partial3D_Float& from = static_cast<const Partial3D_Float&>(source);
        Lock fromLock(other->mutex());
        m_traces.for_each([&](int32_t i1, int32_t i2, float* t) {
            const float* s = from.trace(i1, i2);
            if (!s) return;
            for (int32_t k = 0; k < m_length3; ++k) t[k] = t[k] + x * s[k];
        });
        return;
    }
    float* s = scratch();
    m_traces.for_each([&](int32_t i1, int32_t i2, float* t) {
        if (!other->has_trace(i1, i2)) return;
        other->get_trace(i1, i2, s);
        for (int32_t k = 0; k < m_length3; ++k) t[k] = t[k] + x * s[k];
    });
}

// Moves each sample towards `other` by its weight, held to 0..1: with 10 here, 20 there and a
// weight of 0.25 the result is 12.5. A NaN weight counts as 0.
void Partial3D_Float::blend(const std::shared_ptr<Partial3D_Base>& other,
                            const std::shared_ptr<Partial3D_Base>& weights)
{
    Lock lock(m_mutex);
    if (!other || !weights || !sameShape(*this, *other) || !sameShape(*this, *weights)) return;
    std::vector<float> o(static_cast<size_t>(m_length3));
    std::vector<float> w(static_cast<size_t>(m_length3));
    bool stopped = false;
    m_traces.for_each([&](int32_t i1, int32_t i2, float* t) {
        // `for_each` goes on to the end, so the flag turns the remaining visits into nothing.
        // Traces blended before the first cell missing in `other` or `weights` keep their new
        // values.
        if (stopped) return;
        if (!other->has_trace(i1, i2) || !weights->has_trace(i1, i2)) {
            VELMORA_REPORT("input noy valid");
            stopped = true;
            return;
        }
        // Sample k depends on sample k alone, so whole traces may be read
        // first, also when other or weights is this volume.
        other->get_trace(i1, i2, o.data());
        weights->get_trace(i1, i2, w.data());
        for (int32_t k = 0; k < m_length3; ++k) {
            const float c = std::min(1.0f, std::max(0.0f, w[k]));
            t[k] = (1.0f - c) * t[k] + c * o[k];
        }
    });
}

void Partial3D_Float::scan_range()
{
    bool first = true;
    m_traces.for_each([&](int32_t, int32_t, float* t) {
        for (int32_t k = 0; k < m_length3; ++k) {
            const float v = t[k];
            // A NaN taken as the first value would stay, since no comparison with it is true. If
            // no sample is left, the members keep the values they had.
            if (std::isnan(v)) continue;
            if (first) {
                m_rangeMin = m_rangeMax = v;
                first = false;
                continue;
            }
            if (v < m_rangeMin) m_rangeMin = v;
            if (v > m_rangeMax) m_rangeMax = v;
        }
    });
    m_rangeValid = true;
}

// The first call of this or `max_value` scans the volume once for both limits, and later calls
// answer from the stored pair while `m_rangeValid` is set. `bounds` scans anew each time.
float Partial3D_Float::min_value()
{
    Lock lock(m_mutex);
    if (!m_rangeValid) scan_range();
    return m_rangeMin;
}

float Partial3D_Float::max_value()
{
    Lock lock(m_mutex);
    if (!m_rangeValid) scan_range();
    return m_rangeMax;
}

std::shared_ptr<Bounds> Partial3D_Float::bounds()
{
    Lock lock(m_mutex);
    auto out = std::make_shared<Bounds>();
    m_traces.for_each([&](int32_t, int32_t, float* t) {
        for (int32_t k = 0; k < m_length3; ++k) out->update(t[k]);
    });
    return out;
}

// NaN loses both comparisons and is ignored. A volume without traces prints the starting values,
// 1e38 as minimum and -1e38 as maximum.
void Partial3D_Float::printRanges(const std::string& name)
{
    Lock lock(m_mutex);
    float lo = 1e38f;
    float hi = -1e38f;
    m_traces.for_each([&](int32_t, int32_t, float* t) {
        for (int32_t k = 0; k < m_length3; ++k) {
            lo = std::min(lo, t[k]);
            hi = std::max(hi, t[k]);
        }
    });
    std::cout << "Sparse::printRanges " << name << " min: " << lo << " max: " << hi << std::endl;
}

double Partial3D_Float::mean_power()
{
    Lock lock(m_mutex);
    double total = 0.0;
    int64_t traces = 0;
    m_traces.for_each([&](int32_t, int32_t, float* t) {
        double s = 0.0;
        for (int32_t k = 0; k < m_length3; ++k) s += static_cast<double>(t[k]) * t[k];
        total += s / m_length3;
        ++traces;
    });
    // The mean over traces of each trace's mean square: traces (3, 4) and (0, 0) give (12.5 + 0) /
    // 2 = 6.25. The tiny addend makes an empty volume answer 0 instead of 0 / 0 and is lost in
    // rounding for any real count.
    return total / (static_cast<double>(traces) + 1e-20);
}

void Partial3D_Float::checkForCrap(const std::string& name, float replacement)
{
    Lock lock(m_mutex);
    int64_t bad = 0;
    m_traces.for_each([&](int32_t, int32_t, float* t) {
        for (int32_t k = 0; k < m_length3; ++k)
            if (!std::isfinite(t[k])) {
                t[k] = replacement;
                ++bad;
            }
    });
    if (bad > 0)
        std::cout << " Partial3D::checkForCrap ERRORS " << " " << name << "       num invalid values " << bad
                  << std::endl;
}

// Averages each trace with its neighbours in the grid, sample by sample; nothing is smoothed along
// the trace. Cells without a trace are left out of both sums, so gaps do not pull the result
// towards zero.
void Partial3D_Float::smooth(int a)
{
    Lock lock(m_mutex);
    a = std::max(0, a);
    // The walk overwrites traces as it goes; reading neighbours from the copy keeps already
    // smoothed ones out of later averages.
    const auto snapshot = clone();
    const int32_t h = 2 * a + 2;
    const double scale = static_cast<double>(std::max(a, 1));
    std::vector<float> w(static_cast<size_t>(h) + 1);
    // The weight falls to about one half every `a` cells, and the window ends at 2a + 2 cells. For
    // a = 1, a trace of 10 whose only neighbour is an adjacent 20 becomes (10 + 0.502 * 20) /
    // 1.502, about 13.3. With a = 0 the scale is 1 and the window 2, so there is still some
    // smoothing.
    for (int32_t d = 0; d <= h; ++d) w[d] = static_cast<float>(std::exp(-0.69 * d / scale));
    const int32_t n = m_length3;
    std::vector<float> acc(static_cast<size_t>(n));
    m_traces.for_each([&](int32_t i, int32_t j, float* t) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        float sum = 1e-10f;
        for (int32_t l = std::max(0, i - h); l <= std::min(m_length1 - 1, i + h); ++l) {
            const float wl = w[static_cast<size_t>(std::abs(l - i))];
            for (int32_t k = std::max(0, j - h); k <= std::min(m_length2 - 1, j + h); ++k) {
                const float* s = snapshot->trace(l, k);
                if (!s) continue;
                const float u = w[static_cast<size_t>(std::abs(k - j))] * wl;
                for (int32_t m = 0; m < n; ++m) acc[m] += u * s[m];
                sum += u;
            }
        }
        for (int32_t m = 0; m < n; ++m) t[m] = acc[m] / sum;
    });
}

// Like `smooth`, but each neighbour also weighs by its count, the window is `a` cells and the
// weights fall more slowly. Without `counts` the call becomes `smooth`, with its wider window.
void Partial3D_Float::smooth_weighted(int a, const std::shared_ptr<Array_I32_2D>& counts)
{
    Lock lock(m_mutex);
    if (!counts) {
        smooth(a);
        return;
    }
    a = std::max(0, a);
    // Only a warning: cells beyond the counts grid are skipped below as if they had no count.
    if (counts->length1 < m_length1 || counts->length2 < m_length2)
        VELMORA_REPORT("counts grid smaller than the volume");
    const auto snapshot = clone();
    const auto fa = static_cast<float>(a);
    // a / (a + d), and 1 for the cell itself (also when a is 0).
    const auto near = [fa](int32_t d) { return d == 0 ? 1.0f : fa / (fa + static_cast<float>(d)); };
    const int32_t n = m_length3;
    std::vector<float> acc(static_cast<size_t>(n));
    m_traces.for_each([&](int32_t i, int32_t j, float* t) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        double sum = 0.0;
        for (int32_t k = std::max(0, i - a); k <= std::min(m_length1 - 1, i + a); ++k) {
            if (k >= counts->length1) continue;
            for (int32_t m = std::max(0, j - a); m <= std::min(m_length2 - 1, j + a); ++m) {
                const float* s = snapshot->trace(k, m);
                if (!s || m >= counts->length2) continue;
                const int32_t c = counts->m_data[k][m];
                if (c <= 0) continue;
                // For a = 2, a neighbour 1 cell away in one direction and 2 in the other, with a
                // count of 6, weighs 2/3 * 1/2 * 6 = 2.
                const float g = near(std::abs(j - m)) * near(std::abs(i - k)) * static_cast<float>(c);
                sum += g;
                for (int32_t l = 0; l < n; ++l) acc[l] += g * s[l];
            }
        }
        // If no trace in the window has a positive count, the sum stays 0, the division is skipped
        // and the trace is set to zeros.
        if (sum > 1e-6) {
            const float inverse = 1.0f / static_cast<float>(sum);
            for (int32_t l = 0; l < n; ++l) acc[l] *= inverse;
        }
        std::copy(acc.begin(), acc.end(), t);
    });
}

// ---- named volume sections --------------------------------------------------

void partial3d_map_serialize(const std::shared_ptr<Buffer>& buffer, const Partial3D_FloatMap& volumes)
{
    if (!buffer) return;
    int32_t count = 0;
    // Null volumes are left out of the count as well as of the entries, so the reader finds
    // exactly as many entries as announced.
    for (const auto& kv : volumes) count += kv.second ? 1 : 0;
    buffer->putInt32(count);
    for (const auto& kv : volumes) {
        if (!kv.second) continue;
        buffer->putStdString(kv.first);
        kv.second->serialize(buffer);
    }
}

// Writes the names in the order given. `volume` must return a volume for every name, as the result
// is used without a test.
void partial3d_map_serialize(const std::shared_ptr<Buffer>& buffer, std::vector<std::string> names,
                             const std::function<std::shared_ptr<Partial3D_Float>(const std::string&)>& volume)
{
    if (!buffer) return;
    buffer->putInt32(static_cast<int32_t>(names.size()));
    for (const auto& name : names) {
        buffer->putStdString(name);
        volume(name)->serialize(buffer);
    }
}

void partial3d_map_serialize(const std::shared_ptr<Buffer>& buffer, const std::vector<std::string>& names,
                             const Partial3D_FloatMap& volumes,
                             const std::function<std::shared_ptr<Partial3D_Float>(const std::string&)>& volume)
{
    // An empty list of names means all of `volumes`, not none.
    if (names.empty())
        partial3d_map_serialize(buffer, volumes);
    else
        partial3d_map_serialize(buffer, names, volume);
}

// `volumes` is emptied first, even for a null buffer. When a later entry fails, the answer is
// false but the entries read before it remain in the map. Of two entries with the same name the
// later one stays.
bool partial3d_map_unserialize(const std::shared_ptr<Buffer>& buffer, Partial3D_FloatMap& volumes,
                               const std::string& owner)
{
    // The smallest entry: an empty name's string record and a volume header
    // (magic, version, three lengths, count).
    constexpr uint64_t kMinEntry = 8 + 24;
    volumes.clear();
    if (!buffer) return false;
    Buffer& b = *buffer;
    if (b.remaining() < 4) {
        VELMORA_REPORT(owner + " array count cut short");
        return false;
    }
    const int32_t count = b.getInt32();
    // Bounds the count by what the remaining bytes could hold at best: 100 bytes allow 100 / 32 =
    // 3 entries.
    if (count < 0 || static_cast<uint64_t>(count) > b.remaining() / kMinEntry) {
        VELMORA_REPORT(owner + " bad array count " + std::to_string(count));
        return false;
    }
    for (int32_t e = 0; e < count; ++e) {
        if (!b.stringFits()) {
            VELMORA_REPORT(owner + " bad name record of array " + std::to_string(e));
            return false;
        }
        const std::string name = b.getStdString();
        // The volume reads from the shared buffer and moves its position on, so the next name
        // follows directly.
        auto volume = std::make_shared<Partial3D_Float>(buffer);
        if (!volume->record_ok()) return false;  // reported by the volume reader
        volumes[name] = volume;
    }
    return true;
}

}  // namespace Tarnwick
