// Ray-path coverage for new models and the small spatial operations of a
// merge: connection hulls, the interpolator over a column, the marine test,
// kills inside the polygon, survey ranges and the release of cached models.
#include "data/ProgramLogic/program_merge.h"

#include "data/AANS/aans_model.h"
#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/program_connection.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/cruderaycoverage.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/gridextents.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/iterator_geometrytable.h"
#include "data/Shared/polygon.h"
#include "data/Shared/polygon_outline.h"
#include "data/Shared/progressnotice.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/utilities.h"
#include "data/VNS/tomovns.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <system_error>
#include <thread>
#include <vector>

namespace Tarnwick {

namespace {

const char* kSource = "data/ProgramLogic/program_merge";

// The key shared by convex_hulls, which stores a hull in each dataset's information, and
// hulls_collect, which reads it back.
constexpr const char* kConvexHull = "ConvexHull";

// More cells than this make no interpolator: the bin size does not fit the
// survey.
constexpr int64_t kMaxInterpolatorCells = 100000000;

// The coverage arrays of a new model grid, each created with its fill value.
struct CoverageArrays {
    std::shared_ptr<Array_Float_2D> maxOffset;
    // The fill of 1e10 means "no distance yet". The hull approximation separates such nodes from
    // reached ones by comparing with 1e9.
    std::shared_ptr<Array_Float_2D> minOffset;
    // In the hull approximation, the number of connection hulls over a node, which stands in for a
    // trace count.
    std::shared_ptr<Array_Float_2D> fold;
    std::shared_ptr<Array_Bool_2D> covered;
};

// rayPath_Prep calls this only for its effect on the grid and drops the result; rayPath_Prep_hulls
// calls it for the pointers.
CoverageArrays coverageArrays(ModelGrid& grid)
{
    CoverageArrays a;
    a.maxOffset = grid.array_float(Hdr::RayPath_MaxOffset, 1000.0f);
    a.minOffset = grid.array_float(Hdr::RayPath_MinOffset, 1e10f);
    a.fold = grid.array_float("Fold", 0.0f);
    a.covered = grid.array_bool(Hdr::RayPath_Coverage, false);
    return a;
}

// Drops the entries that nobody but the cache holds.
template <typename Model>
void releaseUnheld(std::map<std::string, std::shared_ptr<Model>>& cache)
{
    // A use count of 1 is the map's own reference. Erasing returns the following iterator, so the
    // loop steps forward itself only for entries it keeps; null entries go too. The count can be
    // relied on only while nobody can take a model out of the cache, so callers hold the merge's
    // lock.
    for (auto it = cache.begin(); it != cache.end();)
        it = !it->second || it->second.use_count() <= 1 ? cache.erase(it) : std::next(it);
}

}  // namespace

// ============================================================================
// Connection hulls and the hull approximation of the coverage
// ============================================================================

void Program_Merge::convex_hulls()
{
    // One outline per connection under the same index, null connections included, so that c
    // addresses both vectors. Each table is walked once and its points are offered to all
    // connections.
    std::vector<Polygon_Outline> outlines(m_connections.size(), Polygon_Outline(10.0));
    const std::pair<std::shared_ptr<Table>, bool> tables[] = {{shots_owned(), true}, {stations_owned(), false}};
    for (const auto& [table, shots] : tables) {
        Iterator_GeometryTable it(table, nullptr);
        while (it.next()) {
            for (size_t c = 0; c < m_connections.size(); ++c) {
                const auto& dataset = m_connections[c];
                if (!dataset) continue;
                const auto& conn = shots ? dataset->ShotConn : dataset->StationConn;
                // A point counts for a dataset when the connection table of its kind lists the
                // point's id. The same shot or station can therefore shape several hulls.
                if (conn && conn->parentExists(it.m_id)) outlines[c].addPoint(it.m_easting, it.m_northing);
            }
        }
    }
    for (size_t c = 0; c < m_connections.size(); ++c) {
        const auto& dataset = m_connections[c];
        if (!dataset || !dataset->m_information) continue;
        const auto hull = outlines[c].polygon();
        if (!hull || hull->pointCount() < 3) continue;
        dataset->m_information->polygon_set(kConvexHull, hull);
        // The stored hull is a cache: `rayPath_Prep_hulls` computes the hulls
        // again at every use.
        static_cast<void>(dataset->data_store_save());
    }
}

// The result is packed: null datasets and those without a usable hull leave no gap, so a position
// here need not match the one in m_connections. Only the sizes can be compared.
std::vector<std::shared_ptr<Polygon>> Program_Merge::hulls_collect()
{
    std::vector<std::shared_ptr<Polygon>> hulls;
    for (const auto& dataset : m_connections) {
        if (!dataset || !dataset->m_information || !dataset->m_information->buffer_exists(kConvexHull)) continue;
        auto hull = dataset->m_information->polygon_get(kConvexHull);
        if (hull && hull->pointCount() > 2) hulls.push_back(hull);
    }
    return hulls;
}

// Approximates coverage without reading traces: nodes under the hulls are counted and widened by
// one node, distances to the nearest point are seeded, spread, smoothed and doubled. It works on
// m_rayPathGrid, which must be set up first. Every false return comes before the first write to
// the arrays, so the caller can go on to the full computation with a blank grid.
bool Program_Merge::rayPath_Prep_hulls()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto grid = m_rayPathGrid;
    if (!grid) return false;
    const CoverageArrays arrays = coverageArrays(*grid);

