#include "data/SWI/swi_model.h"

#include "data/Gather/gather.h"
#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_settings.h"
#include "data/SWI/swi_weq_data.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/buffer.h"
#include "data/Shared/buildclaim.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/line.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/tools/damage_testing.h"
#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <regex>

using namespace Tarnwick;
using Tarnwick::Test::bytesToHex;
using Tarnwick::Test::Reports;

namespace {

struct LookupRecord {
    int32_t version;
    int64_t key_x, key_y, fold, id;
    double min_offset, max_offset, x, y;
};

// A model folder written the way the creation job leaves it.
class ModelFolder {
public:
    ModelFolder() : m_saved(SWI_Settings::instance())
    {
        path = m_dir.path().toStdString() + "/Model1";
        QDir().mkpath(QString::fromStdString(path + "/gathers"));
    }
    ~ModelFolder() { SWI_Settings::instance() = m_saved; }

    void description(const std::map<std::string, std::string>& values)
    {
        auto d = std::make_shared<DataStore>();
        for (const auto& [k, v] : values) d->value_set(k, v);
        ASSERT_TRUE(
            VelmoraFileSystem::instance().dataStore_save(VelmoraAppData::root_path_of(path + "/Description.file"), d));
    }

    // The lookup file field by field: int32 count, then the records.
    void lookup(const std::vector<LookupRecord>& records, int32_t count = -1, int32_t magic = 75461101)
    {
        auto b = std::make_shared<Buffer>(100);
        b->putInt32(count < 0 ? static_cast<int32_t>(records.size()) : count);
        for (size_t i = 0; i < records.size(); ++i) {
            const auto& r = records[i];
            b->putInt32(i == 1 ? magic : 75461101);
            b->putInt32(r.version);
            b->putInt64(r.key_x);
            b->putInt64(r.key_y);
            b->putInt64(r.fold);
            b->putInt64(r.id);
            b->putDouble(r.min_offset);
            b->putDouble(r.max_offset);
            if (r.version == 1001) {
                b->putDouble(r.x);
                b->putDouble(r.y);
            }
        }
        ASSERT_TRUE(VelmoraFileSystem::instance().buffer_save_file(
            VelmoraAppData::root_path_of(path + "/shot_seismic_lookup"), b, true));
    }

    // A supergather of `traces` traces of `samples` samples at dt ms whose
    // traces lie around (cx, cy): source at cx - o/2, receiver at cx + o/2.
    void gather(int64_t kx, int64_t ky, int traces, int samples, float dt, double cx = 0.0, double cy = 0.0)
    {
        auto g = std::make_shared<SWI_Shot_Gather>(kx, ky, 0, false);
        for (int t = 0; t < traces; ++t) {
            auto s = std::make_shared<Array_Float_1D>(samples);
            s->m_data[t % samples] = 1.0f;
            const double o = 100.0 + 50.0 * t;
            g->add_trace(cx - o / 2, cy, 0, cx + o / 2, cy, 0, o, 0.0, s);
            g->gather->getTrace(t, false)->m_sampleInterval = dt;
        }
        ASSERT_TRUE(SWI_Shot_Gather::save(VelmoraAppData::root_path_of(path + "/gathers"), g));
    }

    void file(const std::string& name, const std::vector<int32_t>& ints)
    {
        auto b = std::make_shared<Buffer>(16);
        for (int32_t v : ints) b->putInt32(v);
        ASSERT_TRUE(
            VelmoraFileSystem::instance().buffer_save_file(VelmoraAppData::root_path_of(path + "/" + name), b, true));
    }

    std::string hex(const std::string& name)
    {
        const auto b = VelmoraFileSystem::instance().buffer_read_file(VelmoraAppData::root_path_of(path + "/" + name));
        return bytesToHex(b->data(), b->length());
    }

    std::shared_ptr<DataStore> stored_description()
    {
        return VelmoraFileSystem::instance().dataStore_read(VelmoraAppData::root_path_of(path + "/Description.file"));
    }

    std::string path;

private:
    QTemporaryDir m_dir;
    SWI_Settings m_saved;
};

// Records on a 3 x 3 CMP grid (keys 0 .. 2), ids 10 * kx + ky, all
// qualifying for the default offset requirements.
std::vector<LookupRecord> grid3x3()
{
    std::vector<LookupRecord> r;
    for (int kx = 0; kx < 3; ++kx)
        for (int ky = 0; ky < 3; ++ky) r.push_back({1001, kx, ky, 10, 10 * kx + ky, 100.0, 900.0, 0.0, 0.0});
    return r;
}

std::shared_ptr<SWI_PickList> picks(int64_t id, std::initializer_list<std::pair<double, double>> fv)
{
    auto l = std::make_shared<SWI_PickList>();
    l->id = id;
    for (const auto& [f, v] : fv) l->add_pick(0, f, v);
    return l;
}

}  // namespace

