/*
 * Collects the settings for a new gravity model and creates it on disk. build() lays out the
 * fields and registers the checks that run on OK; the slots read the chosen tables and keep their
 * value ranges, which labels, checks and creation share. The horizontal ranges come from the merge
 * if there is one, otherwise from a boundary table. createNewModel() repeats the checks, saves the
 * options, then fills and saves the grids. Check and creation both take the lattice from
 * shownLattice(), so they agree on its size.
 */
#include "qt/Gravity/newgravitymodelwidget.h"

#include "data/Gravity/gravity.h"
#include "data/Gravity/gravitymodel.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/bounds.h"
#include "data/Shared/datastore.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {


// Truncation toward zero into the int32 range (not a number gives 0).
int32_t trunc32(double v)
{
    if (!(v == v)) return 0;
    // Clamped before the cast, because converting a double outside the int32 range is undefined:
    // 3e9 gives 2147483647, and -7.9 gives -7.
    return static_cast<int32_t>(std::max(-2147483648.0, std::min(2147483647.0, v)));
}

// "min - max (max - min)" of a range, each scaled and truncated; "none"
// for a range of no values.
QString rangeText(const Bounds& b, double scale)
{
    if (!b.valid) return QStringLiteral("none");
    // The width is truncated from the exact difference, not taken from the two ends as shown: 0.6
    // to 2.5 at scale 1 reads 0 - 2 (1).
    return QStringLiteral("%1 - %2 (%3)")
        .arg(trunc32(b.min * scale))
        .arg(trunc32(b.max * scale))
        .arg(trunc32((b.max - b.min) * scale));
}

// Never returns null: a missing table, or one that gives no range for the column, yields a default
// Bounds, so callers dereference the result without a test.
std::shared_ptr<Bounds> valueRange(const std::shared_ptr<Table>& table, const std::string& column)
{
    auto range = table ? table->column_range(column, true) : nullptr;
    return range ? range : std::make_shared<Bounds>();
}

// Used three ways: as row labels in the panel, from the second letter on to preselect a file, and
// as grid names in the model. The order is that of m_comboComponents.
const char* kComponents[6] = {"Txx", "Txy", "Txz", "Tyy", "Tyz", "Tzz"};

}  // namespace

NewGravityModelWidget::NewGravityModelWidget(std::shared_ptr<GravityProject> project,
                                             std::shared_ptr<Program_Merge> merge, bool showDeepestMultiple)
    : BoxLayoutWidget(new QVBoxLayout, 0, 0), m_project(std::move(project)), m_merge(std::move(merge)),
      m_showDeepestMultiple(showDeepestMultiple)
{
    std::cout << "NewGravityModelWidget::NewGravityModelWidget() " << std::endl;
    build();
}

NewGravityModelWidget::NewGravityModelWidget(std::shared_ptr<GravityProject> project, bool showDeepestMultiple)
    : BoxLayoutWidget(new QVBoxLayout, 0, 0), m_project(std::move(project)), m_showDeepestMultiple(showDeepestMultiple)
{
    build();
}

NewGravityModelWidget::~NewGravityModelWidget() = default;

