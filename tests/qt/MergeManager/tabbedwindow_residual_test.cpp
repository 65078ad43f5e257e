/*
 * Runs the window's residual statics actions through their modal dialogs and compares the job
 * record each start hands over with what the dialog showed. An answer is queued before the call
 * that opens the dialog, while ShellAnswersScope gathers messages and questions and LaunchLog
 * gathers the started jobs. Choices carry from one run to the next in the merge's
 * "ResidualStaticsOptions" tree, which the tests fill beforehand or read afterwards. Each test
 * uses a merge name of its own, so sorts, velocities and remembered options do not mix.
 */
#include "qt/MergeManager/tabbedwindow.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/velmora.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/widgetdialog.h"

#include "tests/data/ProgramLogic/dataset_binary_testing.h"
#include "tests/qt/MergeManager/mergemanager_testing.h"
#include "tests/qt/Shell/shell_testing.h"

#include <QLineEdit>

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Call this before the action that opens the dialog, because that action only returns once the
// dialog has been answered. `fill` is copied into the handler, so a temporary lambda from the
// caller stays usable until the dialog appears. A modal that is no WidgetDialog is filled but not
// accepted here.
void acceptNext(std::function<void(QWidget*)> fill)
{
    onNextModal([fill](QWidget* w) {
        fill(w);
        if (auto* d = qobject_cast<WidgetDialog*>(w)) d->handleAccept();
    });
}

}  // namespace

TEST(TabbedWindowResidual, SyntheticTestRemembersItsOptionsInTheMergeDescription)
{
    auto window = windowOn("Residual1");
    auto merge = window->merge();
    ShellAnswersScope scope;
    LaunchLog launches;
    window->residual_statics_compute_synthetic();
    ASSERT_EQ(scope.answers->messages.size(), 1u);
    EXPECT_EQ(scope.answers->messages[0], std::make_pair(QStringLiteral("Cannot compute residual statics"),
                                                         QStringLiteral("Need to create a CMP sort first")));

    for (const char* sort : {"SortA", "SortB"})
        ASSERT_TRUE(VelmoraFileSystem::instance().dir_create(
            merge->path("SortCMP").child(sort)));
    // "sortb" is stored for a folder named "SortB", so the dialog has to match names without
    // regard to case. SortB is also not the first sort made, so a dialog that merely picked its
    // first entry would fail.
    auto options = merge->dataStore()->tree_get("ResidualStaticsOptions");
    options->value_set("Sort", "sortb");
    options->value_set("Velocity", "V1");
    options->value_set("leiter", "99");
    acceptNext([](QWidget* w) {
        EXPECT_EQ(w->findChild<ComboStringList*>("Sort")->currentText(), "SortB");
        EXPECT_EQ(w->findChild<QLineEdit*>("leiter")->text(), "10");  // not remembered
        w->findChild<QLineEdit*>("leMinOff")->setText("5");
        w->findChild<ComboStringList*>("comboInput")->setCurrentIndex(2);
    });
    testing::internal::CaptureStdout();
    window->residual_statics_compute_synthetic();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(launches.codes(1), std::vector<std::string>{"SingleCPU"});
    auto job = launches.record(0);
    // The sort travels as its text, but comboInput as its index: index 2 set in the dialog arrives
    // as "2". The typed "5" replaces the offset, and the stored 99 for "leiter" never reaches the
    // job, which gets the 10 the dialog opened with.
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"ClassName", "CMPResidualStatics"}, {"Merge_Name", "Residual1"}, {"Synthetic", "1"},
        {"ModelType", "None"},   {"Sort", "SortB"},  {"comboInput", "2"}, {"leMinOff", "5"},
        {"leiter", "10"},        {"lemaxofftime", "100"}, {"leMinTime", "1000"}, {"leMaxTime", "2000"},
        {"leName", "synthetic"}, {"leSine", "3000"}, {"chkPilot", "0"},
        {"Velocity", "V1"},  // a generation run's choice stays
    };
    // The default "absent" makes a missing key fail with a readable value instead of passing for
    // an empty one.
    for (const auto& [key, value] : expected) EXPECT_EQ(job->value_get(key, "absent"), value) << key;
    EXPECT_EQ(job->value_get(Hdr::VelmoraPath, ""), dataRoot());
    // The next dialog starts from the remembered values.
    EXPECT_EQ(merge->dataStore()->tree_get("ResidualStaticsOptions")->value_get("leMinOff", ""), "5");
    onNextModal([](QWidget* w) {
        EXPECT_EQ(w->findChild<QLineEdit*>("leMinOff")->text(), "5");
        static_cast<WidgetDialog*>(w)->handleCancel();
    });
    window->residual_statics_compute_synthetic();
    // Two starts are asked for within a short wait and one is expected, the one from the accepted
    // dialog; the cancelled dialog adds none.
    EXPECT_EQ(launches.codes(2, 300).size(), 1u);
}

