/*
 * Judges picks already held in a trace header column and removes or repairs the doubtful ones.
 * Each process call reads its options afresh, edits the trace headers in place and returns the
 * same gather, while a null gather gives emptyGather(). The STA/LTA item takes its window means
 * from Picker and decides trace by trace; the other two leave the decision to m_picker and close
 * with finishPickWriting. PickModified is set for the whole gather before the picks are touched,
 * so that step has to stay ahead of the edits.
 */
#include "data/Gather/stream_pickerqc.h"

#include "data/Gather/gather.h"
#include "data/Gather/picker.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"

namespace Tarnwick {

// ---- Stream_PickerQC ----------------------------------------------------------------

Stream_PickerQC::Stream_PickerQC(const std::shared_ptr<StreamSharedData>& shared,
                                 const std::shared_ptr<DataStore>& options)
    : StreamItem(shared, options, "Stream_PickerQC", "Picking", "STA/LTA Thresholder")
{
}

// The new item is handed the same shared data and options pointers; working members such as
// m_requiredColumns are not carried over.
std::shared_ptr<StreamItem> Stream_PickerQC::clone()
{
    return std::make_shared<Stream_PickerQC>(m_shared, m_options);
}

// Clearing first keeps the member list at one entry however often this is called.
std::vector<std::string> Stream_PickerQC::requiredColumns()
{
    m_requiredColumns.clear();
    m_requiredColumns.push_back(options().value_get("m_comboName", Hdr::Pick_AmplitudeOnset));
    return m_requiredColumns;
}

std::shared_ptr<Gather> Stream_PickerQC::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return emptyGather();
    DataStore& o = options();
    const std::string column = o.value_get("m_comboName", Hdr::Pick_User);
    const std::string ratioColumn = o.value_get("m_leHeaderName", "STA_LTA");
    const double shortWindow = o.value_get_double_clamped("m_leWindowSTA", 50.0, 10.0, 500.0);
    // The lower limit follows the short window, so the long window is at least 10 ms longer: an
    // STA of 300 sets the LTA minimum at 310.
    const double longWindow = o.value_get_double_clamped("m_leWindowLTA", 200.0, shortWindow + 10.0, 5000.0);
    const double cutoff = o.value_get_double_clamped("m_sliderCutoff", 2.0, 0.0, 5.0);
    const bool kill = o.value_get_bool("m_chkKill", false);
    const int32_t hPick = gather->headerIndexAdd(Hdr::Trace, column, 6);
    const int32_t hRatio = gather->headerIndexAdd(Hdr::Trace, ratioColumn, 6);

    // Reset ahead of the loop, so that afterwards a set flag marks a trace whose pick was removed
    // in this pass.
    gather->setFlag(Hdr::PickModified, false);
    for (int32_t i = 0; i < gather->traceCount(); ++i) {
        Trace& t = *gather->getTrace(i, false);
        // Written before the tests, so the column reads 0 wherever no ratio is computed and keeps
        // nothing from an earlier run.
        t.setHeader(hRatio, 0.0);
        const double pick = t.getHeader(hPick);
        // The negated comparison also catches NaN. With a 200 ms long window, picks at 150 and at
        // exactly 200 are removed whatever m_chkKill says, and a pick at 900 goes on to the ratio.
        // A missing pick of -9999 takes this path too, so its trace ends up flagged.
        bool remove = !(pick > longWindow);
        if (!remove) {
            double shortMean = 0.0, longMean = 0.0;
            Picker::windowMeansBefore(t, pick, shortWindow, longWindow, shortMean, longMean);
            // Guards the division. On a trace that is practically silent before the pick, the pick
            // is kept with ratio 0, even with m_chkKill on.
            if (static_cast<float>(longMean) > 1e-10f) {
                const double ratio = shortMean / longMean;
                t.setHeader(hRatio, ratio);
                // Means of 3 and 2 give 1.5, which is below the default cutoff of 2: the pick goes
                // if m_chkKill is on, otherwise the ratio is just recorded. A ratio equal to the
                // cutoff is kept.
                remove = kill && ratio < cutoff;
            }
        }
        if (remove) {
            t.setHeader(hPick, Picker::kNoPick);
            t.setFlag(Hdr::PickModified, true);
        }
    }

    gather->setInfo(column);
    if (m_batchRun) collectPicks(gather, column);
    return gather;
}

// ---- Stream_KillOutlier ---------------------------------------------------------------

Stream_KillOutlier::Stream_KillOutlier(const std::shared_ptr<StreamSharedData>& shared,
                                       const std::shared_ptr<DataStore>& options)
    : StreamItem(shared, options, "Stream_KillOutlier", "Picking", "Kill outlier picks")
{
}

std::shared_ptr<StreamItem> Stream_KillOutlier::clone()
{
    return std::make_shared<Stream_KillOutlier>(m_shared, m_options);
}

std::vector<std::string> Stream_KillOutlier::requiredColumns()
{
    m_requiredColumns.clear();
    m_requiredColumns.push_back(options().value_get("Pick", Hdr::Pick_AmplitudeOnset));
    return m_requiredColumns;
}

