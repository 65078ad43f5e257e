// The VNS panel's edits: blending function, anisotropy, residual corrections,
// layer edits, smoothing, polygon edits, Gardner and shear attributes and
// the random test file.

#include "qt/VNS/vnsanalysiswidget.h"

#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/pendingfile.h"
#include "data/Shared/polygon.h"
#include "data/Shared/utilities.h"
#include "data/VNS/tomovns.h"
#include "data/VNS/tools_vns.h"
#include "qt/AANS/aans_analysiswidget.h"
#include "qt/AANS/panel_edit_shared.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <iostream>
#include <locale>
#include <memory>
#include <random>
#include <sstream>

namespace Tarnwick {

namespace {

// An edit dialog of this panel; a `newModelLabel` adds the new-model options.
struct EditDialog : PanelEditDialog {
    // An empty label gives the base class a null box, which suits an edit that writes straight
    // into the panel's model. An edit that passes a label is expected to call modelForUpdate after
    // the dialog.
    EditDialog(VNSAnalysisWidget* panel, const QString& newModelLabel)
        : PanelEditDialog(panel, newModelLabel.isEmpty() ? nullptr : panel->newModelOptionsBox(newModelLabel))
    {
    }
};

// False at the first array that could not be written.
bool saveArrays(TomoVNS& model, std::initializer_list<std::string> names)
{
    // A name the model does not have is skipped and counts as success, so true does not prove that
    // every listed array is on disk. Arrays written before a failure stay written.
    for (const std::string& n : names)
        if (model.threeD_exists(n) && !model.threeD_save(n)) return false;
    return true;
}

}  // namespace

void VNSAnalysisWidget::menu_Blend_Constant()
{
    // The shared edit does the work on the model; this callback tells it which array to write
    // afterwards, here the blending function alone.
    panelEdit_blendConstant(*this, [](TomoVNS& model) { return model.threeD_save(Hdr::BlendFunction); });
}

void VNSAnalysisWidget::menu_Blend_Simple()
{
    if (!m_model) return;
    EditDialog d(this, QString());
    // The grid is taken out of the layout and added again below, so that the two notices stand
    // above the input fields.
    d.m_box->m_layout->removeWidget(d.m_grid);
    label_setText_blue(d.m_box->addColorLabel(QString(), 0, Qt::AlignCenter),
                       QStringLiteral("Layers above first layer will not be modified"));
    label_setText_blue(d.m_box->addColorLabel(QString(), 0, Qt::AlignCenter),
                       QStringLiteral("Layers below second layer will not be modified"));
    d.m_box->addSpacing(20);
    d.m_box->m_layout->addWidget(d.m_grid, 0);
    const QStringList layers = Tools_Qt::toStringList(m_model->layer_names());
    QLineEdit* leP1 = d.m_grid->addLabeledLineEdit(QStringLiteral("Percent at first layer"), QStringLiteral("80.0"), 0);
    ComboStringList* first = d.m_grid->addLabeledComboStringListItems(QStringLiteral("First layer"), 1, layers);
    d.m_grid->addLabel(QStringLiteral(" "), 2, 0);
    QLineEdit* leP2 =
        d.m_grid->addLabeledLineEdit(QStringLiteral("Percent at second layer"), QStringLiteral("80.0"), 3);
    ComboStringList* second = d.m_grid->addLabeledComboStringListItems(QStringLiteral("Second layer"), 4, layers);
    checkNumberOnAccept(leP1, QStringLiteral("Percent at first layer"), 0, 100);
    checkNumberOnAccept(leP2, QStringLiteral("Percent at second layer"), 0, 100);
    if (!d.run(QStringLiteral("Simple blending function"))) return;

    // The dialog takes percent, the array holds fractions: 80 becomes 0.8.
    const float f1 = static_cast<float>(acceptedNumber(leP1)) * 0.01f;
    const float f2 = static_cast<float>(acceptedNumber(leP2)) * 0.01f;
    const int l1 = first->currentIndex();
    const int l2 = second->currentIndex();
    // An empty selection has index -1, and a second layer above the first gives a reversed range.
    // Both end the edit before anything is changed.
    if (l1 < 0 || l2 < l1) return;
    const int n = static_cast<int>(layers.size());
    auto values = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(n));
    auto mask = std::make_shared<Array_Bool_1D>(static_cast<uint64_t>(n));
    // The mask starts out false for all layers, and just the range from l1 to l2 is switched on.
    // This is what keeps the promise of the two notices that layers outside the range are not
    // modified.
    for (int k = 0; k < n; ++k) mask->m_data[k] = false;
    for (int k = l1; k <= l2 && k < n; ++k) {
        // Linear between the two layers, both ends included. With 80 percent at layer 2 and 20
        // percent at layer 5 the values are 0.8, 0.6, 0.4 and 0.2. When both layers are the same
        // the division would be by zero, so the first percent is used and the second ignored.
        const float v = l1 == l2 ? f1 : f1 + static_cast<float>(k - l1) * (f2 - f1) / static_cast<float>(l2 - l1);
        mask->m_data[k] = true;
        values->m_data[k] = v;
        std::cout << "VNSAnalysisWidget::menu_Blend_Simple()  " << k << "   " << v << std::endl;
    }
    m_model->threeD_Get(Hdr::BlendFunction)->set_profile(values, mask);
    // The model itself is saved only after the array was written; a failed array save skips it and
    // is reported as the result.
    modelSaveLanded(this, *m_model, m_model->threeD_save(Hdr::BlendFunction) && m_model->save());
    Q_EMIT dataModified();
}

