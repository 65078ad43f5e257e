#pragma once

#include "data/Shared/array_velmora.h"

#include <memory>
#include <vector>

namespace Tarnwick::Test {

// A 1-D float array holding the given values.
inline std::shared_ptr<Array_Float_1D> floats(std::vector<float> v)
{
    auto a = std::make_shared<Array_Float_1D>(v.size());
    a->set_data(v.size(), v.data(), true);
    return a;
}

// The cells of a 1-D float array.
inline std::vector<float> cells(const Array_Float_1D& a)
{
    return std::vector<float>(a.m_data, a.m_data + a.length);
}

}  // namespace Tarnwick::Test
