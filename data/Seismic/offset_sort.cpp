#include "data/Seismic/offset_sort.h"

#include "data/Gather/gather.h"
#include "data/Gather/tools_gather.h"
#include "data/Seismic/cmpsortmanager.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/damagedfiles.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

namespace Tarnwick {

namespace {
constexpr const char* kSource = "data/Seismic/offset_sort";
constexpr int32_t kTypeInt32 = 1;
constexpr int32_t kTypeInt64 = 3;
}  // namespace

// ---- one bin being built ----------------------------------------------------------------

Offset_Sort_Bin::Offset_Sort_Bin(const std::string& folder, int32_t number, int32_t bytesPerTrace)
    : m_folder(folder), m_path(Offset_Sort::bin_path(folder, number)), m_bytesPerTrace(bytesPerTrace),
      m_number(number)
{
}

void Offset_Sort_Bin::addTrace(int64_t counter, int32_t shotID, int32_t stationID, int32_t number,
                               int32_t connectionID, const std::shared_ptr<Array_Float_1D>& samples)
{
    m_pending.push_back(std::make_shared<Offset_Sort_Trace>(counter, shotID, stationID, number, connectionID, samples));
    ++m_count;
}

bool Offset_Sort_Bin::flush(int32_t threshold)
{
    if (m_pending.empty() || static_cast<int64_t>(m_pending.size()) <= threshold) return !m_failed;
    const auto b = DeltaX_DeltaY_Sort_Trace::records_write(m_pending, m_bytesPerTrace, "Offset_Sort_Bin::flush");
    if (!b) {
        m_pending.clear();
        m_failed = true;
        return false;
    }
    if (!VelmoraFileSystem::instance().buffer_append(m_path, b, b->position())) {
        VELMORA_REPORT("records not written to " + m_path.text());
        m_failed = true;
    }
    m_pending.clear();
    return !m_failed;
}

// ---- building ------------------------------------------------------------------------------

Offset_Sort::Offset_Sort(const std::string& name, const std::string& folder, double binSize, double maxOff)
    : m_name(name), m_folder(folder), m_descriptionPath(VelmoraAppData::root_path_of(folder).child("description")),
      m_write(true), BinSize(binSize), MaxOff(maxOff), m_fold(std::make_shared<Array_I32_1D>(0)),
      m_description(std::make_shared<DataStore>())
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    m_folderExisted = fs.dir_exists(VelmoraAppData::root_path_of(folder));
    fold_table_build();
    const double bins = std::isfinite(binSize) && binSize > 0.0 ? maxOff / binSize : -1.0;
    if (!(std::isfinite(bins) && bins >= 0.0 && bins < static_cast<double>(kMaxBins))) {
        VELMORA_REPORT("cannot build an offset sort of bin size " + std::to_string(binSize) + " up to " +
                       std::to_string(maxOff));
        m_failed = true;
        return;
    }
    if (!m_folderExisted) return;
    // Appends would add this sort's traces to the bins of an earlier one.
    CmpSortManager::column_files_remove(folder, "Bin_", {".data"});
    fs.file_remove(m_descriptionPath);
}

bool Offset_Sort::failed() const
{
    if (m_failed) return true;
    for (const auto& bin : m_bins)
        if (bin->m_failed) return true;
    return false;
}

