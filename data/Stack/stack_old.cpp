/*
 * Loads a legacy stack folder and cuts line sections out of its volumes. While the folder is
 * opened, horizonsRule parses the horizon file and leaves the records on the opened kind. The
 * Stack_Old constructor picks them up with the raw volume bytes, reads the volumes by name, builds
 * the mask of valid nodes and last ties the horizons to their grids. A section takes its samples
 * from a volume and asks the mask which nodes to fill, so both use the model grid's node indices.
 * Volumes read before a bad record are kept, while a horizon file counts whole or not at all.
 */
#include "data/Stack/stack_old.h"

#include "data/Gather/gather.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/grids.h"
#include "data/Shared/table.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <mutex>

namespace Tarnwick {

namespace {

const char* kSource = "data/Stack/stack_old";

// A name record and the smallest volume record.
constexpr uint64_t kSmallestEntry = 8 + 24;

using Horizons = std::vector<std::shared_ptr<Horizon_Old>>;

// The horizon file: its magic, version and count, then that many whole
// horizon records, and nothing but zero bytes after them. The records are
// left parsed for the stack.
std::string horizonsRule(const OpenedKind& kind, const std::string& name, uint64_t size,
                         const std::shared_ptr<Buffer>& bytes)
{
    constexpr uint64_t kHeader = 12;
    // Size and buffer are tested before the header is read, since the three numbers below lie at
    // fixed offsets 0, 4 and 8.
    if (size < kHeader || !bytes) return "holds " + std::to_string(size) + " bytes, less than its header";
    Buffer& b = *bytes;
    if (b.getInt32At(0) != Stack_Old::kHorizonsMagic) return "is not a horizon file (bad magic)";
    if (b.getInt32At(4) != Stack_Old::kHorizonsVersion)
        return "holds horizons of another version (" + std::to_string(b.getInt32At(4)) + ")";
    const int32_t count = b.getInt32At(8);
    // The negative test comes first, because a cast of -1 to unsigned would be huge. The division
    // bounds the count before anything is parsed: a file of 76 bytes has 64 after the header, room
    // for two records of 32 bytes, so a count of 3 is refused.
    if (count < 0 || static_cast<uint64_t>(count) > (size - kHeader) / Horizon_Old::kSmallestRecord)
        return "says " + std::to_string(count) + " horizons, more than its " + std::to_string(size) + " bytes hold";
    auto horizons = std::make_shared<Horizons>();
    uint64_t at = kHeader;
    for (int32_t i = 0; i < count; ++i) {
        const std::string entry = "horizon " + std::to_string(i + 1) + " of " + std::to_string(count);
        // At least 32 bytes must be left before the fixed offsets up to 16 are read. It also keeps
        // the unsigned subtraction in the name-length test below from wrapping round.
        if (size - at < Horizon_Old::kSmallestRecord) return "is cut short in " + entry;
        // The name's string record lies after magic, version and the first
        // number, and the record's last three numbers after it.
        const int32_t length = b.getInt32At(at + 16);
        // The name may use what is left beyond the smallest record, which counts an empty name.
        // With 40 bytes left, a name of 8 passes and one of 9 does not, so the constructor below
        // does not run past the end.
        if (b.getInt32At(at) != Horizon_Old::kMagic || b.getInt32At(at + 4) != Horizon_Old::kVersion ||
            b.getInt32At(at + 12) != Buffer::kStringMagic || length < 0 ||
            static_cast<uint64_t>(length) > size - at - Horizon_Old::kSmallestRecord)
            return "holds no whole " + entry;
        // The checks above read at absolute offsets, while the horizon reads at the cursor. The
        // cursor is set to this record, read back as the start of the next one, and put back to 0.
        b.m_position = at;
        // Built without reports: a bad record is told through the text this rule returns, and not
        // a second time by the horizon.
        auto horizon = std::make_shared<Horizon_Old>(b, false);
        at = b.m_position;
        b.m_position = 0;
        if (!horizon->m_ok || at > size) return "holds no whole " + entry;
        horizons->push_back(std::move(horizon));
    }
    // Padding of zeros is accepted after the last record. A nonzero byte means that the count and
    // the contents disagree, so the whole file is refused.
    for (uint64_t k = at; k < size; ++k)
        if (b.data()[k] != 0)
            return "holds bytes after its " + std::to_string(count) + " horizons (from byte " + std::to_string(at) + ")";
    // Reached just when the whole file has passed, so a damaged file leaves no partial list. The
    // constructor asks for the list by the same type and part name.
    kind.keep<Horizons>(name, std::move(horizons));
    return {};
}

// A legacy stack folder: the parts every model kind keeps, its volume file
// "threed.data" (not required: a stack made without volumes has none), read
// whole by the constructor, and its horizons, where it has any.
const StoredKind kLegacyStack("legacy stack", "Merges/*/Stacks/*",
                              Model_Base::model_parts({{"threed.data", StoredPart::Format::Binary, false, true,
                                                        nullptr},
                                                       {"horizons.data", StoredPart::Format::Binary, false, true,
                                                        horizonsRule}}));

}  // namespace

// The base class opens the folder first, with the legacy kind. What follows relies on the
// description, the grid and the opened parts that it leaves behind.
Stack_Old::Stack_Old(const RootPath& folder, const std::shared_ptr<const Table>& mergeShots,
                     const std::shared_ptr<const Table>& mergeStations)
    : Model_Base(folder, mergeShots, mergeStations, kLegacyStack)
{
    if (m_description) {
        m_digi = static_cast<float>(m_description->value_get_double("m_digi", 4.0));
        m_time0 = static_cast<float>(m_description->value_get_double("m_time0", 4.0));
        m_sampleCount = m_description->value_get_int("m_sampleCount", 200);
    }
    // Both are taken out before m_opened is replaced by an empty one, since they are fetched
    // through it. A folder without the part gives null here and is not an error.
    const std::shared_ptr<Buffer> buffer = m_opened.bytes("threed.data");
    const std::shared_ptr<Horizons> horizons = m_opened.kept<Horizons>("horizons.data");
    m_opened = OpenedKind();
    if (buffer) {
        m_volumes.clear();
        Buffer& b = *buffer;
        b.m_position = 0;
        // Fewer than four bytes count as -1, so an empty file is reported as a bad count and the
        // loop below does not run.
        const int32_t count = b.remaining() >= 4 ? b.getInt32() : -1;
        if (count < 0) ErrorReporter::instance().report("Bad volume count", __LINE__, kSource);
        for (int32_t i = 0; i < count; ++i) {
            // Each entry needs at least 32 bytes, a name record of 8 and a volume record of 24.
            // The count itself is not trusted for allocation; the loop ends when the bytes run
            // out.
            if (b.remaining() < kSmallestEntry) {
                ErrorReporter::instance().report("Volume file cut short: " + std::to_string(i) + " of " +
                                                     std::to_string(count) + " volumes read",
                                                 __LINE__, kSource);
                break;
            }
            const std::string name = b.getStdString();
            auto volume = std::make_shared<Partial3D_Float>(buffer);
            if (!volume->record_ok()) {
                ErrorReporter::instance().report("Bad volume record", __LINE__, kSource);
                // After a bad record the cursor no longer marks the start of an entry, so reading
                // on would take data for names.
                break;
            }
            // A name that occurs twice keeps the later volume.
            m_volumes[name] = volume;
        }
    }
    // Runs after the volumes are in, because the mask is made from the one named "Stack". It also
    // runs when there was no volume file, so a mask exists once the constructor is done.
    validMask_build();
    if (horizons) horizons_take(*horizons);
}

// Reads the fields in stored order, so the order of these calls is the file format. m_ok is set
// last and so is true just for a record read to its end.
Horizon_Old::Horizon_Old(Buffer& b, bool report)
{
    if (b.getInt32() != kMagic) {
        if (report) ErrorReporter::instance().report("Bad magic", __LINE__, kSource);
        return;
    }
    if (b.getInt32() != kVersion) {
        if (report) ErrorReporter::instance().report("Bad version", __LINE__, kSource);
        return;
    }
    m_value1 = b.getInt32();
    m_name = b.getStdString();
    m_value2 = b.getInt32();
    m_value3 = b.getInt32();
    m_value4 = b.getInt32();
    m_ok = true;
}

// Marks the nodes that sections may fill: inside the "Stack" volume, with a trace there and a fold
// above 0.5, so fold 1 counts and fold 0 does not. Without a "Fold" grid no node is valid.
void Stack_Old::validMask_build()
{
    const int32_t nx = m_grid ? m_grid->nodeCountX() : 1;
    const int32_t ny = m_grid ? m_grid->nodeCountY() : 1;
    // A stack without this volume gets an empty one through the look-up, and the name then shows
    // up in volume_names as well.
    const std::shared_ptr<Partial3D_Float> stack = volume("Stack");
    const std::shared_ptr<Array_Float_2D> fold = grid_get("Fold");
    m_validMask = std::make_shared<Array_Bool_2D>(nx, ny);
    // The volume's extent is tested before has_trace, since the model grid may have more nodes
    // than the stored volume.
    for (int32_t ix = 0; ix < nx; ++ix)
        for (int32_t iy = 0; iy < ny; ++iy)
            m_validMask->m_data[ix][iy] = stack->inside(ix, iy) && stack->has_trace(ix, iy) && fold &&
                                          fold->get(ix, iy) > 0.5f;
}

// The grids are found by the horizon's name, so two horizons of one name look up the same three.
// The list shares the parsed horizon objects, and the grids are set on those.
void Stack_Old::horizons_take(const std::vector<std::shared_ptr<Horizon_Old>>& horizons)
{
    m_horizons = horizons;
    for (const std::shared_ptr<Horizon_Old>& horizon : m_horizons) {
        horizon->m_qcGrid = grid_get(horizon->m_name + "_horizonQC");
        horizon->m_timeGrid = grid_get(horizon->m_name + "_horizonTime");
        horizon->m_sampleGrid = grid_get(horizon->m_name + "_horizonSample");
    }
}

std::shared_ptr<Partial3D_Float> Stack_Old::volume(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The look-up inserts an empty slot for an unknown name, and the reference lets the new volume
    // be stored in it without a second search. The lock covers both steps, so two callers asking
    // for one new name get the same volume.
    auto& slot = m_volumes[name];
    if (!slot) {
        const int32_t nx = m_grid ? m_grid->nodeCountX() : 1;
        const int32_t ny = m_grid ? m_grid->nodeCountY() : 1;
        // At least one sample, so that a description with a count of 0 or less still gives a
        // volume with a size.
        slot = std::make_shared<Partial3D_Float>(nx, ny, std::max(1, m_sampleCount));
    }
    return slot;
}

std::shared_ptr<Gather> Stack_Old::inline_gather(int32_t ix, const std::string& name)
{
    return section(false, ix, name);
}

std::shared_ptr<Gather> Stack_Old::crossline_gather(int32_t iy, const std::string& name)
{
    return section(true, iy, name);
}

// Makes one trace per node along the line, valid or not, so trace k always stands for node k.
// Invalid nodes stay as zero traces rather than being left out, which would shift the later ones.
std::shared_ptr<Gather> Stack_Old::section(bool alongX, int32_t fixed, const std::string& name)
{
    const std::shared_ptr<Partial3D_Float> vol = volume(name);
    if (!m_validMask) validMask_build();
    const std::shared_ptr<Array_Float_2D> fold = grid_get("Fold");
    const int32_t samples = std::max(1, m_sampleCount);
    auto g = Gather::create(nullptr, nullptr, m_time0, m_digi, samples);
    const int32_t hX = g->headerIndexAdd("Trace", "CdpX", ColumnType::Double);
    const int32_t hY = g->headerIndexAdd("Trace", "CdpY", ColumnType::Double);
    const int32_t hFold = g->headerIndexAdd("Trace", "Fold", ColumnType::Double);
    const int32_t hInline = g->headerIndexAdd("Trace", "Inline", ColumnType::Int32);
    const int32_t hCrossline = g->headerIndexAdd("Trace", "Crossline", ColumnType::Int32);
    const int32_t nx = m_grid ? m_grid->nodeCountX() : 1;
    const int32_t ny = m_grid ? m_grid->nodeCountY() : 1;
    // The limit is that of the axis that stands still: ny when the walk goes along x. With nx =
    // 100, an inline at ix = 250 is clamped to 99.
    const int32_t fixedCount = alongX ? ny : nx;
    fixed = std::clamp(fixed, 0, std::max(0, fixedCount - 1));
    const int32_t n = alongX ? nx : ny;
    std::vector<float> values(static_cast<size_t>(samples), 0.0f);
    for (int32_t k = 0; k < n; ++k) {
        const int32_t ix = alongX ? k : fixed;
        const int32_t iy = alongX ? fixed : k;
        const std::shared_ptr<Trace> t = g->newTrace();
        t->m_startTime = m_time0;
        t->m_sampleInterval = m_digi;
        t->m_timeShift = 0.0f;
        // The buffer is shared by the traces of the loop, so it is cleared first; otherwise an
        // invalid node would repeat the samples of the one before.
        std::fill(values.begin(), values.end(), 0.0f);
        double foldValue = 0.0;
        // The mask's own lengths are tested as well, so a grid larger than the mask yields zero
        // traces instead of a read outside it.
        if (ix < m_validMask->length1 && iy < m_validMask->length2 && m_validMask->m_data[ix][iy]) {
            foldValue = fold->get(ix, iy);
            // The gather is as long as m_sampleCount says, whatever the volume holds. With 200
            // samples asked and 150 stored, the last 50 are zero, and samples beyond 200 are not
            // shown.
            for (int32_t s = 0; s < samples; ++s)
                values[static_cast<size_t>(s)] = s < vol->length3() ? vol->value(ix, iy, s) : 0.0f;
        }
        t->setSamples(samples, values.data(), true);
        t->setHeader(hX, m_grid ? m_grid->nodeX(ix, iy) : 0.0);
        t->setHeader(hY, m_grid ? m_grid->nodeY(ix, iy) : 0.0);
        t->setHeader(hFold, foldValue);
        t->setHeaderInt(hInline, ix);
        t->setHeaderInt(hCrossline, iy);
    }
    return g;
}

Stack_Old::~Stack_Old() = default;

std::vector<std::string> Stack_Old::volume_names() const
{
    std::vector<std::string> names;
    for (const auto& entry : m_volumes) names.push_back(entry.first);
    return names;
}

// Answers false and leaves the velocity and the array as they were, so a caller must test the
// result before using them. The two cross sections below do the same.
bool Stack_Old::vertical_profile(const std::string&, double, double, double, double&,
                                 const std::shared_ptr<Array_Double_1D>&)
{
    return false;
}

bool Stack_Old::vertical_cross_section_depth(double, double, double, double, double, double,
                                             const std::shared_ptr<Array_Float_2D>&,
                                             const std::shared_ptr<Array_Float_1D>&,
                                             const std::shared_ptr<Array_Bool_1D>&)
{
    return false;
}

bool Stack_Old::vertical_cross_section_elevation(double, double, double, double, double, double, double,
                                                 const std::shared_ptr<Array_Float_2D>&,
                                                 const std::shared_ptr<Array_Bool_2D>&,
                                                 const std::shared_ptr<Array_Float_1D>&,
                                                 const std::shared_ptr<Array_Bool_1D>&,
                                                 const std::shared_ptr<Array_Double_1D>&)
{
    return false;
}

int64_t Stack_Old::memory_size() const { return 0; }

}  // namespace Tarnwick
