/*
 * Holds uphole surveys and computes times, velocities and maps from them. Each location keeps
 * parallel lists of depth, measured time, corrected time and input velocity, filled from a binary
 * record or by the text readers through location_add and then time_add or vint_add. The readers
 * run under readGuarded, which restores the former list on a format error, and save once at the
 * end. The depth look-ups compare neighbours in list order, so samples belong in order of depth.
 * Times count thousandths of the time unit used in velocities, hence the factors 1000 and 0.001;
 * -9999 means that there is no velocity.
 */
#include "data/Uphole/upholesurvey.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/rootpath.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iostream>
#include <cstring>
#include <stdexcept>

namespace Tarnwick {

namespace {

const char* kSource = "data/Uphole/upholesurvey";

// These words are stored in each location's record. Changing the second would make stored velocity
// locations load as depth-time ones, because resolveType takes an unknown word for depth-time.
const char* kTypeDepthTime = "UpholeType_DepthTime";
const char* kTypeDepthVint = "UpholeType_DepthVint";
const char* kDescriptionFile = "Description.file";

// Smallest location record: magic, version and an empty keyed record.
constexpr uint64_t kMinLocationBytes = 8 + 24;

// A format error of a text file: the failure word and the line it was met on.
struct ReadFailure {
    // Just the word is carried. The line is kept in a variable of the reader, which readGuarded
    // sees by reference when it builds the message.
    std::string what;
};

// The test for a zero byte is needed because strchr also finds the terminator of the blank list,
// so a zero byte in the text would otherwise pass as a blank.
size_t skipBlanks(const std::string& text)
{
    size_t at = 0;
    while (at < text.size() && std::strchr(kWhitespace, text[at]) && text[at] != '\0') ++at;
    return at;
}

// The longest numeric prefix after leading blanks, in the C locale.
double readDouble(const std::string& text)
{
    size_t at = skipBlanks(text);
    // from_chars takes no leading plus, so one is skipped here. A plus before a minus is left in
    // place and makes the parse fail: "+5" gives 5, "+-5" is a format error.
    if (at < text.size() && text[at] == '+' && at + 1 < text.size() && text[at + 1] != '-') ++at;
    double value = 0.0;
    const auto r = std::from_chars(text.data() + at, text.data() + text.size(), value);
    // A number out of range and a text without a number are told apart, as both words end up in
    // the message for the user.
    if (r.ec == std::errc::result_out_of_range) throw ReadFailure{"stod argument out of range"};
    if (r.ec != std::errc()) throw ReadFailure{"invalid stod argument"};
    return value;
}

// Reads as far as the digits go, so "12.7" gives 12 and trailing text is ignored.
int readInt(const std::string& text)
{
    size_t at = skipBlanks(text);
    if (at < text.size() && text[at] == '+' && at + 1 < text.size() && text[at + 1] != '-') ++at;
    int value = 0;
    const auto r = std::from_chars(text.data() + at, text.data() + text.size(), value, 10);
    if (r.ec == std::errc::result_out_of_range) throw ReadFailure{"stoi argument out of range"};
    if (r.ec != std::errc()) throw ReadFailure{"invalid stoi argument"};
    return value;
}

// Turns a missing column into a format error that is reported with its line, instead of an access
// past the end. The reference points into the caller's list and holds until that list is changed.
const std::string& piece(const std::vector<std::string>& pieces, size_t i)
{
    if (i >= pieces.size()) throw ReadFailure{"too few values"};
    return pieces[i];
}

}  // namespace

// ============================================================================
// UpholeSurvey_Location
// ============================================================================

UpholeSurvey_Location::UpholeSurvey_Location(double easting, double northing, double offset,
                                             const std::string& name, const std::string& typeText)
    : m_easting(easting), m_northing(northing), m_offset(offset), m_name(name),
      m_record(std::make_shared<DataStore>())
{
    // Must come before the type is written into the record and before the first sample, since both
    // depend on the flags.
    resolveType(typeText);
    m_record->value_set("UpholeType", m_isDepthVint ? kTypeDepthVint : kTypeDepthTime);
    m_record->value_set_double("Easting", easting);
    m_record->value_set_double("Northing", northing);
    m_record->value_set_double("Offset", offset);
    m_record->value_set("Name", name);
    // A depth-time location starts with a sample at depth 0 and time 0, which time_add replaces
    // when the data bring their own surface sample. A velocity location starts empty, and vint_add
    // makes its surface sample.
    if (m_isDepthTime) time_add(0.0, 0.0, 0.0);
}

UpholeSurvey_Location::UpholeSurvey_Location(const std::shared_ptr<Buffer>& buffer, bool* ok,
                                             bool* damaged)
    : m_record(std::make_shared<DataStore>())
{
    // Set first, so that each early return below counts as a failure without saying so.
    if (ok) *ok = false;
    if (!buffer) return;
    Buffer& b = *buffer;
    // The size is tested before the magic is read. A location takes at least 32 bytes, 8 for magic
    // and version and 24 for an empty record.
    if (b.remaining() < kMinLocationBytes || b.getInt32() != kMagic) {
        VELMORA_REPORT("Bad magic");
        return;
    }
    if (b.getInt32() != kVersion) {
        VELMORA_REPORT("Bad version");
        return;
    }
    bool recordOk = false;
    auto record = std::make_shared<DataStore>(buffer, true, &recordOk);
    if (!recordOk) {
        VELMORA_REPORT("Bad location record");
        return;
    }
    m_record = record;
    resolveType(m_record->value_get("UpholeType", kTypeDepthTime));
    // Writes back the word for the type that was resolved, so a record with a missing or unknown
    // type is stored as depth-time from the next save on.
    m_record->value_set("UpholeType", m_isDepthVint ? kTypeDepthVint : kTypeDepthTime);
    m_easting = m_record->value_get_double("Easting", 0.0);
    m_northing = m_record->value_get_double("Northing", 0.0);
    m_offset = m_record->value_get_double("Offset", 0.0);
    m_name = m_record->value_get("Name", "Error");
    // One report for all four lists, however many of them are damaged.
    int32_t unsound = 0;
    // Counts the lists that did not come out whole but still returns what was read, so that one
    // bad list does not cost the location.
    const auto samples = [&](const char* key) {
        bool sound = true;
        std::vector<double> values = m_record->doubles_get(key, &sound);
        if (!sound) ++unsound;
        return values;
    };
    m_depth = samples("m_depth");
    m_time_measured = samples("m_time_measured");
    m_time_corrected = samples("m_time_corrected");
    m_input_vint = samples("m_input_vint");
    // Sample i must exist in every vector; a damaged record keeps the
    // samples all four describe.
    const size_t n = std::min({m_depth.size(), m_time_measured.size(), m_time_corrected.size(), m_input_vint.size()});
    // The shortest list decides: with lengths 5, 5, 4 and 5, n is 4 and the fifth sample is
    // dropped from the other three. The look-ups index all four by one number and test just the
    // depth list's length.
    const bool unequal = n != m_depth.size() || n != m_time_measured.size() || n != m_time_corrected.size() ||
                         n != m_input_vint.size();
    if (unequal) {
        m_depth.resize(n);
        m_time_measured.resize(n);
        m_time_corrected.resize(n);
        m_input_vint.resize(n);
    }
    // A caller that passes the flag does the reporting, as the survey does once for its locations.
    // Without the flag the location reports for itself.
    if (damaged) *damaged = unsound > 0 || unequal;
    if (!damaged && (unsound > 0 || unequal))
        VELMORA_REPORT("Damaged sample lists in " + m_name + ": " + std::to_string(unsound) + " of 4 not whole, " +
                       std::to_string(n) + " samples kept");
    // Also true for damaged lists, because the record itself was read whole and the buffer stands
    // at the next location.
    if (ok) *ok = true;
}

// Leaves exactly one of the two flags set. Both are cleared first, so it may be called again on
// the same location.
void UpholeSurvey_Location::resolveType(const std::string& typeText)
{
    m_isDepthTime = false;
    m_isDepthVint = false;
    if (typeText == kTypeDepthVint) m_isDepthVint = true;
    else m_isDepthTime = true;
}

// The sample lists are copied into the record just before it is written; until then the record may
// hold older ones. Position, offset and name are not copied, so code that changes those members
// must set the record too, as ascii_read_zang does.
void UpholeSurvey_Location::serialize(const std::shared_ptr<Buffer>& buffer)
{
    if (!buffer) return;
    buffer->putInt32(kMagic);
    buffer->putInt32(kVersion);
    m_record->doubles_set("m_depth", m_depth);
    m_record->doubles_set("m_time_measured", m_time_measured);
    m_record->doubles_set("m_time_corrected", m_time_corrected);
    m_record->doubles_set("m_input_vint", m_input_vint);
    m_record->serialize(buffer);
}

// Adding to the four lists in one place keeps their lengths equal, which the look-ups rely on.
void UpholeSurvey_Location::append(double depth, double timeMeasured, double timeCorrected, double vint)
{
    m_depth.push_back(depth);
    m_time_measured.push_back(timeMeasured);
    m_time_corrected.push_back(timeCorrected);
    m_input_vint.push_back(vint);
}

void UpholeSurvey_Location::time_add(double depth, double timeMeasured, double timeCorrected)
{
    if (!m_isDepthTime) VELMORA_REPORT("Incorrect uphole type");
    // A surface sample replaces the single one present, and its depth becomes exactly 0. On a new
    // location, time_add(0.05, 1.2, 1.1) leaves one sample at depth 0 with times 1.2 and 1.1. Once
    // there are two samples, a shallow depth is appended like the others.
    if (m_depth.size() == 1 && depth < 0.1) {
        m_depth[0] = 0.0;
        m_time_measured[0] = timeMeasured;
        m_time_corrected[0] = timeCorrected;
        m_input_vint[0] = -9999.0;
        return;
    }
    append(depth, timeMeasured, timeCorrected, -9999.0);
}

// Turns layer velocities into times: the velocity belongs to the interval that ends at this depth.
// vint_add(10, 1000) on an empty location gives samples (0, 0) and (10, 10); vint_add(30, 2000)
// then adds 20 * 1000 / 2000 = 10, so (30, 20).
void UpholeSurvey_Location::vint_add(double depth, double vint)
{
    if (!m_isDepthVint) VELMORA_REPORT("Incorrect uphole type");
    if (m_depth.empty()) {
        append(0.0, 0.0, 0.0, vint);
        // A first depth at the surface gives just the sample at 0, which carries the velocity; a
        // second one at almost the same depth would form an interval of no use.
        if (depth < 0.1) return;
        const double t = depth * 1000.0 / vint;
        append(depth, t, t, vint);
        return;
    }
    // Builds on the time of the last sample, so layers must come from the top down. The absolute
    // value keeps times from running backwards when a depth is smaller than the one before it.
    const double t = std::fabs(depth - m_depth.back()) * 1000.0 / vint + m_time_measured.back();
    // No correction is known for computed times, so measured and corrected get the same value.
    append(depth, t, t, vint);
}

double UpholeSurvey_Location::depth(int32_t i) const
{
    // A bad index is reported and answered with 0, which is also a valid depth, so callers should
    // keep to sample_count.
    if (i < 0 || i >= sample_count()) {
        VELMORA_REPORT("bad index");
        return 0.0;
    }
    return m_depth[static_cast<size_t>(i)];
}

double UpholeSurvey_Location::time_measured(int32_t i) const
{
    if (i < 0 || i >= sample_count()) {
        VELMORA_REPORT("bad index");
        return 0.0;
    }
    return m_time_measured[static_cast<size_t>(i)];
}

double UpholeSurvey_Location::time_corrected(int32_t i) const
{
    if (i < 0 || i >= sample_count()) {
        VELMORA_REPORT("bad index");
        return 0.0;
    }
    return m_time_corrected[static_cast<size_t>(i)];
}

double UpholeSurvey_Location::input_vint(int32_t i) const
{
    // Answers 0 for a bad index without a report, unlike the other accessors. A sample of a
    // depth-time location gives -9999 instead.
    if (i < 0 || i >= sample_count()) return 0.0;
    return m_input_vint[static_cast<size_t>(i)];
}

// The velocity of the interval ending at sample i, from corrected times: samples (10, 10) and (30,
// 20) give 20 * 1000 / 10 = 2000 for the second.
double UpholeSurvey_Location::interval_velocity(int32_t i) const
{
    const int32_t n = sample_count();
    if (i < 0 || i >= n) {
        VELMORA_REPORT("bad index");
        return 0.0;
    }
    const auto& d = m_depth;
    const auto& t = m_time_corrected;
    // Sample 0 has no sample above it. With a time of its own it is measured from depth 0 and time
    // 0, so depth 10 at time 5 gives 2000; a surface sample at time 0 takes the velocity of the
    // first interval.
    if (i == 0) {
        if (t[0] > 0.001) return d[0] * 1000.0 / t[0];
        if (n < 2) return -9999.0;
        i = 1;
    }
    const size_t k = static_cast<size_t>(i);
    // Equal or falling depths have no interval velocity, and neither has a time step that is
    // almost zero or negative, so the division is not reached.
    if (d[k] <= d[k - 1]) return -9999.0;
    const double dt = t[k] - t[k - 1];
    if (dt < 0.00001) return -9999.0;
    return (d[k] - d[k - 1]) * 1000.0 / dt;
}

double UpholeSurvey_Location::time_at_depth(double z) const
{
    const size_t n = m_depth.size();
    if (n == 0) {
        VELMORA_REPORT("No data");
        return 0.0;
    }
    // Depths above 0.01, negative ones included, count as the surface and take no time, whatever
    // sample 0 says.
    if (z < 0.01) return 0.0;
    const auto& d = m_depth;
    const auto& t = m_time_corrected;
    // The straight line from depth 0, time 0 through sample 0; a sample 0
    // without a time or a depth gives no line and no time.
    if (n == 1 || z <= d[0]) return t[0] > 0.001 && d[0] > 0.0 ? z * 1000.0 / (d[0] * 1000.0 / t[0]) : 0.0;
    // Takes the first pair of neighbours that holds z and interpolates in corrected time. With
    // samples (10, 10) and (30, 20), z = 20 gives 10 + 10 * 10 / 20 = 15. Two samples at the same
    // depth give the time of the upper one.
    for (size_t i = 1; i < n; ++i)
        if (d[i - 1] <= z && z <= d[i]) {
            const double dd = d[i] - d[i - 1];
            return dd > 0.0 ? t[i - 1] + (t[i] - t[i - 1]) * (z - d[i - 1]) / dd : t[i - 1];
        }
    // No pair holds z, as below the last sample. The line through the last two samples is carried
    // on: with (10, 10) and (30, 20), z = 40 gives 25. If both have the same depth, the last time
    // is returned.
    const double dd = d[n - 1] - d[n - 2];
    return dd != 0.0 ? t[n - 2] + (t[n - 1] - t[n - 2]) * (z - d[n - 2]) / dd : t[n - 1];
}

double UpholeSurvey_Location::velocity_simple(double z) const
{
    const size_t n = m_depth.size();
    if (n == 0) {
        VELMORA_REPORT("No data");
        return 0.0;
    }
    z = std::max(z, 0.01);
    const auto& d = m_depth;
    // A velocity location answers with the velocities that were entered, not with ones derived
    // from times. The first sample deeper than z names the layer, so a depth exactly on a boundary
    // takes the layer below it: with samples at 0, 10 and 30, z = 10 takes the velocity of sample
    // 30.
    if (m_isDepthVint) {
        if (n == 1) return m_input_vint[0];
        for (size_t i = 0; i < n; ++i)
            if (d[i] > z) return m_input_vint[i];
        return m_input_vint[n - 1];
    }
    const auto& t = m_time_corrected;
    // Uses absolute differences, so samples in reversed order still give a positive velocity. A
    // time step near zero gives -9999.
    const auto segment = [&](size_t i) {
        const double dt = std::abs(t[i] - t[i - 1]);
        return dt < 0.00001 ? -9999.0 : std::abs(d[i] - d[i - 1]) * 1000.0 / dt;
    };
    // Above sample 0, or with that sample alone, the velocity is that of the straight path from
    // the surface. A sample without time has none and gives -9999.
    if (n == 1 || z <= d[0]) return t[0] < 0.00001 ? -9999.0 : d[0] * 1000.0 / t[0];
    for (size_t i = 1; i < n; ++i)
        if (d[i - 1] <= z && z <= d[i]) return segment(i);
    // Below the last sample the last interval's velocity goes on.
    return segment(n - 1);
}

// Fits a straight line of time against depth through the point (z, t0), weighting near samples
// more, and returns depth over time. Samples on a constant velocity of 2000 show it: dz = 10 has a
// time difference of 5, so S1 gains 100w and S2 gains 10 * 0.005w = 0.05w, and their quotient is
// 2000. It smooths over layer boundaries, where velocity_simple jumps.
double UpholeSurvey_Location::velocity_at_depth(double z, double width) const
{
    const size_t n = m_depth.size();
    // Fewer than three samples are too few for a fit, so the interval velocity serves, -9999
    // included.
    if (n < 3) return velocity_simple(z);
    const double t0 = time_at_depth(z);
    double S1 = 0.0;
    double S2 = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double dz = m_depth[i] - z;
        // A sample at z weighs 1, one at a distance of one width 0.37, and one at two widths 0.02.
        const double w = std::exp(-(std::abs(dz) / width) * (std::abs(dz) / width));
        S1 += w * dz * dz;
        S2 += w * dz * (m_time_corrected[i] - t0) * 0.001;
    }
    // No time spread within the width (samples far from z, or all at one
    // time): the interval holding z.
    const double v = std::abs(S2) < 1e-30 ? 0.0 : S1 / S2;
    if (std::abs(S2) < 1e-30 || !std::isfinite(v)) return velocity_simple(z);
    return v;
}

