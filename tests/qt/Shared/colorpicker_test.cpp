/*
 * Checks that the colour picker paints itself in its colour and that a mouse press asks for a new
 * one through AskUser. A scripted AskUser is installed in place of the real dialog, hands out
 * prepared colours in order and keeps the arguments it was given. The press is sent synchronously,
 * so the picker's colour and signal count can be read right after it.
 */
#include "qt/Shared/colorpicker.h"

#include "qt/Shared/askuser.h"

#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Tarnwick;

namespace {

// Answers the colour dialog from a list; records the starting colours.
struct ScriptedColours : AskUser {
    QColor color(QWidget*, const QColor& initial, const QString& title) override
    {
        initials.push_back(initial);
        titles.push_back(title);
        // front() needs a non-empty list, so a test must supply at least as many answers as it
        // makes presses.
        QColor answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    std::vector<QColor> answers;
    std::vector<QColor> initials;
    std::vector<QString> titles;
};

void press(QWidget* widget)
{
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

}  // namespace

TEST(ColorPicker, PaintsItsWholeAreaInItsColour)
{
    ColorPicker picker(QColor(255, 0, 0));
    EXPECT_EQ(picker.minimumWidth(), 42);
    EXPECT_EQ(picker.minimumHeight(), 12);
    picker.resize(100, 20);
    const QImage image = picker.grab().toImage();
    ASSERT_EQ(image.size(), QSize(100, 20));
    // Both extreme corners are sampled, 99, 19 being the last pixel of a 100 by 20 image, so a
    // frame or margin there would be noticed.
    for (QPoint p : {QPoint(0, 0), QPoint(99, 19), QPoint(50, 10)}) EXPECT_EQ(image.pixelColor(p), QColor(255, 0, 0));
}

TEST(ColorPicker, CancelledDialogKeepsTheColourAndStillSignals)
{
    // A cancel gives Qt's invalid colour, which would be saved as 0, 0, 0.
    auto scripted = std::make_shared<ScriptedColours>();
    // The first answer is invalid, as after a cancel; the second is a real choice.
    scripted->answers = {QColor(), QColor(0, 128, 255)};
    AskUser::install(scripted);
    ColorPicker picker(QColor(10, 20, 30));
    QSignalSpy changed(&picker, &ColorPicker::colorChanged);

    testing::internal::CaptureStdout();
    press(&picker);
    EXPECT_EQ(picker.m_color, QColor(10, 20, 30));
    EXPECT_EQ(changed.count(), 1);
    press(&picker);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(picker.m_color, QColor(0, 128, 255));
    EXPECT_EQ(changed.count(), 2);
    // Both dialogs open on white, whatever colour the picker holds at the time.
    EXPECT_EQ(scripted->initials, (std::vector<QColor>(2, QColor(Qt::white))));
    EXPECT_EQ(scripted->titles.front(), "Select color");
    EXPECT_NE(out.find("ColorPicker::mousePressEvent, call QColorDialog::getColor....\n"), std::string::npos);
    // The installed object is shared by the whole process, so it is taken out again before other
    // tests run.
    AskUser::install(nullptr);
}
