#pragma once

#include "data/Shared/dataroot.h"
#include "data/Shared/rootpath.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Array_Double_1D;
class Bounds;
class Buffer;
class DataStore;
class Interpolator_Geometry;

// One uphole: depth-time samples (type "UpholeType_DepthTime") or
// depth-interval-velocity samples ("UpholeType_DepthVint"). The four sample
// vectors always have the same length; sample i of each describes depth i.
class UpholeSurvey_Location {
public:
    // Any type text other than "UpholeType_DepthVint" makes a depth-time
    // location, which starts with the origin sample (0, 0, 0, -9999).
    UpholeSurvey_Location(double easting, double northing, double offset, const std::string& name,
                          const std::string& typeText);
    // Reads a location record (magic 2666801, version 1001) at the buffer's
    // cursor. A wrong magic or version is reported and gives an empty record,
    // no samples and both type flags false; `ok` (optional) is then false, as
    // when the record inside could not be read. Damaged sample lists (a wrong
    // magic, whose values are read all the same, a count beyond the bytes, or
    // lists of unequal lengths, cut to the samples all four describe) are
    // reported once for the location; given `damaged`, they are not reported
    // but flagged there, for a reader of many locations.
    explicit UpholeSurvey_Location(const std::shared_ptr<Buffer>& buffer, bool* ok = nullptr,
                                   bool* damaged = nullptr);

    // Stores the sample vectors into the record, then writes the location
    // record.
    void serialize(const std::shared_ptr<Buffer>& buffer);

    // Adds a sample; a location of the other type reports "Incorrect uphole
    // type" and adds it all the same.
    void time_add(double depth, double timeMeasured, double timeCorrected);
    void vint_add(double depth, double vint);

    int32_t sample_count() const { return static_cast<int32_t>(m_depth.size()); }
    // Outside 0 .. n - 1: "bad index" and 0.
    double depth(int32_t i) const;
    double time_measured(int32_t i) const;
    double time_corrected(int32_t i) const;
    // Outside 0 .. n - 1: 0, no report.
    double input_vint(int32_t i) const;

    // Velocity of the interval ending at sample i, from depths and corrected
    // times; -9999 where the depth does not grow or the time step is below
    // 0.00001. Sample 0 with a time gives d[0] / t[0], the origin sample
    // the first interval's velocity. Outside 0 .. n - 1: "bad index" and 0.
    double interval_velocity(int32_t i) const;
    // Time (ms, corrected) at a depth: the straight line through sample 0
    // above it, linear between samples, extrapolated through the last two.
    // 0 above 0.01 and where sample 0 gives no line (no time or no depth);
    // "No data" and 0 without samples.
    double time_at_depth(double z) const;
    // The velocity of the interval that holds the depth (depth-time), or the
    // input velocity of the first sample below it (depth-velocity); -9999
    // where the time step is below 0.00001. "No data" and 0 without samples.
    double velocity_simple(double z) const;
    // The locally fitted velocity at z: a least-squares slope of depth
    // against time, samples weighted by exp(-(dz / width)^2). Below three
    // samples, and where the fit has no time spread (|S2| < 1e-30) or gives
    // no finite number, the velocity of velocity_simple.
    double velocity_at_depth(double z, double width) const;
    // Samples time and fitted velocity (Gaussian width `range`) at `count`
    // depths from 0 to the last sample's depth, into the m_method1 arrays and
    // the record's child "CompMethod1". With fewer than three samples the
    // child is left empty and the arrays as they were. A count below 2 is
    // taken as 2. The survey is not saved.
    void compMethod1(double range, int32_t count);

    static constexpr int32_t kMagic = 2666801;
    static constexpr int32_t kVersion = 1001;

    double m_easting = 0.0;
    double m_northing = 0.0;
    double m_offset = 0.0;
    std::string m_name;
    bool m_isDepthTime = false;
    bool m_isDepthVint = false;
    std::vector<double> m_time_measured;
    std::vector<double> m_time_corrected;
    std::vector<double> m_depth;
    std::vector<double> m_input_vint;
    std::shared_ptr<DataStore> m_record;
    // The last compMethod1: its range and count (0 until then), and its
    // depths, times and velocities (null until then).
    double m_method1Range = 0.0;
    int32_t m_method1Count = 0;
    std::shared_ptr<Array_Double_1D> m_method1Depth;
    std::shared_ptr<Array_Double_1D> m_method1Time;
    std::shared_ptr<Array_Double_1D> m_method1Vel;

private:
    void resolveType(const std::string& typeText);
    void append(double depth, double timeMeasured, double timeCorrected, double vint);
};

// An uphole survey: a named list of upholes kept in its folder below the data
// root's "UpholeSurveys" folder, with the files "Description.file" (the
// description record: "Time", "Count") and "data" (the whole survey). No
// lock; used from one thread.
class UpholeSurvey {
public:
    // Opens or creates the survey of that root and name: makes its folder and
    // "Description.file" when missing and reads "data" when it exists. A name
    // that cannot become a folder gives an empty survey without a folder.
    UpholeSurvey(const DataRoot& root, const std::string& name);
    // A survey built from a "data" buffer alone; it has no folder, so `save`
    // writes nothing.
    explicit UpholeSurvey(const std::shared_ptr<Buffer>& buffer);

