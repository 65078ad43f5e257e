/*
 * Tests the depth builder window against a small merge on disk: which layers its map draws, what
 * its status label says, and how a folder is scanned for LAS well files. The fixture makes the
 * merge's root the only data root and stores a delay-time model there before the widget is
 * created. Tests pick a model with choose(), read it with load(), then inspect the map through
 * base() and count().
 */
#include "qt/Uphole/depthbuilderwidget.h"

#include "data/DelayTime/model_dt.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/grids.h"
#include "data/Shared/table.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Database/modelgeometry_columnwidget.h"
#include "qt/Graphics/pr_grids.h"
#include "qt/Graphics/pr_table.h"
#include "qt/Graphics/widgets.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/fileselectorwidget.h"
#include "qt/Shared/simpletable.h"
#include "tests/data/ProgramLogic/small_merge_testing.h"
#include "tests/tools/setup_saves.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// The small merge's root as the only data root, with one delay-time model
// "dt"; the known list put back afterwards.
class DepthBuilder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before it is replaced, since the list belongs to a process-wide instance that
        // other tests use too.
        m_saved = VelmoraAppData::instance().pathList_get();
        EXPECT_TRUE(VelmoraAppData::instance().pathList_set({m_merge.m_root}));
        // Only one stdout capture may be open at a time, so each one is closed before the next
        // begins.
        testing::internal::CaptureStdout();
        const std::string folder = m_merge.m_folder + "/DelayTime/dt";
        VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(folder)));
        // The temporary is dropped at once; the test later loads the model by its name through the
        // selector.
        Model_DT(VelmoraAppData::root_path_of(folder), "dt", m_merge->shot_table(), m_merge->station_table(), m_merge->model_grid());
        m_widget = std::make_unique<DepthBuilderWidget>();
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override
    {
        // The widget goes first, while the data root it was built with is still in the list.
        m_widget.reset();
        EXPECT_TRUE(VelmoraAppData::instance().pathList_set(m_saved));
    }
    void choose(int kind, const char* model)
    {
        ModelGeometry_ColumnWidget* s = m_widget->m_modelSelector;
        // Each choice narrows the next: root, project, model type, then model. The projects are
        // reloaded after the root is set so that "M" can be found.
        s->m_listPath->selectText(QString::fromStdString(m_merge.m_root));
        s->reloadProjects();
        s->selectProject("M");
        s->m_cmbModelType->setCurrentIndex(kind);
        s->selectModel(model);
    }
    void load()
    {
        testing::internal::CaptureStdout();
        m_widget->load_model();
        testing::internal::GetCapturedStdout();
    }
    const std::vector<std::shared_ptr<PRWrapper>>& base() const
    {
        return m_widget->m_map->m_plot->m_image->m_baseList;
    }
    template <typename T>
    int count() const
    {
        int n = 0;
        // dynamic_cast gives null for another renderable type, and for an empty pointer, so
        // neither is counted.
        for (const auto& r : base()) n += dynamic_cast<T*>(r->m_renderable.get()) != nullptr;
        return n;
    }

    SmallMerge m_merge;
    std::vector<std::string> m_saved;
    std::unique_ptr<DepthBuilderWidget> m_widget;
};

}  // namespace

