/*
 * Creates a SEG-Y file and appends gathers to it, one block of encoded traces per call. The
 * constructor checks its arguments, then saves the text and binary headers; `m_open` becomes true
 * only after that save and turns false when an append fails, which makes later appends do nothing.
 * `appendEnsemble` drops killed traces, matches gather headers to dictionary entries by name and
 * lets `encodeTrace` lay out each trace as header plus IBM samples in `m_block`. `shared` hands
 * callers of the same path one exporter, and `m_mutex` lets their gathers enter the file one at a
 * time.
 */
#include "data/Seismic/segyexporter.h"

#include "data/Gather/gather.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <map>

namespace {
const char* kSource = "data/Seismic/segyexporter";

using namespace Tarnwick;

// The text header is 40 lines of 80 characters and the binary header follows it directly, so the
// first trace starts at byte 3600 of the file.
constexpr int64_t kTextBytes = 3200;
constexpr int64_t kBinaryBytes = 400;

// Shifts pick the bytes by value, so the result does not depend on the byte order of the machine.
// Bits above the low 16 are dropped: 2000 (0x07D0) becomes 07 D0.
void putBigEndian16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

void putBigEndian32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// One float as the big-endian IBM word of `Buffer::floatToIbm`, free of
// branches: 0 below 1e-30 in magnitude and for not-a-number, the largest IBM
// magnitude for an infinity; otherwise the exponent E with 16^(E-1) <= |x| <
// 16^E (excess 64) and the 24-bit mantissa shifted right by 4E - k bits,
// truncated.
inline uint32_t ibmWord(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, 4);
    constexpr float kTiny = 1e-30f;
    uint32_t tiny;
    std::memcpy(&tiny, &kTiny, 4);
    // For non-negative floats the bit patterns order like the values, so with the sign bit split
    // off, integer comparisons can find tiny numbers, infinities and not-a-number.
    const uint32_t sign = bits & 0x80000000u;
    const uint32_t magnitude = bits & 0x7FFFFFFFu;
    const uint32_t mantissa = (magnitude & 0x7FFFFFu) | 0x800000u;
    const int32_t k = static_cast<int32_t>(magnitude >> 23) - 126;
    // |x| is mantissa / 2^24 times 2^k, and e is k / 4 rounded up, so the shift 4e - k stays
    // within 0 to 3 for every input, even those whose `normal` is discarded below. Example 100: k
    // = 7, e = 2, mantissa 0xC80000 shifted by 1 gives 0x640000, and with exponent byte 66 the
    // word is 0x42640000.
    const int32_t e = ((k + 259) >> 2) - 64;  // floor((k + 3) / 4); k + 259 is never negative
    const uint32_t normal =
        sign | (static_cast<uint32_t>(e + 64) << 24) | (mantissa >> static_cast<uint32_t>(4 * e - k));
    const uint32_t special = magnitude == 0x7F800000u ? (sign | 0x7FFFFFFFu) : 0u;
    return magnitude >= 0x7F800000u ? special : (magnitude >= tiny ? normal : 0u);
}

// n samples as big-endian IBM words; blocks of a fixed length let the
// compiler vectorise the loop.
void encodeIbm(const float* samples, uint8_t* out, int64_t n)
{
    // With n = 35 two blocks of 16 go through this loop and the last 3 samples through the one
    // below. With n = 0 neither pointer is touched, so `samples` may then be null. The byte swap
    // presumes a little-endian machine.
    constexpr int kLanes = 16;
    int64_t i = 0;
    for (; i + kLanes <= n; i += kLanes) {
        uint32_t words[kLanes];
        for (int j = 0; j < kLanes; ++j) words[j] = __builtin_bswap32(ibmWord(samples[i + j]));
        std::memcpy(out + 4 * i, words, sizeof words);
    }
    for (; i < n; ++i) {
        const uint32_t w = __builtin_bswap32(ibmWord(samples[i]));
        std::memcpy(out + 4 * i, &w, 4);
    }
}

// Places ASCII text at a 1-based line and column of the text header; nothing
// lands beyond its 3200 bytes.
void placeText(Buffer& text, int64_t line, int64_t column, const std::string& s)
{
    const int64_t at = (line - 1) * 80 + (column - 1);
    if (at < 0 || at >= kTextBytes || s.empty()) return;
    const auto n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(s.size()), kTextBytes - at));
    std::memcpy(text.data() + at, s.data(), n);
}

}  // namespace

