#include "data/Job/Import/gliimportjob.h"

#include "data/Job/Import/mergejobstart.h"
#include "data/Gather/gather.h"
#include "data/Job/joboptions.h"
#include "data/Shared/array_velmora.h"
#include "data/ProgramLogic/ipc_sender.h"
#include "data/ProgramLogic/mergebuilder_seismicdataset.h"
#include "data/ProgramLogic/seismicdatasetbuilder.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/picktime.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

namespace Tarnwick {

namespace {

const char* kSource = "data/Job/Import/gliimportjob";

// The tokens of a line: pieces between spaces, trimmed of white space at
// both ends, empty pieces dropped (a tab does not separate); the line ends at
// a NUL. Up to `maxTokens` kept, all counted.
int tokenize(std::string_view line, std::string_view* tokens, int maxTokens)
{
    auto white = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    const char* p = line.data();
    const char* const end = p + line.size();
    int n = 0;
    while (p < end) {
        const char* start = p;
        while (p < end && *p != ' ' && *p != '\0') ++p;
        const char* a = start;
        const char* b = p;
        while (a < b && white(*a)) ++a;
        while (b > a && white(b[-1])) --b;
        if (b > a) {
            if (n < maxTokens) tokens[n] = std::string_view(a, static_cast<size_t>(b - a));
            ++n;
        }
        if (p < end && *p == '\0') break;
        ++p;
    }
    return n;
}

bool keyword(std::string_view token, const char* word)
{
    const size_t n = std::strlen(word);
    if (token.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = token[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i]) return false;
    }
    return true;
}

std::string_view unsigned_part(std::string_view token)
{
    if (token.size() > 1 && token[0] == '+' && token[1] != '-') token.remove_prefix(1);
    return token;
}

// A whole token as a 32-bit integer plus the offset, within 32 bits.
bool parse_id(std::string_view token, int64_t offset, int64_t& out)
{
    token = unsigned_part(token);
    int32_t value = 0;
    const auto r = std::from_chars(token.data(), token.data() + token.size(), value);
    if (r.ec != std::errc() || r.ptr != token.data() + token.size()) return false;
    const int64_t sum = static_cast<int64_t>(value) + offset;
    if (sum < std::numeric_limits<int32_t>::min() || sum > std::numeric_limits<int32_t>::max()) return false;
    out = sum;
    return true;
}

// A whole token as a double within the range of a 32-bit float (the columns
// of elevations and picks are floats): read as a double, so that a
// coordinate of millions of metres keeps its millimetres.
bool parse_real(std::string_view token, double& out)
{
    token = unsigned_part(token);
    double value = 0.0;
    const auto r = std::from_chars(token.data(), token.data() + token.size(), value);
    if (r.ec != std::errc() || r.ptr != token.data() + token.size() || !std::isfinite(value) ||
        std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max()))
        return false;
    out = value;
    return true;
}

// A whole token as a pick's value, any double ("inf", "nan" and a value
// beyond a double are values, left to PickTime to refuse); false for a token
// that is no number.
bool parse_pick(std::string_view token, double& out)
{
    token = unsigned_part(token);
    double value = 0.0;
    const auto r = std::from_chars(token.data(), token.data() + token.size(), value);
    if (r.ptr != token.data() + token.size() || token.empty()) return false;
    if (r.ec == std::errc::result_out_of_range) {
        const size_t e = token.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < token.size() && token[e + 1] == '-';
        value = tiny ? 0.0 : (token[0] == '-' ? -HUGE_VAL : HUGE_VAL);
    } else if (r.ec != std::errc()) {
        return false;
    }
    out = value;
    return true;
}

