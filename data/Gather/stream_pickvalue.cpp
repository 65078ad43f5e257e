/*
 * Fills a pick column with computed values: the average of several other columns, one constant, or
 * a travel time predicted from a velocity that grows with depth. Each item resolves its header
 * indices once per gather, writes the trace headers in place and ends with finishPickWriting. If
 * the columns it needs are absent, the averaging or the prediction returns the gather before
 * adding a column. Results can depend on option limits as well as on the data, since the numbers
 * are clamped when read.
 */
#include "data/Gather/stream_pickvalue.h"

#include "data/Gather/gather.h"
#include "data/Gather/gather_iterator.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/polygon.h"

#include <algorithm>
#include <cmath>

namespace Tarnwick {

namespace {

// Type code given to headerIndexAdd for the columns written here.
constexpr int32_t kDouble = 6;
// Marks a trace without a pick. It lies below the 1.0 limit used in averaging, so missing picks
// drop out of the mean by themselves.
constexpr double kMissing = -9999.0;

}  // namespace

// ============================================================================
// Stream_PickAverage
// ============================================================================

Stream_PickAverage::Stream_PickAverage(const std::shared_ptr<StreamSharedData>& shared,
                                       const std::shared_ptr<DataStore>& options)
    : StreamItem(shared, options, "Stream_PickAverage", "Picking", "Pick averaging")
{
    // Gives the item a pick name before the first process call, which replaces it with the
    // configured one.
    m_pickName = Hdr::Pick_AmplitudeOnset;
}

std::shared_ptr<StreamItem> Stream_PickAverage::clone()
{
    return std::make_shared<Stream_PickAverage>(m_shared, m_options);
}

// Asks for every listed column, although process copes with some of them being absent.
std::vector<std::string> Stream_PickAverage::requiredColumns()
{
    m_requiredColumns = options().stringList_get("m_listWidget");
    return m_requiredColumns;
}

std::shared_ptr<Gather> Stream_PickAverage::process(std::shared_ptr<Gather> gather)
{
    m_picksWritten = true;
    DataStore& o = options();
    const double maxDeviation = o.value_get_double_clamped("m_leMaxStdDev", 20.0, 3.0, 1000.0);
    const std::string column = o.value_get("Pick", Hdr::Pick_AmplitudeOnset);
    m_pickName = column;
    const std::vector<std::string> list = o.stringList_get("m_listWidget");
    if (!gather) return emptyGather();

    std::vector<int32_t> sources;
    // Names the gather does not have are skipped, so the mean is taken over the columns that
    // exist. A name listed twice is read twice and weighs double.
    for (const std::string& name : list)
        if (gather->headerExists(Hdr::Trace, name)) sources.push_back(gather->headerIndex(Hdr::Trace, name));
    if (sources.empty()) return gather;

    const int32_t hOut = gather->headerIndexAdd(Hdr::Trace, column, kDouble);
    const int32_t hDeviation = gather->headerIndexAdd(Hdr::Trace, "StandardDeviation", kDouble);
    std::vector<double> values;
    const int32_t n = gather->traceCount();
    for (int32_t i = 0; i < n; ++i) {
        const std::shared_ptr<Trace> trace = gather->getTrace(i, false);
        values.clear();
        // All sources are read before the output is written. The output column may itself be in
        // the list, and resetting it first would lose its pick.
        for (const int32_t h : sources) values.push_back(trace->getHeader(h));
        // Both results start as "no pick" and zero deviation, so leaving the loop body early needs
        // no further writes.
        trace->setHeader(hOut, kMissing);
        trace->setHeader(hDeviation, 0.0);
        double sum = 0.0;
        // Starting above 0 keeps the division finite; n values count n + 0.001.
        double count = 0.001;
        // Only values above 1.0 take part, which leaves out -9999, zero and NaN.
        for (const double v : values)
            if (v > 1.0) {
                sum += v;
                count += 1.0;
            }
        // Every value counted is above 1, so the sum is either 0 or more than 1, and this test
        // means that no source had a usable pick.
        if (sum <= 0.5) continue;
        double mean = sum / count;
        // True from two picks on, as two count 2.001 and one counts 1.001. A single pick has no
        // spread to judge, so it is accepted with deviation 0.
        if (count >= 1.99) {
            double squares = 0.0;
            for (const double v : values)
                if (v > 1.0) squares += (v - mean) * (v - mean);
            // Divides by the count, not by one less. Picks at 100 and 104 give a mean near 101.95
            // and a deviation of about 2; picks at 100 and 150 give about 25, which the default
            // limit of 20 rejects.
            const double deviation = std::sqrt(squares / count);
            trace->setHeader(hDeviation, deviation);
            // A deviation equal to the limit is rejected as well. The deviation stays in its
            // header, so a rejected trace still shows how far its picks were apart.
            if (!(deviation < maxDeviation)) mean = kMissing;
        }
        trace->setHeader(hOut, mean);
    }
    finishPickWriting(gather, column);
    return gather;
}

void Stream_PickAverage::picksWritten(std::vector<std::string>& columns, std::vector<std::string>& descriptions)
{
    picksWrittenFrom("Pick", columns, descriptions);
}

// ============================================================================
// Stream_PickerSetValue
// ============================================================================

Stream_PickerSetValue::Stream_PickerSetValue(const std::shared_ptr<StreamSharedData>& shared,
                                             const std::shared_ptr<DataStore>& options)
    : StreamItem(shared, options, "Stream_PickerSetValue", "Picking", "Set pick value")
{
}

std::shared_ptr<StreamItem> Stream_PickerSetValue::clone()
{
    return std::make_shared<Stream_PickerSetValue>(m_shared, m_options);
}

// A constant is written, so no pick column has to exist beforehand.
std::vector<std::string> Stream_PickerSetValue::requiredColumns()
{
    m_requiredColumns.clear();
    return m_requiredColumns;
}

std::shared_ptr<Gather> Stream_PickerSetValue::process(std::shared_ptr<Gather> gather)
{
    DataStore& o = options();
    const std::string column = o.value_get("Pick_Name", Hdr::Pick_User);
    beginPickWriting(column);
    if (!gather) return emptyGather();
    // The default is the missing value, so with no "Value" set the item clears the picks of the
    // traces it visits.
    const double value = o.value_get_double_clamped("Value", kMissing, kMissing, 99999.0);
    std::shared_ptr<Polygon> polygon = o.polygon_get("Polygon");
    // The item's own polygon takes precedence; the merge's polygon is used only when there is
    // none. With neither, the offset options alone are handed to the iterator.
    if (!polygon && m_shared && m_shared->m_merge) polygon = m_shared->m_merge->polygon();

    gather->setFlag(Hdr::PickModified, false);
    Gather_Iterator it(gather);
    it.setOffsetOptions(m_options);
    if (polygon) it.setPolygon(polygon, m_options);
    // Done outside the loop, so the column exists even when the iterator selects no trace.
    const int32_t h = gather->headerIndexAdd(Hdr::Trace, column, kDouble);
    while (it.next()) it.m_trace->setHeader(h, value);
    gather->setInfo(column);
    finishPickWriting(gather, column);
    return gather;
}

void Stream_PickerSetValue::parameterSummary(std::vector<std::string>& lines)
{
    DataStore& o = options();
    summaryText(lines, "Name", o.value_get("Pick_Name", Hdr::Pick_User));
    summaryNumber(lines, "Value", o.value_get_double_clamped("Value", kMissing, kMissing, 9999.0));
}

void Stream_PickerSetValue::picksWritten(std::vector<std::string>& columns, std::vector<std::string>& descriptions)
{
    picksWrittenFrom("Pick_Name", columns, descriptions);
}

// ============================================================================
// Stream_V0_Plus_KZ
// ============================================================================

Stream_V0_Plus_KZ::Stream_V0_Plus_KZ(const std::shared_ptr<StreamSharedData>& shared,
                                     const std::shared_ptr<DataStore>& options)
    : StreamItem(shared, options, "Stream_V0_Plus_KZ", "Picking", "Make predicted picks through V0 + kZ velocity")
{
}

std::shared_ptr<StreamItem> Stream_V0_Plus_KZ::clone()
{
    return std::make_shared<Stream_V0_Plus_KZ>(m_shared, m_options);
}

std::vector<std::string> Stream_V0_Plus_KZ::requiredColumns()
{
    m_requiredColumns.clear();
    m_requiredColumns.push_back(options().value_get("Pick", Hdr::Pick_Threshhold));
    return m_requiredColumns;
}

// Offset and both elevations enter the formula, so a gather without one of these columns is
// returned before the pick column is added. Otherwise every trace gets a predicted time, replacing
// whatever pick it had.
std::shared_ptr<Gather> Stream_V0_Plus_KZ::process(std::shared_ptr<Gather> gather)
{
    beginPickWriting(Hdr::Pick_Threshhold);
    if (!gather) return emptyGather();
    DataStore& o = options();
    const std::string column = o.value_get("Pick", Hdr::Pick_Threshhold);
    m_pickName = column;
    (void)o.value_get("PickEvent", "Peak");
    if (!gather->headerExists(Hdr::Trace, Hdr::Offset) || !gather->headerExists(Hdr::Shot, Hdr::Elevation) ||
        !gather->headerExists(Hdr::Station, Hdr::Elevation))
        return gather;

    const int32_t hPick = gather->headerIndexAdd(Hdr::Trace, column, kDouble);
    const double z0 = o.value_get_double_clamped("m_le_ztop", 1000.0, -20000.0, 20000.0);
    const double v0 = o.value_get_double_clamped("m_le_v0", 1000.0, 100.0, 20000.0);
    // The lower limit keeps k above zero, which the division by k below depends on.
    const double k = o.value_get_double_clamped("m_le_k", 1.0, 0.01, 10.0);
    const int32_t hOffset = gather->headerIndex(Hdr::Trace, Hdr::Offset);
    const int32_t hShotZ = gather->headerIndex(Hdr::Shot, Hdr::Elevation);
    const int32_t hStationZ = gather->headerIndex(Hdr::Station, Hdr::Elevation);
    const int32_t n = gather->traceCount();
    for (int32_t i = 0; i < n; ++i) {
        const std::shared_ptr<Trace> trace = gather->getTrace(i, false);
        const double x = trace->getHeader(hOffset);
        // Velocity rises as elevation falls below z0: with v0 1000, k 1 and z0 1000, elevation 900
        // gives 1100. Elevation 2000 would give 0, so the floor of 100 keeps both velocities
        // positive for the division below.
        const double vs = std::max(100.0, v0 + k * (z0 - trace->getHeader(hShotZ)));
        const double vr = std::max(100.0, v0 + k * (z0 - trace->getHeader(hStationZ)));
        // Travel time in ms along the curved ray between two points in a medium whose velocity is
        // linear in depth. With both velocities 1000, k 1 and offset 1000 the argument is 3000000
        // / 2000000 = 1.5, and acosh gives 0.9624, so t is about 962 ms. Offset enters squared, so
        // its sign does not matter.
        const double t = (1000.0 / k) * std::acosh((vr * vr + vs * vs + k * k * x * x) / (2.0 * vr * vs));
        trace->setHeader(hPick, t);
        trace->setFlag(Hdr::PickModified, true);
    }
    gather->setInfo(column);
    finishPickWriting(gather, column);
    return gather;
}

// The key "Pick" is passed, so the reported column follows the option.
void Stream_V0_Plus_KZ::picksWritten(std::vector<std::string>& columns, std::vector<std::string>& descriptions)
{
    picksWrittenFrom("Pick", columns, descriptions);
}

}  // namespace Tarnwick