// A gather that has the TimeWindow_TimeShift column is returned before any flag or pick is
// touched, though m_picksWritten is already set by then.
std::shared_ptr<Gather> Stream_KillOutlier::process(std::shared_ptr<Gather> gather)
{
    m_picksWritten = true;
    if (!gather) return emptyGather();
    if (gather->headerExists(Hdr::Trace, Hdr::TimeWindow_TimeShift)) return gather;

    DataStore& o = options();
    const std::string column = o.value_get("Pick", Hdr::Pick_NearestTime);
    beginPickWriting(column);
    const float shift = static_cast<float>(o.value_get_double_clamped("Shift", 0.0, -1000.0, 1000.0));
    const float radius = static_cast<float>(o.value_get_double_clamped("Radius", 50.0, 0.0, 10000.0));

    gather->setFlag(Hdr::PickModified, false);
    // With Shift 100 and Radius 50, the picks that stay are those 50 to 150 ms after the trace's
    // time shift.
    m_picker->killPicksFromTime(gather, column, shift, radius);

    gather->setInfo(column);
    finishPickWriting(gather, column);
    return gather;
}

// Uses the same keys, defaults and limits as process, so the summary shows the clamped shift that
// is applied.
void Stream_KillOutlier::parameterSummary(std::vector<std::string>& lines)
{
    DataStore& o = options();
    summaryText(lines, "Name", o.value_get("Pick", Hdr::Pick_NearestTime));
    summaryNumber(lines, "Shift", static_cast<float>(o.value_get_double_clamped("Shift", 0.0, -1000.0, 1000.0)));
}

void Stream_KillOutlier::picksWritten(std::vector<std::string>& columns, std::vector<std::string>& descriptions)
{
    picksWrittenFrom("Pick", columns, descriptions);
}

// ---- Stream_OutlierFix ------------------------------------------------------------------

Stream_OutlierFix::Stream_OutlierFix(const std::shared_ptr<StreamSharedData>& shared,
                                     const std::shared_ptr<DataStore>& options)
    : StreamItem(shared, options, "Stream_OutlierFix", "Picking", "Repair outlying picks")
{
}

std::shared_ptr<StreamItem> Stream_OutlierFix::clone()
{
    return std::make_shared<Stream_OutlierFix>(m_shared, m_options);
}

std::vector<std::string> Stream_OutlierFix::requiredColumns()
{
    m_requiredColumns.clear();
    m_requiredColumns.push_back(options().value_get("Pick", Hdr::Pick_Threshhold));
    return m_requiredColumns;
}

// The headers for offset and trend are checked before the flag is set, so a gather lacking one of
// them goes back with its picks and flags as they were.
std::shared_ptr<Gather> Stream_OutlierFix::process(std::shared_ptr<Gather> gather)
{
    beginPickWriting(Hdr::Pick_Threshhold);
    if (!gather) return emptyGather();

    DataStore& o = options();
    const std::string column = o.value_get("Pick", Hdr::Pick_Threshhold);
    m_pickName = column;
    const int32_t mode = Picker::snapModeFromName(o.value_get("PickEvent", "Peak"));
    if (!gather->headerExists(Hdr::Trace, Hdr::Offset) || !gather->headerExists(Hdr::Trace, Hdr::Trend_Velocity) ||
        !gather->headerExists(Hdr::Trace, Hdr::Trend_Time))
        return gather;

    // Every pick of the gather is written back.
    gather->setFlag(Hdr::PickModified, true);
    // Far picks are removed before the repair, so the repair works on what is left.
    // Stream_PickerTAP runs these two steps the other way round.
    if (o.value_get_bool("m_chkKillOutliers", false))
        m_picker->killPicksOutsideTime(gather, column, o.value_get_double_clamped("m_leOutlierKillDT", 200.0, 5.0, 9900.0));
    // With a limit of 15, a pick at 100 whose second neighbours are at 80 and 82 is off by 20 and
    // 18 and gets repaired; with 80 and 90 it is off by 20 and 10 and stays.
    const double limit = o.value_get_double_clamped("m_leOutlierDT", 15.0, 5.0, 200.0);
    const int32_t loops = o.value_get_int_clamped("m_leOutlierLoops", 1, 1, 10);
    // Each pass starts from the picks the previous one left, so a pick repaired earlier can act as
    // a neighbour in the next pass.
    for (int32_t k = 0; k < loops; ++k) m_picker->repairOutliers(gather, column, mode, limit);

    gather->setInfo(column);
    finishPickWriting(gather, column);
    return gather;
}

void Stream_OutlierFix::parameterSummary(std::vector<std::string>& lines)
{
    DataStore& o = options();
    summaryText(lines, "Name", o.value_get("Pick", Hdr::Pick_Threshhold));
    summaryNumber(lines, "Limit", o.value_get_double_clamped("m_leOutlierDT", 15.0, 5.0, 200.0));
}

// Passes on the option key "Pick", not the name of a column.
void Stream_OutlierFix::picksWritten(std::vector<std::string>& columns, std::vector<std::string>& descriptions)
{
    picksWrittenFrom("Pick", columns, descriptions);
}

}  // namespace Tarnwick
