#pragma once

// What the refraction models' SEG-Y exports (AANS and VNS) share: the
// output sampling, the rounding of header values, the grid corner file and
// text lines, the header maps and the ensemble of one lattice row.
#include "data/Shared/rootpath.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Gather;
class SegyDictionary;
class Table;

namespace ModelExports {

constexpr int32_t kInt32 = 1;
constexpr int32_t kInt16 = 2;
constexpr int32_t kMinSamples = 10;

// The spacing used: at least 1.
double spacing(double s);
// Samples from top down to bottom: the span in spacings rounded (plus one
// more with `withBottom`, so that the bottom is sampled too); at least 10,
// also for a negative or unusable span, and at most what a SEG-Y file holds.
int32_t sampleCount(double top, double bottom, double spacing, bool withBottom);
// The integer part of v + 0.5 (so -12.34 gives -11), held to the int32 range.
int32_t rounded(double v);

struct Corner {
    int32_t inl = 0;
    int32_t xl = 0;
    double x = 0.0;
    double y = 0.0;
};

// The side file path + "_gridcsv": one "%d,%d,%f,%f" line per corner. False
// when it cannot be written (what was written is removed).
bool cornerFile(const RootPath& path, const std::vector<Corner>& corners);
// "%10d%10d%15f%15f": inline, crossline, X, Y.
std::string cornerLine(const Corner& c);

// Table "Trace": "Datum_Intermediate" at byte 54 (with `withDatum`),
// "Inline" 188, "Crossline" 192, the two coordinates at 180 and 184,
// "TraceCode" 28 (2 bytes) and "Elevation" 36; values written as they stand.
std::shared_ptr<SegyDictionary> gridDictionary(const char* xName, const char* yName, bool withDatum = false);
// The given table's "LineNumber" 188, "PointNumber" 192, "PointIndex" 196,
// "Easting" 180, "Northing" 184, then ("Trace", "TraceCode") 28 (2 bytes)
// and the table's "Elevation" 36.
std::shared_ptr<SegyDictionary> locationDictionary(const std::string& table);

// One ensemble of a lattice export (one lattice row) with the slots of its
// headers; `withDatum` adds ("Trace", "Datum_Intermediate").
struct GridEnsemble {
    GridEnsemble(double spacing, int32_t samples, double top, const char* xName, const char* yName,
                 bool withDatum = false);
    // A trace with TraceCode 1, the numbers, R(X), R(Y), R(elevation) and,
    // with the datum slot, R(datum); a copy of the samples.
    void add(int32_t inl, int32_t xl, double x, double y, double elevation, const float* samples, int32_t n,
             double datum = 0.0);

    std::shared_ptr<Gather> gather;
    int32_t slotInline = -1;
    int32_t slotCrossline = -1;
    int32_t slotX = -1;
    int32_t slotY = -1;
    int32_t slotElevation = -1;
    int32_t slotCode = -1;
    int32_t slotDatum = -1;
};

// The SEG-Y file of one trace per row of a shot or station table, `n`
// samples `spacing` apart from `top` down: the text lines name `attribute`
// and the table, the headers are those of locationDictionary (columns the
// table lacks are added to it), ensembles of up to 1001 traces. `fill(x, y,
// samples)` gives a row's samples; where it returns false the row's trace
// holds zeros. The count of rows written with zeros.
int64_t locationsExport(const std::string& tableName, const std::shared_ptr<const Table>& table,
                        const std::string& attribute, const RootPath& path, double top, double spacing,
                        int32_t n, const std::function<bool(double x, double y, float* samples)>& fill);

}  // namespace ModelExports

}  // namespace Tarnwick
