#include "qt/Stream/streamitem_ui_moveoutmodel.h"

#include "data/Gather/stream.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/modelselectors.h"

#include "tests/qt/AANS/merge_fixture.h"
#include "tests/tools/setup_saves.h"

#include <QCheckBox>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

using Record = std::map<std::string, std::string>;
using Make = std::function<std::shared_ptr<StreamItem_UI>(std::shared_ptr<StreamSharedData>, Record)>;

template <class Editor>
Make maker()
{
    return [](std::shared_ptr<StreamSharedData> shared, Record stored) -> std::shared_ptr<StreamItem_UI> {
        auto options = std::make_shared<DataStore>();
        for (const auto& [k, v] : stored) options->value_set(k, v);
        return std::make_shared<Editor>(shared, options);
    };
}

template <class Editor>
std::shared_ptr<Editor> built(std::shared_ptr<StreamSharedData> shared, const Record& stored = {})
{
    auto editor = std::static_pointer_cast<Editor>(maker<Editor>()(shared, stored));
    testing::internal::CaptureStdout();
    editor->editorWidget();
    testing::internal::GetCapturedStdout();
    return editor;
}

Record values(DataStore& o)
{
    Record all;
    for (const std::string& key : o.value_keys()) all[key] = o.value_get(key, "");
    return all;
}

ComboStringList* modelList(SingleKindModelSelectionWidget* selector) { return selector->m_models; }

// The fixture merge ("M1" AANS, "V1" VNS) with the delay-time models "DT1"
// and "DT2" (a model saves only into an existing folder).
struct ModelsMerge : Tarnwick::Test::MergeFixture {
    ModelsMerge()
    {
        testing::internal::CaptureStdout();
        for (const char* name : {"DT1", "DT2"}) {
            const RootPath folder = m_merge->path_DelayTime().child(name);
            VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(folder));
            VELMORA_SETUP(
                Model_DT(folder, name, m_merge->shot_table(), m_merge->station_table(), Tarnwick::Test::fixtureGrid())
                    .save());
        }
        testing::internal::GetCapturedStdout();
        m_shared->setMerge(m_merge);
    }
    std::shared_ptr<StreamSharedData> m_shared = std::make_shared<StreamSharedData>();
};

// One merge for the suite: the editors only read it.
class MoveoutModelEditors : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_merge = std::make_unique<ModelsMerge>(); }
    static void TearDownTestSuite() { s_merge.reset(); }
    static std::unique_ptr<ModelsMerge> s_merge;
};

std::unique_ptr<ModelsMerge> MoveoutModelEditors::s_merge;

}  // namespace

// Each editor over an empty record, without a merge (as on a Cardovane
// project's stream) and on the fixture merge: nothing is written before the
// panel exists; building stores every key with its default; one apply
// stores the listed model's name (on the merge) and the boxes and combos.
TEST_F(MoveoutModelEditors, FreshRecords)
{
    struct Case {
        Make make;
        Record afterBuild;
        const char* modelKey;
        const char* listedModel;
    };
    const std::vector<Case> cases = {
        {maker<StreamItem_UI_MoveoutAANS>(),
         {{"ModelName_AANS", ""},
          {"applyShotResidual", "1"},
          {"applyStationResidual", "1"},
          {"useGaussSeidelTerms", "1"},
          {"useEikonalCode", "0"}},
         "ModelName_AANS", "M1"},
        {maker<StreamItem_UI_MoveoutVNS>(),
         {{"ModelName_VNS", ""}, {"applyShotResidual", "1"}, {"applyStationResidual", "1"}, {"useGaussSeidelTerms", "1"}},
         "ModelName_VNS", "V1"},
        {maker<StreamItem_UI_MoveoutDelayTime>(),
         {{"ModelName_DelayTime", ""},
          {"m_chkRemoveTraces", "1"},
          {"m_chkApplyVel", "1"},
          {"m_chkApplyShotDT", "1"},
          {"m_chkApplyStationDT", "1"},
          {"m_chkApplyAnis", "0"},
          {"m_cmbUphole", "2"},
          {"m_cmbWater", "2"}},
         "ModelName_DelayTime", "DT1"},
        {maker<StreamItem_UI_MoveoutDelayTime_Branch>(), {{"ModelName_DelayTime", ""}}, "ModelName_DelayTime", "DT1"},
    };
    ModelsMerge& fixture = *s_merge;
    for (const Case& c : cases) {
        for (bool onMerge : {false, true}) {
            auto shared = onMerge ? fixture.m_shared : std::make_shared<StreamSharedData>();
            auto editor = c.make(shared, {});
            const std::string name = editor->className() + (onMerge ? " on the merge" : " without merge");
            editor->applyToItem();
            editor->refreshFromGather();
            EXPECT_TRUE(editor->m_options->value_keys().empty()) << name;

            testing::internal::CaptureStdout();
            QWidget* panel = editor->editorWidget();
            testing::internal::GetCapturedStdout();
            EXPECT_EQ(values(*editor->m_options), c.afterBuild) << name;
            auto* selector = panel->findChild<SingleKindModelSelectionWidget*>();
            ASSERT_NE(selector, nullptr) << name;
            ComboStringList* list = modelList(selector);
            EXPECT_EQ(list->isEnabled(), onMerge) << name;
            EXPECT_EQ(list->count() > 0, onMerge) << name;

            editor->applyToItem();
            Record applied = c.afterBuild;
            if (onMerge) applied[c.modelKey] = c.listedModel;
            EXPECT_EQ(values(*editor->m_options), applied) << name;
        }
    }
}

