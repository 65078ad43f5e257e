/*
 * Checks TomoVNSJob_CPU from two sides: its rules for threads, schedules, scales and averages are
 * called directly with small numbers, and whole runs are made on synthetic surveys. A whole run
 * builds a survey on disk, turns a map of options into a record, gives it to jobFor, which fixes
 * the machine the job believes it has, and goes through runQuietly. The results are then read both
 * from the job's own fields and from what it stored: history, description, grids, tables and
 * predicted picks. A Reports object has to exist before the run whose messages it is asked about.
 * The last runs vary the number, lateness or sharing of workers and demand identical output.
 */
#include "data/Job/TomoVNS/tomovnsjob_cpu.h"

#include "data/Job/Import/tomoinversion_tables.h"
#include "data/Job/tomoinversion_table.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/VNS/tomovns.h"
#include "tests/data/Job/TomoVNS/vns_survey.h"
#include "tests/data/Job/job_testsupport.h"
#include "tests/data/Job/tomojob_testsupport.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// The survey's data root; its models can be opened again.
class SurveyHome : public TomoSurveyHome<VnsSurvey> {
public:
    using TomoSurveyHome::TomoSurveyHome;
    // Opens a stored model as a fresh object, so a test sees what reached the disk and not what
    // the job still holds in memory. The merge is local to this call; the model gets only its shot
    // and station tables. GoogleTest allows one stdout capture at a time, so this must not be
    // called while another capture is open.
    std::shared_ptr<TomoVNS> open(const std::string& model) const
    {
        testing::internal::CaptureStdout();
        auto merge = std::make_shared<Program_Merge>(survey().base.line.merge, VelmoraAppData::data_root(root()), false, -9999);
        auto m = std::make_shared<TomoVNS>(VelmoraAppData::root_path_of(folder(model)), merge->shot_table(), merge->station_table());
        testing::internal::GetCapturedStdout();
        return m;
    }
};

// Replaces the job's two machine queries, so that the number of workers and of model copies
// depends on the test's arguments and not on the computer it runs on. The default of 64 * 1024 MB
// leaves memory out of the decision for small models; a test that wants workers to share a copy
// passes a small figure.
std::unique_ptr<TomoVNSJob_CPU> jobFor(const std::shared_ptr<DataStore>& options, unsigned threads = 2,
                                       int64_t memoryMb = 64 * 1024)
{
    auto job = tomoJob<TomoVNSJob_CPU>(options);
    job->m_machine.hardwareThreads = [threads] { return threads; };
    job->m_machine.physicalMemoryMb = [memoryMb] { return memoryMb; };
    return job;
}

