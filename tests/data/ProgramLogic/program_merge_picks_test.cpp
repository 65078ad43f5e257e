#include "data/ProgramLogic/program_merge.h"

#include "data/Gather/gather.h"

#include "data/Gather/stream.h"
#include "data/Gather/streambatchpickdata_file.h"
#include "data/ProgramLogic/dataset_disktracetable_base.h"
#include "data/ProgramLogic/mergepickjournal.h"
#include "data/Shared/disktable_base.h"
#include "data/Shared/hdr.h"
#include "tests/tools/testsupport.h"
#include "tests/data/ProgramLogic/synthetic_line_merge_testing.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/table.h"
#include "data/Shared/buffer.h"
#include "data/Shared/buildclaim.h"
#include "data/Sqlite/sqliteshared.h"
#include "data/Shared/velmora.h"

#include "tests/data/Job/Import/pickmerge_testing.h"
#include "tests/data/Job/Stack/sortjob_testing.h"
#include "tests/tools/foldersnapshot.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/setup_saves.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QCoreApplication>
#include <QThread>
#include <QProcess>
#include <QFileInfo>
#include <QTemporaryDir>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

using namespace Tarnwick;
using namespace Tarnwick::Test;

// The pick version the dialogs start with, on a merge imported from binary
// picks (into "Pick_User"; its other pick columns empty), edited step after
// step as a user would. Each step is checked on the merge that made the
// edit and on a second object over the same folder (another window or job
// process), which reads the stored record.
TEST(ProgramMergePickVersion, DefaultIsTheLastEditedOrAFilledColumn)
{
    PickMergeRoot r;
    ASSERT_TRUE(r.make("P", {{1, 1000.0, 2000.0}}, {{10, 1020.0, 2000.0}, {11, 1050.0, 2000.0}},
                       {{1, 10, 10.0f}, {1, 11, 25.0f}}));
    Program_Merge merge("P", VelmoraAppData::data_root(r.m_root), false, -9999);
    // Columns added as the pick version edits add them: no picks yet.
    for (const char* column : {"Pick_Back1", "Pick_Back3", "Pick_Threshhold"})
        VELMORA_SETUP(merge.trace_column_add(column));
    ASSERT_EQ(merge.pick_column_names(),
              (std::vector<std::string>{"Pick_Back1", "Pick_Back3", "Pick_Threshhold", "Pick_User"}));
    const auto empty = [&](const std::string& column) {
        VELMORA_SETUP(merge.trace_column_copy_float("Pick_Back3", column, false, false));
    };
    const auto copy = [&](const std::string& to) {
        VELMORA_SETUP(merge.trace_column_copy_float("Pick_User", to, false, false));
    };
    const std::string record = r.mergeFolder("P") + "/PickVersionLast";

    struct Step {
        const char* what;
        std::function<void()> edit;
        const char* preferred;
        const char* expected;
    };
    const Step steps[] = {
        {"only Pick_User holds picks", [] {}, "", "Pick_User"},
        {"a dialog's remembered empty column gives way", [] {}, "Pick_Back2", "Pick_User"},
        {"Pick_User copied into Pick_Threshhold, then emptied",
         [&] {
             copy("Pick_Threshhold");
             empty("Pick_User");
         },
         "", "Pick_Threshhold"},
        {"Pick_Back1 filled too: the first filled column in order", [&] {
             VELMORA_SETUP(merge.trace_column_copy_float("Pick_Threshhold", "Pick_Back1", false, false));
             empty("Pick_User");
         },
         "", "Pick_Back1"},
        {"a flow wrote Pick_Threshhold last",
         [&] {
             EXPECT_TRUE(
                 merge.pickModHistory_append("Pick_Threshhold", "Threshold picker", "January_01_2027_00_00_00.txt"));
         },
         "Pick_Back1", "Pick_Threshhold"},
        {"a merge from before the record: the history's last column",
         [&] { QFile::remove(QString::fromStdString(record)); },
         "", "Pick_Threshhold"},
        {"no column holds picks: the remembered choice, for the job to refuse",
         [&] {
             empty("Pick_Threshhold");
             empty("Pick_Back1");
         },
         "Pick_Back1", "Pick_Back1"},
        {"no column holds picks, nothing remembered", [] {}, "", "Pick_User"},
        {"a pick made by hand in Pick_Back1 and saved",
         [&] {
             auto g = std::make_shared<Gather>();
             std::vector<std::string> headers;
             merge.gather(g, 1000, "Shot", false, headers, false);
             const int32_t pick = g->headerIndex("Trace", "Pick_Back1");
             ASSERT_GE(pick, 0);
             g->getTrace(0, false)->setHeader(pick, 31.5);
             g->getTrace(0, false)->setFlag("PickModified", true);
             VELMORA_SETUP(merge.gather_picks_save(g, "Pick_Back1", false));
         },
         "", "Pick_Back1"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.edit();
        EXPECT_EQ(merge.pick_version_default(step.preferred), step.expected);
        Program_Merge other("P", VelmoraAppData::data_root(r.m_root), false, -9999);
        EXPECT_EQ(other.pick_version_default(step.preferred), step.expected);
    }
    EXPECT_FALSE(merge.pick_column_holds_picks("Pick_Missing"));
}

namespace {

// Three binary datasets of one line each; the picks of "Pick_User" by
// dataset, row by row.
class MergePickWrite : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_root = m_dir.path().toStdString();
        SyntheticLine line;
        line.stations = 6;
        line.shots = 2;
        line.samples = 4;
        ASSERT_TRUE(buildMerge(m_root, "J", {line, line, line}));
    }
    std::vector<std::vector<float>> picks()
    {
        Program_Merge merge("J", VelmoraAppData::data_root(m_root), false, -9999);
        std::vector<std::vector<float>> out;
        for (int c = 0; c < merge.connection_count(); ++c) {
            auto d = std::dynamic_pointer_cast<Dataset_DiskTraceTable_Base>(merge.connection(c));
            EXPECT_TRUE(d && d->m_trace_table);
            if (!d || !d->m_trace_table) return out;
            DiskTable_Base& t = *d->m_trace_table;
            out.emplace_back();
            for (int64_t r = 0; r < t.m_totalRows; ++r) out.back().push_back(t.getFloat(r, t.column_index(Hdr::Pick_User)));
        }
        return out;
    }
    // Every row of every dataset at `value`.
    static std::shared_ptr<StreamBatchPickData> everywhere(Program_Merge& merge, float value, const char* column)
    {
        auto batch = StreamBatchPickData::create(column);
        for (int c = 0; c < merge.connection_count(); ++c)
            for (int64_t r = 0; r < 12; ++r) batch->add(merge.connection(c)->m_connection_id, r, value + c);
        return batch;
    }
    std::string journal() const { return m_root + "/Merges/J/" + MergePickJournal::kFolder; }

    QTemporaryDir m_dir;
    std::string m_root;
};

}  // namespace

