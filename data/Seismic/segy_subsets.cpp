// Smaller SEG-Y files cut out of a large one: the traces whose header words
// lie in ranges, or whose shot and station lie inside a polygon, copied byte
// for byte behind the source's own file headers.
#include "data/Seismic/segy.h"

#include "data/Gather/gather.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/fileidentity.h"
#include "data/Shared/hdr.h"
#include "data/Shared/pendingfile.h"
#include "data/Shared/polygon.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <cstring>
#include <iostream>

namespace Tarnwick {

namespace {

// Copies chosen traces of an open SEG-Y file into a smaller one, chunk by chunk. The public calls
// check their arguments, settle which header columns must be read and build a chooser; one shared
// writer does all the file work. For each chunk the writer hands the decoded gather to the
// chooser, gets back a per-trace test, and copies the raw bytes of the traces that pass. Decoded
// values thus only decide, and what is written comes from the raw chunk. The calls hold the
// object's mutex throughout, since the chunk and its flags are members that each read replaces.
const char* kSource = "data/Seismic/segy";
// These column names tie each dictionary entry to the slot lookup in its chooser, so both must use
// the same constant.
constexpr const char* kFilter = "Filter";
constexpr const char* kFilter1 = "Filter1";
constexpr const char* kFilter2 = "Filter2";

}  // namespace

// Returns true only when every chunk was read in full and the finished file was put in place. No
// matching trace is not a failure: the result is then a file of headers alone.
bool Segy::writeSubset(const RootPath& output, const std::shared_ptr<SegyDictionary>& dictionary,
                       const SubsetChooser& choose, const std::string& label)
{
    // The callers already hold this mutex, so it has to be a recursive one.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const std::string& outputPath = output.text();
    if (same_file(output, m_file)) {
        VELMORA_REPORT("The subset would replace its source file: " + outputPath);
        return false;
    }
    // Written aside and put at its name only once whole: a failed or killed
    // run leaves the file that was there as it was.
    PendingFile pending(output);
    if (!pending.ok()) {
        VELMORA_REPORT("Cannot create the subset file " + outputPath + ": " + pending.refusal());
        return false;
    }
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // Asks for the failure reason when called, so call it directly after the file operation that
    // failed.
    const auto failed = [&]() {
        VELMORA_REPORT("Cannot write the subset file " + outputPath + ": " + fs.failure_reason(pending.path()));
        return false;
    };
    // The headers as the file has them, its extended textual headers with
    // them: the binary header counts them.
    auto headers = std::make_shared<Buffer>(static_cast<uint64_t>(m_firstTraceOffset));
    std::memcpy(headers->data(), m_textAsRead->data(), kTextHeaderBytes);
    std::memcpy(headers->data() + kTextHeaderBytes, m_binaryHeader->data(), kBinaryHeaderBytes);
    // With the standard SEG-Y sizes, 3200 text and 400 binary bytes, one extended header of 3200
    // bytes puts the first trace at 6800, and the 3200 bytes from 3600 on are read here.
    if (m_firstTraceOffset > kFirstTraceOffset) {
        auto extended = std::make_shared<Buffer>(static_cast<uint64_t>(m_firstTraceOffset - kFirstTraceOffset));
        if (!fs.buffer_read_fill_buffer(m_file, kFirstTraceOffset, extended->length(), extended)) {
            VELMORA_REPORT("Cannot read the extended textual headers of " + m_file.text());
            return false;
        }
        std::memcpy(headers->data() + kFirstTraceOffset, extended->data(), extended->length());
    }
    // The headers must be saved before the loop, which only appends behind them.
    if (!fs.buffer_save(pending.path(), 0, static_cast<uint64_t>(m_firstTraceOffset), headers, true))
        return failed();

    // The chosen traces go out as their bytes were read.
    const ChunkKept kept(*this);
    const int64_t bpt = m_bytesPerTrace;
    // Kept across chunks and replaced only when too small, so a shorter last chunk reuses it.
    std::shared_ptr<Buffer> selected;
    auto gather = std::make_shared<Gather>();
    int64_t tracesRead = 0;
    int64_t written = 0;
    bool whole = true;
    for (int64_t start = 0; start < m_traceCount; start += kSortChunkTraces) {
        const int32_t n = readGather(gather, dictionary, false, true, start, kSortChunkTraces);
        // A file cut short since it was opened (reported by the read) ends
        // the subset with the traces read so far.
        whole = whole && !m_chunkShort;
        // Traces are still due at this point, so an empty read means the file is incomplete. The
        // length test keeps the copy below from running past the raw bytes held.
        if (n <= 0 || !m_chunkLoaded || m_chunkLength < n * bpt) {
            whole = false;
            break;
        }
        tracesRead += n;
        if (!selected || selected->length() < static_cast<uint64_t>(n * bpt))
            selected = std::make_shared<Buffer>(static_cast<uint64_t>(n * bpt));
        // Asked anew for each chunk, because the gather has just been refilled and the test holds
        // slots looked up in it.
        const std::function<bool(Trace&)> keep = choose(*gather);
        const uint8_t* chunk = m_chunk->data();
        int64_t copied = 0;
        // Kept traces are packed without gaps. With bpt 1000 and traces 1 and 4 kept, bytes from
        // 1000 and 4000 land at 0 and 1000, and 2000 bytes are appended.
        for (int32_t j = 0; j < n; ++j) {
            if (!keep(*gather->getTrace(j, false))) continue;
            std::memcpy(selected->data() + copied * bpt, chunk + j * bpt, static_cast<size_t>(bpt));
            ++copied;
        }
        if (copied > 0 && !fs.buffer_append(pending.path(), selected, static_cast<uint64_t>(copied * bpt)))
            return failed();
        written += copied;
        std::cout << label << " traceIndex " << start + kSortChunkTraces << "  totalValid " << written << std::endl;
    }
    std::cout << label << " tracesRead " << tracesRead << std::endl;
    std::cout << label << " totalValid " << written << std::endl;
    // A subset of fewer traces than the file held is not put in place.
    if (!whole) return false;
    if (!pending.commit()) {
        VELMORA_REPORT("Cannot write the subset file " + outputPath);
        return false;
    }
    return true;
}

// Both limits are included: 100 to 200 keeps 100 and 200 but drops 201. A minimum above the
// maximum matches nothing.
bool Segy::createFilteredSubset(const RootPath& outputPath, int32_t byteOffset, int32_t minimum, int32_t maximum)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_valid || !m_file.valid() || !outputPath.valid()) return false;
    auto dictionary = std::make_shared<SegyDictionary>();
    // The field is taken as a 32-bit integer, so a two-byte field would be read together with the
    // two bytes after it.
    dictionary->addEntry(Hdr::Trace, kFilter, byteOffset, SegyType::Int32, SegyType::Int32, 1, SegyConversion::None);
    const SubsetChooser choose = [minimum, maximum](Gather& g) -> std::function<bool(Trace&)> {
        int32_t slot;
        {
            // The gather's lock covers only the slot lookup and is released before the traces are
            // tested.
            std::lock_guard<std::recursive_mutex> lock(g.m_mutex);
            slot = g.headerIndexAdd(Hdr::Trace, kFilter, 1);
        }
        return [slot, minimum, maximum](Trace& t) {
            const int32_t v = t.getHeaderInt(slot);
            return v >= minimum && v <= maximum;
        };
    };
    return writeSubset(outputPath, dictionary, choose, "Segy::createFilteredSubset");
}

