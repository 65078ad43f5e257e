/*
 * Stores and computes with a gravity model: a lattice of map nodes, each carrying a column of
 * prisms, kept in a folder as options, grids, volumes and a history. Opening reads the options
 * first, because the lattice counts found there size everything read or made later; creating
 * builds the prisms from a surface table. Grids stay in memory until the whole set is written to
 * one file, while each volume has its own file and is read on first request. The forward
 * computation takes density, prism centres and heights, shares the stations out over threads that
 * write only to their own arrays, and merges the results into named grids. A model that was
 * refused or failed to store has `m_valid` false, and its save methods then write nothing and
 * answer true.
 */
#include "data/Gravity/gravitymodel.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/math.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/VNS/tools_vns.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <chrono>
#include <limits>
#include <system_error>
#include <thread>

namespace Tarnwick {

namespace {

const char* kSource = "data/Gravity/gravitymodel";

// The presence of this file decides whether a folder opens as a model at all; without it the
// opening constructor gives up before reading anything else.
constexpr const char* kOptionsFile = "options.data";
constexpr const char* kGridsFile = "grids.data";
// Single file holding all volumes; it is read only as long as the folder "Volumes" does not exist,
// see volumes_load().
constexpr const char* kVolumesFile = "volumes.data";
constexpr const char* kVolumesFolder = "Volumes";
constexpr const char* kHistoryFile = "History.txt";

// Smallest stored grid entry: the key (8), magic and version (8), the name
// (8), and the heads of the two arrays (12 each).
constexpr uint64_t kMinGridEntryBytes = 48;
// Smallest entry of volumes.data: the name (8) and the volume's head (16).
constexpr uint64_t kMinVolumeEntryBytes = 24;

// Whether the node holds data in the grid and has a value there.
inline bool holds(const GravityModel_Grid& g, int32_t i, int32_t j)
{
    // Values and mask can differ in size, so the indices are tested against the lengths of the
    // values as well. Code that indexes `values->m_data` directly relies on this test having
    // passed.
    return g.valid && g.values && g.valid->get(i, j) && i < g.values->length1 && j < g.values->length2;
}

// The static grid operations need both arrays; a grid whose record could not be read has neither
// and is turned away here.
inline bool usable(const std::shared_ptr<GravityModel_Grid>& g)
{
    return g && g->values && g->valid;
}

// The first nx by ny nodes of the interpolator's grid (which has at least 10
// nodes a side).
std::shared_ptr<Array_Double_2D> corner(const std::shared_ptr<Array_Double_2D>& a, int32_t nx, int32_t ny)
{
    // With equal sizes the interpolator's own array is handed on without a copy, so the result
    // shares it. Otherwise the padding is cut off: a 4 x 25 lattice on a 10 x 25 interpolator grid
    // keeps the rows 0 to 3.
    if (a->length1 == nx && a->length2 == ny) return a;
    auto out = std::make_shared<Array_Double_2D>(nx, ny);
    for (int32_t i = 0; i < nx && i < a->length1; ++i)
        for (int32_t j = 0; j < ny && j < a->length2; ++j) out->m_data[i][j] = a->m_data[i][j];
    return out;
}

// The nodes that received a value, on nx by ny.
std::shared_ptr<Array_Bool_2D> seeds(const Interpolator_EmptyGrid_Double& ip, int32_t nx, int32_t ny)
{
    // The mask marks nodes that were given data, not those that interpolation filled. This is how
    // a result grid has a value everywhere and still tells measured from filled nodes.
    auto out = std::make_shared<Array_Bool_2D>(nx, ny);
    if (ip.num_added() < 1 || !ip.SeedMask) return out;
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j) out->m_data[i][j] = ip.SeedMask->get(i, j);
    return out;
}

// Values and mask of a result grid from its interpolator (fill window 6).
std::shared_ptr<GravityModel_Grid> finish(const std::string& name, int32_t nx, int32_t ny,
                                          Interpolator_EmptyGrid_Double& ip)
{
    // The constructor raises counts below 1 to 1, so the sizes are taken from `out` afterwards and
    // not from the arguments. The statistics come last because they read both values and mask.
    auto out = std::make_shared<GravityModel_Grid>(name, nx, ny);
    out->values = corner(ip.compute(6, false), out->nx(), out->ny());
    out->valid = seeds(ip, out->nx(), out->ny());
    out->statistics_update();
    return out;
}

// Lattices beyond these many nodes (as every interpolated grid) or prisms
// are refused: their grids and volumes could not be held, and the counts
// come from a stored record.
constexpr uint64_t kMaxNodes = static_cast<uint64_t>(Interpolator_Geometry::kMaxCells);
constexpr uint64_t kMaxPrisms = 1000000000;

// Counts must be at least 1; both constructors clamp them before the call. The products are formed
// in 64 bits, where 1,000,000 x 1,000,000 nodes cannot overflow, and the node test comes before
// the product with nz, which keeps that one small as well. A lattice of 1000 x 1000 x 1000 is
// exactly at the prism limit and passes; 1001 layers are refused.
bool latticeFits(int32_t nx, int32_t ny, int32_t nz)
{
    const uint64_t nodes = static_cast<uint64_t>(nx) * static_cast<uint64_t>(ny);
    // The lattice's grids are filled on interpolators of at least 10 nodes a side.
    return nodes <= kMaxNodes && static_cast<uint64_t>(Interpolator_EmptyGrid_Double::cells(nx, ny)) <= kMaxNodes &&
           nodes * static_cast<uint64_t>(nz) <= kMaxPrisms;
}

// Stands in for a result when an input grid is null or incomplete, so callers of the static
// operations get an object and never a null pointer. Its size of 10 x 1 has nothing to do with the
// model's lattice.
std::shared_ptr<GravityModel_Grid> missingInput()
{
    return std::make_shared<GravityModel_Grid>("", 10, 1);
}

// Truncation toward zero, kept inside the int range (an empty layer's
// 1e20 start values included).
int32_t truncated(double v)
{
    // The comparisons are negated so that NaN, for which every comparison is false, ends here as
    // well instead of reaching the cast, which would be undefined. So 7.9 gives 7, -7.9 gives -7
    // and 1e20 gives the largest int.
    if (!(v > -2147483648.0)) return std::numeric_limits<int32_t>::min();
    if (!(v < 2147483647.0)) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

// The format must take exactly three ints: the layer number and the two truncated limits. snprintf
// cuts a longer text at the buffer's end.
std::string layerLine(const char* format, int32_t layer, double lo, double hi)
{
    char text[96];
    std::snprintf(text, sizeof text, format, layer, truncated(lo), truncated(hi));
    return text;
}

// Node indices and weight of one profile coordinate along an axis of n nodes.
void axis(double g, int32_t n, int32_t& a, int32_t& b, double& f)
{
    // Coordinates before the first node, and NaN through the negated test, are held at node 0.
    if (!(g > 0.0)) {
        a = b = 0;
        f = 0.0;
        return;
    }
    // From the last node on both indices name that node, so b never reaches n. As a and b are
    // equal the weight f does not matter for the result: the two shares still add up to 1.
    if (g >= static_cast<double>(n) - 1.0) {
        a = b = std::max(0, n - 1);
        f = 1.0;
        return;
    }
    // Between nodes the coordinate splits into index and fraction: g = 3.25 on 10 nodes gives a =
    // 3, b = 4 and f = 0.25. The branch above guarantees that a + 1 is still a node.
    a = static_cast<int32_t>(g);
    f = g - a;
    b = a + 1;
}

}  // namespace

// ============================================================================
// GravityModel_Grid
// ============================================================================

GravityModel_Grid::GravityModel_Grid(const std::string& name, int32_t nx, int32_t ny)
    : name(name), values(std::make_shared<Array_Double_2D>(std::max(1, nx), std::max(1, ny))),
      valid(std::make_shared<Array_Bool_2D>(std::max(1, nx), std::max(1, ny)))
{
}

// Grids scattered table rows: each row goes with weight 1 to the node found by truncation, the
// interpolator fills the gaps, and the values are then smoothed. The mask still marks only nodes
// that received a row. Without a table nothing is added and no node is marked.
GravityModel_Grid::GravityModel_Grid(double originX, double originY, double size, int32_t nx, int32_t ny,
                                     const std::shared_ptr<Table>& table, const std::string& name)
    : GravityModel_Grid(name, nx, ny)
{
    // The delegated constructor has raised counts below 1; reading them back keeps the
    // interpolator, the range test and the arrays on the same size.
    nx = this->nx();
    ny = this->ny();
    Interpolator_EmptyGrid_Double ip(nx, ny);
    if (table) {
        const int32_t ce = table->column_add("Easting", ColumnType::Double);
        const int32_t cn = table->column_add("Northing", ColumnType::Double);
        const int32_t cv = table->column_add("Value", ColumnType::Double);
        const int64_t rows = table->row_count();
        for (int64_t r = 0; r < rows; ++r) {
            const uint64_t row = static_cast<uint64_t>(r);
            // With origin 1000 and size 50, an easting of 1120 gives 2.4 and lands in node 2, 960
            // gives -0.8 and lands in node 0, and 950 gives -1 and is dropped. A size of 0 gives
            // infinity or NaN, which the test below drops too.
            const double gx = (table->getDouble(row, ce) - originX) / size;
            const double gy = (table->getDouble(row, cn) - originY) / size;
            // Truncation toward zero: (-1, 0) lands in node 0; the far edge
            // and anything not a number stay out.
            if (!(gx > -1.0 && gx < nx && gy > -1.0 && gy < ny)) continue;
            ip.add(static_cast<int32_t>(gx), static_cast<int32_t>(gy), table->getDouble(row, cv), 1.0);
        }
    }
    values = corner(ip.compute(20, false), nx, ny);
    values->smooth(2);
    valid = seeds(ip, nx, ny);
}

// Reads what serialize() writes, in the same order: magic, version, name, values, mask.
// `m_recordOk` starts false and turns true only at the very end, and both arrays are set together
// after their lengths agree. On any failure they stay null, nx() and ny() give 0, and the caller
// has to ask record_ok() before using the grid.
GravityModel_Grid::GravityModel_Grid(const std::shared_ptr<Buffer>& buffer) : m_recordOk(false)
{
    if (!buffer) {
        VELMORA_REPORT("null buffer");
        return;
    }
    Buffer& b = *buffer;
    if (b.getInt32() != kMagic) {
        VELMORA_REPORT("bad magic");
        return;
    }
    if (b.getInt32() != kVersion) {
        VELMORA_REPORT("bad version");
        return;
    }
    if (!b.stringFits()) {
        VELMORA_REPORT("bad grid name");
        return;
    }
    name = b.getStdString();
    // The array readers report what they cannot read.
    auto v = std::make_shared<Array_Double_2D>(buffer);
    if (!v->record_ok()) return;
    bool ok = false;
    auto m = std::make_shared<Array_Bool_2D>(buffer, &ok);
    if (!ok) return;
    // Checked before either array is stored, so a grid that was read has a mask entry for every
    // value.
    if (v->length1 != m->length1 || v->length2 != m->length2) {
        VELMORA_REPORT("bad lengths of grid " + name);
        return;
    }
    values = v;
    valid = m;
    m_recordOk = true;
}

// A null array is written as one of 1 x 1, so the record always has both arrays where the reading
// constructor expects them. The statistics are not stored; statistics_update() works them out
// again.
void GravityModel_Grid::serialize(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) return;
    buffer->putInt32(kMagic);
    buffer->putInt32(kVersion);
    buffer->putStdString(name);
    (values ? values : std::make_shared<Array_Double_2D>(1, 1))->serialize(buffer);
    (valid ? valid : std::make_shared<Array_Bool_2D>(1, 1))->serialize(buffer);
}

