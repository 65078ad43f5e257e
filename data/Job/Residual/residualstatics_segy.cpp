/*
 * Prepares and runs a residual statics job, either alone or as part of a joint inversion with VNS.
 * setup() reads the options, converts the SEG-Y gathers bin by bin into one scratch file and
 * creates workers with their own arrays and stacks. run() then alternates between stacking,
 * picking and decomposing the picks into shot, station and bin terms, and finally writes tables,
 * histories and stacks. The workers share the gather file, whose reads are serialised by a lock,
 * and the notices; results held in the main object's arrays must be copied to them explicitly.
 */
#include "data/Job/Residual/residualstatics_segy.h"

#include "data/Gather/gather.h"
#include "data/Job/executeflow.h"
#include "data/Job/joboptions.h"
#include "data/Seismic/partial3d.h"
#include "data/Seismic/segycmpmanager.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/arrayinterpolator1d.h"
#include "data/Shared/buffer.h"
#include "data/Shared/crosscorrelation.h"
#include "data/Shared/datastore.h"
#include "data/Shared/disktable.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/VNS/tomovns.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {

const char* kSource = "data/Job/Residual/residualstatics_segy";
const std::string kRule(67, '=');

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

std::string num(double v) { return format_c("%f", v); }

}  // namespace

// ============================================================================
// CmpManager_Binary
// ============================================================================

CmpManager_Binary::CmpManager_Binary()
    : WriteBuffer(std::make_shared<Buffer>(kInitialBuffer)), GatherBuffer(std::make_shared<Buffer>(kInitialBuffer))
{
    // A missing scratch folder is recorded as a failed write, so writeQueued() does not attempt
    // the file and setup() can refuse the run once the gathers have been converted.
    Folder = VelmoraAppData::instance().scratch_path_create();
    if (!Folder.valid() || !fs().dir_exists(Folder)) {
        VELMORA_REPORT("no scratch folder for the prepared gathers");
        m_writeFailed = true;
    }
    GathersFile = Folder.child("gathers");
}

CmpManager_Binary::~CmpManager_Binary() = default;

// Serialises the gather into GatherBuffer, notes where its bytes will lie in the file and queues
// them. A null gather is ignored. Storing a bin again redirects its entries to the new bytes,
// while the old ones stay in the file unused.
void CmpManager_Binary::store(int64_t binX, int64_t binY, const std::shared_ptr<Gather>& gather)
{
    if (!gather) return;
    // The buffer is reused, and its position after toBuffer() is taken as the size of the gather,
    // so it has to start at zero.
    GatherBuffer->m_position = 0;
    gather->toBuffer(GatherBuffer);
    const int64_t size = static_cast<int64_t>(GatherBuffer->m_position);
    const Bin bin{binX, binY};
    // The offset counts bytes that are still queued as well as those on disk. In an empty store,
    // gathers of 1000 and 600 bytes get the offsets 0 and 1000 even if neither has been written
    // yet.
    Offsets[bin] = TotalBytes;
    TraceCounts[bin] = gather->traceCount();
    Sizes[bin] = size;
    TotalBytes += size;
    WriteBuffer->putBytes(GatherBuffer->data(), static_cast<uint64_t>(size));
    if (static_cast<int64_t>(WriteBuffer->m_position) > FlushThreshold) writeQueued();
}

// Appends the queue to the file in the order of store(), which is what makes the recorded offsets
// hold. After one failure no more is appended, because later bytes would land at other offsets
// than those noted.
void CmpManager_Binary::writeQueued()
{
    const uint64_t count = WriteBuffer->m_position;
    if (count == 0) return;
    if (!m_writeFailed && !fs().buffer_append(GathersFile, WriteBuffer, count)) {
        VELMORA_REPORT("cannot write the prepared gathers to " + GathersFile.text());
        m_writeFailed = true;
    }
    // The queue is emptied after a failure too, so it does not keep growing.
    WriteBuffer->m_position = 0;
}

// Has to run after the last store() and before the first read(), since read() looks in the file
// and not in the queue.
void CmpManager_Binary::flush() { writeQueued(); }

// Fills the caller's buffer with the bytes of one bin and returns their number, or 0 for a bin
// that was not stored, a null buffer or a failed read. The lock is held during the file access, so
// workers read one after the other.
int64_t CmpManager_Binary::read(int64_t binX, int64_t binY, const std::shared_ptr<Buffer>& buffer)
{
    const auto asked = std::chrono::steady_clock::now();
    std::lock_guard<std::recursive_mutex> lock(ReadLock);
    // The waiting time is added once the lock is held, so the counter itself is protected by it.
    m_lockWaitNs += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - asked).count();
    const Bin bin{binX, binY};
    const auto size = Sizes.find(bin);
    if (size == Sizes.end() || !buffer) return 0;
    buffer->ensureSize(static_cast<uint64_t>(size->second));
    buffer->m_position = 0;
    // Sizes and Offsets are filled together in store(), so a bin found in the one has its entry in
    // the other.
    if (!fs().buffer_read_fill_buffer(GathersFile, static_cast<uint64_t>(Offsets[bin]),
                                      static_cast<uint64_t>(size->second), buffer))
        return 0;
    // Rewinds the buffer so that the gather is decoded from its first byte.
    buffer->m_position = 0;
    m_bytesRead += size->second;
    return size->second;
}

// Deletes the scratch folder, with the scratch root passed as the boundary of the removal. A
// second call finds no folder and returns.
void CmpManager_Binary::remove()
{
    if (!Folder.valid() || !fs().dir_exists(Folder)) return;
    const RootPath scratch = VelmoraAppData::scratchDisk_path(VelmoraAppData::instance().velmoraPath());
    if (scratch.valid()) fs().dir_remove_within(scratch, Folder);
}

// ============================================================================
// CMPRS_Base
// ============================================================================

CMPRS_Base::CMPRS_Base()
    : ErrorHistogram(std::make_shared<Array_I32_1D>(200)),
      GatherReadBuffer(std::make_shared<Buffer>(CmpManager_Binary::kInitialBuffer)),
      Interpolator(std::make_shared<CubicArrayInterpolator1D>()),
      Notices(std::make_shared<CMPRS_Notices>())
{
}

CMPRS_Base::~CMPRS_Base() = default;

