#include "data/Shared/velmora.h"

#include "data/Shared/hdr.h"
#include "data/Shared/utilities.h"

#include <chrono>
#include <cstdio>

namespace Tarnwick {

namespace {

constexpr int64_t kNanosPerMicro = 1000;
constexpr int64_t kNanosPerMilli = 1000000;
constexpr int64_t kNanosPerSecond = 1000000000;

void printElapsed(Stopwatch& stopwatch, const std::string& label, const char* unit, int64_t divisor, bool restart)
{
    const int64_t count = (Stopwatch::now() - stopwatch.start()) / divisor;
    const std::string line = label + ", " + unit + " = " + format_c("%lld", static_cast<long long>(count)) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    if (restart) stopwatch.setStart(Stopwatch::now());
}

}  // namespace

Stopwatch::Stopwatch() : m_start(now()) {}

Stopwatch::Stopwatch(int64_t startNanoseconds) : m_start(startNanoseconds) {}

int64_t Stopwatch::now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t Stopwatch::elapsed(int64_t divisor, bool restart)
{
    const int64_t count = (now() - m_start) / divisor;
    if (restart) m_start = now();
    return count;
}

int64_t Stopwatch::elapsed_microsec(bool restart)
{
    return elapsed(kNanosPerMicro, restart);
}

int64_t Stopwatch::elapsed_millisec(bool restart)
{
    return elapsed(kNanosPerMilli, restart);
}

int64_t Stopwatch::elapsed_sec(bool restart)
{
    return elapsed(kNanosPerSecond, restart);
}

std::string Stopwatch::elapsed_text() const
{
    int64_t s = (now() - m_start) / kNanosPerSecond;
    const int64_t d = s / 86400;
    s -= 86400 * d;
    const int64_t h = s / 3600;
    s -= 3600 * h;
    const int64_t m = s / 60;
    s -= 60 * m;
    const auto i = [](int64_t v) { return static_cast<long long>(v); };
    if (d >= 1) return format_c("%lld d %lld h %lld m %lld s", i(d), i(h), i(m), i(s));
    if (h >= 1) return format_c("%lld h %lld m %lld s", i(h), i(m), i(s));
    return format_c("%lld min %lld sec", i(m), i(s));
}

void elapsed_print_microsec(Stopwatch& stopwatch, const std::string& label, bool restart)
{
    printElapsed(stopwatch, label, "microsec", kNanosPerMicro, restart);
}

void elapsed_print_millisec(Stopwatch& stopwatch, const std::string& label, bool restart)
{
    printElapsed(stopwatch, label, "millisec", kNanosPerMilli, restart);
}

void elapsed_print_sec(Stopwatch& stopwatch, const std::string& label, bool restart)
{
    printElapsed(stopwatch, label, "sec", kNanosPerSecond, restart);
}

int64_t& program_start_time()
{
    static int64_t start = Stopwatch::now();
    return start;
}

std::string valueTypeName(int code)
{
    switch (code) {
    case 0: return Hdr::Bool;
    case 1: return Hdr::Int32;
    case 2: return Hdr::Int16;
    case 3: return Hdr::Int64;
    case 4: return Hdr::Float_IEEE;
    case 5: return Hdr::Float_IBM;
    case 6: return Hdr::Float64;
    case 8: return Hdr::Int8;
    default: return Hdr::Int32;
    }
}

int valueTypeFromName(const std::string& name)
{
    struct Entry {
        const char* name;
        int code;
    };
    static const Entry kOrder[] = {{Hdr::Bool, 0},       {Hdr::Int8, 8},       {Hdr::Int16, 2}, {Hdr::Float_IBM, 5},
                                   {Hdr::Float_IEEE, 4}, {Hdr::Int64, 3},      {Hdr::Int32, 1}, {Hdr::Float64, 6}};
    for (const Entry& e : kOrder) {
        if (string_equal_nocase(name, e.name)) return e.code;
    }
    return 1;
}

}  // namespace Tarnwick
