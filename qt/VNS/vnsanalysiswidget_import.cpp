// The velocity imports of the VNS panel's "Modifications" menu.

#include "qt/VNS/vnsanalysiswidget.h"

#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Gravity/gravity.h"
#include "data/Gravity/gravitymodel.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Refraction/pvo_gridded_collection.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Seismic/partial3d.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"
#include "data/Seismic/segyvolumescan.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/asciipointfile.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Uphole/upholesurvey.h"
#include "data/VNS/tomovns.h"
#include "data/VNS/tools_vns.h"
#include "qt/AANS/aans_analysiswidget.h"
#include "qt/SWI/swi_selectinversionwidget.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/projectselectors.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QLineEdit>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {

// An import dialog: the new-model group on top, then the caller's controls.
struct ImportDialog : PanelEditDialog {
    // The panel builds the group with the new-model options and labels it; the base class takes it
    // as m_box, to which the import methods append their own groups. What the user picks there
    // takes effect later, through modelForUpdate().
    ImportDialog(VNSAnalysisWidget* panel, const QString& label)
        : PanelEditDialog(panel, panel->newModelOptionsBox(label), false)
    {
    }
};

// Slowness of every covered column from the trend curve at the node, the
// velocity growing by at least 1 % from node to node downwards.
void moveoutTrend_write(TomoVNS& target, MoveoutTrendData& trend)
{
    const auto slowness = target.threeD_Get(Hdr::Slowness);
    const auto nodeZ = target.threeD_Get(Hdr::NodeZ);
    const auto elevation = target.grid_get(Hdr::Elevation);
    // The shortest of the three lengths bounds the loop, so neither column is read or written past
    // its end if the arrays disagree with the node count.
    const int32_t nz = std::min({target.m_nodeCountZ, slowness->length3(), nodeZ->length3()});
    moveoutTrend_columns(*target.grid(), trend, [&](int32_t i, int32_t j, const std::function<double(double)>& at) {
        float* column = slowness->trace_if_present(i, j);
        const float* z = nodeZ->trace_if_present(i, j);
        // A column missing from either array is left out, which keeps sparse parts of the model as
        // they are.
        if (!column || !z) return;
        double above = 0.0;
        for (int32_t k = 0; k < nz; ++k) {
            // The curve is asked by depth below the surface, not by elevation: ground at 1000 and
            // a node at 940 give a depth of 60.
            const double q = at(elevation->get(i, j) - z[k]);
            // Curve values of 2000, 1900 and 2100 become 2000, 2020 and 2100: the second is raised
            // to 1.01 times the first, the third already exceeds 2040.2 and stays. The first node
            // has nothing above it and takes the curve as it is.
            const double v = k == 0 ? q : std::max(1.01 * above, q);
            above = v;
            // Slowness is kept as 1000 divided by velocity, so 2000 is stored as 0.5. A velocity
            // that is zero, negative or not finite leaves the old value in place and avoids a
            // division that would spoil the array.
            if (v > 0.0 && std::isfinite(v)) column[k] = static_cast<float>(1000.0 / v);
        }
    });
}

}  // namespace

