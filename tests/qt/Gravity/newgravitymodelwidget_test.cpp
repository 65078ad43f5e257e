/*
 * The tests cover the form that makes a new gravity model: the lattice it computes, the tables it
 * preselects, the model it builds, and what it refuses. Small tables are imported into a fresh
 * project, the form's fields are set directly, and createNewModel or the OK of the surrounding
 * dialog is called. A built model is opened again through the project to check its numbers. After
 * a refusal, the messages are read from a ScriptedAskScope and the Models folder must hold nothing
 * new.
 */
#include "qt/Gravity/newgravitymodelwidget.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/bounds.h"
#include "data/Shared/datastore.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/widgetdialog.h"
#include "tests/qt/Gravity/gravity_testing.h"
#include "tests/qt/Shared/menu_testing.h"
#include "tests/qt/Shared/tab_pages_testing.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

Bounds range(double lo, double hi)
{
    Bounds b;
    b.update(lo);
    b.update(hi);
    return b;
}

// Imports blank-separated files of (easting, northing, value) lines named as
// given: a grid of points over 1000..1500 x 2000..2300 with the value given.
void importTables(GravityProject& project, const std::vector<std::pair<std::string, double>>& tables)
{
    // The folder is deleted on return, so the project has to have read each file by then.
    QTemporaryDir dir;
    for (const auto& [name, value] : tables) {
        QByteArray text;
        // Six x values by four y values make 24 lines. The integer division adds 1 for each 100 in
        // x, so a table given as 10 holds 10 to 15.
        for (int x = 1000; x <= 1500; x += 100)
            for (int y = 2000; y <= 2300; y += 100) text += QByteArray::number(x) + " " + QByteArray::number(y) + " " +
                                                             QByteArray::number(value + (x - 1000) / 100) + "\n";
        const QString file = dir.filePath(QString::fromStdString(name) + ".xyz");
        writeText(file, text);
        // The lambda returns a dummy 0 because quietly hands back the result of what it runs.
        quietly([&] {
            EXPECT_TRUE(project.loadSingleXYZ(VelmoraAppData::root_path_of(file.toStdString()), "", 1.0));
            return 0;
        });
    }
}

QStringList labelTexts(QWidget& w)
{
    QStringList out;
    for (QLabel* l : w.findChildren<QLabel*>()) out << l->text();
    return out;
}

}  // namespace

TEST(NewGravityModelWidget, LatticeCoversTheBoundariesWithABuffer)
{
    struct Case {
        double s, b;
        int32_t h;
        int64_t nx, ny;
        double ox, oy;
    };
    // Size 50 and buffer 2000 give trunc(2000 / 50) + 1 = 41 buffer nodes on each side. Then nx =
    // 5000 / 50 + 1 + 2 * 41 = 183, ny = 2500 / 50 + 1 + 82 = 133, and the origin is 1000 - 41 *
    // 50 = -1050 by 2000 - 2050 = -50. In the second row 20 nodes give 101 + 40 = 141 and an
    // origin of 1000 - 1000 = 0.
    const std::vector<Case> cases{
        {50, 2000, 41, 183, 133, -1050, -50},
        {50, 500, 20, 141, 91, 0, 1000},          // trunc(10) + 1 is raised to 20
        {100, 30000, 301, 653, 628, -29100, -28100},  // the model keeps at most 200 of them itself
    };
    for (const Case& c : cases) {
        const auto l = NewGravityModelWidget::lattice(c.s, c.b, range(1000, 6000), range(2000, 4500));
        EXPECT_EQ(l.buffer, c.h) << c.b;
        EXPECT_EQ(l.nx, c.nx);
        EXPECT_EQ(l.ny, c.ny);
        EXPECT_EQ(l.originX, c.ox);
        EXPECT_EQ(l.originY, c.oy);
    }
}