// Compares whole lines: a history line with anything added before or after the expected text does
// not count.
bool holds(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace

// The expected rows follow from three steps. Threads are the hardware count, at least 2 and at
// most maxThreads. Copies are memoryMb / (3 * modelMb), at least 1 and at most the threads.
// Workers per copy are threads / copies rounded up, at most 10. With 8 threads, 900 MB and a model
// of 100 MB this gives 900 / 300 = 3 copies and 8 / 3, rounded up, = 3 workers for each.
TEST(TomoVNSJob_CPU, ThreadsAndCopiesFollowTheMachine)
{
    struct Case {
        unsigned hardware;
        int32_t maxThreads;
        int64_t memoryMb, modelMb;
        int32_t threads, copies, perCopy;
    };
    const Case cases[] = {
        {8, 64, 3 * 100 * 8, 100, 8, 8, 1},   // room for 8 copies
        {8, 64, 3 * 100 * 3, 100, 8, 3, 3},   // 3 copies of 3 workers
        {8, 64, 3 * 100, 100, 8, 1, 8},       // one copy shared by all eight
        {8, 64, 100, 1000, 8, 1, 8},          // a model beyond a third of the memory still gets a copy
        {64, 64, 3 * 100, 100, 64, 1, 10},    // at most ten workers share a copy
        {1, 64, 1 << 20, 1, 2, 2, 1},         // one hardware thread still gives two
        {0, 64, 1 << 20, 1, 2, 2, 1},         // an unknown count too
        {2, 4, 1 << 20, 1, 2, 2, 1},          // leMaxThreads 4 on two threads
        {16, 4, 1 << 20, 1, 4, 4, 1},         // the option caps the machine
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, since all rows share the same three expectations.
        SCOPED_TRACE(std::to_string(c.hardware) + " threads, " + std::to_string(c.memoryMb) + " MiB");
        int32_t threads = 0, copies = 0, perCopy = 0;
        TomoVNSJob_CPU::threads_size(c.hardware, c.maxThreads, c.memoryMb, c.modelMb, threads, copies, perCopy);
        EXPECT_EQ(threads, c.threads);
        EXPECT_EQ(copies, c.copies);
        EXPECT_EQ(perCopy, c.perCopy);
    }
}

// The first loop takes 12 passes whatever length is asked for, and each later loop takes the asked
// number. Six loops of 4 make 12 + 5 * 4 = 32 passes, and two loops of 10 make 12 + 10 = 22. The
// set holds the zero-based index of the last pass of each loop, so its largest entry is the
// returned count less one.
TEST(TomoVNSJob_CPU, GaussSeidelScheduleHasALongFirstLoop)
{
    std::set<int32_t> ends;
    EXPECT_EQ(TomoJob_Base::gauss_seidel_schedule(6, 4, ends), 32);
    EXPECT_EQ(ends, (std::set<int32_t>{11, 15, 19, 23, 27, 31}));
    // The same set is passed again on purpose: the ends of the first schedule must be gone, or 15,
    // 19 and the others would still be in it.
    EXPECT_EQ(TomoJob_Base::gauss_seidel_schedule(2, 10, ends), 22);
    EXPECT_EQ(ends, (std::set<int32_t>{11, 21}));
}

TEST(TomoVNSJob_CPU, ResidualScaleMatchesTheTargetTimeWithinItsRange)
{
    // A column of 0.5 ms/m over nodes 10 m apart: the taper averages one half
    // over the trapezoid sum, so the scaled time is t (1 + k / 2).
    const float slowness[5] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    const float nodeZ[5] = {100.0f, 90.0f, 80.0f, 70.0f, 60.0f};
    // The last count is of intervals, not nodes: 4 intervals of 10 m at 0.5 ms/m make 20 ms, and
    // five nodes are read.
    const double t = TomoJob_Base::vertical_time(slowness, nodeZ, 4);
    EXPECT_DOUBLE_EQ(t, 20.0);
    // The taper is 1 at the top node and 0 at the bottom one. The trapezoid mean of 1, 0.75, 0.5,
    // 0.25, 0 is 0.5, so a target of 22 ms needs 20 (1 + k / 2) = 22, which is k = 0.2.
    EXPECT_NEAR(TomoJob_Base::residual_scale(slowness, nodeZ, 4, t * 1.1), 0.2, 1e-9);
    EXPECT_NEAR(TomoJob_Base::residual_scale(slowness, nodeZ, 4, t * 0.9), -0.2, 1e-9);
    // Twice the time would need k = 2, far outside the candidates, which run from -0.50 to 0.49 in
    // steps of 0.01. The nearest end is taken instead of a failure.
    EXPECT_NEAR(TomoJob_Base::residual_scale(slowness, nodeZ, 4, t * 2.0), 0.49, 1e-9) << "the last candidate";
    EXPECT_NEAR(TomoJob_Base::residual_scale(slowness, nodeZ, 4, 0.0), -0.5, 1e-9) << "the first candidate";
    EXPECT_EQ(TomoJob_Base::residual_scale(slowness, nodeZ, 0, 50.0), 0.0) << "no interval: no scale";

    // Uneven columns against the plain search over every candidate.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> s(0.2f, 2.0f), dz(1.0f, 30.0f);
    // The taper lies between 0 and 1, so a scaled time stays between 0.5 and 1.49 times the
    // original. Factors from 0.3 to 1.8 therefore also produce targets that no candidate reaches,
    // and the search has to settle on an end of its range.
    std::uniform_real_distribution<double> factor(0.3, 1.8);
    for (int trial = 0; trial < 200; ++trial) {
        float g[8], h[8];
        h[0] = 100.0f;
        for (int k = 0; k < 8; ++k) {
            g[k] = s(random);
            if (k > 0) h[k] = h[k - 1] - dz(random);
        }
        // Cycles through 1 to 7 intervals. Seven intervals use all eight nodes, so a larger count
        // would read past the arrays.
        const int32_t n = 1 + trial % 7;
        const double target = TomoJob_Base::vertical_time(g, h, n) * factor(random);
        double best = 0.0, misfit = 1e10;
        for (int step = -50; step < 50; ++step) {
            float c[8];
            // Node 0 gets the full scale and node n none. For n = 4 and a scale of 0.2 the factors
            // are 1.2, 1.15, 1.1, 1.05 and 1. The cast to float matters, because the times
            // compared below are computed from slownesses rounded in this way.
            for (int j = 0; j <= n; ++j) c[j] = static_cast<float>((1.0 + step * 0.01 * double(n - j) / n) * g[j]);
            const double e = std::fabs(TomoJob_Base::vertical_time(c, h, n) - target);
            // A candidate wins only when it is better by more than 1e-9. On a near tie the
            // earlier, smaller scale stays, which keeps rounding noise from deciding between two
            // neighbours.
            if (e < misfit - 1e-9) {
                misfit = e;
                best = step * 0.01;
            }
        }
        EXPECT_NEAR(TomoJob_Base::residual_scale(g, h, n, target), best, 1e-9) << "trial " << trial;
    }
}

// The four columns go in as sums over a pass and come out as means in the same cells. Two picks
// with an error sum of 8 and a residual sum of -4 give means of 4 and -2. The Gauss-Seidel run
// then subtracts the new mean residual from the running total, 1 - (-2) = 3. In a plain run the
// total stays as it was.
TEST(TomoVNSJob_CPU, AveragesOfThePassSums)
{
    struct Row {
        double count, error, residual, total;
        double meanError, meanResidual, newTotal;
    };
    const Row rows[] = {
        {2.0, 8.0, -4.0, 1.0, 4.0, -2.0, 3.0},         // two picks
        {0.9, 5.0, 4.5, 0.0, 0.0, 5.0, -5.0},          // a residual mean, no error
        {0.0, 5.0, 4.0, 2.0, 0.0, 0.0, 2.0},           // none: means 0
        {2.0, 4000.0, -3000.0, 0.0, 0.0, 0.0, 0.0},    // means beyond 999 become 0
    };
    for (const bool gaussSeidel : {false, true}) {
        SCOPED_TRACE(gaussSeidel);
        auto t = std::make_shared<Table>("Shot", 4);
        const int32_t cc = t->column_add(Hdr::VNS_Count, ColumnType::Double);
        const int32_t ce = t->column_add(Hdr::VNS_Error, ColumnType::Double);
        const int32_t cr = t->column_add(Hdr::VNS_Residual, ColumnType::Double);
        const int32_t ct = t->column_add(Hdr::VNS_TotalResidual, ColumnType::Double);
        for (size_t i = 0; i < 4; ++i) {
            t->putDouble(i, cc, rows[i].count);
            t->putDouble(i, ce, rows[i].error);
            t->putDouble(i, cr, rows[i].residual);
            t->putDouble(i, ct, rows[i].total);
        }
        TomoVNSJob_CPU::finish_averages(t, gaussSeidel);
        for (size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(t->getDouble(i, ce), rows[i].meanError, 1e-9);
            EXPECT_NEAR(t->getDouble(i, cr), rows[i].meanResidual, 1e-9);
            // The total is reduced by the mean after its range check: in the last row -3000 / 2 =
            // -1500 has become 0, so the total remains 0 and does not jump by 1500.
            EXPECT_NEAR(t->getDouble(i, ct), gaussSeidel ? rows[i].newTotal : rows[i].total, 1e-9);
        }
    }
}

// In this mode the job makes one pass and writes errors, residuals and predicted picks into the
// input model itself, so the test looks at "start" and expects no "result" folder. The options ask
// for seven iterations and name a statics column that does not exist; neither may stop the run or
// alter the slowness.
TEST(TomoVNSJob_CPU, JustComputingTheErrorPredictsAHalfSpaceAndKeepsTheSourceSlowness)
{
    SurveyHome home(VnsSurvey::halfSpace(2000.0));
    auto o = home.options({{"JustComputeError", "1"},
                           {"leIterations", "7"},
                           {"chk_save_pick_tomovns", "1"},
                           {"chk_apply_residual", "1"},
                           {"residualCombo", "NoSuchColumn"}});
    // Eight threads with only 24 MB of memory: at three times a model's size for each copy, eight
    // copies fit only as long as a model counts as 1 MB.
    auto job = jobFor(o, 8, 3 * 8);
    const std::string out = runQuietly(*job);
    ASSERT_EQ(job->info_get(JobInfo::Result), JobInfo::Success) << out;
    EXPECT_EQ(job->info_get(JobInfo::JobName), "VNS tomography");
    EXPECT_EQ(job->m_passesDone, 1);
    EXPECT_EQ(o->value_get("leIterations", ""), "7") << "the count read goes back into the record";
    EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(home.folder("result"))));

    const auto history = home.history("start");
    EXPECT_TRUE(holds(history, "Compute residual error terms"));
    EXPECT_TRUE(holds(history, "Constant VTI NOT applied"));
    EXPECT_TRUE(holds(history, "Residual statics constraint NOT applied"));
    const auto d = home.description("start");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->tree_get("LastExecution")->value_get("Information", ""), "Single CPU, iteration 10001");
    EXPECT_LT(std::stod(d->value_get("UpdateError", "-1")), 2.0);

    // Only the errors are recomputed: smoothing, clipping and the forced
    // increase would change a model of one velocity at its bottom node.
    const auto model = home.open("start");
    const auto s = model->threeD_Get(Hdr::Slowness);
    // 2000 m/s is 1000 / 2000 = 0.5 ms/m. Minimum and maximum together show that not one stored
    // node has moved.
    EXPECT_FLOAT_EQ(s->min_value(), 0.5f);
    EXPECT_FLOAT_EQ(s->max_value(), 0.5f);
    EXPECT_TRUE(model->grid_exists(Hdr::VNS_Error));
    EXPECT_TRUE(model->grid_exists(Hdr::VNS_ResidualGS));
    EXPECT_TRUE(fs().dir_exists(VelmoraAppData::root_path_of(home.folder("start") + "/VerticalProfiles")));

    const auto picks = predictedPicks(home.root(), home.survey().base.line.merge, Hdr::Pick_TomoVNS);
    ASSERT_EQ(picks.size(), 21u * 41u);
    // By the pick of the half-space: offset = pick x 2 m/ms.
    int64_t checked = 0, inSqlite = 0, none = 0;
    for (const auto& p : picks) {
        // The limit is 1.5 * 25 = 37.5 m, which at 2 m/ms is a pick of 18.75 ms. Shorter picks
        // must keep the null value -9999.
        if (p.pick * 2.0 < 1.5 * 25.0) {
            EXPECT_EQ(p.predicted, -9999.0) << "nearer than 1.5 node spacings: never traced";
            ++none;
            continue;
        }
        // Picks from 18.75 to 50 ms, offsets of 37.5 to 100 m, are neither counted nor compared.
        // The tolerance below is relative, 3 percent of the pick, and would be under 1.5 ms there.
        if (p.pick < 50.0) continue;
        ++checked;
        inSqlite += p.connection == 1 ? 1 : 0;
        EXPECT_NEAR(p.predicted, p.pick, 0.03 * p.pick) << "pick " << p.pick;
    }
    // The three counts guard the loop above: without them it would pass even if it had skipped
    // every pick.
    EXPECT_GT(checked, 700);
    EXPECT_GT(inSqlite, 300) << "both kinds of trace table get the predicted picks";
    EXPECT_GT(none, 20);
}

