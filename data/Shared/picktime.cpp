#include "data/Shared/picktime.h"

#include "data/Shared/utilities.h"

#include <cmath>

namespace Tarnwick {

namespace {

// A value read from a float file as the float it was ("3e+38", not the
// digits of its double).
std::string valueText(double value)
{
    const auto asFloat = static_cast<float>(value);
    if (std::isfinite(value) && static_cast<double>(asFloat) == value) return format_shortest_c(asFloat);
    return format_shortest_c(value);
}

}  // namespace

std::optional<PickTime> PickTime::read(double value, double traceEnd, std::string* why)
{
    const auto refuse = [why](const std::string& reason) -> std::optional<PickTime> {
        if (why) *why = reason;
        return std::nullopt;
    };
    if (!std::isfinite(value)) return refuse(valueText(value) + " is not a time");
    if (value < 0.0) return PickTime();
    if (!(value <= traceEnd))
        return refuse(valueText(value) + " lies after the trace's end (" + format_shortest_c(traceEnd) +
                      " ms)");
    return PickTime(static_cast<float>(value));
}

}  // namespace Tarnwick
