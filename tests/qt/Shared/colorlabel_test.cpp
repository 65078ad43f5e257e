/*
 * Checks the functions that colour a label's text by wrapping it in a font tag, and the ColorLabel
 * class with its two factories and its press signal. Labels are compared by their raw text, tags
 * included, so a change in the markup shows up here.
 */
#include "qt/Shared/colorlabel.h"

#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace Tarnwick;

TEST(ColorLabel, ColouredTextsWrapTheTextUnescaped)
{
    QLabel label;
    struct Case {
        void (*set)(QLabel*, const QString&);
        const char* expected;
    };
    for (const Case& c : {Case{label_setText_red, "<font color=red>x</font>"},
                          Case{label_setText_blue, "<font color=blue>x</font>"},
                          Case{label_setText_green, "<font color=green>x</font>"},
                          Case{label_setText_black, "<font color=black>x</font>"}}) {
        c.set(&label, "x");
        EXPECT_EQ(label.text(), c.expected);
    }
    label_setText_red(&label, "<b>5</b> & more");
    EXPECT_EQ(label.text(), "<font color=red><b>5</b> & more</font>") << "callers pass their own markup";
    // A null label has to be ignored; the test passes this line simply by not crashing.
    label_setText_red(nullptr, "x");
}

TEST(ColorLabel, FactoriesAndPresses)
{
    std::unique_ptr<ColorLabel> blue(ColorLabel::create(""));
    // Unlike addColorLabel() on the box panel, this factory wraps an empty text too.
    EXPECT_EQ(blue->text(), "<font color=blue></font>");
    EXPECT_EQ(blue->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
    // With no parent to delete the label, the caller owns it, hence the unique_ptr.
    EXPECT_EQ(blue->parent(), nullptr);
    std::unique_ptr<ColorLabel> red(ColorLabel::createLeft("bad"));
    EXPECT_EQ(red->text(), "<font color=red>bad</font>");
    EXPECT_EQ(ColorLabel("plain").alignment(), Qt::AlignCenter);

    QSignalSpy pressed(blue.get(), &ColorLabel::mousePressed);
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), button, button, Qt::NoModifier);
        QCoreApplication::sendEvent(blue.get(), &press);
    }
    // sendEvent() delivers at once, so the count is complete here: one signal for each of the
    // three buttons, not for the left one alone.
    EXPECT_EQ(pressed.count(), 3);
}
