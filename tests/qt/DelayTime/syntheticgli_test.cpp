/*
 * Checks the synthetic GLI files of travel times against known answers, from the numbers in the
 * text to the way the file is saved. A small merge is built, "synthetic.gli" is written into its
 * folder by synGLI_write or by the panel's menu entry, and the text is read back. One test also
 * sends the file through GliImportJob, so writer and reader must agree on IDs and times. The
 * others cover refused dialog fields, a link leading out of the data root, and number formatting
 * under a decimal-comma locale, which needs a child process.
 */
#include "qt/DelayTime/delaytimeanalysiswidgets.h"

#include "data/Gather/gather.h"
#include "data/Job/Import/gliimportjob.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/data/Job/Stack/sortjob_testing.h"
#include "tests/qt/DelayTime/delaytime_window_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/foldersnapshot.h"
#include "tests/tools/merge_flags_testing.h"
#include "tests/tools/setup_saves.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <clocale>
#include <cstdio>

#include <gtest/gtest.h>

#include <map>
#include <utility>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Gives an empty string when the file cannot be opened, so a file never written looks like an
// empty one. An expectation that some text is absent would then pass, which is why both callers
// also look for text that must be present.
QString fileText(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? QString(f.readAll()) : QString();
}

// The column has to be added first, because the index column_add returns is what putDouble needs
// for each row. A table without rows gets the column and no values.
void setColumn(Table& t, const std::string& name, double value)
{
    const int32_t c = t.column_add(name, ColumnType::Double);
    for (int64_t r = 0; r < t.row_count(); ++r) t.putDouble(static_cast<uint64_t>(r), c, value);
}

}  // namespace

// A shot-ordered survey of three shots over twelve stations 100 apart, all
// at elevation 0, 300 above the refractor; the middle shot is killed.
TEST(SyntheticGLI, FlatRefractorTimesForEveryLiveShotReadBackByTheGliReader)
{
    const std::string root = VelmoraAppData::instance().velmoraPath().text();
    SyntheticLine line;
    // Stations lie at eastings 1000 to 2100. With a shot every 4 stations of 100, the shots stand
    // at 1200, 1600 and 2000.
    line.stations = 12;
    line.shots = 3;
    line.shotStep = 4;
    line.spacing = 100.0;
    line.samples = 10;
    ASSERT_TRUE(buildMerge(root, "SynGli", {line}));
    // GoogleTest allows one stdout capture at a time, so each capture is ended before the next
    // begins. The text is dropped here.
    testing::internal::CaptureStdout();
    auto merge = std::make_shared<Program_Merge>("SynGli", VelmoraAppData::data_root(root), false, -9999);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(merge->gather_order(), "Shot");
    for (const char* column : {"Elevation", "Northing"})
        VELMORA_SETUP(merge->column_derive(column, [](Table& t, const std::string& name) { setColumn(t, name, 0.0); }));
    const Table& shots = *merge->order_table();
    ASSERT_EQ(shots.row_count(), 3);
    ASSERT_TRUE(Tarnwick::Test::flagsSet(*merge, merge->order_table(), Hdr::Killed,
                   [](int64_t r) { return r == 1 ? std::optional<int32_t>(1) : std::nullopt; }));
    const int32_t cID = shots.column_index("ShotID", -1);
    const int32_t live0 = shots.getInt32(0, cID), killed = shots.getInt32(1, cID), live2 = shots.getInt32(2, cID);

    DelayTimeAnalysisWidgets::SynGLIOptions options;
    options.v0 = 3000;
    options.v1 = 7000;
    options.z1 = -300;
    // Without anisotropy the refractor velocity is the same in all directions, so the expected
    // times depend on v0, v1 and z1 alone.
    options.anisotropy = 0;
    const RootPath path = merge->m_mergeFolder.child("synthetic.gli");
    testing::internal::CaptureStdout();
    ASSERT_TRUE(DelayTimeAnalysisWidgets::synGLI_write(merge, path, options));
    testing::internal::GetCapturedStdout();
    const QString text = fileText(path.text());
    EXPECT_TRUE(text.startsWith(QString("shot %1 1200 0 0 0 0\n").arg(live0))) << text.left(80).toStdString();
    // The space after the ID keeps a killed shot 2, for example, from matching the line of a shot
    // 20.
    EXPECT_FALSE(text.contains(QString("shot %1 ").arg(killed)));
    // The last shot (easting 2000) to the first station (1000): offset 1000.
    const int block = text.indexOf(QString("shot %1 2000 0 0 0 0\n").arg(live2));
    // indexOf gives -1 when the shot line is absent, and mid(-1) would then return the whole text,
    // so that the first shot's traces would be examined instead.
    ASSERT_GE(block, 0);
    const QStringList lines = text.mid(block).split('\n');
    bool found = false;
    // Starting below zero lets the first trace, at offset 0, pass. Equal offsets are allowed
    // because stations on both sides of the shot can be equally far away, such as 1900 and 2100.
    double lastOffset = -1;
    for (const QString& l : lines.mid(1)) {
        if (!l.startsWith("trace ")) continue;
        const QStringList f = l.split(' ');
        const double offset = std::fabs(f[2].toDouble() - 2000.0);
        EXPECT_GE(offset, lastOffset) << "ascending offsets";
        lastOffset = offset;
        if (f[2] == "1000") {
            // The refracted wave takes 1000 / 7000 s along the refractor plus 2 * 300 * cos(i) /
            // 3000 s for the two legs, with sin(i) = 3000 / 7000 and so cos(i) = 0.9035. That is
            // 142.857 + 180.702 = 323.559 ms, ahead of the direct wave's 333.333 ms.
            EXPECT_TRUE(l.endsWith(" 323.559 ")) << l.toStdString();
            found = true;
        }
    }
    EXPECT_TRUE(found);
    // The trace at the shot comes first, with (nearly) no time: the direct
    // wave over the offset the gather gives it.
    EXPECT_TRUE(lines[1].startsWith("trace ") && lines[1].split(' ')[2] == "2000") << lines[1].toStdString();
    // Split at spaces, a trace line gives the word "trace", the station ID, three coordinates and
    // the time, so the time is field 5.
    EXPECT_LT(lines[1].split(' ')[5].toDouble(), 0.01);

    // Read back by the GLI reader with the same IDs and times.
    GliImportJob::Counts counts;
    int64_t badLine = 0;
    // Keyed by shot and station ID together, since the same station records both live shots.
    std::map<std::pair<int64_t, int64_t>, double> read;
    const auto result = GliImportJob::read_file(
        path.text(), 0, counts,
        [&](const std::shared_ptr<Gather>& g) {
            const int32_t s = g->headerIndex("Shot", "ShotID"), r = g->headerIndex("Station", "StationID");
            const int32_t p = g->headerIndex("Trace", "Pick_User");
            for (int32_t i = 0; i < g->traceCount(); ++i) {
                auto t = g->getTrace(i, false);
                read[{t->getHeaderInt64(s), t->getHeaderInt64(r)}] = t->getHeader(p);
            }
        },
        [](int64_t) {}, badLine);
    ASSERT_EQ(result, GliImportJob::ReadResult::Ok);
    // The killed shot is left out, which leaves 2 shots of 12 traces each.
    EXPECT_EQ(counts.shots, 2);
    EXPECT_EQ(counts.traces, 24);
    int checked = 0;
    // Each piece begins with the shot's ID because the split removes the word in front of it.
    // Skipping empty parts drops the piece before the first shot, which would have no rows[0].
    for (const QString& block2 : text.split("shot ", Qt::SkipEmptyParts)) {
        const QStringList rows = block2.split('\n', Qt::SkipEmptyParts);
        const int64_t shot = rows[0].split(' ')[0].toLongLong();
        for (const QString& l : rows.mid(1)) {
            const QStringList f = l.split(' ');
            const auto it = read.find({shot, f[1].toLongLong()});
            ASSERT_NE(it, read.end()) << l.toStdString();
            EXPECT_NEAR(it->second, f[5].toDouble(), 1e-3);
            ++checked;
        }
    }
    // Without this count an empty text would pass, as the loops above would compare nothing.
    EXPECT_EQ(checked, 24);
}

