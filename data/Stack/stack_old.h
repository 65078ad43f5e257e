#pragma once

#include "data/Refraction/model_base.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Array_Bool_2D;
class Array_Float_2D;
class Buffer;
class Gather;
class Partial3D_Float;

// One picked horizon of a legacy stack: the record's four numbers (kept, not
// interpreted), its name, and the model grids "<name>_horizonSample",
// "<name>_horizonTime" and "<name>_horizonQC" that hold its values.
class Horizon_Old {
public:
    // Reads one record at the cursor: int32 magic 34202439, version 1000, a
    // number, the name as a string record, three numbers. A wrong magic or
    // version is reported ("Bad magic", "Bad version"; not with `report`
    // false) and the rest of the record is not read: the horizon keeps an
    // empty name and zeros, and `m_ok` stays false.
    explicit Horizon_Old(Buffer& buffer, bool report = true);

    static constexpr int32_t kMagic = 34202439;
    static constexpr int32_t kVersion = 1000;
    // Magic, version, first number, empty name, three numbers.
    static constexpr uint64_t kSmallestRecord = 4 * 3 + 8 + 4 * 3;

    int32_t m_value1 = 0;
    std::string m_name;
    int32_t m_value2 = 0;
    int32_t m_value3 = 0;
    int32_t m_value4 = 0;
    bool m_ok = false;
    std::shared_ptr<Array_Float_2D> m_sampleGrid;
    std::shared_ptr<Array_Float_2D> m_timeGrid;
    std::shared_ptr<Array_Float_2D> m_qcGrid;
};

// A stack kept in the older model-folder form: a refraction model folder in
// the merge's "Stacks" folder that holds, in "/threed.data", named volumes
// of stacked traces on the model grid's nodes (int32 count, then per volume
// its name as a string record and its `Partial3D_Float` record). Read-only;
// it answers none of the model queries. "/horizons.data" holds int32 magic
// 777623, version 1000, a count and the `Horizon_Old` records (zero bytes
// may follow); one that is not whole is a damaged part of the stack
// (`parts_damaged`), and none of its horizons is listed.
//
// Volume look-ups and additions hold the model's mutex; the gathers are
// built on the caller's thread. One window uses a stack at a time.
class Stack_Old final : public Model_Base {
public:
    // Opens the folder as a model, reads "m_digi" and "m_time0" (default 4)
    // and "m_sampleCount" (default 200) from the description and the volumes
    // of "/threed.data". A damaged volume file is reported once; the volumes
    // read before the damage stay.
    Stack_Old(const RootPath& folder, const std::shared_ptr<const Table>& mergeShots,
              const std::shared_ptr<const Table>& mergeStations);
    ~Stack_Old();

    // Sorted ascending.
    std::vector<std::string> volume_names() const;
    // The named volume; a name the stack lacks gets a new empty one of node
    // count X by node count Y by m_sampleCount, kept in memory.
    std::shared_ptr<Partial3D_Float> volume(const std::string& name);
    // The traces through node column ix (one per iy) or node row iy (one per
    // ix), the index clamped into the grid: CdpX, CdpY, Fold (double) and
    // Inline = ix, Crossline = iy (int32); zeros and Fold 0 where the node is
    // not valid.
    std::shared_ptr<Gather> inline_gather(int32_t ix, const std::string& name);
    std::shared_ptr<Gather> crossline_gather(int32_t iy, const std::string& name);

    VELMORA_MODEL_BASE_SLOTS;

    int32_t m_sampleCount = 200;
    float m_time0 = 4.0f;
    float m_digi = 4.0f;
    std::shared_ptr<Array_Bool_2D> m_validMask;
    std::vector<std::shared_ptr<Horizon_Old>> m_horizons;
    std::map<std::string, std::shared_ptr<Partial3D_Float>> m_volumes;

    static constexpr int32_t kHorizonsMagic = 777623;
    static constexpr int32_t kHorizonsVersion = 1000;

private:
    void validMask_build();
    // The horizons the opening read (its rule parsed them), with their grids.
    void horizons_take(const std::vector<std::shared_ptr<Horizon_Old>>& horizons);
    // The section along one node line: `alongX` walks ix with iy fixed.
    std::shared_ptr<Gather> section(bool alongX, int32_t fixed, const std::string& name);
};

}  // namespace Tarnwick
