#include "data/ProgramLogic/mergepickjournal.h"

#include "data/Gather/streambatchpickdata_file.h"
#include "data/ProgramLogic/seismicdatasetbuilder.h"
#include "data/Shared/buffer.h"
#include "data/Shared/buildclaim.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"


#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>

namespace Tarnwick {

namespace {

constexpr const char* kSource = "data/ProgramLogic/mergepickjournal";

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

constexpr uint64_t kRecordBytes = 8 + 4;

bool digits(const std::string& text)
{
    return !text.empty() && text.size() <= 9 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The dataset index a journal file's name gives ("<index>", or
// "<index>_<part>" for a later column of the dataset); -1 for any other name.
int64_t datasetIndex(const std::string& name)
{
    const size_t cut = name.find('_');
    const std::string index = name.substr(0, cut);
    if (!digits(index) || (cut != std::string::npos && !digits(name.substr(cut + 1)))) return -1;
    return std::strtoll(index.c_str(), nullptr, 10);
}

// The data root a merge folder lies in ("<root>/Merges/<merge>"); empty for
// a folder too near the top.
std::string mergeRoot(const std::string& mergeFolder)
{
    const size_t last = mergeFolder.rfind('/');
    if (last == std::string::npos || last == 0) return std::string();
    const size_t above = mergeFolder.rfind('/', last - 1);
    if (above == std::string::npos || above == 0) return std::string();
    return mergeFolder.substr(0, above);
}

// A dataset's path as the journal names it: below the merge's data root, the
// part below the root (so that a journal is applied after the root was moved
// or renamed); elsewhere the path as given.
std::string journalName(const std::string& root, const std::string& path)
{
    if (!root.empty() && path.size() > root.size() + 1 && path.compare(0, root.size(), root) == 0 &&
        path[root.size()] == '/' && path[root.size() + 1] != '/')
        return path.substr(root.size() + 1);
    return path;
}

// Whether the name a journal gives a dataset names the connection at
// `path`. An older journal named every dataset by its absolute path: one of
// the root the merge lay in before it was moved names the connection by the
// same part below its root.
bool namesConnection(const std::string& root, const std::string& named, const std::string& path)
{
    if (named == path) return true;
    const std::string below = journalName(root, path);
    if (below == path) return false;
    if (named == below) return true;
    return named.size() > below.size() + 1 && named[0] == '/' &&
           named.compare(named.size() - below.size(), below.size(), below) == 0 &&
           named[named.size() - below.size() - 1] == '/';
}

}  // namespace

MergePickJournal::MergePickJournal(const RootPath& mergeFolder)
    : m_merge(mergeFolder), m_folder(m_merge.child(kFolder)),
      m_lockPath(m_merge.child(kLock))
{
}

MergePickJournal::~MergePickJournal()
{
    // An uncommitted journal changed nothing: its claim goes with it. A
    // committed one that did not land whole stays for the next write or
    // opening.
    m_claim.reset();
    // The lock file stays: a process waiting for the lock holds that file,
    // and a new one made meanwhile would give the lock twice.
    if (m_lock >= 0) ::close(m_lock);
}

void MergePickJournal::remove_folder()
{
    if (!fs().dir_exists(m_folder)) return;
    // The mark goes first: a removal ended half way leaves an uncommitted
    // journal, which the next one removes.
    fs().file_remove(m_folder.child(kCommitted));
    fs().dir_remove_within(m_merge, m_folder);
}

bool MergePickJournal::linked(std::string& refusal) const
{
    for (const RootPath& path : {m_folder, m_lockPath})
        if (fs().link_at(path)) {
            refusal = "the pick journal " + path.text() + " is a symbolic link: no pick is written through it";
            return true;
        }
    return false;
}

bool MergePickJournal::begin(const std::vector<std::string>& datasets, const Writer& write, std::string& refusal)
{
    // The journal is the merge's own: a link in its place (leading out of
    // the data root, or anywhere) is neither replayed nor written through.
    if (linked(refusal)) return false;
    if (m_lock < 0) {
        bool busy = false;
        m_lock = build_lock_take(m_lockPath, true, busy, true);
        if (m_lock < 0) {
            refusal = "cannot take the pick lock " + m_lockPath.text() + ": " + fs().failure_reason(m_lockPath);
            return false;
        }
    }
    if (!fs().dir_exists(m_folder)) return true;
    if (!fs().file_exists(m_folder.child(kCommitted))) {
        std::cout << "MergePickJournal: removing the uncommitted picks in " << m_folder.text() << std::endl;
        remove_folder();
        return true;
    }
    std::cout << "MergePickJournal: writing the picks an earlier write left in " << m_folder.text() << std::endl;
    return replay(&datasets, write, refusal);
}

void MergePickJournal::add(size_t k, const std::string& datasetPath, const std::string& column, int64_t counter,
                           float pick)
{
    if (m_storeFailed) return;
    if (m_pendingIndex != static_cast<int64_t>(k) || m_pendingColumn != column || m_pendingCount >= kPartPicks) {
        if (m_pendingIndex >= 0 && !store_pending(m_storeFailure)) {
            m_storeFailed = true;
            return;
        }
        m_pendingIndex = static_cast<int64_t>(k);
        m_pendingColumn = column;
        m_pendingCount = 0;
        m_pending = std::make_shared<Buffer>(1 << 16);
        Buffer& b = *m_pending;
        b.putInt32(kMagic);
        b.putInt32(kVersion);
        b.putStdString(journalName(mergeRoot(m_merge.text()), datasetPath));
        b.putStdString(column);
        b.putInt64(0);  // the count, set when stored
    }
    m_pending->putInt64(counter);
    m_pending->putFloat(pick);
    ++m_pendingCount;
}

bool MergePickJournal::intact(std::string& refusal) const
{
    if (!m_storeFailed) return true;
    refusal = m_storeFailure;
    return false;
}

void MergePickJournal::note(const std::string& column, const std::string& action, const std::string& file)
{
    m_notes.push_back({column, action, file});
}

bool MergePickJournal::store_pending(std::string& refusal)
{
    if (m_pendingIndex < 0 || !m_pending) return true;
    Buffer& b = *m_pending;
    b.putInt64At(b.position() - m_pendingCount * kRecordBytes - 8, m_pendingCount);
    // A dataset's first part is named by its index, later ones (another
    // column) by the index and the part's number.
    const int64_t part = m_parts++;
    const std::string name = std::to_string(m_pendingIndex) +
                             (m_storedIndices.insert(m_pendingIndex).second ? "" : "_" + std::to_string(part));
    if (!m_any) {
        // What an earlier write left was settled by `begin`. The journal is
        // written in a claim of the merge folder and put in its place, whole
        // and marked, in one rename: what a killed write left is the claim's
        // and goes with the next sweep. Picks added before `begin` leave a
        // journal at its place alone: it is another write's, or one that
        // `begin` finishes.
        if (m_lock >= 0 && fs().dir_exists(m_folder)) remove_folder();
        BuildClaim::sweep(m_merge);
        m_claim = std::make_unique<BuildClaim>(m_merge, BuildClaim::unique_key());
        if (!m_claim->claim(refusal)) {
            m_claim.reset();
            refusal = "cannot make the pick journal in " + m_merge.text() + ": " + refusal;
            return false;
        }
    }
    m_any = true;
    const RootPath file = m_claim->path().child(name);
    const bool saved = fs().buffer_save_file(file, m_pending, true);
    m_pending.reset();
    m_pendingIndex = -1;
    if (!saved) refusal = "cannot write the pick journal " + file.text() + ": " + fs().failure_reason(file);
    return saved;
}

bool MergePickJournal::commit(std::string& refusal)
{
    if (m_lock < 0) {
        refusal = "the pick journal of " + m_merge.text() + " is not held";
        return false;
    }
    bool ok = !m_storeFailed && store_pending(refusal);
    if (m_storeFailed) refusal = m_storeFailure;
    if (ok && !m_any) return true;
    if (ok && !m_notes.empty()) {
        auto b = std::make_shared<Buffer>(1024);
        b->putInt32(kMagic);
        b->putInt32(kVersion);
        b->putInt32(static_cast<int32_t>(m_notes.size()));
        for (const auto& entry : m_notes)
            for (const std::string& text : entry) b->putStdString(text);
        const RootPath file = m_claim->path().child(kHistory);
        ok = fs().buffer_save_file(file, b, true);
        if (!ok) refusal = "cannot write the pick journal " + file.text() + ": " + fs().failure_reason(file);
    }
    if (ok) {
        // The mark stays inside: a journal at its place without it is one of
        // an earlier version's writes that ended before its commit.
        const RootPath mark = m_claim->path().child(kCommitted);
        auto empty = std::make_shared<Buffer>(4);
        ok = fs().buffer_save_file(mark, empty, true);
        if (!ok) refusal = "cannot commit the pick journal " + mark.text() + ": " + fs().failure_reason(mark);
    }
    if (ok && !m_claim->commit(m_folder, BuildClaim::Target::MustBeNew, refusal)) {
        refusal = "cannot commit the pick journal " + m_folder.text() + ": " + refusal;
        ok = false;
    }
    if (!ok) {
        m_claim.reset();
        m_any = false;
        return false;
    }
    m_claim.reset();
    m_committed = true;
    return true;
}

bool MergePickJournal::apply(const Writer& write, std::string& refusal)
{
    if (!m_committed) return true;
    return replay(nullptr, write, refusal);
}

bool MergePickJournal::replay(const std::vector<std::string>* datasets, const Writer& write, std::string& refusal)
{
    // Every file is read and checked before any dataset is written, so that
    // a journal found unusable has changed no dataset.
    struct Part {
        size_t k = 0;
        std::string datasetPath;
        std::string column;
        int64_t n = 0;
        std::shared_ptr<Buffer> b;
    };
    std::vector<Part> parts;
    std::vector<std::string> names;
    fs().dir_entries(m_folder, names);
    const std::string root = mergeRoot(m_merge.text());
    // A dataset's parts land in the order they were added: its first file
    // ("<index>"), then the others by their number.
    const auto order = [](const std::string& name) {
        const size_t cut = name.find('_');
        return std::make_pair(datasetIndex(name),
                              cut == std::string::npos ? -1LL : std::strtoll(name.c_str() + cut + 1, nullptr, 10));
    };
    std::stable_sort(names.begin(), names.end(),
                     [&](const std::string& a, const std::string& b) { return order(a) < order(b); });
    for (const std::string& name : names) {
        const int64_t k = datasetIndex(name);
        if (k < 0) continue;
        const RootPath path = m_folder.child(name);
        bool read = false;
        Part part;
        part.k = static_cast<size_t>(k);
        part.b = fs().buffer_read_file(path, &read);
        if (!read || !part.b) {
            refusal = "the pick journal " + path.text() + " cannot be read: " + fs().failure_reason(path);
            return false;
        }
        // A journal that no write can ever apply would stop every later pick
        // write of the merge: it is set aside, with a word, and the picks stay
        // as they are. One of this process's own write (no `datasets`) that
        // reads so is still a failure of that write.
        const auto bad = [&](const std::string& why) {
            const std::string text = "the pick journal " + path.text() + " " + why;
            const bool aside = set_aside(text, refusal);
            if (datasets) return aside;
            if (aside) refusal = text + "; it is set aside";
            return false;
        };
        Buffer& b = *part.b;
        if (b.remaining() < 8 || b.getInt32() != kMagic || b.getInt32() != kVersion) return bad("is no pick journal");
        part.datasetPath = b.getStdString();
        part.column = b.getStdString();
        if (!path_name_valid(part.column)) return bad("names the refused column \"" + name_printable(part.column) + "\"");
        if (b.remaining() < 8) return bad("is cut short");
        part.n = b.getInt64();
        if (part.n < 0 || static_cast<uint64_t>(part.n) * kRecordBytes != b.remaining()) return bad("is cut short");
        if (datasets && (part.k >= datasets->size() || !namesConnection(root, part.datasetPath, (*datasets)[part.k])))
            return bad("names the dataset " + part.datasetPath + ", which is not connection " + name + " of the merge");
        if (datasets) part.datasetPath = (*datasets)[part.k];
        // A damaged dataset takes no pick until it is mended: the journal
        // would wait for it at every opening, the other datasets' picks
        // unwritten.
        if (const std::string why = datasets && m_unwritable ? m_unwritable(part.k) : std::string(); !why.empty())
            return bad("holds picks for the dataset " + part.datasetPath + ", which takes none: " + why);
        parts.push_back(std::move(part));
    }
    // The history entries the write carries, checked with its picks.
    std::vector<std::vector<std::string>> notes;
    const RootPath historyPath = m_folder.child(kHistory);
    if (fs().file_exists(historyPath)) {
        bool read = false;
        const std::shared_ptr<Buffer> h = fs().buffer_read_file(historyPath, &read);
        if (!read || !h) {
            refusal = "the pick journal " + historyPath.text() + " cannot be read: " + fs().failure_reason(historyPath);
            return false;
        }
        const auto bad = [&](const std::string& why) {
            const std::string text = "the pick journal " + historyPath.text() + " " + why;
            const bool aside = set_aside(text, refusal);
            if (datasets) return aside;
            if (aside) refusal = text + "; it is set aside";
            return false;
        };
        if (h->remaining() < 12 || h->getInt32() != kMagic || h->getInt32() != kVersion)
            return bad("is no pick history");
        const int32_t n = h->getInt32();
        std::vector<std::string> texts;
        // Each entry holds three string records of at least 8 bytes.
        if (n < 0 || static_cast<uint64_t>(n) * 3 * 8 > h->remaining() ||
            !h->getStdStrings(static_cast<uint64_t>(n) * 3, texts) || h->remaining() != 0)
            return bad("is cut short");
        for (size_t i = 0; i + 2 < texts.size(); i += 3) notes.push_back({texts[i], texts[i + 1], texts[i + 2]});
    }
    for (Part& part : parts) {
        Buffer& b = *part.b;
        for (int64_t first = 0; first < part.n; first += kChunkPicks) {
            auto chunk = StreamBatchPickData_File::create();
            chunk->PickName = part.column;
            for (int64_t i = first, end = std::min(part.n, first + kChunkPicks); i < end; ++i) {
                const int64_t counter = b.getInt64();
                chunk->add(counter, b.getFloat());
            }
            if (!write(part.k, chunk)) {
                refusal = "the picks of column \"" + part.column + "\" could not be stored in " + part.datasetPath;
                return false;
            }
        }
        part.b.reset();
    }
    // The picks have landed; their entries go in with them. One that cannot
    // be entered is told, and the picks stay landed.
    bool entered = true;
    for (const auto& entry : notes) {
        if (!m_noter || m_noter(entry[0], entry[1], entry[2])) continue;
        if (entered) refusal = "the pick history entry of column \"" + name_printable(entry[0]) + "\" could not be written";
        entered = false;
    }
    if (!entered) VELMORA_REPORT(refusal + " for the picks of " + m_folder.text());
    remove_folder();
    return entered;
}

bool MergePickJournal::set_aside(const std::string& why, std::string& refusal)
{
    const RootPath aside = m_merge.child(kSetAsidePrefix + BuildClaim::unique_key());
    if (!fs().dir_rename(m_folder, aside)) {
        refusal = why + "; it could not be set aside: " + fs().failure_reason(m_folder);
        return false;
    }
    VELMORA_REPORT(why + "; it is set aside as " + aside.text() + " and no pick of it is written");
    m_setAside = aside.text();
    return true;
}

bool MergePickJournal::settle(const RootPath& mergeFolder, const std::vector<std::string>& datasets,
                              const Writer& write, std::string& refusal, const Unwritable& unwritable,
                              std::string* setAside, const Noter& noter)
{
    MergePickJournal journal(mergeFolder);
    journal.m_unwritable = unwritable;
    journal.m_noter = noter;
    if (setAside) setAside->clear();
    if (journal.linked(refusal)) return false;
    // What killed writes left before their commit changed no dataset.
    BuildClaim::sweep(journal.m_merge);
    if (!fs().dir_exists(journal.m_folder)) return true;
    bool busy = false;
    journal.m_lock = build_lock_take(journal.m_lockPath, true, busy, false);
    // A running write holds it: it finishes the journal itself.
    if (journal.m_lock < 0) return true;
    const bool settled = journal.begin(datasets, write, refusal);
    if (setAside) *setAside = journal.m_setAside;
    return settled;
}

int MergePickJournal::read_lock_take(const RootPath& mergeFolder)
{
    bool busy = false;
    return build_lock_take(mergeFolder.child(kLock), true, busy, true, true);
}

void MergePickJournal::read_lock_drop(int& fd)
{
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace Tarnwick
