/*
 * Shows three stacked sections of a VNS model along the current line, next to a pane of line,
 * datum and overlay controls. The controls wired to reload() make it rebuild the picture from
 * their present state: datum curves and overlays first, then the profile with its shot and rays,
 * and last the renderables of the plots. The three plots share one m_profile, whose Valid flag
 * decides whether there is a section to draw and a cursor to follow. The check boxes of a section
 * sit in vectors that share their index with m_plots and m_attributes.
 */
#include "qt/VNS/vnsprofilewidget.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/hdr.h"
#include "data/Shared/line.h"
#include "data/Shared/table.h"
#include "data/VNS/tomovns.h"
#include "data/VNS/vns_profile_base.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_curves.h"
#include "qt/Graphics/pr_vns_profile.h"
#include "qt/Graphics/widgets.h"
#include "qt/Refraction/refractionmapwidget.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorpicker.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/linesegmentwidget.h"
#include "qt/Shared/tools_qt.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QIcon>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <iostream>

namespace Tarnwick {

VNSProfileWidget::VNSProfileWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<TomoVNS>& model,
                                   const std::string& modelName)
    : TomoProfileWidget(merge, model), m_model(model), m_modelName(modelName)
{
    setObjectName(QStringLiteral("VNSProfileWidget"));
    // One profile object is made here and refilled by later reloads. Without a model it stays
    // null, which is why reload() and cursorReady() test it.
    if (m_model) m_profile = m_model->profile_create(2, 1.0);

    // ---- left pane ----
    auto* left = new BoxLayoutWidget(new QVBoxLayout(), 3, 3);
    BoxLayoutWidget* top = left->addHBoxLayoutWidget(0, 3, 3);
    top->addPushButton(QStringLiteral("Refresh data"), 0, this, SLOT(reload()));
    m_chkGrid = top->addCheckBox(QStringLiteral("Grid"), 0, this, SLOT(reload()));
    m_chkInterpolation = top->addCheckBox(QStringLiteral("Interpolation"), 0, this, SLOT(reload()));
    m_chkInterpolation->setChecked(true);
    m_chkCursor = top->addCheckBox(QStringLiteral("Cursor"), 0);
    m_chkCursor->setChecked(true);
    top->addStretch(10);
    GridLayoutWidget* datums = left->addGridLayoutWidget(0, 0, 0);
    for (int r = 0; r < 2; ++r) {
        m_chkDatum[r] = datums->addCheckBox(QStringLiteral("Show datum"), r, 0, this, SLOT(reload()));
        m_comboDatum[r] = datums->addComboStringList(r, 1, this, SLOT(reload()));
        m_colorDatum[r] = new ColorPicker(QColor(0, 0, 0));
        connect(m_colorDatum[r], &ColorPicker::colorChanged, this, &VNSProfileWidget::reload);
        datums->addWidget(m_colorDatum[r], r, 2);
        datums->addToolButton(QIcon(QStringLiteral(":Images/42a.png")), QStringLiteral("Reload list of column names"),
                              r, 3, this, SLOT(reloadCombos()));
    }
    datums->m_layout->setColumnStretch(0, 0);
    datums->m_layout->setColumnStretch(1, 10);
    datums->m_layout->setColumnStretch(2, 0);
    datums->m_layout->setColumnStretch(3, 0);
    left->addSpacing(20);
    auto* tabs = new QTabWidget();
    m_lineSegment = new LineSegmentWidget(m_merge);
    tabs->addTab(m_lineSegment, QStringLiteral("Line coordinates"));
    tabs->addTab(makeDelayTimeTab(), QStringLiteral("Delay time overlay"));
    left->addWidget(tabs, 0);
    left->addSpacing(40);
    left->addWidget(makeMap(), 10);

    // ---- the sections ----
    auto* sections = new QSplitter(Qt::Vertical);
    // A provisional list for the combos. The first profile that builds replaces their entries with
    // the arrays it really holds, see reload().
    if (m_model) m_attributeList = m_model->threeD_names();
    m_attributeList.push_back("Time");
    const QStringList attributes = Tools_Qt::toStringList(m_attributeList);
    // Each pass appends one entry to every vector below, so index i means the same section
    // throughout. A control added for only some sections would break that match.
    for (int i = 0; i < 3; ++i) {
        BoxLayoutWidget* row = nullptr;
        BoxLayoutWidget* panel = sectionPane(attributes, QString(), row);
        m_showNodes.push_back(row->addCheckBox(QStringLiteral("Show nodes"), 0, this, SLOT(reload())));
        m_showPaths.push_back(row->addCheckBox(QStringLiteral("Show ray paths"), 0, this, SLOT(reload())));
        m_logScale.push_back(row->addCheckBox(QStringLiteral("Log scale"), 0, this, SLOT(reload())));
        m_showLocations.push_back(row->addCheckBox(QStringLiteral("Show locations"), 0, this, SLOT(reload())));
        m_fixedAxis.push_back(row->addCheckBox(QStringLiteral("Fixed axis scaling"), 0, this, SLOT(reload())));
        row->addStretch(10);
        panel->addWidget(makeSectionPlot(i), 10);
        sections->addWidget(panel);
    }
    sections->setStretchFactor(0, 10);
    sections->setStretchFactor(1, 6);
    sections->setStretchFactor(2, 6);

    addWidget(Tools_Qt::scrollable(left));
    addWidget(sections);
    setStretchFactor(0, 0);
    setStretchFactor(1, 10);
    connectShared();

    reload();
    reloadCombos();
    // The default columns are selected only now, because reloadCombos() has just put the column
    // names into the two lists.
    m_comboDatum[0]->selectText(QStringLiteral("Datum_Intermediate"));
    m_comboDatum[1]->selectText(QStringLiteral("Datum_Final"));
}