// Creates the count grids, the 2D bin arrays and the shot and station arrays. The tables and
// NumBinX and NumBinY must be set before, as they give the sizes. The arrays are appended, so the
// rs1d_ and rs2d_ indexes refer to the first call on an object.
void CMPRS_Base::allocate_arrays()
{
    const int32_t nx = std::max(1, NumBinX), ny = std::max(1, NumBinY);
    for (int i = 0; i < 2; ++i) BinCounts.push_back(std::make_shared<Array_I32_2D>(nx, ny));
    for (int i = 0; i < kArrays2D; ++i) ListArray2D.push_back(std::make_shared<Array_Double_2D>(nx, ny));
    // A missing table or a negative row count gives arrays of length 0 instead of a huge unsigned
    // size.
    const uint64_t shots = ShotTable ? static_cast<uint64_t>(std::max<int64_t>(ShotTable->row_count(), 0)) : 0;
    const uint64_t stations =
        StationTable ? static_cast<uint64_t>(std::max<int64_t>(StationTable->row_count(), 0)) : 0;
    for (int i = 0; i < kArrays1D; ++i) {
        auto a = std::make_shared<Array_Double_1D>(shots);
        a->fill(0.0);
        ShotArrays.push_back(a);
        auto b = std::make_shared<Array_Double_1D>(stations);
        b->fill(0.0);
        StationArrays.push_back(b);
    }
}

// Creates one bin grid of window-length traces for each stack. analysis_sampling_setup() has to
// run first, because NumWindowSamples sets the trace length.
void CMPRS_Base::initialize_partial3d_stack_arrays()
{
    for (int i = 0; i < kStacks; ++i)
        Stacks.push_back(Partial3D_Float::create(std::max(1, NumBinX), std::max(1, NumBinY), NumWindowSamples));
}

// Fixes the analysis sampling at 4 ms and sizes the work arrays to the window. Both ends count: 0
// to 20000 ms gives 1 + 5000 = 5001 samples. A remainder is cut off, so 0 to 1003 ms gives 251.
void CMPRS_Base::analysis_sampling_setup()
{
    AnalysisSampleInterval = 4.0f;
    NumWindowSamples = 1 + static_cast<int32_t>(std::trunc((MaxTime - MinTime) / 4.0));
    if (NumWindowSamples < 1) NumWindowSamples = 1;
    Interpolator = std::make_shared<CubicArrayInterpolator1D>();
    const uint64_t n = static_cast<uint64_t>(NumWindowSamples);
    WorkArray1 = std::make_shared<Array_Float_1D>(n);
    WorkArray2 = std::make_shared<Array_Float_1D>(n);
    WorkArray3 = std::make_shared<Array_Float_1D>(n);
}

void CMPRS_Base::clear_stacks()
{
    for (const auto& s : Stacks)
        if (s) s->fill(0.0f);
}

// Clears what one round of the NCOR decomposition accumulates. The statics themselves are not in
// the lists, so they survive from one iteration to the next. The size tests let this run before
// the arrays exist.
void CMPRS_Base::reset_xcorr_sums()
{
    for (int k : {rs1d_xcorr_sum, rs1d_xcorr_weight, rs1d_xcorr_error, rs1d_xcorr_count}) {
        if (k < static_cast<int>(ShotArrays.size())) ShotArrays[k]->fill(0.0);
        if (k < static_cast<int>(StationArrays.size())) StationArrays[k]->fill(0.0);
    }
    for (int k : {rs2d_xcorr_sum, rs2d_xcorr_weight, rs2d_xcorr_aux4, rs2d_xcorr_aux5})
        if (k < static_cast<int>(ListArray2D.size())) ListArray2D[k]->fill(0.0);
}

// The pilot counterpart of reset_xcorr_sums(). The two methods keep separate sums, so clearing one
// leaves the other intact.
void CMPRS_Base::reset_pilot_sums()
{
    for (int k : {rs1d_pilot_sum, rs1d_pilot_weight, rs1d_pilot_error, rs1d_pilot_count}) {
        if (k < static_cast<int>(ShotArrays.size())) ShotArrays[k]->fill(0.0);
        if (k < static_cast<int>(StationArrays.size())) StationArrays[k]->fill(0.0);
    }
    for (int k : {rs2d_pilot_sum, rs2d_pilot_weight, rs2d_pilot_scalar_sum, rs2d_pilot_scalar_weight})
        if (k < static_cast<int>(ListArray2D.size())) ListArray2D[k]->fill(0.0);
}

// Removes the mean of static k from the shots and, separately, from the stations. A constant moved
// from all shots to all stations leaves every shot plus station sum as it was, so the picks cannot
// fix that level. Values 3, 5 and 10 have the mean 6 and become -3, -1 and 4. An index out of
// range is skipped.
void CMPRS_Base::center_statics(int k)
{
    const std::pair<std::vector<std::shared_ptr<Array_Double_1D>>*, std::shared_ptr<Table>> sides[] = {
        {&ShotArrays, ShotTable}, {&StationArrays, StationTable}};
    for (const auto& side : sides) {
        if (k < 0 || k >= static_cast<int>(side.first->size())) continue;
        Array_Double_1D& a = *(*side.first)[static_cast<size_t>(k)];
        // The rows of the table only: the array's padding is not a value.
        const uint64_t n = side.second ? std::min<uint64_t>(a.length, static_cast<uint64_t>(side.second->row_count()))
                                       : a.length;
        // An empty table has no mean, and this avoids the division by zero.
        if (n == 0) continue;
        double sum = 0.0;
        for (uint64_t i = 0; i < n; ++i) sum += a.m_data[i];
        // The mean is rounded to float before it is subtracted, so a remainder of rounding size
        // can stay.
        const float mean = static_cast<float>(sum / static_cast<double>(n));
        for (uint64_t i = 0; i < n; ++i) a.m_data[i] -= mean;
        // The values were changed directly through m_data, so the range kept with the array has to
        // be marked out of date.
        a.minmax_stale = true;
    }
}

// Copies static k into a column of the shot table and of the station table. Row r of a table
// belongs to element r of its array. A side without a table or without array k is skipped.
void CMPRS_Base::statics_to_column(int k, const std::string& name)
{
    const std::pair<std::vector<std::shared_ptr<Array_Double_1D>>*, std::shared_ptr<Table>> sides[] = {
        {&ShotArrays, ShotTable}, {&StationArrays, StationTable}};
    for (const auto& side : sides) {
        if (!side.second || k < 0 || k >= static_cast<int>(side.first->size())) continue;
        Table& t = *side.second;
        const int32_t col = t.column_add(name, ColumnType::Double);
        Array_Double_1D& a = *(*side.first)[static_cast<size_t>(k)];
        // Stops at the shorter of table and array, so padding is not copied and no element beyond
        // the array is read.
        for (int64_t r = 0; r < t.row_count() && static_cast<uint64_t>(r) < a.length; ++r)
            t.putDouble(static_cast<uint64_t>(r), col, a.m_data[r]);
    }
}

