/*
 * Three stream items reorder or thin the traces of a gather by header values that the options
 * name. Each step reads its table and column names when it runs, leaves the sort or the range test
 * to the gather and returns the same gather object, changed in place. A null gather becomes an
 * empty one instead of an error. Between gathers the items keep no results of their own; the list
 * of required columns is rebuilt at each query.
 */
#include "data/Gather/stream_sorter.h"

#include "data/Gather/gather.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"

namespace Tarnwick {

namespace {

// Default for a table or column name that the options lack. It goes to the header lookup like any
// other name, so a sorter without settings leaves the gather in its order unless a header of that
// name exists.
const char* const kUnset = "Error";
// What the column keys hold when `requiredColumns` reads them first.
const char* const kRequiredDefault = "Pick_AmplitudeOnset";
// Bound on either side for the selector's Minimum and Maximum, used in its processing and in its
// summary alike.
constexpr double kLimit = 1e20;

}  // namespace

// ============================================================================
// Stream_Sorter_SingleHeader
// ============================================================================

Stream_Sorter_SingleHeader::Stream_Sorter_SingleHeader(const std::shared_ptr<StreamSharedData>& shared,
                                                       const std::shared_ptr<DataStore>& options)
    : StreamItem(shared, options, "Stream_Sorter_SingleHeader", "Gather sorting", "Sort traces using one header entry")
{
}

std::shared_ptr<StreamItem> Stream_Sorter_SingleHeader::clone()
{
    // The new item gets the same shared data and options pointers; nothing else is handed over.
    return std::make_shared<Stream_Sorter_SingleHeader>(m_shared, m_options);
}

std::vector<std::string> Stream_Sorter_SingleHeader::requiredColumns()
{
    // The list is a member, so it is emptied first; otherwise repeated queries would pile up
    // columns. Only column names go in, without their table.
    m_requiredColumns.clear();
    m_requiredColumns.push_back(options().value_get("Column", kRequiredDefault));
    return m_requiredColumns;
}

std::shared_ptr<Gather> Stream_Sorter_SingleHeader::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return emptyGather();
    DataStore& o = options();
    const std::string table = o.value_get("Table", kUnset);
    const std::string column = o.value_get("Column", kUnset);
    // Checking first lets a gather without this header pass through in its incoming order.
    if (gather->headerExists(table, column)) gather->sortHeader(table, column, true);
    return gather;
}

void Stream_Sorter_SingleHeader::parameterSummary(std::vector<std::string>& lines)
{
    DataStore& o = options();
    // Uses the same default as the processing, so a missing option is still listed, under its
    // default name.
    summaryText(lines, "Table", o.value_get("Table", kUnset));
    summaryText(lines, "Column", o.value_get("Column", kUnset));
}

// ============================================================================
// Stream_Sorter_TwoHeader
// ============================================================================

Stream_Sorter_TwoHeader::Stream_Sorter_TwoHeader(const std::shared_ptr<StreamSharedData>& shared,
                                                 const std::shared_ptr<DataStore>& options)
    : StreamItem(shared, options, "Stream_Sorter_TwoHeader", "Gather sorting", "Sort traces using two headers")
{
}

std::shared_ptr<StreamItem> Stream_Sorter_TwoHeader::clone()
{
    return std::make_shared<Stream_Sorter_TwoHeader>(m_shared, m_options);
}

std::vector<std::string> Stream_Sorter_TwoHeader::requiredColumns()
{
    m_requiredColumns.clear();
    DataStore& o = options();
    // Both keys are listed, even when they name the same column.
    m_requiredColumns.push_back(o.value_get("Column1", kRequiredDefault));
    m_requiredColumns.push_back(o.value_get("Column2", kRequiredDefault));
    return m_requiredColumns;
}

std::shared_ptr<Gather> Stream_Sorter_TwoHeader::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return emptyGather();
    DataStore& o = options();
    const std::string table1 = o.value_get("Table1", kUnset);
    const std::string column1 = o.value_get("Column1", kUnset);
    const std::string table2 = o.value_get("Table2", kUnset);
    const std::string column2 = o.value_get("Column2", kUnset);
    // Both headers must exist; with just one of them present nothing is sorted, not even by that
    // one. The keys are compared as rounded integers, so 9.6 and 10.4 tie at 10 in the first key
    // and the second key decides their order.
    if (gather->headerExists(table1, column1) && gather->headerExists(table2, column2))
        gather->sortTwoHeaders_Int64(table1, column1, table2, column2, true);
    return gather;
}

void Stream_Sorter_TwoHeader::parameterSummary(std::vector<std::string>& lines)
{
    DataStore& o = options();
    summaryText(lines, "Table1", o.value_get("Table1", kUnset));
    summaryText(lines, "Column1", o.value_get("Column1", kUnset));
    summaryText(lines, "Table2", o.value_get("Table2", kUnset));
    summaryText(lines, "Column2", o.value_get("Column2", kUnset));
}

// ============================================================================
// Stream_TraceSelector_Header
// ============================================================================

Stream_TraceSelector_Header::Stream_TraceSelector_Header(const std::shared_ptr<StreamSharedData>& shared,
                                                         const std::shared_ptr<DataStore>& options)
    : StreamItem(shared, options, "Stream_TraceSelector_Header", "Trace selection",
                 "Select traces using trace headers")
{
}

std::shared_ptr<StreamItem> Stream_TraceSelector_Header::clone()
{
    return std::make_shared<Stream_TraceSelector_Header>(m_shared, m_options);
}

std::vector<std::string> Stream_TraceSelector_Header::requiredColumns()
{
    m_requiredColumns.clear();
    m_requiredColumns.push_back(options().value_get("Column", kRequiredDefault));
    return m_requiredColumns;
}

std::shared_ptr<Gather> Stream_TraceSelector_Header::process(std::shared_ptr<Gather> gather)
{
    if (!gather) return emptyGather();
    DataStore& o = options();
    const std::string table = o.value_get("Table", kUnset);
    const std::string column = o.value_get("Column", kUnset);
    const double minimum = o.value_get_double_clamped("Minimum", 0.0, -kLimit, kLimit);
    const double maximum = o.value_get_double_clamped("Maximum", 0.0, -kLimit, kLimit);
    // There is no check for the header here, unlike in the sorters, so a missing one is left to
    // this call to handle. Both ends belong to the range: 100 to 200 keeps a trace at 200 and
    // drops one at 200.5. With neither limit set both are 0, and only traces whose header is
    // exactly 0 stay.
    gather->keepHeaderRange(table, column, minimum, maximum);
    return gather;
}

void Stream_TraceSelector_Header::parameterSummary(std::vector<std::string>& lines)
{
    DataStore& o = options();
    summaryText(lines, "Table", o.value_get("Table", kUnset));
    summaryText(lines, "Column", o.value_get("Column", kUnset));
    // The default and bounds repeat those of the processing, so that the summary shows the limits
    // really applied; change them in both places together.
    summaryNumber(lines, "Minimum", o.value_get_double_clamped("Minimum", 0.0, -kLimit, kLimit));
    summaryNumber(lines, "Maximum", o.value_get_double_clamped("Maximum", 0.0, -kLimit, kLimit));
}

}  // namespace Tarnwick
