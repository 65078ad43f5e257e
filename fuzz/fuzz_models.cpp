// Refraction model folders and a merge's statics options, read from what an
// earlier run, another process or another machine left on disk. The first
// byte picks the reader (byte % 3): 0 a delay-time model, 1 a VNS model, each
// with (byte / 3) picking the model file the rest of the input replaces
// (fuzz/modelfolders.cpp lists them) in a scratch copy of a sound model
// folder, which is then opened; 2 a merge's "StaticsOptions" record. An
// opened model is used as the model windows use it: its refractors or
// arrays, both cross sections, its memory size, a clone, and a save that
// opens again. Statics options are read, saved and read again.
#include "fuzz/fuzzsupport.h"
#include "fuzz/modelfolders.h"

#include "data/DelayTime/branch.h"
#include "data/DelayTime/model_dt.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/VNS/tomovns.h"

#include <QDir>

#include <iostream>

using namespace Tarnwick;
using namespace Tarnwick::Fuzz;

namespace {

// The scratch model folder: the sound model with the input as one file.
std::string modelWithFile(const std::string& sound, const std::string& file, const uint8_t* data, size_t size)
{
    const std::string folder = scratchFolder() + "/model";
    copyFolder(sound, folder);
    // The older array file is read only where the "Sparse" files are missing.
    if (file == "threed.data") QDir(QString::fromStdString(folder + "/Sparse")).removeRecursively();
    const std::string path = folder + "/" + file;
    QDir().mkpath(QString::fromStdString(path.substr(0, path.rfind('/'))));
    writeFile(path, data, size);
    return folder;
}

// Both cross sections of the model window, along the line across the grid.
void sections(Model_Base& model)
{
    auto values = std::make_shared<Array_Float_2D>(12, 8);
    auto column = std::make_shared<Array_Float_1D>(uint64_t(12));
    auto flags = std::make_shared<Array_Bool_1D>(uint64_t(12));
    model.vertical_cross_section_depth(0, 1000, 2100, 1250, 2100, 5, values, column, flags);
    auto below = std::make_shared<Array_Bool_2D>(12, 8);
    auto surface = std::make_shared<Array_Double_1D>(uint64_t(2));
    model.vertical_cross_section_elevation(0, 1000, 2100, 1250, 2100, 110, 40, values, below, column, flags,
                                           surface);
}

void delayTimeModel(const std::string& file, const uint8_t* data, size_t size)
{
    const RootPath folder = VelmoraAppData::root_path_of(modelWithFile(delayTimeModelFolder(), file, data, size));
    auto model = std::make_shared<Model_DT>(folder, modelShots(), modelStations());
    beginOperation();
    if (model->refractor_count() > 0) reached();
    model->maxAnalysisBranch();
    sections(*model);
    model->memory_size();
    model->delayTimeGrid();
    model->clone();
    beginOperation();
    // A fuzzed model may be refused by its own save; only a fault counts.
    static_cast<void>(model->save());
    beginOperation();
    Model_DT again(folder, modelShots(), modelStations());
    require(again.refractor_count() == model->refractor_count(), "a saved delay-time model opens with its refractors");
}

void vnsModel(const std::string& file, const uint8_t* data, size_t size)
{
    const RootPath folder = VelmoraAppData::root_path_of(modelWithFile(vnsModelFolder(), file, data, size));
    auto model = std::make_shared<TomoVNS>(folder, modelShots(), modelStations());
    beginOperation();
    if (model->threeD_Get(Hdr::Slowness)) reached();
    model->threeD_Get(Hdr::Velocity);
    model->threeD_Get(Hdr::NodeZ);
    model->layer_names();
    sections(*model);
    model->memory_size();
    model->clone(true, false);
    beginOperation();
    // A fuzzed model may be refused by its own save; only a fault counts.
    static_cast<void>(model->save());
    require(model->threeD_saveAll(), "the arrays are stored in the scratch folder");
    beginOperation();
    TomoVNS again(folder, modelShots(), modelStations());
    again.threeD_Get(Hdr::Slowness);
}

void staticsOptions(const uint8_t* data, size_t size)
{
    static const std::shared_ptr<Program_Merge> merge = [] {
        const std::string root = VelmoraAppData::instance().velmoraPath().text();
        Program_Merge("FuzzStatics", VelmoraAppData::data_root(root), modelShots(), modelStations());
        return std::make_shared<Program_Merge>("FuzzStatics", VelmoraAppData::data_root(root), false, -9999);
    }();
    const std::string path = merge->path_description().sibling("StaticsOptions").text();
    writeFile(path, data, size);
    auto options = merge->staticsOptions_load();
    if (options) reached();
    require(static_cast<bool>(options), "statics options, empty where the file holds none");
    options->value_get_double("Datum_Final", 0.0);
    options->value_get_double("ReplacementVelocity", 2000.0);
    beginOperation();
    // The writer runs on what was read; whether it could store that is not
    // what this target looks at.
    static_cast<void>(merge->staticsOptions_save(options));
    beginOperation();
    auto again = merge->staticsOptions_load();
    std::vector<uint8_t> first = written([&](const std::shared_ptr<Buffer>& b) { options->serialize(b); });
    std::vector<uint8_t> second = written([&](const std::shared_ptr<Buffer>& b) { again->serialize(b); });
    require(first == second, "saved statics options read back the same");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    initialize(argc, argv);
    QuietOutput quiet;
    delayTimeModelFolder();
    vnsModelFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    beginOperation();
    QuietOutput quiet;
    const uint8_t* rest = data + 1;
    const size_t n = size - 1;
    const size_t which = data[0] / 3;
    switch (data[0] % 3) {
    case 0: delayTimeModel(delayTimeModelFiles()[which % delayTimeModelFiles().size()], rest, n); break;
    case 1: vnsModel(vnsModelFiles()[which % vnsModelFiles().size()], rest, n); break;
    default: staticsOptions(rest, n); break;
    }
    return 0;
}
