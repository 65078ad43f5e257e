#include "data/Shared/grid3d.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/tools_math.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {
const char* kSource = "data/Shared/grid3d";
}  // namespace

Grid3D::Grid3D() = default;

void Grid3D::updateCounts()
{
    const int64_t ni = static_cast<int64_t>(m_maxInline) - m_minInline + 1;
    const int64_t nc = static_cast<int64_t>(m_maxCrossline) - m_minCrossline + 1;
    m_inlineCount = static_cast<int32_t>(std::clamp<int64_t>(ni, 0, INT32_MAX));
    m_crosslineCount = static_cast<int32_t>(std::clamp<int64_t>(nc, 0, INT32_MAX));
}

// ---- building ------------------------------------------------------------------

void Grid3D::importCSV(int32_t count, const std::vector<int32_t>& inlines, const std::vector<int32_t>& crosslines,
                       const std::vector<double>& xs, const std::vector<double>& ys)
{
    const size_t n = std::min({static_cast<size_t>(std::max(count, 0)), inlines.size(), crosslines.size(), xs.size(),
                               ys.size()});
    m_fitTable = std::make_shared<Table>("Grid", 0);
    const int32_t cInline = m_fitTable->column_add("Inline", ColumnType::Int32);
    const int32_t cCrossline = m_fitTable->column_add("Crossline", ColumnType::Int32);
    const int32_t cX = m_fitTable->column_add("CdpX", ColumnType::Double);
    const int32_t cY = m_fitTable->column_add("CdpY", ColumnType::Double);
    const int32_t cError = m_fitTable->column_add("Error", ColumnType::Double);

    m_minInline = m_minCrossline = 2000000000;
    m_maxInline = m_maxCrossline = -2000000000;
    for (size_t i = 0; i < n; ++i) {
        m_minInline = std::min(m_minInline, inlines[i]);
        m_maxInline = std::max(m_maxInline, inlines[i]);
        m_minCrossline = std::min(m_minCrossline, crosslines[i]);
        m_maxCrossline = std::max(m_maxCrossline, crosslines[i]);
    }
    updateCounts();

    // Four plane fits v = c0 + c1 u + c2 w.
    MathTools fit;
    const auto solve = [&](auto value, auto u, auto w, double& c0, double& c1, double& c2) {
        fit.plane_reset();
        for (size_t i = 0; i < n; ++i) fit.plane_add(value(i), u(i), w(i));
        if (!fit.plane_solve()) return;
        c0 = fit.c0();
        c1 = fit.c1();
        c2 = fit.c2();
    };
    const auto il = [&](size_t i) { return static_cast<double>(inlines[i]); };
    const auto xl = [&](size_t i) { return static_cast<double>(crosslines[i]); };
    const auto x = [&](size_t i) { return xs[i]; };
    const auto y = [&](size_t i) { return ys[i]; };
    solve(xl, x, y, m_XL0, m_dXLdX, m_dXLdY);
    solve(il, x, y, m_IL0, m_dILdX, m_dILdY);
    solve(y, il, xl, m_Y0, m_dYdIL, m_dYdXL);
    solve(x, il, xl, m_X0, m_dXdIL, m_dXdXL);

    m_largestFitError = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double erri = std::fabs(il(i) - inline_of(xs[i], ys[i]));
        const double errc = std::fabs(xl(i) - crossline_of(xs[i], ys[i]));
        const double errx = std::fabs(xs[i] - cdpX(il(i), xl(i)));
        const double erry = std::fabs(ys[i] - cdpY(il(i), xl(i)));
        std::cout << "Grid3D::importCSV " << " erri " << erri << " errc " << errc << " errx " << errx << " erry "
                  << erry << std::endl;
        const auto row = static_cast<uint64_t>(m_fitTable->addRow());
        m_fitTable->putInt32(row, cInline, inlines[i]);
        m_fitTable->putInt32(row, cCrossline, crosslines[i]);
        m_fitTable->putDouble(row, cX, xs[i]);
        m_fitTable->putDouble(row, cY, ys[i]);
        m_fitTable->putDouble(row, cError, std::max(errx, erry));
        m_largestFitError = std::max(m_largestFitError, std::max(errx, erry));
    }
    m_binSizeInline = std::sqrt(m_dYdIL * m_dYdIL + m_dXdIL * m_dXdIL);
    m_binSizeCrossline = std::sqrt(m_dYdXL * m_dYdXL + m_dXdXL * m_dXdXL);
    std::cout << "Grid3D::importCSV m_binSizeInline " << m_binSizeInline << std::endl;
    std::cout << "Grid3D::importCSV m_binSizeCrossline " << m_binSizeCrossline << std::endl;
    m_valid = true;
}

