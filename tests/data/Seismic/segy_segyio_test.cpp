// Files written by segyio (the reference SEG-Y library) read through Segy,
// and a file written by SegyExporter read by segyio. The files are made at run
// time by a small Python script run with the system's /usr/bin/python3, which
// carries Debian's python3-segyio.
#include "data/Seismic/segy.h"

#include "data/Gather/gather.h"
#include "data/Seismic/segydictionary.h"
#include "data/Seismic/segyexporter.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

using namespace Tarnwick;

namespace {

// An absolute path, so a python3 found elsewhere through PATH is not used; without this file the
// tests are skipped.
const char* kPython = "/usr/bin/python3";

// make <folder>: four files (big-endian IBM, big-endian IEEE, little-endian
// IEEE, little-endian IBM), each with a reference of what segyio reads back: format, sample
// count and interval, then per trace every standard header field as
// byte:size:value and the samples.
// check <file>: the same reference of any file, written to <file>.ref.
const char* kScript = R"PY(
import sys
import numpy as np
import segyio

FIELDS = sorted(int(x) for x in segyio.TraceField.enums())
SIZES = {b: (FIELDS[i + 1] - b if i + 1 < len(FIELDS) else 4) for i, b in enumerate(FIELDS)}
T = segyio.TraceField

def reference(path, endian):
    with segyio.open(path, ignore_geometry=True, endian=endian) as f:
        with open(path + '.ref', 'w') as out:
            out.write('%d %d %d %d %d\n' % (int(f.format), len(f.samples), f.bin[segyio.BinField.Interval],
                                            f.tracecount, f.ext_headers))
            for i in range(f.tracecount):
                h = f.header[i]
                out.write('h ' + ' '.join('%d:%d:%d' % (b, SIZES[b], h[b]) for b in FIELDS) + '\n')
                out.write('s ' + ' '.join(repr(float(v)) for v in f.trace[i]) + '\n')

if sys.argv[1] == 'make':
    for name, fmt, endian in (('ibm', 1, 'big'), ('ieee', 5, 'big'), ('little', 5, 'little'),
                              ('littleibm', 1, 'little')):
        spec = segyio.spec()
        spec.format = fmt
        spec.samples = list(range(64))
        spec.tracecount = 7
        spec.endian = endian
        path = sys.argv[2] + '/' + name + '.sgy'
        with segyio.create(path, spec) as f:
            f.bin.update({segyio.BinField.Interval: 2000})
            for i in range(7):
                f.header[i] = {
                    T.TRACE_SEQUENCE_LINE: i + 1, T.FieldRecord: 100 + i, T.TraceNumber: 7 - i,
                    T.SourceGroupScalar: -100, T.ElevationScalar: 10,
                    T.SourceX: 51234567 + 1013 * i, T.SourceY: -734567 - 17 * i,
                    T.GroupX: 51200000 + i, T.GroupY: 900000 + 3 * i,
                    T.ReceiverGroupElevation: 25 + i, T.SourceSurfaceElevation: -30 - i,
                    T.CDP_X: 12000 + i, T.CDP_Y: 34000 + 2 * i, T.offset: -500 + 100 * i,
                    T.TRACE_SAMPLE_INTERVAL: 2000, T.TRACE_SAMPLE_COUNT: 64,
                }
                x = np.arange(64, dtype=np.float64)
                v = np.sin(0.3 * x + i) * 10.0 ** (i - 2) * 1234.5678
                v[5] = 0.0
                v[6] = -(2.0 ** (i * 3))
                f.trace[i] = v.astype(np.float32)
        reference(path, endian)
    # Extended textual headers: one of NUL bytes over traces of 740 IEEE
    # samples (3,200 bytes a trace, as long as the header), and two of text
    # (the second the end stanza) over traces of 64.
    for name, samples, texts in (('ext_nul', 740, [bytes(3200)]),
                                 ('ext_text', 64, [b'C 1 EXTENDED HEADER'.ljust(3200, b' '),
                                                   b'((SEG: EndText))'.ljust(3200, b' ')])):
        spec = segyio.spec()
        spec.format = 5
        spec.samples = list(range(samples))
        spec.tracecount = 7
        spec.ext_headers = len(texts)
        path = sys.argv[2] + '/' + name + '.sgy'
        with segyio.create(path, spec) as f:
            f.bin.update({segyio.BinField.Interval: 2000})
            for k, text in enumerate(texts):
                f.text[k + 1] = text
            for i in range(7):
                f.header[i] = {T.FieldRecord: 100 + i, T.TRACE_SAMPLE_INTERVAL: 2000, T.TRACE_SAMPLE_COUNT: samples}
                f.trace[i] = (np.arange(samples, dtype=np.float64) * 0.5 + i).astype(np.float32)
        reference(path, 'big')
else:
    reference(sys.argv[2], 'big')
)PY";

