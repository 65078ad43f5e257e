// The Branch menu of the delay-time analysis panel: the branch definition
// dialog, the copy of the branch set onto the model's shots and stations,
// and the branch files (the model's own CSV form, and the sibling product's
// SegyDictXML file for import).

#include "qt/DelayTime/delaytimeanalysiswidgets.h"

#include "data/DelayTime/branch.h"
#include "data/DelayTime/delaytime_strings.h"
#include "data/DelayTime/model_dt.h"
#include "data/Shared/datastore.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "qt/DelayTime/branchwidget.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_path.h"
#include "qt/Shared/widgetdialog.h"

#include <iostream>

namespace Tarnwick {

bool DelayTimeAnalysisWidgets::branch_saved(bool saved, QWidget* parent)
{
    return modelSaveLanded(parent ? parent : this, *m_model, saved);
}

bool DelayTimeAnalysisWidgets::branch_store(const std::shared_ptr<Branch>& branch, QWidget* parent)
{
    // The first file that cannot be written ends the saves, told once.
    bool saved = m_model->branch_set(branch) && m_model->refractors_trim() && m_model->branch_toGrids() &&
                 m_model->history_save();
    branch_updateStatus();
    m_model->dataStore()->value_set_bool("SolutionDirty", true);
    if (saved) saved = m_model->description_save();
    if (branch_saved(saved, parent)) return true;
    Q_EMIT branchChanged();
    return false;
}

void DelayTimeAnalysisWidgets::branch_openDialog()
{
    if (!m_model) return;
    auto* window = new BranchWidget(m_merge, m_model);
    WidgetDialog dialog(this, QStringLiteral("Branch Assignment"), window, 1000, 800);
    // Stored on OK, so that a store that fails keeps the dialog and what was
    // drawn in it. A set that assigns no refractor is not stored: OK says how
    // to assign one and keeps the dialog (Cancel leaves the model's set).
    new DialogAcceptCheck(window, [this, window](QWidget* parent) {
        if (window->m_branch->refractor_count() < 1) {
            AskUser::instance().message(parent, QStringLiteral("Branch Assignment"),
                                        QString::fromStdString(Branch::noRefractorHint(true)));
            return false;
        }
        return branch_store(window->m_branch, parent);
    });
    dialog.exec();
    if (!dialog.m_accepted) return;
    // Nothing to interpolate without a refractor.
    if (m_model->branch() && m_model->branch()->refractor_count() > 0 &&
        AskUser::instance().question(this, QStringLiteral("Interpolate branch data"),
                                     QStringLiteral("Interpolate delay times/velocities to shots/stations?")))
        branch_CopyShotStation();
    branch_saved(m_model->history_add("Branch assignment", true, true, true));
    Q_EMIT branchChanged();
}

void DelayTimeAnalysisWidgets::branch_CopyShotStation()
{
    if (!m_model || !m_model->branch()) return;
    const QString title = QStringLiteral("Copy branch velocities and delay times to shot/stations");
    const int32_t n = m_model->branch()->refractor_count();
    if (n < 1) {
        AskUser::instance().message(this, title,
                                    QString::fromStdString("Nothing copied: " + Branch::noRefractorHint()));
        return;
    }
    setCursor(Qt::WaitCursor);
    const auto rows = [](const std::shared_ptr<Table>& table) -> qint64 {
        return table ? static_cast<qint64>(table->row_count()) : 0;
    };
    const qint64 shots = rows(m_model->table_shot());
    const qint64 stations = rows(m_model->table_station());
    m_model->branch()->copy_to_table(m_model->table_shot());
    m_model->branch()->copy_to_table(m_model->table_station());
    if (m_model->m_sparse) m_model->m_sparse->clear_sparse_interp();
    const DT_Strings& names = DT_Strings::instance();
    bool saved = true;
    for (int32_t r = 1; r <= n; ++r) {
        saved = m_model->geom_saveColumn(names.name(DT_Strings::kDelayTime, r)) && saved;
        saved = m_model->geom_saveColumn(names.name(DT_Strings::kVelocity, r)) && saved;
    }
    // The history tells of the copy only once the columns landed.
    if (saved) saved = m_model->history_add("Copied branch delay times/velocities to shot/station", true, true, true);
    setCursor(Qt::ArrowCursor);
    m_model->geom_sparseUpdate();
    // Told before the reload, whose own saves then do not tell it again.
    saved = branch_saved(saved);
    reloadAfter(!saved);
    if (!saved) return;
    const auto counted = [](qint64 count, const char* one) {
        return QString::number(count) + " " + one + (count == 1 ? "" : "s");
    };
    AskUser::instance().message(this, title,
                                "Copied the delay times and velocities of " + counted(n, "refractor") + " to " +
                                    counted(shots, "shot") + " and " + counted(stations, "station"));
}

void DelayTimeAnalysisWidgets::branch_exportCSV()
{
    if (!m_model || !m_model->branch()) return;
    const QString name = Tools_Path::getSaveFileName(this, QStringLiteral("CSV file name"), QStringLiteral("csv"));
    if (name.size() <= 2) return;
    const RootPath csv = VelmoraAppData::root_path_of(name.toStdString());
    if (!userSaveLanded(this, csv, m_model->branch()->csv_write(csv))) {
        std::cout << "DelayTimeAnalysisWidgets::branch_exportCSV cannot write " << name.toStdString() << std::endl;
        return;
    }
    branch_saved(m_model->history_add("Exported branch to CSV", true, true, true));
}

bool DelayTimeAnalysisWidgets::branch_importFile(const QString& name, bool cardovane,
                                                 const std::string& historyLine)
{
    // The model's set is left alone until the file has given a usable one:
    // replacing it first would trim every refractor's grids away on a file
    // that is not a branch file at all.
    auto read = std::make_shared<Branch>();
    read->m_weighting = m_model->branch()->m_weighting;
    read->m_scalar = m_model->branch()->m_scalar;
    // The file the user chose.
    const RootPath path = VelmoraAppData::root_path_of(name.toStdString());
    const bool opened = cardovane ? read->cardovane_read(path) : read->csv_read(path);
    if (!opened || read->refractor_count() < 1) {
        setCursor(Qt::ArrowCursor);
        AskUser::instance().critical(this, QStringLiteral("Cannot import branch"),
                                     QStringLiteral("No branch location defining refractor 1 was read from ") + name +
                                         QStringLiteral(";\nthe branch assignment is unchanged."));
        return false;
    }
    const bool saved = m_model->branch_set(read) && m_model->refractors_trim();
    setCursor(Qt::ArrowCursor);
    if (!read->m_readSkipped.empty())
        AskUser::instance().message(this, QStringLiteral("Branch file partly read"),
                                    QStringLiteral("Imported the branch of ") + name + QStringLiteral(": ") +
                                        QString::fromStdString(read->m_readSkipped) + QStringLiteral("."));
    branch_saved(saved);
    branch_updateStatus();
    Q_EMIT branchChanged();
    // The history tells of the import only once it landed.
    if (saved) branch_saved(m_model->history_add(historyLine, true, true, true));
    return true;
}

void DelayTimeAnalysisWidgets::branch_importCSV()
{
    if (!m_model || !m_model->branch()) return;
    const QString name = Tools_Path::getOpenFileName(this, QStringLiteral("CSV file name"), QStringLiteral("csv"));
    if (name.size() <= 2) return;
    setCursor(Qt::WaitCursor);
    branch_importFile(name, false, "Imported branch from CSV");
}

void DelayTimeAnalysisWidgets::branch_importCardovane()
{
    if (!m_model || !m_model->branch()) return;
    const QString name =
        Tools_Path::getOpenFileName(this, QStringLiteral("Import branch from Cardovane file"), QString());
    if (name.size() <= 2) return;
    branch_importFile(name, true, "Imported branch from Cardovane");
}

}  // namespace Tarnwick