TEST(NewGravityModelWidget, PreselectsTablesAndBuildsTheModel)
{
    const auto project = newGravityProject();
    project->m_description->value_set("Units", "Feet");
    // Both atxxb and TXX contain "txx", and their values differ by 9, so the built grid shows
    // which one was used. No preselection is expected for elev, which is picked by hand further
    // down.
    importTables(*project, {{"3depterrain", 100}, {"atxxb", 1}, {"TXX", 10}, {"txy", 20}, {"txz", 30}, {"tyy", 40},
                            {"tyz", 50}, {"tzz", 60}, {"elev", 110}});
    // Captured by hand here, because the text printed while building the form is itself checked.
    testing::internal::CaptureStdout();
    NewGravityModelWidget w(project, true);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("NewGravityModelWidget::create_widget() merge null"),
              std::string::npos);
    // Containment for the components, equality for the boundaries.
    EXPECT_EQ(w.m_comboComponents[0]->currentText(), "atxxb");
    EXPECT_EQ(w.m_comboComponents[5]->currentText(), "tzz");
    EXPECT_EQ(w.m_comboBoundary->currentText(), "txx");
    EXPECT_EQ(w.m_comboSurface->currentText(), "3depterrain");
    EXPECT_EQ(w.m_comboLayers->currentText(), "40");
    EXPECT_EQ(w.m_lblEasting->text(), "<font color=blue>1000 - 1500 (500)</font>");
    EXPECT_EQ(w.m_lblNorthing->text(), "<font color=blue>2000 - 2300 (300)</font>");
    // The surface range is shown scaled: 100..105 x 3.2808.
    EXPECT_EQ(w.m_lblSurface->text(), "<font color=blue>328 - 344 (16)</font>");
    EXPECT_TRUE(labelTexts(w).contains("Integration buffer (ft/m)"));
    EXPECT_TRUE(labelTexts(w).contains("Deepest prism X multiple"));

    w.show();
    // The result of save is ignored, so a folder that is not there does not fail the test.
    w.grab().save("/work/notes/s5/shots/newgravitymodelwidget.png");
    w.m_comboElevation->selectText("elev");
    // Called directly so that the label is up to date before it is read.
    w.handleElevation();
    EXPECT_EQ(w.m_lblElevation->text(), "<font color=blue>110 - 115 (5)</font>");
    w.m_leName->setText("m100");
    w.m_leSize->setText("100");
    w.m_leBuffer->setText("500");  // 6 buffer nodes, raised to 20
    w.m_leRatio->setText("3");
    // The first entry is 10 layers. Entries go up by one, so index 200, used in a later test, is
    // 210.
    w.m_comboLayers->setCurrentIndex(0);
    testing::internal::CaptureStdout();
    w.createNewModel();
    testing::internal::GetCapturedStdout();

    const auto model = quietly([&] { return project->model_open("m100"); });
    ASSERT_TRUE(model->valid());
    // 500 / 100 = 5 steps, one more for the end node, and 20 buffer nodes on each side: 46 in x.
    // In y it is 300 / 100 = 3, giving 44.
    EXPECT_EQ(model->m_numX, 5 + 1 + 40);
    EXPECT_EQ(model->m_numY, 3 + 1 + 40);
    EXPECT_EQ(model->m_numZ, 10);
    // The origin lies 20 buffer nodes of 100 before the table's first easting, at -1000.
    EXPECT_EQ(model->m_originX, 1000 - 2000);
    EXPECT_EQ(model->m_bottomTopRatio, 3);
    EXPECT_EQ(model->m_modelBottomZ, 0);  // 328.08 - 200 lies above the bottom typed
    // The units were set on the project only, so the model must have taken them over.
    EXPECT_EQ(model->options_get()->value_get("Units", "?"), "Feet");
    EXPECT_EQ(model->grid_list(), (std::vector<std::string>{"AcquisitionElevation", "Surface", "Txx", "Txy", "Txz",
                                                            "Tyy", "Tyz", "Tzz"}));
    // Txx comes from "atxxb": values 1 .. 6.
    EXPECT_LT(model->grid_get("Txx")->values->get(20, 20), 10);

    // With scalar 1 the bottom lies 200 below the lowest surface value.
    w.m_leName->setText("m101");
    w.m_leSurfaceScalar->setText("1");
    // The lower of the two bottoms is used. Here 100 - 200 = -100 lies below the 500 typed, while
    // for m100 the 0 typed lay below 128.08.
    w.m_leBottom->setText("500");
    testing::internal::CaptureStdout();
    w.createNewModel();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(quietly([&] { return project->model_open("m101"); })->m_modelBottomZ, -100);
}

