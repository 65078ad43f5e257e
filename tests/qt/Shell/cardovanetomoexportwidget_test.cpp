/*
 * Writes small Cardovane runs into a temporary home, names that home in the application defaults,
 * and drives CardovaneTomoExportWidget through its combo boxes, load button and load_vns. The
 * defaults must be set before the window is built, since it takes its home folder from them. The
 * tests then follow m_model and the status label, which have to change together.
 */
#include "qt/Shell/cardovanetomoexportwidget.h"

#include "qt/Shared/combostringlist.h"
#include "qt/Shared/fileselectorwidget.h"

#include "tests/data/VNS/cardovane_run_testing.h"
#include "tests/qt/Shell/shell_testing.h"

#include "data/Seismic/partial3d.h"
#include "data/Shared/datastore.h"
#include "data/Shared/grids.h"
#include "data/Shared/hdr.h"
#include "data/Shared/velmora.h"
#include "data/VNS/tomovns.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Tarnwick;
using Tarnwick::Test::CardovaneRun;
using Tarnwick::Test::ShellAnswersScope;

namespace {

// The label is compared as rich text, font tag included. Red goes with no model held, blue with a
// loaded one.
const QString kRed = QStringLiteral("<font color=red>Need to reload tomo model</font>");
const QString kBlue = QStringLiteral("<font color=blue>VNS imported OK</font>");

// A Cardovane home with projects "P1" (runs "Good" and "Old") and "P2" (no
// runs), named in the defaults record as the window reads it.
struct CardovaneHome {
    QTemporaryDir home;
    CardovaneHome()
    {
        CardovaneRun good;
        EXPECT_TRUE(good.write(run("P1", "Good")));
        CardovaneRun old;
        // A run with this version can be written and is listed, but loading it is refused as
        // unrecognized.
        old.version = 999;
        EXPECT_TRUE(old.write(run("P1", "Old")));
        QDir().mkpath(home.filePath("RefractionProjects/P2"));
        setDefault(home.path());
    }
    // The defaults outlive the test, so the entry is replaced by an empty record. This body runs
    // before the member home is destroyed, and so before the folder is deleted.
    ~CardovaneHome() { VelmoraAppData::instance().defaults_get()->tree_set("Cardovane", std::make_shared<DataStore>()); }
    QString run(const char* project, const char* name) const
    {
        return home.filePath(QString("RefractionProjects/%1/TomoVNS/%2").arg(project, name));
    }
    // Static, so that a test can name a folder of its own without building the projects.
    static void setDefault(const QString& folder)
    {
        VelmoraAppData::instance().defaults_get()->tree_get("Cardovane")->value_set("BrellinHome", folder.toStdString());
    }
};

}  // namespace

TEST(CardovaneTomoExportWidget, LoadsTheChosenRunAndForgetsItWhenTheChoiceChanges)
{
    CardovaneHome f;
    ShellAnswersScope scope;
    testing::internal::CaptureStdout();
    CardovaneTomoExportWidget window;
    EXPECT_EQ(window.m_fsHome->m_lePath->text(), f.home.path());
    ASSERT_EQ(window.m_comboProject->count(), 2);
    EXPECT_EQ(window.m_comboProject->currentText(), "P1");
    // "Old" is listed next to "Good": the version is checked on loading, not when the list is
    // filled.
    EXPECT_EQ(window.m_comboVns->count(), 2);
    EXPECT_EQ(window.m_labelStatus->text(), kRed);

    window.m_comboVns->selectText("Good");
    // findChild without a name returns the first push button it finds, so this relies on that
    // being the load button.
    window.findChild<QPushButton*>()->click();
    ASSERT_TRUE(window.m_model);
    EXPECT_EQ(window.m_labelStatus->text(), kBlue);
    EXPECT_DOUBLE_EQ(window.m_model->grid()->originX(), 1000.0);
    EXPECT_DOUBLE_EQ(window.m_model->grid()->nodeSpacingH(), 50.0);
    EXPECT_FLOAT_EQ(window.m_model->threeD_Get(Hdr::NodeZ)->value(1, 0, 2), 82.0f);
    EXPECT_FLOAT_EQ(window.m_model->threeD_Get(Hdr::Slowness)->value(1, 1, 2), CardovaneRun::slowness(11));
    window.adjustSize();
    Tarnwick::Test::screenshot(&window, "cardovane_tomo_export");

    // A refused load keeps the model and the status it had.
    auto loaded = window.m_model;
    CardovaneRun bad;
    bad.version = 999;
    // Overwriting the run on disk leaves the combo boxes untouched, so the refused load is the
    // only thing that could change the model.
    ASSERT_TRUE(bad.write(f.run("P1", "Good")));
    window.load_vns();
    EXPECT_EQ(window.m_model, loaded);
    EXPECT_EQ(window.m_labelStatus->text(), kBlue);
    // One message in total also shows that the first, successful load raised none.
    ASSERT_EQ(scope.answers->messages.size(), 1u);
    EXPECT_EQ(scope.answers->messages[0],
              std::make_pair(QStringLiteral("Cannot start VNS import"), QStringLiteral("Unrecognized VNS version")));

    // Another run, or another project, needs a new load.
    window.m_comboVns->setCurrentIndex(1 - window.m_comboVns->currentIndex());
    // With two runs, 1 - index swaps 0 and 1, so the choice really changes whichever run was
    // current.
    EXPECT_FALSE(window.m_model);
    EXPECT_EQ(window.m_labelStatus->text(), kRed);
    window.m_comboVns->selectText("Good");
    CardovaneRun good;
    // The folder still holds version 999 from the refused load, so a valid run has to be written
    // back first.
    ASSERT_TRUE(good.write(f.run("P1", "Good")));
    window.load_vns();
    ASSERT_TRUE(window.m_model);
    // Index 1 is P2, which has no runs, so the run list empties as well.
    window.m_comboProject->setCurrentIndex(1);
    EXPECT_FALSE(window.m_model);
    EXPECT_EQ(window.m_comboVns->count(), 0);
    EXPECT_EQ(window.m_labelStatus->text(), kRed);
    testing::internal::GetCapturedStdout();
}

TEST(CardovaneTomoExportWidget, HomeWithoutProjectsRefusesTheLoad)
{
    QTemporaryDir bare;
    CardovaneHome::setDefault(bare.path());
    ShellAnswersScope scope;
    CardovaneTomoExportWidget window;
    EXPECT_EQ(window.m_comboProject->count(), 0);
    EXPECT_EQ(window.m_comboVns->count(), 0);
    // With both lists empty there is no run to load, and the call must end in a message and not in
    // a model.
    window.load_vns();
    EXPECT_FALSE(window.m_model);
    ASSERT_EQ(scope.answers->messages.size(), 1u);
    EXPECT_EQ(scope.answers->messages[0].second, "Input VNS/project not valid");
    EXPECT_EQ(window.m_labelStatus->text(), kRed);

    // Choosing a home with the selector fills the lists.
    CardovaneHome f;
    // The answer for the folder dialog must be queued before handleClicked asks for it. Building f
    // also changed the defaults, but the window was already open and still showed empty lists.
    scope.answers->folders.push_back(f.home.path());
    window.m_fsHome->handleClicked();
    EXPECT_EQ(window.m_comboProject->count(), 2);
    EXPECT_EQ(window.m_comboVns->count(), 2);
}
