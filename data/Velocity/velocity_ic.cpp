/*
 * Keeps named series of time and value picks at inline and crossline bins, stores them as binary
 * records, and turns them into sampled functions and time slices. A collection holds locations, a
 * location holds lists by name, and a list holds its picks in time order, which both interpolation
 * and sampling build on. Reading and writing run down the same three levels, so the field order in
 * each serialize must match its reader. Cloning goes through the same records and therefore
 * carries over only what is written. The collection's mutex is recursive because locked methods
 * call one another, and m_current marks the location that selection and current_function work on.
 */
#include "data/Velocity/velocity_ic.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <set>

namespace Tarnwick {

namespace {

const char* kSource = "data/Velocity/velocity_ic";

// Bytes of the smallest location and list records, of a string record and
// of a pick.
constexpr uint64_t kLocationBytes = 4 * 5;
// Magic, version, an empty name and the pick count. The readers divide the bytes left by such
// minimum sizes, so that a damaged count is turned down before anything is reserved or looped
// over.
constexpr uint64_t kListBytes = 4 + 4 + 8 + 4;
constexpr uint64_t kStringBytes = 8;
constexpr uint64_t kPickBytes = 16;

// A string record at the cursor, or false when the bytes there are not one.
bool readString(Buffer& b, std::string& text)
{
    // Must come first: it keeps the subtraction in the length check below from wrapping around.
    if (b.remaining() < kStringBytes) return false;
    const uint64_t at = b.position();
    // The magic and length are looked at without moving the cursor, so a false from this function
    // leaves the buffer where it was.
    if (b.getInt32At(at) != Buffer::kStringMagic) return false;
    const int32_t n = b.getInt32At(at + 4);
    if (n < 0 || static_cast<uint64_t>(n) > b.remaining() - kStringBytes) return false;
    text = b.getStdString();
    return true;
}

using Series = std::vector<std::shared_ptr<VIC_Pick>>;

// Passes swapping neighbours whose earlier time is strictly greater, so
// equal times keep their order.
void sortSeries(Series& picks)
{
    if (picks.size() < 2) return;
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (size_t j = 1; j < picks.size(); ++j) {
            if (picks[j - 1]->time > picks[j]->time) {
                std::swap(picks[j - 1], picks[j]);
                swapped = true;
            }
        }
    }
}

// Erases at most one pick, the closest one strictly nearer than the tolerance; on a tie the
// earlier one goes. A tolerance of 0 or less removes nothing.
bool removeNearest(Series& picks, double time, double tolerance)
{
    double best = tolerance;
    auto found = picks.end();
    for (auto it = picks.begin(); it != picks.end(); ++it) {
        const double d = std::fabs((*it)->time - time);
        if (d < best) {
            best = d;
            found = it;
        }
    }
    if (found == picks.end()) return false;
    picks.erase(found);
    return true;
}

void addReplacing(Series& picks, double time, double value, double tolerance)
{
    // The floor lets a pick added again at the same time replace the old one even with a tolerance
    // of 0.
    const double near = std::max(tolerance, 0.001);
    // Each round erases one pick, so the loop ends. With picks at 100, 110 and 130, adding 105
    // with tolerance 20 removes the first two, 5 away each, and keeps 130, which is 25 away.
    while (removeNearest(picks, time, near)) {
    }
    picks.push_back(std::make_shared<VIC_Pick>(VIC_Pick{time, value}));
    sortSeries(picks);
}

// Samples the series into the caller's cached array and returns that same array, so a later call
// with the same count overwrites what an earlier caller still holds. The fill value is used only
// when there are no picks.
std::shared_ptr<Array_Float_1D> sampleSeries(const Series& picks, std::shared_ptr<Array_Float_1D>& array, float fill,
                                             float time0, float digi, int32_t count)
{
    const uint64_t n = static_cast<uint64_t>(std::max<int32_t>(count, 0));
    // An array is never shorter than kMinLength; comparing with the bare count would make a new
    // array on each call for small counts.
    if (!array || array->length != std::max(n, Array_Float_1D::kMinLength))
        array = std::make_shared<Array_Float_1D>(n);
    array->minmax_stale = true;
    if (picks.empty()) {
        for (uint64_t k = 0; k < n; ++k) array->m_data[k] = fill;
        return array;
    }
    sample_pick_series(picks, time0, digi, n, array->m_data);
    return array;
}

double distanceOf(int32_t i, int32_t c, const VIC_PickLocation& location)
{
    const double di = static_cast<double>(i) - location.m_inline;
    const double dc = static_cast<double>(c) - location.m_crossline;
    // The small term keeps the distance above 0: the same bin gives 0.00001 and a direct neighbour
    // slightly more than 1. A limit of 1 therefore matches the exact bin only, and a limit of 0
    // matches nothing.
    return std::sqrt(dc * dc + di * di + 1e-10);
}

}  // namespace

