/*
 * Checks the editor of SEG-Y header maps, which shows each entry of a shared SegyDictionary as a
 * grid row and writes the map to its file as soon as an edit is taken. The tests work the grid's
 * own buttons, fields and lists, answer file dialogs and questions from scripts, and then compare
 * the entries in memory, the texts shown or the file on disk. A test that changes the dictionary
 * directly has to call updateWidgets() before it looks at the grid, and m_file has to be set
 * before an edit for that edit to reach a file.
 */
#include "qt/Segy/segydictionaryeditorwidget.h"

#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "qt/ProgramLogic/mainwindow.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"

#include "tests/data/Seismic/segy_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/testsupport.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tarnwick;

namespace {

// One editor with its own folder, SEG-Y object and dictionary. The order of the members matters: w
// is built from segy and dictionary, so they come first, and dir is destroyed last, after the
// widget that may still name a file in it. The test and the widget hold the same dictionary, so
// either sees the other's changes.
struct Editor {
    QTemporaryDir dir;
    std::shared_ptr<Segy> segy = std::make_shared<Segy>();
    std::shared_ptr<SegyDictionary> dictionary = std::make_shared<SegyDictionary>();
    SegyDictionaryEditorWidget w{segy, dictionary};
    SegyMapWidgets& grid() { return *w.m_mapWidgets; }
    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }
};

// "table/column@byte" of every entry, byte 1-based.
std::vector<std::string> entries(const SegyDictionary& d)
{
    std::vector<std::string> v;
    // The stored offset counts from 0 and the map file from 1, so offset 180 is listed as "@181".
    for (const auto& e : d.entries())
        v.push_back(e->m_table + "/" + e->m_column + "@" + std::to_string(e->m_byteOffset + 1));
    return v;
}

// QIcon has no comparison of its own, so both icons are drawn at 16 x 16 and compared pixel by
// pixel.
bool showsIcon(QPushButton* button, const QIcon& icon)
{
    return button->icon().pixmap(16, 16).toImage() == icon.pixmap(16, 16).toImage();
}

// Header maps as users keep them: the program's own prestack map (scalar
// entries with database type Int16), and maps with damaged comments, a short
// line, a column name in other letter case, a Divide scalar of 0 and names
// that are not UTF-8.
const char kPrestackMapWithInt16Scalars[] =
    "# Hash means comment!\n"
    "# Column 1: Table name, should be one of (Trace, Shot, Receiver)\n"
    "# Column 2: Column name, capitalize the first letter\n"
    "# Column 3: Byte offset, 1-based\n"
    "# Column 4: Header type, one of (ibm, ieee, int16, int32)\n"
    "# Column 5: Database type, one of (float, int32)\n"
    "# Column 6: Conversion method, one of (none, rem, div, elev, coord, time)\n"
    "# Column 7: Conversion scalar, used IFF method is rem or div\n"
    "# Column 8: Is value in header valid? One of (yes, no)\n"
    "# Column 9: Default value, used IFF not valid\n"
    "# Column 10: Azimuth definition, used IFF (Trace,Azimuth). One of (cwdeg,ccwrad,cwrad,ccwdeg)\n"
    "# Example on next line....\n"
    "# Shot, Easting, 73, int32, float, coord, 1, yes, 0, cwdeg   \n"
    "# Hash means comment!\n"
    "Scalar, ElevationScalar, 69, Int16, Int16, None, 0, yes, 0.000000, cwdeg\n"
    "Scalar, CoordinateScalar, 71, Int16, Int16, None, 0, yes, 0.000000, cwdeg\n"
    "Shot, LineNumber, 181, Int32, Int32, Divide, 1000, yes, 0.000000, cwdeg\n"
    "Shot, PointNumber, 181, Int32, Int32, Remainder, 1000, yes, 0.000000, cwdeg\n"
    "Shot, PointIndex, 9, Int32, Int32, None, 0, yes, 0.000000, cwdeg\n"
    "Shot, Easting, 73, Int32, Float64, Coordinate, 0, yes, 0.000000, cwdeg\n"
    "Shot, Northing, 77, Int32, Float64, Coordinate, 0, yes, 0.000000, cwdeg\n"
    "Shot, Elevation, 45, Int32, Float64, Elevation, 0, yes, 0.000000, cwdeg\n"
    "Shot, WaterBottom, 61, Int32, Float64, Elevation, 0, yes, 0.000000, cwdeg\n"
    "Station, LineNumber, 185, Int32, Int32, Divide, 1000, yes, 0.000000, cwdeg\n"
    "Station, PointNumber, 185, Int32, Int32, Remainder, 1000, yes, 0.000000, cwdeg\n"
    "Station, Easting, 81, Int32, Float64, Coordinate, 0, yes, 0.000000, cwdeg\n"
    "Station, Northing, 85, Int32, Float64, Coordinate, 0, yes, 0.000000, cwdeg\n"
    "Station, Elevation, 41, Int32, Float64, Elevation, 0, yes, 0.000000, cwdeg\n"
    "Station, WaterBottom, 65, Int32, Float64, Elevation, 0, yes, 0.000000, cwdeg\n"
    ;
