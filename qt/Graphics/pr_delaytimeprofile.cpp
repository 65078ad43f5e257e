/*
 * Samples a delay-time model along a straight line and paints the result as a section of velocity
 * layers, with water on top where there is some. setModel and setLine may be called in either
 * order; both end by resampling, which succeeds once a usable model and a line are present. The
 * sampled surfaces, velocities and their bounds are kept in members, so the bounds and render
 * methods read those and do not query the model. m_computed guards these methods and is false
 * whenever the samples are incomplete.
 */
#include "qt/Graphics/pr_delaytimeprofile.h"

#include "data/DelayTime/delaytime_strings.h"
#include "data/DelayTime/model_dt.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/datastore.h"
#include "data/Shared/interpolators.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace Tarnwick {

namespace {

// Index 0 names the layer between the ground surface and the first refractor; index j names the
// layer below refractor j.
std::string velocityName(int j)
{
    return DT_Strings::instance().name(DT_Strings::kVelocity, j);
}

// Used for j from 1 up, because the ground surface has its own column, "Elevation".
std::string elevationName(int j)
{
    return DT_Strings::instance().name(DT_Strings::kElevation, j);
}

}  // namespace

// The second dimension holds surfaces 0 to n + 1 for n refractors: the ground, the refractors and
// an artificial base. Ten entries therefore allow for at most eight refractors.
PR_DelayTimeProfile::PR_DelayTimeProfile()
    : m_yBounds(std::make_shared<Bounds>()),
      m_velocityBounds(std::make_shared<Bounds>()),
      m_x(std::make_shared<Array_Double_1D>(static_cast<uint64_t>(m_pointCount))),
      m_y(std::make_shared<Array_Double_1D>(static_cast<uint64_t>(m_pointCount))),
      m_waterBottom(std::make_shared<Array_Double_1D>(static_cast<uint64_t>(m_pointCount))),
      m_elevations(std::make_shared<Array_Double_2D>(m_pointCount, 10)),
      m_velocities(std::make_shared<Array_Double_2D>(m_pointCount, 10))
{
    m_x->fill(0.0);
    m_y->fill(0.0);
    m_waterBottom->fill(0.0);
    m_elevations->fill(0.0);
    m_velocities->fill(0.0);
}

PR_DelayTimeProfile::~PR_DelayTimeProfile() = default;

void PR_DelayTimeProfile::setModel(std::shared_ptr<Model_DT> model)
{
    m_model = std::move(model);
    m_computed = false;
    // Cleared before the early returns, so a missing model, or one without the velocity of layer
    // 0, leaves nothing to sample or draw.
    m_layerCount = 0;
    if (!m_model) return;
    if (auto store = m_model->dataStore()) m_waterVelocity = store->value_get_double("WaterVelocity", 1500.0);
    if (!m_model->geom_hasColumn(velocityName(0))) return;
    // Keeps the highest complete refractor and not a count: with 1 and 3 complete and 2 missing
    // the result is 3, and sampleSection bridges the gap.
    for (int j = 1; j <= kMaxRefractors; ++j)
        if (m_model->geom_hasColumn(velocityName(j)) && m_model->geom_hasColumn(elevationName(j))) m_layerCount = j;
    sampleSection();
}

void PR_DelayTimeProfile::setLine(double x1, double y1, double x2, double y2)
{
    m_lineSet = true;
    m_computed = false;
    m_x1 = x1;
    m_y1 = y1;
    m_x2 = x2;
    m_y2 = y2;
    m_length = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    const int n = m_pointCount;
    // N points enclose N - 1 intervals, so both ends of the line are sampled: 1000 units with 201
    // points give a step of 5. The point count must be at least 2.
    m_sampleStep = m_length / (n - 1);
    for (int i = 0; i < n; ++i) {
        m_x->m_data[i] = i * (x2 - x1) / (n - 1) + x1;
        m_y->m_data[i] = i * (y2 - y1) / (n - 1) + y1;
    }
    sampleSection();
}

