/*
 * Tests two ways of filling a column of a delay-time model from a text file: by PointNumber and by
 * nearest coordinate. A fixture builds a small merge and a model on its tables, each test writes
 * an input file, sets the widget's fields and calls import(), and the result is compared both in
 * memory and in a second model opened from the same folder. Refused imports must return false,
 * report one critical message and leave the column as it was. The closing test also reopens the
 * merge, because a column the model shares with it has to be kept on that side too.
 */
#include "qt/Database/csv_import2d_pointnumber_widget.h"
#include "qt/Database/csv_import_widget.h"

#include "qt/Database/asciigridimportwidget.h"
#include "qt/Database/asciiimportwidget.h"

#include "data/DelayTime/model_dt.h"
#include "data/Shared/hdr.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/fileselectorwidget.h"
#include "tests/data/ProgramLogic/small_merge_testing.h"
#include "tests/qt/Shared/plot_size_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/screenshot_testing.h"
#include "tests/tools/setup_saves.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// A delay-time model of a merge of four shots and four stations with
// PointNumbers 100..103 at Easting 1000, 1010, 1020, 1030.
struct ModelFixture {
    // The model is made in the body, not in the initializer list, because its folder path comes
    // from the finished merge and the folder has to exist on disk first.
    ModelFixture() : merge(4, 4)
    {
        const RootPath folder = merge->path_delayTime("DT");
        QDir().mkpath(QString::fromStdString(folder.text()));
        model = std::make_shared<Model_DT>(folder, "DT", merge->shot_table(), merge->station_table(),
                                           merge->model_grid());
    }
    std::string file(const std::string& name, const std::vector<std::string>& lines)
    {
        const std::string path = merge.m_root + "/" + name;
        VELMORA_SETUP(VelmoraFileSystem::instance().text_save(VelmoraAppData::root_path_of(path), lines));
        return path;
    }
    // The stations' column as stored in the model folder, in row order.
    std::vector<double> storedStations(const std::string& column)
    {
        // A second model opened on the same folder shows what was saved; the fixture's own model
        // would also show values that exist just in memory.
        Model_DT reopened(model->folder(), merge->shot_table(), merge->station_table());
        std::vector<double> v;
        const auto t = reopened.table_station();
        const int32_t c = t->column_index(column, -1);
        // A missing column gives an empty vector, so a comparison with four expected values fails
        // instead of reading at column -1.
        if (c < 0) return v;
        for (int64_t r = 0; r < t->row_count(); ++r) v.push_back(t->getDouble(static_cast<uint64_t>(r), c));
        return v;
    }
    std::vector<double> inMemory(const std::shared_ptr<Table>& t, const std::string& column)
    {
        std::vector<double> v;
        const int32_t c = t->column_index(column, -1);
        // The test of c sits in the loop condition: for a missing column the loop does not run and
        // the result stays empty.
        for (int64_t r = 0; c >= 0 && r < t->row_count(); ++r) v.push_back(t->getDouble(static_cast<uint64_t>(r), c));
        return v;
    }

    // Declared before the model, so the model is destroyed first and the merge it was built from
    // outlives it.
    SmallMerge merge;
    std::shared_ptr<Model_DT> model;
};

}  // namespace

// The import windows of the database tools are readable on a large and on a
// small screen.
TEST(ImportWindows, ReadableOnLargeAndSmallScreens)
{
    ModelFixture f;
    std::vector<std::unique_ptr<QWidget>> windows;
    // Whatever the constructors print is captured and dropped. GoogleTest allows one stdout
    // capture at a time, so it has to be ended by GetCapturedStdout before another can start.
    testing::internal::CaptureStdout();
    windows.push_back(std::make_unique<CSV_Import_Widget>(f.merge.m_merge, f.model, "Station"));
    windows.push_back(std::make_unique<CSV_Import2D_PointNumber_Widget>(f.merge.m_merge, f.model, "Station"));
    windows.push_back(std::make_unique<ASCIIImportWidget>(f.merge.m_merge, f.model));
    windows.push_back(std::make_unique<AsciiGridImportWidget>());
    testing::internal::GetCapturedStdout();
    for (auto& w : windows) {
        SCOPED_TRACE(w->metaObject()->className());
        for (const QSize& screen : {kLargeScreen, kSmallScreen}) {
            SCOPED_TRACE(screen.width());
            // Compared with an empty list rather than tested for emptiness, so that a failure
            // prints the parts that cannot be read.
            EXPECT_EQ(unreadableParts(*w, screen), std::vector<std::string>());
        }
        std::string name = w->metaObject()->className();
        // Cuts a namespace off the class name: "A::B" gives "B". Without a colon rfind returns
        // npos, and npos + 1 wraps to 0, which keeps the whole name.
        screenshot(*w, name.substr(name.rfind(':') + 1).c_str(), kSmallScreen.width(), kSmallScreen.height());
    }
}

