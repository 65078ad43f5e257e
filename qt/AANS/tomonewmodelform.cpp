/*
 * Supplies the shared half of a form that sets up a new model: option rows, a preview of the node
 * grid over the live shots and stations, and the checks run on OK. A derived form calls the row
 * builders, addPlot and makeLayers first, because the later steps use the widgets and layers these
 * make without testing them for null. Typed or dragged values reach the preview through the
 * derived reloadPlot, for which updateExtents and showPreview are the building blocks. The text
 * fields hold the state: the angle, the name and the CSV path are read back from them when needed.
 */
#include "qt/AANS/tomonewmodelform.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/gridextents.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/AANS/tomoanalysispanel.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QList>
#include <QShowEvent>
#include <QRadioButton>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace Tarnwick {

namespace {

// Serves both directions, degrees to radians in updateExtents and back in handleLineDrag, so a
// dragged angle survives the round trip. A leftward drag gives about 180.000003, which six
// significant digits turn into "180".
constexpr double kPi = 3.1415926;

}  // namespace

TomoNewModelForm::TomoNewModelForm(const std::shared_ptr<Program_Merge>& merge, bool vns)
    : QSplitter(Qt::Horizontal), m_merge(merge), m_vns(vns)
{
    if (m_merge) {
        // The range -0.5 to 0.5 picks the rows whose Killed value is 0 and leaves out those with
        // 1. Without a merge or a table the pointer stays null, and accepted counts it as no rows.
        if (std::shared_ptr<const Table> shots = m_merge->shot_table())
            m_liveShots = shots->select_rows(Hdr::Killed, -0.5, 0.5);
        if (std::shared_ptr<const Table> stations = m_merge->station_table())
            m_liveStations = stations->select_rows(Hdr::Killed, -0.5, 0.5);
    }
    m_extents = std::make_shared<GridExtents>();
    m_extentsLayer = std::make_shared<PR_GridExtents>();
    // The layer shares this one object, so what updateExtents changes in it needs no second
    // assignment to the layer.
    m_extentsLayer->m_extents = m_extents;
}

TomoNewModelForm::~TomoNewModelForm() = default;

std::string TomoNewModelForm::modelName() const { return remove_blanks_and_dashes(m_leName->text().toStdString()); }

QLineEdit* TomoNewModelForm::outputField(GridLayoutGroupBox* group, const char* label, int row, const QString& text)
{
    QLineEdit* edit = group->addLabeledLineEdit(QString::fromLatin1(label), text, row);
    edit->setEnabled(false);
    return edit;
}

void TomoNewModelForm::addNameRows(GridLayoutGroupBox* options)
{
    m_leName = options->addLabeledLineEdit(QStringLiteral("New model name"), QString(), 0);
    const QString angle = QStringLiteral("Angle (degrees CCW from east)");
    // The slot is given by name as a string: renaming reloadPlot or giving it parameters would
    // still compile here, but the connection would fail at run time.
    m_leAngle = options->addLabeledLineEdit(angle, QStringLiteral("0"), 1, this, SLOT(reloadPlot()));
    checkNumberOnAccept(m_leAngle, angle, -1000.0, 1000.0);
}

void TomoNewModelForm::addHorizontalSpacing(GridLayoutGroupBox* options, const QString& spacing, int row)
{
    const QString label = QStringLiteral("Horizontal node spacing");
    m_leHorizontalSpacing = options->addLabeledLineEdit(label, spacing, row, this, SLOT(reloadPlot()));
    checkNumberOnAccept(m_leHorizontalSpacing, label, 2.0, 2000.0);
}

void TomoNewModelForm::addWaterVelocity(GridLayoutGroupBox* options, const std::shared_ptr<DataStore>& description,
                                        int row)
{
    // 1501 stands in both when there is no description and when the description lacks the key.
    const std::string water = description ? description->value_get("WaterVelocity", "1501") : std::string("1501");
    const QString label = QStringLiteral("Water velocity");
    m_leWaterVelocity = options->addLabeledLineEdit(label, QString::fromStdString(water), row);
    checkNumberOnAccept(m_leWaterVelocity, label, 1000.0, 8000.0);
}

