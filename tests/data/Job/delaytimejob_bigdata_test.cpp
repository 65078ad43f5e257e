#include "data/Job/delaytimejob_bigdata.h"

#include "data/DelayTime/dt_tablewrapper_merge.h"
#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/data/Job/delaytime_survey.h"
#include "tests/data/Job/job_testsupport.h"
#include "tests/tools/testsupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// A survey built in a data root of its own, and the job's options over it.
class SurveyRoot {
public:
    explicit SurveyRoot(const DelayTimeSurvey& survey = DelayTimeSurvey()) : m_survey(survey)
    {
        m_survey.build(root());
    }
    std::string root() const { return m_dir.path().toStdString(); }
    const DelayTimeSurvey& survey() const { return m_survey; }

    std::shared_ptr<DataStore> options(const std::map<std::string, std::string>& extra = {}) const
    {
        auto o = std::make_shared<DataStore>();
        o->value_set(JobInfo::ClassName, DelayTimeJob_BigData::kClassName);
        o->value_set(Hdr::Merge_Name, m_survey.merge);
        o->value_set(Hdr::VelmoraPath, root());
        o->value_set(Hdr::ModelName_DelayTime, m_survey.model);
        o->value_set(Hdr::DTA_Analysis, Hdr::DTA_Analysis_Sequence);
        for (const auto& [k, v] : extra) o->value_set(k, v);
        return o;
    }
    // The model as the job left it on disk.
    std::shared_ptr<Model_DT> model() const
    {
        Program_Merge merge(m_survey.merge, root(), false, -9999);
        return merge.delayTime_get(m_survey.model, true);
    }
    std::shared_ptr<DataStore> description() const
    {
        return fs().dataStore_read(m_survey.modelFolder(root()) + "/Description.file");
    }

private:
    QTemporaryDir m_dir;
    DelayTimeSurvey m_survey;
};

// A job over the options with the machine given.
std::unique_ptr<DelayTimeJob_BigData> jobFor(const std::shared_ptr<DataStore>& options, unsigned threads = 4,
                                             int64_t memoryMb = 64 * 1024)
{
    auto job = std::make_unique<DelayTimeJob_BigData>();
    job->m_options = options;
    job->m_hardwareThreads = [threads] { return threads; };
    job->m_physicalMemoryMb = [memoryMb] { return memoryMb; };
    return job;
}

// The solved delay times and velocities of refractor 1 against the truth.
struct Accuracy {
    double stationDelayRms = 0.0;
    double shotDelayRms = 0.0;
    double meanVelocity = 0.0;
    std::vector<float> delays;
    std::vector<float> velocities;
};

Accuracy accuracyOf(const SurveyRoot& root)
{
    Accuracy a;
    auto model = root.model();
    EXPECT_TRUE(model);
    if (!model) return a;
    const DelayTimeSurvey& s = root.survey();
    for (const auto& [table, rms] : {std::pair{model->table_station(), &a.stationDelayRms},
                                     std::pair{model->table_shot(), &a.shotDelayRms}}) {
        const int32_t cd = table->column_index("DelayTime_1", -1);
        const int32_t cv = table->column_index("Velocity_1", -1);
        const int32_t ce = table->column_index(Hdr::Easting, -1);
        EXPECT_GE(cd, 0);
        EXPECT_GE(cv, 0);
        if (cd < 0 || cv < 0) return a;
        double sum = 0.0;
        for (int64_t r = 0; r < table->row_count(); ++r) {
            const auto u = static_cast<uint64_t>(r);
            const double d = table->getDouble(u, cd) - s.delayAt(table->getDouble(u, ce));
            sum += d * d;
            a.delays.push_back(table->getFloat(u, cd));
            a.velocities.push_back(table->getFloat(u, cv));
            a.meanVelocity += table->getDouble(u, cv);
        }
        *rms = std::sqrt(sum / static_cast<double>(table->row_count()));
    }
    a.meanVelocity /= static_cast<double>(a.velocities.size());
    return a;
}

}  // namespace

TEST(DelayTimeJob_BigData, SolvesASyntheticTwoLayerSurvey)
{
    SurveyRoot survey;
    auto job = jobFor(survey.options());
    job->run();
    EXPECT_EQ(job->info_get(JobInfo::Result), JobInfo::Success);
    const Accuracy a = accuracyOf(survey);
    EXPECT_NEAR(a.meanVelocity, 2500.0, 50.0);
    EXPECT_LT(a.stationDelayRms, 2.0);
    std::cout << "RMS station " << a.stationDelayRms << " shot " << a.shotDelayRms << " v " << a.meanVelocity
              << std::endl;
}