// The stored model name is matched ignoring case and applied as listed; a
// name the merge no longer holds is shown missing and stays stored; without
// a merge it is kept while the boxes and combos apply as usual.
TEST_F(MoveoutModelEditors, StoredModelNames)
{
    ModelsMerge& fixture = *s_merge;
    auto vns = built<StreamItem_UI_MoveoutVNS>(fixture.m_shared, {{"ModelName_VNS", "v1"}});
    EXPECT_EQ(modelList(vns->m_selector)->currentText(), "V1");
    vns->applyToItem();
    EXPECT_EQ(vns->m_options->value_get("ModelName_VNS", "?"), "V1");

    auto dt = built<StreamItem_UI_MoveoutDelayTime>(fixture.m_shared, {{"ModelName_DelayTime", "dt2"}});
    EXPECT_EQ(modelList(dt->m_selector)->count(), 2);
    dt->applyToItem();
    EXPECT_EQ(dt->m_options->value_get("ModelName_DelayTime", "?"), "DT2");
    auto gone = built<StreamItem_UI_MoveoutDelayTime_Branch>(fixture.m_shared, {{"ModelName_DelayTime", "Gone"}});
    gone->applyToItem();
    EXPECT_EQ(modelList(gone->m_selector)->currentText(), "Gone (missing)");
    EXPECT_EQ(gone->m_options->value_get("ModelName_DelayTime", "?"), "Gone");

    auto none = std::make_shared<StreamSharedData>();
    auto aans = built<StreamItem_UI_MoveoutAANS>(none, {{"ModelName_AANS", "M1"}, {"applyShotResidual", "1"}});
    aans->m_chkShotResidual->setChecked(false);
    aans->refreshFromGather();
    EXPECT_EQ(aans->m_options->value_get("ModelName_AANS", "?"), "M1");
    EXPECT_EQ(aans->m_options->value_get("applyShotResidual", "?"), "0");
    auto offMerge = built<StreamItem_UI_MoveoutDelayTime>(none, {{"ModelName_DelayTime", "DT2"}});
    offMerge->m_cmbWater->setCurrentIndex(0);
    EXPECT_EQ(offMerge->m_options->value_get("ModelName_DelayTime", "?"), "DT2");
    EXPECT_EQ(offMerge->m_options->value_get("m_cmbWater", "?"), "0");

    // A merge without models of the kind: an enabled list that lists none,
    // the stored name kept (shown missing); a fresh record applies no name.
    {
        QTemporaryDir root;
        const std::string path = root.path().toStdString();
        testing::internal::CaptureStdout();
        Program_Merge("E", VelmoraAppData::data_root(path), Tarnwick::Test::fixturePoints("Shot", 2, 0, 10, 0, 0, 0),
                      Tarnwick::Test::fixturePoints("Station", 2, 0, 10, 0, 0, 0));
        auto empty = std::make_shared<Program_Merge>("E", VelmoraAppData::data_root(path), false, -9999);
        testing::internal::GetCapturedStdout();
        auto shared = std::make_shared<StreamSharedData>();
        shared->setMerge(empty);
        auto branch = built<StreamItem_UI_MoveoutDelayTime_Branch>(shared, {{"ModelName_DelayTime", "DT1"}});
        EXPECT_TRUE(modelList(branch->m_selector)->isEnabled());
        branch->applyToItem();
        EXPECT_EQ(branch->m_options->value_get("ModelName_DelayTime", "?"), "DT1");
        auto fresh = built<StreamItem_UI_MoveoutDelayTime_Branch>(shared, {});
        fresh->applyToItem();
        EXPECT_EQ(fresh->m_options->value_get("ModelName_DelayTime", "?"), "");
    }
}