// Only the creation job makes a model: opening a name that has no model
// writes nothing, not even the folder, whatever is asked of
// the model afterwards. A model that exists has every opening rewrite its
// description with the offset requirements, clamped on reading.
TEST(SwiModel, OpeningMakesNoModelAndRewritesNothing)
{
    ModelFolder m;
    const std::string missing = m.path + "/swi1";
    {
        Reports reports;
        SWI_Model model("swi1", VelmoraAppData::root_path_of(missing));
        EXPECT_FALSE(model.exists());
        // Its opener tells it, once.
        EXPECT_TRUE(reports.messages().empty());
        EXPECT_TRUE(model.prep_offset_requirements(100.0, 200.0));
        static_cast<void>(model.path_inversions());
    }
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(missing)));

    m.description({{"Name", "Model1"}, {"LargestAllowedMinimumOffset", "0"}, {"SmallestAllowedMaximumOffset", "1e9"}});
    m.lookup({});
    {
        Reports reports;
        SWI_Model model("Model1", VelmoraAppData::root_path_of(m.path));
        EXPECT_TRUE(model.exists());
        EXPECT_TRUE(reports.messages().empty());
        EXPECT_EQ(model.m_largest_allowed_minimum_offset, 1.0);
    }
    // Clamped in memory; the opening rewrites nothing.
    const auto d = m.stored_description();
    EXPECT_EQ(d->value_get("LargestAllowedMinimumOffset", ""), "0");
    EXPECT_EQ(d->value_get("SmallestAllowedMaximumOffset", ""), "1e9");
}

// Units and Method as stored: only exactly "Feet" is feet and only exactly
// "Shot" makes a shot model; a CMP model places its supergathers at key x
// BinSpacing, a shot model at their stored locations (0, 0 for version 1000).
TEST(SwiModel, UnitsMethodAndLocations)
{
    struct Case {
        const char* units;
        const char* method;
        double factor;
        bool cmp;
        double x7, y7, x8, y8;
    } cases[] = {
        {nullptr, nullptr, 3.2808, true, 990, 1320, 330, 660},
        {"Meters", "Shot", 1.0, false, 5, 6, 0, 0},
        {"Meters", "shot", 1.0, true, 990, 1320, 330, 660},
        {"feet", "", 1.0, true, 990, 1320, 330, 660},
    };
    for (const auto& c : cases) {
        ModelFolder m;
        std::map<std::string, std::string> d{{"Name", "Model1"}};
        if (c.units) d["Units"] = c.units;
        if (c.method) d["Method"] = c.method;
        m.description(d);
        m.lookup({{1001, 3, 4, 12, 7, 100.0, 900.0, 5.0, 6.0}, {1000, 1, 2, 12, 8, 100.0, 900.0, 0, 0}});
        SWI_Model model("Model1", VelmoraAppData::root_path_of(m.path));
        const std::string label = std::string(c.units ? c.units : "-") + "/" + (c.method ? c.method : "-");
        EXPECT_EQ(model.m_unit_factor, c.factor) << label;
        EXPECT_EQ(model.m_is_cmp, c.cmp) << label;
        ASSERT_EQ(model.MapShotGatherInfo.size(), 2u) << label;
        EXPECT_EQ(model.MapShotGatherInfo[7]->x, c.x7) << label;
        EXPECT_EQ(model.MapShotGatherInfo[7]->y, c.y7) << label;
        EXPECT_EQ(model.MapShotGatherInfo[8]->x, c.x8) << label;
        EXPECT_EQ(model.MapShotGatherInfo[8]->y, c.y8) << label;
        EXPECT_EQ(model.MapShotGatherInfo[8]->fold, 12) << label;
        EXPECT_EQ(model.supergather_x_bounds()->max, std::max(c.x7, c.x8)) << label;
    }
}

// The first supergather's first trace sets the process-wide grid; without a
// lookup the grid already set stays.
TEST(SwiModel, FrequencyGridFromTheFirstSupergather)
{
    ModelFolder m;
    m.description({{"Name", "Model1"}});
    m.lookup({{1001, 3, 4, 12, 7, 100.0, 900.0, 0, 0}, {1001, 1, 1, 12, 2, 100.0, 900.0, 0, 0}});
    m.gather(3, 4, 3, 1000, 4.0f);
    m.gather(1, 1, 3, 100, 2.0f);
    {
        SWI_Model model("Model1", VelmoraAppData::root_path_of(m.path));
    }
    const SWI_Settings& s = SWI_Settings::instance();
    EXPECT_EQ(s.frequency_step, 0.244140625);
    EXPECT_EQ(s.frequency_count, 513);
    EXPECT_EQ(s.frequency_max, 512 * 0.244140625);

    ModelFolder empty;
    empty.description({{"Name", "Model1"}});
    empty.lookup({});
    SWI_Model other("Model1", VelmoraAppData::root_path_of(empty.path));
    EXPECT_EQ(s.frequency_count, 513);
}

