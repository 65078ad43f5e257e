/*
 * Exports the CMP sort of one synthetic line to SEG-Y and checks the files read back from disk.
 * The suite's setup builds the merge "Line" and its sort "cmp" once in a temporary folder, and the
 * fixture's tests share that folder, so their output names must not collide. options() fills the
 * record a job starts from, run() launches the job with standard output captured, and readAll()
 * loads a written file through a dictionary. Expected values are worked out apart from the export:
 * the folds from the sort's own bins, the corrected spike times from offset and velocity.
 */
#include "data/Job/exportcmptosegy.h"

#include "data/Gather/gather.h"
#include "data/Job/Stack/cmpsort.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/cmpsortmanager.h"
#include "data/Shared/grids.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Velocity/velocitymanager.h"
#include "data/Velocity/velocitypicks.h"

#include "tests/data/Job/flow_testing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// A line of 24 stations 10 m apart and 4 shots, each trace a single spike
// 250 ms after its first break (velocity 2000 m/s), sorted into the CMP sort
// "cmp" of the merge "Line".
class ExportCmpToSegyTest : public ::testing::Test {
protected:
    // Runs once, before the fixture's first test. The merge has to be on disk before the sort is
    // launched, because the sort's record names it by merge name and root.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        SyntheticLine line;
        line.stations = 24;
        line.shots = 4;
        line.shotStep = 6;
        line.samples = 250;
        // The first break at offset x comes at 1000 * x / 2000 ms, so at 100 m it is 50 ms and the
        // spike stands at 300 ms.
        line.spikeDelay = 250.0;
        ASSERT_TRUE(buildLineMerge(root(), "Line", line));
        CMPSort sort;
        auto o = std::make_shared<DataStore>();
        o->value_set(Hdr::Merge_Name, "Line");
        o->value_set(Hdr::VelmoraPath, root());
        o->value_set("lename", "cmp");
        // GoogleTest allows one capture of standard output at a time, so this one is closed right
        // after the launch, before run() opens another.
        testing::internal::CaptureStdout();
        sort.launch(o);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(sort.info_get("Result"), "Success");
    }
    // Deleting the QTemporaryDir removes the folder with the merge and the exports in it. root()
    // dereferences s_dir, so it must not be called after this.
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static std::string root() { return s_dir->path().toStdString(); }

    // The entries of values are set last and so replace the defaults: {Merge_Name, "None"} turns a
    // working record into one for an unknown merge. The SEG-Y file and its dictionary share the
    // stem given by name.
    std::shared_ptr<DataStore> options(const std::string& name, const std::map<std::string, std::string>& values = {})
    {
        auto o = std::make_shared<DataStore>();
        o->value_set(Hdr::Merge_Name, "Line");
        o->value_set(Hdr::VelmoraPath, root());
        o->value_set("sort", "cmp");
        o->value_set("fsout", root() + "/" + name + ".sgy");
        o->value_set("fsdict", root() + "/" + name + ".segy_csv");
        // Far above the longest offset of a 24-station line (under 240 m), so by default the
        // offset limit drops no trace.
        o->value_set("leMaxOff", "100000");
        for (const auto& [k, v] : values) o->value_set(k, v);
        return o;
    }
    std::string run(ExportCmpToSegy& job, const std::shared_ptr<DataStore>& o)
    {
        testing::internal::CaptureStdout();
        job.launch(o);
        return testing::internal::GetCapturedStdout();
    }
    // A file that Segy does not accept gives a gather without traces, not a null pointer, so
    // callers check traceCount() before they look at headers.
    static std::shared_ptr<Gather> readAll(const std::string& path, const std::shared_ptr<SegyDictionary>& d)
    {
        Segy segy;
        segy.setFileName(VelmoraAppData::root_path_of(path));
        auto g = std::make_shared<Gather>();
        if (segy.valid()) segy.readGather(g, d, true, true, 0, segy.traceCount());
        return g;
    }

    static QTemporaryDir* s_dir;
};

QTemporaryDir* ExportCmpToSegyTest::s_dir = nullptr;

}  // namespace

