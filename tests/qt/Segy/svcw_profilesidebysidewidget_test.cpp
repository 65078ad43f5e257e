/*
 * Checks the panel that shows the same line of several volumes in neighbouring columns. The
 * fixture holds a shared project with two volumes of known amplitude ratio and records the message
 * codes the project emits. The tests type a line, press keys, move the mouse or pass message codes
 * in directly, then compare each column's gather and loaded line with the state shared through the
 * project. Code 4 is passed to a panel before the first valid line is shown.
 */
#include "qt/Segy/svcw_profilesidebysidewidget.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/hdr.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/painter_columnwidgets.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Segy/svcw_shareddata.h"
#include "qt/Shared/combostringlist.h"
#include "tests/qt/Graphics/plot_testing.h"
#include "tests/qt/Segy/comparison_testing.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Test {
namespace {

// Volumes A and B = 0.5 x A of 3 inlines x 4 crosslines.
class SideBySide : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_project = std::make_shared<SVCW_SharedData>();
        ComparisonStack half;
        half.scale = 0.5;
        ASSERT_TRUE(addComparisonVolume(*m_project, m_dir.path().toStdString(), "A", {}));
        ASSERT_TRUE(addComparisonVolume(*m_project, m_dir.path().toStdString(), "B", half));
        QObject::connect(m_project.get(), &SVCW_SharedData::message, [this](int code) { m_codes.push_back(code); });
    }

    std::unique_ptr<SVCW_ProfileSideBySideWidget> open(bool inlineMode, bool broadcast = true)
    {
        // The panel starts with three columns. With inlineMode false it shows crosslines, and with
        // broadcast false it does not publish its line to the project.
        auto panel = std::make_unique<SVCW_ProfileSideBySideWidget>(m_project, 3, inlineMode, broadcast);
        panel->resize(1200, 700);
        return panel;
    }

    static void show(SVCW_ProfileSideBySideWidget& panel, const QString& line)
    {
        // Setting the text from code does not fire the line edit's editing signals, so the handler
        // is called by hand.
        panel.m_lineRow.edit->setText(line);
        panel.handle_text();
    }

    // A column without a gather counts as 0, so "not loaded" and "loaded but empty" read alike.
    static int traces(const SVCW_ProfileSideBySideWidget_Column& c) { return c.m_gather ? c.m_gather->traceCount() : 0; }

    QTemporaryDir m_dir;
    std::shared_ptr<SVCW_SharedData> m_project;
    std::vector<int> m_codes;
};

TEST_F(SideBySide, LinesOfEachVolumeAndTheSelectedLine)
{
    auto panel = open(true);
    EXPECT_EQ(panel->m_lineRow.edit->text(), "3333");
    EXPECT_TRUE(panel->m_lineRow.click->isChecked());
    EXPECT_FALSE(panel->m_lineRow.move->isChecked());
    ASSERT_EQ(panel->m_columns.size(), 3u);
    EXPECT_EQ(panel->m_columns[0]->m_combo->count(), 2);

    // Code 4 runs the selection at 3333, outside the grid: empty columns.
    panel->handle_message(4);
    EXPECT_EQ(traces(*panel->m_columns[0]), 0);
    // The unzoom stays pending while there is nothing to show; the first line with traces, inline
    // 2 below, settles it.
    EXPECT_TRUE(panel->m_unzoomPending);

    // Column 1 switches to B before the codes are cleared, so the list checked below holds only
    // what showing the line emits.
    panel->m_columns[1]->m_combo->setCurrentIndex(1);
    m_codes.clear();
    show(*panel, "2");
    EXPECT_EQ(m_project->m_selectedInline, 2);
    EXPECT_TRUE(m_project->m_overlay->m_showInline);
    EXPECT_EQ(m_project->m_overlay->m_inline, 2);
    // Code 0 tells that the selected inline changed, and it is sent once although three columns
    // load.
    EXPECT_EQ(m_codes, std::vector<int>{0});
    for (const auto& c : panel->m_columns) {
        EXPECT_EQ(traces(*c), 4) << "one trace per crossline of inline 2";
        EXPECT_EQ(c->m_loadedLine, 2);
        // Traces of one inline differ by crossline, so that header labels the axis.
        EXPECT_EQ(c->m_wiggles->m_axisColumn, Hdr::Crossline);
        EXPECT_EQ(drawn<PR_Wiggles>(panel->m_row->m_columns[size_t(c->m_index)]->m_plot->m_image->m_baseList).size(),
                  1u);
    }
    EXPECT_FALSE(panel->m_unzoomPending);
    // Column 1 shows B: half of A's samples.
    const auto a = panel->m_columns[0]->m_gather->getTrace(1, false)->getSamples();
    const auto b = panel->m_columns[1]->m_gather->getTrace(1, false)->getSamples();
    // Finds the sample of largest magnitude in A, because the 0.5 ratio says most where the signal
    // is strong. The same index is then read from B.
    float peak = 0.0f;
    int at = 0;
    for (int k = 0; k < int(a->length); ++k)
        if (std::fabs(a->m_data[k]) > peak) {
            peak = std::fabs(a->m_data[k]);
            at = k;
        }
    EXPECT_NEAR(b->m_data[at], 0.5f * a->m_data[at], 1e-3);

    // A new volume in one column reloads that column only.
    const auto kept = panel->m_columns[0]->m_gather;
    panel->m_columns[2]->m_combo->setCurrentIndex(1);
    // The gathers are compared by identity, so a reload that produced equal samples would still
    // show up here.
    EXPECT_EQ(panel->m_columns[0]->m_gather, kept);
    EXPECT_EQ(traces(*panel->m_columns[2]), 4);

    grab(*panel, "sidebyside_panel", 1200, 700);

    // Keys move the line; an unreadable line reads 0.
    panel->m_columns[0]->m_keyClick->Key = Qt::Key_Space;
    // Space steps from inline 2 to 3, and Down steps back to 2.
    panel->m_columns[0]->handleKeyClick(panel->m_columns[0]->m_keyClick.get());
    EXPECT_EQ(panel->m_line, 3);
    panel->m_columns[0]->m_keyClick->Key = Qt::Key_Down;
    panel->m_columns[0]->handleKeyClick(panel->m_columns[0]->m_keyClick.get());
    EXPECT_EQ(panel->m_line, 2);
    show(*panel, "abc");
    EXPECT_EQ(panel->m_lineRow.edit->text(), "0");
}

