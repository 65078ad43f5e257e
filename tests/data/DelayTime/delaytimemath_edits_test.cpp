/*
 * Runs the near-surface edits of DelayTimeMath on a small solved model and checks what they leave
 * in memory and on disk. The starting model is consistent: thickness() ties the weathering
 * velocity, delay time and refractor elevation together, and solved() saves all of them into the
 * folder owned by the DtMerge. One shared list holds the edits with their labels, so the same
 * calls serve both the test without refractors and the test of the results. Where stored results
 * matter, the model is opened again from the folder before its cells are read.
 */
#include "data/DelayTime/delaytimemath.h"

#include "data/Shared/datastore.h"
#include "tests/data/DelayTime/dt_testing.h"
#include "tests/tools/setup_saves.h"

#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

using Edit = std::function<void(const std::shared_ptr<DelayTimeMath>&, const std::shared_ptr<Model_DT>&)>;

// Weathering thickness of one refractor.
double thickness(double v0, double v1, double t1) { return t1 * 0.001 / (std::sqrt(v1 * v1 - v0 * v0) / (v1 * v0)); }

// A solved model of one refractor: V0 1000, V1 2000, DT1 10 ms, the surface
// at 100 and the refractor where those values put it.
std::shared_ptr<Model_DT> solved(DtMerge& merge, const std::vector<Window>& windows)
{
    auto m = merge.create(windows);
    setColumn(*m, "Velocity_0", 1000);
    setColumn(*m, "Velocity_1", 2000);
    setColumn(*m, "DelayTime_1", 10);
    // 0.010 s divided by sqrt(2000² - 1000²) / (2000 * 1000) gives 11.547 m, so the refractor lies
    // at 88.453.
    setColumn(*m, "Elevation_1", 100 - thickness(1000, 2000, 10));
    // The columns and the model must be on disk before an edit runs, because the tests compare the
    // folder's bytes or reopen the model from it.
    VELMORA_SETUP(m->geom_saveColumn("Velocity_0"));
    VELMORA_SETUP(m->geom_saveColumn("Velocity_1"));
    VELMORA_SETUP(m->geom_saveColumn("DelayTime_1"));
    VELMORA_SETUP(m->geom_saveColumn("Elevation_1"));
    VELMORA_SETUP(m->save());
    return m;
}

std::map<QString, QByteArray> snapshot(const std::string& folder)
{
    // Contents are keyed by full path, with hidden files and subfolders included, so a file added,
    // removed or changed makes two snapshots differ.
    std::map<QString, QByteArray> files;
    QDirIterator it(QString::fromStdString(folder), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        files[path] = f.readAll();
    }
    return files;
}

const std::vector<std::pair<const char*, Edit>>& allEdits()
{
    // The labels are keys: EditsReshapeTheNearSurfaceLayers finds its edit by comparing them, and
    // a case whose label matches none would run no edit. Each edit must also return true on an
    // empty branch set, where it changes nothing.
    static const std::vector<std::pair<const char*, Edit>> edits = {
        {"setV0_Shortcut", [](auto& c, auto& m) { EXPECT_TRUE(DelayTimeMath::setV0_Shortcut(c, m, 1500, 1000)); }},
        {"setV1_Percent", [](auto& c, auto& m) { EXPECT_TRUE(DelayTimeMath::setV1_Percent(c, m, 50, 1000)); }},
        {"compressZ1", [](auto& c, auto& m) { EXPECT_TRUE(DelayTimeMath::compressZ1(c, m, 2)); }},
        {"setZ1_Constant", [](auto& c, auto& m) { EXPECT_TRUE(DelayTimeMath::setZ1_Constant(c, m, 40, 0.2, 0.8)); }},
        {"model_hybrid", [](auto& c, auto& m) { EXPECT_TRUE(DelayTimeMath::model_hybrid(c, m, 1000, 30, 1, 1000)); }},
        {"shiftZ1", [](auto& c, auto& m) { EXPECT_TRUE(DelayTimeMath::shiftZ1(c, m, -5)); }},
        {"setZ1", [](auto& c, auto& m) { EXPECT_TRUE(DelayTimeMath::setZ1(c, m, 20, 1000, 0.1, 0.9)); }},
    };
    return edits;
}

}  // namespace

TEST(DelayTimeMath_Edits, AnEmptyBranchSetLeavesTheModelFolderAsItWas)
{
    DtMerge merge;
    auto m = solved(merge, {});
    const auto before = snapshot(merge.folder);
    // Two empty snapshots would compare equal and prove nothing.
    ASSERT_FALSE(before.empty());
    // The edits run one after another on the same model and are compared with the first snapshot,
    // so a change made by one would also show up in the cases after it.
    for (const auto& [label, edit] : allEdits()) {
        edit(std::make_shared<DelayTimeMath>(), m);
        EXPECT_EQ(snapshot(merge.folder), before) << label;
        EXPECT_NEAR(cell(m->table_shot(), "Velocity_0", 0), 1000, 1e-9) << label;
    }
}

