/*
 * Keeps named 3D volumes of traces on one inline/crossline grid and moves them between files,
 * SEG-Y input and section gathers. An object starts either from a file, through load, options_read
 * and grid_load in that order, or from a grid and a sampling, after which set_trace fills it as
 * create_from_segy does. Saving writes options, grid and volumes into one record and the grid
 * again into a file beside it; when that second copy can be read, it replaces the first at the
 * next opening. Cell indexes are line numbers minus the grid's minimum, which ties layers and
 * volumes to the grid they were made on.
 */
#include "data/Seismic/simplevolume.h"

#include "data/Gather/gather.h"
#include "data/Gather/picker.h"
#include "data/Seismic/partial3d.h"
#include "data/Seismic/partial3d_short.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/crosscorrelation.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/fft_1d.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {
const char* kSource = "data/Seismic/simplevolume";

// The grid constructor stores the sampling under these keys and options_read looks it up again.
// With a renamed key, files saved earlier would fall back to the defaults below without any
// report.
constexpr const char* kKeySampleCount = "m_sampleCount";
constexpr const char* kKeyTopCoord = "m_topCoord";
constexpr const char* kKeySampleInterval = "m_sampleInterval";
// The defaults serve for an absent key as well as for a value that options_read rejects, so they
// must pass the checks made there themselves.
constexpr int32_t kDefaultSampleCount = 10;
constexpr double kDefaultTopCoord = 3000.0;
constexpr double kDefaultSampleInterval = 3000.0;
// The smallest bytes a volume entry can take: the name record's 8 bytes and
// a volume record's opening.
constexpr uint64_t kMinEntryBytes = 16;
constexpr int32_t kSpectrumArrayLength = 64;
}  // namespace

// ---- construction ---------------------------------------------------------------

void SimpleVolume::init_members()
{
    m_picker = std::make_shared<Picker>();
    m_fft = std::make_shared<FFT_1D>();
    m_xcorr = std::make_shared<CrossCorrelation>();
    m_spectrumSum = std::make_shared<Array_Float_1D>(kSpectrumArrayLength);
    m_spectrum = std::make_shared<Array_Float_1D>(kSpectrumArrayLength);
    m_spectrumDb = std::make_shared<Array_Float_1D>(kSpectrumArrayLength);
    m_spectrumInput = std::make_shared<Array_Float_1D>(kSpectrumArrayLength);
}

// The order of the steps matters. The empty store and grid come first so that both exist when
// there is no file; load replaces them from the volume file; options_read then copies the sampling
// out of whichever store is in place; grid_load comes last so that the separate grid file
// overrides the grid just loaded.
SimpleVolume::SimpleVolume(const RootPath& file)
{
    init_members();
    m_creatingNewVolume = false;
    m_options = std::make_shared<DataStore>();
    m_grid = std::make_shared<Grid3D>();
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // A missing or empty file defines nothing; it is no fault.
    if (fs.file_exists(file) && fs.file_size(file) > 0) {
        bool ok = false;
        const auto buffer = fs.buffer_read_file(file, &ok);
        if (ok) load(buffer);
        else VELMORA_REPORT("cannot read " + file.text());
    }
    options_read();
    grid_load(file);
    valid_layers_init();
}

// The sampling is kept twice: in the members that the methods work with and in the options store
// that serialize writes. Changing one without the other would make a saved volume come back with a
// different sampling. A null grid is replaced by a new one, so later code can use m_grid without a
// test.
SimpleVolume::SimpleVolume(const std::shared_ptr<Grid3D>& grid, double topCoord, int32_t sampleCount,
                           double sampleInterval)
{
    init_members();
    m_creatingNewVolume = true;
    m_grid = grid ? grid : std::make_shared<Grid3D>();
    m_options = std::make_shared<DataStore>();
    m_options->value_set_int(kKeySampleCount, sampleCount);
    m_options->value_set_double(kKeyTopCoord, topCoord);
    m_options->value_set_double(kKeySampleInterval, sampleInterval);
    m_topCoord = topCoord;
    m_sampleCount = sampleCount;
    m_sampleInterval = sampleInterval;
    valid_layers_init();
}

SimpleVolume::~SimpleVolume() = default;

