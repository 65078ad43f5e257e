#pragma once

#include "data/Shared/rootpath.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Tarnwick {

class Array_Bool_2D;
class Array_Double_2D;
class Array_Float_3D;
class Buffer;
class DataStore;
class Table;
class Interpolator_EmptyGrid_Double;
class Interpolator3D;
class GravityModel;

// One horizontal layer of a gravity model: a value per model node (first
// index along X, second along Y) and a mask of the nodes that hold data. The
// grid does not know its origin or cell size; the model does.
//
// Stored record: int32 2228862, int32 1000, the name (string record), the
// values (Array_Double_2D record) and the mask (Array_Bool_2D record).
class GravityModel_Grid {
public:
    // nx by ny nodes, values 0, no node valid.
    GravityModel_Grid(const std::string& name, int32_t nx, int32_t ny);
    // Grids the "Easting", "Northing", "Value" rows of the table on the
    // lattice: each row goes to the node west and south of it (truncation
    // toward zero, so a point less than one cell west or south of the origin
    // lands in column or row 0), the empty nodes are filled from their
    // neighbours and the values smoothed; the mask marks the nodes that
    // received a row.
    GravityModel_Grid(double originX, double originY, double size, int32_t nx, int32_t ny,
                      const std::shared_ptr<Table>& table, const std::string& name);
    // Reads a record at the buffer's cursor. A wrong magic ("bad magic") or
    // version ("bad version"), a name that does not fit or arrays that cannot
    // be read (their reader reports) leave the grid without arrays and
    // record_ok() false; what follows in the buffer is then not a record.
    explicit GravityModel_Grid(const std::shared_ptr<Buffer>& buffer);

    void serialize(const std::shared_ptr<Buffer>& buffer) const;
    // A copy made through the stored record; its statistics are not set.
    std::shared_ptr<GravityModel_Grid> clone() const;

    bool record_ok() const { return m_recordOk; }
    int32_t nx() const;
    int32_t ny() const;

    // mean_abs, mean and count over the valid nodes (all 0 without one).
    void statistics_update();
    // Mean of |other - this| over the nodes valid in both, divided by
    // 1e-5 + their number; 0 without the other grid.
    double mean_abs_difference(const std::shared_ptr<GravityModel_Grid>& other) const;
    // Moves the mean of the valid nodes to the target.
    void mean_shift(double target);

    // Comparisons of two grids, on A's lengths. A missing grid gives an
    // unnamed grid of 10 by 1 nodes. "WD": A - B where both are valid, filled
    // out to 6 nodes; the normalised form subtracts each grid's mean first.
    static std::shared_ptr<GravityModel_Grid> difference(const std::shared_ptr<GravityModel_Grid>& a,
                                                         const std::shared_ptr<GravityModel_Grid>& b);
    static std::shared_ptr<GravityModel_Grid> difference_normalized(const std::shared_ptr<GravityModel_Grid>& a,
                                                                    const std::shared_ptr<GravityModel_Grid>& b);
    // "XCORR": per node the correlation coefficient of A and B over the
    // window of half-width w (nodes valid in both; at least 4 of them).
    static std::shared_ptr<GravityModel_Grid> correlation_windowed(const std::shared_ptr<GravityModel_Grid>& a,
                                                                   const std::shared_ptr<GravityModel_Grid>& b,
                                                                   int32_t w);
    // "XCORR": per node the least-squares slope of B on A over the window.
    static std::shared_ptr<GravityModel_Grid> slope_windowed(const std::shared_ptr<GravityModel_Grid>& a,
                                                             const std::shared_ptr<GravityModel_Grid>& b, int32_t w);

    static constexpr int32_t kMagic = 2228862;
    static constexpr int32_t kVersion = 1000;

    std::string name;
    std::shared_ptr<Array_Double_2D> values;
    std::shared_ptr<Array_Bool_2D> valid;
    double mean_abs = 0.0;
    double mean = 0.0;
    int64_t count = 0;

private:
    bool m_recordOk = true;
};

// One worker of the forward computation: its list of stations and nine
// result grids, reading the model's volumes and acquisition grid only.
class GravityComputation {
public:
    // Takes the volumes and grids by name from the model (a missing name
    // yields a zero volume or an empty grid) and builds the lookup of offsets
    // within the radius (R in nodes).
    GravityComputation(GravityModel& model, int32_t radius, const std::string& densityName);

    // The nine sums for (station_i, station_j).
    void compute();
    // compute and store for every node of the list.
    void run();

