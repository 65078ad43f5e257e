#pragma once

#include "data/Gather/stream.h"

#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

// The items that judge picks made earlier (by an item, a job or the user).
// A removed pick is -9999 with the trace's PickModified flag set.

// Writes the STA/LTA ratio at each pick of "m_comboName" ("Pick_User") into
// ("Trace", "m_leHeaderName") ("STA_LTA"): the mean absolute amplitude of the
// "m_leWindowSTA" (50, 10..500) ms ending at the pick sample over that of
// the "m_leWindowLTA" (200, STA + 10..5000) ms. With "m_chkKill" a pick whose
// ratio is below "m_sliderCutoff" (2, 0..5) is removed. A pick not later
// than the long window is always removed (the ratio stays 0). Sets neither
// the wrote-picks flag nor the context's written columns; a parallel flow
// collects its changes.
class Stream_PickerQC : public StreamItem {
public:
    Stream_PickerQC(const std::shared_ptr<StreamSharedData>& shared, const std::shared_ptr<DataStore>& options);
    std::shared_ptr<StreamItem> clone() override;
    std::vector<std::string> requiredColumns() override;
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override;
};

// Removes the picks of "Pick" ("Pick_NearestTime") farther than "Radius"
// (50, 0..10000) ms from the time "Shift" (0, -1000..1000) after each
// trace's time shift; a missing pick normally lies outside and is flagged
// again.
class Stream_KillOutlier : public StreamItem {
public:
    Stream_KillOutlier(const std::shared_ptr<StreamSharedData>& shared, const std::shared_ptr<DataStore>& options);
    std::shared_ptr<StreamItem> clone() override;
    std::vector<std::string> requiredColumns() override;
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override;
    // "Name: <Pick>" and "Shift: <Shift>".
    void parameterSummary(std::vector<std::string>& lines) override;
    void picksWritten(std::vector<std::string>& columns, std::vector<std::string>& descriptions) override;
};

// On gathers that carry Trace.Offset and a moveout trend (Trace.Trend_Velocity
// and Trace.Trend_Time): flags every trace, optionally removes picks farther
// than "m_leOutlierKillDT" from the time zero, then repairs the picks of
// "Pick" ("Pick_Threshhold") that differ from both second neighbours by more
// than "m_leOutlierDT" (15, 5..200) ms, "m_leOutlierLoops" (1, 1..10) times.
class Stream_OutlierFix : public StreamItem {
public:
    Stream_OutlierFix(const std::shared_ptr<StreamSharedData>& shared, const std::shared_ptr<DataStore>& options);
    std::shared_ptr<StreamItem> clone() override;
    std::vector<std::string> requiredColumns() override;
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override;
    // "Name: <Pick>" and "Limit: <m_leOutlierDT>".
    void parameterSummary(std::vector<std::string>& lines) override;
    void picksWritten(std::vector<std::string>& columns, std::vector<std::string>& descriptions) override;
};

}  // namespace Tarnwick
