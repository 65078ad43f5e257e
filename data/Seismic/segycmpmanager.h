#pragma once

#include "data/Shared/geometryextraction.h"
#include "data/Shared/rootpath.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Tarnwick {

class Gather;
class GatherDictionary;
class Grid3D;
class Segy;
class SegyDictionary;
class Table;

// Bin-by-bin access to CMP-sorted trace data. A bin is (x, y) = ("Trace"
// "Inline", "Crossline"); the traces of a bin lie next to each other in a
// file and are read back as one run from the bin's first trace.
class CmpManager_Base {
public:
    virtual int64_t minBinX() = 0;
    virtual int64_t maxBinX() = 0;
    virtual int64_t minBinY() = 0;
    virtual int64_t maxBinY() = 0;
    virtual std::shared_ptr<Gather> gather(int64_t x, int64_t y) = 0;
    virtual bool binExists(int64_t x, int64_t y) = 0;
    virtual int64_t fold(int64_t x, int64_t y) = 0;

    std::recursive_mutex m_mutex;
    std::shared_ptr<Table> m_shotTable;
    std::shared_ptr<Table> m_stationTable;
    std::shared_ptr<Grid3D> m_grid;
    int64_t MinBinX = 1000000000;
    int64_t MaxBinX = -1000000000;
    int64_t MinBinY = 1000000000;
    int64_t MaxBinY = -1000000000;

protected:
    CmpManager_Base();
    ~CmpManager_Base();
};

// The manager of CMP-sorted SEG-Y files whose traces carry shot and receiver
// geometry. The constructor scans every file that opens (headers only, in
// blocks of 100000 traces): the bin index of each file, the bin grid and the
// shot and station tables. A bin held by several files collects their traces
// in file order; every gather read is also added to both geometry
// extractions. Bin reads go through a read-ahead window of each file (see
// `Segy::setReadAhead`): the files are taken as unchanged since the scan.
// `gather`, `binExists` and `fold` hold the mutex.
class SegyCmpManager : public CmpManager_Base {
public:
    // Without `extractGeometry` the shot and station tables stay without
    // rows and the gathers read carry no IDs of the extractions: for a
    // reader that takes its geometry from elsewhere.
    SegyCmpManager(const std::vector<RootPath>& files, const RootPath& dictionaryFile, bool extractGeometry = true);
    ~SegyCmpManager();

    int64_t minBinX() override { return MinBinX; }
    int64_t maxBinX() override { return MaxBinX; }
    int64_t minBinY() override { return MinBinY; }
    int64_t maxBinY() override { return MaxBinY; }
    // The bin's traces with samples; empty when no file holds it.
    std::shared_ptr<Gather> gather(int64_t x, int64_t y) override;
    bool binExists(int64_t x, int64_t y) override;
    // The sum of the bin's folds over the files; -999999 when none holds it.
    int64_t fold(int64_t x, int64_t y) override;
    // Takes a gather its reader is done with: a later bin read fills its
    // trace objects again (as `Gather::newBlankTrace` does: a trace or array
    // still held elsewhere is not reused) and its dictionary when nothing
    // else holds it and it begins with the entries a read makes (cut back to
    // those); the rest of it goes at once, on the calling thread, as do
    // trace objects that would bring the spares past kSpareBytes. Safe from
    // any thread.
    void reuseTraces(std::shared_ptr<Gather> done);

    static constexpr int64_t kScanBlockTraces = 100000;
    static constexpr int64_t kSpareBytes = int64_t(64) << 20;

    std::shared_ptr<SegyDictionary> Dictionary;
    // Why the files were not used (one whose bins are not each one run of
    // traces, whose reads would give other bins' traces): the manager then
    // holds no file, and this was reported once. Empty when they were.
    std::string refusal;
    std::vector<std::shared_ptr<Segy>> m_segyList;
    std::vector<std::shared_ptr<CMP_Lookup>> CMPList;
    std::shared_ptr<GeometryExtraction> ShotExtractor;
    std::shared_ptr<GeometryExtraction> StationExtractor;

private:
    // The spare's dictionary cut back to the layout (the entries a read
    // makes) when it begins with those and nothing else holds it; else null.
    static std::shared_ptr<GatherDictionary> readDictionary(Gather& spare,
                                                            const std::shared_ptr<GatherDictionary>& layout);
    // The gather a bin read fills: a spare where there is one; `fresh` when
    // its dictionary is new. The lines of the spares next in turn are asked
    // for meanwhile.
    std::shared_ptr<Gather> readTarget(bool& fresh);