// "Scawdeg" has no commas and makes no entry, so CoordinateScalar is row 0 here and the "EasTing"
// line is row 10; the cases below count rows that way. Adding or removing an entry line shifts
// those numbers.
const char kMapWithColumnNameInOtherCase[] =
    "# Hash means comment!\n"
    "# Column 1: lumn 3: Byte offset, 1-based\n"
    "# Column 4: Header type, one of (ibm, ieee, int16, int32)\n"
    "# Column 5: Database type, one of (float, int32)\n"
    "# Column 5: Fonversion method, one of (none, rem, div, elev, coord, time)\n"
    "# Column 7: Conversion scalar, used IFF method is rem or div\n"
    "# Column 8: Is value in header valid? One of (yes, no)\n"
    "# Column 9: Default value, used IFF not valid\n"
    "# Column 10: Azimuth definition, used IFF (Trace,Azimuth). One of (cwdeg,ccwrad,cwrad,ccwdeg)\n"
    "# Example on next line....\n"
    "# Shot, Easting, 73, int32, float, coord, 1, yes, 0, cwdeg   \n"
    "# Hash means comment!\n"
    "Scawdeg\n"
    "Scalar, CoordinateScalar, 71, Int16, Int16, None, 0, yes, 0.000000, cwdeg\n"
    "Shot, LineNumber, 181, Int32, Int32, Divide, 1000, yes, 0.000000, cwdeg\n"
    "Shot, PointNumber, 181, Int32, Int32, Remainder, 1000, yes, 0.000000, cwdeg\n"
    "Shot, PointIndex, 9, Int32, Int32, None, 0, yes, 0.000000, cwdeg\n"
    "Shot, Easting, 73, Int32, Float64, Coordinate, 0, yes, 0.000000, cwdeg\n"
    "Shot, Northing, 77, Int32, Float64, Coordinate, 0, yes, 0.000000, cwdeg\n"
    "Shot, Elevation, 45, Int32, Float64, Elevation, 0, yes, 0.000000, cwdeg\n"
    "Shot, WaterBottom, 61, Int32, Float64, Elevation, 0, yes, 0.000000, cwdeg\n"
    "Station, LineNumber, 185, Int32, Int32, Divide, 1000, yes, 0.000000, cwdeg\n"
    "Station, PointNumber, 185, Int32, Int32, Remainder, 1000, yes, 0.000000, cwdeg\n"
    "Station, EasTing, 81, Int32, Float64, Coordinate, 0, yes, 0.000000, cwdeg\n"
    "Station, Northing, 85, Int32, Float64, Coordinate, 0, yes, 0.000000, cwdeg\n"
    "Station, Elevation, 41, Int32, Float64, Elevation, 0, yes, 0.000000, cwdeg\n"
    "Station, WaterBottom, 65, Int32, Float64, Elevation, 0, yes, 0.000000, cwdeg\n"
    ;
// Row 7 is the Divide line whose scalar is written "0000". The third comment line carries bytes of
// value FF, which cannot occur in UTF-8 text. Other odd values, such as the scalar 5 beside the
// Elevation operation, must survive edits of other rows too.
const char kMapWithDivideScalar0[] =
    "# Hash means comment!\n"
    "# Column 1: Table name, should be one of (Trace, Shot, Receiver)\n"
    "# Column 2: Column name,\xff\xff\xff\xb8italize the first letter000000, cwdeg\n"
    "Shot, LineNumber, 181, Int32, Int32, Divide, 1000, yes, 0.000000, cwdeg\n"
    "Shot, PointNumber, 181, Int32, Int32, Remainder, 1000, yes, 0.000000, cwdeg\n"
    "Shot, PointIndex, 9, Int32, Int32, None, 0, yes, 0.000000, cwdeg\n"
    "Shot, Easting, 73, Int32, Float64, Coordinate, 0, yes, 0.000000, cwdeg\n"
    "Shot, Northing, 77, Int32, Float64, Coordinate, 0, yes, 0.000000, cwdeg\n"
    "Shot, Elevation, 45, Int32, Float64, Elevation, 0, yes, 0.000000, cwdeg\n"
    "Shot, WaterBottom, 61, Int32, Float64, Elevation, 0, yes, 0.000000, cwdeg\n"
    "Station, LineNumber, 185, Int32, Int32, Divide, 0000, yes, 0.000000, cwdeg\n"
    "Station, PointNumber, 185, Int32, Int32, Remainder, 1000, yes, 0.000000, cwdeg\n"
    "Station, Easting, 81, Int32, Float64, Coordinate, 0, yes, 0.000000, cwdeg\n"
    "Station, Northing, 85, Int32, Float64, Coordinate, 0, yes, 0.000000, cwdeg\n"
    "Station, Elevation, 82, Int32, Float64, Elevation, 0, yes, 0.000000, cwdeg\n"
    "Station, WaterBottom, 65, Int32, Float64, Elevation, 5, yes, 0.000000, cwdeg\n"
    ;
// A hex escape in a C++ string takes every hex digit that follows it, so the letter after \xdf and
// \xec must not be one of a to f; here "m" and "i" end them. The name with the stray byte is row
// 1, and CdpX is row 2.
const char kStackMapWithNonUtf8ColumnName[] =
    "# Has\xa2\xdfmeans comment!\n"
    "# Column 1: Table name, should be one of (Trace, Shot, Receiver)\n"
    "# Column 2ne, 0, yes, 0.000000, cwdeg\n"
    "Trace, Inline, 189, Int32, Int32, None, 0, yes, 0.000000, cwdeg\n"
    "Trace, Cross\xecine, 193, Int32, Int32, None, 0, yes, 0.000000, cwdeg\n"
    "Trace, CdpX, 181, Int32, Float64, Coordinate, 0, yes, 0.000000, cwdeg\n"
    "Trace, CdpY, 185, Int32, Float64, Coordinate, 0, yes, 0.000000, cwdeg\n"
    ;

// A file that cannot be opened gives a marker text rather than an empty string, so that it cannot
// pass for an empty file in a comparison.
std::string fileBytes(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("(unreadable)");
}

// Opened without text mode, so line ends and bytes that are not UTF-8 go to disk as given. A
// failed ASSERT leaves this function only; the calling test runs on with the failure recorded.
void saveBytes(const std::string& path, const std::string& bytes)
{
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
}

// The text with every "\n" made "\r\n".
std::string withCrLf(const std::string& text)
{
    // Expects text with bare "\n" line ends; one that already has "\r\n" would come out as
    // "\r\r\n".
    std::string out;
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Opens the map file through the editor's dialog.
void openInEditor(Editor& e, const std::string& path)
{
    // The scope must live through open(), and its single answer serves that call alone.
    Tarnwick::Test::ScriptedDialogsScope scope;
    scope.dialogs->answers = {{QString::fromStdString(path)}};
    e.w.open();
}

}  // namespace

