/*
 * Checks how seismic volumes are imported, saved, loaded and cut into sections, with small surveys
 * whose expected samples come from a formula. The import tests write a survey to a SEG-Y file,
 * read it through create_from_segy, then save and reload the result. Damaged copies of a saved
 * file show which report each kind of damage gives. The remaining tests build a volume in memory
 * over a lattice grid and call its storing, naming and mask methods directly. The two loading
 * helpers capture standard output themselves, so a caller must not hold a capture of its own while
 * calling them.
 */
#include "data/Seismic/simplevolume.h"

#include "data/Gather/gather.h"
#include "data/Seismic/partial3d.h"
#include "data/Seismic/partial3d_short.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include "tests/data/Seismic/partial3dsupport.h"
#include "tests/data/Seismic/simplevolume_testing.h"
#include "tests/data/Seismic/volume_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Tarnwick;
using Tarnwick::Test::StackTrace;

namespace {

// Both the written traces and the expected values use this length, and the sign-change runs are
// cut from it.
constexpr int32_t kSamples = 40;

// Expected sample k of a kept trace. The sine argument runs from 0.1 to 35.2 over 40 samples,
// about eleven half periods, so such a trace changes sign well over three times. The factor
// differs from cell to cell (120 at (10, 20), 131 at (11, 21)), so a trace stored in the wrong
// cell fails the comparison.
float goodSample(int32_t il, int32_t xl, int32_t k, float scale = 1.0f)
{
    return scale * float(10 * il + xl) * std::sin(0.9f * float(k) + 0.1f);
}

// Samples with exactly n sign changes: n + 1 runs of one sign.
std::vector<float> signChanges(int32_t n)
{
    std::vector<float> s(kSamples);
    // Integer division numbers the runs and odd runs are negative. For n = 3 the run is k / 10:
    // samples 0-9 are 5, 10-19 are -5, 20-29 are 5 and 30-39 are -5, which makes three changes.
    for (int32_t k = 0; k < kSamples; ++k) s[size_t(k)] = (k * (n + 1) / kSamples) % 2 ? -5.0f : 5.0f;
    return s;
}

// Inlines 10 .. 13, crosslines 20 .. 22 without (13, 22), where only traces
// that are refused lie: 0, 1, 2 and 3 sign changes, a trace at CdpX = 100,
// then 100 constant traces. (11, 21) comes twice; the later, doubled, wins.
std::vector<StackTrace> survey()
{
    std::vector<StackTrace> t;
    const auto good = [&](int32_t il, int32_t xl, float scale) {
        // The position follows from the cell, so (13, 22) belongs at (1325, 5550).
        StackTrace s{il, xl, 1000 + 25 * il, 5000 + 25 * xl, 0, 0, {}};
        for (int32_t k = 0; k < kSamples; ++k) s.samples.push_back(goodSample(il, xl, k, scale));
        t.push_back(s);
    };
    for (int32_t il = 10; il <= 13; ++il)
        for (int32_t xl = 20; xl <= 22; ++xl)
            if (!(il == 13 && xl == 22)) good(il, xl, 1.0f);
    // Has to follow the loop, because the later trace of a cell replaces the earlier one. It gets
    // trace index 11, after the 0 to 10 of the loop, and the sign-change traces follow as 12 to
    // 15.
    good(11, 21, 2.0f);
    // These carry the right position for their cell, so the samples alone cause the refusal.
    for (int32_t n = 0; n <= 3; ++n) t.push_back({13, 22, 1325, 5550, 0, 0, signChanges(n)});
    // The opposite case: samples that would pass, with an X that does not.
    StackTrace atHundred{13, 22, 100, 5550, 0, 0, {}};
    for (int32_t k = 0; k < kSamples; ++k) atHundred.samples.push_back(goodSample(13, 22, k));
    t.push_back(atHundred);
    // Together with the three traces of 0, 1 and 2 changes this makes 103 candidates, enough to
    // run past the 100 lines that get printed.
    for (int n = 0; n < 100; ++n) t.push_back({13, 22, 1325, 5550, 0, 0, std::vector<float>(kSamples, 1.0f)});
    return t;
}

// Runs the whole import of survey() and hands its printed text to out when one is given. The
// result may be null, so callers assert on it before use. The file names are fixed: a second call
// with the same directory writes the same two files again.
std::shared_ptr<SimpleVolume> imported(const QTemporaryDir& dir, std::string* out = nullptr)
{
    const std::string segy = Tarnwick::Test::writeStackSegy(dir, "s.sgy", kSamples, survey());
    const std::string map = Tarnwick::Test::writeStackMap(dir, "m.segy_csv", false, false);
    testing::internal::CaptureStdout();
    auto v = SimpleVolume::create_from_segy(VelmoraAppData::root_path_of(segy), VelmoraAppData::root_path_of(map));
    const std::string printed = testing::internal::GetCapturedStdout();
    if (out) *out = printed;
    return v;
}

// Loading happens in the constructor, so the pointer is never null even when the file is missing
// or damaged. Callers recognise a failed load by an empty m_volumes and by the reports.
std::shared_ptr<SimpleVolume> loaded(const std::string& path)
{
    testing::internal::CaptureStdout();
    auto v = std::make_shared<SimpleVolume>(VelmoraAppData::root_path_of(path));
    testing::internal::GetCapturedStdout();
    return v;
}

// A file that cannot be opened gives an empty vector, which a size check or at() then shows.
std::vector<uint8_t> fileBytes(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    f.open(QIODevice::ReadOnly);
    const QByteArray b = f.readAll();
    return std::vector<uint8_t>(b.begin(), b.end());
}

// Truncates first, so that a shorter case does not keep the tail of an older file.
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    QFile f(QString::fromStdString(path));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
}

}  // namespace

