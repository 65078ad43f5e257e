/*
 * Writes a small SEG-Y volume and its header map into a temporary folder, then drives a
 * VolumeEditorWidget over them the way a user would. The volume arrives either through the import
 * dialog, answered by queued replies, or straight through import_volume; both leave it in the
 * widget's shared data, from which the first map is drawn. A map's combo boxes are set first and
 * reload_plot is called after them, and the tests then read the results back from the labels, the
 * grid and the plot. The last two tests load no volume and only open maps.
 */
#include "qt/Volume/volumeeditorwidget.h"

#include "data/Gather/gather.h"
#include "data/Seismic/segyexporter.h"
#include "data/Seismic/sparsevolume.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Volume/vew_mapwidget.h"
#include "qt/Volume/vew_shareddata.h"
#include "tests/qt/Graphics/map_testing.h"
#include "tests/qt/Segy/stack_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/qt/Shared/tab_pages_testing.h"
#include "tests/tools/screenshot_testing.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace Tarnwick::Test {
namespace {

// 3 x 4 nodes of 100 samples; sample k of node (i, j) holds 1000 i + 100 j + k.
bool writeVolume(const std::string& path)
{
    // The exporter gets the same dictionary that SetUp saves as the header map, so the import
    // looks for inline, crossline and coordinates where they were written.
    SegyExporter exporter(stackDictionary(), VelmoraAppData::root_path_of(path), 100, 4.0f, {});
    if (!exporter.isOpen()) return false;
    auto g = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 100);
    const int32_t il = g->headerIndexAdd(Hdr::Trace, Hdr::Inline, 6);
    const int32_t xl = g->headerIndexAdd(Hdr::Trace, Hdr::Crossline, 6);
    const int32_t x = g->headerIndexAdd(Hdr::Trace, Hdr::CdpX, 6);
    const int32_t y = g->headerIndexAdd(Hdr::Trace, Hdr::CdpY, 6);
    std::vector<float> samples(100);
    int32_t n = 0;
    for (int32_t i = 1; i <= 3; ++i)
        for (int32_t j = 1; j <= 4; ++j) {
            // n runs from 0 to 11 with the crossline changing fastest, so all 12 traces go out as
            // one ensemble.
            auto t = g->getTrace(n++, true);
            t->setHeader(il, i);
            t->setHeader(xl, j);
            t->setHeader(x, 1000.0 + 50.0 * i);
            t->setHeader(y, 1000.0 + 50.0 * j);
            // The value names its own origin: inline 2, crossline 3, sample 1 holds 2301. The
            // largest is 3499, which a float holds exactly, so a swapped axis or a shifted sample
            // shows up as a wrong number.
            for (int32_t k = 0; k < 100; ++k) samples[static_cast<size_t>(k)] = static_cast<float>(1000 * i + 100 * j + k);
            t->setSamples(100, samples.data(), true);
        }
    exporter.appendEnsemble(g, false);
    return true;
}

// Each test gets a new fixture, hence its own folder and files, removed with m_dir. A fatal
// failure in SetUp keeps the test body from running.
class VolumeEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_segy = m_dir.path().toStdString() + "/v.sgy";
        m_map = m_dir.path().toStdString() + "/v.segy_csv";
        ASSERT_TRUE(writeVolume(m_segy));
        ASSERT_TRUE(stackDictionary()->writeFile(VelmoraAppData::root_path_of(m_map)));
    }
    QTemporaryDir m_dir;
    std::string m_segy;
    std::string m_map;
};

