// AANS_Profile_RayShooter: true rays by Runge-Kutta steps through the
// velocity section of a profile, and the arrivals at its receiver.
#include "data/AANS/aans_profile.h"

#include "data/Shared/array_velmora.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>

namespace Tarnwick {

namespace {

// Rays start at this x and end when a step falls below it, so a ray that turns back past the shot
// stops.
constexpr double kMinX = 0.00001;
// Upper bound on the Runge-Kutta steps of one ray, whatever maxSteps works out from the model size
// and dt.
constexpr int64_t kStepLimit = 1000000;

const char* kVelocity = "Velocity";
const char* kDvdx = "dvdx";
const char* kDvdz = "dvdz";
const char* kElevation = "Elevation";
const char* kAlpha = "Alpha";
const char* kBeta = "Beta";

}  // namespace

// The raw pointers point into arrays owned by the two maps, so they are set to null together with
// them. The sampling code reads through these pointers, and a stale one would read released
// memory.
void AANS_Profile_RayShooter::arrays_clear()
{
    m_arrays1D.clear();
    m_arrays2D.clear();
    m_pV = m_pDvdx = m_pDvdz = nullptr;
    m_pElevation = m_pAlpha = m_pBeta = nullptr;
}

// Creates the array on the first request for a name and returns the same one afterwards. The size
// is the column capacity at creation, which is why prepare clears the maps whenever that capacity
// changes.
std::shared_ptr<Array_Float_1D> AANS_Profile_RayShooter::array1D(const std::string& name)
{
    if (!m_ready) return nullptr;
    auto& a = m_arrays1D[name];
    if (!a) a = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(m_columnCapacity));
    return a;
}

std::shared_ptr<Array_Float_2D> AANS_Profile_RayShooter::array2D(const std::string& name)
{
    if (!m_ready) return nullptr;
    auto& a = m_arrays2D[name];
    if (!a) a = std::make_shared<Array_Float_2D>(m_columnCapacity, m_nodeCount);
    return a;
}