// Reads scattered points into an interpolator and spreads them over one attribute. The points are
// read and the attribute name is checked before modelForUpdate(), so a bad file or name ends the
// import without touching any model.
void VNSAnalysisWidget::menu_Import_ASCII()
{
    if (!m_model || !m_model->grid()) return;
    ImportDialog d(this, QStringLiteral("ASCII"));
    GridLayoutGroupBox* options = d.m_box->addGridLayoutGroupBox(QStringLiteral(" Options"), 0);
    // The selector is a local declared after d, so it is destroyed before the dialog that holds
    // its row, and its text can still be read once the dialog has closed.
    FileSelectorWidget_Grid file(options, 0, QStringLiteral("Select ASCII file"), true);
    ComboStringList* attribute = options->addLabeledComboStringListItems(
        QStringLiteral("Select attribute"), 1, Tools_Qt::toStringList(m_model->threeD_names()));
    // Editable, so the user may type the name of an attribute that is not in the list; this is why
    // the name is validated further down.
    attribute->setEditable(true);
    QLineEdit* leScalar = options->addLabeledLineEdit(QStringLiteral("Horizontal/Vertical interpolation scalar "),
                                                      QStringLiteral("20"), 2);
    constexpr double kRadiusMin = 10.0, kRadiusMax = 2000.0;
    // Twice the horizontal node spacing, held within the limits the accept check uses, so the
    // proposed value is itself acceptable. A spacing of 50 proposes 100, while a spacing of 3
    // would give 6 and is raised to 10.
    QLineEdit* leRadius = options->addLabeledLineEdit(
        QStringLiteral("Smoothing radius "),
        sixDigits(std::clamp(2.0 * m_model->grid()->nodeSpacingH(), kRadiusMin, kRadiusMax)), 3);
    ComboStringList* depthMode =
        options->addLabeledComboStringListItems(QStringLiteral("Modify which depths"), 4, depthModeItems());
    QLineEdit* leDepth = options->addLabeledLineEdit(QStringLiteral("Modification depth "), QStringLiteral("0"), 5);
    checkNumberOnAccept(leScalar, QStringLiteral("Horizontal/Vertical interpolation scalar"), 0.05, 50);
    checkNumberOnAccept(leRadius, QStringLiteral("Smoothing radius"), kRadiusMin, kRadiusMax);
    checkNumberOnAccept(leDepth, QStringLiteral("Modification depth"), 0, 100000);
    if (!d.run(QStringLiteral("Import from ASCII file"))) return;

    const char* prefix = "VNSAnalysisWidget::menu_Import_ASCII()";
    const double scalar = acceptedNumber(leScalar);
    const double radius = acceptedNumber(leRadius);
    // The scalar flattens the vertical reach relative to the horizontal one. With a radius of 100
    // and a scalar of 20 the arguments are 100, 50 and 2.5; a scalar below 1 makes the vertical
    // figure larger than the horizontal one.
    auto interpolator = std::make_shared<Interpolator3D>(radius, 0.5 * radius, 0.5 * radius / scalar);
    // The callback sees the fields of one line and answers whether they made a point. A false
    // return rejects just that line and adds nothing to the interpolator.
    const int64_t added =
        importPoints_read(file.text().toStdString(), prefix, [&](const std::vector<std::string_view>& fields) {
            if (fields.size() < 4) return false;
            // Five or more fields: X, Y, (ignored), Z, value.
            const bool longForm = fields.size() >= 5;
            // The line "100 200 7 950 8000" has five fields, so 0, 1, 3 and 4 are used and the 7
            // is skipped; "100 200 950 8000" uses 0 to 3. Both give the same point.
            const size_t used[4] = {0, 1, longForm ? 3u : 2u, longForm ? 4u : 3u};
            double p[4];
            for (int k = 0; k < 4; ++k)
                if (!AsciiPointFile::number(fields[used[k]], p[k])) return false;
            // Written as a negated comparison so that a NaN is refused together with zero,
            // negative and tiny values.
            if (!(p[3] > 0.0001)) return false;
            interpolator->add(p[0], p[1], p[2], p[3]);
            return true;
        });
    if (added < 1) return;

    const std::string name = attribute->currentText().toStdString();
    if (!path_name_valid(name)) {
        AskUser::instance().critical(this, QStringLiteral("Cannot import"),
                                     Tools_Qt::nameRefusal(QStringLiteral("Attribute name"), name));
        return;
    }
    bool above = true, below = true;
    // Turns the list's index into the two flags that say which side of the modification depth may
    // change; the order of depthModeItems() therefore has to match what this function expects.
    depthModeFlags(depthMode->currentIndex(), above, below);
    const double depth = acceptedNumber(leDepth);
    const std::shared_ptr<TomoVNS> target = modelForUpdate();
    if (!target) return;
    target->history_add("Importing information from ASCII", true, true, false);
    // The interpolation comes first and a failure skips the save. save() is called only when the
    // target is a different object from the open model; for the open model the result of
    // interpolate3D() alone decides.
    const bool saved = Tools_VNS::interpolate3D(target, name, interpolator, above, below, depth) &&
                       (target == m_model || target->save());
    userSaveLanded(this, target->saveFailure(), saved);
    Q_EMIT reloadModelList();
}

