#pragma once

#include "data/Seismic/partial3d_base.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Array_Bool_1D;
class Array_Float_1D;
class Array_I32_2D;
class Bounds;

// The float sparse trace volume: each present trace is one block of length3
// floats; an absent trace costs at most one null pointer (see TraceTable).
// Traces come into being when something is first stored into their cell and
// live as long as the volume.
//
// Record (little-endian, at the buffer's cursor): int32 magic 288651, int32
// version (1001 written; 1000, 1001 and 1002 read), int32 length1, length2,
// length3, int32 N, then N entries of int32 index1, int32 index2 and the
// samples: length3 floats (1000, 1001), or float minimum, float maximum and
// length3 int16 quanta from -30000 (minimum) to 30000 (maximum) (1002).
class Partial3D_Float : public Partial3D_Base {
public:
    // Each length below 1 becomes 1.
    Partial3D_Float(int32_t length1, int32_t length2, int32_t length3);
    static std::shared_ptr<Partial3D_Float> create(int32_t length1, int32_t length2, int32_t length3);
    // Reads one record at the buffer's cursor. A refused record (null buffer,
    // bad magic or version, lengths out of bounds, entries beyond the bytes
    // left) leaves a 1 x 1 x 1 volume without traces and `record_ok` false;
    // all but the null buffer are reported once.
    explicit Partial3D_Float(const std::shared_ptr<Buffer>& buffer);
    // Why the bytes from `offset` to `end` do not begin with one whole
    // record, from its header alone (nothing is allocated): a header cut
    // short, a bad magic or version, lengths out of bounds, or a trace count
    // whose entries do not fit before `end`. Empty when they do, with the
    // lengths set and `next` the byte after the record.
    static std::string record_refusal(Buffer& bytes, uint64_t offset, uint64_t end, int32_t& length1,
                                      int32_t& length2, int32_t& length3, uint64_t& next);
    // The same, for a file of `size` bytes that should begin with a record
    // of which `head` holds the first bytes (at least its header).
    static std::string head_refusal(Buffer& head, uint64_t size, int32_t& length1, int32_t& length2,
                                    int32_t& length3, uint64_t& next);
    // The bytes of a record's header (magic, version, three lengths, count).
    static constexpr uint64_t kRecordHeaderBytes = 24;
    ~Partial3D_Float() override;

    // An independent copy of lengths and traces; its caches start empty.
    std::shared_ptr<Partial3D_Float> clone();
    // The same copy with reciprocal_1000 applied, in one pass over the
    // samples.
    std::shared_ptr<Partial3D_Float> clone_reciprocal_1000();
    bool record_ok() const { return m_recordOk; }

    int64_t memory_bytes() override;
    int32_t trace_count() override;
    void serialize(const std::shared_ptr<Buffer>& buffer) override;
    void set_trace(int32_t index1, int32_t index2, const float* samples) override;
    // Zeroes out first; false for an absent trace or a cell outside.
    bool get_trace(int32_t index1, int32_t index2, float* out) override;
    bool get_trace_double(int32_t index1, int32_t index2, double* out) override;
    void set_trace_double(int32_t index1, int32_t index2, const double* samples) override;
    bool has_trace(int32_t index1, int32_t index2) override;
    float value(int32_t index1, int32_t index2, int32_t index3) override;
    void extractPlane1(int32_t index1, const std::shared_ptr<Array_Float_2D>& plane,
                       const std::shared_ptr<Array_Bool_1D>& valid, float fill) override;
    void extractPlane2(int32_t index2, const std::shared_ptr<Array_Float_2D>& plane,
                       const std::shared_ptr<Array_Bool_1D>& valid, float fill) override;
    void extractPlane3(int32_t index3, const std::shared_ptr<Array_Float_2D>& plane,
                       const std::shared_ptr<Array_Bool_2D>& valid, float fill) override;

    // ---- element access --------------------------------------------------------
    // Stores one sample of a present trace.
    void set_value(int32_t index1, int32_t index2, int32_t index3, float v);
    // Linear between samples at a fractional index3; the end samples outside
    // 0 .. length3 - 1, the first for a t that is not a number.
    float value_at(int32_t index1, int32_t index2, double t);
    // The same interpolation along one trace of `length3` samples.
    static float interpolate(const float* trace, int32_t length3, double t)
    {
        if (!(t > 0.0)) return trace[0];  // t <= 0, and t not a number
        const int32_t last = length3 - 1;
        if (t >= static_cast<double>(last)) return trace[last];
        const auto i = static_cast<int32_t>(t);
        const auto w = static_cast<float>((i + 1) - t);
        return (1.0f - w) * trace[i + 1] + w * trace[i];
    }
    // The stored trace itself, created with zeros when absent; for a cell
    // outside the grid (reported) the scratch trace.
    float* trace_pointer(int32_t index1, int32_t index2);
    // The stored trace, or null for an absent trace or a cell outside the
    // grid; nothing is created or reported.
    float* trace_if_present(int32_t index1, int32_t index2);
    // The stored trace, or null for an absent trace or a cell outside; takes
    // no lock and creates nothing (for loops that hold the owner's lock).
    float* trace_data(int32_t index1, int32_t index2) const
    {
        return inside(index1, index2) ? m_traces.get(index1, index2) : nullptr;
    }
    // Adds length3 values into the trace, created with zeros when absent.
    void trace_add(int32_t index1, int32_t index2, const float* values);
    // Grows whenever a trace is made or the traces are freed (a new table of
    // other lengths included): trace pointers taken at one value stay valid
    // while it holds. Takes no lock, as trace_data.
    uint64_t trace_changes() const { return m_traces.changes(); }
    // Calls f(index1, index2, trace) for every present trace in row-major
    // order; takes no lock (for loops that hold the owner's lock).
    template <typename F>
    void for_each_trace(F&& f) const
    {
        m_traces.for_each(f);
    }

