/*
 * Sorts traces by offset vector into one scratch file per IndexX and counts how many fall in each
 * cell. addGather turns each trace's station-minus-shot distance into a cell through the fold map
 * and queues the trace in the column of that IndexX, which appends its queue to disk once it grows
 * long enough. gatherIndexX later opens a column from its file, ordered by IndexY and split into
 * cells. All records of a sort share one length, fixed by the first trace. Since gatherIndexX
 * reads files and not the queues, the columns must be flushed down to nothing before they are read
 * back.
 */
#include "data/Seismic/deltax_deltay_sort.h"

#include "data/Gather/gather.h"
#include "data/Seismic/cmpsortmanager.h"
#include "data/Seismic/offset_sort.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

namespace Tarnwick {

namespace {
constexpr const char* kSource = "data/Seismic/deltax_deltay_sort";
}  // namespace

// ---- one trace ------------------------------------------------------------------------

DeltaX_DeltaY_Sort_Trace::DeltaX_DeltaY_Sort_Trace(int64_t counter, int32_t shotID, int32_t stationID,
                                                   int32_t indexX, int32_t indexY,
                                                   const std::shared_ptr<Array_Float_1D>& samples)
    : m_counter(counter), m_shotID(shotID), m_stationID(stationID), m_indexX(indexX), m_indexY(indexY), m_ok(true)
{
    // The samples are coded here, so a queued trace holds 16-bit codes and the scale that encode
    // puts in m_scale, not the floats it was given.
    m_samples = CMPSort_Trace::encode(samples, m_scale);
}

DeltaX_DeltaY_Sort_Trace::DeltaX_DeltaY_Sort_Trace(const std::shared_ptr<Buffer>& buffer, std::string* fault)
{
    if (!buffer) {
        if (fault) *fault = "NULL";
        else VELMORA_REPORT("NULL");
        return;
    }
    // The head check comes before any field is read and leaves the cursor behind magic and
    // version, which is why the first field read below is the counter.
    if (const char* head = CMPSort_Trace::recordHead_check(*buffer, kHeaderBytes, kMagic, kVersion)) {
        if (fault) *fault = head;
        else VELMORA_REPORT(head);
        return;
    }
    m_counter = buffer->getInt64();
    m_shotID = buffer->getInt32();
    m_stationID = buffer->getInt32();
    m_indexX = buffer->getInt32();
    m_indexY = buffer->getInt32();
    const int32_t n = buffer->getInt32();
    m_scale = buffer->getFloat();
    // The fields above are already filled when the codes turn out to be cut short, so a caller has
    // to test m_ok and not the field values. m_ok turns true as the last step.
    if (!CMPSort_Trace::getCodes(*buffer, n, m_samples)) {
        if (fault) *fault = "bad record";
        else VELMORA_REPORT("bad record");
        return;
    }
    m_ok = true;
}

int32_t DeltaX_DeltaY_Sort_Trace::sampleCount() const
{
    return m_samples ? static_cast<int32_t>(m_samples->length) : 0;
}

// This has to agree with what toBuffer writes, because flush_check divides by it. A trace of 1000
// samples gives 40 + 2000 = 2040 bytes; one of 4 samples is stored with 10 codes and gives 60.
int32_t DeltaX_DeltaY_Sort_Trace::recordBytes(int32_t samples)
{
    return kHeaderBytes + 2 * std::max<int32_t>(samples, static_cast<int32_t>(Array_I16_1D::kMinLength));
}

bool DeltaX_DeltaY_Sort_Trace::flush_check(uint64_t position, int32_t bytesPerTrace, const std::string& who)
{
    // The guard keeps the modulo from dividing by zero. With 2040 bytes per trace, position 4080
    // passes with remainder 0, while 4090 fails with remainder 10.
    const uint64_t remainder = bytesPerTrace > 0 ? position % static_cast<uint64_t>(bytesPerTrace) : position;
    if (bytesPerTrace > 0 && remainder == 0) return true;
    std::cout << who << " " << " remainder " << remainder << " BytesPerTrace " << bytesPerTrace << " position "
              << position << std::endl;
    VELMORA_REPORT("check != 0");
    return false;
}

template <class Trace>
std::shared_ptr<Buffer> DeltaX_DeltaY_Sort_Trace::records_write(const std::vector<std::shared_ptr<Trace>>& traces,
                                                                int32_t bytesPerTrace, const std::string& who)
{
    auto b = std::make_shared<Buffer>(DeltaX_DeltaY_Sort_GatherIndexX::kFlushBufferBytes);
    for (const auto& t : traces) {
        t->toBuffer(b);
        // Testing after each record, not once at the end, matters: records of 2030 and 2050 bytes
        // add up to 4080 and would pass a single final test for 2040, although a reader could not
        // step through them evenly.
        if (!flush_check(b->position(), bytesPerTrace, who)) return nullptr;
    }
    return b;
}

// The template body lives in this source file, so other files can link only to the instantiations
// named here. A further trace class needs its own line.
template std::shared_ptr<Buffer> DeltaX_DeltaY_Sort_Trace::records_write<DeltaX_DeltaY_Sort_Trace>(
    const std::vector<std::shared_ptr<DeltaX_DeltaY_Sort_Trace>>&, int32_t, const std::string&);
template std::shared_ptr<Buffer> DeltaX_DeltaY_Sort_Trace::records_write<Offset_Sort_Trace>(
    const std::vector<std::shared_ptr<Offset_Sort_Trace>>&, int32_t, const std::string&);

void DeltaX_DeltaY_Sort_Trace::toBuffer(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) {
        VELMORA_REPORT("NULL");
        return;
    }
    const int32_t n = sampleCount();
    // The order and widths must match the reading constructor: 4 + 4 + 8 + 4 × 4 + 4 + 4 = 40
    // bytes, the kHeaderBytes that recordBytes counts. Changing a field means changing all three.
    buffer->putInt32(kMagic);
    buffer->putInt32(kVersion);
    buffer->putInt64(m_counter);
    buffer->putInt32(m_shotID);
    buffer->putInt32(m_stationID);
    buffer->putInt32(m_indexX);
    buffer->putInt32(m_indexY);
    buffer->putInt32(n);
    buffer->putFloat(m_scale);
    CMPSort_Trace::putCodes(*buffer, m_samples.get(), n);
}