// Translates a ShotID into its table row, which is also the index into the shot arrays. It returns
// -1 when there is no table or the ID is unknown. The lookup uses m_mapID, which
// prepare_analysis() readies for the workers.
int64_t CMPRS_Base::shot_row(int64_t id) const
{
    if (!ShotTable) return -1;
    const auto found = ShotTable->m_mapID.find(id);
    return found == ShotTable->m_mapID.end() ? -1 : found->second;
}

// As shot_row(), for the StationID and the station arrays.
int64_t CMPRS_Base::station_row(int64_t id) const
{
    if (!StationTable) return -1;
    const auto found = StationTable->m_mapID.find(id);
    return found == StationTable->m_mapID.end() ? -1 : found->second;
}

// Returns 0.0 for row -1 or a row past the array, so the result of shot_row() can be passed on
// unchecked and an unknown shot adds no static. The index k is not checked and must name an
// allocated array.
double CMPRS_Base::shot_value(int k, int64_t row) const
{
    if (row < 0) return 0.0;
    const Array_Double_1D& a = *ShotArrays[static_cast<size_t>(k)];
    return static_cast<uint64_t>(row) < a.length ? a.m_data[row] : 0.0;
}

// The station side follows the same rules, so a sum of both values needs no test of the rows.
double CMPRS_Base::station_value(int k, int64_t row) const
{
    if (row < 0) return 0.0;
    const Array_Double_1D& a = *StationArrays[static_cast<size_t>(k)];
    return static_cast<uint64_t>(row) < a.length ? a.m_data[row] : 0.0;
}

// Turns bin numbers into zero-based grid indexes: bin 105 with MinBinX 100 becomes 5. An index
// outside the grid is reported but still returned unclamped, so callers must pass bins within the
// range.
void CMPRS_Base::bin_index(int64_t binX, int64_t binY, int32_t& ix, int32_t& iy)
{
    ix = static_cast<int32_t>(binX - MinBinX);
    iy = static_cast<int32_t>(binY - MinBinY);
    // The exchange returns the previous state of the flag, so of all workers sharing the notices
    // only the first reports a bad index, until report_notices() clears the flag.
    if ((ix < 0 || ix >= NumBinX) && !Notices->badIx.exchange(true)) VELMORA_REPORT("bad ix");
    if ((iy < 0 || iy >= NumBinY) && !Notices->badIy.exchange(true)) VELMORA_REPORT("bad iy");
}

// ============================================================================
// CMPRS_Thread
// ============================================================================

CMPRS_Thread::CMPRS_Thread() : Correlator(std::make_shared<CrossCorrelation>()) {}

CMPRS_Thread::~CMPRS_Thread() = default;

// Readies one worker: ID maps, table and buffer for the NCOR picks, sampling and stacks. It runs
// after setup() has given the worker its parameters and tables, and before anything looks up a
// shot or station row.
void CMPRS_Thread::prepare_analysis()
{
    if (StationTable) StationTable->prepMapIDForLookup();
    if (ShotTable) ShotTable->prepMapIDForLookup();

    // A row describes a pick between two traces: shot, station, bin and offset of the first, the
    // same of the second, then weight and pick. Disk table and buffer are built from this one list
    // so that their columns agree.
    static const std::pair<const char*, int32_t> kColumns[] = {
        {"ShotRow1", DiskType::Int32}, {"StationRow1", DiskType::Int32}, {"BinX1", DiskType::Int32},
        {"BinY1", DiskType::Int32},    {"Offset1", DiskType::Float},     {"ShotRow2", DiskType::Int32},
        {"StationRow2", DiskType::Int32}, {"BinX2", DiskType::Int32},    {"BinY2", DiskType::Int32},
        {"Offset2", DiskType::Float},  {"Weight", DiskType::Float},      {"Pick", DiskType::Float}};
    const RootPath folder = VelmoraAppData::instance().scratch_path_create();
    if (!folder.valid() || !fs().dir_exists(folder)) {
        // The failure is reported without stopping the worker; no disk table is made, while the
        // buffer below is created in either case.
        VELMORA_REPORT("no scratch folder for the NCOR picks of worker " + std::to_string(Index));
    } else {
        XcorrPicks = std::make_shared<DiskTable>(folder, true);
        XcorrPicks->m_name = "DiskTable_Xcorr_" + std::to_string(Index);
        for (const auto& c : kColumns) XcorrPicks->column_add(c.first, c.second);
        XcorrPicks->construction_check();
    }
    XcorrPickBuffer = std::make_shared<Table>("picks", 0);
    for (const auto& c : kColumns)
        XcorrPickBuffer->column_add(c.first, c.second == DiskType::Int32 ? ColumnType::Int32 : ColumnType::Float);

    // Sets NumWindowSamples, which the stack allocation further down needs.
    analysis_sampling_setup();
    // Only worker 0 prints, which keeps the log to one line instead of one per worker.
    if (Index == 0)
        std::cout << "CMPRS_Thread::prepare_analysis() "
                  << " Index " << Index << " NumWindowSamples " << NumWindowSamples << std::endl;
    initialize_partial3d_stack_arrays();
    if (Index == 0)
        std::cout << "CMPRS_Thread::prepare_analysis() "
                  << " initialize_partial3d_stack_arrays " << std::endl;
}

// Returns the prepared gather of a bin, or an empty gather when the bin was not stored or could
// not be read, so callers test the trace count and not for null. The bytes pass through this
// worker's own GatherReadBuffer, which the next call fills again.
std::shared_ptr<Gather> CMPRS_Thread::read_gather(int64_t binX, int64_t binY)
{
    if (PreparedGathers && PreparedGathers->read(binX, binY, GatherReadBuffer) > 2)
        return std::make_shared<Gather>(GatherReadBuffer);
    return std::make_shared<Gather>();
}

// Lets go of the pick tables on disk. run() calls it after the last iteration, when no
// decomposition needs the picks any more.
void CMPRS_Thread::release_pick_tables()
{
    PilotPicks.reset();
    XcorrPicks.reset();
}

