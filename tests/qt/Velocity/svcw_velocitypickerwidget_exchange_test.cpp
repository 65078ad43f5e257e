/*
 * Runs the parts of the velocity picker panel that exchange data or start a computation: batch
 * picker, stack, SEG-Y export, Echos cards, and the refusal of unusable files and typed numbers.
 * Picks go straight into the project's collection and, where the timing matters, it is written
 * into the panel's state, so no gather has to be loaded first. Dialogs and message boxes are
 * answered by scripts that must be in place before the slot is called. Results are then read back
 * from the bytes of the files, the stored versions and the recorded texts.
 */
#include "qt/Velocity/svcw_velocitypickerwidget.h"

#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"
#include "data/Seismic/simplevolume.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Velocity/velocity_ic.h"
#include "data/Shared/velmora.h"
#include "qt/Segy/svcw_shareddata.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Velocity/svcw_velocityshareddata.h"
#include "tests/qt/Shared/import_refusal_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/qt/Velocity/cmp_hyperbola_testing.h"
#include "tests/qt/Velocity/velocity_picker_testing.h"
#include "tests/tools/testsupport.h"
#include "tests/tools/setup_saves.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace Tarnwick::Test {
namespace {

// A file that cannot be opened gives an empty vector, not an error, so an empty result also serves
// as the check that nothing was written.
std::vector<uint8_t> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Joins four bytes, highest first, as SEG-Y stores its integers: 00 00 04 01 gives 4 * 256 + 1 =
// 1025. Each byte is widened to unsigned before the shift, so a high byte of 0x80 or more does not
// shift into the sign bit of an int. The caller must make sure that at + 3 lies inside the vector.
int32_t bigEndian(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<int32_t>((uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) |
                                uint32_t(b[at + 3]));
}

// Adds to the panel fixture what a run without a loaded gather needs: the timing in the panel's
// state and picks at known places.
class PickerExchange : public VelocityPickerPanel {
protected:
    // The analysis gather's timing as the fixture's gathers give it.
    void timing(SVCW_VelocityPickerWidget& panel, int32_t count = 400, float interval = 4.0f)
    {
        // With the default values the samples run from 0 to 399 * 4 = 1596 ms, and the picks' time
        // of 500 ms falls exactly on sample 125.
        panel.m_state->m_start_time = 0.0f;
        panel.m_state->m_sample_interval = interval;
        panel.m_state->m_sample_count = count;
    }
    // One pick (500 ms, v) at every bin of the fixture.
    static void pickEverywhere(VIC_PickCollection& c, double v)
    {
        // Bin numbers start at 1; the 3 by 4 bins give 12 locations, the number of traces the
        // stack test counts on.
        for (int32_t i = 1; i <= 3; ++i)
            for (int32_t j = 1; j <= 4; ++j) c.location_get(i, j, 0)->list_get("Velocity")->pick_add(500, v, 1);
    }
    std::string root() const { return m_dir.path().toStdString(); }
};

// "Start picker" needs velocity picks and a name that can be a file name;
// with both it writes the new version and makes it current.
TEST_F(PickerExchange, BatchPickerWritesAndSelectsTheNewVersion)
{
    auto panel = makePanel();
    timing(*panel);
    auto ask = std::make_shared<ScriptedAsk>();
    // From here the panel's boxes go to the script, which records them, so none waits for a user.
    AskUser::install(ask);
    const std::string todo = m_project->m_pickVersionFolder.child("TODO").text();
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();

    // An eta pick makes the collection non-empty but leaves it without velocities, so the refusal
    // must come from the check on the velocity picks.
    picks().location_get(2, 2, 0)->list_get("Eta")->pick_add(500, 0.1, 1);
    // Google Test allows one stdout capture at a time, so each capture is ended before the next
    // one starts.
    testing::internal::CaptureStdout();
    panel->batch_picker();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ask->of("critical"), std::vector<std::string>{"Cannot stack / Pick velocities first"});
    EXPECT_FALSE(fs.file_exists(VelmoraAppData::root_path_of(todo)));

