/*
 * Feeds small CSV files to the grid import through scripted file dialogs and checks the grid, the
 * figures shown and the signal after a success, a cancel and a failure. The three steps share one
 * widget and build on each other: the cancel must find the good grid in place, and the failure
 * must have something to clear. The angle computation and the defaults of the sparse gather
 * options are checked on their own.
 */
#include "qt/Shared/processinggridimportwidget.h"

#include "data/Shared/grid3d.h"
#include "data/Shared/table.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/simpletable.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Tarnwick;

namespace {

QString writeFile(const QTemporaryDir& dir, const char* name, const char* text)
{
    const QString path = dir.path() + "/" + name;
    QFile f(path);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns a
    // path. The file is closed when f goes out of scope, so the text is on disk before the caller
    // uses the path.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return path;
}

// The value without its colour markup.
QString plain(ColorLabel* label)
{
    QString t = label->text();
    t.remove(QRegularExpression("<[^>]*>"));
    return t;
}

}  // namespace

TEST(ProcessingGridImportWidget, ImportShowsFiguresAndAFailureClearsTheGrid)
{
    QTemporaryDir dir;
    // Inlines step 25 due north, crosslines 12.5 due east.
    const QString good = writeFile(dir, "grid.csv", "1,1,1000,5000\n1,11,1125,5000\n11,1,1000,5250\n11,11,1125,5250\n");
    const QString bad = writeFile(dir, "bad.csv", "1,1,1000,5000\nno numbers here\n");

    ProcessingGridImportWidget w("Processing grid");
    EXPECT_EQ(w.title(), "Processing grid");
    EXPECT_TRUE(w.m_leFile->isReadOnly());
    EXPECT_TRUE(w.m_status->text().contains("red"));
    QSignalSpy changed(&w, SIGNAL(valueChanged()));
    Tarnwick::Test::ScriptedDialogsScope scope;

    scope.dialogs->answers = {{good}};
    // Keeps what the import prints out of the test log. Each capture must be ended before the next
    // starts, as gtest allows one at a time.
    testing::internal::CaptureStdout();
    w.handleClicked();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(scope.dialogs->calls.at(0).caption, "Select grid file");
    ASSERT_NE(w.m_grid, nullptr);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(plain(w.m_status), "Grid imported OK, check max QC error");
    // From row 1,1 to row 11,1 the northing rises by 250 over 10 inlines and the easting stays: a
    // step of (0, 25), so 90 degrees and a bin of 25. The crossline bin is 125 / 10 = 12.5.
    EXPECT_EQ(plain(w.m_inlineAngle), "90");
    EXPECT_EQ(plain(w.m_inlineBin), "25");
    EXPECT_EQ(plain(w.m_crosslineBin), "12.5");
    EXPECT_NEAR(plain(w.m_cornerError).toDouble(), 0.0, 1e-6);
    // Needed beside the check above: an empty text converts to 0 and would pass as a perfect fit.
    EXPECT_FALSE(plain(w.m_cornerError).isEmpty());
    EXPECT_EQ(w.m_tableWidget->rowCount(), 4);
    EXPECT_EQ(w.m_leFile->text(), good);

    // A cancelled dialog keeps everything.
    scope.dialogs->answers = {{}};
    w.handleClicked();
    EXPECT_NE(w.m_grid, nullptr);
    EXPECT_EQ(w.m_leFile->text(), good);
    EXPECT_EQ(plain(w.m_inlineAngle), "90");

    // A failed import replaces the grid with none and empties the figures.
    scope.dialogs->answers = {{bad}};
    testing::internal::CaptureStdout();
    w.handleClicked();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(w.m_grid, nullptr);
    EXPECT_EQ(w.m_leFile->text(), bad);
    EXPECT_EQ(plain(w.m_status), "Grid not valid");
    EXPECT_TRUE(w.m_status->text().contains("red"));
    for (ColorLabel* label : {w.m_cornerError, w.m_inlineAngle, w.m_inlineBin, w.m_crosslineBin})
        EXPECT_TRUE(label->text().isEmpty());
    EXPECT_EQ(w.m_tableWidget->rowCount(), 0);
    // Still the one signal of the good import: a failure drops the grid without valueChanged, so
    // listeners are not told that it is gone.
    EXPECT_EQ(changed.count(), 1);
}

TEST(ProcessingGridImportWidget, InlineAngleFollowsTheInlineStep)
{
    struct Case {
        double a, c, degrees;
    };
    // The cases need the signs of both steps: a plain quotient c / a would give 0 for {-1, 0} and
    // divide by zero for {0, 1}.
    for (const Case& k : {Case{1, 0, 0}, Case{0, 1, 90}, Case{-1, 0, 180}, Case{1, -1, -45}}) {
        Grid3D g;
        g.m_dXdIL = k.a;
        g.m_dYdIL = k.c;
        EXPECT_NEAR(ProcessingGridImportWidget::inlineAngle(g), k.degrees, 1e-4) << k.a << "," << k.c;
    }
}

TEST(SparseGatherWidget, HoldsTheDefaults)
{
    SparseGatherWidget w;
    EXPECT_EQ(w.title(), "Sparse CMP gather options");
    EXPECT_EQ(w.m_chkGenerate->text(), "Generate CMP gathers");
    EXPECT_FALSE(w.m_chkGenerate->isChecked());
    QStringList texts;
    for (QLineEdit* e : {w.m_leMinOffset, w.m_leMaxOffset, w.m_leBinSpacing, w.m_leBinRadius, w.m_leBucketSize,
                         w.m_leBucketFold, w.m_leTraceLength, w.m_leSampleInterval, w.m_leFirstSample})
        texts << e->text();
    // The texts are compared as one list, so the order of the edits in the loop must match the
    // order of these values.
    EXPECT_EQ(texts, (QStringList{"0", "25000", "5000", "200", "50", "20", "1000", "4", "0"}));
}
