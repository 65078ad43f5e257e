/*
 * PickMergeRoot owns a temporary directory with a registered data root in it, and its make turns
 * lists of points and picks into an imported merge there. geometryBuffer produces the shot and
 * station files, make adds the pick file, runs the import and then fills in what the import does
 * not carry. A test makes the merge first, then passes the result of options to runJob and can
 * read written files with textOf. The PickMergeRoot object must outlive every use of its paths.
 */
#pragma once

// A small merge made the way users make one: binary exchange files written
// with the geometry records and imported by the binary import job into a
// picks-only dataset and merge of a temporary, registered data root. Merge
// IDs run from 1000 in file order.

#include "data/Job/Import/binaryimportjob.h"
#include "data/Job/Import/importbinary_tc.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/Job/Import/segy_import_testing.h"
#include "tests/tools/merge_flags_testing.h"
#include "tests/tools/setup_saves.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace Tarnwick::Test {

// One shot or station. The id serves as both record ID and point number, so it should be unique
// within its list.
struct PickPoint {
    int32_t id;
    double easting, northing;
    double elevation = 0.0;
    double depth = 0.0;
    int32_t killed = 0;
};
using PickRecord = std::tuple<int32_t, int32_t, float>;

// Uses the importer's table as a writer: rows are filled through its column indices and toBuffer
// lays them out as file records. Line number and point index are 1 for every point; Uphole and
// WaterDepth are not set here.
inline std::shared_ptr<Buffer> geometryBuffer(const std::string& kind, const std::vector<PickPoint>& points)
{
    ImportBinary_TC tc(kind);
    Table& t = *tc.m_table;
    for (const PickPoint& p : points) {
        const auto row = static_cast<uint64_t>(t.addRow());
        t.putInt32(row, tc.m_colID, p.id);
        t.putInt32(row, tc.m_colLine, 1);
        // The point number is what make later uses to find this point again, once the import has
        // given it a new ID.
        t.putInt32(row, tc.m_colPoint, p.id);
        t.putInt32(row, tc.m_colIndex, 1);
        t.putDouble(row, tc.m_colEasting, p.easting);
        t.putDouble(row, tc.m_colNorthing, p.northing);
        // Elevation and depth are held in single precision, so a value such as 12.3 reaches the
        // file slightly rounded.
        t.putFloat(row, tc.m_colElevation, static_cast<float>(p.elevation));
        t.putFloat(row, tc.m_colDepth, static_cast<float>(p.depth));
        t.putInt32(row, tc.m_colKilled, p.killed);
    }
    return tc.toBuffer();
}

