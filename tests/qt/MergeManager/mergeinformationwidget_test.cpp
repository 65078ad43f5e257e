#include "qt/MergeManager/mergeinformationwidget.h"

#include "data/Gather/gather.h"
#include "data/ProgramLogic/program_connection.h"
#include "data/Shared/datastore.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/widgets.h"
#include "qt/MergeManager/connectioninformationwidget.h"
#include "qt/MergeManager/noteswidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "tests/data/ProgramLogic/empty_dataset_testing.h"
#include "tests/qt/MergeManager/merge_window_testing.h"
#include "tests/qt/Shell/shell_testing.h"
#include "tests/tools/setup_saves.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

std::vector<std::string> tabTexts(QTabWidget* tabs)
{
    std::vector<std::string> t;
    for (int i = 0; i < tabs->count(); ++i) t.push_back(tabs->tabText(i).toStdString());
    return t;
}

// Keeps the order of the items as shown, which the tests on flows and notes compare.
std::vector<std::string> listTexts(QListWidget* list)
{
    std::vector<std::string> t;
    for (int i = 0; i < list->count(); ++i) t.push_back(list->item(i)->text().toStdString());
    return t;
}

// A connection whose gathers hold `traces` traces of its sort order, with a
// record file of its own when `withFile`.
class GatherDataset : public EmptyDataset {
public:
    // Links merge shot 1000 with dataset id 7 and merge station 2000 with dataset id 9, in both
    // directions. The ids differ on purpose of the check: a request for "Shot7" shows that the
    // merge id was translated, where "Shot1000" would show that it was not.
    GatherDataset(const std::string& order, int traces, const std::string& file)
        : EmptyDataset(std::make_shared<DataStore>()), m_traces(traces)
    {
        m_sortOrder = order;
        ShotConn = std::make_shared<Program_Connection_Table>();
        StationConn = std::make_shared<Program_Connection_Table>();
        ShotConn->m_parentToChild[1000] = 7;
        ShotConn->m_childToParent[7] = 1000;
        StationConn->m_parentToChild[2000] = 9;
        StationConn->m_childToParent[9] = 2000;
        m_connectionFile = VelmoraAppData::root_path_of(file);
    }
    // The sort order alone decides which gathers exist. A dataset made with "CMP" answers false
    // here and for stations, and so stands for a connection without either kind.
    bool has_shot_gathers() override { return m_sortOrder == "Shot"; }
    bool has_station_gathers() override { return m_sortOrder == "Station"; }
    // Notes the request before answering it. With m_traces of 0 the caller gets a gather without
    // traces, not a null pointer, which is the failed read the connection test looks for.
    std::shared_ptr<Gather> gather(int64_t id, bool, const std::string& kind) override
    {
        asked.push_back(kind + std::to_string(id));
        auto g = std::make_shared<Gather>();
        for (int i = 0; i < m_traces; ++i) g->addTrace(std::make_shared<Trace>(10, 1, 0.0f, 4.0f));
        return g;
    }
    int m_traces;
    std::vector<std::string> asked;
};

}  // namespace

