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
#include "data/Shared/velmorafilesystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cstring>
#include <iostream>

namespace Tarnwick {

namespace {

const char* kSource = "data/VNS/tomovns";

constexpr int32_t kHeaderBytes = 110;
constexpr int32_t kDepthMagic = 4545227;
constexpr int32_t kVolumeMagic = 6221551;
constexpr int32_t kTableMagic = 244;
constexpr int32_t kFileVersion = 1000;

bool writeWhole(const QString& path, const uint8_t* bytes, uint64_t count)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(reinterpret_cast<const char*>(bytes), static_cast<qint64>(count)) != static_cast<qint64>(count))
        return false;
    return file.commit();
}

// The column's index, added (int32 or double) when the table lacks it.
int32_t columnOf(Table& table, const char* name, int32_t type)
{
    const int32_t c = table.column_index(name, -1);
    return c >= 0 ? c : table.column_add(name, type);
}

std::shared_ptr<Buffer> tableRecord(Table& table, const char* idName)
{
    const int64_t rows = std::max<int64_t>(0, table.row_count());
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
        b->putDouble(table.getDouble(row, count));
        b->putDouble(table.getDouble(row, error));
        const double v = table.getDouble(row, residual);
        b->putDouble(v);
        b->putDouble(v);
    }
    return b;
}

}  // namespace

std::shared_ptr<Array_Float_1D> TomoVNS::depth_profile()
{
    const int32_t nz = std::max(1, m_nodeCountZ);
    auto out = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(nz));
    out->fill(0.0f);
    if (!m_grid) return out;
    const auto cover = m_grid->array_bool(Hdr::RayPath_Coverage, false);
    const auto nodeZ = threeD_Get(Hdr::NodeZ);
    const int32_t n = std::min(nz, nodeZ->length3());
    for (int32_t i = 0; i < m_grid->nodeCountX(); ++i)
        for (int32_t j = 0; j < m_grid->nodeCountY(); ++j) {
            if (!cover->get(i, j)) continue;
            const float* z = nodeZ->trace_if_present(i, j);
            if (!z) continue;
            for (int32_t k = 0; k < n; ++k) out->m_data[k] = z[0] - z[k];
        }
    out->minmax_stale = true;
    return out;
}

std::shared_ptr<Buffer> TomoVNS::cardovane_slowness(const std::shared_ptr<Buffer>& header)
{
    const int32_t nx = m_grid ? m_grid->nodeCountX() : 0;
    const int32_t ny = m_grid ? m_grid->nodeCountY() : 0;
    const int32_t nz = m_nodeCountZ;
    const uint64_t volume = static_cast<uint64_t>(nx) * static_cast<uint64_t>(ny) * static_cast<uint64_t>(nz);
    auto b = std::make_shared<Buffer>(kHeaderBytes + 12 + 4 * static_cast<uint64_t>(nz) + 5 * (20 + 4 * volume));
    b->m_swap = true;
    // A missing or short input header gives zeros.
    const bool headerUsable = header && header->length() >= static_cast<uint64_t>(kHeaderBytes);
    if (headerUsable)
        std::memcpy(b->data(), header->data(), kHeaderBytes);
    else
        std::memset(b->data(), 0, kHeaderBytes);
    b->m_position = kHeaderBytes;
    b->putInt32(kDepthMagic);
    b->putInt32(kFileVersion);
    b->putInt32(nz);
    const auto depths = depth_profile();
    for (int32_t k = 0; k < nz; ++k) b->putFloat(k < static_cast<int32_t>(depths->length) ? depths->m_data[k] : 0.0f);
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
                const float* c = a ? a->trace_if_present(i, j) : nullptr;
                for (int32_t k = 0; k < nz; ++k) {
                    const float v = c && k < stored ? c[k] : 0.0f;
                    uint32_t u = 0;
                    std::memcpy(&u, &v, 4);
                    u = __builtin_bswap32(u);
                    std::memcpy(out, &u, 4);
                    out += 4;
                }
            }
        b->m_position += 4 * volume;
    }
    return b;
}

