#pragma once

#include "data/Gather/stream.h"

#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

// The mean of the "m_listWidget" pick columns (values above 1 ms) into the
// "Pick" column, their standard deviation into ("Trace",
// "StandardDeviation"); -9999 where they disagree by "m_leMaxStdDev" or
// more. PickModified is left alone, so in a parallel flow only traces an
// earlier item flagged reach the batch collector.
class Stream_PickAverage : public StreamItem {
public:
    Stream_PickAverage(const std::shared_ptr<StreamSharedData>& shared, const std::shared_ptr<DataStore>& options);
    std::shared_ptr<StreamItem> clone() override;
    std::vector<std::string> requiredColumns() override;
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override;
    void picksWritten(std::vector<std::string>& columns, std::vector<std::string>& descriptions) override;
};

// Writes "Value" into the "Pick_Name" column of the traces the offset and
// polygon selection keeps (the options' "Polygon", else the merge polygon).
// Built by its editor panel only. Like Stream_PickAverage it flags nothing.
class Stream_PickerSetValue : public StreamItem {
public:
    Stream_PickerSetValue(const std::shared_ptr<StreamSharedData>& shared,
                          const std::shared_ptr<DataStore>& options);
    std::shared_ptr<StreamItem> clone() override;
    std::vector<std::string> requiredColumns() override;
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override;
    void parameterSummary(std::vector<std::string>& lines) override;
    void picksWritten(std::vector<std::string>& columns, std::vector<std::string>& descriptions) override;
};

// First-arrival times through a velocity V0 + k (z0 - z) into the "Pick"
// column, every trace flagged PickModified.
class Stream_V0_Plus_KZ : public StreamItem {
public:
    Stream_V0_Plus_KZ(const std::shared_ptr<StreamSharedData>& shared, const std::shared_ptr<DataStore>& options);
    std::shared_ptr<StreamItem> clone() override;
    std::vector<std::string> requiredColumns() override;
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override;
    void picksWritten(std::vector<std::string>& columns, std::vector<std::string>& descriptions) override;
};

}  // namespace Tarnwick