// True only when the attribute is tied to a mask name and the grid holds an array under that name.
// An entry in m_validLayers alone is not enough, since valid_layers_init fills in names whether or
// not the grid has such layers.
bool SimpleVolume::hasMask(const std::string& attribute) const
{
    const auto entry = m_validLayers.find(attribute);
    if (entry == m_validLayers.end() || entry->second.empty() || !m_grid) return false;
    const auto mask = m_grid->m_mapArrayBool2D.find(entry->second);
    return mask != m_grid->m_mapArrayBool2D.end() && mask->second != nullptr;
}

void SimpleVolume::options_read()
{
    DataStore& o = *m_options;
    m_sampleCount = o.value_get_int(kKeySampleCount, kDefaultSampleCount);
    m_topCoord = o.value_get_double(kKeyTopCoord, kDefaultTopCoord);
    m_sampleInterval = o.value_get_double(kKeySampleInterval, kDefaultSampleInterval);
    // Every sample position is a division by the interval and every trace
    // buffer has the sample count: neither may come from a file unchecked.
    if (m_sampleCount < 1 || m_sampleCount > Partial3D_Base::kMaxSamples) {
        VELMORA_REPORT("bad sample count " + std::to_string(m_sampleCount));
        m_sampleCount = kDefaultSampleCount;
    }
    if (!std::isfinite(m_topCoord)) {
        VELMORA_REPORT("bad top");
        m_topCoord = kDefaultTopCoord;
    }
    // The finite test is needed beside the sign test, because NaN <= 0.0 is false and would let
    // NaN through.
    if (!std::isfinite(m_sampleInterval) || m_sampleInterval <= 0.0) {
        VELMORA_REPORT("bad sample interval");
        m_sampleInterval = kDefaultSampleInterval;
    }
}

// Reads the fields in exactly the order in which serialize puts them: magic, version, kind,
// options, grid, count, then name and record for each volume. Nothing marks where a field starts,
// so a change here needs the same change there and a new version number. With a wrong magic or
// version the current options and grid stay as they were, but the volumes are already cleared.
void SimpleVolume::load(const std::shared_ptr<Buffer>& buffer)
{
    m_volumes.clear();
    if (!buffer) return;
    Buffer& b = *buffer;
    // The record is read with swapping off; the caller's setting is put back at the end, on the
    // error branches too.
    const bool swap = b.m_swap;
    b.m_swap = false;
    b.m_position = 0;
    const int32_t magic = b.getInt32();
    const int32_t version = b.getInt32();
    const int32_t kind = b.getInt32();
    if (magic != kMagic) {
        VELMORA_REPORT("bad magic");
    } else if (version != kVersion) {
        VELMORA_REPORT("bad version");
    } else {
        bool optionsOk = false;
        m_options = std::make_shared<DataStore>(buffer, true, &optionsOk);
        m_grid = std::make_shared<Grid3D>();
        m_grid->load(buffer);
        // The count is compared with what the buffer can still hold before the loop trusts it:
        // with 160 bytes left at most 160 / 16 = 10 entries are possible, so a count of 11 is
        // refused.
        const int32_t count = b.getInt32();
        if (!optionsOk || !m_grid->m_valid) {
            // What follows a record that could not be read is not a volume.
            VELMORA_REPORT("bad record");
        } else if (kind != kKindShort && kind != kKindFloat) {
            VELMORA_REPORT("bad kind " + std::to_string(kind));
        } else if (count < 0 || static_cast<uint64_t>(count) > b.remaining() / kMinEntryBytes) {
            VELMORA_REPORT("bad count " + std::to_string(count));
        } else {
            for (int32_t k = 0; k < count; ++k) {
                const std::string name = b.getStdString();
                std::shared_ptr<Partial3D_Base> v;
                bool ok = false;
                if (kind == kKindShort) {
                    auto s = std::make_shared<Partial3D_Short>(buffer);
                    ok = s->record_ok();
                    v = s;
                } else {
                    auto f = std::make_shared<Partial3D_Float>(buffer);
                    ok = f->record_ok();
                    v = f;
                }
                if (!ok) {
                    VELMORA_REPORT("bad volume record " + name);
                    // The end of a broken record is unknown, so the next name cannot be found.
                    // Volumes read before it are kept.
                    break;
                }
                // If a name occurs twice, the later record replaces the earlier one.
                m_volumes[name] = v;
            }
        }
    }
    b.m_swap = swap;
}

