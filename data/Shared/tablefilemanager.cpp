#include "data/Shared/tablefilemanager.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/buildclaim.h"
#include "data/Shared/damagedfiles.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/storedkind.h"
#include "data/Shared/table.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <iostream>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <system_error>
#include <thread>
#include <type_traits>

#include <unistd.h>

namespace Tarnwick {

namespace {

const char* kSource = "data/Shared/tablefilemanager";

constexpr const char* kName = "Name";
constexpr const char* kType = "Type";
// A third list column that earlier folders carry; dropped when read.
constexpr const char* kOldRows = "Rows";
// The file of a column is its name with this suffix.
constexpr const char* kColumnSuffix = "_column.bin";
// The list of stored columns and the whole table, whose record's head holds
// the table's row count.
constexpr const char* kListFile = "columns.bin";
constexpr const char* kCountFile = "fulltable.bin";
// The first bytes of "fulltable.bin" and of each column file read at the
// opening: a record's magic, version and name (one path component at most)
// and the count after it.
constexpr uint64_t kHeadBytes = 512;
// Why a listed column's file gave no column of its type.
constexpr const char* kNotAColumn = "is no whole column record of its listed type";

// Load threads of `table_load`: at most this many, fewer on a smaller machine.
constexpr unsigned kLoadThreadCap = 16;

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// A column name that may become part of a file name; others are reported.
// Names are checked as new ones where they are made (a dialog, a job); here
// a column that a stored list names under the earlier rule stays loaded and
// saved.
bool columnNameAccepted(const std::string& name)
{
    if (path_name_stored(name)) return true;
    VELMORA_REPORT("Refused column name for a file: \"" + name_printable(name) + "\"");
    return false;
}

// The array kind of a column type: its record's magic, the width of its
// length field and of its cells, and its minimum length.
struct ArrayKind {
    int32_t magic = 0;
    uint64_t lengthBytes = 4;
    uint64_t cellBytes = 0;
    uint64_t minLength = 0;
};

bool arrayKind(int32_t type, ArrayKind& kind)
{
    switch (type) {
    case ColumnType::Int32:
        kind = {Array_I32_1D::kMagic, 4, 4, Array_I32_1D::kMinLength};
        return true;
    case ColumnType::Int64:
        kind = {Array_I64_1D::kMagic, 8, 8, Array_I64_1D::kMinLength};
        return true;
    case ColumnType::Float:
        kind = {Array_Float_1D::kMagic, 4, 4, Array_Float_1D::kMinLength};
        return true;
    case ColumnType::Double:
        kind = {Array_Double_1D::kMagic, 4, 8, Array_Double_1D::kMinLength};
        return true;
    default:
        return false;
    }
}

// Whether a column of the type has a column file: an array record for the
// numeric types, the column's own record for text.
bool hasFileForm(int32_t type)
{
    ArrayKind kind;
    return type == ColumnType::Text || arrayKind(type, kind);
}

// The file of a text column: its own record (`Column_Text`) under the listed
// name, one string per row of the table.
void textRecord(Table& table, const std::string& name, const std::shared_ptr<Buffer>& buffer)
{
    std::lock_guard<std::recursive_mutex> lock(table.m_mutex);
    const int32_t col = table.column_index(name, -1);
    // A text column that holds every row is written as it is.
    const auto* text = col >= 0 ? dynamic_cast<const Column_Text*>(table.column_at(col).get())
                                : nullptr;
    if (text && static_cast<int64_t>(text->row_count()) == table.row_count()) {
        text->serialize_as(buffer, name);
        return;
    }
    Column_Text copy(name);
    for (int64_t r = 0; r < table.row_count(); ++r)
        copy.setString(static_cast<uint64_t>(r), table.getString(static_cast<uint64_t>(r), col));
    copy.serialize(buffer);
}

// Whether a column of the type and length belongs to a table of `rows`
// rows: it holds exactly that many, or (an array kind's minimum length
// padding a shorter table) exactly the kind's minimum. Any `rows` < 0 takes
// every length.
bool lengthAgrees(int32_t type, int64_t length, int64_t rows)
{
    if (rows < 0 || length == rows) return true;
    ArrayKind kind;
    return type != ColumnType::Text && arrayKind(type, kind) && rows < static_cast<int64_t>(kind.minLength) &&
           length == static_cast<int64_t>(kind.minLength);
}

// A column file read whole: the length its record holds (-1 when it gave
// none), whether the column was added, and why the file is no column of the
// table (empty for a whole record, and for a file that is not there).
struct ColumnRead {
    int64_t length = -1;
    bool added = false;
    std::string why;
};

// Whether the bytes begin with an array record of the kind whose cells lie
// within them. The array reader checks the rest (its descriptive header) and
// reports itself what it refuses.
bool arrayRecordFits(Buffer& b, const ArrayKind& kind)
{
    if (b.remaining() < 4 + kind.lengthBytes) return false;
    const uint64_t at = b.m_position;
    if (b.getInt32At(at) != kind.magic) return false;
    const int64_t stored = kind.lengthBytes == 8 ? b.getInt64At(at + 4) : b.getInt32At(at + 4);
    if (stored < 0) return false;
    return static_cast<uint64_t>(stored) <= (b.remaining() - 4 - kind.lengthBytes) / kind.cellBytes;
}

// Whether the bytes begin with a record of the type's column file form; the
// record readers check the rest.
bool columnRecordFits(Buffer& b, int32_t type)
{
    if (type == ColumnType::Text) return b.remaining() >= 4 && b.getInt32At(b.m_position) == Column_Text::kMagic;
    ArrayKind kind;
    return arrayKind(type, kind) && arrayRecordFits(b, kind);
}

// A reload of a column the table holds already, of the array's type and the
// table's length: the array's cells become the column's without a copy. The
// column object stays, so the table's holders see the values read. False,
// changing nothing, in any other case.
template <typename A>
bool adoptCells(Table& table, const std::string& name, A& array)
{
    using T = std::remove_pointer_t<decltype(array.m_data)>;
    std::lock_guard<std::recursive_mutex> lock(table.m_mutex);
    const int32_t col = table.column_index(name, -1);
    if (col < 0 || !array.m_data || array.length != static_cast<uint64_t>(table.m_rowCount)) return false;
    auto* column = dynamic_cast<Column_Numeric<T>*>(table.column_at(col).get());
    if (!column || column->row_count() > array.length) return false;
    column->adopt(array.m_data, array.length, array.length);
    array.m_data = nullptr;
    return true;
}

// Makes the array stored in the buffer the table's column `name` when it
// holds `rows` cells (see `lengthAgrees`); its length is -1 when the reader
// refused the record.
template <typename A>
ColumnRead columnFromBuffer(Table& table, const std::string& name, const std::shared_ptr<Buffer>& buffer,
                            int32_t type, int64_t rows,
                            void (Table::*take)(const std::string&, const std::shared_ptr<A>&))
{
    auto array = std::make_shared<A>(buffer);
    if (!array->record_ok()) return {};
    const auto length = static_cast<int64_t>(array->length);
    if (!lengthAgrees(type, length, rows)) return {length, false, std::string()};
    if (!adoptCells(table, name, *array)) (table.*take)(name, array);
    return {length, true, std::string()};
}

// Makes the text column record in the buffer the table's column `name` (in
// place of one the table holds) when it holds `rows` strings (any number for
// `rows` < 0).
ColumnRead textFromBuffer(Table& table, const std::string& name, const std::shared_ptr<Buffer>& buffer, int64_t rows)
{
    auto column = std::make_shared<Column_Text>(buffer);
    if (!column->record_ok()) return {};
    column->m_name = name;
    const auto length = static_cast<int64_t>(column->row_count());
    if (!lengthAgrees(ColumnType::Text, length, rows)) return {length, false, std::string()};
    std::lock_guard<std::recursive_mutex> lock(table.m_mutex);
    const int32_t col = table.column_index(name, -1);
    if (col >= 0)
        table.column_object_set(col, column);
    else
        table.column_append(column);
    table.column_keep_joined(*column);
    if (length > table.m_rowCount) table.m_rowCount = length;
    return {length, true, std::string()};
}

// Reads one column file into the table when it holds `rows` rows (any
// number for `rows` < 0). The length is -1 when the file gave no column
// (missing or empty, a type without a file form, a damaged record: reported
// once, never made a column); a whole record of another length is not added.
ColumnRead loadColumnFile(const std::shared_ptr<Table>& table, const std::string& name, int32_t type,
                          const RootPath& path, int64_t rows)
{
    if (!table || !hasFileForm(type)) return {};
    bool ok = false;
    const auto buffer = fs().buffer_read_file(path, &ok);
    if (!ok || !buffer) return {-1, false, "could not be read: " + fs().failure_reason(path)};
    buffer->m_position = 0;
    // The record readers' own reports are left out: the load names the
    // column once.
    ErrorReporter::Quiet quiet;
    ColumnRead read;
    if (columnRecordFits(*buffer, type)) {
        switch (type) {
        case ColumnType::Text:
            read = textFromBuffer(*table, name, buffer, rows);
            break;
        case ColumnType::Int64:
            read = columnFromBuffer(*table, name, buffer, type, rows, &Table::column_from_array_int64);
            break;
        case ColumnType::Int32:
            read = columnFromBuffer(*table, name, buffer, type, rows, &Table::column_from_array_int32);
            break;
        case ColumnType::Float:
            read = columnFromBuffer(*table, name, buffer, type, rows, &Table::column_from_array_float);
            break;
        default:
            read = columnFromBuffer(*table, name, buffer, type, rows, &Table::column_from_array_double);
            break;
        }
    }
    if (read.length < 0) read.why = kNotAColumn;
    return read;
}

// The rows a column file of `size` bytes says it holds, judged from its
// first bytes (`head`) alone; -1 when they are no record of the type whose
// cells fit in the file.
int64_t headLength(int32_t type, uint64_t size, Buffer* head)
{
    constexpr uint64_t kLeast = 16;
    const uint64_t held = head ? std::min<uint64_t>(size, head->length()) : 0;
    if (size < kLeast || held < kLeast) return -1;
    if (type == ColumnType::Text) {
        // magic, version, the name's string record, the count; at least the
        // magic and length of each string.
        const int32_t nameLength = head->getInt32At(12);
        if (head->getInt32At(0) != Column_Text::kMagic || head->getInt32At(8) != Buffer::kStringMagic ||
            nameLength < 0 || 16 + static_cast<uint64_t>(nameLength) + 8 > held)
            return -1;
        const int64_t strings = head->getInt64At(16 + static_cast<uint64_t>(nameLength));
        const int64_t room = static_cast<int64_t>(size) - 24 - nameLength;
        return strings >= 0 && strings <= room / 8 ? strings : -1;
    }
    ArrayKind kind;
    if (!arrayKind(type, kind) || head->getInt32At(0) != kind.magic) return -1;
    const int64_t stored = kind.lengthBytes == 8 ? head->getInt64At(4) : head->getInt32At(4);
    const int64_t room = static_cast<int64_t>(size) - 4 - static_cast<int64_t>(kind.lengthBytes);
    return stored >= 0 && stored <= room / static_cast<int64_t>(kind.cellBytes) ? stored : -1;
}

// The row count of a table record of `size` bytes that opens with `head`;
// -1 when the head is no table record whose count lies within it.
int64_t headCount(uint64_t size, Buffer* head)
{
    const uint64_t held = head ? std::min<uint64_t>(size, head->length()) : 0;
    // magic, version, the name's string record (magic, length, bytes), the
    // row count.
    if (held < 16 || head->getInt32At(0) != Table::kMagic || head->getInt32At(4) != Table::kVersion ||
        head->getInt32At(8) != Buffer::kStringMagic)
        return -1;
    const int32_t nameLength = head->getInt32At(12);
    if (nameLength < 0 || 16 + static_cast<uint64_t>(nameLength) + 8 > held) return -1;
    const int64_t rows = head->getInt64At(16 + static_cast<uint64_t>(nameLength));
    return rows >= 0 ? rows : -1;
}

// Why a column file of the type, `size` bytes and opening with `head`, is
// no column of a table of `rows` rows (any rows for -1); empty when it is.
std::string columnRefusal(int32_t type, uint64_t size, Buffer* head, int64_t rows)
{
    const int64_t held = headLength(type, size, head);
    if (held < 0) return kNotAColumn;
    if (!lengthAgrees(type, held, rows))
        return "holds " + std::to_string(held) + " rows where the table has " + std::to_string(rows);
    return std::string();
}

// ---- the table folder as a stored kind ---------------------------------------

// The row count "fulltable.bin" holds, as its rule read it.
struct StoredRows {
    int64_t rows = -1;
};

// The type of the column that the list names `name`; false when it names
// none.
bool listedType(Table& list, const std::string& name, int32_t& type)
{
    const int32_t names = list.column_index(kName, -1);
    const int32_t types = list.column_index(kType, -1);
    if (names < 0 || types < 0) return false;
    for (int64_t r = 0; r < list.row_count(); ++r)
        if (list.getString(static_cast<uint64_t>(r), names) == name) {
            type = list.getInt32(static_cast<uint64_t>(r), types);
            return true;
        }
    return false;
}

// A table folder: the list of its columns (read whole, and kept for the
// reader), its row count (the head of "fulltable.bin") and a file per listed
// column that holds that many rows of the listed type (its head read at the
// opening, the rest by the load). None is required: a folder of column saves
// only has no "fulltable.bin", and one without a list is told by the reader
// as a table whose list is lost. A column file that the list does not name
// is no part of the table and is left alone.
std::vector<StoredPart> tableParts()
{
    using Format = StoredPart::Format;
    StoredPart list{kListFile, Format::Table, false, true,
                    [](const OpenedKind& kind, const std::string& name, uint64_t size,
                       const std::shared_ptr<Buffer>& bytes) -> std::string {
                        if (size == 0 || !bytes) return "is empty";
                        // The reader names the table's list itself.
                        ErrorReporter::Quiet quiet;
                        bytes->m_position = 0;
                        auto read = std::make_shared<Table>(bytes);
                        bytes->m_position = 0;
                        if (!read->record_ok()) return "is no whole column list";
                        kind.keep<Table>(name, std::move(read));
                        return std::string();
                    }};
    StoredPart count{kCountFile, Format::Binary, false, false,
                     [](const OpenedKind& kind, const std::string& name, uint64_t size,
                        const std::shared_ptr<Buffer>& head) -> std::string {
                         const int64_t rows = headCount(size, head.get());
                         if (rows < 0) return "is no table record whose row count can be read";
                         auto kept = std::make_shared<StoredRows>();
                         kept->rows = rows;
                         kind.keep<StoredRows>(name, std::move(kept));
                         return std::string();
                     }};
    count.head = kHeadBytes;
    StoredPart columns{std::string("*") + kColumnSuffix, Format::Binary, false, false,
                       [](const OpenedKind& kind, const std::string& name, uint64_t size,
                          const std::shared_ptr<Buffer>& head) -> std::string {
                           const std::shared_ptr<Table> list = kind.kept<Table>(kListFile);
                           int32_t type = 0;
                           if (!list || !listedType(*list, name.substr(0, name.size() - strlen(kColumnSuffix)), type) ||
                               !hasFileForm(type))
                               return std::string();
                           const std::shared_ptr<StoredRows> rows = kind.kept<StoredRows>(kCountFile);
                           return columnRefusal(type, size, head.get(), rows ? rows->rows : -1);
                       }};
    columns.head = kHeadBytes;
    // A column file is only ever saved whole (a table's save makes a new
    // folder): its readers take no lock and make nothing beside it.
    columns.saves = StoredPart::Saves::Whole;
    return {list, count, columns};
}

// The table folders of a data root: a merge's shot and station tables, a
// model's, and those of a branch of a stack store. One kind, declared for
// each place.
const StoredKind kMergeTable("table", "Merges/*/*Table", tableParts());
const StoredKind kModelTable("table", "Merges/*/*/*/*Table", tableParts());
const StoredKind kStackBranchTable("table", "Merges/*/*/*/*Stacks/*/Branch_*/*Table", tableParts());

// The rows a loaded column vouches for beyond the stored row count: its
// length where that passes the kind's minimum (no padding then; a text
// column is never padded), else none.
int64_t unpaddedLength(int32_t type, int64_t length)
{
    if (length >= 0 && type == ColumnType::Text) return length;
    ArrayKind kind;
    if (length < 0 || !arrayKind(type, kind)) return -1;
    return static_cast<uint64_t>(length) > kind.minLength ? length : -1;
}

// ---- the folder sets of a whole-table save (see the header) ------------------

// A save writes its new set in the folder of a claim (BuildClaim) beside
// the table folder, of the key "<name>" + kClaimKey + a unique key, and the
// claim puts it at the folder's name. Only the claims of these keys are
// swept with a save: the parent holds other builds too.
constexpr const char* kClaimKey = ".set-";

// Earlier versions wrote their sets under names of their own, swept here
// (and only here) so that what they left is still found and cleaned:
// "<parent>/.<name>.saving-<tag>" (the new set) and ".replaced-<tag>" (the
// old one while the two renames were made), claimed by the lock file
// "<parent>/.<name>.save-<tag>" + kSaveLockSuffix. Sets whose claim is free
// are a killed save's and go at once.
constexpr const char* kSavingSet = ".saving-";
constexpr const char* kReplacedSet = ".replaced-";
constexpr const char* kSaveClaim = ".save-";
constexpr const char* kSaveLockSuffix = ".save_lock";
// Sets without a claim (of earlier versions): one older than this (by its
// tag) and, while it is being written, left alone as long is a leftover of
// a killed save.
constexpr int64_t kLeftoverSeconds = 3600;
// How long a manager that finds the folder missing waits for a save between
// its two renames: kSwapWaits times kSwapWaitMs.
constexpr int kSwapWaits = 100;
constexpr int kSwapWaitMs = 20;
// Reads of a load while saves of other processes keep replacing the folder
// under it.
constexpr int kLoadReads = 20;

int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A table folder as it lies on disk: a link resolved to the folder it names,
// with that folder's parent and name. Names nothing when the folder is
// reached through a link that leads out of its data root: the file layer
// refuses the folder, and nothing is made or replaced where the link leads.
struct FolderPlace {
    RootPath folder;
    RootPath parent;
    std::string name;

