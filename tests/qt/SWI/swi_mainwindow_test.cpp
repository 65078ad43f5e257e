#include "qt/SWI/swi_mainwindow.h"

#include "data/Gather/gather.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_dispersioncurvecomputer.h"
#include "data/SWI/swi_model.h"
#include "data/SWI/swi_settings.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/widgets.h"
#include "qt/ProgramLogic/launchcodetable.h"
#include "qt/ProgramLogic/programentry.h"
#include "qt/SWI/swi_elastic2dwidget.h"
#include "qt/SWI/swi_inversiontestwidget.h"
#include "qt/SWI/swi_mdi_anisotropywidget.h"
#include "qt/SWI/swi_mdi_dc_fk_widget.h"
#include "qt/SWI/swi_mdi_dc_fv_widget.h"
#include "qt/SWI/swi_mdi_inversionsolutionwidget.h"
#include "qt/SWI/swi_mdi_pickedtimewidget.h"
#include "qt/SWI/swi_mdi_rawgatherwidget.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "tests/qt/Shared/import_refusal_testing.h"
#include "tests/qt/Shared/launch_recorder_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "data/SWI/swi_forward_computation.h"
#include "data/Shared/buffer.h"
#include "qt/Graphics/pr_array2d.h"
#include "qt/Graphics/pr_axislines.h"
#include "qt/SWI/swi_inversionwidget.h"
#include "qt/Stream/streameditorwidget.h"
#include "qt/Shared/retriedsave.h"
#include "tests/qt/SWI/swi_fixture.h"
#include "tests/qt/SWI/swi_window_testing.h"
#include "tests/qt/Shared/launch_recorder_testing.h"
#include "tests/qt/Shared/plot_size_testing.h"
#include "tests/qt/Shared/tab_pages_testing.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

QStringList tabNames(const QTabWidget* t)
{
    QStringList out;
    for (int i = 0; i < t->count(); ++i) out << t->tabText(i);
    return out;
}

// The text of the label left of a line edit in its grid.
QString labelOf(QLineEdit* edit)
{
    auto* grid = qobject_cast<QGridLayout*>(edit->parentWidget()->layout());
    const int index = grid->indexOf(edit);
    int row = 0, column = 0, rs = 0, cs = 0;
    grid->getItemPosition(index, &row, &column, &rs, &cs);
    auto* label = qobject_cast<QLabel*>(grid->itemAtPosition(row, 0)->widget());
    return label ? label->text() : QString();
}

QByteArray fileBytes(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

bool exists(const std::string& path)
{
    return VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(path));
}

}  // namespace

// Frame, columns, tabs and toolbar as the user sees them.
TEST(SwiMainWindow, FrameColumnsTabsAndToolbar)
{
    auto w = open("S1");
    EXPECT_EQ(w->objectName().toStdString(), "SWI_MainWIndow");
    EXPECT_EQ(w->parent(), nullptr);
    EXPECT_EQ(w->windowTitle().toStdString(), "Velmora  ========  Project: M1  =========   SWI model: S1");
    EXPECT_EQ(w->styleSheet().toStdString(), "QSplitter::handle{background: teal;}");
    ASSERT_EQ(w->m_splitter->count(), 3);
    EXPECT_EQ(w->centralWidget(), w->m_splitter);
    EXPECT_EQ(tabNames(w->m_tabs), QStringList({"Options", "Dispersion", "Process", "MASW", "Hot keys", "Anisotropy"}));
    EXPECT_EQ(tabNames(w->m_tabs_middle), QStringList({"Interactive layer builder", "Gather: freq and phase vel"}));
    EXPECT_EQ(tabNames(w->m_tabs_right), QStringList({"Dispersion curve FK plane", "Stiffness matrix determinant"}));
    QStringList buttons;
    for (auto* b : w->m_toolbar->findChildren<QPushButton*>()) buttons << b->text();
    EXPECT_EQ(buttons, QStringList({"Pick QC", "Anisotropy", "MASW results", "Wave equation(beta!)"}));
    EXPECT_EQ(w->m_toolbar->windowTitle().toStdString(), "Main");
    EXPECT_TRUE(w->m_timer->isActive());
    EXPECT_EQ(w->m_timer->interval(), 5000);
    EXPECT_EQ(w->m_map->m_topLabel->text().toStdString(),
              "<font color=blue>Total locations: 9   Picked locations: 0</font>");
    screenshot(*w, "swi_mainwindow", QSize(1600, 1000));
}

