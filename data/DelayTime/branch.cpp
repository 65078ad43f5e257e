/*
 * Keeps, per map location, an offset window, velocity and delay time for numbered refractors, and
 * interpolates between the locations by distance to tell which refractor an offset at a point
 * belongs to. Locations arrive from a binary record, a CSV text, an XML file or a click on the
 * map, and binary and CSV can be written back. Branch::interpolate leaves its answer in members of
 * the Branch, so callers use the values before the next call, and one Branch cannot serve two
 * threads at once; refractor() hands out a packed copy whose look-up changes nothing. The m_used
 * marks set by prepUseLocation decide which locations take part in the interpolation, while the
 * refractor count ignores them.
 */
#include "data/DelayTime/branch.h"

#include "data/DelayTime/delaytime_strings.h"
#include "data/Gather/gather.h"
#include "data/Gather/gather_iterator.h"
#include "data/Gather/tools_gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"

#include <QByteArray>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {

const char* kSource = "data/DelayTime/branch";

// Bytes of the fixed part of a location record.
constexpr uint64_t kMinLocationBytes = 4 + 4 + 8 + 8;

// The location defines a window for refractor n. A location read from a
// record whose value arrays stop short of n defines none for it.
bool flags(const BranchLocation* location, int32_t n)
{
    // The flag alone is not enough: callers index the four value arrays at n without another test,
    // so this check is what keeps their accesses inside the arrays. A null location answers false
    // as well, which lets the loops over the list pass null entries straight in.
    if (!location || !location->m_flags || !location->m_flags->get(n)) return false;
    const auto holds = [n](const std::shared_ptr<Array_Float_1D>& a) {
        return a && static_cast<uint64_t>(n) < a->length;
    };
    return holds(location->m_minOffset) && holds(location->m_maxOffset) && holds(location->m_velocity) &&
           holds(location->m_delayTime);
}

// An array record of the given magic starts at the cursor.
bool arrayAhead(Buffer& b, int32_t magic)
{
    // Peeks without moving the cursor, so the array reader still finds its own magic. The length
    // test comes first because fewer than 4 bytes cannot hold one.
    return b.remaining() >= 4 && b.getInt32At(b.position()) == magic;
}

}  // namespace

// ============================================================================
// BranchLocation
// ============================================================================

BranchLocation::BranchLocation(double x, double y) : m_x(x), m_y(y)
{
    freshArrays();
}

// Reads in the order serialize writes: magic, version, x, y, flags, then minimum offset, maximum
// offset, velocity and delay time. The arrays are allocated before anything can fail, and the
// members are replaced after the last record has been read, so a failed read leaves an empty but
// usable location instead of a half-filled one. The caller learns of the failure through ok, which
// turns true on the last line.
BranchLocation::BranchLocation(const std::shared_ptr<Buffer>& buffer, bool* ok)
{
    if (ok) *ok = false;
    freshArrays();
    if (!buffer) return;
    Buffer& b = *buffer;
    if (b.remaining() < kMinLocationBytes || b.getInt32() != kMagic) {
        VELMORA_REPORT("magic");
        return;
    }
    if (b.getInt32() != kVersion) {
        VELMORA_REPORT("Bad version");
        return;
    }
    const double x = b.getDouble();
    const double y = b.getDouble();
    if (!arrayAhead(b, Array_Bool_1D::kMagic)) {
        VELMORA_REPORT("Bad flags record");
        return;
    }
    // The array readers report their own faults.
    auto flags = std::make_shared<Array_Bool_1D>(buffer);
    if (!flags->record_ok()) return;
    std::shared_ptr<Array_Float_1D> values[4];
    for (auto& v : values) {
        if (!arrayAhead(b, Array_Float_1D::kMagic)) {
            VELMORA_REPORT("Bad value record");
            return;
        }
        v = std::make_shared<Array_Float_1D>(buffer);
        if (!v->record_ok()) return;
    }
    m_x = x;
    m_y = y;
    m_flags = std::move(flags);
    m_minOffset = std::move(values[0]);
    m_maxOffset = std::move(values[1]);
    m_velocity = std::move(values[2]);
    m_delayTime = std::move(values[3]);
    if (ok) *ok = true;
}

// The refractor number is the index itself, so entry 0 exists but is passed over by the refractor
// loops, which start at 1.
void BranchLocation::freshArrays()
{
    m_flags = std::make_shared<Array_Bool_1D>(kEntries);
    m_minOffset = std::make_shared<Array_Float_1D>(kEntries);
    m_maxOffset = std::make_shared<Array_Float_1D>(kEntries);
    m_velocity = std::make_shared<Array_Float_1D>(kEntries);
    m_delayTime = std::make_shared<Array_Float_1D>(kEntries);
}