namespace Tarnwick {

SegyExporter::SegyExporter(const std::shared_ptr<SegyDictionary>& dictionary, const RootPath& path,
                           int32_t samplesPerTrace, float sampleInterval, const std::vector<std::string>& extraLines)
    : m_dictionary(dictionary), m_file(path),
      m_samplesPerTrace(samplesPerTrace), m_sampleInterval(sampleInterval)
{
    if (!m_dictionary) {
        VELMORA_REPORT("No header dictionary: " + path.text());
        return;
    }
    if (samplesPerTrace < 0 || samplesPerTrace > kMaxSamples) {
        VELMORA_REPORT("Samples per trace do not fit a SEG-Y header: " + std::to_string(samplesPerTrace));
        return;
    }
    // The binary header rounds the interval with 0.5, the trace headers with 0.1.
    const double micro = static_cast<double>(sampleInterval) * 1000.0;
    // The interval is in milliseconds, the header field in microseconds. Written as a negated
    // comparison, the first test refuses not-a-number as well as negative values.
    if (!(micro >= 0.0) || static_cast<int64_t>(micro + 0.5) > kMaxIntervalMicro) {
        VELMORA_REPORT("Sample interval does not fit a SEG-Y header: " + format_c("%f", sampleInterval));
        return;
    }

    auto file = std::make_shared<Buffer>(kTextBytes + kBinaryBytes);
    // The text is built in a buffer of its own because the EBCDIC conversion runs over the whole
    // buffer and must not reach the binary header.
    Buffer text(kTextBytes);
    text.fill(' ');
    placeText(text, 1, 1, "SEG-Y File created by Velmora(TM)    Marlowind");
    const auto extra = static_cast<int64_t>(extraLines.size());
    for (int64_t k = 0; k < extra; ++k) placeText(text, 3 + k, 1, extraLines[static_cast<size_t>(k)]);
    const auto& entries = m_dictionary->entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        const int64_t line = 4 + extra + static_cast<int64_t>(i / 2);
        if (line > 40) break;  // the text header has 40 lines
        const int64_t column = i % 2 == 0 ? 1 : 41;
        placeText(text, line, column, entries[i]->m_table);
        placeText(text, line, column + 10, entries[i]->m_column);
        // The listing shows 1-based byte positions, as dictionary files do, while `m_byteOffset`
        // is 0-based.
        placeText(text, line, column + 30, std::to_string(static_cast<int64_t>(entries[i]->m_byteOffset) + 1));
    }
    text.asciiToEbcdic();
    std::memcpy(file->data(), text.data(), kTextBytes);

    uint8_t* b = file->data() + kTextBytes;
    putBigEndian32(b + 0, 1000);
    putBigEndian32(b + 4, 1000);
    putBigEndian32(b + 8, 1000);
    putBigEndian16(b + 12, 1);
    putBigEndian16(b + 14, 1);
    putBigEndian16(b + 16, static_cast<uint32_t>(micro + 0.5));
    putBigEndian16(b + 20, static_cast<uint32_t>(samplesPerTrace));
    putBigEndian16(b + 22, static_cast<uint32_t>(samplesPerTrace));
    putBigEndian16(b + 24, 1);
    putBigEndian16(b + 26, 1);
    // The field at offset 24, set to 1 above, is the sample format code for 4-byte IBM floats. It
    // must agree with what `encodeIbm` writes, or readers will misread every sample.
    putBigEndian16(b + 28, 2);
    putBigEndian16(b + 54, 1);

    if (!VelmoraFileSystem::instance().buffer_save(m_file, 0, kTextBytes + kBinaryBytes, file, true)) {
        VELMORA_REPORT("Cannot create SEG-Y file " + path.text());
        return;
    }
    m_open = true;
}

namespace {

// Same rounding as the binary header, so `fits` compares what the file states rather than raw
// floats: 2.0 and 2.0001 ms both give 2000 and count as equal.
int64_t intervalMicro(float interval)
{
    return static_cast<int64_t>(static_cast<double>(interval) * 1000.0 + 0.5);
}

}  // namespace

// The path alone selects the exporter. For a path already registered the other arguments are
// ignored, so a caller whose gathers may differ asks `fits` first. The registry owns its exporters
// and this function never removes one.
std::shared_ptr<SegyExporter> SegyExporter::shared(const std::shared_ptr<SegyDictionary>& dictionary,
                                                   const RootPath& path, int32_t samplesPerTrace,
                                                   float sampleInterval, const std::vector<std::string>& extraLines)
{
    static std::mutex registryMutex;
    static std::map<std::string, std::shared_ptr<SegyExporter>> registry;
    const std::string key = path.text();
    // Held while the file is made, so that a second caller waits for it
    // instead of making it again.
    std::lock_guard<std::mutex> lock(registryMutex);
    const auto found = registry.find(key);
    if (found != registry.end()) return found->second;
    auto exporter = std::make_shared<SegyExporter>(dictionary, path, samplesPerTrace, sampleInterval, extraLines);
    // One that could not make the file is not kept: a later caller tries again.
    if (exporter->isOpen()) registry[key] = exporter;
    return exporter;
}