// The metre and feet label sets of the options, the required offsets of
// rows 0 and 1 included.
TEST(SwiMainWindow, OptionLabelsFollowTheUnits)
{
    struct Case {
        const char* units;
        const char* unit;  // of the required offsets
        const char* minOffset;
        const char* maxOffset;
        const char* maxOffsetText;
        const char* minWavelength;
        const char* minWavelengthText;
    };
    const Case cases[] = {
        {"Meters", "(m)", "Minimum offset (m)", "Maximum offset (m)", "800", "Minimum wavelength (m)", "25"},
        {"Feet", "(ft)", "Minimum offset (ft)", "Maximum offset (ft)", "1000",
         "Dispersion computation, minimum wavelength (ft)", "40"},
        {"feet", "(m)", "Minimum offset (m)", "Maximum offset (m)", "800", "Minimum wavelength (m)", "25"},
        {"", "(ft)", "Minimum offset (ft)", "Maximum offset (ft)", "1000",
         "Dispersion computation, minimum wavelength (ft)", "40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        auto w = open("S1", c.units);
        EXPECT_EQ(labelOf(w->m_le_max_min_offset).toStdString(), std::string("Max allowed minimum offset ") + c.unit);
        EXPECT_EQ(labelOf(w->m_le_min_max_offset).toStdString(), std::string("Min allowed maximum offset ") + c.unit);
        EXPECT_EQ(labelOf(w->m_le_min_offset).toStdString(), c.minOffset);
        EXPECT_EQ(w->m_le_min_offset->text().toStdString(), "0");
        EXPECT_EQ(labelOf(w->m_le_max_offset).toStdString(), c.maxOffset);
        EXPECT_EQ(w->m_le_max_offset->text().toStdString(), c.maxOffsetText);
        EXPECT_EQ(labelOf(w->m_le_min_wavelength).toStdString(), c.minWavelength);
        EXPECT_EQ(w->m_le_min_wavelength->text().toStdString(), c.minWavelengthText);
        EXPECT_EQ(labelOf(w->m_le_diagonal_weight).toStdString(), "Dispersion computation, Matrix diagnonal weight");
    }
}

// Each toolbar display opens once per process in a parentless frame of at
// least 600 x 600; a second press shows the one there.
TEST(SwiMainWindow, ToolbarDisplaysOpenOnce)
{
    auto w = open("S1");
    const auto frames = [] {
        std::map<std::string, int> count;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* frame = qobject_cast<QMainWindow*>(top);
            if (frame && frame->centralWidget() && !qobject_cast<SWI_MainWIndow*>(frame))
                ++count[frame->centralWidget()->metaObject()->className()];
        }
        return count;
    };
    const std::vector<std::pair<void (SWI_MainWIndow::*)(), std::string>> displays = {
        {&SWI_MainWIndow::open_picked_time_display, "Tarnwick::SWI_MDI_PickedTimeWidget"},
        {&SWI_MainWIndow::open_anisotropy_display, "Tarnwick::SWI_MDI_AnisotropyWidget"},
        {&SWI_MainWIndow::open_inversion_solution_display, "Tarnwick::SWI_MDI_InversionSolutionWidget"},
        {&SWI_MainWIndow::open_wave_equation_display, "Tarnwick::SWI_Elastic2DWidget"}};
    for (const auto& [open, name] : displays) {
        SCOPED_TRACE(name);
        (w.get()->*open)();
        QMainWindow* host = w->m_hosts.back();
        host->close();
        (w.get()->*open)();
        EXPECT_EQ(frames()[name], 1);
        EXPECT_TRUE(host->isVisible()) << "the closed frame is shown again";
        EXPECT_EQ(host->parent(), nullptr);
        EXPECT_GE(host->centralWidget()->minimumWidth(), 600);
        EXPECT_GE(host->centralWidget()->minimumHeight(), 600);
        EXPECT_EQ(host->windowTitle(), w->windowTitle());
    }
    EXPECT_EQ(w->m_hosts.size(), 4u);
    // Slots without effect change nothing.
    w->open_input_gather_display();
    w->open_fv_gather_display();
    w->open_dc_fv_display();
    w->open_dc_fk_display();
    w->open_inverson_test_display();
    w->handleMapLineDrag(nullptr);
    EXPECT_EQ(w->m_hosts.size(), 4u);
    for (QMainWindow* host : w->m_hosts) delete host;
}

// Messages 3 and 4 and the timer rewrite "pick_shot" and "taper_zone";
// 0, 5, 6 and 8 write nothing; 3 refreshes the counts line, 4 does not.
TEST(SwiMainWindow, MessagesAndPeriodicSave)
{
    std::string folder;
    auto w = open("S1", "Meters", &folder);
    const std::string picks = folder + "/pick_shot", tapers = folder + "/taper_zone";
    auto& fs = VelmoraFileSystem::instance();
    const auto clear = [&] {
        fs.file_remove(VelmoraAppData::root_path_of(picks));
        fs.file_remove(VelmoraAppData::root_path_of(tapers));
    };
    for (int code : {0, 5, 6, 8, -5}) {
        clear();
        w->m_model->send_message(code);
        EXPECT_FALSE(exists(picks)) << code;
        EXPECT_FALSE(exists(tapers)) << code;
    }
    clear();
    w->handle_timer();
    EXPECT_EQ(fileBytes(picks), QByteArray::fromHex("E803000000000000"));
    EXPECT_TRUE(exists(tapers));

    // A pick made elsewhere: 4 saves it but leaves the counts; 3 refreshes them.
    w->m_model->picklist_ensure(5);
    w->m_model->MapShotPicks[5]->add_pick(0, 10.0, 400.0);
    clear();
    w->m_model->send_message(4);
    EXPECT_GT(fileBytes(picks).size(), 8);
    EXPECT_TRUE(exists(tapers));
    EXPECT_NE(w->m_map->m_topLabel->text().toStdString().find("Picked locations: 0"), std::string::npos);
    clear();
    w->m_model->send_message(3);
    EXPECT_TRUE(exists(picks));
    EXPECT_NE(w->m_map->m_topLabel->text().toStdString().find("Picked locations: 1"), std::string::npos);
}