// The import dialog's numbers are refused on their field outside their
// ranges and taken as typed inside; the volume is described and its samples
// listed from the top down; the second elevation draws the second sample of
// every trace.
TEST_F(VolumeEditor, ImportDescribesTheVolumeAndSlicesIt)
{
    VolumeEditorWidget w;
    EXPECT_EQ(w.objectName(), "VolumeEditorWidget");
    EXPECT_TRUE(w.m_lblGridCounts->text().isEmpty());
    // Runs one dialog import with the two numbers given as typed text. The reply must be queued
    // before import_segy opens the dialog. Each stdout capture is ended before the next begins, as
    // gtest allows only one at a time.
    const auto import = [&](const char* first, const char* interval) {
        ModalAnswers answers;
        answers.ok([&](QWidget* d) {
            EXPECT_EQ(d->windowTitle(), "SEGY import");
            setLabeledText(d, "SEGY file", QString::fromStdString(m_segy));
            setLabeledText(d, "Header map", QString::fromStdString(m_map));
            setLabeledText(d, "First sample coord (elevation, for example)", first);
            setLabeledText(d, "Sample interval", interval);
        });
        testing::internal::CaptureStdout();
        w.import_segy();
        testing::internal::GetCapturedStdout();
    };
    {
        // Each of the two calls has just one bad number, so the message's title tells which field
        // was refused. The scope ends before the valid import below.
        Tarnwick::Test::ScriptedAskScope scope;
        import("2000000", "10");
        import("3000", "0");
        ASSERT_EQ(scope.ask->said.size(), 2u);
        EXPECT_EQ(scope.ask->said[0].title, "First sample coord (elevation, for example)");
        EXPECT_EQ(scope.ask->said[1].title, "Sample interval");
        EXPECT_FALSE(w.m_shared->m_volume);
    }
    import("1000000", "0.000001");
    ASSERT_TRUE(w.m_shared->m_volume);
    // The accepted numbers are extremes: 1000000 passes where 2000000 was refused, and an interval
    // of 0.000001 must arrive without being rounded to 0.
    EXPECT_DOUBLE_EQ(w.m_shared->m_volume->m_first, 1000000);
    EXPECT_DOUBLE_EQ(w.m_shared->m_volume->m_interval, 0.000001);

    testing::internal::CaptureStdout();
    // This second import replaces the volume loaded through the dialog.
    w.import_volume(VelmoraAppData::root_path_of(m_segy), VelmoraAppData::root_path_of(m_map), 3000, 10);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(w.m_lblGridCounts->text(), "<font color=blue>3 inlines, 4 crosslines, 100 vertical</font>");
    EXPECT_EQ(w.m_lblMaximumZ->text(), "<font color=blue>3000</font>");
    EXPECT_FALSE(w.m_lblMemory->text().isEmpty());

    VEW_MapWidget& map = *w.m_firstMap;
    ASSERT_EQ(map.m_cbElevation->count(), 100);
    EXPECT_EQ(map.m_cbElevation->itemText(0), "3000.000");
    // Elevations fall by the interval from the first sample: 3000 - 1 * 10 = 2990.
    EXPECT_EQ(map.m_cbElevation->itemText(1), "2990.000");
    EXPECT_EQ(map.m_cbElevationVolume->currentText(), "Input");

    map.m_cbElevation->setCurrentIndex(1);
    map.m_cbDisplay->setCurrentIndex(2);
    map.reload_plot();
    auto grid = w.m_shared->m_volume->m_grid;
    auto slice = grid->array_float(VEW_MapWidget::kSliceName, -1.0f);
    // Grid indices start at 0 but the headers at 1, hence the + 1 on i and j; the last + 1 is
    // sample k = 1. Node (0, 0) expects 1101 and node (2, 3) expects 3401.
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(slice->get(i, j), 1000 * (i + 1) + 100 * (j + 1) + 1) << i << j;

    // A depth beyond the range is clamped and written back.
    map.m_cbDisplay->setCurrentIndex(3);
    map.m_leDepth->setText("60000");
    testing::internal::CaptureStdout();
    map.reload_plot();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(map.m_leDepth->text(), "50000");
}