namespace {

// A Cardovane home with one project whose input model holds a 110-byte
// Model.slowness and a spare file.
struct CardovaneHome {
    QTemporaryDir dir;
    std::string home() const { return dir.path().toStdString(); }
    std::string model(const std::string& name) const { return home() + "/RefractionProjects/P/TomoVNS/" + name; }
    QByteArray header;
    CardovaneHome()
    {
        // The folder must exist before the two files are written, as opening a file for writing
        // creates no folders.
        VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(model("In"))));
        // Any bytes but the version, 1001, whose header is these 110 bytes.
        for (int b = 0; b < 110; ++b) header.append(static_cast<char>(b * 7 + 3));
        // Overwrites bytes 4 to 7 in place, so the length stays 110. The version is stored with
        // its high byte first: 0x03e9 is 3 * 256 + 233 = 1001.
        header.replace(4, 4, QByteArray::fromHex("000003e9"));
        // The 40 bytes after the header let a test tell a copy of the header from a copy of the
        // whole file.
        write(model("In") + "/Model.slowness", header + QByteArray(40, '\x11'));
        write(model("In") + "/spare.txt", "spare");
    }
    // The assertion leaves only this helper, not the calling test, and it needs a function that
    // returns void.
    static void write(const std::string& path, const QByteArray& bytes)
    {
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that cannot be opened gives an empty array. The tests compare against a size or
    // content that is not empty, so a missing file fails them too.
    static QByteArray read(const std::string& path)
    {
        QFile f(QString::fromStdString(path));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    std::shared_ptr<DataStore> record(const std::map<std::string, std::string>& keys) const
    {
        auto c = std::make_shared<DataStore>();
        for (const auto& [k, v] : keys) c->value_set(k, v);
        return c;
    }
};

// Reads the number after "Err = " (six characters) and ignores the text behind it. A line without
// that mark gives -1, below any real error.
double iterationError(const std::string& line)
{
    const size_t at = line.find("Err = ");
    return at == std::string::npos ? -1.0 : std::stod(line.substr(at + 6));
}

}  // namespace