// Registration lasts as long as the object. Copying is disabled since a second owner would
// unregister the same root again.
class PickMergeRoot {
public:
    PickMergeRoot()
    {
        m_root = m_dir.path().toStdString() + "/Root";
        VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(m_root)));
        registerRoot(m_root);
    }
    // The body runs before the members are destroyed, so the root is unregistered while its
    // directory still exists.
    ~PickMergeRoot() { unregisterRoot(m_root); }
    PickMergeRoot(const PickMergeRoot&) = delete;
    PickMergeRoot& operator=(const PickMergeRoot&) = delete;
    // Imports the merge; true when it exists afterwards.
    bool make(const std::string& merge, const std::vector<PickPoint>& shots, const std::vector<PickPoint>& stations,
              const std::vector<PickRecord>& picks)
    {
        VelmoraFileSystem& fs = VelmoraFileSystem::instance();
        // The folder name includes the merge name, so several merges can be made under one root
        // without sharing input files.
        const std::string input = m_dir.path().toStdString() + "/exchange_" + merge;
        VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(input)));
        VELMORA_SETUP(fs.buffer_save_file(VelmoraAppData::root_path_of(input + "/shot.dat"),
                                          geometryBuffer("Shot", shots), true));
        VELMORA_SETUP(fs.buffer_save_file(VelmoraAppData::root_path_of(input + "/rec.dat"),
                                          geometryBuffer("Station", stations), true));
        // Each pick takes 12 bytes: shot, station and a float. Three picks ask for 40 bytes, and
        // an empty list still asks for 4.
        auto b = std::make_shared<Buffer>(12 * picks.size() + 4);
        // Shot and station are the ids from the two point lists, not the numbers the merge
        // assigns.
        for (const auto& [shot, station, pick] : picks) {
            b->putInt32(shot);
            b->putInt32(station);
            b->putFloat(pick);
        }
        VELMORA_SETUP(fs.buffer_save_file(VelmoraAppData::root_path_of(input + "/pick.dat"), b, true));
        auto r = std::make_shared<DataStore>();
        r->value_set("fsbin", input);
        r->value_set("leSize", "50");
        r->value_set("leMergeName", merge);
        r->value_set("cmbVelmoraData", m_root);
        BinaryImportJob job;
        testing::internal::CaptureStdout();
        job.launch(r);
        testing::internal::GetCapturedStdout();
        // Success is judged by the description file the merge leaves on disk, and the merge is
        // opened only after this check. The job's output is discarded.
        if (!fs.file_exists(VelmoraAppData::root_path_of(m_root + "/Merges/" + merge + "/Description.file")))
            return false;
        // The import renumbers shots and stations from 1000 and carries
        // neither kill flags nor uphole times: set them by point number.
        Program_Merge m(merge, VelmoraAppData::data_root(m_root), false, -9999);
        // Sets Uphole to zero in every row, then looks up each row's kill flag by point number. A
        // point with id 7 listed first has merge ID 1000, yet its point number is still 7.
        const auto mark = [&m](const std::shared_ptr<const Table>& t, const std::vector<PickPoint>& points) {
            VELMORA_SETUP(m.columns_write(t, {"Uphole"}, [](Table& w) { w.column_set_double("Uphole", 0.0); }));
            const int32_t point = t->column_index("PointNumber", -1);
            VELMORA_SETUP(flagsSet(m, t, "Killed", [&](int64_t r) {
                // The first point with a matching number decides; a row that matches none yields
                // an empty optional instead of a flag.
                for (const PickPoint& p : points)
                    if (p.id == t->getInt32(static_cast<uint64_t>(r), point)) return std::optional<int32_t>(p.killed);
                return std::optional<int32_t>();
            }));
        };
        // Shots and stations are marked from their own lists, because the same number may occur in
        // both.
        mark(m.shot_table(), shots);
        mark(m.station_table(), stations);
        return true;
    }
    // Options for a job that works on an existing merge; the merge and root keys differ from those
    // the import takes. The caller's values are set last.
    std::shared_ptr<DataStore> options(const std::string& merge, const std::map<std::string, std::string>& values)
    {
        auto o = std::make_shared<DataStore>();
        o->value_set("Merge_Name", merge);
        o->value_set("VelmoraPath", m_root);
        for (const auto& [k, v] : values) o->value_set(k, v);
        return o;
    }
    // A path beside the data root, inside the temporary directory; nothing is created.
    std::string file(const std::string& name) const { return m_dir.path().toStdString() + "/" + name; }
    std::string mergeFolder(const std::string& merge) const { return m_root + "/Merges/" + merge; }

    // Deletes the directory, with root and exchange files, when the object goes.
    QTemporaryDir m_dir;
    std::string m_root;
};

// Runs the job with the options, its standard output returned.
template <class Job>
std::string runJob(Job& job, const std::shared_ptr<DataStore>& options)
{
    // GoogleTest allows one stdout capture at a time, so the caller must not have one open.
    testing::internal::CaptureStdout();
    job.launch(options);
    return testing::internal::GetCapturedStdout();
}

inline std::string textOf(const std::string& path)
{
    // Binary mode keeps line endings as they are on disk. A file that cannot be opened gives an
    // empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace Tarnwick::Test
