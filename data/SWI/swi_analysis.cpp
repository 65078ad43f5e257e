/*
 * Holds the pick, curve, gather, trace and starting model data of a surface wave analysis,
 * together with their binary records. Edits of a pick list end in update_interpolations(), which
 * calls interpolate() for every step of the frequency grid in SWI_Settings and copies the result_
 * fields into one curve per mode. Shot gathers collect traces in memory and are merged with the
 * stored file of the same key pair when saved. A trace owns its samples and transforms them again
 * after each change, and a pick list can be turned into a layered model from its wavelengths. The
 * records start with a magic number and a version (a pick list with its id and count), are written
 * in the current version and are also read in older ones.
 */
#include "data/SWI/swi_analysis.h"

#include "data/Gather/gather.h"
#include "data/SWI/swi_settings.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/fft_1d.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <cmath>

namespace Tarnwick {

namespace {

const char* kSource = "data/SWI/swi_analysis";

// Picks of one mode in list order (rising frequency in a sorted list).
std::vector<const SWI_Pick*> picksOfMode(const std::vector<std::shared_ptr<SWI_Pick>>& picks, int32_t mode)
{
    // The pointers are borrowed from the list, so the result must not outlive a change to the
    // picks.
    std::vector<const SWI_Pick*> out;
    for (const auto& p : picks)
        if (p && p->mode == mode) out.push_back(p.get());
    return out;
}

}  // namespace

// ============================================================================
// SWI_Pick
// ============================================================================

SWI_Pick::SWI_Pick(int32_t m, double f, double v) : mode(m), frequency(f), velocity(v)
{
    // Derived once here, for example 300 / 10 = 30; a later change of velocity or frequency does
    // not update it.
    wavelength = velocity / frequency;
}

// Reads one record at the buffer's position and tells through `ok` whether it was complete. After
// a failure the fields keep their defaults, and the position stays wherever reading stopped.
SWI_Pick::SWI_Pick(const std::shared_ptr<Buffer>& buffer, bool* ok)
{
    bool good = false;
    if (!buffer) {
        VELMORA_REPORT("null buffer");
    } else if (buffer->remaining() < 8) {
        VELMORA_REPORT("Bad record length");
    } else {
        Buffer& b = *buffer;
        const int32_t magic = b.getInt32();
        if (magic != kMagic) {
            VELMORA_REPORT("Bad magic");
        } else {
            const int32_t version = b.getInt32();
            if (version != kVersion && version != kOldVersion) {
                VELMORA_REPORT("bad version");
            } else if (b.remaining() < (version == kVersion ? kRecordBytes : kOldRecordBytes) - 8) {
                // The needed length depends on the version, because old records end after the
                // velocity. The 8 bytes of magic and version are already consumed, hence the
                // subtraction.
                VELMORA_REPORT("Bad record length");
            } else {
                mode = b.getInt32();
                frequency = b.getDouble();
                velocity = b.getDouble();
                // An old record leaves the anisotropy fields at their defaults.
                if (version == kVersion) {
                    anisotropy_min = b.getDouble();
                    anisotropy_max = b.getDouble();
                    anisotropy_direction = b.getDouble();
                    anisotropy_computed = b.getInt16() != 0;
                    anisotropy_count = b.getInt32();
                }
                good = true;
            }
        }
    }
    // Not part of the record, so it is derived again; on failure it comes from the default values.
    wavelength = velocity / frequency;
    if (ok) *ok = good;
}

// The field order must match the reading constructor. Neither weight nor wavelength is written, so
// a weight from set_frequency_weights() is lost in a round trip.
void SWI_Pick::serialize(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) return;
    Buffer& b = *buffer;
    b.putInt32(kMagic);
    b.putInt32(kVersion);
    b.putInt32(mode);
    b.putDouble(frequency);
    b.putDouble(velocity);
    b.putDouble(anisotropy_min);
    b.putDouble(anisotropy_max);
    b.putDouble(anisotropy_direction);
    b.putInt16(anisotropy_computed ? 1 : 0);
    b.putInt32(anisotropy_count);
}

// Groups the list by mode with rising frequency inside each mode, the order interpolate() depends
// on. Both pointers are dereferenced, so a list to be sorted must hold no null entries.
bool SWI_Pick::less(const std::shared_ptr<SWI_Pick>& a, const std::shared_ptr<SWI_Pick>& b)
{
    if (a->mode != b->mode) return a->mode < b->mode;
    return a->frequency < b->frequency;
}

// ============================================================================
// SWI_PickList_Interpolation
// ============================================================================

