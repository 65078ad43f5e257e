#pragma once

// The pieces the AANS and VNS new-model forms share. Included only by their
// two sources; W is either form (same member names).

#include "qt/AANS/aans_analysiswidget.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/gridextents.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QLineEdit>
#include <QRadioButton>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

inline constexpr double kNewModelPi = 3.1415926;

// A read-only field of the form.
inline QLineEdit* newModel_output(GridLayoutGroupBox* group, const char* label, int row,
                                  const QString& text = QString())
{
    QLineEdit* edit = group->addLabeledLineEdit(QString::fromLatin1(label), text, row);
    edit->setEnabled(false);
    return edit;
}

// The merge's shots and stations that are not killed, and an empty grid
// extents with its preview layer.
template <class W>
void newModel_prepare(W& w)
{
    if (w.m_merge) {
        if (std::shared_ptr<Table> shots = w.m_merge->shot_table())
            w.m_liveShots = shots->select_rows(Hdr::Killed, -0.5, 0.5);
        if (std::shared_ptr<Table> stations = w.m_merge->station_table())
            w.m_liveStations = stations->select_rows(Hdr::Killed, -0.5, 0.5);
    }
    w.m_extents = std::make_shared<GridExtents>();
    w.m_extentsLayer = std::make_shared<PR_GridExtents>();
    w.m_extentsLayer->m_extents = w.m_extents;
}

// Rows 0 and 1 of "Model options": "New model name" and the grid's angle.
template <class W>
void newModel_addNameRows(W& w, GridLayoutGroupBox* options)
{
    w.m_leName = options->addLabeledLineEdit(QStringLiteral("New model name"), QString(), 0);
    w.m_leAngle = options->addLabeledLineEdit(QStringLiteral("Angle (degrees CCW from east)"), QStringLiteral("0"),
                                              1, &w, SLOT(reloadPlot()));
}

// "Water velocity" in `row`: the merge's "WaterVelocity" (1501 without one).
template <class W>
void newModel_addWaterVelocity(W& w, GridLayoutGroupBox* options, const std::shared_ptr<DataStore>& description,
                               int row)
{
    const std::string water = description ? description->value_get("WaterVelocity", "1501") : std::string("1501");
    w.m_leWaterVelocity =
        options->addLabeledLineEdit(QStringLiteral("Water velocity"), QString::fromStdString(water), row);
}

// "Import elevations from CSV" in `row` and the CSV file under it.
template <class W>
void newModel_addCsvRows(W& w, GridLayoutGroupBox* surface, int row)
{
    w.m_radImport = surface->addRadioButton(QStringLiteral("Import elevations from CSV"), row, 1);
    w.m_csvFile = new FileSelectorWidget_Grid(surface, row + 1, QStringLiteral("CSV elevation file"), true);
    w.m_csvFile->m_lePath->setEnabled(false);
}

// The preview plot, added to the form.
template <class W>
void newModel_addPlot(W& w)
{
    w.m_plot = new Painter_CompositeWidget(nullptr, false, false, 0, 0);
    w.m_plot->setScaleMethod_0();
    w.addWidget(w.m_plot);
}

// The preview's shot and station layers, and the dragged line that sets the
// angle.
template <class W>
void newModel_makeLayers(W& w)
{
    w.m_shotLayer = std::make_shared<PR_Table>();
    w.m_stationLayer = std::make_shared<PR_Table>();
    for (const auto& [layer, table] :
         {std::pair{w.m_shotLayer, w.m_liveShots}, std::pair{w.m_stationLayer, w.m_liveStations}}) {
        if (table) layer->setTable(table);
        layer->m_xColumn = Hdr::Easting;
        layer->m_yColumn = Hdr::Northing;
        layer->m_colorByColumn = false;
        layer->m_symbolSize = 3;
    }
    w.m_lineDrag = std::make_shared<LineDragUIH>();
    QObject::connect(w.m_lineDrag.get(), &UIH::userEvent, &w, &W::handleLineDrag);
}

// The grid extents over the live shots and stations at the typed angle,
// `nodeSpacing` apart, with cells of the horizontal node spacing `h`.
template <class W>
void newModel_updateExtents(W& w, double h, double nodeSpacing)
{
    const double a = Tools_Qt::readDoubleClamped(w.m_leAngle, 0.0, -1000.0, 1000.0);
    w.m_extentsLayer->m_color = QColor(255, 0, 0);
    w.m_extents->reset();
    w.m_extents->set_angle(a * kNewModelPi / 180.0);
    w.m_extents->set_node_spacing(nodeSpacing);
    w.m_extents->add_table(w.m_liveShots);
    w.m_extents->add_table(w.m_liveStations);
    w.m_extents->set_cell_size(h, h);
}

// A line dragged on the preview (at least 5 pixels) sets the angle.
template <class W>
void newModel_lineDragged(W& w)
{
    const LineDragUIH& h = *w.m_lineDrag;
    if (h.Dragging || h.Click) return;
    if (std::abs(h.m_endScreenX - h.m_startScreenX) + std::abs(h.m_endScreenY - h.m_startScreenY) < 5) return;
    const double angle =
        std::atan2(h.m_endWorldY - h.m_startWorldY, h.m_endWorldX - h.m_startWorldX) * 180.0 / kNewModelPi;
    w.m_leAngle->setText(QString::number(angle, 'g', 6));
    w.reloadPlot();
}

// Says the refusal under "Cannot create new model"; false.
inline bool newModel_refuse(QWidget* form, const QString& why)
{
    AskUser::instance().critical(form, QStringLiteral("Cannot create new model"), why);
    return false;
}

// The checks before a model is made, each refusal said: the name (in the
// merge's VNS folder with `vns`, else its AANS folder), live shots or
// stations (and `surfaceKnown`), and a readable CSV elevation file when
// elevations are imported.
template <class W>
bool newModel_accepted(W& w, const std::string& name, bool vns, bool surfaceKnown)
{
    if (!w.m_merge || name.size() < 2) return newModel_refuse(&w, QStringLiteral("Model name not valid"));
    const QString refusal = newModelNameRefusal(w.m_merge, vns, name);
    if (!refusal.isEmpty()) return newModel_refuse(&w, refusal);
    const int64_t live =
        (w.m_liveShots ? w.m_liveShots->row_count() : 0) + (w.m_liveStations ? w.m_liveStations->row_count() : 0);
    if (live == 0 || !surfaceKnown) return newModel_refuse(&w, QStringLiteral("No live shots or stations"));
    if (w.m_radImport->isChecked()) {
        const std::string csv = w.m_csvFile->text().toStdString();
        std::vector<std::string> lines;
        VelmoraFileSystem& fs = VelmoraFileSystem::instance();
        if (csv.empty() || !fs.file_exists(csv) || !fs.text_read(csv, lines, false) || lines.size() < 2)
            return newModel_refuse(&w, QStringLiteral("Cannot read CSV elevation file"));
    }
    return true;
}

// The checks of newModel_accepted asked on OK of the dialog that shows the
// form too, so that a refusal leaves the form open as typed.
template <class W>
void newModel_checkOnAccept(W& w, bool vns, std::function<bool()> surfaceKnown)
{
    new DialogAcceptCheck(&w, [&w, vns, surfaceKnown](QWidget*) {
        return newModel_accepted(w, w.modelName(), vns, surfaceKnown());
    });
}

}  // namespace Tarnwick