void PR_DelayTimeProfile::sampleSection()
{
    // Set true again on the last line alone, so each early return below leaves the section hidden
    // instead of showing old samples.
    m_computed = false;
    if (!m_model) return;
    // Marks both ranges as empty, so the values of an earlier line or model do not widen the new
    // ones.
    m_yBounds->valid = false;
    m_velocityBounds->valid = false;
    if (m_layerCount < 1 || !m_lineSet) return;
    const int n = m_layerCount;
    const int N = m_pointCount;

    m_maxWaterDepth = 0.0;
    const std::shared_ptr<Interpolator_SparseGeom> g = m_model->m_sparse;
    if (!g) return;
    // Only columns both tables hold are selected: selecting a column adds it
    // to the model's tables, which painting must never change.
    const auto select = [&](const std::string& name) {
        if (!m_model->geom_hasColumn(name)) return false;
        // value_at reads the column selected last, which is why the loops below finish one column
        // for the whole line before selecting the next.
        g->set_column(name);
        return true;
    };

    if (select("WaterDepth")) {
        for (int i = 0; i < N; ++i) {
            const double d = g->value_at(m_x->m_data[i], m_y->m_data[i]);
            m_maxWaterDepth = std::max(m_maxWaterDepth, d);
            // Depth is positive downwards and zero elevation is the water level, so a depth of 25
            // is stored as -25.
            m_waterBottom->m_data[i] = -d;
        }
    } else {
        // Clears depths left by a previous model.
        m_waterBottom->fill(0.0);
    }
    if (m_maxWaterDepth > 1) {
        m_yBounds->update(0.0);
        m_yBounds->update(-m_maxWaterDepth);
    }

    if (!select("Elevation")) return;
    double** elev = m_elevations->m_data;
    double** vel = m_velocities->m_data;
    for (int i = 0; i < N; ++i) {
        elev[i][0] = g->value_at(m_x->m_data[i], m_y->m_data[i]);
        m_yBounds->update(elev[i][0]);
    }
    // A refractor without its columns (a gap below the highest complete
    // one) has no thickness: it lies on the one above and carries the
    // velocity of the layer above.
    for (int j = 1; j <= n; ++j) {
        // Velocity is tested first, so an elevation is selected only for a complete pair. j must
        // ascend, since a missing refractor copies the surface just above it. If refractor 1 is at
        // 90, 2 is missing and 3 is at 60, surface 2 is also at 90: layer 1 has no thickness, and
        // layer 2 fills 90 to 60 with the velocity of layer 1.
        const bool present = m_model->geom_hasColumn(velocityName(j)) && select(elevationName(j));
        for (int i = 0; i < N; ++i) {
            elev[i][j] = present ? g->value_at(m_x->m_data[i], m_y->m_data[i]) : elev[i][j - 1];
            m_yBounds->update(elev[i][j]);
        }
    }
    for (int j = 0; j <= n; ++j) {
        // Layer 0 has no refractor elevation to be paired with. Its velocity column was required
        // by setModel, which matters because j - 1 would be out of range here.
        const bool present = (j == 0 || m_model->geom_hasColumn(elevationName(j))) && select(velocityName(j));
        for (int i = 0; i < N; ++i) {
            vel[i][j] = present ? g->value_at(m_x->m_data[i], m_y->m_data[i]) : vel[i][j - 1];
            m_velocityBounds->update(vel[i][j]);
        }
    }

    // The deepest layer has no lower surface, so one is made a tenth of the height range below the
    // lowest point: surfaces from 100 down to -100 give -120. It has to be read before the update
    // below moves the minimum.
    const double bottom = m_yBounds->min - (m_yBounds->max - m_yBounds->min) * 0.1;
    for (int i = 0; i < N; ++i) elev[i][n + 1] = bottom;
    m_yBounds->update(bottom);
    m_computed = true;
}

void PR_DelayTimeProfile::pri_WorldBounds(std::shared_ptr<Bounds> x, std::shared_ptr<Bounds> y, int)
{
    if (!m_computed || !x || !y) return;
    // One sample step of margin at either end leaves room for the outer columns, which reach half
    // a step beyond the line.
    x->update(-m_sampleStep);
    x->update(m_length + m_sampleStep);
    y->merge(m_yBounds);
}

void PR_DelayTimeProfile::pri_ColorBounds(std::shared_ptr<Bounds> colour, int)
{
    if (!m_computed || !colour) return;
    colour->merge(m_velocityBounds);
    // The water velocity is not among the sampled layers, so it joins the colour range separately
    // when there is enough water.
    if (m_maxWaterDepth > 1) colour->update(m_waterVelocity);
}

void PR_DelayTimeProfile::pri_RenderBase(QPainter* painter, std::shared_ptr<Viewport2D> viewport,
                                         std::shared_ptr<Painter_ColorArray> colours, int)
{
    if (!m_computed || !painter || !viewport || !colours || !viewport->transformValid()) return;
    const double sx = viewport->m_sx, ox = viewport->m_ox, sy = viewport->m_sy, oy = viewport->m_oy;
    const int n = m_layerCount;
    const int N = m_pointCount;
    const double step = m_sampleStep;
    // The extra pixel closes the gaps that rounding would leave between neighbouring columns.
    const int w = screenPixel(sx * step) + 1;
    double** elev = m_elevations->m_data;
    double** vel = m_velocities->m_data;

    std::vector<int> left(static_cast<size_t>(N));
    // Half a step to the left centres each column on its sample. The edges are kept because the
    // layers and the water both use them.
    for (int i = 0; i < N; ++i) left[static_cast<size_t>(i)] = screenPixel((i * step - step * 0.5) * sx + ox);

    for (int i = 0; i < N; ++i) {
        for (int j = 0; j <= n; ++j) {
            // Layer j fills the space from surface j to surface j + 1. A layer without thickness
            // still yields one pixel row, which the next layer, starting on the same row, paints
            // over if it is drawn.
            const int top = screenPixel(sy * elev[i][j] + oy);
            const int bottom = screenPixel(sy * elev[i][j + 1] + oy);
            bool draw = false;
            const QBrush& brush = colours->brush(vel[i][j], &draw);
            if (draw) painter->fillRect(left[static_cast<size_t>(i)], top, w, bottom - top + 1, brush);
        }
    }

    // Painted after the layers so that the water lies over them, from the ground surface to the
    // water bottom, with one brush because its velocity is constant.
    if (m_maxWaterDepth > 0.5) {
        bool draw = false;
        const QBrush water = colours->brush(m_waterVelocity, &draw);
        for (int k = 0; k < N; ++k) {
            const int top = screenPixel(sy * elev[k][0] + oy);
            const int bottom = screenPixel(sy * m_waterBottom->m_data[k] + oy);
            painter->fillRect(left[static_cast<size_t>(k)], top, w, bottom - top + 1, water);
        }
        QPen pen(QColor(0, 0, 0), 1);
        pen.setCapStyle(Qt::SquareCap);
        pen.setJoinStyle(Qt::BevelJoin);
        painter->setPen(pen);
        // The line runs through the sample positions themselves, the middles of the columns, and
        // not through their left edges.
        for (int k = 1; k < N; ++k)
            painter->drawLine(screenPixel((k - 1) * step * sx + ox), screenPixel(sy * m_waterBottom->m_data[k - 1] + oy),
                              screenPixel(k * step * sx + ox), screenPixel(sy * m_waterBottom->m_data[k] + oy));
    }
}

}  // namespace Tarnwick