SWI_PickList_Interpolation::SWI_PickList_Interpolation(int32_t m) : mode(m)
{
    ensure_size(SWI_Settings::instance().frequency_count);
}

void SWI_PickList_Interpolation::ensure_size(int32_t n)
{
    // The arrays only grow and keep their old entries. All five share one length, which is why
    // testing velocity is enough.
    if (n <= 0 || static_cast<size_t>(n) <= velocity.size()) return;
    const size_t s = static_cast<size_t>(n);
    velocity.resize(s, 0.0);
    weight.resize(s, 0.0);
    inside.resize(s, false);
    sum_velocity.resize(s, 0.0);
    // A tiny start value instead of zero: for an untouched entry sum_velocity / sum_weight is 0 /
    // 1e-20 = 0 and not 0 / 0.
    sum_weight.resize(s, 1e-20);
}

// Gives the largest velocity difference over the grid steps that lie inside both curves, or 1e20
// when nothing can be compared. compared_count is set on this object only, not on `other`.
double SWI_PickList_Interpolation::compare(const std::shared_ptr<SWI_PickList_Interpolation>& other)
{
    compared_count = 0;
    if (!valid || !other || !other->valid) return 1e20;
    // Overlap of both inside ranges, cut to the arrays: 5..20 against 12..30 compares 12..20,
    // which is 9 steps. A curve without inside steps has first_inside 99999 and so gives an empty
    // range.
    const int32_t lo = std::max({first_inside, other->first_inside, 0});
    const int32_t hi = std::min({last_inside, other->last_inside, static_cast<int32_t>(velocity.size()) - 1,
                                 static_cast<int32_t>(other->velocity.size()) - 1});
    double worst = 0.0;
    for (int32_t i = lo; i <= hi; ++i) {
        ++compared_count;
        worst = std::max(worst, std::fabs(velocity[static_cast<size_t>(i)] - other->velocity[static_cast<size_t>(i)]));
    }
    return compared_count ? worst : 1e20;
}

void SWI_PickList_Interpolation::update_max_jump()
{
    // Stays 0 when fewer than two steps are inside, since there is no pair of neighbours to
    // compare.
    max_jump = 0.0;
    const int32_t lo = std::max(first_inside, 0);
    const int32_t hi = std::min(last_inside, static_cast<int32_t>(velocity.size()) - 1);
    // Stops one before `hi` because each pass also reads the next entry; 5..8 gives three pairs.
    for (int32_t i = lo; i < hi; ++i)
        max_jump = std::max(max_jump,
                            std::fabs(velocity[static_cast<size_t>(i)] - velocity[static_cast<size_t>(i) + 1]));
}

// ============================================================================
// SWI_PickList
// ============================================================================

SWI_PickList::SWI_PickList()
{
    reset_interpolations();
}

// Reads id, count and picks. If a pick fails, reading stops there: the picks before it stay in the
// list, but `ok` becomes false.
SWI_PickList::SWI_PickList(const std::shared_ptr<Buffer>& buffer, bool* ok)
{
    bool good = false;
    if (!buffer) {
        VELMORA_REPORT("null buffer");
    } else if (buffer->remaining() < 12) {
        VELMORA_REPORT("Bad record length");
    } else {
        id = buffer->getInt64();
        const int32_t count = buffer->getInt32();
        // Old records are the shortest, so the remaining bytes divided by their size bound the
        // possible count. This keeps a damaged count from driving the reserve() below.
        if (count < 0 || static_cast<uint64_t>(count) > buffer->remaining() / SWI_Pick::kOldRecordBytes) {
            VELMORA_REPORT("Bad pick count");
        } else {
            good = true;
            picks.reserve(static_cast<size_t>(count));
            for (int32_t i = 0; i < count; ++i) {
                bool pickOk = false;
                auto p = std::make_shared<SWI_Pick>(buffer, &pickOk);
                if (!pickOk) {
                    good = false;
                    break;
                }
                picks.push_back(p);
            }
        }
    }
    // The curves must exist before they can be filled, since update_interpolations() only walks
    // the entries already in the map. The picks keep their stored order; nothing sorts them here.
    reset_interpolations();
    update_interpolations();
    if (ok) *ok = good;
}

void SWI_PickList::serialize(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) return;
    buffer->putInt64(id);
    buffer->putInt32(static_cast<int32_t>(picks.size()));
    for (const auto& p : picks) p->serialize(buffer);
}

