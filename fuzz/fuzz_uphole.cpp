// Uphole surveys read from the text files a user imports. The first byte
// picks the reader (byte % 4): 0 an FBR file, 1 an F1 file (depth-time
// blocks), 2 a V1 file (depth-velocity blocks), 3 a ZANG file; the rest is the
// file. What was read is then used as the uphole window uses it: every
// location's sample table and its fitted velocities (compMethod1), the
// survey-wide maps, and the survey saved and opened again.
#include "fuzz/fuzzsupport.h"

#include "data/Shared/buffer.h"
#include "data/Shared/interpolators.h"
#include "data/Shared/velmora.h"
#include "data/Uphole/upholesurvey.h"

#include <QDir>

#include <algorithm>
#include <cmath>
#include <iostream>

using namespace Tarnwick;
using namespace Tarnwick::Fuzz;

namespace {

const std::string& root()
{
    static const std::string folder = [] {
        const std::string f = scratchFolder() + "/uphole_root";
        QDir().mkpath(QString::fromStdString(f));
        return f;
    }();
    return folder;
}

// The window's table of the selected location and its method-1 curves.
void useLocation(UpholeSurvey_Location& l)
{
    for (int32_t i = 0; i < l.sample_count(); ++i) {
        l.depth(i);
        l.time_corrected(i);
        l.time_measured(i);
        if (l.m_isDepthVint)
            l.input_vint(i);
        else
            l.interval_velocity(i);
    }
    l.compMethod1(10, 100);
}

// The bin, from `bin` up, whose map over the locations (and the 3-bin
// margin of the maps) holds at most about `cells` cells.
double mapBin(const UpholeSurvey& survey, double bin, double cells)
{
    double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0;
    bool any = false;
    for (const auto& l : survey.m_locations) {
        if (!l || !std::isfinite(l->m_easting) || !std::isfinite(l->m_northing)) continue;
        minX = any ? std::min(minX, l->m_easting) : l->m_easting;
        maxX = any ? std::max(maxX, l->m_easting) : l->m_easting;
        minY = any ? std::min(minY, l->m_northing) : l->m_northing;
        maxY = any ? std::max(maxY, l->m_northing) : l->m_northing;
        any = true;
    }
    if (!any) return bin;
    // Each axis has at least its margins (seven cells), so a long thin
    // survey needs a coarser bin than its area alone says.
    const auto count = [&](double b) { return ((maxX - minX) / b + 8.0) * ((maxY - minY) / b + 8.0); };
    if (!std::isfinite(count(bin))) return bin;
    while (count(bin) > cells) bin *= 1.5;
    return bin;
}

void readSurvey(int kind, const uint8_t* data, size_t size)
{
    const std::string path = scratchFolder() + "/uphole.txt";
    writeFile(path, data, size);
    // The survey the last input left, emptied: each input starts alike.
    UpholeSurvey survey(VelmoraAppData::data_root(root()), "Fuzz");
    survey.locations_clear();
    bool ok = false;
    std::streambuf* saved = std::cout.rdbuf(nullptr);
    switch (kind) {
    case 0: ok = survey.ascii_read_fbr({path}, false); break;
    case 1: ok = survey.ascii_read_f1(path, false); break;
    case 2: ok = survey.ascii_read_v1_depth_vint(path, false); break;
    default: ok = survey.ascii_read_zang(path, false); break;
    }
    std::cout.rdbuf(saved);
    std::cout.clear();
    if (!ok) {
        require(survey.m_locations.empty(), "a refused file leaves the survey as it was (empty)");
        return;
    }
    reached();

    beginOperation();
    if (auto selected = survey.selected()) useLocation(*selected);
    for (const auto& l : survey.m_locations)
        if (l) l->compMethod1(10, 100);

    // The three map options of the window, on bins of 50 (finer than the
    // window's least, 100), or on the bin that keeps the map near ten
    // thousand cells: locations far apart then still leave most of the map
    // to the fill (rings of windows up to 41 cells wide), and an input stays
    // within seconds under the sanitizers, where the fill of a map of the
    // program's 25 M cells takes over a minute. The tests and bench_gravity_uphole
    // run those maps whole.
    const double bin = mapBin(survey, 50.0, 1.0e4);
    beginOperation();
    survey.map_max_depth(bin);
    beginOperation();
    survey.map_velocity_at_depth(bin, 5, 3, 500);
    beginOperation();
    survey.map_time_at_depth(bin, 5, 500);

    // Saved, the survey opens again with its locations.
    beginOperation();
    require(survey.save(), "the survey is stored in the scratch folder");
    beginOperation();
    UpholeSurvey again(VelmoraAppData::data_root(root()), "Fuzz");
    require(again.count() == survey.count(), "a saved survey opens with its locations");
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
    readSurvey(data[0] % 4, data + 1, size - 1);
    return 0;
}
