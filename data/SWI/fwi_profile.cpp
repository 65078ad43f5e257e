/*
 * Simulates waves in a vertical section on a square grid and turns the motion recorded along the
 * surface into a gather. buildProfile_AANS comes first: it sets the grid size, the absorbing taper
 * and the recording; buildProfile_Layers can then replace the model with flat layers on that same
 * grid. wave_propagate repeats step, which advances the fields by dt and stores one surface sample
 * per column, and gather thins the recording into traces. The fields live in maps by name and are
 * made on first request at the allocated size, with x as the first index and z growing downward.
 */
#include "data/SWI/fwi_profile.h"

#include "data/AANS/aans_profile.h"
#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/velmora.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {

const char* kSource = "data/SWI/fwi_profile";

// The names must match those used in step: array2D would make a new array for a differing name,
// and the real field would keep its old values through a reset.
const char* const kWavefields[4] = {"Waveform_q_plus", "Waveform_q_minus", "Waveform_p_plus", "Waveform_p_zero"};

}  // namespace

FWI_Profile::FWI_Profile() = default;
FWI_Profile::~FWI_Profile() = default;

// The size is fixed at the first request. A later change of allocated_x does not resize an
// existing array, which is why buildProfile_AANS clears the maps when it allocates anew.
std::shared_ptr<Array_Float_1D> FWI_Profile::array1D(const std::string& name)
{
    auto& a = arrays_1d[name];
    if (!a) {
        a = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(std::max(allocated_x, 2)));
        a->fill(0.0f);
    }
    return a;
}

std::shared_ptr<Array_Float_2D> FWI_Profile::array2D(const std::string& name)
{
    auto& a = arrays_2d[name];
    if (!a) {
        a = std::make_shared<Array_Float_2D>(std::max(allocated_x, 1), std::max(allocated_z, 1));
        a->fill(0.0f);
    }
    return a;
}

std::shared_ptr<Array_I32_1D> FWI_Profile::arrayInt(const std::string& name)
{
    auto& a = arrays_int[name];
    if (!a) {
        a = std::make_shared<Array_I32_1D>(static_cast<uint64_t>(std::max(allocated_x, 10)));
        a->fill(0);
    }
    return a;
}