// ============================================================================
// ResidualStatics_Segy: set-up
// ============================================================================

const JobOptions& ResidualStatics_Segy::declaredOptions()
{
    // Built at the first call and shared afterwards. The numbers after a name are the default, the
    // lowest and the highest value: leiter is 10 unless given and may lie between 5 and 50.
    static const JobOptions options{
        // The SEG-Y files and their header dictionary; the folder and name
        // of the output.
        JobOption::list("fileWidget", true),
        JobOption::path("dictFile", true).existing(),
        JobOption::path("outpath", true).writtenAt(true),
        JobOption::name("leName", true),
        JobOption::count("leBinSearchRadiusNCOR", 1, 1, 3),
        JobOption::count("leSubWindowsNCOR", 1, 1, 4),
        JobOption::count("leMaxPicksNCOR", 2, 1, 5),
        JobOption::count("leSubWindowsPilot", 1, 1, 4),
        JobOption::count("leMaxPicksPilot", 2, 1, 5),
        JobOption::number("leMinTime", 0.0, 0.0, 100000.0),
        JobOption::number("leMaxTime", 20000.0, 0.0, 100000.0),
        JobOption::number("leMinOff", 0.0, 0.0, 100000.0),
        JobOption::number("leMaxOff", 20000.0, 0.0, 100000.0),
        JobOption::number("leRandom_Amp", 12.0, 0.0, 40.0),
        JobOption::number("leSine", 3000.0, 100.0, 100000.0),
        JobOption::count("leGridSmooth", 1, 0, 20),
        JobOption::number("leMaxShiftPilot", 24.0, 8.0, 200.0),
        JobOption::number("leMaxShiftNCOR", 24.0, 8.0, 200.0),
        JobOption::number("lemaxofftime", 10.0, 0.0, 200.0),
        JobOption::number("leMaxSep", 300.0, 10.0, 20000.0),
        JobOption::number("leMinCorrNCOR", 0.4, 0.1, 0.9),
        JobOption::number("leMinCorrPilot", 0.4, 0.1, 0.9),
        JobOption::count("leiter", 10, 5, 50),
        // Random statics, alternate statics, an XY sine wave.
        JobOption::choice("comboInput", "0", {"0", "1", "2"}),
        JobOption::flag("chkSynthetic", false),
        JobOption::flag("chk_compute_ncorr", true),
        JobOption::flag("chk_compute_cmp", true),
        JobOption::flag("chk_offset", false),
    };
    return options;
}

ResidualStatics_Segy::ResidualStatics_Segy() : m_hardwareThreads(hardware_thread_count) {}

ResidualStatics_Segy::~ResidualStatics_Segy() = default;

// Switches the object to joint mode, with the options taken from the given record. It must be
// called before setup(), which decides by JointInversion what to read, report and write. A null
// record becomes an empty one.
void ResidualStatics_Segy::joint_inversion_prep(const std::shared_ptr<DataStore>& options)
{
    m_jointRecord = options ? options : std::make_shared<DataStore>();
    m_jointRecord->printContents("ResidualStatics_Segy::joint_inversion_prep", true);
    JointInversion = true;
    // The VNS job announces the end of its own run.
    m_finishOnDestroy = false;
}

// Picks the source of the options, the record handed over in joint mode or the job's own, and
// judges both by the same declarations.
JobRecord ResidualStatics_Segy::options_record()
{
    if (JointInversion && m_jointRecord) return JobRecord(*m_jointRecord, declaredOptions());
    return record(declaredOptions());
}

// Ends setup() with a reason. It returns false in each case, so that a check can be written as one
// return statement. A job running alone is also marked as failed and its scratch gathers are
// removed; in joint mode the false result tells the caller.
bool ResidualStatics_Segy::refuse(const std::string& reason)
{
    VELMORA_REPORT(reason);
    if (!JointInversion) result_failed("ResidualStatics_Segy: " + reason);
    if (PreparedGathers && !JointInversion) PreparedGathers->remove();
    return false;
}