TEST(CSV_Import2D_PointNumber_Widget, ResetsTheColumnThenFillsTheRowsOfEachPointNumber)
{
    ModelFixture f;
    ScriptedAskScope scope;
    CSV_Import2D_PointNumber_Widget w(f.merge.m_merge, f.model, "Station");
    EXPECT_EQ(w.m_table, f.model->table_station());
    EXPECT_EQ(w.m_leColumn->text(), "EDITTHIS");
    // Earlier values of the column do not survive the import.
    f.model->table_station()->column_set_double("Depth", 1.0);
    // Two of the five lines count: 101 gets 5.5, and 102 gets 7 once the blanks, tab and carriage
    // return around its fields are dropped. "103,1,2" has three fields, "103 8" has no comma, and
    // no station has PointNumber 999.
    w.m_file->m_lePath->setText(QString::fromStdString(
        f.file("points.csv", {"101,5.5", " 102 ,\t7\r", "103,1,2", "999,4", "103 8"})));
    w.m_leColumn->setText("Depth");
    EXPECT_TRUE(w.import());
    // Rows 0 and 3 got no value and hold the fill -999999, not the 1.0 set above: the import
    // resets the whole column before filling it.
    const std::vector<double> expected = {-999999, 5.5, 7, -999999};
    EXPECT_EQ(f.inMemory(f.model->table_station(), "Depth"), expected);
    EXPECT_EQ(f.storedStations("Depth"), expected);
    EXPECT_TRUE(scope.ask->said.empty());

    // A PointNumber held by two rows: the later row takes the value. The shot
    // table is untouched by a station import.
    auto stations = f.model->table_station();
    // Row 3 held 103 and now shares 101 with row 1. The same file then puts 5.5 into row 3, while
    // row 1 keeps the fill.
    stations->putInt32(3, stations->column_index(Hdr::PointNumber, -1), 101);
    w.m_leColumn->setText("Fresh");
    EXPECT_TRUE(w.import());
    EXPECT_EQ(f.inMemory(stations, "Fresh"), (std::vector<double>{-999999, -999999, 7, 5.5}));
    EXPECT_FALSE(f.model->table_shot()->column_exists("Fresh"));

    CSV_Import2D_PointNumber_Widget shots(f.merge.m_merge, f.model, "Shot");
    EXPECT_EQ(shots.m_table, f.model->table_shot());
}

// Lines as the comma split reads them, wherever they fall in the file: a
// line across the first megabyte's end, an empty field between two others
// (two fields), "true" as a value, a header that reads as point 0, and a
// last line without a line feed.
TEST(CSV_Import2D_PointNumber_Widget, LinesAnywhereInALargeFile)
{
    ModelFixture f;
    ScriptedAskScope scope;
    // The padding places the first data line across the boundary at 2^20 = 1048576 bytes. The
    // 18-byte header plus pairs of "#\n" reaches 1048572, and one "\n" makes it 1048573. The
    // digits "101" then take the last three bytes of the first megabyte, and the comma is the
    // first byte of the second. A change to the header's length is evened out by the second loop.
    std::string text = "PointNumber,Value\n";
    while (text.size() + 2 <= (1u << 20) - 3) text += "#\n";
    while (text.size() < (1u << 20) - 3) text += "\n";
    text += "101,5.5\n102,,7\r\n100, true \n103,-2.5e1";
    const std::string path = f.merge.m_root + "/large.csv";
    // Opened without QIODevice::Text, so Qt translates no line endings: the byte count above, the
    // "\r\n" and the missing last line feed reach the disk as built.
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), static_cast<qint64>(text.size()));
    // Closing flushes the buffered bytes; the import opens the file by its path and has to find
    // the last line there.
    file.close();
    CSV_Import2D_PointNumber_Widget w(f.merge.m_merge, f.model, "Station");
    w.m_file->m_lePath->setText(QString::fromStdString(path));
    w.m_leColumn->setText("Depth");
    EXPECT_TRUE(w.import());
    // In row order 100 to 103: "true" reads as 1, then 5.5, 7 past the empty field, and -2.5e1 as
    // -25.
    EXPECT_EQ(f.inMemory(f.model->table_station(), "Depth"), (std::vector<double>{1, 5.5, 7, -25}));
    EXPECT_TRUE(scope.ask->said.empty());
}

