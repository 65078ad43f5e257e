/*
 * Tests how the program finds its data root and what VelmoraAppData stores and hands out below it.
 * The root is chosen when the single instance is first used, so each start under test is a new run
 * of this test program: start() passes settings in environment variables to
 * VelmoraAppDataChild.Starts, which prints KEY=value lines that printed() reads back. The other
 * tests call the instance of the test process, whose root, list of roots and defaults they share;
 * a test that changes these puts them back or removes its files. Names and links that lead out of
 * a root must give no path and leave nothing behind.
 */
#include "data/Shared/velmora.h"

#include "data/Shared/datastore.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/line.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Uphole/upholesurvey.h"

#include "tests/tools/foldersnapshot.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using Tarnwick::DataStore;
using Tarnwick::ErrorReporter;
using Tarnwick::VelmoraAppData;
using Tarnwick::VelmoraFileSystem;
using Tarnwick::Test::isChild;
using Tarnwick::Test::runSelf;
using Pairs = std::vector<std::pair<std::string, std::string>>;
using List = std::vector<std::string>;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

QString q(const std::string& s) { return QString::fromStdString(s); }

bool exists(const std::string& path) { return QFileInfo::exists(q(path)); }
bool isDir(const std::string& path) { return QFileInfo(q(path)).isDir(); }

// An ASSERT here returns from this helper only, so the calling test goes on after a failure.
// Parent folders are made on the way.
void writeText(const std::string& path, const std::string& text)
{
    QDir().mkpath(QFileInfo(q(path)).absolutePath());
    QFile f(q(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path;
    f.write(text.data(), static_cast<qint64>(text.size()));
}

// The marker keeps a missing file apart from an empty one, which reads as "".
std::string readText(const std::string& path)
{
    QFile f(q(path));
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll().toStdString();
}

// The root goes into the record exactly as given, even with a NUL inside it, so a test can store a
// path that an environment variable could not carry.
void saveDefaultsWithPath(const std::string& file, const std::string& root)
{
    auto s = std::make_shared<DataStore>();
    s->value_set("Path", root);
    s->value_set("Window", "kept");
    ASSERT_TRUE(fs().dataStore_save(VelmoraAppData::root_path_of(file), s));
}

// The two markers show in a failed comparison whether the file or only its Path entry was missing.
std::string storedPath(const std::string& defaultsFile)
{
    if (!exists(defaultsFile)) return "<no file>";
    return fs().dataStore_read(VelmoraAppData::root_path_of(defaultsFile))->value_get("Path", "<no Path>");
}

// The values of "KEY=value" lines a child printed, in order.
List printed(const std::string& output, const std::string& key)
{
    List values;
    // The key must start a line, so the same text inside a message is not taken. The newline after
    // a value is not consumed and can open the next match, which lets neighbouring lines both be
    // found. Keys go into the pattern unescaped and must be plain words.
    const std::regex line("(^|\n)" + key + "=([^\n]*)");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), line); it != std::sregex_iterator(); ++it)
        values.push_back((*it)[2]);
    return values;
}

// An unset and an empty variable both read as "", so the child treats an empty one as not given.
std::string env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

// A start of the program in its own home (HOME and the settings folder).
Tarnwick::Test::ChildResult start(const std::string& home, const std::string& config, const List& more = {})
{
    // The extra variables follow the two fixed ones. The home and the settings folder belong to
    // the case, so the user's own are not what the child starts from.
    List e{"VELMORA_TEST_HOME=" + home, "VELMORA_TEST_CONFIG_HOME=" + config};
    e.insert(e.end(), more.begin(), more.end());
    return runSelf("VelmoraAppDataChild.Starts", e);
}

// The instance of the test process itself. Its defaults file lies in testHome(), so a child
// started with that home comes to the same root and the two can exchange files.
VelmoraAppData& app() { return VelmoraAppData::instance(); }

// Every entry below `folder` by its bytes, folders with a "/" after them.
std::set<std::string> entriesBelow(const std::string& folder, const std::string& prefix = "")
{
    // Names are read by system calls and kept as bytes, because a QString cannot carry a name that
    // is not UTF-8. For a folder "plain" holding "deeper" the set is "plain/" and "plain/deeper/".
    std::set<std::string> entries;
    DIR* dir = ::opendir(folder.c_str());
    // A folder that cannot be opened gives the same empty set as an empty one.
    if (!dir) return entries;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat info {};
        // lstat looks at the entry itself, so a link to a folder is listed without a slash and not
        // entered. This keeps the walk inside the folder and free of loops.
        const bool isFolder = ::lstat((folder + "/" + name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        entries.insert(prefix + name + (isFolder ? "/" : ""));
        if (isFolder)
            for (const std::string& inner : entriesBelow(folder + "/" + name, prefix + name + "/")) entries.insert(inner);
    }
    ::closedir(dir);
    return entries;
}

// Used by the child to make folders and by the parent to count them, so both sides agree on the
// number.
constexpr int kScratchPerChild = 150;

}  // namespace

// ---- the child: one start of the program ------------------------------------------

TEST(VelmoraAppDataChild, Starts)
{
    // This test is also found when the whole suite runs; without the role of a child it has
    // nothing to do there.
    if (!isChild()) GTEST_SKIP() << "run by another test";
    // The setting has to be stored and synced before instance() is called below, since the root is
    // looked for during that call.
    if (!env("VELMORA_TEST_SETTING").empty()) {
        QSettings settings;
        settings.setValue("VELMORA_DATA_PATH", q(env("VELMORA_TEST_SETTING")));
        settings.sync();
    }
    // Like the setting, the role must be known before the instance is made, because a batch job
    // treats the defaults file differently at the start.
    if (!env("VELMORA_TEST_BATCH").empty()) VelmoraAppData::batchRole_set();
    // A home named by bytes that an environment given as text cannot carry.
    if (!env("VELMORA_TEST_HOME_HEX").empty())
        setenv("HOME", QByteArray::fromHex(QByteArray::fromStdString(env("VELMORA_TEST_HOME_HEX"))).constData(), 1);
    // First use of the instance in this process: here the root is chosen. Whatever steers that
    // choice has to be in place above this line.
    VelmoraAppData& data = VelmoraAppData::instance();
    // As the program's main does.
    if (!data.startupFailure().empty()) {
        std::cout << "STARTUP FAILURE=" << data.startupFailure() << std::endl;
        // The parent takes a failed start from this exit code together with the absence of a ROOT
        // line, which is printed only further down.
        std::exit(ErrorReporter::kExitCode);
    }
    // The DAMAGED line is printed even when there is no copy; the parent then reads one empty
    // value and not an empty list.
    std::cout << "ROOT=" << data.m_velmoraPath << "\nDEFAULTS=" << data.defaults_file_path().text()
              << "\nDAMAGED=" << data.defaults_damagedCopy() << std::endl;

    const std::string action = env("VELMORA_TEST_ACTION");
    if (action == "load-execution") {
        // Twice: a launch's own record is kept once read.
        for (int i = 0; i < 2; ++i) {
            const std::string job = data.executionData_Load()->value_get("Job", "none");
            std::cout << "JOB=" << job << std::endl;
        }
    } else if (action == "path-list") {
        for (const std::string& root : data.pathList_get()) std::cout << "LISTED=" << root << "\n";
        std::cout << std::flush;
    } else if (action == "scratch") {
        // Both children wait at the start line, so that they start together.
        Tarnwick::Test::startLine_arrive(env("VELMORA_TEST_GO"));
        for (int i = 0; i < kScratchPerChild; ++i) std::cout << "SCRATCH=" << data.scratch_path_create().text() << "\n";
        std::cout << std::flush;
    }
}

// ---- finding the data root ---------------------------------------------------------

TEST(VelmoraAppData, FirstStartMakesTheHomeRootAndTheNextStartFindsItAgain)
{
    QTemporaryDir base;
    // Home and settings lie in a fresh folder, so no earlier root can be found and the start
    // really is a first one.
    const std::string home = base.path().toStdString() + "/home";
    const std::string config = base.path().toStdString() + "/config";
    QDir().mkpath(q(home));
    const std::string root = home + "/VelmoraData";

    const auto first = start(home, config);
    ASSERT_EQ(first.exitCode, 0) << first.output;
    EXPECT_EQ(printed(first.output, "ROOT"), List{root});
    EXPECT_NE(first.output.find("VelmoraAppData::VelmoraAppData() path = " + root + "\n"), std::string::npos);
    EXPECT_TRUE(isDir(root + "/ErrorFiles"));
    // This record in the home is what leads the second start to the same root.
    EXPECT_EQ(storedPath(home + "/velmora_defaults.ds"), root);

    const auto second = start(home, config);
    ASSERT_EQ(second.exitCode, 0) << second.output;
    EXPECT_EQ(printed(second.output, "ROOT"), List{root});
    // The two starts are told apart by what they print: the first announces the path it makes, the
    // second reports the defaults as read and must not print "path = " at all.
    EXPECT_NE(second.output.find("VelmoraAppData::VelmoraAppData() m_defaultDataStore OK \n"), std::string::npos);
    EXPECT_EQ(second.output.find("path = "), std::string::npos) << "found through Path, not made again";
}

