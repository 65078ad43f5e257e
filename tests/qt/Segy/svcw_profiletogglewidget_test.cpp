#include "qt/Segy/svcw_profiletogglewidget.h"

#include "data/Gather/gather.h"
#include "data/Seismic/simplevolume.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/hdr.h"
#include "qt/Graphics/graphics.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/pr_wiggles.h"
#include "qt/Graphics/widgets.h"
#include "qt/Segy/svcw_shareddata.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Shared/combostringlist.h"
#include "tests/qt/Graphics/plot_testing.h"
#include "tests/qt/Segy/comparison_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Test {
namespace {

// A and C = A delayed by 8 ms, 3 inlines x 12 crosslines, on an inline
// toggle panel showing inline 2.
class TogglePanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_project = std::make_shared<SVCW_SharedData>();
        ComparisonStack a, c;
        a.crosslines = c.crosslines = 12;
        c.shift = 8.0;
        ASSERT_TRUE(addComparisonVolume(*m_project, m_dir.path().toStdString(), "A", a));
        ASSERT_TRUE(addComparisonVolume(*m_project, m_dir.path().toStdString(), "C", c));
        m_panel = std::make_unique<SVCW_ProfileToggleWidget>(m_project, true, true);
        m_panel->resize(1000, 700);
        QObject::connect(m_project.get(), &SVCW_SharedData::message, [this](int code) { m_codes.push_back(code); });
        m_panel->handle_message(4);
        // Index 1 is C, the second volume added, so Escape flips between A and C.
        m_panel->m_cbActive2->setCurrentIndex(1);
        show("2");
        // Cleared last, so that loading the line leaves no codes for the tests to account for.
        m_codes.clear();
    }

    void show(const QString& line)
    {
        m_panel->m_lineRow.edit->setText(line);
        m_panel->handle_text();
    }

    // The mouse over crossline `xl` of the shown inline at `time`, then a key.
    void key(int code, double xl = 6.0, double time = 0.0)
    {
        // The key handler takes its bin and time from the last mouse report, so the move has to
        // come before the key.
        m_panel->m_mouseMove->WorldX = xl;
        m_panel->m_mouseMove->WorldY = time;
        m_panel->handleMouseMove(m_panel->m_mouseMove.get());
        m_panel->m_keyClick->Key = code;
        testing::internal::CaptureStdout();
        m_panel->handleKeyClick(m_panel->m_keyClick.get());
        testing::internal::GetCapturedStdout();
    }

    std::shared_ptr<Array_Bool_2D> picked(int volume, int n = 1)
    {
        // False is the default for the layer, so a horizon that was never picked reads as having
        // no picks.
        return m_project->m_volumes[size_t(volume)]->m_grid->array_bool(SimpleVolume::pick_name_valid(n), false);
    }

    int pickedCount(int volume)
    {
        int k = 0;
        const auto v = picked(volume);
        for (int i = 0; i < v->length1; ++i)
            for (int j = 0; j < v->length2; ++j) k += v->get(i, j);
        // A bool adds 0 or 1, so k counts the picked bins of horizon 1.
        return k;
    }

    QTemporaryDir m_dir;
    std::shared_ptr<SVCW_SharedData> m_project;
    // Declared after m_project and therefore destroyed before it.
    std::unique_ptr<SVCW_ProfileToggleWidget> m_panel;
    std::vector<int> m_codes;
};

