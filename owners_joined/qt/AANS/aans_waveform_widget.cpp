/*
 * Turns a velocity profile, cut from the AANS model along a line, into a wave simulation and plots
 * it. ipc_line builds the profile and refills the cell size list, checkModelOptions derives the
 * grid figures and limits, and createFWI builds m_fwi. createSynthetic can then load typed layers
 * into it and propagate advances it, each followed by reloadPlots. The slots share m_profile,
 * m_modelValid and the ready flag of m_fwi: a new line clears ready, so the simulation has to be
 * built again before layers or propagation do anything.
 */
#include "qt/AANS/aans_waveform_widget.h"

#include "data/AANS/aans_model.h"
#include "data/AANS/aans_profile.h"
#include "data/Gather/gather.h"
#include "data/SWI/fwi_profile.h"
#include "data/Shared/line.h"
#include "data/Shared/utilities.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_cellprofiles.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/tools_qt.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {

QString g6(double v) { return QString::number(v, 'g', 6); }

}  // namespace

AANS_Waveform_Widget::AANS_Waveform_Widget(const std::shared_ptr<AANS_Model>& model)
    : QSplitter(Qt::Horizontal, nullptr), m_model(model), m_fwi(std::make_unique<FWI_Profile>())
{
    setObjectName(QStringLiteral("AANS_Waveform_Widget"));
    auto* left = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutGroupBox* profile = left->addGridLayoutGroupBox(QStringLiteral("AANS profile"), 0);
    const auto value = [](GridLayoutGroupBox* g, const QString& name, int row) {
        return g->addLabeledValue(name, QStringLiteral(), row);
    };
    m_valid = value(profile, QStringLiteral("Valid"), 0);
    m_columns = value(profile, QStringLiteral("Columns"), 1);
    m_depthNodes = value(profile, QStringLiteral("Depth nodes"), 2);
    m_columnSpacing = value(profile, QStringLiteral("Column spacing"), 3);
    m_minVelocity = value(profile, QStringLiteral("Minimum velocity"), 4);
    m_maxVelocity = value(profile, QStringLiteral("Maximum velocity"), 5);

    GridLayoutGroupBox* grid = left->addGridLayoutGroupBox(QStringLiteral("Simulation grid"), 0);
    m_comboSize = grid->addLabeledComboBox(QStringLiteral("Cell size"), 0, this, SLOT(handleComboWaveSize(int)));
    m_leBuffer = grid->addLabeledLineEdit(QStringLiteral("Buffer nodes"), QStringLiteral("40"), 1, this,
                                          SLOT(checkModelOptions()));
    m_leFrequency = grid->addLabeledLineEdit(QStringLiteral("Frequency (Hz)"), QStringLiteral("10"), 2, this,
                                             SLOT(checkModelOptions()));
    m_gridX = value(grid, QStringLiteral("Grid nodes X"), 3);
    m_gridZ = value(grid, QStringLiteral("Grid nodes Z"), 4);
    m_maxFrequency = value(grid, QStringLiteral("Maximum frequency"), 5);
    m_largestCell = value(grid, QStringLiteral("Largest cell"), 6);
    m_timeStepFigure = value(grid, QStringLiteral("Time step limit (ms)"), 7);
    m_leTimeStep = grid->addLabeledLineEdit(QStringLiteral("Time step (ms)"), QStringLiteral("1"), 8);
    grid->addPushButton(QStringLiteral("Build simulation"), 9, 1, this, SLOT(createFWI()));

    GridLayoutGroupBox* layers = left->addGridLayoutGroupBox(QStringLiteral("Synthetic layers"), 0);
    layers->addLabel(QStringLiteral("Thickness"), 0, 1);
    layers->addLabel(QStringLiteral("Velocity"), 0, 2);
    // Row 0 holds the headings, so layer r sits in row r + 1. Both vectors are filled in step, and
    // createSynthetic relies on index r meaning the same layer in each.
    for (int r = 0; r < kLayerRows; ++r) {
        layers->addLabel(QStringLiteral("Layer %1").arg(r + 1), r + 1, 0);
        m_leThickness.push_back(layers->addLineEdit(QStringLiteral("300"), r + 1, 1));
        m_leVelocity.push_back(layers->addLineEdit(QStringLiteral("3000"), r + 1, 2));
    }
    layers->addPushButton(QStringLiteral("Create synthetic layers"), kLayerRows + 1, 1, this, SLOT(createSynthetic()));

    GridLayoutGroupBox* sim = left->addGridLayoutGroupBox(QStringLiteral("Simulation"), 0);
    m_cellSize = value(sim, QStringLiteral("Cell size"), 0);
    m_time = value(sim, QStringLiteral("Current time (ms)"), 1);
    m_dt = value(sim, QStringLiteral("Time step (ms)"), 2);
    m_frequency = value(sim, QStringLiteral("Frequency"), 3);
    m_lePropagate = sim->addLabeledLineEdit(QStringLiteral("Propagation time (ms)"), QStringLiteral("50"), 4);
    sim->addPushButton(QStringLiteral("Propagate"), 5, 1, this, SLOT(propagate()));
    sim->addPushButton(QStringLiteral("Reload plots"), 6, 1, this, SLOT(reloadPlots()));
    left->addStretch(10);

    auto* plots = new QSplitter(Qt::Vertical);
    m_velocityPlot = new Painter_CompositeWidget(nullptr, false, true, 0, 4);
    m_wavePlot = new Painter_CompositeWidget(nullptr, false, true, 0, 4);
    m_gatherPlot = new Painter_CompositeWidget(nullptr, false, false, 0, 4);
    plots->addWidget(m_velocityPlot);
    plots->addWidget(m_wavePlot);
    plots->addWidget(m_gatherPlot);
    addWidget(left);
    addWidget(plots);
    setStretchFactor(0, 0);
    setStretchFactor(1, 10);
    checkModelOptions();
    updateModelDescription();
}