void NewGravityModelWidget::build()
{
    // The checks and shownLattice() dereference the ranges without a null test, so they point to
    // something before any slot has run.
    m_rangeX = std::make_shared<Bounds>();
    m_rangeY = std::make_shared<Bounds>();
    m_surfaceRange = std::make_shared<Bounds>();
    m_elevationRange = std::make_shared<Bounds>();
    if (!m_merge) std::cout << "NewGravityModelWidget::create_widget() merge null" << std::endl;
    const QStringList imported = Tools_Qt::toStringList(m_project->imported_list());

    m_grid = addGridLayoutWidget(0, 0, 0);
    GridLayoutWidget* g = m_grid;
    int row = 0;
    m_leName = g->addLabeledLineEdit(QStringLiteral("Model name"), QStringLiteral("h50"), row++);
    const QString size = QStringLiteral("Horizontal prism size (ft/m)");
    const QString buffer =
        m_merge ? QStringLiteral("Merge halo size (ft/m)") : QStringLiteral("Integration buffer (ft/m)");
    const QString bottom = QStringLiteral("Bottom of model (ft/m)");
    const QString ratio = QStringLiteral("Prism height ratio, bottom / top");
    m_leSize = g->addLabeledLineEdit(size, QStringLiteral("50"), row++);
    m_leBuffer = g->addLabeledLineEdit(buffer, QStringLiteral("2000"), row++);
    m_leBottom = g->addLabeledLineEdit(bottom, QStringLiteral("0"), row++);
    m_leRatio = g->addLabeledLineEdit(ratio, QStringLiteral("4"), row++);
    // The numbers the model is made with, refused on OK under their labels
    // with their ranges; the buffer spans at least five prisms.
    checkNumberOnAccept(m_leSize, size, 5, 1000);
    checkNumberOnAccept(m_leBuffer, buffer, 25, 30000);
    // The size is read when the check runs, not now, so the limit follows what was typed: prisms
    // of 50 need a buffer of at least 250, and prisms of 1000 need 5000.
    checkAtLeastOnAccept(
        m_leBuffer, buffer, [this] { return 5 * acceptedNumber(m_leSize); }, QStringLiteral("5 times \"%1\"").arg(size));
    checkNumberOnAccept(m_leBottom, bottom, -100000, 100000);
    checkNumberOnAccept(m_leRatio, ratio, 1, 10);
    QStringList counts;
    // layerCount() turns the index back into the number by adding 10, so this list has to start at
    // 10 and rise by 1; "40" sits at index 30.
    for (int n = 10; n <= 210; ++n) counts << QString::number(n);
    m_comboLayers = g->addLabeledComboStringListItems(QStringLiteral("Approximate number of prisms"), row++, counts);
    m_comboLayers->selectText(QStringLiteral("40"));
    if (m_showDeepestMultiple) {
        m_comboDeepest = g->addLabeledComboStringListItems(
            QStringLiteral("Deepest prism X multiple"), row++,
            {QStringLiteral("Same size"), QStringLiteral("2 x 2"), QStringLiteral("4 x 4"), QStringLiteral("8 x 8"),
             QStringLiteral("16 x 16"), QStringLiteral("32 x 32")});
        connect(m_comboLayers, SIGNAL(currentChanged()), this, SLOT(handleLayerCount()));
    }
    g->addLabel(QStringLiteral(" "), row++, 0);
    for (int c = 0; c < 6; ++c) {
        m_comboComponents[c] =
            g->addLabeledComboStringListItems(QStringLiteral("%1 ASCII file").arg(kComponents[c]), row++, imported);
        // Drops the leading T, so Txy looks for xy in upper or lower case, and the first imported
        // name holding it is selected, for example Line_XY. With no match the combo keeps its
        // initial choice.
        const QString letters = QString::fromLatin1(kComponents[c] + 1);
        for (const QString& name : imported)
            if (name.contains(letters, Qt::CaseInsensitive)) {
                m_comboComponents[c]->selectText(name);
                break;
            }
    }
    if (!m_merge) {
        g->addLabel(QStringLiteral(" "), row++, 0);
        m_comboBoundary = g->addLabeledComboStringListItems(QStringLiteral("ASCII file used to define boundaries"),
                                                            row++, imported, this, SLOT(doStuff()));
        m_comboBoundary->selectText(QStringLiteral("txx"));
        m_lblEasting = g->addLabeledValue(QStringLiteral("Easting range"), QString(), row++);
        m_lblNorthing = g->addLabeledValue(QStringLiteral("Northing range"), QString(), row++);
        g->addPushButton(QStringLiteral("Apply buffer"), row++, 1, this, SLOT(doStuff()));
    }
    g->addLabel(QStringLiteral(" "), row++, 0);
    m_comboSurface = g->addLabeledComboStringListItems(QStringLiteral("Surface elevation ASCII file"), row++, imported,
                                                       this, SLOT(handleSurface()));
    m_comboSurface->selectText(QStringLiteral("3depterrain"));
    const QString scalar = QStringLiteral("Surface scalar");
    m_leSurfaceScalar = g->addLabeledLineEdit(scalar, QStringLiteral("3.2808"), row++);
    checkNumberOnAccept(m_leSurfaceScalar, scalar, -100000, 100000);
    g->addPushButton(QStringLiteral("Apply surface scalar"), row++, 1, this, SLOT(handleSurface()));
    m_lblSurface = g->addLabeledValue(QStringLiteral("Surface range"), QString(), row++);
    g->addLabel(QStringLiteral(" "), row++, 0);
    m_comboElevation = g->addLabeledComboStringListItems(QStringLiteral("Acquisition elevation ASCII file"), row++,
                                                         imported, this, SLOT(handleElevation()));
    m_lblElevation = g->addLabeledValue(QStringLiteral("Elevation range"), QString(), row++);
    Tools_Qt::adjustFontSize(this, -1, true);
    // The dialog showing the panel refuses on OK what createNewModel would,
    // once the numbers above passed.
    new DialogAcceptCheck(this, [this](QWidget* parent) { return modelAccepted(parent); });

    // The first fill of tables, ranges and labels. It comes last because the slots write to labels
    // created above.
    doStuff();
    handleElevation();
    handleSurface();
}

