#include "qt/Segy/segywidgetgeometryparser.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "qt/Graphics/graphics.h"
#include "qt/Shared/colorlabel.h"
#include "data/Refraction/moveouttrenddata.h"
#include "data/Seismic/segy.h"
#include "data/Seismic/segy_iterator.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "qt/Segy/parsertrendwidget.h"
#include "qt/Segy/pickservicelink.h"
#include "qt/Shared/askuser.h"
#include "qt/Shared/colorpicker.h"
#include "qt/Shared/pickdisplaywidget.h"
#include "qt/Shared/sliderparameter.h"
#include "tests/data/Seismic/segy_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/screenshot_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBrowser>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <set>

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
    segy->setFileName(VelmoraAppData::root_path_of(dir.filePath("line.sgy").toStdString()), false);
    auto dict = std::make_shared<SegyDictionary>();
    {
        QSettings().setValue("FileName", QString());
        SegyWidget_GeometryParser page(segy, dict);
        fillParse(page);
        page.m_file = VelmoraAppData::root_path_of(file.toStdString());
        page.saveParseFile();
    }
    ASSERT_TRUE(QFile::exists(file));
    auto store = VelmoraFileSystem::instance().dataStore_read(VelmoraAppData::root_path_of(file.toStdString()));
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
    EXPECT_EQ(read.m_segy->path().text(), dir.filePath("line.sgy").toStdString());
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
    ASSERT_TRUE(VelmoraFileSystem::instance().dataStore_save(VelmoraAppData::root_path_of(file), store));
    const Tarnwick::Test::Reports reports;
    page.m_file = VelmoraAppData::root_path_of(file);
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
        EXPECT_EQ(QString::fromStdString(page.m_file.text()), written);
        EXPECT_TRUE(QFile::exists(written)) << written.toStdString();
    }
}

namespace {

using Tarnwick::Test::ScriptedAskScope;
using Tarnwick::Test::SegyWords;

constexpr int32_t kStationLineWord = 24;
// Receiver lines as the traces of every shot meet them, interleaved.
const int64_t kLines[3] = {20, 10, 30};

// Six shots of 60 traces: trace k of a shot lies on line kLines[k % 3] at
// station k / 3 + 1. Shots lie 100 apart along easting.
std::vector<SegyWords> surveyTraces()
{
    std::vector<SegyWords> traces;
    for (int32_t shot = 0; shot < 6; ++shot)
        for (int32_t k = 0; k < 60; ++k) {
            SegyWords w = Tarnwick::Test::prestackTrace(101 + shot, k / 3 + 1);
            w[Tarnwick::Test::PrestackWord::ShotEasting] = 100 * shot;
            w[Tarnwick::Test::PrestackWord::StationEasting] = 100 * shot + 10 * (k / 3) + 5;
            w[kStationLineWord] = static_cast<int32_t>(kLines[k % 3]);
            traces.push_back(w);
        }
    return traces;
}

// A parser window over the survey file: "FileName" names a parsed-info file
// in the folder (not yet written), the map's file is saved beside it.
struct ParserFixture {
    explicit ParserFixture(bool stationLines = true)
    {
        segyPath = Tarnwick::Test::savedAt(dir.filePath("survey.sgy").toStdString(),
                                           Tarnwick::Test::segyBytes(surveyTraces(), 50));
        auto map = Tarnwick::Test::prestackDictionary();
        if (stationLines)
            map->addEntry(Hdr::Station, Hdr::LineNumber, kStationLineWord, SegyType::Int32, SegyType::Int32, 0, 0);
        dictPath = dir.filePath("survey.segy_csv").toStdString();
        VELMORA_SETUP(map->writeFile(VelmoraAppData::root_path_of(dictPath)));
        QSettings().setValue("FileName", dir.filePath("demo.corvistra"));
        segy = std::make_shared<Segy>();
        dictionary = std::make_shared<SegyDictionary>();
        page = std::make_unique<SegyWidget_GeometryParser>(segy, dictionary);
        QSettings().remove("FileName");
    }
    void open()
    {
        segy->setFileName(VelmoraAppData::root_path_of(segyPath), false);
        dictionary->readFile(VelmoraAppData::root_path_of(dictPath));
    }
    void parseAll()
    {
        open();
        page->m_parseEntire->setChecked(true);
        page->parse();
    }
    QTemporaryDir dir;
    std::string segyPath, dictPath;
    std::shared_ptr<Segy> segy;
    std::shared_ptr<SegyDictionary> dictionary;
    std::unique_ptr<SegyWidget_GeometryParser> page;
};

std::string capturedParse(SegyWidget_GeometryParser& page)
{
    testing::internal::CaptureStdout();
    page.parse();
    return testing::internal::GetCapturedStdout();
}

}  // namespace

