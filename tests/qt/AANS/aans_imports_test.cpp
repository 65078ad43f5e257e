#include "qt/AANS/aans_analysiswidget.h"

#include "data/AANS/aans_model.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "tests/qt/AANS/import_testing.h"
#include "tests/qt/AANS/merge_fixture.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

struct Panel {
    MergeFixture f;
    std::shared_ptr<AANS_Model> model = f.m_merge->aans_get("M1", false);
    std::unique_ptr<AANS_AnalysisWidget> w = std::make_unique<AANS_AnalysisWidget>(f.m_merge, model);
    std::string file(const std::string& name) const { return f.m_root + "/" + name; }
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

float at(const std::shared_ptr<AANS_Model>& m, const char* name, int i, int j, int k)
{
    return m->threeD_Get(name)->value(i, j, k);
}

void untickNewModel(QWidget* dialog)
{
    for (QCheckBox* c : dialog->findChildren<QCheckBox*>())
        if (c->text() == "Create new model") c->setChecked(false);
}

}  // namespace

// Point-file lines into "BlendFunction" (values unchanged, no new-model
// group): the points added, and the value every covered node then holds.
TEST(AANSImports, AsciiLinesToPoints)
{
    Panel p;
    struct Case {
        const char* text;
        int points;
        float value;  // at covered nodes; -1: untouched
    };
    const std::vector<Case> cases = {
        {"10,20,30,1500\n", 1, 1500.0f},
        {" 10 ,\t20, 30 ,1500\r\n", 1, 1500.0f},
        {"x,y,z,v\n", 1, 0.0f},  // a header line is a zero point
        {"1,2,3\n", 0, -1.0f},
        {"1,2,3,4,5\n", 0, -1.0f},
        {"\n,,,\n1e3,2e3,+3,7.5\n", 1, 7.5f},  // empty lines skipped, C numbers
        {"nan,20,30,inf\n", 1, 0.0f},          // no numbers: read as 0
        {"1,2,3,4", 1, 4.0f},                  // no line end
    };
    // The numbers are C numbers whatever the locale says.
    const char* old = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        p.model->threeD_Get(Hdr::BlendFunction)->fill(-1.0f);
        const std::string path = writeText(p.file("points.csv"), c.text);
        bool groupShown = true;
        const std::string out = runDialog([&] { p.w->menu_Blend_ImportAscii(); },
                                          [&](QWidget* d) {
                                              groupShown = !d->findChildren<QCheckBox*>().isEmpty();
                                              setLabeledText(d, "Select ASCII file", QString::fromStdString(path));
                                          });
        EXPECT_FALSE(groupShown);
        EXPECT_TRUE(contains(out, "AANS_AnalysisWidget::menu_Blend_ImportAscii() " + std::to_string(c.points) + "\n"))
            << out;
        EXPECT_FLOAT_EQ(at(p.model, Hdr::BlendFunction, 2, 3, 5), c.value);
        EXPECT_FALSE(p.model->threeD_Get(Hdr::BlendFunction)->has_trace(9, 3));  // not covered: no column
    }
    std::setlocale(LC_NUMERIC, old ? old : "C");
}

