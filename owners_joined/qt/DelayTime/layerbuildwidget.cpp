/*
 * Computes refraction times for a stack of flat layers from slider values and shows them as a
 * table and as time-offset lines. The edits, the check box and the two unit buttons lead to
 * compute, which reads the controls afresh, derives ray angles, delay times and minimum offsets
 * for each refractor, and then rebuilds the table and the plot. Velocities come first among the
 * sliders and thicknesses start at slider 5, a split that the unit buttons rely on as well.
 * Velocities must grow with depth, or compute stops with a message.
 */
#include "qt/DelayTime/layerbuildwidget.h"

#include "data/Shared/table.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/sliderparameter.h"
#include "qt/Shared/tools_qt.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Tarnwick {

namespace {

struct SliderRow {
    const char* label;
    double value, minimum, maximum;
};

// The order is fixed by index arithmetic elsewhere: velocity k is slider k and thickness k is
// slider 5 + k. The default velocities rise by more than 2 from row to row, so the first compute
// accepts them.
constexpr SliderRow kSliders[9] = {
    {"Weathering velocity", 1000, 800, 3000},    {"Refractor #1 velocity", 1500, 800, 3000},
    {"Refractor #2 velocity", 2000, 800, 3200},  {"Refractor #3 velocity", 2700, 800, 3500},
    {"Refractor #4 velocity", 3400, 800, 4000},  {"Weathering thickness", 100, 10, 800},
    {"Refractor #1 thickness", 200, 10, 800},    {"Refractor #2 thickness", 400, 10, 800},
    {"Refractor #3 thickness", 600, 10, 800},
};

// Layer 0 is black and the others cycle through four colours by k % 4: layer 1 is red, layer 4
// takes the default branch, magenta, and layer 5 would be red again.
QColor layerColour(int k)
{
    if (k == 0) return QColor(0, 0, 0);
    switch (k % 4) {
    case 1: return QColor(255, 0, 0);
    case 2: return QColor(0, 255, 0);
    case 3: return QColor(0, 0, 255);
    default: return QColor(255, 0, 255);
    }
}

}  // namespace

LayerBuildWidget::LayerBuildWidget() : QSplitter(Qt::Horizontal)
{
    setObjectName(QStringLiteral("LayerBuildWidget"));
    auto* left = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    BoxLayoutWidget* buttons = left->addHBoxLayoutWidget(0, 3, 3);
    buttons->addPushButton(QStringLiteral("Convert defaults to meters"), 0, this, SLOT(convert_to_meters()));
    buttons->addPushButton(QStringLiteral("Convert defaults to feet"), 0, this, SLOT(convert_to_feet()));
    buttons->addStretch(10);
    GridLayoutWidget* sliders = left->addGridLayoutWidget(0, 3, 3);
    for (int i = 0; i < 9; ++i) {
        const SliderRow& r = kSliders[i];
        m_sliders[i] = new SliderParameter_Grid_Double(i, sliders, i, QString::fromLatin1(r.label), r.value, r.minimum,
                                                       r.maximum);
        m_sliders[i]->setParent(this);
        connect(m_sliders[i], &SliderParameter_Grid_Double::valueChanged, this, &LayerBuildWidget::valueChanged);
    }
    left->addSpacing(10);
    GridLayoutWidget* display = left->addGridLayoutWidget(0, 3, 3);
    m_leMaxOffset = display->addLabeledLineEdit(QStringLiteral("Maximum displayed offset"), QStringLiteral("10000"), 0,
                                                this, SLOT(compute()));
    m_leMaxTime = display->addLabeledLineEdit(QStringLiteral("Maximum displayed time"), QStringLiteral("2000"), 1, this,
                                              SLOT(compute()));
    m_chkLMO = display->addCheckBox(QStringLiteral("Apply LMO to display"), 2, 1, this, SLOT(compute()));
    m_leLMO = display->addLabeledLineEdit(QStringLiteral("LMO velocity"), QStringLiteral("2000"), 3, this, SLOT(compute()));
    m_leSurface = display->addLabeledLineEdit(QStringLiteral("Surface elevation"), QStringLiteral("1500"), 4, this,
                                              SLOT(compute()));
    left->addSpacing(10);
    m_status = left->addColorLabel(QString(), 0, Qt::AlignCenter);
    m_tableView = new SimpleTableView;
    left->addWidget(m_tableView, 10);
    m_plot = new Painter_CompositeWidget(nullptr, false, false, 1601, 4);
    m_plot->setHorizontalAxisTitle(QStringLiteral("Offset"));
    m_plot->setVerticalAxisTitle(QStringLiteral("Time"));
    addWidget(left);
    addWidget(m_plot);
    setStretchFactor(1, 10);
    // Done last, since compute reads the sliders, the edits, the table view and the plot, which
    // must all exist by then.
    m_chkLMO->setChecked(true);
    compute();
}

