#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

namespace Tarnwick {

// ---- Locale-independent number text ---------------------------------------
// Numbers in stored text (records, CSV, point files) are always written and
// read in the C locale, whatever LC_NUMERIC of the process says.

// printf-style formatting in the C locale.
std::string format_c(const char* format, ...) __attribute__((format(printf, 1, 2)));

// strtod in the C locale: leading white space skipped, text after the number
// ignored. `end` (optional) receives the first character not used; when it
// equals `text` nothing could be converted. Out-of-range text gives ±HUGE_VAL
// or 0 with `rangeError` set.
double strtod_c(const char* text, const char** end = nullptr, bool* rangeError = nullptr);

// strtoll in base 10 (locale plays no part); same conventions as strtod_c.
int64_t strtoll_c(const char* text, const char** end = nullptr, bool* rangeError = nullptr);

}  // namespace Tarnwick