VNSProfileWidget::~VNSProfileWidget() = default;

void VNSProfileWidget::reloadCombo(const std::vector<std::string>& attributes)
{
    m_attributeList = attributes;
    const QStringList list = Tools_Qt::toStringList(attributes);
    for (ComboStringList* combo : m_attributes) combo->setStrings(list);
}

void VNSProfileWidget::reloadCombo()
{
    std::vector<std::string> names;
    if (m_model) names = m_model->threeD_names();
    names.push_back("VelocityIncrease");
    reloadCombo(names);
}

// Only columns that the shot and station tables have in common are offered, since a datum curve is
// taken from the geometry as a whole. Without a model the lists stay as they are.
void VNSProfileWidget::reloadCombos()
{
    if (!m_model) return;
    const QStringList columns =
        Tools_Qt::toStringList(Table::column_names_common(m_model->table_shot(), m_model->table_station()));
    for (ComboStringList* combo : m_comboDatum) combo->setStrings(columns);
}

// Velocity comes first even when there is no profile, so the list is never empty. The loop skips
// it among the profile's own arrays to avoid listing it twice.
std::vector<std::string> VNSProfileWidget::attributeNames() const
{
    std::vector<std::string> names = {Hdr::Velocity};
    if (!m_profile) return names;
    for (const auto& kv : m_profile->ColumnArrays)
        if (kv.first != Hdr::Velocity) names.push_back(kv.first);
    return names;
}

