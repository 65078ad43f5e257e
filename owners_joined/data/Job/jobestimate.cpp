/*
 * Turns a job's estimated memory, disk space and amount of work into a refusal text, which is
 * empty when the estimate fits. machine_room measures what there is, the two-argument
 * estimate_refusal compares the estimate with it and adds one clause per shortfall, and the
 * one-argument form measures the estimate's own disk folder first.
 */
#include "data/Job/jobestimate.h"

#include "data/Shared/utilities.h"

#include <sys/statvfs.h>

#include <cmath>
#include <utility>

namespace Tarnwick {

namespace {

std::string bytesText(double bytes, int decimals = 1)
{
    constexpr double kGB = 1073741824.0, kMB = 1048576.0;
    // Infinity, NaN and huge figures would print as nonsense digits; 1e18 bytes is about 931
    // million GB.
    if (!std::isfinite(bytes) || bytes >= 1e18) return "more than 1e9 GB";
    if (bytes >= 0.1 * kGB) return format_c("%.*f GB", decimals, bytes / kGB);
    return format_c("%.*f MB", decimals, bytes / kMB);
}

// The figure needed and the one there, with the decimals that tell them
// apart ("0.45 GB ... more than the 0.44 GB", not "0.4 GB ... 0.4 GB").
std::pair<std::string, std::string> bytesTexts(double needed, double room)
{
    int decimals = 1;
    while (decimals < 4 && bytesText(needed, decimals) == bytesText(room, decimals)) ++decimals;
    return {bytesText(needed, decimals), bytesText(room, decimals)};
}

std::string countText(double count)
{
    if (!std::isfinite(count) || count >= 9e18) return "more than 9e18";
    return int_to_text_grouped(static_cast<int64_t>(std::ceil(count)));
}

// A need that is infinite or NaN fits nowhere, so a broken estimate is refused.
bool fits(double needed, double room) { return std::isfinite(needed) && needed <= room; }

}  // namespace

MachineRoom machine_room(const std::string& folder)
{
    MachineRoom room;
    room.memoryBytes = memory_room_bytes();
    // The nearest folder that is there: the output's own is often made by
    // the job.
    std::string path = folder.empty() ? std::string(".") : folder;
    // "/data/a/b" is tried as itself, then "/data/a", "/data" and "/"; the bound ends the walk,
    // since "/" is its own parent here.
    for (int up = 0; up < 64; ++up) {
        struct statvfs s {};
        if (::statvfs(path.c_str(), &s) == 0) {
            room.diskBytes = static_cast<double>(s.f_bavail) * static_cast<double>(s.f_frsize);
            break;
        }
        const size_t cut = path.find_last_of('/');
        if (cut == std::string::npos) break;
        path = cut == 0 ? std::string("/") : path.substr(0, cut);
    }
    return room;
}

std::string estimate_refusal(const JobEstimate& e, const MachineRoom& room)
{
    std::string refusal;
    const auto add = [&refusal](const std::string& text) { refusal += (refusal.empty() ?  : "; ") + text; };
    // Written as a negated comparison so that NaN passes it and is refused by fits; zero or below
    // means no memory is needed.
    if (!(e.memoryBytes <= 0.0) && !fits(e.memoryBytes, room.memoryBytes)) {
        const auto [needed, there] = bytesTexts(e.memoryBytes, room.memoryBytes);
        add(e.what + " would need about " + needed + " of memory, more than the " + there +
            " this process can be given");
    }
    // A negative room skips this test, so an unmeasured disk refuses nothing.
    if (!(e.diskBytes <= 0.0) && room.diskBytes >= 0.0 && !fits(e.diskBytes, room.diskBytes)) {
        const auto [needed, there] = bytesTexts(e.diskBytes, room.diskBytes);
        add(e.what + " would write about " + needed + " into " + e.diskFolder + ", more than the " + there +
            " free there");
    }
    // A limit of 0 or below means no limit.
    if (e.unitsMax > 0.0 && !fits(e.units, e.unitsMax))
        add(e.what + ": " + countText(e.units) +  + e.unitName + ", more than the " + countText(e.unitsMax) +
            " one run may do");
    return refusal;
}

std::string estimate_refusal(const JobEstimate& estimate)
{
    return estimate_refusal(estimate, machine_room(estimate.diskFolder));
}

}  // namespace Tarnwick