// Runs the optional parts together in six iterations: anisotropy once before the last pass, joint
// inversion in iterations 2 to 5, and the write-back into the other program's folder. The joint
// inversion has no input here, so the test also fixes that this is reported and the job still ends
// with success.
TEST(TomoVNSJob_CPU, ATwoLayerSurveyLowersTheErrorWithAnisotropyJointInversionAndWriteBack)
{
    SurveyHome home(VnsSurvey::twoLayer(800.0, 2000.0, 20.0, 1200.0));
    CardovaneHome cardovane;
    // Present in the output already: never overwritten by the input's copy.
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(cardovane.model("Out"))));
    CardovaneHome::write(cardovane.model("Out") + "/spare.txt", "kept");
    auto o = home.options({{"leMinVel", "500"},
                           {"leIterations", "6"},
                           {"chkComputeAnis", "1"},
                           {"joint_inversion", "1"},
                           {"is_cardovane", "1"}});
    o->tree_set("cardovane", cardovane.record({{"brellinhome", cardovane.home()},
                                                {"project", "P"},
                                                {"version", "3"},
                                                {"vns_input", "In"},
                                                {"vns_output", "Out"}}));
    auto job = jobFor(o);
    // Has to stand before the run, since it collects the messages given while it exists.
    Reports reports;
    const std::string out = runQuietly(*job);
    ASSERT_EQ(job->info_get(JobInfo::Result), JobInfo::Success) << out;
    EXPECT_EQ(job->m_passesDone, 6);
    EXPECT_EQ(job->m_anisCount, 1) << "HTI before the last pass only";
    EXPECT_EQ(job->m_jointCycles, 16) << "four cycles in each of the last four iterations";
    EXPECT_TRUE(reports.any("residual-statics set-up did not complete"))
        << "a joint inversion without its input goes on as a plain one";
    size_t loops = 0;
    // Counts the cycles a second time from the printed text, independently of m_jointCycles, so
    // the counter and the work done cannot drift apart unnoticed.
    for (size_t at = out.find("joint_inversion() ====="); at != std::string::npos;
         at = out.find("joint_inversion() =====", at + 1))
        ++loops;
    EXPECT_EQ(loops, 16u);

    // Every iteration saved, the error falling.
    const auto percent = job->m_tomo->threeD_Get(Hdr::Anisotropy_Percent);
    const auto azimuth = job->m_tomo->threeD_Get(Hdr::Anisotropy_Azimuth);
    ASSERT_EQ(percent->length3(), 6);
    for (int32_t i = 0; i < percent->length1(); ++i)
        for (int32_t j = 0; j < percent->length2(); ++j)
            if (const float* c = percent->trace_if_present(i, j)) {
                EXPECT_EQ(c[0] + c[1] + c[2], 0.0f) << "levels 0 to 2 stay 0";
                EXPECT_EQ(azimuth->value(i, j, 2), 0.0f);
            }
    for (const auto& copy : job->m_models)
        EXPECT_TRUE(copy->threeD_exists(Hdr::Anisotropy_Percent)) << "every copy traces with them";

    const auto history = home.history("result");
    EXPECT_TRUE(std::find(history.begin(), history.end(),
                          "HTI anisotropy, max = 4.000000, smooth 4, 1") != history.end());
    std::vector<double> errors;
    // Takes the lines that start with "Iter ", of which there must be one for each pass. The
    // errors are compared only first against last: a single iteration may raise the error without
    // failing the test.
    for (const auto& line : history)
        if (line.rfind("Iter ", 0) == 0) errors.push_back(iterationError(line));
    ASSERT_EQ(errors.size(), 6u);
    EXPECT_LT(errors.back(), errors.front());
    const auto d = home.description("result");
    ASSERT_TRUE(d);
    EXPECT_LT(std::stod(d->value_get("UpdateError", "-1")), errors.front());
    EXPECT_EQ(d->value_get("Name", ""), "result");

    const auto model = home.open("result");
    EXPECT_GT(model->threeD_Get(Hdr::Slowness)->max_value(), 0.0f);
    for (const char* grid : {Hdr::VNS_Error, Hdr::VNS_Residual, Hdr::VNS_ResidualGS})
        EXPECT_TRUE(model->grid_exists(grid)) << grid;
    EXPECT_TRUE(model->table_shot()->column_exists(Hdr::VNS_Count));

    // The write-back: the model's three record files after the last
    // iteration, the input's other files once, and the dead flag.
    const QByteArray slowness = CardovaneHome::read(cardovane.model("Out") + "/Model.slowness");
    const int64_t nx = model->grid()->nodeCountX(), ny = model->grid()->nodeCountY(), nz = model->m_nodeCountZ;
    // The file is the 110-byte header taken from the input model, 12 bytes, one 4-byte value for
    // each level, and five blocks of 20 bytes plus 4 bytes for each node. An exact size shows that
    // nothing of the input's own 40 bytes after the header was carried along.
    EXPECT_EQ(slowness.size(), 110 + 12 + 4 * nz + 5 * (20 + 4 * nx * ny * nz));
    EXPECT_EQ(slowness.left(110), cardovane.header);
    // 12 bytes followed by 36 for each of the 41 stations, 1488 in all.
    EXPECT_EQ(CardovaneHome::read(cardovane.model("Out") + "/Model.receivers").size(), 12 + 41 * 36);
    EXPECT_EQ(CardovaneHome::read(cardovane.model("Out") + "/spare.txt"), QByteArray("kept"));
    EXPECT_TRUE(fs().file_exists(VelmoraAppData::root_path_of(cardovane.model("Out") + "/History.txt")));
    std::vector<std::string> flag;
    EXPECT_TRUE(fs().text_read(
        VelmoraAppData::root_path_of(home.survey().mergeFolder(home.root()) + "/dead_path_flags.txt"), flag, false));
    EXPECT_EQ(flag, std::vector<std::string>{"Dead path"});
}

// A data root outside the known ones is accepted only if two things hold: is_cardovane is on, and
// the merge lies in the work area of the very home named in the child record. Each of the two
// rejected cases breaks one of them, and a rejected run must not leave a model folder behind.
TEST(TomoVNSJob_CPU, ASiblingRunWorksInTheWorkAreaOfItsOwnHomeOnly)
{
    // The Cardovane window's run: its merge in "<home>/TemporaryVelmora",
    // which is none of the known roots, and the home as the user typed it.
    CardovaneHome cardovane;
    QTemporaryDir otherHome;
    const std::string area = cardovane.home() + "/TemporaryVelmora";
    const VnsSurvey survey = VnsSurvey::twoLayer(800.0, 2000.0, 20.0, 1200.0);
    survey.build(area);
    const std::string home = cardovane.home();
    // Spells the same folder differently: "/tmp/abc" becomes "/tmp//abc/.". A plain comparison of
    // the strings would reject it, so the paths have to be compared in a normalised form.
    const std::string spelt = home.substr(0, home.rfind('/')) + "//" + home.substr(home.rfind('/') + 1) + "/.";
    struct Case {
        std::string home;
        const char* isCardovane;
        bool accepted;
    };
    const Case cases[] = {
        {home, "1", true},
        {spelt, "1", true},
        {home, "0", false},
        {otherHome.path().toStdString(), "1", false},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.home + " " + c.isCardovane);
        // Each case gets its own result name because they share one survey. With a common name the
        // folder of an accepted run would make the rejected ones look as if they had written
        // something.
        const std::string result = "result" + std::to_string(++run);
        auto o = survey.options(area, {{"leIterations", "1"}, {"leName", result}, {"is_cardovane", c.isCardovane}});
        o->tree_set("cardovane", cardovane.record({{"brellinhome", c.home},
                                                    {"project", "P"},
                                                    {"version", "3"},
                                                    {"vns_input", "In"},
                                                    {"vns_output", "Out"}}));
        auto job = jobFor(o);
        const std::string out = runQuietly(*job);
        EXPECT_EQ(job->info_get(JobInfo::Result), c.accepted ? JobInfo::Success : JobInfo::Failed) << out;
        EXPECT_EQ(out.find("unknown data root") == std::string::npos, c.accepted) << out;
        EXPECT_EQ(fs().dir_exists(VelmoraAppData::root_path_of(survey.modelFolder(area, result))), c.accepted);
    }
}