    convex_hulls();
    auto hulls = hulls_collect();
    if (hulls.size() < m_connections.size()) {
        convex_hulls();
        hulls = hulls_collect();
        // One connection without a hull, or one null entry, is enough to give up, because its area
        // would be missing from the result. With no connections the sizes agree at 0 and no node
        // ends up covered.
        if (hulls.size() != m_connections.size()) return false;
    }

    const auto start = std::chrono::steady_clock::now();
    std::cout << "Program_Merge::rayPath_Prep use convex hulls... " << std::endl;
    const int32_t nI = grid->nodeCountX();
    const int32_t nC = grid->nodeCountY();
    const double s = grid->nodeSpacingH();
    const double ca = grid->cosAngle();
    const double sa = grid->sinAngle();
    const double ox = grid->originX();
    const double oy = grid->originY();
    // Row pointers into the arrays, indexed [i][j] with i along the grid's first axis. "arrays"
    // shares ownership and has to stay in scope as long as they are used.
    float** fold = arrays.fold->m_data;
    float** minOffset = arrays.minOffset->m_data;
    bool** covered = arrays.covered->m_data;
    const auto elapsed = [&start](const char* label) {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        std::cout << label << ", millisec = " << ms << std::endl;
    };

    // Step 1: the number of hulls over every node. A node clearly outside a
    // hull's box (beyond the inside test's vertex tolerance, a millionth of
    // the extent) is outside that hull; the others take the test.
    struct Box {
        // Limits in map coordinates, not node indices, so they hold for a rotated grid as well.
        double x0, x1, y0, y1;
    };
    std::vector<Box> boxes;
    for (const auto& hull : hulls) {
        Box b{hull->getX(0), hull->getX(0), hull->getY(0), hull->getY(0)};
        for (int32_t k = 1; k < hull->pointCount(); ++k) {
            b.x0 = std::min(b.x0, hull->getX(k));
            b.x1 = std::max(b.x1, hull->getX(k));
            b.y0 = std::min(b.y0, hull->getY(k));
            b.y1 = std::max(b.y1, hull->getY(k));
        }
        // Twice the tolerance of the inside test, so the box cannot reject a node that the test
        // would accept. A hull 10000 wide and 4000 high gets a margin of 0.02 on each side.
        const double margin = 2e-6 * std::max(b.x1 - b.x0, b.y1 - b.y0);
        boxes.push_back({b.x0 - margin, b.x1 + margin, b.y0 - margin, b.y1 + margin});
    }
    // Keeps the result of step 1 apart from "covered" and "fold", which step 2 writes while it
    // still needs to know which nodes lay under a hull. The size is multiplied as size_t, so it
    // cannot overflow 32 bits.
    std::vector<char> mask(static_cast<size_t>(nI) * static_cast<size_t>(nC), 0);
    const auto marked = [&mask, nC](int32_t i, int32_t j) { return mask[static_cast<size_t>(i) * nC + j] != 0; };
    for (int32_t i = 0; i < nI; ++i) {
        for (int32_t j = 0; j < nC; ++j) {
            // Turns node indices into map coordinates by rotating and then shifting to the origin.
            // With spacing 50 and node (2, 3), an angle of 0 gives the origin plus (100, 150), and
            // an angle of 90 degrees gives the origin plus (-150, 100).
            const double x = ox + i * s * ca - j * s * sa;
            const double y = oy + i * s * sa + j * s * ca;
            int32_t n = 0;
            for (size_t h = 0; h < hulls.size(); ++h) {
                const Box& b = boxes[h];
                if (x < b.x0 || x > b.x1 || y < b.y0 || y > b.y1) continue;
                if (hulls[h]->isInside(x, y)) ++n;
            }
            if (n < 1) continue;
            fold[i][j] = static_cast<float>(n);
            mask[static_cast<size_t>(i) * nC + j] = 1;
        }
    }
    elapsed("Program_Merge::rayPath_Prep step 1 ");

