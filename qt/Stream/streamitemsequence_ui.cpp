/*
 * Keeps an ordered list of stream item editors, sends gathers through their items and stores the
 * list in files. In processGather() the output of one item is the input of the next, so the order
 * of the list is the order of processing. Two byte formats are written: a record of the enabled
 * items for running the stream elsewhere, and a list of all editors for reopening it. Both take
 * the options as last stored, so values still waiting in a panel need applyAll() first.
 */
#include "qt/Stream/streamitemsequence_ui.h"

#include "data/Gather/gather.h"
#include "data/Gather/stream.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Stream/streamitem_ui.h"
#include "qt/Stream/streamitem_ui_amplitude.h"
#include "qt/Stream/streamitem_ui_list.h"


#include <chrono>
#include <iostream>
#include <utility>

namespace Tarnwick {

namespace {
constexpr const char* kSource = "qt/Stream/streamitemsequence_ui";
}

StreamItemSequence_UI::StreamItemSequence_UI() = default;

StreamItemSequence_UI::~StreamItemSequence_UI() = default;

void StreamItemSequence_UI::append(const std::shared_ptr<StreamItem_UI>& item)
{
    // Null items are dropped here, which lets the loops further down use the entries without
    // testing them.
    if (!item) return;
    m_items.push_back(item);
    connect(item.get(), &StreamItem_UI::parametersModified, this, &StreamItemSequence_UI::handleParametersModified);
}

std::shared_ptr<StreamItem_UI> StreamItemSequence_UI::itemAt(int index)
{
    if (index < 0 || index >= count()) {
        // The caller gets a new AGC editor that is not part of the list, so the result is never
        // null, but changes made to it do not reach the stream.
        VELMORA_REPORT("bad count");
        return std::make_shared<StreamItem_UI_AGC>(nullptr, nullptr);
    }
    return m_items[static_cast<size_t>(index)];
}

void StreamItemSequence_UI::removeAt(int index)
{
    if (index < 0 || index >= count()) {
        VELMORA_REPORT("bad index");
        return;
    }
    // Gives up the list's share of the editor; it lives on only if someone else still holds it.
    m_items.erase(m_items.begin() + index);
}

void StreamItemSequence_UI::moveUp(int index)
{
    // Index 0 has nothing above it, so the lowest valid index is 1. This also keeps the unsigned
    // index - 1 from wrapping around.
    if (index < 1 || index >= count()) {
        VELMORA_REPORT("bad index");
        return;
    }
    std::swap(m_items[static_cast<size_t>(index) - 1], m_items[static_cast<size_t>(index)]);
}

void StreamItemSequence_UI::moveDown(int index)
{
    // The last item has nothing below it: with three items, 0 and 1 can move down and 2 is
    // refused.
    if (index < 0 || index >= count() - 1) {
        VELMORA_REPORT("bad index");
        return;
    }
    std::swap(m_items[static_cast<size_t>(index)], m_items[static_cast<size_t>(index) + 1]);
}

void StreamItemSequence_UI::applyAll()
{
    for (const auto& item : m_items)
        if (item) item->applyToItem();
}

bool StreamItemSequence_UI::panelsAccepted()
{
    // Stops at the first panel that does not accept its entries; the panels after it are not
    // asked.
    for (const auto& item : m_items)
        if (item && !item->panelAccepted(true)) return false;
    return true;
}

void StreamItemSequence_UI::refreshAllHeaders()
{
    for (const auto& item : m_items) item->refreshFromGather();
}

std::vector<std::string> StreamItemSequence_UI::pickColumnsWritten() const
{
    std::vector<std::string> names;
    // Names come in stream order, and a name written by two items appears twice.
    for (const auto& item : m_items)
        if (item->m_item && item->m_item->picksWrittenFlag()) names.push_back(item->m_item->pickName());
    return names;
}

void StreamItemSequence_UI::handleParametersModified() { Q_EMIT sequenceModified(); }

// ---- running a gather -------------------------------------------------------------------

std::shared_ptr<Gather> StreamItemSequence_UI::processGather(std::shared_ptr<Gather> gather)
{
    if (!gather) {
        // Without a gather no item runs, but the editors get empty dictionaries so that the
        // headers of an earlier gather do not linger. The result is an empty gather, never null.
        for (const auto& item : m_items) item->m_headerDictionary = std::make_shared<GatherDictionary>();
        return std::make_shared<Gather>();
    }
    // A gather without traces or dictionary ends here, leaving messages and dictionaries from the
    // previous run in place.
    if (gather->traceCount() <= 0 || !gather->m_dictionary) return std::make_shared<Gather>();

    for (const auto& item : m_items) {
        // Cleared before the enabled test, so a switched-off item shows only its own notice and no
        // lines from an earlier run.
        if (item->m_item) item->m_item->m_messages.clear();
        // Taken before the item runs, so its editor offers the headers that come in, not those the
        // item adds. It is a copy because later changes to the gather's dictionary must not show
        // up here.
        item->m_headerDictionary = gather->m_dictionary ? gather->m_dictionary->copy()
                                                        : std::make_shared<GatherDictionary>();
        if (!item->m_item) continue;
        if (!item->m_enabled) {
            item->m_item->m_messages.push_back("Flow item switched off");
            continue;
        }
        // The item works from the shared options, so the panel's values have to be stored before
        // process() is called.
        item->applyToItem();
        item->m_item->m_messages.push_back(item->m_item->className());
        // A steady clock is not moved by changes of the system time. Only process() is measured,
        // not the work on the panel before and after it.
        const auto start = std::chrono::steady_clock::now();
        gather = item->m_item->process(gather);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        item->m_item->m_lastRunMicros = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
        // Items give a new empty gather for nothing; one that gives none
        // hands the next item an empty gather too.
        if (!gather) gather = std::make_shared<Gather>();
        item->refreshFromGather();
    }
    return gather;
}

// ---- processing-stream record ----------------------------------------------------------------

void StreamItemSequence_UI::serialize_STL(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) return;
    // Switched-off items are left out, and entries carry the class name of the item, not of its
    // editor. writeItemList() differs on both points.
    std::vector<std::pair<std::string, std::shared_ptr<DataStore>>> items;
    for (const auto& item : m_items)
        if (item->m_enabled && item->m_item) items.emplace_back(item->m_item->className(), item->m_options);
    StreamItemSequence::writeRecord(buffer, items);
    for (const auto& item : items)
        std::cout << "StreamItemSequence_UI::serialize_STL  class " << item.first
                  << "\n";
}

