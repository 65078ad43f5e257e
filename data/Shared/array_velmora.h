#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Buffer;
class Array_I32_2D;

// ---- reporting from the inline accessors ------------------------------------
// The accessors below report with the line of this header and the source name
// "data/Shared/array_velmora". Kept out of line so the checks stay one compare.
[[gnu::cold, gnu::noinline]] void array_report(const char* message, uint32_t line);

#define VELMORA_ARRAY_LIKELY(x) __builtin_expect(!!(x), 1)

// Whether the balancing passes (normalize, window_ratio and the forms built
// on them), the cubic resampling, the FFT's first pass, column passes and
// radix-4 passes of spans 16 and more, and the VNS profiles' column step and
// sample refinement take their AVX-512 forms, which they do where the
// processor has AVX-512 (and the build allows, wide_kernels.h); the results
// are the same either way. Off, they take the 256-bit forms: for the tests
// and benchmarks that compare the two.
bool wide_array_kernels();
void set_wide_array_kernels(bool on);

// Descriptive fields carried by every array of the family (except the complex
// grid). Nothing in the family interprets them; they travel with the records.
class Array_Base {
public:
    std::string name;
    int32_t attribute = 1;
    std::string label;
    std::vector<std::string> texts;

    static constexpr int32_t kVersion = 1000;

    // Writes the common header at the buffer's cursor.
    void serialize_base(const std::shared_ptr<Buffer>& buffer) const;
    // Reads the common header at the buffer's cursor. Returns false (after one
    // report) when its version is not 1000 or it does not fit in the bytes
    // that remain; the array reader then takes its failure shape.
    bool deserialize_base(const std::shared_ptr<Buffer>& buffer);
    // Whether a whole common header lies at the cursor, as `deserialize_base`
    // would accept it; nothing is read or reported and the cursor stays.
    static bool header_fits(Buffer& b);

    // False when the array was built from a record that could not be read
    // whole (it then holds the shape its reader falls back to); what follows
    // such a record in the buffer is not part of it.
    bool record_ok() const { return m_recordOk; }
    bool m_recordOk = true;
};

// Interpolation weights of one grid axis, with counters of the positions
// clamped at either end. The counters are atomic: threads that share a grid
// for reading update them together.
struct AxisWeights {
    int32_t i0 = 0;
    int32_t i1 = 0;
    float w0 = 0.0f;
    float w1 = 0.0f;
    std::atomic<int64_t> count_low{0};
    std::atomic<int64_t> count_high{0};

    // x: position in cells; n: axis length.
    void set(double x, int32_t n);
};

// ============================================================================
// 1-D arrays. Cells and length are public: engines index them directly in
// their inner loops and use the checked accessors where an index can be bad.
// ============================================================================

class Array_Bool_1D : public Array_Base {
public:
    static constexpr uint64_t kMinLength = 10;
    static constexpr int32_t kMagic = 4440881;

    explicit Array_Bool_1D(uint64_t n);
    explicit Array_Bool_1D(const std::shared_ptr<Buffer>& buffer);
    virtual ~Array_Bool_1D();
    Array_Bool_1D(const Array_Bool_1D&) = delete;
    Array_Bool_1D& operator=(const Array_Bool_1D&) = delete;

    bool* m_data = nullptr;
    uint64_t length = 0;

    bool get(int64_t i) const
    {
        if (VELMORA_ARRAY_LIKELY(static_cast<uint64_t>(i) < length)) return m_data[i];
        return false;
    }
    void set(int64_t i, bool v)
    {
        if (VELMORA_ARRAY_LIKELY(static_cast<uint64_t>(i) < length)) m_data[i] = v;
    }

    void fill(bool v);
    std::shared_ptr<Array_Bool_1D> clone() const;
    void serialize(const std::shared_ptr<Buffer>& buffer) const;

private:
    void allocate(uint64_t n);
};

class Array_I16_1D : public Array_Base {
public:
    static constexpr uint64_t kMinLength = 10;
    static constexpr int32_t kMagic = 4545555;

    explicit Array_I16_1D(uint64_t n);
    virtual ~Array_I16_1D();
    Array_I16_1D(const Array_I16_1D&) = delete;
    Array_I16_1D& operator=(const Array_I16_1D&) = delete;

    int16_t* m_data = nullptr;
    uint64_t length = 0;
    bool minmax_stale = true;
    int16_t max_value = 0;
    int16_t min_value = 0;