// ---- VIC_PickList -------------------------------------------------------------

VIC_PickList::VIC_PickList(const std::string& name) : m_name(name) {}

std::shared_ptr<VIC_PickList> VIC_PickList::create(const std::string& name)
{
    return std::make_shared<VIC_PickList>(name);
}

// A deep copy through the record format: the name and the picks come along, the working series and
// the sampled arrays do not.
std::shared_ptr<VIC_PickList> VIC_PickList::clone() const
{
    Buffer buffer(1000);
    serialize(buffer);
    // Writing leaves the cursor at the end, so it has to go back before the read.
    buffer.m_position = 0;
    auto copy = std::make_shared<VIC_PickList>();
    copy->deserialize(buffer);
    return copy;
}

void VIC_PickList::pick_add(double time, double value, double tolerance)
{
    addReplacing(m_picks, time, value, tolerance);
}

bool VIC_PickList::pick_remove_nearest(double time, double tolerance)
{
    return removeNearest(m_picks, time, tolerance);
}

// A valid index gives the list's own pick, so changing its time calls for sort() afterwards. A bad
// index gives a new pick that belongs to no list, and changes to it are lost.
std::shared_ptr<VIC_Pick> VIC_PickList::pick_at(int32_t index)
{
    if (index >= 0 && static_cast<size_t>(index) < m_picks.size()) return m_picks[static_cast<size_t>(index)];
    VELMORA_REPORT("Bad index");
    return std::make_shared<VIC_Pick>();
}

void VIC_PickList::sort()
{
    sortSeries(m_picks);
}

void VIC_PickList::working_reset()
{
    m_working.clear();
    m_working.reserve(m_picks.size());
    // Copies the picks themselves, not the pointers, so edits to the working series leave m_picks
    // untouched.
    for (const auto& p : m_picks) m_working.push_back(std::make_shared<VIC_Pick>(*p));
    sortSeries(m_working);
}

// Starts from m_picks again each time, so only the latest trial pick is present and earlier
// working edits are dropped.
void VIC_PickList::working_add(double time, double value, double tolerance)
{
    working_reset();
    addReplacing(m_working, time, value, tolerance);
}

bool VIC_PickList::working_remove_nearest(double time, double tolerance)
{
    return removeNearest(m_working, time, tolerance);
}

void VIC_PickList::working_sort()
{
    sortSeries(m_working);
}

std::shared_ptr<Array_Float_1D> VIC_PickList::sample(float fill, float time0, float digi, int32_t count)
{
    return sampleSeries(m_picks, m_sampled, fill, time0, digi, count);
}

std::shared_ptr<Array_Float_1D> VIC_PickList::sample_working(float fill, float time0, float digi, int32_t count)
{
    // An empty working series counts as not yet made, so it is filled from m_picks even if
    // working_remove_nearest has just taken its last pick.
    if (m_working.empty()) working_reset();
    return sampleSeries(m_working, m_workingSampled, fill, time0, digi, count);
}