void VNSAnalysisWidget::menu_Blend_DelayTime()
{
    // The check for delay time models comes before the dialog is built, since the dialog has
    // nothing to offer without one.
    if (!m_merge || !m_model || !PanelBlendDialog::modelsExist(this, *m_merge)) return;
    PanelBlendDialog d(this, *m_merge, QStringLiteral("Weathering blend"), QStringLiteral("1"));
    d.m_grid->addLabelLeft(QStringLiteral(" "), 7, 1);
    QRadioButton* ignore = d.m_grid->addRadioButton(QStringLiteral("Ignore polygon"), 8, 1);
    QRadioButton* inside = d.m_grid->addRadioButton(QStringLiteral("Set inside polygon"), 9, 1);
    QRadioButton* outside = d.m_grid->addRadioButton(QStringLiteral("Set outside polygon"), 10, 1);
    ignore->setChecked(true);
    const bool polygonValid = m_merge->polygon_valid();
    // Without a valid polygon the three choices are disabled and "Ignore polygon" stays checked.
    // The call below tests polygonValid again, so both polygon flags are false in that case.
    for (QRadioButton* r : {ignore, inside, outside}) r->setEnabled(polygonValid);
    if (!d.run()) return;
    const std::shared_ptr<Model_DT> dt = d.model(this);
    if (!dt) return;

    const bool saved = Tools_VNS::blend_UseDT(m_model, dt, d.fractions(),
                                              polygonValid && inside->isChecked(),
                                              polygonValid && outside->isChecked(), m_merge->polygon());
    // The tool's own result is taken as the outcome of the save; no array is written from here.
    userSaveLanded(this, m_model->saveFailure(), saved);
    Q_EMIT reloadModelList();
}

