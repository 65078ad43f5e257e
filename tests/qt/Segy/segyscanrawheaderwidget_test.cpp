/*
 * Scans a small generated SEG-Y file with the raw header widget and checks the trace count it
 * settles on and the tables it fills. Each scan() reads the count from the edit, writes back the
 * one it used and fills the tables anew, so one widget serves all cases.
 */
#include "qt/Segy/segyscanrawheaderwidget.h"

#include "qt/Shared/simpletable.h"

#include "tests/qt/Graphics/plot_testing.h"
#include "tests/qt/Segy/segywidget_tabs_testing.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace Tarnwick;
namespace T = Tarnwick::Test;

// The trace count read and written back; the five tables filled from the
// file's headers, the 32-bit table naming the extremes and their traces.
TEST(SegyScanRawHeader, ScanFillsTheFiveTables)
{
    std::vector<T::SegyWords> traces;
    // Trace i holds 10 + i at byte offset 16, that is bytes 17-20, so the values run from 10 to
    // 159.
    for (int i = 0; i < 150; ++i) traces.push_back({{16, 10 + i}});
    T::OpenSegy file(traces, 2);
    SegyScanRawHeaderWidget w(file.segy, file.dictionary);
    std::vector<QString> titles;
    for (QLabel* l : w.findChildren<QLabel*>()) titles.push_back(l->text());
    for (const char* t : {"8 bit integer", "16 bit integer", "32 bit integer", "32 bit float, IBM format",
                          "32 bit float, IEEE format"})
        EXPECT_NE(std::find(titles.begin(), titles.end(), QString("<font color=red>%1</font>").arg(t)), titles.end())
            << t;
    EXPECT_EQ(w.m_traceCountEdit->text(), "100000");

    struct Case {
        QString typed;
        QString shown;
        QString maximum;  // of bytes 17-20
    };
    // A count of 5 is raised to 100, so the last trace read holds 10 + 99 = 109. Text that is no
    // number becomes 100000, more than the 150 traces there are, so the maximum is 159.
    for (const Case& c : {Case{"5", "100", "109"}, Case{"abc", "100000", "159"}, Case{"100000", "100000", "159"}}) {
        w.m_traceCountEdit->setText(c.typed);
        w.scan();
        EXPECT_EQ(w.m_traceCountEdit->text(), c.shown);
        SimpleTableWidget* int32 = w.m_tables[2];
        // Row k describes the word starting at byte k + 1, so row 16 is bytes 17-20. The row must
        // exist before item() is used on it.
        ASSERT_GT(int32->rowCount(), 16);
        // Columns are looked up by their heading, which keeps the checks independent of column
        // order.
        std::map<QString, int> col;
        for (int k = 0; k < int32->columnCount(); ++k) col[int32->horizontalHeaderItem(k)->text()] = k;
        ASSERT_TRUE(col.count("Bytes") && col.count("Minimum") && col.count("Maximum") && col.count("Max Index"));
        EXPECT_EQ(int32->item(16, col["Bytes"])->text(), "17-20");
        EXPECT_EQ(int32->item(16, col["Minimum"])->text(), "10");
        EXPECT_EQ(int32->item(16, col["Maximum"])->text(), c.maximum) << c.typed.toStdString();
        for (int k = 0; k < 5; ++k) EXPECT_GT(w.m_tables[k]->rowCount(), 200) << k;
    }
    T::grab(w, "segy_scan_raw_header");
}