// Takes the job from its options to workers that are ready to stack and pick. Checks come before
// costly work: options and paths first, then the window and the bins, then the gather conversion,
// and the output folder only when there are prepared traces. It returns false as soon as a check
// fails.
bool ResidualStatics_Segy::setup()
{
    // Stays false until the last step, so prepare_pilot_picks() does nothing after a failed or
    // unfinished set-up.
    m_setUp = false;
    const JobRecord o = options_record();
    const bool alone = !JointInversion;
    if (alone) {
        info_set(JobInfo::JobName, "Residual statics");
        info_set(JobInfo::Current, "Scan SEGY files");
        sendStatus();
    }

    const std::vector<std::string> files = o.list("fileWidget");
    std::vector<RootPath> segyFiles;
    for (const std::string& f : files) segyFiles.push_back(VelmoraAppData::root_path_of(f));
    const std::string dictionary = o.text("dictFile");
    CmpManager = std::make_shared<SegyCmpManager>(segyFiles, VelmoraAppData::root_path_of(dictionary));
    // Bins that would read other bins' traces: told once, by the manager.
    if (!CmpManager->refusal.empty()) {
        if (!JointInversion) result_failed("ResidualStatics_Segy: " + CmpManager->refusal);
        return false;
    }
    if (alone) {
        for (const std::string& f : files) history("SEGY file :" + f);
        history("SEGY dictionary: " + dictionary);
        // The output folder is made of both: a record without them is refused.
        for (const auto& [key, value] :
             {std::pair<const char*, std::string*>{"outpath", &root_path}, {"leName", &root_name}}) {
            // The first missing key ends the set-up, before root_path and root_name are joined to
            // a path.
            if (!o.holds(key)) return refuse(std::string("the record names no ") + key);
            *value = o.text(key);
        }
        history("root_path: " + root_path);
        history("root_name: " + root_name);
        // The name is judged on its own before it becomes part of a path.
        if (const std::string why = path_name_refusal(root_name); !why.empty())
            return refuse("the output name \"" + name_printable(root_name) + "\" is not a folder name: " + why);
        output_folder = VelmoraAppData::root_path_of(root_path).child(root_name);
        const std::string& output_path = output_folder.text();
        history("output_path: " + output_path);
        // The record's folder was judged as an output; the folder of the
        // name within it is judged the same way (a link there that leads
        // among the program's own files is where the files would land).
        if (const std::string why = VelmoraAppData::instance().output_path_refusal(output_path, true); !why.empty())
            return refuse("the output folder " + output_path + " is refused: " + why);
    }

    BinSearchRadiusNCOR = o.count("leBinSearchRadiusNCOR");
    SubWindowsNCOR = o.count("leSubWindowsNCOR");
    MaxPicksNCOR = o.count("leMaxPicksNCOR");
    SubWindowsPilot = o.count("leSubWindowsPilot");
    MaxPicksPilot = o.count("leMaxPicksPilot");
    MinTime = o.number("leMinTime");
    MaxTime = o.number("leMaxTime");
    MinOffset = o.number("leMinOff");
    MaxOffset = o.number("leMaxOff");
    if (alone) {
        history("NCOR bin search radius: " + std::to_string(BinSearchRadiusNCOR));
        history("NCOR NumberOfCrossCorrSubWindows: " + std::to_string(SubWindowsNCOR));
        history("NCOR MaximumCrossCorrPicks: " + std::to_string(MaxPicksNCOR));
        history("Pilot NumberOfCrossCorrSubWindows: " + std::to_string(SubWindowsPilot));
        history("Pilot MaximumCrossCorrPicks: " + std::to_string(MaxPicksPilot));
        history("MinTime: " + num(MinTime));
        history("MaxTime: " + num(MaxTime));
        history("MinOffset: " + num(MinOffset));
        history("MaxOffset: " + num(MaxOffset));
    }
    // The taper needs 7 samples at each end of the window.
    if (!(MaxTime > MinTime)) return refuse("the analysis window is empty (MaxTime <= MinTime)");
    // Seven samples at 4 ms span six intervals, which makes 24 ms the shortest window accepted.
    if (MaxTime - MinTime < 24.0) return refuse("the analysis window is shorter than 7 samples of 4 ms");

    const unsigned hardware = m_hardwareThreads ? m_hardwareThreads() : hardware_thread_count();
    // Leaves two hardware threads free and keeps the result between 2 and 32: 16 threads give 14
    // workers, 64 give 32, and 2 or an unknown count of 0 give 2.
    ThreadCount = std::min(32, std::max(2, static_cast<int32_t>(hardware) - 2));

    ShotTable = CmpManager->m_shotTable;
    StationTable = CmpManager->m_stationTable;
    MinBinX = CmpManager->minBinX();
    MaxBinX = CmpManager->maxBinX();
    MinBinY = CmpManager->minBinY();
    MaxBinY = CmpManager->maxBinY();
    // Without bins or tables the arrays below could not be sized, so this test precedes the
    // allocation.
    if (MaxBinX < MinBinX || MaxBinY < MinBinY || !ShotTable || !StationTable)
        return refuse("the SEG-Y input holds no CMP bin");
    // The range includes both ends: bins 100 to 149 are 50 columns.
    NumBinX = static_cast<int32_t>(MaxBinX - MinBinX + 1);
    NumBinY = static_cast<int32_t>(MaxBinY - MinBinY + 1);
    if (alone) {
        history("NumBinX: " + std::to_string(NumBinX));
        history("NumBinY: " + std::to_string(NumBinY));
    }
    allocate_arrays();

    // Synthetic statics belong to a job running alone; in joint mode the options for them are not
    // read.
    if (alone) {
        SyntheticMethod = o.count("comboInput");
        Synthetic = o.flag("chkSynthetic");
        SyntheticAmplitude = o.number("leRandom_Amp");
        SyntheticWavelength = o.number("leSine");
        std::cout << "ResidualStatics_Segy::setup() "
                  << " SyntheticMethod " << SyntheticMethod << " Synthetic " << Synthetic << " SyntheticAmplitude "
                  << SyntheticAmplitude << " SyntheticWavelength " << SyntheticWavelength << std::endl;
        if (SyntheticMethod != 0) {
            history(" ");
            history("SyntheticMethod: " + std::to_string(SyntheticMethod));
            history(std::string("Synthetic: ") + (Synthetic ? "1" : "0"));
            history("SyntheticAmplitude: " + num(SyntheticAmplitude));
            history("SyntheticWavelength: " + num(SyntheticWavelength));
        }
        history(" ");
    }

    ComputePilot = true;
    ComputeNcorr = o.flag("chk_compute_ncorr");
    // A joint run uses the pilot method alone, whatever the record says about NCOR.
    if (JointInversion) ComputeNcorr = false;
    GridSmooth = o.count("leGridSmooth");
    ComputeCmp = o.flag("chk_compute_cmp");
    MaxShiftPilot = o.number("leMaxShiftPilot");
    MaxShiftNCOR = o.number("leMaxShiftNCOR");
    UseOffsetSquaredTerm = o.flag("chk_offset");
    OffsetSquaredMaxTime = o.number("lemaxofftime");
    MaxSep = o.number("leMaxSep");
    MinCrossCorr_NCOR = o.number("leMinCorrNCOR");
    MinCrossCorr_Pilot = o.number("leMinCorrPilot");
    if (alone) {
        history(ComputeCmp ? "CMP term computed" : "CMP term NOT computed - set to zero");
        history("NCOR analysis - maximum trace distance: " + num(MaxSep));
        history("Pilot maximum cross correlation shift: " + num(MaxShiftPilot));
        history("NCOR maximum cross correlation shift: " + num(MaxShiftNCOR));
        history(std::string("UseOffsetSquaredTerm: ") + (UseOffsetSquaredTerm ? "1" : "0"));
        history("OffsetSquaredMaxTime: " + num(OffsetSquaredMaxTime));
        history("Bin smoother (bins): " + std::to_string(GridSmooth));
        history("MinCrossCorr_NCOR: " + num(MinCrossCorr_NCOR));
        history("MinCrossCorr_Pilot: " + num(MinCrossCorr_Pilot));
    }

    analysis_sampling_setup();
    PreparedGathers = std::make_shared<CmpManager_Binary>();
    // Has to be set before the first store(), which compares the queue with it to decide when to
    // write.
    PreparedGathers->FlushThreshold = m_flushThreshold;
    int64_t rawTraces = 0, preparedTraces = 0;
    for (int64_t x = MinBinX; x <= MaxBinX; ++x) {
        // Integer arithmetic on the columns already finished: at the eleventh of 50 columns it
        // gives 10 * 100 / 50 = 20. The loop itself does not reach 100.
        if (alone) setPercent(static_cast<double>((x - MinBinX) * 100 / NumBinX));
        if (x % 5 == 0)
            std::cout << "ResidualStatics_Segy::joint_prep_input() gather conversion "
                      << " percent " << (x - MinBinX) * 100 / NumBinX << " raw traces " << rawTraces << " binx " << x
                      << " of " << MinBinX << " .. " << MaxBinX << std::endl;
        for (int64_t y = MinBinY; y <= MaxBinY; ++y) {
            auto raw = CmpManager->gather(x, y);
            if (!raw) continue;
            rawTraces += raw->traceCount();
            auto prepared = prepare_gather(raw);
            // Bins left without traces are not stored. A later read() of such a bin returns 0, and
            // the worker gets an empty gather.
            if (!prepared || prepared->traceCount() < 1) continue;
            preparedTraces += prepared->traceCount();
            PreparedGathers->store(x, y, prepared);
        }
    }
    // Writes the rest that stayed below the threshold; without it the last bins would be missing
    // from the file when the workers read.
    PreparedGathers->flush();
    std::cout << "ResidualStatics_Segy::setup() "
              << " raw traces " << rawTraces << " prepared traces " << preparedTraces << " output_path "
              << output_folder.text() << std::endl;
    if (preparedTraces == 0) return refuse("no trace lies within the offset range [MinOffset, MaxOffset]");
    // Tested after the flush, so that a failure of the last write is seen too.
    if (!PreparedGathers->write_ok()) return refuse("the prepared gathers cannot be stored");

    if (alone) {
        // Created after the input has proved usable, so the refusals above leave no new output
        // folder behind.
        if (!fs().dir_create(output_folder)) return refuse("cannot create the output folder " + output_folder.text());
        // Writes and removes a small file, so that a folder that cannot be written ends the job
        // here and not after the iterations.
        const RootPath probe = output_folder.child(".write_check");
        if (!fs().text_save(probe, {"write check"}))
            return refuse("cannot write into the output folder " + output_folder.text());
        fs().file_remove(probe);
        save_grid();
        statics_tables(true);
        save_patterns();
    }

    Threads.clear();
    // Each worker is an object of its own with copies of the parameters. A parameter added to the
    // analysis must be handed over here as well, or the workers keep their default. CmpManager,
    // PreparedGathers and Notices are the same objects for all workers.
    for (int32_t i = 0; i < ThreadCount; ++i) {
        auto t = std::make_shared<CMPRS_Thread>();
        t->Index = i;
        t->ThreadCount = ThreadCount;
        t->CmpManager = CmpManager;
        t->PreparedGathers = PreparedGathers;
        t->Notices = Notices;
        t->MinCrossCorr_NCOR = MinCrossCorr_NCOR;
        t->MinCrossCorr_Pilot = MinCrossCorr_Pilot;
        t->BinSearchRadiusNCOR = BinSearchRadiusNCOR;
        t->MaxShiftPilot = MaxShiftPilot;
        t->MaxShiftNCOR = MaxShiftNCOR;
        t->SubWindowsNCOR = SubWindowsNCOR;
        t->MaxPicksNCOR = MaxPicksNCOR;
        t->SubWindowsPilot = SubWindowsPilot;
        t->MaxPicksPilot = MaxPicksPilot;
        t->Synthetic = Synthetic;
        t->SyntheticMethod = SyntheticMethod;
        t->SyntheticAmplitude = SyntheticAmplitude;
        t->SyntheticWavelength = SyntheticWavelength;
        t->ComputePilot = ComputePilot;
        t->ComputeNcorr = ComputeNcorr;
        t->ComputeCmp = ComputeCmp;
        t->UseOffsetSquaredTerm = UseOffsetSquaredTerm;
        t->OffsetSquaredMaxTime = OffsetSquaredMaxTime;
        t->MaxSep = MaxSep;
        t->MinTime = MinTime;
        t->MaxTime = MaxTime;
        t->MinOffset = MinOffset;
        t->MaxOffset = MaxOffset;
        t->GridSmooth = GridSmooth;
        t->ShotTable = ShotTable->buffer();
        t->StationTable = StationTable->buffer();
        t->MinBinX = MinBinX;
        t->MaxBinX = MaxBinX;
        t->MinBinY = MinBinY;
        t->MaxBinY = MaxBinY;
        t->NumBinX = NumBinX;
        t->NumBinY = NumBinY;
        // Comes last, because the sizes follow from the tables and bin counts assigned above.
        t->allocate_arrays();
        Threads.push_back(t);
    }
    std::cout << "ResidualStatics_Segy::run() ThreadCount " << ThreadCount << std::endl;

    // Needs the allocated arrays of the workers, since the known statics are copied to each of
    // them.
    if (alone && Synthetic) {
        synthetic_statics();
        Table::range_print(ShotTable, StationTable, "ActualStatic", "ActualStatic");
        for (const auto& t : Threads) {
            t->ShotArrays[rs1d_actual_static]->copy_from(ShotArrays[rs1d_actual_static]);
            t->StationArrays[rs1d_actual_static]->copy_from(StationArrays[rs1d_actual_static]);
        }
    }
    if (alone) setCurrent("Prepare gathers");
    // Runs on the worker threads, so the workers allocate their stacks in parallel.
    run_workers([](CMPRS_Thread& t) { t.prepare_analysis(); }, m_pauseAnalysisMs);

    // The main object needs its own sampling and stacks as well, with the same window as the
    // workers. Until they exist, the size test in prepare_pilot_picks() holds that step back.
    analysis_sampling_setup();
    initialize_partial3d_stack_arrays();
    m_setUp = true;
    return true;
}

