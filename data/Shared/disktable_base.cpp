/*
 * Finds the rows of a trace table by ID and serves the table operations that do not depend on how
 * the rows are stored. Contiguous lookups keep a first row and a run length per ID, while random
 * lookups keep each ID's full row list in a block file with an index beside it. The base class
 * builds both kinds by reading the ID columns through getInt64, then saves them or reads them back
 * with checks on magic, counts and bounds. Table forms and pick writes end up in the virtual
 * `table`, `putFloat` and `flush`, with the Counter column carrying the disk row number between
 * memory and disk.
 */
#include "data/Shared/disktable_base.h"

#include "data/Gather/gather.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <iostream>

namespace Tarnwick {

namespace {

const char* kSource = "data/Shared/disktable_base";

VelmoraFileSystem& fs()
{
    return VelmoraFileSystem::instance();
}

// The sizes follow the order of the puts in DiskTable_Lookup::save: magic 4, version 4 and ID
// count 8 make 16 bytes, and each pair is an 8-byte ID with an 8-byte value. Change them together
// with `save`, `load` and `read`.
constexpr uint64_t kLookupHeaderBytes = 16;
constexpr uint64_t kLookupPairBytes = 16;
// A block starts with magic, ID and row count, 4 bytes each; its rows follow at 8 bytes each.
constexpr uint64_t kRandomBlockHeaderBytes = 12;
constexpr uint64_t kRandomIndexHeaderBytes = 8;
// An index entry is a 4-byte ID, an 8-byte offset and an 8-byte size, so the offset lies at +4 and
// the size at +12.
constexpr uint64_t kRandomIndexEntryBytes = 20;
// Blocks whose per-block lines are printed while saving.
constexpr int64_t kRandomBlocksPrinted = 19;

}  // namespace

// ============================================================================
// DiskTable_Lookup
// ============================================================================

void DiskTable_Lookup::add(int64_t id, int64_t row)
{
    // Once one ID has proved to be scattered, further rows are ignored, so the maps stay empty
    // rather than describe part of the table.
    if (!m_valid) return;
    // Fast path for the usual case of the same ID on the next row: it extends the run through the
    // remembered pointers without searching either map.
    if (m_last_first && id == m_last_id && row == *m_last_first + *m_last_count) {
        ++*m_last_count;
        return;
    }
    auto first = m_first_row.find(id);
    if (first == m_first_row.end()) {
        m_last_id = id;
        // The two pointers refer to values inside the maps, so whatever clears the maps must also
        // null them, or the fast path would write through dangling pointers.
        m_last_first = &(m_first_row[id] = row);
        m_last_count = &(m_count[id] = 1);
        return;
    }
    // Reached when the ID is known but is not the remembered one, for instance on the first add
    // after `load`. The row must still continue the run: with rows 0, 1 and 2 stored for an ID,
    // row 3 is accepted, but row 5 differs from 0 + 3 and invalidates the whole lookup.
    int64_t& n = m_count[id];
    if (row == first->second + n) {
        ++n;
        m_last_id = id;
        m_last_first = &first->second;
        m_last_count = &n;
        return;
    }
    // The ID's rows are not one run: no lookup can answer for this table.
    m_valid = false;
    m_first_row.clear();
    m_count.clear();
    m_last_first = nullptr;
    m_last_count = nullptr;
}

bool DiskTable_Lookup::contains(int64_t id) const
{
    return m_first_row.count(id) != 0 && m_count.count(id) != 0;
}

// Gives 0 for an unknown ID, which is also a real row number; ask `contains` first to tell the two
// apart.
int64_t DiskTable_Lookup::first_row(int64_t id) const
{
    auto it = m_first_row.find(id);
    return it == m_first_row.end() ? 0 : it->second;
}

int64_t DiskTable_Lookup::count(int64_t id) const
{
    auto it = m_count.find(id);
    return it == m_count.end() ? 0 : it->second;
}

// Writes the header, then all (ID, first row) pairs, then all (ID, count) pairs. `read` relies on
// both lists naming the same IDs in the same order. A lookup that `add` invalidated has empty maps
// and is saved as a header with zero IDs.
bool DiskTable_Lookup::save(const RootPath& path) const
{
    auto buffer = std::make_shared<Buffer>(100);
    buffer->putInt32(kMagic);
    buffer->putInt32(kVersion);
    if (m_first_row.size() != m_count.size()) {
        buffer->putInt64(0);
    } else {
        buffer->putInt64(static_cast<int64_t>(m_first_row.size()));
        for (const auto& [id, row] : m_first_row) {
            buffer->putInt64(id);
            buffer->putInt64(row);
        }
        for (const auto& [id, n] : m_count) {
            buffer->putInt64(id);
            buffer->putInt64(n);
        }
    }
    return fs().buffer_save_file(path, buffer, false);
}

// Replaces the contents with those of the file. A missing file leaves the lookup empty without a
// report; an unreadable or malformed one leaves it empty after a report.
void DiskTable_Lookup::load(const RootPath& path)
{
    m_first_row.clear();
    m_count.clear();
    m_last_first = nullptr;
    m_last_count = nullptr;
    if (!fs().file_exists(path)) return;
    bool ok = false;
    auto buffer = fs().buffer_read_file(path, &ok);
    if (!ok) {
        VELMORA_REPORT("unreadable lookup " + path.text());
        return;
    }
    const uint64_t length = buffer->length();
    if (length < kLookupHeaderBytes) {
        VELMORA_REPORT("bad magic");
        return;
    }
    if (buffer->getInt32At(0) != kMagic) {
        VELMORA_REPORT("bad magic");
        return;
    }
    if (buffer->getInt32At(4) != kVersion) {
        VELMORA_REPORT("bad version");
        return;
    }
    const int64_t n = buffer->getInt64At(8);
    // Each ID takes two pairs, 32 bytes, so an 80-byte file holds at most (80 - 16) / 32 = 2 IDs.
    // Dividing the length instead of multiplying n keeps a huge count from overflowing, and the
    // check keeps the loops below inside the buffer.
    if (n < 0 || static_cast<uint64_t>(n) > (length - kLookupHeaderBytes) / (2 * kLookupPairBytes)) {
        VELMORA_REPORT("bad count " + std::to_string(n) + " in lookup " + path.text());
        return;
    }
    uint64_t at = kLookupHeaderBytes;
    for (int64_t i = 0; i < n; ++i, at += kLookupPairBytes)
        m_first_row[buffer->getInt64At(at)] = buffer->getInt64At(at + 8);
    // `at` runs on from the first loop, because the count pairs start right where the first-row
    // pairs end.
    for (int64_t i = 0; i < n; ++i, at += kLookupPairBytes)
        m_count[buffer->getInt64At(at)] = buffer->getInt64At(at + 8);
}

// Parses a lookup from memory more strictly than `load`, and returns an empty string on success or
// a phrase saying what is wrong. A negative `rows` means that the table's size is unknown, which
// drops only the upper bounds on rows. On failure the lookup is left empty.
std::string DiskTable_Lookup::read(Buffer& bytes, uint64_t size, int64_t rows)
{
    m_first_row.clear();
    m_count.clear();
    m_last_first = nullptr;
    m_last_count = nullptr;
    // A `size` larger than the buffer is cut to the buffer's length, so the bounds below hold for
    // the bytes really present.
    size = std::min<uint64_t>(size, bytes.length());
    if (size < kLookupHeaderBytes) return "holds " + std::to_string(size) + " bytes, less than a lookup's header";
    if (bytes.getInt32At(0) != kMagic) return "is not a lookup (bad magic)";
    if (bytes.getInt32At(4) != kVersion) return "holds a lookup of another version";
    const int64_t n = bytes.getInt64At(8);
    if (n < 0 || static_cast<uint64_t>(n) > (size - kLookupHeaderBytes) / (2 * kLookupPairBytes))
        return "says " + std::to_string(n) + " IDs, more than its " + std::to_string(size) + " bytes hold";
    // With n = 2 the first-row pairs lie at 16 and 32, their count pairs at 48 and 64, and `end`
    // is 80. The count pair of an entry is therefore always 16 * n bytes after its first-row pair.
    const uint64_t end = kLookupHeaderBytes + 2 * kLookupPairBytes * static_cast<uint64_t>(n);
    std::string why;
    for (int64_t i = 0; i < n && why.empty(); ++i) {
        const uint64_t at = kLookupHeaderBytes + kLookupPairBytes * static_cast<uint64_t>(i);
        const uint64_t countAt = at + kLookupPairBytes * static_cast<uint64_t>(n);
        const int64_t id = bytes.getInt64At(at);
        const int64_t first = bytes.getInt64At(at + 8);
        const int64_t count = bytes.getInt64At(countAt + 8);
        const std::string entry = " (entry " + std::to_string(i + 1) + " of " + std::to_string(n) + ", ID " +
                                  std::to_string(id) + ")";
        // The tests build on each other: strictly rising IDs rule out duplicates, and `first` is
        // known to lie in the table before `rows - first` is used. In a table of 100 rows, a run
        // of 11 from row 90 is refused because only 10 rows remain. Comparing with the difference
        // avoids overflowing first + count.
        if (bytes.getInt64At(countAt) != id) why = "lists other IDs for their counts than for their first rows" + entry;
        else if (i > 0 && id <= bytes.getInt64At(at - kLookupPairBytes)) why = "lists its IDs out of order" + entry;
        else if (first < 0 || (rows >= 0 && first >= rows))
            why = "holds a first row " + std::to_string(first) + " outside the table's " +
                  (rows < 0 ? std::string("rows") : std::to_string(rows) + " rows") + entry;
        else if (count < 1 || (rows >= 0 && count > rows - first))
            why = "holds a run of " + std::to_string(count) + " rows from row " + std::to_string(first) +
                  (rows < 0 ? std::string() : ", past the table's " + std::to_string(rows) + " rows") + entry;
        if (why.empty()) {
            m_first_row[id] = first;
            m_count[id] = count;
        }
    }
    // The buffer may be longer than the lookup, but only with zero padding; a nonzero byte after
    // the last pair rejects the whole lookup.
    for (uint64_t at = end; at < size && why.empty(); ++at)
        if (bytes.data()[at] != 0)
            why = "holds bytes after its " + std::to_string(n) + " IDs (from byte " + std::to_string(end) + ")";
    // Entries before the bad one are already stored, so they are dropped here; a caller gets all
    // of the IDs or none.
    if (!why.empty()) {
        m_first_row.clear();
        m_count.clear();
    }
    return why;
}

// ============================================================================
// DiskTable_RandomLookup
// ============================================================================

void DiskTable_RandomLookup::add(int32_t id, int64_t row)
{
    auto& entry = Map[id];
    if (!entry) {
        entry = std::make_shared<DiskTable_RandomLookup_Entry>();
        entry->m_id = id;
    }
    entry->m_rows.push_back(row);
}

// Writes one block per ID to f1, then the index of their places to f2. It uses up the rows held in
// `Map` as it goes, so the same object cannot save its rows a second time; MapOffset is what
// remains for the caller.
bool DiskTable_RandomLookup::save(const RootPath& f1Path, const RootPath& f2Path)
{
    std::cout << "DiskTable_RandomLookup::save "
              << " Map " << Map.size() << " MapOffset " << MapOffset.size() << std::endl;
    // Blocks are appended and their offsets are counted from 0, so an f1 left from an earlier save
    // must be gone before the first append.
    fs().file_remove(f1Path);
    fs().file_remove(f2Path);
    MapOffset.clear();
    int64_t offset = 0;
    int64_t number = 0;
    std::vector<std::shared_ptr<Buffer>> queue;
    // Hands the queued blocks to f1 and empties the queue whether or not that worked. With `check`
    // it also compares the file's size with the running offset; a difference is printed but does
    // not fail the save.
    auto appendQueue = [&](bool check) {
        const bool appended = fs().buffers_append(f1Path, queue);
        queue.clear();
        if (!appended || !check) return appended;
        const int64_t flen = fs().file_size(f1Path);
        if (flen != offset)
            std::cout << "DiskTable_RandomLookup::save ERROR"
                      << " flen " << flen << " offset " << offset << std::endl;
        return true;
    };
    // A half-written lookup is taken away whole: without its files the
    // lookup is not used.
    auto failed = [&]() {
        fs().file_remove(f1Path);
        fs().file_remove(f2Path);
        return false;
    };
    for (auto& [id, entry] : Map) {
        ++number;
        const int64_t n = entry ? static_cast<int64_t>(entry->m_rows.size()) : 0;
        // Three rows take 12 + 8 * 3 = 36 bytes, so when the first ID has three rows its block is
        // at offset 0 and the next ID's block is at 36.
        const int64_t size = static_cast<int64_t>(kRandomBlockHeaderBytes) + 8 * n;
        auto block = std::make_shared<Buffer>(static_cast<uint64_t>(size));
        block->putInt32(kBlockMagic);
        block->putInt32(id);
        block->putInt32(static_cast<int32_t>(n));
        for (int64_t i = 0; i < n; ++i) block->putInt64(entry->m_rows[static_cast<size_t>(i)]);
        // Swapping with an empty vector gives the memory back at once, which `clear` would not do,
        // so the rows and their serialized copies do not pile up side by side.
        if (entry) std::vector<int64_t>().swap(entry->m_rows);
        queue.push_back(block);
        MapOffset[id] = {offset, size};
        if (number <= kRandomBlocksPrinted)
            std::cout << "DiskTable_RandomLookup::save "
                      << " fold " << number << " offset " << offset << " mem " << size << " id " << id
                      << " buff->position() " << block->position() << std::endl;
        offset += size;
        // `offset` must already include this block here, because appendQueue compares it with the
        // file size. Appending in batches bounds how many blocks wait in memory.
        if (queue.size() > kBlocksPerAppend && !appendQueue(true)) return failed();
    }
    if (!queue.empty() && !appendQueue(false)) return failed();

    // The index is written only after the last block has been appended, so a failed append never
    // leaves an index naming blocks that were not written.
    auto index = std::make_shared<Buffer>(kRandomIndexHeaderBytes + kRandomIndexEntryBytes * MapOffset.size());
    index->putInt32(kIndexMagic);
    index->putInt32(static_cast<int32_t>(MapOffset.size()));
    for (const auto& [id, place] : MapOffset) {
        index->putInt32(id);
        index->putInt64(place.first);
        index->putInt64(place.second);
    }
    if (!fs().buffer_save_file(f2Path, index, true)) return failed();
    std::cout << "DiskTable_RandomLookup::save "
              << " Map " << Map.size() << " MapOffset " << MapOffset.size() << " buff " << index->length() << " f2 "
              << f2Path.text() << std::endl;
    return true;
}

// ============================================================================
// DiskTable_Base: paths and lookups
// ============================================================================

void DiskTable_Base::paths_set(const RootPath& folder)
{
    m_folder = folder;
    m_shot_lookup_file = m_folder.child(kShotLookupFile);
    m_station_lookup_file = m_folder.child(kStationLookupFile);
    m_random_station_f1 = m_folder.child("lookup_random_station_f1");
    m_random_station_f2 = m_folder.child("lookup_random_station_f2");
    m_random_shot_f1 = m_folder.child("lookup_random_shot_f1");
    m_random_shot_f2 = m_folder.child("lookup_random_shot_f2");
}

// Both files must exist, since a lone one would leave the other lookup empty. Otherwise both are
// rebuilt from the rows, in memory only; writing them is left to `lookup_generate`.
void DiskTable_Base::lookups_open()
{
    if (fs().file_exists(m_shot_lookup_file) && fs().file_exists(m_station_lookup_file)) {
        shot_lookup()->load(m_shot_lookup_file);
        station_lookup()->load(m_station_lookup_file);
    } else {
        lookup_build();
    }
}

// Takes over two lookups that are already filled. If either is null, both are rebuilt from the
// rows, so the shot and station lookups come from the same source.
void DiskTable_Base::lookups_take(std::shared_ptr<DiskTable_Lookup> shot, std::shared_ptr<DiskTable_Lookup> station)
{
    if (!shot || !station) {
        lookup_build();
        return;
    }
    m_shot_lookup = std::move(shot);
    m_station_lookup = std::move(station);
}

// Creates an empty lookup on first use, so callers need no null check.
std::shared_ptr<DiskTable_Lookup> DiskTable_Base::shot_lookup()
{
    if (!m_shot_lookup) m_shot_lookup = std::make_shared<DiskTable_Lookup>();
    return m_shot_lookup;
}

std::shared_ptr<DiskTable_Lookup> DiskTable_Base::station_lookup()
{
    if (!m_station_lookup) m_station_lookup = std::make_shared<DiskTable_Lookup>();
    return m_station_lookup;
}

// Rebuilds both lookups in any case, but writes them only if the table has rows and both ID
// columns and is not read-only.
void DiskTable_Base::lookup_generate()
{
    // `lookup_build` locks the same mutex again, which works only because it is recursive.
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    lookup_build();
    if (m_totalRows <= 0 || !column_exists(Hdr::ShotID) || !column_exists(Hdr::StationID)) return;
    if (m_read_only) return;
    note_write(m_shot_lookup->save(m_shot_lookup_file));
    note_write(m_station_lookup->save(m_station_lookup_file));
}

void DiskTable_Base::lookup_build()
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    // Fresh objects drop the old contents along with a validity flag that an earlier build may
    // have cleared. They are set before the early return, so a table without rows or ID columns
    // gets empty lookups, not null ones.
    m_shot_lookup = std::make_shared<DiskTable_Lookup>();
    m_station_lookup = std::make_shared<DiskTable_Lookup>();
    if (m_totalRows <= 0 || !column_exists(Hdr::ShotID) || !column_exists(Hdr::StationID)) return;
    const int32_t shotCol = column_find(Hdr::ShotID);
    const int32_t stationCol = column_find(Hdr::StationID);
    for (int64_t i = 0; i < m_totalRows; ++i) {
        if (i % kLookupProgressRows == 0)
            std::cout << "DiskTable_Base::lookup_generate()"
                      << " " << i << " of " << m_totalRows << std::endl;
        // Rows must be added in rising order, since `add` accepts a row only when it continues its
        // ID's run.
        m_shot_lookup->add(getInt64(i, shotCol), i);
        m_station_lookup->add(getInt64(i, stationCol), i);
    }
}

