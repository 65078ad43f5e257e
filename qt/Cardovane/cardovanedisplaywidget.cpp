/*
 * Lays out a three-pane picking window for one project and shows one shot gather at a time.
 * project_set stores the project, fills the facts and the colour list, draws the map and calls
 * load_current_shot, which reads the gather of row m_currentRow and hands it to the grouping
 * panel. processGather runs the stream and passes the result to the display panel, the plot and
 * the FFT page. Map clicks and the next and prior requests set m_currentRow and go back through
 * load_current_shot. The batch slots ignore the gather on screen and pack the stream, the grouping
 * and the project names into a record.
 */
#include "qt/Cardovane/cardovanedisplaywidget.h"

#include "data/Job/joboptions.h"
#include "data/Job/executeflow_cardovane.h"
#include "data/Gather/gather.h"
#include "data/Gather/stream.h"
#include "data/ProgramLogic/cardovane_columnmap.h"
#include "data/ProgramLogic/cardovane_project.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Cardovane/cardovaneprojectselectwidget.h"
#include "qt/Graphics/gatherwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_gathermap.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/pickdisplaywidget.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"
#include "qt/Shell/shelltools.h"
#include "qt/Stream/streameditorcontrolwidget.h"
#include "qt/Stream/streameditorwidget.h"
#include "qt/Stream/streamitem_ui.h"
#include "qt/Stream/streamitemsequence_ui.h"
#include "qt/Test/fft_2d_gather_widget.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <iostream>

namespace Tarnwick {

namespace {

// These names go through Cardovane_ColumnMap before the picks tab gets them, so a name added here
// needs a translation there that suits the tab.
const char* const kSiblingPicks[] = {"FBP_User", "FBP_TAP", "FBP_Back1", "FBP_Back2",
                                     "FBP_Back3", "FBP_PickT", "FBP_AMP"};

QString grouped(int64_t value) { return QString::fromStdString(int_to_text_grouped(value)); }

}  // namespace

// The panes are added in the order they appear from left to right. m_loading is cleared as the
// last step, so slots that test it do nothing for signals sent while the controls are still being
// built and filled.
CardovaneDisplayWidget::CardovaneDisplayWidget()
{
    setObjectName("CardovaneDisplayWidget");
    addWidget(buildLeftPane());
    addWidget(buildMiddlePane());
    addWidget(buildRightPane());
    finishConstruction("CardovaneGuiOptions.bin");
    // The trace count a batch record carries is checked by the grouping
    // panel itself, while the grouping uses it.
    m_loading = false;
}

CardovaneDisplayWidget::~CardovaneDisplayWidget() = default;

// ---- layout -----------------------------------------------------------------------------------

QWidget* CardovaneDisplayWidget::buildLeftPane()
{
    auto* left = new QSplitter(Qt::Vertical);
    m_leftTabs = new QTabWidget;

    auto* projectPage = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    projectPage->addPushButton("Open Cardovane project", 0, this, SLOT(open_project()));
    GridLayoutWidget* grid = projectPage->addGridLayoutWidget(0, 3, 3);
    grid->m_layout->setColumnStretch(0, 0);
    grid->m_layout->setColumnStretch(1, 10);
    // The order of these names is a contract with project_set, which fills m_facts by index: 0 is
    // the home folder, 3 the seismic flag, 7 the sort plane. A name inserted in the middle shifts
    // every value after it to the wrong label.
    const char* names[8] = {"BrellinHome", "Project",     "Version",       "Has seismic?",
                            "Trace count", "Shot count",  "Station count", "Sort plane"};
    for (int r = 0; r < 8; ++r) m_facts.push_back(grid->addLabeledValue(names[r], "", r));
    projectPage->addStretch(10);
    m_leftTabs->addTab(projectPage, "Project");

    std::vector<std::string> picks;
    for (const char* name : kSiblingPicks) picks.push_back(Cardovane_ColumnMap::instance().translate(name));
    addPicksTab(picks, true);
    m_pickDisplayWidget->setPickVisible("Pick_User", true);

    auto* displayPage = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    m_displayWidget = new GatherDisplayWidget(false, "Shot", "Trace", "Offset", "Station", "LineNumber", "Station",
                                              "PointNumber");
    connect(m_displayWidget, &GatherDisplayWidget::changed, this, &CardovaneDisplayWidget::loadPlot);
    displayPage->addWidget(m_displayWidget, 0);
    displayPage->addSpacing(20);
    GridLayoutWidget* strips = displayPage->addGridLayoutWidget(0, 3, 3);
    // In both combo boxes the index equals the number of strips, because "None" sits at index 0.
    // handleExtraCombo relies on this and reads the index as a count, so new entries must continue
    // the sequence.
    m_headerPlotCount = strips->addLabeledComboBox("Header plot count", 0);
    m_headerPlotCount->addItems({"None", "1", "2"});
    m_headerPlotCount->setCurrentIndex(2);
    m_headerTextCount = strips->addLabeledComboBox("Header text count", 1);
    m_headerTextCount->addItems({"None", "1", "2", "3"});
    m_headerTextCount->setCurrentIndex(3);
    // Connected after the starting indexes are set, so setting them does not call
    // handleExtraCombo.
    for (QComboBox* box : {m_headerPlotCount, m_headerTextCount})
        connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &CardovaneDisplayWidget::handleExtraCombo);
    displayPage->addStretch(10);
    m_leftTabs->addTab(displayPage, "Display");

