// Surface-wave model folders and their inversion files, read from what the
// model creation, the batch picker and the inversion jobs left on disk. The
// first byte picks (byte % 7) the model file the rest of the input replaces
// in a scratch copy of a sound model folder (fuzz/modelfolders.cpp lists
// them: the description, the supergather lookup, a supergather, the taper
// zones, the picks, the wave-equation data, an inversion), which is then
// opened. The model is used as its jobs use it: every supergather read, the
// nearest one selected with its taper and guide curves, the picks and tapers
// saved and read again; the inversion opened through the model, its
// velocities asked for over the area, a copy through its file form, and the
// file saved and read again.
#include "fuzz/fuzzsupport.h"
#include "fuzz/modelfolders.h"

#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_inversion.h"
#include "data/SWI/swi_model.h"
#include "data/SWI/swi_settings.h"
#include "data/Shared/bounds.h"
#include "data/Shared/buffer.h"
#include "data/Shared/velmora.h"

#include <QDir>

#include <iostream>

using namespace Tarnwick;
using namespace Tarnwick::Fuzz;

namespace {

void swiModel(const std::string& file, const uint8_t* data, size_t size)
{
    const std::string folder = scratchFolder() + "/swi_model";
    copyFolder(swiModelFolder(), folder);
    const std::string path = folder + "/" + file;
    QDir().mkpath(QString::fromStdString(path.substr(0, path.rfind('/'))));
    writeFile(path, data, size);

    // Opening sets the process-wide frequency grid: each input starts alike.
    SWI_Settings::instance() = SWI_Settings();
    SWI_Model model("swi", VelmoraAppData::root_path_of(folder));

    beginOperation();
    if (!model.MapShotGatherInfo.empty()) reached();
    for (const auto& [id, info] : model.MapShotGatherInfo) model.supergather(id);
    const auto x = model.supergather_x_bounds();
    const auto y = model.supergather_y_bounds();
    model.select_nearest_supergather(50, 50, false);
    model.select_next_supergather(false);
    model.taper_default(50, 50);
    std::vector<int64_t> ids;
    model.supergathers_with_pick_at(10.0, ids);
    for (const auto& [id, list] : model.MapShotPicks) model.pick_count(id);

    beginOperation();
    const size_t lists = model.MapShotPicks.size();
    require(model.picks_save("pick_check"), "the picks are saved");
    model.picks_load("pick_check");
    require(model.MapShotPicks.size() <= lists, "saved picks read back");
    // The writer runs on what was read; whether it could store that is not
    // what this target looks at.
    static_cast<void>(model.taper_save());

    beginOperation();
    if (auto inversion = model.inversion_collection("Inv")) {
        inversion->profile_count();
        for (double d : {0.0, 3.0, 50.0}) inversion->vp_at(50, 50, d);
        inversion->interpolate_at(50, 50);
        beginOperation();
        auto copy = inversion->clone();
        require(copy && copy->profile_count() == inversion->profile_count(), "a copy holds every result");
        beginOperation();
        const RootPath saved = model.m_folder.child("inversion_check");
        require(inversion->save(saved), "the inversion is saved");
        SWI_Inversion_Results_Collection again("check", saved);
        require(again.profile_count() == inversion->profile_count(), "a saved inversion reads back whole");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    initialize(argc, argv);
    QuietOutput quiet;
    swiModelFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    beginOperation();
    QuietOutput quiet;
    const auto& files = swiModelFiles();
    swiModel(files[data[0] % files.size()], data + 1, size - 1);
    return 0;
}
