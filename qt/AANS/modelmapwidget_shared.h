#pragma once

// The pieces the AANS and VNS model windows share. Included only by their
// two sources; W is either window (same member names), its model either kind.

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/line.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "qt/Database/geometrywidget_difference.h"
#include "qt/Database/histogram_boxwidget.h"
#include "qt/Database/model_columnwidget.h"
#include "qt/Graphics/colorwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/tools_qt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

// ---- construction ----------------------------------------------------------------------------

// The analysis panel (already made) on top of the window, with "Reload all
// data" and the two screen capture buttons after its menus.
template <class W>
void modelMap_addAnalysis(W& w)
{
    w.m_screenCapper = std::make_shared<ScreenCapper>(&w);
    w.m_analysis->addSpacing(40);
    w.m_analysis->addPushButton(QStringLiteral("Reload all data"), 0, &w, SLOT(reloadCombos()));
    w.m_analysis->addToolButton(QIcon(QStringLiteral(":Images/Camera.png")),
                                QStringLiteral("Screen capture - just copy to clipboard"), 0, w.m_screenCapper.get(),
                                SLOT(screenshot_justclip()));
    w.m_analysis->addToolButton(QIcon(QStringLiteral(":Images/66.png")),
                                QStringLiteral("Screen capture - save to disk and copy to clipboard"), 0,
                                w.m_screenCapper.get(), SLOT(screenshot()));
    w.addWidget(w.m_analysis, 0);
    QObject::connect(w.m_analysis, SIGNAL(dataModified()), &w, SLOT(handleDataModified()));
}

// The last tab, "Error histogram", then the tabs into the window.
template <class W>
void modelMap_addHistogramTab(W& w)
{
    w.m_histogram = new Histogram_BoxWidget(nullptr, true);
    w.m_tabs->addTab(w.m_histogram, QStringLiteral("Error histogram"));
    QObject::connect(w.m_histogram, SIGNAL(request_reload()), &w, SLOT(handle_error_histogram_request()));
    QObject::connect(w.m_histogram, SIGNAL(request_kill_picks()), &w,
                     SLOT(handle_error_histogram_request_kill_picks()));
    QObject::connect(w.m_tabs, SIGNAL(currentChanged(int)), &w, SLOT(handleTabs(int)));
    w.addWidget(w.m_tabs, 10);
}

// The merge's profile line, polygon, moved shots and stations and database
// changes followed by the window.
template <class W>
void modelMap_connectMerge(W& w)
{
    Program_Merge* p = w.m_merge.get();
    QObject::connect(p, &Program_Merge::ipc_line, &w, &W::ipc_line);
    QObject::connect(p, &Program_Merge::signal_shot_moved, &w, &W::ipc_shotMoved);
    QObject::connect(p, &Program_Merge::signal_station_moved, &w, &W::ipc_stationMoved);
    QObject::connect(p, &Program_Merge::ipc_polygon_changed, &w, &W::ipc_polygon_changed);
    QObject::connect(p, &Program_Merge::signal_database_modified, &w, &W::reload);
}

// The map's colour histogram and value box, and both sides of the column
// difference set to this model (`modelType`: the kind's index in their model
// type list).
template <class W>
void modelMap_hookPlot(W& w, int modelType)
{
    w.m_plot->m_plot->m_histogramBox = w.m_colorHistogram;
    w.m_colorHistogram->setColorArray(w.m_plot->m_colorArray);
    QObject::connect(w.m_plot, &Painter_CompositeWidget::update_text_box, &w, &W::handle_update_text_box);
    for (Model_ColumnWidget* column : {w.m_columnDifference->m_columnA, w.m_columnDifference->m_columnB}) {
        if (!column || !column->m_cmbModelType) continue;
        column->m_cmbModelType->setCurrentIndex(modelType);
        column->m_listModel->selectText(QString::fromStdString(w.m_modelName));
        column->handleModelList();
    }
}

template <class W>
void modelMap_buildPlot(W& w);

// The map tab's splitter: the "Display" and "History" tabs, then the map
// plot; the caller adds the right-hand pane.
template <class W>
QSplitter* modelMap_startMapTab(W& w, QWidget* display, QWidget* history)
{
    auto* splitter = new QSplitter(Qt::Horizontal);
    auto* sideTabs = new QTabWidget;
    sideTabs->addTab(Tools_Qt::scrollable(display), QStringLiteral("Display"));
    sideTabs->addTab(history, QStringLiteral("History"));
    splitter->addWidget(sideTabs);
    modelMap_buildPlot(w);
    splitter->addWidget(w.m_plot);
    return splitter;
}

// The stretch of the map tab's three panes.
inline void modelMap_finishMapTab(QSplitter* splitter)
{
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 10);
    splitter->setStretchFactor(2, 2);
}

