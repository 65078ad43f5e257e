// The "Import" menu of the AANS panel and the two readers it shares with the
// blending-function menu.

#include "qt/AANS/aans_analysiswidget.h"

#include "data/AANS/aans_model.h"
#include "data/AANS/tools_aans.h"
#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Seismic/partial3d.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"
#include "data/Seismic/segyvolumescan.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/asciipointfile.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/velmora.h"
#include "data/Uphole/upholesurvey.h"
#include "qt/SWI/swi_selectinversionwidget.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/projectselectors.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Tarnwick {

// Builds the import dialogs and feeds what they read into a model: points from ASCII files, SEG-Y
// volumes, delay time models, moveout trends, SWI inversions and uphole surveys. A handler
// attaches limits to its fields, runs the dialog, reads and tests the source, and only then asks
// for the target model, so bad input stops before a target is touched. The target is then changed
// and the outcome reported. The depth mode list and its flags, the point reader and the trend
// column walker are helpers that depend on index order or on state left in the trend object.
QStringList depthModeItems()
{
    return {QStringLiteral("Modify all depths"), QStringLiteral("Modify only layers above modification depth"),
            QStringLiteral("Modify only layers below modification depth")};
}

// Turns an index of depthModeItems into two flags, so the order of that list is part of the
// contract. Index 0 gives both flags, 1 gives above alone, 2 gives below alone; an index of -1, as
// for an empty selection, also gives both.
void depthModeFlags(int index, bool& above, bool& below)
{
    above = index != 2;
    below = index != 1;
}

// Format 'g' drops trailing zeros and changes to an exponent for large values: 50.0 becomes "50"
// and 1234567 becomes "1.23457e+06".
QString sixDigits(double value) { return QString::number(value, 'g', 6); }

// The ranges of the smoothing radii of the 3D imports, and a radius
// offered from the model's node spacing as the nearest one they take.
constexpr double kRadiusHMin = 10.0, kRadiusVMin = 5.0, kRadiusMax = 2000.0;
// Keeps the proposed text inside the limits the same field is tested against, so an untouched
// default is not refused. A vertical node spacing of 10 proposes 0.2 * 10 = 2, which is raised to
// the minimum of 5. The minimum must not exceed the maximum, as std::clamp requires.
QString offered(double value, double minimum, double maximum)
{
    return sixDigits(std::clamp(value, minimum, maximum));
}

// Shows the wait cursor for the lifetime of the object. The widget is held by plain pointer and
// has to outlive it.
PanelWaitCursor::PanelWaitCursor(QWidget* w) : m_widget(w) { m_widget->setCursor(Qt::WaitCursor); }

// Sets the arrow rather than the cursor that was there before, so nested use on one widget would
// end the wait cursor with the inner object.
PanelWaitCursor::~PanelWaitCursor() { m_widget->setCursor(Qt::ArrowCursor); }

// Passes the split fields of the lines to row and returns how many it accepted, which can be less
// than the number of lines. The fields are views that own no text, so a callback that wants to
// keep a string must copy it.
int64_t importPoints_read(const std::string& path, const char* prefix,
                          const std::function<bool(const std::vector<std::string_view>& fields)>& row)
{
    int64_t added = 0;
    int64_t lines = 0;
    AsciiPointFile::read(
        path,
        [&](int64_t index, const std::vector<std::string_view>& fields) {
            // Echoes the lines with index 0 and 1, with brackets around the fields, so that a
            // wrong separator or a header shows up in the log.
            if (index < 2) {
                std::cout << prefix << " line " << index << " fields " << fields.size() << ":";
                for (const std::string_view& f : fields) std::cout << " [" << f << "]";
                std::cout << std::endl;
            }
            // A false from row skips the line without ending the read.
            if (row(fields)) ++added;
        },
        lines);
    std::cout << prefix << " lines " << lines << std::endl;
    std::cout << prefix << " " << added << std::endl;
    return added;
}