// ---- one column ------------------------------------------------------------------------

DeltaX_DeltaY_Sort_GatherIndexX::DeltaX_DeltaY_Sort_GatherIndexX(const RootPath& folder, int32_t indexX,
                                                                 int32_t bytesPerTrace)
    : m_folder(folder), m_path(data_path(folder, indexX)), m_indexX(indexX), m_bytesPerTrace(bytesPerTrace)
{
    // A column made on an existing file loads its records into m_traces, the same list that flush
    // writes out. Such a column is for reading: flushing it would append its records to the file a
    // second time.
    if (VelmoraFileSystem::instance().file_exists(m_path)) open();
}

RootPath DeltaX_DeltaY_Sort_GatherIndexX::data_path(const RootPath& folder, int32_t indexX)
{
    // The sum is taken in 64 bits so that an IndexX near the int32 limit cannot overflow. IndexX
    // -3 gives IndexX_999997.data.
    const std::string name = "IndexX_" + std::to_string(static_cast<int64_t>(indexX) + kFileOffset) + ".data";
    return folder.child(name);
}

void DeltaX_DeltaY_Sort_GatherIndexX::addTrace(int64_t counter, int32_t shotID, int32_t stationID, int32_t indexX,
                                               int32_t indexY, const std::shared_ptr<Array_Float_1D>& samples)
{
    m_traces.push_back(
        std::make_shared<DeltaX_DeltaY_Sort_Trace>(counter, shotID, stationID, indexX, indexY, samples));
}