void TomoNewModelForm::addCsvRows(GridLayoutGroupBox* surface, int row)
{
    m_radImport = surface->addRadioButton(QStringLiteral("Import elevations from CSV"), row, 1);
    m_csvFile = new FileSelectorWidget_Grid(surface, row + 1, QStringLiteral("CSV elevation file"), true);
    m_csvFile->m_lePath->setEnabled(false);
}

int TomoNewModelForm::paneWidth(int index) const
{
    const QWidget* pane = widget(index);
    if (!pane) return 0;
    if (pane == m_plot) return m_plot->minimumWidth();
    // The larger of the two hints is taken, so a pane does not open narrower than its own minimum.
    int w = std::max(Tools_Qt::wholeSizeHint(pane).width(), pane->minimumSizeHint().width());
    // A table keeps its columns whole when its rows scroll.
    if (auto* table = qobject_cast<const QAbstractItemView*>(pane)) w += table->verticalScrollBar()->sizeHint().width();
    return w;
}

QSize TomoNewModelForm::sizeHint() const
{
    int width = (count() - 1) * handleWidth(), height = QSplitter::sizeHint().height();
    for (int i = 0; i < count(); ++i) {
        width += paneWidth(i);
        height = std::max(height, Tools_Qt::wholeSizeHint(widget(i)).height());
    }
    return QSize(width, height);
}

// The sizes are set once, on the first show with a plot, so splitter positions the user drags
// later survive hiding and showing again. With a width of 1000, two handles of 5 and panes of 300
// and 200, the preview gets 490.
void TomoNewModelForm::showEvent(QShowEvent* event)
{
    QSplitter::showEvent(event);
    if (m_shown || !m_plot) return;
    m_shown = true;
    QList<int> sizes;
    int rest = width() - (count() - 1) * handleWidth();
    int plot = -1;
    for (int i = 0; i < count(); ++i) {
        if (widget(i) == m_plot) plot = i;
        // The plot's 0 only holds its place until the widths of the other panes are known.
        sizes.push_back(plot == i ? 0 : paneWidth(i));
        rest -= sizes.back();
    }
    if (plot < 0) return;
    // In a narrow window the rest can fall below the minimum or even below zero.
    sizes[plot] = std::max(rest, m_plot->minimumWidth());
    setSizes(sizes);
}

void TomoNewModelForm::addPlot()
{
    m_plot = new Painter_CompositeWidget(nullptr, false, false, 0, 0);
    m_plot->setScaleMethod_0();
    // The preview has no content size: it keeps a plot pane's room.
    m_plot->setMinimumWidth(Tools_Qt::plotPaneWidth(m_plot));
    addWidget(m_plot);
}

void TomoNewModelForm::makeLayers()
{
    m_shotLayer = std::make_shared<PR_Table>();
    m_stationLayer = std::make_shared<PR_Table>();
    for (const auto& [layer, table] :
         {std::pair{m_shotLayer, m_liveShots}, std::pair{m_stationLayer, m_liveStations}}) {
        if (table) layer->setTable(table);
        layer->m_xColumn = Hdr::Easting;
        layer->m_yColumn = Hdr::Northing;
        layer->m_colorByColumn = false;
        layer->m_symbolSize = 3;
    }
    m_lineDrag = std::make_shared<LineDragUIH>();
    connect(m_lineDrag.get(), &UIH::userEvent, this, &TomoNewModelForm::handleLineDrag);
}