// The map plot and its mouse and key handlers.
template <class W>
void modelMap_buildPlot(W& w)
{
    w.m_plot = new Painter_CompositeWidget(nullptr, false, true, 1, 4);
    w.m_plot->setScaleMethod_0();
    w.m_cursor = std::make_shared<PR_CursorTrack>();
    w.m_uihMove = std::make_shared<MouseMoveUIH>();
    w.m_uihClick = std::make_shared<MouseClickUIH>();
    w.m_uihLine = std::make_shared<LineDragUIH>();
    w.m_uihPolygon = std::make_shared<PolyLineUIH>();
    w.m_uihPolygon->Closed = true;
    w.m_uihKey = std::make_shared<KeyClickUIH>();
    QObject::connect(w.m_uihMove.get(), &UIH::userEvent, &w, &W::handleUIH_MouseMove);
    QObject::connect(w.m_uihClick.get(), &UIH::userEvent, &w, &W::handleUIH_MouseClick);
    QObject::connect(w.m_uihLine.get(), &UIH::userEvent, &w, &W::handleUIH_LineDrag);
    QObject::connect(w.m_uihPolygon.get(), &UIH::userEvent, &w, &W::handleUIH_Polygon);
    QObject::connect(w.m_uihKey.get(), &UIH::userEvent, &w, &W::handleUIH_KeyClick);
}

// The "Shot" and "Station" tabs of the rows picked on the map.
template <class W>
void modelMap_addSelectionTabs(W& w, QTabWidget* tabs)
{
    w.m_shotSelection = new TableSelectionWidget(QStringLiteral("Left-click on map to select"));
    w.m_shotSelection->setTable(w.m_model->table_shot());
    w.m_stationSelection = new TableSelectionWidget(QStringLiteral("Left-click on map to select"));
    w.m_stationSelection->setTable(w.m_model->table_station());
    tabs->addTab(w.m_shotSelection, QStringLiteral("Shot"));
    tabs->addTab(w.m_stationSelection, QStringLiteral("Station"));
}

// The plot of the local velocity profile.
inline Painter_CompositeWidget* modelMap_newProfilePlot()
{
    auto* plot = new Painter_CompositeWidget(nullptr, false, false, 9091, 4);
    plot->setVerticalAxisTitle(QStringLiteral("Elevation"));
    plot->setHorizontalAxisTitle(QStringLiteral("Velocity"));
    return plot;
}

// "Track mouse cursor" and "Track shared zoom" (both ticked), then "Show
// shots" and "Show stations": two rows of `panel` with `margin`.
template <class W>
void modelMap_addTrackRows(W& w, BoxLayoutWidget* panel, int margin)
{
    BoxLayoutWidget* row1 = panel->addHBoxLayoutWidget(0, margin, 3);
    w.m_chkTrackCursor = row1->addCheckBox(QStringLiteral("Track mouse cursor"), 0);
    w.m_chkTrackCursor->setChecked(true);
    w.m_chkTrackZoom = row1->addCheckBox(QStringLiteral("Track shared zoom"), 0);
    w.m_chkTrackZoom->setChecked(true);
    BoxLayoutWidget* row2 = panel->addHBoxLayoutWidget(0, margin, 3);
    w.m_chkShowShots = row2->addCheckBox(QStringLiteral("Show shots"), 0, &w, SLOT(reload()));
    w.m_chkShowStations = row2->addCheckBox(QStringLiteral("Show stations"), 0, &w, SLOT(reload()));
}

// Rows 0 to 6 of the plot choice: the shots and stations coloured by a
// column (pixel size, decimation, "Convert to grid"), or a 2-D array (chosen).
template <class W>
void modelMap_addPlotRows(W& w, GridLayoutHelpers* plot)
{
    w.m_radGeometry =
        plot->addRadioButton(QStringLiteral("Shots and stations"), 0, 1, &w, SLOT(handleTypeChanged()));
    w.m_comboColumn = plot->addLabeledComboStringList(QStringLiteral("Select column"), 1, &w, SLOT(reload()));
    w.m_lePixelSize =
        plot->addLabeledLineEdit(QStringLiteral("Pixel size"), QStringLiteral("3"), 2, &w, SLOT(reload()));
    w.m_chkDecimate = plot->addCheckBox(QStringLiteral("Auto decimate large surveys"), 3, 1, &w, SLOT(reload()));
    w.m_chkDecimate->setChecked(true);
    w.m_pbConvertToGrid = plot->addPushButton(QStringLiteral("Convert to grid"), 4, 1, &w, SLOT(convertToGrid()));
    w.m_rad2D = plot->addRadioButton(QStringLiteral("2D array"), 5, 1, &w, SLOT(handleTypeChanged()));
    w.m_rad2D->setChecked(true);
    w.m_combo2D = plot->addLabeledComboStringList(QStringLiteral("Select 2D array"), 6, &w, SLOT(reload()));
}