// A write lands in every dataset and leaves no journal; a column that one
// dataset lacks changes none of them.
TEST_F(MergePickWrite, PicksLandInEveryDatasetOrInNone)
{
    const auto before = picks();
    ASSERT_EQ(before.size(), 3u);
    {
        Program_Merge merge("J", VelmoraAppData::data_root(m_root), false, -9999);
        EXPECT_TRUE(merge.trace_modifications_apply(everywhere(merge, 10.0f, Hdr::Pick_User)));
    }
    const auto written = picks();
    EXPECT_EQ(written, (std::vector<std::vector<float>>{std::vector<float>(12, 10.0f), std::vector<float>(12, 11.0f),
                                                         std::vector<float>(12, 12.0f)}));
    EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(VelmoraAppData::root_path_of(journal())));
    {
        // The last dataset's picks go to a column it lacks: the first two
        // datasets' picks, journaled already, are not written either.
        Program_Merge merge("J", VelmoraAppData::data_root(m_root), false, -9999);
        auto batch = everywhere(merge, 20.0f, Hdr::Pick_User);
        batch->m_entries[merge.connection(2)->m_connection_id]->PickName = "Pick_Missing";
        EXPECT_FALSE(merge.trace_modifications_apply(batch));
        EXPECT_NE(merge.picks_failure_text().find("the dataset has no such column; none stored in the merge"),
                  std::string::npos)
            << merge.picks_failure_text();
        EXPECT_EQ(merge.picks_failure_path(), merge.connection(2)->path());
    }
    EXPECT_EQ(picks(), written);
    EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(VelmoraAppData::root_path_of(journal())));

    // An empty or refused name, for every dataset or only the first one,
    // goes into no journal: the merge takes picks afterwards.
    const std::pair<const char*, bool> refusals[] = {{"", false}, {"..", false}, {"a/b", true}, {"..", true}};
    for (const auto& [name, firstOnly] : refusals) {
        {
            SCOPED_TRACE(std::string("column \"") + name + "\"" + (firstOnly ? " for the first dataset" : ""));
            Program_Merge merge("J", VelmoraAppData::data_root(m_root), false, -9999);
            auto batch = everywhere(merge, 30.0f, firstOnly ? Hdr::Pick_User : name);
            if (firstOnly) batch->m_entries[merge.connection(0)->m_connection_id]->PickName = name;
            EXPECT_FALSE(merge.trace_modifications_apply(batch));
            EXPECT_NE(merge.picks_failure_text().find("the column name is refused; none stored in the merge"),
                      std::string::npos)
                << merge.picks_failure_text();
            EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(VelmoraAppData::root_path_of(journal())));
            EXPECT_EQ(picks(), written);
        }
    }
    {
        Program_Merge merge("J", VelmoraAppData::data_root(m_root), false, -9999);
        EXPECT_TRUE(merge.trace_modifications_apply(everywhere(merge, 40.0f, Hdr::Pick_User)))
            << merge.picks_failure_text();
    }
    EXPECT_EQ(picks(), (std::vector<std::vector<float>>{std::vector<float>(12, 40.0f), std::vector<float>(12, 41.0f),
                                                         std::vector<float>(12, 42.0f)}));
}

