// TomoVNS: the model folder handed back to a Cardovane project
// ("Model.slowness", "Model.shots", "Model.receivers", "History.txt").
#include "data/VNS/tomovns.h"

#include "data/Seismic/cardovane_arrays.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <limits>

namespace Tarnwick {

namespace {

const char* kSource = "data/VNS/tomovns";

constexpr auto kHeaderBytes = static_cast<int32_t>(TomoVNS::CardovaneHeader::kBytes);
// These tags open the depth record, each volume record and each table record, and kFileVersion
// follows each of them. They are part of the on-disk layout, so a changed value changes the
// format.
constexpr int32_t kDepthMagic = 4545227;
constexpr int32_t kVolumeMagic = 6221551;
constexpr int32_t kTableMagic = 244;
constexpr int32_t kFileVersion = 1000;

// The column's index, added (int32 or double) when the table lacks it.
int32_t columnOf(Table& table, const char* name, int32_t type)
{
    const int32_t c = table.column_index(name, -1);
    return c >= 0 ? c : table.column_add(name, type);
}

// Serialises a shot or station table as a 12-byte head (tag, version, row count) followed by one
// fixed-size record per row. The table is taken by non-const reference because columns it lacks
// are added to it on the way, so saving can widen the caller's table.
std::shared_ptr<Buffer> tableRecord(Table& table, const char* idName)
{
    const int64_t rows = std::max<int64_t>(0, table.row_count());
    // A row takes 36 bytes: a 4-byte id and four 8-byte doubles. Ten rows therefore need 12 + 360
    // = 372 bytes. The puts below must keep adding up to this size.
    auto b = std::make_shared<Buffer>(static_cast<uint64_t>(12 + rows * 36));
    b->m_swap = true;
    b->putInt32(kTableMagic);
    b->putInt32(kFileVersion);
    b->putInt32(static_cast<int32_t>(rows));
    const int32_t id = columnOf(table, idName, ColumnType::Int32);
    const int32_t count = columnOf(table, Hdr::VNS_Count, ColumnType::Int32);
    const int32_t error = columnOf(table, Hdr::VNS_Error, ColumnType::Double);
    const int32_t residual = columnOf(table, Hdr::VNS_Residual, ColumnType::Double);
    for (int64_t r = 0; r < rows; ++r) {
        const auto row = static_cast<uint64_t>(r);
        b->putInt32(table.getInt32(row, id));
        // The count column is created as an integer but goes out as a double, since the record
        // holds a single integer, the id.
        b->putDouble(table.getDouble(row, count));
        b->putDouble(table.getDouble(row, error));
        const double v = table.getDouble(row, residual);
        // The residual fills both of the last two doubles of the row; dropping one would shift all
        // rows after the first.
        b->putDouble(v);
        b->putDouble(v);
    }
    return b;
}

}  // namespace

// Derives one depth per level from the node elevations, measured downward from the column's top
// node. Elevations 100, 90, 75 give depths 0, 10, 25. The result has at least one element and
// stays all zero when there is no grid or no covered column with a node trace.
std::shared_ptr<Array_Float_1D> TomoVNS::depth_profile()
{
    const int32_t nz = std::max(1, m_nodeCountZ);
    auto out = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(nz));
    out->fill(0.0f);
    if (!m_grid) return out;
    const auto cover = m_grid->array_bool(Hdr::RayPath_Coverage, false);
    const auto nodeZ = threeD_Get(Hdr::NodeZ);
    // The node volume may hold fewer levels than the model states; the levels beyond it keep depth
    // 0.
    const int32_t n = std::min(nz, nodeZ->length3());
    for (int32_t i = 0; i < m_grid->nodeCountX(); ++i)
        for (int32_t j = 0; j < m_grid->nodeCountY(); ++j) {
            if (!cover->get(i, j)) continue;
            const float* z = nodeZ->trace_if_present(i, j);
            if (!z) continue;
            // Each covered column overwrites the profile, so the last one in i-then-j order
            // decides it. The single profile thus describes the whole model only where the columns
            // share the same level spacing.
            for (int32_t k = 0; k < n; ++k) out->m_data[k] = z[0] - z[k];
        }
    out->minmax_stale = true;
    return out;
}

