#pragma once

// The set-up of the tomography-job benchmarks (AANS and VNS): the line survey
// with one shot at every station and the job's start model on it, the options
// of a measuring run, and the main that makes a data root of its own first.

#include "bench/openmerges.h"
#include "bench/ratioreporter.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "tests/data/Job/delaytime_survey.h"
#include "tests/tools/setup_saves.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace Tarnwick {

// The merge "Line" on `root`: `shots` shots, one at each of the first
// stations, and `stations` stations `spacing` apart, direct picks of
// 2000 m/s, depths 0 and rays over the whole grid. `addModel` saves the job's
// start model "start" on the merge and its grid.
inline void benchTomoLine(
    const std::string& root, int32_t shots, int32_t stations, double spacing,
    const std::function<void(const std::shared_ptr<Program_Merge>&, const std::shared_ptr<ModelGrid>&)>& addModel)
{
    Test::DelayTimeSurvey line;
    line.shots = shots;
    line.stations = stations;
    line.shotEvery = 1;
    line.spacing = spacing;
    line.v1 = 2000.0;
    line.v2 = 1.0e6;
    line.meanDelay = 1.0e4;
    line.amplitude = 0.0;
    line.merge = "Line";
    line.build(root);
    auto merge = std::make_shared<Program_Merge>(line.merge, VelmoraAppData::data_root(root), false, -9999);
    for (const auto& t : {merge->shot_table(), merge->station_table()})
        VELMORA_SETUP(
            merge->columns_write(t, {Hdr::Depth}, [](Table& table) { table.column_set_double(Hdr::Depth, 0.0); }));
    auto grid = merge->model_grid();
    grid->array_bool(Hdr::RayPath_Coverage, true)->fill(true);
    addModel(merge, grid);
}

// A measuring run over the line's start model (`modelKey` names it): the
// error of its one pass computed.
inline std::shared_ptr<DataStore> benchTomoMeasuringOptions(const std::string& root, const char* modelKey)
{
    auto o = std::make_shared<DataStore>();
    o->value_set(Hdr::Merge_Name, "Line");
    o->value_set(Hdr::VelmoraPath, root);
    o->value_set(modelKey, "start");
    o->value_set("JustComputeError", "1");
    return o;
}

// The main of a tomography-job benchmark: HOME and XDG_CONFIG_HOME in a
// scratch folder of its own, the application, `root` set to its data root,
// `build` run with standard output quiet, then `run` (its exit code); the
// merges left open are closed at the end.
inline int benchTomoJobMain(int argc, char** argv, std::string& root, const std::function<void()>& build,
                            const std::function<int()>& run)
{
    QTemporaryDir dir(QString::fromStdString(scratchTemplate(QDir::tempPath().toStdString())));
    if (!dir.isValid()) return 1;
    const std::string home = dir.path().toStdString();
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("Cardovane++");
    QCoreApplication::setOrganizationName("Marlowind");
    root = VelmoraAppData::instance().velmoraPath().text();
    {
        std::ostringstream sink;
        auto* old = std::cout.rdbuf(sink.rdbuf());
        build();
        std::cout.rdbuf(old);
    }
    const int code = run();
    closeOpenMerges();
    return code;
}

}  // namespace Tarnwick
