#pragma once

// numpy, scipy and scikit-fmm as the peers of a benchmark: a script run by
// Debian's /usr/bin/python3 (python3-numpy, python3-scipy,
// python3-scikit-fmm) as a child process started with an argument list. The script times its own work with
// time.perf_counter() and prints the seconds on its first line; further
// lines are results the benchmark may compare with its own. Inputs go to the
// script through files in a scratch folder (numpy.fromfile), so that the
// parsing of the data is never timed.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace Tarnwick {

struct PythonPeerRun {
    bool ok = false;
    double seconds = 0.0;
    QStringList lines;  // the lines after the seconds
    std::string error;
};

inline PythonPeerRun runPythonPeer(const char* script, const QStringList& args, int timeoutMs = 600000)
{
    PythonPeerRun run;
    QProcess p;
    p.start("/usr/bin/python3", QStringList{"-c", QString::fromUtf8(script)} + args);
    const bool finished = p.waitForFinished(timeoutMs);
    if (!finished) {
        p.kill();
        p.waitForFinished(5000);
    }
    const QStringList out = QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    if (!finished || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || out.isEmpty()) {
        run.error = "python peer failed (/usr/bin/python3 with python3-numpy, python3-scipy, python3-scikit-fmm): " +
                    p.readAllStandardError().toStdString();
        return run;
    }
    run.seconds = out.front().trimmed().toDouble(&run.ok);
    run.ok = run.ok && run.seconds > 0.0;
    if (!run.ok) run.error = "python peer printed no time: " + out.front().toStdString();
    run.lines = out.mid(1);
    return run;
}

// The body of a benchmark whose iterations are python runs: the iteration
// time is the script's own time (register it with UseManualTime()).
inline void pythonPeerLoop(benchmark::State& state, const char* script, const QStringList& args)
{
    for (auto _ : state) {
        const PythonPeerRun run = runPythonPeer(script, args);
        if (!run.ok) {
            state.SkipWithError(run.error.c_str());
            break;
        }
        state.SetIterationTime(run.seconds);
    }
}

// Raw values for numpy.fromfile.
template <typename T>
bool writeRaw(const std::string& path, const T* data, size_t count)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(sizeof(T) * count));
    return bool(f);
}

template <typename T>
std::vector<T> readRaw(const std::string& path, size_t count)
{
    std::vector<T> v(count);
    std::ifstream f(path, std::ios::binary);
    f.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(sizeof(T) * count));
    if (f.gcount() != static_cast<std::streamsize>(sizeof(T) * count)) v.clear();
    return v;
}

// segyio reading every trace of the file named by the first argument raw
// (f.trace.raw[:]); prints its time, then the trace count.
inline const char* const kSegyioRawReadScript = R"(
import sys, time, segyio
with segyio.open(sys.argv[1], ignore_geometry=True) as f:
    t0 = time.perf_counter()
    data = f.trace.raw[:]
    t1 = time.perf_counter()
print(t1 - t0)
print(data.shape[0])
)";

}  // namespace Tarnwick