LayerBuildWidget::~LayerBuildWidget() = default;

void LayerBuildWidget::compute()
{
    // The plot is emptied before the velocities are checked, so a refused set leaves no old lines
    // standing.
    m_plot->m_plot->clearRenderables();
    m_plot->clearRenderables();
    m_plot->mooz();
    for (int k = 0; k < kLayers; ++k) {
        m_velocity[k] = m_sliders[k]->value();
        m_delayTime[k] = 0.0;
        m_minimumOffset[k] = 0.0;
    }
    // The deepest layer has no lower boundary and so no thickness, hence one value fewer than
    // there are velocities.
    for (int k = 0; k < kLayers - 1; ++k) m_thickness[k] = m_sliders[5 + k]->value();
    for (int k = 1; k < kLayers; ++k) {
        // Each velocity must exceed the one above it by more than 2: 1500 over 1501 is refused,
        // 1500 over 1503 passes. Without an increase there is no critical refraction, and the sine
        // below could exceed 1 and make asin return NaN.
        if (m_velocity[k - 1] >= m_velocity[k] - 2.0) {
            label_setText_red(m_status, QStringLiteral("Velocities must increase with depth"));
            return;
        }
    }
    for (int j = 1; j < kLayers; ++j) {
        // The ray runs along refractor j at 90 degrees, and Snell's law carries the angle upwards
        // layer by layer, so sin(m_angle[i]) comes to m_velocity[i] / m_velocity[j]. m_angle is
        // rewritten for each j and ends with the angles of the deepest refractor.
        m_angle[j] = std::asin(1.0);
        for (int i = j - 1; i >= 0; --i)
            m_angle[i] = std::asin(std::sin(m_angle[i + 1]) * m_velocity[i] / m_velocity[i + 1]);
        double dt = 0.0, x = 0.0;
        for (int i = 0; i < j; ++i) {
            const double h = m_thickness[i];
            // The slant time through layer i less the time the refractor needs for the same
            // horizontal distance. A layer of 100 at 1000 over 1500 has cosine 0.745 and tangent
            // 0.894, which gives 0.1342 - 0.0596 = 0.0745 s, stored as 74.5 ms.
            dt += h / (m_velocity[i] * std::cos(m_angle[i])) - h * std::tan(m_angle[i]) / m_velocity[j];
            // The legs down and up together give the shortest offset at which the refraction
            // emerges, about 179 in the same example.
            x += 2.0 * h * std::tan(m_angle[i]);
        }
        m_delayTime[j] = 1000.0 * dt;
        m_minimumOffset[j] = x;
    }
    const double maxOffset = Tools_Qt::readDoubleClamped(m_leMaxOffset, 1000.0, 100.0, 30000.0);
    const double maxTime = Tools_Qt::readDoubleClamped(m_leMaxTime, 2000.0, 100.0, 5000.0);
    const double lmo = Tools_Qt::readDoubleClamped(m_leLMO, 2000.0, 10.0, 20000.0);
    m_elevation[0] = Tools_Qt::readDoubleClamped(m_leSurface, 1500.0, 0.0, 5000.0);

    m_table = std::make_shared<Table>("ref", 0);
    const int32_t cRef = m_table->column_add("Refractor", ColumnType::Int32);
    const int32_t cV = m_table->column_add("Velocity", ColumnType::Double);
    const int32_t cE = m_table->column_add("Elevation", ColumnType::Double);
    const int32_t cDT = m_table->column_add("Delay time", ColumnType::Double);
    const int32_t cX = m_table->column_add("Minimum offset", ColumnType::Double);
    const int32_t cD = m_table->column_add("Total depth", ColumnType::Double);
    double depth = 0.0;
    // Layer 0 lies above the first refractor and gets no row. The thickness added is that of the
    // layer above refractor k, so the default sliders give depths of 100, 300, 700 and elevations
    // of 1400, 1200, 800 under a surface at 1500.
    for (int k = 1; k < kLayers; ++k) {
        depth += m_thickness[k - 1];
        m_elevation[k] = m_elevation[0] - depth;
        const auto row = static_cast<uint64_t>(m_table->addRow());
        m_table->putInt32(row, cRef, k);
        m_table->putDouble(row, cV, m_velocity[k]);
        m_table->putDouble(row, cE, m_elevation[k]);
        m_table->putDouble(row, cDT, m_delayTime[k]);
        m_table->putDouble(row, cX, m_minimumOffset[k]);
        m_table->putDouble(row, cD, depth);
    }
    m_tableView->setTable(m_table);

    const bool reduce = m_chkLMO->isChecked();
    m_plot->m_viewport2D->lockX(0.0, maxOffset);
    // A layer faster than the LMO velocity slopes downwards in reduced time and can pass below
    // zero, so the reduced axis starts at -300.
    m_plot->m_viewport2D->lockY(reduce ? -300.0 : 0.0, maxTime);
    for (int k = 0; k < kLayers; ++k) {
        // Both ends of the path add a delay time, so the line starts at twice its value. Layer 0
        // has none and gives the direct arrival through the origin.
        const double t0 = 2.0 * m_delayTime[k];
        // Offset over velocity is in seconds, hence the factor 1000. At offset 10000 a velocity of
        // 2500 adds 4000 ms and an LMO velocity of 2000 takes off 5000, so that line ends 1000 ms
        // below its start.
        double t1 = t0 + maxOffset * 1000.0 / m_velocity[k];
        if (reduce) t1 -= maxOffset * 1000.0 / lmo;
        auto segment = std::make_shared<PR_LineSegment>(0.0, t0, maxOffset, t1, layerColour(k), 3.0f);
        segment->m_inBase = true;
        m_plot->addRenderable(segment, 1000);
    }
    m_plot->addOverlay(std::make_shared<PR_AxisLines>(true, true, 1.0f, QColor(200, 200, 200)), 1000);
    m_plot->setScaleMethod_2();
    m_plot->mooz();
    label_setText_red(m_status, QStringLiteral());
}

