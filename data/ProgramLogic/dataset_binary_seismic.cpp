#include "data/ProgramLogic/dataset_binary_seismic.h"

#include "data/Gather/gather.h"
#include "data/Gather/tools_gather.h"
#include "data/ProgramLogic/seismicdatasetbuilder.h"
#include "data/Seismic/deltax_deltay_sort.h"
#include "data/Seismic/dxdy_sort.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/disktable_base.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/pendingfile.h"
#include "data/Shared/storedkind.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <cstring>
#include <iostream>

namespace Tarnwick {

namespace {
constexpr const char* kSource = "data/ProgramLogic/dataset_binary_seismic";
constexpr const char* kWho = "Dataset_Binary_Seismic::gather_using_child_id ";
}  // namespace

Dataset_Binary_Seismic::Dataset_Binary_Seismic(const std::shared_ptr<Table>& mergeShotTable,
                                               const std::shared_ptr<Table>& mergeStationTable,
                                               const std::shared_ptr<DataStore>& connection)
    : Dataset_DiskTraceTable_Base(nullptr, nullptr, nullptr)
{
    // Our own copy of the connection record.
    auto copy = connection ? connection->clone() : std::make_shared<DataStore>();
    m_connection = copy;
    if (!copy->buffer_exists("ShotConn") || !copy->buffer_exists("StationConn")) {
        m_mergeShotTable = mergeShotTable;
        m_mergeStationTable = mergeStationTable;
    }
    m_sampleInterval = static_cast<float>(copy->value_get_double("SampleInterval", 4.0));
}

Dataset_Binary_Seismic::~Dataset_Binary_Seismic() = default;

// ---- load ---------------------------------------------------------------------------

void Dataset_Binary_Seismic::threaded_load()
{
    auto& c = *connection_data_store();
    m_lineShiftShot = c.value_get_int64("LineShiftShot", 0);
    m_lineShiftStation = c.value_get_int64("LineShiftStation", 0);
    const bool exists = threaded_load_common("dataset path does not exist");
    m_work_buffer = std::make_shared<Buffer>(kWorkBufferBytes);
    m_sortOrder = c.value_get("Order", "");
    if (!exists) {
        // No gather file is written or removed for a folder not opened.
        for (auto* p : {&m_shot_data_path, &m_shot_offset_path, &m_shot_count_path, &m_station_data_path,
                        &m_station_offset_path, &m_station_count_path})
            *p = RootPath();
        return;
    }
    const RootPath folder = m_folder;
    m_shot_data_path = SeismicDatasetBuilder::gathers_data_file(folder, Hdr::Shot);
    m_shot_offset_path = SeismicDatasetBuilder::gathers_offset_file(folder, Hdr::Shot);
    m_shot_count_path = SeismicDatasetBuilder::gathers_count_file(folder, Hdr::Shot);
    m_station_data_path = SeismicDatasetBuilder::gathers_data_file(folder, Hdr::Station);
    m_station_offset_path = SeismicDatasetBuilder::gathers_offset_file(folder, Hdr::Station);
    m_station_count_path = SeismicDatasetBuilder::gathers_count_file(folder, Hdr::Station);
    gather_cache_clear();
    threaded_load_tables(true, "Dataset_Binary_Seismic");
}

namespace {

// A gather lookup: gather id -> offset, or id -> byte count.
using GatherLookup = std::map<int64_t, int64_t>;

// A gather lookup read from a copy of its bytes; false when they are not one
// whole lookup and nothing more.
bool lookupParse(const Buffer& bytes, uint64_t size, GatherLookup& lookup)
{
    auto copy = std::make_shared<Buffer>(bytes.data(), size);
    copy->m_position = 0;
    return Buffer::getInt64Map(lookup, copy) && copy->position() == size;
}

// The lookup, parsed once here, is kept with the opening for the data's rule
// and the dataset.
std::string lookupRule(const OpenedKind& kind, const std::string& name, uint64_t size,
                       const std::shared_ptr<Buffer>& bytes)
{
    if (size == 0 || !bytes) return "is empty";
    auto lookup = std::make_shared<GatherLookup>();
    if (!lookupParse(*bytes, size, *lookup)) return "is not a whole gather lookup";
    kind.keep<GatherLookup>(name, lookup);
    return std::string();
}

// The trace data holds each gather its lookups place, and the lookups name
// the same gathers.
std::string dataRule(const OpenedKind& kind, const std::string& name, uint64_t size, const std::shared_ptr<Buffer>&)
{
    const std::string stem = name.substr(0, name.size() - std::string(".data").size());
    const auto offsetLookup = kind.kept<GatherLookup>(stem + ".lookup_offset");
    const auto countLookup = kind.kept<GatherLookup>(stem + ".lookup_count");
    if (!offsetLookup || !countLookup) return "has no whole lookups";
    const GatherLookup& offsets = *offsetLookup;
    const GatherLookup& counts = *countLookup;
    if (offsets.size() != counts.size())
        return "is placed by lookups of " + std::to_string(offsets.size()) + " and " + std::to_string(counts.size()) +
               " gathers";
    int64_t outside = 0;
    for (const auto& [id, count] : counts) {
        const auto offset = offsets.find(id);
        if (offset == offsets.end()) return "has gather " + std::to_string(id) + " in one lookup only";
        const auto bytes = static_cast<int64_t>(size);
        if (offset->second < 0 || count <= 0 || count > bytes || offset->second > bytes - count) ++outside;
    }
    if (outside == 0) return std::string();
    return "is shorter than its lookup says (" + std::to_string(outside) + " of " + std::to_string(counts.size()) +
           " gathers lie outside it)";
}

// A plane of gathers: its two lookups, read whole, and its trace data, read
// a gather at a time. The three are made together, so a plane is all three
// or none (a dataset made without gathers has none of them).
std::vector<StoredPart> planeParts(const std::string& plane)
{
    // All three are only ever placed whole: the lookups saved whole, the
    // data written aside or in the build folder.
    constexpr auto whole = StoredPart::Saves::Whole;
    return {{plane + ".lookup_count", StoredPart::Format::Binary, true, true, lookupRule, 0, whole},
            {plane + ".lookup_offset", StoredPart::Format::Binary, true, true, lookupRule, 0, whole},
            {plane + ".data", StoredPart::Format::Binary, true, false, dataRule, 0, whole}};
}

const StoredKind kShotGathers("binary dataset shot gathers", "Datasets/*", planeParts("ShotGathers"));
const StoredKind kStationGathers("binary dataset station gathers", "Datasets/*", planeParts("StationGathers"));

}  // namespace

void Dataset_Binary_Seismic::gather_cache_clear()
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    m_shot_lookup_offset.clear();
    m_shot_lookup_count.clear();
    m_station_lookup_offset.clear();
    m_station_lookup_count.clear();
    // The lookups read now go with the data files there now.
    m_shot_reader.close();
    m_station_reader.close();
    m_shot_plane = OpenedKind();
    m_station_plane = OpenedKind();
    m_damage = m_load_damage;
    if (m_path.empty()) return;
    // The plane of the dataset's order is its stored trace data; the other
    // is made from it by the geometry sort. A plane with any of its files
    // opens through its declaration: a damaged stored plane is the dataset's
    // damage; a damaged made one is left out whole, to be made again.
    const bool stationStored = m_sortOrder == Hdr::Station;
    const auto plane = [&](bool stored, const StoredKind& kind, const RootPath& data, const RootPath& offset,
                           const RootPath& count, OpenedKind& opened, std::map<int64_t, int64_t>& offsets,
                           std::map<int64_t, int64_t>& counts) {
        if (!fs.entry_at(data) && !fs.entry_at(offset) && !fs.entry_at(count)) return;
        opened = kind.open(m_folder);
        if (opened.whole()) {
            // The lookups as their rules parsed them.
            const auto offsetLookup = opened.kept<GatherLookup>(offset.name());
            const auto countLookup = opened.kept<GatherLookup>(count.name());
            if (offsetLookup && countLookup) {
                offsets = *offsetLookup;
                counts = *countLookup;
                return;
            }
            opened.damaged(offset.name(), "could not be taken as a gather lookup");
        }
        offsets.clear();
        counts.clear();
        if (stored) {
            VELMORA_REPORT(opened.damage_text());
            m_damage += (m_damage.empty() ? "" : "; ") + opened.damage_text();
            return;
        }
        std::cout << "Dataset_Binary_Seismic::gather_cache_clear the made plane " << data.text()
                  << " is left out until it is made again: " << opened.damage_text() << std::endl;
        opened = OpenedKind();
    };
    plane(stationStored, kStationGathers, m_station_data_path, m_station_offset_path, m_station_count_path,
          m_station_plane, m_station_lookup_offset, m_station_lookup_count);
    plane(!stationStored, kShotGathers, m_shot_data_path, m_shot_offset_path, m_shot_count_path, m_shot_plane,
          m_shot_lookup_offset, m_shot_lookup_count);
}

