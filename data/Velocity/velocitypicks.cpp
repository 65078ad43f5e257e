/*
 * Keeps picks in lists, lists by name at map locations, and locations in a collection that can be
 * written to and read from one binary record. Reading checks each count against the bytes left
 * before looping on it, and sorts the lists, because sampling expects picks in time order. A list
 * samples itself into its own work array; the collection blends those arrays by distance, and the
 * interpolator caches the blend per map bin. The work arrays are reused, so a sampled list must be
 * consumed before the same list is sampled again.
 */
#include "data/Velocity/velocitypicks.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <cmath>

namespace Tarnwick {

namespace {

const char* kSource = "data/Velocity/velocitypicks";

// Bytes of the smallest location and list records and of a pick.
constexpr uint64_t kLocationBytes = 4 + 4 + 8 + 8 + 4;
// Magic, version, an empty name string and the pick count. The key stored before each list is not
// included, so `load` adds another kStringBytes, which makes 28 bytes per entry.
constexpr uint64_t kListBytes = 4 + 4 + 8 + 4;
// The magic and the length, which is all that an empty string takes.
constexpr uint64_t kStringBytes = 8;
constexpr uint64_t kPickBytes = 16;

// A string record at the cursor, or false when the bytes there are not one.
bool readString(Buffer& b, std::string& text)
{
    // The header is checked through getInt32At at fixed positions, and the string is taken from
    // the cursor only once its length is known to fit.
    if (b.remaining() < kStringBytes) return false;
    const uint64_t at = b.position();
    if (b.getInt32At(at) != Buffer::kStringMagic) return false;
    const int32_t n = b.getInt32At(at + 4);
    // The negative test must come before the cast, which would turn -1 into a huge length. The
    // subtraction cannot wrap, as at least kStringBytes remain here.
    if (n < 0 || static_cast<uint64_t>(n) > b.remaining() - kStringBytes) return false;
    text = b.getStdString();
    return true;
}

// Bin index of a coordinate, kept inside the int range.
int32_t binOf(double v, double size)
{
    const double f = v / size + 0.5;
    // Written as a negated comparison so that NaN lands here too and becomes bin 0. Converting NaN
    // or a value outside the int range to an integer is undefined, hence both limits.
    if (!(f > -2e9)) return std::isnan(f) ? 0 : -2000000000;
    if (f > 2e9) return 2000000000;
    return static_cast<int32_t>(f);
}

}  // namespace

// ---- PickList ---------------------------------------------------------------

PickList::PickList(const std::string& name, float time0, float digi, int32_t count)
    : m_name(name), m_time0(time0), m_digi(digi), m_count(std::max<int32_t>(count, 0))
{
}

namespace {

// Equal times are ordered by value, so the order of a list does not depend on the order in which
// its picks were added.
bool pickBefore(const std::shared_ptr<Pick>& a, const std::shared_ptr<Pick>& b)
{
    return a->time < b->time || (a->time == b->time && a->value < b->value);
}

}  // namespace

void PickList::sort() { std::sort(m_picks.begin(), m_picks.end(), pickBefore); }

void PickList::add_pick(double time, double value, double tolerance)
{
    // The floor makes a pick at the very same time count as near even with a tolerance of 0, so
    // the new pick replaces it.
    const double near = std::max(tolerance, 0.001);
    auto pick = std::make_shared<Pick>(Pick{time, value});
    // One pass: whether a pick lies within the tolerance and whether the
    // list is sorted. A sorted list (the usual case) takes the pick at its
    // place, as a sort would put it; any other list is sorted whole.
    bool anyNear = false, sorted = true;
    for (size_t k = 0; k < m_picks.size(); ++k) {
        anyNear = anyNear || std::fabs(m_picks[k]->time - time) < near;
        if (k > 0 && pickBefore(m_picks[k], m_picks[k - 1])) sorted = false;
    }
    // Erasing keeps the order of the rest, so `sorted` still holds afterwards. Adding time 205
    // with tolerance 10 to 100, 200, 300 drops 200 and leaves 100, 300 for the insertion.
    if (anyNear)
        m_picks.erase(std::remove_if(m_picks.begin(), m_picks.end(),
                                     [&](const std::shared_ptr<Pick>& p) { return std::fabs(p->time - time) < near; }),
                      m_picks.end());
    if (sorted && (m_picks.empty() || !pickBefore(pick, m_picks.back()))) {
        m_picks.push_back(pick);
    } else if (sorted) {
        // upper_bound finds the first pick that belongs after the new one: 205 goes in front of
        // 300.
        m_picks.insert(std::upper_bound(m_picks.begin(), m_picks.end(), pick, pickBefore), pick);
    } else {
        m_picks.push_back(pick);
        sort();
    }
}

std::shared_ptr<Array_Float_1D> PickList::function(float fill)
{
    // Allocated on the first request and reused from then on, so a pointer handed out earlier
    // shows the newest sampling. A later change of m_count would not resize it.
    if (!m_work) m_work = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(m_count));
    // sample_pick_series reads the first and last pick, so an empty list must not reach it.
    if (m_picks.empty()) {
        m_work->fill(fill);
        return m_work;
    }
    sample_pick_series(m_picks, m_time0, m_digi, static_cast<uint64_t>(std::max<int32_t>(m_count, 0)), m_work->m_data);
    // The samples were written straight through m_data, so the array is told that its minimum and
    // maximum are out of date.
    m_work->minmax_stale = true;
    return m_work;
}

