/*
 * Checks the import window, which lists a home's projects as rows, judges each row and starts one
 * import job per ticked valid row. The window keeps parallel lists of fields and labels indexed by
 * row, and the tests find a row by project name, edit its fields and call the handlers directly.
 * Row checks feed m_row_ok, which launch_import() heeds before it turns a row into a job record. A
 * launch recorder receives the starts, so the tests can compare those records with what was typed.
 */
#include "qt/Cardovane/postgresql_cardovaneimportwidget.h"

#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/combostringlist.h"

#include "tests/qt/Shared/launch_recorder_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/screenshot_testing.h"
#include "tests/tools/siblingproject.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

QString red(const char* text) { return QString("<font color=red>%1</font>").arg(text); }
QString green(const char* text) { return QString("<font color=green>%1</font>").arg(text); }
// Kept apart from green: the trace count and CSV labels use this shade, the name and status labels
// the other.
QString darkgreen(const char* text) { return QString("<font color=darkgreen>%1</font>").arg(text); }

struct ImportHome {
    QTemporaryDir dir;
    std::string path() const { return dir.path().toStdString(); }
    // The two flags leave out the compressed traces or the polygons, the parts that decide whether
    // a project is listed for seismic and which polygon choices it gets.
    void project(const std::string& name, bool seismic = true, bool polygon = true) const
    {
        SiblingProject p(path(), name, "V1");
        p.shots = 2;
        p.stations = 3;
        p.seismic = seismic;
        p.polygon = polygon;
        p.write();
    }
};

// Gives the index shared by all the per-row lists. The result -1 is no valid index, so callers
// pass a project that the window lists.
int rowOf(const Postgresql_CardovaneImportWidget& w, const std::string& project)
{
    for (size_t r = 0; r < w.m_projects.size(); ++r)
        if (w.m_projects[r] == project) return static_cast<int>(r);
    return -1;
}

}  // namespace

