/*
 * Collects the choices for a new VNS model, previews them and, once accepted, turns them into a
 * saved TomoVNS. Edits to the layout fields reach reloadPlot, which calls computeNodeDepths to
 * rebuild the shared m_depths, m_velocities and m_nodes, then refreshes the extents, the counts
 * and the preview. Two ways of reading a field run side by side: the preview uses previewNumber
 * and previewCount with a default and a range, while createNewModel uses acceptedNumber and
 * acceptedCount after fieldsAccepted has passed. Tab indices select the velocity law and the node
 * layout throughout, so tab order and index tests must change together.
 */
#include "qt/VNS/newvnsmodelwidget.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/datastore.h"
#include "data/Shared/gridextents.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/VNS/tomovns.h"
#include "data/VNS/tools_vns.h"
#include "qt/AANS/aans_analysiswidget.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <utility>

namespace Tarnwick {

namespace {

// A tab page: a grid of labelled fields and a stretch.
GridLayoutWidget* tabPage(QTabWidget* tabs, const QString& title)
{
    auto* page = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutWidget* grid = page->addGridLayoutWidget(0, 3, 3);
    page->addStretch(10);
    // The tab widget takes ownership of the page; the caller gets the inner grid just to put
    // fields on it.
    tabs->addTab(page, title);
    return grid;
}

}  // namespace

// Builds the widgets first and calls reloadPlot near the end, because that call writes to the
// count fields, the plot and the node table. The array of 20 given to m_depths is a placeholder
// that keeps the pointer non-null until the first reloadPlot replaces it.
NewVNSModelWidget::NewVNSModelWidget(const std::shared_ptr<Program_Merge>& merge)
    : TomoNewModelForm(merge, true), m_depths(std::make_shared<Array_Float_1D>(20))
{
    setObjectName(QStringLiteral("NewVNSModelWidget"));
    // The constructor accepts a null merge: the description is then null, the marine option is off
    // and the metric defaults further down apply.
    const std::shared_ptr<DataStore> description = m_merge ? m_merge->dataStore() : nullptr;

    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutGroupBox* options = panel->addGridLayoutGroupBox(QStringLiteral("Model options"), 0, 3, 3);
    addNameRows(options);
    addHorizontalSpacing(options, QStringLiteral("100"), 2);
    addWaterVelocity(options, description, 3);
    m_chkShowStations = options->addCheckBox(QStringLiteral("Show stations"), 4, 1, this, SLOT(reloadPlot()));

    GridLayoutGroupBox* marine = panel->addGridLayoutGroupBox(QStringLiteral("Marine survey node layout"), 0, 3, 3);
    m_chkWaterBottom = marine->addCheckBox(QStringLiteral("Use water bottom for node elevations"), 0, 1);
    const bool isMarine = m_merge && m_merge->is_marine();
    // For a merge that is not marine the box is unchecked and disabled, so createNewModel passes
    // false as the marine layout flag. For a marine merge it starts checked and the user may clear
    // it.
    m_chkWaterBottom->setChecked(isMarine);
    m_chkWaterBottom->setEnabled(isMarine);

    GridLayoutGroupBox* surface = panel->addGridLayoutGroupBox(QStringLiteral("Surface elevation"), 0, 3, 3);
    m_radColumn = surface->addRadioButton(QStringLiteral("Interpolate merge geometry column"), 0, 1);
    m_radColumn->setChecked(true);
    m_comboColumn = surface->addLabeledComboStringList(QStringLiteral("Merge geometry column"), 1);
    // One column name is handed to the model together with both the shot and the station table, so
    // the choice is limited to names the two live tables have in common.
    m_comboColumn->setStrings(Tools_Qt::toStringList(Table::column_names_common(m_liveShots, m_liveStations)));
    m_comboColumn->selectText(QString::fromLatin1(Hdr::Elevation));
    addCsvRows(surface, 2);

    label_setText_blue(panel->addColorLabel(QString(), 0, Qt::AlignLeft | Qt::AlignVCenter),
                       QStringLiteral("Select initial velocity method:"));
    // Page 0 is the linear law and page 1 the law by elevation. checkFields and createNewModel
    // test these indices, so a page inserted in front would make them read the wrong fields.
    m_velocityTabs = new QTabWidget;
    GridLayoutWidget* linear = tabPage(m_velocityTabs, QStringLiteral("Linear increase"));
    m_leVelocitySurface = linear->addLabeledLineEdit(QStringLiteral("Velocity at surface"), QStringLiteral("3000"), 0);
    m_leVelocityBottom = linear->addLabeledLineEdit(QStringLiteral("Velocity at max depth"), QStringLiteral("18000"), 1);
    GridLayoutWidget* elevations = tabPage(m_velocityTabs, QStringLiteral("Define at elevations"));
    m_leVelocityMaxElevation =
        elevations->addLabeledLineEdit(QStringLiteral("Velocity at maximum elevation"), QStringLiteral("3000"), 0);
    m_leMaxElevation = elevations->addLabeledLineEdit(QStringLiteral("Maximum elevation"), QString(), 1);
    m_leVelocityMinElevation =
        elevations->addLabeledLineEdit(QStringLiteral("Velocity at minimum elevation"), QStringLiteral("17000"), 2);
    m_leMinElevation = elevations->addLabeledLineEdit(QStringLiteral("Minimum elevation"), QString(), 3);
    panel->addWidget(m_velocityTabs, 0);

    label_setText_blue(panel->addColorLabel(QString(), 0, Qt::AlignLeft | Qt::AlignVCenter),
                       QStringLiteral("Select vertical node layout method:"));
    // Page 0 is the flat bottom, 1 the standard layout and 2 the smoothed elevation.
    // computeNodeDepths, checkFields and createNewModel all branch on these numbers.
    m_layoutTabs = new QTabWidget;
    GridLayoutWidget* flat = tabPage(m_layoutTabs, QStringLiteral("Flat bottom"));
    m_leFlatBottom = flat->addLabeledLineEdit(QStringLiteral("Bottom elevation"), QStringLiteral("0"), 0, this,
                                              SLOT(reloadPlot()));
    m_leFlatRatio = flat->addLabeledLineEdit(QStringLiteral("Deep/shallow node spacing ratio"), QStringLiteral("3"), 1,
                                             this, SLOT(reloadPlot()));
    m_leFlatCount = flat->addLabeledLineEdit(QStringLiteral("Vertical node count"), QStringLiteral("30"), 2, this,
                                             SLOT(reloadPlot()));
    GridLayoutWidget* standard = tabPage(m_layoutTabs, QStringLiteral("Standard VNS"));
    m_leStandardTop = standard->addLabeledLineEdit(QStringLiteral("Initial node spacing"), QStringLiteral("30"), 0,
                                                   this, SLOT(reloadPlot()));
    m_leStandardBottom = standard->addLabeledLineEdit(QStringLiteral("Final node spacing"), QStringLiteral("60"), 1,
                                                      this, SLOT(reloadPlot()));
    m_leStandardDepth = standard->addLabeledLineEdit(QStringLiteral("Model depth"), QStringLiteral("500"), 2, this,
                                                     SLOT(reloadPlot()));
    GridLayoutWidget* smooth = tabPage(m_layoutTabs, QStringLiteral("Smooth elevation"));
    m_leSmoothRadius = smooth->addLabeledLineEdit(QStringLiteral("Smoothing radius (ft/m)"), QStringLiteral("10000"), 0,
                                                  this, SLOT(reloadPlot()));
    m_leSmoothPush = smooth->addLabeledLineEdit(QStringLiteral("Push down distance"), QStringLiteral("2000"), 1, this,
                                                SLOT(reloadPlot()));
    m_leSmoothRatio = smooth->addLabeledLineEdit(QStringLiteral("Deep/Shallow node spacing"), QStringLiteral("3"), 2,
                                                 this, SLOT(reloadPlot()));
    m_leSmoothCount = smooth->addLabeledLineEdit(QStringLiteral("Vertical node count"), QStringLiteral("30"), 3, this,
                                                 SLOT(reloadPlot()));
    panel->addWidget(m_layoutTabs, 0);
    // The velocity fields are added without a slot and the tab widgets are not connected here, so
    // after a new velocity or a change of page this button brings the node table and counts up to
    // date.
    panel->addPushButton(QStringLiteral("Apply options..."), 0, this, SLOT(reloadPlot()));

    GridLayoutGroupBox* model = panel->addGridLayoutGroupBox(QStringLiteral("Model description"), 0, 3, 3);
    m_leCountI = outputField(model, "Inline node count", 0);
    m_leCountC = outputField(model, "Crossline node count", 1);
    m_leCountZ = outputField(model, "Vertical node count", 2);
    m_leCountTotal = outputField(model, "Total node count", 3);
    m_leMemory = outputField(model, "Approximate memory (MB)", 4);

    // The defaults typed in above are for feet. A metric merge, or none, gets these instead, and
    // they are set before the first reloadPlot so that the first node table already uses them. The
    // spacing and depth defaults keep the same numbers in both units.
    if (!m_merge || !m_merge->isFeet()) {
        m_leVelocitySurface->setText(QStringLiteral("1510"));
        m_leVelocityBottom->setText(QStringLiteral("4000"));
        m_leVelocityMaxElevation->setText(QStringLiteral("1000"));
        m_leVelocityMinElevation->setText(QStringLiteral("4000"));
        m_leWaterVelocity->setText(QStringLiteral("1510"));
    }
    panel->addStretch(10);
    Tools_Qt::adjustFontSize(panel, -1, true);
    // The options scroll on a small screen.
    addWidget(Tools_Qt::scrollable(panel));

    // The plot must exist before makeLayers and reloadPlot, since reloadPlot dereferences it
    // without a test.
    addPlot();
    m_nodeTable = new SimpleTableWidget;
    Tools_Qt::adjustFontSize(m_nodeTable, -1, false);
    // Wide enough for its headers and columns.
    m_nodeTable->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    addWidget(m_nodeTable);
    // The indices follow the order in which the children were added: options, plot, node table.
    // With a factor of 0 the options keep their width when the window grows, and the plot is
    // favoured over the table.
    setStretchFactor(0, 0);
    setStretchFactor(1, 10);
    setStretchFactor(2, 2);
    makeLayers();
    reloadPlot();

    // The elevation law's ends from the live shots: "1" and "-2999" without
    // any.
    double top = 0.0;
    // Truncating and then adding one puts the upper end above the highest live shot, also below
    // zero. A highest elevation of 812.7 gives 813 and, 3000 lower, -2187; a highest of -12.5
    // gives -11 and -3011. A missing column or an invalid range leaves top at 0.
    if (m_liveShots && m_liveShots->row_count() > 0 && m_liveShots->column_exists(Hdr::Elevation)) {
        const std::shared_ptr<Bounds> range = m_liveShots->column_range(Hdr::Elevation, true);
        if (range && range->valid) top = std::trunc(range->max);
    }
    m_leMaxElevation->setText(QString::number(static_cast<int64_t>(top) + 1));
    m_leMinElevation->setText(QString::number(static_cast<int64_t>(top) + 1 - 3000));
    checkFields();
    checkOnAccept([] { return true; });
}

// Registers the rules without running them: the lambdas are kept and asked later, when the form is
// accepted. It runs once, from the constructor, after the fields exist.
void NewVNSModelWidget::checkFields()
{
    // The number fields of the velocity law and the node layout chosen, each
    // refused on OK, named, with its range; the pages not chosen are not read.
    struct Field {
        // The edit is borrowed from the form and the label is a string literal, so a Field can be
        // a short-lived local or temporary.
        QLineEdit* edit;
        const char* label;
        double minimum, maximum;
    };
    // The flag count selects a whole-number check. The limits are held as doubles and cast back,
    // which is exact for the small counts used here.
    const auto check = [](const Field& f, bool count, const std::function<bool()>& asked) {
        const QString label = QString::fromLatin1(f.label);
        if (count)
            checkCountOnAccept(f.edit, label, static_cast<int64_t>(f.minimum), static_cast<int64_t>(f.maximum));
        else
            checkNumberOnAccept(f.edit, label, f.minimum, f.maximum);
        askChecksWhile(f.edit, asked);
    };
    // `edit` at least `by` times `other` (plus one for a velocity that
    // must exceed another).
    const auto atLeast = [](const Field& f, const Field& other, double by, double plus,
                            const std::function<bool()>& asked) {
        // The pointer to the other edit is copied out because the Field it came from is gone by
        // the time the check runs.
        QLineEdit* o = other.edit;
        const QString otherLabel = QStringLiteral("\"%1\"").arg(QString::fromLatin1(other.label));
        const QString what = plus > 0.0 ? QStringLiteral("more than %1").arg(otherLabel)
                             : by != 1.0 ? QStringLiteral("%1 times %2").arg(QString::number(by), otherLabel)
                                         : otherLabel;
        // The limit is worked out when the check is asked, from what the other field holds then. A
        // surface velocity of 3000 with by 1 and plus 1 demands at least 3001 at depth, worded as
        // "more than"; a final spacing of 60 with by 4 and plus 0 demands a depth of at least 240,
        // worded as "4 times".
        checkAtLeastOnAccept(
            f.edit, QString::fromLatin1(f.label), [o, by, plus] { return acceptedNumber(o) * by + plus; }, what);
        askChecksWhile(f.edit, asked);
    };
    // Each call returns a test bound to one page number. It reads the current tab when asked, so
    // switching pages changes which fields count without registering anything again.
    const auto velocityPage = [this](int page) { return [this, page] { return m_velocityTabs->currentIndex() == page; }; };
    const auto layoutPage = [this](int page) { return [this, page] { return m_layoutTabs->currentIndex() == page; }; };

    const Field surface{m_leVelocitySurface, "Velocity at surface", 10.0, 100000.0};
    const Field bottom{m_leVelocityBottom, "Velocity at max depth", 11.0, 1000000.0};
    check(surface, false, velocityPage(0));
    check(bottom, false, velocityPage(0));
    // Velocity has to grow with depth by at least one unit. The lower limit of 11 for the deep
    // field fits this: it is one more than the lowest surface velocity of 10.
    atLeast(bottom, surface, 1.0, 1.0, velocityPage(0));
    const Field high{m_leVelocityMaxElevation, "Velocity at maximum elevation", 10.0, 100000.0};
    const Field low{m_leVelocityMinElevation, "Velocity at minimum elevation", 11.0, 1000000.0};
    check(high, false, velocityPage(1));
    check({m_leMaxElevation, "Maximum elevation", -10000.0, 100000.0}, false, velocityPage(1));
    check(low, false, velocityPage(1));
    check({m_leMinElevation, "Minimum elevation", -10000.0, 1000000.0}, false, velocityPage(1));
    atLeast(low, high, 1.0, 1.0, velocityPage(1));

    check({m_leFlatBottom, "Bottom elevation", -1000000.0, 1000000.0}, false, layoutPage(0));
    check({m_leFlatRatio, "Deep/shallow node spacing ratio", 1.0, 50.0}, false, layoutPage(0));
    check({m_leFlatCount, "Vertical node count", 6, 1000}, true, layoutPage(0));

    // These limits match the ranges computeNodeDepths uses for the same three fields; change both
    // places together, or the preview and the accepted model will follow different rules.
    const Field top{m_leStandardTop, "Initial node spacing", 1.0, 200.0};
    const Field final{m_leStandardBottom, "Final node spacing", 1.0, 500.0};
    const Field depth{m_leStandardDepth, "Model depth", 4.0, 20000.0};
    for (const Field& f : {top, final, depth}) check(f, false, layoutPage(1));
    // Equal spacings pass, since nothing is added to the limit: 30 and 30 describes a model with
    // constant spacing.
    atLeast(final, top, 1.0, 0.0, layoutPage(1));
    // The smallest final spacing, 1, makes this limit 4, which is also the lowest depth the field
    // itself accepts.
    atLeast(depth, final, 4.0, 0.0, layoutPage(1));

    check({m_leSmoothRadius, "Smoothing radius (ft/m)", 100.0, 200000.0}, false, layoutPage(2));
    check({m_leSmoothPush, "Push down distance", 20.0, 20000.0}, false, layoutPage(2));
    check({m_leSmoothRatio, "Deep/Shallow node spacing", 1.0, 50.0}, false, layoutPage(2));
    check({m_leSmoothCount, "Vertical node count", 6, 1000}, true, layoutPage(2));
}

NewVNSModelWidget::~NewVNSModelWidget() = default;

// Rebuilds depths, velocities and node table in that order, because each is derived from the one
// before. New objects replace the old ones, so a holder of an earlier array or table keeps its
// contents unchanged.
void NewVNSModelWidget::computeNodeDepths()
{
    m_depths = Tools_VNS::depth_linear(25.0, 75.0, 500.0);
    const int layout = m_layoutTabs->currentIndex();
    if (layout == 1) {
        const double a = previewNumber(m_leStandardTop, 25.0, 1.0, 200.0);
        // Each lower bound comes from the value just read, mirroring the checks made on OK. With
        // the defaults 30 and 60, the final spacing is bounded below by 30 and the depth by 240,
        // so 500 stands.
        const double b = previewNumber(m_leStandardBottom, 75.0, a, 500.0);
        const double d = previewNumber(m_leStandardDepth, 500.0, 4.0 * b, 20000.0);
        m_depths = Tools_VNS::depth_linear(a, b, d);
    } else {
        // Flat and smooth layouts share one calculation and differ just in which count and ratio
        // fields they read.
        QLineEdit* count = layout == 2 ? m_leSmoothCount : m_leFlatCount;
        QLineEdit* ratio = layout == 2 ? m_leSmoothRatio : m_leFlatRatio;
        const auto n = static_cast<int>(previewCount(count, 20, 6, 1000));
        const double r = previewNumber(ratio, 2.0, 1.0, 50.0);
        m_depths = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(n));
        // The depth passed here is a fixed 1000; bottom elevation, smoothing radius and push down
        // distance are not read. Editing those leaves the node table as it was, and createNewModel
        // hands the model the count and ratio for these layouts, not this array.
        Tools_VNS::depth_ratio(m_depths, r, 1000.0);
    }
    // The table's velocities come from the linear page whichever velocity tab is chosen. The
    // surface value serves as the lower bound for the deep one.
    const double vs = previewNumber(m_leVelocitySurface, 3000.0, 10.0, 100000.0);
    const double vd = previewNumber(m_leVelocityBottom, 7000.0, vs, 100000.0);
    m_velocities = Tools_VNS::velocity_linear(vs, vd, m_depths);

