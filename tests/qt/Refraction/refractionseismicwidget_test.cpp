#include "qt/Refraction/refractionseismicwidget.h"

#include "data/DelayTime/model_dt.h"
#include "data/Gather/gather.h"
#include "data/Gather/picker.h"
#include "data/Gather/stream.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/DelayTime/delaytimegeometrywidget.h"
#include "qt/DelayTime/modelfreegeometrywidget.h"
#include "qt/Graphics/gatherwidgets.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/Graphics/pr_gathermap.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Graphics/widgets.h"
#include "qt/Refraction/refractionmapwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Stream/streameditorwidget.h"
#include "qt/Stream/streamitem_ui.h"
#include "qt/Stream/streamitemsequence_ui.h"
#include "qt/Test/frequencywidget.h"
#include "tests/data/Job/flow_testing.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Counts the gathers it processes and marks their traces "Counted"; gives
// the model it was handed as its delay-time model.
class CountingItem : public StreamItem {
public:
    explicit CountingItem(const std::shared_ptr<StreamSharedData>& shared)
        : StreamItem(shared, std::make_shared<DataStore>(), "Test_Counting", "Test", "Counting item")
    {
    }
    std::shared_ptr<StreamItem> clone() override { return std::make_shared<CountingItem>(m_shared); }
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override
    {
        ++m_count;
        if (gather) gather->setFlag("Counted", true);
        return gather;
    }
    std::shared_ptr<Model_DT> dtModel() override { return m_model; }
    int m_count = 0;
    std::shared_ptr<Model_DT> m_model;
};

class CountingEditor : public StreamItem_UI {
public:
    explicit CountingEditor(const std::shared_ptr<StreamSharedData>& shared)
        : StreamItem_UI(shared, std::make_shared<DataStore>())
    {
        m_counter = std::make_shared<CountingItem>(m_sharedData);
        m_item = m_counter;
    }
    std::shared_ptr<StreamItem_UI> create(const std::shared_ptr<DataStore>&) override
    {
        return std::make_shared<CountingEditor>(m_sharedData);
    }
    void refreshFromGather() override {}
    void applyToItem() override {}
    QWidget* editorWidget() override { return nullptr; }
    std::string className() const override { return "Test_Counting_UI"; }
    std::shared_ptr<CountingItem> m_counter;
};

std::shared_ptr<CountingItem> addCounter(RefractionSeismicWidget& picker)
{
    auto editor = std::make_shared<CountingEditor>(picker.m_streamEditor->m_sharedData);
    picker.m_streamEditor->m_sequence->append(editor);
    return editor->m_counter;
}

// Qt's complaints about connections, gathered while a window is built.
std::vector<std::string>& connectWarnings()
{
    static std::vector<std::string> warnings;
    return warnings;
}

void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg && text.contains("QObject::connect")) connectWarnings().push_back(text.toStdString());
}

std::unique_ptr<RefractionSeismicWidget> makePicker(const std::shared_ptr<Program_Merge>& merge, const char* kind,
                                                    int number = 1)
{
    connectWarnings().clear();
    QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    const std::string base = std::string(kind) + "Picker";
    auto picker = std::make_unique<RefractionSeismicWidget>(merge, base, number, true, kind);
    qInstallMessageHandler(previous);
    EXPECT_TRUE(picker->m_connectionsOk);
    EXPECT_TRUE(connectWarnings().empty()) << connectWarnings().front();
    return picker;
}

