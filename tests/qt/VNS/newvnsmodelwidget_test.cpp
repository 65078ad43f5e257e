#include "qt/VNS/newvnsmodelwidget.h"

#include "data/Seismic/partial3d.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/gridextents.h"
#include "data/Shared/table.h"
#include "data/VNS/tomovns.h"
#include "data/Shared/velmora.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/simpletable.h"
#include "qt/Shared/tools_qt.h"
#include "tests/data/Job/TomoAANS/aans_survey.h"
#include "tests/qt/AANS/merge_fixture.h"
#include "tests/qt/AANS/tomowizard_testing.h"
#include "tests/qt/Shared/menu_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/qt/Shared/tab_pages_testing.h"
#include "tests/tools/merge_flags_testing.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

std::unique_ptr<NewVNSModelWidget> form(MergeFixture& f)
{
    testing::internal::CaptureStdout();
    auto w = std::make_unique<NewVNSModelWidget>(f.m_merge);
    testing::internal::GetCapturedStdout();
    return w;
}

}  // namespace

TEST(NewVNSModel, FlatBottomNodeTableAndCounts)
{
    MergeFixture f;
    auto w = form(f);
    // Not marine: the water-bottom box is off and disabled.
    EXPECT_FALSE(w->m_chkWaterBottom->isChecked());
    EXPECT_FALSE(w->m_chkWaterBottom->isEnabled());
    // The highest live shot is at 300.
    EXPECT_EQ(w->m_leMaxElevation->text(), "301");
    EXPECT_EQ(w->m_leMinElevation->text(), "-2699");
    // "Flat bottom", 30 nodes, ratio 3: depths 0 .. 1000, the last spacing
    // three times the first.
    ASSERT_TRUE(w->m_nodes);
    Table& t = *w->m_nodes;
    ASSERT_EQ(t.row_count(), 30);
    const int32_t depth = t.column_index("Node depth", -1), spacing = t.column_index("Node spacing", -1);
    EXPECT_DOUBLE_EQ(t.getDouble(0, depth), 0.0);
    EXPECT_NEAR(t.getDouble(29, depth), 1000.0, 1e-3);
    EXPECT_NEAR(t.getDouble(29, spacing) / t.getDouble(1, spacing), 3.0, 1e-3);
    EXPECT_EQ(w->m_leCountZ->text(), "30");
    // The margin is one node spacing.
    EXPECT_DOUBLE_EQ(w->m_extents->margin(), 100.0);

    // Total nodes and memory from the three counts (16 bytes a node).
    const int64_t total = 30LL * w->m_extents->countC() * w->m_extents->countI();
    EXPECT_EQ(w->m_leCountTotal->text(), QString::number(total));
    EXPECT_EQ(w->m_leMemory->text(), QString::number(static_cast<double>(total) * 16.0 / 1048576.0, 'g', 6));
}

TEST(NewVNSModel, StandardLayoutSpacingsGrowToTheFinalSpacing)
{
    MergeFixture f;
    auto w = form(f);
    w->m_layoutTabs->setCurrentIndex(1);
    // Below the initial spacing: the preview raises it to that, and leaves
    // the field for OK to refuse.
    w->m_leStandardBottom->setText("10");
    w->reloadPlot();
    EXPECT_EQ(w->m_leStandardBottom->text(), "10");
    EXPECT_EQ(w->m_leStandardDepth->text(), "500");
    EXPECT_NEAR(w->m_nodes->getDouble(w->m_nodes->row_count() - 1, w->m_nodes->column_index("Node spacing", -1)),
                30.0, 1e-3);
    w->m_leStandardBottom->setText("60");
    w->reloadPlot();
    Table& t = *w->m_nodes;
    const int32_t depth = t.column_index("Node depth", -1), spacing = t.column_index("Node spacing", -1);
    const int64_t last = t.row_count() - 1;
    EXPECT_NEAR(t.getDouble(1, spacing), 30.0, 1e-3);
    EXPECT_GT(t.getDouble(last, depth), 500.0);
    EXPECT_LE(t.getDouble(last - 1, depth), 500.0);
    EXPECT_GE(t.getDouble(last, spacing), 60.0 - 1e-3);
}

