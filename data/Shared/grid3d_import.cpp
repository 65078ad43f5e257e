// Inline/crossline grids from the trace headers of a post-stack SEG-Y file and
// from a text file of corner points.
#include "data/Shared/grid3d.h"

#include "data/Gather/gather.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <cmath>
#include <iostream>
#include <limits>

namespace Tarnwick {

namespace {
const char* kSource = "data/Shared/grid3d";
}  // namespace

// The returned pointer is never null. Failures come back through m_message with m_valid still
// false, so callers test those. Each block's traces go into the cells through add_cell, and
// fold_from_segy turns the cells into a grid once, after the last block.
std::shared_ptr<Grid3D> Grid3D::create_from_segy(const std::shared_ptr<Segy>& segy,
                                                 const std::shared_ptr<SegyDictionary>& dictionary)
{
    auto grid = std::make_shared<Grid3D>();
    Grid3D& g = *grid;
    if (!dictionary || !dictionary->isStack()) {
        g.m_message = "Bad header map";
        return grid;
    }
    if (!segy || !segy->valid()) {
        g.m_message = "Cannot read file";
        return grid;
    }
    auto gather = std::make_shared<Gather>();
    const int64_t total = segy->traceCount();
    // The trace total serves only the progress line. The loop ends at the first read that gives no
    // traces, so full blocks of a 120,000-trace file start at 0, 50,000 and 100,000, and the empty
    // read at 150,000 stops it.
    for (int64_t start = 0;; start += kSegyBlockTraces) {
        const int32_t n = segy->readGather(gather, dictionary, false, true, start, kSegyBlockTraces);
        int32_t hX, hY, hInline, hCrossline;
        {
            // Each read refills the same gather, so the header indices are looked up again for
            // every block instead of being carried over.
            std::lock_guard<std::recursive_mutex> lock(gather->m_mutex);
            hX = gather->headerIndexAdd(Hdr::Trace, Hdr::CdpX, 6);
            hY = gather->headerIndexAdd(Hdr::Trace, Hdr::CdpY, 6);
            hInline = gather->headerIndexAdd(Hdr::Trace, Hdr::Inline, 1);
            hCrossline = gather->headerIndexAdd(Hdr::Trace, Hdr::Crossline, 1);
        }
        for (int32_t i = 0; i < n; ++i) {
            Trace& t = *gather->getTrace(i, false);
            g.add_cell(t.getHeaderInt(hInline), t.getHeaderInt(hCrossline), 0.0, 0.0, t.getHeader(hX),
                       t.getHeader(hY), 0, 0);
        }
        if (n > 0) {
            // Checked after every block, since ranges only widen and a range once too wide cannot
            // recover. Wrong header positions thus stop the read early, before the cell map grows
            // with the whole file. Inlines are tested first and give the message when both are
            // wrong.
            if (g.m_inlineCount < 1 || g.m_inlineCount > kMaxLinesFromSegy) g.m_message = "Incorrect inlines";
            else if (g.m_crosslineCount < 1 || g.m_crosslineCount > kMaxLinesFromSegy)
                g.m_message = "Incorrect crosslines";
            if (!g.m_message.empty()) return grid;
        }
        std::cout << "Grid3D::create_from_segy " << " start " << start << " of " << total << std::endl;
        if (n <= 0) break;
    }
    if (g.m_cells.empty()) {
        g.m_message = "No traces";
        return grid;
    }
    g.fold_from_segy();
    return grid;
}

// Both objects are passed on untested. create_from_segy checks the dictionary before the file, so
// if both are unusable the message is "Bad header map".
std::shared_ptr<Grid3D> Grid3D::create_from_segy_file(const RootPath& dictionaryPath, const RootPath& segyPath)
{
    auto dictionary = std::make_shared<SegyDictionary>();
    dictionary->readFile(dictionaryPath);
    auto segy = std::make_shared<Segy>();
    segy->setFileName(segyPath);
    return create_from_segy(segy, dictionary);
}

namespace {

// The leading number of a corner field; false when it holds none or one out
// of range.
bool leadingInt(const std::string& field, int32_t& value)
{
    const char* end = nullptr;
    bool range = false;
    const int64_t v = strtoll_c(field.c_str(), &end, &range);
    // An unmoved end pointer means no digits were found. The range is tested on the 64-bit value
    // before the cast: 3000000000 is refused rather than wrapped, while "12.7" gives 12. On
    // failure the output stays untouched.
    if (end == field.c_str() || range || v < std::numeric_limits<int32_t>::min() ||
        v > std::numeric_limits<int32_t>::max())
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

bool leadingDouble(const std::string& field, double& value)
{
    const char* end = nullptr;
    bool range = false;
    const double v = strtod_c(field.c_str(), &end, &range);
    // Letters survive the field filter, so texts such as "nan" or "inf" can get here; isfinite
    // keeps them out of the fit.
    if (end == field.c_str() || range || !std::isfinite(v)) return false;
    value = v;
    return true;
}

}  // namespace

bool Grid3D::import_ascii(const RootPath& path, bool commaSeparated)
{
    // Cleared first, so that every early return leaves the grid not valid, even if an earlier
    // import had succeeded.
    m_valid = false;
    m_sourceLines.clear();
    m_fitTable = std::make_shared<Table>("Grid", 0);
    std::vector<std::string> lines;
    if (!VelmoraFileSystem::instance().text_read(path, lines, false)) {
        VELMORA_REPORT("Failed to read file");
        return false;
    }
    // All lines are kept, including those past the fourth, and they remain when a later step
    // fails.
    m_sourceLines = lines;
    if (lines.size() < 3) {
        VELMORA_REPORT("list.size() < 3");
        return false;
    }
    std::vector<int32_t> inlines, crosslines;
    std::vector<double> xs, ys;
    // Each transform has three unknowns per coordinate, hence at least three points. A three-line
    // file uses all three, a ten-line file its first four.
    const size_t used = std::min<size_t>(lines.size(), 4);
    for (size_t k = 0; k < used; ++k) {
        std::vector<std::string> fields;
        if (commaSeparated) string_split(lines[k], fields);
        else string_split_nonempty(lines[k], fields, ' ');
        if (fields.size() != 4) {
            VELMORA_REPORT("list.size != 4");
            return false;
        }
        // Signs and exponents stay, so that negative numbers keep their sign.
        for (std::string& f : fields) f = string_keep_chars(f, ",.-+");
        int32_t il = 0, xl = 0;
        double x = 0.0, y = 0.0;
        if (!leadingInt(fields[0], il) || !leadingInt(fields[1], xl) || !leadingDouble(fields[2], x) ||
            !leadingDouble(fields[3], y)) {
            VELMORA_REPORT("Bad number in line " + std::to_string(k + 1) + " of " + path.text());
            return false;
        }
        // Appended only once all four fields have parsed, which keeps the vectors equally long for
        // the single count given to importCSV.
        inlines.push_back(il);
        crosslines.push_back(xl);
        xs.push_back(x);
        ys.push_back(y);
    }
    importCSV(static_cast<int32_t>(inlines.size()), inlines, crosslines, xs, ys);
    // importCSV returns nothing; the flag cleared at the start tells whether the fit succeeded.
    return m_valid;
}

}  // namespace Tarnwick