    // ---- whole-volume operations (present traces only) ------------------------
    void fill(float x);
    // Sample k = k (b - a) / (length3 - 1) + a; a one-sample trace takes a.
    void fill_linear(float a, float b);
    // max(a, min(b, x)): with a > b every sample ends as a.
    void clip(float a, float b);
    // min(b, max(a, x)): with a > b every sample ends as b.
    void clip_min_first(float a, float b);
    // x > 1e-5 becomes 1000 / x; others stay.
    void reciprocal_1000();
    // Samples of the masked index3 set to the profile in every present trace;
    // nothing for null arrays or arrays of another length.
    void set_profile(const std::shared_ptr<Array_Float_1D>& profile, const std::shared_ptr<Array_Bool_1D>& mask);

    // The other volume must have the same lengths, else nothing happens.
    // Cells present in both take the other's samples.
    void copy_from(const std::shared_ptr<Partial3D_Base>& other);
    // Every cell present in the other, created here when absent.
    void copy_traces_from(const std::shared_ptr<Partial3D_Base>& other);
    // Cells present in both: sample + x other.
    void add_scaled(const std::shared_ptr<Partial3D_Base>& other, float x);
    // (1 - c) this + c other with c the weight clamped to [0, 1]. A cell
    // missing in other or weights is reported ("input noy valid") and stops
    // the blend there.
    void blend(const std::shared_ptr<Partial3D_Base>& other, const std::shared_ptr<Partial3D_Base>& weights);

    // Range of the samples, scanned once on the first call and cached for the
    // life of the volume (later writes do not change it); 0 without traces.
    // Samples that are not numbers are passed over.
    float min_value();
    float max_value();
    // A new range over all samples (not valid without traces).
    std::shared_ptr<Bounds> bounds();
    void printRanges(const std::string& name);
    // Mean over present traces of each trace's mean square.
    double mean_power();
    // Replaces samples that are infinite or not a number; prints their count.
    void checkForCrap(const std::string& name, float replacement);

    // Exponential lateral smoothing: weights exp(-0.69 d / max(a, 1)) over a
    // window of half-width 2a + 2 (a below 0 counts as 0).
    void smooth(int a);
    // Count-weighted lateral smoothing over a window of half-width a; weights
    // (a / (a + |dj|)) (a / (a + |di|)) count, 1 for the centre. A null counts
    // grid runs `smooth` (a).
    void smooth_weighted(int a, const std::shared_ptr<Array_I32_2D>& counts);

    static constexpr int32_t kMagic = 288651;
    static constexpr int32_t kVersionFloats = 1000;
    static constexpr int32_t kVersion = 1001;
    static constexpr int32_t kVersionQuantised = 1002;

private:
    // `record_refusal` with the header read from the bytes before
    // `readable` and the entries fitted before `end`.
    static std::string shape_refusal(Buffer& bytes, uint64_t offset, uint64_t readable, uint64_t end,
                                     int32_t& length1, int32_t& length2, int32_t& length3, uint64_t& next);

    float* trace(int32_t index1, int32_t index2) const { return m_traces.get(index1, index2); }
    // The trace of a cell inside the grid, created (with zeros unless the
    // caller fills it whole at once) when absent.
    float* make_trace(int32_t index1, int32_t index2, bool zero = true);
    // An empty table of the current lengths.
    void allocate_table();
    // length3 floats for work outside the table, made on first use.
    float* scratch();
    void read(const std::shared_ptr<Buffer>& buffer);
    void refuse(const char* message);
    void scan_range();

    // Per cell length3 floats, or null.
    TraceTable<float> m_traces;
    std::shared_ptr<Array_Float_1D> m_scratch;
    float m_rangeMin = 0.0f;
    float m_rangeMax = 0.0f;
    bool m_rangeValid = false;
    bool m_recordOk = true;
};

// A section of named volumes: a count, then (name, volume record) pairs.
using Partial3D_FloatMap = std::map<std::string, std::shared_ptr<Partial3D_Float>>;
// Writes every held volume of `volumes`.
void partial3d_map_serialize(const std::shared_ptr<Buffer>& buffer, const Partial3D_FloatMap& volumes);
// Writes the named volumes in the order given, each as `volume` supplies it.
void partial3d_map_serialize(const std::shared_ptr<Buffer>& buffer, std::vector<std::string> names,
                             const std::function<std::shared_ptr<Partial3D_Float>(const std::string&)>& volume);
// The named volumes as the one above where `names` is not empty, else every
// held volume of `volumes`.
void partial3d_map_serialize(const std::shared_ptr<Buffer>& buffer, const std::vector<std::string>& names,
                             const Partial3D_FloatMap& volumes,
                             const std::function<std::shared_ptr<Partial3D_Float>(const std::string&)>& volume);
// Replaces `volumes` with the section at the cursor. Counts and names are
// checked against the bytes left; the first bad record stops the read with
// one report that begins with `owner`, keeping the volumes read before it.
bool partial3d_map_unserialize(const std::shared_ptr<Buffer>& buffer, Partial3D_FloatMap& volumes,
                               const std::string& owner);

}  // namespace Tarnwick
