#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Tarnwick {

class Buffer;
class Gather;
class SegyDictionary;
class SegyHeaderValue;
class Table;
class Trace;

// One open SEG-Y file: its textual and binary file headers, trace layout and
// byte order, and the reading of traces into gathers through a header
// dictionary. Layout: 3200 bytes of EBCDIC text, a 400-byte binary header,
// then traces of 240 header bytes and the samples, all of one size. The byte
// order is the one in which the format code reads 1 to 9, big-endian first.
//
// Every operation holds the recursive mutex for its whole run, so one object
// may be shared between threads; reads are serialised.
class Segy {
public:
    Segy();
    Segy(const Segy&) = delete;
    Segy& operator=(const Segy&) = delete;

    // Opens a file; afterwards `valid()` tells whether traces can be read.
    void setFileName(const std::string& path);
    // Forgets the file (the layout fields keep their values until the next
    // parse).
    void clear();
    // `clear`, then the status text; with `report` also to the error reporter.
    void setStatus(const std::string& text, bool report);

    // The 40 lines of 80 characters of the textual header, as read or
    // translated to ASCII, each cut at its first zero byte. Empty when invalid.
    std::vector<std::string> textHeaderLines(bool asRead);

    // Reads traces first ... first + count - 1 (those inside the file) into
    // the gather, which is emptied first. The dictionary is applied when the
    // flag is set and it exists. The number of traces in the gather.
    int32_t readGather(const std::shared_ptr<Gather>& gather, const std::shared_ptr<SegyDictionary>& dictionary,
                       bool readSamples, bool applyDictionary, int64_t first, int64_t count);
    // The listed traces in ascending index order, read in runs of consecutive
    // indices (a repeated index is read again).
    int32_t readTraces(const std::shared_ptr<Gather>& gather, const std::shared_ptr<SegyDictionary>& dictionary,
                       bool readSamples, bool applyDictionary, const std::vector<int64_t>& indices);
    // Re-reads headers and samples of every trace by its ("Trace",
    // "IndexInFile") value.
    void reloadGather(const std::shared_ptr<Gather>& gather, const std::shared_ptr<SegyDictionary>& dictionary);
    // Decodes the current sample bytes into the trace.
    void populateTraceData(const std::shared_ptr<Trace>& trace);
    // Writes the chunk of the last read back into the file at its offset.
    // Nothing before the first read; a chunk that was not read whole is
    // refused with a report. True when written.
    bool saveChunk();
    void addBinaryHeaderValue(const std::string& name, int32_t offset, int32_t length);

    // ---- header scans ----------------------------------------------------------
    // The five range tables over the first min(trace count, maximum) traces.
    void rangetable_create(int64_t maximumTraces);
    // One row per byte window of the type, one column per trace read.
    std::shared_ptr<Table> rawHeaderTable(int64_t firstTrace, int64_t traceCount, int32_t typeCode);

    // ---- accessors ---------------------------------------------------------------
    bool valid() const { return m_valid; }
    const std::string& status() const { return m_status; }
    const std::string& path() const { return m_path; }
    int64_t fileSize() const { return m_fileSize; }
    int64_t traceCount() const { return m_traceCount; }
    int32_t samplesPerTrace() const { return m_samplesPerTrace; }
    float sampleInterval() const { return m_sampleInterval; }
    int32_t formatCode() const { return m_formatCode; }
    int32_t unitsCode() const { return m_unitsCode; }
    int32_t bytesPerSample() const { return m_bytesPerSample; }
    int32_t traceDataBytes() const { return m_traceDataBytes; }
    int32_t bytesPerTrace() const { return m_bytesPerTrace; }
    int32_t traceHeaderSize() const { return m_traceHeaderSize; }
    bool byteSwap() const { return m_swap; }
    void setVerbose(bool on) { m_verbose = on; }
    const std::shared_ptr<Table>& headerTable() const { return m_headerTable; }
    const std::vector<std::shared_ptr<SegyHeaderValue>>& binaryHeaderValues() const { return m_binaryHeaderValues; }
    const std::shared_ptr<Buffer>& textHeaderAsRead() const { return m_textAsRead; }
    const std::shared_ptr<Buffer>& textHeaderAscii() const { return m_textAscii; }
    const std::shared_ptr<Buffer>& binaryHeader() const { return m_binaryHeader; }
    const std::shared_ptr<Buffer>& traceHeader() const { return m_traceHeader; }
    const std::shared_ptr<Buffer>& sampleBytes() const { return m_sampleBytes; }
    const std::shared_ptr<Buffer>& chunk() const { return m_chunk; }
    int64_t chunkOffset() const { return m_chunkOffset; }
    int64_t chunkLength() const { return m_chunkLength; }
    bool chunkLoaded() const { return m_chunkLoaded; }
    int64_t lastReadMillisec() const { return m_lastReadMs; }
    int64_t totalReadMillisec() const { return m_totalReadMs; }
    std::recursive_mutex& mutex() { return m_mutex; }

