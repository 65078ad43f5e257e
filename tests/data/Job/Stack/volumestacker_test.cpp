#include "data/Job/Stack/volumestacker.h"

#include "data/Gather/gather.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"
#include "data/Seismic/segyexporter.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/Job/Stack/sortjob_testing.h"
#include "tests/data/Job/job_testsupport.h"
#include "tests/data/ProgramLogic/small_merge_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

const char* kPython = "/usr/bin/python3";
// Prints the trace and sample counts, then per trace inline (189), crossline
// (193) and its first 8 samples.
const char* kReader = R"(
import segyio, sys
with segyio.open(sys.argv[1], ignore_geometry=True) as f:
    print(f.tracecount, len(f.samples))
    for i in range(f.tracecount):
        h = f.header[i]
        print(h[189], h[193], ' '.join(repr(float(x)) for x in f.trace[i][:8]))
)";

struct Volume {
    int32_t traces = -1;
    int32_t samples = -1;
    std::vector<std::pair<int, int>> bins;
    std::vector<std::vector<double>> values;
};

bool readWithSegyio(const std::string& path, Volume& v, std::string& output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(kPython, {"-c", kReader, QString::fromStdString(path)});
    if (!p.waitForFinished(60000)) return false;
    output = p.readAll().toStdString();
    if (p.exitCode() != 0) return false;
    std::istringstream in(output);
    in >> v.traces >> v.samples;
    for (int32_t i = 0; i < v.traces; ++i) {
        int il = 0, xl = 0;
        in >> il >> xl;
        v.bins.emplace_back(il, xl);
        v.values.emplace_back(8);
        for (double& s : v.values.back()) in >> s;
    }
    return bool(in);
}

bool segyioAvailable()
{
    if (!QFile::exists(kPython)) return false;
    QProcess p;
    p.start(kPython, {"-c", "import segyio"});
    return p.waitForFinished(30000) && p.exitCode() == 0;
}

// The traces of the input: bin, shot and station point numbers; sample k of
// trace t is (t + 1) (k + 1).
struct InputTrace {
    int32_t il, xl, shot, station;
};
// Bins (1, 1) and (2, 1) hold two traces each (shot 102 of (2, 1) is missing
// from model "Short"); every other bin of the 3 x 3 grid one, below the fold
// of 2.
std::vector<InputTrace> inputTraces()
{
    std::vector<InputTrace> t = {{1, 1, 100, 100}, {1, 1, 101, 101}, {2, 1, 102, 102}, {2, 1, 100, 101}};
    for (int32_t il = 1; il <= 3; ++il)
        for (int32_t xl = 1; xl <= 3; ++xl)
            if (xl != 1 || il == 3) t.push_back({il, xl, 101, 100});
    return t;
}
const std::vector<InputTrace> kInput = inputTraces();

float inputSample(size_t t, int32_t k) { return float((t + 1) * (k + 1)); }

// What the header map of the input names: a volume's bins, a line's
// (a map without inline and crossline numbers, as a 2-D line's), or a
// volume's whose shots carry a polarity (-1 on the first trace).
enum class InputMap { Volume, Line, ShotPolarity };

