/*
 * Turns map points into binary records and back, and keeps lists of them in a file. The
 * constructor and serialize are the two sides of one layout, so a field added to one must be added
 * to the other at the same place. copy runs a point through both, and the list functions put a
 * header with a count in front of the same records. Reading checks lengths and counts against the
 * bytes left before it relies on them.
 */
#include "data/Shared/location.h"

#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

namespace Tarnwick {

namespace {
const char* kSource = "data/Shared/location";

// Magic, version, three doubles, an empty string record and the pair count.
constexpr uint64_t kMinRecordBytes = 4 + 4 + 24 + 8 + 4;
}  // namespace

// Members are assigned only after the last check, so a rejected record leaves the defaults in
// place; the cursor stays where reading stopped.
Location::Location(const std::shared_ptr<Buffer>& buffer, bool* ok)
{
    if (ok) *ok = false;
    if (!buffer || buffer->remaining() < kMinRecordBytes) {
        VELMORA_REPORT("bad record");
        return;
    }
    Buffer& b = *buffer;
    const int32_t magic = b.getInt32();
    const int32_t version = b.getInt32();
    if (magic != kMagic) {
        VELMORA_REPORT("magic");
        return;
    }
    if (version != kVersion) {
        VELMORA_REPORT("version");
        return;
    }
    const double x = b.getDouble();
    const double y = b.getDouble();
    const double z = b.getDouble();
    // The string record: int32 magic, int32 length, the bytes.
    const int32_t nameLength = b.getInt32At(b.position() + 4);
    // The 12 covers the string's magic and length and the pair count behind it: with 12 bytes left
    // only an empty name fits.
    if (b.getInt32At(b.position()) != Buffer::kStringMagic || nameLength < 0 ||
        static_cast<uint64_t>(nameLength) + 12 > b.remaining()) {
        VELMORA_REPORT("bad record");
        return;
    }
    std::string name = b.getStdString();
    const int32_t n = b.getInt32();
    // One pair takes 16 bytes, so 40 bytes left admit at most 2 pairs; this bounds the reserve
    // below.
    if (n < 0 || static_cast<uint64_t>(n) > b.remaining() / 16) {
        VELMORA_REPORT("bad record");
        return;
    }
    m_x = x;
    m_y = y;
    m_z = z;
    m_name = std::move(name);
    m_pairs.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const double first = b.getDouble();
        const double second = b.getDouble();
        m_pairs.emplace_back(first, second);
    }
    if (ok) *ok = true;
}

void Location::serialize(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) return;
    Buffer& b = *buffer;
    b.putInt32(kMagic);
    b.putInt32(kVersion);
    b.putDouble(m_x);
    b.putDouble(m_y);
    b.putDouble(m_z);
    b.putStdString(m_name);
    b.putInt32(static_cast<int32_t>(m_pairs.size()));
    for (const auto& [first, second] : m_pairs) {
        b.putDouble(first);
        b.putDouble(second);
    }
}

// m_value is not in the record, so the copy starts with 0 there.
std::shared_ptr<Location> Location::copy() const
{
    auto buffer = std::make_shared<Buffer>(1000);
    serialize(buffer);
    // The constructor reads from the cursor, which serialize left behind the record.
    buffer->m_position = 0;
    return std::make_shared<Location>(buffer);
}

void Location::locations_read(const RootPath& file, std::vector<std::shared_ptr<Location>>& list)
{
    list.clear();
    VelmoraFileSystem& files = VelmoraFileSystem::instance();
    if (!files.file_exists(file) || files.file_size(file) == 0) return;
    bool ok = false;
    const auto buffer = files.buffer_read_file(file, &ok);
    if (!ok || buffer->remaining() < 12) return;
    if (buffer->getInt32() != kListMagic) return;
    if (buffer->getInt32() != kListVersion) {
        VELMORA_REPORT("Version");
        return;
    }
    const int32_t count = buffer->getInt32();
    // 100 bytes left admit at most 2 records of 44 bytes.
    if (count < 0 || static_cast<uint64_t>(count) > buffer->remaining() / kMinRecordBytes) {
        VELMORA_REPORT("bad count");
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        bool recordOk = false;
        auto location = std::make_shared<Location>(buffer, &recordOk);
        // What follows a damaged record is no record.
        if (!recordOk) return;
        list.push_back(std::move(location));
    }
}

bool Location::locations_save(const RootPath& path, const std::vector<std::shared_ptr<Location>>& list)
{
    // The count precedes the records, so it takes a pass of its own; both loops must skip the same
    // entries.
    int32_t count = 0;
    for (const auto& location : list) {
        if (location) ++count;
        else VELMORA_REPORT("nullptr");
    }
    auto buffer = std::make_shared<Buffer>(1000);
    buffer->putInt32(kListMagic);
    buffer->putInt32(kListVersion);
    buffer->putInt32(count);
    for (const auto& location : list)
        if (location) location->serialize(buffer);
    return VelmoraFileSystem::instance().buffer_save_file(path, buffer, true);
}

}  // namespace Tarnwick