// The four value arrays carry no label in the record; their order here is what the reading
// constructor relies on. The m_used mark is not written.
void BranchLocation::serialize(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) return;
    Buffer& b = *buffer;
    b.putInt32(kMagic);
    b.putInt32(kVersion);
    b.putDouble(m_x);
    b.putDouble(m_y);
    m_flags->serialize(buffer);
    m_minOffset->serialize(buffer);
    m_maxOffset->serialize(buffer);
    m_velocity->serialize(buffer);
    m_delayTime->serialize(buffer);
}

// ============================================================================
// Branch
// ============================================================================

Branch::Branch(const std::shared_ptr<Buffer>& buffer)
{
    // The 12 bytes are magic, version and location count. On a bad header the branch stays without
    // locations.
    if (!buffer) return;
    Buffer& b = *buffer;
    if (b.remaining() < 12 || b.getInt32() != kMagic) {
        VELMORA_REPORT("magic");
        return;
    }
    const int32_t version = b.getInt32();
    if (version != 1000 && version != 1001) {
        VELMORA_REPORT("version - older version of Velmora reading data created by newer");
        return;
    }
    const int32_t n = b.getInt32();
    // Bounds the count by what the buffer can hold before the loop starts: with 240 bytes left, at
    // most 240 / 24 = 10 locations are believed. The real records are longer, since the arrays
    // follow the fixed part, so this is an upper limit and the location reader still checks its
    // own bytes.
    if (n < 0 || static_cast<uint64_t>(n) > b.remaining() / kMinLocationBytes) {
        VELMORA_REPORT("Bad location count " + std::to_string(n));
        return;
    }
    // Locations read before a failure stay in the list, while weighting and scalar keep their
    // initial values, because the return skips the tail of the record.
    for (int32_t i = 0; i < n; ++i) {
        bool ok = false;
        auto location = std::make_shared<BranchLocation>(buffer, &ok);
        // What follows a location that could not be read is not a record.
        if (!ok) return;
        m_list.push_back(std::move(location));
    }
    // Version 1000 ends after the locations; 1001 adds 12 bytes, an int32 weighting and a double
    // scalar. Both are forced into range, as interpolate divides by distance plus scalar. The
    // comparison is written so that a NaN scalar fails it and becomes 100.
    if (version == 1001) {
        if (b.remaining() < 12) {
            VELMORA_REPORT("Bad record");
            return;
        }
        m_weighting = std::min(std::max(b.getInt32(), 0), 1);
        const double scalar = b.getDouble();
        m_scalar = scalar >= 100.0 ? std::min(scalar, 100000.0) : 100.0;
    }
}

void Branch::serialize(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) return;
    Buffer& b = *buffer;
    b.putInt32(kMagic);
    b.putInt32(kVersion);
    b.putInt32(static_cast<int32_t>(m_list.size()));
    // A null entry is written as an empty location at 0, 0, so that the number of records matches
    // the count above and positions in the list survive a round trip; clone depends on that.
    for (const auto& location : m_list) {
        if (location) location->serialize(buffer);
        else BranchLocation(0.0, 0.0).serialize(buffer);
    }
    b.putInt32(m_weighting);
    b.putDouble(m_scalar);
}

// ============================================================================
// Branch: interpolation and refractor of an offset
// ============================================================================

bool Branch::interpolate(int32_t n, double x, double y)
{
    // The answer depends on n and not on the position: weights fade with distance but are not cut
    // off, so one used location that defines n makes it found everywhere. With none, the four
    // results become 0. An n out of range returns earlier and leaves the results of the previous
    // call standing, so test the answer before reading them.
    m_found = false;
    if (n < 1 || n > kMaxRefractors) return false;
    m_lastX = x;
    m_lastY = y;
    // The tiny start value prevents a division by zero when no location contributes. It vanishes
    // in rounding beside a real weight, which is at least 1e-12.
    double weights = 1e-30;
    double minOffset = 0.0;
    double maxOffset = 0.0;
    double velocity = 0.0;
    double delayTime = 0.0;
    const auto u = static_cast<uint64_t>(n);
    for (const auto& location : m_list) {
        if (!flags(location.get(), n) || !location->m_used) continue;
        const double dx = x - location->m_x;
        const double dy = y - location->m_y;
        const double d = std::sqrt(dx * dx + 1e-20 + dy * dy);
        // The weight is 1 at the location and falls with distance. With a scalar of 1000 and a
        // distance of 1000, w is 0.5, giving 0.25 for weighting 0 and 0.0625 for weighting 1. The
        // floor of 1e-12 keeps very remote locations in the sum, so a point far from everything
        // tends to a plain mean.
        const double w = m_scalar / (d + m_scalar);
        const double w2 = w * w;
        const double weight = std::max(m_weighting == 0 ? w2 : w2 * w2, 1e-12);
        minOffset += weight * location->m_minOffset->m_data[u];
        maxOffset += weight * location->m_maxOffset->m_data[u];
        velocity += weight * location->m_velocity->m_data[u];
        delayTime += weight * location->m_delayTime->m_data[u];
        weights += weight;
        m_found = true;
    }
    m_minOffset = minOffset / weights;
    m_maxOffset = maxOffset / weights;
    m_velocity = velocity / weights;
    m_delayTime = delayTime / weights;
    return m_found;
}