// The status box through the states a user meets: no file, no parse, then
// all local checks passed; the trend box asks for a trend.
TEST(GeometryParserWindow, StatusTexts)
{
    ParserFixture f;
    EXPECT_EQ(f.page->objectName(), "SegyWidget_GeometryParser");
    EXPECT_TRUE(f.page->m_fileMissing);
    EXPECT_EQ(f.page->m_html, "<html><BODY BGCOLOR=\"#FFCCCC\"><h3>Segy file not valid</h3><p>Please select a valid "
                              "segy file</p></body></html>");
    EXPECT_EQ(f.page->m_trendHtml, "<html><BODY BGCOLOR=\"#FFFFCC\"><h3>Moveout trend not defined</h3><p>Pick "
                                   "prediction may be significantly improved usin a trend</p></body></html>");
    EXPECT_TRUE(f.page->m_trendStatusBrowser->toPlainText().contains("usin a trend"));

    f.segy->setFileName(VelmoraAppData::root_path_of(f.segyPath), false);
    EXPECT_FALSE(f.page->updateStatus());
    EXPECT_NE(f.page->m_html.find("<h3>Segy header dictionary not valid</h3>"), std::string::npos);
    EXPECT_NE(f.page->m_html.find("<ul><li>PointNumber</li><li>LineNumber</li><li>Easting</li><li>Northing</li>"
                                  "<li>Elevation</li></ul>"),
              std::string::npos);

    f.open();
    EXPECT_FALSE(f.page->handleNewSegyFile());
    EXPECT_EQ(f.page->m_html, "<html><BODY BGCOLOR=\"#FFCCCC\"><h3>Segy file parsing not done</h3><p>The next step "
                              "is to parse the segy file</p></body></html>");
    f.page->m_parseEntire->setChecked(true);
    f.page->parse();
    EXPECT_EQ(f.page->m_html, "<html><BODY BGCOLOR=\"#CCFFCC\"><h3>Connected to Corvistra Server</h3></body></html>");
    EXPECT_TRUE(f.page->m_statusBrowser->toPlainText().contains("Connected to Corvistra Server"));
    f.page->m_moveoutTrend->add(0, 0, 10, false)->pick_add(1000, 500, 10);
    f.page->updateStatus();
    EXPECT_NE(f.page->m_trendHtml.find("#CCFFCC\"><h3>Moveout trend defined</h3>"), std::string::npos);
    Tarnwick::Test::screenshot(*f.page, "geometry_parser_parsed", 1400, 900);
}

// Known answer: the whole file gives six shots of three lines in order of
// first appearance with the exact IndexInFile lists, a six-row shot table,
// the parsed-info file, and the two standard-output lines.
TEST(GeometryParserWindow, ParseGroupsShotsAndLines)
{
    ParserFixture f;
    f.open();
    f.page->m_parseEntire->setChecked(true);
    const std::string out = capturedParse(*f.page);
    EXPECT_NE(out.find("loaded shot reciever lines: 18"), std::string::npos);
    EXPECT_NE(out.find("loaded shots : 6"), std::string::npos);
    const ShotParser& parser = *f.page->m_shotParser;
    ASSERT_EQ(parser.ShotLineID.size(), 6u);
    for (int64_t shot = 0; shot < 6; ++shot) {
        EXPECT_EQ(parser.ShotLineID[size_t(shot)], (std::vector<int64_t>{20, 10, 30}));
        for (int64_t j = 0; j < 3; ++j) {
            std::vector<int64_t> expected;
            for (int64_t m = 0; m < 20; ++m) expected.push_back(shot * 60 + j + 3 * m);
            EXPECT_EQ(parser.ShotLineLookupMap[size_t(shot)].at(kLines[j]), expected) << shot << " " << j;
        }
    }
    ASSERT_EQ(f.page->m_shotTable->row_count(), 6);
    EXPECT_EQ(f.page->m_labelShotCount->text(), "<font color=blue>6</font>");
    EXPECT_TRUE(QFile::exists(f.dir.filePath("demo.corvistra")));

    // The saved file reads back as the same grouping in a new window.
    QSettings().setValue("FileName", f.dir.filePath("demo.corvistra"));
    SegyWidget_GeometryParser again(std::make_shared<Segy>(), std::make_shared<SegyDictionary>());
    QSettings().remove("FileName");
    EXPECT_FALSE(again.m_fileMissing);
    EXPECT_EQ(again.m_shotParser->ShotLineLookupMap, parser.ShotLineLookupMap);
    EXPECT_EQ(again.m_segy->path().text(), f.segyPath);
    EXPECT_TRUE(again.updateStatus());
}