// The header slots of one shot gather.
struct Slots {
    explicit Slots(Gather& g)
    {
        pick = g.headerIndexAdd("Trace", "Pick_User", 6);
        shotID = g.headerIndexAdd("Shot", "ShotID", 3);
        traceShotID = g.headerIndexAdd("Trace", "ShotID", 3);
        shotPoint = g.headerIndexAdd("Shot", "PointNumber", 3);
        shotLine = g.headerIndexAdd("Shot", "LineNumber", 3);
        shotIndex = g.headerIndexAdd("Shot", "PointIndex", 3);
        shotEasting = g.headerIndexAdd("Shot", "Easting", 6);
        shotNorthing = g.headerIndexAdd("Shot", "Northing", 6);
        shotElevation = g.headerIndexAdd("Shot", "Elevation", 6);
        shotDepth = g.headerIndexAdd("Shot", "Depth", 6);
        shotUphole = g.headerIndexAdd("Shot", "Uphole", 6);
        shotWater = g.headerIndexAdd("Shot", "WaterDepth", 6);
        stationID = g.headerIndexAdd("Station", "StationID", 3);
        traceStationID = g.headerIndexAdd("Trace", "StationID", 3);
        stationPoint = g.headerIndexAdd("Station", "PointNumber", 3);
        stationLine = g.headerIndexAdd("Station", "LineNumber", 3);
        stationIndex = g.headerIndexAdd("Station", "PointIndex", 3);
        stationEasting = g.headerIndexAdd("Station", "Easting", 6);
        stationNorthing = g.headerIndexAdd("Station", "Northing", 6);
        stationElevation = g.headerIndexAdd("Station", "Elevation", 6);
        stationDepth = g.headerIndexAdd("Station", "Depth", 6);
        stationWater = g.headerIndexAdd("Station", "WaterDepth", 6);
        for (const int32_t slot : {pick, shotID, traceShotID, shotPoint, shotLine, shotIndex, shotEasting, shotNorthing,
                                   shotElevation, shotDepth, shotUphole, shotWater, stationID, traceStationID, stationPoint,
                                   stationLine, stationIndex, stationEasting, stationNorthing, stationElevation,
                                   stationDepth, stationWater})
            highest = std::max(highest, slot);
    }
    int32_t pick, shotID, traceShotID, shotPoint, shotLine, shotIndex, shotEasting, shotNorthing, shotElevation,
        shotDepth, shotUphole, shotWater, stationID, traceStationID, stationPoint, stationLine, stationIndex, stationEasting,
        stationNorthing, stationElevation, stationDepth, stationWater;
    int32_t highest = 0;
};

struct ShotLine {
    int64_t id = 0;
    double easting = 0.0, northing = 0.0, elevation = 0.0, depth = 0.0, uphole = 0.0;
};

}  // namespace

