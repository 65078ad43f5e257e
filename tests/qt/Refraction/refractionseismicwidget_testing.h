/*
 * Turns a SyntheticLine into datasets under the test data root, merges them and puts a
 * RefractionSeismicWidget on the merge for tests to drive and read. A test makes a LineMerge
 * first, checks its built flag, and hands its merge to makePicker; clickMap, show and saveGrab
 * then act on the window, while traceValue reads back single values from a gather. A counter added
 * with addCounter sits in the window's own stream, so its count shows what that stream has run.
 * Qt's warnings go through one static list, since a message handler is a plain function and cannot
 * carry state.
 */
#pragma once

// What the picking window tests share: pickers built with their connections
// checked, merges of the synthetic line, a counting stream item, map clicks
// and window grabs.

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

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Test {


// Counts the gathers it processes and marks their traces "Counted"; gives
// the model it was handed as its delay-time model.
class CountingItem : public StreamItem {
public:
    // Each item gets a DataStore of its own; only the stream's shared data is common to it and its
    // clones.
    explicit CountingItem(const std::shared_ptr<StreamSharedData>& shared)
        : StreamItem(shared, std::make_shared<DataStore>(), "Test_Counting", "Test", "Counting item")
    {
    }
    // A clone starts with count 0 and no model, so gathers processed by a clone do not show in the
    // count of the item it came from.
    std::shared_ptr<StreamItem> clone() override { return std::make_shared<CountingItem>(m_shared); }
    std::shared_ptr<Gather> process(std::shared_ptr<Gather> gather) override
    {
        // The call is counted even for a null gather; only the mark needs a gather. The gather is
        // marked in place and the same pointer goes on.
        ++m_count;
        if (gather) gather->setFlag("Counted", true);
        return gather;
    }
    // Null until a test sets m_model.
    std::shared_ptr<Model_DT> dtModel() override { return m_model; }
    int m_count = 0;
    std::shared_ptr<Model_DT> m_model;
};

// Stream editor without any user interface, there to carry a CountingItem into a sequence. The
// typed m_counter and the base's m_item point to the same object, so a test reads the count of the
// very item the stream holds.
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
        // The new editor makes a counter of its own, so the pointer from addCounter covers only
        // the editor that was appended.
        return std::make_shared<CountingEditor>(m_sharedData);
    }
    void refreshFromGather() override {}
    void applyToItem() override {}
    QWidget* editorWidget() override { return nullptr; }
    std::string className() const override { return "Test_Counting_UI"; }
    std::shared_ptr<CountingItem> m_counter;
};

// The editor is built on the shared data of the picker's own stream editor, so the item belongs to
// the same stream as its neighbours. The counter returned is shared with the editor and stays
// valid after the window is gone.
inline std::shared_ptr<CountingItem> addCounter(RefractionSeismicWidget& picker)
{
    auto editor = std::make_shared<CountingEditor>(picker.m_streamEditor->m_sharedData);
    picker.m_streamEditor->m_sequence->append(editor);
    return editor->m_counter;
}

// Qt's complaints about connections, gathered while a window is built.
inline std::vector<std::string>& connectWarnings()
{
    // A static local of an inline function is one object for the whole program, whichever test
    // file calls it; it therefore keeps old warnings until makePicker clears it.
    static std::vector<std::string> warnings;
    return warnings;
}

// While this handler is installed it replaces the previous one, so messages that are not
// connection warnings are dropped.
inline void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg && text.contains("QObject::connect")) connectWarnings().push_back(text.toStdString());
}

// The object name is built from the kind: "Shot" gives "ShotPicker". The handler is in place only
// during construction, and the former one is back before the checks run.
inline std::unique_ptr<RefractionSeismicWidget> makePicker(const std::shared_ptr<Program_Merge>& merge, const char* kind,
                                                    int number = 1)
{
    connectWarnings().clear();
    QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    const std::string base = std::string(kind) + "Picker";
    auto picker = std::make_unique<RefractionSeismicWidget>(merge, base, number, true, kind);
    qInstallMessageHandler(previous);
    EXPECT_TRUE(picker->m_connectionsOk);
    // The streamed part is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(connectWarnings().empty()) << connectWarnings().front();
    return picker;
}

