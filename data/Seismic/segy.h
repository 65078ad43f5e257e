#pragma once

#include "data/Shared/velmorafilesystem.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace Tarnwick {

class Buffer;
class Gather;
class Polygon;
class ProgressNotice;
class SegyDictionary;
class SegyHeaderValue;
class Table;
class Trace;

// One shot or station of a pre-stack file found by the lookup scan: its key,
// the file index of every trace, and how scattered those traces are. The
// spread is the span of the indices in percent of their number (100 for
// consecutive traces).
struct SeismicLookupEntry {
    int32_t m_line = 0;
    int32_t m_point = 0;
    int32_t m_index = 0;
    std::vector<int32_t> m_traces;
    bool m_keepTraces = true;
    bool m_contiguous = true;
    double m_spread = 100.0;
    int64_t m_first = 0;
    int64_t m_last = 0;
    int64_t m_span = 0;
};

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
    // Without `report` a file too short or with headers that do not parse is
    // not reported (a caller that names the file in its own report); the
    // status tells the second, and names a sample format code that is not
    // decoded (`formatDecoded`): such a file is not valid either.
    void setFileName(const RootPath& path, bool report = true);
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
    // For a reader that visits runs of traces in file order (a CMP-sorted
    // file bin by bin): a run with samples is read with the traces after it,
    // up to `bytes` in all, and later runs lying in that window are taken
    // from memory. A change another writer makes to the file meanwhile is
    // therefore seen only with the next window; `saveChunk` and a new file
    // drop the window. 0 (the default) reads every run from the file.
    void setReadAhead(int64_t bytes);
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
    // Nothing before the first read or when the chunk is not kept
    // (`setKeepChunk`); a chunk that was not read whole is
    // refused with a report. True when written.
    [[nodiscard]] bool saveChunk();
    void addBinaryHeaderValue(const std::string& name, int32_t offset, int32_t length, bool isUnsigned = false);

    // ---- header scans ----------------------------------------------------------
    // The five range tables over the first min(trace count, maximum) traces.
    void rangetable_create(int64_t maximumTraces);
    // One row per byte window of the type, one column per trace read.
    std::shared_ptr<Table> rawHeaderTable(int64_t firstTrace, int64_t traceCount, int32_t typeCode);

    // ---- sort information of a pre-stack file (segy_sort.cpp) ------------------------
    // A shot or station: (line number, point number, point index) as the
    // gather iterator gives them (-9999, -9999 and 1 when missing).
    using SortKey = std::tuple<int32_t, int32_t, int32_t>;
    using LookupMap = std::map<SortKey, std::shared_ptr<SeismicLookupEntry>>;

    // The dictionary the scans read headers with, whether the contiguity
    // scan builds the shot and station tables, the progress display of the
    // calling window (or none), and whether stations and shots are numbered
    // from a square grid of their bin sizes (base 1,000,000). Empties the run
    // lists.
    void setSortOptions(const std::shared_ptr<SegyDictionary>& dictionary, bool geometry,
                        const std::shared_ptr<ProgressNotice>& progress, bool binStations, bool binShots);
    void setStationBinSize(double size) { m_stationBinSize = size; }
    void setShotBinSize(double size) { m_shotBinSize = size; }
    // With `on`, the scans keep only traces whose shot and station eastings
    // and northings lie within the limits (limits included).
    void setCoordinateWindow(bool on, double minEasting, double maxEasting, double minNorthing, double maxNorthing);
    // The traces the window has left out of the scans since it was set.
    int64_t tracesOutsideWindow() const { return m_tracesOutsideWindow; }
    // The contiguity scan: the runs of consecutive traces of each shot and
    // station, read in chunks of 50,000 traces until the file is neither
    // shot- nor station-ordered. A side is ordered when no shot (station)
    // comes back after another and the file has more than 5 traces per run;
    // a scan that finds no run is not ordered. A file ordered neither way
    // gets the message "Not shot or station ordered".
    void generate_sort_information();
    // The lookup scan: every trace index of every shot and station (the maps
    // are added to, never emptied), with first, last, span and spread per
    // entry and the average spread (0 for no entry) and contiguous count of
    // each side. The chunk buffer of its reads is released afterwards.
    void generate_sort_information_new();
    // Reads the sort information stored beside the file (path + "_sort_data",
    // path + "_sort_dictionary"). Everything is cleared first; a file with
    // another magic or version, nothing present, or counts beyond its bytes
    // gives nothing (the last reported, once).
    void loadSortInformation();
    // The order of the first `traceCount` traces, from the geometry
    // extraction of chunks of at most 10,000 traces.
    // A header map that does not fit the file (see headerMapMisfit) sets
    // the probe message to the misfit and names no order.
    void probeSortOrder(const RootPath& dictionaryFile, int64_t traceCount, bool shotsOnly);
    // Why the header map (dictionary file) cannot serve a pre-stack sort,
    // as a line for a message; empty when it can. In turn: no map named, a
    // map file that does not exist or that has a refused line (the reason
    // names the field and its bytes), an entry the sort needs missing.
    static std::string headerMapRefusal(const RootPath& dictionaryFile, bool binShots, bool binStations);
    // That, then whether the map fits this file (below).
    std::string headerMapMisfit(const RootPath& dictionaryFile, bool binShots, bool binStations, int64_t scanTraces);
    // Whether the entries a pre-stack sort needs tell anything over the first
    // `scanTraces` traces (at least two): a side's easting and northing both
    // 0 in every trace, or its point number 0 in every trace while its
    // positions change, is named with its bytes (1-based, as in the map
    // file). Empty when they do.
    std::string headerMapMisfit(const SegyDictionary& dictionary, int64_t scanTraces);
    // The file index of every trace where the pair of 4-byte words at the two
    // (0-based) trace-header offsets changes.
    void generate_sort_two_headers(int32_t firstOffset, int32_t secondOffset);

    int32_t sorted() const { return m_sorted; }
    const std::string& sortMessage() const { return m_sortMessage; }
    const std::vector<int64_t>& shotRunFirst() const { return m_shotRunFirst; }
    const std::vector<int64_t>& shotRunCount() const { return m_shotRunCount; }
    const std::vector<int64_t>& stationRunFirst() const { return m_stationRunFirst; }
    const std::vector<int64_t>& stationRunCount() const { return m_stationRunCount; }
    bool shotOrdered() const { return m_shotOrdered; }
    bool stationOrdered() const { return m_stationOrdered; }
    const std::shared_ptr<SegyDictionary>& sortDictionary() const { return m_sortDictionary; }
    bool geometrySwitch() const { return m_geometry; }
    bool binStations() const { return m_binStations; }
    bool binShots() const { return m_binShots; }
    double stationBinSize() const { return m_stationBinSize; }
    double shotBinSize() const { return m_shotBinSize; }
    const LookupMap& shotLookup() const { return m_shotLookup; }
    const LookupMap& stationLookup() const { return m_stationLookup; }
    double shotAverageSpread() const { return m_shotAverageSpread; }
    double stationAverageSpread() const { return m_stationAverageSpread; }
    int32_t contiguousShots() const { return m_contiguousShots; }
    int32_t contiguousStations() const { return m_contiguousStations; }
    const std::shared_ptr<Table>& shotTable() const { return m_shotTable; }
    const std::shared_ptr<Table>& stationTable() const { return m_stationTable; }
    const std::vector<int64_t>& ensembleStarts() const { return m_ensembleStarts; }
    const std::string& probeSortKind() const { return m_probeKind; }
    const std::string& probeMessage() const { return m_probeMessage; }
    bool probeShotOrdered() const { return m_probeShotOrdered; }
    bool probeStationOrdered() const { return m_probeStationOrdered; }
    bool probeShotCoordinatesConsistent() const { return m_probeShotConsistent; }
    bool probeStationCoordinatesConsistent() const { return m_probeStationConsistent; }

    static constexpr int64_t kSortChunkTraces = 50000;
    // The lookup scan's chunks: small enough that their trace objects are
    // handed out again chunk after chunk while still warm.
    static constexpr int64_t kLookupChunkTraces = 5000;
    static constexpr int64_t kTwoHeaderChunkTraces = 100000;
    static constexpr int64_t kProbeChunkTraces = 10000;
    static constexpr int32_t kSortDataMagic = 9044421;
    static constexpr int32_t kSortDataVersion = 1000;
    static constexpr int32_t kGridNumberBase = 1000000;

    // ---- subsets (segy_subsets.cpp) -------------------------------------------------
    // Writes the file headers as read and then, byte for byte and in file
    // order, the traces whose 4-byte word at the (0-based) offset lies in
    // [minimum, maximum] (and, in the second form, whose second word lies in
    // its range). Refused with a report: an output that is this file itself
    // (through links too), one that cannot be created or written. True when
    // the subset was written whole.
    [[nodiscard]] bool createFilteredSubset(const RootPath& outputPath, int32_t byteOffset, int32_t minimum,
                                            int32_t maximum);
    [[nodiscard]] bool createFilteredSubset(const RootPath& outputPath, int32_t firstOffset, int32_t firstMinimum,
                                            int32_t firstMaximum, int32_t secondOffset, int32_t secondMinimum,
                                            int32_t secondMaximum);
    // The traces whose shot and station positions (through the dictionary)
    // both lie inside the polygon. Nothing at all for a polygon of fewer than
    // three vertices or a dictionary without shot point number and shot and
    // station coordinates.
    [[nodiscard]] bool createSubsetUsingPolygon(const std::shared_ptr<SegyDictionary>& dictionary,
                                                const RootPath& outputPath, const std::shared_ptr<Polygon>& polygon);

    // ---- accessors ---------------------------------------------------------------
    bool valid() const { return m_valid; }
    const std::string& status() const { return m_status; }
    // The file as the file layer names it; names nothing until a name is set.
    const RootPath& path() const { return m_file; }
    int64_t fileSize() const { return m_fileSize; }
    // Where the first trace starts: after the textual and binary headers and
    // the extended textual headers the binary header counts (bytes
    // 3505-3506), `extendedHeaderCount` of them.
    int64_t firstTraceOffset() const { return m_firstTraceOffset; }
    int32_t extendedHeaderCount() const { return m_extendedHeaders; }
    int64_t traceCount() const { return m_traceCount; }
    int32_t samplesPerTrace() const { return m_samplesPerTrace; }
    float sampleInterval() const { return m_sampleInterval; }
    int32_t formatCode() const { return m_formatCode; }
    // Whether the samples of this format code are decoded (1 IBM reals, 2
    // 32-bit and 3 16-bit integers, 5 IEEE reals, 8 8-bit integers); a file
    // of another code (4, 6, 7, 9, and the later 10-16) is refused by
    // setFileName, the code named in its status.
    static bool formatDecoded(int32_t code) { return code == 1 || code == 2 || code == 3 || code == 5 || code == 8; }
    // The bytes after the last whole trace (a file cut inside a trace).
    int64_t bytesAfterLastTrace() const;
    // Traces are laid out at one length, the file's samples per trace. Every
    // trace header a read or scan passes through is checked against it: the
    // first trace (from 0) whose header gives another nonzero count (bytes
    // 115-116), found so far, or -1. From that trace on the file's traces
    // are not where the layout puts them: what is read there is not traces.
    int64_t firstOddTrace() const
    {
        const int64_t odd = m_firstOddTrace.load();
        return odd < 0 ? -1 : odd >> 16;
    }
    // The samples that trace's header gives.
    int32_t oddTraceSamples() const
    {
        const int64_t odd = m_firstOddTrace.load();
        return odd < 0 ? 0 : static_cast<int32_t>(odd & 0xffff);
    }
    // Reads every trace header of the file (a header-only pass) and answers
    // firstOddTrace().
    int64_t traceLengthsScan();
    // Why the file's traces cannot be read at one length, naming the first
    // trace that differs (counted from 1); empty while none is known.
    std::string traceLengthRefusal() const;
    // Why the file cannot be read whole: the trace-length refusal, else
    // "ends inside a trace: <n> whole traces, <m> bytes left over" for a file
    // cut inside one; empty when neither is known.
    std::string wholeRefusal() const;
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
    // With `on`, each read keeps the bytes of the run it read (`chunk`,
    // `chunkLoaded`, `saveChunk`); without (the default), the bytes go
    // through small buffers of the reading threads and only the traces stay.
    void setKeepChunk(bool on) { m_keepChunk = on; }
    bool keepChunk() const { return m_keepChunk; }
    // Keeps the chunk of every read while it lives, then as it was.
    class ChunkKept {
    public:
        explicit ChunkKept(Segy& segy) : m_segy(segy), m_was(segy.keepChunk()) { segy.setKeepChunk(true); }
        ~ChunkKept() { m_segy.setKeepChunk(m_was); }
        ChunkKept(const ChunkKept&) = delete;
        ChunkKept& operator=(const ChunkKept&) = delete;

    private:
        Segy& m_segy;
        bool m_was;
    };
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
    // The first trace of a file without extended textual headers.
    static constexpr int64_t kFirstTraceOffset = 3600;
    // The binary header's count of extended textual headers (bytes
    // 3505-3506, from 0), and the stanza that ends them where it gives -1.
    static constexpr int32_t kBinaryExtendedHeadersOffset = 304;
    static constexpr const char* kEndTextStanza = "((SEG: EndText))";
    static constexpr int32_t kTraceHeaderBytes = 240;
    // The header scan reads traces of up to this size whole, in reads of
    // about `kScanBlockBytes`.
    static constexpr int64_t kScanWholeTraceBytes = 4096;
    static constexpr int64_t kScanBlockBytes = 1 << 20;
    // Trace reads take a chunk from the file in pieces of about this size,
    // whole traces each, and decode each piece before reading the next.
    static constexpr int64_t kReadPieceBytes = 256 << 10;
    // When the traces are shared out over the worker pool, a run of more
    // bytes than this is read by the workers, each the traces it takes; a
    // shorter one is read in one piece and decoded on the calling thread
    // alone: waking workers for it costs more than they take off, and the
    // caller finds its traces in its own caches afterwards.
    static constexpr int64_t kWorkerReadBytes = 1 << 20;
    // A gather whose samples (stored and working) take more than this is
    // filled past the processor's caches: its first traces would be gone
    // from them before the last were written.
    static constexpr int64_t kCachedSampleBytes = 16 << 20;