TEST(NewVNSModel, CreatesAFlatBottomModelWhoseSlownessReopens)
{
    // A survey with datasets, so that the new grid has ray coverage.
    const std::string root = VelmoraAppData::instance().velmoraPath().text();
    AansSurvey survey = AansSurvey::halfSpace(2000.0);
    survey.buildWith(root, [](const std::shared_ptr<Program_Merge>&, const std::shared_ptr<ModelGrid>&) {});
    auto merge = std::make_shared<Program_Merge>(survey.line.merge, VelmoraAppData::data_root(root), false, -9999);
    testing::internal::CaptureStdout();
    auto w = std::make_unique<NewVNSModelWidget>(merge);
    testing::internal::GetCapturedStdout();
    w->m_leHorizontalSpacing->setText("25");
    w->m_leFlatBottom->setText("-100");
    w->m_leName->setText("new-vns 1");
    w->m_leFlatCount->setText("6");
    w->m_velocityTabs->setCurrentIndex(1);
    w->m_leMaxElevation->setText("300");
    w->m_leVelocityMaxElevation->setText("1000");
    w->m_leMinElevation->setText("-200");
    w->m_leVelocityMinElevation->setText("2000");
    testing::internal::CaptureStdout();
    const bool made = w->createNewModel();
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(made) << out;
    for (const char* line : {"NewVNSModelWidget::createNewModel() m 0\n", "createNewModel_Flat bottom -100\n",
                             "createNewModel_Flat n 6\n", "createNewModel_Flat r 3\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line;
    ASSERT_TRUE(merge->vns_exists("newvns1"));
    testing::internal::CaptureStdout();
    merge = std::make_shared<Program_Merge>(survey.line.merge, VelmoraAppData::data_root(root), false, -9999);
    auto model = merge->vns_get("newvns1", false);
    auto slowness = model ? model->threeD_Get(Hdr::Slowness) : nullptr;
    auto nodeZ = model ? model->threeD_Get(Hdr::NodeZ) : nullptr;
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(slowness && nodeZ);
    int checked = 0;
    for (int32_t i = 0; i < slowness->length1(); ++i)
        for (int32_t j = 0; j < slowness->length2(); ++j) {
            if (!slowness->has_trace(i, j) || !nodeZ->has_trace(i, j)) continue;
            for (int32_t k = 0; k < slowness->length3(); ++k) {
                // Linear in elevation from (-200, 2000) to (300, 1000), the
                // end velocities beyond.
                const double z = nodeZ->value(i, j, k);
                const double v = z >= 300.0 ? 1000.0 : z <= -200.0 ? 2000.0 : 2000.0 - (z + 200.0) * 2.0;
                EXPECT_NEAR(1000.0 / slowness->value(i, j, k), v, 1.0) << z;
                ++checked;
            }
        }
    EXPECT_GT(checked, 0);
}

TEST(NewVNSModel, RefusalsSayWhyAndMakeNoFolder)
{
    ScriptedAskScope scope;
    struct Case {
        QString name;
        bool killAll;
        std::string said;
    };
    for (const Case& c : std::vector<Case>{{"x", false, "Model name not valid: Names must be at least 2 bytes long (this one has 1)"},
                                           {"../../x", false, "Model name not valid: Names may not contain / \\ : or control characters"},
                                           {"V1", false, "Model already exists"},
                                           {"nolive", true, "No live shots or stations"}}) {
        SCOPED_TRACE(c.name.toStdString());
        MergeFixture f;
        if (c.killAll)
            for (const auto& t : {f.m_merge->shot_table(), f.m_merge->station_table()})
                ASSERT_TRUE(Tarnwick::Test::flagsSet(*f.m_merge, t, Hdr::Killed, 1));
        scope.ask->said.clear();
        auto w = form(f);
        if (c.killAll) {
            EXPECT_EQ(w->m_leMaxElevation->text(), "1");
            EXPECT_EQ(w->m_leMinElevation->text(), "-2999");
        }
        w->m_leName->setText(c.name);
        const std::vector<std::string> before = f.m_merge->vns_list();
        testing::internal::CaptureStdout();
        EXPECT_FALSE(w->createNewModel());
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(scope.ask->boxes(), std::vector<std::string>{"Cannot create new model / " + c.said});
        EXPECT_EQ(f.m_merge->vns_list(), before);

        // Shown in a dialog, the form refuses on OK already and stays as typed.
        expectNewModelFormRefusedOnOk(std::move(w), *scope.ask, "Cannot create new model / " + c.said);
    }
}

// The form shows its plots and labels readable on every tab on a large and on
// a small screen.
// At its size hint (where the dialog opens on a screen with room) the form
// shows its option pane without scrolling, every column of the node table
// whole with its header's text, and the map at a plot pane's width.
TEST(NewVNSModel, OpensWholeAtItsSizeHint)
{
    MergeFixture f;
    auto w = form(f);
    w->resize(w->sizeHint());
    w->show();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    auto* options = qobject_cast<QScrollArea*>(w->widget(0));
    ASSERT_TRUE(options);
    EXPECT_EQ(options->verticalScrollBar()->maximum(), 0) << "the option pane scrolls";
    QHeaderView* header = w->m_nodeTable->horizontalHeader();
    const QFontMetrics metrics(header->font());
    ASSERT_GT(header->count(), 1);
    for (int c = 0; c < header->count(); ++c) {
        const QString text = w->m_nodeTable->horizontalHeaderItem(c)->text();
        EXPECT_LE(metrics.horizontalAdvance(text), header->sectionSize(c)) << text.toStdString();
        EXPECT_LE(header->sectionViewportPosition(c) + header->sectionSize(c), w->m_nodeTable->viewport()->width())
            << text.toStdString();
    }
    EXPECT_GE(w->m_plot->width(), Tools_Qt::plotPaneWidth(w->m_plot));
}

TEST(NewVNSModel, ReadableOnLargeAndSmallScreens)
{
    MergeFixture f;
    expectReadableOnBothScreens(*form(f));
}

// A number the model would be made with that does not read or lies outside
// its range is refused under its field, the form keeping what was typed
// through the preview run before, and nothing is made; a field of a layout
// page not chosen is not read.
TEST(NewVNSModel, NumbersAreRefusedOnTheirFieldOfThePageChosen)
{
    struct Case {
        QLineEdit* NewVNSModelWidget::*edit;
        const char* text;
        int layout;
        const char* field;  // null: not read, not refused
    };
    for (const Case& c : {Case{&NewVNSModelWidget::m_leHorizontalSpacing, "abc", 0, "Horizontal node spacing"},
                          Case{&NewVNSModelWidget::m_leFlatCount, "5", 0, "Vertical node count"},
                          Case{&NewVNSModelWidget::m_leVelocityBottom, "1000", 0, "Velocity at max depth"},
                          Case{&NewVNSModelWidget::m_leStandardDepth, "100", 1, "Model depth"},
                          Case{&NewVNSModelWidget::m_leStandardDepth, "abc", 0, nullptr}}) {
        SCOPED_TRACE(std::string(c.text) + " " + (c.field ? c.field : "not read"));
        MergeFixture f;
        auto w = form(f);
        w->m_leName->setText("V2");
        w->m_layoutTabs->setCurrentIndex(c.layout);
        ((*w).*c.edit)->setText(c.text);
        ScriptedAskScope scope;
        testing::internal::CaptureStdout();
        QPushButton* apply = pushButton(*w, "Apply options...");
        ASSERT_TRUE(apply);
        apply->click();
        EXPECT_EQ(((*w).*c.edit)->text(), c.text);
        const bool made = w->createNewModel();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(made, c.field == nullptr);
        EXPECT_EQ(((*w).*c.edit)->text(), c.text);
        if (!c.field) continue;
        ASSERT_EQ(scope.ask->said.size(), 1u);
        EXPECT_EQ(scope.ask->said[0].title, c.field);
        EXPECT_FALSE(f.m_merge->vns_exists("V2"));
    }
}
