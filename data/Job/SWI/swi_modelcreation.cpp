/*
 * Sorts the traces of a merge into supergathers and saves them as a surface-wave model. `run`
 * reads the options, then `extract` walks the merge's shot or station table row by row, filters
 * each gather by offset and polygon, and passes the remaining traces to `assign`, which files them
 * under a bin or gather key. Traces collect in memory, and `flush` writes them out when too many
 * are held. The files go to a claimed build folder, which has to exist before the first write and
 * takes the model's name only in the last step, after the description and lookup are written.
 */
#include "data/Job/SWI/swi_modelcreation.h"

#include "data/Gather/gather.h"
#include "data/Gather/gather_iterator.h"
#include "data/Job/executeflow.h"
#include "data/Job/joboptions.h"
#include "data/Job/jobrecord.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/ProgramLogic/seismicdatasetbuilder.h"
#include "data/SWI/swi_analysis.h"
#include "data/Shared/buildclaim.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/polygon.h"
#include "data/Shared/rootpath.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <cmath>
#include <iostream>
#include <memory>
#include <sstream>

namespace Tarnwick {

// Built once, on the first call. The numbers after a name are the default and the range. The lower
// bound of 10 on the spacing matters, because `extract` divides by it. With the defaults, bins
// 2000 apart and a radius of 100, just the midpoints close to a bin centre are used.
const JobOptions& SWI_ModelCreation::declaredOptions()
{
    static const JobOptions options{
        // The model made.
        JobOption::name("le_name", true),
        JobOption::number("le_max_off", 3500.0, 0.0, 30000.0),
        JobOption::number("le_cmp_spacing", 2000.0, 10.0, 30000.0),
        JobOption::number("le_cmp_radius", 100.0, 1.0, 30000.0),
        JobOption::flag("chk_2d", false),
        JobOption::flag("chk_polygon", false),
        // Supergathers by CMP bins or by shot (or station) gathers.
        JobOption::choice(Hdr::Method, "Shot", {"Shot", "CMP"}),
        // The window's fold and shot-form fields: the supergathers are made
        // from the offset, spacing and radius above, and none is dropped by
        // its fold.
        JobOption::ignored("le_min_fold"),
        JobOption::ignored("le_bin_size"),
        JobOption::ignored("le_max_shot_offset"),
        JobOption::ignored("le_min_line_fold"),
        JobOption::ignored("le_max_fold"),
    };
    return options;
}

SWI_ModelCreation::SWI_ModelCreation() = default;
SWI_ModelCreation::~SWI_ModelCreation() = default;

void SWI_ModelCreation::run()
{
    setJobName("SWI data extraction");
    m_description = std::make_shared<DataStore>();
    setCurrent("Loop over gathers");
    // The options as the class declares them, and nothing else of the record.
    const JobRecord o = record(declaredOptions());
    if (o.merge().empty() || o.root().empty())
        return result_failed("SWI_ModelCreation::run() needs Merge_Name and VelmoraPath; no model made");
    m_cmp = o.text(Hdr::Method) == "CMP";
    m_2d = o.flag("chk_2d");
    // CMP binning needs the method "CMP" with `chk_2d` off. A CMP job with `chk_2d` on is keyed by
    // gather like a shot job, and its description then records the method as "Shot".
    if (extract(o, m_cmp && !m_2d)) result_success();
}

// `cmp` chooses the key: bin indexes if true, the gather's ID if false. Success is left to the
// caller to report. The commit is the last step that can fail, so an earlier failure leaves a
// model already saved under this name in place.
bool SWI_ModelCreation::extract(const JobRecord& o, bool cmp)
{
    const std::string who = cmp ? "SWI_ModelCreation::run_cmp()" : "SWI_ModelCreation::run_shot()";
    const std::string mergeName = o.merge();
    const std::string root = o.root();
    const std::string name = o.text("le_name");
    m_max_offset = o.number("le_max_off");
    m_bin_spacing = o.number("le_cmp_spacing");
    m_bin_radius = o.number("le_cmp_radius");
    m_polygon_limit = o.flag("chk_polygon");
    info_set(JobInfo::Merge_Name, mergeName);

    if (!path_name_valid(name)) {
        result_failed(who + " the model name \"" + name_printable(name) + "\" is not a plain folder name; no model made");
        return false;
    }
    std::string reason;
    if (!flow_merge_usable(mergeName, root, reason)) {
        result_failed(who + " " + reason + "; no model made");
        return false;
    }
    m_merge = std::make_shared<Program_Merge>(mergeName, VelmoraAppData::data_root(root), false, -9999);
    if (!m_merge->valid()) {
        result_failed(who + " the merge could not be opened; no model made");
        return false;
    }
    if (!flow_merge_parts_usable(*m_merge, Program_Merge::Parts_TablesAndDatasets, reason)) {
        result_failed(who + " " + reason + "; no model made");
        return false;
    }

    if (cmp) std::cout << who << " PolygonLimit " << m_polygon_limit << std::endl;
    if (m_polygon_limit) {
        m_polygon = m_merge->polygon();
        // A missing polygon, or one with fewer than 3 points, encloses no area, so the limit is
        // switched off and the offset alone decides. The messages further down read the same flag,
        // so they mention the polygon only if it was applied.
        m_polygon_limit = m_polygon && m_polygon->pointCount() >= 3;
    }
    if (cmp) std::cout << who << " PolygonLimit " << m_polygon_limit << std::endl;

    // The merge's order decides what a table row stands for, and so which end of a trace locates a
    // supergather outside CMP binning.
    const bool stations = m_merge->m_order == "Station";
    const std::shared_ptr<const Table> table = m_merge->order_table();
    const int32_t idColumn = table ? table->column_index(table->id_column_name(), -1) : -1;
    if (!table || idColumn < 0) {
        result_failed(who + " the merge's " + (stations ? "station" : "shot") +
                      " table has no ID column; no model made");
        return false;
    }
    const std::string plane = table->m_name;

    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // The model is made whole beside the one it replaces, which stays until
    // then; what killed runs left there goes first. Its folders are made
    // when the first supergather is written: a run that keeps no trace
    // makes none.
    std::unique_ptr<BuildClaim> build;
    RootPath building;
    // Sets `m_folder`, `building` and `m_gathers`, which the saves below depend on, so it has to
    // succeed before any of them. Calling it again is cheap: `build` is set as the last step and
    // makes later calls return at once.
    const auto made = [&]() {
        if (build) return true;
        const RootPath swiFolder = m_merge->folder_made("SWI");
        m_folder = m_merge->path_swi(name);
        if (!swiFolder.valid() || !m_folder.valid()) {
            result_failed(who + " no SWI folder for \"" + name_printable(name) + "\"; no model made");
            return false;
        }
        if (!fs.dir_exists(swiFolder) && !fs.dir_create(swiFolder)) {
            result_failed(who + " cannot make the SWI folder " + swiFolder.text() + "; no model made");
            return false;
        }
        BuildClaim::sweep(swiFolder);
        auto claim = std::make_unique<BuildClaim>(swiFolder, name);
        std::string refused;
        if (!claim->claim(refused)) {
            result_failed(who + " " + refused + "; no model made");
            return false;
        }
        building = claim->path();
        m_gathers = building.child("gathers");
        if (!fs.dir_create(m_gathers)) {
            result_failed(who + " cannot make the model folder " + m_gathers.text() + "; no model made");
            return false;
        }
        build = std::move(claim);
        return true;
    };

    m_next_id = 0;
    m_in_memory = 0;
    m_found = 0;
    const int64_t rows = table->row_count();
    auto gather = std::make_shared<Gather>();
    std::vector<std::string> names;
    int64_t gathersRead = 0;
    int64_t tracesRead = 0;
    int64_t tracesKept = 0;
    for (int64_t r = 0; r < rows; ++r) {
        // Checked between gathers, so the count can pass the limit by whatever one gather adds. In
        // CMP binning a trace counts once for each bin that takes it, which can make that more
        // than the gather's own traces.
        if (m_in_memory > m_flush_traces) {
            std::cout << who << " flush..." << std::endl;
            if (!made() || !flush()) return false;
            std::cout << who << " after flush " << " total_in_memory " << m_in_memory << std::endl;
            if (cmp) std::cout << who << " done..." << std::endl;
        }
        if (r % 100 == 0) {
            const double percent = static_cast<double>(r) * 100.0 / static_cast<double>(rows);
            setPercent(percent);
            std::cout << who << " percent " << percent << " total_found " << m_found << " total_in_memory "
                      << m_in_memory << std::endl;
        }
        const int64_t id = table->getInt64(static_cast<uint64_t>(r), idColumn);
        // One Gather object serves all rows, so it is emptied before the next row is read into it.
        gather->clearTraces();
        m_merge->gather(gather, id, plane, true, names, true);
        if (gather->traceCount() > 0) ++gathersRead;
        tracesRead += gather->traceCount();
        std::shared_ptr<Gather> kept = gather->subset(Hdr::Trace, Hdr::Offset, 0.0, m_max_offset, true);
        if (kept && m_polygon_limit) kept = kept->subsetPolygon(m_polygon, true, true, true);
        if (!kept || kept->traceCount() < 1) continue;
        // Counted before binning: in CMP form a trace can be kept here and still fall in no bin.
        tracesKept += kept->traceCount();

        const std::shared_ptr<Trace> first = kept->getTrace(0, false);
        const std::shared_ptr<Array_Float_1D> firstSamples = first->getSamples();
        // The first kept trace gives the interval and sample count for the whole gather. `assign`
        // uses them only when a key is new, so a bin fed by several gathers keeps the values of
        // the first one.
        const float interval = first->m_sampleInterval;
        const int32_t sampleCount = firstSamples ? static_cast<int32_t>(firstSamples->length) : 0;

        Gather_Iterator it(kept);
        while (it.next()) {
            const std::shared_ptr<Array_Float_1D> samples = it.m_trace->getSamples();
            // Fills in the current trace's geometry, so that the three branches below differ only
            // in key, position and whether that position is stored. It reads the iterator by
            // reference and is valid only within this pass of the loop.
            auto add = [&](const Key& key, double x, double y, bool located) {
                assign(key, x, y, located, interval, sampleCount, it.m_offset, it.m_azimuth, it.m_shotEasting,
                       it.m_shotNorthing, it.m_shotElevation, it.m_stationEasting, it.m_stationNorthing,
                       it.m_stationElevation, samples);
            };
            if (cmp) {
                const double mx = it.m_midpointEasting;
                const double my = it.m_midpointNorthing;
                // Index of the bin centre near the midpoint: with a spacing of 2000, a midpoint at
                // 5100 gives 2.55 + 0.5 = 3.05, so bin 3 with its centre at 6000.
                const auto bx = static_cast<int64_t>(mx / m_bin_spacing + 0.5);
                const auto by = static_cast<int64_t>(my / m_bin_spacing + 0.5);
                // Neighbouring bins are tried too, because circles wider than half the spacing
                // overlap. With a spacing of 100 and a radius of 80, a midpoint at x 140 on a row
                // of centres lies 40 from the bin at 100 and 60 from the one at 200, and joins
                // both if the reach is at least 1.
                for (int32_t i = -kBinReach; i <= kBinReach; ++i) {
                    for (int32_t j = -kBinReach; j <= kBinReach; ++j) {
                        const double cx = static_cast<double>(bx + i) * m_bin_spacing;
                        const double cy = static_cast<double>(by + j) * m_bin_spacing;
                        // A distance equal to the radius is outside. With the default spacing and
                        // radius, the midpoint at 5100 is 900 from its centre at 6000 and joins no
                        // bin.
                        if (std::hypot(mx - cx, my - cy) < m_bin_radius) add(Key(bx + i, by + j), cx, cy, false);
                    }
                }
            } else if (stations) {
                // The second key part is fixed at 0, so the whole gather goes to one supergather
                // named by its ID.
                add(Key(id, 0), it.m_stationEasting, it.m_stationNorthing, true);
            } else {
                add(Key(id, 0), it.m_shotEasting, it.m_shotNorthing, true);
            }
        }
    }

    // A model without a trace is no model: nothing is saved.
    if (m_found == 0) {
        // The counts show where the traces were lost: none read, none within the offset and
        // polygon limits, or, in CMP form, none near a bin centre.
        std::ostringstream why;
        why << who << " no trace kept: of the " << tracesRead << " traces read (" << gathersRead << " of " << rows
            << " " << (stations ? "station" : "shot") << " gathers held traces), " << tracesKept
            << " have an offset from 0 to " << m_max_offset << (m_polygon_limit ? " and lie inside the merge polygon" : "");
        if (cmp) why << ", and none of them has its midpoint within " << m_bin_radius << " of a bin centre";
        why << "; no model made";
        result_failed(why.str());
        return false;
    }
    // Needed for runs that stayed under the memory limit and so never flushed: their folders are
    // first made here.
    if (!made()) return false;
    std::cout << "SWI_ModelCreation::run_cmp() final flush..." << std::endl;
    // Unlike `flush`, this writes supergathers of one or two traces as well. Those emptied by a
    // flush are skipped, as their traces are already on disk.
    for (const auto& sg : m_supergathers) {
        // Traces an earlier flush could not write are still held: a
        // supergather that cannot be written now fails the model.
        if (sg->gather && sg->gather->traceCount() == 0) continue;
        if (!save_check(SWI_Shot_Gather::save(m_gathers, sg), m_gathers)) return false;
        sg->gather->clearTraces();
    }
    std::cout << "SWI_ModelCreation::run_cmp() final flush..." << std::endl;

    DataStore& d = *m_description;
    d.value_set(Hdr::DateCreated, date_time_now_text());
    d.value_set_double(Hdr::MaxOffset, m_max_offset);
    d.value_set(Hdr::Units, m_merge->isFeet() ? "Feet" : "Meters");
    d.value_set(Hdr::Merge_Name, mergeName);
    d.value_set(Hdr::VelmoraPath, root);
    d.value_set(Hdr::Method, cmp ? "CMP" : "Shot");
    d.value_set(Hdr::ModelName_SWI, name);
    // Bins carry no position of their own, so a reader needs this spacing with the keys: key 3 at
    // 2000 is the centre 6000.
    d.value_set_double(Hdr::BinSpacing, m_bin_spacing);
    d.value_set_double("BinRadius", m_bin_radius);
    d.value_set(Hdr::MinLineFold, std::to_string(m_line_fold));
    const RootPath descriptionPath = building.child("Description.file");
    if (!save_check(fs.dataStore_save(descriptionPath, m_description), descriptionPath)) return false;

    // Layout of the lookup: a 4-byte count, then one record for each supergather. The size must
    // follow any change to what is put in.
    auto lookup = std::make_shared<Buffer>(4 + m_lookup.size() * SWI_Shot_Gather_Info::kRecordBytes);
    lookup->putInt32(static_cast<int32_t>(m_lookup.size()));
    for (const auto& [key, info] : m_lookup) info->serialize(lookup);
    std::cout << "SWI_ModelCreation::run() serialize" << std::endl;
    const RootPath lookupPath = building.child("shot_seismic_lookup");
    if (!save_check(fs.buffer_save_file(lookupPath, lookup, true), lookupPath)) return false;
    std::string refusal;
    // Has to come after the gathers, description and lookup are written, because it puts the
    // finished folder in place of a model with the same name.
    if (!build->commit(m_folder, BuildClaim::Target::Replaced, refusal)) {
        result_failed(who + " " + refusal + ": " + fs.failure_reason(m_folder) +
                      "; no model made");
        return false;
    }
    // What became of the gathers and traces read, and the supergathers made.
    const auto count = int_to_text_grouped;
    const std::string gathers = stations ? " station gathers" : " shot gathers";
    const std::string tally =
        "SWI_ModelCreation: " + count(rows) + gathers + ", " + count(gathersRead) + " holding traces; " +
        count(tracesRead) + " traces read, " + count(tracesKept) + " kept; left out: " +
        count(tracesRead - tracesKept) + " with an offset beyond " + format_shortest_c(m_max_offset) +
        (m_polygon_limit ? " or outside the merge polygon" : "") + "; " +
        count(static_cast<int64_t>(m_lookup.size())) + (cmp ? " CMP supergathers" : " supergathers") + " made";
    std::cout << tally << std::endl;
    comment_add(tally);
    return true;
}

// Finds the supergather of `key` or makes it, then adds one trace. `m_byKey` and `m_lookup` gain
// their entries together, so a key in one is in the other. The position, interval and sample count
// matter only for a new key.
void SWI_ModelCreation::assign(const Key& key, double x, double y, bool located, float sampleInterval,
                               int32_t samples, double offset, double azimuth, double shotX, double shotY,
                               double shotZ, double stationX, double stationY, double stationZ,
                               const std::shared_ptr<Array_Float_1D>& samplesArray)
{
    auto found = m_byKey.find(key);
    if (found == m_byKey.end()) {
        auto sg = std::make_shared<SWI_Shot_Gather>(key.first, key.second, m_next_id, true);
        // The supergather and its lookup record take the same id from `m_next_id`, which ties the
        // two together. Ids run 0, 1, 2 in the order in which keys first appear.
        sg->gather->m_sampleInterval = sampleInterval;
        sg->gather->m_samplesPerTrace = samples;
        auto info = std::make_shared<SWI_Shot_Gather_Info>(m_next_id);
        info->key_x = key.first;
        info->key_y = key.second;
        // Shots and stations are located at their first trace's end; the
        // model places a bin from its keys and the bin spacing.
        if (located) {
            sg->x = x;
            sg->y = y;
            info->x = x;
            info->y = y;
        }
        m_supergathers.push_back(sg);
        found = m_byKey.emplace(key, sg).first;
        m_lookup.emplace(key, info);
        ++m_next_id;
    }
    found->second->add_trace(shotX, shotY, shotZ, stationX, stationY, stationZ, offset, azimuth, samplesArray);
    SWI_Shot_Gather_Info& info = *m_lookup[key];
    info.min_offset = std::min(info.min_offset, offset);
    info.max_offset = std::max(info.max_offset, offset);
    // `fold` and `m_found` count over the whole run, including traces already written out, while
    // `m_in_memory` is set back by `flush`. So `m_found` is the one that tells whether the model
    // has any trace.
    ++info.fold;
    ++m_in_memory;
    ++m_found;
}

// Writes and empties supergathers with more than 2 traces and keeps smaller ones for later. Of
// three holding 5, 2 and 1 traces, the first is written and `m_in_memory` becomes 3. A supergather
// can be saved again by a later flush, then with just the traces added since. `m_gathers` must be
// set first.
bool SWI_ModelCreation::flush()
{
    int64_t held = 0;
    for (const auto& sg : m_supergathers) {
        const int32_t n = sg->gather ? sg->gather->traceCount() : 0;
        if (n > 2) {
            if (!save_check(SWI_Shot_Gather::save(m_gathers, sg), m_gathers)) return false;
            sg->gather->clearTraces();
        }
        held += sg->gather ? sg->gather->traceCount() : 0;
    }
    m_in_memory = held;
    return true;
}

}  // namespace Tarnwick