// "Import velocity from ASCII" into the default new model: the fields open
// at twice the node spacing and a fifth of the depth spacing, the copy takes
// 1000 / 1500 and its history line, the open model and its folder keep
// their slowness.
// A number an import would use that does not read or lies out of its range
// is refused on its field, and no model is made or changed.
TEST(AANSImports, NumbersAreRefusedOnTheirField)
{
    Panel p;
    const auto before = p.f.m_merge->aans_list();
    EXPECT_TRUE(refusedOnItsField([&] { p.w->importAscii3D("Velocity", true); }, "Horizontal smoothing radius (ft/m)",
                                  "abc"));
    EXPECT_TRUE(refusedOnItsField([&] { p.w->importSegy3D("Velocity", true); }, "Sample spacing (ft/m)", "0"));
    // The radii and scalars are refused outside what the interpolation
    // takes, never taken at the nearest end.
    EXPECT_TRUE(refusedOnItsField([&] { p.w->importAscii3D("Velocity", true); }, "Horizontal smoothing radius (ft/m)",
                                  "5", "\"Horizontal smoothing radius (ft/m)\" takes a number from 10 to 2000."));
    EXPECT_TRUE(refusedOnItsField([&] { p.w->importAscii3D("Velocity", true); }, "Vertical smoothing radius (ft/m)",
                                  "2001", "\"Vertical smoothing radius (ft/m)\" takes a number from 5 to 2000."));
    // Node spacing 50: the horizontal scalar takes 10 to 1000.
    EXPECT_TRUE(refusedOnItsField([&] { p.w->importSegy3D("Velocity", true); },
                                  "Horizontal interpolation scalar (ft/m)", "1500",
                                  "\"Horizontal interpolation scalar (ft/m)\" takes a number from 10 to 1000."));
    // Sample spacing 20: the vertical one takes at most 100.
    EXPECT_TRUE(refusedOnItsField(
        [&] { p.w->importSegy3D("Velocity", true); }, "Vertical interpolation scalar (ft/m)", "150",
        "\"Vertical interpolation scalar (ft/m)\" must be at most 100 (five sample spacings)."));
    EXPECT_TRUE(refusedOnItsField([&] { p.w->menu_Import_Vel_Uphole(); }, "Percent uphole velocity at surface",
                                  "150"));
    EXPECT_EQ(p.f.m_merge->aans_list(), before);
}

TEST(AANSImports, AsciiVelocityIntoNewModel)
{
    Panel p;
    const std::string path = writeText(p.file("v.csv"), "100,100,200,1500\n");
    QString h, v;
    QSignalSpy modified(p.w.get(), &AANS_AnalysisWidget::dataModified);
    const std::string out =
        runDialog([&] { p.w->menu_Import_Vel_ASCII(); }, [&](QWidget* d) {
            h = labeledControl<QLineEdit>(d, "Horizontal smoothing radius (ft/m)")->text();
            v = labeledControl<QLineEdit>(d, "Vertical smoothing radius (ft/m)")->text();
            setLabeledText(d, "Select ASCII file", QString::fromStdString(path));
        });
    EXPECT_EQ(h, "100");
    EXPECT_EQ(v, "5") << "a fifth of the depth spacing is below the range: its nearest end is offered";
    EXPECT_TRUE(contains(out, "AANS_AnalysisWidget::menu_Blend_ImportAscii() lines 1")) << out;
    EXPECT_EQ(modified.count(), 1);

    const std::string folder = p.f.folder() + "/AANS/M1_ASCII";
    ASSERT_TRUE(VelmoraFileSystem::instance().dir_exists(VelmoraAppData::root_path_of(folder)));
    auto copy = std::make_shared<AANS_Model>(VelmoraAppData::root_path_of(folder), p.f.m_merge->shot_table(), p.f.m_merge->station_table());
    EXPECT_NEAR(at(copy, Hdr::Slowness, 1, 1, 3), 1000.0 / 1500.0, 1e-6);
    std::vector<std::string> history = copy->history();
    EXPECT_NE(std::find(history.begin(), history.end(), "Importing information from ASCII"), history.end());

    EXPECT_NEAR(at(p.w->m_model, Hdr::Slowness, 1, 1, 3), 0.5, 1e-3);
    p.f.reopen();
    EXPECT_NEAR(at(p.f.m_merge->aans_get("M1", true), Hdr::Slowness, 1, 1, 3), 0.5, 1e-3);
}

