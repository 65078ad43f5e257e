#include "bench/ratioreporter.h"

#include "data/Shared/array_velmora.h"
#include "tests/tools/loopbackmessages.h"

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include <sys/stat.h>
#include <unistd.h>

namespace Tarnwick {

namespace {
// Every benchmark program links this file: its messages stay on loopback.
const bool g_loopback = Test::keepMessagesOnLoopback();

QtMessageHandler g_qtMessages = nullptr;

// Standard error carries what a run finds: the debug trail of the code under
// test and the offscreen platform's notices of what it does not do are
// dropped; warnings and worse go on as before.
void keepFindings(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    if (text.startsWith(QLatin1String("This plugin does not support"))) return;
    if (g_qtMessages) g_qtMessages(type, context, text);
    else std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}
}  // namespace

const char* const kRatioTitle = "Ratios (time / time of the comparison; 1.00 = as fast)";

RatioReporter::RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}

void RatioReporter::ReportRuns(const std::vector<Run>& runs)
{
    for (const auto& r : runs) {
        if (r.error_occurred || r.iterations <= 0) continue;
        const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
        if (r.run_type == Run::RT_Iteration || median)
            m_seconds[r.run_name.str()] = r.real_accumulated_time / static_cast<double>(r.iterations);
    }
    ConsoleReporter::ReportRuns(runs);
}

double RatioReporter::seconds(const std::string& name) const
{
    const auto it = m_seconds.find(name);
    return it == m_seconds.end() ? -1.0 : it->second;
}

void RatioReporter::printRatios(const std::string& title, const std::vector<Ratio>& ratios) const
{
    std::printf("\n%s\n", title.c_str());
    int width = 0;
    for (const auto& r : ratios) width = std::max(width, static_cast<int>(r.label.size()));
    for (const auto& r : ratios) {
        const double ours = seconds(r.ours);
        const double reference = seconds(r.reference);
        if (ours < 0 || reference <= 0) continue;
        std::printf("  %-*s %8.3f  (%s / %s)\n", width, r.label.c_str(), ours / reference, r.ours.c_str(),
                    r.reference.c_str());
    }
}

void keepQtFindings()
{
    static const bool installed = [] {
        g_qtMessages = qInstallMessageHandler(keepFindings);
        return true;
    }();
    static_cast<void>(installed);
}

int runWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios, const std::string& title,
                  const RatioSteps& steps)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // VELMORA_BENCH_KERNELS=256 runs the 256-bit forms of the kernels on a
    // processor with AVX-512, as a processor without it runs them.
    const char* kernels = std::getenv("VELMORA_BENCH_KERNELS");
    if (kernels && std::strcmp(kernels, "256") == 0) set_wide_array_kernels(false);
    std::printf("Kernels: %s forms\n", wide_array_kernels() ? "512-bit" : "256-bit");
    keepQtFindings();
    const bool checked = !steps.beforeRuns || steps.beforeRuns();
    RatioReporter reporter;
    // The machine and the load it ran under go above the table, not to
    // standard error, which is kept for what goes wrong.
    reporter.SetErrorStream(&std::cout);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios(title, ratios);
    if (steps.afterRatios) steps.afterRatios(reporter);
    benchmark::Shutdown();
    return checked ? 0 : 1;
}

void interleaveRepetitions(int& argc, char**& argv)
{
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static std::vector<char*> args;
    args.assign(argv, argv + argc);
    args.insert(args.begin() + 1, interleave);
    argc = static_cast<int>(args.size());
    argv = args.data();
}

void keepRuntimeFolder(const std::string& folder)
{
    if (std::getenv("XDG_RUNTIME_DIR")) return;
    if ((mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) && chmod(folder.c_str(), 0700) == 0)
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
}

void offscreenQt()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (std::getenv("XDG_RUNTIME_DIR")) return;
    static QTemporaryDir runtime(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    if (runtime.isValid()) keepRuntimeFolder(runtime.path().toStdString() + "/runtime");
}

std::string scratchTemplate(const std::string& fallback)
{
    const bool shm = access("/dev/shm", W_OK) == 0;
    return (shm ? std::string("/dev/shm") : fallback) + "/velmora_bench_XXXXXX";
}

}  // namespace Tarnwick