// What a process ended before its write was whole leaves: a committed
// journal is written into every dataset at the next opening, an uncommitted
// one goes and changes nothing.
TEST_F(MergePickWrite, AnOpeningFinishesACommittedWriteAndDropsAnUncommittedOne)
{
    const auto before = picks();
    testing::internal::CaptureStdout();
    std::vector<std::string> paths;
    {
        Program_Merge merge("J", VelmoraAppData::data_root(m_root), false, -9999);
        for (int c = 0; c < merge.connection_count(); ++c) paths.push_back(merge.connection(c)->path().text());
    }
    const auto leave = [&](bool committed) {
        MergePickJournal written(VelmoraAppData::merge_path_get(VelmoraAppData::data_root(m_root), "J"));
        std::string why;
        ASSERT_TRUE(written.begin(paths, nullptr, why)) << why;
        for (size_t k = 0; k < paths.size(); ++k)
            for (int64_t r = 0; r < 12; ++r) written.add(k, paths[k], Hdr::Pick_User, r, 30.0f + k);
        ASSERT_TRUE(written.commit(why)) << why;
        if (!committed) {
            ASSERT_TRUE(QFile::remove(QString::fromStdString(journal() + "/" + MergePickJournal::kCommitted)));
        }
        // Dropped here without writing: as when the process is killed.
    };
    leave(false);
    EXPECT_EQ(picks(), before);
    EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(VelmoraAppData::root_path_of(journal())));
    leave(true);
    const auto after = picks();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(after, (std::vector<std::vector<float>>{std::vector<float>(12, 30.0f), std::vector<float>(12, 31.0f),
                                                       std::vector<float>(12, 32.0f)}));
    EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(VelmoraAppData::root_path_of(journal())));
}

// A committed journal that a kill left, and then the data root moved (its
// folder renamed): the next opening under the new name writes it into every
// dataset, as before the move. So it does with a journal of an earlier
// version, which named the datasets by their absolute paths under the old
// name.
TEST_F(MergePickWrite, AJournalLeftBeforeTheDataRootMovedIsWrittenAfterIt)
{
    const std::string home = m_root;
    const std::string moved = home + "_moved";
    std::vector<std::string> paths;
    {
        Program_Merge merge("J", VelmoraAppData::data_root(home), false, -9999);
        for (int c = 0; c < merge.connection_count(); ++c) paths.push_back(merge.connection(c)->path().text());
    }
    ASSERT_EQ(paths.size(), 3u);
    const auto byHand = [&](float value) {
        // The layout of earlier versions: absolute dataset paths.
        const std::string folder = journal();
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
        for (size_t k = 0; k < paths.size(); ++k) {
            auto b = std::make_shared<Buffer>(1024);
            b->putInt32(MergePickJournal::kMagic);
            b->putInt32(MergePickJournal::kVersion);
            b->putStdString(paths[k]);
            b->putStdString(Hdr::Pick_User);
            b->putInt64(12);
            for (int64_t r = 0; r < 12; ++r) {
                b->putInt64(r);
                b->putFloat(value + k);
            }
            VELMORA_SETUP(VelmoraFileSystem::instance().buffer_save_file(
                VelmoraAppData::root_path_of(folder + "/" + std::to_string(k)), b, true));
        }
        VELMORA_SETUP(VelmoraFileSystem::instance().text_save(
            VelmoraAppData::root_path_of(folder + "/" + MergePickJournal::kCommitted), {""}));
    };
    const auto rename = [](const std::string& from, const std::string& to) {
        ASSERT_TRUE(QDir().rename(QString::fromStdString(from), QString::fromStdString(to))) << from;
    };
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "a journal of an earlier version" : "a journal of this version");
        const float value = older ? 70.0f : 30.0f;
        m_root = home;
        if (older) {
            byHand(value);
        } else {
            MergePickJournal written(VelmoraAppData::merge_path_get(VelmoraAppData::data_root(home), "J"));
            std::string why;
            ASSERT_TRUE(written.begin(paths, nullptr, why)) << why;
            for (size_t k = 0; k < paths.size(); ++k)
                for (int64_t r = 0; r < 12; ++r) written.add(k, paths[k], Hdr::Pick_User, r, value + k);
            ASSERT_TRUE(written.commit(why)) << why;
            // Dropped here without writing: as when the process is killed.
        }
        rename(home, moved);
        m_root = moved;
        Reports reports;
        testing::internal::CaptureStdout();
        const auto after = picks();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(after, (std::vector<std::vector<float>>{std::vector<float>(12, value), std::vector<float>(12, value + 1),
                                                           std::vector<float>(12, value + 2)}));
        EXPECT_FALSE(reports.any("set aside")) << testing::PrintToString(reports.messages());
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(journal())));
        std::vector<std::string> entries;
        VelmoraFileSystem::instance().dir_entries(VelmoraAppData::root_path_of(moved + "/Merges/J"), entries);
        for (const std::string& e : entries) EXPECT_NE(e.rfind(MergePickJournal::kSetAsidePrefix, 0), 0u) << e;
        rename(moved, home);
    }
    m_root = home;
}