TEST(CSV_Import2D_PointNumber_Widget, RefusedImportsChangeAndSaveNothing)
{
    ModelFixture f;
    f.model->table_station()->column_set_double("Depth", 1.0);
    // Saved first, so that the folder holds a Depth column of 1.0 against which a refused import
    // can be compared.
    ASSERT_TRUE(f.model->geom_saveColumn("Depth"));
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::string column;
        std::string said;
    };
    // The first two cases fail on the data, with a valid column name; the last two have a good
    // line, so that the name alone is the reason to refuse. An empty list of lines means that no
    // path is typed in at all.
    const std::vector<Case> cases = {
        {"no valid line", {"1;2", "5 6", "1,2,3"}, "Depth", "Cannot import / No line of the file holds a PointNumber and a value"},
        {"no file", {}, "Depth", "Cannot import / No line of the file holds a PointNumber and a value"},
        {"name leaving the folder", {"101,5"}, "../x", "Cannot import / Column name not valid: Names may not contain / \\ : or control characters"},
        {"empty name", {"101,5"}, "", "Cannot import / Column name not valid: Names may not be empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scope and widget for each case, so the messages compared below come from this case
        // alone.
        ScriptedAskScope scope;
        CSV_Import2D_PointNumber_Widget w(f.merge.m_merge, f.model, "Station");
        if (!c.lines.empty()) w.m_file->m_lePath->setText(QString::fromStdString(f.file("bad.csv", c.lines)));
        w.m_leColumn->setText(QString::fromStdString(c.column));
        EXPECT_FALSE(w.import());
        EXPECT_EQ(scope.ask->of("critical"), std::vector<std::string>{c.said});
        // Parentheses matter here: they make four values of 1.0, where braces would make the two
        // values 4 and 1.
        EXPECT_EQ(f.inMemory(f.model->table_station(), "Depth"), std::vector<double>(4, 1.0));
        EXPECT_EQ(f.storedStations("Depth"), std::vector<double>(4, 1.0));
    }
    EXPECT_FALSE(
        VelmoraFileSystem::instance().file_exists(f.model->folder().child("x_column.bin")));
}

TEST(CSV_Import_Widget, ReadsTheFileWithTheChosenDelimiterAndTakesTheNearestPoint)
{
    ModelFixture f;
    ScriptedAskScope scope;
    CSV_Import_Widget w(f.merge.m_merge, f.model, "Station");
    EXPECT_EQ(w.m_comboDelimiter->currentText(), "Comma");
    EXPECT_EQ(w.m_leColumn->text(), "EDITTHIS");
    // Nothing read yet: nothing happens.
    w.m_leColumn->setText("Imported");
    // With no file read the import is refused before it touches the table, so not even an empty
    // column is added.
    EXPECT_FALSE(w.import());
    EXPECT_FALSE(f.model->table_station()->column_exists("Imported"));

    w.m_file->m_lePath->setText(QString::fromStdString(
        f.file("points.txt", {"Depth easting NORTHING", "7 1000 5000", "9 1030 5000"})));
    w.handle_combo();
    // Read at commas the header is one name.
    EXPECT_EQ(w.m_comboValue->count(), 1);
    w.m_comboDelimiter->setCurrentIndex(1);  // "Space" rereads at once
    ASSERT_EQ(w.m_comboValue->count(), 3);
    // The coordinate columns are found by name without regard to case, not by position: Depth
    // comes first in this file.
    EXPECT_EQ(w.m_comboEasting->currentText(), "easting");
    EXPECT_EQ(w.m_comboNorthing->currentText(), "NORTHING");
    w.m_comboValue->selectText("Depth");
    w.handle_combo();
    EXPECT_EQ(w.m_comboValue->currentText(), "Depth");
    screenshot(w, "csv_coordinate_import", 560, 230);

    EXPECT_TRUE(w.import());
    // Both points have Northing 5000, so Easting decides. The station at 1010 is 10 from the first
    // point and 20 from the second and takes 7; the one at 1020 is the other way round and takes
    // 9.
    const std::vector<double> expected = {7, 7, 9, 9};
    EXPECT_EQ(f.inMemory(f.model->table_station(), "Imported"), expected);
    EXPECT_EQ(f.storedStations("Imported"), expected);
    EXPECT_TRUE(scope.ask->said.empty());
}

