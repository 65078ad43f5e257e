/*
 * Cuts a comma-separated text file into lines while reading it in blocks, so memory use follows
 * the longest line and not the file size. Each line is split into trimmed views that go straight
 * to the callback. Converting a field to a number is a separate step left to the caller.
 */
#include "data/Shared/asciipointfile.h"

#include "data/Shared/buffer.h"
#include "data/Shared/rootpath.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <charconv>
#include <cmath>
#include <memory>

namespace Tarnwick {

namespace {

// Lines are cut at the line feed alone, so the carriage return of a CRLF ending is trimmed here.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

}  // namespace

void AsciiPointFile::fields(std::string_view line, std::vector<std::string_view>& out)
{
    out.clear();
    size_t start = 0;
    // Dropped fields shift later ones down: "1,,3" gives two fields, with "3" at index 1.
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
    // Rejects overflow ("1e999"), trailing text ("12abc") and the "inf" and "nan" that from_chars
    // itself accepts.
    if (result.ec != std::errc() || result.ptr != last || !std::isfinite(v)) return false;
    value = v;
    return true;
}

bool AsciiPointFile::read(const std::string& path,
                          const std::function<void(int64_t, const std::vector<std::string_view>&)>& each,
                          int64_t& lines)
{
    lines = 0;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const RootPath source = VelmoraAppData::root_path_of(path);
    if (!fs.file_exists(source)) return false;
    const int64_t size = fs.file_size(source);
    std::vector<std::string_view> parts;
    const auto use = [&](std::string_view line) {
        fields(line, parts);
        if (parts.empty()) return;
        // The views point into the current block or `carry`, so the callback must copy what it
        // keeps.
        if (each) each(lines, parts);
        ++lines;
    };
    // Read in blocks under one open; a line may span two blocks.
    constexpr uint64_t kBlockBytes = uint64_t(1) << 20;
    // Holds the unfinished line between blocks: "3," ending one block and "4\n" opening the next
    // give "3,4".
    std::string carry;
    const auto take = [&](const uint8_t* bytes, uint64_t got) {
        const char* text = reinterpret_cast<const char*>(bytes);
        size_t start = 0;
        for (size_t i = 0; i < got; ++i) {
            if (text[i] != '\n') continue;
            if (carry.empty()) {
                use(std::string_view(text + start, i - start));
            } else {
                carry.append(text + start, i - start);
                use(carry);
                carry.clear();
            }
            start = i + 1;
        }
        carry.append(text + start, got - start);
        return true;
    };
    // An empty file skips the read and succeeds with 0 lines. After a failed read, lines already
    // delivered stay counted.
    if (size > 0 && !fs.buffer_read_blocks(source, 0, static_cast<uint64_t>(size), kBlockBytes,
                                           std::make_shared<Buffer>(kBlockBytes), take))
        return false;
    // The last line may lack a line feed.
    if (!carry.empty()) use(carry);
    return true;
}

}  // namespace Tarnwick
