// End to end: the 3-D generator dialog driven offscreen starts the real
// program's "SyntheticExport" job on a flat 2 km survey; its exchange files
// hold the first-arrival picks of the dialog's layers: from 500 to 2000 m
// the head wave of refractor 1 (1400 m under a 1500 m surface, V0 1000,
// V1 1800) arrives at d / 1.8 + 166.296 ms. The real binary import makes a
// merge of them, the real delay-time job solves a model of refractor 1 over
// those offsets, the weathering velocity places the refractor, and the
// statics "Shortcut" gives every station the static of the layers. The 2-D job given no folder
// ends with its bad-path line and writes nothing.
#include "qt/Synthetic/syntheticdialogs.h"

#include "data/DelayTime/branch.h"
#include "data/Shared/array_velmora.h"
#include "data/DelayTime/delaytimemath.h"
#include "data/DelayTime/model_dt.h"
#include "data/Job/Import/binaryimportjob.h"
#include "data/Job/Import/tomoinversion_tables.h"
#include "data/Job/delaytimejob_bigdata.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/iterator_disktablewithmergegeometry.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Database/staticsbutton.h"
#include "qt/Database/staticscomputationwidget.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/tools_qt.h"
#include "qt/Synthetic/jobprogresswindow.h"
#include "tests/data/ProgramLogic/ipc_testsupport.h"
#include "tests/tools/testsupport.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/tools/setup_saves.h"

