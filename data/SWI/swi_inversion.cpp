/*
 * Stores layered velocity models per location, averages them onto points, lines and grids, and
 * fits a new model to picked dispersion velocities. A collection holds each added model through
 * shared pointers in both by_id, which decides what is saved, and results, which the
 * interpolations read and reorder, so an edit through one shows in the other. Interpolation
 * accumulates weighted models and then normalises them; polygon edits need the grid dimensions
 * left by the gridding step. The fit runs setup, initial_model and run in that order, and its
 * passes score trial models through compute, sharing the error and best members.
 */
#include "data/SWI/swi_inversion.h"

#include "data/Elastic/elastic2d.h"
#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_forward_computation.h"
#include "data/SWI/swi_settings.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/line.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <thread>

namespace Tarnwick {

namespace {

const char* kSource = "data/SWI/swi_inversion";

// Bytes of a shot record without its arrays, and of the smallest array record
// (magic and length), so that a stored count can be checked before reading.
constexpr uint64_t kShotFixedBytes = 52;
// The fixed part is magic, version and N (12 bytes), four doubles (32) and the id (8), 52 in all.
// Four array headers of 8 bytes bring the smallest record to 84, so 850 remaining bytes can hold
// at most 10 shots and a stored count of 11 is refused.
constexpr uint64_t kShotMinBytes = kShotFixedBytes + 4 * 8;

// A cell of another record without growing its array: 0 past the end.
inline double cell(const std::shared_ptr<Array_Double_1D>& a, int32_t i)
{
    return a && i >= 0 && static_cast<uint64_t>(i) < a->length ? a->m_data[i] : 0.0;
}

// Adds a half and truncates, so 12.6 becomes 13. Converting a double outside the int range is
// undefined, so such values are pinned to the limits first; the negated comparison also sends NaN
// to INT_MIN.
inline int roundedInt(double v)
{
    const double r = v + 0.5;
    if (!(r > static_cast<double>(INT_MIN))) return INT_MIN;
    if (!(r < static_cast<double>(INT_MAX))) return INT_MAX;
    return static_cast<int>(r);
}

// int((v - lo) / cell + 0.5) as a grid index, -1 when it cannot be one.
inline int32_t gridIndex(double v, double lo, double size)
{
    const double r = (v - lo) / size + 0.5;
    // With lo 100 and size 20, a value of 130 gives 1.5 + 0.5 = 2, the nearest node. A value up to
    // half a cell below lo still lands on node 0. The negated tests turn NaN into -1, and the
    // upper limit keeps the cast within int32_t.
    if (!(r >= 0.0) || !(r < 1e9)) return -1;
    return static_cast<int32_t>(r);
}

void copyInto(const std::shared_ptr<Array_Double_1D>& to, const std::shared_ptr<Array_Double_1D>& from, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) to->set(i, from->get(i));
}

}  // namespace

// Ratio of P to S velocity in an elastic solid with this Poisson's ratio: 0.25 gives sqrt(1.5 /
// 0.5) = 1.732. The ratio grows without limit towards 0.5, so the clamp at 0.49999 keeps the
// divisor positive and the result below about 224.
double swi_vp_factor(double poisson)
{
    const double nu = std::min(std::max(poisson, 0.0), 0.49999);
    return std::sqrt(2.0 * (1.0 - nu) / (1.0 - 2.0 * nu));
}

// ============================================================================
// SWI_Inversion_Results_Shot
// ============================================================================

SWI_Inversion_Results_Shot::SWI_Inversion_Results_Shot(const std::shared_ptr<Buffer>& buffer)
{
    // Stays false through each early return below and turns true only once the whole record has
    // been accepted, so callers must test record_ok() before using the shot.
    m_recordOk = false;
    if (!buffer || buffer->remaining() < 8) {
        VELMORA_REPORT("Bad record length");
        return;
    }
    Buffer& b = *buffer;
    if (b.getInt32() != kMagic) {
        VELMORA_REPORT("Bad magic");
        return;
    }
    if (b.getInt32() != kVersion) {
        VELMORA_REPORT("bad version");
        return;
    }
    // Magic and version have already been consumed, so 44 bytes of the fixed part must still be
    // there before the fields are read.
    if (b.remaining() < kShotFixedBytes - 8) {
        VELMORA_REPORT("Bad record length");
        return;
    }
    x = b.getDouble();
    y = b.getDouble();
    error_rms = b.getDouble();
    error_max = b.getDouble();
    id = b.getInt64();
    const int32_t n = b.getInt32();
    if (n < 0 || n > SWI_Inversion_Results_Collection::kMaxLayers) {
        VELMORA_REPORT("bad N");
        return;
    }
    // The arrays are read into locals, in the order serialize writes them, and become members
    // together with N only when all four are good. A broken record therefore never pairs a new N
    // with old arrays.
    std::shared_ptr<Array_Double_1D> arrays[4];
    for (int k = 0; k < 4; ++k) {
        arrays[k] = std::make_shared<Array_Double_1D>(buffer);
        // Thickness needs one value per layer; vp, vs and density need one more for the
        // half-space. Longer arrays are accepted.
        const uint64_t need = static_cast<uint64_t>(n) + (k == 0 ? 0 : 1);
        if (!arrays[k]->record_ok() || arrays[k]->length < need) {
            VELMORA_REPORT("Bad layered model");
            return;
        }
    }
    N = n;
    thickness = arrays[0];
    vp = arrays[1];
    vs = arrays[2];
    density = arrays[3];
    m_recordOk = true;
}

// Must stay in step with the reading constructor, field by field. clone() goes through this record
// as well, so a member that is not written here does not reach a clone.
void SWI_Inversion_Results_Shot::serialize(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) return;
    Buffer& b = *buffer;
    b.putInt32(kMagic);
    b.putInt32(kVersion);
    b.putDouble(x);
    b.putDouble(y);
    b.putDouble(error_rms);
    b.putDouble(error_max);
    b.putInt64(id);
    b.putInt32(N);
    const uint64_t n = static_cast<uint64_t>(std::max(N, 0));
    const std::shared_ptr<Array_Double_1D> arrays[4] = {thickness, vp, vs, density};
    for (int k = 0; k < 4; ++k) {
        // A missing array is written as a new one of the length the reader demands for this N,
        // which keeps the record readable.
        if (arrays[k]) arrays[k]->serialize(buffer);
        else Array_Double_1D(n + (k == 0 ? 0 : 1)).serialize(buffer);
    }
}

