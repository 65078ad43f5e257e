/*
 * Builds a table of column names once, on first use of the shared instance, by joining each key's
 * word to each number, and then answers lookups by key and number from that table.
 */
#include "data/DelayTime/delaytime_strings.h"

#include "data/Shared/errorreporter.h"
#include "data/Shared/utilities.h"

#include <iostream>

namespace Tarnwick {

namespace {
const char* kSource = "data/DelayTime/delaytime_strings";
}  // namespace

const DT_Strings& DT_Strings::instance()
{
    // A function-local static is constructed on the first call only, so the names are ready before
    // a caller can ask.
    static const DT_Strings strings;
    return strings;
}

DT_Strings::DT_Strings()
{
    m_words = {
        {0, "DelayTime"},      {1, "Velocity"},   {2, "Anisotropy_Percent"}, {3, "Anisotropy_Azimuth"},
        {4, "Elevation"},      {5, "Error"},      {6, "Count"},              {7, "SumW"},
        {8, "SumDT"},          {9, "SumV"},       {10, "SumErr"},            {11, "SumXV"},
        {12, "SumXX"},         {13, "SumX"},      {14, "Gradient"},          {18, "MinOffset"},
        {19, "MaxOffset"},     {20, "Anisotropy_Fold"}, {21, "Epsilon"},     {22, "Delta"},
    };
    // Keys without a word (15 to 17) still name "_0" to "_7".
    for (int32_t number = 0; number <= kMaxNumber; ++number)
        for (int32_t key = 0; key <= kLastKey; ++key)
            m_names[{key, number}] = format_c("%s_%d", m_words[key].c_str(), number);
}

// Key 1 with number 2 gives "Velocity_2". An unknown pair doesn't throw: the caller gets
// "BadColumn" as an ordinary name.
std::string DT_Strings::name(int32_t key, int32_t number) const
{
    const auto it = m_names.find({key, number});
    if (it != m_names.end()) return it->second;
    std::cout << "ERROR DT_Strings::name  " << key <<  << number << std::endl;
    VELMORA_REPORT("bad key");
    return "BadColumn";
}

}  // namespace Tarnwick
