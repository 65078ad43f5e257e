/*
 * Turns the scratch columns of a finished DX/DY build into a sort folder, and reads single cells
 * back from it as gathers. write_from copies each column into a data file of consecutive cells and
 * keeps the offset and length of each cell for the lookup. Opening a folder loads the description,
 * lookup and fold map; gather then maps an offset vector to a cell, reads just those bytes and has
 * gather_from_cell decode them. The lookup is written last, and open refuses a folder without one,
 * so an interrupted write does not pass for a finished sort.
 */
#include "data/Seismic/dxdy_sort.h"

#include "data/Gather/gather.h"
#include "data/Seismic/deltax_deltay_sort.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/damagedfiles.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <vector>

namespace Tarnwick {

namespace {
constexpr const char* kSource = "data/Seismic/dxdy_sort";
constexpr int32_t kTypeInt64 = 3;
}  // namespace

// ---- one sort ------------------------------------------------------------------------------

DXDY_Sort_Base::DXDY_Sort_Base()
    : m_description(std::make_shared<DataStore>()), m_foldMap(std::make_shared<DeltaX_DeltaY_Sort_Map>())
{
}

DXDY_Sort_Base::~DXDY_Sort_Base() = default;

void DXDY_Sort_Base::description_use(const std::shared_ptr<DataStore>& description)
{
    m_description = description ? description : std::make_shared<DataStore>();
    // A description without a bin size, or none at all, ends up with -9999 here, which
    // description_usable refuses.
    BinSize = m_description->value_get_int("BinSize", -9999);
    MaxOffset = m_description->value_get_int("MaxOffset", 100);
    SamplesPerTrace = m_description->value_get_int("SamplesPerTrace", 100);
    SampleInterval = static_cast<float>(m_description->value_get_double("SampleInterval", 100.0));
}

// The keys must stay the same as those description_use reads. The four index limits are stored as
// well but are not read back there.
std::shared_ptr<DataStore> DXDY_Sort_Base::description_of(const DeltaX_DeltaY_Sort_Manager& s)
{
    auto d = std::make_shared<DataStore>();
    d->value_set_int("BinSize", s.BinSize);
    d->value_set_int("MaxOffset", s.MaxOffset);
    d->value_set_int("MinIndexX", s.MinIndexX);
    d->value_set_int("MaxIndexX", s.MaxIndexX);
    d->value_set_int("MinIndexY", s.MinIndexY);
    d->value_set_int("MaxIndexY", s.MaxIndexY);
    d->value_set_int("SamplesPerTrace", s.SamplesPerTrace);
    d->value_set_double("SampleInterval", static_cast<double>(s.SampleInterval));
    return d;
}

// gather_from_cell sizes its sample vector and its bytes per trace from SamplesPerTrace without
// testing it again, so it relies on this range.
bool DXDY_Sort_Base::description_usable() const
{
    // The cell rule divides by the bin size and every cell length depends on
    // the sample count.
    return BinSize >= 1 && SamplesPerTrace >= 0 && SamplesPerTrace <= Gather::kMaxSamplesPerTrace;
}

// Writes one cell into work from position 0, so that work->position() afterwards is the length of
// the cell. The layout is 24 bytes of x, y and count, then for each trace 32 bytes and S codes: 3
// traces of 1000 samples take 24 + 3 × 2032 = 6120 bytes. badX and badY add up over the calls.
void DXDY_Sort_Base::cell_write(const std::shared_ptr<Buffer>& work, const DeltaX_DeltaY_Sort_GatherIndexX& slice,
                                size_t i, int32_t x, int32_t samplesPerTrace, int64_t& badX, int64_t& badY)
{
    const int32_t S = std::max(samplesPerTrace, 0);
    const auto& traces = slice.m_traces;
    const int32_t y = slice.m_cellIndexY[i];
    const int64_t first = std::max(slice.m_cellFirst[i], 0);
    // The count is cut to the traces really held, so the loop below stays inside the list and the
    // count written matches the traces that follow.
    const int64_t count = std::clamp<int64_t>(slice.m_cellCount[i], 0, static_cast<int64_t>(traces.size()) - first);
    work->m_position = 0;
    work->putInt64(x);
    work->putInt64(y);
    work->putInt64(count);
    for (int64_t j = 0; j < count; ++j) {
        const DeltaX_DeltaY_Sort_Trace& t = *traces[static_cast<size_t>(first + j)];
        // A trace that belongs to another cell is counted but still written, so the block keeps
        // the length its header promises.
        if (t.m_indexY != y) ++badY;
        if (t.m_indexX != x) ++badX;
        work->putInt64(t.m_counter);
        work->putInt64(t.m_shotID);
        work->putInt64(t.m_stationID);
        work->putDouble(static_cast<double>(t.m_scale));
        const int32_t have = t.sampleCount();
        // Exactly S codes are written for every trace, because the reader steps by a fixed trace
        // length. A longer trace is cut, such as one of 4 samples stored with 10 codes, and a
        // shorter one is filled with zeros.
        for (int32_t k = 0; k < S; ++k) work->putInt16(k < have ? t.m_samples->get(k) : 0);
    }
}

void DXDY_Sort_Base::cell_problems_report(int64_t badX, int64_t badY, const std::string& where)
{
    if (badY > 0) VELMORA_REPORT("bad y: " + std::to_string(badY) + " traces stored in another cell of " + where);
    if (badX > 0) VELMORA_REPORT("bad x: " + std::to_string(badX) + " traces stored in another cell of " + where);
}

// ---- the sort folder ---------------------------------------------------------------------------

DXDY_Sort::DXDY_Sort(const RootPath& folder, bool create)
    : m_place(folder), m_lookupPath(m_place.child("lookup")),
      m_foldMapPath(m_place.child("fold_map")), m_descriptionPath(m_place.child("description"))
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // Creating wipes a sort already present in the folder. Only the result of dir_create decides
    // m_ok, which write_from requires.
    if (create) {
        // The folder is removed whole: only a sort's own folder may be.
        if (!creatable(folder)) {
            VELMORA_REPORT("refused DX/DY sort folder \"" + name_printable(folder.text()) + "\"");
            return;
        }
        const RootPath& place = m_place;
        if (fs.dir_exists(place)) fs.dir_remove(place);
        m_ok = fs.dir_create(place);
        if (!m_ok)
            VELMORA_REPORT("the DX/DY sort folder " + name_printable(folder.text()) + " could not be made: " +
                           fs.failure_reason(place));
        return;
    }
    open();
}

