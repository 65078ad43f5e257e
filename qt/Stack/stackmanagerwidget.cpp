#include "qt/Stack/stackmanagerwidget.h"

#include "data/Gather/gather.h"
#include "data/ProgramLogic/ipc_receiver.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/buffer.h"
#include "data/Shared/damagedfiles.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Stack/stack_old.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_gathermap.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/mergejobs.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"
#include "qt/Stream/streameditorwidget.h"
#include "qt/Stream/streamitemsequence_ui.h"

#include <QButtonGroup>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Tarnwick {

// ---- one entry --------------------------------------------------------------------------------

SMW_Stack::SMW_Stack(std::shared_ptr<Program_Merge> merge, StreamEditorWidget* streamEditor, bool selectDefault,
                     int id)
    : m_merge(std::move(merge)),
      m_streamEditor(streamEditor),
      m_selectDefault(selectDefault),
      m_id(id),
      m_inlineWiggles(std::make_shared<PR_Wiggles>()),
      m_crosslineWiggles(std::make_shared<PR_Wiggles>())
{
    m_row = new BoxLayoutWidget(new QHBoxLayout, 0, 3);
    m_radio = new QRadioButton;
    m_row->addWidget(m_radio, 0);
    connect(m_radio, &QRadioButton::clicked, this, &SMW_Stack::handleRadio);
    m_comboStack = m_row->addComboStringList(10, this, SLOT(handleComboStack()));
    m_comboVersion = m_row->addComboStringList(10, this, SLOT(handleComboVersion()));
    m_inlineWiggles->m_axisMode = 1;
    m_inlineWiggles->m_axisTable = "Trace";
    m_inlineWiggles->m_axisColumn = "Crossline";
    m_crosslineWiggles->m_axisMode = 1;
    m_crosslineWiggles->m_axisTable = "Trace";
    m_crosslineWiggles->m_axisColumn = "Inline";
}

SMW_Stack::~SMW_Stack() = default;

void SMW_Stack::processInputGathers()
{
    m_processedInline.reset();
    m_processedCrossline.reset();
    if (m_rawInline) m_processedInline = m_streamEditor->m_sequence->processGather(m_rawInline->copy());
    if (m_rawCrossline) m_processedCrossline = m_streamEditor->m_sequence->processGather(m_rawCrossline->copy());
    m_streamEditor->showRunTime();
    m_inlineWiggles->setGather(m_processedInline);
    m_crosslineWiggles->setGather(m_processedCrossline);
}

void SMW_Stack::handleReloadComboStack()
{
    // "Stack" is chosen for the user once: a reload after a job keeps the
    // stack chosen since.
    const bool first = m_comboStack->count() == 0;
    m_comboStack->setStrings(Tools_Qt::toStringList(m_merge ? m_merge->stacks_list() : std::vector<std::string>()));
    if (m_selectDefault && first) m_comboStack->selectText("Stack");
    handleComboStack();
}

void SMW_Stack::handleComboStack()
{
    if (m_comboStack->count() > 0 && m_merge) {
        m_stack = m_merge->stack_open(m_comboStack->currentText().toStdString());
        if (m_stack && !m_stack->parts_damaged().empty()) {
            // A damaged stack shows nothing rather than what could be read
            // of it, told once.
            const std::string why = m_stack->parts_damaged_text();
            m_stack.reset();
            if (DamagedFiles::instance().note(why))
                AskUser::instance().critical(m_row, QStringLiteral("Cannot open stack"), QString::fromStdString(why));
        }
        m_comboVersion->setStrings(
            Tools_Qt::toStringList(m_stack ? m_stack->volume_names() : std::vector<std::string>()));
    } else {
        m_stack.reset();
        m_comboVersion->setStrings({});
    }
    m_version = m_comboVersion->count() > 0 ? m_comboVersion->currentText().toStdString() : std::string();
    setLocation(m_x, m_y);
    if (m_radio->isChecked()) Q_EMIT changed(m_id);
}

void SMW_Stack::handleComboVersion()
{
    m_version = m_comboVersion->count() > 0 ? m_comboVersion->currentText().toStdString() : std::string();
    setLocation(m_x, m_y);
    if (m_radio->isChecked()) Q_EMIT changed(m_id);
}