    pickEverywhere(picks(), 2000);
    {
        // The block limits the collector to this one call, so reports from the other runs cannot
        // be counted here.
        Reports reports;
        panel->m_leBatchName->setText("a/b");
        testing::internal::CaptureStdout();
        panel->batch_picker();
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(reports.messages().empty()) << "a typed name is told, not reported";
        // The list still holds the refusal from the first call, so only its last entry belongs to
        // this one.
        EXPECT_EQ(ask->of("critical").back(), "Cannot run the batch picker / Output name not valid: Names may not contain / \\ : or control characters");
        EXPECT_TRUE(ask->of("message").empty()) << "the refused name runs nothing";
    }

    panel->m_leBatchName->setText("TODO");
    panel->m_leBatchMinOffset->setText("1500");
    panel->m_leBatchBinSpacing->setText("2");
    testing::internal::CaptureStdout();
    panel->batch_picker();
    const std::string out = testing::internal::GetCapturedStdout();
    // The script is taken out before the checks, but the test shares ownership of it, so the
    // recorded calls can still be read.
    AskUser::install(nullptr);
    EXPECT_NE(out.find("SVCW_VelocityPickerWidget::batch_picker() batch->m_positive_eta 0\n"), std::string::npos);
    EXPECT_TRUE(fs.file_exists(VelmoraAppData::root_path_of(todo)));
    EXPECT_EQ(ask->of("message"), std::vector<std::string>{"Batch picker finished / Batch picker finished"});
    // The new version has to become current in two places: the panel's combo and the project.
    EXPECT_EQ(panel->m_cbVersion->currentText(), "TODO");
    EXPECT_EQ(m_project->m_pickVersion, "TODO");
}

// "Stack" asks for a location and velocity picks first; with the fixture's
// own velocity the stack peaks at its t0 and above a stack at a wrong one.
TEST_F(PickerExchange, StackWithThePickedVelocityPeaksAtTheEvent)
{
    auto panel = makePanel();
    timing(*panel);
    auto ask = std::make_shared<ScriptedAsk>();
    AskUser::install(ask);
    // The location is checked before the velocities, so with an empty collection only the first
    // message appears. The eta pick added next supplies a location and lets the second call get as
    // far as the velocity check.
    panel->stack();
    picks().location_get(1, 1, 0)->list_get("Eta")->pick_add(500, 0.1, 1);
    panel->stack();
    EXPECT_EQ(ask->of("critical"), (std::vector<std::string>{"Cannot stack / Pick analysis location first",
                                                             "Cannot stack / Pick velocities first"}));
    AskUser::install(nullptr);

    // The versions below are saved straight into this folder and not through the panel, so the
    // test makes it itself.
    VELMORA_SETUP(
        VelmoraFileSystem::instance().dir_create(m_project->m_pickVersionFolder));
    // The two versions hold the same bins and time and differ only in velocity, so any difference
    // between the stacks comes from it.
    for (const auto& [name, v] : {std::pair<std::string, double>{"V2000", 2000}, {"V2500", 2500}}) {
        VIC_PickCollection c;
        pickEverywhere(c, v);
        ASSERT_TRUE(c.save(m_project->m_pickVersionFolder.child(name)));
    }
    // These picks only get the stack past its velocity check; the velocity it applies comes from
    // the version chosen in the dialog, otherwise both runs would give the same traces.
    pickEverywhere(picks(), 2000);

    // The answer is scripted before stack() is called, because the modal dialog holds that call
    // until it is closed. Each version gets a file name of its own, so the second run cannot
    // overwrite the first.
    const auto stackWith = [&](const QString& version) {
        const std::string path = root() + "/stack_" + version.toStdString() + ".sgy";
        ModalAnswers answers;
        answers.ok([&](QWidget* d) {
            EXPECT_EQ(d->windowTitle(), "Import CDP gathers");
            setLabeledText(d, "Output SEGY file", QString::fromStdString(path));
            chooseLabeled(d, "Velocity version", version);
            EXPECT_EQ(labeledControl<QLineEdit>(d, "Maximum offset")->text(), "15000");
        });
        testing::internal::CaptureStdout();
        panel->stack();
        testing::internal::GetCapturedStdout();
        return fileBytes(path);
    };
    const auto right = stackWith("V2000");
    const auto wrong = stackWith("V2500");
    // A trace is its 240-byte header and 400 samples of 4 bytes, 1840 bytes in all. After the 3600
    // bytes of file headers, 12 traces make a file of 3600 + 12 * 1840 = 25680 bytes.
    const size_t traceBytes = 240 + 4 * 400;
    ASSERT_EQ(right.size(), 3600 + 12 * traceBytes) << "one trace per bin";
    // The loop reads both files at the same positions, so the sizes must agree before it starts.
    ASSERT_EQ(wrong.size(), right.size());
    for (size_t n = 0; n < 12; ++n) {
        SCOPED_TRACE(n);
        // Position of the trace's first sample, past its header: for n = 1 that is 3600 + 1840 +
        // 240 = 5680.
        const size_t at = 3600 + n * traceBytes + 240;
        int32_t peak = 0;
        float best = -1e30f, bestWrong = -1e30f;
        for (int32_t k = 0; k < 400; ++k) {
            const float a = Buffer::ibmToFloat(&right[at + 4 * k]);
            // The comma puts both assignments under the one condition, so the peak's index and
            // value stay together; of equal samples the first is kept.
            if (a > best) best = a, peak = k;
            // The wrong stack is measured by its largest sample anywhere in the trace, not at the
            // event, which makes the comparison below harder to pass by chance.
            bestWrong = std::max(bestWrong, Buffer::ibmToFloat(&wrong[at + 4 * k]));
        }
        // The peak may be one sample off: indices 124 to 126, or 496 to 504 ms.
        EXPECT_LE(std::abs(peak * 4 - 500), 4);
        EXPECT_GT(best, bestWrong);
    }
}

