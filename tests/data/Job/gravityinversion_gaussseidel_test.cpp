/*
 * Runs the gravity inversion job on small projects whose observed data come from a known density,
 * and checks its printed progress, its saved volumes and its failures. A helper builds and saves
 * the project, another launches the job with text options and returns the result with the captured
 * output. Tests then search that output and reopen the model from disk. The last test checks on
 * its own how layers are shared among workers.
 */
#include "data/Job/gravityinversion_gaussseidel.h"

#include "data/Gravity/gravity.h"
#include "data/Gravity/gravitymodel.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

using namespace Tarnwick;

namespace {

// This is the application's own data folder and not a temporary one per test, so each test that
// makes a project gives it a different name.
std::string root()
{
    return VelmoraAppData::instance().velmoraPath().text();
}

// A project with a 12 x 12 model of three layers whose observed tensor is
// the forward result of a density with a dense block, observed 50 above the
// surface; "Txx" valid where
// `observed` says.
void makeProject(const std::string& projectName, bool observed)
{
    // The capture lasts until the end of the helper. The check inside is an EXPECT, which does not
    // return early, so the capture is ended in either case.
    testing::internal::CaptureStdout();
    GravityProject project(VelmoraAppData::instance().velmoraPath(), projectName);
    auto surface = std::make_shared<Table>("S", 144);
    const int32_t e = surface->column_add("Easting", 6);
    const int32_t n = surface->column_add("Northing", 6);
    const int32_t v = surface->column_add("Value", 6);
    for (int64_t r = 0; r < 144; ++r) {
        // The row number holds both indices through whole-number division: row 25 gives 25 / 12 =
        // 2 and 25 % 12 = 1, so Easting 210 and Northing 110.
        surface->putDouble(r, e, 100.0 * (r / 12) + 10.0);
        surface->putDouble(r, n, 100.0 * (r % 12) + 10.0);
        surface->putDouble(r, v, 0.0);
    }
    GravityModel model("M", project.model_path("M"), 0.0, 0.0, 100.0, 12, 12, 0, 300.0, 2.0, 3, surface, 1.0);
    auto truth = model.volume_get("Truth");
    truth->fill(2.3f);
    // The dense block covers columns 4 to 7 both ways in layer 0 alone, so the contrast of 0.5
    // lies in the top layer.
    for (int32_t i = 4; i < 8; ++i)
        for (int32_t j = 4; j < 8; ++j) truth->set(i, j, 0, 2.8f);
    model.grid_get("AcquisitionElevation")->values->fill(50.0);
    model.grid_get("AcquisitionElevation")->valid->fill(true);
    model.grid_get("Txx")->valid->fill(observed);
    // The elevations must be filled before this call, as the tensor is computed at them. The grids
    // are saved afterwards, since the job opens the project from disk.
    model.computeForward_Integration("", 500.0, "Truth", false);
    EXPECT_TRUE(model.grids_save());
    testing::internal::GetCapturedStdout();
}

struct JobRun {
    std::string result;
    std::string jobName;
    std::string output;
};

JobRun runJob(const std::map<std::string, std::string>& values)
{
    auto options = std::make_shared<DataStore>();
    for (const auto& [k, v] : values) options->value_set(k, v);
    GravityInversion_GaussSeidel job;
    testing::internal::CaptureStdout();
    job.launch(options);
    // A braced initializer is evaluated from left to right, so the output is collected last, and
    // the capture ends before the caller checks anything.
    JobRun run{job.info_get("Result"), job.info_get("JobName"), testing::internal::GetCapturedStdout()};
    return run;
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    // The search goes on one character after each match, so overlapping matches would count too.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A complete set of options that the job accepts; tests change single keys of it. The radius is
// deliberately not a number, to check how such text is read.
std::map<std::string, std::string> options(const std::string& projectName)
{
    return {{"ClassName", "GravityInversion_GaussSeidel"}, {"VelmoraPath", root()},
            {"GravityProject", projectName},              {"GravityModel", "M"},
            {"comboInversionDensityIn", "Density"},       {"comboInversionDensityOut", "Inv"},
            {"leInversionIter", "2"},                     {"leInversionRadius", "abc"},
            {"comboInversionMaxLayer", "2"}};
}

}  // namespace

TEST(GravityInversion, IteratesAndSavesTheDensityAndItsDerivative)
{
    makeProject("Inversion", true);
    const JobRun run = runJob(options("Inversion"));
    EXPECT_EQ(run.result, "Success") << run.output;
    EXPECT_EQ(run.jobName, "Gravity inversion");
    // Two iterations were asked for and each prints two such lines, hence four.
    EXPECT_EQ(occurrences(run.output, "GravityInversion_GaussSeidel::run()  iter "), 4u) << run.output;
    ASSERT_EQ(occurrences(run.output, " Tzz error "), 2u);
    const size_t first = run.output.find(" Tzz error ");
    const size_t second = run.output.find(" Tzz error ", first + 1);
    // The 11 is the length of " Tzz error ", so stod starts at the number and stops at the first
    // character that is not part of it.
    EXPECT_LT(std::stod(run.output.substr(second + 11)), std::stod(run.output.substr(first + 11)))
        << "the update moves the density toward the observed tensor";
    // The second step is 0.8 times the first: 0.016 * 0.8 = 0.0128. The newline in the search text
    // keeps a longer number such as 0.0161 from matching.
    EXPECT_NE(run.output.find(" delta_density 0.016\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(" delta_density 0.0128\n"), std::string::npos);
    // A radius of 10 gives a square lookup of 2 * 10 + 1 = 21 entries a side, 441 in all.
    EXPECT_NE(run.output.find("GravityComputation  Lookup 441 Radius 10"), std::string::npos)
        << "a radius that is no number reads as a distance giving the minimum radius";

    testing::internal::CaptureStdout();
    // Opens the project again, so that the checks below read what was saved.
    GravityProject project(VelmoraAppData::instance().velmoraPath(), "Inversion");
    auto model = project.model_open("M");
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(model->valid());
    EXPECT_NE(model->grids.count("DistanceFromEdge"), 0u);
    EXPECT_EQ(model->grids.count("Txx_Inversion"), 0u) << "the forward grids stay in the job's memory";
    auto density = model->volume_get("Inv");
    auto derivative = model->volume_get("Derivative");
    bool changed = false;
    for (int32_t i = 0; i < 12; ++i)
        for (int32_t j = 0; j < 12; ++j)
            for (int32_t k = 0; k < 3; ++k) {
                ASSERT_TRUE(std::isfinite(density->get(i, j, k)) && std::isfinite(derivative->get(i, j, k)));
                if (k > 0) {
                    // Density must grow by at least a factor of 1.001 with each layer downward:
                    // under 2.3 it must reach 2.3023. The factor 0.99999 leaves room for float
                    // rounding. Layer 0 has nothing above it and is skipped.
                    EXPECT_GE(density->get(i, j, k), 1.001f * density->get(i, j, k - 1) * 0.99999f);
                }
                if (std::fabs(density->get(i, j, 0) - 2.3f) > 1e-4f) changed = true;
            }
    EXPECT_TRUE(changed) << "the top layer was updated";
}

TEST(GravityInversion, WithoutObservedNodesNothingChangesButTheVolumesAreSaved)
{
    makeProject("NoData", false);
    const JobRun run = runJob(options("NoData"));
    EXPECT_EQ(run.result, "Success") << run.output;
    // The text after the 0 is part of the search, so a change such as 0.5 would not match. One
    // match is expected per iteration.
    EXPECT_EQ(occurrences(run.output, " change_scalar 0 delta_density"), 2u) << run.output;
    EXPECT_TRUE(VelmoraFileSystem::instance().file_exists(
        VelmoraAppData::root_path_of(root() + "/GravityProjects/NoData/Models/M/Volumes/Inv")));
}

TEST(GravityInversion, FailsWithoutItsProjectModelOrSoundNames)
{
    // The project itself is complete, so each failure below comes from the one key that its case
    // changes.
    makeProject("Failing", true);
    struct Case {
        std::string key;
        std::string value;  // empty: the key is left out
        std::string printed;
    };
    for (const Case& c : {Case{"GravityProject", "", "the record names no GravityProject"},
                          Case{"comboInversionDensityIn", "", "the record names no comboInversionDensityIn"},
                          Case{"GravityModel", "Other", "no gravity model \"Other\""},
                          Case{"comboInversionDensityOut", "../up", "refused name"},
                          Case{"VelmoraPath", "/nonexistent/root", "no gravity project"}}) {
        SCOPED_TRACE(c.key);
        auto values = options("Failing");
        if (c.value.empty())
            values.erase(c.key);
        else
            values[c.key] = c.value;
        const JobRun run = runJob(values);
        EXPECT_EQ(run.result, "Failed");
        // Besides the result, the output must name the job and hold the reason given in the case,
        // so a failure for another cause does not pass.
        EXPECT_NE(run.output.find("GravityInversion_GaussSeidel::run() " ), std::string::npos);
        EXPECT_NE(run.output.find(c.printed), std::string::npos) << run.output;
    }
    EXPECT_FALSE(
        VelmoraFileSystem::instance().dir_exists(VelmoraAppData::root_path_of(root() + "/GravityProjects/Error")));
    // Asking for an unknown model must not create its folder.
    EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(
        VelmoraAppData::root_path_of(root() + "/GravityProjects/Failing/Models/Other")));
}

TEST(GravityInversion, LayersAreSplitInBlocksOverTheWorkers)
{
    using Ranges = std::vector<std::pair<int32_t, int32_t>>;
    // Ten layers over eight workers make blocks of two, so five workers are enough. Ranges include
    // both ends.
    const auto ranges = GravityInversion_GaussSeidel::layer_ranges(10, 8);
    ASSERT_EQ(ranges.size(), 8u);
    EXPECT_EQ(Ranges(ranges.begin(), ranges.begin() + 5), (Ranges{{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 9}}));
    // The remaining workers still get an entry, with its first layer above its last, so a loop
    // from first to last does nothing.
    for (size_t w = 5; w < 8; ++w) EXPECT_GT(ranges[w].first, ranges[w].second) << "empty";
    EXPECT_EQ(GravityInversion_GaussSeidel::layer_ranges(3, 3), (Ranges{{0, 0}, {1, 1}, {2, 2}}));
    // Without layers the list itself is empty, so there is no entry per worker to index.
    EXPECT_TRUE(GravityInversion_GaussSeidel::layer_ranges(0, 4).empty());
}