void UpholeSurvey_Location::compMethod1(double range, int32_t count)
{
    // At least two depths, so that the step below does not divide by zero.
    count = std::max(2, count);
    m_method1Count = count;
    m_method1Range = range;
    auto child = std::make_shared<DataStore>();
    // A fresh subtree is put in before the sample test, so a location with fewer than three
    // samples does not keep the results of an earlier run in its record.
    m_record->tree_set(Hdr::Well::CompMethod1, child);
    const size_t n = m_depth.size();
    if (n < 3) return;
    // Spreads the depths evenly from 0 to the last sample, both ends included: a last depth of 30
    // and a count of 4 give 0, 10, 20 and 30.
    const double step = m_depth[n - 1] / (count - 1);
    auto depths = std::make_shared<Array_Double_1D>(static_cast<uint64_t>(count));
    auto times = std::make_shared<Array_Double_1D>(static_cast<uint64_t>(count));
    auto velocities = std::make_shared<Array_Double_1D>(static_cast<uint64_t>(count));
    for (int32_t b = 0; b < count; ++b) {
        const double z = b * step;
        depths->m_data[b] = z;
        times->m_data[b] = time_at_depth(z);
        velocities->m_data[b] = velocity_at_depth(z, range);
    }
    m_method1Depth = depths;
    m_method1Time = times;
    m_method1Vel = velocities;
    child->value_set_int(Hdr::Well::CompMethod1_Num, count);
    child->value_set_double(Hdr::Well::CompMethod1_Range, range);
    child->arrayDouble1D_set(Hdr::Well::CompMethod1_Depth, depths);
    child->arrayDouble1D_set(Hdr::Well::CompMethod1_Time, times);
    child->arrayDouble1D_set(Hdr::Well::CompMethod1_Vel, velocities);
}