TEST(SimpleVolume, ImportKeepsTracesWithEnoughSignChangesAndPositions)
{
    QTemporaryDir dir;
    std::string out;
    const auto v = imported(dir, &out);
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->m_creatingNewVolume);
    EXPECT_EQ(v->m_sampleCount, kSamples);
    EXPECT_EQ(v->m_sampleInterval, 4.0);
    EXPECT_EQ(v->m_topCoord, 0.0);

    // The traces of 0, 1 and 2 sign changes and 97 of the constant ones are
    // printed; the one of 3 changes is refused silently.
    std::vector<std::string> constantLines;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.find("num_zero_crossings") != std::string::npos) constantLines.push_back(line);
    ASSERT_EQ(constantLines.size(), 100u);
    // The space at the end of each pattern is needed: without it, "num_bad_const 1" would also
    // match 10 or 100.
    EXPECT_NE(constantLines[0].find(" num_zero_crossings 0 num_bad_const 1 "), std::string::npos) << constantLines[0];
    EXPECT_NE(constantLines[1].find(" num_zero_crossings 1 num_bad_const 2 "), std::string::npos);
    EXPECT_NE(constantLines[2].find(" num_zero_crossings 2 num_bad_const 3 "), std::string::npos);
    EXPECT_NE(constantLines[3].find(" num_zero_crossings 0 num_bad_const 4 "), std::string::npos);
    // Trace index 14 is the trace of 2 changes: eleven from the loop, the doubled one, then 0 and
    // 1 changes before it, counted from zero.
    EXPECT_NE(constantLines[2].find(" traceIndex 14"), std::string::npos);
    // The total counts the silent refusals too: 4 sign-change traces, 1 at X = 100 and 100
    // constant ones.
    EXPECT_NE(out.find("SimpleVolume::create_from_segy numzero 105"), std::string::npos);

    const auto& grid = *v->m_grid;
    // The grid still spans 4 x 3 although (13, 22) holds nothing, since other kept traces reach
    // inline 13 and crossline 22.
    EXPECT_EQ(grid.inlineCount(), 4);
    EXPECT_EQ(grid.crosslineCount(), 3);
    const auto data = std::dynamic_pointer_cast<Partial3D_Short>(v->m_volumes.at(Hdr::Data));
    ASSERT_TRUE(data);
    const auto valid = v->m_grid->array_bool(Hdr::Valid, false);
    EXPECT_FALSE(valid->get(3, 2));
    EXPECT_FALSE(data->has_trace(3, 2));
    const auto amplitude = v->m_grid->array_float(Hdr::Amplitude, 0.0f);
    for (int32_t i = 0; i < 4; ++i)
        for (int32_t j = 0; j < 3; ++j) {
            if (i == 3 && j == 2) continue;
            // Index (1, 1) is cell (11, 21), where the doubled trace must have replaced the first.
            const float scale = i == 1 && j == 1 ? 2.0f : 1.0f;
            float largest = 0.0f;
            for (int32_t k = 0; k < kSamples; ++k) largest = std::max(largest, std::fabs(goodSample(10 + i, 20 + j, k, scale)));
            EXPECT_TRUE(valid->get(i, j));
            EXPECT_FLOAT_EQ(amplitude->get(i, j), largest);
            // Samples are held in 16 bits, so the tolerance scales with the trace's own peak: a
            // peak of 120 allows about 0.0037.
            for (int32_t k = 0; k < kSamples; ++k)
                EXPECT_NEAR(data->value(i, j, k), goodSample(10 + i, 20 + j, k, scale), 2.0f * largest / 65400.0f);
        }
}

