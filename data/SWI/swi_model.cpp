/*
 * Opens a stored surface-wave model and keeps its supergathers, picks, taper zones and inversion
 * results together, with one supergather active at a time. The constructor reads the description,
 * then the lookup, and derives the offset flags, the shared frequency grid, the tapers and the
 * picks from them, so its order matters. Selection routines search the lookup in memory and
 * normally end in activate, which loads one supergather from disk, makes sure it has a pick list
 * and a taper zone, rebuilds the guide curves and signals the displays. Throughout, -9999 stands
 * for no supergather. Loads report damage and keep what could be read, while saves rewrite a whole
 * file from the maps.
 */
#include "data/SWI/swi_model.h"

#include "data/Gather/gather.h"
#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_inversion.h"
#include "data/SWI/swi_settings.h"
#include "data/SWI/swi_weq_data.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/buffer.h"
#include "data/Shared/buildclaim.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/fft_1d.h"
#include "data/Shared/hdr.h"
#include "data/Shared/line.h"
#include "data/Shared/polygon.h"
#include "data/Shared/rootpath.h"
#include "data/Shared/storedkind.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

namespace Tarnwick {

namespace {

const char* kSource = "data/SWI/swi_model";
const char* kRecordSource = "data/SWI/swi_analysis";

// One version number serves the taper file, each record inside it and the picks file, so changing
// it makes all of these unreadable to the loaders below.
constexpr int32_t kFileVersion = 1000;
// int32 1000, int64 id, four doubles.
constexpr uint64_t kTaperRecordBytes = 44;
// int64 id and int32 count of an empty pick list.
constexpr uint64_t kPickListMinimumBytes = 12;

double squared(double a) { return a * a; }

// The model's description reads as one whole record, kept for the model.
std::string descriptionRule(const OpenedKind& kind, const std::string& name, uint64_t size,
                            const std::shared_ptr<Buffer>& bytes)
{
    return StoredKind::record_kept(kind, name, size, bytes, "is not a whole record");
}

// The lookup of the supergathers: a count, then that many whole records and
// nothing after them.
std::string lookupRule(const OpenedKind&, const std::string&, uint64_t size, const std::shared_ptr<Buffer>& bytes)
{
    // The size is tested before the first read because the count itself takes 4 bytes.
    if (size < 4 || !bytes) return "holds " + std::to_string(size) + " bytes, less than its count";
    const std::shared_ptr<Buffer>& view = bytes;
    bytes->m_position = 0;
    const int32_t count = bytes->getInt32();
    std::string why;
    // Dividing the size by the record length bounds the count without a multiplication that could
    // overflow, and it also bounds the loop below by the size of the file.
    if (count < 0 || static_cast<uint64_t>(count) > (size - 4) / SWI_Shot_Gather_Info::kOldRecordBytes)
        why = "says " + std::to_string(count) + " supergathers, more than its " + std::to_string(size) + " bytes hold";
    // The loop ends at the first record that fails, since the position of every later record
    // depends on it.
    for (int32_t i = 0; why.empty() && i < count; ++i) {
        SWI_Shot_Gather_Info::ReadStatus status;
        SWI_Shot_Gather_Info info(view, status);
        if (status != SWI_Shot_Gather_Info::ReadStatus::Ok)
            why = "holds no whole record " + std::to_string(i) + " of " + std::to_string(count);
    }
    // The cursor must have landed exactly on the end. Bytes left over refuse the lookup even when
    // every counted record was good.
    if (why.empty() && bytes->position() != size)
        why = "holds " + std::to_string(size - bytes->position()) + " bytes after its " + std::to_string(count) +
              " records";
    // The same buffer is handed on to read_lookup through the opened model, so the cursor goes
    // back to the start.
    bytes->m_position = 0;
    return why;
}

// A supergather file holds at least the fixed fields of a record; the rest
// is checked when it is read.
std::string supergatherRule(const OpenedKind&, const std::string&, uint64_t size, const std::shared_ptr<Buffer>&)
{
    const uint64_t least = 8 + SWI_Shot_Gather::kSmallestRecordBytes;
    if (size < least) return "holds " + std::to_string(size) + " bytes, less than a supergather's header";
    return {};
}

// Prefix of the part names that supergather() builds. It has to agree with the two "gathers/"
// patterns of the declaration below, or no supergather would be found among the opened parts.
const char* const kGathers = "gathers/";

// A surface-wave model as its creation makes it: its description and the
// lookup of its supergathers, each read whole at the opening, and the
// supergathers, one file each in a bucket folder of "gathers" (or, in older
// models, in "gathers" itself). The supergathers are read one at a time;
// one that cannot be read is damage of the model (`damage`).
const StoredKind kSwiModel("surface-wave model", "Merges/*/SWI/*",
                           {{Hdr::DescriptionFile, StoredPart::Format::Record, true, true, descriptionRule},
                            {"shot_seismic_lookup", StoredPart::Format::Binary, true, true, lookupRule},
                            {"gathers/b_*/g_*", StoredPart::Format::Binary, false, false, supergatherRule},
                            {"gathers/gather_*", StoredPart::Format::Binary, false, false, supergatherRule}});

}  // namespace

// ============================================================================
// Opening
// ============================================================================

SWI_Model::SWI_Model(const std::string& name, const RootPath& folder)
    : m_name(name),
      m_folder(folder),
      m_description(std::make_shared<DataStore>()),
      m_path_description(m_folder.child("Description.file")),
      m_initial_model(std::make_shared<SWI_InitialLayeredModel>()),
      m_line(std::make_shared<Line>(0.0, 0.0, 1.0, 1.0)),
      m_polygon(std::make_shared<Polygon>()),
      m_message(std::make_shared<DataStore>())
{
    // Either the description or the folder is enough to count as a model; only when both are
    // absent does the constructor take the branch that marks it as not existing.
    auto& fs = VelmoraFileSystem::instance();
    if (fs.entry_at(m_folder.child("Description.file")) || fs.entry_at(folder)) {
        // A model stands (its folder or its description is there): opened
        // through its declaration, whole or damaged. A folder without its
        // description is a damaged model, not an absent one.
        m_opened = kSwiModel.open(folder);
        // The description as its rule parsed it.
        if (const auto kept = m_opened.kept<DataStore>(Hdr::DescriptionFile)) {
            m_description = kept;
        } else {
            // Rewriting it now would replace the creation job's keys by defaults.
            m_description = std::make_shared<DataStore>();
            // With this flag off, prep_offset_requirements still updates the description in memory
            // but does not write it.
            m_description_writable = false;
        }
        for (const std::string& line : m_opened.damage()) VELMORA_REPORT(line);
    } else {
        // Only the creation job makes a model: opening one that does not
        // exist writes nothing, and its opener, told by exists(), says so.
        m_exists = false;
        m_description_writable = false;
        m_description = std::make_shared<DataStore>();
        m_description->value_set("Name", m_name);
    }
    m_description->printContents("SWI_Model::SWI_Model", true);

    m_units = m_description->value_get("Units", "Feet");
    const std::string method = m_description->value_get("Method", "CMP");
    // Only the exact text "Shot" selects shot gathers; a missing key or any other text is handled
    // as CMP.
    m_is_cmp = method != "Shot";
    m_bin_spacing = m_description->value_get_double("BinSpacing", 330.0);
    m_bin_radius = m_description->value_get_double("BinRadius", 330.0);
    std::cout << "SWI_Model::SWI_Model " << " m_units " << m_units << " method " << method << " IsCMP " << m_is_cmp
              << std::endl;
    m_unit_factor = isFeet() ? 3.2808 : 1.0;

    // The lookup needs m_is_cmp and m_bin_spacing from above to place its records, and the offset
    // flags, the frequency grid and the default tapers below need the lookup.
    const int64_t probe = read_lookup();

    const double a = m_description->value_get_double_clamped("LargestAllowedMinimumOffset", 300.0, 1.0, 100000.0);
    const double b = m_description->value_get_double_clamped("SmallestAllowedMaximumOffset", 800.0, 1.0, 100000.0);
    // The values just read, clamped in memory: an opening stores nothing.
    static_cast<void>(prep_offset_requirements(a, b, false));

    set_frequency_grid(probe);
    read_tapers();
    picks_load("pick_shot");
    m_weq = std::make_shared<SWI_WEQ_Data_Collection>(m_folder.child("weq.data"));
    line_interpolations_reset();
}

SWI_Model::~SWI_Model() = default;

// Fills the lookup map and the x and y extent of the model, and returns the id of the first record
// in file order, or -9999 when none was read. That id is not necessarily the smallest one in the
// map.
int64_t SWI_Model::read_lookup()
{
    int64_t probe = -9999;
    // The lookup as the opening read it (none for a model not made yet).
    const std::shared_ptr<Buffer> buffer = m_opened.bytes("shot_seismic_lookup");
    if (!buffer) return probe;
    buffer->m_position = 0;
    auto& reporter = ErrorReporter::instance();
    const int32_t count = buffer->getInt32();
    // A negative count is read as zero, and the comparison with the bytes left then caps a count
    // that is too large, so the loop cannot run past the buffer.
    int64_t readable = count < 0 ? 0 : count;
    const uint64_t fit = buffer->remaining() / SWI_Shot_Gather_Info::kOldRecordBytes;
    if (static_cast<uint64_t>(readable) > fit) {
        reporter.report("Bad record count", __LINE__, kRecordSource);
        readable = static_cast<int64_t>(fit);
    }
    for (int64_t i = 0; i < readable; ++i) {
        SWI_Shot_Gather_Info::ReadStatus status;
        auto info = std::make_shared<SWI_Shot_Gather_Info>(buffer, status);
        // A bad record leaves the rest of the file misaligned: one report, and
        // the records read so far stay.
        if (status == SWI_Shot_Gather_Info::ReadStatus::BadMagic) {
            reporter.report("Bad magic", __LINE__, kRecordSource);
            break;
        }
        if (status == SWI_Shot_Gather_Info::ReadStatus::BadVersion) {
            reporter.report("bad version", __LINE__, kRecordSource);
            break;
        }
        if (status != SWI_Shot_Gather_Info::ReadStatus::Ok) {
            reporter.report("Bad record length", __LINE__, kRecordSource);
            break;
        }
        // In a CMP model the position follows from the bin keys and replaces the stored one: with
        // a spacing of 330, key_x 4 gives x = 1320. The extent below must be taken after this
        // step.
        if (m_is_cmp) {
            info->x = static_cast<double>(info->key_x) * m_bin_spacing;
            info->y = static_cast<double>(info->key_y) * m_bin_spacing;
        }
        // A repeated id replaces the earlier record, so the last one in the file is the one kept.
        MapShotGatherInfo[info->id] = info;
        m_x_min = std::min(m_x_min, info->x);
        m_x_max = std::max(m_x_max, info->x);
        m_y_min = std::min(m_y_min, info->y);
        m_y_max = std::max(m_y_max, info->y);
        if (i == 0) probe = info->id;
    }
    return probe;
}

void SWI_Model::set_frequency_grid(int64_t probe)
{
    // The map is asked first because supergather() reports an id it does not know, and the probe
    // is -9999 whenever the lookup gave no record.
    const auto g = MapShotGatherInfo.count(probe) ? supergather(probe) : nullptr;
    if (!g || !g->gather || g->gather->traceCount() < 1) {
        std::cout << "SWI_Model::set_frequency_grid no supergather to set the grid from, kept " << " df "
                  << SWI_Settings::instance().frequency_step << " num_freq "
                  << SWI_Settings::instance().frequency_count << std::endl;
        return;
    }
    // Only the first trace is used, so the grid assumes that its sample interval and length speak
    // for the whole model.
    if (!set_frequency_grid_from(g->gather->getTrace(0, false)))
        std::cout << "SWI_Model::set_frequency_grid first trace unusable, grid kept" << std::endl;
}

// Derives the frequency grid from the transform length and the sample interval of one trace.
// Returns false, with the settings untouched, when the trace is missing, has no samples, has an
// interval that is not positive, or cannot be transformed.
bool SWI_Model::set_frequency_grid_from(const std::shared_ptr<Trace>& trace)
{
    if (!trace) return false;
    const float dt = trace->m_sampleInterval;
    const auto samples = trace->getSamples();
    FFT_1D fft;
    // Writing the test as not greater than zero also refuses a NaN interval, which would otherwise
    // spread into the whole grid.
    if (!(dt > 0.0f) || !samples || !fft.compute(samples, 1)) return false;
    const int32_t n = fft.m_fftSize;
    // The interval is in milliseconds, hence the 1000. With n = 2048 and dt = 2 the step is 1000 /
    // 4096 = 0.2441 Hz, and the highest usable frequency, half the sampling rate, is 500 / 2 = 250
    // Hz.
    const float df = 1000.0f / (static_cast<float>(n) * dt);
    const float maxf = 500.0f / dt;
    std::cout << "SWI_Model::set_frequency_grid " << " ns " << samples->length << " digi " << dt << " num_freq "
              << n << " df " << df << " maxf " << maxf << std::endl;
    // The settings are a single shared instance, so the grid set here applies to everything that
    // reads them and not just to this model.
    SWI_Settings& s = SWI_Settings::instance();
    s.frequency_min = 0.0;
    s.frequency_step = df;
    // The extra entry is the one at zero frequency. In the example above 250 / 0.2441 gives 1024
    // steps and so 1025 entries, and the maximum is recomputed from the count so that it falls on
    // a grid point.
    s.frequency_count = static_cast<int32_t>(std::trunc(static_cast<double>(maxf) / static_cast<double>(df))) + 1;
    s.frequency_max = (s.frequency_count - 1) * s.frequency_step;
    return true;
}

void SWI_Model::read_tapers()
{
    auto& fs = VelmoraFileSystem::instance();
    const RootPath path = m_folder.child("taper_zone");
    // A model without a taper file is normal; its zones are made on demand by taper_ensure.
    if (!fs.file_exists(path)) return;
    bool readOk = false;
    const auto b = fs.buffer_read_file(path, &readOk);
    if (!readOk) {
        VELMORA_REPORT("Cannot read taper zones");
        // The flag marks a file whose content was not taken in, so that set_aside_unread_files
        // keeps a copy of it.
        m_tapers_unread = true;
        return;
    }
    const int32_t version = b->getInt32();
    std::cout << "SWI_Model::SWI_Model read taper " << version << std::endl;
    if (version != kFileVersion) {
        m_tapers_unread = true;
        return;
    }
    const int32_t count = b->getInt32();
    std::cout << "SWI_Model::SWI_Model read taper " << count << std::endl;
    int64_t readable = count < 0 ? 0 : count;
    // Whole records that fit in the bytes left. With 100 bytes remaining, 100 / 44 gives 2, and a
    // larger stored count is reported and cut to that.
    const uint64_t fit = b->remaining() / kTaperRecordBytes;
    if (static_cast<uint64_t>(readable) > fit) {
        VELMORA_REPORT("Bad taper count");
        readable = static_cast<int64_t>(fit);
    }
    for (int64_t i = 0; i < readable; ++i) {
        // Each record carries its own version. A mismatch means the reading is out of step, so the
        // zones read so far stay and the rest is dropped.
        if (b->getInt32() != kFileVersion) {
            VELMORA_REPORT("Bad taper record");
            break;
        }
        auto zone = std::make_shared<SWI_SimpleTaperZone>(-9999, 0.0, -9999.0, 0.0, 0.0);
        // The order of these reads must match the order of the writes in taper_save. The values
        // given to the constructor above are all overwritten here.
        zone->id = b->getInt64();
        zone->velocity1 = b->getDouble();
        zone->time1 = b->getDouble();
        zone->velocity2 = b->getDouble();
        zone->time2 = b->getDouble();
        m_tapers[zone->id] = zone;
    }
}

RootPath SWI_Model::path_inversions()
{
    // A look-up makes no folder: the saves of an inversion make it.
    return m_folder.child("inversions");
}

// Recomputes which supergathers have enough offset range and notes the two limits in the
// description. The result is false only when a save was asked for, was allowed and failed; a save
// that was skipped counts as success.
bool SWI_Model::prep_offset_requirements(double a, double b, bool store)
{
    MapOffsetOK.clear();
    m_largest_allowed_minimum_offset = a;
    m_smallest_allowed_maximum_offset = b;
    int numok = 0;
    for (auto& [id, info] : MapShotGatherInfo) {
        // The nearest offset must be no larger than a and the farthest no smaller than b. With a =
        // 300 and b = 800, offsets of 100 to 1200 pass, while 350 to 1200 and 100 to 700 fail.
        const bool ok = a >= info->min_offset && info->max_offset >= b;
        info->offset_range = info->max_offset - info->min_offset;
        info->offset_ok = ok;
        // The flag is held twice, in the record and in MapOffsetOK, and the selection routines
        // read one or the other, so both have to be set together.
        MapOffsetOK[id] = ok;
        if (ok) ++numok;
    }
    std::cout << "prep_offset_requirements " << " numok " << numok << " " << MapShotGatherInfo.size() << std::endl;
    m_description->value_set_double("LargestAllowedMinimumOffset", a);
    m_description->value_set_double("SmallestAllowedMaximumOffset", b);
    if (!m_description_writable || !store) return true;
    const RootPath description = m_folder.child("Description.file");
    return VelmoraFileSystem::instance().dataStore_save(description, m_description);
}

// Reads one supergather from its file under the mutex and returns null when it is unknown or
// unreadable. It touches the disk each time, which is why loops over the lookup filter on the
// records first.
std::shared_ptr<SWI_Shot_Gather> SWI_Model::supergather(int64_t id)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto it = MapShotGatherInfo.find(id);
    if (it == MapShotGatherInfo.end()) {
        VELMORA_REPORT("bad id");
        return nullptr;
    }
    const auto& info = *it->second;
    // The file as the opening found it (the older name where it lies there).
    const std::string older = kGathers + SWI_Shot_Gather::part_name(info.key_x, info.key_y, true);
    // The older name wins whenever the opening listed it; otherwise the current name is assumed,
    // even if no such file was found, so that the damage text has a name to give.
    const std::string name =
        m_opened.listed(older) ? older : kGathers + SWI_Shot_Gather::part_name(info.key_x, info.key_y, false);
    // One the opening refused is named in its damage already.
    if (!m_opened.has(name) && m_opened.listed(name)) return nullptr;
    const auto g = m_opened.has(name) ? SWI_Shot_Gather::load(m_opened.path(name)) : nullptr;
    if (!g) {
        // The lookup names it: a supergather that cannot be read whole is
        // damage of the model, named once.
        const size_t before = m_opened.damage().size();
        // The damage list is measured before and after because a part that is already named there
        // may add no new line. Only growth is reported, which keeps repeated requests for the same
        // bad file quiet.
        m_opened.damaged(name, "(supergather " + std::to_string(id) + ") is " +
                                   (m_opened.has(name) ? "not a whole supergather" : "missing"));
        if (m_opened.damage().size() > before) VELMORA_REPORT(m_opened.damage().back());
        return nullptr;
    }
    // The same rule as in read_lookup, applied again so that the loaded supergather and its lookup
    // record agree on the position.
    if (m_is_cmp) {
        g->x = static_cast<double>(info.key_x) * m_bin_spacing;
        g->y = static_cast<double>(info.key_y) * m_bin_spacing;
    }
    return g;
}