void SMW_Stack::handleRadio()
{
    Q_EMIT radio(m_id);
}

void SMW_Stack::setLocation(double x, double y)
{
    m_rawInline.reset();
    m_rawCrossline.reset();
    m_processedInline.reset();
    m_processedCrossline.reset();
    m_x = x;
    m_y = y;
    const std::shared_ptr<ModelGrid> grid = m_stack ? m_stack->grid() : nullptr;
    if (grid && !m_version.empty()) {
        const double s = grid->nodeSpacingH();
        const double c = std::cos(grid->angle()), n = std::sin(grid->angle());
        const double ex = x - grid->originX(), ey = y - grid->originY();
        m_i = truncate_index((ex * c + ey * n) / s + 0.5);
        m_j = truncate_index((ey * c - ex * n) / s + 0.5);
        m_x = grid->originX() + m_i * s * c - m_j * s * n;
        m_y = grid->originY() + m_i * s * n + m_j * s * c;
        m_rawInline = m_stack->inline_gather(m_i, m_version);
        m_rawCrossline = m_stack->crossline_gather(m_j, m_version);
    }
    processInputGathers();
}

// ---- the panel --------------------------------------------------------------------------------

StackManagerWidget::StackManagerWidget(std::shared_ptr<Program_Merge> merge)
    : QSplitter(Qt::Horizontal), m_merge(std::move(merge))
{
    setObjectName("StackManagerWidget");
    m_mapMoveUIH = std::make_shared<MouseMoveUIH>();
    m_mapClickUIH = std::make_shared<MouseClickUIH>();
    m_inlineMoveUIH = std::make_shared<MouseMoveUIH>();
    m_crosslineMoveUIH = std::make_shared<MouseMoveUIH>();
    m_inlineKeyUIH = std::make_shared<KeyClickUIH>();
    m_crosslineKeyUIH = std::make_shared<KeyClickUIH>();
    m_inlineSpider = std::make_shared<PR_GatherSpider>();
    m_crosslineSpider = std::make_shared<PR_GatherSpider>();
    connect(m_mapMoveUIH.get(), &UIH::userEvent, this, &StackManagerWidget::handleMapUIH_MouseMove);
    connect(m_mapClickUIH.get(), &UIH::userEvent, this, &StackManagerWidget::handleMapUIH_MouseClick);
    connect(m_inlineMoveUIH.get(), &UIH::userEvent, this, &StackManagerWidget::handleInlineUIH_MouseMove);
    connect(m_crosslineMoveUIH.get(), &UIH::userEvent, this, &StackManagerWidget::handleCrosslineUIH_MouseMove);
    connect(m_inlineKeyUIH.get(), &UIH::userEvent, this, &StackManagerWidget::handleInlineUIH_KeyClick);
    connect(m_crosslineKeyUIH.get(), &UIH::userEvent, this, &StackManagerWidget::handleCrosslineUIH_KeyClick);

    // Left: entries, fold map, history and the stream.
    auto* left = new QSplitter(Qt::Vertical);
    auto* top = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    BoxLayoutWidget* tools = top->addHBoxLayoutWidget(0, 3, 3);
    tools->addToolButton(QIcon(":Images/Add.png"), "Add stack", 0, this, SLOT(handleAddStack()));
    tools->addToolButton(QIcon(":Images/66.png"), "Reload", 0, this, SLOT(handleReloadStacks()));
    tools->addPushButton("Stack generation", 0, this, SLOT(handleNewStack()));
    tools->addStretch(10);
    auto* entries = new QWidget;
    m_entryLayout = new QVBoxLayout(entries);
    m_entryLayout->setContentsMargins(0, 0, 0, 0);
    m_entryLayout->setSpacing(2);
    m_entryLayout->addStretch(10);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(entries);
    top->addWidget(scroll, 10);
    left->addWidget(top);
    m_mapPlot = new Painter_CompositeWidget(nullptr, true, false, 3, 4);
    left->addWidget(m_mapPlot);
    auto* tabs = new QTabWidget;
    m_streamEditor = new StreamEditorWidget();
    m_streamEditor->m_sharedData->setMerge(m_merge);
    connect(m_streamEditor, &StreamEditorWidget::changed, this, &StackManagerWidget::handleStreamEditor);
    tabs->addTab(m_streamEditor, QIcon(":Images/61.png"), "Flow");
    m_history = new QListWidget;
    tabs->addTab(m_history, QIcon(":Images/Report.png"), "History");
    left->addWidget(tabs);
    addWidget(left);

    auto* sections = new QSplitter(Qt::Vertical);
    m_inlinePlot = new Painter_CompositeWidget(nullptr, false, true, 1, 4);
    m_crosslinePlot = new Painter_CompositeWidget(nullptr, false, true, 2, 4);
    sections->addWidget(m_inlinePlot);
    sections->addWidget(m_crosslinePlot);
    for (Painter_CompositeWidget* plot : {m_inlinePlot, m_crosslinePlot})
        connect(plot->m_plot, &Painter_Widget::justPainted, this, [this, plot](Painter_Widget*) { handleJustPaintedIC(plot); });
    addWidget(sections);
    setStretchFactor(0, 0);
    setStretchFactor(1, 10);

    m_building = false;
    // The slots need an entry to show: the first selects the stack "Stack".
    addEntry();
    m_entries.front()->m_radio->setChecked(true);
    showSelected();
    connect(IPC_Receiver::instance(), &IPC_Receiver::ipc_jobfinished, this, &StackManagerWidget::ipc_jobfinished);
}