    RootPath sibling(const char* kind, const std::string& tag) const { return parent.child("." + name + kind + tag); }
};

FolderPlace placeOf(const RootPath& given)
{
    if (!given.valid() || !fs().link_out(given).empty()) return FolderPlace();
    // A link at the folder's name: the folder it leads to, as the file layer
    // resolves it; a link that leads nowhere stays the place (no folder is
    // made where it points).
    RootPath folder = given;
    if (fs().link_at(given)) {
        const RootPath resolved = fs().resolved_path(given);
        if (resolved.valid()) folder = resolved;
    }
    FolderPlace place;
    place.parent = folder.parent();
    place.name = folder.name();
    place.folder = place.parent.child(place.name);
    return place;
}

// The start of the keys of the claims of the folder's saves.
std::string claimKeyPrefix(const FolderPlace& place) { return place.name + kClaimKey; }

// The milliseconds of a set's tag; -1 when the name is no set of this kind.
int64_t tagTime(const std::string& entry, const std::string& prefix)
{
    if (entry.compare(0, prefix.size(), prefix) != 0) return -1;
    const std::string tag = entry.substr(prefix.size());
    const size_t dash = tag.find('-');
    if (dash == 0 || dash == std::string::npos) return -1;
    int64_t ms = 0;
    for (size_t i = 0; i < dash; ++i) {
        if (tag[i] < '0' || tag[i] > '9' || ms > std::numeric_limits<int64_t>::max() / 10 - 10) return -1;
        ms = ms * 10 + (tag[i] - '0');
    }
    return ms;
}

// How long a manager that finds the folder missing waits for a save between
// its two renames.
void swapWait(const FolderPlace& place)
{
    for (int w = 0; w < kSwapWaits && !fs().file_exists(place.folder); ++w)
        std::this_thread::sleep_for(std::chrono::milliseconds(kSwapWaitMs));
}

// A folder missing beside the aside of a claim of its saves is a save
// between its two renames (where folders cannot be exchanged): wait for it;
// when its claim is no running save's, the claim's sweep puts the old folder
// back. A folder missing beside a ".replaced" and a ".saving" set of one tag
// of an earlier version is such a save too: wait for it, then finish it.
void settleSwap(const FolderPlace& place)
{
    if (fs().file_exists(place.folder)) return;
    std::vector<std::string> names;
    fs().dir_entries(place.parent, names);
    const std::string claimed = "." + claimKeyPrefix(place);
    for (const std::string& entry : names) {
        if (entry.compare(0, claimed.size(), claimed) != 0 || !string_ends_with(entry, BuildClaim::kReplacedSuffix))
            continue;
        swapWait(place);
        if (!fs().file_exists(place.folder)) BuildClaim::sweep_keys(place.parent, claimKeyPrefix(place));
        if (fs().file_exists(place.folder)) return;
        break;
    }
    const std::string replaced = "." + place.name + kReplacedSet;
    std::string tag;
    int64_t newest = -1;
    for (const std::string& entry : names) {
        const int64_t ms = tagTime(entry, replaced);
        if (ms <= newest) continue;
        const std::string candidate = entry.substr(replaced.size());
        if (!fs().dir_exists(place.sibling(kSavingSet, candidate))) continue;
        newest = ms;
        tag = candidate;
    }
    if (newest < 0) return;
    swapWait(place);
    if (fs().file_exists(place.folder)) return;
    if (fs().dir_rename(place.sibling(kSavingSet, tag), place.folder))
        std::cout << "TableFileManager: finished an interrupted save of " << place.folder.text() << std::endl;
}

// The lock file of the claim of the save `tag`.
RootPath saveLock(const FolderPlace& place, const std::string& tag)
{
    return place.sibling(kSaveClaim, tag).suffixed(kSaveLockSuffix);
}

// Removes the sets of earlier versions that killed saves left beside the
// folder: those of a claim that no running process holds at once, with the
// claim; those of no claim once they are old and settled.
void leftoversRemove(const FolderPlace& place)
{
    std::vector<std::string> names;
    fs().dir_entries(place.parent, names);
    const int64_t limit = nowMs() - kLeftoverSeconds * 1000;
    const std::string claimPrefix = "." + place.name + kSaveClaim;
    std::set<std::string> claims;
    for (const std::string& entry : names)
        if (tagTime(entry, claimPrefix) >= 0 && string_ends_with(entry, kSaveLockSuffix))
            claims.insert(entry.substr(claimPrefix.size(), entry.size() - claimPrefix.size() - strlen(kSaveLockSuffix)));
    std::map<std::string, int> taken;  // tag -> the held lock of a dead save's claim
    const auto claimFree = [&](const std::string& tag) {
        if (taken.count(tag)) return taken[tag] >= 0;
        bool busy = false;
        const RootPath lock = saveLock(place, tag);
        taken[tag] = fs().link_at(lock) ? -1 : build_lock_take(lock, false, busy);
        return taken[tag] >= 0;
    };
    for (const std::string& entry : names) {
        for (const char* kind : {kSavingSet, kReplacedSet}) {
            const std::string prefix = "." + place.name + kind;
            const int64_t ms = tagTime(entry, prefix);
            if (ms < 0) continue;
            const std::string tag = entry.substr(prefix.size());
            const RootPath path = place.parent.child(entry);
            if (claims.count(tag)) {
                if (!claimFree(tag)) continue;
            } else if (ms > limit || (kind == kSavingSet && !fs().dir_settled(path, kLeftoverSeconds))) {
                continue;
            }
            if (fs().dir_remove_within(place.parent, path))
                std::cout << "TableFileManager: removed the leftover " << path.text() << std::endl;
        }
    }
    // A dead save's claim goes once its sets have.
    for (const std::string& tag : claims)
        if (claimFree(tag) && !fs().entry_at(place.sibling(kSavingSet, tag)) &&
            !fs().entry_at(place.sibling(kReplacedSet, tag)))
            build_lock_drop(taken[tag], saveLock(place, tag));
    for (auto& [tag, fd] : taken)
        if (fd >= 0) ::close(fd);
}

// The guard of one folder in this process: loads hold it shared while they
// read, a save holds it alone while it switches the sets, so that no load
// of this process reads across a switch. (Other processes' loads compare the
// folder's identity instead.) A waiting switch goes before new loads, so
// that loads one after the other never keep a save waiting.
class FolderGuard {
public:
    void lock_shared()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_switching && m_waitingSwitches == 0; });
        ++m_loads;
    }
    void unlock_shared()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (--m_loads == 0) m_changed.notify_all();
    }
    void lock()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_waitingSwitches;
        m_changed.wait(lock, [this] { return !m_switching && m_loads == 0; });
        --m_waitingSwitches;
        m_switching = true;
    }
    void unlock()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_switching = false;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_loads = 0;
    int m_waitingSwitches = 0;
    bool m_switching = false;
};