    int16_t get(int64_t i) const
    {
        if (VELMORA_ARRAY_LIKELY(static_cast<uint64_t>(i) < length)) return m_data[i];
        return 0;
    }
    void set(int64_t i, int16_t v)
    {
        if (VELMORA_ARRAY_LIKELY(static_cast<uint64_t>(i) < length)) m_data[i] = v;
    }

    void fill(int16_t v);
    void serialize(const std::shared_ptr<Buffer>& buffer) const;
};

class Array_I32_1D : public Array_Base {
public:
    static constexpr uint64_t kMinLength = 10;
    static constexpr int32_t kMagic = 2039983;

    explicit Array_I32_1D(uint64_t n);
    explicit Array_I32_1D(const std::shared_ptr<Buffer>& buffer);
    virtual ~Array_I32_1D();
    Array_I32_1D(const Array_I32_1D&) = delete;
    Array_I32_1D& operator=(const Array_I32_1D&) = delete;

    int32_t* m_data = nullptr;
    uint64_t length = 0;
    bool minmax_stale = true;
    int32_t max_value = 0;
    int32_t min_value = 0;

    int32_t get(int64_t i) const
    {
        if (VELMORA_ARRAY_LIKELY(static_cast<uint64_t>(i) < length)) return m_data[i];
        return 0;
    }
    void set(int64_t i, int32_t v)
    {
        if (VELMORA_ARRAY_LIKELY(static_cast<uint64_t>(i) < length)) m_data[i] = v;
    }

    void fill(int32_t v);
    void update_min_max();
    int32_t min()
    {
        if (minmax_stale) update_min_max();
        return min_value;
    }
    int32_t max()
    {
        if (minmax_stale) update_min_max();
        return max_value;
    }
    void serialize(const std::shared_ptr<Buffer>& buffer) const;

private:
    void allocate(uint64_t n);
};

class Array_I64_1D : public Array_Base {
public:
    static constexpr uint64_t kMinLength = 10;
    static constexpr int32_t kMagic = 989822;

    explicit Array_I64_1D(uint64_t n);
    explicit Array_I64_1D(const std::shared_ptr<Buffer>& buffer);
    virtual ~Array_I64_1D();
    Array_I64_1D(const Array_I64_1D&) = delete;
    Array_I64_1D& operator=(const Array_I64_1D&) = delete;

    int64_t* m_data = nullptr;
    uint64_t length = 0;
    bool minmax_stale = true;
    int64_t max_value = 0;
    int64_t min_value = 0;

    int64_t get(int64_t i) const
    {
        if (VELMORA_ARRAY_LIKELY(static_cast<uint64_t>(i) < length)) return m_data[i];
        return 0;
    }
    void set(int64_t i, int64_t v)
    {
        if (VELMORA_ARRAY_LIKELY(static_cast<uint64_t>(i) < length)) m_data[i] = v;
    }

    void fill(int64_t v);
    void update_min_max();
    int64_t min()
    {
        if (minmax_stale) update_min_max();
        return min_value;
    }
    int64_t max()
    {
        if (minmax_stale) update_min_max();
        return max_value;
    }
    std::shared_ptr<Array_I64_1D> clone() const;
    void serialize(const std::shared_ptr<Buffer>& buffer) const;

private:
    void allocate(uint64_t n);
};

class Array_Double_1D;

class Array_Float_1D : public Array_Base {
    // The key of the constructor withInlineCells uses.
    struct InlineCells {};

public:
    static constexpr uint64_t kMinLength = 2;
    static constexpr int32_t kMagic = 6533099;

    explicit Array_Float_1D(uint64_t n);
    // Cells the caller is about to write, left unset (only those past `n`,
    // up to the least length, are 0).
    struct Unset {};
    Array_Float_1D(uint64_t n, Unset);
    // n unset cells as above, kept in the same allocation as the array (one
    // allocation instead of two, for copies made in bulk). The array behaves as
    // any other; a resize moves its cells to storage of their own.
    static std::shared_ptr<Array_Float_1D> withInlineCells(uint64_t n);
    // n unset cells (padded to the least length, the padding 0) at `cells`,
    // storage that `owner` keeps alive for as long as the array lives. A
    // resize moves the cells to storage of their own, as above.
    static std::shared_ptr<Array_Float_1D> withCellsOf(std::shared_ptr<void> owner, float* cells, uint64_t n);
    explicit Array_Float_1D(InlineCells) {}
    explicit Array_Float_1D(const std::shared_ptr<Buffer>& buffer);
    virtual ~Array_Float_1D();
    Array_Float_1D(const Array_Float_1D&) = delete;
    Array_Float_1D& operator=(const Array_Float_1D&) = delete;

