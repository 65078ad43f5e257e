/*
 * Lays a node grid over a survey's live shots and stations, shows it on a plot and makes a
 * delay-time model on it when asked. The constructor filters the tables, builds the fields and
 * ends in reloadPlot, which turns the angle and spacing fields into m_extents, the one grid that
 * both the red outline and createNewModel use. A line dragged on the plot goes into the angle
 * field first and is laid out from there, so the field stays the source of the angle.
 * createNewModel runs its checks, rebuilds the grid, creates the folder and then the model.
 */
#include "qt/DelayTime/newdtmodelwidget.h"

#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/gridextents.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>
#include <utility>

namespace Tarnwick {

namespace {
constexpr double kPi = 3.1415926;

// The rows not killed; every row of a table without "Killed".
std::shared_ptr<Table> liveRows(const std::shared_ptr<const Table>& table)
{
    if (!table) return nullptr;
    // Takes "Killed" as a 0 or 1 flag: the window from -0.5 to 0.5 keeps 0 and drops 1 without
    // testing a stored number for exact equality.
    return table->column_exists("Killed") ? table->select_rows("Killed", -0.5, 0.5) : table->buffer();
}
}  // namespace

// Without a merge the live tables stay null, the layers get no table and fixed defaults fill the
// fields. The closing reloadPlot uses the fields, extents, layers and drag handler, so all of them
// must exist before it.
NewDTModelWidget::NewDTModelWidget(const std::shared_ptr<Program_Merge>& merge)
    : QSplitter(Qt::Horizontal), m_merge(merge)
{
    setObjectName(QStringLiteral("NewDTModelWidget"));
    if (m_merge) {
        m_liveShots = liveRows(m_merge->shot_table());
        m_liveStations = liveRows(m_merge->station_table());
    }
    m_extents = std::make_shared<GridExtents>();
    m_outline = std::make_shared<PR_GridExtents>();
    m_outline->m_extents = m_extents;
    m_shotLayer = std::make_shared<PR_Table>();
    m_stationLayer = std::make_shared<PR_Table>();
    for (const auto& [layer, table] : {std::pair{m_shotLayer, m_liveShots}, std::pair{m_stationLayer, m_liveStations}}) {
        if (table) layer->setTable(table);
        layer->m_xColumn = "Easting";
        layer->m_yColumn = "Northing";
        layer->m_colorByColumn = false;
        layer->m_symbolSize = 3;
    }

    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 0, 0);
    GridLayoutGroupBox* options = panel->addGridLayoutGroupBox(QStringLiteral("Model options"), 0, 3, 3);
    m_leName = options->addLabeledLineEdit(QStringLiteral("New model name"), QString(), 0);
    m_leAngle = options->addLabeledLineEdit(QStringLiteral("Angle (degrees CCW from east)"), QStringLiteral("0"), 1,
                                            this, SLOT(reloadPlot()));
    const double spacing = 2.0 * (m_merge ? m_merge->default_spacing() : 100.0);
    m_leSpacing = options->addLabeledLineEdit(QStringLiteral("Horizontal node spacing"),
                                              QString::number(spacing, 'g', 6), 2, this, SLOT(reloadPlot()));
    const std::string water =
        m_merge && m_merge->dataStore() && m_merge->dataStore()->value_exists("WaterVelocity")
            ? m_merge->dataStore()->value_get("WaterVelocity", "1501")
            : std::string("1501");
    m_leWaterVelocity =
        options->addLabeledLineEdit(QStringLiteral("Water velocity"), QString::fromStdString(water), 3);
    // The plot draws the grid with the angle and spacing as typed, or
    // refuses them on their field as OK does; the model is made with the
    // numbers as typed.
    checkNumberOnAccept(m_leAngle, QStringLiteral("Angle (degrees CCW from east)"), -1000.0, 1000.0);
    checkNumberOnAccept(m_leSpacing, QStringLiteral("Horizontal node spacing"), 1.0, 2000.0);
    checkNumberOnAccept(m_leWaterVelocity, QStringLiteral("Water velocity"), 800.0, 6900.0);
    panel->addSpacing(12);
    panel->addPushButton(QStringLiteral("Apply options..."), 0, this, SLOT(reloadPlot()));
    panel->addSpacing(12);
    GridLayoutGroupBox* description = panel->addGridLayoutGroupBox(QStringLiteral("Model description"), 0, 3, 3);
    m_leInline = description->addLabeledLineEdit(QStringLiteral("Inline node count"), QString(), 0);
    m_leCrossline = description->addLabeledLineEdit(QStringLiteral("Crossline node count"), QString(), 1);
    // Results of the layout, written by reloadPlot; disabled because typing here would not change
    // the grid.
    m_leInline->setEnabled(false);
    m_leCrossline->setEnabled(false);
    panel->addStretch(10);
    Tools_Qt::adjustFontSize(panel, -1, true);
    addWidget(panel);

