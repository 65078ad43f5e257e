/*
 * Drives the anisotropy window through its real widgets and checks its option rows, limit checks,
 * task dealing, fitted grids and plots. Tests open a project window and build the widget on its
 * merge and model, with one pick per location at a shared frequency. Most then replace the
 * widget's worker or its thread starter, so that compute() runs on known velocities or on none,
 * and afterwards read the grids, plot titles and recorded dialogs. The replacements have to be in
 * place before compute() is called. Dealing, grid geometry and the real worker are also called
 * directly, without a computation around them.
 */
#include "qt/SWI/swi_mdi_anisotropywidget.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_model.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/errorreporter.h"
#include "qt/Graphics/pr_array2d.h"
#include "qt/Graphics/widgets.h"
#include "qt/SWI/swi_renderables.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "tests/qt/Graphics/plot_testing.h"
#include "tests/qt/SWI/swi_window_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <system_error>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Degrees to radians with a rounded pi: 30 * kDeg is 0.5236, the fast direction that the fit test
// expects.
constexpr double kDeg = 3.1416 / 180.0;

// v(theta) = 400 + 20 cos(2 (theta - 30 deg)) for every studied pick.
void stand_in_study(AnisotropyTask& task)
{
    // Each id must already have a pick list, because operator[] on the map would insert an empty
    // pointer for an unknown one and the loop would dereference it.
    for (const int64_t id : task.ids) {
        for (const auto& p : task.model->MapShotPicks[id]->picks) {
            // Old values are dropped first, so the list ends with exactly one velocity per
            // azimuth, in azimuth order. At 30 degrees the value is 420, at 120 degrees 380, and
            // the cosine term cancels over azimuths spaced evenly through 180 degrees, leaving a
            // mean of 400.
            p->sector_velocities.clear();
            for (const double theta : task.azimuths)
                p->sector_velocities.push_back(400.0 + 20.0 * std::cos(2.0 * (theta - 30.0 * kDeg)));
        }
    }
}

// Owns the window and the widget built on it. Members are destroyed in reverse order, so the
// display goes before the window whose merge and model it was given; keep the window declared
// first.
struct Study {
    std::unique_ptr<SWI_MainWIndow> window;
    std::unique_ptr<SWI_MDI_AnisotropyWidget> display;
    double frequency = 0.0;
};

// Every location picked at the list's entry nearest 10 Hz.
Study study(const char* name, const std::string& units = "Meters")
{
    Study s;
    s.window = open(name, units);
    s.display = std::make_unique<SWI_MDI_AnisotropyWidget>(s.window->m_merge, s.window->m_model, nullptr);
    ComboStringList* list = s.display->m_frequency_list;
    // Linear search over the entry texts read as numbers. The strict comparison keeps the earlier
    // of two equally near entries.
    int best = 0;
    for (int i = 0; i < list->count(); ++i)
        if (std::fabs(list->itemText(i).toDouble() - 10.0) < std::fabs(list->itemText(best).toDouble() - 10.0)) best = i;
    list->setCurrentIndex(best);
    // Read back from the selected text rather than assumed to be 10, so the picks carry the very
    // number the list shows, including its rounding.
    s.frequency = list->currentText().toDouble();
    SWI_Model& model = *s.window->m_model;
    // Walks the gather map and writes to the separate pick map, so the iteration is not disturbed.
    // A pick list already stored for an id is replaced, leaving one pick per location.
    for (const auto& [id, info] : model.MapShotGatherInfo) {
        auto picks = std::make_shared<SWI_PickList>();
        picks->id = id;
        picks->add_pick(0, s.frequency, 400.0);
        model.MapShotPicks[id] = picks;
    }
    return s;
}

QString grid_text(SWI_MDI_AnisotropyWidget& w, int row, int column)
{
    // Gives the text of the widget in one cell of the option grid. A missing layout, an empty cell
    // or another kind of widget gives an empty string, so a wrong position fails the caller's
    // comparison instead of crashing.
    auto* layout = w.findChild<QGridLayout*>();
    QLayoutItem* item = layout ? layout->itemAtPosition(row, column) : nullptr;
    if (!item || !item->widget()) return QString();
    if (auto* label = qobject_cast<QLabel*>(item->widget())) return label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(item->widget())) return edit->text();
    // Check boxes and push buttons both derive from QAbstractButton, so this one cast serves the
    // compute button and the display options.
    if (auto* button = qobject_cast<QAbstractButton*>(item->widget())) return button->text();
    return QString();
}

}  // namespace