// Sets the extent the lattice is laid over. A merge that returns no range gets a default Bounds
// instead, so neither pointer becomes null. With a merge the method returns early, because the
// boundary combo and its labels were not created.
void NewGravityModelWidget::doStuff()
{
    if (m_merge) {
        const auto x = m_merge->range_x();
        const auto y = m_merge->range_y();
        m_rangeX = x ? x : std::make_shared<Bounds>();
        m_rangeY = y ? y : std::make_shared<Bounds>();
        return;
    }
    m_boundaryTable = m_project->imported_get(m_comboBoundary->currentText().toStdString());
    m_rangeX = valueRange(m_boundaryTable, "Easting");
    m_rangeY = valueRange(m_boundaryTable, "Northing");
    label_setText_blue(m_lblEasting, rangeText(*m_rangeX, 1.0));
    label_setText_blue(m_lblNorthing, rangeText(*m_rangeY, 1.0));
}

// The stored range stays in the file's own values. The scalar is applied for the label here and
// again in createNewModel(), so scaling the range itself would count it twice.
void NewGravityModelWidget::handleSurface()
{
    m_surfaceTable = m_project->imported_get(m_comboSurface->currentText().toStdString());
    m_surfaceRange = valueRange(m_surfaceTable, "Value");
    // Shown with what can be read; the field stays as typed for OK.
    const double k = previewNumber(m_leSurfaceScalar, 1, -100000, 100000);
    label_setText_blue(m_lblSurface, rangeText(*m_surfaceRange, k));
}

void NewGravityModelWidget::handleElevation()
{
    m_elevationTable = m_project->imported_get(m_comboElevation->currentText().toStdString());
    m_elevationRange = valueRange(m_elevationTable, "Value");
    label_setText_blue(m_lblElevation, rangeText(*m_elevationRange, 1.0));
}

void NewGravityModelWidget::handleLayerCount() {}

// Lays square prisms over the ranges with a margin on every side. With size 50, buffer 2000,
// eastings 1000 to 3000 and northings 0 to 1020, the margin is 40 + 1 = 41 prisms, nx is 40 + 1 +
// 82 = 123, ny is 20 + 1 + 82 = 103, and the origin is (-1050, -2050). The size must not be 0.
NewGravityModelWidget::Lattice NewGravityModelWidget::lattice(double size, double bufferWidth, const Bounds& eastings,
                                                              const Bounds& northings)
{
    Lattice l;
    // The extra prism covers the fraction cut off by truncation, and the margin is never under 20
    // prisms: a buffer of 500 with prisms of 100 gives 6, so 20 is used.
    l.buffer = std::max(20, trunc32(bufferWidth / size) + 1);
    // Widened before the additions, since trunc32() can return the largest int32 and adding 1 to
    // that would overflow.
    l.nx = int64_t(trunc32((eastings.max - eastings.min) / size)) + 1 + 2 * int64_t(l.buffer);
    l.ny = int64_t(trunc32((northings.max - northings.min) / size)) + 1 + 2 * int64_t(l.buffer);
    l.originX = eastings.min - l.buffer * size;
    l.originY = northings.min - l.buffer * size;
    return l;
}

double NewGravityModelWidget::prismSize() const { return acceptedNumber(m_leSize); }

int32_t NewGravityModelWidget::layerCount() const { return m_comboLayers->currentIndex() + 10; }

NewGravityModelWidget::Lattice NewGravityModelWidget::shownLattice() const
{
    const double s = prismSize();
    return lattice(s, acceptedNumber(m_leBuffer), *m_rangeX, *m_rangeY);
}

