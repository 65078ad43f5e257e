// The stack picking window's model updates from the stack picks (delay
// times, and new AANS or VNS models) and its statics map.
#include "qt/Refraction/shotreceiverstackwidget.h"

#include "data/AANS/aans_model.h"
#include "data/AANS/tools_aans.h"
#include "data/DelayTime/delaytime_strings.h"
#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/line.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/VNS/tomovns.h"
#include "data/VNS/tools_vns.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_gathermap.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

#include <iostream>

namespace Tarnwick {

namespace {

// The columns of the stack table that the update reads, added empty when
// the table lacks them.
int32_t columnOrAdd(const std::shared_ptr<Table>& table, const std::string& name, int32_t type)
{
    // The lookup returns the -1 passed as its default when the table lacks the name. Index 0 is a
    // real column, so the test is for zero or more rather than for a nonzero index.
    const int32_t index = table->column_index(name, -1);
    return index >= 0 ? index : table->column_add(name, type);
}

}  // namespace

// ---- delay-time update --------------------------------------------------------------------------------

void ShotReceiverStackWidget::updateModelDelayTimes()
{
    // Picks are saved first, then the shot table and the station table are updated in memory, and
    // one save of the branch's delay-time column follows. Both planes must be done before that
    // save, since neither of them writes the model to disk itself.
    if (!m_stackStore || !m_dtModel) return;
    // The percentage as typed, or refused on its field with the model unchanged.
    if (m_leUpdatePercentDT && !fieldsAccepted(m_leUpdatePercentDT)) return;
    savePicks();
    updateModelDelayTimes_Shot();
    updateModelDelayTimes_Station();
    const int32_t branch = branchNumber();
    const std::string column = DT_Strings::instance().name(DT_Strings::kDelayTime, branch);
    // The signal goes out whether or not the save landed, because the model's tables in memory
    // have already been changed and listeners must see that. The success message is held back when
    // the save failed.
    const bool saved = modelSaveLanded(this, *m_dtModel, m_dtModel->geom_saveColumn(column));
    Q_EMIT modelUpdated();
    if (!saved) return;
    AskUser::instance().message(this, QStringLiteral("Model updated"),
                                QStringLiteral("Model delay times updated for branch %1").arg(branch));
}

void ShotReceiverStackWidget::updateModelDelayTimes_Shot()
{
    // False selects the shot tables and true the station tables, in the stack store and in the
    // model alike.
    updateModelDelayTimes_plane(false);
}

void ShotReceiverStackWidget::updateModelDelayTimes_Station()
{
    updateModelDelayTimes_plane(true);
}

void ShotReceiverStackWidget::updateModelDelayTimes_plane(bool station)
{
    // Adds a percentage of each stack pick to the delay time stored with the stack, and puts the
    // result in the model row with the same ID. The model's current value is not read, so the sum
    // does not build on what an earlier update put in the model. With 50 percent, a stack delay
    // time of 40 and a pick of -12, the model gets 40 + 0.5 * -12 = 34.
    if (!m_stackStore || !m_dtModel) return;
    const int32_t branch = branchNumber();
    const std::string c = DT_Strings::instance().name(DT_Strings::kDelayTime, branch);
    const std::string v = m_comboPickVersionDT ? m_comboPickVersionDT->currentText().toStdString() : "Pick_Stack";
    const std::shared_ptr<Table> s = m_stackStore->branchTable(station, branch);
    const std::shared_ptr<Table> m = station ? m_dtModel->table_station() : m_dtModel->table_shot();
    // The delay-time column must already exist in the model: it is looked up below with no
    // fallback, whereas the stack table has its missing columns added.
    if (!s || !m || !m->column_exists(c)) return;
    // Checked here as well as in updateModelDelayTimes, because the shot and station updates can
    // also be called on their own. Without the field the percentage is 50.
    if (m_leUpdatePercentDT && !fieldsAccepted(m_leUpdatePercentDT)) return;
    const double percent = m_leUpdatePercentDT ? acceptedNumber(m_leUpdatePercentDT) : 50.0;
    // One look-up map for the whole update; IDs the model lacks are skipped.
    m->prepMapIDForLookup();
    const int32_t modelColumn = m->column_index(c, -1);
    // The same column name is used in both tables but its index can differ, so the stack table and
    // the model table each need their own.
    const int32_t stackColumn = columnOrAdd(s, c, ColumnType::Double);
    const int32_t pickColumn = columnOrAdd(s, v, ColumnType::Double);
    const int32_t idColumn = columnOrAdd(s, s->id_column_name(), ColumnType::Int32);
    const double scale = 0.01 * percent;
    const int64_t rows = s->row_count();
    for (int64_t i = 0; i < rows; ++i) {
        const auto r = static_cast<uint64_t>(i);
        const int64_t id = s->getInt64(r, idColumn);
        const double stackDT = s->getDouble(r, stackColumn);
        const double pick = s->getDouble(r, pickColumn);
        // A pick at or beyond 1999 either way counts as no pick, and the row then passes on the
        // stack's delay time unchanged. A NaN pick fails both comparisons and ends the same way.
        const double newDT = (pick > -1999.0 && pick < 1999.0) ? stackDT + scale * pick : stackDT;
        // Results must lie strictly between 1 and 3000 or the model row keeps its old value. The
        // test is written as a negated range so that NaN is skipped too. For example, a delay time
        // of 5 with a pick of -10 at 50 percent gives 0 and is not written.
        if (!(newDT > 1.0 && newDT < 3000.0)) continue;
        const auto at = m->m_mapID.find(id);
        if (at == m->m_mapID.end()) continue;
        // The map gives the row in the model's table, which need not be the row number i of the
        // stack table.
        m->putDouble(static_cast<uint64_t>(at->second), modelColumn, newDT);
        // Logs the first ten shot rows and then each hundredth, which keeps the output short for
        // large surveys. Rows skipped above are not logged, even when their number matches.
        if (!station && (i < 10 || i % 100 == 0))
            std::cout << " r " << i << " colName " << c << " inputDelayTime " << stackDT << " pick " << pick
                      << " outputDelayTime " << newDT << '\n';
    }
    std::cout.flush();
}

// ---- tomography updates -----------------------------------------------------------------------------

bool ShotReceiverStackWidget::tomographyTarget(const Model_Base& open, const std::string& kindFolder,
                                               RootPath& folderAt, bool& made)
{
    // Set before the first return, so the flag is defined on every path. It becomes true only when
    // this call creates the folder, and tomographyFailed relies on it to decide whether the folder
    // may be deleted.
    made = false;
    // The update's numbers as typed, or refused on their field before any
    // folder is made.
    for (QLineEdit* field : {m_leMaxUpdateDepthVNS, m_leUpdatePercentVNS, m_leUpdateBinSmoothVNS, m_leMinVelUpdateTomo,
                             m_leMaxVelUpdateTomo})
        if (!fieldsAccepted(field)) return false;
    const std::string name = m_leNewModelName ? m_leNewModelName->text().toStdString() : std::string();
    // Shows the reason and returns false, so that each check below can report and leave in one
    // statement.
    auto refuse = [this](const QString& why) {
        AskUser::instance().critical(this, QStringLiteral("Cannot update model"), why);
        return false;
    };
    // The name must pass this check before it is joined to the parent path below, since it becomes
    // a folder name as typed.
    if (const QString why = Tools_Qt::nameRefusal(QStringLiteral("New model name"), name); !why.isEmpty())
        return refuse(why);
    // Saving over the open model's folder would overwrite the model that the update starts from.
    // This comparison catches the exact spelling, and the folder comparison further down catches
    // the others.
    if (name == open.modelName()) return refuse(QStringLiteral("New model name is the name of the open model"));
    const RootPath parent = m_merge->path(kindFolder);
    if (!parent.valid()) return refuse(QStringLiteral("Model folder not available"));
    folderAt = parent.child(name);
    // On a file system that ignores case another spelling is the same folder.
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // The name comparison above lets "base" through when the open model is "Base". Comparing the
    // identities of the two folders refuses it where both spellings lead to one folder. An empty
    // identity is not compared.
    const std::string target = fs.dir_identity(folderAt);
    if (!target.empty() && open.folder().valid() && target == fs.dir_identity(open.folder()))
        return refuse(QStringLiteral("New model name is the name of the open model"));
    // A folder an earlier update left is written again, and kept whatever happens.
    made = fs.dir_create_new(folderAt);
    // When the folder could not be made as a new one, the plain create is tried, and only its
    // failure is an error. In that case the flag stays false.
    if (!made && !fs.dir_create(folderAt)) return refuse(QStringLiteral("Cannot create model folder"));
    return true;
}

// Cleans up and reports after a copy or save has failed. The folder is removed only if
// tomographyTarget made it in this run, so a folder that was there before stays, and the message
// then calls its model incomplete. The same message appears when the removal itself fails.
void ShotReceiverStackWidget::tomographyFailed(const std::string& kindFolder, const RootPath& folder, bool made,
                                               const RootPath& failure)
{
    // Only a folder this update made: it holds nothing but what it wrote.
    const bool removed = made && VelmoraFileSystem::instance().dir_remove_within(m_merge->path(kindFolder), folder);
    // Names the path the model reported as its failure, or the model folder when it reported none.
    const QString written = QString::fromStdString((failure.valid() ? failure : folder).text());
    AskUser::instance().critical(this, QStringLiteral("Model update failed"),
                                 removed ? QStringLiteral("Could not write %1: no new model was made").arg(written)
                                         : QStringLiteral("Could not write %1: the model in %2 is incomplete")
                                               .arg(written, QString::fromStdString(folder.text())));
}

ShotReceiverStackWidget::TomographyOptions ShotReceiverStackWidget::tomographyOptions(const char* record,
                                                                                     const char* suffix)
{
    // Reads the update settings from the window and also stores them in the given record of the
    // merge's data store. The callers run tomographyTarget first, because the numbers are taken
    // here without another check.
    TomographyOptions o;
    // Checked by `tomographyTarget` before the update began.
    o.maxDepth = acceptedNumber(m_leMaxUpdateDepthVNS);
    o.percent = acceptedNumber(m_leUpdatePercentVNS);
    // The cast drops any fraction, so 3.7 would become 3.
    o.smoothRadius = static_cast<int32_t>(acceptedNumber(m_leUpdateBinSmoothVNS));
    o.minVelocity = acceptedNumber(m_leMinVelUpdateTomo);
    o.maxVelocity = acceptedNumber(m_leMaxVelUpdateTomo);
    o.version = m_comboPickVersionVNS->currentText().toStdString();
    o.deviations = m_chkDeviationsFromMean->isChecked();

    // Each model kind has its own record, so the VNS and AANS settings do not overwrite each
    // other. The fields are stored as typed text, not as the converted numbers.
    const std::shared_ptr<DataStore> saved = m_merge->dataStore()->tree_get(record);
    const std::string s(suffix);
    // The suffix completes the key: with "VNS" the depth is stored as m_leMaxUpdateDepthVNS. The
    // two velocity limits below have the same key in both records.
    saved->value_set("m_leMaxUpdateDepth" + s, m_leMaxUpdateDepthVNS->text().toStdString());
    saved->value_set("m_leUpdatePercent" + s, m_leUpdatePercentVNS->text().toStdString());
    saved->value_set("m_leUpdateBinSmooth" + s, m_leUpdateBinSmoothVNS->text().toStdString());
    saved->value_set("m_leMinVelUpdateTomo", m_leMinVelUpdateTomo->text().toStdString());
    saved->value_set("m_leMaxVelUpdateTomo", m_leMaxVelUpdateTomo->text().toStdString());
    // The result is not used: failing to store the settings does not stop the model update, which
    // already has its values in the options.
    mergeSaveLanded(this, *m_merge, "Merge settings not saved", "merge settings", m_merge->modelGrid_save());
    return o;
}

void ShotReceiverStackWidget::updateVNS()
{
    // An open AANS model takes precedence, so a VNS model is updated only when there is none. The
    // update works on a copy in a new folder: check the input, save the copy, load it, apply the
    // statics, then save the result. The open model's data are not the target of the statics.
    if (!m_stackStore) return;
    if (m_aansModel) {
        updateAANS();
        return;
    }
    if (!m_vnsModel || !m_merge) return;
    RootPath folder;
    bool made = false;
    if (!tomographyTarget(*m_vnsModel, "VNS", folder, made)) return;
    const std::string name = m_vnsModel->modelName();
    // The copy carries the new name; the open model keeps its own.
    m_vnsModel->dataStore()->value_set("Name", m_leNewModelName->text().toStdString());
    const bool copied = m_vnsModel->save_as(folder, false, false);
    // The old name is put back before the result is examined, so a failed copy does not leave the
    // open model under the new name.
    m_vnsModel->dataStore()->value_set("Name", name);
    if (!copied) return tomographyFailed("VNS", folder, made, m_vnsModel->saveFailure());
    // Loaded from the folder just written, so the statics below change this separate object and
    // not the model open in the window.
    auto model = std::make_shared<TomoVNS>(folder, m_merge->shot_table(), m_merge->station_table());

    const TomographyOptions o = tomographyOptions("ShotRecStackUpdateVNS", "VNS");
    const int32_t branch = branchNumber();
    // Changes the new model in memory from the shot and station stack tables of the current
    // branch. Nothing of it is kept until the saves below.
    Tools_VNS::update_UsingStatics(model, 1.0, o.version, m_stackStore->branchTable(false, branch),
                                   m_stackStore->branchTable(true, branch), o.maxDepth, o.percent, o.smoothRadius,
                                   o.deviations, o.minVelocity, o.maxVelocity);
    // The grids are not written once the first save has failed, and either failure leads to the
    // same cleanup.
    if (!model->threeD_saveAll() || !model->grids_save())
        return tomographyFailed("VNS", folder, made, model->saveFailure());
    AskUser::instance().message(this, QStringLiteral("Model update finished"),
                                QStringLiteral("Refresh the VNS model list, then select new model"));
}

void ShotReceiverStackWidget::updateAANS()
{
    // The merge is tested here because updateVNS hands over before it makes its own test of it.
    if (!m_stackStore || !m_aansModel || !m_merge) return;
    RootPath folder;
    bool made = false;
    // Uses the same checks and cleanup as the VNS update, with "AANS" as the kind folder. That
    // string must be the same in the calls to tomographyFailed, which looks up the parent folder
    // from it again.
    if (!tomographyTarget(*m_aansModel, "AANS", folder, made)) return;
    const std::string name = m_aansModel->modelName();
    m_aansModel->dataStore()->value_set("Name", m_leNewModelName->text().toStdString());
    const bool copied = m_aansModel->residual_tables(folder, false, false);
    m_aansModel->dataStore()->value_set("Name", name);
    if (!copied) return tomographyFailed("AANS", folder, made, m_aansModel->saveFailure());
    auto model = std::make_shared<AANS_Model>(folder, m_merge->shot_table(), m_merge->station_table());

    // Read only after the new model folder has been written, so settings are not stored for an
    // update that was refused or failed before this point.
    const TomographyOptions o = tomographyOptions("ShotRecStackUpdateAANS", "AANS");
    const int32_t branch = branchNumber();
    Tools_AANS::update_UsingStatics(model, 1.0, o.version, m_stackStore->branchTable(false, branch),
                                    m_stackStore->branchTable(true, branch), o.maxDepth, o.percent, o.smoothRadius,
                                    o.deviations, o.minVelocity, o.maxVelocity);
    // Success is reported only after both saves. The new model is not opened here, so the message
    // asks the user to refresh the list and select it.
    if (!model->threeD_save() || !model->grids_save())
        return tomographyFailed("AANS", folder, made, model->saveFailure());
    AskUser::instance().message(this, QStringLiteral("Model update finished"),
                                QStringLiteral("Refresh the AANS model list, then select new model"));
}

// ---- the statics map -------------------------------------------------------------------------------

void ShotReceiverStackWidget::reloadMapPlot()
{
    // Rebuilds the map from nothing: clear, choose the column and its warning, fill the point
    // layers, then add layers, mouse handler and titles. Without a stack store the map is left
    // cleared.
    m_mapPlot->clearPlot();
    if (!m_stackStore) {
        m_mapPlot->mooz();
        return;
    }
    const int32_t branch = branchNumber();
    const std::string c = m_comboColorScale->currentText().toStdString();
    const DT_Strings& names = DT_Strings::instance();
    // These columns hold the values the stacks were made with, which a later model update does not
    // bring up to date, hence the red notice. For other columns both labels are blanked, or an old
    // notice would remain.
    if (c == names.name(DT_Strings::kDelayTime, branch) || c == names.name(1, branch)) {
        label_setText_red(m_mapValue1, QStringLiteral("NOTE! Values used to create stacks!"));
        label_setText_red(m_mapValue2, QStringLiteral("Current model values may be different"));
    } else {
        m_mapValue1->setText(QStringLiteral(" "));
        m_mapValue2->setText(QStringLiteral(" "));
    }
    const int dotSize = Tools_Qt::readIntClamped(m_leDotSize, 3, 3, 15);

    auto fill = [&](const std::shared_ptr<PR_Table>& points, bool station) {
        std::shared_ptr<Table> table = m_stackStore->branchTable(station, branch);
        // The stack table is preferred, and the geometry model's table replaces it only if it has
        // the chosen column. If neither has it, the stack table is kept as it is.
        if ((!table || !table->column_exists(c)) && m_geometryModel) {
            const std::shared_ptr<Table> model =
                station ? m_geometryModel->table_station() : m_geometryModel->table_shot();
            if (model && model->column_exists(c)) table = model;
        }
        points->setTable(table);
        points->m_xColumn = "Easting";
        points->m_yColumn = "Northing";
        points->m_colorColumn = c;
        points->m_colorByColumn = true;
        points->m_symbolSize = dotSize;
    };
    // Both point sets are refilled on each reload, though only the one for the current plane is
    // added to the map. The other therefore does not keep an old table or colour column.
    fill(m_stationPoints, true);
    fill(m_shotPoints, false);
    m_mapPlot->addRenderable(shotPlane() ? m_shotPoints : m_stationPoints, 0);
    if (m_chkShowOverlay->isChecked()) m_mapPlot->addOverlay(m_spider, 1000);

    const int method = m_comboGroupMethod->currentIndex();
    // Group method 2 works by dragging a line, so it gets the drag handler and shows the guide
    // line in red if one exists. The other methods get the click handler, so one reload never adds
    // both.
    if (method == 2) {
        m_mapPlot->addUIH(m_mapLineDrag);
        if (m_guideLine)
            m_mapPlot->addOverlay(std::make_shared<PR_LineSegment>(m_guideLine->x1, m_guideLine->y1,
                                                                   m_guideLine->x2, m_guideLine->y2,
                                                                   QColor(255, 0, 0), 1.0f),
                                  1000);
    } else {
        m_mapPlot->addUIH(m_mapClick);
    }
    m_mapPlot->setHorizontalAxisTitle(QStringLiteral("Easting"));
    m_mapPlot->setVerticalAxisTitle(QStringLiteral("Northing"));
    m_mapPlot->setColorBarTitle(QString::fromStdString(c));
    m_mapPlot->setScaleMethod_0();
    m_mapPlot->mooz();
}

}  // namespace Tarnwick