// Walks the covered nodes and gives the callback a function from depth to trend value. Nodes
// without coverage, without an interpolated trend or with an empty curve are skipped, so their
// columns stay as they were. The at function refers to locals of this loop and to the trend's
// current profile; it must not be kept after the callback returns.
void moveoutTrend_columns(ModelGrid& grid, MoveoutTrendData& trend,
                          const std::function<void(int32_t i, int32_t j, const std::function<double(double)>& at)>& column)
{
    // Replaces a zero or negative node spacing by 1, so the division by step below is defined.
    const double step = trend.m_nodeSpacing > 0.0 ? trend.m_nodeSpacing : 1.0;
    const auto cover = grid.array_bool(Hdr::RayPath_Coverage, false);
    for (int32_t i = 0; i < grid.nodeCountX(); ++i)
        for (int32_t j = 0; j < grid.nodeCountY(); ++j) {
            if (!cover->get(i, j)) continue;
            // The curve is read from m_profile after interpolate_at has succeeded for this node,
            // so the two tests must stay in this order.
            if (!trend.interpolate_at(grid.nodeX(i, j), grid.nodeY(i, j)) || !trend.m_profile) continue;
            const Array_Double_1D& curve = *trend.m_profile;
            const int64_t last = static_cast<int64_t>(curve.length) - 1;
            // A curve of one sample passes, with last equal to 0, and gives that sample at any
            // depth.
            if (last < 0) continue;
            column(i, j, [&](double depth) {
                // Depth in units of curve samples. With a step of 10, a depth of 25 gives s = 2.5,
                // so n is 2 and the result lies halfway between samples 2 and 3.
                const double s = depth / step;
                // Depths at or above the surface, negative ones included, take the first sample,
                // so no negative index can arise.
                if (s <= 0.0001) return curve.m_data[0];
                // Beyond the curve the last sample is held. It also guarantees that n + 1 below is
                // a valid index: with 50 samples, s from 49 upward stops here.
                if (static_cast<int64_t>(s) >= last) return curve.m_data[last];
                const int64_t n = static_cast<int64_t>(s);
                return curve.m_data[n] + (s - static_cast<double>(n)) * (curve.m_data[n + 1] - curve.m_data[n]);
            });
        }
}

namespace {

// Slowness of every covered column from the trend's inverted curve at the
// node.
void moveoutTrend_write(AANS_Model& target, MoveoutTrendData& trend)
{
    // Fetched once before the walk; the callback writes straight into this array through the
    // column pointers.
    const auto slowness = target.threeD_Get(Hdr::Slowness);
    const auto elevation = target.grid_get(Hdr::Elevation);
    // The smaller of the two counts keeps k inside both the model's node range and the stored
    // column.
    const int32_t nz = std::min(target.m_nodeCountZ, slowness->length3());
    moveoutTrend_columns(*target.grid(), trend, [&](int32_t i, int32_t j, const std::function<double(double)>& at) {
        float* column = slowness->trace_data(i, j);
        if (!column) return;
        for (int32_t k = 0; k < nz; ++k) {
            // Node k lies at m_maximumZ - k * m_nodeSpacingZ, and depth is measured down from the
            // surface. With a top of 1000, a spacing of 10 and a surface at 950, node 8 is at 920
            // and so 30 deep, while node 0 gets -50 and takes the first curve sample.
            const double v = at(elevation->get(i, j) - (target.m_maximumZ - k * target.m_nodeSpacingZ));
            // Velocity becomes slowness as 1000 / v, so 2000 is stored as 0.5. Values that are
            // zero, negative or not finite leave the node's old slowness in place, which also
            // keeps the division defined.
            if (v > 0.0 && std::isfinite(v)) column[k] = static_cast<float>(1000.0 / v);
        }
    });
}

}  // namespace

// Returns the merge program's own trend object, loaded on first need and inverted anew on each
// call for the given depth and node count. A null return has already been reported to the user, so
// callers just stop. Other holders of the same trend see the new inversion too.
std::shared_ptr<MoveoutTrendData> moveoutTrend_inverted(QWidget* panel, Program_Merge& merge, double depth,
                                                        int nodes)
{
    if (!merge.moveoutTrend()) merge.moveoutTrend_load();
    const std::shared_ptr<MoveoutTrendData> trend = merge.moveoutTrend();
    if (trend) {
        // The cursor is limited to the inversion, so it is back to normal before the error box
        // below.
        PanelWaitCursor wait(panel);
        trend->compute_inversion(depth, nodes);
    }
    // Probes one position to learn whether the inversion left a usable curve. Evaluation stops at
    // the first failure, so the profile is looked at only after the interpolation succeeded.
    if (!trend || !trend->interpolate_at(0.0, 0.0) || !trend->m_profile || trend->m_profile->length < 1) {
        AskUser::instance().critical(panel, QStringLiteral("Cannot import velocity"),
                                     QStringLiteral("Error preparing velocity field using trend picks"));
        return nullptr;
    }
    return trend;
}