StackManagerWidget::~StackManagerWidget() = default;

std::shared_ptr<SMW_Stack> StackManagerWidget::addEntry()
{
    const int id = int(m_entries.size());
    auto entry = std::make_shared<SMW_Stack>(m_merge, m_streamEditor, id == 0, id);
    m_entryLayout->insertWidget(m_entryLayout->count() - 1, entry->m_row);
    connect(entry.get(), &SMW_Stack::changed, this, &StackManagerWidget::handleChanged);
    connect(entry.get(), &SMW_Stack::radio, this, &StackManagerWidget::handleRadio);
    m_entries.push_back(entry);
    entry->m_x = m_clickX;
    entry->m_y = m_clickY;
    entry->handleReloadComboStack();
    return entry;
}

void StackManagerWidget::handleAddStack()
{
    addEntry();
}

SMW_Stack* StackManagerWidget::selectedEntry() const
{
    if (m_entries.empty()) return nullptr;
    return m_entries[size_t(std::clamp(m_selected, 0, int(m_entries.size()) - 1))].get();
}

void StackManagerWidget::showSelected()
{
    handleReloadMap();
    handleReloadMainIC();
    reloadHistory();
}

void StackManagerWidget::reloadHistory()
{
    m_history->clear();
    SMW_Stack* e = selectedEntry();
    if (!e || !e->m_stack) return;
    for (const std::string& line : e->m_stack->history()) m_history->addItem(QString::fromStdString(line));
}

bool StackManagerWidget::stepSelection(int key)
{
    const int count = int(m_entries.size());
    int next = m_selected;
    if (key == Qt::Key_Up && m_selected > 0) next = m_selected - 1;
    else if (key == Qt::Key_Down && m_selected < count - 1) next = m_selected + 1;
    if (next == m_selected) return false;
    m_selected = next;
    for (const auto& e : m_entries) e->m_radio->setChecked(e.get() == selectedEntry());
    showSelected();
    return true;
}

void StackManagerWidget::handleRadio(int id)
{
    if (id < 0 || id >= int(m_entries.size())) return;
    m_selected = id;
    for (const auto& e : m_entries) e->m_radio->setChecked(e->m_id == id);
    showSelected();
}

void StackManagerWidget::handleChanged(int id)
{
    if (id == m_selected) showSelected();
}

void StackManagerWidget::handleStreamEditor()
{
    for (const auto& e : m_entries) e->processInputGathers();
    handleReloadMainIC();
}

void StackManagerWidget::handleReloadStacks()
{
    for (const auto& e : m_entries) e->handleReloadComboStack();
}

void StackManagerWidget::ipc_jobfinished(std::shared_ptr<DataStore> record)
{
    // A run of this merge that its data root confirms.
    if (m_merge && MergeJobs::confirmedHere(record, *m_merge)) handleReloadStacks();
}

