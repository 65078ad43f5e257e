#include "data/Shared/utilities.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <locale.h>

namespace Tarnwick {

namespace {

locale_t cLocale()
{
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// Switches the calling thread to the C locale for its lifetime.
class CLocaleScope {
public:
    CLocaleScope() : m_old(uselocale(cLocale())) {}
    ~CLocaleScope() { uselocale(m_old); }

private:
    locale_t m_old;
};

}  // namespace

std::string format_c(const char* format, ...)
{
    CLocaleScope scope;
    char small[128];
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) {
        va_end(copy);
        return std::string();
    }
    if (static_cast<size_t>(n) < sizeof small) {
        va_end(copy);
        return std::string(small, static_cast<size_t>(n));
    }
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, copy);
    va_end(copy);
    return std::string(big.data(), static_cast<size_t>(n));
}

double strtod_c(const char* text, const char** end, bool* rangeError)
{
    char* stop = nullptr;
    errno = 0;
    const double v = strtod_l(text, &stop, cLocale());
    if (rangeError) *rangeError = (errno == ERANGE);
    if (end) *end = stop;
    return v;
}

int64_t strtoll_c(const char* text, const char** end, bool* rangeError)
{
    char* stop = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &stop, 10);
    if (rangeError) *rangeError = (errno == ERANGE);
    if (end) *end = stop;
    return static_cast<int64_t>(v);
}

}  // namespace Tarnwick