std::shared_ptr<GravityModel_Grid> GravityModel_Grid::clone() const
{
    // The same grid as its record read back, copied array by array.
    if (!values || !valid) {
        // Without both arrays the copy goes through the record, where serialize() puts
        // placeholders for what is null. Such a copy can fail to read back, so record_ok() tells
        // whether it holds anything.
        auto b = std::make_shared<Buffer>(2000000);
        serialize(b);
        // Writing has moved the position to the end of the data; reading has to start at the first
        // byte.
        b->m_position = 0;
        return std::make_shared<GravityModel_Grid>(b);
    }
    // Built with 1 x 1 arrays that are replaced at once. The statistics are not carried over, so a
    // user of `mean` or `count` calls statistics_update() on the copy first.
    auto copy = std::make_shared<GravityModel_Grid>(name, 1, 1);
    copy->values = values->clone();
    // Assigns only the part the array shares with Array_Base, so the copy also carries the
    // source's base fields.
    static_cast<Array_Base&>(*copy->values) = static_cast<const Array_Base&>(*values);
    auto mask = std::make_shared<Array_Bool_2D>(valid->length1, valid->length2);
    // One copy of length1 x length2 entries is enough because the rows lie one after the other
    // from `m_data[0]` on. It would read beyond the first row wrongly if rows were ever allocated
    // one by one.
    std::memcpy(mask->m_data[0], valid->m_data[0],
                static_cast<size_t>(valid->length1) * static_cast<size_t>(valid->length2) * sizeof(bool));
    static_cast<Array_Base&>(*mask) = static_cast<const Array_Base&>(*valid);
    copy->valid = mask;
    return copy;
}

int32_t GravityModel_Grid::nx() const
{
    // The size of the grid is that of its values, not of its mask, and 0 without values, so loops
    // up to nx() and ny() simply do nothing on an unread grid.
    return values ? values->length1 : 0;
}

int32_t GravityModel_Grid::ny() const
{
    return values ? values->length2 : 0;
}

// Starts from zero and counts only nodes that hold data: values -2 and 4 give a mean of 1 and a
// mean_abs of 3. Nothing calls this when values change, so code that writes `values` has to call
// it before reading the statistics.
void GravityModel_Grid::statistics_update()
{
    mean_abs = 0.0;
    mean = 0.0;
    count = 0;
    for (int32_t i = 0; i < nx(); ++i)
        for (int32_t j = 0; j < ny(); ++j) {
            if (!holds(*this, i, j)) continue;
            const double v = values->m_data[i][j];
            ++count;
            mean += v;
            mean_abs += std::fabs(v);
        }
    // Without this test a grid with no valid node would divide 0 by 0 and leave NaN; it keeps
    // zeros instead.
    if (count >= 1) {
        mean_abs /= static_cast<double>(count);
        mean /= static_cast<double>(count);
    }
}

// Compares only nodes valid in both grids, so the two may differ in size.
double GravityModel_Grid::mean_abs_difference(const std::shared_ptr<GravityModel_Grid>& other) const
{
    if (!usable(other)) return 0.0;
    double sum = 0.0;
    double n = 0.0;
    for (int32_t i = 0; i < other->nx(); ++i)
        for (int32_t j = 0; j < other->ny(); ++j) {
            if (!holds(*other, i, j) || !holds(*this, i, j)) continue;
            sum += std::fabs(other->values->m_data[i][j] - values->m_data[i][j]);
            n += 1.0;
        }
    // The small term keeps the quotient at 0 when no node is shared. It lowers a real result
    // slightly: a single common node differing by 2 gives 2 / 1.00001, about 1.99998. A result of
    // 0 can therefore mean equal grids or nothing to compare.
    return sum / (1e-5 + n);
}

// Adds one constant to the valid nodes so that their mean becomes the target: a mean of 12.5 and a
// target of 10 shift by -2.5. Filled nodes outside the mask keep their values, and `mean` still
// holds the figure from before the shift.
void GravityModel_Grid::mean_shift(double target)
{
    statistics_update();
    const double shift = target - mean;
    for (int32_t i = 0; i < nx(); ++i)
        for (int32_t j = 0; j < ny(); ++j)
            if (holds(*this, i, j)) values->m_data[i][j] += shift;
    // The values were changed through `m_data`, past the array's own methods, so its stored
    // minimum and maximum have to be marked as outdated by hand.
    values->minmax_stale = true;
}

// a minus b at the nodes valid in both, on the size of a. The other nodes get interpolated values
// but stay unset in the mask.
std::shared_ptr<GravityModel_Grid> GravityModel_Grid::difference(const std::shared_ptr<GravityModel_Grid>& a,
                                                                 const std::shared_ptr<GravityModel_Grid>& b)
{
    if (!usable(a) || !usable(b)) return missingInput();
    const int32_t nx = a->nx();
    const int32_t ny = a->ny();
    Interpolator_EmptyGrid_Double ip(nx, ny);
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j)
            if (holds(*a, i, j) && holds(*b, i, j))
                ip.add(i, j, a->values->m_data[i][j] - b->values->m_data[i][j], 1.0);
    return finish("WD", nx, ny, ip);
}

// Takes each grid's own mean off before subtracting, so a constant offset between the two drops
// out: 5 with a mean of 3 against 4 with a mean of 1 gives 2 - 3 = -1. Each mean covers all valid
// nodes of its grid, not just the shared ones.
std::shared_ptr<GravityModel_Grid> GravityModel_Grid::difference_normalized(
    const std::shared_ptr<GravityModel_Grid>& a, const std::shared_ptr<GravityModel_Grid>& b)
{
    if (!usable(a) || !usable(b)) return missingInput();
    // Refreshes the statistics stored in the two input grids, which is a change the caller can
    // see; without it the means could be those of earlier values.
    a->statistics_update();
    b->statistics_update();
    const int32_t nx = a->nx();
    const int32_t ny = a->ny();
    Interpolator_EmptyGrid_Double ip(nx, ny);
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j)
            if (holds(*a, i, j) && holds(*b, i, j))
                ip.add(i, j, (a->values->m_data[i][j] - a->mean) - (b->values->m_data[i][j] - b->mean), 1.0);
    return finish("WD", nx, ny, ip);
}