// Lays a refined grid over the profile, with a border of `buffer` nodes on all four sides, and
// fills velocity and surface on it. `ready` is dropped first and set only at the end, so a refused
// profile leaves it false.
void FWI_Profile::buildProfile_AANS(const std::shared_ptr<AANS_Profile>& source, int32_t refine, int32_t width)
{
    ready = false;
    profile = source;
    refinement = std::max(refine, 1);
    if (!profile) return;
    const int32_t numProX =
        std::min(profile->NumColumnsUsed, static_cast<int32_t>(profile->ColumnList.size()));
    const int32_t numProZ = profile->m_nodeCountZ;
    // The negated comparison also refuses a NaN spacing, which would otherwise spread into Size
    // and every row index.
    if (numProX < 1 || numProZ < 1 || !(profile->m_nodeSpacing > 0.0f)) {
        VELMORA_REPORT("empty profile");
        return;
    }
    // Grids beyond this many nodes would not fit in memory.
    const int64_t nodes = (static_cast<int64_t>(refinement) * (numProX - 1) + 201) *
                          (static_cast<int64_t>(refinement) * (numProZ - 1) + 201);
    // The 201 in each factor is one node plus two borders at their largest width of 100. The
    // product is formed in 64 bits, before the int32_t node counts below are computed.
    if (nodes > kMaximumNodes) {
        VELMORA_REPORT("grid too large");
        return;
    }
    const int32_t previousBuffer = buffer;
    buffer = std::min(std::max(width, 10), 100);
    m_numNodesZ_model = refinement * (numProZ - 1) + 1;
    m_numNodesX_model = refinement * (numProX - 1) + 1;
    m_numNodesX_withbuffer = m_numNodesX_model + 2 * buffer;
    m_numNodesZ_withbuffer = m_numNodesZ_model + 2 * buffer;
    // Columns have 100 spare, so a somewhat wider section reuses the arrays, while the row count
    // must match exactly because loops and MinimumZ use allocated_z. Example: 101 model columns
    // with a border of 20 need 141 and allocate 241, so up to 240 fit later.
    if (buffer != previousBuffer || m_numNodesZ_withbuffer != allocated_z || m_numNodesX_withbuffer >= allocated_x) {
        arrays_1d.clear();
        arrays_2d.clear();
        arrays_int.clear();
        allocated_z = m_numNodesZ_withbuffer;
        allocated_x = m_numNodesX_withbuffer + 100;
        taper = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(std::max(buffer, 2)));
        // The factor falls from 1 beside the model to 0.85 at the outer edge. The border is at
        // least 10 wide, so the divisor is not zero.
        for (int32_t k = 0; k < buffer; ++k)
            taper->m_data[k] = 1.0f - 0.15f * static_cast<float>(k) / static_cast<float>(buffer - 1);
        record_length = kRecordLength;
        recording = std::make_shared<Array_Float_2D>(allocated_x, kRecordLength);
        recording->fill(0.0f);
    }
    Model_index_minx = buffer;
    Model_index_maxx = buffer + m_numNodesX_model - 1;
    Model_index_minz = buffer;
    Model_index_maxz = buffer + m_numNodesZ_model - 1;
    Size = profile->m_nodeSpacing / static_cast<float>(refinement);
    // Row 0 lies `buffer` rows above the top of the profile. With a top at 100, Size 1 and a
    // border of 20, MaximumZ is 120 and row 20 is at 100.
    MaximumZ = static_cast<float>(buffer) * Size + profile->m_maximumZ;
    MinimumZ = MaximumZ - static_cast<float>(allocated_z - 1) * Size;
    std::cout << "FWI_Profile::buildProfile_AANS  MaximumZ " << MaximumZ << " Size " << Size << " buffer " << buffer
              << "\n"
              << "FWI_Profile::buildProfile_AANS  numProX " << numProX << " m_numNodesX_model " << m_numNodesX_model
              << " m_numNodesX_withbuffer " << m_numNodesX_withbuffer << " Model_index_minx " << Model_index_minx
              << " Model_index_maxx " << Model_index_maxx << "\n"
              << "FWI_Profile::buildProfile_AANS  numProZ " << numProZ << " m_numNodesZ_model " << m_numNodesZ_model
              << " m_numNodesZ_withbuffer " << m_numNodesZ_withbuffer << " Model_index_minz " << Model_index_minz
              << " Model_index_maxz " << Model_index_maxz << std::endl;

    const auto velocity = array2D("Velocity");
    float** vel = velocity->m_data;
    const float r = static_cast<float>(refinement);
    // Interpolates slowness between four profile nodes and inverts the result, so 0.5 becomes a
    // velocity of 2000. With a refinement of 4, v = 6 gives w = 1 and F = 0.5. At the last node F
    // or E is 0, yet the neighbour one past the last used index is still asked for; slowness_at
    // and column_elevation have to return a finite number for it.
    for (int32_t v = 0; v < m_numNodesX_model; ++v) {
        const int32_t w = v / refinement;
        const float F = static_cast<float>(v) / r - static_cast<float>(w);
        for (int32_t i = 0; i < m_numNodesZ_model; ++i) {
            const int32_t a = i / refinement;
            const float E = static_cast<float>(i) / r - static_cast<float>(a);
            const float s = (1 - E) * (1 - F) * profile->slowness_at(w, a) + (1 - E) * F * profile->slowness_at(w + 1, a) +
                            E * (1 - F) * profile->slowness_at(w, a + 1) + E * F * profile->slowness_at(w + 1, a + 1);
            // A slowness that is not positive gives a still node rather than
            // an infinite velocity.
            vel[Model_index_minx + v][Model_index_minz + i] = s > 0.0f ? 1000.0f / s : 0.0f;
        }
    }
    // The edge values are carried outward so that the border adds no velocity contrast of its own.
    // Rows come first: the sideways copy below then takes whole columns and fills the corners too.
    for (int32_t x = Model_index_minx; x <= Model_index_maxx; ++x) {
        for (int32_t z = 0; z < Model_index_minz; ++z) vel[x][z] = vel[x][Model_index_minz];
        for (int32_t z = Model_index_maxz + 1; z < allocated_z; ++z) vel[x][z] = vel[x][Model_index_maxz];
    }
    for (int32_t z = 0; z < allocated_z; ++z) {
        for (int32_t x = 0; x < Model_index_minx; ++x) vel[x][z] = vel[Model_index_minx][z];
        for (int32_t x = Model_index_maxx + 1; x < m_numNodesX_withbuffer; ++x) vel[x][z] = vel[Model_index_maxx][z];
    }
    // The values were written through the raw pointer, so the array has to be told that its stored
    // extremes no longer hold.
    velocity->minmax_stale = true;

    const auto elevation = array1D("Elevation");
    float* elev = elevation->m_data;
    for (int32_t i = 0; i < m_numNodesX_model; ++i) {
        const int32_t w = i / refinement;
        const float F = static_cast<float>(i) / r - static_cast<float>(w);
        elev[Model_index_minx + i] = (1 - F) * profile->column_elevation(w) + F * profile->column_elevation(w + 1);
    }
    for (int32_t x = 0; x < Model_index_minx; ++x) elev[x] = elev[Model_index_minx];
    for (int32_t x = Model_index_maxx + 1; x < m_numNodesX_withbuffer; ++x) elev[x] = elev[Model_index_maxx];
    elevation->minmax_stale = true;

    // The index is the row after the one nearest the surface. With MaximumZ 120, a surface at 100
    // and Size 1, 20.5 is cut to 20 and becomes 21; step zeroes rows 0 to 20 and both fires and
    // records at row 21.
    const auto index = arrayInt("ElevationIndex");
    for (int32_t x = 0; x < m_numNodesX_withbuffer; ++x)
        index->m_data[x] = static_cast<int32_t>((MaximumZ - elev[x]) / Size + 0.5f) + 1;

    ready = true;
    // Needed even without a new allocation, since reused arrays still hold the last run's waves.
    reset_waves();
}