// The layers follow the check boxes and the loaded model; the surface is
// drawn only over the coverage and above 0.0001; a model missing from the
// merge loads nothing; the open merge is reused; a new choice forgets the
// model at once.
TEST_F(DepthBuilder, ModelLayersAndStatus)
{
    DepthBuilderWidget& w = *m_widget;
    // indexOf returns -1 when the text is absent, so these checks ask for a fragment and a colour
    // name somewhere in the label.
    EXPECT_NE(w.m_lblModelStatus->text().indexOf("Model not loaded"), -1);
    EXPECT_NE(w.m_lblModelStatus->text().indexOf("red"), -1);
    w.reload_map();
    EXPECT_TRUE(base().empty());
    EXPECT_EQ(w.m_map->m_plot->m_image->m_overlayList.size(), 1u) << "the text box only";

    w.m_chkSurface->setChecked(true);
    w.reload_map();
    EXPECT_TRUE(base().empty()) << "no model, no surface";

    choose(0, "dt");
    // The surface box is still checked from above, so loading alone draws the grid, without a call
    // to reload_map.
    load();
    ASSERT_TRUE(w.m_dtModel);
    EXPECT_EQ(w.m_model, w.m_dtModel);
    EXPECT_NE(w.m_lblModelStatus->text().indexOf("Delay time model loaded"), -1);
    EXPECT_NE(w.m_lblModelStatus->text().indexOf("blue"), -1);
    ASSERT_EQ(count<PR_SimpleGrid>(), 1);
    for (const auto& r : base())
        if (auto* grid = dynamic_cast<PR_SimpleGrid*>(r->m_renderable.get())) {
            EXPECT_TRUE(grid->m_thresholdOn);
            EXPECT_FLOAT_EQ(grid->m_threshold, 0.0001f);
            EXPECT_EQ(grid->m_mask, w.m_model->grid()->array_bool("RayPath_Coverage", false));
            // Pointers are compared: the layer has to show the model's own elevation array, not a
            // copy with equal values.
            EXPECT_EQ(grid->m_values, w.m_model->grid_get("Elevation"));
        }
    // Kept to check further down that a second load leaves the same merge object in place.
    const auto merge = w.m_merge;
    w.m_chkStations->setChecked(true);
    w.m_chkShots->setChecked(true);
    w.reload_map();
    EXPECT_EQ(count<PR_Table>(), 2);
    // The picture is optional; no check depends on it.
    if (const char* dir = std::getenv("VELMORA_SCREENSHOT_DIR")) {
        w.resize(1300, 800);
        w.show();
        QApplication::processEvents();
        w.grab().save(QString(dir) + "/depth_builder.png");
    }

    // An empty model name leaves nothing to load, so the earlier model and its surface must both
    // go.
    choose(1, "");
    load();
    EXPECT_FALSE(w.m_model);
    EXPECT_NE(w.m_lblModelStatus->text().indexOf("Model not loaded"), -1);
    EXPECT_EQ(w.m_merge, merge) << "same merge, same root: reused";
    EXPECT_EQ(count<PR_SimpleGrid>(), 0);

    choose(0, "dt");
    load();
    ASSERT_TRUE(w.m_model);
    // Called without a load after it: the choice by itself must clear the model, the label and the
    // surface.
    w.select_model();
    EXPECT_FALSE(w.m_model);
    EXPECT_NE(w.m_lblModelStatus->text().indexOf("Model not loaded"), -1);
    EXPECT_EQ(count<PR_SimpleGrid>(), 0);
}

// Three valid LAS files are counted in blue; a folder without any is "Well
// directory not valid" with the empty "wells" table.
TEST_F(DepthBuilder, WellScan)
{
    QTemporaryDir dir;
    VelmoraFileSystem& fs = VelmoraFileSystem::instance();
    const std::string top = dir.path().toStdString();
    VELMORA_SETUP(fs.dir_create(VelmoraAppData::root_path_of(top + "/deep/er")));
    // One file at each of three folder levels, so a count of 3 needs a scan that goes down into
    // subfolders. The files share the id U1 and are still counted and listed separately.
    for (const char* name : {"/a.las", "/deep/b.las", "/deep/er/c.las"})
        VELMORA_SETUP(
            fs.text_save(VelmoraAppData::root_path_of(top + name),
                         {"~V", "VERS.  2.0 : version", "~W", "UWI.  U1 : id", "~C", "DEPT.M  : depth", "~A", "100"}));
    DepthBuilderWidget& w = *m_widget;
    // The valid folder comes first, so the 0 rows of the missing one also show that the earlier
    // three were removed.
    const struct {
        std::string folder;
        const char* text;
        const char* colour;
        int rows;
    } cases[] = {{top, "3 valid LAS files", "blue", 3}, {top + "/missing", "Well directory not valid", "red", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        w.m_wellPath->m_lePath->setText(QString::fromStdString(c.folder));
        testing::internal::CaptureStdout();
        w.scan_well_path();
        testing::internal::GetCapturedStdout();
        EXPECT_NE(w.m_lblScan->text().indexOf(c.text), -1) << w.m_lblScan->text().toStdString();
        EXPECT_NE(w.m_lblScan->text().indexOf(c.colour), -1);
        ASSERT_TRUE(w.m_wellTable->m_table);
        EXPECT_EQ(w.m_wellTable->rowCount(), c.rows);
    }
    // The last scan was of the missing folder, so this names the empty table.
    EXPECT_EQ(w.m_wellTable->m_table->m_name, "wells");
}
