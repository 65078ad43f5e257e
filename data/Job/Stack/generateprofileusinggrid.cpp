/*
 * Creates profiles in a collection of a merge and fills them with its gathers. The profile lines
 * come from a processing grid file, from the nodes of the model grid or from polylines passed in
 * by the caller, and profiles_generate does the work for each of these forms. It creates the
 * folders and bins first, then builds the bin maps, then offers each gather of the merge's order
 * table to every profile and saves at the end. A folder or file that cannot be written ends the
 * job without a success result.
 */
#include "data/Job/Stack/generateprofileusinggrid.h"

#include "data/Gather/gather.h"
#include "data/Gather/tools_gather.h"
#include "data/Job/Stack/generateprofileusinglines.h"
#include "data/Job/executeflow.h"
#include "data/Job/joboptions.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/iterator_geometrytable.h"
#include "data/Shared/profile.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick {

namespace {

constexpr const char* kSource = "data/Job/Stack/generateprofileusinggrid";
// A trace needs this many samples for the cubic resampling.
constexpr int32_t kMinTraceSamples = 4;
// Lower limit for the samples of a profile, used when the time range gives fewer or is empty or
// reversed.
constexpr int32_t kMinProfileSamples = 50;
// Each polyline point takes 16 bytes of the "Profiles" buffer.
constexpr uint64_t kPointBytes = 16;

// The first n = 1001, 1002, ... without a folder "Profile_<n>".
int32_t firstFreeNumber(const RootPath& folder)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    // With Profile_1001 and Profile_1002 present the result is 1003; a collection folder that does
    // not exist yet gives 1001.
    int32_t n = 1001;
    while (fs.dir_exists(folder.child("Profile_" + std::to_string(n)))) ++n;
    return n;
}

// The polylines of the "Profiles" buffer. A count that the bytes left cannot
// hold stops the reading there (one report); the polylines read before it
// are kept.
std::vector<std::vector<std::pair<double, double>>> polylinesOf(Buffer& b)
{
    // The buffer holds a 32-bit polyline count, then for each polyline a 32-bit point count
    // followed by x and y as doubles.
    std::vector<std::vector<std::pair<double, double>>> lines;
    // Reads from the start wherever an earlier reader left the position.
    b.m_position = 0;
    // Too short even for the count: an empty list, without a report.
    if (b.remaining() < 4) return lines;
    const int32_t count = b.getInt32();
    for (int32_t k = 0; k < count; ++k) {
        if (b.remaining() < 4) {
            VELMORA_REPORT("Profiles: " + std::to_string(count) + " polylines announced, " +
                           std::to_string(lines.size()) + " held");
            break;
        }
        const int32_t points = b.getInt32();
        // Comparing with the bytes left divided by 16 avoids a product that could overflow. With
        // 40 bytes left 2 points fit and 3 are refused. Once this test is passed, the reads below
        // cannot run past the end.
        if (points < 0 || static_cast<uint64_t>(points) > b.remaining() / kPointBytes) {
            VELMORA_REPORT("Profiles: polyline " + std::to_string(k) + " announces " + std::to_string(points) +
                           " points that the record does not hold; " + std::to_string(lines.size()) +
                           " polylines kept");
            break;
        }
        std::vector<std::pair<double, double>> line;
        for (int32_t p = 0; p < points; ++p) {
            const double x = b.getDouble();
            const double y = b.getDouble();
            line.emplace_back(x, y);
        }
        // A polyline announced with 0 points passes the test and is kept as an empty line.
        lines.push_back(std::move(line));
    }
    // A negative count skips the loop above, so the list returned with this report is empty.
    if (count < 0) VELMORA_REPORT("Profiles: bad polyline count " + std::to_string(count));
    return lines;
}

