#include "qt/Shared/toolstart.h"

#include "qt/Shared/tools_qt.h"

#include "tests/qt/Shared/launch_recorder_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// Sets an environment variable for the life of the scope.
class EnvScope {
public:
    EnvScope(const char* name, const char* value) : m_name(name) { setenv(name, value, 1); }
    ~EnvScope() { unsetenv(m_name); }

private:
    const char* m_name;
};

// Lets the starts of earlier tests end first.
void waitForNoStarts()
{
    ToolStarts& starts = ToolStarts::instance();
    while (starts.pending() > 0) {
        QSignalSpy ended(&starts, &ToolStarts::ended);
        ASSERT_TRUE(ended.wait(120000));
    }
}

}  // namespace

TEST(ToolStarts, AStartIsShownUntilTheChildShowsAWindowOrSaysWhyNot)
{
    // The real program in each case; VELMORA_TOOL_CHECK closes a shown
    // window at once, and prints a refusal's box instead of showing it.
    struct Case {
        const char* what;
        const char* code;
        const char* name;
        bool shown;
        const char* box;  // the one critical box, from its start; null: none
    };
    const Case cases[] = {
        {"a window that opens", "LCVelmora", "Velmora", true, nullptr},
        {"a code no tool answers", "LCNoSuchTool", "Volume editor", false,
         "Window not opened / Volume editor did not open: unknown launch code \"LCNoSuchTool\"; the known launch "
         "codes are:"},
        {"a tool that refuses, unnamed", "LCGravityProjectWidget", "", false,
         "Window not opened / A tool window did not open: the tool refused to open."},
    };
    EnvScope check("VELMORA_TOOL_CHECK", "1");
    Tools_Qt::launchProgram_set(QStringLiteral(VELMORA_EXECUTABLE));
    ToolStarts& starts = ToolStarts::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        waitForNoStarts();
        Tarnwick::Test::ScriptedAskScope scope;
        QLabel* label = ToolStarts::label_make();
        QSignalSpy ended(&starts, &ToolStarts::ended);
        ASSERT_TRUE(Tools_Qt::launchTool(c.code, nullptr, nullptr, QString::fromLatin1(c.name)));
        // Shown from the moment the process is started.
        const QString line = QStringLiteral("Starting %1 \u2026").arg(*c.name ? c.name : "a tool window");
        EXPECT_EQ(starts.text(), line);
        EXPECT_EQ(label->text(), line);
        EXPECT_FALSE(label->isHidden());
        ASSERT_TRUE(QApplication::overrideCursor());
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);

        ASSERT_TRUE(ended.wait(120000));
        EXPECT_EQ(ended.at(0).at(1).toBool(), c.shown);
        EXPECT_EQ(starts.pending(), 0);
        EXPECT_TRUE(label->isHidden());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        const std::vector<std::string> boxes = scope.ask->boxes();
        if (c.box) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].rfind(c.box, 0), 0u) << boxes[0];
        } else {
            EXPECT_TRUE(boxes.empty()) << boxes[0];
        }
        delete label;
    }
    Tools_Qt::launchProgram_set(QString());
}

TEST(ToolStarts, AProcessThatNeverSpeaksEndsTheSignWithoutABoxAndStartsOverlap)
{
    // A stand-in that knows nothing of the start channel, started twice:
    // both lines show together, and each ends when its process does.
    waitForNoStarts();
    Tarnwick::Test::ScriptedAskScope scope;
    Tarnwick::Test::LaunchRecorder standIn;
    ToolStarts& starts = ToolStarts::instance();
    QSignalSpy ended(&starts, &ToolStarts::ended);
    ASSERT_TRUE(Tools_Qt::launchTool("LCVelmora", nullptr, nullptr, QStringLiteral("Velmora")));
    ASSERT_TRUE(Tools_Qt::launchTool("LCRefractionProject", nullptr, nullptr, QStringLiteral("Merge manager for Demo")));
    EXPECT_EQ(starts.text(), QStringLiteral("Starting Velmora \u2026\nStarting Merge manager for Demo \u2026"));
    while (ended.size() < 2) ASSERT_TRUE(ended.wait(120000));
    for (const QList<QVariant>& end : ended) {
        EXPECT_FALSE(end.at(1).toBool());
        EXPECT_EQ(end.at(2).toString(), QString());
    }
    EXPECT_EQ(standIn.take(2).size(), 2u);
    EXPECT_TRUE(scope.ask->said.empty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // The start channel is the child's alone: a variable this process
    // inherited is not passed on, and a child's own children get none.
    setenv(ToolStarts::kVariable, "1", 1);
    ToolStarts::child_begin();
    EXPECT_EQ(std::getenv(ToolStarts::kVariable), nullptr) << "taken, and stdout is no socket to write to";
}