void DiskTable_Base::random_lookup_generate(const char* column, std::map<int32_t, std::pair<int64_t, int64_t>>& map,
                                            const RootPath& f1, const RootPath& f2)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!column_exists(column)) return;
    const int32_t col = column_find(column);
    DiskTable_RandomLookup lookup;
    // IDs are narrowed to 32 bits, the width used in the block and index files. The row list of
    // every ID is held in memory until `save` writes it.
    for (int64_t i = 0; i < m_totalRows; ++i) lookup.add(static_cast<int32_t>(getInt64(i, col)), i);
    if (m_read_only) {
        // Nothing is saved: the rows stay unknown to the random lookups.
        map.clear();
        return;
    }
    // The map in memory follows the files: it takes the new offsets only after a successful save.
    // After a failed one, which removes the files, it is cleared so that no lookup uses places
    // that no longer exist.
    const bool saved = lookup.save(f1, f2);
    note_write(saved);
    if (saved)
        map = lookup.MapOffset;
    else
        map.clear();
}

void DiskTable_Base::random_shot_lookup_generate()
{
    random_lookup_generate(Hdr::ShotID, m_random_shot_map, m_random_shot_f1, m_random_shot_f2);
}

void DiskTable_Base::random_station_lookup_generate()
{
    random_lookup_generate(Hdr::StationID, m_random_station_map, m_random_station_f1, m_random_station_f2);
}

