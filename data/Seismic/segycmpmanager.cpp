#include "data/Seismic/segycmpmanager.h"

#include "data/Gather/gather_headers.h"
#include "data/Gather/tools_gather.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"

#include <algorithm>
#include <iostream>

namespace Tarnwick {

namespace {

const char* kSource = "data/Seismic/segycmpmanager";

// Traces of the first read of a file in the header scan, whose steps add their headers to
// the gather's dictionary, and of the later reads: parts that stay in the processor's L2.
constexpr int64_t kScanFirstPartTraces = 4096, kScanPartTraces = 256;
constexpr int64_t kReadAheadBytes = int64_t(1) << 20;  // the read-ahead of the bin reads

// The bin's run of consecutive traces in one file, when the file holds it.
bool binRun(const CMP_Lookup& lookup, int64_t x, int64_t y, int64_t& first, int64_t& count)
{
    const auto found = lookup.trace_positions().find({x, y});
    if (found == lookup.trace_positions().end()) return false;
    first = found->second;
    const auto fold = lookup.folds().find({x, y});
    count = fold == lookup.folds().end() ? 0 : fold->second;
    return true;
}

// A bin read writes or reads the lines of a spare gather that was last used
// on another thread: each first touch of its trace objects, arrays and
// dictionary entries would wait for a line from another core, one after the
// other. The lines are asked for ahead of the read, a level of pointers a
// read further down the spares: at each read the spare `kSpareLevels - k`
// reads ahead gets level k, whose pointers sit in the lines level k - 1 asked
// for. Only what the spare alone holds is looked into.
constexpr size_t kSpareLevels = 5;

void prefetchLines(const void* object, size_t bytes)
{
    // An object made by make_shared has its counts just before it.
    const char* from = static_cast<const char*>(object) - 16;
    for (size_t at = 0; at < bytes + 16; at += 64) __builtin_prefetch(from + at, 1);
    __builtin_prefetch(from + bytes + 15, 1);
}

template <typename Array>
void prefetchCells(const std::shared_ptr<Array>& a)
{
    if (!a || a.use_count() != 1 || !a->m_data) return;
    const size_t cells = static_cast<size_t>(std::min<uint64_t>(a->length, 4096 / sizeof(*a->m_data)));
    if (cells > 0) prefetchLines(a->m_data, cells * sizeof(*a->m_data));
}

void prefetchSpare(const Gather& spare, size_t level)
{
    const std::shared_ptr<GatherDictionary>& d = spare.m_dictionary;
    switch (level) {
    case 0:
        __builtin_prefetch(&spare.m_traceList, 1);
        __builtin_prefetch(&spare.m_dictionary, 1);
        break;
    case 1:
        if (!spare.m_traceList.empty())
            prefetchLines(spare.m_traceList.data(), spare.m_traceList.size() * sizeof(spare.m_traceList[0]));
        if (d) prefetchLines(d.get(), sizeof(GatherDictionary));
        break;
    case 2:
        for (const auto& t : spare.m_traceList)
            if (t) prefetchLines(t.get(), sizeof(Trace));
        if (d && d.use_count() == 1 && !d->m_entries.empty())
            prefetchLines(d->m_entries.data(), d->m_entries.size() * sizeof(d->m_entries[0]));
        break;
    case 3:
        for (const auto& t : spare.m_traceList) {
            if (!t || t.use_count() != 1) continue;
            if (t->m_samples) prefetchLines(t->m_samples.get(), sizeof(Array_Float_1D));
            if (t->m_workingSamples) prefetchLines(t->m_workingSamples.get(), sizeof(Array_Float_1D));
            if (t->m_headers) prefetchLines(t->m_headers.get(), sizeof(Array_Double_1D));
        }
        if (d && d.use_count() == 1)
            for (const auto& e : d->m_entries)
                if (e) prefetchLines(e.get(), sizeof(GatherDictionaryEntry));
        break;
    default:
        for (const auto& t : spare.m_traceList) {
            if (!t || t.use_count() != 1) continue;
            prefetchCells(t->m_samples);
            prefetchCells(t->m_workingSamples);
            prefetchCells(t->m_headers);
        }
        break;
    }
}

}  // namespace

CmpManager_Base::CmpManager_Base() : m_grid(std::make_shared<Grid3D>()) {}

CmpManager_Base::~CmpManager_Base() = default;

// ============================================================================
// SegyCmpManager
// ============================================================================

SegyCmpManager::SegyCmpManager(const std::vector<RootPath>& files, const RootPath& dictionaryFile, bool extractGeometry)
    : Dictionary(std::make_shared<SegyDictionary>()),
      ShotExtractor(std::make_shared<GeometryExtraction>(Hdr::Shot)),
      StationExtractor(std::make_shared<GeometryExtraction>(Hdr::Station)),
      m_extractGeometry(extractGeometry)
{
    Dictionary->readFile(dictionaryFile);
    for (const RootPath& name : files) {
        auto segy = std::make_shared<Segy>();
        segy->setFileName(name);
        if (!segy->valid() || !segy->path().valid()) continue;
        auto lookup = std::make_shared<CMP_Lookup>();
        m_segyList.push_back(segy);
        CMPList.push_back(lookup);

        const int64_t total = segy->traceCount();
        auto gather = std::make_shared<Gather>();
        bool ended = false;
        for (int64_t start = 0; start < total && !ended; start += kScanBlockTraces) {
            std::cout << "SegyCmpManager::SegyCmpManager " << " start " << start << " of " << total << std::endl;
            // Each step below passes over the headers of the traces read.
            const int64_t end = std::min(total, start + kScanBlockTraces);
            for (int64_t part = start, size = start > 0 ? kScanPartTraces : kScanFirstPartTraces; part < end;
                 part += size, size = kScanPartTraces) {
                const int32_t n = segy->readGather(gather, Dictionary, false, true, part, std::min(size, end - part));
                if (n <= 0) {
                    ended = true;
                    break;
                }
                if (m_extractGeometry) {
                    ShotExtractor->addGather(gather, false);
                    StationExtractor->addGather(gather, false);
                }
                lookup->add_cmp_gather(gather);
                Tools_Gather::computeOffsetAndAzimuth(gather, false);
                std::lock_guard<std::recursive_mutex> lock(gather->m_mutex);
                const int32_t hOffset = gather->headerIndexAdd(Hdr::Trace, Hdr::Offset, 6);
                const int32_t hX = gather->headerIndexAdd(Hdr::Trace, Hdr::CdpX, 6);
                const int32_t hY = gather->headerIndexAdd(Hdr::Trace, Hdr::CdpY, 6);
                const int32_t hInline = gather->headerIndexAdd(Hdr::Trace, Hdr::Inline, 1);
                const int32_t hCrossline = gather->headerIndexAdd(Hdr::Trace, Hdr::Crossline, 1);
                std::vector<Grid3D::CellTrace> cells(static_cast<size_t>(n));
                for (int32_t i = 0; i < n; ++i) {
                    Trace& t = *gather->m_traceList[static_cast<size_t>(i)];
                    cells[static_cast<size_t>(i)] = {Trace::nearestInt32(headerValue(t, hInline)),
                                                     Trace::nearestInt32(headerValue(t, hCrossline)), 0.0,
                                                     headerValue(t, hOffset), headerValue(t, hX),
                                                     headerValue(t, hY), 0, 0};
                }
                m_grid->add_cells(cells.data(), cells.size());
            }
        }
        if (lookup->scattered_bins() > 0) {
            refusal = lookup->scattered_refusal(name.text());
            VELMORA_REPORT(refusal);
            m_segyList.clear();
            CMPList.clear();
            m_grid = std::make_shared<Grid3D>();
            ShotExtractor = std::make_shared<GeometryExtraction>(Hdr::Shot);
            StationExtractor = std::make_shared<GeometryExtraction>(Hdr::Station);
            break;
        }
        // Bins are read in file order, mostly: one read serves many.
        segy->setReadAhead(kReadAheadBytes);
    }
    if (!m_grid->m_cells.empty()) m_grid->fold_from_segy();
    ShotExtractor->finalize();
    StationExtractor->finalize();
    m_shotTable = ShotExtractor->table();
    m_stationTable = StationExtractor->table();
    for (const auto& lookup : CMPList) {
        MinBinX = std::min(MinBinX, lookup->min_inline());
        MaxBinX = std::max(MaxBinX, lookup->max_inline());
        MinBinY = std::min(MinBinY, lookup->min_crossline());
        MaxBinY = std::max(MaxBinY, lookup->max_crossline());
    }
    std::cout << "SegyCmpManager::SegyCmpManager " << " MinBinX " << MinBinX << " MaxBinX " << MaxBinX
              << " MinBinY " << MinBinY << " MaxBinY " << MaxBinY << std::endl;
    // A spare trace holds its header row, its stored and working samples.
    int64_t samples = 0;
    for (const auto& segy : m_segyList) samples = std::max<int64_t>(samples, segy->samplesPerTrace());
    const auto traceBytes = static_cast<int64_t>(Trace::memoryBytes(static_cast<double>(samples)));
    m_spareLimit = static_cast<size_t>(kSpareBytes / traceBytes);
}

SegyCmpManager::~SegyCmpManager() = default;

std::shared_ptr<Gather> SegyCmpManager::gather(int64_t x, int64_t y)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::shared_ptr<Gather> result;
    for (size_t n = 0; n < m_segyList.size(); ++n) {
        if (n >= CMPList.size() || !CMPList[n]) {
            VELMORA_REPORT("CMPList[n] null");
            continue;
        }
        if (!Dictionary) {
            VELMORA_REPORT("Dictionary null");
            continue;
        }
        int64_t first = 0, count = 0;
        if (!binRun(*CMPList[n], x, y, first, count) || count <= 0) continue;
        // The first file holding the bin reads straight into the result,
        // into spare trace objects where there are; the traces of further
        // files are appended to it.
        if (!result) {
            bool fresh = false;
            result = readTarget(fresh);
            m_segyList[n]->readGather(result, Dictionary, true, true, first, count);
            if (fresh && result->traceCount() > 0) {
                std::lock_guard<std::mutex> spares(m_sparesMutex);
                if (!m_readLayout) m_readLayout = result->m_dictionary->copy();
            }
            continue;
        }
        if (result->traceCount() == 0) {
            m_segyList[n]->readGather(result, Dictionary, true, true, first, count);
            continue;
        }
        auto part = std::make_shared<Gather>();
        m_segyList[n]->readGather(part, Dictionary, true, true, first, count);
        result->append(part);
    }
    if (!result) result = std::make_shared<Gather>();
    if (!ShotExtractor) VELMORA_REPORT("ShotExtractor null");
    if (!StationExtractor) VELMORA_REPORT("StationExtractor null");
    if (m_extractGeometry && result->traceCount() > 0) {
        if (ShotExtractor) ShotExtractor->addGather(result, false);
        if (StationExtractor) StationExtractor->addGather(result, false);
    }
    return result;
}