    bool metric = true;
    int32_t station_i = 0;
    int32_t station_j = 0;
    int32_t radius = 10;
    double cell = 100.0;
    std::shared_ptr<Array_Float_3D> density;
    std::shared_ptr<Array_Float_3D> centre;
    std::shared_ptr<Array_Float_3D> height;
    std::shared_ptr<GravityModel_Grid> acquisition;
    std::shared_ptr<Array_Double_2D> Tx, Ty, Tz, Txx, Txy, Txz, Tyy, Tyz, Tzz;
    std::vector<std::pair<int32_t, int32_t>> nodes;
    std::vector<std::pair<int32_t, int32_t>> lookup;
    // Tx, Ty, Tz, Txx, Txy, Txz, Tyy, Tyz, Tzz.
    double sums[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};

    static constexpr double kFoot = 0.30480370641307;
    static constexpr double kG = 6.674e-11;
};

// One profile point: the four surrounding nodes and their bilinear weights.
struct GravityModel_PointEntry {
    int32_t ix[4] = {0, 0, 0, 0};
    int32_t iy[4] = {0, 0, 0, 0};
    double w[4] = {0.0, 0.0, 0.0, 0.0};
    double distance = 0.0;
};

// The prism model of a gravity project: m_numX by m_numY nodes with m_numZ
// layers of vertical prisms below the "Surface" grid, its named grids and
// named volumes (lengths m_numX, m_numY, m_numZ; layer 0 on top). Folder:
// options.data (the option record), grids.data (all grids), Volumes/ (one
// Array_Float_3D record per volume), History.txt; an older volumes.data is
// moved into Volumes/ on opening. No lock.
class GravityModel {
public:
    // Opens the model of that folder. Without options.data, or with a lattice
    // too large to hold (more than Interpolator_Geometry::kMaxCells nodes or
    // 1e9 prisms), nothing is read or written and the model is not valid().
    GravityModel(const std::string& name, const RootPath& path);
    // Creates the model: the option record, "Surface" from the table (scaled),
    // "Density" 2.3 and the prism layering, all saved; "Units" is "Meters"
    // until the caller sets it. A folder or file that cannot be written ends
    // the creation with a model that is not valid().
    GravityModel(const std::string& name, const RootPath& path, double originX, double originY, double size,
                 int32_t numX, int32_t numY, int32_t numBuffer, double modelBottomZ, double bottomTopRatio,
                 int32_t numZ, const std::shared_ptr<Table>& surface, double surfaceScale);

    // False for a refused name, a folder without its option record or a
    // creation that could not store the model.
    bool valid() const { return m_valid; }

    std::shared_ptr<DataStore> options_get() const { return options; }
    // The saves answer false when the file could not be written (reported by
    // the file layer); a model that is not valid writes nothing (true).
    [[nodiscard]] bool options_save();
    bool is_metric() const;

    // ---- grids (in memory; only grids_save writes them) ------------------------
    // The named grid, made empty (m_numX by m_numY) when absent.
    std::shared_ptr<GravityModel_Grid> grid_get(const std::string& name);
    std::vector<std::string> grid_list() const;
    std::shared_ptr<GravityModel_Grid> grid_from_table(const std::string& name, const std::shared_ptr<Table>& table,
                                                       double scale);
    [[nodiscard]] bool grids_save();
    // Replaces the map by the grids of a grids.data image. Counts are checked
    // against the bytes left; at the first grid that cannot be read there is
    // one report and the grids read so far are kept.
    void grids_load(const std::shared_ptr<Buffer>& buffer);
    // Removes every grid whose name holds two or more "_"-separated words
    // (forward results, runs), then saves.
    [[nodiscard]] bool grid_delete_all_suffix();

    // ---- volumes ----------------------------------------------------------------
    // From memory, else from its file, else a new zero volume kept and saved.
    // A file that cannot be read or holds other lengths gives one "bad
    // lengths" report and a zero volume in memory that is never saved over
    // it. A name that cannot be a file name is refused with a report: the
    // zero volume returned is neither kept nor saved.
    std::shared_ptr<Array_Float_3D> volume_get(const std::string& name);
    // Keeps and saves the volume; one of other lengths is refused ("bad
    // lengths", true: nothing written).
    [[nodiscard]] bool volume_set(const std::string& name, const std::shared_ptr<Array_Float_3D>& volume);
    // False also for a volume whose file could not be read: it is not
    // written over.
    [[nodiscard]] bool volume_save(const std::string& name);
    void volumes_load();
    bool volume_exists(const std::string& name);
    std::vector<std::string> volume_list();
    // The folder of the volumes, made when missing.
    RootPath volumes_place();
    // Names nothing (after a report) for a refused name.
    RootPath volume_file(const std::string& name);