// The parsed form of a .ref file. The script writes one header line and one sample line for each
// trace, so headers[i] and samplesOf[i] belong to the same trace.
struct Reference {
    int format = 0, samples = 0, interval = 0, traces = 0, extendedHeaders = 0;
    // Per trace: (byte, size, value) of every standard header field.
    std::vector<std::vector<std::array<int64_t, 3>>> headers;
    // Kept as double because the script prints each sample as a Python float; casting back to
    // float gives the sample itself.
    std::vector<std::vector<double>> samplesOf;
};

// True only if the process ended by itself with exit code 0 within 120 seconds. The output is left
// untouched when the wait fails, which also covers a program that could not be started.
bool runPython(const QStringList& args, std::string* output)
{
    QProcess p;
    // A Python traceback goes to standard error; merging the channels brings it into the text that
    // a failed assertion prints.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(kPython, args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        // Waits for the killed process to end, so that p is not destroyed while its process still
        // runs.
        p.waitForFinished();
        return false;
    }
    if (output) *output = p.readAll().toStdString();
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Looks for the interpreter before starting it, and imports numpy as well because the script needs
// both modules.
bool segyioAvailable()
{
    return QFile::exists(kPython) && runPython({"-c", "import segyio, numpy"}, nullptr);
}

// A file that cannot be opened gives zeros and empty vectors rather than an error, so callers
// check the trace count before they index by trace.
Reference readReference(const std::string& path)
{
    Reference r;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    std::istringstream first(line);
    first >> r.format >> r.samples >> r.interval >> r.traces >> r.extendedHeaders;
    while (std::getline(in, line)) {
        std::vector<std::string> tokens;
        string_split_spaces(line, tokens);
        if (tokens.empty()) continue;
        if (tokens[0] == "h") {
            r.headers.emplace_back();
            for (size_t k = 1; k < tokens.size(); ++k) {
                // A token such as 73:4:51234567 becomes byte 73, size 4, value 51234567. A token
                // with fewer than three parts makes at() throw.
                std::vector<std::string> parts;
                string_split_nonempty(tokens[k], parts, ':');
                r.headers.back().push_back(
                    {strtoll_c(parts.at(0).c_str()), strtoll_c(parts.at(1).c_str()), strtoll_c(parts.at(2).c_str())});
            }
        } else {
            r.samplesOf.emplace_back();
            for (size_t k = 1; k < tokens.size(); ++k) r.samplesOf.back().push_back(strtod_c(tokens[k].c_str()));
        }
    }
    return r;
}

// Gives each test its own folder with freshly made files, so an exported file cannot leak from one
// test into another.
class SegyWithSegyio : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skip returns from SetUp and the test body does not run, so a machine without segyio
        // shows skipped tests rather than failed ones.
        if (!segyioAvailable())
            GTEST_SKIP() << "segyio is not installed for " << kPython
                         << " (Debian package python3-segyio): the round trip with segyio is not checked";
        ASSERT_TRUE(m_dir.isValid());
        std::string output;
        // A failed assertion here also keeps the test body from running, so the tests can rely on
        // the files and their references being there.
        ASSERT_TRUE(runPython({"-c", kScript, "make", m_dir.path()}, &output)) << output;
    }
    std::string path(const char* name) const { return m_dir.filePath(name).toStdString(); }

    // Removes the folder and the files in it when the fixture is destroyed.
    QTemporaryDir m_dir;
};

