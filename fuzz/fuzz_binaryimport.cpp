// The binary geometry and pick exchange files and the ray coverage that an
// import keeps. The first byte picks the reader (byte % 4): 0 "shot.dat",
// 1 "rec.dat", 2 "pick.dat", 3 a ray-coverage record ("coverage.buffer");
// the rest is the file or record. The three exchange files go through the
// binary import job as a user runs it: the input replaces one of them in an
// exchange folder whose other files are sound, and the job builds its dataset
// and merge (removed afterwards, so that each input starts alike); the
// geometry files are also written back and read again. A coverage record is
// written back and read again, merged and summed into new coverages, walked
// cell by cell and spread over a model grid.
#include "fuzz/fuzzsupport.h"

#include "data/Job/Import/binaryimportjob.h"
#include "data/Job/Import/importbinary_tc.h"
#include "data/Shared/buffer.h"
#include "data/Shared/cruderaycoverage.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/tools/setup_saves.h"

#include <QDir>

#include <algorithm>
#include <iostream>
#include <tuple>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Fuzz;

namespace {

const char* const kFiles[] = {"shot.dat", "rec.dat", "pick.dat"};

// Geometry records as the exchange files hold them: (ID, easting, northing).
std::shared_ptr<Buffer> geometry(const std::string& kind, const std::vector<std::tuple<int32_t, double, double>>& at)
{
    ImportBinary_TC tc(kind);
    Table& t = *tc.m_table;
    for (const auto& [id, e, n] : at) {
        const auto row = static_cast<uint64_t>(t.addRow());
        t.putInt32(row, tc.m_colID, id);
        t.putInt32(row, tc.m_colLine, 1);
        t.putInt32(row, tc.m_colPoint, id);
        t.putInt32(row, tc.m_colIndex, 1);
        t.putDouble(row, tc.m_colEasting, e);
        t.putDouble(row, tc.m_colNorthing, n);
        t.putInt32(row, tc.m_colKilled, 0);
    }
    return tc.toBuffer();
}

// The sound exchange files the input replaces one of.
void writeSoundFiles(const std::string& folder)
{
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    VELMORA_SETUP(fs.buffer_save_file(VelmoraAppData::root_path_of(folder + "/shot.dat"), geometry("Shot", {{1, 1000.0, 2000.0}, {2, 1100.0, 2000.0}}), true));
    VELMORA_SETUP(fs.buffer_save_file(VelmoraAppData::root_path_of(folder + "/rec.dat"),
                        geometry("Station", {{10, 1000.0, 2300.0}, {11, 1100.0, 2300.0}, {12, 1200.0, 2300.0}}),
                        true));
    auto picks = std::make_shared<Buffer>(uint64_t(64));
    for (const auto& [shot, station, pick] :
         std::vector<std::tuple<int32_t, int32_t, float>>{{1, 10, 5.0f}, {1, 11, 0.0f}, {2, 12, 9.0f}}) {
        picks->putInt32(shot);
        picks->putInt32(station);
        picks->putFloat(pick);
    }
    VELMORA_SETUP(fs.buffer_save_file(VelmoraAppData::root_path_of(folder + "/pick.dat"), picks, true));
}

void geometryRoundTrip(const std::string& kind, const uint8_t* data, size_t size)
{
    ImportBinary_TC tc(kind);
    tc.append(bufferOf(data, size));
    require(tc.m_table->row_count() <= static_cast<int64_t>(size / ImportBinary_TC::kRecordBytes),
            "one row per whole record at most");
    const auto bytes = tc.toBuffer();
    beginOperation();
    ImportBinary_TC again(kind);
    again.append(bytes);
    require(again.m_table->row_count() == tc.m_table->row_count(), "written geometry reads back whole");
    const auto second = again.toBuffer();
    require(second->position() == bytes->position() &&
                std::equal(bytes->data(), bytes->data() + bytes->position(), second->data()),
            "written geometry reads back the same");
}

void exchangeFile(int which, const uint8_t* data, size_t size)
{
    if (which < 2) geometryRoundTrip(which == 0 ? "Shot" : "Station", data, size);

    const std::string folder = scratchFolder() + "/exchange";
    QDir().mkpath(QString::fromStdString(folder));
    writeSoundFiles(folder);
    writeFile(folder + "/" + kFiles[which], data, size);

    const std::string root = VelmoraAppData::instance().velmoraPath().text();
    // The file layer keeps what it learnt of each folder below the roots.
    // Every import builds in folders of new names, so that knowledge grows
    // with each input until it is dropped at its bound: libFuzzer then sees
    // more allocations than frees in nearly every run and runs the input
    // again for a leak check, doubling the target's time. Told the roots
    // anew, the file layer starts each input with what it knew at the start.
    VelmoraFileSystem::instance().data_roots_set({root});
    auto options = std::make_shared<DataStore>();
    options->value_set("fsbin", folder);
    options->value_set("leSize", "50");
    options->value_set("leMergeName", "FuzzBinary");
    options->value_set("cmbVelmoraData", root);
    beginOperation();
    BinaryImportJob job;
    job.m_hardwareThreads = 6;
    job.launch(options);
    if (QDir(QString::fromStdString(root + "/Merges/FuzzBinary")).exists()) reached();
    QDir(QString::fromStdString(root + "/Datasets/Velmora_Picks")).removeRecursively();
    QDir(QString::fromStdString(root + "/Merges/FuzzBinary")).removeRecursively();
}

void coverageRecord(const uint8_t* data, size_t size)
{
    auto coverage = std::make_shared<CrudeRayCoverage>(bufferOf(data, size));
    requireStableRecord(
        "ray coverage", *coverage,
        [](const std::shared_ptr<Buffer>& b) { return std::make_shared<CrudeRayCoverage>(b); },
        [](const CrudeRayCoverage& c, const std::shared_ptr<Buffer>& b) { c.save(b); });

    // Summed as an import sums its workers' coverages, merged as datasets
    // merge theirs, and walked cell by cell.
    beginOperation();
    auto summed = std::make_shared<CrudeRayCoverage>(50.0);
    summed->add_table(coverage);
    auto merged = std::make_shared<CrudeRayCoverage>(100.0);
    merged->add_ray(1000, 2000, 1500, 2000);
    merged->merge(coverage);
    coverage->m_currentRow = -1;
    int64_t cells = 0;
    while (coverage->next()) ++cells;
    require(cells == coverage->cellCount(), "the walk visits every cell");

    // Spread over a small model grid.
    beginOperation();
    auto grid = std::make_shared<ModelGrid>();
    grid->setup(0, 0, 100, 0, 20, 20);
    grid->crude_cover_append(coverage);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    beginOperation();
    QuietOutput quiet;
    const int which = data[0] % 4;
    if (which < 3)
        exchangeFile(which, data + 1, size - 1);
    else
        coverageRecord(data + 1, size - 1);
    return 0;
}