// Imports scattered points with a value into the property called name. With offerNewModel the
// dialog gains the new-model options and the target comes from modelForUpdate; without it the
// panel's current model is changed. The grid is needed at once because its spacing proposes the
// horizontal radius.
void AANS_AnalysisWidget::importAscii3D(const QString& name, bool offerNewModel)
{
    if (!m_model || !m_model->grid()) return;
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    if (offerNewModel) panel->addWidget(newModelOptionsBox(QStringLiteral("ASCII")), 0);
    GridLayoutGroupBox* options = panel->addGridLayoutGroupBox(QStringLiteral(" Options"), 0);
    FileSelectorWidget_Grid file(options, 0, QStringLiteral("Select ASCII file"), true);
    QLineEdit* leH =
        options->addLabeledLineEdit(QStringLiteral("Horizontal smoothing radius (ft/m)"),
                                    offered(2.0 * m_model->grid()->nodeSpacingH(), kRadiusHMin, kRadiusMax), 1);
    QLineEdit* leV = options->addLabeledLineEdit(QStringLiteral("Vertical smoothing radius (ft/m)"),
                                                 offered(0.2 * m_model->m_nodeSpacingZ, kRadiusVMin, kRadiusMax), 2);
    ComboStringList* depthMode =
        options->addLabeledComboStringListItems(QStringLiteral("Modify which depths"), 3, depthModeItems());
    QLineEdit* leDepth = options->addLabeledLineEdit(QStringLiteral("Modification depth "), QStringLiteral("0"), 4);
    // Limits are tied to the fields before the dialog runs, and the acceptedNumber calls after it
    // depend on them.
    checkNumberOnAccept(leH, QStringLiteral("Horizontal smoothing radius (ft/m)"), kRadiusHMin, kRadiusMax);
    checkNumberOnAccept(leV, QStringLiteral("Vertical smoothing radius (ft/m)"), kRadiusVMin, kRadiusMax);
    checkNumberOnAccept(leDepth, QStringLiteral("Modification depth"), 0, 100000);
    WidgetDialog dialog(this, QStringLiteral("Import from ASCII file"), panel);
    dialog.exec();
    if (!dialog.m_accepted) return;

    const char* prefix = "AANS_AnalysisWidget::menu_Blend_ImportAscii()";
    const double h = acceptedNumber(leH);
    const double v = acceptedNumber(leV);
    // The first radius is used whole, the other two are halved: 50 horizontal and 10 vertical give
    // 50, 25 and 5.
    auto interpolator = std::make_shared<Interpolator3D>(h, 0.5 * h, 0.5 * v);
    const int64_t added =
        importPoints_read(file.text().toStdString(), prefix, [&](const std::vector<std::string_view>& fields) {
            // Lines that do not split into exactly four fields are passed over and not counted,
            // which lets short headers or blank lines stand in the file.
            if (fields.size() != 4) return false;
            double p[4];
            for (int k = 0; k < 4; ++k) AsciiPointFile::number(fields[static_cast<size_t>(k)], p[k]);
            interpolator->add(p[0], p[1], p[2], p[3]);
            return true;
        });
    // Without a single accepted line the import ends here, before a target is asked for or its
    // history changed.
    if (added < 1) return;

    bool above = true, below = true;
    depthModeFlags(depthMode->currentIndex(), above, below);
    const double depth = acceptedNumber(leDepth);
    const std::shared_ptr<AANS_Model> target = offerNewModel ? modelForUpdate() : m_model;
    if (!target) return;
    // Added before the change, so the entry is already part of the model when it is saved below.
    target->history_add("Importing information from ASCII", true, true, false);
    // The chain stops at the first failure, so a failed interpolation is not followed by a save.
    // The explicit save is made just for a target other than the panel's own model.
    const bool saved = Tools_AANS::interpolate3D(target, name.toStdString(), interpolator, above, below, depth) &&
                       (target == m_model || target->save());
    // Given both the recorded failure and the overall result, and called whether or not the import
    // worked.
    userSaveLanded(this, target->saveFailure(), saved);
    Q_EMIT dataModified();
}