// The guard of a folder while a load or a save of this process holds it: a
// folder's entry goes with its last holder, so that the guards of folders
// that are saved once (a build's hidden folder, of a new name each time) do
// not pile up while the process runs. The map is never destroyed: managers
// save while the process ends.
std::shared_ptr<FolderGuard> folderGuard(const std::string& folder)
{
    static auto* guardsMutex = new std::mutex;
    static auto* guards = new std::map<std::string, std::weak_ptr<FolderGuard>>;
    std::lock_guard<std::mutex> lock(*guardsMutex);
    std::weak_ptr<FolderGuard>& entry = (*guards)[folder];
    if (std::shared_ptr<FolderGuard> held = entry.lock()) return held;
    std::shared_ptr<FolderGuard> made(new FolderGuard, [folder](FolderGuard* guard) {
        delete guard;
        std::lock_guard<std::mutex> lock(*guardsMutex);
        // Unless a newer guard of the folder took the entry meanwhile.
        const auto it = guards->find(folder);
        if (it != guards->end() && it->second.expired()) guards->erase(it);
    });
    entry = made;
    return made;
}

bool saveStep(const char* step)
{
    if (!TableFileManager::s_saveStep || TableFileManager::s_saveStep(step)) return true;
    VELMORA_REPORT(std::string("the table save was stopped at the step ") + step);
    return false;
}

}  // namespace

