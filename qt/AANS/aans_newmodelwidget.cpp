/*
 * Lays out the form of a new model, previews its node grid as the edits change, and turns the
 * accepted numbers into a saved AANS_Model. reloadPlot() reads the edits through previewNumber()
 * with limits, so a half-typed field can still be drawn, while createNewModel() reads them through
 * acceptedNumber() once fieldsAccepted() has passed. Both rely on m_extents, which updateExtents()
 * brings up to date, and on m_elevations, the elevation bounds taken in the constructor. The
 * vertical node count is worked out by the same formula in both places, so a change to one must be
 * made to the other.
 */
#include "qt/AANS/aans_newmodelwidget.h"

#include "data/AANS/aans_model.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/bounds.h"
#include "data/Shared/datastore.h"
#include "data/Shared/gridextents.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/AANS/aans_analysiswidget.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <utility>

namespace Tarnwick {

AANS_NewModelWidget::AANS_NewModelWidget(const std::shared_ptr<Program_Merge>& merge)
    : TomoNewModelForm(merge, false)
{
    setObjectName(QStringLiteral("AANS_NewModelWidget"));
    if (m_merge) m_elevations = m_merge->geometry_bounds(Hdr::Elevation);
    // An empty Bounds stands in when there is no merge or it gives no bounds, so min and max can
    // be read below without a null test; the last check on OK tests its valid flag.
    if (!m_elevations) m_elevations = std::make_shared<Bounds>();

    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutGroupBox* options = panel->addGridLayoutGroupBox(QStringLiteral("Model options"), 0, 3, 3);
    addNameRows(options);
    // The row numbers are set by hand and interleave with those passed to addHorizontalSpacing()
    // and addWaterVelocity(), so a new row means renumbering those below it.
    m_leVerticalSpacing = options->addLabeledLineEdit(QStringLiteral("Vertical node spacing"), QStringLiteral("40"),
                                                      2, this, SLOT(reloadPlot()));
    addHorizontalSpacing(options, QStringLiteral("120"), 3);
    m_leDepth = options->addLabeledLineEdit(QStringLiteral("Model depth (ft/m)"), QStringLiteral("2000"), 4, this,
                                            SLOT(reloadPlot()));
    m_leNodeCountZ = outputField(options, "Vertical node count", 5);
    const std::shared_ptr<DataStore> description = m_merge ? m_merge->dataStore() : nullptr;
    addWaterVelocity(options, description, 6);
    m_leVelocitySurface = options->addLabeledLineEdit(QStringLiteral("Velocity at surface"), QStringLiteral("3000"), 7);
    m_leVelocityBottom =
        options->addLabeledLineEdit(QStringLiteral("Velocity at max depth"), QStringLiteral("19000"), 8);

    GridLayoutGroupBox* surface = panel->addGridLayoutGroupBox(QStringLiteral("Surface elevation"), 0, 3, 3);
    m_radInterpolate = surface->addRadioButton(QStringLiteral("Interpolate shot/station elevations"), 0, 1);
    m_radInterpolate->setChecked(true);
    addCsvRows(surface, 1);

    panel->addPushButton(QStringLiteral("Apply options..."), 0, this, SLOT(reloadPlot()));

    GridLayoutGroupBox* model = panel->addGridLayoutGroupBox(QStringLiteral("Model description"), 0, 3, 3);
    m_leCountI = outputField(model, "Inline node count", 0);
    m_leCountC = outputField(model, "Crossline node count", 1);
    m_leMinElevation =
        outputField(model, "Minimum surface elevation", 2, QString::number(m_elevations->min, 'g', 6));
    m_leMaxElevation =
        outputField(model, "Maximum surface elevation", 3, QString::number(m_elevations->max, 'g', 6));

    // The velocities filled in above are for feet. They are replaced here when there is no data
    // store or its "Units" is not "Feet". This has to follow addWaterVelocity(), because it writes
    // to m_leWaterVelocity.
    if (!description || description->value_get("Units", "Feet") != "Feet") {
        m_leVelocitySurface->setText(QStringLiteral("1510"));
        m_leVelocityBottom->setText(QStringLiteral("4000"));
        m_leWaterVelocity->setText(QStringLiteral("1510"));
    }
    panel->addStretch(10);
    Tools_Qt::adjustFontSize(panel, -1, true);
    addWidget(panel);

    addPlot();
    // Index 0 is the panel, which takes no extra width, and index 1 the plot, which takes what is
    // left; the indices follow the order in which the two were added.
    setStretchFactor(0, 0);
    setStretchFactor(1, 10);
    makeLayers();
    // Comes after all the fields and the plot exist, since it reads the spacing and depth edits
    // and writes the node count.
    reloadPlot();
    // The numbers the model is made with, refused on OK with their ranges.
    const QString dz = QStringLiteral("Vertical node spacing"), depth = QStringLiteral("Model depth (ft/m)"),
                  vs = QStringLiteral("Velocity at surface"), vd = QStringLiteral("Velocity at max depth");
    checkNumberOnAccept(m_leVerticalSpacing, dz, 1.0, 1000.0);
    checkNumberOnAccept(m_leDepth, depth, 3.0, 100000.0);
    // The limit is a function because it depends on another field at the time of OK: with a
    // spacing of 40 the depth must be at least 120.
    checkAtLeastOnAccept(
        m_leDepth, depth, [this] { return 3.0 * acceptedNumber(m_leVerticalSpacing); },
        QStringLiteral("3 times \"%1\"").arg(dz));
    checkNumberOnAccept(m_leVelocitySurface, vs, 10.0, 100000.0);
    checkNumberOnAccept(m_leVelocityBottom, vd, 11.0, 1000000.0);
    // Keeps the velocity at depth above that at the surface by at least 1: a surface velocity of
    // 3000 asks for 3001 or more.
    checkAtLeastOnAccept(
        m_leVelocityBottom, vd, [this] { return acceptedNumber(m_leVelocitySurface) + 1.0; },
        QStringLiteral("more than \"%1\"").arg(vs));
    // The node count and the top of the model are both computed from these bounds, so a model
    // needs valid ones.
    checkOnAccept([this] { return m_elevations->valid; });
}

AANS_NewModelWidget::~AANS_NewModelWidget() = default;

void AANS_NewModelWidget::reloadPlot()
{
    m_plot->m_plot->clearRenderables();
    m_plot->resetUIHs();
    const double h = previewNumber(m_leHorizontalSpacing, 100.0, 2.0, 2000.0);
    const double v = previewNumber(m_leVerticalSpacing, 100.0, 2.0, 2000.0);
    updateExtents(h, 2.5 * h);
    std::cout << "AANS_NewModelWidget::reloadPlot()  gridExtents->getSizeI() " << m_extents->getSizeI()
              << " gridExtents->countI() " << m_extents->countI() << " gridExtents->countC() "
              << m_extents->countC() << std::endl;
    // The lower limit of three spacings mirrors the check made on OK.
    const double d = previewNumber(m_leDepth, 1000.0, 3.0 * v, 100000.0);
    // The nodes reach from the highest surface point to the model depth below the lowest one. With
    // elevations 100 to 500, depth 2000 and spacing 40 that is 2400 / 40 = 60, plus 2 gives 62.
    // The cast drops a fraction, which the added nodes make up for.
    const int nz = static_cast<int>((m_elevations->max - (m_elevations->min - d)) / v) + 2;
    m_leNodeCountZ->setText(QString::number(nz));
    showPreview(true);
}

bool AANS_NewModelWidget::createNewModel()
{
    const std::string name = modelName();
    // The fields and the name as OK of the form's dialog checks them.
    if (!fieldsAccepted(this)) return false;
    const bool importElevations = m_radImport->isChecked();
    // The elevation file as the user named it.
    const RootPath csv =
        importElevations ? VelmoraAppData::root_path_of(m_csvFile->text().toStdString()) : RootPath();
    const std::string folder = m_merge->path("AANS").child(name).text();

    // Brings m_extents in line with the fields as they now stand, before the ray-path grid is laid
    // over it.
    reloadPlot();
    std::cout << "AANS_NewModelWidget::createNewModel()  gridExtents->getSizeI() " << m_extents->getSizeI()
              << " gridExtents->countI() " << m_extents->countI() << " gridExtents->countC() "
              << m_extents->countC() << std::endl;
    // Must come before m_rayPathGrid is read below; the matching rayPath_reset() waits until the
    // model has been constructed from that grid.
    m_merge->rayPath_Prep(m_extents, true);
    const double dz = acceptedNumber(m_leVerticalSpacing);
    const double d = acceptedNumber(m_leDepth);
    const double minE = m_elevations->min, maxE = m_elevations->max;
    const int32_t nz = static_cast<int32_t>((maxE - (minE - d)) / dz) + 2;
    // The top lies half a spacing above the highest surface point: 520 for a maximum elevation of
    // 500 and a spacing of 40.
    const double maxZ = maxE + 0.5 * dz;
    std::cout << "AANS_NewModelWidget::createNewModel() AANS_Model... path " << folder << " name " << name
              << std::endl;
    // The grid the ray-path preparation laid over the extents.
    std::shared_ptr<ModelGrid> grid = m_merge->m_rayPathGrid ? m_merge->m_rayPathGrid : m_merge->model_grid();
    auto model = std::make_shared<AANS_Model>(m_merge, name, m_merge->shot_table(), m_merge->station_table(), grid,
                                              nz, maxZ, dz, importElevations, csv);
    std::cout << "AANS_NewModelWidget::createNewModel() AANS_Model done" << std::endl;
    m_merge->rayPath_reset();

    const double vs = acceptedNumber(m_leVelocitySurface);
    const double vd = acceptedNumber(m_leVelocityBottom);
    // The starting model is given as slowness, 1000 / velocity: 3000 at the surface becomes 0.333
    // and 19000 at depth 0.0526. The fill is skipped when the model has no slowness array.
    if (std::shared_ptr<Partial3D_Float> slowness = model->threeD_Get(Hdr::Slowness))
        slowness->fill_linear(static_cast<float>(1000.0 / vs), static_cast<float>(1000.0 / vd));
    const double w = acceptedNumber(m_leWaterVelocity);
    // Set before the model is saved below, so that the value is there when save() runs.
    model->dataStore()->value_set_double("WaterVelocity", w);
    // Each step runs only if the one before succeeded: after a failed construction neither save is
    // tried, and save() is not reached when the 3-D arrays could not be written.
    const bool saved = !model->saveFailed() && model->threeD_save() && model->save();
    // Worked out before the return, because the model pointer is moved away there.
    const bool whole =
        model->folderExists() && VelmoraFileSystem::instance().file_exists(model->path_of(Hdr::DescriptionFile));
    // newModelLanded() comes first in the condition so that it runs whatever the value of whole,
    // which affects only the result returned.
    return newModelLanded(this, std::move(model), saved) && whole;
}

}  // namespace Tarnwick
