/*
 * Lets the user step through DX/DY bins: a click on the fold plot or a bin key ends in loadBin,
 * which fetches the gather of that bin and has the display rebuilt. handleComboBinning has to find
 * a sort map first, since clicks, mouse moves and bin keys do nothing without one. An optional
 * guide line narrows the gather to traces near it, and selectTraces, arrangeDisplay and
 * addMapOverlays carry that line into the selection, the trace order and the map.
 * test_batch_picker packs the same line, radius and stream into a record for a batch job.
 */
#include "qt/Refraction/delatxdeltaypickerwidget.h"

#include "data/Gather/gather.h"
#include "data/Gather/stream.h"
#include "data/Gather/tools_gather.h"
#include "data/Job/Stack/dxdysort.h"
#include "data/Job/dxdyflow.h"
#include "data/ProgramLogic/ipc_receiver.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/deltax_deltay_sort.h"
#include "data/Shared/bounds.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/line.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_locations.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Graphics/widgets.h"
#include "qt/Refraction/refractionmapwidget.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"
#include "qt/Stream/streameditorwidget.h"
#include "qt/Stream/streamitemsequence_ui.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

// The guide line and the marker are made before buildFrame, so they exist for whatever the frame's
// set-up calls. The font change has to follow it, because buildBinningPanel creates m_foldLabel.
DelatXDeltaYPickerWidget::DelatXDeltaYPickerWidget(const std::shared_ptr<Program_Merge>& merge, int number, int mode)
    : BinPickerFrame(merge, number, QStringLiteral("DXDY"), "DelatXDeltaYPickerWidget"), m_mode(mode)
{
    setObjectName(QStringLiteral("DelatXDeltaYPickerWidget"));
    setInitialGuideLine();
    m_binMarker = std::make_shared<PR_Points>();
    m_binMarker->m_inBase = false;
    m_binMarker->m_inOverlay = true;
    m_binMarker->m_connect = false;
    buildFrame();
    // The cursor's offset and azimuth stand out from the smaller panel font.
    Tools_Qt::adjustFontSize(m_foldLabel, 2, false);
    connect(IPC_Receiver::instance(), &IPC_Receiver::ipc_dxdy_created, this,
            &DelatXDeltaYPickerWidget::ipc_dxdy_created);
}

DelatXDeltaYPickerWidget::~DelatXDeltaYPickerWidget() = default;

// Lays the first guide line from west to east through the middle of the area that shots and
// stations cover together. With eastings 1000 to 5000 and northings 200 to 800 it runs from (1000,
// 500) to (5000, 500).
void DelatXDeltaYPickerWidget::setInitialGuideLine()
{
    auto east = std::make_shared<Bounds>();
    auto north = std::make_shared<Bounds>();
    for (const auto& table : {m_merge->shot_table(), m_merge->station_table()}) {
        // A missing table, or one without both coordinate columns, is passed over, so either table
        // alone is enough to place the line.
        if (!table || !table->column_exists(Hdr::Easting) || !table->column_exists(Hdr::Northing)) continue;
        east->merge(table->column_range(Hdr::Easting, false));
        north->merge(table->column_range(Hdr::Northing, false));
    }
    if (east->valid && north->valid) {
        const double middle = 0.5 * (north->min + north->max);
        m_guideLine = std::make_shared<Line>(east->min, middle, east->max, middle);
    } else {
        // A survey without shots and stations: a short line keeps the window usable.
        m_guideLine = std::make_shared<Line>(0.0, 0.0, 100.0, 0.0);
    }
}

// ---- controls -------------------------------------------------------------------------------------

void DelatXDeltaYPickerWidget::buildBinningPanel(BoxLayoutWidget* panel)
{
    m_foldLabel = panel->addLabel(QString(), 0, Qt::AlignCenter);
    m_foldPlot = new Painter_CompositeWidget(nullptr, true, false, 1000, 4);
    // This plot's axes are coordinate differences between station and shot, not map positions, so
    // it keeps its cursor and zoom to itself.
    m_foldPlot->m_shareCursor = false;
    m_foldPlot->m_followLinkedZoom = false;
    panel->addWidget(m_foldPlot, 10);
    m_foldClick = std::make_shared<MouseClickUIH>();
    m_foldMove = std::make_shared<MouseMoveUIH>();
    // The two handlers are created and connected once. handleComboBinning attaches them to the
    // plot again for each binning, so the connections must not be repeated there.
    connect(m_foldClick.get(), &UIH::userEvent, this, &DelatXDeltaYPickerWidget::handleMouseClickFold);
    connect(m_foldMove.get(), &UIH::userEvent, this, &DelatXDeltaYPickerWidget::handleMouseMoveFold);
}