bool (*TableFileManager::s_saveStep)(const char* step) = nullptr;

// The job of one listed column of a load: its file as the opening found it
// (missing, damaged, or there to be read whole), read into a table of its
// own, so that the column holds the cells its file holds whatever the other
// columns read at the same time hold.
struct TFM_ColumnAccess {
    std::shared_ptr<Table> m_table;
    std::string m_name;
    int32_t m_type = 0;
    RootPath m_path;
    // The rows the column must hold (-1: any).
    int64_t m_rows = -1;
    bool m_present = false;
    ColumnRead m_read;

    TFM_ColumnAccess(const OpenedKind& opened, const std::shared_ptr<Table>& table, const std::string& name,
                     int32_t type, int64_t rows)
        : m_table(table), m_name(name), m_type(type), m_path(opened.path(name + kColumnSuffix)), m_rows(rows)
    {
        const std::string file = name + kColumnSuffix;
        m_present = opened.has(file);
        if (!m_present && opened.listed(file)) m_read.why = opened.damage_of(file);
    }
    void run()
    {
        if (m_present) m_read = loadColumnFile(m_table, m_name, m_type, m_path, m_rows);
    }
};

bool TableFileManager::isGeometryColumn(const std::string& name)
{
    static const std::set<std::string> kGeometry = {
        Hdr::Easting,    Hdr::Northing,    Hdr::Elevation,          Hdr::Easting_Initial, Hdr::Northing_Initial,
        Hdr::Elevation_Initial, Hdr::Killed, Hdr::Polarity,         Hdr::LineNumber,      Hdr::PointNumber,
        Hdr::PointIndex, Hdr::Depth,       Hdr::WaterDepth,         Hdr::Uphole,          Hdr::Fold,
        Hdr::MaxOffset,  Hdr::MinOffset,   Hdr::Datum_Intermediate, Hdr::Datum_Final,     Hdr::DirectionMoved,
        Hdr::DistanceMoved};
    return kGeometry.count(name) != 0;
}

TableFileManager::TableFileManager(const RootPath& folder, const std::string& tableName, bool excludeGeometry)
    : m_excludeGeometry(excludeGeometry), m_tableName(tableName)
{
    if (!folder.valid()) return;
    paths_set(folder);
    // Never an empty folder in the place of one that a save is swapping.
    settleSwap(placeOf(m_folder));
    // A manager reads: its folder is made by the first save that writes
    // into it, never by opening it.
    m_valid = true;
    list_reload();
}

std::shared_ptr<OpenedKind> TableFileManager::table_open()
{
    // A folder that is not there holds no table yet; one reached through a
    // link out of the data root is not the table's, which the opening says.
    // The opening alone looks at the folder.
    auto opened = std::make_shared<OpenedKind>(kMergeTable.open(m_folder));
    return opened->absent() ? std::make_shared<OpenedKind>() : opened;
}

