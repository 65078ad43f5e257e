// The "Constraint" and "Modifications" menus of the AANS panel: the blending
// function and direct edits of the model's columns.

#include "qt/AANS/aans_analysiswidget.h"

#include "data/AANS/aans_model.h"
#include "data/AANS/tools_aans.h"
#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/polygon.h"
#include "data/Shared/velmora.h"
#include "data/Uphole/upholesurvey.h"
#include "qt/AANS/panel_edit_shared.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/projectselectors.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <cmath>

namespace Tarnwick {

// Repeats the last fraction until `size` entries exist: {0.2, 0.5} padded to 4 gives {0.2, 0.5,
// 0.5, 0.5}. A list already that long or longer comes back unchanged, never cut.
std::vector<double> blendFractions_padded(std::vector<double> fractions, size_t size)
{
    // back() on an empty vector is undefined, so an empty list starts from 0 and pads to zeros.
    if (fractions.empty()) fractions.push_back(0.0);
    while (fractions.size() < size) fractions.push_back(fractions.back());
    return fractions;
}

// The box is created without a parent, so this object must answer for it until run() hands it to a
// dialog.
PanelEditDialog::PanelEditDialog(QWidget* panel, QWidget* top, bool withGrid)
    : m_panel(panel), m_box(new BoxLayoutWidget(new QVBoxLayout, 3, 3))
{
    // Added first so that the group lies above the grid. Without a grid m_grid stays null, and the
    // caller must not use it.
    if (top) m_box->addWidget(top, 0);
    if (withGrid) m_grid = m_box->addGridLayoutWidget(0);
}

PanelEditDialog::~PanelEditDialog()
{
    // Covers a dialog that was filled but never run. Once m_dialog exists the box has been handed
    // to it, and deleting it here as well would risk a double delete.
    if (!m_dialog) delete m_box;
}

bool PanelEditDialog::run(const QString& title)
{
    // The dialog is kept in a member, not a local, because callers read the controls after exec()
    // returns.
    m_dialog = std::make_unique<WidgetDialog>(m_panel, title, m_box);
    m_dialog->exec();
    return m_dialog->m_accepted;
}

bool PanelBlendDialog::modelsExist(QWidget* panel, Program_Merge& merge)
{
    if (merge.delayTime_count() >= 1) return true;
    AskUser::instance().critical(panel, QStringLiteral("Cannot generate blend"),
                                 QStringLiteral("No delay time models exist"));
    return false;
}

// m_edits is filled in the order the blend expects: index 0 is the weathering layer and index r is
// refractor r, which sits on grid row 1 + r. fractions() relies on that order, so a row added by a
// caller must not go into m_edits. The merge is held by reference and must outlive the dialog.
PanelBlendDialog::PanelBlendDialog(QWidget* panel, Program_Merge& merge, const QString& weatheringLabel,
                                   const QString& refractorValue)
    : PanelEditDialog(panel, nullptr), m_merge(merge)
{
    m_models = m_grid->addLabeledComboStringListItems(QStringLiteral("Delay time model"), 0,
                                                      Tools_Qt::toStringList(merge.delayTime_list()));
    m_edits.push_back(m_grid->addLabeledLineEdit(weatheringLabel, QStringLiteral("0"), 1));
    checkNumberOnAccept(m_edits.back(), weatheringLabel, 0.0, 1.0);
    for (int r = 1; r <= 5; ++r) {
        const QString label = QStringLiteral("Blend for refractor %1").arg(r);
        m_edits.push_back(m_grid->addLabeledLineEdit(label, refractorValue, 1 + r));
        checkNumberOnAccept(m_edits.back(), label, 0.0, 1.0);
    }
}

bool PanelBlendDialog::run()
{
    // The stretch is added here rather than in the constructor, so that whatever a caller has put
    // into the box meanwhile stays above it.
    m_box->addStretch(10);
    return PanelEditDialog::run(QStringLiteral("Delay time blend function"));
}

std::vector<double> PanelBlendDialog::fractions() const
{
    std::vector<double> given;
    for (QLineEdit* e : m_edits) given.push_back(acceptedNumber(e));
    // Refractors past the fifth take the fifth's fraction.
    return blendFractions_padded(given, kBlendFractionCount);
}

std::shared_ptr<Model_DT> PanelBlendDialog::model(QWidget* panel) const
{
    // The open call fills `refusal` with the reason, which is shown below. The null result then
    // only tells the caller to stop.
    std::string refusal;
    auto model = m_merge.delayTime_open(m_models->currentText().toStdString(), false, refusal);
    if (!model)
        AskUser::instance().critical(panel, QStringLiteral("Cannot generate blend"), QString::fromStdString(refusal));
    return model;
}

PanelAttributeRows::PanelAttributeRows(GridLayoutWidget* grid, const QStringList& attributes,
                                       const std::shared_ptr<Program_Merge>& merge, const QString& polygonText)
{
    attribute = grid->addLabeledComboStringListItems(QStringLiteral("Attribute"), 0, attributes);
    // Without a valid polygon `inside` and `polygon` stay null and `next` stays 1, so the caller's
    // rows close up directly under the attribute.
    if (merge && merge->polygon_valid()) {
        polygon = merge->polygon();
        inside = grid->addCheckBox(polygonText, 1, 1);
        next = 2;
    }
}

// No check box exists when the merge has no polygon; that counts as not ticked.
bool PanelAttributeRows::insideChecked() const { return inside && inside->isChecked(); }

// The labels are stored as well as shown, because the check methods pass them on later. In the
// body, topLabel and bottomLabel mean the parameters, which hide the members of the same name.
PanelLayerRows::PanelLayerRows(GridLayoutWidget* grid, int row, const QStringList& layers, const QString& topLabel,
                               const QString& topValue, const QString& bottomLabel, const QString& bottomValue)
    : topLabel(topLabel), bottomLabel(bottomLabel)
{
    top = grid->addLabeledComboStringListItems(QStringLiteral("Top layer"), row, layers);
    valueTop = grid->addLabeledLineEdit(topLabel, topValue, row + 1);
    bottom = grid->addLabeledComboStringListItems(QStringLiteral("Bottom layer"), row + 2, layers);
    valueBottom = grid->addLabeledLineEdit(bottomLabel, bottomValue, row + 3);
}

void PanelLayerRows::checkNumbers(double minimum, double maximum) const
{
    checkNumberOnAccept(valueTop, topLabel, minimum, maximum);
    checkNumberOnAccept(valueBottom, bottomLabel, minimum, maximum);
}

void PanelLayerRows::checkCounts(int64_t minimum, int64_t maximum) const
{
    checkCountOnAccept(valueTop, topLabel, minimum, maximum);
    checkCountOnAccept(valueBottom, bottomLabel, minimum, maximum);
}

// `rows` must be declared before `layers` in the struct, since members are built in declaration
// order and rows.next is read here. With a polygon the layer rows take grid rows 2 to 5, otherwise
// 1 to 4.
PanelAttributeLayerRows::PanelAttributeLayerRows(GridLayoutWidget* grid, const QStringList& attributes,
                                                 const QStringList& layerNames,
                                                 const std::shared_ptr<Program_Merge>& merge,
                                                 const QString& polygonText, const QString& topLabel,
                                                 const QString& topValue, const QString& bottomLabel,
                                                 const QString& bottomValue)
    : rows(grid, attributes, merge, polygonText),
      layers(grid, rows.next, layerNames, topLabel, topValue, bottomLabel, bottomValue)
{
}

std::string PanelAttributeLayerRows::attributeName() const { return rows.attribute->currentText().toStdString(); }

namespace {

// An edit dialog of this panel; a `newModelLabel` adds the new-model options.
struct EditDialog : PanelEditDialog {
    // An empty label gives a null top group, and so a dialog that offers no new model.
    EditDialog(AANS_AnalysisWidget* panel, const QString& newModelLabel)
        : PanelEditDialog(panel, newModelLabel.isEmpty() ? nullptr : panel->newModelOptionsBox(newModelLabel))
    {
    }
};

}  // namespace

// The false leaves out the new-model group, so the import goes into the panel's present model.
void AANS_AnalysisWidget::menu_Blend_ImportAscii() { importAscii3D(QString::fromLatin1(Hdr::BlendFunction), false); }

void AANS_AnalysisWidget::menu_Blend_ImportSegy() { importSegy3D(QString::fromLatin1(Hdr::BlendFunction), false); }

void AANS_AnalysisWidget::menu_Blend_Constant()
{
    panelEdit_blendConstant(*this, [](AANS_Model& model) { return model.threeD_save(); });
}

void AANS_AnalysisWidget::menu_Blend_Simple()
{
    if (!m_model) return;
    // The empty label means the blend is written into m_model itself.
    EditDialog d(this, QString());
    // The notes go above the grid.
    d.m_box->m_layout->removeWidget(d.m_grid);
    label_setText_blue(d.m_box->addColorLabel(QString(), 0, Qt::AlignCenter),
                       QStringLiteral("Blend function above shallowest depth will not be modified"));
    label_setText_blue(d.m_box->addColorLabel(QString(), 0, Qt::AlignCenter),
                       QStringLiteral("Blend function below deepest depth will not be modified"));
    d.m_box->addSpacing(20);
    // Removing the grid from the layout left it a child of the box, so it can be added again here,
    // which puts it after the two notes and the spacing.
    d.m_box->m_layout->addWidget(d.m_grid, 0);
    GridLayoutWidget* g = d.m_grid;
    QLineEdit* leTop = g->addLabeledLineEdit(QStringLiteral("Shallowest depth"), QStringLiteral("0.0"), 0);
    QLineEdit* leTopPercent =
        g->addLabeledLineEdit(QStringLiteral("Percent at shallowest depth"), QStringLiteral("80.0"), 1);
    QCheckBox* chkAbove = g->addCheckBox(QStringLiteral("Extrapolate from shallowest layer to surface"), 2, 1);
    chkAbove->setChecked(true);
    g->addLabel(QStringLiteral(" "), 3, 0);
    QLineEdit* leBottom = g->addLabeledLineEdit(QStringLiteral("Deepest depth"), QStringLiteral("1.0"), 4);
    QLineEdit* leBottomPercent =
        g->addLabeledLineEdit(QStringLiteral("Percent at deepest depth"), QStringLiteral("80.0"), 5);
    QCheckBox* chkBelow = g->addCheckBox(QStringLiteral("Extrapolate from deepest layer to model bottom"), 6, 1);
    chkBelow->setChecked(true);
    GroupBoxLayoutWidget* group = d.m_box->addGroupBoxLayoutWidget(
        0, QStringLiteral("Use uphole locations to modify blending"), new QVBoxLayout, 3, 3);
    auto* upholes = new UpholeSelectionWidget(QStringLiteral("Uphole survey"));
    group->addWidget(upholes, 0);
    QCheckBox* chkUpholes = group->addCheckBox(QStringLiteral("Use upholes to spatially modify blending function"), 0);
    BoxLayoutWidget* row = group->addHBoxLayoutWidget(0);
    row->addLabel(QStringLiteral("Exponential decay radius (ft/m)"), 0, Qt::AlignCenter);
    QLineEdit* leRadius = row->addLineEdit(QStringLiteral("2000"), 10);
    // These checks are asked when the dialog is accepted, so the values read after run() lie
    // within the ranges given here.
    checkNumberOnAccept(leTop, QStringLiteral("Shallowest depth"), 0, 100000);
    checkNumberOnAccept(leTopPercent, QStringLiteral("Percent at shallowest depth"), 0, 100);
    checkNumberOnAccept(leBottomPercent, QStringLiteral("Percent at deepest depth"), 0, 100);
    // The deepest depth lies at least 1 below the shallowest.
    checkNumberOnAccept(leBottom, QStringLiteral("Deepest depth"), 1, 100000);
    // The lambda reads the shallowest depth at the time of the check, not now, so it follows later
    // typing. A shallowest depth of 50 requires a deepest of at least 51; the defaults 0.0 and 1.0
    // just pass. With the upper range of 100000, a shallowest depth above 99999 leaves no deepest
    // depth that is accepted.
    checkAtLeastOnAccept(leBottom, QStringLiteral("Deepest depth"), [leTop] { return acceptedNumber(leTop) + 1; },
                         QStringLiteral("1 below the shallowest depth"));
    checkNumberOnAccept(leRadius, QStringLiteral("Exponential decay radius (ft/m)"), 10, 20000);
    // The radius is used only with upholes, so a bad text in it must not block OK while the box is
    // unticked.
    askChecksWhile(leRadius, [chkUpholes] { return chkUpholes->isChecked(); });
    if (!d.run(QStringLiteral("Simple blending function"))) return;

    const double ds = acceptedNumber(leTop);
    const double dd = acceptedNumber(leBottom);
    // Percent becomes a fraction: 80 gives 0.8.
    const double fs = acceptedNumber(leTopPercent) * 0.01;
    const double fd = acceptedNumber(leBottomPercent) * 0.01;
    const bool es = chkAbove->isChecked();
    const bool ed = chkBelow->isChecked();
    // Stays null when the box is unticked, no survey is named or the named one does not exist. In
    // each of these cases the blend below is computed from the depths alone, without the radius.
    std::shared_ptr<UpholeSurvey> survey;
    if (chkUpholes->isChecked()) {
        const DataRoot root = VelmoraAppData::data_root(upholes->m_paths->currentText().toStdString());
        const std::string name = upholes->m_surveys->currentText().toStdString();
        if (!name.empty() && VelmoraAppData::uphole_exists(root, name)) survey = VelmoraAppData::uphole_read(root, name);
    }
    if (survey) {
        const double radius = acceptedNumber(leRadius);
        Tools_AANS::blend_simple(m_model, ds, fs, es, dd, fd, ed, survey, radius);
    } else {
        Tools_AANS::blend_simple(m_model, ds, fs, es, dd, fd, ed);
    }
    // The second save runs only when the first succeeded, and a failure of either is reported as
    // one result.
    modelSaveLanded(this, *m_model, m_model->threeD_save() && m_model->save());
    // Sent whatever the save gave, because the model in memory has been through the blend already.
    Q_EMIT dataModified();
}

void AANS_AnalysisWidget::menu_Blend_DelayTime()
{
    // The order matters: the pointers are tested before *m_merge is used, and modelsExist comes
    // last because it may show a message.
    if (!m_merge || !m_model || !PanelBlendDialog::modelsExist(this, *m_merge)) return;
    // With the defaults untouched, the padded fractions are one 0 for the weathering layer
    // followed by nine 1s.
    PanelBlendDialog d(this, *m_merge, QStringLiteral("Weathering layer blend"), QStringLiteral("1.0"));
    if (!d.run()) return;
    const std::shared_ptr<Model_DT> dt = d.model(this);
    if (!dt) return;
    // The blend does its own saving and returns the outcome. It has to finish before saveFailure()
    // is read on the next line, or the reason would not belong to this save.
    const bool saved = Tools_AANS::blend_DT(m_model, dt, d.fractions());
    userSaveLanded(this, m_model->saveFailure(), saved);
    Q_EMIT dataModified();
}

void AANS_AnalysisWidget::menu_Modify_SetWaterColumn()
{
    panelEdit_setWaterColumn(*this, [](AANS_Model& model) { return model.threeD_save(); });
}

void AANS_AnalysisWidget::menu_Modify_SetLayerVelocity()
{
    // The shared helper runs the dialog and calls the given Tools_AANS function for the actual
    // edit. The signal goes out only when the helper returns true. The layer value and horizontal
    // smoothing edits below follow the same pattern.
    if (panelEdit_setLayerVelocity(*this, Tools_AANS::update_SetLayerVelocity)) Q_EMIT dataModified();
}

void AANS_AnalysisWidget::menu_Modify_SetLayers()
{
    if (panelEdit_setLayers(*this, Tools_AANS::update_SetLayers)) Q_EMIT dataModified();
}

void AANS_AnalysisWidget::menu_Modify_SmoothH()
{
    if (panelEdit_smoothH(*this, Tools_AANS::update_SmoothH)) Q_EMIT dataModified();
}

void AANS_AnalysisWidget::menu_Modify_SmoothV()
{
    // An adapter is needed because update_SmoothV takes one more argument than the helper
    // supplies; it is fixed at 1.0f here, so the dialog has no say in it.
    const auto update = [](const std::shared_ptr<AANS_Model>& target, bool inside,
                           const std::shared_ptr<Polygon>& polygon, const std::string& name, int top, int bottom,
                           int radius) {
        return Tools_AANS::update_SmoothV(target, inside, polygon, name, top, bottom, radius, 1.0f);
    };
    if (panelEdit_smoothV(*this, update)) Q_EMIT dataModified();
}

void AANS_AnalysisWidget::menu_Modify_PolygonEdit()
{
    // The whole column; a velocity edit works on the slowness.
    panelEdit_polygonEdit(*this, false,
                          [](const std::shared_ptr<AANS_Model>& target, bool inside, bool outside,
                             const std::shared_ptr<Polygon>& polygon, std::string name, int, int) {
                              // `name` is taken by value so that it can be replaced here; other
                              // attributes pass through under their own name. The two unnamed ints
                              // of the callback are ignored, which is why the edit is not limited
                              // to a range of layers.
                              if (name == Hdr::Velocity) name = Hdr::Slowness;
                              return Tools_AANS::update_PolygonEdit(target, inside, outside, polygon, name);
                          });
}

}  // namespace Tarnwick
