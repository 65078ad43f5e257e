#pragma once

#include "data/Shared/line.h"
#include "data/Shared/rootpath.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

class Array_Float_1D;
class Buffer;
class FFT_1D;
class Gather;

// One point of a dispersion curve: phase velocity against frequency for one
// mode (0 the fundamental), with the results of the anisotropy study.
class SWI_Pick {
public:
    SWI_Pick() = default;
    SWI_Pick(int32_t mode, double frequency, double velocity);
    // Reads a pick record at the cursor. A wrong magic or version, or a record
    // cut short, is reported and leaves the defaults; `ok` (optional) then
    // turns false.
    explicit SWI_Pick(const std::shared_ptr<Buffer>& buffer, bool* ok = nullptr);

    // Always the current form (version 2000, 58 bytes).
    void serialize(const std::shared_ptr<Buffer>& buffer) const;
    // Mode ascending, then frequency ascending.
    static bool less(const std::shared_ptr<SWI_Pick>& a, const std::shared_ptr<SWI_Pick>& b);

    static constexpr int32_t kMagic = 655643;
    static constexpr int32_t kVersion = 2000;
    static constexpr int32_t kOldVersion = 1000;
    static constexpr uint64_t kRecordBytes = 58;
    static constexpr uint64_t kOldRecordBytes = 28;

    int32_t mode = 0;
    double frequency = 10.0;
    double velocity = 1000.0;
    double wavelength = 100.0;
    bool anisotropy_computed = false;
    int32_t anisotropy_count = 0;
    double anisotropy_min = 0.0;
    double anisotropy_max = 0.0;
    double anisotropy_direction = 0.0;
    std::vector<double> sector_velocities;
    double weight = 1.0;
};

// One mode's curve on the frequency grid of SWI_Settings. Readers use only
// the indexes first_inside .. last_inside of a valid curve.
class SWI_PickList_Interpolation {
public:
    explicit SWI_PickList_Interpolation(int32_t mode);

    // The largest velocity difference over the indexes inside both curves;
    // 1e20 when either curve is invalid or they share no index.
    double compare(const std::shared_ptr<SWI_PickList_Interpolation>& other);
    void update_max_jump();
    // Grows the per-frequency arrays to n entries, keeping their values.
    void ensure_size(int32_t n);

    bool valid = false;
    int32_t mode = 0;
    std::vector<double> velocity;
    std::vector<double> weight;
    std::vector<bool> inside;
    int32_t first_inside = 10000;
    int32_t last_inside = -9999;
    double max_jump = 0.0;
    double x = 0.0;
    double y = 0.0;
    // Accumulators for averaging neighbouring curves.
    std::vector<double> sum_velocity;
    std::vector<double> sum_weight;
    double sum_first = 0.0;
    double sum_last = 0.0;
    double total_weight = 1e-20;
    int32_t compared_count = 0;
};

// The picks of one location, sorted by mode and frequency, with one curve per
// mode recomputed after every edit. Stored form (no magic): int64 id, int32
// count, the pick records.
class SWI_PickList {
public:
    SWI_PickList();
    // Reads the stored form. A count larger than the bytes left reads no pick;
    // a bad pick ends the list (the picks before it stay). Each fault is
    // reported once; `ok` (optional) turns false.
    explicit SWI_PickList(const std::shared_ptr<Buffer>& buffer, bool* ok = nullptr);

    void serialize(const std::shared_ptr<Buffer>& buffer) const;
    std::shared_ptr<SWI_PickList> clone() const;

    // Replaces a pick of the mode closer than 0.002 Hz.
    void add_pick(int32_t mode, double frequency, double velocity);
    void remove_mode(int32_t mode);
    void remove_near(int32_t mode, double frequency, double tolerance);
    // Fills the result_ fields.
    void interpolate(int32_t mode, double frequency);
    void update_interpolations();
    void reset_interpolations();
    void set_frequency_weights(double a, double b);
    void sort();
    int32_t pick_count() const { return static_cast<int32_t>(picks.size()); }

    int64_t id = 0;
    std::vector<std::shared_ptr<SWI_Pick>> picks;
    std::map<int32_t, std::shared_ptr<SWI_PickList_Interpolation>> interpolations;

    bool result_valid = false;
    bool result_inside = false;
    double result_distance = 0.0;
    int32_t result_mode = 0;
    double result_frequency = 0.0;
    double result_velocity = 0.0;
    double result_weight = 0.0;
};

// Curves placed at evenly spaced points of a map line.
class SWI_PickList_Interpolation_Line {
public:
    SWI_PickList_Interpolation_Line(int32_t mode, int32_t maxPoints, double spacing);
    void set_line(double x1, double y1, double x2, double y2);

    bool line_set = false;
    bool flag = false;
    int32_t max_points = 0;
    double spacing = 0.0;
    int32_t mode = 0;
    std::vector<std::shared_ptr<SWI_PickList_Interpolation>> interpolations;
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
    double length = 0.0;
    double spacing_used = 0.0;
    int32_t points_used = 0;
};

// The traces of one supergather.
class SWI_Shot_Gather {
public:
    SWI_Shot_Gather(int64_t keyX, int64_t keyY, int64_t id, bool flag);
    // Reads a record (versions 1000 to 1002). A wrong magic or version, or a
    // gather that cannot be read, is reported; the object then keeps its
    // defaults, has no gather and record_ok() is false.
    explicit SWI_Shot_Gather(const std::shared_ptr<Buffer>& buffer);