// Writes gathered from `picks_gather_begin` change nothing until the commit,
// which lands them all in the order given with their history entries; a
// refused one among them stores none. A committed write that a kill left
// lands with its entry at the next opening, entered once however often the
// write is finished.
TEST_F(MergePickWrite, GatheredWritesLandTogetherWithTheirHistoryEntries)
{
    const auto before = picks();
    testing::internal::CaptureStdout();
    const auto entries = [&]() {
        Program_Merge merge("J", VelmoraAppData::data_root(m_root), false, -9999);
        auto history = merge.pickModHistory_load();
        return history ? history->row_count() : 0;
    };
    const auto same = [](float a, float b, float c) {
        return std::vector<std::vector<float>>{std::vector<float>(12, a), std::vector<float>(12, b),
                                               std::vector<float>(12, c)};
    };
    {
        Program_Merge merge("J", VelmoraAppData::data_root(m_root), false, -9999);
        merge.picks_gather_begin();
        EXPECT_TRUE(merge.trace_modifications_apply(everywhere(merge, 10.0f, Hdr::Pick_User)));
        auto refused = everywhere(merge, 20.0f, Hdr::Pick_User);
        refused->m_entries[merge.connection(1)->m_connection_id]->PickName = "Pick_Missing";
        EXPECT_FALSE(merge.trace_modifications_apply(refused));
        EXPECT_FALSE(merge.trace_modifications_apply(everywhere(merge, 30.0f, Hdr::Pick_User)));
        EXPECT_FALSE(merge.picks_gather_commit({{Hdr::Pick_User, "Refused", "f.txt"}}));
        EXPECT_NE(merge.picks_failure_text().find("no such column"), std::string::npos) << merge.picks_failure_text();
    }
    EXPECT_EQ(picks(), before);
    EXPECT_EQ(entries(), 0);
    {
        Program_Merge merge("J", VelmoraAppData::data_root(m_root), false, -9999);
        merge.picks_gather_begin();
        EXPECT_TRUE(merge.trace_modifications_apply(everywhere(merge, 10.0f, Hdr::Pick_User)));
        EXPECT_TRUE(merge.trace_modifications_apply(everywhere(merge, 50.0f, Hdr::Pick_User)));
        EXPECT_EQ(picks(), before) << "gathered picks landed before the commit";
        EXPECT_EQ(merge.picks_gathered(), 72);
        EXPECT_TRUE(merge.picks_gather_commit({{Hdr::Pick_User, "Gathered", "g.txt"}})) << merge.picks_failure_text();
    }
    EXPECT_EQ(picks(), same(50.0f, 51.0f, 52.0f)) << "the later write wins";
    EXPECT_EQ(entries(), 1);
    {
        // A disk that takes no more bytes while the picks are gathered: the
        // write that cannot be kept fails the gathering, and none lands.
        Program_Merge merge("J", VelmoraAppData::data_root(m_root), false, -9999);
        merge.picks_gather_begin();
        bool kept = true;
        {
            FullDisk full;
            kept = merge.trace_modifications_apply(everywhere(merge, 70.0f, Hdr::Pick_User));
        }
        EXPECT_FALSE(kept);
        EXPECT_FALSE(merge.trace_modifications_apply(everywhere(merge, 80.0f, Hdr::Pick_User)));
        EXPECT_FALSE(merge.picks_gather_commit({{Hdr::Pick_User, "Full", "full.txt"}}));
        EXPECT_NE(merge.picks_failure_text().find("none stored"), std::string::npos) << merge.picks_failure_text();
    }
    EXPECT_EQ(picks(), same(50.0f, 51.0f, 52.0f));
    EXPECT_EQ(entries(), 1);

    std::vector<std::string> paths;
    {
        Program_Merge merge("J", VelmoraAppData::data_root(m_root), false, -9999);
        for (int c = 0; c < merge.connection_count(); ++c) paths.push_back(merge.connection(c)->path().text());
    }
    // Committed and dropped unwritten, twice with the same entry: as when the
    // process is killed before its picks are written, and again after they
    // and their entry were but before the journal went.
    for (int twice = 0; twice < 2; ++twice) {
        {
            MergePickJournal written(VelmoraAppData::merge_path_get(VelmoraAppData::data_root(m_root), "J"));
            std::string why;
            ASSERT_TRUE(written.begin(paths, nullptr, why)) << why;
            for (size_t k = 0; k < paths.size(); ++k)
                for (int64_t r = 0; r < 12; ++r) written.add(k, paths[k], Hdr::Pick_User, r, 60.0f + k);
            written.note(Hdr::Pick_User, "Left", "h.txt");
            ASSERT_TRUE(written.commit(why)) << why;
        }
        EXPECT_EQ(picks(), same(60.0f, 61.0f, 62.0f));
        EXPECT_EQ(entries(), 2);
    }
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(VelmoraAppData::root_path_of(journal())));
}

