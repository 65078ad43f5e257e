#include "data/Seismic/cmpsortmanager.h"

#include "data/Gather/gather.h"
#include "data/Gather/gather_iterator.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/arrayinterpolator1d.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <numeric>

namespace Tarnwick {

namespace {
constexpr const char* kSource = "data/Seismic/cmpsortmanager";
constexpr int32_t kTypeInt64 = 3;
constexpr uint64_t kSortEntryBytes = 12;

// A fractional grid index as its bin: truncated toward zero, kept inside the
// int32 range; false for a value that is not a number.
bool binOf(double value, int32_t& bin)
{
    if (std::isnan(value)) return false;
    const double t = std::trunc(value);
    bin = static_cast<int32_t>(std::clamp(t, static_cast<double>(std::numeric_limits<int32_t>::min()),
                                          static_cast<double>(std::numeric_limits<int32_t>::max())));
    return true;
}

bool allDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}
}  // namespace

// ---- one trace --------------------------------------------------------------------------

std::shared_ptr<Array_I16_1D> CMPSort_Trace::encode(const std::shared_ptr<Array_Float_1D>& samples, float& scale)
{
    const uint64_t n = samples ? samples->length : 0;
    const float* v = n > 0 ? samples->m_data : nullptr;
    constexpr float kLargest = std::numeric_limits<float>::max();
    float peak = 0.0f;
    for (uint64_t k = 0; k < n; ++k) {
        const float a = std::fabs(v[k]);
        peak = a <= kLargest && a > peak ? a : peak;  // not-a-number and infinities take no part
    }
    scale = kCodeRange / (peak + 1e-7f);
    auto codes = std::make_shared<Array_I16_1D>(n);  // at least 10, zeros
    int16_t* c = codes->m_data;
    for (uint64_t k = 0; k < n; ++k) {
        const float x = std::fabs(v[k]) <= kLargest ? v[k] * scale : 0.0f;
        c[k] = static_cast<int16_t>(static_cast<int32_t>(x));
    }
    return codes;
}

CMPSort_Trace::CMPSort_Trace(int64_t counter, int32_t connectionID, int32_t shotID, int32_t stationID, int32_t binX,
                             int32_t binY, const std::shared_ptr<Array_Float_1D>& samples)
    : m_counter(counter), m_connectionID(connectionID), m_shotID(shotID), m_stationID(stationID), m_binX(binX),
      m_binY(binY), m_ok(true)
{
    m_samples = encode(samples, m_scale);
}

CMPSort_Trace::CMPSort_Trace(const std::shared_ptr<Buffer>& buffer)
{
    if (!buffer) {
        VELMORA_REPORT("NULL");
        return;
    }
    if (const char* fault = recordHead_check(*buffer, kHeaderBytes, kMagic, kVersion)) {
        VELMORA_REPORT(fault);
        return;
    }
    m_counter = buffer->getInt64();
    m_connectionID = buffer->getInt32();
    m_shotID = buffer->getInt32();
    m_stationID = buffer->getInt32();
    m_binX = buffer->getInt32();
    m_binY = buffer->getInt32();
    const int32_t n = buffer->getInt32();
    m_scale = buffer->getFloat();
    if (!getCodes(*buffer, n, m_samples)) {
        VELMORA_REPORT("bad record");
        return;
    }
    m_ok = true;
}

int32_t CMPSort_Trace::sampleCount() const
{
    return m_samples ? static_cast<int32_t>(m_samples->length) : 0;
}

int32_t CMPSort_Trace::recordBytes(int32_t samples)
{
    return kHeaderBytes + 2 * std::max<int32_t>(samples, static_cast<int32_t>(Array_I16_1D::kMinLength));
}

void CMPSort_Trace::toBuffer(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) {
        VELMORA_REPORT("NULL");
        return;
    }
    const int32_t n = sampleCount();
    buffer->putInt32(kMagic);
    buffer->putInt32(kVersion);
    buffer->putInt64(m_counter);
    buffer->putInt32(m_connectionID);
    buffer->putInt32(m_shotID);
    buffer->putInt32(m_stationID);
    buffer->putInt32(m_binX);
    buffer->putInt32(m_binY);
    buffer->putInt32(n);
    buffer->putFloat(m_scale);
    putCodes(*buffer, m_samples.get(), n);
}