// Fills a range of layers from a SEG-Y volume. All files are opened, checked and scanned before
// modelForUpdate(), so a refusal up to that point leaves the models as they were.
void VNSAnalysisWidget::menu_Import_SEGY()
{
    if (!m_model || !m_model->grid()) return;
    ImportDialog d(this, QStringLiteral("SegyImport"));
    QTextBrowser* help = d.m_box->addTextBrowser(
        {QStringLiteral("The SEGY header map must define (Trace, CdpX) and (Trace, CdpY). "),
         QStringLiteral("The sample spacing (in feet or meters) for each trace will be extracted using "
                        "(Trace,SampleSpacing). ") +
             QStringLiteral("Otherwise the sample spacing must be defined below. ")},
        0);
    help->setMinimumSize(420, 110);
    GridLayoutGroupBox* files = d.m_box->addGridLayoutGroupBox(QStringLiteral("SEG-Y file selection"), 0);
    FileSelectorWidget_Grid segyFile(files, 0, QStringLiteral("Select SEGY file"), true);
    FileSelectorWidget_Grid mapFile(files, 1, QStringLiteral("Select header map"), true);
    QLineEdit* leTop = files->addLabeledLineEdit(QStringLiteral("Surface elevation (ft/m)"), QStringLiteral("0"), 2);
    QLineEdit* leSpacing = files->addLabeledLineEdit(QStringLiteral("Sample spacing (ft/m)"), QStringLiteral("20"), 3);
    GridLayoutGroupBox* layersBox = d.m_box->addGridLayoutGroupBox(QStringLiteral("Layer modification options"), 0);
    ComboStringList* attribute = layersBox->addLabeledComboStringListItems(
        QStringLiteral("Select attribute"), 0, Tools_Qt::toStringList(m_model->threeD_names()));
    const QStringList layers = Tools_Qt::toStringList(m_model->layer_names());
    ComboStringList* first =
        layersBox->addLabeledComboStringListItems(QStringLiteral("First layer to modify"), 1, layers);
    QLineEdit* leP1 = layersBox->addLabeledLineEdit(QStringLiteral("Percent replacement at first layer"),
                                                    QStringLiteral("100.0"), 2);
    ComboStringList* second =
        layersBox->addLabeledComboStringListItems(QStringLiteral("Second layer to modify"), 3, layers);
    // Preselects the last layer, so the default range covers the whole model: with 10 layers the
    // index is 9. The lower bound of 0 covers an empty list.
    second->setCurrentIndex(std::max(0, static_cast<int>(layers.size()) - 1));
    QLineEdit* leP2 = layersBox->addLabeledLineEdit(QStringLiteral("Percent replacement at second layer"),
                                                    QStringLiteral("100.0"), 4);
    GridLayoutGroupBox* scalars = d.m_box->addGridLayoutGroupBox(QStringLiteral("Interpolation scalars"), 0);
    QLineEdit* leH = scalars->addLabeledLineEdit(QStringLiteral("Horizontal scalar (ft/m)"), QStringLiteral("200.0"), 0);
    QLineEdit* leV = scalars->addLabeledLineEdit(QStringLiteral("Vertical scalar (ft/m)"), QStringLiteral("20.0"), 1);
    checkNumberOnAccept(leTop, QStringLiteral("Surface elevation (ft/m)"), -20000, 20000);
    checkNumberOnAccept(leSpacing, QStringLiteral("Sample spacing (ft/m)"), 0.001, 20000);
    checkNumberOnAccept(leH, QStringLiteral("Horizontal scalar (ft/m)"), 10, 2000);
    checkNumberOnAccept(leV, QStringLiteral("Vertical scalar (ft/m)"), 1, 100);
    checkNumberOnAccept(leP1, QStringLiteral("Percent replacement at first layer"), 0, 100);
    checkNumberOnAccept(leP2, QStringLiteral("Percent replacement at second layer"), 0, 100);
    if (!d.run(QStringLiteral("Import from SEGY file"))) return;

    AskUser& ask = AskUser::instance();
    const std::string name = attribute->currentText().toStdString();
    const std::string segyPath = segyFile.text().toStdString();
    const std::string mapPath = mapFile.text().toStdString();
    const double top = acceptedNumber(leTop);
    const double dz = acceptedNumber(leSpacing);
    const double gh = acceptedNumber(leH);
    const double gv = acceptedNumber(leV);
    const double p1 = acceptedNumber(leP1);
    const double p2 = acceptedNumber(leP2);
    const int l1 = first->currentIndex();
    const int l2 = second->currentIndex();
    Segy segy;
    segy.setFileName(VelmoraAppData::root_path_of(segyPath), false);
    // A file with fewer than five traces is turned down along with an unreadable one.
    if (!segy.valid() || segy.traceCount() < 5) {
        ask.critical(this, QStringLiteral("Cannot import"), QStringLiteral("SEGY not valid?"));
        return;
    }
    auto map = std::make_shared<SegyDictionary>();
    map->readFile(VelmoraAppData::root_path_of(mapPath));
    // Without both coordinates the traces cannot be placed on the map, so a header map lacking
    // either one is refused.
    if (!map->exists(Hdr::Trace, Hdr::CdpX) || !map->exists(Hdr::Trace, Hdr::CdpY)) {
        ask.critical(this, QStringLiteral("Cannot import"),
                     QStringLiteral("Map not valid (Trace::CdpX and Trace::CdpY"));
        return;
    }
    // Equal layers are allowed and modify a single layer; only a reversed range is refused.
    if (l2 < l1) {
        ask.critical(this, QStringLiteral("Cannot import"), QStringLiteral("Must have Layer2 >= Layer1"));
        return;
    }
    const char* prefix = "VNSAnalysisWidget::menu_Import_SEGY()";
    // The bin follows the model's node spacing, and the two scalars are then bounded relative to
    // the bin and the sample spacing. For a bin of 50 the horizontal scalar may run from 5 to
    // 1000, so 200 stays. For a sample spacing of 2 the vertical range is 0.2 to 10, so an entered
    // 20 becomes 10.
    const double bin = std::clamp(m_model->grid()->nodeSpacingH(), 5.0, 2000.0);
    const double radius = std::clamp(gh, 0.1 * bin, 20.0 * bin);
    const double scale = std::clamp(gv, 0.1 * dz, 5.0 * dz);
    auto interpolator = std::make_shared<InterpSegy3D>(bin, radius, scale);
    std::cout << prefix << "  binSpacing " << bin << " horizontalDecay " << radius << " verticalDecay " << scale
              << std::endl;
    Stopwatch watch;
    SegyVolumeScan scan;
    // The scan feeds the interpolator trace by trace and takes the surface elevation and the
    // entered spacing as input. When it fails, m_failedAt tells the user which trace stopped it,
    // and the partly filled interpolator is dropped.
    if (!scan.scan(segy, map, *interpolator, top, dz, 50000, true, prefix)) {
        ask.critical(this, QStringLiteral("Cannot import"),
                     QStringLiteral("SEGY traces could not be read from trace %1").arg(scan.m_failedAt));
        return;
    }
    elapsed_print_millisec(watch, "Generate InterpSegy3D", true);
    // A scan that worked but added nothing ends quietly, before a model is created or changed.
    if (scan.m_added < 1) return;
    const std::shared_ptr<TomoVNS> target = modelForUpdate();
    elapsed_print_millisec(watch, "getUpdateModel", true);
    if (!target) return;
    // The slowness is stored once before the import begins. If even that cannot be written, the
    // import stops before the history or any layer is altered.
    if (!modelSaveLanded(this, *target, target->threeD_save(Hdr::Slowness))) return;
    target->history_add("Importing information from SEGY file", true, true, false);
    // Records what was really used: the bounded scalars, not the entered ones, and the spacing the
    // scan ended with, which may come from the trace headers. Layer numbers are written from 1, so
    // list index 0 appears as layer 1.
    const std::vector<std::string> details = {
        format_c("SEGY file name: %s", segyPath.c_str()),
        format_c("Dict file name: %s", mapPath.c_str()),
        format_c("SEGY surface elevation: %f", top),
        format_c("SEGY sample interval: %f", scan.m_lastSpacing),
        format_c("Horizontal scalar: %f", radius),
        format_c("Vertical scalar: %f", scale),
        format_c("Top modification layer: %d", l1 + 1),
        format_c("Import percent at top layer: %f", p1),
        format_c("Bottom modification layer: %d", l2 + 1),
        format_c("Import percent at bottom layer: %f", p2),
        " "};
    for (const std::string& line : details) target->history_add(line, false, false, false);
    bool saved = false;
    {
        PanelWaitCursor wait(this);
        // The percentages are recorded above; the volume replaces the range.
        saved = Tools_VNS::importSegyVolume(target, name, interpolator, l1, l2);
    }
    // The closing message is shown only after the save landed; a failure has already been reported
    // by then.
    if (!userSaveLanded(this, target->saveFailure(), saved)) return;
    ask.message(this, QStringLiteral("SEGY import finished"), QStringLiteral("Be sure to reload the list of VNS models"));
}

