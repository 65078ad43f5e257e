/*
 * Builds the data the window tests open: a merge that is created once and, inside it, model
 * folders with synthetic shot gathers. write_model asks merge for its folder, so the merge exists
 * before a model is written, and record then names the same merge and data root for a window. Each
 * model starts from a removed folder. A directory, gather or table that cannot be saved ends the
 * writing with an empty path and leaves what was written before it.
 */
#include "tests/qt/SWI/swi_fixture.h"

#include "data/Gather/gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/SWI/swi_analysis.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/data/ProgramLogic/dataset_binary_testing.h"

#include <cmath>

namespace Tarnwick::Test {

namespace {

std::string root() { return VelmoraAppData::instance().velmoraPath().text(); }

float ricker(double t, double f)
{
    // t is in seconds and f in Hz, so a has no unit. The wavelet is even in t and peaks at 1 for t
    // = 0.
    const double a = M_PI * f * t;
    return static_cast<float>((1.0 - 2.0 * a * a) * std::exp(-a * a));
}

}  // namespace

std::shared_ptr<Program_Merge> SwiFixture::merge()
{
    // The unnamed object is built only for what its constructor leaves on disk. It is gone again
    // before open_shared opens the merge by name.
    if (!VelmoraFileSystem::instance().file_exists(
            VelmoraAppData::root_path_of(root() + "/Merges/M1/Description.file")))
        Program_Merge("M1", VelmoraAppData::data_root(root()), pointTable("Shot", 1000, 2), pointTable("Station", 2000, 2));
    return Program_Merge::open_shared("M1", VelmoraAppData::data_root(root()));
}

std::string SwiFixture::write_model(const std::string& name, const std::string& units, int traces)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string folder = merge()->path_swi(name).text();
    if (folder.empty()) return std::string();
    // Gathers of an earlier model of this name go first, so that none outlives a rewrite. The
    // first argument is the parent folder, cut at the last slash.
    fs.dir_remove_within(VelmoraAppData::root_path_of(folder.substr(0, folder.rfind('/'))),
                         VelmoraAppData::root_path_of(folder));
    if (!fs.dir_create(VelmoraAppData::root_path_of(folder)) ||
        !fs.dir_create(VelmoraAppData::root_path_of(folder + "/gathers")))
        return std::string();
    auto d = std::make_shared<DataStore>();
    d->value_set("Name", name);
    d->value_set("Method", "Shot");
    if (!units.empty()) d->value_set("Units", units);
    if (!fs.dataStore_save(VelmoraAppData::root_path_of(folder + "/Description.file"), d)) return std::string();

    auto lookup = std::make_shared<Buffer>(1000);
    lookup->putInt32(kLocations);
    for (int id = 1; id <= kLocations; ++id) {
        const double x = x_of(id), y = y_of(id);
        // With 24 traces the step is (815 - 10) / 23 = 35 m, and 690 / 23 = 30 m for ids 8 and 9.
        // traces must be at least 2.
        const double step = (max_offset(id) - 10.0) / (traces - 1);
        auto g = std::make_shared<SWI_Shot_Gather>(id, 0, id, true);
        for (int t = 0; t < traces; ++t) {
            // Interior offsets are moved by up to 9 m, as field offsets are: a
            // regular spacing would alias the 15 Hz wave above 11 Hz.
            const double jitter = t == 0 || t == traces - 1 ? 0.0 : 9.0 * std::sin(2.1 * t);
            const double offset = 10.0 + step * t + jitter;
            auto s = std::make_shared<Array_Float_1D>(kSamples);
            // In seconds: the trace at 10 m peaks at 0.1 + 10 / 400 = 0.125 s, between samples 62
            // and 63.
            const double delay = 0.1 + offset / kVelocity;
            for (int k = 0; k < kSamples; ++k) s->m_data[k] = ricker(k * kInterval / 1000.0 - delay, kFrequency);
            g->add_trace(x, y, 0.0, x + offset, y, 0.0, offset, 0.0, s);
            g->gather->getTrace(t, false)->m_sampleInterval = static_cast<float>(kInterval);
        }
        g->x = x;
        g->y = y;
        if (!SWI_Shot_Gather::save(VelmoraAppData::root_path_of(folder + "/gathers"), g)) return std::string();
        SWI_Shot_Gather_Info info(id);
        info.key_x = id;
        info.key_y = 0;
        info.fold = traces;
        // Both limits are exact because the first and last traces get no jitter.
        info.min_offset = 10.0;
        info.max_offset = max_offset(id);
        info.x = x;
        info.y = y;
        info.serialize(lookup);
    }
    if (!fs.buffer_save_file(VelmoraAppData::root_path_of(folder + "/shot_seismic_lookup"), lookup, true))
        return std::string();
    return folder;
}

std::shared_ptr<DataStore> SwiFixture::record(const std::string& model)
{
    auto r = std::make_shared<DataStore>();
    r->value_set("Merge_Name", "M1");
    r->value_set("VelmoraPath", root());
    r->value_set("ModelName_SWI", model);
    return r;
}

}  // namespace Tarnwick::Test