// An empty map shows only the add row; its button adds "None"/"None" and the
// map is written at once; an entry row's button removes exactly that entry.
TEST(SegyDictionaryEditor, AddAndRemoveRows)
{
    Editor e;
    e.w.m_file = VelmoraAppData::root_path_of(e.path("map.segy_csv"));
    auto& g = e.grid();
    // Room for 49 entries and the add row, which follows the last entry and so is row 0 while the
    // map is empty.
    EXPECT_EQ(g.rowCount(), 50);
    EXPECT_FALSE(g.m_statusButtons[0]->isHidden());
    EXPECT_TRUE(g.m_statusButtons[1]->isHidden());
    EXPECT_TRUE(g.m_tableCombos[0]->isHidden());
    EXPECT_TRUE(showsIcon(g.m_statusButtons[0], g.m_addIcon));

    // The signal is emitted directly, as the buttons act on pressed() without waiting for a
    // release. Row 0 turns from the add row into an entry row, and row 1 takes over as the add
    // row.
    Q_EMIT g.m_statusButtons[0]->pressed();
    ASSERT_EQ(e.dictionary->entryCount(), 1);
    const auto& added = *e.dictionary->entries()[0];
    EXPECT_EQ(added.m_table, "None");
    EXPECT_EQ(added.m_column, "None");
    EXPECT_EQ(added.m_byteOffset, 0);
    EXPECT_EQ(added.m_headerType, SegyType::Int32);
    EXPECT_EQ(added.m_databaseType, SegyType::Int32);
    EXPECT_EQ(added.m_conversionScalar, 1);
    EXPECT_EQ(added.m_conversionMethod, SegyConversion::None);
    EXPECT_TRUE(showsIcon(g.m_statusButtons[0], g.m_entryIcon));
    EXPECT_FALSE(g.m_tableCombos[0]->isHidden());
    // The field shows the 1-based byte, so offset 0 reads "1". The scalar is stored as 1 but shown
    // as "unused" and locked, because the operation None does not use it.
    EXPECT_EQ(g.m_byteEdits[0]->text(), "1");
    EXPECT_EQ(g.m_scalarEdits[0]->text(), "unused");
    EXPECT_FALSE(g.m_scalarEdits[0]->isEnabled());
    // Written at once, in a file the dictionary reader takes.
    SegyDictionary written;
    EXPECT_TRUE(written.readFile(e.w.m_file));
    EXPECT_EQ(entries(written), (std::vector<std::string>{"None/None@1"}));

    // The add row again: the one "None"/"None" entry, reset.
    Q_EMIT g.m_statusButtons[1]->pressed();
    EXPECT_EQ(e.dictionary->entryCount(), 1);

    // The six default entries are put in without the grid's knowledge, so it must be refilled
    // before a row can be pressed. Row 2 is the third entry; once it is gone the fourth,
    // Crossline, moves up into row 2.
    e.dictionary->clear();
    e.dictionary->defaultStack();
    g.updateWidgets();
    Q_EMIT g.m_statusButtons[2]->pressed();
    EXPECT_EQ(entries(*e.dictionary), (std::vector<std::string>{"Scalar/ElevationScalar@69", "Scalar/CoordinateScalar@71",
                                                               "Trace/Crossline@193", "Trace/CdpX@181",
                                                               "Trace/CdpY@185"}));
    EXPECT_EQ(g.m_columnCombos[2]->currentText(), "Crossline");
}

