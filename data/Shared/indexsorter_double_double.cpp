/*
 * Sorts the entry list in place through std::sort with a comparison in two layers: keyLess decides
 * between two doubles, and entryLess asks it about the first keys and goes on to the second keys
 * when neither is less.
 */
#include "data/Shared/indexsorter_double_double.h"

#include <algorithm>
#include <cmath>

namespace Tarnwick {

namespace {

// A strict weak order on doubles with every NaN after every number.
inline bool keyLess(double a, double b)
{
    const bool na = std::isnan(a);
    const bool nb = std::isnan(b);
    // A number is less than NaN, and two NaNs tie.
    if (na || nb) return !na && nb;
    return a < b;
}

inline bool entryLess(const IndexSorter_Double_Double_Entry& a, const IndexSorter_Double_Double_Entry& b)
{
    if (keyLess(a.m_key1, b.m_key1)) return true;
    if (keyLess(b.m_key1, a.m_key1)) return false;
    return keyLess(a.m_key2, b.m_key2);
}

}  // namespace

void IndexSorter_Double_Double::sort(bool ascending)
{
    if (ascending)
        std::sort(m_entries.begin(), m_entries.end(), entryLess);
    else
        std::sort(m_entries.begin(), m_entries.end(),
                  [](const IndexSorter_Double_Double_Entry& a, const IndexSorter_Double_Double_Entry& b) {
                      // Swapping the arguments keeps equal entries equal, which negating entryLess
                      // would not; NaN keys then come first.
                      return entryLess(b, a);
                  });
}

}  // namespace Tarnwick
