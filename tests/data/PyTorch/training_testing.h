/*
 * Builds on disk the input that a training run reads: a dataset folder with gathers, a pick table,
 * point tables and byte lookups, and a merge whose connection file points at that folder.
 * SyntheticMerge does the work in its constructor, dataset first and merge second, and then hands
 * out root() and entry(). trainingOptions() takes such entry strings and puts them with the run's
 * other options into a DataStore. When the merge lies in its own temporary folder the files go
 * away with the object, so it has to outlive the run.
 */
#pragma once

// A small merge of synthetic shot gathers with hand picks, and the options of
// a tiny training run on it: the network jobs' tests, in the process and
// through the program, train on these.
#include "data/Gather/gather.h"
#include "data/Gather/synthetictraininggenerator.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/data/ProgramLogic/dataset_binary_testing.h"
#include "tests/tools/setup_saves.h"

#include <QTemporaryDir>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Test {

// A merge "Synth" of `shots` shots (children 10.., merge 1000..) with
// `traces` receivers each on station line 1 (children 20.., merge 2000..),
// 10 m apart; every shot gather made by SyntheticTrainingGenerator (100
// samples at 4 ms), its "Pick_User" the hand picks. `pick(shot, trace, t)`
// may change a pick before it is stored. The merge lies in `dataRoot`, or
// else in a temporary folder of its own.
class SyntheticMerge {
public:
    explicit SyntheticMerge(int shots, int traces,
                            const std::function<float(int, int, float)>& pick = nullptr,
                            const std::string& dataRoot = std::string())
        : m_root(dataRoot.empty() ? m_dir.path().toStdString() : dataRoot)
    {
        const std::string folder = root() + "/Binary";
        writeDataset(folder, shots, traces, pick);
        // The merge numbers its points from 1000 and 2000 while writeDataset numbers the same
        // points from 10 and 20, so shot 2 is 1002 here and 12 in the dataset.
        Program_Merge created("Synth", VelmoraAppData::data_root(root()), pointTable("Shot", 1000, shots), pointTable("Station", 2000, traces));
        auto c = std::make_shared<DataStore>();
        c->value_set("Path", folder);
        // The ID is repeated in the file name id_1.connection below; the two have to be changed
        // together.
        c->value_set("ConnectionID", "1");
        c->value_set("Order", "Shot");
        c->value_set("DatasetMethod", Hdr::DatasetMethod_Seismic);
        const std::string connections = root() + "/Merges/Synth/DatasetConnections";
        VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(connections)));
        VELMORA_SETUP(VelmoraFileSystem::instance().dataStore_save(
            VelmoraAppData::root_path_of(connections + "/id_1.connection"), c));
    }
    const std::string& root() const { return m_root; }
    // The "Merges" entry: root, merge, pick column, offsets 0 .. 5000.
    std::string entry() const { return root() + ", Synth, Pick_User, 0, 5000"; }

    std::vector<std::shared_ptr<Gather>> m_gathers;

