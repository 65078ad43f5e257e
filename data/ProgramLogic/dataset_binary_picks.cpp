/*
 * Serves stored picks as gathers, cut from a trace table by shot or station ID. The constructor
 * settles the connection record, threaded_load reads the line shifts, the sort order and the
 * tables from it, and gather_using_child_id then turns matching table rows into traces whose
 * headers are the table's columns. Until the load has succeeded, gather requests return an empty
 * gather, never null.
 */
#include "data/ProgramLogic/dataset_binary_picks.h"

#include "data/Gather/gather.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/disktable_base.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"

#include <iostream>

namespace Tarnwick {

namespace {
constexpr const char* kSource = "data/ProgramLogic/dataset_binary_picks";
}  // namespace

Dataset_Binary_Picks::Dataset_Binary_Picks(const std::shared_ptr<Table>& mergeShotTable,
                                           const std::shared_ptr<Table>& mergeStationTable,
                                           const std::shared_ptr<DataStore>& connection)
    : Dataset_DiskTraceTable_Base(nullptr, nullptr, nullptr)
{
    // Our own copy of the connection record.
    auto copy = connection ? connection->clone() : std::make_shared<DataStore>();
    m_connection = copy;
    m_picksOnly = true;
    // The caller's merge tables are kept only when at least one of the two stored ID connections
    // is missing; with both present these members are not set here.
    if (!copy->buffer_exists("ShotConn") || !copy->buffer_exists("StationConn")) {
        m_mergeShotTable = mergeShotTable;
        m_mergeStationTable = mergeStationTable;
    }
}

Dataset_Binary_Picks::~Dataset_Binary_Picks() = default;

void Dataset_Binary_Picks::threaded_load()
{
    auto& c = *connection_data_store();
    m_lineShiftShot = c.value_get_int64("LineShiftShot", 0);
    m_lineShiftStation = c.value_get_int64("LineShiftStation", 0);
    const bool exists = threaded_load_common("path_exists");
    // The order is read before the early return, so it is set even when the data does not exist.
    m_sortOrder = c.value_get("Order", "");
    if (!exists) return;
    threaded_load_tables(false, "Dataset_Binary_Picks");
}

std::shared_ptr<Gather> Dataset_Binary_Picks::dxdy_gather(double, double, const std::string&)
{
    return std::make_shared<Gather>();
}

std::shared_ptr<Gather> Dataset_Binary_Picks::gather_using_child_id(int64_t childID, bool toParent,
                                                                    const std::string& kind)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto g = std::make_shared<Gather>();
    std::shared_ptr<Table> rows;
    if (m_loaded && m_trace_table) {
        // A lookup is made only when the requested kind is also the table's sort order. A station
        // request on a shot-sorted table leaves rows null and gives an empty gather. Passing
        // childID as both ends selects that one ID.
        if (m_sortOrder == Hdr::Station && kind == Hdr::Station)
            rows = m_trace_table->table_int64(Hdr::StationID, childID, childID, true, false);
        else if (m_sortOrder == Hdr::Shot && kind == Hdr::Shot)
            rows = m_trace_table->table_int64(Hdr::ShotID, childID, childID, true, false);
    }
    std::cout << "Dataset_Binary_Picks::gather_using_child_id " << " child_id " << childID << std::endl;
    if (!rows || rows->row_count() < 1) return g;
    const int64_t n = rows->row_count();
    std::cout << "Dataset_Binary_Picks::gather_using_child_id " << " table->row_count() " << n << std::endl;
    // All traces are made before any header is filled, so trace i matches row i in every column
    // below.
    for (int64_t i = 0; i < n; ++i) g->newTrace();
    for (int32_t c = 0; c < rows->column_count(); ++c) {
        const int32_t type = rows->column_type(c);
        // Int32 columns are widened and stored as 64-bit headers, which keeps large IDs exact;
        // every other type is read as a double.
        const bool integer = type == ColumnType::Int32 || type == ColumnType::Int64;
        const int32_t slot = g->headerIndexAdd(Hdr::Trace, rows->column_name(c), integer ? 3 : 6);
        const auto column = rows->column_at(c);
        for (int64_t i = 0; i < n; ++i) {
            auto t = g->getTrace(static_cast<int32_t>(i), false);
            if (integer)
                t->setHeaderInt64(slot, column->getInt64(static_cast<uint64_t>(i)));
            else
                t->setHeader(slot, column->getDouble(static_cast<uint64_t>(i)));
        }
    }
    g->headerSetSequence(Hdr::Trace, Hdr::ConnectionID, m_connection_id, 0);
    // Conversion comes last because the rows were selected by child ID and the headers must be
    // filled first. A side without a connection keeps its child IDs.
    if (toParent) {
        if (ShotConn) ShotConn->convertGatherIDs_ChildToParent(g);
        if (StationConn) StationConn->convertGatherIDs_ChildToParent(g);
    }
    return g;
}

}  // namespace Tarnwick