// Drops the traces of fewer than kMinTraceSamples samples; the count dropped.
int64_t dropShortTraces(const std::shared_ptr<Gather>& g)
{
    // Taken before anything is removed, so that the return value can be formed as the difference.
    const int32_t n = g->traceCount();
    bool any = false;
    // This first pass only looks and stops at the first short trace. A gather without one returns
    // unchanged and gets no extra header. Missing samples count as short.
    for (int32_t i = 0; i < n && !any; ++i) {
        auto s = g->getTrace(i, false)->getSamples();
        any = !s || s->length < static_cast<uint64_t>(kMinTraceSamples);
    }
    if (!any) return 0;
    const int32_t slot = g->headerIndexAdd("Trace", "ProfileSampleCount", ColumnType::Int32);
    for (int32_t i = 0; i < n; ++i) {
        Trace& t = *g->getTrace(i, false);
        auto s = t.getSamples();
        // The length is stored as a trace header because keepHeaderRange selects by header value.
        // Lengths 2001, 3 and missing become 2001, 3 and 0; one trace is kept and 2 is returned.
        t.setHeaderInt(slot, s ? static_cast<int32_t>(s->length) : 0);
    }
    g->keepHeaderRange("Trace", "ProfileSampleCount", kMinTraceSamples, 2147483647.0);
    return n - g->traceCount();
}

}  // namespace

const JobOptions& GenerateProfileUsingGrid::declaredOptions()
{
    // Built on the first call and then reused. The lower limits matter to profiles_generate: it
    // divides by "leDigi" and uses the inline and crossline gaps as loop steps and divisors, so
    // none of them may be 0.
    static const JobOptions options{
        // The collection the profiles are made in, and the processing grid
        // whose lines they follow (none: the model grid's nodes).
        JobOption::name("ProfileCollectionName", true),
        JobOption::path("GridFileName", false),
        JobOption::number("leTime0", 0.0, 0.0, 2000.0),
        JobOption::number("leMaxTime", 4000.0, 0.0, 20000.0),
        JobOption::number("leDigi", 4.0, 1.0, 8.0),
        JobOption::number("m_le_bin_radius", 100.0, 10.0, 1000.0),
        JobOption::count("leInlineGap", 20, 1, 30000),
        JobOption::count("leCrosslineGap", 20, 1, 30000),
        JobOption::count("leSpacingX", 5000, 200, 30000),
        JobOption::count("leSpacingY", 5000, 200, 30000),
    };
    return options;
}

void GenerateProfileUsingGrid::run()
{
    const JobRecord o = record(declaredOptions());
    const std::string gridFile = o.text("GridFileName");
    // Three cases follow: a grid file that exists goes to run_gridfile, a named but missing one
    // fails, and an empty name falls through to the node grid.
    if (!gridFile.empty() && VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(gridFile)))
        return run_gridfile();
    // A grid file that is named but missing is no request for the node grid.
    if (!gridFile.empty())
        return result_failed("GenerateProfileUsingGrid::run() the grid file \"" + name_printable(gridFile) +
                             "\" does not exist");
    // No polylines are passed, as only the Lines form reads them.
    profiles_generate(*this, o, ProfileForm::NodeSpacing);
}