void DelatXDeltaYPickerWidget::buildCentreRowExtras(BoxLayoutWidget* row)
{
    m_chkUseGuideLine = row->addCheckBox(QStringLiteral("Use guide line"), 0, this, SLOT(handleGuideLineOptions()));
    m_chkUseGuideLine->setChecked(true);
    row->addLabel(QStringLiteral("Radius (ft/m)"), 0, Qt::AlignCenter);
    // The starting radius follows the project's units: 400 for feet, 100 otherwise.
    const bool feet = m_merge->dataStore()->value_get(Hdr::Units, Hdr::Feet) == Hdr::Feet;
    m_leGuideLineRadius = row->addLineEdit(feet ? QStringLiteral("400") : QStringLiteral("100"), 0, this,
                                           SLOT(handleGuideLineOptions()));
    // The batch picker's strip radius, as the job takes it; the selection
    // shown and the arrow keys' step read it as this check does.
    checkOptionOnAccept(m_leGuideLineRadius, QStringLiteral("Radius (ft/m)"), DxDyFlow::declaredOptions(),
                        "m_leGuideLineRadius");
}

void DelatXDeltaYPickerWidget::buildQCTabExtras(BoxLayoutWidget* tab)
{
    tab->addSpacing(30);
    GridLayoutWidget* grid = tab->addGridLayoutWidget(0);
    m_le_batch_num_threads = grid->addLabeledLineEdit(QStringLiteral("Number of threads"), QStringLiteral("8"), 0);
    checkOptionOnAccept(m_le_batch_num_threads, QStringLiteral("Number of threads"), DxDyFlow::declaredOptions(),
                        "m_le_batch_num_threads");
    grid->addPushButton(QStringLiteral("Start batch picker"), 1, 1, this, SLOT(test_batch_picker()));
    tab->addSpacing(30);
}

std::vector<std::string> DelatXDeltaYPickerWidget::binningNames()
{
    std::vector<std::string> names = m_merge->dxdy_list();
    std::sort(names.begin(), names.end());
    return names;
}

// ---- binnings and bins ---------------------------------------------------------------------------

void DelatXDeltaYPickerWidget::handleComboBinning()
{
    // The old map is dropped before anything else, so if the new binning can't be found, clicks
    // and bin keys find no map and do nothing.
    m_sortMap.reset();
    m_plot->m_plot->clearRenderables();
    m_plot->clearRenderables();
    m_plot->mooz();
    // Handlers come off here and go back on at the end, which keeps them from being attached twice
    // and leaves an empty plot without any.
    m_foldPlot->resetUIHs();
    m_foldPlot->m_plot->clearRenderables();
    m_foldPlot->clearRenderables();
    if (m_comboBinning->count() == 0) {
        m_foldPlot->mooz();
        return;
    }
    m_binningName = m_comboBinning->currentText().toStdString();
    m_sortMap = m_merge->dxdy_get(m_binningName);
    // Without a map the plots stay cleared and the mouse handlers stay detached.
    if (!m_sortMap) return;
    m_foldRenderable = std::make_shared<PR_DeltaX_DeltaY_Sort_Map>(m_sortMap);
    m_foldPlot->addRenderable(m_foldRenderable, 1000);
    m_foldPlot->setScaleMethod_0();
    m_foldPlot->setHorizontalAxisTitle(QStringLiteral("StationX - ShotX"));
    m_foldPlot->setVerticalAxisTitle(QStringLiteral("StationY - ShotY"));
    m_foldPlot->setColorBarTitle(QStringLiteral("Trace count within bin"));
    m_foldPlot->addOverlay(m_binMarker, 1000);
    m_foldPlot->mooz();
    m_foldPlot->addUIH(m_foldMove);
    m_foldPlot->addUIH(m_foldClick);
}

