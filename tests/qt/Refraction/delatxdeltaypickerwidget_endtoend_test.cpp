// End to end: "New binning" starts the real DX/DY sort as a child of the
// program; its sort-created message comes back over loopback UDP, the window
// lists the new binning and loads a bin of it.
#include "qt/Refraction/delatxdeltaypickerwidget.h"

#include "data/Gather/gather.h"
#include "data/ProgramLogic/ipc_receiver.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Seismic/deltax_deltay_sort.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/tools_qt.h"
#include "tests/data/ProgramLogic/dataset_binary_testing.h"
#include "tests/data/ProgramLogic/ipc_testsupport.h"
#include "tests/qt/MergeManager/pickmerge_testing.h"

#include <QCheckBox>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

TEST(DelatXDeltaYPickerWidgetEndToEnd, NewBinningRunsTheSortAndTheWindowLoadsItsBins)
{
    testing::internal::CaptureStdout();
    PickMerge made("E2E_DxDy");
    DelatXDeltaYPickerWidget w(made.m_merge, 1, 1);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(w.m_comboBinning->count(), 0);

    // The job's own record, as its updates report it over loopback.
    std::string result;
    // Jobs of other test processes on this machine are heard too: only this
    // merge's job counts.
    const auto keepResult = [&result](const std::shared_ptr<DataStore>& job) {
        if (job && job->value_get(Hdr::Merge_Name, "") == "E2E_DxDy" && !job->value_get("Result", "").empty())
            result = job->value_get("Result", "");
    };
    QObject::connect(IPC_Receiver::instance(), &IPC_Receiver::ipc_jobupdate, &w, keepResult);
    QObject::connect(IPC_Receiver::instance(), &IPC_Receiver::ipc_jobfinished, &w, keepResult);

    ScriptedAskScope ask;
    DialogScript script;
    script.then(nullptr);
    Tools_Qt::launchProgram_set(QStringLiteral(VELMORA_EXECUTABLE));
    testing::internal::CaptureStdout();
    w.newBinning();
    Tools_Qt::launchProgram_set(QString());
    const bool listed = waitUntil([&] { return w.m_comboBinning->count() > 0; }, 180000);
    const bool ended = waitUntil([&] { return !result.empty(); }, 180000);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(listed) << "no binning within three minutes: " << out;
    EXPECT_TRUE(ended) << out;
    EXPECT_EQ(result, "Success") << out;
    EXPECT_EQ(ask.ask->boxes(), (std::vector<std::string>{"DX/DY sort / DX/DY Sort running as a batch job. \n"
                                                          "Run time is roughly 1 hour per 60 million traces"}));
    EXPECT_EQ(w.m_comboBinning->itemText(0).toStdString(), "binsize_100____offset_5000");
    ASSERT_TRUE(w.m_sortMap);
    EXPECT_EQ(w.m_sortMap->m_binSize, 100);

    // Every cell of the fold map loads as many traces as it counts.
    w.m_chkUseGuideLine->setChecked(false);
    int64_t total = 0;
    for (const auto& [cell, fold] : w.m_sortMap->m_fold) {
        if (fold <= 0) continue;
        testing::internal::CaptureStdout();
        w.loadBin(cell.first * 100.0, cell.second * 100.0);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(w.m_binGather);
        EXPECT_EQ(w.m_binGather->traceCount(), fold) << cell.first << " " << cell.second;
        ASSERT_TRUE(w.m_displayGather);
        EXPECT_EQ(w.m_displayGather->traceCount(), fold);
        total += fold;
    }
    EXPECT_EQ(total, 6);
}