// Enter in the offset requirement fields stores them in the model's
// description and redraws the map with the valid locations; one that does
// not read or lies outside 0 .. 100000 is refused under its label, as typed,
// and nothing is applied, stored or redrawn.
TEST(SwiMainWindow, OffsetRequirements)
{
    std::string folder;
    auto w = open("S1", "Meters", &folder);
    struct Case {
        const char* a;
        const char* b;
        const char* printed;  // null: refused under `stored`
        const char* stored;
    };
    const Case cases[] = {{"300", "500", "prep_offset_requirements  numok 9 9", "500.000000"},
                          {"300", "800", "prep_offset_requirements  numok 7 9", "800.000000"},
                          {"300", "abc", nullptr, "Min allowed maximum offset (m)"},
                          {"-5", "500", nullptr, "Max allowed minimum offset (m)"},
                          {"300", "200000", nullptr, "Min allowed maximum offset (m)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.b);
        w->m_le_max_min_offset->setText(c.a);
        w->m_le_min_max_offset->setText(c.b);
        ScriptedAskScope scope;
        testing::internal::CaptureStdout();
        Q_EMIT w->m_le_min_max_offset->returnPressed();
        const std::string out = testing::internal::GetCapturedStdout();
        auto d =
            VelmoraFileSystem::instance().dataStore_read(VelmoraAppData::root_path_of(folder + "/Description.file"));
        ASSERT_TRUE(d);
        EXPECT_EQ(d->value_get("LargestAllowedMinimumOffset", ""), "300.000000");
        if (!c.printed) {
            ASSERT_EQ(scope.ask->said.size(), 1u);
            EXPECT_EQ(scope.ask->said[0].title, c.stored);
            EXPECT_EQ(out.find("prep_offset_requirements"), std::string::npos) << out;
            EXPECT_EQ(d->value_get("SmallestAllowedMaximumOffset", ""), "800.000000");
            EXPECT_EQ(w->m_le_max_min_offset->text().toStdString(), c.a);
            EXPECT_EQ(w->m_le_min_max_offset->text().toStdString(), c.b);
            continue;
        }
        EXPECT_TRUE(scope.ask->said.empty());
        EXPECT_NE(out.find(c.printed), std::string::npos) << out;
        EXPECT_NE(out.find("SWI_MainWIndow::reload_map_plot() 3"), std::string::npos);
        EXPECT_EQ(d->value_get("SmallestAllowedMaximumOffset", ""), c.stored);
    }
}

// A click at location 5 selects it, prepares its traces within the offset
// window through the stream and computes both images; the f-v ridge lies at
// the wavelet's velocity.
TEST(SwiMainWindow, ClickPreparesAndComputesTheLocation)
{
    auto w = open("S1");
    Announcements heard(*w);
    w->m_map_click->WorldX = SwiFixture::x_of(5) + 3.0;
    w->m_map_click->WorldY = SwiFixture::y_of(5) - 2.0;
    testing::internal::CaptureStdout();
    w->handleMapClick(w->m_map_click.get());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(heard.codes, std::vector<int>({2, 6, 5, 6, 5})) << "two preparations per selection";
    ASSERT_TRUE(w->m_model->m_active_gather);
    EXPECT_EQ(w->m_model->m_active_gather->id, 5);
    ASSERT_TRUE(w->m_model->m_active_gather_copy);
    EXPECT_NE(w->m_model->m_active_gather_copy, w->m_model->m_active_gather);
    ASSERT_TRUE(w->m_gather);
    ASSERT_EQ(w->m_gather->traceCount(), 23);
    for (int t = 0; t < 23; ++t) {
        const auto samples = w->m_gather->getTrace(t, false)->m_samples;
        double sum = 0.0;
        for (uint64_t k = 0; k < samples->length; ++k) sum += double(samples->m_data[k]) * samples->m_data[k];
        EXPECT_NEAR(std::sqrt(sum / samples->length), 100.0, 0.01) << t;
    }
    EXPECT_EQ(w->m_raw_gather->m_gather, w->m_gather);
    EXPECT_EQ(SWI_Settings::instance().display_offset_max, 800.0);
    EXPECT_EQ(w->m_dc_fv->m_max_frequency, 24.0);

    const auto& c = *w->m_computer;
    ASSERT_TRUE(c.computed);
    ASSERT_TRUE(c.image_fv);
    ASSERT_TRUE(c.image_fk);
    EXPECT_EQ(c.nv, 600);
    EXPECT_NEAR(c.dv, 9.68, 0.01);
    const double df = SWI_Settings::instance().frequency_step;
    int rows = 0;
    for (int j = 0; j < c.image_fv->length1; ++j) {
        if (j * df < 5.0 || j * df > 15.0) continue;
        int best = 0;
        for (int i = 1; i < c.nv; ++i)
            if (c.image_fv->m_data[j][i] > c.image_fv->m_data[j][best]) best = i;
        EXPECT_LE(std::fabs(c.vmin + best * c.dv - 400.0), c.dv) << j * df << " Hz";
        ++rows;
    }
    EXPECT_GT(rows, 15);

    w->m_model->picklist_ensure(4);
    w->m_model->MapShotPicks[4]->add_pick(0, 10.0, 400.0);
    w->update_location_counts();
    w->m_cb_spider->setChecked(true);
    w->reload_map_plot();
    screenshot(*w, "swi_mainwindow_selected", QSize(1600, 1200));

    // Mode 2 attaches no click handler; S prepares the active location again.
    w->m_map_mode->setCurrentIndex(2);
    EXPECT_FALSE(w->m_le_gather_radius->isEnabled());
    heard.codes.clear();
    w->m_map_key->Key = Qt::Key_S;
    testing::internal::CaptureStdout();
    w->handleKeyMapClick(w->m_map_key.get());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(heard.codes, std::vector<int>({6, 5}));
    EXPECT_EQ(w->m_model->m_active_gather->id, 5);
}

// Arrow keys navigate among offset-valid locations; Shift (read from the
// handler's input record) keeps to picked locations.
TEST(SwiMainWindow, ArrowKeysNavigate)
{
    auto w = open("S1");
    const auto quiet = [](auto&& f) {
        testing::internal::CaptureStdout();
        f();
        testing::internal::GetCapturedStdout();
    };
    quiet([&] { w->select_location(SwiFixture::x_of(5), SwiFixture::y_of(5), false); });
    w->m_model->picklist_ensure(2);
    w->m_model->MapShotPicks[2]->add_pick(0, 10.0, 400.0);
    auto input = std::make_shared<UID>();
    w->m_map_key->setData(input);
    struct Case {
        int key;
        bool shift;
        int64_t expected;
    };
    // Location 8, north of 5, fails the stored offset requirement (700 < 800).
    const Case cases[] = {{Qt::Key_Up, false, 5},   {Qt::Key_Down, false, 2}, {Qt::Key_Left, false, 1},
                          {Qt::Key_Right, false, 2}, {Qt::Key_Up, false, 5},   {Qt::Key_Left, true, 5},
                          {Qt::Key_Down, true, 2}};
    for (const Case& c : cases) {
        input->ShiftPressed = c.shift;
        w->m_map_key->Key = c.key;
        quiet([&] { w->handleKeyMapClick(w->m_map_key.get()); });
        ASSERT_TRUE(w->m_model->m_active_gather);
        EXPECT_EQ(w->m_model->m_active_gather->id, c.expected) << c.key << " " << c.shift;
    }
    input->ShiftPressed = false;
    w->m_map_key->Key = Qt::Key_M;
    w->handleKeyMapClick(w->m_map_key.get());
    EXPECT_TRUE(w->m_cb_track_mouse->isChecked());
}

// A picks or taper file that the model could not read is set aside once,
// with one report and one message, before any save can replace it. One that
// cannot be set aside either blocks its saves, as the message says, and each
// timer tick tries again quietly; a save that fails (a full disk) is told
// once and landed by the timer when it can. Closing with what is unsaved
// asks.
TEST(SwiMainWindow, UnreadableFilesAndFailingSavesAreToldOnce)
{
    const QByteArray junk = QByteArray::fromHex("0700000001000000");
    const QByteArray empty = QByteArray::fromHex("E803000000000000");
    enum Kind { SetAside, NotSetAside, FullDiskSave };
    const struct {
        const char* name;
        Kind kind;
    } cases[] = {{"unreadable files set aside", SetAside},
                 {"unreadable files that cannot be set aside", NotSetAside},
                 {"a full disk", FullDiskSave}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string model = std::string("S2_") + std::to_string(int(c.kind));
        const std::string folder = SwiFixture::write_model(model);
        const std::string picks = folder + "/pick_shot", tapers = folder + "/taper_zone";
        if (c.kind != FullDiskSave)
            for (const std::string& path : {picks, tapers}) {
                QFile f(QString::fromStdString(path));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(junk);
            }
        // Every name the set-aside could take is taken.
        std::vector<std::string> taken;
        if (c.kind == NotSetAside)
            for (const std::string& path : {picks, tapers})
                for (int i = 0; i < 1000; ++i) {
                    taken.push_back(path + ".unread" + (i ? "." + std::to_string(i) : std::string()));
                    QFile f(QString::fromStdString(taken.back()));
                    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                }
        ScriptedAskScope ask;
        Reports reports;
        std::unique_ptr<SWI_MainWIndow> w;
        quietly([&] { w = std::make_unique<SWI_MainWIndow>(SwiFixture::record(model), nullptr); });
        w->m_model->picklist_ensure(5);
        w->m_model->MapShotPicks[5]->add_pick(0, 10.0, 400.0);
        std::vector<std::string> told;
        if (c.kind == SetAside)
            told = {"critical / Unreadable files / " + picks + " could not be read; it is kept as pick_shot.unread and "
                    "a new file is saved.\n" + tapers + " could not be read; it is kept as taper_zone.unread and a "
                    "new file is saved."};
        if (c.kind == NotSetAside)
            told = {"critical / Unreadable files / " + picks + " could not be read nor set aside: the picks of this "
                    "window are not saved.\n" + tapers + " could not be read nor set aside: the taper zones of this "
                    "window are not saved."};
        std::unique_ptr<FullDisk> full;
        if (c.kind == FullDiskSave) {
            full = std::make_unique<FullDisk>();
            told = {"critical / Cannot save / The surface-wave picks could not be saved to " + picks +
                        ".\nThe window keeps what it could not save and tries again.",
                    "critical / Cannot save / The taper zones could not be saved to " + tapers +
                        ".\nThe window keeps what it could not save and tries again."};
        }
        w->handle_timer();
        const size_t firstReports = reports.messages().size();
        for (int i = 0; i < 150; ++i) w->handle_timer();
        EXPECT_EQ(reports.messages().size(), firstReports);
        std::vector<std::string> said;
        for (const Said& s : ask.ask->said) said.push_back(s.kind + " / " + s.title + " / " + s.text);
        EXPECT_EQ(said, told);
        if (c.kind == SetAside) {
            EXPECT_EQ(firstReports, 1u);
            EXPECT_EQ(fileBytes(picks + ".unread"), junk);
            EXPECT_EQ(fileBytes(tapers + ".unread"), junk);
            EXPECT_GT(fileBytes(picks).size(), empty.size());
            EXPECT_TRUE(closeWithUnsavedEdits(w.get()));
            continue;
        }
        EXPECT_EQ(fileBytes(picks), c.kind == NotSetAside ? junk : QByteArray());
        EXPECT_FALSE(closeWithUnsavedEdits(w.get()));
        EXPECT_EQ(ask.ask->of("question").size(), 1u);
        if (full) full->restore();
        for (const std::string& path : taken) QFile::remove(QString::fromStdString(path));
        w->handle_timer();
        EXPECT_GT(fileBytes(picks).size(), empty.size());
        if (c.kind == NotSetAside) {
            EXPECT_EQ(fileBytes(picks + ".unread"), junk);
        }
        EXPECT_TRUE(closeWithUnsavedEdits(w.get()));
        EXPECT_EQ(ask.ask->of("question").size(), 1u);
    }
}

// The launch row opens the window from the execution record, and opens none
// for a name that cannot be a folder name ("ERROR" is an ordinary name).
TEST(SwiMainWindow, LaunchRowRefusesBadNames)
{
    SwiFixture::write_model("S1");
    const auto build = [](const std::string& merge, const std::string& model) {
        auto r = SwiFixture::record(model);
        r->value_set("Merge_Name", merge);
        VELMORA_SETUP(VelmoraFileSystem::instance().dataStore_save(
            VelmoraAppData::instance().velmoraPath().path().child("execution.data"), r));
        testing::internal::CaptureStdout();
        ToolWindow t = LaunchCodeTable::instance().find("LCSWIMainWindow")(nullptr);
        testing::internal::GetCapturedStdout();
        return t;
    };
    {
        ToolWindow t = build("M1", "S1");
        ASSERT_TRUE(qobject_cast<SWI_MainWIndow*>(t.widget));
        EXPECT_EQ(t.title.toStdString(), "Velmora - Surface Waveform Inversion");
        delete t.widget;
    }
    for (const auto& [merge, model] : std::vector<std::pair<std::string, std::string>>{
             {"M1", "a/b"}, {"..", "S1"}, {"M1", ""}, {"M\x01", "S1"}}) {
        Reports reports;
        ScriptedAskScope ask;
        ToolWindow t = build(merge, model);
        EXPECT_EQ(t.widget, nullptr) << model;
        EXPECT_EQ(reports.messages().size(), 1u);
        const auto boxes = ask.ask->boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].rfind("Cannot open surface-wave model / the surface-wave model", 0), 0u) << boxes[0];
    }
}