// The "User controls" group with the left mouse button's mode in row 0; the
// caller adds the rest.
template <class W>
GridLayoutGroupBox* modelMap_addUserControls(W& w, BoxLayoutWidget* panel)
{
    GridLayoutGroupBox* user = panel->addGridLayoutGroupBox(QStringLiteral("User controls"), 0, 3, 3);
    user->addLabel(QStringLiteral("Select left mouse button"), 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    w.m_comboUIH = user->addComboBox(0, 1);
    w.m_comboUIH->addItems({QStringLiteral("Drag profile line"), QStringLiteral("Define polygon"),
                            QStringLiteral("Select location")});
    w.m_comboUIH->setCurrentIndex(0);
    QObject::connect(w.m_comboUIH, SIGNAL(currentIndexChanged(int)), &w, SLOT(handleComboUIH(int)));
    return user;
}

// The "History" tab: the "Model description" rows (label, value), "Reload
// history" and the model's history list.
template <class W>
QWidget* modelMap_buildHistoryTab(W& w, const std::vector<std::pair<const char*, QString>>& values)
{
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutGroupBox* description = panel->addGridLayoutGroupBox(QStringLiteral("Model description"), 0, 3, 3);
    int row = 0;
    for (const auto& [label, text] : values)
        label_setText_black(description->addLabeledValue(QString::fromLatin1(label), QString(), row++), text);
    panel->addPushButton(QStringLiteral("Reload history"), 0, &w, SLOT(reloadHistory()));
    w.m_historyList = new QListWidget;
    panel->addWidget(w.m_historyList, 10);
    Tools_Qt::adjustFontSize(panel, -1, true);
    return panel;
}

// ---- the map plot ----------------------------------------------------------------------------

// A plot of `values` on the nodes of `grid`, masked by its ray coverage.
inline std::shared_ptr<PR_SimpleGrid> modelMap_gridPlot(ModelGrid& grid,
                                                        const std::shared_ptr<Array_Float_2D>& values)
{
    auto plot = std::make_shared<PR_SimpleGrid>();
    plot->m_x0 = grid.originX();
    plot->m_y0 = grid.originY();
    plot->m_angle = grid.angle();
    plot->m_dx = plot->m_dy = grid.nodeSpacingH();
    plot->m_firstI = plot->m_firstJ = 0;
    plot->setValues(values);
    plot->m_mask = grid.array_bool(Hdr::RayPath_Coverage, false);
    return plot;
}

// The merge's shots and stations over `plot` (layer 1), each when its box
// is ticked.
inline void modelMap_addMergeTables(Painter_CompositeWidget* plot, Program_Merge& merge, QCheckBox* shots,
                                    QCheckBox* stations, bool decimate)
{
    const std::pair<QCheckBox*, std::shared_ptr<Table>> extras[] = {{shots, merge.shot_table()},
                                                                    {stations, merge.station_table()}};
    for (const auto& [box, table] : extras) {
        if (!box->isChecked() || !table) continue;
        auto layer = std::make_shared<PR_Table>(table);
        layer->m_thinOut = decimate;
        plot->addRenderable(layer, 1);
    }
}

// The model's stations and shots coloured by `column` (the pixel size
// given, 3 to 25).
template <class W>
void modelMap_addGeometry(W& w, const std::string& column, bool decimate)
{
    const int size = Tools_Qt::readIntClamped(w.m_lePixelSize, 3, 3, 25);
    for (const std::shared_ptr<Table>& table : {w.m_model->table_station(), w.m_model->table_shot()}) {
        if (!table) continue;
        auto layer = std::make_shared<PR_Table>(table);
        layer->m_colorByColumn = true;
        layer->m_colorColumn = column;
        layer->m_symbolSize = size;
        layer->m_thinOut = decimate;
        w.m_plot->addRenderable(layer, 0);
    }
}

// The last step of a reload: cursor, profile line (its length said),
// polygon, zoom and the mouse handlers.
template <class W>
void modelMap_addOverlays(W& w)
{
    w.m_plot->addOverlay(w.m_cursor, 0);
    if (w.m_line) {
        label_setText_blue(w.m_lblProfileLength, QString::asprintf("%f", w.m_line->length));
        auto lines = std::make_shared<PR_LineCollection>();
        lines->addLine(w.m_line);
        w.m_plot->addOverlay(lines, 0);
    } else {
        w.m_lblProfileLength->clear();
    }
    std::shared_ptr<Polygon> polygon = w.m_merge->polygon();
    if (polygon && polygon->hasArea()) w.m_plot->addOverlay(std::make_shared<PR_Polygon>(polygon), 0);
    w.m_plot->mooz();
    w.loadBaseUIH();
}

// ---- slots -----------------------------------------------------------------------------------

// The map's handlers: the left button's mode (profile line or polygon), then
// the click and key handlers (the key handler first with `keyFirst`), then
// the mouse move.
template <class W>
void modelMap_loadUIH(W& w, bool keyFirst)
{
    if (!w.m_plot) return;
    w.m_plot->resetUIHs();
    const int mode = w.m_comboUIH->currentIndex();
    if (mode == 0)
        w.m_plot->addUIH(w.m_uihLine);
    else if (mode == 1)
        w.m_plot->addUIH(w.m_uihPolygon);
    if (keyFirst) {
        w.m_plot->addUIH(w.m_uihKey);
        w.m_plot->addUIH(w.m_uihClick);
    } else {
        w.m_plot->addUIH(w.m_uihClick);
        w.m_plot->addUIH(w.m_uihKey);
    }
    w.m_plot->addUIH(w.m_uihMove);
}

// The column and 2-D array lists; false without a model.
template <class W>
bool modelMap_reloadSurveyCombos(W& w)
{
    if (!w.m_model) return false;
    w.m_comboColumn->setStrings(
        Tools_Qt::toStringList(Table::column_names_common(w.m_model->table_shot(), w.m_model->table_station())));
    w.m_combo2D->setStrings(Tools_Qt::toStringList(w.m_model->grid_names()));
    return true;
}

template <class W>
void modelMap_reloadHistory(W& w)
{
    if (!w.m_model || !w.m_historyList) return;
    w.m_historyList->clear();
    for (const std::string& line : w.m_model->history()) w.m_historyList->addItem(QString::fromStdString(line));
}

// The shots and stations column as a 2-D array (`fillRadius` nodes of
// filling), saved (a failure told) and shown.
template <class W>
void modelMap_convertToGrid(W& w, int fillRadius)
{
    if (!w.m_model) return;
    const std::string column = w.m_comboColumn->currentText().toStdString();
    std::cout << "DelayTimeMapWidget::convertToGrid " << column << std::endl;
    w.m_model->grid_CreateFromTables(column, -1e15f, 1e15f, fillRadius);
    modelSaveLanded(&w, *w.m_model, w.m_model->grids_save());
    w.reloadCombos();
    w.m_combo2D->selectText(QString::fromStdString(column));
    w.m_rad2D->setChecked(true);
    w.reload();
}

template <class W>
void modelMap_clearPolygon(W& w)
{
    if (!w.m_merge) return;
    w.m_merge->polygon_set(std::make_shared<Polygon>());
    w.m_merge->notify_polygon_changed();
    w.reload();
}

// The value of the node nearest (x, y) in the value box.
template <class W>
void modelMap_updateTextBox(W& w, double x, double y)
{
    if (!w.m_grid || !w.m_grid->m_values || !w.m_model || !w.m_model->grid()) return;
    const ModelGrid& grid = *w.m_model->grid();
    const Array_Float_2D& values = *w.m_grid->m_values;
    const double c = std::cos(grid.angle()), s = std::sin(grid.angle());
    const double d = grid.nodeSpacingH();
    const double dx = x - grid.originX(), dy = y - grid.originY();
    auto node = [](double v, int32_t n) {
        if (!(v > 0.0)) return 0;
        return static_cast<int32_t>(std::min<double>(v, std::max(n - 1, 0)));
    };
    const int32_t i = node((dx * c + dy * s) / d + 0.5, values.length1);
    const int32_t j = node((dy * c - dx * s) / d + 0.5, values.length2);
    w.m_plot->m_textBox->m_text = QString::asprintf("%f", static_cast<double>(w.m_grid->m_values->get(i, j)));
    w.m_plot->m_plot->update();
}

template <class W>
void modelMap_errorHistogram(W& w)
{
    if (!w.m_model) return;
    w.m_model->histogram_load();
    std::shared_ptr<Array_I64_1D> histogram = w.m_model->histogram();
    w.m_histogram->setHistogram(histogram ? histogram->clone() : nullptr);
}

template <class W>
void modelMap_polygonChanged(W& w, const std::string& merge)
{
    if (!w.m_merge || merge != w.m_merge->mergeName()) return;
    w.m_merge->polygon_load();
    w.reload();
}

// The shot and station rows nearest the click.
template <class W>
void modelMap_selectAtClick(W& w)
{
    w.m_shotSelection->extractTable(w.m_uihClick->WorldX, w.m_uihClick->WorldY);
    w.m_stationSelection->extractTable(w.m_uihClick->WorldX, w.m_uihClick->WorldY);
}

// The model read again with the merge's geometry, and the lists refilled.
template <class W>
bool modelMap_reloadModelData(W& w)
{
    if (!w.m_model) return false;
    w.m_model->reload();
    w.m_model->geom_refresh();
    w.reloadCombos();
    return true;
}

}  // namespace Tarnwick
