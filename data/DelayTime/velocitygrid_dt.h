#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace Tarnwick {

class Array_Bool_2D;
class Array_Double_2D;
class Table;

// A refractor's velocity and delay-time field on a plain square grid over all
// shots and stations, used by the delay-time jobs: it starts from the
// refractor's velocity columns, can fit a first ("crude") velocity and delay
// time per cell from (offset, time) pairs, and writes both back into the
// tables. Cell (i, j) of (x, y) is trunc((x - x0) / d + 0.5),
// trunc((y - y0) / d + 0.5).
//
// Not locked: each worker fills its own copy and the copies are merged after
// the workers have joined.
class VelocityGrid_DT {
public:
    // The extent covers every row's position (killed ones too) except the
    // placeholders -9999 and -999999. A grid of more than `maxCells` cells is
    // refused with a report: the spacing is widened until it fits. Positions
    // that span more than `kMaxSpan` along either axis lie beyond any survey:
    // no grid is built for them (its cells would be far too many to fill),
    // and `refusal` says why; the grid is then 2 x 2 cells.
    VelocityGrid_DT(const std::shared_ptr<Table>& shots, const std::shared_ptr<Table>& stations, double spacing,
                    int32_t refractor, double smoothing, int64_t maxCells = kMaxCells);

    std::shared_ptr<Array_Double_2D> grid(const std::string& name);
    bool cell_of(double x, double y, int32_t& i, int32_t& j) const;

    // "DelayTime" into the refractor's delay-time column (0 outside the grid).
    void delay_to_table(const std::shared_ptr<Table>& table);
    // "Velocity" into the refractor's velocity column; rows outside keep
    // theirs.
    void velocity_to_table(const std::shared_ptr<Table>& table);

    void crude_reset();
    // One pair at the cell of (x, y); pairs of time or offset below 5, or of
    // an apparent velocity outside 800 .. 100000, are refused and counted.
    void crude_add(double x, double y, double offset, double time);
    void crude_merge(const VelocityGrid_DT& other);
    // A line fitted per cell of more than 10 pairs gives the "Velocity" (from
    // the slope, 200 .. 26000) and "DelayTime" (half the intercept, at least
    // 0.5) grids; a cell whose offsets are all equal adds nothing.
    void crude_finish();

    static constexpr int64_t kMaxCells = 50000000;
    static constexpr double kMaxSpan = 2.0e6;

    // Why no grid was built over the positions; empty when one was.
    const std::string& refusal() const { return m_refusal; }

    double m_spacing = 100.0;
    int32_t m_refractor = 1;
    std::shared_ptr<Array_Bool_2D> m_dataMask;
    std::map<std::string, std::shared_ptr<Array_Double_2D>> m_grids;
    double m_originX = 0.0;
    int32_t m_nx = 8;
    double m_originY = 0.0;
    int32_t m_ny = 8;
    int64_t m_crudeAccepted = 0;
    int64_t m_crudeRejected = 0;
    int64_t m_crudeBadIndex = 0;

private:
    std::string m_refusal;
    bool crudeExists() const { return m_grids.count("CrudeSum") != 0; }
};

}  // namespace Tarnwick