TEST_F(TogglePanel, EscapeFlipsVolumesInTheSameWindow)
{
    ASSERT_EQ(m_panel->m_profiles.size(), 2u);
    EXPECT_EQ(m_project->m_selectedInline, 2);
    EXPECT_EQ(m_panel->m_wiggles->m_gather, m_panel->m_profiles[0]);
    EXPECT_EQ(m_panel->m_lblInfo->text(), QString("<font color=blue>%1/A.sgy</font>").arg(m_dir.path()));
    EXPECT_EQ(m_panel->m_plot->m_scaleMethod, 2);

    m_panel->m_plot->setZoom(false, 3.0, 7.0, 100.0, 200.0);
    key(Qt::Key_Escape);
    EXPECT_TRUE(m_panel->m_showSecond);
    EXPECT_EQ(m_panel->m_wiggles->m_gather, m_panel->m_profiles[1]);
    EXPECT_EQ(m_panel->m_lblInfo->text(), QString("<font color=blue>%1/C.sgy</font>").arg(m_dir.path()));
    key(Qt::Key_Escape);
    EXPECT_FALSE(m_panel->m_showSecond);
    EXPECT_EQ(m_panel->m_wiggles->m_gather, m_panel->m_profiles[0]);
    grab(*m_panel, "toggle_panel", 1000, 700);

    // Line keys, and a line outside the grids: an empty plot.
    key(Qt::Key_Up);
    EXPECT_EQ(m_panel->m_line, 3);
    key(Qt::Key_Left);
    EXPECT_EQ(m_panel->m_line, 2);
    show("9");
    EXPECT_TRUE(bases<PR_Wiggles>(m_panel->m_plot).empty());
    EXPECT_TRUE(m_panel->m_lblInfo->text().isEmpty());
}

TEST_F(TogglePanel, AgcWindowIsReadAndApplied)
{
    // Copies the first 100 samples before the gain is switched on. Trace index 5 is crossline 6.
    const std::vector<float> plain(m_panel->m_profiles[0]->getTrace(5, false)->getSamples()->m_data,
                                   m_panel->m_profiles[0]->getTrace(5, false)->getSamples()->m_data + 100);
    m_panel->m_leAgc->setText("30");
    // click() sends the clicked signal, which setChecked() does not. The window text is set
    // beforehand because this click reads it: the 30 typed comes back as 50.
    m_panel->m_chkAgc->click();
    EXPECT_EQ(m_panel->m_leAgc->text(), "50");
    EXPECT_TRUE(m_panel->m_leAgc->isEnabled());
    // The samples are fetched again through the panel, since switching the gain may replace the
    // gather.
    const float* gained = m_panel->m_profiles[0]->getTrace(5, false)->getSamples()->m_data;
    int changed = 0;
    for (int k = 0; k < 100; ++k) changed += std::fabs(gained[k] - plain[size_t(k)]) > 1e-6f;
    EXPECT_GT(changed, 10);
}

TEST_F(TogglePanel, HorizonKeysSeedTrackAndDelete)
{
    // Seed horizon 1 on A's peak at crossline 6 of inline 2 (t0 = 120 ms);
    // the event dips 4 ms a crossline and 8 ms an inline.
    QLineEdit maxShift("12");
    m_project->m_leMaxShift = &maxShift;
    key(Qt::Key_S, 6.0, 120.0);
    EXPECT_EQ(m_codes, (std::vector<int>{2, 7})) << "the cursor report, then the edit";
    // The edited horizon's number goes with code 7, so that other panels can tell whether it
    // concerns them.
    EXPECT_EQ(m_project->m_lastHorizon, 1);
    const int seeded = pickedCount(0);
    // Neighbouring bins differ by 4 or 8 ms, both under the 12 ms limit, so tracking can spread
    // from the seed. The grid has 3 x 12 = 36 bins.
    EXPECT_GE(seeded, 20) << "tracked beyond the seed";
    EXPECT_EQ(pickedCount(1), 0) << "only the shown volume is picked";
    // Inline 2 is row 1 and crossline 6 is column 5, as the indices count from 0.
    EXPECT_TRUE(picked(0)->get(1, 5));

    key(Qt::Key_D, 6.0, 120.0);
    EXPECT_FALSE(picked(0)->get(1, 5));
    EXPECT_EQ(pickedCount(0), seeded - 1);

    // F: crosslines within 5 of crossline 6 on inline 2.
    key(Qt::Key_F, 6.0, 120.0);
    // Crosslines 6 - 5 = 1 to 6 + 5 = 11 are columns 0 to 10.
    for (int j = 0; j <= 10; ++j) EXPECT_FALSE(picked(0)->get(1, j)) << j;
    // Tracking need not have reached crossline 12, so the bin is compared with its neighbour on
    // inline 1 and not with a fixed value.
    EXPECT_EQ(picked(0)->get(1, 11), picked(0)->get(0, 11)) << "crossline 12 is beyond the radius";
    EXPECT_TRUE(picked(0)->get(0, 5)) << "other inlines keep their picks";

    // A and Z need a polygon: nothing happens, nothing is emitted.
    m_codes.clear();
    const int before = pickedCount(0);
    key(Qt::Key_A, 6.0, 120.0);
    key(Qt::Key_Z, 6.0, 120.0);
    EXPECT_TRUE(m_codes == std::vector<int>({2, 2})) << "only the cursor reports";
    EXPECT_EQ(pickedCount(0), before);

    // X removes the whole horizon, wherever the mouse is.
    key(Qt::Key_X);
    EXPECT_EQ(pickedCount(0), 0);
}