// Converts the velocities of a delay time model into slowness on this model's nodes. The delay
// time model is opened before modelForUpdate(), so one that cannot be opened does not cost a new
// VNS model.
void VNSAnalysisWidget::menu_Import_DelayTime()
{
    if (!m_merge || !m_model) return;
    if (m_merge->delayTime_count() < 1) {
        AskUser::instance().critical(this, QStringLiteral("Cannot import velocity"),
                                     QStringLiteral("No delay time models exist"));
        return;
    }
    ImportDialog d(this, QStringLiteral("DelayTime"));
    GridLayoutGroupBox* options = d.m_box->addGridLayoutGroupBox(QStringLiteral(" Options"), 0);
    ComboStringList* models = options->addLabeledComboStringListItems(
        QStringLiteral("Delay time model"), 0, Tools_Qt::toStringList(m_merge->delayTime_list()));
    QLineEdit* leH = options->addLabeledLineEdit(QStringLiteral("Horizontal smoothing (bins)"), QStringLiteral("2"), 1);
    QLineEdit* leV = options->addLabeledLineEdit(QStringLiteral("Vertical smoothing (bins)"), QStringLiteral("0"), 2);
    // The position in this list is passed on as a bare number (0 all, 1 above, 2 below the
    // refractor), so the entries must keep this order.
    ComboStringList* mode = options->addLabeledComboStringListItems(
        QStringLiteral("Modify which layers"), 3,
        {QStringLiteral("Modify all layers"), QStringLiteral("Only modify velocity above refractor"),
         QStringLiteral("Only modify velocity below refractor")});
    // Zero is accepted for both, and the counts are whole bins, which is why they go through the
    // count checks and not the number checks.
    checkCountOnAccept(leH, QStringLiteral("Horizontal smoothing (bins)"), 0, 100);
    checkCountOnAccept(leV, QStringLiteral("Vertical smoothing (bins)"), 0, 100);
    if (!d.run(QStringLiteral("Import delay time velocity field"))) return;

    const int nh = static_cast<int>(acceptedCount(leH));
    const int nv = static_cast<int>(acceptedCount(leV));
    std::string refusal;
    const std::shared_ptr<Model_DT> dt = m_merge->delayTime_open(models->currentText().toStdString(), false, refusal);
    if (!dt) {
        AskUser::instance().critical(this, QStringLiteral("Cannot import velocity"), QString::fromStdString(refusal));
        return;
    }
    const std::shared_ptr<TomoVNS> target = modelForUpdate();
    if (!target) return;
    // The result only drives the report to the user; the model list is reloaded whether or not the
    // save landed.
    userSaveLanded(this, target->saveFailure(),
                   Tools_VNS::computeSlownessUsingDT(target, dt, nh, nv, mode->currentIndex()));
    Q_EMIT reloadModelList();
}