// Fills `map` with the offset and size of each ID's block. On failure it returns false with a
// short text in `problem`. The offsets are not checked against f1 here; random_rows_read does that
// when a block is needed.
bool DiskTable_Base::random_index_read(const RootPath& f2, std::map<int32_t, std::pair<int64_t, int64_t>>& map,
                                       std::string& problem)
{
    map.clear();
    bool ok = false;
    auto buffer = fs().buffer_read_file(f2, &ok);
    const uint64_t length = buffer->length();
    if (!ok || length < kRandomIndexHeaderBytes) {
        problem = " error nullptr ";
        return false;
    }
    if (buffer->getInt32At(0) != DiskTable_RandomLookup::kIndexMagic) {
        problem = " error 373777 ";
        return false;
    }
    const int32_t count = buffer->getInt32At(4);
    // A 48-byte index has room for (48 - 8) / 20 = 2 entries; a larger count is refused before it
    // could lead to reads past the buffer.
    if (count < 0 || static_cast<uint64_t>(count) > (length - kRandomIndexHeaderBytes) / kRandomIndexEntryBytes) {
        problem = " error count ";
        return false;
    }
    uint64_t at = kRandomIndexHeaderBytes;
    for (int32_t i = 0; i < count; ++i, at += kRandomIndexEntryBytes)
        map[buffer->getInt32At(at)] = {buffer->getInt64At(at + 4), buffer->getInt64At(at + 12)};
    return true;
}

