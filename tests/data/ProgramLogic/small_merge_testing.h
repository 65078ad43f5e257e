#pragma once

// A small geometry merge opened as the windows open one: shots 1000.. and
// stations 2000.. 10 apart from easting 1000 on the northing 5000
// (`pointTable`), in a data root of its own.

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/table.h"
#include "tests/data/ProgramLogic/dataset_binary_testing.h"

#include <QTemporaryDir>

#include <memory>
#include <string>

namespace Tarnwick::Test {

class SmallMerge {
public:
    explicit SmallMerge(int32_t shots = 3, int32_t stations = 3)
        : m_root(m_dir.path().toStdString()), m_folder(m_root + "/Merges/M")
    {
        Program_Merge("M", VelmoraAppData::data_root(m_root), pointTable("Shot", 1000, shots), pointTable("Station", 2000, stations));
        reopen();
    }
    // A new merge object over the same folder, reading what the disk holds.
    std::shared_ptr<Program_Merge> reopen()
    {
        m_merge.reset();
        m_merge = std::make_shared<Program_Merge>("M", VelmoraAppData::data_root(m_root), false, -9999);
        return m_merge;
    }
    Program_Merge& operator*() { return *m_merge; }
    Program_Merge* operator->() { return m_merge.get(); }

    QTemporaryDir m_dir;
    std::string m_root;
    std::string m_folder;
    std::shared_ptr<Program_Merge> m_merge;
};

// The cell of the row of record `id`, read as double; -1e99 without one.
inline double cellOf(const Table& t, int64_t id, const std::string& column)
{
    t.prepMapIDForLookup();
    const auto it = t.m_mapID.find(id);
    const int32_t c = t.column_index(column, -1);
    if (it == t.m_mapID.end() || c < 0) return -1e99;
    return t.getDouble(static_cast<uint64_t>(it->second), c);
}

}  // namespace Tarnwick::Test
