// The model and sort registries of a merge: listing, paths, the model
// caches, velocity sets, legacy stacks and CMP sorts.

#include "data/ProgramLogic/program_merge.h"

#include "data/AANS/aans_model.h"
#include "data/DelayTime/model_dt.h"
#include "data/Seismic/cmpsortmanager.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/location.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Stack/stack_old.h"
#include "data/VNS/tomovns.h"
#include "data/Velocity/velocitymanager.h"

#include <iostream>

namespace Tarnwick {

namespace {

const char* kSource = "data/ProgramLogic/program_merge";

// These words serve twice: as the folder names of the kinds inside the merge and as the `word`
// argument of kind_path and item_path. Changing one makes every model already stored under the old
// folder drop out of the lists.
constexpr const char* kDelayTime = "DelayTime";
constexpr const char* kAANS = "AANS";
constexpr const char* kVNS = "VNS";
constexpr const char* kSWI = "SWI";
constexpr const char* kVelocity = "Velocity";
constexpr const char* kStacks = "Stacks";
constexpr const char* kSortCMP = "SortCMP";

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// Opens a model through its cache: the cached object unless `reload`, else
// a new one that replaces the entry. A model with a damaged part is not
// cached: null, with `refusal` naming its parts.
template <typename Model>
std::shared_ptr<Model> cachedModel(Program_Merge& merge, std::map<std::string, std::shared_ptr<Model>>& cache,
                                   const RootPath& folder, const std::string& name, bool reload,
                                   bool withLocations, const std::string& kind, std::string& refusal)
{
    // An entry holding null counts as no entry. With `reload` a second object is built beside the
    // cached one, and the old one stays in the map until the new one proves whole.
    const auto cached = cache.find(name);
    if (cached != cache.end() && cached->second && !reload) return cached->second;
    auto opened = std::make_shared<Model>(folder, merge.shot_table(), merge.station_table());
    if (!opened->parts_damaged().empty()) {
        // On a reload the older, whole object would still be in the map; without this erase the
        // next call with `reload` false would hand it out although its folder is now damaged.
        cache.erase(name);
        refusal = kind + " model \"" + name_printable(name) + "\": " + opened->parts_damaged_text();
        return nullptr;
    }
    // Done before the model enters the cache, so a model taken from the cache has already been
    // through this step. The delay-time and VNS callers ask for it, the AANS callers do not.
    if (withLocations) merge.locations_to_model(opened);
    // This replaces the map's pointer only. Whoever got the earlier object before a reload keeps
    // it alive and goes on working with it, apart from the new one.
    cache[name] = opened;
    return opened;
}

// Why there is no model to open (empty when there is): the name must give a
// folder. What the folder holds, its description too, is checked by the
// model's own opening, which names a damaged part. `folder` names nothing
// for a refused path.
std::string modelFolderRefusal(const RootPath& folder, const std::string& kind, const std::string& name)
{
    const std::string model = kind + " model \"" + name_printable(name) + "\"";
    // Tested before the folder is looked up, because item_path answers a refused name or a closed
    // merge with an empty RootPath, which has no text worth showing in a message.
    if (!folder.valid()) return "no folder for the " + model + " in the merge";
    if (!fs().dir_exists(folder))
        return fs().file_exists(folder) ? model + ": " + folder.text() + " is not a folder"
                                        : "no " + model + " in the merge";
    return std::string();
}

// Why the model cannot be taken (empty when it is whole), as its opening
// says, without keeping it in the cache (a cached model opened whole).
template <typename Model>
std::string modelDamage(Program_Merge& merge, const std::map<std::string, std::shared_ptr<Model>>& cache,
                        const RootPath& folder, const std::string& name, const std::string& kind)
{
    // A folder that is absent or is a plain file is reported like damage, so the caller gets a
    // single text to show whatever the reason.
    if (std::string refusal = modelFolderRefusal(folder, kind, name); !refusal.empty()) return refusal;
    // Being cached is proof enough, since cachedModel stores a model only when it has no damaged
    // parts. Damage done to the files after that opening is not seen here.
    const auto cached = cache.find(name);
    if (cached != cache.end() && cached->second) return std::string();
    // A local object, gone at the return: checking a long list of models holds one of them in
    // memory at a time and leaves the cache as it was.
    const Model opened(folder, merge.shot_table(), merge.station_table());
    if (opened.parts_damaged().empty()) return std::string();
    return kind + " model \"" + name_printable(name) + "\": " + opened.parts_damaged_text();
}

// A model refused for a damaged part, said for the look-ups that give no
// reason.
template <typename Model>
std::shared_ptr<Model> said(std::shared_ptr<Model> model, const std::string& refusal)
{
    // The model passes through unchanged. A null with an empty refusal prints nothing, so only a
    // model whose opening gave a reason reaches the output.
    if (!model && !refusal.empty()) std::cout << "Program_Merge model not opened: " << refusal << std::endl;
    return model;
}

}  // namespace

// ============================================================================
// Kind folders and item paths
// ============================================================================

RootPath Program_Merge::item_path(const char* word, const std::string& name)
{
    // The mutex is recursive because the methods of the merge call each other while holding it:
    // delayTime_get locks, then path_delayTime comes here and locks again on the same thread.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!valid()) return RootPath();
    // The name becomes one path component below, so it must pass path_name_valid before child()
    // sees it. A refusal gives an empty path, and callers test valid() rather than catch an error.
    if (!path_name_valid(name)) {
        ErrorReporter::instance().report("Bad name", __LINE__, kSource);
        std::cout << "Program_Merge refused " << word << " name \"" << name_printable(name) << "\"" << std::endl;
        return RootPath();
    }
    const RootPath item = kind_path(word).child(name);
    // A model folder linked out of the data root is not the merge's to write.
    return VelmoraAppData::path_within_root(m_root, item, "Model folder");
}

RootPath Program_Merge::kind_path(const char* word)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return file(word);
}