std::shared_ptr<SWI_Inversion_Results_Shot> SWI_Inversion_Results_Shot::clone() const
{
    auto b = std::make_shared<Buffer>(1000);
    serialize(b);
    // Writing leaves the position at the end, and the constructor reads from the current position,
    // so the buffer is rewound first.
    b->m_position = 0;
    return std::make_shared<SWI_Inversion_Results_Shot>(b);
}

// Replaces the arrays instead of resizing them, so a holder of the old pointers keeps the old
// values. The averaging methods call it to start a new sum. A negative n is kept in N but
// allocates as zero layers plus the half-space.
void SWI_Inversion_Results_Shot::allocate(int32_t n)
{
    N = n;
    const uint64_t layers = static_cast<uint64_t>(std::max(n, 0));
    thickness = std::make_shared<Array_Double_1D>(layers);
    vp = std::make_shared<Array_Double_1D>(layers + 1);
    vs = std::make_shared<Array_Double_1D>(layers + 1);
    density = std::make_shared<Array_Double_1D>(layers + 1);
}

// Walks down the interfaces until one lies below d. An interface belongs to the layer under it:
// with thicknesses 5 and 10, depth 4.9 is layer 0, depth 5 is layer 1, and 15 or deeper returns 2,
// which is N, the index of the half-space in vp, vs and density.
int32_t SWI_Inversion_Results_Shot::layer_at_depth(double d) const
{
    double bottom_ = 0.0;
    for (int32_t i = 0; i < N; ++i) {
        bottom_ += cell(thickness, i);
        if (d < bottom_) return i;
    }
    return N;
}

double SWI_Inversion_Results_Shot::vp_at_depth(double d) const
{
    return cell(vp, layer_at_depth(d));
}

double SWI_Inversion_Results_Shot::vs_at_depth(double d) const
{
    return cell(vs, layer_at_depth(d));
}

double SWI_Inversion_Results_Shot::total_thickness() const
{
    double t = 0.0;
    for (int32_t i = 0; i < N; ++i) t += cell(thickness, i);
    return t;
}

// Samples the model at M evenly spaced depths from the surface to the top of the half-space,
// creating nodes that are null. Five nodes over 20 of thickness sit at 0, 5, 10, 15 and 20, and
// the last takes the half-space values because an interface counts as the layer below it.
void SWI_Inversion_Results_Shot::populate_e2d_node_definition(
    const std::shared_ptr<Elastic2D_NodeDefinition>& definition) const
{
    if (!definition) return;
    const size_t M = definition->nodes.size();
    // One node would make the divisor M - 1 zero, and with none the unsigned subtraction would
    // wrap.
    if (M < 2) return;
    const double step = total_thickness() / static_cast<double>(M - 1);
    for (size_t j = 0; j < M; ++j) {
        auto& node = definition->nodes[j];
        if (!node) node = std::make_shared<Elastic2D_Node>();
        const double depth = static_cast<double>(j) * step;
        const int32_t layer = layer_at_depth(depth);
        node->value[0] = depth;
        node->value[1] = cell(vp, layer);
        node->value[2] = cell(vs, layer);
        node->value[3] = cell(density, layer);
        std::cout << "populate_e2d_node_definition " << " n " << j << " n " << depth << " vp " << node->value[1]
                  << " vs " << node->value[2] << std::endl;
    }
}

void SWI_Inversion_Results_Shot::elevation_range()
{
    top = elevation;
    bottom = elevation - total_thickness();
}

// One term of a weighted mean: adds w times the other model, layer by layer, to the running sums
// held in this shot's own arrays. Those must already be allocated for N, since m_data is indexed
// directly; the other model is read through cell(), so it may have fewer layers.
void SWI_Inversion_Results_Shot::accumulate(double w, const SWI_Inversion_Results_Shot& other)
{
    weight_sum += w;
    for (int32_t i = 0; i <= N; ++i) {
        vp->m_data[i] += w * cell(other.vp, i);
        vs->m_data[i] += w * cell(other.vs, i);
        density->m_data[i] += w * cell(other.density, i);
        if (i < N) thickness->m_data[i] += w * cell(other.thickness, i);
    }
}

// Turns the sums into means and must run once, after the last accumulate, because weight_sum is
// not reset. Velocities 200 and 500 with weights 1 and 0.5 give 450 / 1.5 = 300. Callers seed
// weight_sum with a tiny positive value so that the divisor is not zero.
void SWI_Inversion_Results_Shot::normalise()
{
    for (int32_t i = 0; i <= N; ++i) {
        vp->m_data[i] /= weight_sum;
        vs->m_data[i] /= weight_sum;
        density->m_data[i] /= weight_sum;
        if (i < N) thickness->m_data[i] /= weight_sum;
    }
}

// ============================================================================
// SWI_Inversion_Results_Collection
// ============================================================================

SWI_Inversion_Results_Collection::SWI_Inversion_Results_Collection(int32_t n)
    : settings(std::make_shared<DataStore>()), N(n), x_range(std::make_shared<Bounds>()),
      y_range(std::make_shared<Bounds>())
{
}

// Opens the collection kept at a path. When no file exists there, the collection starts empty with
// N = 1. The path is set before anything else because export_csv derives its target from it.
SWI_Inversion_Results_Collection::SWI_Inversion_Results_Collection(const std::string& n, const RootPath& p)
    : SWI_Inversion_Results_Collection(1)
{
    name = n;
    path = p;
    auto& fs = VelmoraFileSystem::instance();
    const RootPath& file = path;
    if (fs.file_exists(file)) {
        bool ok = false;
        const auto bytes = fs.buffer_read_file(file, &ok);
        // A file that is there but could not be read keeps its export too.
        if (!ok) return;
        load(bytes);
    }
    // An opening's export of the CSV is a convenience: the next save writes
    // it again, and a failure is reported by the file layer.
    static_cast<void>(export_csv());
}