    float* m_data = nullptr;
    uint64_t length = 0;
    bool minmax_stale = true;
    float max_value = 0.0f;
    float min_value = 0.0f;

    // Cells without storage have length 0, so one compare covers both cases.
    float get(uint64_t i) const
    {
        if (VELMORA_ARRAY_LIKELY(i < length)) return m_data[i];
        array_report(m_data ? "Bad index" : "null array", __LINE__);
        return 0.0f;
    }
    void set(uint64_t i, float v)
    {
        if (VELMORA_ARRAY_LIKELY(i < length)) {
            m_data[i] = v;
            return;
        }
        array_report("Bad index", __LINE__);
    }
    void add_to(uint64_t i, float v)
    {
        if (VELMORA_ARRAY_LIKELY(i < length)) {
            m_data[i] += v;
            return;
        }
        array_report("Bad index", __LINE__);
    }

    // ---- housekeeping ------------------------------------------------------
    void fill(float v);
    void resize(uint64_t n);
    std::shared_ptr<Array_Float_1D> clone() const;
    void copy_from(const std::shared_ptr<Array_Float_1D>& source);
    void copy_from(const std::shared_ptr<Array_Double_1D>& source);
    void update_min_max();
    float min()
    {
        if (minmax_stale) update_min_max();
        return min_value;
    }
    float max()
    {
        if (minmax_stale) update_min_max();
        return max_value;
    }
    float mean() const;
    float mean_abs() const;
    float average_abs() const;
    void checkForCrap(const std::string& label);
    void serialize(const std::shared_ptr<Buffer>& buffer) const;

    // ---- algorithms --------------------------------------------------------
    void rms(bool verbose);
    float rms_value() const;
    void normalize_energy(float energy);
    void normalize();
    void scale(float factor);
    double sum_squares() const;
    float window_ratio(int n);
    // normalize(), normalize_energy(energy), then window_ratio(noiseWindow)
    // (0 without measure), with the same cells, result and reports, in fewer
    // passes over the cells.
    float normalize_balanced(float energy, int noiseWindow, bool measure = true);
    // normalize_balanced of a and then of b (the same cells, results and
    // reports as the two calls), their steps taking turns so that the waits
    // of one overlap the work of the other.
    static void normalize_balanced(Array_Float_1D& a, Array_Float_1D& b, float energy, int noiseWindow, bool measure,
                                   float& ratioA, float& ratioB);
    // The same on count cells from `cells` (of a grid row, say), and on
    // two such runs (which must not overlap unless they are the same).
    static float normalize_balanced(float* cells, uint64_t count, float energy, int noiseWindow, bool measure);
    static void normalize_balanced(float* a, uint64_t countA, float* b, uint64_t countB, float energy,
                                   int noiseWindow, bool measure, float& ratioA, float& ratioB);
    float mean_abs_before(int index, int n) const;
    void smooth3();
    float interpolate(double x, bool& inside) const;
    float value_at(double x) const;
    float value_inside(double x) const;
    void set_data(uint64_t count, const float* values, bool take_length);
    void assign(const std::shared_ptr<Array_Float_1D>& other);
    void print(const std::string& label) const;
    void print_range(const std::string& label);

private:
    void allocate(uint64_t n);
    // Frees the cells unless they lie in the array's own allocation.
    void releaseCells();
    bool m_inlineCells = false;
};

class Array_Double_1D : public Array_Base {
    // The key of the constructor withInlineCells uses.
    struct InlineCells {};

public:
    static constexpr uint64_t kMinLength = 2;
    static constexpr int32_t kMagic = 750201;
    static constexpr double kExtendValue = -9999.0;

    explicit Array_Double_1D(uint64_t n);
    // Cells the caller is about to write, left unset (only those past `n`,
    // up to the least length, are 0).
    struct Unset {};
    Array_Double_1D(uint64_t n, Unset);
    // n unset cells as above, kept in the same allocation as the array (one
    // allocation instead of two, for copies made in bulk). The array behaves as
    // any other; a resize moves its cells to storage of their own.
    static std::shared_ptr<Array_Double_1D> withInlineCells(uint64_t n);
    explicit Array_Double_1D(InlineCells) {}
    // `ok` (optional) is false when the record could not be read.
    explicit Array_Double_1D(const std::shared_ptr<Buffer>& buffer, bool* ok = nullptr);
    virtual ~Array_Double_1D();
    Array_Double_1D(const Array_Double_1D&) = delete;
    Array_Double_1D& operator=(const Array_Double_1D&) = delete;

