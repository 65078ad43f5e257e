// Pick and velocity text files that imports read. The first byte picks the
// reader (byte % 6): 0 a GLI file (GliImportJob::read_file), 1 XYP pick lines
// with commas, 2 XYP pick lines with blanks (PickText::xyp_read; an odd byte / 6
// puts the shot first), 3, 4, 5 velocity function cards of the "Velocity",
// "Eta" and "MaxOffset" lists (VIC_PickCollection::import_echos_icformat);
// the rest is the file. The GLI shot gathers are stored as a dataset stores
// them and read back; the XYP positions are binned as the pick import bins
// them; the cards are sampled, averaged, exported as cards again and the
// collection saved and opened again.
#include "fuzz/fuzzsupport.h"

#include "data/Gather/gather.h"
#include "data/Job/Import/gliimportjob.h"
#include "data/Job/Import/picktext.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Velocity/velocity_ic.h"

#include <cmath>
#include <iostream>
#include <sstream>

using namespace Tarnwick;
using namespace Tarnwick::Fuzz;

namespace {

void gliFile(const uint8_t* data, size_t size)
{
    const std::string path = scratchFolder() + "/picks.gli";
    writeFile(path, data, size);
    GliImportJob::Counts counts;
    int64_t badLine = 0;
    int64_t gathers = 0;
    const auto sink = [&](const std::shared_ptr<Gather>& g) {
        require(static_cast<bool>(g), "a shot gather for every shot");
        ++gathers;
        // Stored as a dataset stores its gathers, and read back.
        std::vector<uint8_t> bytes = written([&](const std::shared_ptr<Buffer>& b) { g->toBuffer(b); });
        Gather again(bufferOf(bytes));
        require(again.traceCount() == g->traceCount(), "a stored shot gather reads back with its traces");
    };
    const auto result = GliImportJob::read_file(path, 0, counts, sink, [](int64_t) {}, badLine, true);
    require(result != GliImportJob::ReadResult::CannotOpen, "the file opens");
    if (result == GliImportJob::ReadResult::BadNumber)
        require(badLine >= 1, "a bad number names its line");
    if (result == GliImportJob::ReadResult::Ok) require(counts.shots == gathers, "one gather per shot counted");
}

void xypLines(const uint8_t* data, size_t size, bool blank, bool shotFirst)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::string line;
    const double q = 1.0 / 20.0;
    while (std::getline(in, line)) {
        PickText::XypLine read;
        if (!PickText::xyp_read(line, blank, shotFirst, read)) continue;
        reached();
        require(read.first.data() >= line.data() && read.first.data() + read.first.size() <= line.data() + line.size(),
                "the first token lies in the line");
        require(read.second.data() >= line.data() &&
                    read.second.data() + read.second.size() <= line.data() + line.size(),
                "the second token lies in the line");
        // Binned as the import bins positions, where they fit 32 bits.
        for (double v : {read.shotX, read.shotY, read.recX, read.recY}) {
            const double k = std::trunc(v * q + 0.5);
            if (std::fabs(k) < 2.0e9) (void)static_cast<int32_t>(k);
        }
        char out[256];
        PickText::xyp_line(out, sizeof out, blank, shotFirst, read.shotX, read.shotY, read.recX, read.recY, read.pick);
    }
}

void velocityCards(const std::string& list, const uint8_t* data, size_t size)
{
    const std::string path = scratchFolder() + "/cards.txt";
    writeFile(path, data, size);
    VIC_PickCollection picks;
    std::streambuf* saved = std::cout.rdbuf(nullptr);
    picks.import_echos_icformat(list, path);
    std::cout.rdbuf(saved);
    std::cout.clear();

    beginOperation();
    if (picks.pick_count(list) > 0) reached();
    picks.list_names();
    if (auto f = picks.averaged_function(list, 10, 20, 0.0f, 4.0f, 250))
        require(f->length == 250, "an averaged function of the samples asked for");
    if (picks.location_current()) picks.current_function(list, 0.0f, 4.0f, 250);
    picks.time_slice(list, 500.0, 0, 20, 0, 20);

    // Exported as cards and imported again: the same locations and picks.
    beginOperation();
    const std::string out = scratchFolder() + "/cards_out.txt";
    require(picks.export_functions(list, out, false, nullptr), "the cards are written");
    // Records saved whole open again.
    const RootPath stored = VelmoraAppData::root_path_of(scratchFolder() + "/picks.vic");
    require(picks.save(stored), "the collection is saved");
    beginOperation();
    VIC_PickCollection again;
    again.load(stored);
    require(again.m_locations.size() == picks.m_locations.size(), "a saved collection opens with its locations");
    require(again.pick_count(list) == picks.pick_count(list), "a saved collection opens with its picks");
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
    const bool shotFirst = (data[0] / 6) % 2 != 0;
    switch (data[0] % 6) {
    case 0: gliFile(data + 1, size - 1); break;
    case 1: xypLines(data + 1, size - 1, false, shotFirst); break;
    case 2: xypLines(data + 1, size - 1, true, shotFirst); break;
    case 3: velocityCards("Velocity", data + 1, size - 1); break;
    case 4: velocityCards("Eta", data + 1, size - 1); break;
    default: velocityCards("MaxOffset", data + 1, size - 1); break;
    }
    return 0;
}
