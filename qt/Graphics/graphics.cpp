#include "qt/Graphics/graphics.h"

#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <array>

namespace Tarnwick {

namespace {

constexpr const char* kFolder = "ColorScales";
constexpr const char* kSuffix = "csv";
constexpr const char* kExtension = ".csv";
constexpr int kMaxIndex = 1000;

struct Rgb {
    int r, g, b;
};

struct Row {
    int index;
    Rgb colour;
};

std::string rowText(int index, const Rgb& c) { return format_c("%d,%d,%d,%d", index, c.r, c.g, c.b); }

std::vector<std::string> scaleLines(const char* name, const std::vector<Row>& rows)
{
    std::vector<std::string> lines{name};
    for (const Row& row : rows) lines.push_back(rowText(row.index, row.colour));
    return lines;
}

// Repeats of six pure colours, each fading over `width` entries to dark grey.
std::vector<std::string> contourScale(const char* name, int width, int repeats)
{
    static const std::array<Rgb, 6> colours = {
        Rgb{255, 255, 0}, Rgb{255, 0, 0}, Rgb{0, 255, 0}, Rgb{0, 255, 255}, Rgb{0, 0, 255}, Rgb{255, 0, 255}};
    const Rgb grey{111, 111, 111};
    std::vector<Row> rows;
    for (int r = 0; r < repeats; ++r) {
        const int origin = 1 + r * (6 * width + 6);
        for (int b = 0; b < 6; ++b) {
            const int start = origin + b * (width + 1);
            rows.push_back({start, colours[static_cast<size_t>(b)]});
            rows.push_back({start + width, grey});
        }
    }
    return scaleLines(name, rows);
}

// 32 flat steps of 10 entries each.
std::vector<std::string> halvetKing()
{
    static const std::array<Rgb, 32> steps = {
        Rgb{140, 0, 255},   Rgb{112, 25, 255},  Rgb{84, 50, 255},   Rgb{56, 75, 255},   Rgb{28, 100, 255},
        Rgb{0, 125, 255},   Rgb{37, 148, 251},  Rgb{75, 170, 247},  Rgb{115, 192, 243}, Rgb{153, 213, 239},
        Rgb{193, 235, 235}, Rgb{230, 255, 230}, Rgb{193, 243, 193}, Rgb{153, 230, 153}, Rgb{115, 218, 115},
        Rgb{75, 205, 75},   Rgb{37, 193, 37},   Rgb{0, 180, 0},     Rgb{38, 191, 0},    Rgb{73, 202, 0},
        Rgb{109, 212, 0},   Rgb{149, 223, 0},   Rgb{184, 234, 0},   Rgb{221, 245, 0},   Rgb{255, 255, 0},
        Rgb{255, 231, 0},   Rgb{255, 207, 0},   Rgb{255, 182, 0},   Rgb{255, 158, 0},   Rgb{255, 134, 0},
        Rgb{255, 109, 0},   Rgb{255, 85, 0}};
    std::vector<Row> rows;
    for (int s = 0; s < 32; ++s) {
        rows.push_back({10 * s + 1, steps[static_cast<size_t>(s)]});
        rows.push_back({10 * s + 10, steps[static_cast<size_t>(s)]});
    }
    return scaleLines("Default_HalvetKing", rows);
}

}  // namespace

ColorScaleManager_Scale ColorScaleManager_Scale::read(const std::string& path)
{
    ColorScaleManager_Scale scale;
    scale.filePath = QString::fromStdString(path);
    std::vector<std::string> lines;
    if (!VelmoraFileSystem::instance().text_read(path, lines, true) || lines.empty()) return scale;
    std::string name = lines[0];
    scale.name = QString::fromStdString(rtrim(name, "\r"));
    for (size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> fields;
        string_split_keep_empty(lines[i], fields);
        if (fields.size() != 4) continue;
        auto entry = std::make_shared<ColorScaleManager_Entry>();
        entry->index = string_to_int(fields[0], 1, 1, kMaxIndex);
        entry->red = string_to_int(fields[1], 1, 0, 255);
        entry->green = string_to_int(fields[2], 1, 0, 255);
        entry->blue = string_to_int(fields[3], 1, 0, 255);
        scale.entries.push_back(entry);
    }
    scale.valid = !scale.name.isEmpty() && scale.entries.size() >= 2;
    return scale;
}

ColorScaleManager& ColorScaleManager::instance()
{
    static ColorScaleManager* const manager = [] {
        auto* m = new ColorScaleManager();
        m->reload();
        return m;
    }();
    return *manager;
}

std::string ColorScaleManager::folder() { return VelmoraAppData::instance().subdir_path_get(kFolder); }

void ColorScaleManager::reload()
{
    const std::string dir = folder();
    std::vector<std::string> names;
    if (!dir.empty()) VelmoraFileSystem::instance().file_list(dir, kSuffix, names);
    std::vector<std::shared_ptr<ColorScaleManager_Scale>> scales;
    for (const auto& name : names) {
        auto scale = std::make_shared<ColorScaleManager_Scale>(ColorScaleManager_Scale::read(dir + "/" + name));
        if (scale->valid) scales.push_back(scale);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scales = std::move(scales);
}

std::vector<QString> ColorScaleManager::scaleNames()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<QString> names;
    for (const auto& scale : m_scales) names.push_back(scale->name);
    return names;
}

std::vector<std::vector<std::string>> ColorScaleManager::builtInScales()
{
    const Rgb black{0, 0, 0}, blue{0, 0, 255}, green{0, 255, 0}, red{255, 0, 0}, yellow{255, 255, 0},
        white{255, 255, 255}, grey{122, 122, 122};
    std::vector<std::vector<std::string>> scales;
    scales.push_back(contourScale("Default_Contour_10_5", 10, 5));
    scales.push_back(contourScale("Default_Contour_30_3", 30, 3));
    scales.push_back(contourScale("Default_Contour_30_1", 30, 1));
    scales.push_back(halvetKing());
    scales.push_back(scaleLines("Default_HalvetHeat", {{1, black}, {25, blue}, {50, red}, {75, yellow}}));
    scales.push_back(scaleLines("Default_Halvet", {{1, black},
                                                   {16, {0, 0, 190}},
                                                   {48, {64, 107, 167}},
                                                   {80, {127, 210, 145}},
                                                   {112, {195, 230, 175}},
                                                   {128, {255, 245, 192}},
                                                   {160, {255, 186, 103}},
                                                   {208, {219, 48, 18}},
                                                   {256, {97, 0, 0}}}));
    scales.push_back(scaleLines("Default_Grey", {{1, {66, 66, 66}}, {100, {222, 222, 222}}}));
    scales.push_back(scaleLines("Default_GreyWhite", {{1, {88, 88, 88}}, {100, white}}));
    scales.push_back(scaleLines("Default_WhiteGrey", {{1, white}, {100, {88, 88, 88}}}));
    scales.push_back(scaleLines("Default_LightGrey", {{1, {155, 155, 155}}, {100, {222, 222, 222}}}));
    scales.push_back(scaleLines("Default_RedWhiteBlue", {{1, red}, {50, {222, 255, 255}}, {99, blue}}));
    scales.push_back(scaleLines("Default_Standard", {{1, blue}, {25, green}, {50, red}, {75, yellow}}));
    scales.push_back(
        scaleLines("Default_Standard_PaleBlue", {{1, {122, 122, 255}}, {25, green}, {50, red}, {75, yellow}}));
    scales.push_back(scaleLines("Default_WhiteGreyRedYellow", {{1, white}, {25, grey}, {50, red}, {75, yellow}}));
    scales.push_back(scaleLines("Default_YellowRedGreyWhite", {{1, yellow}, {25, red}, {50, grey}, {75, white}}));
    scales.push_back(scaleLines("Default_WhiteGreenYellowRed", {{1, white}, {25, green}, {50, yellow}, {75, red}}));
    scales.push_back(scaleLines("Cardovane", {{1, blue}, {25, green}, {50, yellow}, {75, red}}));
    return scales;
}

void ColorScaleManager::defaultScales()
{
    const std::string dir = folder();
    if (dir.empty()) return;
    for (const auto& lines : builtInScales())
        VelmoraFileSystem::instance().text_save(dir + "/" + lines[0] + kExtension, lines);
}

}  // namespace Tarnwick
