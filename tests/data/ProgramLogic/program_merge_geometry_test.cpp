/*
 * Checks how Program_Merge changes its shot and station tables, and what it leaves in memory and
 * on disk when a save fails. Each test builds a SmallMerge, changes it, and often calls reopen(),
 * after which the tables come from disk and show what was really stored. SignalLog records the
 * signals of one merge object, so it has to be made anew after a reopen. The failure tests block a
 * file, expect false and the name of that file, and compare memory, files and reopened tables with
 * what was noted before. Shot IDs start at 1000 and station IDs at 2000, with eastings 10 apart
 * from 1000 on.
 */
#include "data/ProgramLogic/program_merge.h"

#include "data/DelayTime/model_dt.h"
#include "data/Gather/gather.h"
#include "data/Shared/bounds.h"
#include "data/Shared/coordinate_disguise.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/tablefilemanager.h"
#include "data/Shared/velmora.h"
#include "tests/data/ProgramLogic/small_merge_testing.h"
#include "tests/tools/foldersnapshot.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"
#include "tests/tools/merge_flags_testing.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::cellOf;
using Tarnwick::Test::Reports;
using Tarnwick::Test::SmallMerge;

namespace {

// Opened without text mode, so the bytes come back unchanged and stored column files can be
// compared too. A file that cannot be opened gives "<missing>", which an empty file does not.
std::string readText(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll().toStdString();
}

// The lines after the header of comma-separated text, each by column name.
std::vector<std::map<std::string, std::string>> csvRows(const std::string& text)
{
    // Skipping empty parts drops the piece after the last line break, which would otherwise count
    // as a row.
    const QStringList lines = QString::fromStdString(text).split('\n', Qt::SkipEmptyParts);
    std::vector<std::map<std::string, std::string>> rows;
    if (lines.isEmpty()) return rows;
    const QStringList names = lines[0].split(',');
    for (qsizetype l = 1; l < lines.size(); ++l) {
        // Cells are split at every comma without regard to quotes, so a text cell that holds a
        // comma would shift the cells after it.
        const QStringList cells = lines[l].split(',');
        std::map<std::string, std::string> row;
        for (qsizetype c = 0; c < names.size(); ++c)
            row[names[c].toStdString()] = c < cells.size() ? cells[c].toStdString() : "<none>";
        rows.push_back(row);
    }
    return rows;
}

std::string cellText(const std::map<std::string, std::string>& row, const std::string& name)
{
    const auto it = row.find(name);
    return it == row.end() ? "<no column>" : it->second;
}

// The merge's signals in the order they came, with their arguments.
struct SignalLog {
    // The connected functions keep a pointer to this log. It has to outlive the last signal of the
    // merge and must not be copied or moved once it is connected.
    explicit SignalLog(Program_Merge& m)
    {
        const auto add = [this](std::string s) { events.push_back(std::move(s)); };
        // There is no receiver object, so Qt calls the function directly while the signal is sent;
        // this is what makes the order of the entries the order of the signals.
        QObject::connect(&m, &Program_Merge::signal_shot_moved,
                         [add](int64_t id) { add("shot_moved " + std::to_string(id)); });
        QObject::connect(&m, &Program_Merge::signal_station_moved,
                         [add](int64_t id) { add("station_moved " + std::to_string(id)); });
        QObject::connect(&m, &Program_Merge::signal_paint_basemaps, [add] { add("paint"); });
        QObject::connect(&m, &Program_Merge::signal_database_modified, [add] { add("database"); });
        QObject::connect(&m, &Program_Merge::signal_shot_killed, [add](int64_t id, bool k) {
            // The flag is written as a number, so a kill of shot 1001 reads "shot_killed 1001 1".
            add("shot_killed " + std::to_string(id) + " " + std::to_string(k));
        });
        QObject::connect(&m, &Program_Merge::signal_shots_killed, [add](std::vector<int64_t> ids, bool k) {
            // Lists are logged by their length alone; which IDs were meant has to be checked in
            // the table.
            add("shots_killed " + std::to_string(ids.size()) + " " + std::to_string(k));
        });
        QObject::connect(&m, &Program_Merge::signal_stations_killed, [add](std::vector<int64_t> ids, bool k) {
            add("stations_killed " + std::to_string(ids.size()) + " " + std::to_string(k));
        });
        QObject::connect(&m, &Program_Merge::signal_shot_polarity_flipped,
                         [add](int64_t id) { add("shot_flipped " + std::to_string(id)); });
    }
    std::vector<std::string> events;
};

using Events = std::vector<std::string>;

}  // namespace

TEST(MergeGeometry, MovesStoreDistanceAndDirection)
{
    SmallMerge m;
    // Distance and direction are measured from the starting place, the angle in radians from east
    // towards north. Shot 1001 starts at 1010 and goes to 990, so it moves 20 at pi (west); shot
    // 1000 goes 10 north, which is pi / 2.
    struct Case {
        int64_t id;
        double e, n;
        double distance, direction;
    };
    // Shots stand at (1000 + 10 r, 5000).
    const Case cases[] = {{1000, 1000.0, 5010.0, 10.0, M_PI / 2},
                          {1001, 990.0, 5000.0, 20.0, M_PI},
                          {1002, 1020.05, 5000.0, 0.05, 0.0}};
    SignalLog log(*m);
    // Each move sends its own signal and then a repaint, so three moves give six entries.
    for (const Case& c : cases) EXPECT_TRUE(m->notify_shot_moved(c.id, c.e, c.n, true));
    EXPECT_EQ(log.events, (Events{"shot_moved 1000", "paint", "shot_moved 1001", "paint", "shot_moved 1002", "paint"}));

    // The columns reached the disk: a new merge object reads them back.
    auto shots = m.reopen()->shot_table();
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(cellOf(*shots, c.id, Hdr::Easting), c.e) << c.id;
        EXPECT_NEAR(cellOf(*shots, c.id, Hdr::DistanceMoved), c.distance, 1e-4) << c.id;
        EXPECT_NEAR(cellOf(*shots, c.id, Hdr::DirectionMoved), c.direction, 1e-5) << c.id;
    }

    // An unknown ID moves nothing and writes into no other row.
    EXPECT_EQ(m->geometry_move_point(shots, 4711, 0.0, 0.0, true), -1);
    // Row 0 is the one to watch: a failed lookup that fell back to the first row would have put
    // shot 1000 at 0.
    EXPECT_DOUBLE_EQ(cellOf(*shots, 1000, Hdr::Easting), 1000.0);
}