// Linear between neighbouring picks and constant beyond both ends. Picks (100, 1500) and (200,
// 1700) give 1600 at time 150, 1500 at 50 and 1700 at 300. The picks must be in time order.
double VIC_PickList::value_at(double time) const
{
    if (m_picks.empty()) {
        VELMORA_REPORT("no picks");
        return 0.0;
    }
    const size_t n = m_picks.size();
    // Values pass through float first, so the result carries single precision even though it is a
    // double.
    auto valueOf = [&](size_t j) { return static_cast<double>(static_cast<float>(m_picks[j]->value)); };
    if (time <= m_picks.front()->time) return valueOf(0);
    if (time >= m_picks.back()->time) return valueOf(n - 1);
    for (size_t j = 1; j < n; ++j) {
        const double t0 = m_picks[j - 1]->time;
        const double t1 = m_picks[j]->time;
        if (t0 <= time && time <= t1) {
            // Guards the division below. In a sorted series the first pair that reaches the time
            // starts strictly before it, so t1 > t0 holds there.
            if (!(t1 > t0)) return valueOf(j);
            return valueOf(j - 1) + (valueOf(j) - valueOf(j - 1)) * (time - t0) / (t1 - t0);
        }
    }
    // A time that is not a number fails all the comparisons above and ends here; time_slice turns
    // such times away beforehand.
    VELMORA_REPORT("Login error");
    return 0.0;
}

void VIC_PickList::serialize(Buffer& b) const
{
    b.putInt32(VIC_PickCollection::kListMagic);
    b.putInt32(VIC_PickCollection::kVersion);
    b.putStdString(m_name);
    b.putInt32(static_cast<int32_t>(m_picks.size()));
    for (const auto& p : m_picks) {
        b.putDouble(p->time);
        b.putDouble(p->value);
    }
}

// The name and picks are set only after the header, name and count have passed, so a false leaves
// the list empty. The cursor then stands somewhere inside the record, and the caller has to stop
// reading.
bool VIC_PickList::deserialize(Buffer& b)
{
    m_name.clear();
    m_picks.clear();
    if (b.remaining() < kListBytes || b.getInt32() != VIC_PickCollection::kListMagic) {
        VELMORA_REPORT("Bad magic");
        return false;
    }
    if (b.getInt32() != VIC_PickCollection::kVersion) {
        VELMORA_REPORT("Bad version");
        return false;
    }
    std::string name;
    if (!readString(b, name) || b.remaining() < 4) {
        VELMORA_REPORT("Bad pick list name");
        return false;
    }
    const int32_t k = b.getInt32();
    // Dividing avoids an overflow that multiplying the count could cause. With 40 bytes left, 40 /
    // 16 = 2, so a count of 3 is refused.
    if (k < 0 || static_cast<uint64_t>(k) > b.remaining() / kPickBytes) {
        VELMORA_REPORT("Bad pick count " + std::to_string(k));
        return false;
    }
    m_name = name;
    m_picks.reserve(static_cast<size_t>(k));
    for (int32_t i = 0; i < k; ++i) {
        const double time = b.getDouble();
        const double value = b.getDouble();
        m_picks.push_back(std::make_shared<VIC_Pick>(VIC_Pick{time, value}));
    }
    // Records may hold picks in any order, while value_at needs them ascending.
    sortSeries(m_picks);
    return true;
}

// ---- VIC_PickLocation ------------------------------------------------------------

VIC_PickLocation::VIC_PickLocation(int32_t inlineNumber, int32_t crosslineNumber)
    : m_inline(inlineNumber), m_crossline(crosslineNumber)
{
}

std::shared_ptr<VIC_PickLocation> VIC_PickLocation::create(int32_t inlineNumber, int32_t crosslineNumber)
{
    return std::make_shared<VIC_PickLocation>(inlineNumber, crosslineNumber);
}

// Also true for a list without picks; pick_count tells whether there is anything in it.
bool VIC_PickLocation::has_list(const std::string& name) const
{
    return m_lists.count(name) != 0;
}