// ============================================================================
// The active supergather
// ============================================================================

bool SWI_Model::qualifies(int64_t id) const
{
    const auto it = MapShotGatherInfo.find(id);
    return it != MapShotGatherInfo.end() && it->second->offset_ok;
}

void SWI_Model::send_message(int32_t code)
{
    // The code is stored before the signal goes out, since the signal has no argument and a
    // receiver finds the code in m_message.
    m_message->value_set_int("Message", code);
    Q_EMIT message();
}

void SWI_Model::notify(int32_t code)
{
    // Code 3 rebuilds the initial model from the active picks before the receivers are told, so
    // they already see the new one.
    if (code == 3) m_initial_model->build(m_active_picklist);
    send_message(code);
}

namespace {

// The names an unreadable file's copy may take: "<name>.unread", then
// "<name>.unread.1" and on.
constexpr int kUnreadNames = 1000;

// A copy of the model's file `name` at the first free name of kUnreadNames,
// made as set_aside_unread_files says; the name taken, or empty when none
// could be (the file's bytes unreadable, no claim, no name free).
std::string unreadCopyKeep(const RootPath& folder, const std::string& name)
{
    auto& fs = VelmoraFileSystem::instance();
    bool read = false;
    const RootPath source = folder.child(name);
    const std::shared_ptr<Buffer> bytes = fs.buffer_read_file(source, &read);
    // The reader stands 4 zero bytes in for an empty file: the copy takes
    // the file's own size.
    const int64_t size = fs.file_size(source);
    // The copy is worth keeping only if it is complete, so a length that differs from the size on
    // disk gives up here. A size of zero is let through because its buffer is never empty.
    if (!read || !bytes || size < 0 || (size > 0 && static_cast<uint64_t>(size) != bytes->length()))
        return std::string();
    // Sizes are compared first, which avoids reading files that cannot match. Two empty files
    // count as equal because no bytes are compared.
    const auto sameBytes = [&](const RootPath& other) {
        if (fs.file_size(other) != size) return false;
        bool ok = false;
        const std::shared_ptr<Buffer> held = fs.buffer_read_file(other, &ok);
        return ok && held && static_cast<uint64_t>(size) <= held->length() &&
               std::equal(held->data(), held->data() + size, bytes->data());
    };
    // Index 0 gives "pick_shot.unread" and index 2 gives "pick_shot.unread.2".
    const auto keptName = [&name](int i) {
        return name + ".unread" + (i > 0 ? "." + std::to_string(i) : std::string());
    };
    // A copy of these bytes kept at an earlier opening (the file stays at
    // its name until a save replaces it) is not made again.
    int first = 0;
    // When no equal copy is met, the loop leaves first at the lowest free name, and the commits
    // below start from there.
    for (; first < kUnreadNames && fs.file_exists(folder.child(keptName(first))); ++first)
        if (sameBytes(folder.child(keptName(first)))) return keptName(first);
    // What a killed set-aside left goes first.
    BuildClaim::sweep(folder);
    // The copy is written in a claimed folder and only then moved to its final name, so a
    // half-written file does not appear under an ".unread" name.
    BuildClaim copy(folder, BuildClaim::unique_key());
    std::string refusal;
    if (!copy.claim(refusal)) return std::string();
    // An empty file's copy: the bytes before the cursor of a new buffer,
    // none.
    const bool empty = size == 0;
    if (!fs.buffer_save_file(copy.path().child(name),
                             empty ? std::make_shared<Buffer>(4) : bytes, empty))
        return std::string();
    // A name that was free a moment ago may have been taken since. The commit insists on a new
    // name, and the loop goes on to the next one as long as the claim still holds the copy.
    for (int i = first; i < kUnreadNames; ++i) {
        const RootPath target = folder.child(keptName(i));
        if (!target.valid()) return std::string();
        if (copy.commit(target, BuildClaim::Target::MustBeNew, refusal, BuildClaim::Hold::Released, name))
            return keptName(i);
        // A refusal other than a name taken discards the copy.
        if (!copy.claimed()) return std::string();
    }
    return std::string();
}

}  // namespace