TEST(MergeGeometry, RecomputedMovesKeepSmallDistances)
{
    SmallMerge m;
    auto shots = m->shot_table();
    EXPECT_TRUE(m->notify_shot_moved(1000, 1000.0, 5020.0, true));
    // Back to 0.5 from the start, and a second shot exactly 1 away.
    m->geometry_move_point(shots, 1000, 1000.0, 5000.5, false);
    // Shot 1001 is set 1 north of its start with a stored distance of 7, which is wrong on
    // purpose: if the recomputation wrote this row, the 7 would turn into 1.
    ASSERT_TRUE(m->columns_write(shots, {Hdr::Northing, Hdr::DistanceMoved}, [](Table& t) {
        t.putDoubleByID(1001, Hdr::Northing, 5001.0);
        t.putDoubleByID(1001, Hdr::DistanceMoved, 7.0);
    }));
    EXPECT_TRUE(m->geometry_compute_moves());
    // geometry_move_point wrote the small distance itself; the recomputation
    // overwrites only moves beyond 1.
    EXPECT_NEAR(cellOf(*shots, 1000, Hdr::DistanceMoved), 0.5, 1e-6);
    EXPECT_NEAR(cellOf(*shots, 1000, Hdr::DirectionMoved), M_PI / 2, 1e-5);
    EXPECT_NEAR(cellOf(*shots, 1001, Hdr::DistanceMoved), 7.0, 1e-6);
    // No earlier step gave shot 1001 a direction, so this one comes from the recomputation: the
    // direction is written even where the distance is left alone.
    EXPECT_NEAR(cellOf(*shots, 1001, Hdr::DirectionMoved), M_PI / 2, 1e-5);

    // Back to the initial positions: every move is gone.
    SignalLog log(*m);
    EXPECT_TRUE(m->geometry_reset_to_initial());
    // The reset is told once for the whole table, with no moved signal for the single shots.
    EXPECT_EQ(log.events, (Events{"database", "paint"}));
    auto reread = m.reopen()->shot_table();
    EXPECT_DOUBLE_EQ(cellOf(*reread, 1000, Hdr::Northing), 5000.0);
    EXPECT_DOUBLE_EQ(cellOf(*reread, 1001, Hdr::Northing), 5000.0);
    EXPECT_DOUBLE_EQ(cellOf(*reread, 1000, Hdr::DirectionMoved), 0.0);
}

TEST(MergeGeometry, GatherTakesTheMovedShot)
{
    SmallMerge m;
    // The table is moved first; geometry_move_shot() below then carries the new place from the
    // table into a gather.
    EXPECT_TRUE(m->notify_shot_moved(1001, 1111.0, 5222.0, false));
    auto g = std::make_shared<Gather>();
    const int32_t id = g->headerIndexAdd(Hdr::Shot, Hdr::ShotID, 3);
    const int32_t re = g->headerIndexAdd(Hdr::Station, Hdr::Easting, 6);
    const int32_t rn = g->headerIndexAdd(Hdr::Station, Hdr::Northing, 6);
    for (int32_t i = 0; i < 3; ++i) {
        auto t = g->getTrace(i, true);
        // Traces 0 and 1 belong to the moved shot and trace 2 to another, which must stay
        // untouched.
        t->setHeaderInt64(id, i < 2 ? 1001 : 1000);
        t->setHeader(re, 1111.0);
        t->setHeader(rn, 5252.0);
    }
    ASSERT_TRUE(m->geometry_move_shot(g, 1001));
    EXPECT_DOUBLE_EQ(g->getHeader(0, Hdr::Shot, Hdr::Easting), 1111.0);
    EXPECT_DOUBLE_EQ(g->getHeader(1, Hdr::Shot, Hdr::Northing), 5222.0);
    // The easting header was added for the whole gather, but the trace of shot 1000 was not filled
    // and reads 0.
    EXPECT_DOUBLE_EQ(g->getHeader(2, Hdr::Shot, Hdr::Easting), 0.0);
    // The offset is recomputed along with the position: the station at northing 5252 less the shot
    // at 5222 gives 30.
    EXPECT_NEAR(g->getHeader(1, Hdr::Trace, Hdr::Offset), 30.0, 1e-3);

    // No trace of the shot, an unknown ID, no ID header, no gather.
    EXPECT_FALSE(m->geometry_move_shot(g, 1002));
    EXPECT_FALSE(m->geometry_move_shot(g, 4711));
    // The gather has station coordinates but no StationID header, so its traces cannot be matched
    // to a station.
    EXPECT_FALSE(m->geometry_move_station(g, 2000));
    EXPECT_FALSE(m->geometry_move_shot(nullptr, 1001));
}

TEST(MergeGeometry, KillsAndPolarityFlips)
{
    SmallMerge m;
    SignalLog log(*m);
    EXPECT_TRUE(m->geometry_kill_shot(1001, true));
    {
        Reports reports;
        // An unknown ID is reported but still answers true, so true does not mean that a shot was
        // changed. The missing entry in the log below shows that nothing was.
        EXPECT_TRUE(m->geometry_kill_shot(4711, true));
        EXPECT_TRUE(reports.any("Bad ID"));
    }
    EXPECT_TRUE(m->geometry_flip_shot_polarity(1002));
    EXPECT_TRUE(m->geometry_flip_shot_polarity(4711));
    // A kill asks for a repaint and a flip does not. Neither call with ID 4711 left an entry.
    EXPECT_EQ(log.events, (Events{"shot_killed 1001 1", "paint", "shot_flipped 1002"}));

    auto shots = m.reopen()->shot_table();
    EXPECT_EQ(cellOf(*shots, 1001, Hdr::Killed), 1.0);
    EXPECT_EQ(cellOf(*shots, 1000, Hdr::Killed), 0.0);
    EXPECT_EQ(cellOf(*shots, 1002, Hdr::Polarity), -1.0);
    EXPECT_EQ(cellOf(*shots, 1000, Hdr::Polarity), 1.0);
    // A second flip brings the polarity back to 1: the call turns the stored sign round and does
    // not set a fixed value.
    EXPECT_TRUE(m->geometry_flip_shot_polarity(1002));
    EXPECT_EQ(cellOf(*m.reopen()->shot_table(), 1002, Hdr::Polarity), 1.0);
}

