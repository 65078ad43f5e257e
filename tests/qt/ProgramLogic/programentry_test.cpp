/*
 * Checks how launch codes from the command line become windows. A table maps a code to a builder
 * that makes the tool's widget; tool_choose runs the builders for the arguments and returns a
 * ToolWindow, and tool_show puts it into a MainWindow. Two extra rows, whose builders count their
 * calls in a shared map, make it visible which tools were built. That map outlives a single test,
 * so a test that compares counts must clear it first.
 */
#include "qt/ProgramLogic/programentry.h"

#include "tests/data/ProgramLogic/ipc_testsupport.h"

#include "data/ProgramLogic/ipc_receiver.h"
#include "qt/ProgramLogic/launchcodetable.h"
#include "qt/ProgramLogic/mainwindow.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

using namespace Tarnwick;

namespace {

// Begins with a space: the launcher's own title part also ends in one, so its title has two spaces
// before the dashes, and a tool's title has one.
constexpr const char* kSuffix = " -- Marlowind -- build date Mon Mar 16 2026";

// Saves a look at a window when VELMORA_SCREENSHOT_DIR names a folder.
void screenshot(QWidget* widget, const char* name)
{
    const char* dir = std::getenv("VELMORA_SCREENSHOT_DIR");
    if (!dir || !*dir) return;
    QApplication::processEvents();
    widget->grab().save(QString(dir) + "/" + name + ".png");
}

std::map<std::string, int>& builds()
{
    static std::map<std::string, int> counts;
    return counts;
}

// Two tool rows of the tests' own, added after the product's rows.
void registerTestTools()
{
    // The static initialiser runs once per process, so both tests may call this in whatever order
    // and the table still gets each code a single time.
    static const bool once = [] {
        auto row = [](const char* code, const char* title, const char* icon, bool fit) {
            // Copies of the pointers are captured because the builder runs after this call has
            // ended; code and title point to string literals, which last as long as the program.
            LaunchCodeTable::instance().add(code, [=](const std::shared_ptr<DataStore>& record) {
                ++builds()[code];
                auto* label = new QLabel(QString("%1 on %2").arg(title).arg(
                    QString::fromStdString(record ? record->value_get("Source", "SEGY") : "null")));
                label->setAlignment(Qt::AlignCenter);
                return ToolWindow{label, title, icon, fit};
            });
        };
        row("Test_ToolA", "Tool A", "", false);
        row("Test_ToolB", "Tool B", LaunchCodeTable::kOxlarkIcon, true);
        return true;
    }();
    (void)once;
}

}  // namespace

TEST(ProgramEntry, TheLauncherIsShownAt500By750)
{
    EXPECT_EQ(ProgramEntry::titleSuffix().toStdString(), kSuffix);
    QPointer<QWidget> launcher = ProgramEntry::launcher_show(ProgramEntry::titleSuffix());
    ASSERT_TRUE(launcher);
    EXPECT_TRUE(launcher->isVisible());
    EXPECT_EQ(launcher->size(), QSize(500, 750));
    EXPECT_EQ(launcher->windowTitle().toStdString(), std::string("Marlowind -- Cardovane++ ") + kSuffix);
    EXPECT_TRUE(IPC_Receiver::instance()->fileSystemMonitor()->m_cleanup) << "the launcher removes stale messages";
    screenshot(launcher, "launcher");
    delete launcher;
}

TEST(ProgramEntry, TheLastMatchingLaunchCodeIsTheToolShown)
{
    registerTestTools();
    struct Case {
        QStringList arguments;
        const char* shown;  // "" for none
        const char* appName;
        std::map<std::string, int> built;
        std::string said;  // the start of standard error; empty for none
    };
    const std::string known = "; the known launch codes are: SingleCPU ";
    const std::vector<Case> cases = {
        {{"/bin/velmora", "Test_ToolA"}, "Tool A", "Test_ToolA", {{"Test_ToolA", 1}}, ""},
        {{"/bin/velmora", "Test_ToolA", "Test_ToolB"}, "Tool B", "Test_ToolA", {{"Test_ToolA", 1}, {"Test_ToolB", 1}},
         ""},
        // A code that names no tool is said, with the codes there are.
        {{"/bin/velmora", "Nothing"}, "", "Nothing", {}, "velmora: unknown launch code \"Nothing\"" + known},
        {{"/bin/velmora", "test_toola"},
         "",
         "test_toola",
         {},
         "velmora: unknown launch code \"test_toola\" (did you mean \"Test_ToolA\"?)" + known},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(" ").toStdString());
        // Counts left from the case before would add up: the second case would find Test_ToolA at
        // 2 instead of 1.
        builds().clear();
        Tarnwick::Test::RecordingSender sender;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const ToolWindow tool = ProgramEntry::tool_choose(c.arguments, std::make_shared<DataStore>(), &sender);
        // Both captures end before the first check, so that a failed check prints to the console
        // and not into the captured text.
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string out = testing::internal::GetCapturedStdout();
        if (c.said.empty()) {
            EXPECT_EQ(err, "");
        } else {
            EXPECT_EQ(err.rfind(c.said, 0), 0u) << err;
            EXPECT_NE(err.find(" Test_ToolA "), std::string::npos) << err;
            EXPECT_EQ(err.back(), '\n');
        }
        EXPECT_EQ(tool.title.toStdString(), c.shown);
        EXPECT_EQ(tool.widget != nullptr, *c.shown != 0);
        // The application name is the first code given, even when a later one supplies the tool
        // shown, and an unknown code is passed on as well.
        EXPECT_EQ(sender.m_appName, c.appName);
        EXPECT_EQ(builds(), c.built);
        std::string expected;
        for (int i = 0; i < c.arguments.size(); ++i)
            expected += "CardovanePP  n " + std::to_string(i) + " of " + std::to_string(c.arguments.size()) +
                        " arg " + c.arguments[i].toStdString() + "\n";
        EXPECT_EQ(out, expected);
        // No window took over the widget, so the test deletes it; for an unknown code it is null,
        // and delete does nothing.
        delete tool.widget;
    }
}

TEST(ProgramEntry, AToolIsShownInAMainWindowOf1300By900)
{
    registerTestTools();
    Tarnwick::Test::RecordingSender sender;
    testing::internal::CaptureStdout();
    auto record = std::make_shared<DataStore>();
    record->value_set("Source", "SEGY");
    const ToolWindow tool = ProgramEntry::tool_choose({"velmora", "Test_ToolB"}, record, &sender);
    testing::internal::GetCapturedStdout();
    QPointer<MainWindow> window = ProgramEntry::tool_show(tool, kSuffix);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->centralWidget(), tool.widget);
    EXPECT_EQ(window->size(), QSize(1300, 900));
    EXPECT_EQ(window->windowTitle().toStdString(), std::string("Tool B") + kSuffix);
    EXPECT_TRUE(window->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_TRUE(window->m_fit) << "the row asks for the fit";
    screenshot(window, "mainwindow");
    window->close();
    // Closing merely schedules the deletion, and with no event loop running the event would wait;
    // sending it here lets the QPointer turn null before the check. The tool's widget goes with
    // the window that holds it.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window) << "a closed tool window is deleted";
}
