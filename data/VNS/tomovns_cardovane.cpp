// TomoVNS: the model folder handed back to a Cardovane project
// ("Model.slowness", "Model.shots", "Model.receivers", "History.txt").
#include "data/VNS/tomovns.h"

#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"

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
    // regular files of the folder itself, no symbolic link followed.
    const QDir inDir(in);
    if (inDir.exists())
        for (const QFileInfo& f : inDir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
            if (f.fileName() == "Model.slowness" || f.isSymLink() || !f.isFile()) continue;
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

}  // namespace Tarnwick