// Defined here because the unique_ptr needs the complete FWI_Profile to delete it, and its header
// is included above.
AANS_Waveform_Widget::~AANS_Waveform_Widget() = default;

// Rebuilds the profile along a new line. The panel first drops to its not valid state and is
// filled again only if the profile comes out valid, so a failed build shows no figures of the
// previous line.
void AANS_Waveform_Widget::ipc_line(double x1, double y1, double x2, double y2)
{
    if (!m_model) return;
    m_line = std::make_shared<Line>(x1, y1, x2, y2);
    if (!m_profile) m_profile = m_model->profile_new(1);
    m_model->profile_build(m_profile, x1, y1, x2, y2, true);
    // The simulation still describes the previous line, so createSynthetic and propagate do
    // nothing until a new build makes it ready.
    m_fwi->ready = false;
    // Clearing and refilling the combo changes its index on the way; the flag keeps
    // handleComboWaveSize from recomputing on those passing values.
    m_refilling = true;
    m_modelValid = false;
    checkModelOptions();
    if (m_profile && m_profile->m_valid) {
        // Read before clear() drops the selection, so the chosen refinement carries over to the
        // new line. The first fill finds an empty list and takes index 3, a quarter of the column
        // spacing.
        const int g = m_comboSize->count() > 0 ? m_comboSize->currentIndex() : 3;
        m_modelValid = true;
        label_setText_blue(m_valid, QStringLiteral("Yes"));
        label_setText_blue(m_columns, QString::number(m_profile->NumColumnsUsed));
        label_setText_blue(m_depthNodes, QString::number(m_profile->m_nodeCountZ));
        label_setText_blue(m_columnSpacing, g6(m_profile->m_nodeSpacing));
        label_setText_blue(m_minVelocity, g6(m_profile->minimumVelocity()));
        label_setText_blue(m_maxVelocity, g6(m_profile->maximumVelocity()));
        m_comboSize->clear();
        // Index k stands for the spacing divided by k + 1: with a spacing of 100, index 3 is a
        // cell of 25. checkModelOptions and createFWI count on this order.
        for (int i = 1; i <= 49; ++i)
            m_comboSize->addItem(QString::fromStdString(format_c("%f", m_profile->m_nodeSpacing / i)));
        m_comboSize->setCurrentIndex(g);
        checkModelOptions();
    }
    m_refilling = false;
}