// Never returns null: a missing or null entry is filled with a new empty list. Asking for a list
// therefore adds it to the location, which then no longer counts as empty in
// locations_remove_empty.
std::shared_ptr<VIC_PickList> VIC_PickLocation::list_get(const std::string& name)
{
    auto& list = m_lists[name];
    if (!list) list = VIC_PickList::create(name);
    return list;
}

int32_t VIC_PickLocation::pick_count(const std::string& name) const
{
    const auto it = m_lists.find(name);
    if (it == m_lists.end() || !it->second) return 0;
    return static_cast<int32_t>(it->second->m_picks.size());
}

void VIC_PickLocation::serialize(Buffer& b) const
{
    b.putInt32(VIC_PickCollection::kLocationMagic);
    b.putInt32(VIC_PickCollection::kVersion);
    b.putInt32(m_inline);
    b.putInt32(m_crossline);
    b.putInt32(static_cast<int32_t>(m_lists.size()));
    for (const auto& [key, list] : m_lists) {
        b.putStdString(key);
        if (list)
            list->serialize(b);
        else
            VIC_PickList(key).serialize(b);
    }
}

// ---- VIC_PickCollection: record ----------------------------------------------------

VIC_PickCollection::VIC_PickCollection() = default;

VIC_PickCollection::VIC_PickCollection(const std::shared_ptr<Buffer>& buffer)
{
    deserialize(buffer);
    if (!m_locations.empty()) m_current = m_locations.front();
}

// Replaces the contents with what the buffer holds. Locations read before a damaged one are kept,
// and m_current is left null for the constructor or location_current to set.
void VIC_PickCollection::deserialize(const std::shared_ptr<Buffer>& buffer)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_locations.clear();
    m_current.reset();
    if (!buffer) return;
    Buffer& b = *buffer;
    const int32_t n = PickCollection::head_read(b, kLocationBytes);
    if (n < 0) return;
    for (int32_t l = 0; l < n; ++l) {
        // A rejected location stays, at (0, 0) without lists, and ends the
        // reading: the bytes after it cannot be trusted.
        auto rejected = [&](const std::string& message) {
            m_locations.push_back(VIC_PickLocation::create(0, 0));
            if (!message.empty()) VELMORA_REPORT(message);  // the list reader reports its own
        };
        // The size check covers all five integers of the location header, so the reads below need
        // no checks of their own.
        const bool magicOk = b.remaining() >= kLocationBytes && b.getInt32() == kLocationMagic;
        if (!magicOk) return rejected("Bad magic");
        if (b.getInt32() != kVersion) return rejected("Bad version");
        const int32_t inlineNumber = b.getInt32();
        const int32_t crosslineNumber = b.getInt32();
        const int32_t m = b.getInt32();
        // A list takes at least 8 bytes for its key and 20 for its own record. With 200 bytes
        // left, 200 / 28 = 7, so a count of 10 is refused.
        if (m < 0 || static_cast<uint64_t>(m) > b.remaining() / (kStringBytes + kListBytes))
            return rejected("Bad list count " + std::to_string(m));
        auto location = VIC_PickLocation::create(inlineNumber, crosslineNumber);
        for (int32_t e = 0; e < m; ++e) {
            std::string key;
            if (!readString(b, key)) return rejected("Bad pick list key");
            auto list = std::make_shared<VIC_PickList>();
            if (!list->deserialize(b)) return rejected(std::string());
            location->m_lists[key] = list;
        }
        // Added only once all its lists have been read; a failure halfway drops the lists already
        // read for this location.
        m_locations.push_back(location);
    }
}

void VIC_PickCollection::serialize(Buffer& b) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    PickCollection::head_write(b, m_locations.size());
    for (const auto& location : m_locations) location->serialize(b);
}

// The copy shares no locations or picks with this collection. Its current location is the first
// one, whichever is current here.
std::shared_ptr<VIC_PickCollection> VIC_PickCollection::clone() const
{
    auto buffer = std::make_shared<Buffer>(1000);
    serialize(*buffer);
    buffer->m_position = 0;
    return std::make_shared<VIC_PickCollection>(buffer);
}

