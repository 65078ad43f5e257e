#pragma once

#include <cstdint>
#include <string>

namespace Tarnwick {

// ---- Timing ---------------------------------------------------------------

// Elapsed wall-clock time on the monotonic (steady) clock, in nanoseconds from
// the start. A stopwatch belongs to the operation it times and is not shared
// between threads.
class Stopwatch {
public:
    // Starts now.
    Stopwatch();
    // Starts at `startNanoseconds` of the steady clock (see `now`).
    explicit Stopwatch(int64_t startNanoseconds);

    // The current steady-clock time in nanoseconds.
    static int64_t now();

    // Time since the start, truncated toward zero. With `restart` the start is
    // then set to a second clock reading, so the call itself is not counted in
    // the next interval.
    int64_t elapsed_microsec(bool restart = false);
    int64_t elapsed_millisec(bool restart = false);
    int64_t elapsed_sec(bool restart = false);

    // Whole seconds since the start as "%d d %d h %d m %d s", "%d h %d m %d s"
    // or "%d min %d sec", the largest unit first. Does not restart.
    std::string elapsed_text() const;

    int64_t start() const { return m_start; }
    void setStart(int64_t startNanoseconds) { m_start = startNanoseconds; }

private:
    int64_t elapsed(int64_t divisor, bool restart);

    int64_t m_start;
};

// One line "<label>, microsec = <n>" (or millisec, sec) on standard output,
// then the optional restart.
void elapsed_print_microsec(Stopwatch& stopwatch, const std::string& label, bool restart = false);
void elapsed_print_millisec(Stopwatch& stopwatch, const std::string& label, bool restart = false);
void elapsed_print_sec(Stopwatch& stopwatch, const std::string& label, bool restart = false);

// The process-wide shared start time (steady-clock nanoseconds), set on first
// use. Callers restart it by assigning `Stopwatch::now()`; it is unguarded.
int64_t& program_start_time();

// ---- Value-type names -----------------------------------------------------
// Codes of value kinds (SEG-Y header fields, table columns): 0 "Bool",
// 1 "Int32", 2 "Int16", 3 "Int64", 4 "Float_IEEE", 5 "Float_IBM", 6 "Float64",
// 8 "Int8".

// Any code without a name (7, negative, above 8) gives "Int32".
std::string valueTypeName(int code);
// Letter case ignored; an unknown name gives 1 ("Int32").
int valueTypeFromName(const std::string& name);

}  // namespace Tarnwick