SWI_Inversion_Results_Collection::SWI_Inversion_Results_Collection(const std::shared_ptr<Buffer>& buffer)
    : SWI_Inversion_Results_Collection(1)
{
    load(buffer);
}

// Copies by writing and reading back a record. Path, cell size and the two ranges are not part of
// that record and are carried over by hand, the ranges by value so that the copies do not share
// them. The copy's results come out in ascending id order, whatever order this object's were
// sorted into. serialize locks the same mutex again, which needs it to be recursive.
std::shared_ptr<SWI_Inversion_Results_Collection> SWI_Inversion_Results_Collection::clone()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto b = std::make_shared<Buffer>(10000);
    serialize(b);
    b->m_position = 0;
    auto copy = std::make_shared<SWI_Inversion_Results_Collection>(b);
    copy->path = path;
    copy->cell_size = cell_size;
    *copy->x_range = *x_range;
    *copy->y_range = *y_range;
    return copy;
}

int32_t SWI_Inversion_Results_Collection::profile_count()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return static_cast<int32_t>(by_id.size());
}

// Refuses null, an id of zero or below, and an id already present. The same pointer goes into both
// containers, so they must be changed together.
bool SWI_Inversion_Results_Collection::add_shot(const std::shared_ptr<SWI_Inversion_Results_Shot>& result)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!result || result->id <= 0 || by_id.count(result->id)) return false;
    by_id[result->id] = result;
    results.push_back(result);
    return true;
}

// Reads settings, then the shots, then N. A bad header or settings block returns before any member
// changes. Later trouble also returns false but keeps the shots read up to that point and still
// leaves a usable N and forward model.
bool SWI_Inversion_Results_Collection::load(const std::shared_ptr<Buffer>& buffer)
{
    if (!buffer) return false;
    Buffer& b = *buffer;
    if (b.remaining() < 8 || b.getInt32() != kMagic) {
        VELMORA_REPORT("magic");
        return false;
    }
    if (b.getInt32() != kVersion) {
        VELMORA_REPORT("Bad version");
        return false;
    }
    bool ok = false;
    auto store = std::make_shared<DataStore>(buffer, true, &ok);
    if (!ok) return false;
    settings = store;
    name = settings->value_get("analysis_name", "Inversion");

    bool whole = true;
    // When too few bytes remain for a count, -1 sends the code into the same failure branch as a
    // corrupt one. Dividing the remaining bytes, rather than multiplying the count, rules out
    // overflow.
    const int32_t count = b.remaining() >= 4 ? b.getInt32() : -1;
    if (count < 0 || static_cast<uint64_t>(count) > b.remaining() / kShotMinBytes) {
        VELMORA_REPORT("Bad result count");
        whole = false;
    } else {
        for (int32_t i = 0; i < count; ++i) {
            auto shot = std::make_shared<SWI_Inversion_Results_Shot>(buffer);
            if (!shot->record_ok()) {
                // What follows a broken record cannot be found again.
                whole = false;
                break;
            }
            by_id[shot->id] = shot;
            results.push_back(shot);
        }
    }

    // N is taken from the settings entry, not from the shots, and falls back to 1 when the entry
    // is absent or out of range. The forward model is then rebuilt to that size.
    int32_t n = settings->value_get_int("N", 1);
    if (n < 0 || n > kMaxLayers) {
        VELMORA_REPORT("bad N");
        n = 1;
        whole = false;
    }
    N = n;
    forward = std::make_shared<swi_forward_computation_wrapper>(N);
    return whole;
}

// The count and the records both come from by_id, so they agree, and shots are written in
// ascending id order however the sorts have rearranged results.
void SWI_Inversion_Results_Collection::serialize(const std::shared_ptr<Buffer>& buffer)
{
    if (!buffer) return;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    buffer->putInt32(kMagic);
    buffer->putInt32(kVersion);
    (settings ? settings : std::make_shared<DataStore>())->serialize(buffer);
    buffer->putInt32(static_cast<int32_t>(by_id.size()));
    for (const auto& [id, shot] : by_id) shot->serialize(buffer);
}

bool SWI_Inversion_Results_Collection::save(const RootPath& p)
{
    auto b = std::make_shared<Buffer>(10000);
    serialize(b);
    const bool ok = VelmoraFileSystem::instance().buffer_save_file(p, b, true);
    // Set before export_csv, which works from path. The new path is kept and the CSV written even
    // when the main file failed; the return value is true only if both succeeded.
    path = p;
    // The CSV beside the file is written again from the results each time;
    // a file that is its own summary path has none.
    const bool summary = export_csv();
    return summary && ok;
}

// Cuts at the first dot, not the last: "line3.v2.swi" becomes "line3.csv". A name without a dot
// gets ".csv" appended.
RootPath SWI_Inversion_Results_Collection::csv_path(const RootPath& p)
{
    const std::string file = p.name();
    const size_t dot = file.find('.');
    if (dot == std::string::npos) return p.suffixed(".csv");
    return p.sibling(file.substr(0, dot) + ".csv");
}

// Writes, per result, a LOCATION row, one row per layer with the depth of its bottom and its vp,
// and a closing row for the half-space. Results appear in their current order, which the distance
// sorts change.
bool SWI_Inversion_Results_Collection::export_csv()
{
    if (!path.valid()) return false;
    // A file whose name already ends in ".csv" is its own summary path:
    // there is nothing to write beside it.
    if (csv_path(path) == path) return true;
    std::vector<std::string> lines;
    for (const auto& r : results) {
        lines.push_back(format_c("LOCATION,%d,%d,%d", roundedInt(r->x), roundedInt(r->y), roundedInt(r->elevation)));
        double z = 0.0;
        for (int32_t i = 0; i < r->N; ++i) {
            z += cell(r->thickness, i);
            lines.push_back(format_c("%0.2f,%0.2f", z * 3.2808, static_cast<double>(static_cast<float>(cell(r->vp, i))) * 3.2808));
        }
        // 6.5616 is twice the 3.2808 used above, so the half-space row sits at double the depth of
        // the last interface: for z = 10 the layer row reads 32.81 and this one 65.616000.
        lines.push_back(format_c("%f,%f", z * 6.5616, static_cast<double>(static_cast<float>(cell(r->vp, r->N))) * 3.2808));
    }
    return VelmoraFileSystem::instance().text_save(csv_path(path), lines);
}