// ============================================================================
// UpholeSurvey
// ============================================================================

UpholeSurvey::UpholeSurvey(const DataRoot& root, const std::string& name)
    : m_name(name), m_root(root), m_description(std::make_shared<DataStore>())
{
    m_folder = VelmoraAppData::uphole_path_get(root, name);
    // A refused name has no folder: nothing is read or written.
    if (m_folder.valid()) {
        VelmoraFileSystem& fs = VelmoraFileSystem::instance();
        m_dataPath = m_folder.child("data");
        m_descriptionPath = m_folder.child(kDescriptionFile);
        const RootPath& dataFile = m_dataPath;
        const RootPath& descriptionFile = m_descriptionPath;
        // A survey opened for the first time gets a description at once, so that the read at the
        // end of this block finds a file.
        if (!fs.file_exists(descriptionFile)) {
            auto description = std::make_shared<DataStore>();
            description->value_set("Time", time_now_string());
            description->value_set("Count", "0");
            // An empty description: one that cannot be written (reported by
            // the file layer) is made alike at the next opening.
            static_cast<void>(fs.dataStore_save(descriptionFile, description));
        }
        if (fs.file_exists(dataFile)) {
            bool ok = false;
            auto buffer = fs.buffer_read_file(dataFile, &ok);
            // Also sets the name and a description from the data file, and stops at the first bad
            // record with the locations read so far.
            if (ok) deserialize(buffer);
        }
        // Comes after the data on purpose: deserialize has set the description stored there, and
        // the separate file replaces it.
        m_description = fs.dataStore_read(descriptionFile);
    }
    std::cout << "UpholeSurvey::UpholeSurvey exit " << std::endl;
}