void TableFileManager::list_reload()
{
    settleSwap(placeOf(m_folder));
    m_columns.reset();
    m_listDamaged = false;
    m_listDamage.clear();
    m_listRepair = false;
    m_opened = table_open();
    if (m_opened->has(kListFile)) {
        m_columns = m_opened->kept<Table>(kListFile);
    } else if (m_opened->listed(kListFile)) {
        // Rewriting it from what could be read would replace the list with
        // a wrong one (or one of a great many empty rows).
        m_listDamaged = true;
        const std::string why = m_opened->damage_of(kListFile);
        // Told once by the manager, and by a window process once whichever
        // manager reads it; a list damaged otherwise since (of another
        // length) is told again.
        const std::string damage =
            m_columnsBin.text() + " (" + std::to_string(fs().file_size(m_columnsBin)) + " bytes): " + why;
        const bool told = damage == m_listReported;
        m_listReported = damage;
        if (!told && DamagedFiles::instance().note(damage))
            VELMORA_REPORT("the column list of table " + m_tableName + " (" + m_columnsBin.text() + ") is damaged (it " +
                           why + "): its columns are not loaded, and the list and column files are left as they are");
    } else if (m_opened->folder_refused()) {
        // The folder itself is refused (reached through a link out of the
        // data root): what lies there is not read, and nothing is written
        // through it.
        m_listDamaged = true;
        const std::string why = m_opened->link_refusal();
        const std::string damage = why.empty() ? m_opened->damage_text() : why;
        const bool told = damage == m_listReported;
        m_listReported = damage;
        m_listDamage = damage;
        if (!told && DamagedFiles::instance().note(damage))
            VELMORA_REPORT("table " + m_tableName + " is not read: " + damage +
                           "; nothing of it is written there");
    } else if (storedWithoutList()) {
        // Column files without the list that names them are a table whose
        // list is lost, not a folder without a table: nothing of it is
        // written over (an empty table saved here would replace it).
        m_listDamaged = true;
        if (!m_listLossReported)
            VELMORA_REPORT("the column list of table " + m_tableName + " (" + m_columnsBin.text() +
                           ") is missing beside its column files: its columns are not loaded, and the column "
                           "files are left as they are");
        m_listLossReported = true;
    }
    if (!m_columns) m_columns = std::make_shared<Table>("Columns", 0);
    m_columns->m_name = "Columns";
    // The table's row count lives in "fulltable.bin": a row count column
    // that earlier lists carried is left out of the list files from now on.
    m_columns->column_drop(kOldRows);
    m_colName = m_columns->column_add(kName, ColumnType::Text);
    m_colType = m_columns->column_add(kType, ColumnType::Int32);
}

void TableFileManager::paths_set(const RootPath& base)
{
    m_folder = base;
    m_fullTable = base.child("fulltable.bin");
    m_columnsBin = base.child("columns.bin");
    m_columnsCsv = base.child("columns.csv");
}

bool TableFileManager::storedWithoutList()
{
    if (fs().file_exists(m_fullTable)) return true;
    std::vector<std::string> names;
    fs().file_list(m_folder, kColumnSuffix, names);
    return !names.empty();
}

bool TableFileManager::list_damaged()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_listDamaged;
}

std::string TableFileManager::list_damage()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_listDamage;
}

void TableFileManager::list_repair()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_listRepair = m_listDamaged || !m_lengthDamage.empty() || !m_countDamage.empty();
}

std::string TableFileManager::damageRefusal() const
{
    if (m_inSet || m_listRepair) return std::string();
    if (m_listDamaged)
        return "the column list " + m_columnsBin.text() + " is damaged, and nothing of table " + m_tableName +
               " is written until it is repaired";
    if (m_lengthDamage.empty() && m_countDamage.empty()) return std::string();
    return "the columns of table " + m_tableName + " (" + m_folder.text() +
           ") do not hold its rows, and nothing of it is written until it is repaired";
}

bool TableFileManager::refusedForDamage(const char* what)
{
    const std::string refusal = damageRefusal();
    if (refusal.empty()) return false;
    std::cout << "TableFileManager::" << what << " refused: " << refusal << std::endl;
    return true;
}

bool TableFileManager::column_refused(const std::string& name, const std::string& reason)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_saveFailure = column_path(name);
    fs().refusal_note(m_saveFailure, reason);
    return false;
}

bool TableFileManager::list_save(bool writeCsv)
{
    if (m_listDamaged) {
        std::cout << "TableFileManager::list_save the damaged column list " << m_columnsBin.text()
                  << " is not written over" << std::endl;
        return false;
    }
    if (!fs().table_save(m_columnsBin, m_columns)) {
        VELMORA_REPORT("cannot write " + m_columnsBin.text());
        m_saveFailure = m_columnsBin;
        return false;
    }
    if (writeCsv && !Table::exportCSV(m_columns, m_columnsCsv)) {
        VELMORA_REPORT("cannot write " + m_columnsCsv.text());
        m_saveFailure = m_columnsCsv;
        return false;
    }
    return true;
}

int64_t TableFileManager::row_count()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_valid) return 0;
    settleSwap(placeOf(m_folder));
    const StoredCount count = count_of(*table_open());
    return count.readable ? count.rows : 0;
}

TableFileManager::StoredCount TableFileManager::count_of(const OpenedKind& opened)
{
    StoredCount count;
    count.present = opened.listed(kCountFile);
    count.damage = opened.damage_of(kCountFile);
    // Kept by the part's rule, which does not run beside a damaged list.
    const std::shared_ptr<StoredRows> rows = opened.kept<StoredRows>(kCountFile);
    count.readable = opened.has(kCountFile) && rows;
    count.rows = count.readable ? rows->rows : -1;
    return count;
}

void TableFileManager::damage_note(const std::string& name, int64_t held, int64_t rows)
{
    if (held < 0) m_lengthDamage.erase(name);
    else
        m_lengthDamage[name] = "it holds " + std::to_string(held) + " rows where the table has " +
                               std::to_string(rows);
}

void TableFileManager::damage_report(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : "; ") + name_printable(name) + ": " + m_lengthDamage[name];
    if (!m_countDamage.empty()) text = m_countDamage + (text.empty() ? "" : "; " + text);
    if (text.empty() || !DamagedFiles::instance().note(m_folder.text() + ": " + text)) return;
    VELMORA_REPORT("the table " + m_tableName + " (" + m_folder.text() + ") is damaged: " + text +
                   ". Columns that are damaged or do not hold its rows are not loaded, and nothing of the table is "
                   "written until it is repaired");
}

std::string TableFileManager::stored_damage(const OpenedKind& opened, const StoredCount& count)
{
    if (!count.damage.empty()) return "its row count (" + m_fullTable.text() + ") cannot be read: it " + count.damage;
    if (!count.readable) return std::string();
    for (int64_t r = 0; r < m_columns->row_count(); ++r) {
        const std::string name = m_columns->getString(static_cast<uint64_t>(r), m_colName);
        const int32_t type = m_columns->getInt32(static_cast<uint64_t>(r), m_colType);
        if ((m_excludeGeometry && isGeometryColumn(name)) || !hasFileForm(type) || !path_name_stored(name)) continue;
        const std::string file = name + kColumnSuffix;
        const int64_t held = opened.has(file) ? headLength(type, opened.size(file), opened.bytes(file).get()) : -1;
        if (held < 0) return "the file of column " + name_printable(name) + " is missing or damaged";
        if (!lengthAgrees(type, held, count.rows))
            return "its column " + name_printable(name) + " holds " + std::to_string(held) + " rows where the table has " +
                   std::to_string(count.rows);
    }
    return std::string();
}