TEST(NewGravityModelWidget, RefusesBadNamesAndHugeLatticesBeforeCreatingAnything)
{
    const auto project = newGravityProject();
    importTables(*project, {{"txx", 10}});
    NewGravityModelWidget w(project, false);
    EXPECT_FALSE(labelTexts(w).contains("Deepest prism X multiple"));
    ScriptedAskScope scope;
    // A reference, so messages added by later calls show up without asking again.
    const std::vector<Said>& messages = scope.ask->said;
    const QString models = QString::fromStdString(project->m_folder.text()) + "/Models";

    // An empty name, the parent folder, a path separator and a colon: none can be the name of a
    // model's folder.
    for (const char* name : {"", "..", "a/b", "c:d"}) {
        w.m_leName->setText(name);
        w.createNewModel();
    }
    ASSERT_EQ(messages.size(), 4u);
    for (const Said& m : messages) EXPECT_EQ(m.kind + ": " + m.title, "message: Cannot create model");
    EXPECT_TRUE(QDir(models).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());

    // 5-unit prisms with a 30000 buffer: 12103 x 12063 x 210 cells.
    w.m_leName->setText("huge");
    w.m_leSize->setText("5");
    w.m_leBuffer->setText("30000");
    w.m_comboLayers->setCurrentIndex(200);
    w.createNewModel();
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[4].title, "Cannot create model");
    // The cell count is far beyond 2147483647, so it has to be computed in 64 bits to be printed
    // like this.
    EXPECT_NE(messages[4].text.find("12103 x 12063 x 210 = 30659682690"), std::string::npos) << messages[4].text;
    EXPECT_FALSE(QDir(models + "/huge").exists());
}

// Shown in an option dialog, the panel refuses on OK what createNewModel
// would refuse, and keeps everything typed; mended, OK accepts.
TEST(NewGravityModelWidget, TheDialogRefusesOnOk)
{
    const auto project = newGravityProject();
    importTables(*project, {{"txx", 10}});
    auto* panel = new NewGravityModelWidget(project, false);
    WidgetDialog dialog(nullptr, "New gravity model", panel, true);
    ScriptedAskScope scope;
    panel->m_leName->setText("a/b");
    // A value unlike the form's own text, so a form rebuilt or reset by the refusal would show.
    panel->m_leSize->setText("77");
    // Called without running the dialog, so acceptance is read from m_accepted and no event loop
    // is needed.
    dialog.handleAccept();
    EXPECT_FALSE(dialog.m_accepted);
    EXPECT_EQ(panel->m_leSize->text(), "77");
    ASSERT_EQ(scope.ask->said.size(), 1u);
    EXPECT_EQ(scope.ask->said[0].title, "Cannot create model");
    panel->m_leName->setText("h77");
    dialog.handleAccept();
    EXPECT_TRUE(dialog.m_accepted);
    // Still one message: the second OK passes without adding any.
    EXPECT_EQ(scope.ask->said.size(), 1u);
}

// A number the model would be made with that does not read or lies outside
// its range is refused on OK under its field, the panel keeping what was
// typed (also through "Apply surface scalar", which draws with what it can),
// and no model is made, by OK or by createNewModel.
TEST(NewGravityModelWidget, NumbersAreRefusedOnTheirField)
{
    const auto project = newGravityProject();
    importTables(*project, {{"txx", 10}, {"3depterrain", 100}});
    // The pointer to member names a field before there is a panel, as each case builds its own.
    struct Case {
        QLineEdit* NewGravityModelWidget::*edit;
        const char* text;
        const char* field;
    };
    // "abc" and the empty text do not read as numbers; the others read but lie out of range. Size
    // 5, buffer 500 and ratio 3 pass this check in the tests above, so the limits lie between
    // those and the values here.
    for (const Case& c : {Case{&NewGravityModelWidget::m_leSize, "abc", "Horizontal prism size (ft/m)"},
                          Case{&NewGravityModelWidget::m_leSize, "2", "Horizontal prism size (ft/m)"},
                          Case{&NewGravityModelWidget::m_leBuffer, "200", "Integration buffer (ft/m)"},
                          Case{&NewGravityModelWidget::m_leBottom, "", "Bottom of model (ft/m)"},
                          Case{&NewGravityModelWidget::m_leRatio, "11", "Prism height ratio, bottom / top"},
                          Case{&NewGravityModelWidget::m_leSurfaceScalar, "abc", "Surface scalar"}}) {
        SCOPED_TRACE(std::string(c.field) + " " + c.text);
        // A new panel for each case, so that just one field is wrong and the name g1 is valid.
        auto* panel = new NewGravityModelWidget(project, false);
        WidgetDialog dialog(nullptr, "New gravity model", panel, true);
        panel->m_leName->setText("g1");
        ((*panel).*c.edit)->setText(c.text);
        QPushButton* apply = pushButton(*panel, "Apply surface scalar");
        ASSERT_TRUE(apply);
        apply->click();
        EXPECT_EQ(((*panel).*c.edit)->text(), c.text);
        // Starts after the click on "Apply surface scalar", so the two messages counted below come
        // from OK and from createNewModel.
        ScriptedAskScope scope;
        testing::internal::CaptureStdout();
        dialog.handleAccept();
        panel->createNewModel();
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(dialog.m_accepted);
        EXPECT_EQ(((*panel).*c.edit)->text(), c.text);
        ASSERT_EQ(scope.ask->said.size(), 2u);
        for (const Said& m : scope.ask->said) EXPECT_EQ(m.title, c.field);
        EXPECT_FALSE(QDir(QString::fromStdString(project->m_folder.text()) + "/Models/g1").exists());
    }
}

