// Gathers and their parts read from their records. The first byte picks the
// reader (byte % 4): 0 Gather, then a new trace and the trace count; 1 Trace;
// 2 GatherDictionary; 3 GatherDictionaryEntry. The rest is the record. Every
// record read is written back and must read back the same.
#include "fuzz/fuzzsupport.h"

#include "data/Gather/gather.h"
#include "data/Shared/buffer.h"

#include <type_traits>

using namespace Tarnwick;
using namespace Tarnwick::Fuzz;

namespace {

template <typename T>
void readRecord(const std::shared_ptr<Buffer>& buffer, const char* what)
{
    beginOperation();
    auto object = std::make_shared<T>(buffer);
    requireStableRecord(
        what, *object, [](const std::shared_ptr<Buffer>& b) { return std::make_shared<T>(b); },
        [](T& o, const std::shared_ptr<Buffer>& b) { o.toBuffer(b); });
    if constexpr (std::is_same_v<T, Gather>) {
        beginOperation();
        object->newTrace();
        object->traceCount();
    }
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
    switch (data[0] % 4) {
    case 0: readRecord<Gather>(buffer, "gather"); break;
    case 1: readRecord<Trace>(buffer, "trace"); break;
    case 2: readRecord<GatherDictionary>(buffer, "gather dictionary"); break;
    default: readRecord<GatherDictionaryEntry>(buffer, "gather dictionary entry"); break;
    }
    return 0;
}