// Takes one velocity trend from the moveout picks and writes it into the slowness through
// moveoutTrend_write(). The dialog has no fields of its own beyond the new-model options.
void VNSAnalysisWidget::menu_Import_Vel_Moveout()
{
    if (!m_merge || !m_model) return;
    ImportDialog d(this, QStringLiteral("MoveoutTrend"));
    d.m_box->addStretch(10);
    if (!d.run(QStringLiteral("Import from moveout trend picks"))) return;

    // With fewer than three names the stored list is emptied before layer_names() is asked again,
    // so the call does not start from the short list. Its return value is not needed here.
    if (m_model->layer_names().size() < 3) {
        m_model->m_layerNames.clear();
        m_model->layer_names();
    }
    // The height between the highest and lowest node is the depth the trend has to cover: nodes
    // from 5800 down to 3000 need 2800.
    const double span = m_model->m_highestNodeZ - m_model->m_lowestNodeZ;
    std::cout << "VNSAnalysisWidget::menu_Import_Vel_Moveout() depth " << span << std::endl;
    // A null trend ends the import here, before any model is created for the update.
    const std::shared_ptr<MoveoutTrendData> trend = moveoutTrend_inverted(this, *m_merge, span, 70);
    if (!trend) return;
    const std::shared_ptr<TomoVNS> target = modelForUpdate();
    if (!target) return;
    {
        // The cursor covers only the computation and is restored before modelSaveLanded() may open
        // a dialog.
        PanelWaitCursor wait(this);
        moveoutTrend_write(*target, *trend);
    }
    modelSaveLanded(this, *target, target->threeD_save(Hdr::Slowness));
    Q_EMIT reloadModelList();
}

// Blends a surface-wave inversion into the model down to a chosen depth.
void VNSAnalysisWidget::menu_Import_SWI()
{
    if (!m_merge || !m_model) return;
    ImportDialog d(this, QStringLiteral("SWI"));
    auto* select = new SWI_SelectInversionWidget(m_merge);
    // The depth field is appended at the selection widget's next free row, so it follows whatever
    // rows that widget has already built.
    QLineEdit* leDepth =
        select->addLabeledLineEdit(QStringLiteral("Maximum depth to modify"), QStringLiteral("200"), select->m_next_row);
    d.m_box->addWidget(select, 0);
    checkNumberOnAccept(leDepth, QStringLiteral("Maximum depth to modify"), 10, 50000);
    // Accepting the dialog is not enough: without a chosen inversion model there is nothing to
    // blend, and the import ends before a model is made.
    if (!d.run(QStringLiteral("Import SWI inversion")) || !select->m_model) return;

    // Taken as shared pointers, so the model stays alive independently of the selection widget.
    const std::shared_ptr<SWI_Model> swi = select->m_model;
    const auto inversion = select->m_collection;
    const std::shared_ptr<TomoVNS> target = modelForUpdate();
    if (!target) return;
    const double depthMax = acceptedNumber(leDepth);
    AskUser& ask = AskUser::instance();
    // Shown before the wait cursor is set, because it waits for the user; the "Finished" message
    // likewise comes after the block has restored the cursor.
    ask.message(this, QStringLiteral("Import SWI"), QStringLiteral("This may be slow..."));
    bool saved = false;
    {
        PanelWaitCursor wait(this);
        saved = Tools_VNS::blend_SWI(target, swi, inversion, depthMax);
    }
    if (!userSaveLanded(this, target->saveFailure(), saved)) return;
    ask.message(this, QStringLiteral("Import SWI"), QStringLiteral("Finished..."));
    Q_EMIT reloadModelList();
}

