/*
 * Four stream items each fill one pick column of a gather and share one frame: read the options,
 * open with beginPickWriting, run a Picker primitive, then close with finishPickWriting. Options
 * are read again for every gather, so a changed setting takes effect on the next one. Two items
 * measure from an existing source column and name it in requiredColumns(); the other two need no
 * earlier pick. Gathers are edited in place and the same pointer goes on down the stream, while a
 * null one is answered with emptyGather().
 */
#include "data/Gather/stream_amponset.h"

#include "data/Gather/gather.h"
#include "data/Gather/picker.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"

namespace Tarnwick {

namespace {
// Only the presence of the column counts; its values are not read. Stream_AmpOnset does not ask
// this, so it also picks on gathers the other three items pass through.
bool timeWindowCut(const std::shared_ptr<Gather>& gather)
{
    return gather->headerExists(Hdr::Trace, Hdr::TimeWindow_TimeShift);
}
}  // namespace

// ---- Stream_AmpOnset --------------------------------------------------------------

Stream_AmpOnset::Stream_AmpOnset(const std::shared_ptr<StreamSharedData>& shared,
                                 const std::shared_ptr<DataStore>& options)
    : StreamItem(shared, options, "Stream_AmpOnset", "Picking", "Amplitude onset")
{
    // This holds the default name only. process() takes its column from the "Pick" option and does
    // not read this member.
    m_pickName = Hdr::Pick_AmplitudeOnset;
}

std::shared_ptr<StreamItem> Stream_AmpOnset::clone()
{
    return std::make_shared<Stream_AmpOnset>(m_shared, m_options);
}

std::vector<std::string> Stream_AmpOnset::requiredColumns()
{
    // The list stays empty because the onset is found from the samples and needs no earlier pick.
    m_requiredColumns.clear();
    return m_requiredColumns;
}

std::shared_ptr<Gather> Stream_AmpOnset::process(std::shared_ptr<Gather> gather)
{
    DataStore& o = options();
    const std::string column = o.value_get("Pick", Hdr::Pick_AmplitudeOnset);
    // The name is handed over ahead of the null test, so this step also runs when no gather
    // arrives.
    beginPickWriting(column);
    const double percent = o.value_get_double("m_lePercent", 30.0);
    if (!gather) return emptyGather();

    setPolyPickOK(gather);
    // The option is in percent and the picker takes a fraction: 30 becomes 0.3.
    m_picker->makeAmplitudeOnsetPicks(gather, column, percent / 100.0);
    // This has to follow the picking, since it removes entries from the column just filled.
    if (o.value_get_bool("m_chkKillOutliers", false))
        m_picker->killPicksOutsideTime(gather, column, o.value_get_double_clamped("m_leOutlierKillDT", 200.0, 5.0, 9900.0));

    finishPickWriting(gather, column);
    return gather;
}

void Stream_AmpOnset::picksWritten(std::vector<std::string>& columns, std::vector<std::string>& descriptions)
{
    // The option key is passed, not a column name. It must be the key process() reads, or the list
    // would name a different column from the one filled.
    picksWrittenFrom("Pick", columns, descriptions);
}

// ---- Stream_EnergyOnset -------------------------------------------------------------

Stream_EnergyOnset::Stream_EnergyOnset(const std::shared_ptr<StreamSharedData>& shared,
                                       const std::shared_ptr<DataStore>& options)
    : StreamItem(shared, options, "Stream_EnergyOnset", "Picking", "Energy onset")
{
}

std::shared_ptr<StreamItem> Stream_EnergyOnset::clone()
{
    return std::make_shared<Stream_EnergyOnset>(m_shared, m_options);
}

std::vector<std::string> Stream_EnergyOnset::requiredColumns()
{
    // The list is a member that outlives the call; without the clear, each call would append
    // another entry.
    m_requiredColumns.clear();
    m_requiredColumns.push_back(options().value_get("Pick_From", Hdr::Pick_AmplitudeOnset));
    return m_requiredColumns;
}

std::shared_ptr<Gather> Stream_EnergyOnset::process(std::shared_ptr<Gather> gather)
{
    DataStore& o = options();
    const std::string output = o.value_get("Pick_To", Hdr::Pick_User);
    beginPickWriting(output);
    const std::string source = o.value_get("Pick_From", Hdr::Pick_User);
    // Both limits are relative to the source pick. With the defaults, a source pick at 500 ms is
    // searched from 400 to 700 ms.
    const double windowMin = o.value_get_double("m_leWindowMin", -100.0);
    const double windowMax = o.value_get_double("m_leWindowMax", 200.0);
    const double percent = o.value_get_double("m_lePercent", 30.0);
    const bool hilbert = o.value_get_bool("m_chkUseHilbert", false);
    if (!gather) return emptyGather();
    if (timeWindowCut(gather)) return gather;

    setPolyPickOK(gather);
    // Source comes before output. Both are strings, so swapping them would still compile and would
    // overwrite the source picks.
    m_picker->makeEnergyOnsetPicks(gather, source, output, windowMin, windowMax, percent / 100.0, hilbert);

    finishPickWriting(gather, output);
    return gather;
}

void Stream_EnergyOnset::parameterSummary(std::vector<std::string>& lines)
{
    DataStore& o = options();
    // Key and default match process(), so the summary shows the column that is really written.
    summaryText(lines, "Name", o.value_get("Pick_To", Hdr::Pick_User));
    summaryNumber(lines, "Percent", o.value_get_double("m_lePercent", 30.0));
}

void Stream_EnergyOnset::picksWritten(std::vector<std::string>& columns, std::vector<std::string>& descriptions)
{
    picksWrittenFrom("Pick_To", columns, descriptions);
}

// ---- Stream_PickerTimeZero ----------------------------------------------------------

Stream_PickerTimeZero::Stream_PickerTimeZero(const std::shared_ptr<StreamSharedData>& shared,
                                             const std::shared_ptr<DataStore>& options)
    : StreamItem(shared, options, "Stream_PickerTimeZero", "Picking", "Pick event nearest time")
{
}

std::shared_ptr<StreamItem> Stream_PickerTimeZero::clone()
{
    return std::make_shared<Stream_PickerTimeZero>(m_shared, m_options);
}

std::vector<std::string> Stream_PickerTimeZero::requiredColumns()
{
    m_requiredColumns.clear();
    return m_requiredColumns;
}

std::shared_ptr<Gather> Stream_PickerTimeZero::process(std::shared_ptr<Gather> gather)
{
    // Set ahead of both early returns, so it is true even when the gather is null or is passed
    // through without picks.
    m_picksWritten = true;
    if (!gather) return emptyGather();
    if (timeWindowCut(gather)) return gather;

    DataStore& o = options();
    const std::string column = o.value_get("Pick", Hdr::Pick_NearestTime);
    beginPickWriting(column);
    const int32_t mode = Picker::snapModeFromName(o.value_get("PickEvent", "Peak"));
    const float shift = static_cast<float>(o.value_get_double_clamped("Shift", 0.0, -1000.0, 1000.0));
    const bool limitOn = o.value_get_bool("m_chk_apply_limit", false);
    // A limit of 0 with the limit switched on replaces every pick that is not exactly at the
    // target time.
    const float limit = static_cast<float>(o.value_get_double_clamped("m_le_limit", 0.0, 0.0, 10000.0));

    // The flags must be cleared before the search, because the search sets them on traces where it
    // finds no event. Clearing afterwards would wipe those marks.
    gather->setFlag(Hdr::PickModified, false);
    setPolyPickOK(gather);
    m_picker->makeNearestTimePicks(gather, Hdr::Trace, column, shift, mode, false, limitOn, limit);

    gather->setInfo(column);
    finishPickWriting(gather, column);
    return gather;
}

void Stream_PickerTimeZero::parameterSummary(std::vector<std::string>& lines)
{
    DataStore& o = options();
    summaryText(lines, "Name", o.value_get("Pick", Hdr::Pick_NearestTime));
    // The same range as in process() is applied, so an entry outside it is shown as the value in
    // use, not as typed.
    summaryNumber(lines, "Shift", static_cast<float>(o.value_get_double_clamped("Shift", 0.0, -1000.0, 1000.0)));
}

void Stream_PickerTimeZero::picksWritten(std::vector<std::string>& columns, std::vector<std::string>& descriptions)
{
    picksWrittenFrom("Pick", columns, descriptions);
}

// ---- Stream_SnapToEvent -------------------------------------------------------------

Stream_SnapToEvent::Stream_SnapToEvent(const std::shared_ptr<StreamSharedData>& shared,
                                       const std::shared_ptr<DataStore>& options)
    : StreamItem(shared, options, "Stream_SnapToEvent", "Picking", "Snap to event")
{
}

std::shared_ptr<StreamItem> Stream_SnapToEvent::clone()
{
    return std::make_shared<Stream_SnapToEvent>(m_shared, m_options);
}

std::vector<std::string> Stream_SnapToEvent::requiredColumns()
{
    m_requiredColumns.clear();
    // The source column is listed because process() reads its picks as the starting times of the
    // search.
    m_requiredColumns.push_back(options().value_get("Pick_From", Hdr::Pick_AmplitudeOnset));
    return m_requiredColumns;
}

std::shared_ptr<Gather> Stream_SnapToEvent::process(std::shared_ptr<Gather> gather)
{
    DataStore& o = options();
    const std::string output = o.value_get("Pick_To", Hdr::Pick_User);
    beginPickWriting(output);
    const std::string source = o.value_get("Pick_From", Hdr::Pick_User);
    // The range is ten times that of Stream_PickerTimeZero, and the value stays a double here.
    const double shift = o.value_get_double_clamped("Shift", 0.0, -10000.0, 10000.0);
    const int32_t mode = Picker::snapModeFromName(o.value_get("PickEvent", "Peak"));
    if (!gather) return emptyGather();
    if (timeWindowCut(gather)) return gather;

    // The search is centred on source pick plus shift: a pick at 400 ms with a shift of 20 looks
    // for the event nearest 420 ms.
    m_picker->snapToEvent(gather, source, output, mode, shift);

    finishPickWriting(gather, output);
    return gather;
}

void Stream_SnapToEvent::parameterSummary(std::vector<std::string>& lines)
{
    DataStore& o = options();
    summaryText(lines, "Name", o.value_get("Pick_To", Hdr::Pick_User));
    summaryNumber(lines, "Shift", o.value_get_double_clamped("Shift", 0.0, -10000.0, 10000.0));
}

void Stream_SnapToEvent::picksWritten(std::vector<std::string>& columns, std::vector<std::string>& descriptions)
{
    // Reports the output option, not "Pick_From", since the source column is only read.
    picksWrittenFrom("Pick_To", columns, descriptions);
}

}  // namespace Tarnwick
