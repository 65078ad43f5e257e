// The trace-table jobs over one merge against plain references in the same
// process:
// - the header-only SEG-Y export of every trace against a plain sequential
//   write of the same number of bytes in the same append size;
// - the binary pick export against a plain sequential write of its pick file;
// - PickCopy of the row-iterator job, the row form ("chkOnlyFromValid") and
//   the whole-column form, against a plain copy of the pick column file.
// The merge is made by the binary import from shot, receiver and pick files
// of BENCH_TRACETABLE_TRACES traces (5,000,000; 1000 stations, shots of 1000
// traces). Files live in a scratch folder on /dev/shm where there is one.
#include "bench/ratioreporter.h"
#include "data/Job/Import/binaryimportjob.h"
#include "data/Job/binarypickformatexport_job.h"
#include "data/Job/exportsegyheaders.h"
#include "data/Job/tracetablemodification.h"
#include "data/ProgramLogic/program_connection.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/tools/setup_saves.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace Tarnwick;

namespace {

// The variable is read again at each call, so it must not change during a run: file sizes and the
// exported-trace checks both use the result. atoll gives 0 for text that is not a number, so an
// unset variable, "abc" and "999" lead to 5,000,000, while "1000" is accepted.
int64_t traces()
{
    const char* v = std::getenv("BENCH_TRACETABLE_TRACES");
    return v && std::atoll(v) >= 1000 ? std::atoll(v) : 5000000;
}
// Traces per full shot and also the number of rows in the station file. Picks name stations 1 to
// kStations, so both uses must keep the same value.
constexpr int32_t kStations = 1000;

// Keeps the jobs' progress lines off the benchmark table.
struct Quiet {
    // With failbit set, writes to std::cout do nothing. The benchmark table uses the same stream,
    // so a Quiet belongs in a block around the job alone.
    Quiet() { std::cout.setstate(std::ios::failbit); }
    // clear() drops the stream's whole error state and does not count nesting: the end of an inner
    // Quiet would turn output on again inside an outer one.
    ~Quiet() { std::cout.clear(); }
};


// Empty until main stores the temporary folder's path. Paths are built from it at the time of use,
// so nothing may ask for one before then.
std::string& scratch()
{
    static std::string s;
    return s;
}
std::string root() { return scratch() + "/Root"; }
VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// Builds a straight west-to-east line of points whose ID and point number both run from 1 to
// count. With a spacing of 25, row 3 gets ID 4 and easting 100075.
std::shared_ptr<Table> points(const char* name, int64_t count, double spacing, double northing)
{
    auto t = std::make_shared<Table>(name, count);
    const int32_t id = t->column_add(std::string(name) + "ID", ColumnType::Int32);
    const int32_t line = t->column_add(Hdr::LineNumber, ColumnType::Int32);
    const int32_t point = t->column_add(Hdr::PointNumber, ColumnType::Int32);
    const int32_t index = t->column_add(Hdr::PointIndex, ColumnType::Int32);
    const int32_t e = t->column_add(Hdr::Easting, ColumnType::Double);
    const int32_t n = t->column_add(Hdr::Northing, ColumnType::Double);
    // The returned column index is dropped because the loop below writes no Killed values.
    t->column_add(Hdr::Killed, ColumnType::Int32);
    for (int64_t i = 0; i < count; ++i) {
        const auto r = static_cast<uint64_t>(i);
        t->putInt32(r, id, static_cast<int32_t>(1 + i));
        t->putInt32(r, line, 1);
        t->putInt32(r, point, static_cast<int32_t>(1 + i));
        t->putInt32(r, index, 1);
        t->putDouble(r, e, 100000.0 + spacing * static_cast<double>(i));
        t->putDouble(r, n, northing);
    }
    return t;
}

// The binary files and the merge "Bench" over them.
bool buildMerge()
{
    const std::string folder = scratch() + "/binary";
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(folder)));
    const int64_t n = traces();
    // Rounds up so that a last, partly filled shot has its row too: 5,000,000 traces give 5000
    // shots, and 1500 give 2, the second with 500 traces.
    const int64_t shots = (n + kStations - 1) / kStations;
    VELMORA_SETUP(fs().buffer_save_file(VelmoraAppData::root_path_of(folder + "/shot.dat"),
                                        points(Hdr::Shot, shots, 25.0, 500000.0)->binary_geometry_buffer(), true));
    // The station line lies 400 north of the shot line, so no trace has a zero offset.
    VELMORA_SETUP(fs().buffer_save_file(VelmoraAppData::root_path_of(folder + "/rec.dat"),
                                        points(Hdr::Station, kStations, 50.0, 500400.0)->binary_geometry_buffer(),
                                        true));
    // A pick record is 12 bytes: shot and station as 32-bit integers, then the time as a float,
    // with no padding and in the machine's byte order.
    auto picks = std::make_shared<Buffer>(static_cast<uint64_t>(n * 12));
    for (int64_t g = 0; g < n; ++g) {
        // Turns the running trace number into the 1-based IDs that points() gave out: g = 1234567
        // becomes shot 1235, station 568.
        const int32_t shot = static_cast<int32_t>(g / kStations + 1);
        const int32_t station = static_cast<int32_t>(g % kStations + 1);
        // Times run from 0 to 488 in steps of 0.5, which a float holds exactly. As 977 does not
        // divide 1000, the pattern shifts from one shot to the next.
        const float pick = static_cast<float>(g % 977) * 0.5f;
        std::memcpy(picks->data() + g * 12, &shot, 4);
        std::memcpy(picks->data() + g * 12 + 4, &station, 4);
        std::memcpy(picks->data() + g * 12 + 8, &pick, 4);
    }
    // The memcpy calls bypass the buffer's own position, so it is set by hand to the end of the
    // last record before the save.
    picks->m_position = static_cast<uint64_t>(n * 12);
    VELMORA_SETUP(fs().buffer_save_file(VelmoraAppData::root_path_of(folder + "/pick.dat"), picks, true));
    BinaryImportJob job;
    auto o = std::make_shared<DataStore>();
    o->value_set("fsbin", folder);
    o->value_set("leSize", "200");
    o->value_set("leMergeName", "Bench");
    o->value_set("cmbVelmoraData", root());
    {
        Quiet quiet;
        job.launch(o);
    }
    if (job.info_get("Result") == "Failed") return false;
    // Declared before the merge and so destroyed after it, which keeps output from the merge's
    // constructor, column_add and destructor off the table.
    Quiet quiet;
    Program_Merge merge("Bench", VelmoraAppData::data_root(root()), false, -9999);
    // PickCopy writes into this column, so it has to exist before the runs. The connection is
    // tested for null before it is asked about the column.
    return merge.trace_column_add("Pick_Copy") && merge.connection(0) &&
           merge.connection(0)->trace_column_exists("Pick_Copy");
}