// Accepts only a folder directly inside one named kSortsFolder, with a valid name of its own. This
// is what stands between the constructor and removing some other directory.
bool DXDY_Sort::creatable(const RootPath& folder)
{
    if (!folder.valid()) return false;
    const RootPath parent = folder.parent();
    return parent.valid() && path_name_valid(folder.name()) && parent.name() == kSortsFolder;
}

std::string DXDY_Sort::sort_name(int32_t binSize, int32_t maxOffset)
{
    return "binsize_" + std::to_string(binSize) + "____offset_" + std::to_string(maxOffset);
}

bool DXDY_Sort::sort_name_valid(const std::string& name, const std::vector<std::string>& listed)
{
    if (!path_name_valid(name)) return false;
    int binSize = 0, maxOffset = 0;
    // sscanf alone would let variants through, as it ignores trailing text and leading zeros:
    // "binsize_025____offset_100x" also yields two numbers. Building the name again from 25 and
    // 100 and comparing refuses it.
    if (std::sscanf(name.c_str(), "binsize_%d____offset_%d", &binSize, &maxOffset) == 2 &&
        sort_name(binSize, maxOffset) == name)
        return true;
    // Names of any other form are accepted only when the caller's list contains them.
    return std::find(listed.begin(), listed.end(), name) != listed.end();
}

std::string DXDY_Sort::data_file_name(int32_t indexX)
{
    if (indexX > 0) return "data_plus_" + std::to_string(indexX);
    if (indexX == 0) return "data_zero";
    // Negated in 64 bits because the smallest int32 has no positive counterpart. IndexX -3 gives
    // data_minus_3.
    return "data_minus_" + std::to_string(-static_cast<int64_t>(indexX));
}

// ---- reading ---------------------------------------------------------------------------

