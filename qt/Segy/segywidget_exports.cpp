// The file exports of the SEG-Y map editor: copies of the open SEG-Y file or
// parts of it into new SEG-Y files, and the SQLite prestack database.

#include "qt/Segy/segywidget.h"

#include "data/Gather/gather.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/fileidentity.h"
#include "data/Shared/geometryextraction.h"
#include "data/Shared/hdr.h"
#include "data/Shared/pendingfile.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Sqlite/sqliteshared.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <memory>
#include <vector>

namespace Tarnwick {

namespace {

constexpr const char* kSource = "qt/Segy/segywidget";
// Trace i, counted from 0, starts at this many bytes plus i times the bytes per trace. With 4,240
// bytes per trace, trace 2 starts at 3600 + 8480 = 12,080.
constexpr int64_t kHeaderBytes = 3600;
constexpr int64_t kChunkBlockTraces = 100;
// Bounds the output files of one chunk export, whose group holds all of them pending until the
// common commit.
constexpr int32_t kMaxChunks = 1000;
// Shot runs beyond this count are left out of the database.
constexpr int64_t kMaxSqliteShots = 4000000;
// 8,388,608 bytes, the largest step copyBytes() takes with a buffer of this size.
constexpr int64_t kCopyBlockBytes = int64_t(8) << 20;

// The exports are written aside and put at their names whole (PendingFile):
// a failed or killed export leaves the files that were there as they were.
// The first `count` bytes of the buffer appended to the file's temporary (the
// first append makes it); a failed write fails the file, whose commit then
// fails.
bool appendTo(PendingFile& out, const std::shared_ptr<Buffer>& bytes, int64_t count)
{
    // Once a write has failed nothing more is appended, so a file with a hole in it cannot go on
    // growing and later look complete.
    if (!out.ok()) return false;
    // A count of zero or less succeeds without touching the file. It is tested first so that a
    // negative count never reaches the unsigned cast, where it would become a huge length.
    if (count <= 0 || VelmoraFileSystem::instance().buffer_append(out.path(), bytes, static_cast<uint64_t>(count)))
        return true;
    out.fail();
    return false;
}

// `count` bytes of the source from `position` appended to `out`, through
// the reused buffer (at least 1 byte long). False when the source ran short
// or a write failed.
bool copyBytes(FileReader& in, int64_t position, PendingFile& out, int64_t count, const std::shared_ptr<Buffer>& buffer)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    while (count > 0) {
        // Each step is as long as the buffer, and the last one takes what is left: 20 MiB through
        // an 8 MiB buffer goes as 8, 8 and 4. A buffer of length 0 would make the step 0 and the
        // loop would never end.
        const int64_t step = std::min<int64_t>(count, static_cast<int64_t>(buffer->length()));
        // A short read leaves `out` unfailed, with what was appended so far still in its
        // temporary. The callers therefore must not commit after a false answer.
        if (!fs.buffer_read_fill_buffer(in, static_cast<uint64_t>(position), static_cast<uint64_t>(step), buffer))
            return false;
        if (!appendTo(out, buffer, step)) return false;
        position += step;
        count -= step;
    }
    return true;
}

// The outcome of an export told to the user once: a file whose name could
// not be claimed (another run writes it, its folder cannot be written) with
// its reason, any other failure as a save that did not land. Answers
// `landed`.
bool exportLanded(QWidget* window, const PendingFile* refused, const RootPath& path, bool landed)
{
    if (landed) return true;
    // A refusal is checked first because it carries a reason of its own. Callers pass null for
    // `refused` when the failure happened after the file was claimed, and it is then reported as a
    // failed save of `path`.
    if (refused && !refused->refusal().empty()) {
        AskUser::instance().critical(window, QStringLiteral("Cannot export"),
                                     QString::fromStdString("Cannot export: " + refused->refusal()));
        return false;
    }
    return userSaveLanded(window, path, false);
}

// The text and binary headers of the file the reader copies from; null
// when they cannot be read.
std::shared_ptr<Buffer> headersRead(FileReader& in)
{
    auto header = std::make_shared<Buffer>(static_cast<uint64_t>(kHeaderBytes));
    // The callers read the headers before they create any output, so an unreadable source ends the
    // export with nothing claimed.
    if (!VelmoraFileSystem::instance().buffer_read_fill_buffer(in, 0, kHeaderBytes, header)) return nullptr;
    return header;
}

// The 32-bit big-endian word at the byte.
int32_t bigEndianWord(const uint8_t* p)
{
    // Each byte is widened to unsigned before its shift, so a high first byte does not overflow a
    // signed int. Bytes 00 00 02 D0 give 720 and FF FF FF FF give -1.
    return static_cast<int32_t>((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) |
                                uint32_t(p[3]));
}

// The files named by `names`, one result (`group`, in the folder of the
// first), each begun with the file headers; empty after one line on
// standard output and the user told, when one could not be claimed or
// written (nothing of the group lands then).
std::vector<PendingFile*> createAll(QWidget* window, PendingFiles& group, const std::vector<RootPath>& names,
                                    const std::shared_ptr<Buffer>& header, const char* label)
{
    // The pointers refer to files held by `group`, so they are good only as long as the caller
    // keeps the group alive.
    std::vector<PendingFile*> files;
    for (const RootPath& name : names) {
        PendingFile& file = group.add(name);
        // Writing the headers at once makes each temporary now, so a name that cannot be claimed
        // ends the export before any trace is copied. It also means that a file which later
        // receives no traces still holds its headers.
        if (!appendTo(file, header, kHeaderBytes)) {
            std::cout << label << " cannot create " << name.text() << std::endl;
            exportLanded(window, &file, name, false);
            return {};
        }
        files.push_back(&file);
    }
    return files;
}

// The group's files put at their names; when one cannot be, the user is
// told which.
bool groupLanded(QWidget* window, PendingFiles& group)
{
    RootPath failed;
    return group.commit(failed) || exportLanded(window, nullptr, failed, false);
}

// A trace of the memory sort: its raw keys and its index in the file.
struct BinaryTraceSort {
    int32_t m_line = 0;
    int32_t m_point = 0;
    // After the sort, the entry at position j names through this index the trace of the source
    // file that belongs at position j.
    int64_t m_trace = 0;
};

bool compareShotKeys(const BinaryTraceSort& a, const BinaryTraceSort& b)
{
    if (a.m_line != b.m_line) return a.m_line < b.m_line;
    return a.m_point < b.m_point;
}

}  // namespace