// Works on the grid left by buildProfile_AANS and keeps its Size, border and taper. Layers start
// at row `buffer` beneath a flat surface. The last thickness is not used: that layer runs down to
// the end of the grid.
void FWI_Profile::buildProfile_Layers(const std::vector<double>& thicknesses, const std::vector<double>& velocities)
{
    if (allocated_x < 1 || allocated_z < 1) {
        VELMORA_REPORT("no grid");
        return;
    }
    if (thicknesses.empty() || velocities.size() < thicknesses.size()) {
        VELMORA_REPORT("bad layers");
        return;
    }
    const auto elevation = array1D("Elevation");
    const auto index = arrayInt("ElevationIndex");
    for (int32_t x = 0; x < allocated_x; ++x) {
        elevation->m_data[x] = MaximumZ - static_cast<float>(buffer) * Size;
        index->m_data[x] = buffer;
    }
    elevation->minmax_stale = true;
    const auto velocity = array2D("Velocity");
    velocity->fill(static_cast<float>(velocities[0]));
    float** vel = velocity->m_data;
    const size_t n = thicknesses.size();
    int32_t row = buffer;
    for (size_t j = 0; j + 1 < n; ++j) {
        // Only whole rows count: at Size 0.5 a thickness of 2.2 gives 4 rows, and one of 0.3 gives
        // none, so that layer drops out. The cap of 1e9 keeps the cast within int32_t.
        const double rows = std::floor(thicknesses[j] / Size);
        const int32_t count = rows > 0.0 ? static_cast<int32_t>(std::min(rows, 1e9)) : 0;
        for (int32_t k = 0; k < count && row < allocated_z; ++k, ++row)
            for (int32_t x = 0; x < allocated_x; ++x) vel[x][row] = static_cast<float>(velocities[j]);
    }
    for (; row < allocated_z; ++row)
        for (int32_t x = 0; x < allocated_x; ++x) vel[x][row] = static_cast<float>(velocities[n - 1]);
    velocity->minmax_stale = true;
    restart_time();
    clear_wavefields();
}

// Starts 0.1 s before time zero, about 100 steps at 1 ms, so that the wavelet can build up from
// near nothing. At a peak frequency of 10 it is about -0.1 there, against 100 at time zero.
void FWI_Profile::restart_time()
{
    time_index = static_cast<int32_t>(-0.1f / dt);
    time = static_cast<float>(time_index) * dt;
}

void FWI_Profile::clear_wavefields()
{
    for (const char* name : kWavefields) array2D(name)->fill(0.0f);
}

// Also zeroes the recording, which clear_wavefields leaves alone.
void FWI_Profile::reset_waves()
{
    restart_time();
    clear_wavefields();
    if (recording) recording->fill(0.0f);
}

// The stored index comes from the surface elevation and may lie outside the grid; the clamp makes
// it usable as a row.
int32_t FWI_Profile::surface_row(int32_t x)
{
    const int32_t row = arrayInt("ElevationIndex")->get(x);
    return std::min(std::max(row, 0), std::max(allocated_z - 1, 0));
}