std::shared_ptr<Buffer> SimpleVolume::serialize()
{
    // A file carries one kind for all its volumes: float as soon as one
    // volume is float, so that no float volume loses its precision and no
    // record is read as the other kind.
    bool anyFloat = false;
    for (const auto& kv : m_volumes)
        if (std::dynamic_pointer_cast<Partial3D_Float>(kv.second)) anyFloat = true;
    const int32_t kind = anyFloat ? kKindFloat : kKindShort;

    auto buffer = std::make_shared<Buffer>(100000);
    Buffer& b = *buffer;
    const bool swap = b.m_swap;
    b.m_swap = false;
    b.putInt32(kMagic);
    b.putInt32(kVersion);
    b.putInt32(kind);
    m_options->serialize(buffer);
    m_grid->save(buffer);
    // Null entries are left out of the count just as the loop below skips them; otherwise load
    // would look for more records than were written.
    int32_t count = 0;
    for (const auto& kv : m_volumes) count += kv.second ? 1 : 0;
    b.putInt32(count);
    for (const auto& [name, v] : m_volumes) {
        if (!v) continue;
        b.putStdString(name);
        const bool isFloat = std::dynamic_pointer_cast<Partial3D_Float>(v) != nullptr;
        const bool isShort = std::dynamic_pointer_cast<Partial3D_Short>(v) != nullptr;
        // The stored kind is the only clue load has to the record type, so a volume of another
        // type is converted to it first. With one float and one short volume the kind is float,
        // and the short one is written through a temporary float copy. The volumes in memory keep
        // their types.
        if (kind == kKindFloat && !isFloat) {
            auto converted = Partial3D_Float::create(v->length1(), v->length2(), v->length3());
            converted->copy_traces_from(v);
            converted->serialize(buffer);
        } else if (kind == kKindShort && !isShort) {
            // Another volume kind (int32): its traces as 16-bit.
            auto converted = std::make_shared<Partial3D_Short>(v->length1(), v->length2(), v->length3());
            // One trace buffer serves all cells. Only cells that have a trace are copied, so empty
            // cells stay empty in the converted volume.
            std::vector<float> t(static_cast<size_t>(v->length3()));
            for (int32_t i = 0; i < v->length1(); ++i)
                for (int32_t j = 0; j < v->length2(); ++j)
                    if (v->has_trace(i, j) && v->get_trace(i, j, t.data())) converted->set_trace(i, j, t.data());
            converted->serialize(buffer);
        } else {
            v->serialize(buffer);
        }
    }
    b.m_swap = swap;
    return buffer;
}

// From here on the object no longer counts as a new volume, even if writing fails, and later
// set_trace calls report that. grid_save stands first in the final condition so that the grid file
// is attempted also when the volume file could not be saved.
bool SimpleVolume::save(const RootPath& path)
{
    const auto buffer = serialize();
    m_creatingNewVolume = false;
    const bool saved = VelmoraFileSystem::instance().buffer_save_file(path, buffer, true);
    if (!saved) VELMORA_REPORT("cannot save " + path.text());
    return grid_save(path) && saved;
}

// Writes the same grid that serialize puts into the volume file, under the volume's path with
// kGridSuffix added. grid_load prefers this copy, so a change to layers alone can be saved without
// writing the volumes again.
bool SimpleVolume::grid_save(const RootPath& path)
{
    auto buffer = std::make_shared<Buffer>(10000);
    buffer->m_swap = false;
    m_grid->save(buffer);
    const RootPath gridPath = path.suffixed(kGridSuffix);
    const bool saved = VelmoraFileSystem::instance().buffer_save_file(gridPath, buffer, true);
    if (!saved) VELMORA_REPORT("cannot save " + gridPath.text());
    return saved;
}

// Without a grid file the grid from the volume file stays in use. The file is read into a separate
// object and takes the place of m_grid only once it has proved valid.
void SimpleVolume::grid_load(const RootPath& path)
{
    const RootPath gridPath = path.suffixed(kGridSuffix);
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    if (!fs.file_exists(gridPath)) return;
    bool ok = false;
    const auto buffer = fs.buffer_read_file(gridPath, &ok);
    if (!ok) {
        VELMORA_REPORT("cannot read " + gridPath.text());
        return;
    }
    buffer->m_swap = false;
    buffer->m_position = 0;
    auto grid = std::make_shared<Grid3D>();
    grid->load(buffer);
    // A grid file that cannot be read whole would take the volume file's
    // grid, and every layer in it, with it.
    if (!grid->m_valid) {
        VELMORA_REPORT("bad grid file " + gridPath.text());
        return;
    }
    m_grid = grid;
}