TEST(VelmoraAppData, RootResolutionCases)
{
    struct Case {
        const char* what;
        bool homeExists;
        // Relative to the case's base folder; "" for none. "/." is a real
        // folder of 2 characters.
        std::string setting;
        // Runs after the config folder, and the home if the case has one, were made and before the
        // child starts. It may be empty when the case needs nothing more.
        std::function<void(const std::string& base)> prepare;
        std::string root;          // expected, relative to base ("@" + text: as is)
        std::string defaultsFile;  // where the record is written, relative to base
        std::string printedPart;   // a line the start must print ("" for none)
        std::string notPrinted;
    };
    // A data root as a start leaves one: with its error reports' folder.
    const auto makeOther = [](const std::string& base) { QDir().mkpath(q(base + "/other/ErrorFiles")); };
    // The defaults file, not the home folder itself; homeRoot below is the folder made when
    // nothing else serves.
    const std::string home = "/home/velmora_defaults.ds";
    const std::string homeRoot = "/home/VelmoraData";
    const std::string ok = "m_defaultDataStore OK";
    // Together the rows fix the order of the search: a usable setting first, then the Path of the
    // defaults, then the root in the home. The printed parts show which way was taken:
    // "m_defaultDataStore OK" stands for a root found through Path, "path = " for the root in the
    // home.
    const Case cases[] = {
        {"setting names an existing folder", true, "/other", makeOther, "/other", home, "", ok},
        {"setting wins over the defaults' Path", true, "/other",
         [&](const std::string& b) {
             // Both folders have to exist here, otherwise the older one might lose merely because
             // it is missing.
             makeOther(b);
             QDir().mkpath(q(b + "/older"));
             saveDefaultsWithPath(b + home, b + "/older");
         },
         "/other", home, "", ok},
        {"setting names a missing folder: the defaults' Path", true, "/gone",
         [&](const std::string& b) {
             makeOther(b);
             saveDefaultsWithPath(b + home, b + "/other");
         },
         "/other", home, ok, "path = "},
        {"missing setting and Path: the home root", true, "/gone",
         [&](const std::string& b) { saveDefaultsWithPath(b + home, b + "/alsoGone"); }, homeRoot, home,
         "path = ", ""},
        {"setting of two characters is ignored", true, "@/.", nullptr, homeRoot, home, "path = ", ""},
        {"defaults file of 10 bytes is not read", true, "",
         [&](const std::string& b) { writeText(b + home, "0123456789"); }, homeRoot, home, "path = ", ok},
        {"defaults file of 11 bytes is read (and, damaged, moved aside)", true, "",
         [&](const std::string& b) { writeText(b + home, "0123456789A"); }, homeRoot, home, "path = ", ok},
        {"no home folder: the record lives in the root", false, "/other", makeOther, "/other",
         "/other/velmora_defaults.ds", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const std::string b = dir.path().toStdString();
        // In the last case the home is left out on purpose. The start must neither fail over this
        // nor make it, which the check at the end of the loop confirms.
        if (c.homeExists) QDir().mkpath(q(b + "/home"));
        QDir().mkpath(q(b + "/config"));
        if (c.prepare) c.prepare(b);
        List more;
        // Without a setting no variable is sent and the child leaves its settings alone. "/other"
        // is put behind the base folder, while "@/." loses only its mark and arrives as the two
        // characters "/.".
        if (!c.setting.empty())
            more.push_back("VELMORA_TEST_SETTING=" + (c.setting[0] == '@' ? c.setting.substr(1) : b + c.setting));

        const auto result = start(b + "/home", b + "/config", more);
        ASSERT_EQ(result.exitCode, 0) << result.output;
        const std::string root = b + c.root;
        EXPECT_EQ(printed(result.output, "ROOT"), List{root}) << result.output;
        EXPECT_EQ(printed(result.output, "DEFAULTS"), List{b + c.defaultsFile});
        // However the root was found, the record must name it afterwards, so that the next start
        // finds it through Path. In the row with the older folder this replaces the path stored
        // there.
        EXPECT_EQ(storedPath(b + c.defaultsFile), root);
        EXPECT_TRUE(isDir(root + "/ErrorFiles"));
        if (!c.printedPart.empty()) {
            EXPECT_NE(result.output.find(c.printedPart), std::string::npos) << result.output;
        }
        if (!c.notPrinted.empty()) {
            EXPECT_EQ(result.output.find(c.notPrinted), std::string::npos) << result.output;
        }
        if (!c.homeExists) {
            EXPECT_FALSE(exists(b + "/home")) << "the home folder was made";
        }
    }
}

// A stored root (the settings' or the defaults' Path) that names a folder
// holding no data root is passed over with a word: a path cut at a NUL in the
// record, or cut down to a folder on the way. The run takes the home root and
// writes nothing in the folder named.
TEST(VelmoraAppData, AStoredRootThatIsNoDataRootIsPassedOver)
{
    struct Case {
        const char* what;
        bool inSetting;
        // The length 6 keeps the leading NUL in the text. "<base>/plain", NUL, "/root" is one
        // stored text, but a system call would read it only as far as "<base>/plain".
        std::string suffix;  // after "<base>/plain"
        bool batch;
    };
    const Case cases[] = {
        {"setting cut to a folder on the way", true, "", false},
        {"defaults' Path with a NUL, batch job", false, std::string("\0/root", 6), true},
        {"defaults' Path with a NUL, window", false, std::string("\0/root", 6), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const std::string b = dir.path().toStdString();
        QDir().mkpath(q(b + "/home"));
        QDir().mkpath(q(b + "/config"));
        // The folder exists and is not empty, so it is turned down for lacking the folders of a
        // data root and not for being missing.
        QDir().mkpath(q(b + "/plain/deeper"));
        List more;
        // A NUL cannot travel in an environment variable, so those rows store the path in the
        // defaults record instead of sending a setting.
        if (c.inSetting) more.push_back("VELMORA_TEST_SETTING=" + b + "/plain" + c.suffix);
        else saveDefaultsWithPath(b + "/home/velmora_defaults.ds", b + "/plain" + c.suffix);
        if (c.batch) more.push_back("VELMORA_TEST_BATCH=1");
        // Taken after the preparation and compared after the start: a root that is passed over
        // must not gain an ErrorFiles folder or a defaults file.
        const auto before = Tarnwick::Test::folderChecksums(b + "/plain");
        const auto result = start(b + "/home", b + "/config", more);
        ASSERT_EQ(result.exitCode, 0) << result.output;
        EXPECT_EQ(printed(result.output, "ROOT"), List{b + "/home/VelmoraData"}) << result.output;
        EXPECT_NE(result.output.find("velmora: the data root " + b + "/plain"), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("is not used: it holds none of the folders of a data root"), std::string::npos);
        EXPECT_EQ(Tarnwick::Test::folderChecksums(b + "/plain"), before);
        // Hidden entries are listed as well, so a lock or temporary file whose name starts with a
        // dot would show here.
        EXPECT_EQ(QDir(q(b + "/plain")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"deeper"});
    }
}

// An item of the defaults' list of data roots cut at a NUL names the folder
// before the NUL, which holds no data root: it is passed over with a word,
// and the list keeps the roots it names truly.
TEST(VelmoraAppData, AListedRootCutAtANulIsPassedOver)
{
    // Window and batch job are both tried because they treat the stored records differently;
    // passing over the cut item must not depend on that.
    for (const bool batch : {false, true})
    for (const bool homeRootNew : {false, true}) {
        SCOPED_TRACE(std::string(batch ? "batch job" : "window") + (homeRootNew ? ", the home's root new" : ""));
        QTemporaryDir dir;
        const std::string b = dir.path().toStdString();
        const std::string root = b + "/home/VelmoraData";
        // A new home root holds nothing yet; it is kept and not said to be
        // passed over, since it is the root this start uses.
        QDir().mkpath(q(homeRootNew ? root : root + "/ErrorFiles"));
        QDir().mkpath(q(b + "/config"));
        QDir().mkpath(q(b + "/plain/deeper"));
        auto defaults = std::make_shared<DataStore>();
        // Path names the home root, so the start itself does not depend on the cut item, which
        // stands only in the list.
        defaults->value_set("Path", root);
        // The cut item comes first, so the good root behind it is listed only if the search goes
        // on after passing an item over.
        defaults->stringList_set("VelmoraPathList", {b + "/plain" + std::string("\0/root", 6), root});
        ASSERT_TRUE(fs().dataStore_save(VelmoraAppData::root_path_of(b + "/home/velmora_defaults.ds"), defaults));
        List more{"VELMORA_TEST_ACTION=path-list"};
        if (batch) more.push_back("VELMORA_TEST_BATCH=1");
        const auto result = start(b + "/home", b + "/config", more);
        ASSERT_EQ(result.exitCode, 0) << result.output;
        EXPECT_EQ(printed(result.output, "LISTED"), List{root}) << result.output;
        EXPECT_NE(result.output.find("velmora: the data root " + b + "/plain named in velmora_defaults.ds is not used: "
                                     "it holds none of the folders of a data root"),
                  std::string::npos)
            << result.output;
        // The words "named in" belong to the message about passing over; looking for them with
        // this root makes sure the message was not given for the root in use.
        EXPECT_EQ(result.output.find("the data root " + root + " named in"), std::string::npos) << result.output;
        EXPECT_EQ(entriesBelow(b + "/plain"), std::set<std::string>{"deeper/"});
    }
}

// A home folder whose path breaks the rule of a data root's names holds no
// data root: a start there makes and writes nothing below it, says why once
// and ends with a failure, whether or not the folder is there already. A
// root named in the settings still serves such a home.
TEST(VelmoraAppData, AHomeWhosePathBreaksTheNameRuleHoldsNoDataRoot)
{
    const struct {
        const char* what;
        // The name with a control character is written as two literals, because in "\x01b" the b
        // would be read as part of the escape.
        std::string home;  // below the case's base folder
        // Whether a window's process keeps its defaults there; the file
        // layer finds no folder at a name that is not UTF-8, and the record
        // then lives in the root.
        bool defaultsInHome;
    } cases[] = {
        {"a colon", "a:b", true},
        {"a backslash", "a\\b", true},
        {"a control character", "a\x01" "b", true},
        // Qt's text of it names another folder, "\xEF\xBF\xBDz".
        {"bytes that are not UTF-8", "\xFFz", false},
    };
    for (const auto& c : cases) {
        for (const bool rootThere : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (rootThere ? ", its VelmoraData there" : ""));
            QTemporaryDir dir;
            const std::string b = dir.path().toStdString();
            const std::string home = b + "/" + c.home;
            // Made by the system call, which takes the name as bytes. Going through QString would
            // name another folder in the last row.
            ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
            if (rootThere) {
                ASSERT_EQ(::mkdir((home + "/VelmoraData").c_str(), 0700), 0);
            }
            QDir().mkpath(q(b + "/config"));
            // Taken of the whole base folder after all the preparation, so the comparison after
            // the refused start covers the home, the config folder and anything made beside them.
            const std::set<std::string> before = entriesBelow(b);
            // The hex digits are plain text and survive the way to the child, which turns them
            // back into bytes and sets HOME before it asks for the instance.
            const List hexHome{"VELMORA_TEST_HOME_HEX=" + QByteArray::fromStdString(home).toHex().toStdString()};
            // The ordinary home passed here is a folder that does not exist. It must stay that
            // way, and the comparison with the entries taken before would show it.
            const auto result = start(b + "/unused", b + "/config", hexHome);
            EXPECT_FALSE(result.crashed);
            EXPECT_EQ(result.exitCode, ErrorReporter::kExitCode) << result.output;
            EXPECT_TRUE(printed(result.output, "ROOT").empty()) << result.output;
            // The whole message is compared. Bytes of the home that cannot be shown appear in it
            // as name_printable writes them, and the list of one item also proves the line was
            // printed once.
            EXPECT_EQ(printed(result.output, "STARTUP FAILURE"),
                      List{"no data root: none is set, and " + Tarnwick::name_printable(home + "/VelmoraData") +
                           " is not used: its path is not one of names a data root may have (absolute, no NUL, "
                           "control character, \\, :, \".\" or \"..\")"})
                << result.output;
            EXPECT_EQ(result.output.find("Refused data root"), std::string::npos) << "told once: " << result.output;
            EXPECT_EQ(entriesBelow(b), before);

            // A root the settings name serves the same home.
            QDir().mkpath(q(b + "/other/ErrorFiles"));
            List withSetting = hexHome;
            withSetting.push_back("VELMORA_TEST_SETTING=" + b + "/other");
            const auto served = start(b + "/unused", b + "/config", withSetting);
            EXPECT_EQ(served.exitCode, 0) << served.output;
            EXPECT_EQ(printed(served.output, "ROOT"), List{b + "/other"}) << served.output;
            // What the served start may leave in the home: the defaults file where that home can
            // be used for it, and the VelmoraData folder only if the test itself had made it.
            std::set<std::string> left;
            if (c.defaultsInHome) left.insert("velmora_defaults.ds");
            if (rootThere) left.insert("VelmoraData/");
            EXPECT_EQ(entriesBelow(home), left);
            // QTemporaryDir cannot remove a name that is not UTF-8.
            std::filesystem::remove_all(home);
        }
    }
}

// A damaged defaults file is never replaced by fresh defaults: a window's
// start moves it aside (named for the window to tell) and writes fresh ones;
// a batch job leaves it as it is and writes no defaults at all.
TEST(VelmoraAppData, ADamagedDefaultsFileIsKeptAside)
{
    // Longer than the 10 bytes below which a defaults file is not read at all, so the start does
    // open it and finds the damage.
    const std::string damaged = std::string(40, '\x7f') + "VelmoraPathList /data/a /data/b";
    for (const bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "batch job" : "window");
        QTemporaryDir dir;
        const std::string b = dir.path().toStdString();
        QDir().mkpath(q(b + "/home/VelmoraData"));
        QDir().mkpath(q(b + "/config"));
        const std::string file = b + "/home/velmora_defaults.ds";
        writeText(file, damaged);
        const auto result =
            start(b + "/home", b + "/config", batch ? List{"VELMORA_TEST_BATCH=1"} : List{});
        ASSERT_EQ(result.exitCode, 0) << result.output;
        EXPECT_EQ(printed(result.output, "ROOT"), List{b + "/home/VelmoraData"});
        // The end of the name changes from run to run, so the copy is searched by pattern. Its
        // full name is then compared with the one the child printed.
        const QStringList aside = QDir(q(b + "/home")).entryList({"velmora_defaults.ds.damaged_*"}, QDir::Files);
        const List copy = printed(result.output, "DAMAGED");
        if (batch) {
            EXPECT_EQ(readText(file), damaged);
            EXPECT_TRUE(aside.isEmpty());
            // One empty value: the line was printed and names no copy. A missing line would give a
            // list without items.
            EXPECT_EQ(copy, List{""});
            EXPECT_NE(result.output.find("is damaged; this job works with fresh defaults"), std::string::npos)
                << result.output;
        } else {
            ASSERT_EQ(aside.size(), 1);
            const std::string kept = b + "/home/" + aside[0].toStdString();
            // The moved file must hold the damaged bytes unchanged, since it is the only place
            // where the user's old entries can still be found.
            EXPECT_EQ(readText(kept), damaged);
            EXPECT_EQ(copy, List{kept});
            EXPECT_EQ(storedPath(file), b + "/home/VelmoraData");
        }
    }
}

