#pragma once

#include <QString>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Tarnwick {

// One control row of a colour scale: the 1-based table position (1..1000)
// and its colour.
struct ColorScaleManager_Entry {
    int index = 1;
    int red = 0;
    int green = 0;
    int blue = 0;
};

// A named colour scale read from its file: line 1 the name, then one
// "index,R,G,B" row per line (other lines skipped). Valid with a name and at
// least two rows.
struct ColorScaleManager_Scale {
    bool valid = false;
    QString filePath;
    QString name;
    std::vector<std::shared_ptr<ColorScaleManager_Entry>> entries;

    // Reads a scale file; indices are limited to 1..1000 and channels to
    // 0..255, text that does not read as a number becomes 1.
    static ColorScaleManager_Scale read(const std::string& path);
};

// The process-wide list of colour scales, kept as small text files
// "<name>.csv" in the data root's "ColorScales" folder.
class ColorScaleManager {
public:
    // Built on first use, which loads the folder.
    static ColorScaleManager& instance();

    // Empties the list and reads the folder's "csv" files in byte order of
    // their names, keeping the valid scales.
    void reload();
    std::vector<QString> scaleNames();
    // Writes the built-in scales into the folder, replacing files of their
    // names (the contour scales first). Window processes call it once at
    // start-up; batch jobs never do.
    void defaultScales();

    // The folder, created when missing.
    static std::string folder();
    // The built-in scales as file lines (name, then rows), in writing order.
    static std::vector<std::vector<std::string>> builtInScales();

private:
    ColorScaleManager() = default;

    std::mutex m_mutex;
    std::vector<std::shared_ptr<ColorScaleManager_Scale>> m_scales;
};

}  // namespace Tarnwick