// The option rows with their initial texts.
TEST(SwiAnisotropyWidget, OptionRows)
{
    // The unit words follow the merge's units.
    const struct {
        const char* units;
        const char* speed;
        const char* length;
    } unitCases[] = {{"Meters", "(m/sec)", "(m)"}, {"Feet", "(ft/sec)", "(ft)"}};
    for (const auto& u : unitCases) {
        SCOPED_TRACE(u.units);
        Study s = study("AN1", u.units);
        const std::string speed = u.speed;
        const std::string length = u.length;
        const std::vector<std::tuple<int, std::string>> labels = {
            {2, "Minimum phase velocity " + speed}, {3, "Maximum phase velocity " + speed},
            {4, "Minimum wavelength " + length},    {5, "Maximum wavelength " + length},
            {6, "Minimum offset " + length},        {7, "Maximum offset " + length}};
        // Labels must match in full here, while the rows further down are matched as substrings.
        for (const auto& [row, text] : labels) EXPECT_EQ(grid_text(*s.display, row, 0).toStdString(), text) << row;
    }

    Study s = study("AN1");
    SWI_MDI_AnisotropyWidget& w = *s.display;
    const std::vector<std::tuple<int, int, const char*>> rows = {
        {0, 1, "Analysis options"}, {1, 0, "Frequency"}, {2, 1, "200"},
        {3, 1, "6000"}, {4, 1, "40"}, {5, 1, "2000"}, {6, 1, "0"}, {7, 1, "1000"},
        {8, 1, "Compute anisotropy at selected frequency"}, {10, 1, "Display options"},
        {11, 1, "Show sources"}, {12, 1, "Show stations"}, {13, 1, "Show picked locations"}};
    for (const auto& [row, column, text] : rows)
        EXPECT_TRUE(grid_text(w, row, column).contains(text)) << row << "," << column << " " << grid_text(w, row, column).toStdString();
    EXPECT_TRUE(w.m_show_picked->isChecked());
    EXPECT_FALSE(w.m_show_sources->isChecked());
    // Entry 0 is zero frequency, printed with six decimals. The fit test later selects it as a
    // frequency other than the studied one.
    EXPECT_EQ(w.m_frequency_list->itemText(0).toStdString(), "0.000000");
    EXPECT_EQ(w.orientation(), Qt::Horizontal);
}

// A limit that does not read or lies outside its range (the maximum offset
// below the minimum plus 10 too) is refused under its label, as typed: no
// worker starts and no map is made.
TEST(SwiAnisotropyWidget, TypedLimitsAreRefusedOnTheirField)
{
    Study s = study("AN6");
    SWI_MDI_AnisotropyWidget& w = *s.display;
    int started = 0;
    // Counts the starts and returns a std::thread that owns no thread, so no study runs and there
    // is nothing to join.
    w.m_start_task = [&started](AnisotropyTask&) {
        ++started;
        return std::thread();
    };
    struct Case {
        QLineEdit* edit;
        const char* text;
        const char* field;
    };
    // Moves the lower bound for the last case: with a minimum of 500 the maximum must reach 510,
    // so 505 is refused although it is a valid number above the minimum.
    w.m_min_offset->setText("500");
    for (const Case& c : {Case{w.m_min_wavelength, "abc", "Minimum wavelength (m)"},
                          Case{w.m_min_wavelength, "2", "Minimum wavelength (m)"},
                          Case{w.m_max_velocity, "", "Maximum phase velocity (m/sec)"},
                          Case{w.m_min_offset, "-1", "Minimum offset (m)"},
                          Case{w.m_max_offset, "505", "Maximum offset (m)"}}) {
        SCOPED_TRACE(std::string(c.field) + " \"" + c.text + "\"");
        const QString kept = c.edit->text();
        c.edit->setText(c.text);
        // A new scope for each case, so the count of one message below covers this case alone.
        ScriptedAskScope scope;
        quietly([&] { w.compute(); });
        ASSERT_EQ(scope.ask->said.size(), 1u);
        EXPECT_EQ(scope.ask->said[0].title, c.field);
        EXPECT_EQ(c.edit->text(), c.text);
        EXPECT_EQ(started, 0);
        EXPECT_FALSE(w.m_mean);
        // Puts the accepted text back, so the next case has a single bad field. The minimum offset
        // returns to 500 here, which the 505 case depends on.
        c.edit->setText(kept);
    }
    // Exactly minimum plus 10, the smallest maximum accepted. All the tasks are then started,
    // which shows that the earlier zero counts came from the refusals.
    w.m_max_offset->setText("510");
    quietly([&] { w.compute(); });
    EXPECT_EQ(started, SWI_MDI_AnisotropyWidget::kTasks);
    EXPECT_EQ(w.m_max_offset->text(), "510");
}