// Reading the list of data roots (every broadcast of a job does) writes the
// user's settings and defaults from a window only; a batch job lists the
// same roots and leaves the home and the settings as they were. Neither
// leaves a lock file in the home folder.
TEST(VelmoraAppData, ABatchJobReadsTheDataRootsWithoutWritingThem)
{
    for (const bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "batch job" : "window");
        QTemporaryDir dir;
        const std::string b = dir.path().toStdString();
        // As an earlier start left it (the error reports' folder made).
        QDir().mkpath(q(b + "/home/VelmoraData/ErrorFiles"));
        QDir().mkpath(q(b + "/config"));
        saveDefaultsWithPath(b + "/home/velmora_defaults.ds", b + "/home/VelmoraData");
        // Covers home and config folder together and is taken after the defaults were saved, so
        // whatever differs later was written by the child.
        const auto before = Tarnwick::Test::folderChecksums(b);
        List more{"VELMORA_TEST_ACTION=path-list"};
        if (batch) more.push_back("VELMORA_TEST_BATCH=1");
        const auto result = start(b + "/home", b + "/config", more);
        ASSERT_EQ(result.exitCode, 0) << result.output;
        EXPECT_EQ(printed(result.output, "LISTED"), List{b + "/home/VelmoraData"});
        // The settings file of the child lies below its own config folder. Nothing has made it
        // before the start, so its presence alone shows that the settings were written.
        const bool settingsWritten = QFileInfo::exists(q(b + "/config/Marlowind/Cardovane++.conf"));
        EXPECT_EQ(settingsWritten, !batch);
        // Compared for the batch job only; a window is expected to write its settings while
        // listing the roots.
        if (batch) EXPECT_EQ(Tarnwick::Test::folderChecksums(b), before);
        // The home folder lies outside the data roots: its defaults file is
        // locked on itself, with nothing made beside it.
        EXPECT_FALSE(QFileInfo::exists(q(b + "/home/velmora_defaults.ds_lock")));
    }
}