// A survey from a buffer alone: the folder and the file paths are not set, and the name comes from
// the record.
UpholeSurvey::UpholeSurvey(const std::shared_ptr<Buffer>& buffer) : m_description(std::make_shared<DataStore>())
{
    deserialize(buffer);
}

// Reads in the order serialize writes: magic, version, description, name, count, locations. A
// failure returns at once and keeps what was read before it.
void UpholeSurvey::deserialize(const std::shared_ptr<Buffer>& buffer)
{
    m_description = std::make_shared<DataStore>();
    if (!buffer) return;
    Buffer& b = *buffer;
    if (b.remaining() < 8 || b.getInt32() != kMagic) {
        VELMORA_REPORT("Bad magic");
        return;
    }
    if (b.getInt32() != kVersion) {
        VELMORA_REPORT("bad version");
        return;
    }
    bool ok = false;
    auto description = std::make_shared<DataStore>(buffer, true, &ok);
    if (!ok) {
        VELMORA_REPORT("Bad description record");
        return;
    }
    m_description = description;
    if (!b.stringFits()) {
        VELMORA_REPORT("Bad name record");
        return;
    }
    m_name = b.getStdString();
    const int32_t n = b.remaining() >= 4 ? b.getInt32() : -1;
    // The count is held against the bytes left before the loop starts. With 100 bytes left there
    // is room for three locations of 32 bytes, so a count of 4 is refused. Too few bytes for a
    // count come in as -1 and are refused too.
    if (n < 0 || static_cast<uint64_t>(n) > b.remaining() / kMinLocationBytes) {
        VELMORA_REPORT("Bad location count " + std::to_string(n));
        return;
    }
    // Damaged sample lists are reported once for the survey, so that a
    // survey of many damaged locations does not reach the reporter's limit.
    int32_t damagedLocations = 0;
    for (int32_t i = 0; i < n; ++i) {
        bool locationOk = false;
        bool damaged = false;
        auto location = std::make_shared<UpholeSurvey_Location>(buffer, &locationOk, &damaged);
        // Counted before the test below; a damaged location that could be read is kept with its
        // shortened lists.
        if (damaged) ++damagedLocations;
        // What follows a location that could not be read is not a record.
        if (!locationOk) break;
        m_locations.push_back(std::move(location));
    }
    if (damagedLocations > 0)
        VELMORA_REPORT("Damaged sample lists in " + std::to_string(damagedLocations) + " of " + std::to_string(n) +
                       " locations of survey \"" + m_name + "\"");
}