    m_plot = new Painter_CompositeWidget(nullptr, false, false, 1301, 0);
    m_plot->m_showColorBar = false;
    m_plot->setScaleMethod_0();
    addWidget(m_plot);
    setStretchFactor(0, 0);
    setStretchFactor(1, 10);
    m_lineDragUIH = std::make_shared<LineDragUIH>();
    connect(m_lineDragUIH.get(), &UIH::userEvent, this, &NewDTModelWidget::handleLineDrag);
    reloadPlot();
}

NewDTModelWidget::~NewDTModelWidget() = default;

std::string NewDTModelWidget::modelName() const { return remove_blanks_and_dashes(m_leName->text().toStdString()); }

void NewDTModelWidget::reloadPlot()
{
    // Never drawn with another number than the field shows: a refused one
    // leaves the drawing as it was.
    if (!fieldsAccepted(m_leAngle) || !fieldsAccepted(m_leSpacing)) return;
    m_plot->m_plot->clearRenderables();
    // Takes the drag handler off too, which is why it is added again at the end; without that the
    // next drag would go unnoticed.
    m_plot->resetUIHs();
    const double spacing = acceptedNumber(m_leSpacing);
    const double angle = acceptedNumber(m_leAngle);
    m_outline->m_color = QColor(255, 0, 0);
    // The extents object is reused, so its old state goes before the new angle, spacing and tables
    // are set. The field is in degrees and set_angle gets radians: 90 becomes about 1.5708.
    m_extents->reset();
    m_extents->set_angle(angle * kPi / 180.0);
    m_extents->set_node_spacing(spacing);
    m_extents->add_table(m_liveShots);
    m_extents->add_table(m_liveStations);
    m_extents->set_cell_size(spacing, spacing);
    m_leInline->setText(QString::number(m_extents->countI()));
    m_leCrossline->setText(QString::number(m_extents->countC()));
    m_plot->addRenderable(m_outline, 0);
    m_plot->addRenderable(m_shotLayer, 0);
    m_plot->addRenderable(m_stationLayer, 0);
    m_plot->mooz();
    m_plot->addUIH(m_lineDragUIH);
}

void NewDTModelWidget::handleLineDrag(UIH*)
{
    const LineDragUIH& h = *m_lineDragUIH;
    // Only a finished drag sets the angle, neither a click nor a drag still going on.
    if (h.Dragging || h.Click) return;
    // Screen distance along x plus y: 3 across and 1 down makes 4 and is ignored, 3 and 2 makes 5
    // and counts.
    if (std::abs(h.m_endScreenX - h.m_startScreenX) + std::abs(h.m_endScreenY - h.m_startScreenY) < 5) return;
    // Taken from world coordinates, not screen ones. A line from (0, 0) to (100, 100) gives 45,
    // the same line drawn backwards -135; either fits the field's range of -1000 to 1000.
    const double angle = std::atan2(h.m_endWorldY - h.m_startWorldY, h.m_endWorldX - h.m_startWorldX) * 180.0 / kPi;
    m_leAngle->setText(QString::number(angle, 'g', 6));
    reloadPlot();
}

bool NewDTModelWidget::createNewModel()
{
    const std::string name = modelName();
    // The length test sees the stripped name: "A-" becomes "A" and is turned down without a
    // message.
    if (!m_merge || name.size() < 2) return false;
    if (!fieldsAccepted(this)) return false;
    if (!Tools_Qt::pathNameAccepted(this, QStringLiteral("New model name"), QString::fromStdString(name)))
        return false;
    // The dialog stays open on a refusal: each is said.
    const auto refuse = [this](const QString& why) {
        AskUser::instance().critical(this, QStringLiteral("Cannot create new model"), why);
        return false;
    };
    // A model of that name (or a folder in its place) is never written over.
    const RootPath place = m_merge->path_delayTime(name);
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    if (m_merge->delayTime_exists(name) || !place.valid() || fs.file_exists(place))
        return refuse(QStringLiteral("Model already exists"));
    // Without live shots and stations there is no node grid. The fields
    // read, in range: the grid is laid out with them as typed.
    reloadPlot();
    if (m_extents->countI() < 1 || m_extents->countC() < 1 || !m_extents->valid())
        return refuse(QStringLiteral("No live shot or station to lay the model's node grid over"));
    // The folder is made after the refusals above, so a refused request creates none, and before
    // Model_DT is given the place.
    if (!saveLanded(this, QStringLiteral("Model not saved"), QStringLiteral("model"), place, fs.dir_create(place)))
        return false;
    // Readies the merge's ray path grid from the laid-out extents. The model is handed
    // m_rayPathGrid just below, so this must run first.
    m_merge->rayPath_Prep(m_extents, true);
    auto model = std::make_shared<Model_DT>(place, name, m_merge->shot_table(), m_merge->station_table(),
                                            m_merge->m_rayPathGrid);
    const double water = acceptedNumber(m_leWaterVelocity);
    model->dataStore()->value_set_double("WaterVelocity", water);
    // A failure already noted on the model skips the description save. Either way the ray path
    // state is reset before newModelLanded gets the result.
    const bool saved = !model->saveFailed() && model->description_save();
    m_merge->rayPath_reset();
    return newModelLanded(this, std::move(model), saved);
}

}  // namespace Tarnwick
