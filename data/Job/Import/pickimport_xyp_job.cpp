#include "data/Job/Import/pickimport_xyp_job.h"

#include "data/Job/Import/mergejobstart.h"
#include "data/Job/Import/pickimport_linepointpick_job.h"
#include "data/Job/Import/picktext.h"
#include "data/Job/joboptions.h"
#include "data/ProgramLogic/program_connection.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/picktime.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <iostream>
#include <map>
#include <utility>
#include <vector>

namespace Tarnwick {

namespace {

constexpr const char* kSource = "data/Job/Import/pickimport_xyp_job";

// The bin key of one coordinate; false when it leaves the 32-bit range.
bool binKey(double v, double q, int32_t& key)
{
    const double k = std::trunc(v * q + 0.5);
    if (!(std::fabs(k) < 2.0e9)) return false;
    key = static_cast<int32_t>(k);
    return true;
}

}  // namespace

const JobOptions& PickImport_XYP_Job::declaredOptions()
{
    static const JobOptions options{
        JobOption::number("leBin", 20.0, 1.0, 2000.0),
        // Rx,Ry,Sx,Sy,Pick or Sx,Sy,Rx,Ry,Pick.
        JobOption::choice("combShotOrRec", "0", {"0", "1"}),
        JobOption::choice("Delimit", "Space", {"Comma", "Space"}),
        // The pick column the file's picks go into, and the file.
        JobOption::name("pickName", true),
        JobOption::path("File", true).existing(),
        JobOption::flag("Kill", false),
    };
    return options;
}

void PickImport_XYP_Job::run()
{
    const JobRecord o = record(declaredOptions());
    record_whole().printContents("", true);
    const std::string mergeName = o.merge();
    const std::string root = o.root();
    const bool shotFirst = o.count("combShotOrRec") != 0;
    auto merge = mergejob_open(*this, kClassName, root, mergeName, Program_Merge::Parts_TablesAndDatasets);
    if (!merge) return;
    const double bin = o.number("leBin");
    const std::string pickName = o.text("pickName");
    const std::string file = o.text("File");
    const RootPath fileAt = VelmoraAppData::root_path_of(file);
    const bool blank = PickText::blankForm(o.text("Delimit"));
    o.flag("Kill");
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    if (!fs.file_exists(fileAt)) {
        result_failed(std::string(kClassName) + ": no file \"" + file + "\"");
        return;
    }

    const double q = 1.0 / bin;
    Stopwatch clock;
    // A file of another kind matches no trace: the picks stay, and the job
    // says it did nothing. The picks of all datasets land together or not
    // at all.
    int64_t matched = 0;
    bool opened = true;
    bool fileRead = false;
    std::vector<std::string> fileLines;
    // Lines whose pick is no number refuse the file; a file that would only
    // clear picks changes none. What the column becomes is counted: picks
    // set, cleared by the file (below 0.5) and cleared as not in it.
    int64_t notPicks = 0, firstNotPick = 0, skipped = 0, pickLines = 0;
    // Picks no float holds refuse the file too, and so do lines within half
    // a bin of two shots or stations (either could be meant) and lines
    // that give a trace another pick than an earlier line: the import
    // would have to guess. A line repeating a trace's pick is counted.
    int64_t tooLarge = 0, firstTooLarge = 0, onShared = 0, firstOnShared = 0, conflicts = 0, firstConflict = 0;
    int64_t conflictWith = 0, repeats = 0;
    std::string tooLargeText, tooLargeWhy, sharedText, conflictText;
    // The first line that holds anything, for a file of no pick line at all.
    std::string firstText;
    int64_t firstTextLine = 0;
    // The lines that matched in some connection.
    std::vector<bool> lineMatched;
    std::string notPickText;
    int64_t set = 0, clearedByFile = 0, notGiven = 0;
    int64_t connections = 0, produced = 0;
    for (int32_t i = 0; i < merge->connection_count(); ++i)
        if (merge->connection(i)) ++connections;
    bool nothingSet = false;
    const auto produce = [&](size_t c, Dataset_Base& d, const Program_Merge::PickAdd& add) {
        Dataset_Base* dataset = &d;
        dataset->pickImport_XY_prepMaps(bin, merge->shot_table(), merge->station_table());
        dataset->PickImport_XY_PickName = pickName;

        // The file's lines, read once for every connection.
        if (!fileRead) {
            fileRead = true;
            opened = fs.text_read(fileAt, fileLines, true);
        }
        if (!opened) {
            std::cout << "PickImport_XYP_Job::run() cannot open " << file << std::endl;
            return false;
        }
        m_numLines = m_tokensOk = m_numValid = m_numBadKey = m_numBadShotKey = m_numBadRecKey = 0;
        notPicks = skipped = pickLines = 0;
        tooLarge = onShared = conflicts = repeats = 0;
        // The line that gave each trace its pick, by child shot and station.
        std::map<std::pair<int32_t, int32_t>, int64_t> givenBy;
        int64_t badRecPrinted = 0;
        for (std::string line : fileLines) {
            ++m_numLines;
            // A byte-order mark is no part of the first line's text.
            if (m_numLines == 1) PickText::byteOrderMark_strip(line);
            bool used = false;
            PickText::XypLine read;
            int32_t isx = 0, isy = 0, irx = 0, iry = 0;
            const bool pickLine = PickText::xyp_read(line, blank, shotFirst, read);
            if (!pickLine) ++skipped;
            if (firstTextLine == 0 && line.find_first_not_of(" \t\r") != std::string::npos) {
                firstTextLine = m_numLines;
                firstText = line;
            }
            if (pickLine && !read.pickIsNumber) {
                if (notPicks++ == 0) {
                    firstNotPick = m_numLines;
                    notPickText = line;
                }
                continue;
            }
            // A pick is a time within a trace (or none): one beyond any
            // trace, or beyond a float, is no value the column holds.
            std::string why;
            if (pickLine && (std::fabs(read.pick) > std::numeric_limits<float>::max() ||
                             !PickTime::read(read.pick, PickTime::kLongestTraceMs, &why))) {
                if (tooLarge++ == 0) {
                    firstTooLarge = m_numLines;
                    tooLargeText = line;
                    tooLargeWhy = why.empty() ? "beyond the range of a float" : why;
                }
                continue;
            }
            if (pickLine) {
                ++pickLines;
                const double sx = read.shotX, sy = read.shotY, rx = read.recX, ry = read.recY, pick = read.pick;
                used = binKey(sx, q, isx) && binKey(sy, q, isy) && binKey(rx, q, irx) && binKey(ry, q, iry);
                if (used) {
                    // Each position matches the one point within half a bin
                    // of it; a position two points are that near could be
                    // either's.
                    std::string sharedShot, sharedStation;
                    const int32_t shotChild = dataset->pickImport_XY_find(true, sx, sy, sharedShot);
                    const int32_t recChild = dataset->pickImport_XY_find(false, rx, ry, sharedStation);
                    if (shotChild == -2 || recChild == -2) {
                        if (onShared++ == 0) {
                            firstOnShared = m_numLines;
                            sharedText = recChild == -2 ? sharedStation : sharedShot;
                        }
                        ++m_tokensOk;
                        continue;
                    }
                    const bool shotOk = shotChild >= 0;
                    const bool recOk = recChild >= 0;
                    if (m_numLines <= 9)
                        std::cout << "PickImport_XYP_Job::run() " << " isx " << isx << " isy " << isy << " irx "
                                  << irx << " iry " << iry << " shot_ok " << shotOk << " rec_ok " << recOk
                                  << std::endl;
                    if (!recOk) {
                        ++m_numBadRecKey;
                        if (badRecPrinted < 9) {
                            ++badRecPrinted;
                            int64_t minDiff = 10000000;
                            for (const auto& entry : dataset->PickImport_XY_StationMap)
                                minDiff = std::min<int64_t>(
                                    minDiff, std::llabs(int64_t(entry.first.first) - irx) +
                                                 std::llabs(int64_t(entry.first.second) - iry));
                            std::cout << "PickImport_XYP_Job::run() bad rec " << " mindiff " << minDiff
                                      << " numlines " << m_numLines << "   "
                                      << format_c("Error %s,%s   %0.1f,%0.1f", std::string(read.first).c_str(),
                                                  std::string(read.second).c_str(), rx, ry)
                                      << std::endl;
                        }
                    }
                    if (!shotOk) {
                        ++m_numBadShotKey;
                        ++m_numBadKey;
                    } else if (recOk) {
                        auto entry = dataset->m_pickImportShots.find(shotChild);
                        const float value = pick < 0.5 || !std::isfinite(pick) ? -9999.0f : static_cast<float>(pick);
                        if (entry != dataset->m_pickImportShots.end() && entry->second) {
                            const auto [at, fresh] = entry->second->m_picks.emplace(recChild, value);
                            const auto [first, firstFresh] =
                                givenBy.emplace(std::make_pair(shotChild, recChild), m_numLines);
                            static_cast<void>(firstFresh);
                            if (!fresh && at->second == value) {
                                ++repeats;
                            } else if (!fresh && conflicts++ == 0) {
                                firstConflict = m_numLines;
                                conflictWith = first->second;
                                conflictText = line;
                            }
                        }
                        ++m_numValid;
                        if (lineMatched.size() < static_cast<size_t>(m_numLines)) lineMatched.resize(m_numLines);
                        lineMatched[static_cast<size_t>(m_numLines - 1)] = true;
                    } else {
                        ++m_numBadKey;
                    }
                    ++m_tokensOk;
                }
            }
            if ((used || m_numLines == 1) && m_tokensOk % 1000000 == 0) {
                std::cout << "PickImport_XYP_Job::run, " << " connector " << c << " tokens_ok " << m_tokensOk
                          << " lineCount " << m_tokensOk << " nonzero " << 0 << " numValid " << m_numValid
                          << " numBadKey " << m_numBadKey << " numBadRecKey " << m_numBadRecKey
                          << " numBadShotKey " << m_numBadShotKey << " time "
                          << clock.elapsed_sec(true) << std::endl;
            }
        }
        if (notPicks > 0 || tooLarge > 0 || onShared > 0 || conflicts > 0) return false;
        matched += m_numValid;
        if (m_numValid > 0) {
            std::cout << "PickImport_XYP_Job::run, numValid > 0 call pickImport_XY_picks " << std::endl;
            dataset->pickImport_XY_picks([&](int64_t counter, float pick, bool given) {
                ++(!given ? notGiven : pick > 0.0f ? set : clearedByFile);
                add(pickName, counter, pick);
            });
        }
        // The last connection: a write that sets no pick would only erase.
        if (++produced == connections && matched > 0 && set == 0) {
            nothingSet = true;
            return false;
        }
        return true;
    };
    const bool stored = merge->picks_write_everywhere(produce);
    const auto count = int_to_text_grouped;
    const std::string source = std::string(kClassName) + ": \"" + file + "\"";
    if (!opened) return result_failed(std::string(kClassName) + ": cannot open \"" + file + "\"; no picks stored");
    if (notPicks > 0) {
        const std::string refusal = source + ": " + count(notPicks) + " lines give no pick (the first, line " +
                                    std::to_string(firstNotPick) + ": \"" + name_printable(notPickText) +
                                    "\"); no pick is changed";
        VELMORA_REPORT(refusal);
        return result_failed(refusal);
    }
    // The first of the refusals the file earns, in the order the lines are
    // judged.
    std::string refusal;
    const auto quoted = [](const std::string& text) { return "\"" + name_printable(text) + "\""; };
    if (tooLarge > 0)
        refusal = source + ": " + count(tooLarge) + " lines give a pick that is no time within a trace (the first, line " +
                  std::to_string(firstTooLarge) + ": " + quoted(tooLargeText) + ", " + tooLargeWhy +
                  "); no pick is changed";
    else if (onShared > 0)
        refusal = source + ": " + count(onShared) + " lines lie within half the " + format_c("%g", bin) +
                  " m bin of two points (the first, line " + std::to_string(firstOnShared) + ": " +
                  sharedText + "); a bin narrower than the spacing matches them; no pick is changed";
    else if (conflicts > 0)
        refusal = source + ": " + count(conflicts) + " lines give a trace another pick than an earlier line (the first, line " +
                  std::to_string(firstConflict) + ": " + quoted(conflictText) + ", after line " +
                  std::to_string(conflictWith) + "); no pick is changed";
    if (!refusal.empty()) {
        VELMORA_REPORT(refusal);
        return result_failed(refusal);
    }
    if (nothingSet) {
        const std::string refusal = source + ": no line sets a pick (the " + count(matched) +
                                    " lines that match a shot and station give picks below 0.5); no pick is changed";
        VELMORA_REPORT(refusal);
        return result_failed(refusal);
    }
    // Lines of text and none a pick line: the delimiter or the fields are
    // not the ones the job reads, and the file is refused saying so.
    if (pickLines == 0 && firstTextLine > 0 && stored) {
        std::vector<std::string> fields;
        PickText::tokens(firstText, blank, fields);
        std::vector<std::string> other;
        PickText::tokens(firstText, !blank, other);
        std::string line = source + ": no line is a pick line: line " + std::to_string(firstTextLine) + ", " +
                           quoted(firstText) + ", has " + count(static_cast<int64_t>(fields.size())) +
                           (fields.size() == 1 ? " field" : " fields") + " split at " +
                           (blank ? "blanks" : "commas") + " (Delimit \"" + o.text("Delimit") +
                           "\"), the job needs 5 (two positions and the pick)";
        if (other.size() == 5)
            line += "; split at " + std::string(blank ? "commas" : "blanks") + " it has 5 (Delimit \"" +
                    (blank ? "Comma" : "Space") + "\")";
        line += "; no pick is changed";
        VELMORA_REPORT(line);
        return result_failed(line);
    }
    if (!stored) return result_failed(std::string(kClassName) + ": " + merge->picks_failure_text());
    if (matched == 0)
        return result_nothing_to_do(std::string("no line of \"") + file + "\" matched a shot and station");
    comment_add(source + ": " + count(set) + " picks set, " + count(clearedByFile) + " cleared by the file and " +
                count(notGiven) + " cleared as not in it, of " + count(set + clearedByFile + notGiven) +
                " traces; " + count(pickLines - std::count(lineMatched.begin(), lineMatched.end(), true)) +
                " lines matched no shot and station, " + count(skipped) + " lines are not pick lines" +
                (repeats > 0 ? "; " + count(repeats) + " lines repeat the pick of an earlier line" : ""));
    // The picks stand in the merge: the run is told as done even where its
    // summary can no longer be written.
    result_work_whole();
}

const JobOptions& PickImport_LinePointPick_Job::declaredOptions() { return PickImport_XYP_Job::declaredOptions(); }

void PickImport_LinePointPick_Job::run()
{
    const JobRecord o = record(declaredOptions());
    record_whole().printContents("", true);
    const std::string mergeName = o.merge();
    const std::string root = o.root();
    auto merge = mergejob_open(*this, kClassName, root, mergeName, Program_Merge::Parts_TablesAndDatasets);
    if (!merge) return;
    o.text("pickName");
    o.text("File");
    o.text("Delimit");
    o.flag("Kill");
    result_failed(std::string(kClassName) + ": line/point pick import is not available");
}

}  // namespace Tarnwick