// Options are read with their fallbacks and within their checks' ranges,
// and the fields keep what was typed (for OK to refuse); the azimuth window
// keeps the traces within the fan.
TEST(SwiMainWindow, OptionFieldsAreReadClamped)
{
    auto w = open("S1");
    const auto quiet = [](auto&& f) {
        testing::internal::CaptureStdout();
        f();
        testing::internal::GetCapturedStdout();
    };
    quiet([&] { w->select_location(SwiFixture::x_of(5), SwiFixture::y_of(5), false); });
    struct Case {
        QLineEdit* edit;
        const char* typed;
    };
    const Case cases[] = {{w->m_le_min_offset, "abc"},  {w->m_le_max_offset, "5"},        {w->m_le_azimuth, "200"},
                          {w->m_le_fan, "0"},           {w->m_le_min_frequency, "x"},     {w->m_le_diagonal_weight, "0"},
                          {w->m_le_min_wavelength, ""}};
    for (const Case& c : cases) c.edit->setText(c.typed);
    w->m_cb_azimuth->setChecked(true);
    quiet([&] { w->process_active_gather(); });
    for (const Case& c : cases) EXPECT_EQ(c.edit->text().toStdString(), c.typed);
    EXPECT_EQ(SWI_Settings::instance().display_offset_max, 10.0);
    EXPECT_EQ(w->m_gather->traceCount(), 0) << "a fan of 1 degree around west";
    w->m_cb_azimuth->setChecked(false);
    quiet([&] { w->process_active_gather(); });
    EXPECT_EQ(w->m_gather->traceCount(), 1) << "offset 10 only";
    w->m_cb_azimuth->setChecked(true);

    // Traces run east (azimuth 0): a fan around north keeps none of them, and
    // fewer than 3 traces compute nothing.
    w->m_le_max_offset->setText("800");
    w->m_le_azimuth->setText("90");
    w->m_le_fan->setText("30");
    quiet([&] { w->process_active_gather(); });
    EXPECT_EQ(w->m_gather->traceCount(), 0);
    EXPECT_FALSE(w->m_computer->computed);
    w->m_le_azimuth->setText("10");
    quiet([&] { w->process_active_gather(); });
    EXPECT_EQ(w->m_gather->traceCount(), 23);
}