// SEG-Y version of the ASCII import: the traces are scanned into an interpolator, which then
// changes the property called name. The header map supplies the trace positions, while the depth
// axis comes from the surface elevation and sample spacing typed in the dialog.
void AANS_AnalysisWidget::importSegy3D(const QString& name, bool offerNewModel)
{
    if (!m_model || !m_model->grid()) return;
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    if (offerNewModel) panel->addWidget(newModelOptionsBox(QStringLiteral("SegyImport")), 0);
    panel->addTextBrowser({QStringLiteral("The SEGY header map must define (Trace, CdpX) and (Trace, CdpY). "),
                           QStringLiteral("The sample spacing must be defined below, the value in the SEGY file "
                                          "header is ignored. ")},
                          0);
    GridLayoutGroupBox* files = panel->addGridLayoutGroupBox(QStringLiteral("SEGY options"), 0);
    FileSelectorWidget_Grid segyFile(files, 0, QStringLiteral("Select SEGY file"), true);
    FileSelectorWidget_Grid mapFile(files, 1, QStringLiteral("Select header map"), true);
    QLineEdit* leTop = files->addLabeledLineEdit(QStringLiteral("Surface elevation (ft/m)"), QStringLiteral("0"), 2);
    QLineEdit* leSpacing = files->addLabeledLineEdit(QStringLiteral("Sample spacing (ft/m)"), QStringLiteral("20"), 3);
    GridLayoutGroupBox* options = panel->addGridLayoutGroupBox(QStringLiteral("Options"), 0);
    // The horizontal scalar lies within 0.1 to 20 node spacings, the
    // vertical one within 0.1 to 5 sample spacings, both within the ranges
    // of the ASCII import's radii.
    const double bin = m_model->grid()->nodeSpacingH();
    // A bin of 25 gives 10 to 500, and a bin of 200 gives 20 to 2000. For a tiny bin such as 0.4,
    // 20 bins is 8, below the minimum; the outer max lifts the upper limit to 10, so the bounds
    // stay in order for the clamp in offered.
    const double hMin = std::max(kRadiusHMin, 0.1 * bin), hMax = std::max(hMin, std::min(kRadiusMax, 20.0 * bin));
    QLineEdit* leH = options->addLabeledLineEdit(QStringLiteral("Horizontal interpolation scalar (ft/m)"),
                                                 offered(2.0 * bin, hMin, hMax), 0);
    QLineEdit* leV = options->addLabeledLineEdit(QStringLiteral("Vertical interpolation scalar (ft/m)"),
                                                 offered(0.2 * m_model->m_nodeSpacingZ, kRadiusVMin, kRadiusMax), 1);
    ComboStringList* depthMode =
        options->addLabeledComboStringListItems(QStringLiteral("Modify which depths"), 2, depthModeItems());
    QLineEdit* leDepth = options->addLabeledLineEdit(QStringLiteral("Modification depth "), QStringLiteral("0"), 3);
    checkNumberOnAccept(leTop, QStringLiteral("Surface elevation (ft/m)"), -20000, 20000);
    checkNumberOnAccept(leSpacing, QStringLiteral("Sample spacing (ft/m)"), 0.001, 20000);
    const QString vLabel = QStringLiteral("Vertical interpolation scalar (ft/m)");
    checkNumberOnAccept(leH, QStringLiteral("Horizontal interpolation scalar (ft/m)"), hMin, hMax);
    checkNumberOnAccept(leV, vLabel, kRadiusVMin, kRadiusMax);
    // The limit depends on another field, so it is passed as a function and not as a number worked
    // out now, when the user may still change the spacing. With a spacing of 20 this rule and the
    // next allow 2 to 100, and the fixed minimum of 5 narrows that to 5 to 100.
    checkAtLeastOnAccept(leV, vLabel, [leSpacing] { return 0.1 * acceptedNumber(leSpacing); },
                         QStringLiteral("a tenth of the sample spacing"));
    checkAtMostOnAccept(leV, vLabel, [leSpacing] { return 5.0 * acceptedNumber(leSpacing); },
                        QStringLiteral("five sample spacings"));
    checkNumberOnAccept(leDepth, QStringLiteral("Modification depth"), 0, 100000);
    WidgetDialog dialog(this, QStringLiteral("Import from SEGY file"), panel);
    dialog.exec();
    if (!dialog.m_accepted) return;

    AskUser& ask = AskUser::instance();
    const double top = acceptedNumber(leTop);
    const double dz = acceptedNumber(leSpacing);
    Segy segy;
    segy.setFileName(VelmoraAppData::root_path_of(segyFile.text().toStdString()), false);
    // Tested before the header map is read; a file of fewer than five traces is refused like an
    // invalid one.
    if (!segy.valid() || segy.traceCount() < 5) {
        ask.critical(this, QStringLiteral("Cannot import"), QStringLiteral("SEGY not valid?"));
        return;
    }
    auto map = std::make_shared<SegyDictionary>();
    map->readFile(VelmoraAppData::root_path_of(mapFile.text().toStdString()));
    // Both coordinates are required, since a trace with just one of them cannot be placed.
    if (!map->exists(Hdr::Trace, Hdr::CdpX) || !map->exists(Hdr::Trace, Hdr::CdpY)) {
        ask.critical(this, QStringLiteral("Cannot import"),
                     QStringLiteral("Map not valid (Trace::CdpX and Trace::CdpY"));
        return;
    }
    // Lives on this function's stack and is later lent to the tool through a shared pointer whose
    // deleter does nothing. A normal deleter would destroy a stack object, and a tool that kept
    // the pointer would hold a dangling one, so it must stay in scope until that call has
    // returned.
    InterpSegy3D interpolator(bin, acceptedNumber(leH), acceptedNumber(leV));
    const char* prefix = "AANS_AnalysisWidget::menu_Import_SEGY()";
    SegyVolumeScan scan;
    // Fills the interpolator from the traces. On failure m_failedAt tells the user where reading
    // stopped, and the partly filled interpolator is dropped without reaching a model.
    if (!scan.scan(segy, map, interpolator, top, dz, 10000, false, prefix)) {
        ask.critical(this, QStringLiteral("Cannot import"),
                     QStringLiteral("SEGY traces could not be read from trace %1").arg(scan.m_failedAt));
        return;
    }
    // An empty scan ends quietly before a target model is requested.
    if (scan.m_added < 1) return;

    bool above = true, below = true;
    depthModeFlags(depthMode->currentIndex(), above, below);
    const double depth = acceptedNumber(leDepth);
    std::cout << prefix << " depth " << depth << std::endl;
    // Requested this late so that the refusals above leave the models as they were.
    const std::shared_ptr<AANS_Model> target = offerNewModel ? modelForUpdate() : m_model;
    if (!target) return;
    target->history_add("Importing information from SEGY", true, true, false);
    // The tool's interpolator is shared; this one lives until it returns.
    const bool saved = Tools_AANS::interpSegy3D(target, name.toStdString(),
                                                std::shared_ptr<InterpSegy3D>(&interpolator, [](InterpSegy3D*) {}),
                                                above, below, depth);
    userSaveLanded(this, target->saveFailure(), saved);
    Q_EMIT dataModified();
}

