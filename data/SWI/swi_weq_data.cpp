/*
 * Reads and writes the wave-equation records of a surface-wave model and the file that holds them.
 * The collection's constructor passes one Buffer along from the file header to the options and
 * then to each record, so every reader has to consume just what its serialize counterpart wrote. A
 * failed read is reported and ends the loading, and what was read whole before it is kept. Null
 * parts are written as empty ones, which keeps the stored layout complete.
 */
#include "data/SWI/swi_weq_data.h"

#include "data/SWI/swi_analysis.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"

namespace Tarnwick {

namespace {

const char* kSource = "data/SWI/swi_weq_data";

}  // namespace

// ============================================================================
// SWI_WEQ_Data
// ============================================================================

SWI_WEQ_Data::SWI_WEQ_Data()
    : array(std::make_shared<Array_Double_1D>(10)),
      picks_first(std::make_shared<SWI_PickList>()),
      picks_second(std::make_shared<SWI_PickList>())
{
}

SWI_WEQ_Data::SWI_WEQ_Data(const std::shared_ptr<Buffer>& buffer) : SWI_WEQ_Data()
{
    // The delegated constructor leaves the record usable and marked good, so the flag is lowered
    // first and raised only at the very end; each early return then counts as a failed read.
    m_recordOk = false;
    // kMinimumBytes is 112 and the fields down to i2 take 80 of them, so those gets need no checks
    // of their own.
    if (!buffer || buffer->remaining() < kMinimumBytes) {
        VELMORA_REPORT("Bad record length");
        return;
    }
    Buffer& b = *buffer;
    if (b.getInt32() != kMagic) {
        VELMORA_REPORT("Bad magic");
        return;
    }
    if (b.getInt32() != kVersion) {
        VELMORA_REPORT("bad version");
        return;
    }
    key = b.getInt64();
    // All seven doubles are stored before i1 and i2, unlike the order of declaration in the class;
    // serialize() keeps the same sequence.
    d1 = b.getDouble();
    d2 = b.getDouble();
    d3 = b.getDouble();
    d4 = b.getDouble();
    d5 = b.getDouble();
    d6 = b.getDouble();
    d7 = b.getDouble();
    i1 = b.getInt32();
    i2 = b.getInt32();
    bool arrayOk = false;
    auto a = std::make_shared<Array_Double_1D>(buffer, &arrayOk);
    if (!arrayOk) {
        VELMORA_REPORT("Bad array record");
        return;
    }
    bool firstOk = false;
    auto first = std::make_shared<SWI_PickList>(buffer, &firstOk);
    if (!firstOk) return;
    bool secondOk = false;
    auto second = std::make_shared<SWI_PickList>(buffer, &secondOk);
    if (!secondOk) return;
    // The three parts are attached together, so a record cut short keeps its empty defaults here
    // although its numbers may already be set.
    array = a;
    picks_first = first;
    picks_second = second;
    m_recordOk = true;
}

void SWI_WEQ_Data::serialize(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) return;
    Buffer& b = *buffer;
    b.putInt32(kMagic);
    b.putInt32(kVersion);
    b.putInt64(key);
    b.putDouble(d1);
    b.putDouble(d2);
    b.putDouble(d3);
    b.putDouble(d4);
    b.putDouble(d5);
    b.putDouble(d6);
    b.putDouble(d7);
    b.putInt32(i1);
    b.putInt32(i2);
    (array ? array : std::make_shared<Array_Double_1D>(10))->serialize(buffer);
    (picks_first ? picks_first : std::make_shared<SWI_PickList>())->serialize(buffer);
    (picks_second ? picks_second : std::make_shared<SWI_PickList>())->serialize(buffer);
}

// ============================================================================
// SWI_WEQ_Data_Collection
// ============================================================================

SWI_WEQ_Data_Collection::SWI_WEQ_Data_Collection(const RootPath& p)
    : options(std::make_shared<DataStore>()), path(p)
{
    auto& fs = VelmoraFileSystem::instance();
    // A missing file is no error: the collection starts empty and keeps the path for save().
    if (!path.valid() || !fs.file_exists(path)) return;
    bool readOk = false;
    const auto buffer = fs.buffer_read_file(path, &readOk);
    if (!readOk) {
        VELMORA_REPORT("Cannot read");
        return;
    }
    Buffer& b = *buffer;
    if (b.remaining() < 8 || b.getInt32() != kMagic) {
        VELMORA_REPORT("Bad magic");
        return;
    }
    if (b.getInt32() != kVersion) {
        VELMORA_REPORT("Bad version");
        return;
    }
    bool optionsOk = false;
    auto stored = std::make_shared<DataStore>(buffer, true, &optionsOk);
    if (!optionsOk) {
        VELMORA_REPORT("Bad options record");
        return;
    }
    // Taken over before the record count is checked, so a damaged record list does not cost the
    // stored options.
    options = stored;
    if (b.remaining() < 4) {
        VELMORA_REPORT("Bad record length");
        return;
    }
    const int32_t count = b.getInt32();
    // Dividing the bytes left avoids an overflowing product: with 1000 bytes left, at most 1000 /
    // 112 = 8 records are accepted.
    if (count < 0 || static_cast<uint64_t>(count) > b.remaining() / SWI_WEQ_Data::kMinimumBytes) {
        VELMORA_REPORT("Bad record count");
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        auto record = std::make_shared<SWI_WEQ_Data>(buffer);
        // The data after a bad record are misaligned: stop there.
        if (!record->record_ok()) break;
        records.push_back(record);
    }
}

bool SWI_WEQ_Data_Collection::save()
{
    auto b = std::make_shared<Buffer>(1000);
    b->putInt32(kMagic);
    b->putInt32(kVersion);
    (options ? options : std::make_shared<DataStore>())->serialize(b);
    b->putInt32(static_cast<int32_t>(records.size()));
    // Each entry is dereferenced, so the list must hold no null, and the count written above must
    // match.
    for (const auto& r : records) r->serialize(b);
    return VelmoraFileSystem::instance().buffer_save_file(path, b, true);
}

}  // namespace Tarnwick
