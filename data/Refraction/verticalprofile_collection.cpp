/*
 * Holds the vertical profiles of a refraction model in memory and moves them to and from one
 * binary file. Saving nests: the collection writes its header, then each location appends its own
 * record, array by array. Loading walks the same fields in the same order through one shared
 * buffer cursor, so the write and read methods have to change together. Counts taken from the file
 * are held against the bytes left before they drive a loop or a reservation. Locations and arrays
 * are handed out as shared pointers, so values that callers fill in later are what the next save
 * writes.
 */
#include "data/Refraction/verticalprofile_collection.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {
const char* kSource = "data/Refraction/verticalprofile_collection";

// X, Y, elevation, sample count and array count behind magic and version.
constexpr uint64_t kLocationFixedBytes = 3 * 8 + 4 + 4;
// 40 bytes: 8 for magic and version, 32 for the fields behind them. A location without arrays is
// exactly this long, so load divides the bytes left by it to bound the location count.
constexpr uint64_t kLocationMinBytes = 8 + kLocationFixedBytes;
// The shortest array entry: an empty name record and an array record's
// magic and length.
constexpr uint64_t kArrayEntryMinBytes = 8 + 8;

// A string record at the cursor that the bytes left hold whole.
bool stringFits(Buffer& b)
{
    // Magic and length take eight bytes; with fewer left the two peeks below would reach past the
    // end.
    if (b.remaining() < 8) return false;
    const uint64_t at = b.position();
    // Peeked by position, so the cursor stays before the record and getStdString can read it from
    // its magic on.
    const int32_t n = b.getInt32At(at + 4);
    return b.getInt32At(at) == Buffer::kStringMagic && n >= 0 && static_cast<uint64_t>(n) <= b.remaining() - 8;
}
}  // namespace

// ============================================================================
// VerticalProfile_Location
// ============================================================================

VerticalProfile_Location::VerticalProfile_Location(double x, double y, double elevation, int32_t sampleCount)
    : m_x(x), m_y(y), m_elevation(elevation), m_sampleCount(sampleCount)
{
}

std::shared_ptr<Array_Float_1D> VerticalProfile_Location::array_get(const std::string& name)
{
    // A new name gets an empty entry here, which the reference then fills, so one lookup serves
    // both cases. An entry that holds a null pointer is replaced in the same way.
    auto& a = m_arrays[name];
    if (!a) {
        a = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(std::max(m_sampleCount, 0)));
        a->fill(0.0f);
    }
    return a;
}

void VerticalProfile_Location::elevation_bounds(Bounds& range, bool asDepth) const
{
    const auto it = m_arrays.find("Elevation");
    if (it == m_arrays.end() || !it->second) return;
    const Array_Float_1D& a = *it->second;
    // The loop follows the array's own length, not m_sampleCount. As depth, an elevation of 120
    // and a value of 90 widen the range by 30.
    for (uint64_t i = 0; i < a.length; ++i) range.update(asDepth ? m_elevation - a.get(i) : a.get(i));
}

void VerticalProfile_Location::serialize(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) {
        VELMORA_REPORT("null");
        return;
    }
    buffer->putInt32(kMagic);
    buffer->putInt32(kVersion);
    buffer->putDouble(m_x);
    buffer->putDouble(m_y);
    buffer->putDouble(m_elevation);
    buffer->putInt32(m_sampleCount);
    // Null entries are left out of the count as well as of the loop below; the reader takes
    // exactly this many name and array pairs, so the two must skip the same entries.
    int32_t count = 0;
    for (const auto& kv : m_arrays)
        if (kv.second) ++count;
    buffer->putInt32(count);
    for (const auto& kv : m_arrays) {
        if (!kv.second) continue;
        buffer->putStdString(kv.first);
        kv.second->serialize(buffer);
    }
}

// Position and elevation are overwritten before the counts are checked, and arrays read before a
// failure stay in the map. A location whose read failed is therefore partly filled, and load drops
// it.
bool VerticalProfile_Location::read(const std::shared_ptr<Buffer>& buffer)
{
    if (!buffer) {
        VELMORA_REPORT("null");
        return false;
    }
    Buffer& b = *buffer;
    // This one check covers every fixed field up to the array count, so the getters below need
    // none of their own.
    if (b.remaining() < kLocationMinBytes) {
        VELMORA_REPORT("VerticalProfile_Location record cut short");
        return false;
    }
    const int32_t magic = b.getInt32();
    if (magic != kMagic) {
        VELMORA_REPORT("magic != 100987");
        std::cout << "VerticalProfile_Location " << " magic " << magic << std::endl;
        return false;
    }
    const int32_t version = b.getInt32();
    if (version != kVersion) {
        std::cout << "VerticalProfile_Location ERROR " << " magic " << kMagic << " version " << version << std::endl;
        VELMORA_REPORT("VerticalProfile_Location version " + std::to_string(version));
        return false;
    }
    m_x = b.getDouble();
    m_y = b.getDouble();
    m_elevation = b.getDouble();
    const int32_t samples = b.getInt32();
    const int32_t count = b.getInt32();
    // With 160 bytes left, at most 160 / 16 = 10 arrays can follow; a larger count is refused
    // before the loop starts.
    if (samples < 0 || samples > VerticalProfile_Collection::kMaxSamples || count < 0 ||
        static_cast<uint64_t>(count) > b.remaining() / kArrayEntryMinBytes) {
        VELMORA_REPORT("VerticalProfile_Location bad sample or array count " + std::to_string(samples) + " " +
                       std::to_string(count));
        return false;
    }
    m_sampleCount = samples;
    for (int32_t k = 0; k < count; ++k) {
        if (!stringFits(b)) {
            VELMORA_REPORT("VerticalProfile_Location array name cut short or damaged");
            return false;
        }
        const std::string name = b.getStdString();
        auto array = std::make_shared<Array_Float_1D>(buffer);
        if (!array->record_ok()) return false;  // the array reader has reported it
        // If a name occurs twice, the later array replaces the earlier one.
        m_arrays[name] = array;
    }
    return true;
}

