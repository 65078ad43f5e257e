/*
 * Runs the test import on generated SEG-Y files and checks its counts, its verdicts on order and
 * coordinates, and its tables. OpenSegy supplies the file and its header map, scan() reads the
 * traces, and the results are read from the widget's labels, tables and views. The scan keeps
 * file-order and sorted tables side by side, and the check boxes choose which one a view shows. A
 * scan refused for its map must also clear the results of the scan before it.
 */
#include "qt/Segy/segytestimportwidget.h"

#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/simpletable.h"

#include "tests/qt/Graphics/plot_testing.h"
#include "tests/qt/Segy/segywidget_tabs_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"

#include <QCheckBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <cstring>

using namespace Tarnwick;
namespace T = Tarnwick::Test;
using Tarnwick::Test::prestackTrace;
using Tarnwick::Test::SegyWords;

namespace {

// Shots are numbered from 1 and come in unbroken runs, while the stations start again at 1 within
// each shot. The result holds count x perShot traces.
std::vector<SegyWords> shots(int count, int perShot)
{
    std::vector<SegyWords> v;
    for (int s = 0; s < count; ++s)
        for (int r = 0; r < perShot; ++r) v.push_back(prestackTrace(1 + s, 1 + r));
    return v;
}

int32_t floatWord(float f)
{
    // The bits are copied, not the value: 1.0f becomes 0x3F800000, which a reader of IEEE floats
    // turns back into 1.0. A cast would store the integer 1 instead.
    int32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

}  // namespace

// Shots come in runs: "Yes"; stations come back: red, one conflict per return;
// counts grouped; both tables in file order until their box is ticked.
TEST(SegyTestImport, SortedShotsAndReturningStations)
{
    T::OpenSegy file(shots(3, 8), 2);
    SegyTestImportWidget w(file.segy, file.dictionary);
    w.scan();
    EXPECT_EQ(w.m_shotCount->text(), "<font color=black>3</font>");
    EXPECT_EQ(w.m_stationCount->text(), "<font color=black>8</font>");
    EXPECT_EQ(w.m_traceCount->text(), "<font color=black>24</font>");
    EXPECT_EQ(w.m_shotSorted->text(), "<font color=blue>Yes</font>");
    // All 8 stations come back in shot 2 and again in shot 3: 8 x 2 = 16 conflicts.
    EXPECT_EQ(w.m_stationSorted->text(), "<font color=red>No -   16 order conflicts found</font>");
    EXPECT_EQ(w.m_shotConsistent->text(), "<font color=blue>Yes</font>");
    EXPECT_EQ(w.m_stationConsistent->text(), "<font color=blue>Yes</font>");
    ASSERT_EQ(w.m_shotView->rowCount(), 3);
    EXPECT_EQ(w.m_shotTable->getInt64(0, w.m_shotTable->column_index("ShotID", -1)), 1000);
    EXPECT_EQ(T::bases<PR_Table>(w.m_plot).size(), 2u);

    // Stations listed 8, 7, ... 1 in the file sort only under their box.
    std::vector<SegyWords> reversed;
    for (int r = 8; r >= 1; --r) reversed.push_back(prestackTrace(1, r));
    T::OpenSegy second(reversed, 2);
    SegyTestImportWidget v(second.segy, second.dictionary);
    // The box is ticked before the scan, so the new tables must reach the view already in the
    // chosen order.
    v.m_stationSortCheck->setChecked(true);
    v.scan();
    const int point = v.m_stationTable->column_index(Hdr::PointNumber, -1);
    EXPECT_EQ(v.m_stationTable->getInt64(0, point), 8);
    EXPECT_EQ(v.m_stationTableSorted->getInt64(0, point), 1);
    EXPECT_EQ(v.m_stationView->m_table, v.m_stationTableSorted);
    EXPECT_EQ(v.m_shotView->m_table, v.m_shotTable);
    // Clearing the box after the scan swaps the view's table at once, without another scan.
    v.m_stationSortCheck->click();
    EXPECT_EQ(v.m_stationView->m_table, v.m_stationTable);
    T::grab(w, "segy_test_import");
}

// Blocks of min(N, 10000): 15000 reads two blocks (20,000 traces of a larger
// file), 5 is read as 100; the 12,345 traces of a smaller file are grouped.
TEST(SegyTestImport, BlocksAndGroupedCounts)
{
    // 250 x 100 = 25,000 traces, more than any case below reads, so the limit and not the end of
    // the file sets the count.
    T::OpenSegy file(shots(250, 100), 1);
    SegyTestImportWidget w(file.segy, file.dictionary);
    struct Case {
        QString typed;
        QString shown;
        QString traces;
    };
    // 15000 gives blocks of 10,000 and needs two of them, hence 20,000 traces; 5000 is one block
    // of its own size.
    for (const Case& c : {Case{"15000", "15000", "20,000"}, Case{"5000", "5000", "5,000"}, Case{"5", "100", "100"}}) {
        w.m_maxTracesEdit->setText(c.typed);
        w.scan();
        EXPECT_EQ(w.m_maxTracesEdit->text(), c.shown);
        EXPECT_EQ(w.m_traceCount->text(), "<font color=black>" + c.traces + "</font>") << c.typed.toStdString();
    }
    std::vector<SegyWords> traces = shots(123, 100);
    // The 123 shots give 12,300 traces; resize() appends 45 copies of one more trace to reach
    // 12,345, a count that is no multiple of a round block size.
    traces.resize(12345, prestackTrace(200, 1));
    T::OpenSegy other(traces, 1);
    SegyTestImportWidget v(other.segy, other.dictionary);
    v.scan();
    EXPECT_EQ(v.m_traceCount->text(), "<font color=black>12,345</font>");
}

// Eastings 2.9 apart are one position; 3.1 apart count an error per trace.
TEST(SegyTestImport, CoordinateConsistency)
{
    using namespace SegyType;
    auto map = T::prestackDictionary();
    // The shot easting is mapped again as an IEEE float at the same word, because the test needs
    // fractions such as 102.9.
    map->removeEntry(map->indexOf(Hdr::Shot, Hdr::Easting));
    map->addEntry(Hdr::Shot, Hdr::Easting, T::PrestackWord::ShotEasting, FloatIEEE, Float64, 0, 0);
    std::vector<SegyWords> traces;
    for (auto [shot, easting] : {std::pair{1, 100.0f}, {1, 102.9f}, {2, 500.0f}, {2, 503.1f}, {2, 496.8f}}) {
        // Each trace gets a station of its own, so no station has two positions to compare and the
        // station verdict must stay "Yes".
        SegyWords t = prestackTrace(shot, int32_t(traces.size()) + 1);
        t[T::PrestackWord::ShotEasting] = floatWord(easting);
        traces.push_back(t);
    }
    T::OpenSegy file(traces, 1, map);
    SegyTestImportWidget w(file.segy, file.dictionary);
    w.scan();
    // Shot 1 differs by 2.9 and passes. In shot 2, 503.1 and 496.8 lie 3.1 and 3.2 from the first
    // position, 500, which makes two errors.
    EXPECT_EQ(w.m_shotConsistent->text(), "<font color=red>No, 2 errors found</font>");
    EXPECT_EQ(w.m_stationConsistent->text(), "<font color=blue>Yes</font>");
}

// A map without the station point number is refused and leaves all cleared.
TEST(SegyTestImport, MapWithoutPrestackEntries)
{
    T::OpenSegy file(shots(2, 8), 2);
    SegyTestImportWidget w(file.segy, file.dictionary);
    w.scan();
    // The first scan must have produced tables, or finding them gone later would prove nothing.
    // The map is then overwritten in place, so the widget meets the new content through the object
    // it was given.
    ASSERT_TRUE(w.m_shotTable);
    *file.dictionary = *T::prestackDictionary(true, false);
    T::ScriptedAskScope scope;
    w.scan();
    EXPECT_EQ(scope.ask->boxes(),
              std::vector<std::string>{"Cannot scan / Map does not have required prestack entries\n"
                                       "Missing entries: Station PointNumber"});
    // Labels, tables, views and plot are checked separately, since stale results in any of them
    // would look like the outcome of the refused scan.
    EXPECT_FALSE(w.m_shotTable || w.m_stationTableSorted);
    EXPECT_EQ(w.m_shotCount->text(), "");
    EXPECT_EQ(w.m_shotView->rowCount(), 0);
    EXPECT_TRUE(T::bases<PR_Table>(w.m_plot).empty());
}
