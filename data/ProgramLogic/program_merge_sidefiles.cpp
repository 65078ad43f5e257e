// The side files of a merge, directly in its folder: the work-area polygon
// ("polygon.csv"), the profile locations ("locations"), the two moveout
// trends ("MoveoutTrend", "MoveoutTrend_Azimuth"), the notes ("Notes.txt")
// and the pick history ("History.txt").
#include "data/ProgramLogic/program_merge.h"

#include "data/Refraction/moveouttrend_azimuth.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Shared/buffer.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/location.h"
#include "data/Shared/polygon.h"
#include "data/Shared/polygon_outline.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"

#include <cmath>
#include <iostream>

namespace Tarnwick {

namespace {

const char* kSource = "data/ProgramLogic/program_merge";

// These names fix where a merge's side files are found. The polygon and trend loaders treat a file
// that does not exist as normal, so a changed name shows up as missing data and not as an error.
constexpr const char* kPolygonFile = "polygon.csv";
constexpr const char* kLocationsFile = "locations";
constexpr const char* kTrendFile = "MoveoutTrend";
constexpr const char* kTrendAzimuthFile = "MoveoutTrend_Azimuth";
constexpr const char* kNotesFile = "Notes.txt";
constexpr const char* kHistoryFile = "History.txt";
// Also serves as the mark of a history file: history_text discards what it read when the first
// line is anything else, so a new wording here would make existing logs count as foreign.
constexpr const char* kHistoryTitle = "Pick history";
// Lines that look empty hold one blank: the text reader drops empty lines.
constexpr const char* kBlankLine = " ";

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// The leading number of a token (0 when there is none, or it is not finite).
double leadingNumber(const std::string& token)
{
    const double v = strtod_c(token.c_str());
    return std::isfinite(v) ? v : 0.0;
}

// The token starts with a finite number.
bool isNumber(const std::string& token)
{
    // The end pointer separates a real zero from text: it stays at the token's start when nothing
    // was parsed, while leadingNumber gives 0 in both cases. Text after the number is accepted.
    const char* end = token.c_str();
    const double v = strtod_c(token.c_str(), &end);
    return end != token.c_str() && std::isfinite(v);
}

// The first line of a history file names it, whether or not an editor put a
// UTF-8 byte-order mark before it or a carriage return after it.
bool isHistoryTitle(std::string line)
{
    static const std::string kBom = "\xEF\xBB\xBF";
    // Comparing from position 0 is valid for a line shorter than the mark, even an empty one; it
    // simply does not match.
    if (line.compare(0, kBom.size(), kBom) == 0) line.erase(0, kBom.size());
    while (!line.empty() && line.back() == '\r') line.pop_back();
    return line == kHistoryTitle;
}

}  // namespace

// ============================================================================
// Polygon
// ============================================================================

std::shared_ptr<Polygon> Program_Merge::polygon()
{
    // Reads the file on first use only. Both polygon_load and polygon_set leave an object behind,
    // so the result is not null and can be empty instead; it is the merge's own polygon, not a
    // copy.
    if (!m_polygon) polygon_load();
    return m_polygon;
}

// Fills a new object before replacing the member, so whoever still holds the previous polygon
// keeps it unchanged. Without a file the merge gets an empty polygon, which also stops later calls
// from looking again.
void Program_Merge::polygon_load()
{
    auto polygon = std::make_shared<Polygon>();
    const RootPath path = file(kPolygonFile);
    if (path.valid() && fs().file_exists(path)) polygon->readCSV(path);
    m_polygon = polygon;
}

// A null argument stands for an empty polygon. Memory changes first and stays changed when the
// save fails, so false means "not on disk", not "not set". A merge that is not valid has nowhere
// to save and answers true.
bool Program_Merge::polygon_set(const std::shared_ptr<Polygon>& polygon)
{
    m_polygon = polygon ? polygon : std::make_shared<Polygon>();
    const RootPath path = file(kPolygonFile);
    return !valid() || saved(m_polygon->saveCSV(path), path);
}

bool Program_Merge::polygon_valid()
{
    return polygon()->pointCount() >= 3;
}

// An empty string means the polygon can be used; otherwise the text is meant for the user. No
// corners gives the "no polygon yet" message, 1 gives "1 corner", 2 gives "2 corners", and 3 or
// more gives no refusal.
std::string Program_Merge::polygon_refusal()
{
    const int64_t corners = polygon()->pointCount();
    if (corners >= 3) return std::string();
    const std::string draw =
        "on a map of the merge, choose the mouse action \"Define polygon\" (its Options tab), click the "
        "polygon's corners and double-click to close it";
    if (corners == 0) return "There is no polygon yet: " + draw + ".";
    return "The polygon has " + std::to_string(corners) + (corners == 1 ? " corner" : " corners") +
           "; it needs at least 3: draw it again (" + draw + ").";
}

// When the shots and stations give fewer than 3 outline corners the current polygon stays and the
// answer is still true, so true does not prove that the polygon changed.
bool Program_Merge::polygon_from_geometry()
{
    Polygon_Outline outline(10.0);
    const auto result = outline.compute({shots_owned(), stations_owned()});
    if (result->pointCount() < 3) return true;
    return polygon_set(result);
}

void Program_Merge::notify_polygon_changed()
{
    Q_EMIT ipc_polygon_changed(m_mergeName);
}

void Program_Merge::emit_ipc_line(double x1, double y1, double x2, double y2)
{
    std::cout << "emit_ipc_line " << x1 << " " << x2 << std::endl;
    Q_EMIT ipc_line(x1, y1, x2, y2);
}

// The selection is stored before the signal goes out, so a directly connected slot that reads it
// back finds the new trace.
void Program_Merge::broadcastSelectedTrace(int64_t shot, int64_t station)
{
    m_selectedShot = shot;
    m_selectedStation = station;
    Q_EMIT ipc_selectTrace(m_mergeName, shot, station);
}

// ============================================================================
// Locations
// ============================================================================

std::shared_ptr<Location> Program_Merge::location(int index)
{
    // A bad index yields a fresh Location outside the list: the caller has something to read, but
    // changes made to it are not saved with the merge.
    if (index < 0 || index >= location_count()) {
        VELMORA_REPORT("bad index");
        return std::make_shared<Location>();
    }
    return m_locations[static_cast<size_t>(index)];
}

// Compares squared distances, which order the same way as distances and need no root. Of two
// equally near locations the earlier in the list wins; an empty list gives null, so callers must
// test the result.
std::shared_ptr<Location> Program_Merge::location_nearest(double x, double y)
{
    std::shared_ptr<Location> nearest;
    double best = 1e60;
    for (const auto& location : m_locations) {
        if (!location) continue;
        const double d = (location->m_x - x) * (location->m_x - x) + (location->m_y - y) * (location->m_y - y);
        if (d < best) {
            best = d;
            nearest = location;
        }
    }
    return nearest;
}

void Program_Merge::locations_load()
{
    m_locations.clear();
    if (valid()) Location::locations_read(file(kLocationsFile), m_locations);
}

bool Program_Merge::locations_save()
{
    if (!valid()) return true;
    const RootPath path = file(kLocationsFile);
    return saved(Location::locations_save(path, m_locations), path);
}

// Two answers are given: the return value says whether the file was usable, and "stored" whether
// the new list reached the disk. Four tokens start a location (name, x, y, z) and two tokens add a
// pair to the latest one. So "A 100 200 5" followed by "10 1500" gives one location with one pair;
// a pair before the first location is skipped.
bool Program_Merge::locations_import_csv(const RootPath& path, bool& stored)
{
    stored = true;
    // Read whole before anything stored changes: a file of another kind
    // must not empty the merge's list.
    std::vector<std::shared_ptr<Location>> read;
    // A line of four ordinary words would also build an entry, at 0, 0, so a filled list proves
    // nothing. At least one line with numbers for both x and y is required before the file is
    // accepted.
    bool placed = false;
    std::vector<std::string> lines;
    fs().text_read(path, lines, false);
    std::shared_ptr<Location> current;
    for (const std::string& line : lines) {
        std::vector<std::string> tokens;
        string_split(line, tokens);
        if (tokens.size() == 4) {
            current = std::make_shared<Location>();
            current->m_name = tokens[0];
            current->m_x = leadingNumber(tokens[1]);
            current->m_y = leadingNumber(tokens[2]);
            current->m_z = leadingNumber(tokens[3]);
            read.push_back(current);
            placed = placed || (isNumber(tokens[1]) && isNumber(tokens[2]));
        } else if (tokens.size() == 2 && current) {
            current->m_pairs.emplace_back(leadingNumber(tokens[0]), leadingNumber(tokens[1]));
        }
    }
    if (!placed) return false;
    m_locations = std::move(read);
    stored = locations_save();
    // Sent even when the save failed, because the list in memory has been replaced either way.
    Q_EMIT signal_locations_changed();
    return true;
}

bool Program_Merge::locations_clear()
{
    m_locations.clear();
    return locations_save();
}

// ============================================================================
// Moveout trends
// ============================================================================

void Program_Merge::moveoutTrend_load()
{
    // The two files are read independently, and one that is missing or unreadable leaves its
    // member as it was. Both members must hold an object by the time moveoutTrend_save runs, since
    // it dereferences them without a test.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto read = [](const RootPath& path) -> std::shared_ptr<Buffer> {
        if (!path.valid() || !fs().file_exists(path)) return nullptr;
        bool ok = false;
        auto buffer = fs().buffer_read_file(path, &ok);
        return ok ? buffer : nullptr;
    };
    if (const auto buffer = read(file(kTrendFile))) m_moveoutTrend = std::make_shared<MoveoutTrendData>(buffer);
    if (const auto buffer = read(file(kTrendAzimuthFile)))
        m_moveoutTrendAzimuth = std::make_shared<MoveoutTrend_Azimuth>(buffer);
}

