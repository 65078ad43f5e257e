// SEG-Y files; no selector byte: the input is the whole file, written to a
// temporary path and opened by the reader. An open file's text header is
// read both ways, its first traces are read into a gather through the
// default pre-stack dictionary (a run, then listed indices), its headers are
// scanned as the import does, its sort information is worked out both ways,
// an inline/crossline grid is built from it through the default stack map,
// and a subset of it is written.
#include "fuzz/fuzzsupport.h"

#include "data/Gather/gather.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/velmora.h"

#include <algorithm>

using namespace Tarnwick;
using namespace Tarnwick::Fuzz;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const RootPath scratch = VelmoraAppData::root_path_of(scratchFolder());
    const RootPath path = scratch.child("input.sgy");
    writeFile(path.text(), data, size);

    beginOperation();
    Segy segy;
    segy.setFileName(path);
    if (!segy.valid()) return 0;
    reached();

    beginOperation();
    segy.textHeaderLines(true);
    segy.textHeaderLines(false);

    beginOperation();
    auto dictionary = std::make_shared<SegyDictionary>();
    dictionary->defaultPrestack();
    auto gather = std::make_shared<Gather>();
    const int64_t traces = segy.traceCount();
    segy.readGather(gather, dictionary, true, true, 0, std::min<int64_t>(traces, 8));

    beginOperation();
    segy.readTraces(gather, dictionary, true, true, {traces - 1, 0, 0, traces / 2});

    beginOperation();
    segy.rangetable_create(8);
    segy.rawHeaderTable(0, 4, SegyType::Int16);

    beginOperation();
    segy.setSortOptions(dictionary, true, nullptr, false, false);
    segy.generate_sort_information();
    beginOperation();
    segy.generate_sort_information_new();
    beginOperation();
    segy.generate_sort_two_headers(8, 12);

    beginOperation();
    auto stack = std::make_shared<SegyDictionary>();
    stack->defaultStack();
    auto shared = std::make_shared<Segy>();
    shared->setFileName(path);
    Grid3D::create_from_segy(shared, stack);

    beginOperation();
    // A fuzzed file may give no subset; only a fault counts.
    static_cast<void>(segy.createFilteredSubset(scratch.child("subset.sgy"), 8, 0, 100));
    return 0;
}