    // Step 2: one node of widening. "Fold" is rewritten in place, so a node
    // sees the rewritten values of the nodes scanned before it.
    for (int32_t i = 0; i < nI; ++i) {
        for (int32_t j = 0; j < nC; ++j) {
            bool any = false;
            float largest = 0.0f;
            for (int32_t a = std::max(i - 1, 0); a <= std::min(i + 1, nI - 1); ++a) {
                for (int32_t b = std::max(j - 1, 0); b <= std::min(j + 1, nC - 1); ++b) {
                    if (!marked(a, b)) continue;
                    // The order of the scan is part of the result. Take three marked nodes in a
                    // row with folds 3, 1, 1: the second becomes 3, and the third then sees that 3
                    // and becomes 3 as well, though it lies two nodes from the first.
                    largest = any ? std::max(largest, fold[a][b]) : fold[a][b];
                    any = true;
                }
            }
            // Decided by the mask and not by "covered" itself, which keeps the widening at one
            // node; testing the array being written would let coverage run on across the grid.
            covered[i][j] = any;
            fold[i][j] = any ? largest : 0.0f;
        }
    }
    elapsed("Program_Merge::rayPath_Prep step 2 ");

    // Step 3: the distance to the nearest live shot or station within two
    // nodes.
    for (const auto& table : {shots_owned(), stations_owned()}) {
        Iterator_GeometryTable it(table, nullptr);
        while (it.next()) {
            const double dx = it.m_easting - ox;
            const double dy = it.m_northing - oy;
            // The inverse of the node formula: rotate back, then divide by the spacing. With
            // spacing 50 and an angle of 90 degrees, an offset of (-150, 100) from the origin
            // gives fi = 2 and fj = 3.
            const double fi = (dx * ca + dy * sa) / s;
            const double fj = (dy * ca - dx * sa) / s;
            // Converting a double outside the range of int32_t is undefined, so such points are
            // dropped before the cast. The limit also leaves room for the plus and minus 2 below.
            if (!std::isfinite(fi) || !std::isfinite(fj) || std::fabs(fi) > 1e9 || std::fabs(fj) > 1e9) continue;
            const auto pi = static_cast<int32_t>(std::trunc(fi));
            const auto pj = static_cast<int32_t>(std::trunc(fj));
            // A window of five by five nodes around the truncated position, cut at the grid's
            // edges. A point slightly outside still counts: fi = -1.5 truncates to -1, and rows 0
            // and 1 are visited.
            for (int32_t a = std::max(pi - 2, 0); a <= std::min(pi + 2, nI - 1); ++a) {
                for (int32_t b = std::max(pj - 2, 0); b <= std::min(pj + 2, nC - 1); ++b) {
                    if (!covered[a][b]) continue;
                    const double nx = ox + a * s * ca - b * s * sa;
                    const double ny = oy + a * s * sa + b * s * ca;
                    const auto d = static_cast<float>(std::hypot(it.m_easting - nx, it.m_northing - ny));
                    minOffset[a][b] = std::min(minOffset[a][b], d);
                }
            }
        }
    }