void VNSAnalysisWidget::menu_Anisotropy_ImportDelayTime()
{
    if (!m_merge || !m_model) return;
    AskUser& ask = AskUser::instance();
    const QString title = QStringLiteral("Cannot import anisotropy");
    if (m_merge->delayTime_count() < 1) {
        ask.critical(this, title, QStringLiteral("No delay time models exist"));
        return;
    }
    auto* box = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutGroupBox* options = box->addGridLayoutGroupBox(QStringLiteral(" Options"), 0);
    ComboStringList* models = options->addLabeledComboStringListItems(
        QStringLiteral("Delay time model"), 0, Tools_Qt::toStringList(m_merge->delayTime_list()));
    QStringList refractors;
    // The list has six entries whatever the model holds, because the delay time model is opened
    // only after the dialog closes. The refractor is therefore checked against the real count
    // further down.
    for (int r = 1; r <= 6; ++r) refractors << QStringLiteral("Refractor #%1").arg(r);
    ComboStringList* refractor =
        options->addLabeledComboStringListItems(QStringLiteral("Use which refractor"), 1, refractors);
    WidgetDialog dialog(this, QStringLiteral("Import delay time anisotropy terms"), box);
    dialog.exec();
    if (!dialog.m_accepted) return;

    // Filled by delayTime_open when it returns null, and shown to the user as the reason.
    std::string refusal;
    const std::shared_ptr<Model_DT> dt = m_merge->delayTime_open(models->currentText().toStdString(), false, refusal);
    if (!dt) {
        ask.critical(this, title, QString::fromStdString(refusal));
        return;
    }
    // The list counts from 0 and refractors from 1: the third entry, index 2, is refractor 3 and
    // needs the grid "Anisotropy_Percent_3".
    const int n = refractor->currentIndex() + 1;
    if (n > dt->refractor_count()) {
        ask.critical(this, title, QStringLiteral("Refractor not valid"));
        return;
    }
    if (!dt->grid_exists(format_c("%s_%d", "Anisotropy_Percent", n))) {
        ask.critical(this, title, QStringLiteral("Delay time anisotropy terms not computed?"));
        return;
    }
    // The arrays are written only if the import succeeded. Their names carry no refractor number,
    // so importing another refractor later saves to the same two names.
    const bool saved = Tools_VNS::importDelayTimeAnisotropy(m_model, dt, n) &&
                       saveArrays(*m_model, {"Anisotropy_Percent", "Anisotropy_Azimuth"});
    modelSaveLanded(this, *m_model, saved);
    Q_EMIT dataModified();
}

void VNSAnalysisWidget::menu_Modify_ResidualStatics()
{
    if (!m_model) return;
    EditDialog d(this, QStringLiteral("ResidualStatics"));
    QLineEdit* leDepth =
        d.m_grid->addLabeledLineEdit(QStringLiteral("Approximate maximum update depth"), QStringLiteral("600"), 0);
    QLineEdit* lePercent = d.m_grid->addLabeledLineEdit(QStringLiteral("Update percent"), QStringLiteral("40"), 1);
    QLineEdit* leRadius = d.m_grid->addLabeledLineEdit(QStringLiteral("Smooth radius (bins)"), QStringLiteral("1"), 2);
    ComboStringList* column = d.m_grid->addLabeledComboStringListItems(
        QStringLiteral("Residual statics"), 3, Tools_Qt::toStringList(m_model->geom_columnNames()));
    checkNumberOnAccept(leDepth, QStringLiteral("Approximate maximum update depth"), 20, 22000);
    checkNumberOnAccept(lePercent, QStringLiteral("Update percent"), 5, 90);
    // The radius is a whole number of bins, so it is checked and read with the count functions
    // instead of the number functions. Zero is accepted.
    checkCountOnAccept(leRadius, QStringLiteral("Smooth radius (bins)"), 0, 30);
    if (!d.run(QStringLiteral("Import residual statics"))) return;
    // The model is copied only now, so cancelling the dialog leaves no new folder behind. Null
    // means that there is no model to write into, and the edit ends.
    const std::shared_ptr<TomoVNS> target = modelForUpdate();
    if (!target) return;
    const double depth = acceptedNumber(leDepth);
    const double percent = acceptedNumber(lePercent);
    const int radius = static_cast<int>(acceptedCount(leRadius));
    // The shot and station tables come from the target, which may be the new copy, and not from
    // m_model. The chosen column is passed by name and looked up there.
    Tools_VNS::update_UsingStatics(target, 1.0, column->currentText().toStdString(), target->table_shot(),
                                   target->table_station(), depth, percent, radius, false, 400.0, 21000.0);
    modelSaveLanded(this, *target, target->threeD_save(Hdr::Slowness));
    // The target may be a new model, so listeners are asked to reload the list of models and not
    // merely to redraw the data.
    Q_EMIT reloadModelList();
}

