/*
 * Drives the widget through its public members: rows are made from pick names, edited through
 * their check boxes, size edits and colour pickers, then saved to a DataStore or applied to a
 * PR_Wiggles. The member vectors run in parallel, so one index means the same pick in names,
 * pickers, sizes and visibility. Applying can change the widget too, as it adds rows found in the
 * gather and corrects size texts.
 */
#include "qt/Shared/pickdisplaywidget.h"

#include "data/Gather/gather.h"
#include "data/Shared/datastore.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Shared/colorpicker.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Tarnwick;

namespace {

std::vector<std::string> names(int n)
{
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back("Pick_" + std::to_string(i));
    return out;
}

}  // namespace

TEST(PickDisplayWidget, RowsColoursAndOneSignalForAll)
{
    PickDisplayWidget w(names(7), true, false);
    ASSERT_EQ(w.m_names.size(), 7u);
    // The palette has six colours and starts over: row 6 is red again, like row 0.
    const QColor expected[7] = {QColor(255, 0, 0),   QColor(255, 255, 0), QColor(255, 0, 255), QColor(0, 255, 0),
                                QColor(0, 0, 255),   QColor(0, 255, 255), QColor(255, 0, 0)};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(w.m_pickers[static_cast<size_t>(i)]->m_color, expected[i]) << i;
    EXPECT_TRUE(w.m_fillSolid->isChecked());
    EXPECT_EQ(w.m_sizes[0]->text(), "7");

    QSignalSpy changed(&w, SIGNAL(changed()));
    w.turnAllOff();
    // Seven rows are switched off but listeners hear of it once, so a redraw tied to the signal
    // runs once and not per row.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(w.m_visible[6]->isChecked());
    w.setPickVisible("Pick_3", true);
    EXPECT_TRUE(w.m_visible[3]->isChecked());

    w.addNames({"pick_0", "Pick_0"});  // differs in case: a new row; the same name: none
    EXPECT_EQ(w.m_names.size(), 8u);
    // The cycle does not run on for names added later: after the red of row 6, row 7 would be
    // yellow, yet red is expected.
    EXPECT_EQ(w.m_pickers[7]->m_color, QColor(255, 0, 0));
    w.clear();
    EXPECT_TRUE(w.m_names.empty());
    EXPECT_EQ(w.m_rowCount, 0);
}

TEST(PickDisplayWidget, OptionsRecord)
{
    PickDisplayWidget w({"Pick_User", "Pick_A"}, true, false);
    w.m_fillSolid->setChecked(false);
    w.m_sizes[0]->setText("11");
    w.m_pickers[1]->m_color = QColor(1, 2, 3);
    auto record = std::make_shared<DataStore>();
    w.saveOptions(record);
    EXPECT_EQ(record->value_get("FillSolid", ""), "0");
    // This must come before tree_get, which makes a child that is not there, as the building of
    // the partial record below relies on.
    ASSERT_TRUE(record->tree_exists("Pick_User"));
    EXPECT_EQ(record->tree_get("Pick_User")->value_get("size", ""), "11");
    EXPECT_EQ(record->tree_get("Pick_A")->value_get("green", ""), "2");

    // A record whose "Pick_A" child lacks "visible"; no child for "Pick_B".
    auto partial = std::make_shared<DataStore>();
    partial->value_set_bool("FillSolid", false);
    partial->tree_get("Pick_User")->value_set("visible", "1");
    partial->tree_get("Pick_User")->value_set("size", "11");
    for (const char* key : {"red", "green", "blue", "alpha"})
        partial->tree_get("Pick_A")->value_set(key, record->tree_get("Pick_A")->value_get(key, ""));
    PickDisplayWidget other({"Pick_User", "Pick_A", "Pick_B"}, true, false);
    QSignalSpy changed(&other, SIGNAL(changed()));
    other.loadOptions(partial);
    // Loading changes the fill box, a size and a visibility here and still signals nothing, so a
    // caller that needs a redraw must start it itself.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(other.m_fillSolid->isChecked());
    EXPECT_EQ(other.m_sizes[0]->text(), "11");
    EXPECT_FALSE(other.m_visible[1]->isChecked());  // a child record without "visible" hides the pick
    EXPECT_TRUE(other.m_visible[2]->isChecked());   // no child record: unchanged
    EXPECT_EQ(other.m_pickers[1]->m_color, QColor(1, 2, 3));
    other.loadOptions(nullptr);
}

TEST(PickDisplayWidget, AppliedToTheWiggles)
{
    auto gather = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 10);
    gather->newTrace();
    gather->headerIndexAdd("Trace", "Pick_User", 6);
    gather->headerIndexAdd("Trace", "Pick_Auto", 6);
    gather->headerIndexAdd("Trace", "PickX", 6);  // not a pick column
    auto wiggles = std::make_shared<PR_Wiggles>();
    wiggles->setGather(gather);
    PickDisplayWidget w({"Pick_User"}, true, false);
    w.m_sizes[0]->setText("2");
    w.m_visible[0]->setChecked(false);
    w.applyToTraceWiggles(wiggles, true, {"Pick_User"});
    ASSERT_EQ(w.m_names.size(), 2u);  // "Pick_Auto" added
    // A size of 2 is raised to 3, and the edit shows the corrected value.
    EXPECT_EQ(w.m_sizes[0]->text(), "3");
    // Row 0 was unchecked before the call, yet both rows give an entry.
    ASSERT_EQ(wiggles->m_pickEntries.size(), 2u);
    EXPECT_TRUE(wiggles->m_ringSymbols);

    w.m_sizes[1]->setText("abc");
    w.applyToTraceWiggles(wiggles, true, {});
    // Text that is no number falls back to 7, the size a new row starts with.
    EXPECT_EQ(w.m_sizes[1]->text(), "7");
    // Applying again replaces the entries: appending would give 4.
    EXPECT_EQ(wiggles->m_pickEntries.size(), 2u);

    auto bare = std::make_shared<PR_Wiggles>();
    w.applyToTraceWiggles(bare, true, {});  // no gather: nothing added
    EXPECT_TRUE(bare->m_pickEntries.empty());
}

TEST(PickDisplayWidget, TranslationTable)
{
    PickDisplayWidget w({"Pick_NearestTime", "Pick_User", "Pick_TomoAANS", "Abc"}, true, true);
    std::vector<QString> texts;
    // The translated names are found by the text of the labels, since the table has no member to
    // ask; the match is on the whole text.
    for (auto* label : w.findChildren<QLabel*>()) texts.push_back(label->text());
    auto has = [&](const char* t) { return std::find(texts.begin(), texts.end(), QString(t)) != texts.end(); };
    EXPECT_TRUE(has("Velmora pick name"));
    EXPECT_TRUE(has("FBP_PickT"));
    EXPECT_TRUE(has("FBP_User"));
    EXPECT_TRUE(has("FBP_TomoAANS"));
}