TEST(MergeGeometry, ListKillsCheckEveryIDFirst)
{
    SmallMerge m;
    SignalLog log(*m);
    {
        Reports reports;
        // One unknown ID refuses the whole list, the two good IDs with it, and the answer is still
        // true.
        EXPECT_TRUE(m->geometry_kill_shots({1000, 4711, 1002}, true));
        EXPECT_TRUE(reports.any("Bad ID"));
    }
    // Nothing changed in memory, on disk, or in the windows.
    auto shots = m->shot_table();
    for (int64_t id : {1000, 1001, 1002}) EXPECT_NE(cellOf(*shots, id, Hdr::Killed), 1.0) << id;
    EXPECT_TRUE(log.events.empty());

    testing::internal::CaptureStdout();
    // An empty list is a success that prints nothing and sends no signal.
    EXPECT_TRUE(m->geometry_kill_stations({}, true));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    EXPECT_TRUE(m->geometry_kill_shots({1000, 1002}, true));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(m->geometry_kill_stations({2001}, true));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Program_Merge::geometry_kill_stations() 1\n"),
              std::string::npos);
    // A list kill sends one signal for the whole list and no repaint. The refused list and the
    // empty one are absent.
    EXPECT_EQ(log.events, (Events{"shots_killed 2 1", "stations_killed 1 1"}));
    m.reopen();
    // The reopened tables hold the kills of the list and leave shot 1001, which was not in it,
    // alive.
    EXPECT_EQ(cellOf(*m->shot_table(), 1002, Hdr::Killed), 1.0);
    EXPECT_EQ(cellOf(*m->shot_table(), 1001, Hdr::Killed), 0.0);
    EXPECT_EQ(cellOf(*m->station_table(), 2001, Hdr::Killed), 1.0);

    EXPECT_TRUE(m->geometry_unkill_shots());
    EXPECT_EQ(cellOf(*m.reopen()->shot_table(), 1002, Hdr::Killed), 0.0);
}

TEST(MergeGeometry, ColumnsCopyMultiplyAndBounds)
{
    SmallMerge m;
    // The copy keeps the type of its source: ShotID is Int32, and so is "Copy".
    EXPECT_TRUE(m->geometry_column_copy(Hdr::ShotID, "Copy"));
    EXPECT_TRUE(m->geometry_column_multiply(Hdr::Easting, "Twice", 2.0));
    {
        Reports reports;
        // The record IDs are never overwritten.
        EXPECT_TRUE(m->geometry_column_copy(Hdr::Easting, Hdr::ShotID));
        // A refused destination, here the empty name, answers true and leaves one message; the two
        // refusals make the two messages counted below.
        EXPECT_TRUE(m->geometry_column_multiply(Hdr::Easting, "", 2.0));
        EXPECT_EQ(reports.messages().size(), 2u);
    }
    m.reopen();
    auto shots = m->shot_table();
    EXPECT_EQ(shots->column_type_of("Copy"), ColumnType::Int32);
    EXPECT_EQ(cellOf(*shots, 1001, "Copy"), 1001.0);
    EXPECT_EQ(cellOf(*shots, 1001, Hdr::ShotID), 1001.0);
    // The multiplication covers the station table as well: station 2002 at 1020 gives 2040.
    EXPECT_EQ(cellOf(*m->station_table(), 2002, "Twice"), 2040.0);

    // The range over live rows of both tables; none for an unknown column.
    EXPECT_TRUE(m->geometry_kill_station(2002, true));
    // Station 2002 is killed, but shot 1002 also stands at 1020 and is alive, so the upper end
    // stays at 1020.
    const auto range = m->geometry_bounds(Hdr::Easting);
    ASSERT_TRUE(range->valid);
    EXPECT_EQ(range->min, 1000.0);
    EXPECT_EQ(range->max, 1020.0);
    EXPECT_TRUE(m->geometry_kill_shot(1002, true));
    // With shot 1002 killed too, the farthest live points are shot 1001 and station 2001 at 1010.
    EXPECT_EQ(m->geometry_bounds(Hdr::Easting)->max, 1010.0);
    EXPECT_FALSE(m->geometry_bounds("Nothing")->valid);

    // The check is exact: "ShotID" is turned down while "shotid" passes, and the empty name is
    // turned down as well.
    for (const auto& [name, ok] : std::vector<std::pair<std::string, bool>>{
             {"", false}, {"ShotID", false}, {"StationID", false}, {"shotid", true}, {"Statics_A", true}})
        EXPECT_EQ(Program_Merge::id_column_name(name), ok) << name;
}

TEST(MergeGeometry, ResidualStaticsColumnsGo)
{
    SmallMerge m;
    // The flag says whether the column has to go. "A_Statics_XC_1" stays, so containing such a
    // name is not enough, "ActualStatic2" stays although "ActualStatic" goes, and "Statics_Final"
    // shows that starting with "Statics" does not decide it either.
    const std::vector<std::pair<std::string, bool>> columns = {
        {"Statics_XC_1", true},        {"Residual_Statics", true},   {"XC_Error_7", true},
        {"ActualStatic", true},        {"ActualStatic2", false},     {"A_Statics_XC_1", false},
        {"Statics_Final", false}};
    std::vector<std::string> names;
    for (const auto& column : columns) names.push_back(column.first);
    VELMORA_SETUP(m->columns_write(m->shot_table(), names, [&](Table& t) {
        for (const std::string& name : names) t.column_set_double(name, 1.0);
    }));
    // The deletion works on columns read from disk. The log comes after the reopen because it
    // listens to one merge object.
    m.reopen();
    SignalLog log(*m);
    m->residual_statics_delete();
    // All the columns go in one change with one signal, not one for each column.
    EXPECT_EQ(log.events, (Events{"database"}));
    for (const auto& [name, removed] : columns) EXPECT_EQ(m->shot_table()->column_exists(name), !removed) << name;
    EXPECT_TRUE(m->shot_table()->column_exists(Hdr::Polarity));
    auto reread = m.reopen()->shot_table();
    for (const auto& [name, removed] : columns) EXPECT_EQ(reread->column_exists(name), !removed) << name;

    // Nothing left to remove: no signal.
    SignalLog quiet(*m);
    // The second call finds no column to remove and must not tell the windows of a change that did
    // not happen.
    m->residual_statics_delete();
    EXPECT_TRUE(quiet.events.empty());
}