bool SegyWidget::exportReady(bool prestack) const
{
    // The exports that call this return at once on a false answer and show no box for it.
    if (!m_segy || !m_segy->valid() || !m_segy->path().valid()) return false;
    if (prestack && (!m_dictionary || !m_dictionary->coordinateNames(false, false))) return false;
    return true;
}

bool SegyWidget::outputAccepted(const std::vector<RootPath>& outputs)
{
    for (const RootPath& output : outputs) {
        // An invalid path is passed over here, because this test only answers whether an output is
        // the open file. All outputs are checked before the first one is created.
        if (!output.valid() || !same_file(output, m_segy->path())) continue;
        AskUser::instance().critical(this, "Cannot export", "The output file is the input file");
        return false;
    }
    return true;
}

std::vector<RootPath> SegyWidget::numberedNames(int32_t count) const
{
    std::vector<RootPath> names;
    for (int32_t k = 1; k <= count; ++k) names.push_back(m_segy->path().suffixed("_" + std::to_string(k)));
    return names;
}

// ---- a leading piece ----------------------------------------------------------------------

void SegyWidget::exportPiece()
{
    if (!exportReady(false)) return;
    auto* panel = new GridLayoutWidget(3, 3);
    FileSelectorWidget_Grid output(panel, 0, "Output segy file", true);
    output.m_openFile = false;
    QLineEdit* countEdit = panel->addLabeledLineEdit("Number of traces to export", "1000", 1);
    checkCountOnAccept(countEdit, QStringLiteral("Number of traces to export"), 1, 5000000);
    WidgetDialog dialog(this, "Export to SEG-Y", panel, true);
    dialog.exec();
    if (!dialog.m_accepted) return;
    const int64_t n = acceptedCount(countEdit);
    const std::string outputPath = output.text().toStdString();
    // The file the user chose.
    const RootPath outputAt = outputPath.empty() ? RootPath() : VelmoraAppData::root_path_of(outputPath);
    if (outputPath.empty() || !outputAccepted({outputAt})) return;
    FileReader in(m_segy->path());
    PendingFile out(outputAt);
    // Asking for more traces than the file has copies them all: 1000 asked of a file with 250
    // traces of 4,240 bytes gives 3600 + 1,060,000 = 1,063,600 bytes.
    const int64_t count = kHeaderBytes + std::min(n, m_segy->traceCount()) * m_segy->bytesPerTrace();
    // The count includes the file headers, so the buffer is never empty, as copyBytes() requires.
    // A small export gets a buffer of just its own size.
    const auto buffer = std::make_shared<Buffer>(static_cast<uint64_t>(std::min(count, kCopyBlockBytes)));
    // Headers and leading traces lie together in the source, so one copy from byte 0 takes both.
    // The commit runs only after the whole copy succeeded.
    exportLanded(this, &out, outputAt, copyBytes(in, 0, out, count, buffer) && out.commit());
}

