// End to end: the 3-D generator dialog driven offscreen starts the real
// program's "SyntheticExport" job on a flat 2 km survey; its exchange files
// hold the first-arrival picks of the dialog's layers: from 500 to 2000 m
// the head wave of refractor 1 (1400 m under a 1500 m surface, V0 1000,
// V1 1800) arrives at d / 1.8 + 166.296 ms. The 2-D dialog with no folder
// starts a job that ends with its bad-path line and writes nothing.
#include "qt/Synthetic/syntheticdialogs.h"

#include "data/Shared/buffer.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/tools_qt.h"
#include "tests/data/ProgramLogic/ipc_testsupport.h"
#include "tests/qt/Shared/modal_answers_testing.h"

#include <QDateTime>
#include <QDirIterator>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

int waitMs() { return std::getenv("VELMORA_E2E_WAIT_MS") ? std::atoi(std::getenv("VELMORA_E2E_WAIT_MS")) : 240000; }

// The summary and details lines the launcher wrote for a job of that class
// that ended since `since`; empty while none has.
std::vector<std::string> endedJob(const QString& className, qint64 since)
{
    const std::string root = VelmoraAppData::instance().velmoraPath();
    QDirIterator it(QString::fromStdString(root + "/JobFiles"), {className + "_*.txt"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // "SyntheticExport_2D_..." is another class than "SyntheticExport".
        static const QRegularExpression stamp(QStringLiteral("^\\d+_\\d+_\\d+_\\d+.*\\.txt$"));
        if (!stamp.match(it.fileName().mid(className.size() + 1)).hasMatch()) continue;
        if (it.fileInfo().lastModified().toMSecsSinceEpoch() < since) continue;
        std::vector<std::string> lines, details;
        fs().text_read(path.toStdString(), lines, false);
        if (lines.empty()) continue;  // taken at the start, written at the end
        QDirIterator d(QString::fromStdString(root + "/JobDetails"), {it.fileName()}, QDir::Files,
                       QDirIterator::Subdirectories);
        if (d.hasNext()) fs().text_read(d.next().toStdString(), details, false);
        lines.insert(lines.end(), details.begin(), details.end());
        return lines;
    }
    return {};
}

std::vector<std::string> runUntilEnded(const std::function<void()>& open, const QString& className,
                                       std::string& out)
{
    const qint64 since = QDateTime::currentMSecsSinceEpoch() - 2000;
    Tools_Qt::launchProgram_set(QStringLiteral(VELMORA_EXECUTABLE));
    testing::internal::CaptureStdout();
    open();
    Tools_Qt::launchProgram_set(QString());
    std::vector<std::string> ended;
    waitUntil(
        [&] {
            QThread::msleep(200);
            ended = endedJob(className, since);
            return !ended.empty();
        },
        waitMs());
    out = testing::internal::GetCapturedStdout();
    return ended;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    return all;
}

// ID -> (Easting, Northing) of the 72-byte geometry records of a file.
std::map<int32_t, std::pair<double, double>> positions(const std::string& path)
{
    std::map<int32_t, std::pair<double, double>> out;
    auto b = fs().buffer_read_file(path);
    if (!b) return out;
    for (uint64_t at = 0; at + 72 <= b->length(); at += 72)
        out[b->getInt32At(at + 4)] = {b->getDoubleAt(at + 24), b->getDoubleAt(at + 32)};
    return out;
}

}  // namespace

TEST(SyntheticEndToEnd, Demo3DDialogStartsTheJobWithTheLayeredPicks)
{
    QTemporaryDir parent;
    const std::string folder = parent.path().toStdString();
    ModalAnswers answers;
    answers.ok([&](QWidget* d) {
        setLabeledText(d, "Root name", "demo3d");
        setLabeledText(d, "Parent output path", parent.path());
        setLabeledText(d, "Approximate survey width (km)", "2");
        setLabeledText(d, "Approximate survey height (km)", "2");
        labeledControl<RadioBox>(d, "Surface type")->m_buttons[2]->setChecked(true);
    });
    std::string out;
    const auto ended = runUntilEnded([] { Tools_Qt::create_synthetic_3D(nullptr, 0); }, "SyntheticExport", out);
    ASSERT_FALSE(ended.empty()) << out.substr(0, 2000);
    for (const char* f : {"/demo3d/shot.dat", "/demo3d/rec.dat", "/demo3d/pick.dat", "/demo3d_1.gli"})
        EXPECT_TRUE(fs().file_exists(folder + f)) << f << "\n" << joined(ended);
    EXPECT_FALSE(fs().file_exists(folder + "/demo3d/seismic_pp.sgy"));

    const auto shots = positions(folder + "/demo3d/shot.dat");
    const auto stations = positions(folder + "/demo3d/rec.dat");
    auto picks = fs().buffer_read_file(folder + "/demo3d/pick.dat");
    ASSERT_TRUE(picks);
    ASSERT_FALSE(shots.empty());
    int64_t checked = 0;
    double worst = 0.0;
    for (uint64_t at = 0; at + 12 <= picks->length(); at += 12) {
        const auto s = shots.find(picks->getInt32At(at));
        const auto r = stations.find(picks->getInt32At(at + 4));
        ASSERT_TRUE(s != shots.end() && r != stations.end()) << "pick record " << at / 12;
        const double d = std::hypot(s->second.first - r->second.first, s->second.second - r->second.second);
        if (d < 500.0 || d > 2000.0) continue;
        ++checked;
        worst = std::max(worst, std::fabs(picks->getFloatAt(at + 8) - (d / 1.8 + 166.296)));
    }
    EXPECT_GT(checked, 1000);
    EXPECT_LT(worst, 0.01);
}

TEST(SyntheticEndToEnd, The2DDialogWithoutAFolderStartsAJobThatWritesNothing)
{
    ModalAnswers answers;
    answers.ok([](QWidget* d) { setLabeledText(d, "Parent output path", ""); });
    std::string out;
    const auto ended = runUntilEnded(Tools_Qt::create_synthetic_2D, "SyntheticExport_2D", out);
    ASSERT_FALSE(ended.empty()) << out.substr(0, 2000);
    // The job's output reaches the standard output it inherited.
    EXPECT_NE(out.find("SyntheticExport_2D::run() bad path \n"), std::string::npos) << out.substr(0, 3000);
    EXPECT_FALSE(fs().file_exists(VelmoraAppData::instance().velmoraPath() + "/GLI3D_Synthetic"));
    EXPECT_EQ(VelmoraAppData::instance().defaults_get()->value_get("synthetics_dir", "<absent>"), "");
}