bool VIC_PickCollection::save(const RootPath& file, bool report) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The buffer is kept between saves for reuse. The lock is held until the file call returns, so
    // another save can't reset the buffer meanwhile.
    if (m_saveBuffer) m_saveBuffer->reset(1000);
    else m_saveBuffer = std::make_shared<Buffer>(1000);
    serialize(*m_saveBuffer);
    VelmoraFileSystem& files = VelmoraFileSystem::instance();
    return report ? files.buffer_save_file(file, m_saveBuffer, false)
                  : files.buffer_save_file_quiet(file, m_saveBuffer, false);
}

void VIC_PickCollection::load(const RootPath& file)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Cleared before the file is looked for, so a missing or unreadable file leaves an empty
    // collection and not the old picks.
    m_locations.clear();
    m_current.reset();
    VelmoraFileSystem& files = VelmoraFileSystem::instance();
    if (!files.file_exists(file)) return;
    auto buffer = files.buffer_read_file(file);
    if (buffer) buffer->m_position = 0;
    deserialize(buffer);
}

// ---- VIC_PickCollection: locations --------------------------------------------------

std::shared_ptr<VIC_PickLocation> VIC_PickCollection::location_get(int32_t inlineNumber, int32_t crosslineNumber,
                                                                   int32_t maxDistance)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::shared_ptr<VIC_PickLocation> result;
    double best = maxDistance;
    std::shared_ptr<VIC_PickLocation> picked;
    double pickedDistance = 1e40;
    for (const auto& location : m_locations) {
        const double d = distanceOf(inlineNumber, crosslineNumber, *location);
        if (d < pickedDistance && location->pick_count("MaxOffset") > 0) {
            picked = location;
            pickedDistance = d;
        }
        if (d < best) {
            best = d;
            result = location;
        }
    }
    if (!result) {
        std::cout << "VIC_PickCollection::location_get new location inline = " << inlineNumber
                  << " crossline = " << crosslineNumber << " nearest picked distance = " << pickedDistance
                  << " max distance = " << maxDistance << std::endl;
        result = VIC_PickLocation::create(inlineNumber, crosslineNumber);
        m_locations.push_back(result);
        if (picked) {
            auto source = picked->list_get("MaxOffset");
            auto target = result->list_get("MaxOffset");
            for (const auto& p : source->m_picks) {
                std::cout << "VIC_PickCollection::location_get MaxOffset time = " << p->time
                          << " value = " << p->value << std::endl;
                // The tolerance thins the copy: of source picks at 100 and 110 only 110 stays, as
                // adding it removes the pick 10 away.
                target->pick_add(p->time, p->value, 20.0);
            }
        }
    }
    // Fills only an empty selection; location_select is what changes an existing one.
    if (!m_current) m_current = result;
    return result;
}

std::shared_ptr<VIC_PickLocation> VIC_PickCollection::location_select(int32_t inlineNumber, int32_t crosslineNumber,
                                                                      int32_t maxDistance)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_current = location_get(inlineNumber, crosslineNumber, maxDistance);
    return m_current;
}

std::shared_ptr<VIC_PickLocation> VIC_PickCollection::location_select_nearest_picked(int32_t inlineNumber,
                                                                                     int32_t crosslineNumber)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::shared_ptr<VIC_PickLocation> found;
    int64_t best = 1000000000;
    for (const auto& location : m_locations) {
        if (location->pick_count("Velocity") <= 0) continue;
        // Adds the inline and crossline steps, so 3 and 4 apart counts as 7, where location_get
        // would see 5. Widening to 64 bits first keeps the differences from overflowing.
        const int64_t d = std::llabs(int64_t(location->m_inline) - inlineNumber) +
                          std::llabs(int64_t(location->m_crossline) - crosslineNumber);
        if (d < best) {
            best = d;
            found = location;
        }
    }
    // The limit of 1 accepts only a location at this very bin; otherwise a new one is created
    // there.
    if (!found) found = location_get(inlineNumber, crosslineNumber, 1);
    m_current = found;
    return found;
}

