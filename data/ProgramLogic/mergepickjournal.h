#pragma once

#include "data/Shared/rootpath.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Tarnwick {

class Buffer;
class BuildClaim;
class StreamBatchPickData_File;

// The picks that one write gives a merge's datasets, kept in the merge
// folder until every dataset holds them, so that the merge's picks change in
// all its datasets or in none, whatever ends the writing process.
//
// The journal is the hidden folder "<merge>/.pick_journal": one file per
// dataset and column, named by the dataset's index among the merge's
// connections ("<index>" for its first column, "<index>_<part>" for others;
// int32 magic
// 61729301, int32 version 1000, the dataset's path and the pick column as
// string records (a dataset below the merge's data root named by its path
// below the root, so that a journal is applied after the root was moved or
// renamed; one elsewhere, and every one in journals of earlier versions, by
// its absolute path, which names a connection also by its part below the
// root), int64 n, then n x (int64 Counter, float pick) in the order
// given), then the empty file "committed". The journal is written in a
// claim of the merge folder (`BuildClaim`) and put at its place, marked, in
// one rename: until then no dataset has been changed, and what a killed
// write left is swept by the next write or opening (as is a journal without
// the mark, of an earlier version); once it is in place, the picks are
// written into the datasets, and the journal goes when all landed. A write
// may also carry the pick history entries it makes (the file "history":
// int32 magic, int32 version, int32 n, then n x (column, action, file) as
// string records), entered when its picks have landed, by whichever process
// finishes it, so that the picks and their entry land together. A committed journal left behind (a process killed or a
// write failed half way) is written again, whole, before the merge's next
// pick write and at the merge's next opening: writing a pick twice gives
// what writing it once gives. One for a dataset that the opening found
// damaged (it takes no write until it is mended) is set aside instead, with
// a report, so that it is kept and no longer waits. The lock file "<merge>/.pick_journal_lock",
// held under an exclusive flock (`build_lock_take`), keeps two processes from
// writing one merge's picks at once; a lock that no process holds is one
// whose writer is gone.
class MergePickJournal {
public:
    // Writes one chunk of the picks of dataset `k` (its index among the
    // merge's connections) into it; false when they did not land.
    using Writer = std::function<bool(size_t k, const std::shared_ptr<StreamBatchPickData_File>& chunk)>;

    // Enters one pick history entry of a write whose picks have all landed;
    // an entry already there (the same column and file) is not entered
    // again. False when it could not be entered.
    using Noter = std::function<bool(const std::string& column, const std::string& action, const std::string& file)>;

    explicit MergePickJournal(const RootPath& mergeFolder);
    ~MergePickJournal();
    MergePickJournal(const MergePickJournal&) = delete;
    MergePickJournal& operator=(const MergePickJournal&) = delete;

    // Takes the lock (waiting for another process's write to end) and first
    // writes, through `write`, what a write left committed (`datasets`: the
    // merge's connection paths, by index); false with the reason when the
    // lock cannot be had or what was left could not be written.
    bool begin(const std::vector<std::string>& datasets, const Writer& write, std::string& refusal);
    // The picks of dataset `k` into column `column`, in order; they land in
    // the order added (a pick given twice lands as given last). Picks may be
    // added before `begin`, over a long run: they are kept in the claim and
    // change nothing until the commit.
    void add(size_t k, const std::string& datasetPath, const std::string& column, int64_t counter, float pick);
    // False with the reason once picks added could not be kept: the journal
    // will not commit.
    bool intact(std::string& refusal) const;
    // A pick history entry that lands with the picks (see `Noter`).
    void note(const std::string& column, const std::string& action, const std::string& file);
    // What enters the history entries of this write and of one left behind.
    void set_noter(const Noter& noter) { m_noter = noter; }
    // Stores the journal and marks it committed; false (with the reason,
    // nothing of it left and no dataset changed) when it did not land. An
    // empty journal commits nothing and is true.
    bool commit(std::string& refusal);
    // Writes the committed picks into the datasets and removes the journal;
    // false with the reason when a dataset's picks did not land (the
    // journal stays, for the next write or opening to finish).
    bool apply(const Writer& write, std::string& refusal);
    // Why dataset `k` can take no pick (it is damaged), or empty.
    using Unwritable = std::function<std::string(size_t k)>;
    // At an opening: a committed journal that no running process holds is
    // written into the datasets and removed, an uncommitted one removed. A
    // committed one with picks for a dataset that `unwritable` (when given)
    // names is set aside whole before any dataset is written, its folder
    // then in `setAside` (when given). False with the reason when a
    // committed journal could not be written; true otherwise (also when
    // another process holds the journal).
    static bool settle(const RootPath& mergeFolder, const std::vector<std::string>& datasets, const Writer& write,
                       std::string& refusal, const Unwritable& unwritable = {}, std::string* setAside = nullptr,
                       const Noter& noter = {});