bool Offset_Sort::addGather(const std::shared_ptr<Gather>& gather)
{
    if (m_failed) return false;
    if (!m_write || !m_folderExisted || !gather || gather->traceCount() < 1) return true;
    {
        std::lock_guard<std::recursive_mutex> lock(gather->m_mutex);
        for (const auto& [t, c] : {std::pair{Hdr::Station, Hdr::Easting}, std::pair{Hdr::Station, Hdr::Northing},
                                   std::pair{Hdr::Shot, Hdr::Easting}, std::pair{Hdr::Shot, Hdr::Northing},
                                   std::pair{Hdr::Trace, Hdr::ShotID}, std::pair{Hdr::Trace, Hdr::StationID}})
            if (!gather->headerExists(t, c)) return true;
    }
    Tools_Gather::computeOffsetAndAzimuth(gather, false);
    int32_t counter = -1, connection = -1, shot = -1, station = -1, offset = -1;
    {
        std::lock_guard<std::recursive_mutex> lock(gather->m_mutex);
        counter = gather->headerIndex(Hdr::Trace, Hdr::Counter);
        connection = gather->headerIndexAdd(Hdr::Trace, Hdr::ConnectionID, kTypeInt32);
        shot = gather->headerIndex(Hdr::Trace, Hdr::ShotID);
        station = gather->headerIndex(Hdr::Trace, Hdr::StationID);
        offset = gather->headerIndex(Hdr::Trace, Hdr::Offset);
    }
    const int32_t n = gather->traceCount();
    for (int32_t i = 0; i < n; ++i) {
        const auto t = gather->getTrace(i, false);
        const auto samples = t->getSamples();
        const int32_t count = samples ? static_cast<int32_t>(samples->length) : 0;
        if (m_firstGather && m_bytesPerTrace < 0) {
            m_samplesPerTrace = count;
            m_sampleInterval = t->m_sampleInterval;
            m_bytesPerTrace = DeltaX_DeltaY_Sort_Trace::recordBytes(count);
            OffsetBinCount = std::max(static_cast<int32_t>(MaxOff / BinSize) + 1, 0);
            for (int32_t b = 0; b < OffsetBinCount; ++b)
                m_bins.push_back(std::make_shared<Offset_Sort_Bin>(m_folder, b, m_bytesPerTrace));
        }
        // No resampling here: a trace that does not fit ends the sort.
        if (!(std::fabs(static_cast<double>(t->m_sampleInterval) - m_sampleInterval) <= kIntervalTolerance)) {
            VELMORA_REPORT("digi != m_sampleInterval");
            m_failed = true;
            return false;
        }
        if (count != m_samplesPerTrace) {
            VELMORA_REPORT("sampPerTrace != m_samplesPerTrace");
            m_failed = true;
            return false;
        }
        // Offsets are distances; a trace past the last bin is left out.
        const double q = offset >= 0 ? t->getHeader(offset) / BinSize : -1.0;
        if (!(q >= 0.0 && q < static_cast<double>(OffsetBinCount))) continue;
        const auto bin = static_cast<int32_t>(q);
        m_bins[static_cast<size_t>(bin)]->addTrace(counter >= 0 ? t->getHeaderInt64(counter) : -9999,
                                                   t->getHeaderInt(shot), t->getHeaderInt(station), bin,
                                                   t->getHeaderInt(connection), samples);
    }
    for (const auto& bin : m_bins)
        if (!bin->flush(kFlushThreshold)) m_failed = true;
    m_firstGather = false;
    return !m_failed;
}

bool Offset_Sort::finish()
{
    if (!m_write) return false;
    m_fold = std::make_shared<Array_I32_1D>(static_cast<uint64_t>(std::max(OffsetBinCount, 0)));
    m_fold->fill(0);
    for (const auto& bin : m_bins) {
        if (!bin->flush(0)) m_failed = true;
        m_fold->set(bin->m_number, bin->m_count);
    }
    if (failed()) {
        // Without its description the folder is not taken for a finished sort.
        VELMORA_REPORT("the offset sort is incomplete, no description written: " + m_folder);
        return false;
    }
    DataStore& d = *m_description;
    d.arrayI32_1D_set("Fold", m_fold);
    d.value_set_double("BinSize", BinSize);
    d.value_set_double("MaxOff", MaxOff);
    d.value_set_double("m_sampleInterval", m_sampleInterval);
    d.value_set_int("OffsetBinCount", OffsetBinCount);
    d.value_set_int("m_samplesPerTrace", m_samplesPerTrace);
    d.value_set_int("m_bytesPerTrace", m_bytesPerTrace);
    if (!VelmoraFileSystem::instance().dataStore_save(m_descriptionPath, m_description)) {
        VELMORA_REPORT("description not written " + m_descriptionPath.text());
        m_failed = true;
        return false;
    }
    return true;
}

