// Tools_VNS: vertical velocity profiles of a model on a square lattice of
// locations, as text and as vertical-profile collections.
#include "data/VNS/tools_vns.h"

#include "data/Refraction/verticalprofile_collection.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/VNS/tomovns.h"

#include <cmath>
#include <functional>
#include <vector>

namespace Tarnwick {

namespace {

const char* kSource = "data/VNS/tools_vns";

// Limit on lattice points, counted in forLocations before points without coverage are dropped. An
// extent of 0 to 10000 on both axes gives 103 x 103 = 10609 points at spacing 100, but at spacing
// 1 it gives 10003 x 10003, which is just over the limit.
constexpr double kMaxLocations = 1e8;

// One vertical column of the model at x, y, with the top node at index 0. forLocations refills a
// single object for each location, so a callback must copy whatever it wants to keep.
struct ProfileColumns {
    double x = 0.0;
    double y = 0.0;
    std::vector<float> z, v, count, weight;
};

// Without a data store the result is 1500, so a marine export has a water velocity in that case
// too.
double waterVelocity(TomoVNS& model)
{
    const auto d = model.dataStore();
    return d ? d->value_get_double_clamped(Hdr::WaterVelocity, 1500.0, 800.0, 9000.0) : 1500.0;
}

// Calls `use` for every lattice location whose four model nodes are inside
// and covered. False (reported) for a spacing that is not above 0.
bool forLocations(TomoVNS& model, double spacing, const char* who, const std::function<void(ProfileColumns&)>& use)
{
    // The negated test refuses a NaN spacing too. This check and the one on the number of
    // locations both return before the first call of `use`, so a refused run never delivers part
    // of a lattice.
    if (!(spacing > 0.0)) {
        VELMORA_REPORT(std::string(who) + ": location spacing must be above 0");
        return false;
    }
    const auto grid = model.grid();
    // A model without a grid or without valid bounds counts as success with no locations, and the
    // callers then go on to save an output that holds no profiles.
    if (!grid) return true;
    auto bx = std::make_shared<Bounds>();
    auto by = std::make_shared<Bounds>();
    if (model.table_shot()) Table::geometry_bounds(model.table_shot(), bx, by);
    if (model.table_station()) Table::geometry_bounds(model.table_station(), bx, by);
    if (!bx->valid || !by->valid) return true;
    const auto nodeZ = model.threeD_Get(Hdr::NodeZ);
    const auto slowness = model.threeD_Get(Hdr::Slowness);
    const auto count = model.threeD_Get(Hdr::Count);
    const auto weight = model.threeD_Get(Hdr::Weight);
    const size_t nz = static_cast<size_t>(std::max(1, model.m_nodeCountZ));
    // trunc rounds toward zero, so one extra step on both sides keeps the survey inside the
    // lattice for either sign. With spacing 100, a minimum of -250 gives -2 - 1 = -3, that is x =
    // -300, and a maximum of 250 gives 2 + 1 = 3, that is x = 300.
    const int64_t i0 = static_cast<int64_t>(std::trunc(bx->min / spacing)) - 1;
    const int64_t i1 = static_cast<int64_t>(std::trunc(bx->max / spacing)) + 1;
    const int64_t j0 = static_cast<int64_t>(std::trunc(by->min / spacing)) - 1;
    const int64_t j1 = static_cast<int64_t>(std::trunc(by->max / spacing)) + 1;
    // A spacing far below the survey's extent would make a lattice that no
    // run could finish.
    const double locations = (double(i1 - i0) + 1.0) * (double(j1 - j0) + 1.0);
    if (!(locations <= kMaxLocations)) {
        VELMORA_REPORT(std::string(who) + ": spacing " + format_c("%g", spacing) + " gives too many locations");
        return false;
    }
    ProfileColumns p;
    p.z.assign(nz, 0.0f);
    p.v.assign(nz, 0.0f);
    p.count.assign(nz, 0.0f);
    p.weight.assign(nz, 0.0f);
    for (int64_t i = i0; i <= i1; ++i)
        for (int64_t j = j0; j <= j1; ++j) {
            p.x = i * spacing;
            p.y = j * spacing;
            // column_get is given no coordinates, so locate has to run first for the same point.
            if (!grid->locate(p.x, p.y)) continue;
            if (!model.column_get(nodeZ, p.z.data(), false) || !model.column_get(slowness, p.v.data(), false) ||
                !model.column_get(count, p.count.data(), false) || !model.column_get(weight, p.weight.data(), false))
                continue;
            // Slowness becomes velocity in place: 0.5 turns into 2000. This is right only because
            // column_get has just refilled p.v; without that, the next location would convert
            // values a second time.
            for (auto& s : p.v) s = 1000.0f / s;
            use(p);
        }
    return true;
}

// Collects the lines of all profiles in memory and saves them once at the end, so a refused
// spacing leaves the file at the path alone. Each profile is a header with x, y and top elevation,
// followed by depth,velocity rows.
bool writeProfiles(const std::shared_ptr<TomoVNS>& model, const RootPath& path, double spacing, double interval,
                   bool marine)
{
    if (!model) return false;
    const char* who = marine ? "Tools_VNS::export_profiles_Marine" : "Tools_VNS::export_profiles";
    if (!(interval > 0.0)) {
        VELMORA_REPORT(std::string(who) + ": depth interval must be above 0");
        return false;
    }
    const double water = waterVelocity(*model);
    const size_t nz = static_cast<size_t>(std::max(1, model->m_nodeCountZ));
    std::vector<std::string> lines;
    const bool ok = forLocations(*model, spacing, who, [&](ProfileColumns& p) {
        const float top = p.z[0];
        const float bottom = p.z[nz - 1];
        lines.push_back(format_c("Profile,%d,%d,%0.1f", static_cast<int>(p.x), static_cast<int>(p.y), double(top)));
        if (marine) {
            lines.push_back(format_c("%0.1f,%0.1f", 0.0, water));
            lines.push_back(format_c("%0.1f,%0.1f", double(top) + 0.5, water));
        }
        lines.push_back(format_c("%0.1f,%0.1f", 0.0, double(p.v[0])));
        const float d = static_cast<float>(interval);
        // J stops when it no longer falls (an interval lost in the
        // elevation's precision).
        for (float j = top - d; j >= bottom;) {
            for (size_t k = 0; k + 1 < nz; ++k)
                if (p.z[k] >= j && j >= p.z[k + 1]) {
                    // Linear between the two nodes: for z 100 and 80 with v 1000 and 2000, j = 90
                    // gives 1000 + 1000 / -20 * -10 = 1500.
                    const double v = p.v[k] + (double(p.v[k + 1]) - p.v[k]) / (double(p.z[k + 1]) - p.z[k]) *
                                                  (double(j) - p.z[k]);
                    lines.push_back(format_c("%0.1f,%0.1f", double(top) - j, v));
                    break;
                }
            const float next = j - d;
            if (!(next < j)) break;
            j = next;
        }
    });
    if (!ok) return false;
    // Written whole through a temporary: the file at the name stays as it was
    // when the save fails.
    if (!VelmoraFileSystem::instance().text_save(path, lines)) {
        VELMORA_REPORT("Could not save file " + path.text());
        return false;
    }
    return true;
}

// Fills a collection with one location per covered lattice point and saves it only after the whole
// lattice has been walked. The folder is created earlier, so it can remain after a refused
// spacing.
bool writeCollection(const std::shared_ptr<TomoVNS>& model, const std::string& name, double spacing, bool marine)
{
    if (!model) return false;
    const char* who = marine ? "Tools_VNS::export_profileCollection_Marine" : "Tools_VNS::export_profileCollection";
    // The name becomes a child of the model's profile folder, so it is checked before any path is
    // built from it.
    if (!path_name_valid(name)) {
        VELMORA_REPORT(std::string(who) + ": refused collection name \"" + name_printable(name) + "\"");
        return false;
    }
    if (!model->folder().valid()) {
        VELMORA_REPORT(std::string(who) + ": the model has no folder");
        return false;
    }
    const RootPath folder = model->path_of(Hdr::VerticalProfiles);
    auto& fs = VelmoraFileSystem::instance();
    if (!fs.dir_exists(folder) && !fs.dir_create(folder)) {
        VELMORA_REPORT("Could not save file " + folder.text());
        return false;
    }
    const int32_t nz = std::max(1, model->m_nodeCountZ);
    // Marine profiles put two water samples ahead of the model nodes: with 10 nodes there are 12
    // samples, and node k is stored at k + 2.
    const int32_t samples = marine ? nz + 2 : nz;
    const int32_t first = marine ? 2 : 0;
    const double water = waterVelocity(*model);
    const RootPath file = folder.child(name);
    if (!file.valid()) return false;
    const auto collection = Tools_VNS::make_profile_collection(name, file, samples, spacing);
    const bool ok = forLocations(*model, spacing, who, [&](ProfileColumns& p) {
        const float elevation = model->grid_value(Hdr::Elevation, p.x, p.y);
        const auto location = collection->location_add(p.x, p.y, elevation);
        const std::pair<const char*, const std::vector<float>*> arrays[] = {
            {Hdr::Velocity, &p.v}, {Hdr::Elevation, &p.z}, {Hdr::Count, &p.count}, {Hdr::Weight, &p.weight}};
        for (const auto& [arrayName, values] : arrays) {
            const auto a = location->array_get(arrayName);
            for (int32_t k = 0; k < nz; ++k) a->m_data[first + k] = (*values)[size_t(k)];
        }
        if (marine) {
            const auto v = location->array_get(Hdr::Velocity);
            v->m_data[0] = v->m_data[1] = static_cast<float>(water);
            const auto z = location->array_get(Hdr::Elevation);
            z->m_data[0] = 0.0f;
            // The second water sample lies 0.5 above the first node, so velocity steps from water
            // to model within that gap: a first node at -50 puts it at -49.5.
            z->m_data[1] = p.z[0] + 0.5f;
        }
    });
    if (!ok) return false;
    if (!collection->save()) {
        VELMORA_REPORT("Could not save file " + collection->m_path.text());
        return false;
    }
    return true;
}

}  // namespace

bool Tools_VNS::export_profiles(const std::shared_ptr<TomoVNS>& model, const RootPath& path, double spacing,
                                double depthInterval)
{
    // A model with the marine layout is sent to the marine form whatever the caller chose. A null
    // model passes through and is turned down in writeProfiles.
    if (model && model->m_marineNodeLayout) return export_profiles_Marine(model, path, spacing, depthInterval);
    return writeProfiles(model, path, spacing, depthInterval, false);
}

bool Tools_VNS::export_profiles_Marine(const std::shared_ptr<TomoVNS>& model, const RootPath& path, double spacing,
                                       double depthInterval)
{
    // Does not look at the model's layout flag, so a direct call adds the water rows to any model.
    return writeProfiles(model, path, spacing, depthInterval, true);
}

bool Tools_VNS::export_profileCollection(const std::shared_ptr<TomoVNS>& model, const std::string& name,
                                         double spacing)
{
    if (model && model->m_marineNodeLayout) return export_profileCollection_Marine(model, name, spacing);
    return writeCollection(model, name, spacing, false);
}

bool Tools_VNS::export_profileCollection_Marine(const std::shared_ptr<TomoVNS>& model, const std::string& name,
                                                double spacing)
{
    return writeCollection(model, name, spacing, true);
}

}  // namespace Tarnwick
