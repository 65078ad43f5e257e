/*
 * Compares two open models along one profile line: it samples both on the same grid, draws each
 * section and their difference, and plots vertical travel times down to a level picked with the
 * mouse. A new line arrives through ipc_line, which stores it and calls reload. Reload reads the
 * settings, refills the three sections, redraws them and ends in travel_time. Mouse picks call
 * travel_time alone, which reuses the sections and grid steps left by the last reload. Settings
 * are therefore shared as members, and a change to the grid has to go through reload.
 */
#include "qt/Stack/profilecomparisonwidget.h"

#include "data/AANS/aans_model.h"
#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/line.h"
#include "data/Shared/table.h"
#include "data/VNS/tomovns.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_array2d.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/widgets.h"
#include "qt/Refraction/refractionmapwidget.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/linesegmentwidget.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Stack/profilelinemap.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace Tarnwick {

namespace {

// Row numbers of the plots, in the order they are stacked. The difference has to stay the last
// section row and the times have to follow it, because reload gives the depth or elevation axis to
// rows 0 to kRowDifference.
constexpr int kRowModel1 = 0;
constexpr int kRowModel2 = 1;
constexpr int kRowDifference = 2;
constexpr int kRowTimes = 3;

// The flags of every column in reverse level order (the section renderable
// keeps the levels of a grid with a negative vertical step reversed).
std::shared_ptr<Array_Bool_2D> reversedLevels(const std::shared_ptr<Array_Bool_2D>& cells)
{
    // With 150 levels, the flag of level 0 goes to level 149 and that of level 149 to level 0. The
    // input is left as it is, since column_times still reads it in the original order.
    if (!cells) return nullptr;
    auto out = std::make_shared<Array_Bool_2D>(cells->length1, cells->length2);
    for (int32_t i = 0; i < cells->length1; ++i)
        for (int32_t j = 0; j < cells->length2; ++j) out->set(i, cells->length2 - 1 - j, cells->get(i, j));
    return out;
}

std::shared_ptr<PR_Points> timeLine(const QColor& colour)
{
    auto points = std::make_shared<PR_Points>();
    points->m_symbols = false;
    points->m_connect = true;
    points->m_pen = QPen(colour, 2);
    return points;
}

}  // namespace

// Allocates new arrays instead of clearing the old ones, so a renderable that still shares the
// previous values isn't changed under it. A null model marks the section as not loaded. Only the
// flags are given a value here, which is why readers have to check columns or cells before they
// use values.
void ProfileComparisonWidget::Section::reset(int32_t nx, int32_t nz)
{
    model.reset();
    values = std::make_shared<Array_Float_2D>(nx, nz);
    surface = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(nx));
    elevation = std::make_shared<Array_Double_1D>(static_cast<uint64_t>(nx));
    columns = std::make_shared<Array_Bool_1D>(static_cast<uint64_t>(nx));
    columns->fill(false);
    cells = std::make_shared<Array_Bool_2D>(nx, nz);
    cells->fill(false);
}

ProfileComparisonWidget::ProfileComparisonWidget(const std::shared_ptr<Program_Merge>& merge)
    : QSplitter(Qt::Horizontal, nullptr), m_merge(merge)
{
    setObjectName(QStringLiteral("ProfileComparisonWidget"));
    // The line collection and its drag handler must exist before createPanel, which passes both to
    // the map.
    m_lineCollection = std::make_shared<PR_LineCollection>();
    m_lineUIH = std::make_shared<LineDragUIH>();
    connect(m_lineUIH.get(), &UIH::userEvent, this, &ProfileComparisonWidget::handleLineUIH);

    addWidget(Tools_Qt::scrollable(createPanel()));

    auto* right = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    m_plots = new Painter_HorizontalWidgets(nullptr, 4);
    m_plots->setWidgetOption(true);
    m_plots->setLabelsVisible(true);
    m_plots->setAxisTitle(QStringLiteral("Distance along profile"));
    right->addWidget(m_plots, 10);
    addWidget(right);

    m_mouseMoveUIH = std::make_shared<MouseMoveUIH>();
    m_mouseClickUIH = std::make_shared<MouseClickUIH>();
    connect(m_mouseMoveUIH.get(), &UIH::userEvent, this, &ProfileComparisonWidget::handleMoveUIH);
    connect(m_mouseClickUIH.get(), &UIH::userEvent, this, &ProfileComparisonWidget::handleClickUIH);

    // Stretch factors go by child index, so both children have to be added first. With 0 and 10,
    // extra width goes to the plots and the panel keeps its size.
    setStretchFactor(0, 0);
    setStretchFactor(1, 10);
    if (m_merge) connect(m_merge.get(), &Program_Merge::ipc_line, this, &ProfileComparisonWidget::ipc_line);
    // Has to come last: it ends in reload, which uses the edits and combos of the panel, the plots
    // and both mouse handlers. While there is no line yet, that first reload stops after clearing
    // the plots.
    reload_model_list();
}

