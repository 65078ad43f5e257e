// ".segy_csv" header dictionaries; no selector byte: the input is the whole
// file. The dictionary read is written out and read again and must give the
// same entries; then it is bound to a gather and decodes one trace header.
#include "fuzz/fuzzsupport.h"

#include "data/Gather/gather.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/buffer.h"
#include "data/Shared/velmora.h"

using namespace Tarnwick;
using namespace Tarnwick::Fuzz;

namespace {

std::vector<std::string> linesOf(const SegyDictionary& dictionary)
{
    std::vector<std::string> lines;
    for (const auto& entry : dictionary.entries()) lines.push_back(entry->toLine());
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = scratchFolder() + "/input.segy_csv";
    const std::string copy = scratchFolder() + "/written.segy_csv";
    writeFile(path, data, size);

    beginOperation();
    auto dictionary = std::make_shared<SegyDictionary>();
    dictionary->readFile(VelmoraAppData::root_path_of(path));
    if (dictionary->entryCount() > 0) reached();

    beginOperation();
    require(dictionary->writeFile(VelmoraAppData::root_path_of(copy)), "a dictionary could not be written");
    SegyDictionary again;
    again.readFile(VelmoraAppData::root_path_of(copy));
    require(linesOf(again) == linesOf(*dictionary), "a dictionary written from a read one reads back differently");

    beginOperation();
    dictionary->isStack();
    dictionary->conflict(0, 4);
    auto gather = std::make_shared<Gather>();
    dictionary->bindToGather(gather);
    auto header = std::make_shared<Buffer>(uint64_t(SegyDictionaryEntry::kTraceHeaderBytes));
    for (int32_t i = 0; i < SegyDictionaryEntry::kTraceHeaderBytes; ++i) header->data()[i] = uint8_t(i * 37 + 11);
    header->m_swap = true;
    dictionary->populateHeaderData(gather->newTrace(), header, false);
    return 0;
}
