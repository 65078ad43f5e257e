/*
 * Checks the rules that keep a slider's minimum, value and maximum in order, and when a change is
 * signalled. Edits are made by setting a field's text and calling its handler directly. An axis
 * lock widget is tested at the end.
 */
#include "qt/Shared/sliderparameter.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>

#include <gtest/gtest.h>

using namespace Tarnwick;

TEST(SliderParameter, InitialTextsAndSlider)
{
    SliderParameter_Double normal("Gain", 5, 0, 10);
    EXPECT_EQ(normal.m_value->text(), "5.000000");
    EXPECT_EQ(normal.m_min->text(), "0.000000");
    EXPECT_EQ(normal.m_max->text(), "10.000000");
    // The slider runs to 1000, so 5 in 0 to 10 sits at 500.
    EXPECT_EQ(normal.m_slider->value(), 500);

    // Crossed ends are dropped for a narrow range of 0.1 either side of the value.
    SliderParameter_Double crossed("Gain", 5, 8, 2);
    EXPECT_EQ(crossed.m_min->text(), "4.900000");
    EXPECT_EQ(crossed.m_max->text(), "5.100000");

    SliderParameter_Box_Double box("Gain", 5, 0, 10);
    EXPECT_EQ(box.m_value->text(), "5.000000");
    EXPECT_EQ(box.m_slider->value(), 500);
}

TEST(SliderParameter, DragAndReturnKeepTheRangeAroundTheValue)
{
    SliderParameter_Double p("Gain", 5, 0, 10);
    QSignalSpy changed(&p, &SliderParameter_Double::valueChanged);
    // Position 250 of 1000 gives 2.5; setSlider afterwards must stay silent.
    p.m_slider->setValue(250);
    EXPECT_EQ(p.m_value->text(), "2.500000");
    EXPECT_EQ(changed.count(), 1);
    p.setSlider();
    EXPECT_EQ(changed.count(), 1);

    SliderParameter_Double a("Gain", 5, 0, 10);
    // A value beyond the maximum pushes it to value + 1, here 21.
    a.m_value->setText("20");
    a.handleValue();
    EXPECT_EQ(a.m_max->text(), "21");
    EXPECT_EQ(a.m_min->text(), "0.000000") << "an end that still holds keeps its text";

    SliderParameter_Double b("Gain", 5, 0, 10);
    // The maximum now meets the minimum, so the minimum gives way to -1 and the value drops from 5
    // to 0.
    b.m_max->setText("0");
    b.handleMax();
    EXPECT_EQ(b.m_min->text(), "-1");
    EXPECT_EQ(b.m_value->text(), "0");

    SliderParameter_Double c("Gain", 5, 0, 10);
    c.m_min->setText("abc");
    c.setSlider();
    EXPECT_EQ(c.m_min->text(), "-9999");
}

TEST(SliderParameter, GridRowHasAFixedRange)
{
    GridLayoutWidget panel;
    // Equal ends 3 and 3 are widened to 3 and 4. Later values are clamped instead of moving the
    // ends, and only the typed one signals, with the id 7.
    SliderParameter_Grid_Double p(7, &panel, 0, "Level", 3, 3, 3);
    EXPECT_EQ(p.m_maximum, 4);
    QSignalSpy changed(&p, &SliderParameter_Grid_Double::valueChanged);
    p.setValue(10);
    EXPECT_EQ(p.m_value->text(), "4");
    EXPECT_EQ(p.m_slider->value(), 1000);
    EXPECT_EQ(changed.count(), 0);
    p.m_value->setText("-5");
    p.handleValue();
    EXPECT_EQ(p.m_value->text(), "3");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 7);
}

TEST(AxisLockWidget, StartsUnlockedAndSignalsOnce)
{
    AxisLockWidget lock("Y axis");
    EXPECT_FALSE(lock.m_lockCheck->isChecked());
    EXPECT_EQ(lock.m_minimumEdit->text(), "-300");
    EXPECT_EQ(lock.m_maximumEdit->text(), "300");
    QSignalSpy changed(&lock, &AxisLockWidget::lockChanged);
    lock.m_lockCheck->click();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(lock.locked());
    EXPECT_EQ(lock.minimum(), -300);
}