// ---- equal pieces ---------------------------------------------------------------------------

void SegyWidget::exportChunks()
{
    if (!exportReady(false)) return;
    bool ok = false;
    int32_t n = AskUser::instance().integer(this, "Break SEG-Y ito a number of chunks",
                                            "Number of chunks (0 to cancel)", 10, &ok);
    if (!ok || n <= 0) return;
    // Capped before the names are built, so that names, files and the `block % n` choice below all
    // use the same number.
    n = std::min(n, kMaxChunks);
    const std::vector<RootPath> names = numberedNames(n);
    // All the names are tested before the group exists, so a clash with the open file leaves
    // nothing behind.
    if (!outputAccepted(names)) return;

    FileReader in(m_segy->path());
    const std::shared_ptr<Buffer> header = headersRead(in);
    if (!header) return;
    const RootPath folder = m_segy->path().parent();
    PendingFiles::sweep(folder);
    PendingFiles group(folder);
    const std::vector<PendingFile*> files = createAll(this, group, names, header, "SegyWidget::exportChunks()");
    if (files.empty()) return;

    const int64_t traces = m_segy->traceCount();
    const int64_t bpt = m_segy->bytesPerTrace();
    // Room for one full block, so each block is copied in a single read and write.
    const auto buffer = std::make_shared<Buffer>(static_cast<uint64_t>(kChunkBlockTraces * bpt));
    int64_t copied = 0;
    // Blocks of 100 traces are dealt to the files in turn, so a file does not hold one continuous
    // part of the source. Counting from 1 sends the first block to the second file. With 3 files
    // and 750 traces, blocks 3 and 6 go to "_1" (200 traces), blocks 1, 4 and 7 to "_2" (300), and
    // blocks 2, 5 and the short block 8 to "_3" (250).
    for (int64_t block = 1; copied < traces; ++block) {
        const int64_t count = std::min(kChunkBlockTraces, traces - copied);
        PendingFile& out = *files[static_cast<size_t>(block % n)];
        if (!copyBytes(in, kHeaderBytes + copied * bpt, out, count * bpt, buffer)) {
            // Leaving here skips groupLanded(), so the files already filled are not put at their
            // names either.
            exportLanded(this, nullptr, out.target(), false);
            return;
        }
        std::cout << "SegyWidget::exportChunks() numTracesLeft " << traces - copied - kChunkBlockTraces << std::endl;
        copied += count;
    }
    // The one commit of the group, reached only when every trace has been copied.
    groupLanded(this, group);
}

// ---- pieces keeping shots whole -----------------------------------------------------------