TEST(CSV_Import_Widget, RefusedImportsKeepTheColumn)
{
    ModelFixture f;
    f.model->table_station()->column_set_double("Depth", 1.0);
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::string column;
        std::string said;
    };
    // A row whose Killed field is 1 is left out, so the second file ends up with no points, just
    // like the one with a header alone. The third file is valid and fails on the column name.
    const std::vector<Case> cases = {
        {"header only", {"Easting,Northing,Depth"}, "Depth", "Cannot import / No imported data"},
        {"killed rows only", {"Easting,Northing,Depth,Killed", "1000,5000,3,1"}, "Depth",
         "Cannot import / No imported data"},
        {"name with a slash", {"Easting,Northing,Depth", "1000,5000,3"}, "a/b", "Cannot import / Column name not valid: Names may not contain / \\ : or control characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedAskScope scope;
        CSV_Import_Widget w(f.merge.m_merge, f.model, "Station");
        w.m_file->m_lePath->setText(QString::fromStdString(f.file("bad.csv", c.lines)));
        w.handle_combo();
        w.m_comboValue->selectText("Depth");
        w.m_leColumn->setText(QString::fromStdString(c.column));
        EXPECT_FALSE(w.import());
        EXPECT_EQ(scope.ask->of("critical"), std::vector<std::string>{c.said});
        EXPECT_EQ(f.inMemory(f.model->table_station(), "Depth"), std::vector<double>(4, 1.0));
    }
}

// "Elevation" of the model is the merge's own column: either import of it is
// still there after the merge and the model are opened again.
TEST(CSV_Import, AnImportOfAColumnOfTheMergeSurvivesReopeningBoth)
{
    for (const bool byPointNumber : {true, false}) {
        SCOPED_TRACE(byPointNumber ? "PointNumber" : "coordinates");
        SmallMerge merge(4, 4);
        // Elevation is put into the merge before the model is built from its tables, so the model
        // starts with a column that belongs to the merge.
        VELMORA_SETUP(merge->column_derive(
            Hdr::Elevation, [](Table& t, const std::string& name) { t.column_set_double(name, 100.0); }));
        const RootPath folder = merge->path_delayTime("DT");
        QDir().mkpath(QString::fromStdString(folder.text()));
        auto model = std::make_shared<Model_DT>(folder, "DT", merge->shot_table(), merge->station_table(),
                                                merge->model_grid());
        const std::string file = merge.m_root + "/elevation.csv";
        ScriptedAskScope scope;
        // Kept outside the branches because each widget is destroyed at the end of its own, before
        // anything is reopened.
        bool imported = false;
        if (byPointNumber) {
            VELMORA_SETUP(
                VelmoraFileSystem::instance().text_save(VelmoraAppData::root_path_of(file), {"101,120", "103,130"}));
            CSV_Import2D_PointNumber_Widget w(merge.m_merge, model, "Station");
            w.m_file->m_lePath->setText(QString::fromStdString(file));
            w.m_leColumn->setText("Elevation");
            imported = w.import();
        } else {
            VELMORA_SETUP(VelmoraFileSystem::instance().text_save(
                VelmoraAppData::root_path_of(file), {"Easting,Northing,Z", "1000,5000,120", "1030,5000,130"}));
            CSV_Import_Widget w(merge.m_merge, model, "Station");
            w.m_file->m_lePath->setText(QString::fromStdString(file));
            w.handle_combo();
            w.m_comboValue->selectText("Z");
            w.m_leColumn->setText("Elevation");
            imported = w.import();
        }
        ASSERT_TRUE(imported);
        // By PointNumber, the stations not named in the file, 100 and 102, get the fill. By
        // coordinates each station takes its nearest point, 1010 going to 120 and 1020 to 130.
        const std::vector<double> expected =
            byPointNumber ? std::vector<double>{-999999, 120, -999999, 130} : std::vector<double>{120, 120, 130, 130};
        // The merge is reopened first, so that the model below is built on its newly opened tables
        // and not on those the import changed in memory.
        merge.reopen();
        Model_DT reopened(folder, merge->shot_table(), merge->station_table());
        std::vector<double> stored;
        const auto t = reopened.table_station();
        for (int64_t id = 2000; id < 2004; ++id) stored.push_back(cellOf(*t, id, Hdr::Elevation));
        EXPECT_EQ(stored, expected);
        // Station 2001 is row 1, which expects 120 from either import, so one check of the merge's
        // own table serves both.
        EXPECT_EQ(cellOf(*merge->station_table(), 2001, Hdr::Elevation), expected[1]);
        // The shot table's column is the merge's too, and kept.
        EXPECT_EQ(cellOf(*reopened.table_shot(), 1001, Hdr::Elevation), 100.0);
    }
}