TEST(MergeInformationWidget, TabsDescriptionAndProjectOptions)
{
    auto merge = squareMerge("Info");
    MergeInformationWidget widget(merge);
    EXPECT_EQ(tabTexts(widget.m_tabs),
              (std::vector<std::string>{"Description, map display", "Dataset connections", "Database crossplots",
                                        "Batch pick history", "All batch processing history",
                                        "Tomography model comparison"}));
    EXPECT_EQ(widget.m_descriptionValues[2]->text(), "<font color=blue>4</font>");
    EXPECT_EQ(widget.m_descriptionValues[4]->text(), "<font color=red>No</font>");
    EXPECT_EQ(widget.m_descriptionValues[5]->text(), "<font color=blue>Shot</font>");
    // The memory figures wait for the first tick.
    EXPECT_TRUE(widget.m_memoryValues[1]->text().isEmpty());
    widget.resize(1400, 850);
    widget.show();
    // Called by hand so that the test need not wait for the timer, whose interval of 5000 ms is
    // checked below.
    widget.handleTimer();
    screenshot(&widget, "merge_information");
    EXPECT_EQ(widget.m_timer->interval(), 5000);
    EXPECT_TRUE(widget.m_timer->isActive());

    // Water velocity: a text that is no number or lies outside 1000..10000
    // is refused on its field, kept as typed and not stored; a velocity in
    // range is stored, with no signal.
    QSignalSpy pickEvent(merge.get(), &Program_Merge::signal_pick_event);
    // Reads the description file and not the merge in memory. A file that cannot be read gives -1
    // and a missing key gives 0, so neither can pass for the 1200 typed later.
    const auto storedVelocity = [&merge] {
        const auto saved =
            VelmoraFileSystem::instance().dataStore_read(merge->path_description());
        return saved ? saved->value_get_double("WaterVelocity", 0) : -1.0;
    };
    const double before = storedVelocity();
    // The accepted value comes last because it changes the stored velocity; the three refusals
    // before it must each leave the value found at the start.
    for (const char* typed : {"500", "abc", "", "1200"}) {
        SCOPED_TRACE(typed);
        ScriptedAskScope ask;
        widget.m_waterVelocity->setText(typed);
        // Setting the text in code does not emit returnPressed, so the signal is sent here as the
        // Return key would send it.
        Q_EMIT widget.m_waterVelocity->returnPressed();
        EXPECT_EQ(widget.m_waterVelocity->text(), typed);
        const bool refused = std::string(typed) != "1200";
        ASSERT_EQ(ask.ask->said.size(), refused ? 1u : 0u);
        if (refused) {
            EXPECT_EQ(ask.ask->said[0].title, "Water velocity");
        }
        EXPECT_EQ(storedVelocity(), refused ? before : 1200.0);
    }
    // Four entries and one stored velocity have passed by now, and none of them may announce a
    // pick event.
    EXPECT_EQ(pickEvent.count(), 0);

    // Pick event: stored, saved and announced once.
    widget.m_pickEvent->setCurrentIndex(widget.m_pickEvent->findText("Trough"));
    // Choosing another entry in the combo box is enough; no button or Return is needed to store
    // and announce it.
    EXPECT_EQ(pickEvent.count(), 1);
    EXPECT_EQ(VelmoraFileSystem::instance()
                  .dataStore_read(merge->path_description())
                  ->value_get("PickEvent", ""),
              "Trough");
    // The other direction: the value is changed behind the widget's back and the signal announced,
    // and the combo box has to follow.
    merge->dataStore()->value_set("PickEvent", "MinusToPlus");
    Q_EMIT merge->signal_pick_event();
    EXPECT_EQ(widget.m_pickEvent->currentText(), "MinusToPlus");

    // The memory monitor fills its values on a tick.
    widget.handleTimer();
    EXPECT_NE(widget.m_memoryValues[1]->text(), "<font color=blue>0</font>");
    EXPECT_NE(widget.m_memoryValues[2]->text(), "<font color=blue>0</font>");
    // The expected figure is taken from the merge's own container, so the check holds however many
    // columns the merge has in memory.
    EXPECT_EQ(widget.m_memoryValues[6]->text().toStdString(),
              "<font color=blue>" + std::to_string(merge->m_columnMemoryShot.size()) + "</font>");

    // Set before a second widget is built, since the tabs of a widget are laid out when it is
    // made.
    merge->dataStore()->value_set("DatasetMethod", "DatasetMethod_HDF5");
    MergeInformationWidget hdf5(merge);
    EXPECT_EQ(hdf5.m_tabs->count(), 7);
    // The extra tab goes in at position 3, which pushes "Batch pick history" and the tabs after it
    // back by one. Code that selects a tab by a fixed number has to allow for that.
    EXPECT_EQ(hdf5.m_tabs->tabText(3), "HDF5");
}