TEST(MergeGeometry, ModificationsExportListsMovesPolarityAndKills)
{
    SmallMerge m(3, 2);
    auto shots = m->shot_table();
    // Sets the initial position of all three shots to their current easting and northing 5000,
    // then moves one of them north. Only the northing can make a move here, and a shot placed by
    // an earlier call keeps its place.
    const auto place = [&](int64_t id, double northing) {
        ASSERT_TRUE(m->columns_write(shots, {Hdr::Easting_Initial, Hdr::Northing_Initial, Hdr::Northing},
                                     [&](Table& t) {
                                         for (int64_t each : {1000, 1001, 1002}) {
                                             t.putDoubleByID(each, Hdr::Easting_Initial,
                                                             cellOf(t, each, Hdr::Easting));
                                             t.putDoubleByID(each, Hdr::Northing_Initial, 5000.0);
                                         }
                                         t.putDoubleByID(id, Hdr::Northing, northing);
                                     }));
    };
    place(1000, 5001.0);  // exactly 1: not a move
    // Nothing reversed, moved or killed: no dated folder, and the reason.
    std::string failure;
    EXPECT_FALSE(m->geometry_modifications_exist());
    // The empty path is the sign that nothing was exported; the reason comes back through the
    // argument.
    EXPECT_EQ(m->geometry_modifications_export(&failure), "");
    EXPECT_EQ(failure, Program_Merge::kNoGeometryModifications);
    // Not even the parent folder is made when there is nothing to export.
    EXPECT_FALSE(QDir(QString::fromStdString(m.m_folder + "/GeometryModifications")).exists());

    // Shot 1001 is now 2.5 from its start, beyond the limit of 1. Shot 1000 still stands at
    // exactly 1 and must not be listed either.
    place(1001, 5002.5);
    const int64_t killedRow = shots->getRow(1002);
    // The kill goes through the flag helper because columns_write() refuses flag columns.
    ASSERT_TRUE(Tarnwick::Test::flagsSet(*m, shots, Hdr::Killed, [&](int64_t r) {
        return r == killedRow ? std::optional<int32_t>(1) : std::nullopt;
    }));

    const std::string folder = m->geometry_modifications_export();
    const std::string name = QDir(QString::fromStdString(folder)).dirName().toStdString();
    // The name carries the moment of the export, so its shape is checked and not its value.
    EXPECT_TRUE(QRegularExpression("^[A-Z][a-z]+_\\d\\d_\\d{4}_\\d\\d_\\d\\d_\\d\\d$")
                    .match(QString::fromStdString(name))
                    .hasMatch())
        << name;
    EXPECT_EQ(folder, m.m_folder + "/GeometryModifications/" + name);
    // Every column of the table, one line of the listed shot.
    const std::vector<std::map<std::string, std::string>> moves = csvRows(readText(folder + "/shot_moves.csv"));
    ASSERT_EQ(moves.size(), 1u);
    // This comparison works because csvRows() makes one entry for each header name, so the size of
    // the row is the number of columns written.
    EXPECT_EQ(moves[0].size(), static_cast<size_t>(shots->column_count()));
    // Coordinates are written with six decimals, IDs and flags as whole numbers. Easting equals
    // its initial value, as this shot only moved north.
    const std::map<std::string, std::string> moved = {{Hdr::ShotID, "1001"},
                                                      {Hdr::Easting, "1010.000000"},
                                                      {Hdr::Northing, "5002.500000"},
                                                      {Hdr::Easting_Initial, "1010.000000"},
                                                      {Hdr::Northing_Initial, "5000.000000"},
                                                      {Hdr::Killed, "0"}};
    for (const auto& [name, text] : moved) EXPECT_EQ(cellText(moves[0], name), text) << name;
    const std::vector<std::map<std::string, std::string>> kills = csvRows(readText(folder + "/shot_kill.csv"));
    ASSERT_EQ(kills.size(), 1u);
    const std::map<std::string, std::string> killed = {{Hdr::ShotID, "1002"},
                                                       {Hdr::Easting, "1020.000000"},
                                                       {Hdr::Northing, "5000.000000"},
                                                       {Hdr::Killed, "1"}};
    for (const auto& [name, text] : killed) EXPECT_EQ(cellText(kills[0], name), text) << name;
    const QStringList files = QDir(QString::fromStdString(folder)).entryList(QDir::Files);
    // A list without entries gets no file: no polarity was reversed and no station was touched.
    // entryList() sorts by name, so the order here is fixed.
    EXPECT_EQ(files, (QStringList{"shot_kill.csv", "shot_moves.csv"}));
}

TEST(MergeGeometry, DisguiseTurnsAndMovesTheInitialPositions)
{
    const double origin = CoordinateDisguise::target_origin();
    struct Case {
        double angle;
        // Shot 1001 (10 east of shot 1000) relative to the disguised 1000.
        double de, dn;
    };
    // A turn by 90 degrees takes the step of 10 east to 10 north, so positive angles turn from
    // east towards north. At 0 the step stays as it was and the points are only shifted.
    for (const Case& c : {Case{0.0, 10.0, 0.0}, Case{90.0, 0.0, 10.0}}) {
        SmallMerge m(2, 2);
        SignalLog log(*m);
        EXPECT_TRUE(m->geometry_obfuscate(c.angle));
        EXPECT_EQ(log.events, (Events{"database", "paint"}));
        auto shots = m.reopen()->shot_table();
        auto stations = m->station_table();
        // Shot 1001 is compared with shot 1000 and not with fixed numbers, because the shift that
        // follows the turn depends on the smallest coordinates of both tables.
        const double e0 = cellOf(*shots, 1000, Hdr::Easting_Initial);
        const double n0 = cellOf(*shots, 1000, Hdr::Northing_Initial);
        EXPECT_NEAR(cellOf(*shots, 1001, Hdr::Easting_Initial) - e0, c.de, 1e-5) << c.angle;
        EXPECT_NEAR(cellOf(*shots, 1001, Hdr::Northing_Initial) - n0, c.dn, 1e-5) << c.angle;
        // The smallest live easting and northing sit on the origin; the
        // current positions followed; elevations rose.
        const auto e = std::min(shots->column_range(Hdr::Easting_Initial, true)->min,
                                stations->column_range(Hdr::Easting_Initial, true)->min);
        // Easting and northing are shifted on their own, so the two minima may belong to different
        // points, in either table.
        const auto n = std::min(shots->column_range(Hdr::Northing_Initial, true)->min,
                                stations->column_range(Hdr::Northing_Initial, true)->min);
        EXPECT_NEAR(e, origin, 1e-6);
        EXPECT_NEAR(n, origin, 1e-6);
        // No point had been moved, so current and initial positions have to agree after the
        // disguise as well.
        EXPECT_DOUBLE_EQ(cellOf(*shots, 1001, Hdr::Easting), cellOf(*shots, 1001, Hdr::Easting_Initial));
        EXPECT_DOUBLE_EQ(cellOf(*shots, 1001, Hdr::Elevation_Initial), CoordinateDisguise::elevation(0.0));
    }

    // Without a live point there is no origin to move to: nothing changes.
    SmallMerge m(1, 1);
    // Both the only shot and the only station have to be killed, since one live point in either
    // table would give an origin.
    EXPECT_TRUE(m->geometry_kill_shot(1000, true));
    EXPECT_TRUE(m->geometry_kill_station(2000, true));
    Reports reports;
    // The refusal answers true with a single message, so the unchanged easting read from disk is
    // the real check.
    EXPECT_TRUE(m->geometry_obfuscate(30.0));
    EXPECT_EQ(reports.messages().size(), 1u);
    EXPECT_DOUBLE_EQ(cellOf(*m.reopen()->shot_table(), 1000, Hdr::Easting_Initial), 1000.0);
}