// Snaps a position to its bin, fetches that bin's gather and has the display rebuilt. The fold
// click, the bin keys and reloadBin all come through here, so m_dx and m_dy hold whole multiples
// of the bin size once a bin is loaded.
void DelatXDeltaYPickerWidget::loadBin(double dx, double dy)
{
    if (!m_sortMap) return;
    const auto [ix, iy] = m_sortMap->index(dx, dy);
    const int64_t bin = m_sortMap->m_binSize;
    // The position is the bin index times the bin size: with a bin size of 100, index (3, -2)
    // gives DX 300 and DY -200.
    m_dx = static_cast<double>(ix * bin);
    m_dy = static_cast<double>(iy * bin);
    // From now on reloadBin has a position to fetch again.
    m_binLoaded = true;
    m_binGather = m_merge->gather_dxdy(m_dx, m_dy, m_binningName);
    m_newGather = true;
    Tools_Gather::flag_dead_traces(m_binGather);

    // The marker shows one bin at a time, so the previous point goes before the new one is added.
    m_binMarker->m_x.clear();
    m_binMarker->m_y.clear();
    m_binMarker->m_labels.clear();
    m_binMarker->addPoint(m_dx, m_dy);
    m_binMarker->m_symbolColor = QColor(0, 0, 0, 255);
    m_binMarker->m_symbolSize = 7;
    m_binMarker->m_symbols = true;
    m_foldPlot->m_plot->update();

    // The offset is the length of the (DX, DY) vector: 300 and -400 show as 500.0. The tiny term
    // under the root doesn't reach the one decimal shown; at (0, 0) the label still reads 0.0.
    label_setText_blue(m_plot->m_topLabel,
                       QString::asprintf("DX=%0.1f   DY=%0.1f  Offset=%0.1f", m_dx, m_dy,
                                         std::sqrt(m_dx * m_dx + 1e-10 + m_dy * m_dy)));
    // Comes last, because the gather, its dead trace flags and m_newGather must be in place before
    // the display is rebuilt.
    handleNewInputGatherOrModelChanged();
}

void DelatXDeltaYPickerWidget::reloadBin()
{
    // Before the first bin there is nothing to fetch again.
    if (m_binLoaded) loadBin(m_dx, m_dy);
}

void DelatXDeltaYPickerWidget::handleMouseClickFold(UIH* /*handler*/)
{
    if (m_sortMap) loadBin(m_foldClick->WorldX, m_foldClick->WorldY);
}

void DelatXDeltaYPickerWidget::handleMouseMoveFold(UIH* /*handler*/)
{
    if (!m_sortMap) return;
    // World coordinates on this plot are already StationX - ShotX and StationY - ShotY, so the
    // distance from the origin is the offset.
    const double x = m_foldMove->WorldX;
    const double y = m_foldMove->WorldY;
    const int offset = static_cast<int>(std::sqrt(x * x + y * y));
    // The angle runs counter-clockwise from the positive X axis, from -180 to 180, and isn't a
    // compass bearing: a station due north of its shot reads 90, one to the south-east at equal
    // distances reads -45. The cast drops the fraction.
    const int azimuth = static_cast<int>(std::atan2(y, x) * 180.0 / 3.14159);
    label_setText_blue(m_foldLabel, QString::asprintf("Offset = %d   Azimuth = %d", offset, azimuth));
}

// ---- guide line ---------------------------------------------------------------------------------

bool DelatXDeltaYPickerWidget::guideLineActive() const
{
    // The checkbox pointer is tested as well, so a call made before the control exists answers
    // false.
    return m_guideLine && m_chkUseGuideLine && m_chkUseGuideLine->isChecked();
}

std::shared_ptr<Gather> DelatXDeltaYPickerWidget::selectTraces()
{
    // Null means that no guide line selection was made.
    if (!guideLineActive()) return nullptr;
    const double radius = previewNumber(m_leGuideLineRadius, 200.0);
    std::shared_ptr<Gather> selection = m_guideLine->projection(m_binGather, radius, true);
    // arrangeDisplay sorts by projection only when this flag is set.
    m_guideLineUsed = true;
    return selection;
}

void DelatXDeltaYPickerWidget::arrangeDisplay()
{
    if (!m_guideLineUsed || !m_wiggles->m_gather) return;
    m_wiggles->m_axisMode = 0;
    // Both sort keys name the same header, so the order depends on the projection along the line
    // alone.
    m_wiggles->m_gather->sortTwoHeaders(Hdr::Trace, "Projection", Hdr::Trace, "Projection", true);
}

void DelatXDeltaYPickerWidget::addMapOverlays()
{
    if (!guideLineActive()) return;
    // The segment takes the end points as they are now and doesn't follow the line, so a moved
    // line needs a new overlay.
    m_map->addExtraOverlay(std::make_shared<PR_LineSegment>(m_guideLine->x1, m_guideLine->y1, m_guideLine->x2,
                                                            m_guideLine->y2, QColor(0, 0, 0), 2.0f));
}

void DelatXDeltaYPickerWidget::handleMapDefineLine()
{
    if (!m_map->m_line) return;
    // The line object is shared with the map, not copied, so a later arrow key changes the map's
    // line too.
    m_guideLine = m_map->m_line;
    handleNewInputGatherOrModelChanged();
}