// Deep copy by way of the record, so the clone shares no pick with this list. Whatever the record
// leaves out, such as the pick weights, is not carried over.
std::shared_ptr<SWI_PickList> SWI_PickList::clone() const
{
    // 12 bytes for the id (8) and the count (4), then one current record per pick.
    auto b = std::make_shared<Buffer>(12 + SWI_Pick::kRecordBytes * picks.size());
    serialize(b);
    // Writing left the position at the end; the constructor reads from the current position.
    b->m_position = 0;
    return std::make_shared<SWI_PickList>(b);
}

void SWI_PickList::sort()
{
    std::stable_sort(picks.begin(), picks.end(), SWI_Pick::less);
}

// Replaces instead of duplicating: a pick of the same mode closer than 0.002 in frequency is
// dropped first. Adding 10.001 removes one at 10.000 but leaves one at 10.004. This also keeps two
// picks of a mode from sharing a frequency, which interpolate() would have to treat specially.
void SWI_PickList::add_pick(int32_t mode, double frequency, double velocity)
{
    picks.erase(std::remove_if(picks.begin(), picks.end(),
                               [&](const std::shared_ptr<SWI_Pick>& p) {
                                   return p->mode == mode && std::fabs(p->frequency - frequency) < 0.002;
                               }),
                picks.end());
    picks.push_back(std::make_shared<SWI_Pick>(mode, frequency, velocity));
    // The curves are computed from the sorted order, so sorting has to come first.
    sort();
    update_interpolations();
}

void SWI_PickList::remove_mode(int32_t mode)
{
    picks.erase(std::remove_if(picks.begin(), picks.end(),
                               [&](const std::shared_ptr<SWI_Pick>& p) { return p->mode == mode; }),
                picks.end());
    // Erasing keeps the order, so no sort is needed. The curve of the emptied mode becomes invalid
    // but stays in the map.
    update_interpolations();
}

// The tolerance is exclusive: a pick exactly that far away stays, and a tolerance of 0 removes
// nothing.
void SWI_PickList::remove_near(int32_t mode, double frequency, double tolerance)
{
    picks.erase(std::remove_if(picks.begin(), picks.end(),
                               [&](const std::shared_ptr<SWI_Pick>& p) {
                                   return p->mode == mode && std::fabs(p->frequency - frequency) < tolerance;
                               }),
                picks.end());
    update_interpolations();
}

// Linear interpolation between the two picks around `x`, extended along the first or last segment
// outside them. The answer is left in the result_ fields, which the next call overwrites. The
// picks of the mode must be in rising frequency.
void SWI_PickList::interpolate(int32_t mode, double x)
{
    result_valid = false;
    result_frequency = x;
    result_mode = mode;
    const auto own = picksOfMode(picks, mode);
    // A line needs two picks. On this return velocity, weight, distance and the inside flag still
    // hold values of an earlier call, so result_valid has to be checked first.
    if (own.size() < 2) return;
    result_inside = true;
    result_distance = 0.0;
    result_weight = 1.0;
    size_t k = 0;
    const double first = own.front()->frequency;
    const double last = own.back()->frequency;
    // A value exactly on the first or last pick counts as outside, but with distance 0 and
    // therefore full weight.
    if (x <= first) {
        result_inside = false;
        result_distance = first - x;
    } else if (x >= last) {
        result_inside = false;
        result_distance = x - last;
        // Selects the last segment, so that its slope carries on beyond the last pick.
        k = own.size() - 2;
    } else {
        // If `x` falls on a pick shared by two segments, the later segment wins; both give that
        // pick's velocity.
        for (size_t i = 0; i + 1 < own.size(); ++i)
            if (own[i]->frequency <= x && x <= own[i + 1]->frequency) k = i;
    }
    const SWI_Pick& a = *own[k];
    const SWI_Pick& b = *own[k + 1];
    const double span = b.frequency - a.frequency;
    // Two picks at one frequency (possible only in a stored list) give the
    // first one's velocity instead of a division by zero.
    result_velocity = span != 0.0 ? a.velocity + (b.velocity - a.velocity) * (x - a.frequency) / span : a.velocity;
    result_valid = true;
    // The weight falls with the square of the distance beyond the picks. With picks 300 at 10 and
    // 200 at 20, x = 25 gives velocity 300 - 100 * 15 / 10 = 150, distance 5 and weight (1 / 6)^2,
    // about 0.028.
    if (result_distance > 0.001) {
        const double w = 1.0 / (result_distance + 1.0);
        result_weight = w * w;
    }
}