void SegyWidget::exportShotChunks()
{
    if (!exportReady(true)) return;
    bool ok = false;
    int32_t n = AskUser::instance().integer(this, "Break SEG-Y ito a number of chunks",
                                            "Number of chunks (0 to cancel)", 10, &ok);
    if (!ok || n <= 0) return;
    n = std::min(n, kMaxChunks);

    const QFileInfo info(QString::fromStdString(m_segy->path().text()));
    const std::string folder = info.absolutePath().toStdString();
    // The base is the file name up to its first dot: "line.7.sgy" in 3 chunks gives
    // "line_1_of_3.sgy" to "line_3_of_3.sgy".
    const std::string base = info.fileName().section('.', 0, 0).toStdString();
    std::vector<RootPath> names;
    for (int32_t k = 1; k <= n; ++k) names.push_back(m_segy->path().sibling(format_c("%s_%d_of_%d.sgy", base.c_str(), k, n)));
    if (!outputAccepted(names)) return;

    // The options have to be set before the scan, and the scan run before shotOrdered() and the
    // shot runs are read.
    m_segy->setSortOptions(m_dictionary, true, nullptr, false, false);
    m_segy->generate_sort_information();
    std::cout << "SegyWidget::exportShotChunks() "
              << " base_name " << base << " path " << folder << std::endl;
    // Only in a shot-ordered file is a run of traces a whole shot, so any other file ends the
    // export before an output is claimed.
    if (!m_segy->shotOrdered()) return;

    FileReader in(m_segy->path());
    const std::shared_ptr<Buffer> header = headersRead(in);
    if (!header) return;
    const RootPath where = m_segy->path().parent();
    PendingFiles::sweep(where);
    PendingFiles group(where);
    const std::vector<PendingFile*> files = createAll(this, group, names, header, "SegyWidget::exportShotChunks()");
    if (files.empty()) return;

    const int64_t bpt = m_segy->bytesPerTrace();
    // These refer to lists inside the `Segy`, so no new scan may run while the loop uses them. The
    // shorter list sets the number of shots.
    const std::vector<int64_t>& firsts = m_segy->shotRunFirst();
    const std::vector<int64_t>& counts = m_segy->shotRunCount();
    const size_t shots = std::min(firsts.size(), counts.size());
    auto buffer = std::make_shared<Buffer>(static_cast<uint64_t>(kHeaderBytes));
    bool offsetReported = false;
    // Where the read of the last shot ended.
    int64_t next = kHeaderBytes;
    for (size_t j = 0; j < shots; ++j) {
        const int64_t position = kHeaderBytes + firsts[j] * bpt;
        // The runs are expected to follow one another from the first trace on. With 4,240 bytes
        // per trace, a first run of 48 traces ends at 3600 + 203,520 = 207,120, where a run
        // starting at trace 48 begins. A gap is reported once per export, and the shot is still
        // copied from its own position.
        if (next != position) {
            if (!offsetReported) VELMORA_REPORT("bad offset");
            offsetReported = true;
        }
        const int64_t need = counts[j] * bpt;
        // The buffer stays larger than the shot, so a shot is copied in one step. Doubling avoids
        // a new buffer for each slightly larger shot: a need of 203,520 bytes makes 407,040, which
        // serves shots of up to 95 traces of 4,240 bytes.
        if (need >= static_cast<int64_t>(buffer->length()))
            buffer = std::make_shared<Buffer>(static_cast<uint64_t>(2 * need));
        // Shots are dealt in turn: with 10 files, shots 0, 10 and 20 go to the first. With fewer
        // shots than files, the remaining files keep only their headers.
        PendingFile& out = *files[j % size_t(n)];
        if (!copyBytes(in, position, out, need, buffer)) {
            exportLanded(this, nullptr, out.target(), false);
            return;
        }
        next = position + need;
        if (j % 20 == 0)
            std::cout << "SegyWidget::exportShotChunks() "
                      << " k " << j << " of " << shots << std::endl;
    }
    groupLanded(this, group);
}

// ---- a copy in shot order -------------------------------------------------------------------