// A typed byte or scalar that does not read or lies outside its range is
// refused under its caption and the entry keeps its own (shown again); a
// comma in a column name is refused; Remainder and Divide use the scalar,
// other operations store 1.
TEST(SegyDictionaryEditor, TypedValuesAreCheckedOnReturn)
{
    Editor e;
    e.w.m_file = VelmoraAppData::root_path_of(e.path("map.segy_csv"));
    e.dictionary->addEntry("Shot", "PointNumber", 180, SegyType::Int32, SegyType::Int32, 1000,
                           SegyConversion::Remainder);
    auto& g = e.grid();
    g.updateWidgets();
    EXPECT_EQ(g.m_scalarEdits[0]->text(), "1000");
    EXPECT_TRUE(g.m_scalarEdits[0]->isEnabled());

    // What is typed into the two fields, then what the entry must hold afterwards and the message
    // boxes expected. All cases edit the same entry in turn, so a refused value leaves what the
    // case before left: the 1000 of the first two cases is the starting scalar, and offset 180
    // stands until byte 237 is accepted.
    struct Case {
        QString byte, scalar;
        int32_t offset, conversion;
        std::vector<std::string> refused;
    };
    for (const Case& c :
         {Case{"0", "0", 180, 1000,
               {"Byte position / \"Byte position\" takes a whole number from 1 to 240.",
                "Scalar / \"Scalar\" takes a whole number from 1 to 10000000."}},
          Case{"300", "20000000", 180, 1000,
               {"Byte position / \"Byte position\" takes a whole number from 1 to 240.",
                "Scalar / \"Scalar\" takes a whole number from 1 to 10000000."}},
          Case{"x", "12", 180, 12, {"Byte position / \"Byte position\": \"x\" is not a whole number."}},
          // An Int32 field ends within byte 240 of the trace header.
          Case{"239", "7", 180, 7,
               {"Byte position / \"Byte position\" must be at most 237 (a field of its type on disk ends within "
                "byte 240)."}},
          Case{"237", "7", 236, 7, {}},
          Case{"233", "7", 232, 7, {}}}) {
        SCOPED_TRACE(c.byte.toStdString());
        Tarnwick::Test::ScriptedAskScope scope;
        g.m_byteEdits[0]->setText(c.byte);
        g.m_scalarEdits[0]->setText(c.scalar);
        testing::internal::CaptureStdout();
        // Return in the byte field takes the scalar field of the row as well, and each is judged
        // on its own: with "x" and "12" the byte is refused while the scalar becomes 12.
        QTest::keyClick(g.m_byteEdits[0], Qt::Key_Return);
        testing::internal::GetCapturedStdout();
        const auto& entry = *e.dictionary->entries()[0];
        // Byte 239 would put a four-byte field on bytes 239 to 242. The last start that still fits
        // is 237, as 237 + 3 = 240, and it is stored as offset 236.
        EXPECT_EQ(entry.m_byteOffset, c.offset);
        EXPECT_EQ(entry.m_conversionScalar, c.conversion);
        EXPECT_EQ(g.m_byteEdits[0]->text(), QString::number(c.offset + 1));
        EXPECT_EQ(g.m_scalarEdits[0]->text(), QString::number(c.conversion));
        EXPECT_EQ(scope.ask->boxes(), c.refused);
    }

    // A type on disk too wide for the byte is refused, and the entry keeps
    // its type: Int8 at byte 240 fits, Int32 there would not.
    {
        Tarnwick::Test::ScriptedAskScope scope;
        testing::internal::CaptureStdout();
        // Index 2 of this list is Int8, 0 is Int32 and 3 is FloatIBM, as the checks on
        // m_headerType show. The narrow type must be chosen before byte 240 is typed, since an
        // Int32 would be refused there.
        g.m_diskTypeCombos[0]->setCurrentIndex(2);
        g.m_byteEdits[0]->setText("240");
        QTest::keyClick(g.m_byteEdits[0], Qt::Key_Return);
        EXPECT_EQ(e.dictionary->entries()[0]->m_byteOffset, 239);
        EXPECT_EQ(e.dictionary->entries()[0]->m_headerType, SegyType::Int8);
        g.m_diskTypeCombos[0]->setCurrentIndex(0);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(e.dictionary->entries()[0]->m_headerType, SegyType::Int8);
        EXPECT_EQ(g.m_diskTypeCombos[0]->currentIndex(), 2);
        EXPECT_EQ(scope.ask->boxes(), std::vector<std::string>{"Byte position / \"Byte position\" must be at most 237 "
                                                               "(a field of its type on disk ends within byte 240)."});
        // At byte 233 an Int32 covers bytes 233 to 236, so the same change of type is now taken.
        g.m_byteEdits[0]->setText("233");
        QTest::keyClick(g.m_byteEdits[0], Qt::Key_Return);
        g.m_diskTypeCombos[0]->setCurrentIndex(0);
        EXPECT_EQ(e.dictionary->entries()[0]->m_headerType, SegyType::Int32);
    }

    // The map file separates its fields by commas, so a comma inside a name would split it in two
    // when the file is read. An accepted name is taken as soon as the text is set, without Return.
    g.m_columnCombos[0]->setEditText("Point,Number");
    EXPECT_EQ(e.dictionary->entries()[0]->m_column, "PointNumber");
    EXPECT_EQ(g.m_columnCombos[0]->currentText(), "PointNumber");
    g.m_columnCombos[0]->setEditText("Shotpoint");
    EXPECT_EQ(e.dictionary->entries()[0]->m_column, "Shotpoint");

    // The list of operations is indexed by the SegyConversion values themselves. Coordinate shows
    // no scalar, so the 7 left by the last case gives way to 1.
    g.m_operationCombos[0]->setCurrentIndex(SegyConversion::Coordinate);
    EXPECT_EQ(e.dictionary->entries()[0]->m_conversionMethod, SegyConversion::Coordinate);
    EXPECT_EQ(g.m_scalarEdits[0]->text(), "unused");
    g.m_databaseCombos[0]->setCurrentIndex(2);
    g.m_diskTypeCombos[0]->setCurrentIndex(3);
    const auto& entry = *e.dictionary->entries()[0];
    EXPECT_EQ(entry.m_conversionScalar, 1);
    EXPECT_EQ(entry.m_databaseType, SegyType::Float64);
    EXPECT_EQ(entry.m_headerType, SegyType::FloatIBM);
    SegyDictionary onDisk;
    ASSERT_TRUE(onDisk.readFile(e.w.m_file));
    ASSERT_EQ(onDisk.entryCount(), 1);
    EXPECT_EQ(onDisk.entries()[0]->m_column, "Shotpoint");
    EXPECT_EQ(onDisk.entries()[0]->m_headerType, SegyType::FloatIBM);
}

