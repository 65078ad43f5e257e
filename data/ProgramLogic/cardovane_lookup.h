#pragma once

#include "data/Shared/rootpath.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Tarnwick {

// One shot or station ID while its lookup is being built.
struct Cardovane_LookupEntry {
    int64_t m_key = 0;
    int64_t m_firstRow = 0;
    int64_t m_lastRow = 0;
    // Every row seen so far followed the one before.
    bool m_sequential = true;
    int32_t m_count = 0;
};

// For each shot (or station) ID of a sibling trace table, the run of rows
// that holds its traces: first row and count when the rows are one
// contiguous ascending run, (0, 0) otherwise. Built once per project by
// adding every row in ascending order, then kept in a small file of the
// project's side folder (little-endian):
//   int32 77765, int32 2000, int32 n, int16 sequential (1 or 0),
//   n times (int64 ID, int64 first row, int64 count), IDs ascending.
// A file of version 1000 is recognised and holds nothing that is read.
// The lookup is sequential when every ID's rows are contiguous: the trace
// table is then sorted by that ID. No lock: one thread at a time.
class Cardovane_Lookup {
public:
    // Reads the file when it exists. A wrong magic or version, or a count
    // beyond the bytes of the file, is reported and leaves the lookup not
    // valid with no ranges.
    explicit Cardovane_Lookup(const RootPath& path);

    void clear();
    // One row of an ID; rows come in ascending order.
    void add(int64_t id, int64_t row);
    // Sets the sequential flag, fills the ranges from the entries, writes the
    // file and empties the entries. False when the file could not be written.
    [[nodiscard]] bool save();

    // (first row, count); (0, 0) for an ID not in the lookup.
    std::pair<int64_t, int64_t> range(int64_t id) const;
    // The IDs of the lookup in ascending order.
    std::vector<int64_t> ids() const;
    // The first row and row count of an ID; false (both 0) for an ID not in
    // the lookup.
    bool entry(int64_t id, int64_t& firstRow, int64_t& count) const;
    bool sequential() const { return m_sequential; }
    bool valid() const { return m_valid; }
    // Whether every run lies within rows 0 .. rows - 1.
    bool ranges_within(int64_t rows) const;

    static constexpr int32_t kMagic = 77765;
    static constexpr int32_t kVersion = 2000;
    static constexpr int32_t kVersionEmpty = 1000;
    static constexpr uint64_t kHeaderBytes = 14;
    static constexpr uint64_t kRecordBytes = 24;

    std::map<int64_t, std::shared_ptr<Cardovane_LookupEntry>> m_entries;
    std::map<int64_t, std::pair<int64_t, int64_t>> m_ranges;
    RootPath m_path;
    bool m_sequential = false;
    bool m_valid = false;

private:
    void read();
    // The entry of the latest `add`: rows of one ID mostly come together.
    Cardovane_LookupEntry* m_last = nullptr;
    // The entries again, by hash, for the adds.
    std::unordered_map<int64_t, Cardovane_LookupEntry*> m_index;
};

}  // namespace Tarnwick