bool Dataset_Binary_Seismic::has_shot_gathers()
{
    // An unreadable lookup leaves the plane without gathers.
    return m_shot_offset_path.valid() && VelmoraFileSystem::instance().file_exists(m_shot_data_path) &&
           !m_shot_lookup_count.empty();
}

bool Dataset_Binary_Seismic::has_station_gathers()
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    return m_station_offset_path.valid() && fs.file_exists(m_station_data_path) &&
           fs.file_exists(m_station_offset_path) && fs.file_exists(m_station_count_path) &&
           !m_station_lookup_count.empty();
}

void Dataset_Binary_Seismic::plane_files_remove(const RootPath& data, const RootPath& offset, const RootPath& count)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // A plane made again is read from its new file.
    for (FileReader* reader : {&m_shot_reader, &m_station_reader})
        if (data.valid() && reader->path() == data.text()) reader->close();
    for (const auto* p : {&data, &offset, &count})
        if (p->valid() && fs.file_exists(*p)) fs.file_remove(*p);
}

void Dataset_Binary_Seismic::clear_temporary()
{
    plane_files_remove(m_station_data_path, m_station_offset_path, m_station_count_path);
    m_station_lookup_offset.clear();
    m_station_lookup_count.clear();
}

// ---- gathers ------------------------------------------------------------------------