// A committed journal that no write can ever apply (a column no dataset can
// have, a file cut short, a dataset that is not the merge's) is set aside
// with a report at the next opening: the picks stay as they were, and the
// merge takes picks afterwards.
TEST_F(MergePickWrite, AJournalThatCanNeverBeAppliedIsSetAsideAndBlocksNothing)
{
    const auto before = picks();
    std::vector<std::string> paths;
    {
        Program_Merge merge("J", VelmoraAppData::data_root(m_root), false, -9999);
        for (int c = 0; c < merge.connection_count(); ++c) paths.push_back(merge.connection(c)->path().text());
    }
    const auto setAside = [&] {
        std::vector<std::string> entries, aside;
        VelmoraFileSystem::instance().dir_entries(VelmoraAppData::root_path_of(m_root + "/Merges/J"), entries);
        for (const auto& e : entries)
            if (e.rfind(MergePickJournal::kSetAsidePrefix, 0) == 0) aside.push_back(e);
        return aside;
    };
    struct Case {
        const char* what;
        std::string column;
        std::string dataset;  // empty: the connection's own
        bool cut;
    };
    const Case cases[] = {
        {"the empty column", "", "", false},
        {"a column name that is refused", "../x", "", false},
        {"a file cut short", Hdr::Pick_User, "", true},
        {"another merge's dataset", Hdr::Pick_User, "/elsewhere/dataset", false},
    };
    size_t count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto held = picks();
        {
            MergePickJournal written(VelmoraAppData::merge_path_get(VelmoraAppData::data_root(m_root), "J"));
            std::string why;
            ASSERT_TRUE(written.begin(paths, nullptr, why)) << why;
            for (size_t k = 0; k < paths.size(); ++k)
                for (int64_t r = 0; r < 12; ++r)
                    written.add(k, c.dataset.empty() ? paths[k] : c.dataset, c.column, r, 50.0f);
            ASSERT_TRUE(written.commit(why)) << why;
            if (c.cut) ASSERT_TRUE(QFile::resize(QString::fromStdString(journal() + "/1"), 40));
        }
        Reports reports;
        testing::internal::CaptureStdout();
        const auto opened = picks();
        bool written = false;
        std::string why;
        {
            Program_Merge merge("J", VelmoraAppData::data_root(m_root), false, -9999);
            written = merge.trace_modifications_apply(everywhere(merge, 60.0f + count, Hdr::Pick_User));
            why = merge.picks_failure_text();
        }
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(opened, held) << "the opening wrote none of it";
        EXPECT_TRUE(written) << why;
        EXPECT_TRUE(reports.any("is set aside"));
        EXPECT_EQ(setAside().size(), ++count);
        EXPECT_FALSE(VelmoraFileSystem::instance().dir_exists(VelmoraAppData::root_path_of(journal())));
        EXPECT_NE(picks(), held) << "the write after it landed";
    }
    EXPECT_NE(before, picks());
}

// A link out of the data root in the place of the merge's pick journal, its
// last pick version, its pick history or a dataset's pick column file: no
// write of the merge goes through it and the files outside keep their
// bytes; a journal in the way of a link writes no pick.
TEST_F(MergePickWrite, LinksOutOfTheDataRootAreNeitherReadNorWrittenThrough)
{
    QTemporaryDir outsideDir;
    const std::string outside = outsideDir.path().toStdString();
    const std::string merge = m_root + "/Merges/J";
    std::string column;
    {
        Program_Merge opened("J", VelmoraAppData::data_root(m_root), false, -9999);
        QDirIterator it(QString::fromStdString(opened.connection(0)->path().child("DiskTable", "Columns").text()), QDir::Files);
        while (it.hasNext() && column.empty())
            if (it.next().contains(QStringLiteral("Pick_User"))) column = it.filePath().toStdString();
    }
    ASSERT_FALSE(column.empty());
    const auto link = [&](const std::string& at, const std::string& target) {
        QFile::remove(QString::fromStdString(at));
        ASSERT_TRUE(QFile::link(QString::fromStdString(target), QString::fromStdString(at))) << at;
    };
    struct Case {
        const char* what;
        std::string at;
        bool folder;
    };
    const Case cases[] = {
        {"the pick journal", merge + "/" + MergePickJournal::kFolder, true},
        {"the last pick version", merge + "/PickVersionLast", false},
        {"the pick history", merge + "/PickModHistory.tbl", false},
        {"a dataset's pick column", column, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStdout();
        const auto before = picks();
        testing::internal::GetCapturedStdout();
        const std::string target = outside + "/" + (c.folder ? "journal" : "file");
        if (c.folder) {
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(target)));
            VELMORA_SETUP(VelmoraFileSystem::instance().text_save(
                VelmoraAppData::root_path_of(target + "/" + MergePickJournal::kCommitted), {""}));
            VELMORA_SETUP(VelmoraFileSystem::instance().text_save(VelmoraAppData::root_path_of(target + "/0"),
                                                                  {"not a journal"}));
        } else {
            VELMORA_SETUP(VelmoraFileSystem::instance().text_save(VelmoraAppData::root_path_of(target), {"outside"}));
        }
        const std::string aside = c.at + ".aside";
        const bool had = QFileInfo::exists(QString::fromStdString(c.at));
        if (had) ASSERT_TRUE(QFile::rename(QString::fromStdString(c.at), QString::fromStdString(aside)));
        link(c.at, target);
        const auto outsideBefore = folderBytes(outside);
        testing::internal::CaptureStdout();
        {
            Program_Merge opened("J", VelmoraAppData::data_root(m_root), false, -9999);
            static_cast<void>(opened.trace_modifications_apply(everywhere(opened, 70.0f + 10.0f * (&c - cases), Hdr::Pick_User)));
            static_cast<void>(opened.pickModHistory_append(Hdr::Pick_User, "test", "none"));
        }
        testing::internal::GetCapturedStdout();
        if (c.folder) {
            testing::internal::CaptureStdout();
            const auto held = picks();
            testing::internal::GetCapturedStdout();
            EXPECT_EQ(held, before) << "no dataset changed";
        }
        EXPECT_EQ(folderBytes(outside), outsideBefore);
        ASSERT_TRUE(QFile::remove(QString::fromStdString(c.at)));
        if (had) ASSERT_TRUE(QFile::rename(QString::fromStdString(aside), QString::fromStdString(c.at)));
        QDir(QString::fromStdString(outside)).removeRecursively();
        QDir().mkpath(QString::fromStdString(outside));
    }
}