// Two outer loops of two iterations give 12 + 2 = 14 passes with loop ends at passes 11 and 13.
// The models are stored under the _LOOP_ names alone; the plain result folder must not appear.
TEST(TomoVNSJob_CPU, GaussSeidelMovesTheModelAtEveryLoopEndAndOnlyThenChangesTheTotalResidual)
{
    SurveyHome home(VnsSurvey::twoLayer(800.0, 2000.0, 20.0, 1200.0));
    auto job = jobFor(home.options({{"leMinVel", "500"},
                                    {"GaussSeidel", "1"},
                                    {"le_gauss_num_outer_loops", "2"},
                                    {"le_gauss_num_iterations", "2"}}));
    const std::string out = runQuietly(*job);
    ASSERT_EQ(job->info_get(JobInfo::Result), JobInfo::Success) << out;
    EXPECT_EQ(job->m_passesDone, 14) << "12 + 2";
    EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(home.folder("result"))));

    // Loop ends 11 and 13: _LOOP_1 keeps iteration 10, _LOOP_2 iteration 12,
    // _LOOP_3 iteration 13.
    std::vector<std::vector<double>> totals;
    for (int loop = 1; loop <= 3; ++loop) {
        const std::string name = "result_LOOP_" + std::to_string(loop);
        SCOPED_TRACE(name);
        const auto d = home.description(name);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->value_get("Name", ""), name);
        const auto model = home.open(name);
        Table& shots = *model->table_shot();
        const int32_t c = shots.column_index(Hdr::VNS_TotalResidual, -1);
        std::vector<double> column;
        // Without the column the index is -1 and the list stays empty, which counts as "no total
        // residual yet" just like a column of zeros. The later loops must have a value that is not
        // zero, so there the column has to exist.
        for (int64_t r = 0; c >= 0 && r < shots.row_count(); ++r) column.push_back(shots.getDouble(uint64_t(r), c));
        totals.push_back(column);
    }
    const auto anyNonZero = [](const std::vector<double>& v) {
        return std::any_of(v.begin(), v.end(), [](double x) { return x != 0.0; });
    };
    EXPECT_FALSE(anyNonZero(totals[0])) << "nothing before the first loop end";
    EXPECT_TRUE(anyNonZero(totals[1]));
    EXPECT_NE(totals[1], totals[2]) << "the second loop end changed it again";
    EXPECT_TRUE(holds(home.history("result_LOOP_3"), "Gauss-Seidel velocity-residual update"));
}

// Calls only the preparation, not the passes, so that the blend weights and the blended slowness
// can be examined before any update has changed the model.
TEST(TomoVNSJob_CPU, TheResidualStaticsConstraintPullsTheShallowSlownessUnderEveryPoint)
{
    SurveyHome home(VnsSurvey::halfSpace(1200.0));
    {
        // Datum 20 below the surface (node 4 at 30 is the first below it), a
        // static of 40 ms everywhere.
        auto start = home.open("start");
        for (const auto& t : {start->table_shot(), start->table_station()}) {
            const int32_t ce = t->column_index(Hdr::Elevation, -1);
            const int32_t cd = t->column_add(Hdr::Datum_Intermediate, ColumnType::Double);
            const int32_t cr = t->column_add("Res", ColumnType::Double);
            for (int64_t r = 0; r < t->row_count(); ++r) {
                t->putDouble(uint64_t(r), cd, t->getDouble(uint64_t(r), ce) - 20.0);
                t->putDouble(uint64_t(r), cr, 40.0);
            }
        }
        VELMORA_SETUP(start->geom_saveColumn(Hdr::Datum_Intermediate));
        VELMORA_SETUP(start->geom_saveColumn("Res"));
    }
    auto o = home.options({{"chk_apply_residual", "1"}, {"residualCombo", "Res"}});
    auto job = jobFor(o, 3);
    testing::internal::CaptureStdout();
    // The record must be in place before prep, which is given the values read from it against the
    // declared options.
    job->record_replace(o);
    ASSERT_TRUE(job->prep(job->record(TomoJob_Base::declaredOptions()), *job)) << job->m_prepFailure;
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(job->m_applyResidual);
    TomoVNS& model = *job->m_tomo;
    EXPECT_TRUE(holds(model.history(), "Residual statics constraint applied: Res"));
    EXPECT_EQ(job->m_residualDeepest, 5) << "at least 10 asked, limited to the model's levels";

    // Weights 1 above level L / 2 = 2, then 2 a / 100 (1 - k / L) with a = 50,
    // all scaled by the distance decay of the column.
    const auto weights = job->m_blendWeights;
    ASSERT_TRUE(weights);
    int64_t columns = 0;
    float nearest = 0.0f;
    for (int32_t i = 0; i < weights->length1(); ++i)
        for (int32_t j = 0; j < weights->length2(); ++j) {
            const float* c = weights->trace_if_present(i, j);
            // Skips columns without storage and columns out of reach of every point. Their first
            // weight is 0, and the ratios below divide by it.
            if (!c || !(c[0] > 0.0f)) continue;
            ++columns;
            nearest = std::max(nearest, c[0]);
            EXPECT_FLOAT_EQ(c[1], c[0]);
            // Dividing by the top weight cancels the distance decay and leaves the depth taper.
            // With L = 5 and a = 50 the factor 2 a / 100 is 1, so level 2 gives 1 - 2 / 5 = 0.6,
            // level 3 gives 0.4 and level 4 gives 0.2.
            EXPECT_NEAR(c[2] / c[0], 0.6, 1e-5);
            EXPECT_NEAR(c[3] / c[0], 0.4, 1e-5);
            EXPECT_NEAR(c[4] / c[0], 0.2, 1e-5);
            EXPECT_EQ(c[5], 0.0f);
            EXPECT_LE(c[0], 1.0f);
        }
    EXPECT_GT(columns, 40);
    EXPECT_GT(nearest, 0.74f) << "a node at most a spacing from a station";

    // A positive static slows the shallow nodes; the scale of a point lies in
    // the search range.
    const auto blend = job->m_blendSlowness;
    // 1200 m/s is 1000 / 1200 = 0.833 ms/m, the slowness of the whole half-space before the
    // constraint. The blend has to exceed it by more than 1 percent somewhere.
    const float base = 1000.0f / 1200.0f;
    EXPECT_GT(blend->max_value(), base * 1.01f);
    Table& shots = *model.table_shot();
    const int32_t cs = shots.column_index("ResidualScalar", -1);
    ASSERT_GE(cs, 0);
    int64_t scaled = 0;
    for (int64_t r = 0; r < shots.row_count(); ++r) {
        const double k = shots.getDouble(uint64_t(r), cs);
        // The candidates of the scale search run from -0.50 to 0.49, so the lower limit may be
        // reached and the upper one may not.
        EXPECT_GE(k, -0.5);
        EXPECT_LT(k, 0.5);
        scaled += k > 0.0 ? 1 : 0;
    }
    EXPECT_GT(scaled, 10);
}