void AANS_AnalysisWidget::menu_Import_Vel_ASCII() { importAscii3D(QString::fromLatin1(Hdr::Velocity), true); }

void AANS_AnalysisWidget::menu_Import_Vel_Segy() { importSegy3D(QString::fromLatin1(Hdr::Velocity), true); }

// Copies the velocity of a chosen delay time model into the target. Smoothing is given in whole
// bins, so the fields are tested and read as counts, not as decimal numbers.
void AANS_AnalysisWidget::menu_Import_Vel_DT()
{
    if (!m_merge || !m_model) return;
    AskUser& ask = AskUser::instance();
    // Refused before the dialog is built, since its list of models would be empty.
    if (m_merge->delayTime_count() < 1) {
        ask.critical(this, QStringLiteral("Cannot import velocity"), QStringLiteral("No delay time models exist"));
        return;
    }
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    panel->addWidget(newModelOptionsBox(QStringLiteral("DelayTime")), 0);
    GridLayoutGroupBox* options = panel->addGridLayoutGroupBox(QStringLiteral(" Options"), 0);
    QStringList names;
    for (const std::string& n : m_merge->delayTime_list()) names << QString::fromStdString(n);
    ComboStringList* models =
        options->addLabeledComboStringListItems(QStringLiteral("Delay time model"), 0, names);
    QLineEdit* leH = options->addLabeledLineEdit(QStringLiteral("Horizontal smoothing (bins)"), QStringLiteral("2"), 1);
    QLineEdit* leV = options->addLabeledLineEdit(QStringLiteral("Vertical smoothing (bins)"), QStringLiteral("0"), 2);
    checkCountOnAccept(leH, QStringLiteral("Horizontal smoothing (bins)"), 0, 100);
    checkCountOnAccept(leV, QStringLiteral("Vertical smoothing (bins)"), 0, 100);
    WidgetDialog dialog(this, QStringLiteral("Import delay time velocity field"), panel);
    dialog.exec();
    if (!dialog.m_accepted) return;

    const int nh = static_cast<int>(acceptedCount(leH));
    const int nv = static_cast<int>(acceptedCount(leV));
    std::string refusal;
    // Opened before modelForUpdate, so a model that cannot be opened leaves no changed target
    // behind. On a null result, refusal holds the text shown to the user.
    const std::shared_ptr<Model_DT> dt = m_merge->delayTime_open(models->currentText().toStdString(), false, refusal);
    if (!dt) {
        ask.critical(this, QStringLiteral("Cannot import velocity"), QString::fromStdString(refusal));
        return;
    }
    const std::shared_ptr<AANS_Model> target = modelForUpdate();
    if (!target) return;
    target->history_add("Importing information from delay time", true, true, false);
    bool saved = false;
    {
        // Covers both the import and the save, and ends before userSaveLanded reports.
        PanelWaitCursor wait(this);
        saved = Tools_AANS::import_DelayTimeVelocity(target, dt, nh, nv) && (target == m_model || target->save());
    }
    userSaveLanded(this, target->saveFailure(), saved);
    Q_EMIT reloadModelList();
}