// Packs the used locations that define n into flat vectors for look-ups at many points. The result
// is a snapshot: later edits to the locations, their used marks or the weighting do not reach it.
// An n out of range gives empty vectors.
Branch_Refractor Branch::refractor(int32_t n) const
{
    Branch_Refractor r;
    r.weighting = m_weighting;
    r.scalar = m_scalar;
    if (n < 1 || n > kMaxRefractors) return r;
    const auto u = static_cast<uint64_t>(n);
    for (const auto& location : m_list) {
        if (!flags(location.get(), n) || !location->m_used) continue;
        r.x.push_back(location->m_x);
        r.y.push_back(location->m_y);
        r.minOffset.push_back(location->m_minOffset->m_data[u]);
        r.maxOffset.push_back(location->m_maxOffset->m_data[u]);
        r.velocity.push_back(location->m_velocity->m_data[u]);
        r.delayTime.push_back(location->m_delayTime->m_data[u]);
    }
    return r;
}

namespace {

// The weighted sums of Branch::interpolate, in the same order; `Fourth`
// picks the power of the weights.
template <bool Fourth>
void weightedSums(const Branch_Refractor& r, double px, double py, double sums[4])
{
    // Must stay in step with Branch::interpolate, down to the order of the additions inside the
    // square root, or the two look-ups give slightly different values for the same point. Fixing
    // the power as a template argument takes that choice out of the loop.
    double weights = 1e-30, minOffset = 0.0, maxOffset = 0.0, velocity = 0.0, delayTime = 0.0;
    const size_t count = r.x.size();
    const double s = r.scalar;
    for (size_t k = 0; k < count; ++k) {
        const double dx = px - r.x[k];
        const double dy = py - r.y[k];
        const double w = s / (std::sqrt(dx * dx + 1e-20 + dy * dy) + s);
        const double w2 = w * w;
        const double weight = std::max(Fourth ? w2 * w2 : w2, 1e-12);
        minOffset += weight * r.minOffset[k];
        maxOffset += weight * r.maxOffset[k];
        velocity += weight * r.velocity[k];
        delayTime += weight * r.delayTime[k];
        weights += weight;
    }
    sums[0] = minOffset / weights;
    sums[1] = maxOffset / weights;
    sums[2] = velocity / weights;
    sums[3] = delayTime / weights;
}

}  // namespace

// Writes the four outputs even when it answers false; without locations they are 0. Being const
// and working on local sums, it leaves no trace of the last look-up, unlike Branch::interpolate.
bool Branch_Refractor::at(double px, double py, double& minOut, double& maxOut, double& velocityOut,
                          double& delayOut) const
{
    double sums[4];
    if (weighting == 0) weightedSums<false>(*this, px, py, sums);
    else weightedSums<true>(*this, px, py, sums);
    minOut = sums[0];
    maxOut = sums[1];
    velocityOut = sums[2];
    delayOut = sums[3];
    return !x.empty();
}

// The lowest refractor whose interpolated window holds the offset, both ends included. Where
// windows overlap the lower number wins: with 0 to 500 for refractor 1 and 400 to 1500 for
// refractor 2, an offset of 450 gives 1. The answer 0 means that no window fits. On success the
// interpolated members belong to the refractor returned.
int32_t Branch::branch_find(double x, double y, double offset)
{
    const int32_t count = refractor_count();
    for (int32_t n = 1; n <= count; ++n)
        if (interpolate(n, x, y) && m_minOffset <= offset && offset <= m_maxOffset) return n;
    return 0;
}

std::string Branch::noRefractorHint(bool inDialog)
{
    return std::string("No refractor assigned yet. To assign one: ") +
           (inDialog ? "" : "open the branch assignment dialog (Branch menu), ") +
           "click a location on the map, click \"1\" to define branch 1 (\"2\" for branch 2, etc), then drag "
           "along the first arrivals over the offsets of that branch in the time-offset plot, and press OK.";
}

// Counts from 1 up to the first gap: flags on 1, 2 and 4 give 2, and refractor 4 is then out of
// reach for branch_find and copy_to_table. Locations marked unused still count.
int32_t Branch::refractor_count() const
{
    int32_t count = 0;
    for (int32_t n = 1; n <= kMaxRefractors; ++n) {
        const bool flagged = std::any_of(m_list.begin(), m_list.end(),
                                         [n](const std::shared_ptr<BranchLocation>& l) { return flags(l.get(), n); });
        if (!flagged) break;
        count = n;
    }
    return count;
}