// Runs the body once for each worker through flow_workers_run(). The functions hold a reference to
// body and plain pointers to the workers, so they must have finished before this call returns, and
// Threads must not change meanwhile.
void ResidualStatics_Segy::run_workers(const std::function<void(CMPRS_Thread&)>& body, int pauseMs)
{
    std::vector<std::function<void()>> bodies;
    for (const auto& t : Threads) {
        CMPRS_Thread* worker = t.get();
        bodies.push_back([worker, &body] { body(*worker); });
    }
    flow_workers_run(bodies, pauseMs);
}

// Turns what the workers counted during a phase into a single message. The exchange reads the
// count and clears it in one step, and resetting the flags lets the next phase report a bad index
// again.
void ResidualStatics_Segy::report_notices(const std::string& phase)
{
    const int64_t unknown = Notices->unknownIDs.exchange(0);
    if (unknown > 0)
        VELMORA_REPORT(phase + ": " + std::to_string(unknown) +
                       " traces with a ShotID or StationID not in the tables");
    Notices->badIx = false;
    Notices->badIy = false;
}

// ============================================================================
// ResidualStatics_Segy: run loop
// ============================================================================

void ResidualStatics_Segy::error_corner(int32_t i, int32_t n)
{
    // Falls linearly from 24 ms towards 0.5 ms but is held at 1 ms. With 100 iterations the step
    // is 23.5 / 99, about 0.237: iteration 0 has 24, iteration 50 about 12.1, and from iteration
    // 97 on it is 1. There must be more than one iteration; the lowest leiter of 5 gives 50.
    const double corner = std::max(1.0, 24.0 - (23.5 / (n - 1)) * i);
    for (const auto& t : Threads) t->ErrorCorner = corner;
    if (i % 10 == 0) history("Error corner (ms): " + num(corner));
}