// Keeps a copy of each file that could not be read, so that a later save may replace the original.
// Returns true when nothing is left to keep, and adds one line per file handled to setAside when
// it is given.
bool SWI_Model::set_aside_unread_files(std::vector<std::string>* setAside)
{
    // Pointers to the member flags let the loop clear the flag that belongs to each file.
    const std::pair<bool*, const char*> files[] = {{&m_picks_unread, "pick_shot"}, {&m_tapers_unread, "taper_zone"}};
    auto& fs = VelmoraFileSystem::instance();
    const RootPath folder = m_folder;
    std::string moved;
    bool failed = false;
    for (const auto& [flag, name] : files) {
        if (!*flag) continue;
        // With the file gone there is nothing left to protect, so the flag is dropped without a
        // message.
        if (!fs.file_exists(folder.child(name))) {
            *flag = false;
            continue;
        }
        std::string line;
        const std::string kept = unreadCopyKeep(folder, name);
        if (!kept.empty()) {
            *flag = false;
            line = std::string(name) + " -> " + kept;
        } else {
            // The flag stays set on failure, so a later call tries again and delete_picks_bad_off
            // goes on leaving the picks file alone.
            failed = true;
            line = std::string(name) + " not moved";
        }
        moved += (moved.empty() ? "" : ", ") + line;
        if (setAside) setAside->push_back(line);
    }
    if (!moved.empty()) VELMORA_REPORT("Unreadable files set aside: " + moved);
    return !failed;
}