// One time step, in an order that matters: limit the fields, set the source, update, copy the new
// state back, damp the border, clear above the surface, smooth, record. q is the rate of change of
// p; the "plus" fields receive the new state, and p_zero and q_minus carry it into the next step.
void FWI_Profile::step()
{
    const auto qPlus = array2D("Waveform_q_plus");
    const auto qMinus = array2D("Waveform_q_minus");
    const auto pPlus = array2D("Waveform_p_plus");
    const auto pZero = array2D("Waveform_p_zero");
    const auto velocity = array2D("Velocity");
    const auto index = arrayInt("ElevationIndex");
    qPlus->clip(-2000.0f, 2000.0f);
    qMinus->clip(-2000.0f, 2000.0f);
    pPlus->clip(-200.0f, 200.0f);
    pZero->clip(-200.0f, 200.0f);

    time = static_cast<float>(time_index) * dt;
    const float arg = 2.0f * 3.14159f * peak_frequency * time;
    const float a = arg * arg;
    const float wavelet = 100.0f * (1.0f - a / 2.0f) * std::exp(-a / 4.0f);
    // The source value replaces the pressure at the first model column instead of adding to it, so
    // this node stays prescribed even after the wavelet has died away. Set after the clipping and
    // before the stencil, it acts in this same step.
    if (Model_index_minx < allocated_x) pZero->m_data[Model_index_minx][surface_row(Model_index_minx)] = wavelet;

    float** p0 = pZero->m_data;
    float** pp = pPlus->m_data;
    float** qp = qPlus->m_data;
    float** qm = qMinus->m_data;
    float** vel = velocity->m_data;
    const float h2 = Size * Size;
    const float inv = 1.0f / h2;
    const float c43 = 4.0f / 3.0f;
    const float c12 = 1.0f / 12.0f;
    // The stencil reaches two nodes each way, so the last index is the count minus 3 and x + 2 is
    // still the last column.
    const int32_t xEnd = std::min(m_numNodesX_withbuffer - 3, allocated_x - 3);
    const int32_t zEnd = std::min(m_numNodesZ_withbuffer - 3, allocated_z - 3);
    for (int32_t x = 2; x <= xEnd; ++x) {
        const float* c0 = p0[x];
        const float* l1 = p0[x - 1];
        const float* r1 = p0[x + 1];
        const float* l2 = p0[x - 2];
        const float* r2 = p0[x + 2];
        const float* v = vel[x];
        const float* qmx = qm[x];
        float* qpx = qp[x];
        float* ppx = pp[x];
        for (int32_t z = 2; z <= zEnd; ++z) {
            // Fourth-order Laplacian over x and z. The weights add up to 4 * 4/3 - 4 * 1/12 - 5 =
            // 0, so a constant field gets no push.
            const float L = ((l1[z] + r1[z] + c0[z - 1] + c0[z + 1]) * c43 -
                             (l2[z] + r2[z] + c0[z - 2] + c0[z + 2]) * c12 - 5.0f * c0[z]) *
                            inv;
            const float q = qmx[z] + dt * v[z] * v[z] * L;
            qpx[z] = q;
            // Uses the q just computed, not the old one; this staggering of q and p is what makes
            // the scheme a leapfrog.
            ppx[z] = c0[z] + dt * q;
        }
    }
    // p0 and qm are used again below, so this relies on copy_from filling the existing storage.
    pZero->copy_from(pPlus);
    qMinus->copy_from(qPlus);

    // Absorbing zone around the section.
    const float* t = taper->m_data;
    // k counts outward from the model edge, and the factors act again at every step, so a wave
    // fades more the longer it stays in the border. Only p_zero and q_minus are damped, as the
    // next step starts from them. This loop covers the model's columns; the next one takes the
    // side strips over all rows, so corners are damped once.
    for (int32_t x = Model_index_minx; x <= Model_index_maxx; ++x) {
        for (int32_t k = 0; k < buffer; ++k) {
            const int32_t up = Model_index_minz - 1 - k;
            const int32_t down = Model_index_maxz + 1 + k;
            if (up >= 0) {
                p0[x][up] *= t[k];
                qm[x][up] *= t[k];
            }
            if (down < allocated_z) {
                p0[x][down] *= t[k];
                qm[x][down] *= t[k];
            }
        }
    }
    for (int32_t k = 0; k < buffer; ++k) {
        const int32_t left = Model_index_minx - 1 - k;
        const int32_t right = Model_index_maxx + 1 + k;
        for (int32_t z = 0; z < allocated_z; ++z) {
            if (left >= 0) {
                p0[left][z] *= t[k];
                qm[left][z] *= t[k];
            }
            if (right < allocated_x) {
                p0[right][z] *= t[k];
                qm[right][z] *= t[k];
            }
        }
    }

    // Free surface, then a [1/4, 1/2, 1/4] pass along z.
    const int32_t xCount = std::min(m_numNodesX_withbuffer, allocated_x);
    float** fields[4] = {qp, qm, pp, p0};
    for (float** field : fields)
        for (int32_t x = 0; x < xCount; ++x) {
            const int32_t top = std::min(index->get(x), allocated_z);
            float* column = field[x];
            for (int32_t z = 0; z < top; ++z) column[z] = 0.0f;
            if (allocated_z < 3) continue;
            // `before` keeps the upper neighbour's value from before smoothing; reading it from
            // the column would drag values downward. A column 0, 0, 4, 0, 0 becomes 0, 1, 2, 1, 0.
            // The row just above the surface thus picks up a quarter of the value below it.
            float before = column[0];
            for (int32_t z = 1; z <= allocated_z - 2; ++z) {
                const float current = column[z];
                column[z] = 0.25f * before + 0.5f * current + 0.25f * column[z + 1];
                before = current;
            }
        }
    for (const auto& a2 : {qPlus, qMinus, pPlus, pZero}) a2->minmax_stale = true;

    // Steps before time zero are not recorded, and steps past the end of the recording still move
    // the waves.
    if (time_index >= 0 && time_index < record_length && recording) {
        float** rec = recording->m_data;
        for (int32_t x = 0; x < xCount; ++x) rec[x][time_index] = p0[x][surface_row(x)];
        recording->minmax_stale = true;
    }
    ++time_index;
}