// The gather of station s of the line: one trace per shot, in shot order.
std::shared_ptr<Gather> stationGather(const SyntheticLine& line, int32_t s)
{
    const int32_t station = line.stationPoint(s);
    std::vector<std::vector<float>> traces(static_cast<size_t>(line.shots));
    std::vector<double> points, eastings, picks, channels;
    for (int32_t k = 0; k < line.shots; ++k) {
        for (int32_t i = 0; i < line.samples; ++i)
            traces[size_t(k)].push_back(line.sample(line.shotPoint(k), station, i));
        points.push_back(line.shotPoint(k));
        eastings.push_back(line.easting(line.shotPoint(k)));
        picks.push_back(line.firstBreakMs(line.shotPoint(k), station));
        channels.push_back(s + 1);
    }
    auto g = gatherOfSamples(traces, line.sampleInterval);
    const auto all = [&](double v) { return std::vector<double>(static_cast<size_t>(line.shots), v); };
    setHeaderValues(*g, "Shot", "LineNumber", all(1), 1);
    setHeaderValues(*g, "Shot", "PointNumber", points, 1);
    setHeaderValues(*g, "Shot", "PointIndex", all(1), 1);
    setHeaderValues(*g, "Shot", "Easting", eastings);
    setHeaderValues(*g, "Shot", "Northing", all(5000));
    setHeaderValues(*g, "Shot", "Elevation", all(50));
    setHeaderValues(*g, "Station", "LineNumber", all(1), 1);
    setHeaderValues(*g, "Station", "PointNumber", all(station), 1);
    setHeaderValues(*g, "Station", "PointIndex", all(1), 1);
    setHeaderValues(*g, "Station", "Easting", all(line.easting(station)));
    setHeaderValues(*g, "Station", "Northing", all(5000));
    setHeaderValues(*g, "Station", "Elevation", all(40));
    setHeaderValues(*g, "Trace", "Pick_User", picks);
    setHeaderValues(*g, "Trace", "Channel", channels, 1);
    return g;
}

// The line as a shot-ordered and a station-ordered dataset, merged.
bool buildPairMerge(const std::string& root, const std::string& name, const SyntheticLine& line)
{
    const std::string shots = root + "/Datasets/" + name + "_Shots";
    const std::string stations = root + "/Datasets/" + name + "_Stations";
    for (const auto& [path, order] : {std::pair{shots, "Shot"}, std::pair{stations, "Station"}}) {
        SeismicDatasetBuilder builder(Hdr::DatasetMethod_Seismic, path, order, "Meters", true, 25.0);
        builder.Digi = line.sampleInterval;
        builder.MaxTime = line.samples * line.sampleInterval;
        if (std::string(order) == "Shot")
            for (int32_t k = 0; k < line.shots; ++k) builder.add_gather(line.shotGather(k));
        else
            for (int32_t s = 0; s < line.stations; ++s) builder.add_gather(stationGather(line, s));
        if (!builder.finish()) return false;
    }
    MergeBuilder_SeismicDataset merging;
    merging.m_binaryDatasets = {shots, stations};
    testing::internal::CaptureStdout();
    const bool built = merging.build(name, root, 25.0, "Meters");
    testing::internal::GetCapturedStdout();
    return built && merging.m_merge;
}

struct LineMerge {
    LineMerge(const std::string& name, const SyntheticLine& line, bool bothOrders = false)
    {
        root = VelmoraAppData::instance().velmoraPath();
        built = bothOrders ? buildPairMerge(root, name, line) : buildLineMerge(root, name, line);
        merge = std::make_shared<Program_Merge>(name, root, false, -9999);
        folder = root + "/Merges/" + name;
    }
    bool built = false;
    std::string root;
    std::string folder;
    std::shared_ptr<Program_Merge> merge;
};

void show(QWidget& w)
{
    w.resize(1400, 800);
    w.show();
    QApplication::processEvents();
}

// The map's selection of the shot or station nearest (x, y), as a click.
void clickMap(RefractionSeismicWidget& picker, double x, double y)
{
    picker.m_mapWidget->m_plot->m_plot->grab();
    picker.m_mapWidget->leftClick(x, y);
}

int64_t idAt(Gather& g, int32_t i, const char* column) { return int64_t(g.getHeader(i, Hdr::Trace, column)); }

// The ("Trace", column) of the trace of (shot, station); -1e99 without one.
double traceValue(const std::shared_ptr<Gather>& g, int64_t shot, int64_t station, const char* table,
                  const char* column)
{
    if (!g) return -1e99;
    for (int32_t i = 0; i < g->traceCount(); ++i)
        if (idAt(*g, i, Hdr::ShotID) == shot && idAt(*g, i, Hdr::StationID) == station)
            return g->getHeader(i, table, column);
    return -1e99;
}

void saveGrab(QWidget& w, const char* name)
{
    const QImage image = w.grab().toImage();
    EXPECT_FALSE(image.isNull());
    if (const char* dir = std::getenv("VELMORA_TEST_GRAB_DIR")) image.save(QString(dir) + "/" + name);
}

}  // namespace

