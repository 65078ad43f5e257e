// Processing stream records (".stream" files and the "Stream" buffer of a
// job's parameters); no selector byte. The sequence read is written again
// from its items and must read back the same; then it runs over a small
// gather, with the options the record gave its items.
#include "fuzz/fuzzsupport.h"

#include "data/Gather/gather.h"
#include "data/Gather/stream.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"

#include <cmath>

using namespace Tarnwick;
using namespace Tarnwick::Fuzz;

namespace {

std::vector<uint8_t> recordOf(const StreamItemSequence& sequence)
{
    std::vector<std::pair<std::string, std::shared_ptr<DataStore>>> items;
    for (const auto& item : sequence.items()) items.emplace_back(item->className(), item->m_options);
    auto buffer = std::make_shared<Buffer>(uint64_t(64));
    StreamItemSequence::writeRecord(buffer, items);
    // The writer leaves the cursor at 0; the bytes of equal records agree in
    // full, the growth of the buffer included.
    return std::vector<uint8_t>(buffer->data(), buffer->data() + buffer->length());
}

std::shared_ptr<Gather> smallGather()
{
    auto gather = std::make_shared<Gather>();
    std::vector<float> samples(200);
    for (int32_t t = 0; t < 4; ++t) {
        for (size_t k = 0; k < samples.size(); ++k)
            samples[k] = static_cast<float>(std::sin(0.05 * double(k) * (t + 1)) * (k > 40 ? 1.0 : 0.01));
        auto trace = gather->getTrace(t, true);
        trace->m_sampleInterval = 2.0f;
        trace->setSamples(static_cast<int64_t>(samples.size()), samples.data(), true);
    }
    return gather;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    beginOperation();
    auto shared = std::make_shared<StreamSharedData>();
    StreamItemSequence sequence(shared, bufferOf(data, size));

    if (sequence.record_ok()) reached();
    const auto first = recordOf(sequence);
    beginOperation();
    StreamItemSequence again(std::make_shared<StreamSharedData>(), bufferOf(first));
    require(again.record_ok() && recordOf(again) == first,
            "a stream record written from its items reads back differently");

    beginOperation();
    sequence.requiredColumns();
    sequence.reset();
    sequence.process(smallGather());
    return 0;
}
