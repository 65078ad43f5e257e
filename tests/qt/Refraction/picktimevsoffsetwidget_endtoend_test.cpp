// End to end: the two pick time against offset windows start the real
// binning jobs as children of the program, on a merge whose picks follow
// t = x / 2 + 20, and read what the jobs wrote.
#include "qt/Refraction/picktimevsoffsetwidget.h"
#include "qt/Refraction/picktimevsoffsetwidget_gridded.h"

#include "data/ProgramLogic/ipc_receiver.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Refraction/pvo_gridded_collection.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/tools_qt.h"
#include "tests/data/Job/Import/pickmerge_testing.h"
#include "tests/data/ProgramLogic/ipc_testsupport.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Shots every 250 along the line, stations every 25 up to 9975, picks at
// half the offset plus 20 ms up to an offset of 4500: every centre of the
// gridded binning sees short and long offsets, with the thousand picks and
// more that its fit needs.
class PvoEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_root = new PickMergeRoot;
        std::vector<PickPoint> shots, stations;
        std::vector<PickRecord> picks;
        for (int s = 0; s <= 40; ++s) shots.push_back({s + 1, 250.0 * s, 0.0});
        for (int k = 1; k <= 399; ++k) stations.push_back({1000 + k, 25.0 * k, 0.0});
        for (int s = 0; s <= 40; ++s)
            for (int k = 1; k <= 399; ++k) {
                const double offset = std::fabs(25.0 * k - 250.0 * s);
                if (offset > 0 && offset <= 4500)
                    picks.emplace_back(s + 1, 1000 + k, static_cast<float>(offset / 2 + 20));
            }
        ASSERT_TRUE(s_root->make("E2E_Pvo", shots, stations, picks));
    }
    static void TearDownTestSuite()
    {
        delete s_root;
        s_root = nullptr;
    }
    std::shared_ptr<Program_Merge> merge() { return std::make_shared<Program_Merge>("E2E_Pvo", VelmoraAppData::data_root(s_root->m_root), false, -9999); }

    // Starts the window's job through `start` and waits for its result.
    template <class Window>
    std::string runJob(Window& w, const std::string& className, const std::function<void()>& start, std::string& out)
    {
        std::string result;
        // The last update of this window's job: "Finished" with its result.
        // Jobs of other test processes are heard too; their data roots differ.
        const std::string root = s_root->m_root;
        const auto keep = [&result, root, className](const std::shared_ptr<DataStore>& job) {
            if (job && job->value_get("VelmoraPath", "") == root && job->value_get("ClassName", "") == className &&
                job->value_get("Status", "") == "Finished")
                result = job->value_get("Result", "");
        };
        QObject::connect(IPC_Receiver::instance(), &IPC_Receiver::ipc_jobupdate, &w, keep);
        ScriptedAskScope ask;
        ModalAnswers answers;
        answers.ok();
        Tools_Qt::launchProgram_set(QStringLiteral(VELMORA_EXECUTABLE));
        testing::internal::CaptureStdout();
        start();
        Tools_Qt::launchProgram_set(QString());
        waitUntil([&] { return !result.empty(); }, 120000);
        out = testing::internal::GetCapturedStdout();
        QObject::disconnect(IPC_Receiver::instance(), nullptr, &w, nullptr);
        return result;
    }

    static PickMergeRoot* s_root;
};

PickMergeRoot* PvoEndToEnd::s_root = nullptr;

}  // namespace