// Makes one supergather the active one. The gather may be null if its file is unreadable; the pick
// list and taper zone exist all the same, and the guide curves then stay invalid.
void SWI_Model::activate(int64_t id, bool notify)
{
    m_active_id = id;
    m_active_gather = supergather(id);
    // Both ensure calls must come before the map look-ups below, which would otherwise insert null
    // entries for an id not seen yet.
    picklist_ensure(id);
    taper_ensure(id);
    m_active_picklist = MapShotPicks[id];
    m_active_taper = m_tapers[id];
    m_initial_model->build(m_active_picklist);
    interpolations_update();
    // The parameter hides the method of the same name inside this body, so the message is sent
    // directly.
    if (notify) send_message(2);
}

void SWI_Model::select_nearest_supergather(double x, double y, bool pickedOnly)
{
    // The old selection is cleared before the search, so that when no supergather qualifies the
    // displays are told of an empty selection and not left with a stale one.
    interpolations_reset();
    m_active_id = -9999;
    m_active_gather.reset();
    m_active_picklist.reset();
    m_active_taper.reset();
    // Squared distances are enough for ranking. The strict comparison over an ordered map means
    // that of two equally near supergathers the one with the smaller id wins.
    auto nearest = [&](bool needPick) {
        int64_t best = -9999;
        double bestDistance = 1e40;
        for (const auto& [id, info] : MapShotGatherInfo) {
            const auto ok = MapOffsetOK.find(id);
            if (ok == MapOffsetOK.end() || !ok->second) continue;
            if (needPick && pick_count(id) < 1) continue;
            const double d = squared(x - info->x) + squared(y - info->y);
            if (d < bestDistance) {
                bestDistance = d;
                best = id;
            }
        }
        return best;
    };
    int64_t found = pickedOnly ? nearest(true) : -9999;
    // When no picked supergather qualifies, the search falls back to the nearest one of any kind,
    // so pickedOnly is a preference and not a strict filter.
    if (found == -9999) found = nearest(false);
    if (found != -9999) {
        activate(found, true);
        return;
    }
    interpolations_update();
    send_message(2);
}