TEST(SimpleVolume, SavedFileAndGridFileReloadWithSectionsAndLayers)
{
    QTemporaryDir dir;
    const auto v = imported(dir);
    ASSERT_TRUE(v);
    const std::string path = dir.filePath("set.vol").toStdString();
    ASSERT_TRUE(v->save(VelmoraAppData::root_path_of(path)));
    // Saving ends the building phase; set_trace reports a volume whose flag is false.
    EXPECT_FALSE(v->m_creatingNewVolume);
    const auto bytes = fileBytes(path);
    ASSERT_GT(bytes.size(), 16u);
    // Magic 9853450, version 1, kind 1, then the options record (30922109).
    EXPECT_EQ(Tarnwick::Test::bytesToHex(bytes.data(), 16), "0A 5A 96 00 01 00 00 00 01 00 00 00 7D D5 D7 01");
    EXPECT_TRUE(QFile::exists(QString::fromStdString(path + "_grid_data")));

    auto back = loaded(path);
    EXPECT_FALSE(back->m_creatingNewVolume);
    EXPECT_EQ(back->m_sampleCount, kSamples);
    EXPECT_EQ(back->m_sampleInterval, 4.0);
    EXPECT_EQ(back->m_topCoord, 0.0);
    const auto before = std::dynamic_pointer_cast<Partial3D_Short>(v->m_volumes.at(Hdr::Data));
    const auto after = std::dynamic_pointer_cast<Partial3D_Short>(back->m_volumes.at(Hdr::Data));
    ASSERT_TRUE(after);
    // Compared without a tolerance: the rounding to 16 bits took place at import, and a save and
    // load must not add another.
    EXPECT_EQ(Tarnwick::Test::traceOf(*after, 2, 1), Tarnwick::Test::traceOf(*before, 2, 1));

    // Sections of the current volume.
    back->m_currentVolumeName = Hdr::Data;
    back->m_currentVolume = back->volume(Hdr::Data);
    const auto section = back->gather_inline(13);
    // A section has one trace per crossline of the grid, also where the volume has none. Crossline
    // 22 of inline 13 therefore comes as a zero trace with TraceValid 0, and trace numbers stay
    // equal to crossline indices.
    ASSERT_EQ(section->traceCount(), 3);
    const int32_t hValid = section->headerIndex(Hdr::Trace, Hdr::TraceValid);
    const int32_t hCrossline = section->headerIndex(Hdr::Trace, Hdr::Crossline);
    EXPECT_EQ(section->getTrace(1, false)->getHeaderInt(hCrossline), 21);
    EXPECT_EQ(section->getTrace(1, false)->getHeaderInt(hValid), 1);
    EXPECT_EQ(section->getTrace(2, false)->getHeaderInt(hValid), 0);
    EXPECT_EQ(section->getTrace(2, false)->getSamples()->max(), 0.0f);
    EXPECT_EQ(section->traceByKey(13, 21), section->getTrace(1, false));
    EXPECT_EQ(section->getTrace(1, false)->getSamples()->m_data[5], after->value(3, 1, 5));
    // A line outside the grid gives a gather without traces, not a null pointer.
    EXPECT_EQ(back->gather_inline(14)->traceCount(), 0);
    const auto cross = back->gather_crossline(22);
    ASSERT_EQ(cross->traceCount(), 4);
    EXPECT_EQ(cross->getTrace(3, false)->getHeaderInt(cross->headerIndex(Hdr::Trace, Hdr::TraceValid)), 0);
    EXPECT_EQ(back->gather_crossline(19)->traceCount(), 0);

    // Layers written through the grid file only are those of the next load.
    back->m_grid->array_float("Pick_1_Value", -999999.0f)->set(0, 2, 123.0f);
    // Writes the layers without the volume file, so the value can reach the next load only through
    // the grid file.
    ASSERT_TRUE(back->grid_save(VelmoraAppData::root_path_of(path)));
    const auto third = loaded(path);
    ASSERT_TRUE(third->m_grid->m_mapArrayFloat2D.count("Pick_1_Value"));
    EXPECT_EQ(third->m_grid->m_mapArrayFloat2D.at("Pick_1_Value")->get(0, 2), 123.0f);

    // Layer to header: the layer's value per trace of a section, -9999 outside.
    third->m_currentVolume = third->volume(Hdr::Data);
    const auto g = third->gather_inline(10);
    third->layer_to_header(g, "Pick_1_Value");
    const int32_t hPick = g->headerIndex(Hdr::Trace, "Pick_1_Value");
    EXPECT_EQ(g->getTrace(2, false)->getHeader(hPick), 123.0);
    // A cell inside the grid passes on the layer's own fill value.
    EXPECT_EQ(g->getTrace(0, false)->getHeader(hPick), -999999.0);
    // A gather whose trace was given no inline or crossline must be left unchanged, without an
    // added header.
    auto bare = std::make_shared<Gather>();
    bare->newTrace();
    third->layer_to_header(bare, "Pick_1_Value");
    EXPECT_FALSE(bare->headerExists(Hdr::Trace, "Pick_1_Value"));
}

