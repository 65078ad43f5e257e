#include "data/Shared/asciipointfile.h"

#include <charconv>
#include <cmath>
#include <fstream>

namespace Tarnwick {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

}  // namespace

void AsciiPointFile::fields(std::string_view line, std::vector<std::string_view>& out)
{
    out.clear();
    size_t start = 0;
    while (start <= line.size()) {
        size_t end = line.find(',', start);
        if (end == std::string_view::npos) end = line.size();
        size_t a = start, b = end;
        while (a < b && blank(line[a])) ++a;
        while (b > a && blank(line[b - 1])) --b;
        if (b > a) out.push_back(line.substr(a, b - a));
        start = end + 1;
    }
}

bool AsciiPointFile::number(std::string_view field, double& value)
{
    value = 0.0;
    const char* first = field.data();
    const char* last = field.data() + field.size();
    // from_chars takes no leading plus sign; strtod does.
    if (first < last && *first == '+') ++first;
    if (first == last) return false;
    double v = 0.0;
    const auto result = std::from_chars(first, last, v, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != last || !std::isfinite(v)) return false;
    value = v;
    return true;
}

bool AsciiPointFile::read(const std::string& path,
                          const std::function<void(int64_t, const std::vector<std::string_view>&)>& each,
                          int64_t& lines)
{
    lines = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    std::vector<std::string_view> parts;
    while (std::getline(in, line)) {
        fields(line, parts);
        if (parts.empty()) continue;
        if (each) each(lines, parts);
        ++lines;
    }
    return true;
}

}  // namespace Tarnwick
