#pragma once

#include "data/Shared/rootpath.h"
#include "data/Shared/storedkind.h"

#include <QObject>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Tarnwick {

class Bounds;
class DataStore;
class Line;
class Polygon;
class SWI_InitialLayeredModel;
class SWI_Inversion_Results_Collection;
class SWI_PickList;
class SWI_PickList_Interpolation;
class SWI_PickList_Interpolation_Line;
class SWI_Shot_Gather;
class Trace;
class SWI_Shot_Gather_Info;
class SWI_WEQ_Data_Collection;

// The mute zone of one supergather: two straight lines t = offset * 1000 /
// velocity + time (milliseconds) in a time-against-offset display. A line
// counts only when its velocity is above 10.
class SWI_SimpleTaperZone {
public:
    SWI_SimpleTaperZone(int64_t id, double velocity1, double time1, double velocity2, double time2)
        : id(id), velocity1(velocity1), time1(time1), velocity2(velocity2), time2(time2)
    {
    }

    int64_t id = 0;
    double velocity1 = -9999.0;
    double time1 = 0.0;
    double velocity2 = -9999.0;
    double time2 = 0.0;
};

// The result of the last taper_default: the location, the number of zones
// that gave each line, and the two lines.
struct SWI_TaperDefault {
    double x = 0.0;
    double y = 0.0;
    int32_t count1 = 0;
    int32_t count2 = 0;
    double velocity1 = -9999.0;
    double time1 = -100.0;
    double velocity2 = -9999.0;
    double time2 = 200.0;
};

// An open surface-wave model folder: the supergather lookup, the pick lists,
// taper zones, wave-equation data and inversions of the model, the active
// supergather and the guide curves at its location. Opening a model sets the
// process-wide frequency grid (SWI_Settings) from its first supergather.
//
// Windows that share a model are told of changes by message(): the code sent
// is the integer "Message" of m_message (the model itself sends 2, the active
// supergather changed). Signals are emitted on the calling thread.
//
// Threads: m_mutex (recursive) is held by supergather, picks_load, picks_save
// and taper_save; batch jobs call supergather from several threads. Every other
// operation runs on one thread.
class SWI_Model : public QObject {
    Q_OBJECT
public:
    SWI_Model(const std::string& name, const RootPath& folder);
    ~SWI_Model() override;

