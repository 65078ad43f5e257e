#include "data/ProgramLogic/program_merge.h"

#include "data/Gather/gather.h"
#include "data/ProgramLogic/program_connection.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"
#include "tests/data/ProgramLogic/dataset_binary_testing.h"
#include "tests/tools/testsupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// A merge over the shots 1000, 1001 and stations 2000..2002 of the test
// dataset folders, with connection records written into its folders.
class MergeConnectionsTest : public ::testing::Test {
protected:
    std::string root() const { return m_root.path().toStdString(); }
    std::string mergeFolder() const { return root() + "/Merges/Line1"; }
    void SetUp() override
    {
        auto shots = Tarnwick::Test::pointTable("Shot", 1000, 2);
        auto stations = Tarnwick::Test::pointTable("Station", 2000, 3);
        Program_Merge created("Line1", root(), shots, stations);
        ASSERT_TRUE(created.valid());
    }
    // A dataset folder and its record in `folder` ("" for no "DatasetMethod").
    std::string addConnection(const std::string& folder, int id, const std::string& method,
                              bool shotGathers = true)
    {
        const std::string data = root() + "/data" + std::to_string(id);
        Tarnwick::Test::writeDatasetFolder(data, shotGathers);
        auto c = std::make_shared<DataStore>();
        c->value_set("Path", data);
        if (id != 0) c->value_set("ConnectionID", std::to_string(id));
        c->value_set("Order", "Shot");
        if (!method.empty()) c->value_set("DatasetMethod", method);
        VelmoraFileSystem& fs = VelmoraFileSystem::instance();
        fs.dir_create(mergeFolder() + "/" + folder);
        const std::string file = mergeFolder() + "/" + folder + "/id_" + std::to_string(id) + ".connection";
        fs.dataStore_save(file, c);
        return file;
    }
    std::shared_ptr<Program_Merge> open() { return std::make_shared<Program_Merge>("Line1", root(), false, -9999); }
    static std::vector<std::string> columnText(Table& t, const char* column)
    {
        std::vector<std::string> v;
        const int32_t c = t.column_index(column, -1);
        for (int64_t r = 0; r < t.row_count(); ++r) v.push_back(t.getString(static_cast<uint64_t>(r), c));
        return v;
    }

    QTemporaryDir m_root;
};

}  // namespace

TEST_F(MergeConnectionsTest, RecordsLoadInNameOrderAndFillConnectors)
{
    addConnection("DatasetConnections", 1001, Hdr::DatasetMethod_KRV);
    addConnection("DatasetConnections", 1000, Hdr::DatasetMethod_Seismic);
    addConnection("DatasetConnections", 1002, "DatasetMethod_HDF5");
    auto merge = open();
    ASSERT_EQ(merge->connection_count(), 2) << "a record of another kind makes no dataset";
    EXPECT_EQ(merge->connection(0)->connection_id(), 1000);
    EXPECT_EQ(merge->connection(1)->connection_id(), 1001);
    Table& c = *merge->m_connectors;
    EXPECT_EQ(columnText(c, "ID"), (std::vector<std::string>{"1,000", "1,001"}));
    EXPECT_EQ(columnText(c, "Storage"), (std::vector<std::string>{"Binary", "Binary"}));
    EXPECT_EQ(columnText(c, "Shot count"), (std::vector<std::string>{"2", "2"}));
    EXPECT_EQ(columnText(c, "Station count"), (std::vector<std::string>{"3", "3"}));
    EXPECT_EQ(columnText(c, "Trace count"), (std::vector<std::string>{"6", "6"}));
    EXPECT_EQ(columnText(c, "Shot gathers?"), (std::vector<std::string>{"Yes", "No"}));
    EXPECT_TRUE(merge->m_hasGathers);
}

TEST_F(MergeConnectionsTest, OlderFoldersAreReadOnlyWhenTheNewerGiveNothing)
{
    // Only a record without "DatasetMethod" in the current folder: no dataset
    // there, so the older folder is read, whatever its records say.
    addConnection("DatasetConnections", 1005, "");
    const std::string older = addConnection("Seismic_DatasetConnections", 0, "");
    auto merge = open();
    ASSERT_EQ(merge->connection_count(), 1);
    auto dataset = merge->connection(0);
    EXPECT_EQ(dataset->connection_id(), 1000) << "no ConnectionID";
    EXPECT_EQ(merge->m_connectors->getString(0, 0), "1,000");
    EXPECT_EQ(dataset->trace_count(), 6);

    // The dataset of the older folder knows its file, so an edit is saved.
    EXPECT_EQ(dataset->m_connectionFile, older);
    dataset->connection_data_store()->value_set("TimeShift", "12.5");
    dataset->connection_save();
    EXPECT_EQ(VelmoraFileSystem::instance().dataStore_read(older)->value_get("TimeShift", ""), "12.5");
}

TEST_F(MergeConnectionsTest, NoRecordsGiveNoConnectionsAndAnEmptySummary)
{
    auto merge = open();
    EXPECT_EQ(merge->connection_count(), 0);
    EXPECT_EQ(merge->m_connectors->row_count(), 0);
    EXPECT_FALSE(merge->m_hasGathers);
    EXPECT_TRUE(VelmoraFileSystem::instance().dir_exists(mergeFolder() + "/KRV_DatasetConnections"));
}