// Correlation coefficient of the two grids in a square window around each node, clipped at the
// grid's edges. It takes two passes over the window, first for the means and then for the
// deviations from them.
std::shared_ptr<GravityModel_Grid> GravityModel_Grid::correlation_windowed(const std::shared_ptr<GravityModel_Grid>& a,
                                                                           const std::shared_ptr<GravityModel_Grid>& b,
                                                                           int32_t w)
{
    if (!usable(a) || !usable(b)) return missingInput();
    w = std::max(0, w);
    const int32_t nx = a->nx();
    const int32_t ny = a->ny();
    // The nodes valid in both grids, worked out once: every window reads
    // them (2 (2w + 1)^2 times per node).
    std::vector<uint8_t> both(static_cast<size_t>(nx) * static_cast<size_t>(ny));
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j)
            both[static_cast<size_t>(i) * ny + j] = holds(*a, i, j) && holds(*b, i, j);
    // Direct row access in the window loops is allowed because `both` is set only where holds()
    // found the index inside both grids' values.
    double** va = a->values->m_data;
    double** vb = b->values->m_data;
    Interpolator_EmptyGrid_Double ip(nx, ny);
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j) {
            if (!both[static_cast<size_t>(i) * ny + j]) continue;
            const int32_t k0 = std::max(0, i - w);
            const int32_t k1 = std::min(nx - 1, i + w);
            const int32_t l0 = std::max(0, j - w);
            const int32_t l1 = std::min(ny - 1, j + w);
            double sumA = 0.0;
            double sumB = 0.0;
            int32_t m = 0;
            for (int32_t k = k0; k <= k1; ++k) {
                const uint8_t* mk = &both[static_cast<size_t>(k) * ny];
                for (int32_t l = l0; l <= l1; ++l)
                    if (mk[l]) {
                        sumA += va[k][l];
                        sumB += vb[k][l];
                        ++m;
                    }
            }
            // A window with fewer than four shared nodes gives no value, and its node stays unset.
            // With w = 1 a corner window has just 4 nodes and can pass; with w = 0 there is one
            // node at most, so the result has no set node.
            if (m < 4) continue;
            const double cw = 1e-20 + m;
            const double meanA = sumA / cw;
            const double meanB = sumB / cw;
            // The small start values keep the root below above zero. In a window where one grid is
            // constant the result is then 0 instead of 0 / 0.
            double sAA = 1e-12;
            double sBB = 1e-12;
            double sAB = 0.0;
            for (int32_t k = k0; k <= k1; ++k) {
                const uint8_t* mk = &both[static_cast<size_t>(k) * ny];
                for (int32_t l = l0; l <= l1; ++l)
                    if (mk[l]) {
                        const double da = va[k][l] - meanA;
                        const double db = vb[k][l] - meanB;
                        sAA += da * da;
                        sBB += db * db;
                        sAB += da * db;
                    }
            }
            ip.add(i, j, sAB / std::sqrt(sAA * sBB), 1.0);
        }
    return finish("XCORR", nx, ny, ip);
}

// Feeds the pairs (a, b) of each window to a line fit and stores the fit's a(). Unlike the
// correlation it asks for no minimum number of pairs, and it gives its result the same grid name,
// "XCORR".
std::shared_ptr<GravityModel_Grid> GravityModel_Grid::slope_windowed(const std::shared_ptr<GravityModel_Grid>& a,
                                                                     const std::shared_ptr<GravityModel_Grid>& b,
                                                                     int32_t w)
{
    if (!usable(a) || !usable(b)) return missingInput();
    w = std::max(0, w);
    const int32_t nx = a->nx();
    const int32_t ny = a->ny();
    Interpolator_EmptyGrid_Double ip(nx, ny);
    LineFit fit;
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j) {
            if (!holds(*a, i, j) || !holds(*b, i, j)) continue;
            // One fit object serves all nodes, so it has to be emptied here or each window would
            // also contain the pairs of the windows before it.
            fit.reset();
            for (int32_t k = std::max(0, i - w); k <= std::min(nx - 1, i + w); ++k)
                for (int32_t l = std::max(0, j - w); l <= std::min(ny - 1, j + w); ++l)
                    if (holds(*a, k, l) && holds(*b, k, l)) fit.add(a->values->m_data[k][l], b->values->m_data[k][l]);
            ip.add(i, j, fit.a(), 1.0);
        }
    return finish("XCORR", nx, ny, ip);
}

// ============================================================================
// GravityModel
// ============================================================================

GravityModel::GravityModel(const std::string& name, const RootPath& path)
    : path(path.text()), folder(path), name(name), options(std::make_shared<DataStore>())
{
    // The name becomes part of a path, so it is checked before any file is touched.
    if (!path_name_valid(name) || !folder.valid()) {
        VELMORA_REPORT("Refused gravity model name \"" + name_printable(name) + "\"");
        m_valid = false;
        return;
    }
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const RootPath optionsFile = folder.child(kOptionsFile);
    if (!fs.file_exists(optionsFile)) {
        std::cout << "GravityModel::GravityModel no options.data " << optionsFile.text() << std::endl;
        m_valid = false;
        return;
    }
    history_read();
    options = fs.dataStore_read(optionsFile);
    m_originX = options->value_get_double("m_originX", 0.0);
    m_originY = options->value_get_double("m_originY", 0.0);
    m_size = options->value_get_double("m_size", 100.0);
    // The counts come from a file. The clamp keeps them positive and small enough for the 64-bit
    // products in latticeFits().
    m_numX = options->value_get_int_clamped("m_numX", 10, 1, 1000000);
    m_numY = options->value_get_int_clamped("m_numY", 10, 1, 1000000);
    m_numBuffer = options->value_get_int("m_numBuffer", 80);
    m_modelBottomZ = options->value_get_double("m_modelBottomZ", 100.0);
    m_bottomTopRatio = options->value_get_double("m_bottomTopRatio", 100.0);
    m_numZ = options->value_get_int_clamped("m_numZ", 10, 1, 100000);
    // Has to come before grids and volumes are read, since volume_read() and zeroVolume() take
    // their sizes from these counts. Later requests on the refused model still allocate from them,
    // which is why they are set back to 10 below.
    if (!latticeFits(m_numX, m_numY, m_numZ)) {
        VELMORA_REPORT("Refused lattice of " + optionsFile.text() + ": " + std::to_string(m_numX) + " x " +
                       std::to_string(m_numY) + " x " + std::to_string(m_numZ) + " prisms");
        // The refused model holds the default lattice in memory.
        m_numX = m_numY = m_numZ = 10;
        m_valid = false;
        return;
    }
    std::cout << "GravityModel::GravityModel m_numX " << m_numX << std::endl;
    std::cout << "GravityModel::GravityModel m_numY " << m_numY << std::endl;
    std::cout << "GravityModel::GravityModel m_numBuffer " << m_numBuffer << std::endl;

    const RootPath gridsFile = folder.child(kGridsFile);
    // Grids that are missing or cannot be read do not make the model invalid; it opens with those
    // that were read.
    if (fs.file_exists(gridsFile)) {
        bool ok = false;
        auto buffer = fs.buffer_read_file(gridsFile, &ok);
        if (buffer && ok) grids_load(buffer);
        else VELMORA_REPORT("Cannot read " + gridsFile.text());
    } else {
        std::cout << "GravityModel::GravityModel no grids.data " << gridsFile.text() << std::endl;
    }
    // Must run before anything asks for a volume. volume_get() can make the "Volumes" folder, and
    // once that exists the single volumes file is no longer looked at.
    volumes_load();
    // Needs the surface from the grids and the prism centres from the volumes, hence its place
    // after both. It may itself read or create the centre volume.
    layer_summaries_update();
    // Rewritten at every opening from the record just read: a failure
    // (reported by the file layer) loses nothing.
    static_cast<void>(options_save());
    std::cout << "GravityModel::GravityModel units " << options->value_get(Hdr::Units, Hdr::Meters) << std::endl;
}