// Ties each value layer to the layer that tells where it holds data. Layers of one number share a
// mask: Velocity_3_RMS, Velocity_3_Eta and Velocity_3_Xcorr all lead to Velocity_3_Valid. Only
// numbers 1 to 10 get an entry, so hasMask is false for Pick_11_Value until one is added.
void SimpleVolume::valid_layers_init()
{
    m_validLayers.clear();
    for (int32_t n = 1; n <= 10; ++n) {
        m_validLayers[pick_name_value(n)] = pick_name_valid(n);
        m_validLayers[pick_name_amplitude(n)] = pick_name_valid(n);
        m_validLayers[velocity_name_rms(n)] = velocity_name_valid(n);
        m_validLayers[velocity_name_eta(n)] = velocity_name_valid(n);
        m_validLayers[velocity_name_xcorr(n)] = velocity_name_valid(n);
    }
}

// ---- named volumes and traces -----------------------------------------------------

std::shared_ptr<Partial3D_Base> SimpleVolume::volume(const std::string& name)
{
    // Held from the lookup to the end of the fill, so two threads asking for the same new name
    // cannot both create it.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto valid = m_grid->array_bool(Hdr::Valid, false);
    if (valid->length1 != m_grid->inlineCount()) VELMORA_REPORT("bad len");
    if (valid->length2 != m_grid->crosslineCount()) VELMORA_REPORT("bad len");
    // Asking for an unknown name creates a volume of 16-bit traces, so a misspelled name yields a
    // new volume and not null. A reference into the map is taken so that the new volume is stored
    // under its name by the assignment below.
    auto& v = m_volumes[name];
    if (!v) {
        auto s = std::make_shared<Partial3D_Short>(m_grid->inlineCount(), m_grid->crosslineCount(), m_sampleCount);
        // Cells already marked valid get a trace of zeros, so has_trace is true for them in the
        // new volume; other cells stay without a trace.
        const std::vector<float> zero(static_cast<size_t>(s->length3()), 0.0f);
        for (int32_t i = 0; i < valid->length1; ++i)
            for (int32_t j = 0; j < valid->length2; ++j)
                if (valid->get(i, j) && s->inside(i, j)) s->set_trace(i, j, zero.data());
        v = s;
    }
    return v;
}

// Takes line numbers, not indexes: with a smallest inline of 100, inline 103 goes to index 3.
// Besides storing the samples it marks the cell in the grid's valid layer, which volumes created
// later use to decide where to put zero traces.
void SimpleVolume::set_trace(int32_t inlineNumber, int32_t crosslineNumber,
                             const std::shared_ptr<Array_Float_1D>& samples, const std::string& name)
{
    if (!samples) {
        VELMORA_REPORT("Bad array");
        return;
    }
    // This is only reported; the trace is still stored.
    if (!m_creatingNewVolume) VELMORA_REPORT("m_creatingNewVolume false");
    // A longer array is reported and used, a shorter one is dropped because it cannot fill a
    // trace. With 500 samples per trace, 501 goes on and 499 returns here.
    if (samples->length != static_cast<uint64_t>(m_sampleCount)) {
        VELMORA_REPORT("Bad len");
        if (samples->length < static_cast<uint64_t>(m_sampleCount)) return;
    }
    const auto valid = m_grid->array_bool(Hdr::Valid, false);
    // Fetched before the cell is marked below. A volume created by this call therefore gets zero
    // traces only for cells marked earlier, while this cell receives its real samples directly.
    const auto v = volume(name);
    const int32_t i = inlineNumber - m_grid->minInline();
    const int32_t j = crosslineNumber - m_grid->minCrossline();
    if (i < 0 || i >= m_grid->inlineCount()) {
        VELMORA_REPORT("Bad inline");
        return;
    }
    if (j < 0 || j >= m_grid->crosslineCount()) {
        VELMORA_REPORT("Bad xline");
        return;
    }
    valid->set(i, j, true);
    // A volume read from a file brings its own trace length, which may differ from m_sampleCount,
    // so the array is measured against the volume once more.
    if (v->inside(i, j) && samples->length >= static_cast<uint64_t>(v->length3())) v->set_trace(i, j, samples->m_data);
}