// ============================================================================
// VerticalProfile_Collection
// ============================================================================

VerticalProfile_Collection::VerticalProfile_Collection(const std::string& name, const RootPath& path,
                                                       int32_t sampleCount, double spacing)
    : m_name(name), m_path(path), m_sampleCount(sampleCount), m_spacing(spacing)
{
}

// The path and the empty location list take effect at once, even when the file is then refused.
// Name, sample count and spacing keep their former values until the whole header has passed its
// checks.
bool VerticalProfile_Collection::load(const RootPath& path)
{
    m_path = path;
    m_locations.clear();
    auto& fs = VelmoraFileSystem::instance();
    bool ok = false;
    const RootPath& file = path;
    std::shared_ptr<Buffer> buffer = fs.file_exists(file) ? fs.buffer_read_file(file, &ok) : nullptr;
    if (!buffer || !ok || buffer->length() < 8) {
        VELMORA_REPORT("Null");
        return false;
    }
    Buffer& b = *buffer;
    b.m_position = 0;
    if (b.getInt32() != kMagic) {
        VELMORA_REPORT("magic != 1004487");
        return false;
    }
    if (b.getInt32() != kVersion) {
        VELMORA_REPORT("version");
        return false;
    }
    if (!stringFits(b)) {
        VELMORA_REPORT("VerticalProfile_Collection name cut short or damaged");
        return false;
    }
    const std::string name = b.getStdString();
    // Sample count, spacing and location count take 4 + 8 + 4 bytes.
    if (b.remaining() < 16) {
        VELMORA_REPORT("VerticalProfile_Collection header cut short");
        return false;
    }
    const int32_t samples = b.getInt32();
    const double spacing = b.getDouble();
    const int32_t count = b.getInt32();
    if (samples < 0 || samples > kMaxSamples || count < 0 ||
        static_cast<uint64_t>(count) > b.remaining() / kLocationMinBytes) {
        VELMORA_REPORT("VerticalProfile_Collection bad sample or location count " + std::to_string(samples) + " " +
                       std::to_string(count));
        return false;
    }
    m_name = name;
    m_sampleCount = samples;
    m_spacing = spacing;
    // The count has been bounded by the bytes left, so a damaged one cannot ask for a huge
    // reservation.
    m_locations.reserve(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) {
        auto location = std::make_shared<VerticalProfile_Location>(0.0, 0.0, 0.0, 0);
        // After a bad record the cursor is not at a record boundary: what
        // follows cannot be read as locations.
        if (!location->read(buffer)) return false;
        m_locations.push_back(location);
    }
    return true;
}

void VerticalProfile_Collection::serialize(const std::shared_ptr<Buffer>& buffer) const
{
    buffer->putInt32(kMagic);
    buffer->putInt32(kVersion);
    buffer->putStdString(m_name);
    buffer->putInt32(m_sampleCount);
    buffer->putDouble(m_spacing);
    buffer->putInt32(static_cast<int32_t>(m_locations.size()));
    for (const auto& location : m_locations) location->serialize(buffer);
}

bool VerticalProfile_Collection::save() const
{
    auto buffer = std::make_shared<Buffer>(1000);
    // Room for the whole form at once, so that a large collection is not
    // copied through every step of the buffer's growth.
    uint64_t estimate = 1000;
    for (const auto& location : m_locations) {
        estimate += kLocationMinBytes;
        // The 64 bytes are an allowance for the record fields around name and values. One array
        // "Velocity" of 100 samples adds 8 + 64 + 400 = 472 bytes to its location's 40.
        for (const auto& kv : location->m_arrays)
            if (kv.second) estimate += kv.first.size() + 64 + 4 * kv.second->length;
    }
    buffer->ensureSize(estimate);
    serialize(buffer);
    return VelmoraFileSystem::instance().buffer_save_file(m_path, buffer, true);
}

// The new location takes the collection's sample count, which array_get later uses to size its
// arrays. No check is made for a location already at the same point.
std::shared_ptr<VerticalProfile_Location> VerticalProfile_Collection::location_add(double x, double y,
                                                                                   double elevation)
{
    auto location = std::make_shared<VerticalProfile_Location>(x, y, elevation, m_sampleCount);
    m_locations.push_back(location);
    return location;
}

// Compares squared distances and takes one root at the end: an offset of (3, 4) compares as 25 and
// is stored as 5. The strict comparison keeps the earlier of two equal locations and passes over a
// distance that is NaN. Squares of 1e30 or more are not found.
std::shared_ptr<VerticalProfile_Location> VerticalProfile_Collection::location_nearest(double x, double y)
{
    std::shared_ptr<VerticalProfile_Location> best;
    double bestSquare = 1e30;
    for (const auto& location : m_locations) {
        const double dx = x - location->m_x;
        const double dy = y - location->m_y;
        const double d = dx * dx + dy * dy;
        if (d < bestSquare) {
            bestSquare = d;
            best = location;
        }
    }
    if (best) best->m_distance = std::sqrt(bestSquare);
    return best;
}

}  // namespace Tarnwick