TEST(MergeGeometry, ReloadAndReleaseReadTheDisk)
{
    SmallMerge m;
    auto before = m->shot_table();
    // Asking for the header names must not add the initial-position columns to the table as a side
    // effect.
    m->geometry_header_names();
    EXPECT_FALSE(before->column_exists(Hdr::Easting_Initial));
    m->geometry_reload();
    auto after = m->shot_table();
    // The reload makes a new table object. A pointer taken earlier still shows the old table, so
    // code that keeps one has to fetch it again.
    EXPECT_NE(after, before);
    EXPECT_TRUE(after->column_exists(Hdr::Easting_Initial));
    // The loaded table has the default flags, polarity 1 and not killed, although this test never
    // set them.
    EXPECT_EQ(cellOf(*after, 1001, Hdr::Polarity), 1.0);
    EXPECT_EQ(cellOf(*after, 1001, Hdr::Killed), 0.0);
    m->geometry_release();
    // The old table is still held by this test, so its address cannot be used again and a
    // different pointer does mean a different table.
    EXPECT_NE(m->shot_table(), after);
}

TEST(MergeGeometry, EditedColumnsMergeByID)
{
    SmallMerge m;
    // The buffer is a separate copy; edits in it reach the merge only through
    // shot_table_column_merge().
    auto edited = m->shot_table()->buffer();
    edited->putDoubleByID(1001, Hdr::Easting, 1010.005);  // within 0.01: no change
    SignalLog log(*m);
    // Two answers are needed: the return value says whether the column differed, and this flag
    // says whether the change was stored.
    bool stored = false;
    EXPECT_FALSE(m->shot_table_column_merge(edited, Hdr::Easting, true, stored));
    EXPECT_FALSE(m->shot_table_column_merge(edited, "Nothing", true, stored));
    EXPECT_FALSE(m->shot_table_column_merge(nullptr, Hdr::Easting, true, stored));
    EXPECT_TRUE(log.events.empty());

    // This row now differs by 480, far beyond 0.01, so the column counts as changed.
    edited->putDoubleByID(1002, Hdr::Easting, 1500.0);
    EXPECT_TRUE(m->shot_table_column_merge(edited, Hdr::Easting, true, stored));
    EXPECT_TRUE(stored);
    EXPECT_EQ(log.events, (Events{"database"}));
    EXPECT_EQ(cellOf(*m.reopen()->shot_table(), 1002, Hdr::Easting), 1500.0);
    // The tolerance decides whether the column is taken over at all, not row by row: once shot
    // 1002 has changed, the 0.005 of shot 1001 comes along.
    EXPECT_NEAR(cellOf(*m->shot_table(), 1001, Hdr::Easting), 1010.005, 1e-9);
}

// A change the merge cannot write (a full disk) answers false and names the
// file it could not write; once the disk takes bytes again the same change
// lands.
TEST(MergeGeometry, ChangesThatCannotBeSavedAnswerFalseAndNameTheirFile)
{
    struct Case {
        const char* what;
        std::function<bool(Program_Merge&)> change;
        const char* file;
    };
    // Where a change writes several files, the first one that fails is named: Easting for a move,
    // and the shot table's file for a copy that goes into both tables. The grid names a folder,
    // not a file.
    const std::vector<Case> cases = {
        {"kill", [](Program_Merge& m) { return m.geometry_kill_shot(1001, true); }, "/ShotTable/Killed_column.bin"},
        {"polarity", [](Program_Merge& m) { return m.geometry_flip_station_polarity(2001); }, "/StationTable/Polarity_column.bin"},
        {"move", [](Program_Merge& m) { return m.notify_shot_moved(1002, 1.0, 2.0, true); }, "/ShotTable/Easting_column.bin"},
        {"column copy", [](Program_Merge& m) { return m.geometry_column_copy(Hdr::Easting, "Copy"); },
         "/ShotTable/Copy_column.bin"},
        {"note", [](Program_Merge& m) { return m.notes_add("a note"); }, "/Notes.txt"},
        {"grid", [](Program_Merge& m) { return m.grid_save(); }, "/Model"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has a merge of its own, so the name of a failed file cannot be left over from
        // the case before.
        SmallMerge m;
        // Starts as true, so the check below fails unless the change itself answered false.
        bool saved = true;
        {
            // The disk stays full only as long as this object lives; the block ends before the
            // change is tried again.
            Tarnwick::Test::FullDisk full;
            Reports reports;
            saved = c.change(*m);
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(m->saveFailure().text(), m.m_folder + c.file);
        // rfind() with position 0 matches only at the start of the text. The system's reason after
        // the colon is left open, as it can vary.
        EXPECT_EQ(m->save_failure_text().rfind("Could not save " + m.m_folder + c.file + ": ", 0), 0u)
            << m->save_failure_text();
        EXPECT_TRUE(c.change(*m));
    }
}

// A kill asked for with any number other than 0 is stored as 1.
TEST(MergeGeometry, AKillFlagIsStoredAsZeroOrOne)
{
    SmallMerge m;
    // The pairs are row and value: 5 and -3 both have to end up as 1, and 0 stays 0.
    ASSERT_TRUE(m->flags_change(m->shot_table(), Hdr::Killed, {{0, 5}, {1, -3}, {2, 0}}, 0));
    // The first pass reads memory and the second the disk, so a value put right in only one of
    // them would show.
    for (const bool reopened : {false, true}) {
        if (reopened) m.reopen();
        EXPECT_EQ(cellOf(*m->shot_table(), 1000, Hdr::Killed), 1.0);
        EXPECT_EQ(cellOf(*m->shot_table(), 1001, Hdr::Killed), 1.0);
        EXPECT_EQ(cellOf(*m->shot_table(), 1002, Hdr::Killed), 0.0);
    }
}

// A change refused because the stored table is not whole (a folder where a
// column file goes, the edited column's own or another) is told on the file
// it would have written, with the damage as its reason, and changes nothing.
TEST(MergeGeometry, AChangeRefusedOnADamagedStoredTableSaysWhy)
{
    // The first case damages the very column that the kill writes, the second one that it does not
    // touch. Both must refuse the change.
    for (const std::string& blocked : std::vector<std::string>{Hdr::Killed, Hdr::Northing}) {
        SCOPED_TRACE(blocked + " blocked");
        SmallMerge m;
        // This kill makes sure that the file of the flag column exists, so that it can be removed
        // and replaced below.
        ASSERT_TRUE(m->geometry_kill_shot(1002, true));  // the flags stored
        ASSERT_TRUE(QFile::remove(QString::fromStdString(m.m_folder + "/ShotTable/" + blocked + "_column.bin")));
        // A folder of the same name stands where the file was, so the column can be neither read
        // nor overwritten.
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(m.m_folder + "/ShotTable/" + blocked + "_column.bin")));
        // Taken after the damage, so that it shows whether the refused change altered the files.
        const auto before = Tarnwick::Test::folderBytes(m.m_folder);
        {
            Reports reports;
            EXPECT_FALSE(m->geometry_kill_shot(1001, true));
        }
        // In both cases the failure is told on the Killed file, the one the change wanted to
        // write, while the reason names the damaged column.
        EXPECT_EQ(m->saveFailure().text(), m.m_folder + "/ShotTable/Killed_column.bin");
        const std::string text = m->save_failure_text();
        EXPECT_NE(text.find("is damaged, the file of column " + blocked + " is missing or damaged"), std::string::npos)
            << text;
        EXPECT_EQ(Tarnwick::Test::folderBytes(m.m_folder), before);
        EXPECT_EQ(cellOf(*m->shot_table(), 1001, Hdr::Killed), 0.0);
    }
}

