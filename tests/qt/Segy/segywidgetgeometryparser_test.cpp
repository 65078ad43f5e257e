#include "qt/Segy/segywidgetgeometryparser.h"

#include "data/Refraction/moveouttrenddata.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segy_iterator.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/askuser.h"
#include "tests/tools/testsupport.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Tarnwick;

namespace {

// A page over a parse of two shots: lines in order of first appearance and
// their IndexInFile lists, a two-row shot table and a trend location with
// azimuthal terms.
void fillParse(SegyWidget_GeometryParser& page)
{
    page.m_shotParser = std::make_shared<ShotParser>();
    page.m_shotParser->ShotLineID = {{3, 1}, {2}};
    page.m_shotParser->ShotLineLookupMap = {{{3, {0, 2, 4}}, {1, {1, 3}}}, {{2, {5, 6}}}};
    page.m_shotTable = std::make_shared<Table>("Shot", 2);
    const int32_t c = page.m_shotTable->column_add("PointNumber", ColumnType::Double);
    page.m_shotTable->putDouble(0, c, 101);
    page.m_shotTable->putDouble(1, c, 102);
    page.m_moveoutTrend = std::make_shared<MoveoutTrendData>();
    auto location = page.m_moveoutTrend->add(500, 700, 1, false);
    location->pick_add(1000, 250, 100);
    location->m_applyAzimuth = true;
    location->m_azimuth = 30;
    location->m_magnitude = 0.2;
}

// Answers save dialogs with one name.
class SaveAs : public AskUser {
public:
    explicit SaveAs(QString name) : m_name(std::move(name)) {}
    QString saveFile(QWidget*, const QString&, const QString&, const QString&) override { return m_name; }
    QString m_name;
};

}  // namespace

// Written and read back: the same grouping, shot table, trend location and
// file names; "FileName" names the file read at construction.
TEST(GeometryParserFile, SaveAndReadBack)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("parse.corvistra");
    auto segy = std::make_shared<Segy>();
    segy->setFileName(dir.filePath("line.sgy").toStdString(), false);
    auto dict = std::make_shared<SegyDictionary>();
    {
        QSettings().setValue("FileName", QString());
        SegyWidget_GeometryParser page(segy, dict);
        fillParse(page);
        page.m_fileName = file;
        page.saveParseFile();
    }
    ASSERT_TRUE(QFile::exists(file));
    auto store = VelmoraFileSystem::instance().dataStore_read(file.toStdString());
    ASSERT_TRUE(store);
    for (const char* key : {"ShotParser", "ShotTable", "MoveoutTrend"}) EXPECT_TRUE(store->buffer_get(key)) << key;
    EXPECT_EQ(store->value_get("SegyFileName", "?"), dir.filePath("line.sgy").toStdString());

    QSettings().setValue("FileName", file);
    SegyWidget_GeometryParser read(nullptr, nullptr);
    QSettings().remove("FileName");
    ASSERT_TRUE(read.m_shotParser);
    EXPECT_EQ(read.m_shotParser->ShotLineID, (std::vector<std::vector<int64_t>>{{3, 1}, {2}}));
    EXPECT_EQ(read.m_shotParser->ShotLineLookupMap.size(), 2u);
    EXPECT_EQ(read.m_shotParser->ShotLineLookupMap[0].at(3), (std::vector<int64_t>{0, 2, 4}));
    EXPECT_EQ(read.m_shotParser->ShotLineLookupMap[0].at(1), (std::vector<int64_t>{1, 3}));
    EXPECT_EQ(read.m_shotParser->ShotLineLookupMap[1].at(2), (std::vector<int64_t>{5, 6}));
    ASSERT_TRUE(read.m_shotTable);
    ASSERT_EQ(read.m_shotTable->row_count(), 2);
    const int32_t c = read.m_shotTable->column_index("PointNumber", -1);
    ASSERT_GE(c, 0);
    EXPECT_DOUBLE_EQ(read.m_shotTable->getDouble(1, c), 102);
    ASSERT_TRUE(read.m_moveoutTrend);
    ASSERT_EQ(read.m_moveoutTrend->location_count(), 1);
    auto location = read.m_moveoutTrend->location_get(0);
    EXPECT_DOUBLE_EQ(location->m_x, 500);
    EXPECT_TRUE(location->m_applyAzimuth);
    EXPECT_DOUBLE_EQ(location->m_azimuth, 30);
    EXPECT_DOUBLE_EQ(location->m_magnitude, 0.2);
    ASSERT_TRUE(read.m_segy);
    EXPECT_EQ(read.m_segy->path(), dir.filePath("line.sgy").toStdString());
}

// Saves refuse with one line naming the first missing part (or the missing
// file name) and write nothing; a damaged grouping reads as an empty one.
TEST(GeometryParserFile, MissingPartsAndDamagedRecord)
{
    QTemporaryDir dir;
    QSettings().setValue("FileName", QString());
    SegyWidget_GeometryParser page(std::make_shared<Segy>(), std::make_shared<SegyDictionary>());
    testing::internal::CaptureStdout();
    page.saveParseFile();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("SegyWidget_GeometryParser::saveParseFile() m_shotParser null"),
              std::string::npos);
    fillParse(page);
    testing::internal::CaptureStdout();
    page.saveParseFile();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("SegyWidget_GeometryParser::saveParseFile() no file name"),
              std::string::npos);

    const std::string file = dir.filePath("bad.corvistra").toStdString();
    auto store = std::make_shared<DataStore>();
    auto junk = std::make_shared<Buffer>(8);
    junk->putInt32(7);
    junk->putInt32(1);
    store->buffer_set("ShotParser", junk);
    store->value_set("SegyFileName", dir.filePath("none.sgy").toStdString());
    ASSERT_TRUE(VelmoraFileSystem::instance().dataStore_save(file, store));
    const Tarnwick::Test::Reports reports;
    page.m_fileName = QString::fromStdString(file);
    page.loadParseFile();
    EXPECT_TRUE(page.m_shotParser->ShotLineID.empty());
    EXPECT_EQ(page.m_shotTable->row_count(), 0);
    EXPECT_EQ(page.m_moveoutTrend->location_count(), 0);
    EXPECT_EQ(reports.messages().size(), 1u);
}

// The save dialog's name gets the extension: appended, or put in place of
// another one.
TEST(GeometryParserFile, SaveNameGetsExtension)
{
    QTemporaryDir dir;
    QSettings().setValue("FileName", QString());
    for (const auto& [typed, written] : std::vector<std::pair<QString, QString>>{
             {dir.filePath("a"), dir.filePath("a.corvistra")}, {dir.filePath("b.txt"), dir.filePath("b.corvistra")}}) {
        SegyWidget_GeometryParser page(std::make_shared<Segy>(), std::make_shared<SegyDictionary>());
        fillParse(page);
        AskUser::install(std::make_shared<SaveAs>(typed));
        page.saveParse();
        AskUser::install(nullptr);
        EXPECT_EQ(page.m_fileName, written);
        EXPECT_TRUE(QFile::exists(written)) << written.toStdString();
    }
}