void VNSAnalysisWidget::menu_Modify_ResidualError()
{
    if (!m_model) return;
    EditDialog d(this, QStringLiteral("ResidError"));
    QStringList planes;
    // The list holds the even planes 2 to 40. The call below turns the index back into a plane
    // with 2 * index + 2: index 0 gives 2 and index 19 gives 40. Change the start or the step here
    // and that formula must change too.
    for (int n = 2; n <= 40; n += 2) planes << QString::number(n);
    ComboStringList* plane = d.m_grid->addLabeledComboStringListItems(QStringLiteral("Depth plane index"), 0, planes);
    d.m_grid->addLabeledComboStringListItems(QStringLiteral("Update method"), 1,
                                             {QStringLiteral("Constant error distribution"),
                                              QStringLiteral("Linear error distribution"),
                                              QStringLiteral("Triangle error distribution")});
    if (!d.run(QStringLiteral("Modify slowness of shallow layers"))) return;
    const std::shared_ptr<TomoVNS> target = modelForUpdate();
    if (!target) return;
    // The three distributions are treated alike by the tool.
    if (!modelSaveLanded(this, *target, Tools_VNS::residual_error(target, 2 * plane->currentIndex() + 2))) return;
    // Reached only after a save that landed; a failed one returns above and leaves the list as it
    // was.
    Q_EMIT reloadModelList();
}

void VNSAnalysisWidget::menu_Modify_SetWaterColumn()
{
    // The water column changes velocities, which the model stores as slowness, so Slowness is the
    // array to write.
    panelEdit_setWaterColumn(*this, [](TomoVNS& model) { return model.threeD_save(Hdr::Slowness); });
}

void VNSAnalysisWidget::menu_Modify_SetLayerVelocity()
{
    // The tool function already has the form the shared edit calls, so it is passed directly. A
    // change to its parameters has to fit the shared edit as well.
    panelEdit_setLayerVelocity(*this, Tools_VNS::update_SetLayerVelocity);
}

void VNSAnalysisWidget::menu_Modify_SetLayers()
{
    panelEdit_setLayers(*this, Tools_VNS::update_SetLayers);
}

void VNSAnalysisWidget::menu_Modify_SmoothH()
{
    // Below the bottom layer down to the deepest node with the bottom radius.
    panelEdit_smoothH(*this, [](const std::shared_ptr<TomoVNS>& target, bool inside,
                                const std::shared_ptr<Polygon>& polygon, const std::string& name, int top, int radiusTop,
                                int bottom, int radiusBottom) {
        return Tools_VNS::update_SmoothH(target, inside, polygon, name, top, radiusTop, bottom, radiusBottom, true);
    });
}

void VNSAnalysisWidget::menu_Modify_SmoothV()
{
    panelEdit_smoothV(*this, [](const std::shared_ptr<TomoVNS>& target, bool inside,
                                const std::shared_ptr<Polygon>& polygon, const std::string& name, int top,
                                int bottom, int radius) {
        // The final 1.0f is fixed here and is not among the values the shared edit hands over.
        return Tools_VNS::update_SmoothVLayers(target, inside, polygon, name, top, bottom, radius, 1.0f);
    });
}

void VNSAnalysisWidget::menu_Modify_PolygonEdit()
{
    panelEdit_polygonEdit(*this, true,
                          [](const std::shared_ptr<TomoVNS>& target, bool inside, bool outside,
                             const std::shared_ptr<Polygon>& polygon, const std::string& name, int top, int bottom) {
                              // Passes everything on unchanged. Unlike the smoothing callbacks it
                              // receives separate inside and outside flags, and their order must
                              // match the tool's, since two swapped bools would still compile.
                              return Tools_VNS::update_PolygonEdit(target, inside, outside, polygon, name, top,
                                                                   bottom);
                          });
}