TEST_F(SegyWithSegyio, FilesWrittenBySegyioReadWithTheSameSamplesAndHeaders)
{
    struct File {
        const char* name;
        int32_t format;
        bool bigEndian;
    };
    for (const File& file : {File{"ibm.sgy", 1, true}, File{"ieee.sgy", 5, true}, File{"little.sgy", 5, false},
                            File{"littleibm.sgy", 1, false}}) {
        SCOPED_TRACE(file.name);
        const Reference ref = readReference(path(file.name) + ".ref");
        // These assertions stop the test before the loops below index seven traces that might not
        // be there.
        ASSERT_EQ(ref.traces, 7);
        ASSERT_EQ(ref.headers.size(), 7u);
        ASSERT_EQ(ref.samplesOf.size(), 7u);

        Segy segy;
        segy.setFileName(VelmoraAppData::root_path_of(path(file.name)));
        ASSERT_TRUE(segy.valid()) << segy.status();
        // Swapping is expected for the big-endian files and not for the little-endian ones, as on
        // a little-endian host.
        EXPECT_EQ(segy.byteSwap(), file.bigEndian);
        EXPECT_EQ(segy.formatCode(), ref.format);
        EXPECT_EQ(segy.formatCode(), file.format);
        EXPECT_EQ(segy.samplesPerTrace(), ref.samples);
        // The file holds the interval in microseconds and Segy gives milliseconds: 2000 becomes 2.
        EXPECT_EQ(segy.sampleInterval(), ref.interval / 1000.0f);
        EXPECT_EQ(segy.traceCount(), ref.traces);

        auto dictionary = std::make_shared<SegyDictionary>();
        dictionary->defaultPrestack();
        auto g = std::make_shared<Gather>();
        // The limit of 100 lies beyond the end of the file; the result is the number of traces
        // read.
        ASSERT_EQ(segy.readGather(g, dictionary, true, true, 0, 100), 7);
        // The same headers are read twice, once as 32-bit and once as 16-bit words, so each
        // standard field can be looked up at its own width.
        auto int32s = segy.rawHeaderTable(0, 7, SegyType::Int32);
        auto int16s = segy.rawHeaderTable(0, 7, SegyType::Int16);
        for (int32_t i = 0; i < 7; ++i) {
            SCOPED_TRACE(i);
            auto trace = g->getTrace(i, false);
            const auto samples = trace->getSamples();
            ASSERT_EQ(samples->length, ref.samplesOf[i].size());
            // Compared for equality, also for the IBM files: both libraries have to decode a
            // sample to the same float.
            for (size_t k = 0; k < samples->length; ++k)
                ASSERT_EQ(samples->m_data[k], static_cast<float>(ref.samplesOf[i][k])) << k;

            std::map<int64_t, int64_t> field;
            for (const auto& [byte, size, value] : ref.headers[i]) {
                Table& t = size == 4 ? *int32s : *int16s;
                // Header bytes are numbered from 1 and columns from 0, while the table's rows
                // start at 1: byte 73 of the first trace is column 72, row 1.
                EXPECT_EQ(t.getInt32(static_cast<uint64_t>(byte - 1), i + 1), value)
                    << "byte " << byte;
                // Keeps the values as segyio read them, by byte number, as the basis for the
                // scaled values expected below.
                field[byte] = value;
            }
            auto value = [&](const char* table, const char* column) {
                return trace->getHeader(g->headerIndex(table, column));
            };
            // The coordinate scalar of -100 divides: 51234567 becomes 512345.67. The comparison
            // allows for the last bits, as the quotient may be formed in another way.
            EXPECT_DOUBLE_EQ(value("Shot", "Easting"), field[73] / 100.0);
            EXPECT_DOUBLE_EQ(value("Shot", "Northing"), field[77] / 100.0);
            EXPECT_DOUBLE_EQ(value("Station", "Easting"), field[81] / 100.0);
            // The elevation scalar of 10 multiplies: 25 in the first trace becomes 250.
            EXPECT_EQ(value("Station", "Elevation"), field[41] * 10.0);
            EXPECT_EQ(value("Shot", "Elevation"), field[45] * 10.0);
            EXPECT_EQ(value("Shot", "LineNumber"), field[181] / 1000);
            EXPECT_EQ(value("Shot", "PointNumber"), field[181] % 1000);
            EXPECT_EQ(value("Station", "PointNumber"), field[185] % 1000);
            EXPECT_EQ(value("Shot", "PointIndex"), field[9]);
        }
    }
}

// Extended textual headers are skipped as segyio skips them: the same
// traces, none of them a header read as a trace.
TEST_F(SegyWithSegyio, ExtendedTextualHeadersAreSkippedAsSegyioSkipsThem)
{
    for (const char* name : {"ext_nul.sgy", "ext_text.sgy"}) {
        SCOPED_TRACE(name);
        const Reference ref = readReference(path(name) + ".ref");
        ASSERT_EQ(ref.traces, 7);
        Segy segy;
        segy.setFileName(VelmoraAppData::root_path_of(path(name)));
        ASSERT_TRUE(segy.valid()) << segy.status();
        EXPECT_EQ(segy.extendedHeaderCount(), ref.extendedHeaders);
        // The textual and binary headers take 3200 + 400 bytes, so traces start at 6800 behind one
        // extended header and at 10000 behind two.
        EXPECT_EQ(segy.firstTraceOffset(), 3600 + 3200 * ref.extendedHeaders);
        // In ext_nul a trace takes 240 + 740 * 4 = 3200 bytes. An extended header read as a trace
        // would leave no odd bytes at the end and would show only as an eighth trace.
        EXPECT_EQ(segy.traceCount(), ref.traces);
        EXPECT_EQ(segy.bytesAfterLastTrace(), 0);
        auto dictionary = std::make_shared<SegyDictionary>();
        dictionary->defaultPrestack();
        auto g = std::make_shared<Gather>();
        ASSERT_EQ(segy.readGather(g, dictionary, true, true, 0, 100), ref.traces);
        for (int32_t i = 0; i < ref.traces; ++i) {
            const auto samples = g->getTrace(i, false)->getSamples();
            ASSERT_EQ(samples->length, ref.samplesOf[i].size());
            for (size_t k = 0; k < samples->length; ++k)
                ASSERT_EQ(samples->m_data[k], static_cast<float>(ref.samplesOf[i][k])) << i << " " << k;
        }
    }
    // Skipping the headers must also go without a report, not just give the right samples.
    EXPECT_EQ(ErrorReporter::instance().errorCount(), 0);
}