// The count is the number of whole 4 ms steps in the range plus one: 0 to 10.9 holds two steps,
// hence samples at 0, 4 and 8. An empty or reversed range (100 to 100, 200 to 100) still gives 1.
TEST(ExportCmpToSegyCount, SamplesFourMillisecondsApartAndAtLeastOne)
{
    struct Case {
        double minTime, maxTime;
        int32_t count;
    } cases[] = {{0, 4000, 1001}, {0, 10.9, 3}, {100, 100, 1}, {200, 100, 1}, {0, 3, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(ExportCmpToSegy::sample_count(c.minTime, c.maxTime), c.count) << c.minTime << " " << c.maxTime;
}

// Uncorrected: every bin of 2 traces or more, labelled with its bin and
// centre; the dictionary gains only the entries it lacked.
TEST_F(ExportCmpToSegyTest, WritesTheLabelledBinsAndCompletesTheDictionary)
{
    // options("plain") passes this same path as "fsdict", so the file must exist before the
    // launch. Inline is put at byte 200 here and expected at 200 afterwards, which shows that an
    // entry already present is not moved; the other four columns checked below are absent here and
    // have to come from the job.
    auto given = std::make_shared<SegyDictionary>();
    given->addEntry(Hdr::Trace, "Inline", 200, SegyType::Int32, SegyType::Int32, 1, SegyConversion::None);
    given->addEntry(Hdr::Trace, "Counter", 0, SegyType::Int32, SegyType::Int32, 1, SegyConversion::None);
    ASSERT_TRUE(given->writeFile(VelmoraAppData::root_path_of(root() + "/plain.segy_csv")));

    ExportCmpToSegy job;
    run(job, options("plain"));
    EXPECT_EQ(job.info_get("Result"), "Success");
    EXPECT_EQ(job.info_get("Merge_Name"), "Line");

    SegyDictionary dictionary;
    dictionary.readFile(VelmoraAppData::root_path_of(root() + "/plain.segy_csv"));
    const std::map<std::string, int32_t> bytes = {
        {"Inline", 200}, {"Crossline", 124}, {"CdpX", 128}, {"CdpY", 132}, {"Offset", 136}};
    for (const auto& [column, offset] : bytes) {
        const auto e = dictionary.find(Hdr::Trace, column);
        ASSERT_TRUE(e) << column;
        EXPECT_EQ(e->m_byteOffset, offset) << column;
    }

    // Reading with the completed dictionary also ties the two outputs together: a label written at
    // another byte than the dictionary tells would come back wrong in the comparison of bins.
    auto d = std::make_shared<SegyDictionary>(dictionary);
    const auto g = readAll(root() + "/plain.sgy", d);
    ASSERT_GT(g->traceCount(), 0);
    EXPECT_EQ(g->traceCount(), job.m_tracesWritten);

    // The sort's own bins, with the fold of each, for the expectation.
    Program_Merge merge("Line", VelmoraAppData::data_root(root()), false, -9999);
    const auto sort = merge.cmpSort_get("cmp");
    const auto grid = sort->m_grid;
    std::map<std::pair<int64_t, int64_t>, int32_t> folds;
    // Both bin limits are inclusive. A bin may have no gather, hence the null check before its
    // traces are counted, and a bin of one trace is left out because the export writes none of
    // fold 1.
    for (int32_t t = sort->MinBinX; t <= sort->MaxBinX; ++t)
        for (int32_t c = sort->MinBinY; c <= sort->MaxBinY; ++c) {
            const auto bin = sort->gather(t, c);
            if (bin && bin->traceCount() >= 2) folds[{t, c}] = bin->traceCount();
        }
    // Counts the traces found under each (Inline, Crossline) label. Comparing the whole map with
    // folds catches a missing bin, an extra bin and a wrong fold alike.
    std::map<std::pair<int64_t, int64_t>, int32_t> written;
    for (int32_t i = 0; i < g->traceCount(); ++i) {
        const int64_t t = g->getHeaderInt64(i, Hdr::Trace, "Inline");
        const int64_t c = g->getHeaderInt64(i, Hdr::Trace, "Crossline");
        ++written[{t, c}];
        // The labels start at the grid's inlineAtOrigin() and crosslineAtOrigin(), while nodeX()
        // and nodeY() count nodes from the origin, so the start is subtracted first.
        const double x = grid->nodeX(double(t - grid->inlineAtOrigin()), double(c - grid->crosslineAtOrigin()));
        const double y = grid->nodeY(double(t - grid->inlineAtOrigin()), double(c - grid->crosslineAtOrigin()));
        EXPECT_NEAR(g->getHeader(i, Hdr::Trace, "CdpX"), std::trunc(x), 1.0) << i;
        EXPECT_NEAR(g->getHeader(i, Hdr::Trace, "CdpY"), std::trunc(y), 1.0) << i;
    }
    EXPECT_EQ(written, folds);
    EXPECT_EQ(job.m_gathersWritten, int64_t(folds.size()));
}

// With a velocity set of 2000 m/s the spike 250 ms after the first break at
// offset x (time T) moves to sqrt(T^2 - (x / v)^2) on the 4 ms axis from
// "leMinTime".
TEST_F(ExportCmpToSegyTest, CorrectsTheBinsOnAFourMillisecondAxis)
{
    {
        // The block closes the merge and its velocity set before the job opens the same merge;
        // what the job sees is what save() put on disk.
        Program_Merge merge("Line", VelmoraAppData::data_root(root()), false, -9999);
        EXPECT_TRUE(merge.velocity_create("Stack", 0.0f, 4.0f, 1001));
        auto set = merge.velocity_get("Stack");
        ASSERT_TRUE(set);
        auto location = set->m_picks->location_get(1100.0, 5000.0, 1.0);
        // Two equal picks at both ends of the 0 to 4000 ms axis make the velocity 2000 m/s at all
        // times between them.
        location->pickList_get("Velocity")->add_pick(0.0, 2000.0, 1.0);
        location->pickList_get("Velocity")->add_pick(4000.0, 2000.0, 1.0);
        ASSERT_TRUE(set->save());
    }
    ExportCmpToSegy job;
    // The output axis comes from these limits, not from the 250 input samples: 4000 / 4 + 1 =
    // 1001.
    run(job, options("nmo", {{"Velocity", "Stack"}, {"leMinTime", "0"}, {"leMaxTime", "4000"}}));
    ASSERT_EQ(job.info_get("Result"), "Success");
    Segy segy;
    segy.setFileName(VelmoraAppData::root_path_of(root() + "/nmo.sgy"));
    ASSERT_TRUE(segy.valid());
    EXPECT_EQ(segy.samplesPerTrace(), 1001);
    EXPECT_EQ(segy.sampleInterval(), 4.0f);

    SegyDictionary dictionary;
    dictionary.readFile(VelmoraAppData::root_path_of(root() + "/nmo.segy_csv"));
    const auto g = readAll(root() + "/nmo.sgy", std::make_shared<SegyDictionary>(dictionary));
    ASSERT_GT(g->traceCount(), 0);
    int checked = 0;
    for (int32_t i = 0; i < g->traceCount(); ++i) {
        const double x = g->getHeader(i, Hdr::Trace, "Offset");
        // The synthetic spike sits on a 4 ms sample, so its time is rounded before the correction.
        // At x = 50 the first break is 25 ms, the spike 275 ms, rounded to 276, and t0 =
        // sqrt(276^2 - 25^2), about 274.9 ms.
        const double spike = 4.0 * std::round((1000.0 * x / 2000.0 + 250.0) / 4.0);
        const double t0 = std::sqrt(spike * spike - std::pow(1000.0 * x / 2000.0, 2));
        const auto samples = g->getTrace(i, false)->getSamples();
        // Finds the first largest sample. A trace of zeros would leave peak at 0 and fail, since
        // t0 is above 200 ms at the offsets of this line.
        int64_t peak = 0;
        for (uint64_t k = 1; k < samples->length; ++k)
            if (samples->m_data[k] > samples->m_data[peak]) peak = int64_t(k);
        EXPECT_NEAR(4.0 * double(peak), t0, 4.0) << "trace " << i << " offset " << x;
        ++checked;
    }
    // Keeps the test from passing on a handful of traces.
    EXPECT_GT(checked, 4);
}

// Each case changes one value of a record that otherwise works. The index of the case goes into
// the output name, so no case can meet a file of another.
TEST_F(ExportCmpToSegyTest, EndsWithoutWritingAsAFailure)
{
    struct Case {
        const char* what;
        std::map<std::string, std::string> values;
        std::string said;
    } cases[] = {
        {"unknown merge", {{Hdr::Merge_Name, "None"}}, "ExportCmpToSegy::run() no merge \"None\" in "},
        {"bad merge name", {{Hdr::Merge_Name, "../Line"}}, "ExportCmpToSegy::run() refused merge name"},
        {"no offsets kept", {{"leMinOff", "99990"}}, "nothing to do: no bin of the CMP sort \"cmp\" kept 2 traces"},
    };
    for (const Case& c : cases) {
        ExportCmpToSegy job;
        run(job, options(std::string("fail") + std::to_string(&c - cases), c.values));
        EXPECT_EQ(job.info_get("Result"), "Failed") << c.what;
        ASSERT_FALSE(job.comments().empty()) << c.what;
        // rfind() with position 0 can match at the very start alone, which makes this a prefix
        // test on the last comment; the rest of the text may vary.
        EXPECT_EQ(job.comments().back().rfind(c.said, 0), 0u) << job.comments().back();
        const std::string name = root() + "/fail" + std::to_string(&c - cases);
        EXPECT_FALSE(VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(name + ".sgy"))) << c.what;
        EXPECT_FALSE(VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(name + ".segy_csv")))
            << c.what;
    }
}