bool SegyExporter::fits(int64_t samples, float sampleInterval) const
{
    return samples == m_samplesPerTrace && intervalMicro(sampleInterval) == intervalMicro(m_sampleInterval);
}

// The lock is held through the write, since `m_block` is reused by each call and blocks of two
// gathers must not mix. A null or empty gather writes nothing and returns the current state.
bool SegyExporter::appendEnsemble(const std::shared_ptr<Gather>& source, bool verbose)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Stopwatch total;
    if (!m_open || !source || source->traceCount() == 0) return m_open;

    // Killed stations and shots are left out; the traces stay shared.
    std::shared_ptr<Gather> g = source;
    if (g->headerExists(Hdr::Station, Hdr::Killed)) g = g->subset_Int(Hdr::Station, Hdr::Killed, 0, 0, false);
    if (g->headerExists(Hdr::Shot, Hdr::Killed)) g = g->subset_Int(Hdr::Shot, Hdr::Killed, 0, 0, false);
    const int32_t n = g->traceCount();
    // The exporter is known to be open here, so a gather with nothing left to write counts as
    // success.
    if (n == 0) return true;
    g->applyPolarity();

    if (m_convert) {
        // Scaling writes into the trace headers, and the traces of a subset are shared with the
        // source, so it works on a copy.
        g = g->copy();
        for (const char* table : {Hdr::Shot, Hdr::Station}) {
            for (const char* column : {Hdr::Easting, Hdr::Northing, Hdr::Elevation, Hdr::Depth}) {
                if (!g->headerExists(table, column)) continue;
                const int32_t slot = g->headerIndex(table, column);
                for (int32_t i = 0; i < n; ++i) {
                    auto t = g->getTrace(i, false);
                    t->setHeader(slot, t->getHeader(slot) * m_conversionFactor);
                }
            }
        }
    }

    // The gather headers the dictionary places, in the gather's header order
    // (a later one wins where two share bytes).
    struct Placed {
        int32_t slot;
        int32_t dictionaryIndex;
        const SegyDictionaryEntry* entry;
    };
    std::vector<Placed> placed;
    for (const auto& h : g->m_dictionary->m_entries) {
        const int32_t index = m_dictionary->indexOf(h->m_table, h->m_column);
        if (index < 0) continue;
        const SegyDictionaryEntry* e = m_dictionary->entries()[static_cast<size_t>(index)].get();
        // An entry whose bytes leave the 240-byte header is dropped here because `encodeTrace`
        // does no range check of its own. The raw pointer relies on the dictionary keeping its
        // entries until this call ends.
        if (e->spanValid()) placed.push_back({h->m_index, index, e});
    }
    const int32_t traceCodeSlot = g->headerIndex(Hdr::Trace, Hdr::TraceCode);

    const int64_t spt = m_samplesPerTrace;
    // With 1000 samples a trace takes 240 + 4000 = 4240 bytes, so 50 traces make a block of
    // 212000.
    const int64_t bpt = kTraceHeaderBytes + 4 * spt;
    // The block of the last gather is reused; every byte of a trace is
    // written below, so it is not cleared first.
    const auto blockBytes = static_cast<uint64_t>(n * bpt);
    // A longer block from an earlier gather is kept, so its length can exceed what this gather
    // needs. The append below therefore passes `blockBytes`, not the buffer's length.
    if (!m_block || m_block->length() < blockBytes) m_block = std::make_shared<Buffer>(blockBytes);
    m_block->m_swap = true;
    // Positions and types are the same for the whole gather and are gathered once; `values` is
    // refilled per trace in the same order.
    std::vector<Placement> where(placed.size());
    for (size_t k = 0; k < placed.size(); ++k) where[k] = {placed[k].entry->m_byteOffset, placed[k].entry->m_headerType};
    std::vector<double> values(placed.size());
    for (int32_t d = 0; d < n; ++d) {
        std::shared_ptr<Trace> trace = g->getTrace(d, false);
        for (size_t k = 0; k < placed.size(); ++k) values[k] = trace->headerOr(placed[k].slot);
        // Without a trace code header in the gather, every trace gets code 1.
        const int32_t code = traceCodeSlot >= 0 ? Trace::nearestInt32(trace->headerOr(traceCodeSlot)) : 1;
        const std::shared_ptr<Array_Float_1D> samples = spt > 0 ? trace->getSamples() : nullptr;
        encodeTrace(m_block->data() + d * bpt, where.data(), values.data(), where.size(), code, spt, m_sampleInterval,
                    samples ? samples->m_data : nullptr,
                    samples ? std::min<int64_t>(spt, static_cast<int64_t>(samples->length)) : 0);
        if (verbose && d < 5)
            for (size_t k = 0; k < placed.size(); ++k) {
                const Placed& p = placed[k];
                const int32_t type = p.entry->m_headerType;
                if (type == SegyType::Int8 || type == SegyType::Int16 || type == SegyType::FloatIEEE) continue;
                std::cout << "SegyExporter::appendEnsemble INT " << " t " << d << " n " << p.slot << " v " << values[k]
                          << " offset " << p.entry->m_byteOffset << " entry->table() " << p.entry->m_table
                          << " entry->column() " << p.entry->m_column << " entry->IndexInSegyDictionary "
                          << p.dictionaryIndex << std::endl;
            }
    }

    Stopwatch write;
    // A failed write (reported by the file layer) closes the exporter: the
    // gathers after it would fail alike, and isOpen tells the caller.
    if (!VelmoraFileSystem::instance().buffer_append(m_file, m_block, blockBytes)) m_open = false;
    // The write time is also contained in `m_appendMs`. Waiting for the lock counts in neither,
    // because `total` starts after it is taken.
    m_writeMs += write.elapsed_millisec();
    m_appendMs += total.elapsed_millisec();
    return m_open;
}