void writeInput(const std::string& segy, const std::string& dictionaryPath,
                const std::vector<InputTrace>& input = kInput, InputMap map = InputMap::Volume)
{
    struct Word {
        const char* table;
        const char* column;
        int32_t byte;
    };
    std::vector<Word> words = {{"Trace", "Inline", 188},      {"Trace", "Crossline", 192},
                               {"Trace", "CdpX", 180},        {"Trace", "CdpY", 184},
                               {"Shot", "PointNumber", 16},   {"Station", "PointNumber", 12},
                               {"Shot", "Easting", 72},       {"Shot", "Northing", 76},
                               {"Station", "Easting", 80},    {"Station", "Northing", 84},
                               {"Shot", "Polarity", 236}};
    auto d = std::make_shared<SegyDictionary>();
    if (map == InputMap::Line) words.erase(words.begin(), words.begin() + 2);
    if (map != InputMap::ShotPolarity) words.pop_back();
    for (const Word& w : words) d->addEntry(w.table, w.column, w.byte, SegyType::Int32, SegyType::Int32, 0, 0);
    ASSERT_TRUE(d->writeFile(VelmoraAppData::root_path_of(dictionaryPath)));
    SegyExporter exporter(d, VelmoraAppData::root_path_of(segy), 8, 4.0f, {});
    ASSERT_TRUE(exporter.isOpen());
    auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 8);
    for (const Word& w : words) g->headerIndexAdd(w.table, w.column, ColumnType::Double);
    for (size_t t = 0; t < input.size(); ++t) {
        const InputTrace& in = input[t];
        auto trace = g->getTrace(int32_t(t), true);
        // The shot 5 m before and the station 5 m after the midpoint.
        const double x = 100.0 * in.il, y = 200.0 + 50.0 * in.xl;
        std::map<std::string, double> values = {{"TraceInline", in.il},       {"TraceCrossline", in.xl},
                                                {"TraceCdpX", x},              {"TraceCdpY", y},
                                                {"ShotPointNumber", in.shot},  {"StationPointNumber", in.station},
                                                {"ShotEasting", x - 5.0},      {"ShotNorthing", y},
                                                {"StationEasting", x + 5.0},   {"StationNorthing", y},
                                                {"ShotPolarity", t == 0 ? -1.0 : 1.0}};
        for (const Word& w : words)
            trace->setHeader(g->headerIndex(w.table, w.column), values[std::string(w.table) + w.column]);
        float samples[8];
        for (int32_t k = 0; k < 8; ++k) samples[k] = inputSample(t, k);
        trace->setSamples(8, samples, true);
    }
    exporter.appendEnsemble(g, false);
}

// A model folder whose shot (station) table holds `shots` (`stations`) points
// from 100, with "Statics_Zero" 0 and "Statics_Four" 4 ms on the shots.
void writeModel(const std::string& folder, int32_t shots, int32_t stations)
{
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(folder)));
    VELMORA_SETUP(fs().dataStore_save(VelmoraAppData::root_path_of(folder + "/" + Hdr::DescriptionFile),
                                      std::make_shared<DataStore>()));
    auto s = pointTable("Shot", 1000, shots);
    s->column_set_double("Statics_Zero", 0.0);
    s->column_set_double("Statics_Four", 4.0);
    auto r = pointTable("Station", 2000, stations);
    r->column_set_double("Statics_Zero", 0.0);
    r->column_set_double("Statics_Four", 0.0);
    VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(folder + "/ShotTable"), "Shot").table_save(s, true));
    VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(folder + "/StationTable"), "Station").table_save(r, true));
}

class VolumeStackerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeModel(m.m_folder + "/DelayTime/Full", 3, 3);
        writeModel(m.m_folder + "/DelayTime/Short", 2, 3);
        m_out = m.m_root + "/out";
        VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(m_out)));
        writeInput(m.m_root + "/in.sgy", m.m_root + "/in.segy_csv");
    }
    std::string run(const std::vector<std::string>& statics, const std::string& outpath, Reports* reports = nullptr)
    {
        VolumeStacker job;
        auto o = std::make_shared<DataStore>();
        o->value_set(Hdr::Merge_Name, "M");
        o->value_set(Hdr::VelmoraPath, m.m_root);
        o->value_set("segyFile", m.m_root + "/in.sgy");
        o->value_set("dictFile", m.m_root + "/in.segy_csv");
        o->value_set("outpath", outpath);
        o->value_set_int("leMinFold", 2);
        o->stringList_set("statics", statics);
        testing::internal::CaptureStdout();
        job.launch(o);
        m_stdout = testing::internal::GetCapturedStdout();
        (void)reports;
        return job.info_get("Result");
    }
    SmallMerge m;
    std::string m_out;
    std::string m_stdout;
};

}  // namespace