// Moves to the nearest qualifying supergather in a direction: 0 is larger y, 1 smaller y, 2
// smaller x and 3 larger x, while 5 hands over to the scored choice of select_next_supergather.
// With no match the active supergather stays.
void SWI_Model::select_neighbour_supergather(int32_t direction, bool unpickedOnly, bool pickedOnly)
{
    interpolations_reset();
    if (direction == 5) {
        select_next_supergather(true);
        return;
    }
    if (!m_active_gather) return;
    const double x = m_active_gather->x;
    const double y = m_active_gather->y;
    int64_t best = -9999;
    double bestDistance = 1e40;
    for (const auto& [id, info] : MapShotGatherInfo) {
        if (!info->offset_ok || id == m_active_gather->id) continue;
        const double dx = info->x - x;
        const double dy = info->y - y;
        // The larger component decides the direction: dx = 100 with dy = 300 belongs to direction
        // 0. An exact diagonal is neither steep nor flat, and neither is a supergather at the same
        // position, so no direction reaches them.
        const bool steep = std::fabs(dy) > std::fabs(dx);
        const bool flat = std::fabs(dy) < std::fabs(dx);
        const bool inDirection = (direction == 0 && dy > 0.0 && steep) || (direction == 1 && dy < 0.0 && steep) ||
                                 (direction == 2 && dx < 0.0 && flat) || (direction == 3 && dx > 0.0 && flat);
        if (!inDirection) continue;
        // When both filters are set, pickedOnly takes precedence and unpickedOnly is not looked
        // at.
        if (pickedOnly) {
            if (pick_count(id) < 1) continue;
        } else if (unpickedOnly && pick_count(id) >= 1) {
            continue;
        }
        const double d = dx * dx + dy * dy;
        if (d < bestDistance) {
            bestDistance = d;
            best = id;
        }
    }
    if (best != -9999) activate(best, true);
}

// Proposes the next supergather to pick: an unpicked, qualifying one that is close to many
// existing picks. When no candidate is left, nothing is activated, no message is sent and the
// active id stays at -9999.
void SWI_Model::select_next_supergather(bool notify)
{
    m_active_id = -9999;
    m_active_gather.reset();
    struct Member {
        double x, y, count;
    };
    std::vector<Member> picked;
    for (const auto& [id, list] : MapShotPicks) {
        // Lists with fewer than 3 picks do not attract the choice.
        if (!list || list->pick_count() < 3) continue;
        const auto ok = MapOffsetOK.find(id);
        const auto info = MapShotGatherInfo.find(id);
        if (ok == MapOffsetOK.end() || !ok->second || info == MapShotGatherInfo.end()) continue;
        picked.push_back({info->second->x, info->second->y, static_cast<double>(list->pick_count())});
    }
    int64_t best = -9999;
    double bestScore = -9999.0;
    for (const auto& [id, info] : MapShotGatherInfo) {
        // An id proposed once is not proposed again by this object, even if it was left without
        // picks.
        if (!info->offset_ok || m_visited.count(id) || pick_count(id) >= 1) continue;
        double score = 0.0;
        for (const auto& m : picked) {
            const double d = squared(info->x - m.x) + squared(info->y - m.y);
            // The pick count is divided by the squared distance: 10 picks at distance 100 add 10 /
            // 10000 = 0.001, and at distance 200 only 0.00025. At zero distance the score is
            // infinite, which avoids the division and puts the candidate first.
            score += d > 0.0 ? m.count / d : std::numeric_limits<double>::infinity();
        }
        // If there are no picked lists, every score is 0, and the strict comparison then settles
        // on the first eligible id in the map.
        if (score > bestScore) {
            bestScore = score;
            best = id;
        }
    }
    if (best == -9999) return;
    m_visited[best] = true;
    activate(best, notify);
}

// Builds the active supergather from traces whose own midpoint lies within radius of the point,
// gathered from all supergathers around it. The nearest qualifying supergather supplies the id,
// the picks and the taper zone that the merged one works with.
void SWI_Model::select_active_supergather_using_midpoint_location(double x, double y, double radius)
{
    select_nearest_supergather(x, y, false);
    if (!m_active_gather) return;
    // Header fields and identity come from a clone of the nearest supergather; its traces are
    // cleared because they have to pass the same midpoint test as the others.
    auto merged = m_active_gather->clone();
    if (!merged->gather) merged->gather = std::make_shared<Gather>();
    merged->gather->clearTraces();
    int count = 0;
    for (const auto& [id, info] : MapShotGatherInfo) {
        // A coarse filter on the lookup position avoids opening files that are far away: with a
        // radius of 330 only supergathers closer than 3300 are read. The offset flag is not
        // considered here.
        if (std::sqrt(squared(info->x - x) + squared(info->y - y)) >= 10.0 * radius) continue;
        const auto g = supergather(id);
        if (!g || !g->gather) continue;
        const int32_t n = g->gather->traceCount();
        for (int32_t t = 0; t < n; ++t) {
            const auto trace = g->gather->getTrace(t, false);
            // The midpoint is the mean of shot and station: eastings 1000 and 1400 give 1200. The
            // header positions are taken from the supergather the trace came from.
            const double mx = 0.5 * (trace->getHeader(g->h_shot_easting) + trace->getHeader(g->h_station_easting));
            const double my =
                0.5 * (trace->getHeader(g->h_shot_northing) + trace->getHeader(g->h_station_northing));
            if (std::sqrt(squared(mx - x) + squared(my - y)) >= radius) continue;
            merged->gather->addTrace(trace->copy());
            ++count;
        }
    }
    std::cout << "SWI_Model::select_active_supergather_using_midpoint_location " << " count " << count << std::endl;
    m_active_gather = merged;
    // The message sent by the first selection may already have led a receiver to change things, so
    // the list, the zone and the initial model are fetched again before the merged supergather is
    // announced.
    if (m_active_id >= 0) {
        picklist_ensure(m_active_id);
        taper_ensure(m_active_id);
        m_active_picklist = MapShotPicks[m_active_id];
        m_active_taper = m_tapers[m_active_id];
        m_initial_model->build(m_active_picklist);
    }
    send_message(2);
}

