// The velocity function text cards of a grid pick collection: one header
// card per location ("VFUNC", "EFUNC" or "XFUNC", then inline and crossline,
// or X and Y) followed by cards of up to four (time, value) pairs, every
// field 8 columns wide. Numbers are written and read in the C locale.
#include "data/Velocity/velocity_ic.h"

#include "data/Shared/grid3d.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

namespace Tarnwick {

namespace {

// Truncation toward zero into the 32-bit range (a value outside it, or not a
// number, cannot be one field of a card).
int32_t truncated(double value)
{
    // Both guards precede the cast because converting NaN or an out-of-range double to an integer
    // is undefined. An input of 3e9 comes back as 2147483647, and -2.7 as -2.
    if (!std::isfinite(value)) return 0;
    value = std::clamp(value, static_cast<double>(std::numeric_limits<int32_t>::min()),
                       static_cast<double>(std::numeric_limits<int32_t>::max()));
    return static_cast<int32_t>(value);
}

// A name outside these three still gets cards, under the key ERROR. The import has no key for such
// a name and accepts none of them.
std::string cardKey(const std::string& name)
{
    if (name == "Eta") return "EFUNC";
    if (name == "MaxOffset") return "XFUNC";
    if (name == "Velocity") return "VFUNC";
    return "ERROR";
}

}  // namespace

// Collects all cards in memory and saves them with one call, whose result is returned. The
// locations are walked without the collection's mutex, so the caller must keep them from changing
// meanwhile.
bool VIC_PickCollection::export_functions(const std::string& name, const std::string& path, bool coordinates,
                                          const std::shared_ptr<Grid3D>& grid)
{
    const std::string key = cardKey(name);
    const bool eta = name == "Eta";
    std::vector<std::string> lines;
    for (const auto& location : m_locations) {
        // Looks the list up with find because list_get would create an empty list in every
        // location that lacks one.
        const auto found = location->m_lists.find(name);
        if (found == location->m_lists.end() || !found->second || found->second->m_picks.empty()) continue;
        int32_t first = location->m_inline, second = location->m_crossline;
        // Without a grid the request for coordinates is ignored and the card carries inline and
        // crossline.
        if (coordinates && grid) {
            first = truncated(grid->cdpX(location->m_inline, location->m_crossline));
            second = truncated(grid->cdpY(location->m_inline, location->m_crossline));
        }
        lines.push_back(format_c("%8s%8d%8d", key.c_str(), first, second));
        std::string card;
        int32_t onCard = 0;
        for (const auto& pick : found->second->m_picks) {
            // Adding a half before the cut rounds times from zero up to the nearest whole number:
            // 99.6 is written as 100.
            card += format_c("%8d", truncated(pick->time + 0.5));
            // Eta keeps three decimals because whole numbers would wipe out small fractions:
            // 0.0834 is written as 0.083.
            if (eta)
                card += format_c("%8.3f", static_cast<double>(static_cast<float>(pick->value)));
            else
                card += format_c("%8d", truncated(pick->value + 0.5));
            if (++onCard == 4) {
                lines.push_back(card);
                card.clear();
                onCard = 0;
            }
        }
        // Writes the last, partly filled card. Six picks make one card of four pairs and one of
        // two; with eight picks nothing is left over here.
        if (onCard > 0) lines.push_back(card);
    }
    return VelmoraFileSystem::instance().text_save(VelmoraAppData::root_path_of(path), lines);
}

bool VIC_PickCollection::import_echos_icformat(const std::string& name, const std::string& path)
{
    std::vector<std::string> lines;
    VelmoraFileSystem::instance().text_read(VelmoraAppData::root_path_of(path), lines, false);
    // Stays empty for any other list name. No card then counts as a header, no function is
    // collected, and the import returns false with the collection unchanged.
    std::string key;
    if (name == "Velocity") key = "VFUNC";
    if (name == "Eta") key = "EFUNC";
    if (name == "MaxOffset") key = "XFUNC";
    const double scalar = name == "Eta" ? 0.0001 : 1.0;
    std::cout << "import_echos_icformat pick_type " << name << "\n"
              << "import_echos_icformat key " << key << "\n"
              << "import_echos_icformat scalar " << scalar << "\n"
              << "import_echos_icformat list " << lines.size() << std::endl;
    if (lines.size() < 2) return false;

    // The cards are read whole before the collection changes, so that a
    // file of another kind (no function card) leaves the picks as they were.
    struct Function {
        int32_t inlineNumber, crosslineNumber;
        std::vector<std::pair<double, double>> picks;
    };
    std::vector<Function> functions;
    int64_t picks = 0;
    std::vector<std::string> tokens;
    for (size_t n = 0; n < lines.size(); ++n) {
        string_split_spaces(lines[n], tokens);
        const bool start = !tokens.empty() && !key.empty() && tokens[0] == key;
        if (n < 100)
            std::cout << "import_echos_icformat  " << " n " << n << " tokens[0] "
                      << (tokens.empty() ? std::string() : tokens[0]) << " tokens[1] "
                      << (tokens.size() > 1 ? tokens[1] : std::string()) << " is_location_start " << (start ? 1 : 0)
                      << "-----" << lines[n] << "\n";
        if (start) {
            if (tokens.size() >= 3)
                functions.push_back(
                    {truncated(strtod_c(tokens[1].c_str())), truncated(strtod_c(tokens[2].c_str())), {}});
            continue;
        }
        // Pairs need a header before them to belong to, and a card with an odd number of fields
        // cannot be split into pairs, so it is skipped whole.
        if (functions.empty() || tokens.size() < 2 || tokens.size() % 2 != 0) continue;
        for (size_t k = 0; k + 1 < tokens.size(); k += 2) {
            const double t = strtod_c(tokens[k].c_str());
            const double v = strtod_c(tokens[k + 1].c_str()) * scalar;
            // Drops only this pair; the other pairs of the card are still taken.
            if (!std::isfinite(t) || !std::isfinite(v)) continue;
            ++picks;
            if (picks < 50) std::cout << " n " << n << " num_pick " << picks << " t " << t << " v " << v << "\n";
            functions.back().picks.emplace_back(t, v);
        }
    }
    std::cout << "import_echos_icformat num_loc " << functions.size() << "\n"
              << "import_echos_icformat num_pick " << picks << std::endl;
    if (functions.empty()) return false;

    list_clear_all(name);
    // Clearing the locations also discards their other lists, such as Eta and MaxOffset. The
    // current location is reset with them, as it would otherwise point outside the collection; the
    // first location_get below sets a new one.
    if (name == "Velocity") {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_locations.clear();
        m_current.reset();
    }
    for (const Function& f : functions) {
        // A function closer than 10 to an existing location is added to that location instead of
        // opening its own, so neighbouring functions in the file can end up in one list.
        const auto list = location_get(f.inlineNumber, f.crosslineNumber, 10)->list_get(name);
        // A later pick replaces earlier ones less than 5 ms away: after 1000, a pick at 1003
        // leaves only 1003, while one at 1010 leaves both.
        for (const auto& [t, v] : f.picks) list->pick_add(t, v, 5.0);
    }
    return true;
}

}  // namespace Tarnwick