// Returns true when the key was used. Bin actions need a sort map and are tried first, so an
// action bound to an arrow key moves the bin and not the guide line; arrows otherwise need an
// active guide line.
bool DelatXDeltaYPickerWidget::handleKindKey(const QString& action, int key)
{
    using namespace Hdr::Action;
    if (m_sortMap) {
        const double bin = m_sortMap->m_binSize;
        if (action == DXDYIncreaseDX) {
            // Moves by exactly one bin: from DX 300 with a bin size of 100 the request is for 400,
            // which loadBin snaps again.
            loadBin(m_dx + bin, m_dy);
            return true;
        }
        if (action == DXDYDecreaseDX) {
            loadBin(m_dx - bin, m_dy);
            return true;
        }
        if (action == DXDYIncreaseDY) {
            loadBin(m_dx, m_dy + bin);
            return true;
        }
        if (action == DXDYDecreaseDY) {
            loadBin(m_dx, m_dy - bin);
            return true;
        }
    }
    const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    if (!arrow || !guideLineActive()) return false;
    // Half a radius per key press makes neighbouring strips overlap: a radius of 400 moves the
    // line by 200.
    const double step = previewNumber(m_leGuideLineRadius, 200.0) * 0.5;
    if (key == Qt::Key_Left) m_guideLine->offset(step);
    else if (key == Qt::Key_Right) m_guideLine->offset(-step);
    else if (key == Qt::Key_Up) m_guideLine->shift(0.2);
    else m_guideLine->shift(-0.2);
    // The line was changed in place, which redraws nothing by itself, so the selection has to be
    // made again.
    handleNewInputGatherOrModelChanged();
    return true;
}

// ---- jobs and suggestions -------------------------------------------------------------------------

DelatXDeltaYPickerWidget::SortJob DelatXDeltaYPickerWidget::sortJob() const
{
    return {"DxDySort", DxDySort::declaredOptions()};
}

void DelatXDeltaYPickerWidget::sortStartedMessage()
{
    AskUser::instance().message(this, QStringLiteral("DX/DY sort"),
                                QStringLiteral("DX/DY Sort running as a batch job. \nRun time is roughly 1 hour per 60 million traces"));
}

void DelatXDeltaYPickerWidget::test_batch_picker()
{
    // An empty or one-character binning name starts no job, and no message is shown.
    if (m_binningName.size() < 2) return;
    // The radius and the thread count go to the job as typed, or are refused
    // on their field and nothing starts.
    if (!fieldsAccepted(m_leGuideLineRadius) || !fieldsAccepted(m_le_batch_num_threads) ||
        !m_streamEditor->m_sequence->panelsAccepted())
        return;
    auto record = std::make_shared<DataStore>();
    // The job gets its settings through this record: stream and line as serialized buffers, the
    // project and binning by name and path.
    record->buffer_set("Stream", m_streamEditor->m_sequence->serialize_STL());
    auto line = std::make_shared<Buffer>(1000);
    m_guideLine->serialize(line);
    record->buffer_set("Line", line);
    std::shared_ptr<StreamItemSequence> sequence = m_streamEditor->buildSequence();
    // A sequence that can't be built counts as not using the GPU. Otherwise the answer is what
    // reset() returns, so the sequence is built here for this question only; the job gets the
    // serialized one.
    record->value_set_bool("use_gpu", sequence && sequence->reset());
    record->value_set("DX_DY_Name", m_binningName);
    record->value_set(Hdr::Merge_Name, m_merge->mergeName());
    record->value_set("VelmoraPath", m_merge->projectPath());
    record->value_set(Hdr::ClassName, "DxDyFlow");
    // The texts go in unparsed, under the same option names that checkOptionOnAccept was given for
    // these fields. Renaming one means renaming both.
    record->value_set("m_leGuideLineRadius", m_leGuideLineRadius->text().toStdString());
    record->value_set("m_le_batch_num_threads", m_le_batch_num_threads->text().toStdString());
    Tools_Qt::launchSingleCPU(record);
}

void DelatXDeltaYPickerWidget::show_suggestions()
{
    std::cout << "DelatXDeltaYPickerWidget::show_suggestions() " << std::endl;
    if (!VelmoraAppData::instance().suggestions_get()) return;
    std::cout << "DelatXDeltaYPickerWidget::show_suggestions() ON " << std::endl;
    // The hint is only for projects without a binning to choose from.
    if (m_comboBinning->count() != 0) return;
    const int chosen = SuggestionDialog::showSuggestions(this, QStringLiteral("Suggested next step"),
                                                         {QStringLiteral("No Dx/DY sorts exist - create a new sort")});
    // Index 0 is the single entry offered; for another result nothing is started.
    if (chosen == 0) newBinning();
}

}  // namespace Tarnwick