// True when some location defines n, whether or not it is marked used; branchUsed asks for a used
// one, which is the condition for interpolate to find n.
bool Branch::branchValid(int32_t n) const
{
    if (n < 1 || n > kMaxRefractors) return false;
    return std::any_of(m_list.begin(), m_list.end(),
                       [n](const std::shared_ptr<BranchLocation>& l) { return flags(l.get(), n); });
}

bool Branch::branchUsed(int32_t n) const
{
    if (n < 1 || n > kMaxRefractors) return false;
    return std::any_of(m_list.begin(), m_list.end(),
                       [n](const std::shared_ptr<BranchLocation>& l) { return flags(l.get(), n) && l->m_used; });
}

// Largest end of window over the locations that define n, unused ones included; 0 when there is
// none. The first value is taken whatever its sign, so an all-negative set is not hidden by the
// initial 0.
double Branch::maxOffset(int32_t n) const
{
    double result = 0.0;
    bool any = false;
    for (const auto& l : m_list) {
        if (!flags(l.get(), n)) continue;
        const double v = l->m_maxOffset->m_data[n];
        if (!any || v > result) result = v;
        any = true;
    }
    return result;
}

// ============================================================================
// Branch: text form
// ============================================================================

namespace {
const char* kInverseSquare = "InverseSquare";
const char* kInverseFourth = "InverseFourth";

double clampScalar(double scalar)
{
    return scalar >= 100.0 ? std::min(scalar, 100000.0) : 100.0;
}
}  // namespace

// One line per location and refractor, after a first line with the weighting and the scalar. Lines
// of one location share a number, which is how csv_lines groups them again: two locations with
// refractors 1 and 2 give 1000, 1000, 1001, 1001. 17 digits bring a double back unchanged, 9
// digits a float.
bool Branch::csv_write(const RootPath& path) const
{
    std::vector<std::string> lines;
    lines.push_back(format_c("%s,%.17g", m_weighting == 0 ? kInverseSquare : kInverseFourth, m_scalar));
    int32_t number = 1000;
    // Every refractor a location flags, 1 to 7, and every location that flags
    // one: the model is reopened from this file and drops the refractors
    // above the count it finds here, so a flag left out would delete that
    // refractor's columns and grids at the next open.
    for (const auto& l : m_list) {
        bool written = false;
        for (int32_t n = 1; n <= kMaxRefractors; ++n) {
            if (!flags(l.get(), n)) continue;
            written = true;
            lines.push_back(format_c("%d, %.17g, %.17g, %d, %.9g, %.9g, %.9g, %.9g", number, l->m_x, l->m_y, n,
                                     static_cast<double>(l->m_minOffset->m_data[n]),
                                     static_cast<double>(l->m_maxOffset->m_data[n]),
                                     static_cast<double>(l->m_velocity->m_data[n]),
                                     static_cast<double>(l->m_delayTime->m_data[n])));
        }
        if (written) ++number;
    }
    return VelmoraFileSystem::instance().text_save(path, lines);
}

namespace {

// What a reading skipped, in words; empty when it skipped nothing.
std::string skippedText(int64_t badRefractor, int64_t notNumeric, const char* one, const char* many)
{
    // With one bad refractor and two unreadable lines the text reads "1 line with a refractor
    // outside ... and 2 lines with a field that is not a number skipped".
    std::string text;
    const auto lines = [&](int64_t n) { return std::to_string(n) + " " + (n == 1 ? one : many); };
    if (badRefractor > 0)
        text = lines(badRefractor) + " with a refractor outside 0 to " +
               std::to_string(BranchLocation::kEntries - 1);
    if (notNumeric > 0) text += (text.empty() ? "" : " and ") + lines(notNumeric) + " with a field that is not a number";
    return text.empty() ? text : text + " skipped";
}

}  // namespace

// A reading that yields no line makes csv_lines answer false before it clears the list, so the
// present locations survive.
bool Branch::csv_read(const RootPath& path)
{
    std::vector<std::string> lines;
    VelmoraFileSystem::instance().text_read(path, lines, false);
    return csv_lines(lines, path.text());
}