// ---- named arrays ----------------------------------------------------------------

std::shared_ptr<Array_Bool_2D> Grid3D::array_bool(const std::string& name, bool fill)
{
    auto& slot = m_mapArrayBool2D[name];
    if (!slot) {
        slot = std::make_shared<Array_Bool_2D>(m_inlineCount, m_crosslineCount);
        slot->fill(fill);
    }
    return slot;
}

std::shared_ptr<Array_I32_2D> Grid3D::array_int(const std::string& name, int32_t fill)
{
    auto& slot = m_mapArrayI32_2D[name];
    if (!slot) {
        slot = std::make_shared<Array_I32_2D>(m_inlineCount, m_crosslineCount);
        slot->fill(fill);
    }
    return slot;
}

std::shared_ptr<Array_Float_2D> Grid3D::array_float(const std::string& name, float fill)
{
    auto& slot = m_mapArrayFloat2D[name];
    if (!slot) {
        slot = std::make_shared<Array_Float_2D>(m_inlineCount, m_crosslineCount);
        slot->fill(fill);
    }
    return slot;
}

void Grid3D::set_array_bool(const std::string& name, const std::shared_ptr<Array_Bool_2D>& array)
{
    if (name.empty() || !array) return;
    if (array->length1 != m_inlineCount) VELMORA_REPORT("bad count");
    if (array->length2 != m_crosslineCount) VELMORA_REPORT("bad count");
    m_mapArrayBool2D[name] = array;
}

void Grid3D::set_array_float(const std::string& name, const std::shared_ptr<Array_Float_2D>& array)
{
    if (name.empty() || !array) return;
    if (array->length1 != m_inlineCount) VELMORA_REPORT("bad count");
    if (array->length2 != m_crosslineCount) VELMORA_REPORT("bad count");
    m_mapArrayFloat2D[name] = array;
}

// ---- records -----------------------------------------------------------------------

void Grid3D::writeHeader(Buffer& b, int32_t version) const
{
    b.putInt32(kMagic);
    b.putInt32(version);
    for (const double v : {m_binSizeInline, m_binSizeCrossline, m_dILdX, m_dILdY, m_IL0, m_dXLdX, m_dXLdY, m_XL0,
                           m_dXdIL, m_dXdXL, m_X0, m_dYdIL, m_dYdXL, m_Y0})
        b.putDouble(v);
    b.putInt32(m_minInline);
    b.putInt32(m_maxInline);
    b.putInt32(m_minCrossline);
    b.putInt32(m_maxCrossline);
}

void Grid3D::save(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) {
        VELMORA_REPORT("null");
        return;
    }
    writeHeader(*buffer, kVersion);
    Buffer::putMapArrayI32_2D(m_mapArrayI32_2D, buffer);
    Buffer::putMapArrayBool2D(m_mapArrayBool2D, buffer);
    Buffer::putMapArrayFloat2D(m_mapArrayFloat2D, buffer);
}

void Grid3D::save_header(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) {
        VELMORA_REPORT("null");
        return;
    }
    writeHeader(*buffer, kVersionHeader);
}