void SegyWidget::export_shot_memory_sort()
{
    // The numbered lines show on standard output how far the checks came, since a check that fails
    // returns without a box.
    std::cout << "SegyWidget::export_shot_memory_sort()  1 " << std::endl;
    if (!m_segy || !m_segy->valid() || !m_segy->path().valid()) return;
    std::cout << "SegyWidget::export_shot_memory_sort()  2 " << std::endl;
    if (!m_dictionary) return;
    std::cout << "SegyWidget::export_shot_memory_sort()  3 " << std::endl;
    if (!m_dictionary->coordinateNames(false, false)) return;
    std::cout << "SegyWidget::export_shot_memory_sort()  4 " << std::endl;
    const std::shared_ptr<SegyDictionaryEntry> line = m_dictionary->find(Hdr::Shot, Hdr::LineNumber);
    const std::shared_ptr<SegyDictionaryEntry> point = m_dictionary->find(Hdr::Shot, Hdr::PointNumber);
    // Both entries must exist, because the loop below and the key reads use them without a further
    // test.
    if (!line || !point) return;
    // Both keys are whole words inside the trace header.
    for (const auto& entry : {line, point})
        if (entry->m_byteOffset < 0 || entry->m_byteOffset + 4 > 240) return;
    const RootPath output = m_segy->path().suffixed("_shot_sorted");
    if (!outputAccepted({output})) return;

    std::cout << "SegyWidget::export_shot_memory_sort() read file..." << std::endl;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    bool read = false;
    const std::shared_ptr<Buffer> whole = fs.buffer_read_file(m_segy->path(), &read);
    const auto size = static_cast<int64_t>(whole->length());
    if (!read || size < kHeaderBytes) return;
    uint8_t* file = whole->data();
    const int64_t bpt = m_segy->bytesPerTrace();
    // The count comes from the bytes read and not from the `Segy`. Division drops an incomplete
    // last trace: 12,180 bytes with 4,240 per trace hold 2 traces and 100 bytes that are not
    // copied. A trace size of 0 gives a count of 0 instead of a division by zero.
    const int64_t count = bpt > 0 ? (size - kHeaderBytes) / bpt : 0;
    std::cout << "SegyWidget::export_shot_memory_sort() trace_count " << count << std::endl;
    std::cout << "SegyWidget::export_shot_memory_sort() bytes_per_trace " << bpt << std::endl;

    std::cout << "SegyWidget::export_shot_memory_sort() " << std::endl;
    uint8_t* traces = file + kHeaderBytes;
    std::vector<BinaryTraceSort> records(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        if (i % 200000 == 0)
            std::cout << "SegyWidget::export_shot_memory_sort() " << i << "  " << count << std::endl;
        const uint8_t* t = traces + i * bpt;
        // The keys are taken from the raw header bytes at the offsets given by the map. The index
        // `i` is what leads back to the trace once the records are sorted.
        records[size_t(i)] = {bigEndianWord(t + line->m_byteOffset), bigEndianWord(t + point->m_byteOffset), i};
    }
    std::cout << "SegyWidget::export_shot_memory_sort() begin sort" << std::endl;
    std::sort(records.begin(), records.end(), compareShotKeys);
    std::cout << "SegyWidget::export_shot_memory_sort() end sort" << std::endl;

    // The traces put in their sorted order in the file's own buffer, one
    // cycle of the order at a time through the room of one trace, so that
    // the file is held in memory once; the header and the sorted traces then
    // go out in one write.
    const auto traceBytes = static_cast<size_t>(bpt);
    // Holds the first trace of the current cycle, whose place is overwritten by the first move and
    // whose bytes are needed again by the last.
    std::vector<uint8_t> held(traceBytes);
    std::vector<bool> placed(static_cast<size_t>(count), false);
    // With traces A, B, C and sorted indexes 2, 0, 1, the cycle starting at 0 holds A, moves C to
    // place 0, then B to place 2, and puts the held A in place 1, giving C, A, B. Places 1 and 2
    // are then marked and skipped.
    for (int64_t k = 0; k < count; ++k) {
        if (placed[size_t(k)]) continue;
        std::memcpy(held.data(), traces + k * bpt, traceBytes);
        for (int64_t j = k;;) {
            placed[size_t(j)] = true;
            const int64_t from = records[size_t(j)].m_trace;
            // The cycle closes when the wanted trace is the one it began with. A trace already in
            // its place closes at once and is written back onto itself.
            if (from == k) {
                std::memcpy(traces + j * bpt, held.data(), traceBytes);
                break;
            }
            // Place `from` is filled only on the next pass, so its trace is still the original one
            // when it is copied here. Within an unfinished cycle `from` differs from `j`, so the
            // two ranges never overlap.
            std::memcpy(traces + j * bpt, traces + from * bpt, traceBytes);
            j = from;
        }
    }
    PendingFile out(output);
    // The length is worked out from whole traces and not from the buffer's size, so bytes after
    // the last whole trace stay out of the copy.
    if (!exportLanded(this, &out, output, appendTo(out, whole, kHeaderBytes + count * bpt) && out.commit())) return;
    std::cout << "SegyWidget::export_shot_memory_sort() done" << std::endl;
}

// ---- copies filtered by header values ------------------------------------------------------