// Loads a profile into regular arrays that extend past its last column, then derives surface lines
// and velocity gradients. A rejected profile leaves m_ready false, and setPoint, shootRay and
// compute_paths then do no ray work.
void AANS_Profile_RayShooter::prepare(const std::shared_ptr<AANS_Profile>& profile, double extraDistance)
{
    m_ready = false;
    if (!profile) return;
    const AANS_Profile& p = *profile;
    const int32_t used = std::min<int32_t>(p.NumColumnsUsed, static_cast<int32_t>(p.ColumnList.size()));
    // Two columns and two depth nodes are the least that the differences below can use. The
    // negated comparison also rejects a NaN spacing.
    if (used < 2 || p.m_nodeCountZ < 2 || !(p.m_nodeSpacing > 0.0f)) return;
    m_offset = p.Offset;
    m_topZ = p.m_maximumZ;
    m_size = p.m_nodeSpacing;
    m_inverseSize = 1.0 / m_size;
    if (p.m_nodeCountZ != m_nodeCount) {
        arrays_clear();
        m_nodeCount = p.m_nodeCountZ;
        m_columnCapacity = used + 20;
    }
    // Extra distance becomes whole columns to the right of the profile. A non-finite value counts
    // as 0, and the clamp keeps the conversion to int32_t in range.
    const double extraColumns = std::isfinite(extraDistance) ? std::clamp(extraDistance / m_size, 0.0, 1e6) : 0.0;
    const int32_t extra = static_cast<int32_t>(extraColumns) + 50;
    const int32_t needed = used + extra;
    // Arrays are reused while the columns fit. With 100 used columns and no extra distance, 150
    // are needed, and a capacity of 120 is replaced by 160.
    if (needed >= m_columnCapacity) {
        arrays_clear();
        m_columnCapacity = needed + 10;
    }
    m_columnCount = needed;
    m_bottomZ = m_topZ - (m_nodeCount - 1) * m_size;
    m_maxX = (m_columnCount - 1) * m_size;
    // Must be set before the requests below, because array1D and array2D return null while it is
    // false.
    m_ready = true;

    float** V = array2D(kVelocity)->m_data;
    float** dvdx = array2D(kDvdx)->m_data;
    float** dvdz = array2D(kDvdz)->m_data;
    float* E = array1D(kElevation)->m_data;
    float* alpha = array1D(kAlpha)->m_data;
    float* beta = array1D(kBeta)->m_data;
    m_pV = V;
    m_pDvdx = dvdx;
    m_pDvdz = dvdz;
    m_pElevation = E;
    m_pAlpha = alpha;
    m_pBeta = beta;

    const int32_t n = m_nodeCount;
    const int32_t nc = m_columnCount;
    for (int32_t i = 0; i < used; ++i) {
        E[i] = p.column_elevation(i);
        for (int32_t j = 0; j < n; ++j) {
            const float s = p.slowness_at(i, j);
            // Slowness is turned into velocity with a factor of 1000, so 0.5 gives 2000. A
            // slowness that is not above 0 gives velocity 0, which the minimum velocity below
            // ignores.
            V[i][j] = s > 0.0f ? 1000.0f / s : 0.0f;
        }
    }
    // The added columns repeat the last used one, so the surface is level there and velocity
    // changes only with depth.
    for (int32_t i = used; i < nc; ++i) {
        E[i] = E[used - 1];
        std::copy(V[used - 1], V[used - 1] + n, V[i]);
    }
    m_shot_z = E[0] - 0.1;
    // Each column interval gets its surface as a line z = alpha * x + beta. With spacing 10, E[2]
    // = 100 and E[3] = 105, alpha is 0.5 and beta is 100 - 2 * 0.5 * 10 = 90, which gives 100
    // again at x = 20.
    for (int32_t w = 0; w + 1 < nc; ++w) {
        alpha[w] = static_cast<float>((E[w + 1] - E[w]) / m_size);
        beta[w] = static_cast<float>(E[w] - w * alpha[w] * m_size);
    }
    alpha[nc - 1] = alpha[nc - 2];
    beta[nc - 1] = beta[nc - 2];
    m_receiverSurface = surface_at(m_offset / m_size);

    m_minVelocity = 1e30;
    for (int32_t i = 0; i < nc; ++i) {
        const float* v = V[i];
        // Index j grows downwards while z grows upwards, so the shallower value comes first in the
        // difference. Velocity that increases with depth therefore has a negative dvdz. The end
        // nodes use one-sided differences.
        dvdz[i][0] = static_cast<float>((v[0] - v[1]) / m_size);
        dvdz[i][n - 1] = static_cast<float>((v[n - 2] - v[n - 1]) / m_size);
        for (int32_t j = 1; j + 1 < n; ++j) dvdz[i][j] = static_cast<float>((v[j - 1] - v[j + 1]) * 0.5 / m_size);
        for (int32_t j = 0; j < n; ++j) {
            double d = 0.0;
            if (i == 0)
                d = (V[1][j] - V[0][j]) / m_size;
            else if (i == nc - 1)
                d = (V[nc - 1][j] - V[nc - 2][j]) / m_size;
            else
                d = (V[i + 1][j] - V[i - 1][j]) * 0.5 / m_size;
            dvdx[i][j] = static_cast<float>(d);
            if (v[j] > 0.0f) m_minVelocity = std::min(m_minVelocity, static_cast<double>(v[j]));
        }
    }
}

// Takes a fractional column, that is x divided by the spacing, and interpolates linearly between
// neighbours. Beyond either end it returns the end value, and NaN falls into the first-column
// case.
double AANS_Profile_RayShooter::surface_at(double column) const
{
    if (!m_pElevation) return 0.0;
    if (!(column > 0.0)) return m_pElevation[0];
    if (column >= m_columnCount - 1) return m_pElevation[m_columnCount - 1];
    const auto i = static_cast<int32_t>(column);
    const double f = column - i;
    return m_pElevation[i] * (1.0 - f) + m_pElevation[i + 1] * f;
}

