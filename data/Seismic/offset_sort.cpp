#include "data/Seismic/offset_sort.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"

#include <cmath>
#include <iostream>
#include <vector>

namespace Tarnwick {

namespace {
constexpr const char* kSource = "data/Seismic/offset_sort";
constexpr int32_t kTypeInt64 = 3;
}  // namespace

Offset_Sort::Offset_Sort(const std::string& name, const std::string& folder)
    : m_name(name), m_folder(folder), m_descriptionPath(folder + "/description")
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    m_folderExisted = fs.dir_exists(folder);
    open();
    fold_table_build();
}

std::string Offset_Sort::bin_path(const std::string& folder, int32_t number)
{
    return folder + "/Bin_" + std::to_string(number) + ".data";
}

void Offset_Sort::open()
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    m_fold = std::make_shared<Array_I32_1D>(0);
    m_sampleInterval = 0.0f;
    if (!m_folderExisted || !fs.file_exists(m_descriptionPath)) {
        VELMORA_REPORT("not a finished offset sort: " + m_folder);
        return;
    }
    bool read = false;
    m_description = fs.dataStore_read(m_descriptionPath, &read);
    if (!read || !m_description) {
        VELMORA_REPORT("unreadable description " + m_descriptionPath);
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
        VELMORA_REPORT("bad description " + m_descriptionPath);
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
    const std::string path = bin_path(m_folder, bin);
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
        VELMORA_REPORT("unreadable bin " + path);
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
            VELMORA_REPORT("bad record " + std::to_string(i) + " in " + path);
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
