// Cell access and records of the in-memory table, side by side with a plain
// std::vector loop and memcpy, and the text reader of a wide table beside a
// plain split loop. Prints the ratios after the runs.
#include "bench/ratioreporter.h"
#include "data/Shared/buffer.h"
#include "data/Shared/table.h"

#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

using namespace Tarnwick;

namespace {

// Unsigned because the loops hand it to the table as a row index. For the vector, 10^7 doubles are
// 80 MB, so the loops mostly measure a long sequential walk through memory.
constexpr uint64_t kCellRows = 10000000;  // 10^7
constexpr int64_t kRecordRows = 1000000;  // 10^6
constexpr int32_t kRecordColumns = 20;

// One double column of 10^7 rows, written once so that no growth is timed.
struct CellTable {
    std::shared_ptr<Table> table;
    int32_t col = 0;
};

// The function-local static is built on the first call. Callers fetch it before their timing loop,
// so construction is not measured, and the put and get runs work on the same table.
CellTable& cellTable()
{
    static CellTable t = [] {
        CellTable c;
        c.table = std::make_shared<Table>("Bench", static_cast<int64_t>(kCellRows));
        c.col = c.table->column_add("Value", ColumnType::Double);
        return c;
    }();
    return t;
}

// Filling with 0.0 writes every element, so the pages are already mapped when the timed loop first
// stores into them.
std::vector<double>& cellVector()
{
    static std::vector<double> v(kCellRows, 0.0);
    return v;
}

// Kept out of line, like its three siblings, so the table and vector loops are each compiled as a
// function of their own and are not merged into the benchmark loop. Row r receives r * 0.5, so row
// 3 holds 1.5.
[[gnu::noinline]] void putTable(Table& t, int32_t col)
{
    for (uint64_t r = 0; r < kCellRows; ++r) t.putDouble(r, col, static_cast<double>(r) * 0.5);
}

[[gnu::noinline]] void putVector(std::vector<double>& v)
{
    for (uint64_t r = 0; r < kCellRows; ++r) v[r] = static_cast<double>(r) * 0.5;
}

// Returning the sum gives the caller a value to keep alive; without a used result the whole read
// loop could be removed.
[[gnu::noinline]] double sumTable(Table& t, int32_t col)
{
    double s = 0.0;
    for (uint64_t r = 0; r < kCellRows; ++r) s += t.getDouble(r, col);
    return s;
}

[[gnu::noinline]] double sumVector(const std::vector<double>& v)
{
    double s = 0.0;
    for (uint64_t r = 0; r < kCellRows; ++r) s += v[r];
    return s;
}

void BM_TablePutDouble(benchmark::State& state)
{
    auto& c = cellTable();
    for (auto _ : state) {
        putTable(*c.table, c.col);
        // Makes the stores count as observed. Each iteration writes the same values, so the
        // compiler could otherwise treat the repeats as dead.
        benchmark::ClobberMemory();
    }
    // One item is one cell, so the reported rate is cells per second and can be compared directly
    // with the vector run.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCellRows));
}

void BM_VectorPutDouble(benchmark::State& state)
{
    auto& v = cellVector();
    for (auto _ : state) {
        putVector(v);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCellRows));
}

void BM_TableGetDouble(benchmark::State& state)
{
    auto& c = cellTable();
    for (auto _ : state) benchmark::DoNotOptimize(sumTable(*c.table, c.col));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCellRows));
}

void BM_VectorGetDouble(benchmark::State& state)
{
    auto& v = cellVector();
    for (auto _ : state) benchmark::DoNotOptimize(sumVector(v));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCellRows));
}

// ---- records: 10^6 rows x 20 numeric columns of the four kinds -------------

std::shared_ptr<Table>& recordTable()
{
    // Kinds repeat every four columns: column 6 gives 6 % 4 = 2 and becomes Int32. Twenty columns
    // therefore hold five of each kind, and changing kRecordColumns alters that mix and the record
    // size.
    static std::shared_ptr<Table> t = [] {
        auto table = std::make_shared<Table>("Trace", kRecordRows);
        const int32_t kinds[] = {ColumnType::Double, ColumnType::Float, ColumnType::Int32, ColumnType::Int64};
        for (int32_t c = 0; c < kRecordColumns; ++c) table->column_add("C" + std::to_string(c), kinds[c % 4]);
        // One setter serves all four kinds because the values are whole numbers. The largest is
        // 999999 + 19 = 1000018, which a float still holds exactly.
        for (int64_t r = 0; r < kRecordRows; ++r)
            for (int32_t c = 0; c < kRecordColumns; ++c) table->putDouble(r, c, static_cast<double>(r + c));
        return table;
    }();
    return t;
}

