#pragma once

#include "data/Shared/rootpath.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Array_Double_1D;
class Array_Double_2D;
class Array_Float_1D;
class Array_Float_2D;
class DataStore;
class Gather;
class Line;
class Moveout;
class Pick_Interpolator;
class PickCollection;
struct Statics_Entry;
class StreamItemSequence;
class Table;
class VelocityManager;

// One stacked section along a profile line, one trace per bin (bin i lies
// i * m_bin_spacing along the line), built with one statics solution. Its
// folder holds "options.store" (geometry and time axis), "header.table" (the
// "Trace" table of the bins: "Fold", "Distance") and "data.bin" (int32 magic
// 566572, version 1000, array count, then per array in name order its name
// string and its Array_Float_2D record; the finished stack is "Stack").
//
// A stack made new carries the stacking state (sums, fold, bin centres,
// statics, velocities and moveout) and is filled by `gather_add` and
// `finish`; an opened stack is only read, shown as a gather or saved again.
// No lock: one thread uses a stack at a time.
class Profile_Stack_New {
public:
    // Opens a stack folder. A missing "options.store", "header.table" or
    // "data.bin" opens it empty (no bins, no arrays) with one report. A bad
    // data.bin magic ("Bad magic") or version ("Bd version") opens it
    // without arrays; arrays that are damaged or not of the stack's bin and
    // sample counts are left out (one report).
    Profile_Stack_New(const std::string& name, const RootPath& folder);
    // Creates a stack along a copy of the line with int(length / binSpacing
    // + 0.5) bins, builds the stacking state and saves the folder. A bin
    // spacing or sample interval that is not above 0, fewer than 1 sample
    // or more than kMaxCells cells are refused with one report: the stack
    // then has no bins, cannot stack and is not saved (`m_refused`). Whether
    // the new folder's files landed is `m_created`.
    Profile_Stack_New(const std::string& name, const RootPath& folder, const std::shared_ptr<Line>& line,
                      double binSpacing, double radius, int32_t samplesPerTrace, float sampleInterval);
    ~Profile_Stack_New();
    Profile_Stack_New(const Profile_Stack_New&) = delete;
    Profile_Stack_New& operator=(const Profile_Stack_New&) = delete;

    // The named array of m_traceCount x m_samplesPerTrace, made zero when
    // absent (and written by the next save); shared, not copied.
    std::shared_ptr<Array_Float_2D> array_get(const std::string& name);
    // options.store, header.table, then data.bin; false when one failed.
    [[nodiscard]] bool save();
    [[nodiscard]] bool data_save();

    // A new gather of the bins' traces from "Stack" (smoothed over +-mix bins
    // when mix >= 1) with one double header ("Trace", column) per column of
    // the header table, in column order.
    std::shared_ptr<Gather> gather_get(int32_t mix);
    // Mean square of the "Stack" samples.
    double stack_power();
    // Rows scaled to an absolute sum of 1000; rows of a "Fold" below 0.5 or
    // of no amplitude become zero.
    std::shared_ptr<Array_Float_2D> stack_normalise(const std::shared_ptr<Array_Float_2D>& stack);
    // The fold-weighted mean of the normalised rows over +-mix bins,
    // normalised again.
    std::shared_ptr<Array_Float_2D> stack_smooth(const std::shared_ptr<Array_Float_2D>& stack, int32_t mix);

    // ---- stacking (a stack made new) -------------------------------------------------------
    // Stacks `m_gather`: every trace whose midpoint lies closer than the
    // radius to a bin centre is shifted by its total static (station static
    // of ("Station", "StationRow") + shot static of ("Shot", "ShotRow")),
    // resampled to the stack's axis, moveout-corrected with the velocity
    // function at its midpoint (25 % stretch mute) and added to every such
    // bin. A trace whose rows lie outside the statics, or of fewer than 4
    // samples, is skipped and counted in `m_skippedTraces` (said once per
    // stack). Nothing for a null or empty gather.
    void gather_add();
    // The "Stack" array (sums divided by the fold), the header columns
    // "Fold" and "Distance", two summary lines, then `save`; what it answers.
    [[nodiscard]] bool finish();
    bool stackable() const { return static_cast<bool>(m_sums); }

    static constexpr int32_t kMagic = 566572;
    static constexpr int32_t kVersion = 1000;
    // The most cells (bins x samples) of one stack array.
    static constexpr int64_t kMaxCells = int64_t(1) << 28;