    double* m_data = nullptr;
    uint64_t length = 0;
    bool minmax_stale = true;
    double max_value = 0.0;
    double min_value = 0.0;
    double mean_value = 0.0;
    double std_value = 0.0;

    // An index at or past the end first grows the array to index + 50 cells
    // (new cells -9999); a negative index ends the process.
    double get(int32_t i)
    {
        if (VELMORA_ARRAY_LIKELY(static_cast<uint64_t>(static_cast<int64_t>(i)) < length)) return m_data[i];
        prepareIndex(i, "get", __LINE__);
        return m_data[i];
    }
    void set(int32_t i, double v)
    {
        if (!VELMORA_ARRAY_LIKELY(static_cast<uint64_t>(static_cast<int64_t>(i)) < length))
            prepareIndex(i, "set", __LINE__);
        m_data[i] = v;
        minmax_stale = true;
    }

    // ---- housekeeping ------------------------------------------------------
    void fill(double v);
    void resize(uint64_t n);
    std::shared_ptr<Array_Double_1D> clone() const;
    void copy_from(const std::shared_ptr<Array_Double_1D>& source);
    void copy_from(const std::shared_ptr<Array_Float_1D>& source);
    void update_min_max();
    double min()
    {
        if (minmax_stale) update_min_max();
        return min_value;
    }
    double max()
    {
        if (minmax_stale) update_min_max();
        return max_value;
    }
    double mean_std();
    void autocorrelation(const std::shared_ptr<Array_Double_1D>& output) const;
    void convolve(const std::shared_ptr<Array_Double_1D>& a, const std::shared_ptr<Array_Double_1D>& b);
    void serialize(const std::shared_ptr<Buffer>& buffer) const;

    // ---- algorithms --------------------------------------------------------
    void standardize(double sigma);
    void smooth3(int passes);
    void subtract(const std::shared_ptr<Array_Double_1D>& other);
    void extend(uint64_t newLength);

private:
    void allocate(uint64_t n);
    // Frees the cells unless they lie in the array's own allocation.
    void releaseCells();
    bool m_inlineCells = false;
    // Grows for an index past the end; ends the process for a negative index.
    [[gnu::cold, gnu::noinline]] void prepareIndex(int32_t i, const char* what, uint32_t line);
};

// ============================================================================
// 2-D arrays: length1 rows of length2 cells, cell (i, j) = m_data[i][j]. The
// rows lie one after another in one block, reached through the row table.
// ============================================================================

class Array_Bool_2D : public Array_Base {
public:
    static constexpr int32_t kMagic = 543789;

    Array_Bool_2D(int32_t length1, int32_t length2);
    // `ok` (optional) is false when the record could not be read.
    explicit Array_Bool_2D(const std::shared_ptr<Buffer>& buffer, bool* ok = nullptr);
    virtual ~Array_Bool_2D();
    Array_Bool_2D(const Array_Bool_2D&) = delete;
    Array_Bool_2D& operator=(const Array_Bool_2D&) = delete;

    bool** m_data = nullptr;
    int32_t length1 = 0;
    int32_t length2 = 0;
    std::shared_ptr<Array_I32_2D> m_temp;
    int32_t m_temp_counter = 0;

    bool get(int32_t i, int32_t j) const
    {
        if (VELMORA_ARRAY_LIKELY((static_cast<uint32_t>(i) < static_cast<uint32_t>(length1)) &
                                 (static_cast<uint32_t>(j) < static_cast<uint32_t>(length2))))
            return m_data[i][j];
        return false;
    }
    void set(int32_t i, int32_t j, bool v)
    {
        if (VELMORA_ARRAY_LIKELY((static_cast<uint32_t>(i) < static_cast<uint32_t>(length1)) &
                                 (static_cast<uint32_t>(j) < static_cast<uint32_t>(length2))))
            m_data[i][j] = v;
    }

    void fill(bool v);
    void resize(int32_t length1, int32_t length2);
    std::shared_ptr<Array_Bool_2D> clone() const;
    void copy_from(const std::shared_ptr<Array_Bool_2D>& source);
    bool relax_distance(int32_t row, int32_t column);
    // Whether some cell is set.
    bool any() const;
    void serialize(const std::shared_ptr<Buffer>& buffer) const;

