#include "data/Job/Import/picktext.h"

#include "data/Shared/utilities.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <locale.h>

namespace Tarnwick {

namespace PickText {

namespace {

locale_t cLocale()
{
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// The calling thread in the C locale for the scope's life.
struct CScope {
    CScope() : m_old(uselocale(cLocale())) {}
    ~CScope() { uselocale(m_old); }
    locale_t m_old;
};

int clamped(int n, size_t size)
{
    if (n < 0) return 0;
    return static_cast<size_t>(n) < size ? n : static_cast<int>(size) - 1;
}

}  // namespace

int xyp_line(char* out, size_t size, bool blank, bool shotFirst, double shotX, double shotY, double recX, double recY,
             double pick)
{
    CScope scope;
    const char* format = blank ? "%0.1f %0.1f %0.1f %0.1f %0.2f\n" : "%0.1f,%0.1f,%0.1f,%0.1f,%0.2f\n";
    const int n = shotFirst ? std::snprintf(out, size, format, shotX, shotY, recX, recY, pick)
                            : std::snprintf(out, size, format, recX, recY, shotX, shotY, pick);
    return clamped(n, size);
}

int linePoint_line(char* out, size_t size, bool blank, bool shotFirst, int32_t shotLine, int32_t shotPoint,
                   int32_t recLine, int32_t recPoint, double pick)
{
    CScope scope;
    const char* format = blank ? "%d %d %d %d %0.2f\n" : "%d,%d,%d,%d,%0.2f\n";
    const int n = shotFirst ? std::snprintf(out, size, format, shotLine, shotPoint, recLine, recPoint, pick)
                            : std::snprintf(out, size, format, recLine, recPoint, shotLine, shotPoint, pick);
    return clamped(n, size);
}

void tokens(const std::string& line, bool blank, std::vector<std::string>& out)
{
    out.clear();
    string_split_nonempty(line, out, blank ? ' ' : ',');
}

namespace {

// The number at the start of a token; false when it does not begin with one
// or the number is not finite.
bool leadingNumber(const std::string& token, double& value)
{
    const char* end = nullptr;
    value = strtod_c(token.c_str(), &end);
    return end != token.c_str() && std::isfinite(value);
}

}  // namespace

bool xyp_read(const std::string& line, bool blank, bool shotFirst, std::vector<std::string>& t, double& shotX,
              double& shotY, double& recX, double& recY, double& pick)
{
    if (line.empty()) return false;
    tokens(line, blank, t);
    double v[4];
    if (t.size() != 5 || !leadingNumber(t[0], v[0]) || !leadingNumber(t[1], v[1]) || !leadingNumber(t[2], v[2]) ||
        !leadingNumber(t[3], v[3]))
        return false;
    shotX = shotFirst ? v[0] : v[2];
    shotY = shotFirst ? v[1] : v[3];
    recX = shotFirst ? v[2] : v[0];
    recY = shotFirst ? v[3] : v[1];
    pick = strtod_c(t[4].c_str());
    return true;
}

}  // namespace PickText

}  // namespace Tarnwick
