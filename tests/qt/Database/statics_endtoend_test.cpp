// The statics menu on a solved delay-time model, as a user runs it: the
// synthetic line solved by the delay-time job, its weathering velocity set,
// "Shortcut" in the delay-time model's statics menu, then the three-file
// export, whose station file is checked against the model row by row.

#include "data/DelayTime/delaytimemath.h"
#include "data/DelayTime/model_dt.h"
#include "data/Job/delaytimejob_bigdata.h"
#include "data/ProgramLogic/program_merge.h"
#include "data/Shared/table.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Database/staticsbutton.h"
#include "qt/Database/staticscomputationwidget.h"
#include "qt/Shared/combostringlist.h"
#include "tests/data/Job/delaytime_survey.h"
#include "tests/qt/Database/statics_export_testing.h"
#include "tests/qt/Database/statics_models_testing.h"
#include "tests/qt/Shared/menu_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

double column(Table& t, uint64_t row, const char* name)
{
    const int32_t c = t.column_index(name, -1);
    return c < 0 ? NAN : t.getDouble(row, c);
}

}  // namespace

TEST(StaticsEndToEnd, SolvedLineShortcutAndThreeFileExport)
{
    SurveyRoot root;
    {
        testing::internal::CaptureStdout();
        DelayTimeJob_BigData job;
        job.record_replace(root.options());
        job.m_hardwareThreads = [] { return 4u; };
        job.m_physicalMemoryMb = [] { return int64_t(64 * 1024); };
        job.run();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(job.info_get(JobInfo::Result), JobInfo::Success);
    }
    auto merge = std::make_shared<Program_Merge>(root.survey().merge, VelmoraAppData::data_root(root.root()), false, -9999);
    auto model = merge->delayTime_get(root.survey().model, true);
    ASSERT_TRUE(model);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(DelayTimeMath::setV0_Shortcut(std::make_shared<DelayTimeMath>(), model, root.survey().v1, 100.0));
    testing::internal::GetCapturedStdout();

    // Datums: the intermediate below every refractor point, the final at the
    // highest surface.
    double lowest = 1e30, highest = -1e30;
    for (const auto& t : {model->table_shot(), model->table_station()})
        for (uint64_t r = 0; r < static_cast<uint64_t>(t->row_count()); ++r) {
            lowest = std::min(lowest, column(*t, r, "Elevation_1"));
            highest = std::max(highest, column(*t, r, "Elevation"));
        }
    ASSERT_LT(lowest, highest);
    const double intermediate = std::floor(lowest) - 10.0, finalDatum = std::ceil(highest), velocity = 2500.0;

    StaticsButton button(merge);
    button.setModelDT(model);
    {
        ModalAnswers answers;
        answers.ok([&](QWidget* dialog) {
            auto* w = dialog->findChild<StaticsComputationWidget*>();
            ASSERT_NE(w, nullptr);
            w->m_leName->setText("SYN");
            w->m_cmbIntermediate->setCurrentIndex(w->m_cmbIntermediate->findText("Reset intermediate to constant"));
            w->m_leIntermediate->setText(QString::number(intermediate));
            w->m_cmbFinal->setCurrentIndex(w->m_cmbFinal->findText("Reset final to constant"));
            w->m_leFinal->setText(QString::number(finalDatum));
            w->m_leRepVel->setText(QString::number(velocity));
            w->m_cmbTie->setCurrentIndex(3);
        });
        testing::internal::CaptureStdout();
        menuEntry(button.menu(), "Shortcut")->trigger();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(answers.m_seen.size(), 1u);
    }

    OpenedFolders opened;
    {
        ModalAnswers answers;
        testing::internal::CaptureStdout();
        menuEntry(button.menu(), "Export statics - all statics fields saved in three files")->trigger();
        testing::internal::GetCapturedStdout();
    }
    ASSERT_EQ(opened.m_urls.size(), 1u);
    const QString folder = opened.m_urls[0].toLocalFile();
    const std::string exportName = exportedName(exportFile(folder, "_legend.txt", true), "", "Statics_SYN");
    ASSERT_FALSE(exportName.empty());
    const std::vector<std::string> csv = exportFile(folder, "_station.csv", false);
    const auto stations = model->table_station();
    ASSERT_EQ(csv.size(), stations->row_count() + 1);
    const QStringList header = QString::fromStdString(csv[0]).split(',');
    const int cStatic = header.indexOf(QString::fromStdString(exportName));
    const int cID = header.indexOf("StationID");
    ASSERT_GE(cStatic, 0);
    ASSERT_GE(cID, 0);
    std::map<int64_t, uint64_t> rowOf;
    const int32_t idColumn = stations->column_index("StationID", -1);
    for (uint64_t r = 0; r < static_cast<uint64_t>(stations->row_count()); ++r) rowOf[stations->getInt64(r, idColumn)] = r;
    int checked = 0;
    for (size_t line = 1; line < csv.size(); ++line) {
        const QStringList cells = QString::fromStdString(csv[line]).split(',');
        const auto found = rowOf.find(cells.value(cID).toLongLong());
        ASSERT_NE(found, rowOf.end()) << csv[line];
        const uint64_t r = found->second;
        // The vertical time through the weathering layer and down the refractor.
        const double depth = column(*stations, r, "Depth");
        const double surface = column(*stations, r, "Elevation") - (std::isnan(depth) ? 0.0 : std::max(depth, 0.0));
        const double z1 = column(*stations, r, "Elevation_1");
        const double t = (surface - z1) * 1000.0 / column(*stations, r, "Velocity_0") +
                         (z1 - intermediate) * 1000.0 / column(*stations, r, "Velocity_1");
        const double expected = (finalDatum - intermediate) * 1000.0 / velocity - t;
        EXPECT_NEAR(cells.value(cStatic).toDouble(), expected, 1e-3) << "station row " << r;
        ++checked;
    }
    EXPECT_EQ(checked, root.survey().stationCount());
}

