// Writes the seed inputs of every fuzz target with the project's own writers:
// fuzz_seeds <folder> makes <folder>/<target>/<name> for each target, each
// input in the layout its target reads (selector byte first where the target
// has one; see fuzz/README.md). Made afresh by scripts/fuzz, so the seeds
// follow the writers as they change.
#include "fuzz/fuzzsupport.h"
#include "fuzz/modelfolders.h"

#include "fuzz/fuzzfolders.h"

#include "data/AANS/aans_model.h"
#include "data/DelayTime/branch.h"
#include "data/DelayTime/delaytime_velocitylimits.h"
#include "data/Gather/gather.h"
#include "data/Gather/stream.h"
#include "data/ProgramLogic/ipc_sender.h"
#include "data/Refraction/moveouttrend_azimuth.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Refraction/verticalprofile_collection.h"
#include "data/Seismic/cardovane_arrays.h"
#include "data/Seismic/partial3d.h"
#include "data/Seismic/partial3d_short.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segy_iterator.h"
#include "data/Seismic/segydictionary.h"
#include "data/Seismic/segyexporter.h"
#include "data/Seismic/simplevolume.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/geometryextraction.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/line.h"
#include "data/Shared/polygon.h"
#include "data/Shared/profile_new.h"
#include "data/Velocity/velocitypicks.h"
#include "data/Shared/table.h"
#include "data/Uphole/upholesurvey.h"
#include "data/Gravity/gravity.h"
#include "data/Job/Import/importbinary_tc.h"
#include "data/Job/Import/picktext.h"
#include "data/Shared/cruderaycoverage.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Velocity/velocity_ic.h"
#include "tests/tools/setup_saves.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>

using namespace Tarnwick;
using namespace Tarnwick::Fuzz;