// The order of these calls is the stored format and must match deserialize.
void UpholeSurvey::serialize(const std::shared_ptr<Buffer>& buffer)
{
    if (!buffer) return;
    buffer->putInt32(kMagic);
    buffer->putInt32(kVersion);
    m_description->serialize(buffer);
    buffer->putStdString(m_name);
    buffer->putInt32(static_cast<int32_t>(m_locations.size()));
    for (const auto& location : m_locations) location->serialize(buffer);
}

bool UpholeSurvey::save()
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // A survey without a folder on disk has nowhere to write, and this counts as success; readers
    // that end in saved then succeed in memory.
    if (!m_folder.valid() || !fs.dir_exists(m_folder)) return true;
    auto buffer = std::make_shared<Buffer>(2000);
    serialize(buffer);
    // The locations go first. If they can't be written, the description file is left alone here,
    // so its count does not claim more than was stored.
    if (!fs.buffer_save_file(m_dataPath, buffer, false)) return false;
    m_description->value_set_int("Count", count());
    return fs.dataStore_save(m_descriptionPath, m_description);
}

// Answers a bad index with the nearest end of the list after a report, so null comes back just for
// a survey without locations.
std::shared_ptr<UpholeSurvey_Location> UpholeSurvey::location_get(int32_t index) const
{
    if (m_locations.empty()) {
        VELMORA_REPORT("No loc");
        return nullptr;
    }
    if (index < 0) {
        VELMORA_REPORT("Bad index");
        return m_locations.front();
    }
    if (static_cast<size_t>(index) >= m_locations.size()) {
        VELMORA_REPORT("Bad index");
        return m_locations.back();
    }
    return m_locations[static_cast<size_t>(index)];
}

double UpholeSurvey::blend_weight(double x, double y, double distance) const
{
    // The floor of the weight, so a point far from the locations still gets 0.001 and not 0.
    double result = 0.001;
    for (const auto& l : m_locations) {
        const double r = std::hypot(x - l->m_easting, y - l->m_northing);
        // The nearest location decides. It gives 1 at the location itself and 0.37 at a range of
        // `distance`.
        result = std::max(result, std::exp(-r / distance));
    }
    return result;
}

// A weighted mean of the velocities at one depth over the locations. With 2000 right at the point
// and 1000 at a range of `distance`, the weights are 1 and 0.5 and the result is 2500 / 1.5, about
// 1667. If no location has a velocity, the answer is 0.
double UpholeSurvey::velocity_blend(double x, double y, double depth, double distance) const
{
    const double zq = std::max(0.01, depth);
    const double D2 = distance * distance;
    double S = 0.0;
    double W = 1e-30;
    bool any = false;
    for (const auto& l : m_locations) {
        if (!l || l->sample_count() == 0) continue;
        const double v = l->velocity_at_depth(zq, 3.0);
        // The mark for no velocity must be kept out of the sum, or one such location would pull
        // the mean far down.
        if (v == -9999.0 || !std::isfinite(v)) continue;
        const double dx = x - l->m_easting;
        const double dy = y - l->m_northing;
        const double w = D2 / (dx * dx + dy * dy + D2);
        // With a distance of 0, a location exactly at the point gives 0 / 0; such a weight is
        // skipped.
        if (!std::isfinite(w)) continue;
        S += v * w;
        W += w;
        any = true;
    }
    return any ? S / W : 0.0;
}