// A write-back that cannot be done must cost exactly one message, create nothing in the other
// program's folders, set no dead path flag and leave the tomography itself successful. Missing
// keys, names that would lead out of their folder, a damaged input model and an absent child
// record are tried in turn.
TEST(TomoVNSJob_CPU, AWriteBackWithoutItsKeysOrWithARefusedNameIsSwitchedOffOnceAndTheJobGoesOn)
{
    SurveyHome home(VnsSurvey::halfSpace(2000.0));
    CardovaneHome cardovane;
    // Has no "version" key. The last run with this map gives a single message, the one about the
    // header, so the absence of a version is not reported.
    const std::map<std::string, std::string> whole = {
        {"brellinhome", cardovane.home()}, {"project", "P"}, {"vns_input", "In"}, {"vns_output", "Out"}};
    struct Case {
        std::string key, value;  // an empty value drops the key
    };
    // Project and model names become parts of a path and must be plain folder names. From
    // "RefractionProjects/P/TomoVNS" four steps up lead to the folder above the home, so "escape"
    // would be created next to it.
    const Case cases[] = {{"project", ""}, {"vns_output", ""}, {"vns_output", "../../../../escape"},
                          {"project", "a/b"}, {"vns_input", ".."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + " = " + c.value);
        auto keys = whole;
        if (c.value.empty())
            keys.erase(c.key);
        else
            keys[c.key] = c.value;
        auto o = home.options({{"JustComputeError", "1"}, {"is_cardovane", "1"}});
        o->tree_set("cardovane", cardovane.record(keys));
        auto job = jobFor(o);
        Reports reports;
        const std::string out = runQuietly(*job);
        EXPECT_EQ(job->info_get(JobInfo::Result), JobInfo::Success) << out;
        size_t count = 0;
        for (const auto& m : reports.messages()) count += m.find("save_cardovane") != std::string::npos ? 1 : 0;
        // One, not none and not one for each attempt: the switch is turned off at the first
        // refusal.
        EXPECT_EQ(count, 1u);
        // Reading an option can put the value read back into the record, as it does with the
        // iteration count. For a missing name that would make the next reader take a default for
        // the user's choice.
        if (c.value.empty()) EXPECT_FALSE(o->tree_get("cardovane")->value_exists(c.key)) << "no stand-in stored";
        EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(cardovane.model("Out"))));
        EXPECT_FALSE(
            fs().dir_exists(VelmoraAppData::root_path_of(cardovane.home() + "/RefractionProjects/P/TomoVNS/Error")));
        EXPECT_FALSE(fs().file_exists(
            VelmoraAppData::root_path_of(home.survey().mergeFolder(home.root()) + "/dead_path_flags.txt")));
    }
    // An input model too short to hold the header: refused once, before
    // anything is written, and the job goes on.
    {
        // Cuts the shared input file down to 20 bytes, so this has to come after the loop; the
        // cases above are meant to fail on their names alone.
        CardovaneHome::write(cardovane.model("In") + "/Model.slowness", QByteArray(20, '\x7f'));
        auto o = home.options({{"JustComputeError", "1"}, {"is_cardovane", "1"}});
        o->tree_set("cardovane", cardovane.record(whole));
        auto job = jobFor(o);
        Reports reports;
        const std::string out = runQuietly(*job);
        EXPECT_EQ(job->info_get(JobInfo::Result), JobInfo::Success) << out;
        EXPECT_EQ(reports.messages().size(), 1u);
        EXPECT_TRUE(reports.any("holds 20 bytes, fewer than a whole header's 110"));
        EXPECT_FALSE(fs().dir_exists(VelmoraAppData::root_path_of(cardovane.model("Out"))));
        // A refused input model must also stay exactly as it was, even though it is unusable.
        EXPECT_EQ(CardovaneHome::read(cardovane.model("In") + "/Model.slowness"), QByteArray(20, '\x7f'));
        EXPECT_FALSE(fs().file_exists(
            VelmoraAppData::root_path_of(home.survey().mergeFolder(home.root()) + "/dead_path_flags.txt")));
    }
    // Without its child record the switch is simply off.
    auto o = home.options({{"JustComputeError", "1"}, {"is_cardovane", "1"}});
    auto job = jobFor(o);
    Reports reports;
    runQuietly(*job);
    EXPECT_EQ(job->info_get(JobInfo::Result), JobInfo::Success);
    EXPECT_TRUE(reports.messages().empty());
}

