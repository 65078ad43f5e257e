#pragma once

// A helper of the tests, never of the program.
#ifdef VELMORA_PROGRAM_SOURCE
#error "a test helper is included by a source of the program"
#endif

#include "data/Shared/array_velmora.h"

#include <memory>
#include <string>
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

// Common array headers (the fields after an array's cells) damaged as stored
// files show them, each with the one report its reader makes. Every one is at
// least as long as the smallest sound header, so that the readers around the
// array take it for a whole record and only the header check refuses it.
struct HeaderCorruption {
    const char* what;
    std::string hex;
    const char* report;
};

inline const std::vector<HeaderCorruption>& headerCorruptions()
{
    static const std::vector<HeaderCorruption> table = {
        {"version 1001", "E9 03 00 00  49 C7 0C 00 00 00 00 00  49 C7 0C 00 00 00 00 00  01 00 00 00  00 00 00 00",
         "Unrecognized version"},
        {"zeroed", "00 00 00 00  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00  00 00 00 00  00 00 00 00",
         "Unrecognized version"},
        {"name with a bad string magic",
         "E8 03 00 00  48 C7 0C 00 00 00 00 00  49 C7 0C 00 00 00 00 00  01 00 00 00  00 00 00 00", "Bad header"},
        {"text count beyond the bytes",
         "E8 03 00 00  49 C7 0C 00 00 00 00 00  49 C7 0C 00 00 00 00 00  01 00 00 00  05 00 00 00", "Bad header"},
    };
    return table;
}

}  // namespace Tarnwick::Test