// Reorders results nearest first and stores each squared distance in dist2, which vp_at and
// interpolate_at read straight afterwards. The order and dist2 hold only until the next call with
// another point, so those callers keep the lock throughout.
void SWI_Inversion_Results_Collection::sort_by_distance(double x, double y)
{
    // With a single result dist2 is left as it was, which does not matter to a weighted mean of
    // one value: the weight cancels out.
    if (results.size() < 2) return;
    // The whole vector is ordered, on (distance, position) keys held side by
    // side rather than through the results' pointers.
    const size_t n = results.size();
    m_sortKeys.resize(n);
    for (size_t i = 0; i < n; ++i) {
        auto& r = *results[i];
        r.dist2 = (r.x - x) * (r.x - x) + (r.y - y) * (r.y - y);
        m_sortKeys[i] = {r.dist2, i};
    }
    std::sort(m_sortKeys.begin(), m_sortKeys.end(),
              [](const std::pair<double, size_t>& a, const std::pair<double, size_t>& b) { return a.first < b.first; });
    m_sortScratch.resize(n);
    // The keys hold each old position exactly once, so each pointer is moved once. After the swap
    // the scratch vector holds only emptied pointers; it and the key vector are members so that
    // their storage is reused by the next sort.
    for (size_t i = 0; i < n; ++i) m_sortScratch[i] = std::move(results[m_sortKeys[i].second]);
    results.swap(m_sortScratch);
}

// Weighted mean over at most the 20 nearest results, or 3000 when there are none. The weight is 1
// at the point itself and one half at distance 500, as 250000 is 500 squared: 2000 at distance 0
// and 3000 at 500 give 3500 / 1.5 = 2333. Calling it reorders results.
double SWI_Inversion_Results_Collection::vp_at(double x, double y, double depth)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (by_id.empty()) return 3000.0;
    sort_by_distance(x, y);
    const size_t n = std::min({by_id.size(), results.size(), size_t(20)});
    double sum = 0.0;
    double weights = 1e-16;
    for (size_t i = 0; i < n; ++i) {
        const auto& r = results[i];
        const double w = 250000.0 / (r->dist2 + 250000.0);
        sum += w * r->vp_at_depth(depth);
        weights += w;
    }
    return sum / weights;
}

// Builds the averaged model at one point and copies it into forward, ready for computing a
// dispersion image or curves there. The model is made on the first call and takes its layer count
// from the first result, or from N if there is none; later calls keep that count. Without results
// only its position changes.
void SWI_Inversion_Results_Collection::interpolate_at(double x, double y)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    point_x = x;
    point_y = y;
    if (!point_model) {
        if (results.empty()) {
            point_model = std::make_shared<SWI_Inversion_Results_Shot>();
            point_model->allocate(N);
        } else {
            point_model = results.front()->clone();
        }
    }
    // The mismatch is reported once per collection, since this may be called for many points.
    if (point_model->N != N && !m_reportedBadN) {
        m_reportedBadN = true;
        VELMORA_REPORT("bad N");
    }
    point_model->x = x;
    point_model->y = y;
    if (!results.empty()) {
        sort_by_distance(x, y);
        point_model->allocate(point_model->N);
        point_model->weight_sum = 1e-20;
        for (size_t j = 0; j < results.size(); ++j) {
            const auto& r = results[j];
            const double a = 250000.0 / (r->dist2 + 250000.0);
            // Squaring makes the weight fall off faster than in vp_at: at distance 500 it is 0.25
            // instead of 0.5.
            point_model->accumulate(a * a, *r);
            // At least 21 results are used when there are that many. Beyond that the sum ends with
            // the first one farther than about 1118 (1250000 squared distance), that one included.
            // Stopping early is valid only because results are sorted, so whatever follows is at
            // least as far away.
            if (j + 1 >= 21 && r->dist2 > 1250000.0) break;
        }
        point_model->normalise();
    }
    if (forward) {
        // The smaller layer count limits the copy, so a model and a forward object of different
        // sizes stay within both sets of arrays.
        const int32_t n = std::min(point_model->N, forward->N);
        for (int32_t i = 0; i <= n; ++i) {
            forward->vp->set(i, point_model->vp->get(i));
            forward->vs->set(i, point_model->vs->get(i));
            forward->density->set(i, point_model->density->get(i));
            if (i < n) forward->thickness->set(i, point_model->thickness->get(i));
        }
    }
}

// Averages all results with weight 100 / (d2 + 100), one half at distance 10, so nearby results
// dominate strongly. The floor of 1e-8 makes very distant results count equally, which turns the
// answer into a plain mean far from everything. Distances are computed locally, leaving the order
// of results and their dist2 alone.
void SWI_Inversion_Results_Collection::interpolate_free(double x, double y)
{
    if (!free_model || free_model->N != N) {
        free_model = std::make_shared<SWI_Inversion_Results_Shot>();
        free_model->allocate(N);
    }
    free_model->x = x;
    free_model->y = y;
    free_model->allocate(N);
    free_model->weight_sum = 1e-20;
    for (const auto& r : results) {
        const double d2 = (r->x - x) * (r->x - x) + (r->y - y) * (r->y - y);
        free_model->accumulate(std::max(1e-8, 100.0 / (d2 + 100.0)), *r);
    }
    free_model->normalise();
}