// Makes a new store per call, so keys that one job adds do not reach the next job.
std::shared_ptr<DataStore> options()
{
    auto o = std::make_shared<DataStore>();
    o->value_set(Hdr::Merge_Name, "Bench");
    o->value_set(Hdr::VelmoraPath, root());
    return o;
}

// Writes `total` bytes to the file in appends of `chunk`.
void plainWrite(const std::string& path, int64_t total, int64_t chunk)
{
    std::vector<char> block(static_cast<size_t>(std::min(total, chunk)), 1);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A failed open leaves fd at -1 and the loop is not entered. The last append is shortened to
    // the bytes left.
    for (int64_t left = total; left > 0 && fd >= 0;) {
        const auto n = static_cast<size_t>(std::min<int64_t>(left, int64_t(block.size())));
        if (::write(fd, block.data(), n) != static_cast<ssize_t>(n)) break;
        left -= static_cast<int64_t>(n);
    }
    if (fd >= 0) ::close(fd);
}

void BM_HeaderExport(benchmark::State& state)
{
    for (auto _ : state) {
        ExportSegyHeaders job;
        auto o = options();
        o->value_set("fsout", scratch() + "/headers.sgy");
        o->value_set("c1", "Pick_User");
        o->value_set("leMaxOff", "10000000");
        {
            Quiet quiet;
            job.launch(o);
        }
        // An export that missed traces would look fast, so a wrong count is reported as an error
        // instead of a time.
        if (job.m_headers != traces()) state.SkipWithError("headers missed");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * traces());
}

void BM_HeaderPlainWrite(benchmark::State& state)
{
    // SEG-Y has 3600 bytes of file headers and 240 per trace header. The default 5,000,000 traces
    // make 1,200,003,600 bytes, written as two appends of 480,000,000 and one of 240,003,600.
    for (auto _ : state) plainWrite(scratch() + "/plain_headers.sgy", 3600 + 240 * traces(), 240 * 2000000);
    state.SetItemsProcessed(int64_t(state.iterations()) * traces());
}