// ---- PickLocation ------------------------------------------------------------

PickLocation::PickLocation(double x, double y, float time0, float digi, int32_t count)
    : m_x(x), m_y(y), m_time0(time0), m_digi(digi), m_count(count)
{
}

bool PickLocation::has_pickList(const std::string& name) const
{
    return m_lists.count(name) != 0;
}

std::shared_ptr<PickList> PickLocation::pickList_get(const std::string& name)
{
    // operator[] files a null entry for a missing name, which the next line fills through the
    // reference; a null entry already there is replaced the same way.
    auto& list = m_lists[name];
    if (!list) list = std::make_shared<PickList>(name, m_time0, m_digi, m_count);
    return list;
}

// ---- PickCollection -------------------------------------------------------------

PickCollection::PickCollection(float time0, float digi, int32_t count)
    : m_time0(time0), m_digi(digi), m_count(std::max<int32_t>(count, 0))
{
}

void PickCollection::read(const RootPath& file)
{
    m_locations.clear();
    VelmoraFileSystem& files = VelmoraFileSystem::instance();
    if (!files.file_exists(file)) return;
    auto buffer = files.buffer_read_file(file);
    // `load` reads from the cursor, so the buffer is rewound to its beginning first.
    if (buffer) buffer->m_position = 0;
    load(buffer);
}

void PickCollection::load(const std::shared_ptr<Buffer>& buffer)
{
    m_locations.clear();
    if (!buffer) return;
    Buffer& b = *buffer;
    const int32_t count = head_read(b, kLocationBytes);
    if (count < 0) return;
    for (int32_t n = 0; n < count; ++n) {
        // The size test covers the whole fixed part of the location, so the reads of version, x, y
        // and list count below need no tests of their own.
        const bool magicOk = b.remaining() >= kLocationBytes && b.getInt32() == kLocationMagic;
        if (!magicOk || b.getInt32() != kVersion) {
            m_locations.push_back(std::make_shared<PickLocation>(0.0, 0.0, m_time0, m_digi, m_count));
            VELMORA_REPORT(magicOk ? "Bad version" : "Bad magic");
            return;
        }
        const double x = b.getDouble();
        const double y = b.getDouble();
        auto location = std::make_shared<PickLocation>(x, y, m_time0, m_digi, m_count);
        // Added before its lists are read, so that an error further on keeps the location and the
        // lists completed so far.
        m_locations.push_back(location);
        const int32_t lists = b.getInt32();
        // Dividing the bytes left gives the largest possible count: with 100 bytes left, at 28 per
        // entry, 3 lists pass and 4 are refused.
        if (lists < 0 || static_cast<uint64_t>(lists) > b.remaining() / (kStringBytes + kListBytes)) {
            VELMORA_REPORT("Bad list count " + std::to_string(lists));
            return;
        }
        for (int32_t l = 0; l < lists; ++l) {
            std::string key;
            std::string name;
            // The order matters: the key is read first, then the room for the smallest list record
            // is checked, then its magic is read.
            if (!readString(b, key) || b.remaining() < kListBytes || b.getInt32() != kListMagic) {
                VELMORA_REPORT("Bad magic");
                return;
            }
            if (b.getInt32() != kVersion) {
                VELMORA_REPORT("Bad version");
                return;
            }
            if (!readString(b, name) || b.remaining() < 4) {
                VELMORA_REPORT("Bad pick list name in location " + std::to_string(n));
                return;
            }
            const int32_t picks = b.getInt32();
            // Once the count fits in the bytes left, the loop below can read two doubles per pick
            // without further checks.
            if (picks < 0 || static_cast<uint64_t>(picks) > b.remaining() / kPickBytes) {
                VELMORA_REPORT("Bad pick count " + std::to_string(picks));
                return;
            }
            auto list = std::make_shared<PickList>(name, m_time0, m_digi, m_count);
            for (int32_t k = 0; k < picks; ++k) {
                const double time = b.getDouble();
                const double value = b.getDouble();
                list->m_picks.push_back(std::make_shared<Pick>(Pick{time, value}));
            }
            // Times may be out of order in the record, for instance after they were edited in
            // place, while sampling walks neighbouring picks in time order.
            if (list->m_picks.size() >= 2) list->sort();
            // Filed only when fully read, so a broken list leaves no partial entry. A repeated key
            // replaces the earlier list; the list's own name may differ from its key.
            location->m_lists[key] = list;
        }
    }
}

