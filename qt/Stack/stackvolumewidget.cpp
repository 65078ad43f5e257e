/*
 * Offers the statics columns of a merge's models as tick rows and hands the ticked ones, with the
 * input paths and numeric limits, to a batch job. One record, m_options, supplies the initial
 * field texts and also describes the job, so what start_job writes is what the next dialog shows.
 * The tick rows live in four parallel vectors that add_model_rows extends together and start_job
 * reads by index. execDialog sets the order: build the panel, wait for OK, start the job, then
 * save the defaults.
 */
#include "qt/Stack/stackvolumewidget.h"

#include "data/Job/Stack/volumestacker.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/helpbutton.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace Tarnwick {

// The shot tables are read once, here, so a column added to a table later shows up in the next
// dialog. A null merge is tolerated and leaves the statics grid empty, but start_job dereferences
// the merge and needs one.
StackVolumeWidget::StackVolumeWidget(const std::shared_ptr<Program_Merge>& merge)
    : BoxLayoutWidget(new QVBoxLayout(), 3, 3), m_merge(merge)
{
    setObjectName("StackVolumeWidget");
    m_options = VelmoraAppData::instance().defaults_get()->tree_get("stackvolume");

    addWidget(new PushButtonSegyDictionary(), 0);
    GridLayoutWidget* grid = addGridLayoutWidget(0, 3, 3);
    // Each entry ties a member pointer to its label and record key, so one loop creates the
    // selector, restores its text and stores it in the member. The paths take grid rows 0 to 2;
    // row runs on, so the numbers below take rows 3 to 7.
    const struct {
        FileSelectorWidget_Grid** selector;
        const char* label;
        const char* key;
        bool isFile;
        const char* filter;
    } paths[3] = {{&m_dictFile, "Header map", "dictFile", true, "SEGY dictionary files (*.segy_csv);; All files (*.*)"},
                  {&m_segyFile, "SEGY file", "segyFile", true, ""},
                  {&m_outpath, "Results output path", "outpath", false, ""}};
    int row = 0;
    for (const auto& p : paths) {
        auto* selector = new FileSelectorWidget_Grid(grid, row++, p.label, p.isFile);
        selector->setParent(grid);
        selector->m_filter = p.filter;
        selector->m_lePath->setText(QString::fromStdString(m_options->value_get(p.key, "")));
        *p.selector = selector;
    }
    // The keys must stay the same as those in start_job, or a typed value would not come back in
    // the next dialog. The last column is the text offered while the record has no value for the
    // key.
    const struct {
        QLineEdit** edit;
        const char* label;
        const char* key;
        const char* value;
    } edits[5] = {{&m_minOff, "Minimum offset", "leMinOff", "0"},
                  {&m_maxOff, "Maximum offset", "leMaxOff", "20000"},
                  {&m_maxTime, "Maximum time", "leMaxTime", "1500"},
                  {&m_sign, "Statics sign", "leSign", "1.0"},
                  {&m_minFold, "Minimum fold", "leMinFold", "10"}};
    for (const auto& e : edits)
        *e.edit = grid->addLabeledLineEdit(e.label, QString::fromStdString(m_options->value_get(e.key, e.value)), row++);
    // The numbers as the stacking job takes them: any offsets and sign, a
    // stack of 1 to 32767 samples of 4 ms, a fold of at least 1.
    checkNumberOnAccept(m_minOff, "Minimum offset");
    checkNumberOnAccept(m_maxOff, "Maximum offset");
    // Both bounds lie half a sample below a whole count: 2.0 / 4 is 0.5 samples and 4 * 32766.5 =
    // 131066 is 32766.5 samples. The offered 1500 is 375 samples.
    checkNumberOnAccept(m_maxTime, "Maximum time", 2.0, 4.0 * (32767 - 0.5));
    checkNumberOnAccept(m_sign, "Statics sign");
    checkCountOnAccept(m_minFold, "Minimum fold", 1, 1000000);
    // The path is checked against the job's own declaration of "outpath", so the panel and the job
    // share one rule.
    checkOptionOnAccept(m_outpath->m_lePath, "Results output path", VolumeStacker::declaredOptions(), "outpath");

    BoxLayoutWidget* buttons = addHBoxLayoutWidget(0, 3, 3);
    buttons->addPushButton("Select all", 0, this, SLOT(select_all()));
    buttons->addPushButton("Unselect all", 0, this, SLOT(unselect_all()));
    buttons->addStretch(10);

    m_staticsGrid = new GridLayoutWidget(0, 0);
    // Columns 2, 4 and 6 hold the kind, name and column labels and take most of the width; 1, 3
    // and 5 are spacers, and column 0 keeps the tick box at its own size.
    if (auto* g = qobject_cast<QGridLayout*>(m_staticsGrid->layout())) {
        const int stretches[7] = {0, 1, 10, 1, 10, 1, 10};
        for (int c = 0; c < 7; ++c) g->setColumnStretch(c, stretches[c]);
    }
    if (m_merge) {
        const struct {
            const char* kind;
            std::vector<std::string> names;
            RootPath (Program_Merge::*path)(const std::string&);
        } kinds[3] = {{"DelayTime", m_merge->delayTime_list(), &Program_Merge::path_delayTime},
                      {"AANS", m_merge->aans_list(), &Program_Merge::path_aans},
                      {"VNS", m_merge->vns_list(), &Program_Merge::path_vns}};
        // The order of the kinds decides which model supplies the single elevation row: the first
        // one that has it, delay-time models before AANS before VNS.
        for (const auto& k : kinds)
            for (const std::string& name : k.names) add_model_rows(k.kind, name, (m_merge.get()->*k.path)(name));
    }
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(m_staticsGrid);
    addWidget(scroll, 10);
    Tools_Qt::adjustFontSize(this, -1, true);
}