void DXDY_Sort::open()
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // A window opens a sort again at every reload and click until it can be
    // used: each fault of the folder in its state (the sizes of its files
    // tell a rewritten one apart) is reported once there.
    const std::string state = m_place.text() + " " + std::to_string(fs.file_size(m_descriptionPath)) + " " +
                              std::to_string(fs.file_size(m_lookupPath));
    bool said = false;
    const auto report = [&](const std::string& message, uint32_t line) {
        // The first message of an opening asks DamagedFiles whether this state may be reported;
        // once one got through, later messages of the same opening follow without asking. The line
        // number is passed in so that a report points at the failed test and not at this lambda.
        if (!said && !DamagedFiles::instance().note(state)) return;
        said = true;
        ErrorReporter::instance().report(message, line, kSource);
    };
    if (!fs.file_exists(m_descriptionPath) || !fs.file_exists(m_lookupPath)) {
        report("not a finished DX/DY sort: " + m_place.text(), __LINE__);
        return;
    }
    description_use(fs.dataStore_read(m_descriptionPath));
    if (!description_usable()) {
        report("bad description " + m_descriptionPath.text(), __LINE__);
        return;
    }

    auto b = fs.buffer_read_file(m_lookupPath);
    b->m_position = 0;
    // 12 bytes hold the magic, the version and the cell count.
    if (b->remaining() < 12) {
        report("bad lookup " + m_lookupPath.text(), __LINE__);
        return;
    }
    if (b->getInt32() != kLookupMagic) report("bad magic", __LINE__);
    if (b->getInt32() != kLookupVersion) return;
    const int32_t k = b->getInt32();
    // Each entry takes 24 bytes: two int32 indexes, then length and offset as int64. The product
    // is formed in 64 bits, after the test for a negative count.
    if (k < 0 || static_cast<uint64_t>(k) * 24 > b->remaining()) {
        report("bad lookup count " + m_lookupPath.text(), __LINE__);
        return;
    }
    for (int32_t i = 0; i < k; ++i) {
        const int32_t x = b->getInt32();
        const int32_t y = b->getInt32();
        // Lengths and offsets are taken as they are; gather tests them against the data file when
        // a cell is asked for.
        m_cellLength[{x, y}] = b->getInt64();
        m_cellOffset[{x, y}] = b->getInt64();
    }
    // The fold map of a sort that opens only: its reader reports a missing
    // map, which would otherwise come again with every opening refused.
    m_foldMap = DeltaX_DeltaY_Sort_Map::read(m_foldMapPath);
    m_ok = true;
}

// Returns an empty gather, never null, for a sort that is not open, for a cell without traces and
// for a cell that cannot be read. A caller tells these apart by the reports: the first two are
// silent.
std::shared_ptr<Gather> DXDY_Sort::gather(double dx, double dy)
{
    if (!m_ok || BinSize < 1) return std::make_shared<Gather>();
    // This must be the rule the build used, or the lookup would answer with a neighbouring cell.
    // With a bin size of 25, (60, -40) gives 2.4 and -1.6, hence cell (2, -2). gather_from_cell
    // compares the indexes kept here with those in the record.
    m_lastIndexX = DeltaX_DeltaY_Sort_Map::cell(dx, BinSize);
    m_lastIndexY = DeltaX_DeltaY_Sort_Map::cell(dy, BinSize);
    const std::pair<int32_t, int32_t> c{m_lastIndexX, m_lastIndexY};
    const auto length = m_cellLength.find(c);
    const auto offset = m_cellOffset.find(c);
    if (length == m_cellLength.end() || offset == m_cellOffset.end()) return std::make_shared<Gather>();
    if (length->second < kCellHeaderBytes || offset->second < 0) {
        VELMORA_REPORT("bad cell in lookup " + m_lookupPath.text());
        return std::make_shared<Gather>();
    }
    // The path of each IndexX is built once and then kept in the map for later cells of the same
    // column.
    auto& path = m_dataPaths[m_lastIndexX];
    if (!path.valid()) path = m_place.child(data_file_name(m_lastIndexX));
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const int64_t size = fs.file_size(path);
    // The length is compared with size - offset instead of adding the two, so large values from
    // the lookup cannot overflow; the first test keeps that difference from going negative. In a
    // file of 8176 bytes, a cell at 6120 may be up to 2056 bytes long.
    if (offset->second > size || length->second > size - offset->second) {
        VELMORA_REPORT("cell (" + std::to_string(m_lastIndexX) + ", " + std::to_string(m_lastIndexY) +
                       ") of the lookup lies outside " + path.text());
        return std::make_shared<Gather>();
    }
    bool ok = false;
    auto b = fs.buffer_read_range(path, static_cast<uint64_t>(offset->second),
                                  static_cast<uint64_t>(length->second), &ok);
    if (!ok || !b) {
        VELMORA_REPORT("cannot read cell from " + path.text());
        return std::make_shared<Gather>();
    }
    b->m_position = 0;
    return gather_from_cell(b);
}