std::shared_ptr<VIC_PickLocation> VIC_PickCollection::location_current()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_current && !m_locations.empty()) m_current = m_locations.front();
    // Null only when the collection has no locations.
    return m_current;
}

std::shared_ptr<VIC_PickLocation> VIC_PickCollection::location_at(int32_t index)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (index >= 0 && static_cast<size_t>(index) < m_locations.size()) return m_locations[static_cast<size_t>(index)];
    VELMORA_REPORT("bad index");
    // This location is not part of the collection, so picks added to it are lost.
    return VIC_PickLocation::create(0, 0);
}

// Has no distance limit: the nearest location goes, however far away it lies.
void VIC_PickCollection::location_remove_nearest(int32_t inlineNumber, int32_t crosslineNumber)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_locations.empty()) return;
    size_t found = 0;
    double best = distanceOf(inlineNumber, crosslineNumber, *m_locations[0]);
    for (size_t k = 1; k < m_locations.size(); ++k) {
        const double d = distanceOf(inlineNumber, crosslineNumber, *m_locations[k]);
        if (d < best) {
            best = d;
            found = k;
        }
    }
    const auto removed = m_locations[found];
    m_locations.erase(m_locations.begin() + static_cast<std::ptrdiff_t>(found));
    // Compared by bin and not by pointer, so a current location sharing the removed one's bin also
    // gives way to the first remaining one.
    if (m_current && m_current->m_inline == removed->m_inline && m_current->m_crossline == removed->m_crossline)
        m_current = m_locations.empty() ? nullptr : m_locations.front();
}

void VIC_PickCollection::locations_remove_empty()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Runs from the back so that erasing doesn't shift the indices still to be visited. Only
    // locations without any list go; one with empty lists stays.
    for (size_t k = m_locations.size(); k-- > 0;)
        if (m_locations[k]->m_lists.empty()) m_locations.erase(m_locations.begin() + static_cast<std::ptrdiff_t>(k));
    if (!m_current) return;
    const bool kept = std::any_of(m_locations.begin(), m_locations.end(), [&](const auto& location) {
        return location->m_inline == m_current->m_inline && location->m_crossline == m_current->m_crossline;
    });
    if (!kept) m_current.reset();
}

// Goes further than locations_remove_empty: a location whose lists hold no picks is removed too.
// The current location is checked by pointer here, so another location at the same bin does not
// save it.
void VIC_PickCollection::locations_remove_unpicked()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto unpicked = [](const std::shared_ptr<VIC_PickLocation>& location) {
        if (!location) return true;
        for (const auto& entry : location->m_lists)
            if (entry.second && !entry.second->m_picks.empty()) return false;
        return true;
    };
    m_locations.erase(std::remove_if(m_locations.begin(), m_locations.end(), unpicked), m_locations.end());
    if (m_current && std::find(m_locations.begin(), m_locations.end(), m_current) == m_locations.end())
        m_current.reset();
}

void VIC_PickCollection::list_clear_all(const std::string& name)
{
    // list_get creates the list where it is missing, so afterwards each location has one of this
    // name, even if it had no lists before.
    for (const auto& location : m_locations) location->list_get(name)->m_picks.clear();
}

