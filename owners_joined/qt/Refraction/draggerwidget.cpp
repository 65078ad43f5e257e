/*
 * Shows the gather of one shot or station and lets the user drag that point on a map to see how
 * the traces line up at other positions. A mouse move with the left button down calls moveTo,
 * which stores the position, rebuilds the gather plot and then updates the map. reload_gather_plot
 * writes the position into the headers of m_gather, recomputes offsets, and applies gain, moveout
 * and sorting to a separate display gather, so the source samples stay as loaded. refreshShown
 * refills that display gather during a drag instead of allocating a new one. The new position goes
 * to the project only through applyMove.
 */
#include "qt/Refraction/draggerwidget.h"

#include "data/Gather/gather.h"
#include "data/Gather/tools_gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/hdr.h"
#include "data/Shared/tools_math.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/pickdisplaywidget.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

namespace Tarnwick {

namespace {

// These values are compared with the index of the moveout radio box, so they must keep the order
// of its entries: None, LMO, Moveout trend.
constexpr int kMoveoutNone = 0;
constexpr int kMoveoutLmo = 1;
constexpr int kMoveoutTrend = 2;

// "x,y", each truncated to an integer.
QString positionText(double x, double y)
{
    // The cast cuts toward zero: 1234.9 becomes 1234 and -0.5 becomes 0.
    return QString::number(static_cast<long long>(x)) + QStringLiteral(",") +
           QString::number(static_cast<long long>(y));
}

// Makes either a symbol or a connected line, drawn in the overlay. The points all start at one
// place; the move line asks for two, so that it has a start and an end from the beginning.
std::shared_ptr<PR_Points> overlayPoint(const QColor& colour, bool symbols, double x, double y, int points)
{
    auto p = std::make_shared<PR_Points>();
    p->m_inBase = false;
    p->m_inOverlay = true;
    p->m_symbols = symbols;
    p->m_connect = !symbols;
    p->m_symbolSize = 11;
    p->m_symbolColor = colour;
    p->m_pen = solidPen(colour, 2);
    for (int i = 0; i < points; ++i) p->addPoint(x, y);
    return p;
}

}  // namespace

// Takes a copy of the gather, because dragging rewrites its headers, and puts an empty one in
// place of null. A kind other than Station is treated as Shot. m_otherKind is worked out from
// m_kind, so m_kind must stay declared before it.
DraggerWidget::DraggerWidget(const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<Gather>& gather,
                             const std::string& kind)
    : QSplitter(Qt::Horizontal), m_merge(merge), m_kind(kind == Hdr::Station ? Hdr::Station : Hdr::Shot),
      m_otherKind(m_kind == Hdr::Station ? Hdr::Shot : Hdr::Station),
      m_gather(gather ? gather->copy() : std::make_shared<Gather>()), m_mathTools(std::make_shared<MathTools>())
{
    setObjectName(QStringLiteral("DraggerWidget"));
    // A gather without traces has no point to move: reading its first trace
    // would end the process.
    m_hasTraces = m_gather->traceCount() > 0;
    const int32_t slotID = GatherDictionary::findIndex(m_gather, m_kind, m_kind + "ID", 3);
    // Without traces there is no ID to read, and applyMove refuses to save in that case.
    if (m_hasTraces) m_id = m_gather->getTrace(0, false)->getHeaderInt64(slotID);

    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    panel->setMinimumWidth(300);
    auto* values = new GridLayoutWidget(0, 0);
    values->addLabel(QString::fromStdString(m_kind + " ID"), 0, 0);
    m_lblID = values->addColorLabel(QString(), 0, 1);
    label_setText_black(m_lblID, QString::number(m_id));
    values->addLabel(QStringLiteral("Initial coords"), 1, 0);
    m_lblInitial = values->addColorLabel(QString(), 1, 1);
    values->addLabel(QStringLiteral("Current coords"), 2, 0);
    m_lblCurrent = values->addColorLabel(QString(), 2, 1);
    values->addLabel(QStringLiteral("Distance moved"), 3, 0);
    m_lblDistance = values->addColorLabel(QString(), 3, 1);
    values->addLabel(QStringLiteral(), 4, 1);
    // The coordinates stay empty until the first drag step.
    m_lblInitial->clear();
    m_lblCurrent->clear();
    m_lblDistance->clear();
    Tools_Qt::adjustFontSize(values, -1, true);
    panel->addWidget(values, 0);

    auto* options = new GridLayoutWidget(4, 4);
    m_radioAxis = options->addLabeledRadioBox(QStringLiteral("Horizontal axis"),
                                              {QStringLiteral("Offset"), QStringLiteral("Line/Point sort")}, 0, this,
                                              SLOT(reload_gather_plot()));
    options->addLabel(QStringLiteral(), 1, 1);
    m_radioMoveout = options->addLabeledRadioBox(
        QStringLiteral("Moveout"), {QStringLiteral("None"), QStringLiteral("LMO"), QStringLiteral("Moveout trend")}, 2,
        this, SLOT(reload_gather_plot()));
    m_leLmoVelocity = options->addLabeledLineEdit(QStringLiteral("LMO velocity"), QStringLiteral("10000"), 3, this,
                                                  SLOT(reload_gather_plot()));
    options->addLabel(QStringLiteral(), 4, 1);
    m_chkOffsetLimit =
        options->addCheckBox(QStringLiteral("Apply offset limit"), 5, 1, this, SLOT(reload_gather_plot()));
    m_leMaxOffset = options->addLabeledLineEdit(QStringLiteral("Max offset"), QStringLiteral("10000"), 6, this,
                                                SLOT(reload_gather_plot()));
    options->addLabel(QStringLiteral(), 7, 1);
    m_chkAgc = options->addCheckBox(QStringLiteral("Apply AGC  "), 8, 1, this, SLOT(reload_gather_plot()));
    m_leAgcWindow = options->addLabeledLineEdit(QStringLiteral("AGC Window (ms)"), QStringLiteral("400"), 9, this,
                                                SLOT(reload_gather_plot()));
    options->addLabel(QStringLiteral(), 10, 1);
    options->m_layout->setColumnStretch(0, 0);
    options->m_layout->setColumnStretch(1, 10);
    panel->addWidget(options, 0);

    // Without a merge the pick list is empty, but the widget still exists, as reload_gather_plot
    // uses it without a test.
    m_pickDisplay = new PickDisplayWidget(m_merge ? m_merge->pick_column_names() : std::vector<std::string>(), false,
                                          false);
    connect(m_pickDisplay, SIGNAL(changed()), this, SLOT(reload_gather_plot()));
    panel->addWidget(m_pickDisplay, 0);

    m_map = new Painter_CompositeWidget(nullptr, false, false, 1000, 4);
    m_plot = new Painter_CompositeWidget(nullptr, false, false, 1000, 4);
    panel->addWidget(m_map, 10);
    Tools_Qt::adjustFontSize(panel, -1, true);
    addWidget(panel);
    addWidget(m_plot);

    if (m_hasTraces) {
        m_slotEasting = GatherDictionary::findIndex(m_gather, m_kind, Hdr::Easting, 6);
        m_slotNorthing = GatherDictionary::findIndex(m_gather, m_kind, Hdr::Northing, 6);
        // The first trace stands for the whole gather, which is taken to belong to a single shot
        // or station.
        const auto first = m_gather->getTrace(0, false);
        m_initialX = m_currentX = first->getHeader(m_slotEasting);
        m_initialY = m_currentY = first->getHeader(m_slotNorthing);
    }
    // Can't come earlier: it reads the option controls and writes m_currentX and m_currentY into
    // the trace headers, so both must be set by now. It doesn't touch the map, which is filled
    // below.
    reload_gather_plot();

    if (m_merge) {
        for (const auto& table : {m_merge->shot_table(), m_merge->station_table()}) {
            auto layer = std::make_shared<PR_Table>();
            layer->setTable(table);
            // The true positions, never the evenly spaced display ones.
            layer->m_xColumn = Hdr::Easting;
            layer->m_yColumn = Hdr::Northing;
            layer->m_color = QColor(200, 200, 200);
            layer->m_colorByColumn = false;
            m_map->addRenderable(layer, 1000);
        }
    }
    // All three start at the initial position. update_map later rewrites their coordinates in
    // place, so the objects must stay the ones added to the map.
    m_moveLine = overlayPoint(QColor(0, 0, 255), false, m_initialX, m_initialY, 2);
    m_initialPoint = overlayPoint(QColor(255, 0, 0), true, m_initialX, m_initialY, 1);
    m_currentPoint = overlayPoint(QColor(0, 255, 0), true, m_initialX, m_initialY, 1);
    m_map->addOverlay(m_moveLine, 1000);
    m_map->addOverlay(m_initialPoint, 1000);
    m_map->addOverlay(m_currentPoint, 1000);
    m_map->setScaleMethod_0();
    m_map->mooz();
    m_mouse = std::make_shared<MouseMoveUIH>();
    // handleMouseMove tells a drag from a plain move by LeftDown, so button state has to be
    // reported with the moves.
    m_mouse->ReportButtons = true;
    connect(m_mouse.get(), SIGNAL(userEvent(UIH*)), this, SLOT(handleMouseMove(UIH*)));
    m_map->addUIH(m_mouse);
}

DraggerWidget::~DraggerWidget() = default;

// Hands the current position to the merge as a moved station or shot, depending on the kind, and
// passes the result to mergeSaveLanded. Without traces or without a merge nothing is saved.
void DraggerWidget::applyMove()
{
    if (!m_hasTraces || !m_merge) return;
    const bool saved = m_kind == Hdr::Station ? m_merge->notify_station_moved(m_id, m_currentX, m_currentY, true)
                                              : m_merge->notify_shot_moved(m_id, m_currentX, m_currentY, true);
    mergeSaveLanded(this, *m_merge, "Move not saved", "move", saved);
}

void DraggerWidget::moveTo(double x, double y)
{
    // Both coordinates are stored first because the two calls below read them from the members.
    m_currentX = x;
    m_currentY = y;
    reload_gather_plot();
    update_map();
}

void DraggerWidget::handleMouseMove(UIH*)
{
    if (!m_mouse->LeftDown) return;
    moveTo(m_mouse->WorldX, m_mouse->WorldY);
}

void DraggerWidget::update_map()
{
    m_currentPoint->m_x = {m_currentX};
    m_currentPoint->m_y = {m_currentY};
    // The line always starts at the initial position, so it shows the whole move and not the last
    // step.
    m_moveLine->m_x = {m_initialX, m_currentX};
    m_moveLine->m_y = {m_initialY, m_currentY};
    m_map->repaintPlot();
    label_setText_red(m_lblInitial, positionText(m_initialX, m_initialY));
    label_setText_green(m_lblCurrent, positionText(m_currentX, m_currentY));
    // Straight-line distance in coordinate units: from (100, 200) to (400, 600) it is 500.
    const double distance = std::hypot(m_currentX - m_initialX, m_currentY - m_initialY);
    label_setText_black(m_lblDistance, QString::number(static_cast<long long>(distance)));
}

// Refills the display gather of the last step from m_gather. It returns false when the two no
// longer match in trace count, dictionary size or sample length, or when a trace carries extra
// arrays. A false can come after some traces were already rewritten, so the caller must then drop
// the old gather and copy afresh, as reload_gather_plot does.
bool DraggerWidget::refreshShown()
{
    const int32_t count = m_gather->traceCount();
    // An emptied m_shownTraces is how reload_gather_plot forbids reuse: its size then differs from
    // the trace count.
    if (!m_shown || m_shownTraces.size() != static_cast<size_t>(count) || m_shown->traceCount() != count ||
        !m_shown->m_dictionary || !m_gather->m_dictionary ||
        m_shown->m_dictionary->size() != m_gather->m_dictionary->size())
        return false;
    for (int32_t i = 0; i < count; ++i) {
        const auto source = m_gather->getTrace(i, false);
        Trace& target = *m_shownTraces[static_cast<size_t>(i)];
        const auto samples = source->getSamples();
        if (!source->m_arrays.empty() || !target.m_arrays.empty() || !samples || !target.m_workingSamples ||
            !source->m_headers || !target.m_headers || target.m_workingSamples->length != samples->length)
            return false;
        // Puts the original samples back. Gain works on the displayed samples in place, so without
        // this each drag step would gain the result of the one before.
        std::memcpy(target.m_workingSamples->m_data, samples->m_data, samples->length * sizeof(float));
        // The raw copy bypasses the array, so the flag has to be set by hand for the range to be
        // worked out again.
        target.m_workingSamples->minmax_stale = true;
        if (target.m_headers->length == source->m_headers->length)
            std::memcpy(target.m_headers->m_data, source->m_headers->m_data,
                        source->m_headers->length * sizeof(double));
        else
            target.m_headers->copy_from(source->m_headers);
        target.m_startTime = source->m_startTime;
        // The source shift was just set to zero by the caller, which removes the LMO shift of the
        // previous step.
        target.m_timeShift = source->m_timeShift;
        target.m_sampleInterval = source->m_sampleInterval;
        target.m_polarity = source->m_polarity;
        target.m_flags = source->m_flags;
        // Made again on first use, as for a new copy.
        target.m_interpolator.reset();
    }
    return true;
}

// Rebuilds the plot from m_gather after an option change or a drag step. The order matters:
// position and offsets first, then the offset limit, which selects by them, then gain, moveout and
// sorting on the display gather only.
void DraggerWidget::reload_gather_plot()
{
    // Done before the test for traces, so the fields follow their switches even with an empty
    // gather.
    m_leLmoVelocity->setEnabled(m_radioMoveout->currentIndex() == kMoveoutLmo);
    m_leMaxOffset->setEnabled(m_chkOffsetLimit->isChecked());
    m_leAgcWindow->setEnabled(m_chkAgc->isChecked());
    if (!m_hasTraces) return;

    // Offsets come from these coordinates. The offset limit, the LMO shift and the offset axis all
    // depend on the recomputed values.
    m_gather->headerSet(m_kind, Hdr::Easting, m_currentX);
    m_gather->headerSet(m_kind, Hdr::Northing, m_currentY);
    Tools_Gather::computeOffsetAndAzimuth_all(m_gather, false);
    const int32_t count = m_gather->traceCount();
    for (int32_t i = 0; i < count; ++i) m_gather->getTrace(i, false)->m_timeShift = 0.0f;

    std::shared_ptr<Gather> shown;
    if (m_chkOffsetLimit->isChecked()) {
        const double maxOffset = Tools_Qt::readDoubleClamped(m_leMaxOffset, 10000.0, 100.0, 100000.0);
        shown = m_gather->subset(Hdr::Trace, Hdr::Offset, 0.0, maxOffset, true);
        // Which traces pass the limit can change with each position, so a subset is never refilled
        // on the next step.
        m_shownTraces.clear();
    } else if (refreshShown()) {
        // A drag step: the same result as a new copy, without allocating one.
        shown = m_shown;
    } else {
        shown = m_gather->copy();
        // Remembers the traces in copy order, the same as in m_gather. refreshShown pairs the two
        // by index.
        m_shownTraces.assign(shown->m_traceList.begin(), shown->m_traceList.begin() + shown->traceCount());
    }
    const int32_t shownCount = shown->traceCount();

    if (m_chkAgc->isChecked()) {
        const double window = Tools_Qt::readDoubleClamped(m_leAgcWindow, 400.0, 40.0, 4000.0);
        // Traces of one window length in a row are gained together.
        std::vector<std::shared_ptr<Array_Float_1D>> batch;
        int batchWindow = 0;
        for (int32_t i = 0; i < shownCount; ++i) {
            const auto trace = shown->getTrace(i, false);
            // Turns the window from milliseconds into samples: 400 ms at an interval of 4 ms gives
            // 100. The lower bound of 0.01 prevents a division by zero.
            const int n = static_cast<int>(window / std::max(static_cast<double>(trace->m_sampleInterval), 0.01));
            // Traces whose window comes to five samples or fewer keep their amplitudes.
            if (n <= 5) continue;
            // A change of window length closes the batch: windows of 100, 100 and 200 samples give
            // a batch of two, then one of one.
            if (n != batchWindow && !batch.empty()) {
                m_mathTools->agc(batch, batchWindow);
                batch.clear();
            }
            batchWindow = n;
            batch.push_back(trace->getSamples());
        }
        // The last batch has no following trace to close it.
        if (!batch.empty()) m_mathTools->agc(batch, batchWindow);
    }

    const int moveout = m_radioMoveout->currentIndex();
    // The trend adds headers and the line/point sort reorders the traces:
    // the next step starts from a new copy.
    if (moveout == kMoveoutTrend || m_radioAxis->currentIndex() == 1) m_shownTraces.clear();
    if (moveout == kMoveoutTrend) {
        const auto trend = m_merge ? m_merge->moveoutTrend() : nullptr;
        // With no merge or no trend the traces are simply shown unshifted.
        if (trend) trend->gather_populate(shown, true, true, true, true);
    } else if (moveout == kMoveoutLmo) {
        const double velocity = Tools_Qt::readDoubleClamped(m_leLmoVelocity, 10000.0, 100.0, 100000.0);
        // The slot is fetched from the display gather, since that is the one whose traces are read
        // below.
        const int32_t slotOffset = shown->headerIndexAdd(Hdr::Trace, Hdr::Offset, 6);
        for (int32_t i = 0; i < shownCount; ++i) {
            const auto trace = shown->getTrace(i, false);
            // Moves each trace up by its travel time at the chosen velocity, in milliseconds: an
            // offset of 5000 at velocity 10000 gives -500. Arrivals at that velocity then line up
            // at one time.
            trace->m_timeShift = static_cast<float>(-1000.0 * trace->getHeader(slotOffset) / velocity);
        }
    }

    m_plot->m_plot->clearRenderables();
    m_plot->clearRenderables();
    m_wiggles = std::make_shared<PR_Wiggles>();
    m_wiggles->m_overlap = 3.0f;
    m_wiggles->m_clip = 2.0f;
    m_wiggles->m_applyClip = false;
    m_wiggles->m_minSpacing = 2;
    m_wiggles->m_fillPositive = true;
    m_wiggles->m_colorPositive = QColor(0, 0, 0);
    m_wiggles->m_fillNegative = false;
    if (m_radioAxis->currentIndex() == 1) {
        // The dragged point is the same for all traces, so the line and point numbers of the other
        // end give the order: stations for a shot, shots for a station.
        shown->sortTwoHeaders(m_otherKind, Hdr::LineNumber, m_otherKind, Hdr::PointNumber, true);
        m_wiggles->m_axisMode = 0;
    } else {
        // Places the traces by their offset header, so they shift sideways as the point is
        // dragged.
        m_wiggles->m_axisMode = 1;
        m_wiggles->m_axisTable = Hdr::Trace;
        m_wiggles->m_axisColumn = Hdr::Offset;
    }
    // Kept for the next drag step, where refreshShown may fill it again if m_shownTraces still
    // lists its traces.
    m_shown = shown;
    m_wiggles->setGather(shown);
    m_pickDisplay->applyToTraceWiggles(m_wiggles, true, std::set<std::string>());
    m_plot->addRenderable(m_wiggles, 0);
    m_plot->addOverlay(m_wiggles, 0);
    m_plot->setScaleMethod_2();
    m_plot->mooz();
}

}  // namespace Tarnwick
