/*
 * Tests the inversion solution display on its own, without the main window, against small
 * collections with known layers. Each display test writes a model folder, puts a collection into
 * its inversions folder, and then drives the widget through its combo boxes and handlers. Results
 * are read from the loaded collection, the plotted items, the message codes of the model and the
 * files on disk. A collection has to be on disk before the widget is built, or reload_solutions()
 * has to follow, for the list to offer it.
 */
#include "qt/SWI/swi_mdi_inversionsolutionwidget.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_dispersioncurvecomputer.h"
#include "data/SWI/swi_inversion.h"
#include "data/SWI/swi_model.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/line.h"
#include "data/Shared/polygon.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Graphics/widgets.h"
#include "qt/SWI/swi_renderables.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "tests/qt/Graphics/plot_testing.h"
#include "tests/qt/SWI/swi_fixture.h"
#include "tests/qt/SWI/swi_window_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Layers from the top down. vs and vp hold one entry more than h, the last being the half space,
// which has no thickness; one density serves them all.
struct Layers {
    std::vector<double> h, vs, vp;
    double density;
};

// The size of l.h sets the layer count, and l.vs and l.vp must be one longer. For two thicknesses
// the loop runs i = 0, 1, 2 and skips the thickness at 2, the half space. The maximum error is
// simply twice the misfit.
std::shared_ptr<SWI_Inversion_Results_Shot> solution(int64_t id, double x, double y, double misfit, const Layers& l)
{
    auto s = std::make_shared<SWI_Inversion_Results_Shot>();
    s->allocate(static_cast<int32_t>(l.h.size()));
    s->id = id;
    s->x = x;
    s->y = y;
    s->error_rms = misfit;
    s->error_max = 2 * misfit;
    for (size_t i = 0; i <= l.h.size(); ++i) {
        if (i < l.h.size()) s->thickness->set(static_cast<int32_t>(i), l.h[i]);
        s->vs->set(static_cast<int32_t>(i), l.vs[i]);
        s->vp->set(static_cast<int32_t>(i), l.vp[i]);
        s->density->set(static_cast<int32_t>(i), l.density);
    }
    return s;
}

// Vp is twice Vs in each layer, and the numbers differ enough that a swapped column or layer shows
// up in the export lines expected below.
const Layers kKnown{{5, 10}, {200, 300, 450}, {400, 600, 900}, 2.0};

// The collection "<name>" in the model folder's inversions, written by hand:
// two-layer solutions at every fixture location, location 5 given
// `centre` as its shear velocities.
void writeCollection(const std::string& folder, const std::string& name, double centre = 300.0)
{
    SWI_Inversion_Results_Collection c(2);
    c.settings->value_set_int("N", 2);
    c.settings->value_set("analysis_name", name);
    for (int id = 1; id <= SwiFixture::kLocations; ++id) {
        // A copy for each location, so the change made for location 5 does not leak into the next
        // ones.
        Layers l = kKnown;
        if (id == 5) {
            l.vs = {centre, centre, centre};
            l.vp = {2 * centre, 2 * centre, 2 * centre};
        }
        c.add_shot(solution(id, SwiFixture::x_of(id), SwiFixture::y_of(id), 3.0, l));
    }
    VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(folder + "/inversions")));
    // ASSERT_TRUE returns from this helper alone; the calling test goes on after a failed save,
    // with the failure recorded.
    ASSERT_TRUE(c.save(VelmoraAppData::root_path_of(folder).child("inversions", name)));
}

// A widget on a freshly written model, together with the text printed while it was built and the
// message codes sent afterwards. The connected lambda keeps the address of this object, so a
// display must stay where it was constructed.
struct MaswDisplay {
    explicit MaswDisplay(const std::string& name, const std::string& units = "Meters", bool collection = true)
    {
        folder = SwiFixture::write_model(name, units);
        if (collection) writeCollection(folder, "inv1");
        // The capture spans the construction of model and widget, because the first collection is
        // loaded there and its timing line is checked later through output.
        testing::internal::CaptureStdout();
        model = std::make_shared<SWI_Model>(name, VelmoraAppData::root_path_of(folder));
        widget = std::make_unique<SWI_MDI_InversionSolutionWidget>(SwiFixture::merge(), model,
                                                                  std::make_shared<SWI_DispersionCurveComputer>());
        output = testing::internal::GetCapturedStdout();
        // Connected after construction, so codes starts empty whatever was sent while loading. The
        // widget is the context object, which ends the connection when it is destroyed. A code of
        // -999 would mean a message without a number.
        QObject::connect(model.get(), &SWI_Model::message, widget.get(),
                         [this] { codes.push_back(model->m_message->value_get_int("Message", -999)); });
    }
    void choose(const QString& solution)
    {
        // A name not in the list gives index -1, which deselects instead of failing.
        widget->m_solutions->setCurrentIndex(widget->m_solutions->findText(solution));
    }
    std::string folder;
    std::string output;
    std::shared_ptr<SWI_Model> model;
    std::unique_ptr<SWI_MDI_InversionSolutionWidget> widget;
    std::vector<int> codes;
};

