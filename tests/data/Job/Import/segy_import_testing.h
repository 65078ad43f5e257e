#pragma once

// Pre-stack SEG-Y fixtures of the import and export jobs, written by the
// program's own SEG-Y writer: shot gathers of a 2-D line with known
// coordinates and samples, the header dictionary that places them, and the
// job records.

#include "data/Gather/gather.h"
#include "data/Seismic/segydictionary.h"
#include "data/Seismic/segyexporter.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"

#include "tests/data/Gather/gather_testing.h"
#include "tests/data/Job/job_testsupport.h"
#include "tests/tools/setup_saves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Test {

inline double shotEasting(int32_t shot) { return 1000.0 + 50.0 * shot; }
inline double stationEasting(int32_t station) { return 1000.0 + 25.0 * station; }
inline float surveySample(int32_t shot, int32_t station, int32_t k)
{
    return static_cast<float>(100.0 * std::sin(0.07 * k + 0.3 * station + 0.1 * shot));
}

// Shot and station line, point and position as 4-byte integers.
inline std::shared_ptr<SegyDictionary> surveyDictionary()
{
    using namespace SegyType;
    auto d = std::make_shared<SegyDictionary>();
    d->addEntry(Hdr::Shot, Hdr::LineNumber, 180, Int32, Int32, 1, 0);
    d->addEntry(Hdr::Shot, Hdr::PointNumber, 16, Int32, Int32, 1, 0);
    d->addEntry(Hdr::Station, Hdr::LineNumber, 184, Int32, Int32, 1, 0);
    d->addEntry(Hdr::Station, Hdr::PointNumber, 12, Int32, Int32, 1, 0);
    d->addEntry(Hdr::Shot, Hdr::Easting, 72, Int32, Float64, 1, 0);
    d->addEntry(Hdr::Shot, Hdr::Northing, 76, Int32, Float64, 1, 0);
    d->addEntry(Hdr::Station, Hdr::Easting, 80, Int32, Float64, 1, 0);
    d->addEntry(Hdr::Station, Hdr::Northing, 84, Int32, Float64, 1, 0);
    return d;
}

// Shot `shot` (line 1) recorded by stations 100 .. 100 + traces - 1 (line 2).
inline std::shared_ptr<Gather> surveyShot(int32_t shot, int32_t traces, int32_t samples)
{
    std::vector<std::vector<float>> values(static_cast<size_t>(traces));
    for (int32_t s = 0; s < traces; ++s)
        for (int32_t k = 0; k < samples; ++k) values[size_t(s)].push_back(surveySample(shot, 100 + s, k));
    auto g = gatherOfSamples(values, 4.0f);
    const auto all = [traces](double v) { return std::vector<double>(size_t(traces), v); };
    std::vector<double> points, eastings;
    for (int32_t s = 0; s < traces; ++s) {
        points.push_back(100 + s);
        eastings.push_back(stationEasting(100 + s));
    }
    setHeaderValues(*g, Hdr::Shot, Hdr::LineNumber, all(1), 1);
    setHeaderValues(*g, Hdr::Shot, Hdr::PointNumber, all(shot), 1);
    setHeaderValues(*g, Hdr::Shot, Hdr::Easting, all(shotEasting(shot)));
    setHeaderValues(*g, Hdr::Shot, Hdr::Northing, all(5000));
    setHeaderValues(*g, Hdr::Station, Hdr::LineNumber, all(2), 1);
    setHeaderValues(*g, Hdr::Station, Hdr::PointNumber, points, 1);
    setHeaderValues(*g, Hdr::Station, Hdr::Easting, eastings);
    setHeaderValues(*g, Hdr::Station, Hdr::Northing, all(5020));
    return g;
}

// A file of the shots first .. first + shots - 1, shot by shot.
inline std::string writeSurvey(const std::string& path, int32_t first, int32_t shots, int32_t traces,
                               int32_t samples = 100)
{
    SegyExporter writer(surveyDictionary(), VelmoraAppData::root_path_of(path), samples, 4.0f, {});
    for (int32_t s = first; s < first + shots; ++s) writer.appendEnsemble(surveyShot(s, traces, samples), false);
    return path;
}

// The same traces ordered by station: each station's traces together.
inline std::string writeSurveyByStation(const std::string& path, int32_t first, int32_t shots, int32_t traces,
                                        int32_t samples = 100)
{
    SegyExporter writer(surveyDictionary(), VelmoraAppData::root_path_of(path), samples, 4.0f, {});
    for (int32_t t = 0; t < traces; ++t) {
        auto g = std::make_shared<Gather>();
        for (int32_t s = first; s < first + shots; ++s) g->append(surveyShot(s, traces, samples)->subset_Index(t, 1, true));
        writer.appendEnsemble(g, false);
    }
    return path;
}

inline std::string writeDictionary(const std::string& path)
{
    VELMORA_SETUP(surveyDictionary()->writeFile(VelmoraAppData::root_path_of(path)));
    return path;
}

// An import record for `root`, with the files and the dictionary file.
inline std::shared_ptr<DataStore> importRecord(const std::string& root, const std::vector<std::string>& files,
                                               const std::string& dictionary,
                                               const std::map<std::string, std::string>& values = {})
{
    auto r = std::make_shared<DataStore>();
    r->value_set("ClassName", "SegyImportHDF5");
    r->stringList_set("Files", files);
    r->value_set("Dictionary", dictionary);
    r->value_set("leMergeName", "Line");
    r->value_set("cmbVelmoraData", root);
    r->value_set("cmbUnits", "Meters");
    for (const auto& [k, v] : values) r->value_set(k, v);
    return r;
}

// Makes the root one of the data roots of this test process's settings.
inline void registerRoot(const std::string& root)
{
    auto roots = VelmoraAppData::instance().pathList_get();
    for (const auto& r : roots)
        if (r == root) return;
    roots.push_back(root);
    EXPECT_TRUE(VelmoraAppData::instance().pathList_set(roots));
}

// Takes a root registered for a test out of the path list again, so that
// later tests of the same process see the list they started with.
inline void unregisterRoot(const std::string& root)
{
    auto roots = VelmoraAppData::instance().pathList_get();
    const auto kept = std::remove(roots.begin(), roots.end(), root);
    if (kept == roots.end()) return;
    roots.erase(kept, roots.end());
    EXPECT_TRUE(VelmoraAppData::instance().pathList_set(roots));
}

inline bool mergeCreated(DataStore& r, const std::string& root)
{
    return eventOf(r) == "Event_MergeCreated" && r.value_get("VelmoraPath", "") == root;
}

}  // namespace Tarnwick::Test