// The new-map and open dialogs: the prestack map is on disk at once, under
// the name given the extension; time entries join it; a cancel changes
// nothing; "Save as" without an answer writes nothing.
TEST(SegyDictionaryEditor, NewMapsOpenAndTimeEntries)
{
    Editor e;
    Tarnwick::Test::ScriptedDialogsScope scope;
    const QString m = e.dir.filePath("m");
    // One answer per dialog, in order, an empty one standing for a cancel: two for
    // newMap_Prestack(), then two for open(). add_time_entries() asks nothing, so calls[1] and
    // calls[3] are the second dialog of each pair.
    scope.dialogs->answers = {{}, {m}, {}, {m + ".segy_csv"}};

    e.w.newMap_Prestack();  // cancelled
    EXPECT_EQ(e.dictionary->entryCount(), 0);
    e.w.newMap_Prestack();
    EXPECT_EQ(scope.dialogs->calls[1].caption, "Name of new dictionary file");
    EXPECT_EQ(e.w.m_file.text(), (m + ".segy_csv").toStdString());
    EXPECT_EQ(e.w.m_fileLabel->text(), "<font color=blue>" + m + ".segy_csv</font>");
    const std::vector<std::string> prestack = {
        "Scalar/ElevationScalar@69", "Scalar/CoordinateScalar@71", "Shot/LineNumber@181", "Shot/PointNumber@181",
        "Shot/PointIndex@9",         "Shot/Easting@73",            "Shot/Northing@77",    "Shot/Elevation@45",
        "Shot/WaterBottom@61",       "Station/LineNumber@185",     "Station/PointNumber@185",
        "Station/Easting@81",        "Station/Northing@85",        "Station/Elevation@41",
        "Station/WaterBottom@65"};
    SegyDictionary onDisk;
    ASSERT_TRUE(onDisk.readFile(e.w.m_file));
    EXPECT_EQ(entries(onDisk), prestack);
    // Fifteen entries fill rows 0 to 14, so row 15 is the add row and row 16 stays hidden.
    EXPECT_EQ(e.grid().m_columnCombos[14]->currentText(), "WaterBottom");
    EXPECT_FALSE(e.grid().m_statusButtons[15]->isHidden());
    EXPECT_TRUE(e.grid().m_statusButtons[16]->isHidden());

    e.w.add_time_entries();
    ASSERT_TRUE(onDisk.readFile(e.w.m_file));
    std::vector<std::string> withTimes = prestack;
    for (const char* t : {"Trace/Year@157", "Trace/DayOfYear@159", "Trace/Hour@161", "Trace/Minute@163",
                          "Trace/Second@165"})
        withTimes.push_back(t);
    EXPECT_EQ(entries(onDisk), withTimes);
    // Index 15 is Year, the first entry behind the 15 prestack ones. The time entries lie two
    // bytes apart, which leaves room for an Int16 each.
    EXPECT_EQ(onDisk.entries()[15]->m_headerType, SegyType::Int16);

    // Emptied in memory without a save, so the file keeps its 20 entries and whatever the second
    // open() shows must have come from it.
    e.dictionary->clear();
    e.w.open();  // cancelled
    EXPECT_EQ(e.dictionary->entryCount(), 0);
    e.w.open();
    EXPECT_EQ(scope.dialogs->calls[3].filter, "Dictionaries (*.segy_csv)");
    EXPECT_EQ(entries(*e.dictionary), withTimes);
    EXPECT_FALSE(e.grid().m_tableCombos[19]->isHidden());
}

// The values of five traces beside each entry, through the entry's
// conversion; the first trace is kept inside the file.
TEST(SegyDictionaryEditor, ShowsFiveTracesOfTheFile)
{
    Editor e;
    std::vector<Tarnwick::Test::SegyWords> traces;
    // Each pair is an offset in the trace header and the value stored there: trace i holds 7000 +
    // i at offset 180 and 100 * i at offset 72. The three entries below read these two words.
    for (int i = 0; i < 1002; ++i) traces.push_back({{180, 7000 + i}, {72, 100 * i}});
    const std::string file = Tarnwick::Test::savedAt(e.path("line.sgy"), Tarnwick::Test::segyBytes(traces, 4));
    e.segy->setFileName(VelmoraAppData::root_path_of(file));
    ASSERT_TRUE(e.segy->valid());
    e.dictionary->addEntry("Shot", "LineNumber", 180, SegyType::Int32, SegyType::Int32, 1000, SegyConversion::Divide);
    e.dictionary->addEntry("Shot", "PointNumber", 180, SegyType::Int32, SegyType::Int32, 1000,
                           SegyConversion::Remainder);
    e.dictionary->addEntry("Shot", "Easting", 72, SegyType::Int32, SegyType::Float64, 0, SegyConversion::None);
    auto& g = e.grid();
    // Traces count from 0 here and from 1 in the captions, so the first of the five columns is
    // captioned 3. In m_valueLabels the first index is the trace column and the second the row:
    // trace 2 holds 7002, shown as 7 by Divide 1000 and as 2 by Remainder 1000, and column 4 is
    // trace 6, giving 6 and 600.
    g.m_firstTrace = 2;
    g.updateWidgets();
    EXPECT_EQ(g.m_captions[7]->text(), "<font color=blue>3</font>");
    EXPECT_EQ(g.m_valueLabels[0][0]->text(), "7");
    EXPECT_EQ(g.m_valueLabels[0][1]->text(), "2");
    EXPECT_EQ(g.m_valueLabels[4][1]->text(), "6");
    EXPECT_EQ(g.m_valueLabels[4][2]->text(), "600");

    // Five traces from 999 would run to 1003, past the last index 1001, so the start is moved back
    // to 996. That trace is captioned 997, and its Easting is 100 * 996 = 99600.
    g.m_firstTrace = 999;
    g.updateWidgets();
    std::vector<QString> captions;
    for (int k = 7; k < 12; ++k) captions.push_back(g.m_captions[k]->text());
    EXPECT_EQ(captions, (std::vector<QString>{"<font color=blue>997</font>", "<font color=blue>998</font>",
                                              "<font color=blue>999</font>", "<font color=blue>1,000</font>",
                                              "<font color=blue>1,001</font>"}));
    EXPECT_EQ(g.m_valueLabels[0][2]->text(), "99600");
}

// More entries than the grid's 49: the grid grows, every entry has its row.
TEST(SegyDictionaryEditor, GridGrowsWithTheMap)
{
    Editor e;
    for (int i = 0; i < 60; ++i)
        e.dictionary->addEntry("Trace", "H" + std::to_string(i), i, SegyType::Int8, SegyType::Int32, 1, 0);
    auto& g = e.grid();
    g.updateWidgets();
    EXPECT_EQ(g.rowCount(), 61);
    EXPECT_EQ(g.m_columnCombos[59]->currentText(), "H59");
    EXPECT_FALSE(g.m_statusButtons[60]->isHidden());
    // The minimum height has to grow with the rows, or a layout could squeeze the 61 rows into the
    // room of the first 50.
    EXPECT_GE(g.minimumHeight(), 61 * (g.m_tableCombos[0]->sizeHint().height() + 3));
    Q_EMIT g.m_statusButtons[60]->pressed();
    EXPECT_EQ(e.dictionary->entryCount(), 61);
    EXPECT_EQ(g.rowCount(), 62);
}