ProfileComparisonWidget::~ProfileComparisonWidget() = default;

QWidget* ProfileComparisonWidget::createPanel()
{
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    BoxLayoutWidget* form = panel->addVBoxLayoutWidget(0, 3, 3);
    m_radioDepth = form->addRadioButton(QStringLiteral("Depth profiles"), 0, this, SLOT(reload()));
    m_radioElevation = form->addRadioButton(QStringLiteral("Elevation profiles"), 0, this, SLOT(reload()));
    form->addStretch(10);
    m_radioDepth->setChecked(true);
    panel->addSpacing(10);

    GridLayoutWidget* grid = panel->addGridLayoutWidget(0);
    m_editPointsX = grid->addLabeledLineEdit(QStringLiteral("Interpolation points: X"), QStringLiteral("300"), 0, this,
                                             SLOT(reload()));
    m_editPointsZ = grid->addLabeledLineEdit(QStringLiteral("Interpolation points: Z"), QStringLiteral("150"), 1, this,
                                             SLOT(reload()));
    m_editMaxDepth = grid->addLabeledLineEdit(QStringLiteral("Maximum depth (ft/m)"), QStringLiteral("2000"), 2, this,
                                              SLOT(reload()));
    m_editMaxElevation = grid->addLabeledLineEdit(QStringLiteral("Maximum elevation (ft/m)"), QStringLiteral("3100"),
                                                  3, this, SLOT(reload()));
    m_editMinElevation = grid->addLabeledLineEdit(QStringLiteral("Minimum elevation (ft/m)"), QStringLiteral("500"),
                                                  4, this, SLOT(reload()));
    grid->addLabel(QStringLiteral(), 5, 1);
    grid->addPushButton(QStringLiteral("Reload list of open models"), 5, 1, this, SLOT(reload_model_list()));
    m_comboModel1 = grid->addLabeledComboStringList(QStringLiteral("Model #1"), 6, this, SLOT(reload()));
    m_comboModel2 = grid->addLabeledComboStringList(QStringLiteral("Model #2"), 7, this, SLOT(reload()));

    if (m_merge) {
        auto bounds = std::make_shared<Bounds>();
        Table::column_update_bounds(m_merge->shot_table(), bounds, "Elevation");
        Table::column_update_bounds(m_merge->station_table(), bounds, "Elevation");
        // The test keeps the cast to int64_t in range and leaves the preset texts alone when the
        // tables give no usable elevation. Adding 1 before truncation puts the top above the
        // highest elevation even when that is a whole number: 2874.6 and 2874 both give 2875, with
        // a minimum of 875.
        if (bounds->valid && std::isfinite(bounds->max) && std::fabs(bounds->max) < 1e15) {
            const auto top = static_cast<int64_t>(std::trunc(bounds->max + 1.0));
            m_editMaxElevation->setText(QString::number(top));
            m_editMinElevation->setText(QString::number(top - 2000));
        }
    }
    applyEnabledStates();

    panel->addSpacing(10);
    auto* tabs = new QTabWidget;
    auto* times = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    // Qt makes radio buttons exclusive among siblings, so each pair gets its own box. In a common
    // box, choosing when to compute would uncheck what to show.
    BoxLayoutWidget* when = times->addVBoxLayoutWidget(0, 3, 3);
    m_radioClick = when->addRadioButton(QStringLiteral("Compute times on mouse click"));
    m_radioMove = when->addRadioButton(QStringLiteral("Compute times on mouse move"));
    m_radioMove->setChecked(true);
    times->addSpacing(20);
    BoxLayoutWidget* what = times->addVBoxLayoutWidget(0, 3, 3);
    m_radioTotal = what->addRadioButton(QStringLiteral("Show total travel times"), 0, this, SLOT(travel_time()));
    m_radioDifference =
        what->addRadioButton(QStringLiteral("Show travel time differences"), 0, this, SLOT(travel_time()));
    m_radioTotal->setChecked(true);
    times->addStretch(10);
    tabs->addTab(times, QStringLiteral("Travel time"));
    m_lineSegmentWidget = new LineSegmentWidget(m_merge);
    tabs->addTab(m_lineSegmentWidget, QStringLiteral("Line"));
    panel->addWidget(tabs, 0);
    Tools_Qt::adjustFontSize(panel, -1, true);

    panel->addSpacing(20);
    m_mapWidget = ProfileLineMap::create(m_merge, m_lineCollection, m_lineUIH);
    panel->addWidget(m_mapWidget, 10);
    return panel;
}