    std::string m_name;
    RootPath m_path;
    std::shared_ptr<Line> m_line;
    double m_bin_spacing = 100.0;
    double m_radius = 100.0;
    int32_t m_traceCount = 0;
    int32_t m_samplesPerTrace = 0;
    float m_sampleInterval = 100.0f;
    std::shared_ptr<DataStore> m_options;
    RootPath m_optionsPath;
    std::shared_ptr<Table> m_headers;
    RootPath m_headersPath;
    std::map<std::string, std::shared_ptr<Array_Float_2D>> m_arrays;
    RootPath m_dataPath;
    bool m_refused = false;
    bool m_created = false;

    // ---- stacking state ------------------------------------------------------------------------
    std::shared_ptr<Array_Double_2D> m_sums;
    std::shared_ptr<Array_Double_1D> m_fold;
    std::shared_ptr<Array_Double_1D> m_bin_x;
    std::shared_ptr<Array_Double_1D> m_bin_y;
    std::shared_ptr<Array_Float_1D> m_shotStatics;
    std::shared_ptr<Array_Float_1D> m_stationStatics;
    std::shared_ptr<PickCollection> m_picks;
    std::shared_ptr<Pick_Interpolator> m_velocity;
    std::shared_ptr<Moveout> m_moveout;
    std::shared_ptr<Gather> m_gather;
    std::map<int32_t, int32_t> FoldMap;
    int64_t NumBadGathers = 0;
    int64_t NumGoodGathers = 0;
    int64_t m_binTests = 0;
    int64_t TotalStackedTraces = 0;
    float MaximumTotalStatic = -1e20f;
    float MinimumTotalStatic = 1e20f;
    double m_staticSum = 0.0;
    double m_staticCount = 0.0001;
    int64_t m_skippedTraces = 0;

private:
    void open_empty(const std::string& why);
    bool m_skipSaid = false;
    // The folder's files, grown from the profile's folder.
    void files_set(const RootPath& folder);
};

// A straight profile line of a merge in its own folder ("options.store" with
// the line under "Line", "Stacks/" with one folder per stack), and the
// stacks being built along it. No lock.
class Profile_New {
public:
    // Opens a profile folder; without "options.store" (reported once) the
    // line is the default one.
    Profile_New(const std::string& name, const RootPath& folder);
    // A new profile along (x1, y1) - (x2, y2) in the folder, its "Stacks"
    // folder made and its options saved; null when either could not be
    // written.
    static std::shared_ptr<Profile_New> create(const std::string& name, const RootPath& folder, double x1, double y1,
                                               double x2, double y2);
    ~Profile_New();
    Profile_New(const Profile_New&) = delete;
    Profile_New& operator=(const Profile_New&) = delete;

    // The stack of that name, opened from its folder; null for a name of
    // fewer than 2 characters (said on standard output) or one that is not a
    // single path component (reported).
    std::shared_ptr<Profile_Stack_New> stack_get(const std::string& stackName);

    // One new stack per statics solution, named prefix + "___" + solution
    // name, in the solutions' order, each with the solution's statics and
    // the velocity picks of the file. The prefix and every stack name must be
    // single path components (a refused solution is reported and left out);
    // a bin spacing or sample interval that is not above 0, or a time axis
    // of fewer than 4 samples, refuses the whole call with one report.
    // False when nothing was created for a reason other than no solutions,
    // and when a new stack's files could not be written (the stacks before
    // it stay).
    [[nodiscard]] bool stacks_create(const std::map<std::string, std::shared_ptr<Statics_Entry>>& solutions,
                       const RootPath& velocityPickFile, const std::string& prefix, double binSpacing,
                       double radius, double sampleInterval, double maxTime);
    // Stacks `m_gather` into every stack, each on a thread of its own with a
    // private copy that the thread releases when done (a thread that cannot
    // start is reported and its stack stacked here); counts the gather.
    // Nothing for a null or empty gather.
    void stacks_add_gather();

    std::string m_name;
    RootPath m_path;
    RootPath m_stacksPath;
    RootPath m_optionsPath;
    std::shared_ptr<DataStore> m_options;
    std::shared_ptr<Line> m_line;
    std::vector<std::shared_ptr<Profile_Stack_New>> m_stacks;
    RootPath m_velocityPickFile;
    int32_t m_samplesPerTrace = 0;
    float m_sampleInterval = 0.0f;
    std::shared_ptr<Gather> m_gather;
    int32_t m_gathersProcessed = 0;
    // Handed to the profile by the stack job and kept with it; the stacking
    // itself runs neither (its velocities come from the pick file).
    std::shared_ptr<StreamItemSequence> m_stream;
    std::shared_ptr<VelocityManager> m_velocitySet;

private:
    // The profile along the line, not written yet (`create`).
    Profile_New(const std::string& name, const RootPath& folder, double x1, double y1, double x2, double y2);
    // The folder's entries, grown from the profile's folder.
    void files_set(const RootPath& folder);
};

}  // namespace Tarnwick
