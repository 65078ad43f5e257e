// A statics step as a user builds it in the stream editor: "Apply statics"
// from the Add menu on the merge of the statics known answer, the delay-time
// model, "Statics_KA" and both tables chosen in its panel, the panel applied;
// then a spike at 100 ms on the trace of the model's shot and station, run
// through the editor's preview and through the executable stream it builds,
// must come out at 100 - 12.667 - 25.333 = 62 ms.
#include "data/Gather/gather.h"
#include "data/Gather/stream.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "qt/Database/database_columnwidget.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Stream/streameditorwidget.h"
#include "qt/Stream/streamitem_ui_timeshift.h"
#include "qt/Stream/streamitemsequence_ui.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "tests/data/Gather/gather_testing.h"
#include "tests/qt/Shared/menu_testing.h"
#include "tests/qt/Stream/timeshift_merge_testing.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

constexpr float kInterval = 2.0f;

std::shared_ptr<Gather> spikeGather(const TimeShiftMerge& f)
{
    std::vector<float> samples(500, 0.0f);
    samples[50] = 1.0f;  // 100 ms
    auto g = gatherOfSamples({samples}, kInterval);
    setHeaderValues(*g, "Shot", "ShotID", {double(f.shotID)}, 1);
    setHeaderValues(*g, "Station", "StationID", {double(f.stationID)}, 1);
    setHeaderValues(*g, "Trace", "Offset", {0.0});
    return g;
}

// The time of the largest sample of trace 0.
double peakTime(Gather& g)
{
    const std::vector<float> x = samplesOf(g, 0);
    size_t best = 0;
    for (size_t i = 1; i < x.size(); ++i)
        if (x[i] > x[best]) best = i;
    return g.getTrace(0, false)->m_startTime + kInterval * double(best);
}

}  // namespace

TEST(StreamStaticsEndToEnd, ApplyStaticsAddedThroughTheEditorMovesTheSpike)
{
    TimeShiftMerge f;
    ASSERT_NEAR(StaticsMerge::cell(f.statics.model->table_shot(), "Statics_KA"), -12.667, 1e-3);
    ASSERT_NEAR(StaticsMerge::cell(f.statics.model->table_station(), "Statics_KA"), -25.333, 1e-3);

    StreamEditorWidget editor;
    editor.m_sharedData->setMerge(f.statics.merge.m_merge);
    QAction* add = menuEntry(editor.m_addMenu, "Apply statics");
    ASSERT_TRUE(add);
    add->trigger();
    ASSERT_EQ(editor.m_sequence->count(), 1);
    auto statics = std::dynamic_pointer_cast<StreamItem_UI_ApplyStatics>(editor.m_sequence->itemAt(0));
    ASSERT_TRUE(statics);
    ASSERT_TRUE(statics->m_columnSelector) << "the panel is shown on adding";
    Database_ColumnWidget& s = *statics->m_columnSelector;
    s.m_cmbModelType->setCurrentIndex(s.m_cmbModelType->findText("Delay time models"));
    s.selectModel("dt");
    s.m_cmbTables->setCurrentIndex(s.m_cmbTables->findText("Both Shot and Station tables"));
    s.m_listColumn->setCurrentIndex(s.m_listColumn->findText("Statics_KA"));
    editor.applyEdits();
    DataStore& o = *statics->m_options;
    EXPECT_EQ(o.value_get("Type", "?"), "1");
    EXPECT_EQ(o.value_get("Model", "?"), "dt");
    EXPECT_EQ(o.value_get("Column", "?"), "Statics_KA");
    EXPECT_EQ(o.value_get("useShot", "?"), "1");
    EXPECT_EQ(o.value_get("useStation", "?"), "1");

    auto g = spikeGather(f);
    ASSERT_DOUBLE_EQ(peakTime(*g), 100.0);
    auto previewed = editor.m_sequence->processGather(g->copy());
    EXPECT_NEAR(peakTime(*previewed), 62.0, kInterval);

    auto sequence = editor.buildSequence();
    ASSERT_TRUE(sequence);
    ASSERT_EQ(sequence->items().size(), 1u);
    EXPECT_EQ(sequence->items()[0]->className(), "Stream_ApplyStatics");
    auto run = sequence->process(g->copy());
    EXPECT_NEAR(peakTime(*run), 62.0, kInterval);
    EXPECT_EQ(samplesOf(*run, 0), samplesOf(*previewed, 0));
}