// A strict check that changes nothing and returns the reason for the first line it refuses, or an
// empty text. It is tighter than csv_lines, which skips odd lines: here a missing field, text
// after a number or a refractor such as 2.5 refuses the whole set.
std::string Branch::csv_refusal(const std::vector<std::string>& lines)
{
    if (lines.empty()) return "holds no line";
    const auto number = [](const std::string& field, double& value) {
        const char* text = field.c_str();
        const char* end = text;
        value = strtod_c(text, &end);
        while (*end == ' ') ++end;
        return end != text && !*end && std::isfinite(value);
    };
    std::vector<std::string> fields;
    string_split_keep_empty(lines[0], fields);
    double value = 0.0;
    if (fields.size() != 2 || (fields[0] != kInverseSquare && fields[0] != kInverseFourth) ||
        !number(fields[1], value))
        return "line 1 is not the weighting (" + std::string(kInverseSquare) + " or " + kInverseFourth +
               ") and a scalar";
    for (size_t i = 1; i < lines.size(); ++i) {
        fields.clear();
        string_split_keep_empty(lines[i], fields);
        bool numeric = fields.size() == 8;
        for (size_t f = 0; f < fields.size() && numeric; ++f) numeric = number(fields[f], value) && (f != 3 || (value >= 0.0 && value < BranchLocation::kEntries && value == std::floor(value)));
        if (!numeric)
            return "line " + std::to_string(i + 1) + " is not 8 numbers (location, X, Y, refractor 0 to " +
                   std::to_string(BranchLocation::kEntries - 1) + ", offsets, velocity, delay time)";
    }
    return {};
}

// Replaces the locations by those of the lines. Lines with two fields set the weighting, lines
// with eight carry data, and other field counts are passed over without being counted as skipped.
// If no two-field line occurs, weighting and scalar stay as they were.
bool Branch::csv_lines(const std::vector<std::string>& lines, const std::string& path)
{
    m_readSkipped.clear();
    if (lines.empty()) return false;
    m_list.clear();
    int64_t previous = -999889;
    std::shared_ptr<BranchLocation> current;
    int64_t badIndex = 0;
    int64_t notNumeric = 0;
    double values[8];
    for (const std::string& line : lines) {
        std::vector<std::string> fields;
        string_split_keep_empty(line, fields);
        if (fields.size() == 2) {
            m_weighting = fields[0] == kInverseSquare ? 0 : 1;
            m_scalar = clampScalar(string_to_double(fields[1], 1000.0, -1e300, 1e300));
            continue;
        }
        if (fields.size() != 8) continue;
        // A data line is used only when every field is a number.
        bool numeric = true;
        for (size_t f = 0; f < 8 && numeric; ++f) {
            const char* text = fields[f].c_str();
            const char* end = text;
            values[f] = strtod_c(text, &end);
            numeric = end != text && std::isfinite(values[f]);
        }
        if (!numeric) {
            ++notNumeric;
            continue;
        }
        const int64_t number = strtoll_c(fields[0].c_str());
        // A new location starts when the number differs from that of the previous data line, so
        // the lines of a location must stand together: 1000, 1001, 1000 makes three locations.
        // Position is taken from the first line of a group. The test of current makes the first
        // data line open a location whatever its number is.
        if (number != previous || !current) {
            current = std::make_shared<BranchLocation>(values[1], values[2]);
            m_list.push_back(current);
            previous = number;
        }
        // The refractor is checked in double first, so that no value is
        // converted out of the integer range.
        const double n = values[3];
        if (!(n >= 0.0 && n < static_cast<double>(current->m_minOffset->length))) {
            ++badIndex;
            continue;
        }
        const auto u = static_cast<uint64_t>(n);
        // Converting a double beyond the float range is undefined, so values are held within 1e30
        // either way, well inside that range.
        const auto clampFloat = [](double v) { return static_cast<float>(std::max(-1e30, std::min(1e30, v))); };
        current->m_flags->set(static_cast<int64_t>(u), true);
        current->m_minOffset->m_data[u] = clampFloat(values[4]);
        current->m_maxOffset->m_data[u] = clampFloat(values[5]);
        current->m_velocity->m_data[u] = clampFloat(values[6]);
        current->m_delayTime->m_data[u] = clampFloat(values[7]);
    }
    m_readSkipped = skippedText(badIndex, notNumeric, "line", "lines");
    if (!m_readSkipped.empty()) std::cout << "Branch::csv_read " << path << ": " << m_readSkipped << std::endl;
    return true;
}

namespace {

// The number of an attribute's text (C locale); 0 when unreadable.
double xmlNumber(QStringView text)
{
    // Copies at most 63 characters, leaving room for the terminator. A character outside ASCII
    // becomes a question mark, which cannot be part of a number, so parsing stops there.
    char buffer[64];
    const qsizetype n = std::min<qsizetype>(text.size(), 63);
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        buffer[i] = c < 128 ? static_cast<char>(c) : '?';
    }
    buffer[n] = 0;
    const char* end = buffer;
    const double v = strtod_c(buffer, &end);
    return end != buffer && std::isfinite(v) ? v : 0.0;
}