GravityModel::GravityModel(const std::string& name, const RootPath& path, double originX, double originY,
                           double size, int32_t numX, int32_t numY, int32_t numBuffer, double modelBottomZ,
                           double bottomTopRatio, int32_t numZ, const std::shared_ptr<Table>& surface,
                           double surfaceScale)
    : path(path.text()), folder(path), name(name), options(std::make_shared<DataStore>())
{
    if (!path_name_valid(name) || !folder.valid()) {
        VELMORA_REPORT("Refused gravity model name \"" + name_printable(name) + "\"");
        m_valid = false;
        return;
    }
    // Refused before the folder is made, so a lattice that is too large leaves nothing on disk.
    // The counts are raised to at least 1 here in the same way as when they are stored below.
    if (!latticeFits(std::max(1, numX), std::max(1, numY), std::max(1, numZ))) {
        VELMORA_REPORT("Refused lattice of " + std::to_string(numX) + " x " + std::to_string(numY) + " x " +
                       std::to_string(numZ) + " prisms");
        m_valid = false;
        return;
    }
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    if (!fs.dir_create(folder)) {
        VELMORA_REPORT("Cannot create gravity model folder " + path.text() + ": " + fs.failure_reason(folder));
        m_valid = false;
        return;
    }
    m_originX = originX;
    m_originY = originY;
    m_size = size;
    m_numX = std::max(1, numX);
    m_numY = std::max(1, numY);
    // Kept within 20 to 200: a request for 5 gives 20 and one for 500 gives 200.
    m_numBuffer = std::min(200, std::max(20, numBuffer));
    m_modelBottomZ = modelBottomZ;
    m_bottomTopRatio = bottomTopRatio;
    m_numZ = std::max(1, numZ);
    options->value_set_double("m_originX", m_originX);
    options->value_set_double("m_originY", m_originY);
    options->value_set_double("m_size", m_size);
    options->value_set_int("m_numX", m_numX);
    options->value_set_int("m_numY", m_numY);
    options->value_set_int("m_numBuffer", m_numBuffer);
    options->value_set_double("m_modelBottomZ", m_modelBottomZ);
    options->value_set_double("m_bottomTopRatio", m_bottomTopRatio);
    options->value_set_int("m_numZ", m_numZ);
    options->value_get(Hdr::Units, Hdr::Meters);

    // Made before the volumes, because every prism column hangs from the surface value of its
    // node. The grid has exactly m_numX x m_numY values, which is what allows the direct indexing
    // in the loop below.
    const auto top = grid_from_table(Hdr::Surface, surface, surfaceScale);
    // A new model starts from new volumes, whatever the folder held.
    for (const char* v : {Hdr::Density, Hdr::PrismCenterZ, Hdr::PrismHeight}) {
        // Put into the map directly; volume_get() would pick up a file of that name already lying
        // in the folder.
        volumes[v] = zeroVolume();
        m_unreadable.erase(v);
    }
    volumes[Hdr::Density]->fill(2.3f);
    const auto center = volumes[Hdr::PrismCenterZ];
    const auto height = volumes[Hdr::PrismHeight];
    // One more entry than layers: entry k is the top and entry k + 1 the bottom of layer k, as
    // depths below the surface.
    auto depths = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(m_numZ) + 1);
    for (int32_t i = 0; i < m_numX; ++i)
        for (int32_t j = 0; j < m_numY; ++j) {
            const double s = top->values->m_data[i][j];
            // The array is reused for every column, so the depths of the previous one are cleared
            // first.
            depths->fill(0.0f);
            Tools_VNS::depth_ratio(depths, m_bottomTopRatio, s - m_modelBottomZ);
            const float* d = depths->m_data;
            for (int32_t k = 0; k < m_numZ; ++k) {
                // Depths are turned into elevations by taking them from the surface s. With s =
                // 100 and a layer from depth 10 to 30 the centre lies at (70 + 90) / 2 = 80 and
                // the height is 20.
                center->m_data[i][j][k] = static_cast<float>(((s - d[k + 1]) + (s - d[k])) * 0.5);
                height->m_data[i][j][k] = static_cast<float>(std::fabs((s - d[k]) - (s - d[k + 1])));
            }
        }
    // Both volumes were written through `m_data`, so their stored extremes no longer fit.
    center->minmax_stale = true;
    height->minmax_stale = true;

    // The first file that cannot be written ends the creation: the model
    // is then not valid and writes nothing more.
    if (!grids_save() || !volume_save(Hdr::Density) || !volume_save(Hdr::PrismCenterZ) ||
        !volume_save(Hdr::PrismHeight) || !options_save()) {
        m_valid = false;
        return;
    }
    layer_summaries_update();
    // The history is stored last, so its creation line is written only after all other files have
    // been.
    history_add("GravityModel created " + name, true, false);
    if (!history_save()) m_valid = false;
}

// True for a model that is not valid means that there was nothing to write, not that a file
// exists. The other save methods follow the same convention, so callers who care ask for validity
// separately.
bool GravityModel::options_save()
{
    if (!m_valid) return true;
    return VelmoraFileSystem::instance().dataStore_save(
        folder.child(kOptionsFile), options);
}

bool GravityModel::is_metric() const
{
    // A model without a stored unit counts as metric because metres are the default of the
    // look-up. The forward computation uses the answer to choose its length factor.
    return options->value_get(Hdr::Units, Hdr::Meters) == Hdr::Meters;
}

// ---- grids ---------------------------------------------------------------------------

std::shared_ptr<GravityModel_Grid> GravityModel::grid_get(const std::string& gridName)
{
    // A look-up that never gives null: an unknown name, or one with a null entry, gets a new grid
    // of the model's size. That grid joins the map and is written by the next grids_save(), so
    // code that only wants to know whether a grid exists searches `grids` instead. The caller
    // shares the object with the model.
    auto it = grids.find(gridName);
    if (it != grids.end() && it->second) return it->second;
    auto g = std::make_shared<GravityModel_Grid>(gridName, m_numX, m_numY);
    grids[gridName] = g;
    return g;
}

std::vector<std::string> GravityModel::grid_list() const
{
    std::vector<std::string> names;
    names.reserve(grids.size());
    for (const auto& entry : grids) names.push_back(entry.first);
    return names;
}

std::shared_ptr<GravityModel_Grid> GravityModel::grid_from_table(const std::string& gridName,
                                                                 const std::shared_ptr<Table>& table, double scale)
{
    // The scale is applied after gridding, to filled nodes as well as to measured ones. A grid
    // already stored under the name is replaced in the map, while holders of the old pointer keep
    // the old grid. Nothing is written until grids_save().
    auto g = std::make_shared<GravityModel_Grid>(m_originX, m_originY, m_size, m_numX, m_numY, table, gridName);
    g->values->scale(scale);
    grids[gridName] = g;
    return g;
}

// Writes all grids into one file, so a change to a single grid rewrites the whole set.
bool GravityModel::grids_save()
{
    if (!m_valid) return true;
    // Room for every grid at once, so the buffer does not grow by copies.
    uint64_t bytes = 100000;
    for (const auto& entry : grids)
        if (entry.second)
            bytes += 200 + 2 * entry.first.size() + static_cast<uint64_t>(entry.second->nx()) *
                                                        static_cast<uint64_t>(entry.second->ny()) * 10;
    // The estimate allows ten bytes a node, for an 8-byte value and its mask entry, plus the name
    // twice, as the key and inside the grid's record. A grid of 1000 x 1000 nodes counts for about
    // 10 million bytes.
    auto b = std::make_shared<Buffer>(bytes);
    b->putInt32(kGridsMagic);
    b->putInt32(kGridsVersion);
    // The count goes before the entries, each a key followed by a grid record. grids_load()
    // depends on this order.
    b->putInt32(static_cast<int32_t>(grids.size()));
    for (const auto& entry : grids) {
        b->putStdString(entry.first);
        entry.second->serialize(b);
    }
    return VelmoraFileSystem::instance().buffer_save_file(
        folder.child(kGridsFile), b, true);
}

// Replaces the grids in memory. A damaged entry ends the reading, but the grids before it are
// kept; of two entries with the same key the later one wins.
void GravityModel::grids_load(const std::shared_ptr<Buffer>& buffer)
{
    grids.clear();
    if (!buffer) return;
    Buffer& b = *buffer;
    if (b.getInt32() != kGridsMagic) {
        VELMORA_REPORT("bad magic");
        return;
    }
    if (b.getInt32() != kGridsVersion) {
        VELMORA_REPORT("bad version");
        return;
    }
    // A buffer too short for the count gives -1 and so falls into the report below.
    const int32_t n = b.remaining() >= 4 ? b.getInt32() : -1;
    // Bounds the count by what the remaining bytes could hold: 480 bytes allow at most 10 entries.
    // A damaged count is thus refused before the loop starts.
    if (n < 0 || static_cast<uint64_t>(n) > b.remaining() / kMinGridEntryBytes) {
        VELMORA_REPORT("bad grid count " + std::to_string(n));
        return;
    }
    for (int32_t k = 0; k < n; ++k) {
        if (!b.stringFits()) {
            VELMORA_REPORT("bad grid key of grid " + std::to_string(k + 1) + " of " + std::to_string(n));
            return;
        }
        const std::string key = b.getStdString();
        // The grid reader reports what it cannot read; what follows it is
        // not a record.
        auto g = std::make_shared<GravityModel_Grid>(buffer);
        if (!g->record_ok()) return;
        grids[key] = g;
    }
}