std::string TableFileManager::column_damage(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto found = m_lengthDamage.find(name);
    return found == m_lengthDamage.end() ? std::string() : found->second;
}

std::string TableFileManager::count_damage()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_countDamage;
}

bool TableFileManager::rows_damaged()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return !m_lengthDamage.empty() || !m_countDamage.empty();
}

int64_t TableFileManager::load_listed(const std::shared_ptr<Table>& table, int64_t row)
{
    const std::string name = m_columns->getString(static_cast<uint64_t>(row), m_colName);
    if (!table || !columnNameAccepted(name)) return -1;
    const int64_t before = table->row_count();
    const int32_t type = m_columns->getInt32(static_cast<uint64_t>(row), m_colType);
    const StoredCount count = count_of(*m_opened);
    count_note(count);
    TFM_ColumnAccess job(*m_opened, table, name, type, count.rows);
    job.run();
    const ColumnRead& read = job.m_read;
    if (!read.why.empty()) {
        damage_noted(name, read.why);
        damage_report({name});
        return -1;
    }
    damage_note(name, read.added ? -1 : read.length, count.rows);
    if (!read.added) {
        if (read.length >= 0) damage_report({name});
        return -1;
    }
    const int64_t length = read.length;
    if (table->row_count() <= before) return length;
    // The column raised the rows: to the table's stored count, or (a folder
    // without one) to what an unpadded column holds, not to an array kind's
    // minimum length.
    const int64_t rows = std::max({before, count.rows < 0 ? length : count.rows, unpaddedLength(type, length)});
    if (rows != table->row_count()) table->set_row_count(rows);
    return length;
}

void TableFileManager::count_note(const StoredCount& count)
{
    m_countDamage = count.damage.empty()
                        ? std::string()
                        : "its row count (" + m_fullTable.text() + ") cannot be read: it " + count.damage;
}

void TableFileManager::damage_noted(const std::string& name, const std::string& why)
{
    m_opened->damaged(name + kColumnSuffix, why);
    m_lengthDamage[name] = "it " + why;
}

std::vector<std::string> TableFileManager::columns_unread(const Table& table)
{
    std::vector<std::string> unread;
    if (list_damaged()) return unread;
    for (const std::string& name : column_names())
        if (!table.column_exists(name)) unread.push_back(name);
    return unread;
}

std::vector<std::string> TableFileManager::column_names()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<std::string> names;
    if (!m_valid) {
        VELMORA_REPORT("Path not valid");
        return names;
    }
    for (int64_t r = 0; r < m_columns->row_count(); ++r)
        names.push_back(m_columns->getString(static_cast<uint64_t>(r), m_colName));
    return names;
}

std::vector<std::string> TableFileManager::column_names_of(const RootPath& folder, const std::string& tableName)
{
    return TableFileManager(folder, tableName, false).column_names();
}

RootPath TableFileManager::column_path(const std::string& name) const { return m_folder.child(name + kColumnSuffix); }

std::vector<std::string> TableFileManager::geometry_column_list(const RootPath& merge, bool shots, bool stations)
{
    const RootPath shotFolder = merge.child("ShotTable");
    const RootPath stationFolder = merge.child("StationTable");
    if (!shots) return column_names_of(stationFolder, Hdr::Station);
    if (!stations) return column_names_of(shotFolder, Hdr::Shot);
    std::vector<std::string> names = column_names_of(shotFolder, Hdr::Shot);
    for (const std::string& name : column_names_of(stationFolder, Hdr::Station))
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

bool TableFileManager::column_save(const std::shared_ptr<Table>& table, const std::string& name, bool writeLists)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!table) {
        std::cout << "TableFileManager::column_save null " << name << std::endl;
        return false;
    }
    if (!m_valid) {
        VELMORA_REPORT("Path not valid");
        return false;
    }
    if (!table->column_exists(name)) return false;
    if (m_excludeGeometry && isGeometryColumn(name)) return false;
    if (!columnNameAccepted(name)) return false;
    // A column file of a damaged list may be one the list named: never
    // written over.
    if (refusedForDamage("column_save")) return column_refused(name, damageRefusal());
    // Nor is a column put into a stored table that is not whole, whichever
    // manager writes it (one that has not read it knows nothing of it).
    if (!m_inSet) {
        const std::shared_ptr<OpenedKind> opened = table_open();
        const StoredCount count = count_of(*opened);
        const std::string damage = stored_damage(*opened, count);
        if (!damage.empty()) {
            const std::string reason = "the stored table (" + m_folder.text() + ") is damaged, " + damage;
            VELMORA_REPORT("the column " + name_printable(name) + " of table " + m_tableName + " is not saved: " +
                           reason);
            return column_refused(name, reason);
        }
        // The rows are stored once: a table that has other rows than the
        // stored count is saved whole, so that every column holds the new
        // count.
        if (count.readable && count.rows != table->row_count()) return rows_save(table, name, count.rows);
    }

    const int32_t type = table->column_type_of(name);
    auto buffer = std::make_shared<Buffer>(400);
    switch (type) {
    case ColumnType::Int64:
        table->column_array_int64(name)->serialize(buffer);
        break;
    case ColumnType::Double:
        table->column_array_double(name)->serialize(buffer);
        break;
    case ColumnType::Float:
        table->column_array_float(name)->serialize(buffer);
        break;
    case ColumnType::Int32:
        table->column_array_int32(name)->serialize(buffer);
        break;
    case ColumnType::Text:
        textRecord(*table, name, buffer);
        break;
    default:
        break;
    }
    if (buffer->position() <= 5) {
        VELMORA_REPORT("Bad type??");
        return false;
    }
    bool found = false;
    bool retyped = false;
    for (int64_t r = 0; r < m_columns->row_count(); ++r) {
        const auto row = static_cast<uint64_t>(r);
        if (m_columns->getString(row, m_colName) != name) continue;
        found = true;
        retyped = retyped || m_columns->getInt32(row, m_colType) != type;
    }
    const bool changed = !found || retyped;
    // The list changes with the file: should the list not take the change,
    // the file goes back to what the list still describes.
    const RootPath file = column_path(name);
    std::shared_ptr<Buffer> before;
    if (retyped && writeLists) {
        bool read = false;
        before = fs().buffer_read_file(file, &read);
        if (!read || before->length() == 0) before.reset();
    }
    if (!fs().dir_create(m_folder) || !fs().buffer_save_file(file, buffer, true)) {
        VELMORA_REPORT("cannot write " + file.text());
        m_saveFailure = file;
        return false;
    }
    const auto listed = changed && writeLists ? m_columns->buffer() : nullptr;
    for (int64_t r = 0; r < m_columns->row_count(); ++r) {
        const auto row = static_cast<uint64_t>(r);
        if (m_columns->getString(row, m_colName) == name) m_columns->putInt32(row, m_colType, type);
    }
    if (!found) {
        const auto row = static_cast<uint64_t>(m_columns->addRow());
        m_columns->putString(row, m_colName, name);
        m_columns->putInt32(row, m_colType, type);
    }
    if (!(changed && writeLists) || list_save(true)) return true;
    // Not saved: the list in memory and on disk as it was (a list file that
    // took the change is written again), and the column file with it, so
    // that neither a later save nor the next reading takes the column told
    // as not saved.
    list_rebuild(listed, std::string());
    static_cast<void>(list_save(true));
    if (!found) fs().file_remove(file);
    else if (before && !fs().buffer_save_file(file, before, false))
        VELMORA_REPORT("cannot put back " + file.text() + ", stored as a type its list does not name");
    return false;
}