void CMPSort_Trace::putCodes(Buffer& buffer, const Array_I16_1D* codes, int32_t n)
{
    if (n <= 0 || !codes) return;
    if (buffer.m_swap)
        for (int32_t k = 0; k < n; ++k) buffer.putInt16(codes->m_data[k]);
    else
        buffer.putBytes(codes->m_data, 2 * static_cast<uint64_t>(n));
}

const char* CMPSort_Trace::recordHead_check(Buffer& buffer, int32_t headerBytes, int32_t magic, int32_t version)
{
    if (buffer.remaining() < static_cast<uint64_t>(headerBytes)) {
        buffer.m_position = buffer.length();
        return "bad record";
    }
    if (buffer.getInt32() != magic) return "Bad magic";
    if (buffer.getInt32() != version) return "Version?)";
    return nullptr;
}

bool CMPSort_Trace::getCodes(Buffer& buffer, int32_t n, std::shared_ptr<Array_I16_1D>& codes)
{
    if (n < 0 || static_cast<uint64_t>(n) * 2 > buffer.remaining()) {
        buffer.m_position = buffer.length();
        return false;
    }
    codes = std::make_shared<Array_I16_1D>(static_cast<uint64_t>(n));
    for (int32_t k = 0; k < n; ++k) codes->m_data[k] = buffer.getInt16();
    return true;
}

// ---- one column --------------------------------------------------------------------------

CMPSort_BinX::CMPSort_BinX(const std::string& folder, int32_t binX, int32_t bytesPerTrace)
    : m_folder(folder), m_dataPath(data_path(folder, binX)), m_sortPath(sort_path(folder, binX)), m_binX(binX),
      m_bytesPerTrace(bytesPerTrace)
{
    if (VelmoraFileSystem::instance().file_exists(m_sortPath)) sort_file_read();
}

RootPath CMPSort_BinX::data_path(const std::string& folder, int32_t binX)
{
    const std::string name = "BinX_" + std::to_string(static_cast<int64_t>(binX) + kFileOffset) + ".data";
    return VelmoraAppData::root_path_of(folder).child(name);
}

RootPath CMPSort_BinX::sort_path(const std::string& folder, int32_t binX)
{
    const std::string name = "BinX_" + std::to_string(static_cast<int64_t>(binX) + kFileOffset) + ".sort";
    return VelmoraAppData::root_path_of(folder).child(name);
}

void CMPSort_BinX::sort_file_read()
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    bool ok = false;
    const auto b = fs.buffer_read_file(m_sortPath, &ok);
    const uint64_t size = static_cast<uint64_t>(std::max<int64_t>(fs.file_size(m_sortPath), 0));
    if (!ok || size < 4) {
        VELMORA_REPORT("unreadable sort file " + m_sortPath.text());
        return;
    }
    b->m_position = 0;
    const int32_t k = b->getInt32();
    if (k < 0 || static_cast<uint64_t>(k) * 2 * kSortEntryBytes > size - 4) {
        VELMORA_REPORT("bad sort file " + m_sortPath.text());
        return;
    }
    std::map<int32_t, int64_t> offsets, counts;
    bool good = true;
    for (int32_t i = 0; i < k; ++i) {
        const int32_t y = b->getInt32();
        const int64_t offset = b->getInt64();
        good = good && offset >= 0;
        offsets[y] = offset;
    }
    for (int32_t i = 0; i < k; ++i) {
        const int32_t y = b->getInt32();
        const int64_t count = b->getInt64();
        good = good && count >= 0;
        counts[y] = count;
    }
    if (!good) {
        VELMORA_REPORT("bad sort file " + m_sortPath.text());
        return;
    }
    m_offset = std::move(offsets);
    m_count = std::move(counts);
    for (const auto& [y, offset] : m_offset) {
        MinBinY = std::min(MinBinY, y);
        MaxBinY = std::max(MaxBinY, y);
    }
}