private:
    bool parseBinaryHeader();
    // Finds the first trace past the extended textual headers; why the file
    // cannot be laid out when the count is not one the file holds.
    std::string skipExtendedHeaders();
    // The samples per trace and the sample interval, the one reading of
    // them: the binary header's (bytes 3221-3222 and 3217-3218), or where it
    // gives 0 the first trace header's (bytes 115-116 and 117-118), all
    // unsigned; then the trace size and count. 0 samples from both: traces
    // of headers only.
    void layOutTraces();
    // Copies the `length` bytes at `offset` into the chunk from the window,
    // reading a new window first when they lie outside it; false when the
    // window could not hold them or its read failed.
    bool chunkFromWindow(int64_t offset, int64_t length);
    // Appends traces first ... first + n - 1 (already inside the file) to the
    // gather, the dictionary bound already. The number appended.
    int32_t readRun(const std::shared_ptr<Gather>& gather, const std::shared_ptr<SegyDictionary>& dictionary,
                    bool readSamples, bool applyDictionary, int64_t first, int64_t count);
    // With `stream` the samples are stored past the processor's caches (a
    // caller that fills more than they hold); a store fence must follow
    // before another thread sees the trace. A missing working array comes
    // from `gather` (the trace's) when given.
    void decodeSamples(const uint8_t* bytes, const std::shared_ptr<Trace>& trace, bool stream = false,
                       Gather* gather = nullptr);
    void makeRangeTables();
    // The scans' common start: false (with the message) without a usable
    // sort dictionary.
    bool sortPrerequisites();
    // One chunk of `count` traces of a scan: progress, read without samples
    // or their storage, coordinate window and grid numbering. The number of
    // traces read from the file.
    int32_t readSortChunk(const std::shared_ptr<Gather>& gather, int64_t first, int64_t count, const char* label);
    // For the gather of one chunk: the test of which of its traces go into a
    // subset.
    using SubsetChooser = std::function<std::function<bool(Trace&)>(Gather&)>;
    // Copies the chosen traces of the file, chunk by chunk, behind its file
    // headers, under the lock.
    [[nodiscard]] bool writeSubset(const RootPath& outputPath, const std::shared_ptr<SegyDictionary>& dictionary,
                                   const SubsetChooser& choose, const std::string& label);

    std::recursive_mutex m_mutex;
    bool m_verbose = false;
    // Set by the header scans for their reads: the traces get no sample
    // storage (the gather says 0 samples per trace).
    bool m_headersOnly = false;
    std::vector<std::shared_ptr<SegyHeaderValue>> m_binaryHeaderValues;
    std::shared_ptr<Table> m_headerTable;
    bool m_swap = true;
    bool m_valid = false;
    std::string m_status = "File name not set";
    // The file as the file layer names it (a user's file outside the data
    // roots is taken as it stands).
    RootPath m_file;
    int64_t m_fileSize = 0;
    int64_t m_firstTraceOffset = kFirstTraceOffset;
    int32_t m_extendedHeaders = 0;
    int32_t m_traceHeaderSize = kTraceHeaderBytes;
    std::shared_ptr<Buffer> m_textAsRead;
    std::shared_ptr<Buffer> m_textAscii;
    std::shared_ptr<Buffer> m_binaryHeader;
    std::shared_ptr<Buffer> m_traceHeader;
    std::shared_ptr<Buffer> m_sampleBytes;
    std::shared_ptr<Buffer> m_chunk;
    // Trace reads keep the file open between runs (under the mutex).
    FileReader m_reader;
    // The read-ahead window: its size, its bytes and where they start.
    int64_t m_readAheadBytes = 0;
    std::shared_ptr<Buffer> m_window;
    int64_t m_windowOffset = 0;
    int64_t m_windowLength = 0;
    int64_t m_chunkOffset = 0;
    int64_t m_chunkLength = 0;
    bool m_chunkLoaded = false;
    bool m_keepChunk = false;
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
    // Where the samples per trace came from: "binary header" or "first
    // trace header".
    const char* m_samplesSource = "binary header";
    // The first odd trace's index (above 16 bits) and count (below), -1
    // for none: one word, so that readers on worker threads keep the pair.
    std::atomic<int64_t> m_firstOddTrace{-1};
    int64_t m_lastReadMs = 0;
    int64_t m_totalReadMs = 0;

    std::shared_ptr<Table> m_rangeTableInt8;
    std::shared_ptr<Table> m_rangeTableInt16;
    std::shared_ptr<Table> m_rangeTableInt32;
    std::shared_ptr<Table> m_rangeTableFloatIBM;
    std::shared_ptr<Table> m_rangeTableFloatIEEE;

    // Sort information.
    int32_t m_sorted = 0;
    std::string m_sortMessage;
    std::vector<int64_t> m_shotRunFirst;
    std::vector<int64_t> m_shotRunCount;
    std::vector<int64_t> m_stationRunFirst;
    std::vector<int64_t> m_stationRunCount;
    bool m_shotOrdered = false;
    bool m_stationOrdered = false;
    std::shared_ptr<SegyDictionary> m_sortDictionary;
    bool m_geometry = false;
    bool m_binStations = false;
    double m_stationBinSize = 25.0;
    bool m_binShots = false;
    double m_shotBinSize = 5.0;
    std::shared_ptr<ProgressNotice> m_progress;
    bool m_coordinateWindow = false;
    int64_t m_tracesOutsideWindow = 0;
    double m_minEasting = 0.0;
    double m_maxEasting = 0.0;
    double m_minNorthing = 0.0;
    double m_maxNorthing = 0.0;
    LookupMap m_shotLookup;
    LookupMap m_stationLookup;
    double m_shotAverageSpread = 0.0;
    double m_stationAverageSpread = 0.0;
    int32_t m_contiguousShots = 0;
    int32_t m_contiguousStations = 0;
    std::shared_ptr<Table> m_shotTable;
    std::shared_ptr<Table> m_stationTable;
    std::vector<int64_t> m_ensembleStarts;
    std::string m_probeKind = "Unsorted";
    std::string m_probeMessage;
    bool m_probeShotOrdered = false;
    bool m_probeStationOrdered = false;
    bool m_probeShotConsistent = true;
    bool m_probeStationConsistent = true;
};

}  // namespace Tarnwick