// ---- reading -------------------------------------------------------------------------------

Offset_Sort::Offset_Sort(const std::string& name, const std::string& folder)
    : m_name(name), m_folder(folder), m_descriptionPath(VelmoraAppData::root_path_of(folder).child("description"))
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    m_folderExisted = fs.dir_exists(VelmoraAppData::root_path_of(folder));
    open();
    fold_table_build();
}

RootPath Offset_Sort::bin_path(const std::string& folder, int32_t number)
{
    return VelmoraAppData::root_path_of(folder).child("Bin_" + std::to_string(number) + ".data");
}

void Offset_Sort::open()
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    m_fold = std::make_shared<Array_I32_1D>(0);
    m_sampleInterval = 0.0f;
    // A window opens a sort again at every reload and click until it can be
    // used: each fault of the folder in its state is reported once there.
    // The description's size tells a rewritten one apart.
    DamagedFiles& known = DamagedFiles::instance();
    const std::string state = m_descriptionPath.text() + " " + std::to_string(fs.file_size(m_descriptionPath));
    if (!m_folderExisted || !fs.file_exists(m_descriptionPath)) {
        if (known.note(state)) VELMORA_REPORT("not a finished offset sort: " + m_folder);
        return;
    }
    bool read = false;
    m_description = fs.dataStore_read(m_descriptionPath, &read);
    if (!read || !m_description) {
        if (known.note(state)) VELMORA_REPORT("unreadable description " + m_descriptionPath.text());
        m_description = std::make_shared<DataStore>();
        return;
    }
    DataStore& d = *m_description;
    if (d.buffer_exists("Fold")) m_fold = d.arrayI32_1D_get("Fold");
    OffsetBinCount = d.value_get_int("OffsetBinCount", 0);
    m_bytesPerTrace = d.value_get_int("m_bytesPerTrace", 0);
    m_samplesPerTrace = d.value_get_int("m_samplesPerTrace", 0);
    m_sampleInterval = static_cast<float>(d.value_get_double("m_sampleInterval", 0.0));
    BinSize = d.value_get_double("BinSize", 20.0);
    MaxOff = d.value_get_double("MaxOff", 2000.0);

    // The fold array holds a count for every bin; a larger bin count, or
    // bins whose records cannot be framed, come from a damaged record.
    const int64_t foldLength = static_cast<int64_t>(m_fold->length);
    bool usable = OffsetBinCount >= 0 && OffsetBinCount <= foldLength;
    if (usable && OffsetBinCount > 0)
        usable = std::isfinite(BinSize) && BinSize > 0.0 && m_samplesPerTrace > 0 &&
                 m_samplesPerTrace <= Gather::kMaxSamplesPerTrace &&
                 m_bytesPerTrace == DeltaX_DeltaY_Sort_Trace::recordBytes(m_samplesPerTrace);
    if (!usable) {
        if (known.note(state)) VELMORA_REPORT("bad description " + m_descriptionPath.text());
        OffsetBinCount = 0;
        return;
    }
    m_ok = true;
    std::cout << "Offset_Sort::open " << m_name << " OffsetBinCount " << OffsetBinCount << " m_bytesPerTrace "
              << m_bytesPerTrace << " m_samplesPerTrace " << m_samplesPerTrace << " fold " << m_fold->length
              << " BinSize " << BinSize << " MaxOff " << MaxOff << std::endl;
}

void Offset_Sort::fold_table_build()
{
    m_foldTable = std::make_shared<Table>("Fold", OffsetBinCount);
    Table& t = *m_foldTable;
    m_colMinimum = t.column_add("Minimum offset", ColumnType::Double);
    m_colMaximum = t.column_add("Maximum offset", ColumnType::Double);
    m_colFold = t.column_add("Fold", ColumnType::Int64);
    for (int32_t i = 0; i < OffsetBinCount; ++i) {
        const auto row = static_cast<uint64_t>(i);
        t.putDouble(row, m_colMinimum, i * BinSize);
        t.putDouble(row, m_colMaximum, i * BinSize + BinSize);
        t.putInt64(row, m_colFold, m_fold->get(i));
    }
}

