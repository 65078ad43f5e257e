/*
 * Takes a 2-D elastic model from creation through shear velocity, recording options and
 * propagation to f-v and f-k images, picks and a velocity update. m_model holds the wavefield and
 * the arrays, m_computer the images and picks. The steps are kept in order by the visibility of
 * two buttons: accepted recording options show "Propagate", a time step shows "Perform analysis",
 * and a new model or a shear velocity set in step 2 hides both. A line drawn on the f-k plot
 * becomes picks in m_computer, which update hands to the model before the analysis runs again.
 */
#include "qt/Elastic/elastictestwidget.h"

#include "data/Elastic/elastic2d.h"
#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_dispersioncurvecomputer.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/polygon.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_array2d.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

namespace Tarnwick {

namespace {

constexpr int kLayer = 1000;
// Multiplied by 8 bytes in modelBytes, this makes 224 bytes a node. It has to follow the engine's
// own array count, or the memory check in new_model misjudges large models.
constexpr int kArraysPerNode = 28;

void clearPlot(Painter_CompositeWidget* plot)
{
    plot->m_plot->clearRenderables();
    plot->clearRenderables();
}

// In a Qt dialog an auto-default button can be pressed by Enter typed in a line edit; turning both
// flags off keeps Enter in a field from starting a computation.
void hideDefault(QPushButton* button)
{
    button->setDefault(false);
    button->setAutoDefault(false);
}

QPushButton* addButton(BoxLayoutWidget* box, const QString& text, QObject* receiver, const char* slot)
{
    QPushButton* button = box->addPushButton(text, 0, receiver, slot);
    hideDefault(button);
    return button;
}

void addBlueLabel(BoxLayoutWidget* box, const QString& text)
{
    QLabel* label = box->addLabel("", 0, Qt::AlignLeft | Qt::AlignVCenter);
    label_setText_blue(label, text);
}

// An option dialog over a grid, run; null when cancelled. The dialog owns
// the grid, so its fields are read while the returned dialog lives.
std::unique_ptr<WidgetDialog> runDialog(QWidget* parent, const QString& title, GridLayoutWidget* grid)
{
    // exec blocks until the dialog closes. A cancelled dialog is destroyed here along with its
    // grid, so callers must test the result before they touch their line edit pointers.
    auto dialog = std::make_unique<WidgetDialog>(parent, title, grid);
    dialog->exec();
    if (!dialog->m_accepted) dialog.reset();
    return dialog;
}

}  // namespace

// Builds three columns: the step controls, the two model panels, and the gather with its
// dispersion images. The handlers are made and connected first, but the two line handlers join a
// plot only when reload_model_plot or reload_dispersion_plots adds them.
ElasticTestWidget::ElasticTestWidget()
    : QSplitter(Qt::Horizontal),
      m_computer(std::make_shared<EA_DispersionCurveComputer>()),
      m_polygonUIH(std::make_shared<PolyLineUIH>(1, false, true)),
      m_fkLineUIH(std::make_shared<PolyLineUIH>(1, false, true)),
      m_mouseMoveUIH(std::make_shared<MouseMoveUIH>()),
      m_mouseClickUIH(std::make_shared<MouseClickUIH>())
{
    setObjectName("ElasticTestWidget");
    m_polygonUIH->m_linePen = QPen(Qt::black, 3);
    m_polygonUIH->Closed = true;
    QPen red(Qt::red, 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    m_fkLineUIH->m_linePen = red;
    connect(m_polygonUIH.get(), &UIH::userEvent, this, &ElasticTestWidget::handleUIH_PolyLine);
    connect(m_fkLineUIH.get(), &UIH::userEvent, this, &ElasticTestWidget::handlePolyLine_Left_FK);
    connect(m_mouseMoveUIH.get(), &UIH::userEvent, this, &ElasticTestWidget::handleUIH_MouseMove);
    connect(m_mouseClickUIH.get(), &UIH::userEvent, this, &ElasticTestWidget::handleUIH_MouseClick);

    // Controls.
    auto* controls = new BoxLayoutWidget(new QVBoxLayout, 0, 0);
    controls->setMinimumWidth(300);
    addBlueLabel(controls, "Step 1: create model");
    addButton(controls, "Create new model", this, SLOT(new_model()));
    controls->addSpacing(10);
    addBlueLabel(controls, "Step 2: define/modify shear velocity");
    addButton(controls, "Set shear velocity, layers", this, SLOT(set_velocity_layers()));
    addButton(controls, "Set shear velocity, linear", this, SLOT(set_velocity_linear()));
    addButton(controls, "Set shear velocity, polygon", this, SLOT(set_velocity_polygon()));
    addButton(controls, "Set shear velocity, smooth", this, SLOT(set_velocity_smooth()));
    controls->addSpacing(10);
    addBlueLabel(controls, "Step 3: propagation options");
    addButton(controls, "Set propagation options", this, SLOT(set_dominant_freq()));
    controls->addSpacing(10);
    addBlueLabel(controls, "Step 4: propagate model");
    addButton(controls, "Reset propagation time", this, SLOT(reset_time()));
    BoxLayoutWidget* timeRow = controls->addHBoxLayoutWidget(0, 3, 3);
    timeRow->addLabel("Propagation time (ms)");
    m_lePropagationTime = timeRow->addLineEdit("200", 10);
    m_btnPropagate = addButton(controls, "Propagate", this, SLOT(time_step()));
    m_btnPropagate->setVisible(false);
    controls->addSpacing(30);

    GridLayoutWidget* grid = controls->addGridLayoutWidget(0, 0, 0);
    m_analysisAttribute = grid->addLabeledComboStringList("Analyis attribute", 0);
    m_compression = new QSpinBox;
    m_compression->setRange(0, 10);
    grid->addLabeledWidget("Compression level", m_compression, 1);
    m_leMinFrequency = grid->addLabeledLineEdit("Minimum frequency", "2", 2);
    m_leMaxFrequency = grid->addLabeledLineEdit("Maximum frequency", "18", 3);
    m_leMinVelocity = grid->addLabeledLineEdit("Minimum phase velocity", "200", 4);
    m_leMaxVelocity = grid->addLabeledLineEdit("Maximum phase velocity", "1000", 5);
    m_leMinOffset = grid->addLabeledLineEdit("Minimum offset", "50", 6);
    m_leMaxOffset = grid->addLabeledLineEdit("Maximum offset", "400", 7);
    m_leStationSpacing = grid->addLabeledLineEdit("Station spacing", "5.0", 8);
    m_leMinTime = grid->addLabeledLineEdit("Minimum time (seconds)", "0.05", 9);
    m_leMaxTime = grid->addLabeledLineEdit("Maximum time (seconds)", "1.2", 10);
    m_leSampleInterval = grid->addLabeledLineEdit("Sample interval (seconds)", "0.002", 11);
    m_btnAnalysis = grid->addPushButton("Perform analysis", 12, 1, this, SLOT(reload_gather()));
    hideDefault(m_btnAnalysis);
    // reload_gather and analysisFieldsAccepted both read this hidden state as a sign that there is
    // nothing to analyse yet, so it is a condition and not just a matter of looks.
    m_btnAnalysis->setVisible(false);
    m_analysisStatus = grid->addLabel("", 13, 1, Qt::AlignLeft | Qt::AlignVCenter);
    m_analysisStatus->setWordWrap(true);
    m_leUpdateCount = grid->addLabeledLineEdit("Update count", "4", 14);
    m_leUpdateDepth = grid->addLabeledLineEdit("Update depth", "60", 15);
    hideDefault(grid->addPushButton("Update", 16, 1, this, SLOT(update())));
    // Must come after the last field is made: it registers checks on the propagation time, the
    // analysis fields and the two update fields through their member pointers, which are not set
    // before that.
    checkFields();
    controls->addStretch(10);
    Tools_Qt::adjustFontSize(controls, -1, true);
    addWidget(controls);

    // Model panels.
    auto* modelTabs = new QTabWidget;
    modelTabs->setMinimumWidth(300);
    auto* modelSplitter = new QSplitter(Qt::Vertical);
    const int plotIds[2] = {10000, 10001};
    // Each pass adds one entry to each of the four lists, so one index finds the combo, both
    // checks and the plot of a panel. The handlers and reload_model_plot rely on this match.
    for (int panel = 0; panel < 2; ++panel) {
        auto* box = new BoxLayoutWidget(new QVBoxLayout, 0, 0);
        BoxLayoutWidget* row = box->addHBoxLayoutWidget(0, 2, 2);
        row->addLabel("Select attribute");
        ComboStringList* combo = row->addComboStringList(2);
        connect(combo, &ComboStringList::currentChanged, this, &ElasticTestWidget::handle_combo);
        QCheckBox* symmetric = row->addCheckBox("Symmetric about 0", 0, this, SLOT(handle_check()));
        QCheckBox* nonlinear = row->addCheckBox("Nonlinear scale", 0, this, SLOT(handle_check()));
        row->addStretch(10);
        Tools_Qt::adjustFontSize(box, -1, true);
        auto* plot = new Painter_CompositeWidget(this, false, true, plotIds[panel], 0);
        box->addWidget(plot, 10);
        modelSplitter->addWidget(box);
        m_attributeCombos.push_back(combo);
        m_symmetricChecks.push_back(symmetric);
        m_nonlinearChecks.push_back(nonlinear);
        m_modelPlots.push_back(plot);
    }
    modelTabs->addTab(modelSplitter, "Model");
    addWidget(modelTabs);

    // Gather and dispersion images.
    auto* gatherTabs = new QTabWidget;
    gatherTabs->setMinimumWidth(300);
    auto* gatherSplitter = new QSplitter(Qt::Vertical);
    auto* gatherBox = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    gatherBox->setMinimumHeight(300);
    m_gatherPlot = new Painter_CompositeWidget(this, false, true, 2000, 0);
    gatherBox->addWidget(m_gatherPlot, 10);
    gatherSplitter->addWidget(gatherBox);
    auto* dispersionTabs = new QTabWidget;
    m_fvPlot = new Painter_CompositeWidget(this, false, true, 2002, 0);
    m_fkPlot = new Painter_CompositeWidget(this, false, true, 2003, 0);
    m_fvPlot->setMinimumHeight(300);
    m_fkPlot->setMinimumHeight(300);
    dispersionTabs->addTab(m_fvPlot, "FV");
    dispersionTabs->addTab(m_fkPlot, "FK");
    gatherSplitter->addWidget(dispersionTabs);
    gatherTabs->addTab(gatherSplitter, "Gathers");
    addWidget(gatherTabs);
}

ElasticTestWidget::~ElasticTestWidget() = default;

// Only registers the ranges. The buttons' handlers run the test through fieldsAccepted, and do so
// before they read a number with acceptedNumber or acceptedCount.
void ElasticTestWidget::checkFields()
{
    // The numbers the buttons compute with are refused under their labels
    // when they do not read or lie outside their ranges.
    checkNumberOnAccept(m_lePropagationTime, "Propagation time (ms)", 4.0, 2000.0);
    checkNumberOnAccept(m_leMinFrequency, "Minimum frequency", 1.0, 30.0);
    checkNumberOnAccept(m_leMaxFrequency, "Maximum frequency", 4.0, 80.0);
    checkNumberOnAccept(m_leMinVelocity, "Minimum phase velocity", 50.0, 1130.0);
    checkNumberOnAccept(m_leMaxVelocity, "Maximum phase velocity", 60.0, 1980.0);
    checkNumberOnAccept(m_leMinOffset, "Minimum offset", 0.0, 1000.0);
    checkNumberOnAccept(m_leMaxOffset, "Maximum offset", 0.0, 1000.0);
    checkNumberOnAccept(m_leStationSpacing, "Station spacing", 1.0, 50.0);
    checkNumberOnAccept(m_leMinTime, "Minimum time (seconds)", 0.0, 1000.0);
    checkNumberOnAccept(m_leMaxTime, "Maximum time (seconds)", 0.0, 1000.0);
    checkNumberOnAccept(m_leSampleInterval, "Sample interval (seconds)", 0.001, 0.016);
    checkCountOnAccept(m_leUpdateCount, "Update count", 2, 24);
    checkNumberOnAccept(m_leUpdateDepth, "Update depth", 10.0, 200.0);
}

// True as well when no analysis could run, so update is not held up by a field that would not be
// read. isHidden tells whether the button itself was hidden; isVisible would also be false while a
// parent is not shown.
bool ElasticTestWidget::analysisFieldsAccepted()
{
    // Asked only when "Perform analysis" would run.
    if (!m_model || m_btnAnalysis->isHidden()) return true;
    for (QLineEdit* edit : {m_leMinFrequency, m_leMaxFrequency, m_leMinVelocity, m_leMaxVelocity, m_leMinOffset,
                            m_leMaxOffset, m_leStationSpacing, m_leMinTime, m_leMaxTime, m_leSampleInterval})
        if (!fieldsAccepted(edit)) return false;
    return true;
}

// Estimates a model's memory before it is made. The width carries four buffers and the height one.
// For 500 by 130 m with a 50 m buffer and 1 m nodes that is 701 * 181 = 126,881 nodes, or about
// 28.4 MB at 224 bytes each; 51 receivers with 300 samples, seven fields and 12 bytes a sample add
// about 1.3 MB. Halving the node spacing makes the node part nearly four times as large.
double ElasticTestWidget::modelBytes(double width, double height, double buffer, double spacing)
{
    const double nodes = ((4.0 * buffer + width) / spacing + 1.0) * ((height + buffer) / spacing + 1.0);
    // The default recording: a receiver every 10th node, 1.2 s at 4 ms, seven
    // recorded fields kept as traces and as histories.
    const double receivers = width / (10.0 * spacing) + 1.0;
    const double recordings = receivers * (1.2 / 0.004) * 7.0 * (4.0 + 8.0);
    return nodes * kArraysPerNode * 8.0 + recordings;
}

double ElasticTestWidget::availableBytes() { return memory_room_bytes(); }

bool ElasticTestWidget::requireModel()
{
    if (m_model) return true;
    AskUser::instance().critical(this, "Create model", "Create model first");
    return false;
}

void ElasticTestWidget::new_model()
{
    auto* grid = new GridLayoutWidget(3, 3);
    QLineEdit* width = grid->addLabeledLineEdit("Model width, excluding buffer (meters)", "500", 0);
    QLineEdit* height = grid->addLabeledLineEdit("Model height, excluding buffer (meters)", "130", 1);
    QLineEdit* buffer = grid->addLabeledLineEdit("Buffer width (meters)", "50", 2);
    QLineEdit* spacing = grid->addLabeledLineEdit("Node spacing (meters)", "1.0", 3);
    QLineEdit* poisson = grid->addLabeledLineEdit("Poisson's ratio", "0.25", 4);
    QLineEdit* density = grid->addLabeledLineEdit("Density (gm/cm^3)", "2.0", 5);
    checkNumberOnAccept(width, "Model width, excluding buffer (meters)", 10.0, 10000.0);
    checkNumberOnAccept(height, "Model height, excluding buffer (meters)", 10.0, 5000.0);
    checkNumberOnAccept(buffer, "Buffer width (meters)", 10.0, 200.0);
    checkNumberOnAccept(spacing, "Node spacing (meters)", 0.1, 10.0);
    checkNumberOnAccept(poisson, "Poisson's ratio", 0.05, 0.49);
    // Checked as the dialog shows it; the engine sets its own density.
    checkNumberOnAccept(density, "Density (gm/cm^3)", 1.1, 3.0);
    const auto dialog = runDialog(this, "New model", grid);
    if (!dialog) return;
    const double W = acceptedNumber(width);
    const double H = acceptedNumber(height);
    const double B = acceptedNumber(buffer);
    const double dx = acceptedNumber(spacing);
    const double nu = acceptedNumber(poisson);

    // A model the machine cannot hold (or one past the engine's cell limit,
    // which would be an empty stand-in) is refused and the old one kept.
    const double cells = ((4.0 * B + W) / dx + 1.0) * ((H + B) / dx + 1.0);
    // The node count above is the formula of modelBytes, so the two must change together. Spacing
    // weighs most: the dialog's default size has 126,881 cells at 1 m but 7001 * 1801, over 12
    // million, at 0.1 m.
    if (cells > Elastic2D::kMaximumCells || modelBytes(W, H, B, dx) > availableBytes()) {
        AskUser::instance().critical(this, "New model", "Model too large for this machine");
        return;
    }

    m_model = std::make_shared<Elastic2D>(W, H, B, dx, nu);
    m_model->array("e2d_vs")->fill(500.0);
    m_model->applyPoissonRatio(m_model->nu);
    m_model->updateInverseDensity();
    m_model->update_moduli();
    // Starting options, with receivers just over ten nodes apart: 10.001 m at dx 1. The spacing,
    // the 1.2 s and the 0.004 s are the recording that modelBytes counts, so a change here needs
    // the same change there.
    m_model->set_recording(m_model->dx * 10.001, 8.0, 1.2, 0.004, 1.0);
    std::cout << "ElasticTestWidget::new_model() set_propagation_options " << std::endl;
    // Comes before the plots are drawn, because each panel looks up its array by the text of its
    // combo.
    reload_combo();
    std::cout << "ElasticTestWidget::new_model() reload_combo " << std::endl;
    reload_model_plots();
    std::cout << "ElasticTestWidget::new_model() reload_model_plots " << std::endl;
    m_btnPropagate->setVisible(false);
    m_btnAnalysis->setVisible(false);
    AskUser::instance().message(this, "Reset velocity", "Reset shear velocity");
}

// Offers every array of the model by name, in both panels and for the analysis. The lists are
// filled before the selections, which need their names present: shear velocity for the first
// panel, e2d_tzz for the second and for the analysis.
void ElasticTestWidget::reload_combo()
{
    if (!m_model) return;
    QStringList names;
    for (const auto& entry : m_model->arrays()) names << QString::fromStdString(entry.first);
    for (ComboStringList* combo : m_attributeCombos) combo->setStrings(names);
    m_analysisAttribute->setStrings(names);
    m_attributeCombos[0]->selectText("e2d_vs");
    m_attributeCombos[1]->selectText("e2d_tzz");
    m_analysisAttribute->selectText("e2d_tzz");
}

void ElasticTestWidget::reload_model_plot(int panel)
{
    if (panel < 0 || panel >= static_cast<int>(m_modelPlots.size())) return;
    Painter_CompositeWidget* plot = m_modelPlots[static_cast<size_t>(panel)];
    clearPlot(plot);
    plot->resetUIHs();
    if (!m_model) {
        plot->mooz();
        return;
    }
    auto values = m_model->array(m_attributeCombos[static_cast<size_t>(panel)]->currentText().toStdString());
    if (m_nonlinearChecks[static_cast<size_t>(panel)]->isChecked()) {
        // array hands out the model's own values, as the fill calls on it elsewhere rely on, so
        // the square root is taken on a clone. Without the clone, ticking "Nonlinear scale" would
        // change the model and not just its picture.
        values = values->clone();
        values->sqrt_signed();
    }
    if (m_polygon) {
        std::cout << "ElasticTestWidget::reload_model_plot poly" << std::endl;
        plot->addOverlay(std::make_shared<PR_Polygon>(m_polygon), kLayer);
    }
    // The negative row step draws rows downwards from zero: with dx 1, row 10 lies at y = -10. A
    // polygon drawn on this plot is in the same coordinates, so it overlays the image without
    // conversion.
    auto image = std::make_shared<PR_Array2D>(values, 0.0, 0.0, m_model->dx, -m_model->dx);
    image->m_symmetric = m_symmetricChecks[static_cast<size_t>(panel)]->isChecked();
    plot->addRenderable(image, kLayer);
    plot->setScaleMethod_0();
    plot->mooz();
    // resetUIHs above took the handler off, so each redraw adds it again. Only the first panel
    // takes polygon drawing.
    if (panel == 0) plot->addUIH(m_polygonUIH);
}

void ElasticTestWidget::reload_model_plots()
{
    for (int panel = 0; panel < static_cast<int>(m_modelPlots.size()); ++panel) reload_model_plot(panel);
    // Drops the line held by the handler; a finished polygon lives on in m_polygon, which is what
    // the panels draw.
    m_polygonUIH->reset();
}

// Finds the panel through sender(), so it relies on being called by a combo's signal. The analysis
// attribute combo is not connected: its choice is read at the next analysis.
void ElasticTestWidget::handle_combo()
{
    for (size_t panel = 0; panel < m_attributeCombos.size(); ++panel)
        if (sender() == m_attributeCombos[panel]) reload_model_plot(static_cast<int>(panel));
}

void ElasticTestWidget::handle_check()
{
    for (size_t panel = 0; panel < m_modelPlots.size(); ++panel)
        if (sender() == m_symmetricChecks[panel] || sender() == m_nonlinearChecks[panel])
            reload_model_plot(static_cast<int>(panel));
}

// Called last by the four velocity handlers. Hiding both buttons sends the user back through
// set_dominant_freq, so no propagation or analysis starts from its button on options accepted for
// the former velocities.
void ElasticTestWidget::afterShearChange()
{
    m_btnPropagate->setVisible(false);
    m_btnAnalysis->setVisible(false);
    AskUser::instance().message(this, "Reset options", "Reset propagation options");
}

void ElasticTestWidget::set_velocity_layers()
{
    if (!m_model) return;
    auto* grid = new GridLayoutWidget(0, 3);
    for (int c = 0; c < 3; ++c)
        grid->addLabel(QStringList{"Layer #", "Thickness (m)", "Shear (m/s)"}[c], 0, c, Qt::AlignLeft | Qt::AlignVCenter);
    QLineEdit* thickness[3];
    QLineEdit* shear[3];
    for (int layer = 0; layer < 3; ++layer) {
        grid->addLabel("Layer " + QString::number(layer + 1), layer + 1, 0);
        thickness[layer] = grid->addLineEdit("30", layer + 1, 1);
        shear[layer] = grid->addLineEdit(layer == 0 ? "500" : "800", layer + 1, 2);
        const QString name = "Layer " + QString::number(layer + 1);
        checkNumberOnAccept(thickness[layer], name + ", Thickness (m)", 1.0, 1000.0);
        checkNumberOnAccept(shear[layer], name + ", Shear (m/s)", 200.0, 5000.0);
    }
    QLineEdit* halfSpace = grid->addLabeledLineEdit("Half space Vs", "800", 4);
    checkNumberOnAccept(halfSpace, "Half space Vs", 200.0, 5000.0);
    const auto dialog = runDialog(this, "layered velocities", grid);
    if (!dialog) return;
    // The half space fills the whole model first and the layers then overwrite their parts; the
    // other order would wipe the layers out.
    m_model->array("e2d_vs")->fill(acceptedNumber(halfSpace));
    // Starts just above the surface so that a node at depth 0 falls inside layer 1. Three layers
    // of 30 m have their edges at -0.001, 29.999, 59.999 and 89.999, so a node at 30 m goes to
    // layer 2 however the comparison treats equality. Below the last edge the half space remains.
    double top = -0.001;
    for (int layer = 0; layer < 3; ++layer) {
        const double bottom = top + acceptedNumber(thickness[layer]);
        m_model->setShearVelocityLayer(top, bottom, acceptedNumber(shear[layer]));
        top = bottom;
    }
    m_model->applyPoissonRatio(m_model->nu);
    // The wavefield so far belongs to the old velocities, so it is reset. The message of
    // requireModel cannot appear here, as m_model was tested at the top.
    reset_time();
    reload_model_plots();
    afterShearChange();
}

void ElasticTestWidget::set_velocity_linear()
{
    if (!m_model) return;
    auto* grid = new GridLayoutWidget(0, 3);
    QLineEdit* topEdit = grid->addLabeledLineEdit("Top velocity (m/s)", "500", 0);
    QLineEdit* bottomEdit = grid->addLabeledLineEdit("Bottom velocity (m/s)", "800", 1);
    checkNumberOnAccept(topEdit, "Top velocity (m/s)", 200.0, 5000.0);
    checkNumberOnAccept(bottomEdit, "Bottom velocity (m/s)", 200.0, 5000.0);
    const auto dialog = runDialog(this, "Linear velocities", grid);
    if (!dialog) return;
    m_model->array("e2d_vs")->fillLinear(acceptedNumber(topEdit), acceptedNumber(bottomEdit));
    m_model->applyPoissonRatio(m_model->nu);
    m_model->updateInverseDensity();
    reset_time();
    reload_model_plots();
    afterShearChange();
}

void ElasticTestWidget::set_velocity_polygon()
{
    // Needs a polygon finished on the first model panel; without one the button does nothing.
    // m_polygon is kept afterwards, so the same shape can be given another velocity.
    if (!m_model || !m_polygon) return;
    bool ok = false;
    const double velocity =
        AskUser::instance().number(this, "Velocity inside polygon", "Velocity (m/s)", 300.0, 100.0, 2000.0, 1, 1.0, &ok);
    if (!ok) return;
    // Only the shear velocity changes; vp and the moduli follow at the next
    // operation that derives them.
    m_model->setInsidePolygon("e2d_vs", m_polygon, velocity);
    reload_model_plots();
    afterShearChange();
}

void ElasticTestWidget::set_velocity_smooth()
{
    if (!m_model) return;
    bool ok = false;
    const double radius =
        AskUser::instance().number(this, "Smooth shear velocity", "Radius (m)", 5.0, 1.0, 200.0, 1, 1.0, &ok);
    if (!ok) return;
    // Rounds the radius to whole nodes and adds one: 5 m at dx 1 gives 5 + 1 = 6, and 1 m at dx 10
    // gives 0 + 1 = 1, so smooth never gets less than 1.
    m_model->array("e2d_vs")->smooth(static_cast<int>(radius / m_model->dx + 0.5) + 1);
    m_model->applyPoissonRatio(m_model->nu);
    reload_model_plots();
    afterShearChange();
}

// The one place that shows "Propagate". "Perform analysis" goes away until a time step has run
// with the new options. A cancelled dialog leaves the options and both buttons as they were.
void ElasticTestWidget::set_dominant_freq()
{
    if (!requireModel()) return;
    auto* grid = new GridLayoutWidget(3, 3);
    QLineEdit* spacing = grid->addLabeledLineEdit("Receiver station spacing (meters)", "10", 0);
    QLineEdit* frequency = grid->addLabeledLineEdit("Dominant frequency", "6", 1);
    QLineEdit* recordTime = grid->addLabeledLineEdit("Total record time (sec)", "2.0", 2);
    QLineEdit* interval = grid->addLabeledLineEdit("Recoding sample interval (sec)", "0.002", 3);
    checkNumberOnAccept(spacing, "Receiver station spacing (meters)", 1.0, 100.0);
    checkNumberOnAccept(frequency, "Dominant frequency", 2.0, 60.0);
    checkNumberOnAccept(recordTime, "Total record time (sec)", 0.1, 20.0);
    checkNumberOnAccept(interval, "Recoding sample interval (sec)", 0.001, 0.008);
    const auto dialog = runDialog(this, "Recording options", grid);
    if (!dialog) return;
    m_model->set_recording(acceptedNumber(spacing), acceptedNumber(frequency), acceptedNumber(recordTime),
                           acceptedNumber(interval), 1.0);
    reload_model_plots();
    m_btnPropagate->setVisible(true);
    m_btnAnalysis->setVisible(false);
}

void ElasticTestWidget::reset_time()
{
    if (!requireModel()) return;
    m_model->resetWavefield();
    reload_model_plots();
}

void ElasticTestWidget::time_step()
{
    if (!requireModel()) return;
    if (!fieldsAccepted(m_lePropagationTime)) return;
    const double milliseconds = acceptedNumber(m_lePropagationTime);
    Stopwatch stopwatch;
    // The field is in milliseconds and step gets seconds: 200 becomes 0.2. The wavefield is not
    // reset here; that is left to reset_time.
    m_model->step(milliseconds * 0.001);
    elapsed_print_millisec(stopwatch, "ElasticTestWidget::time_step()");
    reload_model_plots();
    m_btnAnalysis->setVisible(true);
}

void ElasticTestWidget::reload_gather()
{
    // A refused field leaves the last analysis as it is.
    if (!analysisFieldsAccepted()) return;
    // The plots and the status are emptied before the test for a model and a shown button, so a
    // call that cannot analyse, which update may make, leaves blank plots and not old images.
    for (auto* plot : {m_gatherPlot, m_fvPlot, m_fkPlot}) clearPlot(plot);
    m_analysisStatus->clear();
    if (!m_model || m_btnAnalysis->isHidden()) return;
    const double minOffset = acceptedNumber(m_leMinOffset);
    const double maxOffset = acceptedNumber(m_leMaxOffset);
    // Not const, like interval below: both go into extract_history_gather and are written back to
    // their fields afterwards, so the fields show the values the images are drawn with.
    double spacing = acceptedNumber(m_leStationSpacing);
    const double minTime = acceptedNumber(m_leMinTime);
    const double maxTime = acceptedNumber(m_leMaxTime);
    double interval = acceptedNumber(m_leSampleInterval);
    const std::string name = m_analysisAttribute->currentText().toStdString();

    std::vector<std::shared_ptr<EA_Trace>> traces;
    const auto grid =
        m_model->extract_history_gather(name, minOffset, maxOffset, spacing, minTime, maxTime, interval, traces);
    m_leStationSpacing->setText(QString::number(spacing, 'g', 6));
    m_leSampleInterval->setText(QString::number(interval, 'g', 6));
    if (grid) {
        auto image = std::make_shared<PR_Array2D>(grid, minOffset, minTime, spacing, interval);
        image->m_symmetric = true;
        m_gatherPlot->addRenderable(image, kLayer);
    }
    m_gatherPlot->setScaleMethod_2();
    m_gatherPlot->mooz();

    // The interval goes in as milliseconds: 0.002 s becomes 2. The traces must be in the computer
    // before compute_fv_method_0 works on them.
    m_computer->insert_list(traces, interval * 1000.0);
    std::cout << "ElasticTestWidget::reload_gather() insert_list " << std::endl;
    const double minVelocity = acceptedNumber(m_leMinVelocity);
    const double maxVelocity = acceptedNumber(m_leMaxVelocity);
    const double minFrequency = acceptedNumber(m_leMinFrequency);
    const double maxFrequency = acceptedNumber(m_leMaxFrequency);
    m_computer->compute_fv_method_0(minVelocity, maxVelocity, 100, minFrequency, maxFrequency);
    std::cout << "ElasticTestWidget::reload_gather() compute_fv_method_0 " << std::endl;
    if (!m_computer->failure.empty()) {
        // Picks made on the dropped images belong to no image now.
        m_computer->picks.clear();
        label_setText_red(m_analysisStatus,
                          QString::fromStdString("No f-v and f-k images: " + m_computer->failure));
    }
    reload_dispersion_plots();
}

void ElasticTestWidget::reload_dispersion_plots()
{
    // Cleared before the early return, so without an f-v image both plots end up empty and the f-k
    // plot takes no line.
    for (auto* plot : {m_fvPlot, m_fkPlot}) {
        clearPlot(plot);
        plot->resetUIHs();
    }
    if (!m_model || !m_computer->image_fv) return;
    const EA_DispersionCurveComputer& c = *m_computer;
    // The images start at frequency index AnalysisMinIndexF, not at zero: with index 4 and
    // DeltaFreq 0.5 the first frequency drawn is 2.0. handlePolyLine_Left_FK uses the same offset.
    const double f0 = c.AnalysisMinIndexF * c.DeltaFreq;
    m_fvPlot->addRenderable(std::make_shared<PR_Array2D>(c.image_fv, f0, c.Analysis_MinV, c.DeltaFreq, c.Analysis_DV),
                            kLayer);
    if (c.image_fk)
        m_fkPlot->addRenderable(std::make_shared<PR_Array2D>(c.image_fk, f0, c.k_min, c.DeltaFreq, c.k_step), kLayer);
    if (!c.picks.empty()) {
        auto fv = std::make_shared<PR_Points>();
        auto fk = std::make_shared<PR_Points>();
        for (const auto& points : {fv, fk}) {
            points->m_symbols = true;
            points->m_connect = false;
            points->m_symbolSize = 7;
            points->m_symbolColor = Qt::black;
        }
        // A pick carries frequency, velocity and wavenumber, so each one shows on both plots.
        for (const EA_Pick& pick : c.picks) {
            fv->addPoint(pick.frequency, pick.velocity);
            fk->addPoint(pick.frequency, pick.wavenumber);
        }
        m_fvPlot->addRenderable(fv, kLayer);
        m_fkPlot->addRenderable(fk, kLayer);
    }
    for (auto* plot : {m_fvPlot, m_fkPlot}) {
        plot->setScaleMethod_1();
        plot->mooz();
    }
    m_fkPlot->addUIH(m_fkLineUIH);
}

void ElasticTestWidget::handlePolyLine_Left_FK(UIH*)
{
    if (m_fkLineUIH->Picking) return;
    // A finished line replaces the earlier picks and does not add to them, even when there is no
    // f-k image to pick on.
    m_computer->picks.clear();
    if (m_computer->image_fk) {
        for (int32_t r = 0; r < m_computer->image_fk->length1; ++r) {
            // Turns the image row into its frequency: row 3 with AnalysisMinIndexF 4 and DeltaFreq
            // 0.5 is 3.5.
            const double f = (r + m_computer->AnalysisMinIndexF) * m_computer->DeltaFreq;
            bool spans = false;
            const double k = m_fkLineUIH->valueAt(f, spans);
            // The line need not cover the whole frequency range; rows it does not span get no
            // pick.
            if (!spans) continue;
            bool found = false;
            m_computer->pick(r, k, true, found);
        }
    }
    m_fkLineUIH->reset();
    reload_dispersion_plots();
}

void ElasticTestWidget::handleUIH_PolyLine(UIH*)
{
    if (m_polygonUIH->Picking) return;
    auto drawn = m_polygonUIH->polygon();
    auto bytes = std::make_shared<Buffer>(1000);
    // Writing the outline out and reading it back makes a Polygon separate from the handler's.
    // That matters because reload_model_plots resets the handler at its end.
    drawn->serialize(bytes);
    // Rewinds the buffer, since the polygon must be read from the first byte written and not from
    // where the writing stopped.
    bytes->m_position = 0;
    m_polygon = std::make_shared<Polygon>(bytes);
    std::cout << "ElasticTestWidget::handleUIH_PolyLine " << m_polygon.get() << std::endl;
    for (const auto& [x, y] : m_polygon->m_points)
        std::cout << "Polygon, " << "ElasticTestWidget::handleUIH_PolyLine " << " (" << x << ", " << y << ")"
                  << std::endl;
    reload_model_plots();
}

void ElasticTestWidget::handleUIH_MouseMove(UIH*) {}

void ElasticTestWidget::handleUIH_MouseClick(UIH*) {}

void ElasticTestWidget::update()
{
    if (!m_model) return;
    // The analysis that follows the update is asked first: nothing changes
    // while one of its fields is refused.
    for (QLineEdit* edit : {m_leUpdateCount, m_leUpdateDepth})
        if (!fieldsAccepted(edit)) return;
    if (!analysisFieldsAccepted()) return;
    const int count = static_cast<int>(acceptedCount(m_leUpdateCount));
    const double depth = acceptedNumber(m_leUpdateDepth);
    // The picks reach the model through m_computer. The analysis comes afterwards because it
    // recomputes the images, and on a failure clears the picks this call works from.
    m_model->updateFromDispersion(m_computer, count, depth);
    reload_model_plots();
    // The analysis fields were accepted above and have not changed since. With "Perform analysis"
    // hidden this call only blanks the gather and dispersion plots and the status.
    reload_gather();
}

}  // namespace Tarnwick