// A file that is no map it can edit is not opened: one of more entries than
// a dictionary may hold, or a binary file such as a SEG-Y file chosen by
// mistake. The user is told once, the grid shows only its add row, and no
// later edit writes the empty map over that file.
TEST(SegyDictionaryEditor, RefusesAFileItCannotEditAsAMap)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        std::string refusal;  // after the file's path
    };
    QByteArray longMap;
    // The loop includes its limit, so the file has one line more than a dictionary may hold: 4097
    // for a limit of 4096. The number in each column name keeps the entries distinct.
    for (int32_t i = 0; i <= SegyDictionary::kMaxEntries; ++i)
        longMap += "Trace, Value" + QByteArray::number(i) + ", 9, Int32, Float64, Coordinate, 0, yes, 0, cwdeg\n";
    // The layout of a small SEG-Y file: 3600 bytes of file headers, one trace header of 240 and
    // 100 samples of 4 bytes. The 11 characters replace 11 zero bytes, so the size stays the same,
    // and the start reads as text while the rest does not.
    QByteArray segyBytes(3600 + 240 + 4 * 100, '\0');
    segyBytes.replace(0, 11, "C 1 CLIENT ");
    const Case cases[] = {
        {"long.segy_csv", longMap,
         " holds more than 4096 entries, more than a trace header of 240 bytes can place: not read"},
        {"survey.sgy", segyBytes,
         " is no header map but a binary file (a SEG-Y file?): a header map is a text file (.segy_csv) naming the "
         "trace header bytes of each column"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editor e;
        Tarnwick::Test::ScriptedAskScope scope;
        const QString path = e.dir.filePath(c.name);
        {
            // The inner block closes the file, so its bytes are on disk before open() reads them.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        scope.ask->answers = {{path}};
        // Set up before open() so that it collects the message reported there; the refusal must
        // appear once in a box and once among the reports.
        const Tarnwick::Test::Reports reports;
        e.w.open();
        const std::string refusal = path.toStdString() + c.refusal;
        EXPECT_EQ(scope.ask->boxes(), std::vector<std::string>{"Open dictionary / " + refusal});
        EXPECT_EQ(reports.messages(), std::vector<std::string>{refusal});
        EXPECT_EQ(e.dictionary->entryCount(), 0);
        EXPECT_LE(e.grid().rowCount(), 50) << "no row was made for the refused entries";
        EXPECT_FALSE(e.grid().m_statusButtons[0]->isHidden());
        EXPECT_TRUE(e.grid().m_statusButtons[1]->isHidden());
        // With no file named, the edits that follow have nowhere to be written.
        EXPECT_FALSE(e.w.m_file.valid());
        EXPECT_TRUE(e.w.m_fileLabel->text().isEmpty());
        // The add row and the time entries: edits of the empty map.
        Q_EMIT e.grid().m_statusButtons[0]->pressed();
        e.w.add_time_entries();
        // Shows that the edits did take place; without that, the unchanged file below would prove
        // nothing.
        EXPECT_GT(e.dictionary->entryCount(), 0);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), c.bytes);
    }
}