// A fill of columns_write that writes more than its named columns (a flag
// cell, the column object, a whole flag column, a drop, another value
// column) changes only the named ones: in the tables as loaded and as loaded
// again, the rest stays as stored, so memory never holds what the disk does
// not.
TEST(MergeGeometry, FlagsChangeOnlyThroughTheMerge)
{
    SmallMerge m(3, 2);
    for (const auto& table : {m->shot_table(), m->station_table()}) {
        // Both flags are stored with known values first, so that a stray change by the fills below
        // can be told from a column that was never there.
        ASSERT_TRUE(Tarnwick::Test::flagsSet(*m, table, Hdr::Killed, 0));
        ASSERT_TRUE(Tarnwick::Test::flagsSet(*m, table, Hdr::Polarity, 1));
    }
    for (bool reopened : {false, true}) {
        SCOPED_TRACE(reopened ? "reopened" : "opened");
        if (reopened) m.reopen();
        auto shots = m->shot_table();
        auto stations = m->station_table();
        // The easting is read from the table on each pass, so the check compares with what was
        // stored and does not rest on a fixed number.
        const double easting = cellOf(*shots, 1001, Hdr::Easting);
        // Only "Elev" is named. The fill also reaches for a single flag cell, the column object
        // behind Polarity and all of Easting, three different ways round the list of names.
        EXPECT_TRUE(m->columns_write(shots, {"Elev"}, [](Table& t) {
            t.column_set_double("Elev", 7.0);
            t.putInt32(static_cast<uint64_t>(t.rowOfID(1001)), t.column_index(Hdr::Killed, -1), 1);
            t.column(Hdr::Polarity)->setInt32(0, -1);
            t.column_set_double(Hdr::Easting, 77.0);
        }));
        // The station fill overwrites a whole flag column and drops the other; the drop must not
        // take effect either.
        EXPECT_TRUE(m->columns_write(stations, {"Elev"}, [](Table& t) {
            t.column_set_double("Elev", 8.0);
            t.column_set_int32(Hdr::Killed, 1);
            static_cast<void>(t.column_drop(Hdr::Polarity));
        }));
        // The 1 expected on the second pass comes from the kill at the end of the first, made
        // through the merge, and not from the fill.
        EXPECT_EQ(cellOf(*shots, 1001, Hdr::Killed), reopened ? 1.0 : 0.0);
        EXPECT_EQ(cellOf(*shots, 1000, Hdr::Polarity), 1.0);
        EXPECT_EQ(cellOf(*shots, 1001, Hdr::Easting), easting);
        EXPECT_EQ(cellOf(*stations, 2000, Hdr::Killed), 0.0);
        EXPECT_TRUE(stations->column_exists(Hdr::Polarity));
        if (!reopened) {
            EXPECT_TRUE(m->geometry_kill_shot(1001, true));
        }
    }
    // The named column did reach the disk in both tables, so the call did its proper work while
    // the rest was held back.
    EXPECT_EQ(cellOf(*m.reopen()->shot_table(), 1002, "Elev"), 7.0);
    EXPECT_EQ(cellOf(*m->station_table(), 2001, "Elev"), 8.0);
    EXPECT_EQ(cellOf(*m->station_table(), 2001, Hdr::Killed), 0.0);
    EXPECT_NE(cellOf(*m->shot_table(), 1001, Hdr::Easting), 77.0);
}

// columns_write refuses the ID and flag columns, and tables the merge does
// not hold, before its fill runs: nothing changes in memory or on disk.
TEST(MergeGeometry, ColumnsWriteRefusesIdAndFlagColumns)
{
    SmallMerge m(3, 2);
    // This table has the same name and the same IDs as the merge's own. It is still refused, so
    // what counts is the object and not its content.
    const std::shared_ptr<const Table> stranger = Tarnwick::Test::pointTable("Shot", 1000, 3);
    struct Case {
        std::shared_ptr<const Table> table;
        std::vector<std::string> names;
        // The file the refusal is told on and why, or none.
        std::string file, why;
    };
    // One forbidden name refuses the whole list, even with "Elev" in front of it. Flag names are
    // matched without regard to case: "polarity" is refused, and the file is named the way the
    // caller spelled it.
    const std::vector<Case> cases = {
        {m->shot_table(), {"Elev", Hdr::ShotID}, "ShotTable/ShotID_column.bin", "identifies its rows"},
        {m->station_table(), {Hdr::StationID}, "StationTable/StationID_column.bin", "identifies its rows"},
        {m->shot_table(), {Hdr::Killed}, "ShotTable/Killed_column.bin", "is a flag"},
        {m->station_table(), {"Elev", "polarity"}, "StationTable/polarity_column.bin", "is a flag"},
        {m->shot_table(), {""}, "", "without a name"},
        {stranger, {"Elev"}, "", "is not a geometry table"},
        {nullptr, {"Elev"}, "", "is not a geometry table"},
    };
    const auto before = Tarnwick::Test::folderBytes(m.m_folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.back());
        const Reports reports;
        // Set by the fill alone, so it shows whether the refusal came before the fill could touch
        // a table.
        bool filled = false;
        EXPECT_FALSE(m->columns_write(c.table, c.names, [&](Table&) { filled = true; }));
        EXPECT_FALSE(filled);
        EXPECT_EQ(reports.messages().size(), 1u);
        // Told on the column's file (or, with none, the merge's folder) with
        // its reason, never on a file an earlier failure named.
        const RootPath failed = m->saveFailure();
        EXPECT_EQ(failed.text(), c.file.empty() ? m.m_folder : m.m_folder + "/" + c.file);
        // The reason is kept by the file system under the path of the failure, so it is asked for
        // with the path the merge has just named.
        const std::string reason = VelmoraFileSystem::instance().failure_reason(failed);
        EXPECT_NE(reason.find(c.why), std::string::npos) << reason;
    }
    // "Elev" stood in several refused lists and must not have been added by any of them.
    EXPECT_FALSE(m->shot_table()->column_exists("Elev"));
    EXPECT_FALSE(m->station_table()->column_exists("Elev"));
    EXPECT_EQ(Tarnwick::Test::folderBytes(m.m_folder), before);
}