// The numbers of the named attributes of the element in hand, in the order
// of `names`, read in one pass over its attributes; 0 for those missing.
// Attributes stand mostly in the order of `names`, which is tried first.
template <size_t N>
void xmlNumbers(const QXmlStreamReader& xml, const QStringView (&names)[N], double (&values)[N])
{
    for (double& v : values) v = 0.0;
    // Held in a local variable because the name and value views point into it.
    const QXmlStreamAttributes attributes = xml.attributes();
    for (qsizetype k = 0; k < attributes.size(); ++k) {
        const QStringView name = attributes[k].name();
        // Attribute k is compared with name k first and then with the rest, wrapping round so that
        // each name is tried once. Attributes beyond the number of names start at name 0.
        const size_t first = static_cast<size_t>(k) < N ? static_cast<size_t>(k) : 0;
        for (size_t step = 0; step < N; ++step) {
            const size_t i = (first + step) % N;
            if (name.size() == names[i].size() && name == names[i]) {
                values[i] = xmlNumber(attributes[k].value());
                break;
            }
        }
    }
}

}  // namespace

// The list is cleared after the file has been read, so a file that cannot be opened leaves the
// branch as it was. A syntax error in the XML ends the loop; the locations met until then stay and
// the answer is true.
bool Branch::cardovane_read(const RootPath& source)
{
    m_readSkipped.clear();
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    bool read = false;
    const auto bytes = fs.file_exists(source) ? fs.buffer_read_file(source, &read) : nullptr;
    if (!bytes || !read) {
        std::cout << "Failed to open file!" << std::endl;
        return false;
    }
    m_list.clear();
    // No DTD is resolved and no external entity read: the reader has no
    // entity resolver. An empty file reads as its 4 zero bytes: no element.
    QXmlStreamReader xml(QByteArray(reinterpret_cast<const char*>(bytes->data()),
                                    static_cast<qsizetype>(bytes->length())));
    std::shared_ptr<BranchLocation> current;
    int64_t badIndex = 0;
    while (!xml.atEnd() && !xml.hasError()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const QStringView name = xml.name();
        if (name == QStringView(u"Location")) {
            static const QStringView keys[] = {u"X", u"Y"};
            double xy[2];
            xmlNumbers(xml, keys, xy);
            // Locations closer than 25 to an earlier one are merged with it. A new one starts with
            // values interpolated from those already read, and its entries then overwrite the
            // refractors they name.
            current = location_nearestOrNew(xy[0], xy[1], 25.0);
        } else if (name == QStringView(u"Entry")) {
            if (!current) continue;
            static const QStringView keys[] = {u"Refractor", u"MinimumOffset", u"MaximumOffset",
                                               u"TimeAtMinimumOffset", u"TimeAtMaximumOffset"};
            double e[5];
            xmlNumbers(xml, keys, e);
            const double r = e[0], o1 = e[1], o2 = e[2], t1 = e[3], t2 = e[4];
            // Both differences must be positive, since the slope divides by the time difference
            // and the delay time divides by the slope. Such entries, and those with a refractor
            // below 1, are dropped without being counted.
            if (!(r >= 1.0) || !(o2 > o1) || !(t2 > t1)) continue;
            if (!(r < static_cast<double>(BranchLocation::kEntries))) {
                ++badIndex;
                continue;
            }
            const auto u = static_cast<uint64_t>(r);
            // The line through the two picks gives both values. Offsets 500 and 1500 at times 300
            // and 700 have slope 1000 / 400 = 2.5, so the velocity is 2500; the time at offset 0
            // is 700 - 1500 / 2.5 = 100, and half of it, 50, is the delay time.
            const double slope = (o2 - o1) / (t2 - t1);
            const auto clampFloat = [](double v) { return static_cast<float>(std::max(-1e30, std::min(1e30, v))); };
            current->m_flags->set(static_cast<int64_t>(u), true);
            current->m_minOffset->m_data[u] = clampFloat(o1);
            current->m_maxOffset->m_data[u] = clampFloat(o2);
            current->m_velocity->m_data[u] = clampFloat(1000.0 * slope);
            current->m_delayTime->m_data[u] = clampFloat((t2 - o2 / slope) / 2.0);
        }
    }
    m_readSkipped = skippedText(badIndex, 0, "entry", "entries");
    if (!m_readSkipped.empty())
        std::cout << "Branch::cardovane_read " << source.text() << ": " << m_readSkipped << std::endl;
    return true;
}

// ============================================================================
// Branch: locations
// ============================================================================

void Branch::prepUseLocation(const std::shared_ptr<const Table>& shots, const std::shared_ptr<const Table>& stations,
                             double radius)
{
    // Marks a location used when a shot or station lies nearer than the radius. The limit is
    // strict: with radius 100, a shot at 60 and 80 away is exactly 100 off and does not count.
    // Without both tables no selection is possible and the locations are all used.
    if (!shots || !stations) {
        setUseLocation(true);
        return;
    }
    setUseLocation(false);
    const double r2 = radius * radius;
    for (const auto& table : {shots, stations}) {
        const int32_t ce = table->column_grown("Easting", ColumnType::Double);
        const int32_t cn = table->column_grown("Northing", ColumnType::Double);
        const int64_t rows = table->row_count();
        for (const auto& l : m_list) {
            // A location accepted through the shots is not searched again among the stations.
            if (!l || l->m_used) continue;
            for (int64_t row = 0; row < rows; ++row) {
                const double dx = l->m_x - table->getDouble(static_cast<uint64_t>(row), ce);
                const double dy = l->m_y - table->getDouble(static_cast<uint64_t>(row), cn);
                if (r2 > dy * dy + dx * dx) {
                    l->m_used = true;
                    break;
                }
            }
        }
    }
    for (const auto& l : m_list)
        if (l && !l->m_used)
            std::cout << " Branch::prepUseLocation location not used" << " loc->X " << l->m_x << " loc->Y " << l->m_y
                      << std::endl;
}