// Loads round foot-scale values, 3000, 4000 and so on for the velocities; the slider positions at
// hand are replaced, not converted.
void LayerBuildWidget::convert_to_feet()
{
    for (int k = 0; k < kLayers; ++k) m_sliders[k]->setValueAndRange(3000.0 + 1000.0 * k, 2000.0, 20000.0);
    for (int k = 0; k < kLayers - 1; ++k) m_sliders[5 + k]->setValueAndRange(200.0 + 200.0 * k, 50.0, 3000.0);
    compute();
}

// Replaces the slider values as convert_to_feet does. These are not the constructor's defaults:
// refractor #1 gets 1300 here, not 1500.
void LayerBuildWidget::convert_to_meters()
{
    // The velocity maxima of a new panel, all above the converted values.
    for (int k = 0; k < kLayers; ++k)
        m_sliders[k]->setValueAndRange(1000.0 + 300.0 * k, 800.0, std::max(kSliders[k].maximum, 800.0 + 1.0));
    for (int k = 0; k < kLayers - 1; ++k) m_sliders[5 + k]->setValueAndRange(60.0 + 60.0 * k, 10.0, 1000.0);
    compute();
}

Elastic2DTestWidget::Elastic2DTestWidget() : QSplitter(Qt::Horizontal)
{
    setObjectName(QStringLiteral("Elastic2DTestWidget"));
    for (int i = 0; i < 3; ++i) addWidget(new BoxLayoutWidget(new QVBoxLayout, 3, 3));
}

}  // namespace Tarnwick
