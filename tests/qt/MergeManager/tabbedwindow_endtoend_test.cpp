// End to end: the window starts the real geometry sort as a child of the
// program, the child's finished message comes back over loopback UDP, and the
// window reloads the lookups so that the shared merge reads the new gathers.
#include "qt/MergeManager/tabbedwindow.h"

#include "data/Gather/gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "qt/Shared/tools_qt.h"

#include "tests/data/ProgramLogic/dataset_binary_testing.h"
#include "tests/data/ProgramLogic/ipc_testsupport.h"
#include "tests/qt/MergeManager/mergemanager_testing.h"
#include "tests/tools/setup_saves.h"

#include <QDeadlineTimer>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

VelmoraFileSystem& fs() { return VelmoraFileSystem::instance(); }

// Shots 1000, 1001 and stations 2000..2002 over one binary dataset of shot
// gathers (children 10, 11 and 20..22, six traces).
void writeShotOrderedMerge(const std::string& name)
{
    // The Program_Merge built next lives only inside its braces, so it is destroyed before the
    // connection record is stored and before the test opens the merge by name.
    const std::string root = dataRoot();
    { Program_Merge(name, VelmoraAppData::data_root(root), pointTable("Shot", 1000, 2), pointTable("Station", 2000, 3)); }
    const std::string dataset = root + "/Datasets/" + name;
    writeDatasetFolder(dataset);
    auto c = connectionRecord(dataset, dataset + "/connection.ds");
    // The same number is part of the file name id_1001.connection below, so change the two
    // together.
    c->value_set("ConnectionID", "1001");
    c->value_set("DatasetMethod", Hdr::DatasetMethod_Seismic);
    const std::string folder = root + "/Merges/" + name + "/DatasetConnections";
    VELMORA_SETUP(fs().dir_create(VelmoraAppData::root_path_of(folder)));
    VELMORA_SETUP(fs().dataStore_save(VelmoraAppData::root_path_of(folder + "/id_1001.connection"), c));
}

// The trace counters of the gathers of the IDs, in the plane.
std::multiset<int64_t> counters(Program_Merge& merge, const std::vector<int64_t>& ids, const char* plane)
{
    // A multiset keeps repeats: a trace that sat in two gathers would be counted twice and spoil
    // the comparison with 0 to 5.
    std::multiset<int64_t> all;
    for (const int64_t id : ids) {
        auto g = std::make_shared<Gather>();
        std::vector<std::string> names;
        merge.gather(g, id, plane, false, names, false);
        const int32_t counter = g->headerIndex("Trace", "Counter");
        for (int32_t t = 0; t < g->traceCount(); ++t) all.insert(g->getTrace(t, false)->getHeaderInt64(counter));
    }
    return all;
}

QAction* entry(QPushButton* button, const std::string& text)
{
    // Looks at the menu's own entries only, not into submenus, and needs a button that already has
    // its menu. The result is null when no text matches exactly.
    for (QAction* a : button->menu()->actions())
        if (a->text().toStdString() == text) return a;
    return nullptr;
}

}  // namespace

TEST(TabbedWindowEndToEnd, StationSortRunsAsAChildAndItsMessageReloadsTheLookups)
{
    writeShotOrderedMerge("E2E_Line");
    testing::internal::CaptureStdout();
    auto window = std::make_unique<TabbedWindow>(mergeRecord("E2E_Line", dataRoot()), false, nullptr);
    testing::internal::GetCapturedStdout();
    const std::shared_ptr<Program_Merge> merge = window->merge();
    // The starting state: two shots over three stations give 2 x 3 = 6 traces with the counters 0
    // to 5, while the stations yield none. Traces found under the stations later must therefore
    // come from the sort.
    ASSERT_TRUE(merge->has_seismic());
    ASSERT_EQ(merge->gather_order(), Hdr::Shot);
    const std::multiset<int64_t> shotTraces = counters(*merge, {1000, 1001}, Hdr::Shot);
    ASSERT_EQ(shotTraces, (std::multiset<int64_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(counters(*merge, {2000, 2001, 2002}, Hdr::Station).empty()) << "no station gathers yet";

    QSignalSpy lookups(merge.get(), SIGNAL(shot_station_lookup_modified()));
    // Stays at -1 if the finished box never opens, so the 0 expected at the end proves both that
    // the box came and that no reload preceded it.
    int lookupsAtFinishedBox = -1;
    BoxCatcher boxes;
    boxes.onBox = [&](const BoxCatcher::Box& box) {
        if (box.title == "Sorting finished") lookupsAtFinishedBox = lookups.count();
    };

    // The launch has to happen inside trigger(), because the setting is withdrawn right after it.
    Tools_Qt::launchProgram_set(QStringLiteral(VELMORA_EXECUTABLE));
    QAction* sort = entry(window->m_btnDatabase, "Create station sort");
    ASSERT_TRUE(sort);
    testing::internal::CaptureStdout();
    sort->trigger();
    Tools_Qt::launchProgram_set(QString());
    // Waits up to 180000 ms, which is three minutes, for the signal and not for the box. The
    // reload follows the box, so both have been recorded when the wait succeeds.
    const bool reloaded = waitUntil([&] { return lookups.count() > 0; }, 180000);
    // The capture ends before the assertion, since a failed ASSERT leaves the test at once and
    // would keep stdout captured.
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(reloaded) << "no finished sort within three minutes: " << out;

    std::vector<std::string> shown;
    for (const auto& b : boxes.boxes()) shown.push_back(b.title + "|" + b.text);
    EXPECT_EQ(shown, (std::vector<std::string>{" |Sort running in separate process",
                                               "Sorting finished|Program will now load new lookup tables"}));
    EXPECT_EQ(lookupsAtFinishedBox, 0) << "the lookups reload after the box is closed";
    // The same six traces, grouped by station now; the multiset makes their order across the
    // gathers irrelevant.
    EXPECT_EQ(counters(*merge, {2000, 2001, 2002}, Hdr::Station), shotTraces)
        << "the station gathers hold the shot gathers' traces";
}