namespace {

using Bytes = std::vector<uint8_t>;
using Writer = std::function<void(const std::shared_ptr<Buffer>&)>;

// Set from the command line in main before the first writer runs; put builds its paths from it, so
// a writer called earlier would make its folders under the file system root.
std::string g_out;
// Counts calls of put, not files found on disk: two calls with the same target and name would
// count as two but share one path.
int g_count = 0;

// The other helpers here end in this overload, which makes the target's folder when it is absent
// and leaves it alone when it exists. The path is built from target and name alone, so names have
// to be unique within a target, and a name must hold no slash, because just the target's folder is
// made.
void put(const std::string& target, const std::string& name, const Bytes& bytes)
{
    const std::string folder = g_out + "/" + target;
    QDir().mkpath(QString::fromStdString(folder));
    writeFile(folder + "/" + name, bytes.data(), bytes.size());
    ++g_count;
}

// An input of a target with a selector byte: the byte, then the record.
void put(const std::string& target, const std::string& name, uint8_t selector, const Writer& write)
{
    // The braces matter: they make a vector of one byte holding the selector. With round brackets
    // the same line would make as many zero bytes as the selector's value, for example five zeros
    // for selector 5.
    Bytes bytes{selector};
    const Bytes record = written(write);
    bytes.insert(bytes.end(), record.begin(), record.end());
    put(target, name, bytes);
}

// Gives an empty vector when the file cannot be opened, the same result as for an empty file. A
// caller that puts a selector in front then still writes an input, one byte long.
Bytes fileBytes(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray a = f.readAll();
    return Bytes(a.begin(), a.end());
}

// Gives the array's descriptive fields values other than their defaults, with two texts of
// different length, so that a stored array carries more than its numbers.
void describe(Array_Base& a, const char* name)
{
    a.name = name;
    a.label = "label";
    a.attribute = 3;
    a.texts = {"first text", "second"};
}

// Fills in the descriptive fields, not the elements; callers set those afterwards where they want
// particular values. The lengths reach the constructor with the types they are passed with, which
// is why callers of the 1D arrays write uint64_t(12) and not a plain 12.
template <typename A, typename... Lengths>
std::shared_ptr<A> filled(const char* name, Lengths... lengths)
{
    auto a = std::make_shared<A>(lengths...);
    describe(*a, name);
    return a;
}

// ---- arrays ------------------------------------------------------------------------

void arrays()
{
    // Takes the array as const auto& so that one lambda serves the different array classes. The
    // inner writer captures by reference, which holds because put runs it before it returns.
    const auto one = [](uint8_t selector, const char* name, const auto& array) {
        put("arrays", name, selector, [&](const std::shared_ptr<Buffer>& b) { array->serialize(b); });
    };
    auto b1 = filled<Array_Bool_1D>("b1", uint64_t(12));
    // Sets elements 0, 3, 6 and 9 of the twelve.
    for (int i = 0; i < 12; i += 3) b1->set(i, true);
    one(0, "bool1d", b1);
    auto i1 = filled<Array_I32_1D>("i1", uint64_t(11));
    // Runs from -7 at i = 0 to 93 at i = 10, so both signs occur.
    for (int i = 0; i < 11; ++i) i1->m_data[i] = i * i - 7;
    one(1, "i32_1d", i1);
    auto l1 = filled<Array_I64_1D>("l1", uint64_t(10));
    // From i = 1 on the values need more than 32 bits: i = 1 gives 1099511627773, while i = 0
    // gives -3. The cast comes before the shift because shifting a 32-bit 1 by 40 is undefined.
    for (int i = 0; i < 10; ++i) l1->m_data[i] = (int64_t(1) << 40) * i - 3;
    one(2, "i64_1d", l1);
    auto f1 = filled<Array_Float_1D>("f1", uint64_t(16));
    for (int i = 0; i < 16; ++i) f1->m_data[i] = std::sin(0.3f * i);
    one(3, "float1d", f1);
    auto d1 = filled<Array_Double_1D>("d1", uint64_t(10));
    for (int i = 0; i < 10; ++i) d1->m_data[i] = 1.0 / (i + 1);
    one(4, "double1d", d1);
    auto b2 = filled<Array_Bool_2D>("b2", 3, 4);
    b2->set(1, 2, true);
    one(5, "bool2d", b2);
    auto i2 = filled<Array_I32_2D>("i2", 2, 5);
    i2->set(1, 4, -12);
    one(6, "i32_2d", i2);
    auto f2 = filled<Array_Float_2D>("f2", 4, 3);
    f2->set(3, 2, 2.5f);
    one(7, "float2d", f2);
    auto d2 = filled<Array_Double_2D>("d2", 3, 3);
    // Far outside the range of a float, so the value can be held only as a double.
    d2->set(0, 1, -1e300);
    one(8, "double2d", d2);
    auto f3 = filled<Array_Float_3D>("f3", 2, 3, 4);
    f3->set(1, 2, 3, 7.0f);
    one(9, "float3d", f3);
    // A second input for selector 9, with the smallest shape that still has a cell. It differs
    // from the one above in its name, so the two do not share a file.
    one(9, "float3d_one_cell", filled<Array_Float_3D>("", 1, 1, 1));
}

// ---- buffer records ----------------------------------------------------------------------

void bufferRecords()
{
    put("buffer", "string", 0, [](const std::shared_ptr<Buffer>& b) { b->putStdString("Velmora record text"); });
    // Selector 0x10 is the string selector 0 with the bit 0x10 added, and 0x14 below is the
    // integer map's 4 with the same bit. In both, the writer sets m_swap before it puts its
    // record, so that the flag already holds for the first value written.
    put("buffer", "string_swapped", 0x10, [](const std::shared_ptr<Buffer>& b) {
        b->m_swap = true;
        b->putStdString("big-endian");
    });
    // The inner buffer is filled completely before it is put into the outer one, so the stored
    // record is a buffer with a number and a string inside a buffer.
    put("buffer", "nested", 1, [](const std::shared_ptr<Buffer>& b) {
        auto inner = std::make_shared<Buffer>(uint64_t(16));
        inner->putInt32(12345);
        inner->putStdString("inner");
        b->putBuffer(inner);
    });
    // The coordinates mix a negative, a large, a very small and a zero value, so the doubles
    // differ widely in exponent.
    put("buffer", "points", 2,
        [](const std::shared_ptr<Buffer>& b) { b->putPointVector({{1.5, -2.0}, {1e6, 3e-7}, {0, 0}}); });
    put("buffer", "pairs", 3, [](const std::shared_ptr<Buffer>& b) { b->putIntPairVector({{1, 2}, {-3, 40000}}); });
    put("buffer", "intmap", 4,
        [](const std::shared_ptr<Buffer>& b) { Buffer::putIntMap({{1, 10}, {-5, 7}, {1000, -1}}, b); });
    put("buffer", "int64map", 5,
        [](const std::shared_ptr<Buffer>& b) { Buffer::putInt64Map({{int64_t(1) << 40, 3}, {-2, 9}}, b); });
    put("buffer", "intmap_swapped", 0x14, [](const std::shared_ptr<Buffer>& b) {
        b->m_swap = true;
        Buffer::putIntMap({{2, 20}}, b);
    });
    put("buffer", "boolmap", 6, [](const std::shared_ptr<Buffer>& b) {
        Buffer::putMapArrayBool2D(
            {{"Coverage", filled<Array_Bool_2D>("c", 2, 2)}, {"Mask", filled<Array_Bool_2D>("m", 1, 3)}}, b);
    });
    put("buffer", "floatmap", 7, [](const std::shared_ptr<Buffer>& b) {
        Buffer::putMapArrayFloat2D({{"Fold", filled<Array_Float_2D>("f", 3, 2)}}, b);
    });
    put("buffer", "i32map", 8, [](const std::shared_ptr<Buffer>& b) {
        Buffer::putMapArrayI32_2D({{"Counts", filled<Array_I32_2D>("n", 2, 3)}}, b);
    });
    put("buffer", "ebcdic_ibm", 9, [](const std::shared_ptr<Buffer>& b) {
        b->putBytes("C 1 CLIENT VELMORA", 18);
        // The text is 18 characters long and is turned into EBCDIC in place, so the position goes
        // back to its start first. It is then set to 20, where the numbers begin, which makes five
        // numbers of four bytes end at 40.
        b->m_position = 0;
        b->asciiToEbcdic();
        b->m_position = 20;
        for (float x : {1.0f, -118.625f, 1e-20f, 3e37f, 0.0f}) {
            // floatToIbm writes through a raw pointer and does not move the position, so room is
            // made beforehand and the position is advanced by hand. The pointer is taken after
            // ensureSize because growing a buffer can move its storage.
            b->ensureSize(b->m_position + 4);
            Buffer::floatToIbm(x, b->data() + b->m_position);
            b->m_position += 4;
        }
    });
    // A run: selector bytes between the records.
    put("buffer", "run", 10, [](const std::shared_ptr<Buffer>& b) {
        // The length is passed along because a zero byte would otherwise look like the end of the
        // text. The bytes 0, 4 and 2 in this run are the selectors of the string, integer map and
        // point records above, so a record must follow its own selector here: 4 comes before the
        // map, 2 before the points.
        b->putBytes("\x00", 1);
        b->putStdString("first");
        b->putBytes("\x04", 1);
        Buffer::putIntMap({{3, 4}}, b);
        b->putBytes("\x02", 1);
        b->putPointVector({{1, 2}});
    });
}

// ---- keyed records --------------------------------------------------------------------------

std::shared_ptr<Table> shotTable()
{
    // The order of the column_add calls fixes the column numbers 0 to 4 that the put calls below
    // and the list in tables() use. A column inserted in the middle would shift both.
    auto t = std::make_shared<Table>("Shot", 3);
    t->column_add("ShotID", ColumnType::Int64);
    t->column_add("Easting", ColumnType::Double);
    t->column_add("Northing", ColumnType::Float);
    t->column_add("LineNumber", ColumnType::Int32);
    t->column_add("Comment", ColumnType::Text);
    for (int r = 0; r < 3; ++r) {
        t->putInt64(r, 0, 100 + r);
        // Easting grows by 25 a row, from 500000.5 to 500050.5 in row 2; the half shows whether
        // the fraction is kept.
        t->putDouble(r, 1, 500000.5 + 25 * r);
        t->putFloat(r, 2, 7000.25f - r);
        t->putInt32(r, 3, 12);
        t->putString(r, 4, r ? "live" : "first shot");
    }
    return t;
}

// One location with two picks. It is used in the keyed record and in records(), which takes
// m_list[0] and so needs the list to hold at least one location.
std::shared_ptr<MoveoutTrendData> trend()
{
    auto t = std::make_shared<MoveoutTrendData>();
    auto location = std::make_shared<MoveoutTrendData_Location>();
    location->m_x = 1000;
    location->m_y = 2000;
    location->pick_add(100, 40, 5);
    location->pick_add(400, 120, 5);
    t->m_list.push_back(location);
    return t;
}

// Builds one record that holds many kinds of value a DataStore can store: text, numbers, a flag,
// lists, arrays, geometry, a table and a trend. The trees nest two deep, since "Options" holds
// "Inner", so a reader has to recurse more than once.
std::shared_ptr<DataStore> keyedRecord()
{
    auto ds = std::make_shared<DataStore>();
    ds->value_set("ClassName", "Job_Test_NoOp");
    ds->value_set_int("Threads", 4);
    ds->value_set_double("Radius", 300.5);
    ds->value_set_bool("Verbose", true);
    ds->value_set("Password", "secret");
    ds->stringList_set("Datasets", {"Shots_A", "Shots_B"});
    auto child = std::make_shared<DataStore>();
    child->value_set("Merge_Name", "North");
    // The same word as a key of the parent, but in lower case and one level down, so the record
    // holds both spellings at different depths.
    child->value_set("password", "also secret");
    auto grandchild = std::make_shared<DataStore>();
    // The value is 2 to the power 40, too large for the plain integer setter used for "Threads",
    // hence the 64-bit one.
    grandchild->value_set_int64("Counter", int64_t(1) << 40);
    child->tree_set("Inner", grandchild);
    ds->tree_set("Options", child);
    auto b2 = filled<Array_Bool_2D>("mask", 2, 3);
    ds->arrayBool2D_set("Mask", b2);
    ds->arrayDouble1D_set("Weights", filled<Array_Double_1D>("w", uint64_t(10)));
    ds->arrayDouble2D_set("Area", filled<Array_Double_2D>("a", 2, 2));
    ds->arrayI32_1D_set("Indices", filled<Array_I32_1D>("i", uint64_t(10)));
    auto bounds = std::make_shared<Bounds>();
    bounds->update(-3);
    bounds->update(8);
    ds->bounds_set("Range", bounds);
    ds->line_set("Guide", std::make_shared<Line>(0, 0, 100, 50));
    auto polygon = std::make_shared<Polygon>();
    polygon->addPoint(0, 0);
    polygon->addPoint(10, 0);
    polygon->addPoint(5, 8);
    ds->polygon_set("Area_Polygon", polygon);
    ds->table_set("Shots", shotTable());
    ds->moveoutTrend_set("Trend", trend());
    ds->doubles_set("Offsets", {1.0, 2.5, -7.0});
    return ds;
}

void keyedRecords()
{
    put("datastore", "record", written([](const std::shared_ptr<Buffer>& b) { keyedRecord()->serialize(b); }));
    put("datastore", "empty", written([](const std::shared_ptr<Buffer>& b) { DataStore().serialize(b); }));
}

// ---- tables --------------------------------------------------------------------------------

void tables()
{
    auto table = shotTable();
    put("tables", "table", 0, [&](const std::shared_ptr<Buffer>& b) { table->serialize(b); });
    put("tables", "empty_table", 0, [](const std::shared_ptr<Buffer>& b) { Table("Station", 0).serialize(b); });
    // The columns alone, in the order of the selector: Double, Float, Int32,
    // Int64, Text.
    const std::pair<uint8_t, int32_t> columns[] = {{1, 1}, {2, 2}, {3, 3}, {4, 0}, {5, 4}};
    // The first number of a pair is the selector, the second the column's place in shotTable(),
    // and the two orders differ: {4, 0} sends the Int64 column ShotID, which is column 0, to
    // selector 4.
    for (const auto& column : columns) {
        const auto stored = table->column_at(column.second);
        put("tables", "column_" + std::to_string(column.first), column.first,
            [&](const std::shared_ptr<Buffer>& b) { stored->serialize(b); });
    }
}

// ---- gathers -------------------------------------------------------------------------------

std::shared_ptr<Gather> smallGather(int32_t traces, int32_t samples)
{
    // Makes a gather whose contents follow from its two sizes alone, so the gather, SEG-Y and
    // stream inputs come out with the same values when the sizes are the same. A trace count of
    // zero gives a gather with headers defined but no traces.
    auto options = std::make_shared<DataStore>();
    options->value_set("Sort", "Shot");
    auto g = Gather::create(options, nullptr, 0.0f, 2.0f, samples);
    // headerIndexAdd returns the index that setHeader needs, so the three headers are defined
    // before the first trace is made and the indices are reused for the traces that follow.
    const int32_t shot = g->headerIndexAdd("Shot", "ShotID", 3);
    const int32_t easting = g->headerIndexAdd("Shot", "Easting", 6);
    const int32_t offset = g->headerIndexAdd("Trace", "Offset", 6);
    std::vector<float> values(static_cast<size_t>(samples));
    for (int32_t t = 0; t < traces; ++t) {
        auto trace = g->newTrace();
        // Trace t swings t + 1 times as fast as trace 0, so traces can be told apart, and sample 0
        // is zero in each of them. The vector is used again for the next trace.
        for (int32_t k = 0; k < samples; ++k) values[size_t(k)] = std::sin(0.2f * float(k * (t + 1)));
        trace->setSamples(samples, values.data(), true);
        // Integer division puts two neighbouring traces in one shot: traces 0 and 1 get 100,
        // traces 2 and 3 get 101. The gather of three traces thus ends with a shot of a single
        // trace.
        trace->setHeader(shot, 100 + t / 2);
        trace->setHeader(easting, 500000.5 + 10 * t);
        // Starts at -50 and grows by 25, so offsets of both signs and, from the third trace on,
        // zero occur.
        trace->setHeader(offset, 25.0 * t - 50);
    }
    return g;
}

void gathers()
{
    auto g = smallGather(3, 20);
    put("gathers", "gather", 0, [&](const std::shared_ptr<Buffer>& b) { g->toBuffer(b); });
    // Trace 1 is the second one, so the gather above needs at least two traces.
    put("gathers", "trace", 1, [&](const std::shared_ptr<Buffer>& b) { g->getTrace(1, false)->toBuffer(b); });
    put("gathers", "dictionary", 2, [&](const std::shared_ptr<Buffer>& b) { g->m_dictionary->toBuffer(b); });
    put("gathers", "entry", 3,
        [&](const std::shared_ptr<Buffer>& b) { GatherDictionaryEntry("Trace", "Offset", 2, 6).toBuffer(b); });
}

// ---- SEG-Y files and dictionaries -------------------------------------------------------------

void segy()
{
    const std::string scratch = scratchFolder();
    auto dictionary = std::make_shared<SegyDictionary>();
    dictionary->defaultPrestack();
    const std::pair<int32_t, int32_t> shapes[] = {{4, 25}, {1, 1}};
    // Both shapes are written to the same scratch path, so the file is read back and stored inside
    // the loop, before the next shape replaces it. The names carry the shape, as in file_4x25 and
    // file_1x1.
    for (const auto& [traces, samples] : shapes) {
        const std::string path = scratch + "/seed.sgy";
        {
            // The exporter lives in a block of its own, so it is destroyed before fileBytes opens
            // the file. Reading while it still exists could miss whatever it writes or flushes at
            // its end.
            SegyExporter exporter(dictionary, VelmoraAppData::root_path_of(path), samples, 2.0f, {"written for the fuzz seeds"});
            exporter.appendEnsemble(smallGather(traces, samples), false);
        }
        put("segy", "file_" + std::to_string(traces) + "x" + std::to_string(samples), fileBytes(path));
    }

    // The dictionary is saved to disk and read back because its stored form is a file and not a
    // buffer record; the same is done for the stack dictionary below.
    VELMORA_SETUP(dictionary->writeFile(VelmoraAppData::root_path_of(scratch + "/prestack.segy_csv")));
    put("segydict", "prestack", fileBytes(scratch + "/prestack.segy_csv"));
    SegyDictionary stack;
    stack.defaultStack();
    VELMORA_SETUP(stack.writeFile(VelmoraAppData::root_path_of(scratch + "/stack.segy_csv")));
    put("segydict", "stack", fileBytes(scratch + "/stack.segy_csv"));
}

// ---- model grids and sparse volumes -------------------------------------------------------------

void grids()
{
    ModelGrid grid;
    grid.setup(500000.0, 7000000.0, 25.0, 0.3, 4, 3);
    // The grid gets a flag array with one cell set and a float array filled with one value, so the
    // whole record has arrays of two types behind the header. The second input below holds the
    // header alone.
    grid.array_bool("RayPath_Coverage", false)->set(1, 1, true);
    grid.array_float("Fold", 2.0f);
    put("modelgrid", "grid", written([&](const std::shared_ptr<Buffer>& b) { grid.serialize(b); }));
    put("modelgrid", "header", written([&](const std::shared_ptr<Buffer>& b) { grid.serialize_header(b); }));

    auto volume = Partial3D_Float::create(3, 4, 5);
    // set_trace gets a bare pointer and no length, so the array must have as many values as the
    // third dimension of the volume. Both volumes below use 5, which lets them share it.
    const float trace[5] = {1, 2, 3, 4, 5};
    // Two of the twelve columns get a trace and the others stay unset, which is the case a sparse
    // volume is made for. Column (2, 3) is the last one of a 3 by 4 volume.
    volume->set_trace(0, 1, trace);
    volume->set_trace(2, 3, trace);
    put("partial3d", "float", 0, [&](const std::shared_ptr<Buffer>& b) { volume->serialize(b); });
    Partial3D_Short compact(2, 2, 5);
    compact.set_trace(1, 0, trace);
    put("partial3d", "short", 1, [&](const std::shared_ptr<Buffer>& b) { compact.serialize(b); });

    auto g3 = grid.grid3d();
    put("grid3d", "grid", 0, [&](const std::shared_ptr<Buffer>& b) { g3->save(b); });
    put("grid3d", "header", 0, [&](const std::shared_ptr<Buffer>& b) { g3->save_header(b); });
    auto cmp = std::make_shared<Gather>();
    const int32_t il = cmp->headerIndexAdd("Trace", "Inline", 3);
    const int32_t xl = cmp->headerIndexAdd("Trace", "Crossline", 3);
    const int32_t at = cmp->headerIndexAdd("Trace", "IndexInFile", 3);
    // Six traces fall into two bins of three: i / 3 gives inline 10 for traces 0 to 2 and 11 for 3
    // to 5, with crossline 20 throughout. The file index counts on from 0 to 5.
    for (int32_t i = 0; i < 6; ++i) {
        auto t = cmp->newTrace();
        t->setHeader(il, 10 + i / 3);
        t->setHeader(xl, 20);
        t->setHeader(at, i);
    }
    CmpBinIndex index;
    index.add_cmp_gather(cmp);
    put("grid3d", "bin_index", 1, [&](const std::shared_ptr<Buffer>& b) { index.save(b); });
    // A shot parser of two shots, one with two receiver lines.
    ShotParser parser;
    parser.ShotLineID = {{7, 8}, {7}};
    parser.ShotLineLookupMap = {{{7, {0, 2}}, {8, {1}}}, {{7, {3}}}};
    put("grid3d", "shot_parser", 4, [&](const std::shared_ptr<Buffer>& b) { parser.save(b); });
    // A "_sort_data" file of a shot-ordered file with two runs.
    put("grid3d", "sort_data", 2, [](const std::shared_ptr<Buffer>& b) {
        // Written value by value, so the order and width of the calls are the format: two 32-bit
        // values, three 16-bit values, the shot and station tables, then the runs.
        b->putInt32(Segy::kSortDataMagic);
        b->putInt32(Segy::kSortDataVersion);
        b->putInt16(1);
        b->putInt16(1);
        b->putInt16(0);
        Table shots("Shot", 2);
        // column_add runs first, as an argument, and its result is the column that the value goes
        // into. The value is stored in row 1, the second of the table's two rows.
        shots.putInt32(1, shots.column_add("ShotID", 1), 1001);
        shots.serialize(b);
        Table("Station", 0).serialize(b);
        // The count 2 is followed by four 64-bit values, two for each run, so the count and the
        // list have to change together.
        b->putInt64(2);
        for (int64_t v : {0, 6, 6, 6}) b->putInt64(v);
    });
    // Four corners with two pairs of numbers each. Along one side the first number grows by 100
    // and the third by 2500, along the other the second grows by 50 and the fourth by 1250: 25
    // units a step both ways, so the corners form an undistorted rectangle.
    const std::string corners = "1000,2000,500000.0,4000000.0\n1100,2000,502500.0,4000000.0\n"
                                "1000,2050,500000.0,4001250.0\n1100,2050,502500.0,4001250.0\n";
    Bytes text{3};
    text.insert(text.end(), corners.begin(), corners.end());
    put("grid3d", "corners", text);
}

// ---- stacked volumes ----------------------------------------------------------------------------

void volumes()
{
    auto grid = std::make_shared<Grid3D>();
    for (int32_t il = 1; il <= 3; ++il)
        for (int32_t xl = 1; xl <= 2; ++xl) grid->add_cell(il, xl, 0, 0, 1000.0 + 25 * il, 5000.0 + 25 * xl, 0, 0);
    // Called once the six cells are in the grid, since it works on the cells that are there at
    // that moment.
    grid->fold_from_segy();
    SimpleVolume set(grid, 0.0, 8, 4.0);
    auto trace = std::make_shared<Array_Float_1D>(8);
    // Repeats -1, 0, 1 along the eight samples. The array's length matches the 8 samples the
    // volume was created with.
    for (int k = 0; k < 8; ++k) trace->m_data[k] = float(k % 3) - 1.0f;
    set.set_trace(2, 1, trace, Hdr::Data);
    set.m_grid->array_float(SimpleVolume::pick_name_value(1), -999999.0f)->set(1, 0, 12.0f);
    put("simplevolume", "set", 0, [&](const std::shared_ptr<Buffer>& b) {
        // position() and not a length is taken as the size, so what is copied is just what
        // serialize() has written, without any spare room at the end of the buffer.
        const auto bytes = set.serialize();
        b->putBytes(bytes->data(), bytes->position());
    });
    put("simplevolume", "row", 1, [&](const std::shared_ptr<Buffer>& b) {
        // The two numbers are the same inline and crossline that set_trace was given above,
        // followed by the trace itself as an array record.
        b->putInt32(2);
        b->putInt32(1);
        trace->serialize(b);
    });
}

// ---- AANS model arrays --------------------------------------------------------------------------------

void aans()
{
    // The model is constructed from a buffer, so a minimal one is made: the two 32-bit values fill
    // its 8 bytes. The position must go back to 0 afterwards, or the constructor would start
    // reading behind them.
    auto empty = std::make_shared<Buffer>(8);
    empty->putInt32(AANS_Model::kMagic);
    empty->putInt32(AANS_Model::kVersionSumsOnly);
    empty->m_position = 0;
    auto model = std::make_shared<AANS_Model>(empty);
    auto grid = std::make_shared<ModelGrid>();
    grid->setup(0.0, 0.0, 10.0, 0.0, 3, 2);
    // Cells (1, 1) and (2, 0) are marked as covered, and these are the cells that get a slowness
    // and a weight trace below. The grid is completed before it goes into the model.
    grid->array_bool(Hdr::RayPath_Coverage, false)->set(1, 1, true);
    grid->array_bool(Hdr::RayPath_Coverage, false)->set(2, 0, true);
    model->m_grid = grid;
    // Has to equal the length of the trace below, because set_trace gets a pointer without a
    // length. Grid and node count are both set before threeD_Get is first called.
    model->m_nodeCountZ = 4;
    const float trace[4] = {0.5f, 0.4f, 0.3f, 0.2f};
    model->threeD_Get(Hdr::Slowness)->set_trace(1, 1, trace);
    model->threeD_Get(Hdr::Weight)->set_trace(2, 0, trace);
    model->decimated_array(2, Hdr::AANS_SumW)->fill(1.5f);
    model->grid_get(Hdr::Elevation)->fill(25.0f);
    put("aans", "threed_data", 0, [&](const std::shared_ptr<Buffer>& b) { model->columns_serialize(b); });
    put("aans", "memory_form", 1, [&](const std::shared_ptr<Buffer>& b) { model->serialize(b, true); });
}

// ---- stream records ------------------------------------------------------------------------------

void streams()
{
    // Each item runs once over a small gather first, so that its options
    // record holds every option it reads.
    auto shared = std::make_shared<StreamSharedData>();
    std::vector<std::pair<std::string, std::shared_ptr<DataStore>>> all;
    for (const std::string& name : StreamItemSequence::factoryNames()) {
        // The item and this function share one options record, which is why the entries the item
        // adds while it runs are in the record when it is written. Each item has a record of its
        // own, while the StreamSharedData is common to them.
        auto options = std::make_shared<DataStore>();
        auto item = StreamItemSequence::makeItem(name, shared, options);
        // A name that gives no item is left out entirely: it gets no input of its own and no place
        // in "all_items".
        if (!item) continue;
        beginOperation();
        item->process(smallGather(2, 50));
        all.emplace_back(name, options);
        auto buffer = std::make_shared<Buffer>(uint64_t(64));
        StreamItemSequence::writeRecord(buffer, {{name, options}});
        put("stream", name, Bytes(buffer->data(), buffer->data() + buffer->length()));
    }
    auto buffer = std::make_shared<Buffer>(uint64_t(64));
    // Writes the items' records once more as one sequence, in the order of factoryNames(). The
    // options are the same objects as above, already filled by process(), so the small gathers are
    // not run again.
    StreamItemSequence::writeRecord(buffer, all);
    put("stream", "all_items", Bytes(buffer->data(), buffer->data() + buffer->length()));
}

// ---- smaller stored objects -------------------------------------------------------------------------

void records()
{
    // In the order of the selector: Bounds, Line, Polygon, MoveoutTrendData,
    // MoveoutTrendData_Location, Branch, BranchLocation, UpholeSurvey,
    // UpholeSurvey_Location, DelayTime_VelocityLimits.
    auto bounds = std::make_shared<Bounds>();
    bounds->update(1.5);
    bounds->update(-4);
    put("records", "bounds", 0, [&](const std::shared_ptr<Buffer>& b) { bounds->serialize(b); });
    put("records", "line", 1, [](const std::shared_ptr<Buffer>& b) { Line(1, 2, 300, -40).serialize(b); });
    put("records", "polygon", 2, [](const std::shared_ptr<Buffer>& b) {
        Polygon p;
        p.addPoint(0, 0);
        p.addPoint(1, 0);
        p.addPoint(1, 1);
        p.addPoint(0, 1);
        p.serialize(b);
    });
    auto t = trend();
    put("records", "trend", 3, [&](const std::shared_ptr<Buffer>& b) { t->serialize(b); });
    put("records", "trend_location", 4, [&](const std::shared_ptr<Buffer>& b) { t->m_list[0]->serialize(b); });
    Branch branch;
    auto location = std::make_shared<BranchLocation>(100.0, 200.0);
    // Flag and velocity are set at the same index, so the entry marked at 1 has a value to go with
    // it.
    location->m_flags->set(1, true);
    location->m_velocity->set(1, 1800.0f);
    branch.m_list.push_back(location);
    put("records", "branch", 5, [&](const std::shared_ptr<Buffer>& b) { branch.serialize(b); });
    put("records", "branch_location", 6, [&](const std::shared_ptr<Buffer>& b) { location->serialize(b); });
    // Starts from a null buffer, so there is no stored survey to read. The braces are needed: with
    // round brackets the line would declare a function and not create an object.
    UpholeSurvey survey(std::shared_ptr<Buffer>{});
    survey.m_name = "Upholes";
    survey.m_description->value_set("Time", "2024-01-01");
    // The two locations cover the two kinds of uphole: one with depth and time readings, added by
    // time_add, the other with depth and velocity, added by vint_add. The type given to the
    // constructor has to fit the kind of entries added.
    auto timed = std::make_shared<UpholeSurvey_Location>(500000, 7000000, 2, "U1", "UpholeType_DepthTime");
    timed->time_add(5, 12, 11);
    timed->time_add(10, 20, 19);
    auto vint = std::make_shared<UpholeSurvey_Location>(500100, 7000100, 0, "U2", "UpholeType_DepthVint");
    vint->vint_add(3, 800);
    survey.m_locations = {timed, vint};
    put("records", "uphole_survey", 7, [&](const std::shared_ptr<Buffer>& b) { survey.serialize(b); });
    put("records", "uphole_location", 8, [&](const std::shared_ptr<Buffer>& b) { timed->serialize(b); });
    DelayTime_VelocityLimits limits;
    limits.entry_get(2)->Apply = true;
    put("records", "velocity_limits", 9, [&](const std::shared_ptr<Buffer>& b) { limits.serialize(b); });
}

// ---- trends, velocity picks and profile stacks --------------------------------------------------

void trends()
{
    // In the order of the selector: MoveoutTrend_Azimuth, PickCollection,
    // the sibling's trend file, the trend CSV, a stack's data.bin, a
    // vertical profile collection.
    MoveoutTrend_Azimuth azimuth;
    {
        // The block limits the silence to the adding of the entries; output is back to normal when
        // it ends.
        QuietOutput quiet;
        auto l = azimuth.add(100, 200, 50);
        l->entry_add(500, 0.5, 120);
        l->entry_add(900, -2.0, 300);
    }
    azimuth.m_options->value_set("OffsetScalar", "750");
    put("trends", "azimuth_trend", 0, [&](const std::shared_ptr<Buffer>& b) { azimuth.serialize(b); });
    put("trends", "velocity_picks", 1, [](const std::shared_ptr<Buffer>& b) {
        // Three levels are written by hand, each opening with a magic number and the version: the
        // collection, one location and one list. The list's name comes twice, first as the
        // location's key and then in the list itself. The count 2 stands for two picks of two
        // doubles, so four values follow.
        b->putInt32(PickCollection::kMagic);
        b->putInt32(PickCollection::kVersion);
        b->putInt32(1);
        b->putInt32(PickCollection::kLocationMagic);
        b->putInt32(PickCollection::kVersion);
        b->putDouble(1000);
        b->putDouble(2000);
        b->putInt32(1);
        b->putStdString("Velocity");
        b->putInt32(PickCollection::kListMagic);
        b->putInt32(PickCollection::kVersion);
        b->putStdString("Velocity");
        b->putInt32(2);
        for (double v : {100.0, 2000.0, 300.0, 3000.0}) b->putDouble(v);
    });
    put("trends", "sibling_trend", 2, [](const std::shared_ptr<Buffer>& b) {
        // Set first, so that the whole record is written with swapped bytes. It holds the same
        // location and picks as the first part of the CSV below, but with the numbers of a pair
        // the other way round: 80 then 150 here, "150,80" there.
        b->m_swap = true;
        b->putInt32(34534511);
        b->putInt32(1000);
        b->putInt32(1);
        b->putInt32(20987654);
        b->putInt32(1000);
        b->putDouble(1000);
        b->putDouble(2000);
        b->putInt32(2);
        for (float v : {80.0f, 150.0f, 300.0f, 900.0f}) b->putFloat(v);
    });
    // The last number of a "Location" line says how many pick lines follow: 2 for the first
    // location and 1 for the second. A changed count without changed lines would make a different
    // input.
    const std::string text = "Location,1000,2000,2\n150,80\n900,300\nLocation,3000,0,1\n700,250\n";
    Bytes csv{3};
    csv.insert(csv.end(), text.begin(), text.end());
    put("trends", "trend_csv", csv);
    // The folder is made first because the stack saves into it; data.bin is then read back from
    // there and stored behind selector 4.
    const std::string folder = scratchFolder() + "/seed_stack";
    QDir().mkpath(QString::fromStdString(folder));
    Profile_Stack_New stack("S", VelmoraAppData::root_path_of(folder), std::make_shared<Line>(0, 0, 300, 0), 100, 100, 8, 4.0f);
    stack.array_get("Stack")->fill(1.5f);
    VELMORA_SETUP(stack.data_save());
    Bytes data{4};
    const Bytes file = fileBytes(folder + "/data.bin");
    data.insert(data.end(), file.begin(), file.end());
    put("trends", "stack_data", data);
    VerticalProfile_Collection profiles("Current", VelmoraAppData::root_path_of(scratchFolder() + "/seed_profiles"), 4, 500);
    // The collection is filled in memory and serialized straight to the input, so unlike the stack
    // above nothing is saved or read back. The two locations lie 500 apart.
    for (int k = 0; k < 2; ++k) {
        auto l = profiles.location_add(500.0 * k, 0, 100);
        l->array_get("Elevation")->set(2, 88.0f);
        l->array_get("Velocity")->fill(2000.0f);
    }
    put("trends", "profile_collection", 5, [&](const std::shared_ptr<Buffer>& b) { profiles.serialize(b); });
}

// ---- messages -----------------------------------------------------------------------------------------

void messages()
{
    const std::string folder = scratchFolder() + "/messages";
    QDir().mkpath(QString::fromStdString(folder));
    QtFSM_Sender sender;
    // Points the sender at a scratch folder, so that what it sends ends up as files there. It must
    // come before the first send call, since the loop below looks for messages in that folder
    // alone.
    sender.setFolderForTest(VelmoraAppData::root_path_of(folder));
    sender.m_appName = "Cardovane++";
    auto job = std::make_shared<DataStore>();
    job->value_set("ClassName", "Job_Test_NoOp");
    job->value_set("Password", "not broadcast");
    job->value_set(JobInfo::Status, JobInfo::MPITestSuccess);
    sender.send_jobStarted(job);
    sender.send_jobUpdate(job);
    sender.send_jobFinished(job);
    sender.send_mergeCreated("North", scratchFolder());
    sender.send_dxdyCreated("North");
    sender.send_offsetCreated("North");
    sender.send_line("North", 1, 2, 3, 4);
    sender.send_ping("Job_Test_NoOp");
    sender.send_pingTest(3);
    int n = 0;
    // The number in a seed's name follows the order of the folder listing and not the order of the
    // send calls, so a number does not tell which kind of message the seed holds.
    for (const QString& name : QDir(QString::fromStdString(folder)).entryList(QDir::Files)) {
        // Skipped before n is counted up, so lock files leave no gaps in the numbering.
        if (name.endsWith("_lock")) continue;
        const Bytes message = fileBytes(folder + "/" + name.toStdString());
        // Each message is stored twice with the same bytes behind a different selector: message 3
        // gives datagram_3 with 0 and file_3 with 1.
        for (uint8_t way : {0, 1}) {
            Bytes bytes{way};
            bytes.insert(bytes.end(), message.begin(), message.end());
            put("messages", std::string(way ? "file_" : "datagram_") + std::to_string(n), bytes);
        }
        ++n;
    }
}

// ---- folder trees ------------------------------------------------------------------------------------

// One seed per file of the tree: the file's selector, then its bytes.
void folderSeeds(const std::string& target, const FolderLayout& layout)
{
    for (size_t i = 0; i < layout.count(); ++i) {
        std::string name = layout.files[i].first;
        // Flattens the path into one file name, since put makes just the target's folder:
        // "a/b.bin" becomes "a_b_bin". Two paths that differ only in a slash against a dot would
        // end up under the same name.
        for (char& ch : name)
            if (ch == '/' || ch == '.') ch = '_';
        // The selector is the file's place in the layout, so the order of the layout's files is
        // part of the input format. It is a single byte, which limits a layout to 256 files before
        // selectors repeat.
        Bytes bytes{static_cast<uint8_t>(i)};
        const Bytes file = layout.seed(i);
        bytes.insert(bytes.end(), file.begin(), file.end());
        put(target, name, bytes);
    }
}

void folders()
{
    // Each layout is built in a subfolder of its own, so files with the same name in two trees do
    // not meet.
    const std::string scratch = scratchFolder() + "/folders";
    folderSeeds("merge", mergeLayout(scratch + "/merge"));
    folderSeeds("datasets", datasetLayout(scratch + "/datasets"));
    folderSeeds("sibling", siblingLayout(scratch + "/sibling"));
    folderSeeds("sorts", sortLayout(scratch + "/sorts"));
    folderSeeds("stacks", stackLayout(scratch + "/stacks"));

    // Volumes: the SEG-Y file and the header map for each volume kind, then
    // the sibling's array records (big-endian).
    const FolderLayout volumes = volumeLayout(scratch + "/volumes");
    const char* kinds[] = {"compressed_segy", "compressed_map", "sparse_segy", "sparse_map"};
    for (uint8_t selector = 0; selector < 4; ++selector) {
        Bytes bytes{selector};
        // Even selectors take the SEG-Y file and odd ones the header map, so the two volume kinds
        // share their file bytes: selectors 1 and 3 both store seed(1) and differ in the first
        // byte alone.
        const Bytes file = volumes.seed(selector % 2);
        bytes.insert(bytes.end(), file.begin(), file.end());
        put("volumes", kinds[selector], bytes);
    }
    auto a1 = std::make_shared<Array_Float_1D>(uint64_t(12));
    for (int i = 0; i < 12; ++i) a1->m_data[i] = 0.0005f * float(i + 1);
    put("volumes", "sibling_array_1d", 4, [&](const std::shared_ptr<Buffer>& b) {
        b->m_swap = true;
        writeArray_Float(b, a1);
    });
    put("volumes", "sibling_array_2d", 5, [](const std::shared_ptr<Buffer>& b) {
        b->m_swap = true;
        // Written by hand: magic number, version, the dimensions 3 and 4, then the values. The
        // loop has to write as many floats as the product of the dimensions, here 12.
        b->putInt32(CardovaneArrays::kMagic2D);
        b->putInt32(CardovaneArrays::kVersion);
        b->putInt32(3);
        b->putInt32(4);
        for (int i = 0; i < 12; ++i) b->putFloat(100.0f + float(i));
    });
    auto a3 = std::make_shared<Array_Float_3D>(2, 3, 4);
    // Sets the very last cell of the 2 by 3 by 4 array, so a wrong order of the dimensions shows
    // up.
    a3->set(1, 2, 3, 0.25f);
    put("volumes", "sibling_array_3d", 6, [&](const std::shared_ptr<Buffer>& b) {
        b->m_swap = true;
        writeArray_Float3D(b, a3);
    });
}

// ---- text and binary imports, model folders ------------------------------------------

// An input of a target with a selector byte: the byte, then the text.
void putText(const std::string& target, const std::string& name, uint8_t selector, const std::string& text)
{
    Bytes bytes{selector};
    bytes.insert(bytes.end(), text.begin(), text.end());
    put(target, name, bytes);
}

// An input of a target with a selector byte: the byte, then a file's bytes.
void putFile(const std::string& target, const std::string& name, uint8_t selector, const std::string& path)
{
    // When the file cannot be read, this is empty and the input consists of the selector alone.
    Bytes bytes{selector};
    const Bytes file = fileBytes(path);
    bytes.insert(bytes.end(), file.begin(), file.end());
    put(target, name, bytes);
}

void uphole()
{
    // In the order of the selector: FBR, F1, V1, ZANG.
    putText("uphole", "fbr", 0,
            "FBR uphole record\n-\n-\nUH-7\n-\n-\n-\n-\nE500000.5 N7000000.25\n-\nNumber of readings: 3\n"
            "Depth Time\n10 8.1\n5 4.2\n0 0\n");
    // A blank line separates the upholes. The first line of a block is the position, the lines
    // after it are the readings, so this text holds two upholes with three readings each.
    putText("uphole", "f1", 1, "100,200\n0,0\n10,5\n20,9.5\n\n300,250\n0,0\n8,4\n16,7.5\n");
    putText("uphole", "v1", 2, "100,200\n3,800\n10,1500\n\n300,250\n5,900\n");
    // Here a reading has three numbers, and a line with nothing but commas ends the first uphole.
    // The header line comes once with trailing commas and once without, so both spellings occur.
    putText("uphole", "zang", 3, "UH001,,\n1000.5,2000.25,3\n0,0,0\n5,4.1,3.9\n10,7.9,7.7\n,,\nUH002\n1200,2100,0\n"
                                 "4,3,3\n12,8,8\n");
}

void welllog()
{
    // The parts of the log agree with each other: from 100.0 to 102.0 in steps of 0.5 makes five
    // data rows, and the three curves listed match the three columns. The null value -999.25
    // occurs once in DT and once in RHOB, in different rows, so neither of these rows is empty as
    // a whole.
    const std::string las = "~Version information\n"
                            "VERS.   2.0 : CWLS log ASCII standard\n"
                            "WRAP.   NO  : One line per depth step\n"
                            "~Well information\n"
                            "STRT.M  100.0 : START DEPTH\n"
                            "STOP.M  102.0 : STOP DEPTH\n"
                            "STEP.M  0.5 : STEP\n"
                            "NULL.   -999.25 : NULL VALUE\n"
                            "WELL.   Fuzz 1 : WELL\n"
                            "API .   42-501-20130 : API NUMBER\n"
                            "UWI .   100010203040 : UNIQUE WELL ID\n"
                            "WELLX.M 1000.5 : EASTING\n"
                            "WELLY.M 2000.25 : NORTHING\n"
                            "EKB .M  12 : KELLY BUSHING\n"
                            "DATE.   2024-01-01 : LOG DATE\n"
                            "~Curve information\n"
                            "DEPT.M      : DEPTH\n"
                            "DT  .US/M   : SONIC TRANSIT TIME\n"
                            "RHOB.K/M3   : BULK DENSITY\n"
                            "~Parameter information\n"
                            "BHT .DEGC   35.5 : BOTTOM HOLE TEMPERATURE\n"
                            "~Other\n"
                            "Note text\n"
                            "~A  DEPTH     DT       RHOB\n"
                            "100.0   300.0   2.3\n"
                            "100.5   -999.25 2.4\n"
                            "101.0   310.5   2.45\n"
                            "101.5   320     -999.25\n"
                            "102.0   330     2.5\n";
    putText("welllog", "las", 0, las);
    // The first row describes the same well as the log above, with equal API number, position,
    // elevation and name; the second is a well without a log here.
    putText("welllog", "well_list", 1,
            "API,Easting,Northing,Elevation,Name\n42-501-20130,1000.5,2000.25,12,Fuzz 1\n42-501-20131,1100,2100,9,B\n");
}

void picks()
{
    // In the order of the selector: GLI, XYP with commas, XYP with blanks,
    // cards of "Velocity", "Eta" and "MaxOffset".
    putText("picks", "gli", 0,
            "GLI export\nshot 1 1000 2000 100 5 12\ntrace 10 1050 2000 100 35.5\ntrace 11 1100 2000 101 -1\n"
            "SHOT 2 1200 2000 99 5 11\nTRACE 10 1050 2000 100 40.25\n");
    // The two flags give four layouts of the same three picks.
    for (const bool blank : {false, true})
        for (const bool shotFirst : {false, true}) {
            std::string text;
            char line[256];
            for (int k = 0; k < 3; ++k) {
                PickText::xyp_line(line, sizeof line, blank, shotFirst, 1000.0 + 20 * k, 2000.0, 1500.0, 2000.0 + 40 * k,
                                   30.5 + k);
                text += line;
            }
            // Commas give 1 and blanks 2, and the layouts with the shot first lie 6 higher, at 7
            // and 8. The values 3 to 5 in between belong to the cards written below.
            const uint8_t selector = static_cast<uint8_t>((blank ? 2 : 1) + (shotFirst ? 6 : 0));
            putText("picks", std::string("xyp_") + (blank ? "blank" : "comma") + (shotFirst ? "_shot_first" : ""),
                    selector, text);
        }
    const char* lists[] = {"Velocity", "Eta", "MaxOffset"};
    for (uint8_t k = 0; k < 3; ++k) {
        VIC_PickCollection collection;
        for (int32_t l = 0; l < 2; ++l) {
            auto location = collection.location_get(100 + 20 * l, 200, 1);
            auto list = location->list_get(lists[k]);
            // The second list, "Eta", gets small values from 0 to 0.2; the other two get 1500 to
            // 2300. The five picks lie at 100 to 500.
            for (int p = 0; p < 5; ++p) list->pick_add(100.0 * (p + 1), k == 1 ? 0.05 * p : 1500.0 + 200.0 * p, 1.0);
        }
        // The three lists use the same path in turn, so putFile has to store the file before the
        // next round exports over it. The selector 3 + k gives 3, 4 and 5 in the order of the list
        // names.
        const std::string path = scratchFolder() + "/cards_seed.txt";
        VELMORA_SETUP(collection.export_functions(lists[k], path, false, nullptr));
        putFile("picks", std::string("cards_") + lists[k], static_cast<uint8_t>(3 + k), path);
    }
}

void gravity()
{
    const std::string xyz = "1000 2000 1.5\n1100 2000 2.5\n1000 2100 -0.5\n1150.5 2125.25 3.75\n";
    putText("gravity", "xyz", 0, xyz);
    // A grid file of a binning, as binnedData_Add writes it.
    std::streambuf* saved = std::cout.rdbuf(nullptr);
    GravityProject project(VelmoraAppData::instance().velmoraPath(), "SeedGravity");
    const std::string path = scratchFolder() + "/seed.xyz";
    writeFile(path, reinterpret_cast<const uint8_t*>(xyz.data()), xyz.size());
    // The binning below works on the points loaded here, so the run does not go on quietly without
    // them.
    require(project.loadSingleXYZ(VelmoraAppData::root_path_of(path), "", 1.0), "the seed points are stored");
    auto binning = project.binnedData_Add("b", 25);
    std::cout.rdbuf(saved);
    // Without a binning there is no grid file, and the input is left out. The name "seed" under
    // "Grids" is that of the loaded file seed.xyz without its ending.
    if (binning) putFile("gravity", "grid", 1, binning->m_folder.child("Grids", "seed").text());
}

void binaryImport()
{
    // In the order of the selector: shot.dat, rec.dat, pick.dat, a coverage.
    const auto geometry = [](const std::string& kind, int32_t firstID, double y) {
        // Makes three points of one kind, 100 apart in a row at the given northing, with IDs
        // counting up from firstID. The column numbers come from the object's own members, so the
        // table has to be the one that belongs to it.
        ImportBinary_TC tc(kind);
        Table& t = *tc.m_table;
        for (int32_t k = 0; k < 3; ++k) {
            const auto row = static_cast<uint64_t>(t.addRow());
            t.putInt32(row, tc.m_colID, firstID + k);
            t.putInt32(row, tc.m_colLine, 1);
            t.putInt32(row, tc.m_colPoint, firstID + k);
            t.putInt32(row, tc.m_colIndex, k);
            t.putDouble(row, tc.m_colEasting, 1000.0 + 100.0 * k);
            t.putDouble(row, tc.m_colNorthing, y);
            t.putDouble(row, tc.m_colElevation, 50.0);
            // The third point is marked as killed, so both values of the flag occur.
            t.putInt32(row, tc.m_colKilled, k == 2 ? 1 : 0);
        }
        const auto b = tc.toBuffer();
        return Bytes(b->data(), b->data() + b->position());
    };
    for (uint8_t which : {0, 1}) {
        Bytes bytes{which};
        // Shots get the IDs 1 to 3 at northing 2000 and stations 10 to 12 at 2300. The picks below
        // refer to these numbers.
        const Bytes record = which == 0 ? geometry("Shot", 1, 2000.0) : geometry("Station", 10, 2300.0);
        bytes.insert(bytes.end(), record.begin(), record.end());
        put("binaryimport", which == 0 ? "shot_dat" : "rec_dat", bytes);
    }
    put("binaryimport", "pick_dat", 2, [](const std::shared_ptr<Buffer>& b) {
        // Two shots with three stations make six picks, with IDs that occur in the geometry above.
        // The third number tells them apart: shot 2 and station 11 give 31. There is no header or
        // count, so the number of records follows from the length.
        for (int32_t shot : {1, 2})
            for (int32_t station : {10, 11, 12}) {
                b->putInt32(shot);
                b->putInt32(station);
                b->putFloat(10.0f * shot + station);
            }
    });
    CrudeRayCoverage coverage(50.0);
    // The two rays cross, at easting 1080 and northing 2060, so there is a place that is passed
    // twice.
    coverage.add_ray(1000, 2000, 1400, 2300);
    coverage.add_ray(1100, 2000, 1000, 2300);
    put("binaryimport", "coverage", 3, [&](const std::shared_ptr<Buffer>& b) { coverage.save(b); });
}

void models()
{
    QuietOutput quiet;
    // The selector is kind + kinds * k, which lets several models share one target. With three
    // kinds, the delay-time files get 0, 3, 6 and so on, the VNS files 1, 4, 7, and the statics
    // options take 2. With a single kind, as for "swi", the selector is the file's place in its
    // list.
    const auto folderFiles = [](const char* target, const char* prefix, uint8_t kind, uint8_t kinds,
                                const std::string& folder, const std::vector<std::string>& files) {
        for (size_t k = 0; k < files.size(); ++k) {
            const std::string path = folder + "/" + files[k];
            // A file the model did not write is passed over, but k still counts it, so the files
            // after it keep their selectors.
            if (!QFile::exists(QString::fromStdString(path))) continue;
            std::string name = prefix + files[k];
            for (char& c : name)
                if (c == '/' || c == '.') c = '_';
            putFile(target, name, static_cast<uint8_t>(kind + kinds * k), path);
        }
    };
    folderFiles("models", "dt_", 0, 3, delayTimeModelFolder(), delayTimeModelFiles());
    folderFiles("models", "vns_", 1, 3, vnsModelFolder(), vnsModelFiles());
    // The options are saved through the file system class and read back, so the input has the form
    // the program stores them in. The values are set as text, numbers included.
    auto options = std::make_shared<DataStore>();
    options->value_set("Datum_Final", "2500");
    options->value_set("ReplacementVelocity", "2000");
    auto child = std::make_shared<DataStore>();
    child->value_set("Column", "Statics_DT");
    options->tree_set("Shot", child);
    const std::string path = scratchFolder() + "/StaticsOptions";
    VELMORA_SETUP(VelmoraFileSystem::instance().dataStore_save(VelmoraAppData::root_path_of(path), options));
    putFile("models", "statics_options", 2, path);
    folderFiles("swi", "", 0, 1, swiModelFolder(), swiModelFiles());
}

}  // namespace

// Runs the writers one after the other; they share the output folder, the counter and the scratch
// folder. A wrong number of arguments ends the program with 2 before anything is written.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
        return 2;
    }
    // Taken before initialize, which gets the addresses of argc and argv and so is able to change
    // them.
    g_out = argv[1];
    initialize(&argc, &argv);
    arrays();
    bufferRecords();
    keyedRecords();
    tables();
    gathers();
    segy();
    grids();
    volumes();
    aans();
    streams();
    records();
    trends();
    messages();
    folders();
    uphole();
    welllog();
    picks();
    gravity();
    binaryImport();
    models();
    std::printf("fuzz_seeds: %d inputs in %s\n", g_count, g_out.c_str());
    return 0;
}