    // ---- grid algorithms ---------------------------------------------------
    // Per cell the number of 4-neighbour steps to the nearest unset cell (0 on
    // unset cells; cells outside the grid do not count as unset). Uses
    // `m_temp` while it runs and releases it.
    std::shared_ptr<Array_I32_2D> distance_from_edge();
    // A new grid of n1 x n2 cells with cell (i, j) of this grid at
    // (i + dr, j + dc); cells falling outside are dropped.
    std::shared_ptr<Array_Bool_2D> copy_to_offset(int32_t dr, int32_t n1, int32_t dc, int32_t n2) const;

private:
    void release();
};

class Array_I32_2D : public Array_Base {
public:
    static constexpr int32_t kMagic = 784537;

    Array_I32_2D(int32_t length1, int32_t length2);
    // `ok` (optional) is false when the record could not be read.
    explicit Array_I32_2D(const std::shared_ptr<Buffer>& buffer, bool* ok = nullptr);
    virtual ~Array_I32_2D();
    Array_I32_2D(const Array_I32_2D&) = delete;
    Array_I32_2D& operator=(const Array_I32_2D&) = delete;

    int32_t** m_data = nullptr;
    int32_t length1 = 0;
    int32_t length2 = 0;

    int32_t get(int32_t i, int32_t j) const
    {
        if (VELMORA_ARRAY_LIKELY((static_cast<uint32_t>(i) < static_cast<uint32_t>(length1)) &
                                 (static_cast<uint32_t>(j) < static_cast<uint32_t>(length2))))
            return m_data[i][j];
        array_report("Bad index", __LINE__);
        return -999999;
    }
    void set(int32_t i, int32_t j, int32_t v)
    {
        if (VELMORA_ARRAY_LIKELY((static_cast<uint32_t>(i) < static_cast<uint32_t>(length1)) &
                                 (static_cast<uint32_t>(j) < static_cast<uint32_t>(length2)))) {
            m_data[i][j] = v;
            return;
        }
        array_report("Bad index", __LINE__);
    }

    void fill(int32_t v);
    void resize(int32_t length1, int32_t length2);
    std::shared_ptr<Array_I32_2D> clone() const;
    void add(const std::shared_ptr<Array_I32_2D>& other);
    void serialize(const std::shared_ptr<Buffer>& buffer) const;
    std::shared_ptr<Array_I32_2D> copy_to_offset(int32_t dr, int32_t n1, int32_t dc, int32_t n2) const;

private:
    void release();
};

class Array_Float_2D : public Array_Base {
public:
    static constexpr int32_t kMagic = 5436658;
    static constexpr int32_t kMagicOld = 5436657;

    Array_Float_2D(int32_t length1, int32_t length2);
    // `ok` (optional) is false when the record could not be read.
    explicit Array_Float_2D(const std::shared_ptr<Buffer>& buffer, bool* ok = nullptr);
    virtual ~Array_Float_2D();
    Array_Float_2D(const Array_Float_2D&) = delete;
    Array_Float_2D& operator=(const Array_Float_2D&) = delete;

    float** m_data = nullptr;
    int32_t length1 = 0;
    int32_t length2 = 0;
    std::atomic<int64_t> clamp_count{0};
    bool minmax_stale = true;
    float max_value = 0.0f;
    float min_value = 0.0f;
    float no_data = -1e20f;
    AxisWeights axis1;
    AxisWeights axis2;
    std::atomic<bool> last_read_clamped{false};
    bool peak_found = false;
    int32_t peak_index = 0;
    float peak_value = 0.0f;

    // Always answers: a position outside the grid reads the nearest edge
    // cell, counts the clamp and raises `last_read_clamped` until the next read.
    float get(int32_t i, int32_t j)
    {
        if (VELMORA_ARRAY_LIKELY((static_cast<uint32_t>(i) < static_cast<uint32_t>(length1)) &
                                 (static_cast<uint32_t>(j) < static_cast<uint32_t>(length2)))) {
            // Written only when it changes, so readers sharing a grid do not
            // keep writing its cache line.
            if (last_read_clamped.load(std::memory_order_relaxed))
                last_read_clamped.store(false, std::memory_order_relaxed);
            return m_data[i][j];
        }
        return getClamped(i, j);
    }
    void set(int32_t i, int32_t j, float v)
    {
        if (VELMORA_ARRAY_LIKELY((static_cast<uint32_t>(i) < static_cast<uint32_t>(length1)) &
                                 (static_cast<uint32_t>(j) < static_cast<uint32_t>(length2)))) {
            m_data[i][j] = v;
            minmax_stale = true;
        }
    }