// Recomputes every curve in the map from the current picks and settings. Code that changes `picks`
// directly has to call this itself, or the curves stay at the former state.
void SWI_PickList::update_interpolations()
{
    const SWI_Settings& s = SWI_Settings::instance();
    const int32_t n = s.frequency_count;
    for (auto& [mode, curve] : interpolations) {
        if (!curve) continue;
        curve->valid = false;
        // Start values that any real step replaces through min and max. If no step is inside they
        // remain and describe an empty range, which compare() and update_max_jump() skip.
        curve->first_inside = 99999;
        curve->last_inside = -9999;
        curve->ensure_size(n);
        for (int32_t i = 0; i < n; ++i) {
            // Entry i of a curve stands for the frequency i * frequency_step.
            interpolate(mode, i * s.frequency_step);
            if (!result_valid) continue;
            const size_t u = static_cast<size_t>(i);
            // Steps outside the picks are filled too, with an extrapolated velocity and a reduced
            // weight; only the inside range tells them apart. For a mode with fewer than two picks
            // no step gets here, and the arrays keep their older numbers with `valid` false.
            curve->valid = true;
            curve->velocity[u] = result_velocity;
            curve->weight[u] = result_weight;
            curve->inside[u] = result_inside;
            if (result_inside) {
                curve->first_inside = std::min(curve->first_inside, i);
                curve->last_inside = std::max(curve->last_inside, i);
            }
        }
    }
}

void SWI_PickList::reset_interpolations()
{
    // Puts fresh curves at modes 0 to mode_count - 1 and leaves entries of other modes alone. The
    // new curves carry no pick values until update_interpolations() runs.
    const int32_t modes = SWI_Settings::instance().mode_count;
    for (int32_t m = 0; m < modes; ++m) interpolations[m] = std::make_shared<SWI_PickList_Interpolation>(m);
}

// Weights the picks by a ramp over frequency: `a` at the lowest, 1 in the middle and `b` at the
// highest, then squared. The frequency limits are taken over all modes together.
void SWI_PickList::set_frequency_weights(double a, double b)
{
    for (auto& p : picks) p->weight = 1.0;
    if (picks.empty()) return;
    double fmin = picks.front()->frequency;
    double fmax = fmin;
    for (const auto& p : picks) {
        fmin = std::min(fmin, p->frequency);
        fmax = std::max(fmax, p->frequency);
    }
    // With a single frequency the ramp would divide by zero, so all weights stay 1.
    if (fmax <= fmin) return;
    const double fmid = 0.5 * (fmin + fmax);
    for (auto& p : picks) {
        const double f = p->frequency;
        // With frequencies from 10 to 30 and a = 0.5, a pick at 15 gets 0.5 + 0.5 * 5 / 10 = 0.75,
        // stored squared as 0.5625.
        const double w = f <= fmid ? a + (1.0 - a) * (f - fmin) / (fmid - fmin) : 1.0 + (b - 1.0) * (f - fmid) / (fmax - fmid);
        p->weight = w * w;
    }
}

// ============================================================================
// SWI_PickList_Interpolation_Line
// ============================================================================

SWI_PickList_Interpolation_Line::SWI_PickList_Interpolation_Line(int32_t m, int32_t maxPoints, double s)
    : max_points(std::max(0, maxPoints)), spacing(s), mode(m)
{
    // All curves are made once at the maximum count; set_line() only moves the first points_used
    // of them, so the others keep older positions.
    interpolations.reserve(static_cast<size_t>(max_points));
    for (int32_t i = 0; i < max_points; ++i)
        interpolations.push_back(std::make_shared<SWI_PickList_Interpolation>(mode));
}

// Spreads the points evenly from one end to the other. The asked spacing only decides their
// number; the distance really used is left in spacing_used.
void SWI_PickList_Interpolation_Line::set_line(double ax, double ay, double bx, double by)
{
    x1 = ax;
    y1 = ay;
    x2 = bx;
    y2 = by;
    line_set = true;
    flag = false;
    length = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    const double ratio = spacing > 0.0 ? length / spacing : 0.0;
    // Compared as a double before the cast, because a very large ratio would not fit into an
    // int32_t.
    int32_t n = ratio < static_cast<double>(max_points) ? static_cast<int32_t>(ratio) : max_points;
    if (n > max_points) n = max_points;
    // Never fewer than half of the maximum. With max_points 20 and spacing 10, a length of 73
    // gives 7, raised to 10 points that stand 73 / 9 = 8.1 apart.
    if (n < max_points / 2) n = max_points / 2;
    // A single point (or none) stands at the first end point.
    const double d = n > 1 ? static_cast<double>(n - 1) : 1.0;
    spacing_used = length / d;
    points_used = n;
    for (int32_t i = 0; i < n; ++i) {
        auto& c = interpolations[static_cast<size_t>(i)];
        c->x = x1 + (x2 - x1) * i / d;
        c->y = y1 + (y2 - y1) * i / d;
    }
}