// The unfiltered listing of a kind folder; velocity sets, stacks and CMP sorts use it as it is,
// while the refraction models and SWI go through model_folders. A closed merge or one without a
// usable kind path gives an empty list.
std::vector<std::string> Program_Merge::kind_list(const char* word)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<std::string> names;
    const RootPath kind = kind_path(word);
    if (kind.valid()) fs().dir_list(kind, names);
    return names;
}

std::vector<std::string> Program_Merge::model_folders(const char* word)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<std::string> result;
    const RootPath kind = kind_path(word);
    // Plain folders only: a link in a model's place is none of the merge's
    // models, and a name that cannot be a model name (made by something
    // else) is neither listed nor touched.
    for (const std::string& name : kind_list(word))
        if (path_name_valid(name) && !fs().link_at(kind.child(name))) result.push_back(name);
    return result;
}

std::vector<std::string> Program_Merge::delayTime_list() { return model_folders(kDelayTime); }

std::vector<std::string> Program_Merge::aans_list() { return model_folders(kAANS); }

std::vector<std::string> Program_Merge::vns_list() { return model_folders(kVNS); }

// Walks the delay-time, AANS and VNS models and opens each one that is not cached, with the lock
// held throughout, so the cost grows with the number and size of the models. An empty text means
// none of them was refused.
std::string Program_Merge::models_damage()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::string text;
    // Puts the separator before every line but the first: two damaged models give "first; second",
    // and whole models, whose line is empty, leave no stray separators.
    const auto add = [&text](const std::string& line) {
        if (!line.empty()) text += (text.empty() ? "" : "; ") + line;
    };
    for (const std::string& name : delayTime_list())
        add(modelDamage(*this, m_modelsDelayTime, path_delayTime(name), name, "delay-time"));
    for (const std::string& name : aans_list()) add(modelDamage(*this, m_modelsAANS, path_aans(name), name, "AANS"));
    for (const std::string& name : vns_list()) add(modelDamage(*this, m_modelsVNS, path_vns(name), name, "VNS"));
    return text;
}

int Program_Merge::delayTime_count() { return static_cast<int>(delayTime_list().size()); }

