/*
 * Builds the grid tab and runs its tools. Button slots check their paths first, report a refusal
 * in a message box and return early, so a refused run has not begun to write its output. The two
 * filters load a saved grid through loadGrid and keep the positions for which has_cell_near
 * answers true, traces in one tool and table rows in the other. The header scan and the listing
 * scan each make a grid of their own and hand it to displayGrid, which fills the corner labels.
 * The window's shared file and header map are read by the header scan alone.
 */
#include "qt/Segy/segywidget_gridanalysis.h"

#include "data/Gather/gather.h"
#include "data/Job/Import/importbinary_tc.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/buffer.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/hdr.h"
#include "data/Shared/pendingfile.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/fileidentity.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_path.h"

#include <QLabel>
#include <QVBoxLayout>

#include <cstring>
#include <iostream>

namespace Tarnwick {

namespace {

// A file or folder the user named in a field or a dialog; names nothing for
// an empty text.
RootPath chosen(const QString& path)
{
    // The empty case is settled here, so the tools can pass the text of a field or dialog straight
    // in.
    return path.isEmpty() ? RootPath() : VelmoraAppData::root_path_of(path.toStdString());
}

// A plain file at the path; a read that then fails is told by the reader.
bool readable(const RootPath& path) { return VelmoraFileSystem::instance().plain_file_at(path); }

// The rows of the table whose ("Easting", "Northing") the grid covers, into
// an empty copy: integer columns as integers, the others as doubles.
std::shared_ptr<Table> coveredRows(const std::shared_ptr<Table>& table, Grid3D& grid, int64_t& passed)
{
    // The copy has the columns of the source in the same order, which lets one index c address
    // both tables below.
    auto out = table->empty_copy();
    // -1 stands for a missing column. If either coordinate is missing the scan is skipped, and the
    // result is a table with all columns and no rows.
    const int32_t east = table->column_index(Hdr::Easting, -1);
    const int32_t north = table->column_index(Hdr::Northing, -1);
    // Row numbers are gathered first so that the output is sized once. They rise, so kept rows
    // stay in their order: with rows 1 and 3 of five covered, keep is {1, 3} and source row 3
    // becomes output row 1.
    std::vector<int64_t> keep;
    if (east >= 0 && north >= 0)
        for (int64_t r = 0; r < table->row_count(); ++r)
            if (grid.has_cell_near(table->getDouble(uint64_t(r), east), table->getDouble(uint64_t(r), north),
                                   SegyWidget_GridAnalysis::kCoverRadius, true))
                keep.push_back(r);
    // The rows must exist before the loop below writes to them by index.
    out->set_row_count(static_cast<int64_t>(keep.size()));
    for (int32_t c = 0; c < table->column_count(); ++c) {
        const int32_t type = table->column_type(c);
        // Integers do not pass through a double, which holds whole numbers exactly only up to
        // 2^53: 9007199254740993 would come back as 9007199254740992.
        const bool integer = type == ColumnType::Int32 || type == ColumnType::Int16 || type == ColumnType::Int64;
        for (size_t k = 0; k < keep.size(); ++k) {
            const auto r = static_cast<uint64_t>(keep[k]);
            if (integer) out->putInt64(k, c, table->getInt64(r, c));
            else out->putDouble(k, c, table->getDouble(r, c));
        }
    }
    // The count goes out separately for the caller's log line; it equals the row count of the
    // result.
    passed = static_cast<int64_t>(keep.size());
    return out;
}

}  // namespace

// Only builds controls; no file is read until a button is pressed. The file and header map stay
// shared with the creator, so scanHeaders works on their state at the time of the click.
SegyWidget_GridAnalysis::SegyWidget_GridAnalysis(std::shared_ptr<Segy> segy,
                                                 std::shared_ptr<SegyDictionary> dictionary)
    : QSplitter(Qt::Horizontal), m_segy(std::move(segy)), m_dictionary(std::move(dictionary))
{
    setObjectName("SegyWidget_GridAnalysis");
    auto* left = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    // SLOT() turns the slot's name into text that Qt looks up at run time. A renamed slot still
    // compiles here, but the button no longer reaches it, so change both together.
    left->addPushButton("Extract grid...", 0, this, SLOT(scanHeaders()));

    GridLayoutWidget* corners = left->addGridLayoutWidget(0, 3, 3);
    const char* titles[4] = {"Inline", "Crossline", "X", "Y"};
    for (int c = 0; c < 4; ++c) corners->addLabel(titles[c], 0, c, Qt::AlignLeft | Qt::AlignVCenter);
    // Titles take row 0, so corner r sits in row r + 1. All sixteen labels are made here, which is
    // why displayGrid writes to them without a null test. Until then they show their column
    // number, 1 to 4.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m_corners[r][c] = corners->addLabel(QString::number(c + 1), r + 1, c);

    GridLayoutGroupBox* segyBox = left->addGridLayoutGroupBox("Create SEGY using grid as selector", 0, 3, 3);
    m_inputSegy = new FileSelectorWidget_Grid(segyBox, 0, "Input segy", true);
    m_inputDictionary = new FileSelectorWidget_Grid(segyBox, 1, "Input dictionary", true);
    m_outputSegy = new FileSelectorWidget_Grid(segyBox, 2, "Output segy", true);
    // This field names a file to be written, while the other three in the box name files to be
    // read.
    m_outputSegy->m_openFile = false;
    m_segyGridFile = new FileSelectorWidget_Grid(segyBox, 3, "GRID file", true);
    segyBox->addPushButton("Create segy", 4, 1, this, SLOT(createFilteredSegy()));

    GridLayoutGroupBox* binaryBox =
        left->addGridLayoutGroupBox("Create filtered binary picks using grid as selector", 0, 3, 3);
    // The two path fields pass false where the file fields pass true: they name folders, which
    // createFilteredBinary tests with dir_exists.
    m_inputPath = new FileSelectorWidget_Grid(binaryBox, 0, "Input path", false);
    m_binaryGridFile = new FileSelectorWidget_Grid(binaryBox, 1, "GRID file", true);
    m_outputPath = new FileSelectorWidget_Grid(binaryBox, 2, "Output path", false);
    binaryBox->addPushButton("Create filtered picks", 3, 1, this, SLOT(createFilteredBinary()));

    left->addPushButton("ES360 grid scan (test)", 0, this, SLOT(scan_es360_grid()));
    left->addStretch(10);
    addWidget(left);

    m_plot = new Painter_CompositeWidget(nullptr, false, true, 100, 4);
    addWidget(m_plot);
}

SegyWidget_GridAnalysis::~SegyWidget_GridAnalysis() = default;

void SegyWidget_GridAnalysis::displayGrid(const std::shared_ptr<Grid3D>& grid)
{
    // A null grid leaves the labels showing the corners of the previous one.
    if (!grid) return;
    // The inline changes slowest. Inlines 100 to 200 and crosslines 1 to 50 give the rows (100,
    // 1), (100, 50), (200, 1) and (200, 50).
    const int32_t corners[4][2] = {{grid->minInline(), grid->minCrossline()},
                                   {grid->minInline(), grid->maxCrossline()},
                                   {grid->maxInline(), grid->minCrossline()},
                                   {grid->maxInline(), grid->maxCrossline()}};
    for (int r = 0; r < 4; ++r) {
        const int32_t il = corners[r][0];
        const int32_t xl = corners[r][1];
        m_corners[r][0]->setText(QString::number(il));
        m_corners[r][1]->setText(QString::number(xl));
        // The fixed format matters for map coordinates: QString::number on a double keeps six
        // significant digits by default and would show 512345.678 as 512346, not 512345.68.
        m_corners[r][2]->setText(QString::fromStdString(format_c("%0.2f", grid->cdpX(il, xl))));
        m_corners[r][3]->setText(QString::fromStdString(format_c("%0.2f", grid->cdpY(il, xl))));
    }
    std::cout << "SegyWidget_GridAnalysis::scanHeaders() "
              << " binSizeInline " << grid->binSizeInline() << " binSizeCrossline " << grid->binSizeCrossline()
              << std::endl;
}

void SegyWidget_GridAnalysis::scanHeaders()
{
    // The pointer is tested first, since the other two tests go through it.
    if (!m_segy || !m_segy->valid() || !m_segy->path().valid()) {
        AskUser::instance().critical(this, "Cannot extract grid", "No valid SEG-Y file is open");
        return;
    }
    std::shared_ptr<Grid3D> grid = Grid3D::create_from_segy(m_segy, m_dictionary);
    // Failure comes in two forms: no grid at all, or a grid marked invalid that carries the reason
    // in m_message. In both cases the corner labels keep their old values.
    if (!grid || !grid->m_valid) {
        AskUser::instance().critical(this, "Cannot extract grid",
                                     QString::fromStdString(grid ? grid->m_message : std::string("No grid")));
        return;
    }
    displayGrid(grid);
}

std::shared_ptr<Grid3D> SegyWidget_GridAnalysis::loadGrid(const QString& tool, const QString& path)
{
    const RootPath file = chosen(path);
    // A null result means that the user has already been told, so callers return without a box of
    // their own. This test catches a wrong path; the ok flag below catches a read that fails on a
    // file that is there.
    if (!readable(file)) {
        AskUser::instance().critical(this, tool, "Cannot read the grid file " + path);
        return {};
    }
    bool ok = false;
    std::shared_ptr<Buffer> buffer = VelmoraFileSystem::instance().buffer_read_file(file, &ok);
    if (!ok) {
        AskUser::instance().critical(this, tool, "Cannot read the grid file " + path);
        return {};
    }
    auto grid = std::make_shared<Grid3D>();
    grid->load(buffer);
    return grid;
}

// Goes through checks, then the file headers, then the traces in blocks, so memory use follows the
// block size and not the file size. It opens the input through its own Segy and SegyDictionary,
// which leaves the window's shared pair untouched.
void SegyWidget_GridAnalysis::createFilteredSegy()
{
    const QString tool = "Create segy";
    AskUser& ask = AskUser::instance();
    const QString inputPath = m_inputSegy->text();
    const QString dictionaryPath = m_inputDictionary->text();
    const QString outputPath = m_outputSegy->text();
    const RootPath dictionaryFile = chosen(dictionaryPath);
    for (const QString& path : {inputPath, dictionaryPath}) {
        if (!readable(chosen(path))) {
            ask.critical(this, tool, "Cannot read " + path);
            return;
        }
    }
    // Tested before the path is compared or handed to PendingFile, both of which need a named
    // file.
    if (outputPath.isEmpty()) {
        ask.critical(this, tool, "No output file");
        return;
    }
    // The input is still being read while the output grows, and the commit at the end would put
    // the filtered copy in the place of the source.
    if (same_file(chosen(inputPath), chosen(outputPath))) {
        ask.critical(this, "Cannot create segy", "The output file is the input file");
        return;
    }
    std::shared_ptr<Grid3D> grid = loadGrid(tool, m_segyGridFile->text());
    if (!grid) return;

    auto dictionary = std::make_shared<SegyDictionary>();
    if (!dictionary->readFile(dictionaryFile)) {
        ask.critical(this, tool, "Cannot read the header map " + dictionaryPath);
        return;
    }
    // The filter tests both ends of a trace, so all four coordinates must be mapped; the
    // headerIndex lookups in the block loop rely on it.
    if (!dictionary->exists(Hdr::Shot, Hdr::Easting) || !dictionary->exists(Hdr::Shot, Hdr::Northing) ||
        !dictionary->exists(Hdr::Station, Hdr::Easting) || !dictionary->exists(Hdr::Station, Hdr::Northing)) {
        ask.critical(this, "Cannot create segy", "Map must have Shot and Station Easting and Northing");
        return;
    }
    auto segy = std::make_shared<Segy>();
    // Kept traces go out as their bytes were read.
    segy->setKeepChunk(true);
    segy->setFileName(chosen(inputPath), false);
    if (!segy->valid()) {
        ask.critical(this, tool, "Cannot read " + inputPath);
        return;
    }
    const int64_t traces = segy->traceCount();
    std::cout << "SegyWidget_GridAnalysis::createFilteredSegy() trace count " << traces << std::endl;

    // Written aside and put at its name once whole: a failed or killed run
    // leaves the file that was there as it was.
    PendingFile out(chosen(outputPath));
    // Returns from here on skip the commit, which is what keeps an existing output file in place
    // when a step fails.
    if (!out.ok()) {
        ask.critical(this, tool, "Cannot write " + outputPath + ": " + QString::fromStdString(out.refusal()));
        return;
    }
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // 3600 bytes are the two SEG-Y file headers: 3200 of text and, straight after them, 400 of
    // binary values. The appends make up the file in call order, so this one must come before the
    // first trace.
    auto headers = std::make_shared<Buffer>(3600);
    std::memcpy(headers->data(), segy->textHeaderAsRead()->data(), 3200);
    std::memcpy(headers->data() + 3200, segy->binaryHeader()->data(), 400);
    if (!fs.buffer_append(out.path(), headers, 3600)) {
        ask.critical(this, tool, "Cannot write " + outputPath);
        return;
    }
    // Each trace takes the same number of bytes, so trace i of a block starts at i * bpt. With a
    // 240-byte header and 1000 four-byte samples, bpt is 4240 and trace 3 starts at byte 12720.
    const int64_t bpt = segy->bytesPerTrace();
    auto gather = std::make_shared<Gather>();
    int64_t total = 0;
    int64_t read = 0;
    // The last block may be shorter, so the code below counts to n and not to kBlockTraces. A file
    // of 120000 traces is read from 0, 50000 and 100000, the last time with 20000 traces.
    for (int64_t first = 0; first < traces; first += kBlockTraces) {
        const int32_t n = segy->readGather(gather, dictionary, false, true, first, kBlockTraces);
        if (n <= 0 || !segy->chunkLoaded()) break;
        // The kept runs are moved together at the front of the block as read
        // (the chunk is read anew for the next block) and go out in one write.
        const std::shared_ptr<Buffer>& chunk = segy->chunk();
        uint8_t* raw = chunk->data();
        // The gather is filled again for each block, so the header positions are looked up again
        // too.
        const int32_t se = gather->headerIndex(Hdr::Shot, Hdr::Easting);
        const int32_t sn = gather->headerIndex(Hdr::Shot, Hdr::Northing);
        const int32_t re = gather->headerIndex(Hdr::Station, Hdr::Easting);
        const int32_t rn = gather->headerIndex(Hdr::Station, Hdr::Northing);
        int64_t inBlock = 0;
        int64_t keptBytes = 0;
        // Start of the run of kept traces now open, or -1 when there is none.
        int32_t runStart = -1;
        // Closes the open run, with end exclusive. If traces 0, 1, 4 and 5 of six are kept, the
        // first run is already in place and keptBytes becomes 2 * bpt; the second moves from 4 *
        // bpt to 2 * bpt and keptBytes becomes 4 * bpt.
        const auto flush = [&](int32_t end) {
            if (runStart >= 0) {
                const int64_t bytes = int64_t(end - runStart) * bpt;
                const int64_t from = int64_t(runStart) * bpt;
                // Source and target can overlap, as when traces 1 to 3 move down by one, so memcpy
                // would not do. keptBytes is never beyond from, so a move cannot overwrite traces
                // still to be examined.
                if (from != keptBytes) std::memmove(raw + keptBytes, raw + from, static_cast<size_t>(bytes));
                keptBytes += bytes;
            }
            runStart = -1;
        };
        for (int32_t i = 0; i < n; ++i) {
            Trace& t = *gather->getTrace(i, false);
            const bool keep = grid->has_cell_near(t.getHeader(se), t.getHeader(sn), kCoverRadius, true) &&
                              grid->has_cell_near(t.getHeader(re), t.getHeader(rn), kCoverRadius, true);
            if (!keep) {
                // Trace i itself is dropped and marks the end of the run before it. Without an
                // open run the call changes nothing.
                flush(i);
                continue;
            }
            if (runStart < 0) runStart = i;
            ++inBlock;
        }
        // Closes a run that reaches the end of the block. When all traces are kept, this is the
        // only call that counts their bytes.
        flush(n);
        // The chunk still holds the whole block, so the length limits the write to the packed
        // front part. A block with nothing kept writes nothing.
        if (keptBytes > 0 && !fs.buffer_append(out.path(), chunk, static_cast<uint64_t>(keptBytes))) {
            ask.critical(this, tool, "Cannot write " + outputPath);
            return;
        }
        read += n;
        total += inBlock;
        std::cout << "SegyWidget_GridAnalysis::createFilteredSegy() traces " << read << " kept " << total
                  << std::endl;
    }
    if (!out.commit()) {
        ask.critical(this, tool, "Cannot write " + outputPath);
        return;
    }
    std::cout << "SegyWidget_GridAnalysis::createFilteredSegy() traces read " << read << " traces kept " << total
              << std::endl;
}

void SegyWidget_GridAnalysis::createFilteredBinary()
{
    const QString tool = "Create filtered picks";
    AskUser& ask = AskUser::instance();
    const QString input = m_inputPath->text();
    const QString output = m_outputPath->text();
    // The user's folders, as chosen.
    const RootPath from = chosen(input);
    const RootPath to = chosen(output);
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    if (!fs.dir_exists(from)) {
        ask.critical(this, tool, "Cannot read the folder " + input);
        return;
    }
    if (!fs.dir_exists(to)) {
        ask.critical(this, tool, "Cannot write to the folder " + output);
        return;
    }
    // These two files are required; "pick.dat" may be absent and is tested for later.
    for (const char* name : {"rec.dat", "shot.dat"}) {
        const RootPath file = from.child(name);
        if (!readable(file)) {
            ask.critical(this, tool, "Cannot read " + QString::fromStdString(file.text()));
            return;
        }
    }
    std::shared_ptr<Grid3D> grid = loadGrid(tool, m_binaryGridFile->text());
    if (!grid) return;
    std::cout << "SegyWidget_GridAnalysis::createFilteredBinary() grid " << m_binaryGridFile->text().toStdString()
              << " output " << output.toStdString() << " input " << input.toStdString() << std::endl;

    // Both files and the picks are read whole before anything is written, so
    // an output folder that is the input folder loses nothing.
    ImportBinary_TC stations(Hdr::Station);
    stations.append(fs.buffer_read_file(from.child("rec.dat")));
    ImportBinary_TC shots(Hdr::Shot);
    shots.append(fs.buffer_read_file(from.child("shot.dat")));
    const RootPath pickIn = from.child("pick.dat");
    const RootPath pickOut = to.child("pick.dat");
    // The picks as their bytes are: the size and the read of one open file.
    std::shared_ptr<Buffer> picks;
    // Without a pick file the pointer stays null, which the end of the method takes as nothing to
    // copy.
    if (fs.plain_file_at(pickIn)) {
        FileReader reader(pickIn);
        const int64_t size = reader.size();
        picks = std::make_shared<Buffer>(static_cast<uint64_t>(size));
        // An empty pick file skips the read but still leaves a buffer, so it is copied as an empty
        // file.
        if (size > 0 && !fs.buffer_read_fill_buffer(reader, 0, static_cast<uint64_t>(size), picks)) {
            ask.critical(this, tool, QString::fromStdString("Cannot read " + pickIn.text()));
            return;
        }
        // The save below is given no length, so the buffer's position is set to the byte count by
        // hand after the fill.
        picks->m_position = static_cast<uint64_t>(size);
    }

    int set = 0;
    for (ImportBinary_TC* side : {&stations, &shots}) {
        int64_t passed = 0;
        // Taken before m_table is replaced by its filtered copy, or the log would compare the kept
        // rows with themselves.
        const int64_t rows = side->m_table->row_count();
        side->m_table = coveredRows(side->m_table, *grid, passed);
        std::cout << "SegyWidget_GridAnalysis::createFilteredBinary() set " << set << " passed " << passed << " of "
                  << rows << std::endl;
        // The address tells which side this is, so the name follows the object and not the place
        // in the loop.
        const RootPath file = to.child(side == &stations ? "rec.dat" : "shot.dat");
        if (!fs.buffer_save_file(file, side->toBuffer(), true)) {
            ask.critical(this, tool, "Cannot write " + QString::fromStdString(file.text()));
            return;
        }
        std::cout << "SegyWidget_GridAnalysis::createFilteredBinary() " << file.text() << std::endl;
        ++set;
    }
    // With one folder for input and output the unchanged picks are already where they belong.
    if (!picks || same_file(pickIn, pickOut)) return;
    if (!fs.buffer_save_file(pickOut, picks, true))
        ask.critical(this, tool, "Cannot write " + QString::fromStdString(pickOut.text()));
}

void SegyWidget_GridAnalysis::scan_es360_grid()
{
    const QString path = Tools_Path::getOpenFileName(this, "Select file", "");
    const RootPath file = chosen(path);
    // A cancelled dialog gives an empty path and ends here without a box.
    if (!readable(file)) return;
    std::vector<std::string> lines;
    VelmoraFileSystem::instance().text_read(file, lines, false);
    auto grid = std::make_shared<Grid3D>();
    int64_t skipped = 0;
    std::vector<std::string> fields;
    for (const std::string& line : lines) {
        fields.clear();
        // Runs of spaces count as one separator, so columns padded for alignment still give the
        // same field numbers.
        string_split_nonempty(line, fields, ' ');
        // Lines with another number of fields, such as titles, are counted as skipped and do not
        // stop the scan.
        bool ok = fields.size() == 9;
        double values[4] = {0, 0, 0, 0};
        // Positions count from 0. From "a b 101 d e 2005 512000.5 6100000 i" the values are 101,
        // 2005, 512000.5 and 6100000.
        const int columns[4] = {2, 5, 6, 7};
        for (int k = 0; ok && k < 4; ++k) {
            const char* text = fields[size_t(columns[k])].c_str();
            const char* end = nullptr;
            values[k] = strtod_c(text, &end);
            // The whole field must be a number: "12a" stops at the letter and fails, and a word
            // without digits leaves end at its start. The loop then ends, as ok is part of its
            // condition.
            ok = end && end != text && *end == '\0';
        }
        if (!ok) {
            ++skipped;
            continue;
        }
        // The casts drop a fraction, so 101.9 becomes 101.
        grid->add_cell(static_cast<int32_t>(values[0]), static_cast<int32_t>(values[1]), 0, 0, values[2], values[3],
                       0, 0);
    }
    if (skipped > 0)
        std::cout << "SegyWidget_GridAnalysis::scan_es360_grid() lines skipped " << skipped << std::endl;
    if (grid->cells().empty()) {
        AskUser::instance().critical(this, "ES360 grid scan (test)", "No bin lines found in " + path);
        return;
    }
    // Runs once, after the last cell is added, so that it works on the full set.
    grid->fold_from_segy();
    displayGrid(grid);
    // The corners are already on screen, so cancelling this dialog only gives up the CSV.
    const QString csv = Tools_Path::getSaveFileName(this, "Output csv", "csv");
    if (csv.isEmpty()) return;
    const RootPath output = chosen(csv);
    // save_csv is an argument, so the file has been written or has failed before saveLanded starts
    // and receives the outcome.
    saveLanded(this, QStringLiteral("Grid not saved"), QStringLiteral("grid"), output, grid->save_csv(output));
}

}  // namespace Tarnwick