    bool m_extractGeometry = true;
    // The dictionary entries a bin read makes in a new gather; set once.
    std::shared_ptr<GatherDictionary> m_readLayout;
    // Gathers made from those handed to `reuseTraces`, for the next reads,
    // each with the count of its trace objects, and the count of them all,
    // at most m_spareLimit. The mutex also guards m_readLayout.
    std::mutex m_sparesMutex;
    std::vector<std::pair<std::shared_ptr<Gather>, size_t>> m_spares;
    size_t m_spareTraces = 0;
    size_t m_spareLimit = 0;
    // Spares the reads took in one go, the next one last (guarded by
    // m_mutex, as the reads are).
    std::vector<std::shared_ptr<Gather>> m_taken;
    static constexpr size_t kTakenAtOnce = 32;
};

// The manager of one CMP-sorted SEG-Y file without shot and receiver
// geometry: its bin index, its inline/crossline grid with the per-bin arrays
// "Valid", "Fold", "TotalPower", "AveragePower" and "MaxOffset" (a trace's
// power is the sum of the squares of its working samples times 10000), and
// the count of traces whose CDP lies off a project grid. The index and grid
// are stored in a comparison folder's "/cmpgatherdata" file: int32 magic
// 28569786, int32 version 1001, the SEG-Y and dictionary file names (string
// records), the SEG-Y file's size, modification time (ns), device and inode
// at the scan (int64 each), the grid record and the bin index record. A
// version 1000 record has no file identity: it is reopened when its bins
// fit in the file's traces.
//
// A file whose bins are not each one run of traces, and a saved index whose
// SEG-Y file was changed or replaced since its scan, are refused: the
// manager stays empty and `refusal` says why (reported once).
class SegyCmpManager_NoGeometry {
public:
    SegyCmpManager_NoGeometry();
    virtual ~SegyCmpManager_NoGeometry() = default;

    // Replaces the members and scans the file. With a defined project grid,
    // a trace whose (CdpX, CdpY) lies farther than a fifth of the project's
    // inline bin size from the project position of its bin counts in
    // `offGridTraces`.
    void scan(const std::shared_ptr<Grid3D>& projectGrid, const RootPath& segyFile, const RootPath& dictionaryFile);
    // The traces of bins x .. x + radi, y .. y + radc (negative counts as 0),
    // inline outer, crossline inner.
    // Safe from several threads (the manager's lock serialises the reads).
    virtual std::shared_ptr<Gather> gather(int64_t x, int64_t y, int32_t radi, int32_t radc);
    bool isValid();
    [[nodiscard]] bool save(const RootPath& path);
    // Reads a file written by `save` without a new scan; a missing file
    // leaves the manager empty.
    void load(const RootPath& path);

    static constexpr int32_t kMagic = 28569786;
    static constexpr int32_t kVersion = 1001;
    static constexpr int32_t kVersionWithoutIdentity = 1000;
    static constexpr int64_t kScanBlockTraces = 100000;

    std::recursive_mutex m_mutex;
    // Why the last scan or load left the manager empty; empty when it did not.
    std::string refusal;
    // After a load refused because the SEG-Y file there is not the one
    // indexed (changed, replaced, or restored byte for byte as a new file),
    // its SEG-Y and dictionary file names: a new scan of them takes the file
    // as it now is. Naming nothing otherwise (and when the file cannot be
    // read).
    RootPath refusedSegyFile;
    RootPath refusedDictionaryFile;
    std::shared_ptr<SegyDictionary> dictionary;
    std::shared_ptr<Segy> segy;
    std::shared_ptr<CMP_Lookup> lookup;
    std::shared_ptr<Grid3D> grid;
    int32_t offGridTraces = 0;

private:
    void renew();
    // Empties the manager and reports why, once.
    void refuse(const std::string& why);
    // The SEG-Y file's size, modification time, device and inode at the scan.
    std::array<int64_t, 4> m_identity{};
};

}  // namespace Tarnwick