    // Propagation through covered nodes, seven by seven, at most 1000 passes:
    // a covered node above 1e9 takes the smallest value + distance of the
    // covered nodes below 1e9 around it, all from the values at the start of
    // the pass. A node below 1e9 never changes again, so only the waiting
    // nodes near nodes reached so far can change: those are the candidates of
    // a pass, and the passes cost what changes, not the grid. A pass over the
    // whole grid would find the same values and the same counts.
    float distance[10][10];
    // Distances by index difference, so the passes need no square roots. With spacing 50, entry
    // [3][0] is 150 and [1][1] about 70.7. The windows below reach 3 nodes, so only indices 0 to 3
    // are read.
    for (int32_t p = 0; p < 10; ++p)
        for (int32_t q = 0; q < 10; ++q)
            distance[p][q] = static_cast<float>(std::sqrt((p * s) * (p * s) + (q * s) * (q * s) + 1e-10));
    // Reads the arrays as they are at the moment of the call, so its answer changes once a pass
    // has written its values.
    const auto waiting = [&](int32_t i, int32_t j) { return covered[i][j] && minOffset[i][j] > 1e9f; };
    // Marks the nodes already in the candidate list. Without it a node near several reached ones
    // would be listed repeatedly and subtracted from waitingCount more than once.
    std::vector<char> candidate(mask.size(), 0);
    std::vector<std::pair<int32_t, int32_t>> candidates;
    // The reach of 3 nodes must equal the window of the passes below: a reached node can help
    // exactly the nodes whose window contains it. A smaller reach here would miss nodes that are
    // able to change.
    const auto addAround = [&](int32_t i, int32_t j) {
        for (int32_t a = std::max(i - 3, 0); a <= std::min(i + 3, nI - 1); ++a) {
            for (int32_t b = std::max(j - 3, 0); b <= std::min(j + 3, nC - 1); ++b) {
                char& flag = candidate[static_cast<size_t>(a) * nC + b];
                if (flag || !waiting(a, b)) continue;
                flag = 1;
                candidates.emplace_back(a, b);
            }
        }
    };
    // Counts all waiting nodes, also those not yet near a reached one. Covered nodes cut off from
    // every seeded node stay in the count, and for them the limit on passes ends the loop.
    int64_t waitingCount = 0;
    for (int32_t i = 0; i < nI; ++i) {
        for (int32_t j = 0; j < nC; ++j) {
            if (waiting(i, j)) ++waitingCount;
            else if (covered[i][j] && minOffset[i][j] < 1e9f) addAround(i, j);
        }
    }
    constexpr int32_t kMaxPasses = 1000;
    std::vector<float> values;
    std::vector<std::pair<int32_t, int32_t>> reached;
    for (int32_t pass = 0; pass < kMaxPasses; ++pass) {
        // Taken before the pass, so after the last waiting node is settled one more pass runs,
        // finds no candidates and ends the loop.
        const bool needed = waitingCount > 0;
        int64_t used = 0;
        // New values are collected here and written only after all candidates are computed.
        // Writing them at once would let the result depend on the order of the list.
        values.assign(candidates.size(), 0.0f);
        for (size_t k = 0; k < candidates.size(); ++k) {
            const auto [i, j] = candidates[k];
            float best = minOffset[i][j];
            for (int32_t a = std::max(i - 3, 0); a <= std::min(i + 3, nI - 1); ++a) {
                for (int32_t b = std::max(j - 3, 0); b <= std::min(j + 3, nC - 1); ++b) {
                    if (!covered[a][b] || minOffset[a][b] >= 1e9f) continue;
                    // With spacing 50, a neighbour holding 30 that lies two nodes away along i
                    // offers 130. The smallest offer wins.
                    const float v = minOffset[a][b] + distance[std::abs(a - i)][std::abs(b - j)];
                    // Counts the offers and the improvements for the log line only; it does not
                    // steer the loop.
                    ++used;
                    if (v < best) {
                        best = v;
                        ++used;
                    }
                }
            }
            values[k] = best;
        }
        std::cout << "Program_Merge::rayPath_Prep " << " counter " << pass << " numput " << used << std::endl;
        // The new values, then the next candidates: those still waiting and
        // the waiting nodes around the nodes reached in this pass.
        reached.clear();
        std::vector<std::pair<int32_t, int32_t>> next;
        for (size_t k = 0; k < candidates.size(); ++k) {
            const auto [i, j] = candidates[k];
            minOffset[i][j] = values[k];
            if (values[k] > 1e9f) {
                next.push_back(candidates[k]);
                continue;
            }
            // The node has its value and leaves the waiting set, so flag and count are updated
            // together.
            candidate[static_cast<size_t>(i) * nC + j] = 0;
            --waitingCount;
            if (values[k] < 1e9f) reached.push_back(candidates[k]);
        }
        candidates.swap(next);
        // Runs after all values of the pass are written, since addAround asks which nodes still
        // wait, and after the swap, since it appends to the new list. Candidates that were kept
        // still have their flag set and are not added twice.
        for (const auto& [i, j] : reached) addAround(i, j);
        if (!needed) break;
    }
    // Smoothing reads minOffset and writes here, so that a node's average does not contain
    // neighbours already smoothed. The full copy first gives uncovered nodes their old values,
    // which the copy back then preserves.
    Array_Float_2D work(nI, nC);
    float** w = work.m_data;
    const auto copyInto = [nI, nC](float** to, float** from) {
        for (int32_t i = 0; i < nI; ++i) std::copy(from[i], from[i] + nC, to[i]);
    };

    // Smoothing over the covered nodes of the seven-by-seven window.
    copyInto(w, minOffset);
    for (int32_t i = 0; i < nI; ++i) {
        for (int32_t j = 0; j < nC; ++j) {
            if (!covered[i][j]) continue;
            double sum = 0.0;
            double weights = 0.0;
            for (int32_t a = std::max(i - 3, 0); a <= std::min(i + 3, nI - 1); ++a) {
                for (int32_t b = std::max(j - 3, 0); b <= std::min(j + 3, nC - 1); ++b) {
                    if (!covered[a][b]) continue;
                    // The weight falls with the number of node steps: 1 at the node itself, 1/2
                    // for a direct neighbour, 1/7 at a corner of the window (3 + 1 + 3).
                    const double weight = 1.0 / (std::abs(a - i) + 1 + std::abs(b - j));
                    sum += weight * minOffset[a][b];
                    weights += weight;
                }
            }
            w[i][j] = static_cast<float>(sum / (1e-5 + weights));
        }
    }
    copyInto(minOffset, w);
    elapsed("Program_Merge::rayPath_Prep step 4 ");

    // Applies to the whole grid, uncovered nodes included: one still at the fill value goes from
    // 1e10 to 2e10 and remains far above the 1e9 limit.
    for (int32_t i = 0; i < nI; ++i)
        for (int32_t j = 0; j < nC; ++j) minOffset[i][j] *= 2.0f;
    return true;
}