TEST(SwiAnisotropyWidget, RoundRobinDeal)
{
    std::vector<int64_t> ids;
    // 35 ids over 30 tasks: ids 31 to 35 wrap round to tasks 0 to 4, which get two each. Task 5 is
    // the first with a single id.
    for (int64_t id = 1; id <= 35; ++id) ids.push_back(id);
    const auto tasks = SWI_MDI_AnisotropyWidget::deal(ids, SWI_MDI_AnisotropyWidget::kTasks);
    ASSERT_EQ(tasks.size(), 30u);
    EXPECT_EQ(tasks[0], (std::vector<int64_t>{1, 31}));
    EXPECT_EQ(tasks[5], (std::vector<int64_t>{6}));
    EXPECT_EQ(tasks[29], (std::vector<int64_t>{30}));
}

// The stood-in study gives every cell the fitted mean, magnitude and fast
// direction of the curve written into the picks; the maps carry the titles
// and the strokes; the progress lines come in order.
TEST(SwiAnisotropyWidget, FitsRecoverTheStudiedCurve)
{
    Study s = study("AN2");
    SWI_MDI_AnisotropyWidget& w = *s.display;
    w.m_worker = stand_in_study;
    testing::internal::CaptureStdout();
    w.compute();
    const std::string out = testing::internal::GetCapturedStdout();
    size_t at = 0;
    for (const char* step : {"compute() 1", "compute() 2", "compute() 3", "compute() 4", "compute() 6",
                             "compute() 7", "compute() 8", "VelocityAverage min "}) {
        // Each search begins where the last step was found, so a step printed too early counts as
        // missing. A missing step leaves the position alone, and the later ones are still checked.
        const size_t found = out.find(step, at);
        EXPECT_NE(found, std::string::npos) << step;
        if (found != std::string::npos) at = found;
    }
    // 162 is 9 times the 18 azimuths checked below.
    EXPECT_NE(out.find(" count 162 count1 9 count2 9"), std::string::npos) << out.substr(0, 2000);
    ASSERT_TRUE(w.m_mean);
    EXPECT_EQ(w.m_nx, 4);
    EXPECT_EQ(w.m_ny, 4);
    EXPECT_EQ(w.m_azimuth_count, 18);
    for (int i = 0; i < w.m_nx; ++i) {
        for (int j = 0; j < w.m_ny; ++j) {
            EXPECT_NEAR(w.m_mean->get(i, j), 400.0, 0.5) << i << "," << j;
            // The magnitude is the amplitude of the cosine, half the spread between 420 and 380,
            // not the whole 40.
            EXPECT_NEAR(w.m_magnitude->get(i, j), 20.0, 1.0) << i << "," << j;
            // Radians: 30 degrees, where the written curve peaks.
            EXPECT_NEAR(w.m_direction->get(i, j), 0.5236, 0.01) << i << "," << j;
        }
    }
    // Titles use six significant digits, not the list's six decimals, so 10 reads "10" rather than
    // "10.000000".
    const QString f = QString::number(s.frequency, 'g', 6);
    // A metric merge: its speeds are metres per second.
    EXPECT_TRUE(w.m_velocity_plot->m_topLabel->text().contains("Phase velocity (m/sec) at frequency " + f));
    EXPECT_TRUE(w.m_velocity_plot->m_topLabel->text().contains("blue"));
    EXPECT_TRUE(w.m_magnitude_plot->m_topLabel->text().contains("Anisotropy magnitude (m/sec) at frequency " + f));
    const auto strokes = bases<PR_Array2D>(w.m_magnitude_plot);
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_TRUE(strokes[0]->m_vectors);
    EXPECT_TRUE(strokes[0]->m_angles);
    EXPECT_EQ(bases<PR_Array2D>(w.m_velocity_plot).size(), 1u);
    // The picked locations option starts ticked, as OptionRows checks, so one location overlay is
    // expected without touching it.
    EXPECT_EQ(overlays<SWI_ShotPickLocations_PR>(w.m_velocity_plot).size(), 1u);
    grab(w, "anisotropy", 1000, 800);

    // Another frequency only redraws the last results under their title.
    w.m_frequency_list->setCurrentIndex(0);
    quietly([&] { w.reload_plot(); });
    EXPECT_TRUE(w.m_magnitude_plot->m_topLabel->text().contains("at frequency " + f));
}

