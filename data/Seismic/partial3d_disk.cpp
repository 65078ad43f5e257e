#include "data/Seismic/partial3d_disk.h"

#include "data/Gather/gather.h"
#include "data/Seismic/partial3d_base.h"
#include "data/Seismic/partial3d_short.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Sqlite/sqliteshared.h"

#include <algorithm>
#include <chrono>
#include <iostream>

namespace Tarnwick {

namespace {

const char* kSource = "data/Seismic/partial3d_disk";

constexpr const char* kKeyMin1 = "m_min1";
constexpr const char* kKeyMax1 = "m_max1";
constexpr const char* kKeyMin2 = "m_min2";
constexpr const char* kKeyMax2 = "m_max2";
constexpr const char* kKeyLength3 = "m_length3";
// Samples held at once while lines are read in blocks.
constexpr int64_t kBlockSamples = int64_t(1) << 24;
// Traces copied into the planes together, and the plane bytes written in one
// transaction.
constexpr size_t kTransposeTraces = 64;
constexpr uint64_t kPlaneWriteBytes = uint64_t(64) << 20;

using Clock = std::chrono::steady_clock;

int64_t millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

void printTiming(const std::string& label, Clock::time_point start)
{
    std::cout << label << ", millisec = " << millisecondsSince(start) << std::endl;
}

// Whether a row's bytes begin with two int32 and a float array record whose
// values fit in the row.
bool traceRecordFits(Buffer& b)
{
    if (b.length() < 16) return false;
    if (b.getInt32At(8) != Array_Float_1D::kMagic) return false;
    const int32_t n = b.getInt32At(12);
    return n >= 0 && static_cast<uint64_t>(n) <= (b.length() - 16) / 4;
}

// Lines per database read: a block of lines holds at most kBlockSamples.
int64_t linesPerBlock(int32_t min2, int32_t max2, int32_t length3)
{
    const int64_t perLine = std::max<int64_t>(1, (int64_t(max2) - min2 + 1) * std::max(1, length3));
    return std::max<int64_t>(1, kBlockSamples / perLine);
}

}  // namespace

// ---- lists --------------------------------------------------------------------------

Partial3D_Disk_List::Partial3D_Disk_List(const std::vector<std::shared_ptr<Buffer>>& rows, bool verbose)
{
    int64_t bad = 0;
    for (const auto& row : rows) {
        if (!row) continue;
        Buffer& b = *row;
        const bool swap = b.m_swap;
        b.m_swap = false;
        if (!traceRecordFits(b)) {
            ++bad;
            b.m_swap = swap;
            continue;
        }
        b.m_position = 0;
        auto entry = std::make_shared<Partial3D_Disk_Array>();
        entry->index1 = b.getInt32();
        entry->index2 = b.getInt32();
        entry->samples = std::make_shared<Array_Float_1D>(row);
        b.m_swap = swap;
        if (!entry->samples->record_ok()) {
            ++bad;
            continue;
        }
        m_list.push_back(entry);
    }
    if (bad > 0) VELMORA_REPORT("bad trace records: " + std::to_string(bad));
    if (verbose) {
        std::cout << "Partial3D_Disk_List " << " list " << m_list.size() << std::endl;
        for (size_t k = 0; k < m_list.size() && k < 10; ++k)
            std::cout << "Partial3D_Disk_List " << " Index1 " << m_list[k]->index1 << " Index2 " << m_list[k]->index2
                      << std::endl;
    }
}

std::shared_ptr<Gather> Partial3D_Disk_List::gather(float sampleInterval, const std::shared_ptr<Grid3D>& grid) const
{
    auto gather = std::make_shared<Gather>();
    if (m_list.empty()) return gather;
    gather->m_sampleInterval = sampleInterval;
    const auto samplesPerTrace = static_cast<int32_t>(m_list.front()->samples->length);
    // The traces are made without samples of their own and take the list's
    // arrays as their stored samples: no second copy of every trace.
    gather->m_samplesPerTrace = 0;
    const int32_t hInline = gather->headerIndexAdd(Hdr::Trace, Hdr::Inline, 1);
    const int32_t hCrossline = gather->headerIndexAdd(Hdr::Trace, Hdr::Crossline, 1);
    const int32_t hX = gather->headerIndexAdd(Hdr::Trace, Hdr::CdpX, 6);
    const int32_t hY = gather->headerIndexAdd(Hdr::Trace, Hdr::CdpY, 6);
    for (const auto& e : m_list) {
        const auto trace = gather->newTrace();
        trace->m_samples = e->samples;
        trace->prepareSamples();
        trace->setHeaderInt(hInline, e->index1);
        trace->setHeaderInt(hCrossline, e->index2);
        trace->setHeader(hX, grid ? grid->cdpX(e->index1, e->index2) : 0.0);
        trace->setHeader(hY, grid ? grid->cdpY(e->index1, e->index2) : 0.0);
    }
    gather->m_samplesPerTrace = samplesPerTrace;
    return gather;
}

// ---- opening and creating ---------------------------------------------------------------

void Partial3D_Disk::compute_trace_record_bytes()
{
    auto b = std::make_shared<Buffer>(1000);
    b->putInt32(1);
    b->putInt32(1);
    Array_Float_1D(static_cast<uint64_t>(std::max(m_length3, 0))).serialize(b);
    m_trace_record_bytes = static_cast<int64_t>(b->position());
}

bool Partial3D_Disk::extent_ok() const
{
    const size_t listed = std::max(m_list_valid.size(), m_index_order.size());
    if (m_max1 < m_min1 || m_max2 < m_min2) {
        // The extent of a volume finished without a trace.
        if (listed > 0) VELMORA_REPORT("bad extent for " + std::to_string(listed) + " traces: " + m_path.text());
        return false;
    }
    const int64_t n1 = int64_t(m_max1) - m_min1 + 1;
    const int64_t n2 = int64_t(m_max2) - m_min2 + 1;
    const int64_t limit = std::min<int64_t>(Partial3D_Base::kMaxCells,
                                            kFreeCells + kCellsPerTrace * static_cast<int64_t>(listed));
    if (n1 > limit || n2 > limit || n1 * n2 > limit) {
        VELMORA_REPORT("bad extent " + std::to_string(n1) + " x " + std::to_string(n2) + " for " +
                       std::to_string(listed) + " traces: " + m_path.text());
        return false;
    }
    return true;
}

Partial3D_Disk::Partial3D_Disk(const RootPath& path) : m_path(path)
{
    SqliteShared& sql = SqliteShared::instance();
    bool found = false;
    m_tree = sql.buffer_label_read_datastore(path, kTableBuffer, kLabelTree, found);
    if (!m_tree) m_tree = std::make_shared<DataStore>();
    m_min1 = m_tree->value_get_int(kKeyMin1, 0);
    m_max1 = m_tree->value_get_int(kKeyMax1, 10);
    m_min2 = m_tree->value_get_int(kKeyMin2, 0);
    m_max2 = m_tree->value_get_int(kKeyMax2, 10);
    m_length3 = m_tree->value_get_int(kKeyLength3, 0);
    bool sound = true;
    if (m_length3 < 0 || m_length3 > Partial3D_Base::kMaxSamples) {
        VELMORA_REPORT("bad m_length3 " + std::to_string(m_length3) + ": " + path.text());
        m_length3 = 0;
        sound = false;
    }
    compute_trace_record_bytes();

    sql.buffer_label_read_list(path, kTableBuffer, kLabelValidIndex, m_list_valid);
    for (const auto& pair : m_list_valid) m_valid_pairs[pair] = true;
    sql.buffer_label_read_list(path, kTableBuffer, kLabelIndexOrder, m_index_order);
    sound = extent_ok() && sound;
    if (sound) {
        m_valid_mask = std::make_shared<Array_Bool_2D>(m_max1 - m_min1 + 1, m_max2 - m_min2 + 1);
        for (const auto& [i1, i2] : m_index_order)
            if (i1 >= m_min1 && i1 <= m_max1 && i2 >= m_min2 && i2 <= m_max2)
                m_valid_mask->set(i1 - m_min1, i2 - m_min2, true);
    }
    m_samples = static_cast<int64_t>(m_index_order.size()) * m_length3;

    m_grid = sql.buffer_label_read_grid3d(path, kTableBuffer, kLabelGrid, found);
    if (!m_grid) m_grid = std::make_shared<Grid3D>();

    std::cout << "Partial3D_Disk::Partial3D_Disk, samples: " << m_samples << std::endl;
    if (sound && m_samples < kMemoryLoadSamples) {
        const auto start = Clock::now();
        m_memory = std::make_shared<Partial3D_Short>(m_max1 - m_min1 + 1, m_max2 - m_min2 + 1, m_length3);
        const int64_t block = linesPerBlock(m_min2, m_max2, m_length3);
        int64_t shortRows = 0;
        for (int64_t first = m_min1; first <= m_max1; first += block) {
            const auto last = static_cast<int32_t>(std::min<int64_t>(m_max1, first + block - 1));
            const auto list = read_database(static_cast<int32_t>(first), last, m_min2, m_max2, false);
            for (const auto& e : list->m_list) {
                const int32_t i = e->index1 - m_min1;
                const int32_t j = e->index2 - m_min2;
                if (!m_memory->inside(i, j)) continue;
                if (e->samples->length < static_cast<uint64_t>(m_length3)) {
                    ++shortRows;
                    continue;
                }
                m_memory->set_trace(i, j, e->samples->m_data);
            }
        }
        if (shortRows > 0) VELMORA_REPORT("traces shorter than m_length3: " + std::to_string(shortRows));
        printTiming("Partial3D_Disk::Partial3D_Disk Memory load ", start);
    }
    m_disk_reads = false;
}

Partial3D_Disk::Partial3D_Disk(const Partial3D_Disk_SegyImport& record, int32_t length3)
    : m_path(record.m_path), m_length3(length3), m_adding(true)
{
    if (m_length3 < 0 || m_length3 > Partial3D_Base::kMaxSamples) {
        VELMORA_REPORT("bad length3 " + std::to_string(m_length3));
        m_length3 = 0;
    }
    m_tree = std::make_shared<DataStore>();
    m_tree->value_set_int(kKeyLength3, m_length3);
    m_grid = std::make_shared<Grid3D>();
    SqliteShared& sql = SqliteShared::instance();
    sql.buffer_table_create(m_path, kTableInline, SqliteShared::BlobKey::ID);
    sql.buffer_table_create(m_path, kTableCrossline, SqliteShared::BlobKey::ID);
    sql.buffer_table_create(m_path, kTablePlane, SqliteShared::BlobKey::ID);
    sql.buffer_table_create(m_path, kTableTraces, SqliteShared::BlobKey::IDPair);
    compute_trace_record_bytes();
}

Partial3D_Disk::~Partial3D_Disk() = default;

std::shared_ptr<Partial3D_Disk> Partial3D_Disk::create_from_segy(const RootPath& path, const RootPath& mapPath,
                                                                 const RootPath& segyPath)
{
    Partial3D_Disk_SegyImport record;
    record.m_path = path;
    record.m_mapPath = mapPath;
    record.m_segyPath = segyPath;
    record.run();
    return record.m_volume;
}

bool Partial3D_Disk::written(bool written)
{
    if (!written) m_writeFailed = true;
    return written;
}

bool Partial3D_Disk::grid_set(const std::shared_ptr<Grid3D>& grid)
{
    m_grid = grid ? grid : std::make_shared<Grid3D>();
    // A grid that is not valid is not stored: nothing failed.
    if (!m_grid->m_valid) return true;
    return written(SqliteShared::instance().buffer_label_write_grid3d(m_path, kTableBuffer, kLabelGrid, m_grid));
}

bool Partial3D_Disk::tree_save()
{
    return written(SqliteShared::instance().buffer_label_write_datastore(m_path, kTableBuffer, kLabelTree, m_tree));
}

// ---- adding ----------------------------------------------------------------------------------

void Partial3D_Disk::add_trace(int32_t index1, int32_t index2, const std::shared_ptr<Array_Float_1D>& samples)
{
    if (!m_adding || !samples || samples->length != static_cast<uint64_t>(m_length3) || index1 < 0 || index2 < 0)
        return;
    m_min1 = std::min(m_min1, index1);
    m_max1 = std::max(m_max1, index1);
    m_min2 = std::min(m_min2, index2);
    m_max2 = std::max(m_max2, index2);
    const std::pair<int32_t, int32_t> key{index1, index2};
    m_valid_pairs.emplace(key, false);
    m_pending[key] = samples;
    if (m_pending.size() > kFlushTraces) flush();
}

void Partial3D_Disk::flush()
{
    if (!m_adding) return;
    std::cout << "Partial3D_Disk::flush() start" << std::endl;
    const auto start = Clock::now();
    std::vector<int64_t> id1, id2;
    std::vector<std::shared_ptr<Buffer>> rows;
    std::vector<std::pair<std::pair<int32_t, int32_t>, std::shared_ptr<Buffer>>> again;
    id1.reserve(m_pending.size());
    id2.reserve(m_pending.size());
    rows.reserve(m_pending.size());
    for (const auto& [key, samples] : m_pending) {
        auto b = std::make_shared<Buffer>(1000);
        b->putInt32(key.first);
        b->putInt32(key.second);
        samples->serialize(b);
        if (m_valid_pairs[key]) {
            again.emplace_back(key, b);
            continue;
        }
        id1.push_back(key.first);
        id2.push_back(key.second);
        rows.push_back(b);
    }
    SqliteShared& sql = SqliteShared::instance();
    if (!rows.empty() && written(sql.buffer_twoint_append(m_path, kTableTraces, id1, id2, rows)))
        for (size_t k = 0; k < id1.size(); ++k)
            m_valid_pairs[{static_cast<int32_t>(id1[k]), static_cast<int32_t>(id2[k])}] = true;
    // A pair stored by an earlier flush keeps one row: the newer trace.
    int64_t replaced = 0;
    for (const auto& [key, b] : again)
        if (written(sql.buffer_twoint_write(m_path, kTableTraces, key.first, key.second, b))) ++replaced;
    if (!again.empty())
        VELMORA_REPORT("Partial3D_Disk::flush replaced " + std::to_string(replaced) + " of " +
                       std::to_string(again.size()) + " traces stored before");
    printTiming("Partial3D_Disk::flush() traces", start);
    m_pending.clear();
}

bool Partial3D_Disk::finished_adding()
{
    if (!m_adding) return false;
    if (!m_pending.empty()) flush();
    SqliteShared& sql = SqliteShared::instance();
    m_tree->value_set_int(kKeyMin1, m_min1);
    m_tree->value_set_int(kKeyMax1, m_max1);
    m_tree->value_set_int(kKeyMin2, m_min2);
    m_tree->value_set_int(kKeyMax2, m_max2);
    m_tree->value_set_int(kKeyLength3, m_length3);

    auto start = Clock::now();
    // A volume finished again keeps the indexes it has.
    const auto indexes = sql.extractData(
        m_path, "indexes",
        "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'Traces' ORDER BY name");
    bool haveID1 = false, haveID2 = false;
    const auto names = indexes && indexes->column_count() > 0 ? indexes->column_at(0) : nullptr;
    if (names)
        for (int64_t r = 0; r < indexes->row_count(); ++r) {
            const std::string name = names->getString(static_cast<uint64_t>(r));
            haveID1 = haveID1 || name == "IDX_Traces_ID1";
            haveID2 = haveID2 || name == "IDX_Traces_ID2";
        }
    if (!haveID1) sql.createIndex(m_path, kTableTraces, "ID1");
    if (!haveID2) sql.createIndex(m_path, kTableTraces, "ID2");
    printTiming("createIndex", start);

    m_list_valid.clear();
    m_list_valid.reserve(m_valid_pairs.size());
    for (const auto& kv : m_valid_pairs) m_list_valid.push_back(kv.first);
    // A volume that lost traces or its list is not whole: no planes for it.
    if (m_writeFailed || !written(sql.buffer_label_write_list(m_path, kTableBuffer, kLabelValidIndex, m_list_valid)))
        return false;
    const auto n = static_cast<int64_t>(m_list_valid.size());

    m_index_order.clear();
    start = Clock::now();
    if (n > 0 && m_length3 > 0) {
        // At least one plane a chunk: with more than 500,000,000 pairs the
        // byte bound alone would give none.
        const int64_t maxPlanes = std::max<int64_t>(
            1, std::min<int64_t>({m_length3, kPlaneChunkBytes / (4 * n), m_length3 / 2 + 1}));
        std::cout << "Partial3D_Disk::finished_adding m_length3 " << m_length3 << std::endl;
        std::cout << "Partial3D_Disk::finished_adding max_planes_per_chunk " << maxPlanes << std::endl;
        std::cout << "Partial3D_Disk::finished_adding bytes_per_plane3 " << 4 * n << std::endl;
        const int64_t lineBlock = linesPerBlock(m_min2, m_max2, m_length3);
        int64_t beyond = 0;
        int64_t shortRows = 0;
        for (int64_t start3 = 0; start3 < m_length3; start3 += maxPlanes) {
            std::cout << "Partial3D_Disk::finished_adding " << " start3 " << start3 << " max_planes_per_chunk "
                      << maxPlanes << " m_length3 " << m_length3 << std::endl;
            const int64_t end3 = std::min<int64_t>(m_length3 - 1, start3 + maxPlanes - 1);
            std::vector<std::shared_ptr<Array_Float_1D>> planes;
            for (int64_t p = start3; p <= end3; ++p)
                planes.push_back(std::make_shared<Array_Float_1D>(static_cast<uint64_t>(n)));
            m_index_order.clear();
            int64_t k = 0;
            beyond = 0;
            shortRows = 0;
            // Traces are copied into the planes a block at a time, plane by
            // plane, so that each plane is written in runs rather than one
            // value per trace.
            std::vector<const float*> block;
            block.reserve(kTransposeTraces);
            int64_t blockStart = 0;
            const auto copyBlock = [&] {
                for (int64_t p = start3; p <= end3; ++p) {
                    float* plane = planes[size_t(p - start3)]->m_data + blockStart;
                    for (size_t b = 0; b < block.size(); ++b) plane[b] = block[b][p];
                }
                block.clear();
            };
            for (int64_t first = m_min1; first <= m_max1; first += lineBlock) {
                const auto last = static_cast<int32_t>(std::min<int64_t>(m_max1, first + lineBlock - 1));
                const auto list = read_database(static_cast<int32_t>(first), last, m_min2, m_max2, false);
                for (const auto& e : list->m_list) {
                    const bool fits = e->samples->length > static_cast<uint64_t>(end3);
                    if (!fits || k >= n) {
                        // The block holds consecutive positions only.
                        copyBlock();
                        ++(fits ? beyond : shortRows);
                    } else {
                        if (block.empty()) blockStart = k;
                        block.push_back(e->samples->m_data);
                        if (block.size() == kTransposeTraces) copyBlock();
                    }
                    m_index_order.emplace_back(e->index1, e->index2);
                    ++k;
                }
                // The block points into this read's traces.
                copyBlock();
            }
            // The plane records, written in groups of about kPlaneWriteBytes
            // in one transaction each.
            std::vector<int64_t> ids;
            std::vector<std::shared_ptr<Buffer>> records;
            uint64_t groupBytes = 0;
            for (int64_t p = start3; p <= end3; ++p) {
                auto record = std::make_shared<Buffer>(100000);
                planes[size_t(p - start3)]->serialize(record);
                planes[size_t(p - start3)].reset();
                groupBytes += record->position();
                ids.push_back(p);
                records.push_back(record);
                if (groupBytes >= kPlaneWriteBytes || p == end3) {
                    if (!written(sql.buffer_id_write_list(m_path, kTablePlane, ids, records))) return false;
                    ids.clear();
                    records.clear();
                    groupBytes = 0;
                }
            }
        }
        if (beyond > 0) VELMORA_REPORT("Bad index: " + std::to_string(beyond) + " traces beyond the valid list");
        if (shortRows > 0) VELMORA_REPORT("traces shorter than m_length3: " + std::to_string(shortRows));
    }
    printTiming("Partial3D_Disk::finished_adding to plane", start);

    std::cout << "m_list_valid.size() " << m_list_valid.size() << std::endl;
    std::cout << "m_index_order.size() " << m_index_order.size() << std::endl;
    int64_t errors = 0;
    for (size_t k = 0; k < m_list_valid.size(); ++k) {
        const bool same = k < m_index_order.size() && m_list_valid[k] == m_index_order[k];
        if (same) continue;
        if (errors < 50 || errors % 10000 == 0) {
            const auto other = k < m_index_order.size() ? m_index_order[k] : std::pair<int32_t, int32_t>(-1, -1);
            std::cout << " k " << k << "               m_list_valid[k].first " << m_list_valid[k].first
                      << " m_index_order[k].first " << other.first << "               m_list_valid[k].second "
                      << m_list_valid[k].second << " m_index_order[k].second " << other.second << std::endl;
        }
        ++errors;
    }
    std::cout << "num_error " << errors << std::endl;
    return written(sql.buffer_label_write_list(m_path, kTableBuffer, kLabelIndexOrder, m_index_order)) && tree_save();
}

// ---- reading --------------------------------------------------------------------------------

std::shared_ptr<Partial3D_Disk_List> Partial3D_Disk::read_database(int32_t min1, int32_t max1, int32_t min2,
                                                                   int32_t max2, bool verbose)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<std::shared_ptr<Buffer>> rows;
    SqliteShared::instance().buffer_twoint_read(m_path, kTableTraces, min1, max1, min2, max2, rows, verbose);
    return std::make_shared<Partial3D_Disk_List>(rows, verbose);
}