// Removes each grid whose name has two or more non-blank pieces between underscores, which covers
// the results a forward computation stores under a suffix. "Txx_run1" goes, "Txx" and "_Txx" stay;
// any other grid named with an inner underscore goes too. The file is rewritten even when nothing
// was removed.
bool GravityModel::grid_delete_all_suffix()
{
    std::vector<std::string> tokens;
    // grid_list() returns a copy of the names, so erasing from the map inside the loop does not
    // disturb the iteration.
    for (const std::string& gridName : grid_list()) {
        tokens.clear();
        string_split_nonempty(gridName, tokens, '_');
        int32_t words = 0;
        for (std::string t : tokens)
            if (!rtrim(ltrim(t)).empty()) ++words;
        if (words < 2) continue;
        std::cout << "GravityModel::grid_delete_all_suffix() " << gridName << std::endl;
        grids.erase(gridName);
    }
    return grids_save();
}

// ---- volumes ---------------------------------------------------------------------------

bool GravityModel::nameAccepted(const std::string& volume)
{
    // Each volume is stored in a file of its own name, so a name that cannot be a single path
    // component is turned away here for all volume methods.
    if (path_name_valid(volume)) return true;
    VELMORA_REPORT("Refused volume name \"" + name_printable(volume) + "\"");
    return false;
}

std::shared_ptr<Array_Float_3D> GravityModel::zeroVolume() const
{
    // A new array on each call. It belongs to the model only if the caller puts it into `volumes`.
    return std::make_shared<Array_Float_3D>(m_numX, m_numY, m_numZ);
}

// False for null as well, so one call clears a volume for indexing over the whole lattice.
bool GravityModel::lengthsMatch(const std::shared_ptr<Array_Float_3D>& volume) const
{
    return volume && volume->length1 == m_numX && volume->length2 == m_numY && volume->length3 == m_numZ;
}

// Gives null for a file that does not fit the lattice; volume_get() then decides what to use in
// its place.
std::shared_ptr<Array_Float_3D> GravityModel::volume_read(const RootPath& file)
{
    bool ok = false;
    auto b = VelmoraFileSystem::instance().buffer_read_file(file, &ok);
    // The head is checked here, so that a damaged file gives this one report.
    const uint64_t cells = static_cast<uint64_t>(m_numX) * static_cast<uint64_t>(m_numY) *
                           static_cast<uint64_t>(m_numZ);
    // The length is tested first, since the head takes 16 bytes and the subtraction below is
    // unsigned. A lattice of 10 x 10 x 10 needs at least 16 + 4 x 1000 = 4016 bytes; more are
    // accepted.
    const bool sound = b && ok && b->length() >= 16 && b->getInt32At(0) == Array_Float_3D::kMagic &&
                       b->getInt32At(4) == m_numX && b->getInt32At(8) == m_numY && b->getInt32At(12) == m_numZ &&
                       (b->length() - 16) / 4 >= cells;
    if (!sound) {
        VELMORA_REPORT("bad lengths: " + file.text());
        return nullptr;
    }
    auto v = std::make_shared<Array_Float_3D>(b);
    if (!v->record_ok() || !lengthsMatch(v)) return nullptr;  // the reader has reported it
    return v;
}

// Never gives null. It looks in memory, then in the volume's file, and otherwise makes a zero
// volume and stores it, so asking for an unknown name creates a file. Code that must not do that
// asks volume_exists() first.
std::shared_ptr<Array_Float_3D> GravityModel::volume_get(const std::string& volumeName)
{
    // The zero volume for a refused name is not kept, so whatever a caller writes into it is lost
    // to the model. The same holds below for a model that is not valid.
    if (!nameAccepted(volumeName)) return zeroVolume();
    auto it = volumes.find(volumeName);
    if (it != volumes.end() && it->second) return it->second;
    if (!m_valid) return zeroVolume();
    const RootPath file = volume_file(volumeName);
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    if (fs.file_exists(file)) {
        auto v = volume_read(file);
        if (!v) {
            v = zeroVolume();
            // Zeros stand in for the damaged file. The mark makes volume_save() refuse the name,
            // so that these zeros do not overwrite what is on disk.
            m_unreadable.insert(volumeName);
        }
        volumes[volumeName] = v;
        return v;
    }
    auto v = zeroVolume();
    // Has to be in the map before the save: volume_save() calls volume_get(), which would
    // otherwise find neither memory nor file and call volume_save() again without end.
    volumes[volumeName] = v;
    // A new zero volume: one that cannot be stored (reported by the file
    // layer) is made alike at the next request.
    static_cast<void>(volume_save(volumeName));
    return v;
}

// True covers refused input as well: a bad name, a null pointer or other lengths leave the model
// as it was. The pointer itself is kept, so later changes the caller makes to the array show in
// the model.
bool GravityModel::volume_set(const std::string& volumeName, const std::shared_ptr<Array_Float_3D>& volume)
{
    if (!nameAccepted(volumeName) || !volume) return true;
    if (!lengthsMatch(volume)) {
        VELMORA_REPORT("bad lengths");
        return true;
    }
    volumes[volumeName] = volume;
    // A full replacement may overwrite a file that could not be read, so the mark is removed, and
    // it must be removed before the save, which checks it.
    m_unreadable.erase(volumeName);
    return volume_save(volumeName);
}

bool GravityModel::volume_save(const std::string& volumeName)
{
    if (!nameAccepted(volumeName) || !m_valid) return true;
    // The look-up comes before the check of `m_unreadable` because it is the look-up that reads
    // the file and may set the mark.
    const auto v = volume_get(volumeName);
    if (m_unreadable.count(volumeName)) {
        std::cout << "GravityModel::volume_save " << volumeName << " not saved: its file could not be read"
                  << std::endl;
        return false;
    }
    auto b = std::make_shared<Buffer>(100000);
    v->serialize(b);
    const RootPath file = volume_file(volumeName);
    return VelmoraFileSystem::instance().buffer_save_file(file, b, true);
}

// Moves the volumes of the single file into one file each. If the "Volumes" folder is there
// nothing is loaded, and volume_get() reads each volume when it is first asked for.
void GravityModel::volumes_load()
{
    volumes.clear();
    m_unreadable.clear();
    if (!m_valid) return;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    if (fs.dir_exists(folder.child(kVolumesFolder))) return;
    const RootPath file = folder.child(kVolumesFile);
    if (!fs.file_exists(file)) {
        std::cout << "GravityModel::volumes_load no volumes " << path << std::endl;
        return;
    }
    bool ok = false;
    auto buffer = fs.buffer_read_file(file, &ok);
    if (!buffer || !ok) {
        VELMORA_REPORT("Cannot read " + file.text());
        return;
    }
    Buffer& b = *buffer;
    if (b.getInt32() != kVolumesMagic) {
        VELMORA_REPORT("bad magic");
        return;
    }
    if (b.getInt32() != kVolumesVersion) {
        VELMORA_REPORT("bad version");
        return;
    }
    // The same guard as in grids_load(): -1 for a buffer that ends early, and a limit of one
    // volume per 24 remaining bytes.
    const int32_t n = b.remaining() >= 4 ? b.getInt32() : -1;
    if (n < 0 || static_cast<uint64_t>(n) > b.remaining() / kMinVolumeEntryBytes) {
        VELMORA_REPORT("bad volume count " + std::to_string(n));
        return;
    }
    std::vector<std::string> otherLengths;
    for (int32_t k = 0; k < n; ++k) {
        if (!b.stringFits()) {
            VELMORA_REPORT("bad volume name of volume " + std::to_string(k + 1) + " of " + std::to_string(n));
            break;
        }
        const std::string volumeName = b.getStdString();
        auto v = std::make_shared<Array_Float_3D>(buffer);
        if (!v->record_ok()) break;  // the reader has reported it
        // Tested only after the array has been read, so that skipping the entry leaves the buffer
        // at the start of the next one.
        if (!nameAccepted(volumeName)) continue;
        if (!lengthsMatch(v)) {
            otherLengths.push_back(volumeName);
            // A volume of another size is replaced by zeros in memory and marked, so the loop at
            // the end writes no file for it.
            volumes[volumeName] = zeroVolume();
            m_unreadable.insert(volumeName);
            continue;
        }
        volumes[volumeName] = v;
    }
    if (!otherLengths.empty()) {
        std::string names;
        for (const auto& s : otherLengths) names += " " + s;
        VELMORA_REPORT("bad lengths in " + file.text() + ":" + names);
    }
    // Makes the folder even if no volume was read.
    volumes_place();
    // The older file is read again at the next opening as long as no
    // "Volumes" folder exists: a volume that cannot be stored takes the new
    // folder away again, so that nothing of the older file is lost.
    for (const auto& entry : volumes)
        if (!m_unreadable.count(entry.first) && !volume_save(entry.first)) {
            fs.dir_remove_within(folder, folder.child(kVolumesFolder));
            return;
        }
}