// Recomputes the displayed figures from the profile and the three inputs, without touching m_fwi.
// Without a valid profile it disables the inputs, blanks the figures and returns before m_profile
// is read.
void AANS_Waveform_Widget::checkModelOptions()
{
    for (QWidget* w : {static_cast<QWidget*>(m_comboSize), static_cast<QWidget*>(m_leBuffer),
                       static_cast<QWidget*>(m_leFrequency)})
        w->setEnabled(m_modelValid);
    if (!m_modelValid || !m_profile) {
        label_setText_red(m_valid, QStringLiteral("Not valid"));
        for (QLabel* l : {m_columns, m_depthNodes, m_columnSpacing, m_minVelocity, m_maxVelocity, m_gridX, m_gridZ,
                          m_maxFrequency, m_largestCell, m_timeStepFigure})
            label_setText_blue(l, QStringLiteral());
        return;
    }
    const int b = Tools_Qt::readIntClamped(m_leBuffer, 40, 0, 200);
    const int k = std::max(0, m_comboSize->currentIndex());
    // It is the gaps between nodes that are refined: n nodes have n - 1 gaps of k + 1 cells each,
    // with b buffer nodes on both sides and one closing node. With 101 columns, k = 3 and b = 40
    // that is 400 + 80 + 1 = 481.
    label_setText_blue(m_gridX, QString::number((k + 1) * (m_profile->NumColumnsUsed - 1) + 2 * b + 1));
    label_setText_blue(m_gridZ, QString::number((k + 1) * (m_profile->m_nodeCountZ - 1) + 2 * b + 1));
    for (QLabel* l : {m_maxFrequency, m_largestCell, m_timeStepFigure}) label_setText_blue(l, QStringLiteral());
    const double f = Tools_Qt::readDoubleClamped(m_leFrequency, 10, 0.1, 200);
    const double vmin = m_profile->minimumVelocity();
    const double vmax = m_profile->maximumVelocity();
    const double cell = m_profile->m_nodeSpacing / (k + 1);
    // Highest frequency for this cell, red when the chosen one exceeds it. A minimum velocity of
    // 1500 and a cell of 25 give 1500 / 157.5 = 9.52381, so 10 Hz turns red.
    const double maxFrequency = vmin / (cell * 6.3);
    (f > maxFrequency ? label_setText_red : label_setText_green)(m_maxFrequency, g6(maxFrequency));
    // The same condition solved for the cell: 10 Hz gives 1500 / 63 = 23.8095, so a cell of 25 is
    // red too. Apart from rounding, both labels change colour together.
    const double largest = vmin / (f * 6.3);
    (cell > largest ? label_setText_red : label_setText_green)(m_largestCell, g6(largest));
    // In milliseconds: a cell of 25 and a maximum velocity of 5000 give 25 / 2500 * 1000 = 10.
    label_setText_green(m_timeStepFigure, g6(cell / (vmax * 0.5) * 1000.0));
}

void AANS_Waveform_Widget::handleComboWaveSize(int)
{
    if (!m_refilling) checkModelOptions();
}

void AANS_Waveform_Widget::createFWI()
{
    if (!m_profile) return;
    const int b = Tools_Qt::readIntClamped(m_leBuffer, 40, 0, 200);
    const int refinement = std::max(0, m_comboSize->currentIndex()) + 1;
    const double f = Tools_Qt::readDoubleClamped(m_leFrequency, 10, 1, 100);
    const double dt = Tools_Qt::readDoubleClamped(m_leTimeStep, 1, 0.1, 10);
    m_fwi->buildProfile_AANS(m_profile, refinement, b);
    m_fwi->dt = static_cast<float>(dt * 0.001);
    m_fwi->peak_frequency = static_cast<float>(f);
    // The clock starts about 0.1 s before zero, on a whole step. The cast drops the fraction
    // toward zero: 1 ms gives index -100 and -0.1 s, 3 ms gives -33 and -0.099 s. The time is
    // taken from the index so that the two agree.
    m_fwi->time_index = static_cast<int32_t>(-0.1f / m_fwi->dt);
    m_fwi->time = static_cast<float>(m_fwi->time_index) * m_fwi->dt;
    updateModelDescription();
    reloadPlots();
}