void SegyWidget::exportFiltered()
{
    if (!exportReady(false)) return;
    auto* panel = new GridLayoutWidget(3, 3);
    FileSelectorWidget_Grid output(panel, 0, "Output segy file", true);
    output.m_openFile = false;
    QLineEdit* offset1 = panel->addLabeledLineEdit("Header #1 Byte offset (4 byte int)", "25", 1);
    QLineEdit* min1 = panel->addLabeledLineEdit("Header #1 Minimum valid", "1", 2);
    QLineEdit* max1 = panel->addLabeledLineEdit("Header #1 Maximum valid", "720", 3);
    panel->addLabel(" ", 4, 0);
    QCheckBox* two = panel->addCheckBox("Use two headers", 5, 1);
    QLineEdit* offset2 = panel->addLabeledLineEdit("Header #2 Byte offset (4 byte int)", "25", 6);
    QLineEdit* min2 = panel->addLabeledLineEdit("Header #2 Minimum valid", "1", 7);
    QLineEdit* max2 = panel->addLabeledLineEdit("Header #2 Maximum valid", "720", 8);
    checkCountOnAccept(offset1, QStringLiteral("Header #1 Byte offset (4 byte int)"), 1, 255);
    checkCountOnAccept(min1, QStringLiteral("Header #1 Minimum valid"), -1000000, 10000000);
    checkCountOnAccept(max1, QStringLiteral("Header #1 Maximum valid"), -1000000, 10000000);
    // The fields of the second header are checked on accept whether or not the box is ticked, so
    // they have to hold numbers in range even when they are not used.
    checkCountOnAccept(offset2, QStringLiteral("Header #2 Byte offset (4 byte int)"), 1, 255);
    checkCountOnAccept(min2, QStringLiteral("Header #2 Minimum valid"), -1000000, 10000000);
    checkCountOnAccept(max2, QStringLiteral("Header #2 Maximum valid"), -1000000, 10000000);
    WidgetDialog dialog(this, "Export to SEG-Y", panel, true);
    dialog.exec();
    if (!dialog.m_accepted) return;
    const int32_t o1 = static_cast<int>(acceptedCount(offset1));
    const int32_t a1 = static_cast<int>(acceptedCount(min1));
    const int32_t b1 = static_cast<int>(acceptedCount(max1));
    const int32_t o2 = static_cast<int>(acceptedCount(offset2));
    const int32_t a2 = static_cast<int>(acceptedCount(min2));
    const int32_t b2 = static_cast<int>(acceptedCount(max2));
    // The file the user chose.
    const RootPath outputAt = VelmoraAppData::root_path_of(output.text().toStdString());
    if (!outputAt.valid() || !outputAccepted({outputAt})) return;
    // The dialog counts header bytes from 1 and the `Segy` from 0, so 25 typed is passed as 24.
    // The `Segy` writes the file itself, and its answer decides what the user is told.
    userSaveLanded(this, outputAt,
                   two->isChecked() ? m_segy->createFilteredSubset(outputAt, o1 - 1, a1, b1, o2 - 1, a2, b2)
                                    : m_segy->createFilteredSubset(outputAt, o1 - 1, a1, b1));
}

