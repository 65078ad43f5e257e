#include "qt/VNS/vnsanalysiswidget.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Seismic/partial3d.h"
#include "data/Shared/asciipointfile.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/VNS/tomovns.h"
#include "tests/qt/AANS/import_testing.h"
#include "tests/qt/AANS/merge_fixture.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/tools/foldersnapshot.h"
#include "tests/tools/save_failure_testing.h"
#include "tests/tools/testsupport.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

struct Panel {
    MergeFixture f;
    std::shared_ptr<TomoVNS> model = f.m_merge->vns_get("V1", false);
    std::unique_ptr<VNSAnalysisWidget> w = std::make_unique<VNSAnalysisWidget>(f.m_merge, model);
    std::shared_ptr<TomoVNS> fromDisk()
    {
        return std::make_shared<TomoVNS>(VelmoraAppData::root_path_of(f.folder() + "/VNS/V1"), f.m_merge->shot_table(), f.m_merge->station_table());
    }
};

}  // namespace

// Layer blend from layer 2 at 0 % to layer 6 at 100 %: a ramp over the
// marked layers of every column, layer 1 as it was.
TEST(VNSEdits, LayerBlendRamp)
{
    Panel p;
    auto blend = p.model->threeD_Get(Hdr::BlendFunction);
    blend->fill(0.9f);
    runDialog([&] { p.w->menu_Blend_Simple(); }, [](QWidget* d) {
        setLabeledText(d, "Percent at first layer", "0");
        labeledControl<QComboBox>(d, "First layer")->setCurrentIndex(1);
        setLabeledText(d, "Percent at second layer", "100");
        labeledControl<QComboBox>(d, "Second layer")->setCurrentIndex(5);
    });
    const std::vector<float> expected = {0.9f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(blend->value(3, 3, k), expected[size_t(k)]) << k;
    EXPECT_FLOAT_EQ(p.fromDisk()->threeD_Get(Hdr::BlendFunction)->value(3, 3, 3), 0.5f);
}

// Density from velocity by Gardner's relation is written, and still listed
// after the model is read again.
TEST(VNSEdits, DensitySavedWithTheModel)
{
    Panel p;
    p.model->threeD_Get(Hdr::Slowness)->fill(0.5f);
    runDialog([&] { p.w->menu_Gravity_ComputeDensity(); }, [](QWidget*) {});
    EXPECT_NEAR(p.model->threeD_Get("Density")->value(3, 3, 2), 0.23 * std::pow(2000.0, 0.25), 1e-4);
    const std::vector<std::string> names = p.fromDisk()->threeD_names();
    EXPECT_NE(std::find(names.begin(), names.end(), "Density"), names.end());
}

// A new model name refused on OK keeps the edit's dialog open with what was
// typed and says why; mended, the edit goes to the copy of that name.
TEST(VNSEdits, RefusedNewModelNameKeepsTheDialogOpen)
{
    for (const auto& [name, said] : std::vector<std::pair<QString, std::string>>{
             {"a/b", "Cannot create new model / Model name not valid: Names may not contain / \\ : or control characters"},
             {"V1", "Cannot create new model / Model already exists"}}) {
        Panel p;
        runWithRefusedNewModelName([&] { p.w->menu_Modify_SetWaterColumn(); }, "Water velocity", "1600", name, said,
                                   "V1_fixed");
        EXPECT_TRUE(p.f.m_merge->vns_exists("V1_fixed"));
    }
}

// A number an edit would use that does not read or lies outside its range
// is refused on its field, the dialog kept as typed, and the model stays as
// it was.
TEST(VNSEdits, NumbersAreRefusedOnTheirField)
{
    Panel p;
    p.model->threeD_Get("Density")->fill(2.0f);
    const float slowness = p.model->threeD_Get(Hdr::Slowness)->value(3, 3, 2);
    struct Case {
        void (VNSAnalysisWidget::*slot)();
        const char* label;
        const char* value;
    };
    for (const Case& c : {Case{&VNSAnalysisWidget::menu_Blend_Constant, "Blending percent", "abc"},
                          Case{&VNSAnalysisWidget::menu_Modify_SetLayerVelocity, "Velocity at bottom", "200000"},
                          Case{&VNSAnalysisWidget::menu_Modify_SmoothH, "Smooth radius at bottom (nodes)", "101"}}) {
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(refusedOnItsField([&] { ((*p.w).*c.slot)(); }, c.label, c.value));
    }
    // The Gardner control percents stand beside their layer, named by the
    // control's row.
    ScriptedAskScope scope;
    ModalAnswers answers;
    answers.then([&](QWidget* d) {
        std::vector<QLineEdit*> percents;
        for (QLineEdit* e : d->findChildren<QLineEdit*>())
            if (e->text() == "100") percents.push_back(e);
        ASSERT_EQ(percents.size(), 4u);
        percents[1]->setText("150");
        qobject_cast<WidgetDialog*>(d)->handleAccept();
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(percents[1]->text(), "150");
        qobject_cast<WidgetDialog*>(d)->handleCancel();
    });
    testing::internal::CaptureStdout();
    p.w->menu_Gravity_Gardner();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(scope.ask->said.size(), 1u);
    EXPECT_EQ(scope.ask->said[0].title, "Control #2");
    EXPECT_EQ(p.f.m_merge->vns_list(), std::vector<std::string>{"V1"});
    EXPECT_FLOAT_EQ(p.model->threeD_Get(Hdr::Slowness)->value(3, 3, 2), slowness);
}

// The random test file: at most 2 nx ny lines of four numbers, v in 3000 to 13000.
TEST(VNSEdits, RandomAsciiFile)
{
    Panel p;
    testing::internal::CaptureStdout();
    p.w->menu_Modify_AsciiTest();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("VNSAnalysisWidget::menu_Modify_AsciiTest() numok "), std::string::npos);
    int64_t lines = 0;
    bool good = true;
    AsciiPointFile::read(p.model->folder().child("ASCII_TEST.csv").text(),
                         [&](int64_t, const std::vector<std::string_view>& fields) {
                             double v[4] = {};
                             good = good && fields.size() == 4;
                             for (size_t k = 0; k < 4 && k < fields.size(); ++k)
                                 good = good && AsciiPointFile::number(fields[k], v[k]);
                             good = good && v[3] >= 3000.0 && v[3] <= 13000.0;
                         },
                         lines);
    EXPECT_TRUE(good);
    EXPECT_GT(lines, 0);
    EXPECT_LE(lines, 2 * 10 * 8);

    // A save that fails is told once and leaves the file as it was: on a
    // full disk, and where the model's folder is a link leading out of the
    // data root (nothing is written where it leads).
    const std::string folder = p.model->folder().text();
    const auto before = folderBytes(folder);
    ScriptedAskScope scope;
    {
        FullDisk full;
        p.w->menu_Modify_AsciiTest();
    }
    EXPECT_EQ(changedFiles(before, folderBytes(folder)), std::vector<std::string>{});
    QTemporaryDir outside(QString::fromStdString(systemTempPath()) + "/velmora_outside_XXXXXX");
    ASSERT_TRUE(outside.isValid());
    const QString away = outside.filePath("V1");
    ASSERT_TRUE(QDir().rename(QString::fromStdString(folder), away));
    ASSERT_TRUE(QFile::link(away, QString::fromStdString(folder)));
    p.w->menu_Modify_AsciiTest();
    const auto left = folderBytes(away.toStdString());
    ASSERT_TRUE(QFile::remove(QString::fromStdString(folder)));
    ASSERT_TRUE(QDir().rename(away, QString::fromStdString(folder)));
    EXPECT_EQ(changedFiles(before, left), std::vector<std::string>{});
    EXPECT_EQ(scope.ask->said.size(), 2u);
    for (const auto& said : scope.ask->said) EXPECT_EQ(said.title, "Cannot save");
}

// Actions that cannot run say why; none changes the model.
TEST(VNSEdits, Refusals)
{
    Panel p;
    ScriptedAskScope scope;
    runDialog([&] { p.w->menu_Gravity_Gardner(); }, [](QWidget*) {});
    runDialog([&] { p.w->menu_Anisotropy_ImportDelayTime(); }, [](QWidget*) {});
    runDialog([&] { p.w->menu_Modify_PolygonEdit(); }, [](QWidget*) {});
    p.model->threeD_Get("Density")->fill(2.0f);
    runDialog([&] { p.w->menu_Gravity_ComputeAB(); },
              [](QWidget* d) { setLabeledText(d, "Results suffix", "/../x"); });
    EXPECT_EQ(scope.ask->boxes(), (std::vector<std::string>{"Cannot generate velocity / Density field not present",
                                                            "Cannot import anisotropy / No delay time models exist",
                                                            "Cannot edit / No polygon defined",
                                                            "Cannot import / Attribute name not valid: Names may not contain / \\ : or control characters"}));
    EXPECT_EQ(p.f.m_merge->vns_list(), std::vector<std::string>{"V1"});
}