    addGroupingTab();
    // The options scroll on a small screen; the map keeps its height.
    left->addWidget(Tools_Qt::scrollable(m_leftTabs));
    left->addWidget(buildMapBox(0));
    return left;
}

QWidget* CardovaneDisplayWidget::buildMiddlePane()
{
    buildSeismicTab("Seismic");
    m_fft = new FFT_2D_Gather_Widget;
    m_middleTabs->addTab(m_fft, "2D FFT");
    // Connected only after both pages are in place. QTabWidget also reports a change when its
    // first page is added, and handle_tab dereferences both m_fft and m_seismicPlot.
    connect(m_middleTabs, &QTabWidget::currentChanged, this, &CardovaneDisplayWidget::handle_tab);
    return m_middleTabs;
}

QWidget* CardovaneDisplayWidget::buildRightPane()
{
    auto* tabs = new QTabWidget;
    tabs->setMinimumWidth(300);
    auto* process = new BoxLayoutWidget(new QVBoxLayout, 2, 2);
    process->addPushButton("Start batch picking on local machine", 0, this, SLOT(batch_single_thread()));
    process->addPushButton("Start batch picking on cluster using MPI", 0, this, SLOT(batch_mpi()));
    GridLayoutWidget* grid = process->addGridLayoutWidget(0, 3, 3);
    // The key "leDec" ties three places together: the check on this field, the options the flow
    // job declares, and the entry batch_record writes. Renaming it in one place breaks the match.
    m_decimationEdit = grid->addLabeledLineEdit("Batch process gather decimation", "1", 0);
    // The job's gather step, as the flow job takes it.
    checkOptionOnAccept(m_decimationEdit, QStringLiteral("Batch process gather decimation"),
                        ExecuteFlow_Cardovane::declaredOptions(), "leDec");
    m_threadsEdit = grid->addLabeledLineEdit("Batch process thread count", "1", 1);
    process->addSpacing(20);
    addStreamEditor(process, "CardovanePicker.stream");
    tabs->addTab(process, "Process");
    return tabs;
}

// ---- options, tabs and strips -----------------------------------------------------------------

void CardovaneDisplayWidget::handle_tab(int)
{
    // The tab index is not looked at: both plots place their widgets again on each change,
    // whichever page is now in front.
    m_fft->m_plot->placeWidgets();
    m_seismicPlot->placeWidgets();
}

// The index argument is ignored because both boxes share this slot and both are read afresh. Strip
// i is shown when i is below the chosen count: with "1" header plot, strip 0 shows and strip 1 is
// hidden. The strips are placed again at the end, since hiding or showing one changes the room
// that is left.
void CardovaneDisplayWidget::handleExtraCombo(int)
{
    if (m_loading) return;
    const int plots = m_headerPlotCount->currentIndex();
    const int texts = m_headerTextCount->currentIndex();
    for (size_t i = 0; i < m_headerPlots.size(); ++i) m_headerPlots[i]->setVisible(static_cast<int>(i) < plots);
    for (size_t i = 0; i < m_headerTexts.size(); ++i) m_headerTexts[i]->setVisible(static_cast<int>(i) < texts);
    m_seismicPlot->placeWidgets();
}

// ---- the project ------------------------------------------------------------------------------