// The index test must precede the volume's own has_trace, so that callers may pass any index and a
// null volume.
bool SimpleVolume::has_trace(const std::shared_ptr<Partial3D_Base>& volume, int32_t i, int32_t j)
{
    return volume && volume->inside(i, j) && volume->has_trace(i, j);
}

// Delivers exactly `count` samples when the cell has a trace: a shorter trace is filled up with
// zeros, a longer one is cut. When there is no trace, `out` keeps its former content, so callers
// must look at the result.
bool SimpleVolume::trace_samples(const std::shared_ptr<Partial3D_Base>& volume, int32_t i, int32_t j,
                                 std::vector<float>& out, int32_t count) const
{
    if (!has_trace(volume, i, j)) return false;
    // get_trace fills a whole trace whatever `count` is, so the buffer needs room for the longer
    // of the two. For 10 samples from a volume of 400 it holds 400 values and is then cut to 10.
    out.assign(static_cast<size_t>(std::max(count, volume->length3())), 0.0f);
    const bool got = volume->get_trace(i, j, out.data());
    out.resize(static_cast<size_t>(std::max(count, 0)));
    return got;
}

// Copies the samples first .. first + count - 1, where the window may reach beyond either end of
// the trace; positions outside it are zero. `out` is zeroed before the trace is looked up, so it
// is defined even when the result is false, except for a count of zero or less, which leaves it
// alone.
bool SimpleVolume::window_samples(const std::shared_ptr<Partial3D_Base>& volume, int32_t i, int32_t j,
                                  int64_t first, int32_t count, float* out)
{
    if (count <= 0) return false;
    std::fill(out, out + count, 0.0f);
    if (!has_trace(volume, i, j)) return false;
    std::lock_guard<std::recursive_mutex> lock(volume->mutex());
    // Clips the window to the trace. With first = -2, count = 5 and 100 samples, a is 0 and b is
    // 3, so out[2] to out[4] get samples 0 to 2 and out[0] and out[1] stay zero. A window wholly
    // outside leaves a >= b: nothing is copied and the result is still true.
    const int64_t a = std::max<int64_t>(first, 0);
    const int64_t b = std::min<int64_t>(first + count, volume->length3());
    // For 16-bit volumes only the samples in the window are decoded, straight from the stored
    // numbers: 100 with scale 0.5 and offset 3 gives 53. Other kinds go through a temporary copy
    // of the whole trace.
    if (const auto* s = dynamic_cast<const Partial3D_Short*>(volume.get())) {
        const int16_t* q = s->quanta(i, j);
        if (!q) return false;
        const float scale = s->scale(i, j);
        const float offset = s->offset(i, j);
        for (int64_t k = a; k < b; ++k) out[k - first] = static_cast<float>(q[k]) * scale + offset;
        return true;
    }
    std::vector<float> t(static_cast<size_t>(volume->length3()));
    if (!volume->get_trace(i, j, t.data())) return false;
    for (int64_t k = a; k < b; ++k) out[k - first] = t[static_cast<size_t>(k)];
    return true;
}

// ---- the SEG-Y import ------------------------------------------------------------------

namespace {

// An accepted trace waiting for the grid: its cell index is unknown until all traces have been
// read. The position stays here after the samples are released, for the comparison with the grid
// at the end.
struct ImportedTrace {
    std::vector<float> samples;
    double x = 0.0;
    double y = 0.0;
    float largest = 0.0f;
};

}  // namespace