void SegyWidget::export_two_header()
{
    if (!exportReady(false)) return;
    auto* panel = new GridLayoutWidget(3, 3);
    QLineEdit* first = panel->addLabeledLineEdit("First header offset", "73", 0);
    QLineEdit* second = panel->addLabeledLineEdit("Second header offset", "77", 1);
    WidgetDialog dialog(this, "Break file int0 chunks using header", panel, true);
    dialog.exec();
    if (!dialog.m_accepted) return;
    // Whole numbers as typed (0 for other text), kept inside the trace header.
    const auto offset = [](QLineEdit* edit) { return std::clamp(edit->text().trimmed().toInt(), 1, 255); };
    // Other text counts as 0 and is raised to 1, and 500 is lowered to 255, so both values are
    // usable offsets counted from 1.
    const int32_t a = offset(first);
    const int32_t b = offset(second);
    const int64_t bpt = m_segy->bytesPerTrace();
    // The four bytes of each header must lie inside one trace. For a trace of 240 bytes offset 237
    // passes (236 + 4 = 240) and 238 ends the export.
    if (a - 1 + 4 > bpt || b - 1 + 4 > bpt) return;

    m_segy->generate_sort_two_headers(a - 1, b - 1);
    // A copy of the first trace of each segment, in file order. There is one output per entry, and
    // an empty list writes no file.
    const std::vector<int64_t> starts = m_segy->ensembleStarts();
    const std::vector<RootPath> names = numberedNames(static_cast<int32_t>(starts.size()));
    if (!outputAccepted(names)) return;

    FileReader in(m_segy->path());
    const std::shared_ptr<Buffer> header = headersRead(in);
    if (!header) return;
    const int64_t traces = m_segy->traceCount();
    const auto buffer = std::make_shared<Buffer>(static_cast<uint64_t>(kCopyBlockBytes));
    // One file after another, each put at its name once whole: a segment
    // holds no claim on its name while the next are written, so that a file
    // of many segments does not hold as many descriptors open.
    for (size_t k = 0; k < starts.size(); ++k) {
        const int64_t begin = starts[k];
        // A segment ends where the next begins, and the last one at the end of the file: starts 0,
        // 120 and 200 in a file of 260 traces give 120, 80 and 60 traces.
        const int64_t end = k + 1 < starts.size() ? starts[k + 1] : traces;
        PendingFile out(names[k]);
        const bool landed = appendTo(out, header, kHeaderBytes) &&
                            copyBytes(in, kHeaderBytes + begin * bpt, out, (end - begin) * bpt, buffer) &&
                            out.commit();
        // A failure stops the export here. The segments committed before it stay at their names,
        // unlike in the chunk exports, where all land together.
        if (!exportLanded(this, &out, names[k], landed)) return;
    }
}

void SegyWidget::exportUsingPolygon()
{
    if (!exportReady(true)) return;
    auto* panel = new GridLayoutWidget(3, 3);
    FileSelectorWidget_Grid polygonFile(panel, 0, "CSV polygon file name", true);
    FileSelectorWidget_Grid output(panel, 1, "Output segy file", true);
    output.m_openFile = false;
    WidgetDialog dialog(this, "Export to SEG-Y", panel, true);
    dialog.exec();
    if (!dialog.m_accepted) return;
    // The files the user chose.
    const RootPath outputAt = VelmoraAppData::root_path_of(output.text().toStdString());
    // The output is settled before the polygon is read, so a refused name costs no work.
    if (!outputAt.valid() || !outputAccepted({outputAt})) return;
    auto polygon = std::make_shared<Polygon>();
    polygon->readCSV(VelmoraAppData::root_path_of(polygonFile.text().toStdString()));
    userSaveLanded(this, outputAt, m_segy->createSubsetUsingPolygon(m_dictionary, outputAt, polygon));
}

// ---- the SQLite prestack database ----------------------------------------------------------