void TomoNewModelForm::updateExtents(double h, double nodeSpacing)
{
    const double a = previewNumber(m_leAngle, 0.0, -1000.0, 1000.0);
    m_extentsLayer->m_color = QColor(255, 0, 0);
    m_extents->reset();
    m_extents->set_angle(a * kPi / 180.0);
    m_extents->set_node_spacing(nodeSpacing);
    m_extents->add_table(m_liveShots);
    m_extents->add_table(m_liveStations);
    // The same h goes in both directions, so the cells are square. The counts are read only after
    // angle, spacing, tables and cell size are all set.
    m_extents->set_cell_size(h, h);
    m_leCountI->setText(QString::number(m_extents->countI()));
    m_leCountC->setText(QString::number(m_extents->countC()));
}

void TomoNewModelForm::showPreview(bool withStations)
{
    m_plot->addRenderable(m_extentsLayer, 0);
    m_plot->addRenderable(m_shotLayer, 0);
    if (withStations) m_plot->addRenderable(m_stationLayer, 0);
    // Called once the layers are in place, so that they are there to zoom to.
    m_plot->mooz();
    m_plot->addUIH(m_lineDrag);
}

void TomoNewModelForm::handleLineDrag(UIH*)
{
    const LineDragUIH& h = *m_lineDrag;
    // Events during the drag and plain clicks leave the angle alone.
    if (h.Dragging || h.Click) return;
    // The distance is the sum of both offsets: 3 across and 2 down count as a drag, 2 and 2 do
    // not.
    if (std::abs(h.m_endScreenX - h.m_startScreenX) + std::abs(h.m_endScreenY - h.m_startScreenY) < 5) return;
    // World coordinates give the angle, and the direction counts: a drag from (0, 0) to (100, 100)
    // gives 45, the reverse -135.
    const double angle = std::atan2(h.m_endWorldY - h.m_startWorldY, h.m_endWorldX - h.m_startWorldX) * 180.0 / kPi;
    // Set before reloadPlot, because updateExtents takes the angle from this field.
    m_leAngle->setText(QString::number(angle, 'g', 6));
    reloadPlot();
}

bool TomoNewModelForm::refuse(const QString& why)
{
    AskUser::instance().critical(this, QStringLiteral("Cannot create new model"), why);
    return false;
}

// The first failed check ends the run, so the user sees one message at a time. The merge is tested
// first because the name check further down takes it.
bool TomoNewModelForm::accepted(const std::string& name, bool surfaceKnown)
{
    if (!m_merge) return refuse(QStringLiteral("No merge is open"));
    if (const QString why = Tools_Qt::nameRefusal(QStringLiteral("Model name"), name, 2); !why.isEmpty())
        return refuse(why);
    const QString refusal = newModelNameRefusal(m_merge, m_vns, name);
    if (!refusal.isEmpty()) return refuse(refusal);
    const int64_t live =
        (m_liveShots ? m_liveShots->row_count() : 0) + (m_liveStations ? m_liveStations->row_count() : 0);
    // An unknown surface is reported with the same message as missing live rows.
    if (live == 0 || !surfaceKnown) return refuse(QStringLiteral("No live shots or stations"));
    if (m_radImport->isChecked()) {
        // A file the user chose: outside the data roots, taken as it stands.
        const std::string text = m_csvFile->text().toStdString();
        const RootPath csv = VelmoraAppData::root_path_of(text);
        std::vector<std::string> lines;
        VelmoraFileSystem& fs = VelmoraFileSystem::instance();
        // The tests run left to right, so the lines are counted only after a successful read. A
        // file with a single line is refused; the values themselves are not examined here.
        if (text.empty() || !fs.file_exists(csv) || !fs.text_read(csv, lines, false) || lines.size() < 2)
            return refuse(QStringLiteral("Cannot read CSV elevation file"));
    }
    return true;
}

void TomoNewModelForm::checkOnAccept(std::function<bool()> surfaceKnown)
{
    // Name and surface are evaluated at each OK, not when the check is set up. surfaceKnown runs
    // before any test in accepted, so it must cope with a missing merge or missing tables, and it
    // must not be an empty function.
    new DialogAcceptCheck(this, [this, surfaceKnown](QWidget*) { return accepted(modelName(), surfaceKnown()); });
}

}  // namespace Tarnwick