// Without an imported table there are no boundaries: the ranges read
// "none" and OK refuses, as createNewModel does, instead of a model over the
// range 0 - 0.
TEST(NewGravityModelWidget, WithoutBoundariesNoModelIsBuilt)
{
    const auto project = newGravityProject();
    auto* panel = new NewGravityModelWidget(project, false);
    WidgetDialog dialog(nullptr, "New gravity model", panel, true);
    EXPECT_TRUE(panel->m_lblEasting->text().contains("none")) << panel->m_lblEasting->text().toStdString();
    EXPECT_TRUE(panel->m_lblNorthing->text().contains("none"));
    ScriptedAskScope scope;
    panel->m_leName->setText("h1");
    dialog.handleAccept();
    EXPECT_FALSE(dialog.m_accepted);
    testing::internal::CaptureStdout();
    panel->createNewModel();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(scope.ask->said.size(), 2u);
    for (const Said& m : scope.ask->said) {
        EXPECT_EQ(m.title, "Cannot create model");
        // Searching backwards from position 0 can match only at the very start, so this tests how
        // the message begins.
        EXPECT_EQ(m.text.rfind("No ASCII file defines the model's boundaries", 0), 0u) << m.text;
    }
    EXPECT_EQ(panel->m_leName->text(), "h1");
    // A Models folder that does not exist gives an empty list too, so this holds whether or not
    // the project has made one.
    EXPECT_TRUE(QDir(QString::fromStdString(project->m_folder.text()) + "/Models")
                    .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                    .isEmpty());
}

TEST(NewGravityModelWidget, WithAMergeTheHaloReplacesTheBoundaryRows)
{
    const auto project = newGravityProject();
    const std::string root = VelmoraAppData::instance().velmoraPath().text();
    auto merge = quietly([&] { return std::make_shared<Program_Merge>(project->m_name + "_m", VelmoraAppData::data_root(root), false, -9999); });
    testing::internal::CaptureStdout();
    NewGravityModelWidget w(project, merge, true);
    testing::internal::GetCapturedStdout();
    const QStringList labels = labelTexts(w);
    EXPECT_TRUE(labels.contains("Merge halo size (ft/m)"));
    for (const char* absent : {"ASCII file used to define boundaries", "Easting range", "Northing range"})
        EXPECT_FALSE(labels.contains(absent)) << absent;
    // With a merge these widgets are not made and their pointers stay null, so code shared by both
    // forms has to test them before use.
    EXPECT_EQ(w.m_comboBoundary, nullptr);
    EXPECT_EQ(w.m_lblEasting, nullptr);
}

// The form over a project with its tables shows its labels whole on a large
// and on a small screen.
TEST(NewGravityModelWidget, ReadableOnLargeAndSmallScreens)
{
    const auto project = newGravityProject();
    importTables(*project, {{"3depterrain", 100}, {"txx", 10}, {"tzz", 60}});
    testing::internal::CaptureStdout();
    NewGravityModelWidget w(project, true);
    const std::vector<std::string> unreadable = unreadableOnBothScreens(w);
    testing::internal::GetCapturedStdout();
    // Compared after the capture has ended, so the list of unreadable labels is printed if the
    // check fails.
    EXPECT_EQ(unreadable, std::vector<std::string>());
}