// A committed journal with picks for a dataset that takes none (the opening
// found it damaged) is set aside whole at the opening, before any dataset is
// written, and the opening is told where; a journal for sound datasets is
// written as before.
TEST(MergePickJournalSettle, AJournalForADamagedDatasetIsSetAsideBeforeAnyWrite)
{
    QTemporaryDir merge;
    const std::string folder = merge.path().toStdString();
    const std::vector<std::string> paths = {"/data/A.db", "/data/B.db"};
    for (const bool damaged : {true, false}) {
        SCOPED_TRACE(damaged ? "dataset B damaged" : "both sound");
        {
            MergePickJournal written(VelmoraAppData::root_path_of(folder));
            std::string why;
            ASSERT_TRUE(written.begin(paths, nullptr, why)) << why;
            for (size_t k = 0; k < paths.size(); ++k) written.add(k, paths[k], Hdr::Pick_User, 1, 30.0f);
            ASSERT_TRUE(written.commit(why)) << why;
        }
        std::vector<size_t> writes;
        const auto write = [&](size_t k, const std::shared_ptr<StreamBatchPickData_File>&) {
            writes.push_back(k);
            return true;
        };
        const auto unwritable = [damaged](size_t k) { return damaged && k == 1 ? std::string("it is cut") : std::string(); };
        Reports reports;
        testing::internal::CaptureStdout();
        std::string why, aside = "unset";
        EXPECT_TRUE(MergePickJournal::settle(VelmoraAppData::root_path_of(folder), paths, write, why, unwritable, &aside)) << why;
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(QFileInfo::exists(merge.path() + "/" + MergePickJournal::kFolder));
        if (damaged) {
            EXPECT_TRUE(writes.empty());
            EXPECT_EQ(aside.rfind(folder + "/" + MergePickJournal::kSetAsidePrefix, 0), 0u) << aside;
            EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(aside + "/1")));
            EXPECT_TRUE(reports.any("which takes none: it is cut")) << testing::PrintToString(reports.messages());
        } else {
            EXPECT_EQ(writes, (std::vector<size_t>{0, 1}));
            EXPECT_EQ(aside, "");
        }
    }
}

namespace {

// Every trace's pick of the SQLite dataset, by its counter.
std::vector<double> sqlitePicks(const std::string& file)
{
    const auto t = SqliteShared::instance().extractData(VelmoraAppData::root_path_of(file), "picks", "SELECT Counter, Pick_User FROM Trace ORDER BY Counter");
    std::vector<double> picks;
    for (int64_t r = 0; r < t->row_count(); ++r) picks.push_back(t->getDouble(static_cast<uint64_t>(r), 1));
    return picks;
}

}  // namespace

