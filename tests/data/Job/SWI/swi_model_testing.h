#pragma once

// A surface-wave model written by hand into a merge for the picker and
// inversion job tests (and their benchmarks): a grid of supergathers 100 m
// apart (3 x 3 unless told), each of 48 traces at offsets 5 .. 240 m carrying
// a non-dispersive surface wave, and one far supergather (the last id, no
// gather file) whose short offsets keep it out of every chunk: it widens the
// extent so that a 3 x 3 grid shares one chunk.

#include "data/Gather/gather.h"
#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_model.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Test {

struct SwiGridModel {
    int32_t samples = 512;
    double dt = 2.0;
    double velocity = 300.0;
    double spacing = 100.0;
    std::string units = "Meters";
    // Supergathers per side of the grid; traces per supergather.
    int32_t side = 3;
    int32_t traces = 48;
    // Without the far supergather the grid spreads over many chunks.
    bool far = true;

    // The supergather at grid cell (i, j), id side j + i.
    std::shared_ptr<SWI_Shot_Gather> gather(int32_t i, int32_t j) const
    {
        const double x = i * spacing, y = j * spacing;
        auto g = std::make_shared<SWI_Shot_Gather>(side * j + i, 0, side * j + i, true);
        const double df = 1000.0 / (samples * dt);
        for (int t = 0; t < traces; ++t) {
            const double offset = 5.0 * (t + 1);
            const double delay = 0.1 + offset / velocity;
            auto s = std::make_shared<Array_Float_1D>(samples);
            for (int k = 0; k < samples; ++k) {
                double v = 0.0;
                for (int m = static_cast<int>(std::ceil(3.0 / df)); m * df <= 60.0; ++m)
                    v += std::cos(2.0 * 3.14159265358979 * m * df * (k * dt / 1000.0 - delay));
                s->m_data[k] = static_cast<float>(v);
            }
            g->add_trace(x, y, 0.0, x + offset, y, 0.0, offset, 0.0, s);
            g->gather->getTrace(t, false)->m_sampleInterval = static_cast<float>(dt);
        }
        g->x = x;
        g->y = y;
        return g;
    }

    // Writes the model folder; false when a file could not be written.
    bool write(const std::string& folder) const
    {
        VelmoraFileSystem& fs = VelmoraFileSystem::instance();
        if (!fs.dir_create(VelmoraAppData::root_path_of(folder)) ||
            !fs.dir_create(VelmoraAppData::root_path_of(folder + "/gathers")))
            return false;
        auto d = std::make_shared<DataStore>();
        d->value_set("Method", "Shot");
        d->value_set("Units", units);
        d->value_set("BinSpacing", "2000.000000");
        if (!fs.dataStore_save(VelmoraAppData::root_path_of(folder + "/Description.file"), d)) return false;
        auto lookup = std::make_shared<Buffer>(1000);
        const int32_t count = side * side;
        lookup->putInt32(far ? count + 1 : count);
        for (int32_t id = 0; id < (far ? count + 1 : count); ++id) {
            SWI_Shot_Gather_Info info(id);
            info.key_x = id;
            info.key_y = 0;
            if (id < count) {
                auto g = gather(id % side, id / side);
                if (!SWI_Shot_Gather::save(VelmoraAppData::root_path_of(folder + "/gathers"), g)) return false;
                info.fold = traces;
                info.min_offset = 5.0;
                info.max_offset = 5.0 * traces;
                info.x = g->x;
                info.y = g->y;
            } else {
                info.fold = 2;
                info.min_offset = 5.0;
                info.max_offset = 20.0;
                info.x = 7000.0 * side / 3;
                info.y = 7000.0 * side / 3;
            }
            info.serialize(lookup);
        }
        return fs.buffer_save_file(VelmoraAppData::root_path_of(folder + "/shot_seismic_lookup"), lookup, true);
    }
};

// The picker's options for the grid model: image 100 .. 600 m/s, wavelengths
// 5 .. 200 m, 3 .. 20 Hz, every trace kept.
inline std::map<std::string, std::string> gridPickerOptions(const std::string& model)
{
    return {{"ModelName_SWI", model},          {"m_le_min_required_off", "100"}, {"m_le_max_required_off", "200"},
            {"m_le_seismic_min_off", "0"},     {"m_le_seismic_max_off", "1000"}, {"m_le_dc_min_vel", "100"},
            {"m_le_dc_max_vel", "600"},        {"m_le_dc_min_wavelength", "5"},  {"m_le_dc_max_wavelength", "200"},
            {"m_le_dc_min_freq", "3"},         {"m_le_dc_max_freq", "20"}};
}

}  // namespace Tarnwick::Test