std::shared_ptr<Buffer> StreamItemSequence_UI::serialize_STL() const
{
    auto buffer = std::make_shared<Buffer>(1000);
    serialize_STL(buffer);
    return buffer;
}

std::shared_ptr<StreamItemSequence> StreamItemSequence_UI::buildSequence(
    std::shared_ptr<StreamSharedData> sharedData) const
{
    if (!sharedData) sharedData = std::make_shared<StreamSharedData>();
    auto buffer = std::make_shared<Buffer>(5000);
    serialize_STL(buffer);
    // Writing leaves the position at the end of the buffer; the sequence has to read from the
    // start.
    buffer->m_position = 0;
    // The sequence is rebuilt from bytes, so its options are separate from the editors' and later
    // edits do not reach it.
    return std::make_shared<StreamItemSequence>(sharedData, buffer);
}

// ---- item-UI list --------------------------------------------------------------------------------

void StreamItemSequence_UI::writeItemList(const std::shared_ptr<Buffer>& buffer) const
{
    if (!buffer) return;
    // Three 32-bit numbers form a header of 12 bytes: magic at 0, version at 4, count at 8.
    // readItemList() and refusal() depend on this layout. Switched-off editors are written too.
    buffer->putInt32(kListMagic);
    buffer->putInt32(kListVersion);
    buffer->putInt32(count());
    for (const auto& item : m_items) {
        buffer->putStdString(item->className());
        item->m_options->serialize(buffer);
    }
}

