/*
 * Turns text into checked numbers, names and path parts and back, and works out how many threads
 * and how much memory a piece of work may take. Decimal text goes through one shared C locale
 * object or std::to_chars, so a process locale with a decimal comma changes neither reading nor
 * writing. The strict readers test the form of the text before converting it, while the lenient
 * ones take a leading number and fall back on a default. The splitters share one core, and the
 * name checks build on one rule for stored names and one UTF-8 test. Thread counts and memory room
 * come from the operating system, with a fallback for figures it does not give. The only state
 * kept between calls is a few constants built on first use.
 */
#include "data/Shared/utilities.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <set>
#include <thread>
#include <vector>

#include <locale.h>
#include <time.h>
#include <unistd.h>
#if defined(__linux__) || defined(__APPLE__)
#include <sys/resource.h>
#endif
#if defined(_WIN32)
#include <windows.h>
#include <psapi.h>
#endif

namespace Tarnwick {

namespace {

// Creates the locale object on the first call and hands the same one to every later caller.
// Initialisation of a function-local static is thread-safe, and the object is never freed, so the
// handle stays usable for the whole run.
locale_t cLocale()
{
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// Switches the calling thread to the C locale for its lifetime.
class CLocaleScope {
public:
    // uselocale changes the calling thread only, where setlocale would change the whole process
    // under the other threads. It returns the locale that was in force, which the destructor puts
    // back, so scopes may nest.
    CLocaleScope() : m_old(uselocale(cLocale())) {}
    ~CLocaleScope() { uselocale(m_old); }

private:
    locale_t m_old;
};

}  // namespace

// Formats into a stack buffer first and goes to the heap only when the text does not fit. A
// formatting error gives an empty string.
std::string format_c(const char* format, ...)
{
    // Must outlive both vsnprintf calls: the measured length and the final text have to use the
    // same decimal point.
    CLocaleScope scope;
    char small[128];
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf uses up args, so the second pass needs its own copy. Each return path
    // below has to end that copy.
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) {
        va_end(copy);
        return std::string();
    }
    // n leaves out the terminating NUL, hence the strict comparison: 127 characters fit into the
    // 128 bytes, 128 characters take the second pass.
    if (static_cast<size_t>(n) < sizeof small) {
        va_end(copy);
        return std::string(small, static_cast<size_t>(n));
    }
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, copy);
    va_end(copy);
    return std::string(big.data(), static_cast<size_t>(n));
}

namespace {

// Kept generic so that a float is converted as a float. Widened to double first, 0.1f would come
// out as 0.10000000149011612 instead of 0.1.
template <typename T>
std::string shortestText(T value)
{
    char text[40];
    const auto written = std::to_chars(text, text + sizeof text, value);
    if (written.ec != std::errc()) return format_c("%.17g", static_cast<double>(value));
    // to_chars writes no terminating NUL, so the string is built from the end pointer it returns.
    return std::string(text, written.ptr);
}

}  // namespace

std::string format_shortest_c(double value)
{
    return shortestText(value);
}

std::string format_shortest_c(float value)
{
    return shortestText(value);
}

double strtod_c(const char* text, const char** end, bool* rangeError)
{
    char* stop = nullptr;
    // strtod_l sets errno on a range error but does not clear it on success, so a value left by an
    // earlier call would otherwise read as a range error here.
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
    // Out-of-range text gives the nearest 64-bit limit, which looks like an ordinary number.
    // Callers have to look at rangeError to tell the two apart.
    const long long v = std::strtoll(text, &stop, 10);
    if (rangeError) *rangeError = (errno == ERANGE);
    if (end) *end = stop;
    return static_cast<int64_t>(v);
}