void StackVolumeWidget::add_model_rows(const std::string& kind, const std::string& name, const RootPath& folder)
{
    const RootPath tableFolder = folder.child("ShotTable");
    // The table manager would make a missing folder: a model without a shot table offers nothing.
    if (!folder.valid() || !VelmoraFileSystem::instance().dir_exists(tableFolder)) return;
    for (const std::string& column : TableFileManager::column_names_of(tableFolder, "Shot")) {
        // The elevation column is offered once for the whole panel. The flag is a member because
        // this method runs once per model and must remember the column from earlier calls.
        if (column == "Statics_Elevation") {
            if (m_elevationSeen) continue;
            m_elevationSeen = true;
        } else if (!string_starts_with(column, "Statics_") && !string_starts_with(column, "STATICS_")) {
            continue;
        }
        const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
        auto* check = m_staticsGrid->addCheckBox("Stack", m_row, 0);
        m_staticsGrid->addLabel("   ", m_row, 1, left);
        QLabel* kindLabel = m_staticsGrid->addLabel(QString::fromStdString(kind), m_row, 2, left);
        m_staticsGrid->addLabel("   ", m_row, 3, left);
        QLabel* nameLabel = m_staticsGrid->addLabel(QString::fromStdString(name), m_row, 4, Qt::AlignCenter);
        m_staticsGrid->addLabel("   ", m_row, 5, left);
        QLabel* columnLabel =
            m_staticsGrid->addLabel(QString::fromStdString(column), m_row, 6, Qt::AlignRight | Qt::AlignVCenter);
        // The four vectors grow in step, so index i means the same row in each. A row added to one
        // and not the others would pair a tick with the wrong column.
        m_checks.push_back(check);
        m_kinds.push_back(kindLabel);
        m_names.push_back(nameLabel);
        m_columns.push_back(columnLabel);
        ++m_row;
    }
}

void StackVolumeWidget::select_all()
{
    for (QCheckBox* c : m_checks) c->setChecked(true);
}

void StackVolumeWidget::unselect_all()
{
    for (QCheckBox* c : m_checks) c->setChecked(false);
}

void StackVolumeWidget::execDialog(const std::shared_ptr<Program_Merge>& merge)
{
    if (!merge) return;
    auto* panel = new StackVolumeWidget(merge);
    WidgetDialog dialog(nullptr, "Stack generation options", panel);
    dialog.exec();
    if (!dialog.m_accepted) return;
    // start_job comes first because it writes the fields into the record; saving the defaults
    // before it would store the values of the previous run.
    panel->start_job();
    saveDefaults(panel);
}

void StackVolumeWidget::start_job()
{
    // The check precedes the first write, so refused input leaves the record as it was.
    if (!fieldsAccepted(this)) return;
    m_options->value_set("dictFile", m_dictFile->text().toStdString());
    m_options->value_set("segyFile", m_segyFile->text().toStdString());
    m_options->value_set("outpath", m_outpath->text().toStdString());
    const std::pair<const char*, QLineEdit*> edits[5] = {
        {"leMinOff", m_minOff}, {"leMaxOff", m_maxOff}, {"leMaxTime", m_maxTime}, {"leSign", m_sign},
        {"leMinFold", m_minFold}};
    for (const auto& [key, edit] : edits) m_options->value_set(key, edit->text().toStdString());
    std::vector<std::string> statics;
    // A ticked row becomes "kind,name,column", for example "AANS,modelA,Statics_Total". With no
    // row ticked the list is empty and replaces the one of an earlier run.
    for (size_t i = 0; i < m_checks.size(); ++i)
        if (m_checks[i]->isChecked())
            statics.push_back(m_kinds[i]->text().toStdString() + "," + m_names[i]->text().toStdString() + "," +
                              m_columns[i]->text().toStdString());
    m_options->stringList_set("statics", statics);
    m_options->value_set(Hdr::Merge_Name, m_merge->mergeName());
    m_options->value_set(Hdr::VelmoraPath, m_merge->projectPath());
    m_options->value_set(Hdr::ClassName, "VolumeStacker");
    Tools_Qt::launchSingleCPU(m_options);
}

}  // namespace Tarnwick
