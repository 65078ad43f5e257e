#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class AANS_Profile;
class Array_Float_1D;
class Array_Float_2D;
class Array_I32_1D;
class Gather;

// Acoustic waves in a vertical section of an AANS model: the profile is
// resampled onto a square grid with an absorbing zone around it, a Ricker
// source fires at the surface of the first section column, the wave equation
// is stepped in time (leapfrog, fourth-order Laplacian) and the surface
// pressure of every column is recorded, to be turned into a gather by
// offset. Used from its view's thread only.
//
// Grid: x from the left edge of the absorbing zone, z from the top row
// (elevation MaximumZ) down by Size. Named 2-D arrays are indexed [x][z].
class FWI_Profile {
public:
    FWI_Profile();
    ~FWI_Profile();

    // Builds the section (refinement nodes per profile spacing, absorbing
    // zone of `buffer` nodes clamped to 10 .. 100) and resets the waves.
    // Without a usable profile, or for a grid of more than kMaximumNodes
    // nodes, the section stays not ready (with a report).
    void buildProfile_AANS(const std::shared_ptr<AANS_Profile>& profile, int32_t refinement, int32_t buffer);
    // Horizontal layers under a level surface on the grid of the last build:
    // thickness j (but the last) rows of velocity j from row `buffer` down,
    // the last velocity below. Refused (with a report) without a grid, with
    // no thickness or fewer velocities than thicknesses.
    void buildProfile_Layers(const std::vector<double>& thicknesses, const std::vector<double>& velocities);
    // int(duration / dt) steps from the current time.
    void wave_propagate(double duration);
    // Traces every `traceSpacing` along the section with samples every
    // `sampleInterval` ms of the recording; empty at time index 20 or less
    // or with 5 samples or fewer.
    std::shared_ptr<Gather> gather(double traceSpacing, double sampleInterval);
    void reset_waves();
    // Restarts the time only (the view does so after changing dt).
    void restart_time();
    // One time step (the body of wave_propagate).
    void step();

    // The named arrays, made full of zeros when missing: 1-D of allocated X
    // entries, 2-D of allocated X x allocated Z.
    std::shared_ptr<Array_Float_1D> array1D(const std::string& name);
    std::shared_ptr<Array_Float_2D> array2D(const std::string& name);
    std::shared_ptr<Array_I32_1D> arrayInt(const std::string& name);

    static constexpr int32_t kRecordLength = 5000;
    static constexpr int64_t kMaximumNodes = 100000000;

    bool ready = false;
    std::shared_ptr<AANS_Profile> profile;
    int32_t refinement = 1;
    float MinimumZ = 0.0f;
    float MaximumZ = 0.0f;
    float Size = 1.0f;
    int32_t m_numNodesZ_model = 0;
    int32_t m_numNodesX_model = 0;
    int32_t m_numNodesX_withbuffer = 0;
    int32_t m_numNodesZ_withbuffer = 0;
    int32_t allocated_z = 0;
    int32_t allocated_x = 0;
    int32_t Model_index_minx = 0;
    int32_t Model_index_maxx = 0;
    int32_t Model_index_minz = 0;
    int32_t Model_index_maxz = 0;
    int32_t buffer = 0;
    std::shared_ptr<Array_Float_1D> taper;
    int32_t time_index = 0;
    float time = 0.0f;
    float peak_frequency = 10.0f;
    float dt = 0.001f;
    int32_t record_length = 0;
    std::shared_ptr<Array_Float_2D> recording;
    std::map<std::string, std::shared_ptr<Array_Float_1D>> arrays_1d;
    std::map<std::string, std::shared_ptr<Array_Float_2D>> arrays_2d;
    std::map<std::string, std::shared_ptr<Array_I32_1D>> arrays_int;

private:
    void clear_wavefields();
    int32_t surface_row(int32_t x);
};

}  // namespace Tarnwick
