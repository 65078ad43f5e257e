#pragma once

// The sibling (Cardovane) project the sibling benchmarks read: written in a
// scratch folder of the caller's with shot, receiver and pick columns and no
// seismic, then opened as the workstation opens it.

#include "data/ProgramLogic/cardovane_project.h"
#include "data/Shared/velmora.h"
#include "tests/tools/siblingproject.h"

#include <QTemporaryDir>

#include <cstdint>
#include <iostream>
#include <memory>
#include <string>

namespace Tarnwick {

struct BenchCardovaneSurvey {
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Test::SiblingProject> project;
    std::shared_ptr<Cardovane_Project> open;
};

// `shots` x `stations` trace rows of the project `name` in `dir`, with the
// integer columns ShotID, ReceiverID and FBP_User; `place(project)` sets the
// project's geometry before it is written. The opening's text output is
// dropped.
template <class Place>
BenchCardovaneSurvey benchCardovaneSurvey(std::unique_ptr<QTemporaryDir> dir, const std::string& name,
                                          int32_t shots, int32_t stations, const Place& place)
{
    BenchCardovaneSurvey out;
    out.dir = std::move(dir);
    out.project = std::make_unique<Test::SiblingProject>(out.dir->path().toStdString(), name);
    Test::SiblingProject& p = *out.project;
    p.shots = shots;
    p.stations = stations;
    p.columns = {{"ShotID", "int"}, {"ReceiverID", "int"}, {"FBP_User", "int"}};
    p.seismic = false;
    place(p);
    p.write();
    std::cout.setstate(std::ios::failbit);
    out.open = std::make_shared<Cardovane_Project>(VelmoraAppData::root_path_of(p.m_home), p.m_project, p.m_version, false, false, true);
    std::cout.clear();
    return out;
}

}  // namespace Tarnwick
