#pragma once

#include "data/Shared/rootpath.h"

#include <memory>
#include <string>

namespace Tarnwick {

class Array_Float_1D;

// One statics column of one refraction model of a merge, with its values
// row by row of the model's shot and station tables
// (`Program_Merge::statics_entries_build`).
struct Statics_Entry {
    // Kind word, "____", model name, "____", the column name without its
    // "Statics_" (or "STATICS_").
    std::string m_longName;
    // "DT", "AANS" or "VNS".
    std::string m_kind;
    std::string m_modelName;
    RootPath m_modelPath;
    std::string m_columnName;
    std::shared_ptr<Array_Float_1D> m_shotValues;
    std::shared_ptr<Array_Float_1D> m_stationValues;
    // The first values of the two arrays.
    float* m_shotData = nullptr;
    float* m_stationData = nullptr;
};

}  // namespace Tarnwick