GliImportJob::ReadResult GliImportJob::read_file(const std::string& path, int64_t idOffset, Counts& counts,
                                                 const std::function<void(const std::shared_ptr<Gather>&)>& sink,
                                                 const std::function<void(int64_t shots)>& everyTenthShot,
                                                 int64_t& badLine, bool reuseGathers)
{
    badLine = 0;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const RootPath source = VelmoraAppData::root_path_of(path);
    if (!fs.file_exists(source)) return ReadResult::CannotOpen;
    const int64_t size = fs.file_size(source);
    const size_t fileIndex = counts.files.size();
    counts.files.push_back(path);

    std::shared_ptr<Gather> current;
    std::unique_ptr<Slots> slots;
    ShotLine shot;
    // The stations of the current shot: the pick and line of each.
    std::unordered_map<int64_t, std::pair<double, int64_t>> stationsOfShot;
    int64_t lineNumber = 0;
    ReadResult result = ReadResult::Ok;

    // Returns false on a bad number.
    auto line = [&](std::string_view text) {
        // A byte-order mark is no part of the first line's keyword.
        if (++lineNumber == 1 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
        std::string_view t[8];
        const int n = tokenize(text, t, 8);
        if (n < 6) return true;
        if (n >= 7 && keyword(t[0], "shot")) {
            ShotLine s;
            if (!parse_id(t[1], idOffset, s.id) || !parse_real(t[2], s.easting) || !parse_real(t[3], s.northing) ||
                !parse_real(t[4], s.elevation) || !parse_real(t[5], s.depth) || !parse_real(t[6], s.uphole))
                return false;
            if (!counts.shotIDs.insert(s.id).second) {
                counts.repeatedShot = s.id;
                result = ReadResult::RepeatedShot;
                return false;
            }
            if (current) sink(current);
            shot = s;
            stationsOfShot.clear();
            if (current && reuseGathers) {
                // The traces stay as spares and every header is written again.
                current->m_traceCount = 0;
            } else {
                current = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 0);
                slots = std::make_unique<Slots>(*current);
            }
            ++counts.shots;
            if (counts.shots % 10 == 0 && everyTenthShot) everyTenthShot(counts.shots);
            return true;
        }
        if (keyword(t[0], "trace") && !current) ++counts.tracesWithoutShot;
        if (keyword(t[0], "trace") && current) {
            int64_t station = 0;
            double easting = 0.0, northing = 0.0, elevation = 0.0, value = 0.0;
            if (!parse_id(t[1], idOffset, station) || !parse_real(t[2], easting) || !parse_real(t[3], northing) ||
                !parse_real(t[4], elevation) || !parse_pick(t[5], value))
                return false;
            // A pick is a time within a trace or no pick (any value below
            // 0): a value beyond that (infinite, NaN, past any trace) is
            // damage, and the import stores none of the file.
            std::string why;
            const std::optional<PickTime> time = PickTime::read(value, PickTime::kLongestTraceMs, &why);
            if (!time) {
                counts.badPickShot = shot.id;
                counts.badPickStation = station;
                counts.badPickWhy = why;
                result = ReadResult::BadPick;
                return false;
            }
            const double pick = time->stored();
            // A station given twice: once when the lines agree, else the
            // import would have to guess.
            const auto [given, fresh] = stationsOfShot.emplace(station, std::make_pair(pick, lineNumber));
            if (!fresh && given->second.first == pick) {
                ++counts.repeatedTraces;
                return true;
            }
            if (!fresh) {
                counts.twoPicksStation = station;
                counts.twoPicksShot = shot.id;
                counts.twoPicksFirstLine = given->second.second;
                result = ReadResult::TwoPicks;
                return false;
            }
            // A station stands at one place: one given another position
            // would have its offsets follow either.
            const Counts::Position position{easting, northing, elevation, lineNumber, fileIndex};
            if (const auto [first, firstTime] = counts.stationPositions.emplace(station, position);
                !firstTime && !(first->second == position)) {
                counts.twoPositionsStation = station;
                counts.twoPositionsFirst = first->second;
                counts.twoPositionsOther = position;
                result = ReadResult::TwoPositions;
                return false;
            }
            if (!time->picked())
                ++counts.badPicks;
            else
                ++counts.validPicks;
            ++counts.traces;
            if (counts.traces % 1000000 == 0)
                std::cout << "GliImportJob::execute traces " << counts.traces << " bad_picks " << counts.badPicks
                          << " valid_picks " << counts.validPicks << std::endl;
            const auto trace = current->newTrace();
            const Slots& s = *slots;
            const auto offset = static_cast<double>(idOffset);
            // Writing the highest slot grows the headers when needed; every
            // slot then lies within them and is written below.
            trace->setHeader(s.highest, 0.0);
            double* h = trace->m_headers->m_data;
            struct Put {
                double* h;
                void operator()(int32_t slot, double v) const { h[slot] = v; }
            } put{h};
            put(s.pick, pick);
            put(s.shotID, static_cast<double>(shot.id));
            put(s.traceShotID, static_cast<double>(shot.id));
            put(s.shotPoint, static_cast<double>(shot.id));
            put(s.shotLine, offset);
            put(s.shotIndex, 0.0);
            put(s.shotEasting, shot.easting);
            put(s.shotNorthing, shot.northing);
            put(s.shotElevation, shot.elevation);
            put(s.shotDepth, shot.depth);
            put(s.shotUphole, shot.uphole);
            put(s.shotWater, 0.0);
            put(s.stationID, static_cast<double>(station));
            put(s.traceStationID, static_cast<double>(station));
            put(s.stationPoint, static_cast<double>(station));
            put(s.stationLine, offset);
            put(s.stationIndex, 0.0);
            put(s.stationEasting, easting);
            put(s.stationNorthing, northing);
            put(s.stationElevation, elevation);
            put(s.stationDepth, 0.0);
            put(s.stationWater, 0.0);
            trace->m_headers->minmax_stale = true;
        }
        return true;
    };

    // Read in blocks under one open; a line may span two blocks.
    constexpr uint64_t kBlockBytes = uint64_t(1) << 20;
    std::string carry;
    bool stopped = false;
    const auto take = [&](const uint8_t* bytes, uint64_t got) {
        const char* text = reinterpret_cast<const char*>(bytes);
        size_t start = 0;
        for (size_t i = 0; i < got; ++i) {
            if (text[i] != '\n') continue;
            bool ok = true;
            if (!carry.empty()) {
                carry.append(text + start, i - start);
                ok = line(carry);
                carry.clear();
            } else {
                ok = line(std::string_view(text + start, i - start));
            }
            start = i + 1;
            if (!ok) {
                stopped = true;
                return false;
            }
        }
        carry.append(text + start, got - start);
        return true;
    };
    if (size > 0) {
        const auto block = std::make_shared<Buffer>(kBlockBytes);
        const bool read = fs.buffer_read_blocks(source, 0, static_cast<uint64_t>(size), kBlockBytes, block, take);
        // A file that could not be read through is no GLI file of fewer shots.
        if (!read && !stopped) return ReadResult::CannotOpen;
    }
    // Every line ends with a line feed: text after the last one is a line
    // cut short, whose last value would be read as whole.
    const bool cut = !stopped && std::any_of(carry.begin(), carry.end(), [](char c) {
        return c != ' ' && c != '\t' && c != '\r';
    });
    if (cut) {
        badLine = lineNumber + 1;
        return ReadResult::CutLine;
    }
    if (stopped) {
        badLine = lineNumber;
        if (result == ReadResult::Ok) result = ReadResult::BadNumber;
    } else if (current) {
        sink(current);
    }
    return result;
}