TEST_F(VolumeStackerTest, EveryStaticsSetGetsAVolumeOfItsStackableBins)
{
    Reports reports;
    EXPECT_EQ(run({"DelayTime,Full,Statics_Zero", " DelayTime , Full , Statics_Four ", "DelayTime,Short,Statics_Zero",
                   "DelayTime,Full"},
                  m_out),
              "Success");
    // The entry of two fields is skipped with one report.
    EXPECT_EQ(reports.messages().size(), 1u) << (reports.lines().size() < 2 ? "" : reports.lines()[1]);
    // The short model's bins left out are said, after the last progress line
    // at the latest.
    const size_t leftOut = m_stdout.find("VolumeStackerThread::stack() ");
    EXPECT_NE(leftOut, std::string::npos) << m_stdout;
    EXPECT_NE(m_stdout.find(" ERROR  l ", leftOut), std::string::npos) << m_stdout;
    const std::vector<std::string> expected = {"DelayTime___Full___Statics_Four.sgy",
                                               "DelayTime___Full___Statics_Zero.sgy",
                                               "DelayTime___Short___Statics_Zero.sgy", "Dictionary.segy_csv"};
    EXPECT_EQ(filesIn(m_out), expected);
    std::vector<std::string> dictionary;
    fs().text_read(VelmoraAppData::root_path_of(m_out + "/Dictionary.segy_csv"), dictionary, true);
    std::string all;
    for (const auto& line : dictionary) all += line + "\n";
    for (const char* word : {"CdpX, 181", "CdpY, 185", "Inline, 189", "Crossline, 193"})
        EXPECT_NE(all.find(word), std::string::npos) << word << "\n" << all;

    if (!segyioAvailable()) GTEST_SKIP() << "segyio is not installed for " << kPython << ": volumes not read back";
    std::string output;
    Volume zero, four, shortVolume;
    ASSERT_TRUE(readWithSegyio(m_out + "/DelayTime___Full___Statics_Zero.sgy", zero, output)) << output;
    ASSERT_TRUE(readWithSegyio(m_out + "/DelayTime___Full___Statics_Four.sgy", four, output)) << output;
    ASSERT_TRUE(readWithSegyio(m_out + "/DelayTime___Short___Statics_Zero.sgy", shortVolume, output)) << output;
    // 1500 ms of 4 ms; the other bins are below the fold.
    EXPECT_EQ(zero.samples, 375);
    EXPECT_EQ(zero.bins, (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}}));
    EXPECT_EQ(four.bins, zero.bins);
    // Bin (2, 1) has a shot that model "Short" lacks.
    EXPECT_EQ(shortVolume.bins, (std::vector<std::pair<int, int>>{{1, 1}}));
    // Without statics the plain sum of the bin's traces (the cubic reads 0
    // at a trace's first and last sample); 4 ms later one sample later.
    for (size_t b = 0; b < 2; ++b)
        for (int32_t k = 1; k < 7; ++k) {
            const double sum = inputSample(2 * b, k) + inputSample(2 * b + 1, k);
            EXPECT_NEAR(zero.values[b][size_t(k)], sum, 1e-3) << b << " " << k;
            if (k >= 2) {
                const double earlier = inputSample(2 * b, k - 1) + inputSample(2 * b + 1, k - 1);
                EXPECT_NEAR(four.values[b][size_t(k)], earlier, 1e-3) << b << " " << k;
            }
        }
}