// The trace-count edit: unreadable text parses 1000 traces, small counts
// are raised to 100; reading stops at the multiple of 100 at or above the
// count. Without station lines every shot has one line, number 1.
TEST(GeometryParserWindow, TraceCountAndMissingLines)
{
    struct Case {
        QString typed;
        QString shown;
        size_t shots;
        int32_t lines;
    };
    // A count that is no whole number or lies outside 100 .. 100000000 is
    // refused on its field and kept: nothing is parsed.
    for (const Case& c : std::vector<Case>{{"abc", "abc", 0, 0}, {"50", "50", 0, 0}, {"150", "150", 4, 12}}) {
        SCOPED_TRACE(c.typed.toStdString());
        ParserFixture f;
        f.open();
        ScriptedAskScope ask;
        f.page->m_traceCountEdit->setText(c.typed);
        f.page->parse();
        EXPECT_EQ(f.page->m_traceCountEdit->text(), c.shown);
        EXPECT_EQ(ask.ask->said.size(), c.shots ? 0u : 1u);
        if (!c.shots) {
            EXPECT_EQ(ask.ask->said[0].title, "Parse trace count");
            EXPECT_FALSE(f.page->m_shotParser && f.page->m_shotParser->lineCount() > 0);
            continue;
        }
        EXPECT_EQ(f.page->m_shotParser->ShotLineID.size(), c.shots);
        EXPECT_EQ(f.page->m_shotParser->lineCount(), c.lines);
    }
    ParserFixture f(false);
    f.parseAll();
    ASSERT_EQ(f.page->m_shotParser->ShotLineID.size(), 6u);
    for (const auto& lines : f.page->m_shotParser->ShotLineID) EXPECT_EQ(lines, (std::vector<int64_t>{1}));
    EXPECT_EQ(f.page->m_shotParser->ShotLineLookupMap[2].at(1).size(), 60u);
    f.page->m_parseCount->setChecked(true);
    f.page->parseOptions();
    EXPECT_TRUE(f.page->m_traceCountEdit->isEnabled());
    f.page->m_parseEntire->setChecked(true);
    f.page->parseOptions();
    EXPECT_FALSE(f.page->m_traceCountEdit->isEnabled());
}

// A map press loads the nearest shot's 60 traces, resampled to 4 ms,
// normalised and sorted by station line then station point; the processed
// copy is drawn. A press before any parse does nothing.
TEST(GeometryParserWindow, MapPressLoadsNearestShot)
{
    ParserFixture f;
    f.page->selectShotAt(0, 0);
    EXPECT_FALSE(f.page->m_shotGather);
    f.parseAll();
    f.page->selectShotAt(310, 490);
    ASSERT_TRUE(f.page->m_shotGather);
    Gather& g = *f.page->m_shotGather;
    ASSERT_EQ(g.traceCount(), 60);
    int64_t previous = -1;
    std::set<int64_t> indices;
    for (int32_t i = 0; i < 60; ++i) {
        const int64_t line = g.getHeaderInt64(i, Hdr::Station, Hdr::LineNumber);
        const int64_t point = g.getHeaderInt64(i, Hdr::Station, Hdr::PointNumber);
        EXPECT_GE(line * 1000 + point, previous);
        previous = line * 1000 + point;
        const int64_t index = g.getHeaderInt64(i, Hdr::Trace, Hdr::IndexInFile);
        EXPECT_GE(index, 180);
        EXPECT_LT(index, 240);
        indices.insert(index);
        const std::shared_ptr<Trace> t = g.getTrace(i, false);
        EXPECT_FLOAT_EQ(t->m_sampleInterval, 4.0f);
        const std::shared_ptr<Array_Float_1D> s = t->getSamples();
        double mean = 0;
        for (uint64_t k = 0; k < s->length; ++k) mean += s->m_data[k];
        EXPECT_NEAR(mean / double(s->length), 0.0, 1e-3);
    }
    EXPECT_EQ(indices.size(), 60u);
    EXPECT_EQ(g.getHeaderInt64(0, Hdr::Station, Hdr::LineNumber), 10);
    ASSERT_TRUE(f.page->m_gather);
    EXPECT_EQ(f.page->m_gather->traceCount(), 60);
    Tarnwick::Test::screenshot(*f.page, "geometry_parser_shot", 1400, 900);
}

