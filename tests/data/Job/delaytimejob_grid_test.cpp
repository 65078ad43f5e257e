#include "data/Job/delaytimejob_grid.h"

#include "data/DelayTime/model_dt.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "tests/data/Job/delaytime_survey.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

std::unique_ptr<DelayTimeJob_Grid> jobFor(const std::shared_ptr<DataStore>& options, unsigned threads = 4)
{
    auto job = std::make_unique<DelayTimeJob_Grid>();
    job->m_options = options;
    job->m_hardwareThreads = [threads] { return threads; };
    return job;
}

}  // namespace

TEST(DelayTimeJob_Grid, Explore)
{
    DelayTimeSurvey survey;
    const char* kind = std::getenv("EXPLORE");
    std::string k = kind ? kind : "line";
    if (k != "line") {
        survey.spacing = 50.0;
        survey.lineSpacing = 50.0;
        survey.stations = 41;
        survey.lines = 41;
        survey.shots = 11;
        survey.shotEvery = 4;
        survey.shotLineEvery = 4;
        survey.maxOffset = 1200.0;
        survey.northing = 0.0;
    }
    if (k == "blocks") {
        survey.stations = std::atoi(std::getenv("NX"));
        survey.lines = std::atoi(std::getenv("NY"));
        survey.shots = (survey.stations - 1) / 4 + 1;
        survey.maxOffset = std::atof(std::getenv("MAXOFF"));
        survey.v2 = std::atof(std::getenv("VW"));
        survey.v2East = std::atof(std::getenv("VE"));
        survey.boundaryX = 0.5 * (survey.stations - 1) * survey.spacing;
        survey.amplitude = std::atof(std::getenv("AMP"));
    }
    if (k == "anis") {
        if (std::getenv("NX")) {
            survey.stations = survey.lines = std::atoi(std::getenv("NX"));
            survey.shotEvery = survey.shotLineEvery = std::atoi(std::getenv("EVERY"));
            survey.shots = (survey.stations - 1) / survey.shotEvery + 1;
            survey.maxOffset = std::atof(std::getenv("MAXOFF"));
        }
        survey.anisotropyPercent = 4.0;
        survey.fastAzimuth = 30.0 * M_PI / 180.0;
    }
    SurveyRoot root(survey);
    auto job = jobFor(root.options({{"chkUseAnis", k == "anis" ? "1" : "0"}}, "DelayTimeJob_Grid"), 15);
    job->run();
    EXPECT_EQ(job->info_get(JobInfo::Result), JobInfo::Success);
    const DelayTimeSolution solved = survey.solution(root.root());
    ASSERT_TRUE(solved.found);
    std::cerr << "velocityError " << solved.velocityError << " station rms " << solved.stationDelayRms << " shot rms " << solved.shotDelayRms << std::endl;
    double worst = 0; 
    for (size_t i = 0; i < solved.stationVelocities.size(); ++i) {
        const auto [x, y] = solved.stationPositions[i];
        const double truth = survey.velocityAt(x, y);
        const double e = std::fabs(solved.stationVelocities[i] - truth) / truth;
        if (std::isnan(survey.boundaryX) || std::fabs(x - survey.boundaryX) > std::atof(std::getenv("AWAY"))) worst = std::max(worst, e);
        if (i % 97 == 0) std::cerr << x << " " << y << " v " << solved.stationVelocities[i] << " d " << solved.stationDelays[i] << " truth d " << survey.delayAt(x) << std::endl;
    }
    std::cerr << "worst away " << worst << std::endl;
    if (k == "blocks") {
        std::vector<double> west, east;
        for (size_t i = 0; i < solved.stationVelocities.size(); ++i) {
            const auto [x, y] = solved.stationPositions[i];
            if (std::fabs(x - survey.boundaryX) <= std::atof(std::getenv("AWAY"))) continue;
            (x < survey.boundaryX ? west : east).push_back(solved.stationVelocities[i]);
        }
        std::sort(west.begin(), west.end()); std::sort(east.begin(), east.end());
        std::cerr << "median west " << west[west.size()/2] << " east " << east[east.size()/2] << " p10/p90 west " << west[west.size()/10] << " " << west[west.size()*9/10] << " east " << east[east.size()/10] << " " << east[east.size()*9/10] << std::endl;
    }
    std::map<int, std::pair<double,int>> col;
    for (size_t i = 0; i < solved.stationVelocities.size(); ++i) {
        const auto [x, y] = solved.stationPositions[i];
        if (y < 300 || y > 700) continue;
        auto& c = col[int(x)]; c.first += solved.stationVelocities[i]; c.second++;
    }
    for (auto& [x, c] : col) if (x % 200 == 0) std::cerr << x << ":" << int(c.first / c.second) << " ";
    std::cerr << std::endl;
    if (k == "anis") {
        auto model = root.model();
        auto az = model->grid_get("Anisotropy_Azimuth_1");
        auto pc = model->grid_get("Anisotropy_Percent_1");
        for (int i = 0; i < az->length1; i += 5) {
            for (int j = 0; j < az->length2; j += 5) std::cerr << az->m_data[i][j] * 180 / M_PI << "/" << pc->m_data[i][j] << " ";
            std::cerr << std::endl;
        }
    }
}
