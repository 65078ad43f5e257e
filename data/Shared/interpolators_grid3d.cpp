// Model arrays carried onto an inline/crossline grid.
#include "data/Shared/interpolators.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"

#include <iostream>
#include <system_error>
#include <thread>
#include <vector>

namespace Tarnwick {

namespace {
const char* kSource = "data/Shared/interpolators";
}  // namespace

// Takes the samples in groups of kGroupSize: every sample gets a worker object whose run() fills
// one m_iz plane of the output, and a group's threads are joined before the next group starts,
// which bounds the threads alive at once. A failed check reports and returns with the output
// untouched.
void Interpolator_FullArray_ModelGrid_To_Grid3D::compute()
{
    if (!m_modelGrid || !m_grid3d || !m_input || !m_output) {
        VELMORA_REPORT("Interpolator_FullArray_ModelGrid_To_Grid3D::compute: a grid or array is missing");
        return;
    }
    const int32_t nz = m_input->length3;
    // The output may be larger than the grid; cells beyond the grid's counts and samples from nz
    // on keep their old values.
    if (m_output->length1 < m_grid3d->inlineCount() || m_output->length2 < m_grid3d->crosslineCount() ||
        m_output->length3 < nz) {
        VELMORA_REPORT("Interpolator_FullArray_ModelGrid_To_Grid3D::compute: the output of " +
                       std::to_string(m_output->length1) + " x " + std::to_string(m_output->length2) + " x " +
                       std::to_string(m_output->length3) + " cells is smaller than the grid");
        return;
    }
    // Header records give each worker grids of its own; the coverage mask
    // goes with the model grid as a copy.
    auto modelRecord = std::make_shared<Buffer>(100);
    m_modelGrid->serialize_header(modelRecord);
    auto gridRecord = std::make_shared<Buffer>(200);
    m_grid3d->save_header(gridRecord);
    const auto coverage = m_modelGrid->array_bool(Hdr::RayPath_Coverage, false);

    int32_t notStarted = 0;
    // The extra group takes the remainder. If kGroupSize were 8, nz = 20 would give groups of 8, 8
    // and 4, while nz = 16 would give a third group that stays empty because the inner condition
    // fails at once.
    for (int32_t g = 0; g < nz / kGroupSize + 1; ++g) {
        std::cout << "Interpolator_FullArray_ModelGrid_To_Grid3D::compute loop " << g << std::endl;
        std::vector<std::unique_ptr<Interpolator_FullArray_ModelGrid_To_Grid3D>> workers;
        for (int32_t e = 0; e < kGroupSize && kGroupSize * g + e < nz; ++e) {
            auto w = std::make_unique<Interpolator_FullArray_ModelGrid_To_Grid3D>();
            // Both records are reused for every worker, so each read has to begin at position 0
            // again.
            modelRecord->m_position = 0;
            // run() calls locate() and then reads the answer back from the model grid itself, so
            // threads sharing one grid would overwrite each other's location.
            w->m_modelGrid = std::make_shared<ModelGrid>(modelRecord);
            w->m_modelGrid->set_array_bool(Hdr::RayPath_Coverage, coverage->clone());
            gridRecord->m_position = 0;
            w->m_grid3d = std::make_shared<Grid3D>();
            w->m_grid3d->load(gridRecord);
            // Input and output are shared without a lock: the input is only read, and each worker
            // writes a different m_iz.
            w->m_input = m_input;
            w->m_output = m_output;
            w->m_iz = kGroupSize * g + e;
            w->m_fillRadius = m_fillRadius;
            w->m_verbose = e == 0 && g == kVerboseGroup;
            workers.push_back(std::move(w));
        }
        std::vector<std::thread> threads;
        std::vector<Interpolator_FullArray_ModelGrid_To_Grid3D*> left;
        for (auto& w : workers) {
            try {
                // The thread holds a bare pointer into workers, so the joins below must come
                // before that vector is destroyed at the end of the group.
                threads.emplace_back(&Interpolator_FullArray_ModelGrid_To_Grid3D::run, w.get());
            } catch (const std::system_error&) {
                ++notStarted;
                left.push_back(w.get());
            }
        }
        // Runs while the started threads are still working, so a failed start costs time but loses
        // no sample.
        for (auto* w : left) w->run();
        for (auto& t : threads) t.join();
    }
    m_output->minmax_stale = true;
    if (notStarted > 0)
        VELMORA_REPORT("Interpolator_FullArray_ModelGrid_To_Grid3D::compute could not start " +
                       std::to_string(notStarted) + " worker threads; their samples ran on the calling thread");
}

// Interpolates the sample m_iz at every grid cell the model can serve, lets the empty-grid fill
// supply the rest, then writes the whole plane.
void Interpolator_FullArray_ModelGrid_To_Grid3D::run()
{
    const Grid3D& grid = *m_grid3d;
    const int32_t il0 = grid.minInline();
    const int32_t xl0 = grid.minCrossline();
    const int32_t nIL = grid.inlineCount();
    const int32_t nXL = grid.crosslineCount();
    Interpolator_EmptyGrid fill(nIL, nXL, true);
    ModelGrid& model = *m_modelGrid;
    const Array_Float_3D& input = *m_input;
    int64_t ok = 0, badIndex = 0, badGrid = 0, badCover = 0;
    for (int32_t i = 0; i < nIL; ++i)
        for (int32_t j = 0; j < nXL; ++j) {
            // The coordinates use inline and crossline numbers, not indexes: with il0 = 100, i = 5
            // stands for inline 105.
            const double x = (il0 + i) * grid.m_dXdIL + grid.m_X0 + (xl0 + j) * grid.m_dXdXL;
            const double y = (il0 + i) * grid.m_dYdIL + grid.m_Y0 + (xl0 + j) * grid.m_dYdXL;
            model.locate(x, y);
            const ModelGridLocation& l = model.location();
            // A cell skipped here or below is simply not added to fill, which leaves it to be
            // filled from its neighbours. The order of the tests decides which counter it lands
            // in.
            if (l.outside) {
                ++badIndex;
                continue;
            }
            if (!l.inside) {
                ++badGrid;
                continue;
            }
            if (!l.covered) {
                ++badCover;
                continue;
            }
            // The model's nodes may outnumber the input's: such nodes count
            // as outside.
            if (!input.inside(l.ix1, l.iy1, m_iz)) {
                ++badGrid;
                continue;
            }
            // Bilinear mean of four nodes. With dx = 0.25 and dy = 0.5 the weights are 0.375,
            // 0.125, 0.375 and 0.125, which sum to 1.
            const float v = input.m_data[l.ix0][l.iy0][m_iz] * l.one_minus_dx * l.one_minus_dy +
                            input.m_data[l.ix1][l.iy0][m_iz] * l.dx * l.one_minus_dy +
                            input.m_data[l.ix0][l.iy1][m_iz] * l.one_minus_dx * l.dy +
                            input.m_data[l.ix1][l.iy1][m_iz] * l.dx * l.dy;
            fill.add(i, j, v, 1.0f);
            ++ok;
        }
    if (m_verbose)
        std::cout << "Interpolator_FullArray_ModelGrid_To_Grid3D::run() " << " iz " << m_iz << " numok " << ok
                  << " total " << static_cast<int64_t>(nIL) * nXL << " numbadindex " << badIndex << " numbadgrid "
                  << badGrid << " numbadcover " << badCover << std::endl;
    // If no cell was added, the result is zero everywhere and the plane is written as zeros.
    const auto result = fill.compute(m_fillRadius, false);
    Array_Float_3D& output = *m_output;
    for (int32_t i = 0; i < nIL; ++i)
        for (int32_t j = 0; j < nXL; ++j) output.m_data[i][j][m_iz] = result->get(i, j);
}

}  // namespace Tarnwick