// ============================================================================
// SWI_Shot_Gather
// ============================================================================

SWI_Shot_Gather::SWI_Shot_Gather(int64_t kx, int64_t ky, int64_t i, bool f)
    : key_x(kx), key_y(ky), initial_key_x(kx), initial_key_y(ky), id(i), flag(f), gather(std::make_shared<Gather>())
{
    register_headers();
}

// Reads everything into locals first and assigns the members only once the gather was read too. A
// failed record therefore leaves the defaults, and record_ok() is what the callers in this file
// test.
SWI_Shot_Gather::SWI_Shot_Gather(const std::shared_ptr<Buffer>& buffer)
{
    m_recordOk = false;
    if (!buffer || buffer->remaining() < 8) {
        VELMORA_REPORT("Bad record length");
        return;
    }
    Buffer& b = *buffer;
    if (b.getInt32() != kMagic) {
        VELMORA_REPORT("Bad magic");
        return;
    }
    const int32_t version = b.getInt32();
    if (version < 1000 || version > kVersion) {
        VELMORA_REPORT("bad version");
        return;
    }
    // Bytes ahead of the gather by version: 26 for 1000 (id, flag, two doubles), 34 for 1001
    // (count, two keys, id, flag) and 50 for later ones, which have both parts.
    const uint64_t fixed = version == 1000 ? 8 + 2 + 16 : version == 1001 ? 32 + 2 : 32 + 2 + 16;
    if (b.remaining() < fixed) {
        VELMORA_REPORT("Bad record length");
        return;
    }
    int64_t count = 0, kx = 0, ky = 0;
    if (version >= 1001) {
        count = b.getInt64();
        kx = b.getInt64();
        ky = b.getInt64();
    }
    const int64_t i = b.getInt64();
    const bool f = b.getInt16() != 0;
    double px = 0.0, py = 0.0;
    if (version != 1001) {
        px = b.getDouble();
        py = b.getDouble();
        // The two doubles of version 1000 are read only to move past them; their values are
        // dropped.
        if (version == 1000) px = py = 0.0;
    }
    auto g = std::make_shared<Gather>(buffer);
    if (!g->record_ok()) {
        VELMORA_REPORT("Bad gather record");
        return;
    }
    trace_count = count;
    key_x = initial_key_x = kx;
    key_y = initial_key_y = ky;
    id = i;
    flag = f;
    x = px;
    y = py;
    gather = g;
    m_recordOk = true;
    // The header indices have to be fetched again, since `gather` now points to another object;
    // the offset scan below uses h_offset.
    register_headers();
    gather->sortHeader("Trace", "Offset", true);
    const int32_t n = gather->traceCount();
    if (n > 0) {
        // The offset limits are not in the record and are found from the traces. The extreme start
        // values make the first trace set both.
        min_offset = 1e30;
        max_offset = -1e30;
        for (int32_t t = 0; t < n; ++t) {
            const double o = gather->getTrace(t, false)->getHeader(h_offset);
            min_offset = std::min(min_offset, o);
            max_offset = std::max(max_offset, o);
        }
    } else {
        min_offset = max_offset = 0.0;
    }
    offset_range = max_offset - min_offset;
}

// Stores the header indices that add_trace() and shot_line() use, so it has to run before either
// of them.
void SWI_Shot_Gather::register_headers()
{
    if (!gather) return;
    h_shot_easting = gather->headerIndexAdd("Shot", "Easting", 6);
    h_shot_northing = gather->headerIndexAdd("Shot", "Northing", 6);
    h_shot_elevation = gather->headerIndexAdd("Shot", "Elevation", 6);
    h_station_easting = gather->headerIndexAdd("Station", "Easting", 6);
    h_station_northing = gather->headerIndexAdd("Station", "Northing", 6);
    h_station_elevation = gather->headerIndexAdd("Station", "Elevation", 6);
    h_offset = gather->headerIndexAdd("Trace", "Offset", 6);
    h_azimuth = gather->headerIndexAdd("Trace", "Azimuth", 6);
}