void Grid3D::load(const std::shared_ptr<Buffer>& buffer)
{
    m_valid = false;
    if (!buffer) {
        VELMORA_REPORT("null");
        return;
    }
    Buffer& b = *buffer;
    if (b.remaining() < kHeaderBytes) {
        VELMORA_REPORT("bad record");
        return;
    }
    if (b.getInt32() != kMagic) {
        VELMORA_REPORT("bad magic");
        return;
    }
    const int32_t version = b.getInt32();
    if (version != kVersion && version != kVersionHeader) {
        VELMORA_REPORT("Bad version");
        return;
    }
    double v[14];
    for (double& value : v) value = b.getDouble();
    int32_t ranges[4];
    for (int32_t& r : ranges) r = b.getInt32();
    const int64_t bins = (static_cast<int64_t>(ranges[1]) - ranges[0] + 1) *
                         (static_cast<int64_t>(ranges[3]) - ranges[2] + 1);
    if (ranges[1] < ranges[0] || ranges[3] < ranges[2] || bins > kMaxBins) {
        VELMORA_REPORT("bad record");
        return;
    }
    m_binSizeInline = v[0];
    m_binSizeCrossline = v[1];
    m_dILdX = v[2];
    m_dILdY = v[3];
    m_IL0 = v[4];
    m_dXLdX = v[5];
    m_dXLdY = v[6];
    m_XL0 = v[7];
    m_dXdIL = v[8];
    m_dXdXL = v[9];
    m_X0 = v[10];
    m_dYdIL = v[11];
    m_dYdXL = v[12];
    m_Y0 = v[13];
    m_minInline = ranges[0];
    m_maxInline = ranges[1];
    m_minCrossline = ranges[2];
    m_maxCrossline = ranges[3];
    updateCounts();
    if (version == kVersion) {
        if (!Buffer::getMapArrayI32_2D(m_mapArrayI32_2D, buffer)) return;
        if (!Buffer::getMapArrayBool2D(m_mapArrayBool2D, buffer)) return;
        if (!Buffer::getMapArrayFloat2D(m_mapArrayFloat2D, buffer)) return;
    }
    m_valid = true;
}

int64_t Grid3D::memory_size() const
{
    auto buffer = std::make_shared<Buffer>(1000);
    save(buffer);
    return static_cast<int64_t>(buffer->position());
}

// ============================================================================
// The inline/crossline form of a model grid
// ============================================================================

std::shared_ptr<Grid3D> ModelGrid::grid3d()
{
    auto grid = std::make_shared<Grid3D>();
    const int32_t nx = m_nodeCountX;
    const int32_t ny = m_nodeCountY;
    const int32_t corners[4][2] = {{0, 0}, {nx - 1, 0}, {nx - 1, ny - 1}, {0, ny - 1}};
    std::vector<int32_t> inlines, crosslines;
    std::vector<double> xs, ys;
    for (const auto& c : corners) {
        inlines.push_back(m_inlineAtOrigin + c[0]);
        crosslines.push_back(m_crosslineAtOrigin + c[1]);
        xs.push_back(nodeX(c[0], c[1]));
        ys.push_back(nodeY(c[0], c[1]));
    }
    grid->importCSV(4, inlines, crosslines, xs, ys);
    std::cout << "ModelGrid::grid3d() " << " m_nodeCountX " << nx << " g->inlineCount() " << grid->inlineCount()
              << " m_nodeCountY " << ny << " g->crosslineCount() " << grid->crosslineCount() << std::endl;
    const double il = grid->minInline() + 20;
    const double xl = grid->minCrossline() + 40;
    std::cout << "ModelGrid::grid3d() " << " dx " << nodeX(20, 40) - grid->cdpX(il, xl) << std::endl;
    std::cout << "ModelGrid::grid3d() " << " dy " << nodeY(20, 40) - grid->cdpY(il, xl) << std::endl;
    for (const auto& [name, array] : m_mapArrayFloat2D) {
        if (!array) continue;
        grid->set_array_float(name, array->clone());
        std::cout << "ModelGrid::grid3d() m_mapArrayFloat2D " << " n.first " << name << std::endl;
    }
    for (const auto& [name, array] : m_mapArrayBool2D) {
        if (!array) continue;
        grid->set_array_bool(name, array->clone());
        if (name == Hdr::RayPath_Coverage) grid->set_array_bool("Valid", array->clone());
        std::cout << "ModelGrid::grid3d() m_mapArrayBool2D " << " n.first " << name << std::endl;
    }
    return grid;
}

}  // namespace Tarnwick