void BM_BinaryPickExport(benchmark::State& state)
{
    for (auto _ : state) {
        BinaryPickFormatExport_Job job;
        auto o = options();
        o->value_set("path", scratch() + "/export");
        {
            Quiet quiet;
            job.launch(o);
        }
        if (job.m_records != traces()) state.SkipWithError("picks missed");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * traces());
}

void BM_PickPlainWrite(benchmark::State& state)
{
    // The default size is 60,000,000 bytes, below the 120,000,000-byte chunk, so it goes out in
    // one append.
    for (auto _ : state) plainWrite(scratch() + "/plain_pick.dat", 12 * traces(), 12 * 10000000);
    state.SetItemsProcessed(int64_t(state.iterations()) * traces());
}

void pickCopy(benchmark::State& state, bool rowForm)
{
    for (auto _ : state) {
        TraceTableModification job;
        auto o = options();
        // The key is left out altogether for the whole-column form, not set to "0".
        if (rowForm) o->value_set("chkOnlyFromValid", "1");
        auto c = std::make_shared<DataStore>();
        c->value_set("Pick_From", "Pick_User");
        c->value_set("Pick_To", "Pick_Copy");
        o->tree_set("PickCopy", c);
        {
            Quiet quiet;
            job.launch(o);
        }
        if (job.info_get("Result") != "Success") state.SkipWithError("copy failed");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * traces());
}
void BM_PickCopyRows(benchmark::State& state) { pickCopy(state, true); }
void BM_PickCopyColumn(benchmark::State& state) { pickCopy(state, false); }

// Reads a column of 4-byte cells and writes it to another file.
void BM_PlainColumnCopy(benchmark::State& state)
{
    const std::string from = scratch() + "/column_from";
    // The source file is written before the timed loop, so only the reading and writing of the
    // copy are measured.
    plainWrite(from, 4 * traces(), 4 * 1000000);
    std::vector<char> window(4 * 1000000);
    for (auto _ : state) {
        const int in = ::open(from.c_str(), O_RDONLY);
        const int out = ::open((scratch() + "/column_to").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ssize_t n = 0;
        // read returns 0 at the end of the file and -1 on failure, and both end the loop. Only the
        // n bytes just read are written, as the last window may be partly filled.
        while (in >= 0 && out >= 0 && (n = ::read(in, window.data(), window.size())) > 0)
            if (::write(out, window.data(), static_cast<size_t>(n)) != n) break;
        if (in >= 0) ::close(in);
        if (out >= 0) ::close(out);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * traces());
}

}  // namespace

// UseRealTime, Iterations and Repetitions add suffixes to the benchmark's name, and the ratios in
// main look it up by that full name. Change these settings and the string `once` together.
BENCHMARK(BM_HeaderExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_HeaderPlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_BinaryPickExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_PickPlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_PickCopyRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_PickCopyColumn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_PlainColumnCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

int main(int argc, char** argv)
{
    // The folder is removed when dir is destroyed at the end of main, so dir has to outlive the
    // runs.
    QTemporaryDir dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    scratch() = dir.path().toStdString();
    // Set before the application object and VelmoraAppData are created, so that paths derived from
    // these variables fall inside the scratch folder.
    setenv("HOME", scratch().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (scratch() + "/.config").c_str(), 1);
    QCoreApplication app(argc, argv);
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(root())));
    VELMORA_SETUP(VelmoraAppData::instance().pathList_set({root()}));
    interleaveRepetitions(argc, argv);
    const std::string once = "/iterations:1/repeats:3/real_time";
    const std::vector<Ratio> ratios = {
        {"header export vs a plain sequential write of its bytes", "BM_HeaderExport" + once,
         "BM_HeaderPlainWrite" + once},
        {"binary pick export vs a plain sequential write of pick.dat", "BM_BinaryPickExport" + once,
         "BM_PickPlainWrite" + once},
        {"PickCopy, row form, vs a plain column copy", "BM_PickCopyRows" + once, "BM_PlainColumnCopy" + once},
        {"PickCopy, whole column, vs a plain column copy", "BM_PickCopyColumn" + once, "BM_PlainColumnCopy" + once}};
    RatioSteps steps;
    // The merge is built in this step and not in a benchmark, which keeps the import out of the
    // timings.
    steps.beforeRuns = [] {
        const bool built = buildMerge();
        if (!built) std::fprintf(stderr, "the merge was not built\n");
        std::printf("traces %lld\n", static_cast<long long>(traces()));
        return built;
    };
    return runWithRatios(argc, argv, ratios, kRatioTitle, steps);
}
