/*
 * Checks two groups of option rows that are placed into a grid from a given row on: an offset
 * range and the polygon actions. Their combo boxes decide what the description says and, for
 * offsets, whether the edits are enabled, and save writes the choices as text into a DataStore.
 * Ranges are not checked while typing but on OK, so the refusal test puts the rows into a
 * WidgetDialog and calls handleAccept.
 */
#include "qt/Shared/offsetpolygonrows.h"

#include "data/Job/tracetablemodification.h"
#include "data/Shared/datastore.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/widgetdialog.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>

using namespace Tarnwick;

TEST(OffsetRangeWidgetGrid, DefaultsDescriptionAndSave)
{
    GridLayoutWidget grid;
    // Starting at row 2, the method, minimum and maximum take three rows, so m_row ends at 5, the
    // next free one.
    OffsetRangeWidget_Grid offsets(grid, 2, TraceTableModification::declaredOptions());
    EXPECT_EQ(offsets.m_row, 5);
    EXPECT_EQ(offsets.description(), "Not used");
    EXPECT_FALSE(offsets.m_leMinOffset->isEnabled());
    auto record = std::make_shared<DataStore>();
    offsets.save(record);
    EXPECT_EQ(record->value_get("Offset_Method", ""), "0");
    EXPECT_EQ(record->value_get("MinOffset", ""), "0");
    EXPECT_EQ(record->value_get("MaxOffset", ""), "20000");
    // A null record must be tolerated.
    offsets.save(nullptr);

    QSignalSpy changed(&offsets, SIGNAL(changed()));
    offsets.m_comboMethod->setCurrentIndex(2);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(offsets.m_leMaxOffset->isEnabled());
    offsets.m_leMinOffset->setText("10");
    offsets.m_leMaxOffset->setText("1500");
    // The description rounds to two decimals, while save writes the plain text, as with "0" and
    // "20000" above.
    EXPECT_EQ(offsets.description(), "Outside: 10.00 - 1500.00");
    offsets.m_comboMethod->setCurrentIndex(1);
    // This is above the 100,000 the job takes, yet the description shows it, since the limit is
    // applied on OK.
    offsets.m_leMaxOffset->setText("1000000");
    EXPECT_EQ(offsets.description(), "Inside: 10.00 - 1000000.00");
}

// The offsets are saved as typed for a job to read: while a method uses
// them, the dialog's OK refuses one the trace table job does not take (0 to
// 100,000, as its trace iterator reads them, the maximum at or above the
// minimum) under its label and keeps the dialog and the text; unused, they
// are not asked.
TEST(OffsetRangeWidgetGrid, OffsetsInUseAreRefusedOnTheirField)
{
    // `edit` is a pointer to member, so a case can name a field before the widget holding it is
    // built in the loop.
    struct Case {
        int method;
        QLineEdit* OffsetRangeWidget_Grid::*edit;
        const char* text;
        const char* field;  // null: accepted
    };
    // A case types into one field and leaves the other at its default, 0 or 20000. A minimum of
    // 30000 is therefore within 0 to 100,000 but above the maximum of 20000, and the message goes
    // to the maximum. With method 0 the same text passes.
    for (const Case& c : {Case{1, &OffsetRangeWidget_Grid::m_leMinOffset, "abc", "Minimum offset"},
                          Case{2, &OffsetRangeWidget_Grid::m_leMaxOffset, "100001", "Maximum offset"},
                          Case{1, &OffsetRangeWidget_Grid::m_leMinOffset, "-1", "Minimum offset"},
                          Case{2, &OffsetRangeWidget_Grid::m_leMaxOffset, "", "Maximum offset"},
                          Case{0, &OffsetRangeWidget_Grid::m_leMaxOffset, "abc", nullptr},
                          Case{1, &OffsetRangeWidget_Grid::m_leMaxOffset, "1500.5", nullptr},
                          // A minimum above the maximum keeps no trace: the
                          // maximum is refused below it.
                          Case{1, &OffsetRangeWidget_Grid::m_leMinOffset, "30000", "Maximum offset"},
                          Case{0, &OffsetRangeWidget_Grid::m_leMinOffset, "30000", nullptr}}) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.method));
        auto* grid = new GridLayoutWidget;
        OffsetRangeWidget_Grid offsets(*grid, 0, TraceTableModification::declaredOptions());
        WidgetDialog dialog(nullptr, "Kill picks", grid);
        offsets.m_comboMethod->setCurrentIndex(c.method);
        (offsets.*c.edit)->setText(c.text);
        Tarnwick::Test::ScriptedAskScope scope;
        testing::internal::CaptureStdout();
        dialog.handleAccept();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(dialog.m_accepted, c.field == nullptr);
        // The typed text must survive both outcomes, so that a refused entry can be corrected
        // instead of typed again.
        EXPECT_EQ((offsets.*c.edit)->text(), c.text);
        if (!c.field) {
            EXPECT_TRUE(scope.ask->said.empty());
            continue;
        }
        ASSERT_EQ(scope.ask->said.size(), 1u);
        EXPECT_EQ(scope.ask->said[0].title, c.field);
    }
}

TEST(PolygonActionWidgetGrid, DescriptionSaveAndEnabling)
{
    GridLayoutWidget grid;
    PolygonActionWidget_Grid polygon(grid, 5);
    EXPECT_EQ(polygon.m_row, 8);
    QSignalSpy changed(&polygon, SIGNAL(changed()));
    // Two of the three combo boxes change, giving two signals. Station stays at index 0: the
    // description leaves it out, but save still writes it as "0".
    polygon.m_comboShot->setCurrentIndex(1);
    polygon.m_comboCdp->setCurrentIndex(2);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(polygon.description(), "Shot inside, CDP outside");
    auto record = std::make_shared<DataStore>();
    polygon.save(record);
    EXPECT_EQ(record->value_get("Polygon_ShotMethod", ""), "1");
    EXPECT_EQ(record->value_get("Polygon_StationMethod", ""), "0");
    EXPECT_EQ(record->value_get("Polygon_CdpMethod", ""), "2");
    // Disabling the group must reach its combo boxes, which sit in the shared grid.
    polygon.setEnabled(false);
    EXPECT_FALSE(polygon.m_comboStation->isEnabled());
}