bool ProfileComparisonWidget::elevationForm() const { return m_radioElevation->isChecked(); }

// Only one set of limits applies to each form, so the other is disabled. Disabled fields keep
// their text, and reload still reads them.
void ProfileComparisonWidget::applyEnabledStates()
{
    const bool depth = m_radioDepth->isChecked();
    m_editMaxElevation->setEnabled(!depth);
    m_editMinElevation->setEnabled(!depth);
    m_editMaxDepth->setEnabled(depth);
}

// Both combos get their strings in the order of m_modelList, because fill and the titles use the
// combo index directly as an index into it. Sorting or filtering the strings alone would load the
// wrong model.
void ProfileComparisonWidget::reload_model_list()
{
    m_modelList = m_merge ? m_merge->models_open() : std::vector<std::pair<std::string, std::string>>();
    m_modelNames.clear();
    for (const auto& entry : m_modelList) m_modelNames.push_back(entry.first + "  -  " + entry.second);
    m_comboModel1->setStrings(Tools_Qt::toStringList(m_modelNames));
    m_comboModel2->setStrings(Tools_Qt::toStringList(m_modelNames));
    reload();
}

void ProfileComparisonWidget::fill(Section& section, int index)
{
    // A combo without a selection has index -1 in Qt. The section then keeps its null model and
    // cleared flags from reset, so it counts as having no data.
    if (!m_merge || index < 0 || index >= static_cast<int>(m_modelList.size())) return;
    const std::string& kind = m_modelList[static_cast<size_t>(index)].first;
    const std::string& name = m_modelList[static_cast<size_t>(index)].second;
    if (kind == "AANS")
        section.model = m_merge->aans_get(name, false);
    else if (kind == "VNS")
        section.model = m_merge->vns_get(name, false);
    else if (kind == "DelayTime")
        section.model = m_merge->delayTime_get(name, false);
    if (!section.model) return;
    // The two forms fill different members. The depth call gets neither cells nor elevation, so in
    // depth form the cells flags all stay false and must not be used as a mask. The first
    // elevation level lies at m_maxElevation and the levels run downwards.
    if (elevationForm())
        section.model->vertical_cross_section_elevation(0, m_line->x1, m_line->y1, m_line->x2, m_line->y2,
                                                        m_maxElevation, m_minElevation, section.values, section.cells,
                                                        section.surface, section.columns, section.elevation);
    else
        section.model->vertical_cross_section_depth(0, m_line->x1, m_line->y1, m_line->x2, m_line->y2, m_dz,
                                                    section.values, section.surface, section.columns);
}