// A merge record without "WaterVelocity" shows the default of its units and
// keeps it out of the record: showing the panel and saving the merge leave
// the stored description as it was. A stored value is shown as stored.
TEST(MergeInformationWidget, WaterVelocityFollowsTheUnitsWithoutBeingStored)
{
    struct Case {
        const char* units;
        const char* stored;  // nullptr: no value in the record
        const char* shown;
    };
    for (const Case& c : {Case{"Meters", nullptr, "1500"}, Case{"Feet", nullptr, "5000"},
                          Case{"Meters", "1480", "1480"}}) {
        SCOPED_TRACE(std::string(c.units) + (c.stored ? " stored" : ""));
        // The names come out as WaterMeters, WaterFeet and WaterMetersS, so no case reads the
        // record saved by another.
        auto merge = squareMerge(std::string("Water") + c.units + (c.stored ? "S" : ""));
        merge->dataStore()->value_set("Units", c.units);
        // Removed first, so that the two default cases start without the key whatever the new
        // merge had put in its record.
        merge->dataStore()->value_remove("WaterVelocity");
        if (c.stored) merge->dataStore()->value_set("WaterVelocity", c.stored);
        // Saved before the file is read, so that the description on disk already has this case's
        // units and velocity when it is taken for comparison.
        EXPECT_TRUE(merge->modelGrid_save());
        const auto before =
            VelmoraFileSystem::instance().dataStore_read(merge->path_description());
        MergeInformationWidget widget(merge);
        EXPECT_EQ(widget.m_waterVelocity->text(), c.shown);
        EXPECT_EQ(merge->water_velocity(), std::stod(c.shown));
        // Checked after both the widget and water_velocity have worked out the value: reading a
        // default must not write it into the record.
        EXPECT_EQ(merge->dataStore()->value_exists("WaterVelocity"), c.stored != nullptr);
        EXPECT_TRUE(merge->modelGrid_save());
        const auto after =
            VelmoraFileSystem::instance().dataStore_read(merge->path_description());
        // The keys are compared, not their values. A default written on saving would appear as an
        // additional "WaterVelocity" key.
        EXPECT_EQ(after->value_keys(), before->value_keys());
    }
}

TEST(MergeInformationWidget, FlowsAndPickHistoryReadOnlyFilesOfTheFlowsFolder)
{
    auto merge = squareMerge("Flows");
    const RootPath flows = merge->folder_made("Flows");
    auto& fs = VelmoraFileSystem::instance();
    // Written before a.txt so that the sorted list expected below cannot come from the order of
    // writing. The .csv file has to be left out.
    VELMORA_SETUP(fs.text_save(flows.child("b.txt"), {"second"}));
    VELMORA_SETUP(fs.text_save(flows.child("a.txt"), {"line 1", "line 2"}));
    VELMORA_SETUP(fs.text_save(flows.child("skip.csv"), {"x"}));
    VELMORA_SETUP(fs.text_save(VelmoraAppData::root_path_of(merge->projectPath() + "/Merges/secret.txt"), {"secret"}));
    // The history is loaded before rows are appended; the two appended rows then stand at 0 and 1
    // in the widget's list.
    merge->pickModHistory_load();
    EXPECT_TRUE(merge->pickModHistory_append("Pick_User", "Copy", "a.txt"));
    EXPECT_TRUE(merge->pickModHistory_append("Pick_User", "Copy", "../secret.txt"));

    MergeInformationWidget widget(merge);
    EXPECT_EQ(listTexts(widget.m_flowList), (std::vector<std::string>{"a.txt", "b.txt"}));
    // Selecting a row is what makes the widget read that flow file into the text list beside it.
    widget.m_flowList->setCurrentRow(0);
    EXPECT_EQ(listTexts(widget.m_flowText), (std::vector<std::string>{"line 1", "line 2"}));
    widget.pick_history_reload_flow(0, 2);
    EXPECT_EQ(listTexts(widget.m_pickHistoryText), (std::vector<std::string>{"line 1", "line 2"}));
    // Row 1 names a path outside the Flows folder, row 2 lies past the last entry and -1 stands
    // for no row. The list still holds two lines from row 0 at the start, so an empty result also
    // shows that the old text is cleared.
    for (int row : {1, 2, -1}) {
        widget.pick_history_reload_flow(row, 2);
        EXPECT_TRUE(listTexts(widget.m_pickHistoryText).empty()) << row;
    }
}