// The stack offers the stored versions only: neither the lock file a save
// leaves beside a version nor a link in the versions' folder that leads out
// of the data root is one.
TEST_F(PickerExchange, StackOffersOnlyTheStoredVersions)
{
    auto panel = makePanel();
    timing(*panel);
    pickEverywhere(picks(), 2000);
    const std::string folder = m_project->m_pickVersionFolder.text();
    VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(folder)));
    VIC_PickCollection c;
    pickEverywhere(c, 2000);
    ASSERT_TRUE(c.save(VelmoraAppData::root_path_of(folder + "/V2000")));
    // The home folder lies outside the data root the tests' folders are in
    // (known to the file layer once the application data is).
    ASSERT_EQ(VelmoraAppData::instance().velmoraPath().text(), QDir::homePath().toStdString() + "/VelmoraData");
    // Made beside the data root and not in it; the folder and the version saved there are removed
    // when this object goes out of scope.
    QTemporaryDir outside(QDir::homePath() + "/outside_XXXXXX");
    ASSERT_TRUE(outside.isValid());
    const std::string far = outside.path().toStdString() + "/V9999";
    ASSERT_TRUE(c.save(VelmoraAppData::root_path_of(far)));
    // The link leads to a complete version file, so only the place it points to can keep it out of
    // the list.
    ASSERT_EQ(::symlink(far.c_str(), (folder + "/V9999").c_str()), 0);
    // If the save left no lock file, one is made here, so the check does not depend on how long a
    // lock stays.
    if (::access((folder + "/V2000_lock").c_str(), F_OK) != 0) {
        std::ofstream lock(folder + "/V2000_lock");
    }

    QStringList offered;
    ModalAnswers answers;
    // Notes the combo's entries and then cancels, so stack() returns without stacking. If the
    // combo is not found, the list stays empty and the comparison at the end fails.
    answers.then([&](QWidget* d) {
        if (auto* combo = labeledControl<QComboBox>(d, "Velocity version"))
            for (int i = 0; i < combo->count(); ++i) offered << combo->itemText(i);
        ModalAnswers::reject()(d);
    });
    panel->stack();
    EXPECT_EQ(offered, QStringList{"V2000"});
}