void ProfileComparisonWidget::reload()
{
    // Everything is cleared before the early returns below, so a missing line or model list leaves
    // empty plots that don't react to the mouse.
    for (int row = 0; row < 4; ++row) {
        m_plots->clearRenderables(row);
        m_plots->clearOverlays(row);
        m_plots->clearUIH(row);
    }
    applyEnabledStates();
    m_nx = Tools_Qt::readIntClamped(m_editPointsX, 200, 20, 2000);
    m_nz = Tools_Qt::readIntClamped(m_editPointsZ, 100, 20, 2000);
    m_maxDepth = Tools_Qt::readDoubleClamped(m_editMaxDepth, 2000, 10, 20000);
    m_maxElevation = Tools_Qt::readDoubleClamped(m_editMaxElevation, 3100, -1000, 30000);
    m_minElevation = Tools_Qt::readDoubleClamped(m_editMinElevation, 500, -10000, 30000);
    const bool elevation = elevationForm();
    // Elevation levels include both limits, so 150 levels from 3100 to 500 have 149 steps of about
    // 17.45. Depth levels start at 0 and stop one step short of the maximum: 2000 / 150 gives
    // 13.33, and the last level starts at 1986.67. The lower limit of 20 points keeps both
    // divisors above zero. This has to be set before fill, which passes m_dz on.
    m_dz = elevation ? (m_maxElevation - m_minElevation) / (m_nz - 1) : m_maxDepth / m_nz;

    // All three sections are reset together so they have the same size, which lets the loops below
    // use one pair of indices for all of them.
    m_model1.reset(m_nx, m_nz);
    m_model2.reset(m_nx, m_nz);
    m_difference.reset(m_nx, m_nz);
    if (!m_line) {
        m_plots->unzoom();
        return;
    }
    if (m_modelList.empty()) {
        AskUser::instance().critical(this, QString(), QStringLiteral("No models currently open"));
        return;
    }
    fill(m_model1, m_comboModel1->currentIndex());
    fill(m_model2, m_comboModel2->currentIndex());

    m_difference.surface = m_model2.surface->clone();
    for (int32_t i = 0; i < m_nx; ++i) {
        // A column counts only where both models cover it; elsewhere the flag stays false and the
        // difference isn't computed. Values of 2500 and 2300 give 200, so positive means that
        // model #1 has the higher value.
        if (!m_model1.columns->get(i) || !m_model2.columns->get(i)) continue;
        m_difference.columns->set(i, true);
        for (int32_t j = 0; j < m_nz; ++j) {
            m_difference.values->set(i, j, m_model1.values->get(i, j) - m_model2.values->get(i, j));
            m_difference.cells->set(i, j, m_model1.cells->get(i, j) && m_model2.cells->get(i, j));
        }
    }
    // Column i is drawn at i * m_dx, with the first at 0. A line of length 6000 with 300 points
    // gives steps of 20. travel_time uses the same step, so its curves line up with the sections.
    m_dx = m_line->length / m_nx;

    const auto title = [this](int index) {
        if (index < 0 || index >= static_cast<int>(m_modelList.size())) return QString(" ---- ");
        const auto& entry = m_modelList[static_cast<size_t>(index)];
        return QString::fromStdString(entry.first + " ---- " + entry.second);
    };
    drawSection(kRowModel1, m_model1, title(m_comboModel1->currentIndex()), false);
    drawSection(kRowModel2, m_model2, title(m_comboModel2->currentIndex()), false);
    drawSection(kRowDifference, m_difference, QStringLiteral("Model #1 minus Model #2"), true);
    for (int row = 0; row <= kRowDifference; ++row) {
        m_plots->m_rows[static_cast<size_t>(row)]->m_vAxis->m_title =
            elevation ? QStringLiteral("Elevation") : QStringLiteral("Depth");
        m_plots->setScaleMethod(row, elevation ? 1 : 2);
    }
    m_plots->unzoom();
    // The handlers go on all four rows, but travel_time removes them from the times row at once.
    // That matters, because WorldY there is a time and would be taken for a depth or elevation.
    for (int row = 0; row < 4; ++row) {
        Painter_Widget* plot = m_plots->m_rows[static_cast<size_t>(row)]->m_plot;
        plot->addUIH(m_mouseClickUIH);
        plot->addUIH(m_mouseMoveUIH);
    }
    travel_time();
}