// Averages the results at evenly spaced points along the line, both ends included. profile_ready
// stays false when there is no line or no result. The clamp to at least 50 points also keeps the
// divisor P - 1 above zero.
void SWI_Inversion_Results_Collection::profile_along_line(const std::shared_ptr<Line>& line, int32_t points)
{
    profile_ready = false;
    profile.clear();
    if (!line || results.empty()) return;
    const int32_t P = std::min(std::max(points, 50), 1000);
    const double s = line->length / (P - 1);
    profile_spacing = s;
    profile_line = line->clone();
    // A result with no misfit weighs 1 and one with an rms of 10 weighs 0.5. The grids use the
    // same member with another formula, so each method sets it afresh before use.
    for (auto& r : results) r->weight = 10.0 / (r->error_rms + 10.0);
    // The smoothing width follows the point spacing. A line of length 490 with 50 points has s =
    // 10 and s2 = 200, so a result 10 away gets 200 / 300 = 0.67 of its weight.
    const double s2 = 2.0 * s * s;
    for (int32_t i = 0; i < P; ++i) {
        auto shot = std::make_shared<SWI_Inversion_Results_Shot>();
        shot->x = line->x1 + i * (line->x2 - line->x1) / (P - 1);
        shot->y = line->y1 + i * (line->y2 - line->y1) / (P - 1);
        shot->allocate(N);
        shot->weight_sum = 1e-20;
        for (const auto& r : results) {
            const double d2 = (r->x - shot->x) * (r->x - shot->x) + (r->y - shot->y) * (r->y - shot->y);
            shot->accumulate(std::max(1e-6, r->weight * s2 / (d2 + s2)), *r);
        }
        shot->normalise();
        profile.push_back(shot);
    }
    profile_ready = true;
}

// Works in three stages: fill one sparse grid per quantity on this thread, interpolate them in
// parallel, then store the finished grids after all threads have ended. It also sets cell_size, nx
// and ny, which polygon_edit relies on. grids_ready turns true only at the very end.
void SWI_Inversion_Results_Collection::interpolate_all_grids(double cell_, double scale, bool weightByMisfit)
{
    grids_ready = false;
    thickness_grids.clear();
    vp_grids.clear();
    vs_grids.clear();
    cell_size = cell_;
    if (!x_range || !y_range || !x_range->valid || !y_range->valid || results.empty()) return;
    if (!(cell_ > 0.0)) {
        VELMORA_REPORT("bad cell size");
        return;
    }
    const double fx = (x_range->max - x_range->min) / cell_ + 1.0;
    const double fy = (y_range->max - y_range->min) / cell_ + 1.0;
    // Sizes are checked as doubles, before the casts, so a tiny cell cannot overflow int32_t; the
    // negated comparisons also reject NaN. A range of 100 to 200 with a cell of 20 gives 6
    // columns, both edges included.
    if (!(fx < SWI_Settings::kMaxGridSide) || !(fy < SWI_Settings::kMaxGridSide) || fx * fy > SWI_Settings::kMaxGridCells) {
        VELMORA_REPORT("grid too large");
        return;
    }
    nx = static_cast<int32_t>(fx);
    ny = static_cast<int32_t>(fy);
    for (auto& r : results) {
        r->column = gridIndex(r->x, x_range->min, cell_);
        r->row = gridIndex(r->y, y_range->min, cell_);
        const double w = 10.0 / (r->error_rms + 1.0);
        // With misfit weighting an rms of 0 gives 100 and an rms of 9 gives 1. Depth, rms and max
        // grids ignore this and weigh each result 1.
        r->weight = weightByMisfit ? w * w : 1.0;
    }

    // Grid k: 0 depth, 1 rms, 2 max, then per layer thickness (i < N), vp and vs.
    struct Job {
        int kind;
        int32_t layer;
        std::unique_ptr<Interpolator_EmptyGrid_Double> grid;
        std::shared_ptr<Array_Double_2D> result;
    };
    std::vector<Job> jobs;
    // Three summary grids, N thicknesses and N + 1 each of vp and vs make 3N + 5 jobs, or 11 for N
    // = 2.
    jobs.reserve(static_cast<size_t>(3 * N + 5));
    auto addJob = [&](int kind, int32_t layer) {
        Job j{kind, layer, std::make_unique<Interpolator_EmptyGrid_Double>(nx, ny), nullptr};
        for (const auto& r : results) {
            double v = 0.0;
            double w = r->weight;
            switch (kind) {
                case 0: v = r->total_thickness(); w = 1.0; break;
                case 1: v = r->error_rms; w = 1.0; break;
                case 2: v = r->error_max; w = 1.0; break;
                case 3: v = cell(r->thickness, layer); break;
                case 4: v = cell(r->vp, layer); break;
                default: v = cell(r->vs, layer); break;
            }
            j.grid->add(r->column, r->row, scale * v, w);
        }
        jobs.push_back(std::move(j));
    };
    addJob(0, 0);
    addJob(1, 0);
    addJob(2, 0);
    for (int32_t i = 0; i <= N; ++i) {
        if (i < N) addJob(3, i);
        addJob(4, i);
        addJob(5, i);
    }
    std::vector<std::thread> threads;
    threads.reserve(jobs.size());
    for (auto& j : jobs) {
        // The pointer stays valid because jobs no longer grows once threads start. Each thread
        // touches only its own job, so no lock is needed.
        Job* p = &j;
        try {
            threads.emplace_back([p] { p->result = p->grid->compute(30, false); });
        } catch (const std::system_error&) {
            VELMORA_REPORT("thread not started");
            // When the system refuses a thread, the job runs here instead, so it still has its
            // result by the time the grids are stored.
            p->result = p->grid->compute(30, false);
        }
    }
    // The results may be read only after the joins, and jobs must outlive the threads that point
    // into it.
    for (auto& t : threads) t.join();
    for (auto& j : jobs) {
        switch (j.kind) {
            case 0: depth_grid = j.result; break;
            case 1: rms_grid = j.result; break;
            case 2: max_grid = j.result; break;
            case 3: thickness_grids[j.layer] = j.result; break;
            case 4: vp_grids[j.layer] = j.result; break;
            default: vs_grids[j.layer] = j.result; break;
        }
    }
    grids_ready = true;
}

bool SWI_Inversion_Results_Collection::polygon_thickness(const std::shared_ptr<Polygon>& polygon, int32_t layer)
{
    // The half-space, index N, has no thickness, so it is excluded here but allowed for velocity.
    // An index out of range is nothing to do, not a failure, and returns true.
    if (layer < 0 || layer >= N) return true;
    return polygon_edit(polygon, layer, false);
}