// ============================================================================
// Guide curves
// ============================================================================

void SWI_Model::interpolations_reset()
{
    // Makes the missing curve objects for every mode and marks all of them invalid. The objects
    // themselves are kept, so pointers held to them stay good.
    const int32_t modes = SWI_Settings::instance().mode_count;
    for (int32_t m = 0; m < modes; ++m) {
        auto& a = m_interp_neighbours[m];
        if (!a) a = std::make_shared<SWI_PickList_Interpolation>(m);
        auto& b = m_interp_all[m];
        if (!b) b = std::make_shared<SWI_PickList_Interpolation>(m);
        a->valid = false;
        b->valid = false;
    }
}

void SWI_Model::interpolations_update()
{
    interpolations_reset();
    if (!m_active_gather) return;
    const int32_t modes = SWI_Settings::instance().mode_count;
    for (int32_t m = 0; m < modes; ++m) {
        // The first curve leaves out the active supergather's own picks, giving a guide from its
        // surroundings; the second passes -9999 and so names no id to leave out.
        interpolate_picks(m_interp_neighbours[m], m_active_gather->x, m_active_gather->y, m_active_gather->id);
        interpolate_picks(m_interp_all[m], m_active_gather->x, m_active_gather->y, -9999);
    }
}

// Builds a guide curve at a point as a distance-weighted mean of the valid curves of the same mode
// in the pick lists. The target stays invalid when the mode is out of range or when no curve
// contributes.
void SWI_Model::interpolate_picks(const std::shared_ptr<SWI_PickList_Interpolation>& target, double x, double y,
                                  int64_t excludedId)
{
    if (!target) return;
    target->valid = false;
    const SWI_Settings& s = SWI_Settings::instance();
    if (target->mode < 0 || target->mode >= s.mode_count) return;
    const int32_t n = s.frequency_count;
    const double df = s.frequency_step;
    target->ensure_size(n);
    target->x = x;
    target->y = y;
    std::fill(target->sum_velocity.begin(), target->sum_velocity.end(), 0.0);
    // The tiny starting weight keeps the later division defined: a frequency that no curve covers
    // comes out as velocity 0 and not NaN, while real weights swamp it.
    std::fill(target->sum_weight.begin(), target->sum_weight.end(), 1e-20);
    target->sum_first = 0.0;
    target->sum_last = 0.0;
    target->total_weight = 1e-20;

    // Two passes are needed, since the cut-off depends on the nearest distance, which is known
    // only after all lists were seen. The plain pointers stay good because the lists are not
    // changed in between.
    struct Contributor {
        const SWI_PickList_Interpolation* curve;
        double distance;
    };
    std::vector<Contributor> contributors;
    double dmin = 1e30;
    for (const auto& [id, list] : MapShotPicks) {
        const auto info = MapShotGatherInfo.find(id);
        if (info == MapShotGatherInfo.end()) {
            // One report per model is enough; this runs for many points and modes and would
            // otherwise repeat the same line.
            if (!m_reported_bad_id) VELMORA_REPORT("BAD ID");
            m_reported_bad_id = true;
            continue;
        }
        const auto ok = MapOffsetOK.find(id);
        if (ok == MapOffsetOK.end() || !ok->second || id == excludedId || !list) continue;
        const auto curve = list->interpolations.find(target->mode);
        if (curve == list->interpolations.end() || !curve->second || !curve->second->valid) continue;
        const double d = squared(x - info->second->x) + squared(y - info->second->y);
        dmin = std::min(dmin, d);
        contributors.push_back({curve->second.get(), d});
    }
    for (const auto& c : contributors) {
        // Distances here are squared, so the factor 20 means about 4.5 times the nearest distance:
        // with the nearest at 100, curves up to about 447 away take part.
        if (!(c.distance < 20.0 * dmin)) continue;
        // Squaring the squared distance makes the weight fall with the fourth power: at distance
        // 10 it is 1e9 / 10001, about 99990, and at 20 it is 1e9 / 160001, about 6250.
        const double w = 1e9 / (c.distance * c.distance + 1.0);
        target->valid = true;
        target->sum_first += w * c.curve->first_inside * df;
        target->sum_last += w * c.curve->last_inside * df;
        target->total_weight += w;
        // Curves may have been made for another grid size, so only the entries that both sides
        // have are summed.
        const size_t m = std::min({static_cast<size_t>(std::max(n, 0)), c.curve->velocity.size(),
                                   c.curve->weight.size()});
        for (size_t i = 0; i < m; ++i) {
            target->sum_velocity[i] += w * c.curve->weight[i] * c.curve->velocity[i];
            target->sum_weight[i] += w * c.curve->weight[i];
        }
    }
    // Besides the case without contributors, this guards the divisions by the frequency step that
    // follow.
    if (!target->valid || !(df > 0.0)) return;
    // The limits are averaged as frequencies and turned back into indices. The first is rounded to
    // the nearest index, 10.6 becoming 11, while the last is pulled inwards, 30.4 becoming 29, so
    // the end of the range is not overstated.
    target->first_inside = static_cast<int32_t>(std::trunc(target->sum_first / target->total_weight / df + 0.5));
    target->last_inside = static_cast<int32_t>(std::trunc(target->sum_last / target->total_weight / df - 0.5));
    for (int32_t i = 0; i < n; ++i) {
        const size_t u = static_cast<size_t>(i);
        target->velocity[u] = target->sum_velocity[u] / target->sum_weight[u];
        target->inside[u] = i >= target->first_inside && i <= target->last_inside;
    }
}

void SWI_Model::line_interpolations_reset()
{
    const int32_t modes = SWI_Settings::instance().mode_count;
    for (int32_t m = 0; m < modes; ++m) {
        auto& l = m_interp_line[m];
        if (!l) l = std::make_shared<SWI_PickList_Interpolation_Line>(m, 300, isFeet() ? 150.0 : 50.0);
        // A line interpolation counts as absent until line_interpolation_update finds at least one
        // valid point on it.
        l->flag = false;
    }
}

