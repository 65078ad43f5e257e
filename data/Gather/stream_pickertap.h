#pragma once

#include "data/Gather/stream.h"

#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

// The threshold auto picker: on every pickable trace the first peak (or
// trough) reaching "Threshhold" percent (50, 1..99) of the trace's largest
// one, written to the "Pick" column ("Pick_Threshhold") with PickModified;
// then, each when switched on and always in this order, outlier repair
// ("m_chkOutliers"), removal of picks far from the time zero
// ("m_chkKillOutliers"), the apparent-velocity fan ("m_chkVelFan") and the
// STA/LTA test ("m_chkSTALTA"). A switched-off step reads none of its keys.
// A gather already cut to a time window (Trace.TimeWindow_TimeShift) is
// returned untouched.
class Stream_PickerTAP : public StreamItem {
public:
    Stream_PickerTAP(const std::shared_ptr<StreamSharedData>& shared, const std::shared_ptr<DataStore>& options);
    ~Stream_PickerTAP() override;
    std::shared_ptr<StreamItem> clone() override;
    std::vector<std::string> requiredColumns() override;
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override;
    // "Name: <column>" and "Threshold: <percent>".
    void parameterSummary(std::vector<std::string>& lines) override;
    void picksWritten(std::vector<std::string>& columns, std::vector<std::string>& descriptions) override;
};

}  // namespace Tarnwick