std::shared_ptr<Partial3D_Disk_List> Partial3D_Disk::read_memory(int32_t min1, int32_t max1, int32_t min2,
                                                                 int32_t max2)
{
    auto list = std::make_shared<Partial3D_Disk_List>();
    // Only the part of the rectangle inside the extent can hold traces.
    const int32_t a1 = std::max(min1, m_min1);
    const int32_t b1 = std::min(max1, m_max1);
    const int32_t a2 = std::max(min2, m_min2);
    const int32_t b2 = std::min(max2, m_max2);
    for (int64_t index1 = a1; index1 <= b1; ++index1)
        for (int64_t index2 = a2; index2 <= b2; ++index2) {
            const auto i = static_cast<int32_t>(index1 - m_min1);
            const auto j = static_cast<int32_t>(index2 - m_min2);
            if (!m_memory->inside(i, j) || !m_memory->has_trace(i, j)) continue;
            auto e = std::make_shared<Partial3D_Disk_Array>();
            e->index1 = static_cast<int32_t>(index1);
            e->index2 = static_cast<int32_t>(index2);
            e->samples = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(m_length3));
            if (m_memory->length3() == m_length3) {
                m_memory->get_trace(i, j, e->samples->m_data);
            } else {
                std::vector<float> t(static_cast<size_t>(m_memory->length3()));
                m_memory->get_trace(i, j, t.data());
                std::copy_n(t.data(), std::min<uint64_t>(t.size(), e->samples->length), e->samples->m_data);
            }
            list->m_list.push_back(e);
        }
    return list;
}