void StackManagerWidget::handleReloadMap()
{
    if (m_building) return;
    m_mapPlot->clearPlot();
    SMW_Stack* e = selectedEntry();
    if (!e || !e->m_stack) {
        m_mapPlot->mooz();
        return;
    }
    const std::shared_ptr<ModelGrid> grid = e->m_stack->grid();
    if (grid && e->m_stack->grid_exists("Fold")) {
        auto fold = std::make_shared<PR_SimpleGrid>();
        fold->setValues(e->m_stack->grid_get("Fold"));
        fold->m_x0 = grid->originX();
        fold->m_y0 = grid->originY();
        fold->m_angle = grid->angle();
        fold->m_dx = grid->nodeSpacingH();
        fold->m_dy = grid->nodeSpacingH();
        fold->m_ni = grid->nodeCountX();
        fold->m_nj = grid->nodeCountY();
        fold->m_firstI = grid->inlineAtOrigin();
        fold->m_firstJ = grid->crosslineAtOrigin();
        m_mapPlot->addRenderable(fold, 0);
    }
    m_mapPlot->addRenderable(m_inlineSpider, 0);
    m_mapPlot->addRenderable(m_crosslineSpider, 0);
    m_mapPlot->setScaleMethod_0();
    m_mapPlot->mooz();
    m_mapPlot->addUIH(m_mapMoveUIH);
    m_mapPlot->addUIH(m_mapClickUIH);
}

void StackManagerWidget::handleReloadMainIC()
{
    if (m_building) return;
    m_inlinePlot->clearPlot();
    m_crosslinePlot->clearPlot();
    SMW_Stack* e = selectedEntry();
    if (!e || !e->m_processedInline) {
        m_inlinePlot->mooz();
        return;
    }
    const QString title = "Stack: " + e->m_comboStack->currentText() + "  Version: " + e->m_comboVersion->currentText();
    const struct {
        Painter_CompositeWidget* plot;
        std::shared_ptr<PR_Wiggles> wiggles;
        std::shared_ptr<MouseMoveUIH> move;
        std::shared_ptr<KeyClickUIH> key;
    } sections[2] = {{m_inlinePlot, e->m_inlineWiggles, m_inlineMoveUIH, m_inlineKeyUIH},
                     {m_crosslinePlot, e->m_crosslineWiggles, m_crosslineMoveUIH, m_crosslineKeyUIH}};
    for (const auto& s : sections) {
        s.plot->setHorizontalAxisTitle(title);
        s.plot->addRenderable(s.wiggles, 0);
        s.plot->setScaleMethod_2();
        s.plot->addOverlay(std::make_shared<PR_AxisLines>(true, false, QColor(0, 111, 0), 20), 0);
        s.plot->mooz();
        s.plot->addUIH(s.move);
        s.plot->addUIH(s.key);
    }
    m_inlineSpider->m_gather = e->m_processedInline;
    m_crosslineSpider->m_gather = e->m_processedCrossline;
    for (const auto& spider : {m_inlineSpider, m_crosslineSpider}) {
        spider->m_showCmps = true;
        spider->m_showShots = false;
        spider->m_showStations = false;
    }
    m_mapPlot->repaintPlot();
}

void StackManagerWidget::handleJustPaintedIC(Painter_CompositeWidget*)
{
    m_mapPlot->repaintPlot();
}

void StackManagerWidget::handleInlineUIH_MouseMove(UIH*) {}

void StackManagerWidget::handleCrosslineUIH_MouseMove(UIH*) {}

void StackManagerWidget::handleInlineUIH_KeyClick(UIH*)
{
    stepSelection(m_inlineKeyUIH->Key);
}

void StackManagerWidget::handleCrosslineUIH_KeyClick(UIH*)
{
    stepSelection(m_crosslineKeyUIH->Key);
}

void StackManagerWidget::handleMapUIH_MouseMove(UIH*) {}

void StackManagerWidget::handleMapUIH_MouseClick(UIH*)
{
    m_clickX = m_mapClickUIH->WorldX;
    m_clickY = m_mapClickUIH->WorldY;
    for (const auto& e : m_entries) e->setLocation(m_clickX, m_clickY);
    for (const auto& e : m_entries) e->processInputGathers();
    handleReloadMainIC();
}

