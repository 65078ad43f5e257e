/*
 * Builds, saves and reloads the run of rows belonging to each ID. Adding rows fills the entries;
 * saving reduces them to (first row, count) pairs, writes those and drops the entries. The queries
 * look only at the ranges, so rows just added are not visible to them until the save.
 */
#include "data/ProgramLogic/cardovane_lookup.h"

#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>

namespace Tarnwick {

namespace {
const char* kSource = "data/ProgramLogic/cardovane_lookup";
}  // namespace

Cardovane_Lookup::Cardovane_Lookup(const RootPath& path) : m_path(path)
{
    if (VelmoraFileSystem::instance().file_exists(path)) read();
}

void Cardovane_Lookup::read()
{
    VelmoraFileSystem& files = VelmoraFileSystem::instance();
    // A negative size becomes 0, since the cast would otherwise turn it into a huge unsigned
    // value.
    const uint64_t size = static_cast<uint64_t>(std::max<int64_t>(files.file_size(m_path), 0));
    const auto buffer = files.buffer_read_file(m_path);
    Buffer& b = *buffer;
    b.m_position = 0;
    if (b.getInt32() != kMagic) {
        VELMORA_REPORT("Bad magic in " + m_path.text());
        return;
    }
    const int32_t version = b.getInt32();
    if (version == kVersionEmpty) return;
    if (version != kVersion) {
        VELMORA_REPORT("Bad version in " + m_path.text());
        return;
    }
    const int32_t n = b.getInt32();
    // The count is checked against the file size before any record is read: 62 bytes hold (62 -
    // 14) / 24 = 2 records, so a count of 3 is refused. Testing the header size first keeps the
    // unsigned subtraction from wrapping.
    const uint64_t records = size >= kHeaderBytes ? (size - kHeaderBytes) / kRecordBytes : 0;
    if (n < 0 || static_cast<uint64_t>(n) > records) {
        VELMORA_REPORT("Bad count " + std::to_string(n) + " in " + m_path.text());
        return;
    }
    const bool sequential = b.getInt16() != 0;
    for (int32_t k = 0; k < n; ++k) {
        const int64_t id = b.getInt64();
        const int64_t first = b.getInt64();
        const int64_t count = b.getInt64();
        m_ranges[id] = {first, count};
    }
    m_sequential = sequential;
    m_valid = true;
}

void Cardovane_Lookup::clear()
{
    m_entries.clear();
    m_ranges.clear();
    m_index.clear();
    // Points into the entries, as the index does, so all three must be emptied together.
    m_last = nullptr;
}

void Cardovane_Lookup::add(int64_t id, int64_t row)
{
    // A repeat of the latest ID skips both lookups; another ID goes through the hash index, and
    // the ordered map is searched only for an ID the index lacks.
    Cardovane_LookupEntry* entry = m_last;
    if (!entry || entry->m_key != id) {
        Cardovane_LookupEntry*& indexed = m_index[id];
        if (!indexed) {
            auto& slot = m_entries[id];
            if (!slot) {
                slot = std::make_shared<Cardovane_LookupEntry>();
                slot->m_key = id;
            }
            indexed = slot.get();
        }
        entry = indexed;
        m_last = entry;
    }
    if (entry->m_count == 0) {
        entry->m_firstRow = entry->m_lastRow = row;
        entry->m_count = 1;
        return;
    }
    ++entry->m_count;
    // A broken run never recovers, though its rows are still counted: rows 5, 6, 8 end with count
    // 3 and are saved as (0, 0).
    if (!entry->m_sequential) return;
    if (row == entry->m_lastRow + 1) entry->m_lastRow = row;
    else entry->m_sequential = false;
}

bool Cardovane_Lookup::save()
{
    bool sequential = true;
    for (const auto& [id, entry] : m_entries) sequential = sequential && entry->m_sequential;
    m_sequential = sequential;

    auto buffer = std::make_shared<Buffer>(200000);
    Buffer& b = *buffer;
    b.putInt32(kMagic);
    b.putInt32(kVersion);
    b.putInt32(static_cast<int32_t>(m_entries.size()));
    b.putInt16(sequential ? 1 : 0);
    m_ranges.clear();
    // The ordered map yields the ascending IDs that the file format requires.
    for (const auto& [id, entry] : m_entries) {
        const int64_t first = entry->m_sequential ? entry->m_firstRow : 0;
        const int64_t count = entry->m_sequential ? entry->m_count : 0;
        b.putInt64(id);
        b.putInt64(first);
        b.putInt64(count);
        m_ranges[id] = {first, count};
    }
    m_entries.clear();
    m_index.clear();
    m_last = nullptr;
    return VelmoraFileSystem::instance().buffer_save_file(m_path, buffer, true);
}

std::pair<int64_t, int64_t> Cardovane_Lookup::range(int64_t id) const
{
    const auto it = m_ranges.find(id);
    return it == m_ranges.end() ? std::pair<int64_t, int64_t>(0, 0) : it->second;
}

bool Cardovane_Lookup::ranges_within(int64_t rows) const
{
    for (const auto& [id, r] : m_ranges) {
        const auto [first, count] = r;
        // Comparing with `rows - first` avoids the overflow that `first + count` could cause. With
        // 10 rows, (8, 2) passes and (8, 3) fails.
        if (first < 0 || count < 0 || first > rows || count > rows - first) return false;
    }
    return true;
}

std::vector<int64_t> Cardovane_Lookup::ids() const
{
    std::vector<int64_t> out;
    out.reserve(m_ranges.size());
    for (const auto& [id, range] : m_ranges) out.push_back(id);
    return out;
}

// An ID whose rows are not contiguous returns true with both values 0, so only the result tells it
// from an absent ID.
bool Cardovane_Lookup::entry(int64_t id, int64_t& firstRow, int64_t& count) const
{
    const auto it = m_ranges.find(id);
    if (it == m_ranges.end()) {
        firstRow = 0;
        count = 0;
        return false;
    }
    firstRow = it->second.first;
    count = it->second.second;
    return true;
}

}  // namespace Tarnwick
