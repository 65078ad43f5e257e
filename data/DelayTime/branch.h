#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Tarnwick {

class Array_Bool_1D;
class Array_Float_1D;
class Buffer;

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
    // The first refractor 1 .. refractor_count() whose interpolated window at
    // (x, y) holds the offset (both ends included); 0 when none does. Callers
    // pass the midpoint between shot and receiver.
    int32_t branch_find(double x, double y, double offset);
    // The largest n (0 .. 7) such that each of the refractors 1 .. n is
    // flagged by some location, used or not.
    int32_t refractor_count() const;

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

    // A new, independent copy of the set, for a thread of its own: the set
    // goes through its record form, and each location's used flag, which the
    // record does not hold, is copied over.
    std::shared_ptr<Branch> clone() const;
};

}  // namespace Tarnwick