TEST_F(PvoEndToEnd, NewBinningRunsThePickOffsetJobAndItsCountsFollowThePicks)
{
    testing::internal::CaptureStdout();
    PickTimeVsOffsetWidget w(merge());
    testing::internal::GetCapturedStdout();
    std::string out;
    EXPECT_EQ(runJob(w, "PVO_Job", [&] { w.newBinning(); }, out), "Success") << out;
    testing::internal::CaptureStdout();
    w.reloadBinningCombo();
    testing::internal::GetCapturedStdout();
    PVO_CellWidget& cell = *w.m_container->m_cells[0];
    ASSERT_EQ(cell.m_combo->currentText(), "EDIT.pvo");
    ASSERT_TRUE(cell.m_loaded);
    const PVO_Binning& b = cell.m_binning;
    ASSERT_TRUE(b.counts);
    double total = 0.0;
    for (int32_t i = 0; i < b.counts->length1; ++i)
        for (int32_t j = 0; j < b.counts->length2; ++j) {
            const double n = b.counts->get(i, j);
            if (n <= 0.5) continue;
            total += n;
            // The bin's picks lie on the line within half a bin each way.
            const double expected = (i + 0.5) * b.offsetBin / 2 + 20;
            EXPECT_LE(std::fabs((j + 0.5) * b.timeBin - expected), b.offsetBin / 4 + b.timeBin / 2 + 1e-9)
                << i << " " << j;
        }
    EXPECT_GT(total, 100.0);

    LineDragUIH& drag = *w.m_uihLine;
    drag.m_startWorldX = 1000;
    drag.m_startWorldY = 520;
    drag.m_endWorldX = 3000;
    drag.m_endWorldY = 1520;
    drag.Dragging = true;
    w.handleLineDrag(&drag);
    EXPECT_EQ(drag.Label, "V=2000  DT=10");
    drag.Dragging = false;
    testing::internal::CaptureStdout();
    w.handleLineDrag(&drag);
    w.resize(1400, 800);
    w.show();
    QApplication::processEvents();
    w.grab().save("/tmp/f98_e2e_window.png");
    testing::internal::GetCapturedStdout();
}

TEST_F(PvoEndToEnd, NewBinningRunsTheGriddedJobAndEveryCellLoads)
{
    testing::internal::CaptureStdout();
    PickTimeVsOffsetWidget_Gridded w(merge());
    testing::internal::GetCapturedStdout();
    std::string out;
    EXPECT_EQ(runJob(w, "PVO_Gridded_Job", [&] { w.newBinning(); }, out), "Success") << out;
    const std::string folder = s_root->mergeFolder("E2E_Pvo") + "/PVO_Gridded/EDIT";
    // The window lists and reads the binning when the job's finished message
    // arrives: the lock files of those reads are no cells.
    QStringList files = QDir(QString::fromStdString(folder)).entryList(QDir::Files);
    files.removeIf([](const QString& name) { return name.endsWith(QStringLiteral("_lock")); });
    ASSERT_TRUE(files.contains("Description.file")) << out;
    PVO_Gridded_Collection c;
    c.load(VelmoraAppData::root_path_of(folder));
    ASSERT_TRUE(c.m_record);
    EXPECT_EQ(c.CenterSpacing, 2000.0) << "a metric merge";
    EXPECT_EQ(static_cast<int>(c.m_cells.size()), files.size() - 1);
    ASSERT_FALSE(c.m_cells.empty()) << files.join(" ").toStdString() << "\n" << out;
    for (const auto& [key, cell] : c.m_cells) {
        EXPECT_FALSE(cell->m_damaged) << key.first << " " << key.second;
        EXPECT_TRUE(cell->m_record) << key.first << " " << key.second;
    }
    EXPECT_FALSE(c.m_accepted.empty());
    testing::internal::CaptureStdout();
    w.reloadBinningCombo();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(w.m_binning);
    EXPECT_EQ(w.m_binning->m_cells.size(), c.m_cells.size());
    testing::internal::CaptureStdout();
    w.m_spinColumns->setValue(2);
    w.keyMapClick(Qt::Key_1, 2000, 0);
    w.keyMapClick(Qt::Key_4, 6000, 0);
    w.m_chkHalo->setChecked(true);
    w.handle_halo();
    w.resize(1400, 800);
    w.show();
    QApplication::processEvents();
    w.grab().save("/tmp/f98_e2e_gridded.png");
    w.reload_t_vs_x();
    w.m_map->grab().save("/tmp/f98_e2e_map.png");
    testing::internal::GetCapturedStdout();
}