// A lookup that is not whole (a record of another magic or version, a count
// beyond its bytes) is damage of the model, named once; none of it is
// taken, and so is a lookup missing beside a description.
TEST(SwiModel, ALookupNotWholeIsDamageOfTheModel)
{
    const LookupRecord a{1001, 1, 1, 5, 1, 100.0, 900.0, 0, 0};
    const LookupRecord b{1001, 2, 1, 5, 2, 100.0, 900.0, 0, 0};
    LookupRecord badVersion = b;
    badVersion.version = 999;
    struct Case {
        std::string name;
        std::vector<LookupRecord> records;
        int32_t count;
        int32_t magic;
        std::string report;
    } cases[] = {
        {"magic", {a, b, b}, -1, 12345, "shot_seismic_lookup holds no whole record 1 of 3"},
        {"version", {a, badVersion, b}, -1, 75461101, "shot_seismic_lookup holds no whole record 1 of 3"},
        {"count", {a, b}, 1000000, 75461101,
         "shot_seismic_lookup says 1000000 supergathers, more than its 148 bytes hold"},
        {"short", {a, b}, 3, 75461101, "shot_seismic_lookup says 3 supergathers, more than its 148 bytes hold"},
        {"missing", {}, -2, 0, "shot_seismic_lookup is missing"},
    };
    for (const auto& c : cases) {
        ModelFolder m;
        m.description({{"Name", "Model1"}});
        if (c.count != -2) m.lookup(c.records, c.count, c.magic);
        Reports reports;
        SWI_Model model("Model1", VelmoraAppData::root_path_of(m.path));
        ASSERT_EQ(reports.messages().size(), 1u) << c.name;
        EXPECT_EQ(reports.messages()[0], "surface-wave model " + m.path + ": " + c.report) << c.name;
        EXPECT_EQ(model.damage(), std::vector<std::string>{reports.messages()[0]}) << c.name;
        EXPECT_TRUE(model.MapShotGatherInfo.empty()) << c.name;
    }
    // A model folder without its description is a damaged model, never an
    // absent one.
    ModelFolder m;
    m.lookup({});
    Reports reports;
    SWI_Model model("Model1", VelmoraAppData::root_path_of(m.path));
    EXPECT_TRUE(model.exists());
    ASSERT_EQ(reports.messages().size(), 1u);
    EXPECT_EQ(reports.messages()[0], "surface-wave model " + m.path + ": Description.file is missing");
}