void SWI_Shot_Gather::add_trace(double shotEasting, double shotNorthing, double shotElevation,
                                double stationEasting, double stationNorthing, double stationElevation,
                                double offset, double azimuth, const std::shared_ptr<Array_Float_1D>& samples)
{
    if (!gather) return;
    const auto t = gather->newTrace();
    // Without samples the trace is still added and gets its headers. Given samples are handed over
    // as the same shared array; no copy is made here.
    if (samples) t->setSampleArray(samples);
    ++trace_count;
    t->setHeader(h_shot_easting, shotEasting);
    t->setHeader(h_shot_northing, shotNorthing);
    t->setHeader(h_shot_elevation, shotElevation);
    t->setHeader(h_station_easting, stationEasting);
    t->setHeader(h_station_northing, stationNorthing);
    t->setHeader(h_station_elevation, stationElevation);
    t->setHeader(h_offset, offset);
    t->setHeader(h_azimuth, azimuth);
    min_offset = std::min(min_offset, offset);
    max_offset = std::max(max_offset, offset);
    offset_range = max_offset - min_offset;
}

// Line from the shot to the station of the last trace in offset order, or all zeros without
// traces. It sorts the gather, so trace indices held by a caller may change.
Line SWI_Shot_Gather::shot_line()
{
    if (!gather || gather->traceCount() < 1) return Line(0.0, 0.0, 0.0, 0.0);
    gather->sortHeader("Trace", "Offset", true);
    const auto t = gather->getTrace(gather->traceCount() - 1, false);
    return Line(t->getHeader(h_shot_easting), t->getHeader(h_shot_northing), t->getHeader(h_station_easting),
                t->getHeader(h_station_northing));
}

void SWI_Shot_Gather::serialize(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) return;
    Buffer& b = *buffer;
    b.putInt32(kMagic);
    b.putInt32(kVersion);
    b.putInt64(trace_count);
    b.putInt64(key_x);
    b.putInt64(key_y);
    b.putInt64(id);
    b.putInt16(flag ? 1 : 0);
    b.putDouble(x);
    b.putDouble(y);
    // An empty gather is written when there is none, because the reader expects a gather record
    // after the fixed fields.
    if (gather) gather->toBuffer(buffer);
    else std::make_shared<Gather>()->toBuffer(buffer);
}

// Deep copy by way of the record. The initial keys are not stored, so in the clone they equal the
// current keys.
std::shared_ptr<SWI_Shot_Gather> SWI_Shot_Gather::clone() const
{
    auto b = std::make_shared<Buffer>(200000);
    serialize(b);
    b->m_position = 0;
    return std::make_shared<SWI_Shot_Gather>(b);
}

// Finds the path for a key pair. A file under the older flat name takes precedence, so existing
// data stays in use; otherwise the path lies in a bucket folder. That folder is created on demand,
// even when the caller only wants to load.
RootPath SWI_Shot_Gather::gather_file(const RootPath& gathers, int64_t a, int64_t b)
{
    auto& fs = VelmoraFileSystem::instance();
    const RootPath older = gathers.child(part_name(a, b, true));
    if (fs.file_exists(older)) return older;
    const std::string name = part_name(a, b, false);
    const size_t slash = name.find('/');
    const RootPath bucket = gathers.child(name.substr(0, slash));
    // A folder that cannot be made shows as the failure of the save into it,
    // which reports on its own.
    if (!fs.dir_exists(bucket)) static_cast<void>(fs.dir_create(bucket));
    return bucket.child(name.substr(slash + 1));
}

// Merges with a file already stored for the same keys instead of replacing it. Returns false
// without writing if there are no traces, the folder is missing or the stored file cannot be read.
bool SWI_Shot_Gather::save(const RootPath& folder, const std::shared_ptr<SWI_Shot_Gather>& g)
{
    auto& fs = VelmoraFileSystem::instance();
    if (!g || !g->gather || g->gather->traceCount() < 1 || !fs.dir_exists(folder))
        return false;
    const RootPath path = gather_file(folder, g->key_x, g->key_y);
    std::shared_ptr<SWI_Shot_Gather> record = g;
    if (fs.file_exists(path)) {
        bool readOk = false;
        const auto bytes = fs.buffer_read_file(path, &readOk);
        const auto stored = readOk ? std::make_shared<SWI_Shot_Gather>(bytes) : nullptr;
        if (!stored || !stored->record_ok()) {
            // Writing now would replace traces that are only unreadable.
            VELMORA_REPORT("Stored gather not readable, not replaced");
            return false;
        }
        // The caller's gather stays as it is; the record carries both.
        record = std::make_shared<SWI_Shot_Gather>(*g);
        // The copy made above still shares the caller's gather through its pointer. Without a
        // separate gather here, append() would add the stored traces to the caller's object.
        record->gather = g->gather->copy();
        record->gather->append(stored->gather);
    }
    auto b = std::make_shared<Buffer>(10000);
    record->serialize(b);
    return fs.buffer_save_file(path, b, true);
}

