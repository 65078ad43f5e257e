// The AANS model's stored arrays. The first byte picks the reader (byte % 2):
// 0 the array section of "threed.data", read into a model in memory; 1 the
// model's memory form (its copies), read by the constructor from a Buffer.
// What was read is written back and must read back the same; the model is
// then used: its coverage check, layer names, memory size and, where the
// arrays stay small, the velocity view.
#include "fuzz/fuzzsupport.h"

#include "data/AANS/aans_model.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/buffer.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"

#include <iostream>
#include <sstream>

using namespace Tarnwick;
using namespace Tarnwick::Fuzz;

namespace {

// A model without grid, folder or arrays: the memory form of version 1.
std::shared_ptr<AANS_Model> emptyModel()
{
    auto b = std::make_shared<Buffer>(8);
    b->putInt32(AANS_Model::kMagic);
    b->putInt32(AANS_Model::kVersionSumsOnly);
    b->m_position = 0;
    return std::make_shared<AANS_Model>(b);
}

void use(AANS_Model& model)
{
    beginOperation();
    // The model prints as it works; the fuzzer's output stays readable.
    std::ostringstream quiet;
    auto* before = std::cout.rdbuf(quiet.rdbuf());
    model.checkAllData();
    if (model.m_nodeCountZ <= 1000) model.layer_names();
    model.memory_size();
    const int64_t nodes = model.grid() ? int64_t(model.grid()->nodeCountX()) * model.grid()->nodeCountY() : 1;
    if (nodes * model.m_nodeCountZ <= (int64_t(1) << 22)) model.threeD_Get(Hdr::Velocity);
    std::cout.rdbuf(before);
}

void readSection(const std::shared_ptr<Buffer>& buffer)
{
    beginOperation();
    auto model = emptyModel();
    model->columns_unserialize(buffer);
    requireStableRecord(
        "array section", *model,
        [](const std::shared_ptr<Buffer>& b) {
            auto m = emptyModel();
            m->columns_unserialize(b);
            return m;
        },
        [](AANS_Model& m, const std::shared_ptr<Buffer>& b) { m.columns_serialize(b); });
    use(*model);
}

void readMemoryForm(const std::shared_ptr<Buffer>& buffer)
{
    beginOperation();
    auto model = std::make_shared<AANS_Model>(buffer);
    requireStableRecord(
        "memory form", *model, [](const std::shared_ptr<Buffer>& b) { return std::make_shared<AANS_Model>(b); },
        [](AANS_Model& m, const std::shared_ptr<Buffer>& b) { m.serialize(b, true); }, true);
    use(*model);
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
    if (data[0] % 2 == 0)
        readSection(buffer);
    else
        readMemoryForm(buffer);
    return 0;
}