// What stands at the output's name stays as it is when the export cannot
// replace it or fails: a link (the file it leads to too) and a FIFO are
// refused before any work, naming what they are, and a file of an earlier
// export stays whole after a run that writes nothing.
TEST_F(ExportCmpToSegyTest, LeavesWhatStandsAtItsNameAsItIs)
{
    const struct {
        const char* what;
        std::map<std::string, std::string> values;
        std::string said;
    } cases[] = {
        {"a link to a file", {}, "is a symbolic link, not a regular file"},
        {"a FIFO", {}, "is a FIFO, not a regular file"},
        {"an earlier export, no offsets kept", {{"leMinOff", "99990"}}, "nothing to do: no bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "kept" + std::to_string(&c - cases);
        const QString output = QString::fromStdString(root() + "/" + name + ".sgy");
        const QString target = QString::fromStdString(root() + "/" + name + ".earlier");
        // Empty values mark the cases where a link or a FIFO stands at the output's name. There
        // the known bytes go into the ".earlier" file; in the last case they go into the output
        // itself.
        QFile earlier(c.values.empty() ? target : output);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly) && earlier.write("earlier") == 7);
        earlier.close();
        if (&c == &cases[0]) ASSERT_TRUE(QFile::link(target, output));
        // Opening a FIFO can block until its other end is opened, so the test never opens the
        // output in this case and reads the ".earlier" file back instead.
        if (&c == &cases[1]) ASSERT_EQ(::mkfifo(output.toStdString().c_str(), 0600), 0);
        const QFileInfo before(output);

        ExportCmpToSegy job;
        run(job, options(name, c.values));
        EXPECT_EQ(job.info_get("Result"), "Failed");
        ASSERT_FALSE(job.comments().empty());
        EXPECT_NE(job.comments().back().find(c.said), std::string::npos) << job.comments().back();
        const QFileInfo after(output);
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(after.isFile(), before.isFile());
        EXPECT_TRUE(after.exists() || after.isSymLink());
        QFile kept(c.values.empty() ? target : output);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("earlier"));
        // The pattern also matches a dictionary or a leftover that starts with the name. Expected
        // are the output and its ".earlier" file, or the output alone in the last case;
        // QDir::System is needed for the FIFO to be listed.
        EXPECT_EQ(QDir(QString::fromStdString(root())).entryList({QString::fromStdString(name) + "*"},
                                                                QDir::AllEntries | QDir::Hidden | QDir::System)
                      .size(),
                  c.values.empty() ? 2 : 1)
            << "nothing beside it";
    }
}