std::shared_ptr<Gather> Dataset_Binary_Seismic::blob_gather(FileReader& data, OpenedKind& plane, int64_t id,
                                                            int64_t offset, int64_t size)
{
    // A gather its lookup places that cannot be read (the file cut short or
    // unreadable since the opening, or bytes that are no whole gather) is
    // damage of the plane and of the dataset, named once: its readers end
    // their work on it.
    const std::string name = data.path().substr(data.path().rfind('/') + 1);
    const auto damaged = [&](const std::string& why) {
        plane.damaged(name, "gather " + std::to_string(id) + " (" + std::to_string(size) + " bytes at " +
                                std::to_string(offset) + ") " + why);
        const std::string text = plane.damage_text();
        if (m_damage.find(text) == std::string::npos) {
            VELMORA_REPORT(text);
            m_damage += (m_damage.empty() ? "" : "; ") + text;
        }
        return std::make_shared<Gather>();
    };
    // The opening found every gather the lookups place inside the file, so
    // its size is asked again only when a read fails.
    if (offset < 0 || size <= 0) return damaged("is placed outside the file");
    m_work_buffer->ensureSize(static_cast<uint64_t>(size) + kWorkBufferSpare);
    m_work_buffer->m_position = 0;
    if (!VelmoraFileSystem::instance().buffer_read_fill_buffer(data, static_cast<uint64_t>(offset),
                                                               static_cast<uint64_t>(size), m_work_buffer))
        return damaged(size > data.size() - offset ? "lies past the end of the file" : "could not be read");
    m_work_buffer->m_position = 0;
    // The traces of the gather served last are used again once its caller
    // has let go of it.
    auto g = Gather::prestack_gather_extract(m_work_buffer, m_gatherRecycler);
    if (!g || g->traceCount() <= 0 || m_work_buffer->position() != static_cast<uint64_t>(size))
        return damaged("is no whole gather");
    return g;
}