TEST_F(VolumeStackerTest, MissingOutputFolderOrMergeFailsBeforeAnythingIsWritten)
{
    EXPECT_EQ(run({"DelayTime,Full,Statics_Zero"}, m.m_root + "/nowhere"), "Failed");
    EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(m.m_root + "/nowhere")));
    VolumeStacker job;
    auto o = std::make_shared<DataStore>();
    o->value_set(Hdr::Merge_Name, "Nope");
    o->value_set(Hdr::VelmoraPath, m.m_root);
    o->value_set("outpath", m_out);
    testing::internal::CaptureStdout();
    job.launch(o);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(job.info_get("Result"), "Failed");
    EXPECT_EQ(job.info_get("JobName"), "Volume Stacks");
    EXPECT_TRUE(filesIn(m_out).empty());
    // A statics entry that would leave its folder is refused; with no
    // statics field left (or none chosen: a merge without one) there is
    // nothing to stack, the job fails saying so and writes nothing.
    {
        Reports reports;
        EXPECT_EQ(run({"DelayTime,../x,Statics_Zero"}, m_out), "Failed");
        EXPECT_EQ(reports.messages().size(), 1u) << (reports.lines().size() < 2 ? "" : reports.lines()[1]);
        EXPECT_TRUE(filesIn(m_out).empty());
    }
    EXPECT_EQ(run({}, m_out), "Failed");
    EXPECT_TRUE(filesIn(m_out).empty());
    // A model the merge does not have (beside one it has) fails the job
    // saying which, before anything is read or made.
    EXPECT_EQ(run({"DelayTime,Full,Statics_Zero", "DelayTime,NoSuchModel,Statics_Zero"}, m_out), "Failed");
    EXPECT_NE(m_stdout.find("names the model DelayTime/NoSuchModel"), std::string::npos) << m_stdout;
    EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(m.m_folder + "/DelayTime/NoSuchModel")));
    EXPECT_TRUE(filesIn(m_out).empty());
    // A file whose bin (1, 1) comes back after (1, 2) would stack the other
    // bin's traces into it: refused, saying why, with nothing written.
    writeInput(m.m_root + "/in.sgy", m.m_root + "/in.segy_csv",
               {{1, 1, 101, 201}, {1, 2, 101, 202}, {1, 1, 102, 201}, {2, 2, 102, 202}});
    {
        Reports reports;
        EXPECT_EQ(run({"DelayTime,Full,Statics_Zero"}, m_out), "Failed");
        EXPECT_TRUE(reports.any("are not next to each other in the file"));
    }
    EXPECT_TRUE(filesIn(m_out).empty());
}

// The record's folder is judged as an output before the job runs; a file
// the job writes in it whose name is a link among the program's own files
// is refused the same way, before any volume is written, and the file it
// leads to keeps its bytes.
TEST_F(VolumeStackerTest, AnOutputFileLinkedAmongTheProgramsFilesIsRefused)
{
    for (const char* name : {"DelayTime___Full___Statics_Zero.sgy", "Dictionary.segy_csv"}) {
        SCOPED_TRACE(name);
        QTemporaryDir outside;
        const std::string out = outside.path().toStdString();
        const std::string merge = VelmoraAppData::instance().velmoraPath().text() + "/Merges/Linked";
        VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(merge)));
        const std::string victim = merge + "/victim.dat";
        VELMORA_SETUP(fs().text_save(VelmoraAppData::root_path_of(victim), {"keep"}));
        ASSERT_EQ(::symlink(victim.c_str(), (out + "/" + name).c_str()), 0);
        Reports reports;
        EXPECT_EQ(run({"DelayTime,Full,Statics_Zero"}, out), "Failed");
        EXPECT_NE(m_stdout.find("the output file " + out + "/" + name + " is refused"), std::string::npos)
            << m_stdout;
        std::vector<std::string> lines;
        EXPECT_TRUE(fs().text_read(VelmoraAppData::root_path_of(victim), lines, true));
        EXPECT_EQ(lines, (std::vector<std::string>{"keep"}));
        EXPECT_EQ(filesIn(out), (std::vector<std::string>{name}));
    }
}