void Branch::setUseLocation(bool used)
{
    for (const auto& l : m_list)
        if (l) l->m_used = used;
}

// A bad index yields a detached location rather than null, so the caller can dereference the
// result, but changes made to it do not reach the list.
std::shared_ptr<BranchLocation> Branch::location_at(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_list.size() || !m_list[static_cast<size_t>(index)]) {
        VELMORA_REPORT("Bad index");
        return std::make_shared<BranchLocation>(0.0, 0.0);
    }
    return m_list[static_cast<size_t>(index)];
}

namespace {
double distanceTo(const BranchLocation& l, double x, double y)
{
    const double dx = x - l.m_x;
    const double dy = y - l.m_y;
    return std::sqrt(dx * dx + 1e-20 + dy * dy);
}
}  // namespace

// Returns the nearest location closer than the radius, the earlier one on a tie, or appends a new
// one. The new location takes the interpolated values at its position, so adding it starts from
// the present model; in an empty branch it has no refractor flagged. Each interpolate call
// overwrites the members, hence the copy inside the loop. The returned pointer is shared with the
// list.
std::shared_ptr<BranchLocation> Branch::location_nearestOrNew(double x, double y, double radius)
{
    std::shared_ptr<BranchLocation> nearest;
    double best = radius;
    for (const auto& l : m_list) {
        if (!l) continue;
        const double d = distanceTo(*l, x, y);
        if (d < best) {
            best = d;
            nearest = l;
        }
    }
    if (nearest) return nearest;
    auto made = std::make_shared<BranchLocation>(x, y);
    for (int32_t n = 1; n <= kMaxRefractors; ++n) {
        if (!interpolate(n, x, y)) continue;
        const auto u = static_cast<uint64_t>(n);
        made->m_flags->set(n, true);
        made->m_minOffset->m_data[u] = static_cast<float>(m_minOffset);
        made->m_maxOffset->m_data[u] = static_cast<float>(m_maxOffset);
        made->m_velocity->m_data[u] = static_cast<float>(m_velocity);
        made->m_delayTime->m_data[u] = static_cast<float>(m_delayTime);
    }
    m_list.push_back(made);
    return made;
}

// There is no radius: the nearest location goes however far it is, so a caller wanting a limit
// must test the distance itself.
void Branch::location_deleteNearest(double x, double y)
{
    if (m_list.empty()) return;
    size_t nearest = m_list.size();
    double best = 1e30;
    for (size_t i = 0; i < m_list.size(); ++i) {
        if (!m_list[i]) continue;
        const double d = distanceTo(*m_list[i], x, y);
        if (d < best) {
            best = d;
            nearest = i;
        }
    }
    if (nearest < m_list.size()) m_list.erase(m_list.begin() + static_cast<std::ptrdiff_t>(nearest));
}

void Branch::removeEmptyLocations()
{
    m_list.erase(std::remove_if(m_list.begin(), m_list.end(),
                                [](const std::shared_ptr<BranchLocation>& l) {
                                    // Looks at the flags alone, so a location whose value arrays
                                    // are too short for a flagged refractor is kept. Null entries,
                                    // and locations with nothing but entry 0 flagged, are removed.
                                    for (int32_t n = 1; n <= kMaxRefractors; ++n)
                                        if (l && l->m_flags && l->m_flags->get(n)) return false;
                                    return true;
                                }),
                 m_list.end());
}

// ============================================================================
// Branch: tables and gathers
// ============================================================================

