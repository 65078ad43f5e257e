/*
 * Checks the dialog that starts volume stacking with a choice of statics columns: the rows it
 * offers, the record it launches, the values it remembers and the numbers it refuses. The
 * remembered values live in the "stackvolume" tree of application-wide defaults, which outlast a
 * single test, so both tests replace that tree before opening anything. From there the values pass
 * into the fields and, on an accepted OK, into the launch record and back into the tree.
 */
#include "qt/Stack/stackvolumewidget.h"

#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "qt/Shared/fileselectorwidget.h"

#include "tests/qt/Shared/launch_recorder_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/qt/Stack/profile_testing.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Two delay-time models: both carry "Statics_Elevation"; the first also a
// lower-case "statics_x" and a station column with the prefix.
ProfileMerge staticsMerge()
{
    ProfileMerge m({{0, 0, 10}, {500, 0, 10}}, {{0, 50, 10}, {500, 50, 10}});
    m.delayTime("DT_A", {{"Statics_Elevation", {1}}, {"Statics_A", {2}}, {"statics_x", {3}}},
                {{"Statics_Station", {4}}});
    m.delayTime("DT_B", {{"Statics_Elevation", {1}}, {"STATICS_B", {2}}}, {});
    return m;
}

// Joins the labels of each row as kind, model and column, the same form in which the ticked rows
// reach the job. The label lists are indexed by the position of the checkbox, so they have to be
// as long as m_checks.
std::vector<std::string> rows(const StackVolumeWidget& w)
{
    std::vector<std::string> r;
    for (size_t i = 0; i < w.m_checks.size(); ++i)
        r.push_back(w.m_kinds[i]->text().toStdString() + "," + w.m_names[i]->text().toStdString() + "," +
                    w.m_columns[i]->text().toStdString());
    return r;
}

}  // namespace

TEST(StackVolumeWidget, OffersShotStaticsOnceAndStartsTheJobWithTheTickedRows)
{
    ProfileMerge m = staticsMerge();
    // An empty tree makes the widget fall back on its built-in values, which are checked below.
    VelmoraAppData::instance().defaults_get()->tree_set("stackvolume", std::make_shared<DataStore>());
    {
        StackVolumeWidget w(m.m_merge);
        // Three of the six columns remain. "statics_x" has the prefix in lower case,
        // "Statics_Station" belongs to the stations, and the "Statics_Elevation" of DT_B repeats a
        // name already offered by DT_A. The upper-case "STATICS_B" is accepted. Within DT_A the
        // rows are sorted by name and not in the order they were created.
        EXPECT_EQ(rows(w), (std::vector<std::string>{"DelayTime,DT_A,Statics_A", "DelayTime,DT_A,Statics_Elevation",
                                                     "DelayTime,DT_B,STATICS_B"}));
        const std::vector<std::pair<QLineEdit*, const char*>> defaults = {
            {w.m_minOff, "0"}, {w.m_maxOff, "20000"}, {w.m_maxTime, "1500"}, {w.m_sign, "1.0"}, {w.m_minFold, "10"}};
        for (const auto& [edit, text] : defaults) EXPECT_EQ(edit->text(), text);
    }

    LaunchRecorder launches;
    ModalAnswers answers;
    answers.ok([](QWidget* d) {
        auto* w = d->findChild<StackVolumeWidget*>();
        ASSERT_TRUE(w);
        // Ticking everything and then clearing row 0 drops "Statics_A", so rows 1 and 2 have to
        // arrive in the job's list, in the order shown.
        w->select_all();
        w->m_checks[0]->setChecked(false);
        w->m_minFold->setText("3");
        w->m_segyFile->m_lePath->setText("/data/in.sgy");
        w->m_outpath->m_lePath->setText("/out/stacks");
    });
    testing::internal::CaptureStdout();
    StackVolumeWidget::execDialog(m.m_merge);
    testing::internal::GetCapturedStdout();
    std::vector<Launch> started = launches.take(1);
    ASSERT_EQ(started.size(), 1u);
    ASSERT_TRUE(started[0].record);
    DataStore& r = *started[0].record;
    EXPECT_EQ(r.value_get("ClassName", ""), "VolumeStacker");
    EXPECT_EQ(r.value_get("Merge_Name", ""), "P");
    EXPECT_EQ(r.value_get("leMinFold", ""), "3");
    EXPECT_EQ(r.value_get("segyFile", ""), "/data/in.sgy");
    EXPECT_EQ(r.stringList_get("statics"),
              (std::vector<std::string>{"DelayTime,DT_A,Statics_Elevation", "DelayTime,DT_B,STATICS_B"}));
    // The tree is fetched again after the dialog has closed, so this sees what the start stored
    // and not the state of a widget.
    const auto saved = VelmoraAppData::instance().defaults_get()->tree_get("stackvolume");
    EXPECT_EQ(saved->value_get("leMinFold", ""), "3");

    // A cancelled dialog keeps the last start's values; "Unselect all" starts with no statics.
    answers.then(ModalAnswers::reject());
    StackVolumeWidget::execDialog(m.m_merge);
    EXPECT_TRUE(launches.take(1, 300).empty());
    // The fold and the input file come from the start before the cancelled dialog. An ASSERT in
    // here leaves only the lambda, so a missing widget would show up as a failure while the dialog
    // is still answered.
    answers.ok([](QWidget* d) {
        auto* w = d->findChild<StackVolumeWidget*>();
        ASSERT_TRUE(w);
        EXPECT_EQ(w->m_minFold->text(), "3");
        EXPECT_EQ(w->m_segyFile->text(), "/data/in.sgy");
        // No ticked row is a valid choice: the job starts all the same, with an empty list.
        w->unselect_all();
    });
    testing::internal::CaptureStdout();
    StackVolumeWidget::execDialog(m.m_merge);
    testing::internal::GetCapturedStdout();
    started = launches.take(1);
    ASSERT_EQ(started.size(), 1u);
    ASSERT_TRUE(started[0].record);
    EXPECT_TRUE(started[0].record->stringList_get("statics").empty());
}

