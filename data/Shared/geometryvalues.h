#pragma once

#include <cstdint>
#include <string>

namespace Tarnwick {

class Table;

// What the position and ID columns of a shot or station table may hold, as
// the kinds of those columns declare it: a coordinate ("Easting",
// "Northing" and their "_Initial" copies) is finite and within
// kMaxCoordinate of 0, an elevation ("Elevation", "Elevation_Initial")
// finite and within kMaxElevation (the placeholders -9999 and -999999 lie
// inside both), and the table's ID column (its name + "ID") holds each ID
// once. Columns the table lacks are not asked for.
//
// Made over a table, it holds the first cell that breaks the rule, named
// with its column and row, and how many more rows of that column break it.
class GeometryValues {
public:
    static constexpr double kMaxCoordinate = 1.0e8;
    static constexpr double kMaxElevation = 1.0e7;

    explicit GeometryValues(const Table& table);

    bool whole() const { return m_fault.empty(); }
    // "column Easting row 17 holds nan, not a finite coordinate (and 2 more
    // rows)"; empty when the table keeps the rule.
    const std::string& fault() const { return m_fault; }

private:
    std::string m_fault;
};

}  // namespace Tarnwick