// Failing to get a thread is not an error of the job: the share of a worker that cannot start is
// done by the calling thread. The result must then be as good as with threads, which the low error
// at the end shows.
TEST(TomoVNSJob_CPU, ThreadsThatCannotStartRunTheirWorkHere)
{
    SurveyHome home(VnsSurvey::halfSpace(2000.0));
    auto o = home.options({{"JustComputeError", "1"}, {"joint_inversion", "1"}});
    auto job = jobFor(o, 4);
    int refused = 0;
    // Throws what std::thread itself throws when the system has no thread left. The return type is
    // written out because the body has no return statement and would otherwise be deduced as void.
    job->m_machine.threadStarter = [&refused](std::function<void()>) -> std::thread {
        ++refused;
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    Reports reports;
    const std::string out = runQuietly(*job);
    ASSERT_EQ(job->info_get(JobInfo::Result), JobInfo::Success) << out;
    EXPECT_GE(refused, 2);
    EXPECT_TRUE(reports.any("a worker thread cannot start"));
    EXPECT_TRUE(reports.any("set-up thread cannot start"));
    int64_t traced = 0;
    for (const auto& w : job->m_jobModels) traced += w->m_traced;
    EXPECT_GT(traced, 700) << "every worker's share still traced";
    EXPECT_LT(std::stod(home.description("start")->value_get("UpdateError", "-1")), 2.0);
}

namespace {

// Every file below the folder by its relative path, except the two that
// carry the time of the run.
std::map<std::string, QByteArray> filesBelow(const std::string& folder)
{
    std::map<std::string, QByteArray> files;
    const QDir top(QString::fromStdString(folder));
    QDirIterator it(top.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QFileInfo(path).fileName();
        if (name == "History.txt" || name == "Description.file") continue;
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) files[top.relativeFilePath(path).toStdString()] = f.readAll();
    }
    return files;
}

}  // namespace

TEST(TomoVNSJob_CPU, EveryRunOfOneSurveyWritesTheSameModelWhicheverWorkerTracedAPick)
{
    // Three workers over six passes. The statistics of shots and stations
    // ("ErrSumSC", "VNS_Error_SC") must not depend on the order the workers
    // finish in; in the third run the first worker's thread starts late in
    // every pass, so the other two trace its picks for it.
    std::vector<std::map<std::string, QByteArray>> runs;
    // Each run builds the survey anew in its own home and keeps the resulting files in memory, so
    // the runs can be compared after their homes are gone.
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        SurveyHome home(VnsSurvey::twoLayer(800.0, 2000.0, 20.0, 1200.0));
        auto job = jobFor(home.options({{"leMinVel", "500"}, {"leIterations", "6"}, {"chkExperiment", "1"}}), 3);
        if (run == 2) {
            // The counter is held by a shared pointer because the starter is copied into a
            // std::function and outlives this block; all copies have to count together.
            auto started = std::make_shared<int>(0);
            job->m_machine.threadStarter = [started](std::function<void()> body) {
                // Starts 0, 3, 6 and so on are late, which is the first worker of each pass as
                // long as a pass starts exactly three threads. Another number of workers needs
                // another divisor.
                const bool late = (*started)++ % 3 == 0;
                // The thread takes the body by value, since the parameter ends as soon as the
                // starter returns, while the thread may still be asleep.
                return std::thread([late, body = std::move(body)] {
                    if (late) std::this_thread::sleep_for(std::chrono::milliseconds(150));
                    body();
                });
            };
        }
        const std::string out = runQuietly(*job);
        ASSERT_EQ(job->info_get(JobInfo::Result), JobInfo::Success) << out;
        ASSERT_EQ(job->m_passesDone, 6);
        runs.push_back(filesBelow(home.folder("result")));
        // Makes sure that the statistics in question were written at all; files missing from every
        // run would otherwise compare as equal.
        for (const char* table : {"ShotTable", "StationTable"})
            for (const std::string column : {"ErrSumSC", "VNS_Error_SC", "VNS_Weight"})
                EXPECT_EQ(runs.back().count(std::string(table) + "/" + column + "_column.bin"), 1u) << column;
    }
    ASSERT_GT(runs[0].size(), 10u);
    for (int run = 1; run < 3; ++run)
        for (const auto& [path, bytes] : runs[0]) {
            const auto other = runs[static_cast<size_t>(run)].find(path);
            // Stops here if a file is missing, because the next line reads through the iterator.
            ASSERT_NE(other, runs[static_cast<size_t>(run)].end()) << path;
            // Compares inside EXPECT_TRUE so that a difference reports the run and the path and
            // does not print whole binary files.
            EXPECT_TRUE(other->second == bytes) << "run " << run << ": " << path;
        }
}

TEST(TomoVNSJob_CPU, PickTablesBeyondOneRowWindowGiveEveryWorkerItsWholeShare)
{
    // 121 shots by 241 stations: each dataset's pick table holds more rows
    // than one row window, so the workers copy their shares through handles
    // of their own. Two workers, then four with the first one late, so that
    // another thread copies its share. Every trace is predicted, and alike.
    VnsSurvey survey = VnsSurvey::halfSpace(2000.0);
    // 121 * 241 = 29161 picks, against 861 in the usual survey.
    survey.base.line.shots = 121;
    survey.base.line.stations = 241;
    std::vector<std::vector<double>> predicted;
    std::vector<int64_t> traced;
    for (const unsigned workers : {2u, 4u}) {
        SCOPED_TRACE(workers);
        SurveyHome home(survey);
        auto job = jobFor(home.options({{"JustComputeError", "1"}, {"chk_save_pick_tomovns", "1"}}), workers);
        if (workers == 4) {
            auto started = std::make_shared<unsigned>(0);
            job->m_machine.threadStarter = [started](std::function<void()> body) {
                // Four workers share the single pass, so start 0, the first worker's, is late by
                // 300 ms and the others are done with their own shares before it begins.
                const bool late = (*started)++ % 4 == 0;
                return std::thread([late, body = std::move(body)] {
                    if (late) std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    body();
                });
            };
        }
        const std::string out = runQuietly(*job);
        ASSERT_EQ(job->info_get(JobInfo::Result), JobInfo::Success) << out;
        traced.push_back(0);
        for (const auto& w : job->m_jobModels) traced.back() += w->m_traced;
        const auto picks = predictedPicks(home.root(), survey.base.line.merge, Hdr::Pick_TomoVNS);
        ASSERT_EQ(picks.size(), 121u * 241u);
        predicted.emplace_back();
        int64_t far = 0;
        for (const auto& p : picks) {
            predicted.back().push_back(p.predicted);
            // The same limit of 37.5 m as in the half-space test: from there on every pick must
            // have been traced, so a null value points to rows that never reached a worker.
            if (p.pick * 2.0 >= 1.5 * 25.0) {
                ++far;
                EXPECT_NE(p.predicted, -9999.0) << "a trace of a share that was not copied";
            }
        }
        EXPECT_GT(far, 25000);
    }
    // Neither the number of traced picks nor a single predicted time may depend on how many
    // workers shared them, so the times are compared exactly and not within a tolerance.
    EXPECT_EQ(traced[0], traced[1]);
    EXPECT_TRUE(predicted[0] == predicted[1]);
}

