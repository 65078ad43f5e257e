#pragma once

// The surface-wave model of the window tests: merge "M1" in the test data
// root and a model folder written by hand, 9 locations (ids 1 .. 9) on a 3 x 3
// grid 100 m apart (id 1 at (0, 0), id 5 in the centre), each with 24 traces
// of 1000 samples at 2 ms carrying a 15 Hz Ricker wavelet that travels at
// 400 m/s: offsets 10 .. 815 m (35 m apart), or 10 .. 700 m (30 m apart) for
// ids 8 and 9, the interior ones moved by up to 9 m.

#include <memory>
#include <string>

namespace Tarnwick {
class DataStore;
class Program_Merge;
}  // namespace Tarnwick

namespace Tarnwick::Test {

struct SwiFixture {
    static constexpr int kLocations = 9;
    static constexpr int kTraces = 24;
    static constexpr int kSamples = 1000;
    static constexpr double kInterval = 2.0;
    static constexpr double kVelocity = 400.0;
    static constexpr double kFrequency = 15.0;
    static constexpr double kSpacing = 100.0;

    // The merge "M1" of the test data root, created when missing.
    static std::shared_ptr<Program_Merge> merge();
    // Writes (again) the model folder of `name` in "M1" with the units text
    // ("Meters" or "Feet"; an empty text writes no "Units") and `traces`
    // traces per location over the same offset range; returns its path,
    // empty when a file could not be written.
    static std::string write_model(const std::string& name, const std::string& units = "Meters",
                                   int traces = kTraces);
    // Location of an id.
    static double x_of(int id) { return ((id - 1) % 3) * kSpacing; }
    static double y_of(int id) { return ((id - 1) / 3) * kSpacing; }
    static int trace_count(int) { return kTraces; }
    static double max_offset(int id) { return id >= 8 ? 700.0 : 815.0; }
    // The execution record of a window on the model.
    static std::shared_ptr<DataStore> record(const std::string& model);
};

}  // namespace Tarnwick::Test