// "Dynamic range compression" leaves the fourth root of every cell with its
// sign.
TEST(SwiMainWindow, DynamicRangeCompression)
{
    auto w = open("S1");
    testing::internal::CaptureStdout();
    w->select_location(SwiFixture::x_of(5), SwiFixture::y_of(5), false);
    const auto fv = w->m_computer->image_fv->clone();
    const auto fk = w->m_computer->image_fk->clone();
    w->m_cb_compression->setChecked(true);
    w->compute_dispersion_curve();
    testing::internal::GetCapturedStdout();
    const auto compressed = [](float v) {
        return static_cast<float>(std::copysign(std::sqrt(std::sqrt(std::fabs(double(v)))), double(v)));
    };
    for (const auto& [before, after] : {std::make_pair(fv, w->m_computer->image_fv),
                                        std::make_pair(fk, w->m_computer->image_fk)}) {
        int checked = 0;
        for (int j = 0; j < before->length1; j += 7)
            for (int i = 0; i < before->length2; i += 13, ++checked)
                ASSERT_NEAR(after->m_data[j][i], compressed(before->m_data[j][i]),
                            1e-4 * (1.0 + std::fabs(after->m_data[j][i])));
        EXPECT_GT(checked, 100);
    }
}

// The display options reach both dispersion planes before they reload; an
// empty inversions folder gives an empty solution name.
TEST(SwiMainWindow, DisplayOptionsReachThePlanes)
{
    auto w = open("S1");
    EXPECT_EQ(w->m_solutions->count(), 0);
    w->m_cb_overlay_interpolated->setChecked(true);
    w->m_cb_2d_filter->setChecked(true);
    w->m_le_masw_min_frequency->setText("30");
    w->m_le_masw_max_frequency->setText("abc");
    w->m_le_interp_amplitude->setText("99");
    w->m_layer_builder->m_combo_max_mode->setCurrentIndex(2);  // modified() reloads once
    const int fvBefore = w->m_dc_fv->m_reload_count;
    w->handleOptionDC();
    EXPECT_EQ(w->m_dc_fv->m_reload_count, fvBefore + 1);
    EXPECT_TRUE(w->m_dc_fv->m_overlay_interpolated_picks);
    EXPECT_EQ(w->m_dc_fv->m_masw_min_frequency, 20.0);
    EXPECT_EQ(w->m_dc_fv->m_masw_max_frequency, 5.0) << "the maximum's fallback";
    EXPECT_EQ(w->m_dc_fk->m_masw_max_frequency, 5.0);
    EXPECT_EQ(w->m_dc_fk->m_interp_amplitude_percent, 95.0);
    EXPECT_EQ(w->m_dc_fk->m_layer_builder_mode_count, 2);
    EXPECT_TRUE(w->m_dc_fk->m_apply_2d_filter);
    EXPECT_EQ(w->m_dc_fk->m_cutoff_x, 0.2);
    EXPECT_EQ(w->m_dc_fk->m_masw_solution_name, "");
    EXPECT_FALSE(w->m_dc_fv->m_overlay_masw_solution);

    // A stored inversion appears after "Reload" and its name reaches the planes.
    VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(w->m_model->path_inversions()));
    VELMORA_SETUP(VelmoraFileSystem::instance().text_save(
        w->m_model->path_inversions().child("first"), {"x"}));
    w->reload_solutions();
    ASSERT_EQ(w->m_solutions->count(), 1);
    w->handleOptionDC();
    EXPECT_EQ(w->m_dc_fk->m_masw_solution_name, "first");
}

