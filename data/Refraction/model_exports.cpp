/*
 * Turns lattice rows and table rows into SEG-Y traces. The dictionaries set the byte at which each
 * header value is written, and the gathers carry the values under the same table and column names,
 * so a header added on one side needs its partner on the other. A lattice export fills a
 * GridEnsemble trace by trace, while locationsExport runs the whole way itself, from table row
 * through fill to the writer. Positions and elevations pass through rounded because their header
 * slots are 32-bit integers.
 */
#include "data/Refraction/model_exports.h"

#include "data/Gather/gather.h"
#include "data/Seismic/segydictionary.h"
#include "data/Seismic/segyexporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace Tarnwick::ModelExports {

double spacing(double s) { return s >= 1.0 ? s : 1.0; }

// The cast drops the fraction, so the added 0.5 does the rounding. From 500 down to 0 at spacing
// 20 the span is 25 steps: 25.5 gives 25 samples, and with the bottom 26.5 gives 26.
int32_t sampleCount(double top, double bottom, double spacing, bool withBottom)
{
    const double v = (top - bottom) / spacing + (withBottom ? 1.5 : 0.5);
    // A spacing of 0 makes v infinite or NaN, and both end here with the minimum. The limits are
    // tested on the double because casting a value outside the int32 range is undefined.
    if (!std::isfinite(v) || v < kMinSamples) return kMinSamples;
    if (v > SegyExporter::kMaxSamples) return SegyExporter::kMaxSamples;
    return static_cast<int32_t>(v);
}

int32_t rounded(double v)
{
    const double r = std::trunc(v + 0.5);
    // The negated comparison is also true for NaN, which therefore comes out as the smallest int32
    // and never reaches the cast.
    if (!(r > -2147483648.0)) return std::numeric_limits<int32_t>::min();
    if (!(r < 2147483647.0)) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(r);
}

bool cornerFile(const RootPath& path, const std::vector<Corner>& corners)
{
    std::vector<std::string> lines;
    for (const auto& c : corners) lines.push_back(format_c("%d,%d,%f,%f", c.inl, c.xl, c.x, c.y));
    return VelmoraFileSystem::instance().text_save(path.suffixed("_gridcsv"), lines);
}

// The widths are minimums, 50 characters in all. With six decimals a coordinate has room for eight
// characters before the point; a longer one pushes the rest of the line to the right.
std::string cornerLine(const Corner& c) { return format_c("%10d%10d%15f%15f", c.inl, c.xl, c.x, c.y); }

// The four-byte values at 180, 184, 188 and 192 lie end to end, so moving one makes it overlap a
// neighbour. xName and yName must be those given to the GridEnsemble whose traces are written.
std::shared_ptr<SegyDictionary> gridDictionary(const char* xName, const char* yName, bool withDatum)
{
    auto d = std::make_shared<SegyDictionary>();
    if (withDatum) d->addEntry(Hdr::Trace, Hdr::Datum_Intermediate, 54, kInt32, kInt32, 1, 0);
    d->addEntry(Hdr::Trace, "Inline", 188, kInt32, kInt32, 1, 0);
    d->addEntry(Hdr::Trace, "Crossline", 192, kInt32, kInt32, 1, 0);
    d->addEntry(Hdr::Trace, xName, 180, kInt32, kInt32, 1, 0);
    d->addEntry(Hdr::Trace, yName, 184, kInt32, kInt32, 1, 0);
    d->addEntry(Hdr::Trace, Hdr::TraceCode, 28, kInt16, kInt16, 1, 0);
    d->addEntry(Hdr::Trace, Hdr::Elevation, 36, kInt32, kInt32, 1, 0);
    return d;
}

// All entries but TraceCode stand under the given table's name, just as locationsExport adds its
// headers; the two lists must stay in step.
std::shared_ptr<SegyDictionary> locationDictionary(const std::string& table)
{
    auto d = std::make_shared<SegyDictionary>();
    d->addEntry(table, Hdr::LineNumber, 188, kInt32, kInt32, 1, 0);
    d->addEntry(table, Hdr::PointNumber, 192, kInt32, kInt32, 1, 0);
    d->addEntry(table, Hdr::PointIndex, 196, kInt32, kInt32, 1, 0);
    d->addEntry(table, Hdr::Easting, 180, kInt32, kInt32, 1, 0);
    d->addEntry(table, Hdr::Northing, 184, kInt32, kInt32, 1, 0);
    d->addEntry(Hdr::Trace, Hdr::TraceCode, 28, kInt16, kInt16, 1, 0);
    d->addEntry(table, Hdr::Elevation, 36, kInt32, kInt32, 1, 0);
    return d;
}

// Every slot is a 32-bit integer, TraceCode too, though the dictionary writes that one in two
// bytes. Without a datum slotDatum stays -1, and add tests for that.
GridEnsemble::GridEnsemble(double spacing, int32_t samples, double top, const char* xName, const char* yName,
                           bool withDatum)
{
    gather = std::make_shared<Gather>(nullptr, nullptr, static_cast<float>(top), static_cast<float>(spacing),
                                      samples);
    if (withDatum) slotDatum = gather->headerIndexAdd(Hdr::Trace, Hdr::Datum_Intermediate, kInt32);
    slotInline = gather->headerIndexAdd(Hdr::Trace, "Inline", kInt32);
    slotCrossline = gather->headerIndexAdd(Hdr::Trace, "Crossline", kInt32);
    slotX = gather->headerIndexAdd(Hdr::Trace, xName, kInt32);
    slotY = gather->headerIndexAdd(Hdr::Trace, yName, kInt32);
    slotElevation = gather->headerIndexAdd(Hdr::Trace, Hdr::Elevation, kInt32);
    slotCode = gather->headerIndexAdd(Hdr::Trace, Hdr::TraceCode, kInt32);
}