TEST(TabbedWindowResidual, RemovalAsksFirst)
{
    auto window = windowOn("Residual2");
    auto merge = window->merge();
    ShellAnswersScope scope;
    // A stored column of an earlier run.
    VELMORA_SETUP(merge->columns_write(merge->shot_table(), {"ActualStatic"},
                                       [](Table& t) { t.column_set_double("ActualStatic", 1.0); }));
    // The answers are used in order, so the first removal is refused and must leave the column,
    // and the second is confirmed and must drop it.
    scope.answers->yes = {false, true};
    window->residual_statics_delete();
    ASSERT_EQ(scope.answers->questions.size(), 1u);
    EXPECT_EQ(scope.answers->questions[0], std::make_pair(QStringLiteral("Action cannot be undone"),
                                                          QStringLiteral("OK to remove residual statics information?")));
    EXPECT_TRUE(merge->shot_table()->column_exists("ActualStatic"));
    testing::internal::CaptureStdout();
    window->residual_statics_delete();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(merge->shot_table()->column_exists("ActualStatic"));
}

#include "qt/Stream/streameditorwidget.h"
#include "tests/tools/setup_saves.h"

TEST(TabbedWindowResidual, GenerationNeedsAVelocityAndHandsTheStreamToTheJob)
{
    auto window = windowOn("Residual3");
    auto merge = window->merge();
    ShellAnswersScope scope;
    LaunchLog launches;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    ASSERT_TRUE(fs.dir_create(merge->path("SortCMP").child("SortA")));
    window->residual_statics();
    ASSERT_EQ(scope.answers->messages.size(), 1u);
    EXPECT_EQ(scope.answers->messages[0], std::make_pair(QStringLiteral("Cannot create stacks"),
                                                         QStringLiteral("Need to define a stacking velocity")));
    for (const char* v : {"V1", "V2"})
        ASSERT_TRUE(fs.dir_create(merge->path("Velocity").child(v)));
    auto options = merge->dataStore()->tree_get("ResidualStaticsOptions");
    // "v2" must select the folder "V2", which is the second velocity. Of the two other stored
    // values only "leMinTime" comes back as 700; "leName" opens as "synthetic" whatever was
    // stored.
    options->value_set("Velocity", "v2");
    options->value_set("leName", "earlier");
    options->value_set("leMinTime", "700");
    acceptNext([](QWidget* w) {
        EXPECT_TRUE(w->findChild<StreamEditorWidget*>());
        EXPECT_EQ(w->findChild<ComboStringList*>("Velocity")->currentText(), "V2");
        EXPECT_EQ(w->findChild<QLineEdit*>("leName")->text(), "synthetic");
        EXPECT_EQ(w->findChild<QLineEdit*>("leMinTime")->text(), "700");
    });
    testing::internal::CaptureStdout();
    window->residual_statics();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(launches.codes(1), std::vector<std::string>{"SingleCPU"});
    auto job = launches.record(0);
    // "Synthetic" is "0" here and "1" for the synthetic test. The defaults differ as well:
    // "leiter" is 20 against 10, and "lemaxofftime" 20 against 100. No sort is chosen, so the only
    // one present, SortA, is used.
    for (const auto& [key, value] : std::vector<std::pair<const char*, const char*>>{
             {"ClassName", "CMPResidualStatics"}, {"Synthetic", "0"}, {"Velocity", "V2"}, {"Sort", "SortA"},
             {"leName", "synthetic"}, {"leMinTime", "700"}, {"leiter", "20"}, {"lemaxofftime", "20"}})
        EXPECT_EQ(job->value_get(key, "absent"), value) << key;
    EXPECT_TRUE(job->buffer_exists("Stream"));
}