// Columns written together whose save fails, on the first column or on a
// later one after an earlier landed: false, the file named, and the table
// holds what it held, in memory and after reopening (the new column gone),
// with no put-back of a file the failed save left as it was.
TEST(MergeGeometry, WrittenColumnsThatCannotBeStoredGoBack)
{
    struct Case {
        std::string blocked;
        std::vector<std::string> names;  // in the order they are stored
    };
    // In the first case nothing lands. In the second Northing is already stored when "Fresh" fails
    // and has to be put back. In the third a new column is stored and has to be removed again.
    const std::vector<Case> cases = {
        {Hdr::Northing, {Hdr::Northing, "Fresh"}},
        {"Fresh", {Hdr::Northing, "Fresh"}},
        {"Other", {"Fresh", "Other"}},  // a new column stored, then taken out of the list again
    };
    for (const bool shots : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(shots ? "shots, " : "stations, ") + c.blocked + " blocked, " + c.names[0] +
                         " first");
            SmallMerge m(3, 3);
            // The table is fetched again on each use, because reopen() replaces it and a kept
            // pointer would go on showing the old one.
            const auto table = [&] { return shots ? m->shot_table() : m->station_table(); };
            const int64_t first = shots ? 1000 : 2000;
            const auto northings = [&] {
                std::vector<double> v;
                for (int64_t id = first; id < first + 3; ++id) v.push_back(cellOf(*table(), id, Hdr::Northing));
                return v;
            };
            const std::vector<double> before = northings();
            const auto stored = Tarnwick::Test::folderBytes(m.m_folder);
            const std::string folder = m.m_folder + (shots ? "/ShotTable/" : "/StationTable/");
            {
                // The obstacle lives only in this block. It has to be gone before the folder is
                // compared, or it would itself count as a difference.
                Tarnwick::Test::FileInTheWay inTheWay(folder + c.blocked + "_column.bin", true);
                const Reports reports;
                EXPECT_FALSE(m->columns_write(table(), c.names, [&](Table& t) {
                    // Northing is filled with 1 where 5000 was stored, so a value that was not put
                    // back stands out.
                    for (const std::string& name : c.names) t.column_set_double(name, name == Hdr::Northing ? 1.0 : 2.0);
                }));
                EXPECT_EQ(m->saveFailure().text(), folder + c.blocked + "_column.bin");
                // Only what landed is put back: the failed column's file is as it was.
                for (const std::string& report : reports.messages())
                    EXPECT_EQ(report.find("could not be put back"), std::string::npos) << report;
            }
            // Comparing all bytes of the folder also catches a file that the failed write left
            // behind.
            EXPECT_EQ(Tarnwick::Test::folderBytes(m.m_folder), stored) << "the files, byte for byte";
            EXPECT_EQ(northings(), before) << "memory";
            EXPECT_FALSE(table()->column_exists("Fresh"));
            EXPECT_FALSE(table()->column_exists("Other"));
            m.reopen();
            EXPECT_EQ(northings(), before) << "disk";
            EXPECT_FALSE(table()->column_exists("Fresh"));
            EXPECT_FALSE(table()->column_exists("Other"));
        }
    }
}

// A column that a model's table shares with the merge, changed through the
// model and then stored, goes back to what its file holds when the save
// fails: memory keeps nothing that was told as not saved.
TEST(MergeGeometry, ASharedColumnChangedBeforeAFailedWriteGoesBackToItsFile)
{
    SmallMerge m(3, 3);
    // Multiplying by 1 stores a copy of Easting under a name of its own, so shot 1001 holds 1010
    // both in memory and in the file.
    ASSERT_TRUE(m->geometry_column_multiply(Hdr::Easting, "Shared", 1.0));
    const double stored = cellOf(*m->shot_table(), 1001, "Shared");
    const RootPath folder = m->path_delayTime("dt");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder.text())));
    auto grid = std::make_shared<ModelGrid>();
    grid->setup(900, 4900, 100, 0, 5, 5);
    // The model is built after "Shared" exists, so its shot table takes the column over and shares
    // it with the merge.
    Model_DT model(folder, "dt", m->shot_table(), m->station_table(), grid);
    // The change goes past the merge: memory now reads -5 while the file still holds 1010.
    model.table_shot()->column_set_double("Shared", -5.0);
    ASSERT_EQ(cellOf(*m->shot_table(), 1001, "Shared"), -5.0) << "the model changes the merge's column";
    {
        Tarnwick::Test::Immutable held(m.m_folder + "/ShotTable");
        // Not every file system can make a folder immutable; without that the save would succeed,
        // so the test is skipped.
        if (!held.held()) GTEST_SKIP() << "no immutable flag on this file system";
        const Reports reports;
        // The fill does nothing, because the new value is already in memory. Going back to the
        // state just before the call would keep the -5, so the old value has to be read from the
        // file.
        EXPECT_FALSE(m->columns_write(m->shot_table(), {"Shared"}, [](Table&) {}));
    }
    EXPECT_EQ(m->saveFailure().text(), m.m_folder + "/ShotTable/Shared_column.bin");
    EXPECT_EQ(cellOf(*m->shot_table(), 1001, "Shared"), stored);
    // The model sees the stored value again as well: the column it shares is put right, not
    // replaced in the merge alone.
    EXPECT_EQ(cellOf(*model.table_shot(), 1001, "Shared"), stored);
}

