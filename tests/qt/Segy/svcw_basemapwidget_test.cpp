#include "qt/Segy/svcw_basemapwidget.h"

#include "data/Seismic/simplevolume.h"
#include "qt/Segy/svcw_shareddata.h"
#include "qt/Shared/combostringlist.h"
#include "tests/qt/Graphics/map_testing.h"
#include "tests/qt/Segy/comparison_testing.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace Tarnwick::Test {
namespace {

// Every redraw replaces the map; the project's cursor overlay is there once
// and the map handlers are attached once.
TEST(ComparisonBasemap, EveryReloadDrawsOneMapInTheRangeOfItsAttribute)
{
    QTemporaryDir dir;
    auto project = std::make_shared<SVCW_SharedData>();
    ASSERT_TRUE(addComparisonVolume(*project, dir.path().toStdString(), "A", {}));
    addRangeAttributes(*project->m_volumes[0]->m_grid);
    SVCW_BasemapWidget map(project);
    map.resize(700, 600);
    Q_EMIT project->message(4);
    expectOneMapPerRedraw(
        map.m_plot, [&](const char* attribute) { map.m_combo_attribute->selectText(attribute); },
        [&] { map.reload_map(); }, 6);
    EXPECT_EQ(overlays<PR_Grid3D>(map.m_plot).size(), 1u);
}

}  // namespace
}  // namespace Tarnwick::Test