void CMPSort_BinX::addTrace(int64_t counter, int32_t connectionID, int32_t shotID, int32_t stationID, int32_t binX,
                            int32_t binY, const std::shared_ptr<Array_Float_1D>& samples)
{
    m_pending.push_back(
        std::make_shared<CMPSort_Trace>(counter, connectionID, shotID, stationID, binX, binY, samples));
}

bool CMPSort_BinX::flush(int32_t threshold)
{
    if (static_cast<int64_t>(m_pending.size()) <= threshold) return true;
    auto b = std::make_shared<Buffer>(100);
    for (const auto& t : m_pending) t->toBuffer(b);
    const uint64_t bytes = b->position();
    bool whole = true;
    if (m_bytesPerTrace <= 0 || bytes % static_cast<uint64_t>(m_bytesPerTrace) != 0) {
        VELMORA_REPORT("bad count");
        whole = false;
    }
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const bool written = fs.file_exists(m_dataPath) ? fs.buffer_append(m_dataPath, b, bytes)
                                                    : fs.buffer_save_file(m_dataPath, b, true);
    if (!written) VELMORA_REPORT("records not written to " + m_dataPath.text());
    m_pending.clear();
    return written && whole;
}

bool CMPSort_BinX::sort()
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    if (!fs.file_exists(m_dataPath)) return true;
    m_offset.clear();
    m_count.clear();
    if (m_bytesPerTrace < CMPSort_Trace::kHeaderBytes) {
        VELMORA_REPORT("bad record length " + std::to_string(m_bytesPerTrace));
        return false;
    }
    bool ok = false;
    const auto in = fs.buffer_read_file(m_dataPath, &ok);
    const int64_t size = fs.file_size(m_dataPath);
    if (!ok || in->length() < static_cast<uint64_t>(size)) {
        VELMORA_REPORT("unreadable column " + m_dataPath.text());
        return false;
    }
    const uint64_t bpt = static_cast<uint64_t>(m_bytesPerTrace);
    const uint64_t count = static_cast<uint64_t>(size) / bpt;  // a remainder is ignored
    const int32_t samples = (m_bytesPerTrace - CMPSort_Trace::kHeaderBytes) / 2;

    // Every record must be one of this sort's; the keys come from the headers.
    std::vector<std::pair<int32_t, int32_t>> keys(count);
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t at = i * bpt;
        const char* problem = nullptr;
        if (in->getInt32At(at) != CMPSort_Trace::kMagic) problem = "Bad magic";
        else if (in->getInt32At(at + 4) != CMPSort_Trace::kVersion) problem = "Version?)";
        else if (in->getInt32At(at + 36) != samples) problem = "bad data";
        if (problem) {
            VELMORA_REPORT(std::string(problem) + ": record " + std::to_string(i) + " of " + m_dataPath.text() +
                           " cannot be sorted");
            return false;
        }
        keys[i] = {in->getInt32At(at + 28), in->getInt32At(at + 32)};
    }
    std::vector<uint64_t> order(count);
    std::iota(order.begin(), order.end(), uint64_t(0));
    std::stable_sort(order.begin(), order.end(), [&keys](uint64_t a, uint64_t b) { return keys[a] < keys[b]; });

    auto out = std::make_shared<Buffer>(std::max<uint64_t>(count * bpt, 4));
    bool repeated = false;
    for (uint64_t j = 0; j < count; ++j) {
        const uint64_t i = order[j];
        const int32_t y = keys[i].second;
        if (j == 0 || y != keys[order[j - 1]].second) {
            if (m_count.count(y)) repeated = true;
            if (m_offset.count(y)) repeated = true;
            m_offset[y] = static_cast<int64_t>(j * bpt);
            m_count[y] = 0;
        }
        ++m_count[y];
        MinBinY = std::min(MinBinY, y);
        MaxBinY = std::max(MaxBinY, y);
        std::copy_n(in->data() + i * bpt, bpt, out->data() + j * bpt);
    }
    // Rows met twice come from records of other columns in this file.
    if (repeated) VELMORA_REPORT("bad sort");
    out->m_position = count * bpt;

    auto index = std::make_shared<Buffer>(4 + 2 * kSortEntryBytes * m_offset.size());
    index->putInt32(static_cast<int32_t>(m_offset.size()));
    for (const auto& [y, offset] : m_offset) {
        index->putInt32(y);
        index->putInt64(offset);
    }
    for (const auto& [y, n] : m_count) {
        index->putInt32(y);
        index->putInt64(n);
    }
    if (!fs.buffer_save_file(m_dataPath, out, true) || !fs.buffer_save_file(m_sortPath, index, true)) {
        VELMORA_REPORT("column not written " + m_dataPath.text());
        fs.file_remove(m_sortPath);
        m_offset.clear();
        m_count.clear();
        return false;
    }
    return true;
}

