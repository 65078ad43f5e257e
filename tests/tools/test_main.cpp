// Shared main of the test programs: every process gets its own temporary home
// folder (HOME and XDG_CONFIG_HOME) before the application object exists, so
// no test touches the real home folder, settings or data root. A child process
// started with VELMORA_TEST_HOME (and optionally VELMORA_TEST_CONFIG_HOME)
// takes those folders instead, so that a test can start the program twice in
// one prepared home. Built with VELMORA_TEST_GUI, it makes a widgets
// application on the offscreen platform, for the tests of windows. Text is
// drawn with the DejaVu faces whatever other fonts the machine has (see
// pinFonts below), so that tests that look at drawn text see the same glyphs
// on every machine.
#include "tests/tools/testsupport.h"
#include "tests/tools/loopbackmessages.h"

#include "data/Shared/damagedfiles.h"
#include "data/Shared/errorreporter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#ifdef VELMORA_TEST_GUI
#include <QApplication>
#endif
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace Tarnwick::Test {
std::string& testHomeStorage();
std::string& systemTempStorage();
}

namespace {
const bool g_loopback = Tarnwick::Test::keepMessagesOnLoopback();

// The faces of fonts-dejavu-core and fonts-dejavu-extra (scripts/setup
// installs both).
const char* const kTestFontFolder = "/usr/share/fonts/truetype/dejavu";

// Limits fontconfig, for this process and every process it starts, to the
// DejaVu faces: the machine's own configuration (aliases, hinting, the
// user's files) stays, but a family such as "Courier" can no longer resolve
// to another installed face (fonts-urw-base35 makes it Nimbus Mono PS), so a
// family the program names falls back to DejaVu as on a machine with no
// other fonts. Set before the application object exists, as fontconfig
// reads it once.
void pinFonts(const QString& folder)
{
    if (!QFileInfo(QString::fromLatin1(kTestFontFolder)).isDir()) {
        std::fprintf(stderr, "test main: %s is missing (package fonts-dejavu-core); drawn text depends on the "
                             "machine's fonts\n",
                     kTestFontFolder);
        return;
    }
    const QString path = folder + "/velmora-test-fonts.conf";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    const QByteArray dir(kTestFontFolder);
    file.write("<?xml version=\"1.0\"?>\n"
               "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
               "<fontconfig>\n"
               "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
               "  <dir>" + dir + "</dir>\n"
               "  <selectfont>\n"
               "    <acceptfont><glob>" + dir + "/*</glob></acceptfont>\n"
               "    <rejectfont><glob>*</glob></rejectfont>\n"
               "  </selectfont>\n"
               "</fontconfig>\n");
    file.close();
    setenv("FONTCONFIG_FILE", QFile::encodeName(path).constData(), 1);
}
}  // namespace

int main(int argc, char** argv)
{
    // Children of a test inherit the TMPDIR set below; they are told the
    // system's folder as well.
    const char* systemTemp = std::getenv("VELMORA_TEST_SYSTEM_TMPDIR");
    const QByteArray systemTempPath = systemTemp ? QByteArray(systemTemp) : QDir::tempPath().toUtf8();
    setenv("VELMORA_TEST_SYSTEM_TMPDIR", systemTempPath.constData(), 1);
    Tarnwick::Test::systemTempStorage() = systemTempPath.toStdString();
    QTemporaryDir home(QDir::tempPath() + "/velmora_test_home_XXXXXX");
    if (!home.isValid()) return 2;
    QByteArray path = home.path().toUtf8();
    QByteArray config = path + "/.config";
    // A child process started by a test may be given the home (and settings)
    // folder the test prepared, which need not exist.
    if (const char* given = std::getenv("VELMORA_TEST_HOME")) {
        path = given;
        config = path + "/.config";
    }
    if (const char* given = std::getenv("VELMORA_TEST_CONFIG_HOME")) config = given;
    setenv("HOME", path.constData(), 1);
    setenv("XDG_CONFIG_HOME", config.constData(), 1);
    // In a fresh home the data root is "<home>/VelmoraData". The tests' own
    // temporary folders are made inside it, as a user's datasets lie inside a
    // data root: the program opens a dataset named by a stored record only
    // there. A prepared home keeps the temporary folder it was given.
    if (!std::getenv("VELMORA_TEST_HOME") && !std::getenv("VELMORA_TEST_CONFIG_HOME")) {
        const QByteArray temp = path + "/VelmoraData/Temp";
        if (QDir().mkpath(QString::fromUtf8(temp))) setenv("TMPDIR", temp.constData(), 1);
    }
    Tarnwick::Test::testHomeStorage() = path.toStdString();
    pinFonts(home.path());

    ::testing::InitGoogleTest(&argc, argv);
    // Each test starts with a fresh error count, so that a whole test program
    // can run in one process although many tests report on purpose.
    class ResetErrorCount : public ::testing::EmptyTestEventListener {
        void OnTestStart(const ::testing::TestInfo&) override { Tarnwick::ErrorReporter::instance().resetCount(); }
    };
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetErrorCount);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QCoreApplication::setApplicationName("Cardovane++");
    QCoreApplication::setOrganizationName("Marlowind");
#ifdef VELMORA_TEST_GUI
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // As in a window process.
    Tarnwick::DamagedFiles::instance().setRemembering(true);
#else
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
