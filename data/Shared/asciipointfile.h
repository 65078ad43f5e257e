#pragma once

// Comma-separated point files: one point per line, fields split at commas,
// each trimmed of blanks, tabs, carriage returns, line and form feeds and
// vertical tabs, empty fields dropped. Numbers are read in the C locale
// whatever the process locale says; "nan", "inf" and text are no numbers.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Tarnwick {

class AsciiPointFile {
public:
    // The trimmed, non-empty fields of one line (views into `line`).
    static void fields(std::string_view line, std::vector<std::string_view>& out);
    // A finite C decimal number filling the whole field; false otherwise
    // (the value is then 0).
    static bool number(std::string_view field, double& value);

    // Streams the file line by line: `each` receives every line that holds
    // at least one field, with its index among those lines (from 0). The
    // number of such lines in `lines`. False when the file cannot be opened.
    static bool read(const std::string& path,
                     const std::function<void(int64_t, const std::vector<std::string_view>&)>& each,
                     int64_t& lines);
};

}  // namespace Tarnwick
