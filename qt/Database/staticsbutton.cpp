#include "qt/Database/staticsbutton.h"

#include "data/AANS/aans_model.h"
#include "data/DelayTime/branch.h"
#include "data/DelayTime/delaytime_strings.h"
#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/table.h"
#include "data/VNS/tomovns.h"
#include "qt/Database/staticscomputationwidget.h"
#include "qt/MergeManager/databaseactions.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QMenu>

namespace Tarnwick {

StaticsButton::StaticsButton(const std::shared_ptr<Program_Merge>& merge)
    : QPushButton(QStringLiteral("Statics")), m_merge(merge)
{
    setObjectName(QStringLiteral("StaticsButton"));
    setDefault(false);
    setAutoDefault(false);
    m_menu = new QMenu(QString(), this);
    setMenu(m_menu);
    Tools_Qt::addAction(m_menu, QStringLiteral("Shortcut"), this, SLOT(statics_do_all()));
    m_menu->addSeparator();
    Tools_Qt::addAction(m_menu, QStringLiteral("Compute zero-mean statics through V0 + kZ model"), this,
                        SLOT(statics_v0_plus_kz()));
    m_menu->addSeparator();
    QMenu* finalMenu = m_menu->addMenu(QStringLiteral("Final datum"));
    Tools_Qt::addAction(finalMenu, QStringLiteral("Set to a constant"), this, SLOT(final_setConst()));
    Tools_Qt::addAction(finalMenu, QStringLiteral("Compute using database column (elevation, for example)"), this,
                        SLOT(final_compute()));
    Tools_Qt::addAction(finalMenu, QStringLiteral("Import datum from another model or project"), this,
                        SLOT(final_import()));
    QMenu* intermediate = m_menu->addMenu(QStringLiteral("Intermediate datum"));
    Tools_Qt::addAction(intermediate, QStringLiteral("Set to a constant"), this, SLOT(int_setConst()));
    Tools_Qt::addAction(intermediate, QStringLiteral("Compute using database column (refractor surface, for example)"),
                        this, SLOT(int_compute()));
    Tools_Qt::addAction(intermediate, QStringLiteral("Compute using velocity"), this, SLOT(int_velocity()));
    Tools_Qt::addAction(intermediate, QStringLiteral("Import datum from another model or project"), this,
                        SLOT(int_import()));
    m_menu->addSeparator();
    Tools_Qt::addAction(m_menu, QStringLiteral("Compute elevation statics"), this, SLOT(statics_elev()));
    m_menu->addSeparator();
    Tools_Qt::addAction(m_menu, QStringLiteral("Export statics - all statics fields saved in three files"), this,
                        SLOT(menu_Statics_ExportAll()));
    Tools_Qt::addAction(m_menu, QStringLiteral("Export statics - one statics field per file"), this,
                        SLOT(menu_Statics_ExportAll_OneFile()));
    m_menu->addSeparator();
    Tools_Qt::addAction(m_menu, QStringLiteral("Compute statics difference"), this, SLOT(statics_difference()));
}

StaticsButton::~StaticsButton()
{
    m_model.reset();
    m_stationTable.reset();
    m_shotTable.reset();
    m_modelDT.reset();
    m_modelVNS.reset();
    m_modelAANS.reset();
    m_merge.reset();
}

void StaticsButton::clearModels()
{
    m_model.reset();
    m_shotTable.reset();
    m_stationTable.reset();
    m_modelAANS.reset();
    m_modelVNS.reset();
    m_modelDT.reset();
}

void StaticsButton::refreshTables()
{
    m_shotTable = m_model ? m_model->table_shot() : nullptr;
    m_stationTable = m_model ? m_model->table_station() : nullptr;
}

void StaticsButton::setModelDT(const std::shared_ptr<Model_DT>& model)
{
    clearModels();
    m_modelDT = model;
    m_model = model;
    refreshTables();
}

void StaticsButton::setModelAANS(const std::shared_ptr<AANS_Model>& model)
{
    clearModels();
    m_modelAANS = model;
    m_model = model;
    refreshTables();
}

void StaticsButton::setModelVNS(const std::shared_ptr<TomoVNS>& model)
{
    clearModels();
    m_modelVNS = model;
    m_model = model;
    refreshTables();
}

void StaticsButton::statics_do_all()
{
    if (!m_merge || !m_model) return;
    AskUser& ask = AskUser::instance();
    const QString title = QStringLiteral("Cannot compute statics");
    if (m_modelDT) {
        const int32_t n = m_modelDT->branch() ? m_modelDT->branch()->refractor_count() : 0;
        if (n < 1) {
            ask.critical(this, title, QStringLiteral("Invalid branch assignment"));
            return;
        }
        const DT_Strings& names = DT_Strings::instance();
        if (!m_modelDT->geom_hasColumn(names.name(DT_Strings::kDelayTime, n))) {
            ask.critical(this, title,
                         QStringLiteral("Must first compute a delay time solution,\nthen compute a model"));
            return;
        }
        if (!m_modelDT->geom_hasColumn(names.name(DT_Strings::kElevation, n))) {
            ask.critical(this, title, QStringLiteral("Must compute a valid model first"));
            return;
        }
    }
    auto* panel = new StaticsComputationWidget(m_merge, m_modelDT, m_modelVNS, m_modelAANS);
    WidgetDialog dialog(this, QStringLiteral("Compute statics"), panel);
    dialog.exec();
    if (!dialog.m_accepted) return;
    panel->do_stuff();
    refreshTables();
    Q_EMIT modelModified();
}

void StaticsButton::menu_Statics_ExportAll() { DatabaseActions::export_all_statics(m_merge, this); }

void StaticsButton::menu_Statics_ExportAll_OneFile() { DatabaseActions::export_statics_one_file(m_merge, this, false); }

// Nothing is asked of this entry.
void StaticsButton::statics_compute() {}

// The datum, elevation, V0 + kZ and difference entries are the other statics
// tools; until they are here their entries do nothing.
void StaticsButton::statics_difference() {}
void StaticsButton::statics_v0_plus_kz() {}
void StaticsButton::statics_elev() {}
void StaticsButton::final_setConst() {}
void StaticsButton::final_compute() {}
void StaticsButton::final_import() {}
void StaticsButton::int_setConst() {}
void StaticsButton::int_velocity() {}
void StaticsButton::int_compute() {}
void StaticsButton::int_import() {}

}  // namespace Tarnwick