std::shared_ptr<PickLocation> PickCollection::location_get(double x, double y, double maxDistance)
{
    double best = maxDistance;
    std::shared_ptr<PickLocation> found;
    for (const auto& location : m_locations) {
        const double dx = x - location->m_x;
        const double dy = y - location->m_y;
        // The small term keeps the distance at 1e-5 or more, so a `maxDistance` of 0 matches
        // nothing, not even a location at the same point, and a new one is appended.
        const double d = std::sqrt(dx * dx + dy * dy + 1e-10);
        // Strictly less, so of equally near locations the first in the collection wins.
        if (d < best) {
            best = d;
            found = location;
        }
    }
    if (found) return found;
    found = std::make_shared<PickLocation>(x, y, m_time0, m_digi, m_count);
    m_locations.push_back(found);
    return found;
}

std::shared_ptr<Array_Float_1D> PickCollection::averaged_function(const std::string& name, double x, double y)
{
    const auto n = static_cast<uint64_t>(m_count);
    // The array may be longer than asked for, down to kMinLength; comparing with n alone would
    // allocate anew on each call for small counts.
    if (!m_work || m_work->length != std::max(n, Array_Float_1D::kMinLength))
        m_work = std::make_shared<Array_Float_1D>(n);
    m_work->fill(0.0f);
    double weights = 1e-40;
    bool any = false;
    for (const auto& location : m_locations) {
        const auto it = location->m_lists.find(name);
        // A list without picks would sample to zeros and pull the mean down, so it gets no weight.
        if (it == location->m_lists.end() || !it->second || it->second->m_picks.empty()) continue;
        const double dx = x - location->m_x;
        const double dy = y - location->m_y;
        // The 100 keeps the weight finite at the location itself. Distance 0 weighs 10000 and
        // distance 100 about 99, so values of 2000 and 3000 there blend to about 2010.
        const float w = static_cast<float>(1e6 / (dx * dx + dy * dy + 100.0));
        const auto f = it->second->function(0.0f);
        for (int32_t i = 0; i < m_count; ++i) m_work->m_data[i] += w * f->m_data[i];
        weights += w;
        any = true;
    }
    if (any) {
        const float scale = 1.0f / static_cast<float>(weights);
        for (int32_t i = 0; i < m_count; ++i) m_work->m_data[i] *= scale;
    }
    m_work->minmax_stale = true;
    // A copy, because the next call overwrites m_work while the interpolator keeps its results.
    return m_work->clone();
}

// ---- Pick_Interpolator -----------------------------------------------------------

Pick_Interpolator::Pick_Interpolator(const std::string& name, double binSize,
                                     const std::shared_ptr<PickCollection>& collection)
    : m_name(name), m_collection(collection), m_binSize(binSize >= 200.0 ? binSize : 200.0)
{
}

std::shared_ptr<Array_Float_1D> Pick_Interpolator::function_at(double x, double y)
{
    const std::pair<int32_t, int32_t> key{binOf(x, m_binSize), binOf(y, m_binSize)};
    // operator[] adds a null entry for a new bin, and the reference lets the result be stored in
    // place. A filled entry is not computed again, so later pick edits do not show in it.
    auto& cached = m_cache[key];
    if (!cached) {
        // Evaluated at the bin's centre, not at (x, y), so the result does not depend on which
        // position asked first: x = 450 with bins of 200 falls in bin 2 and uses 400.
        if (m_collection)
            cached = m_collection->averaged_function(m_name, key.first * m_binSize, key.second * m_binSize);
        else
            cached = std::make_shared<Array_Float_1D>(1);
    }
    return cached;
}

// ---- editing and writing -----------------------------------------------------------