std::shared_ptr<Gather> DXDY_Sort_Base::gather_from_cell(const std::shared_ptr<Buffer>& buffer)
{
    auto g = std::make_shared<Gather>();
    // The headers are added before the record is examined, so even a gather returned for a bad
    // record has all three.
    const int32_t counter = g->headerIndexAdd(Hdr::Trace, Hdr::Counter, kTypeInt64);
    const int32_t shot = g->headerIndexAdd(Hdr::Trace, Hdr::ShotID, kTypeInt64);
    const int32_t station = g->headerIndexAdd(Hdr::Trace, Hdr::StationID, kTypeInt64);
    if (!buffer || buffer->remaining() < static_cast<uint64_t>(kCellHeaderBytes)) {
        VELMORA_REPORT("bad cell record");
        return g;
    }
    const int64_t x = buffer->getInt64();
    const int64_t y = buffer->getInt64();
    // A mismatch is reported, yet the traces of the record are still returned.
    if (x != m_lastIndexX) VELMORA_REPORT("bad index");
    if (y != m_lastIndexY) VELMORA_REPORT("bad index");
    const int64_t c = buffer->getInt64();
    g->m_sampleInterval = SampleInterval;
    g->m_samplesPerTrace = SamplesPerTrace;
    // Must equal the length that cell_write gives each trace, or every trace after the first would
    // be read from the wrong position.
    const uint64_t traceBytes = static_cast<uint64_t>(kTraceHeaderBytes) + 2u * static_cast<uint64_t>(SamplesPerTrace);
    int64_t whole = c;
    // Dividing the bytes left avoids a product that a damaged count could overflow. If a trace
    // takes 2032 bytes and 5000 are left, a count of 3 is reported and the 2 whole traces are
    // read; a negative count gives none.
    if (c < 0 || static_cast<uint64_t>(c) > buffer->remaining() / traceBytes) {
        VELMORA_REPORT("bad cell record: trace count " + std::to_string(c));
        whole = c < 0 ? 0 : static_cast<int64_t>(buffer->remaining() / traceBytes);
    }
    std::vector<float> values(static_cast<size_t>(SamplesPerTrace));
    for (int64_t j = 0; j < whole; ++j) {
        const auto t = g->newTrace();
        t->m_sampleInterval = SampleInterval;
        t->setHeaderInt64(counter, buffer->getInt64());
        t->setHeaderInt64(shot, buffer->getInt64());
        t->setHeaderInt64(station, buffer->getInt64());
        const double scale = buffer->getDouble();
        // Decoding divides by the scale: code 16000 with scale 8000 gives 2.0. A scale of zero or
        // one that is not finite makes the trace all zeros, but its codes are still read so that
        // the cursor reaches the next trace.
        const bool usable = std::isfinite(scale) && scale != 0.0;
        for (int32_t k = 0; k < SamplesPerTrace; ++k) {
            const int16_t code = buffer->getInt16();
            values[static_cast<size_t>(k)] = usable ? static_cast<float>(code / scale) : 0.0f;
        }
        t->setSamples(SamplesPerTrace, values.data(), true);
    }
    return g;
}

// ---- writing -----------------------------------------------------------------------------