// One edit of one row rewrites that row alone: every other line of the file
// (comments, short lines, the Int16 database types the choices lack, column
// names the list shows in other letter case, a Divide scalar of 0, bytes that
// are not UTF-8, "\r\n" line ends) stays byte for byte; in the edited row a
// value the user did not touch keeps what was read.
TEST(SegyDictionaryEditor, EditingOneRowKeepsTheOtherLines)
{
    // The row counts the entries read, not the lines of the file, so comments and the short line
    // are left out. The byte is the 1-based position to type. readLine and writtenLine leave out
    // the closing "\n" but keep a "\r" where the map has one.
    struct Case {
        const char* map;
        std::string bytes;
        int row;
        QString byte;
        std::string readLine, writtenLine;
    };
    // Apart from the "\r\n" one, each map is edited once on an ordinary row and once on the odd
    // row itself. The edited row is written anew from its values: the scalar "0000" comes back as
    // "0", while a name in other letter case, the type Int16 and the byte EC stay as read.
    const std::vector<Case> cases = {
        {"prestack map, plain row", kPrestackMapWithInt16Scalars, 4, "13",
         "Shot, PointIndex, 9, Int32, Int32, None, 0, yes, 0.000000, cwdeg",
         "Shot, PointIndex, 13, Int32, Int32, None, 0, yes, 0.000000, cwdeg"},
        {"prestack map, Int16 scalar row", kPrestackMapWithInt16Scalars, 1, "73",
         "Scalar, CoordinateScalar, 71, Int16, Int16, None, 0, yes, 0.000000, cwdeg",
         "Scalar, CoordinateScalar, 73, Int16, Int16, None, 0, yes, 0.000000, cwdeg"},
        {"prestack map with \\r\\n line ends", withCrLf(kPrestackMapWithInt16Scalars), 4, "13",
         "Shot, PointIndex, 9, Int32, Int32, None, 0, yes, 0.000000, cwdeg\r",
         "Shot, PointIndex, 13, Int32, Int32, None, 0, yes, 0.000000, cwdeg\r"},
        {"column name in other case, plain row", kMapWithColumnNameInOtherCase, 0, "67",
         "Scalar, CoordinateScalar, 71, Int16, Int16, None, 0, yes, 0.000000, cwdeg",
         "Scalar, CoordinateScalar, 67, Int16, Int16, None, 0, yes, 0.000000, cwdeg"},
        {"column name in other case, that row", kMapWithColumnNameInOtherCase, 10, "89",
         "Station, EasTing, 81, Int32, Float64, Coordinate, 0, yes, 0.000000, cwdeg",
         "Station, EasTing, 89, Int32, Float64, Coordinate, 0, yes, 0.000000, cwdeg"},
        {"Divide scalar 0, plain row", kMapWithDivideScalar0, 0, "183",
         "Shot, LineNumber, 181, Int32, Int32, Divide, 1000, yes, 0.000000, cwdeg",
         "Shot, LineNumber, 183, Int32, Int32, Divide, 1000, yes, 0.000000, cwdeg"},
        {"Divide scalar 0, that row", kMapWithDivideScalar0, 7, "189",
         "Station, LineNumber, 185, Int32, Int32, Divide, 0000, yes, 0.000000, cwdeg",
         "Station, LineNumber, 189, Int32, Int32, Divide, 0, yes, 0.000000, cwdeg"},
        {"name not UTF-8, plain row", kStackMapWithNonUtf8ColumnName, 2, "177",
         "Trace, CdpX, 181, Int32, Float64, Coordinate, 0, yes, 0.000000, cwdeg",
         "Trace, CdpX, 177, Int32, Float64, Coordinate, 0, yes, 0.000000, cwdeg"},
        {"name not UTF-8, that row", kStackMapWithNonUtf8ColumnName, 1, "197",
         "Trace, Cross\xecine, 193, Int32, Int32, None, 0, yes, 0.000000, cwdeg",
         "Trace, Cross\xecine, 197, Int32, Int32, None, 0, yes, 0.000000, cwdeg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        Editor e;
        const std::string path = e.path("map.segy_csv");
        saveBytes(path, c.bytes);
        openInEditor(e, path);
        ASSERT_GT(e.dictionary->entryCount(), c.row);
        auto& g = e.grid();
        // A refill and a save alone change no byte.
        g.updateWidgets();
        e.w.save();
        EXPECT_EQ(fileBytes(path), c.bytes);

        g.m_byteEdits[c.row]->setText(c.byte);
        QTest::keyClick(g.m_byteEdits[c.row], Qt::Key_Return);
        std::string expected = c.bytes;
        // The "\n" in the search makes the match end at the end of a line; only the text before it
        // is replaced, so the line keeps its ending.
        const size_t at = expected.find(c.readLine + "\n");
        ASSERT_NE(at, std::string::npos);
        expected.replace(at, c.readLine.size(), c.writtenLine);
        EXPECT_EQ(fileBytes(path), expected);

        // The saved map reads back with the edit and without a refused line.
        SegyDictionary onDisk;
        EXPECT_TRUE(onDisk.readFile(VelmoraAppData::root_path_of(path)));
        EXPECT_EQ(onDisk.entryCount(), e.dictionary->entryCount());
    }
}

// A fresh row on a map read from a file is written after the file's lines,
// which stay as they were, and the whole file reads back; removing a row
// takes out its line alone.
TEST(SegyDictionaryEditor, AddedAndRemovedRowsOfAReadMap)
{
    Editor e;
    const std::string path = e.path("map.segy_csv");
    const std::string original = kPrestackMapWithInt16Scalars;
    saveBytes(path, original);
    openInEditor(e, path);
    ASSERT_EQ(e.dictionary->entryCount(), 15);
    auto& g = e.grid();

    // Row 15 is the add row, behind the 15 entries read. The fresh line carries the stored values:
    // byte 1 for offset 0, and the scalar 1 that the grid shows as "unused".
    Q_EMIT g.m_statusButtons[15]->pressed();
    const std::string fresh = "None, None, 1, Int32, Int32, None, 1, yes, 0.000000, cwdeg\n";
    EXPECT_EQ(fileBytes(path), original + fresh);
    SegyDictionary onDisk;
    EXPECT_TRUE(onDisk.readFile(VelmoraAppData::root_path_of(path)));
    ASSERT_EQ(onDisk.entryCount(), 16);
    EXPECT_EQ(onDisk.entries()[15]->m_table, "None");
    EXPECT_EQ(onDisk.entries()[0]->m_databaseType, SegyType::Int16);

    Q_EMIT g.m_statusButtons[4]->pressed();  // Shot PointIndex
    std::string expected = original + fresh;
    const std::string removed = "Shot, PointIndex, 9, Int32, Int32, None, 0, yes, 0.000000, cwdeg\n";
    // The removed text includes its "\n", so the expected file has no empty line where the entry
    // stood.
    expected.erase(expected.find(removed), removed.size());
    EXPECT_EQ(fileBytes(path), expected);
}

// A typed byte position is a change once its edit ends, however it ends: by
// Tab, by a click elsewhere, or by the window closing with the value still
// being typed. The map file holds it at once and the value columns show the
// new byte's values; until then nothing is taken.
TEST(SegyDictionaryEditor, ATypedByteIsSavedHoweverItsEditEnds)
{
    enum class End { Tab, Click, Close };
    const std::pair<const char*, End> cases[] = {
        {"Tab", End::Tab}, {"a click elsewhere", End::Click}, {"closing the window", End::Close}};
    for (const auto& [name, end] : cases) {
        SCOPED_TRACE(name);
        QTemporaryDir dir;
        std::vector<Tarnwick::Test::SegyWords> traces;
        for (int i = 0; i < 6; ++i) traces.push_back({{180, 7000 + i}, {72, 100 * i}});
        auto segy = std::make_shared<Segy>();
        segy->setFileName(VelmoraAppData::root_path_of(
            Tarnwick::Test::savedAt(dir.filePath("line.sgy").toStdString(), Tarnwick::Test::segyBytes(traces, 4))));
        ASSERT_TRUE(segy->valid());
        auto dictionary = std::make_shared<SegyDictionary>();
        // Both entries start at offset 72, shown as byte 73. Only the first is edited; the second
        // must stay as it is, and its byte field is the place clicked to leave the first.
        dictionary->addEntry("Shot", "Easting", 72, SegyType::Int32, SegyType::Float64, 0, SegyConversion::None);
        dictionary->addEntry("Shot", "Northing", 72, SegyType::Int32, SegyType::Float64, 0, SegyConversion::None);
        const std::string map = dir.filePath("map.segy_csv").toStdString();
        // Written beforehand with byte 73, so a later 181 in the file can only come from the typed
        // edit.
        ASSERT_TRUE(dictionary->writeFile(VelmoraAppData::root_path_of(map)));

        testing::internal::CaptureStdout();
        MainWindow frame;
        // setCentralWidget() takes ownership, so frame deletes the editor and no delete is needed
        // here.
        auto* editor = new SegyDictionaryEditorWidget(segy, dictionary);
        editor->m_file = VelmoraAppData::root_path_of(map);
        frame.setCentralWidget(editor);
        SegyMapWidgets& g = *editor->m_mapWidgets;
        ASSERT_EQ(g.m_valueLabels[1][0]->text(), "100");
        QLineEdit* byte = g.m_byteEdits[0];
        // Tab and a click end the edit by taking the focus away, which needs a shown, active
        // window with the focus in the field. For closing, the window is not shown and the field
        // is not given the focus, so close() itself has to take the typed value.
        if (end != End::Close) {
            frame.show();
            QApplication::setActiveWindow(&frame);
            byte->setFocus(Qt::OtherFocusReason);
        }
        // Selects the old "73" so that the typed keys replace it instead of adding to it.
        byte->selectAll();
        QTest::keyClicks(byte, "181");
        const int32_t whileTyping = dictionary->entries()[0]->m_byteOffset;
        switch (end) {
        case End::Tab: QTest::keyClick(byte, Qt::Key_Tab); break;
        case End::Click: QTest::mouseClick(g.m_byteEdits[1], Qt::LeftButton); break;
        case End::Close: EXPECT_TRUE(frame.close()); break;
        }
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(whileTyping, 72);
        EXPECT_FALSE(byte->hasFocus());
        EXPECT_EQ(dictionary->entries()[0]->m_byteOffset, 180);
        SegyDictionary onDisk;
        ASSERT_TRUE(onDisk.readFile(VelmoraAppData::root_path_of(map)));
        EXPECT_EQ(entries(onDisk), (std::vector<std::string>{"Shot/Easting@181", "Shot/Northing@73"}));
        // Column 1 is trace 1, which holds 7000 + 1 at the new offset 180; the second row still
        // reads 100 from offset 72.
        EXPECT_EQ(g.m_valueLabels[1][0]->text(), "7001");
        EXPECT_EQ(g.m_valueLabels[1][1]->text(), "100");
    }
}

namespace {

// Returns the first tool button below w with exactly this tool tip, or null, so the caller has to
// check before clicking. If the editor's tool tip changes, the argument has to change with it.
QToolButton* toolNamed(QWidget& w, const QString& toolTip)
{
    for (QToolButton* b : w.findChildren<QToolButton*>())
        if (b->toolTip() == toolTip) return b;
    return nullptr;
}

}  // namespace

// A map made while no file is named: "Save" asks for a name as "Save as"
// does, and closing the window while no file holds the map's entries asks
// first (an emptied map loses nothing and closes without a word).
TEST(SegyDictionaryEditor, AnUnnamedMapIsSavedThroughSaveAndNotLostOnClose)
{
    QTemporaryDir dir;
    const QString named = dir.filePath("kept");
    // Declared before the windows, so it is destroyed after them and its script is in place for
    // every dialog they raise.
    Tarnwick::Test::ScriptedAskScope scope;
    auto& ask = *scope.ask;
    // The first "Save" is cancelled; the first close answered "No".
    ask.answers = {{}, {named}};
    ask.yesNo = {false};

    testing::internal::CaptureStdout();
    MainWindow frame;
    auto dictionary = std::make_shared<SegyDictionary>();
    auto* editor = new SegyDictionaryEditorWidget(std::make_shared<Segy>(), dictionary);
    frame.setCentralWidget(editor);
    frame.show();
    QToolButton* save = toolNamed(*editor, "Save");
    ASSERT_NE(save, nullptr);
    QPushButton* times = nullptr;
    for (QPushButton* b : editor->findChildren<QPushButton*>())
        if (b->text() == "Add time entries") times = b;
    ASSERT_NE(times, nullptr);
    QTest::mouseClick(times, Qt::LeftButton);
    ASSERT_EQ(dictionary->entryCount(), 5);

    // The first answer is empty: Save has no file and asks for a name, and the cancel leaves
    // m_file unset with the five entries still unsaved.
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_EQ(ask.calls.size(), 1u);
    EXPECT_EQ(ask.calls[0].caption, "Name of new dictionary file");
    EXPECT_FALSE(editor->m_file.valid());

    // close() returns false when the window refuses to close: the scripted "No" must keep both the
    // window and its entries.
    EXPECT_FALSE(frame.close()) << "the user kept the window";
    EXPECT_EQ(ask.of("question"), (std::vector<std::string>{
                                      "Unsaved edits / The header map's 5 entries have never been saved to a file.\n"
                                      "Close and lose them?"}));
    EXPECT_TRUE(frame.isVisible());

    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_EQ(ask.calls.size(), 2u);
    EXPECT_EQ(editor->m_file.text(), (named + ".segy_csv").toStdString());
    SegyDictionary onDisk;
    ASSERT_TRUE(onDisk.readFile(editor->m_file));
    EXPECT_EQ(entries(onDisk), (std::vector<std::string>{"Trace/Year@157", "Trace/DayOfYear@159", "Trace/Hour@161",
                                                          "Trace/Minute@163", "Trace/Second@165"}));
    EXPECT_TRUE(ask.boxes().empty());
    EXPECT_TRUE(frame.close()) << "saved: no question";
    // Still the one question from the first close, so neither the second Save nor this close asked
    // again.
    EXPECT_EQ(ask.of("question").size(), 1u);

    // An emptied map.
    MainWindow other;
    auto* empty = new SegyDictionaryEditorWidget(std::make_shared<Segy>(), std::make_shared<SegyDictionary>());
    other.setCentralWidget(empty);
    // In an empty map row 0 is the add row, so the first press adds a "None"/"None" entry; the
    // same button then belongs to that entry, and the second press removes it.
    Q_EMIT empty->m_mapWidgets->m_statusButtons[0]->pressed();
    Q_EMIT empty->m_mapWidgets->m_statusButtons[0]->pressed();
    EXPECT_EQ(empty->m_dictionary->entryCount(), 0);
    EXPECT_TRUE(other.close());
    EXPECT_EQ(ask.of("question").size(), 1u);
    testing::internal::GetCapturedStdout();
}