// Builds a new coverage grid and fills it in one of two ways. Stored coverages are used when every
// connection has one, or when hulls are not allowed; otherwise the hull approximation is tried,
// and if that declines, the full computation runs after a notice. Null extents leave the present
// grid as it is.
void Program_Merge::rayPath_Prep(const std::shared_ptr<GridExtents>& extents, bool allowHulls,
                                 const std::shared_ptr<ProgressNotice>& notice)
{
    if (!extents) return;
    std::shared_ptr<ModelGrid> grid;
    std::vector<std::shared_ptr<Dataset_Base>> connections;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        std::cout << "Program_Merge::rayPath_Prep " << " ge->getSizeI() " << extents->getSizeI() << " ge->countI() "
                  << extents->countI() << " ge->countC() " << extents->countC() << std::endl;
        grid = std::make_shared<ModelGrid>();
        // Set as the member early because rayPath_Prep_hulls takes the grid from there. The local
        // pointer keeps it alive should rayPath_reset run while the lock is released for the
        // notice.
        m_rayPathGrid = grid;
        grid->setup(extents->originX(), extents->originY(), extents->getSizeI(), extents->angle(),
                    extents->countI(), extents->countC());
        coverageArrays(*grid);
        // A copy, so that the list used after the notice is the one this grid was begun with, even
        // if the merge's own list changes in between.
        connections = m_connections;
        bool everyStored = true;
        for (const auto& c : connections)
            if (c && !c->has_coverage()) everyStored = false;
        if (!allowHulls || everyStored) {
            // Straight on to the stored coverages, under the same hold.
            coverage_append(grid, connections, extents->getSizeI());
            return;
        }
        if (rayPath_Prep_hulls()) return;
    }
    // The notice may be a modal box: the merge stays free while it shows.
    if (notice)
        notice->notice("Must compute raypath coverage", "This process takes roughly 1 minute per \n100 million traces");
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    coverage_append(grid, connections, extents->getSizeI());
}

// Computes the coverages side by side, waits for all of them, then adds them to the grid. Callers
// hold the merge's lock during the wait, so the work of a thread must not take that lock: it would
// wait for the caller while the caller waits for it.
void Program_Merge::coverage_append(const std::shared_ptr<ModelGrid>& grid,
                                    const std::vector<std::shared_ptr<Dataset_Base>>& connections, double cellSize)
{
    // One thread per connection, each touching only its own connection.
    std::vector<std::thread> threads;
    for (const auto& c : connections) {
        if (!c) continue;
        c->m_coverageCellSize = cellSize;
        c->m_coverageFlag = false;
        // Captures the shared pointer by value, which keeps the dataset alive for the thread and
        // does not depend on the loop variable.
        const auto work = [c] {
            c->m_coverage = c->coverage();
            c->m_coverageFlag = false;
        };
        try {
            // The system can refuse another thread. That connection is then computed right here,
            // which takes longer but leaves no coverage out.
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            ErrorReporter::instance().report("Cannot start a coverage thread; computing on this thread", __LINE__,
                                             kSource);
            work();
        }
    }
    // All threads must end before the coverages are read. The grid itself is filled by this thread
    // alone, in the order of the connections, so it needs no lock of its own.
    for (auto& t : threads) t.join();
    for (const auto& c : connections)
        if (c && c->m_coverage) grid->crude_cover_append(c->m_coverage);
}

void Program_Merge::rayPath_reset()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_rayPathGrid.reset();
}

// ============================================================================
// Interpolator, marine test and polygon kills
// ============================================================================

std::shared_ptr<Interpolator_EmptyGrid> Program_Merge::interpolator_create(const std::string& column, bool useShots,
                                                                           bool useStations, int polygonUsage)
{
    // Prepares a grid over the live points and feeds it the column from the chosen tables. When no
    // sensible grid is possible the caller gets a 2 by 2 grid to which nothing was added, and
    // recognises it by num_added() being 0.
    const auto xRange = geometry_bounds(Hdr::Easting);
    const auto yRange = geometry_bounds(Hdr::Northing);
    const auto grid = model_grid3d();
    const double size = grid ? grid->m_binSizeInline : 0.0;
    if (!xRange->valid || !yRange->valid) {
        ErrorReporter::instance().report("No live shot or station to interpolate over", __LINE__, kSource);
        return Interpolator_EmptyGrid::create(2, 2);
    }
    xRange->expand(1.0);
    yRange->expand(1.0);
    // Points are binned to the nearest cell: the last points of the range
    // fall into cell trunc(width / size) or the one after it, and both
    // belong to the grid, so that no live point is dropped.
    const double nx = std::trunc((xRange->max - xRange->min) / size) + 2.0;
    const double ny = std::trunc((yRange->max - yRange->min) / size) + 2.0;
    // Written as a negation so that a size that is not a number is refused along with zero and
    // negative ones. A size of 0 has already made nx and ny infinite. The product is formed in
    // double, so it cannot overflow before the limit is checked, and the casts below stay in
    // range.
    if (!(size > 0.0) || !std::isfinite(nx) || !std::isfinite(ny) || nx * ny > kMaxInterpolatorCells) {
        ErrorReporter::instance().report("The bin size does not fit the survey", __LINE__, kSource);
        return Interpolator_EmptyGrid::create(2, 2);
    }
    auto interp = Interpolator_EmptyGrid::create(static_cast<int32_t>(nx), static_cast<int32_t>(ny), true);
    // Origin and cell size must be in place before addTable, which places the points by them.
    interp->MinX = xRange->min;
    interp->MinY = yRange->min;
    interp->Size = size;
    std::cout << "Program_Merge::interpolator_create " << " interp->MinX " << interp->MinX << " interp->MinY "
              << interp->MinY << " interp->Size " << interp->Size << std::endl;
    if (!m_polygon) polygon_load();
    const std::pair<bool, std::shared_ptr<Table>> sides[] = {{useShots, shots_owned()},
                                                             {useStations, stations_owned()}};
    for (const auto& [use, table] : sides) {
        // A table without the column is passed over without an error, so asking for both shots and
        // stations works when only one of them has it.
        if (!use || !table->column_exists(column)) continue;
        // Callers pass 0 to take points on both sides of the polygon, 1 for those inside and 2 for
        // those outside.
        interp->addTable(table, column, m_polygon, polygonUsage);
        std::cout << " interp->num_added() " << interp->num_added() << std::endl;
    }
    return interp;
}