bool DeltaX_DeltaY_Sort_GatherIndexX::flush(int32_t threshold)
{
    // With a threshold of 1000, 1000 pending traces stay in memory and 1001 are written; a
    // threshold of 0 writes whatever is pending. The answer is !m_failed even when there is
    // nothing to do, so a column that failed once keeps answering false.
    if (m_traces.empty() || static_cast<int64_t>(m_traces.size()) <= threshold) return !m_failed;
    const auto b =
        DeltaX_DeltaY_Sort_Trace::records_write(m_traces, m_bytesPerTrace, "DeltaX_DeltaY_Sort_GatherIndexX::flush");
    if (!b) {
        m_traces.clear();
        m_failed = true;
        return false;
    }
    // position() is the number of bytes filled, which is what gets appended. The pending traces
    // are dropped whether or not the append works, and m_failed records the loss.
    if (!VelmoraFileSystem::instance().buffer_append(m_path, b, b->position())) {
        VELMORA_REPORT("records not written to " + m_path.text());
        m_failed = true;
    }
    m_traces.clear();
    return !m_failed;
}

void DeltaX_DeltaY_Sort_GatherIndexX::open()
{
    bool ok = true;
    auto b = VelmoraFileSystem::instance().buffer_read_file(m_path, &ok);
    const uint64_t end = static_cast<uint64_t>(VelmoraFileSystem::instance().file_size(m_path));
    if (!ok) {
        VELMORA_REPORT("unreadable column " + m_path.text());
        return;
    }
    b->m_position = 0;
    while (b->position() < end) {
        auto t = std::make_shared<DeltaX_DeltaY_Sort_Trace>(b);
        if (!t->m_ok) {
            // The rest of the file cannot be framed; keep what came before.
            VELMORA_REPORT("bad column record in " + m_path.text());
            break;
        }
        m_traces.push_back(t);
    }
    // The sort is stable so that traces of one cell keep the order in which they were added to the
    // file.
    std::stable_sort(m_traces.begin(), m_traces.end(),
                     [](const auto& a, const auto& c) { return a->m_indexY < c->m_indexY; });
    int64_t previous = -999999999;
    for (size_t i = 0; i < m_traces.size(); ++i) {
        const int32_t y = m_traces[i]->m_indexY;
        // A new cell starts where IndexY changes; the i == 0 test comes first because back() on an
        // empty list is undefined. Rows -1, -1, 0, 2 give the IndexY list -1, 0, 2, the first
        // positions 0, 2, 3 and the counts 2, 1, 1.
        if (i == 0 || y != m_cellIndexY.back()) {
            if (y <= previous) VELMORA_REPORT("Bad index");
            previous = y;
            m_cellIndexY.push_back(y);
            m_cellFirst.push_back(static_cast<int32_t>(i));
            m_cellCount.push_back(0);
        }
        ++m_cellCount.back();
    }
}

// ---- fold map ------------------------------------------------------------------------

DeltaX_DeltaY_Sort_Map::DeltaX_DeltaY_Sort_Map(int32_t binSize) : m_binSize(std::max(binSize, 1)) {}

// Rounds by adding a half to the magnitude and truncating, the same way on both sides of zero.
// With a bin size of 25, 37.5 gives 1.5 and cell 2, -37.5 gives cell -2, and 12 gives 0.48 and
// cell 0. Truncating without the half would make cell 0 twice as wide as the others.
int32_t DeltaX_DeltaY_Sort_Map::cell(double value, int32_t binSize)
{
    const double q = value / static_cast<double>(std::max(binSize, 1));
    // NaN would pass through the clamp unchanged, and casting it to an integer is undefined, so
    // offsets that are not finite land in cell 0.
    if (!std::isfinite(q)) return 0;
    const double r = q >= 0.0 ? std::trunc(q + 0.5) : -std::trunc(0.5 - q);
    const double lo = static_cast<double>(std::numeric_limits<int32_t>::min());
    const double hi = static_cast<double>(std::numeric_limits<int32_t>::max());
    // The clamp has to come before the cast, since converting a double outside the int32 range is
    // undefined. Both limits are exact in a double.
    return static_cast<int32_t>(std::clamp(r, lo, hi));
}

