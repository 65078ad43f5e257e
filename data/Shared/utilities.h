#pragma once

#include <cstdarg>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace Tarnwick {

// ---- Locale-independent number text ---------------------------------------
// Numbers in stored text (records, CSV, point files) are always written and
// read in the C locale, whatever LC_NUMERIC of the process says.

// printf-style formatting in the C locale.
std::string format_c(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The shortest decimal text that reads back as the same value
// (std::to_chars, which no locale touches): 350000.3 stays "350000.3",
// 4123456.7 "4123456.7", 0.1f "0.1"; "inf", "-inf" and "nan" otherwise.
std::string format_shortest_c(double value);
std::string format_shortest_c(float value);

// strtod in the C locale: leading white space skipped, text after the number
// ignored. `end` (optional) receives the first character not used; when it
// equals `text` nothing could be converted. Out-of-range text gives ±HUGE_VAL
// or 0 with `rangeError` set.
double strtod_c(const char* text, const char** end = nullptr, bool* rangeError = nullptr);

// strtoll in base 10 (locale plays no part); same conventions as strtod_c.
int64_t strtoll_c(const char* text, const char** end = nullptr, bool* rangeError = nullptr);

// The one reading of a number that a user types or a record holds, for the
// windows' fields and the job launcher alike: the whole text, blanks around
// it aside, as decimal digits with an optional sign, point and exponent
// ("-12.5", "1e3", ".5"), in the C locale, and finite. Hexadecimal ("0x10"),
// "inf", "nan", group separators and a NUL byte are no number.
bool number_text_read(const std::string& text, double& value);
// A whole number the same way: base 10 with an optional sign, within a
// 64-bit integer ("4.0" and "1e3" are none).
bool count_text_read(const std::string& text, int64_t& value);

// ---- Names and texts ------------------------------------------------------
// The operations below keep no state, report nothing and may be called from
// any thread. Letter case means the ASCII letters only; other bytes stay as
// they are.

// White space stripped by trimming: space, tab, line feed, carriage return,
// form feed, vertical tab.
inline constexpr const char* kWhitespace = " \t\n\r\f\v";

// Whole-length comparison ignoring ASCII letter case. Names of table columns,
// gather headers, SEG-Y dictionary entries, database tables and value types are
// matched with it.
bool string_equal_nocase(const std::string& a, const std::string& b);
// Byte-exact, case-sensitive; an empty prefix always matches.
bool string_starts_with(const std::string& text, const std::string& prefix);
// Byte-exact, case-sensitive; an empty suffix always matches.
bool string_ends_with(const std::string& text, const std::string& suffix);
std::string string_to_lower(const std::string& text);
std::string string_to_upper(const std::string& text);

// Remove leading (ltrim) or trailing (rtrim) characters that are in `chars`;
// the text is changed in place and returned, so trimming chains as
// rtrim(ltrim(s)).
std::string& ltrim(std::string& text, const std::string& chars = kWhitespace);
std::string& rtrim(std::string& text, const std::string& chars = kWhitespace);

// Keeps ASCII letters, digits and every character of `extras`, in order.
std::string string_keep_chars(const std::string& text, const std::string& extras);
// Keeps [0-9A-Za-z./_-]: the form of user-typed names that become column names.
std::string string_clean_name(const std::string& text);
// Keeps letters, digits and single spaces (a space is kept only when the input
// character before it is not a space; a leading space never).
std::string string_clean_words(const std::string& text);
// Drops every tab, line feed, carriage return, space and '-' (names typed
// into a one-line text dialog).
std::string remove_blanks_and_dashes(const std::string& text);

// Splitting: a text with n delimiters gives n + 1 tokens before filtering (an
// empty text gives one empty token), each trimmed of white space. Only the
// delimiter separates; other white space stays inside a token.
// At ",", empty tokens dropped, appended to `out`.
void string_split(const std::string& text, std::vector<std::string>& out);
// At ",", empty tokens kept (table text: an empty cell keeps its column).
void string_split_keep_empty(const std::string& text, std::vector<std::string>& out);
// At `delimiter`, empty tokens dropped, appended to `out`.
void string_split_nonempty(const std::string& text, std::vector<std::string>& out, char delimiter);
// The components of a path's text as the kernel takes them: split at each
// "/", empty ones dropped, nothing trimmed (a name may begin or end with a
// space, or be one).
std::vector<std::string> path_components(const std::string& text);
// At single spaces, empty tokens dropped; `out` is emptied first and the text is
// read up to its first NUL.
void string_split_spaces(const std::string& text, std::vector<std::string>& out);

// The last "/"-separated part of a path (trimmed) when it has at least two
// non-empty parts; otherwise the path unchanged.
std::string path_last_component(const std::string& path);

// Whether a name may become one component of a path (a merge, dataset,
// survey, project, model, stream or folder name): not empty, not starting
// with "." (hidden names are the program's own: its build folders and the
// file layer's temporaries) nor starting or ending with a blank, holding no
// "/", "\", ":", NUL or control character (codes below 32 and 127),
// well-formed UTF-8 and at most
// `kMaxNameBytes` bytes long (a file system takes 255 bytes in one component,
// and names get prefixes and suffixes). Every folder operation that joins a
// name into a path refuses the others; other names, non-ASCII letters
// included, pass unchanged.
inline constexpr size_t kMaxNameBytes = 200;
bool path_name_valid(const std::string& name);
// The rule names were stored under before those starting with a dot were
// refused: `path_name_valid` without that refusal ("." and ".." still
// refused). Only for names that are stored already (a column of a stored
// list, the folder of a merge that exists), never for a new one.
bool path_name_stored(const std::string& name);
// Whether `path` can name a data root: an absolute path below "/" each of
// whose names obeys the rule of the names below a root (`path_name_stored`);
// a slash doubled or at the end is passed over. A NUL, a control character,
// "." or ".." anywhere makes it no root's path.
bool root_path_text_valid(const std::string& path);
// Why a name is refused as a new path component, or as one longer than
// `limit` bytes (at most `kMaxNameBytes`) where prefixes will be added to
// it: a sentence starting "Names may ..." for the user; empty when the name
// passes.
std::string path_name_refusal(const std::string& name, size_t limit = kMaxNameBytes);
// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF).
bool utf8_valid(const std::string& text);
// The name with its control characters (and, when it is not UTF-8, every
// byte from 0x80) written as \xNN, for messages that name a refused name.
std::string name_printable(const std::string& name);
// The text as one word of a POSIX shell script: in single quotes, each
// embedded single quote written as '\''. Blanks, ";", "$" and quotes in a
// data root or path then reach the command whole and run nothing.
std::string shell_quote(const std::string& text);
// The text as one word of a POSIX shell script, unchanged when it holds only
// characters the shell takes literally (letters, digits and "/._-+%:=,@"),
// else shell_quote(text).
std::string shell_word(const std::string& text);

// The items that begin with `prefix` (case-sensitive), in order; all of them
// for an empty prefix.
std::vector<std::string> string_list_with_prefix(const std::vector<std::string>& list, const std::string& prefix);
// The items of `second` that are among the prefix-matching items of `first`,
// sorted ascending byte by byte (an item twice in `second` comes twice).
std::vector<std::string> string_list_common_sorted(const std::vector<std::string>& first,
                                                   const std::vector<std::string>& second,
                                                   const std::string& prefix);

// ---- Numbers --------------------------------------------------------------

// A double from the start of the text (C locale; "12.5abc" gives 12.5), then
// clamped to [minimum, maximum] (minimum tested first; NaN passes). "true" and
// "false" give 1 and 0 unclamped. Empty, unparsable and out-of-range text
// ("1e999") give the default.
double string_to_double(const std::string& text, double defaultValue, double minimum, double maximum);
// A base-10 integer from the start of the text ("12.9" gives 12), clamped as
// above. Empty, unparsable and out-of-range text ("99999999999") give the
// default.
int32_t string_to_int(const std::string& text, int32_t defaultValue, int32_t minimum, int32_t maximum);

// Decimal digits with "," between groups of three: -1234567 gives "-1,234,567".
std::string int_to_text_grouped(int64_t value);

// "%d:%d:%4.2f" of degrees, minutes and seconds, each truncated toward zero
// (a negative angle gives every field its sign).
std::string degrees_to_dms_text(double degrees);
// Fixed-position DDMMSSss (latitude) or DDDMMSSss (longitude) digits to
// decimal degrees; characters after the seconds are ignored, missing or
// non-numeric groups count as 0.
double dms_text_to_degrees(const std::string& text);
double dms_text_to_degrees_lon(const std::string& text);

// ---- Time text ------------------------------------------------------------

// Local time `t` formatted with strftime `format` in the classic locale
// (English day and month names), whatever the process locale.
std::string local_time_text(const char* format, std::time_t t);
// The current local time as "%a %b %d %H:%M:%S %Y" ("Thu Dec 17 02:18:37
// 2026"): the form of the "Time" key of information records and of history
// texts.
std::string time_now_string();
// The current local time as "%B_%d_%Y_%H_%M_%S" ("December_17_2026_02_18_37"),
// for names of job files.
std::string timestamp_string();

// ---- The machine ----------------------------------------------------------

// The logical processors the operating system reports; 0 when it cannot tell.
unsigned hardware_thread_count();
// The number of worker threads to start: the hardware thread count, at least
// 1 and at most `cap`.
unsigned worker_thread_count(unsigned cap);
// The same rule for a given hardware thread count (0 when unknown).
unsigned worker_thread_count(unsigned cap, unsigned hardware);
// The threads one piece of work gets as its share of a machine that others
// use too: the hardware threads less the processes that the one-minute load
// average counts beyond the caller's own, at least 1 and at most `cap` (the
// hardware count alone when the load is unknown, below 0 or not finite).
// Threads beyond the free processors only queue behind the others and keep
// each other waiting at every step that joins them.
unsigned machine_share_thread_count(unsigned cap, unsigned hardware, double load);
// The same with the machine's hardware count and load average.
unsigned machine_share_thread_count(unsigned cap);
// Total physical memory in MiB (0 when the operating system cannot tell).
int64_t physical_memory_mb();
// The bytes this process can still be given: the memory the system has
// available ("MemAvailable" of /proc/meminfo on Linux, else the physical
// memory), and no more than the room left under the address-space limit
// (RLIMIT_AS less the process's virtual size).
double memory_room_bytes();
// Why work that holds about `bytes` at once cannot be done here, "<what>
// would need about 21.3 GB of memory, more than the 15.2 GB this process can
// be given"; empty when the bytes fit in memory_room_bytes(). A size that is
// not a finite number never fits. Work whose size follows from its options
// asks this before it allocates.
std::string memory_refusal(const std::string& what, double bytes);
// The process's resident and virtual size in bytes ("VmRSS" and "VmSize" of
// /proc/self/status on Linux); false, with both 0, when they cannot be read.
bool process_memory_bytes(int64_t& resident, int64_t& virtualSize);
// The same read from the text of a status file (its "VmRSS:" and "VmSize:"
// lines, in kB); a missing or malformed line leaves that value 0.
bool process_memory_parse(const std::string& statusText, int64_t& resident, int64_t& virtualSize);

}  // namespace Tarnwick