void SWI_Model::line_interpolation_update(int32_t mode)
{
    const auto it = m_interp_line.find(mode);
    if (it == m_interp_line.end() || !it->second) return;
    auto& l = *it->second;
    l.flag = false;
    if (!m_line) return;
    m_line->set(m_line->x1, m_line->y1, m_line->x2, m_line->y2);
    // A line shorter than 5 units gets no curves. The negated form also turns away a length that
    // is NaN.
    if (!(m_line->length >= 5.0)) return;
    l.set_line(m_line->x1, m_line->y1, m_line->x2, m_line->y2);
    bool any = false;
    // The loop is limited both by the points in use and by the curves that exist, so neither
    // number has to be trusted alone.
    for (int32_t i = 0; i < l.points_used && i < static_cast<int32_t>(l.interpolations.size()); ++i) {
        const auto& p = l.interpolations[static_cast<size_t>(i)];
        interpolate_picks(p, p->x, p->y, -9999);
        any = any || p->valid;
    }
    // One valid point is enough to raise the flag, so a reader still has to check the valid mark
    // of each point.
    l.flag = any;
}

// ============================================================================
// Taper zones
// ============================================================================

void SWI_Model::taper_ensure(int64_t id)
{
    const auto it = m_tapers.find(id);
    // A zone is kept only when both velocities exceed 10. A null zone, or one with a placeholder
    // such as -9999, is replaced by an interpolated default.
    if (it != m_tapers.end() && it->second && it->second->velocity1 > 10.0 && it->second->velocity2 > 10.0) return;
    const auto info = MapShotGatherInfo.find(id);
    // An id that is not in the lookup has no position, so its default is computed for the origin.
    if (info != MapShotGatherInfo.end()) taper_default(info->second->x, info->second->y);
    else taper_default(0.0, 0.0);
    const SWI_TaperDefault& d = m_taper_default;
    m_tapers[id] = std::make_shared<SWI_SimpleTaperZone>(id, d.velocity1, d.time1, d.velocity2, d.time2);
}

// Averages the existing zones around a point into m_taper_default. The two velocity and time pairs
// are weighted and counted separately, so a zone with only one usable velocity still helps with
// that one.
void SWI_Model::taper_default(double x, double y)
{
    SWI_TaperDefault d;
    d.x = x;
    d.y = y;
    double sv1 = 0.0, st1 = 0.0, sw1 = 1e-20, sv2 = 0.0, st2 = 0.0, sw2 = 1e-20;
    for (const auto& [id, zone] : m_tapers) {
        const auto info = MapShotGatherInfo.find(id);
        if (!zone || info == MapShotGatherInfo.end()) continue;
        // The weight falls with the squared distance, and the added 1 keeps it finite at the point
        // itself. Zones at distances 10 and 20 weigh about 9901 and 2494, so velocities 1000 and
        // 2000 average to about 1201.
        const double w = 1e6 / (squared(x - info->second->x) + 1.0 + squared(y - info->second->y));
        if (zone->velocity1 > 10.0) {
            ++d.count1;
            sv1 += w * zone->velocity1;
            st1 += w * zone->time1;
            sw1 += w;
        }
        if (zone->velocity2 > 10.0) {
            ++d.count2;
            sv2 += w * zone->velocity2;
            st2 += w * zone->time2;
            sw2 += w;
        }
    }
    // Without a contributing zone the pair keeps the initial values of SWI_TaperDefault.
    if (d.count1 > 0) {
        d.velocity1 = sv1 / sw1;
        d.time1 = st1 / sw1;
    }
    if (d.count2 > 0) {
        d.velocity2 = sv2 / sw2;
        d.time2 = st2 / sw2;
    }
    m_taper_default = d;
}

bool SWI_Model::taper_save()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Version and count take 8 bytes and each zone takes 44, so the buffer is sized exactly for
    // what follows.
    auto b = std::make_shared<Buffer>(8 + kTaperRecordBytes * m_tapers.size());
    b->putInt32(kFileVersion);
    b->putInt32(static_cast<int32_t>(m_tapers.size()));
    for (const auto& [id, zone] : m_tapers) {
        // A null zone is still written, as a placeholder, because the count above includes it. Its
        // velocities of -9999 make taper_ensure replace it once the id is activated.
        const SWI_SimpleTaperZone z = zone ? *zone : SWI_SimpleTaperZone(id, -9999.0, 0.0, -9999.0, 0.0);
        b->putInt32(kFileVersion);
        b->putInt64(z.id);
        b->putDouble(z.velocity1);
        b->putDouble(z.time1);
        b->putDouble(z.velocity2);
        b->putDouble(z.time2);
    }
    return VelmoraFileSystem::instance().buffer_save_file(m_folder.child("taper_zone"), b, true);
}

bool SWI_Model::nuke_all_taper()
{
    m_tapers.clear();
    m_active_taper.reset();
    // The file is saved while the map is empty, so the fresh zone made below for the active
    // supergather is in memory only until the next taper_save.
    const bool saved = taper_save();
    // Without a known active supergather there is no zone to renew, and m_active_taper stays null.
    if (!MapShotGatherInfo.count(m_active_id)) return saved;
    taper_ensure(m_active_id);
    // The fresh zone is the one the displays edit.
    m_active_taper = m_tapers[m_active_id];
    return saved;
}

// ============================================================================
// Pick lists
// ============================================================================

void SWI_Model::picklist_ensure(int64_t id)
{
    // The reference points into the map, where the look-up inserts a null entry for a new id, so
    // filling it below stores the list directly.
    auto& list = MapShotPicks[id];
    if (list) return;
    list = std::make_shared<SWI_PickList>();
    list->id = id;
}

int SWI_Model::pick_count(int64_t id)
{
    const auto it = MapShotPicks.find(id);
    return it == MapShotPicks.end() || !it->second ? 0 : it->second->pick_count();
}