// Samples velocity and both gradients at a point by bilinear interpolation and leaves them in
// members for derivatives and shootRay. Points outside the section are first moved just inside it.
void AANS_Profile_RayShooter::setPoint(double x, double z)
{
    if (!m_ready) return;
    double iz = (m_topZ - std::min(z, m_topZ - 0.0001)) * m_inverseSize;
    // Staying 0.0001 short of the last node keeps j + 1 inside the array. The column limit below
    // does the same for i + 1.
    iz = std::min(iz, m_nodeCount - 1 - 0.0001);
    double ix = std::max(x, 0.0001) * m_inverseSize;
    ix = std::min(ix, m_columnCount - 1 - 0.0001);
    m_depthIndex = iz;
    m_columnIndex = ix;
    m_pointZ = m_topZ - iz * m_size;
    m_pointX = ix * m_size;
    m_pointSurface = surface_at(ix);
    const auto i = static_cast<int32_t>(ix);
    const auto j = static_cast<int32_t>(iz);
    const double fx = ix - i;
    const double fz = iz - j;
    const double w00 = (1.0 - fx) * (1.0 - fz);
    const double w01 = (1.0 - fx) * fz;
    const double w10 = fx * (1.0 - fz);
    const double w11 = fx * fz;
    const auto bilinear = [&](float* const* a) {
        return w00 * a[i][j] + w01 * a[i][j + 1] + w10 * a[i + 1][j] + w11 * a[i + 1][j + 1];
    };
    m_V = bilinear(m_pV);
    m_dVdx = bilinear(m_pDvdx);
    m_dVdz = bilinear(m_pDvdz);
}

// Right-hand side of the ray equations, with theta measured from straight up: 90 degrees is
// horizontal and 180 is straight down. For a horizontal ray and dvdz = -0.5, dtheta is -0.5, so
// the ray bends back towards the surface.
void AANS_Profile_RayShooter::derivatives(double x, double z, double theta, double& dx, double& dz, double& dtheta)
{
    setPoint(x, z);
    const double s = std::sin(theta);
    const double c = std::cos(theta);
    dx = m_V * s;
    dz = m_V * c;
    dtheta = s * m_dVdz - c * m_dVdx;
    m_dxdt = dx;
    m_dzdt = dz;
    m_dthetadt = dtheta;
}

// Allows the time needed to cross four times the combined width and depth at the slowest velocity.
// With 200 columns, 100 nodes, spacing 10, velocity 500 and dt 0.001 that is 24000 steps. A NaN
// result also takes the limit.
int64_t AANS_Profile_RayShooter::maxSteps(double dt) const
{
    const double v = m_minVelocity > 0.0 && m_minVelocity < 1e29 ? m_minVelocity : 1.0;
    const double steps = 4.0 * (m_columnCount + m_nodeCount) * m_size / (v * dt);
    if (!(steps < static_cast<double>(kStepLimit))) return kStepLimit;
    return std::max<int64_t>(1, static_cast<int64_t>(steps));
}