TEST(MergeInformationWidget, CrossPlotDrawsOnlyTablesHoldingTheThreeColumns)
{
    // The additional column is put in before the merge is made of the tables, so the stored
    // station table has it and the shot table does not.
    auto merge = squareMerge("Xplot", true,
                             [](Table&, Table& stations) { stations.column_add("StationOnly", ColumnType::Double); });
    MergeInformationWidget widget(merge);
    // The point layers; the axis grid lines are an overlay.
    const auto layers = [&] { return widget.m_xplot->m_plot->m_image->m_baseList.size(); };
    // Counted separately, so that the later comparison can show that drawing points added base
    // layers and left the overlays alone.
    const auto overlays = [&] { return widget.m_xplot->m_plot->m_image->m_overlayList.size(); };
    EXPECT_EQ(widget.m_xplotX->currentText(), "Easting");
    EXPECT_EQ(widget.m_xplot->m_scaleMethod, 0);
    EXPECT_EQ(layers(), 0u);
    const size_t withLines = overlays();
    widget.m_showSources->setChecked(true);
    widget.m_showStations->setChecked(true);
    widget.xplot_reload();
    // One layer for the shots and one for the stations; before the reload neither was drawn.
    EXPECT_EQ(layers(), 2u);
    EXPECT_EQ(overlays(), withLines);
    widget.resize(1200, 700);
    // Index 2 is the "Database crossplots" tab, brought to the front so that the picture shows the
    // plot.
    widget.m_tabs->setCurrentIndex(2);
    widget.show();
    screenshot(&widget, "merge_crossplot");
    // A colour column only the station table holds leaves the shots out.
    widget.m_xplotColor->setStrings({"StationOnly"});
    widget.m_xplotY->selectText("Value");
    widget.m_dotSize->setText("40");
    widget.xplot_reload();
    // Down from two layers to one: the shot table lacks "StationOnly", so it is skipped as a whole
    // rather than drawn without colour.
    EXPECT_EQ(layers(), 1u);
    EXPECT_EQ(widget.m_xplot->m_scaleMethod, 1);
    // A dot size of 40 is brought down to 21 and the field shows the size in use. This differs
    // from the velocity and correction fields, which refuse a number out of range and keep the
    // text.
    EXPECT_EQ(widget.m_dotSize->text(), "21");
}