int32_t CMPSort_BinX::fold(int32_t binY) const
{
    const auto it = m_count.find(binY);
    return it == m_count.end() ? 0 : static_cast<int32_t>(static_cast<uint32_t>(it->second & 0xffffffff));
}

std::shared_ptr<Gather> CMPSort_BinX::gather(int32_t binY, int32_t samplesPerTrace, float sampleInterval)
{
    auto g = std::make_shared<Gather>();
    const int32_t fold = this->fold(binY);
    const auto offset = m_offset.find(binY);
    if (fold <= 0 || offset == m_offset.end()) return g;

    g->m_sampleInterval = sampleInterval;
    g->m_samplesPerTrace = std::max(samplesPerTrace, 0);
    const int32_t counter = g->headerIndexAdd(Hdr::Trace, Hdr::Counter, kTypeInt64);
    const int32_t connection = g->headerIndexAdd(Hdr::Trace, Hdr::ConnectionID, kTypeInt64);
    const int32_t shot = g->headerIndexAdd(Hdr::Trace, Hdr::ShotID, kTypeInt64);
    const int32_t station = g->headerIndexAdd(Hdr::Trace, Hdr::StationID, kTypeInt64);

    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const uint64_t bpt = static_cast<uint64_t>(std::max(m_bytesPerTrace, 0));
    const uint64_t length = static_cast<uint64_t>(fold) * bpt;
    const int64_t size = fs.file_size(m_dataPath);
    if (bpt == 0 || offset->second < 0 || static_cast<uint64_t>(offset->second) > static_cast<uint64_t>(size) ||
        length > static_cast<uint64_t>(size) - static_cast<uint64_t>(offset->second)) {
        VELMORA_REPORT("row " + std::to_string(binY) + " lies outside " + m_dataPath.text());
        return g;
    }
    bool ok = false;
    const auto b = fs.buffer_read_range(m_dataPath, static_cast<uint64_t>(offset->second), length, &ok);
    if (!ok || !b) {
        VELMORA_REPORT("cannot read row " + std::to_string(binY) + " of " + m_dataPath.text());
        return g;
    }

    const int32_t n = g->m_samplesPerTrace;
    // Records of fewer than 10 samples hold 10.
    const int32_t expected = std::max(n, static_cast<int32_t>(Array_I16_1D::kMinLength));
    const int32_t room = (m_bytesPerTrace - CMPSort_Trace::kHeaderBytes) / 2;
    std::vector<float> values(static_cast<size_t>(n));
    std::vector<int16_t> codes(static_cast<size_t>(std::max(room, 0)));
    bool badX = false, badY = false, badData = false;
    // The records are decoded in place: the layout of `CMPSort_Trace`.
    for (int32_t i = 0; i < fold; ++i) {
        const uint64_t at = static_cast<uint64_t>(i) * bpt;
        const char* problem = nullptr;
        if (b->getInt32At(at) != CMPSort_Trace::kMagic) problem = "Bad magic";
        else if (b->getInt32At(at + 4) != CMPSort_Trace::kVersion) problem = "Version?)";
        else if (b->getInt32At(at + 36) < 0) problem = "bad record";
        if (problem) {
            // The rest of the row cannot be trusted.
            VELMORA_REPORT(std::string(problem) + ": record " + std::to_string(i) + " of row " +
                           std::to_string(binY) + " in " + m_dataPath.text());
            g->clearTraces();
            return g;
        }
        const int32_t count = b->getInt32At(at + 36);
        badX = badX || b->getInt32At(at + 28) != m_binX;
        badY = badY || b->getInt32At(at + 32) != binY;
        badData = badData || count != expected;
        const auto t = g->newTrace();
        t->m_sampleInterval = sampleInterval;
        t->setHeaderInt64(counter, b->getInt64At(at + 8));
        t->setHeaderInt64(connection, b->getInt32At(at + 16));
        t->setHeaderInt64(shot, b->getInt32At(at + 20));
        t->setHeaderInt64(station, b->getInt32At(at + 24));
        const float inverse = 1.0f / b->getFloatAt(at + 40);
        // A stored index past the record's count gives 0.
        const int32_t stored = std::isfinite(inverse) ? std::min({count, room, n}) : 0;
        if (stored > 0) std::memcpy(codes.data(), b->data() + at + CMPSort_Trace::kHeaderBytes, 2 * size_t(stored));
        for (int32_t k = 0; k < stored; ++k)
            values[static_cast<size_t>(k)] = static_cast<float>(codes[static_cast<size_t>(k)]) * inverse;
        std::fill(values.begin() + stored, values.end(), 0.0f);
        t->setSamples(n, values.data(), true);
    }
    // Once per gather, however many traces are affected.
    if (badX) VELMORA_REPORT("bad bin x");
    if (badY) VELMORA_REPORT("bad bin y");
    if (badData) VELMORA_REPORT("bad data");

    const int32_t hx = g->headerIndexAdd(Hdr::Trace, Hdr::BinX, kTypeInt64);
    const int32_t hy = g->headerIndexAdd(Hdr::Trace, Hdr::BinY, kTypeInt64);
    for (int32_t i = 0; i < g->traceCount(); ++i) {
        const auto t = g->getTrace(i, false);
        t->setHeaderInt64(hx, m_binX);
        t->setHeaderInt64(hy, binY);
    }
    g->headerCopy_Int64(Hdr::Trace, Hdr::ShotID, Hdr::Shot, Hdr::ShotID);
    g->headerCopy_Int64(Hdr::Trace, Hdr::StationID, Hdr::Station, Hdr::StationID);
    return g;
}