// Fills the target's slowness from the moveout trend picks, going from moveoutTrend_inverted to
// moveoutTrend_write.
void AANS_AnalysisWidget::menu_Import_Vel_Moveout()
{
    if (!m_merge || !m_model) return;
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    panel->addWidget(newModelOptionsBox(QStringLiteral("MoveoutTrend")), 0);
    panel->addStretch(10);
    WidgetDialog dialog(this, QStringLiteral("Import from moveout trend picks"), panel);
    dialog.exec();
    if (!dialog.m_accepted) return;

    // The inversion reaches down the full height of the current model: 100 nodes at a spacing of
    // 10 give a depth of 1000.
    const double depthMax = m_model->m_nodeCountZ * m_model->m_nodeSpacingZ;
    const std::shared_ptr<MoveoutTrendData> trend = moveoutTrend_inverted(this, *m_merge, depthMax, 50);
    // The helper has already shown the error, and no target has been requested yet.
    if (!trend) return;
    const std::shared_ptr<AANS_Model> target = modelForUpdate();
    if (!target) return;
    {
        PanelWaitCursor wait(this);
        moveoutTrend_write(*target, *trend);
    }
    // Saves just the 3D arrays, since moveoutTrend_write changes slowness and nothing else.
    modelSaveLanded(this, *target, target->threeD_save());
    Q_EMIT reloadModelList();
}