// Hands the typed layers to a simulation that is already built, so Build simulation has to come
// first.
void AANS_Waveform_Widget::createSynthetic()
{
    if (!m_fwi->ready) return;
    std::vector<double> thicknesses, velocities;
    for (int r = 0; r < kLayerRows; ++r) {
        thicknesses.push_back(Tools_Qt::readDoubleClamped(m_leThickness[size_t(r)], 300, 10, 3000));
        velocities.push_back(Tools_Qt::readDoubleClamped(m_leVelocity[size_t(r)], 3000, 10, 30000));
    }
    m_fwi->buildProfile_Layers(thicknesses, velocities);
    reloadPlots();
}

void AANS_Waveform_Widget::propagate()
{
    if (!m_fwi->ready) return;
    const double t = Tools_Qt::readDoubleClamped(m_lePropagate, 50, 4, 2000);
    m_fwi->wave_propagate(t * 0.001);
    reloadPlots();
    updateModelDescription();
}

void AANS_Waveform_Widget::updateModelDescription()
{
    for (QLabel* l : {m_cellSize, m_time, m_dt, m_frequency}) label_setText_green(l, QStringLiteral());
    if (!m_fwi->ready) return;
    label_setText_green(m_cellSize, g6(m_fwi->Size));
    label_setText_green(m_time, g6(m_fwi->time * 1000.0));
    label_setText_green(m_dt, g6(m_fwi->dt * 1000.0));
    label_setText_green(m_frequency, g6(m_fwi->peak_frequency));
}

// Redraws the three plots from scratch. Old renderables go before the ready test, so without a
// simulation the plots keep their titles but show nothing of an earlier run.
void AANS_Waveform_Widget::reloadPlots()
{
    for (Painter_CompositeWidget* p : {m_velocityPlot, m_wavePlot, m_gatherPlot}) {
        p->clearRenderables();
        if (p->m_plot) p->m_plot->clearRenderables();
    }
    m_wavePlot->setHorizontalAxisTitle(
        QString::fromStdString(format_c("Waveform at time = %f", m_fwi->time * 1000.0)));
    m_velocityPlot->setHorizontalAxisTitle(QStringLiteral("Velocity field from AANS profile"));
    m_gatherPlot->setHorizontalAxisTitle(QStringLiteral("Gather generated from waveform"));
    m_velocityPlot->setVerticalAxisTitle(QStringLiteral("Elevation"));
    m_wavePlot->setVerticalAxisTitle(QStringLiteral("Elevation"));
    m_gatherPlot->setVerticalAxisTitle(QStringLiteral("Time"));
    if (!m_fwi->ready) {
        for (Painter_CompositeWidget* p : {m_velocityPlot, m_wavePlot, m_gatherPlot}) p->mooz();
        return;
    }
    // The simulation is shared with the renderables for as long as they draw.
    const std::shared_ptr<FWI_Profile> fwi(m_fwi.get(), [](FWI_Profile*) {});
    auto velocity = std::make_shared<PR_FWI_Profile>();
    // This pointer has an empty deleter: dropping it frees nothing and m_fwi stays the owner. The
    // object must therefore not be replaced while the plots hold renderables on it.
    velocity->m_profile = fwi;
    velocity->m_property = "Velocity";
    m_velocityPlot->addRenderable(velocity, 9999);
    m_velocityPlot->setScaleMethod_1();
    m_velocityPlot->mooz();
    auto wave = std::make_shared<PR_FWI_Profile>();
    wave->m_profile = fwi;
    wave->m_property = "Waveform_p_zero";
    wave->m_symmetric = true;
    m_wavePlot->addRenderable(wave, 9999);
    m_wavePlot->setScaleMethod_1();
    m_wavePlot->mooz();
    const std::shared_ptr<Gather> gather = m_fwi->gather(100, 2);
    // A gather with fewer than two traces is not drawn, and its plot stays empty.
    if (gather && gather->traceCount() > 1) {
        std::cout << "AANS_Waveform_Widget::reloadPlots() gather ok " << std::endl;
        auto wiggles = std::make_shared<PR_Wiggles>();
        wiggles->setGather(gather);
        wiggles->m_axisMode = 1;
        wiggles->m_axisTable = "Trace";
        wiggles->m_axisColumn = "Offset";
        wiggles->m_minSpacing = 3;
        m_gatherPlot->addRenderable(wiggles, 0);
        m_gatherPlot->setScaleMethod_2();
    }
    m_gatherPlot->mooz();
}

}  // namespace Tarnwick