TEST(SyntheticGLI, DialogDefaultsCancelAndUnreadableFields)
{
    auto merge = squareMerge("SynGliDialog");
    auto model = squareModel(*merge, "M", 1);
    testing::internal::CaptureStdout();
    DelayTimeAnalysisWidgets panel(merge, model);
    testing::internal::GetCapturedStdout();
    const std::string path = merge->m_mergeFolder.text() + "/synthetic.gli";
    // A file left by an earlier run would make the expectation after the cancelled dialog fail.
    QFile::remove(QString::fromStdString(path));
    std::map<std::string, std::string> shown;
    ModalAnswers answers;
    // The answers are used in order, one per dialog: the first menu call is cancelled, the second
    // runs the callback and then presses OK.
    answers.cancel();
    answers.ok([&](QWidget* d) {
        for (const char* label : {"Weathering velocity", "Refractor #1 velocity", "Refractor #1 elevation",
                                  "Refractor #1 fast direction", "Refractor #1 anisotropy percent"}) {
            auto* e = labeledControl<QLineEdit>(d, label);
            shown[label] = e ? e->text().toStdString() : "<none>";
        }
        // Fields that do not read, or lie out of range, are refused on OK.
        for (const auto& [label, text] : {std::pair{"Refractor #1 elevation", "high"},
                                          std::pair{"Refractor #1 velocity", "99999"}}) {
            setLabeledText(d, label, text);
            qobject_cast<WidgetDialog*>(d)->handleAccept();
            EXPECT_TRUE(d->isVisible()) << label;
            // The good text goes back before the next field is tried; otherwise the second refusal
            // could again be about the first field, and the final OK would fail.
            setLabeledText(d, label, QString::fromStdString(shown[label]));
        }
    });
    panel.menu_Analysis_SynGLI();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
    Tarnwick::Test::ScriptedAskScope scope;
    testing::internal::CaptureStdout();
    panel.menu_Analysis_SynGLI();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(answers.m_seen.size(), 2u);
    EXPECT_EQ(answers.m_seen[1].title, "Synthetic GLI file");
    // One message for each refused field, in the order they were tried.
    ASSERT_EQ(scope.ask->said.size(), 2u);
    EXPECT_EQ(scope.ask->said[0].title, "Refractor #1 elevation");
    EXPECT_EQ(scope.ask->said[1].title, "Refractor #1 velocity");
    const std::map<std::string, std::string> initial = {{"Weathering velocity", "3000"},
                                                        {"Refractor #1 velocity", "7000"},
                                                        {"Refractor #1 elevation", "-300"},
                                                        {"Refractor #1 fast direction", "45"},
                                                        {"Refractor #1 anisotropy percent", "2"}};
    EXPECT_EQ(shown, initial);
    // Shot lines for every live shot, even without gathers.
    const QString text = fileText(path);
    EXPECT_EQ(text.count("shot "), 4) << text.toStdString();
    EXPECT_FALSE(text.contains("trace "));
}