int32_t VIC_PickCollection::pick_count(const std::string& name) const
{
    int64_t total = 0;
    for (const auto& location : m_locations) total += location->pick_count(name);
    // Summed in 64 bits and capped, so a huge total can't turn negative.
    return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

std::vector<std::string> VIC_PickCollection::list_names() const
{
    // The set sorts and drops repeats: lists named MaxOffset and Velocity give Eta, MaxOffset,
    // Velocity. Eta and Velocity are there even without picks.
    std::set<std::string> names{"Eta", "Velocity"};
    for (const auto& location : m_locations)
        for (const auto& entry : location->m_lists) names.insert(entry.first);
    return std::vector<std::string>(names.begin(), names.end());
}

// ---- VIC_PickCollection: functions -------------------------------------------------------

void VIC_PickCollection::prepareWork(int32_t count)
{
    const uint64_t n = static_cast<uint64_t>(std::max<int32_t>(count, 0));
    if (!m_work || m_work->length != std::max(n, Array_Float_1D::kMinLength))
        m_work = std::make_shared<Array_Float_1D>(n);
    m_work->fill(0.0f);
}

std::shared_ptr<Array_Float_1D> VIC_PickCollection::averaged(const std::string& name, int32_t inlineNumber,
                                                             int32_t crosslineNumber, float time0, float digi,
                                                             int32_t count, bool others)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    prepareWork(count);
    const int32_t n = std::max<int32_t>(count, 0);
    // Without a current location both are -9991911, so nothing is skipped unless a location has
    // that very bin.
    const int32_t skipInline = m_current ? m_current->m_inline : -9991911;
    const int32_t skipCrossline = m_current ? m_current->m_crossline : -9991911;
    double weights = 1e-40;
    bool any = false;
    for (const auto& location : m_locations) {
        if (location->pick_count(name) <= 0) continue;
        if (others && location->m_inline == skipInline && location->m_crossline == skipCrossline) continue;
        const int64_t di = int64_t(inlineNumber) - location->m_inline;
        const int64_t dc = int64_t(crosslineNumber) - location->m_crossline;
        // Weight 100 at the same bin and 10 at a distance of 3. Values 1500 and 1800 there average
        // to (150000 + 18000) / 110, about 1527.
        const float w = static_cast<float>(100.0 / (static_cast<double>(di * di + dc * dc) + 1.0));
        // This is the list's own cached array, so it is added up before anything samples that list
        // again. The pick count check above ensures the entry exists.
        const auto f = location->m_lists[name]->sample(0.0f, time0, digi, count);
        for (int32_t k = 0; k < n; ++k) m_work->m_data[k] += w * f->m_data[k];
        weights += w;
        any = true;
    }
    m_work->minmax_stale = true;
    if (any) {
        const float scale = 1.0f / static_cast<float>(weights);
        for (int32_t k = 0; k < n; ++k) m_work->m_data[k] *= scale;
        // Callers get a copy because m_work is overwritten by the next call.
        return m_work->clone();
    }
    // With no picks to average, the variant without the current location returns null and the
    // plain one a constant function, so only the former needs a null check.
    if (others) return nullptr;
    auto result = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(n));
    result->fill(name == "Velocity" ? 10000.0f : 0.0f);
    return result;
}

std::shared_ptr<Array_Float_1D> VIC_PickCollection::averaged_function(const std::string& name, int32_t inlineNumber,
                                                                      int32_t crosslineNumber, float time0,
                                                                      float digi, int32_t count)
{
    return averaged(name, inlineNumber, crosslineNumber, time0, digi, count, false);
}

std::shared_ptr<Array_Float_1D> VIC_PickCollection::averaged_function_others(const std::string& name,
                                                                             int32_t inlineNumber,
                                                                             int32_t crosslineNumber, float time0,
                                                                             float digi, int32_t count)
{
    return averaged(name, inlineNumber, crosslineNumber, time0, digi, count, true);
}

std::shared_ptr<Array_Float_1D> VIC_PickCollection::current_function(const std::string& name, float time0,
                                                                     float digi, int32_t count)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    prepareWork(count);
    // Null means there is no current location or it has no picks under this name; there is no
    // constant fallback as in averaged.
    if (!m_current || m_current->pick_count(name) <= 0) return nullptr;
    const auto f = m_current->m_lists[name]->sample(0.0f, time0, digi, count);
    const int32_t n = std::max<int32_t>(count, 0);
    for (int32_t k = 0; k < n; ++k) m_work->m_data[k] = f->m_data[k];
    m_work->minmax_stale = true;
    return m_work->clone();
}