std::shared_ptr<SWI_Shot_Gather> SWI_Shot_Gather::load(const RootPath& folder, int64_t a, int64_t b)
{
    return load(gather_file(folder, a, b));
}

// Returns null for a missing file, a failed read or a bad record, so a caller never gets a partly
// read gather.
std::shared_ptr<SWI_Shot_Gather> SWI_Shot_Gather::load(const RootPath& file)
{
    auto& fs = VelmoraFileSystem::instance();
    if (!file.valid() || !fs.file_exists(file)) return nullptr;
    bool readOk = false;
    const auto bytes = fs.buffer_read_file(file, &readOk);
    if (!readOk || !bytes) return nullptr;
    auto g = std::make_shared<SWI_Shot_Gather>(bytes);
    return g->record_ok() ? g : nullptr;
}

// The newer name has exactly one slash, which gather_file() uses to split folder and file. Keys
// are grouped by hundreds: 250 and 1234 give b_1002_1012/g_250_1234. The division truncates
// towards zero, so -99 to 99 share the number 1000.
std::string SWI_Shot_Gather::part_name(int64_t a, int64_t b, bool older)
{
    if (older) return "gather_" + std::to_string(a) + "_" + std::to_string(b);
    return "b_" + std::to_string(a / 100 + 1000) + "_" + std::to_string(b / 100 + 1000) + "/g_" + std::to_string(a) +
           "_" + std::to_string(b);
}

// ============================================================================
// SWI_Shot_Gather_Info
// ============================================================================

SWI_Shot_Gather_Info::SWI_Shot_Gather_Info(int64_t i) : id(i) {}

// Reports the outcome through `status`. For Short and BadMagic the position is back at the start
// of the record, so the caller can try again or read something else there; after BadVersion it
// stands behind the version.
SWI_Shot_Gather_Info::SWI_Shot_Gather_Info(const std::shared_ptr<Buffer>& buffer, ReadStatus& status)
{
    status = ReadStatus::Short;
    if (!buffer || buffer->remaining() < kOldRecordBytes) return;
    Buffer& b = *buffer;
    const uint64_t start = b.m_position;
    if (b.getInt32() != kMagic) {
        b.m_position = start;
        status = ReadStatus::BadMagic;
        return;
    }
    const int32_t version = b.getInt32();
    if (version != kVersion && version != kOldVersion) {
        status = ReadStatus::BadVersion;
        return;
    }
    // The first length test covered only the old, shorter record; the current one also has x and
    // y.
    if (version == kVersion && b.remaining() < kRecordBytes - 8) {
        b.m_position = start;
        return;
    }
    key_x = b.getInt64();
    key_y = b.getInt64();
    fold = b.getInt64();
    id = b.getInt64();
    min_offset = b.getDouble();
    max_offset = b.getDouble();
    if (version == kVersion) {
        x = b.getDouble();
        y = b.getDouble();
    }
    status = ReadStatus::Ok;
}

void SWI_Shot_Gather_Info::serialize(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) return;
    Buffer& b = *buffer;
    b.putInt32(kMagic);
    b.putInt32(kVersion);
    b.putInt64(key_x);
    b.putInt64(key_y);
    b.putInt64(fold);
    b.putInt64(id);
    b.putDouble(min_offset);
    b.putDouble(max_offset);
    b.putDouble(x);
    b.putDouble(y);
}

// ============================================================================
// SWI_Trace
// ============================================================================

SWI_Trace::SWI_Trace() : fft(std::make_shared<FFT_1D>()) {}

// Takes a private copy of the samples and transforms it. With null input the offset and azimuth
// are already replaced and the old samples stay, but spectrum_ready is false.
void SWI_Trace::set_trace(const std::shared_ptr<Array_Float_1D>& input, double o, double a)
{
    offset = o;
    azimuth = a;
    spectrum_ready = false;
    if (!input) {
        VELMORA_REPORT("null samples");
        return;
    }
    if (samples && samples != input && samples->length == input->length) {
        // Every sample is overwritten: no clearing first.
        copy_bytes(samples->m_data, input->m_data, input->length * sizeof(float));
        // The bytes were written past the array's own methods, so its remembered minimum and
        // maximum no longer fit.
        samples->minmax_stale = true;
    } else if (samples != input) {
        // Cloned, so that window_and_transform() does not zero the caller's data. If the input
        // already is this trace's own array, nothing is copied and only the transform runs again.
        samples = input->clone();
    }
    transform();
}