// The record bytes, serialised once.
std::shared_ptr<Buffer>& recordBuffer()
{
    // Building this buffer also builds the record table if no benchmark has asked for it yet. The
    // buffer is shared, so a change to its position is seen by each later user.
    static std::shared_ptr<Buffer> b = [] {
        auto buffer = std::make_shared<Buffer>(4);
        recordTable()->serialize(buffer);
        return buffer;
    }();
    return b;
}

// This is the buffer's current position, not a stored size. BM_TableRebuild moves that same
// position, so the count is right only while a rebuild ends where serialize ended.
uint64_t recordBytes()
{
    return recordBuffer()->m_position;
}

void BM_TableSerialize(benchmark::State& state)
{
    auto t = recordTable();
    // A private buffer, sized from the shared one plus some slack, so the timed writes go into
    // memory reserved beforehand and the shared position stays untouched.
    auto buffer = std::make_shared<Buffer>(recordBytes() + 4096);
    buffer->fill(1);  // touch every page before timing
    for (auto _ : state) {
        // Rewinding makes each iteration overwrite the same bytes; without it every run would
        // append another full record.
        buffer->m_position = 0;
        t->serialize(buffer);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(recordBytes()));
}

void BM_TableRebuild(benchmark::State& state)
{
    auto buffer = recordBuffer();
    for (auto _ : state) {
        // The constructor reads from the current position, so each rebuild has to start again at
        // the first byte.
        buffer->m_position = 0;
        // The table lives for one iteration, so the time covers its destruction as well as its
        // construction.
        Table back(buffer);
        benchmark::DoNotOptimize(back.column_at(back.column_count() - 1).get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(recordBytes()));
}

void BM_MemcpyRecordBytes(benchmark::State& state)
{
    const auto buffer = recordBuffer();
    // Filling the target with ones touches its pages up front, matching the preparation in
    // BM_TableSerialize.
    std::vector<uint8_t> to(recordBytes(), 1);
    for (auto _ : state) {
        std::memcpy(to.data(), buffer->data(), recordBytes());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(recordBytes()));
}

// ---- views: 10^5 rows x 50 columns, "ShotID" first ---------------------------

constexpr int64_t kViewRows = 100000;  // 10^5
// Counts the ID column too, so the source has "ShotID" plus C1 to C49.
constexpr int32_t kViewColumns = 50;

std::shared_ptr<Table>& viewSource()
{
    static std::shared_ptr<Table> t = [] {
        auto table = std::make_shared<Table>("Shot", kViewRows);
        const int32_t id = table->column_add("ShotID", ColumnType::Int32);
        for (int32_t c = 1; c < kViewColumns; ++c) table->column_add("C" + std::to_string(c), ColumnType::Double);
        // IDs run from 1000 to 100999 without repeats, so each row has its own key. They are
        // written before prepMapID is called, and both steps stay outside the timed copy.
        for (int64_t r = 0; r < kViewRows; ++r) table->putInt32(uint64_t(r), id, static_cast<int32_t>(1000 + r));
        table->prepMapID();
        return table;
    }();
    return t;
}

// The view with its own ID column and ID map, every other column shared.
void BM_ShallowCopy(benchmark::State& state)
{
    auto t = viewSource();
    for (auto _ : state) {
        // The view is released at the end of each iteration, so dropping it is part of the
        // measured cost.
        std::shared_ptr<Table> view = t->shallow_copy();
        benchmark::DoNotOptimize(view.get());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kViewRows);
}

// The least a view must do: copy the 10^5 int32 IDs.
void BM_MemcpyIdColumn(benchmark::State& state)
{
    std::vector<int32_t> from(size_t(kViewRows), 7);
    std::vector<int32_t> to(size_t(kViewRows), 1);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(int32_t));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kViewRows);
}