TEST(SimpleVolume, FloatVolumesAreSavedAsKindTwo)
{
    QTemporaryDir dir;
    const auto grid = Tarnwick::Test::latticeGrid(1, 3, 1, 2);
    for (const bool withShort : {false, true}) {
        SCOPED_TRACE(withShort);
        SimpleVolume v(grid, 10.0, 5, 2.0);
        auto f = Partial3D_Float::create(3, 2, 5);
        // Values that 16 bits could not hold together: with 1e6 in the trace a step would be about
        // 30 wide and -1e-7 would vanish. The exact comparison after loading shows that they were
        // stored as floats.
        const float samples[5] = {1000.001f, -3.25e-4f, 7.0f, 1e6f, -1e-7f};
        f->set_trace(2, 1, samples);
        v.m_volumes["F"] = f;
        grid->array_bool(Hdr::Valid, false)->set(0, 0, true);
        // Takes line numbers, unlike the zero-based indices of the float volume: (1, 1) lands in
        // cell (0, 0). The new volume "S" holds 16-bit samples.
        if (withShort) v.set_trace(1, 1, f->trace_array(2, 1), "S");
        const std::string path = dir.filePath(withShort ? "mixed.vol" : "float.vol").toStdString();
        ASSERT_TRUE(v.save(VelmoraAppData::root_path_of(path)));
        // Byte 8 is the low byte of the kind, after the magic and the version. One float volume is
        // enough to make the whole file kind 2.
        EXPECT_EQ(fileBytes(path).at(8), 2);
        const auto back = loaded(path);
        const auto g = std::dynamic_pointer_cast<Partial3D_Float>(back->m_volumes.at("F"));
        ASSERT_TRUE(g);
        EXPECT_EQ(Tarnwick::Test::traceOf(*g, 2, 1), std::vector<float>(samples, samples + 5));
        if (withShort) {
            const auto s = std::dynamic_pointer_cast<Partial3D_Float>(back->m_volumes.at("S"));
            ASSERT_TRUE(s);
            const auto decoded = std::dynamic_pointer_cast<Partial3D_Short>(v.m_volumes.at("S"));
            // Compared with the decoded 16-bit trace, not the source samples, because "S" lost
            // precision when it was stored. In a kind 2 file it comes back as a float volume.
            EXPECT_EQ(Tarnwick::Test::traceOf(*s, 0, 0), Tarnwick::Test::traceOf(*decoded, 0, 0));
        }
        EXPECT_EQ(back->m_topCoord, 10.0);
        // Options are kept as text, here with six decimals.
        EXPECT_EQ(back->m_options->value_get("m_topCoord", ""), "10.000000");
    }
}