    bool isFeet() const { return m_units == "Feet"; }
    // The folder held the model's "Description.file" when opened. A model
    // that does not exist is not made by opening it: its description stays
    // in memory and its inversions folder is not created.
    bool exists() const { return m_exists; }
    // What of the stored model was found damaged, one line a part ("Description.file
    // is not a whole record", a supergather the lookup names that cannot be
    // read): at the opening, and since by the reads of supergathers. Empty
    // while whole. Locked.
    std::vector<std::string> damage()
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        return m_opened.damage();
    }
    RootPath path_inversions();

    // Stores the two offsets in the description (unless it could not be
    // read): false when it could not be written.
    // With `store` cleared the values change in memory only (an opening).
    [[nodiscard]] bool prep_offset_requirements(double largestMinimumOffset, double smallestMaximumOffset,
                                                bool store = true);
    // The traces of one supergather, read from its file at every call.
    std::shared_ptr<SWI_Shot_Gather> supergather(int64_t id);

    void select_nearest_supergather(double x, double y, bool pickedOnly);
    // Direction 0 north, 1 south, 2 west, 3 east; 5 asks for the next one to pick.
    void select_neighbour_supergather(int32_t direction, bool unpickedOnly, bool pickedOnly);
    void select_next_supergather(bool notify);
    void select_active_supergather_using_midpoint_location(double x, double y, double radius);

    void interpolations_reset();
    void interpolations_update();
    // excludedId -9999 excludes no supergather.
    void interpolate_picks(const std::shared_ptr<SWI_PickList_Interpolation>& target, double x, double y,
                           int64_t excludedId);
    void line_interpolations_reset();
    void line_interpolation_update(int32_t mode);

    void taper_ensure(int64_t id);
    void taper_default(double x, double y);
    [[nodiscard]] bool taper_save();
    // Drops every taper zone and saves: false when "taper_zone" could not be
    // written.
    [[nodiscard]] bool nuke_all_taper();

    void picklist_ensure(int64_t id);
    // Keeps only the pick lists of offset-valid locations (in location
    // order), with a counts line before and after, and saves "pick_shot"
    // (not over a picks file that could not be read): false when it could
    // not be written.
    [[nodiscard]] bool delete_picks_bad_off();
    int pick_count(int64_t id);
    // Replaces the pick lists by those of the model folder's file; true when
    // it was read whole. A missing file changes nothing. "pick_shot" that
    // cannot be read, or is of another version, sets `m_picks_unread` (the
    // latter dropping the lists); its readable lists are kept when it breaks
    // off. Any other file changes nothing unless it is read whole.
    bool picks_load(const std::string& fileName);
    [[nodiscard]] bool picks_save(const std::string& fileName);

    std::shared_ptr<SWI_Inversion_Results_Collection> inversion_collection(const std::string& name);

    std::shared_ptr<Bounds> supergather_x_bounds();
    std::shared_ptr<Bounds> supergather_y_bounds();
    void supergathers_with_pick_at(double frequency, std::vector<int64_t>& ids);

    // Stores the code under "Message" and emits message().
    void send_message(int32_t code);
    // As send_message; code 3 (picks edited) first rebuilds the initial
    // layered model from the active pick list (emptied without one).
    void notify(int32_t code);

    // An existing "pick_shot" or "taper_zone" that could not be read when the
    // model was opened is kept as "<name>.unread" (".unread.1", ... when that
    // name is taken), so that the next save, which replaces the file whole,
    // does not lose what it holds. The copy is a build of its own
    // (BuildClaim): written whole in a hidden folder of the model and put at
    // the first free name in one rename that never replaces a file, while the
    // file stays at its name until a save replaces it (a copy of the same
    // bytes kept at an earlier opening is not made again). A process killed at
    // any moment leaves the file as it was, with its copy or without (what
    // the claim held goes with the next set-aside). Reports once when
    // anything was set aside or could not be. A flag stays set while its
    // file could not be kept (callers then leave that file alone). False
    // when a copy could not be kept. `setAside` (optional) receives one line
    // per file handled: "<name> -> <new name>", or "<name> not moved".
    bool set_aside_unread_files(std::vector<std::string>* setAside = nullptr);

    std::recursive_mutex m_mutex;
    std::string m_name;
    // The model's folder.
    RootPath m_folder;
    std::string m_units = "Feet";
    std::shared_ptr<DataStore> m_description;
    RootPath m_path_description;
    double m_unit_factor = 3.2808;
    double m_bin_spacing = 330.0;
    double m_bin_radius = 330.0;
    bool m_is_cmp = true;
    std::shared_ptr<SWI_WEQ_Data_Collection> m_weq;
    std::map<int64_t, bool> m_visited;
    std::map<int64_t, std::shared_ptr<SWI_Shot_Gather_Info>> MapShotGatherInfo;
    double m_largest_allowed_minimum_offset = 300.0;
    double m_smallest_allowed_maximum_offset = 800.0;
    std::map<int64_t, bool> MapOffsetOK;
    std::map<int64_t, std::shared_ptr<SWI_PickList>> MapShotPicks;
    std::map<int64_t, std::shared_ptr<SWI_SimpleTaperZone>> m_tapers;
    std::vector<std::shared_ptr<SWI_PickList>> m_picks_list;
    int64_t m_active_id = -9999;
    std::shared_ptr<SWI_Shot_Gather> m_active_gather;
    std::shared_ptr<SWI_PickList> m_active_picklist;
    std::shared_ptr<SWI_SimpleTaperZone> m_active_taper;
    bool m_taper_enabled = false;
    std::shared_ptr<SWI_InitialLayeredModel> m_initial_model;
    std::shared_ptr<Line> m_line;
    // The copy of the active supergather that the surface-wave main window
    // prepares from it; null until the first preparation.
    std::shared_ptr<SWI_Shot_Gather> m_active_gather_copy;
    // The polygon edited in the inversion results display; empty (no
    // vertices) when none.
    std::shared_ptr<Polygon> m_polygon;
    // Set when a picks or taper file existed at opening but was not read.
    bool m_picks_unread = false;
    bool m_tapers_unread = false;
    SWI_TaperDefault m_taper_default;
    std::map<int32_t, std::shared_ptr<SWI_PickList_Interpolation>> m_interp_neighbours;
    std::map<int32_t, std::shared_ptr<SWI_PickList_Interpolation>> m_interp_all;
    std::map<int32_t, std::shared_ptr<SWI_PickList_Interpolation_Line>> m_interp_line;
    double m_x_min = 1e20;
    double m_x_max = -1e20;
    double m_y_min = 1e20;
    double m_y_max = -1e20;
    std::map<std::string, std::shared_ptr<SWI_Inversion_Results_Collection>> m_inversions;
    int32_t m_pick_mode = 0;
    std::shared_ptr<DataStore> m_message;

    // The process-wide frequency grid (SWI_Settings) of a trace's spectrum:
    // step 1000 / (transform length x sample interval) up to the Nyquist
    // frequency. False, and the grid kept, for a trace without samples or
    // sample interval.
    static bool set_frequency_grid_from(const std::shared_ptr<Trace>& trace);

Q_SIGNALS:
    void message();

private:
    // The id of the first record read (the probe supergather), -9999 without one.
    int64_t read_lookup();
    void read_tapers();
    void set_frequency_grid(int64_t probeId);
    void activate(int64_t id, bool notify);
    bool qualifies(int64_t id) const;

    // "BAD ID" for a pick list without a lookup entry, once per model.
    bool m_reported_bad_id = false;
    // False when a description that exists could not be read: it is then not
    // rewritten with defaults.
    bool m_description_writable = true;
    bool m_exists = true;
    // The model as its opening found it (`damage`).
    OpenedKind m_opened;
};

}  // namespace Tarnwick