    const std::shared_ptr<Table>& rangeTableInt8() const { return m_rangeTableInt8; }
    const std::shared_ptr<Table>& rangeTableInt16() const { return m_rangeTableInt16; }
    const std::shared_ptr<Table>& rangeTableInt32() const { return m_rangeTableInt32; }
    const std::shared_ptr<Table>& rangeTableFloatIBM() const { return m_rangeTableFloatIBM; }
    const std::shared_ptr<Table>& rangeTableFloatIEEE() const { return m_rangeTableFloatIEEE; }

    static constexpr int64_t kTextHeaderBytes = 3200;
    static constexpr int64_t kBinaryHeaderBytes = 400;
    static constexpr int64_t kFirstTraceOffset = 3600;
    static constexpr int32_t kTraceHeaderBytes = 240;
    // The header scan reads traces of up to this size whole, in reads of
    // about `kScanBlockBytes`.
    static constexpr int64_t kScanWholeTraceBytes = 4096;
    static constexpr int64_t kScanBlockBytes = 1 << 20;

private:
    bool parseBinaryHeader();
    // Appends traces first ... first + n - 1 (already inside the file) to the
    // gather, the dictionary bound already. The number appended.
    int32_t readRun(const std::shared_ptr<Gather>& gather, const std::shared_ptr<SegyDictionary>& dictionary,
                    bool readSamples, bool applyDictionary, int64_t first, int64_t count);
    void decodeSamples(const uint8_t* bytes, const std::shared_ptr<Trace>& trace);
    void makeRangeTables();

    std::recursive_mutex m_mutex;
    bool m_verbose = false;
    std::vector<std::shared_ptr<SegyHeaderValue>> m_binaryHeaderValues;
    std::shared_ptr<Table> m_headerTable;
    bool m_swap = true;
    bool m_valid = false;
    std::string m_status = "File name not set";
    std::string m_path;
    int64_t m_fileSize = 0;
    int32_t m_traceHeaderSize = kTraceHeaderBytes;
    std::shared_ptr<Buffer> m_textAsRead;
    std::shared_ptr<Buffer> m_textAscii;
    std::shared_ptr<Buffer> m_binaryHeader;
    std::shared_ptr<Buffer> m_traceHeader;
    std::shared_ptr<Buffer> m_sampleBytes;
    std::shared_ptr<Buffer> m_chunk;
    int64_t m_chunkOffset = 0;
    int64_t m_chunkLength = 0;
    bool m_chunkLoaded = false;
    // The last read handed out fewer traces than it asked for, because the
    // file no longer held them: its chunk must not be written back.
    bool m_chunkShort = false;
    std::vector<float> m_decodedSamples;
    int32_t m_samplesPerTrace = 0;
    int32_t m_formatCode = 0;
    int32_t m_unitsCode = 0;
    float m_sampleInterval = 0.0f;
    int32_t m_bytesPerSample = 4;
    int32_t m_traceDataBytes = 0;
    int32_t m_bytesPerTrace = kTraceHeaderBytes;
    int64_t m_traceCount = 0;
    int64_t m_lastReadMs = 0;
    int64_t m_totalReadMs = 0;

    std::shared_ptr<Table> m_rangeTableInt8;
    std::shared_ptr<Table> m_rangeTableInt16;
    std::shared_ptr<Table> m_rangeTableInt32;
    std::shared_ptr<Table> m_rangeTableFloatIBM;
    std::shared_ptr<Table> m_rangeTableFloatIEEE;
};

}  // namespace Tarnwick