// Validates the leading bytes of an input "Model.slowness" and keeps a private copy of them. It
// returns null with the reason in failure, worded to follow the file's name in the caller's
// message; on success failure is empty.
std::unique_ptr<TomoVNS::CardovaneHeader> TomoVNS::CardovaneHeader::take(const std::shared_ptr<Buffer>& bytes,
                                                                         std::string& failure)
{
    failure.clear();
    if (!bytes || bytes->length() < kBytes) {
        failure = "holds no whole header of " + std::to_string(kBytes) + " bytes";
        return nullptr;
    }
    // The version, big-endian, after the magic.
    const uint8_t* b = bytes->data();
    // The version is assembled by shifts, so neither the host's byte order nor the buffer's swap
    // flag matters: bytes 00 00 03 E9 give 3 * 256 + 233 = 1001.
    const int32_t version = static_cast<int32_t>((uint32_t(b[4]) << 24) | (uint32_t(b[5]) << 16) |
                                                 (uint32_t(b[6]) << 8) | uint32_t(b[7]));
    // Version 1000 is turned away because its header lacks the 17 bytes of VTI fields, so a copy
    // of fixed length would run into the depth record.
    if (version != 1001 && version != 1002) {
        failure = "has a header of version " + std::to_string(version) + ", not of a " + std::to_string(kBytes) +
                  "-byte header (1001 or 1002)";
        return nullptr;
    }
    std::unique_ptr<CardovaneHeader> header(new CardovaneHeader());
    std::memcpy(header->m_bytes, b, kBytes);
    return header;
}

// Builds the complete file image in memory: the input's header verbatim, the depth record, then
// five volumes. Whatever the header states comes from the input, while the counts in the records
// come from this model, and cardovane_slowness_parse accepts a file only when the two agree.
std::shared_ptr<Buffer> TomoVNS::cardovane_slowness(const CardovaneHeader& header)
{
    const int32_t nx = m_grid ? m_grid->nodeCountX() : 0;
    const int32_t ny = m_grid ? m_grid->nodeCountY() : 0;
    const int32_t nz = m_nodeCountZ;
    const uint64_t volume = static_cast<uint64_t>(nx) * static_cast<uint64_t>(ny) * static_cast<uint64_t>(nz);
    // The exact size is reserved up front because the samples are later written through a raw
    // pointer. For 2 x 3 x 4 nodes the depth record takes 12 + 16 = 28 bytes and each volume 20 +
    // 96 = 116, so 28 + 580 = 608 bytes follow the header.
    auto b = std::make_shared<Buffer>(kHeaderBytes + 12 + 4 * static_cast<uint64_t>(nz) + 5 * (20 + 4 * volume));
    b->m_swap = true;
    std::memcpy(b->data(), header.data(), kHeaderBytes);
    // The memcpy does not move the write position, so it is set by hand; otherwise the depth
    // record would overwrite the header.
    b->m_position = kHeaderBytes;
    b->putInt32(kDepthMagic);
    b->putInt32(kFileVersion);
    b->putInt32(nz);
    const auto depths = depth_profile();
    for (int32_t k = 0; k < nz; ++k) b->putFloat(k < static_cast<int32_t>(depths->length) ? depths->m_data[k] : 0.0f);
    // The order is the file's order, and cardovane_store picks its volumes by these positions. The
    // null fifth entry is written as a full volume of zeros.
    const std::shared_ptr<Partial3D_Float> arrays[5] = {threeD_Get(Hdr::Slowness), threeD_Get(Hdr::Weight),
                                                        threeD_Get(Hdr::Error), threeD_Get(Hdr::Count), nullptr};
    for (const auto& a : arrays) {
        b->putInt32(kVolumeMagic);
        b->putInt32(kFileVersion);
        b->putInt32(nx);
        b->putInt32(ny);
        b->putInt32(nz);
        const int32_t stored = a ? std::min(nz, a->length3()) : 0;
        // Big-endian samples straight into the bytes (the size is reserved above).
        uint8_t* out = b->data() + b->m_position;
        for (int32_t i = 0; i < nx; ++i)
            for (int32_t j = 0; j < ny; ++j) {
                // A column without a stored trace, and levels deeper than the array, are written
                // as zeros, so each volume keeps its full size whatever the sparse array holds.
                const float* c = a ? a->trace_if_present(i, j) : nullptr;
                for (int32_t k = 0; k < nz; ++k) {
                    const float v = c && k < stored ? c[k] : 0.0f;
                    uint32_t u = 0;
                    // The sample's bits move through memcpy, so no float is ever loaded with its
                    // bytes reversed. The unconditional swap yields big-endian output on a
                    // little-endian host.
                    std::memcpy(&u, &v, 4);
                    u = __builtin_bswap32(u);
                    std::memcpy(out, &u, 4);
                    out += 4;
                }
            }
        // The raw pointer bypassed the buffer's position; without this step the next volume's head
        // would land on the samples just written.
        b->m_position += 4 * volume;
    }
    return b;
}