bool Program_Merge::is_marine()
{
    const auto elevation = geometry_bounds(Hdr::Elevation);
    const auto waterDepth = geometry_bounds(Hdr::WaterDepth);
    if (!elevation->valid || !waterDepth->valid) {
        ErrorReporter::instance().report("No live shot or station with elevation and water depth", __LINE__,
                                         kSource);
        return false;
    }
    // The limits apply to the extremes over all live points, so one station at elevation 5, or one
    // point with a water depth of 0.5, makes the whole merge not marine.
    return elevation->max < 1.0 && elevation->min > -1.0 && waterDepth->min > 1.0;
}

// Sets Killed to 1 for the rows inside the polygon and leaves the other rows alone. Without a
// usable polygon there is nothing to do, and the answer is true.
bool Program_Merge::points_inside_polygon(const std::shared_ptr<Table>& table)
{
    if (!m_polygon) polygon_load();
    if (!polygon_valid()) return true;
    Table& t = *table;
    const int32_t e = t.column_add(Hdr::Easting, ColumnType::Double);
    const int32_t n = t.column_add(Hdr::Northing, ColumnType::Double);
    std::vector<std::pair<uint64_t, int32_t>> cells;
    for (int64_t r = 0; r < t.row_count(); ++r) {
        const auto row = static_cast<uint64_t>(r);
        if (m_polygon->isInside(t.getDouble(row, e), t.getDouble(row, n))) cells.emplace_back(row, 1);
    }
    // The rows are gathered first and handed over as one edit. The signal that follows is sent
    // whether or not the edit was stored.
    const bool stored = flags_change(table, Hdr::Killed, cells, 0);
    Q_EMIT signal_database_modified();
    return stored;
}

bool Program_Merge::shots_inside_polygon()
{
    return !valid() || points_inside_polygon(shots_owned());
}

bool Program_Merge::stations_inside_polygon()
{
    return !valid() || points_inside_polygon(stations_owned());
}

// ============================================================================
// Survey ranges and cached models
// ============================================================================

bool Program_Merge::range_compute()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Cleared once, before the first table, and not between the two: both calls work on the same
    // pair of bounds, so the result spans shots and stations together.
    m_rangeX->valid = false;
    m_rangeY->valid = false;
    if (!valid()) return false;
    Table::geometry_bounds(shots_owned(), m_rangeX, m_rangeY);
    Table::geometry_bounds(stations_owned(), m_rangeX, m_rangeY);
    // In memory only: the ranges are worked out from the tables again while
    // they are not valid, and the description's next save stores them.
    m_description->bounds_set(Hdr::RangeX, m_rangeX);
    m_description->bounds_set(Hdr::RangeY, m_rangeY);
    return m_rangeX->valid && m_rangeY->valid;
}

std::shared_ptr<Bounds> Program_Merge::range_x()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Worked out on demand. Without usable points the returned bounds are still not valid, so
    // callers must check the flag. The object is the merge's own and a later range_compute changes
    // it in place.
    if (!m_rangeX->valid) range_compute();
    return m_rangeX;
}

std::shared_ptr<Bounds> Program_Merge::range_y()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_rangeY->valid) range_compute();
    return m_rangeY;
}

// Frees the models that no window or computation holds any more; those still in use stay in the
// cache, so a later request can share them.
void Program_Merge::model_cache_release()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    releaseUnheld(m_modelsVNS);
    releaseUnheld(m_modelsDelayTime);
    releaseUnheld(m_modelsAANS);
}

}  // namespace Tarnwick

// ============================================================================
// Polygon edits of geometry columns
// ============================================================================