std::shared_ptr<MoveoutTrendData> Program_Merge::moveoutTrend()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_moveoutTrend;
}

std::shared_ptr<MoveoutTrend_Azimuth> Program_Merge::moveoutTrendAzimuth()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_moveoutTrendAzimuth;
}

// The azimuth trend is written only after the plain trend was stored, so the first failure ends
// the save. The signal goes out in every case, also for a merge that is not valid, which counts as
// stored.
bool Program_Merge::moveoutTrend_save()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    bool stored = true;
    if (valid()) {
        auto trend = std::make_shared<Buffer>(1000);
        m_moveoutTrend->serialize(trend);
        const RootPath trendFile = file(kTrendFile);
        stored = saved(fs().buffer_save_file(trendFile, trend, true), trendFile);
        if (stored) {
            auto azimuth = std::make_shared<Buffer>(1000);
            m_moveoutTrendAzimuth->serialize(azimuth);
            const RootPath azimuthFile = file(kTrendAzimuthFile);
            stored = saved(fs().buffer_save_file(azimuthFile, azimuth, true), azimuthFile);
        }
    }
    Q_EMIT signal_trend_modified();
    return stored;
}

// ============================================================================
// Notes and history
// ============================================================================

std::vector<std::string> Program_Merge::notes_text()
{
    // The file is the authority: it is read again on each call, and lines in memory that were not
    // saved are dropped. The caller receives a copy.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_notes.clear();
    if (valid() && fs().dir_exists(m_mergeFolder))
        fs().text_read(file(kNotesFile), m_notes, false);
    return m_notes;
}