TEST(RefractionSeismicWidget, ConstructionLayoutAndStoredOptions)
{
    SyntheticLine line;
    line.stations = 6;
    line.shots = 2;
    LineMerge m("PickerLayout", line);
    ASSERT_TRUE(m.built);
    const std::string store = m.folder + "/PickerGuiOptions/ShotPicker1.store";
    {
        auto picker = makePicker(m.merge, "Shot");
        EXPECT_EQ(picker->objectName(), "RefractionSeismicWidget");
        EXPECT_EQ(picker->number(), 1);
        EXPECT_EQ(picker->gatherOrder(), "Shot");
        EXPECT_EQ(picker->orientation(), Qt::Horizontal);
        ASSERT_TRUE(QFile::exists(QString::fromStdString(store)));
        auto record = VelmoraFileSystem::instance().dataStore_read(store);
        EXPECT_EQ(record->tree_keys(), (std::vector<std::string>{"m_backgroundWidget", "m_displayWidget",
                                                                 "m_groupWidget", "m_navWidget",
                                                                 "m_pickDisplayWidget"}));
        EXPECT_EQ(picker->m_streamEditor->m_path, m.folder + "/Streams/Picker_1.stream");
        auto visible = [](const auto& strips) {
            int n = 0;
            for (auto* s : strips) n += s->isHidden() ? 0 : 1;
            return n;
        };
        EXPECT_EQ(visible(picker->m_headerPlots), 1);
        EXPECT_EQ(visible(picker->m_footerPlots), 0);
        EXPECT_EQ(visible(picker->m_headerTexts), 3);
        picker->m_headerTextCount->setCurrentIndex(0);
        EXPECT_EQ(visible(picker->m_headerTexts), 0);
        EXPECT_EQ(picker->m_pickVersionCombo->currentText(), "Pick_User");
        EXPECT_EQ(picker->m_leftTabs->count(), 7);
        EXPECT_EQ(picker->m_leftTabs->tabToolTip(0), "Gather navigation");
        EXPECT_EQ(picker->m_rightTabs->count(), 5);
        EXPECT_FALSE(picker->m_stationLineEdit->isEnabled());
        EXPECT_TRUE(picker->m_timer->isActive());
        EXPECT_EQ(picker->m_timer->interval(), 5000);
        EXPECT_EQ(picker->m_navWidget->gatherKind(), "Shot");

        // An unchanged record is not written again; a changed one is.
        picker->handleTimer();
        QFile::remove(QString::fromStdString(store));
        picker->handleTimer();
        EXPECT_FALSE(QFile::exists(QString::fromStdString(store)));
        picker->m_displayWidget->m_wiggleOverlap->setText("3.5");
        picker->handleTimer();
        EXPECT_TRUE(QFile::exists(QString::fromStdString(store)));
    }
    // Reopened, the window shows the changed option; the station picker of
    // the same number shares the stream file.
    auto again = makePicker(m.merge, "Shot");
    EXPECT_EQ(again->m_displayWidget->m_wiggleOverlap->text(), "3.5");
    auto station = makePicker(m.merge, "Station");
    EXPECT_TRUE(QFile::exists(QString::fromStdString(m.folder + "/PickerGuiOptions/StationPicker1.store")));
    EXPECT_EQ(station->m_streamEditor->m_path, again->m_streamEditor->m_path);
    EXPECT_EQ(station->m_navWidget->gatherKind(), "Station");
}

TEST(RefractionSeismicWidget, WithoutAMergeReportsOnceAndStaysInert)
{
    const int64_t before = ErrorReporter::instance().errorCount();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    RefractionSeismicWidget picker(nullptr, "ShotPicker", 1, true, "Shot");
    testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ErrorReporter::instance().errorCount(), before + 1);
    EXPECT_NE(out.find("project null????"), std::string::npos);
    EXPECT_EQ(picker.m_timer, nullptr);
    ASSERT_NE(picker.m_plot, nullptr);
    picker.handleMapClicked();
    picker.handleTimer();
    picker.processGather();
    picker.loadPlot();
    picker.grouping_handle();
    picker.handle_daf();
    picker.handleExtraCombo(1);
    picker.handle_picks_modified(std::make_shared<PickModData>(nullptr, "Pick_User"));
    picker.handle_shot_killed(1, true);
    picker.handle_station_killed(1, true);
    picker.handle_traces_killed({{1, 1}}, true);
    picker.handle_shot_moved(1);
    picker.handle_shot_polarity_flipped(1);
    picker.handle_trend_modified();
    picker.handle_trace_column_added();
    picker.handle_database_modified();
    picker.handleDTFinished("x", 1);
    EXPECT_EQ(ErrorReporter::instance().errorCount(), before + 1);
}