bool TableFileManager::rows_save(const std::shared_ptr<Table>& table, const std::string& name, int64_t stored)
{
    for (const std::string& listed : column_names()) {
        if (table->column_exists(listed) || (m_excludeGeometry && isGeometryColumn(listed))) continue;
        const std::string reason = "the table has " + std::to_string(table->row_count()) + " rows where " +
                                   std::to_string(stored) + " are stored, and lacks the stored column " +
                                   name_printable(listed) + " that a whole save would keep";
        VELMORA_REPORT("the column " + name_printable(name) + " of table " + m_tableName + " (" + m_folder.text() +
                       ") is not saved: " + reason);
        return column_refused(name, reason);
    }
    if (table_save(table, true)) return true;
    m_saveFailure = column_path(name);
    return false;
}

bool TableFileManager::column_copy_save(const std::shared_ptr<Table>& table, const std::string& name,
                                        const std::shared_ptr<Table>& source, bool keepUnmatched)
{
    if (!table || !source) return false;
    const std::shared_ptr<Table> before = table->column_exists(name) ? table->buffer() : nullptr;
    table->column_copy_by_id(name, source, keepUnmatched);
    if (column_save(table, name, true)) return true;
    if (before) table->column_copy_by_id(name, before, true);
    else table->column_drop(name);
    return false;
}

RootPath TableFileManager::save_failure()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_saveFailure;
}

void TableFileManager::list_empty()
{
    // A new table of the list's columns (the list as it was stays whole for
    // whoever holds it): one emptied in place keeps the names of its old
    // rows past its count, and stores them with it.
    m_columns = m_columns->empty_copy();
    m_columns->m_name = "Columns";
    m_colName = m_columns->column_add(kName, ColumnType::Text);
    m_colType = m_columns->column_add(kType, ColumnType::Int32);
}

void TableFileManager::list_rebuild(const std::shared_ptr<Table>& copy, const std::string& dropped)
{
    list_empty();
    const int32_t copyName = copy->column_index(kName, -1);
    const int32_t copyType = copy->column_index(kType, -1);
    for (int64_t r = 0; r < copy->row_count(); ++r) {
        const auto row = static_cast<uint64_t>(r);
        const std::string name = copy->getString(row, copyName);
        if (!dropped.empty() && name == dropped) continue;
        const auto k = static_cast<uint64_t>(m_columns->addRow());
        m_columns->putString(k, m_colName, name);
        m_columns->putInt32(k, m_colType, copy->getInt32(row, copyType));
    }
}

void TableFileManager::column_load(const std::shared_ptr<Table>& table, const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_valid) {
        VELMORA_REPORT("Path not valid");
        return;
    }
    if (m_excludeGeometry && isGeometryColumn(name)) return;
    list_reload();
    for (int64_t r = 0; r < m_columns->row_count(); ++r)
        if (m_columns->getString(static_cast<uint64_t>(r), m_colName) == name) {
            load_listed(table, r);
            return;
        }
}

std::shared_ptr<Table> TableFileManager::column_list(const std::vector<std::string>& names)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_valid) {
        VELMORA_REPORT("Path not valid");
        return std::make_shared<Table>(m_tableName, 0);
    }
    const std::shared_ptr<FolderGuard> held = folderGuard(placeOf(m_folder).folder.text());
    std::shared_lock<FolderGuard> guard(*held);
    std::shared_ptr<Table> table;
    for (int read = 0; read < kLoadReads; ++read) {
        const std::string before = fs().dir_identity(m_folder);
        table = load_named(names);
        if (fs().dir_identity(m_folder) == before) return table;
    }
    VELMORA_REPORT("the table in " + m_folder.text() + " was replaced during every read: it may mix two saves");
    return table;
}

std::shared_ptr<Table> TableFileManager::load_named(const std::vector<std::string>& names)
{
    auto table = std::make_shared<Table>(m_tableName, 0);
    list_reload();
    std::set<std::string> loaded;
    for (int64_t r = 0; r < m_columns->row_count(); ++r) {
        const std::string name = m_columns->getString(static_cast<uint64_t>(r), m_colName);
        if (std::find(names.begin(), names.end(), name) == names.end() || loaded.count(name)) continue;
        if (m_excludeGeometry && isGeometryColumn(name)) continue;
        loaded.insert(name);
        load_listed(table, r);
    }
    return table;
}

std::shared_ptr<Table> TableFileManager::read_table(const RootPath& folder, const std::string& tableName)
{
    TableFileManager manager(folder, tableName);
    return manager.table_load();
}

std::shared_ptr<Table> TableFileManager::table_load()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_valid) {
        VELMORA_REPORT("Path not valid");
        return std::make_shared<Table>(m_tableName, 0);
    }
    // A save that replaced the folder while the files were read: the list
    // may be of one set and the columns of the other, so read again.
    const std::shared_ptr<FolderGuard> held = folderGuard(placeOf(m_folder).folder.text());
    std::shared_lock<FolderGuard> guard(*held);
    std::shared_ptr<Table> table;
    for (int read = 0; read < kLoadReads; ++read) {
        const std::string before = fs().dir_identity(m_folder);
        table = load_all();
        if (fs().dir_identity(m_folder) == before) return table;
    }
    VELMORA_REPORT("the table in " + m_folder.text() + " was replaced during every read: it may mix two saves");
    return table;
}