// A worker that cannot start runs on the calling thread afterwards, with one
// report, and the grids come out the same; skipped locations of all workers
// make one report per computation.
TEST(SwiAnisotropyWidget, UnstartedWorkersAndSkippedLocations)
{
    // Reference run in which no thread start is made to fail; its grids are compared with those of
    // the second study.
    Study first = study("AN3");
    first.display->m_worker = stand_in_study;
    quietly([&] { first.display->compute(); });
    ASSERT_TRUE(first.display->m_mean);

    Study s = study("AN4");
    SWI_MDI_AnisotropyWidget& w = *s.display;
    w.m_worker = [](AnisotropyTask& task) {
        stand_in_study(task);
        // Two tasks report a skip, and task 3 is also one that gets no thread, so its count has to
        // survive the run on the calling thread.
        task.skipped = task.index == 0 || task.index == 3 ? 1 : 0;
    };
    // Tasks 3, 10, 17 and 24 find no thread; 3 holds a location.
    w.m_start_task = [&w](AnisotropyTask& task) -> std::thread {
        // The same exception type that the std::thread constructor throws when the system has no
        // thread to give.
        if (task.index % 7 == 3) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        // std::thread copies its arguments, so std::ref is needed for the worker to fill the
        // caller's task and its skipped count.
        return std::thread(w.m_worker, std::ref(task));
    };
    // The reporter is shared by the whole process, so errors counted earlier would spoil the exact
    // total. The reset at the end keeps these two expected errors out of later counts.
    ErrorReporter::instance().resetCount();
    quietly([&] { w.compute(); });
    // One report for the four unstarted tasks together and one for the two skips together, not
    // six.
    EXPECT_EQ(ErrorReporter::instance().errorCount(), 2);
    ASSERT_TRUE(w.m_mean);
    for (int i = 0; i < w.m_nx; ++i)
        for (int j = 0; j < w.m_ny; ++j) {
            // Exact equality, not a tolerance: the thread on which a task ran must not change a
            // single bit of the result.
            EXPECT_EQ(w.m_mean->get(i, j), first.display->m_mean->get(i, j));
            EXPECT_EQ(w.m_direction->get(i, j), first.display->m_direction->get(i, j));
            EXPECT_EQ(w.m_magnitude->get(i, j), first.display->m_magnitude->get(i, j));
        }
    ErrorReporter::instance().resetCount();
}

// The real worker skips an id it has no gather for and studies the others.
TEST(SwiAnisotropyWidget, WorkerSkipsLocationsWithoutGather)
{
    Study s = study("AN5");
    AnisotropyTask task;
    task.model = s.window->m_model;
    task.ids = {5, 4242};
    // 0 to 170 degrees in steps of 10. The fitted curve repeats after 180 degrees, so half a turn
    // covers it.
    for (int k = 0; k < 18; ++k) task.azimuths.push_back(k * 10 * kDeg);
    task.min_frequency = s.frequency - 2;
    task.max_frequency = s.frequency + 2;
    task.min_velocity = 200;
    task.max_velocity = 1000;
    task.min_wavelength = 5;
    task.max_wavelength = 2000;
    task.min_offset = 0;
    task.max_offset = 1000;
    task.index = 3;
    quietly([&] { SWI_MDI_AnisotropyWidget::run_task(task); });
    // Only 4242 is counted as skipped. It stands after 5 in the list, and 5 must still receive all
    // 18 velocities.
    EXPECT_EQ(task.skipped, 1);
    EXPECT_EQ(s.window->m_model->MapShotPicks[5]->picks[0]->sector_velocities.size(), 18u);
}