// SEG-Y refusals come before any copy: too few traces, a map without
// (Trace, CdpY).
TEST(AANSImports, SegyRefusedBeforeAnyCopy)
{
    Panel p;
    ScriptedAskScope scope;
    const std::vector<float> samples(4, 1500.0f);
    struct Case {
        int traces;
        bool cdp;
        const char* said;
    };
    const std::vector<Case> cases = {
        {4, true, "Cannot import / SEGY not valid?"},
        {5, false, "Cannot import / Map not valid (Trace::CdpX and Trace::CdpY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        scope.ask->said.clear();
        std::vector<VolumeTrace> traces(static_cast<size_t>(c.traces), VolumeTrace{100, 100, samples});
        const std::string segy = writeVolume(p.file("v.sgy"), traces);
        const std::string map = writeVolumeMap(p.file("v.segy_csv"), c.cdp);
        runDialog([&] { p.w->menu_Import_Vel_Segy(); }, [&](QWidget* d) {
            setLabeledText(d, "Select SEGY file", QString::fromStdString(segy));
            setLabeledText(d, "Select header map", QString::fromStdString(map));
        });
        EXPECT_EQ(scope.ask->boxes(), std::vector<std::string>{c.said});
        EXPECT_FALSE(p.f.m_merge->aans_exists("M1_SegyImport"));
    }
}

// 25000 traces are read 10000 at a time; every covered node takes the
// volume's velocity and its fold and weight.
TEST(AANSImports, SegyReadInBlocksFillsFoldAndWeight)
{
    Panel p;
    std::vector<VolumeTrace> traces;
    for (int i = 0; i < 25000; ++i) traces.push_back({(i % 250) * 2, (i / 250) * 4, std::vector<float>(3, 2500.0f)});
    const std::string segy = writeVolume(p.file("big.sgy"), traces);
    const std::string map = writeVolumeMap(p.file("big.segy_csv"));
    const std::string out = runDialog([&] { p.w->menu_Import_Vel_Segy(); }, [&](QWidget* d) {
        untickNewModel(d);
        setLabeledText(d, "Select SEGY file", QString::fromStdString(segy));
        setLabeledText(d, "Select header map", QString::fromStdString(map));
        setLabeledText(d, "Surface elevation (ft/m)", "320");
    });
    EXPECT_TRUE(contains(out, "AANS_AnalysisWidget::menu_Import_SEGY() scan segy... startIndex 10000 of 25000"));
    EXPECT_TRUE(contains(out, "AANS_AnalysisWidget::menu_Import_SEGY() scan segy... startIndex 25000 of 25000"));
    EXPECT_TRUE(contains(out, "AANS_AnalysisWidget::menu_Import_SEGY() scan segy done"));
    EXPECT_NEAR(at(p.model, Hdr::Slowness, 4, 4, 1), 1000.0 / 2500.0, 1e-5);
    EXPECT_GT(p.model->grid_get("InterpFold")->get(4, 4), 0.0f);
    EXPECT_GT(p.model->grid_get("InterpWeight")->get(4, 4), 0.0f);
    EXPECT_EQ(p.model->grid_get("InterpFold")->get(9, 4), 0.0f);
}

// The other imports that refuse: no delay-time model, no trend, no uphole
// survey; none of them makes a copy.
TEST(AANSImports, RefusalsBeforeAnyCopy)
{
    Panel p;
    ScriptedAskScope scope;
    testing::internal::CaptureStdout();
    p.f.m_merge->delayTime_remove("DT1");
    testing::internal::GetCapturedStdout();
    struct Case {
        void (AANS_AnalysisWidget::*slot)();
        const char* said;
    };
    const std::vector<Case> cases = {
        {&AANS_AnalysisWidget::menu_Import_Vel_DT, "Cannot import velocity / No delay time models exist"},
        {&AANS_AnalysisWidget::menu_Import_Vel_Moveout,
         "Cannot import velocity / Error preparing velocity field using trend picks"},
        {&AANS_AnalysisWidget::menu_Import_Vel_Uphole, "Cannot import uphole / Uphole survey not valid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        scope.ask->said.clear();
        runDialog([&] { (p.w.get()->*c.slot)(); }, [](QWidget*) {});
        EXPECT_EQ(scope.ask->boxes(), std::vector<std::string>{c.said});
    }
    std::vector<std::string> models = p.f.m_merge->aans_list();
    EXPECT_EQ(models, std::vector<std::string>{"M1"});
}
