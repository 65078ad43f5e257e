/*
 * Wraps the line survey of the AANS tests and adds a VNS start model to the merge it builds. The
 * static makers choose the ground model, build() writes merge and model below a data root, and
 * options() then describes a job on them. Build and options must get the same root, since the
 * folders and the job's paths both derive from it.
 */
#pragma once

// The AANS job's synthetic line survey with a VNS start model instead: one
// velocity over six depth nodes below the surface (given depths), in the
// merge's "VNS" folder, and the job options over it.

#include "data/Shared/array_velmora.h"
#include "data/VNS/tomovns.h"
#include "tests/data/Job/TomoAANS/aans_survey.h"
#include "tests/tools/setup_saves.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Test {

struct VnsSurvey {
    AansSurvey base;
    std::string model = "start";
    // The depth array is sized from this list, so a changed list changes the model's node count
    // with it.
    std::vector<float> depths = {0.0f, 6.0f, 12.0f, 20.0f, 30.0f, 45.0f};

    static VnsSurvey halfSpace(double v)
    {
        VnsSurvey s;
        s.base = AansSurvey::halfSpace(v);
        return s;
    }
    static VnsSurvey twoLayer(double v1, double v2, double depth, double start)
    {
        VnsSurvey s;
        s.base = AansSurvey::twoLayer(v1, v2, depth, start);
        return s;
    }

    void build(const std::string& root) const
    {
        base.buildWith(root, [this](const std::shared_ptr<Program_Merge>& merge, const std::shared_ptr<ModelGrid>& grid) {
            auto d = std::make_shared<Array_Float_1D>(static_cast<uint64_t>(depths.size()));
            for (size_t k = 0; k < depths.size(); ++k) d->m_data[k] = depths[k];
            TomoVNS m(false, merge->path("VNS").child(model), model, merge->shot_table(), merge->station_table(), grid,
                      d, "", false, RootPath());
            // The model stores slowness, so a start velocity of 2000 becomes 1000 / 2000 = 0.5 in
            // every cell.
            m.threeD_Get(Hdr::Slowness)->fill(static_cast<float>(1000.0 / base.startVelocity));
            VELMORA_SETUP(m.save());
        });
    }

    std::shared_ptr<DataStore> options(const std::string& root,
                                       const std::map<std::string, std::string>& extra = {}) const
    {
        auto o = std::make_shared<DataStore>();
        o->value_set(JobInfo::ClassName, "TomoVNSJob_CPU");
        o->value_set(Hdr::Merge_Name, base.line.merge);
        o->value_set(Hdr::VelmoraPath, root);
        o->value_set(Hdr::ModelName_VNS, model);
        o->value_set("leName", "result");
        // Extra values go in last, so a test can replace a default as well as add a key.
        for (const auto& [k, v] : extra) o->value_set(k, v);
        return o;
    }
    std::string mergeFolder(const std::string& root) const { return base.line.mergeFolder(root); }
    // Takes the name as an argument because a test may look at the start model or at another one
    // beside it.
    std::string modelFolder(const std::string& root, const std::string& name) const
    {
        return mergeFolder(root) + "/VNS/" + name;
    }
};

}  // namespace Tarnwick::Test
