#pragma once

#include <memory>
#include <string>

namespace Tarnwick {

class Array_Float_1D;

// One statics solution of a merge: a statics column of one of its models,
// with one value per row of the model's shot table and one per row of its
// station table (ms). The merge keeps its solutions in a map by long name
// (kind word, "____", model name, "____", the column name without its
// "Statics_" prefix).
class Statics_Entry {
public:
    std::string m_name;
    std::string m_kind;
    std::string m_modelName;
    std::string m_modelPath;
    std::string m_columnName;
    std::shared_ptr<Array_Float_1D> m_shotStatics;
    std::shared_ptr<Array_Float_1D> m_stationStatics;
};

}  // namespace Tarnwick