#include <QDateTime>
#include <QAction>
#include <QApplication>
#include <QProgressBar>
#include <QDirIterator>
#include <QMenu>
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
    const std::string root = VelmoraAppData::instance().velmoraPath().text();
    QDirIterator it(QString::fromStdString(root + "/JobFiles"), {className + "_*.txt"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // "SyntheticExport_2D_..." is another class than "SyntheticExport".
        static const QRegularExpression stamp(QStringLiteral("^\\d+_\\d+_\\d+_\\d+.*\\.txt$"));
        if (!stamp.match(it.fileName().mid(className.size() + 1)).hasMatch()) continue;
        if (it.fileInfo().lastModified().toMSecsSinceEpoch() < since) continue;
        std::vector<std::string> lines, details;
        fs().text_read(VelmoraAppData::root_path_of(path.toStdString()), lines, false);
        if (lines.empty()) continue;  // taken at the start, written at the end
        QDirIterator d(QString::fromStdString(root + "/JobDetails"), {it.fileName()}, QDir::Files,
                       QDirIterator::Subdirectories);
        if (d.hasNext()) fs().text_read(VelmoraAppData::root_path_of(d.next().toStdString()), details, false);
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

// ID -> (Easting, Northing) of the 72-byte geometry records of a file.
std::map<int32_t, std::pair<double, double>> positions(const std::string& path)
{
    std::map<int32_t, std::pair<double, double>> out;
    auto b = fs().buffer_read_file(VelmoraAppData::root_path_of(path));
    if (!b) return out;
    for (uint64_t at = 0; at + 72 <= b->length(); at += 72)
        out[b->getInt32At(at + 4)] = {b->getDoubleAt(at + 24), b->getDoubleAt(at + 32)};
    return out;
}

}  // namespace

TEST(SyntheticEndToEnd, Demo3DDialogToDelayTimesAndShortcutStatics)
{
    const std::string root = VelmoraAppData::instance().velmoraPath().text();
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
    auto ended = runUntilEnded([] { Tools_Qt::create_synthetic_3D(nullptr, 0); }, "SyntheticExport", out);
    ASSERT_FALSE(ended.empty()) << out.substr(0, 2000);
    for (const char* f : {"/demo3d/shot.dat", "/demo3d/rec.dat", "/demo3d/pick.dat", "/demo3d_1.gli"})
        EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(folder + f))) << f << "\n" << joined(ended);
    EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(folder + "/demo3d/seismic_pp.sgy")));
    // The generator's progress window followed the job to its end.
    JobProgressWindow* progress = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<JobProgressWindow*>(w);
            p && p->windowTitle() == QStringLiteral("Writing synthetic data \"demo3d\""))
            progress = p;
    ASSERT_TRUE(progress);
    EXPECT_TRUE(waitUntil([&] { return progress->ended(); }, waitMs())) << progress->status().toStdString();
    EXPECT_EQ(progress->status(), QStringLiteral("Finished: Success"));
    EXPECT_EQ(progress->bar()->value(), 100);
    progress->close();

    // The picks of the exchange files.
    const auto shots = positions(folder + "/demo3d/shot.dat");
    const auto stations = positions(folder + "/demo3d/rec.dat");
    auto picks = fs().buffer_read_file(VelmoraAppData::root_path_of(folder + "/demo3d/pick.dat"));
    ASSERT_TRUE(picks);
    ASSERT_FALSE(shots.empty());
    const int64_t pickCount = static_cast<int64_t>(picks->length() / 12);
    // The survey of the README's first road, made from the dialog's presets
    // (12 active lines of 180 channels, lines 12 bins apart): 7 shot lines
    // of 66 shots, one pick for each of its SEG-Y traces.
    EXPECT_EQ(shots.size(), 462u);
    EXPECT_EQ(pickCount, 161784);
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

    // The binary import makes a merge of every shot, station and pick.
    auto import = std::make_shared<DataStore>();
    import->value_set(Hdr::ClassName, BinaryImportJob::kClassName);
    import->value_set("fsbin", folder + "/demo3d");
    import->value_set("leSize", "50");
    import->value_set("leMergeName", "Demo3D");
    import->value_set("cmbVelmoraData", root);
    ended = runUntilEnded([&] { Tools_Qt::launchSingleCPU(import); }, BinaryImportJob::kClassName, out);
    ASSERT_FALSE(ended.empty()) << out.substr(0, 2000);
    {
        Program_Merge merge("Demo3D", VelmoraAppData::data_root(root), false, -9999);
        ASSERT_TRUE(merge.valid()) << joined(ended);
        EXPECT_EQ(merge.shot_table()->row_count(), static_cast<int64_t>(shots.size()));
        EXPECT_EQ(merge.station_table()->row_count(), static_cast<int64_t>(stations.size()));
        auto geometry = TomoInversion_Tables::create(merge.shot_table(), merge.station_table());
        Iterator_DiskTableWithMergeGeometry walk(geometry, merge.connection(0));
        walk.m_limitColumns = true;
        walk.m_pickColumnName = "Pick_User";
        int64_t imported = 0;
        while (walk.next()) ++imported;
        EXPECT_EQ(imported, pickCount);

        // A delay-time model whose refractor 1 takes the offsets 500 to 2000.
        const RootPath modelFolder = merge.path_delayTime("dt");
        VELMORA_SETUP(fs().dir_create(modelFolder));
        Model_DT created(modelFolder, "dt", merge.shot_table(), merge.station_table(), merge.model_grid());
        double x = 0.0, y = 0.0;
        for (const auto& [id, xy] : shots) {
            x += xy.first / static_cast<double>(shots.size());
            y += xy.second / static_cast<double>(shots.size());
        }
        auto branch = std::make_shared<Branch>();
        auto location = std::make_shared<BranchLocation>(x, y);
        location->m_flags->set(1, true);
        location->m_minOffset->set(1, 500.0f);
        location->m_maxOffset->set(1, 2000.0f);
        location->m_velocity->set(1, 2000.0f);
        location->m_delayTime->set(1, 10.0f);
        branch->m_list.push_back(location);
        created.branch_set(branch);
        ASSERT_TRUE(created.save());
    }

    // Solved by the delay-time job: V1 and one delay time for shots and
    // stations alike (half the intercept).
    auto solve = std::make_shared<DataStore>();
    solve->value_set(Hdr::ClassName, DelayTimeJob_BigData::kClassName);
    solve->value_set(Hdr::Merge_Name, "Demo3D");
    solve->value_set(Hdr::VelmoraPath, root);
    solve->value_set(Hdr::ModelName_DelayTime, "dt");
    solve->value_set(Hdr::DTA_Analysis, Hdr::DTA_Analysis_Sequence);
    ended = runUntilEnded([&] { Tools_Qt::launchSingleCPU(solve); }, DelayTimeJob_BigData::kClassName, out);
    ASSERT_FALSE(ended.empty()) << out.substr(0, 2000);
    auto merge = std::make_shared<Program_Merge>("Demo3D", VelmoraAppData::data_root(root), false, -9999);
    testing::internal::CaptureStdout();
    auto model = merge->delayTime_get("dt", true);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(model);
    const auto everyRow = [&](const char* column, double expected, double tolerance) {
        for (const auto& t : {model->table_shot(), model->table_station()}) {
            const int32_t c = t->column_index(column, -1);
            ASSERT_GE(c, 0) << column << "\n" << joined(ended);
            double far = 0.0;
            for (int64_t r = 0; r < t->row_count(); ++r)
                far = std::max(far, std::fabs(t->getDouble(static_cast<uint64_t>(r), c) - expected));
            EXPECT_LE(far, tolerance) << column << " of " << t->m_name;
        }
    };
    everyRow("Velocity_1", 1800.0, 18.0);
    everyRow("DelayTime_1", 83.148, 1.0);

    // The weathering velocity puts refractor 1 at 1400 m.
    testing::internal::CaptureStdout();
    VELMORA_SETUP(DelayTimeMath::setV0_Shortcut(std::make_shared<DelayTimeMath>(), model, 1000.0, 100.0));
    testing::internal::GetCapturedStdout();
    everyRow("Velocity_0", 1000.0, 1.0);
    everyRow("Elevation_1", 1400.0, 1.2);

    // Statics "Shortcut" from 1400 to 1500 at 1800 m/s, untied: 100 ms
    // through the weathering replaced by 55.56 ms.
    StaticsButton button(merge);
    button.setModelDT(model);
    {
        ModalAnswers statics;
        statics.ok([&](QWidget* dialog) {
            auto* w = dialog->findChild<StaticsComputationWidget*>();
            ASSERT_NE(w, nullptr);
            w->m_leName->setText("E2E");
            w->m_cmbIntermediate->setCurrentIndex(w->m_cmbIntermediate->findText("Reset intermediate to constant"));
            w->m_leIntermediate->setText("1400");
            w->m_cmbFinal->setCurrentIndex(w->m_cmbFinal->findText("Reset final to constant"));
            w->m_leFinal->setText("1500");
            w->m_radioVelocity->m_buttons[0]->setChecked(true);
            w->m_leRepVel->setText("1800");
            w->m_cmbTie->setCurrentIndex(w->m_cmbTie->findText("Do not tie"));
        });
        testing::internal::CaptureStdout();
        QAction* shortcut = nullptr;
        for (QAction* a : button.menu()->actions())
            if (a->text() == "Shortcut") shortcut = a;
        ASSERT_NE(shortcut, nullptr);
        shortcut->trigger();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(statics.m_seen.size(), 1u);
    }
    const auto stationTable = model->table_station();
    const int32_t c = stationTable->column_index("Statics_E2E", -1);
    ASSERT_GE(c, 0);
    for (int64_t r = 0; r < stationTable->row_count(); ++r)
        EXPECT_NEAR(stationTable->getDouble(static_cast<uint64_t>(r), c), -44.44, 1.0) << "station row " << r;
}

TEST(SyntheticEndToEnd, The2DJobWithoutAFolderWritesNothing)
{
    // The dialog refuses an empty folder; a record that names none all the
    // same (written by hand, say) is refused by the launcher before the job
    // runs.
    auto record = std::make_shared<DataStore>();
    record->value_set(Hdr::ClassName, "SyntheticExport_2D");
    record->value_set("fs", "");
    record->value_set("leName", "GLI3D_Synthetic");
    std::string out;
    const auto ended = runUntilEnded([&record] { Tools_Qt::launchSingleCPU(record); }, "SyntheticExport_2D", out);
    ASSERT_FALSE(ended.empty()) << out.substr(0, 2000);
    // The launcher's output reaches the standard output it inherited.
    const std::string refusal =
        "Job_Launch: refused option \"fs\" = \"\": takes an existing folder to write into, named with its whole path";
    EXPECT_NE(out.find(refusal), std::string::npos) << out.substr(0, 3000);
    EXPECT_NE(joined(ended).find("Comment - " + refusal), std::string::npos) << joined(ended);
    EXPECT_FALSE(
        fs().file_exists(VelmoraAppData::instance().velmoraPath().path().child("GLI3D_Synthetic")));
}