std::shared_ptr<Array_Float_2D> VIC_PickCollection::time_slice(const std::string& name, double time,
                                                               int32_t firstInline, int32_t lastInline,
                                                               int32_t firstCrossline, int32_t lastCrossline)
{
    const int32_t rows = std::max<int32_t>(lastInline - firstInline + 1, 1);
    // A reversed range still gives one column, which keeps the grid from having a zero or negative
    // size.
    const int32_t columns = std::max<int32_t>(lastCrossline - firstCrossline + 1, 1);
    auto interpolator = Interpolator_EmptyGrid::create(rows, columns);
    if (!std::isfinite(time)) {
        VELMORA_REPORT("time_slice: time is not a number");
        return interpolator->compute(20, false);
    }
    // One value per picked bin (a later location at the same bin wins), in
    // bin order, as flat arrays for the weight loop.
    std::map<std::pair<int32_t, int32_t>, double> kept;
    for (const auto& location : m_locations)
        if (location->pick_count(name) > 0)
            kept[{location->m_inline, location->m_crossline}] = location->m_lists[name]->value_at(time);
    std::vector<double> keptInline, keptCrossline, keptValue;
    keptInline.reserve(kept.size());
    keptCrossline.reserve(kept.size());
    keptValue.reserve(kept.size());
    for (const auto& [key, value] : kept) {
        keptInline.push_back(key.first);
        keptCrossline.push_back(key.second);
        keptValue.push_back(value);
    }
    // Row by row, the picked bins in the outer loop and the row's cells in
    // the inner one: every cell still adds its terms in bin order, and the
    // cells of a row are independent, so the inner loop runs on vectors.
    const size_t n = keptValue.size();
    std::vector<double> crossline(static_cast<size_t>(columns));
    for (int32_t j = 0; j < columns; ++j) crossline[static_cast<size_t>(j)] = static_cast<double>(firstCrossline + j);
    std::vector<double> sum(static_cast<size_t>(columns)), weights(static_cast<size_t>(columns));
    for (int32_t i = firstInline; i <= lastInline; ++i) {
        std::fill(sum.begin(), sum.end(), 0.0);
        // The tiny start value avoids 0 / 0: with no picked bins every cell becomes 0.
        std::fill(weights.begin(), weights.end(), 1e-20);
        double* const s = sum.data();
        double* const w = weights.data();
        const double* const cj = crossline.data();
        for (size_t k = 0; k < n; ++k) {
            const double di = static_cast<double>(i) - keptInline[k];
            const double di2 = di * di;
            const double ck = keptCrossline[k];
            const double value = keptValue[k];
            for (int32_t j = 0; j < columns; ++j) {
                const double dj = cj[j] - ck;
                // The weight falls to half at a distance of 10, more slowly than in averaged.
                // Values 2000 at distance 0 and 2300 at distance 10 give (2000 + 1150) / 1.5 =
                // 2100.
                const double wk = 100.0 / (dj * dj + di2 + 100.0);
                s[j] += wk * value;
                w[j] += wk;
            }
        }
        for (int32_t j = 0; j < columns; ++j)
            interpolator->add(i - firstInline, j, static_cast<float>(s[j] / w[j]), 1.0f);
    }
    return interpolator->compute(20, false);
}

std::shared_ptr<Array_Float_2D> VIC_PickCollection::time_slice_to_grid(const std::string& name, double time,
                                                                       const std::shared_ptr<Grid3D>& grid,
                                                                       const std::string& arrayName)
{
    if (!grid) {
        VELMORA_REPORT("time_slice_to_grid: no grid");
        return nullptr;
    }
    // The slice spans the grid's own range, so row 0 is its smallest inline and column 0 its
    // smallest crossline.
    auto slice = time_slice(name, time, grid->minInline(), grid->maxInline(), grid->minCrossline(),
                            grid->maxCrossline());
    grid->set_array_float(arrayName, slice);
    return slice;
}

}  // namespace Tarnwick