// Every redraw replaces the map; the input mode's handler stays attached.
TEST_F(VolumeEditor, EveryReloadDrawsOneMapInTheRangeOfItsAttribute)
{
    VolumeEditorWidget w;
    testing::internal::CaptureStdout();
    w.import_volume(VelmoraAppData::root_path_of(m_segy), VelmoraAppData::root_path_of(m_map), 3000, 10);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(w.m_shared->m_volume);
    addRangeAttributes(*w.m_shared->m_volume->m_grid);
    // The editor is never shown here, so it is given a size explicitly.
    w.resize(1400, 900);
    VEW_MapWidget& map = *w.m_firstMap;
    map.update_display_options();
    map.m_rbTrack->click();
    map.m_cbDisplay->setCurrentIndex(1);
    // The same count is handed to the redraw check below, so a handler lost or added twice by a
    // redraw is noticed.
    EXPECT_EQ(map.m_plot->m_plot->m_uihs.size(), 4u);
    expectOneMapPerRedraw(
        map.m_plot, [&](const char* attribute) { map.m_cbAttribute->selectText(attribute); },
        [&] { map.reload_plot(); }, 4);
}

// The first display and the first map opened later both carry number 1.
TEST_F(VolumeEditor, MapsOpenInThePlaceChosen)
{
    VolumeEditorWidget w;
    EXPECT_EQ(w.m_firstMap->m_number, 1);
    EXPECT_EQ(w.m_firstMap->m_kind, "Map");
    ModalAnswers answers;
    // The replies are used in order, one per add_map: default place, right tab, cancel.
    answers.ok().ok([](QWidget* d) {
        for (QRadioButton* b : d->findChildren<QRadioButton*>())
            if (b->text() == "Open display in right tab") b->setChecked(true);
    });
    answers.cancel();
    w.add_map();
    w.add_map();
    w.add_map();
    ASSERT_EQ(w.m_centerTabs->count(), 1);
    EXPECT_EQ(w.m_centerTabs->tabText(0), "Map #1");
    ASSERT_EQ(w.m_rightTabs->count(), 1);
    EXPECT_EQ(w.m_rightTabs->tabText(0), "Map #2");
    // The counter holds the next number: two maps took 1 and 2, and the cancelled one used none.
    EXPECT_EQ(w.m_mapNumber, 3);
}

// The editor, with a map in each tab and one in a window of its own, shows
// its plots and labels readable on a large and on a small screen; the map's
// window opens over the editor, not in a corner.
TEST_F(VolumeEditor, ReadableOnLargeAndSmallScreensAndMapWindowOpensOverIt)
{
    VolumeEditorWidget w;
    // Moved off the origin so that a map window left at (0, 0) can be told from one placed over
    // the editor.
    w.move(60, 40);
    w.show();
    // The inner lambda copies only the pointer, so the text must outlive the queued reply; string
    // literals do.
    const auto place = [](const char* text) {
        return [text](QWidget* d) {
            for (QRadioButton* b : d->findChildren<QRadioButton*>())
                if (b->text() == text) b->setChecked(true);
        };
    };
    ModalAnswers answers;
    answers.ok().ok(place("Open display in right tab")).ok(place("Open display in stand alone window"));
    for (int i = 0; i < 3; ++i) w.add_map();
    QWidget* alone = nullptr;
    // A map in its own window is not in either tab widget, so it is sought among the top-level
    // windows by its title.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != &w && top->isVisible() && top->windowTitle() == "Map #3") alone = top;
    ASSERT_TRUE(alone);
    EXPECT_TRUE(alone->frameGeometry().intersects(w.frameGeometry()));
    EXPECT_NE(alone->frameGeometry().topLeft(), QPoint(0, 0));
    w.hide();
    for (QWidget* window : {static_cast<QWidget*>(&w), alone}) {
        SCOPED_TRACE(window->windowTitle().toStdString());
        // Comparing with an empty list, rather than testing for emptiness, makes a failure print
        // the entries found.
        EXPECT_EQ(unreadableOnBothScreens(*window), std::vector<std::string>());
    }
    screenshot(w, "volume_editor_small", kSmallScreen.width(), kSmallScreen.height());
    alone->close();
}

}  // namespace
}  // namespace Tarnwick::Test