// Continues from the present time_index, so calls can be chained. After a restart at 1 ms, 0.5 s
// makes 500 steps, of which the first 100 or so lie before time zero and leave no sample.
void FWI_Profile::wave_propagate(double duration)
{
    program_start_time() = Stopwatch::now();
    // dt is single precision: 0.05 s at 1 ms would otherwise make 49 steps.
    const double steps = dt > 0.0f ? std::floor(duration / dt * (1.0 + 1e-6)) : 0.0;
    const int32_t count = steps > 0.0 && steps < 1e9 ? static_cast<int32_t>(steps) : 0;
    // step uses the taper without a check and needs five nodes each way for its stencil.
    if (allocated_x >= 5 && allocated_z >= 5 && taper)
        for (int32_t i = 0; i < count; ++i) step();
    Stopwatch watch(program_start_time());
    std::cout << "FWI_Profile::wave_propagate" << ", millisec = " << watch.elapsed_millisec() << std::endl;
}

// Takes spacing in the units of Size and the interval in milliseconds, rounding both to whole
// nodes and steps. The result is never null, but has no traces when too little has been recorded.
std::shared_ptr<Gather> FWI_Profile::gather(double traceSpacing, double sampleInterval)
{
    auto g = std::make_shared<Gather>();
    if (time_index <= 20 || !recording || !(Size > 0.0f) || !(dt > 0.0f)) return g;
    const int32_t hOffset = g->headerIndexAdd("Trace", "Offset", 6);
    // A spacing of 5 at Size 2 gives 3 nodes, so traces lie 6 apart; the offset header holds that
    // true distance.
    const int32_t skipX = std::max(1, static_cast<int32_t>(traceSpacing / Size + 0.5));
    const int32_t skipT = std::max(1, static_cast<int32_t>(sampleInterval * 0.001 / dt + 0.5));
    // time_index is one past the last step made. With 401 and a skip of 4 there are 100 samples,
    // the last read from index 396.
    const int32_t count = std::min(time_index, record_length) / skipT;
    if (count <= 5) return g;
    const float interval = static_cast<float>(skipT) * 1000.0f * dt;
    g->m_sampleInterval = interval;
    g->m_samplesPerTrace = count;
    float lo = 0.0f;
    float hi = 0.0f;
    bool first = true;
    float** rec = recording->m_data;
    // Only model columns become traces, not the border. The first, at offset 0, is the source's
    // own column.
    for (int32_t x = 0; x < m_numNodesX_model && buffer + x < recording->length1; x += skipX) {
        auto samples = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            const float v = rec[buffer + x][skipT * i];
            samples->m_data[i] = v;
            lo = first ? v : std::min(lo, v);
            hi = first ? v : std::max(hi, v);
            first = false;
        }
        const auto t = g->newTrace();
        t->setHeader(hOffset, x * static_cast<double>(Size));
        t->m_startTime = 0.0f;
        t->m_timeShift = 0.0f;
        t->m_sampleInterval = interval;
        t->setSampleArray(samples);
    }
    std::cout << "FWI_Profile::gather  time_index " << time_index << " skip_x " << skipX << " skip_t " << skipT
              << " interval " << interval << " samples " << count << " min " << lo << " max " << hi << std::endl;
    return g;
}

}  // namespace Tarnwick