// Leaves the map empty when either file is missing or the index is bad, so callers see every ID as
// unknown.
void DiskTable_Base::load_random_shot_lookup()
{
    m_random_shot_map.clear();
    if (!fs().file_exists(m_random_shot_f1) || !fs().file_exists(m_random_shot_f2)) return;
    std::string problem;
    if (!random_index_read(m_random_shot_f2, m_random_shot_map, problem)) m_random_shot_map.clear();
}

void DiskTable_Base::load_random_station_lookup()
{
    m_random_station_map.clear();
    if (!fs().file_exists(m_random_station_f1) || !fs().file_exists(m_random_station_f2)) return;
    std::string problem;
    if (!random_index_read(m_random_station_f2, m_random_station_map, problem)) {
        m_random_station_map.clear();
        std::cout << "DiskTable_Base::load_random_station_lookup() " << problem << std::endl;
        return;
    }
    std::cout << "DiskTable::load_random_station_lookup  "
              << " m_random_station_map " << m_random_station_map.size() << std::endl;
}

// Appends the rows of one ID to `rows`. The ID must be in the map, as `at` throws otherwise, and
// `rows` should come in empty, because the result only says whether it holds anything at the end.
bool DiskTable_Base::random_rows_read(int32_t id, const RootPath& f1,
                                      const std::map<int32_t, std::pair<int64_t, int64_t>>& map, const char* who,
                                      std::vector<int64_t>& rows)
{
    const auto place = map.at(id);
    const int64_t offset = place.first;
    const int64_t size = place.second;
    // The index is read from disk: its block must lie within f1 before any of
    // it is allocated.
    const int64_t flen = fs().file_size(f1);
    // Testing `size` against flen - offset, after offset is known to be at most flen, avoids
    // overflowing offset + size when the index holds wild values.
    bool ok =
        offset >= 0 && size >= static_cast<int64_t>(kRandomBlockHeaderBytes) && offset <= flen && size <= flen - offset;
    std::shared_ptr<Buffer> block;
    if (ok) block = fs().buffer_read_range(f1, static_cast<uint64_t>(offset), static_cast<uint64_t>(size), &ok);
    if (!ok) {
        std::cout << who << " bad buff " << std::endl;
        return false;
    }
    if (block->getInt32At(0) != DiskTable_RandomLookup::kBlockMagic) {
        std::cout << who << " bad magic " << std::endl;
        return false;
    }
    // The block repeats its own ID, which catches an index that points at another ID's block.
    if (block->getInt32At(4) != id) {
        std::cout << who << " bad id " << std::endl;
        return false;
    }
    const int32_t n = block->getInt32At(8);
    // A block of 36 bytes can hold (36 - 12) / 8 = 3 rows, so a larger stored count is refused
    // before memory is reserved for it.
    if (n < 0 || static_cast<uint64_t>(n) > (static_cast<uint64_t>(size) - kRandomBlockHeaderBytes) / 8) {
        std::cout << who << " bad count " << std::endl;
        return false;
    }
    rows.reserve(rows.size() + static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) rows.push_back(block->getInt64At(kRandomBlockHeaderBytes + 8 * uint64_t(i)));
    return !rows.empty();
}