// A supergather file is a part of the model: one the opening finds no file
// of a supergather's length, or that a read finds missing or not whole, is
// damage of the model naming the file, once, and its supergather is not
// handed out; the others are. Older models keep theirs in "gathers" itself.
TEST(SwiModel, ADamagedSupergatherIsDamageOfTheModelNamingItsFile)
{
    using Tarnwick::Test::Damage;
    const std::vector<LookupRecord> records = {{1001, 1, 1, 5, 1, 100.0, 900.0, 0, 0},
                                               {1001, 200, 1, 5, 2, 100.0, 900.0, 0, 0}};
    const std::string file = "gathers/b_1000_1000/g_1_1";
    struct Case {
        const char* name;
        std::function<void(const std::string& model)> damage;
        const char* said;  // empty: whole
    };
    const auto apply = [&](Damage d) {
        return [d, file](const std::string& model) { Tarnwick::Test::damageApply(d, model + "/" + file, model + "/x"); };
    };
    const std::vector<Case> cases = {
        {"whole", [](const std::string&) {}, ""},
        {"4 KiB longer", apply(Damage::Longer), ""},
        {"cut in half", apply(Damage::Shorter), "(supergather 1) is not a whole supergather"},
        {"cut inside its header",
         [&](const std::string& model) { QFile(QString::fromStdString(model + "/" + file)).resize(20); },
         "holds 20 bytes, less than a supergather's header"},
        {"zero-filled", apply(Damage::Zeroed), "(supergather 1) is not a whole supergather"},
        {"first bytes garbled", apply(Damage::WrongMagic), "(supergather 1) is not a whole supergather"},
        {"a folder instead", apply(Damage::Folder), "is a folder, not a file"},
        {"missing", apply(Damage::Missing), "(supergather 1) is missing"},
        {"its bucket a file",
         [](const std::string& model) {
             QDir(QString::fromStdString(model + "/gathers/b_1000_1000")).removeRecursively();
             QFile f(QString::fromStdString(model + "/gathers/b_1000_1000"));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         },
         "gathers/b_1000_1000 is not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelFolder m;
        m.description({{"Name", "Model1"}});
        m.lookup(records);
        m.gather(1, 1, 3, 100, 2.0f);
        m.gather(200, 1, 3, 100, 2.0f);
        c.damage(m.path);
        Reports reports;
        SWI_Model model("Model1", VelmoraAppData::root_path_of(m.path));
        const auto first = model.supergather(1);
        const auto second = model.supergather(2);
        ASSERT_TRUE(second);
        EXPECT_EQ(second->gather->traceCount(), 3);
        if (!*c.said) {
            EXPECT_TRUE(model.damage().empty()) << model.damage()[0];
            ASSERT_TRUE(first);
            EXPECT_EQ(first->gather->traceCount(), 3);
            continue;
        }
        EXPECT_FALSE(first);
        // (A bucket that is no folder leaves its supergathers missing too.)
        ASSERT_FALSE(model.damage().empty());
        const std::string line = model.damage()[0];
        EXPECT_EQ(line.rfind("surface-wave model " + m.path + ": gathers/b_1000_1000", 0), 0u) << line;
        EXPECT_NE(line.find(c.said), std::string::npos) << line;
        const std::vector<std::string> said = reports.messages();
        EXPECT_EQ(std::count(said.begin(), said.end(), line), 1) << "told once";
    }
    // An older model's supergather, in "gathers" itself.
    ModelFolder older;
    older.description({{"Name", "Model1"}});
    older.lookup(records);
    older.gather(1, 1, 3, 100, 2.0f);
    older.gather(200, 1, 3, 100, 2.0f);
    ASSERT_TRUE(QFile::rename(QString::fromStdString(older.path + "/" + file),
                              QString::fromStdString(older.path + "/gathers/gather_1_1")));
    SWI_Model model("Model1", VelmoraAppData::root_path_of(older.path));
    EXPECT_TRUE(model.damage().empty());
    ASSERT_TRUE(model.supergather(1));
    EXPECT_EQ(model.supergather(1)->gather->traceCount(), 3);
}

// Both offset bounds are inclusive.
TEST(SwiModel, OffsetRequirements)
{
    ModelFolder m;
    m.description({{"Name", "Model1"}});
    m.lookup({{1001, 0, 0, 1, 1, 250, 900, 0, 0},
              {1001, 1, 0, 1, 2, 350, 900, 0, 0},
              {1001, 2, 0, 1, 3, 250, 799, 0, 0},
              {1001, 3, 0, 1, 4, 300, 800, 0, 0}});
    SWI_Model model("Model1", VelmoraAppData::root_path_of(m.path));
    const std::map<int64_t, bool> expected{{1, true}, {2, false}, {3, false}, {4, true}};
    EXPECT_EQ(model.MapOffsetOK, expected);
    EXPECT_EQ(model.MapShotGatherInfo[2]->offset_range, 550.0);
    EXPECT_TRUE(model.prep_offset_requirements(400, 800));
    EXPECT_TRUE(model.MapOffsetOK[2]);
    EXPECT_EQ(m.stored_description()->value_get("LargestAllowedMinimumOffset", ""), "400.000000");
}

// Every activation stores 2 under "Message" and emits message() once; the
// neighbour search takes the nearest supergather in the direction asked and
// none exactly diagonal.
// notify: code 3 rebuilds the initial layered model from the active pick
// list (empty without one) before the message goes out; other codes only
// send.
TEST(SwiModel, NotifyRebuildsTheInitialModelOnPickEdits)
{
    ModelFolder m;
    m.description({{"Name", "Model1"}, {"Units", "Meters"}});
    m.lookup(grid3x3());
    SWI_Model model("Model1", VelmoraAppData::root_path_of(m.path));
    std::vector<int> codes;
    QObject::connect(&model, &SWI_Model::message,
                     [&] { codes.push_back(model.m_message->value_get_int("Message", -1)); });
    model.m_active_picklist = std::make_shared<SWI_PickList>();
    for (int i = 0; i < 6; ++i) model.m_active_picklist->add_pick(0, 5.0 + i, 400.0 - 10 * i);
    model.notify(8);
    EXPECT_EQ(model.m_initial_model->n, 0) << "only code 3 rebuilds";
    model.notify(3);
    EXPECT_EQ(model.m_initial_model->n, 6);
    model.m_active_picklist.reset();
    model.notify(3);
    EXPECT_EQ(model.m_initial_model->n, 0);
    EXPECT_EQ(codes, std::vector<int>({8, 3, 3}));
}

TEST(SwiModel, ActivationAndNeighbours)
{
    ModelFolder m;
    m.description({{"Name", "Model1"}, {"Units", "Meters"}, {"BinSpacing", "100"}});
    auto records = grid3x3();
    records.push_back({1001, 5, 5, 10, 55, 100.0, 900.0, 0, 0});
    m.lookup(records);
    for (const auto& r : records) m.gather(r.key_x, r.key_y, 3, 64, 2.0f);
    SWI_Model model("Model1", VelmoraAppData::root_path_of(m.path));
    int emitted = 0;
    QObject::connect(&model, &SWI_Model::message, [&] { ++emitted; });

    model.select_nearest_supergather(110.0, 90.0, false);
    EXPECT_EQ(emitted, 1);
    EXPECT_EQ(model.m_message->value_get_int("Message", -1), 2);
    EXPECT_EQ(model.m_active_id, 11);
    ASSERT_TRUE(model.m_active_gather);
    EXPECT_EQ(model.m_active_gather->gather->traceCount(), 3);
    EXPECT_EQ(model.m_active_gather->x, 100.0);
    ASSERT_TRUE(model.m_active_picklist);
    ASSERT_TRUE(model.m_active_taper);
    EXPECT_EQ(model.m_active_taper->velocity1, -9999.0);
    EXPECT_EQ(model.m_active_taper->time2, 200.0);

    struct Case {
        int32_t direction;
        int64_t from, to;
    } cases[] = {{0, 11, 12}, {1, 11, 10}, {2, 11, 1}, {3, 11, 21}, {0, 22, 22}, {3, 22, 22}};
    for (const auto& c : cases) {
        model.select_nearest_supergather(c.from / 10 * 100.0, c.from % 10 * 100.0, false);
        emitted = 0;
        model.select_neighbour_supergather(c.direction, false, false);
        EXPECT_EQ(model.m_active_id, c.to) << c.direction << " from " << c.from;
        EXPECT_EQ(emitted, c.from == c.to ? 0 : 1) << c.direction << " from " << c.from;
    }
    // From (2, 2) the only supergather further north-east, (5, 5), lies
    // exactly diagonal: directions 0 and 3 found nothing above.

    // Equally near supergathers: the lower id wins.
    model.select_nearest_supergather(50.0, 0.0, false);
    EXPECT_EQ(model.m_active_id, 0);
}

// Without picks the next supergather to pick is the lowest unvisited id;
// picked supergathers draw the choice towards them; once all are visited the
// active one is only released.
TEST(SwiModel, NextSupergather)
{
    ModelFolder m;
    m.description({{"Name", "Model1"}, {"Units", "Meters"}, {"BinSpacing", "100"}});
    m.lookup({{1001, 0, 0, 1, 1, 100, 900, 0, 0},
              {1001, 1, 0, 1, 2, 100, 900, 0, 0},
              {1001, 2, 0, 1, 3, 100, 900, 0, 0},
              {1001, 3, 0, 1, 4, 100, 900, 0, 0},
              {1001, 9, 0, 1, 5, 500, 900, 0, 0}});
    SWI_Model model("Model1", VelmoraAppData::root_path_of(m.path));
    int emitted = 0;
    QObject::connect(&model, &SWI_Model::message, [&] { ++emitted; });
    model.select_next_supergather(false);
    EXPECT_EQ(model.m_active_id, 1);
    EXPECT_EQ(emitted, 0);
    // Picks at (3, 0): of the unpicked 2 and 3, 3 is nearer.
    model.MapShotPicks[4] = picks(4, {{5, 300}, {10, 250}, {15, 220}});
    model.select_next_supergather(true);
    EXPECT_EQ(model.m_active_id, 3);
    EXPECT_EQ(emitted, 1);
    model.select_next_supergather(true);
    EXPECT_EQ(model.m_active_id, 2);
    // 1 was visited, 4 is picked and 5 does not qualify.
    model.select_next_supergather(true);
    EXPECT_EQ(model.m_active_id, -9999);
    EXPECT_FALSE(model.m_active_gather);
    EXPECT_EQ(emitted, 2);
}

// The supergather gathered around a midpoint holds every trace of the nearby
// supergathers whose midpoint lies within the radius, once per supergather
// that holds it; it keeps the nearest supergather's id.
TEST(SwiModel, MidpointSupergather)
{
    ModelFolder m;
    m.description({{"Name", "Model1"}, {"Units", "Meters"}, {"BinSpacing", "100"}});
    m.lookup({{1001, 0, 0, 1, 1, 100, 900, 0, 0}, {1001, 1, 0, 1, 2, 100, 900, 0, 0},
              {1001, 40, 0, 1, 3, 100, 900, 0, 0}});
    m.gather(0, 0, 4, 32, 2.0f, 0.0, 0.0);
    m.gather(1, 0, 4, 32, 2.0f, 30.0, 0.0);
    m.gather(40, 0, 4, 32, 2.0f, 10.0, 0.0);  // beyond 10 x radius of (10, 0)
    SWI_Model model("Model1", VelmoraAppData::root_path_of(m.path));
    int emitted = 0;
    QObject::connect(&model, &SWI_Model::message, [&] { ++emitted; });
    model.select_active_supergather_using_midpoint_location(10.0, 0.0, 25.0);
    EXPECT_EQ(model.m_active_id, 1);
    ASSERT_TRUE(model.m_active_gather);
    EXPECT_EQ(model.m_active_gather->id, 0);  // the gather record's own id
    EXPECT_EQ(model.m_active_gather->gather->traceCount(), 8);
    EXPECT_EQ(emitted, 2);  // the nearest selection and the new gather
}

// Pick and taper files: an empty save is 1000 and 0; lists without picks are
// not written; picks come back in a new model object.
TEST(SwiModel, PickAndTaperFiles)
{
    ModelFolder m;
    m.description({{"Name", "Model1"}});
    m.lookup(grid3x3());
    {
        SWI_Model model("Model1", VelmoraAppData::root_path_of(m.path));
        ASSERT_TRUE(model.picks_save("pick_shot"));
        EXPECT_EQ(m.hex("pick_shot"), "E8 03 00 00 00 00 00 00");
        model.taper_ensure(1);
        EXPECT_TRUE(model.nuke_all_taper());
        EXPECT_EQ(m.hex("taper_zone"), "E8 03 00 00 00 00 00 00");

        model.MapShotPicks[1] = picks(1, {{5, 300}, {10, 250}, {15, 220}});
        model.picklist_ensure(2);
        model.m_tapers[1] = std::make_shared<SWI_SimpleTaperZone>(1, 400.0, 10.0, 150.0, 300.0);
        ASSERT_TRUE(model.picks_save("pick_shot"));
        ASSERT_TRUE(model.taper_save());
    }
    SWI_Model back("Model1", VelmoraAppData::root_path_of(m.path));
    ASSERT_EQ(back.MapShotPicks.size(), 1u);
    EXPECT_EQ(back.pick_count(1), 3);
    EXPECT_EQ(back.MapShotPicks[1]->picks[2]->velocity, 220.0);
    ASSERT_EQ(back.m_tapers.size(), 1u);
    EXPECT_EQ(back.m_tapers[1]->velocity2, 150.0);
    EXPECT_EQ(back.m_tapers[1]->time2, 300.0);
    std::vector<int64_t> ids;
    back.supergathers_with_pick_at(10.01, ids);
    EXPECT_EQ(ids, std::vector<int64_t>{1});
}

// A taper record whose leading int32 is not 1000, or a count beyond the
// bytes, ends the reading with one report; a pick file of another version
// drops the lists held.
TEST(SwiModel, BadPickAndTaperFiles)
{
    ModelFolder m;
    m.description({{"Name", "Model1"}});
    m.lookup(grid3x3());
    m.gather(0, 0, 3, 100, 2.0f);
    auto b = std::make_shared<Buffer>(100);
    b->putInt32(1000);
    b->putInt32(3);
    for (int i = 0; i < 3; ++i) {
        b->putInt32(i == 1 ? 999 : 1000);
        b->putInt64(i);
        for (int k = 0; k < 4; ++k) b->putDouble(100.0 + k);
    }
    ASSERT_TRUE(
        VelmoraFileSystem::instance().buffer_save_file(VelmoraAppData::root_path_of(m.path + "/taper_zone"), b, true));
    m.file("pick_shot", {1000, 50000});
    Reports reports;
    SWI_Model model("Model1", VelmoraAppData::root_path_of(m.path));
    EXPECT_EQ(model.m_tapers.size(), 1u);
    EXPECT_TRUE(model.MapShotPicks.empty());
    EXPECT_EQ(reports.messages(), (std::vector<std::string>{"Bad taper record", "Bad pick list count"}));

    model.MapShotPicks[1] = picks(1, {{5, 300}});
    m.file("pick_shot", {1001, 0});
    model.picks_load("pick_shot");
    EXPECT_TRUE(model.MapShotPicks.empty());
}

// Guides average the neighbours' curves with weights falling with the fourth
// power of the distance; a pick list without a lookup entry is reported once
// per model object however often the guides are computed.
TEST(SwiModel, GuidesAndBadIdReportedOnce)
{
    ModelFolder m;
    m.description({{"Name", "Model1"}, {"Units", "Meters"}, {"BinSpacing", "100"}});
    m.lookup(grid3x3());
    for (const auto& r : grid3x3()) m.gather(r.key_x, r.key_y, 3, 2048, 4.0f);
    SWI_Model model("Model1", VelmoraAppData::root_path_of(m.path));
    const double df = SWI_Settings::instance().frequency_step;
    model.MapShotPicks[10] = picks(10, {{5, 300}, {10, 200}});
    model.MapShotPicks[12] = picks(12, {{5, 500}, {10, 400}});
    model.MapShotPicks[77] = picks(77, {{5, 900}, {10, 900}});
    Reports reports;
    model.select_nearest_supergather(100.0, 100.0, false);
    model.interpolations_update();
    model.m_line->set(0.0, 100.0, 200.0, 100.0);
    model.line_interpolation_update(0);
    EXPECT_EQ(reports.messages(), std::vector<std::string>{"BAD ID"});

    const auto& g = *model.m_interp_neighbours[0];
    ASSERT_TRUE(g.valid);
    // Both at squared distance 10,000: the plain average.
    const int j = static_cast<int>(7.5 / df);
    EXPECT_NEAR(g.velocity[static_cast<size_t>(j)], 0.5 * (300 - 100 * (j * df - 5) / 5 + 500 - 100 * (j * df - 5) / 5),
                1e-6);
    // The averaged range: first + 0.5 and last - 0.5 truncated.
    const auto& own = *model.MapShotPicks[10]->interpolations[0];
    EXPECT_EQ(g.first_inside, own.first_inside);
    EXPECT_EQ(g.last_inside, own.last_inside - 1);
    EXPECT_FALSE(model.m_interp_neighbours[1]->valid);
    EXPECT_TRUE(model.m_interp_line[0]->flag);

    // The initial line (0, 0)-(1, 1) is too short for line guides.
    model.m_line->set(0.0, 0.0, 1.0, 1.0);
    model.line_interpolation_update(0);
    EXPECT_FALSE(model.m_interp_line[0]->flag);
}

// Inversion names are single path components; a name without a file is
// "BAd file".
TEST(SwiModel, InversionCollectionNames)
{
    ModelFolder m;
    m.description({{"Name", "Model1"}});
    SWI_Model model("Model1", VelmoraAppData::root_path_of(m.path));
    struct Case {
        std::string name;
        std::string report;
    } cases[] = {{"none", "BAd file"}, {"../x", "Bad name"}, {"", "Bad name"}, {"a/b", "Bad name"}};
    for (const auto& c : cases) {
        Reports reports;
        EXPECT_FALSE(model.inversion_collection(c.name)) << c.name;
        EXPECT_EQ(reports.messages(), std::vector<std::string>{c.report}) << c.name;
    }
    EXPECT_FALSE(VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(m.path + "/x")));
    EXPECT_TRUE(model.m_inversions.empty());
}

