/*
 * Builds two temporary data roots full of small merge folders and checks which of them the merge
 * selection widget offers, in what order and with what defaults. makeMerge writes the folders, the
 * test points the application's path list at both roots, and the widget is then constructed, which
 * is when it reads them. The roots must be filled and the path list set before that construction.
 * The last part ticks rows and reads them back through rowText as one comma-joined line per row.
 */
#include "qt/Refraction/velmoraoxlarkmergeselectionwidget.h"

#include "data/Refraction/moveouttrenddata.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/combostringlist.h"
#include "tests/qt/Graphics/plot_testing.h"
#include "tests/tools/setup_saves.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// A merge folder with its description and, when `pairs` is not negative, a
// trend file of one location holding that many pairs.
void makeMerge(const std::string& root, const std::string& name, const std::map<std::string, std::string>& description,
               int pairs)
{
    const std::string folder = root + "/Merges/" + name;
    QDir().mkpath(QString::fromStdString(folder));
    auto d = std::make_shared<DataStore>();
    for (const auto& [k, v] : description) d->value_set(k, v);
    VELMORA_SETUP(
        VelmoraFileSystem::instance().dataStore_save(VelmoraAppData::root_path_of(folder + "/Description.file"), d));
    // A negative count leaves the folder without a MoveoutTrend file, while 0 still writes one
    // whose single location has no picks. The test needs both cases.
    if (pairs < 0) return;
    MoveoutTrendData trend;
    auto location = trend.add(100, 100, 1.0, false);
    // Counting from 1 keeps the first pick off the origin: 2 pairs give (1000, 300) and (2000,
    // 600).
    for (int i = 1; i <= pairs; ++i) location->pick_add(1000.0 * i, 300.0 * i, 1.0);
    auto buffer = std::make_shared<Buffer>(100);
    trend.serialize(buffer);
    VELMORA_SETUP(VelmoraFileSystem::instance().buffer_save_file(VelmoraAppData::root_path_of(folder + "/MoveoutTrend"),
                                                                 buffer, true));
}

QString rowText(VelmoraOxlarkMergeSelectionWidget& w, int row)
{
    return QStringList{w.m_pathLabel[row]->text(), w.m_mergeLabel[row]->text(), w.m_pick[row]->currentText(),
                       w.m_minOffset[row]->text(), w.m_maxOffset[row]->text(), w.m_weight[row]->text()}
        .join(",");
}

}  // namespace

TEST(VelmoraOxlarkMergeSelectionWidget, ListsMergesWithSeismicAndAUsableTrend)
{
    QTemporaryDir a, b;
    const std::string rootA = a.path().toStdString(), rootB = b.path().toStdString();
    // "Same" exists under both roots, so a row is only identified by path and name together.
    makeMerge(rootA, "Same", {{"TraceCount", "1234567"}, {"ShotCount", "950"}}, 2);
    makeMerge(rootA, "Empty", {{"TraceCount", "10"}}, 0);
    makeMerge(rootA, "Krv", {{"DatasetMethod", "DatasetMethod_KRV"}}, 2);
    makeMerge(rootA, "NoDesc", {}, 1);
    makeMerge(rootA, "NoTrend", {}, -1);
    makeMerge(rootB, "Same", {{"DatasetMethod", "DatasetMethod_Standard"}, {"TraceCount", "7"}}, 1);
    // A damaged trend skips its merge.
    makeMerge(rootB, "Broken", {}, 1);
    {
        // Truncating drops the valid trend makeMerge has just written, and the inner block closes
        // the file before the widget reads it.
        QFile f(QString::fromStdString(rootB + "/Merges/Broken/MoveoutTrend"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("not a trend");
    }
    VelmoraAppData& app = VelmoraAppData::instance();
    // The path list belongs to a process-wide instance, so it is put back right after
    // construction, before an ASSERT can leave the test early.
    const std::vector<std::string> saved = app.pathList_get();
    EXPECT_TRUE(app.pathList_set({rootA, rootB}));
    testing::internal::CaptureStdout();
    VelmoraOxlarkMergeSelectionWidget w;
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(app.pathList_set(saved));

    EXPECT_NE(printed.find("1 unreadable"), std::string::npos) << printed;
    // The process's own data root comes last, with the merges of other tests.
    QStringList rows;
    for (int r = 0; r < w.m_mergeLabel.size(); ++r) rows << w.m_pathLabel[r]->text() + "/" + w.m_mergeLabel[r]->text();
    const QString A = QString::fromStdString(rootA), B = QString::fromStdString(rootB);
    // Besides the comparison below, this guards the later direct use of row 2.
    ASSERT_GE(rows.size(), 3);
    EXPECT_EQ(rows.mid(0, 3), (QStringList{A + "/NoDesc", A + "/Same", B + "/Same"}));
    for (int r = 3; r < rows.size(); ++r) EXPECT_FALSE(rows[r].startsWith(A) || rows[r].startsWith(B));
    EXPECT_EQ(w.m_selected.size(), rows.size());
    EXPECT_EQ(w.m_pick.size(), rows.size());
    // Grid row 0 holds the header, so the next free row is one more than the number of merges.
    EXPECT_EQ(w.m_nextRow, rows.size() + 1);

    const int same = 1;
    EXPECT_EQ(w.m_traceCount[same]->text(), " 1,234,567");
    EXPECT_EQ(w.m_shotCount[same]->text(), "   950");
    // Row 0 is "NoDesc", whose description has no TraceCount: the count reads -9999.
    EXPECT_EQ(w.m_traceCount[0]->text(), " -9,999");
    EXPECT_FALSE(w.m_selected[same]->isChecked());
    EXPECT_EQ(w.m_pick[same]->count(), 9);
    EXPECT_EQ(w.m_pick[same]->itemText(8), "Pick_AmplitudeOnset");
    auto* header = qobject_cast<QLabel*>(w.m_grid->m_layout->itemAtPosition(0, 8)->widget());
    ASSERT_TRUE(header);
    EXPECT_EQ(header->text(), "   Velmora path ");

    // What the wizard reads: the ticked rows in order, each joined.
    w.m_selected[same]->setChecked(true);
    // Row 2 is "Same" of the second root. Its pick and weight are changed while row 1 keeps its
    // defaults, which shows that the rows are independent.
    w.m_selected[2]->setChecked(true);
    w.m_pick[2]->setCurrentIndex(4);
    w.m_weight[2]->setText("50");
    QStringList chosen;
    for (int r = 0; r < w.m_selected.size(); ++r)
        if (w.m_selected[r]->isChecked()) chosen << rowText(w, r);
    EXPECT_EQ(chosen, (QStringList{A + ",Same,Pick_User,0,20000,100", B + ",Same,Pick_NN,0,20000,50"}));
    grab(w, "merge_selection", 1000, 300);
}