// ---- the sort ----------------------------------------------------------------------------

void CmpSortManager::column_files_remove(const std::string& folder, const std::string& prefix,
                                         const std::vector<std::string>& suffixes)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const RootPath place = VelmoraAppData::root_path_of(folder);
    for (const auto& suffix : suffixes) {
        std::vector<std::string> names;
        fs.file_list(place, suffix, names);
        for (const auto& name : names) {
            if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
            if (!allDigits(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()))) continue;
            fs.file_remove(place.child(name));
        }
    }
}

CmpSortManager::CmpSortManager(const std::string& folder, const std::shared_ptr<ModelGrid>& grid,
                               int32_t samplesPerTrace, float sampleInterval, float minTime)
    : m_folder(folder), m_descriptionPath(VelmoraAppData::root_path_of(folder).child(Hdr::DescriptionFile)),
      m_grid(grid), m_description(std::make_shared<DataStore>()), MinTime(minTime), SamplesPerTrace(samplesPerTrace),
      SampleInterval(sampleInterval), m_building(true)
{
    // The length of a record as it is written.
    auto probe = std::make_shared<Buffer>(100);
    CMPSort_Trace(1000, 1000, 1000, 1000, 1000, 1000,
                  std::make_shared<Array_Float_1D>(static_cast<uint64_t>(std::max(samplesPerTrace, 0))))
        .toBuffer(probe);
    BytesPerTrace = static_cast<int32_t>(probe->position());
    std::cout << "CmpSortManager::CmpSortManager BytesPerTrace " << BytesPerTrace << " SamplesPerTrace "
              << SamplesPerTrace << " SampleInterval " << SampleInterval << std::endl;
    if (!grid || samplesPerTrace < 0 || samplesPerTrace > Gather::kMaxSamplesPerTrace ||
        !(std::isfinite(sampleInterval) && sampleInterval > 0.0f)) {
        VELMORA_REPORT("cannot build a CMP sort of " + std::to_string(samplesPerTrace) + " samples" +
                       (grid ? "" : " without a grid"));
        m_failed = true;
        return;
    }
    if (!VelmoraFileSystem::instance().dir_exists(VelmoraAppData::root_path_of(folder))) {
        VELMORA_REPORT("no sort folder " + folder);
        m_failed = true;
        return;
    }
    // Appends would mix this sort with the columns of an earlier one.
    column_files_remove(folder, "BinX_", {".data", ".sort"});
    VelmoraFileSystem::instance().file_remove(m_descriptionPath);
}