namespace Tarnwick {

namespace {

// The polygon and grid edits below return text: empty on success, otherwise the reason. These are
// the fixed reasons for refusing before anything is changed.
const char* const kPolygonNotValid = "Polygon not valid";
const char* const kNoPoints = "No points to interpolate from";
const char* const kNoLivePoints = "No live shots or stations";
const char* const kFlagNotSampled = "The Killed and Polarity flags change through the kill and polarity edits";

// Writes the interpolated column into the chosen tables on one side of the
// polygon (inside or outside), saves it and tells the windows; no refusal.
std::string samplePolygonSide(Program_Merge& merge, Interpolator_EmptyGrid& interp, const std::string& column,
                              bool modifyShots, bool modifyStations, bool inside)
{
    // The side to write: 1 is inside, 2 is outside, the same numbering as for choosing points in
    // interpolator_create.
    const int32_t mode = inside ? 1 : 2;
    const auto polygon = merge.polygon();
    // The sampler takes a table it shares; here it writes the merge's own
    // inside the merge's edit, for that call only.
    const auto sample = [&](Table& table) {
        // The deleter does nothing because the table belongs to the merge; an ordinary shared
        // pointer would delete it at the end of the call. The pointer must not be kept beyond this
        // call.
        interp.sample_to_table_polygon(std::shared_ptr<Table>(&table, [](Table*) {}), column, polygon, mode);
    };
    const bool stationsStored = !modifyStations || merge.columns_write(merge.station_table(), {column}, sample);
    // The shot write stands before the && so that it runs even when the station write failed; the
    // result is true only if both were stored.
    const bool stored = (!modifyShots || merge.columns_write(merge.shot_table(), {column}, sample)) && stationsStored;
    Q_EMIT merge.signal_database_modified();
    return stored ? std::string() : merge.save_failure_text();
}

}  // namespace

// Gives all rows on one side of the polygon the same value. Flag columns go through flags_change
// with whole numbers, other columns through columns_write. A chosen table that lacks the column is
// skipped and does not count as a failure.
std::string Program_Merge::polygon_column_set_value(const std::string& column, double value, bool modifyShots,
                                                    bool modifyStations, bool outside)
{
    if (!valid()) return kPolygonNotValid;
    if (std::string why = polygon_refusal(); !why.empty()) return why;
    const auto polygon = this->polygon();
    const bool flag = flag_column_name(column);
    const bool killed = string_equal_nocase(column, Hdr::Killed);
    // The rows on the side, by the table's coordinates (none without them).
    const auto onSide = [&](const Table& t) {
        std::vector<uint64_t> rows;
        const int32_t colE = t.column_index(Hdr::Easting, -1);
        const int32_t colN = t.column_index(Hdr::Northing, -1);
        if (colE < 0 || colN < 0) return rows;
        for (int64_t r = 0; r < t.row_count(); ++r) {
            const auto row = static_cast<uint64_t>(r);
            // The comparison selects the side: with outside false the rows inside pass, with
            // outside true the rows not inside pass.
            if (polygon->isInside(t.getDouble(row, colE), t.getDouble(row, colN)) != outside) rows.push_back(row);
        }
        return rows;
    };
    // Through the merge's edits, so that a change that cannot be stored
    // leaves the table as the disk holds it; a flag keeps a flag's values.
    bool stored = true;
    const std::pair<bool, std::shared_ptr<const Table>> sides[] = {{modifyShots, shot_table()},
                                                                   {modifyStations, station_table()}};
    for (const auto& [use, table] : sides) {
        if (!use || !table || !table->column_exists(column)) continue;
        if (flag) {
            // Killed becomes 1 for any value other than 0, so 0.5 kills. Polarity is limited
            // first, so that the cast stays within int32_t, and then loses its fraction: -1.7
            // becomes -1.
            const auto flagValue = static_cast<int32_t>(killed ? (value != 0.0 ? 1 : 0)
                                                               : std::clamp(value, -1.0e9, 1.0e9));
            std::vector<std::pair<uint64_t, int32_t>> cells;
            for (const uint64_t row : onSide(*table)) cells.emplace_back(row, flagValue);
            stored = flags_change(table, killed ? Hdr::Killed : Hdr::Polarity, cells, killed ? 0 : 1) && stored;
            continue;
        }
        // The rows are determined on the table handed to the edit, so row numbers and column index
        // belong to the table being written. The call stands before "&& stored", so a failure for
        // the shots does not skip the stations.
        stored = columns_write(table, {column}, [&](Table& t) {
                     const int32_t colV = t.column_index(column, -1);
                     for (const uint64_t row : onSide(t)) t.putDouble(row, colV, value);
                 }) && stored;
    }
    Q_EMIT signal_database_modified();
    return stored ? std::string() : save_failure_text();
}

// Fills one side of the polygon from the values on the other: points are gathered, the grid is
// computed, and its values are written to the chosen side. The tables that supply points and those
// that are written are chosen separately.
std::string Program_Merge::polygon_column_interpolate(const std::string& column, bool modifyShots,
                                                      bool modifyStations, bool useShots, bool useStations,
                                                      bool inside)
{
    if (!valid()) return kPolygonNotValid;
    if (std::string why = polygon_refusal(); !why.empty()) return why;
    if (flag_column_name(column)) return kFlagNotSampled;
    // The inside is rebuilt from the points outside, and the reverse.
    const auto interp = interpolator_create(column, useShots, useStations, inside ? 2 : 1);
    // Covers both the placeholder grid for an unusable survey and a side of the polygon without
    // points. Stopping here leaves the tables untouched.
    if (!interp || interp->num_added() == 0) return kNoPoints;
    interp->compute(16, true);
    return samplePolygonSide(*this, *interp, column, modifyShots, modifyStations, inside);
}

std::string Program_Merge::polygon_column_smooth(const std::string& column, double radius, bool modifyShots,
                                                 bool modifyStations, bool useShots, bool useStations, bool inside)
{
    if (!valid()) return kPolygonNotValid;
    if (std::string why = polygon_refusal(); !why.empty()) return why;
    if (flag_column_name(column)) return kFlagNotSampled;
    // Usage 0 takes points from both sides of the polygon, unlike the interpolation, so the
    // smoothed values also depend on their surroundings across the edge. Only the chosen side is
    // written.
    const auto interp = interpolator_create(column, useShots, useStations, 0);
    if (!interp || interp->num_added() == 0) return kNoPoints;
    interp->compute(16, true);
    const auto grid = model_grid3d();
    const double crossline = grid ? grid->m_binSizeCrossline : 0.0;
    // Cells along the radius, from the crossline bin; a bin that gives no
    // number leaves the shortest length.
    double cells = crossline > 0.0 ? std::trunc(radius / crossline) + 1.0 : 3.0;
    if (!std::isfinite(cells)) cells = 200.0;
    // With a crossline bin of 25, a radius of 100 gives trunc(4) + 1 = 5 cells; a radius of 30
    // gives 2, raised to 3. A result that is not finite was set to 200 above, so the cast to int
    // is defined.
    const int n = static_cast<int>(std::clamp(cells, 3.0, 200.0));
    if (interp->result()) interp->result()->smooth(n);
    return samplePolygonSide(*this, *interp, column, modifyShots, modifyStations, inside);
}

// ============================================================================
// Project grid definition
// ============================================================================

int64_t Program_Merge::live_point_count()
{
    // Counts the rows that can define a grid. A table without coordinates adds nothing, while one
    // without a Killed column counts in full, since no row in it is marked as killed.
    int64_t count = 0;
    for (const auto& table : {shots_owned(), stations_owned()}) {
        if (!table) continue;
        const int32_t colE = table->column_index(Hdr::Easting, -1);
        const int32_t colN = table->column_index(Hdr::Northing, -1);
        const int32_t colK = table->column_index(Hdr::Killed, -1);
        if (colE < 0 || colN < 0) continue;
        for (int64_t r = 0; r < table->row_count(); ++r)
            if (colK < 0 || table->getInt32(static_cast<uint64_t>(r), colK) == 0) ++count;
    }
    return count;
}

// Fits the project grid to the live points at a given angle, in radians. It refuses when there are
// none, since there would be nothing to fit.
std::string Program_Merge::grid_define_with_angle(double binSize, double angleRadians)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!valid() || live_point_count() == 0) return kNoLivePoints;
    // The fit runs on a copy, which is then assigned into the existing object, so holders of
    // m_modelGrid see the new definition through the pointer they already have.
    auto grid = std::make_shared<ModelGrid>(*m_modelGrid);
    grid->fit_with_angle({shots_owned(), stations_owned()}, angleRadians, binSize);
    *m_modelGrid = *grid;
    // The 3D grid kept in memory belongs to the old definition and is dropped with it.
    m_grid3d.reset();
    // By now the new grid is in use, so the signal goes out even if the save fails; the returned
    // text then tells that the disk still lacks it.
    const bool stored = grid_save();
    Q_EMIT signal_grid_modified();
    return stored ? std::string() : save_failure_text();
}