// The gather of station s of the line: one trace per shot, in shot order.
inline std::shared_ptr<Gather> stationGather(const SyntheticLine& line, int32_t s)
{
    // The station is fixed and the shot varies, the reverse of a shot gather. Each vector below
    // gets one entry per shot, so that entry k belongs to trace k.
    const int32_t station = line.stationPoint(s);
    std::vector<std::vector<float>> traces(static_cast<size_t>(line.shots));
    std::vector<double> points, eastings, picks, channels;
    for (int32_t k = 0; k < line.shots; ++k) {
        for (int32_t i = 0; i < line.samples; ++i)
            traces[size_t(k)].push_back(line.sample(line.shotPoint(k), station, i));
        points.push_back(line.shotPoint(k));
        eastings.push_back(line.easting(line.shotPoint(k)));
        picks.push_back(line.firstBreakMs(line.shotPoint(k), station));
        // All traces share one receiver and so one channel: station 0 gives channel 1 throughout.
        channels.push_back(s + 1);
    }
    auto g = gatherOfSamples(traces, line.sampleInterval);
    // Header values that do not change along the gather are spread to one entry per trace.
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
inline bool buildPairMerge(const std::string& root, const std::string& name, const SyntheticLine& line)
{
    const std::string shots = root + "/Datasets/" + name + "_Shots";
    const std::string stations = root + "/Datasets/" + name + "_Stations";
    // Both datasets come from the same formulae, so a trace found in one order has an equal
    // partner in the other. Each builder is finished before the next starts, and both before the
    // merge reads them.
    for (const auto& [path, order] : {std::pair{shots, "Shot"}, std::pair{stations, "Station"}}) {
        SeismicDatasetBuilder builder(Hdr::DatasetMethod_Seismic, VelmoraAppData::root_path_of(path), order, "Meters", true, 25.0);
        builder.Digi = line.sampleInterval;
        // The length in time follows from the samples: 60 samples at an interval of 4 give 240.
        builder.MaxTime = line.samples * line.sampleInterval;
        // The order is a plain character pointer here; the std::string makes this a comparison of
        // text and not of addresses.
        if (std::string(order) == "Shot")
            for (int32_t k = 0; k < line.shots; ++k) builder.add_gather(line.shotGather(k));
        else
            for (int32_t s = 0; s < line.stations; ++s) builder.add_gather(stationGather(line, s));
        if (!builder.finish()) return false;
    }
    MergeBuilder_SeismicDataset merging;
    merging.m_binaryDatasets = {VelmoraAppData::root_path_of(shots), VelmoraAppData::root_path_of(stations)};
    // Googletest allows one stdout capture at a time, so a caller must not have one running when
    // it gets here.
    testing::internal::CaptureStdout();
    const bool built = merging.build(name, VelmoraAppData::data_root(root), 25.0, "Meters");
    testing::internal::GetCapturedStdout();
    return built && merging.m_merge;
}

// Builds the data on disk and then opens the merge by name. The merge object is made even when the
// build failed, so a test looks at built before it relies on merge.
struct LineMerge {
    LineMerge(const std::string& name, const SyntheticLine& line, bool bothOrders = false)
    {
        root = VelmoraAppData::instance().velmoraPath().text();
        built = bothOrders ? buildPairMerge(root, name, line) : buildLineMerge(root, name, line);
        merge = std::make_shared<Program_Merge>(name, VelmoraAppData::data_root(root), false, -9999);
        folder = root + "/Merges/" + name;
    }
    bool built = false;
    std::string root;
    std::string folder;
    std::shared_ptr<Program_Merge> merge;
};

// Handles the pending show, layout and paint events at once, so that a test sees the window at its
// final size.
inline void show(QWidget& w)
{
    w.resize(1400, 800);
    w.show();
    QApplication::processEvents();
}

// The map's selection of the shot or station nearest (x, y), as a click.
inline void clickMap(RefractionSeismicWidget& picker, double x, double y)
{
    // grab() renders the plot even if the window was never shown, so the map has been painted once
    // before the click arrives.
    picker.m_mapWidget->m_plot->m_plot->grab();
    picker.m_mapWidget->leftClick(x, y);
}

// Identifiers are compared as whole numbers, not as floating-point header values.
inline int64_t idAt(Gather& g, int32_t i, const char* column) { return int64_t(g.getHeader(i, Hdr::Trace, column)); }

// The ("Trace", column) of the trace of (shot, station); -1e99 without one.
inline double traceValue(const std::shared_ptr<Gather>& g, int64_t shot, int64_t station, const char* table,
                  const char* column)
{
    // A null gather gives the same answer as a missing trace, a value far outside any pick time.
    // The Trace table serves to match the ids; the value itself is read from the table passed in,
    // and the first match wins.
    if (!g) return -1e99;
    for (int32_t i = 0; i < g->traceCount(); ++i)
        if (idAt(*g, i, Hdr::ShotID) == shot && idAt(*g, i, Hdr::StationID) == station)
            return g->getHeader(i, table, column);
    return -1e99;
}

// The window is rendered and checked on every run, but a file is written only when the environment
// variable names a directory. The suffix of name decides the image format.
inline void saveGrab(QWidget& w, const char* name)
{
    const QImage image = w.grab().toImage();
    EXPECT_FALSE(image.isNull());
    if (const char* dir = std::getenv("VELMORA_TEST_GRAB_DIR")) image.save(QString(dir) + "/" + name);
}

}  // namespace Tarnwick::Test