CmpSortManager::CmpSortManager(const std::string& folder)
    : m_folder(folder), m_descriptionPath(VelmoraAppData::root_path_of(folder).child(Hdr::DescriptionFile)),
      m_grid(std::make_shared<ModelGrid>()), m_description(std::make_shared<DataStore>())
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    bool read = false;
    if (fs.file_exists(m_descriptionPath)) m_description = fs.dataStore_read(m_descriptionPath, &read);
    if (!read || !m_description) {
        VELMORA_REPORT("not a finished CMP sort: " + folder);
        m_description = std::make_shared<DataStore>();
        return;
    }
    DataStore& d = *m_description;
    MinBinY = d.value_get_int("MinBinY", MinBinY);
    MaxBinY = d.value_get_int("MaxBinY", MaxBinY);
    MinBinX = d.value_get_int("MinBinX", MinBinX);
    MaxBinX = d.value_get_int("MaxBinX", MaxBinX);
    SamplesPerTrace = d.value_get_int(Hdr::SamplesPerTrace, 0);
    BytesPerTrace = d.value_get_int("BytesPerTrace", 0);
    SampleInterval = static_cast<float>(d.value_get_double(Hdr::SampleInterval, 4.0));
    MinTime = static_cast<float>(d.value_get_double(Hdr::MinTime, 0.0));
    if (d.buffer_exists("Grid")) m_grid = std::make_shared<ModelGrid>(d.buffer_get("Grid"));

    if (MinBinX > MaxBinX) return;  // a sort without traces
    const int64_t columns = static_cast<int64_t>(MaxBinX) - MinBinX + 1;
    if (columns > kMaxColumns || SamplesPerTrace < 0 || SamplesPerTrace > Gather::kMaxSamplesPerTrace ||
        BytesPerTrace != CMPSort_Trace::recordBytes(SamplesPerTrace)) {
        VELMORA_REPORT("bad description " + m_descriptionPath.text());
        return;
    }
    for (int64_t x = MinBinX; x <= MaxBinX; ++x) {
        const auto binX = static_cast<int32_t>(x);
        m_columns[binX] = std::make_shared<CMPSort_BinX>(folder, binX, BytesPerTrace);
    }
}

std::shared_ptr<CMPSort_BinX> CmpSortManager::column(int32_t binX)
{
    auto& c = m_columns[binX];
    if (!c) c = std::make_shared<CMPSort_BinX>(m_folder, binX, BytesPerTrace);
    return c;
}