std::shared_ptr<Gather> SegyCmpManager::readTarget(bool& fresh)
{
    // More spares join the taken ones behind those already on their way.
    if (m_taken.size() <= kSpareLevels) {
        std::lock_guard<std::mutex> spares(m_sparesMutex);
        const size_t n = std::min(m_spares.size(), kTakenAtOnce);
        std::vector<std::shared_ptr<Gather>> more;
        more.reserve(n + m_taken.size());
        for (size_t k = m_spares.size() - n; k < m_spares.size(); ++k) {
            m_spareTraces -= std::min(m_spareTraces, m_spares[k].second);
            more.push_back(std::move(m_spares[k].first));
        }
        m_spares.resize(m_spares.size() - n);
        for (auto& g : m_taken) more.push_back(std::move(g));
        m_taken.swap(more);
    }
    std::shared_ptr<Gather> target;
    if (!m_taken.empty()) {
        target = std::move(m_taken.back());
        m_taken.pop_back();
        for (size_t level = 0; level < kSpareLevels; ++level) {
            const size_t ahead = kSpareLevels - level;
            if (ahead <= m_taken.size()) prefetchSpare(*m_taken[m_taken.size() - ahead], level);
        }
    }
    if (!target) target = std::make_shared<Gather>();
    fresh = target->m_dictionary->size() == 0;
    return target;
}

