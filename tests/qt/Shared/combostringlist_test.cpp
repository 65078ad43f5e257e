#include "qt/Shared/combostringlist.h"

#include "qt/Shared/helpbutton.h"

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
