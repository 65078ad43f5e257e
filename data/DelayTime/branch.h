#pragma once

#include "data/Shared/rootpath.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Array_Bool_1D;
class Array_Float_1D;
class Buffer;
class Gather;
class Table;

// One user-defined branch location of a delay-time model: per refractor n
// (index n, 1 .. 7) whether the location defines a window and the window's
// offsets, start velocity and start delay time.
class BranchLocation {
public:
    // All flags false, all values 0, used.
    BranchLocation(double x, double y);
    // Reads a location record (magic 89589798, version 1000) at the buffer's
    // cursor. A wrong magic ("magic") or version ("Bad version") is reported
    // and gives a location at (0, 0) with fresh arrays; `ok` (optional) is
    // then false, as after an array record that could not be read.
    explicit BranchLocation(const std::shared_ptr<Buffer>& buffer, bool* ok = nullptr);

    void serialize(const std::shared_ptr<Buffer>& buffer) const;

    static constexpr int32_t kMagic = 89589798;
    static constexpr int32_t kVersion = 1000;
    static constexpr int32_t kEntries = 8;

    double m_x = 0.0;
    double m_y = 0.0;
    std::shared_ptr<Array_Bool_1D> m_flags;
    std::shared_ptr<Array_Float_1D> m_minOffset;
    std::shared_ptr<Array_Float_1D> m_maxOffset;
    std::shared_ptr<Array_Float_1D> m_velocity;
    std::shared_ptr<Array_Float_1D> m_delayTime;
    // Takes part in interpolation; not stored.
    bool m_used = true;

private:
    void freshArrays();
};

// One refractor of a branch set gathered into plain arrays (the used
// locations that flag it, in list order), for interpolation at many points:
// `at` gives exactly what Branch::interpolate gives there.
struct Branch_Refractor {
    std::vector<double> x, y, minOffset, maxOffset, velocity, delayTime;
    int32_t weighting = 1;
    double scalar = 1000.0;

    // False (all four 0) when no location contributes.
    bool at(double px, double py, double& minOut, double& maxOut, double& velocityOut, double& delayOut) const;
};

// The branch set of a delay-time model: the offset windows of its refractors
// at a list of map locations. No lock: one thread at a time.
class Branch {
public:
    // Empty, weighting 1 (InverseFourth), interpolation scalar 1000.
    Branch() = default;
    // Reads the branch record (magic 3454309, version 1000 or 1001) at the
    // buffer's cursor. A wrong magic ("magic") or version is reported and
    // leaves the empty set; reading stops, with the locations read so far, at
    // a location that cannot be read.
    explicit Branch(const std::shared_ptr<Buffer>& buffer);

    // Appends the branch record, version 1001.
    void serialize(const std::shared_ptr<Buffer>& buffer) const;

    // Inverse-distance interpolation of refractor n's window, velocity and
    // delay time at (x, y) over the used locations that flag n, every one of
    // them however far away, into the interpolation results. False when none
    // contributed (the results are then 0); for n outside 1 .. 7 also false,
    // and the previous results stay.
    bool interpolate(int32_t n, double x, double y);
    // Refractor n's used locations as plain arrays (none for n outside
    // 1 .. 7).
    Branch_Refractor refractor(int32_t n) const;
    // The first refractor 1 .. refractor_count() whose interpolated window at
    // (x, y) holds the offset (both ends included); 0 when none does. Callers
    // pass the midpoint between shot and receiver.
    int32_t branch_find(double x, double y, double offset);
    // The largest n (0 .. 7) such that each of the refractors 1 .. n is
    // flagged by some location, used or not.
    int32_t refractor_count() const;
    // What a user does to assign a refractor, for the messages of a set that
    // has none: from the branch assignment dialog's OK (`inDialog`), or from
    // elsewhere, where opening the dialog comes first.
    static std::string noRefractorHint(bool inDialog = false);
    // n is 1 .. 7 and some location flags n (used or not) / some used one.
    bool branchValid(int32_t n) const;
    bool branchUsed(int32_t n) const;
    // The largest maximum offset of refractor n among the locations that
    // flag it; 0 when none does.
    double maxOffset(int32_t n) const;