void SegyWidget::exportSQLITE()
{
    if (!exportReady(true)) return;
    auto shots = std::make_shared<GeometryExtraction>(Hdr::Shot);
    auto stations = std::make_shared<GeometryExtraction>(Hdr::Station);
    // Worked out again from the open file, because handleFilesChanged() lets the file change
    // without renaming the database.
    m_sqlitePath = databaseName(m_segy->path());
    const RootPath& db = m_sqlitePath;
    AskUser::instance().message(this, "SQLite export", "This takes a while, can't be cancelled...");
    if (VelmoraFileSystem::instance().file_exists(m_sqlitePath))
        std::cout << "SegyWidget::exportSQLITE() appending to the existing database " << db.text() << std::endl;

    SqliteShared& sql = SqliteShared::instance();
    // A database written before holds the indexes already.
    const bool indexed = sql.tableExists(db, Hdr::Trace);
    // Returns nothing, so `return stopped()` can report the database and leave this function in
    // one statement.
    const auto stopped = [&db]() { VELMORA_REPORT("SegyWidget::exportSQLITE() stopped " + db.text()); };
    Stopwatch clock;
    Stopwatch writeClock;
    m_segy->setSortOptions(m_dictionary, true, nullptr, false, false);
    m_segy->generate_sort_information();
    elapsed_print_millisec(clock, "SegyWidget::exportSQLITE() generate_sort_information", true);

    int64_t writeMicroseconds = 0;
    int64_t traceCount = 0;
    // Without shot order no gather is read. The two extractions then stay without data, and their
    // tables are still written below.
    if (m_segy->shotOrdered()) {
        const std::vector<int64_t>& firsts = m_segy->shotRunFirst();
        const std::vector<int64_t>& counts = m_segy->shotRunCount();
        const int64_t n = std::min<int64_t>(static_cast<int64_t>(std::min(firsts.size(), counts.size())),
                                            kMaxSqliteShots);
        int64_t counter = 0;
        // One gather for every shot: each read empties it and reuses its traces.
        auto gather = std::make_shared<Gather>();
        for (int64_t i = 0; i < n; ++i) {
            if (i % 100 == 0)
                std::cout << "Segy::exportSQLITE "
                          << " n " << i << " num " << n << std::endl;
            m_segy->readGather(gather, m_dictionary, false, true, firsts[size_t(i)], counts[size_t(i)]);
            shots->addGather(gather, false);
            stations->addGather(gather, false);
            std::shared_ptr<Table> table = gather->header_trace_table(false, false);
            // The counter runs on from shot to shot and gives each trace its number in the order
            // of writing: a first shot of 48 traces takes 0 to 47 and the next one starts at 48.
            const int32_t column = table->column_add("Counter", ColumnType::Int64);
            for (int64_t r = 0; r < table->row_count(); ++r) table->putInt64(uint64_t(r), column, counter++);
            writeClock.elapsed_microsec(true);
            // The first shot makes the table and the later ones add their rows to it. A failed
            // write ends the export before its rows are counted.
            const bool written = i == 0 ? sql.createTable(db, table, true) : sql.appendTable(db, table, true);
            writeMicroseconds += writeClock.elapsed_microsec();
            if (!written) return stopped();
            traceCount += table->row_count();
        }
    }
    std::cout << "SegyWidget::exportSQLITE() "
              << " trace time (ms) " << int_to_text_grouped(writeMicroseconds / 1000) << " trace_count "
              << int_to_text_grouped(traceCount) << std::endl;
    elapsed_print_millisec(clock, "SegyWidget::exportSQLITE() gathers", true);

    // A file that is not shot ordered leaves no Trace table to index or widen.
    const bool haveTraces = sql.tableExists(db, Hdr::Trace);
    // `indexed` was asked before the first write and `haveTraces` after the last. A new database
    // gets its indexes here, one that had the table keeps its own, and a new one without traces
    // gets none. Creating them after the rows spares the database from updating them on each
    // insert.
    if (!indexed && haveTraces)
        for (const char* column : {"ShotID", "StationID", "Counter"}) sql.createIndex(db, Hdr::Trace, column);
    elapsed_print_millisec(clock, "SegyWidget::exportSQLITE() indexing", true);

    // finalize() has to follow the last addGather(), since it completes the table that is written
    // next.
    shots->finalize();
    if (!sql.createTable(db, shots->table(), true)) return stopped();
    stations->finalize();
    if (!sql.createTable(db, stations->table(), true)) return stopped();
    elapsed_print_millisec(clock, "SegyWidget::exportSQLITE() tables", true);

    // The table must exist before the loop below writes its two rows, one under "Station" and one
    // under "Shot".
    sql.buffer_table_create(db, "Buffer", SqliteShared::BlobKey::Label);
    auto buffer = std::make_shared<Buffer>(uint64_t(1000));
    for (const auto& [label, extraction] : {std::pair<const char*, std::shared_ptr<GeometryExtraction>>{
                                                "Station", stations},
                                            {"Shot", shots}}) {
        extraction->finalize();
        // One buffer serves both tables, so it is reset before each to keep the bytes of the first
        // out of the second row.
        buffer->reset(1000);
        extraction->table()->serialize(buffer);
        if (!sql.buffer_row_write(db, label, buffer)) return stopped();
    }
    elapsed_print_millisec(clock, "SegyWidget::exportSQLITE() buffers", true);

    for (const char* column :
         {"Pick_AmplitudeOnset", "Pick_User", "Pick_Back1", "Pick_Back2", "Pick_NearestTime", "Pick_Threshhold"})
        if (haveTraces) sql.addColumn_double(db, Hdr::Trace, column, -9999);
    elapsed_print_millisec(clock, "SegyWidget::exportSQLITE() add trace colu,ms", true);
}

}  // namespace Tarnwick