void ProfileComparisonWidget::drawSection(int row, const Section& section, const QString& title, bool symmetric)
{
    label_setText_blue(m_plots->label(row), title);
    if (!section.values) return;
    const bool elevation = elevationForm();
    // Elevation decreases with the level index, hence the origin at the top and the negative step.
    // Depth increases from 0.
    auto renderable = elevation
                          ? std::make_shared<PR_Array2D>(section.values, 0.0, m_maxElevation, m_dx, -m_dz)
                          : std::make_shared<PR_Array2D>(section.values, 0.0, 0.0, m_dx, m_dz);
    // PR_Array2D copies float and double grids alike; ours are float.
    renderable->m_symmetric = symmetric;
    // In elevation form each cell has its own flag, since the levels are horizontal and a column
    // may be covered only in part. Depth form has only one flag per column, so the whole column is
    // shown or hidden.
    if (elevation)
        renderable->m_cellMask = reversedLevels(section.cells);
    else
        renderable->m_rowMask = section.columns->clone();
    m_plots->addRenderable(row, renderable, 1000);
}

// Sums vertical travel time through levels 0 to jmax, both included, for each column covered by
// both models. Results are appended and the three vectors stay parallel, so the caller has to pass
// them empty. columns holds the original index, because skipped columns leave gaps.
void ProfileComparisonWidget::column_times(const Section& a, const Section& b, int32_t nx, int32_t jmax, double dz,
                                           bool elevationForm, std::vector<int32_t>& columns, std::vector<double>& t1,
                                           std::vector<double>& t2)
{
    if (!a.values || !b.values || !a.columns || !b.columns) return;
    const int32_t n = std::min({nx, a.values->length1, b.values->length1});
    const int32_t levels = std::min({jmax + 1, a.values->length2, b.values->length2});
    // Thickness over velocity gives seconds when velocity is per second, and the factor 1000 turns
    // them into milliseconds. A step of 10 at velocity 2000 adds 5.
    const double scale = dz * 1000.0;
    for (int32_t i = 0; i < n; ++i) {
        if (!a.columns->get(i) || !b.columns->get(i)) continue;
        const float* va = a.values->m_data[i];
        const float* vb = b.values->m_data[i];
        double s1 = 0.0;
        double s2 = 0.0;
        if (elevationForm) {
            for (int32_t j = 0; j < levels; ++j) {
                // A level counts only if both models have it, so both sums cover the same
                // thickness and their difference reflects velocity alone. A column where every
                // level is skipped is still reported, with two zeros.
                if (!a.cells->get(i, j) || !b.cells->get(i, j)) continue;
                s1 += scale / va[j];
                s2 += scale / vb[j];
            }
        } else {
            for (int32_t j = 0; j < levels; ++j) {
                s1 += scale / va[j];
                s2 += scale / vb[j];
            }
        }
        columns.push_back(i);
        t1.push_back(s1);
        t2.push_back(s2);
    }
}

