#pragma once

#include "data/Gather/stream.h"
#include "data/Shared/rootpath.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Table;

// The shot and station tables a time-shift item applies, kept from gather
// to gather: loaded from the merge folder ("Type" 0) or from the model folder
// <merge>/DelayTime/<Model> (1), <merge>/VNS/<Model> (2) or
// <merge>/AANS/<Model> (3), each table from its "ShotTable" / "StationTable"
// folder with the columns "Easting", "Northing", <Column>, "ShotID" and
// "StationID". The tables are reused while "Type", "Model", "Column" and the
// merge stay the same; a folder that is missing is looked for again at the
// next gather. A "Type" outside 0 to 3 or a "Model" that is not a single
// path component loads nothing; that refusal is reported once and kept for
// the same key.
class StreamGeometryTables {
public:
    // Reads a table's columns from its folder; replaceable, so that tests can
    // count the loads.
    using Loader = std::function<std::shared_ptr<Table>(const RootPath& folder, const std::string& tableName,
                                                        const std::vector<std::string>& columns)>;
    StreamGeometryTables();

    // Brings the tables up to date for the key; false when the key is
    // refused (nothing loaded).
    bool update(const StreamMergeAccess& merge, int32_t type, const std::string& model, const std::string& column);
    // The items' common step: reads "Model", "Column", "Type", "useShot" and
    // "useStation" (with `scaled` also "m_le_scalar_shot" and
    // "m_le_scalar_station", else both 1), brings the tables up to date and
    // applies them; false when the key is refused.
    bool apply_options(const std::shared_ptr<Gather>& gather, const StreamMergeAccess& merge, DataStore& options,
                       bool scaled);
    // Adds scalar * value of the loaded tables to the traces' time shifts.
    void apply(const std::shared_ptr<Gather>& gather, const std::string& column, bool useShot, bool useStation,
               double shotScalar, double stationScalar) const;

    Loader m_loader;
    RootPath m_mergeFolder;
    std::string m_mergeKey;
    int32_t m_cachedType = -9999;
    std::string m_cachedModel;
    std::string m_cachedColumn;
    bool m_keyed = false;
    bool m_refused = false;
    std::shared_ptr<Table> m_shotTable;
    std::shared_ptr<Table> m_stationTable;
    // Table loads through m_loader since the item was made.
    int64_t m_loads = 0;
};

// Adds "m_le_scalar_shot" (1) times the "Column" value of the trace's shot
// plus "m_le_scalar_station" (1) times that of its station to each trace's
// time shift ("useShot", "useStation"), from the merge or a model ("Type",
// "Model"). Needs the merge.
class Stream_ApplyGeometry : public StreamItem {
public:
    Stream_ApplyGeometry(const std::shared_ptr<StreamSharedData>& shared, const std::shared_ptr<DataStore>& options);
    ~Stream_ApplyGeometry() override;
    std::shared_ptr<StreamItem> clone() override;
    std::vector<std::string> requiredColumns() override;
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override;

    StreamGeometryTables m_tables;
};

// As Stream_ApplyGeometry with both scalars 1, then every trace's time
// shift (those of earlier items too) is built into its samples by cubic
// interpolation and set to 0.
class Stream_ApplyStatics : public StreamItem {
public:
    Stream_ApplyStatics(const std::shared_ptr<StreamSharedData>& shared, const std::shared_ptr<DataStore>& options);
    ~Stream_ApplyStatics() override;
    std::shared_ptr<StreamItem> clone() override;
    std::vector<std::string> requiredColumns() override;
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override;

    StreamGeometryTables m_tables;
};

// Adds (datum - elevation) * 1000 / velocity ms for the shot
// ("m_chk_shot") and the station ("m_chk_station") to each trace's time
// shift, datum "m_le_datum" (0, -100000..100000), velocity "m_le_velocity"
// (3000, 100..100000); with "m_chk_zero_mean" the gather's mean is removed.
class Stream_ElevationStatics : public StreamItem {
public:
    Stream_ElevationStatics(const std::shared_ptr<StreamSharedData>& shared,
                            const std::shared_ptr<DataStore>& options);
    ~Stream_ElevationStatics() override;
    std::shared_ptr<StreamItem> clone() override;
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override;
};

// Sets each trace's time shift to minus its pick ("Table", "Column") when
// the pick is above 1 ms, else to 0: earlier shifts are replaced.
class Stream_PickShift : public StreamItem {
public:
    Stream_PickShift(const std::shared_ptr<StreamSharedData>& shared, const std::shared_ptr<DataStore>& options);
    std::shared_ptr<StreamItem> clone() override;
    std::vector<std::string> requiredColumns() override;
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override;
};

}  // namespace Tarnwick