// A picking setting that is no number or lies outside its range is refused
// on its field and kept as typed: the key picks and deletes nothing and
// tells no horizon edit.
TEST_F(TogglePanel, HorizonKeysRefuseSettingsTheyCannotUse)
{
    QLineEdit maxShift("12");
    QLineEdit seedRadius("10");
    QLineEdit deleteRadius("5");
    m_project->m_leMaxShift = &maxShift;
    m_project->m_leSeedRadius = &seedRadius;
    m_project->m_leDeleteRadius = &deleteRadius;
    key(Qt::Key_S, 6.0, 120.0);
    // A first seed with usable settings gives the count that the refused keys must leave
    // unchanged.
    const int seeded = pickedCount(0);
    ASSERT_GE(seeded, 20);
    struct Case {
        QLineEdit* edit;
        const char* typed;
        int key;
        const char* field;
    };
    // The cases cover text that is no number, a value above the range, a fraction where a whole
    // number is wanted, and an empty field.
    for (const Case& c : {Case{&maxShift, "abc", Qt::Key_S, "Maximum track shift (ms)"},
                          Case{&maxShift, "500", Qt::Key_S, "Maximum track shift (ms)"},
                          Case{&seedRadius, "2.5", Qt::Key_S, "Seed pick search radius (bins)"},
                          Case{&deleteRadius, "2000", Qt::Key_F, "Pick deletion radius (F key)"},
                          Case{&deleteRadius, "", Qt::Key_F, "Pick deletion radius (F key)"}}) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        const QString before = c.edit->text();
        // A new scope for each case starts with no messages, so the size of 1 below counts this
        // refusal alone.
        ScriptedAskScope ask;
        c.edit->setText(c.typed);
        m_codes.clear();
        key(c.key, 6.0, 120.0);
        EXPECT_EQ(c.edit->text(), c.typed);
        ASSERT_EQ(ask.ask->said.size(), 1u);
        EXPECT_EQ(ask.ask->said[0].title, c.field);
        EXPECT_EQ(pickedCount(0), seeded);
        // The mouse move still reports code 2, so the check counts code 7 and does not ask for an
        // empty list.
        EXPECT_EQ(std::count(m_codes.begin(), m_codes.end(), 7), 0);
        // Puts the usable text back, so that the next case has a single bad setting.
        c.edit->setText(before);
    }
    key(Qt::Key_F, 6.0, 120.0);
    EXPECT_LT(pickedCount(0), seeded) << "the settings as typed delete again";
}

TEST_F(TogglePanel, SelectingACellMovesAClickFollowingPanel)
{
    SVCW_ProfileToggleWidget crossline(m_project, false, true);
    crossline.handle_message(4);
    // The mouse is on inline 2 at crossline 9. N selects that bin without its time, although the
    // mouse was at 50 ms.
    key(Qt::Key_N, 9.0, 50.0);
    EXPECT_EQ(m_project->m_selection.inlineNumber, 2);
    EXPECT_EQ(m_project->m_selection.crosslineNumber, 9);
    EXPECT_FALSE(m_project->m_selection.timeValid);
    EXPECT_EQ(crossline.m_line, 9) << "\"Click\" is checked";
    EXPECT_EQ(m_codes.back(), 1) << "the crossline panel published its line";
}

}  // namespace
}  // namespace Tarnwick::Test