bool SWI_Inversion_Results_Collection::polygon_velocity(const std::shared_ptr<Polygon>& polygon, int32_t layer)
{
    if (layer < 0 || layer > N) return true;
    return polygon_edit(polygon, layer, true);
}

// Replaces one layer's value at the results inside the polygon with values interpolated from those
// outside it. first carries vs or thickness, second carries vp. interpolate_all_grids must have
// run before, since nx, ny and cell_size come from it. Having nothing to edit returns true; false
// comes only from a failed save.
bool SWI_Inversion_Results_Collection::polygon_edit(const std::shared_ptr<Polygon>& polygon, int32_t layer,
                                                    bool velocity)
{
    if (!polygon || !x_range || !y_range || !x_range->valid || !y_range->valid || results.empty()) return true;
    if (!(cell_size > 0.0)) return true;
    if (velocity)
        std::cout << "polygon_velocity " << " n " << layer << " GridInterp_NumX " << nx << " GridInterp_NumY " << ny
                  << std::endl;
    Interpolator_EmptyGrid_Double first(nx, ny);
    Interpolator_EmptyGrid_Double second(nx, ny);
    std::vector<SWI_Inversion_Results_Shot*> inside;
    int64_t outside = 0;
    for (const auto& r : results) {
        const int32_t c = gridIndex(r->x, x_range->min, cell_size);
        const int32_t w = gridIndex(r->y, y_range->min, cell_size);
        if (polygon->isInside(r->x, r->y)) {
            inside.push_back(r.get());
            continue;
        }
        ++outside;
        if (velocity) {
            first.add(c, w, cell(r->vs, layer), 1.0);
            second.add(c, w, cell(r->vp, layer), 1.0);
        } else {
            first.add(c, w, cell(r->thickness, layer), 1.0);
        }
    }
    if (velocity)
        std::cout << "polygon_velocity " << " n " << layer << " num " << outside << " numin " << inside.size()
                  << std::endl;
    // Without results outside there is nothing to interpolate from, and without any inside there
    // is nothing to change.
    if (outside < 1 || inside.empty()) return true;
    const auto a = first.compute(10, false);
    const auto b = velocity ? second.compute(10, false) : nullptr;
    for (auto* r : inside) {
        const int32_t c = gridIndex(r->x, x_range->min, cell_size);
        const int32_t w = gridIndex(r->y, y_range->min, cell_size);
        // A result beyond the grid keeps its value rather than take a
        // missing cell's.
        if (c < 0 || w < 0 || c >= a->length1 || w >= a->length2) continue;
        if (velocity) {
            r->vs->set(layer, a->get(c, w));
            r->vp->set(layer, b->get(c, w));
        } else {
            r->thickness->set(layer, a->get(c, w));
        }
    }
    // The edited shots are the same objects by_id holds, so saving writes the new values. A
    // collection without a valid path keeps them in memory only.
    return !path.valid() || save(path);
}

// ============================================================================
// SWI_Inversion_New
// ============================================================================

SWI_Inversion_New::SWI_Inversion_New()
    : picks(std::make_shared<SWI_PickList>()), forward(std::make_shared<swi_forward_computation_wrapper>(2)),
      velocity_range(std::make_shared<Bounds>()), frequency_range(std::make_shared<Bounds>())
{
    picks->interpolations.clear();
    const auto make = [](uint64_t n) { return std::make_shared<Array_Double_1D>(n); };
    // Sized for a bare half-space, so the arrays exist before setup gives them their real lengths.
    thickness = make(0);
    vp = make(1);
    vs = make(1);
    density = make(1);
    trial_thickness = make(0);
    trial_vp = make(1);
    trial_vs = make(1);
    trial_density = make(1);
    best_thickness = make(0);
    best_vp = make(1);
    best_vs = make(1);
    best_density = make(1);
}

// Sizes everything for n layers and must precede initial_model and run, which do nothing while
// ready is false. Clearing ready first means a refused call also disables an earlier setup. At
// least two picks are needed, and the velocity and frequency ranges cover only picks of modes 0 to
// 5.
void SWI_Inversion_New::setup(int32_t n, double nu)
{
    ready = false;
    if (!picks || picks->pick_count() < 2) return;
    // The initial model divides by N, and a pass tries 3^(N + 1) models.
    if (n < 1 || n > 30) {
        VELMORA_REPORT("bad N");
        return;
    }
    N = n;
    poisson = nu;
    forward = std::make_shared<swi_forward_computation_wrapper>(N);
    velocity_range = std::make_shared<Bounds>();
    frequency_range = std::make_shared<Bounds>();
    for (const auto& p : picks->picks) {
        if (p->mode < 0 || p->mode > 5) continue;
        velocity_range->update(p->velocity);
        frequency_range->update(p->frequency);
    }
    const uint64_t layers = static_cast<uint64_t>(N);
    const auto make = [](uint64_t k) { return std::make_shared<Array_Double_1D>(k); };
    thickness = make(layers);
    vp = make(layers + 1);
    vs = make(layers + 1);
    density = make(layers + 1);
    trial_thickness = make(layers);
    trial_vp = make(layers + 1);
    trial_vs = make(layers + 1);
    trial_density = make(layers + 1);
    best_thickness = make(layers);
    best_vp = make(layers + 1);
    best_vs = make(layers + 1);
    best_density = make(layers + 1);
    ready = true;
}

// Starting guess: vs rises linearly from 1.1 times the lowest picked velocity in the top layer to
// 1.4 times the highest in the half-space. Picks from 200 to 500 with N = 3 give 220, 380, 540 and
// 700. The thickness T is shared equally among the layers.
void SWI_Inversion_New::initial_model(double T)
{
    if (!ready) return;
    const double vmin = velocity_range->min;
    const double vmax = velocity_range->max;
    const double kp = swi_vp_factor(poisson);
    for (int32_t i = 0; i <= N; ++i) {
        vs->set(i, 1.1 * vmin + (1.4 * vmax - 1.1 * vmin) * i / N);
        vp->set(i, kp * vs->get(i));
    }
    total_thickness = T;
    for (int32_t i = 0; i < N; ++i) thickness->set(i, T / N);
}