void VNSAnalysisWidget::menu_Gravity_Gardner()
{
    if (!m_model) return;
    // Gardner's relation is density = alpha * velocity^beta, so velocity is found by inverting it
    // and the density field has to exist first.
    if (!m_model->threeD_exists("Density")) {
        AskUser::instance().critical(this, QStringLiteral("Cannot generate velocity"),
                                     QStringLiteral("Density field not present"));
        return;
    }
    auto* box = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    box->addWidget(newModelOptionsBox(QStringLiteral("Density")), 0);
    GridLayoutGroupBox* options = box->addGridLayoutGroupBox(QStringLiteral("Gardner options"), 0);
    QLineEdit* leAlpha = options->addLabeledLineEdit(QStringLiteral("Alpha"), QStringLiteral("0.23"), 0);
    QLineEdit* leBeta = options->addLabeledLineEdit(QStringLiteral("Beta"), QStringLiteral("0.25"), 1);
    const QStringList layers = Tools_Qt::toStringList(m_model->layer_names());
    ComboStringList* controls[4];
    QLineEdit* percents[4];
    for (int c = 0; c < 4; ++c) {
        options->addLabel(QStringLiteral("Control #%1").arg(c + 1), 2 + c, 0);
        controls[c] = options->addComboStringList(2 + c, 1);
        controls[c]->setStrings(layers);
        percents[c] = options->addLineEdit(QStringLiteral("100"), 2 + c, 2);
        // The format is filled with c + 1, so a refused percent is named by the same "Control #1"
        // to "Control #4" that the user sees in the dialog.
        checkNumberOnAccept(percents[c], QStringLiteral("Control #%1").arg(c + 1), 0, 100);
    }
    // The last control is set to the last layer, and std::max keeps the index at 0 if there are no
    // layers. The first and last controls are then locked, which leaves the layers of controls 2
    // and 3 to the user; all four percents can still be edited.
    controls[3]->setCurrentIndex(std::max(0, static_cast<int>(layers.size()) - 1));
    controls[0]->setEnabled(false);
    controls[3]->setEnabled(false);
    // The lower limit keeps alpha and beta away from zero, where the relation cannot be inverted.
    checkNumberOnAccept(leAlpha, QStringLiteral("Alpha"), 0.15, 1);
    checkNumberOnAccept(leBeta, QStringLiteral("Beta"), 0.15, 1);
    WidgetDialog dialog(this, QStringLiteral("Compute velocity using Gardner relation"), box);
    dialog.exec();
    if (!dialog.m_accepted) return;
    const double alpha = acceptedNumber(leAlpha);
    const double beta = acceptedNumber(leBeta);
    // Four entries each, matching the four controls. The percents go to the tool as typed, 0 to
    // 100, and are not turned into fractions as in menu_Blend_Simple.
    int32_t nodes[4];
    double percent[4];
    for (int c = 0; c < 4; ++c) {
        nodes[c] = controls[c]->currentIndex();
        percent[c] = acceptedNumber(percents[c]);
    }
    const std::shared_ptr<TomoVNS> target = modelForUpdate();
    if (!target) return;
    // The tool's result stands for the save as well, so no array is saved separately here.
    userSaveLanded(this, target->saveFailure(),
                   Tools_VNS::computeSlownessUsingGardner(target, alpha, beta, nodes, percent));
    Q_EMIT reloadModelList();
}

void VNSAnalysisWidget::menu_Gravity_ComputeDensity()
{
    // No test for a density field is needed, because density is the result here and not an input.
    if (!m_model) return;
    auto* box = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutGroupBox* options = box->addGridLayoutGroupBox(QStringLiteral("Gardner options"), 0);
    // With these defaults a velocity of 10000 gives 0.23 * 10000^0.25 = 0.23 * 10 = 2.3.
    QLineEdit* leAlpha = options->addLabeledLineEdit(QStringLiteral("Alpha"), QStringLiteral("0.23"), 0);
    QLineEdit* leBeta = options->addLabeledLineEdit(QStringLiteral("Beta"), QStringLiteral("0.25"), 1);
    checkNumberOnAccept(leAlpha, QStringLiteral("Alpha"), 0.15, 1);
    checkNumberOnAccept(leBeta, QStringLiteral("Beta"), 0.15, 1);
    WidgetDialog dialog(this, QStringLiteral("Compute density using Gardner relation"), box);
    dialog.exec();
    if (!dialog.m_accepted) return;
    const double alpha = acceptedNumber(leAlpha);
    const double beta = acceptedNumber(leBeta);
    std::cout << "VNSAnalysisWidget::menu_Gravity_ComputeDensity" << std::endl;
    // The density goes into the panel's own model, with no choice of a new one. It is written only
    // if the computation succeeded.
    const bool saved = Tools_VNS::computeDensityUsingGardner(m_model, alpha, beta) && saveArrays(*m_model, {"Density"});
    modelSaveLanded(this, *m_model, saved);
    Q_EMIT dataModified();
}