// The readers and callers add through here, so that list, stored count and selection change
// together. The new location becomes the selected one, which after a read is the last one in the
// file.
std::shared_ptr<UpholeSurvey_Location> UpholeSurvey::location_add(double easting, double northing, double offset,
                                                                  const std::string& name,
                                                                  const std::string& typeText)
{
    auto location = std::make_shared<UpholeSurvey_Location>(easting, northing, offset, name, typeText);
    m_locations.push_back(location);
    m_description->value_set_int("Count", count());
    // The count only: save writes the description again with the locations,
    // and reports what it cannot write.
    if (m_descriptionPath.valid())
        static_cast<void>(VelmoraFileSystem::instance().dataStore_save(m_descriptionPath, m_description));
    m_selected = location;
    return location;
}

void UpholeSurvey::select_nearest(double x, double y)
{
    // Cleared first, so a survey without locations ends with nothing selected.
    m_selected.reset();
    double best = 1e40;
    for (const auto& l : m_locations) {
        if (!l) continue;
        const double d2 = (l->m_easting - x) * (l->m_easting - x) + (l->m_northing - y) * (l->m_northing - y);
        // Compares squared distances, which rank the same without a root. The strict test lets the
        // first of two equally near locations win.
        if (d2 < best) {
            best = d2;
            m_selected = l;
        }
    }
}

// Widens what the two bounds already hold, so one pair can gather several surveys. Both must be
// given, or neither is touched.
void UpholeSurvey::bounds(const std::shared_ptr<Bounds>& xBounds, const std::shared_ptr<Bounds>& yBounds) const
{
    if (!xBounds || !yBounds) return;
    for (const auto& l : m_locations) {
        if (!l) continue;
        xBounds->update(l->m_easting);
        yBounds->update(l->m_northing);
    }
}

// ---- maps ------------------------------------------------------------------------

std::shared_ptr<Interpolator_Geometry> UpholeSurvey::interpolator_make(double binSize) const
{
    // The map's extent comes from the locations alone; callers test valid() before they add
    // values.
    auto x = std::make_shared<Bounds>();
    auto y = std::make_shared<Bounds>();
    bounds(x, y);
    return std::make_shared<Interpolator_Geometry>(binSize, x, y);
}

// Maps the depth of each location's last sample, which is the deepest when samples were added from
// the top down. Locations without samples are left out.
std::shared_ptr<Interpolator_Geometry> UpholeSurvey::map_max_depth(double binSize) const
{
    auto map = interpolator_make(binSize);
    if (!map->valid()) return map;
    for (const auto& l : m_locations)
        if (l && l->sample_count() > 0)
            map->add(l->m_easting, l->m_northing, static_cast<float>(l->m_depth.back()), 1.0f);
    map->compute(20, false);
    return map;
}

namespace {

// The exponential map of one value per location; locations without samples
// give 0 and one "No data" report for the whole map.
template <typename Value>
std::shared_ptr<Interpolator_Geometry> exponentialMap(const UpholeSurvey& survey, double binSize, double decay,
                                                      Value value)
{
    auto map = survey.interpolator_make(binSize);
    if (!map->valid()) return map;
    // Three lists that run in step: each location that exists adds one entry to each, so index i
    // means one location throughout.
    std::vector<double> xs, ys, values;
    xs.reserve(survey.m_locations.size());
    ys.reserve(survey.m_locations.size());
    values.reserve(survey.m_locations.size());
    int64_t empty = 0;
    for (const auto& l : survey.m_locations) {
        if (!l) continue;
        xs.push_back(l->m_easting);
        ys.push_back(l->m_northing);
        // Tested here before the value is asked for, since the look-ups report for each empty
        // location and the map should report once.
        if (l->sample_count() == 0) {
            ++empty;
            values.push_back(0.0);
        } else {
            values.push_back(value(*l));
        }
    }
    if (empty > 0) VELMORA_REPORT("No data: " + std::to_string(empty) + " locations without samples in the map");
    // A decay that is zero, negative or not finite is replaced by 1, so that a bad setting still
    // gives a map.
    map->exponential_grid(xs, ys, values, decay > 0.0 && std::isfinite(decay) ? decay : 1.0);
    return map;
}

}  // namespace

// The depth is captured by value, and each location interpolates its own corrected time there.
std::shared_ptr<Interpolator_Geometry> UpholeSurvey::map_time_at_depth(double binSize, double depth,
                                                                       double decay) const
{
    return exponentialMap(*this, binSize, decay,
                          [depth](const UpholeSurvey_Location& l) { return l.time_at_depth(depth); });
}

// The width is that of the fit within each location's samples, while the decay governs the spread
// between locations.
std::shared_ptr<Interpolator_Geometry> UpholeSurvey::map_velocity_at_depth(double binSize, double depth,
                                                                           double width, double decay) const
{
    return exponentialMap(*this, binSize, decay, [depth, width](const UpholeSurvey_Location& l) {
        return l.velocity_at_depth(depth, width);
    });
}

// ---- text readers ------------------------------------------------------------