// Reports its outcome through the job and returns nothing. The record must have been read with
// options that fit the form: Lines uses "m_leTime0", "m_leMaxTime", "m_leDigi" and
// "m_le_bin_spacing", the other two the names declared above.
void profiles_generate(Job_Base& job, const JobRecord& o, ProfileForm form, const std::shared_ptr<Buffer>& lines)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string who =
        form == ProfileForm::Lines ? "GenerateProfileUsingLines::run()" : "GenerateProfileUsingGrid::run()";
    const std::string prefix = who + " ";

    // Stays null except in the GridFile form, and only that form's branches use it. It is read
    // before the merge is opened, so a bad grid file ends the job early.
    std::shared_ptr<Grid3D> grid3d;
    if (form == ProfileForm::GridFile) {
        const std::string gridFile = o.text("GridFileName");
        grid3d = std::make_shared<Grid3D>();
        if (!grid3d->import_ascii(VelmoraAppData::root_path_of(gridFile), true) || !grid3d->m_valid)
            return job.result_failed(who + " " + gridFile + " is not a valid processing grid");
    }

    const std::string mergeName = o.merge();
    const std::string root = o.root();
    const std::string collection = o.text("ProfileCollectionName");
    std::string reason;
    if (!flow_merge_usable(mergeName, root, reason)) return job.result_failed(who + " " + reason);
    job.setJobName("Generate profiles");
    job.info_set("JobName", "Generate profiles");
    job.info_set("ProfileCollectionName", collection);
    job.info_set(JobInfo::Merge_Name, mergeName);
    job.setCurrent("Scanning input");
    if (!path_name_valid(collection))
        return job.result_failed(who + " refused profile collection name \"" + collection + "\"");
    auto merge = std::make_shared<Program_Merge>(mergeName, VelmoraAppData::data_root(root), false, -9999);
    if (!merge->valid()) return job.result_failed(who + " the merge could not be opened");
    if (!flow_merge_parts_usable(*merge, Program_Merge::Parts_TablesAndDatasets, reason))
        return job.result_failed(who + " " + reason);
    // Named, not made: the first profile makes the folders it needs.
    const RootPath mergeFolder = VelmoraAppData::merge_path_existing(merge->dataRoot(), mergeName);
    if (!mergeFolder.valid()) return job.result_failed(who + " the merge could not be opened");
    const RootPath collectionFolder = mergeFolder.child("ProfileCollections", collection);
    const std::shared_ptr<ModelGrid> grid = merge->model_grid();

    float time0 = 0.0f, maxTime = 0.0f, digi = 0.0f;
    if (form == ProfileForm::Lines) {
        time0 = static_cast<float>(o.number("m_leTime0"));
        maxTime = static_cast<float>(o.number("m_leMaxTime"));
        digi = static_cast<float>(o.number("m_leDigi"));
    } else {
        time0 = static_cast<float>(o.number("leTime0"));
        maxTime = static_cast<float>(o.number("leMaxTime"));
        digi = static_cast<float>(o.number("leDigi"));
    }
    // The defaults give (4000 - 0) / 4 = 1000 samples. A range of 100 gives 25 and is raised to
    // 50; a maximum time below the start gives a negative span, which is taken as 0 and also
    // raised to 50.
    const float span = (maxTime - time0) / digi;
    const int32_t samples = std::max(kMinProfileSamples, span > 0.0f ? static_cast<int32_t>(span) : 0);
    const float binRadius = static_cast<float>(o.number("m_le_bin_radius"));
    // Grid file profiles are named after their line number, so no free number is searched for
    // them.
    int32_t number = form == ProfileForm::GridFile ? 0 : firstFreeNumber(collectionFolder);

    // The first folder or file of a profile that cannot be written ends the
    // job (`save_failed`): no profile is made after it.
    std::vector<std::shared_ptr<Profile>> profiles;
    // Returns null once any save has failed, so the loops below may run on but make nothing more.
    // The profile enters the list before its bins are prepared; the saveFailed test after the
    // loops keeps a profile with unsaved bins from being filled.
    const auto make = [&](const std::string& name) -> std::shared_ptr<Profile> {
        if (job.saveFailed()) return nullptr;
        const RootPath folder = collectionFolder.child(name);
        if (!job.save_check(fs.dir_create(folder), folder)) return nullptr;
        auto profile = std::make_shared<Profile>(name, folder, samples, digi, time0);
        profiles.push_back(profile);
        return profile;
    };
    const auto prepared = [&](const std::shared_ptr<Profile>& p, bool saved) { job.save_check(saved, p->m_path); };
    const auto numbered = [&]() { return "Profile_" + std::to_string(number++); };

    if (form == ProfileForm::GridFile) {
        const int32_t inlineGap = o.count("leInlineGap");
        const int32_t crosslineGap = o.count("leCrosslineGap");
        // The start is rounded down to a multiple of the gap, so that names fall on round numbers:
        // a grid that begins at inline 1013 with gap 20 starts with Inline_1000, then Inline_1020.
        for (int32_t n = grid3d->minInline() - grid3d->minInline() % inlineGap; n < grid3d->maxInline();
             n += inlineGap)
            if (auto p = make("Inline_" + std::to_string(n))) prepared(p, p->prepareBins_FixedInline(grid3d, n));
        for (int32_t n = grid3d->minCrossline() - grid3d->minCrossline() % crosslineGap;
             n < grid3d->maxCrossline(); n += crosslineGap)
            if (auto p = make("Crossline_" + std::to_string(n))) prepared(p, p->prepareBins_FixedCrossline(grid3d, n));
    } else if (form == ProfileForm::NodeSpacing) {
        const int32_t spacingX = o.count("leSpacingX");
        const int32_t spacingY = o.count("leSpacingY");
        const double node = grid->nodeSpacingH();
        // A spacing below half a node would not advance: one node then.
        const int32_t stepX = std::max(1, static_cast<int32_t>(spacingX / node + 0.5));
        const int32_t stepY = std::max(1, static_cast<int32_t>(spacingY / node + 0.5));
        // Starts half a step in, away from the grid's edge. With a step of 25 and 100 nodes the
        // profiles lie at nodes 12, 37, 62 and 87.
        for (int32_t ix = stepX / 2; ix < grid->nodeCountX(); ix += stepX)
            if (auto p = make(numbered())) prepared(p, p->prepareBins_FixedX(grid, ix));
        // The numbering runs on from the loop above: after four profiles from 1001 to 1004 the
        // first one here is 1005.
        for (int32_t iy = stepY / 2; iy < grid->nodeCountY(); iy += stepY)
            if (auto p = make(numbered())) prepared(p, p->prepareBins_FixedY(grid, iy));
    } else {
        const double spacing = o.number("m_le_bin_spacing");
        // Without a buffer no profile is made, and the job ends below as having nothing to do.
        if (lines)
            for (const auto& line : polylinesOf(*lines))
                if (auto p = make(numbered())) prepared(p, p->prepareBins_Lines(line, grid, spacing));
    }
    // Has to precede the test for an empty list: when the very first folder cannot be created the
    // list is empty too, and the failure would be reported as nothing to do.
    if (job.saveFailed()) return;
    if (profiles.empty())
        return job.result_nothing_to_do(who + (form == ProfileForm::Lines
                                                   ? " the record holds no profile lines"
                                                   : " the merge's model grid holds no node for a profile"));
    // Comes after all bins are prepared and before the first gather is added.
    for (const auto& p : profiles) p->binMap_build();

    const std::shared_ptr<const Table> table = merge->order_table();
    auto iterator = Iterator_GeometryTable::create(table, grid);
    const int32_t progressEvery = form == ProfileForm::Lines ? 10 : 50;
    const double rows = static_cast<double>(table ? table->row_count() : 0);
    // One gather object serves all rows, which is why the loop clears its traces before it loads
    // the next.
    auto gather = std::make_shared<Gather>();
    auto range = std::make_shared<Bounds>();
    std::vector<std::string> extraHeaders;
    int64_t shortTraces = 0;
    // Without an iterator the loop is skipped and the profiles are saved as prepared.
    while (iterator && iterator->next()) {
        gather->clearTraces();
        merge->gather(gather, iterator->m_id, merge->m_order, true, extraHeaders, true);
        gather->sampleBounds(range);
        Tools_Gather::computeOffsetAndAzimuth_all(gather, false);
        // Short traces must be gone before any profile resamples the gather. The bounds above were
        // taken while they were still in it.
        shortTraces += dropShortTraces(gather);
        for (const auto& p : profiles) {
            if (form == ProfileForm::GridFile)
                p->addGather_Grid3D(gather, grid3d);
            else if (form == ProfileForm::NodeSpacing)
                p->addGather_ModelGrid(gather, grid);
            else
                p->addGather_Radius(gather, binRadius);
        }
        if (iterator->Row % progressEvery == 0) {
            // The added 1 keeps the divisor above 0 when there is no table: row 50 of 199 shows 25
            // percent.
            job.setPercent(iterator->Row * 100.0 / (rows + 1.0));
            std::cout << prefix << "iter->Row " << iterator->Row << std::endl;
        }
    }
    if (shortTraces > 0)
        VELMORA_REPORT(who + ": " + std::to_string(shortTraces) + " traces of fewer than " +
                       std::to_string(kMinTraceSamples) + " samples were left out of the profiles");
    std::cout << prefix << range->min << "  " << range->max << std::endl;

    for (const auto& p : profiles) {
        // The options are written only after the profile itself was saved. The first failure
        // returns here, so later profiles stay unsaved and no success is set.
        if (!job.save_check(p->save() && p->options_save(), p->m_path)) return;
        p->print_datarange();
    }
    job.result_success();
}

}  // namespace Tarnwick
