// A stream built in the editor as a user builds it, run by the program: one
// threshold picker added through the Add menu's registry, its panel built
// and applied, handed as the editor's processing-stream buffer to
// "velmora SingleCPU" in a shot-by-shot flow over a synthetic line whose
// traces each hold one spike at a known time. The picks must equal those of
// a hand-written record of the same keys and lie at the true first breaks.
#include "tests/app/programhome.h"
#include "tests/data/Job/flow_testing.h"
#include "tests/data/Job/job_testsupport.h"

#include "data/Gather/gather.h"
#include "data/Gather/stream.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "qt/Stream/streamitem_ui.h"
#include "qt/Stream/streamitem_ui_list.h"
#include "qt/Stream/streamitemsequence_ui.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// The picks of every (shot, station) after one flow run of the stream.
std::map<std::pair<int32_t, int32_t>, double> runFlow(const SyntheticLine& line,
                                                      const std::shared_ptr<Buffer>& stream)
{
    std::map<std::pair<int32_t, int32_t>, double> picks;
    ProgramHome home;
    EXPECT_TRUE(buildLineMerge(home.root(), "Line1", line));
    auto record = std::make_shared<DataStore>();
    record->value_set("ClassName", "ExecuteFlow_Shot");
    record->value_set(Hdr::Merge_Name, "Line1");
    record->value_set(Hdr::VelmoraPath, home.root());
    record->value_set_int(Hdr::ThreadCount, 2);
    record->buffer_set(Hdr::Stream, stream);
    home.record_save(record);

    MessageLog log;
    QProcess process;
    home.start(process, {"SingleCPU"});
    EXPECT_TRUE(process.waitForStarted(10000));
    const std::string pid = std::to_string(process.processId());
    EXPECT_TRUE(log.waitForFinished(process, 120000));
    const std::string output = process.readAll().toStdString();
    EXPECT_EQ(process.exitCode(), 0) << output;
    std::string result;
    waitUntil([&] {
        for (const auto& m : log.from(
                 [&](DataStore& r) { return r.value_get("PID", "") == pid && eventOf(r) == "Event_JobUpdate"; }, 0,
                 0))
            if (m->tree_get("JobData")->value_exists("Result")) result = m->tree_get("JobData")->value_get("Result", "");
        return !result.empty();
    });
    EXPECT_EQ(result, "Success") << output;

    Program_Merge merge("Line1", VelmoraAppData::data_root(home.root()), false, -9999);
    EXPECT_TRUE(merge.valid());
    for (const int64_t id : tableIDs(*merge.shot_table())) {
        auto g = std::make_shared<Gather>();
        std::vector<std::string> names;
        merge.gather(g, id, Hdr::Shot, true, names, true);
        if (!g->headerExists(Hdr::Trace, Hdr::Pick_Threshhold)) continue;
        for (int32_t i = 0; i < g->traceCount(); ++i) {
            const auto shot = static_cast<int32_t>(std::lround(g->getHeader(i, Hdr::Shot, "PointNumber")));
            const auto station = static_cast<int32_t>(std::lround(g->getHeader(i, Hdr::Station, "PointNumber")));
            picks[{shot, station}] = g->getHeader(i, Hdr::Trace, Hdr::Pick_Threshhold);
        }
    }
    return picks;
}

}  // namespace

TEST(StreamEditorFlow, ThresholdPickerBuiltInTheEditorPicksAsTheHandWrittenRecord)
{
    SyntheticLine line;
    line.stations = 24;
    line.shots = 4;
    line.shotStep = 6;
    line.spikeDelay = 20.0;

    auto shared = std::make_shared<StreamSharedData>();
    StreamItem_UI_List registry(shared);
    StreamItemSequence_UI sequence;
    std::shared_ptr<StreamItem_UI> picker =
        registry.createByDisplayName("Threshold auto picker", std::make_shared<DataStore>());
    ASSERT_EQ(picker->className(), "StreamItem_UI_PickerTAP");
    sequence.append(picker);
    ASSERT_TRUE(picker->editorWidget());
    picker->applyToItem();
    const std::shared_ptr<Buffer> built = sequence.serialize_STL();

    auto handWritten = std::make_shared<DataStore>();
    handWritten->value_set("Pick", Hdr::Pick_Threshhold);
    handWritten->value_set("Threshhold", "50");
    handWritten->value_set("PickEvent", "Peak");
    auto written = std::make_shared<Buffer>(1000);
    StreamItemSequence::writeRecord(written, {{"Stream_PickerTAP", handWritten}});

    const auto fromEditor = runFlow(line, built);
    const auto fromRecord = runFlow(line, written);
    ASSERT_EQ(fromEditor.size(), size_t(line.shots * line.stations));
    EXPECT_EQ(fromEditor, fromRecord);
    int32_t close = 0;
    for (const auto& [key, pick] : fromEditor)
        if (std::abs(pick - (line.firstBreakMs(key.first, key.second) + line.spikeDelay)) <= 4.0) ++close;
    EXPECT_GE(close * 10, int32_t(fromEditor.size()) * 9);
}