    // Reads the "data" layout at the buffer's cursor: magic 37366451, version
    // 1000, the description record, the name, the location count and the
    // locations. A wrong magic ("Bad magic") or version ("bad version") reads
    // no location; reading stops, with the locations read so far, at one that
    // cannot be read. Damaged sample lists of the locations are reported once
    // for the survey, with the number of locations that hold them.
    void deserialize(const std::shared_ptr<Buffer>& buffer);
    void serialize(const std::shared_ptr<Buffer>& buffer);
    // Writes "data" and "Description.file"; nothing without a folder (true).
    // False when a file could not be written (reported by the file layer).
    [[nodiscard]] bool save();

    int32_t count() const { return static_cast<int32_t>(m_locations.size()); }
    // "No loc" and null without locations; "Bad index" and the first or the
    // last location for an index outside.
    std::shared_ptr<UpholeSurvey_Location> location_get(int32_t index) const;
    // Appends a new location, writes "Description.file" with the new "Count"
    // (not "data") and selects the location.
    std::shared_ptr<UpholeSurvey_Location> location_add(double easting, double northing, double offset,
                                                        const std::string& name, const std::string& typeText);
    // Empties the list; the selection stays.
    void locations_clear() { m_locations.clear(); }
    std::shared_ptr<UpholeSurvey_Location> selected() const { return m_selected; }
    // Selects the nearest location (the earlier one of equal distances);
    // none without locations.
    void select_nearest(double x, double y);
    // Widens the ranges by every location's easting and northing.
    void bounds(const std::shared_ptr<Bounds>& xBounds, const std::shared_ptr<Bounds>& yBounds) const;

    // Text readers. Each takes an append flag (false empties the list first,
    // the selection stays), creates its locations through location_add and
    // ends with save. A number that cannot be read ("invalid stod argument",
    // "stod argument out of range", and the stoi forms for the FBR count) or
    // a line with too few pieces is one report naming the file and the line;
    // the list and the selection are then put back as they were before the
    // call and nothing is saved. F1, V1 and ZANG report an unreadable file
    // ("bad file"); FBR skips it, and files of fewer than 13 lines, silently.
    // Numbers are read in the C locale. A file (FBR: a list of files) that
    // yields no location at all (lines not cut at commas, say) is a format
    // error too. True when the survey was read and saved; false after a
    // format error, an unreadable file or a save that failed, with the
    // reason in `m_readFailure`.
    bool ascii_read_fbr(const std::vector<std::string>& files, bool append);
    bool ascii_read_f1(const std::string& file, bool append);
    bool ascii_read_v1_depth_vint(const std::string& file, bool append);
    bool ascii_read_zang(const std::string& file, bool append);

    // Maps over the locations' area. `interpolator_make` gives the grid that
    // reaches 3 bins beyond the locations on every side (one more cell along
    // each axis); without locations it is not valid and the maps are left
    // empty. Cell (i, j) lies at (MinX + i bin, MinY + j bin).
    std::shared_ptr<Interpolator_Geometry> interpolator_make(double binSize) const;
    // The depth of each location's last sample in its nearest bin, the bins
    // between filled from those around them up to 20 bins away. Locations
    // without samples are left out.
    std::shared_ptr<Interpolator_Geometry> map_max_depth(double binSize) const;
    // Every bin the exp(-r / decay)-weighted mean of all locations' time to
    // the depth, or fitted velocity at the depth (Gaussian width `width`).
    // Locations without samples take part with the value 0, reported once
    // per map as "No data". A decay not above 0 is taken as 1.
    std::shared_ptr<Interpolator_Geometry> map_time_at_depth(double binSize, double depth, double decay) const;
    std::shared_ptr<Interpolator_Geometry> map_velocity_at_depth(double binSize, double depth, double width,
                                                                 double decay) const;

    // The largest exp(-r / distance) over the locations, at least 0.001.
    double blend_weight(double x, double y, double distance) const;
    // The mean of the locations' fitted velocities (width 3) at max(depth,
    // 0.01), weighted by distance^2 / (r^2 + distance^2). Called per model
    // node, it reports nothing: locations without samples, and velocities
    // that are undefined (-9999) or not finite, are left out; 0 when none is
    // left.
    double velocity_blend(double x, double y, double depth, double distance) const;

    static constexpr int32_t kMagic = 37366451;
    static constexpr int32_t kVersion = 1000;

    std::string m_name;
    DataRoot m_root;
    // The folder and its two files as the file layer names them; they name
    // nothing for a refused name.
    RootPath m_folder;
    RootPath m_dataPath;
    RootPath m_descriptionPath;
    // Why the last text reader returned false, in words for a user.
    std::string m_readFailure;
    std::shared_ptr<DataStore> m_description;
    std::vector<std::shared_ptr<UpholeSurvey_Location>> m_locations;
    std::shared_ptr<UpholeSurvey_Location> m_selected;
};

}  // namespace Tarnwick