bool StreamItemSequence_UI::saveToFile(const RootPath& path) const
{
    auto buffer = std::make_shared<Buffer>(1000);
    writeItemList(buffer);
    // The stream folder is made by the first save into it, not by opening;
    // a folder that cannot be made shows as the save's own failure.
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const RootPath folder = path.parent();
    if (!fs.dir_exists(folder)) static_cast<void>(fs.dir_create(folder));
    return fs.buffer_save_file(path, buffer, false);
}

void StreamItemSequence_UI::readItemList(const std::shared_ptr<Buffer>& buffer,
                                         const std::shared_ptr<StreamItem_UI_List>& registry)
{
    // The old list goes first, so any early return below leaves the sequence empty.
    m_items.clear();
    if (!registry || !buffer) return;
    Buffer& b = *buffer;
    // The 12 bytes are the header. The magic is looked at without moving the position, so the next
    // read steps over it.
    if (b.remaining() < 12 || b.getInt32At(b.position()) != kListMagic) {
        VELMORA_REPORT("BAD MAGIC");
        return;
    }
    b.getInt32();
    if (b.getInt32() != kListVersion) {
        VELMORA_REPORT("BAD VERSION");
        return;
    }
    const int32_t total = b.getInt32();
    // The count is checked against the bytes left (an entry takes at least
    // kMinEntryBytes): a count that cannot fit reads the whole entries there
    // are and then gives one "bad count". Every entry is checked against the
    // bytes left before it is read: a damaged file gives one report and the
    // editors read before it.
    const bool countFits = total <= 0 || static_cast<uint64_t>(total) <= b.remaining() / kMinEntryBytes;
    // The entry index counts from 0 and the message from 1: a failure at index 2 of 5 reads "item
    // 3 of 5". When the count itself cannot fit, that is reported instead of the entry.
    const auto bad = [total, countFits](int32_t entry, const std::string& what) {
        if (!countFits) {
            VELMORA_REPORT("bad count");
            return;
        }
        VELMORA_REPORT("Stream file damaged at item " + std::to_string(entry + 1) + " of " + std::to_string(total) +
                       ": " + what);
    };
    // A count of zero or less reads nothing and leaves an empty list.
    for (int32_t k = 0; k < total; ++k) {
        std::string className;
        std::shared_ptr<DataStore> options;
        std::string problem;
        if (b.remaining() < kMinEntryBytes || !StreamItemSequence::readEntry(b, className, options, problem))
            return bad(k, problem.empty() ? "entry beyond the end" : problem);
        append(registry->createByClassName(className, options));
    }
    if (!countFits) VELMORA_REPORT("bad count");
}

std::string StreamItemSequence_UI::refusal(const RootPath& file)
{
    auto& files = VelmoraFileSystem::instance();
    const std::string& path = file.text();
    // Gives the reason a file cannot be opened, or an empty string if its header is right. The
    // current list is not touched and the entries are not checked.
    if (!files.file_exists(file) || files.file_size(file) <= 10) return path + " is not a stream file";
    bool ok = false;
    const auto buffer = files.buffer_read_file(file, &ok);
    if (!ok || !buffer) return path + " could not be read";
    Buffer& b = *buffer;
    if (b.length() < 12 || b.getInt32At(0) != kListMagic) return path + " is not a stream file";
    if (b.getInt32At(4) != kListVersion) return path + " is a stream file of another version";
    return std::string();
}

bool StreamItemSequence_UI::openFile(const RootPath& file, const std::shared_ptr<StreamItem_UI_List>& registry)
{
    auto& files = VelmoraFileSystem::instance();
    // These early returns come before readItemList(), so the current list survives a file that is
    // absent, too short or unreadable.
    if (!files.file_exists(file) || files.file_size(file) <= 10) return false;
    bool ok = false;
    auto buffer = files.buffer_read_file(file, &ok);
    if (!ok) {
        VELMORA_REPORT("Stream file could not be read: " + file.text());
        return false;
    }
    buffer->m_position = 0;
    readItemList(buffer, registry);
    // True means the file was read, not that its contents were good; readItemList() reports damage
    // itself and keeps the editors read up to that point.
    return true;
}

}  // namespace Tarnwick