TEST(CardovaneImportWidget, ListsDottedProjectsAndChecksEachRow)
{
    ImportHome home;
    home.project("Survey.prj");
    // Has no dot, so it must be missing from both lists although "Survey.prj" shortens to the same
    // name.
    home.project("Survey");
    home.project("alpha.2", false, false);
    home.project("Dune.west");
    home.project("Wide.x");
    // A trace table whose first line has five fields is not one the window reads.
    SiblingProject wide(home.path(), "Wide.x", "V1");
    writeLines(wide.traceCsvPath(), {"info,Trace,24,6,extra"});
    const std::string root = VelmoraAppData::instance().velmoraPath().text();
    // Lies under the data root and not in the temporary home, so it is removed by hand at the end
    // of the test.
    ASSERT_TRUE(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(root + "/Merges/Dune")));

    // Picks: every dotted folder, sorted ignoring case; seismic: only those
    // with compressed traces.
    Postgresql_CardovaneImportWidget picks(home.path(), "DatasetMethod_KRV");
    // In a case-sensitive order "alpha.2" would come last, since capitals sort before small
    // letters.
    EXPECT_EQ(picks.m_projects, (std::vector<std::string>{"alpha.2", "Dune.west", "Survey.prj", "Wide.x"}));
    EXPECT_EQ(picks.m_short_names, (std::vector<std::string>{"alpha", "Dune", "Survey", "Wide"}));
    Postgresql_CardovaneImportWidget seismic(home.path(), "DatasetMethod_Seismic");
    EXPECT_EQ(seismic.m_projects, (std::vector<std::string>{"Dune.west", "Survey.prj", "Wide.x"}));

    const int survey = rowOf(picks, "Survey.prj");
    const int alpha = rowOf(picks, "alpha.2");
    const int dune = rowOf(picks, "Dune.west");
    const int wideRow = rowOf(picks, "Wide.x");
    EXPECT_EQ(picks.m_velmora_name_list[survey]->text(), "Survey");
    EXPECT_EQ(picks.m_nameok_list[survey]->text(), green("Name OK"));
    // 2 shots times 3 stations give the 6 traces shown.
    EXPECT_EQ(picks.m_tracecount_list[survey]->text(), darkgreen("6"));
    EXPECT_EQ(picks.m_csv_list[survey]->text(), darkgreen("CSV conversion OK"));
    EXPECT_EQ(picks.m_status_list[survey]->text(), green("OK"));
    EXPECT_TRUE(picks.m_row_ok[survey]);
    EXPECT_EQ(picks.m_poly_list[survey]->count(), 4);
    // The short name "Dune" meets the merge folder made above, so the row fails although the
    // project itself is readable.
    EXPECT_EQ(picks.m_nameok_list[dune]->text(), red("Already exists"));
    EXPECT_FALSE(picks.m_row_ok[dune]);
    EXPECT_EQ(picks.m_tracecount_list[wideRow]->text(), red("IO error"));
    EXPECT_EQ(picks.m_status_list[wideRow]->text(), red("ERROR"));
    EXPECT_FALSE(picks.m_row_ok[wideRow]);
    // Without polygons the box holds a single disabled placeholder, and the job record still
    // carries a definite "0".
    EXPECT_EQ(picks.m_poly_list[alpha]->count(), 1);
    EXPECT_EQ(picks.m_poly_list[alpha]->currentText(), "Polygon not valid");
    EXPECT_FALSE(picks.m_poly_list[alpha]->isEnabled());
    EXPECT_EQ(picks.job_record(alpha)->value_get("poly", ""), "0");
    screenshot(picks, "cardovane_import", 1300, 600);

    // Names typed into a row: each edit re-checks that row.
    const std::vector<std::pair<QString, QString>> names = {
        {"", red("Name too short")}, {"a/b", red("Names may not contain / \\ : or control characters")},
        {"..", red("Names may not start with a dot")},
        {"Dune", red("Already exists")}, {QString(201, 'n'), red("Names may be at most 200 bytes long (this one has 201)")},
        {QString(200, 'n'), green("Name OK")}, {"Fresh", green("Name OK")}};
    for (const auto& [name, shown] : names) {
        picks.m_velmora_name_list[survey]->setText(name);
        // QLineEdit sends textEdited for typing but not for setText(), so the test sends it
        // itself.
        Q_EMIT picks.m_velmora_name_list[survey]->textEdited(name);
        EXPECT_EQ(picks.m_nameok_list[survey]->text(), shown) << name.toStdString();
        EXPECT_EQ(picks.m_row_ok[survey], shown == green("Name OK")) << name.toStdString();
    }

    // A data root that is not a folder fails every row.
    picks.m_cmbVelmoraData->setStrings({QString::fromStdString(root + "/missing")});
    // The handler is called directly, and must judge all rows again, including those that were
    // valid under the old root.
    picks.handle_velmora_path();
    for (size_t r = 0; r < picks.m_projects.size(); ++r) {
        EXPECT_EQ(picks.m_nameok_list[r]->text(), red("Bad Velmora path"));
        // The label stays short; the tooltip names the folder at fault.
        EXPECT_EQ(picks.m_nameok_list[r]->toolTip().toStdString(),
                  "The data root \"" + root + "/missing\" is not a folder: choose another above");
        EXPECT_FALSE(picks.m_row_ok[static_cast<int>(r)]);
    }
    VelmoraFileSystem::instance().dir_remove(VelmoraAppData::root_path_of(root + "/Merges/Dune"));
}