// Checks everything that can be checked before touching the output, then creates the folder,
// copies the companion files and writes the new ones. A false result with refused set means that
// nothing was written; false with refused clear means that creating the folder or saving a file
// failed, and the output may be partly written.
bool TomoVNS::cardovane_write(const std::string& home, const std::string& project, const std::string& input,
                              const std::string& output, bool* refused)
{
    if (refused) *refused = false;
    // The three names become path components, so they are checked before any path is built from
    // them.
    for (const std::string* name : {&project, &input, &output})
        if (!path_name_valid(*name)) {
            VELMORA_REPORT("TomoVNS::cardovane_write refused the name \"" + *name + "\"; nothing written");
            if (refused) *refused = true;
            return false;
        }
    const RootPath base =
        VelmoraAppData::root_path_of(home).child("RefractionProjects", project).child("TomoVNS");
    const RootPath inPath = base.child(input);
    const RootPath outPath = base.child(output);
    auto& fs = VelmoraFileSystem::instance();

    // The input's header, which the new "Model.slowness" carries: without a
    // whole one nothing is written, so that the project's model stays as it
    // was rather than being replaced by one its readers refuse.
    const RootPath inSlowness = inPath.child("Model.slowness");
    std::string why;
    std::unique_ptr<CardovaneHeader> header;
    const int64_t inSize = fs.file_size(inSlowness);
    // The link test comes before the existence and size tests, so a link is reported as one
    // whatever it points to.
    if (fs.link_at(inSlowness)) {
        why = "is a symbolic link";
    } else if (!fs.file_exists(inSlowness)) {
        why = "is missing";
    } else if (inSize < kHeaderBytes) {
        // The size is clamped because file_size returns a signed value, and a negative one would
        // read oddly in the message.
        why = "holds " + std::to_string(std::max<int64_t>(inSize, 0)) + " bytes, fewer than a whole header's " +
              std::to_string(kHeaderBytes);
    } else {
        bool read = false;
        const auto bytes = fs.buffer_read_range(inSlowness, 0, kHeaderBytes, &read);
        if (read && bytes) {
            // The swap flag serves only the logged magic; take decodes the version from the raw
            // bytes itself.
            bytes->m_swap = true;
            std::cout << "TomoVNS::cardovane_write magic " << bytes->getInt32At(0) << std::endl;
            header = CardovaneHeader::take(bytes, why);
        } else {
            why = "cannot be read";
        }
    }
    if (!header) {
        VELMORA_REPORT("TomoVNS::cardovane_write refused: the input model's " + inSlowness.text() + " " + why +
                       "; nothing written into " + outPath.text());
        if (refused) *refused = true;
        return false;
    }

    if (!fs.dir_create(outPath)) {
        VELMORA_REPORT("TomoVNS::cardovane_write cannot create " + outPath.text());
        return false;
    }
    bool ok = true;
    // The input model's other files, only where the output lacks them:
    // regular files of the folder itself, no symbolic link followed, and no
    // lock file of the file layer (those belong to the input's files).
    // "Model.slowness" is written anew below.
    if (fs.dir_exists(inPath) && !fs.copy_recursive(inPath, outPath, false)) ok = false;

    const auto slowness = cardovane_slowness(*header);
    // The save call stands to the left of "&& ok", here and below, so that an earlier failure does
    // not short-circuit it: each file is still attempted and ok only remembers that something went
    // wrong.
    ok = fs.buffer_save_file(outPath.child("Model.slowness"), slowness, true) && ok;
    // A model without a shot or station table writes no such file, and any copy brought over from
    // the input folder then remains in the output.
    if (m_shotTable)
        ok = fs.buffer_save_file(outPath.child("Model.shots"), tableRecord(*m_shotTable, Hdr::ShotID), true) && ok;
    if (m_stationTable)
        ok = fs.buffer_save_file(outPath.child("Model.receivers"), tableRecord(*m_stationTable, Hdr::StationID),
                                 true) && ok;
    ok = fs.text_save(outPath.child("History.txt"), history()) && ok;
    if (!ok) VELMORA_REPORT("TomoVNS::cardovane_write could not write every file into " + outPath.text());
    return ok;
}