namespace {

// The text between the blanks around it; false when `text` holds nothing else.
bool unblanked(const std::string& text, std::string& inner)
{
    // When only blanks are found the function returns before touching inner. Past this check the
    // search from the end is sure to find a character as well.
    const size_t first = text.find_first_not_of(kWhitespace);
    if (first == std::string::npos) return false;
    inner = text.substr(first, text.find_last_not_of(kWhitespace) - first + 1);
    return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether `t` is [+-] digits [. digits] or [+-] [digits] . digits, then an
// optional exponent; `whole`: digits only after the sign.
bool decimalForm(const std::string& t, bool whole)
{
    // One index walks the text through sign, digits, point and exponent, and the form holds only
    // if it ends at the last character. For "-12.5e3" it passes "-", "12", ".5" and "e3" and stops
    // at 7, the length.
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t digits = 0;
    while (i < t.size() && isDigit(t[i])) ++i, ++digits;
    if (whole) return digits > 0 && i == t.size();
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && isDigit(t[i])) ++i, ++digits;
    }
    // The count covers both sides of the point, so "5." and ".5" pass while "." and "+" do not.
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        size_t exponent = 0;
        while (i < t.size() && isDigit(t[i])) ++i, ++exponent;
        // An exponent mark needs a digit after it: "1e" and "1e+" are refused here, where strtod
        // would read the 1 and leave the rest.
        if (exponent == 0) return false;
    }
    return i == t.size();
}

}  // namespace