// Blends a selected SWI model into the target down to a chosen depth.
void AANS_AnalysisWidget::menu_Import_Vel_SWI()
{
    if (!m_merge || !m_model) return;
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    panel->addWidget(newModelOptionsBox(QStringLiteral("SWI")), 0);
    auto* select = new SWI_SelectInversionWidget(m_merge);
    // Placed in the selector's next free row, so the depth field follows the selector's own
    // controls.
    QLineEdit* leDepth =
        select->addLabeledLineEdit(QStringLiteral("Maximum depth to modify"), QStringLiteral("200"), select->m_next_row);
    panel->addWidget(select, 0);
    panel->addStretch(10);
    checkNumberOnAccept(leDepth, QStringLiteral("Maximum depth to modify"), 10, 50000);
    WidgetDialog dialog(this, QStringLiteral("Import from SWI model"), panel);
    dialog.exec();
    // An accepted dialog can still have no inversion chosen, so the selection is tested as well.
    if (!dialog.m_accepted || !select->m_model) return;

    // Holding the shared pointer keeps the chosen model alive for the blend, independent of the
    // selection widget.
    const std::shared_ptr<SWI_Model> swi = select->m_model;
    const auto inversion = select->m_collection;
    const std::shared_ptr<AANS_Model> target = modelForUpdate();
    if (!target) return;
    target->history_add("Importing information from SWI", true, true, false);
    const double depthMax = acceptedNumber(leDepth);
    bool saved = false;
    {
        PanelWaitCursor wait(this);
        // As in the delay time import, the save follows a successful blend and is skipped when the
        // target is the panel's own model.
        saved = Tools_AANS::blend_SWI(target, swi, inversion, depthMax) && (target == m_model || target->save());
    }
    userSaveLanded(this, target->saveFailure(), saved);
    Q_EMIT reloadModelList();
}

// Blends an uphole survey into the target with one weight at the surface and another at the
// maximum depth. The survey comes from the data root chosen in the dialog, so the merge program is
// not needed here.
void AANS_AnalysisWidget::menu_Import_Vel_Uphole()
{
    if (!m_model) return;
    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    panel->addWidget(newModelOptionsBox(QStringLiteral("Uphole")), 0);
    auto* upholes = new UpholeSelectionWidget(QStringLiteral("Select uphole survey"));
    panel->addWidget(upholes, 0);
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0);
    QLineEdit* leSurface =
        grid->addLabeledLineEdit(QStringLiteral("Percent uphole velocity at surface"), QStringLiteral("100"), 0);
    QLineEdit* leDepth = grid->addLabeledLineEdit(QStringLiteral("Maximum depth to modify"), QStringLiteral("400"), 1);
    QLineEdit* leBottom =
        grid->addLabeledLineEdit(QStringLiteral("Percent uphole velocity at depth"), QStringLiteral("0"), 2);
    checkNumberOnAccept(leSurface, QStringLiteral("Percent uphole velocity at surface"), 0, 100);
    checkNumberOnAccept(leBottom, QStringLiteral("Percent uphole velocity at depth"), 0, 100);
    checkNumberOnAccept(leDepth, QStringLiteral("Maximum depth to modify"), 0, 10000);
    WidgetDialog dialog(this, QStringLiteral("Import velocity from uphole survey"), panel);
    dialog.exec();
    if (!dialog.m_accepted) return;

    const DataRoot root = VelmoraAppData::data_root(upholes->m_paths->currentText().toStdString());
    const std::string survey = upholes->m_surveys->currentText().toStdString();
    std::shared_ptr<UpholeSurvey> upholeSurvey;
    // Reading is tried only for a named survey that exists under the root; otherwise the pointer
    // stays null and the next test reports it.
    if (!survey.empty() && VelmoraAppData::uphole_exists(root, survey))
        upholeSurvey = VelmoraAppData::uphole_read(root, survey);
    // A survey that was read but has no entries is refused in the same way as a missing one.
    if (!upholeSurvey || upholeSurvey->count() < 1) {
        AskUser::instance().critical(this, QStringLiteral("Cannot import uphole"),
                                     QStringLiteral("Uphole survey not valid"));
        return;
    }
    const double ps = acceptedNumber(leSurface);
    const double pd = acceptedNumber(leBottom);
    const double depthMax = acceptedNumber(leDepth);
    const std::shared_ptr<AANS_Model> target = modelForUpdate();
    if (!target) return;
    {
        PanelWaitCursor wait(this);
        // The fields hold percent and the tool is given fractions: the proposed 100 and 0 become
        // 1.0 at the surface and 0.0 at depth.
        Tools_AANS::blend_UpholeSurvey(target, upholeSurvey, ps / 100.0, depthMax, pd / 100.0);
    }
    modelSaveLanded(this, *target, target->threeD_save());
}

}  // namespace Tarnwick
