#include "qt/Shared/combostringlist.h"

#include "data/Shared/datastore.h"
#include "qt/Shared/helpbutton.h"

#include <QColor>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyle>

#include <gtest/gtest.h>

using namespace Tarnwick;

TEST(ComboStringList, RefillKeepsTheCurrentTextSilently)
{
    ComboStringList list(QStringList{"A", "B", "C"});
    list.setCurrentIndex(1);
    QSignalSpy changed(&list, &ComboStringList::currentChanged);

    struct Case {
        QStringList items;
        int index;
        const char* text;
    };
    // Each refill starts from the previous one's current item.
    for (const Case& c : {Case{{"C", "B", "D"}, 1, "B"}, Case{{"C", "B", "D"}, 1, "B"}, Case{{"X", "Y"}, 0, "X"},
                          Case{{"b", "X"}, 1, "X"}, Case{{"b", "X"}, 1, "X"}, Case{{}, -1, ""}, Case{{"P"}, 0, "P"}}) {
        list.setStrings(c.items);
        EXPECT_EQ(list.currentIndex(), c.index);
        EXPECT_EQ(list.currentText(), c.text);
    }
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(list.m_reloading);

    // The same items under an edited text that is none of them: the first is
    // chosen, as for any refill.
    list.setEditable(true);
    list.setStrings({"P", "Q"});
    list.setEditText("Z");
    list.setStrings({"P", "Q"});
    EXPECT_EQ(list.currentIndex(), 0);
    EXPECT_EQ(list.currentText(), "P");
    list.setEditable(false);
    EXPECT_EQ(changed.count(), 0);

    // The owner's own QComboBox calls and the user's choices are heard, once each.
    list.setStrings({"P", "Q"});
    list.setCurrentIndex(1);
    EXPECT_EQ(changed.count(), 1);
}

TEST(ComboStringList, SelectTextIgnoresCaseAndIsSilent)
{
    ComboStringList list(QStringList{"A", "B"});
    QSignalSpy changed(&list, &ComboStringList::currentChanged);
    list.selectText("b");
    EXPECT_EQ(list.currentText(), "B");
    list.selectText("Z");
    EXPECT_EQ(list.currentText(), "B") << "not editable";
    list.selectText("");
    EXPECT_EQ(list.currentText(), "B");
    list.setEditable(true);
    list.selectText("Z");
    EXPECT_EQ(list.currentText(), "Z");
    EXPECT_EQ(changed.count(), 0);
}

// A stored choice the list no longer holds is never replaced by a listed
// one: it stays shown, red and first, and nothing is chosen until the user
// chooses (then it leaves the list) or a refill lists it.
TEST(ComboStringList, AMissingStoredChoiceStaysShownUntilTheUserChooses)
{
    ComboStringList list(QStringList{"Alpha", "Beta"});
    QSignalSpy changed(&list, &ComboStringList::currentChanged);
    list.restoreChoice("beta");
    EXPECT_EQ(list.chosenText(), "Beta");
    EXPECT_TRUE(list.missingChoice().isEmpty());

    list.restoreChoice("Gone");
    const auto shown = [&] {
        QStringList items;
        for (int i = 0; i < list.count(); ++i) items << list.itemText(i);
        return items;
    };
    EXPECT_EQ(shown(), QStringList({"Gone (missing)", "Alpha", "Beta"}));
    EXPECT_EQ(list.currentIndex(), 0);
    EXPECT_EQ(list.itemData(0, Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(list.missingChoice(), "Gone");
    EXPECT_EQ(list.chosenText(), "");
    // Refills that do not hold it keep it; one that holds it chooses it.
    list.setStrings({"Alpha", "Beta", "Gamma"});
    EXPECT_EQ(shown(), QStringList({"Gone (missing)", "Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(list.chosenText(), "");
    list.setStrings({"Alpha", "gone"});
    EXPECT_EQ(shown(), QStringList({"Alpha", "gone"}));
    EXPECT_EQ(list.chosenText(), "gone");
    EXPECT_EQ(changed.count(), 0) << "restoring and refilling are silent";

    // The user's choice of a listed item ends it, heard once.
    list.restoreChoice("Other");
    list.setCurrentIndex(2);
    EXPECT_EQ(shown(), QStringList({"Alpha", "gone"}));
    EXPECT_EQ(list.chosenText(), "gone");
    EXPECT_TRUE(list.missingChoice().isEmpty());
    EXPECT_EQ(changed.count(), 1);

    // Through a record: a key not yet stored takes the fallback; a stored
    // name missing is shown so, and storing keeps the record as it was.
    DataStore record;
    ComboStringList fresh(QStringList{"LineNumber", "PointNumber"});
    comboChoice_load(&fresh, record, "Sort", "PointNumber");
    EXPECT_EQ(fresh.chosenText(), "PointNumber");
    record.value_set("Sort", "Gone");
    comboChoice_load(&fresh, record, "Sort", "PointNumber");
    EXPECT_EQ(fresh.missingChoice(), "Gone");
    EXPECT_FALSE(comboChoice_save(&fresh, record, "Sort"));
    EXPECT_EQ(record.value_get("Sort", ""), "Gone");
    fresh.setCurrentIndex(1);
    EXPECT_TRUE(comboChoice_save(&fresh, record, "Sort"));
    EXPECT_EQ(record.value_get("Sort", ""), "LineNumber");
}

TEST(RadioBox, ButtonsAreExclusiveAndEveryClickSignals)
{
    RadioBox empty(QStringList{});
    EXPECT_TRUE(empty.m_buttons.empty());
    EXPECT_EQ(empty.currentIndex(), -1);
    EXPECT_EQ(empty.currentText(), "");

    RadioBox box(QStringList{"Log", "Linear", "Off"});
    ASSERT_EQ(box.m_buttons.size(), 3u);
    EXPECT_EQ(box.currentIndex(), 0);
    QSignalSpy changed(&box, &RadioBox::currentChanged);
    box.m_buttons[2]->click();
    EXPECT_EQ(box.currentIndex(), 2);
    EXPECT_EQ(box.currentText(), "Off");
    EXPECT_FALSE(box.m_buttons[0]->isChecked());
    box.m_buttons[2]->click();
    EXPECT_EQ(changed.count(), 2) << "a click on the checked button signals again";
}

TEST(HelpButton, KeepsItsTopicAndShowsNothing)
{
    HelpButton button(nullptr, "Help", "help_statics");
    EXPECT_EQ(button.m_helpSource, "help_statics");
    EXPECT_EQ(button.text(), "Help");
    EXPECT_FALSE(button.icon().isNull());
    button.click();
}