// A trace must satisfy both ranges. With 1 to 10 and 50 to 60, the values (5, 55) pass and (5, 61)
// fail.
bool Segy::createFilteredSubset(const RootPath& outputPath, int32_t firstOffset, int32_t firstMinimum,
                                int32_t firstMaximum, int32_t secondOffset, int32_t secondMinimum,
                                int32_t secondMaximum)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_valid || !m_file.valid() || !outputPath.valid()) return false;
    auto dictionary = std::make_shared<SegyDictionary>();
    // Two separate column names give each range its own slot in the trace header.
    dictionary->addEntry(Hdr::Trace, kFilter1, firstOffset, SegyType::Int32, SegyType::Int32, 1,
                         SegyConversion::None);
    dictionary->addEntry(Hdr::Trace, kFilter2, secondOffset, SegyType::Int32, SegyType::Int32, 1,
                         SegyConversion::None);
    const SubsetChooser choose = [=](Gather& g) -> std::function<bool(Trace&)> {
        int32_t first, second;
        {
            std::lock_guard<std::recursive_mutex> lock(g.m_mutex);
            first = g.headerIndexAdd(Hdr::Trace, kFilter1, 1);
            second = g.headerIndexAdd(Hdr::Trace, kFilter2, 1);
        }
        return [=](Trace& t) {
            const int32_t a = t.getHeaderInt(first);
            const int32_t b = t.getHeaderInt(second);
            return a >= firstMinimum && a <= firstMaximum && b >= secondMinimum && b <= secondMaximum;
        };
    };
    return writeSubset(outputPath, dictionary, choose, "Segy::createFilteredSubset");
}

bool Segy::createSubsetUsingPolygon(const std::shared_ptr<SegyDictionary>& dictionary, const RootPath& outputPath,
                                    const std::shared_ptr<Polygon>& polygon)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The null test on the polygon must come before its point count; fewer than three points
    // enclose no area.
    if (!m_valid || !m_file.valid() || !outputPath.valid() || !dictionary || !polygon || polygon->pointCount() < 3)
        return false;
    // Checked before any file is created, as the chooser below looks its columns up without adding
    // them.
    for (const auto& [table, column] : {std::pair<const char*, const char*>{Hdr::Shot, Hdr::PointNumber},
                                        {Hdr::Shot, Hdr::Easting},
                                        {Hdr::Shot, Hdr::Northing},
                                        {Hdr::Station, Hdr::Easting},
                                        {Hdr::Station, Hdr::Northing}})
        if (!dictionary->exists(table, column)) return false;
    const char* label = "Segy::createSubsetUsingPolygon";
    std::cout << label << "  bytesPerTrace " << m_bytesPerTrace << std::endl;
    std::cout << label << "  buffSize " << kSortChunkTraces * m_bytesPerTrace << std::endl;
    const SubsetChooser choose = [polygon](Gather& g) -> std::function<bool(Trace&)> {
        const int32_t se = g.headerIndex(Hdr::Shot, Hdr::Easting);
        const int32_t sn = g.headerIndex(Hdr::Shot, Hdr::Northing);
        const int32_t re = g.headerIndex(Hdr::Station, Hdr::Easting);
        const int32_t rn = g.headerIndex(Hdr::Station, Hdr::Northing);
        return [=](Trace& t) {
            // Both ends must lie inside. For a square from 0 to 100, a shot at (50, 50) with a
            // station at (150, 50) is dropped. A shot outside settles the answer without testing
            // the station.
            return polygon->isInside(t.getHeader(se), t.getHeader(sn)) &&
                   polygon->isInside(t.getHeader(re), t.getHeader(rn));
        };
    };
    return writeSubset(outputPath, dictionary, choose, label);
}

}  // namespace Tarnwick
