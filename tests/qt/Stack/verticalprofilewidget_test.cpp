/*
 * Tests VerticalProfileWidget on profile files and an uphole survey that are stored on disk before
 * the widget reads them. `storeProfiles` writes the profiles, `Vertical` opens the widget on that
 * project, and the tests work its selectors, map clicks and keys through the handlers and read
 * back what the plots hold. The two stored locations lie 1999.9 and 2000 from the origin, one on
 * each side of the search distance, and the snapping test turns on that difference.
 */
#include "qt/Stack/verticalprofilewidget.h"

#include "data/Refraction/verticalprofile_collection.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/velmora.h"
#include "data/Uphole/upholesurvey.h"
#include "qt/Graphics/pr_locations.h"
#include "qt/Graphics/pr_shapes.h"
#include "qt/Shared/colorpicker.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/projectselectors.h"
#include "data/Shared/errorreporter.h"
#include "qt/Uphole/pr_uphole.h"
#include "tests/qt/Stack/profile_testing.h"
#include "tests/tools/setup_saves.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// One stored profile file of model "dt" holding a location at each point,
// velocities 1000 and 2000 at elevations 100 and 50 under a surface of 100.
void storeProfiles(ProfileMerge& m, const std::string& file, const std::vector<std::pair<double, double>>& at)
{
    const std::string folder = m.m_folder + "/DelayTime/dt/VerticalProfiles";
    VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(folder)));
    VerticalProfile_Collection c(file, VelmoraAppData::root_path_of(folder + "/" + file), 2, 100.0);
    for (const auto& p : at) {
        auto loc = c.location_add(p.first, p.second, 100.0);
        loc->array_get("Velocity")->set(0, 1000.0f);
        loc->array_get("Velocity")->set(1, 2000.0f);
        loc->array_get("Elevation")->set(0, 100.0f);
        loc->array_get("Elevation")->set(1, 50.0f);
    }
    ASSERT_TRUE(c.save());
}

// The project `m` is declared before the widget `w`, so it is filled first and destroyed last; the
// widget works on it for as long as it lives.
struct Vertical {
    Vertical() : m({{0, 0, 100}, {3000, 0, 100}}, {{0, 3000, 100}, {3000, 3000, 100}})
    {
        m.delayTime("dt", {{"Velocity_0", {1}}}, {{"Velocity_0", {1}}});
        storeProfiles(m, "near", {{1999.9, 0}});
        storeProfiles(m, "far", {{2000, 0}});
        testing::internal::CaptureStdout();
        w = std::make_unique<VerticalProfileWidget>(m.m_merge);
        testing::internal::GetCapturedStdout();
    }
    // Selector s on, showing the profile file named.
    void show(int s, const char* file)
    {
        VerticalProfileWidget_Select* sel = w->m_selectors[static_cast<size_t>(s)];
        // Clicked only when it is off, since a second click would hide the selector again.
        if (!sel->m_show->isChecked()) sel->m_show->click();
        sel->m_profile->selectText(file);
        // Called directly, so the named file is loaded before `show` returns.
        sel->handleProfile();
    }
    // Fetched again after each map click, because a redraw can replace the plot's items and leave
    // older pointers dangling.
    std::vector<PR_VerticalProfile_Location*> curves() { return bases<PR_VerticalProfile_Location>(w->m_profilePlot); }
    ProfileMerge m;
    std::unique_ptr<VerticalProfileWidget> w;
};

}  // namespace

TEST(VerticalProfile, SelectorsListModelsAndTheirProfileFiles)
{
    Vertical v;
    ASSERT_EQ(v.w->m_selectors.size(), 3u);
    VerticalProfileWidget_Select* s = v.w->m_selectors[0];
    EXPECT_EQ(s->m_kind->currentIndex(), 0);
    EXPECT_EQ(s->m_color->m_color, QColor(255, 0, 0));
    EXPECT_EQ(v.w->m_selectors[2]->m_color->m_color, QColor(0, 255, 0));
    EXPECT_EQ(s->m_thickness->text(), "2");
    EXPECT_FALSE(s->m_model->isEnabled()) << "off until shown";
    ASSERT_EQ(s->m_model->count(), 1);
    // The model has both files, "near" and "far", and they are listed and loaded even while the
    // selector is still off.
    EXPECT_EQ(s->m_profile->count(), 2);
    EXPECT_TRUE(s->m_collection);
    s->m_show->click();
    EXPECT_TRUE(s->m_model->isEnabled());
    // No VNS model: no profiles, no collection.
    s->m_kind->setCurrentIndex(1);
    EXPECT_EQ(s->m_model->count(), 0);
    EXPECT_EQ(s->m_profile->count(), 0);
    // The collection of the delay-time model must not linger once the kind has no model to offer.
    EXPECT_FALSE(s->m_collection);
}