// OK refuses a number the stacking job would replace by its default or
// cannot stack with: the dialog stays open with what was typed, says why
// under the field, starts nothing and keeps the last defaults.
TEST(StackVolumeWidget, OkRefusesNumbersTheJobCannotTake)
{
    ProfileMerge m = staticsMerge();
    auto defaults = std::make_shared<DataStore>();
    // Differs from the built-in fold of 10, so finding "4" later shows that the stored value
    // survived and was not replaced by the default.
    defaults->value_set("leMinFold", "4");
    defaults->value_set("outpath", "/out/stacks");
    VelmoraAppData::instance().defaults_get()->tree_set("stackvolume", defaults);
    struct Case {
        QString field, typed, said;
        const char* key;
        const char* kept;
    };
    // Text, a value below the range (1 is less than 2), an empty field and a zero fold each have
    // their own message. The last two columns name the stored key and the value it must still have
    // after the refusal.
    const std::vector<Case> cases = {
        {"Maximum offset", "abc", "\"Maximum offset\": \"abc\" is not a number.", "leMaxOff", "20000"},
        {"Maximum time", "1", "\"Maximum time\" takes a number from 2 to 131066.", "leMaxTime", "1500"},
        {"Statics sign", "", "\"Statics sign\" is empty: enter a number.", "leSign", "1.0"},
        {"Minimum fold", "0", "\"Minimum fold\" takes a whole number from 1 to 1000000.", "leMinFold", "4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field.toStdString());
        ScriptedAskScope scope;
        LaunchRecorder launches;
        const auto ok = pressOkWith([&] { StackVolumeWidget::execDialog(m.m_merge); }, {{c.field, c.typed}});
        EXPECT_FALSE(ok.closed);
        EXPECT_EQ(ok.texts.count(c.field) ? ok.texts.at(c.field) : "<no field>", c.typed);
        EXPECT_EQ(scope.ask->of("message"),
                  std::vector<std::string>{c.field.toStdString() + " / " + c.said.toStdString()});
        EXPECT_TRUE(launches.none());
        const auto kept = VelmoraAppData::instance().defaults_get()->tree_get("stackvolume");
        // The tree prepared above holds no offset, time or sign, so those built-in values get into
        // it while the dialog is open. The placeholder keeps a missing key apart from an empty
        // value, and the typed text must not appear here.
        EXPECT_EQ(kept->value_get(c.key, "<absent>"), c.kept);
    }
}