bool DiskTable_Base::lookup_random_shot_valid(int32_t id, std::vector<int64_t>& rows)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    rows.clear();
    if (!fs().file_exists(m_random_shot_f1) || !fs().file_exists(m_random_shot_f2)) return false;
    // An ID missing from the cached map may simply mean that the index was not loaded yet, so it
    // is read once more before giving up. An ID that does not exist therefore costs an index read
    // on every call.
    if (m_random_shot_map.count(id) == 0) load_random_shot_lookup();
    if (m_random_shot_map.count(id) == 0) return false;
    return random_rows_read(id, m_random_shot_f1, m_random_shot_map, "DiskTable::lookup_random_shot_valid", rows);
}

bool DiskTable_Base::lookup_random_station_valid(int32_t id, std::vector<int64_t>& rows)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    rows.clear();
    if (!fs().file_exists(m_random_station_f1) || !fs().file_exists(m_random_station_f2)) return false;
    if (m_random_station_map.count(id) == 0) load_random_station_lookup();
    if (m_random_station_map.count(id) == 0) {
        std::cout << "DiskTable::lookup_random_station_valid ERROR " << std::endl;
        return false;
    }
    return random_rows_read(id, m_random_station_f1, m_random_station_map,
                            "DiskTable::lookup_random_station_valid", rows);
}