void AANS_Profile_RayShooter::shootRay(double z0, double theta0, double dt, bool print)
{
    // Results are cleared before the checks, so a ray that cannot be shot leaves an empty path and
    // m_emerged false.
    m_rayPath.clear();
    m_theta0 = theta0;
    m_hitBottom = m_emerged = false;
    m_rayTime = 0.0;
    m_emergenceX = 0.0;
    m_minElevation = 1e20;
    m_maxVelocity = 0.0;
    m_maxDepthBelowSurface = 0.0;
    if (!m_ready || !(dt > 0.0) || !std::isfinite(dt)) return;

    double x = kMinX;
    double z = std::min(m_pElevation[0] - 0.01, z0);
    double theta = theta0;
    m_rayPath.emplace_back(x, z);
    const int64_t limit = maxSteps(dt);
    for (int64_t step = 0; step < limit; ++step) {
        double a1, b1, c1, a2, b2, c2, a3, b3, c3, a4, b4, c4;
        derivatives(x, z, theta, a1, b1, c1);
        // Copied now because every later call of derivatives overwrites these members. For the
        // same reason lastV below holds the velocity at the fourth stage.
        const double v1 = m_V, dvdx1 = m_dVdx, dvdz1 = m_dVdz;
        a1 *= dt, b1 *= dt, c1 *= dt;
        derivatives(x + a1 / 2, z + b1 / 2, theta + c1 / 2, a2, b2, c2);
        a2 *= dt, b2 *= dt, c2 *= dt;
        derivatives(x + a2 / 2, z + b2 / 2, theta + c2 / 2, a3, b3, c3);
        a3 *= dt, b3 *= dt, c3 *= dt;
        derivatives(x + a3, z + b3, theta + c3, a4, b4, c4);
        a4 *= dt, b4 *= dt, c4 *= dt;
        const double nx = x + (a1 + 2 * a2 + 2 * a3 + a4) / 6.0;
        const double nz = z + (b1 + 2 * b2 + 2 * b3 + b4) / 6.0;
        const double nt = theta + (c1 + 2 * c2 + 2 * c3 + c4) / 6.0;
        const double lastV = m_V;

        bool goOn = true;
        // The comparisons on nx and nt against their lower limits are negated so that NaN ends the
        // ray too. These exits set neither m_hitBottom nor m_emerged.
        if (!(nx >= kMinX) || nx > m_maxX || !(nt >= m_minTheta) || nt > m_maxTheta) {
            goOn = false;
        } else if (nz <= m_bottomZ + m_size) {
            // The ray counts as having reached the bottom one node spacing above the last row.
            m_hitBottom = true;
            goOn = false;
        } else if (static_cast<int64_t>(nx / m_size) >= m_columnCount) {
            goOn = false;
        } else {
            const double W = surface_at(nx / m_size);
            m_depthBelowSurface = W - nz;
            if (W - nz < 0.0) {
                if (m_rayPath.size() >= 2) {
                    // The binding copies the last point, so it stays valid when emplace_back below
                    // reallocates the path.
                    const auto [xp, zp] = m_rayPath.back();
                    const auto c = std::min<int32_t>(static_cast<int32_t>(xp / m_size), m_columnCount - 1);
                    const double A = m_pAlpha[c];
                    const double B = m_pBeta[c];
                    const double denominator = nz - zp - (nx - xp) * A;
                    // Fraction of the last step at which it meets the surface line. With A = 0, B
                    // = 100, zp = 99 and nz = 101 it is 1 / 2, halfway along the step.
                    const double s = denominator != 0.0 ? (A * xp - zp + B) / denominator : 1.0;
                    m_rayPath.emplace_back(xp + s * (nx - xp), zp + s * (nz - zp));
                }
                m_emergenceX = nx;
                m_depthBelowSurface = 0.0;
                m_emerged = true;
                goOn = false;
            }
        }
        if (print && m_stepCount < 5) {
            std::cout << std::string(45, '=') << std::endl;
            std::cout << " V " << v1 << " DVDX " << dvdx1 << " DVDZ " << dvdz1 << std::endl;
            std::cout << " y1 " << x << std::endl << " y2 " << z << std::endl << " y3 " << theta << std::endl;
            const double k[4][3] = {{a1, b1, c1}, {a2, b2, c2}, {a3, b3, c3}, {a4, b4, c4}};
            for (int s = 0; s < 4; ++s)
                for (int e = 0; e < 3; ++e)
                    std::cout << " k" << s + 1 << "_" << e + 1 <<  << k[s][e] << std::endl;
            std::cout << " next_y1 " << nx << std::endl << " next_y2 " << nz << std::endl
                      << " next_y3 " << nt << std::endl << " next_ok " << goOn << std::endl;
        }
        ++m_stepCount;
        // A step that ends the ray returns before the bookkeeping below, so travel time and
        // extremes cover accepted steps only.
        if (!goOn) return;
        m_rayPath.emplace_back(nx, nz);
        m_rayTime += dt;
        m_maxDepthBelowSurface = std::max(m_maxDepthBelowSurface, m_depthBelowSurface);
        m_minElevation = std::min(m_minElevation, nz);
        m_maxVelocity = std::max(m_maxVelocity, lastV);
        x = nx;
        z = nz;
        theta = nt;
    }
}

