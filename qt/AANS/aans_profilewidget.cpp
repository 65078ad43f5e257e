/*
 * Draws vertical sections of a model along a map line in three stacked plots and, on a second tab,
 * cross-plots the attributes of rays shot from the start of that line. Most controls lead to
 * reload(), which marks the profile invalid, rebuilds it through buildProfile() and then either
 * redraws the sections or hands over to reload_ray_details(). Both tabs share m_line, m_profile
 * and m_rayShooter, and the shooter has to be prepared from the profile before a ray is shot. The
 * per-plot vectors run in parallel, so one index picks the plot, its attribute combo, its check
 * boxes and its mouse handlers.
 */
#include "qt/AANS/aans_profilewidget.h"

#include "data/AANS/aans_column.h"
#include "data/AANS/aans_model.h"
#include "data/AANS/aans_profile.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/line.h"
#include "data/Shared/table.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_aans_profile.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_curves.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Refraction/refractionmapwidget.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/linesegmentwidget.h"
#include "qt/Shared/tools_qt.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <iostream>

namespace Tarnwick {

namespace {

// These names are the columns of the ray table and the entries of the three axis combos.
// reload_ray_details() looks them up by the same spelling, so a rename has to be made there too.
const char* const kRayColumns[] = {"Theta", "MinimumElevation", "MaximumVelocity", "Offset", "Time", "MaximumDepth"};

// Attributes whose values span decades.
bool logScaleAttribute(const std::string& name)
{
    // Names are compared exactly. drawSection() ignores the "Log scale" box for an attribute not
    // listed here.
    static const char* const kNames[] = {"Count", "Weight", "WeightH", "ChangeH", "WeightV", "ChangeV"};
    return std::any_of(std::begin(kNames), std::end(kNames), [&name](const char* n) { return name == n; });
}

constexpr double kRadiansPerDegree = 3.1415926 / 180.0;
// Degrees, where 90 is horizontal and 180 straight down, so the fan leaves out rays that are
// nearly level or nearly vertical. The last angle is exclusive: at an increment of 0.25 the fan
// has (178 - 95) / 0.25 = 332 rays, the last at 177.75.
constexpr double kFirstAngle = 95.0;
constexpr double kLastAngle = 178.0;

}  // namespace

AANS_ProfileWidget::AANS_ProfileWidget(const std::shared_ptr<Program_Merge>& merge, const std::string& modelName)
    : TomoProfileWidget(merge, nullptr), m_modelName(modelName)
{
    setObjectName(QStringLiteral("AANS_ProfileWidget"));
    if (m_merge) m_model = m_merge->aans_get(modelName, false);
    m_modelBase = m_model;
    // Stays null when there is no model; the methods that use the profile test for that or rely on
    // cursorReady().
    if (m_model) m_profile = m_model->profile_new(1);
    m_rayShooter = std::make_shared<AANS_Profile_RayShooter>();

    // ---- left pane ----
    auto* left = new BoxLayoutWidget(new QVBoxLayout(), 3, 3);
    BoxLayoutWidget* top = left->addHBoxLayoutWidget(0, 3, 3);
    top->addPushButton(QStringLiteral("Refresh all data"), 0, this, SLOT(reload()));
    m_chkCursor = top->addCheckBox(QStringLiteral("Cursor text"), 0);
    m_chkCursor->setChecked(true);
    m_chkIntermediateDatum = top->addCheckBox(QStringLiteral("Intermediate datum"), 0, this, SLOT(reload()));
    top->addStretch(10);
    left->addSpacing(30);

    auto* tabs = new QTabWidget();
    auto* options = new BoxLayoutWidget(new QVBoxLayout(), 3, 3);
    m_chkGridLines = options->addCheckBox(QStringLiteral("Grid lines"), 0, this, SLOT(reload()));
    m_chkDrawLocations = options->addCheckBox(QStringLiteral("Draw locations"), 0, this, SLOT(reload()));
    m_chkDrawAboveSurface = options->addCheckBox(QStringLiteral("Draw above surface"), 0, this, SLOT(reload()));
    m_chkFixedAxis = options->addCheckBox(QStringLiteral("Fixed axis scaling"), 0, this, SLOT(reload()));
    options->addStretch(30);
    tabs->addTab(options, QStringLiteral("Options"));
    m_lineSegment = new LineSegmentWidget(m_merge);
    tabs->addTab(m_lineSegment, QStringLiteral("Line coords"));
    tabs->addTab(makeDelayTimeTab(), QStringLiteral("Delay time"));
    auto* rays = new BoxLayoutWidget(new QVBoxLayout(), 3, 3);
    GridLayoutWidget* rayGrid = rays->addGridLayoutWidget(0, 3, 3);
    m_leRayIncrement = rayGrid->addLabeledLineEdit(QStringLiteral("Ray increment (degrees)"), QStringLiteral("0.25"), 0,
                                                   this, SLOT(reload()));
    m_leLineWidth =
        rayGrid->addLabeledLineEdit(QStringLiteral("Display line width"), QStringLiteral("1.0"), 1, this, SLOT(reload()));
    m_leTimeStep =
        rayGrid->addLabeledLineEdit(QStringLiteral("Time step (ms)"), QStringLiteral("1.0"), 2, this, SLOT(reload()));
    rays->addStretch(10);
    Tools_Qt::adjustFontSize(rays, -1, true);
    tabs->addTab(rays, QStringLiteral("Ray shooting"));
    left->addWidget(tabs, 0);
    left->addSpacing(40);
    left->addWidget(makeMap(), 10);

    // ---- right pane ----
    m_rightTabs = new QTabWidget();
    auto* sections = new QSplitter(Qt::Vertical);
    QStringList attributes;
    if (m_model) attributes = Tools_Qt::toStringList(m_model->threeD_names());
    // These two are computed along the profile and are offered even without a model. Duplicates
    // are removed in case the model has arrays of the same names.
    attributes << QStringLiteral("Time") << QStringLiteral("VelocityIncrease");
    attributes.removeDuplicates();
    // The third pane starts on "Time", the others without a named choice. Each pass appends one
    // entry to each vector, which keeps them in step with the plot index.
    for (int i = 0; i < 3; ++i) {
        BoxLayoutWidget* row = nullptr;
        BoxLayoutWidget* panel = sectionPane(attributes, i == 2 ? QStringLiteral("Time") : QString(), row);
        m_logScale.push_back(row->addCheckBox(QStringLiteral("Log scale"), 0, this, SLOT(reload())));
        m_shootRays.push_back(row->addCheckBox(QStringLiteral("Shoot rays"), 0, this, SLOT(reload())));
        row->addStretch(10);
        Painter_CompositeWidget* plot = makeSectionPlot(i);
        plot->m_colorBarRight = true;
        panel->addWidget(plot, 10);
        sections->addWidget(panel);
        // One click handler per plot, kept for the life of the widget and added to its plot again
        // at the end of each full reload(). handleUIH_MouseClick() finds the plot by comparing
        // these pointers.
        auto click = std::make_shared<MouseClickUIH>();
        connect(click.get(), &UIH::userEvent, this, &AANS_ProfileWidget::handleUIH_MouseClick);
        m_mouseClicks.push_back(click);
    }
    sections->setStretchFactor(0, 10);
    sections->setStretchFactor(1, 6);
    sections->setStretchFactor(2, 6);
    // One counter per plot, matching the three passes above; drawSection() writes to it by index.
    m_raysDrawn.assign(3, 0);
    m_rightTabs->addTab(sections, QStringLiteral("Profiles"));

    m_rayTable = std::make_shared<Table>("Ray", 0);
    for (const char* column : kRayColumns) m_rayTable->column_add(column, ColumnType::Double);
    auto* details = new BoxLayoutWidget(new QVBoxLayout(), 3, 3);
    BoxLayoutWidget* axes = details->addHBoxLayoutWidget(0, 3, 3);
    const QStringList rayColumns = Tools_Qt::toStringList(m_rayTable->column_names());
    // The entries are filled in before the initial one is selected, as the selection has to find
    // its text among them.
    const auto axisCombo = [&](const QString& label, const QString& initial) {
        axes->addLabel(label, 0, Qt::AlignCenter);
        ComboStringList* combo = axes->addComboStringList(0, this, SLOT(reload_ray_details()));
        combo->setStrings(rayColumns);
        combo->setMinimumWidth(120);
        combo->selectText(initial);
        return combo;
    };
    m_comboRayX = axisCombo(QStringLiteral("X axis"), QStringLiteral("Offset"));
    axes->addSpacing(40);
    m_comboRayY = axisCombo(QStringLiteral("Y axis"), QStringLiteral("Time"));
    axes->addSpacing(40);
    m_comboRayColor = axisCombo(QStringLiteral("Color axis"), QStringLiteral("MaximumVelocity"));
    axes->addStretch(10);
    m_rayPlot = new Painter_CompositeWidget(nullptr, false, true, 10100, 4);
    details->addWidget(m_rayPlot, 10);
    m_rightTabs->addTab(details, QStringLiteral("Ray shooting details"));

    addWidget(left);
    addWidget(m_rightTabs);
    setStretchFactor(0, 0);
    setStretchFactor(1, 10);

    // Connected only after both tabs are in, because QTabWidget already emits currentChanged when
    // its first tab is added.
    connect(m_rightTabs, &QTabWidget::currentChanged, this, &AANS_ProfileWidget::handleTabWidget);
    connectShared();
    // Until this point reload() and reload_ray_details() return at once, so signals fired while
    // the controls are being built cannot reach widgets that do not exist yet.
    m_constructing = false;
}

AANS_ProfileWidget::~AANS_ProfileWidget() = default;

// ---- slots ------------------------------------------------------------------------------------

void AANS_ProfileWidget::handleTabWidget(int) { reload(); }

void AANS_ProfileWidget::handleLineSegmentChanged(double x1, double y1, double x2, double y2)
{
    // A new Line is made for each change; its end points are also what buildProfile() compares
    // with the last line that failed.
    m_line = std::make_shared<Line>(x1, y1, x2, y2);
    reload();
}

void AANS_ProfileWidget::handleUIH_MouseClick(UIH* sender)
{
    auto* click = qobject_cast<MouseClickUIH*>(sender);
    if (!m_line || !click) return;
    // The last mouse position over the same plot.
    double d = click->WorldX;
    // The click's own position is the fallback; the loop replaces it with the position held by the
    // mouse-move handler at the same index. The loop is bounded by both vectors, so a click
    // handler without a partner keeps the fallback.
    double z = click->WorldY;
    for (size_t i = 0; i < m_mouseClicks.size() && i < m_mouseMoves.size(); ++i)
        if (m_mouseClicks[i].get() == click) {
            d = m_mouseMoves[i]->WorldX;
            z = m_mouseMoves[i]->WorldY;
        }
    // The horizontal axis is distance along the profile, so the line turns this value into the map
    // position sent with the message.
    const double c = click->WorldX;
    Q_EMIT Messenger::instance().ipc_mouseClick_profile(m_line->x_at(c), m_line->y_at(c), d, z);
}

void AANS_ProfileWidget::reloadCombo()
{
    std::vector<std::string> names;
    if (m_model) names = m_model->threeD_names();
    names.push_back("Time");
    names.push_back("VelocityIncrease");
    // The arrays of the first column are offered only when the line fits the model and at least
    // one column is in use; otherwise column(0) would have nothing to describe.
    if (m_profile && !m_profile->ColumnList.empty() && m_profile->lineFits() && m_profile->NumColumnsUsed > 0)
        for (const auto& kv : m_profile->column(0).m_arrays) names.push_back(kv.first);
    QStringList list = Tools_Qt::toStringList(names);
    // The same name can come from the model, from the two fixed entries and from the column, and
    // should be listed once.
    list.removeDuplicates();
    for (ComboStringList* combo : m_attributes) combo->setStrings(list);
}

// ---- reading the ray edits ---------------------------------------------------------------------

double AANS_ProfileWidget::readTimeStep() { return Tools_Qt::readDoubleClamped(m_leTimeStep, 1.0, 0.1, 5.0); }

// The lower limit matters to the loops over the angles: an increment of zero would never reach the
// last angle. At 0.01 a fan already has about 8300 rays.
double AANS_ProfileWidget::readIncrement() { return Tools_Qt::readDoubleClamped(m_leRayIncrement, 1.0, 0.01, 5.0); }

// ---- profile ----------------------------------------------------------------------------------

bool AANS_ProfileWidget::buildProfile()
{
    if (!m_model || !m_profile || !m_line) return false;
    const double line[4] = {m_line->x1, m_line->y1, m_line->x2, m_line->y2};
    // A line that did not fit is not built again until one of its ends moves. The exact comparison
    // of doubles works because the stored values are plain copies of the same numbers.
    if (m_hasFailedLine && std::equal(std::begin(line), std::end(line), std::begin(m_failedLine))) return false;
    m_model->profile_build(m_profile, line[0], line[1], line[2], line[3], true);
    if (!m_profile->lineFits()) {
        // Reported by the profile; not again for this line.
        m_hasFailedLine = true;
        std::copy(std::begin(line), std::end(line), std::begin(m_failedLine));
        // Keeps cursorReady() false, so the cursor text does not read a profile that does not fit
        // its line.
        m_profile->m_valid = false;
        return false;
    }
    // The shooter works on the profile just built, so it is prepared again after each successful
    // build and not after a failed one.
    m_rayShooter->prepare(m_profile, 0.0);
    return true;
}

void AANS_ProfileWidget::reload()
{
    if (m_constructing) return;
    // Invalidated before anything else, so that an early return below leaves no old profile for
    // the cursor to read.
    if (m_profile) m_profile->m_valid = false;
    for (Painter_CompositeWidget* plot : m_plots) resetSectionPlot(plot);
    std::fill(m_raysDrawn.begin(), m_raysDrawn.end(), 0);
    // Without a line the plots are still refreshed, which shows them empty.
    if (!m_line) {
        for (Painter_CompositeWidget* plot : m_plots) plot->mooz();
        return;
    }
    clearDelayTime();
    // Dropped here so that drawSection() does not add the datum of an earlier line when the option
    // is off or the column is missing.
    m_datumCurve.reset();
    const bool built = buildProfile();

    // Index 1 is the ray details tab, by the order of addTab() in the constructor. The sections
    // are left reset and are drawn when their tab is chosen, since a tab change calls reload()
    // again.
    if (m_rightTabs->currentIndex() == 1) {
        reload_ray_details();
        return;
    }

    if (m_chkIntermediateDatum->isChecked() && m_model && m_model->table_shot() &&
        m_model->table_shot()->column_exists("Datum_Intermediate")) {
        const int32_t samples = 200;
        // Sets the line that profile_column() then samples, so it has to come first. The spacing
        // it returns places the datum samples along the distance axis.
        const double spacing = m_model->profile_setLine(m_line->x1, m_line->y1, m_line->x2, m_line->y2, samples);
        if (const std::shared_ptr<Array_Double_1D> datum = m_model->profile_column("Datum_Intermediate", true)) {
            m_datumCurve = std::make_shared<PR_SimpleCurve>(datum);
            m_datumCurve->m_inBase = false;
            m_datumCurve->m_inOverlay = true;
            m_datumCurve->m_lineWidth = 3.0f;
            m_datumCurve->m_dx = spacing;
        }
    }

    // A section needs at least three valid columns; with fewer the plots are refreshed empty and
    // profileChanged() is not emitted.
    if (!built || m_profile->m_validColumns < 3) {
        for (Painter_CompositeWidget* plot : m_plots) plot->mooz();
        return;
    }

    buildDelayTimeOverlay(4);

    // The smaller of the two counts bounds the loop, so no index goes past the end of ColumnList
    // and no unused column is touched.
    const int32_t used = std::min<int32_t>(m_profile->NumColumnsUsed, static_cast<int32_t>(m_profile->ColumnList.size()));
    for (int32_t i = 0; i < used; ++i) m_profile->column(i).velocityIncrease_update();
    // The shot sits at the elevation of the first column, the start of the line. The same value
    // goes to setShot() and to the ray fan, so times and rays share one source point.
    const double shotElevation = m_profile->m_valid && used > 0 ? m_profile->column(0).Elevation : 0.0;
    // The "Time" attribute: first arrivals from a shot at the line's start.
    if (m_profile->m_valid) m_profile->setShot(shotElevation);

    // Needs the built profile for the names in its first column, and has to precede drawSection(),
    // which reads the current text of the combos.
    reloadCombo();
    for (size_t i = 0; i < m_plots.size(); ++i) {
        drawSection(i, shotElevation);
        m_plots[i]->setHorizontalAxisTitle(QStringLiteral("Distance along profile"));
        m_plots[i]->mooz();
        attachMouse(i);
        m_plots[i]->addUIH(m_mouseClicks[i]);
    }
    // Emitted only after a complete redraw; none of the early returns above gets here.
    Q_EMIT profileChanged();
}

void AANS_ProfileWidget::drawSection(size_t panel, double shotElevation)
{
    Painter_CompositeWidget* plot = m_plots[panel];
    const std::string attribute = m_attributes[panel]->currentText().toStdString();
    auto section = std::make_shared<PR_AANS_Profile>();
    section->m_profile = m_profile;
    section->m_property = attribute;
    // Both the box and the attribute have to allow it, so a box left checked has no effect after
    // switching to an attribute such as "Time".
    section->m_logScale = m_logScale[panel]->isChecked() && logScaleAttribute(attribute);
    section->m_drawLocations = m_chkDrawLocations->isChecked();
    section->m_drawAboveSurface = m_chkDrawAboveSurface->isChecked();
    plot->addRenderable(section, 0);
    if (m_chkFixedAxis->isChecked()) plot->setScaleMethod_0();
    else plot->setScaleMethod_1();
    addCurrentCurves(plot);
    addInteractiveCurves(plot);
    if (m_datumCurve) plot->addOverlay(m_datumCurve, 0);
    if (m_chkGridLines->isChecked()) plot->addOverlay(std::make_shared<PR_AxisLines>(true, false), 1000);

    // The shooter is ready only after a build, so the box alone does not start a fan.
    if (m_shootRays[panel]->isChecked() && m_rayShooter->m_ready) {
        const double dt = readTimeStep();
        const double increment = readIncrement();
        const double width = Tools_Qt::readDoubleClamped(m_leLineWidth, 1.0, 0.0, 5.0);
        const double length = m_line->length;
        m_rayShooter->setShotZ(shotElevation);
        int drawn = 0;
        for (double a = kFirstAngle; a < kLastAngle; a += increment) {
            // The shooter takes radians and seconds: 95 degrees becomes about 1.658 and a step of
            // 1 ms becomes 0.001.
            m_rayShooter->shootRay(shotElevation, a * kRadiansPerDegree, dt * 0.001, false);
            // Keeps only rays that return to the surface within the line: those that do not
            // emerge, that hit the bottom of the model or that come up beyond the line's end are
            // not drawn.
            if (!m_rayShooter->m_emerged || m_rayShooter->m_hitBottom || m_rayShooter->m_emergenceX > length) continue;
            auto ray = std::make_shared<PR_Points>();
            // The path is copied into an object of its own because the one shooter is used again
            // for the next angle.
            for (const auto& [x, z] : m_rayShooter->m_rayPath) ray->addPoint(x, z);
            ray->m_symbols = false;
            ray->m_connect = true;
            ray->m_pen = solidPen(QColor(0, 0, 0), width);
            plot->addRenderable(ray, 1000);
            ++drawn;
        }
        // Stays at the zero set by reload() when the box is off or the shooter is not ready.
        m_raysDrawn[panel] = drawn;
    }
    plot->setVerticalAxisTitle(QStringLiteral("Elevation"));
}

// Entered from reload() when its tab is shown and directly from the axis combos. It therefore
// builds the profile itself and does not count on reload() having run just before.
void AANS_ProfileWidget::reload_ray_details()
{
    if (m_constructing) return;
    m_rayPlot->m_plot->clearRenderables();
    m_rayPlot->clearRenderables();
    if (m_line) {
        m_rayPlot->m_showTopLabel = true;
        m_rayPlot->placeWidgets();
        const bool built = buildProfile();
        const double dt = readTimeStep();
        // The table object is kept and only emptied, so rays of an earlier line or increment do
        // not mix with the new ones.
        m_rayTable->set_row_count(0);
        for (const char* column : kRayColumns) m_rayTable->column_add(column, ColumnType::Double);
        const double increment = readIncrement();
        // Without a usable profile the table stays empty, and the plot then shows only its axis
        // lines.
        if (built && m_rayShooter->m_ready && m_profile->m_valid) {
            const double surface = m_profile->column(0).Elevation;
            m_rayShooter->setShotZ(surface);
            // The column positions are looked up once, ahead of the loop, and each ray's values
            // are then written by index.
            const int32_t theta = m_rayTable->column_index("Theta", -1);
            const int32_t depth = m_rayTable->column_index("MaximumDepth", -1);
            const int32_t lowest = m_rayTable->column_index("MinimumElevation", -1);
            const int32_t fastest = m_rayTable->column_index("MaximumVelocity", -1);
            const int32_t offset = m_rayTable->column_index("Offset", -1);
            const int32_t time = m_rayTable->column_index("Time", -1);
            for (double a = kFirstAngle; a < kLastAngle; a += increment) {
                m_rayShooter->shootRay(surface, a * kRadiansPerDegree, dt * 0.001, false);
                // This test is looser than the one in drawSection(): rays that hit the bottom or
                // emerge beyond the line's end are not filtered out here, so the table can hold
                // more rays than a section shows.
                if (!m_rayShooter->m_emerged) continue;
                const auto row = static_cast<uint64_t>(m_rayTable->addRow());
                // Stored in degrees, as the axis title for "Theta" describes it, although the
                // shooter was given radians.
                m_rayTable->putDouble(row, theta, a);
                m_rayTable->putDouble(row, depth, m_rayShooter->m_maxDepthBelowSurface);
                m_rayTable->putDouble(row, lowest, m_rayShooter->m_minElevation);
                m_rayTable->putDouble(row, fastest, m_rayShooter->m_maxVelocity);
                m_rayTable->putDouble(row, offset, m_rayShooter->m_emergenceX);
                // Seconds become milliseconds: a ray time of 0.85 is stored as 850.
                m_rayTable->putDouble(row, time, m_rayShooter->m_rayTime * 1000.0);
            }
        }
        // Fewer than four emerged rays are not cross-plotted.
        if (m_rayTable->row_count() >= 4) {
            const std::string x = m_comboRayX->currentText().toStdString();
            const std::string y = m_comboRayY->currentText().toStdString();
            const std::string colour = m_comboRayColor->currentText().toStdString();
            auto table = std::make_shared<PR_Table>(m_rayTable);
            table->m_xColumn = x;
            table->m_yColumn = y;
            table->m_colorColumn = colour;
            table->m_colorByColumn = true;
            table->m_symbolSize = 7;
            m_rayPlot->addRenderable(table, 1000);
            // The label is tested because it may be absent even though it was asked for above.
            if (m_rayPlot->m_topLabel)
                m_rayPlot->m_topLabel->setText(QStringLiteral("<font color=blue>Symbols colored by ") +
                                               QString::fromStdString(colour) + QStringLiteral("</font>"));
            m_rayPlot->setHorizontalAxisTitle(
                x == "Theta" ? QStringLiteral("Theta: 90 degrees is horizontal, 180 degrees is straight down")
                             : QString::fromStdString(x));
            m_rayPlot->setVerticalAxisTitle(QString::fromStdString(y));
            if (y == "Time" || y == "MaximumDepth") m_rayPlot->setScaleMethod_2();
            else m_rayPlot->setScaleMethod_1();
        }
        m_rayPlot->addOverlay(std::make_shared<PR_AxisLines>(true, true), 5000);
    }
    // Reached without a line too, so that the cleared plot replaces the old picture.
    m_rayPlot->mooz();
}

// Prints travel times for a line that keeps the start and direction of m_line while its length
// grows from 5000 to 5398 in steps of 2, at most 200 rows. Each step rebuilds the shared
// m_profile, so on return it holds the last length tried and not m_line; reload() builds it for
// m_line again.
void AANS_ProfileWidget::printDetails()
{
    if (!m_profile || !m_profile->m_valid || !m_line || !m_model) return;
    const double x1 = m_line->x1;
    const double y1 = m_line->y1;
    const double c = std::cos(m_line->angle);
    const double s = std::sin(m_line->angle);
    double previous = 0.0;
    bool first = true;
    for (double o = 5000.0; o < 5400.0; o += 2.0) {
        m_model->profile_build(m_profile, x1, y1, x1 + o * c, y1 + o * s, true);
        // A length that does not build is left out and previous keeps its value, so the next
        // "tinc" spans more than one step.
        if (!m_profile->m_valid || !m_profile->lineFits() || m_profile->NumColumnsUsed < 1) continue;
        AANS_Profile& p = *m_profile;
        const double zs = p.column(0).Elevation;
        const double zr = p.column(p.NumColumnsUsed - 1).Elevation;
        // The source is set at the first column before the receiver at the last used one, as
        // ReceiverTime is the time between the two.
        p.setShot(zs);
        p.setReceiver(zr);
        const double time = p.ReceiverTime;
        // The first row prints a "tinc" of 0, having nothing to compare with. The depth is taken
        // from the higher end: ends at 500 and 480 with a path minimum of -300 give 800.
        std::cout << "  off1 " << o << "  tinc " << (first ? 0.0 : time - previous) << "  minz " << p.Path_MinimumZ
                  << "  maxz " << p.Path_MaximumZ << "  time " << time << "  depth "
                  << std::max(zs, zr) - p.Path_MinimumZ << "  ci " << p.m_offsetIndex << "  lci "
                  << p.m_receiverColumn << "  uci " << p.m_receiverColumn + 1 << std::endl;
        previous = time;
        first = false;
    }
}

// ---- the cursor -------------------------------------------------------------------------------

bool AANS_ProfileWidget::cursorReady() { return m_profile && m_profile->m_valid; }

// Sets the point that cursorDepth() and cursorValue() answer for, so it has to be called before
// them. None of the three tests m_profile; cursorReady() has to be true first.
void AANS_ProfileWidget::cursorSet(double distance, double elevation) { m_profile->setQueryPoint(distance, elevation); }

// The depth belonging to the last point given to cursorSet().
double AANS_ProfileWidget::cursorDepth() { return m_profile->m_queryDepth; }

// The attribute is read at that same point, so several can be asked for after one cursorSet().
double AANS_ProfileWidget::cursorValue(const std::string& attribute) { return m_profile->queryValue(attribute); }

}  // namespace Tarnwick