std::shared_ptr<Gather> Dataset_Binary_Seismic::gather_using_child_id(int64_t childID, bool toParent,
                                                                      const std::string& kind)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto g = std::make_shared<Gather>();
    if (!m_loaded || !m_trace_table) return g;
    if (m_trace_table->column_exists("MarineDX") && !m_traceAllColumns)
        for (const char* n : {Hdr::ShotID, Hdr::StationID, "MarineDX", "MarineDY"})
            if (std::find(m_traceColumns.begin(), m_traceColumns.end(), n) == m_traceColumns.end())
                m_traceColumns.push_back(n);

    // A plane whose reader holds its data file open was found whole when it
    // was opened: its lookups stand for it until it is read again.
    const auto ready = [&](bool station) {
        const FileReader& reader = station ? m_station_reader : m_shot_reader;
        if (reader.is_open()) return !(station ? m_station_lookup_count : m_shot_lookup_count).empty();
        return station ? has_station_gathers() : has_shot_gathers();
    };
    const bool station = kind == Hdr::Station && ready(true);
    const bool shot = !station && kind == Hdr::Shot && ready(false);
    if (!station && !shot) return g;
    auto& counts = station ? m_station_lookup_count : m_shot_lookup_count;
    auto& offsets = station ? m_station_lookup_offset : m_shot_lookup_offset;
    const bool known = counts.count(childID) && offsets.count(childID);
    if (!known) {
        if (station) {
            std::cout << kWho << "ERROR " << " child_id " << childID << " plane " << kind << " is_station_order() "
                      << is_station_order() << " plane " << kind << "\n"
                      << kWho << " m_station_lookup_count.count(child_id) " << counts.count(childID)
                      << " m_station_lookup_offset.count(child_id) " << offsets.count(childID) << "\n"
                      << kWho << " m_station_lookup_count " << counts.size() << " m_station_lookup_offset "
                      << offsets.size() << std::endl;
        }
        return g;
    }
    // A reader that holds the plane's data file keeps it until the planes
    // are opened again (`gather_cache_clear` closes it); one that does not
    // is given the file as the plane's opening found it, or by its path.
    FileReader& data = station ? m_station_reader : m_shot_reader;
    const RootPath& dataPath = station ? m_station_data_path : m_shot_data_path;
    if (!data.is_open() || data.path() != dataPath.text()) {
        const OpenedKind& plane = station ? m_station_plane : m_shot_plane;
        if (plane.has(dataPath.name())) data.set_part(plane, dataPath.name());
        else data.set_path(dataPath);
    }
    g = blob_gather(data, station ? m_station_plane : m_shot_plane, childID, offsets[childID], counts[childID]);

    // The table's columns are those its opening listed (and those added
    // through it since): a gather lists nothing.
    m_trace_table->m_table_all_columns = m_traceAllColumns;
    if (!m_traceAllColumns) m_trace_table->m_table_columns = m_traceColumns;
    // The IDs the blob gave each trace keep their values (a header the
    // gather holds is not taken from the rows), so their columns are not
    // read, except the one the rows are matched by when the blob numbers no
    // trace.
    const char* matchedBy = station ? Hdr::ShotID : Hdr::StationID;
    const bool byCounter = g->headerExists(Hdr::Trace, Hdr::Counter);
    std::vector<std::string>& held = m_trace_table->m_table_columns_held;
    held.clear();
    for (const char* id : {Hdr::ShotID, Hdr::StationID})
        if ((byCounter || std::strcmp(id, matchedBy) != 0) && g->headerExists(Hdr::Trace, id)) held.emplace_back(id);
    auto rows = m_trace_table->table_int64(station ? Hdr::StationID : Hdr::ShotID, childID, childID, true, m_verbose);
    if (rows) Tools_Gather::add_trace_table_headers_choose_id(g, rows, Hdr::Counter, matchedBy, m_verbose);

    g->headerSetSequence(Hdr::Trace, Hdr::ConnectionID, m_connection_id, 0);
    if (toParent) {
        if (ShotConn) ShotConn->convertGatherIDs_ChildToParent(g);
        if (StationConn) StationConn->convertGatherIDs_ChildToParent(g);
    }
    ++m_gathers_served;
    return g;
}

// ---- appending a plane ------------------------------------------------------------------

void Dataset_Binary_Seismic::gather_append_prep(const std::string& kind)
{
    m_shot_append = false;
    m_station_append = false;
    m_shot_append_offset = 0;
    m_station_append_offset = 0;
    m_append_file.reset();
    // A dataset whose folder was not opened has no plane files to write.
    if (!m_shot_data_path.valid()) return;
    if (kind == Hdr::Station) {
        if (has_station_gathers()) return;
        m_station_append = true;
        m_station_lookup_offset.clear();
        m_station_lookup_count.clear();
        std::cout << "Dataset_Binary_Seismic::gather_append_prep clear" << std::endl;
        m_append_buffer = std::make_shared<Buffer>(0);
        plane_files_remove(m_station_data_path, m_station_offset_path, m_station_count_path);
        m_append_file = std::make_unique<PendingFile>(m_station_data_path);
    } else if (kind == Hdr::Shot) {
        if (has_shot_gathers()) return;
        m_shot_append = true;
        m_shot_lookup_offset.clear();
        m_shot_lookup_count.clear();
        m_append_buffer = std::make_shared<Buffer>(0);
        plane_files_remove(m_shot_data_path, m_shot_offset_path, m_shot_count_path);
        m_append_file = std::make_unique<PendingFile>(m_shot_data_path);
    }
    // A data file that cannot be written aside fails the first append.
    if (m_append_file && !m_append_file->refusal().empty()) VELMORA_REPORT(m_append_file->refusal());
}