// Works in two passes. The first reads the file, keeps the usable traces by line number and adds
// their cells to the grid; the second, once the grid's extent is known, moves them into a volume
// named Hdr::Data. Null is returned for an unusable file, a dictionary lacking one of the four
// headers, or a grid with too many bins.
std::shared_ptr<SimpleVolume> SimpleVolume::create_from_segy(const RootPath& segyPath, const RootPath& dictionaryPath)
{
    auto segy = std::make_shared<Segy>();
    segy->setFileName(segyPath);
    if (!segy->valid() || !segy->path().valid()) return nullptr;
    auto dictionary = std::make_shared<SegyDictionary>();
    dictionary->readFile(dictionaryPath);
    if (!dictionary->exists(Hdr::Trace, Hdr::Inline) || !dictionary->exists(Hdr::Trace, Hdr::Crossline) ||
        !dictionary->exists(Hdr::Trace, Hdr::CdpX) || !dictionary->exists(Hdr::Trace, Hdr::CdpY))
        return nullptr;

    auto grid = std::make_shared<Grid3D>();
    std::map<std::pair<int32_t, int32_t>, ImportedTrace> accepted;
    int64_t tracesRead = 0;
    int64_t rejected = 0;
    int32_t reportedConstant = 0;
    auto gather = std::make_shared<Gather>();
    // Each read asks for a full block, also at the end of the file, so the loop below goes by the
    // number returned. A block that yields nothing adds no traces and the import goes on with the
    // next.
    for (int64_t start = 0; start < segy->traceCount(); start += kSegyBlockTraces) {
        const int32_t n = segy->readGather(gather, dictionary, true, true, start, kSegyBlockTraces);
        int32_t hInline, hCrossline, hX, hY;
        {
            std::lock_guard<std::recursive_mutex> lock(gather->m_mutex);
            hInline = gather->headerIndexAdd(Hdr::Trace, Hdr::Inline, 1);
            hCrossline = gather->headerIndexAdd(Hdr::Trace, Hdr::Crossline, 1);
            hX = gather->headerIndexAdd(Hdr::Trace, Hdr::CdpX, 6);
            hY = gather->headerIndexAdd(Hdr::Trace, Hdr::CdpY, 6);
        }
        for (int32_t t = 0; t < n; ++t) {
            Trace& trace = *gather->getTrace(t, false);
            const auto samples = trace.getSamples();
            const uint64_t count = samples->length;
            const float* s = samples->m_data;
            float lo = count ? s[0] : 0.0f;
            float hi = lo;
            int32_t k = 0;
            double summag = 0.0;
            for (uint64_t j = 1; j < count; ++j) {
                lo = std::min(lo, s[j]);
                hi = std::max(hi, s[j]);
                // Counts sign changes between neighbouring samples: 1, -2, 3, -1, 2 has four. A
                // sample that is exactly zero makes the product zero, so 1, 0, -1 counts none.
                if (s[j] * s[j - 1] < 0.0f) ++k;
                summag += std::fabs(s[j]);
            }
            if (k < 3 && reportedConstant < 100) {
                ++reportedConstant;
                std::cout << "SimpleVolume::create_from_segy " << " num_zero_crossings " << k << " num_bad_const "
                          << reportedConstant << " summag " << summag << " traceIndex " << start + t << std::endl;
            }
            const int32_t inl = trace.getHeaderInt(hInline);
            const int32_t xl = trace.getHeaderInt(hCrossline);
            const double x = trace.getHeader(hX);
            const double y = trace.getHeader(hY);
            // The largest absolute value of the trace: a range of -5 to 3 gives 5.
            const float largest = std::max(-lo, hi);
            // All four conditions must hold, which drops dead or nearly constant traces and those
            // without a real position. They never reach the grid, so their line numbers cannot
            // widen it.
            if (k > 3 && x > 100.0 && y > 100.0 && largest > 1e-5f) {
                // Two accepted traces with the same inline and crossline share one entry: the
                // later one replaces samples, position and amplitude, while add_cell is called for
                // both.
                ImportedTrace& a = accepted[{inl, xl}];
                a.samples.assign(s, s + count);
                a.x = x;
                a.y = y;
                a.largest = largest;
                grid->add_cell(inl, xl, 0.0, 0.0, x, y, 0, 0);
            } else {
                ++rejected;
            }
        }
        tracesRead += std::max(n, 0);
        std::cout << "SimpleVolume::create_from_segy tracesRead " << tracesRead << std::endl;
        std::cout << "SimpleVolume::create_from_segy numzero " << rejected << std::endl;
    }

    // Has to follow the last add_cell and precede the volume, whose size and cell indexes come
    // from the finished grid.
    grid->fold_from_segy();
    // A few traces with stray line numbers must not ask for gigabytes of
    // empty cells.
    if (grid->tooManyBins()) {
        std::cout << "SimpleVolume::create_from_segy " << grid->m_message << std::endl;
        return nullptr;
    }
    auto result = std::make_shared<SimpleVolume>(grid, 0.0, segy->samplesPerTrace(), segy->sampleInterval());
    const auto amplitude = grid->array_float(Hdr::Amplitude, 0.0f);
    const auto valid = grid->array_bool(Hdr::Valid, false);
    for (auto& [key, a] : accepted) {
        auto samples = std::make_shared<Array_Float_1D>(a.samples.size());
        samples->set_data(a.samples.size(), a.samples.data(), true);
        // Swapping with an empty vector gives the memory back at once, where clear() would keep it
        // reserved. The map thus shrinks while the volume grows, and the samples are not all held
        // twice.
        std::vector<float>().swap(a.samples);
        result->set_trace(key.first, key.second, samples, Hdr::Data);
        const int32_t i = key.first - grid->minInline();
        const int32_t j = key.second - grid->minCrossline();
        if (i >= 0 && i < grid->inlineCount() && j >= 0 && j < grid->crosslineCount()) {
            amplitude->set(i, j, a.largest);
            valid->set(i, j, true);
        }
    }
    double maxError = 0.0;
    int64_t numError = 0;
    for (const auto& [key, a] : accepted) {
        // Distance between the position read from the trace and the one the grid gives for its
        // lines. It is only printed, no trace is dropped for it; offsets of 30 and 40 give 50,
        // which is not yet counted as an error.
        const double d = std::hypot(a.x - grid->cdpX(key.first, key.second), a.y - grid->cdpY(key.first, key.second));
        maxError = std::max(maxError, d);
        if (d > 50.0) ++numError;
    }
    std::cout << "SimpleVolume::create_from_segy  maxError " << maxError << std::endl;
    std::cout << "SimpleVolume::create_from_segy  numError " << numError << std::endl;
    return result;
}