TEST(CardovaneImportWidget, LaunchStartsOneJobPerTickedValidRowHalfASecondApart)
{
    ImportHome home;
    for (const char* name : {"North.1", "South.2", "East.3", "West.4"}) home.project(name);
    home.project("Bad.5");
    // The broken trace table makes this row invalid, so ticking it must not lead to a job.
    writeLines(SiblingProject(home.path(), "Bad.5", "V1").traceCsvPath(), {"nonsense"});
    const std::string root = VelmoraAppData::instance().velmoraPath().text();
    // Shared by both passes, so each pass must take all of its starts or they would show up in the
    // next.
    LaunchRecorder standIn;
    // The method given to the window decides both the job class and the seismic flag in the
    // record.
    for (const auto& [method, className, seismic] :
         {std::tuple{"DatasetMethod_KRV", "CardovaneDirectImport_Picks", "0"},
          std::tuple{"DatasetMethod_Seismic", "CardovaneDirectImport_Seismic", "1"}}) {
        Postgresql_CardovaneImportWidget w(home.path(), method);
        ASSERT_EQ(w.m_projects.size(), 5u);
        // Ticked and valid: North, South, East; West is valid but not ticked;
        // Bad is ticked but fails its trace count.
        for (const char* project : {"North.1", "South.2", "East.3", "Bad.5"})
            w.m_import_list[rowOf(w, project)]->setChecked(true);
        w.m_units_list[rowOf(w, "South.2")]->setCurrentText("Meters");
        w.m_binsize_edit_list[rowOf(w, "South.2")]->setText("55");
        w.m_maxoff_edit_list[rowOf(w, "South.2")]->setText("3000");
        // Index 3 is the last of the four polygon entries and is passed on as "3".
        w.m_poly_list[rowOf(w, "South.2")]->setCurrentIndex(3);
        w.m_velmora_name_list[rowOf(w, "South.2")]->setText("SouthMerge");
        // The fields were set from code, so the rows are checked again before the launch.
        w.update_all();
        QElapsedTimer clock;
        clock.start();
        w.launch_import();
        // Three starts with half a second after each make about 1500 ms; 1400 leaves some slack
        // for the timer. Pauses only between the starts would give about 1000 and fail.
        EXPECT_GE(clock.elapsed(), 1400) << method;
        const auto starts = standIn.take(3);
        ASSERT_EQ(starts.size(), 3u) << method;
        // Waits a little longer for a fourth start, which would come from the unticked or the
        // invalid row.
        EXPECT_TRUE(standIn.take(1, 300).empty());
        // Keyed by project, so the checks do not depend on the order in which the starts are
        // recorded.
        std::map<std::string, std::shared_ptr<DataStore>> byProject;
        for (const auto& start : starts) {
            EXPECT_EQ(start.arguments, std::vector<std::string>{"SingleCPU"});
            ASSERT_TRUE(start.record);
            EXPECT_EQ(start.record->value_get("ClassName", ""), className);
            EXPECT_EQ(start.record->value_get("seismic", ""), seismic);
            EXPECT_EQ(start.record->value_get("m_brellin_home", ""), home.path());
            EXPECT_EQ(start.record->value_get("m_cmbVelmoraData", ""), root);
            EXPECT_EQ(start.record->value_get("version", ""), "V1");
            byProject[start.record->value_get("cardovane_project", "")] = start.record;
        }
        // Three keys from three starts show that no project was started twice.
        ASSERT_EQ(byProject.size(), 3u);
        ASSERT_TRUE(byProject.count("South.2"));
        auto& south = *byProject["South.2"];
        EXPECT_EQ(south.value_get("velmora_project", ""), "SouthMerge");
        EXPECT_EQ(south.value_get("units", ""), "Meters");
        EXPECT_EQ(south.value_get("binsize", ""), "55");
        EXPECT_EQ(south.value_get("m_maxoff_edit_list", ""), "3000");
        EXPECT_EQ(south.value_get("poly", ""), "3");
        // This row was only ticked, so its record shows the defaults: the short name, Feet, 100,
        // 20000 and polygon 0.
        auto& north = *byProject["North.1"];
        EXPECT_EQ(north.value_get("velmora_project", ""), "North");
        EXPECT_EQ(north.value_get("units", ""), "Feet");
        EXPECT_EQ(north.value_get("binsize", ""), "100");
        EXPECT_EQ(north.value_get("m_maxoff_edit_list", ""), "20000");
        EXPECT_EQ(north.value_get("poly", ""), "0");
    }
}