void CardovaneDisplayWidget::clear_all()
{
    // Emptying the colour list also marks the map as having nothing to draw, because load_map
    // stops at an empty list.
    m_colorCombo->setStrings({});
    // The facts go back to empty red labels, so no value of the previous project stays visible
    // while project_set writes the new ones.
    for (ColorLabel* l : m_facts) {
        label_setText_red(l, "");
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
}

void CardovaneDisplayWidget::open_project()
{
    if (m_loading) return;
    auto* selector = new CardovaneProjectSelectWidget(false, false);
    WidgetDialog dialog(this, "Select Cardovane project/version", selector, true);
    dialog.exec();
    if (!dialog.m_accepted) return;
    // This box only informs: it comes after the selection was accepted, and its result is not
    // tested. The project is fetched from the selector afterwards, while the dialog is still in
    // scope.
    AskUser::instance().critical(this, "", "Be sure the project is NOT open in Cardovane!");
    auto project = selector->project_get();
    if (!project) return;
    project_set(project);
}

// A null project leaves the present one untouched. m_currentRow is not reset here;
// load_current_shot clamps it to the new table, so row 120 kept from a larger project becomes row
// 49 in a table of 50 shots.
void CardovaneDisplayWidget::project_set(const std::shared_ptr<Cardovane_Project>& project)
{
    if (m_loading || !project) return;
    m_project = project;
    // With m_shotTable null, load_current_shot, the gather requests and the map click all return
    // early, so none of them can mix the old table with the new project while the panels are
    // refilled.
    m_shotTable.reset();
    clear_all();
    label_setText_blue(m_facts[0], QString::fromStdString(m_project->m_home.text()));
    label_setText_blue(m_facts[1], QString::fromStdString(m_project->m_project));
    label_setText_blue(m_facts[2], QString::fromStdString(m_project->m_version));
    if (Cardovane_Project::has_seismic(m_project->project_place())) label_setText_blue(m_facts[3], "Yes");
    else label_setText_red(m_facts[3], "No");
    label_setText_blue(m_facts[4], grouped(Cardovane_Project::trace_count(m_project->project_place())));
    // A project may come without a shot or station table; its count is then shown as 0.
    label_setText_blue(m_facts[5], grouped(m_project->m_shotTable ? m_project->m_shotTable->row_count() : 0));
    label_setText_blue(m_facts[6], grouped(m_project->m_stationTable ? m_project->m_stationTable->row_count() : 0));
    label_setText_blue(m_facts[7], QString::fromStdString(m_project->order()));
    m_shotTable = m_project->m_shotTable;
    // The colour list must be filled before load_map, which draws no points while the list is
    // empty. It offers the columns of both tables, because shots and stations are drawn on the
    // same map.
    m_colorCombo->setStrings(
        Tools_Qt::toStringList(Table::column_names_union(m_project->m_shotTable, m_project->m_stationTable)));
    load_map();
    // The shared data gets the project before the headers are refreshed; the other way round, the
    // refresh would run with the previous project still in place.
    m_streamEditor->m_sharedData->m_project = m_project;
    m_streamEditor->m_sequence->refreshAllHeaders();
    load_current_shot();
}

void CardovaneDisplayWidget::load_current_shot()
{
    if (m_loading || !m_project || !m_shotTable) return;
    const int64_t rows = m_shotTable->row_count();
    // An empty shot table has no gather to show: nothing is read or reported.
    if (rows <= 0) return;
    // This clamp is the only bounds check for stepping, which lets the next and prior requests
    // move the row blindly. With 10 rows, a step from row 9 to 10 comes back to 9, and a step from
    // 0 to -1 comes back to 0, so the end shot is loaded again.
    m_currentRow = std::clamp<int64_t>(m_currentRow, 0, rows - 1);
    // The -1 marks a missing column, which is then added so that the read below has a valid index.
    // m_shotTable is the project's own table, shared and not copied, so the project sees the added
    // column too.
    int32_t column = m_shotTable->column_index("ShotID", -1);
    if (column < 0) column = m_shotTable->column_add("ShotID", ColumnType::Int64);
    const int64_t shotID = m_shotTable->getInt64(static_cast<uint64_t>(m_currentRow), column);
    m_shotGather = m_project->gather_shot(shotID, true);
    m_groupWidget->setTraceTable(m_shotGather);
}

// Steps without looking at the table's end; load_current_shot brings the row back into range.
void CardovaneDisplayWidget::grouping_next_gather_request()
{
    if (m_loading || !m_project || !m_shotTable) return;
    ++m_currentRow;
    load_current_shot();
}

void CardovaneDisplayWidget::grouping_prior_gather_request()
{
    if (m_loading || !m_project || !m_shotTable) return;
    --m_currentRow;
    load_current_shot();
}

// ---- map, input, stream and drawing -----------------------------------------------------------

void CardovaneDisplayWidget::load_map()
{
    if (m_loading) return;
    // The plot is cleared before the test, so the points of an earlier project vanish even when
    // there is nothing new to draw.
    m_mapPlot->clearPlot();
    if (!m_project || m_colorCombo->count() == 0) {
        m_mapPlot->mooz();
        return;
    }
    drawMapPoints(m_project->m_stationTable, m_project->m_shotTable);
}

// Handlers are told apart by identity, by comparing pointers with the window's own key and click
// objects. One that matches neither is ignored.
void CardovaneDisplayWidget::handle_uih(UIH* handler)
{
    if (m_loading || !handler || !m_project) return;
    if (handler == m_keyClick.get()) {
        seismicKey(m_keyClick->Key);
    } else if (handler == m_mapClick.get()) {
        if (!m_shotTable) return;
        m_clickX = m_mapClick->WorldX;
        m_clickY = m_mapClick->WorldY;
        // The search takes the drawn state of the map's shot points as its mask, so a click is
        // matched against what the map shows. The result comes back through members of the table:
        // m_closestFound must be tested before m_closestID is used.
        m_shotTable->closest_row_masked(m_clickX, m_clickY, m_shotPoints->m_drawn);
        if (!m_shotTable->m_closestFound) return;
        m_clickedShot = m_shotTable->m_closestID;
        // The click yields a shot ID, while the window steps by row, so the ID is turned into a
        // row here. Next and prior then continue from the clicked shot.
        m_currentRow = m_shotTable->getRow(m_clickedShot);
        load_current_shot();
    }
}

void CardovaneDisplayWidget::processGather()
{
    if (m_loading) return;
    runStream();
    // The display panel gets the processed gather before drawGather runs. Without a processed
    // gather the plot is still redrawn, but the display panel and the FFT page keep what they had.
    if (m_processedGather) {
        m_displayWidget->setTraceTable(m_processedGather);
        drawGather();
        m_fft->setGather(m_processedGather);
    } else {
        drawGather();
    }
}

void CardovaneDisplayWidget::decorateWiggles()
{
    m_wiggles->m_attributeColor = false;
    m_wiggles->m_alternateBackground = false;
    m_wiggles->m_branchBackground = false;
}

// ---- batch requests ---------------------------------------------------------------------------

std::shared_ptr<DataStore> CardovaneDisplayWidget::batch_record(bool mpi)
{
    auto record = std::make_shared<DataStore>();
    auto stream = std::make_shared<Buffer>(100);
    // Applied before the sequence is serialized, so that the record carries the panels' present
    // settings.
    m_streamEditor->m_sequence->applyAll();
    m_streamEditor->m_sequence->serialize_STL(stream);
    record->buffer_set("Stream", stream);
    record->value_set("leDec", m_decimationEdit->text().toStdString());
    // Without a project the three names are written as empty strings, so building a record does
    // not fail. The batch slots themselves return before this point when no project is set.
    record->value_set("project", m_project ? m_project->m_project : std::string());
    record->value_set("version", m_project ? m_project->m_version : std::string());
    record->value_set("brellinhome", m_project ? m_project->m_home.text() : std::string());
    if (mpi) record->value_set("ProcessMPI", "ProcessMPI_FlowCardovane");
    else record->value_set("ClassName", "ExecuteFlow_Cardovane");
    // The job reads no count: one the grouping does not use is carried as
    // the panel reads it.
    const bool counted = m_groupWidget->method() == GatherGroupingWidget::TraceCount;
    record->value_set_int("GatherGrouping_Count",
                          static_cast<int>(counted ? acceptedCount(m_groupWidget->m_countEdit)
                                                   : previewCount(m_groupWidget->m_countEdit, GatherGroupingWidget::kCountDefault)));
    // A combo box with no selection reports -1, which is stored as method 0.
    record->value_set_int("GatherGrouping_Method", std::max(0, m_groupWidget->m_methodCombo->currentIndex()));
    record->value_set("GatherGrouping_Table", m_groupWidget->groupTable());
    record->value_set("GatherGrouping_Column", m_groupWidget->groupColumn());
    if (mpi) record->value_set("JobCreationDate", timestamp_string());
    return record;
}

bool CardovaneDisplayWidget::batchAccepted()
{
    // The checks run from left to right and stop at the first refusal, so the later fields are not
    // checked until the earlier one is put right.
    return fieldsAccepted(m_decimationEdit) && fieldsAccepted(m_groupWidget->m_countEdit) &&
           m_streamEditor->m_sequence->panelsAccepted();
}

void CardovaneDisplayWidget::batch_single_thread()
{
    // The record is built only after every field was accepted. If the launch fails, the slot ends
    // without the "started" message.
    if (!m_project || !batchAccepted()) return;
    if (!Tools_Qt::launchSingleCPU(batch_record(false), this)) return;
    AskUser::instance().message(this, "Process started", "Cardovane picking running on local machine");
}

void CardovaneDisplayWidget::batch_mpi()
{
    if (!m_project || !batchAccepted()) return;
    // Nothing is launched here: the request is only written to this path. The save runs first, as
    // an argument, and saveLanded gets its result along with the same path.
    const RootPath path = ShellTools::mpi_record_path();
    saveLanded(this, "Cluster job not written", "cluster job record", path,
               VelmoraFileSystem::instance().dataStore_save(path, batch_record(true)));
}

}  // namespace Tarnwick