void Branch::copy_to_table(const std::shared_ptr<Table>& table)
{
    // Without a refractor the table is left as it is, including the columns that would otherwise
    // be dropped at the end.
    const int32_t count = refractor_count();
    if (count <= 0 || !table) return;
    const DT_Strings& names = DT_Strings::instance();
    const int32_t ce = table->column_add("Easting", ColumnType::Double);
    const int32_t cn = table->column_add("Northing", ColumnType::Double);
    for (int32_t i = 1; i <= count; ++i) {
        const int32_t cd = table->column_add(names.name(DT_Strings::kDelayTime, i), ColumnType::Double);
        const int32_t cv = table->column_add(names.name(DT_Strings::kVelocity, i), ColumnType::Double);
        // Packed once per refractor rather than once per row. If its locations are all marked
        // unused, the look-up still writes, and the columns receive 0.
        const Branch_Refractor packed = refractor(i);
        double minOffset = 0.0, maxOffset = 0.0, velocity = 0.0, delayTime = 0.0;
        for (int64_t row = 0; row < table->row_count(); ++row) {
            const auto r = static_cast<uint64_t>(row);
            packed.at(table->getDouble(r, ce), table->getDouble(r, cn), minOffset, maxOffset, velocity, delayTime);
            table->putDouble(r, cd, delayTime);
            table->putDouble(r, cv, velocity);
        }
    }
    // Removes what a former assignment with more refractors left behind: with a count of 2, the
    // columns of refractors 3 to 5 go.
    for (int32_t i = count + 1; i <= 5; ++i)
        for (int32_t key : {DT_Strings::kDelayTime, DT_Strings::kVelocity, DT_Strings::kError, DT_Strings::kElevation})
            table->column_drop(names.name(key, i));
}

// The header is set to 0 first, and killed traces are then skipped by the loop. The others get the
// refractor found at their midpoint and offset, 0 where no window fits.
void Branch::gather_assign(const std::shared_ptr<Gather>& gather)
{
    if (!gather) return;
    Tools_Gather::set_header_value_int(gather, "Trace", "Branch", 0);
    const int32_t slot = gather->headerIndex("Trace", "Branch");
    Gather_Iterator it(gather);
    while (it.next()) {
        if (it.m_killed) continue;
        it.m_trace->setHeaderInt(slot, branch_find(it.m_midpointEasting, it.m_midpointNorthing, it.m_offset));
    }
}

// Shifts traces by the departure of the delay times from their mean over the gather, separately
// for shot and station. Shot delays of 20 and 30 have mean 25 and give shifts of +5 and -5. Two
// passes are needed because the means must be known before the first shift. The shift is added to
// what the trace already has, so a second call applies it again.
void Branch::gather_applyDelayTimes(int32_t n, const std::shared_ptr<Gather>& gather)
{
    if (!gather || !branchValid(n)) return;
    const int32_t se = gather->headerIndex("Shot", "Easting");
    const int32_t sn = gather->headerIndex("Shot", "Northing");
    const int32_t re = gather->headerIndex("Station", "Easting");
    const int32_t rn = gather->headerIndex("Station", "Northing");
    const int32_t count = gather->traceCount();
    const auto position = [&](Trace& t, int32_t ce, int32_t cn, double& x, double& y) {
        x = ce < 0 ? -9999.0 : t.getHeader(ce);
        y = cn < 0 ? -9999.0 : t.getHeader(cn);
    };
    double shotSum = 0.0, shotCount = 1e-10, stationSum = 0.0, stationCount = 1e-10;
    for (int32_t i = 0; i < count; ++i) {
        auto t = gather->getTrace(i, false);
        double x, y;
        position(*t, se, sn, x, y);
        if (interpolate(n, x, y)) {
            shotSum += m_delayTime;
            shotCount += 1.0;
        }
        position(*t, re, rn, x, y);
        if (interpolate(n, x, y)) {
            stationSum += m_delayTime;
            stationCount += 1.0;
        }
    }
    // The counts start at 1e-10 instead of 0, so this asks for at least two traces on either side.
    // Since interpolate finds n everywhere or nowhere, it stops for a gather of fewer than two
    // traces or a refractor with no used location.
    if (shotCount < 1.5 || stationCount < 1.5) return;
    for (int32_t i = 0; i < count; ++i) {
        auto t = gather->getTrace(i, false);
        double x, y;
        position(*t, se, sn, x, y);
        // The shot term is applied before the station look-up, which overwrites m_delayTime.
        if (interpolate(n, x, y)) t->m_timeShift += static_cast<float>(-(m_delayTime - shotSum / shotCount));
        position(*t, re, rn, x, y);
        if (interpolate(n, x, y)) t->m_timeShift += static_cast<float>(-(m_delayTime - stationSum / stationCount));
    }
}

// ============================================================================
// Branch: copy
// ============================================================================

std::shared_ptr<Branch> Branch::clone() const
{
    // Copies through the binary record, so the copy shares no location with the original. Writing
    // leaves the cursor at the end, hence the reset before reading. The used marks are not in the
    // record and are carried over by index; results of the last interpolation are not copied.
    auto buffer = std::make_shared<Buffer>(2000);
    serialize(buffer);
    buffer->m_position = 0;
    auto copy = std::make_shared<Branch>(buffer);
    for (size_t i = 0; i < copy->m_list.size() && i < m_list.size(); ++i)
        if (m_list[i]) copy->m_list[i]->m_used = m_list[i]->m_used;
    return copy;
}

}  // namespace Tarnwick