// Looks in memory and on disk without creating anything, unlike volume_get(). A refused name is
// simply false, with no report.
bool GravityModel::volume_exists(const std::string& volumeName)
{
    if (volumeName.empty() || !path_name_valid(volumeName)) return false;
    if (volumes.count(volumeName)) return true;
    return VelmoraFileSystem::instance().file_exists(
        folder.child(kVolumesFolder, volumeName));
}

std::vector<std::string> GravityModel::volume_list()
{
    std::vector<std::string> names;
    // Lists the files in the folder, not the map, so a volume that is only in memory because its
    // save failed does not appear.
    VelmoraFileSystem::instance().file_list(volumes_place(), "", names);
    return names;
}

RootPath GravityModel::volumes_place()
{
    // Asking for the place makes the folder when the model is valid. As the folder's existence
    // switches off the reading of the single file, this must not be called before volumes_load()
    // has looked for it.
    const RootPath volumes = folder.child(kVolumesFolder);
    // A folder that cannot be made shows as the failure of the first save
    // into it, which reports on its own.
    if (m_valid) static_cast<void>(VelmoraFileSystem::instance().dir_create(volumes));
    return volumes;
}

RootPath GravityModel::volume_file(const std::string& volumeName)
{
    // An empty path for a refused name, so no file outside the folder can be named through a
    // volume.
    if (!nameAccepted(volumeName)) return RootPath();
    return volumes_place().child(volumeName);
}

// ---- history, layers, profile ------------------------------------------------------------

void GravityModel::history_add(const std::string& line, bool stamp, bool blank)
{
    // Adds up to three entries in the order blank, time, text. They stay in memory until
    // history_save().
    if (blank) history.push_back(" ");
    if (stamp) history.push_back(time_now_string());
    history.push_back(line);
}

std::vector<std::string> GravityModel::history_read()
{
    // Entries that were added but not saved are dropped here.
    history.clear();
    if (!path.empty())
        VelmoraFileSystem::instance().text_read(folder.child(kHistoryFile), history, false);
    return history;
}

bool GravityModel::history_save()
{
    if (!m_valid) return true;
    return VelmoraFileSystem::instance().text_save(folder.child(kHistoryFile), history);
}

// Rebuilds the text lines with the range of elevation and depth of each layer. They do not follow
// changes by themselves, so this is called again after the surface or the prism centres change.
void GravityModel::layer_summaries_update()
{
    layer_z_ranges.clear();
    layer_depth_ranges.clear();
    // Looked up, not made: a model without its surface reads depths from 0.
    const auto found = grids.find(Hdr::Surface);
    // grid_get() would add an empty surface to the model, and the next save would store it.
    const auto surface = found != grids.end() ? found->second : nullptr;
    const auto center = volume_get(Hdr::PrismCenterZ);
    for (int32_t k = 0; k < m_numZ; ++k) {
        double zmin = 1e20;
        double zmax = -1e20;
        double dmin = 1e20;
        double dmax = -1e20;
        for (int32_t i = 0; i < m_numX; ++i)
            for (int32_t j = 0; j < m_numY; ++j) {
                if (!center->inside(i, j, k)) continue;
                const double z = center->m_data[i][j][k];
                // A surface smaller than the lattice counts as 0 beyond its edge. The mask is not
                // asked, so interpolated surface nodes take part.
                const double s = (surface && surface->values && i < surface->nx() && j < surface->ny())
                                     ? surface->values->m_data[i][j]
                                     : 0.0;
                zmin = std::min(zmin, z);
                zmax = std::max(zmax, z);
                // Depth is measured down from the surface: a centre at 80 under a surface of 100
                // lies at 20.
                dmin = std::min(dmin, s - z);
                dmax = std::max(dmax, s - z);
            }
        // The text counts layers from 1 while the code counts from 0, layer_grid() included.
        layer_z_ranges.push_back(layerLine("Layer %d, Z range %d to %d", k + 1, zmin, zmax));
        layer_depth_ranges.push_back(layerLine("Layer %d, Depth range %d to %d", k + 1, dmin, dmax));
    }
}

void GravityModel::profile_define(double x0, double y0, double x1, double y1, int32_t count)
{
    // `profile_count` tells how many entries are in use. The list only grows, to at least 11
    // entries more than that, and entries past the count may hold points of an earlier, longer
    // profile.
    profile_count = std::max(0, count);
    while (static_cast<int64_t>(profile.size()) <= static_cast<int64_t>(profile_count) + 10)
        profile.push_back(std::make_shared<GravityModel_PointEntry>());
    for (int32_t i = 0; i < profile_count; ++i) {
        // A profile of one point sits at the start.
        const double steps = profile_count > 1 ? static_cast<double>(profile_count - 1) : 1.0;
        // Points are evenly spaced with both ends included: 5 points from 0 to 100 stand at 0, 25,
        // 50, 75 and 100.
        const double x = x0 + i * (x1 - x0) / steps;
        const double y = y0 + i * (y1 - y0) / steps;
        int32_t ia = 0, ib = 0, ja = 0, jb = 0;
        double fx = 0.0, fy = 0.0;
        axis((x - m_originX) / m_size, m_numX, ia, ib, fx);
        axis((y - m_originY) / m_size, m_numY, ja, jb, fy);
        GravityModel_PointEntry& e = *profile[static_cast<size_t>(i)];
        // The four corners are stored in the order (a, a), (b, a), (a, b), (b, b) of x and y, and
        // the weights below follow the same order. Changing one without the other would blend the
        // wrong nodes.
        e.ix[0] = ia;
        e.ix[1] = ib;
        e.ix[2] = ia;
        e.ix[3] = ib;
        e.iy[0] = ja;
        e.iy[1] = ja;
        e.iy[2] = jb;
        e.iy[3] = jb;
        // Bilinear weights, which add up to 1: fx = 0.25 and fy = 0.5 give 0.375, 0.125, 0.375 and
        // 0.125. Points outside the lattice take the values at its edge, since axis() holds them
        // there.
        e.w[0] = (1.0 - fx) * (1.0 - fy);
        e.w[1] = fx * (1.0 - fy);
        e.w[2] = (1.0 - fx) * fy;
        e.w[3] = fx * fy;
        e.distance = std::sqrt((y - y0) * (y - y0) + (x - x0) * (x - x0));
    }
}

}  // namespace Tarnwick

// ---- forward computation -------------------------------------------------------------