// True says only that the folder is there. The model in it may still have a damaged part, which
// shows when delayTime_get or delayTime_open opens it.
bool Program_Merge::delayTime_exists(const std::string& name)
{
    const RootPath folder = path_delayTime(name);
    return folder.valid() && fs().dir_exists(folder);
}

bool Program_Merge::aans_exists(const std::string& name)
{
    const RootPath folder = path_aans(name);
    return folder.valid() && fs().dir_exists(folder);
}

bool Program_Merge::vns_exists(const std::string& name)
{
    const RootPath folder = path_vns(name);
    return folder.valid() && fs().dir_exists(folder);
}

RootPath Program_Merge::path_delayTime(const std::string& name) { return item_path(kDelayTime, name); }

RootPath Program_Merge::path_aans(const std::string& name) { return item_path(kAANS, name); }

RootPath Program_Merge::path_vns(const std::string& name) { return item_path(kVNS, name); }

// ============================================================================
// Refraction models through the caches
// ============================================================================

std::shared_ptr<Model_DT> Program_Merge::delayTime_get(const std::string& name, bool reload)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Checked here although item_path checks it again: a bad name ends in a quiet null, without
    // the error report that item_path would make.
    if (!path_name_valid(name)) return nullptr;
    const RootPath folder = path_delayTime(name);
    // A model that is simply not there also gives a quiet null; the reason is dropped. Callers
    // that need the reason use delayTime_open.
    if (!modelFolderRefusal(folder, "delay-time", name).empty()) return nullptr;
    std::string refusal;
    // `refusal` appears twice in this call, yet the order in which the arguments are evaluated
    // does not matter: said takes it by reference and reads it in its body, after cachedModel has
    // filled it in.
    return said(cachedModel(*this, m_modelsDelayTime, folder, name, reload, true, "delay-time", refusal), refusal);
}

std::shared_ptr<AANS_Model> Program_Merge::aans_get(const std::string& name, bool reload)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!path_name_valid(name)) return nullptr;
    const RootPath folder = path_aans(name);
    if (!modelFolderRefusal(folder, "AANS", name).empty()) return nullptr;
    std::string refusal;
    return said(cachedModel(*this, m_modelsAANS, folder, name, reload, false, "AANS", refusal), refusal);
}

std::shared_ptr<TomoVNS> Program_Merge::vns_get(const std::string& name, bool reload)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!path_name_valid(name)) return nullptr;
    const RootPath folder = path_vns(name);
    if (!folder.valid()) return nullptr;
    // Unlike the delay-time and AANS look-ups, this one prints the path when the folder is not
    // there, before returning null.
    if (!fs().dir_exists(folder)) {
        std::cout << "Program_Merge::vns_get no path: " << folder.text() << std::endl;
        return nullptr;
    }
    if (!modelFolderRefusal(folder, "VNS", name).empty()) return nullptr;
    std::string refusal;
    return said(cachedModel(*this, m_modelsVNS, folder, name, reload, true, "VNS", refusal), refusal);
}

namespace {

// The opening behind delayTime_open and its kin.
template <typename Model>
std::shared_ptr<Model> modelOpen(Program_Merge& merge, std::map<std::string, std::shared_ptr<Model>>& cache,
                                 const RootPath& folder, const std::string& name, bool reload, bool withLocations,
                                 const std::string& kind, std::string& refusal)
{
    // The assignment also wipes the name refusal that the caller put there beforehand. When the
    // folder is fine, `refusal` is empty going into cachedModel and stays empty unless a part is
    // damaged.
    refusal = modelFolderRefusal(folder, kind, name);
    if (!refusal.empty()) return nullptr;
    return cachedModel(merge, cache, folder, name, reload, withLocations, kind, refusal);
}

std::string nameRefusal(const std::string& kind, const std::string& name)
{
    return "refused " + kind + " model name \"" + name_printable(name) + "\"";
}

}  // namespace

std::shared_ptr<Model_DT> Program_Merge::delayTime_open(const std::string& name, bool reload, std::string& refusal)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The text is set before the check so that the early return below already carries its reason.
    // For a good name modelOpen overwrites it, and a successful opening ends with `refusal` empty.
    refusal = nameRefusal("delay-time", name);
    if (!path_name_valid(name)) return nullptr;
    return modelOpen(*this, m_modelsDelayTime, path_delayTime(name), name, reload, true, "delay-time", refusal);
}