    void register_headers();
    void add_trace(double shotEasting, double shotNorthing, double shotElevation, double stationEasting,
                   double stationNorthing, double stationElevation, double offset, double azimuth,
                   const std::shared_ptr<Array_Float_1D>& samples);
    // From the source to the receiver of the farthest trace (the traces are
    // sorted by offset first).
    Line shot_line();

    void serialize(const std::shared_ptr<Buffer>& buffer) const;
    // A deep copy through a 200,000-byte buffer.
    std::shared_ptr<SWI_Shot_Gather> clone() const;

    // The file of the gather of keys (a, b) in `folder`; its bucket folder
    // is made.
    static RootPath gather_file(const RootPath& folder, int64_t a, int64_t b);
    // Adds the traces already stored under the gather's keys after its own.
    // False when nothing was written: no gather or traces, no folder, a stored
    // file that cannot be read (it is kept), or a failed save.
    [[nodiscard]] static bool save(const RootPath& folder, const std::shared_ptr<SWI_Shot_Gather>& gather);
    // Null when there is no such file or it holds no readable gather.
    static std::shared_ptr<SWI_Shot_Gather> load(const RootPath& folder, int64_t a, int64_t b);
    // The file's gather, whole, or null; nothing is made.
    static std::shared_ptr<SWI_Shot_Gather> load(const RootPath& file);
    // The file of the gather of keys (a, b) below the gathers' folder:
    // "b_<a/100+1000>_<b/100+1000>/g_<a>_<b>", or the older "gather_<a>_<b>".
    static std::string part_name(int64_t a, int64_t b, bool older);
    // The fixed fields of the shortest record (version 1000) after its magic
    // and version.
    static constexpr uint64_t kSmallestRecordBytes = 8 + 8 + 2 + 16;

    bool record_ok() const { return m_recordOk; }

    static constexpr int32_t kMagic = 54638809;
    static constexpr int32_t kVersion = 1002;

    int64_t key_x = 0;
    int64_t key_y = 0;
    int64_t initial_key_x = 0;
    int64_t initial_key_y = 0;
    int64_t id = 0;
    bool flag = false;
    std::shared_ptr<Gather> gather;
    int32_t h_shot_easting = -1;
    int32_t h_shot_northing = -1;
    int32_t h_shot_elevation = -1;
    int32_t h_station_easting = -1;
    int32_t h_station_northing = -1;
    int32_t h_station_elevation = -1;
    int32_t h_offset = -1;
    int32_t h_azimuth = -1;
    double x = 0.0;
    double y = 0.0;
    int64_t trace_count = 0;
    double min_offset = 1e30;
    double max_offset = 0.0;
    double offset_range = 0.0;

private:
    bool m_recordOk = true;
};

// One supergather's entry in a model's lookup file "shot_seismic_lookup".
// Record form: int32 75461101, int32 version, key_x, key_y, fold, id (int64),
// min_offset, max_offset, x, y (float64); version 1000 (56 bytes) ends after
// max_offset, version 1001 (72 bytes, always written) holds all.
class SWI_Shot_Gather_Info {
public:
    explicit SWI_Shot_Gather_Info(int64_t id);
    // Reads one record at the cursor; the outcome is left in `status` (no
    // report: the reader of a whole file reports once for the file).
    enum class ReadStatus { Ok, Short, BadMagic, BadVersion };
    SWI_Shot_Gather_Info(const std::shared_ptr<Buffer>& buffer, ReadStatus& status);

    void serialize(const std::shared_ptr<Buffer>& buffer) const;

    static constexpr int32_t kMagic = 75461101;
    static constexpr int32_t kVersion = 1001;
    static constexpr int32_t kOldVersion = 1000;
    static constexpr uint64_t kRecordBytes = 72;
    static constexpr uint64_t kOldRecordBytes = 56;

    int64_t key_x = 0;
    int64_t key_y = 0;
    int64_t fold = 0;
    int64_t id = 0;
    double min_offset = 1e20;
    double max_offset = 0.0;
    double x = 0.0;
    double y = 0.0;
    double offset_range = 0.0;
    bool offset_ok = true;
    double nearest_distance = 1e30;
    std::vector<std::pair<int64_t, double>> nearby;
};

// One trace prepared for dispersion analysis: its own copy of the samples and
// their spectrum, read through views of the transform's "Real" and "Imag".
class SWI_Trace {
public:
    SWI_Trace();
    virtual ~SWI_Trace() = default;

    void set_trace(const std::shared_ptr<Array_Float_1D>& samples, double offset, double azimuth);
    // Zeroes the samples before `first` and after `last`, then transforms again.
    void window_and_transform(int32_t first, int32_t last);

    bool spectrum_ready = false;
    std::shared_ptr<Array_Float_1D> samples;
    double offset = 0.0;
    double azimuth = 0.0;
    std::shared_ptr<FFT_1D> fft;
    std::shared_ptr<Array_Float_1D> real;
    std::shared_ptr<Array_Float_1D> imag;

private:
    void transform();
};

// The trace of the test version of the dispersion computer.
class EA_Trace : public SWI_Trace {};

// A starting layered model from one pick list: layer bottoms at a fraction of
// picked wavelengths, shear velocities 1.09 times picked phase velocities.
class SWI_InitialLayeredModel {
public:
    void build(const std::shared_ptr<SWI_PickList>& picks);

    bool flag = false;
    double depth_factor = 0.5;
    int32_t n = 0;
    int32_t m = 0;
    std::vector<double> wavelengths;
    std::vector<double> depths;
    std::vector<double> thicknesses;
    std::vector<double> velocities;
    std::shared_ptr<SWI_PickList> picks;
};

}  // namespace Tarnwick