// An AANS model of slowness 0.5 ms per unit under a shot at 1100 and a
// station at 1140 (Depth -3 counts as 0), intermediate datum 1000, final
// datums 1200 and 1300: "Shortcut" at a fixed velocity, then at the velocity
// that gives an average static of 100, then the three-file export.
TEST(StaticsEndToEnd, AansModelShortcutComputedVelocityAndExport)
{
    ModelKindsMerge f(1, 1);
    f.setMerge("Elevation", [](const Table& t, uint64_t) { return t.m_name == "Shot" ? 1100.0 : 1140.0; });
    f.setMerge("Depth", [](const Table& t, uint64_t) { return t.m_name == "Shot" ? 0.0 : -3.0; });
    f.setMerge("Datum_Final", [](const Table& t, uint64_t) { return t.m_name == "Shot" ? 1200.0 : 1300.0; });
    StaticsButton button(f.merge.m_merge);
    button.setModelAANS(f.aans);
    const auto shortcut = [&](int mode, const char* velocityText) {
        ScriptedAskScope scope;
        ModalAnswers answers;
        answers.ok([&](QWidget* dialog) {
            auto* w = dialog->findChild<StaticsComputationWidget*>();
            ASSERT_NE(w, nullptr);
            w->m_leName->setText("A");
            w->m_radioVelocity->m_buttons[mode]->click();
            (mode == 0 ? w->m_leRepVel : w->m_leRepVelStatic)->setText(velocityText);
            w->m_cmbTie->setCurrentIndex(w->m_cmbTie->findText("Do not tie"));
        });
        quiet([&] {
            menuEntry(button.menu(), "Shortcut")->trigger();
            return 0;
        });
        EXPECT_EQ(answers.m_seen.size(), 1u);
        return scope.ask->boxes();
    };
    EXPECT_TRUE(shortcut(0, "2000").empty());
    EXPECT_EQ(ModelKindsMerge::values(*f.aans->table_shot(), "Statics_A"), std::vector<double>{50.0});
    EXPECT_EQ(ModelKindsMerge::values(*f.aans->table_station(), "Statics_A"), std::vector<double>{80.0});
    EXPECT_EQ(ModelKindsMerge::values(*f.aans->table_shot(), "Time_Intermediate"), std::vector<double>{50.0});
    EXPECT_EQ(ModelKindsMerge::values(*f.aans->table_station(), "Time_Intermediate"), std::vector<double>{70.0});

    EXPECT_EQ(shortcut(1, "100"),
              std::vector<std::string>{"Replacement velocity / Computed replacement velocity = 1562.5"});
    EXPECT_NEAR(ModelKindsMerge::values(*f.aans->table_shot(), "Statics_A")[0], 78.0, 1e-6);
    EXPECT_NEAR(ModelKindsMerge::values(*f.aans->table_station(), "Statics_A")[0], 122.0, 1e-6);

    OpenedFolders opened;
    {
        ScriptedAskScope scope;
        ModalAnswers answers;
        quiet([&] {
            menuEntry(button.menu(), "Export statics - all statics fields saved in three files")->trigger();
            return 0;
        });
    }
    ASSERT_EQ(opened.m_urls.size(), 1u);
    const QString folder = opened.m_urls[0].toLocalFile();
    const std::string exportName = exportedName(exportFile(folder, "_legend.txt", true), "aans", "Statics_A");
    ASSERT_FALSE(exportName.empty());
    const std::vector<std::string> csv = exportFile(folder, "_station.csv", false);
    ASSERT_EQ(csv.size(), 2u);
    const int c = QString::fromStdString(csv[0]).split(',').indexOf(QString::fromStdString(exportName));
    ASSERT_GE(c, 0);
    EXPECT_EQ(QString::fromStdString(csv[1]).split(',').value(c).toStdString(), "122.000000");
}
