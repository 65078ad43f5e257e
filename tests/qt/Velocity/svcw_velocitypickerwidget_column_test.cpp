#include "qt/Velocity/svcw_velocitypickerwidget_column.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Velocity/actionintegralpicker.h"
#include "data/Velocity/moveout_picker.h"
#include "data/Velocity/velocity_ic.h"
#include "qt/Graphics/graphics.h"
#include "qt/Segy/svcw_shareddata.h"
#include "qt/Shared/colorlabel.h"
#include "qt/Velocity/svcw_veletapickwidget.h"
#include "qt/Velocity/svcw_velocitypickerwidget.h"
#include "qt/Velocity/svcw_velocityshareddata.h"
#include "tests/qt/Velocity/velocity_picker_testing.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

using Picks = std::vector<std::pair<double, double>>;

Picks picksOf(VIC_PickLocation& location, const std::string& kind)
{
    Picks out;
    for (const auto& p : location.list_get(kind)->m_picks) out.emplace_back(p->time, p->value);
    return out;
}

Picks workingOf(VIC_PickLocation& location, const std::string& kind)
{
    Picks out;
    for (const auto& p : location.list_get(kind)->m_working) out.emplace_back(p->time, p->value);
    return out;
}

// The picker panel at bin (2, 2) with the mouse driven through the columns'
// own handlers, the messages of the project recorded.
class PickerColumns : public VelocityPickerPanel {
protected:
    void SetUp() override
    {
        VelocityPickerPanel::SetUp();
        m_panel = makePanel();
        m_panel->m_chkLocationsOnGrid->setChecked(false);
        testing::internal::CaptureStdout();
        m_panel->select_location(2, 2, false);
        testing::internal::GetCapturedStdout();
        QObject::connect(m_project.get(), &SVCW_SharedData::message, [this](int code) { m_codes.push_back(code); });
    }

    SVCW_VelocityPickerWidget_Column& column(int kind) { return *m_panel->m_columns[static_cast<size_t>(kind)]; }

    void move(int kind, double x, double time)
    {
        auto& c = column(kind);
        c.m_uihMouseMove->WorldX = x;
        c.m_uihMouseMove->WorldY = time;
        testing::internal::CaptureStdout();
        c.handleMouseMove(c.m_uihMouseMove.get());
        testing::internal::GetCapturedStdout();
    }

    // Clicks and keys at a position the mouse moved to; the messages of the
    // move are not recorded.
    void click(int kind, double x, double time)
    {
        move(kind, x, time);
        m_codes.clear();
        auto& c = column(kind);
        c.m_uihLeftClick->LeftButton = true;
        testing::internal::CaptureStdout();
        c.handleLeftClick(c.m_uihLeftClick.get());
        m_out = testing::internal::GetCapturedStdout();
    }

    void key(int kind, int code, double x, double time)
    {
        move(kind, x, time);
        m_codes.clear();
        auto& c = column(kind);
        c.m_uihKey->Key = code;
        testing::internal::CaptureStdout();
        c.handleKeyClick(c.m_uihKey.get());
        m_out = testing::internal::GetCapturedStdout();
    }

    VIC_PickLocation& location() { return *picks().location_current(); }