// The delay-time combos show stored indices limited to 0..2, say so in the
// trace line, and store the shown indices; showing them applies nothing, a
// later change applies at once. The "Reload models" button keeps the choice
// silently.
TEST_F(MoveoutModelEditors, DelayTimeCombosAndReload)
{
    ModelsMerge& fixture = *s_merge;
    auto editor = maker<StreamItem_UI_MoveoutDelayTime>()(fixture.m_shared, {{"m_cmbUphole", "5"}, {"m_cmbWater", "-3"},
                                                                            {"ModelName_DelayTime", "DT2"}});
    auto* dt = static_cast<StreamItem_UI_MoveoutDelayTime*>(editor.get());
    QSignalSpy announced(editor.get(), &StreamItem_UI::parametersModified);
    testing::internal::CaptureStdout();
    editor->editorWidget();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "StreamItem_UI_MoveoutDelayTime::editorWidget()  water 0 uphole 2\n");
    EXPECT_EQ(announced.count(), 0);
    EXPECT_EQ(dt->m_cmbUphole->currentText(), "Raypath correction (computed using refractor velocity)");
    EXPECT_EQ(dt->m_cmbWater->currentText(), "Do not apply water bottom correction");
    EXPECT_EQ(editor->m_options->value_get("m_cmbUphole", "?"), "5");

    dt->m_cmbUphole->setCurrentIndex(1);
    EXPECT_EQ(announced.count(), 1);
    EXPECT_EQ(editor->m_options->value_get("m_cmbUphole", "?"), "1");
    EXPECT_EQ(editor->m_options->value_get("m_cmbWater", "?"), "0");

    QSignalSpy chosen(dt->m_selector, &SingleKindModelSelectionWidget::selectionChanged);
    dt->m_selector->reloadModels();
    EXPECT_EQ(chosen.count(), 0);
    EXPECT_EQ(modelList(dt->m_selector)->currentText(), "DT2");
    modelList(dt->m_selector)->setCurrentIndex(0);
    EXPECT_EQ(chosen.count(), 1);
    EXPECT_EQ(editor->m_options->value_get("ModelName_DelayTime", "?"), "DT1");
}

// The AANS editor never writes the two terms it has no control for; the VNS
// editor writes its Gauss-Seidel box; both write in the refresh after a run.
TEST_F(MoveoutModelEditors, ResidualTerms)
{
    ModelsMerge& fixture = *s_merge;
    const Record stored = {{"useGaussSeidelTerms", "0"}, {"useEikonalCode", "1"}, {"applyStationResidual", "0"}};
    auto aans = built<StreamItem_UI_MoveoutAANS>(fixture.m_shared, stored);
    EXPECT_FALSE(aans->m_chkStationResidual->isChecked());
    aans->m_chkShotResidual->setChecked(false);
    aans->refreshFromGather();
    aans->applyToItem();
    EXPECT_EQ(values(*aans->m_options), (Record{{"ModelName_AANS", "M1"},
                                                {"applyShotResidual", "0"},
                                                {"applyStationResidual", "0"},
                                                {"useGaussSeidelTerms", "0"},
                                                {"useEikonalCode", "1"}}));

    auto vns = built<StreamItem_UI_MoveoutVNS>(fixture.m_shared, stored);
    EXPECT_FALSE(vns->m_chkGaussSeidel->isChecked());
    vns->m_chkGaussSeidel->click();
    EXPECT_EQ(vns->m_options->value_get("useGaussSeidelTerms", "?"), "1");
    EXPECT_EQ(vns->m_options->value_get("ModelName_VNS", "?"), "V1");
}