// Checks the form first because strtod_c alone would also take "0x10", "inf" and "nan". The
// caller's value is written only on success, so a default put there beforehand survives a refusal.
bool number_text_read(const std::string& text, double& value)
{
    std::string t;
    if (!unblanked(text, t) || !decimalForm(t, false)) return false;
    const char* end = nullptr;
    bool rangeError = false;
    const double v = strtod_c(t.c_str(), &end, &rangeError);
    // An overflow reads as infinite; an underflow as the nearest value.
    if (end != t.c_str() + t.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

bool count_text_read(const std::string& text, int64_t& value)
{
    std::string t;
    if (!unblanked(text, t) || !decimalForm(t, true)) return false;
    const char* end = nullptr;
    bool rangeError = false;
    const int64_t v = strtoll_c(t.c_str(), &end, &rangeError);
    // The range flag matters here: "9223372036854775808" has the right form and is used up to its
    // end, but strtoll stops at the largest 64-bit value.
    if (end != t.c_str() + t.size() || rangeError) return false;
    value = v;
    return true;
}

namespace {

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

char upperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool isAsciiAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The one splitting core: n delimiters give n + 1 trimmed tokens, handed to
// `out` unless empty tokens are dropped.
void splitAt(const std::string& text, char delimiter, bool keepEmpty, std::vector<std::string>& out)
{
    // Appends without clearing out. "a,,b" gives "a", "" and "b", and "a," gives "a" and "",
    // because begin may equal the text's size, where find reports no delimiter and substr gives an
    // empty token.
    size_t begin = 0;
    for (;;) {
        const size_t stop = text.find(delimiter, begin);
        std::string token = text.substr(begin, stop == std::string::npos ? std::string::npos : stop - begin);
        ltrim(rtrim(token));
        if (keepEmpty || !token.empty()) out.push_back(std::move(token));
        // Tested after the token is stored, so the piece behind the last delimiter is not lost.
        if (stop == std::string::npos) break;
        begin = stop + 1;
    }
}

// Both comparisons are false for NaN, which therefore comes back unchanged. If the limits are
// crossed, a value below minimum gives minimum without a look at maximum.
template <typename T>
T clampLowFirst(T value, T minimum, T maximum)
{
    if (value < minimum) return minimum;
    if (value > maximum) return maximum;
    return value;
}

// A fixed-position digit group of a degrees text, converted like atof: a
// missing or non-numeric group counts as 0.
double dmsGroup(const std::string& text, size_t position, size_t length)
{
    // Also keeps substr below from throwing, which it does for a position beyond the end of the
    // text.
    if (position >= text.size()) return 0.0;
    // The usual group is a few plain digits: read them directly (the value
    // strtod gives them exactly); anything else goes through strtod.
    const size_t end0 = std::min(text.size(), position + length);
    // At most nine digits stay far below 2^53, so the conversion to double is exact.
    if (end0 - position <= 9) {
        int64_t digits = 0;
        size_t k = position;
        for (; k < end0 && text[k] >= '0' && text[k] <= '9'; ++k) digits = digits * 10 + (text[k] - '0');
        // Taken only if the group is non-empty and digits throughout. A group such as "4.50" falls
        // through to strtod_c, which reads its point.
        if (k == end0 && k > position) return double(digits);
    }
    const std::string group = text.substr(position, length);
    const char* end = nullptr;
    const double v = strtod_c(group.c_str(), &end);
    return end == group.c_str() ? 0.0 : v;
}

}  // namespace

bool string_equal_nocase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
}

bool string_starts_with(const std::string& text, const std::string& prefix)
{
    return prefix.size() <= text.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// The size test has to come first: with a longer suffix the unsigned subtraction would wrap to a
// huge position and compare would throw.
bool string_ends_with(const std::string& text, const std::string& suffix)
{
    return suffix.size() <= text.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string string_to_lower(const std::string& text)
{
    std::string r(text);
    for (char& c : r) c = lowerAscii(c);
    return r;
}

std::string string_to_upper(const std::string& text)
{
    std::string r(text);
    for (char& c : r) c = upperAscii(c);
    return r;
}

std::string& ltrim(std::string& text, const std::string& chars)
{
    // When every character is in chars the search gives npos, and erasing that many characters
    // from 0 empties the text.
    text.erase(0, text.find_first_not_of(chars));
    return text;
}

std::string& rtrim(std::string& text, const std::string& chars)
{
    const size_t last = text.find_last_not_of(chars);
    text.erase(last == std::string::npos ? 0 : last + 1);
    return text;
}

std::string string_keep_chars(const std::string& text, const std::string& extras)
{
    std::string r;
    r.reserve(text.size());
    for (char c : text) {
        if (isAsciiAlnum(c) || extras.find(c) != std::string::npos) r.push_back(c);
    }
    return r;
}

std::string string_clean_name(const std::string& text)
{
    return string_keep_chars(text, "./_-");
}

std::string remove_blanks_and_dashes(const std::string& text)
{
    std::string r;
    r.reserve(text.size());
    for (char c : text)
        if (c != '\t' && c != '\n' && c != '\r' && c != ' ' && c != '-') r.push_back(c);
    return r;
}

std::string string_clean_words(const std::string& text)
{
    std::string r;
    r.reserve(text.size());
    // Holds the input character before c, kept or not. Starting it as a space drops a leading
    // space. In "a - b" the space after the dropped dash follows a dash, so both spaces stay.
    char previous = ' ';
    for (char c : text) {
        if (isAsciiAlnum(c) || (c == ' ' && previous != ' ')) r.push_back(c);
        previous = c;
    }
    return r;
}

void string_split(const std::string& text, std::vector<std::string>& out)
{
    splitAt(text, ',', false, out);
}

void string_split_keep_empty(const std::string& text, std::vector<std::string>& out)
{
    splitAt(text, ',', true, out);
}

void string_split_nonempty(const std::string& text, std::vector<std::string>& out, char delimiter)
{
    splitAt(text, delimiter, false, out);
}

std::vector<std::string> path_components(const std::string& text)
{
    std::vector<std::string> parts;
    size_t begin = 0;
    while (begin <= text.size()) {
        // With no further slash the minimum turns npos into the text's size, so the last component
        // ends there and begin then passes the size and ends the loop. "/a//b/" gives "a" and "b".
        const size_t stop = std::min(text.find('/', begin), text.size());
        if (stop > begin) parts.push_back(text.substr(begin, stop - begin));
        begin = stop + 1;
    }
    return parts;
}

void string_split_spaces(const std::string& text, std::vector<std::string>& out)
{
    out.clear();
    splitAt(text.substr(0, text.find('\0')), ' ', false, out);
}

std::string path_last_component(const std::string& path)
{
    std::vector<std::string> parts;
    string_split_nonempty(path, parts, '/');
    // A lone component gives the path back untouched: "/data" stays "/data" with its slash, while
    // "/data/x/" gives "x".
    return parts.size() >= 2 ? parts.back() : path;
}

std::string shell_quote(const std::string& text)
{
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '\'';
    for (const char c : text) {
        // Nothing can be escaped inside single quotes, so the quoting is closed, an escaped quote
        // added and the quoting opened again.
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    quoted += '\'';
    return quoted;
}

std::string shell_word(const std::string& text)
{
    static const std::string literal = "/._-+%:=,@";
    // An empty text is not plain: left as it is it would vanish from the command line, whereas
    // shell_quote turns it into a pair of quotes that counts as one argument.
    const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || literal.find(c) != std::string::npos;
    });
    return plain ? text : shell_quote(text);
}

bool utf8_valid(const std::string& text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The length of the sequence and the least code point it may hold,
        // so that overlong forms are refused.
        size_t length = 0;
        uint32_t code = 0;
        uint32_t least = 0;
        // The lead byte gives the length and its own payload bits. C0 80 decodes to 0, less than
        // the 0x80 a two-byte form must reach, so it is refused as overlong; ED A0 80 decodes to
        // D800, a surrogate.
        if ((c & 0xE0) == 0xC0) length = 2, code = c & 0x1F, least = 0x80;
        else if ((c & 0xF0) == 0xE0) length = 3, code = c & 0x0F, least = 0x800;
        else if ((c & 0xF8) == 0xF0) length = 4, code = c & 0x07, least = 0x10000;
        else return false;
        // Compared as what is left, so a sequence cut off at the end of the text is refused before
        // its missing bytes are read.
        if (n - i < length) return false;
        for (size_t k = 1; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

// Tests in an order that gives each name its most fitting message: length, emptiness, characters,
// leading dot, outer blanks. With the default limit the result is empty exactly when
// path_name_valid holds.
std::string path_name_refusal(const std::string& name, size_t limit)
{
    // A caller can tighten the limit but not raise it above kMaxNameBytes.
    limit = std::min(limit, kMaxNameBytes);
    if (name.size() > limit)
        return "Names may be at most " + std::to_string(limit) + " bytes long (this one has " +
               std::to_string(name.size()) + ")";
    if (name.empty()) return "Names may not be empty";
    // Length and emptiness are settled by now, so a failure here means a forbidden character or
    // bad UTF-8. The encoding is blamed only if no forbidden character is present. "." and ".."
    // are let through to get the message about the dot below.
    if (name != "." && name != ".." && !path_name_stored(name))
        return !utf8_valid(name) && std::none_of(name.begin(), name.end(), [](char c) {
                   const auto u = static_cast<unsigned char>(c);
                   return u < 32 || u == 127 || c == '/' || c == '\\' || c == ':';
               })
                   ? "Names must be valid UTF-8 text (this one holds bytes that are no characters)"
                   : "Names may not contain / \\ : or control characters";
    // Hidden names are the program's own (its build folders, the file
    // layer's temporaries) and no list shows them; "." and ".." name no folder.
    if (name[0] == '.') return "Names may not start with a dot";
    // A blank at either end is lost where a path is split at blanks or a
    // field is trimmed, and a name of blanks alone shows as none.
    if (name.front() == ' ' || name.back() == ' ') return "Names may not start or end with a blank";
    return std::string();
}

bool path_name_valid(const std::string& name)
{
    // The emptiness test has to stand first, since front and back need at least one character.
    return !name.empty() && name[0] != '.' && name.front() != ' ' && name.back() != ' ' && path_name_stored(name);
}

bool path_name_stored(const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || name.size() > kMaxNameBytes) return false;
    for (const char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Codes below 32 include NUL, which would cut the path short once it is passed on as a C
        // string.
        if (u < 32 || u == 127 || c == '/' || c == '\\' || c == ':') return false;
    }
    // Qt would turn other bytes into U+FFFD in some of the paths made from
    // the name and not in others.
    return utf8_valid(name);
}

bool root_path_text_valid(const std::string& path)
{
    if (path.empty() || path[0] != '/') return false;
    std::vector<std::string> names = path_components(path);
    // "/" alone has no components and is refused by the first test, as all_of would be true for an
    // empty list.
    return !names.empty() && std::all_of(names.begin(), names.end(), path_name_stored);
}

std::string name_printable(const std::string& name)
{
    const bool utf8 = utf8_valid(name);
    std::string out;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 are escaped only when the name as a whole is not UTF-8, so accented
        // letters in a well-formed name stay readable. A tab comes out as \x09 either way.
        if (u < 32 || u == 127 || (!utf8 && u >= 0x80)) out += format_c("\\x%02X", static_cast<unsigned>(u));
        else out += c;
    }
    return out;
}

std::vector<std::string> string_list_with_prefix(const std::vector<std::string>& list, const std::string& prefix)
{
    std::vector<std::string> r;
    for (const std::string& item : list) {
        if (item.size() >= prefix.size() && item.compare(0, prefix.size(), prefix) == 0) r.push_back(item);
    }
    return r;
}

std::vector<std::string> string_list_common_sorted(const std::vector<std::string>& first,
                                                   const std::vector<std::string>& second,
                                                   const std::string& prefix)
{
    const std::vector<std::string> candidates = string_list_with_prefix(first, prefix);
    // The set only answers membership. Order and repeats come from second, which is why an item
    // found twice in first still appears once per occurrence in second.
    const std::set<std::string> wanted(candidates.begin(), candidates.end());
    std::vector<std::string> r;
    for (const std::string& item : second) {
        if (wanted.count(item)) r.push_back(item);
    }
    std::sort(r.begin(), r.end());
    return r;
}

double string_to_double(const std::string& text, double defaultValue, double minimum, double maximum)
{
    if (text.empty()) return defaultValue;
    // These words are matched exactly, in lower case, and return before the clamp, so "true" gives
    // 1 even when maximum is smaller.
    if (text == "true") return 1.0;
    if (text == "false") return 0.0;
    const char* end = nullptr;
    bool rangeError = false;
    const double v = strtod_c(text.c_str(), &end, &rangeError);
    // The range flag covers underflow too, so a text flagged as too small gives the default here,
    // whereas number_text_read accepts the nearest value.
    if (end == text.c_str() || rangeError) return defaultValue;
    return clampLowFirst(v, minimum, maximum);
}

int32_t string_to_int(const std::string& text, int32_t defaultValue, int32_t minimum, int32_t maximum)
{
    const char* end = nullptr;
    bool rangeError = false;
    const int64_t v = strtoll_c(text.c_str(), &end, &rangeError);
    // The 32-bit range is tested on the 64-bit value before the cast. Text beyond it gives the
    // default rather than the nearer limit; only numbers that fit an int32_t get clamped.
    if (end == text.c_str() || rangeError || v < INT32_MIN || v > INT32_MAX) return defaultValue;
    return clampLowFirst(static_cast<int32_t>(v), minimum, maximum);
}

std::string int_to_text_grouped(int64_t value)
{
    const std::string digits = format_c("%lld", static_cast<long long>(value));
    const size_t first = (value < 0) ? 1 : 0;
    std::string r = digits.substr(0, first);
    const size_t count = digits.size() - first;
    for (size_t i = 0; i < count; ++i) {
        // A comma goes in wherever a multiple of three digits is still to come. For 1234567 the
        // count is 7, so commas precede index 1 (six left) and index 4 (three left). The sign is
        // copied beforehand and not counted.
        if (i > 0 && (count - i) % 3 == 0) r.push_back(',');
        r.push_back(digits[first + i]);
    }
    return r;
}

std::string degrees_to_dms_text(double degrees)
{
    // The casts cut toward zero and each remainder keeps the sign. 12.5125 gives 12, then 30.75
    // minutes, so 30, then 45 seconds: "12:30:45.00". With -12.5125 the text is "-12:-30:-45.00".
    const int d = static_cast<int>(degrees);
    const double minutesReal = (degrees - d) * 60.0;
    const int m = static_cast<int>(minutesReal);
    const double s = (minutesReal - m) * 60.0;
    return format_c("%d:%d:%4.2f", d, m, s);
}

double dms_text_to_degrees(const std::string& text)
{
    // The last group holds hundredths of a second, hence the factor 0.01. "12304500" gives 12 +
    // (30 + 45 / 60) / 60 = 12.5125.
    return dmsGroup(text, 0, 2) + (dmsGroup(text, 2, 2) + dmsGroup(text, 4, 4) * 0.01 / 60.0) / 60.0;
}

double dms_text_to_degrees_lon(const std::string& text)
{
    // Three digits of degrees shift the later groups by one place: "123304500" gives 123.5125.
    // Shorter degrees therefore need leading zeros, as in "012304500" for 12.5125.
    return dmsGroup(text, 0, 3) + (dmsGroup(text, 3, 2) + dmsGroup(text, 5, 4) * 0.01 / 60.0) / 60.0;
}

std::string local_time_text(const char* format, std::time_t t)
{
    std::tm local{};
    // localtime_r fills the caller's struct instead of a shared static one, so threads do not
    // overwrite each other's result. A time it cannot convert gives an empty string.
    if (localtime_r(&t, &local) == nullptr) return std::string();
    char text[256];
    // strftime_l returns 0 when the result does not fit into the 256 bytes, and the string is then
    // empty.
    const size_t n = strftime_l(text, sizeof text, format, &local, cLocale());
    return std::string(text, n);
}

std::string time_now_string()
{
    return local_time_text("%a %b %d %H:%M:%S %Y", std::time(nullptr));
}

std::string timestamp_string()
{
    // Resolves to whole seconds, so two calls within the same second give the same text.
    return local_time_text("%B_%d_%Y_%H_%M_%S", std::time(nullptr));
}

unsigned hardware_thread_count()
{
    return std::thread::hardware_concurrency();
}

unsigned worker_thread_count(unsigned cap)
{
    return worker_thread_count(cap, hardware_thread_count());
}

unsigned worker_thread_count(unsigned cap, unsigned hardware)
{
    // The lower bound is applied last, so an unknown hardware count of 0, or a cap of 0, still
    // gives one thread.
    return std::max(1u, std::min(hardware, cap));
}

unsigned machine_share_thread_count(unsigned cap, unsigned hardware, double load)
{
    const unsigned all = worker_thread_count(cap, hardware);
    if (!std::isfinite(load) || load <= 1.0) return all;
    // Takes one off for the caller itself and rounds the rest to the nearest whole process. With a
    // cap and hardware count of 8, a load of 3.6 gives floor(3.1) = 3 others and so 5 threads.
    const double others = std::floor(load - 1.0 + 0.5);
    // Compared as doubles before the cast below, so a very large load neither overflows unsigned
    // nor wraps the subtraction.
    if (others >= static_cast<double>(all)) return 1u;
    return std::max(1u, all - static_cast<unsigned>(others));
}

unsigned machine_share_thread_count(unsigned cap)
{
    // A negative load stands for unknown and stays in place where getloadavg is not compiled in or
    // yields no sample; the count then follows from hardware and cap alone.
    double load = -1.0;
#if defined(__linux__) || defined(__APPLE__)
    if (getloadavg(&load, 1) != 1) load = -1.0;
#endif
    return machine_share_thread_count(cap, hardware_thread_count(), load);
}

int64_t physical_memory_mb()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    // The product is formed in 64 unsigned bits and shifted by 20 to give MiB: 4194304 pages of
    // 4096 bytes give 16384.
    return static_cast<int64_t>((static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize)) >> 20);
}