QStringList itemsOf(const QComboBox* c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
    return out;
}

// A file that cannot be opened also gives an empty array, so a test comparing two reads must first
// check that the earlier one is not empty.
QByteArray bytesOf(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// The list offers every file of the inversions folder, the ".csv" summary
// too (choosing it leaves its bytes alone); the plot types and layer lists;
// the title; the section of 200 samples along a dragged line; a polygon of
// 3 points becomes the model's (message 9) and is drawn.
TEST(SwiInversionSolutionWidget, ListMapSectionAndPolygon)
{
    MaswDisplay d("V1");
    SWI_MDI_InversionSolutionWidget& w = *d.widget;
    EXPECT_NE(d.output.find("SWI_MDI_InversionSolutionWidget::load_inversion() interpolate_all_grids, millisec = "),
              std::string::npos);
    EXPECT_EQ(itemsOf(w.m_solutions), QStringList({"inv1", "inv1.csv"}));
    EXPECT_EQ(itemsOf(w.m_plot_type),
              QStringList({"Shear velocity", "Compressional velocity", "Layer Thickness",
                           "Average error (velocity units)", "Maximum error (velocity units)", "Half space depth"}));
    EXPECT_EQ(itemsOf(w.m_velocity_layer), QStringList({"Layer 1", "Layer 2", "Half space"}));
    EXPECT_EQ(itemsOf(w.m_thickness_layer), QStringList({"Layer 1", "Layer 2"}));
    ASSERT_TRUE(w.m_collection);
    EXPECT_EQ(w.m_collection->results.size(), 9u);
    EXPECT_DOUBLE_EQ(w.m_collection->cell_size, 50.0);
    w.m_velocity_layer->setCurrentIndex(1);
    quietly([&] { w.reload_plot(); });
    EXPECT_TRUE(w.m_map->m_topLabel->text().contains("Shear velocity, Layer 2"));
    EXPECT_EQ(bases<SWI_InversionCollection_PR>(w.m_map).size(), 1u);

    // A dragged line: message 0 and a section of 200 samples.
    w.m_mouse_action->setCurrentIndex(1);
    auto& drag = *w.m_map_drag;
    // Neither dragging nor a click: the state of a line whose mouse button was released, which is
    // when the section is made.
    drag.Dragging = false;
    drag.Click = false;
    drag.m_startWorldX = 0;
    drag.m_startWorldY = 0;
    drag.m_endWorldX = 200;
    drag.m_endWorldY = 200;
    quietly([&] { w.handleMapLineDrag(&drag); });
    // Exactly one code also shows that changing the layer and reloading the plot above sent no
    // message.
    EXPECT_EQ(d.codes, std::vector<int>({0}));
    EXPECT_EQ(w.m_collection->profile.size(), 200u);
    EXPECT_EQ(bases<SWI_InversionCollectionProfile_PR>(w.m_profile).size(), 1u);
    EXPECT_EQ(overlays<PR_LineCollection>(w.m_map).size(), 1u);
    grab(w, "swi_masw_results");

    // A polyline of two points is ignored, one of three is the polygon.
    w.m_mouse_action->setCurrentIndex(3);
    auto& poly = *w.m_polyline;
    // Drops the 0 left by the drag, so that the single 9 expected after both passes proves the
    // two-point line sent nothing.
    d.codes.clear();
    for (int n : {2, 3}) {
        poly.Points = {{-10, -10}, {60, -10}, {60, 60}};
        poly.Points.resize(static_cast<size_t>(n));
        poly.Picking = false;
        poly.EventCode = 1000;
        quietly([&] { w.handlePolyLine(&poly); });
    }
    EXPECT_EQ(d.codes, std::vector<int>({9}));
    EXPECT_EQ(d.model->m_polygon->pointCount(), 3);
    EXPECT_EQ(overlays<PR_Polygon>(w.m_map).size(), 1u);
    quietly([&] { w.polygon_clear(); });
    EXPECT_EQ(d.model->m_polygon->pointCount(), 0);
    EXPECT_TRUE(overlays<PR_Polygon>(w.m_map).empty());

    const std::string summary = d.folder + "/inversions/inv1.csv";
    const QByteArray before = bytesOf(summary);
    ASSERT_FALSE(before.isEmpty());
    Reports reports;
    quietly([&] { d.choose("inv1.csv"); });
    EXPECT_EQ(bytesOf(summary), before);
    // The collection object still exists after a file that is no collection was chosen; it just
    // holds no results.
    ASSERT_TRUE(w.m_collection);
    EXPECT_TRUE(w.m_collection->results.empty());
    EXPECT_LE(reports.messages().size(), 1u);
}

// "Polygon" on "Compressional velocity" replaces Vs and Vp of the layer at
// the locations inside the polygon by values from outside, saves the
// collection and rebuilds its grids at 30.
TEST(SwiInversionSolutionWidget, PolygonEditChangesVsAndVp)
{
    MaswDisplay d("V2", "Meters", false);
    // Written after the display was built, as its constructor could only write the default 300.
    // Location 5 now has 999 in all three layers, far from the 200, 300 and 450 around it.
    writeCollection(d.folder, "inv1", 999.0);
    quietly([&] { d.widget->reload_solutions(); });
    SWI_MDI_InversionSolutionWidget& w = *d.widget;
    auto polygon = std::make_shared<Polygon>();
    for (auto [x, y] : std::vector<std::pair<double, double>>{{60, 60}, {140, 60}, {140, 140}, {60, 140}})
        polygon->addPoint(x, y);
    d.model->m_polygon = polygon;
    w.m_plot_type->setCurrentIndex(1);
    w.m_velocity_layer->setCurrentIndex(0);
    quietly([&] { w.edit_polygon(); });
    const auto& centre = *w.m_collection->by_id.at(5);
    // All the other locations have 200 and 400 in the first layer, so any average of them gives
    // these values however the neighbours are weighted.
    EXPECT_NEAR(centre.vs->get(0), 200.0, 1e-6);
    EXPECT_NEAR(centre.vp->get(0), 400.0, 1e-6);
    EXPECT_EQ(centre.vs->get(1), 999.0) << "other layers stay";
    EXPECT_DOUBLE_EQ(w.m_collection->cell_size, 30.0);
    // Read back from disk, which shows that the edit was saved and not merely made in memory.
    SWI_Inversion_Results_Collection stored("inv1", VelmoraAppData::root_path_of(d.folder).child("inversions", "inv1"));
    EXPECT_NEAR(stored.by_id.at(5)->vs->get(0), 200.0, 1e-6);
}

// The export, known answer: no header, the lines as given, the path as
// chosen. In feet thicknesses and velocities are scaled, densities not.
TEST(SwiInversionSolutionWidget, CsvExport)
{
    SWI_Inversion_Results_Collection one(2);
    one.add_shot(solution(7, 1000, 2000, 12.5, kKnown));
    // The first line holds x, y, the layer count and the RMS error, but neither the id 7 nor the
    // maximum error 25. The half space has -9999 in the thickness column.
    const std::vector<std::string> metres = {"Location,1000.000000,2000.000000,2,12.500000",
                                             "5.000000,200.000000,400.000000,2.000000",
                                             "10.000000,300.000000,600.000000,2.000000",
                                             "-9999,450.000000,900.000000,2.000000"};
    EXPECT_EQ(SWI_MDI_InversionSolutionWidget::csv_lines(one, 1.0), metres);
    const auto feet = SWI_MDI_InversionSolutionWidget::csv_lines(one, 3.2808);
    // The second layer times 3.2808: 10 becomes 32.808, 300 becomes 984.24 and 600 becomes
    // 1968.48, while the density stays 2.
    EXPECT_EQ(feet[2], "32.808000,984.240000,1968.480000,2.000000");

    MaswDisplay d("V3", "Meters", false);
    SWI_MDI_InversionSolutionWidget& w = *d.widget;
    ScriptedAskScope scope;
    quietly([&] { w.export_to_csv(); });
    quietly([&] { w.clone_solution(); });
    EXPECT_EQ(scope.ask->boxes(),
              std::vector<std::string>({"Cannot export / No valid solution", "Cannot export / No valid solution"}));
    // With no solution loaded both commands stop at the message box, before any file name is asked
    // for.
    EXPECT_TRUE(scope.ask->calls.empty());

    SWI_Inversion_Results_Collection known(2);
    known.settings->value_set_int("N", 2);
    known.add_shot(solution(7, 1000, 2000, 12.5, kKnown));
    VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(d.folder + "/inversions")));
    ASSERT_TRUE(known.save(VelmoraAppData::root_path_of(d.folder).child("inversions", "k1")));
    quietly([&] { w.reload_solutions(); });
    // Forgets the two refusals above, so the last check counts just the boxes of the three
    // exports.
    scope.ask->said.clear();
    const std::string out = d.folder + "/export_out";
    // One answer per export, and the order matters: the first creates a plain file, so the third
    // path, which treats that file as a folder, cannot be written.
    scope.ask->answers = {{QString::fromStdString(out)}, {"abc"}, {QString::fromStdString(out + "/under_a_file")}};
    for (int i = 0; i < 3; ++i) quietly([&] { w.export_to_csv(); });
    ASSERT_EQ(scope.ask->calls.size(), 3u);
    EXPECT_EQ(scope.ask->calls[0].caption, "CSV file name");
    EXPECT_EQ(scope.ask->calls[0].filter, "CSV file (*.csv) ;; All files (*.*)");
    std::string expected;
    for (const auto& l : metres) expected += l + "\n";
    EXPECT_EQ(bytesOf(out).toStdString(), expected) << "no extension added";
    EXPECT_FALSE(VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of("abc")))
        << "3 characters end silently";
    EXPECT_EQ(scope.ask->boxes(), std::vector<std::string>({"Cannot export / Cannot write file"}));
}