TEST_F(SegyWithSegyio, AFileWrittenByTheExporterOpensInSegyio)
{
    for (const char* source : {"ieee.sgy", "ibm.sgy"}) {
        SCOPED_TRACE(source);
        Segy segy;
        segy.setFileName(VelmoraAppData::root_path_of(path(source)));
        ASSERT_TRUE(segy.valid());
        auto dictionary = std::make_shared<SegyDictionary>();
        dictionary->defaultPrestack();
        auto g = std::make_shared<Gather>();
        ASSERT_EQ(segy.readGather(g, dictionary, true, true, 0, 7), 7);

        // Both sources are exported to the same name, so the second pass must replace the file:
        // the check below wants 7 traces, not 14.
        const std::string out = path("exported.sgy");
        // The dictionary that read the gather also places the headers in the output, so the fields
        // can be checked at the same bytes.
        SegyExporter exporter(dictionary, VelmoraAppData::root_path_of(out), segy.samplesPerTrace(), segy.sampleInterval(), {"Round trip"});
        ASSERT_TRUE(exporter.isOpen());
        // Two ensembles: both appended behind the headers.
        auto first = g->subset_Int("Trace", "IndexInFile", 0, 3, false);
        // Both bounds are included: 0 to 3 gives four traces and 4 to 6 gives three, which
        // together make up the seven.
        auto second = g->subset_Int("Trace", "IndexInFile", 4, 6, false);
        // Appended in file order, because the checks below pair trace i of the output with trace i
        // of the gather.
        exporter.appendEnsemble(first, false);
        exporter.appendEnsemble(second, false);

        std::string output;
        // The exporter is still alive here, so the appended traces must have reached the file by
        // the time appendEnsemble returns, not when the exporter is destroyed.
        ASSERT_TRUE(runPython({"-c", kScript, "check", QString::fromStdString(out)}, &output)) << output;
        const Reference ref = readReference(out + ".ref");
        // The output is IBM float for both sources, also for the one that was read as IEEE.
        EXPECT_EQ(ref.format, 1);
        EXPECT_EQ(ref.samples, segy.samplesPerTrace());
        EXPECT_EQ(ref.interval, 2000);
        ASSERT_EQ(ref.traces, 7);
        for (int32_t i = 0; i < 7; ++i) {
            SCOPED_TRACE(i);
            const auto samples = g->getTrace(i, false)->getSamples();
            ASSERT_EQ(ref.samplesOf[i].size(), samples->length);
            for (size_t k = 0; k < samples->length; ++k) {
                // IBM keeps 21 to 24 significant bits; the encoding truncates.
                const double want = samples->m_data[k];
                // The tolerance is relative: a sample of -8 may be off by 8 / 2^20, about
                // 0.0000076, while a sample of 0 must come back as exactly 0.
                EXPECT_NEAR(ref.samplesOf[i][k], want, std::fabs(want) * std::ldexp(1.0, -20)) << k;
            }
            std::map<int64_t, int64_t> field;
            for (const auto& [byte, size, value] : ref.headers[i]) field[byte] = value;
            const auto trace = g->getTrace(i, false);
            // The scaled value is written as a whole number: 512345.67 in the first trace comes
            // out as 512346.
            EXPECT_EQ(field[73], std::llround(trace->getHeader(g->headerIndex("Shot", "Easting"))));
            EXPECT_EQ(field[41], std::llround(trace->getHeader(g->headerIndex("Station", "Elevation"))));
            // Line and point number share byte 181: the later header, the point, wins.
            EXPECT_EQ(field[181], i);
            // Byte 29 is the trace identification code, where 1 means seismic data; bytes 115 and
            // 117 repeat the sample count and the interval in microseconds.
            EXPECT_EQ(field[29], 1);
            EXPECT_EQ(field[115], segy.samplesPerTrace());
            EXPECT_EQ(field[117], 2000);
        }
    }
    EXPECT_EQ(ErrorReporter::instance().errorCount(), 0);
}

}  // namespace