// Blends the velocities of a measured uphole survey into the slowness, limited sideways by the
// radius and downwards by a layer.
void VNSAnalysisWidget::menu_Import_Uphole()
{
    if (!m_model) return;
    ImportDialog d(this, QStringLiteral("Uphole"));
    auto* upholes = new UpholeSelectionWidget(QStringLiteral("Select uphole survey"));
    d.m_box->addWidget(upholes, 0);
    GridLayoutWidget* grid = d.m_box->addGridLayoutWidget(0);
    QLineEdit* leRadius =
        grid->addLabeledLineEdit(QStringLiteral("Horizontal smooth radius (ft/m)"), QStringLiteral("1000"), 0);
    // The list offers layers, so what reaches blend_UpholeSurvey() is a layer index and not a
    // depth in feet or meters.
    ComboStringList* layer = grid->addLabeledComboStringListItems(QStringLiteral("Maximum depth to modify"), 1,
                                                                  Tools_Qt::toStringList(m_model->layer_names()));
    checkNumberOnAccept(leRadius, QStringLiteral("Horizontal smooth radius (ft/m)"), 50, 10000);
    if (!d.run(QStringLiteral("Import velocity from uphole survey"))) return;

    const DataRoot root = VelmoraAppData::data_root(upholes->m_paths->currentText().toStdString());
    const std::string surveyName = upholes->m_surveys->currentText().toStdString();
    // Stays null when no survey is selected or the selected one no longer exists; the null is
    // handed to the blend as it is.
    std::shared_ptr<UpholeSurvey> survey;
    if (!surveyName.empty() && VelmoraAppData::uphole_exists(root, surveyName))
        survey = VelmoraAppData::uphole_read(root, surveyName);
    const int n = layer->currentIndex();
    const double radius = acceptedNumber(leRadius);
    const std::shared_ptr<TomoVNS> target = modelForUpdate();
    if (!target) return;
    // A survey without locations changes nothing; the array is saved as it is.
    const bool saved = Tools_VNS::blend_UpholeSurvey(target, survey, n, radius) && target->threeD_save(Hdr::Slowness);
    modelSaveLanded(this, *target, saved);
}