std::shared_ptr<Table> TableFileManager::load_all()
{
    auto table = std::make_shared<Table>(m_tableName, 0);
    list_reload();
    // The table's rows are stored once, in "fulltable.bin": a column that
    // holds another number of them is not of this table.
    const StoredCount count = count_of(*m_opened);
    count_note(count);
    m_lengthDamage.clear();
    std::vector<std::shared_ptr<TFM_ColumnAccess>> jobs;
    std::set<std::string> named;
    for (int64_t r = 0; r < m_columns->row_count(); ++r) {
        const auto row = static_cast<uint64_t>(r);
        const std::string name = m_columns->getString(row, m_colName);
        if (m_excludeGeometry && isGeometryColumn(name)) continue;
        if (!named.insert(name).second || !columnNameAccepted(name)) continue;
        const int32_t type = m_columns->getInt32(row, m_colType);
        jobs.push_back(std::make_shared<TFM_ColumnAccess>(*m_opened, std::make_shared<Table>(m_tableName, 0), name,
                                                          type, count.rows));
    }

    // The columns are parsed on a few threads; the calling thread takes part,
    // and goes on alone with whatever a thread that could not start leaves.
    std::atomic<size_t> next{0};
    const auto work = [&jobs, &next] {
        for (size_t j = next++; j < jobs.size(); j = next++) jobs[j]->run();
    };
    const size_t workers = std::min<size_t>(worker_thread_count(kLoadThreadCap), jobs.size());
    std::vector<std::thread> threads;
    for (size_t w = 1; w < workers; ++w) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            VELMORA_REPORT("cannot start a load thread: the columns are read with " + std::to_string(w) +
                           " threads");
            break;
        }
    }
    work();
    for (auto& thread : threads) thread.join();

    // Without a stored count (folders saved before it was kept, or one that
    // cannot be read) the rows are those of the unpadded columns, else of
    // the longest: array kinds keep a minimum length (10 integers, 2 reals)
    // that adds no rows. Every column must then hold them too.
    int64_t rows = count.rows;
    if (rows < 0) {
        int64_t longest = -1;
        int64_t unpadded = -1;
        for (const auto& job : jobs) {
            longest = std::max(longest, job->m_read.length);
            unpadded = std::max(unpadded, unpaddedLength(job->m_type, job->m_read.length));
        }
        rows = unpadded >= 0 ? unpadded : longest;
    }
    std::vector<std::string> disagreeing;
    for (const auto& job : jobs) {
        if (!job->m_read.why.empty()) {
            damage_noted(job->m_name, job->m_read.why);
            disagreeing.push_back(job->m_name);
            continue;
        }
        if (job->m_read.length < 0) continue;
        if (job->m_read.added && lengthAgrees(job->m_type, job->m_read.length, rows)) continue;
        job->m_read.added = false;
        damage_note(job->m_name, job->m_read.length, rows);
        disagreeing.push_back(job->m_name);
    }
    damage_report(disagreeing);

    // The columns join the table in list order, whichever thread finished
    // first: two loads of one folder give the same table.
    bool any = false;
    for (const auto& job : jobs) {
        if (!job->m_read.added || job->m_table->column_count() != 1) continue;
        any = true;
        table->column_append(job->m_table->column_at(0));
    }
    // A table none of whose columns could be taken has no rows.
    if (!any) {
        if (table->row_count() != 0) table->set_row_count(0);
        return table;
    }
    if (rows != table->row_count()) table->set_row_count(rows);
    return table;
}

bool TableFileManager::table_save(const std::shared_ptr<Table>& table, bool keepStatics)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!table) return false;
    if (!m_valid) {
        VELMORA_REPORT("Path not valid");
        return false;
    }
    // Refusals with no error of the system behind them are told as the
    // table folder's reason (callers name the folder).
    if (refusedForDamage("table_save")) {
        fs().refusal_note(m_folder, damageRefusal());
        return false;
    }
    const FolderPlace place = placeOf(m_folder);
    settleSwap(place);
    if (!fs().dir_create(place.folder)) {
        VELMORA_REPORT("cannot make the table folder " + m_folder.text() + ": " + fs().failure_reason(m_folder));
        return false;
    }
    leftoversRemove(place);
    BuildClaim::sweep_keys(place.parent, claimKeyPrefix(place));
    // The new set is written aside in the claim's folder and put at the
    // folder's name in one step; what a kill leaves is the claim's, known
    // as no running save's by the next save (or load) of the folder.
    BuildClaim claim(place.parent, claimKeyPrefix(place) + BuildClaim::unique_key());
    std::string refusal;
    if (!claim.claim(refusal)) {
        VELMORA_REPORT("cannot make a folder beside " + m_folder.text() + ": the table is not stored (" + refusal + ")");
        fs().refusal_note(m_folder, refusal);
        return false;
    }
    const auto previous = m_columns;
    bool ok = set_write(claim.path(), table, keepStatics);
    if (ok && !fs().entries_link(place.folder, claim.path())) {
        VELMORA_REPORT("cannot carry the other files of " + m_folder.text() + " over: the table is not stored");
        ok = false;
    }
    ok = ok && saveStep("carried");
    // Where folders cannot be exchanged, the step between the two renames.
    bool stopped = false;
    claim.aside_check([&stopped] { return !(stopped = !saveStep("aside")); });

    // The switch, while no load of this process reads the folder.
    const std::shared_ptr<FolderGuard> held = folderGuard(place.folder.text());
    std::unique_lock<FolderGuard> guard(*held, std::defer_lock);
    if (ok) {
        guard.lock();
        ok = claim.commit(place.folder, BuildClaim::Target::Replaced, refusal);
        guard.unlock();
        if (!ok && !stopped) {
            VELMORA_REPORT("cannot replace the table folder " + m_folder.text() + ": the table is not stored (" + refusal +
                           ")");
            fs().refusal_note(m_folder, refusal);
        }
    }
    if (!ok) {
        claim.discard();
        m_columns = previous;
        return false;
    }
    saveStep("swapped");
    return true;
}

bool TableFileManager::set_write(const RootPath& set, const std::shared_ptr<Table>& table, bool keepStatics)
{
    // The manager's paths name the new set while it is written.
    const RootPath base = m_folder;
    paths_set(set);
    list_empty();
    // A whole new set carries a list of its own, and holds its rows in
    // every column.
    const bool damaged = m_listDamaged;
    m_listDamaged = false;
    m_inSet = true;

    bool ok = saveStep("set");
    if (ok && !fs().table_save(m_fullTable, table)) {
        VELMORA_REPORT("cannot write " + base.child("fulltable.bin").text() + ": the table is not stored");
        ok = false;
    }
    ok = ok && saveStep("fulltable");
    for (int32_t c = 0; ok && c < table->column_count(); ++c) {
        const std::string name = table->column_name(c);
        if (m_excludeGeometry && isGeometryColumn(name)) continue;
        if (!keepStatics && name.compare(0, 7, "Statics") == 0) continue;
        // A column without a file form or with a refused name stays out (its
        // report made); a column file that cannot be written fails the save.
        const bool storable = hasFileForm(table->column_type_of(name)) && path_name_stored(name);
        ok = (column_save(table, name, false) || !storable) && saveStep("column");
    }
    ok = ok && list_save(true) && saveStep("lists");

    paths_set(base);
    m_inSet = false;
    if (!ok) {
        m_listDamaged = damaged;
    } else {
        m_listRepair = false;
        m_lengthDamage.clear();
        m_countDamage.clear();
    }
    return ok;
}

bool TableFileManager::column_ensure(const std::shared_ptr<Table>& table, const std::string& name, int32_t value)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!table) return true;
    if (!m_valid) {
        VELMORA_REPORT("Path not valid");
        return true;
    }
    if (!table->column_exists(name)) table->column_set_int32(name, value);
    if (!columnNameAccepted(name)) return true;
    return fs().file_exists(column_path(name)) || column_save(table, name, true);
}

void TableFileManager::column_remove(const std::string& name, bool writeCsv)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_valid) {
        VELMORA_REPORT("Path not valid");
        return;
    }
    if (!columnNameAccepted(name)) return;
    // A column whose file does not hold the table's rows may be removed:
    // that repairs it. Nothing else is written over a damaged table.
    const bool removesDamage = !m_listDamaged && m_lengthDamage.count(name) != 0;
    if (!removesDamage && refusedForDamage("column_remove")) return;
    if (removesDamage) m_lengthDamage.erase(name);
    const RootPath file = column_path(name);
    if (fs().file_exists(file)) fs().file_remove(file);
    const auto copy = m_columns->buffer();
    list_rebuild(copy, name);
    const bool dropped = m_columns->row_count() != copy->row_count();
    // The column's file is gone already: a list that cannot be written
    // still names it, and a later reading finds no column, as after the
    // removal (the file layer reports the failed save).
    if (dropped) static_cast<void>(list_save(writeCsv));
}

}  // namespace Tarnwick