// Takes the four arguments from an option store. All absent keys are gathered first, so one report
// names them together, for example "project, vns_output". Callers of this form do not learn
// whether a failure was a refusal.
bool TomoVNS::cardovane_write(DataStore& options)
{
    // The order of the keys matches the parameters of the other overload, since the values are
    // passed on by index.
    const char* keys[4] = {"brellinhome", "project", "vns_input", "vns_output"};
    std::string values[4];
    std::string missing;
    for (int q = 0; q < 4; ++q) {
        const bool present = options.value_get_required(keys[q], values[q]);
        if (!present) missing += (missing.empty() ? "" : ", ") + std::string(keys[q]);
    }
    if (!missing.empty()) {
        VELMORA_REPORT("TomoVNS::cardovane_write missing " + missing + "; nothing written");
        return false;
    }
    return cardovane_write(values[0], values[1], values[2], values[3]);
}

namespace {

// Bytes of the "Model.slowness" header after magic and version: the VTI
// fields (versions 1001 and 1002), then the marine flag, nine doubles and
// the three node counts.
uint64_t slownessHeaderBytes(int32_t version) { return (version == 1000 ? 0u : 17u) + 1u + 9u * 8u + 3u * 4u; }

constexpr const char* kFileError = "Error reading VNS model file";
constexpr const char* kSizesError = "VNS model sizes do not agree";

// Sets the message and returns false, so that a check can fail in a single return statement.
bool refuse(std::string& failure, const char* text)
{
    failure = text;
    return false;
}

}  // namespace