TEST_F(VolumeStackerTest, BinsOfLaterBatchesKeepTheirOrderAndTheirLines)
{
    // 1300 bins of two traces, shot and station point 100 + bin: more bins
    // than one batch takes, so that later batches are stacked in parts on
    // several workers. Model "Narrow" lacks the shots of the last 300 bins.
    constexpr int32_t kBins = 1300, kKnown = 1000;
    std::vector<InputTrace> input;
    for (int32_t b = 0; b < kBins; ++b)
        for (int32_t k = 0; k < 2; ++k) input.push_back({1 + b / 100, 1 + b % 100, 100 + b, 100 + b});
    writeInput(m.m_root + "/in.sgy", m.m_root + "/in.segy_csv", input);
    writeModel(m.m_folder + "/DelayTime/Narrow", kKnown, kBins);
    writeModel(m.m_folder + "/DelayTime/Wide", kBins, kBins);
    ASSERT_EQ(run({"DelayTime,Narrow,Statics_Zero", "DelayTime,Wide,Statics_Zero"}, m_out), "Success");

    // The lines of the bins left out, in bin order.
    std::vector<int32_t> missing, expectedMissing;
    for (size_t at = m_stdout.find("shot ERROR "); at != std::string::npos; at = m_stdout.find("shot ERROR ", at + 1))
        missing.push_back(std::stoi(m_stdout.substr(m_stdout.find(" p ", at) + 3)));
    for (int32_t b = kKnown; b < kBins; ++b) expectedMissing.push_back(100 + b);
    EXPECT_EQ(missing, expectedMissing);

    auto dictionary = std::make_shared<SegyDictionary>();
    ASSERT_TRUE(dictionary->readFile(VelmoraAppData::root_path_of(m_out + "/Dictionary.segy_csv")));
    for (const auto& [name, bins] : {std::pair<const char*, int32_t>{"Narrow", kKnown}, {"Wide", kBins}}) {
        Segy segy;
        segy.setFileName(VelmoraAppData::root_path_of(m_out + "/DelayTime___" + name + "___Statics_Zero.sgy"));
        auto g = std::make_shared<Gather>();
        ASSERT_EQ(segy.readGather(g, dictionary, true, true, 0, kBins + 1), bins) << name;
        const int32_t hInline = g->headerIndex(Hdr::Trace, Hdr::Inline);
        const int32_t hCrossline = g->headerIndex(Hdr::Trace, Hdr::Crossline);
        int32_t wrong = 0;
        for (int32_t b = 0; b < bins; ++b) {
            Trace& t = *g->getTrace(b, false);
            bool same = t.getHeaderInt(hInline) == 1 + b / 100 && t.getHeaderInt(hCrossline) == 1 + b % 100;
            // The plain sum of the bin's two traces (0 at the first sample).
            for (int32_t k = 1; k < 7; ++k)
                same = same && t.m_samples->m_data[k] == inputSample(size_t(2 * b), k) + inputSample(size_t(2 * b + 1), k);
            if (!same && wrong++ < 3) ADD_FAILURE() << name << " bin " << b;
        }
        EXPECT_EQ(wrong, 0) << name;
    }

    // A set alone stacks the bins' own gathers, whose trace objects go back
    // to the reads: the same volume as from its copies beside another set.
    const std::string alone = m.m_root + "/alone";
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(alone)));
    ASSERT_EQ(run({"DelayTime,Narrow,Statics_Zero"}, alone), "Success");
    QFile a(QString::fromStdString(m_out + "/DelayTime___Narrow___Statics_Zero.sgy"));
    QFile b(QString::fromStdString(alone + "/DelayTime___Narrow___Statics_Zero.sgy"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_TRUE(a.readAll() == b.readAll());
}

TEST_F(VolumeStackerTest, SetsStackedFromTheBinsHeadersMatchTheGathersStack)
{
    // 1300 bins of two traces, shot and station point 100 + bin, and two
    // columns of the same fractional statics (none near 1 or -1). A column
    // named "Polarity" also becomes the polarity headers the gather stack
    // reads, so its set is stacked through the bins' gathers (copies of
    // them beside another set); "Statics_Frac" from the bins' headers.
    // Their traces are the same bytes, side by side and each alone.
    constexpr int32_t kBins = 1300;
    std::vector<InputTrace> input;
    for (int32_t b = 0; b < kBins; ++b)
        for (int32_t k = 0; k < 2; ++k) input.push_back({1 + b / 100, 1 + b % 100, 100 + b, 100 + b});
    writeInput(m.m_root + "/in.sgy", m.m_root + "/in.segy_csv", input);
    const std::string folder = m.m_folder + "/DelayTime/Frac";
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(folder)));
    VELMORA_SETUP(fs().dataStore_save(VelmoraAppData::root_path_of(folder + "/" + Hdr::DescriptionFile),
                                      std::make_shared<DataStore>()));
    for (const auto& [name, firstID, offset] : {std::tuple<const char*, int32_t, double>{"Shot", 1000, 0.0},
                                                {"Station", 2000, 0.11}}) {
        auto t = pointTable(name, firstID, kBins);
        for (const char* column : {"Statics_Frac", "Polarity"}) {
            const int32_t c = t->column_add(column, ColumnType::Double);
            for (int32_t r = 0; r < kBins; ++r) t->putDouble(uint64_t(r), c, 1.5 + 0.37 * (r % 11) + offset);
        }
        VELMORA_SETUP(TableFileManager(VelmoraAppData::root_path_of(folder + "/" + name + "Table"), name).table_save(t, true));
    }
    // The traces of a volume: what follows its text header, which names
    // the column.
    const auto traces = [](const std::string& path) {
        QFile f(QString::fromStdString(path));
        return f.open(QIODevice::ReadOnly) ? f.readAll().mid(3200) : QByteArray();
    };
    const std::string frac = "DelayTime,Frac,Statics_Frac", polarity = "DelayTime,Frac,Polarity";
    ASSERT_EQ(run({frac, polarity}, m_out), "Success");
    const QByteArray fromHeaders = traces(m_out + "/DelayTime___Frac___Statics_Frac.sgy");
    EXPECT_EQ(fromHeaders.size(), 400 + kBins * (240 + 4 * 375));
    EXPECT_TRUE(fromHeaders == traces(m_out + "/DelayTime___Frac___Polarity.sgy"));
    for (const std::string& entry : {frac, polarity}) {
        const std::string alone = m.m_root + "/alone_" + entry.substr(entry.rfind(',') + 1);
        VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(alone)));
        ASSERT_EQ(run({entry}, alone), "Success") << entry;
        EXPECT_TRUE(fromHeaders == traces(alone + "/DelayTime___Frac___" + entry.substr(entry.rfind(',') + 1) + ".sgy"))
            << entry;
    }
}

