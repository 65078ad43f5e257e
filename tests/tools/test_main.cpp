// Shared main of the test programs: every process gets its own temporary home
// folder (HOME and XDG_CONFIG_HOME) before the application object exists, so
// no test touches the real home folder, settings or data root.
#include "tests/tools/testsupport.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace Tarnwick::Test {
std::string& testHomeStorage();
}

int main(int argc, char** argv)
{
    QTemporaryDir home(QDir::tempPath() + "/velmora_test_home_XXXXXX");
    if (!home.isValid()) return 2;
    const QByteArray path = home.path().toUtf8();
    setenv("HOME", path.constData(), 1);
    setenv("XDG_CONFIG_HOME", (path + "/.config").constData(), 1);
    Tarnwick::Test::testHomeStorage() = path.toStdString();

    ::testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QCoreApplication::setApplicationName("Cardovane++");
    QCoreApplication::setOrganizationName("Marlowind");
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