// A job that only reads a merge reads its SQLite dataset's picks as one
// state: a pick write of another process (which holds the pick journal's
// lock from its first piece to its last, each piece committed on its own)
// lands wholly before the reader's merge opens.
TEST(MergePicksRead, AReaderOfAnSqliteDatasetSeesAnotherProcesssPickWriteWholeOrNotAtAll)
{
    if (Tarnwick::Test::isChild()) GTEST_SKIP() << "the parent's side";
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString() + "/VelmoraData";
    Tarnwick::Test::SyntheticLine line;
    line.stations = 12;
    line.shots = 3;
    line.shotStep = 4;
    testing::internal::CaptureStdout();
    const bool built = Tarnwick::Test::buildSyntheticLineMerge(root, "Line", line, 25.0, 25.0, true);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(built);
    VelmoraFileSystem::instance().data_roots_set({root, VelmoraAppData::instance().velmoraPath().text()});
    const std::string file = Tarnwick::Test::syntheticLineSqlitePath(root, "Line");
    const std::vector<double> old = sqlitePicks(file);
    ASSERT_GT(old.size(), 10u);

    QProcess writer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VELMORA_TEST_CHILD", "1");
    env.insert("VELMORA_CHILD_ROOT", QString::fromStdString(root));
    writer.setProcessEnvironment(env);
    writer.setProcessChannelMode(QProcess::MergedChannels);
    writer.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=MergePicksReadChild.WritesPicksInTwoPieces"});
    ASSERT_TRUE(writer.waitForStarted(-1));
    const std::string held = root + "/Merges/Line/.writer_holds";
    for (int i = 0; i < 12000 && !QFileInfo::exists(QString::fromStdString(held)) && writer.state() == QProcess::Running;
         ++i)
        QThread::msleep(10);
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(held))) << writer.readAll().toStdString();

    // A job that may change the merge but not the datasets.
    VelmoraFileSystem::instance().writes_declare({root + "/Merges/Line/"}, VelmoraAppData::program_folders(), "Reader");
    std::vector<double> seen;
    {
        testing::internal::CaptureStdout();
        Program_Merge merge("Line", VelmoraAppData::data_root(root), false, -9999);
        testing::internal::GetCapturedStdout();
        seen = sqlitePicks(file);
    }
    VelmoraFileSystem::instance().writes_undeclare();
    ASSERT_TRUE(writer.waitForFinished(120000));
    ASSERT_EQ(writer.exitCode(), 0) << writer.readAll().toStdString();
    ASSERT_EQ(seen.size(), old.size());
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], 500.0 + static_cast<double>(i)) << "trace " << i;
}

TEST(MergePicksReadChild, WritesPicksInTwoPieces)
{
    if (!Tarnwick::Test::isChild()) GTEST_SKIP() << "run by AReaderOfAnSqliteDataset...";
    const std::string root = qEnvironmentVariable("VELMORA_CHILD_ROOT").toStdString();
    VelmoraFileSystem::instance().data_roots_set({root});
    const std::string file = Tarnwick::Test::syntheticLineSqlitePath(root, "Line");
    bool busy = false;
    int lock = build_lock_take(VelmoraAppData::root_path_of(root + "/Merges/Line/" + MergePickJournal::kLock), true, busy, true);
    ASSERT_GE(lock, 0);
    const auto counters = SqliteShared::instance().extractData(VelmoraAppData::root_path_of(file), "c", "SELECT Counter FROM Trace ORDER BY Counter");
    const int64_t n = counters->row_count();
    const auto piece = [&](int64_t from, int64_t to) {
        auto t = std::make_shared<Table>("p", to - from);
        const int32_t c = t->column_add(Hdr::Counter, ColumnType::Int64);
        const int32_t p = t->column_add("Pick_User", ColumnType::Double);
        for (int64_t r = from; r < to; ++r) {
            t->putInt64(static_cast<uint64_t>(r - from), c, counters->getInt64(static_cast<uint64_t>(r), 0));
            t->putDouble(static_cast<uint64_t>(r - from), p, 500.0 + static_cast<double>(r));
        }
        return SqliteShared::instance().updateTraceFromTable(VelmoraAppData::root_path_of(file), t, "Pick_User", -1);
    };
    ASSERT_TRUE(piece(0, n / 2));
    ASSERT_TRUE(VelmoraFileSystem::instance().text_save(
        VelmoraAppData::root_path_of(root + "/Merges/Line/.writer_holds"), {"held"}));
    // The reader starts now, between the two pieces.
    QThread::msleep(1500);
    ASSERT_TRUE(piece(n / 2, n));
    ::close(lock);
}

namespace {

// This test executable run again as a child of the test, on the data root
// `root`, running the one test `test`.
void childStart(QProcess& child, const std::string& root, const char* test)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VELMORA_TEST_CHILD", "1");
    env.insert("VELMORA_CHILD_ROOT", QString::fromStdString(root));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QString("--gtest_filter=") + test});
}

}  // namespace