namespace {

// The bytes of a "<name>: <n> kB" line's rest; more than 2^53 kB is no
// memory size.
bool kilobytesOf(const std::string& rest, int64_t& out)
{
    const char* p = rest.c_str();
    while (*p == ' ' || *p == '\t') ++p;
    // strtoull would accept a minus sign and wrap "-1" to a huge number, so the first character
    // after the blanks has to be a digit.
    if (*p < '0' || *p > '9') return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(p, &end, 10);
    if (errno != 0 || value > (1ULL << 53)) return false;
    out = static_cast<int64_t>(value) * 1024;
    return true;
}

}  // namespace

bool process_memory_parse(const std::string& statusText, int64_t& resident, int64_t& virtualSize)
{
    resident = 0;
    virtualSize = 0;
    bool found = false;
    std::istringstream lines(statusText);
    std::string line;
    while (std::getline(lines, line)) {
        // The call stands to the left of || so that it runs for each matching line. The other way
        // round, a value already found would skip the reading of the second one. One readable line
        // is enough for true.
        if (line.compare(0, 6, "VmRSS:") == 0) found = kilobytesOf(line.substr(6), resident) || found;
        else if (line.compare(0, 7, "VmSize:") == 0) found = kilobytesOf(line.substr(7), virtualSize) || found;
    }
    return found;
}