    m_nodes = std::make_shared<Table>("Nodes", 0);
    const int32_t ci = m_nodes->column_add("Node index", ColumnType::Int32);
    const int32_t cd = m_nodes->column_add("Node depth", ColumnType::Double);
    const int32_t cs = m_nodes->column_add("Node spacing", ColumnType::Double);
    const int32_t cv = m_nodes->column_add("Velocity", ColumnType::Int32);
    m_nodes->set_row_count(static_cast<int64_t>(m_depths->length));
    for (uint64_t i = 0; i < m_depths->length; ++i) {
        const double depth = m_depths->get(i);
        m_nodes->putInt32(i, ci, static_cast<int32_t>(i));
        m_nodes->putDouble(i, cd, depth);
        // Spacing is the distance to the node above, and the first node has none. Depths of 0, 30
        // and 62 would be listed with spacings 0, 30 and 32.
        m_nodes->putDouble(i, cs, i == 0 ? 0.0 : depth - m_depths->get(i - 1));
        // A velocity array shorter than the depths shows 0 for the remaining nodes instead of
        // being read past its end.
        const double v = i < m_velocities->length ? m_velocities->get(i) : 0.0;
        // Adding a half before the cast rounds to the nearest whole number, as 3000.6 to 3001.
        // This holds for values that are not negative, because the cast truncates towards zero.
        m_nodes->putInt32(i, cv, static_cast<int32_t>(v + 0.5));
    }
    m_nodeTable->setTable(m_nodes, true, true);
}