TEST(VerticalProfile, StoredProfilesCloserThan2000AreDrawnAndThePointSnapsToThem)
{
    Vertical v;
    v.show(0, "far");
    v.w->handleMapClick(0, 0);
    EXPECT_TRUE(v.curves().empty()) << "exactly 2000 away";
    EXPECT_EQ(v.w->m_x, 0.0);

    v.show(1, "near");
    // An unreadable thickness does not stop the drawing: the curve gets width 1 and the field is
    // rewritten to "1". The 50 typed further down is held to 20.
    v.w->m_selectors[1]->m_thickness->setText("abc");
    v.w->handleMapClick(0, 0);
    auto curves = v.curves();
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_EQ(v.w->m_x, 1999.9);
    // The marker goes to the profile found and not to the place clicked.
    EXPECT_EQ(v.w->m_marker->m_x, std::vector<double>{1999.9});
    EXPECT_FALSE(curves[0]->m_elevationMode);
    EXPECT_EQ(curves[0]->m_lineColor, QColor(0, 0, 255));
    EXPECT_EQ(curves[0]->m_lineWidth, 1);
    EXPECT_EQ(v.w->m_selectors[1]->m_thickness->text(), "1");
    EXPECT_EQ(v.w->m_profilePlot->m_scaleMethod, 2);
    // The marker is on the map.
    EXPECT_EQ(bases<PR_Points>(v.w->m_mapPlot).size(), 1u);

    // The second selector searches from the moved point, so now "far" (0.1
    // from it) is drawn too; the P key is a click at the cursor.
    v.w->m_selectors[1]->m_thickness->setText("50");
    v.w->m_keyUIH->Key = Qt::Key_P;
    // From x = 10 the "far" location is 2000 - 10 = 1990 away and so within reach, where from 0 it
    // was exactly at the limit and left out.
    v.w->m_keyUIH->WorldX = 10;
    v.w->m_keyUIH->WorldY = 0;
    v.w->handleKeyClickUIH(v.w->m_keyUIH.get());
    curves = v.curves();
    ASSERT_EQ(curves.size(), 2u);
    EXPECT_EQ(v.w->m_selectors[1]->m_thickness->text(), "20");
    EXPECT_EQ(v.w->m_x, 2000.0) << "the first drawn selector is 'far' now";
    grab(*v.w, "verticalprofile");

    // The U key without a survey changes nothing.
    v.w->m_keyUIH->Key = Qt::Key_U;
    // A position that would show at once if the key were acted on.
    v.w->m_keyUIH->WorldX = -5000;
    v.w->handleKeyClickUIH(v.w->m_keyUIH.get());
    EXPECT_EQ(v.w->m_x, 2000.0);
}

TEST(VerticalProfile, TheNearestUpholeIsListedWithItsIntervalVelocities)
{
    Vertical v;
    {
        // Saved and released inside this block, so the widget has to read the survey back from
        // disk.
        auto survey = VelmoraAppData::uphole_read(VelmoraAppData::data_root(v.m.m_root), "U1");
        // Added first although it is farther away, so the right choice must come from the distance
        // and not from the order in the survey.
        auto far = survey->location_add(5000, 5000, 0, "far", "UpholeType_DepthTime");
        auto near = survey->location_add(10, 10, 0, "near", "UpholeType_DepthTime");
        // The interval velocity is the depth step over the time step: 10 / 0.005 s = 2000, then 10
        // / 0.003 s = 3333.33. The repeated depth of 20 gives a step of zero, listed as -9999.
        near->m_depth = {10, 20, 20};
        near->m_time_corrected = {5, 8, 9};
        near->m_time_measured = {5, 8, 9};
        near->m_input_vint = {-9999, -9999, -9999};
        EXPECT_TRUE(survey->save());
    }
    // Path and survey are set before the box is ticked, as ticking it is what reads the survey.
    v.w->m_upholeSelector->m_paths->setStrings({QString::fromStdString(v.m.m_root)});
    v.w->m_upholeSelector->m_surveys->setStrings({"U1"});
    testing::internal::CaptureStdout();
    v.w->m_chkUpholes->click();
    v.w->handleMapClick(0, 0);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(v.w->m_survey);
    QTableWidget* t = v.w->m_upholeTable;
    ASSERT_EQ(t->columnCount(), 3);
    EXPECT_EQ(t->horizontalHeaderItem(2)->text(), "V_Int");
    const std::vector<std::vector<QString>> rows = {{"10", "5", "2000"}, {"20", "8", "3333.33"}, {"20", "9", "-9999"}};
    ASSERT_EQ(t->rowCount(), 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(t->item(r, c)->text(), rows[r][c]) << r << "," << c;
    EXPECT_EQ(bases<PR_UpholeLocation_VINT>(v.w->m_profilePlot).size(), 1u);
    EXPECT_EQ(bases<PR_UpholeSurveyLocations>(v.w->m_mapPlot).size(), 1u);

    // A time list cut short is said once, however often the table is
    // reloaded; its cells show 0.
    v.w->m_survey->selected()->m_time_corrected.resize(1);
    // The reporter is shared by the whole process, so the count is compared with its earlier value
    // and not with 1.
    const int64_t before = ErrorReporter::instance().errorCount();
    for (int i = 0; i < 150; ++i) v.w->reloadUpholeDataTable();
    EXPECT_EQ(ErrorReporter::instance().errorCount(), before + 1);
    EXPECT_EQ(t->item(2, 1)->text(), "0");
    EXPECT_EQ(t->item(1, 2)->text(), "0");

    // Unchecking drops the survey; a missing survey is said on the output.
    testing::internal::CaptureStdout();
    v.w->m_chkUpholes->click();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(v.w->m_survey);
    EXPECT_EQ(t->rowCount(), 0);
    EXPECT_TRUE(bases<PR_UpholeSurveyLocations>(v.w->m_mapPlot).empty());
    // Names a survey that was not stored. The widget must stay without one and not go back to the
    // survey it had before.
    v.w->m_upholeSelector->m_surveys->setStrings({"Gone"});
    testing::internal::CaptureStdout();
    v.w->m_chkUpholes->click();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("VerticalProfileWidget::upholeChanged() not exist   Gone  " + v.m.m_root), std::string::npos)
        << out;
    EXPECT_FALSE(v.w->m_survey);
}