void AANS_Profile_RayShooter::compute_paths(double dt)
{
    // Cleared first, so every early return leaves no arrivals instead of those of an earlier call.
    m_arrivalTimes.clear();
    m_arrivalThetas.clear();
    const double pi = 2.0 * std::acos(0.0);
    const double degree = pi / 180.0;
    std::cout << "AANS_Profile_RayShooter::compute_paths " << " pi " << pi << std::endl;
    if (!m_ready) return;
    m_shot_z = std::min(m_shot_z, static_cast<double>(m_pElevation[0]));
    double start = 95.0 * degree;
    if (m_shot_z > m_pElevation[1]) {
        const double dz = std::abs(m_pElevation[1] - m_shot_z);
        start = std::atan2(dz, m_size) + 5.0 * degree;
        std::cout << "AANS_Profile_RayShooter::compute_paths " << " m_shot_z " << m_shot_z << " p_elev[1] "
                  << m_pElevation[1] << " dz " << dz << " m_size " << m_size << " initial_theta " << start / degree
                  << std::endl;
    }
    // Coarse search for the first ray that reaches the receiver.
    double fineStart = -1.0;
    double previous = start;
    // Steepens the ray by one degree at a time until it emerges at or beyond the receiver. If that
    // happens at 103 degrees, the fine scan starts from 102, so the crossing lies within its
    // range. A ray that does not emerge ends the search.
    for (double theta = start; theta < 180.0 * degree; theta += degree) {
        shootRay(m_shot_z, theta, dt, false);
        if (!m_emerged) return;
        if (m_emergenceX >= m_offset) {
            fineStart = previous;
            break;
        }
        previous = theta;
    }
    if (fineStart < 0.0) return;
    std::vector<double> thetas, times, xs;
    // Rays that do not emerge are left out, so neighbours in the three lists can be more than 0.01
    // degree apart.
    for (double theta = fineStart; theta < 178.0 * degree; theta += 0.01 * degree) {
        shootRay(m_shot_z, theta, dt, false);
        if (!m_emerged) continue;
        thetas.push_back(theta);
        times.push_back(m_rayTime);
        xs.push_back(m_emergenceX);
    }
    if (thetas.size() < 2) return;
    for (size_t i = 1; i < thetas.size(); ++i) {
        const double x0 = xs[i - 1];
        const double x1 = xs[i];
        // Keeps only pairs of rays that land on opposite sides of the receiver. There can be
        // several such pairs, each giving its own arrival, and x1 - x0 cannot be 0 in the division
        // below.
        if (!((m_offset - x1) * (m_offset - x0) < 0.0)) continue;
        const double m = (m_offset - x0) / (x1 - x0);
        // Linear interpolation between the two rays. With m_offset 1000, x0 = 990 and x1 = 1030, m
        // is 0.25, and times of 0.200 and 0.208 give 0.202.
        const double t = times[i - 1] + m * (times[i] - times[i - 1]);
        const double theta = thetas[i - 1] + m * (thetas[i] - thetas[i - 1]);
        m_arrivalTimes.push_back(t);
        m_arrivalThetas.push_back(theta);
        std::cout << "AANS_Profile_RayShooter::compute_paths " << " n " << i << " x0 " << x0 << " x1 " << x1
                  << " m_offset " << m_offset << " t0 " << times[i - 1] << " t1 " << times[i] << " t " << t
                  << " theta0 " << thetas[i - 1] / degree << " theta1 " << thetas[i] / degree << std::endl;
    }
}

}  // namespace Tarnwick
