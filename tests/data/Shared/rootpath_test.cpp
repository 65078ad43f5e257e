#include "data/Shared/rootpath.h"

#include "data/Shared/buffer.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/tools/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::Reports;

// A path below a data root is made by the root's functions and grows one
// checked name at a time: a name that is not one component makes a path
// that names nothing, after a report, and no access of the file layer
// reaches anything through it.
TEST(RootPath, EveryComponentBelowARootIsOneCheckedName)
{
    QTemporaryDir home;
    const std::string r = home.path().toStdString();
    auto& fs = VelmoraFileSystem::instance();
    fs.data_roots_set({r});
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(r + "/Merges/M")));
    const RootPath root = VelmoraAppData::data_root(r).path();
    ASSERT_TRUE(root.valid());
    EXPECT_EQ(root.child("Merges", "M").text(), r + "/Merges/M");
    EXPECT_EQ(root.child("Merges").child("M").child("ShotTable").name(), "ShotTable");
    EXPECT_EQ(root.child("a.csv").suffixed("_lock").text(), r + "/a.csv_lock");

    Reports reports;
    const std::vector<std::string> refused = {"", ".", "..", "a/b", "a\\b", "a:b", std::string("a\0b", 3), "a\nb",
                                              "\x7f"};
    for (const std::string& name : refused) {
        SCOPED_TRACE(name_printable(name));
        const RootPath bad = root.child("Merges").child(name);
        EXPECT_FALSE(bad.valid());
        EXPECT_FALSE(bad.child("x").valid()) << "nothing grows from a path that names nothing";
        EXPECT_FALSE(fs.buffer_save_file(bad.child("f"), std::make_shared<Buffer>(4), true));
        EXPECT_FALSE(fs.dir_create(bad));
        EXPECT_FALSE(fs.file_exists(bad));
    }
    EXPECT_FALSE(root.child("a.csv").suffixed("/../x").valid());
    EXPECT_GE(reports.messages().size(), refused.size());

    // A path held as text: below a root each part is checked; below none
    // it is a user's path, taken as it stands.
    EXPECT_TRUE(VelmoraAppData::root_path_of(r + "/Merges/M/").valid());
    EXPECT_EQ(VelmoraAppData::root_path_of(r + "/Merges/M/").text(), r + "/Merges/M");
    EXPECT_FALSE(VelmoraAppData::root_path_of(r + "/Merges/a:b/x").valid());
    EXPECT_TRUE(VelmoraAppData::root_path_of("/user/exports/a:b/x.sgy").valid());
    // A folder of the user's own in a root holds the user's names; the
    // program's folders, hidden entries and the root's own files do not.
    EXPECT_EQ(VelmoraAppData::root_path_of(r + "/MyExports/a:b.sgy").text(), r + "/MyExports/a:b.sgy");
    EXPECT_FALSE(VelmoraAppData::root_path_of(r + "/Datasets/a:b").valid());
    EXPECT_FALSE(VelmoraAppData::root_path_of(r + "/.build/a:b").valid());
    EXPECT_FALSE(VelmoraAppData::root_path_of(r + "/a:b.data").valid());
    // A sibling of a user's file (a temporary, a lock) keeps the user's name.
    for (const std::string& user : {std::string("/user/exports/a:b.sgy"), r + "/MyExports/a:b.sgy"}) {
        EXPECT_EQ(VelmoraAppData::root_path_of(user).suffixed(".partial").text(), user + ".partial");
        EXPECT_FALSE(VelmoraAppData::root_path_of(user).suffixed("/x").valid());
        EXPECT_FALSE(VelmoraAppData::root_path_of(user).suffixed(":x").valid());
    }
    EXPECT_FALSE(VelmoraAppData::data_root(r + "/Merges").path().valid()) << "not a data root";
    EXPECT_FALSE(RootPath().valid());

    // Through a valid path the file layer works as by its text.
    const RootPath file = root.child("Merges", "M").child("f.bin");
    EXPECT_TRUE(fs.buffer_save_file(file, std::make_shared<Buffer>(4), false));
    EXPECT_TRUE(fs.file_exists(file));
    EXPECT_EQ(fs.file_size(file), 4);
    fs.data_roots_set({});
}

// A text's ".." is the kernel's only against the working folder, whose name
// holds no link: at the start of a relative text it is taken there, and
// anywhere else (after a name the text gives, which may be a link, or in an
// absolute text) the text names nothing, for the caller to refuse. "." and
// repeated or trailing "/" go.
TEST(RootPath, ADotDotIsTakenOnlyAgainstTheWorkingFolder)
{
    QTemporaryDir home;
    const std::string r = home.path().toStdString();
    auto& fs = VelmoraFileSystem::instance();
    fs.data_roots_set({r});
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(r + "/Merges/M")));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(r + "/Other/deep")));
    // A link whose ".." is the folder above its target, not "Merges".
    ASSERT_TRUE(QFile::link(QString::fromStdString(r + "/Other/deep"), QString::fromStdString(r + "/Merges/L")));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(r + "/Merges/M")));

    struct Case {
        const char* what;
        std::string text;
        std::string made;  // empty: names nothing
    };
    const std::vector<Case> cases = {
        {"absolute, \"..\" after a link", r + "/Merges/L/../x", ""},
        {"absolute, \"..\" after a folder", r + "/Merges/../M/./x", ""},
        {"absolute below no root", "/user/exports/../x.sgy", ""},
        {"the top's own \"..\"", "/..", ""},
        {"relative, \"..\" after a name", "a/../b", ""},
        {"relative, ending in \"..\"", "x/..", ""},
        {"relative, \"..\" after a link", "../L/../x", ""},
        {"relative, leading \"..\"", "../x", r + "/Merges/x"},
        {"relative, two leading", "../../Other", r + "/Other"},
        {"relative, \".\" before \"..\"", "./../x", r + "/Merges/x"},
        {"relative, \".\" inside", "a/./b", r + "/Merges/M/a/b"},
        {"the working folder", ".", r + "/Merges/M"},
        {"absolute, \".\", \"//\" and a trailing \"/\"", r + "//Merges/./M/", r + "/Merges/M"},
        {"a name that starts with \"..\"", "/user/..a/x", "/user/..a/x"},
        // Names are taken as given, spaces and all.
        {"a blank name", "  ", r + "/Merges/M/  "},
        {"names with spaces at their ends", "/user/ a /b ", "/user/ a /b "},
    };
    Reports reports;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RootPath made = VelmoraAppData::root_path_of(c.text);
        EXPECT_EQ(made.valid(), !c.made.empty()) << made.text();
        if (!c.made.empty()) EXPECT_EQ(made.text(), c.made);
    }
    // The text through the link would have named r/Merges/x; nothing is
    // made there, nor where the kernel's ".." leads.
    EXPECT_FALSE(fs.dir_create(VelmoraAppData::root_path_of(r + "/Merges/L/../x")));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(r + "/Merges/x")));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(r + "/Other/x")));
    EXPECT_TRUE(QDir::setCurrent(before));
    fs.data_roots_set({});
}

