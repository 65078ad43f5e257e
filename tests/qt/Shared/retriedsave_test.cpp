#include "qt/Shared/retriedsave.h"

#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/askuser.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/testsupport.h"

#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

std::shared_ptr<DataStore> record(int value)
{
    auto r = std::make_shared<DataStore>();
    r->value_set_int("Value", value);
    return r;
}

int storedValue(const std::string& path)
{
    return VelmoraFileSystem::instance().dataStore_read(VelmoraAppData::root_path_of(path))->value_get_int("Value", -1);
}

// A part of a window with edits it may fail to save.
struct EditingPart : QWidget, UnsavedEdits {
    using QWidget::QWidget;
    QString saveUnsavedEdits() override
    {
        ++tries;
        return unsaved;
    }
    QString unsaved;
    int tries = 0;
};

}  // namespace

// A window's periodic option save that keeps failing is reported and told
// once, however often it is tried (well past the error reporter's limit of
// 100 reports, which would end the window's process), and the old file
// stays; the first save that lands writes the record and ends the run, and
// a later failure is told again.
TEST(RetriedSave, AFailingPeriodicSaveIsToldOnceAndLandsWhenItCan)
{
    struct Case {
        const char* name;
        std::function<std::string(const std::string& dir)> path;
        std::function<std::function<void()>(const std::string& path)> block;  // gives the unblock
    };
    const Case cases[] = {
        {"a plain file where the folder was", [](const std::string& d) { return d + "/Options/window.options"; },
         [](const std::string& p) {
             auto way = std::make_shared<FileInTheWay>(p.substr(0, p.rfind('/')));
             return [way] { way->restore(); };
         }},
        {"a full disk", [](const std::string& d) { return d + "/window.options"; },
         [](const std::string&) {
             auto full = std::make_shared<FullDisk>();
             return [full] { full->restore(); };
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const std::string path = c.path(dir.path().toStdString());
        const RootPath at = VelmoraAppData::root_path_of(path);
        ASSERT_TRUE(VelmoraFileSystem::instance().dir_create(at.parent()));
        ASSERT_TRUE(VelmoraFileSystem::instance().dataStore_save(at, record(1)));
        ScriptedAskScope ask;
        QWidget window;
        RetriedSave save(QStringLiteral("window options"));
        Reports reports;
        std::function<void()> unblock = c.block(path);
        for (int i = 0; i < 150; ++i) EXPECT_FALSE(saveOptionRecord(save, &window, at, record(2)));
        unblock();
        EXPECT_EQ(reports.messages().size(), 1u);
        EXPECT_TRUE(save.failing());
        EXPECT_EQ(ask.ask->boxes(), (std::vector<std::string>{
                                        "Cannot save / The window options could not be saved to " + path +
                                        ".\nThe window keeps what it could not save and tries again."}));
        EXPECT_EQ(storedValue(path), 1);

        EXPECT_TRUE(saveOptionRecord(save, &window, at, record(3)));
        EXPECT_FALSE(save.failing());
        EXPECT_EQ(storedValue(path), 3);

        unblock = c.block(path);
        EXPECT_FALSE(saveOptionRecord(save, &window, at, record(4)));
        unblock();
        EXPECT_EQ(reports.messages().size(), 2u);
        EXPECT_EQ(ask.ask->boxes().size(), 2u);
    }
}

// Program defaults that cannot be saved are told once for the process,
// whichever windows save them, naming the file and why; a save that lands
// ends the run.
TEST(RetriedSave, DefaultsThatCannotBeSavedAreToldOncePerProcess)
{
    const std::string path = VelmoraAppData::instance().defaults_file_path().text();
    ScriptedAskScope ask;
    QWidget first;
    QWidget second;
    {
        FileInTheWay way(path, true);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(saveDefaults(&first));
            EXPECT_FALSE(saveDefaults(&second));
        }
    }
    const std::vector<std::string> told = ask.ask->boxes();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rfind("Defaults not saved / The program defaults could not be saved: cannot write " + path + ": ",
                            0),
              0u)
        << told[0];
    const std::string again = "\nThe window keeps what it could not save and tries again.";
    EXPECT_EQ(told[0].substr(told[0].size() - again.size()), again);
    EXPECT_TRUE(saveDefaults(&second));
    EXPECT_EQ(ask.ask->boxes().size(), 1u);
}

// A save the user asked for tells each failure, naming the file.
TEST(RetriedSave, AUserSaveThatFailsNamesTheFile)
{
    ScriptedAskScope ask;
    const RootPath stream = VelmoraAppData::root_path_of("/x/Stream");
    EXPECT_TRUE(userSaveLanded(nullptr, stream, true));
    EXPECT_FALSE(userSaveLanded(nullptr, stream, false));
    EXPECT_FALSE(userSaveLanded(nullptr, stream, false));
    EXPECT_EQ(ask.ask->boxes(), (std::vector<std::string>(2, "Cannot save / Could not save /x/Stream")));
}

// Before a window closes, each part with edits that still cannot be saved is
// tried once more and named in one question; "No" keeps the window.
TEST(RetriedSave, ClosingAsksOnlyForEditsThatStillCannotBeSaved)
{
    const struct {
        const char* name;
        QString first, second;  // what the two parts still hold unsaved
        bool yes;
        bool closes;
        const char* question;  // empty: none asked
    } cases[] = {
        {"nothing unsaved", "", "", false, true, ""},
        {"one part, kept", "The picks could not be saved to /a.", "", false, false,
         "Unsaved edits / The picks could not be saved to /a.\nClose and lose them?"},
        {"two parts, closed", "The picks could not be saved to /a.", "The stream could not be saved to /b.", true,
         true,
         "Unsaved edits / The picks could not be saved to /a.\nThe stream could not be saved to /b.\nClose and lose "
         "them?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedAskScope ask;
        ask.ask->yesNo = {c.yes};
        QWidget window;
        auto* first = new EditingPart(&window);
        auto* inner = new QWidget(&window);
        auto* second = new EditingPart(inner);
        first->unsaved = c.first;
        second->unsaved = c.second;
        EXPECT_EQ(closeWithUnsavedEdits(&window), c.closes);
        EXPECT_EQ(first->tries, 1);
        EXPECT_EQ(second->tries, 1);
        const std::vector<std::string> asked = ask.ask->of("question");
        if (*c.question) EXPECT_EQ(asked, std::vector<std::string>{c.question});
        else EXPECT_TRUE(asked.empty());
    }
}