bool DXDY_Sort::write_from(const std::shared_ptr<DeltaX_DeltaY_Sort_Manager>& sort, const std::string& who)
{
    // Needs an object made with create and a sort whose columns are all flushed. It does not fill
    // the cell maps that gather searches, so reading the result takes a new DXDY_Sort opened on
    // the folder.
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    if (!m_ok || !sort || sort->failed()) {
        VELMORA_REPORT(who + ": nothing to write into " + m_place.text());
        return false;
    }
    const DeltaX_DeltaY_Sort_Manager& s = *sort;
    m_description = description_of(s);
    bool written = fs.dataStore_save(m_descriptionPath, m_description);

    auto work = std::make_shared<Buffer>(10000);
    if (s.m_foldMap) s.m_foldMap->toBuffer(work);
    else DeltaX_DeltaY_Sort_Map(s.BinSize).toBuffer(work);
    // The save stands before the && so that the fold map is still written when the description
    // could not be, while the earlier failure is kept.
    written = fs.buffer_save_file(m_foldMapPath, work, true) && written;

    const int32_t S = std::max(s.SamplesPerTrace, 0);
    std::map<std::pair<int32_t, int32_t>, int64_t> sizes, offsets;
    int64_t badX = 0, badY = 0;
    // A data file of another size than the cells before say: the lookup
    // would point into the wrong bytes.
    bool sizesAgree = true;
    // The counter has 64 bits so that it can step past a MaxIndexX at the int32 limit. A sort
    // without traces still has its minimum above its maximum, so the loop is skipped and the
    // lookup lists no cells.
    for (int64_t xx = s.MinIndexX; written && xx <= s.MaxIndexX; ++xx) {
        const auto x = static_cast<int32_t>(xx);
        const auto slice = sort->gatherIndexX(x);
        // An IndexX inside the range that received no traces has no column file and gets no data
        // file.
        if (!slice) continue;
        const std::string name = data_file_name(x);
        const RootPath path = m_place.child(name);
        std::cout << who << " " << "  " << x << "  " << name << std::endl;
        int64_t offset = 0;
        const size_t cells = std::min({slice->m_cellIndexY.size(), slice->m_cellFirst.size(),
                                       slice->m_cellCount.size()});
        for (size_t i = 0; written && i < cells; ++i) {
            const int32_t y = slice->m_cellIndexY[i];
            cell_write(work, *slice, i, x, S, badX, badY);
            const int64_t block = static_cast<int64_t>(work->position());
            sizes[{x, y}] = block;
            // An offset of 0 marks the first cell of a column, which starts the file; each block
            // has at least its 24 header bytes, so later cells are appended. After cells of 6120
            // and 2056 bytes the third begins at 8176, and the file must have exactly that size
            // before the append.
            if (offset > 0) {
                if (fs.file_size(path) != offset) {
                    VELMORA_REPORT("Bad byte count");
                    sizesAgree = false;
                }
                offsets[{x, y}] = offset;
                written = fs.buffer_append(path, work, work->position());
            } else {
                offsets[{x, y}] = 0;
                written = fs.buffer_save_file(path, work, true);
            }
            offset += block;
        }
    }
    // One report for the whole sort, however many traces are affected.
    cell_problems_report(badX, badY, m_place.text());
    if (sizes.size() != offsets.size()) {
        VELMORA_REPORT("error");
        sizesAgree = false;
    }
    if (!written) {
        // Without its lookup the folder is not listed as a sort.
        std::cout << who << " ERROR " << " pathdxdy " << m_place.text() << std::endl;
        VELMORA_REPORT(who + ": the sort could not be written, left unfinished: " + m_place.text());
        return false;
    }

    // work still holds the last cell, so it is rewound before reuse. The order of the fields is
    // the one open reads: both indexes, then length, then offset.
    work->m_position = 0;
    work->putInt32(kLookupMagic);
    work->putInt32(kLookupVersion);
    work->putInt32(static_cast<int32_t>(sizes.size()));
    for (const auto& [c, size] : sizes) {
        work->putInt32(c.first);
        work->putInt32(c.second);
        work->putInt64(size);
        work->putInt64(offsets[c]);
    }
    if (!fs.buffer_save_file(m_lookupPath, work, true)) {
        VELMORA_REPORT(who + ": lookup not written " + m_lookupPath.text());
        return false;
    }
    return sizesAgree;
}

std::shared_ptr<DXDY_Sort> DXDY_Sort::open_listed(const RootPath& sortsFolder, const std::string& name,
                                                 const std::vector<std::string>& listed)
{
    if (!sortsFolder.valid()) return nullptr;
    // The name is tested before it becomes part of a path. A refused name is reported, whereas a
    // missing folder just gives null.
    if (!sort_name_valid(name, listed)) {
        VELMORA_REPORT("refused DX/DY sort name \"" + name + "\"");
        return nullptr;
    }
    const RootPath folder = sortsFolder.child(name);
    if (!VelmoraFileSystem::instance().dir_exists(folder)) return nullptr;
    auto sort = std::make_shared<DXDY_Sort>(folder, false);
    // A folder that exists but could not be opened gives null too, so a caller never receives a
    // sort that is not usable.
    return sort->m_ok ? sort : nullptr;
}

}  // namespace Tarnwick
