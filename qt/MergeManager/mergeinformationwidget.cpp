/*
 * Builds the merge information window: a stack of tabs showing one merge's description, memory
 * use, options, map, crossplots and batch histories. The constructor builds the tabs first, then
 * fills the lists and the crossplot, and last starts a five-second timer that refreshes the memory
 * figures. The tabs share one merge object: its record supplies the options, its shot and station
 * tables feed the map, info panels and crossplots, and its "Flows" folder holds the text files
 * listed by both history tabs. Option edits go into the record, then to disk through
 * modelGrid_save; signals from the merge bring the pick event and history back into the window.
 */
#include "qt/MergeManager/mergeinformationwidget.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Graphics/colorwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/pr_tomoexample.h"
#include "qt/Graphics/widgets.h"
#include "qt/MergeManager/connectioninformationwidget.h"
#include "qt/Refraction/refractionmapwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/retriedsave.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Shared/widgetdialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <iostream>

namespace Tarnwick {

namespace {

QString grouped(int64_t value) { return QString::fromStdString(int_to_text_grouped(value)); }

// The stored text of a description key, else `fallback`: the record's own
// getters would store the default, and the merge record is saved as it is.
std::string stored(DataStore& record, const char* key, const char* fallback)
{
    return record.value_exists(key) ? record.value_get(key, fallback) : std::string(fallback);
}

// Rows of "Merge and model memory usage": label, and whether it holds a value.
struct MemoryRow {
    const char* label;
    bool value;
};
// The position in this array is the key: handleTimer writes to fixed indices counted from 0, so
// index 1 is total system memory, 6 to 9 are the table figures, and 12, 17 and 22 start the three
// model blocks. Inserting, removing or moving a row means changing those numbers too. Rows marked
// false are headings or blank spacers and still take up an index.
const MemoryRow kMemoryRows[] = {
    {"Application memory/CPU monitor", false},
    {"Total system memory (MB)", true},
    {"Total memory used (MB) (getrusage)", true},
    {"Virtual memory (MB) (VmSize)", true},
    {" ", false},
    {"Shot and station table memory", false},
    {"Unique shot table columns ", true},
    {"Total shot table memory ", true},
    {"Unique station table columns ", true},
    {"Total station table memory ", true},
    {" ", false},
    {"VNS memory (no tables)", false},
    {"Support memory ", true},
    {"3D sparse grid memory ", true},
    {"Total memory ", true},
    {" ", false},
    {"AANS memory (no tables)", false},
    {"Support memory ", true},
    {"3D sparse grid memory ", true},
    {"Total memory ", true},
    {" ", false},
    {"Delay time memory (no tables)", false},
    {"Support memory ", true},
    {"Additional memory ", true},
    {"Total memory ", true},
};

// The left pane has stretch 0 and the right one 10, so extra window width goes to the plot or text
// on the right. The splitter is created without a parent; it takes ownership of both panes, and
// the tab widget it is added to then owns the splitter.
QSplitter* splitter(QWidget* left, QWidget* right)
{
    auto* split = new QSplitter(Qt::Horizontal);
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 10);
    return split;
}

}  // namespace

// These strings are also the values stored under "PickEvent", since the combo's text is written to
// the record as it stands. Changing a spelling here would leave merges already saved with a value
// that matches no entry.
QStringList MergeInformationWidget::pickEventNames() { return {"Peak", "Trough", "PlusToMinus", "MinusToPlus"}; }