TEST(ConnectionInformationWidget, StoresTypedCorrectionsRefusesOthersAndTestsOneGatherPerConnection)
{
    auto merge = squareMerge("Connections");
    const std::string file = merge->projectPath() + "/Merges/Connections/one.connection";
    // An empty store is saved first, so that the reads below find a file to open and can test that
    // "PhaseRotation" is missing from it.
    VELMORA_SETUP(VelmoraFileSystem::instance().dataStore_save(VelmoraAppData::root_path_of(file),
                                                               std::make_shared<DataStore>()));
    auto ok = std::make_shared<GatherDataset>("Shot", 3, file);
    auto empty = std::make_shared<GatherDataset>("Station", 0, "");
    auto none = std::make_shared<GatherDataset>("CMP", 3, "");
    // The connections are set before the widget is built, because it makes one row per connection
    // at that point.
    merge->m_connections = {ok, empty, none};
    ConnectionInformationWidget widget(merge);
    ASSERT_EQ(widget.m_rows.size(), 3u);

    widget.m_rows[0].rotation->setText("1500");
    widget.handle_change();  // not through a control: nothing
    // The fallback of -1 would give away a missing key; the store in memory is expected to hold a
    // rotation of 0 already.
    EXPECT_EQ(ok->connection_data_store()->value_get_double("PhaseRotation", -1), 0.0);
    // A rotation or a shift that is no number or lies outside its range is
    // refused on its field, kept as typed, and no connection is stored.
    struct Refused {
        QLineEdit* edit;
        QAbstractButton* press;  // nullptr: Return in the field
        const char* typed;
        const char* field;
    };
    // Three ways to fail, one per row: 1500 is beyond the range, "abc" is no number, and the last
    // is empty. The second is sent by clicking the check box, the others by Return.
    for (const Refused& r : {Refused{widget.m_rows[0].rotation, nullptr, "1500", "Rotation, connection 1"},
                             Refused{widget.m_rows[1].shift, widget.m_rows[1].applyShift, "abc", "Shift, connection 2"},
                             Refused{widget.m_rows[2].rotation, nullptr, "", "Rotation, connection 3"}}) {
        SCOPED_TRACE(r.field);
        ScriptedAskScope ask;
        r.edit->setText(r.typed);
        if (r.press) r.press->click();
        else Q_EMIT r.edit->returnPressed();
        EXPECT_EQ(r.edit->text(), r.typed);
        ASSERT_EQ(ask.ask->said.size(), 1u);
        EXPECT_EQ(ask.ask->said[0].title, r.field);
        // A change stores the values of all connections together, so one bad field has to hold
        // back the valid ones as well; the file must still lack the key.
        EXPECT_FALSE(VelmoraFileSystem::instance()
                         .dataStore_read(VelmoraAppData::root_path_of(file))
                         ->value_exists("PhaseRotation"));
        EXPECT_FALSE(empty->connection_data_store()->value_get_bool("ApplyTimeShift", false));
        // Put back to a valid number, because the next case checks the rows as a whole and would
        // otherwise stumble over this field too.
        r.edit->setText("0");
    }
    // The refused click in the second case had ticked this box. Clearing it here makes the later
    // click turn it on again, which the final check on "ApplyTimeShift" relies on.
    widget.m_rows[1].applyShift->setChecked(false);
    // Values in range are stored as typed: a click stores every value of
    // every connection.
    widget.m_rows[0].rotation->setText("1000");
    Q_EMIT widget.m_rows[0].rotation->returnPressed();
    const auto stored = VelmoraFileSystem::instance().dataStore_read(VelmoraAppData::root_path_of(file));
    // 1000 is taken and 1500 was refused; the number arrives as typed and is not reduced to an
    // angle within one turn.
    EXPECT_EQ(stored->value_get_double("PhaseRotation", 0), 1000.0);
    EXPECT_EQ(stored->value_get("ApplyTimeShift", ""), "0");
    // Negative shifts are allowed. The click then ticks the box and stores the shift in the second
    // connection's own data store.
    widget.m_rows[1].shift->setText("-12.5");
    widget.m_rows[1].applyShift->click();
    EXPECT_EQ(empty->connection_data_store()->value_get_double("TimeShift", 0), -12.5);
    EXPECT_TRUE(empty->connection_data_store()->value_get_bool("ApplyTimeShift", false));

    widget.test_gather_read();
    widget.resize(1500, 400);
    widget.show();
    screenshot(&widget, "merge_connections");
    // Three traces give "Read OK", a gather without traces gives "Read Error", and a dataset with
    // neither shot nor station gathers gives "No seismic".
    EXPECT_EQ(widget.m_rows[0].ioCheck->text(), "<font color=darkgreen>Read OK</font>");
    EXPECT_EQ(widget.m_rows[1].ioCheck->text(), "<font color=red>Read Error</font>");
    EXPECT_EQ(widget.m_rows[2].ioCheck->text(), "<font color=black>No seismic</font>");
    // Exactly one request per readable connection, made with the dataset's ids: 1000 became 7 and
    // 2000 became 9.
    EXPECT_EQ(ok->asked, (std::vector<std::string>{"Shot7"}));
    EXPECT_EQ(empty->asked, (std::vector<std::string>{"Station9"}));
}

TEST(NotesWidget, ListsNotesNewestFirstAndIgnoresEmptyAnswers)
{
    auto merge = squareMerge("Notes");
    ScriptedAskScope ask;
    NotesWidget widget(merge);
    widget.reload();
    EXPECT_EQ(widget.m_list->count(), 0);
    // Four notes are asked for in this test but three answers are queued. The third is empty, and
    // the fourth call finds none left, which stands for a cancel.
    ask.ask->texts = {"A", "B", ""};
    widget.add_note();
    widget.add_note();
    const auto lines = listTexts(widget.m_list);
    widget.resize(500, 300);
    widget.show();
    screenshot(&widget, "merge_notes");
    // A note takes three lines: a heading, the text and a blank. Two notes make six, with the
    // texts at 1 and 4, and "B", which was added last, stands first. The headings are not
    // compared.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1], "B");
    EXPECT_EQ(lines[2], " ");
    EXPECT_EQ(lines[4], "A");
    EXPECT_EQ(lines[5], " ");
    const std::string notes = merge->projectPath() + "/Merges/Notes/Notes.txt";
    std::vector<std::string> before;
    // The file is read before and after the two calls without a note, since the list on screen
    // alone would not show an empty entry written to disk.
    VelmoraFileSystem::instance().text_read(VelmoraAppData::root_path_of(notes), before, true);
    widget.add_note();  // empty answer
    widget.add_note();  // cancel
    std::vector<std::string> after;
    VelmoraFileSystem::instance().text_read(VelmoraAppData::root_path_of(notes), after, true);
    EXPECT_EQ(after, before);
    EXPECT_EQ(ask.ask->said.front().title, "Add project note");
}