void StackManagerWidget::handleMapUIH_LineDrag(UIH*) {}

void StackManagerWidget::handleMapUIH_Polygon(UIH*) {}

void StackManagerWidget::handleScreenCap()
{
    if (!m_merge) return;
    if (!m_screenCapper) m_screenCapper = std::make_shared<ScreenCapper>(this);
    m_screenCapper->m_dateStamp = true;
    m_screenCapper->ImageName = "StackCompare";
    m_screenCapper->OutputDirectory = m_merge->path("ScreenCaps");
    m_screenCapper->screenshot_justclip();
}

void StackManagerWidget::handleNewStack()
{
    if (!m_merge) return;
    const RootPath stacks = m_merge->path("Stacks");
    if (!stacks.valid()) return;
    const RootPath optionsPath = stacks.child("StackCreation.options");
    const RootPath streamPath = stacks.child("StackCreation.stream");
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    std::shared_ptr<DataStore> options;
    if (fs.file_exists(optionsPath)) options = fs.dataStore_read(optionsPath);
    if (!options) options = std::make_shared<DataStore>();
    const std::vector<std::string> velocities = m_merge->velocity_list();
    if (velocities.empty()) {
        AskUser::instance().message(this, "Cannot stack", "The merge has no velocity sets");
        return;
    }

    auto* panel = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    GridLayoutWidget* grid = panel->addGridLayoutWidget(0, 3, 3);
    const struct {
        const char* label;
        const char* key;
        const char* value;
    } fields[4] = {{"Stack name", "leName", "Stackname"},
                   {"Start time (ms)", "leTime0", "0"},
                   {"Sample interval (ms)", "leDigi", "4"},
                   {"Sample count", "leNumSamp", "275"}};
    QLineEdit* edits[4];
    for (int i = 0; i < 4; ++i) {
        edits[i] = grid->addLabeledLineEdit(fields[i].label, "", i);
        Tools_Qt::loadLineEdit(edits[i], options, fields[i].key, fields[i].value);
    }
    // The numbers as the stack jobs read these keys: a start time, a sample
    // interval of 2 to 8 ms, a whole count of samples.
    checkNumberOnAccept(edits[1], fields[1].label);
    checkNumberOnAccept(edits[2], fields[2].label, 2.0, 8.0);
    checkCountOnAccept(edits[3], fields[3].label, 1, std::numeric_limits<int32_t>::max());
    ComboStringList* velocity =
        grid->addLabeledComboStringListItems("Velocity field", 4, Tools_Qt::toStringList(velocities));
    velocity->setCurrentIndex(0);
    comboChoice_load(velocity, *options, "Velocity");
    checkChoiceOnAccept(velocity, QStringLiteral("Velocity field"));
    auto* editor = new StreamEditorWidget;
    editor->m_sharedData->setMerge(m_merge);
    editor->openPath(streamPath);
    panel->addWidget(editor, 10);
    WidgetDialog dialog(this, "Stack generation", panel, true);
    dialog.exec();
    if (!dialog.m_accepted) return;

    for (int i = 0; i < 4; ++i) options->value_set(fields[i].key, edits[i]->text().toStdString());
    comboChoice_save(velocity, *options, "Velocity");
    const bool streamSaved = editor->save();
    // The job takes the options given: only the dialog's values for next
    // time are lost. After a stream that could not be saved (told) the
    // failure is not told twice.
    const bool saved = fs.dataStore_save(optionsPath, options);
    if (streamSaved)
        saveLanded(this, QStringLiteral("Stack options not saved"), QStringLiteral("stack options"),
                   optionsPath, saved);
    editor->applyEdits();
    auto stream = std::make_shared<Buffer>(100);
    editor->m_sequence->serialize_STL(stream);
    options->buffer_set("Stream", stream);
    options->value_set(Hdr::Merge_Name, m_merge->mergeName());
    options->value_set(Hdr::VelmoraPath, m_merge->projectPath());
    options->value_set(Hdr::ClassName, "CreateStack");
    Tools_Qt::launchSingleCPU(options, this);
}

}  // namespace Tarnwick