// A ticked project's bin size or maximum offset that the import job would
// replace by its default or a bound is refused under the field, with the
// text kept and no job started for any row; an unticked row is not asked.
TEST(CardovaneImportWidget, LaunchRefusesNumbersTheImportCannotTake)
{
    ImportHome home;
    for (const char* name : {"North.1", "West.4"}) home.project(name);
    struct Case {
        const char* typed;
        // Chooses the field that gets the text: true for the bin size, false for the maximum
        // offset.
        bool binSize;
        QString said;
    };
    // The cases cover text that is no number, a value below the lower bound (0.5 under 1, 5 under
    // 10) and an empty field.
    const std::vector<Case> cases = {
        {"abc", true, "BinSize of North.1 / \"BinSize of North.1\": \"abc\" is not a number."},
        {"0.5", true, "BinSize of North.1 / \"BinSize of North.1\" takes a number from 1 to 2000."},
        {"", false, "Max Offset of North.1 / \"Max Offset of North.1\" is empty: enter a number."},
        {"5", false, "Max Offset of North.1 / \"Max Offset of North.1\" takes a number from 10 to 2000000."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said.toStdString());
        Postgresql_CardovaneImportWidget w(home.path(), "DatasetMethod_KRV");
        const int north = rowOf(w, "North.1"), west = rowOf(w, "West.4");
        w.m_import_list[north]->setChecked(true);
        w.m_binsize_edit_list[west]->setText("abc");  // not ticked: not asked
        QLineEdit* edit = c.binSize ? w.m_binsize_edit_list[north] : w.m_maxoff_edit_list[north];
        edit->setText(c.typed);
        w.update_all();
        // The row stays valid with the bad number in it, so the refusal has to come from
        // launch_import() itself.
        ASSERT_TRUE(w.m_row_ok[north]);
        // Made afresh for each case, so the single message expected below belongs to this launch.
        ScriptedAskScope scope;
        LaunchRecorder standIn;
        testing::internal::CaptureStdout();
        w.launch_import();
        testing::internal::GetCapturedStdout();
        // The whole list is compared: one message for the ticked row and none for the "abc" in the
        // other.
        EXPECT_EQ(scope.ask->of("message"), std::vector<std::string>{c.said.toStdString()});
        EXPECT_EQ(edit->text(), c.typed);
        EXPECT_TRUE(standIn.none());
    }
}

// The picks dataset is named "cardovane_import_<project>": a project whose
// name leaves no room for that fails its row with the reason, one a byte
// shorter passes.
TEST(CardovaneImportWidget, ProjectNamesLeaveRoomForTheDatasetName)
{
    ImportHome home;
    // The prefix "cardovane_import_" has 17 bytes, so 183 + 17 = 200 just meets the name limit,
    // while 184 + 17 = 201 exceeds it.
    const std::string fits = std::string(179, 'f') + ".prj";   // 183 bytes
    const std::string over = std::string(180, 'o') + ".prj";   // 184 bytes
    home.project(fits);
    home.project(over);
    Postgresql_CardovaneImportWidget w(home.path(), "DatasetMethod_KRV");
    EXPECT_TRUE(w.m_row_ok[rowOf(w, fits)]);
    EXPECT_FALSE(w.m_row_ok[rowOf(w, over)]);
    // The limit is stated for the project name itself, 183, and not as the 200 that holds for the
    // finished dataset name. The proposed merge name, 180 bytes without ".prj", is short enough,
    // so the fault is shown in the status label.
    EXPECT_EQ(w.m_status_list[rowOf(w, over)]->text(),
              red("Cardovane project name: Names may be at most 183 bytes long (this one has 184)"));
}