// Runs the whole job: set-up, iterations, final stacks and output. Ten iterations form an outer
// loop, and stacks and pilot picks are renewed at the start of an outer loop. A failed set-up ends
// it at once, as the reason has been reported there.
void ResidualStatics_Segy::run()
{
    if (!setup()) return;
    TotalOuterLoops = options_record().count("leiter");
    TotalIterations = 10 * TotalOuterLoops;
    history("TotalOuterLoops: " + std::to_string(TotalOuterLoops));
    history("TotalIterations: " + std::to_string(TotalIterations));

    // Both methods start from zero statics. The main arrays and the copies of the workers have to
    // agree before the first iteration, so they are set together with the bin term that belongs to
    // the method.
    for (int k : {rs1d_xcorr_static, rs1d_pilot_static}) {
        ShotArrays[k]->fill(0.0);
        StationArrays[k]->fill(0.0);
        for (const auto& t : Threads) {
            t->ShotArrays[k]->copy_from(ShotArrays[k]);
            t->StationArrays[k]->copy_from(StationArrays[k]);
        }
        ListArray2D[k == rs1d_xcorr_static ? rs2d_xcorr_scalar : rs2d_pilot_scalar]->fill(0.0);
    }

    for (int32_t i = 0; i < TotalIterations; ++i) {
        if (i % 10 == 0) {
            std::cout << "  " << std::endl;
            history("");
            history(kRule);
            history("Begin outer loop: " + std::to_string(i / 10));
            history(kRule);
            history("");
        }
        setPercent(static_cast<double>(i * 100 / TotalIterations));
        // The workers hold their own iteration number, so it is set before any of them starts on
        // this round.
        for (const auto& t : Threads) t->Iteration = i;
        Iteration = i;
        error_corner(i, TotalIterations);

        bool stacked = false;
        // Stacks are renewed only while StackGenerations is below 7. Later outer loops go on with
        // the last stacks, and therefore with the last pilot picks.
        if (i % 10 == 0 && StackGenerations < 7) {
            setCurrent("Generate stacks");
            generate_stacks(true, false);
            stacked = true;
        }
        if (ComputePilot) {
            // Pilot picks are lags against the stack, so new stacks call for new picks. In the
            // other iterations the existing picks are decomposed further.
            if (stacked) {
                setCurrent("Make pilot picks");
                prepare_pilot_picks(false);
            }
            setCurrent("PILOT decomposition");
            // The offset term is updated every fifth iteration, ahead of the shot, station and bin
            // update of the same round.
            if (UseOffsetSquaredTerm && i % 5 == 0) update_pilot_xterm(i);
            update_pilot_geometry(i);
        }
        if (ComputeNcorr) {
            // These picks are made once, in the first iteration, and serve the whole run; they are
            // not renewed with the stacks.
            if (i == 0) {
                setCurrent("Prepare NCOR picks");
                prepare_xcorr_picks();
            }
            setCurrent("NCOR decomposition");
            if (UseOffsetSquaredTerm && i % 5 == 0) update_xcorr_xterm();
            update_xcorr_geometry(i);
        }
        if (i % 10 == 0) statics_comparison(i);
    }
    history(" ");
    history(kRule);
    history("Finished iterations");
    history(kRule);

    // Compares once more after the last update, as the loop does so only at the start of an outer
    // loop. The stacks are then generated again with the final statics.
    statics_comparison(TotalIterations);
    generate_stacks(false, false);

    // Describes what a method delivers, so that NCOR and pilot share one output loop. The three
    // names are the columns for the statics, the count and the error, in this order.
    struct Method {
        bool on;
        const char* names[3];
        int change, statics, count, error;
    };
    const Method methods[] = {
        {ComputeNcorr,
         {"Statics_NCOR", "NCOR_Count", "NCOR_Error"},
         rs1d_xcorr_change,
         rs1d_xcorr_static,
         rs1d_xcorr_count,
         rs1d_xcorr_error},
        {ComputePilot,
         {"Statics_Pilot", "Pilot_Count", "Pilot_Error"},
         rs1d_pilot_change,
         rs1d_pilot_static,
         rs1d_pilot_count,
         rs1d_pilot_error},
    };
    for (const Method& m : methods) {
        // A method that was switched off adds no columns, so the tables do not show zeros as if
        // they were results.
        if (!m.on) continue;
        for (const char* name : m.names) modified_add(name);
        statics_to_column(m.statics, m.names[0]);
        statics_to_column(m.count, m.names[1]);
        statics_to_column(m.error, m.names[2]);
        statics_to_column(m.change, "ActualChange");
    }
    // Has to follow the loop above, which puts the result columns into the tables.
    statics_tables(false);

    // The scratch data go before the output is written. The files below come from memory and need
    // neither picks nor gathers.
    for (const auto& t : Threads) t->release_pick_tables();
    PreparedGathers->remove();

    const std::pair<const char*, const std::vector<std::string>*> histories[] = {
        {"xcorr_error_history.txt", &XcorrErrorHistory},
        {"pilot_error_history.txt", &PilotErrorHistory},
        {"history.txt", &HistoryLines}};
    const RootPath folder = output_folder;
    // A file that cannot be saved is noted and the others are still tried; the outcome of the job
    // is decided once, after the stacks.
    for (const auto& [name, lines] : histories)
        if (!fs().text_save(folder.child(name), *lines)) output_failed(folder.child(name).text());
    save_stacks(folder);

    if (m_outputFailed) {
        result_failed("ResidualStatics_Segy: output files could not be written to " + output_folder.text());
        return;
    }
    result_success();
    info_set(Hdr::MergeGeometryModified, "True");
}

