// The shared panels side by side with what they are compared with:
// - one 100,000,000-byte whole-file save and read through the file layer
//   (lock files, hidden sibling and rename) against plain POSIX write and
//   read of the same bytes in the same folder;
// - "Reload table" of the disk-table bench on 100,000 rows x 20 columns
//   against the disk table's sequential read alone and against filling the
//   table widget from the read table;
// - the paint of the stacked array widget with 16 arrays of 10,000 samples
//   against QPainter::drawLines of the same segments.
// Prints the ratios after the runs.
#include "bench/ratioreporter.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/disktable.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/stackedarraywidget.h"
#include "qt/Shared/simpledisktablewidget.h"
#include "qt/Shared/simpletable.h"
#include "tests/tools/setup_saves.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

constexpr uint64_t kFileBytes = 100000000;
constexpr int64_t kRows = 100000;
constexpr int kColumns = 20;
constexpr int kArrays = 16;
constexpr int kSamples = 10000;
constexpr int kPaintWidth = 1600;
constexpr int kPaintHeight = 1200;

// Created on first use and kept until the process ends, when its destructor removes the folder
// with whatever is still in it.
QTemporaryDir& scratch()
{
    static QTemporaryDir dir(QString::fromStdString(scratchTemplate("/tmp")));
    return dir;
}

std::string scratchFile(const char* name) { return scratch().path().toStdString() + "/" + name; }

void BM_FileLayer_SaveRead(benchmark::State& state)
{
    // The buffer is allocated before the loop and saved again in each iteration, so making the
    // 100,000,000 bytes isn't timed.
    auto buffer = std::make_shared<Buffer>(kFileBytes);
    const std::string path = scratchFile("layer.data");
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    for (auto _ : state) {
        VELMORA_SETUP(fs.buffer_save_file(VelmoraAppData::root_path_of(path), buffer, false));
        // Reads back the file just saved, so the bytes normally come from the page cache, as they
        // do in the plain run.
        auto back = fs.buffer_read_file(VelmoraAppData::root_path_of(path));
        benchmark::DoNotOptimize(back->data());
    }
    std::remove(path.c_str());
}