MergeInformationWidget::MergeInformationWidget(const std::shared_ptr<Program_Merge>& merge)
    : BoxLayoutWidget(new QVBoxLayout, 5, 5), m_merge(merge)
{
    setObjectName("MergeInformationWidget");
    // A table whose column list is damaged opens empty and is written to by
    // nobody; one whose column file cannot be read, or does not hold the
    // table's rows, opens without it, and the opening writes nothing of the
    // merge. The window says so above everything else, in the words (and
    // counts) of the merge's own parts check.
    QString text;
    // Checked before any tab is built, so that the warning label goes into the layout above the
    // tabs. An empty list leaves the text empty and no label is made.
    const std::vector<std::string> damaged = m_merge->parts_damaged(Program_Merge::Parts_Tables);
    if (!damaged.empty()) {
        text = QStringLiteral("Merge damaged\n");
        for (const std::string& part : damaged) text += QString::fromStdString(part) + QStringLiteral("\n");
        text += QStringLiteral("Opening the merge wrote nothing: its files are left as they are, and nothing of a "
                               "damaged table is written until it is repaired.");
    }
    if (!text.isEmpty()) {
        auto* warning = new QLabel(text.trimmed());
        warning->setObjectName("DamagedTables");
        warning->setWordWrap(true);
        warning->setStyleSheet("QLabel { color: white; background: darkred; padding: 6px; }");
        addWidget(warning, 0);
    }
    m_tabs = new QTabWidget;
    addWidget(m_tabs, 10);
    m_tabs->addTab(build_description(), "Description, map display");
    m_connections = new ConnectionInformationWidget(m_merge);
    m_tabs->addTab(m_connections, "Dataset connections");
    m_tabs->addTab(build_crossplots(), "Database crossplots");
    // Read through stored() so that the test leaves no default in the record. The extra tab is an
    // empty panel, and it shifts those after it: "Batch pick history" has index 3 without it and 4
    // with it, so later tabs can't be addressed by a fixed index.
    if (stored(*m_merge->dataStore(), "DatasetMethod", "DatasetMethod_Standard") == "DatasetMethod_HDF5")
        m_tabs->addTab(new BoxLayoutWidget(new QVBoxLayout, 3, 3), "HDF5");
    m_tabs->addTab(build_pick_history(), "Batch pick history");
    m_tabs->addTab(build_flows(), "All batch processing history");
    m_tabs->addTab(build_tomo_example(), "Tomography model comparison");

    connect(m_tabs, &QTabWidget::currentChanged, this, &MergeInformationWidget::handle_tab_changed);
    // The lists are filled only now because each of these calls writes to widgets made by the
    // build methods above.
    history_reload();
    pick_history_reload();
    flow_reload_list();
    // The merge can send these signals for changes made elsewhere, so the combo and the history
    // list follow them. With this widget as receiver, Qt drops the connections when the widget is
    // destroyed, even if the merge lives on.
    connect(m_merge.get(), &Program_Merge::signal_pick_event, this, &MergeInformationWidget::handle_pick_event);
    connect(m_merge.get(), &Program_Merge::signal_history_changed, this, &MergeInformationWidget::history_reload);
    // Needs the combos and the plot from build_crossplots. It also draws the first crossplot,
    // since it ends in xplot_reload.
    xplot_reload_combo();
    // As a child of the widget the timer is deleted with it. The first tick comes after 5000 ms,
    // so the memory values stay blank until then.
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &MergeInformationWidget::handleTimer);
    m_timer->start(5000);
}

MergeInformationWidget::~MergeInformationWidget() = default;