void VNSAnalysisWidget::menu_Gravity_ComputeAB()
{
    if (!m_model) return;
    // Alpha and beta are fitted between velocity and density, so there is nothing to compute
    // without the density field.
    if (!m_model->threeD_exists("Density")) {
        AskUser::instance().critical(this, QStringLiteral("Cannot generate velocity"),
                                     QStringLiteral("Density field not present"));
        return;
    }
    auto* grid = new GridLayoutWidget(3, 3);
    QLineEdit* leMinA = grid->addLabeledLineEdit(QStringLiteral("Minimum allowed Alpha"), QStringLiteral("0.15"), 0);
    QLineEdit* leMaxA = grid->addLabeledLineEdit(QStringLiteral("Maximum allowed Alpha"), QStringLiteral("0.31"), 1);
    QLineEdit* leMinB = grid->addLabeledLineEdit(QStringLiteral("Minimum allowed Beta"), QStringLiteral("0.15"), 2);
    QLineEdit* leMaxB = grid->addLabeledLineEdit(QStringLiteral("Maximum allowed Beta"), QStringLiteral("0.35"), 3);
    QLineEdit* leInit = grid->addLabeledLineEdit(QStringLiteral("Initial Beta"), QStringLiteral("0.25"), 4);
    QLineEdit* leSuffix = grid->addLabeledLineEdit(QStringLiteral("Results suffix"), QStringLiteral("_IB25"), 5);
    checkNumberOnAccept(leMinA, QStringLiteral("Minimum allowed Alpha"), 0.05, 2);
    checkNumberOnAccept(leMaxA, QStringLiteral("Maximum allowed Alpha"), 0.05, 2);
    checkNumberOnAccept(leMinB, QStringLiteral("Minimum allowed Beta"), 0.05, 2);
    checkNumberOnAccept(leMaxB, QStringLiteral("Maximum allowed Beta"), 0.05, 2);
    checkNumberOnAccept(leInit, QStringLiteral("Initial Beta"), 0.05, 2);
    WidgetDialog dialog(this, QStringLiteral("Compute Alpha and Beta"), grid);
    dialog.exec();
    if (!dialog.m_accepted) return;
    const double minA = acceptedNumber(leMinA);
    const double maxA = acceptedNumber(leMaxA);
    const double minB = acceptedNumber(leMinB);
    const double maxB = acceptedNumber(leMaxB);
    const double init = acceptedNumber(leInit);
    const std::string suffix = leSuffix->text().toStdString();
    // The suffix becomes part of two array file names.
    if (!path_name_valid("Gardner_Alpha" + suffix)) {
        AskUser::instance().critical(this, QStringLiteral("Cannot import"),
                                     Tools_Qt::nameRefusal(QStringLiteral("Attribute name"), "Gardner_Alpha" + suffix));
        return;
    }
    // The default suffix gives "Gardner_Alpha_IB25" and "Gardner_Beta_IB25". A different suffix
    // saves under different names, so results for several initial values of beta can stand side by
    // side in one model.
    const bool saved = Tools_VNS::computeGardnerAlphaBeta(m_model, init, minA, maxA, minB, maxB, suffix) &&
                       saveArrays(*m_model, {"Gardner_Alpha" + suffix, "Gardner_Beta" + suffix});
    modelSaveLanded(this, *m_model, saved);
    Q_EMIT dataModified();
}