// ============================================================================
// DiskTable_Base: the (ShotID, StationID) map
// ============================================================================

void DiskTable_Base::build_map_id_counter()
{
    Stopwatch watch;
    m_map_id_counter.clear();
    const int32_t shotCol = column_index(Hdr::ShotID);
    const int32_t stationCol = column_index(Hdr::StationID);
    for (int64_t i = 0; i < m_totalRows; ++i) {
        const auto shot = static_cast<int32_t>(getInt64(i, shotCol));
        const auto station = static_cast<int32_t>(getInt64(i, stationCol));
        m_map_id_counter[{shot, station}] = i;
    }
    m_map_id_counter_built = true;
    // Remembers which state of the table the map describes, so that counter_by_shot_station can
    // tell whether a miss is worth a rebuild.
    m_map_id_counter_changes = m_changes;
    elapsed_print_millisec(watch, "DiskTable_Base::build_map_id_counter()");
}

// Returns the row of the pair, or kRowAbsent. The first miss, and a miss after m_changes has
// moved, rebuilds the map by a full scan; further misses on an unchanged table are answered at
// once.
int64_t DiskTable_Base::counter_by_shot_station(int32_t shotId, int32_t stationId)
{
    auto it = m_map_id_counter.find({shotId, stationId});
    if (it != m_map_id_counter.end()) return it->second;
    // A map built since the last change already answers for every row.
    if (m_map_id_counter_built && m_map_id_counter_changes == m_changes) return kRowAbsent;
    build_map_id_counter();
    it = m_map_id_counter.find({shotId, stationId});
    return it == m_map_id_counter.end() ? kRowAbsent : it->second;
}