std::pair<int32_t, int32_t> DeltaX_DeltaY_Sort_Map::index(double dx, double dy)
{
    m_lastIndexX = cell(dx, m_binSize);
    m_lastIndexY = cell(dy, m_binSize);
    return {m_lastIndexX, m_lastIndexY};
}

std::pair<int32_t, int32_t> DeltaX_DeltaY_Sort_Map::add(double dx, double dy)
{
    const auto c = index(dx, dy);
    // A cell not seen before starts at 0 through operator[]. The m_min and m_max fields are not
    // touched here; the manager tracks its own index range while building.
    ++m_fold[c];
    return c;
}

void DeltaX_DeltaY_Sort_Map::merge(const DeltaX_DeltaY_Sort_Map& other)
{
    // Indexes of different bin sizes name different places, so nothing is summed and no fault is
    // reported.
    if (other.m_binSize != m_binSize) return;
    for (const auto& [cell, fold] : other.m_fold) m_fold[cell] += fold;
    // The bounds start crossed so that the first cell sets them. If both maps are empty they stay
    // crossed, with the minimum above the maximum, and unlike after fromBuffer they need not
    // include 0.
    m_minIndexX = m_minIndexY = 10000000;
    m_maxIndexX = m_maxIndexY = -10000000;
    for (const auto& [cell, fold] : m_fold) {
        m_minIndexX = std::min(m_minIndexX, cell.first);
        m_maxIndexX = std::max(m_maxIndexX, cell.first);
        m_minIndexY = std::min(m_minIndexY, cell.second);
        m_maxIndexY = std::max(m_maxIndexY, cell.second);
    }
}

void DeltaX_DeltaY_Sort_Map::foldBounds(Bounds& bounds) const
{
    for (const auto& [cell, fold] : m_fold) bounds.update(static_cast<double>(fold));
}

void DeltaX_DeltaY_Sort_Map::xBounds(Bounds& bounds) const
{
    // The 64-bit factor keeps the products from overflowing for indexes near the int32 limits. For
    // bin size 25 and index 4 the bounds grow to 125 and 75, one full bin either side of the
    // cell's centre at 100.
    const int64_t b = m_binSize;
    for (const auto& [cell, fold] : m_fold) {
        bounds.update(static_cast<double>((cell.first + int64_t(1)) * b));
        bounds.update(static_cast<double>((cell.first - int64_t(1)) * b));
    }
}

void DeltaX_DeltaY_Sort_Map::yBounds(Bounds& bounds) const
{
    const int64_t b = m_binSize;
    for (const auto& [cell, fold] : m_fold) {
        bounds.update(static_cast<double>((cell.second + int64_t(1)) * b));
        bounds.update(static_cast<double>((cell.second - int64_t(1)) * b));
    }
}

void DeltaX_DeltaY_Sort_Map::toBuffer(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) {
        VELMORA_REPORT("NULL");
        return;
    }
    buffer->putInt32(kMagic);
    buffer->putInt32(kVersion);
    buffer->putDouble(static_cast<double>(m_binSize));
    buffer->putInt32(static_cast<int32_t>(m_fold.size()));
    for (const auto& [c, fold] : m_fold) {
        buffer->putInt32(c.first);
        buffer->putInt32(c.second);
        buffer->putInt64(fold);
    }
}