// `base` must have room for the trace header plus 4 bytes per sample. Order matters: the header is
// cleared, the placed values go in, and trace code, sample count and interval come last, so they
// replace any entry placed on their bytes.
void SegyExporter::encodeTrace(uint8_t* base, const Placement* placed, const double* values, size_t placedCount,
                               int32_t traceCode, int64_t samplesPerTrace, float sampleInterval, const float* samples,
                               int64_t count)
{
    std::memset(base, 0, kTraceHeaderBytes);
    for (size_t k = 0; k < placedCount; ++k) {
        const double v = values[k];
        uint8_t* at = base + placed[k].byte;
        switch (placed[k].type) {
        case SegyType::Int8:
            *at = static_cast<uint8_t>(static_cast<uint64_t>(Trace::nearestInt64(v)));
            break;
        case SegyType::Int16:
            // Negative numbers come out in two's complement (-2 as FF FE); a value beyond 16 bits
            // keeps its low 16, so 70000 is stored as 4464.
            putBigEndian16(at, static_cast<uint32_t>(static_cast<uint64_t>(Trace::nearestInt64(v)) & 0xFFFFu));
            break;
        case SegyType::FloatIEEE: {
            const float f = static_cast<float>(v);
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            putBigEndian32(at, bits);
            break;
        }
        default:
            putBigEndian32(at, static_cast<uint32_t>(static_cast<uint64_t>(Trace::nearestInt64(v))));
            break;
        }
    }
    putBigEndian16(base + 28, static_cast<uint32_t>(traceCode) & 0xFFFFu);
    putBigEndian16(base + 114, static_cast<uint32_t>(samplesPerTrace));
    // The 0.1 lifts products that fall just short of a whole number before truncation: 0.7 as a
    // float gives 699.99999 and is stored as 700. Larger fractions are cut: 2.0007 ms gives 2000
    // here but 2001 in the binary header.
    const auto traceMicro = static_cast<uint32_t>(static_cast<double>(sampleInterval) * 1000.0 + 0.1);
    putBigEndian16(base + 116, traceMicro & 0xFFFFu);
    if (samplesPerTrace <= 0) return;
    // Null samples count as none and surplus samples are cut, so the trace keeps its fixed length
    // and the next one starts where the caller expects it.
    count = std::clamp<int64_t>(samples ? count : 0, 0, samplesPerTrace);
    uint8_t* out = base + kTraceHeaderBytes;
    encodeIbm(samples, out, count);
    // Samples missing from a short trace are 0.
    if (count < samplesPerTrace) std::memset(out + 4 * count, 0, static_cast<size_t>(4 * (samplesPerTrace - count)));
}

}  // namespace Tarnwick