    // ---- text form ("Branch.csv") ----------------------------------------------
    // First line the weighting word and the scalar, then one line per location
    // and refractor: number (1000, 1001, ...), X, Y, refractor, minimum and
    // maximum offset, velocity, delay time. Only locations that flag
    // refractor 1 are written, each with its refractors 1, 2, ... up to the
    // first one it does not flag. Doubles are written with 17 and floats with
    // 9 significant digits, so that what is read back is what was written.
    // False when the file cannot be written.
    [[nodiscard]] bool csv_write(const RootPath& path) const;
    // A missing file, or one without a non-empty line, leaves the set as it
    // was (false); otherwise the locations are replaced by those of the file
    // (true). Data lines with a field that is not a number are skipped and
    // counted, and so are refractors outside 0 .. 7: `m_readSkipped` says
    // what was skipped.
    bool csv_read(const RootPath& path);
    // The same from the file's lines (`path` names it in what is printed).
    bool csv_lines(const std::vector<std::string>& lines, const std::string& path);
    // Why the lines (empty ones left out) are not a branch file as
    // `csv_write` writes one, empty when they are: the first line the
    // weighting word and a finite scalar, every other line 8 finite numbers
    // whose refractor is a whole number 0 to 7.
    static std::string csv_refusal(const std::vector<std::string>& lines);
    // The sibling product's SegyDictXML branch file: the locations are
    // replaced by its "Location" elements (X, Y; those closer than 25 to
    // one read before join it) with the refractors of their "Entry"
    // elements (Refractor, MinimumOffset, MaximumOffset,
    // TimeAtMinimumOffset, TimeAtMaximumOffset: velocity 1000 s and delay
    // time (t2 - o2 / s) / 2 with the slope s in offset units per ms).
    // Entries ahead of any location, with a refractor below 1 or ends that
    // do not increase are skipped; refractors above 7 too, counted in
    // `m_readSkipped`. What was read before an XML error stays. False, printing
    // "Failed to open file!" and changing nothing, when the file cannot be
    // opened.
    bool cardovane_read(const RootPath& path);

    // ---- locations ----------------------------------------------------------------
    // Without either table every location is used; otherwise a location is
    // used when some row of either table (killed ones too) lies strictly
    // closer than the radius.
    void prepUseLocation(const std::shared_ptr<const Table>& shots, const std::shared_ptr<const Table>& stations, double radius);
    void setUseLocation(bool used);
    // An index outside the list is reported ("Bad index") and gives a new
    // location at (0, 0) that is not in the list.
    std::shared_ptr<BranchLocation> location_at(int32_t index) const;
    // The nearest location closer than the radius, or a new one at (x, y),
    // appended, holding the windows interpolated there.
    std::shared_ptr<BranchLocation> location_nearestOrNew(double x, double y, double radius);
    void location_deleteNearest(double x, double y);
    // Removes every location that flags none of the refractors 1 .. 7.
    void removeEmptyLocations();

    // ---- tables and gathers ---------------------------------------------------------
    // Start delay times and velocities of refractors 1 .. refractor_count()
    // into the DelayTime_n and Velocity_n columns, interpolated at each row's
    // position; the columns of the refractors above the count (up to 5) are
    // dropped.
    void copy_to_table(const std::shared_ptr<Table>& table);
    // The int32 header ("Trace", "Branch") of every trace: the refractor of
    // its offset at its midpoint, 0 for killed traces.
    void gather_assign(const std::shared_ptr<Gather>& gather);
    // Shifts each trace by minus the departure of the interpolated delay
    // times of refractor n at its shot and station from their gather means
    // (only with at least two contributions at each end).
    void gather_applyDelayTimes(int32_t n, const std::shared_ptr<Gather>& gather);

    static constexpr int32_t kMaxRefractors = 7;

    static constexpr int32_t kMagic = 3454309;
    static constexpr int32_t kVersion = 1001;

    double m_lastX = 0.0;
    double m_lastY = 0.0;
    bool m_found = false;
    double m_minOffset = 0.0;
    double m_maxOffset = 0.0;
    double m_velocity = 0.0;
    double m_delayTime = 0.0;
    // 0 "InverseSquare", 1 "InverseFourth".
    int32_t m_weighting = 1;
    // Distance scale of the weights, 100 .. 100000.
    double m_scalar = 1000.0;
    std::vector<std::shared_ptr<BranchLocation>> m_list;
    // What the last file reading skipped, in words for the user ("3 lines
    // with a refractor outside 0 to 7 skipped"); empty when nothing was.
    std::string m_readSkipped;

    // A new, independent set through the record form, used flags copied.
    std::shared_ptr<Branch> clone() const;
};

}  // namespace Tarnwick