bool DeltaX_DeltaY_Sort_Map::fromBuffer(const std::shared_ptr<Buffer>& buffer)
{
    m_fold.clear();
    m_minIndexX = m_maxIndexX = m_minIndexY = m_maxIndexY = 0;
    if (!buffer) {
        VELMORA_REPORT("NULL");
        return false;
    }
    // 20 bytes are the fixed part that toBuffer writes: magic, version, an 8-byte bin size and the
    // cell count.
    if (buffer->remaining() < 20) {
        VELMORA_REPORT("bad record");
        return false;
    }
    if (buffer->getInt32() != kMagic) {
        VELMORA_REPORT("Bad magic");
        return false;
    }
    if (buffer->getInt32() != kVersion) {
        VELMORA_REPORT("Version?)");
        return false;
    }
    const double bin = buffer->getDouble();
    const int32_t k = buffer->getInt32();
    // The range test is negated so that a NaN bin size is refused too. Each cell takes 16 bytes,
    // and the product is formed in 64 bits so that a large count cannot wrap around and pass.
    if (!(bin >= 1.0 && bin <= static_cast<double>(std::numeric_limits<int32_t>::max())) || k < 0 ||
        static_cast<uint64_t>(k) * 16 > buffer->remaining()) {
        VELMORA_REPORT("bad record");
        return false;
    }
    m_binSize = static_cast<int32_t>(bin);
    for (int32_t i = 0; i < k; ++i) {
        const int32_t x = buffer->getInt32();
        const int32_t y = buffer->getInt32();
        m_fold[{x, y}] = buffer->getInt64();
        // The bounds start from the zeros set above, so cells with IndexX 3 to 7 give a range of 0
        // to 7.
        m_minIndexX = std::min(m_minIndexX, x);
        m_maxIndexX = std::max(m_maxIndexX, x);
        m_minIndexY = std::min(m_minIndexY, y);
        m_maxIndexY = std::max(m_maxIndexY, y);
    }
    return true;
}

std::shared_ptr<DeltaX_DeltaY_Sort_Map> DeltaX_DeltaY_Sort_Map::read(const RootPath& file)
{
    auto map = std::make_shared<DeltaX_DeltaY_Sort_Map>();
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    if (fs.file_size(file) <= 0) {
        VELMORA_REPORT("null");
        return map;
    }
    auto b = fs.buffer_read_file(file);
    b->m_position = 0;
    map->fromBuffer(b);
    return map;
}

// ---- the sort being built --------------------------------------------------------------

DeltaX_DeltaY_Sort_Manager::DeltaX_DeltaY_Sort_Manager(const std::string& name, const RootPath& folder,
                                                       int32_t binSize, int32_t maxOffset, bool write)
    : m_name(name), m_folder(folder), m_write(write), BinSize(binSize), MaxOffset(maxOffset),
      m_foldMap(std::make_shared<DeltaX_DeltaY_Sort_Map>(std::max(binSize, 1)))
{
    // Looked up once: if the folder is created after this constructor ran, addGather goes on
    // storing nothing and still returns true.
    m_folderExisted = VelmoraFileSystem::instance().dir_exists(folder);
    // Appends would add this sort's traces to the columns of an earlier one.
    if (m_write && m_folderExisted) CmpSortManager::column_files_remove(folder, "IndexX_", {".data"});
}

bool DeltaX_DeltaY_Sort_Manager::failed() const
{
    if (m_failed) return true;
    // A column flushed directly by a caller marks itself as failed and not the manager, so the
    // columns have to be asked as well.
    for (const auto& [x, column] : m_columns)
        if (column->m_failed) return true;
    return false;
}