// ============================================================================
// DiskTable_Base: row lists
// ============================================================================

std::vector<int64_t> DiskTable_Base::sequential_rows(int64_t startRow, int64_t count, int64_t decimation) const
{
    std::vector<int64_t> rows;
    int64_t g = startRow;
    int64_t n = 0;
    if (g < 0) {
        // Steps before row 0 count but list nothing: skip them at once.
        if (decimation <= 0) return rows;
        // Rounds up to the number of steps needed to reach row 0 or beyond. From -5 in steps of 3,
        // skip is (5 + 2) / 3 = 2, which leads to row 1 with two of the `count` steps already
        // spent.
        const int64_t skip = (-g + decimation - 1) / decimation;
        if (skip >= count) return rows;
        n = skip;
        g += skip * decimation;
    }
    for (; n < count && g < m_totalRows; ++n) {
        rows.push_back(g);
        // Stops a backward walk before it would pass row 0: from 5 in steps of -2 it lists 5, 3
        // and 1.
        if (decimation < 0 && g + decimation < 0) break;
        g += decimation;
    }
    return rows;
}

// ============================================================================
// DiskTable_Base: table forms and picks common to both kinds
// ============================================================================

std::shared_ptr<Table> DiskTable_Base::table_new()
{
    return std::make_shared<Table>(Hdr::Trace, 0);
}