bool TomoVNS::cardovane_write(const std::string& home, const std::string& project, const std::string& input,
                              const std::string& output)
{
    for (const std::string* name : {&project, &input, &output})
        if (!path_name_valid(*name)) {
            VELMORA_REPORT("TomoVNS::cardovane_write refused the name \"" + *name + "\"; nothing written");
            return false;
        }
    const QString base = QString::fromStdString(home + "/RefractionProjects/" + project + "/TomoVNS/");
    const QString in = base + QString::fromStdString(input);
    const QString out = base + QString::fromStdString(output);
    if (!QDir().mkpath(out)) {
        VELMORA_REPORT("TomoVNS::cardovane_write cannot create " + out.toStdString());
        return false;
    }
    // The input model's other files, only where the output lacks them:
    // regular files of the folder itself, no symbolic link followed, and no
    // lock file of the file layer (those belong to the input's files).
    const QDir inDir(in);
    if (inDir.exists())
        for (const QFileInfo& f : inDir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
            if (f.fileName() == "Model.slowness" || f.fileName().endsWith("_lock") || f.isSymLink() || !f.isFile())
                continue;
            const QString target = out + "/" + f.fileName();
            const QFileInfo t(target);
            if (t.exists() || t.isSymLink()) continue;
            QFile::copy(f.filePath(), target);
        }

    std::shared_ptr<Buffer> header;
    {
        QFile file(in + "/Model.slowness");
        const QFileInfo info(file);
        if (!info.isSymLink() && file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.read(kHeaderBytes);
            header = std::make_shared<Buffer>(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                              static_cast<uint64_t>(bytes.size()));
            if (bytes.size() >= 4) {
                header->m_swap = true;
                std::cout << "TomoVNS::cardovane_write magic " << header->getInt32At(0) << std::endl;
            }
        }
    }
    bool ok = true;
    const auto slowness = cardovane_slowness(header);
    ok = writeWhole(out + "/Model.slowness", slowness->data(), slowness->m_position) && ok;
    if (m_shotTable) {
        const auto shots = tableRecord(*m_shotTable, Hdr::ShotID);
        ok = writeWhole(out + "/Model.shots", shots->data(), shots->m_position) && ok;
    }
    if (m_stationTable) {
        const auto receivers = tableRecord(*m_stationTable, Hdr::StationID);
        ok = writeWhole(out + "/Model.receivers", receivers->data(), receivers->m_position) && ok;
    }
    std::string lines;
    for (const auto& line : history()) lines += line + "\n";
    ok = writeWhole(out + "/History.txt", reinterpret_cast<const uint8_t*>(lines.data()), lines.size()) && ok;
    if (!ok) VELMORA_REPORT("TomoVNS::cardovane_write could not write every file into " + out.toStdString());
    return ok;
}

