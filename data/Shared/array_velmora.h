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
    // Reads the common header at the buffer's cursor. A header version other
    // than 1000 ends the process. Returns false (after one report) when the
    // header does not fit in the bytes that remain.
    bool deserialize_base(const std::shared_ptr<Buffer>& buffer);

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
public:
    static constexpr uint64_t kMinLength = 2;
    static constexpr int32_t kMagic = 6533099;

    explicit Array_Float_1D(uint64_t n);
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
};

class Array_Double_1D : public Array_Base {
public:
    static constexpr uint64_t kMinLength = 2;
    static constexpr int32_t kMagic = 750201;
    static constexpr double kExtendValue = -9999.0;

    explicit Array_Double_1D(uint64_t n);
    explicit Array_Double_1D(const std::shared_ptr<Buffer>& buffer);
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
    explicit Array_Bool_2D(const std::shared_ptr<Buffer>& buffer);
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
    void serialize(const std::shared_ptr<Buffer>& buffer) const;

private:
    void release();
};

class Array_I32_2D : public Array_Base {
public:
    static constexpr int32_t kMagic = 784537;

    Array_I32_2D(int32_t length1, int32_t length2);
    explicit Array_I32_2D(const std::shared_ptr<Buffer>& buffer);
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

private:
    void release();
};

class Array_Float_2D : public Array_Base {
public:
    static constexpr int32_t kMagic = 5436658;
    static constexpr int32_t kMagicOld = 5436657;

    Array_Float_2D(int32_t length1, int32_t length2);
    explicit Array_Float_2D(const std::shared_ptr<Buffer>& buffer);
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

private:
    void release();
};

// ============================================================================
// 3-D arrays: cell (i, j, k) = m_data[i][j][k], k fastest; one block of cells.
// ============================================================================

class Array_Float_3D : public Array_Base {
public:
    static constexpr int32_t kMagic = 110099;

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

}  // namespace Tarnwick

#undef VELMORA_ARRAY_LIKELY
