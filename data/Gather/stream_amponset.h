#pragma once

#include "data/Gather/stream.h"

#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

// The onset and event pickers of the processing stream. Each fills one pick
// column of table "Trace" through one primitive of the item's Picker and
// follows the pick-writing frame of StreamItem. Where the nearest-event
// search finds no qualifying peak or trough, the trace's pick becomes -9999
// with PickModified set; such a position is never turned into a time.

// The first sample reaching "m_lePercent" (30) percent of the trace's
// largest positive peak, interpolated linearly, into "Pick"
// ("Pick_AmplitudeOnset"); optionally followed by the removal of picks
// farther than "m_leOutlierKillDT" (200, 5..9900) ms from the time zero
// ("m_chkKillOutliers"). Flags are not cleared first.
class Stream_AmpOnset : public StreamItem {
public:
    Stream_AmpOnset(const std::shared_ptr<StreamSharedData>& shared, const std::shared_ptr<DataStore>& options);
    std::shared_ptr<StreamItem> clone() override;
    std::vector<std::string> requiredColumns() override;
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override;
    void picksWritten(std::vector<std::string>& columns, std::vector<std::string>& descriptions) override;
};

// The first sample whose energy envelope (or analytic-signal envelope with
// "m_chkUseHilbert") reaches "m_lePercent" (30) percent of its largest peak
// inside ["Pick_From" + "m_leWindowMin", "Pick_From" + "m_leWindowMax"]
// (-100, 200 ms), as k * dt without start time, into "Pick_To". Only traces
// whose source pick is above 50 ms take part.
class Stream_EnergyOnset : public StreamItem {
public:
    Stream_EnergyOnset(const std::shared_ptr<StreamSharedData>& shared, const std::shared_ptr<DataStore>& options);
    std::shared_ptr<StreamItem> clone() override;
    std::vector<std::string> requiredColumns() override;
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override;
    // "Name: <Pick_To>" and "Percent: <m_lePercent>".
    void parameterSummary(std::vector<std::string>& lines) override;
    void picksWritten(std::vector<std::string>& columns, std::vector<std::string>& descriptions) override;
};

// The event "PickEvent" nearest the time "Shift" (0, -1000..1000 ms) after
// each trace's time shift, into "Pick" ("Pick_NearestTime"); with
// "m_chk_apply_limit" only picks farther than "m_le_limit" (0, 0..10000) ms
// from that time are replaced.
class Stream_PickerTimeZero : public StreamItem {
public:
    Stream_PickerTimeZero(const std::shared_ptr<StreamSharedData>& shared,
                          const std::shared_ptr<DataStore>& options);
    std::shared_ptr<StreamItem> clone() override;
    std::vector<std::string> requiredColumns() override;
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override;
    // "Name: <Pick>" and "Shift: <Shift>".
    void parameterSummary(std::vector<std::string>& lines) override;
    void picksWritten(std::vector<std::string>& columns, std::vector<std::string>& descriptions) override;
};

// The event "PickEvent" nearest "Pick_From" + "Shift" (0, -10000..10000 ms),
// into "Pick_To", on every trace whose source pick is above 0.
class Stream_SnapToEvent : public StreamItem {
public:
    Stream_SnapToEvent(const std::shared_ptr<StreamSharedData>& shared, const std::shared_ptr<DataStore>& options);
    std::shared_ptr<StreamItem> clone() override;
    std::vector<std::string> requiredColumns() override;
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override;
    // "Name: <Pick_To>" and "Shift: <Shift>".
    void parameterSummary(std::vector<std::string>& lines) override;
    void picksWritten(std::vector<std::string>& columns, std::vector<std::string>& descriptions) override;
};

}  // namespace Tarnwick