namespace {

// The list and selection as a reader found them, put back when a read fails.
struct ReadState {
    // Copies the pointers, not the locations. That is enough because the readers change just the
    // locations they add themselves.
    std::vector<std::shared_ptr<UpholeSurvey_Location>> locations;
    std::shared_ptr<UpholeSurvey_Location> selected;
};

constexpr const char* kNoLocation = "no uphole location in the file (its lines are cut at commas)";
// The line of a failure that no line of the file holds.
constexpr size_t kWholeFile = std::string::npos;

// The survey saved at the end of a read; a save that fails says why.
bool saved(UpholeSurvey& survey)
{
    if (survey.save()) return true;
    // The failure text is set here because a failed save comes after readGuarded is done and is
    // not caught by it.
    survey.m_readFailure = "the survey could not be saved: " +
                           VelmoraFileSystem::instance().failure_reason(survey.m_folder);
    return false;
}

}  // namespace

// Runs one reader's work on the lines of a file; a format error is reported
// once with the file and the line, and the survey goes back to `before`.
template <typename Work>
static bool readGuarded(UpholeSurvey& survey, const ReadState& before, const std::string& file, size_t& line,
                        Work&& work)
{
    // A ReadFailure is not a std::exception, so it needs a catch of its own. The second one takes
    // library errors, such as substr on an empty piece.
    try {
        work();
        return true;
    } catch (const ReadFailure& failure) {
        survey.m_readFailure = failure.what;
    } catch (const std::exception& e) {
        survey.m_readFailure = e.what();
    }
    // The line is read at this point, after the throw, so it must be the variable the work moves
    // along. Its numbers are indices that start at 0.
    survey.m_readFailure =
        (line == kWholeFile ? file : file + " line " + std::to_string(line)) + ": " + survey.m_readFailure;
    VELMORA_REPORT(survey.m_readFailure);
    // Comes before the count is written below, since that count is taken from the restored list.
    survey.m_locations = before.locations;
    survey.m_selected = before.selected;
    // location_add wrote the new count into the description: write it back.
    // The count only, as location_add writes it: the next save writes it
    // again and reports.
    survey.m_description->value_set_int("Count", survey.count());
    if (survey.m_descriptionPath.valid())
        static_cast<void>(VelmoraFileSystem::instance().dataStore_save(survey.m_descriptionPath, survey.m_description));
    return false;
}

bool UpholeSurvey::ascii_read_fbr(const std::vector<std::string>& files, bool append)
{
    // Taken once before the loop, so an error in the third file also undoes the locations of the
    // first two.
    const ReadState before{m_locations, m_selected};
    if (!append) m_locations.clear();
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    for (const auto& file : files) {
        std::vector<std::string> lines;
        // A file that can't be read or has fewer than 13 lines is passed over. The check also
        // makes the fixed indices 3, 8, 10 and 12 valid.
        if (!fs.text_read(VelmoraAppData::root_path_of(file), lines, false) || lines.size() < 13) continue;
        size_t line = 8;
        const bool ok = readGuarded(*this, before, file, line, [&] {
            std::vector<std::string> pieces;
            string_split_spaces(lines[8], pieces);
            // Drops the first character of each piece before reading the number, so "X1234.5"
            // gives 1234.5.
            const double x = readDouble(piece(pieces, 0).substr(1, 100));
            const double y = readDouble(piece(pieces, 1).substr(1, 100));
            line = 10;
            pieces.clear();
            // The sample count is what stands after the first colon of the line: "Samples: 12"
            // gives 12. Without a colon there is no second piece, and the read fails.
            string_split_nonempty(lines[10], pieces, ':');
            const int n = readInt(piece(pieces, 1));
            std::cout << "UpholeSurvey::ascii_read_fbr " << " x " << x << " y " << y << " num " << n << std::endl;
            // The count must fit the lines that follow it.
            if (n > 0 && static_cast<size_t>(n) > lines.size() - 12) throw ReadFailure{"too few sample lines"};
            // The samples are parsed before the location is made, so a bad number throws before
            // anything of this file is added.
            std::vector<std::pair<double, double>> samples;
            for (int i = 0; i < n; ++i) {
                line = 12 + static_cast<size_t>(i);
                string_split_spaces(lines[line], pieces);
                const double depth = readDouble(piece(pieces, 0));
                const double time = readDouble(piece(pieces, 1));
                samples.emplace_back(depth, time);
            }
            auto location = location_add(x, y, 0.0, lines[3], kTypeDepthTime);
            // Added in reverse file order, so a file that lists 20, 10, 0 gives 0, 10, 20. The
            // surface sample then comes first and replaces the one the location started with,
            // which works just while that is the only sample.
            for (auto it = samples.rbegin(); it != samples.rend(); ++it)
                location->time_add(it->first, it->second, it->second);
        });
        if (!ok) return false;
    }
    // Compares with the count before the read, or with 0 when the list was cleared, to find out
    // whether any of the files gave a location.
    if (count() == static_cast<int32_t>(append ? before.locations.size() : 0)) {
        // Put back and told as a format error is.
        size_t none = kWholeFile;
        static_cast<void>(readGuarded(*this, before, files.empty() ? std::string() : files.front(), none,
                                      [] { throw ReadFailure{"no FBR file held an uphole location"}; }));
        return false;
    }
    return saved(*this);
}