private:
    // Turns each shot into one generated gather, copies its picks into table rows and appends its
    // bytes to ShotGathers.data. The tables and lookups are written after the loop, when every row
    // and byte position is known.
    void writeDataset(const std::string& folder, int shots, int traces,
                      const std::function<float(int, int, float)>& pick)
    {
        VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(folder)));
        SyntheticTrainingGenerator generator(100, 4.0f);
        DiskArray_Table t(VelmoraAppData::root_path_of(folder + "/DiskTable"));
        t.column_add("ShotID", DiskType::Int32);
        t.column_add("StationID", DiskType::Int32);
        t.column_add("Pick_User", DiskType::Float);
        auto rows = std::make_shared<Table>("Trace", shots * traces);
        const int32_t cs = rows->column_add("ShotID", ColumnType::Int32);
        const int32_t cr = rows->column_add("StationID", ColumnType::Int32);
        const int32_t cp = rows->column_add("Pick_User", ColumnType::Float);
        std::map<int64_t, int64_t> offsets, counts;
        // Byte position of the next gather in ShotGathers.data. It starts at 0, so the folder must
        // not hold such a file yet. If the first two gathers take 900 and 950 bytes, their offsets
        // are 0 and 900 and the third starts at 1850.
        int64_t at = 0;
        for (int s = 0; s < shots; ++s) {
            auto source = std::make_shared<Gather>();
            const int32_t hs = source->headerIndexAdd("Trace", "ShotID", 3);
            const int32_t hr = source->headerIndexAdd("Trace", "StationID", 3);
            const int32_t hc = source->headerIndexAdd("Trace", "Counter", 3);
            for (int i = 0; i < traces; ++i) {
                auto tr = source->getTrace(i, true);
                const float x[4] = {0, 0, 0, 0};
                tr->setSamples(4, x, true);
                tr->setHeaderInt64(hs, 10 + s);
                tr->setHeaderInt64(hr, 20 + i);
                // The same number as the table row filled below: with 4 traces per shot, trace 1
                // of shot 2 has 2 * 4 + 1 = 9 in both places.
                tr->setHeaderInt64(hc, s * traces + i);
            }
            auto g = generator.process(source);
            // Looked up on the generator's result, since the source gather was never given a
            // Pick_User header.
            const int32_t hp = g->headerIndex("Trace", "Pick_User");
            for (int i = 0; i < traces; ++i) {
                const auto r = static_cast<uint64_t>(s * traces + i);
                float p = static_cast<float>(g->getTrace(i, false)->getHeader(hp));
                // The change reaches the table row only. The Pick_User header of the gather kept
                // in m_gathers still holds the generated value, so a test can tell the two apart.
                if (pick) p = pick(s, i, p);
                rows->putInt32(r, cs, 10 + s);
                rows->putInt32(r, cr, 20 + i);
                rows->putFloat(r, cp, p);
            }
            // Kept in shot order: m_gathers[s] is the gather of ShotID 10 + s.
            m_gathers.push_back(g);
            auto b = std::make_shared<Buffer>(64);
            Gather::prestack_gather_write(g, b, "Shot");
            VELMORA_SETUP(VelmoraFileSystem::instance().buffer_append(
                VelmoraAppData::root_path_of(folder + "/ShotGathers.data"), b, b->position()));
            offsets[10 + s] = at;
            counts[10 + s] = static_cast<int64_t>(b->position());
            at += static_cast<int64_t>(b->position());
        }
        t.table_append(rows);
        t.header_save();
        t.lookup_generate();
        VELMORA_SETUP(VelmoraFileSystem::instance().table_save(VelmoraAppData::root_path_of(folder + "/shot.bin"),
                                                               pointTable("Shot", 10, shots)));
        VELMORA_SETUP(VelmoraFileSystem::instance().table_save(VelmoraAppData::root_path_of(folder + "/station.bin"),
                                                               pointTable("Station", 20, traces)));
        auto info = std::make_shared<DataStore>();
        info->value_set("Order", "Shot");
        info->value_set("HasSeismic", "1");
        VELMORA_SETUP(SeismicDatasetBuilder::information_save(VelmoraAppData::root_path_of(folder), info));
        writeLookup(folder + "/ShotGathers.lookup_offset", offsets);
        writeLookup(folder + "/ShotGathers.lookup_count", counts);
    }

    // Must stay declared before m_root: members are initialised in declaration order, and the
    // constructor reads m_dir.path() to set m_root. The directory is made even when a dataRoot is
    // given, and is removed with the object.
    QTemporaryDir m_dir;
    std::string m_root;
};

// The options of a tiny training run on the merge into data root `out`.
inline std::shared_ptr<DataStore> trainingOptions(const std::vector<std::string>& merges, const std::string& out,
                                           const std::string& name = "net")
{
    auto o = std::make_shared<DataStore>();
    o->value_set("ClassName", "TorchTraining");
    o->value_set("ModelType", "Unet");
    o->value_set_int("cmb_model", 0);
    o->value_set_int("cmb_patch", 0);
    o->value_set_int("cmb_card", -1);
    o->value_set("leName", name);
    // The output root may differ from the roots of the merges, because every merge entry carries
    // its own root as its first part.
    o->value_set(Hdr::VelmoraPath, out);
    o->value_set_int("leNumEpoch", 1);
    o->value_set_int("le_min_pick_fold", 10);
    // Equals the 100 samples per trace that writeDataset asks of the generator.
    o->value_set_int("leNumSample", 100);
    o->value_set_double("leMinTime", 0.0);
    o->value_set("Password", "secret");
    o->stringList_set("Merges", merges);
    return o;
}

}  // namespace Tarnwick::Test