// Scores a model against the picks and leaves the misfit in the error members. Note the argument
// order: thickness, vs, vp. It returns false when not ready or when no pick finds its mode; in the
// second case the errors are 0, so they must not be compared with a real misfit.
bool SWI_Inversion_New::compute(const std::shared_ptr<Array_Double_1D>& h, const std::shared_ptr<Array_Double_1D>& s,
                                const std::shared_ptr<Array_Double_1D>& p)
{
    if (!ready || !h || !s || !p) return false;
    for (int32_t i = 0; i < N; ++i)
        if (h->get(i) < 5.0) h->set(i, 5.0);
    copyInto(forward->thickness, h, N);
    copyInto(forward->vs, s, N + 1);
    copyInto(forward->vp, p, N + 1);
    copyInto(forward->density, density, N + 1);
    // find_modes adds picks to the curves without clearing them, so curves of the previous trial
    // would otherwise mix with this one.
    forward->curves.clear();
    error_max = error_rms = error_abs = 0.0;
    error_count = 0;
    double sumSquares = 0.0;
    double sumAbs = 0.0;
    double sumWeights = 1e-20;
    const double start = 0.7 * velocity_range->min;
    const double upper = 4.6 * velocity_range->max;
    for (const auto& pick : picks->picks) {
        forward->find_modes(max_mode, pick->frequency, start, upper, 1.0);
        // roots is indexed by mode, so a pick of mode 1 needs at least two roots at its frequency.
        // Picks without a matching root are left out of all the errors, and error_count tells how
        // many took part.
        if (pick->mode < 0 || static_cast<size_t>(pick->mode) >= forward->roots.size()) continue;
        const double delta = std::fabs(pick->velocity - forward->roots[static_cast<size_t>(pick->mode)]);
        ++error_count;
        sumSquares += delta * delta;
        sumAbs += std::fabs(pick->weight * delta);
        sumWeights += pick->weight;
        error_max = std::max(error_max, delta);
    }
    if (error_count > 0) {
        error_rms = std::sqrt(sumSquares / error_count);
        // The mean absolute misfit is weighted by the picks, while rms and max are not. Misfits 10
        // and 2 with weights 1 and 3 give abs 16 / 4 = 4, rms 7.2 and max 10. The searches
        // minimise the abs value.
        error_abs = sumAbs / (1e-20 + sumWeights);
    }
    if (compute_trace)
        std::cout << "SWI_Inversion_New::compute() " << " Error_Count " << error_count << " Error_RMS " << error_rms
                  << " Error_ABS " << error_abs << " Error_MAX " << error_max << std::endl;
    return error_count > 0;
}

void SWI_Inversion_New::copy_errors_to_best()
{
    best_max = error_max;
    best_rms = error_rms;
    best_abs = error_abs;
}

// Refines the model in up to six rounds, each a series of velocity passes followed, if allowed, by
// thickness passes, and stops once best_abs is 5 or less. Needs setup and initial_model first. The
// result is left in thickness, vp, vs and density.
void SWI_Inversion_New::run()
{
    if (!ready) return;
    picks->set_frequency_weights(2.0, 2.0);
    // The thickness limits come from the starting total and stay fixed, although total_thickness
    // changes later: 30 over 3 layers allows 5 to 20 per layer in each round.
    const double hmin = 0.5 * total_thickness / N;
    const double hmax = 2.0 * total_thickness / N;
    compute(thickness, vs, vp);
    copy_errors_to_best();
    best_thickness->copy_from(thickness);
    best_vp->copy_from(vp);
    best_vs->copy_from(vs);
    best_density->copy_from(density);

    for (int32_t j = 0; j <= 5 && best_abs > 5.0; ++j) {
        compute(thickness, vs, vp);
        copy_errors_to_best();
        // Later rounds search more finely: from the first to the last, the number of passes goes
        // from 5 to 8, the decay from 0.9 to 0.6 and the first velocity step from 60 to 22.5. A
        // step shrinks only after a pass that improved nothing.
        const int32_t loops = std::min(j + 5, 8);
        const double decay = 0.9 - 0.3 * j / 5.0;
        double step = 180.0 / (j + 3);
        for (int32_t k = 0; step > 1.0 && k < loops; ++k) {
            velocity_pass(step);
            if (no_improvement) step *= decay;
            // A pass ends with forward and the error members describing its last trial, not the
            // accepted model, so that model is scored again.
            compute(thickness, vs, vp);
            copy_errors_to_best();
            if (trace)
                std::cout << "SWI_Inversion_New  FREQ " << " iter " << j << " loops " << k << " max_loops " << loops
                          << " decay " << decay << " scalarv " << step << " rms " << error_rms << " abs "
                          << error_abs << " max " << error_max << std::endl;
        }
        if (allow_thickness_update) {
            step = 21.0 / (j + 3);
            for (int32_t l = 0; step > 0.5 && l < loops; ++l) {
                thickness_pass(step);
                if (no_improvement) step *= decay;
                compute(thickness, vs, vp);
                copy_errors_to_best();
                if (trace)
                    std::cout << "SWI_Inversion_New  H " << " iter " << j << " scalarh " << step << " rms "
                              << error_rms << " abs " << error_abs << " max " << error_max << std::endl;
            }
            double sum = 0.0;
            for (int32_t i = 0; i < N; ++i) {
                // Keeps layers from vanishing or swallowing the model over many passes. This can
                // change the misfit, which is why the model is scored again below.
                const double h = std::max(std::min(thickness->get(i), hmax), hmin);
                thickness->set(i, h);
                sum += h;
            }
            total_thickness = sum;
        }
        compute(thickness, vs, vp);
        copy_errors_to_best();
        if (trace) {
            std::cout << "SWI_Inversion_New  " << " iter " << j << " Thickness " << total_thickness << " s   ";
            for (int32_t i = 0; i < N; ++i) std::cout << format_c("%f", thickness->get(i)) << ",";
            std::cout << std::endl;
        }
    }
    compute(thickness, vs, vp);
}

