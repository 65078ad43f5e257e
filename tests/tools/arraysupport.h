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

// A 1-D double array holding the given values (length n even below the
// array's smallest allocation).
inline std::shared_ptr<Array_Double_1D> doubles(const std::vector<double>& v)
{
    auto a = std::make_shared<Array_Double_1D>(v.size());
    a->resize(v.size());
    for (size_t i = 0; i < v.size(); ++i) a->m_data[i] = v[i];
    return a;
}

// The cells of a 1-D double array.
inline std::vector<double> cells(const Array_Double_1D& a)
{
    return std::vector<double>(a.m_data, a.m_data + a.length);
}

}  // namespace Tarnwick::Test