std::shared_ptr<AANS_Model> Program_Merge::aans_open(const std::string& name, bool reload, std::string& refusal)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // As in delayTime_open, this text survives only when the name is refused on the next line.
    refusal = nameRefusal("AANS", name);
    if (!path_name_valid(name)) return nullptr;
    return modelOpen(*this, m_modelsAANS, path_aans(name), name, reload, false, "AANS", refusal);
}

std::shared_ptr<TomoVNS> Program_Merge::vns_open(const std::string& name, bool reload, std::string& refusal)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    refusal = nameRefusal("VNS", name);
    if (!path_name_valid(name)) return nullptr;
    return modelOpen(*this, m_modelsVNS, path_vns(name), name, reload, true, "VNS", refusal);
}

// Looks in the map only and opens nothing, so false says nothing about whether the model exists on
// disk.
bool Program_Merge::delayTime_cached(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_modelsDelayTime.count(name) != 0;
}

bool Program_Merge::vns_cached(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_modelsVNS.count(name) != 0;
}

bool Program_Merge::aans_cached(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_modelsAANS.count(name) != 0;
}

// Deletes the model's folder and forgets the cached object. A refused name returns before either
// is touched.
void Program_Merge::delayTime_remove(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const RootPath folder = path_delayTime(name);
    if (!folder.valid()) return;
    // Without this, delayTime_get could later find the old object in the map if a folder of the
    // same name is made again. Holders of the shared pointer keep their object even though its
    // folder goes.
    m_modelsDelayTime.erase(name);
    // The kind folder is passed as the bound of the removal, so the call names both what to delete
    // and the folder it has to lie in.
    fs().dir_remove_within(kind_path(kDelayTime), folder);
}

// Prefers the tables of a cached model, so the caller sees the state in memory; otherwise it reads
// the one table from the model's subfolder without opening the whole model.
std::shared_ptr<Table> Program_Merge::model_table(const Model_Base* cached, const char* word, const std::string& name,
                                                  const char* folder, const char* tableName)
{
    // The names are compared as text, not as pointers. Whatever is not Hdr::Shot is taken to mean
    // the station table, so a third kind of table would need its own branch here.
    if (cached) return std::string(tableName) == Hdr::Shot ? cached->table_shot() : cached->table_station();
    const RootPath model = item_path(word, name);
    // A refused name yields a new table of the requested name instead of null, so callers can ask
    // for its columns and rows without a test.
    if (!model.valid()) return std::make_shared<Table>(tableName, 0);
    TableFileManager files(model.child(folder), tableName, true);
    return files.table_load();
}

namespace {

// The cached model of the name, looked up under the merge's lock.
template <typename Model>
const Model_Base* cacheEntry(std::recursive_mutex& mutex, const std::map<std::string, std::shared_ptr<Model>>& cache,
                             const std::string& name, std::shared_ptr<Model>& hold)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    const auto it = cache.find(name);
    // The copy in `hold` shares ownership, so the raw pointer returned stays good after the lock
    // is released, even if another thread reloads or removes the model meanwhile.
    hold = it == cache.end() ? nullptr : it->second;
    return hold.get();
}

}  // namespace

std::shared_ptr<Table> Program_Merge::delayTime_shot_table(const std::string& name)
{
    // Has to live in this function, outside the call below: it keeps the model alive until
    // model_table has taken the table from it.
    std::shared_ptr<Model_DT> hold;
    return model_table(cacheEntry(m_mutex, m_modelsDelayTime, name, hold), kDelayTime, name, "ShotTable", Hdr::Shot);
}

std::shared_ptr<Table> Program_Merge::delayTime_station_table(const std::string& name)
{
    std::shared_ptr<Model_DT> hold;
    return model_table(cacheEntry(m_mutex, m_modelsDelayTime, name, hold), kDelayTime, name, "StationTable",
                       Hdr::Station);
}