// A clone writes "<model>/inversions/<name>" with the source's solutions
// and the new "analysis_name", and the list offers it; names that may not be
// a path component are refused with a message (not a report) and write
// nothing.
TEST(SwiInversionSolutionWidget, Cloning)
{
    MaswDisplay d("V4");
    SWI_MDI_InversionSolutionWidget& w = *d.widget;
    ScriptedAskScope scope;
    auto& fs = VelmoraFileSystem::instance();
    for (const char* bad : {"../x", "a/b"}) {
        SCOPED_TRACE(bad);
        // One scripted text per attempt. Both are used up by the end of the loop, which is why the
        // next call finds no answer and counts as cancelled.
        scope.ask->texts = {bad};
        Reports reports;
        quietly([&] { w.clone_solution(); });
        EXPECT_TRUE(reports.messages().empty());
        EXPECT_EQ(scope.ask->of("critical").back(),
                  "Cannot clone solution / Solution name not valid: Names may not contain / \\ : or control characters");
    }
    // Where the refused names would have led from the inversions folder: "../x" up into the model
    // folder, "a/b" into a new folder a.
    EXPECT_FALSE(fs.file_exists(VelmoraAppData::root_path_of(d.folder + "/x")));
    EXPECT_FALSE(fs.file_exists(VelmoraAppData::root_path_of(d.folder + "/inversions/a")));
    quietly([&] { w.clone_solution(); });  // cancelled
    EXPECT_EQ(itemsOf(w.m_solutions), QStringList({"inv1", "inv1.csv"}));

    scope.ask->texts = {"copy1"};
    quietly([&] { w.clone_solution(); });
    // Two refused names, one cancelled prompt and this one make four, so index 3 is the prompt
    // answered with "copy1".
    ASSERT_EQ(scope.ask->of("text").size(), 4u);
    EXPECT_EQ(scope.ask->of("text")[3], "Clone MASW solution / Name of new solution");
    EXPECT_EQ(itemsOf(w.m_solutions), QStringList({"copy1", "copy1.csv", "inv1", "inv1.csv"}));
    // The selection follows the name, not the position: "copy1" now sorts first, yet the source
    // stays chosen.
    EXPECT_EQ(w.m_solutions->currentText(), "inv1");
    testing::internal::CaptureStdout();
    SWI_Inversion_Results_Collection copy("copy1", VelmoraAppData::root_path_of(d.folder).child("inversions", "copy1"));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(copy.name, "copy1");
    EXPECT_EQ(copy.settings->value_get("analysis_name", ""), "copy1");
    ASSERT_EQ(copy.by_id.size(), 9u);
    // Location 5 has 300 in its half space where the others have 450, so this value shows that its
    // own layers were copied.
    EXPECT_EQ(copy.by_id.at(5)->vs->get(2), 300.0);
}