    void fill(float v);
    void resize(int32_t length1, int32_t length2);
    void clip(float lo, float hi);
    void reciprocal_1000();
    void scale_about_mean(float x);
    void soft_clip(float x);
    std::shared_ptr<Array_Float_2D> clone() const;
    void copy_from(const std::shared_ptr<Array_Float_2D>& source);
    void add(const std::shared_ptr<Array_Float_2D>& other, float factor);
    void update_min_max();
    float min()
    {
        if (minmax_stale) update_min_max();
        return min_value;
    }
    float max()
    {
        if (minmax_stale) update_min_max();
        return max_value;
    }
    float mean() const;
    float mean_abs() const;
    void serialize(const std::shared_ptr<Buffer>& buffer) const;

    // ---- grid algorithms ---------------------------------------------------
    // Every smoothing computes each cell from the values before it started,
    // cuts its window at the grid edges and leaves `minmax_stale` alone.
    //
    // Exponential weights exp(-0.69 d / n) over rows and columns (n in
    // 1 .. 300), window half-width 2n. Computed as two 1-D passes.
    void smooth(int n);
    // The same with n in 1 .. 200, over the cells set in the mask only: unset
    // cells keep their values and never contribute. A null mask does nothing;
    // a mask of other lengths is reported and does nothing.
    void smooth_masked(int n, const std::shared_ptr<Array_Bool_2D>& mask);
    // Fold-weighted: window half-width n (1 .. 200), cell weight
    // (n / (|dj| + n)) (n / (|di| + n)) ln(max(w, 2)) + floor. Does nothing
    // when the weight grid's maximum is below 0.01.
    void smooth_weighted(const std::shared_ptr<Array_Float_2D>& weights, int n, float floor);
    // The same over the cells set in the cover grid only.
    void smooth_weighted_masked(const std::shared_ptr<Array_Float_2D>& weights,
                                const std::shared_ptr<Array_Bool_2D>& cover, int n, float floor);
    // Along each row: weights 3 / (|dj| + 3) over j - n - 1 .. j + n + 1.
    void smooth_rows(int n);
    // Inverse-distance (1 / (|dk| + |dl| + 1)) mean of the window of half-width
    // c around a cell; 0 when the window misses the grid.
    float window_mean(int32_t row, int32_t column, int32_t halfWidth) const;
    // Bilinear value at fractional row and column positions, clamped to the
    // edges. Writes `axis1` and `axis2`.
    float interpolate(double row, double column);
    // Inverse-distance value from the set mask cells of the 6 x 6 window
    // around the position; the bilinear value when there is none.
    float interpolate_masked(const std::shared_ptr<Array_Bool_2D>& mask, double row, double column);
    std::shared_ptr<Array_Float_2D> copy_to_offset(int32_t dr, int32_t n1, int32_t dc, int32_t n2) const;
    // c -> sign(c) sqrt(|c|).
    void sqrt_signed();
    void scale(float factor);
    // Mean of the absolute cells over 1e-10 + the cell count.
    float average_abs() const;
    // The same, named for the network images (the sum over 1e-10 + the
    // number of cells summed); 0 for a grid without rows.
    float mean_abs_counted() const { return average_abs(); }
    // Range over the set mask cells (1e30 / -1e30 when none; `minmax_stale`
    // untouched); over all cells without a mask of these lengths. Returns the
    // minimum.
    float update_min_max_masked(const std::shared_ptr<Array_Bool_2D>& mask);
    // Largest strict local maximum above 0 of a row within half-width w of
    // the centre column: sets `peak_found`, `peak_index`, `peak_value`.
    void find_row_peak(int32_t row, int32_t centre, int32_t halfWidth);

private:
    [[gnu::noinline]] float getClamped(int32_t i, int32_t j);
    void release();
};

class Array_Double_2D : public Array_Base {
public:
    static constexpr int32_t kMagic = 8009833;
    static constexpr int32_t kMagicOld = 8009832;

    Array_Double_2D(int32_t length1, int32_t length2);
    explicit Array_Double_2D(const std::shared_ptr<Buffer>& buffer);
    virtual ~Array_Double_2D();
    // Whether a whole record of the current form lies at the cursor: magic,
    // both lengths at least 1, the cells and the common header. Nothing is
    // read or reported and the cursor stays; readers of files from outside
    // ask first, so that a damaged file gets one report of their own.
    static bool record_fits(Buffer& b);
    Array_Double_2D(const Array_Double_2D&) = delete;
    Array_Double_2D& operator=(const Array_Double_2D&) = delete;

