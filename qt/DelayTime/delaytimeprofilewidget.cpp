/*
 * Draws one vertical section along a line, with header strips that sample a model column at evenly
 * spaced points of the same line. Lines from the map's drag and from the announcing slots meet in
 * handleLine, which stores the line, draws it on the map and calls reloadMainPlot; that hands the
 * end points to the section and the headers. The line shown and the line last announced are kept
 * apart, so that checking the box can catch up. A header computes its samples when its line,
 * column or model changes, and painting only reads the stored values.
 */
#include "qt/DelayTime/delaytimeprofilewidget.h"

#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/bounds.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/line.h"
#include "data/Shared/table.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_delaytimeprofile.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Refraction/refractionmapwidget.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/tools_qt.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <set>

namespace Tarnwick {

namespace {

const char* kSource = "qt/DelayTime/delaytimeprofilewidget";

}  // namespace

// ---- header strip ---------------------------------------------------------------------------

DelayTimeProfile_HeaderWidget::DelayTimeProfile_HeaderWidget(const std::shared_ptr<Model_DT>& model,
                                                             const std::string& column, int samples)
    : m_model(model), m_column(column), m_count(std::max(2, samples)), m_range(std::make_shared<Bounds>())
{
    m_preferredHeight = 40;
    // The arrays get their full size here because setLine and compute index them up to m_count
    // without further checks. m_count is at least 2, since setLine divides by m_count - 1.
    m_x.assign(static_cast<size_t>(m_count), 0.0);
    m_y.assign(static_cast<size_t>(m_count), 0.0);
    m_values.assign(static_cast<size_t>(m_count), 0.0);
    modelChanged();
}

DelayTimeProfile_HeaderWidget::~DelayTimeProfile_HeaderWidget() = default;

void DelayTimeProfile_HeaderWidget::setLine(double x1, double y1, double x2, double y2)
{
    m_lineSet = true;
    m_valid = false;
    m_x1 = x1;
    m_y1 = y1;
    m_x2 = x2;
    m_y2 = y2;
    m_length = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    m_step = m_length / (m_count - 1);
    for (int i = 0; i < m_count; ++i) {
        m_x[static_cast<size_t>(i)] = x1 + i * (x2 - x1) / (m_count - 1);
        m_y[static_cast<size_t>(i)] = y1 + i * (y2 - y1) / (m_count - 1);
    }
    compute();
}

void DelayTimeProfile_HeaderWidget::compute()
{
    // The flag stays false until the samples and their range are complete, so paintEvent shows
    // just the column name while no line is set.
    m_valid = false;
    *m_range = Bounds();
    if (!m_lineSet) return;
    for (int i = 0; i < m_count; ++i) {
        const auto k = static_cast<size_t>(i);
        // Half the sample spacing is the third argument, so it follows the length of the line.
        // Without an interpolator the samples become kMissing.
        m_values[k] = m_interpolator ? m_interpolator->interpolate_idw(m_x[k], m_y[k], m_step / 2.0)
                                     : Interpolator2D::kMissing;
        m_range->update(m_values[k]);
    }
    m_range->expand(5.0);
    m_valid = true;
    update();
}

void DelayTimeProfile_HeaderWidget::modelChanged()
{
    // The interpolator belongs to one column, so it must be fetched again after m_column or the
    // model's tables change. Without a model it is null.
    m_interpolator = m_model ? m_model->geom_interpolator(m_column) : nullptr;
    compute();
}

void DelayTimeProfile_HeaderWidget::handleAction()
{
    QObject* from = sender();
    if (!from) {
        VELMORA_REPORT("nullptr");
        return;
    }
    auto* action = qobject_cast<QAction*>(from);
    if (!action) {
        VELMORA_REPORT("action == nullptr");
        return;
    }
    // mousePressEvent used the column name as the entry's text, so the text is all that is needed
    // to know the choice.
    m_column = action->text().toStdString();
    modelChanged();
    // compute returns before its own update while no line is set; this call repaints the new
    // column name in that case too.
    update();
}

void DelayTimeProfile_HeaderWidget::mousePressEvent(QMouseEvent* event)
{
    if (!m_model) return;
    // The set merges the columns of both tables: a name found in shots and stations is offered
    // once, and the entries come out sorted.
    std::set<std::string> names;
    for (const std::shared_ptr<Table>& t : {m_model->table_shot(), m_model->table_station()})
        if (t)
            for (const std::string& n : t->column_names()) names.insert(n);
    Tools_Qt::popupMenu(this, event ? event->globalPosition().toPoint() : QCursor::pos(), [this, &names](QMenu* menu) {
        for (const std::string& n : names) {
            QAction* a = menu->addAction(QString::fromStdString(n));
            connect(a, &QAction::triggered, this, &DelayTimeProfile_HeaderWidget::handleAction);
        }
    });
}

void DelayTimeProfile_HeaderWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(255, 255, 240));
    painter.setPen(QColor(0, 0, 0));
    painter.drawText(4, 12, QString::fromStdString(m_column));
    if (!m_valid || !m_range->valid || !m_viewport2D) return;
    // The lower limit keeps the division below defined when the range has no width.
    const double span = std::max(m_range->max - m_range->min, 1e-12);
    QPolygonF line;
    for (int i = 0; i < m_count; ++i) {
        const double v = m_values[static_cast<size_t>(i)];
        // The sample's distance along the line is its world x, which the viewport maps to the
        // screen; the inset then shifts it into the strip's own coordinates.
        const double px = m_viewport2D->worldToScreenX(i * m_step) + m_leftInset;
        // Screen y grows downwards, so the value is taken off the bottom. In a strip 40 pixels
        // high the range's minimum lands at 38, its middle at 20 and its maximum at 2.
        const double py = (height() - 2) - (v - m_range->min) / span * (height() - 4);
        line << QPointF(px, py);
    }
    painter.setPen(QPen(QColor(0, 0, 255), 2));
    painter.drawPolyline(line);
}