// The real program: `velmora LCSWIMainWindow` shows the window in its tool
// frame, titled with the build date, and exits 1 without a window for a
// refused name, after saying why in a box.
TEST(SwiMainWindow, ProgramStartsTheWindow)
{
    SwiFixture::write_model("S1");
    const auto run = [](const std::string& model, bool check, std::string& out) {
        auto r = SwiFixture::record(model);
        VELMORA_SETUP(VelmoraFileSystem::instance().dataStore_save(
            VelmoraAppData::instance().velmoraPath().path().child("execution.data"), r));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("VELMORA_IPC_ADDRESS", "127.255.255.255");
        if (check) env.insert("VELMORA_TOOL_CHECK", "1");
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(VELMORA_EXECUTABLE), {"LCSWIMainWindow"});
        EXPECT_TRUE(p.waitForFinished(60000));
        out = p.readAll().toStdString();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    std::string out;
    EXPECT_EQ(run("S1", true, out), 0) << out;
    const std::string title = "Tool window: Velmora - Surface Waveform Inversion" +
                              ProgramEntry::titleSuffix().toStdString() + " | SWI_MainWIndow";
    EXPECT_NE(out.find(title), std::string::npos) << out;
    // Refused, said in a box (which names itself and closes under the check).
    EXPECT_EQ(run("a/b", true, out), 1) << out;
    EXPECT_NE(out.find("No surface-wave window: the merge or model name was refused"), std::string::npos) << out;
    EXPECT_NE(out.find("Box: Cannot open surface-wave model | the surface-wave model \"a/b\""), std::string::npos)
        << out;
    EXPECT_EQ(out.find("Tool window:"), std::string::npos);
    // A damaged model (its folder without its description) is refused with
    // what is damaged, not shown as a model without gathers.
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string damaged = SwiFixture::merge()->path_swi("Damaged").text();
    VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(damaged)));
    EXPECT_EQ(run("Damaged", true, out), 1) << out;
    EXPECT_NE(out.find("Box: Cannot open surface-wave model | the surface-wave model \"Damaged\" is damaged: "
                       "surface-wave model " +
                       damaged + ": Description.file is missing"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Tool window:"), std::string::npos);
    fs.dir_remove_within(VelmoraAppData::root_path_of(damaged.substr(0, damaged.rfind('/'))),
                         VelmoraAppData::root_path_of(damaged));
}

// ============================================================================
// Batch picking and pick management
// ============================================================================

namespace {

// The pick counts of the model's lists by location (lists without picks left
// out).
std::map<int64_t, int> pickCounts(const SWI_Model& m)
{
    std::map<int64_t, int> out;
    for (const auto& [id, list] : m.MapShotPicks)
        if (list && list->pick_count() > 0) out[id] = list->pick_count();
    return out;
}

// The pick counts stored in a picks file of the model folder.
std::map<int64_t, int> storedCounts(const SWI_Model& m, const std::string& name)
{
    std::map<int64_t, int> out;
    auto b = VelmoraFileSystem::instance().buffer_read_file(m.m_folder.child(name));
    if (!b || b->remaining() < 8 || b->getInt32() != 1000) return out;
    const int32_t n = b->getInt32();
    for (int32_t i = 0; i < n; ++i) {
        SWI_PickList list(b);
        out[list.id] = list.pick_count();
    }
    return out;
}

void pickAt(SWI_Model& m, int64_t id, int count)
{
    m.picklist_ensure(id);
    for (int i = 0; i < count; ++i) m.MapShotPicks[id]->add_pick(0, 5.0 + i, 400.0);
}

}  // namespace

// "Batch picker - FK": "pick_shot" saved, the job record with the texts as
// typed (once they pass their checks) and the stream, and the note that the
// job runs apart.
TEST(SwiMainWindow, BatchPickerJob)
{
    auto w = open("BP1");
    LaunchRecorder recorder;
    ScriptedAskScope scope;
    pickAt(*w->m_model, 2, 3);
    w->m_le_batch_velocity_error->setText("150.0");
    w->m_le_batch_max_frequency->setText("17");
    testing::internal::CaptureStdout();
    w->batch_picker_fk();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("SWI_MainWIndow::batch_picker_fk() 1"), std::string::npos);
    EXPECT_EQ(storedCounts(*w->m_model, "pick_shot"), (std::map<int64_t, int>{{2, 3}}));
    const auto launches = recorder.take(1);
    ASSERT_EQ(launches.size(), 1u);
    ASSERT_TRUE(launches[0].record);
    DataStore& r = *launches[0].record;
    EXPECT_EQ(r.value_get("ClassName", ""), "SWI_BatchPicker");
    EXPECT_EQ(r.value_get("m_le_batch_max_v_err", ""), "150.0");
    EXPECT_EQ(r.value_get("m_le_batch_max_freq", ""), "17");
    EXPECT_EQ(r.value_get("m_le_dc_max_freq", ""), "24");
    EXPECT_EQ(r.value_get("m_le_min_required_off", ""), "300");
    EXPECT_EQ(r.value_get("ModelName_SWI", ""), "BP1");
    EXPECT_FALSE(r.value_get_bool("m_chk_dc_hires", true));
    EXPECT_TRUE(r.value_exists("User"));
    const auto stream = r.buffer_get("Stream");
    ASSERT_TRUE(stream);
    ASSERT_GE(stream->remaining(), 4u);
    EXPECT_EQ(stream->getInt32(), 3343366);
    EXPECT_EQ(scope.ask->boxes(), std::vector<std::string>({" / Batch picker running in separate process"}));
}

// "Clear picks" and "Clear picks - bad offset" ask first; No changes nothing.
// "Load batch picks" replaces every list from "pick_shot_batch" (a missing
// file changes nothing).
TEST(SwiMainWindow, PickManagement)
{
    auto w = open("PM1");
    SWI_Model& m = *w->m_model;
    ScriptedAskScope scope;
    quietly([&] { EXPECT_TRUE(m.prep_offset_requirements(300.0, 800.0)); });  // 8 and 9 fail
    pickAt(m, 1, 2);
    pickAt(m, 2, 3);
    pickAt(m, 8, 4);
    scope.ask->yesNo = {false};
    quietly([&] { w->delete_picks_bad_off(); });
    EXPECT_EQ(pickCounts(m).size(), 3u);
    scope.ask->yesNo = {true};
    testing::internal::CaptureStdout();
    w->delete_picks_bad_off();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("delete_picks_bad_off  MapShotGatherInfo 9 MapShotPicks 3 MapOffsetOK 9 mapok 2"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("delete_picks_bad_off  MapShotGatherInfo 9 MapShotPicks 2 MapOffsetOK 9 mapok 2"),
              std::string::npos);
    EXPECT_EQ(pickCounts(m), (std::map<int64_t, int>{{1, 2}, {2, 3}}));
    EXPECT_EQ(storedCounts(m, "pick_shot"), (std::map<int64_t, int>{{1, 2}, {2, 3}}));
    EXPECT_EQ(scope.ask->of("question").back(), "Cannot be undone / OK to delete picks associated with invalid offsets?");

    // The batch file: written from another state of the model, then loaded.
    quietly([&] { w->load_batch_picks(); });
    EXPECT_EQ(pickCounts(m), (std::map<int64_t, int>{{1, 2}, {2, 3}})) << "no batch file yet";
    m.MapShotPicks.clear();
    pickAt(m, 4, 6);
    VELMORA_SETUP(m.picks_save("pick_shot_batch"));
    m.MapShotPicks.clear();
    pickAt(m, 1, 2);
    quietly([&] { w->load_batch_picks(); });
    EXPECT_EQ(pickCounts(m), (std::map<int64_t, int>{{4, 6}}));

    scope.ask->yesNo = {false, true};
    quietly([&] { w->delete_all_picks(); });
    EXPECT_EQ(pickCounts(m).size(), 1u);
    quietly([&] { w->delete_all_picks(); });
    EXPECT_TRUE(pickCounts(m).empty());
    EXPECT_TRUE(storedCounts(m, "pick_shot").empty());
    EXPECT_EQ(scope.ask->of("question").back(), "Cannot be undone / OK to delete all picks?");
    EXPECT_EQ(w->m_model->m_active_gather->id, 1) << "the location nearest to (0, 0)";
}

