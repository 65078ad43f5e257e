/*
 * Runs a processing stream over the shot or station gathers of a Cardovane project, with the picks
 * going back into that project. run() checks the names and the home folder, opens the project,
 * puts it into m_shared and builds the stream on that; each step uses the one before. A loop on
 * the calling thread then reads, groups and processes one gather at a time. Picks are flushed at
 * intervals and after the loop, and the stream's step counts decide the result.
 */
#include "data/Job/executeflow_cardovane.h"

#include "data/Gather/gather.h"
#include "data/Gather/stream.h"
#include "data/Job/executeflow.h"
#include "data/Job/joboptions.h"
#include "data/ProgramLogic/cardovane_lookup.h"
#include "data/ProgramLogic/cardovane_project.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <iostream>
#include <vector>

namespace Tarnwick {

namespace {
constexpr const char* kProject = "project";
constexpr const char* kVersion = "version";
constexpr const char* kHome = "brellinhome";
constexpr const char* kDecimation = "leDec";
constexpr int64_t kReportSteps = 100;
}  // namespace

const JobOptions& ExecuteFlow_Cardovane::declaredOptions()
{
    static const JobOptions options{
        // The record's binary parts, read whole.
        JobOption::part(Hdr::Stream),
        JobOption::count(kDecimation, 1, 1, 100),
        // Off, by a header value, by a trace count.
        JobOption::choice(Hdr::GatherGrouping_Method, "0", {"0", "1", "2"}),
        // The header whose values group a gather's traces.
        JobOption::name(Hdr::GatherGrouping_Table, false).when(Hdr::GatherGrouping_Method),
        JobOption::name(Hdr::GatherGrouping_Column, false).when(Hdr::GatherGrouping_Method),
        // The project, its version, and the Cardovane home folder it lies in.
        JobOption::name(kProject, true),
        JobOption::name(kVersion, true),
        JobOption::path(kHome, true).existing(),
        // The grouping panel's trace count: no grouping of this job counts
        // traces, a gather is processed whole.
        JobOption::ignored(Hdr::GatherGrouping_Count),
    };
    return options;
}

ExecuteFlow_Cardovane::ExecuteFlow_Cardovane()
{
    std::cout << "ExecuteFlow_Cardovane::ExecuteFlow_Cardovane" << std::endl;
}

ExecuteFlow_Cardovane::~ExecuteFlow_Cardovane() = default;

std::shared_ptr<StreamItemSequence> ExecuteFlow_Cardovane::stream_make(const std::shared_ptr<StreamSharedData>& shared,
                                                                       const std::shared_ptr<Buffer>& record)
{
    return flow_stream_build(shared, record);
}

void ExecuteFlow_Cardovane::run()
{
    const JobRecord o = record(declaredOptions());
    setJobName("Cardovane");
    setJobName("Cardovane flow");
    setCurrent("Loop over gathers");

    const std::string project = o.text(kProject);
    const std::string version = o.text(kVersion);
    const std::string home = o.text(kHome);
    // Both names are checked before Cardovane_Project receives them, since they say what it opens
    // under the home folder.
    for (const std::string* name : {&project, &version})
        if (!path_name_valid(*name))
            return result_failed("ExecuteFlow_Cardovane::run() refused project or version name \"" + *name + "\"");
    const RootPath homeFolder = VelmoraAppData::root_path_of(home);
    if (!VelmoraFileSystem::instance().dir_exists(homeFolder))
        return result_failed("ExecuteFlow_Cardovane::run() the Cardovane home folder \"" + home +
                             "\" does not exist");
    m_project = std::make_shared<Cardovane_Project>(homeFolder, project, version, false, false, true);
    if (!m_project->valid())
        return result_failed("ExecuteFlow_Cardovane::run() the project " + project + " (" + version +
                             ") did not open as valid; nothing processed");
    // The job has no merge, so the project's name fills the merge name field of its information.
    info_set(JobInfo::Merge_Name, project);

    m_shared = std::make_shared<StreamSharedData>();
    // The project has to be in place before the stream is built, because stream_make() is given
    // only m_shared and the record.
    m_shared->m_project = m_project;
    // The stream's steps, each with a declaration of its own.
    m_stream = stream_make(m_shared, record(declaredOptions()).part(Hdr::Stream));
    std::string reason;
    if (!m_stream || !flow_stream_usable(*m_stream, reason))
        return result_failed("ExecuteFlow_Cardovane::run() " + reason);

    // One flag picks the table, the id column and the gather call, and the three must agree: a
    // station id means nothing to gather_shot(). A project without a station lookup is walked by
    // shot.
    const bool byStation = m_project->StationLookup && m_project->StationLookup->sequential();
    const std::shared_ptr<Table> table = byStation ? m_project->m_stationTable : m_project->m_shotTable;
    if (!table) return result_failed("ExecuteFlow_Cardovane::run() the project has no gather table");
    const int32_t idColumn = table->column_add(byStation ? Hdr::StationID : Hdr::ShotID, ColumnType::Int64);

    const int32_t method = o.count(Hdr::GatherGrouping_Method);
    const std::string groupTable = o.text(Hdr::GatherGrouping_Table);
    const std::string groupColumn = o.text(Hdr::GatherGrouping_Column);
    // The declared range starts at 1, which the division and the loop below rely on; a step of 0
    // would never leave row 0.
    const int64_t step = o.count(kDecimation);
    const int64_t rows = table->row_count();
    const int64_t steps = rows / step;
    int64_t k = 0;
    // row counts table rows and k visited gathers. With 1050 rows and a step of 10, row runs 0,
    // 10, up to 1040, k runs from 0 to 104, and steps is 105.
    for (int64_t row = 0; row < rows; row += step, ++k) {
        const int64_t id = table->getInt64(static_cast<uint64_t>(row), idColumn);
        const std::shared_ptr<Gather> gather =
            byStation ? m_project->gather_station(id, true) : m_project->gather_shot(id, true);
        if (gather && gather->traceCount() > 0)
            for (const std::shared_ptr<Gather>& g : flow_gather_groups(gather, method, groupTable, groupColumn))
                m_stream->process(g);
        // The first test keeps out k = 0, where row is 0; k = 100 lies at row 100 or later. In a
        // table of 1050 rows walked by tens, k = 100 reports about 95.2 percent.
        if (row > 10 && k % kReportSteps == 0) {
            const double percent = steps > 0 ? static_cast<double>(k) * 100.0 / static_cast<double>(steps) : 0.0;
            setPercent(percent);
            m_stream->flushPicksToProject();
            std::cout << "ExecuteFlow_Cardovane::run() " << " n " << row << " index_list.size() " << rows
                      << " percent " << percent << std::endl;
        }
    }
    // Brings in the picks made since the last report, which are all of them when 100 or fewer
    // gathers were visited.
    m_stream->flushPicksToProject();
    flow_result_from_counts(*this, m_stream->stepCounts(), "ExecuteFlow_Cardovane::run() ");
}

}  // namespace Tarnwick