void CmpSortManager::addGather(const std::shared_ptr<Gather>& gather)
{
    if (!gather || gather->traceCount() < 1) return;
    if (!m_building || m_failed) return;
    const ModelGrid& grid = *m_grid;

    const auto first = gather->getTrace(0, false);
    const auto firstSamples = first->getSamples();
    const int32_t firstCount = firstSamples ? static_cast<int32_t>(firstSamples->length) : 0;
    const bool resampleAll = firstCount != SamplesPerTrace ||
                             std::fabs(SampleInterval - first->m_sampleInterval) > kResampleTolerance ||
                             std::fabs(first->m_startTime + first->m_timeShift) > kResampleTolerance;

    CubicArrayInterpolator1D cubic;
    auto resampled = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(SamplesPerTrace));
    bool tooShort = false, offGrid = false;
    Gather_Iterator it(gather);
    while (it.next()) {
        int32_t binX = 0, binY = 0;
        double u = 0.0, v = 0.0;
        grid.fractional(it.m_midpointEasting, it.m_midpointNorthing, u, v);
        if (!binOf(u, binX) || !binOf(v, binY)) {
            offGrid = true;
            continue;
        }
        Trace& t = *it.m_trace;
        auto samples = t.getSamples();
        const int32_t count = samples ? static_cast<int32_t>(samples->length) : 0;
        if (resampleAll || count != SamplesPerTrace) {
            if (count < 4) {
                // Too few samples for the cubic: the trace is kept as zeros.
                tooShort = true;
                resampled->fill(0.0f);
            } else {
                cubic.set_array(samples, t.m_startTime + t.m_timeShift, t.m_sampleInterval);
                cubic.fill_array(resampled, 0.0f, SampleInterval);
            }
            samples = resampled;
        }
        column(binX)->addTrace(it.m_counter, static_cast<int32_t>(it.m_connection), it.m_shotID, it.m_stationID,
                               binX, binY, samples);
    }
    if (offGrid) VELMORA_REPORT("addGather: traces without a midpoint left out");
    if (tooShort) VELMORA_REPORT("addGather: traces of fewer than 4 samples stored as zeros");
}

void CmpSortManager::flush(int32_t threshold)
{
    for (auto& [x, c] : m_columns)
        if (!c->flush(threshold)) m_failed = true;
}

bool CmpSortManager::final_sort()
{
    if (!m_building) return false;
    const size_t total = m_columns.size();
    size_t done = 0;
    for (auto& [x, c] : m_columns) {
        if (!c->flush(0) || !c->sort()) m_failed = true;
        if (!c->m_count.empty()) {
            MinBinY = std::min(MinBinY, c->MinBinY);
            MaxBinY = std::max(MaxBinY, c->MaxBinY);
        }
        MinBinX = std::min(MinBinX, x);
        MaxBinX = std::max(MaxBinX, x);
        ++done;
        std::cout << "CmpSortManager::final_sort " << done << " of " << total << " MinBinX " << MinBinX
                  << " MaxBinX " << MaxBinX << " MinBinY " << MinBinY << " MaxBinY " << MaxBinY << std::endl;
    }
    DataStore& d = *m_description;
    d.value_set_int("MinBinY", MinBinY);
    d.value_set_int("MaxBinY", MaxBinY);
    d.value_set_int("MinBinX", MinBinX);
    d.value_set_int("MaxBinX", MaxBinX);
    d.value_set_int(Hdr::SamplesPerTrace, SamplesPerTrace);
    d.value_set_int("BytesPerTrace", BytesPerTrace);
    d.value_set_double(Hdr::SampleInterval, SampleInterval);
    d.value_set_double(Hdr::MinTime, MinTime);
    auto grid = std::make_shared<Buffer>(1000);
    if (m_grid) m_grid->serialize(grid);
    d.buffer_set("Grid", grid);
    if (m_failed) {
        // Without its description the folder is not taken for a finished sort.
        VELMORA_REPORT("the CMP sort is incomplete, no description written: " + m_folder);
        return false;
    }
    if (!VelmoraFileSystem::instance().dataStore_save(m_descriptionPath, m_description)) {
        VELMORA_REPORT("description not written " + m_descriptionPath.text());
        m_failed = true;
    }
    return !m_failed;
}

std::shared_ptr<Gather> CmpSortManager::gather(int32_t inl, int32_t crossline)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto it = m_columns.find(inl);
    auto g = it == m_columns.end() ? std::make_shared<Gather>()
                                   : it->second->gather(crossline, SamplesPerTrace, SampleInterval);
    g->m_options->value_set(Hdr::Plane, Hdr::CMP);
    g->m_options->value_set_int(Hdr::Inline, inl);
    g->m_options->value_set_int(Hdr::Crossline, crossline);
    return g;
}

}  // namespace Tarnwick