// A batch pick file that cannot be read whole (another version, a count
// beyond its bytes, a list cut off, text of another kind) is refused with
// one message: the picks stay, and so does "pick_shot" through the next
// periodic save.
TEST(SwiMainWindow, DamagedBatchPicksChangeNothing)
{
    auto w = open("PM2");
    SWI_Model& m = *w->m_model;
    pickAt(m, 1, 2);
    pickAt(m, 2, 3);
    w->save_picks_and_tapers();
    pickAt(m, 4, 6);
    ASSERT_TRUE(m.picks_save("pick_shot_batch"));
    m.MapShotPicks.erase(4);
    QFile batch(QString::fromStdString(m.m_folder.child("pick_shot_batch").text()));
    ASSERT_TRUE(batch.open(QIODevice::ReadOnly));
    const std::string good = batch.readAll().toStdString();
    batch.close();
    ASSERT_EQ(good.substr(0, 4), std::string("\xe8\x03\x00\x00", 4));
    std::string otherVersion = good;
    otherVersion[0] = char(0xe9);  // 1001
    std::string tooMany = good;
    tooMany[4] = char(0x7f);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"another version", otherVersion},
        {"count beyond the bytes", tooMany},
        {"list cut off", good.substr(0, good.size() - 5)},
        {"a text file", Tarnwick::Test::kShotCoordinatesCsv},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tarnwick::Test::writeFixture(QString::fromStdString(m.m_folder.child("pick_shot_batch").text()), c.bytes);
        const auto before = Tarnwick::Test::storedBytes(m.m_folder.text());
        ScriptedAskScope scope;
        Reports reports;
        quietly([&] { w->load_batch_picks(); });
        quietly([&] { w->handle_timer(); });
        EXPECT_EQ(scope.ask->boxes(), std::vector<std::string>{"Cannot load batch picks / No batch picks were read "
                                                               "whole from " +
                                                               m.m_folder.child("pick_shot_batch").text() + ";\nthe picks are unchanged."});
        EXPECT_EQ(pickCounts(m), (std::map<int64_t, int>{{1, 2}, {2, 3}}));
        EXPECT_EQ(Tarnwick::Test::changedFiles(before, Tarnwick::Test::storedBytes(m.m_folder.text())),
                  std::vector<std::string>{});
    }
}

// In-process batch picking from location 5 hand-picked at 400 m/s: every
// other offset-valid location is visited; each accepted one ends with mode-0
// picks within one velocity step of 400, and "pick_shot" is saved.
TEST(SwiMainWindow, BatchPickingInProcess)
{
    auto w = open_at("BF1");
    SWI_Model& m = *w->m_model;
    const double df = SWI_Settings::instance().frequency_step;
    for (int i = 0; i * df <= 15.0; ++i)
        if (i * df >= 5.0) m.MapShotPicks[5]->add_pick(0, i * df, 400.0);
    testing::internal::CaptureStdout();
    w->batch_picker_fv();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("SWI_MainWIndow::batch_picker()  num_found 6 ng 9"), std::string::npos) << out;
    int accepted = 0;
    for (const auto& [id, list] : m.MapShotPicks) {
        if (id == 5 || !list || list->pick_count() == 0) continue;
        ++accepted;
        for (const auto& p : list->picks) {
            EXPECT_EQ(p->mode, 0);
            EXPECT_LE(std::fabs(p->velocity - 400.0), w->m_computer->dv) << id << " " << p->frequency;
        }
    }
    EXPECT_GE(accepted, 1);
    EXPECT_EQ(int(storedCounts(m, "pick_shot").size()), accepted + 1);
}

// A number the in-process batch picking computes with that does not read or
// lies outside its range is refused under its label, as typed: no location
// is visited and no pick is saved. The azimuth limits are asked only when
// they are applied.
TEST(SwiMainWindow, BatchPickingRefusesTypedNumbers)
{
    auto w = open_at("BF2");
    SWI_Model& m = *w->m_model;
    const auto before = storedCounts(m, "pick_shot");
    struct Case {
        QLineEdit* edit;
        const char* text;
        const char* field;  // null: not read, not refused
    };
    for (const Case& c : {Case{w->m_le_batch_velocity_error, "abc", "Batch picker - max vel error"},
                          Case{w->m_le_batch_max_frequency, "3", "Batch picker - max frequency"},
                          Case{w->m_le_interp_amplitude, "", "Interpolator, amplitude percent"},
                          Case{w->m_le_max_offset, "abc", "Maximum offset (m)"},
                          Case{w->m_le_max_frequency, "500", "Maximum frequency"},
                          Case{w->m_le_fan, "abc", nullptr}}) {
        SCOPED_TRACE(std::string(c.text) + " " + (c.field ? c.field : "not read"));
        const QString kept = c.edit->text();
        c.edit->setText(c.text);
        ScriptedAskScope scope;
        testing::internal::CaptureStdout();
        // Return first, as a user ends typing: the displays redraw with the
        // field and leave it as typed.
        pressReturn(c.edit);
        w->batch_picker_fv();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.edit->text(), c.text);
        c.edit->setText(kept);
        if (!c.field) {
            EXPECT_TRUE(scope.ask->said.empty());
            EXPECT_NE(out.find("SWI_MainWIndow::batch_picker()"), std::string::npos);
            continue;
        }
        ASSERT_EQ(scope.ask->said.size(), 1u);
        EXPECT_EQ(scope.ask->said[0].title, c.field);
        EXPECT_EQ(out.find("SWI_MainWIndow::batch_picker()"), std::string::npos) << out;
        EXPECT_EQ(storedCounts(m, "pick_shot"), before);
        // The batch job is given the same texts: refused the same way, and
        // nothing is started (no "running" message follows).
        c.edit->setText(c.text);
        ScriptedAskScope job;
        LaunchRecorder recorder;
        quietly([&] { w->batch_picker_fk(); });
        c.edit->setText(kept);
        EXPECT_TRUE(recorder.none());
        ASSERT_EQ(job.ask->said.size(), 1u);
        EXPECT_EQ(job.ask->said[0].title, c.field);
    }
    w->m_cb_azimuth->setChecked(true);
    w->m_le_fan->setText("abc");
    ScriptedAskScope scope;
    quietly([&] { w->batch_picker_fv(); });
    ASSERT_EQ(scope.ask->said.size(), 1u);
    EXPECT_EQ(scope.ask->said[0].title, "Azimuth limit fan (degrees)");
}