// A text table of 10^5 columns and one row: the header is read in linear
// time, so it keeps a small ratio to a plain loop that cuts both lines,
// keeps the lower-case names in a hash map and parses the numbers.
constexpr int kWideColumns = 100000;

const std::vector<std::string>& wideLines()
{
    // The comma goes in front of every field but the first, giving "Column_0,Column_1" and
    // "0.5,1.5". A trailing comma would add an empty name to the plain loop's map.
    static const std::vector<std::string> lines = [] {
        std::string header;
        std::string row;
        for (int c = 0; c < kWideColumns; ++c) {
            if (c) {
                header += ',';
                row += ',';
            }
            header += "Column_" + std::to_string(c);
            row += std::to_string(c) + ".5";
        }
        return std::vector<std::string>{header, row};
    }();
    return lines;
}

void BM_TableWideHeader(benchmark::State& state)
{
    const auto& lines = wideLines();
    for (auto _ : state) {
        Table t("Wide", lines, false, false);
        benchmark::DoNotOptimize(t.column_count());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWideColumns);
}

void BM_PlainWideHeader(benchmark::State& state)
{
    const auto& lines = wideLines();
    for (auto _ : state) {
        std::unordered_map<std::string, size_t> names;
        std::vector<double> values;
        size_t start = 0;
        const std::string& header = lines[0];
        // The <= lets an empty last field count as a name. For "a,b" start goes 0, 2, 4; the last
        // field sets end to the size 3, and start = 4 then ends the loop.
        while (start <= header.size()) {
            size_t end = header.find(',', start);
            if (end == std::string::npos) end = header.size();
            std::string name = header.substr(start, end - start);
            // The cast to unsigned char matters because std::tolower is undefined for negative
            // values other than EOF.
            for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            // names.size() is taken before the insertion, so it equals the column index as long as
            // names are unique; a repeated name would keep its first index.
            names.emplace(std::move(name), names.size());
            start = end + 1;
        }
        const char* p = lines[1].c_str();
        // strtod stops at the comma, which is then skipped, or at the terminator, which ends the
        // loop. Progress depends on each field starting with a number, as wideLines guarantees.
        while (*p) {
            char* end = nullptr;
            values.push_back(std::strtod(p, &end));
            p = *end == ',' ? end + 1 : end;
        }
        benchmark::DoNotOptimize(names.size() + values.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWideColumns);
}

// Put is registered ahead of get, so in a full run the get loops read the values the put loops
// stored.
BENCHMARK(BM_TablePutDouble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorPutDouble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableGetDouble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorGetDouble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableSerialize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableRebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyRecordBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShallowCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyIdColumn)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TableWideHeader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWideHeader)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Each row holds a label, the measured benchmark and its baseline. The names repeat the
    // registered function names as text, so renaming a function means editing its rows here; the
    // memcpy baseline serves two rows.
    const std::vector<Ratio> ratios = {
        {"putDouble over 10^7 rows vs std::vector", "BM_TablePutDouble", "BM_VectorPutDouble"},
        {"getDouble over 10^7 rows vs std::vector", "BM_TableGetDouble", "BM_VectorGetDouble"},
        {"serialise 10^6 x 20 table vs memcpy", "BM_TableSerialize", "BM_MemcpyRecordBytes"},
        {"rebuild 10^6 x 20 table vs memcpy", "BM_TableRebuild", "BM_MemcpyRecordBytes"},
        {"shallow_copy of 10^5 x 50 vs memcpy of 10^5 int32", "BM_ShallowCopy", "BM_MemcpyIdColumn"},
        {"text table of 10^5 columns vs a plain split and hash loop", "BM_TableWideHeader", "BM_PlainWideHeader"},
    };
    const auto printRecordBytes = [](const RatioReporter&) {
        // recordBytes builds the table and buffer on demand, so the figure can be printed even
        // when a filter skipped the record benchmarks. The cast matches %llu whatever type
        // uint64_t is.
        std::printf("record bytes: %llu\n", static_cast<unsigned long long>(recordBytes()));
    };
    return runWithRatios(argc, argv, ratios, kRatioTitle, {nullptr, printRecordBytes});
}
