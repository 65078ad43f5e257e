#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Tarnwick {

// One entry of a two-key row order: the first and second key and the row
// they belong to.
struct IndexSorter_Double_Double_Entry {
    double m_key1 = 0.0;
    double m_key2 = 0.0;
    int64_t m_row = 0;
};

// A list of (key, key, row) entries put in order by the first key and, for
// equal first keys, by the second. Entries equal in both keys keep no fixed
// order. Keys that are not numbers sort after every number, so that the
// order stays strict. Held by shared pointer; no lock (one thread fills and
// sorts a list, readers come after).
class IndexSorter_Double_Double {
public:
    void add(double key1, double key2, int64_t row) { m_entries.push_back({key1, key2, row}); }
    void reserve(size_t n) { m_entries.reserve(n); }
    void sort(bool ascending);
    size_t size() const { return m_entries.size(); }
    const IndexSorter_Double_Double_Entry& entry(size_t i) const { return m_entries[i]; }

    std::vector<IndexSorter_Double_Double_Entry> m_entries;
};

}  // namespace Tarnwick
