#pragma once

#include "data/Gather/stream.h"

#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

// Sorts the traces ascending by the double header ("Table", "Column");
// a gather without the header is unchanged.
class Stream_Sorter_SingleHeader : public StreamItem {
public:
    Stream_Sorter_SingleHeader(const std::shared_ptr<StreamSharedData>& shared,
                               const std::shared_ptr<DataStore>& options);
    std::shared_ptr<StreamItem> clone() override;
    std::vector<std::string> requiredColumns() override;
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override;
    void parameterSummary(std::vector<std::string>& lines) override;
};

// Sorts by two headers, each rounded to the nearest integer (halves away
// from zero): first key ascending, then second key ascending.
class Stream_Sorter_TwoHeader : public StreamItem {
public:
    Stream_Sorter_TwoHeader(const std::shared_ptr<StreamSharedData>& shared,
                            const std::shared_ptr<DataStore>& options);
    std::shared_ptr<StreamItem> clone() override;
    std::vector<std::string> requiredColumns() override;
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override;
    void parameterSummary(std::vector<std::string>& lines) override;
};

// Keeps, in order, the traces whose header lies in ["Minimum", "Maximum"].
class Stream_TraceSelector_Header : public StreamItem {
public:
    Stream_TraceSelector_Header(const std::shared_ptr<StreamSharedData>& shared,
                                const std::shared_ptr<DataStore>& options);
    std::shared_ptr<StreamItem> clone() override;
    std::vector<std::string> requiredColumns() override;
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override;
    void parameterSummary(std::vector<std::string>& lines) override;
};

}  // namespace Tarnwick