bool SWI_Model::delete_picks_bad_off()
{
    // These shared pointers keep the lists alive while both containers are cleared and refilled.
    std::vector<std::pair<int64_t, std::shared_ptr<SWI_PickList>>> kept;
    for (const auto& [id, list] : MapShotPicks) {
        const auto ok = MapOffsetOK.find(id);
        // An id that has no entry in MapOffsetOK is dropped like one whose offsets fail, so
        // prep_offset_requirements has to have run for the current lookup.
        if (ok != MapOffsetOK.end() && ok->second) kept.emplace_back(id, list);
    }
    const auto counts = [&] {
        std::cout << "delete_picks_bad_off " << " MapShotGatherInfo " << MapShotGatherInfo.size() << " MapShotPicks "
                  << MapShotPicks.size() << " MapOffsetOK " << MapOffsetOK.size() << " mapok " << kept.size()
                  << std::endl;
    };
    counts();
    m_picks_list.clear();
    MapShotPicks.clear();
    for (const auto& [id, list] : kept) {
        MapShotPicks[id] = list;
        m_picks_list.push_back(list);
    }
    counts();
    // A picks file that could not be read at opening is left alone.
    return m_picks_unread || picks_save("pick_shot");
}

// Reads a picks file of this model into MapShotPicks. Returns true only when every list was read;
// a missing file gives false and changes nothing.
bool SWI_Model::picks_load(const std::string& fileName)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The name is checked before it becomes part of a path in the model folder.
    if (!path_name_valid(fileName)) {
        VELMORA_REPORT("Bad name");
        return false;
    }
    // The model's own file replaces what is held even when damaged (the
    // unread flag then keeps it from being saved over); any other file, the
    // batch picker's, is taken whole or not at all, so that a damaged one
    // cannot empty the lists that the next save of "pick_shot" stores.
    const bool own = fileName == "pick_shot";
    auto& fs = VelmoraFileSystem::instance();
    const RootPath path = m_folder.child(fileName);
    if (!fs.file_exists(path)) return false;
    bool readOk = false;
    const auto b = fs.buffer_read_file(path, &readOk);
    if (!readOk) {
        // The lists held stay: dropping them would let the next save empty the file.
        VELMORA_REPORT("Cannot read picks");
        if (own) m_picks_unread = true;
        return false;
    }
    if (b->getInt32() != kFileVersion) {
        if (!own) return false;
        m_picks_list.clear();
        MapShotPicks.clear();
        m_picks_unread = true;
        return false;
    }
    const int32_t count = b->getInt32();
    int64_t readable = count < 0 ? 0 : count;
    // Even an empty list takes 12 bytes, so the bytes left limit how many there can be: 100 bytes
    // hold at most 8. A larger count marks the file as not whole.
    const uint64_t fit = b->remaining() / kPickListMinimumBytes;
    bool whole = true;
    if (static_cast<uint64_t>(readable) > fit) {
        VELMORA_REPORT("Bad pick list count");
        readable = static_cast<int64_t>(fit);
        whole = false;
    }
    // The lists are collected apart from the held ones, which lets a damaged foreign file be given
    // up below without any effect on the model.
    std::map<int64_t, std::shared_ptr<SWI_PickList>> read;
    for (int64_t i = 0; i < readable; ++i) {
        bool ok = false;
        auto list = std::make_shared<SWI_PickList>(b, &ok);
        if (!ok) {
            whole = false;
            break;  // reported by the list; what follows is misaligned
        }
        read[list->id] = list;
    }
    if (!whole && !own) return false;
    m_picks_list.clear();
    // For the model's own file this also happens after damage: the lists ahead of the bad one
    // replace the held ones, and the false result tells the caller.
    MapShotPicks = std::move(read);
    return whole;
}

bool SWI_Model::picks_save(const std::string& fileName)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!path_name_valid(fileName)) {
        VELMORA_REPORT("Bad name");
        return false;
    }
    std::vector<std::shared_ptr<SWI_PickList>> kept;
    for (const auto& [id, list] : MapShotPicks) {
        if (!list) continue;
        if (list->id != id) VELMORA_REPORT("ID mismatch");
        // Activating a supergather creates an empty list for it, so lists without picks are left
        // out and the stored count covers only those written.
        if (list->pick_count() >= 1) kept.push_back(list);
    }
    auto b = std::make_shared<Buffer>(1000);
    b->putInt32(kFileVersion);
    b->putInt32(static_cast<int32_t>(kept.size()));
    for (const auto& list : kept) list->serialize(b);
    // The last argument limits the write to the bytes before the cursor, which leaves out the
    // unused rest of the buffer.
    return VelmoraFileSystem::instance().buffer_save_file(m_folder.child(fileName), b, true);
}

// ============================================================================
// Inversions and queries
// ============================================================================

std::shared_ptr<SWI_Inversion_Results_Collection> SWI_Model::inversion_collection(const std::string& name)
{
    // A collection is opened once and then shared: later calls with the same name return the same
    // object, including changes made to it in memory. Failures are not remembered, so a name can
    // succeed later when its file has appeared.
    const auto it = m_inversions.find(name);
    if (it != m_inversions.end()) return it->second;
    if (!path_name_valid(name)) {
        VELMORA_REPORT("Bad name");
        std::cout << "SWI_Model::inversion_collection refused name \"" << name_printable(name) << "\"" << std::endl;
        return nullptr;
    }
    const RootPath path = m_folder.child("inversions").child(name);
    // The file has to exist before the collection is constructed, because the constructor accepts
    // a missing file and would write a CSV export for an empty collection.
    if (!VelmoraFileSystem::instance().file_exists(path)) {
        VELMORA_REPORT("BAd file");
        return nullptr;
    }
    auto c = std::make_shared<SWI_Inversion_Results_Collection>(name, path);
    m_inversions[name] = c;
    return c;
}

std::shared_ptr<Bounds> SWI_Model::supergather_x_bounds()
{
    auto b = std::make_shared<Bounds>();
    for (const auto& [id, info] : MapShotGatherInfo) b->update(info->x);
    return b;
}

std::shared_ptr<Bounds> SWI_Model::supergather_y_bounds()
{
    auto b = std::make_shared<Bounds>();
    for (const auto& [id, info] : MapShotGatherInfo) b->update(info->y);
    return b;
}

// Lists, in ascending id order, the supergathers that have a pick of any mode near the given
// frequency. The previous content of ids is discarded.
void SWI_Model::supergathers_with_pick_at(double frequency, std::vector<int64_t>& ids)
{
    ids.clear();
    for (const auto& [id, info] : MapShotGatherInfo) {
        const auto it = MapShotPicks.find(id);
        if (it == MapShotPicks.end() || !it->second) continue;
        for (const auto& p : it->second->picks) {
            // The match is strict: for 10.00 a pick at 10.01 counts and one at 10.03 does not. The
            // break below keeps an id from being listed twice when several picks match.
            if (p && std::fabs(p->frequency - frequency) < 0.02) {
                ids.push_back(id);
                break;
            }
        }
    }
}

}  // namespace Tarnwick