TEST_F(SideBySide, OneColumnThenThree)
{
    auto panel = open(false);
    panel->handle_message(4);
    show(*panel, "3");
    EXPECT_EQ(m_project->m_selectedCrossline, 3);
    EXPECT_EQ(traces(*panel->m_columns[0]), 3) << "one trace per inline of crossline 3";
    // Index 0 of this combo means one column and index 2 means three.
    panel->m_comboColumns->setCurrentIndex(0);
    EXPECT_EQ(panel->m_columnCount, 1);
    EXPECT_EQ(panel->m_row->m_visibleCount, 1);
    show(*panel, "2");
    EXPECT_EQ(panel->m_columns[0]->m_loadedLine, 2);
    EXPECT_EQ(panel->m_columns[1]->m_loadedLine, 3) << "hidden columns keep their profile";
    panel->m_comboColumns->setCurrentIndex(2);
    EXPECT_EQ(panel->m_columns[1]->m_loadedLine, 2);
    EXPECT_EQ(panel->m_columns[2]->m_loadedLine, 2);
}

TEST_F(SideBySide, CursorReportsAndFollowing)
{
    auto panel = open(true);
    panel->handle_message(4);
    show(*panel, "2");
    auto& c = *panel->m_columns[0];
    m_codes.clear();
    // 3.6 lies nearest to crossline 4; cutting off the fraction would give 3. The vertical world
    // coordinate is the time in ms.
    c.m_mouseMove->WorldX = 3.6;
    c.m_mouseMove->WorldY = 812.25;
    c.handleMouseMove(c.m_mouseMove.get());
    EXPECT_EQ(m_project->m_cursor.inlineNumber, 2);
    EXPECT_EQ(m_project->m_cursor.crosslineNumber, 4);
    EXPECT_FLOAT_EQ(m_project->m_cursor.time, 812.25f);
    EXPECT_TRUE(m_project->m_cursor.timeValid);
    EXPECT_TRUE(m_project->m_cursor.onInline);
    EXPECT_FALSE(m_project->m_cursor.onCrossline);
    EXPECT_EQ(m_codes, std::vector<int>{2});

    // Another panel's cursor on inline 3: followed only with "Move".
    m_project->m_cursor.inlineNumber = 3;
    // The code is handed to the panel directly, with the shared cursor already on inline 3. With
    // "Move" off the panel stays on 2; with it on, the same code takes it to 3.
    panel->handle_message(2);
    EXPECT_EQ(panel->m_line, 2);
    panel->m_lineRow.move->setChecked(true);
    panel->handle_message(2);
    EXPECT_EQ(panel->m_line, 3);
    EXPECT_EQ(panel->m_lineRow.edit->text(), "3");
}

TEST_F(SideBySide, SeparateWindowDoesNotPublishItsLine)
{
    auto panel = open(true);
    panel->handle_message(4);
    show(*panel, "2");
    panel->new_window();
    SVCW_ProfileSideBySideWidget* copy = nullptr;
    QMainWindow* window = nullptr;
    // The new window is reached through Qt's list of top-level widgets: it is the main window
    // whose central widget is a panel of this type.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMainWindow*>(w))
            if (auto* p = qobject_cast<SVCW_ProfileSideBySideWidget*>(m->centralWidget())) {
                copy = p;
                window = m;
            }
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->m_broadcast);
    // The copy starts at the initial 3333, not at the line of the panel it came from.
    EXPECT_EQ(copy->m_lineRow.edit->text(), "3333");
    EXPECT_GE(copy->minimumWidth(), 900);
    EXPECT_GE(copy->minimumHeight(), 700);
    copy->handle_message(4);
    show(*copy, "3");
    // The copy loads its own inline 3, while the project's selection stays on the 2 published by
    // the first panel.
    EXPECT_EQ(m_project->m_selectedInline, 2);
    EXPECT_EQ(traces(*copy->m_columns[0]), 4);
    window->close();
    // Runs the events queued by the close before the panel and the fixture are destroyed.
    QCoreApplication::processEvents();
}

}  // namespace
}  // namespace Tarnwick::Test