void VNSAnalysisWidget::menu_Modify_AsciiTest()
{
    if (!m_model || !m_model->grid()) return;
    // The numbers as the C++ streams write them in the classic locale.
    std::ostringstream out;
    // The classic locale writes a decimal point and no digit grouping. With a locale that uses
    // decimal commas, the commas between the four fields could no longer be told apart from those
    // inside the numbers.
    out.imbue(std::locale::classic());
    std::random_device device;
    // Each generator gets its own seed from the random device, so every run writes different
    // points and a file cannot be reproduced.
    std::mt19937 gi(device()), gj(device()), gk(device()), gjitter(device());
    const std::shared_ptr<ModelGrid> grid = m_model->grid();
    const int32_t nx = grid->nodeCountX();
    const int32_t ny = grid->nodeCountY();
    const int32_t nz = m_model->m_nodeCountZ;
    const auto nodeZ = m_model->threeD_Get(Hdr::NodeZ);
    // The bounds keep the truncated index from passing the last node. std::max keeps the upper
    // bound from falling below the lower one when a count is zero, which the distribution does not
    // allow. A single node gives the range 0 to 0, and so index 0.
    std::uniform_real_distribution<double> ui(0.0, std::max(0, nx - 1));
    std::uniform_real_distribution<double> uj(0.0, std::max(0, ny - 1));
    std::uniform_real_distribution<double> uk(0.0, std::max(0, nz - 1));
    std::uniform_real_distribution<double> jitter(-100.0, 100.0);
    int64_t written = 0;
    // Two draws per grid column: a grid of 100 x 50 gives 10000. The same node may be drawn more
    // than once. The LL makes the product 64-bit, so a large grid does not overflow it.
    for (int64_t n = 0; n < 2LL * nx * ny; ++n) {
        const int32_t i = static_cast<int32_t>(ui(gi));
        const int32_t j = static_cast<int32_t>(uj(gj));
        const int32_t k = static_cast<int32_t>(uk(gk));
        const float* column = nodeZ->trace_if_present(i, j);
        // A column that is not present, or a depth index beyond the array's length, is skipped and
        // not drawn again, so the file can have fewer lines than there were draws.
        if (!column || k >= nodeZ->length3()) continue;
        // A single depth node gives the top velocity rather than a division by zero.
        const double v = nz > 1 ? 3000.0 + 10000.0 * k / (nz - 1) : 3000.0;
        // Position and depth are each shifted by their own random amount of up to 100, so the
        // points do not lie on the nodes. The velocity follows the depth index and not the shifted
        // depth: with 51 depth nodes, k = 10 gives 3000 + 10000 * 10 / 50 = 5000.
        out << grid->nodeX(i, j) + jitter(gjitter) << "," << grid->nodeY(i, j) + jitter(gjitter) << ","
            << column[k] + jitter(gjitter) << "," << v << "\n";
        ++written;
    }
    // Written aside and put in the model's folder whole.
    const RootPath path = m_model->path_of("ASCII_TEST.csv");
    PendingFile file(path);
    // The commit is tried only if the whole text was appended, so a failed write does not put a
    // partial file in place.
    const bool saved = file.append(out.str()) && file.commit();
    if (!userSaveLanded(this, path, saved)) return;
    std::cout << "VNSAnalysisWidget::menu_Modify_AsciiTest() numok " << written << std::endl;
}

void VNSAnalysisWidget::menu_Shear_ComputeAlphaBeta()
{
    if (!m_model) return;
    Tools_VNS::shear_ab(m_model, Hdr::Velocity, "Shear_Velocity", "Shear_Alpha", "Shear_Beta");
    // The tool's call gives no result to test, so success rests on the saves alone. "Shear_Error"
    // is not among the names passed to the tool; saveArrays skips it if the model has no such
    // array.
    const bool saved = m_model->threeD_saveAll() && saveArrays(*m_model, {"Shear_Alpha", "Shear_Beta", "Shear_Error"});
    modelSaveLanded(this, *m_model, saved);
    Q_EMIT dataModified();
}

void VNSAnalysisWidget::menu_Shear_ComputeRatio()
{
    if (!m_model) return;
    // Reads the two velocity arrays by name and names the result, which must be the same name that
    // is saved on the next line.
    Tools_VNS::shearRatio(m_model, Hdr::Velocity, "Shear_Velocity", "Shear_Ratio");
    modelSaveLanded(this, *m_model, m_model->threeD_saveAll() && saveArrays(*m_model, {"Shear_Ratio"}));
    Q_EMIT dataModified();
}

void VNSAnalysisWidget::menu_Shear_Poisson()
{
    if (!m_model) return;
    // The result's name is not passed in, so "Poissons_Ratio" below has to match the name the tool
    // uses; a mismatch would be skipped silently by saveArrays. The ratio depends on the two
    // velocities alone: when the first is twice the shear velocity it is (4 - 2) / (2 * (4 - 1)) =
    // 0.33.
    Tools_VNS::poissonsRatio(m_model, Hdr::Velocity, "Shear_Velocity", 0.1f, 0.4f);
    modelSaveLanded(this, *m_model,
                   m_model->threeD_saveAll() && saveArrays(*m_model, {"Poissons_Ratio"}));
    Q_EMIT dataModified();
}

}  // namespace Tarnwick