namespace Tarnwick {

namespace {
constexpr unsigned kForwardThreadCap = 256;
// Squared distances below this (m^2) would give unbounded terms: the prism
// is skipped.
constexpr double kMinDistance2 = 1e-12;
// The order is shared with `sums` in compute(), `out` in run() and `results` in
// computeForward_Integration(), which are matched by index alone. Reordering one of them would
// store components under wrong names.
constexpr const char* kComponents[9] = {"Tx", "Ty", "Tz", "Txx", "Txy", "Txz", "Tyy", "Tyz", "Tzz"};
}  // namespace

// Runs on the calling thread, because volume_get() and grid_get() may change the model's maps and
// write files. The threads later use only the pointers collected here.
GravityComputation::GravityComputation(GravityModel& model, int32_t r, const std::string& densityName)
    : radius(r), cell(model.m_size)
{
    density = model.volume_get(densityName);
    centre = model.volume_get(Hdr::PrismCenterZ);
    height = model.volume_get(Hdr::PrismHeight);
    acquisition = model.grid_get(Hdr::AcquisitionElevation);
    const int32_t nx = std::max(1, density->length1);
    const int32_t ny = std::max(1, density->length2);
    // Every worker has nine full-size grids of its own, so no locking is needed, at a cost in
    // memory: 1000 x 1000 nodes take 72 MB for each worker.
    for (auto* t : {&Tx, &Ty, &Tz, &Txx, &Txy, &Txz, &Tyy, &Tyz, &Tzz}) *t = std::make_shared<Array_Double_2D>(nx, ny);
    const double bound = 0.5 * (radius * cell) * (radius * cell);
    for (int32_t di = -radius; di <= radius; ++di)
        for (int32_t dj = -radius; dj <= radius; ++dj)
            if (bound > std::sqrt((di * cell) * (di * cell) + 1e-4 + (dj * cell) * (dj * cell)))
                lookup.emplace_back(di, dj);
    std::cout << "GravityComputation " << " Lookup " << lookup.size() << " Radius " << radius << std::endl;
}

// Sums the effect of the prisms in the columns listed in `lookup` on the station set by run(),
// treating each prism as a point mass at its centre. The arrays are indexed without checks of
// their own, so forward_inputs_match() has to have accepted them before.
void GravityComputation::compute()
{
    // Lengths are brought to metres by this factor, so `metric` has to be set before run().
    const double a = metric ? 1.0 : kFoot;
    const double d = a * cell;
    const double d2 = d * d;
    const int32_t nx = density->length1;
    const int32_t ny = density->length2;
    const int32_t nz = density->length3;
    double tx = 0, ty = 0, tz = 0, txx = 0, txy = 0, txz = 0, tyy = 0, tyz = 0, tzz = 0;
    const Array_Double_2D& elevation = *acquisition->values;
    for (const auto& [di, dj] : lookup) {
        const int32_t i = station_i + di;
        const int32_t j = station_j + dj;
        // Columns outside the lattice do not exist and add nothing, so a station near the edge
        // sums over fewer of them.
        if (i < 0 || i >= nx || j < 0 || j >= ny) continue;
        const double e = elevation.m_data[i][j];
        const double dx = -di * d;
        const double dy = -dj * d;
        const double h2 = dx * dx + dy * dy;
        const float* rho = density->m_data[i][j];
        const float* c = centre->m_data[i][j];
        const float* h = height->m_data[i][j];
        for (int32_t k = 0; k < nz; ++k) {
            const double dz = (c[k] - e) * a;
            const double r2 = dz * dz + h2;
            if (r2 < kMinDistance2) continue;
            const double r = std::sqrt(r2);
            // Volume times density times the gravitational constant. A prism 10 m high on a 50 m
            // cell has 25,000 m3; a density of 2.3 becomes 2300 kg/m3, which makes 57.5 million
            // kg.
            const double m = ((h[k] * a) * d2) * (rho[k] * 1000.0) * kG;
            // M is m over r cubed, used for the three field components, and K is m over r to the
            // fifth, used for the six gradients.
            const double M = m / (r * r2);
            const double K = M / r2;
            tz += M * dz;
            tx += M * dx;
            ty += M * dy;
            txz += 3.0 * dx * dz * K;
            tyz += 3.0 * dy * dz * K;
            txy += 3.0 * dy * dx * K;
            // The three diagonal factors cancel, so Txx + Tyy + Tzz is 0 up to rounding, which is
            // a handy check after any change. For dx = 3, dy = 0, dz = 4 they are 2, -25 and 23.
            txx += (2.0 * dx * dx - dy * dy - dz * dz) * K;
            tyy += (2.0 * dy * dy - dx * dx - dz * dz) * K;
            tzz += (2.0 * dz * dz - dx * dx - dy * dy) * K;
        }
    }
    // From here on the units are those usual in gravity work: 1e5 turns m/s2 into mGal, and 1e9
    // turns 1/s2 into Eotvos.
    sums[0] = tx * 1e5;
    sums[1] = ty * 1e5;
    sums[2] = tz * 1e5;
    sums[3] = txx * 1e9;
    sums[4] = txy * 1e9;
    sums[5] = txz * 1e9;
    sums[6] = tyy * 1e9;
    sums[7] = tyz * 1e9;
    sums[8] = tzz * 1e9;
}

// The body of a worker thread. It reads the shared volumes and writes only to this object's
// members, at the nodes assigned to it; the other nodes of its grids carry no result.
void GravityComputation::run()
{
    Array_Double_2D* out[9] = {Tx.get(), Ty.get(), Tz.get(), Txx.get(), Txy.get(), Txz.get(), Tyy.get(), Tyz.get(), Tzz.get()};
    for (const auto& [i, j] : nodes) {
        station_i = i;
        station_j = j;
        compute();
        for (int c = 0; c < 9; ++c) out[c]->set(i, j, sums[c]);
    }
}

bool GravityModel::computeForward(const std::string& suffix, double distance, const std::string& densityName,
                                  bool* stored)
{
    // Records the run in the history, stores the grids, and leaves the number of threads to be
    // chosen automatically.
    return computeForward_Integration(suffix, distance, densityName, true, 0, stored);
}

// Rounds the distance to whole nodes with a lower limit of 10: with a size of 100, a distance of
// 1260 gives 13 and one of 500 gives 10. A size that is not above 0, or a quotient that is not
// finite, gives 10 as well.
int32_t GravityModel::forward_radius(double distance) const
{
    const double q = m_size > 0.0 ? distance / m_size + 0.5 : 0.0;
    // Clamped before the conversion, so that a huge distance cannot overflow.
    const double nodes = std::isfinite(q) ? std::min(q, 1e6) : 0.0;
    return std::max<int32_t>(10, static_cast<int32_t>(nodes));
}

std::vector<int64_t> GravityModel::forward_blocks(int64_t stations, unsigned workers)
{
    // The block is larger than an even share, so there are never more blocks than workers. Ten
    // stations for 3 workers give blocks of 3 + 2 = 5 and the list 5, 5, 0.
    const int64_t block = stations / std::max(1u, workers) + 2;
    std::vector<int64_t> counts;
    int64_t left = std::max<int64_t>(0, stations);
    counts.push_back(0);
    while (left > 0) {
        if (counts.back() == block) counts.push_back(0);
        const int64_t take = std::min(left, block - counts.back());
        counts.back() += take;
        left -= take;
    }
    // A last block that is exactly full is followed by an empty one, whose worker has nothing to
    // do. The counts still add up to the number of stations.
    if (counts.back() == block) counts.push_back(0);
    return counts;
}

// Run before any thread starts, since compute() does not check indices. The look-ups create what
// is not there, so an unknown density name passes as a volume of zeros and is not refused here.
bool GravityModel::forward_inputs_match(const std::string& densityName)
{
    const std::pair<std::string, std::shared_ptr<Array_Float_3D>> volumes3[] = {
        {densityName, volume_get(densityName)},
        {Hdr::PrismCenterZ, volume_get(Hdr::PrismCenterZ)},
        {Hdr::PrismHeight, volume_get(Hdr::PrismHeight)}};
    for (const auto& [volumeName, v] : volumes3)
        if (!v || v->length1 != m_numX || v->length2 != m_numY || v->length3 != m_numZ) {
            VELMORA_REPORT("bad lengths: volume \"" + volumeName + "\" does not match the model's lattice");
            return false;
        }
    auto acquisition = grid_get(Hdr::AcquisitionElevation);
    if (!acquisition->values || !acquisition->valid || acquisition->values->length1 != m_numX ||
        acquisition->values->length2 != m_numY) {
        VELMORA_REPORT(std::string("bad lengths: grid \"") + Hdr::AcquisitionElevation +
                       "\" does not match the model's lattice");
        return false;
    }
    return true;
}

bool GravityModel::computeForward_Integration(const std::string& suffix, double distance,
                                              const std::string& densityName, bool record, unsigned workers,
                                              bool* stored)
{
    // Turned to false only when a save fails. A return of false with `stored` still true therefore
    // means that the inputs were refused.
    if (stored) *stored = true;
    const auto start = std::chrono::steady_clock::now();
    if (!forward_inputs_match(densityName)) return false;
    const int32_t R = forward_radius(distance);
    if (record) {
        history_add("Forward computation - integrate to compute Tij", true, true);
        history_add("Input density field: " + densityName, false, false);
        history_add("Integration radius in nodes: " + std::to_string(R), false, false);
    }
    // The stations are the nodes set in the mask of the Txx grid. If there is no such grid,
    // grid_get() makes one here.
    auto txx = grid_get(Hdr::Txx);
    auto mask = txx->valid ? txx->valid : std::make_shared<Array_Bool_2D>(m_numX, m_numY);
    std::vector<std::pair<int32_t, int32_t>> stations;
    for (int32_t i = 0; i < m_numX; ++i)
        for (int32_t j = 0; j < m_numY; ++j)
            if (mask->get(i, j)) stations.emplace_back(i, j);
    const int64_t count = static_cast<int64_t>(stations.size());
    // No more threads than stations plus one, and at most 256: 3 stations allow 4. The limit
    // applies to a number given by the caller as well.
    const unsigned cap = static_cast<unsigned>(std::min<int64_t>(kForwardThreadCap, count + 1));
    const unsigned threads = workers > 0 ? std::min(workers, cap) : worker_thread_count(cap);
    const std::vector<int64_t> blocks = forward_blocks(count, threads);

    std::vector<std::shared_ptr<GravityComputation>> list;
    size_t next = 0;
    for (int64_t block : blocks) {
        auto worker = std::make_shared<GravityComputation>(*this, R, densityName);
        worker->metric = is_metric();
        // Consecutive, non-overlapping slices of the station list, so each station is computed by
        // exactly one worker.
        worker->nodes.assign(stations.begin() + next, stations.begin() + next + block);
        next += block;
        list.push_back(worker);
    }
    std::vector<std::thread> running;
    std::vector<std::shared_ptr<GravityComputation>> onCaller;
    for (const auto& worker : list) {
        try {
            // The lambda holds its own pointer to the worker, which keeps the worker alive as long
            // as the thread runs.
            running.emplace_back([worker] { worker->run(); });
        } catch (const std::system_error&) {
            if (onCaller.empty()) VELMORA_REPORT("cannot start a forward computation thread: its stations run here");
            // A thread that cannot be started costs only time: its block is kept and run on the
            // calling thread, so the result stays complete. The report is given once, however many
            // fail.
            onCaller.push_back(worker);
        }
    }
    std::cout << "GravityModel::computeForward_Integration started" << std::endl;
    for (const auto& worker : onCaller) worker->run();
    // All threads must have ended before their grids are read below.
    for (auto& thread : running) thread.join();
    std::cout << "GravityModel::computeForward_Integration end threads" << std::endl;

    std::map<std::string, std::shared_ptr<Interpolator_EmptyGrid_Double>> sums;
    for (const char* c : kComponents) sums[c] = std::make_shared<Interpolator_EmptyGrid_Double>(m_numX, m_numY);
    for (const auto& worker : list) {
        const std::shared_ptr<Array_Double_2D> results[9] = {worker->Tx,  worker->Ty,  worker->Tz,
                                                             worker->Txx, worker->Txy, worker->Txz,
                                                             worker->Tyy, worker->Tyz, worker->Tzz};
        // Only the worker's own stations are taken from its grids. As the slices do not overlap,
        // each node gets one value per component.
        for (const auto& [i, j] : worker->nodes)
            for (int c = 0; c < 9; ++c) sums[kComponents[c]]->add(i, j, results[c]->m_data[i][j], 1.0);
    }
    std::cout << "GravityModel::computeForward_Integration call finishForward" << std::endl;
    for (const char* c : {"Tz", "Tx", "Ty", "Txx", "Tyy", "Tzz", "Txy", "Txz", "Tyz"})
        finishForward(c, suffix, sums[c], mask);
    std::cout << "GravityModel::computeForward_Integration call save" << std::endl;
    // Without `record` nothing is written to disk; the result grids exist only in memory until
    // someone calls grids_save().
    if (record) {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        history_add("Forward computation time (millisec): " + std::to_string(ms), false, false);
        if (!grids_save() || !history_save()) {
            if (stored) *stored = false;
            return false;
        }
    }
    return true;
}

void GravityModel::finishForward(const std::string& component, const std::string& suffix,
                                 const std::shared_ptr<Interpolator_EmptyGrid_Double>& interpolator,
                                 const std::shared_ptr<Array_Bool_2D>& mask)
{
    // "Txx" with the suffix "run1" becomes "Txx_run1", the form grid_delete_all_suffix() removes.
    // An empty suffix writes into the grid named after the component itself and replaces what it
    // held.
    const std::string gridName = suffix.empty() ? component : component + "_" + suffix;
    std::cout << "GravityModel::finishForward gridName " << gridName << std::endl;
    auto g = grid_get(gridName);
    // Nodes that are not stations get interpolated values, while the mask set below still marks
    // the stations only.
    g->values = interpolator->compute(10, false);
    // Each grid gets its own copy, so editing the mask of one result changes neither the others
    // nor the mask the stations came from.
    g->valid = mask ? mask->clone() : std::make_shared<Array_Bool_2D>(m_numX, m_numY);
    std::cout << "GravityModel::finishForward gridName Okay " << gridName << std::endl;
}

// ============================================================================
// Volume tools
// ============================================================================

void GravityModel::volume_import(const std::shared_ptr<Interpolator3D>& source, const std::string& volumeName)
{
    // Fills a volume layer by layer from scattered 3D data, at the nodes set in the Tzz mask. Only
    // the array in memory changes; volume_save() has to be called to keep it.
    if (!source) return;
    const auto target = volume_get(volumeName);
    const auto centre = volume_get("PrismCenterZ");
    const auto mask = grid_get("Tzz")->valid;
    if (!lengthsMatch(target) || !lengthsMatch(centre) || !mask || mask->length1 != m_numX ||
        mask->length2 != m_numY) {
        VELMORA_REPORT("volume_import: the volume, PrismCenterZ or the Tzz mask does not have the model's lengths");
        return;
    }
    // One and a half cells: with a size of 100, data up to 150 away are searched.
    const double radius = 1.5 * m_size;
    for (int32_t k = 0; k < m_numZ; ++k) {
        Interpolator_EmptyGrid_Double layer(m_numX, m_numY);
        int64_t found = 0;
        for (int32_t i = 0; i < m_numX; ++i) {
            const double x = m_originX + i * m_size;
            for (int32_t j = 0; j < m_numY; ++j) {
                if (!mask->get(i, j)) continue;
                bool hit = false;
                const double v = source->interpolate_local(x, m_originY + j * m_size, centre->get(i, j, k), radius, hit);
                if (!hit) continue;
                layer.add(i, j, v, 1.0);
                ++found;
            }
        }
        // Too few hits end the whole import, not just this layer. The layers before it keep their
        // new values, and this one and those after it keep what they had.
        if (found < 10) {
            std::cout << "GravityModel::volume_import stops at layer " << k << " found " << found << std::endl;
            return;
        }
        // The gaps are filled first, so every node of the layer is then written, including those
        // outside the mask.
        const auto grid = layer.compute(12, false);
        for (int32_t i = 0; i < m_numX; ++i)
            for (int32_t j = 0; j < m_numY; ++j) target->set(i, j, k, static_cast<float>(grid->get(i, j)));
    }
}

// Replaces each value v by beta times v to the power alpha: with alpha 0.25 and beta 0.23, a value
// of 10000 gives 2.3. The volume is overwritten in place and not saved, so a second call would
// work on the results of the first. As its logarithm is taken, beta has to be above 0.
void GravityModel::volume_gardner(const std::string& volumeName, double alpha, double beta)
{
    const auto volume = volume_get(volumeName);
    if (!volume) return;
    const double lnBeta = std::log(beta);
    for (int32_t i = 0; i < volume->length1; ++i)
        for (int32_t j = 0; j < volume->length2; ++j)
            for (int32_t k = 0; k < volume->length3; ++k) {
                // Keeps the logarithm away from zero and negative input. A cell of 0 is treated as
                // 500 and gives about 1.09 with the same alpha and beta.
                const double v = std::clamp(static_cast<double>(volume->get(i, j, k)), 500.0, 25500.0);
                volume->set(i, j, k, static_cast<float>(std::exp(lnBeta + alpha * std::log(v))));
            }
}

std::shared_ptr<Interpolator3D> GravityModel::volume_to_interpolator(const std::string& volumeName)
{
    // Asked first because volume_get() would create and store a volume for an unknown name. The
    // caller gets null instead and has to check for it.
    if (!volume_exists(volumeName)) return nullptr;
    const auto volume = volume_get(volumeName);
    const auto centre = volume_get("PrismCenterZ");
    if (!lengthsMatch(volume) || !lengthsMatch(centre)) {
        VELMORA_REPORT("volume_to_interpolator: " + volumeName + " or PrismCenterZ does not have the model's lengths");
        return nullptr;
    }
    auto result = std::make_shared<Interpolator3D>(m_size, 0.5 * m_size, 0.1 * m_size);
    // Every prism becomes one point at its node's position and its centre's elevation, cells that
    // hold 0 included.
    for (int32_t i = 0; i < m_numX; ++i)
        for (int32_t j = 0; j < m_numY; ++j)
            for (int32_t k = 0; k < m_numZ; ++k)
                result->add(m_originX + i * m_size, m_originY + j * m_size, centre->get(i, j, k),
                            volume->get(i, j, k));
    return result;
}

// Copies one layer into a new grid that is not added to the model. The layer counts from 0. After
// a refusal the grid comes back with the model's size but without the layer's values.
std::shared_ptr<GravityModel_Grid> GravityModel::layer_grid(const std::string& volumeName, int32_t layer)
{
    auto grid = std::make_shared<GravityModel_Grid>("Layer", m_numX, m_numY);
    if (layer < 0 || layer >= m_numZ) {
        VELMORA_REPORT("layer_grid: layer " + std::to_string(layer) + " outside 0 .. " + std::to_string(m_numZ - 1));
        return grid;
    }
    const auto volume = volume_get(volumeName);
    if (!lengthsMatch(volume)) {
        VELMORA_REPORT("layer_grid: " + volumeName + " does not have the model's lengths");
        return grid;
    }
    for (int32_t i = 0; i < m_numX; ++i)
        for (int32_t j = 0; j < m_numY; ++j) {
            grid->values->set(i, j, static_cast<double>(volume->get(i, j, layer)));
            // Every node is marked valid, whatever the masks of the model's own grids say.
            grid->valid->set(i, j, true);
        }
    return grid;
}

}  // namespace Tarnwick