// Walks the file's structure through a range reader and records where each volume's samples start,
// without loading them. The reader returns null for a range it cannot deliver. A negative
// volumeCount means as many volumes as the version calls for. After a failure, out may be partly
// filled and should not be used.
bool TomoVNS::cardovane_slowness_parse(uint64_t size, const SlownessBytes& read, int32_t volumeCount,
                                       CardovaneSlowness& out, std::string& failure)
{
    failure.clear();
    out = CardovaneSlowness();
    // Magic and version; a file shorter than that reads zeros (version 0).
    const uint64_t headLength = std::min<uint64_t>(size, 8 + slownessHeaderBytes(1001) + 12);
    std::shared_ptr<Buffer> b = headLength > 0 ? read(0, headLength) : nullptr;
    if (headLength > 0 && !b) return refuse(failure, kFileError);
    if (!b) b = std::make_shared<Buffer>(uint64_t(8));
    b->m_swap = true;
    out.magic = b->getInt32();
    out.version = b->getInt32();
    std::cout << "TomoVNS::cardovane_slowness magic " << out.magic << " version " << out.version << std::endl;
    if (out.version != 1000 && out.version != 1001 && out.version != 1002) {
        failure = "Unrecognized VNS version";
        return false;
    }
    // The depth record starts at byte 8 + 85 = 93 for version 1000 and at 8 + 102 = 110 for 1001
    // and 1002.
    const uint64_t depthAt = 8 + slownessHeaderBytes(out.version);
    // This guarantees that the first read covered the whole header and the depth count, and keeps
    // the subtraction of depthAt + 12 below from wrapping.
    if (size < depthAt + 12) return refuse(failure, kFileError);
    // Version 1000 has no VTI bytes, so reading them would shift all later fields; out keeps its
    // reset values instead.
    if (out.version != 1000) {
        out.vtiApply = b->getByte() != 0;
        out.vtiDelta = b->getDouble();
        out.vtiEpsilon = b->getDouble();
        if (out.version == 1002)
            std::cout << "TomoVNS::cardovane_slowness VTI " << out.vtiApply << " delta " << out.vtiDelta
                      << " epsilon " << out.vtiEpsilon << std::endl;
    }
    out.marine = b->getByte() != 0;
    out.waterVelocity = b->getDouble();
    out.originX = b->getDouble();
    out.originY = b->getDouble();
    out.minElevation = b->getDouble();
    out.maxElevation = b->getDouble();
    out.spacing = b->getDouble();
    // Two doubles are read and dropped to bring the position to the angle, the ninth and last
    // double before the node counts.
    b->getDouble();
    b->getDouble();
    out.angle = b->getDouble();
    out.nx = b->getInt32();
    out.ny = b->getInt32();
    out.nz = b->getInt32();
    if (out.version == 1002) std::cout << "TomoVNS::cardovane_slowness water velocity " << out.waterVelocity << std::endl;
    std::cout << "TomoVNS::cardovane_slowness marine " << out.marine << " nx " << out.nx << " ny " << out.ny
              << " nz " << out.nz << " position " << depthAt << std::endl;

    // The depth record, whole, through the sibling-product reader.
    const int32_t depthCount = b->getInt32At(depthAt + 8);
    // Dividing the bytes left gives the largest possible count. With 1000 bytes and the record at
    // 110, 878 / 4 allows 219 depths.
    if (depthCount < 0 || static_cast<uint64_t>(depthCount) > (size - depthAt - 12) / 4)
        return refuse(failure, kFileError);
    const uint64_t depthBytes = 12 + 4 * static_cast<uint64_t>(depthCount);
    auto depthRecord = read(depthAt, depthBytes);
    if (!depthRecord) return refuse(failure, kFileError);
    depthRecord->m_swap = true;
    out.depths = readArray_Float(depthRecord);
    if (!out.depths) return refuse(failure, kFileError);
    out.depths->print("importtomo-nodedepth");
    // The result is only remembered here, so a volume with a wrong magic or version is reported as
    // a file error before any disagreement of sizes.
    const bool countsOk = out.nx >= 1 && out.ny >= 1 && out.nz >= 1 && out.nz <= kMaxNodeCountZ &&
                          depthCount == out.nz;

    // The volumes, each checked against the header's node counts and the
    // bytes left before the next is looked at.
    uint64_t at = depthAt + depthBytes;
    // Negative counts are clamped so that the conversion to unsigned cannot turn them into huge
    // ones.
    const uint64_t columns = static_cast<uint64_t>(std::max(out.nx, 0)) * static_cast<uint64_t>(std::max(out.ny, 0));
    // Version 1002 calls for five volumes, the older ones for four. cardovane_read asks for one,
    // and the in-memory overload leaves the choice to the version.
    const int32_t wanted = volumeCount < 0 ? (out.version == 1002 ? 5 : 4) : volumeCount;
    for (int32_t v = 0; v < wanted; ++v) {
        if (size < at + 20) return refuse(failure, kFileError);
        auto head = read(at, 20);
        if (!head) return refuse(failure, kFileError);
        head->m_swap = true;
        const int32_t magic = head->getInt32();
        const int32_t version = head->getInt32();
        std::cout << "TomoVNS::cardovane_slowness volume " << v << " magic " << magic << " version " << version
                  << std::endl;
        if (magic != CardovaneArrays::kMagic3D || version != CardovaneArrays::kVersion)
            return refuse(failure, kFileError);
        const int32_t l1 = head->getInt32();
        const int32_t l2 = head->getInt32();
        const int32_t l3 = head->getInt32();
        // This has to precede the division below: countsOk ensures nz is at least 1, so
        // columnBytes cannot be zero.
        if (!countsOk || l1 != out.nx || l2 != out.ny || l3 != out.nz) return refuse(failure, kSizesError);
        const uint64_t columnBytes = 4 * static_cast<uint64_t>(out.nz);
        // Comparing by division avoids multiplying unchecked counts. For 2 x 3 x 4 nodes a column
        // takes 16 bytes and 6 columns are needed; with 95 bytes left, 95 / 16 = 5 and the file is
        // refused.
        if ((size - at - 20) / columnBytes < columns) return refuse(failure, kFileError);
        // The stored offset points past the 20-byte head, directly at the first sample.
        out.volumes.push_back(at + 20);
        at += 20 + columns * columnBytes;
    }
    // Reached with bad counts only when no volume was asked for, since the loop refuses them at
    // the first volume.
    if (!countsOk) return refuse(failure, kSizesError);
    // The end is the first byte after the last volume examined; further bytes in the file are not
    // an error.
    out.end = at;
    std::cout << "TomoVNS::cardovane_slowness read position " << at << std::endl;
    return true;
}