// Redraws only the times row from sections that are already loaded, without fetching the models
// again, which keeps it usable on every mouse move. The option buttons can also call it before a
// line exists; the null models then end it after the row is cleared.
void ProfileComparisonWidget::travel_time()
{
    m_plots->clearRenderables(kRowTimes);
    m_plots->clearOverlays(kRowTimes);
    m_plots->clearUIH(kRowTimes);
    if (!m_model1.model || !m_model2.model) return;
    const bool elevation = elevationForm();
    const double k = elevation ? (m_maxElevation - m_pickedElevation) / m_dz : m_pickedDepth / m_dz;
    int32_t jmax = 0;
    // Turns the pick into a level index. With the default limits, elevation 2000 gives 1100 /
    // 17.45 = 63.04, so jmax is 63; depth 500 gives 37.5, so 37. The limit is checked in double
    // before the cast, so a pick far below the grid can't overflow int32_t, and one above the top
    // gives level 0.
    if (k > 0) jmax = k >= static_cast<double>(m_nz - 1) ? m_nz - 1 : static_cast<int32_t>(k);

    auto line1 = timeLine(QColor(0, 0, 255));
    auto line2 = timeLine(QColor(255, 0, 0));
    auto difference = timeLine(QColor(0, 0, 0));
    std::vector<int32_t> columns;
    std::vector<double> t1, t2;
    column_times(m_model1, m_model2, m_nx, jmax, m_dz, elevation, columns, t1, t2);
    for (size_t c = 0; c < columns.size(); ++c) {
        const double x = columns[c] * m_dx;
        line1->addPoint(x, t1[c]);
        line2->addPoint(x, t2[c]);
        // The sign is opposite to that of the velocity difference row: for a step of 10,
        // velocities of 2000 and 2500 give times of 5 and 4, so +1 here but -500 there.
        difference->addPoint(x, t1[c] - t2[c]);
    }
    const QString picked = elevation ? QStringLiteral("elevation ") + QString::asprintf("%f", m_pickedElevation)
                                     : QStringLiteral("depth ") + QString::asprintf("%f", m_pickedDepth);
    if (m_radioDifference->isChecked()) {
        label_setText_blue(m_plots->label(kRowTimes), QStringLiteral("Vertical travel time difference to ") + picked);
        m_plots->addRenderable(kRowTimes, difference, 1000);
    } else {
        label_setText_blue(m_plots->label(kRowTimes), QStringLiteral("Vertical travel times to ") + picked);
        m_plots->addRenderable(kRowTimes, line1, 1000);
        m_plots->addRenderable(kRowTimes, line2, 1000);
        auto legend = std::make_shared<PR_Legend>();
        // Names and colours have to stay in the order of line1 and line2: blue for model #1, red
        // for model #2.
        legend->m_names = {m_comboModel1->currentText(), m_comboModel2->currentText()};
        legend->m_colors = {QColor(0, 0, 255), QColor(255, 0, 0)};
        legend->m_widths = {2.0f, 2.0f};
        m_plots->addRenderable(kRowTimes, legend, 1000);
    }
    m_plots->addOverlay(kRowTimes, std::make_shared<PR_AxisLines>(true, false), 111);
    m_plots->setScaleMethod(kRowTimes, 1);
    m_plots->m_rows[kRowTimes]->m_vAxis->m_title = QStringLiteral("Time");
    m_plots->unzoom();
}

// Passes the drag on but doesn't change m_line or the plots; that happens only when a line comes
// in through ipc_line.
void ProfileComparisonWidget::handleLineUIH(UIH* /*sender*/) { ProfileLineMap::sendFinishedDrag(m_merge, *m_lineUIH); }

void ProfileComparisonWidget::handleMoveUIH(UIH* /*sender*/)
{
    // The move handler stays attached in both modes, so the mode is checked here. The pick goes to
    // the member of the current form, and the pick of the other form is still there after
    // switching back.
    if (!m_radioMove->isChecked()) return;
    (elevationForm() ? m_pickedElevation : m_pickedDepth) = m_mouseMoveUIH->WorldY;
    travel_time();
}

void ProfileComparisonWidget::handleClickUIH(UIH* /*sender*/)
{
    // Counterpart of the check in handleMoveUIH: since one button of the pair is checked, only one
    // of the two handlers changes the pick.
    if (!m_radioClick->isChecked()) return;
    (elevationForm() ? m_pickedElevation : m_pickedDepth) = m_mouseClickUIH->WorldY;
    travel_time();
}

// The line has to be stored before reload, which samples the models between its end points and
// takes m_dx from its length.
void ProfileComparisonWidget::ipc_line(double x1, double y1, double x2, double y2)
{
    m_line = ProfileLineMap::take(x1, y1, x2, y2, *m_lineCollection, m_mapWidget);
    reload();
}

}  // namespace Tarnwick