QWidget* MergeInformationWidget::build_description()
{
    const auto description = m_merge->dataStore();
    auto* left = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* group = left->addGridLayoutGroupBox("Description", 0, 3, 3);
    // A missing count shows as 0. The key is tested first for the same reason as in stored():
    // asking the record's getter directly would add the default to it.
    const auto count = [&](const char* key) {
        return grouped(description->value_exists(key) ? description->value_get_int64(key, 0) : 0);
    };
    // Paired by index with the names below; both arrays need the same four entries in the same
    // order.
    const QString values[] = {QString::fromStdString(stored(*description, "Time", "")), count("TraceCount"),
                              count("ShotCount"), count("StationCount")};
    const char* names[] = {"Date", "Traces", "Shots", "Stations"};
    for (int row = 0; row < 4; ++row) {
        ColorLabel* label = group->addLabeledValue(names[row], QString(), row);
        label_setText_blue(label, values[row]);
        // The labels are kept in display order: date, traces, shots, stations, then seismic and
        // gather order.
        m_descriptionValues.push_back(label);
    }
    ColorLabel* seismic = group->addLabeledValue("Has seismic", QString(), 4);
    if (m_merge->has_seismic()) label_setText_blue(seismic, "Yes");
    else label_setText_red(seismic, "No");
    m_descriptionValues.push_back(seismic);
    ColorLabel* order = group->addLabeledValue("Order", QString(), 5);
    label_setText_blue(order, QString::fromStdString(m_merge->gather_order()));
    m_descriptionValues.push_back(order);

    auto* memoryPanel = left->addVBoxLayoutWidget(0, 0, 0);
    auto* memory = memoryPanel->addGridLayoutGroupBox("Merge and model memory usage", 0, 3, 3);
    int row = 0;
    for (const auto& r : kMemoryRows) {
        if (r.value) m_memoryValues.push_back(memory->addLabeledValue(r.label, QString(), row));
        else {
            memory->addLabel(r.label, row, 0);
            // Headings push a null pointer so that m_memoryValues keeps the same indices as
            // kMemoryRows; without it the values would land on the wrong rows.
            m_memoryValues.push_back(nullptr);
        }
        ++row;
    }

    auto* options = left->addGridLayoutGroupBox("Project level options", 0, 3, 3);
    options->addLabel("Press \"Enter\" to save options", 0, 1);
    // The velocity is shown with six significant digits, so 1482.1234 appears as 1482.12. The slot
    // is named by string and looked up at run time: renaming handle_options still compiles but
    // breaks the connection.
    m_waterVelocity = options->addLabeledLineEdit(
        "Water velocity", QString::number(m_merge->water_velocity(), 'g', 6), 1, this,
        SLOT(handle_options()));
    // Sets the accepted range, 1000 to 10000, that handle_options relies on when it asks whether
    // the field was accepted.
    checkNumberOnAccept(m_waterVelocity, QStringLiteral("Water velocity"), 1000.0, 10000.0);
    m_pickEvent = options->addLabeledComboStringListItems("Pick event", 2, pickEventNames());
    // Selected before the signal is connected. The other way round, merely opening the window
    // could run handle_event_combo, which saves the merge and emits its pick event signal.
    m_pickEvent->selectText(QString::fromStdString(stored(*description, "PickEvent", "Peak")));
    connect(m_pickEvent, &ComboStringList::currentChanged, this, &MergeInformationWidget::handle_event_combo);

    auto* historyRow = left->addHBoxLayoutWidget(0, 0, 3);
    ColorLabel* heading = historyRow->addColorLabel(QString(), 10, Qt::AlignLeft | Qt::AlignVCenter);
    label_setText_blue(heading, "Pick modification history");
    historyRow->addPushButton("Reload", 0, this, SLOT(history_reload()));
    m_historyList = new QListWidget;
    left->addWidget(m_historyList, 10);
    Tools_Qt::adjustFontSize(left, -1, true);

    m_map = new RefractionMapWidget(m_merge, nullptr, true, m_merge->gather_order());
    // The handler is shared between this widget and the map. Its signal carries cursor moves on
    // the map to handleUIH_MouseMove, which updates the two info panels created below.
    m_mouseMove = std::make_shared<MouseMoveUIH>();
    connect(m_mouseMove.get(), &UIH::userEvent, this, &MergeInformationWidget::handleUIH_MouseMove);
    m_map->addExtraHandler(m_mouseMove);

    auto* info = new QTabWidget;
    m_shotInfo = new TableSelectionWidget("Move cursor on map to select");
    m_shotInfo->setTable(m_merge->shot_table());
    m_stationInfo = new TableSelectionWidget("Move cursor on map to select");
    m_stationInfo->setTable(m_merge->station_table());
    info->addTab(m_shotInfo, "Shot info");
    info->addTab(m_stationInfo, "Station info");

    auto* split = splitter(Tools_Qt::scrollable(left), m_map);
    // Adds a third pane to the right of the map; the splitter takes ownership of it as well.
    split->addWidget(info);
    return split;
}

QWidget* MergeInformationWidget::build_crossplots()
{
    auto* left = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* grid = left->addGridLayoutWidget(0, 3, 3);
    // Changing an axis, the color column or one of the fields below redraws the plot at once
    // through the same slot, so xplot_reload reads all its settings from the widgets and takes no
    // arguments.
    m_xplotX = grid->addLabeledComboStringList("Horizontal axis", 0, this, SLOT(xplot_reload()));
    m_xplotY = grid->addLabeledComboStringList("Vertical axis", 1, this, SLOT(xplot_reload()));
    m_xplotColor = grid->addLabeledComboStringList("Color scale", 2, this, SLOT(xplot_reload()));
    m_dotSize = grid->addLabeledLineEdit("Dot size", "5", 3, this, SLOT(xplot_reload()));
    m_showSources = grid->addCheckBox("Show sources", 4, 1, this, SLOT(xplot_reload()));
    m_showStations = grid->addCheckBox("Show stations", 5, 1, this, SLOT(xplot_reload()));
    left->addPushButton("Reload plot", 0, this, SLOT(xplot_reload()));
    left->addPushButton("Reload combo", 0, this, SLOT(xplot_reload_combo()));
    left->addStretch(10);
    m_xplot = new Painter_CompositeWidget(nullptr, false, true, 0, 0);
    return splitter(left, m_xplot);
}

