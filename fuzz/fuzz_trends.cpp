// Moveout trends, velocity picks, profile stacks and vertical profile
// collections, read from what a merge, a sibling project or a user hands
// over. The first byte picks the reader (byte % 6): 0 a MoveoutTrend_Azimuth
// record, 1 a PickCollection record, 2 a sibling project's big-endian
// "MoveoutTrend.data", 3 a trend CSV text, 4 a profile stack's "data.bin"
// (beside sound "options.store" and "header.table"), 5 a vertical profile
// collection file; the rest is the record or file.
#include "fuzz/fuzzsupport.h"

#include "data/Gather/gather.h"
#include "data/Refraction/moveouttrend_azimuth.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Refraction/verticalprofile_collection.h"
#include "data/Shared/bounds.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/line.h"
#include "data/Shared/profile_new.h"
#include "data/Shared/velmora.h"
#include "data/Velocity/velocitypicks.h"

#include <QDir>

#include <iostream>

using namespace Tarnwick;
using namespace Tarnwick::Fuzz;

namespace {

// A stack folder whose data.bin each input replaces.
const std::string& stackFolder()
{
    static const std::string folder = [] {
        const std::string f = scratchFolder() + "/stack";
        QDir().mkpath(QString::fromStdString(f));
        Profile_Stack_New made("S", VelmoraAppData::root_path_of(f), std::make_shared<Line>(0, 0, 300, 0), 100, 100, 8, 4.0f);
        return f;
    }();
    return folder;
}

void azimuthTrend(const std::shared_ptr<Buffer>& buffer)
{
    auto trend = std::make_shared<MoveoutTrend_Azimuth>(buffer);
    requireStableRecord(
        "azimuthal moveout trend", *trend,
        [](const std::shared_ptr<Buffer>& b) { return std::make_shared<MoveoutTrend_Azimuth>(b); },
        [](MoveoutTrend_Azimuth& t, const std::shared_ptr<Buffer>& b) { t.serialize(b); });
    beginOperation();
    trend->time_estimate(100, 200, 700, 0.5, true);
}

void pickCollection(const std::shared_ptr<Buffer>& buffer)
{
    auto picks = std::make_shared<PickCollection>(0.0f, 4.0f, 50);
    picks->load(buffer);
    Pick_Interpolator interpolator("Velocity", 1000, picks);
    const auto f = interpolator.function_at(0, 0);
    require(f && f->length == 50, "a velocity function of the collection's samples");
}

void siblingTrend(const uint8_t* data, size_t size)
{
    const std::string path = scratchFolder() + "/MoveoutTrend.data";
    writeFile(path, data, size);
    MoveoutTrendData trend;
    trend.read_cardovane(VelmoraAppData::root_path_of(path));
    trend.trend_at(10, 20, 500, 0);
    trend.clone();
}

void trendCsv(const uint8_t* data, size_t size)
{
    const std::string path = scratchFolder() + "/trend.csv";
    writeFile(path, data, size);
    MoveoutTrendData trend;
    std::streambuf* saved = std::cout.rdbuf(nullptr);
    trend.read_csv(VelmoraAppData::root_path_of(path));
    std::cout.rdbuf(saved);
    std::cout.clear();
    trend.velocity_at(0, 0, 800, 0);
    // The writer runs on what was read; whether it could store that is not
    // what this target looks at.
    static_cast<void>(trend.write_csv(VelmoraAppData::root_path_of(scratchFolder()).child("trend_out.csv")));
}

void stackData(const uint8_t* data, size_t size)
{
    const std::string& folder = stackFolder();
    writeFile(folder + "/data.bin", data, size);
    Profile_Stack_New stack("S", VelmoraAppData::root_path_of(folder));
    stack.gather_get(1);
    stack.stack_power();
    // What was read is written back and reads back the same.
    // The writer runs on what was read; whether it could store that is not
    // what this target looks at.
    static_cast<void>(stack.data_save());
    beginOperation();
    Profile_Stack_New again("S", VelmoraAppData::root_path_of(folder));
    require(again.m_arrays.size() == stack.m_arrays.size(), "the arrays of a saved stack read back");
}

void profileCollection(const uint8_t* data, size_t size)
{
    const std::string path = scratchFolder() + "/profiles";
    writeFile(path, data, size);
    VerticalProfile_Collection collection("", RootPath(), 0, 0);
    collection.load(VelmoraAppData::root_path_of(path));
    if (auto nearest = collection.location_nearest(10, 20)) {
        Bounds range;
        nearest->elevation_bounds(range, true);
        nearest->array_get("Velocity");
    }
    // What was kept is whole: saved, it reads back without a fault.
    collection.m_path = VelmoraAppData::root_path_of(scratchFolder() + "/profiles_out");
    static_cast<void>(collection.save());  // read back below, whether it landed or not
    beginOperation();
    VerticalProfile_Collection again("", RootPath(), 0, 0);
    require(again.load(collection.m_path), "a saved collection reads back whole");
    require(again.m_locations.size() == collection.m_locations.size(), "the locations of a saved collection");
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
    switch (data[0] % 6) {
    case 0: azimuthTrend(bufferOf(data + 1, size - 1)); break;
    case 1: pickCollection(bufferOf(data + 1, size - 1)); break;
    case 2: siblingTrend(data + 1, size - 1); break;
    case 3: trendCsv(data + 1, size - 1); break;
    case 4: stackData(data + 1, size - 1); break;
    default: profileCollection(data + 1, size - 1); break;
    }
    return 0;
}
