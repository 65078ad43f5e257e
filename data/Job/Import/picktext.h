#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Tarnwick {

// The two pick text formats: one pick per line, five fields, the pick last
// with two decimals, lines ended by a line feed, no header. XYP lines give
// the two positions as Easting and Northing with one decimal
// ("%0.1f,%0.1f,%0.1f,%0.1f,%0.2f"), line/point lines the line and point
// numbers ("%d,%d,%d,%d,%0.2f"). The delimiter is a comma, or one blank in
// the blank form. Field order: the receiver first and the shot second, or,
// with `shotFirst`, the shot first ("combShotOrRec" other than 0). Numbers are
// written and read in the C locale.
namespace PickText {

// "Space" exactly chooses the blank form.
inline bool blankForm(const std::string& delimit) { return delimit == "Space"; }

// One line into `out` (at least 128 bytes), its length returned.
int xyp_line(char* out, size_t size, bool blank, bool shotFirst, double shotX, double shotY, double recX, double recY,
             double pick);
int linePoint_line(char* out, size_t size, bool blank, bool shotFirst, int32_t shotLine, int32_t shotPoint,
                   int32_t recLine, int32_t recPoint, double pick);

// The tokens of a line: split at every blank (blank form) or comma, each
// trimmed of white space, empty tokens dropped.
void tokens(const std::string& line, bool blank, std::vector<std::string>& out);

// One XYP line read: the shot and receiver positions in the file's field
// order, the pick, and the first two tokens as written.
struct XypLine {
    double shotX = 0.0, shotY = 0.0, recX = 0.0, recY = 0.0, pick = 0.0;
    std::string_view first, second;
};

// A pick line of exactly five tokens (the same tokens as `tokens`) whose
// first four begin with numbers (trailing text ignored; C locale); the pick
// is 0 when the fifth token is not a number. False for any other line. The
// views point into `line`.
bool xyp_read(const std::string& line, bool blank, bool shotFirst, XypLine& out);

}  // namespace PickText

}  // namespace Tarnwick