// The SEG-Y export resamples to the chosen interval and writes the bin
// headers; a kind without picks leaves no file. Nothing is written while the
// panel refills its version combo.
TEST_F(PickerExchange, SegyExportResamplesAndWritesBinHeaders)
{
    auto panel = makePanel();
    // 1001 samples at 4 ms end at 4000 ms; resampled to 20 ms they become 4000 / 20 + 1 = 201
    // samples, the count checked below.
    timing(*panel, 1001, 4.0f);
    pickEverywhere(picks(), 2000);
    panel->m_leExportVelocity->setText(QString::fromStdString(root() + "/v.sgy"));
    panel->m_leExportEta->setText(QString::fromStdString(root() + "/e.sgy"));
    panel->m_leExportMaxOffset->setText(QString::fromStdString(root() + "/m.sgy"));
    panel->m_leExportInterval->setText("20");

    // Stands for the moment in which the panel refills its combo. The flag must be cleared again,
    // or the export below would write nothing either.
    panel->m_updating = true;
    panel->export_segy();
    panel->m_updating = false;
    EXPECT_TRUE(fileBytes(root() + "/v.sgy").empty());

    testing::internal::CaptureStdout();
    panel->export_segy();
    testing::internal::GetCapturedStdout();
    const auto v = fileBytes(root() + "/v.sgy");
    // Stops the test before the sizes are subtracted and the first trace header is read; both need
    // a file longer than its 3600 bytes of headers.
    ASSERT_GT(v.size(), 3600u);
    const size_t traceBytes = 240 + 4 * 201;
    ASSERT_EQ((v.size() - 3600) % traceBytes, 0u) << "201 samples a trace";
    // Positions count from 0, so 188 is byte 189 of the first trace's header, where SEG-Y keeps
    // the inline number; the crossline follows at 193 and the coordinates start at 181 and 185.
    EXPECT_EQ(bigEndian(v, 3600 + 188), 1) << "Inline";
    EXPECT_EQ(bigEndian(v, 3600 + 192), 1) << "Crossline";
    EXPECT_EQ(bigEndian(v, 3600 + 180), 1025) << "CdpX";
    EXPECT_EQ(bigEndian(v, 3600 + 184), 5025) << "CdpY";
    EXPECT_FALSE(VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(root() + "/e.sgy")));
}