std::shared_ptr<Gather> Offset_Sort::gather(double offset)
{
    auto g = std::make_shared<Gather>();
    if (!m_ok || OffsetBinCount <= 0) return g;
    const double q = offset / BinSize;
    // Truncation toward zero: everything above -1 bin lies in bin 0 or later.
    if (!(q > -1.0 && q < static_cast<double>(OffsetBinCount))) return g;
    const auto bin = static_cast<int32_t>(q);
    const int32_t fold = m_fold->get(bin);
    if (fold <= 0) return g;

    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const RootPath path = bin_path(m_folder, bin);
    if (!fs.file_exists(path)) {
        VELMORA_REPORT("File does not exist");
        return g;
    }
    const int64_t predicted = static_cast<int64_t>(m_bytesPerTrace) * fold;
    const int64_t actual = fs.file_size(path);
    if (predicted != actual) {
        VELMORA_REPORT("predicted_bytes != actual_bytes");
        std::cout << "Offset_Sort::gather ERROR " << predicted << " " << actual << " m_bytesPerTrace "
                  << m_bytesPerTrace << " fold " << fold << " bin " << bin << std::endl;
        return g;
    }
    bool read = false;
    const auto b = fs.buffer_read_file(path, &read);
    if (!read || !b || b->length() < static_cast<uint64_t>(predicted)) {
        VELMORA_REPORT("unreadable bin " + path.text());
        return g;
    }

    g->m_sampleInterval = m_sampleInterval;
    g->m_samplesPerTrace = m_samplesPerTrace;
    const int32_t connection = g->headerIndexAdd(Hdr::Trace, Hdr::ConnectionID, kTypeInt64);
    const int32_t counter = g->headerIndexAdd(Hdr::Trace, Hdr::Counter, kTypeInt64);
    const int32_t shot = g->headerIndexAdd(Hdr::Trace, Hdr::ShotID, kTypeInt64);
    const int32_t station = g->headerIndexAdd(Hdr::Trace, Hdr::StationID, kTypeInt64);
    const int32_t room = (m_bytesPerTrace - DeltaX_DeltaY_Sort_Trace::kHeaderBytes) / 2;
    std::vector<float> values(static_cast<size_t>(m_samplesPerTrace));
    for (int32_t i = 0; i < fold; ++i) {
        b->m_position = static_cast<uint64_t>(i) * static_cast<uint64_t>(m_bytesPerTrace);
        const Offset_Sort_Trace record(b);
        if (!record.m_ok || record.sampleCount() > room) {
            // The records are whole-file reads of one writer: a bad one means
            // the file cannot be trusted.
            VELMORA_REPORT("bad record " + std::to_string(i) + " in " + path.text());
            g->clearTraces();
            return g;
        }
        const auto t = g->newTrace();
        t->m_sampleInterval = m_sampleInterval;
        t->setHeaderInt64(connection, record.connectionID());
        t->setHeaderInt64(counter, record.m_counter);
        t->setHeaderInt64(shot, record.m_shotID);
        t->setHeaderInt64(station, record.m_stationID);
        const bool scaled = std::isfinite(record.m_scale) && record.m_scale != 0.0f;
        const float inverse = scaled ? 1.0f / record.m_scale : 0.0f;
        const int32_t stored = record.sampleCount();
        for (int32_t k = 0; k < m_samplesPerTrace; ++k)
            values[static_cast<size_t>(k)] = k < stored ? record.m_samples->get(k) * inverse : 0.0f;
        t->setSamples(m_samplesPerTrace, values.data(), true);
    }
    return g;
}

}  // namespace Tarnwick