// ---- sections --------------------------------------------------------------------------

std::shared_ptr<Gather> SimpleVolume::gather_inline(int32_t inlineNumber)
{
    // An inline outside the grid gives an empty gather, not null. Otherwise the section has one
    // trace for each crossline in rising order, gaps included, so trace k belongs to crossline
    // minCrossline + k. Where m_currentVolume is null or has no trace, TraceValid stays 0 and no
    // samples are set.
    if (inlineNumber < m_grid->minInline() || inlineNumber > m_grid->maxInline()) return std::make_shared<Gather>();
    auto gather = Gather::create(nullptr, nullptr, 0.0f, static_cast<float>(m_sampleInterval), m_sampleCount);
    const int32_t hInline = gather->headerIndexAdd(Hdr::Trace, Hdr::Inline, 1);
    const int32_t hCrossline = gather->headerIndexAdd(Hdr::Trace, Hdr::Crossline, 1);
    const int32_t hValid = gather->headerIndexAdd(Hdr::Trace, Hdr::TraceValid, 1);
    const int32_t i = inlineNumber - m_grid->minInline();
    std::vector<float> samples;
    for (int32_t c = m_grid->minCrossline(); c <= m_grid->maxCrossline(); ++c) {
        const auto trace = gather->newTrace();
        gather->registerTraceKey(trace, inlineNumber, c);
        trace->setHeaderInt(hInline, inlineNumber);
        trace->setHeaderInt(hCrossline, c);
        trace->setHeaderInt(hValid, 0);
        if (trace_samples(m_currentVolume, i, c - m_grid->minCrossline(), samples, m_sampleCount)) {
            trace->setHeaderInt(hValid, 1);
            trace->setSamples(m_sampleCount, samples.data(), true);
        }
    }
    return gather;
}

// Built like gather_inline with the roles exchanged: the crossline index is fixed and trace k
// belongs to inline minInline + k.
std::shared_ptr<Gather> SimpleVolume::gather_crossline(int32_t crosslineNumber)
{
    if (crosslineNumber < m_grid->minCrossline() || crosslineNumber > m_grid->maxCrossline())
        return std::make_shared<Gather>();
    auto gather = Gather::create(nullptr, nullptr, 0.0f, static_cast<float>(m_sampleInterval), m_sampleCount);
    const int32_t hInline = gather->headerIndexAdd(Hdr::Trace, Hdr::Inline, 1);
    const int32_t hCrossline = gather->headerIndexAdd(Hdr::Trace, Hdr::Crossline, 1);
    const int32_t hValid = gather->headerIndexAdd(Hdr::Trace, Hdr::TraceValid, 1);
    const int32_t j = crosslineNumber - m_grid->minCrossline();
    std::vector<float> samples;
    for (int32_t l = m_grid->minInline(); l <= m_grid->maxInline(); ++l) {
        const auto trace = gather->newTrace();
        gather->registerTraceKey(trace, l, crosslineNumber);
        trace->setHeaderInt(hInline, l);
        trace->setHeaderInt(hCrossline, crosslineNumber);
        trace->setHeaderInt(hValid, 0);
        if (trace_samples(m_currentVolume, l - m_grid->minInline(), j, samples, m_sampleCount)) {
            trace->setHeaderInt(hValid, 1);
            trace->setSamples(m_sampleCount, samples.data(), true);
        }
    }
    return gather;
}

