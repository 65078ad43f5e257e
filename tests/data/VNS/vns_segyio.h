#pragma once

// SEG-Y files read back by segyio (Debian's python3-segyio, run with the
// system's /usr/bin/python3): the binary-header interval and sample count,
// the textual header as 40 lines of ASCII, and per trace the header fields
// the VNS exports write and the samples.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <map>
#include <string>
#include <vector>

namespace Tarnwick::Test {

struct SegyTrace {
    // By first byte (counting from 1): 29, 37, 181, 185, 189, 193, 197, and
    // 55 (bytes 55 to 58, read straight from the file: no segyio field
    // starts there).
    std::map<int, int64_t> header;
    std::vector<double> samples;
};

struct SegyRead {
    bool ok = false;
    int64_t interval = 0;
    int64_t sampleCount = 0;
    std::vector<std::string> text;
    std::vector<SegyTrace> traces;
};

inline SegyRead segyioRead(const std::string& path)
{
    static const char* script = R"PY(
import json, struct, sys
import segyio
path = sys.argv[1]
with segyio.open(path, ignore_geometry=True) as f:
    n = len(f.samples)
    raw = open(path, 'rb').read()
    text = f.text[0].decode('ascii', 'replace')
    out = {'interval': int(f.bin[segyio.BinField.Interval]), 'samples': int(f.bin[segyio.BinField.Samples]),
           'text': [text[i * 80:(i + 1) * 80].rstrip() for i in range(40)], 'traces': []}
    for i in range(f.tracecount):
        h = f.header[i]
        at = 3600 + i * (240 + 4 * n) + 54
        t = {'h': {str(b): int(h[b]) for b in (29, 37, 181, 185, 189, 193, 197)},
             'd55': struct.unpack('>i', raw[at:at + 4])[0], 's': [float(v) for v in f.trace[i]]}
        out['traces'].append(t)
print(json.dumps(out))
)PY";
    SegyRead r;
    QProcess p;
    p.start("/usr/bin/python3", QStringList{"-c", script, QString::fromStdString(path)});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << "segyio could not read " << path << ": " << p.readAllStandardError().toStdString();
        return r;
    }
    const auto doc = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    r.ok = true;
    r.interval = doc["interval"].toInteger();
    r.sampleCount = doc["samples"].toInteger();
    for (const auto& line : doc["text"].toArray()) r.text.push_back(line.toString().toStdString());
    for (const auto& tv : doc["traces"].toArray()) {
        const auto t = tv.toObject();
        SegyTrace trace;
        const auto h = t["h"].toObject();
        for (auto it = h.begin(); it != h.end(); ++it) trace.header[it.key().toInt()] = it.value().toInteger();
        trace.header[55] = t["d55"].toInteger();
        for (const auto& s : t["s"].toArray()) trace.samples.push_back(s.toDouble());
        r.traces.push_back(trace);
    }
    return r;
}

}  // namespace Tarnwick::Test