// The inversions folder is made on request; picks and taper files that were
// there but not read are set aside once, readable and missing ones are not.
TEST(SwiModel, InversionsFolderAndUnreadFiles)
{
    ModelFolder m;
    m.description({{"Name", "Model1"}});
    m.lookup({});
    auto& fs = VelmoraFileSystem::instance();
    const auto write = [&](const std::string& name, const QByteArray& bytes) {
        QFile f(QString::fromStdString(m.path + "/" + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    {
        SWI_Model model("Model1", VelmoraAppData::root_path_of(m.path));
        EXPECT_FALSE(fs.dir_exists(VelmoraAppData::root_path_of(m.path + "/inversions")));
        EXPECT_EQ(model.path_inversions().text(), m.path + "/inversions");
        EXPECT_FALSE(fs.dir_exists(VelmoraAppData::root_path_of(m.path + "/inversions"))) << "a look-up makes none";
        EXPECT_FALSE(model.m_picks_unread || model.m_tapers_unread) << "missing files";
        ASSERT_TRUE(model.picks_save("pick_shot"));
        ASSERT_TRUE(model.taper_save());
    }
    {
        SWI_Model model("Model1", VelmoraAppData::root_path_of(m.path));
        EXPECT_FALSE(model.m_picks_unread || model.m_tapers_unread) << "readable files";
    }
    const QByteArray junk = QByteArray::fromHex("0500000000000000");
    write("pick_shot", junk);
    write("taper_zone", junk);
    write("pick_shot.unread", "older");
    Reports reports;
    SWI_Model model("Model1", VelmoraAppData::root_path_of(m.path));
    EXPECT_TRUE(model.m_picks_unread && model.m_tapers_unread);
    EXPECT_TRUE(model.set_aside_unread_files());
    EXPECT_EQ(reports.messages().size(), 1u);
    EXPECT_FALSE(model.m_picks_unread || model.m_tapers_unread);
    const auto bytes = [&](const std::string& name) {
        QFile f(QString::fromStdString(m.path + "/" + name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("absent");
    };
    EXPECT_EQ(bytes("pick_shot"), junk) << "the file stays until a save replaces it whole";
    EXPECT_EQ(bytes("pick_shot.unread"), QByteArray("older")) << "an earlier copy is kept";
    EXPECT_EQ(bytes("pick_shot.unread.1"), junk);
    EXPECT_EQ(bytes("taper_zone.unread"), junk);
    EXPECT_TRUE(model.set_aside_unread_files()) << "once only";
    EXPECT_EQ(reports.messages().size(), 1u);
    {
        // Opened again before a save: the copy kept is the one there.
        SWI_Model again("Model1", VelmoraAppData::root_path_of(m.path));
        std::vector<std::string> lines;
        EXPECT_TRUE(again.set_aside_unread_files(&lines));
        EXPECT_EQ(lines, (std::vector<std::string>{"pick_shot -> pick_shot.unread.1", "taper_zone -> taper_zone.unread"}));
        EXPECT_EQ(bytes("pick_shot.unread.2"), QByteArray("absent"));
        EXPECT_EQ(bytes("taper_zone.unread.1"), QByteArray("absent"));
    }
    ASSERT_TRUE(model.picks_save("pick_shot"));
    EXPECT_EQ(bytes("pick_shot.unread.1"), junk);
    EXPECT_NE(bytes("pick_shot"), junk);
    QStringList hidden = QDir(QString::fromStdString(m.path)).entryList(QDir::Hidden | QDir::Files | QDir::Dirs |
                                                                         QDir::NoDotAndDotDot);
    hidden = hidden.filter(QRegularExpression("^\\."));
    EXPECT_TRUE(hidden.isEmpty()) << hidden.join(' ').toStdString();
}

// The child of the test below: opens the model in SWI_FOLDER and sets its
// unreadable files aside, killed once its claim is taken.
TEST(SwiModelChild, SetsAsideAndIsKilled)
{
    if (!Tarnwick::Test::isChild()) GTEST_SKIP() << "runs as a child process";
    const char* folder = std::getenv("SWI_FOLDER");
    ASSERT_TRUE(folder);
    ErrorReporter::Quiet quiet;
    SWI_Model model("Model1", VelmoraAppData::root_path_of(folder));
    ASSERT_TRUE(model.m_picks_unread);
    BuildClaim::moment_hook() = [](const std::string& name, const std::string&) {
        if (name == "locked") ::raise(SIGKILL);
    };
    model.set_aside_unread_files();
}

// A set-aside killed while it keeps its copy leaves the unreadable file at
// its name as it was and no copy at any name; what a killed one left (its
// lock, a whole copy in its hidden folder) goes with the next set-aside,
// which keeps its own copy at the first name.
TEST(SwiModel, AKilledSetAsideLeavesTheFileAsItWas)
{
    ModelFolder m;
    m.description({{"Name", "Model1"}});
    const QByteArray junk = QByteArray::fromHex("0500000000000000");
    const auto write = [&](const std::string& name, const QByteArray& data) {
        QFile f(QString::fromStdString(m.path + "/" + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    };
    const auto read = [&](const std::string& name) {
        QFile f(QString::fromStdString(m.path + "/" + name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("absent");
    };
    // The hidden entries of the model folder: what claims hold or left.
    const auto hidden = [&] {
        return QDir(QString::fromStdString(m.path))
            .entryList(QDir::Hidden | QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)
            .filter(QRegularExpression("^\\."))
            .join(' ')
            .toStdString();
    };
    write("pick_shot", junk);
    const Tarnwick::Test::ChildResult child = Tarnwick::Test::runSelf("SwiModelChild.SetsAsideAndIsKilled", {"SWI_FOLDER=" + m.path});
    EXPECT_TRUE(child.crashed) << child.output;
    EXPECT_EQ(read("pick_shot"), junk);
    EXPECT_EQ(read("pick_shot.unread"), QByteArray("absent"));
    EXPECT_TRUE(std::regex_match(hidden(), std::regex("\\.[0-9a-f]+\\.build_lock"))) << hidden();
    // As when a process is killed after its copy is whole, before its rename.
    ASSERT_TRUE(QDir(QString::fromStdString(m.path)).mkdir(".k.building"));
    write(".k.building/pick_shot", junk);
    write(".k.build_lock", "");

    Reports reports;
    SWI_Model model("Model1", VelmoraAppData::root_path_of(m.path));
    ASSERT_TRUE(model.m_picks_unread);
    EXPECT_TRUE(model.set_aside_unread_files());
    EXPECT_EQ(read("pick_shot.unread"), junk);
    EXPECT_EQ(read("pick_shot.unread.1"), QByteArray("absent"));
    EXPECT_EQ(read("pick_shot"), junk);
    EXPECT_EQ(hidden(), "");
}