// ---- the window -------------------------------------------------------------------------------

DelayTimeProfileWidget::DelayTimeProfileWidget(const std::shared_ptr<Program_Merge>& merge,
                                               const std::shared_ptr<Model_DT>& model)
    : QSplitter(Qt::Horizontal), m_merge(merge), m_model(model)
{
    setObjectName(QStringLiteral("DelayTimeProfileWidget"));
    m_map = new RefractionMapWidget(m_merge, m_model, true, m_merge ? m_merge->gather_order() : std::string("Shot"));
    m_map->setColorSource(m_model);
    m_map->setLoadGatherOnClick(false, false);
    m_mapLine = std::make_shared<PR_LineCollection>();
    m_mapLine->m_pen = QPen(QColor(255, 0, 0), 3);
    m_map->addExtraOverlay(m_mapLine);
    m_lineDrag = std::make_shared<LineDragUIH>();
    m_map->addExtraUIH(m_lineDrag);
    m_map->reloadOverlays(false);
    connect(m_lineDrag.get(), &UIH::userEvent, this, &DelayTimeProfileWidget::handleLineUIH);

    auto* right = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    m_chkFollow = right->addCheckBox(QStringLiteral("Follow profile line"), 0, this, SLOT(handleCheck()));
    // m_announced is still null here, so if this triggers handleCheck, handleLine returns at once
    // and does not reach m_plot, which is created below.
    m_chkFollow->setChecked(true);
    m_plot = new Painter_CompositeWidget(nullptr, true, false, 1711, 4);
    m_section = std::make_shared<PR_DelayTimeProfile>();
    m_section->setModel(m_model);
    auto* header = new DelayTimeProfile_HeaderWidget(m_model, "Elevation", 500);
    m_headers.push_back(header);
    m_plot->addHeaderWidget(header);
    right->addWidget(m_plot, 10);
    addWidget(m_map);
    addWidget(right);
    setStretchFactor(1, 10);
}

DelayTimeProfileWidget::~DelayTimeProfileWidget() = default;

void DelayTimeProfileWidget::handleCheck()
{
    if (!m_chkFollow->isChecked()) return;
    // Takes up the last announced line, which may have arrived while the box was off. Unchecking
    // returns above and leaves the current section in place.
    m_line = m_announced;
    handleLine(m_line);
}

void DelayTimeProfileWidget::refreshModel()
{
    m_section->setModel(m_model);
    reloadMainPlot();
    // reloadMainPlot has passed the line to the headers, but they still hold their former
    // interpolators; modelChanged fetches them anew and samples again.
    for (DelayTimeProfile_HeaderWidget* h : m_headers) h->modelChanged();
}

void DelayTimeProfileWidget::forceLayout() { m_plot->placeWidgets(); }

void DelayTimeProfileWidget::handleLineUIH(UIH* sender)
{
    auto* h = qobject_cast<LineDragUIH*>(sender);
    if (!h || h->Dragging) return;
    const std::shared_ptr<Line> line = h->segment();
    if (!line) return;
    m_line = line;
    // The line is shown here first and announced afterwards, so a drag works without a merge and
    // whatever the state of the follow box.
    handleLine(line);
    if (m_merge) m_merge->emit_ipc_line(line->x1, line->y1, line->x2, line->y2);
}

void DelayTimeProfileWidget::handleLine(const std::shared_ptr<Line>& line)
{
    if (!line) return;
    m_line = line;
    // The map keeps this one collection as its overlay, so emptying it before adding leaves just
    // the current line drawn.
    m_mapLine->m_lines.clear();
    m_mapLine->addLine(line);
    m_map->reloadOverlays(true);
    reloadMainPlot();
}

void DelayTimeProfileWidget::iam_lineSegment(bool, const std::shared_ptr<Line>& line)
{
    // The line is remembered even when the box is off, so that handleCheck can show it later. A
    // null line clears the memory, but handleLine ignores it and the section stays.
    m_announced = line;
    if (m_chkFollow->isChecked()) handleLine(line);
}

void DelayTimeProfileWidget::reloadMainPlot()
{
    m_plot->m_plot->clearRenderables();
    m_plot->clearRenderables();
    if (m_line) {
        m_section->setLine(m_line->x1, m_line->y1, m_line->x2, m_line->y2);
        // The headers get the same end points as the section, so their samples share its distance
        // axis. This happens even if the section itself is not computed.
        for (DelayTimeProfile_HeaderWidget* h : m_headers) h->setLine(m_line->x1, m_line->y1, m_line->x2, m_line->y2);
        if (m_section->m_computed) {
            m_plot->addRenderable(m_section, 1);
            m_plot->setHorizontalAxisTitle(QStringLiteral("Distance along profile"));
            m_plot->addOverlay(std::make_shared<PR_AxisLines>(true, true), 1000);
            m_plot->setScaleMethod_1();
        }
    }
    m_plot->mooz();
}

void DelayTimeProfileWidget::ipc_line(double x1, double y1, double x2, double y2)
{
    m_announced = std::make_shared<Line>(x1, y1, x2, y2);
    // This path does not ask the follow box, unlike handleLineSegmentChanged, which otherwise does
    // the same with its four coordinates.
    handleLine(m_announced);
}

void DelayTimeProfileWidget::handleLineSegmentChanged(double x1, double y1, double x2, double y2)
{
    m_announced = std::make_shared<Line>(x1, y1, x2, y2);
    if (m_chkFollow->isChecked()) handleLine(m_announced);
}

}  // namespace Tarnwick