std::shared_ptr<Partial3D_Disk_List> Partial3D_Disk::read_line(int32_t index1, bool verbose)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_disk_reads || !m_memory) return read_database(index1, index1, m_min2, m_max2, verbose);
    return read_traces(index1, index1, m_min2, m_max2);
}

std::shared_ptr<Partial3D_Disk_List> Partial3D_Disk::read_traces(int32_t min1, int32_t max1, int32_t min2,
                                                                 int32_t max2)
{
    if (m_disk_reads || !m_memory) return read_database(min1, max1, min2, max2, false);
    return read_memory(min1, max1, min2, max2);
}

// ---- the SEG-Y build ---------------------------------------------------------------------

void Partial3D_Disk_SegyImport::run()
{
    const auto grid = Grid3D::create_from_segy_file(m_mapPath, m_segyPath);
    m_segy = std::make_shared<Segy>();
    m_segy->setFileName(m_segyPath);
    auto dictionary = std::make_shared<SegyDictionary>();
    dictionary->readFile(m_mapPath);
    m_volume = std::make_shared<Partial3D_Disk>(*this, m_segy->samplesPerTrace());
    if (!m_volume->grid_set(grid)) return;
    if (!dictionary->isStack()) {
        m_volume->m_grid->m_message = "Bad header map";
        return;
    }
    auto gather = std::make_shared<Gather>();
    for (int64_t start = 0;; start += Partial3D_Disk::kSegyBlockTraces) {
        const int32_t n = m_segy->readGather(gather, dictionary, true, true, start, Partial3D_Disk::kSegyBlockTraces);
        if (n <= 0) break;
        int32_t hInline, hCrossline;
        {
            std::lock_guard<std::recursive_mutex> lock(gather->m_mutex);
            hInline = gather->headerIndexAdd(Hdr::Trace, Hdr::Inline, 1);
            hCrossline = gather->headerIndexAdd(Hdr::Trace, Hdr::Crossline, 1);
        }
        for (int32_t t = 0; t < n; ++t) {
            Trace& trace = *gather->getTrace(t, false);
            const auto samples = trace.getSamples();
            if (!samples) continue;
            m_volume->add_trace(trace.getHeaderInt(hInline), trace.getHeaderInt(hCrossline), samples->clone());
        }
    }
    if (!m_volume->finished_adding()) return;
    DataStore& tree = *m_volume->m_tree;
    tree.value_set_double("SampleInterval", m_segy->sampleInterval());
    tree.value_set_int("SamplesPerTrace", m_segy->samplesPerTrace());
    tree.value_set("SegyMap", m_mapPath.text());
    tree.value_set("SegyFile", m_segyPath.text());
    static_cast<void>(m_volume->tree_save());  // a failure is kept in write_failed
}

}  // namespace Tarnwick
