// Output files of the stand-alone residual statics job: the bin grid, the
// statics tables, the pattern files and the stack volumes.

#include "data/Job/Residual/residualstatics_segy.h"

#include "data/Gather/gather.h"
#include "data/Seismic/partial3d.h"
#include "data/Seismic/segycmpmanager.h"
#include "data/Seismic/segydictionary.h"
#include "data/Seismic/segyexporter.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <cmath>
#include <cstring>
#include <iostream>

namespace Tarnwick {

namespace {

const char* kSource = "data/Job/Residual/residualstatics_segy";

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

}  // namespace

// Reports the path and sets a flag, without stopping the caller. The writers here go on to their
// next file after a failure, so one bad output does not cost the others, and nothing in these
// functions clears the flag again.
void ResidualStatics_Segy::output_failed(const std::string& path)
{
    VELMORA_REPORT("cannot write " + path);
    m_outputFailed = true;
}

// Writes the bin grid twice, in binary and as CSV; either can fail without holding back the other.
// Without a manager or a grid there is nothing to write, and the one failure reported names
// grid.data.
void ResidualStatics_Segy::save_grid()
{
    const std::shared_ptr<Grid3D> grid = CmpManager ? CmpManager->m_grid : nullptr;
    const RootPath folder = output_folder;
    const RootPath data = folder.child("grid.data");
    const RootPath csv = folder.child("grid.csv");
    if (!grid) {
        output_failed(data.text());
        return;
    }
    auto buffer = std::make_shared<Buffer>(10000);
    grid->save(buffer);
    if (!fs().buffer_save_file(data, buffer, true)) output_failed(data.text());
    // Saved whole: the earlier grid.csv stands until the new one is in.
    if (!grid->save_csv(csv)) output_failed(csv.text());
}

// Writes both pattern maps in the same layout of 32-bit integers: the number of patterns, then for
// each one two fixed numbers, its key, its pair count and the shot and station keys in turn. A
// file with one pattern of 3 pairs has 1 + 4 + 6 = 11 integers.
void ResidualStatics_Segy::save_patterns()
{
    const std::pair<const char*, const std::map<int32_t, std::shared_ptr<CMPRS_Pattern>>*> files[] = {
        {"shot.patterns", &ShotPatterns}, {"station.patterns", &StationPatterns}};
    const RootPath folder = output_folder;
    for (const auto& [name, patterns] : files) {
        auto buffer = std::make_shared<Buffer>(1000);
        buffer->m_position = 0;
        // Null patterns are in this count, so the loop must write a record for them too: the map's
        // key and a pair count of 0.
        buffer->putInt32(static_cast<int32_t>(patterns->size()));
        for (const auto& [key, p] : *patterns) {
            buffer->putInt32(353535);
            buffer->putInt32(1000);
            buffer->putInt32(p ? p->Key : key);
            // The shorter list sets the count, so both indexes below stay in range: 5 shot keys
            // and 4 station keys give 4 pairs.
            const size_t n = p ? std::min(p->ShotKeys.size(), p->StationKeys.size()) : 0;
            buffer->putInt32(static_cast<int32_t>(n));
            for (size_t i = 0; i < n; ++i) {
                buffer->putInt32(p->ShotKeys[i]);
                buffer->putInt32(p->StationKeys[i]);
            }
        }
        const RootPath path = folder.child(name);
        if (!fs().buffer_save_file(path, buffer, true)) output_failed(path.text());
    }
}

// The initial call writes station_initial.csv and shot_initial.csv. The final one writes
// final_station.csv and final_shot.csv, then station.txt and shot.txt. The CSV files come first
// because the text tables may add columns to the tables they print.
void ResidualStatics_Segy::statics_tables(bool initial)
{
    const RootPath folder = output_folder;
    const std::string suffix = initial ? "_initial.csv" : ".csv";
    const RootPath station = folder.child((initial ? "station" : "final_station") + suffix);
    const RootPath shot = folder.child((initial ? "shot" : "final_shot") + suffix);
    if (!station.valid() || !Table::exportCSV(StationTable, station)) output_failed(station.text());
    if (!shot.valid() || !Table::exportCSV(ShotTable, shot)) output_failed(shot.text());
    if (initial) return;
    // The returned bool can be dropped here, as the overload has already passed a failure to
    // output_failed.
    statics_tables(StationTable, folder.child("station.txt"));
    statics_tables(ShotTable, folder.child("shot.txt"));
}

// Prints a table as text in columns 16 characters wide, one line a row under a heading. It changes
// the table it is given: a column it needs and does not find is added.
bool ResidualStatics_Segy::statics_tables(const std::shared_ptr<Table>& table, const RootPath& path)
{
    if (!table) {
        output_failed(path.text());
        return false;
    }
    Table& t = *table;
    // The type counts only for a column that is added; one already there keeps its own.
    const auto column = [&t](const char* name, int32_t type) {
        return t.column_exists(name) ? t.column_index(name, -1) : t.column_add(name, type);
    };
    const int32_t line = column(Hdr::LineNumber, ColumnType::Int64);
    const int32_t point = column(Hdr::PointNumber, ColumnType::Int64);
    // A table without point indexes shows 0 there, never another column.
    const int32_t index = column("PointIndex", ColumnType::Int64);
    const int32_t east = column(Hdr::Easting, ColumnType::Int64);
    const int32_t north = column(Hdr::Northing, ColumnType::Int64);
    const int32_t ncor = column("Statics_NCOR", ColumnType::Int64);
    const int32_t pilot = column("Statics_Pilot", ColumnType::Int64);
    // Looked up or added in any run, but printed only when Synthetic is set.
    const int32_t actual = column("ActualStatic", ColumnType::Double);

    std::vector<std::string> lines;
    lines.reserve(static_cast<size_t>(t.row_count()) + 1);
    // The headings must keep the order and width of the row format below, with the ninth column
    // present under the same condition in both.
    lines.push_back(Synthetic ? format_c("%16s%16s%16s%16s%16s%16s%16s%16s%16s", "LineNumber", "PointNumber",
                                         "PointIndex", "Easting", "Northing", "Statics_NCOR", "Statics_Pilot",
                                         "Difference", "Actual")
                              : format_c("%16s%16s%16s%16s%16s%16s%16s%16s", "LineNumber", "PointNumber",
                                         "PointIndex", "Easting", "Northing", "Statics_NCOR", "Statics_Pilot",
                                         "Difference"));
    for (int64_t r = 0; r < t.row_count(); ++r) {
        const uint64_t u = static_cast<uint64_t>(r);
        const float n = static_cast<float>(t.getDouble(u, ncor));
        const float p = static_cast<float>(t.getDouble(u, pilot));
        // Positive where the NCOR static is the larger: 3.25 against 1.00 prints 2.25. It is the
        // difference of the values as floats, before rounding to two decimals.
        const float d = n - p;
        std::string s = format_c("%16d%16d%16d%16d%16d%16.2f%16.2f%16.2f", t.getInt32(u, line), t.getInt32(u, point),
                                 t.getInt32(u, index), t.getInt32(u, east), t.getInt32(u, north),
                                 static_cast<double>(n), static_cast<double>(p), static_cast<double>(d));
        if (Synthetic) s += format_c("%16.2f", static_cast<double>(static_cast<float>(t.getDouble(u, actual))));
        lines.push_back(std::move(s));
    }
    if (!fs().text_save(path, lines)) {
        output_failed(path.text());
        return false;
    }
    return true;
}

// Writes one SEG-Y file per kind of stack, along with the dictionary that describes their trace
// headers. A stack that is missing or cannot be opened is reported and the loop moves to the next.
void ResidualStatics_Segy::save_stacks(const RootPath& folder)
{
    auto dictionary = std::make_shared<SegyDictionary>();
    // The order matters: h[0] to h[4] below are filled from this list and then used by position,
    // so a moved entry would put its value under another header.
    const std::pair<const char*, int32_t> entries[] = {
        {Hdr::Inline, 180}, {Hdr::Crossline, 184}, {Hdr::CdpX, 188}, {Hdr::CdpY, 192}, {Hdr::Fold, 196}};
    for (const auto& [column, byte] : entries)
        dictionary->addEntry(Hdr::Trace, column, byte, SegyType::Int32, SegyType::Int32, 0, SegyConversion::None);
    const RootPath dictionaryPath = folder.child("dictionary_stack.segy_csv");
    if (!dictionaryPath.valid() || !dictionary->writeFile(dictionaryPath)) output_failed(dictionaryPath.text());

    const std::vector<std::string> text = {"Stack generated by Velmora residual statics application",
                                           format_c("Analysis time window: %f to %f", MinTime, MaxTime),
                                           format_c("Analysis offset range: %f to %f", MinOffset, MaxOffset)};
    const std::shared_ptr<Grid3D> grid = CmpManager ? CmpManager->m_grid : nullptr;
    const std::pair<int, const char*> stacks[] = {{rss_raw, "raw"},
                                                  {rss_xcorr_statics, "xcorr_statics"},
                                                  {rss_xcorr_all, "xcorr_all"},
                                                  {rss_pilot_statics, "pilot_statics"},
                                                  {rss_pilot_all, "pilot_all"}};
    const int32_t n = NumWindowSamples;
    for (const auto& [k, name] : stacks) {
        const RootPath file = folder.child(std::string("stack_") + name + ".sgy");
        const std::string path = file.text();
        // The size is tested before the index is used, so a Stacks list shorter than the kinds
        // named above counts as a failed output and is not read past its end.
        if (!file.valid() || k >= static_cast<int>(Stacks.size()) || !Stacks[static_cast<size_t>(k)]) {
            output_failed(path);
            continue;
        }
        SegyExporter exporter(dictionary, file, n, AnalysisSampleInterval, text);
        if (!exporter.isOpen()) {
            output_failed(path);
            continue;
        }
        auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, n);
        int32_t h[5];
        for (int c = 0; c < 5; ++c) h[c] = g->headerIndexAdd(Hdr::Trace, entries[c].first, SegyType::Int32);
        Partial3D_Float& stack = *Stacks[static_cast<size_t>(k)];
        // Counts the traces written, not the bins. Bins without a trace are skipped, so the
        // indexes stay dense, and the traces run crossline by crossline within an inline.
        int32_t count = 0;
        for (int32_t x = 0; x < NumBinX; ++x)
            for (int32_t y = 0; y < NumBinY; ++y) {
                const float* samples = stack.trace_if_present(x, y);
                if (!samples) continue;
                // The loops count from 0 within the stack, while headers and grid take survey
                // numbers: with MinBinX 100, x 3 is inline 103.
                const int64_t inl = MinBinX + x, xl = MinBinY + y;
                auto t = g->getTrace(count++, true);
                t->setHeaderInt64(h[0], inl);
                t->setHeaderInt64(h[1], xl);
                // Without a grid both coordinates are written as 0 and the stack is still saved.
                t->setHeaderInt64(h[2], grid ? static_cast<int64_t>(grid->cdpX(inl, xl)) : 0);
                t->setHeaderInt64(h[3], grid ? static_cast<int64_t>(grid->cdpY(inl, xl)) : 0);
                // The fold comes from the first count grid, by position within the stack and not
                // by survey number, so all the stacks show the same fold for a bin. It is 0 when
                // there are no counts.
                t->setHeaderInt64(h[4], BinCounts.empty() ? 0 : BinCounts[0]->get(x, y));
                t->setSamples(n, samples, true);
            }
        exporter.appendEnsemble(g, false);
        std::cout << "ResidualStatics_Segy::save_stacks " << path << std::endl;
    }
}

}  // namespace Tarnwick