std::shared_ptr<Table> Program_Merge::aans_shot_table(const std::string& name)
{
    std::shared_ptr<AANS_Model> hold;
    return model_table(cacheEntry(m_mutex, m_modelsAANS, name, hold), kAANS, name, "ShotTable", Hdr::Shot);
}

std::shared_ptr<Table> Program_Merge::aans_station_table(const std::string& name)
{
    std::shared_ptr<AANS_Model> hold;
    return model_table(cacheEntry(m_mutex, m_modelsAANS, name, hold), kAANS, name, "StationTable", Hdr::Station);
}

std::shared_ptr<Table> Program_Merge::vns_shot_table(const std::string& name)
{
    std::shared_ptr<TomoVNS> hold;
    return model_table(cacheEntry(m_mutex, m_modelsVNS, name, hold), kVNS, name, "ShotTable", Hdr::Shot);
}

std::shared_ptr<Table> Program_Merge::vns_station_table(const std::string& name)
{
    std::shared_ptr<TomoVNS> hold;
    return model_table(cacheEntry(m_mutex, m_modelsVNS, name, hold), kVNS, name, "StationTable", Hdr::Station);
}

// ============================================================================
// Inversions, velocity sets, stacks and CMP sorts
// ============================================================================

std::vector<std::string> Program_Merge::swi_list() { return model_folders(kSWI); }

RootPath Program_Merge::path_swi(const std::string& name) { return item_path(kSWI, name); }

// Asking for the path creates the folder, so merely looking up an unknown name makes it appear in
// velocity_list.
RootPath Program_Merge::path_velocity(const std::string& name)
{
    const RootPath folder = item_path(kVelocity, name);
    // A folder that cannot be made shows in the first save of the set.
    if (folder.valid()) static_cast<void>(fs().dir_create(folder));
    return folder;
}

bool Program_Merge::velocity_create(const std::string& name, float time0, float digi, int count)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const RootPath folder = path_velocity(name);
    if (!folder.valid()) return true;
    // The options are set on an object of this call alone and reach the disk through save() below;
    // saved() turns the outcome into the result for this folder.
    VelocityManager set(name, folder);
    set.m_options->value_set_double("Time0", time0);
    set.m_options->value_set_double("Digi", digi);
    set.m_options->value_set_int("Count", count);
    return saved(set.save(), folder);
}

// Builds a new manager at each call, with no cache behind it: two callers asking for the same name
// do not share an object, so changes one has not saved are unknown to the other.
std::shared_ptr<VelocityManager> Program_Merge::velocity_get(const std::string& name)
{
    const RootPath folder = path_velocity(name);
    if (!folder.valid()) return nullptr;
    return std::make_shared<VelocityManager>(name, folder);
}

std::vector<std::string> Program_Merge::velocity_list() { return kind_list(kVelocity); }

// Creates the folder as path_velocity does, so opening a stack under a new name is also how that
// stack comes into being.
RootPath Program_Merge::path_stack(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const RootPath folder = item_path(kStacks, name);
    // A folder that cannot be made shows in the first save of the stack.
    if (folder.valid()) static_cast<void>(fs().dir_create(folder));
    return folder;
}

std::shared_ptr<Stack_Old> Program_Merge::stack_open(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const RootPath folder = path_stack(name);
    if (!folder.valid()) return nullptr;
    // The stack is built on the merge's own shot and station tables. As with velocity sets, each
    // call gives a separate object.
    return std::make_shared<Stack_Old>(folder, shot_table(), station_table());
}

std::vector<std::string> Program_Merge::stacks_list() { return kind_list(kStacks); }

std::vector<std::string> Program_Merge::cmpSort_list() { return kind_list(kSortCMP); }

// Neither creates the folder nor checks that it is there; null means only that the name was
// refused or the merge is not open.
std::shared_ptr<CmpSortManager> Program_Merge::cmpSort_get(const std::string& name)
{
    const RootPath folder = item_path(kSortCMP, name);
    if (!folder.valid()) return nullptr;
    return std::make_shared<CmpSortManager>(folder);
}

}  // namespace Tarnwick