// Works like grid_define_with_angle, except that no angle is given and the fit has to find it.
std::string Program_Merge::grid_define_autofit(double binSize)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!valid() || live_point_count() == 0) return kNoLivePoints;
    auto grid = std::make_shared<ModelGrid>(*m_modelGrid);
    grid->autofit({shots_owned(), stations_owned()}, binSize);
    *m_modelGrid = *grid;
    m_grid3d.reset();
    const bool stored = grid_save();
    Q_EMIT signal_grid_modified();
    return stored ? std::string() : save_failure_text();
}

// Reads into a copy, so a file that cannot be imported leaves the current grid as it was. False
// can also mean that the grid was taken over but not saved; in that case the signal has been sent
// and the notice, if there is one, gives the reason.
bool Program_Merge::grid_import_csv(const RootPath& path, const std::shared_ptr<ProgressNotice>& notice)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!valid()) return false;
    auto grid = std::make_shared<ModelGrid>(*m_modelGrid);
    if (!grid->importThreeCornerCSV(path, notice)) return false;
    *m_modelGrid = *grid;
    m_grid3d.reset();
    const bool stored = grid_save();
    Q_EMIT signal_grid_modified();
    if (!stored && notice) notice->notice("Grid not saved", save_failure_text());
    return stored;
}

}  // namespace Tarnwick