// Builds velocities from the gridded pick time versus offset trends. Each node layer is treated as
// its own map: the trends are sampled at that layer's depth, gaps between bins are filled, and the
// result replaces the slowness.
void VNSAnalysisWidget::menu_Import_T_VS_X()
{
    if (!m_merge || !m_model || !m_model->grid()) return;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const RootPath root = m_merge->path("PVO_Gridded");
    std::vector<std::string> folders;
    if (root.valid()) fs.dir_list(root, folders);
    QStringList binnings;
    // Only folders with a valid name and a description file count as a binning, so stray folders
    // are not offered to the user.
    for (const std::string& f : folders)
        if (path_name_valid(f) && fs.file_exists(root.child(f, Hdr::DescriptionFile)))
            binnings << QString::fromStdString(f);
    if (binnings.isEmpty()) {
        AskUser::instance().critical(this, QStringLiteral("Cannot perform import"),
                                     QStringLiteral("Please open the \"Pick time versus offset - gridded\" display \n"
                                                    " and perform needed work"));
        return;
    }
    ImportDialog d(this, QStringLiteral("T_VS_X"));
    GridLayoutWidget* grid = d.m_box->addGridLayoutWidget(0);
    ComboStringList* binning = grid->addLabeledComboStringListItems(QStringLiteral("Please select binning"), 0, binnings);
    if (!d.run(QStringLiteral("Import Pick vs Offset velocity trends"))) return;

    PanelWaitCursor wait(this);
    const std::shared_ptr<TomoVNS> target = modelForUpdate();
    if (!target) return;
    const auto nodeZ = target->threeD_Get(Hdr::NodeZ);
    const auto slowness = target->threeD_Get(Hdr::Slowness);
    const auto elevation = target->grid_get(Hdr::Elevation);
    PVO_Gridded_Collection collection;
    collection.load(root.child(binning->currentText().toStdString()));
    const std::shared_ptr<ModelGrid> mg = target->grid();
    const int32_t nx = mg->nodeCountX();
    const int32_t ny = mg->nodeCountY();
    // The smallest length is used so that z[k] and column[k] stay inside both arrays.
    const int32_t nz = std::min({target->m_nodeCountZ, slowness->length3(), nodeZ->length3()});
    // Every bin's node, found once; bins off the grid are left out before any access.
    std::vector<std::pair<std::pair<int32_t, int32_t>, const PVO_Gridded_Data*>> bins;
    int64_t outside = 0;
    for (const auto& [key, data] : collection.m_cells) {
        if (!data) continue;
        double fx = 0.0, fy = 0.0;
        // A cell's key counts in steps of the bin spacing, so the product is its position: key 3
        // with a spacing of 500 lies at 1500. fractional() turns that into node units.
        mg->fractional(key.first * collection.CenterSpacing, key.second * collection.CenterSpacing, fx, fy);
        // Rounds to the nearest node: 3.4 gives 3, 3.6 gives 4. A bin slightly outside at -0.3
        // still rounds to node 0, while -0.6 gives -1 and is left out.
        const double ci = std::floor(fx + 0.5), cj = std::floor(fy + 0.5);
        // The range is tested on the doubles, before the cast, because casting a value outside the
        // int32_t range is undefined. The negated form also turns away NaN, for which every
        // comparison is false.
        if (!(ci >= 0.0 && ci < nx && cj >= 0.0 && cj < ny)) {
            ++outside;
            continue;
        }
        bins.push_back({{static_cast<int32_t>(ci), static_cast<int32_t>(cj)}, data.get()});
    }
    if (outside > 0)
        std::cout << "VNSAnalysisWidget::menu_Import_T_VS_X() bins outside the model grid " << outside << std::endl;
    for (int32_t k = 0; k < nz; ++k) {
        std::cout << "VNSAnalysisWidget::menu_Import_T_VS_X() " << k << std::endl;
        Interpolator_EmptyGrid interp(nx, ny, true);
        for (const auto& [node, data] : bins) {
            const float* z = nodeZ->trace_if_present(node.first, node.second);
            // A bin over a column the model does not hold contributes nothing, even if it has a
            // good trend.
            if (!z || !slowness->trace_if_present(node.first, node.second)) continue;
            // The depth is kept at 0.1 or more, so a node above the ground is sampled just below
            // the surface: elevation 1000 and node 1020 give -20, which becomes 0.1.
            const double depth = std::max(0.1, double(elevation->get(node.first, node.second)) - z[k]);
            const auto [v, defined] = data->profile_value(depth);
            // Depths the profile does not define are left as gaps for the fill, so a shallow trend
            // is not stretched downwards by this loop.
            if (defined) interp.add(node.first, node.second, static_cast<float>(v), 1.0f);
        }
        // The fill comes before the smoothing, so the smoothing works on a map whose gaps were
        // already treated and not on isolated bins.
        const std::shared_ptr<Array_Float_2D> filled = interp.compute(14, false);
        filled->smooth(2);
        for (int32_t i = 0; i < nx; ++i)
            for (int32_t j = 0; j < ny; ++j) {
                float* column = slowness->trace_if_present(i, j);
                const float v = filled->get(i, j);
                // A velocity of 8000 is stored as 0.125. Nodes the fill could not reach keep their
                // old slowness. Layers are written independently, so unlike in
                // moveoutTrend_write() nothing forces the velocity to grow with depth.
                if (column && v > 0.0f && std::isfinite(v)) column[k] = 1000.0f / v;
            }
    }
    modelSaveLanded(this, *target, target->threeD_save(Hdr::Slowness));
    Q_EMIT reloadModelList();
}