// Traces pile up in gather; the caller writes them out and clears them between rows. A datum
// passed to an ensemble built without its slot is ignored.
void GridEnsemble::add(int32_t inl, int32_t xl, double x, double y, double elevation, const float* samples,
                       int32_t n, double datum)
{
    auto t = gather->newTrace();
    t->setHeader(slotCode, 1);
    t->setHeader(slotInline, inl);
    t->setHeader(slotCrossline, xl);
    t->setHeader(slotX, rounded(x));
    t->setHeader(slotY, rounded(y));
    t->setHeader(slotElevation, rounded(elevation));
    if (slotDatum >= 0) t->setHeader(slotDatum, rounded(datum));
    t->setSamples(n, samples, true);
}

int64_t locationsExport(const std::string& tableName, const std::shared_ptr<const Table>& table,
                        const std::string& attribute, const RootPath& path, double top, double spacing,
                        int32_t n, const std::function<bool(double x, double y, float* samples)>& fill)
{
    const std::vector<std::string> lines = {
        format_c("Export %s at %s locations", attribute.c_str(), tableName.c_str()),
        "",
        format_c("Surface elevation %f (ft/m)", top),
        format_c("Output sample spacing %f (ft/m)", spacing),
        format_c("Output sample count %d", n),
        "",
    };
    SegyExporter writer(locationDictionary(tableName), path, n, static_cast<float>(spacing), lines);

    // An existing column is used whatever its type; a missing one is added.
    const int32_t cX = table->column_grown(Hdr::Easting, ColumnType::Double);
    const int32_t cY = table->column_grown(Hdr::Northing, ColumnType::Double);
    const int32_t cZ = table->column_grown(Hdr::Elevation, ColumnType::Double);
    const int32_t cLine = table->column_grown(Hdr::LineNumber, ColumnType::Int64);
    const int32_t cPoint = table->column_grown(Hdr::PointNumber, ColumnType::Int64);
    const int32_t cIndex = table->column_grown(Hdr::PointIndex, ColumnType::Int64);

    auto gather = std::make_shared<Gather>(nullptr, nullptr, static_cast<float>(top), static_cast<float>(spacing), n);
    const int32_t hIndex = gather->headerIndexAdd(tableName, Hdr::PointIndex, kInt32);
    const int32_t hLine = gather->headerIndexAdd(tableName, Hdr::LineNumber, kInt32);
    const int32_t hPoint = gather->headerIndexAdd(tableName, Hdr::PointNumber, kInt32);
    const int32_t hX = gather->headerIndexAdd(tableName, Hdr::Easting, kInt32);
    const int32_t hY = gather->headerIndexAdd(tableName, Hdr::Northing, kInt32);
    const int32_t hZ = gather->headerIndexAdd(tableName, Hdr::Elevation, kInt32);
    const int32_t hCode = gather->headerIndexAdd(Hdr::Trace, Hdr::TraceCode, kInt32);
    // A negative n would become a huge size in the cast, so it is held to 0.
    std::vector<float> samples(static_cast<size_t>(std::max(0, n)));
    int64_t zeroRows = 0;
    for (int64_t row = 0; row < static_cast<int64_t>(table->row_count()); ++row) {
        const auto r = static_cast<uint64_t>(row);
        const double x = table->getDouble(r, cX);
        const double y = table->getDouble(r, cY);
        const double z = table->getDouble(r, cZ);
        // One sample buffer serves all rows, so after a refused fill it may still hold the
        // previous row's values or half-written ones; the zeros keep them out of this trace.
        if (!fill(x, y, samples.data())) {
            std::fill(samples.begin(), samples.end(), 0.0f);
            ++zeroRows;
        }
        auto t = gather->newTrace();
        t->setHeader(hCode, 1);
        t->setHeader(hIndex, table->getInt32(r, cIndex));
        t->setHeader(hLine, table->getInt32(r, cLine));
        t->setHeader(hPoint, table->getInt32(r, cPoint));
        t->setHeader(hX, rounded(x));
        t->setHeader(hY, rounded(y));
        t->setHeader(hZ, rounded(z));
        t->setSamples(n, samples.data(), true);
        // Writing in batches bounds the memory held. The test follows the adding, so a batch goes
        // out at 1001 traces: 2500 rows give 1001, 1001 and 498. The header slots found above stay
        // in use after the clearing.
        if (gather->traceCount() > 1000) {
            writer.appendEnsemble(gather, false);
            gather->clearTraces();
        }
    }
    // Writes the last, partly filled batch; an empty table, or a row count that is a multiple of
    // 1001, leaves nothing to write.
    if (gather->traceCount() > 0) writer.appendEnsemble(gather, false);
    return zeroRows;
}

}  // namespace Tarnwick::ModelExports