// True means that the sort has not failed, not that traces were stored. The manager's m_mutex is
// not taken here, so callers that share one sort between threads have to hold it themselves.
bool DeltaX_DeltaY_Sort_Manager::addGather(const std::shared_ptr<Gather>& gather)
{
    if (m_failed) return false;
    if (!m_write || !m_folderExisted || !gather || gather->traceCount() < 1) return true;
    int32_t counter = -1, shot = -1, station = -1, sx = -1, sy = -1, rx = -1, ry = -1;
    {
        std::lock_guard<std::recursive_mutex> lock(gather->m_mutex);
        for (const auto& [t, c] : {std::pair{Hdr::Station, Hdr::Easting}, std::pair{Hdr::Station, Hdr::Northing},
                                   std::pair{Hdr::Shot, Hdr::Easting}, std::pair{Hdr::Shot, Hdr::Northing},
                                   std::pair{Hdr::Trace, Hdr::ShotID}, std::pair{Hdr::Trace, Hdr::StationID}})
            if (!gather->headerExists(t, c)) return true;
        // Counter is missing from the required headers above because a trace can do without it: a
        // negative index makes the counter stored below -9999.
        counter = gather->headerIndex(Hdr::Trace, Hdr::Counter);
        shot = gather->headerIndex(Hdr::Trace, Hdr::ShotID);
        station = gather->headerIndex(Hdr::Trace, Hdr::StationID);
        rx = gather->headerIndex(Hdr::Station, Hdr::Easting);
        ry = gather->headerIndex(Hdr::Station, Hdr::Northing);
        sx = gather->headerIndex(Hdr::Shot, Hdr::Easting);
        sy = gather->headerIndex(Hdr::Shot, Hdr::Northing);
    }
    const int32_t n = gather->traceCount();
    for (int32_t i = 0; i < n; ++i) {
        const auto t = gather->getTrace(i, false);
        const auto samples = t->getSamples();
        const int32_t count = samples ? static_cast<int32_t>(samples->length) : 0;
        // Runs for the first trace alone, since BytesPerTrace is no longer negative afterwards. It
        // must come before the first column is made, which takes BytesPerTrace as its record
        // length.
        if (m_firstGather && BytesPerTrace < 0) {
            SamplesPerTrace = count;
            SampleInterval = t->m_sampleInterval;
            BytesPerTrace = DeltaX_DeltaY_Sort_Trace::recordBytes(count);
        }
        // No resampling here: a trace that does not fit ends the sort.
        if (!(std::fabs(static_cast<double>(t->m_sampleInterval) - SampleInterval) <= kIntervalTolerance)) {
            VELMORA_REPORT("digi != m_sampleInterval");
            m_failed = true;
            return false;
        }
        if (count != SamplesPerTrace) {
            VELMORA_REPORT("sampPerTrace != m_samplesPerTrace");
            m_failed = true;
            return false;
        }
        // Signed distance from shot to station: eastings of 1500 and 1000 give 500, cell 5 for a
        // bin size of 100, and swapping the two gives cell -5. MaxOffset drops no trace here.
        const double dx = t->getHeader(rx) - t->getHeader(sx);
        const double dy = t->getHeader(ry) - t->getHeader(sy);
        const auto [ix, iy] = m_foldMap->add(dx, dy);
        MinIndexX = std::min(MinIndexX, ix);
        MaxIndexX = std::max(MaxIndexX, ix);
        MinIndexY = std::min(MinIndexY, iy);
        MaxIndexY = std::max(MaxIndexY, iy);
        auto& column = m_columns[ix];
        if (!column) column = std::make_shared<DeltaX_DeltaY_Sort_GatherIndexX>(m_folder, ix, BytesPerTrace);
        column->addTrace(counter >= 0 ? t->getHeaderInt64(counter) : -9999, t->getHeaderInt(shot),
                         t->getHeaderInt(station), ix, iy, samples);
    }
    // The loop goes on after a failure, so the other columns still write out their long queues.
    for (auto& [x, column] : m_columns)
        if (!column->flush(kGatherFlushThreshold)) m_failed = true;
    m_firstGather = false;
    return !m_failed;
}

std::shared_ptr<DeltaX_DeltaY_Sort_GatherIndexX> DeltaX_DeltaY_Sort_Manager::gatherIndexX(int32_t indexX)
{
    // Tested here because a column made on a missing file would simply be empty; null lets the
    // caller tell a gap in the IndexX range.
    if (!VelmoraFileSystem::instance().file_exists(DeltaX_DeltaY_Sort_GatherIndexX::data_path(m_folder, indexX)))
        return nullptr;
    return std::make_shared<DeltaX_DeltaY_Sort_GatherIndexX>(m_folder, indexX, BytesPerTrace);
}

}  // namespace Tarnwick