// The merge's "synthetic.gli" a link to a file outside the data root: the
// file there keeps its bytes, nothing else is made there, and the user is
// told the file was not saved.
TEST(SyntheticGLI, ALinkAtTheFileLeadingOutOfTheRootIsNotWrittenThrough)
{
    auto merge = squareMerge("SynGliLink");
    auto model = squareModel(*merge, "M", 1);
    testing::internal::CaptureStdout();
    DelayTimeAnalysisWidgets panel(merge, model);
    testing::internal::GetCapturedStdout();
    QTemporaryDir outside(QString::fromStdString(Tarnwick::Test::systemTempPath()) + "/velmora_outside_XXXXXX");
    const QString theirs = outside.path() + "/theirs.gli";
    {
        QFile f(theirs);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the user's file");
    }
    const QString path = QString::fromStdString(merge->m_mergeFolder.text()) + "/synthetic.gli";
    // QFile::link does not replace an existing file, so the name must be free first.
    QFile::remove(path);
    ASSERT_TRUE(QFile::link(theirs, path));
    const auto before = folderBytes(outside.path().toStdString());
    // The data root known as the program knows its roots.
    struct Roots {
        // The destructor empties the roots again however the test ends, so that tests run later in
        // this process do not inherit them.
        Roots() { VelmoraFileSystem::instance().data_roots_set({VelmoraAppData::instance().velmoraPath().text()}); }
        ~Roots() { VelmoraFileSystem::instance().data_roots_set({}); }
    } roots;
    ModalAnswers answers;
    answers.ok();
    Tarnwick::Test::ScriptedAskScope scope;
    testing::internal::CaptureStdout();
    panel.menu_Analysis_SynGLI();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(folderBytes(outside.path().toStdString()), before);
    EXPECT_FALSE(scope.ask->said.empty()) << "the failed save is told";
}

// The file's numbers under a decimal-comma locale (a German locale built for
// the child with localedef).
TEST(SyntheticGLI, NumbersStayInTheCLocale)
{
    Tarnwick::Test::expectPassesUnderGermanLocale("SyntheticGLIChild.NumbersStayInTheCLocale");
}

TEST(SyntheticGLIChild, NumbersStayInTheCLocale)
{
    // Run directly, this test would see the locale of the surrounding process, so it does its work
    // only when started as the child.
    if (!isChild()) GTEST_SKIP() << "run by another test";
    // If the comma locale were not in force, the text would come out right without proving
    // anything.
    ASSERT_TRUE(Tarnwick::Test::germanNumbersInForce());
    auto g = std::make_shared<Gather>();
    const int32_t id = g->headerIndexAdd("Station", "StationID", 6);
    const int32_t x = g->headerIndexAdd("Station", "Easting", 6);
    const int32_t offset = g->headerIndexAdd("Trace", "Offset", 6);
    auto t = g->newTrace();
    t->setHeader(id, 7);
    t->setHeader(x, 12.5);
    // The eastings 1000.25 and 12.5 are only 987.75 apart, which would give about 321.8 ms. The
    // expected 323.559 ms belongs to the 1000 set here, so the time follows the Offset header.
    t->setHeader(offset, 1000);
    std::string text;
    DelayTimeAnalysisWidgets::SynGLIOptions o;
    o.v0 = 3000;
    o.anisotropy = 0;
    // Both ends at elevation 0 (no headers), 300 above the refractor.
    DelayTimeAnalysisWidgets::synGLI_append(text, 5, 1000.25, 0, 0, g, "Station", o, nullptr);
    EXPECT_EQ(text, "shot 5 1000.25 0 0 0 0\ntrace 7 12.5 0 0 323.559 \n");
}