// Rebuilds the whole view. The order matters: old results are dropped first, so that a missing
// line, a missing model or a refused profile leaves empty sections and not the picture of the
// previous line.
void VNSProfileWidget::reload()
{
    // Filling the attribute combos further down can signal a change and lead back here. The flag
    // ends such a nested call before it can invalidate the profile being built.
    if (m_refilling) return;
    if (m_profile) m_profile->Valid = false;
    m_datumCurve[0].reset();
    m_datumCurve[1].reset();

    // The number of samples along the line for datum row 0 and row 1. Each row therefore has its
    // own spacing.
    static const int32_t kDatumSamples[2] = {400, 200};
    for (int r = 0; r < 2; ++r) {
        const std::string column = m_comboDatum[r]->currentText().toStdString();
        if (!m_line || !m_model || !m_chkDatum[r]->isChecked() || !m_model->table_shot() ||
            !m_model->table_shot()->column_exists(column))
            continue;
        // The model keeps the line as state, so profile_setLine must come before the
        // profile_column call that reads along it. The spacing it returns becomes the curve's
        // m_dx; a value kept from the other row would stretch or shrink the curve, as the sample
        // counts differ.
        const double spacing =
            m_model->profile_setLine(m_line->x1, m_line->y1, m_line->x2, m_line->y2, kDatumSamples[r]);
        const std::shared_ptr<Array_Double_1D> values = m_model->profile_column(column, true);
        if (!values) continue;
        auto curve = std::make_shared<PR_SimpleCurve>(values);
        curve->m_inBase = false;
        curve->m_inOverlay = true;
        curve->m_lineWidth = 3.0f;
        curve->m_dx = spacing;
        curve->m_color = m_colorDatum[r]->m_color;
        m_datumCurve[r] = curve;
    }

    clearDelayTime();
    buildDelayTimeOverlay(5);

    // The plots are emptied before the build is tried, because a refused line returns early and
    // never reaches the loop that fills them.
    for (Painter_CompositeWidget* plot : m_plots) {
        resetSectionPlot(plot);
        plot->mooz();
    }

    if (m_line && m_model && m_profile) {
        // The anisotropy terms need both azimuth and percent. A model with only one of the two
        // arrays is built without them.
        const bool hti = m_model->m_threeD.count(Hdr::Anisotropy_Azimuth) > 0 &&
                         m_model->m_threeD.count(Hdr::Anisotropy_Percent) > 0;
        const bool built =
            m_model->profile_build(m_profile, m_line->x1, m_line->y1, m_line->x2, m_line->y2, true, hti, true);
        std::cout << "VNSProfileWidget::reload profile_build " << built << " columns inside "
                  << m_profile->ColumnsInside << " outside " << m_profile->ColumnsOutside << std::endl;
        if (!built) {
            // Told once for each line: the reloads that every control
            // change brings redraw the empty sections without asking again.
            if (m_lineRefused != m_line) {
                // The comparison is by pointer, so a new Line object is reported again even if its
                // coordinates are the same. The line is stored ahead of the message, so that a
                // reload arriving while the message is up finds it already refused.
                m_lineRefused = m_line;
                AskUser::instance().critical(this, QStringLiteral("Cannot display profile"),
                                             QStringLiteral("Profile line must be inside valid area"));
            }
            return;
        }
        // A successful build forgets the refusal, so the same line is reported again if a later
        // change makes it fail.
        m_lineRefused.reset();
        // Must run before attributeNames(), which lists whatever ColumnArrays holds at that
        // moment. An array added afterwards would be missing from the combos.
        m_profile->compute_velocity_increase();
        m_refilling = true;
        const QStringList names = Tools_Qt::toStringList(attributeNames());
        for (ComboStringList* combo : m_attributes) combo->setStrings(names);
        m_refilling = false;
        // The shot is placed at the first surface sample, that is at the start of the line's
        // elevation array, or at 0 when the profile has no such array.
        const auto surface = m_profile->LineArrays.find(Hdr::Elevation);
        const float shotZ =
            surface != m_profile->LineArrays.end() && surface->second ? surface->second->m_data[0] : 0.0f;
        m_profile->fireShot(shotZ);
    }
    // Valid was cleared at the top, so it is true here only if this run built the profile. The
    // rays come after fireShot because they belong to the shot just fired.
    if (m_profile && m_profile->Valid) m_profile->compute_rays();

    // The renderables are made anew for each plot but point to the same profile, so the sections
    // differ only in attribute and display options. With no valid profile a plot still gets its
    // horizontal title and its mouse handling, but no section.
    for (size_t j = 0; j < m_plots.size(); ++j) {
        Painter_CompositeWidget* plot = m_plots[j];
        if (m_profile && m_profile->Valid) {
            const std::string attribute = m_attributes[j]->currentText().toStdString();
            auto section = std::make_shared<PR_VNS_Profile_Base>();
            section->m_profile = m_profile;
            section->m_model = m_model;
            section->m_property = attribute;
            section->m_showNodes = m_showNodes[j]->isChecked();
            section->m_showPaths = m_showPaths[j]->isChecked();
            section->m_showLocations = m_showLocations[j]->isChecked();
            // The box has an effect only for Count and Weight. With Velocity selected, for
            // example, a checked box still gives a linear scale.
            section->m_logScale = m_logScale[j]->isChecked() && (attribute == "Count" || attribute == "Weight");
            section->m_smooth = m_chkInterpolation->isChecked();
            plot->addRenderable(section, 0);
            if (m_fixedAxis[j]->isChecked()) plot->setScaleMethod_0();
            else plot->setScaleMethod_1();
            addCurrentCurves(plot);
            if (m_datumCurve[1]) plot->addOverlay(m_datumCurve[1], 0);
            if (m_datumCurve[0]) plot->addOverlay(m_datumCurve[0], 0);
            addInteractiveCurves(plot);
            if (m_chkGrid->isChecked()) plot->addOverlay(std::make_shared<PR_AxisLines>(true, false), 1000);
            plot->setVerticalAxisTitle(QStringLiteral("Elevation"));
        }
        plot->setHorizontalAxisTitle(QStringLiteral("Distance along profile"));
        plot->mooz();
        attachMouse(j);
    }
}

// The gate for the three cursor methods below. They use m_profile without testing it, so a caller
// must get true from here first.
bool VNSProfileWidget::cursorReady() { return m_profile && m_profile->Valid; }

// Stores the position in the shared profile. The depth and value read by the next two methods
// refer to this position, so it has to be set before they are called.
void VNSProfileWidget::cursorSet(double distance, double elevation) { m_profile->set_cursor(distance, elevation); }

double VNSProfileWidget::cursorDepth() { return m_profile->CursorDepth; }

double VNSProfileWidget::cursorValue(const std::string& attribute) { return m_profile->value_at_cursor(attribute); }

}  // namespace Tarnwick