const JobOptions& GliImportJob::declaredOptions()
{
    // The bin size of the merge and its dataset, which also names the
    // units (below 66 meters, else feet).
    static const JobOptions options{
        JobOption::number("leSize", 100.0, 10.0, 1000.0),
        // A merge for each file, or one for all.
        JobOption::choice("cmbDatasetMethod", "0", {"0", "1"}),
        // The line numbers of the n-th file grow by n times this: limited as
        // the import window limits it, so that the sum stays in range.
        JobOption::count("leIncrement", 0, 0, 1000000000000),
        // The files: one ("fsgli") or a list ("Files", taken over the one).
        JobOption::path("fsgli", false),
        JobOption::list("Files", false),
        JobOption::name("leMergeName", true),
        JobOption::path("cmbVelmoraData", true),
    };
    return options;
}

void GliImportJob::run()
{
    const JobRecord o = record(declaredOptions());
    record_whole().printContents("", true);
    const int32_t method = o.count("cmbDatasetMethod");
    m_files.clear();
    if (o.holds("fsgli")) m_files = {o.text("fsgli")};
    if (o.holds("Files")) m_files = o.list("Files");
    m_mergeName = o.text("leMergeName");
    const std::string root = o.text("cmbVelmoraData");
    m_size = o.number("leSize");
    m_increment = o.count("leIncrement");

    const bool perFile = method != 1 && m_files.size() != 1;
    if (const std::string why = path_name_refusal(m_mergeName, name_limit(m_files.size(), perFile)); !why.empty()) {
        VELMORA_REPORT("GliImportJob: refused merge name \"" + name_printable(m_mergeName) + "\": " + why);
        result_failed("GliImportJob: refused merge name: " + why);
        return;
    }
    if (!IPC::isKnownDataRoot(root)) {
        const std::string why = IPC::dataRootRefusal("GliImportJob", root);
        VELMORA_REPORT(why);
        result_failed(why);
        return;
    }
    m_dataRoot = VelmoraAppData::data_root(root);

    // Every merge the import makes is free before anything is read, and what
    // killed imports left goes before a dataset chooses its name.
    std::vector<std::string> merges;
    if (!perFile) merges.push_back(m_mergeName);
    else
        for (size_t n = 0; n < m_files.size(); ++n) merges.push_back(m_mergeName + "_" + std::to_string(n + 1));
    for (const std::string& merge : merges) {
        if (!MergeBuilder_SeismicDataset::merge_taken(merge, m_dataRoot)) continue;
        const std::string refusal = mergejob_taken_refusal("GliImportJob", m_dataRoot, merge);
        VELMORA_REPORT(refusal);
        result_failed(refusal);
        return;
    }
    const RootPath picks = VelmoraAppData::datasets_kind_path(m_dataRoot, "Velmora_Picks");
    if (!save_check(picks.valid() && VelmoraFileSystem::instance().dir_create(picks), picks)) return;
    MergeBuilder_SeismicDataset::remove_interrupted_datasets(m_dataRoot, picks);

    if (!perFile) {
        m_reports = true;
        if (execute()) result_work_whole();
        return;
    }

    // One merge per file, each on a thread of its own.
    std::vector<std::unique_ptr<GliImportJob>> jobs;
    std::vector<std::thread> threads;
    std::vector<GliImportJob*> notStarted;
    for (size_t n = 0; n < m_files.size(); ++n) {
        auto job = std::make_unique<GliImportJob>();
        job->m_dataRoot = m_dataRoot;
        job->m_size = m_size;
        job->m_increment = 0;
        job->m_files = {m_files[n]};
        job->m_mergeName = m_mergeName + "_" + std::to_string(n + 1);
        job->m_reports = n == 0;
        // The monitor sees one end: this job's.
        job->m_finishOnDestroy = false;
        std::cout << "GliImportJob::run() root " << m_dataRoot.text() << " n " << n << " merge " << job->m_mergeName
                  << " file " << m_files[n] << std::endl;
        GliImportJob* raw = job.get();
        jobs.push_back(std::move(job));
        try {
            threads.emplace_back([raw] { raw->execute(); });
        } catch (const std::system_error& e) {
            if (notStarted.empty()) VELMORA_REPORT(std::string("GliImportJob: thread not started: ") + e.what());
            notStarted.push_back(raw);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(m_startDelayMs));
    }
    for (auto& t : threads) t.join();
    for (GliImportJob* job : notStarted) job->execute();
    int failed = 0;
    for (const auto& job : jobs) {
        for (const auto& line : job->m_detailsLines) m_detailsLines.push_back(line);
        if (job->info_get("Result") == "Failed") ++failed;
        // The per-file job's reasons and skipped lines become this job's.
        for (const auto& line : job->comments()) comment_add(line);
    }
    jobs.clear();
    if (failed > 0) result_failed("GliImportJob: " + std::to_string(failed) + " of the files were not imported");
    else result_work_whole();
}

