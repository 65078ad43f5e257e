#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Tarnwick {

class Array_Bool_1D;
class Array_Bool_2D;
class Array_Float_1D;
class Array_Float_2D;
class Buffer;

// The trace table of the sparse volumes: for each cell of a length1 x length2
// grid the cell's trace (length3 values the volume allocates) or null. The
// cell pointers are kept in chunks of kChunkCells consecutive cells in
// row-major order, and a chunk is made only when a trace is first stored in
// one of its cells: a grid of many cells and few traces, such as a record of
// large lengths and no entries, costs one pointer per kChunkCells cells.
//
// Traces are made only by `make` on an empty cell and freed only by `reset`
// (and the destructor); `changes` counts both, so a reader that keeps trace
// pointers of its own can tell when they may have gone stale. The table owns
// the traces: they are cut one after the other from blocks it allocates, so
// that traces made one after the other lie one after the other without the
// heap's bookkeeping between them (a slice through many short traces then
// reads half the memory), each starting on 16 bytes as new[] would start it.
template <typename T>
class TraceTable {
public:
    static constexpr int kChunkShift = 12;
    static constexpr uint64_t kChunkCells = uint64_t(1) << kChunkShift;

    TraceTable() { reset(1, 1); }
    ~TraceTable() { clear(); }
    TraceTable(const TraceTable&) = delete;
    TraceTable& operator=(const TraceTable&) = delete;

    // Frees every trace and makes an empty table of length1 x length2 cells
    // (each at least 1).
    void reset(int32_t length1, int32_t length2)
    {
        clear();
        ++m_changes;
        m_length2 = static_cast<uint64_t>(std::max(1, length2));
        m_cells = static_cast<uint64_t>(std::max(1, length1)) * m_length2;
        m_chunks.assign(static_cast<size_t>((m_cells + kChunkCells - 1) >> kChunkShift), nullptr);
    }

    // The trace of a cell inside the grid, or null.
    T* get(int32_t index1, int32_t index2) const
    {
        const uint64_t c = cell(index1, index2);
        T* const* chunk = m_chunks[static_cast<size_t>(c >> kChunkShift)];
        return chunk ? chunk[c & (kChunkCells - 1)] : nullptr;
    }
    // The trace of a cell inside the grid, made where the cell has none:
    // `length` values (at least 1), zero with `zeroed`, else unset for the
    // caller to fill. A trace made counts as a change.
    T* make(int32_t index1, int32_t index2, size_t length, bool zeroed = false)
    {
        const uint64_t c = cell(index1, index2);
        T**& chunk = m_chunks[static_cast<size_t>(c >> kChunkShift)];
        if (!chunk) chunk = new T*[kChunkCells]();
        T*& t = chunk[c & (kChunkCells - 1)];
        if (!t) {
            ++m_changes;
            t = take(std::max<size_t>(length, 1));
            if (zeroed) std::fill(t, t + std::max<size_t>(length, 1), T());
        }
        return t;
    }
    // Calls f(index2, trace) for every trace among the first `count` cells of
    // row index1 (inside the grid), in increasing index2.
    template <typename F>
    void for_row(int32_t index1, int32_t count, F&& f) const
    {
        uint64_t c = cell(index1, 0);
        const uint64_t end = c + static_cast<uint64_t>(std::max(0, count));
        int32_t j = 0;
        while (c < end) {
            T* const* chunk = m_chunks[static_cast<size_t>(c >> kChunkShift)];
            const uint64_t q0 = c & (kChunkCells - 1);
            const uint64_t n = std::min(kChunkCells - q0, end - c);
            if (chunk)
                for (uint64_t q = 0; q < n; ++q)
                    if (T* t = chunk[q0 + q]) f(j + static_cast<int32_t>(q), t);
            c += n;
            j += static_cast<int32_t>(n);
        }
    }
    // How many times a trace was made or the traces were freed; never goes
    // back.
    uint64_t changes() const { return m_changes; }