void BM_Plain_WriteRead(benchmark::State& state)
{
    // Both vectors are filled with zeros here, so their memory pages are already in place when the
    // timing starts.
    std::vector<char> bytes(kFileBytes), back(kFileBytes);
    const std::string path = scratchFile("plain.data");
    for (auto _ : state) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // One write may take fewer bytes than asked, so the loop goes on from where the last one
        // stopped. A result of zero or below ends it, which also covers a file that did not open.
        for (size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::close(fd);
        fd = ::open(path.c_str(), O_RDONLY);
        // The same pattern for reading, where zero means the end of the file.
        for (size_t done = 0; done < back.size();) {
            const ssize_t n = ::read(fd, back.data() + done, back.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::close(fd);
        benchmark::DoNotOptimize(back.data());
    }
    std::remove(path.c_str());
}

// The disk table of the reload runs, built once.
std::string diskTablePath()
{
    // The lambda runs on the first call only. The three reload benchmarks call this before their
    // loops, so building the table is never in their times.
    static const std::string path = [] {
        const std::string p = scratchFile("traces");
        auto rows = std::make_shared<Table>("Trace", kRows);
        // putFloat addresses a column by the number that column_add returned, so these numbers are
        // kept instead of assuming that they run from 0.
        std::vector<int32_t> cols;
        for (int c = 0; c < kColumns; ++c)
            cols.push_back(rows->column_add(c == 0 ? "Pick_Back3" : "C" + std::to_string(c), ColumnType::Float));
        // Each cell holds its row plus its column. The largest, 99,999 + 19 = 100,018, is far
        // below 2^24, so a float holds every value exactly.
        for (int64_t r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c)
                rows->putFloat(static_cast<uint64_t>(r), cols[static_cast<size_t>(c)], static_cast<float>(r + c));
        DiskTable t(VelmoraAppData::root_path_of(p), false);
        // The disk columns take their names and order from the memory table, so that the appended
        // rows match them. The header and the lookup come after the append and so describe the
        // filled table.
        for (int c = 0; c < kColumns; ++c) t.column_add(rows->column_name(c), DiskType::Float);
        t.construction_check();
        t.table_append(rows);
        t.header_save();
        t.lookup_generate();
        return p;
    }();
    return path;
}

void BM_ReloadTable_Widget(benchmark::State& state)
{
    SimpleDiskTableWidget w;
    // The disk table is put straight into the widget, so the loop measures loadTable without
    // choosing or opening a file.
    w.m_diskTable = std::make_shared<DiskTable>(VelmoraAppData::root_path_of(diskTablePath()), false);
    // Asks for all 100,000 rows, the count that the two baselines pass to table_sequential. With
    // fewer rows the ratios would compare different work.
    w.m_leVisibleRows->setText(QString::number(kRows));
    for (auto _ : state) {
        w.loadTable();
        benchmark::DoNotOptimize(w.m_table.get());
    }
}

void BM_ReloadTable_SequentialRead(benchmark::State& state)
{
    auto disk = std::make_shared<DiskTable>(VelmoraAppData::root_path_of(diskTablePath()), false);
    for (auto _ : state) {
        // Drops what the previous iteration left in the buffers, so that each read has to fetch
        // the rows again.
        disk->invalidate_buffers();
        auto table = std::make_shared<Table>("Trace", 0);
        disk->table_sequential(table, 0, kRows, 1, true, true);
        benchmark::DoNotOptimize(table.get());
    }
}

void BM_ReloadTable_WidgetFill(benchmark::State& state)
{
    auto disk = std::make_shared<DiskTable>(VelmoraAppData::root_path_of(diskTablePath()), false);
    auto table = std::make_shared<Table>("Trace", 0);
    // The read happens once, before the loop, so only putting the finished table into the widget
    // is timed.
    disk->table_sequential(table, 0, kRows, 1, true, true);
    SimpleTableWidget widget;
    for (auto _ : state) {
        widget.setTable(table, true, true);
        benchmark::DoNotOptimize(widget.rowCount());
    }
}

std::vector<std::shared_ptr<Array_Float_1D>> arrays()
{
    std::vector<std::shared_ptr<Array_Float_1D>> out;
    for (int a = 0; a < kArrays; ++a) {
        auto v = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(kSamples));
        // Array a is a sine of amplitude a + 1 shifted by a radians, about 16 cycles over the
        // 10,000 samples. The differing heights give each array its own scale, which
        // BM_StackedArray_DrawLines must follow.
        for (int i = 0; i < kSamples; ++i) v->m_data[i] = std::sin(0.01f * i + a) * (a + 1);
        out.push_back(v);
    }
    return out;
}

void BM_StackedArray_Paint(benchmark::State& state)
{
    StackedArrayWidget w;
    const auto list = arrays();
    // Names from A10 to A25 have equal length, so their text order is also the order of a. With A0
    // to A15, A10 would sort before A2.
    for (int a = 0; a < kArrays; ++a) w.addArray("A" + std::to_string(10 + a), list[static_cast<size_t>(a)]);
    QImage image(kPaintWidth, kPaintHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&image);
        // Paints straight into an image, with no window shown and no event loop, so that only the
        // drawing is timed.
        w.paint(p, kPaintWidth, kPaintHeight);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_StackedArray_DrawLines(benchmark::State& state)
{
    const auto list = arrays();
    // 1,480 pixels for 9,999 steps is about 0.148 pixel a step, so six or seven samples share a
    // pixel column once x is cut to a whole number.
    const double d = static_cast<double>(kPaintWidth - 120) / (kSamples - 1);
    // Each array gets a strip of 1200 / 16 = 75 pixels.
    const int s = kPaintHeight / kArrays;
    std::vector<QLineF> lines;
    for (int a = 0; a < kArrays; ++a) {
        const float* v = list[static_cast<size_t>(a)]->m_data;
        // Maps 1.01 times the amplitude to 10 pixels below the top of the strip and its negative
        // to 55. For a = 0, m is about -22.28 and l is 32.5, so a sample of 1 lands near y = 10.2.
        // The scale m is negative because y grows downwards in the image.
        const double m = (s - 30.0) / -((a + 1) * 2.02), l = a * s + 10 - (a + 1) * 1.01 * m;
        for (int i = 1; i < kSamples; ++i)
            lines.emplace_back(static_cast<int>((i - 1) * d + 100), v[i - 1] * m + l, static_cast<int>(i * d + 100),
                               v[i] * m + l);
    }
    QImage image(kPaintWidth, kPaintHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&image);
        // The background is cleared in each iteration, so every pass draws on the same plain
        // ground. The 159,984 segments were computed before the loop.
        p.fillRect(0, 0, kPaintWidth, kPaintHeight, QColor(200, 200, 200));
        p.setPen(QPen(Qt::black, 0));
        p.drawLines(lines.data(), static_cast<int>(lines.size()));
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

// Wall time for the file and table runs, since CPU time leaves out waiting for the disk. The two
// paint runs keep CPU time, so their names in the ratios have no suffix.
BENCHMARK(BM_FileLayer_SaveRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Plain_WriteRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReloadTable_Widget)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReloadTable_SequentialRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReloadTable_WidgetFill)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StackedArray_Paint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StackedArray_DrawLines)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Comes before the QApplication, which picks its platform when it is constructed. The
    // application must then outlive the benchmarks, as they create widgets.
    offscreenQt();
    QApplication app(argc, argv);
    interleaveRepetitions(argc, argv);
    const std::vector<Ratio> ratios = {
        {"100,000,000-byte save and read through the file layer vs plain write and read",
         "BM_FileLayer_SaveRead/real_time", "BM_Plain_WriteRead/real_time"},
        {"disk-table bench \"Reload table\" 100,000 x 20 vs the sequential read alone",
         "BM_ReloadTable_Widget/real_time", "BM_ReloadTable_SequentialRead/real_time"},
        {"disk-table bench \"Reload table\" 100,000 x 20 vs the table widget fill alone",
         "BM_ReloadTable_Widget/real_time", "BM_ReloadTable_WidgetFill/real_time"},
        {"stacked array paint 16 x 10,000 vs QPainter::drawLines of the segments", "BM_StackedArray_Paint",
         "BM_StackedArray_DrawLines"},
    };
    return runWithRatios(argc, argv, ratios);
}