TEST(DelayTimeMath_Edits, EditsReshapeTheNearSurfaceLayers)
{
    // Expected state after one edit. A v0 of -1 means that the velocity is not compared with a
    // number, only through its relation to the elevation. markedClean says whether the edit must
    // clear ModelDirty.
    struct Case {
        const char* label;
        double v0;
        double e1;
        bool markedClean;
    };
    const double z1 = 100 - thickness(1000, 2000, 10);
    // With V1 2000 and 10 ms, V0 1500 gives 22.678 m and so 77.322; V0 1600 gives 26.667 m and so
    // 73.333. The hybrid is 0.01 * 88.453 + 0.99 * 70 = 70.185. A thickness of 20 needs V0 = 2000
    // / sqrt(2) = 1414, or 0.707 of V1, which lies between the 0.1 and 0.9 passed to setZ1.
    const std::vector<Case> cases = {
        {"setV0_Shortcut", 1500, 100 - thickness(1500, 2000, 10), true},
        {"setV1_Percent", 1000, z1, true},  // 50 % of 2000
        {"compressZ1", 1000, z1, false},    // one value: its own mean
        // V0 would be 0.949 V1 at 60 m depth: held at 0.8 V1, which moves
        // the refractor up to match it.
        {"setZ1_Constant", 1600, 100 - thickness(1600, 2000, 10), true},
        // 1 % of the delay-time refractor, 99 % of the one 30 below the surface.
        {"model_hybrid", -1, 0.01 * z1 + 0.99 * 70, false},
        {"shiftZ1", -1, z1 - 5, false},
        {"setZ1", -1, 80, true},
    };
    for (const Case& c : cases) {
        // Each case gets its own folder and model, since an edit changes what the next one would
        // start from.
        DtMerge merge;
        auto m = solved(merge, {{0, 5000}});
        // Set beforehand so that a cleared flag can only come from the edit.
        m->dataStore()->value_set_bool("ModelDirty", true);
        auto context = std::make_shared<DelayTimeMath>();
        for (const auto& [label, edit] : allEdits())
            if (std::string(label) == c.label) edit(context, m);
        // Reading through a reopened model shows that the edit saved its columns and did not just
        // change the tables in memory.
        auto reopened = merge.open();
        for (const auto& t : {reopened->table_shot(), reopened->table_station()})
            for (int64_t r = 0; r < t->row_count(); ++r) {
                EXPECT_NEAR(cell(t, "Elevation_1", r), c.e1, 0.02) << c.label << " " << r;
                // Skipped for the -1 cases. There V0 follows from the moved refractor: shiftZ1
                // makes the layer 16.547 m thick, which needs about 1275.
                if (c.v0 > 0) {
                    EXPECT_NEAR(cell(t, "Velocity_0", r), c.v0, 0.5) << c.label << " " << r;
                }
                // V0, DT1 and Elevation_1 stay tied by the delay-time relation.
                EXPECT_NEAR(100 - thickness(cell(t, "Velocity_0", r), 2000, 10), cell(t, "Elevation_1", r), 0.02)
                    << c.label;
            }
        EXPECT_EQ(reopened->dataStore()->value_get_bool("ModelDirty", true), !c.markedClean) << c.label;
    }
}

TEST(DelayTimeMath_Edits, CompressionPullsTheRefractorTowardsItsMean)
{
    // A factor of 1 keeps the distances from the mean, so 70 and 90 stay. A factor of 2 halves
    // them, to 75 and 85.
    for (double factor : {1.0, 2.0}) {
        DtMerge merge;
        auto m = solved(merge, {{0, 5000}});
        // Mean 80 over the eight rows; the stations at 70 and 90.
        setColumn(*m, "Elevation_1", 80);
        auto st = m->table_station();
        // The two offsets cancel, -10 and +10, so the mean over shots and stations together
        // remains 80.
        st->putDouble(0, st->column_index("Elevation_1", -1), 70);
        st->putDouble(1, st->column_index("Elevation_1", -1), 90);
        EXPECT_TRUE(DelayTimeMath::compressZ1(std::make_shared<DelayTimeMath>(), m, factor));
        EXPECT_NEAR(cell(st, "Elevation_1", 0), 80 - 10 / factor, 0.02) << factor;
        EXPECT_NEAR(cell(st, "Elevation_1", 1), 80 + 10 / factor, 0.02) << factor;
        EXPECT_NEAR(cell(m->table_shot(), "Elevation_1", 2), 80, 0.02) << factor;
    }
}

TEST(DelayTimeMath_Edits, LevelRefractorEditsKeepTheirFractionsInTheContext)
{
    DtMerge merge;
    auto m = solved(merge, {{0, 5000}});
    auto context = std::make_shared<DelayTimeMath>();
    EXPECT_TRUE(DelayTimeMath::setZ1_Constant(context, m, 40, 0.25, 0.75));
    EXPECT_EQ(context->m_minFraction, 0.25);
    EXPECT_EQ(context->m_maxFraction, 0.75);
    // A refractor 60 below the surface would need V0 near 1897. It is held at 0.75 * 2000 = 1500,
    // which shows that the stored fractions are also the ones applied.
    EXPECT_NEAR(cell(m->table_shot(), "Velocity_0", 0), 1500, 0.5);
}