QWidget* MergeInformationWidget::build_pick_history()
{
    auto* left = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    auto* row = left->addHBoxLayoutWidget(0, 0, 3);
    row->addPushButton("Reload history", 0, this, SLOT(pick_history_reload()));
    row->addStretch(10);
    m_pickHistoryTable = new SimpleTableWidget;
    left->addWidget(m_pickHistoryTable, 10);
    // A click on a history row lists the flow file named in that row in the pane on the right.
    connect(m_pickHistoryTable, &SimpleTableWidget::entryClicked, this,
            &MergeInformationWidget::pick_history_reload_flow);
    m_pickHistoryText = new QListWidget;
    return splitter(left, m_pickHistoryText);
}

QWidget* MergeInformationWidget::build_flows()
{
    auto* left = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    left->addPushButton("Reload list of flows", 0, this, SLOT(flow_reload_list()));
    m_flowList = new QListWidget;
    left->addWidget(m_flowList, 10);
    connect(m_flowList, &QListWidget::currentRowChanged, this, &MergeInformationWidget::flow_list_clicked);
    auto* right = new BoxLayoutWidget(new QVBoxLayout, 3, 3);
    right->addPushButton("Reload selected flow", 0, this, SLOT(flow_reload()));
    m_flowText = new QListWidget;
    right->addWidget(m_flowText, 10);
    return splitter(left, right);
}

// The plot is built from PR_TomoExample alone, with nothing taken from the merge, so it needs no
// reload.
QWidget* MergeInformationWidget::build_tomo_example()
{
    m_tomoPlot = new Painter_CompositeWidget(nullptr, false, false, 0, 0);
    m_tomoPlot->m_showColorBar = false;
    m_tomoPlot->addRenderable(std::make_shared<PR_TomoExample>(), 1000);
    m_tomoPlot->setScaleMethod_1();
    m_tomoPlot->mooz();
    return m_tomoPlot;
}

void MergeInformationWidget::handleUIH_MouseMove(UIH* handler)
{
    // The signal passes the base handler type, so the cast recovers the cursor position. Both
    // panels get the same map coordinates, which keeps shot and station info on the same spot.
    auto* move = dynamic_cast<MouseMoveUIH*>(handler);
    if (!move) return;
    m_shotInfo->extractTable(move->WorldX, move->WorldY);
    m_stationInfo->extractTable(move->WorldX, move->WorldY);
}

void MergeInformationWidget::handleTimer()
{
    const auto show = [this](int row, const QString& text) {
        // Skips indices past the end and the null entries of heading rows, so a wrong row number
        // shows nothing instead of crashing.
        if (row < static_cast<int>(m_memoryValues.size()) && m_memoryValues[row])
            label_setText_blue(m_memoryValues[row], text);
    };
    // The accounting runs before the per-column maps are read further down, just as
    // models_memory_update runs before the model arrays are read.
    m_merge->memory_share_and_account("MergeInformationWidget");
    int64_t resident = 0, virtualSize = 0;
    process_memory_bytes(resident, virtualSize);
    show(1, grouped(physical_memory_mb()));
    // Converts bytes to decimal megabytes; the integer division drops the remainder, so
    // 1,549,000,000 bytes shows as 1549 and 999,999 bytes as 0.
    show(2, grouped(resident / 1000000));
    show(3, grouped(virtualSize / 1000000));
    // Adds up the second member of each entry, so one lambda serves both the shot and the station
    // map. The number of entries is shown separately as the count of unique columns.
    const auto sum = [](const auto& byObject) {
        int64_t total = 0;
        for (const auto& entry : byObject) total += entry.second;
        return total;
    };
    show(6, QString::number(m_merge->m_columnMemoryShot.size()));
    show(7, grouped(sum(m_merge->m_columnMemoryShot)));
    show(8, QString::number(m_merge->m_columnMemoryStation.size()));
    show(9, grouped(sum(m_merge->m_columnMemoryStation)));
    m_merge->models_memory_update();
    const int64_t* kinds[] = {m_merge->m_memoryVNS, m_merge->m_memoryAANS, m_merge->m_memoryDelayTime};
    // Each model block takes five rows: three values, a spacer and the next heading. With k = 1
    // and i = 2 the index is 12 + 5 + 2 = 19, the AANS total; k = 2 starts at 22, the delay time
    // support memory.
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i) show(12 + 5 * k + i, grouped(kinds[k][i]));
}

