// The smaller stored objects, read from their records. The first byte picks
// the object (byte % 10): 0 Bounds, 1 Line, 2 Polygon, 3 MoveoutTrendData,
// 4 MoveoutTrendData_Location, 5 Branch, 6 BranchLocation, 7 UpholeSurvey,
// 8 UpholeSurvey_Location, 9 DelayTime_VelocityLimits; the rest is the record. Every object read is
// written back and must read back the same.
#include "fuzz/fuzzsupport.h"

#include "data/DelayTime/branch.h"
#include "data/DelayTime/delaytime_velocitylimits.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Shared/bounds.h"
#include "data/Shared/buffer.h"
#include "data/Shared/line.h"
#include "data/Shared/polygon.h"
#include "data/Uphole/upholesurvey.h"

using namespace Tarnwick;
using namespace Tarnwick::Fuzz;

namespace {

// The uphole records keep their values in keyed records read through the
// getters, which store the defaults of missing keys: they settle after one save.
template <typename T>
std::shared_ptr<T> readRecord(const std::shared_ptr<Buffer>& buffer, const char* what, bool settles = false)
{
    beginOperation();
    auto object = std::make_shared<T>(buffer);
    requireStableRecord(
        what, *object, [](const std::shared_ptr<Buffer>& b) { return std::make_shared<T>(b); },
        [](T& o, const std::shared_ptr<Buffer>& b) { o.serialize(b); }, settles);
    beginOperation();
    return object;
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
    auto buffer = bufferOf(data + 1, size - 1);
    switch (data[0] % 10) {
    case 0: readRecord<Bounds>(buffer, "bounds")->expand(5.0); break;
    case 1: readRecord<Line>(buffer, "line"); break;
    case 2: readRecord<Polygon>(buffer, "polygon")->isInside(0.5, 0.5); break;
    case 3: readRecord<MoveoutTrendData>(buffer, "moveout trend")->location_count(); break;
    case 4: readRecord<MoveoutTrendData_Location>(buffer, "moveout trend location"); break;
    case 5: readRecord<Branch>(buffer, "branch"); break;
    case 6: readRecord<BranchLocation>(buffer, "branch location"); break;
    case 7: {
        auto survey = readRecord<UpholeSurvey>(buffer, "uphole survey", true);
        if (survey->count() > 0) survey->location_get(0)->sample_count();
        break;
    }
    case 8: readRecord<UpholeSurvey_Location>(buffer, "uphole location", true); break;
    default: readRecord<DelayTime_VelocityLimits>(buffer, "velocity limits")->entry_get(3); break;
    }
    return 0;
}