    double** m_data = nullptr;
    int32_t length1 = 0;
    int32_t length2 = 0;
    bool minmax_stale = true;
    double max_value = 0.0;
    double min_value = 0.0;
    double no_data = static_cast<double>(-1e20f);
    AxisWeights axis1;
    AxisWeights axis2;

    double get(int32_t i, int32_t j) const
    {
        if (VELMORA_ARRAY_LIKELY((static_cast<uint32_t>(i) < static_cast<uint32_t>(length1)) &
                                 (static_cast<uint32_t>(j) < static_cast<uint32_t>(length2))))
            return m_data[i][j];
        array_report("Bad index", __LINE__);
        return -999999.0;
    }
    void set(int32_t i, int32_t j, double v)
    {
        if (VELMORA_ARRAY_LIKELY((static_cast<uint32_t>(i) < static_cast<uint32_t>(length1)) &
                                 (static_cast<uint32_t>(j) < static_cast<uint32_t>(length2)))) {
            m_data[i][j] = v;
            minmax_stale = true;
            return;
        }
        array_report("Bad index", __LINE__);
    }
    void add_to(int32_t i, int32_t j, double v)
    {
        if (VELMORA_ARRAY_LIKELY((static_cast<uint32_t>(i) < static_cast<uint32_t>(length1)) &
                                 (static_cast<uint32_t>(j) < static_cast<uint32_t>(length2)))) {
            m_data[i][j] += v;
            minmax_stale = true;
            return;
        }
        array_report("Bad index", __LINE__);
    }
    void fill_column(int32_t j, double v)
    {
        if (!VELMORA_ARRAY_LIKELY(static_cast<uint32_t>(j) < static_cast<uint32_t>(length2))) {
            array_report("Bad index", __LINE__);
            return;
        }
        for (int32_t i = 0; i < length1; ++i) m_data[i][j] = v;
    }

    void fill(double v);
    void resize(int32_t length1, int32_t length2);
    void clip(double lo, double hi);
    void clip_to_std(double k);
    std::shared_ptr<Array_Float_2D> to_float() const;
    std::shared_ptr<Array_Double_2D> clone() const;
    void copy_from(const std::shared_ptr<Array_Double_2D>& source);
    void update_min_max();
    double min()
    {
        if (minmax_stale) update_min_max();
        return min_value;
    }
    double max()
    {
        if (minmax_stale) update_min_max();
        return max_value;
    }
    void serialize(const std::shared_ptr<Buffer>& buffer) const;

    // ---- grid algorithms (as for Array_Float_2D) -----------------------------
    void smooth(int n);
    // Passes of [1/4, 1/2, 1/4] along each row (halves at the ends).
    void smooth3_rows(int passes);
    void sqrt_signed();
    // Cell (i, j) = top + j (bottom - top) / (length2 - 1), the same for every
    // i; a single column j takes `top`.
    void fillLinear(double top, double bottom);
    // Every non-zero cell c becomes factor / c.
    void reciprocal_times(double factor);
    void scale(double factor);

private:
    void release();
};

// ============================================================================
// 3-D arrays: cell (i, j, k) = m_data[i][j][k], k fastest; one block of cells.
// ============================================================================

class Array_Float_3D : public Array_Base {
public:
    static constexpr int32_t kMagic = 110099;
    // The three lengths of a volume without cells: what a refused record
    // leaves. Such a volume writes these lengths and no cells, and that
    // record reads back as the same shape; its clone is the same shape too.
    static constexpr int32_t kNoCells = -9999;

    Array_Float_3D(int32_t length1, int32_t length2, int32_t length3);
    explicit Array_Float_3D(const std::shared_ptr<Buffer>& buffer);
    virtual ~Array_Float_3D();
    Array_Float_3D(const Array_Float_3D&) = delete;
    Array_Float_3D& operator=(const Array_Float_3D&) = delete;

    float*** m_data = nullptr;
    int32_t length1 = 0;
    int32_t length2 = 0;
    int32_t length3 = 0;
    bool minmax_stale = true;
    float max_value = 0.0f;
    float min_value = 0.0f;
    float no_data = -1e20f;
    AxisWeights axis1;
    AxisWeights axis2;
    AxisWeights axis3;