void MergeInformationWidget::save_options()
{
    mergeSaveLanded(this, *m_merge, "Merge settings not saved", "merge settings", m_merge->modelGrid_save());
}

void MergeInformationWidget::handle_tab_changed(int) {}

void MergeInformationWidget::handle_hdf5_combo() {}

void MergeInformationWidget::handle_event_combo()
{
    if (!m_merge) return;
    // The record is updated before the save and before the signal, so slots that read the record
    // see the new choice. The signal goes out whatever the save returned, and it also reaches this
    // widget's own handle_pick_event.
    m_merge->dataStore()->value_set("PickEvent", m_pickEvent->currentText().toStdString());
    mergeSaveLanded(this, *m_merge, "Merge settings not saved", "merge settings", m_merge->modelGrid_save());
    Q_EMIT m_merge->signal_pick_event();
}

void MergeInformationWidget::handle_pick_event()
{
    m_pickEvent->selectText(QString::fromStdString(m_merge->pickEvent()));
}

void MergeInformationWidget::handle_options()
{
    // Nothing is stored while the velocity is refused on its field.
    if (!fieldsAccepted(m_waterVelocity)) return;
    // Read only after the check above, so the number lies within the range set when the field was
    // built. The pick event shown in the combo goes into the same save.
    const double velocity = acceptedNumber(m_waterVelocity);
    m_merge->dataStore()->value_set_double("WaterVelocity", velocity);
    m_merge->dataStore()->value_set("PickEvent", m_pickEvent->currentText().toStdString());
    mergeSaveLanded(this, *m_merge, "Merge settings not saved", "merge settings", m_merge->modelGrid_save());
}

void MergeInformationWidget::history_reload()
{
    m_historyList->clear();
    for (const auto& line : m_merge->history_text()) m_historyList->addItem(QString::fromStdString(line));
}

// The row argument isn't needed, because flow_reload asks the list for its current item. The
// "Reload selected flow" button can therefore use the same method.
void MergeInformationWidget::flow_list_clicked(int) { flow_reload(); }

void MergeInformationWidget::flow_reload_list()
{
    m_flowList->clear();
    const RootPath folder = m_merge->path("Flows");
    // Without a valid "Flows" folder the list stays empty, having been cleared first.
    if (!folder.valid()) return;
    std::vector<std::string> names;
    VelmoraFileSystem::instance().file_list(folder, ".txt", names);
    // The item text is the bare file name, and flow_reload passes it back unchanged to open the
    // file. Any decoration added here would break that lookup.
    for (const auto& name : names) m_flowList->addItem(QString::fromStdString(name));
}

void MergeInformationWidget::flow_reload()
{
    m_flowText->clear();
    // There is no current item when nothing is selected, for example after the list was refilled;
    // the text pane then stays empty.
    QListWidgetItem* item = m_flowList->currentItem();
    if (item) list_flow_file(m_flowText, item->text().toStdString());
}

// Appends to the list without clearing it; both callers clear it first. An invalid name or folder
// adds nothing.
void MergeInformationWidget::list_flow_file(QListWidget* list, const std::string& name)
{
    // The name comes from a stored table or a folder listing: only a plain
    // file name of the "Flows" folder is read.
    if (!path_name_valid(name)) return;
    const RootPath folder = m_merge->path("Flows");
    if (!folder.valid()) return;
    const RootPath path = folder.child(name);
    std::cout << " filename " << path.text() << std::endl;
    std::vector<std::string> lines;
    VelmoraFileSystem::instance().text_read(path, lines, true);
    for (const auto& line : lines) list->addItem(QString::fromStdString(line));
}