// A path grown by `child` from its root is the path that root_path_of makes
// of the same text, so code below the program's edges can build every path
// it needs from one it was given; `parent` walks back the same way.
TEST(RootPath, GrownFromTheRootIsThePathOfItsText)
{
    QTemporaryDir home;
    const std::string r = home.path().toStdString();
    auto& fs = VelmoraFileSystem::instance();
    fs.data_roots_set({r});
    const RootPath root = VelmoraAppData::data_root(r).path();
    ASSERT_TRUE(root.valid());
    Reports reports;
    struct Case {
        std::vector<std::string> names;
        bool valid;
    };
    const std::vector<Case> cases = {
        {{"Merges", "M", "ShotTable"}, true},
        {{"Merges", "a:b"}, false},
        {{"MyExports", "a:b.sgy"}, true},
        {{"MyExports", "sub", "a:b", ".x.writing"}, true},
        {{"MyExports", ".."}, false},
        {{"MyExports", "a/b"}, false},
        {{"Datasets", "a:b"}, false},
        {{".build", "a:b"}, false},
        {{"a:b.data"}, false},
    };
    for (const Case& c : cases) {
        std::string text = r;
        RootPath grown = root;
        for (const std::string& name : c.names) {
            text += "/" + name;
            grown = grown.child(name);
        }
        SCOPED_TRACE(name_printable(text));
        EXPECT_EQ(grown.valid(), c.valid);
        // One name each: a name that is no component ("a/b", "..") is a
        // path of other components as text.
        if (c.names.back().find('/') == std::string::npos && c.names.back() != "..") {
            const RootPath made = VelmoraAppData::root_path_of(text);
            EXPECT_EQ(made.valid(), c.valid);
            if (c.valid) EXPECT_EQ(grown, made);
        }
        if (!c.valid) continue;
        EXPECT_EQ(grown.parent(), VelmoraAppData::root_path_of(text.substr(0, text.rfind('/'))));
        EXPECT_EQ(grown.sibling("other").text(), text.substr(0, text.rfind('/')) + "/other");
    }
    // The root's own folder is outside it, taken as it stands; "/" has none.
    EXPECT_EQ(root.parent().text(), r.substr(0, r.rfind('/')));
    EXPECT_TRUE(root.parent().user_place());
    EXPECT_FALSE(VelmoraAppData::root_path_of("/").parent().valid());
    EXPECT_FALSE(RootPath().parent().valid());
    fs.data_roots_set({});
}

// A data root is taken from a text once, as the kernel takes the text: a
// known root however it is spelt, a folder of the user's own (below no
// root, or in a top-level folder of the user's in one) as a root of the
// user's; a place in the program's own folders of a root, a ".." past the
// start and a control character name none, after one report.
TEST(DataRoot, ATextIsARootOnlyAsTheKernelTakesIt)
{
    QTemporaryDir home, outside;
    const std::string r = home.path().toStdString(), o = outside.path().toStdString();
    auto& fs = VelmoraFileSystem::instance();
    fs.data_roots_set({r});
    struct Case {
        std::string text;
        std::string root;  // the root's text; empty: names none
        bool reported;
    };
    const std::vector<Case> cases = {
        {r, r, false},
        {r + "/", r, false},
        {r + "//", r, false},
        {r + "/./", r, false},
        {r + "/Mine", r + "/Mine", false},
        {o, o, false},
        {r + "/Merges", "", true},
        {r + "/Merges/M", "", true},
        {o + "/x/.." + r, "", true},
        {r + "\n", "", true},
        {"", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(name_printable(c.text));
        Reports reports;
        const DataRoot root = VelmoraAppData::data_root(c.text);
        EXPECT_EQ(root.valid(), !c.root.empty());
        EXPECT_EQ(root.text(), c.root);
        EXPECT_EQ(reports.messages().size(), c.reported ? 1u : 0u) << testing::PrintToString(reports.messages());
        // A root that names none gives no folder, and makes none.
        if (root.valid()) continue;
        EXPECT_FALSE(VelmoraAppData::merges_path_get(root).valid());
        EXPECT_FALSE(VelmoraAppData::merge_path_get(root, "M").valid());
        EXPECT_TRUE(VelmoraAppData::merge_list(root).empty());
    }
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(r + "/Merges")));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(r + "/Merges/Merges")));
    fs.data_roots_set({});
}