TEST(VelmoraAppData, NoUsableRootEndsTheProcessWithAnError)
{
    QTemporaryDir dir;
    const std::string b = dir.path().toStdString();
    // A file where the home root would be made, and a remembered root that is gone.
    writeText(b + "/home/VelmoraData", "in the way");
    // Comes after writeText, which also makes the home folder this file goes into. With the
    // remembered root gone and the home root blocked by a file, no way to a root is left.
    saveDefaultsWithPath(b + "/home/velmora_defaults.ds", b + "/gone");
    QDir().mkpath(q(b + "/config"));

    const auto result = start(b + "/home", b + "/config");
    EXPECT_FALSE(result.crashed);
    EXPECT_EQ(result.exitCode, ErrorReporter::kExitCode) << result.output;
    EXPECT_NE(result.output.find("MESSAGE: Error, m_velmoraPath not valid" + b + "/gone\n"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("STARTUP FAILURE=no data root: " + b + "/gone is not a folder, and " + b +
                                 "/home/VelmoraData could not be made: a part of " + b +
                                 "/home/VelmoraData is not a folder"),
              std::string::npos)
        << result.output;
    // The child prints its ROOT line only after the check for a failed start, so a value here
    // would mean that it carried on without a root.
    EXPECT_TRUE(printed(result.output, "ROOT").empty()) << "the process went on";
    // The file that stood in the way belongs to the user and must be neither replaced nor emptied.
    EXPECT_EQ(readText(b + "/home/VelmoraData"), "in the way");
}

// ---- execution parameters, defaults, list of roots -----------------------------------

TEST(VelmoraAppData, ExecutionDataSavedHereIsReadByTheNextProcess)
{
    const std::string root = app().velmoraPath().text();
    const std::string file = root + "/execution.data";
    // Another test may have left a record here; the first checks need the state in which there is
    // none.
    QFile::remove(q(file));
    // Loading without a file gives an empty record and not a null pointer, so callers can ask it
    // for values at once.
    EXPECT_TRUE(app().executionData_Load()->tree_keys().empty());
    EXPECT_FALSE(app().executionData_Load()->value_exists("Job"));

    testing::internal::CaptureStdout();
    EXPECT_FALSE(app().executionData_Save(nullptr));
    auto record = std::make_shared<DataStore>();
    record->value_set("Job", "Stack");
    EXPECT_TRUE(app().executionData_Save(record));
    const std::string out = testing::internal::GetCapturedStdout();
    // The full output is compared, in order: the first line comes from the refused null record,
    // the second from the save that worked.
    EXPECT_EQ(out, "VelmoraAppData::executionData_Save DataStore is null\n"
                   "VelmoraAppData::executionData_Save m_velmoraPath 1 " +
                       root + "\n");

    const std::string home = Tarnwick::Test::testHome();
    // The child gets the home of the test process and so arrives at the same root, which the ROOT
    // line confirms before the job is compared.
    const auto child = start(home, home + "/.config", {"VELMORA_TEST_ACTION=load-execution"});
    ASSERT_EQ(child.exitCode, 0) << child.output;
    EXPECT_EQ(printed(child.output, "ROOT"), List{root});
    EXPECT_EQ(printed(child.output, "JOB"), (List{"Stack", "Stack"}));
}

TEST(VelmoraAppData, ALaunchRecordIsReadOnceByItsChildAndRemoved)
{
    const std::string root = app().velmoraPath().text();
    // An ordinary record saved before the launches. It must still be there at the end, which shows
    // that the launch records use files of their own.
    auto hand = std::make_shared<DataStore>();
    hand->value_set("Job", "ByHand");
    testing::internal::CaptureStdout();
    ASSERT_TRUE(app().executionData_Save(hand));
    // Ends the capture begun above and drops the text; only the result of the save matters here.
    testing::internal::GetCapturedStdout();
    auto record = std::make_shared<DataStore>();
    record->value_set("Job", "Launched");
    const std::string name = app().executionData_SaveForLaunch(record);
    EXPECT_TRUE(VelmoraAppData::executionData_launchName_valid(name)) << name;
    // Saving the same record twice must give two names, or two launches close together would read
    // and remove each other's file.
    EXPECT_NE(app().executionData_SaveForLaunch(record), name);

    const std::string home = Tarnwick::Test::testHome();
    struct Case {
        std::string given;
        List jobs;
        // Whether the child must print a MESSAGE line.
        bool reported;  // a refused name or a missing file
    };
    // The order of the first two rows matters: the first child reads the file and removes it, so
    // the same name finds nothing the second time. Within one child the record is kept, hence
    // "Launched" twice. The other rows are names that do not have the launch form as a whole, even
    // where they begin with it.
    const std::vector<Case> cases = {
        {name, {"Launched", "Launched"}, false},
        {name, {"none", "none"}, true},  // removed by the first child
        {"../execution.data", {"none", "none"}, true},
        {"execution_1_2_3.data/../execution.data", {"none", "none"}, true},
        {"execution.data", {"none", "none"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const auto child = start(home, home + "/.config",
                                 {"VELMORA_TEST_ACTION=load-execution", "VELMORA_EXECUTION_FILE=" + c.given});
        ASSERT_EQ(child.exitCode, 0) << child.output;
        EXPECT_EQ(printed(child.output, "JOB"), c.jobs) << child.output;
        EXPECT_EQ(child.output.find("MESSAGE") != std::string::npos, c.reported) << child.output;
    }
    EXPECT_FALSE(exists(root + "/" + name));
    // "ByHand" would be gone if a refused name had fallen back to this file and removed it after
    // reading.
    EXPECT_EQ(fs().dataStore_read(VelmoraAppData::root_path_of(root).child("execution.data"))->value_get("Job", ""),
              "ByHand");
}

TEST(VelmoraAppData, DefaultsRootAndListOfRoots)
{
    const std::string root = app().velmoraPath().text();
    const std::string file = app().defaults_file_path().text();
    EXPECT_EQ(file, Tarnwick::Test::testHome() + "/velmora_defaults.ds");

    // A missing folder changes nothing.
    const std::string before = readText(file);
    // The answer alone is not enough: the root in use and the bytes of the defaults file are
    // compared as well, because a half-done change would mislead the next start.
    EXPECT_FALSE(app().path_set(root + "/missing"));
    EXPECT_EQ(app().m_velmoraPath, root);
    EXPECT_EQ(readText(file), before);

    // The switch's default is stored on reading, and saved with the record.
    {
        // defaults_get gives the record that other threads use too, so changing it directly needs
        // this lock. The block ends the lock before the ordinary calls that follow.
        std::lock_guard<std::recursive_mutex> guard(app().mutex());
        app().defaults_get()->value_set("SuggestionsOn", "0");
    }
    EXPECT_FALSE(app().suggestions_get());
    EXPECT_TRUE(app().suggestions_set(true));
    EXPECT_TRUE(app().suggestions_get());
    // Read from the file again, since the instance would answer from its own record even if
    // nothing had been saved.
    EXPECT_TRUE(fs().dataStore_read(VelmoraAppData::root_path_of(file))->value_get_bool("SuggestionsOn", false));
    EXPECT_TRUE(app().suggestions_set(false));

    // An empty settings list is filled from the record; the root is added.
    QSettings settings;
    // With the settings entry gone, the list has to come from the defaults record prepared in the
    // next block.
    settings.remove("VELMORA_DATA_PATH_LIST");
    settings.sync();
    {
        std::lock_guard<std::recursive_mutex> guard(app().mutex());
        app().defaults_get()->stringList_set("VelmoraPathList", {"/data/a"});
    }
    EXPECT_EQ(app().pathList_get(), (List{"/data/a", root}));
    settings.sync();
    // The completed list goes back to both places, the settings and the defaults file, so they
    // agree again after one read.
    EXPECT_EQ(settings.value("VELMORA_DATA_PATH_LIST").toStringList(), (QStringList{"/data/a", q(root)}));
    EXPECT_EQ(fs().dataStore_read(VelmoraAppData::root_path_of(file))->stringList_get("VelmoraPathList"),
              (List{"/data/a", root}));

    // A list in the settings wins over the record's.
    settings.setValue("VELMORA_DATA_PATH_LIST", QStringList{"/x", q(root), "/y"});
    settings.sync();
    // The root already stands in this list, so it is not added again, and the order of the
    // settings is kept.
    EXPECT_EQ(app().pathList_get(), (List{"/x", root, "/y"}));

    // Other threads may use the record while one saves it.
    std::thread writer([] {
        for (int i = 0; i < 50; ++i) EXPECT_TRUE(app().suggestions_set(i % 2 == 0));
    });
    // Each read also goes through the shared record and may store it, so the two threads compete
    // both for the record and for its file.
    for (int i = 0; i < 50; ++i) app().pathList_get();
    // The writer has to be joined before the file is read, both to end the competition and because
    // a thread destroyed while joinable ends the process.
    writer.join();
    EXPECT_TRUE(fs().dataStore_read(VelmoraAppData::root_path_of(file))->value_exists("SuggestionsOn"));
}

// The setters that store the defaults answer false when the file cannot be
// written (a full disk), and the file keeps what it held.
TEST(VelmoraAppData, DefaultsThatCannotBeSavedAnswerFalse)
{
    const std::string file = app().defaults_file_path().text();
    const std::string root = app().velmoraPath().text();
    const List roots = app().pathList_get();
    const bool suggestions = app().suggestions_get();
    // Taken last, because reading the list above may itself store the defaults.
    const std::string before = readText(file);
    {
        Tarnwick::Test::FullDisk full;
        Tarnwick::Test::Reports reports;
        // A value that differs from the current one is tried, so an answer of true cannot come
        // from there being nothing to change.
        EXPECT_FALSE(app().suggestions_set(!suggestions));
        EXPECT_FALSE(app().pathList_set(roots));
        // The folder exists and is already the root, so only the save that fails can make this
        // false.
        EXPECT_FALSE(app().path_set(root));
    }
    EXPECT_EQ(readText(file), before);
    // Run after the block has ended the full disk: the same setters must work again, and they
    // bring the values held in memory back to those of the file.
    EXPECT_TRUE(app().suggestions_set(suggestions));
    EXPECT_TRUE(app().pathList_set(roots));
}

// What lies below a data root is told by the resolved paths: ".." and links
// lead in or out as they lead the operating system.
TEST(VelmoraAppData, PathsHeldByTheDataRoots)
{
    const std::string base = Tarnwick::Test::testHome() + "/held";
    const std::string root = base + "/Root";
    // RootX begins with the letters of Root but is another folder. Paths must be compared name by
    // name, or it would count as lying below the root.
    for (const std::string& d : {root + "/Datasets/Line1", base + "/RootX/Line1", base + "/Outside/Line1"})
        ASSERT_TRUE(QDir().mkpath(q(d)));
    ASSERT_TRUE(QFile::link(q(base + "/Outside/Line1"), q(root + "/Datasets/LinkOut")));
    ASSERT_TRUE(QFile::link(q(root + "/Datasets/Line1"), q(base + "/Outside/LinkIn")));
    const List saved = app().pathList_get();
    // The root is listed with a slash at its end, which must make no difference to the answers.
    EXPECT_TRUE(app().pathList_set({root + "/"}));
    // Held below a root; held with the root itself counted; named by its
    // text or held so.
    struct Case {
        std::string path;
        // held and withRoot differ only for the root itself. named is also true for a path whose
        // text lies below the root although it does not resolve to a place there.
        bool held, withRoot, named;
    };
    // LinkIn stands outside but leads to Root/Datasets/Line1, so it is held. LinkOut has the text
    // of a path below the root but leads outside, and Missing cannot be resolved; both are only
    // named.
    const Case cases[] = {
        {root + "/Datasets/Line1", true, true, true},
        {root + "/Datasets/Line1/", true, true, true},
        {base + "/Outside/LinkIn", true, true, true},
        {root, false, true, true},
        {root + "/", false, true, true},
        {base + "/RootX/Line1", false, false, false},
        {root + "/../Outside/Line1", false, false, false},
        {root + "/Datasets/LinkOut", false, false, true},
        {root + "/Datasets/Missing", false, false, true},
        {"Root/Datasets/Line1", false, false, false},
        {"", false, false, false},
    };
    // A relative path is none of them, wherever the process works.
    const QString workedIn = QDir::currentPath();
    // From this folder the relative path in the table would lead to a folder that really is below
    // the root. It must be turned down for being relative and not because it leads nowhere.
    ASSERT_TRUE(QDir::setCurrent(q(base)));
    for (const Case& c : cases) {
        EXPECT_EQ(app().pathList_holds(c.path), c.held) << c.path;
        EXPECT_EQ(app().pathList_holds(c.path, true), c.withRoot) << c.path;
        EXPECT_EQ(app().pathList_names(c.path), c.named) << c.path;
    }
    // Has to come before the cleanup at the end, which removes the folder the process is working
    // in.
    ASSERT_TRUE(QDir::setCurrent(workedIn));
    // The file layer keeps its lock files inside the roots of the list and
    // the current one; a file elsewhere gets none.
    EXPECT_TRUE(
        fs().within_data_roots(VelmoraAppData::root_path_of(root).child("Datasets", "Line1").child("shot.bin")));
    // The current root is not in the list at this point and counts all the same.
    EXPECT_TRUE(fs().within_data_roots(app().velmoraPath().path().child("execution.data")));
    EXPECT_FALSE(
        fs().within_data_roots(VelmoraAppData::root_path_of(base).child("Outside", "Line1").child("line.sgy")));
    // Putting the list back is part of the test: the same file that was within the roots above
    // must no longer be after this.
    EXPECT_TRUE(app().pathList_set(saved));
    EXPECT_FALSE(
        fs().within_data_roots(VelmoraAppData::root_path_of(root).child("Datasets", "Line1").child("shot.bin")));
    QDir(q(base)).removeRecursively();
}

// Where a user's output may not go: a relative path, and any place that,
// with links (a dangling one too) and ".." taken as the system takes them,
// is a data root of the list, one of its own files or lies in one of its
// program folders. A folder of the user's own in a root, and a link from
// there out of it, are the user's.
TEST(VelmoraAppData, OutputsAmongTheProgramsOwnFilesAreRefused)
{
    const std::string base = Tarnwick::Test::testHome() + "/outputs";
    const std::string root = app().velmoraPath().text();
    const std::string other = base + "/Other";
    const std::string out = base + "/Outside";
    // Mine stands for a folder of the user's own inside the current root and JobFiles for one of
    // the program's; the refusals depend on this difference.
    for (const std::string& d : {other + "/Merges/M", out, root + "/Mine", root + "/JobFiles"})
        ASSERT_TRUE(QDir().mkpath(q(d)));
    // Makes a symbolic link at the second path that leads to the first.
    const auto link = [](const std::string& target, const std::string& at) {
        ASSERT_TRUE(QFile::link(q(target), q(at))) << at;
    };
    link(root + "/JobFiles", out + "/jobfiles");
    link(root, out + "/root");
    link(root + "/Merges/New/made", out + "/dangling");
    link(out, root + "/Mine/away");
    link(other, base + "/OtherLink");
    // A hard link outside of a merge's file, and one of a file of the user's.
    ASSERT_TRUE(QDir().mkpath(q(root + "/Merges/Line/DatasetConnections")));
    const std::string connection = root + "/Merges/Line/DatasetConnections/id_1000.connection";
    // The file must exist before the hard link to it can be made, unlike the targets of symbolic
    // links, one of which is left missing above.
    ASSERT_TRUE(fs().text_save(VelmoraAppData::root_path_of(connection), {"1000"}));
    // The global function is named with :: because the lambda of the same name would hide it. A
    // hard link is a second name of the same file and has no target to follow, so resolving the
    // path alone does not show that it is a merge's file.
    ASSERT_EQ(::link(connection.c_str(), (out + "/hard.connection").c_str()), 0);
    ASSERT_TRUE(fs().text_save(VelmoraAppData::root_path_of(root).child("Mine", "own.txt"), {"x"}));
    ASSERT_EQ(::link((root + "/Mine/own.txt").c_str(), (out + "/hard.txt").c_str()), 0);
    const List saved = app().pathList_get();
    // The second root as the list names it: through a link.
    EXPECT_TRUE(app().pathList_set({root, base + "/OtherLink/"}));

    const std::string own = "which holds the program's own files";
    struct Case {
        std::string path;
        // Whether the output would be a folder or a file. The same root is refused in both forms,
        // once as a folder and once as a path with a slash at its end.
        bool folder;
        std::string said;  // part of the refusal; empty: taken
    };
    // Each path is judged by where it ends. Mine/away leaves the root through a link and is taken,
    // while jobfiles/new.txt starts outside and lands in JobFiles, so it is refused. The refusal
    // names a root as the list spells it, here through OtherLink, and not by its resolved path.
    const std::vector<Case> cases = {
        {"picks.txt", false, "a relative path"},
        {"./out", true, "a relative path"},
        {root + "/Merges/Line/DatasetConnections/id_1000.connection", false, "\"Merges\" of the data root " + root},
        {root + "/Merges/Line", true, own},
        {root + "/Datasets/x", false, own},
        {root + "/.claim/x", false, own},
        {root + "/execution.data", false, "a file of the data root " + root + " itself"},
        {root, true, "it is the data root " + root},
        {root + "/", false, "it is the data root " + root},
        {root + "/Mine/picks.txt", false, ""},
        {root + "/Mine", true, ""},
        {root + "/Mine/away/picks.txt", false, ""},
        {out + "/picks.txt", false, ""},
        {out + "/../Outside/./picks.txt", false, ""},
        {out + "/jobfiles/new.txt", false, "\"JobFiles\""},
        // ".." after a link is taken from where the link leads: the root.
        {out + "/jobfiles/../picks.txt", false, "itself"},
        {out + "/root/JobDetails/x", false, "\"JobDetails\""},
        {out + "/root", true, "it is the data root"},
        {out + "/dangling", false, "\"Merges\""},
        {other + "/Merges/M/x", false, "of the data root " + base + "/OtherLink"},
        {other + "/mine.txt", false, "itself"},
        {out + "/hard.connection", false, "/Merges/Line/DatasetConnections/id_1000.connection: writing it would change"},
        {out + "/hard.txt", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + (c.folder ? " (folder)" : ""));
        // Gives the reason as text, and an empty text means the output may be written there.
        const std::string why = app().output_path_refusal(c.path, c.folder);
        if (c.said.empty()) EXPECT_EQ(why, "");
        else EXPECT_NE(why.find(c.said), std::string::npos) << why;
    }
    EXPECT_TRUE(app().pathList_set(saved));
    // This is the current root of the whole test process, so only the folders made for this test
    // are removed and not the root itself.
    QDir(q(root + "/Mine")).removeRecursively();
    QDir(q(root + "/Merges/Line")).removeRecursively();
    QDir(q(base)).removeRecursively();
}

// A merge or model folder reached through a link that leads out of its data
// root is not used: no path (one report naming the link), no merge, and a
// writer makes nothing there. Links that stay inside, and a root that is
// itself a link, are used as they are.
TEST(VelmoraAppDataFolders, LinksOutOfTheDataRootAreNotUsed)
{
    const std::string base = Tarnwick::Test::testHome() + "/links";
    const std::string root = base + "/Root", other = base + "/Other", outside = base + "/Outside";
    // Root is the data root with a sound merge, Other is a root whose top folders will themselves
    // be links, and Outside is the place the links lead to.
    for (const std::string& d : {root + "/Merges/Good/AANS/Real", other, outside + "/Evil", outside + "/Merges/M",
                                 outside + "/Model"})
        ASSERT_TRUE(QDir().mkpath(q(d)));
    // The merges outside get a record too, so they would count as whole merges if the links were
    // followed. That they are not found can then only be due to the links.
    auto description = std::make_shared<DataStore>();
    for (const std::string& m : {root + "/Merges/Good", outside + "/Evil", outside + "/Merges/M"})
        ASSERT_TRUE(fs().dataStore_save(VelmoraAppData::root_path_of(m).child("Description.file"), description));
    ASSERT_TRUE(QFile::link(q(outside + "/Evil"), q(root + "/Merges/Evil")));
    ASSERT_TRUE(QFile::link(q(base + "/nowhere"), q(root + "/Merges/Dangling")));
    ASSERT_TRUE(QFile::link(q(outside + "/Model"), q(root + "/Merges/Good/AANS/Out")));
    // The counterpart of the link above it: the same kind of link in the same folder, but its
    // target stays inside the root and so must be accepted.
    ASSERT_TRUE(QFile::link(q(root + "/Merges/Good/AANS/Real"), q(root + "/Merges/Good/AANS/In")));
    // Here the folder of all merges is the link, one level higher than in Root, so each part of a
    // path has to be looked at and not just the last one.
    ASSERT_TRUE(QFile::link(q(outside + "/Merges"), q(other + "/Merges")));
    ASSERT_TRUE(QFile::link(q(root), q(base + "/RootLink")));
    ASSERT_TRUE(QDir().mkpath(q(outside + "/Datasets/Velmora_Picks")));
    ASSERT_TRUE(QFile::link(q(outside + "/Datasets"), q(other + "/Datasets")));
    // The other folders and files of a root, each the last entry of its path.
    for (const char* d : {"/GravityProjects/Real", "/ScratchDisk", "/UpholeSurveys", "/Out"})
        ASSERT_TRUE(QDir().mkpath(q(outside + d)));
    ASSERT_TRUE(QDir().mkpath(q(root + "/GravityProjects")));
    ASSERT_TRUE(QDir().mkpath(q(root + "/UpholeSurveys")));
    ASSERT_TRUE(QFile::link(q(outside + "/GravityProjects"), q(other + "/GravityProjects")));
    ASSERT_TRUE(QFile::link(q(outside + "/GravityProjects/Real"), q(root + "/GravityProjects/Out")));
    ASSERT_TRUE(QFile::link(q(outside + "/ScratchDisk"), q(other + "/ScratchDisk")));
    ASSERT_TRUE(QFile::link(q(outside + "/Out"), q(root + "/UpholeSurveys/Out")));
    ASSERT_TRUE(QFile::link(q(outside + "/Out"), q(root + "/Merges/Good/" + Tarnwick::Hdr::DatasetConnections)));
    // Compared at the end with the same listing, to show that no call made something beside the
    // folders prepared here.
    const auto before = QDir(q(outside)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    struct Case {
        const char* what;
        // A function and not a ready value, so that the lookup runs inside the loop, where its
        // reports are collected and its output is captured.
        std::function<std::string()> path;
        std::string expected;
        std::string link;  // named by the report; empty: no report
    };
    using V = VelmoraAppData;
    // Refused lookups expect an empty path and the exact link to blame, which may stand above the
    // entry asked for: "Evil" is named for its Flows folder, and Merges for the merge M.
    // uphole_exists answers with a bool, so its row turns true into "exists" to fit the table.
    const std::vector<Case> cases = {
        {"merge linked out", [&] { return V::merge_path_get(VelmoraAppData::data_root(root), "Evil").text(); }, "", root + "/Merges/Evil"},
        {"existing merge linked out", [&] { return V::merge_path_existing(VelmoraAppData::data_root(root), "Evil").text(); }, "",
         root + "/Merges/Evil"},
        {"flows of a merge linked out", [&] { return V::merge_flows_path_get(VelmoraAppData::data_root(root), "Evil").text(); }, "",
         root + "/Merges/Evil"},
        {"dangling link", [&] { return V::merge_path_get(VelmoraAppData::data_root(root), "Dangling").text(); }, "", root + "/Merges/Dangling"},
        {"Merges linked out", [&] { return V::merge_path_existing(VelmoraAppData::data_root(other), "M").text(); }, "", other + "/Merges"},
        {"model linked out", [&] { return V::merge_aans_path_get(VelmoraAppData::data_root(root), "Good", "Out").text(); }, "",
         root + "/Merges/Good/AANS/Out"},
        {"model linked inside", [&] { return V::merge_aans_path_get(VelmoraAppData::data_root(root), "Good", "In").text(); },
         root + "/Merges/Good/AANS/In", ""},
        {"merge inside", [&] { return V::merge_path_existing(VelmoraAppData::data_root(root), "Good").text(); }, root + "/Merges/Good", ""},
        {"root that is a link", [&] { return V::merge_path_existing(VelmoraAppData::data_root(base + "/RootLink"), "Good").text(); },
         base + "/RootLink/Merges/Good", ""},
        {"Merges linked out, as a folder", [&] { return V::merges_path(VelmoraAppData::data_root(other)).text(); }, "", other + "/Merges"},
        {"Merges inside", [&] { return V::merges_path_existing(VelmoraAppData::data_root(root)).text(); }, root + "/Merges", ""},
        {"Datasets linked out", [&] { return V::datasets_kind_path(VelmoraAppData::data_root(other), "Velmora_Picks").text(); }, "",
         other + "/Datasets"},
        {"a datasets folder inside, not made by the lookup", [&] { return V::datasets_kind_path(VelmoraAppData::data_root(root), "Sqlite").text(); },
         root + "/Datasets/Sqlite", ""},
        {"GravityProjects linked out", [&] { return V::gravityProject_path(VelmoraAppData::data_root(other), "Real").text(); }, "",
         other + "/GravityProjects"},
        {"a gravity project linked out", [&] { return V::gravityProject_path(VelmoraAppData::data_root(root), "Out").text(); }, "",
         root + "/GravityProjects/Out"},
        {"a gravity project inside, not made", [&] { return V::gravityProject_path(VelmoraAppData::data_root(root), "New").text(); },
         root + "/GravityProjects/New", ""},
        {"ScratchDisk linked out", [&] { return V::scratchDisk_path(VelmoraAppData::data_root(other)).text(); }, "", other + "/ScratchDisk"},
        {"ScratchDisk inside, not made", [&] { return V::scratchDisk_path(VelmoraAppData::data_root(root)).text(); }, root + "/ScratchDisk", ""},
        {"a merge entry linked out", [&] { return V::merge_file_path(VelmoraAppData::data_root(root), "Good", Tarnwick::Hdr::DatasetConnections).text(); }, "",
         root + "/Merges/Good/" + Tarnwick::Hdr::DatasetConnections},
        {"a merge entry inside", [&] { return V::merge_file_path(VelmoraAppData::data_root(root), "Good", "MoveoutTrend").text(); },
         root + "/Merges/Good/MoveoutTrend", ""},
        {"a merge entry of a merge linked out", [&] { return V::merge_file_path(VelmoraAppData::data_root(root), "Evil", "MoveoutTrend").text(); }, "",
         root + "/Merges/Evil"},
        {"an uphole survey linked out",
         [&] { return std::string(V::uphole_exists(VelmoraAppData::data_root(root), "Out") ? "exists" : ""); }, "",
         root + "/UpholeSurveys/Out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new collector for each row, so that the count of one report below belongs to this
        // lookup alone.
        Tarnwick::Test::Reports reports;
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.path(), c.expected);
        testing::internal::GetCapturedStdout();
        if (c.link.empty()) {
            EXPECT_TRUE(reports.messages().empty()) << testing::PrintToString(reports.messages());
        } else {
            // Exactly one report, even where a path is built from several parts, each of which
            // passes the same check.
            ASSERT_EQ(reports.messages().size(), 1u) << testing::PrintToString(reports.messages());
            EXPECT_TRUE(reports.any("through the link " + c.link + ", which leads out of the data root"))
                << reports.messages().front();
        }
    }
    testing::internal::CaptureStdout();
    // The record Description.file does lie behind this link, so finding it there must not be
    // enough for the merge to exist.
    EXPECT_FALSE(V::merge_exists(VelmoraAppData::data_root(root), "Evil"));
    EXPECT_FALSE(V::merge_exists(VelmoraAppData::data_root(other), "M"));
    EXPECT_FALSE(V::folder_make(VelmoraAppData::data_root(root), V::root_path_of(root + "/Merges/Evil/Flows")));
    EXPECT_FALSE(V::folder_make(VelmoraAppData::data_root(root), V::root_path_of(root + "/Merges/Dangling")));
    EXPECT_FALSE(V::folder_make(VelmoraAppData::data_root(other), V::root_path_of(other + "/Merges/New")));
    // Passes through the link In, which stays inside the root, and shows that folder_make does not
    // turn down links as such.
    EXPECT_TRUE(V::folder_make(VelmoraAppData::data_root(root), V::root_path_of(root + "/Merges/Good/AANS/In/Sub")));
    // The root as a record may spell it (through "..", a slash at the end):
    // the entries below it are checked all the same, whether the path was
    // grown from that spelling or from another. A root spelt through ".."
    // names nothing at all (the kernel may take its ".." elsewhere), so no
    // merge is found below it either.
    for (const std::string& spelt : {base + "/Other/../Root", root + "/"}) {
        SCOPED_TRACE(spelt);
        EXPECT_FALSE(V::merge_path_get(VelmoraAppData::data_root(spelt), "Evil").valid());
        EXPECT_FALSE(V::merge_file_path(VelmoraAppData::data_root(spelt), "Good", Tarnwick::Hdr::DatasetConnections).valid());
        // The root and the folder are spelt differently here, so the folder's place below the root
        // cannot be found by comparing the two texts alone.
        EXPECT_FALSE(V::folder_make(VelmoraAppData::data_root(spelt), V::root_path_of(root + "/Merges/Evil/Flows")));
        EXPECT_FALSE(V::folder_make(VelmoraAppData::data_root(spelt), V::root_path_of(root + "/Merges/Good/AANS/Out/Sub")));
        // True for root + "/", which still names its merges, and false for the spelling through
        // "..", which yields no path at all.
        EXPECT_EQ(V::merge_path_existing(VelmoraAppData::data_root(spelt), "Good").valid(), spelt.back() == '/');
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(QDir(q(outside)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    // The listing above shows only the top of Outside, so the places deeper down where folder_make
    // was sent are checked one by one.
    EXPECT_FALSE(exists(outside + "/Evil/Flows"));
    EXPECT_FALSE(exists(outside + "/Merges/New"));
    EXPECT_FALSE(exists(base + "/nowhere"));
    EXPECT_FALSE(exists(root + "/Datasets")) << "a lookup makes nothing";
    EXPECT_FALSE(exists(root + "/ScratchDisk")) << "a lookup makes nothing";
    EXPECT_FALSE(exists(root + "/GravityProjects/New")) << "a lookup makes nothing";
    QDir(q(base)).removeRecursively();
}

// ---- the layout below a data root --------------------------------------------------------

TEST(VelmoraAppDataFolders, MergeDatasetProjectAndSurveyFolders)
{
    QTemporaryDir dir;
    const std::string r = dir.path().toStdString();

    // The merge folders are named, never made by asking.
    EXPECT_EQ(VelmoraAppData::merge_path_get(VelmoraAppData::data_root(r), "Line 12").text(), r + "/Merges/Line 12");
    EXPECT_EQ(VelmoraAppData::merge_flows_path_get(VelmoraAppData::data_root(r), "Line 12").text(), r + "/Merges/Line 12/Flows");
    EXPECT_EQ(VelmoraAppData::merge_aans_path_get(VelmoraAppData::data_root(r), "M2", "model1").text(), r + "/Merges/M2/AANS/model1");
    EXPECT_EQ(VelmoraAppData::merge_delayTime_path_get(VelmoraAppData::data_root(r), "M2", "dt").text(), r + "/Merges/M2/DelayTime/dt");
    EXPECT_EQ(VelmoraAppData::merge_vns_path_get(VelmoraAppData::data_root(r), "M2", "v").text(), r + "/Merges/M2/VNS/v");
    EXPECT_FALSE(VelmoraAppData::merge_path_existing(VelmoraAppData::data_root(r), "Ghost").valid());
    EXPECT_FALSE(VelmoraAppData::merge_exists(VelmoraAppData::data_root(r), "Ghost"));
    // A merge that is not there gives an empty record and not a null pointer, so the call can be
    // chained.
    EXPECT_FALSE(VelmoraAppData::merge_description_read(VelmoraAppData::data_root(r), "Ghost")->value_exists("Name"));
    EXPECT_FALSE(exists(r + "/Merges/Line 12"));
    EXPECT_FALSE(exists(r + "/Merges/M2"));
    EXPECT_FALSE(exists(r + "/Merges/Ghost"));
    // A writer makes the folder it writes into.
    EXPECT_TRUE(VelmoraAppData::folder_make(VelmoraAppData::data_root(r), VelmoraAppData::merge_flows_path_get(VelmoraAppData::data_root(r), "Line 12")));
    EXPECT_TRUE(isDir(r + "/Merges/Line 12/Flows"));
    EXPECT_TRUE(VelmoraAppData::folder_make(VelmoraAppData::data_root(r), VelmoraAppData::root_path_of(r + "/Merges/Ghost")));
    EXPECT_TRUE(VelmoraAppData::folder_make(VelmoraAppData::data_root(r), VelmoraAppData::root_path_of(r + "/Merges/M2")));
    // A folder without a description is no merge; why is told naming the
    // record (a folder in its place as well).
    EXPECT_FALSE(VelmoraAppData::merge_exists(VelmoraAppData::data_root(r), "Ghost"));
    // Three ways of not being a merge get three texts: no folder, a folder without its record, and
    // a folder in the place of the record.
    EXPECT_EQ(VelmoraAppData::merge_absence(VelmoraAppData::data_root(r), "None"), "no merge \"None\" in " + r);
    EXPECT_EQ(VelmoraAppData::merge_absence(VelmoraAppData::data_root(r), "Ghost"),
              "the merge \"Ghost\" is not whole: its record " + r + "/Merges/Ghost/Description.file is missing");
    // Takes the name of the record with a folder. It is removed again below, since M2 serves later
    // as a merge with no record at all.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(r + "/Merges/M2/Description.file")));
    EXPECT_EQ(VelmoraAppData::merge_absence(VelmoraAppData::data_root(r), "M2"),
              "the merge \"M2\" is not whole: its record " + r + "/Merges/M2/Description.file is a folder");
    ASSERT_TRUE(QDir().rmdir(QString::fromStdString(r + "/Merges/M2/Description.file")));
    EXPECT_EQ(VelmoraAppData::merge_list(VelmoraAppData::data_root(r)), (List{"Ghost", "Line 12", "M2"}));
    auto description = std::make_shared<DataStore>();
    description->value_set("Name", "Ghost");
    ASSERT_TRUE(fs().dataStore_save(VelmoraAppData::root_path_of(r).child("Merges", "Ghost").child("Description.file"),
                                    description));
    EXPECT_TRUE(VelmoraAppData::merge_exists(VelmoraAppData::data_root(r), "Ghost"));
    EXPECT_EQ(VelmoraAppData::merge_path_existing(VelmoraAppData::data_root(r), "Ghost").text(), r + "/Merges/Ghost");
    EXPECT_EQ(VelmoraAppData::merge_description_read(VelmoraAppData::data_root(r), "Ghost")->value_get("Name", ""), "Ghost");
    // The folder exists but has no record, and reading it gives the same empty record as a merge
    // that is not there.
    EXPECT_FALSE(VelmoraAppData::merge_description_read(VelmoraAppData::data_root(r), "M2")->value_exists("Name"));

    // Datasets: asking creates nothing.
    EXPECT_FALSE(VelmoraAppData::dataset_exists(VelmoraAppData::data_root(r), "D1"));
    EXPECT_FALSE(exists(r + "/Datasets"));
    EXPECT_FALSE(exists(r + "/Datasets/D1"));
    // Unlike merge_path_get, this call does make the folder it names.
    EXPECT_EQ(VelmoraAppData::dataset_path_get(VelmoraAppData::data_root(r), "D1").text(), r + "/Datasets/D1");
    EXPECT_TRUE(isDir(r + "/Datasets/D1"));
    // Still no dataset: the folder made by the lookup is not enough, and the record saved next is
    // what makes it one.
    EXPECT_FALSE(VelmoraAppData::dataset_exists(VelmoraAppData::data_root(r), "D1"));
    ASSERT_TRUE(fs().dataStore_save(VelmoraAppData::root_path_of(r).child("Datasets", "D1").child("Description.file"),
                                    description));
    EXPECT_TRUE(VelmoraAppData::dataset_exists(VelmoraAppData::data_root(r), "D1"));
    EXPECT_EQ(VelmoraAppData::dataset_description_read(VelmoraAppData::data_root(r), "D1")->value_get("Name", ""), "Ghost");

    // Gravity projects: listing makes nothing; the first project makes the
    // folder.
    EXPECT_TRUE(VelmoraAppData::gravityProject_list(VelmoraAppData::data_root(r)).empty());
    EXPECT_FALSE(exists(r + "/GravityProjects"));
    EXPECT_EQ(VelmoraAppData::gravityProject_path_get(VelmoraAppData::data_root(r), "g2").text(), r + "/GravityProjects/g2");
    // g1 is made after g2, so the list below shows the sorting and not the order of making.
    VelmoraAppData::gravityProject_path_get(VelmoraAppData::data_root(r), "g1");
    EXPECT_EQ(VelmoraAppData::gravityProject_list(VelmoraAppData::data_root(r)), (List{"g1", "g2"}));

    // Uphole surveys: listing and asking make nothing; the first survey
    // makes the folder.
    const auto entries = [&] {
        // Only the top of the root is listed, which is where a lookup would leave an UpholeSurveys
        // folder.
        return QDir(QString::fromStdString(r)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    };
    const QStringList rootBefore = entries();
    EXPECT_TRUE(VelmoraAppData::uphole_list(VelmoraAppData::data_root(r)).empty());
    // Keeps what the call prints out of the test's output; the text itself is not checked.
    testing::internal::CaptureStdout();
    const bool before = VelmoraAppData::uphole_exists(VelmoraAppData::data_root(r), "U1");
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(before);
    EXPECT_EQ(entries(), rootBefore) << "listing leaves the root as it was";
    EXPECT_EQ(VelmoraAppData::uphole_path_get(VelmoraAppData::data_root(r), "U1").text(), r + "/UpholeSurveys/U1");
    testing::internal::CaptureStdout();
    // Only the path has been asked for so far, and that is enough for the survey to exist, whereas
    // a dataset also needed a record to be saved.
    EXPECT_TRUE(VelmoraAppData::uphole_exists(VelmoraAppData::data_root(r), "U1"));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(VelmoraAppData::uphole_list(VelmoraAppData::data_root(r)), List{"U1"});

    EXPECT_EQ(VelmoraAppData::path_subdir_create(VelmoraAppData::data_root(r), "IPC").text(), r + "/IPC");
    EXPECT_TRUE(isDir(r + "/IPC"));
}

TEST(VelmoraAppDataFolders, MergeDatasetListFile)
{
    QTemporaryDir dir;
    const std::string r = dir.path().toStdString();
    // The path is given although the merge M does not exist yet. It names the file without
    // promising that it is there.
    const std::string file = VelmoraAppData::merge_datasets_path_get(VelmoraAppData::data_root(r), "M").text();
    EXPECT_EQ(file, r + "/Merges/M/Datasets.csv");
    EXPECT_TRUE(VelmoraAppData::merge_datasets_read(VelmoraAppData::data_root(r), "M").empty());
    // The list is saved into a merge that is there, never into a new folder.
    EXPECT_FALSE(VelmoraAppData::merge_datasets_save(VelmoraAppData::data_root(r), "M", {{"A", "/roots/R"}}));
    EXPECT_FALSE(exists(r + "/Merges/M"));
    // Makes the merge folder. Without it the save below would be refused like the one before.
    ASSERT_TRUE(VelmoraAppData::folder_make(VelmoraAppData::data_root(r), VelmoraAppData::root_path_of(r + "/Merges/M")));

    ASSERT_TRUE(VelmoraAppData::merge_datasets_save(VelmoraAppData::data_root(r), "M", {{"A", "/roots/R"}, {"B 2", "/roots/S"}}));
    EXPECT_EQ(readText(file), "A,/roots/R\nB 2,/roots/S\n");

    // Line by line: A is kept with its blanks and carriage return trimmed, the empty line and the
    // one without a comma are passed over, an empty name or an empty root drops the line, and the
    // third field behind C is ignored.
    writeText(file, "  A ,\t/roots/R \r\n\nno comma\n,/only/root\nname,\nC,/roots/T,extra\n");
    EXPECT_EQ(VelmoraAppData::merge_datasets_read(VelmoraAppData::data_root(r), "M"), (Pairs{{"A", "/roots/R"}, {"C", "/roots/T"}}));
}

TEST(VelmoraAppDataFolders, RefusedNamesGiveNoPathAndMakeNothing)
{
    // Every refusal is reported; run where the reports cannot add up to the
    // reporter's limit.
    const auto child = runSelf("VelmoraAppDataChild.RefusesNames");
    EXPECT_EQ(child.exitCode, 0) << child.output;
    // The exit code is also 0 when the child skips its test or finds none, so the line counting
    // one passed test proves that the checks ran.
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
}

TEST(VelmoraAppDataChild, RefusesNames)
{
    if (!isChild()) GTEST_SKIP() << "run by another test";
    QTemporaryDir dir;
    const std::string r = dir.path().toStdString();
    using V = VelmoraAppData;
    // Each entry turns a call into a function from one name to the text of its path. Where a call
    // takes two names, the other one is good, so the refusal can only concern the name under test.
    const std::vector<std::pair<const char*, std::function<std::string(const std::string&)>>> getters = {
        {"merge_path_get", [&](const std::string& n) { return V::merge_path_get(VelmoraAppData::data_root(r), n).text(); }},
        {"merge_path_existing", [&](const std::string& n) { return V::merge_path_existing(VelmoraAppData::data_root(r), n).text(); }},
        {"merge_flows_path_get", [&](const std::string& n) { return V::merge_flows_path_get(VelmoraAppData::data_root(r), n).text(); }},
        {"merge_datasets_path_get", [&](const std::string& n) { return V::merge_datasets_path_get(VelmoraAppData::data_root(r), n).text(); }},
        {"merge_aans_path_get merge", [&](const std::string& n) { return V::merge_aans_path_get(VelmoraAppData::data_root(r), n, "m").text(); }},
        {"merge_aans_path_get model", [&](const std::string& n) { return V::merge_aans_path_get(VelmoraAppData::data_root(r), "M", n).text(); }},
        {"merge_delayTime_path_get", [&](const std::string& n) { return V::merge_delayTime_path_get(VelmoraAppData::data_root(r), "M", n).text(); }},
        {"merge_vns_path_get", [&](const std::string& n) { return V::merge_vns_path_get(VelmoraAppData::data_root(r), n, "m").text(); }},
        {"dataset_path_get", [&](const std::string& n) { return V::dataset_path_get(VelmoraAppData::data_root(r), n).text(); }},
        {"gravityProject_path_get", [&](const std::string& n) { return V::gravityProject_path_get(VelmoraAppData::data_root(r), n).text(); }},
        {"uphole_path_get", [&](const std::string& n) { return V::uphole_path_get(VelmoraAppData::data_root(r), n).text(); }},
        {"path_subdir_create", [&](const std::string& n) { return V::path_subdir_create(VelmoraAppData::data_root(r), n).text(); }},
        {"subdir_path_get", [&](const std::string& n) { return app().subdir_path_get(n).text(); }},
        {"stream_path_get", [&](const std::string& n) { return app().stream_path_get(n).text(); }},
    };
    // Each refusal is one report; the full set of refused names is checked on
    // path_name_valid itself.
    const std::string bad[] = {"", "..", "../x", "a\\b", std::string("a\0b", 3)};
    auto& reporter = ErrorReporter::instance();
    testing::internal::CaptureStdout();
    for (const auto& g : getters) {
        for (const auto& name : bad) {
            // Read anew before each call, so one call that reports too little or too much does not
            // spoil the rows after it.
            const int64_t count = reporter.errorCount();
            EXPECT_EQ(g.second(name), "") << g.first << " " << name;
            // One report per refusal: a call built on another must not report the same name a
            // second time.
            EXPECT_EQ(reporter.errorCount(), count + 1) << g.first << " " << name;
        }
    }
    // The operations built on the getters fail without touching anything.
    EXPECT_FALSE(V::merge_exists(VelmoraAppData::data_root(r), ".."));
    EXPECT_FALSE(V::merge_datasets_save(VelmoraAppData::data_root(r), "a/b", {{"A", "R"}}));
    EXPECT_TRUE(V::merge_datasets_read(VelmoraAppData::data_root(r), "..").empty());
    // Refused names follow the same rule as missing merges: the result is an empty record that can
    // be asked for values.
    EXPECT_FALSE(V::merge_description_read(VelmoraAppData::data_root(r), "/")->value_exists("Path"));
    EXPECT_FALSE(V::dataset_exists(VelmoraAppData::data_root(r), ".."));
    EXPECT_FALSE(V::dataset_description_read(VelmoraAppData::data_root(r), "..")->value_exists("Path"));
    EXPECT_FALSE(V::uphole_exists(VelmoraAppData::data_root(r), "a/b"));
    // An empty root or base folder would put the folders at the top of the disk.
    EXPECT_FALSE(V::merges_path_get(VelmoraAppData::data_root("")).valid());
    EXPECT_FALSE(V::merge_path_get(VelmoraAppData::data_root(""), "M").valid());
    EXPECT_EQ(V::path_subdir_create(VelmoraAppData::data_root(""), "IPC").text(), "");
    const std::string out = testing::internal::GetCapturedStdout();
    // The name is reported in full, with its NUL written as \x00. Printed as a C string it would
    // end after the a.
    EXPECT_NE(out.find("MESSAGE: Refused merge name for a path: \"a\\x00b\""), std::string::npos) << out;

    // A name is refused before any folder is made for it.
    const QStringList made = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Hidden entries count too. More than fifty refused calls have gone through this root by now,
    // and none may have left a folder.
    EXPECT_TRUE(made.isEmpty()) << made.join(' ').toStdString();
    // "a" is what remains of the name with a NUL when it is cut there. The getters of app() work
    // on the current root and not on the temporary one, so that root is checked as well.
    EXPECT_FALSE(exists(app().velmoraPath().text() + "/a")) << "a refused name reached the current root";
}

// ---- folders and files below the current root ----------------------------------------------

TEST(VelmoraAppDataFolders, MonthFoldersUseEnglishNamesAndChangeWithTheMonth)
{
    std::tm last{};
    // A tm counts years from 1900 and months from 0, so 11 is December and the 0 further down is
    // January.
    last.tm_year = 2026 - 1900;
    last.tm_mon = 11;
    last.tm_mday = 31;
    last.tm_hour = 23;
    last.tm_min = 59;
    // A negative value lets mktime find out by itself whether summer time applies. Zero would
    // claim that it does not.
    last.tm_isdst = -1;
    // The two times lie two minutes apart across the turn of the year, so both the month and the
    // year in the name have to change.
    std::tm next = last;
    next.tm_year = 2027 - 1900;
    next.tm_mon = 0;
    next.tm_mday = 1;
    next.tm_hour = 0;
    next.tm_min = 1;
    EXPECT_EQ(VelmoraAppData::month_folder_name(std::mktime(&last)), "December_2026");
    EXPECT_EQ(VelmoraAppData::month_folder_name(std::mktime(&next)), "January_2027");

    const std::string month = VelmoraAppData::month_folder_name(std::time(nullptr));
    const std::string root = app().velmoraPath().text();
    EXPECT_EQ(app().jobFiles_path_get().text(), root + "/JobFiles/" + month);
    EXPECT_EQ(app().jobDetails_path_get().text(), root + "/JobDetails/" + month);
    EXPECT_TRUE(isDir(root + "/JobFiles/" + month));
    EXPECT_TRUE(isDir(root + "/JobDetails/" + month));
    EXPECT_EQ(app().subdir_path_get("ColorScales").text(), root + "/ColorScales");
    EXPECT_TRUE(isDir(root + "/ColorScales"));
    // The stream paths and the plain lookup make nothing: the save makes the folder.
    fs().dir_remove(VelmoraAppData::root_path_of(root).child("Streams"));
    EXPECT_EQ(app().stream_path_get("first").text(), root + "/Streams/first.stream");
    // No slash is missing here: the file lies directly in the root and its name starts with
    // Streams, so the folder Streams is not involved.
    EXPECT_EQ(app().pickerStream_path_get("Picker.stream").text(), root + "/StreamsPicker.stream");
    // subdir_path only names the folder, while subdir_path_get above also makes it.
    EXPECT_EQ(app().subdir_path("WellCollection").text(), root + "/WellCollection");
    EXPECT_FALSE(exists(root + "/Streams"));
    EXPECT_FALSE(exists(root + "/WellCollection"));
    // A stream file that is a link leading out of the root is not used.
    QDir().mkpath(q(root + "/Streams"));
    QTemporaryDir outside;
    const std::pair<std::string, std::function<std::string()>> linkedFiles[] = {
        {root + "/Streams/linked.stream", [] { return app().stream_path_get("linked").text(); }},
        {root + "/Streamslinked.stream", [] { return app().pickerStream_path_get("linked.stream").text(); }},
    };
    for (const auto& [linked, path] : linkedFiles) {
        SCOPED_TRACE(linked);
        // The target is never made, so this link dangles. Where it leads is enough to refuse it,
        // since a save through it would create the file outside.
        ASSERT_TRUE(QFile::link(outside.path() + "/x.stream", q(linked)));
        Tarnwick::Test::Reports reports;
        EXPECT_EQ(path(), "");
        EXPECT_TRUE(reports.any("through the link " + linked + ", which leads out of the data root"));
        // Removes the link, which otherwise would be found by later tests that use the same root.
        QFile::remove(q(linked));
    }
}

TEST(VelmoraAppDataFolders, ScratchFoldersTakeTheFirstFreeNumber)
{
    const std::string scratch = app().velmoraPath().text() + "/ScratchDisk";
    fs().dir_remove(VelmoraAppData::root_path_of(scratch));
    QDir().mkpath(q(scratch + "/temp_1000"));
    QDir().mkpath(q(scratch + "/temp_1001"));
    writeText(scratch + "/temp_1002", "a file, not a folder");
    // Numbers start at 1000. 1000 and 1001 are taken by folders and 1002 by a file, which blocks
    // the name just as well, so 1003 is the first free one.
    EXPECT_EQ(app().scratch_path_create().text(), scratch + "/temp_1003");
    EXPECT_TRUE(isDir(scratch + "/temp_1003"));
    QDir().rmdir(q(scratch + "/temp_1000"));
    // The search begins at the lowest number again on each call, so the gap left by the removed
    // folder is filled before 1004 is used.
    EXPECT_EQ(app().scratch_path_create().text(), scratch + "/temp_1000");
    EXPECT_EQ(app().scratch_path_create().text(), scratch + "/temp_1004");
    fs().dir_remove(VelmoraAppData::root_path_of(scratch));
}

TEST(VelmoraAppDataFolders, NoScratchFolderBelowAScratchDiskThatLeadsOut)
{
    // The scratch folders' place leads out of the root: no scratch folder is
    // handed out, and none is made anywhere (the top of the disk included).
    const std::string scratch = app().velmoraPath().text() + "/ScratchDisk";
    // Clears the place first, because a link cannot be made where the folder still stands.
    fs().dir_remove(VelmoraAppData::root_path_of(scratch));
    // In the test's home, beside the data root (a temporary folder lies in it).
    const QString outside = q(Tarnwick::Test::testHome() + "/scratch_outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(QFile::link(outside, q(scratch)));
    {
        Tarnwick::Test::Reports reports;
        // No path at all comes back. Building on an empty one would give something like
        // "/temp_1000", at the top of the disk.
        EXPECT_FALSE(app().scratch_path_create().valid());
        EXPECT_TRUE(reports.any("through the link " + scratch + ", which leads out of the data root"));
    }
    // The folder the link leads to must have received nothing.
    EXPECT_TRUE(QDir(outside).isEmpty());
    // The link is removed before its target, so no dangling ScratchDisk is left in the root for
    // the tests that follow.
    QFile::remove(q(scratch));
    QDir(outside).removeRecursively();
}

TEST(VelmoraAppDataFolders, TwoProcessesNeverShareAScratchFolder)
{
    const std::string home = Tarnwick::Test::testHome();
    const std::string scratch = app().velmoraPath().text() + "/ScratchDisk";
    fs().dir_remove(VelmoraAppData::root_path_of(scratch));
    const std::string go = home + "/scratch.start";
    // Clears arrivals left by an earlier run, which would be counted as children and open the
    // start too soon.
    QDir(q(go)).removeRecursively();
    const List e{"VELMORA_TEST_ACTION=scratch", "VELMORA_TEST_GO=" + go};
    Tarnwick::Test::ChildResult first, second;
    // start() returns only when its child has ended, so each child needs a thread of its own to
    // run beside the other.
    std::thread a([&] { first = start(home, home + "/.config", e); });
    std::thread b([&] { second = start(home, home + "/.config", e); });
    // Checked with EXPECT and not ASSERT: returning here would destroy two running threads without
    // a join, which ends the whole process.
    EXPECT_TRUE(Tarnwick::Test::startLine_wait(go, 2));
    Tarnwick::Test::startLine_go(go);
    a.join();
    b.join();
    ASSERT_EQ(first.exitCode, 0) << first.output;
    ASSERT_EQ(second.exitCode, 0) << second.output;
    List all = printed(first.output, "SCRATCH");
    const List more = printed(second.output, "SCRATCH");
    all.insert(all.end(), more.begin(), more.end());
    // Two children with 150 folders each must have printed 300 paths. Checked before the
    // comparison of the sets, which would also hold for a shorter list.
    ASSERT_EQ(all.size(), 2u * kScratchPerChild);
    const std::set<std::string> distinct(all.begin(), all.end());
    EXPECT_EQ(distinct.size(), all.size()) << "a scratch folder was handed out twice";
    for (const auto& p : distinct) EXPECT_TRUE(isDir(p)) << p;
    // The folder was emptied before the start, so one of the two children must have got the first
    // number.
    EXPECT_EQ(distinct.count(scratch + "/temp_1000"), 1u);
    fs().dir_remove(VelmoraAppData::root_path_of(scratch));
}

TEST(VelmoraAppDataFolders, SavedSqlCommands)
{
    const std::string file = app().sqlCommands_path().text();
    EXPECT_EQ(file, app().velmoraPath().text() + "/sql_commands.txt");
    QFile::remove(q(file));
    EXPECT_TRUE(app().sqlCommands_load().empty());

    app().sqlCommand_add("select * from Shot");
    app().sqlCommand_add("select count(*) from Station");
    // A new command goes on top, so the file is in reverse order of adding.
    EXPECT_EQ(readText(file), "select count(*) from Station\nselect * from Shot\n");
    // Equal to a stored command except for case, so it is not added. The stored spelling and its
    // place stay as they were.
    app().sqlCommand_add("SELECT * FROM shot");
    EXPECT_EQ(readText(file), "select count(*) from Station\nselect * from Shot\n");
    EXPECT_EQ(app().sqlCommands_load(), (List{"select count(*) from Station", "select * from Shot"}));

    app().sqlCommands_clear();
    // Clearing empties the file and leaves it in place.
    EXPECT_TRUE(exists(file));
    EXPECT_EQ(readText(file), "");
}

TEST(VelmoraAppDataFolders, PickerControlVersions)
{
    // These controls are kept in the home and not in the data root.
    const std::string file = app().m_homePath + "/picker_controls.ds";
    QFile::remove(q(file));
    EXPECT_EQ(app().pickerControls_versions(), List{"Default"});
    // Asking for the versions has made the file, with "Default" as its only one.
    EXPECT_TRUE(exists(file));

    QFile::remove(q(file));
    // The version is saved when the file is made; changes to the returned
    // record are not.
    app().pickerControls_get("Fast")->value_set("Key", "F");
    // "Default" is not in the file: only the version that was asked for is added when the file is
    // made by this call.
    EXPECT_EQ(fs().dataStore_read(VelmoraAppData::root_path_of(file))->tree_keys(), List{"Fast"});
    EXPECT_FALSE(app().pickerControls_get("Fast")->value_exists("Key"));

    auto controls = std::make_shared<DataStore>();
    controls->value_set("Key", "D");
    EXPECT_TRUE(app().pickerControls_set("Default", controls));
    // A null record is answered with true but stores nothing, as the list of versions below shows
    // by lacking "Ignored".
    EXPECT_TRUE(app().pickerControls_set("Ignored", nullptr));
    EXPECT_EQ(app().pickerControls_versions(), (List{"Default", "Fast"}));
    EXPECT_EQ(app().pickerControls_get("Default")->value_get("Key", ""), "D");
    QFile::remove(q(file));
}

TEST(VelmoraAppDataFolders, DamagedPickerControlsReadAsEmpty)
{
    const std::string file = app().m_homePath + "/picker_controls.ds";
    // Cut short, and bytes that are no record at all: each read of a
    // damaged file is one report and an empty record.
    auto saved = std::make_shared<DataStore>();
    saved->tree_get("Fast")->value_set("A", "Add single pick");
    auto bytes = std::make_shared<Tarnwick::Buffer>(1000);
    saved->serialize(bytes);
    // position() is the number of bytes written, which can be less than the room the buffer was
    // made with, so it is used as the length.
    const std::string whole(reinterpret_cast<const char*>(bytes->data()), bytes->position());
    // The first damaged text starts like a proper record and ends 9 bytes early; the second is
    // wrong from its first byte. A reader may notice these at different points, but the outcome
    // has to be the same.
    for (const std::string& damaged : {whole.substr(0, whole.size() - 9), std::string("not a record")}) {
        writeText(file, damaged);
        Tarnwick::Test::Reports reports;
        EXPECT_FALSE(app().pickerControls_get("Fast")->value_exists("A"));
        EXPECT_EQ(reports.messages().size(), 1u);
        EXPECT_TRUE(reports.any("Damaged picker controls file"));
        // The versions write a fresh "Default" over it.
        EXPECT_EQ(app().pickerControls_versions(), List{"Default"});
        // The second report comes from the versions call, which met the damaged file once more
        // before replacing it.
        EXPECT_EQ(reports.messages().size(), 2u);
        EXPECT_EQ(fs().dataStore_read(VelmoraAppData::root_path_of(file))->tree_keys(), List{"Default"});

        // The file was repaired by the call above, so it is damaged again to see
        // pickerControls_set meet it as well.
        writeText(file, damaged);
        auto controls = std::make_shared<DataStore>();
        controls->value_set("K", "Kill trace");
        EXPECT_TRUE(app().pickerControls_set("Default", controls));
        bool ok = false;
        // The flag is needed because a failed read also gives a record, only an empty one.
        const auto stored = fs().dataStore_read(VelmoraAppData::root_path_of(file), &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(stored->tree_keys(), List{"Default"});
        EXPECT_EQ(stored->tree_get("Default")->value_get("K", ""), "Kill trace");
    }
    QFile::remove(q(file));
}

// ---- the shared line segment and uphole surveys ----------------------------------------

TEST(VelmoraAppDataFiles, SharedLineSegment)
{
    const std::string file = app().velmoraPath().text() + "/line.temp";
    QFile::remove(q(file));
    auto line = app().lineTemp_load();
    EXPECT_FALSE(exists(file)) << "reading the default stores nothing";
    // The segment from (0, 0) to (1, 1) is the default given when no file exists.
    EXPECT_EQ(std::vector<double>({line->x1, line->y1, line->x2, line->y2}), std::vector<double>({0, 0, 1, 1}));

    // A fraction, a negative and a large value: all four must come back exactly, so they are
    // compared without a tolerance.
    app().lineTemp_save(std::make_shared<Tarnwick::Line>(500000.25, 10, -3, 4e6));
    line = app().lineTemp_load();
    EXPECT_EQ(std::vector<double>({line->x1, line->y1, line->x2, line->y2}),
              std::vector<double>({500000.25, 10, -3, 4e6}));
    // Saving null brings the default back, seen from x2 being 1 again instead of -3.
    app().lineTemp_save(nullptr);
    EXPECT_EQ(app().lineTemp_load()->x2, 1.0);
    QFile::remove(q(file));
}

TEST(VelmoraAppDataFiles, UpholeSurveysFromTheirFolderOrTheirDataFile)
{
    using Tarnwick::UpholeSurvey;
    using Tarnwick::UpholeSurvey_Location;
    QTemporaryDir dir;
    const std::string r = dir.path().toStdString();
    const std::string folder = r + "/UpholeSurveys/South";

    testing::internal::CaptureStdout();
    auto fresh = VelmoraAppData::uphole_read(VelmoraAppData::data_root(r), "South");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(fresh->count(), 0);
    // Reading a survey that does not exist has made its folder and its description, but no data
    // file before something is saved.
    EXPECT_TRUE(isDir(folder));
    EXPECT_FALSE(exists(folder + "/data"));
    auto description = fs().dataStore_read(VelmoraAppData::root_path_of(folder).child("Description.file"));
    EXPECT_EQ(description->value_get("Count", ""), "0");
    EXPECT_TRUE(std::regex_match(description->value_get("Time", ""),
                                 std::regex("[A-Z][a-z]{2} [A-Z][a-z]{2} \\d\\d \\d\\d:\\d\\d:\\d\\d \\d{4}")));

    // A depth-time uphole whose first sample at the surface replaces the
    // origin, and an interval-velocity uphole integrated into times.
    auto dt = std::make_shared<UpholeSurvey_Location>(1000.5, 2000.25, 3, "UH1", "");
    // The arguments are depth, measured time and corrected time. The sample at 0.05 takes the
    // place of the origin and is stored with depth 0, so the survey ends up with depths 0 and 5
    // and not with three samples.
    dt->time_add(0.05, 12, 11);
    dt->time_add(5, 20, 19);
    auto vint = std::make_shared<UpholeSurvey_Location>(7, 8, 0, "UH2", "UpholeType_DepthVint");
    // Each velocity holds for the interval above its depth. The first 10 units at 1500 take 10 /
    // 1500 * 1000 = 6.6667, the next 20 at 2000 take 10 more, which gives the 16.6667 checked
    // below.
    vint->vint_add(0, 1500);
    vint->vint_add(10, 1500);
    vint->vint_add(30, 2000);
    // A value in a nested record, to show that the whole record of a location is stored and not
    // only the fields known by name.
    vint->m_record->tree_get("CompMethod1")->value_set("Range", "42");
    fresh->m_locations = {dt, vint};
    VELMORA_SETUP(fresh->save());
    EXPECT_EQ(
        fs().dataStore_read(VelmoraAppData::root_path_of(folder).child("Description.file"))->value_get("Count", ""),
        "2");
    const auto data = fs().buffer_read_file(VelmoraAppData::root_path_of(folder).child("data"));
    EXPECT_GE(data->length(), 2000u);
    // Pins the first bytes of the file, since data written earlier has to stay readable: a change
    // here means a change of the format.
    EXPECT_EQ(Tarnwick::Test::bytesToHex(data->data(), 8), "B3 2A 3A 02 E8 03 00 00");

    // Run on each survey read back below, so that reading from the data file and from the folder
    // must give the same contents. An ASSERT inside it ends only this check.
    auto check = [](const UpholeSurvey& s) {
        ASSERT_EQ(s.count(), 2);
        const auto a = s.location_get(0);
        EXPECT_EQ(a->m_name, "UH1");
        EXPECT_TRUE(a->m_isDepthTime);
        EXPECT_EQ(a->m_record->value_get("UpholeType", ""), "UpholeType_DepthTime");
        EXPECT_EQ(a->m_easting, 1000.5);
        EXPECT_EQ(a->m_northing, 2000.25);
        EXPECT_EQ(a->m_depth, (std::vector<double>{0, 5}));
        EXPECT_EQ(a->m_time_measured, (std::vector<double>{12, 20}));
        EXPECT_EQ(a->m_time_corrected, (std::vector<double>{11, 19}));
        // A location with measured times has no input velocities, and asking for one gives -9999
        // instead of failing.
        EXPECT_EQ(a->input_vint(1), -9999.0);
        const auto b = s.location_get(1);
        EXPECT_TRUE(b->m_isDepthVint);
        EXPECT_EQ(b->m_depth, (std::vector<double>{0, 10, 30}));
        EXPECT_NEAR(b->time_corrected(1), 6.6667, 1e-4);
        EXPECT_NEAR(b->time_measured(2), 16.6667, 1e-4);
        EXPECT_EQ(b->m_input_vint, (std::vector<double>{1500, 1500, 2000}));
        EXPECT_EQ(b->m_record->tree_get("CompMethod1")->value_get("Range", ""), "42");
    };
    testing::internal::CaptureStdout();
    auto fromData = VelmoraAppData::uphole_read(VelmoraAppData::data_root(r), "South");
    // The second way to the same survey: this one knows its folder, while the one read above from
    // the data does not.
    auto fromFolder = std::make_shared<UpholeSurvey>(VelmoraAppData::data_root(r), "South");
    testing::internal::GetCapturedStdout();
    check(*fromData);
    check(*fromFolder);
    EXPECT_EQ(fromFolder->m_folder.text(), folder);

    // Built from the data alone: no folder, nothing saved.
    EXPECT_FALSE(fromData->m_folder.valid());
    fromData->m_locations.clear();
    // This survey is empty now but has no folder to write to, so the save must leave the stored
    // data alone. Writing it out would lose both locations.
    VELMORA_SETUP(fromData->save());
    EXPECT_EQ(fs().buffer_read_file(VelmoraAppData::root_path_of(folder).child("data"))->length(), data->length());
    testing::internal::CaptureStdout();
    check(*VelmoraAppData::uphole_read(VelmoraAppData::data_root(r), "South"));
    testing::internal::GetCapturedStdout();
}

TEST(VelmoraAppDataFiles, DamagedUpholeDataKeepsWhatCanBeTrusted)
{
    using Tarnwick::Buffer;
    using Tarnwick::UpholeSurvey;
    using Tarnwick::UpholeSurvey_Location;
    testing::internal::CaptureStdout();
    auto survey = std::make_shared<UpholeSurvey>(std::make_shared<Buffer>(0));  // reports its bad magic
    testing::internal::GetCapturedStdout();
    // time_add puts a sample behind the origin, so this location has two depths and two times
    // before the next step adds a third depth alone.
    auto a = std::make_shared<UpholeSurvey_Location>(1, 2, 0, "A", "");
    a->time_add(5, 3, 3);
    a->m_depth.push_back(99);  // sample lists no longer of one length
    auto b = std::make_shared<UpholeSurvey_Location>(3, 4, 0, "B", "");
    survey->m_locations = {a, b};
    auto buffer = std::make_shared<Buffer>(100);
    survey->serialize(buffer);
    // Cut the buffer inside the second location.
    auto cut = std::make_shared<Buffer>(buffer->data(), buffer->position() - 40);

    // The reporter keeps the lines of the whole process, so only those from this index on belong
    // to the read below.
    const size_t before = ErrorReporter::instance().recordedLines().size();
    testing::internal::CaptureStdout();
    UpholeSurvey read(cut);
    testing::internal::GetCapturedStdout();
    const auto lines = ErrorReporter::instance().recordedLines();
    std::string reports;
    // From each new line only the text behind "MESSAGE " is kept, 8 characters after its start,
    // and each is closed by a semicolon so that the searches below match whole messages.
    for (size_t i = before; i < lines.size(); ++i)
        if (lines[i] != " ") reports += lines[i].substr(lines[i].find("MESSAGE ") + 8) + ";";
    // The cut record (its reader's own report and the location's), then the
    // unequal lists, reported once for the survey.
    EXPECT_NE(reports.find("Bad location record;"), std::string::npos) << reports;
    EXPECT_NE(reports.find("Damaged sample lists in 1 of 2 locations of survey \"\";"), std::string::npos)
        << reports;
    // Only the first location is left. The one that was cut is dropped altogether and not kept
    // with part of its samples.
    ASSERT_EQ(read.count(), 1);
    const auto loc = read.location_get(0);
    // The lists are brought to their common length: three depths against two times leave two
    // samples, so the 99 is gone.
    EXPECT_EQ(loc->m_depth, (std::vector<double>{0, 5}));
    EXPECT_EQ(loc->sample_count(), 2);
    // An index past the last sample gives 0.0 rather than reading beyond the list.
    EXPECT_EQ(loc->depth(2), 0.0);
}