// Echos cards go out through a save dialog and come back through an open
// dialog, which saves the version and tells the other panels.
TEST_F(PickerExchange, EchosExportAndImportRoundTrip)
{
    auto panel = makePanel();
    auto* list = picks().location_get(2, 3, 0)->list_get("Velocity").get();
    list->pick_add(0, 1500, 1);
    // The fractions test the rounding to whole numbers on the card: 1800.4 goes down to 1800 and
    // 2200.6, the next pick, up to 2201.
    list->pick_add(500, 1800.4, 1);
    list->pick_add(1000, 2200.6, 1);
    const std::string path = root() + "/velocity.echos";
    auto ask = std::make_shared<ScriptedAsk>();
    // One entry for each dialog, in the order they open: the path to save to, a cancelled open
    // dialog, and the same path to read from.
    ask->answers = {{QString::fromStdString(path)}, {}, {QString::fromStdString(path)}};
    AskUser::install(ask);
    panel->export_echos_velocity();
    std::string text;
    {
        std::ifstream in(path);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Finding the text at position 0 means that the file begins with this card, which names inline
    // 2 and crossline 3.
    EXPECT_EQ(text.find("   VFUNC       2       3"), 0u) << text;
    EXPECT_NE(text.find("       0    1500     500    1800    1000    2201"), std::string::npos) << text;

    int messages11 = 0;
    // Connected only now, so the count holds the messages of the two imports and none from the
    // export.
    QObject::connect(m_project.get(), &SVCW_SharedData::message, [&](int code) { messages11 += code == 11; });
    testing::internal::CaptureStdout();
    panel->import_echos_velocity();  // cancelled
    // Emptied in memory first, so the three picks counted at the end can only have come from the
    // file.
    picks().list_clear_all("Velocity");
    panel->import_echos_velocity();
    const std::string out = testing::internal::GetCapturedStdout();
    AskUser::install(nullptr);
    // The cancelled import prints its line too, with 0 where the completed one prints the path.
    EXPECT_NE(out.find("import_echos_velocity\nimport_echos_icformat 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("import_echos_icformat " + path + "\n"), std::string::npos) << out;
    EXPECT_EQ(picks().pick_count("Velocity"), 3);
    EXPECT_EQ(ask->calls.size(), 3u);
    EXPECT_EQ(ask->calls[0].caption, "ECHOS");
    // The project has no volumes here, so it is usable and the import is saved.
    EXPECT_EQ(messages11, m_project->isConsistent() ? 1 : 0);
}

// A card or SEG-Y file that gives no function of the kind is refused with
// one message naming it; the picks and the stored versions stay as they were.
TEST_F(PickerExchange, ImportsOfFilesWithoutFunctionsChangeNothing)
{
    auto panel = makePanel();
    // One pick of each kind, so that an import which clears or adds to any list changes a count of
    // 1.
    for (const char* kind : {"Velocity", "Eta", "MaxOffset"})
        picks().location_get(2, 3, 0)->list_get(kind)->pick_add(500, 1800, 1);
    ASSERT_TRUE(panel->save_current_version());
    const std::string text = writeFixture(QString::fromStdString(root() + "/shots.csv"), kShotCoordinatesCsv)
                                 .toStdString();
    const std::string missing = root() + "/absent.txt";
    // One import to refuse: the slot to call, the kind named in the message and the files handed
    // to its dialogs in turn.
    struct Case {
        const char* name;
        void (SVCW_VelocityPickerWidget::*slot)();
        const char* kind;
        QStringList files;
    };
    const Case cases[] = {
        {"velocity cards from a text file", &SVCW_VelocityPickerWidget::import_echos_velocity, "Velocity",
         {QString::fromStdString(text)}},
        {"eta cards from a missing file", &SVCW_VelocityPickerWidget::import_echos_eta, "Eta",
         {QString::fromStdString(missing)}},
        {"offset cards from a text file", &SVCW_VelocityPickerWidget::import_echos_maxoff, "MaxOffset",
         {QString::fromStdString(text)}},
        {"velocity SEG-Y from a text file", &SVCW_VelocityPickerWidget::import_segy_velocity, "Velocity",
         {QString::fromStdString(text), QString::fromStdString(text)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken afresh for each case, so a changed file is blamed on the import that changed it.
        const auto before = storedBytes(m_project->m_pickVersionFolder.text());
        ScriptedAskScope scope;
        for (const QString& f : c.files) scope.ask->answers.push_back({f});
        testing::internal::CaptureStdout();
        (panel.get()->*c.slot)();
        testing::internal::GetCapturedStdout();
        // The whole list is compared, so a second box fails the test just as a wrong text does.
        EXPECT_EQ(scope.ask->boxes(), std::vector<std::string>{std::string("Cannot import ") + c.kind + " / No " +
                                                                c.kind + " function was read from " +
                                                                c.files.front().toStdString() +
                                                                ";\nthe picks are unchanged."});
        EXPECT_EQ(changedFiles(before, storedBytes(m_project->m_pickVersionFolder.text())), std::vector<std::string>{});
        for (const char* kind : {"Velocity", "Eta", "MaxOffset"}) EXPECT_EQ(picks().pick_count(kind), 1) << kind;
    }
}

// A number that the batch picker, the stack, the SEG-Y export or the
// horizon analysis would run with and that does not read or lies outside
// its range is refused under its field, keeping what was typed, and nothing
// runs or is written.
TEST_F(PickerExchange, TypedNumbersAreRefusedOnTheirFieldAndNothingRuns)
{
    auto volume = std::make_shared<SimpleVolume>(m_project->m_grid, 0.0, 400, 4.0);
    // Gives the volume a horizon time of 500 ms at every bin for the two horizon cases.
    volume->m_grid->array_float(SimpleVolume::pick_name_value(1), -9999.0f)->fill(500.0f);
    // The volumes, files, dictionaries and enabled flags are parallel lists, so one entry goes
    // into each to keep them the same length.
    m_project->m_volumes.push_back(volume);
    m_project->m_segyFiles.push_back(std::make_shared<Segy>());
    m_project->m_dictionaries.push_back(std::make_shared<SegyDictionary>());
    m_project->m_volumeEnabled.push_back(true);
    auto panel = makePanel();
    timing(*panel);
    pickEverywhere(picks(), 2000);
    panel->m_leExportVelocity->setText(QString::fromStdString(root() + "/v.sgy"));
    const std::string version = m_project->m_pickVersionFolder.child("TODO").text();
    const Grid3D& grid = *volume->m_grid;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();

    using Slot = void (SVCW_VelocityPickerWidget::*)();
    // The field and the slot are pointers to members, so the table needs no panel and is applied
    // to one in the loop. The field text is compared letter for letter with the title of the
    // message.
    struct Case {
        QLineEdit* SVCW_VelocityPickerWidget::*edit;
        const char* text;
        const char* field;
        Slot slot;
    };
    const Slot batch = &SVCW_VelocityPickerWidget::batch_picker;
    // Some texts do not read as a number, others read but lie outside the range: a stretch mute of
    // 100 is one above its upper limit of 99. That field appears twice, because the batch picker
    // and the stack both check it.
    const Case cases[] = {
        {&SVCW_VelocityPickerWidget::m_leBatchBinSpacing, "abc", "Bin spacing", batch},
        {&SVCW_VelocityPickerWidget::m_leBatchMinFold, "2", "Minimum required fold/bin", batch},
        {&SVCW_VelocityPickerWidget::m_leBatchMaxOffset, "1.5", "Maximum offset", batch},
        {&SVCW_VelocityPickerWidget::m_lePickedTimeInterval, "abc", "Picked time interval", batch},
        {&SVCW_VelocityPickerWidget::m_leEtaUpdateIncrement, "0.5", "Update increment - eta", batch},
        {&SVCW_VelocityPickerWidget::m_leStretchMute, "abc", "Stretch mute (percent)", batch},
        {&SVCW_VelocityPickerWidget::m_leStretchMute, "100", "Stretch mute (percent)",
         &SVCW_VelocityPickerWidget::stack},
        {&SVCW_VelocityPickerWidget::m_leExportDecimation, "0", "Grid decimation (1 means none)",
         &SVCW_VelocityPickerWidget::export_segy},
        {&SVCW_VelocityPickerWidget::m_leExportInterval, "abc", "Sample interval (ms)",
         &SVCW_VelocityPickerWidget::export_segy},
        {&SVCW_VelocityPickerWidget::m_leHorizonMinFold, "abc", "Min required fold",
         &SVCW_VelocityPickerWidget::compute_horizon},
        {&SVCW_VelocityPickerWidget::m_leMinXcorr, "1.5", "Minimim cross correlation",
         &SVCW_VelocityPickerWidget::refine_horizon},
    };
    // Each typed then the button, and typed, Return (which redraws with
    // it), then the button.
    for (const Case& c : cases)
        for (const bool withReturn : {false, true}) {
            SCOPED_TRACE(std::string(c.field) + " \"" + c.text + "\"" + (withReturn ? ", Return" : ""));
            QLineEdit* edit = (*panel).*c.edit;
            // Put back at the end of each round, so that only the field under test is wrong in the
            // next one.
            const QString shown = edit->text();
            edit->setText(c.text);
            ScriptedAskScope scope;
            ModalAnswers dialogs;
            testing::internal::CaptureStdout();
            if (withReturn) pressReturn(edit);
            (panel.get()->*c.slot)();
            testing::internal::GetCapturedStdout();
            EXPECT_EQ(edit->text(), c.text);
            // Also holds with Return pressed first: Return and the button together may give one
            // message, not one each.
            ASSERT_EQ(scope.ask->said.size(), 1u);
            EXPECT_EQ(scope.ask->said[0].title, c.field);
            EXPECT_TRUE(dialogs.m_seen.empty()) << "no dialog opens";
            EXPECT_FALSE(fs.file_exists(VelmoraAppData::root_path_of(version)));
            EXPECT_FALSE(fs.file_exists(VelmoraAppData::root_path_of(root() + "/v.sgy")));
            // The maps are looked up by name with count, which does not add an entry, so the check
            // itself cannot create what it looks for.
            EXPECT_FALSE(grid.m_mapArrayBool2D.count(SimpleVolume::velocity_name_valid(1)));
            EXPECT_FALSE(grid.m_mapArrayFloat2D.count(SimpleVolume::velocity_name_rms_final(1)));
            edit->setText(shown);
        }
}

}  // namespace
}  // namespace Tarnwick::Test