// Copies a float layer of the grid into a trace header of the same name, finding the cell by the
// line numbers in the trace headers. If the layer or either line header is missing, the gather is
// left unchanged, so callers cannot count on the header being there.
void SimpleVolume::layer_to_header(const std::shared_ptr<Gather>& gather, const std::string& layer)
{
    if (!gather) return;
    const auto it = m_grid->m_mapArrayFloat2D.find(layer);
    if (it == m_grid->m_mapArrayFloat2D.end() || !it->second) return;
    if (!gather->headerExists(Hdr::Trace, Hdr::Inline) || !gather->headerExists(Hdr::Trace, Hdr::Crossline)) return;
    Array_Float_2D& values = *it->second;
    const int32_t hInline = gather->headerIndex(Hdr::Trace, Hdr::Inline);
    const int32_t hCrossline = gather->headerIndex(Hdr::Trace, Hdr::Crossline);
    const int32_t hLayer = gather->headerIndexAdd(Hdr::Trace, layer, 6);
    const int32_t n = gather->traceCount();
    for (int32_t t = 0; t < n; ++t) {
        Trace& trace = *gather->getTrace(t, false);
        // Set first, so a trace outside the grid or the layer carries -9999 and not a value left
        // from an earlier call.
        trace.setHeader(hLayer, -9999.0);
        const int32_t i = trace.getHeaderInt(hInline) - m_grid->minInline();
        const int32_t j = trace.getHeaderInt(hCrossline) - m_grid->minCrossline();
        // The layer's own lengths are tested as well as the grid's, because the value is read
        // directly from its rows.
        if (i >= 0 && i < m_grid->inlineCount() && j >= 0 && j < m_grid->crosslineCount() && i < values.length1 &&
            j < values.length2)
            trace.setHeader(hLayer, values.m_data[i][j]);
    }
}

// ---- layer names -----------------------------------------------------------------------

std::string SimpleVolume::pick_name_value(int32_t n) { return "Pick_" + std::to_string(n) + "_Value"; }
std::string SimpleVolume::pick_name_amplitude(int32_t n) { return "Pick_" + std::to_string(n) + "_Amplitude"; }
std::string SimpleVolume::pick_name_valid(int32_t n) { return "Pick_" + std::to_string(n) + "_Valid"; }
std::string SimpleVolume::velocity_name_rms(int32_t n) { return "Velocity_" + std::to_string(n) + "_RMS"; }
std::string SimpleVolume::velocity_name_eta(int32_t n) { return "Velocity_" + std::to_string(n) + "_Eta"; }
std::string SimpleVolume::velocity_name_xcorr(int32_t n) { return "Velocity_" + std::to_string(n) + "_Xcorr"; }
std::string SimpleVolume::velocity_name_valid(int32_t n) { return "Velocity_" + std::to_string(n) + "_Valid"; }
// valid_layers_init makes no entry for the _FINAL names, so they have no mask of their own through
// hasMask.
std::string SimpleVolume::velocity_name_rms_final(int32_t n)
{
    return "Velocity_" + std::to_string(n) + "_RMS_FINAL";
}
std::string SimpleVolume::velocity_name_eta_final(int32_t n)
{
    return "Velocity_" + std::to_string(n) + "_Eta_FINAL";
}
std::string SimpleVolume::velocity_name_xcorr_final(int32_t n)
{
    return "Velocity_" + std::to_string(n) + "_Xcorr_FINAL";
}

// Both ends are included: 2 and 4 give Horizon_2, Horizon_3 and Horizon_4. If first is above last,
// the list is empty.
std::vector<std::string> SimpleVolume::horizon_names(int32_t first, int32_t last)
{
    std::vector<std::string> names;
    for (int32_t n = first; n <= last; ++n) names.push_back("Horizon_" + std::to_string(n));
    return names;
}

// Takes its names from pick_name_value, so they match the keys in m_validLayers; the range
// includes both ends.
std::vector<std::string> SimpleVolume::pick_value_names(int32_t first, int32_t last)
{
    std::vector<std::string> names;
    for (int32_t n = first; n <= last; ++n) names.push_back(pick_name_value(n));
    return names;
}

}  // namespace Tarnwick