// ============================================================================
// Synthetic and VNS statics
// ============================================================================

void ResidualStatics_Segy::synthetic_statics()
{
    // Gives each shot and station a known static that the result can be compared with. Method 0
    // draws random values, method 1 alternates the sign by row, and otherwise a wave over the
    // coordinates is used.
    const double A = SyntheticAmplitude, W = SyntheticWavelength;
    // Seeded from the system's random device, so the random statics are not repeatable from run to
    // run.
    if (SyntheticMethod == 0) m_random.seed(std::random_device{}());
    const std::pair<std::shared_ptr<Table>, std::shared_ptr<Array_Double_1D>> sides[] = {
        {ShotTable, ShotArrays[rs1d_actual_static]}, {StationTable, StationArrays[rs1d_actual_static]}};
    for (const auto& side : sides) {
        Table& t = *side.first;
        const int32_t col = t.column_add("ActualStatic", ColumnType::Double);
        int32_t colE = -1, colN = -1;
        // The coordinates matter to the wave alone; the other two methods leave these columns
        // untouched.
        if (SyntheticMethod != 0 && SyntheticMethod != 1) {
            colE = t.column_exists(Hdr::Easting) ? t.column_index(Hdr::Easting, -1)
                                                 : t.column_add(Hdr::Easting, ColumnType::Int64);
            colN = t.column_exists(Hdr::Northing) ? t.column_index(Hdr::Northing, -1)
                                                  : t.column_add(Hdr::Northing, ColumnType::Int64);
        }
        for (int64_t r = 0; r < t.row_count(); ++r) {
            double v;
            if (SyntheticMethod == 0) {
                // Scales a draw from 0 to 1 to the range -A to A: with A = 12, a draw of 0.75
                // gives 6.
                v = std::generate_canonical<double, 53>(m_random) * 2.0 * A - A;
            } else if (SyntheticMethod == 1) {
                // Even rows get -A and odd rows A, so neighbouring rows differ by 2A.
                v = r % 2 == 0 ? -A : A;
            } else {
                const double e = t.getDouble(static_cast<uint64_t>(r), colE);
                const double n = t.getDouble(static_cast<uint64_t>(r), colN);
                // A product of two cosines with the wavelength W along both axes; 6.2832 stands
                // for two pi. With A = 12 and W = 3000 the origin gets 12, easting 1500 at
                // northing 0 gets -12, and easting 750 about 0.
                v = std::cos(e * 6.2832 / W) * A * std::cos(n * 6.2832 / W);
            }
            t.putDouble(static_cast<uint64_t>(r), col, v);
            // The value goes to the table for output and to the array, from which setup() copies
            // it to the workers.
            side.second->set(static_cast<int32_t>(r), v);
        }
    }
}

// Wraps the model in the two functions that the general version asks for. They hold shared
// ownership, so the model lives as long as the source. Without a model the existing statics stay
// as they are.
void ResidualStatics_Segy::compute_vns_statics_depth(const std::shared_ptr<TomoVNS>& model, double datum)
{
    if (!model) return;
    VnsStaticsSource source;
    source.elevation = [model](double x, double y) { return static_cast<double>(model->grid_value(Hdr::Elevation, x, y)); };
    source.vertical_time = [model](double x, double y, double thickness, float& time) {
        return model->vertical_time(x, y, thickness, time);
    };
    compute_vns_statics_depth(source, datum);
}

// Computes for each shot and station the vertical time between the surface and the datum, and
// centres the times around their common mean. The arrays must have been allocated by setup();
// otherwise, or with an incomplete source, it returns without a change.
void ResidualStatics_Segy::compute_vns_statics_depth(const VnsStaticsSource& source, double datum)
{
    if (ShotArrays.size() <= static_cast<size_t>(rs1d_vns_static) || !source.elevation || !source.vertical_time)
        return;
    ShotArrays[rs1d_vns_static]->fill(0.0);
    StationArrays[rs1d_vns_static]->fill(0.0);
    double sum = 0.0, count = 0.0;
    const std::pair<std::shared_ptr<Table>, std::shared_ptr<Array_Double_1D>> sides[] = {
        {ShotTable, ShotArrays[rs1d_vns_static]}, {StationTable, StationArrays[rs1d_vns_static]}};
    for (const auto& side : sides) {
        if (!side.first) continue;
        Table& t = *side.first;
        const int32_t colE = t.column_add(Hdr::Easting, ColumnType::Double);
        const int32_t colN = t.column_add(Hdr::Northing, ColumnType::Double);
        for (int64_t r = 0; r < t.row_count(); ++r) {
            const double x = t.getDouble(static_cast<uint64_t>(r), colE);
            const double y = t.getDouble(static_cast<uint64_t>(r), colN);
            // The surface comes from the source and not from the table. Elevation 350 over a datum
            // of 300 asks for the time through a thickness of 50.
            const double e = source.elevation(x, y);
            float time = 0.0f;
            // Marks a position for which the source gives no time; such a row stays out of the sum
            // and the count.
            double v = -999999.0;
            if (source.vertical_time(x, y, e - datum, time)) {
                v = time;
                sum += v;
                count += 1.0;
            }
            side.second->set(static_cast<int32_t>(r), v);
        }
    }
    // One mean for shots and stations together. The small addend gives 0 instead of 0/0 when no
    // time was found.
    const double mean = sum / (1e-20 + count);
    for (const auto& side : sides) {
        Array_Double_1D& a = *side.second;
        // The test for positive values passes over the marked rows and the zeros beyond the table
        // rows. Times of 10 and 20 for shots and 30 for a station have the mean 20 and become -10,
        // 0 and 10.
        for (uint64_t i = 0; i < a.length; ++i)
            if (a.m_data[i] > 0.0) a.m_data[i] -= mean;
    }
    // The workers read their own arrays when they shift traces in joint mode, so the new statics
    // must reach them before the next pilot picks.
    for (const auto& t : Threads) {
        t->ShotArrays[rs1d_vns_static]->copy_from(ShotArrays[rs1d_vns_static]);
        t->StationArrays[rs1d_vns_static]->copy_from(StationArrays[rs1d_vns_static]);
    }
}


}  // namespace Tarnwick