// Zeroes every sample outside first..last, both ends included, in the stored array itself. A
// second, wider window cannot bring samples back; set_trace() has to supply them again.
void SWI_Trace::window_and_transform(int32_t first, int32_t last)
{
    if (!samples) return;
    // The index is compared as a signed value; otherwise a negative `first` or `last` would turn
    // into a huge unsigned number.
    for (uint64_t i = 0; i < samples->length; ++i)
        if (static_cast<int64_t>(i) < first || static_cast<int64_t>(i) > last) samples->m_data[i] = 0.0f;
    spectrum_ready = false;
    transform();
}

void SWI_Trace::transform()
{
    // Taken before compute(), which may change the size; the comparison below needs the old one.
    const int32_t size = fft->m_fftSize;
    // Both callers have cleared spectrum_ready, so a failed transform leaves it false while `real`
    // and `imag` may still hold the former spectrum.
    if (!fft->compute(samples, 1)) return;
    spectrum_ready = true;
    // The transform reuses its arrays while its length stays the same.
    const uint64_t length = static_cast<uint64_t>(fft->m_fftSize);
    if (size == fft->m_fftSize && real && imag && real->length == length && imag->length == length) return;
    real = fft->array("Real");
    imag = fft->array("Imag");
}

// ============================================================================
// SWI_InitialLayeredModel
// ============================================================================

void SWI_InitialLayeredModel::build(const std::shared_ptr<SWI_PickList>& list)
{
    // Reset first, so an early return leaves n = 0 as the sign that there is no model.
    flag = false;
    n = 0;
    picks.reset();
    if (!list) return;
    // Works on a clone because the sort below changes the order. The caller's list keeps the
    // frequency order that its interpolation needs; the clone no longer has it.
    picks = list->clone();
    auto& p = picks->picks;
    std::stable_sort(p.begin(), p.end(), [](const std::shared_ptr<SWI_Pick>& a, const std::shared_ptr<SWI_Pick>& b) {
        if (a->mode != b->mode) return a->mode < b->mode;
        return a->wavelength < b->wavelength;
    });
    // With fewer than five picks no layers are made, although `picks` already holds the clone.
    if (p.size() < 5) return;
    n = static_cast<int32_t>(p.size());
    // The highest index written below is m, at most n / 2 + 1, so the five extra entries leave
    // room.
    const size_t size = static_cast<size_t>(n) + 5;
    wavelengths.assign(size, 0.0);
    depths.assign(size, 0.0);
    thicknesses.assign(size, 0.0);
    velocities.assign(size, 0.0);
    // Every second pick gives a layer boundary, and the last pick is always included. Seven picks
    // use 0, 2, 4 and 6 (m = 4); eight use 0, 2, 4, 6 and then 7 (m = 5).
    if (n % 2) {
        m = (n + 1) / 2;
        for (int32_t i = 0; i < m; ++i) wavelengths[static_cast<size_t>(i)] = p[static_cast<size_t>(2 * i)]->wavelength;
    } else {
        m = n / 2 + 1;
        for (int32_t i = 0; i < m - 1; ++i)
            wavelengths[static_cast<size_t>(i)] = p[static_cast<size_t>(2 * i)]->wavelength;
        wavelengths[static_cast<size_t>(m - 1)] = p.back()->wavelength;
    }
    depths[0] = 0.0;
    for (int32_t i = 0; i < m; ++i) {
        const size_t u = static_cast<size_t>(i);
        // With a depth_factor of 0.5, wavelengths 10 and 16 give depths 0, 5 and 8 and thicknesses
        // 5 and 3.
        depths[u + 1] = wavelengths[u] * depth_factor;
        thicknesses[u] = depths[u + 1] - depths[u];
    }
    // There is one velocity more than there are thicknesses: entries 0 to m - 1 belong to the
    // layers, entry m to what lies below the last depth.
    velocities[0] = 1.09 * p.front()->velocity;
    velocities[static_cast<size_t>(m)] = 1.09 * p.back()->velocity;
    for (int32_t i = 1; i < m; ++i) {
        const size_t k = static_cast<size_t>(2 * i);
        // Layer i uses the same pick as its wavelength. For an even count the last index runs past
        // the end (i = 4 gives 8 with eight picks), and the last pick is taken instead.
        velocities[static_cast<size_t>(i)] = 1.09 * (k >= p.size() ? p.back() : p[k])->velocity;
    }
}

}  // namespace Tarnwick