void NewVNSModelWidget::reloadPlot()
{
    m_plot->m_plot->clearRenderables();
    m_plot->resetUIHs();
    // Has to come before the counts, since the vertical node count is the length of the new
    // m_depths.
    computeNodeDepths();
    // One spacing serves both horizontal directions, and updateExtents must run before the inline
    // and crossline counts are read from m_extents.
    const double h = previewNumber(m_leHorizontalSpacing, 100.0, 2.0, 2000.0);
    updateExtents(h, h);
    const int64_t nz = static_cast<int64_t>(m_depths->length);
    const int64_t total = nz * m_extents->countC() * m_extents->countI();
    m_leCountZ->setText(QString::number(nz));
    m_leCountTotal->setText(QString::number(total));
    // The estimate takes 16 bytes per node. With 30 vertical, 200 crossline and 300 inline nodes
    // the total is 1800000, shown as 27.4658 MB.
    m_leMemory->setText(QString::number(static_cast<double>(total) * 16.0 / 1048576.0, 'g', 6));
    showPreview(m_chkShowStations->isChecked());
}

bool NewVNSModelWidget::createNewModel()
{
    // Comes first because the acceptedNumber and acceptedCount calls below rely on the fields
    // having passed their checks.
    if (!fieldsAccepted(this)) return false;
    // Brings m_extents and m_depths in line with the accepted fields, including edits that did not
    // trigger a refresh; the model is built from both.
    reloadPlot();
    const int layout = m_layoutTabs->currentIndex();
    std::cout << "NewVNSModelWidget::createNewModel() m " << layout << std::endl;
    // A tab widget without a current page reports -1. Such an index is turned away before a folder
    // is made.
    if (layout < 0 || layout > 2) return false;
    const std::string name = modelName();
    const bool importElevations = m_radImport->isChecked();
    // The elevation file as the user named it.
    const RootPath csv =
        importElevations ? VelmoraAppData::root_path_of(m_csvFile->text().toStdString()) : RootPath();
    if (layout == 1) computeNodeDepths();
    const RootPath modelFolder = m_merge->path("VNS").child(name);
    // The folder is made before the model because the TomoVNS constructor is given its path. A
    // failure is reported and ends the attempt with no model built.
    if (!VelmoraFileSystem::instance().dir_create(modelFolder))
        return refuse(saveFailureText("model folder", modelFolder));
    const bool marineLayout = m_chkWaterBottom->isChecked();
    const std::string column = m_comboColumn->currentText().toStdString();
    // Prepares the merge's ray path grid from the current extents and falls back to the merge's
    // model grid if none results. It is called once, while the arguments of the chosen constructor
    // are evaluated.
    const auto grid = [this] {
        m_merge->rayPath_Prep(m_extents, true);
        return m_merge->m_rayPathGrid ? m_merge->m_rayPathGrid : m_merge->model_grid();
    };
    std::shared_ptr<TomoVNS> model;
    if (layout == 0) {
        const auto n = static_cast<int>(acceptedCount(m_leFlatCount));
        const double r = acceptedNumber(m_leFlatRatio);
        const double bottom = acceptedNumber(m_leFlatBottom);
        std::cout << "createNewModel_Flat bottom " << bottom << std::endl;
        std::cout << "createNewModel_Flat n " << n << std::endl;
        std::cout << "createNewModel_Flat r " << r << std::endl;
        model = std::make_shared<TomoVNS>(marineLayout, modelFolder, name, m_merge->shot_table(), m_merge->station_table(),
                                          grid(), n, r, bottom, column, importElevations, csv);
    } else if (layout == 1) {
        // The standard layout is the one that hands over m_depths itself, so the model's vertical
        // nodes are those listed in the table.
        model = std::make_shared<TomoVNS>(marineLayout, modelFolder, name, m_merge->shot_table(), m_merge->station_table(),
                                          grid(), m_depths, column, importElevations, csv);
    } else {
        const double radius = acceptedNumber(m_leSmoothRadius);
        const double push = acceptedNumber(m_leSmoothPush);
        const auto n = static_cast<int>(acceptedCount(m_leSmoothCount));
        const double r = acceptedNumber(m_leSmoothRatio);
        // Unlike the other two constructors, this one takes no column name, so the choice in the
        // merge geometry column box does not reach it.
        model = std::make_shared<TomoVNS>(marineLayout, modelFolder, name, m_merge->shot_table(), m_merge->station_table(),
                                          grid(), n, r, radius, push, importElevations, csv);
    }
    // Must follow the construction, because the grid passed to the constructor may be the merge's
    // own m_rayPathGrid.
    m_merge->rayPath_reset();

    if (m_velocityTabs->currentIndex() == 0) {
        const double vs = acceptedNumber(m_leVelocitySurface);
        const double vd = acceptedNumber(m_leVelocityBottom);
        // The model stores slowness as 1000 over velocity, so 3000 becomes about 0.333 and 18000
        // about 0.056. The accepted minimum of 10 rules out a division by zero.
        model->threeD_Get(Hdr::Slowness)->fill_linear(static_cast<float>(1000.0 / vs), static_cast<float>(1000.0 / vd));
    } else {
        const double vmax = acceptedNumber(m_leVelocityMaxElevation);
        const double vmin = acceptedNumber(m_leVelocityMinElevation);
        const double emax = acceptedNumber(m_leMaxElevation);
        const double emin = acceptedNumber(m_leMinElevation);
        // Elevation and velocity go in as pairs, the upper end first. Swapping the pairs would
        // turn the law upside down.
        Tools_VNS::update_SetVel_Elev(model, emax, vmax, emin, vmin);
    }
    // The water velocity is stored for land models too, and before the save below so that it can
    // be written with the rest.
    const double w = acceptedNumber(m_leWaterVelocity);
    model->dataStore()->value_set_double("WaterVelocity", w);
    // A model whose files could not all be written is not opened (the
    // failure told once) and not left half made.
    const bool saved = !model->saveFailed() && model->threeD_saveAll() && model->save();
    // The pointer is moved away here, so the result of the save had to be worked out in a
    // statement of its own. That chain stops at the first failure: save is not tried if the grids
    // could not be written.
    return newModelLanded(this, std::move(model), saved);
}

}  // namespace Tarnwick
