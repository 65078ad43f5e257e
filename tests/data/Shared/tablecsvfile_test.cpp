/*
 * Writes small CSV texts to a temporary folder, loads each with table_from_csv_file and checks the
 * resulting table and the messages Reports collected. A table of cases fixes the row count and
 * report count for each text. Later checks read some of the same files again for single cell
 * values, so they depend on the files the loop wrote.
 */
#include "data/Shared/tablecsvfile.h"

#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "tests/tools/testsupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Returns the full path of the new file. The QFile is closed when it goes out of scope, so the
// text is flushed before the caller reads it.
std::string written(const QTemporaryDir& dir, const char* name, const std::string& text)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text.data(), static_cast<qint64>(text.size()));
    return path.toStdString();
}

}  // namespace

TEST(TableFromCsvFile, ReadsOtherProgramsFilesWithOneReportForAMalformedFile)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        std::string text;
        int64_t rows;       // -1: no table
        size_t reports;
        const char* inReport;
    };
    std::string many = "A,B\n";
    // Three cells against a header of two: all 1000 lines are miscounted, yet they stay as rows
    // and share one report.
    for (int i = 0; i < 1000; ++i) many += "x" + std::to_string(i) + ",1,7\n";
    // Header names clash regardless of case: "A" and "a" in columns 1 and 3 leave no table.
    const Case cases[] = {
        {"plain", "Easting,Northing\n1,2\n3,4\n", 2, 0, ""},
        {"empty cells and a trailing comma", "A,B,C\n,2,3\n4,,\n5,6,\r\n", 3, 0, ""},
        {"blank lines only", "\n   \n\t\n", -1, 0, ""},
        {"header only", "A,B\n", 0, 0, ""},
        {"a thousand bad lines", many, 1000, 1, "1000 lines with a cell count other than the 2 columns"},
        {"one word cell", "A,B\n1,2\n3,abc\n", 2, 1, "first at line 3: 3,abc"},
        {"nan and inf cells", "A,B\n1,1e999\n2,nan\ninf,-INF\n", 3, 1,
         "3 cells without a finite number (read as -9999); first at line 3: 2,nan"},
        {"a column named twice", "A,B,a\n1,2,3\n", -1, 1,
         ": the header names the column \"a\" twice (columns 1 and 3); the file is not read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = written(dir, c.name, c.text);
        const Reports reports;
        const auto table = table_from_csv_file(VelmoraAppData::root_path_of(path), "Station");
        // Must stop the test on a mismatch, because messages()[0] is read next.
        ASSERT_EQ(reports.messages().size(), c.reports);
        if (c.reports) {
            EXPECT_NE(reports.messages()[0].find(path), std::string::npos);
            EXPECT_NE(reports.messages()[0].find(c.inReport), std::string::npos) << reports.messages()[0];
        }
        // A null table ends the case before the dereferences below; a header alone still gives a
        // table, with 0 rows.
        if (c.rows < 0) {
            EXPECT_FALSE(table);
            continue;
        }
        ASSERT_TRUE(table);
        EXPECT_EQ(table->m_name, "Station");
        EXPECT_EQ(table->row_count(), c.rows);
    }
    // The case name is also the file name, so renaming a case means changing it here too.
    const auto cells = table_from_csv_file(VelmoraAppData::root_path_of(dir.filePath("empty cells and a trailing comma").toStdString()), "T");
    EXPECT_EQ(cells->getDouble(0, 0), -9999);
    EXPECT_EQ(cells->getDouble(1, 2), -9999);
    EXPECT_EQ(cells->getDouble(2, 1), 6);
    const auto words = table_from_csv_file(VelmoraAppData::root_path_of(dir.filePath("one word cell").toStdString()), "T");
    EXPECT_EQ(words->getDouble(1, 1), -9999) << "the row is kept";
    const auto nan = table_from_csv_file(VelmoraAppData::root_path_of(dir.filePath("nan and inf cells").toStdString()), "T");
    // 1e999 overflows a double but reads as 1e20 and is not counted; the 3 reported cells are nan,
    // inf and -INF.
    EXPECT_EQ(nan->getDouble(0, 1), 1e20);
    EXPECT_EQ(nan->getDouble(1, 1), -9999);
    EXPECT_EQ(nan->getDouble(2, 0), -9999);

    const Reports none;
    EXPECT_FALSE(table_from_csv_file(VelmoraAppData::root_path_of(dir.filePath("missing.csv").toStdString()), "T"));
    EXPECT_TRUE(none.messages().empty());
}
