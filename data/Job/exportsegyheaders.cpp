/*
 * Writes the trace headers of a merge, without samples, as a SEG-Y file: a text header, a binary
 * header, then one header per selected trace. run() checks the merge and the output name first,
 * builds the two file headers in memory, then walks the connections one by one and fills a block
 * of header slots. A full block is appended to a pending file, and the first append also creates
 * that file with its two file headers. The pending file takes the output name only at the commit,
 * after the last block has gone out. The field table, geometryValues() and the text layout share
 * one order and must change together.
 */
#include "data/Job/exportsegyheaders.h"

#include "data/Job/Import/mergejobstart.h"
#include "data/Job/Import/tomoinversion_tables.h"
#include "data/Job/executeflow.h"
#include "data/Job/joboptions.h"
#include "data/ProgramLogic/program_connection.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/iterator_disktablewithmergegeometry.h"
#include "data/Shared/pendingfile.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>

namespace Tarnwick {

namespace {

// The text header is 40 lines of 80 characters, 40 * 80 = 3200 bytes, with no line breaks between
// them.
constexpr int32_t kTextBytes = 3200;
constexpr int32_t kBinaryBytes = 400;
constexpr int32_t kLineBytes = 80;
constexpr int32_t kFirstLayoutLine = 3;

// Stores the most significant byte first, as SEG-Y requires, whatever the byte order of the
// machine. 1000 is 0x000003E8 and becomes 00 00 03 E8. The cast to unsigned makes the shifts well
// defined for negative values.
void putBE32(uint8_t* p, int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
// Keeps only the low 16 bits, so the caller must pass a value that fits. 4000 is 0x0FA0 and
// becomes 0F A0.
void putBE16(uint8_t* p, int32_t value)
{
    const auto v = static_cast<uint16_t>(value);
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

// Truncated toward zero and held within int32 (not-a-number gives 0).
int32_t toInt32(double value)
{
    // Not-a-number is the one value that differs from itself. It has to leave here, because both
    // range tests below are false for it and the cast would be undefined.
    if (!(value == value)) return 0;
    const double t = std::trunc(value);
    // Casting a double outside the int32 range is undefined in C++, so the ends are tested first.
    // 3e9 gives 2147483647, while -12.7 passes both tests and gives -12.
    if (t >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (t <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(t);
}

// One 4-byte integer field of the trace header. The same entry gives the line in the text header
// and the place where the value is stored, so the two cannot drift apart.
struct Field {
    // True puts the field under the shot table in the layout text, false under the station table.
    bool shot;
    const char* column;
    int32_t byte;  // 0-based
};
// In the order of the layout lines.
constexpr Field kFields[] = {
    {true, "Easting", 72},      {true, "Northing", 76},     {true, "Elevation", 44},   {true, "WaterDepth", 60},
    {true, "Depth", 48},        {true, "LineNumber", 180},  {true, "PointNumber", 184}, {true, "PointIndex", 188},
    {false, "Easting", 80},     {false, "Northing", 84},    {false, "Elevation", 40},  {false, "WaterDepth", 64},
    {false, "Depth", 52},       {false, "LineNumber", 192}, {false, "PointNumber", 196}, {false, "PointIndex", 200},
};
// Offsets of the picks c1, c2 and c3, also 0-based. They start after the last geometry field,
// which ends at 200 + 4 = 204, and lie 4 bytes apart, the size of one IBM float.
constexpr int32_t kPickBytes[3] = {212, 216, 220};

// The sixteen geometry fields of the current trace, in kFields order.
void geometryValues(const Iterator_DiskTableWithMergeGeometry& it, int32_t* out)
{
    // The index into out is the index into kFields, and nothing checks the match. Adding or moving
    // a field means changing both, as well as the size 16 used by the caller. Coordinates lose
    // their fraction here, so 1234.9 is stored as 1234.
    out[0] = toInt32(it.m_shotEasting);
    out[1] = toInt32(it.m_shotNorthing);
    out[2] = toInt32(it.m_shotElevation);
    out[3] = 0;
    out[4] = toInt32(it.m_shotDepth);
    out[5] = it.m_shotLineNumber;
    out[6] = it.m_shotPointNumber;
    out[7] = it.m_shotPointIndex;
    out[8] = toInt32(it.m_stationEasting);
    out[9] = toInt32(it.m_stationNorthing);
    out[10] = toInt32(it.m_stationElevation);
    out[11] = 0;
    out[12] = toInt32(it.m_stationDepth);
    out[13] = it.m_stationLineNumber;
    out[14] = it.m_stationPointNumber;
    out[15] = it.m_stationPointIndex;
}

}  // namespace

const JobOptions& ExportSegyHeaders::declaredOptions()
{
    static const JobOptions options{
        // The output file.
        JobOption::path("fsout", true).writtenAt(),
        JobOption::number("leMinOff", 0.0, 0.0, 10000000.0),
        JobOption::number("leMaxOff", 20000.0, 0.0, 10000000.0),
        JobOption::flag("chk_poly_shot_inside", false),
        JobOption::flag("chk_poly_station_inside", false),
        JobOption::flag("chk_poly_cmp_inside", false),
        // The pick columns written into the trace headers (a column whose
        // name starts with "Pick"; another text writes none).
        JobOption::name("c1", false),
        JobOption::name("c2", false),
        JobOption::name("c3", false),
    };
    return options;
}

// At least one slot is kept, because run() uses m_slots as the upper bound of a clamp whose lower
// bound is 1. The clock supplies the date text in the header, so a caller can pass one that
// returns a fixed text.
ExportSegyHeaders::ExportSegyHeaders(int64_t slots, std::function<std::string()> clock)
    : m_slots(std::max<int64_t>(slots, 1)), m_clock(std::move(clock))
{
    if (!m_clock) m_clock = [] { return time_now_string(); };
}

ExportSegyHeaders::~ExportSegyHeaders() = default;

// Describes one header field in the text header and on the console, and returns the offset
// unchanged. n is the layout line counted from 0. With a null text only the console line is
// written.
int32_t ExportSegyHeaders::prep(int32_t byteOffset, const std::string& table, const std::string& column,
                                const std::string& type, const std::shared_ptr<Buffer>& text, int32_t n)
{
    char line[256];
    // Readers of SEG-Y layouts count bytes from 1, hence the + 1: the shot easting at offset 72 is
    // listed as byte 73. The widths add up to 9 + 24 + 12 + 8 = 53 characters, but they are
    // minimums and a long column name makes the line longer.
    std::snprintf(line, sizeof(line), "%9s%24s%12s%8d", table.c_str(), column.c_str(), type.c_str(),
                  byteOffset + 1);
    std::string s(line);
    // Cutting at 80 characters keeps a long name from running into the following layout line.
    if (s.size() > static_cast<size_t>(kLineBytes)) s.resize(kLineBytes);
    if (text) text->putTextAt(static_cast<uint64_t>((n + kFirstLayoutLine) * kLineBytes), s);
    std::cout << "ExportSegyHeaders::prep " << byteOffset << " " << table << " " << column << " " << type << " "
              << n << std::endl;
    return byteOffset;
}

void ExportSegyHeaders::run()
{
    const JobRecord o = record(declaredOptions());
    setJobName("Export SEGY headers");
    // Both counters must start at 0 for each run: m_headers numbers the traces, and m_appends == 0
    // is what makes appendHeaders create the file.
    m_headers = 0;
    m_appends = 0;

    const std::string mergeName = o.merge();
    const std::string root = o.root();
    std::string reason;
    // An empty merge name or root ends the test before flow_merge_usable() can set a reason, so
    // the message below falls back to its own text.
    if (mergeName.empty() || root.empty() || !flow_merge_usable(mergeName, root, reason)) {
        result_failed("ExportSegyHeaders::run() " +
                      (reason.empty() ? std::string("no merge or data root") : reason) + "; nothing written");
        return;
    }
    m_merge = std::make_shared<Program_Merge>(mergeName, VelmoraAppData::data_root(root), false, -9999);
    if (!m_merge->valid()) {
        result_failed("ExportSegyHeaders::run() the merge could not be opened; nothing written");
        return;
    }
    if (!flow_merge_parts_usable(*m_merge, Program_Merge::Parts_TablesAndDatasets, reason)) {
        result_failed("ExportSegyHeaders::run() " + reason);
        return;
    }
    // A merge without datasets would give a file of the two file headers
    // and no trace.
    if (mergejob_refuse_export(*this, "ExportSegyHeaders::run()", *m_merge)) return;

    const std::shared_ptr<Polygon> polygon = m_merge->polygon();
    // A polygon needs three points to enclose an area. With fewer, or with none, the three polygon
    // options have no effect and the traces are selected by offset alone.
    const bool polygonUsable = polygon && polygon->pointCount() >= 3;
    const bool polyShot = polygonUsable && o.flag("chk_poly_shot_inside");
    const bool polyStation = polygonUsable && o.flag("chk_poly_station_inside");
    const bool polyCmp = polygonUsable && o.flag("chk_poly_cmp_inside");
    // The output is named by the record, never made up.
    const std::string fsout = o.text("fsout");
    const double minOffset = o.number("leMinOff");
    const double maxOffset = o.number("leMaxOff");
    std::string picks[3];
    bool taking[3];
    const char* pickKeys[3] = {"c1", "c2", "c3"};
    for (int k = 0; k < 3; ++k) {
        picks[k] = o.text(pickKeys[k]);
        // The match is case-sensitive and looks only at the first four characters, so "PickA" is
        // taken and "pickA" is not.
        taking[k] = picks[k].size() >= 4 && picks[k].compare(0, 4, "Pick") == 0;
    }
    const std::shared_ptr<DataStore> description = m_merge->dataStore();
    const int64_t traceCount = description ? description->value_get_int64("TraceCount", 0) : 0;

    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    if (fsout.empty()) {
        result_failed("ExportSegyHeaders::run() no output file; nothing written");
        return;
    }
    // Written aside and put at its name only once whole: a failed or killed
    // run leaves the file that stood there as it was, and a link, FIFO,
    // device or folder at the name is refused before any work, and left as
    // it is.
    PendingFile pending(VelmoraAppData::root_path_of(fsout));
    if (!pending_accepted(pending, "ExportSegyHeaders::run()")) return;
    const RootPath& output = pending.path();

    // Text header.
    auto text = std::make_shared<Buffer>(kTextBytes);
    text->fill(0);
    text->putTextAt(0, kBanner);
    text->putTextAt(kLineBytes, "Date created: " + m_clock());
    int32_t n = 0;
    for (const Field& f : kFields) prep(f.byte, f.shot ? Hdr::Shot : Hdr::Station, f.column, "4I", text, n++);
    for (int k = 0; k < 3; ++k)
        if (taking[k]) prep(kPickBytes[k], Hdr::Trace, picks[k], "IBM", text, n++);
    // The conversion covers the whole buffer, so it must come after the last text is put in.
    text->asciiToEbcdic();

    // Binary header.
    auto binary = std::make_shared<Buffer>(kBinaryBytes);
    binary->fill(0);
    uint8_t* b = binary->data();
    putBE32(b + 0, 1000);
    putBE32(b + 4, 1000);
    putBE32(b + 8, 1000);
    putBE16(b + 12, 1);
    putBE16(b + 14, 1);
    putBE16(b + 16, 4000);
    // This field is the number of samples per trace. Zero tells a reader that the next trace
    // header follows directly after the previous one.
    putBE16(b + 20, 0);
    putBE16(b + 22, 0);
    putBE16(b + 24, 1);
    putBE16(b + 26, 1);
    putBE16(b + 28, 2);
    putBE16(b + 54, 1);

    // Trace headers: the slots in use need not exceed the merge's traces.
    const int64_t slots = std::clamp<int64_t>(traceCount, 1, m_slots);
    auto headers = std::make_shared<Buffer>(static_cast<uint64_t>(slots * kHeaderBytes));
    headers->fill(0);
    const std::shared_ptr<TomoInversion_Tables> geometry =
        TomoInversion_Tables::create(m_merge->shot_table(), m_merge->station_table());
    int64_t rows = 0;
    int64_t slot = 0;
    bool writeFailed = false;
    // The file is made with the first trace headers: a run that selects no
    // trace writes nothing.
    const auto appendHeaders = [&](int64_t count) {
        if (m_appends == 0)
            writeFailed = !fs.buffer_save(output, 0, kTextBytes, text, true) ||
                          !fs.buffer_append(output, binary, kBinaryBytes);
        // Only the filled slots are written. The last block is often partly filled, and the slots
        // behind it may still hold headers from the block before.
        if (!writeFailed && !fs.buffer_append(output, headers, static_cast<uint64_t>(count * kHeaderBytes)))
            writeFailed = true;
        ++m_appends;
        std::cout << "ExportSegyHeaders::run() written " << count << " headers, bytes " << count * kHeaderBytes
                  << std::endl;
    };
    int32_t values[16];
    const int32_t connections = m_merge->connection_count();
    for (int32_t i = 0; i < connections && !writeFailed; ++i) {
        const auto it = Iterator_DiskTableWithMergeGeometry::create(geometry, m_merge->connection(i));
        int32_t columns[3] = {-1, -1, -1};
        bool missingSaid = false;
        while (it->next() && !writeFailed) {
            ++rows;
            if (rows % 1000000 == 0) {
                // The + 1 keeps the division valid when the trace count is 0.
                setPercent(static_cast<double>(rows) * 100.0 / static_cast<double>(traceCount + 1));
                std::cout << "ExportSegyHeaders::run() " << rows << " headers " << m_headers << std::endl;
            }
            // Column numbers belong to the window at hand, so they are looked up again for each
            // new one. A number kept from an earlier window could point at another column.
            if (it->m_newWindow) {
                for (int k = 0; k < 3; ++k) {
                    columns[k] = -1;
                    if (taking[k] && it->Window) columns[k] = it->Window->column_index(picks[k], -9999);
                    if (taking[k] && columns[k] < 0 && !missingSaid) {
                        std::cout << "ExportSegyHeaders::run() connection " << i << " has no column " << picks[k]
                                  << "; its field stays 0" << std::endl;
                        missingSaid = true;
                    }
                }
            }
            if (polyShot && !polygon->isInside(it->m_shotEasting, it->m_shotNorthing)) continue;
            if (polyStation && !polygon->isInside(it->m_stationEasting, it->m_stationNorthing)) continue;
            if (polyCmp && !polygon->isInside(it->m_midpointX, it->m_midpointY)) continue;
            // Both limits are inclusive. Written as a negated range test, it also drops a trace
            // whose offset is not a number.
            if (!(it->Offset >= minOffset && it->Offset <= maxOffset)) continue;

            uint8_t* h = headers->data() + slot * kHeaderBytes;
            // Slots are reused after an append. Without the clearing, a pick missing for this
            // trace would show the value of an earlier trace.
            std::memset(h, 0, kHeaderBytes);
            // Numbers count the exported traces from 1, so skipped traces leave no gaps. m_headers
            // is raised only after the header is filled.
            const int32_t number = toInt32(static_cast<double>(m_headers + 1));
            putBE32(h, number);
            putBE32(h + 4, number);
            geometryValues(*it, values);
            for (int32_t f = 0; f < 16; ++f) putBE32(h + kFields[f].byte, values[f]);
            for (int k = 0; k < 3; ++k)
                if (columns[k] >= 0) Buffer::floatToIbm(static_cast<float>(it->getFloat(columns[k])), h + kPickBytes[k]);
            ++m_headers;
            if (++slot == slots) {
                appendHeaders(slot);
                slot = 0;
            }
        }
        // next() ends the loop both at the end of the data and on a read failure, and failure()
        // tells them apart. A write failure is left to the test after the loops.
        if (!writeFailed && !it->failure().empty()) {
            // A part of the headers is no export: what was written goes.
            pending.discard();
            result_failed("ExportSegyHeaders::run() " + it->failure() + "; nothing written");
            return;
        }
    }
    // Writes the partly filled last block. With 10 slots and 25 selected traces the loop appends
    // 10 and 10, and this line the remaining 5.
    if (slot > 0 && !writeFailed) appendHeaders(slot);
    std::cout << "ExportSegyHeaders::run() total " << rows << std::endl;
    if (writeFailed) {
        pending.discard();
        save_failed(pending.target());
        return;
    }
    // No append took place in this case, so the two file headers were not written either.
    if (m_headers == 0) {
        pending.discard();
        result_nothing_to_do("no trace of merge \"" + mergeName + "\" lies within the offset" +
                             (polyShot || polyStation || polyCmp ? " and polygon" : "") + " requirements");
        return;
    }
    // Up to here the output name still shows its earlier content. A failed commit is reported as a
    // failed save.
    if (!pending.commit()) {
        save_failed(pending.target());
        return;
    }
    result_success();
}

}  // namespace Tarnwick
