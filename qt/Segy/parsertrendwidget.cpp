/*
 * Edits a moveout trend location by location and shows its effect on a nearby shot. A press on the
 * basemap selects a location, copies its azimuth terms into the controls and loads the closest
 * shot twice, once sorted by offset and once by azimuth. The controls and presses on the offset
 * plot then change the selected location, which the handlers share through m_moveoutTrend. These
 * edits end in applyMoveout, which rebuilds the corrected gathers from the uncorrected ones and
 * redraws the plots and the map.
 */
#include "qt/Segy/parsertrendwidget.h"

#include "data/Gather/gather.h"
#include "data/Gather/tools_gather.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segy_iterator.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_gathermap.h"
#include "qt/Graphics/pr_moveouttrend.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Graphics/widgets.h"
#include "qt/Segy/segywidgetgeometryparser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/sliderparameter.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include <iostream>

namespace Tarnwick {

namespace {

constexpr const char* kSource = "qt/Segy/parsertrendwidget";
// Used in both directions, degrees to radians and back, so a slider angle survives the round trip
// through a location.
constexpr double kPi = 3.14159;

// The wiggles of a trend display: by the header, at least 4 pixels apart,
// each trace scaled on its own.
void setUpWiggles(const std::shared_ptr<PR_Wiggles>& wiggles, const std::shared_ptr<Gather>& gather,
                  const char* column)
{
    wiggles->setGather(gather);
    wiggles->m_axisMode = 1;
    wiggles->m_axisTable = Hdr::Trace;
    wiggles->m_axisColumn = column;
    wiggles->m_minSpacing = 4;
    wiggles->m_individualScaling = true;
}

// Adds what both trend plots share, to be called once the plot has its wiggles. The blue line
// marks time zero, where an arrival that fits the trend lies after correction. It runs to 30000,
// the largest offset the "Offset" field accepts, and so also spans the azimuth axis.
void addGuides(Painter_CompositeWidget* plot, const QString& horizontalTitle)
{
    plot->addOverlay(std::make_shared<PR_AxisLines>(true, true), 1000);
    plot->addOverlay(std::make_shared<PR_LineSegment>(-1000, 0, 30000, 0, QColor(0, 0, 255), 3.0f), 1000);
    plot->setHorizontalAxisTitle(horizontalTitle);
    plot->setVerticalAxisTitle("Time");
    plot->setScaleMethod_2();
    plot->mooz();
}

}  // namespace

// The trend object is shared with the caller, so edits made here show up there at once; a null
// trend is replaced by an empty one of the widget's own. The fields and plots must exist before
// the final basemap load. The trend plots stay cleared until a shot is applied.
ParserTrendWidget::ParserTrendWidget(std::shared_ptr<MoveoutTrendData> trend, std::shared_ptr<Segy> segy,
                                     std::shared_ptr<SegyDictionary> headerMap,
                                     std::shared_ptr<ShotParser> shotParser, std::shared_ptr<Table> shotTable)
    : QSplitter(Qt::Horizontal),
      m_segy(std::move(segy)),
      m_headerMap(std::move(headerMap)),
      m_shotParser(std::move(shotParser)),
      m_shotTable(std::move(shotTable)),
      m_moveoutTrend(trend ? std::move(trend) : std::make_shared<MoveoutTrendData>())
{
    setObjectName("ParserTrendWidget");
    setMinimumSize(1200, 900);
    // An empty table stands in for a missing one, so the later row_count() calls need no null
    // check.
    if (!m_shotTable) m_shotTable = std::make_shared<Table>(Hdr::Shot, 0);
    // The two mouse handlers are created and connected once here, then handed to their plots again
    // on each reload. Connecting them in the reloads instead would make one press run its slot
    // several times.
    m_mapClick = std::make_shared<MouseClickUIH>();
    m_trendClick = std::make_shared<MouseClickUIH>();
    connect(m_mapClick.get(), &UIH::userEvent, this, &ParserTrendWidget::handleMapClick);
    connect(m_trendClick.get(), &UIH::userEvent, this, &ParserTrendWidget::handleTrendClick);

    auto* left = new QSplitter(Qt::Vertical);
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutWidget* spacing = panel->addGridLayoutWidget(0, 3, 3);
    // Both spacing fields go to the empty slot because their values are read at the moment of a
    // press or an "Add"; editing them changes nothing already picked.
    m_locationSpacingEdit =
        spacing->addLabeledLineEdit("Minimum location spacing", "2000", 0, this, SLOT(eventEater()));
    m_pickSeparationEdit =
        spacing->addLabeledLineEdit("Minimum offset pick separation", "1000", 1, this, SLOT(eventEater()));

    GridLayoutGroupBox* add = panel->addGridLayoutGroupBox("Add times using offset/velocity", 0);
    m_offsetEdit = add->addLabeledLineEdit("Offset", "4000", 0);
    m_velocityEdit = add->addLabeledLineEdit("Velocity", "200", 1);
    add->addPushButton("Add", 2, 1, this, SLOT(handleAddSet()));
    // What changes the trend is used as typed or refused on its field.
    checkNumberOnAccept(m_locationSpacingEdit, QStringLiteral("Minimum location spacing"), 100, 100000);
    checkNumberOnAccept(m_pickSeparationEdit, QStringLiteral("Minimum offset pick separation"), 10, 20000);
    checkNumberOnAccept(m_offsetEdit, QStringLiteral("Offset"), 100, 30000);
    // The lower bound also keeps the division by velocity in handleAddSet away from zero.
    checkNumberOnAccept(m_velocityEdit, QStringLiteral("Velocity"), 100, 20000);
    panel->addSpacing(40);

    GroupBoxLayoutWidget* azimuth = panel->addGroupBoxLayoutWidget(0, "Azimuthal moveout terms", new QVBoxLayout);
    m_applyAzimuth = azimuth->addCheckBox("Apply azimuthal terms", 0, this, SLOT(applyMoveout()));
    m_azimuthSlider = new SliderParameter_Double("Azimuth", 0, 0, 360);
    m_magnitudeSlider = new SliderParameter_Double("Magnitude (milliseconds)", 0, 0, 300);
    for (SliderParameter_Double* slider : {m_azimuthSlider, m_magnitudeSlider}) {
        azimuth->addWidget(slider, 0);
        connect(slider, &SliderParameter_Double::valueChanged, this, &ParserTrendWidget::handleSlider);
    }

    GridLayoutGroupBox* limits = panel->addGridLayoutGroupBox("Offset limits for azimuth display", 0);
    // The offset limits redraw the plots without touching the trend or the corrected gathers.
    m_minOffsetEdit = limits->addLabeledLineEdit("Minimum offset", "0", 0, this, SLOT(reloadTrendPlot()));
    m_maxOffsetEdit = limits->addLabeledLineEdit("Maximum offset", "20000", 1, this, SLOT(reloadTrendPlot()));
    panel->addStretch(10);
    panel->addPushButton("Clear moveout trend", 0, this, SLOT(handleClearTrend()));
    Tools_Qt::adjustFontSize(panel, -1, true);
    left->addWidget(panel);

    m_basemap = new Painter_CompositeWidget(nullptr, false, false, 1030, 4);
    m_basemap->m_showColorBar = false;
    m_basemap->m_showCursor = false;
    m_basemap->clearRenderables();
    left->addWidget(m_basemap);
    addWidget(left);

    auto* right = new QSplitter(Qt::Vertical);
    right->setMinimumWidth(500);
    m_offsetPlot = new Painter_CompositeWidget(nullptr, false, false, 1031, 4);
    m_azimuthPlot = new Painter_CompositeWidget(nullptr, false, false, 1032, 4);
    for (Painter_CompositeWidget* plot : {m_offsetPlot, m_azimuthPlot}) {
        plot->m_showColorBar = false;
        plot->m_showCursor = false;
        plot->clearRenderables();
        right->addWidget(plot);
    }
    addWidget(right);
    reloadBasemap();
}

ParserTrendWidget::~ParserTrendWidget() = default;

// Does nothing on purpose: it is the slot for fields that are read on use instead of on change.
void ParserTrendWidget::eventEater() {}

// Returns null without a parser or when the row lies outside either of its two lookup arrays. The
// row comes from the shot table but indexes the parser's arrays, so both must list the shots in
// the same order.
std::shared_ptr<Gather> ParserTrendWidget::loadGather(int64_t row)
{
    std::cout << "ParserTrendWidget::loadGather  sIdx: " << row << std::endl;
    if (!m_shotParser || row < 0 || row >= static_cast<int64_t>(m_shotParser->ShotLineID.size()) ||
        row >= static_cast<int64_t>(m_shotParser->ShotLineLookupMap.size())) {
        std::cout << "ParserTrendWidget::loadGather bad shot index " << row << std::endl;
        return nullptr;
    }
    return loadParsedShot(*m_shotParser, m_segy, m_headerMap, row);
}

void ParserTrendWidget::handleMapClick(UIH* handler)
{
    if (handler != m_mapClick.get()) return;
    std::cout << "ParserTrendWidget::handleMapClick : " << std::endl;
    // A refused spacing stops here, before the trend is changed.
    if (!fieldsAccepted(m_locationSpacingEdit)) return;
    const double spacing = acceptedNumber(m_locationSpacingEdit);
    const std::shared_ptr<MoveoutTrendData_Location> location =
        m_moveoutTrend->add(m_mapClick->WorldX, m_mapClick->WorldY, spacing, true);
    // The search starts from the location's own coordinates, not from the press, and leaves its
    // answer in the table's m_closestRow and m_closestFound. The row count is tested again below
    // so that an empty table never counts as a match.
    if (m_shotTable->row_count() > 0) m_shotTable->closest_row(location->m_x, location->m_y);
    const bool found = m_shotTable->row_count() > 0 && m_shotTable->m_closestFound;
    m_applyAzimuth->setChecked(location->m_applyAzimuth);
    // Locations hold the azimuth in radians and the slider shows degrees: about 1.5708 becomes 90.
    m_azimuthSlider->setValue(location->m_azimuth * 180.0 / kPi);
    m_magnitudeSlider->setValue(location->m_magnitude);
    // When no shot is found or it fails to load, the gathers already held stay in place.
    std::shared_ptr<Gather> shot = found ? loadGather(m_shotTable->m_closestRow) : nullptr;
    if (shot) {
        m_offsetGather = shot;
        // Two sort orders need two gathers. The copy is made before the preparation, so each gets
        // its own computed offsets and azimuths.
        m_azimuthGather = shot->copy();
        // One report per press, however many gathers lack the header.
        bool reported = false;
        const auto prepare = [&reported](const std::shared_ptr<Gather>& g, const char* column) {
            Tools_Gather::computeOffsetAndAzimuth_all(g, false);
            if (!g->headerExists(Hdr::Trace, Hdr::Offset) && !reported) {
                reported = true;
                VELMORA_REPORT("WTF");
            }
            // Each gather is sorted by the same header its plot uses for the horizontal axis.
            g->sortHeader(Hdr::Trace, column, true);
        };
        prepare(m_offsetGather, Hdr::Offset);
        prepare(m_azimuthGather, Hdr::Azimuth);
    }
    std::cout << "ParserTrendWidget::applyFilter : " << std::endl;
    applyMoveout();
    reloadBasemap();
}

void ParserTrendWidget::applyFilter()
{
    std::cout << "ParserTrendWidget::applyFilter : " << std::endl;
    applyMoveout();
}

// The sending slider is ignored because applyMoveout reads both sliders and the check box anyway.
void ParserTrendWidget::handleSlider(QWidget*) { applyMoveout(); }

// Writes the controls into the selected location, then applies that location to fresh copies of
// the loaded gathers. Without a selection the controls are not stored and the copies stay
// uncorrected. Call it after any change to picks or terms, since the plots draw the copies made
// here.
void ParserTrendWidget::applyMoveout()
{
    std::cout << "ParserTrendWidget::applyMoveout : " << std::endl;
    const std::shared_ptr<MoveoutTrendData_Location>& location = m_moveoutTrend->m_selected;
    if (location) {
        location->m_applyAzimuth = m_applyAzimuth->isChecked();
        location->m_azimuth = m_azimuthSlider->value() * kPi / 180.0;
        location->m_magnitude = m_magnitudeSlider->value();
    }
    // Starting from the uncorrected gathers keeps corrections from adding up: a magnitude moved
    // from 10 to 20 acts as 20, not 30. With no shot loaded the result is an empty gather, not
    // null, which reloadTrendPlot catches by its trace count.
    m_azimuthGatherCorrected = m_azimuthGather ? m_azimuthGather->copy() : std::make_shared<Gather>();
    m_offsetGatherCorrected = m_offsetGather ? m_offsetGather->copy() : std::make_shared<Gather>();
    if (location) {
        location->gather_apply(m_azimuthGatherCorrected);
        location->gather_apply(m_offsetGatherCorrected);
    }
    reloadTrendPlot();
    reloadBasemap();
}

// Adds one pick computed from a typed offset and velocity, for where pressing on the plot is
// impractical. It needs a selected location and corrected gathers.
void ParserTrendWidget::handleAddSet()
{
    std::cout << "ParserTrendWidget::handleAddSet : " << std::endl;
    const std::shared_ptr<MoveoutTrendData_Location> location = m_moveoutTrend->m_selected;
    if (!m_offsetGatherCorrected || !location) return;
    // All three fields are checked before the first pick is removed, so a refused value leaves the
    // picks untouched.
    for (QLineEdit* edit : {m_offsetEdit, m_velocityEdit, m_pickSeparationEdit})
        if (!fieldsAccepted(edit)) return;
    const double offset = acceptedNumber(m_offsetEdit);
    const double velocity = acceptedNumber(m_velocityEdit);
    const double separation = acceptedNumber(m_pickSeparationEdit);
    // Clearing comes first so that the new pick replaces its neighbours; in the other order it
    // would sit inside the window being cleared.
    location->pick_remove_window(offset, separation);
    // The factor 1000 turns seconds into milliseconds: offset 4000 at velocity 2000 gives a pick
    // at 2000 ms.
    location->pick_add(offset, offset * 1000.0 / velocity, separation);
    applyMoveout();
}

void ParserTrendWidget::handleTrendClick(UIH* handler)
{
    if (handler != m_trendClick.get()) return;
    std::cout << "ParserTrendWidget::handleTrendClick : " << std::endl;
    const std::shared_ptr<MoveoutTrendData_Location> location = m_moveoutTrend->m_selected;
    if (!m_offsetGatherCorrected || !location) return;
    // The plot places traces by their offset header, so the horizontal world coordinate is the
    // offset itself.
    const double offset = m_trendClick->WorldX;
    // A press at 30 where the trend stands at 1200 is stored as 1230. Before the first pick there
    // is no trend to add and the pressed time is taken as it is. The trend must be read before the
    // picks change below, as it is the one the display was corrected with.
    double time = m_trendClick->WorldY;
    // The display shows corrected times: the press is relative to the trend.
    if (!location->m_picks.empty()) time += location->trend_time(offset);
    if (!fieldsAccepted(m_pickSeparationEdit)) return;
    const double separation = acceptedNumber(m_pickSeparationEdit);
    location->pick_remove_window(offset, separation);
    location->pick_add(offset, time, separation);
    // Applying the trend again redraws the gather relative to the new pick, so the next press is
    // measured from the updated trend.
    applyMoveout();
}

void ParserTrendWidget::handleClearTrend()
{
    m_moveoutTrend->clear();
    reloadBasemap();
    reloadTrendPlot();
}

// Builds the map anew from the shot table, the trend's locations and the corrected gather. The
// locations overlay is kept between calls and reads the shared trend, while the points and the
// spider are made afresh.
void ParserTrendWidget::reloadBasemap()
{
    m_basemap->clearPlot();
    auto points = std::make_shared<PR_Table>();
    points->setTable(m_shotTable);
    points->m_xColumn = Hdr::Easting;
    points->m_yColumn = Hdr::Northing;
    points->m_colorColumn = Hdr::Elevation;
    points->m_colorByColumn = false;
    points->m_color = QColor(155, 155, 155);
    if (!m_locations) m_locations = std::make_shared<PR_MoveoutTrendLocations>(m_moveoutTrend);
    m_basemap->addOverlay(m_locations, 1000);
    m_basemap->addRenderable(points, 0);
    // Before the first applyMoveout there is no corrected gather and the map shows just shots and
    // locations. Afterwards the spider's lines are drawn without its own shot, station and CMP
    // marks.
    if (m_offsetGatherCorrected) {
        auto spider = std::make_shared<PR_GatherSpider>();
        spider->m_gather = m_offsetGatherCorrected;
        spider->m_showShots = false;
        spider->m_showStations = false;
        spider->m_showCmps = false;
        spider->m_showSpiderLines = true;
        m_basemap->addOverlay(spider, 1000);
    }
    m_basemap->setScaleMethod_0();
    m_basemap->mooz();
    // Added on each rebuild, after clearPlot, so that the map keeps answering presses.
    m_basemap->addUIH(m_mapClick);
}

// Redraws both trend plots from the corrected gathers without recomputing them, so a change of
// trend has to go through applyMoveout first.
void ParserTrendWidget::reloadTrendPlot()
{
    std::cout << "ParserTrendWidget::reloadTrendPlot : " << std::endl;
    Stopwatch clock;
    m_offsetPlot->clearPlot();
    m_azimuthPlot->clearPlot();
    // With four traces or fewer both plots are left blank. The return also skips adding the trend
    // handler at the end, so no picks are offered on an empty plot.
    if (!m_offsetGatherCorrected || m_offsetGatherCorrected->traceCount() <= 4) {
        m_offsetPlot->mooz();
        m_azimuthPlot->mooz();
        return;
    }
    if (!m_offsetWiggles) m_offsetWiggles = std::make_shared<PR_Wiggles>();
    setUpWiggles(m_offsetWiggles, m_offsetGatherCorrected, Hdr::Offset);
    m_offsetPlot->addRenderable(m_offsetWiggles, 0);
    m_selectedLocation = std::make_shared<PR_MoveoutTrendSelectedLocation>(m_moveoutTrend, false, false, true);
    m_offsetPlot->addOverlay(m_selectedLocation, 1000);
    addGuides(m_offsetPlot, "Offset");

    const double minimum = Tools_Qt::readDoubleClamped(m_minOffsetEdit, 20000, 0, 200000);
    const double maximum = Tools_Qt::readDoubleClamped(m_maxOffsetEdit, 20000, 0, 200000);
    // The range is cut from another copy because the traces outside it are dropped. Narrowing the
    // limits to 0-5000 and then widening them to 0-20000 brings the far traces back from the
    // corrected gather.
    m_azimuthGatherDisplay = m_azimuthGatherCorrected ? m_azimuthGatherCorrected->copy() : std::make_shared<Gather>();
    m_azimuthGatherDisplay->keepHeaderRange(Hdr::Trace, Hdr::Offset, minimum, maximum);
    if (!m_azimuthWiggles) m_azimuthWiggles = std::make_shared<PR_Wiggles>();
    // Receives the cut copy, while the offset plot above shows the corrected gather at all
    // offsets.
    setUpWiggles(m_azimuthWiggles, m_azimuthGatherDisplay, Hdr::Azimuth);
    m_azimuthPlot->addRenderable(m_azimuthWiggles, 0);
    addGuides(m_azimuthPlot, "Azimuth");

    // Presses are taken on the offset plot alone, since handleTrendClick reads the horizontal
    // position as an offset; on the azimuth plot it would be an angle.
    m_offsetPlot->addUIH(m_trendClick);
    elapsed_print_millisec(clock, "ParserTrendWidget::reloadTrendPlot()");
}

}  // namespace Tarnwick