// Without locations the computation ends after the workers; the plots stay empty.
TEST(SwiAnisotropyWidget, NoLocationsLeavesPlotsEmpty)
{
    Study s = study("AN6");
    SWI_MDI_AnisotropyWidget& w = *s.display;
    w.m_start_task = [](AnisotropyTask&) { return std::thread(); };
    // Emptied after study(), which needs the gathers to make its picks. The picks themselves stay
    // in the model, and still no map may appear.
    s.window->m_model->MapShotGatherInfo.clear();
    quietly([&] { w.compute(); });
    EXPECT_FALSE(w.m_mean);
    EXPECT_TRUE(bases<PR_Array2D>(w.m_velocity_plot).empty());
    EXPECT_TRUE(bases<PR_Array2D>(w.m_magnitude_plot).empty());
}

// A location far from the others widens the 200-unit grid: past the
// surface-wave grid cap (20000 a side, 16e6 cells) the computation is refused
// before any location is studied, and the window says why; within it the
// grid spans the far location.
TEST(SwiAnisotropyWidget, GridHeldToTheSurfaceWaveCap)
{
    ScriptedAskScope scope;
    struct Case {
        const char* model;
        double x, y;
        int32_t nx, ny;  // 0: refused
        const char* told;
    };
    int32_t baseNy = 0;
    {
        Study s = study("AN7");
        // Number of rows without the far location. The inner block closes this study before the
        // cases open theirs.
        baseNy = SWI_MDI_AnisotropyWidget::grid_geometry(*s.window->m_model).ny;
        ASSERT_GT(baseNy, 0);
    }
    // At 200 units a cell, 500000 by 4500000 breaks the side limit with 22503 rows. 1e6 by 8e5 is
    // about 5000 by 4000, within both sides but near 20 million cells, so only the total refuses
    // it. 1e300 gives a count far beyond int32_t, so it has to be caught before any narrowing.
    // 100000 adds 500 columns and is accepted at 503.
    for (const Case& c :
         {Case{"AN8", 500000.0, 4500000.0, 0, 0,
               "Cannot compute anisotropy / The locations span 2503 x 22503 cells of 200 (at most 20000 along each axis "
               "and 16000000 in all): grid not made. A location far from the others, such as one left at (0, 0), "
               "widens the grid."},
          Case{"AN9", 1e6, 8e5, 0, 0, nullptr}, Case{"AN10", 1e300, 0.0, 0, 0, nullptr},
          Case{"AN11", 100000.0, 0.0, 503, -1, nullptr}}) {
        SCOPED_TRACE(c.model);
        // One scope serves all the cases, so earlier messages are cleared before the critical ones
        // are counted.
        scope.ask->said.clear();
        Study s = study(c.model);
        SWI_MDI_AnisotropyWidget& w = *s.display;
        int studied = 0;
        w.m_worker = [&studied](AnisotropyTask& task) {
            studied += static_cast<int>(task.ids.size());
            stand_in_study(task);
        };
        auto far = std::make_shared<SWI_Shot_Gather_Info>(999);
        far->x = c.x;
        far->y = c.y;
        s.window->m_model->MapShotGatherInfo[999] = far;
        quietly([&] { w.compute(); });
        const auto critical = scope.ask->of("critical");
        if (c.nx == 0) {
            ASSERT_EQ(critical.size(), 1u);
            if (c.told) EXPECT_EQ(critical[0], c.told);
            // rfind from position 0 is a starts-with test. It covers the refused cases that give
            // no full text.
            EXPECT_EQ(critical[0].rfind("Cannot compute anisotropy / The locations span ", 0), 0u);
            // Counts the ids handed to workers, so zero shows that the refusal came before any
            // study.
            EXPECT_EQ(studied, 0);
            EXPECT_EQ(w.m_nx, 0);
            EXPECT_FALSE(w.m_mean);
        } else {
            EXPECT_TRUE(critical.empty());
            EXPECT_GT(studied, 0);
            EXPECT_EQ(w.m_nx, c.nx);
            // The accepted far location lies at y = 0 and adds no rows, so only the x side grows.
            EXPECT_EQ(w.m_ny, baseNy);
            ASSERT_TRUE(w.m_mean);
            EXPECT_EQ(w.m_mean->length1, c.nx);
            EXPECT_EQ(w.m_mean->length2, baseNy);
        }
    }
}