bool Program_Merge::notes_add(const std::string& text)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Reads the file again so that the save below keeps what it holds now. The lock is taken a
    // second time inside this call, which is why the mutex has to be recursive.
    notes_text();
    // Inserted at the front in reverse, so the file reads time, text, blank line, then the older
    // notes: the newest note comes first.
    m_notes.insert(m_notes.begin(), kBlankLine);
    m_notes.insert(m_notes.begin(), text);
    m_notes.insert(m_notes.begin(), time_now_string());
    return notes_save();
}

bool Program_Merge::notes_save()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    bool stored = true;
    if (valid() && fs().dir_exists(m_mergeFolder)) {
        const RootPath notes = file(kNotesFile);
        stored = saved(fs().text_save(notes, m_notes), notes);
    }
    Q_EMIT signal_notes_changed();
    return stored;
}

void Program_Merge::history_append(const std::string& text, bool withTime, bool withBlank, bool save)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // A merge that has not read its history yet (a new one) reads or starts
    // it first, so that a save keeps the file's lines and its title.
    if (m_history.empty()) history_text();
    // Entries go to the end, in the order blank line, time, text, so the log reads oldest first,
    // unlike the notes.
    if (withBlank) m_history.push_back(kBlankLine);
    if (withTime) m_history.push_back(time_now_string());
    m_history.push_back(text);
    // Without a save the entry lives in memory only, and the next history_text call, which reads
    // the file again, drops it. A series of entries should therefore end with a saved one.
    if (save) history_save();
}

std::vector<std::string> Program_Merge::history_text()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_history.clear();
    if (valid() && fs().dir_exists(m_mergeFolder))
        fs().text_read(file(kHistoryFile), m_history, false);
    // A file that does not begin with the title is not taken for a log: its lines are dropped here
    // and the standard opening lines take their place.
    if (!m_history.empty() && !isHistoryTitle(m_history.front())) m_history.clear();
    // A log not yet written starts with its title; the first entry saved
    // stores it.
    if (m_history.empty()) m_history = {kHistoryTitle, "This does NOT list processing flow modifications", kBlankLine};
    return m_history;
}

void Program_Merge::history_save()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The merge's log of what was done: the operations it describes answer
    // for their own files, and the file layer reports a failure here.
    if (valid() && fs().dir_exists(m_mergeFolder))
        static_cast<void>(fs().text_save(file(kHistoryFile), m_history));
    Q_EMIT signal_history_changed();
}

}  // namespace Tarnwick