// A pick write killed (SIGKILL) in another process after its journal was
// committed and one dataset of three written, then the data root moved
// (its folder renamed, as `mv` does): the next process that opens the merge
// at the new place writes the journal into every dataset, so that the
// column is whole, every pick the new one, and no journal is left or set
// aside.
TEST_F(MergePickWrite, AWriteKilledInAnotherProcessLandsWholeAfterTheDataRootMoved)
{
    if (Tarnwick::Test::isChild()) GTEST_SKIP() << "the parent's side";
    const std::string home = m_root;
    const std::string moved = home + "_moved";
    QProcess writer;
    childStart(writer, home, "MergePickJournalKillChild.WritesOneDatasetOfThreeAndWaits");
    ASSERT_TRUE(writer.waitForStarted(-1));
    const QString held = QString::fromStdString(home + "/Merges/J/.writer_holds");
    while (!QFileInfo::exists(held) && !writer.waitForFinished(10)) {
    }
    ASSERT_TRUE(QFileInfo::exists(held)) << writer.readAll().toStdString();
    ASSERT_TRUE(QFile::remove(held));
    ASSERT_EQ(::kill(static_cast<pid_t>(writer.processId()), SIGKILL), 0);
    ASSERT_TRUE(writer.waitForFinished(-1));
    EXPECT_EQ(writer.exitStatus(), QProcess::CrashExit);
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(journal() + "/" + MergePickJournal::kCommitted)));

    ASSERT_TRUE(QDir().rename(QString::fromStdString(home), QString::fromStdString(moved)));
    QProcess next;
    childStart(next, moved, "MergePickJournalKillChild.OpensTheMerge");
    ASSERT_TRUE(next.waitForStarted(-1));
    ASSERT_TRUE(next.waitForFinished(-1));
    const std::string said = next.readAll().toStdString();
    EXPECT_EQ(next.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(next.exitCode(), 0) << said;
    EXPECT_EQ(said.find("set aside"), std::string::npos) << said;

    m_root = moved;
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(journal())));
    std::vector<std::string> entries;
    VelmoraFileSystem::instance().dir_entries(VelmoraAppData::root_path_of(moved + "/Merges/J"), entries);
    for (const std::string& e : entries) EXPECT_NE(e.rfind(MergePickJournal::kSetAsidePrefix, 0), 0u) << e;
    testing::internal::CaptureStdout();
    const auto after = picks();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(after, (std::vector<std::vector<float>>{std::vector<float>(12, 30.0f), std::vector<float>(12, 31.0f),
                                                       std::vector<float>(12, 32.0f)}));
    ASSERT_TRUE(QDir().rename(QString::fromStdString(moved), QString::fromStdString(home)));
    m_root = home;
}

namespace {

// The data root the parent names to its child, made the one known root.
std::string childRootTaken()
{
    const std::string root = qEnvironmentVariable("VELMORA_CHILD_ROOT").toStdString();
    EXPECT_TRUE(VelmoraAppData::instance().pathList_set({root}));
    VelmoraFileSystem::instance().data_roots_set({root});
    return root;
}

}  // namespace

// The writer: journals picks for the three datasets as the merge's pick
// write does, commits, writes the first dataset, then waits to be killed
// before the second.
TEST(MergePickJournalKillChild, WritesOneDatasetOfThreeAndWaits)
{
    if (!Tarnwick::Test::isChild()) GTEST_SKIP() << "run by AWriteKilledInAnotherProcess...";
    const std::string root = childRootTaken();
    Reports reports;
    Program_Merge merge("J", VelmoraAppData::data_root(root), false, -9999);
    std::vector<std::string> paths;
    for (int c = 0; c < merge.connection_count(); ++c) paths.push_back(merge.connection(c)->path().text());
    ASSERT_EQ(paths.size(), 3u);
    ASSERT_TRUE(reports.messages().empty()) << testing::PrintToString(reports.messages());
    MergePickJournal journal(VelmoraAppData::merge_path_get(VelmoraAppData::data_root(root), "J"));
    std::string why;
    ASSERT_TRUE(journal.begin(paths, nullptr, why)) << why;
    for (size_t k = 0; k < paths.size(); ++k)
        for (int64_t r = 0; r < 12; ++r) journal.add(k, paths[k], Hdr::Pick_User, r, 30.0f + static_cast<float>(k));
    ASSERT_TRUE(journal.commit(why)) << why;
    const auto write = [&](size_t k, const std::shared_ptr<StreamBatchPickData_File>& chunk) {
        if (k == 0) return merge.connection(0)->merge_picks(chunk);
        EXPECT_TRUE(VelmoraFileSystem::instance().text_save(
            VelmoraAppData::root_path_of(root + "/Merges/J/.writer_holds"), {"held"}));
        // Killed here by the parent; a parent gone leaves it after a while.
        for (int i = 0; i < 6000; ++i) QThread::msleep(100);
        return false;
    };
    EXPECT_FALSE(journal.apply(write, why));
}

// The next process: opens the merge, which finishes what was left.
TEST(MergePickJournalKillChild, OpensTheMerge)
{
    if (!Tarnwick::Test::isChild()) GTEST_SKIP() << "run by AWriteKilledInAnotherProcess...";
    const std::string root = childRootTaken();
    Reports reports;
    Program_Merge merge("J", VelmoraAppData::data_root(root), false, -9999);
    EXPECT_EQ(merge.connection_count(), 3);
    EXPECT_TRUE(reports.messages().empty()) << testing::PrintToString(reports.messages());
}