    // Signed compares: a volume read from a bad record has negative lengths.
    bool inside(int32_t i, int32_t j, int32_t k) const
    {
        return (i >= 0) & (i < length1) & (j >= 0) & (j < length2) & (k >= 0) & (k < length3);
    }
    float get(int32_t i, int32_t j, int32_t k) const
    {
        if (VELMORA_ARRAY_LIKELY(inside(i, j, k))) return m_data[i][j][k];
        array_report("Bad index", __LINE__);
        return -999999.0f;
    }
    void set(int32_t i, int32_t j, int32_t k, float v)
    {
        if (VELMORA_ARRAY_LIKELY(inside(i, j, k))) {
            m_data[i][j][k] = v;
            minmax_stale = true;
            return;
        }
        array_report("Bad index", __LINE__);
    }
    void add_to(int32_t i, int32_t j, int32_t k, float v)
    {
        if (VELMORA_ARRAY_LIKELY(inside(i, j, k))) {
            m_data[i][j][k] += v;
            minmax_stale = true;
            return;
        }
        array_report("Bad index", __LINE__);
    }

    void fill(float v);
    void resize(int32_t length1, int32_t length2, int32_t length3);
    std::shared_ptr<Array_Float_3D> clone() const;
    void copy_from(const std::shared_ptr<Array_Float_3D>& source);
    void add(const std::shared_ptr<Array_Float_3D>& other, float factor);
    void serialize(const std::shared_ptr<Buffer>& buffer) const;

    // ---- volume algorithms ---------------------------------------------------
    // Array_Float_2D::smooth of every slice of constant third index.
    void smooth_slices(int n);
    // Weights n / (n + d) per axis over the cube of half-width n (n below 1
    // acts as 1). Computed as three 1-D passes.
    void smooth(int n);
    // Range over all cells; returns the maximum (-infinity when empty).
    float update_min_max();
    // Range over all cells; returns the minimum (+infinity when empty).
    float minimum();
    // Cell by cell the larger (smaller) of this and the other volume; nothing
    // for a null volume or other lengths.
    void max_with(const std::shared_ptr<Array_Float_3D>& other);
    void min_with(const std::shared_ptr<Array_Float_3D>& other);
    // Along the third index: v[k] = max(v[k], factor v[k - 1]).
    void decay_max(float factor);

private:
    void release();
};

class Array_Double_3D : public Array_Base {
public:
    Array_Double_3D(int32_t length1, int32_t length2, int32_t length3);
    virtual ~Array_Double_3D();
    Array_Double_3D(const Array_Double_3D&) = delete;
    Array_Double_3D& operator=(const Array_Double_3D&) = delete;

    double*** m_data = nullptr;
    int32_t length1 = 0;
    int32_t length2 = 0;
    int32_t length3 = 0;
    bool minmax_stale = true;
    float no_data = -1e20f;
    AxisWeights axis1;
    AxisWeights axis2;
    AxisWeights axis3;

    bool inside(int32_t i, int32_t j, int32_t k) const
    {
        return (i >= 0) & (i < length1) & (j >= 0) & (j < length2) & (k >= 0) & (k < length3);
    }
    double get(int32_t i, int32_t j, int32_t k) const
    {
        if (VELMORA_ARRAY_LIKELY(inside(i, j, k))) return m_data[i][j][k];
        array_report("Bad index", __LINE__);
        return -999999.0;
    }
    void set(int32_t i, int32_t j, int32_t k, double v)
    {
        if (VELMORA_ARRAY_LIKELY(inside(i, j, k))) {
            m_data[i][j][k] = v;
            minmax_stale = true;
            return;
        }
        array_report("Bad index", __LINE__);
    }

    void fill(double v);
    void resize(int32_t length1, int32_t length2, int32_t length3);

private:
    void release();
};

// Weights exp(-0.69 i / c) for c = n (1 when 0) and c + m cells (m: 1 when 0);
// the weight halves about every c cells.
std::shared_ptr<Array_Float_1D> exponential_weights(uint64_t n, uint64_t m);

// memcpy of `bytes` bytes between arrays that do not overlap. The C
// library's copy of a few kilobytes and more runs at a small fraction of its
// speed on some processors when the target lies within 128 bytes of the
// source modulo 4096 (two arrays of one size allocated one after the other);
// such copies go through vector moves instead.
void copy_bytes(void* target, const void* source, uint64_t bytes);

}  // namespace Tarnwick

#undef VELMORA_ARRAY_LIKELY
