#pragma once

// A velocity picker panel on a comparison project whose CMP gathers are the
// hyperbola fixture (3 x 4 bins), written into a temporary folder, and whose
// grid is theirs, without stacked volumes.

#include "data/Seismic/segycmpmanager.h"
#include "data/Shared/grid3d.h"
#include "data/Shared/velmora.h"
#include "data/Velocity/velocity_ic.h"
#include "qt/Graphics/graphics.h"
#include "qt/Segy/svcw_shareddata.h"
#include "qt/Velocity/svcw_velocitypickerwidget.h"
#include "tests/qt/Velocity/cmp_hyperbola_testing.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Tarnwick::Test {

// A project whose CMP gathers are the hyperbola fixture (3 x 4 bins) and
// whose grid is theirs, without stacked volumes.
class VelocityPickerPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const std::string root = m_dir.path().toStdString();
        ASSERT_TRUE(writeHyperbolaCmp(root + "/cmp.sgy", root + "/cmp.segy_csv"));
        m_project = std::make_shared<SVCW_SharedData>();
        m_project->m_folder = VelmoraAppData::root_path_of(root);
        m_project->m_pickVersionFolder = m_project->m_folder.child("VelocityPickVersions");
        testing::internal::CaptureStdout();
        m_project->m_cmpGathers->scan(nullptr, VelmoraAppData::root_path_of(root + "/cmp.sgy"),
                                      VelmoraAppData::root_path_of(root + "/cmp.segy_csv"));
        testing::internal::GetCapturedStdout();
        m_project->m_grid = m_project->m_cmpGathers->grid;
    }

    std::unique_ptr<SVCW_VelocityPickerWidget> makePanel()
    {
        testing::internal::CaptureStdout();
        auto panel = std::make_unique<SVCW_VelocityPickerWidget>(m_project);
        testing::internal::GetCapturedStdout();
        panel->resize(1400, 900);
        return panel;
    }

    // A left click on the basemap at the centre of bin (i, c).
    void clickBin(SVCW_VelocityPickerWidget& panel, int32_t i, int32_t c)
    {
        const Grid3D& g = *m_project->m_grid;
        panel.m_mapLeftClick->WorldX = g.cdpX(i + 0.25, c + 0.25);
        panel.m_mapLeftClick->WorldY = g.cdpY(i + 0.25, c + 0.25);
        panel.m_mapLeftClick->LeftButton = true;
        panel.handleMapLeftClick(panel.m_mapLeftClick.get());
    }

    VIC_PickCollection& picks() { return *m_project->currentPickCollection(); }

    QTemporaryDir m_dir;
    std::shared_ptr<SVCW_SharedData> m_project;
};


}  // namespace Tarnwick::Test
