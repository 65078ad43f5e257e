/*
 * Takes the two polygon requirement boxes from stored text to a selected index and back to stored
 * text, with a null record tried at both ends.
 */
#include "qt/Refraction/polygonpickerlimitwidget.h"

#include "data/Shared/datastore.h"
#include "qt/Shared/combostringlist.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Tarnwick;

TEST(PolygonPickerLimitWidget, ReadsClampedChoicesAndSavesIndices)
{
    struct Case {
        const char* shot;
        const char* station;
        int shotIndex;
        int stationIndex;
    };
    // An absent key selects index 0, and a number outside the three choices goes to the nearer
    // end: "7" gives 2 and "-3" gives 0.
    for (const Case& c : {Case{nullptr, nullptr, 0, 0}, Case{"2", "1", 2, 1}, Case{"7", "-3", 2, 0}}) {
        auto record = std::make_shared<DataStore>();
        if (c.shot) record->value_set("PickerShotPolygonRequirement", c.shot);
        if (c.station) record->value_set("PickerStationPolygonRequirement", c.station);
        PolygonPickerLimitWidget panel(record);
        EXPECT_EQ(panel.title(), "Polygon pick limitations");
        EXPECT_EQ(panel.m_comboShot->currentIndex(), c.shotIndex);
        EXPECT_EQ(panel.m_comboStation->currentIndex(), c.stationIndex);
    }

    PolygonPickerLimitWidget panel(nullptr);
    QSignalSpy changed(&panel, &PolygonPickerLimitWidget::changed);
    EXPECT_EQ(panel.m_comboShot->itemText(1), "Require inside polygon");
    // The new index differs from the current one, so exactly one signal is due; the untouched shot
    // box is then saved as 0.
    panel.m_comboStation->setCurrentIndex(2);
    EXPECT_EQ(changed.count(), 1);
    auto out = std::make_shared<DataStore>();
    panel.save(out);
    panel.save(nullptr);
    EXPECT_EQ(out->value_get("PickerShotPolygonRequirement", ""), "0");
    EXPECT_EQ(out->value_get("PickerStationPolygonRequirement", ""), "2");
}