bool PickList::remove_nearest(double time, double tolerance)
{
    // Starting from the tolerance makes it an exclusive limit, and `found` stays at the end when
    // no pick is closer.
    double best = tolerance;
    auto found = m_picks.end();
    for (auto it = m_picks.begin(); it != m_picks.end(); ++it) {
        const double d = std::fabs((*it)->time - time);
        if (d < best) {
            best = d;
            found = it;
        }
    }
    if (found == m_picks.end()) return false;
    m_picks.erase(found);
    return true;
}

void PickList::remove_near(double time, double tolerance)
{
    // Each pass erases one pick, so the loop ends. Unlike `add_pick` there is no floor on the
    // tolerance: 0 removes nothing.
    while (remove_nearest(time, tolerance)) {
    }
}

std::shared_ptr<Pick> PickList::pick_at(int32_t index)
{
    if (index >= 0 && static_cast<size_t>(index) < m_picks.size()) return m_picks[static_cast<size_t>(index)];
    VELMORA_REPORT("Bad index");
    // This pick belongs to no list, so changes made to it are lost.
    return std::make_shared<Pick>();
}

void PickList::serialize(Buffer& b) const
{
    // The order of these fields is what `load` expects; a change here needs the same change there,
    // and in kListBytes if the fixed part grows.
    b.putInt32(PickCollection::kListMagic);
    b.putInt32(PickCollection::kVersion);
    b.putStdString(m_name);
    b.putInt32(static_cast<int32_t>(m_picks.size()));
    for (const auto& p : m_picks) {
        b.putDouble(p->time);
        b.putDouble(p->value);
    }
}

void PickLocation::serialize(Buffer& b) const
{
    b.putInt32(PickCollection::kLocationMagic);
    b.putInt32(PickCollection::kVersion);
    b.putDouble(m_x);
    b.putDouble(m_y);
    b.putInt32(static_cast<int32_t>(m_lists.size()));
    for (const auto& [key, list] : m_lists) {
        b.putStdString(key);
        if (list) {
            list->serialize(b);
        } else {
            // The list count already includes this key, so a null entry is written as an empty
            // list to keep the record in step.
            PickList(key, m_time0, m_digi, m_count).serialize(b);
        }
    }
}

void PickCollection::serialize(Buffer& b) const
{
    head_write(b, m_locations.size());
    for (const auto& location : m_locations) location->serialize(b);
}

void PickCollection::head_write(Buffer& b, size_t locations)
{
    b.putInt32(kMagic);
    b.putInt32(kVersion);
    b.putInt32(static_cast<int32_t>(locations));
}

int32_t PickCollection::head_read(Buffer& b, uint64_t locationBytes)
{
    // The 12 bytes are the three integers that `head_write` puts down.
    if (b.remaining() < 12 || b.getInt32() != kMagic) {
        VELMORA_REPORT("Bad magic");
        return -1;
    }
    if (b.getInt32() != kVersion) {
        VELMORA_REPORT("Bad version");
        return -1;
    }
    const int32_t count = b.getInt32();
    // Divides rather than multiplying the count, so a huge count cannot overflow the test.
    // `locationBytes` must not be 0.
    if (count < 0 || static_cast<uint64_t>(count) > b.remaining() / locationBytes) {
        VELMORA_REPORT("Bad location count " + std::to_string(count));
        return -1;
    }
    return count;
}

bool PickCollection::save(const RootPath& file, bool report) const
{
    auto buffer = std::make_shared<Buffer>(1000);
    serialize(*buffer);
    VelmoraFileSystem& files = VelmoraFileSystem::instance();
    return report ? files.buffer_save_file(file, buffer, false) : files.buffer_save_file_quiet(file, buffer, false);
}

std::shared_ptr<PickLocation> PickCollection::location_at(int32_t index)
{
    if (index >= 0 && static_cast<size_t>(index) < m_locations.size()) return m_locations[static_cast<size_t>(index)];
    VELMORA_REPORT("bad index");
    return std::make_shared<PickLocation>(0.0, 0.0, m_time0, m_digi, m_count);
}

void PickCollection::remove_empty_locations()
{
    // Runs from the back, since an erase moves only the later elements, which were already looked
    // at. A location whose lists exist but hold no picks stays.
    for (size_t i = m_locations.size(); i-- > 0;)
        if (m_locations[i]->m_lists.empty()) m_locations.erase(m_locations.begin() + static_cast<std::ptrdiff_t>(i));
}

// One shift for all picks leaves their order within a list as it was.
void PickCollection::shift_all_times(float shift)
{
    for (const auto& location : m_locations)
        for (const auto& entry : location->m_lists)
            if (entry.second)
                for (const auto& p : entry.second->m_picks) p->time += shift;
}

}  // namespace Tarnwick