// Tries each combination of lowering, keeping or raising every vs by x, 3^(N + 1) models in all
// (81 for N = 3), and keeps the best. best_abs must already hold the current model's misfit.
// Offsets start from the unchanged vs throughout the pass; an improvement is only recorded, then
// written back at the end.
void SWI_Inversion_New::velocity_pass(double x)
{
    if (!ready) return;
    best_thickness->copy_from(thickness);
    best_vp->copy_from(vp);
    best_vs->copy_from(vs);
    best_density->copy_from(density);
    trial_thickness->copy_from(thickness);
    trial_vp->copy_from(vp);
    trial_vs->copy_from(vs);
    trial_density->copy_from(density);
    no_improvement = true;
    const double kp = swi_vp_factor(poisson);
    int64_t combinations = 1;
    for (int32_t i = 0; i <= N; ++i) combinations *= 3;
    for (int64_t m = 0; m < combinations; ++m) {
        int64_t digits = m;
        for (int32_t i = 0; i <= N; ++i) {
            // Digit i of m in base 3, less one, is the offset of layer i. For N = 1 and m = 5 the
            // digits are 2 and 1, so vs 200, 300 with x = 60 becomes 260, 300.
            const int d = static_cast<int>(digits % 3) - 1;
            digits /= 3;
            double v = vs->get(i) + d * x;
            // A layer may not drop below 0.7 times the vs of the layer above, taken from the
            // starting model rather than the trial.
            if (i >= 1) v = std::max(v, 0.7 * vs->get(i - 1));
            trial_vs->set(i, v);
            trial_vp->set(i, kp * v);
        }
        // A trial that matches no pick has no misfit to compare.
        if (!compute(thickness, trial_vs, trial_vp)) continue;
        // Strictly smaller, so on a tie the earlier model stays.
        if (best_abs > error_abs) {
            best_thickness->copy_from(thickness);
            best_vs->copy_from(trial_vs);
            best_vp->copy_from(trial_vp);
            best_density->copy_from(trial_density);
            copy_errors_to_best();
            no_improvement = false;
        }
    }
    // If nothing improved, the best arrays still hold the copies taken at the start, and the model
    // is unchanged.
    thickness->copy_from(best_thickness);
    vp->copy_from(best_vp);
    vs->copy_from(best_vs);
    density->copy_from(best_density);
}

// The same exhaustive search over layer thicknesses, with 3^N trials because the half-space has
// none. Velocities stay fixed, so only thickness is written back. A layer of 6 with x = 7 is tried
// at 5, 6 and 13, the floor of 5 matching the one compute enforces.
void SWI_Inversion_New::thickness_pass(double x)
{
    if (!ready) return;
    best_thickness->copy_from(thickness);
    best_vp->copy_from(vp);
    best_vs->copy_from(vs);
    best_density->copy_from(density);
    trial_thickness->copy_from(thickness);
    no_improvement = true;
    int64_t combinations = 1;
    for (int32_t i = 0; i < N; ++i) combinations *= 3;
    for (int64_t m = 0; m < combinations; ++m) {
        int64_t digits = m;
        for (int32_t i = 0; i < N; ++i) {
            const int d = static_cast<int>(digits % 3) - 1;
            digits /= 3;
            trial_thickness->set(i, std::max(5.0, thickness->get(i) + d * x));
        }
        if (!compute(trial_thickness, vs, vp)) continue;
        if (best_abs > error_abs) {
            best_thickness->copy_from(trial_thickness);
            copy_errors_to_best();
            no_improvement = false;
        }
    }
    thickness->copy_from(best_thickness);
}

// One row per layer, numbered from 1, and a last row for the half-space whose H is not set. The
// scale applies to velocities and thicknesses alike.
std::shared_ptr<Table> SWI_Inversion_New::layer_table(double scale)
{
    auto table = std::make_shared<Table>("name", static_cast<int64_t>(std::max(N, 0)) + 1);
    const int32_t cLayer = table->column_add("Layer", ColumnType::Text);
    const int32_t cVs = table->column_add("V_S", ColumnType::Double);
    const int32_t cVp = table->column_add("V_P", ColumnType::Double);
    const int32_t cH = table->column_add("H", ColumnType::Double);
    for (int32_t i = 0; i <= N; ++i) {
        const uint64_t row = static_cast<uint64_t>(i);
        table->putString(row, cLayer, i < N ? std::to_string(i + 1) : std::string("Half space"));
        table->putDouble(row, cVs, scale * vs->get(i));
        table->putDouble(row, cVp, scale * vp->get(i));
        if (i < N) table->putDouble(row, cH, scale * thickness->get(i));
    }
    return table;
}

// Writes vp as a step curve: each layer gives a row at its top and one 0.1 above its bottom, both
// with the same velocity. A first layer of 10 at scale 1 gives depths 0.000 and 9.900, and the
// next starts at 10.000. x and y are clamped before the cast, which is undefined for values beyond
// int.
bool SWI_Inversion_New::write_profile_text(const RootPath& file, double x, double y, double elevation,
                                           double scale)
{
    std::vector<std::string> lines;
    lines.push_back(format_c("TEMP,%d,%d,%0.2f", static_cast<int>(std::trunc(std::max(std::min(x, 2e9), -2e9))),
                             static_cast<int>(std::trunc(std::max(std::min(y, 2e9), -2e9))),
                             static_cast<double>(static_cast<float>(elevation))));
    double z = 0.0;
    for (int32_t i = 0; i < N; ++i) {
        const double h = thickness->get(i);
        lines.push_back(format_c("%0.3f,%0.2f", scale * z, scale * vp->get(i)));
        lines.push_back(format_c("%0.3f,%0.2f", scale * (z + h - 0.1), scale * vp->get(i)));
        z += h;
    }
    lines.push_back(format_c("%0.3f,%0.2f", scale * z, scale * vp->get(N)));
    // The half-space has no bottom, so its last row is placed at 1.3 times the total thickness: 26
    // for a model 20 thick.
    lines.push_back(format_c("%0.3f,%0.2f", scale * 1.3 * z, scale * vp->get(N)));
    return VelmoraFileSystem::instance().text_save(file, lines);
}

}  // namespace Tarnwick