double memory_room_bytes()
{
    double room = static_cast<double>(physical_memory_mb()) * 1048576.0;
#if defined(__linux__)
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line)) {
        if (line.compare(0, 13, "MemAvailable:") != 0) continue;
        int64_t available = 0;
        if (kilobytesOf(line.substr(13), available) && available > 0) room = static_cast<double>(available);
        // There is one such line to look for; if it cannot be read, the physical memory set above
        // stays as the answer.
        break;
    }
#endif
#if defined(__linux__) || defined(__APPLE__)
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        int64_t resident = 0, virtualSize = 0;
        process_memory_bytes(resident, virtualSize);
        // When the virtual size cannot be read it is 0, and the whole limit counts as room. The
        // inner maximum keeps a process already above its limit from getting a negative room.
        room = std::min(room, std::max(0.0, static_cast<double>(limit.rlim_cur) - static_cast<double>(virtualSize)));
    }
#endif
    return room;
}

std::string memory_refusal(const std::string& what, double bytes)
{
    const double room = memory_room_bytes();
    // A size equal to the room still fits. NaN and infinity fail isfinite and go on to the refusal
    // text.
    if (std::isfinite(bytes) && bytes <= room) return std::string();
    constexpr double kGB = 1073741824.0;
    // Huge and non-finite sizes get fixed words, since "%.1f" would print a long row of digits,
    // "inf" or "nan" into the sentence.
    const std::string needed = std::isfinite(bytes) && bytes < 1e18 ? format_c("%.1f", bytes / kGB) : "more than 1e9";
    return what + " would need about " + needed + " GB of memory, more than the " + format_c("%.1f", room / kGB) +
           " GB this process can be given";
}

bool process_memory_bytes(int64_t& resident, int64_t& virtualSize)
{
#if defined(__linux__)
    std::ifstream in("/proc/self/status");
    if (!in) {
        resident = virtualSize = 0;
        return false;
    }
    std::ostringstream text;
    // Copies the stream up to its end instead of asking for a size first, as files under /proc
    // report a size of 0.
    text << in.rdbuf();
    return process_memory_parse(text.str(), resident, virtualSize);
#elif defined(_WIN32)
    PROCESS_MEMORY_COUNTERS_EX counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                              sizeof(counters))) {
        resident = virtualSize = 0;
        return false;
    }
    resident = static_cast<int64_t>(counters.WorkingSetSize);
    // On Windows virtualSize holds the memory committed privately to the process, not the extent
    // of its address space.
    virtualSize = static_cast<int64_t>(counters.PrivateUsage);
    return true;
#else
    resident = virtualSize = 0;
    return false;
#endif
}

}  // namespace Tarnwick
