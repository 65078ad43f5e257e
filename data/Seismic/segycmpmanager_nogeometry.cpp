/*
 * Indexes the traces of a SEG-Y file by bin, so that a CMP gather can be read straight from the
 * file, and keeps that index in a record on disk. A scan passes through the file in order and
 * feeds the lookup, the grid and the per-bin sums from the same traces. A gather is then a search
 * for a bin's first trace and fold, followed by a read. Since a bin is held as one run of trace
 * numbers, a file that scatters its bins, or that changed after indexing, is refused and the
 * manager emptied.
 */
#include "data/Gather/gather.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segycmpmanager.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>

namespace Tarnwick {

namespace {

const char* kSource = "data/Seismic/segycmpmanager";

// Traces of one read in the scan.
constexpr int64_t kScanPartTraces = 4096;

// Per-bin results of a scan.
struct BinSums {
    double fold = 0.0;
    double power = 0.0;
    double maxOffset = 0.0;
};

// The sum of squares, not a mean, so longer traces weigh more. Samples are multiplied by 10000
// first: one of 0.01 becomes 100 and adds 10000. A trace without samples gives 0 but still counts
// in its bin's fold.
double tracePower(Trace& trace)
{
    const auto samples = trace.getSamples();
    if (!samples) return 0.0;
    double sum = 0.0;
    for (uint64_t k = 0; k < samples->length; ++k) {
        const double v = 10000.0 * static_cast<double>(samples->m_data[k]);
        sum += v * v;
    }
    return sum;
}

// What tells a file from another at the same path, or from itself rewritten:
// size, modification time (ns), device and inode; all 0 when it cannot be
// read. Asked of the file the opener opens there, beneath its data root.
std::array<int64_t, 4> fileIdentity(const RootPath& path)
{
    // O_PATH yields a descriptor that refers to the file without opening it for reading, which is
    // enough for fstat.
    const int fd = VelmoraFileSystem::instance().descriptor_open(path, O_PATH | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat info {};
    const bool known = ::fstat(fd, &info) == 0;
    ::close(fd);
    if (!known) return {};
    return {static_cast<int64_t>(info.st_size),
            static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + static_cast<int64_t>(info.st_mtim.tv_nsec),
            static_cast<int64_t>(info.st_dev), static_cast<int64_t>(info.st_ino)};
}

}  // namespace

SegyCmpManager_NoGeometry::SegyCmpManager_NoGeometry() { renew(); }

// The renewal must come first, because it clears the refusal text as well; a reason set before it
// would be lost.
void SegyCmpManager_NoGeometry::refuse(const std::string& why)
{
    renew();
    refusal = why;
    VELMORA_REPORT(why);
}

// New objects take the place of the old ones instead of being cleared, so a caller still holding
// the earlier grid or lookup does not see it emptied. The count offGridTraces is left alone here;
// scan resets it itself.
void SegyCmpManager_NoGeometry::renew()
{
    refusal.clear();
    refusedSegyFile = RootPath();
    refusedDictionaryFile = RootPath();
    m_identity = {};
    dictionary = std::make_shared<SegyDictionary>();
    segy = std::make_shared<Segy>();
    lookup = std::make_shared<CMP_Lookup>();
    grid = std::make_shared<Grid3D>();
}

void SegyCmpManager_NoGeometry::scan(const std::shared_ptr<Grid3D>& projectGrid, const RootPath& segyFileName,
                                     const RootPath& dictionaryFileName)
{
    // Copies: the paths may be this manager's own refused ones, which the
    // renewal clears.
    const RootPath segyFile = segyFileName;
    const RootPath dictionaryFile = dictionaryFileName;
    renew();
    dictionary->readFile(dictionaryFile);
    segy->setFileName(segyFile);
    // Taken before any trace is read, so that a file rewritten while the scan runs no longer
    // matches the saved identity at load.
    m_identity = fileIdentity(segy->path());
    const bool testing = projectGrid && projectGrid->m_valid;
    // A trace counts as off the grid when it lies farther than a fifth of the inline bin size from
    // the position the project grid gives its bin: 5 for bins of 25. The other value is not
    // compared with anything, as nothing is tested without a valid project grid.
    const double limit = testing ? projectGrid->binSizeInline() / 5.0 : 5.0;
    offGridTraces = 0;

    std::map<std::pair<int32_t, int32_t>, BinSums> bins;
    double maxPower = 0.0;
    const int64_t total = segy->valid() ? segy->traceCount() : 0;
    auto gather = std::make_shared<Gather>();
    // A read that returns no traces before the counted total is reached ends both loops; what was
    // read until then is still indexed.
    bool ended = false;
    for (int64_t start = 0; start < total && !ended; start += kScanBlockTraces) {
        // Each step below passes over the traces read: parts that stay in
        // the processor's caches between the steps.
        const int64_t end = std::min(total, start + kScanBlockTraces);
        bool anyRead = false;
        // The last part is cut to the block's end: 10000 traces would be read as 4096, 4096 and
        // 1808.
        for (int64_t part = start; part < end; part += kScanPartTraces) {
            const int32_t n =
                segy->readGather(gather, dictionary, true, true, part, std::min(kScanPartTraces, end - part));
            if (n <= 0) {
                ended = true;
                break;
            }
            lookup->add_cmp_gather(gather);
            int32_t hOffset, hX, hY, hInline, hCrossline;
            {
                std::lock_guard<std::recursive_mutex> lock(gather->m_mutex);
                hOffset = gather->headerIndexAdd(Hdr::Trace, Hdr::Offset, 6);
                hX = gather->headerIndexAdd(Hdr::Trace, Hdr::CdpX, 6);
                hY = gather->headerIndexAdd(Hdr::Trace, Hdr::CdpY, 6);
                hInline = gather->headerIndexAdd(Hdr::Trace, Hdr::Inline, 1);
                hCrossline = gather->headerIndexAdd(Hdr::Trace, Hdr::Crossline, 1);
            }
            for (int32_t i = 0; i < n; ++i) {
                Trace& t = *gather->getTrace(i, false);
                const double offset = t.getHeader(hOffset);
                const double x = t.getHeader(hX);
                const double y = t.getHeader(hY);
                const int32_t il = t.getHeaderInt(hInline);
                const int32_t xl = t.getHeaderInt(hCrossline);
                const double power = tracePower(t);
                BinSums& bin = bins[{il, xl}];
                bin.fold += 1.0;
                bin.maxOffset = std::max(bin.maxOffset, offset);
                bin.power += power;
                grid->add_cell(il, xl, 0.0, offset, x, y, 0, 0);
                if (testing) {
                    const double dx = x - projectGrid->cdpX(il, xl);
                    const double dy = y - projectGrid->cdpY(il, xl);
                    if (std::sqrt(dx * dx + dy * dy) > limit) ++offGridTraces;
                }
                maxPower = std::max(maxPower, power);
            }
            anyRead = true;
        }
        if (!anyRead) break;
        std::cout << "SegyCmpManager::SegyCmpManager " << " start " << start + kScanBlockTraces << " max_power "
                  << maxPower << " SegyFile->traceCount() " << total << std::endl;
    }
    // The lookup gives one first trace and one fold per bin, and gather() reads that many traces
    // in a row. Traces of a bin lying in several places cannot be reached that way, so the whole
    // scan is given up.
    if (lookup->scattered_bins() > 0) {
        refuse(lookup->scattered_refusal(segyFile.text()));
        return;
    }
    // Without a single cell there is no inline or crossline range to size the layers by.
    if (grid->m_cells.empty()) return;
    grid->fold_from_segy();

    const int32_t ni = grid->inlineCount();
    const int32_t nc = grid->crosslineCount();
    auto valid = std::make_shared<Array_Bool_2D>(ni, nc);
    auto fold = std::make_shared<Array_Float_2D>(ni, nc);
    auto totalPower = std::make_shared<Array_Float_2D>(ni, nc);
    auto averagePower = std::make_shared<Array_Float_2D>(ni, nc);
    auto maxOffset = std::make_shared<Array_Float_2D>(ni, nc);
    double largestAverage = 0.0;
    for (const auto& [bin, sums] : bins) {
        // Layers count from the grid's lowest inline and crossline: with a lowest inline of 100,
        // inline 103 goes to row 3.
        const int32_t i = bin.first - grid->minInline();
        const int32_t j = bin.second - grid->minCrossline();
        if (i < 0 || j < 0 || i >= ni || j >= nc) continue;
        // A bin enters the map only together with a trace, so its fold is at least 1 and never
        // divides by zero.
        const double average = sums.power / sums.fold;
        valid->set(i, j, true);
        fold->set(i, j, static_cast<float>(sums.fold));
        totalPower->set(i, j, static_cast<float>(sums.power));
        averagePower->set(i, j, static_cast<float>(average));
        maxOffset->set(i, j, static_cast<float>(sums.maxOffset));
        largestAverage = std::max(largestAverage, average);
    }
    grid->set_array_bool("Valid", valid);
    grid->set_array_float("Fold", fold);
    grid->set_array_float("AveragePower", averagePower);
    grid->set_array_float("TotalPower", totalPower);
    std::cout << "SegyCmpManager::SegyCmpManager " << " max_power " << largestAverage << std::endl;
    grid->set_array_float("MaxOffset", maxOffset);
}

// Collects the bins from (x, y) upward, to x + radi and y + radc inclusive: radi 1 and radc 2 ask
// for 2 * 3 = 6 bins, with y running fastest. Negative extents count as 0. Bins without traces are
// skipped, so the result can be empty but is not null.
std::shared_ptr<Gather> SegyCmpManager_NoGeometry::gather(int64_t x, int64_t y, int32_t radi, int32_t radc)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto result = std::make_shared<Gather>();
    radi = std::max(radi, 0);
    radc = std::max(radc, 0);
    for (int64_t i = 0; i <= radi; ++i)
        for (int64_t j = 0; j <= radc; ++j) {
            const auto& positions = lookup->trace_positions();
            const auto found = positions.find({x + i, y + j});
            if (found == positions.end()) continue;
            const auto fold = lookup->folds().find({x + i, y + j});
            const int64_t count = fold == lookup->folds().end() ? 0 : fold->second;
            if (count <= 0) continue;
            auto part = std::make_shared<Gather>();
            segy->readGather(part, dictionary, true, true, found->second, count);
            result->append(part);
        }
    std::cout << "SegyCmpManager_NoGeometry::gather " << " radi " << radi << " radc " << radc << " traceCount "
              << result->traceCount() << std::endl;
    return result;
}

bool SegyCmpManager_NoGeometry::isValid()
{
    return segy && segy->valid() && segy->path().valid() && grid && grid->m_valid && lookup &&
           !lookup->folds().empty();
}

// The order of the fields is the format: load takes them from the buffer one after another, so a
// change here needs the same change there and a new version. The identity written is the one held
// since the scan or load, not the file's present one, so a change made in between is still
// noticed.
bool SegyCmpManager_NoGeometry::save(const RootPath& path)
{
    auto b = std::make_shared<Buffer>(100000);
    b->putInt32(kMagic);
    b->putInt32(kVersion);
    b->putStdString(segy ? segy->path().text() : std::string());
    b->putStdString(dictionary ? dictionary->fileName().text() : std::string());
    for (const int64_t v : m_identity) b->putInt64(v);
    grid->save(b);
    lookup->save(b);
    return VelmoraFileSystem::instance().buffer_save_file(path, b, true);
}

void SegyCmpManager_NoGeometry::load(const RootPath& file)
{
    renew();
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string& path = file.text();
    if (!fs.file_exists(file)) return;
    bool ok = false;
    const auto b = fs.buffer_read_file(file, &ok);
    // Eight bytes hold the magic and the version, which are read next without a further check.
    if (!ok || !b || b->remaining() < 8) {
        VELMORA_REPORT("bad record: " + path);
        return;
    }
    if (b->getInt32() != kMagic) {
        VELMORA_REPORT("bad magic");
        return;
    }
    const int32_t version = b->getInt32();
    // A record of another version is passed over without a report, and the manager stays as
    // renewed.
    if (version != kVersion && version != kVersionWithoutIdentity) return;
    // The files as the record names them.
    const std::string segyText = b->getStdString();
    const std::string dictionaryText = b->getStdString();
    const RootPath segyFile = VelmoraAppData::root_path_of(segyText);
    const RootPath dictionaryFile = VelmoraAppData::root_path_of(dictionaryText);
    std::array<int64_t, 4> saved{};
    if (version == kVersion) {
        if (b->remaining() < 8 * saved.size()) {
            VELMORA_REPORT("bad record: " + path);
            return;
        }
        for (int64_t& v : saved) v = b->getInt64();
    }
    // The index names traces by their place in the file: another file, or
    // the same one rewritten, would give other traces under its bins.
    const std::array<int64_t, 4> now = fileIdentity(segyFile);
    const bool readable = now != std::array<int64_t, 4>{};
    // A record of kVersionWithoutIdentity has nothing to compare, so it is held only to the trace
    // range check at the end.
    if (version == kVersion && now != saved) {
        // A copy put back (same size and time, a new inode) is a new file
        // too: nothing tells that its traces are the ones indexed.
        refuse("CDP gathers of " + path + " not used: " + segyText +
               (readable ? std::string(" was changed, replaced or restored since they were indexed")
                         : std::string(" cannot be read")) +
               "; import the CDP gathers again");
        // Set after the refusal, whose renewal clears both paths. They are kept only when the file
        // could be opened, so that a new scan can be started from them.
        if (readable) {
            refusedSegyFile = segyFile;
            refusedDictionaryFile = dictionaryFile;
        }
        return;
    }
    // A record that came without an identity takes on the file's present one here, and the next
    // save writes it along.
    m_identity = now;
    dictionary->readFile(dictionaryFile);
    segy->setFileName(segyFile);
    // Grid before lookup, as save wrote them: each reads on from where the one before it stopped
    // in the buffer.
    grid->load(b);
    lookup = std::make_shared<CMP_Lookup>(b);
    const int64_t traces = segy->valid() ? segy->traceCount() : 0;
    // The run of each bin must end within the file: first trace 900 with fold 60 needs 960 traces,
    // so a file of 950 is refused and one of 960 passes.
    for (const auto& [bin, fold] : lookup->folds()) {
        const auto position = lookup->trace_positions().find(bin);
        if (position == lookup->trace_positions().end() || position->second < 0 || fold < 0 ||
            position->second + fold > traces) {
            // The refusal replaces the lookup whose folds this loop walks, so the method has to
            // return right after it.
            refuse("CDP gathers of " + path + " not used: their bins name traces that " + segyText +
                   " does not hold; import the CDP gathers again");
            if (readable) {
                refusedSegyFile = segyFile;
                refusedDictionaryFile = dictionaryFile;
            }
            return;
        }
    }
}

}  // namespace Tarnwick