// Parses a file already held in memory by serving ranges from its bytes. A null file counts as
// empty and ends in a refusal.
bool TomoVNS::cardovane_slowness_parse(const std::shared_ptr<Buffer>& file, CardovaneSlowness& out,
                                       std::string& failure)
{
    const uint64_t size = file ? file->length() : 0;
    const SlownessBytes read = [&file, size](uint64_t offset, uint64_t count) -> std::shared_ptr<Buffer> {
        // The second test subtracts rather than adds, because offset + count could wrap around and
        // pass.
        if (offset > size || count > size - offset) return nullptr;
        return std::make_shared<Buffer>(file->data() + offset, count);
    };
    return cardovane_slowness_parse(size, read, -1, out, failure);
}

// Copies a parsed file into this model's existing grid, over the nodes that both have. It needs at
// least four volumes, so a result parsed for a single volume is ignored. The offsets must come
// from parsing this same file, since they are not checked again here.
void TomoVNS::cardovane_store(const std::shared_ptr<Buffer>& file, const CardovaneSlowness& parsed)
{
    if (!file || !m_grid || parsed.volumes.size() < 4 || !parsed.depths) return;
    const int32_t nx = std::min(parsed.nx, m_grid->nodeCountX());
    const int32_t ny = std::min(parsed.ny, m_grid->nodeCountY());
    auto nodeZ = threeD_Get(Hdr::NodeZ);
    const std::shared_ptr<Partial3D_Float> targets[3] = {threeD_Get(Hdr::Slowness), threeD_Get(Hdr::Weight),
                                                         threeD_Get(Hdr::Count)};
    // Slowness, Weight and Count are the file's first, second and fourth
    // volumes; Error (the third) is not kept.
    const uint64_t sources[3] = {parsed.volumes[0], parsed.volumes[1], parsed.volumes[3]};
    const auto cover = m_grid->array_bool(Hdr::RayPath_Coverage, false);
    const auto elevation = grid_get(Hdr::Elevation);
    std::cout << "TomoVNS::cardovane_store NodeZ " << nodeZ->length1() << " x " << nodeZ->length2() << " x "
              << nodeZ->length3() << " Elevation " << elevation->length1 << " x " << elevation->length2 << std::endl;

    const int32_t levels = nodeZ->length3();
    const int32_t stored = std::min(levels, parsed.nz);
    const int32_t depthCount = static_cast<int32_t>(parsed.depths->length);
    std::vector<float> column(static_cast<size_t>(std::max(levels, 1)), 0.0f);
    std::vector<uint32_t> swapped(column.size(), 0u);
    const uint8_t* bytes = file->data();
    const uint64_t columnBytes = 4 * static_cast<uint64_t>(parsed.nz);
    float lowest = std::numeric_limits<float>::max();
    float highest = -std::numeric_limits<float>::max();
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j) {
            cover->set(i, j, true);
            // The stride is the file's own ny, not the clipped one, or columns would be misplaced
            // when the grids differ. With ny = 3 and nz = 4, node (1, 2) starts at (1 * 3 + 2) *
            // 16 = 80 bytes.
            const uint64_t offset = (static_cast<uint64_t>(i) * static_cast<uint64_t>(parsed.ny) + j) * columnBytes;
            for (int t = 0; t < 3; ++t) {
                // The big-endian column, copied whole, then swapped in place;
                // levels the file does not hold (a model deeper than its
                // volumes) stay 0.
                std::memcpy(swapped.data(), bytes + sources[t] + offset, 4 * static_cast<size_t>(stored));
                for (size_t k = 0; k < static_cast<size_t>(stored); ++k) swapped[k] = __builtin_bswap32(swapped[k]);
                targets[t]->set_trace(i, j, reinterpret_cast<const float*>(swapped.data()));
            }
            // Nodes beyond the elevation grid take the value of its nearest edge node.
            const float top = elevation->get(std::min(i, elevation->length1 - 1), std::min(j, elevation->length2 - 1));
            for (int32_t k = 0; k < levels; ++k) {
                // This reverses depth_profile: a top of 250 with depths 0, 10, 25 gives elevations
                // 250, 240, 225. Levels without a depth are placed at the top elevation.
                column[static_cast<size_t>(k)] = top - (k < depthCount ? parsed.depths->m_data[k] : 0.0f);
                lowest = std::min(lowest, column[static_cast<size_t>(k)]);
                highest = std::max(highest, column[static_cast<size_t>(k)]);
            }
            nodeZ->set_trace(i, j, column.data());
        }
    // With no common node the extremes still hold their starting limits, which must not be saved
    // as the model's range.
    if (nx > 0 && ny > 0) {
        m_description->value_set_double("MinZ", lowest);
        m_description->value_set_double("MaxZ", highest);
    }
}