    // ---- volume tools ---------------------------------------------------------------
    // Fills the named volume (made by volume_get when new) layer by layer
    // from the source at the prism centres of the nodes where "Tzz" is valid,
    // searching 1.5 x m_size around each; the hits are spread over the whole
    // layer (fill window 12 nodes, unweighted). At the first layer with fewer
    // than 10 hits it stops: that layer and the deeper ones keep their
    // values. A "PrismCenterZ" or mask of other lengths is one report and
    // changes nothing. Not saved.
    void volume_import(const std::shared_ptr<Interpolator3D>& source, const std::string& volumeName);
    // Velocity to density in place: beta x V^alpha, V clamped to 500 .. 25500.
    // Not saved.
    void volume_gardner(const std::string& volumeName, double alpha, double beta);
    // Every prism of the volume as a point at its centre (bin m_size, radius
    // 0.5 x m_size, vertical scale 0.1 x m_size); null for a volume the model
    // does not have, or (with one report) a "PrismCenterZ" of other lengths.
    std::shared_ptr<Interpolator3D> volume_to_interpolator(const std::string& volumeName);
    // A grid "Layer" of that layer of the volume, every node valid; a layer
    // outside 0 .. m_numZ - 1 is one report and a grid without a valid node.
    std::shared_ptr<GravityModel_Grid> layer_grid(const std::string& volumeName, int32_t layer);

    // ---- history, layers, profile ---------------------------------------------
    void history_add(const std::string& line, bool stamp, bool blank);
    std::vector<std::string> history_read();
    [[nodiscard]] bool history_save();
    void layer_summaries_update();
    // count points evenly from (x0, y0) to (x1, y1); one point sits at the
    // start, none for a count below 1.
    void profile_define(double x0, double y0, double x1, double y1, int32_t count);

    // ---- forward computation ----------------------------------------------------
    // The window's entry: computeForward_Integration with the record flag set.
    bool computeForward(const std::string& suffix, double distance, const std::string& densityName,
                        bool* stored = nullptr);
    // Point-mass sums of every prism within the integration radius into Tx,
    // Ty, Tz (mGal) and the six tensor components (Eotvos) at the nodes where
    // "Txx" is valid, on worker threads; stores the nine grids "<T>_<suffix>"
    // (the component alone for an empty suffix) with the "Txx" mask. With
    // record set it also writes history lines, grids.data and History.txt.
    // The density, "PrismCenterZ" and "PrismHeight" volumes must be
    // m_numX x m_numY x m_numZ and "AcquisitionElevation" m_numX x m_numY:
    // otherwise one report, nothing stored, false. `workers` 0 takes the
    // machine's thread count. False also when grids.data or History.txt
    // could not be written: `stored` (when given) is false only then.
    bool computeForward_Integration(const std::string& suffix, double distance, const std::string& densityName,
                                    bool record, unsigned workers = 0, bool* stored = nullptr);
    void finishForward(const std::string& component, const std::string& suffix,
                       const std::shared_ptr<Interpolator_EmptyGrid_Double>& interpolator,
                       const std::shared_ptr<Array_Bool_2D>& mask);
    // R = max(10, int(distance / m_size + 0.5)).
    int32_t forward_radius(double distance) const;
    // The station counts of the workers for that many stations and threads:
    // blocks of stations / workers + 2, the last one the rest (possibly 0).
    static std::vector<int64_t> forward_blocks(int64_t stations, unsigned workers);
    // True when the volumes of that density and the acquisition grid have the
    // lattice's lengths; otherwise one report naming the first that does not.
    bool forward_inputs_match(const std::string& densityName);

    static constexpr int32_t kGridsMagic = 9838320;
    static constexpr int32_t kGridsVersion = 1000;
    static constexpr int32_t kVolumesMagic = 3453454;
    static constexpr int32_t kVolumesVersion = 1000;

    std::string path;
    // The model's folder, made once of `path`.
    RootPath folder;
    std::string name;
    double m_originX = 0.0;
    double m_originY = 0.0;
    double m_size = 100.0;
    int32_t m_numX = 10;
    int32_t m_numY = 10;
    int32_t m_numBuffer = 80;
    std::vector<std::string> layer_z_ranges;
    std::vector<std::string> layer_depth_ranges;
    double m_modelBottomZ = 100.0;
    double m_bottomTopRatio = 100.0;
    int32_t m_numZ = 10;
    std::shared_ptr<DataStore> options;
    std::map<std::string, std::shared_ptr<GravityModel_Grid>> grids;
    std::map<std::string, std::shared_ptr<Array_Float_3D>> volumes;
    std::vector<std::string> history;
    int32_t profile_count = 0;
    std::vector<std::shared_ptr<GravityModel_PointEntry>> profile;

private:
    bool nameAccepted(const std::string& volume);
    std::shared_ptr<Array_Float_3D> zeroVolume() const;
    // The volume file of that name, or null (after one report) when it
    // cannot be read or holds other lengths than the lattice.
    std::shared_ptr<Array_Float_3D> volume_read(const RootPath& file);
    bool lengthsMatch(const std::shared_ptr<Array_Float_3D>& volume) const;

    bool m_valid = true;
    // Volumes standing in for files that could not be read: never saved.
    std::set<std::string> m_unreadable;
};

}  // namespace Tarnwick