// A grouping that lost its shots beside a whole shot table: the press drops
// the shot, empties the plot, says so once and reads nothing.
TEST(GeometryParserWindow, RowOutsideGroupingReadsNothing)
{
    ParserFixture f;
    f.parseAll();
    f.page->selectShotAt(310, 490);
    ASSERT_TRUE(f.page->m_gather);
    f.page->m_shotParser = std::make_shared<ShotParser>();
    testing::internal::CaptureStdout();
    f.page->selectShotAt(310, 490);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(f.page->m_shotGather);
    EXPECT_FALSE(f.page->m_gather);
    EXPECT_NE(out.find("SegyWidget_GeometryParser::loadGather bad shot index 3"), std::string::npos);
}

// The first run starts itself 400 ms after a window is built without its
// parsed-info file: cancelling the SEG-Y dialog keeps everything, the saves
// write nothing and the trend dialog does not open.
TEST(GeometryParserWindow, FirstRunDialogs)
{
    ParserFixture f;
    f.page->m_file = RootPath();
    Tarnwick::Test::ModalAnswers answers;
    answers.cancel();
    testing::internal::CaptureStdout();
    const QDeadlineTimer deadline(60000);
    while (answers.m_seen.empty() && !deadline.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::processEvents(QEventLoop::AllEvents, 100);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(answers.m_seen.size(), 1u);
    EXPECT_EQ(answers.m_seen[0].title, "Segy dictionary editor");
    EXPECT_NE(out.find("SegyWidget_GeometryParser::saveParseFile() m_shotParser null"), std::string::npos);
    EXPECT_FALSE(QFile::exists(f.dir.filePath("demo.corvistra")));
    EXPECT_EQ(f.page->m_html, "<html><BODY BGCOLOR=\"#FFCCCC\"><h3>Segy file not valid</h3><p>Please select a valid "
                              "segy file</p></body></html>");

    // After a parse the trend dialog opens; its edits stay, whatever the answer,
    // and are saved.
    f.page->m_file = VelmoraAppData::root_path_of(f.dir.filePath("demo.corvistra").toStdString());
    f.parseAll();
    answers.then([](QWidget* w) {
        auto* trend = w->findChild<ParserTrendWidget*>();
        ASSERT_TRUE(trend);
        Tarnwick::Test::screenshot(*trend, "parser_trend_dialog", 1300, 950);
        trend->m_mapClick->WorldX = 200;
        trend->m_mapClick->WorldY = 500;
        trend->handleMapClick(trend->m_mapClick.get());
        trend->handleAddSet();
        Tarnwick::Test::screenshot(*trend, "parser_trend_picked", 1300, 950);
        Tarnwick::Test::ModalAnswers::reject()(w);
    });
    f.page->openTrendDialog();
    ASSERT_EQ(answers.m_seen.size(), 2u);
    EXPECT_EQ(answers.m_seen[1].title, "Define moveout trend");
    ASSERT_EQ(f.page->m_moveoutTrend->location_count(), 1);
    EXPECT_EQ(f.page->m_moveoutTrend->location_get(0)->m_picks,
              (std::vector<std::pair<double, double>>{{4000, 20000}}));
    EXPECT_NE(f.page->m_trendHtml.find("Moveout trend defined"), std::string::npos);
    auto store = VelmoraFileSystem::instance().dataStore_read(
        VelmoraAppData::root_path_of(f.dir.filePath("demo.corvistra").toStdString()));
    ASSERT_TRUE(store);
    auto trend = store->moveoutTrend_get("MoveoutTrend");
    ASSERT_TRUE(trend);
    EXPECT_EQ(trend->location_count(), 1);
}

namespace {

// A stand-in picking service: two models answer every shot at once.
class AnsweringService : public PickServiceLink {
public:
    explicit AnsweringService(SegyWidget_GeometryParser* page) : m_page(page) {}
    void sendShot(const std::shared_ptr<Gather>& gather) override
    {
        ++m_sent;
        EXPECT_EQ(gather, m_page->m_gather);
        m_page->addModels({"A", "B"});
        m_page->m_picks["A"][7] = {100, 1.5f};
        m_page->m_picks["B"][7] = {120, 1.6f};
        m_page->m_picks["B"][8] = {50, 2.0f};
        m_page->picksFinished();
    }
    SegyWidget_GeometryParser* m_page;
    int m_sent = 0;
};

std::shared_ptr<Gather> gatherOfIndices(const std::vector<int64_t>& indices)
{
    auto g = std::make_shared<Gather>();
    const int32_t slot = g->headerIndexAdd(Hdr::Trace, Hdr::IndexInFile, 3);
    for (int64_t i : indices) g->newTrace()->setHeaderInt64(slot, i);
    return g;
}

}  // namespace

// Model colours cycle through five; the average is the mean over the models
// (a missing pick counts 0); the threshold blanks picks whose metric does not
// exceed it; the send button waits for the service's answer.
TEST(GeometryParserPicks, ModelsAverageAndThreshold)
{
    ParserFixture f;
    SegyWidget_GeometryParser& page = *f.page;
    EXPECT_EQ(page.m_importedPicks->m_names, (std::vector<std::string>{"Pick_User"}));
    page.addModels({"M1", "M2", "M3", "M4", "M5", "M6"});
    ASSERT_EQ(page.m_modelPicks->m_names.size(), 7u);
    EXPECT_EQ(page.m_modelPicks->m_pickers[5]->m_color, QColor(255, 0, 0));
    page.addModels({"A", "B"});
    EXPECT_EQ(page.m_modelPicks->m_names, (std::vector<std::string>{"A", "B", "Pick_NN_Average"}));
    const QColor colours[3] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(page.m_modelPicks->m_pickers[size_t(i)]->m_color, colours[i]);
    EXPECT_EQ(page.m_picks.size(), 3u);

    page.m_gather = gatherOfIndices({7, 8, 9});
    EXPECT_TRUE(page.m_sendButton->isEnabled());
    page.sendGather();
    EXPECT_FALSE(page.m_sendButton->isEnabled());
    auto service = std::make_shared<AnsweringService>(&page);
    page.m_pickService = service;
    page.sendGather();
    EXPECT_EQ(service->m_sent, 1);
    EXPECT_TRUE(page.m_sendButton->isEnabled());
    Gather& g = *page.m_gather;
    EXPECT_DOUBLE_EQ(g.getHeader(0, Hdr::Trace, "Pick_NN_Average"), 110);
    EXPECT_DOUBLE_EQ(g.getHeader(1, Hdr::Trace, "Pick_NN_Average"), 25);
    EXPECT_DOUBLE_EQ(g.getHeader(2, Hdr::Trace, "Pick_NN_Average"), 0);
    EXPECT_FLOAT_EQ(page.m_picks["Pick_NN_Average"][8].time, 25);

    page.m_staLtaSlider->setValue(1.5);
    page.updatePicks();
    EXPECT_DOUBLE_EQ(g.getHeader(0, Hdr::Trace, "A"), -9999);
    EXPECT_DOUBLE_EQ(g.getHeader(0, Hdr::Trace, "B"), 120);
    EXPECT_DOUBLE_EQ(g.getHeader(1, Hdr::Trace, "B"), 50);
    EXPECT_DOUBLE_EQ(g.getHeader(0, Hdr::Trace, "Pick_NN_Average"), 110);
    page.m_staLtaSlider->setValue(1.8);
    page.updatePicks();
    EXPECT_DOUBLE_EQ(g.getHeader(0, Hdr::Trace, "B"), -9999);
    EXPECT_DOUBLE_EQ(g.getHeader(1, Hdr::Trace, "B"), 50);
}

namespace {

void press(ParserTrendWidget& w, double x, double y)
{
    w.m_mapClick->WorldX = x;
    w.m_mapClick->WorldY = y;
    w.handleMapClick(w.m_mapClick.get());
}

void pick(ParserTrendWidget& w, double offset, double time)
{
    w.m_trendClick->WorldX = offset;
    w.m_trendClick->WorldY = time;
    w.handleTrendClick(w.m_trendClick.get());
}

std::vector<double> offsets(const std::shared_ptr<MoveoutTrendData_Location>& location)
{
    std::vector<double> result;
    for (const auto& p : location->m_picks) result.push_back(p.first);
    return result;
}

}  // namespace

// The trend editor on a parsed survey: presses select or make locations,
// "Add" and presses on the offset display add pairs relative to the trend,
// a close second pick replaces the first, unreadable edits fall back.
TEST(ParserTrend, LocationsAndPicks)
{
    ParserFixture f;
    f.parseAll();
    SegyWidget_GeometryParser& page = *f.page;
    ParserTrendWidget w(page.m_moveoutTrend, page.m_segy, page.m_headerMap, page.m_shotParser, page.m_shotTable);
    w.handleAddSet();
    pick(w, 1500, 20);
    EXPECT_TRUE(page.m_moveoutTrend->m_list.empty());

    press(w, 200, 500);
    ASSERT_EQ(page.m_moveoutTrend->m_list.size(), 1u);
    ASSERT_TRUE(w.m_offsetGather);
    EXPECT_EQ(w.m_offsetGather->traceCount(), 60);
    pick(w, 1500, 20);
    const auto first = page.m_moveoutTrend->m_selected;
    EXPECT_EQ(first->m_picks, (std::vector<std::pair<double, double>>{{1500, 20}}));
    w.handleAddSet();
    EXPECT_EQ(first->m_picks, (std::vector<std::pair<double, double>>{{1500, 20}, {4000, 20000}}));
    // The trend time at 3000 is 20 + 1500 / 2500 * 19980 = 12008.
    pick(w, 3000, 2);
    EXPECT_EQ(first->m_picks.size(), 2u);
    EXPECT_NEAR(first->m_picks[1].second, 12010, 1e-6);

    w.m_pickSeparationEdit->setText("500");
    pick(w, 1000, 5);
    pick(w, 1300, 5);
    EXPECT_EQ(offsets(first), (std::vector<double>{1300, 3000}));

    press(w, 200 + 1500, 500);
    EXPECT_EQ(page.m_moveoutTrend->m_list.size(), 1u);
    press(w, 200 + 2500, 500);
    EXPECT_EQ(page.m_moveoutTrend->m_list.size(), 2u);

    // A number the trend would be changed with that is no number or lies
    // outside its range is refused on its field and kept: no location is
    // made and no pick added.
    const auto second = page.m_moveoutTrend->m_selected;
    ASSERT_NE(second, first);
    struct Refused {
        QLineEdit* edit;
        const char* typed;
        const char* field;
        void (*act)(ParserTrendWidget&);
    };
    const auto add = [](ParserTrendWidget& t) { t.handleAddSet(); };
    for (const Refused& r :
         {Refused{w.m_velocityEdit, "abc", "Velocity", add}, Refused{w.m_offsetEdit, "50000", "Offset", add},
          Refused{w.m_pickSeparationEdit, "", "Minimum offset pick separation", add},
          Refused{w.m_pickSeparationEdit, "5", "Minimum offset pick separation",
                  [](ParserTrendWidget& t) { pick(t, 3500, 10); }},
          Refused{w.m_locationSpacingEdit, "abc", "Minimum location spacing",
                  [](ParserTrendWidget& t) { press(t, 200 + 5000, 500); }}}) {
        SCOPED_TRACE(std::string(r.field) + " " + r.typed);
        const QString kept = r.edit->text();
        const auto picks = second->m_picks;
        ScriptedAskScope ask;
        r.edit->setText(r.typed);
        r.act(w);
        EXPECT_EQ(r.edit->text(), r.typed);
        ASSERT_EQ(ask.ask->said.size(), 1u);
        EXPECT_EQ(ask.ask->said[0].title, r.field);
        EXPECT_EQ(page.m_moveoutTrend->m_list.size(), 2u);
        EXPECT_EQ(page.m_moveoutTrend->m_selected, second);
        EXPECT_EQ(second->m_picks, picks);
        r.edit->setText(kept);
    }
    w.m_velocityEdit->setText("6500");
    w.handleAddSet();
    EXPECT_TRUE(std::count(second->m_picks.begin(), second->m_picks.end(),
                           std::pair<double, double>(4000, 4000 * 1000.0 / 6500)));

    w.m_minOffsetEdit->setText("abc");
    w.reloadTrendPlot();
    EXPECT_EQ(w.m_minOffsetEdit->text(), "20000");
    ASSERT_TRUE(w.m_azimuthGatherDisplay);
    EXPECT_EQ(w.m_azimuthGatherDisplay->traceCount(), 0);

    w.handleClearTrend();
    EXPECT_TRUE(page.m_moveoutTrend->m_list.empty());
    page.updateStatus();
    EXPECT_NE(page.m_trendHtml.find("Moveout trend not defined"), std::string::npos);
}
