// Keyed records (DataStore) read from their stored form; no selector byte.
// The record is read as stored data and as input from outside the process
// (read_untrusted, which must agree and stay silent), written back and read
// again, and every entry is read through its getter: values as numbers, child
// records in turn, and each buffer entry by every stored-object getter.
// Reading entries must not change what the record saves, and the broadcast
// copy must hold no "Password" at any level.
#include "fuzz/fuzzsupport.h"

#include "data/Refraction/moveouttrenddata.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/line.h"
#include "data/Shared/polygon.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"

#include <functional>

using namespace Tarnwick;
using namespace Tarnwick::Fuzz;

namespace {

std::vector<uint8_t> recordOf(const DataStore& ds)
{
    return written([&](const std::shared_ptr<Buffer>& b) { ds.serialize(b); });
}

// Every stored-object getter on the entry, each its own operation: a record
// may hold any object under any key, and a getter given another object's
// record reports once and gives its fallback.
void readBufferEntry(DataStore& ds, const std::string& key)
{
    const std::function<void()> getters[] = {
        [&] { ds.arrayBool2D_get(key); },  [&] { ds.arrayDouble1D_get(key); }, [&] { ds.arrayDouble2D_get(key); },
        [&] { ds.arrayI32_1D_get(key); },  [&] { ds.bounds_get(key); },        [&] { ds.line_get(key); },
        [&] { ds.polygon_get(key); },      [&] { ds.table_get(key); },         [&] { ds.moveoutTrend_get(key); },
        [&] { ds.doubles_get(key); },
    };
    for (const auto& get : getters) {
        beginOperation();
        get();
    }
}

void readEntries(DataStore& ds)
{
    for (const auto& key : ds.value_keys()) {
        beginOperation();
        ds.value_get(key, "");
        ds.value_get_int(key, 0);
        ds.value_get_int64(key, 0);
        ds.value_get_double(key, 0.0);
        ds.value_get_bool(key, false);
        ds.value_get_double_clamped(key, 0.0, -1.0, 1.0);
    }
    for (const auto& key : ds.stringList_keys()) ds.stringList_get(key);
    for (const auto& key : ds.buffer_keys()) readBufferEntry(ds, key);
    // Nesting is bounded by the reader (DataStore::kMaxDepth).
    for (const auto& key : ds.tree_keys()) readEntries(*ds.tree_get(key));
}

bool holdsPassword(DataStore& ds)
{
    for (const auto& key : ds.value_keys())
        if (string_equal_nocase(key, "Password")) return true;
    for (const auto& key : ds.stringList_keys())
        if (string_equal_nocase(key, "Password")) return true;
    for (const auto& key : ds.tree_keys())
        if (holdsPassword(*ds.tree_get(key))) return true;
    return false;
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
    bool ok = false;
    DataStore ds(bufferOf(data, size), true, &ok);

    auto bytes = bufferOf(data, size);
    beginOperation();
    bool quietOk = false;
    auto quiet = DataStore::read_untrusted(bytes, quietOk);
    require(reportCount() == 0, "read_untrusted reported (outside input must not count towards the limit)");
    require(quiet && quietOk == ok && recordOf(*quiet) == recordOf(ds),
            "read_untrusted and the stored-data reader disagree");

    requireStableRecord(
        "keyed record", ds, [](const std::shared_ptr<Buffer>& b) { return std::make_shared<DataStore>(b, true); },
        [](const DataStore& d, const std::shared_ptr<Buffer>& b) { d.serialize(b); });

    beginOperation();
    require(!holdsPassword(*ds.clone_without_passwords()), "a broadcast copy holds a Password");
    std::vector<std::string> lines;
    ds.printContents_lines("", true, lines);

    const auto before = recordOf(ds);
    readEntries(ds);
    require(recordOf(ds) == before, "reading the entries changed what the record saves");
    return 0;
}
