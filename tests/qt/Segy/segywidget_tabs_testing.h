#pragma once

// The map editor's tabs over a fixture file opened in a shared `Segy` and a
// header map, as the window hands them out.

#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"

#include "tests/data/Seismic/segy_testing.h"

#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Test {

struct OpenSegy {
    OpenSegy(const std::vector<SegyWords>& traces, int32_t samples, std::shared_ptr<SegyDictionary> map = nullptr)
        : dictionary(map ? std::move(map) : prestackDictionary())
    {
        path = savedAt(dir.filePath("line.sgy").toStdString(), segyBytes(traces, samples));
        segy->setFileName(VelmoraAppData::root_path_of(path), false);
    }
    std::string at(const char* name) const { return dir.filePath(name).toStdString(); }

    QTemporaryDir dir;
    std::string path;
    std::shared_ptr<Segy> segy = std::make_shared<Segy>();
    std::shared_ptr<SegyDictionary> dictionary;
};

}  // namespace Tarnwick::Test