// Reports the first obstacle found, in the order boundaries, name, cell count, and returns false
// after that one message. The number fields must have passed their own checks first, because
// shownLattice() divides by the prism size.
bool NewGravityModelWidget::modelAccepted(QWidget* parent) const
{
    // The lattice is laid over the boundaries: without them it would cover
    // the range 0 - 0.
    if (!m_rangeX->valid || !m_rangeY->valid) {
        AskUser::instance().message(
            parent, QStringLiteral("Cannot create model"),
            m_merge ? QStringLiteral("The Velmora merge holds no shot or station coordinates to define the model's "
                                     "boundaries.")
                    : QStringLiteral("No ASCII file defines the model's boundaries: import the gravity ASCII files "
                                     "first, and choose one under \"ASCII file used to define boundaries\"."));
        return false;
    }
    const QString name = m_leName->text();
    if (!path_name_valid(name.toStdString())) {
        AskUser::instance().message(parent, QStringLiteral("Cannot create model"),
                                    QStringLiteral("\"%1\" cannot be the name of a model: it must not be empty, "
                                                   "\".\" or \"..\", nor hold /, \\, : or control characters.")
                                        .arg(name));
        return false;
    }
    const Lattice l = shownLattice();
    const int32_t layers = layerCount();
    // Multiplied as doubles, because nx times ny times layers can exceed int64 when the ranges are
    // very wide. A lattice of 123 x 103 with 40 layers has 506760 cells.
    const double cells = static_cast<double>(l.nx) * static_cast<double>(l.ny) * layers;
    if (cells > static_cast<double>(kMaxCells)) {
        AskUser::instance().message(
            parent, QStringLiteral("Cannot create model"),
            QStringLiteral("The model would hold %1 x %2 x %3 = %4 cells, more than %5. Choose larger prisms or "
                           "fewer of them.")
                .arg(l.nx)
                .arg(l.ny)
                .arg(layers)
                .arg(QString::number(cells, 'f', 0))
                .arg(kMaxCells));
        return false;
    }
    return true;
}

void NewGravityModelWidget::createNewModel()
{
    // The numbers, the boundaries, the name and the lattice, as OK of the
    // panel's dialog checks them.
    if (!fieldsAccepted(this)) return;
    const double s = prismSize();
    std::cout << "NewGravityModelWidget::createNewModel() 1" << std::endl;
    const double k = acceptedNumber(m_leSurfaceScalar);
    const double zb = acceptedNumber(m_leBottom);
    const int32_t layers = layerCount();
    const double r = acceptedNumber(m_leRatio);
    // The bottom lies at least 200 below the scaled surface minimum, and deeper if the typed value
    // is lower: a minimum of 100 with scalar 1 gives -100, so a typed 0 becomes -100 while a typed
    // -500 stays.
    const double bottom = std::min(k * m_surfaceRange->min - 200.0, zb);
    const Lattice l = shownLattice();
    const std::string modelName = m_leName->text().toStdString();
    const RootPath folder = m_project->model_path(modelName);
    std::cout << "NewGravityModelWidget::createNewModel() 21" << std::endl;
    GravityModel model(modelName, folder, l.originX, l.originY, s, static_cast<int32_t>(l.nx),
                       static_cast<int32_t>(l.ny), l.buffer, bottom, r, layers, m_surfaceTable, k);
    // The name and the lattice were accepted above: a model that is not
    // valid could not be stored. The failure is told once.
    if (!model.valid()) {
        userSaveLanded(this, folder, false);
        return;
    }
    // The units are set first so that the save below includes them. The options are stored before
    // the grids, and a failed save ends the call before a grid is made.
    model.options_get()->value_set("Units", m_project->units());
    if (!userSaveLanded(this, model.folder, model.options_save())) return;
    model.grid_from_table("AcquisitionElevation", m_elevationTable, 1.0);
    std::cout << "NewGravityModelWidget::createNewModel() 3" << std::endl;
    // One grid per component, under its kComponents name, from the file now selected in the combo
    // of the same index. grids_save() is called once, after the last of them.
    for (int c = 0; c < 6; ++c)
        model.grid_from_table(kComponents[c],
                              m_project->imported_get(m_comboComponents[c]->currentText().toStdString()), 1.0);
    userSaveLanded(this, model.folder, model.grids_save());
}

}  // namespace Tarnwick