// F1 and V1 share their block layout: a coordinate line, then sample lines,
// ended by a line of two characters or fewer.
static bool readBlocks(UpholeSurvey& survey, const std::string& file, bool append, bool vint)
{
    const char* name = vint ? "UpholeSurvey::ascii_read_v1_depth_vint" : "UpholeSurvey::ascii_read_f1";
    std::vector<std::string> lines;
    if (!VelmoraFileSystem::instance().text_read(VelmoraAppData::root_path_of(file), lines, true)) {
        VELMORA_REPORT("bad file");
        survey.m_readFailure = "cannot read " + file;
        return false;
    }
    // Taken before the list is cleared, as it is the way back if a line can't be read.
    const ReadState before{survey.m_locations, survey.m_selected};
    if (!append) survey.m_locations.clear();
    size_t line = 0;
    const bool ok = readGuarded(survey, before, file, line, [&] {
        std::shared_ptr<UpholeSurvey_Location> current;
        int counter = 1;
        for (line = 0; line < lines.size(); ++line) {
            const std::string& text = lines[line];
            if (vint) std::cout << name << " line = " << text << std::endl;
            // A short line ends the block, and the next line with two numbers starts a new
            // location. Several short lines in a row do no harm.
            if (text.size() <= 2) {
                current.reset();
                if (vint) std::cout << name << " end line" << std::endl;
                continue;
            }
            std::vector<std::string> pieces;
            string_split(text, pieces);
            // Lines without a comma, such as titles, are skipped and do not end the block.
            if (pieces.size() < 2) continue;
            const double a = readDouble(pieces[0]);
            const double b = readDouble(pieces[1]);
            // The same two columns mean different things by place: after a break, "500,600" is
            // easting and northing; the next line "10,5" is depth 10 with time 5, or with velocity
            // 5 in the other format.
            if (!current) {
                if (vint) std::cout << name << " new loc" << std::endl;
                // Names are numbered from 1 in each read, so appending a second file repeats
                // Uphole_1 and so on.
                current = survey.location_add(a, b, 0.0, "Uphole_" + std::to_string(counter++),
                                              vint ? kTypeDepthVint : kTypeDepthTime);
                std::cout << name << " " << " x " << a << " y " << b << std::endl;
            } else if (vint) {
                current->vint_add(a, b);
                std::cout << name << " " << " d " << a << " vt " << b << std::endl;
            } else {
                // There is one time column, which serves as both measured and corrected time.
                current->time_add(a, b, b);
            }
        }
        // From here on a failure concerns the file and not its last line, so the message leaves
        // out the line number.
        line = kWholeFile;
        if (counter == 1) throw ReadFailure{kNoLocation};
    });
    return ok && saved(survey);
}

bool UpholeSurvey::ascii_read_f1(const std::string& file, bool append)
{
    return readBlocks(*this, file, append, false);
}

bool UpholeSurvey::ascii_read_v1_depth_vint(const std::string& file, bool append)
{
    return readBlocks(*this, file, append, true);
}

// Reads blocks of a label line, a line of easting, northing and offset, and then lines of depth,
// measured time and corrected time. A line with fewer than five characters left after cleaning
// ends a block.
bool UpholeSurvey::ascii_read_zang(const std::string& file, bool append)
{
    std::vector<std::string> lines;
    if (!VelmoraFileSystem::instance().text_read(VelmoraAppData::root_path_of(file), lines, false)) {
        VELMORA_REPORT("bad file");
        m_readFailure = "cannot read " + file;
        return false;
    }
    const ReadState before{m_locations, m_selected};
    if (!append) m_locations.clear();
    size_t line = 0;
    const bool ok = readGuarded(*this, before, file, line, [&] {
        std::shared_ptr<UpholeSurvey_Location> current;
        bool coordsExpected = false;
        for (line = 0; line < lines.size(); ++line) {
            // Only letters, digits, "," and "." stay: minus signs go too.
            const std::string cleaned = string_keep_chars(lines[line], ",.");
            if (cleaned.size() < 5) {
                current.reset();
                coordsExpected = false;
                continue;
            }
            std::vector<std::string> pieces;
            string_split(cleaned, pieces);
            if (!current) {
                // A label is a line without a comma. Until one is found, lines of numbers belong
                // to no location and are skipped.
                if (pieces.size() == 1) {
                    // The position is not known yet, so zeros stand in until the coordinate line
                    // comes.
                    current = location_add(0.0, 0.0, 0.0, pieces[0], kTypeDepthTime);
                    coordsExpected = true;
                }
                continue;
            }
            // Passed over without clearing coordsExpected, so the first line with three values
            // still counts as the coordinates.
            if (pieces.size() < 3) continue;
            const double a = readDouble(pieces[0]);
            const double b = readDouble(pieces[1]);
            const double c = readDouble(pieces[2]);
            if (coordsExpected) {
                current->m_easting = a;
                current->m_northing = b;
                current->m_offset = c;
                // The record is what serialize writes for the position, so setting the members
                // alone would store the zeros from the label line.
                current->m_record->value_set_double("Easting", a);
                current->m_record->value_set_double("Northing", b);
                current->m_record->value_set_double("Offset", c);
                std::cout << "UpholeSurvey::ascii_read_zang add coords, " << " label " << current->m_name << " x "
                          << a << " y " << b << " off " << c << std::endl;
            } else {
                current->time_add(a, b, c);
            }
            coordsExpected = false;
        }
        line = kWholeFile;
        // The count has not grown when no label line was found, and the throw then puts the old
        // list back.
        if (count() == static_cast<int32_t>(append ? before.locations.size() : 0)) throw ReadFailure{kNoLocation};
    });
    return ok && saved(*this);
}

}  // namespace Tarnwick