    // Calls f(index1, index2, trace) for every trace, in row-major order.
    template <typename F>
    void for_each(F&& f) const
    {
        for (size_t k = 0; k < m_chunks.size(); ++k) {
            T* const* chunk = m_chunks[k];
            if (!chunk) continue;
            const uint64_t first = static_cast<uint64_t>(k) << kChunkShift;
            const uint64_t n = std::min(kChunkCells, m_cells - first);
            for (uint64_t q = 0; q < n; ++q)
                if (T* t = chunk[q])
                    f(static_cast<int32_t>((first + q) / m_length2), static_cast<int32_t>((first + q) % m_length2), t);
        }
    }
    int32_t count() const
    {
        int32_t n = 0;
        for (T* const* chunk : m_chunks)
            if (chunk)
                for (uint64_t q = 0; q < kChunkCells; ++q) n += chunk[q] != nullptr;
        return n;
    }

private:
    uint64_t cell(int32_t index1, int32_t index2) const
    {
        return static_cast<uint64_t>(index1) * m_length2 + static_cast<uint64_t>(index2);
    }
    void clear()
    {
        for (T** chunk : m_chunks) delete[] chunk;
        m_chunks.clear();
        m_blocks.clear();
        m_next = nullptr;
        m_left = 0;
        m_taken = 0;
    }
    // Room for a trace of `length` values from the current block, or from a
    // new one: blocks grow with what was taken, from 16 traces to
    // kBlockValues values (or one trace, for a longer one).
    T* take(size_t length)
    {
        constexpr size_t kAlign = 16 / sizeof(T) > 0 ? 16 / sizeof(T) : 1;
        const size_t room = (length + kAlign - 1) / kAlign * kAlign;
        if (m_left < room) {
            const size_t values = std::max(room, std::min(kBlockValues, std::max(16 * room, m_taken)));
            m_blocks.emplace_back(new T[values]);
            m_next = m_blocks.back().get();
            m_left = values;
        }
        T* t = m_next;
        m_next += room;
        m_left -= room;
        m_taken += room;
        return t;
    }

    static constexpr size_t kBlockValues = size_t(1) << 16;

    std::vector<T**> m_chunks;
    std::vector<std::unique_ptr<T[]>> m_blocks;
    T* m_next = nullptr;
    size_t m_left = 0;
    size_t m_taken = 0;
    uint64_t m_length2 = 1;
    uint64_t m_cells = 1;
    uint64_t m_changes = 0;
};

// A sparse trace volume: a length1 x length2 grid of cells, each holding one
// trace of length3 samples or nothing. index1 selects the row, index2 the
// column, index3 the sample; what the axes mean is the owner's.
//
// Every public operation of a locked volume holds its recursive mutex for its
// whole duration; an operation that reads another volume holds its own lock
// first. Pointers handed out by `trace_buffer` (and the float volume's
// `trace_pointer`) are outside the lock's protection.
class Partial3D_Base {
public:
    Partial3D_Base(int32_t length1, int32_t length2, int32_t length3);
    virtual ~Partial3D_Base();
    Partial3D_Base(const Partial3D_Base&) = delete;
    Partial3D_Base& operator=(const Partial3D_Base&) = delete;

    int32_t length1() const { return m_length1; }
    int32_t length2() const { return m_length2; }
    int32_t length3() const { return m_length3; }
    bool inside(int32_t index1, int32_t index2) const
    {
        return index1 >= 0 && index1 < m_length1 && index2 >= 0 && index2 < m_length2;
    }
    std::recursive_mutex& mutex() { return m_mutex; }

    virtual int64_t memory_bytes() = 0;
    virtual int32_t trace_count() = 0;
    // Writes the volume's record at the buffer's cursor; nothing for a null
    // buffer.
    virtual void serialize(const std::shared_ptr<Buffer>& buffer) = 0;
    virtual void set_trace(int32_t index1, int32_t index2, const float* samples) = 0;
    virtual bool get_trace(int32_t index1, int32_t index2, float* out) = 0;
    virtual bool get_trace_double(int32_t index1, int32_t index2, double* out) = 0;
    virtual void set_trace_double(int32_t index1, int32_t index2, const double* samples) = 0;
    virtual bool has_trace(int32_t index1, int32_t index2) = 0;
    virtual float value(int32_t index1, int32_t index2, int32_t index3) = 0;
    // Planes of fixed index1 (length2 x length3, valid per index2), fixed
    // index2 (length1 x length3, valid per index1) and fixed index3 (length1 x
    // length2). The plane is first filled with `fill` and `valid` cleared;
    // cells holding a trace then get its samples and their valid flag. A 1-D
    // valid array made for a short axis has its minimum length of 10 cells.
    virtual void extractPlane1(int32_t index1, const std::shared_ptr<Array_Float_2D>& plane,
                               const std::shared_ptr<Array_Bool_1D>& valid, float fill) = 0;
    virtual void extractPlane2(int32_t index2, const std::shared_ptr<Array_Float_2D>& plane,
                               const std::shared_ptr<Array_Bool_1D>& valid, float fill) = 0;
    virtual void extractPlane3(int32_t index3, const std::shared_ptr<Array_Float_2D>& plane,
                               const std::shared_ptr<Array_Bool_2D>& valid, float fill) = 0;
    // Sets each cell of `out` that lies inside the grid and holds a trace to
    // its `value` at index3; the other cells keep what they hold. One lock
    // covers the whole slice.
    virtual void fill_slice(int32_t index3, Array_Float_2D& out);
    // A new array of length3 samples filled by `get_trace`.
    virtual std::shared_ptr<Array_Float_1D> trace_array(int32_t index1, int32_t index2);
    // The keyed working copy of a trace (created per key on first use and kept
    // for the life of the volume), refilled by `get_trace`; null for a cell
    // outside the grid. Changes reach the volume through `trace_buffer_store`.
    virtual float* trace_buffer(int32_t key, int32_t index1, int32_t index2);
    virtual void trace_buffer_store(int32_t key, int32_t index1, int32_t index2);