std::shared_ptr<Table> DiskTable_Base::table_rows(const std::vector<int64_t>& rows, bool includeKilled)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    auto t = table_new();
    table(t, rows, true, includeKilled);
    return t;
}

void DiskTable_Base::table_sequential(std::shared_ptr<Table> out, int64_t startRow, int64_t count, int64_t decimation,
                                      bool addCounter, bool includeKilled)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    table(out, sequential_rows(startRow, count, decimation), addCounter, includeKilled);
}

// Reloads the rows that an in-memory table already shows, using its Counter column as the list of
// disk rows. An empty table is left as it is.
void DiskTable_Base::table_refresh(std::shared_ptr<Table> table, bool includeKilled)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!table) {
        VELMORA_REPORT("Null table");
        return;
    }
    if (table->row_count() == 0) return;
    const int32_t counter = table->column_index(Hdr::Counter, -1);
    if (counter < 0) {
        VELMORA_REPORT("Hdr::Counter not present");
        return;
    }
    std::vector<int64_t> rows;
    rows.reserve(static_cast<size_t>(table->row_count()));
    // The row numbers are copied out first because the same table is then refilled, Counter column
    // included.
    for (int64_t r = 0; r < table->row_count(); ++r) rows.push_back(table->getInt64(static_cast<uint64_t>(r), counter));
    // The parameter hides the member function of the same name, hence `this->`.
    this->table(table, rows, true, includeKilled);
}

// Writes a table's picks back to the disk rows named by its Counter column. A negative
// connectionId takes every row; otherwise only rows of that connection are written. A missing
// table or column counts as nothing to do and gives true, so true does not prove that something
// was written.
bool DiskTable_Base::picks_update_from_table(std::shared_ptr<Table> table, const std::string& pickName,
                                             int32_t connectionId)
{
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!table) return true;
    const int32_t pick = table->column_index(pickName, -1);
    const int32_t counter = table->column_index(Hdr::Counter, -1);
    const int32_t connection = table->column_index(Hdr::ConnectionID, -1);
    if (pick < 0 || counter < 0 || (connection < 0 && connectionId >= 0)) return true;
    const int32_t col = column_find(pickName);
    if (col < 0) return true;
    // putFloat returns nothing, so failures are found by comparing this count before and after.
    // The flush has to come before the comparison, because changed cells may still be waiting in
    // memory until then.
    const uint64_t failures = write_failures();
    for (int64_t r = 0; r < table->row_count(); ++r) {
        const auto u = static_cast<uint64_t>(r);
        if (connectionId >= 0 && table->getInt64(u, connection) != connectionId) continue;
        putFloat(table->getInt64(u, counter), col, table->getFloat(u, pick));
    }
    flush();
    return write_failures() == failures;
}

// Writes the picks of those traces whose PickModified flag is set, each to the disk row in its
// counter header. The caller must have resolved `col` and the header indexes; connectionHeader is
// read only when connectionId is not negative.
bool DiskTable_Base::picks_write_modified(const std::shared_ptr<Gather>& gather, const std::string& pickName,
                                          int32_t col, int32_t counterHeader, int32_t connectionHeader,
                                          int32_t connectionId)
{
    const uint64_t failures = write_failures();
    const int32_t pickHeader = GatherDictionary::findIndex(gather, Hdr::Trace, pickName, 6);
    const int32_t n = gather->traceCount();
    for (int32_t i = 0; i < n; ++i) {
        auto trace = gather->getTrace(i, false);
        // A trace without the flag counts as unmodified, so its pick on disk stays untouched.
        if (!trace->getFlag(Hdr::PickModified, false)) continue;
        if (connectionId >= 0 && trace->getHeaderInt64(connectionHeader) != connectionId) continue;
        putFloat(trace->getHeaderInt64(counterHeader), col, static_cast<float>(trace->getHeader(pickHeader)));
    }
    flush();
    return write_failures() == failures;
}

}  // namespace Tarnwick
