#include "qt/DelayTime/delaytimewidget.h"

#include "data/Shared/datastore.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/DelayTime/delaytimeanalysiswidgets.h"
#include "qt/DelayTime/delaytimemapwidget.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/colorlabel.h"
#include "tests/qt/DelayTime/delaytime_window_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"

#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

std::unique_ptr<DelayTimeWidget> windowOf(const std::shared_ptr<Program_Merge>& merge, const std::string& name)
{
    testing::internal::CaptureStdout();
    auto w = std::make_unique<DelayTimeWidget>(merge, name);
    testing::internal::GetCapturedStdout();
    return w;
}

std::vector<std::string> tabTexts(QTabWidget* tabs)
{
    std::vector<std::string> texts;
    for (int i = 0; i < tabs->count(); ++i) texts.push_back(tabs->tabText(i).toStdString());
    return texts;
}

}  // namespace

TEST(DelayTimeWidget, TabsPanelAndCaptureName)
{
    auto merge = squareMerge("DTWindowTabs");
    squareModel(*merge, "M1", 3);
    auto w = windowOf(merge, "M1");
    EXPECT_EQ(w->objectName(), "DelayTimeWidget");
    ASSERT_TRUE(w->model());
    EXPECT_EQ(tabTexts(w->m_tabs), (std::vector<std::string>{"Map view", "Pick QC", "Profiles", "Column difference",
                                                             "Crossplots", "Database profiles", "Error histogram"}));
    EXPECT_TRUE(w->m_analysis->m_status->text().contains("3 refractors defined"));
    EXPECT_TRUE(w->m_cloneButton->font().bold());
    EXPECT_EQ(w->m_capper->ImageName, "Mapview");
    w->m_tabs->setCurrentIndex(6);
    EXPECT_EQ(w->m_capper->ImageName, "Errorhistogram");
    grabWindow(*w, "delaytime_window");
}

TEST(DelayTimeWidget, FinishedJobsAndMessagesReloadOnlyThisModel)
{
    auto merge = squareMerge("DTWindowJobs");
    squareModel(*merge, "M1", 1);
    auto w = windowOf(merge, "M1");
    struct Case {
        const char* merge;
        const char* model;  // null: key absent
        bool reloads;
    };
    int count = 0;
    for (const Case& c : {Case{"DTWindowJobs", "M1", true}, Case{"DTWindowJobs", "m1", false},
                          Case{"DTWindowJobs", nullptr, false}, Case{"Other", "M1", false}}) {
        SCOPED_TRACE(c.model ? c.model : "none");
        auto record = std::make_shared<DataStore>();
        record->value_set("Merge_Name", c.merge);
        record->value_set("HostName", "elsewhere");
        if (c.model) record->value_set("ModelName_DelayTime", c.model);
        // The history is reread from the folder on every reload.
        w->m_model->history_add("note " + std::to_string(++count), false, false, true);
        w->m_map->m_history->clear();
        testing::internal::CaptureStdout();
        w->ipc_jobfinished(record);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(w->m_map->m_history->count() > 0, c.reloads);
    }
    w->ipc_jobfinished(nullptr);

    // Case is ignored by the finished-analysis slot only.
    w->m_map->m_history->clear();
    testing::internal::CaptureStdout();
    w->iam_delayTimeModified("dtwindowjobs", "m1");
    EXPECT_EQ(w->m_map->m_history->count(), 0);
    w->handleDTFinished("dtwindowjobs", "m1");
    testing::internal::GetCapturedStdout();
    EXPECT_GT(w->m_map->m_history->count(), 0);
}

TEST(DelayTimeWidget, CloneCopiesUnderTheCleanedName)
{
    auto merge = squareMerge("DTWindowClone");
    squareModel(*merge, "M1", 1);
    squareModel(*merge, "Taken", 1);
    auto w = windowOf(merge, "M1");
    QSignalSpy cloned(w.get(), SIGNAL(cloned()));
    QSignalSpy created(w.get(), SIGNAL(new_model_created(std::string)));
    ScriptedAskScope scope;
    scope.ask->texts = {"new - model 2"};
    w->clone();
    ASSERT_EQ(scope.ask->said.size(), 1u);
    EXPECT_EQ(scope.ask->said[0].title, "Clone delay time model");
    EXPECT_EQ(scope.ask->said[0].text, "Name of new model");
    ASSERT_EQ(created.count(), 1);
    EXPECT_EQ(cloned.count(), 1);
    EXPECT_EQ(created.at(0).at(0).value<std::string>(), "newmodel2");
    const std::string folder = merge->path_delayTime("newmodel2");
    auto description = VelmoraFileSystem::instance().dataStore_read(folder + "/Description.file");
    ASSERT_TRUE(description);
    EXPECT_EQ(description->value_get("Name", ""), "newmodel2");
    EXPECT_EQ(description->value_get("ModelName_DelayTime", ""), "newmodel2");
    EXPECT_TRUE(VelmoraFileSystem::instance().file_exists(folder + "/Branch.csv"));
    EXPECT_EQ(w->m_model->modelName(), "M1");

    // Cancel, an existing model and a name that cannot be a folder make nothing.
    scope.ask->texts = {};
    w->clone();
    scope.ask->texts = {"Taken"};
    w->clone();
    EXPECT_EQ(scope.ask->of("critical"), (std::vector<std::string>{"Cannot clone model / Model already exists"}));
    scope.ask->texts = {"a/b"};
    testing::internal::CaptureStdout();
    w->clone();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(created.count(), 1);
    EXPECT_EQ(cloned.count(), 1);
    EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(merge->path_delayTime("a")));
}