// Builds a new model from a run folder, using its surface, depths and slowness only. It returns
// null with the reason in failure. The surface comes first because the model's constructor needs
// it.
std::shared_ptr<TomoVNS> TomoVNS::cardovane_read(const RootPath& run, std::string& failure)
{
    failure.clear();
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();

    // The surface: one 2-D record whose lengths the reader checks against the
    // bytes of the file.
    const RootPath surfacePath = run.child("Model.surface");
    std::shared_ptr<Array_Float_2D> surface;
    if (fs.file_exists(surfacePath)) {
        auto buffer = fs.buffer_read_file(surfacePath);
        buffer->m_swap = true;
        surface = readArray_Float2D(buffer);
    }
    // A missing surface file and one whose record cannot be decoded end in the same message.
    if (!surface) {
        failure = "Error reading elevation file";
        return nullptr;
    }
    surface->minmax_stale = true;
    float surfaceMin = 0.0f, surfaceMax = 0.0f;
    for (int32_t i = 0; i < surface->length1; ++i)
        for (int32_t j = 0; j < surface->length2; ++j) {
            const float v = surface->m_data[i][j];
            // The first sample seeds both extremes, so a surface lying wholly above or below zero
            // is reported correctly. The values are only logged.
            if ((i == 0 && j == 0) || v < surfaceMin) surfaceMin = v;
            if ((i == 0 && j == 0) || v > surfaceMax) surfaceMax = v;
        }
    std::cout << "TomoVNS::cardovane_read surface min " << surfaceMin << " max " << surfaceMax << std::endl;

    const RootPath modelPath = run.child("Model.slowness");
    if (!fs.file_exists(modelPath)) {
        failure = kFileError;
        return nullptr;
    }
    // The file is read in ranges: the header, the depth record, then the
    // slowness volume straight into the model's columns. The further volumes
    // are never read.
    const uint64_t fileSize = static_cast<uint64_t>(std::max<int64_t>(0, fs.file_size(modelPath)));
    auto modelFileError = [&failure]() -> std::shared_ptr<TomoVNS> {
        failure = kFileError;
        return nullptr;
    };
    if (fileSize < 8) return modelFileError();
    const SlownessBytes read = [&fs, &modelPath](uint64_t offset, uint64_t count) -> std::shared_ptr<Buffer> {
        bool ok = false;
        auto range = fs.buffer_read_range(modelPath, offset, count, &ok);
        // A short range counts as a failure, so the parser never works on fewer bytes than it
        // asked for.
        return ok && range && range->length() >= count ? range : nullptr;
    };
    CardovaneSlowness parsed;
    // Only the first volume is checked, as only it is used. Success guarantees that volumes[0]
    // exists and that all node counts are at least 1, which the divisions below rely on.
    if (!cardovane_slowness_parse(fileSize, read, 1, parsed, failure)) return nullptr;
    const int32_t nx = parsed.nx;
    const int32_t ny = parsed.ny;
    const int32_t nz = parsed.nz;
    // The surface must match the header's node counts exactly; unlike cardovane_store, nothing is
    // clipped to a common area.
    if (surface->length1 != nx || surface->length2 != ny) {
        failure = kSizesError;
        return nullptr;
    }
    const uint64_t columns = static_cast<uint64_t>(nx) * static_cast<uint64_t>(ny);
    const uint64_t columnBytes = 4 * static_cast<uint64_t>(nz);

    auto grid = std::make_shared<ModelGrid>();
    grid->setup(parsed.originX, parsed.originY, std::max(0.5, parsed.spacing), parsed.angle, nx, ny);
    auto model = std::make_shared<TomoVNS>(grid, parsed.depths, surface);
    auto target = model->threeD_Get(Hdr::Slowness);
    // The model may hold a different number of levels than the file. Surplus file levels are
    // skipped, and model levels beyond the file stay 0, since those entries of column_values are
    // never written.
    const int32_t copied = std::min(nz, model->m_nodeCountZ);
    // Whole columns per read, some 16 MB at a time.
    const uint64_t perRead = std::max<uint64_t>(1, (uint64_t(16) << 20) / columnBytes);
    std::vector<float> column_values(static_cast<size_t>(model->m_nodeCountZ), 0.0f);
    auto chunk = std::make_shared<Buffer>(perRead * columnBytes);
    uint64_t at = parsed.volumes[0];
    for (uint64_t first = 0; first < columns; first += perRead) {
        // The last read covers only the columns left over; the shared chunk is sized for a full
        // read, so it always fits.
        const uint64_t count = std::min(perRead, columns - first);
        if (!fs.buffer_read_fill_buffer(modelPath, at, count * columnBytes, chunk)) return modelFileError();
        at += count * columnBytes;
        const uint8_t* bytes = chunk->data();
        for (uint64_t c = 0; c < count; ++c) {
            // Columns run with j fastest, as cardovane_slowness writes them, so quotient and
            // remainder by ny recover the node: with ny = 3, column 5 is node (1, 2).
            const uint64_t column = first + c;
            const uint8_t* p = bytes + c * columnBytes;
            for (int32_t z = 0; z < copied; ++z, p += 4) {
                const uint32_t u = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
                std::memcpy(&column_values[static_cast<size_t>(z)], &u, 4);
            }
            // The column is stored without being zeroed first.
            target->set_trace(static_cast<int32_t>(column / static_cast<uint64_t>(ny)),
                              static_cast<int32_t>(column % static_cast<uint64_t>(ny)), column_values.data());
        }
    }
    return model;
}

}  // namespace Tarnwick