TEST(TomoVNSJob_CPU, TheIterationPlanFollowsTheSchedule)
{
    // The plan depends only on the fields set here and the arguments, so no survey or record is
    // needed. The blocks below change a few fields each and keep the rest: anisotropy, once on, is
    // still on in the checks with 30 iterations.
    TomoVNSJob_CPU job;
    job.m_iterations = 12;
    job.m_smoothH = false;
    job.m_smoothRadTop = 7;
    job.m_smoothRadBottom = 9;
    job.m_smoothVRad = 3;
    job.m_smoothVStrength = 0.7f;
    job.m_increaseFactor = 1.0f;
    job.m_increaseLayer = 4;

    std::vector<int32_t> near, joint, smoothed, earlyV, userLayer;
    for (int32_t i = 0; i < 12; ++i) {
        const TomoVNSJob_Plan p = job.plan(i, true, true);
        if (p.nearSurface) near.push_back(i);
        if (p.joint) joint.push_back(i);
        if (p.smoothH) smoothed.push_back(i);
        // An exact comparison of floats works here, as the early strength is the constant 0.2f
        // itself and the user's strength is set to 0.7f to differ from it.
        if (p.smoothVStrength == 0.2f) earlyV.push_back(i);
        if (p.increaseLayer == 4) userLayer.push_back(i);
        EXPECT_FALSE(p.hti);
        if (i < 5) {
            EXPECT_EQ(p.smoothTop, 2);
            // The early ratio of 1.005 applies although the user's factor is 1.0, and the early
            // radius of 2 although the user gave 7.
            EXPECT_FLOAT_EQ(p.increaseRatio, 1.005f) << i;
        }
    }
    EXPECT_EQ(near, (std::vector<int32_t>{2, 4, 6, 8, 10})) << "not 0, the odd ones or the last";
    EXPECT_EQ(joint, (std::vector<int32_t>{8, 9, 10, 11}));
    EXPECT_EQ(smoothed, (std::vector<int32_t>{0, 1, 2, 3, 4})) << "early only without chkSmooth";
    EXPECT_EQ(earlyV, (std::vector<int32_t>{0, 1, 2, 3})) << "min(12 / 3, 5) = 4";
    EXPECT_EQ(userLayer.front(), 5);
    EXPECT_EQ(job.plan(6, false, false).smoothVRadius, 3);
    // The damping rises evenly by 0.07 for each iteration: 0.3 + 5 * 0.07 = 0.65 and 0.3 + 10 *
    // 0.07 = 1.
    EXPECT_NEAR(job.plan(0, false, false).damping, 0.3, 1e-12);
    EXPECT_NEAR(job.plan(5, false, false).damping, 0.65, 1e-12);
    EXPECT_NEAR(job.plan(10, false, false).damping, 1.0, 1e-12);
    EXPECT_EQ(job.plan(4, false, false).changeLimit, 66.0);
    EXPECT_EQ(job.plan(5, false, false).changeLimit, 60.0);

    // Without ForceIncrease the early increase still runs, then none.
    job.m_forceIncrease = false;
    EXPECT_TRUE(job.plan(4, false, false).increase);
    EXPECT_FALSE(job.plan(5, false, false).increase);
    // With anisotropy: HTI before the last pass only, smoothing every pass
    // with the user's radii.
    job.m_computeAnis = true;
    EXPECT_TRUE(job.plan(11, false, false).hti);
    EXPECT_FALSE(job.plan(10, false, false).hti);
    EXPECT_EQ(job.plan(0, false, false).smoothTop, 7);
    EXPECT_TRUE(job.plan(8, false, false).smoothH);

    // N = 30: the increase threshold is 10, the early vertical smoothing ends at 5.
    job.m_iterations = 30;
    job.m_forceIncrease = true;
    // The two early phases use a third of the iterations in opposite ways. The increase lasts for
    // the larger of N / 3 and 5, the vertical smoothing for the smaller: 5 and 4 iterations of 12,
    // but 10 and 5 of 30. Changing one limit must not move the other.
    EXPECT_EQ(job.plan(9, false, false).increaseLayer, 1);
    EXPECT_EQ(job.plan(10, false, false).increaseLayer, 4);
    EXPECT_EQ(job.plan(4, false, false).smoothVStrength, 0.2f);
    EXPECT_EQ(job.plan(5, false, false).smoothVStrength, 0.7f);
}


// Picks traced on any thread are added in each worker's order, the workers
// that share a copy (here all six share one: the machine's memory holds one)
// add into it in worker order, and the workers' sums go into the tables in
// worker order: two runs of one survey store the same bytes, also on a
// line of fewer shots than an integer column's minimum length.
TEST(TomoVNSJob_CPU, TwoRunsOfOneSurveyStoreTheSameTables)
{
    VnsSurvey shortLine;
    shortLine.base = AansSurvey::shortLine(2000.0);
    // The two surveys differ in their layers and in the number of shots, which is why the shot
    // count serves as the trace label.
    for (const VnsSurvey& survey : {VnsSurvey::twoLayer(800.0, 2000.0, 20.0, 1200.0), shortLine}) {
        SCOPED_TRACE(survey.base.line.shots);
        expectTwoRunsStoreTheSameTables(survey, [](auto& home) {
            // With 1 MB of memory the number of copies falls to its minimum of one, and six
            // workers stay below the limit of ten for a copy. All of them therefore add into the
            // same arrays, where floating-point sums would differ between runs if the order of
            // adding did.
            auto job = jobFor(home.options({{"leMinVel", "500"}, {"leIterations", "3"}}), 6, 1);
            const std::string out = runQuietly(*job);
            EXPECT_EQ(job->info_get(JobInfo::Result), JobInfo::Success) << out;
            return home.tableFiles("result");
        });
    }
}