TEST(RefractionSeismicWidget, MapClickLoadsProcessesAndDrawsTheGather)
{
    SyntheticLine line;
    line.stations = 3;
    line.shots = 1;
    line.samples = 50;
    LineMerge m("PickerClick", line);
    ASSERT_TRUE(m.built);
    auto picker = makePicker(m.merge, "Shot");
    auto counter = addCounter(*picker);
    auto model = std::make_shared<Model_DT>(m.merge->shot_table(), m.merge->station_table(), m.merge->model_grid(),
                                            nullptr);
    counter->m_model = model;
    show(*picker);
    clickMap(*picker, line.easting(line.shotPoint(0)), 5000.0);

    ASSERT_TRUE(picker->m_inputGather);
    ASSERT_EQ(picker->m_inputGather->traceCount(), 3);
    EXPECT_EQ(picker->m_traceCountLabel->text(), "<font color=blue>3 traces</font>");
    EXPECT_EQ(picker->m_idEdit->text().toInt(), picker->m_mapWidget->ClickSelectedID);
    // A trace of zeros in the map's gather is flagged dead.
    std::shared_ptr<Gather> clicked = picker->m_mapWidget->currentGather();
    const std::vector<float> zeros(static_cast<size_t>(line.samples), 0.0f);
    clicked->getTrace(0, false)->setSamples(line.samples, zeros.data(), true);
    picker->handleMapClicked();
    ASSERT_EQ(picker->m_inputGather, clicked);
    EXPECT_TRUE(picker->m_inputGather->getTrace(0, false)->getFlag(Hdr::DeadTrace, false));
    EXPECT_FALSE(picker->m_inputGather->getTrace(2, false)->getFlag(Hdr::DeadTrace, false));
    // The stream ran on a copy of the grouped gather.
    ASSERT_TRUE(picker->m_gather);
    EXPECT_GE(counter->m_count, 1);
    EXPECT_TRUE(picker->m_gather->getTrace(0, false)->getFlag("Counted", false));
    EXPECT_FALSE(picker->m_groupedGather->getTrace(0, false)->getFlag("Counted", false));
    EXPECT_NE(picker->m_gather, picker->m_groupedGather);
    EXPECT_NE(picker->m_groupedGather, picker->m_inputGather);
    // Wiggles in the base layer and as an overlay, grid lines at 100.
    const auto& image = *picker->m_plot->m_plot->m_image;
    ASSERT_EQ(image.m_baseList.size(), 1u);
    EXPECT_EQ(image.m_baseList[0]->m_renderable, picker->m_wiggles);
    bool axisLines = false;
    for (const auto& w : image.m_overlayList)
        if (auto* a = dynamic_cast<PR_AxisLines*>(w->m_renderable.get()))
            axisLines = w->m_layer == 100 && a->m_horizontalLines && !a->m_verticalLines;
    EXPECT_TRUE(axisLines);
    ASSERT_EQ(picker->m_mapWidget->m_extraOverlays.size(), 1u);
    auto* spider = dynamic_cast<PR_GatherSpider*>(picker->m_mapWidget->m_extraOverlays[0].get());
    ASSERT_NE(spider, nullptr);
    EXPECT_EQ(spider->m_gather, picker->m_gather);
    // The geometry panels and the frequency panel follow.
    EXPECT_EQ(picker->m_geometry_dt_widget->m_model, model);
    EXPECT_GE(picker->m_geometry_dt_widget->m_computeCount, 1);
    ASSERT_TRUE(picker->m_geometry_model_free_widget->m_gather);
    EXPECT_NE(picker->m_geometry_model_free_widget->m_gather, picker->m_inputGather);
    EXPECT_EQ(picker->m_frequencyWidget->m_gather, picker->m_gather);
    EXPECT_EQ(picker->m_frequencyWidget->m_traceIndex, -9999);
    EXPECT_GE(picker->m_frequencyWidget->m_recomputeCount, 1);

    // The last enabled item giving a model wins; without one the panel has
    // none.
    auto later = addCounter(*picker);
    later->m_model = std::make_shared<Model_DT>(m.merge->shot_table(), m.merge->station_table(),
                                                m.merge->model_grid(), nullptr);
    picker->handleStream();
    EXPECT_EQ(picker->m_geometry_dt_widget->m_model, later->m_model);
    auto& items = picker->m_streamEditor->m_sequence->m_items;
    items.back()->m_enabled = false;
    picker->handleStream();
    EXPECT_EQ(picker->m_geometry_dt_widget->m_model, model);
    items[items.size() - 2]->m_enabled = false;
    picker->handleStream();
    EXPECT_EQ(picker->m_geometry_dt_widget->m_model, nullptr);
    saveGrab(*picker, "shot_picker_click.png");
}