void Dataset_Binary_Seismic::append_abort(const std::string& kind)
{
    // The temporary goes; the plane's name was cleared when the series began.
    m_append_file.reset();
    if (kind == Hdr::Shot) {
        m_shot_append = false;
        m_shot_lookup_offset.clear();
        m_shot_lookup_count.clear();
        plane_files_remove(m_shot_data_path, m_shot_offset_path, m_shot_count_path);
    } else {
        m_station_append = false;
        m_station_lookup_offset.clear();
        m_station_lookup_count.clear();
        plane_files_remove(m_station_data_path, m_station_offset_path, m_station_count_path);
    }
    m_append_buffer.reset();
}

bool Dataset_Binary_Seismic::gather_append(int32_t id, const std::string& kind, const std::shared_ptr<Buffer>& blob)
{
    if (!blob) return true;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const uint64_t length = blob->position();
    // Appended to the temporary: the plane's name is taken only by the whole
    // file.
    const auto write = [&](const std::shared_ptr<Buffer>& bytes, uint64_t count) {
        return m_append_file && m_append_file->ok() && fs.buffer_append(m_append_file->path(), bytes, count);
    };
    if (kind == Hdr::Shot && m_shot_append && m_append_buffer) {
        m_append_buffer->putBytes(blob->data(), length);
        m_shot_lookup_offset[id] = m_shot_append_offset;
        m_shot_lookup_count[id] = static_cast<int64_t>(length);
        m_shot_append_offset += static_cast<int64_t>(length);
        if (m_append_buffer->position() > kAppendFlushBytes) {
            if (!write(m_append_buffer, m_append_buffer->position())) {
                append_abort(kind);
                return false;
            }
            m_append_buffer->m_position = 0;
        }
    } else if (kind == Hdr::Station && m_station_append) {
        blob->m_position = 0;
        const auto g = Gather::prestack_gather_extract(blob);
        const uint64_t end = blob->position();
        if (end != length || g->traceCount() <= 0) {
            std::cout << "Dataset_Binary_Seismic::gather_append" << " LOGIC ERROR " << id << " curr_pos " << length
                      << " new_pos " << end << " diff " << static_cast<int64_t>(length) - static_cast<int64_t>(end)
                      << " g " << g->traceCount() << std::endl;
            // The series is abandoned: no file of the plane is finished, so
            // the plane stays unavailable instead of pointing at a bad blob.
            VELMORA_REPORT("gather_append: blob does not decode to its own length, append series aborted");
            append_abort(kind);
            blob->m_position = length;
            return true;
        }
        blob->m_position = length;
        m_station_lookup_offset[id] = m_station_append_offset;
        m_station_lookup_count[id] = static_cast<int64_t>(length);
        if (!write(blob, length)) {
            append_abort(kind);
            return false;
        }
        m_station_append_offset += static_cast<int64_t>(length);
    }
    return true;
}

