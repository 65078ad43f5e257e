#pragma once

#include "data/Shared/rootpath.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Array_Bool_1D;
class Array_Double_1D;
class Table;

// One header line of a LAS file: "MNEM.UNITS DATA : DESCRIPTION".
class WellLogParameter {
public:
    explicit WellLogParameter(const std::string& line);

    bool Valid = false;
    std::string Line;
    std::string Key;
    std::string Units;
    std::string Data;
    // The text after the last colon, not trimmed.
    std::string Description;
};

// One block of a LAS file, from its "~" line to the next one.
class WellLogSection {
public:
    WellLogSection() = default;

    // Keeps a non-empty line; outside the data block, a valid header line
    // also becomes a parameter (a later line of one key replaces the earlier
    // one in the map).
    void addLine(const std::string& line);
    // The parameters as a text table "Key", "Units", "Description", "Value".
    std::shared_ptr<Table> parametersTable(const std::string& tableName) const;

    std::vector<std::string> Lines;
    std::vector<std::string> TrimmedLines;
    std::string Key;
    bool IsData = false;
    std::vector<std::shared_ptr<WellLogParameter>> Parameters;
    std::map<std::string, std::shared_ptr<WellLogParameter>> ParameterMap;
};

// One logged curve: a value per data row, -9999 and not present where the
// row gave none.
class WellLogCurve {
public:
    WellLogCurve(int32_t rows, const std::string& name, const std::string& units, const std::string& data,
                 const std::string& description);

    std::string Name;
    std::string Units;
    std::string Data;
    std::string Description;
    std::shared_ptr<Array_Double_1D> Values;
    std::shared_ptr<Array_Bool_1D> Present;
};

// One LAS 2.0 file (unwrapped data) in memory. `Valid` after a read tells
// whether the "~V", "~W", "~C" and "~A" sections were all found. Only reads.
class WellLogParser {
public:
    WellLogParser();

    void setFileName(const RootPath& file);
    void extractInfo();
    bool curves_generate();

    bool hasSection(const std::string& key) const;
    // The first section of that key; "Key not found" and null without one.
    std::shared_ptr<WellLogSection> section(const std::string& key) const;
    std::shared_ptr<WellLogParameter> parameter(const std::string& key) const;
    std::string parameterData(const std::string& key, const std::string& fallback) const;
    bool hasCurve(const std::string& name) const;
    std::shared_ptr<WellLogCurve> curve(const std::string& name) const;

    // "Curves" ("Name", "Units", "Data", "Description") and "ParameterList"
    // ("Key", "Units", "Data", "Description"); without columns unless the
    // file is valid, has data rows and has curves (parameters).
    std::shared_ptr<Table> curvesTable() const;
    std::shared_ptr<Table> parametersTable() const;

    bool Verbose = false;
    bool Valid = false;
    std::string FileName;
    std::vector<std::string> RawLines;
    std::vector<std::string> TrimmedLines;
    std::vector<std::shared_ptr<WellLogSection>> Sections;
    std::vector<std::shared_ptr<WellLogParameter>> Parameters;
    double Depth_Start = -999.25;
    double Depth_Stop = -999.25;
    double Depth_Step = -999.25;
    double WellX = -999.25;
    double WellY = -999.25;
    double Ekb = 0.0;
    std::string API;
    std::string UWI;
    std::string Date;
    std::string Label;
    std::string NullText;
    double NullValue = -999.25;
    int32_t Length = 0;
    std::vector<std::shared_ptr<WellLogCurve>> Curves;
    std::string CurveNames;

private:
    void read(const RootPath& file);
};

}  // namespace Tarnwick
