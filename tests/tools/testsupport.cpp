/*
 * Gives the tests shared storage for their folder paths, hex conversion, a view of the error
 * reports made since a chosen moment, and ways to run the test program again as a child. runSelf
 * starts the child, marks it through the environment and by default hands the waiting to
 * waitForChildWork, which asks a ChildWorkLimit between looks; that limit rests on processCpuMs.
 * The German locale helpers build on runSelf. The start line functions let processes meet through
 * files in one folder: children arrive, the parent waits for their number, then lets them go.
 */
#include "tests/tools/testsupport.h"

#include "data/Shared/errorreporter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace Tarnwick::Test {

// The test main fills this through the mutable reference, while tests see only the const one from
// testHome. A static inside the function is built on first use, so no initialization order between
// source files matters.
std::string& testHomeStorage()
{
    static std::string home;
    return home;
}

const std::string& testHome() { return testHomeStorage(); }

std::string& systemTempStorage()
{
    static std::string folder;
    return folder;
}

const std::string& systemTempPath() { return systemTempStorage(); }

std::vector<uint8_t> hexToBytes(const std::string& hex)
{
    std::vector<uint8_t> out;
    // -1 means that no high digit is pending. The pending digit survives skipped characters, so "4
    // 9" gives the single byte 0x49, as 4 * 16 + 9.
    int nibble = -1;
    for (char c : hex) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else continue;
        if (nibble < 0) nibble = v;
        else {
            out.push_back(static_cast<uint8_t>(nibble * 16 + v));
            nibble = -1;
        }
    }
    if (nibble >= 0) throw std::invalid_argument("odd number of hex digits");
    return out;
}

std::string bytesToHex(const uint8_t* data, size_t count)
{
    std::string out;
    // Room for the longest piece: a space, two digits and the terminating zero.
    char tmp[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(tmp, sizeof tmp, i ? " %02X" : "%02X", data[i]);
        out += tmp;
    }
    return out;
}

ChildResult runSelf(const std::string& gtestFilter, const std::vector<std::string>& extraEnv, int timeoutMs)
{
    ChildResult result;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VELMORA_TEST_CHILD", "1");
    for (const auto& kv : extraEnv) {
        // An entry without "=" sets a variable of that name to an empty value. Entries go in after
        // VELMORA_TEST_CHILD, so they can replace it or an inherited variable.
        const auto eq = kv.find('=');
        env.insert(QString::fromStdString(kv.substr(0, eq)),
                   eq == std::string::npos ? QString() : QString::fromStdString(kv.substr(eq + 1)));
    }
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromStdString("--gtest_filter=" + gtestFilter)});
    // A start that fails ends the wait at once.
    if (!child.waitForStarted(-1)) return result;
    if (timeoutMs < 0)
        waitForChildWork(child, 120000);
    else
        child.waitForFinished(timeoutMs);
    // Read before the process object goes out of scope, which kills a child that is still running.
    result.output = child.readAll().toStdString();
    result.crashed = child.exitStatus() != QProcess::NormalExit;
    result.exitCode = child.exitCode();
    return result;
}

namespace {
constexpr int kStartLineMs = 120000;
// The condition is tested before the deadline, so one that comes true during the last sleep still
// counts as success.
bool pollUntil(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(kStartLineMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(5);
    }
    return true;
}
}  // namespace

// The process id in the file name keeps the children apart, so startLine_wait can count files. The
// result of the poll is dropped: after two minutes without a go the child carries on.
void startLine_arrive(const std::string& folder)
{
    const QString dir = QString::fromStdString(folder);
    QDir().mkpath(dir);
    QFile ready(dir + "/ready_" + QString::number(QCoreApplication::applicationPid()));
    ready.open(QIODevice::WriteOnly);
    ready.close();
    pollUntil([&] { return QFile::exists(dir + "/go"); });
}

bool startLine_wait(const std::string& folder, int count)
{
    const QDir dir(QString::fromStdString(folder));
    return pollUntil([&] { return dir.entryList({"ready_*"}, QDir::Files).size() >= count; });
}

void startLine_go(const std::string& folder)
{
    const QString dir = QString::fromStdString(folder);
    QDir().mkpath(dir);
    QFile go(dir + "/go");
    go.open(QIODevice::WriteOnly);
    go.close();
}

int64_t processCpuMs(int64_t pid)
{
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    // "pid (name) state ..." : the name may hold spaces and parentheses, the
    // fields count from the last ")". utime and stime are the 14th and 15th.
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    if (close < 0) return -1;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    if (fields.size() < 13) return -1;
    bool okUser = false, okSystem = false;
    // Index 0 is the third field, the state, so the 14th and 15th are at 11 and 12. With 100 ticks
    // per second, 250 ticks give 2500 ms.
    const qint64 ticks = fields[11].toLongLong(&okUser) + fields[12].toLongLong(&okSystem);
    const long perSecond = sysconf(_SC_CLK_TCK);
    if (!okUser || !okSystem || perSecond <= 0) return -1;
    return ticks * 1000 / perSecond;
}