// A line is not a volume: its bins (all in one where the map gives no
// inline and crossline numbers, as a 2-D line's) are refused with the
// reason, and nothing is written.
TEST_F(VolumeStackerTest, ALineIsRefusedAsNoVolume)
{
    std::vector<InputTrace> oneInline;
    for (int32_t xl = 1; xl <= 5; ++xl)
        for (int32_t k = 0; k < 2; ++k) oneInline.push_back({1, xl, 100 + k, 100 + k});
    for (const auto& [input, map] : {std::pair<std::vector<InputTrace>, InputMap>{kInput, InputMap::Line},
                                     {oneInline, InputMap::Volume}}) {
        SCOPED_TRACE(int(map));
        writeInput(m.m_root + "/in.sgy", m.m_root + "/in.segy_csv", input, map);
        EXPECT_EQ(run({"DelayTime,Full,Statics_Zero"}, m_out), "Failed");
        EXPECT_NE(m_stdout.find("make no volume (Single inline or crossline): a line is not a volume"),
                  std::string::npos)
            << m_stdout;
        EXPECT_TRUE(filesIn(m_out).empty());
    }
}

// A bin whose first trace has shot polarity -1 is stacked through its gather
// (its working samples are not the stored ones), beside bins stacked from
// their headers: the same volume as the plain input's, but that bin.
TEST_F(VolumeStackerTest, ABinOfFlippedPolarityIsStackedThroughItsGather)
{
    writeInput(m.m_root + "/in.sgy", m.m_root + "/in.segy_csv", kInput, InputMap::ShotPolarity);
    ASSERT_EQ(run({"DelayTime,Full,Statics_Zero"}, m_out), "Success");
    const std::string volume = m_out + "/DelayTime___Full___Statics_Zero.sgy";
    EXPECT_EQ(fs().file_size(VelmoraAppData::root_path_of(volume)), 3600 + 2 * (240 + 4 * 375))
        << "bins (1, 1) and (2, 1)";
}