TEST(RefractionSeismicWidget, TwoPickersFollowTheMergeEndToEnd)
{
    SyntheticLine line;
    line.stations = 12;
    line.shots = 3;
    line.shotStep = 4;
    LineMerge m("PickerPair", line, true);
    ASSERT_TRUE(m.built);
    auto shotPicker = makePicker(m.merge, "Shot");
    auto stationPicker = makePicker(m.merge, "Station");
    auto shotCounter = addCounter(*shotPicker);
    auto stationCounter = addCounter(*stationPicker);
    show(*shotPicker);
    show(*stationPicker);

    // Shot k = 1 at point 106; station at point 104.
    clickMap(*shotPicker, line.easting(line.shotPoint(1)), 5000.0);
    clickMap(*stationPicker, line.easting(104), 5000.0);
    ASSERT_TRUE(shotPicker->m_gather);
    ASSERT_TRUE(stationPicker->m_gather);
    const int64_t shot = shotPicker->m_mapWidget->ClickSelectedID;
    const int64_t station = stationPicker->m_mapWidget->ClickSelectedID;
    EXPECT_EQ(shotPicker->m_gather->traceCount(), line.stations);
    EXPECT_EQ(stationPicker->m_gather->traceCount(), line.shots);
    ASSERT_GT(traceValue(shotPicker->m_gather, shot, station, Hdr::Trace, Hdr::Pick_User), -1e98);

    // A pick saved through the merge reaches all three gathers of both
    // windows without running either stream again.
    const int shotRuns = shotCounter->m_count, stationRuns = stationCounter->m_count;
    auto edited = shotPicker->m_gather->copy();
    for (int32_t i = 0; i < edited->traceCount(); ++i)
        if (idAt(*edited, i, Hdr::StationID) == station) {
            auto t = edited->getTrace(i, false);
            t->setHeader(edited->headerIndex(Hdr::Trace, Hdr::Pick_User), 123.4);
            t->setFlag(Hdr::PickModified, true);
        }
    m.merge->gather_picks_save(edited, Hdr::Pick_User, true);
    for (RefractionSeismicWidget* p : {shotPicker.get(), stationPicker.get()})
        for (const auto& g : {p->m_inputGather, p->m_groupedGather, p->m_gather})
            EXPECT_NEAR(traceValue(g, shot, station, Hdr::Trace, Hdr::Pick_User), 123.4, 1e-3);
    EXPECT_EQ(shotCounter->m_count, shotRuns);
    EXPECT_EQ(stationCounter->m_count, stationRuns);

    // Killing the station re-runs the shot picker's stream with its trace
    // dead; the station picker marks its navigation row.
    m.merge->geometry_kill_station(station, true);
    EXPECT_EQ(shotCounter->m_count, shotRuns + 1);
    EXPECT_EQ(traceValue(shotPicker->m_gather, shot, station, Hdr::Station, Hdr::Killed), 1.0);
    EXPECT_EQ(stationCounter->m_count, stationRuns);

    // A polarity flip keeps the zoom; a new map click fits the new gather.
    shotPicker->m_plot->setZoom(false, 3.0, 5.0, 100.0, 200.0);
    QApplication::processEvents();
    const Viewport2D& v = *shotPicker->m_plot->m_viewport2D;
    const double x0 = v.viewXMin(), x1 = v.viewXMax();
    const double before = traceValue(shotPicker->m_gather, shot, station, Hdr::Shot, Hdr::Polarity);
    m.merge->geometry_flip_shot_polarity(shot);
    QApplication::processEvents();
    EXPECT_EQ(traceValue(shotPicker->m_gather, shot, station, Hdr::Shot, Hdr::Polarity), -before);
    EXPECT_EQ(v.viewXMin(), x0);
    EXPECT_EQ(v.viewXMax(), x1);
    clickMap(*shotPicker, line.easting(line.shotPoint(2)), 5000.0);
    QApplication::processEvents();
    EXPECT_NE(v.viewXMax() - v.viewXMin(), x1 - x0);

    saveGrab(*shotPicker, "shot_picker.png");
    saveGrab(*stationPicker, "station_picker.png");
}