void MergeInformationWidget::pick_history_reload()
{
    const auto table = m_merge->pickModHistory_load();
    // The buffer is kept because a later click needs the "File" column of the rows on display. It
    // is null when no history could be loaded.
    m_pickHistory = table ? table->buffer() : nullptr;
    if (m_pickHistory) m_pickHistoryTable->setTable(m_pickHistory, true, true);
}

void MergeInformationWidget::pick_history_reload_flow(int row, int column)
{
    std::cout << "MergeInformationWidget::pick_history_reload_flow " << " row " << row << " col " << column
              << std::endl;
    m_pickHistoryText->clear();
    // The row comes from the table widget and is checked against the buffer before the cast to
    // unsigned, where a negative value would become a huge index.
    if (!m_pickHistory || row < 0 || row >= m_pickHistory->row_count()) return;
    const int32_t file = m_pickHistory->column_index("File", -1);
    if (file < 0) return;
    list_flow_file(m_pickHistoryText, m_pickHistory->getString(static_cast<uint64_t>(row), file));
}

void MergeInformationWidget::xplot_reload()
{
    // Both the inner plot and the composite widget are emptied, so layers from the previous
    // drawing don't pile up under the new ones.
    m_xplot->m_plot->clearRenderables();
    m_xplot->clearRenderables();
    const std::string x = m_xplotX->currentText().toStdString();
    const std::string y = m_xplotY->currentText().toStdString();
    const std::string c = m_xplotColor->currentText().toStdString();
    // The size is held between 3 and 21 and then cut to a whole number: 4.7 becomes 4, and 40
    // becomes 21.
    const int dot = static_cast<int>(Tools_Qt::readDoubleClamped(m_dotSize, 3.0, 3.0, 21.0));
    // Each checkbox is paired with its table so that one loop handles both. An unchecked box or a
    // null table adds no layer, and with neither side drawn the axes and titles still appear.
    const std::pair<QCheckBox*, std::shared_ptr<const Table>> sides[] = {{m_showSources, m_merge->shot_table()},
                                                                         {m_showStations, m_merge->station_table()}};
    for (const auto& [box, table] : sides) {
        if (!box->isChecked() || !table) continue;
        // A table lacking one of the columns is left out of this drawing.
        if (!table->column_exists(x) || !table->column_exists(y) || !table->column_exists(c)) continue;
        auto layer = std::make_shared<PR_Table>(table);
        layer->m_xColumn = x;
        layer->m_yColumn = y;
        layer->m_colorColumn = c;
        layer->m_colorByColumn = true;
        layer->m_symbolSize = dot;
        m_xplot->addRenderable(layer, 1);
    }
    // Scale method 0 applies only to Easting across and Northing up. Any other pair uses method 1,
    // including the same two columns swapped.
    if (x == "Easting" && y == "Northing") m_xplot->setScaleMethod_0();
    else m_xplot->setScaleMethod_1();
    // Drawn over the points, in screen space.
    m_xplot->addOverlay(std::make_shared<PR_AxisLines>(true, true), 1);
    m_xplot->setHorizontalAxisTitle(QString::fromStdString(x));
    m_xplot->setVerticalAxisTitle(QString::fromStdString(y));
    m_xplot->setColorBarTitle(QString::fromStdString(c));
    // Comes last, after the layers, scale method and titles are in place.
    m_xplot->mooz();
}

void MergeInformationWidget::xplot_reload_combo()
{
    QStringList names;
    // The names come from the shot table alone, so a column found only in the station table isn't
    // offered. Without a shot table the combos are given an empty list.
    if (const auto table = m_merge->shot_table())
        for (const auto& name : table->column_names()) names << QString::fromStdString(name);
    // Must be read before setStrings fills the combos, as the count would no longer be 0
    // afterwards. It limits the default columns to the first fill, so "Reload combo" doesn't force
    // the user back to Easting, Northing and Elevation.
    const bool first = m_xplotX->count() == 0;
    for (ComboStringList* combo : {m_xplotX, m_xplotY, m_xplotColor}) combo->setStrings(names);
    if (first) {
        m_xplotX->selectText("Easting");
        m_xplotY->selectText("Northing");
        m_xplotColor->selectText("Elevation");
    }
    xplot_reload();
}

}  // namespace Tarnwick