// The child must already be started, because its process id is copied here once. The idle clock
// also starts here.
ChildWorkLimit::ChildWorkLimit(const QProcess& child, int64_t cpuMs) : m_pid(child.processId()), m_cpuMs(cpuMs)
{
    m_idle.start();
}

bool ChildWorkLimit::reached()
{
    constexpr qint64 kIdleMs = 60000;
    const int64_t now = processCpuMs(m_pid);
    // Only growth restarts the idle clock. A failed read gives -1, which is never above m_used, so
    // it counts as idle time.
    if (now > m_used) {
        m_used = now;
        m_idle.restart();
    }
    return m_used >= m_cpuMs || m_idle.elapsed() > kIdleMs;
}

bool waitForChildWork(QProcess& child, int64_t cpuMs, const std::function<void()>& serve)
{
    ChildWorkLimit limit(child, cpuMs);
    while (child.state() != QProcess::NotRunning) {
        child.waitForFinished(20);
        if (serve) serve();
        // Checked ahead of the limit, so a child that ended during this look is not reported as
        // having reached it.
        if (child.state() == QProcess::NotRunning) break;
        if (limit.reached()) return false;
    }
    // One more call after the end, for whatever the child left behind since the last look.
    if (serve) serve();
    return true;
}

// Remembers how many lines were recorded so far; lines() starts at that index, so earlier reports
// stay out.
Reports::Reports() : m_start(ErrorReporter::instance().recordedLines().size()) {}

std::vector<std::string> Reports::lines() const
{
    const auto all = ErrorReporter::instance().recordedLines();
    std::vector<std::string> out;
    for (size_t i = m_start; i < all.size(); ++i)
        if (all[i] != " ") out.push_back(all[i]);
    return out;
}

std::vector<std::string> Reports::located() const
{
    std::vector<std::string> out;
    for (const auto& l : lines()) {
        const auto at = l.find("LINE ");
        if (at != std::string::npos) out.push_back(l.substr(at));
    }
    return out;
}

std::vector<std::string> Reports::messages() const
{
    std::vector<std::string> out;
    // 10 is the length of the marker with its two leading spaces and one trailing space.
    for (const auto& l : lines()) out.push_back(l.substr(l.find("  MESSAGE ") + 10));
    return out;
}

bool Reports::any(const std::string& part) const
{
    for (const auto& m : messages())
        if (m.find(part) != std::string::npos) return true;
    return false;
}

bool isChild() { return std::getenv("VELMORA_TEST_CHILD") != nullptr; }

GermanLocaleRun runSelfUnderGermanLocale(const std::string& gtestFilter)
{
    GermanLocaleRun run;
    const QString localedef = QStandardPaths::findExecutable("localedef");
    if (localedef.isEmpty()) {
        run.skipped = "no localedef on this machine";
        return run;
    }
    QTemporaryDir locales;
    QProcess build;
    build.start(localedef, {"-i", "de_DE", "-f", "UTF-8", locales.filePath("de_DE.UTF-8")});
    // The folder's existence decides, not localedef's exit code. The temporary folder must outlive
    // the child, which finds the locale through LOCPATH; runSelf returns only after its wait.
    if (!build.waitForFinished(60000) || !QFileInfo::exists(locales.filePath("de_DE.UTF-8"))) {
        run.skipped = "the German locale could not be built";
        return run;
    }
    run.child = runSelf(gtestFilter, {"LOCPATH=" + locales.path().toStdString(), "LC_NUMERIC=de_DE.UTF-8"});
    return run;
}

void expectPassesUnderGermanLocale(const std::string& gtestFilter, const char* passed)
{
    const GermanLocaleRun run = runSelfUnderGermanLocale(gtestFilter);
    if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
    EXPECT_EQ(run.child.exitCode, 0) << run.child.output;
    // The exit code alone is not enough, since a child whose test skipped itself also exits with
    // 0.
    EXPECT_NE(run.child.output.find(passed), std::string::npos) << run.child.output;
}

bool germanNumbersInForce()
{
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) return false;
    char probe[32];
    std::snprintf(probe, sizeof probe, "%f", 1.5);
    return std::strcmp(probe, "1,500000") == 0;
}

bool threadStartsFail()
{
    pthread_attr_t attr;
    EXPECT_EQ(pthread_attr_init(&attr), 0);
    EXPECT_EQ(pthread_attr_setstacksize(&attr, size_t{1} << 45), 0);
    // Changes the default for the whole process and is not restored, hence the use in a child
    // only.
    EXPECT_EQ(pthread_setattr_default_np(&attr), 0);
    try {
        // Joined at once, because destroying a thread object that is still joinable ends the
        // program.
        std::thread([] {}).join();
        return false;
    } catch (const std::system_error&) {
        return true;
    }
}

}  // namespace Tarnwick::Test