bool TomoVNS::cardovane_write(DataStore& options)
{
    const char* keys[4] = {"brellinhome", "project", "vns_input", "vns_output"};
    std::string values[4];
    std::string missing;
    for (int q = 0; q < 4; ++q) {
        const bool present = options.value_exists(keys[q]);
        values[q] = options.value_get(keys[q], "Error");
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

}  // namespace

std::shared_ptr<TomoVNS> TomoVNS::cardovane_read(const std::string& runFolder, std::string& failure)
{
    failure.clear();
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();

    // The surface: one 2-D record whose lengths the reader checks against the
    // bytes of the file.
    const std::string surfacePath = runFolder + "/Model.surface";
    std::shared_ptr<Array_Float_2D> surface;
    if (fs.file_exists(surfacePath)) {
        auto buffer = fs.buffer_read_file(surfacePath);
        buffer->m_swap = true;
        surface = readArray_Float2D(buffer);
    }
    if (!surface) {
        failure = "Error reading elevation file";
        return nullptr;
    }
    surface->minmax_stale = true;
    float surfaceMin = 0.0f, surfaceMax = 0.0f;
    for (int32_t i = 0; i < surface->length1; ++i)
        for (int32_t j = 0; j < surface->length2; ++j) {
            const float v = surface->m_data[i][j];
            if ((i == 0 && j == 0) || v < surfaceMin) surfaceMin = v;
            if ((i == 0 && j == 0) || v > surfaceMax) surfaceMax = v;
        }
    std::cout << "TomoVNS::cardovane_read surface min " << surfaceMin << " max " << surfaceMax << std::endl;

    const std::string modelPath = runFolder + "/Model.slowness";
    if (!fs.file_exists(modelPath)) {
        failure = "Error reading VNS model file";
        return nullptr;
    }
    // The file is read in ranges: the header, the depth record, then the
    // slowness volume straight into the model's columns. The further volumes
    // are never read.
    const uint64_t fileSize = static_cast<uint64_t>(std::max<int64_t>(0, fs.file_size(modelPath)));
    auto modelFileError = [&failure]() -> std::shared_ptr<TomoVNS> {
        failure = "Error reading VNS model file";
        return nullptr;
    };
    if (fileSize < 8) return modelFileError();
    bool readOk = false;
    const uint64_t headLength = std::min<uint64_t>(fileSize, 8 + slownessHeaderBytes(1001) + 12);
    auto b = fs.buffer_read_range(modelPath, 0, headLength, &readOk);
    if (!readOk) return modelFileError();
    b->m_swap = true;
    const int32_t magic = b->getInt32();
    const int32_t version = b->getInt32();
    std::cout << "TomoVNS::cardovane_read magic " << magic << " version " << version << std::endl;
    if (version != 1000 && version != 1001 && version != 1002) {
        failure = "Unrecognized VNS version";
        return nullptr;
    }
    const uint64_t depthAt = 8 + slownessHeaderBytes(version);
    if (fileSize < depthAt + 12) return modelFileError();
    if (version != 1000) {
        const bool vti = b->getByte() != 0;
        const double delta = b->getDouble();
        const double epsilon = b->getDouble();
        if (version == 1002)
            std::cout << "TomoVNS::cardovane_read VTI " << vti << " delta " << delta << " epsilon " << epsilon
                      << std::endl;
    }
    const bool marine = b->getByte() != 0;
    const double waterVelocity = b->getDouble();
    const double originX = b->getDouble();
    const double originY = b->getDouble();
    const double minElevation = b->getDouble();
    const double maxElevation = b->getDouble();
    const double cellSize = b->getDouble();
    b->getDouble();
    b->getDouble();
    const double angle = b->getDouble();
    const int32_t nx = b->getInt32();
    const int32_t ny = b->getInt32();
    const int32_t nz = b->getInt32();
    if (version == 1002) std::cout << "TomoVNS::cardovane_read water velocity " << waterVelocity << std::endl;
    std::cout << "TomoVNS::cardovane_read marine " << marine << " nx " << nx << " ny " << ny << " nz " << nz
              << " position " << depthAt << " elevation " << minElevation << " to " << maxElevation << std::endl;

    // The depth record, whole, through the sibling-product reader.
    const int32_t depthCount = b->getInt32At(depthAt + 8);
    if (depthCount < 0 || static_cast<uint64_t>(depthCount) > (fileSize - depthAt - 12) / 4) return modelFileError();
    const uint64_t depthBytes = 12 + 4 * static_cast<uint64_t>(depthCount);
    auto depthRecord = fs.buffer_read_range(modelPath, depthAt, depthBytes, &readOk);
    if (!readOk) return modelFileError();
    depthRecord->m_swap = true;
    std::shared_ptr<Array_Float_1D> depths = readArray_Float(depthRecord);
    const uint64_t volumeAt = depthAt + depthBytes;
    if (!depths || fileSize < volumeAt + 20) return modelFileError();
    auto volumeHead = fs.buffer_read_range(modelPath, volumeAt, 20, &readOk);
    volumeHead->m_swap = true;
    if (!readOk || volumeHead->getInt32() != CardovaneArrays::kMagic3D ||
        volumeHead->getInt32() != CardovaneArrays::kVersion)
        return modelFileError();
    const int32_t l1 = volumeHead->getInt32();
    const int32_t l2 = volumeHead->getInt32();
    const int32_t l3 = volumeHead->getInt32();

    // One check before the loops: every array has the header's sizes (a
    // depth record below the 1-D minimum is raised by the array itself), and
    // the file holds the whole volume.
    const bool countsOk = nx >= 1 && ny >= 1 && nz >= 1 && nz <= kMaxNodeCountZ;
    const bool sizesOk = countsOk && surface->length1 == nx && surface->length2 == ny &&
                         depths->length == std::max<uint64_t>(static_cast<uint64_t>(nz), Array_Float_1D::kMinLength) &&
                         l1 == nx && l2 == ny && l3 == nz;
    if (!sizesOk) {
        failure = "VNS model sizes do not agree";
        return nullptr;
    }
    const uint64_t columns = static_cast<uint64_t>(nx) * static_cast<uint64_t>(ny);
    const uint64_t columnBytes = 4 * static_cast<uint64_t>(nz);
    if ((fileSize - volumeAt - 20) / columnBytes < columns) return modelFileError();

    auto grid = std::make_shared<ModelGrid>();
    grid->setup(originX, originY, std::max(0.5, cellSize), angle, nx, ny);
    auto model = std::make_shared<TomoVNS>(grid, depths, surface);
    auto target = model->threeD_Get(Hdr::Slowness);
    const int32_t copied = std::min(nz, model->m_nodeCountZ);
    // Whole columns per read, some 16 MB at a time.
    const uint64_t perRead = std::max<uint64_t>(1, (uint64_t(16) << 20) / columnBytes);
    std::vector<float> column_values(static_cast<size_t>(model->m_nodeCountZ), 0.0f);
    auto chunk = std::make_shared<Buffer>(perRead * columnBytes);
    uint64_t at = volumeAt + 20;
    for (uint64_t first = 0; first < columns; first += perRead) {
        const uint64_t count = std::min(perRead, columns - first);
        if (!fs.buffer_read_fill_buffer(modelPath, at, count * columnBytes, chunk)) return modelFileError();
        at += count * columnBytes;
        const uint8_t* bytes = chunk->data();
        for (uint64_t c = 0; c < count; ++c) {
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
