#pragma once

#include "data/Job/job_base.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Tarnwick {

class JobOptions;
class Buffer;
class Program_Merge;

// Writes the geometry and up to three pick columns of every selected trace
// of one merge into a SEG-Y file of trace headers only: the 3200-byte EBCDIC
// text header (a banner, "Date created: ", then one layout line per field:
// table, column, type and 1-based byte, "%9s%24s%12s%8d"), the 400-byte
// binary header, then one 240-byte header per trace and no samples.
//
// Fields (4-byte big-endian): bytes 1 and 5 the header number from 1; shot
// Easting 73, Northing 77, Elevation 45, WaterDepth 61 (always 0), Depth 49,
// LineNumber 181, PointNumber 185, PointIndex 189; station Easting 81,
// Northing 85, Elevation 41, WaterDepth 65 (always 0), Depth 53, LineNumber
// 193, PointNumber 197, PointIndex 201 (integers truncated toward zero and
// held within int32); the picks "c1", "c2", "c3" (only values beginning with
// "Pick") as IBM floats at 213, 217, 221.
//
// Traces are selected by offset ["leMinOff", "leMaxOff"] and, with a merge
// polygon of 3 vertices or more, by "chk_poly_shot_inside",
// "chk_poly_station_inside" and "chk_poly_cmp_inside". Headers are gathered
// in slots of one buffer and appended whenever it is full.
//
// The file is made (replacing one that stands there) with the first trace
// headers. "ResultSuccess" once it is written; "Failed" with why, and no
// file, when the merge cannot be reached or gives nothing to export
// (mergejob_refuse_export: a damaged or empty table, a dataset that could
// not be opened), when no output is named and ("nothing to do") when no
// trace is selected; a write that fails removes the file.
class ExportSegyHeaders : public Job_Base {
public:
    // `slots`: the headers gathered before each append; `clock`: the time
    // text of the date line.
    explicit ExportSegyHeaders(int64_t slots = kSlots, std::function<std::string()> clock = {});
    ~ExportSegyHeaders() override;

    void run() override;
    std::string title() override { return "Export SEGY headers"; }

    // Writes the layout line for the 0-based byte offset at line n + 3 of the
    // text header; returns the offset.
    static int32_t prep(int32_t byteOffset, const std::string& table, const std::string& column,
                        const std::string& type, const std::shared_ptr<Buffer>& text, int32_t n);

    static constexpr const char* kClassName = "ExportSegyHeaders";
    // The options the job reads, with their ranges and defaults.
    static const JobOptions& declaredOptions();
    static constexpr int64_t kSlots = 2000000;
    static constexpr int32_t kHeaderBytes = 240;
    static constexpr const char* kBanner = "Velmora trace headers and picks - Marlowind";

    std::shared_ptr<Program_Merge> m_merge;
    // Of the last run: headers written and appends made.
    int64_t m_headers = 0;
    int64_t m_appends = 0;

private:
    int64_t m_slots;
    std::function<std::string()> m_clock;
};

}  // namespace Tarnwick