// The stiffness tab: "Real component - heavily compressed" at start; with the
// layer builder's forward model the grid of the chosen item is drawn, its
// velocities in the model's unit; mouse moves send message 7, which moves
// this cursor and the dispersion planes'.
TEST(SwiMainWindow, StiffnessPlot)
{
    auto w = open("ST1", "Feet");
    ASSERT_TRUE(w->m_stiffness_combo);
    EXPECT_EQ(w->m_stiffness_combo->currentText().toStdString(), "Real component - heavily compressed");
    EXPECT_EQ(w->m_stiffness_plot->m_id, 9922);
    const auto built = w->m_layer_builder->m_forward;
    ASSERT_TRUE(built) << "the builder has its forward model from the start";
    w->m_layer_builder->m_forward.reset();
    w->reload_stiffness();
    EXPECT_TRUE(w->m_stiffness_plot->m_plot->m_image->m_baseList.empty()) << "no forward model";
    w->m_layer_builder->m_forward = built;
    w->reload_stiffness();
    ASSERT_EQ(w->m_stiffness_plot->m_plot->m_image->m_baseList.size(), 1u);
    const auto shown = std::dynamic_pointer_cast<PR_Array2D>(w->m_stiffness_plot->m_plot->m_image->m_baseList[0]->m_renderable);
    ASSERT_TRUE(shown);
    const auto realsqrt = built->named_array("realsqrt");
    EXPECT_EQ(shown->m_values->m_data[10][20], realsqrt->m_data[10][20]);
    EXPECT_NE(realsqrt->m_data[10][20], 0.0f) << "computed by the builder";

    auto forward = std::make_shared<swi_forward_computation_wrapper>(1);
    forward->vmin = 60.0;
    forward->dv = 2.0;
    forward->fmin = 3.0;
    forward->df = 0.5;
    auto sqrtGrid = forward->named_array("realsqrt");
    w->m_layer_builder->m_forward = forward;
    w->reload_stiffness();
    auto& base = w->m_stiffness_plot->m_plot->m_image->m_baseList;
    ASSERT_EQ(base.size(), 1u);
    auto image = std::dynamic_pointer_cast<PR_Array2D>(base[0]->m_renderable);
    ASSERT_TRUE(image);
    EXPECT_NEAR(image->m_y0, 196.848, 1e-9);
    EXPECT_NEAR(image->m_dy, 6.5616, 1e-9);
    EXPECT_EQ(image->m_x0, 3.0);
    EXPECT_TRUE(image->m_symmetric);
    EXPECT_EQ(w->m_stiffness_plot->m_hAxis->m_title.toStdString(), "Frequency");
    EXPECT_EQ(w->m_stiffness_plot->m_vAxis->m_title.toStdString(), "Phase velocity");
    w->m_stiffness_combo->setCurrentIndex(0);
    Q_EMIT w->m_stiffness_combo->currentChanged();
    EXPECT_TRUE(forward->named_arrays.count("real"));

    w->m_stiffness_move->WorldX = 8.0;
    w->m_stiffness_move->WorldY = 700.0;
    quietly([&] { w->handleMouseMove_Stiff(w->m_stiffness_move.get()); });
    EXPECT_EQ(w->m_stiffness_plot->m_cursorTrack->m_cursorX, 8.0);
    EXPECT_EQ(w->m_stiffness_plot->m_cursorTrack->m_cursorY, 700.0);
    EXPECT_EQ(w->m_dc_fv->m_plot->m_cursorTrack->m_cursorY, 700.0);
}

// Every plane of the window is readable on a large and on a small screen,
// and the display windows open over the main window, not in a corner.
TEST(SwiMainWindow, PlotsReadableAndDisplaysOpenOverTheWindow)
{
    auto w = open_at("S1");
    for (const QSize& screen : {kLargeScreen, kSmallScreen}) {
        SCOPED_TRACE(screen.width());
        EXPECT_EQ(unreadableParts(*w, screen), std::vector<std::string>());
    }
    w->move(60, 40);
    w->show();
    quietly([&] { w->open_picked_time_display(); });
    const QRect host = w->m_hosts.back()->frameGeometry();
    EXPECT_TRUE(host.intersects(w->frameGeometry()));
    EXPECT_TRUE(w->m_hosts.back()->screen()->availableGeometry().contains(host.topLeft()));
    EXPECT_NE(host.topLeft(), QPoint(0, 0));
    for (QMainWindow* h : w->m_hosts) delete h;
}

// Each display window opened from the window, on each of its tabs, shows its
// plots, colour histograms and labels readable on a large and on a small
// screen.
TEST(SwiMainWindow, DisplayWindowsReadableOnLargeAndSmallScreens)
{
    struct Display {
        const char* name;
        void (SWI_MainWIndow::*open)();
    };
    const Display displays[] = {{"pick_qc", &SWI_MainWIndow::open_picked_time_display},
                                {"anisotropy", &SWI_MainWIndow::open_anisotropy_display},
                                {"masw_results", &SWI_MainWIndow::open_inversion_solution_display},
                                {"wave_equation", &SWI_MainWIndow::open_wave_equation_display}};
    auto w = open_at("S1");
    for (const Display& d : displays) {
        SCOPED_TRACE(d.name);
        quietly([&] { (w.get()->*d.open)(); });
        QMainWindow* host = w->m_hosts.back();
        EXPECT_EQ(unreadableOnBothScreens(*host), std::vector<std::string>());
        Tarnwick::Test::screenshot(*host, (std::string("swi_") + d.name + "_small").c_str(), kSmallScreen);
    }
    for (QMainWindow* h : w->m_hosts) delete h;
}