// A flag edit whose save fails is told, and memory goes back to what the disk
// holds: the next edit of the column, which stores the whole column, stores
// only itself, and the reopened merge reads only what was told as saved.
TEST(MergeGeometry, FlagEditsThatCannotBeSavedLeaveMemoryAsTheDisk)
{
    using Edit = std::function<bool(Program_Merge&)>;
    // One edit that is made to fail, the table and column it concerns, and the flags expected on
    // disk once a second edit has been saved.
    struct Case {
        const char* what;
        bool shots;
        const char* column;
        Edit failing;
        std::string disk;  // the flags of rows 0..3 after the failed edit and then `next`
    };
    // The second edit always concerns the last row, which the failing edits that name their points
    // leave alone, so the two can be told apart in the result.
    const Edit next = [](Program_Merge& m) { return m.geometry_kill_shot(1003, true); };
    const Edit nextStation = [](Program_Merge& m) { return m.geometry_kill_station(2003, true); };
    const Edit nextFlip = [](Program_Merge& m) { return m.geometry_flip_shot_polarity(1003); };
    // In "1 0 0 1" the first 1 was stored before the failure and the last comes from the second
    // edit. A failed kill that lingered in memory would show as a 1 in the middle, a failed unkill
    // as a 0 in front.
    const std::vector<Case> cases = {
        {"kill", true, Hdr::Killed, [](Program_Merge& m) { return m.geometry_kill_shot(1001, true); }, "1 0 0 1"},
        {"unkill", true, Hdr::Killed, [](Program_Merge& m) { return m.geometry_kill_shot(1000, false); }, "1 0 0 1"},
        {"station kill", false, Hdr::Killed, [](Program_Merge& m) { return m.geometry_kill_station(2001, true); },
         "1 0 0 1"},
        {"kill list", true, Hdr::Killed, [](Program_Merge& m) { return m.geometry_kill_shots({1001, 1002}, true); },
         "1 0 0 1"},
        {"Echos kill list", true, Hdr::Killed, [](Program_Merge& m) { return m.geometry_kill_listed_shots({101}); },
         "1 0 0 1"},
        {"unkill all", true, Hdr::Killed, [](Program_Merge& m) { return m.geometry_unkill_shots(); }, "1 0 0 1"},
        {"edited column carried over", true, Hdr::Killed,
         [](Program_Merge& m) {
             auto edited = m.shot_table()->buffer();
             edited->putDoubleByID(1001, Hdr::Killed, 1);
             bool stored = true;
             // The return value tells of a change and `stored` of the save, so both have to be
             // true before the edit counts as done.
             return m.shot_table_column_merge(edited, Hdr::Killed, false, stored) && stored;
         },
         "1 0 0 1"},
        {"polarity flip", true, Hdr::Polarity, [](Program_Merge& m) { return m.geometry_flip_shot_polarity(1001); },
         "-1 1 1 -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmallMerge m(4, 4);
        // The names are compared as strings, since `column` is a plain character pointer and
        // comparing pointers would not compare the text.
        const bool polarity = std::string(c.column) == Hdr::Polarity;
        const int64_t first = c.shots ? 1000 : 2000;
        const auto flags = [&](Program_Merge& merge) {
            auto table = c.shots ? merge.shot_table() : merge.station_table();
            std::string text;
            for (int64_t id = first; id < first + 4; ++id)
                text += (text.empty() ? "" : " ") + std::to_string(int(cellOf(*table, id, c.column)));
            return text;
        };
        // Row 0 stored as killed (flipped), so that an unkill has something to lose.
        ASSERT_TRUE(polarity ? m->geometry_flip_shot_polarity(first)
                             : c.shots ? m->geometry_kill_shot(first, true) : m->geometry_kill_station(first, true));
        const std::string before = flags(*m);
        const std::string table = c.shots ? "/ShotTable/" : "/StationTable/";
        // Made after the first row was stored, so that only the failing edit and the one that
        // follows it can add entries.
        SignalLog log(*m);
        {
            Tarnwick::Test::FileInTheWay inTheWay(m.m_folder + table + c.column + "_column.bin", true);
            Reports reports;
            EXPECT_FALSE(c.failing(*m));
        }
        EXPECT_EQ(m->saveFailure().text(), m.m_folder + table + c.column + "_column.bin");
        EXPECT_EQ(flags(*m), before) << "memory as the disk holds it";
        // A general "database" signal is allowed after the failure, but no signal may name a shot
        // or station as killed or flipped.
        for (const std::string& event : log.events) EXPECT_EQ(event, "database") << "no change told to the views";
        // The obstacle is gone and the whole column is now stored, so a failed edit still held in
        // memory would reach the disk at this point.
        EXPECT_TRUE((polarity ? nextFlip : c.shots ? next : nextStation)(*m));
        m.reopen();
        EXPECT_EQ(flags(*m), c.disk);
    }
}

// A column derived into both tables is whole or not at all: when the shot or
// the station table cannot store it, both tables hold, in memory and after
// reopening, what they held before, and no column is left that the change
// added. A flag destination keeps its kind (0 or 1 for "Killed").
TEST(MergeGeometry, ADerivedColumnThatCannotBeStoredLeavesBothTablesAsTheyWere)
{
    // New and existing columns, plain and flags (the kills stored first,
    // the polarity column made by the copy).
    const std::vector<std::string> destinations = {"Copy", Hdr::Northing, Hdr::Killed, Hdr::Polarity};
    for (const std::string& destination : destinations) {
        for (const bool shotsFail : {true, false}) {
            SCOPED_TRACE(destination + (shotsFail ? " / shots fail" : " / stations fail"));
            SmallMerge m(4, 4);
            // One shot and one station are killed first, so the column exists and holds a value
            // that a careless way back would lose.
            if (destination == Hdr::Killed) {
                ASSERT_TRUE(m->geometry_kill_shot(1001, true));
                ASSERT_TRUE(m->geometry_kill_station(2003, true));
            }
            const auto column = [&](Program_Merge& merge, bool shots) {
                auto table = shots ? merge.shot_table() : merge.station_table();
                if (!table->column_exists(destination)) return std::string("<none>");
                std::string text;
                const int64_t first = shots ? 1000 : 2000;
                for (int64_t id = first; id < first + 4; ++id)
                    text += std::to_string(cellOf(*table, id, destination)) + " ";
                return text;
            };
            const std::string shots = column(*m, true);
            const std::string stations = column(*m, false);
            {
                const std::string table = shotsFail ? "/ShotTable/" : "/StationTable/";
                Tarnwick::Test::FileInTheWay inTheWay(m.m_folder + table + destination + "_column.bin", true);
                Reports reports;
                // When the stations fail, the shot table's column may already be written, so that
                // is the case in which a stored table has to be taken back.
                EXPECT_FALSE(m->geometry_column_copy(Hdr::Easting, destination));
                EXPECT_EQ(m->saveFailure().text(), m.m_folder + table + destination + "_column.bin");
            }
            EXPECT_EQ(column(*m, true), shots);
            EXPECT_EQ(column(*m, false), stations);
            m.reopen();
            EXPECT_EQ(column(*m, true), shots);
            EXPECT_EQ(column(*m, false), stations);
        }
    }
    {
        // A column the window holds as float over its stored doubles comes
        // back as stored, not narrowed by the way back.
        SmallMerge m(4, 4);
        ASSERT_TRUE(m->geometry_column_multiply(Hdr::Easting, "Scaled", 1.1));
        // Narrows the columns in memory; the file read next shows the doubles as they are on disk,
        // which the undo has to restore.
        m->geometry_convert_double_to_float();
        const std::string file = m.m_folder + "/ShotTable/Scaled_column.bin";
        const std::string bytes = readText(file);
        {
            // The station file is blocked, not the shot file, so that the shot column is the one
            // to be put back.
            Tarnwick::Test::FileInTheWay inTheWay(m.m_folder + "/StationTable/Scaled_column.bin", true);
            Reports reports;
            EXPECT_FALSE(m->geometry_column_copy(Hdr::Northing, "Scaled"));
        }
        // Compared inside EXPECT_TRUE so that a failure does not print the raw bytes of the file.
        EXPECT_TRUE(readText(file) == bytes) << "the stored doubles as they were";
    }
    SmallMerge m(4, 4);
    // A flag destination keeps to 0 and 1 even when the source is a coordinate: 1020 times 1 is
    // stored as 1, in both tables.
    ASSERT_TRUE(m->geometry_column_multiply(Hdr::Easting, Hdr::Killed, 1.0));
    m.reopen();
    EXPECT_EQ(cellOf(*m->shot_table(), 1002, Hdr::Killed), 1.0);
    EXPECT_EQ(cellOf(*m->station_table(), 2002, Hdr::Killed), 1.0);
}