std::shared_ptr<GatherDictionary> SegyCmpManager::readDictionary(Gather& spare,
                                                                 const std::shared_ptr<GatherDictionary>& layout)
{
    std::shared_ptr<GatherDictionary> d = spare.m_dictionary;
    if (!layout || !d || d.use_count() != 2 || d->size() < layout->size()) return nullptr;
    for (int32_t k = 0; k < layout->size(); ++k) {
        const GatherDictionaryEntry& a = *layout->m_entries[static_cast<size_t>(k)];
        const GatherDictionaryEntry* b = d->m_entries[static_cast<size_t>(k)].get();
        if (!b || b->m_index != k || b->m_valueType != a.m_valueType || b->m_column != a.m_column ||
            b->m_table != a.m_table)
            return nullptr;
    }
    d->truncate(layout->size());
    return d;
}

void SegyCmpManager::reuseTraces(std::shared_ptr<Gather> done)
{
    if (!done) return;
    std::shared_ptr<GatherDictionary> layout;
    {
        std::lock_guard<std::mutex> spares(m_sparesMutex);
        layout = m_readLayout;
    }
    // The next read's gather, made here: a new gather as Gather() makes it,
    // with the trace objects and (cut back) dictionary of this one where
    // they serve; the rest of it goes.
    auto target =
        Gather::create(nullptr, done.use_count() == 1 ? readDictionary(*done, layout) : nullptr, 0.0f, 4.0f, 10);
    target->adoptSpares(*done);
    done.reset();
    const size_t traces = target->m_traceList.size();
    std::lock_guard<std::mutex> spares(m_sparesMutex);
    if (traces == 0 || m_spareTraces + traces > m_spareLimit) return;
    m_spareTraces += traces;
    m_spares.emplace_back(std::move(target), traces);
}

bool SegyCmpManager::binExists(int64_t x, int64_t y)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const auto& lookup : CMPList)
        if (lookup && lookup->folds().count({x, y})) return true;
    return false;
}

int64_t SegyCmpManager::fold(int64_t x, int64_t y)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    int64_t sum = 0;
    bool held = false;
    for (const auto& lookup : CMPList) {
        if (!lookup) continue;
        const auto found = lookup->folds().find({x, y});
        if (found == lookup->folds().end()) continue;
        held = true;
        sum += found->second;
    }
    return held ? sum : -999999;
}

}  // namespace Tarnwick