bool Dataset_Binary_Seismic::gather_append_finish(const std::string& kind)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const auto finish = [&](const RootPath& offsetPath, const RootPath& countPath,
                            const std::map<int64_t, int64_t>& offsets, const std::map<int64_t, int64_t>& counts) {
        if (!m_append_file || !m_append_file->ok()) return false;
        if (m_append_buffer && m_append_buffer->position() > 0 &&
            !fs.buffer_append(m_append_file->path(), m_append_buffer, m_append_buffer->position()))
            return false;
        // The whole data file takes its name before the lookups that place
        // its gathers are saved; a series of no gathers leaves no data file.
        if (fs.file_exists(m_append_file->path())) {
            if (!m_append_file->commit()) return false;
        } else {
            m_append_file->discard();
        }
        return SeismicDatasetBuilder::lookup_save(offsetPath, offsets) &&
               SeismicDatasetBuilder::lookup_save(countPath, counts);
    };
    bool finished = true;
    if (kind == Hdr::Shot && m_shot_append)
        finished = finish(m_shot_offset_path, m_shot_count_path, m_shot_lookup_offset, m_shot_lookup_count);
    else if (kind == Hdr::Station && m_station_append)
        finished = finish(m_station_offset_path, m_station_count_path, m_station_lookup_offset,
                          m_station_lookup_count);
    // A plane whose files are not all written is not left half made.
    if (!finished) append_abort(kind);
    m_append_file.reset();
    m_append_buffer.reset();
    m_shot_append = false;
    m_station_append = false;
    m_shot_append_offset = 0;
    m_station_append_offset = 0;
    return finished;
}

// ---- DX/DY sorts --------------------------------------------------------------------------

std::vector<std::string> Dataset_Binary_Seismic::dxdy_check_map()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<std::string> out;
    if (m_path.empty()) return out;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const RootPath folder = m_folder.child("DX_DY_Sorts");
    if (!fs.dir_exists(folder)) return out;
    std::vector<std::string> names;
    fs.dir_list(folder, names);
    for (const auto& n : names)
        if (fs.file_exists(folder.child(n, "lookup"))) out.push_back(n);
    return out;
}

RootPath Dataset_Binary_Seismic::dxdy_sort_path(int32_t binSize, int32_t maxOffset)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_path.empty()) return {};
    const RootPath folder = m_folder.child("DX_DY_Sorts");
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // A folder that cannot be made shows in the first save of the sort.
    if (!fs.dir_exists(folder)) static_cast<void>(fs.dir_create(folder));
    return folder.child(DXDY_Sort::sort_name(binSize, maxOffset));
}

bool Dataset_Binary_Seismic::dxdy_sort_open(const std::string& sortName)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_dxdy_sorts.count(sortName)) return true;
    if (m_path.empty()) return false;
    auto sort = DXDY_Sort::open_listed(m_folder.child("DX_DY_Sorts"), sortName,
                                       dxdy_check_map());
    if (!sort) return false;  // a later open tries again
    m_dxdy_sorts[sortName] = sort;
    return true;
}

std::shared_ptr<Gather> Dataset_Binary_Seismic::dxdy_gather(double x, double y, const std::string& sortName)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!dxdy_sort_open(sortName)) return std::make_shared<Gather>();
    auto g = m_dxdy_sorts[sortName]->gather(x, y);
    dxdy_cell_to_merge(g);
    return g;
}

std::shared_ptr<DeltaX_DeltaY_Sort_Map> Dataset_Binary_Seismic::dxdy_info(const std::string& sortName)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!dxdy_sort_open(sortName)) return nullptr;
    return m_dxdy_sorts[sortName]->m_foldMap;
}

bool Dataset_Binary_Seismic::dxdy_create(const std::shared_ptr<DeltaX_DeltaY_Sort_Manager>& sort, const std::string&)
{
    if (!sort || sort->failed()) {
        // A failed sort must not replace the finished sort of that name.
        VELMORA_REPORT(sort ? "dxdy_create: the sort failed, nothing written" : "dxdy_create: no sort");
        return false;
    }
    const RootPath path = dxdy_sort_path(sort->BinSize, sort->MaxOffset);
    std::cout << "Dataset_Binary_Seismic::dxdy_create  " << " pathdxdy " << path.text() << std::endl;
    if (!path.valid() || sort->BinSize < 1) {
        std::cout << "Dataset_Binary_Seismic::dxdy_create ERROR " << " pathdxdy " << path.text() << std::endl;
        VELMORA_REPORT("dxdy_create: no dataset folder or a bin size below 1");
        return false;
    }
    {
        // An open sort of that name describes the files about to be replaced.
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_dxdy_sorts.erase(DXDY_Sort::sort_name(sort->BinSize, sort->MaxOffset));
    }
    DXDY_Sort out(path, true);
    if (!out.m_ok) {
        std::cout << "Dataset_Binary_Seismic::dxdy_create ERROR " << " pathdxdy " << path.text() << std::endl;
        return false;
    }
    return out.write_from(sort, "Dataset_Binary_Seismic::dxdy_create");
}

}  // namespace Tarnwick