TEST(SimpleVolume, UnreadableFilesLoadNoVolumes)
{
    QTemporaryDir dir;
    // A sound file to patch: one 16-bit volume "Data".
    const auto grid = Tarnwick::Test::latticeGrid(1, 2, 1, 2);
    SimpleVolume v(grid, 0.0, 4, 2.0);
    auto t = std::make_shared<Array_Float_1D>(4);
    t->fill(3.0f);
    v.set_trace(1, 1, t, Hdr::Data);
    const std::string sound = dir.filePath("sound.vol").toStdString();
    ASSERT_TRUE(v.save(VelmoraAppData::root_path_of(sound)));
    // Without the grid file a load depends on the volume file alone, which is what the patches
    // change.
    QFile::remove(QString::fromStdString(sound + "_grid_data"));
    const std::vector<uint8_t> bytes = fileBytes(sound);
    // Where the volume count lies: after the three ints and the two records.
    auto probe = std::make_shared<Buffer>(bytes.data(), bytes.size());
    // Skips the magic, version and kind, 4 bytes each. The options and the grid are then read in
    // file order, since each record starts where the one before ends.
    probe->m_position = 12;
    DataStore options(probe, false);
    Grid3D g;
    g.load(probe);
    const size_t countAt = probe->position();
    // Guards the patches below: if the layout moved, the huge count would overwrite something
    // else.
    ASSERT_EQ(probe->getInt32At(countAt), 1);

    struct Case {
        const char* name;
        size_t at;
        std::vector<uint8_t> patch;
        size_t keep;  // bytes kept (0: all)
        const char* report;
    };
    // Each patch replaces bytes in place. The huge count is 0x7FFFFFFF, and the cut leaves the 4
    // bytes of the count plus 36 bytes of the first volume record.
    const Case cases[] = {
        {"bad magic", 0, {0x0B}, 0, "bad magic"},
        {"bad version", 4, {0x02}, 0, "bad version"},
        {"kind 3", 8, {0x03}, 0, "bad kind 3"},
        {"huge count", countAt, {0xFF, 0xFF, 0xFF, 0x7F}, 0, "bad count"},
        {"cut volume", 0, {}, countAt + 40, "bad volume record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> b = bytes;
        std::copy(c.patch.begin(), c.patch.end(), b.begin() + long(c.at));
        if (c.keep) b.resize(c.keep);
        const std::string path = dir.filePath(QString("case_%1.vol").arg(c.name)).toStdString();
        writeBytes(path, b);
        // Must exist before the load, as the reports are raised inside the constructor.
        Tarnwick::Test::Reports reports;
        const auto back = loaded(path);
        EXPECT_TRUE(back->m_volumes.empty());
        EXPECT_TRUE(reports.any(c.report)) << (reports.lines().empty() ? "" : reports.lines().front());
    }

    // Without options: 10 samples from 3000 ms at 3000 ms; a missing file
    // is an empty set without a report.
    auto empty = std::make_shared<Buffer>(100);
    empty->putInt32(SimpleVolume::kMagic);
    empty->putInt32(1);
    empty->putInt32(1);
    DataStore().serialize(empty);
    grid->save(empty);
    empty->putInt32(0);
    const std::string bare = dir.filePath("bare.vol").toStdString();
    VELMORA_SETUP(VelmoraFileSystem::instance().buffer_save_file(VelmoraAppData::root_path_of(bare), empty, true));
    Tarnwick::Test::Reports reports;
    for (const std::string& p : {bare, dir.filePath("missing.vol").toStdString()}) {
        const auto back = loaded(p);
        EXPECT_EQ(back->m_sampleCount, 10);
        EXPECT_EQ(back->m_topCoord, 3000.0);
        EXPECT_EQ(back->m_sampleInterval, 3000.0);
        EXPECT_TRUE(back->m_volumes.empty());
    }
    EXPECT_TRUE(reports.messages().empty());

    // A grid file that is no grid record leaves the volume file's grid.
    writeBytes(sound + "_grid_data", {1, 2, 3, 4, 5, 6, 7, 8});
    const auto kept = loaded(sound);
    EXPECT_TRUE(reports.any("bad grid file"));
    EXPECT_TRUE(kept->m_grid->m_valid);
    EXPECT_EQ(kept->m_grid->inlineCount(), 2);
    EXPECT_EQ(kept->m_volumes.size(), 1u);
}

TEST(SimpleVolume, NamedVolumesAndStoredTraces)
{
    const auto grid = Tarnwick::Test::latticeGrid(1, 3, 1, 3);
    SimpleVolume v(grid, 0.0, 6, 4.0);
    const auto full = std::make_shared<Array_Float_1D>(8);
    // Holds 1 to 8 for a volume of 6 samples, so sample 5 reads 6 and the last two are dropped.
    for (int k = 0; k < 8; ++k) full->m_data[k] = float(k + 1);
    const auto shortArray = std::make_shared<Array_Float_1D>(3);

    struct Case {
        const char* name;
        int32_t inl, xl;
        std::shared_ptr<Array_Float_1D> samples;
        const char* report;
        bool stored;
    };
    const Case cases[] = {
        {"null array", 2, 2, nullptr, "Bad array", false},
        {"short array", 2, 2, shortArray, "Bad len", false},
        {"longer array", 2, 2, full, "Bad len", true},
        {"inline outside", 4, 2, full, "Bad inline", false},
        {"crossline outside", 2, 0, full, "Bad xline", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no valid cell and no volumes. Otherwise volume("D") would put zero
        // traces at the valid cells and the count would no longer show whether set_trace stored
        // anything.
        grid->array_bool(Hdr::Valid, false)->fill(false);
        v.m_volumes.clear();
        Tarnwick::Test::Reports reports;
        v.set_trace(c.inl, c.xl, c.samples, "D");
        EXPECT_TRUE(reports.any(c.report));
        const auto d = v.volume("D");
        EXPECT_EQ(d->trace_count(), c.stored ? 1 : 0);
        if (c.stored) {
            EXPECT_EQ(d->value(1, 1, 5), 6.0f);
        }
    }
    // A set that was saved or loaded still stores, after its report.
    v.m_creatingNewVolume = false;
    Tarnwick::Test::Reports reports;
    v.set_trace(1, 1, full, "D");
    EXPECT_TRUE(reports.any("m_creatingNewVolume false"));
    EXPECT_TRUE(v.volume("D")->has_trace(0, 0));

    // A new name: zero traces exactly at the Valid cells, the same object again.
    const auto fresh = v.volume("New");
    EXPECT_EQ(fresh, v.volume("New"));
    // The one valid cell is (0, 0), marked by the set_trace above after the last case had cleared
    // them.
    EXPECT_EQ(fresh->trace_count(), 1);
    EXPECT_TRUE(fresh->has_trace(0, 0));
    EXPECT_EQ(fresh->value(0, 0, 3), 0.0f);
}

TEST(SimpleVolume, LayerNames)
{
    EXPECT_EQ(SimpleVolume::pick_name_value(3), "Pick_3_Value");
    EXPECT_EQ(SimpleVolume::pick_name_amplitude(10), "Pick_10_Amplitude");
    EXPECT_EQ(SimpleVolume::velocity_name_xcorr_final(2), "Velocity_2_Xcorr_FINAL");
    EXPECT_EQ(SimpleVolume::horizon_names(1, 3), (std::vector<std::string>{"Horizon_1", "Horizon_2", "Horizon_3"}));
    SimpleVolume v(Tarnwick::Test::latticeGrid(1, 2, 1, 2), 0.0, 4, 4.0);
    // The constructor fills this map from attribute name to mask name; it makes no layers in the
    // grid.
    EXPECT_EQ(v.m_validLayers.size(), 50u);
    EXPECT_EQ(v.m_validLayers.at("Velocity_7_Eta"), "Velocity_7_Valid");
    EXPECT_EQ(v.m_validLayers.at("Pick_10_Amplitude"), "Pick_10_Valid");
    EXPECT_EQ(v.m_validLayers.count("Velocity_1_RMS_FINAL"), 0u);
}

TEST(SimpleVolume, AnAttributeHasAMaskWhenItsNamedLayerExists)
{
    auto v = std::make_shared<SimpleVolume>(Tarnwick::Test::latticeGrid(1, 2, 1, 2), 0.0, 10, 4.0);
    const std::string value = SimpleVolume::pick_name_value(4);
    // Two things are needed: an entry in m_validLayers and the mask layer itself in the grid.
    // Creating the layer turns the answer to true without touching the map.
    EXPECT_FALSE(v->hasMask(value)) << "the mask layer is not made yet";
    v->m_grid->array_bool(SimpleVolume::pick_name_valid(4), false);
    EXPECT_TRUE(v->hasMask(value));
    EXPECT_FALSE(v->hasMask("Data")) << "no mask is recorded for the attribute";
}
