/*
 * Makes picks from an amplitude threshold and then passes them through optional clean-up steps.
 * process reads the options, lets m_picker write the column, and runs each enabled step on the
 * picks left by the one before, so reordering the steps changes the result. The work sits between
 * beginPickWriting, which runs even for a null gather, and finishPickWriting, which comes after
 * the last step.
 */
#include "data/Gather/stream_pickertap.h"

#include "data/Gather/gather.h"
#include "data/Gather/picker.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"

namespace Tarnwick {

Stream_PickerTAP::Stream_PickerTAP(const std::shared_ptr<StreamSharedData>& shared,
                                   const std::shared_ptr<DataStore>& options)
    : StreamItem(shared, options, "Stream_PickerTAP", "Picking", "Threshold auto picker")
{
}

Stream_PickerTAP::~Stream_PickerTAP() = default;

std::shared_ptr<StreamItem> Stream_PickerTAP::clone()
{
    return std::make_shared<Stream_PickerTAP>(m_shared, m_options);
}

// The list stays empty because the picks are made anew and no earlier pick column has to be
// present.
std::vector<std::string> Stream_PickerTAP::requiredColumns()
{
    m_requiredColumns.clear();
    return m_requiredColumns;
}

std::shared_ptr<Gather> Stream_PickerTAP::process(std::shared_ptr<Gather> gather)
{
    beginPickWriting(Hdr::Pick_Threshhold);
    if (!gather) return emptyGather();
    if (gather->headerExists(Hdr::Trace, Hdr::TimeWindow_TimeShift)) return gather;

    DataStore& o = options();
    const std::string column = o.value_get("Pick", Hdr::Pick_Threshhold);
    // Replaces the fixed default name given to beginPickWriting with the configured column.
    m_pickName = column;
    const int32_t mode = Picker::snapModeFromName(o.value_get("PickEvent", "Peak"));
    // Turns percent into a fraction: 50 becomes 0.5, so on a trace whose largest peak is 8 the
    // first peak reaching 4 is picked.
    const double fraction = o.value_get_double_clamped("Threshhold", 50.0, 1.0, 99.0) / 100.0;

    // Old flags are cleared before picking, so they cannot be mistaken for changes made here.
    gather->setFlag(Hdr::PickModified, false);
    setPolyPickOK(gather);
    m_picker->makeThresholdPicks(gather, column, static_cast<float>(fraction), mode);

    if (o.value_get_bool("m_chkOutliers", false)) {
        const double limit = o.value_get_double_clamped("m_leOutlierDT", 15.0, 5.0, 200.0);
        const int32_t loops = o.value_get_int_clamped("m_leOutlierLoops", 1, 1, 10);
        // Uses the same snap mode as the picking, so a repaired pick follows the same kind of
        // event.
        for (int32_t k = 0; k < loops; ++k) m_picker->repairOutliers(gather, column, mode, limit);
    }
    if (o.value_get_bool("m_chkKillOutliers", false))
        m_picker->killPicksOutsideTime(gather, column, o.value_get_double_clamped("m_leOutlierKillDT", 200.0, 5.0, 9900.0));
    if (o.value_get_bool("m_chkVelFan", false)) {
        const double minimum = o.value_get_double_clamped("m_leFanMinVel", 1000.0, 10.0, 200000.0);
        const double maximum = o.value_get_double_clamped("m_leFanMaxVel", 25000.0, 10.0, 200000.0);
        m_picker->killPicksByVelocity(gather, column, minimum, maximum);
    }
    if (o.value_get_bool("m_chkSTALTA", false)) {
        const double cutoff = o.value_get_double_clamped("m_sliderCutoff", 1.0, -100.0, 200.0);
        const double shortWindow = o.value_get_double_clamped("m_leShortWindow", 40.0, 10.0, 200.0);
        // The minimum depends on the short window: 40 ms gives a long window of at least 50 ms.
        const double longWindow = o.value_get_double_clamped("m_leLongWindow", 100.0, shortWindow + 10.0, 20000.0);
        m_picker->killPicksByAmplitudeRatio(gather, column, shortWindow, longWindow, cutoff);
    }

    finishPickWriting(gather, column);
    return gather;
}

// The threshold is shown in percent, as entered and clamped, not as the fraction process hands to
// the picker.
void Stream_PickerTAP::parameterSummary(std::vector<std::string>& lines)
{
    DataStore& o = options();
    summaryText(lines, "Name", o.value_get("Pick", Hdr::Pick_Threshhold));
    summaryNumber(lines, "Threshold", o.value_get_double_clamped("Threshhold", 50.0, 1.0, 99.0));
}

void Stream_PickerTAP::picksWritten(std::vector<std::string>& columns, std::vector<std::string>& descriptions)
{
    picksWrittenFrom("Pick", columns, descriptions);
}

}  // namespace Tarnwick