size_t GliImportJob::name_limit(size_t fileCount, bool perFile)
{
    size_t room = DatasetBuildFolder::kNameRoom;
    if (perFile && fileCount >= 2) room += std::string("_").size() + std::to_string(fileCount).size();
    return kMaxNameBytes - room;
}

bool GliImportJob::execute()
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    if (m_reports) {
        setJobName("GLI import");
        setCurrent("Scanning file");
    }
    const std::string units = m_size < 66.0 ? "Meters" : "Feet";
    const RootPath place = VelmoraAppData::datasets_kind_path(m_dataRoot, "Velmora_Picks");
    if (!save_check(place.valid() && fs.dir_create(place), place)) return false;
    // The k-th name after the first.
    const auto nameOf = [place, this](int k) {
        return place.child("gli3d_import_v" + std::to_string(k + 1) + "_" + m_mergeName);
    };
    RootPath folder = place.child("gli3d_import_" + m_mergeName);
    for (int k = 1; DatasetBuildFolder::name_taken(folder); ++k) folder = nameOf(k);
    m_datasetFolder = folder;
    const double binSize = m_size;

    // The builder writes the folder aside, puts it at its name once whole
    // and holds it until the merge is in place: a run killed before leaves
    // what the next import's sweep removes, one that fails removes it
    // itself.
    auto builder = std::make_unique<SeismicDatasetBuilder>("DatasetMethod_KRV", folder, "Shot", units, false, binSize);
    builder->m_nextName = nameOf;
    Counts counts;
    for (size_t k = 0; k < m_files.size(); ++k) {
        const int64_t offset = static_cast<int64_t>(k) * m_increment;
        std::cout << "GliImportJob::execute file " << m_files[k] << std::endl;
        int64_t badLine = 0;
        const int64_t skippedBefore = counts.tracesWithoutShot;
        const ReadResult r = read_file(
            m_files[k], offset, counts, [&](const std::shared_ptr<Gather>& g) { builder->add_gather(g); },
            [&](int64_t shots) {
                if (m_reports) setCurrent(format_c("%d", static_cast<int>(shots)) + " shots");
            },
            badLine, true);
        if (r == ReadResult::CannotOpen) {
            VELMORA_REPORT("could not open " + m_files[k]);
            result_failed("GliImportJob: could not open " + m_files[k]);
            return false;
        }
        if (r == ReadResult::BadNumber) {
            result_failed("GliImportJob: bad number in line " + std::to_string(badLine) + " of " + m_files[k]);
            return false;
        }
        if (r == ReadResult::RepeatedShot) {
            const std::string refusal = "GliImportJob: shot " + std::to_string(counts.repeatedShot - offset) +
                                        " is given twice (again in line " + std::to_string(badLine) + " of " +
                                        m_files[k] + "): its traces would count twice";
            VELMORA_REPORT(refusal);
            result_failed(refusal);
            return false;
        }
        if (r == ReadResult::TwoPicks) {
            const std::string refusal = "GliImportJob: shot " + std::to_string(counts.twoPicksShot - offset) +
                                        " gives station " + std::to_string(counts.twoPicksStation - offset) +
                                        " two picks (lines " + std::to_string(counts.twoPicksFirstLine) + " and " +
                                        std::to_string(badLine) + " of " + m_files[k] + "); nothing is imported";
            VELMORA_REPORT(refusal);
            result_failed(refusal);
            return false;
        }
        if (r == ReadResult::BadPick) {
            const std::string refusal = "GliImportJob: " + m_files[k] + " is damaged: line " +
                                        std::to_string(badLine) + " (shot " +
                                        std::to_string(counts.badPickShot - offset) + ", station " +
                                        std::to_string(counts.badPickStation - offset) + "): the pick " +
                                        counts.badPickWhy + "; nothing is imported";
            VELMORA_REPORT(refusal);
            result_failed(refusal);
            return false;
        }
        if (r == ReadResult::TwoPositions) {
            const auto where = [&](const Counts::Position& p) {
                return "(" + format_shortest_c(p.easting) + ", " + format_shortest_c(p.northing) + ", " +
                       format_shortest_c(p.elevation) + ") in line " + std::to_string(p.line) + " of " +
                       counts.files[p.file];
            };
            const std::string refusal =
                "GliImportJob: station " + std::to_string(counts.twoPositionsStation - offset) +
                " is given two positions: " + where(counts.twoPositionsFirst) + " and " +
                where(counts.twoPositionsOther) + "; its offsets would follow either; nothing is imported";
            VELMORA_REPORT(refusal);
            result_failed(refusal);
            return false;
        }
        if (r == ReadResult::CutLine) {
            const std::string refusal = "GliImportJob: line " + std::to_string(badLine) + " of " + m_files[k] +
                                        ", its last, has no line end: the file ends inside it; nothing is imported";
            VELMORA_REPORT(refusal);
            result_failed(refusal);
            return false;
        }
        if (const int64_t skipped = counts.tracesWithoutShot - skippedBefore; skipped > 0) {
            const std::string line = "GliImportJob: " + int_to_text_grouped(skipped) +
                                     " trace lines before the first shot line of " + m_files[k] +
                                     " were skipped: no shot is theirs";
            VELMORA_REPORT(line);
            comment_add(line);
        }
    }
    if (counts.repeatedTraces > 0) {
        const std::string line = "GliImportJob: " + int_to_text_grouped(counts.repeatedTraces) +
                                 " trace lines repeat an earlier line of their shot and are read once";
        std::cout << line << std::endl;
        comment_add(line);
    }
    std::cout << "GliImportJob::execute shots " << counts.shots << " traces " << counts.traces << " bad_picks "
              << counts.badPicks << " valid_picks " << counts.validPicks << std::endl;
    if (counts.traces == 0) {
        result_nothing_to_do("no trace line in " + (m_files.size() == 1 ? m_files[0] : "the GLI files"));
        return false;
    }
    builder->m_addPickColumns = false;
    if (!builder->finish()) {
        result_failed("GliImportJob: the dataset " + folder.text() + " could not be finished");
        return false;
    }
    // At its name, or the next free one should another import have taken it.
    folder = builder->m_path;
    m_datasetFolder = folder;
    MergeBuilder_SeismicDataset merge;
    merge.m_binaryDatasets.push_back(folder);
    if (!merge.build(m_mergeName, m_dataRoot, binSize, "Meters") ||
        !VelmoraAppData::merge_path_existing(m_dataRoot, m_mergeName).valid()) {
        // The dataset is whole but no merge uses it: it goes, then its lock.
        builder->withdraw();
        result_failed("GliImportJob: the merge " + m_mergeName + " could not be built" +
                      (merge.m_refusal.empty() ? std::string() : " (" + merge.m_refusal + ")"));
        return false;
    }
    builder->merged();
    // The windows that list merges read the list again.
    IPC_Sender::instance()->send_mergeCreated(m_mergeName, m_dataRoot.text());
    return true;
}

}  // namespace Tarnwick