// Added while the stream has no merge: no panel, one report however often
// the step is shown; once the merge is there the panel comes, and one edit
// in it is announced once.
TEST(StreamStaticsEndToEnd, AddedBeforeTheMergeIsKnown)
{
    TimeShiftMerge f;
    StreamEditorWidget editor;
    ErrorReporter::instance().resetCount();
    const int64_t before = ErrorReporter::instance().errorCount();
    menuEntry(editor.m_addMenu, "Apply statics")->trigger();
    editor.handleChanged();
    editor.handleChanged();
    EXPECT_EQ(ErrorReporter::instance().errorCount() - before, 1);
    auto statics = std::dynamic_pointer_cast<StreamItem_UI_ApplyStatics>(editor.m_sequence->itemAt(0));
    ASSERT_TRUE(statics);
    EXPECT_FALSE(statics->m_editor);

    editor.m_sharedData->setMerge(f.statics.merge.m_merge);
    editor.handleChanged();
    ASSERT_TRUE(statics->m_columnSelector);
    QSignalSpy changed(&editor, &StreamEditorWidget::changed);
    statics->m_columnSelector->m_listColumn->setCurrentIndex(1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(statics->m_options->value_get("Column", "?"), "Statics_Shot");
    ErrorReporter::instance().resetCount();
}

// A stream saved with a statics column the merge no longer holds, opened
// again: the panel shows the stored name as missing, every re-apply of the
// stream's editors (and the saved file) keeps it, and the preview shifts
// nothing; once the user chooses a listed column, that one is stored and
// applied.
TEST(StreamStaticsEndToEnd, AStoredColumnThatIsGoneIsShownMissingAndNothingElseIsApplied)
{
    TimeShiftMerge f;
    QTemporaryDir dir;
    VELMORA_SETUP(
        VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(dir.filePath("Streams").toStdString())));
    const RootPath path = VelmoraAppData::root_path_of(dir.filePath("Streams/DX_DY_Picker_1.stream").toStdString());
    {
        StreamEditorWidget editor;
        editor.m_sharedData->setMerge(f.statics.merge.m_merge);
        editor.openPath(path);
        menuEntry(editor.m_addMenu, "Apply statics")->trigger();
        auto statics = editor.m_sequence->itemAt(0);
        ASSERT_TRUE(statics);
        statics->m_options->value_set("Column", "Statics_Gone");
        editor.save();
    }
    StreamEditorWidget editor;
    editor.m_sharedData->setMerge(f.statics.merge.m_merge);
    editor.openPath(path);
    ASSERT_EQ(editor.m_sequence->count(), 1);
    auto statics = std::dynamic_pointer_cast<StreamItem_UI_ApplyStatics>(editor.m_sequence->itemAt(0));
    ASSERT_TRUE(statics);
    editor.handleChanged();
    ASSERT_TRUE(statics->m_columnSelector);
    ComboStringList& columns = *statics->m_columnSelector->m_listColumn;
    EXPECT_EQ(columns.currentText(), "Statics_Gone (missing)");
    EXPECT_EQ(columns.missingChoice(), "Statics_Gone");

    editor.applyEdits();
    editor.applyEdits();
    EXPECT_EQ(statics->m_options->value_get("Column", "?"), "Statics_Gone");
    auto g = spikeGather(f);
    EXPECT_NEAR(peakTime(*editor.m_sequence->processGather(g->copy())), 100.0, kInterval) << "nothing applied";
    EXPECT_EQ(statics->m_options->value_get("Column", "?"), "Statics_Gone");
    editor.save();
    {
        StreamEditorWidget again;
        again.openPath(path);
        ASSERT_EQ(again.m_sequence->count(), 1);
        EXPECT_EQ(again.m_sequence->itemAt(0)->m_options->value_get("Column", "?"), "Statics_Gone");
    }

    // The user's choice is stored, and the missing name leaves the list.
    columns.setCurrentIndex(columns.findText("StaticsTotal"));
    EXPECT_EQ(statics->m_options->value_get("Column", "?"), "StaticsTotal");
    EXPECT_EQ(columns.findText("Statics_Gone (missing)"), -1);
    EXPECT_NEAR(peakTime(*editor.m_sequence->processGather(g->copy())), 102.0, kInterval);
}