    QByteArray savedBytes() const
    {
        QFile f(QString::fromStdString(m_project->m_pickVersionFolder.child("Default").text()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    Picks savedPicks(const std::string& kind) const
    {
        VIC_PickCollection saved;
        saved.load(m_project->m_pickVersionFolder.child("Default"));
        auto l = saved.location_get(2, 2, 1);
        return picksOf(*l, kind);
    }

    std::unique_ptr<SVCW_VelocityPickerWidget> m_panel;
    std::vector<int> m_codes;
    std::string m_out;
};

}  // namespace

TEST_F(PickerColumns, ClicksAddPicksThatKeepTheSeparation)
{
    using K = SVCW_VelocityPickerWidget_Column;
    const struct {
        int kind;
        double x, time;
        Picks velocity, eta;
    } steps[] = {
        {K::KindVelocity, 2500.0, 1500.0, {{1500, 2500}}, {}},
        {K::KindVelocity, 2600.0, 1530.0, {{1530, 2600}}, {}},  // within 60 ms: replaces
        {K::KindVelocity, 2700.0, 1700.0, {{1530, 2600}, {1700, 2700}}, {}},
        {K::KindVelocity, 2200.0, 1000.0, {{1000, 2200}, {1530, 2600}, {1700, 2700}}, {}},
        {K::KindEta, 0.125, 800.0, {{1000, 2200}, {1530, 2600}, {1700, 2700}}, {{800, 0.125}}},
    };
    for (const auto& s : steps) {
        m_codes.clear();
        click(s.kind, s.x, s.time);
        EXPECT_EQ(picksOf(location(), "Velocity"), s.velocity) << s.time;
        EXPECT_EQ(picksOf(location(), "Eta"), s.eta) << s.time;
        EXPECT_EQ(savedPicks("Velocity"), s.velocity) << "written at once, " << s.time;
        EXPECT_EQ(m_codes, std::vector<int>{11}) << s.time;
    }

    // With uniform trace spacing a gather click picks nothing and says why;
    // by offset it adds a "MaxOffset" pick.
    m_codes.clear();
    click(K::KindGather, 1200.0, 900.0);
    EXPECT_NE(m_out.find("handle_gather_click "), std::string::npos);
    EXPECT_TRUE(picksOf(location(), "MaxOffset").empty());
    EXPECT_TRUE(m_codes.empty());
    EXPECT_NE(column(K::KindGather).m_moveoutLabel->text().indexOf(K::kUniformSpacingRefusal), -1);
    column(K::KindGather).m_chkUniformSpacing->setChecked(false);
    m_codes.clear();
    click(K::KindGather, 1200.0, 900.0);
    EXPECT_EQ(picksOf(location(), "MaxOffset"), (Picks{{900, 1200}}));
    EXPECT_EQ(savedPicks("MaxOffset"), (Picks{{900, 1200}}));
    EXPECT_EQ(m_codes, std::vector<int>{11});
    ASSERT_TRUE(m_panel->m_functions[FunctionPickedMaxOffset]);
    EXPECT_EQ(m_panel->m_functions[FunctionPickedMaxOffset]->m_data[0], 1200.0f);
}

TEST_F(PickerColumns, MouseMovesChangeOnlyTheTrialPicks)
{
    using K = SVCW_VelocityPickerWidget_Column;
    click(K::KindVelocity, 2500.0, 1500.0);
    click(K::KindEta, 0.1, 1500.0);
    const QByteArray before = savedBytes();
    ASSERT_FALSE(before.isEmpty());

    m_codes.clear();
    move(K::KindVelocity, 3000.0, 1000.0);
    EXPECT_EQ(m_codes, std::vector<int>{13});
    EXPECT_EQ(workingOf(location(), "Velocity"), (Picks{{1000, 3000}, {1500, 2500}}));
    EXPECT_EQ(workingOf(location(), "Eta"), (Picks{{1500, 0.1}})) << "the other kind's trial is reset";
    m_codes.clear();
    move(K::KindEta, 0.2, 1480.0);
    EXPECT_EQ(m_codes, std::vector<int>{14});
    EXPECT_EQ(workingOf(location(), "Eta"), (Picks{{1480, 0.2}})) << "replaces the pick within the separation";
    EXPECT_EQ(workingOf(location(), "Velocity"), (Picks{{1500, 2500}}));

    EXPECT_EQ(picksOf(location(), "Velocity"), (Picks{{1500, 2500}}));
    EXPECT_EQ(picksOf(location(), "Eta"), (Picks{{1500, 0.1}}));
    EXPECT_EQ(savedBytes(), before);
}

TEST_F(PickerColumns, KeysOfTheColumns)
{
    using K = SVCW_VelocityPickerWidget_Column;
    // Z in any column tells the panel the time first.
    m_codes.clear();
    key(K::KindEta, Qt::Key_Z, 0.0, 1234.0);
    EXPECT_EQ(m_codes, std::vector<int>{17});
    EXPECT_EQ(m_panel->m_velEta->m_leTime->text(), "1234");

    const struct {
        int kind;
        int key;
        double x, time;
        const char* list;
        Picks after;
    } steps[] = {
        {K::KindVelocity, Qt::Key_A, 2000.0, 500.0, "Velocity", {{500, 2000}}},
        {K::KindVelocity, Qt::Key_A, 2400.0, 900.0, "Velocity", {{500, 2000}, {900, 2400}}},
        {K::KindVelocity, Qt::Key_D, 0.0, 5000.0, "Velocity", {{500, 2000}}},  // nearest, whatever the distance
        {K::KindVelocity, Qt::Key_C, 0.0, 0.0, "Velocity", {}},
        {K::KindVelocity, Qt::Key_D, 0.0, 0.0, "Velocity", {}},  // nothing to remove: still saved
        {K::KindEta, Qt::Key_A, 0.05, 700.0, "Eta", {{700, 0.05}}},
        {K::KindEta, Qt::Key_D, 0.0, 0.0, "Eta", {}},
        // The gather column's x is the plot's: an offset once the traces
        // are spaced by offset.
        {K::KindGather, Qt::Key_A, 1200.0, 600.0, "MaxOffset", {{600, 1200}}},
        {K::KindGather, Qt::Key_C, 0.0, 0.0, "MaxOffset", {}},
    };
    for (const auto& s : steps) {
        if (s.kind == K::KindGather) column(K::KindGather).m_chkUniformSpacing->setChecked(false);
        m_codes.clear();
        key(s.kind, s.key, s.x, s.time);
        EXPECT_EQ(picksOf(location(), s.list), s.after) << s.list << " " << s.key;
        EXPECT_EQ(savedPicks(s.list), s.after) << s.list << " " << s.key;
        EXPECT_EQ(m_codes, std::vector<int>{11}) << s.list << " " << s.key;
    }

    m_codes.clear();
    key(K::KindVelocity, Qt::Key_B, 2000.0, 500.0);
    EXPECT_TRUE(m_codes.empty()) << "other keys do nothing";

    // On uniform trace spacing x is a trace position: "A" takes no maximum
    // offset pick, and the gather column says why.
    column(K::KindGather).m_chkUniformSpacing->setChecked(true);
    key(K::KindGather, Qt::Key_A, 7.5, 600.0);
    EXPECT_TRUE(picksOf(location(), "MaxOffset").empty());
    EXPECT_TRUE(savedPicks("MaxOffset").empty());
    EXPECT_TRUE(m_codes.empty());
    EXPECT_NE(column(K::KindGather).m_moveoutLabel->text().indexOf(K::kUniformSpacingRefusal), -1);

    // With 4 traces or fewer the velocity and eta keys do nothing.
    auto small = Gather::create(nullptr, nullptr, 0.0f, 4.0f, 400);
    for (int i = 0; i < 4; ++i) small->getTrace(i, true);
    m_panel->m_state->m_gather = small;
    for (int kind : {K::KindVelocity, K::KindEta}) {
        m_codes.clear();
        key(kind, Qt::Key_A, 2000.0, 500.0);
        EXPECT_TRUE(m_codes.empty()) << kind;
    }
    EXPECT_TRUE(picksOf(location(), "Velocity").empty());
    EXPECT_TRUE(picksOf(location(), "Eta").empty());
}

TEST_F(PickerColumns, KeyQPicksTheHyperbola)
{
    using K = SVCW_VelocityPickerWidget_Column;
    key(K::KindVelocity, Qt::Key_Q, 2500.0, 500.0);
    const Picks velocity = picksOf(location(), "Velocity");
    const Picks eta = picksOf(location(), "Eta");
    ASSERT_EQ(velocity.size(), 1u);
    ASSERT_EQ(eta.size(), 1u);
    EXPECT_EQ(velocity[0].first, 500.0);
    EXPECT_NEAR(velocity[0].second, 2000.0, 100.0);
    EXPECT_EQ(eta[0].first, 500.0);
    EXPECT_GE(eta[0].second, -0.3);
    EXPECT_LE(eta[0].second, 0.35);
    const auto& picker = *column(K::KindVelocity).m_picker;
    EXPECT_EQ(picker.m_windowLength, 200.0f);
    EXPECT_FLOAT_EQ(picker.m_stretchLimit, 1.3f);
    EXPECT_EQ(savedPicks("Velocity"), velocity);

    // As the user sees it: the pick on the semblance maximum, the gather flat.
    testing::internal::CaptureStdout();
    m_panel->show();
    QCoreApplication::processEvents();
    const QImage image = m_panel->grab().toImage();
    testing::internal::GetCapturedStdout();
    const QString out = qEnvironmentVariable("VELMORA_GRAB_DIR");
    if (!out.isEmpty()) image.save(out + "/velocitypicker_keyq.png");
    EXPECT_EQ(image.width(), 1400);
}

TEST_F(PickerColumns, WheelTellsTheDirection)
{
    using K = SVCW_VelocityPickerWidget_Column;
    auto& c = column(K::KindVelocity);
    const struct {
        int delta;
        int direction;
        std::vector<int> codes;
    } cases[] = {{120, 1, {16}}, {-240, -1, {16}}, {0, -1, {}}};
    for (const auto& w : cases) {
        m_codes.clear();
        c.m_uihWheel->Delta = w.delta;
        c.handleWheel(c.m_uihWheel.get());
        EXPECT_EQ(m_project->m_wheelDirection, w.direction) << w.delta;
        EXPECT_EQ(m_codes, w.codes) << w.delta;
    }
}

TEST_F(PickerColumns, KeyPRunsTheActionIntegralPickerOnATinyGather)
{
    using K = SVCW_VelocityPickerWidget_Column;
    // The picker tries 180 velocities x 60 etas, each with worker threads:
    // a gather of 5 traces and 40 samples keeps it short.
    HyperbolaSpec spec;
    spec.tracesPerBin = 5;
    spec.samples = 40;
    spec.t0 = 80.0;
    auto g = Gather::create(nullptr, nullptr, 0.0f, spec.interval, spec.samples);
    const int32_t off = g->headerIndexAdd(Hdr::Trace, Hdr::Offset, 6);
    std::vector<float> samples(static_cast<size_t>(spec.samples));
    for (int i = 0; i < spec.tracesPerBin; ++i) {
        const double o = hyperbolaOffset(spec, i);
        auto t = g->getTrace(i, true);
        t->setHeader(off, o);
        for (int m = 0; m < spec.samples; ++m) samples[static_cast<size_t>(m)] = hyperbolaSample(spec, o, m);
        t->setSamples(spec.samples, samples.data(), true);
    }
    SVCW_VelocitySharedData& s = *m_panel->m_state;
    s.m_gather = g;
    s.m_sample_count = spec.samples;
    s.m_sample_interval = spec.interval;
    s.m_start_time = 0.0f;
    const auto started = std::chrono::steady_clock::now();
    key(K::KindVelocity, Qt::Key_P, 2000.0, 80.0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("key P on 5 traces x 40 samples: %.1f s\n", seconds);
    ASSERT_TRUE(s.m_action_integral_picker);
    EXPECT_EQ(s.m_action_integral_picker->m_location, picks().location_current());
    EXPECT_EQ(m_codes, std::vector<int>{11});
    // Its picks replace the location's velocity and eta lists, every 15
    // samples from sample 10 on, and are saved.
    EXPECT_EQ(picksOf(location(), "Velocity").size(), 2u);
    EXPECT_EQ(savedPicks("Velocity"), picksOf(location(), "Velocity"));
}
