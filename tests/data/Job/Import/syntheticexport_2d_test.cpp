#include "data/Job/Import/syntheticexport_2d.h"

#include "data/Shared/datastore.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/Job/Import/pickmerge_testing.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// The first arrival (ms) over the default model on a level surface at 1500:
// V0 1000 above refractors of 1500, 2000 and 2500 at 20 m intervals.
double firstArrival(double d)
{
    const auto q = [](double a, double b) { return std::sqrt(a * a - b * b) / (a * b); };
    const double r1 = q(1500, 1000) * 20, r2 = (q(2000, 1500) + q(2000, 1000)) * 20,
                 r3 = (q(2500, 2000) + q(2500, 1500) + q(2500, 1000)) * 20;
    return std::min({d / 1000, d / 1500 + 2 * r1, d / 2000 + 2 * r2, d / 2500 + 2 * r3}) * 1000;
}

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// 4 km lines of 13 shots (300 m) and 8 receivers (500 m) on a level surface:
// shots at 99, 399, ... m along the line, receivers at 250, 750, ... m.
class Synthetic2DTest : public ::testing::Test {
protected:
    std::string run(const std::map<std::string, std::string>& values, SyntheticExport_2D& job, uint32_t seed = 7)
    {
        auto o = std::make_shared<DataStore>();
        o->value_set("fs", m_fs);
        o->value_set("leName", "two");
        for (const auto& [k, v] : std::map<std::string, std::string>{{"leLineLength", "4"},
                                                                     {"leShotSpacing", "300"},
                                                                     {"leRecSpacing", "500"},
                                                                     {"leMaxOffset", "200"},
                                                                     {"leSurfaceSineAmp", "0"},
                                                                     {"leCountGLI", "2"}})
            o->value_set(k, v);
        for (const auto& [k, v] : values) o->value_set(k, v);
        job.m_seedSource = [seed]() mutable { return seed++; };
        return runJob(job, o);
    }
    std::vector<std::vector<std::string>> lines(const std::string& file)
    {
        std::vector<std::vector<std::string>> out;
        std::istringstream in(textOf(file));
        std::string line;
        while (std::getline(in, line)) {
            std::vector<std::string> tokens;
            string_split_spaces(line, tokens);
            out.push_back(tokens);
        }
        return out;
    }
    QTemporaryDir m_dir;
    std::string m_fs = m_dir.path().toStdString();
};

}  // namespace

// Shots without a receiver within 200 m write their shot line only; picks of
// the direct wave are distance / V0; fixed seeds repeat every byte.
TEST_F(Synthetic2DTest, LinesOfShotsAndPicksRepeatForFixedSeeds)
{
    SyntheticExport_2D job;
    run({{"chkSegy", "1"}}, job);
    EXPECT_EQ(job.info_get("Result"), "Success");
    EXPECT_EQ(job.info_get("JobName"), "Synthetic 2D");
    const auto gli = lines(m_fs + "/two/line_0.gli");
    int shots = 0, traces = 0;
    double sx = 0.0, sy = 0.0;
    for (const auto& t : gli) {
        if (t[0] == "shot") {
            ASSERT_EQ(t.size(), 7u);
            EXPECT_EQ(t[1], std::to_string(1001000 + shots));
            EXPECT_EQ(t[4], "1500.000000");
            EXPECT_EQ(t[5] + t[6], "00");
            sx = std::stod(t[2]);
            sy = std::stod(t[3]);
            ++shots;
        } else {
            ASSERT_EQ(t[0], "trace");
            ASSERT_EQ(t.size(), 6u);
            const double d = std::hypot(std::stod(t[2]) - sx, std::stod(t[3]) - sy);
            EXPECT_LE(d, 200.0);
            EXPECT_NEAR(std::stod(t[5]), firstArrival(d), 1e-3);
            ++traces;
        }
    }
    EXPECT_EQ(shots, 13);
    EXPECT_EQ(traces, job.m_totalTraces / 2);
    EXPECT_LT(traces, 13) << "some shots have no receiver in reach";
    const int64_t seismic = fs().file_size(VelmoraAppData::root_path_of(m_fs + "/two/seismic_1.sgy")) +
                            fs().file_size(VelmoraAppData::root_path_of(m_fs + "/two/seismic_2.sgy"));
    EXPECT_EQ(seismic, 2 * 3600 + job.m_totalTraces * (240 + 3200));

    const std::string first = textOf(m_fs + "/two/line_1.gli"), sgy = textOf(m_fs + "/two/seismic_2.sgy");
    SyntheticExport_2D again;
    run({{"chkSegy", "1"}}, again);
    EXPECT_TRUE(textOf(m_fs + "/two/line_1.gli") == first);
    EXPECT_TRUE(textOf(m_fs + "/two/seismic_2.sgy") == sgy);
    SyntheticExport_2D other;
    run({}, other, 99);
    EXPECT_FALSE(textOf(m_fs + "/two/line_1.gli") == first) << "other seeds, other lines";
    EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(m_fs + "/two/seismic_3.sgy")));
}

TEST_F(Synthetic2DTest, OrthogonalLinesFollowTheOrientation)
{
    SyntheticExport_2D job;
    run({{"chk_orthogonal", "1"}, {"leLineOrientation", "450"}, {"leCountGLI", "6"}}, job);
    ASSERT_EQ(job.m_azimuths.size(), 6u);
    for (double a : job.m_azimuths) {
        const bool ninety = std::fabs(a - 1.5707963) < 1e-6, straight = std::fabs(a - 3.1415926) < 1e-6;
        EXPECT_TRUE(ninety || straight) << a;
    }
}

TEST_F(Synthetic2DTest, RefusedRunsFail)
{
    for (const auto& values : std::vector<std::map<std::string, std::string>>{
             {{"fs", m_fs + "/none"}}, {{"leName", "x"}}}) {
        SCOPED_TRACE(values.begin()->second);
        SyntheticExport_2D job;
        run(values, job);
        EXPECT_EQ(job.info_get("Result"), "Failed");
        EXPECT_FALSE(fs().file_exists(VelmoraAppData::root_path_of(m_fs + "/two/line_0.gli")));
    }
}

// The last line's GLI file cannot land (a folder stands at its name): the
// run is refused before any line is made, naming it, and the lines before
// it must not stay behind as a smaller survey.
TEST_F(Synthetic2DTest, ALineThatCannotLandLeavesNoFileOfTheOthers)
{
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(m_fs + "/two")));
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(m_fs + "/two/line_1.gli")));
    SyntheticExport_2D job;
    const std::string output = run({{"chkSegy", "1"}}, job);
    EXPECT_EQ(job.info_get("Result"), "Failed");
    const std::vector<std::string> comments = job.comments();
    ASSERT_EQ(comments.size(), 1u) << joined(comments);
    EXPECT_NE(comments[0].find(m_fs + "/two/line_1.gli is a folder, not a regular file"), std::string::npos)
        << comments[0];
    EXPECT_TRUE(string_ends_with(comments[0], "; nothing written")) << comments[0];
    EXPECT_EQ(output.find("attempts"), std::string::npos) << "no line was placed";
    EXPECT_EQ(filesIn(m_fs + "/two"), std::vector<std::string>{}) << "no file beside the folder in the way";
}