    // Fills the cached layer and its mask with the plane of one index3; false
    // (nothing changed) for an index3 outside the volume.
    bool load_layer(int32_t index3);
    const std::shared_ptr<Array_Float_2D>& layer() const { return m_layer; }
    const std::shared_ptr<Array_Bool_2D>& layer_mask() const { return m_layerMask; }

    // The index message of every operation given a cell outside the grid.
    static constexpr const char* kIndexMessage =
        "index1 < 0 || index1 >= m_length1 || index2 < 0 || index2 >= m_length2";
    static constexpr const char* kNoTraceMessage = "(m_pData[index1][index2] == 0)";
    // Shapes that records may give: a volume table of more cells, or a trace
    // of more samples, cannot come from a sound record.
    static constexpr int64_t kMaxCells = int64_t(1) << 28;
    static constexpr int64_t kMaxSamples = int64_t(1) << 24;

protected:
    // What went wrong in a plane extraction, for the caller to report.
    enum class PlaneFault { None, NullArray, IndexOutside, Lengths };
    // The shared pattern of the three extractions: `axis` 1, 2 or 3; valid1
    // for axes 1 and 2, valid2 for axis 3. Traces are read through
    // `has_trace` and `get_trace` (axes 1 and 2) or `value` (axis 3).
    PlaneFault extract_plane(int axis, int32_t index, Array_Float_2D* plane, Array_Bool_1D* valid1,
                             Array_Bool_2D* valid2, float fill, const char** message);
    // Sets the lengths (each at least 1); volumes whose record was refused
    // take 1 x 1 x 1.
    void reset_lengths(int32_t length1, int32_t length2, int32_t length3);
    // Lengths read from a record: each at least 1, and within the limits.
    static bool shape_ok(int32_t length1, int32_t length2, int32_t length3);
    // Reads a record's int32 magic and version at the cursor: the fault to
    // report, or null (with `version` set) when the magic is `magic`.
    static const char* read_opening(Buffer& buffer, int32_t magic, int32_t& version);
    // Reads the int32 lengths and trace count before a record's entries: the
    // fault to report, or empty when the lengths pass `shape_ok`.
    static std::string read_shape(Buffer& buffer, int32_t& length1, int32_t& length2, int32_t& length3,
                                  int32_t& count);
    // Whether `count` entries of `entryBytes` each fit in the bytes left.
    static bool entries_fit(int32_t count, uint64_t entryBytes, uint64_t remaining);
    // Whether a 1-D array made for `wanted` cells has the length it got: the
    // same, or the array's minimum length when `wanted` is below it.
    static bool length_matches(uint64_t length, int32_t wanted, uint64_t minimum)
    {
        return length == static_cast<uint64_t>(wanted) || (static_cast<uint64_t>(wanted) < minimum && length == minimum);
    }

    // Records are little-endian whatever the buffer's byte-swap flag says.
    class LittleEndianScope {
    public:
        explicit LittleEndianScope(Buffer& buffer);
        ~LittleEndianScope();
        LittleEndianScope(const LittleEndianScope&) = delete;
        LittleEndianScope& operator=(const LittleEndianScope&) = delete;

    private:
        Buffer& m_buffer;
        bool m_swap;
    };

    std::recursive_mutex m_mutex;
    int32_t m_length1 = 1;
    int32_t m_length2 = 1;
    int32_t m_length3 = 1;
    std::shared_ptr<Array_Float_2D> m_layer;
    std::shared_ptr<Array_Bool_2D> m_layerMask;
    std::map<int32_t, std::shared_ptr<Array_Float_1D>> m_traceBuffers;
};

}  // namespace Tarnwick