// Copies one attribute from up to four existing models, each into its own range of layers. The
// rows are applied from top to bottom to the same target, so where ranges overlap a later row
// works on what an earlier one left.
void VNSAnalysisWidget::menu_Import_VNS()
{
    if (!m_merge || !m_model) return;
    ImportDialog d(this, QStringLiteral("VNS"));
    GridLayoutWidget* grid = d.m_box->addGridLayoutWidget(0);
    ComboStringList* attribute = grid->addLabeledComboStringListItems(QStringLiteral("Select attribute"), 0,
                                                                      Tools_Qt::toStringList(m_model->threeD_names()));
    grid->addLabel(QStringLiteral(" "), 1, 1);
    grid->addLabelLeft(QStringLiteral("Select model"), 2, 0);
    grid->addLabelLeft(QStringLiteral("Modification top layer"), 2, 1);
    grid->addLabelLeft(QStringLiteral("Modification bottom layer"), 2, 2);
    std::vector<std::string> folders;
    VelmoraFileSystem::instance().dir_list(m_merge->path_VNS(), folders);
    // The extra first entry moves every folder up by one, so index 0 means an unused row.
    QStringList sources{QStringLiteral("Do not use")};
    for (const std::string& f : folders) sources << QString::fromStdString(f);
    const QStringList layers = Tools_Qt::toStringList(m_model->layer_names());
    ComboStringList* models[4];
    ComboStringList* tops[4];
    ComboStringList* bottoms[4];
    for (int r = 0; r < 4; ++r) {
        // Rows 0 to 2 hold the attribute, a spacer and the column headings, so the four model rows
        // start at row 3.
        models[r] = grid->addComboStringList(3 + r, 0);
        models[r]->setStrings(sources);
        tops[r] = grid->addComboStringList(3 + r, 1);
        tops[r]->setStrings(layers);
        bottoms[r] = grid->addComboStringList(3 + r, 2);
        bottoms[r]->setStrings(layers);
    }
    if (!d.run(QStringLiteral("Import from existing VNS models"))) return;

    std::string name = attribute->currentText().toStdString();
    // Velocity is redirected to the slowness array, so both the reading from the sources and the
    // writing to the target use slowness.
    if (name == Hdr::Velocity) name = Hdr::Slowness;
    {
        PanelWaitCursor wait(this);
        const std::shared_ptr<TomoVNS> target = modelForUpdate();
        if (!target) return;
        // The first array that cannot be stored ends the import.
        bool saved = true;
        for (int r = 0; r < 4 && saved; ++r) {
            // Covers the unused entry and also -1, which a list without a selection returns.
            if (models[r]->currentIndex() <= 0) continue;
            const std::string source = models[r]->currentText().toStdString();
            const int z1 = tops[r]->currentIndex();
            const int z2 = bottoms[r]->currentIndex();
            std::cout << "VNSAnalysisWidget::menu_Import_VNS() " << " name " << source << " z1 " << z1 << " z2 " << z2
                      << std::endl;
            const std::shared_ptr<TomoVNS> model = m_merge->vns_get(source, false);
            // A source that cannot be opened, or that lacks the attribute, is skipped and does not
            // count as a failure; the remaining rows are still applied.
            if (!model) continue;
            const std::shared_ptr<Interpolator3D> interpolator = model->threeD_interpolator3D(name);
            if (!interpolator) continue;
            saved = Tools_VNS::interpolate3D(target, name, interpolator, z1, z2);
        }
        // The final saves run only if no row failed, and they stop at the first one that fails.
        saved = saved && target->threeD_saveAll() && target->threeD_save(name);
        if (!modelSaveLanded(this, *target, saved)) return;
    }
    AskUser::instance().message(this, QStringLiteral("VNS import finished"),
                                QStringLiteral("Be sure to reload the list of VNS models"));
}

// Works directly on the open model, without the new-model options or modelForUpdate() of the other
// imports. The attribute may be an existing one or a newly typed name.
void VNSAnalysisWidget::menu_Import_GravityVolume()
{
    if (!m_model) return;
    auto* box = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    box->addLabel(QStringLiteral("Create (or modify) this attribute:"), 0);
    ComboStringList* attribute = box->addComboStringList(0);
    attribute->setStrings(Tools_Qt::toStringList(m_model->threeD_names()));
    attribute->setEditable(true);
    box->addSpacing(20);
    auto* gravity = new GravitySelectionWidget(QStringLiteral("Select gravity volume"));
    box->addWidget(gravity, 0);
    WidgetDialog dialog(this, QStringLiteral("Import from gravity model volume"), box);
    dialog.exec();
    if (!dialog.m_accepted) return;

    const std::string root = gravity->m_paths->currentText().toStdString();
    const std::string project = gravity->m_projects->currentText().toStdString();
    const std::string modelName = gravity->m_models->currentText().toStdString();
    const std::string volume = gravity->m_volumes->currentText().toStdString();
    std::cout << "menu_Import_GravityVolume " << root << " " << project << " " << modelName << " " << volume
              << std::endl;
    // Any list without a selection gives an empty text and ends the import; the survey path alone
    // is not tested here.
    if (project.empty() || modelName.empty() || volume.empty()) return;
    const std::string name = attribute->currentText().toStdString();
    // The attribute becomes a file of the model's "Sparse" folder.
    if (!path_name_valid(name)) {
        AskUser::instance().critical(this, QStringLiteral("Cannot import"),
                                     Tools_Qt::nameRefusal(QStringLiteral("Attribute name"), name));
        return;
    }
    const std::shared_ptr<GravityProject> gp = gravity->project();
    if (!gp) return;
    std::cout << "menu_Import_GravityVolume 1 " << gp->m_name << std::endl;
    const std::shared_ptr<GravityModel> gm = gp->model_open(modelName);
    if (!gm) return;
    std::cout << "menu_Import_GravityVolume 2 " << std::endl;
    // Checked by name before the conversion, so a volume that has disappeared since the list was
    // filled ends the import with the model unchanged.
    if (!gm->volume_exists(volume)) return;
    std::cout << "menu_Import_GravityVolume 3 " << std::endl;
    const std::shared_ptr<Interpolator3D> interpolator = gm->volume_to_interpolator(volume);
    if (!interpolator) return;
    std::cout << "menu_Import_GravityVolume " << root << " " << project << " " << modelName << " " << volume << " "
              << name << std::endl;
    userSaveLanded(this, m_model->saveFailure(), Tools_VNS::importGravityVolume(m_model, name, interpolator));
}

}  // namespace Tarnwick