    // A reader's hold of the merge's pick journal lock, shared: while it is
    // held no pick write of the merge (which holds the lock exclusive from
    // its first piece to its last) is under way, and none starts. Waits for
    // a write that is (a process being ended gives up). The descriptor, or
    // -1; `read_lock_drop` lets it go and leaves the lock file.
    static int read_lock_take(const RootPath& mergeFolder);
    static void read_lock_drop(int& fd);

    static constexpr int32_t kMagic = 61729301;
    static constexpr int32_t kVersion = 1000;
    static constexpr const char* kFolder = ".pick_journal";
    static constexpr const char* kLock = ".pick_journal_lock";
    static constexpr const char* kCommitted = "committed";
    static constexpr const char* kHistory = "history";
    // A journal that can never be applied (damaged, or naming a dataset that
    // is not the merge's or a column no dataset can have) is moved to a
    // hidden folder of this prefix, kept for a look, and no longer stops the
    // merge's pick writes.
    static constexpr const char* kSetAsidePrefix = ".pick_journal_set_aside_";
    // Picks handed to the writer at once.
    static constexpr int64_t kChunkPicks = 65536;
    // Picks of one file at most: a long write keeps no more than this in
    // memory.
    static constexpr int64_t kPartPicks = 1 << 20;

private:
    // Stores the picks of the dataset being added; false when they did not land.
    bool store_pending(std::string& refusal);
    // Writes a committed journal found in the folder; with `datasets` (by
    // index) each file's dataset must be the connection of its index.
    // A dataset that `m_unwritable` names sets the journal aside.
    bool replay(const std::vector<std::string>* datasets, const Writer& write, std::string& refusal);
    void remove_folder();
    // Whether the journal folder or its lock is a symbolic link (the reason
    // then given).
    bool linked(std::string& refusal) const;
    // Moves a journal that can never be applied out of the way (reported);
    // false with the reason when it cannot be moved.
    bool set_aside(const std::string& why, std::string& refusal);

    RootPath m_merge;
    RootPath m_folder;
    RootPath m_lockPath;
    int m_lock = -1;
    // The dataset being added, its column and picks.
    int64_t m_pendingIndex = -1;
    std::string m_pendingColumn;
    std::shared_ptr<Buffer> m_pending;
    int64_t m_pendingCount = 0;
    // The parts stored so far and the datasets they are of.
    int64_t m_parts = 0;
    std::set<int64_t> m_storedIndices;
    // Set by `store_pending` failing: the journal is not committed.
    bool m_storeFailed = false;
    std::string m_storeFailure;
    bool m_any = false;
    bool m_committed = false;
    // The claim the journal is written in until its commit.
    std::unique_ptr<BuildClaim> m_claim;
    // Of an opening (`settle`): the datasets that take no picks, and where
    // the journal was set aside (empty while it was not).
    Unwritable m_unwritable;
    std::string m_setAside;
    // The history entries of this write (column, action, file) and what
    // enters them.
    std::vector<std::vector<std::string>> m_notes;
    Noter m_noter;
};

}  // namespace Tarnwick
