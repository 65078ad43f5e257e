#include "qt/Shared/offsetpolygonrows.h"

#include "data/Shared/datastore.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/combostringlist.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Tarnwick;

TEST(OffsetRangeWidgetGrid, DefaultsDescriptionAndSave)
{
    GridLayoutWidget grid;
    OffsetRangeWidget_Grid offsets(grid, 2);
    EXPECT_EQ(offsets.m_row, 5);
    EXPECT_EQ(offsets.description(), "Not used");
    EXPECT_FALSE(offsets.m_leMinOffset->isEnabled());
    auto record = std::make_shared<DataStore>();
    offsets.save(record);
    EXPECT_EQ(record->value_get("Offset_Method", ""), "0");
    EXPECT_EQ(record->value_get("MinOffset", ""), "0");
    EXPECT_EQ(record->value_get("MaxOffset", ""), "20000");
    offsets.save(nullptr);

    QSignalSpy changed(&offsets, SIGNAL(changed()));
    offsets.m_comboMethod->setCurrentIndex(2);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(offsets.m_leMaxOffset->isEnabled());
    offsets.m_leMinOffset->setText("10");
    offsets.m_leMaxOffset->setText("1500");
    EXPECT_EQ(offsets.description(), "Outside: 10.00 - 1500.00");
    offsets.m_comboMethod->setCurrentIndex(1);
    offsets.m_leMaxOffset->setText("2000000");
    EXPECT_EQ(offsets.description(), "Inside: 10.00 - 1000000.00");
    EXPECT_EQ(offsets.m_leMaxOffset->text(), "1e+06");
}

TEST(PolygonActionWidgetGrid, DescriptionSaveAndEnabling)
{
    GridLayoutWidget grid;
    PolygonActionWidget_Grid polygon(grid, 5);
    EXPECT_EQ(polygon.m_row, 8);
    QSignalSpy changed(&polygon, SIGNAL(changed()));
    polygon.m_comboShot->setCurrentIndex(1);
    polygon.m_comboCdp->setCurrentIndex(2);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(polygon.description(), "Shot inside, CDP outside");
    auto record = std::make_shared<DataStore>();
    polygon.save(record);
    EXPECT_EQ(record->value_get("Polygon_ShotMethod", ""), "1");
    EXPECT_EQ(record->value_get("Polygon_StationMethod", ""), "0");
    EXPECT_EQ(record->value_get("Polygon_CdpMethod", ""), "2");
    polygon.setEnabled(false);
    EXPECT_FALSE(polygon.m_comboStation->isEnabled());
}
