/*
 * Checks the VTI settings of a delay-time model, first through the row widget alone and then
 * through the dialog the analysis panel opens. Values typed into the fields are followed into the
 * stored model description, the model's history and the panel's status label. Layer 0 is the
 * weathering layer and layer k is refractor k, so a model with two refractors has three epsilon
 * and delta pairs.
 */
#include "qt/DelayTime/delaytimevtiwidget.h"

#include "data/Shared/datastore.h"
#include "data/Shared/velmorafilesystem.h"
#include "data/Shared/velmora.h"
#include "qt/DelayTime/delaytimeanalysiswidgets.h"
#include "qt/Shared/boxlayoutwidget.h"
#include "qt/Shared/colorlabel.h"
#include "tests/qt/DelayTime/delaytime_window_testing.h"
#include "tests/qt/Graphics/plot_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Builds the panel with standard output captured, so that what its constructor prints stays out of
// the test log.
std::unique_ptr<DelayTimeAnalysisWidgets> panelOn(const std::shared_ptr<Program_Merge>& merge,
                                                   const std::shared_ptr<Model_DT>& model)
{
    testing::internal::CaptureStdout();
    auto panel = std::make_unique<DelayTimeAnalysisWidgets>(merge, model);
    testing::internal::GetCapturedStdout();
    return panel;
}

std::shared_ptr<DataStore> storedVTI(Model_DT& model)
{
    // Reads the description through the file system on each call, so the checks see what was saved
    // and not just what the widget or the model object holds.
    return VelmoraFileSystem::instance()
        .dataStore_read(model.path_description())
        ->tree_get("VTI");
}

QStringList labelTexts(QWidget* root)
{
    QStringList out;
    for (QLabel* l : root->findChildren<QLabel*>()) out << l->text();
    return out;
}

// The epsilon and delta fields of the dialog, in layer order.
std::vector<QLineEdit*> fields(QWidget* dialog)
{
    // Epsilon and delta alternate by layer: index 2k is the epsilon of layer k and 2k + 1 its
    // delta, so index 3 is the delta of refractor 1.
    auto edits = dialog->findChildren<QLineEdit*>();
    return std::vector<QLineEdit*>(edits.begin(), edits.end());
}

}  // namespace

TEST(DelayTimeVTIWidget, RowsFieldsAndStore)
{
    auto merge = squareMerge("DTVTIRows");
    auto model = squareModel(*merge, "vti", 2);
    GridLayoutWidget grid;
    int row = 4;
    DelayTimeVTIWidget vti(model, &grid, &row);
    // The caller's row counter is moved past the rows added: from 4, three layer rows and two more
    // give 9.
    EXPECT_EQ(row, 4 + 3 + 2);
    const QStringList labels = labelTexts(&grid);
    for (const char* text : {"Epsilon", "Delta", "Weathering layer", "Refractor #1", "Refractor #2"})
        EXPECT_TRUE(labels.contains(text)) << text;
    ASSERT_EQ(vti.m_epsilon.size(), 3u);
    // Fields follow the check box.
    EXPECT_FALSE(vti.m_epsilon[1]->isEnabled());
    vti.m_useVTI->setChecked(true);
    // Called by hand so that the enabled state is brought in line with the box before it is
    // checked.
    vti.updateWidgets();
    EXPECT_TRUE(vti.m_delta[2]->isEnabled());

    const char* eps[] = {"0.01", "0.5", "0"};
    const char* del[] = {"0.02", "0", "0.1"};
    for (size_t k = 0; k < 3; ++k) {
        vti.m_epsilon[k]->setText(eps[k]);
        vti.m_delta[k]->setText(del[k]);
    }
    EXPECT_TRUE(vti.applyToModel());
    auto stored = storedVTI(*model);
    EXPECT_EQ(stored->value_get("VTI_In_Use", ""), "1");
    // Numbers are stored as text with six decimals, so the typed 0.01 comes back as 0.010000.
    EXPECT_EQ(stored->value_get("Epsilon_0", ""), "0.010000");
    EXPECT_EQ(stored->value_get("Epsilon_1", ""), "0.500000");
    EXPECT_EQ(stored->value_get("Delta_2", ""), "0.100000");

    // A new set of rows shows the stored values, limited.
    GridLayoutWidget again;
    // The row pointer may be null when the caller does not need to know where the rows end.
    DelayTimeVTIWidget shown(model, &again, nullptr);
    EXPECT_TRUE(shown.m_useVTI->isChecked());
    grab(again, "delaytimevtiwidget", 420, 200);
    // The field shows the short form, 0.5, although the store holds 0.500000.
    EXPECT_EQ(shown.m_epsilon[1]->text(), "0.5");
    EXPECT_EQ(shown.m_delta[0]->text(), "0.02");
}

TEST(DelayTimeVTIWidget, PanelDialogRecordsHistoryAndStatus)
{
    auto merge = squareMerge("DTVTIPanel");
    auto model = squareModel(*merge, "vti", 2);
    auto panel = panelOn(merge, model);
    // The history already has entries from setting up the model, so later checks count from here.
    const size_t before = model->history().size();

    {
        // Cancel: nothing stored, label unchanged.
        ModalAnswers answers;
        answers.cancel();
        panel->menu_Model_SetVTI();
        EXPECT_EQ(answers.m_seen.at(0).title, "Set VTI options");
        EXPECT_EQ(model->history().size(), before);
        EXPECT_FALSE(panel->m_vtiStatus->text().contains("VTI in use"));
    }
    {
        ModalAnswers answers;
        answers.ok([](QWidget* d) {
            checkBoxNamed(d, "Use VTI");
            auto f = fields(d);
            // A failed assertion here leaves only this lambda; the dialog and the rest of the test
            // still run.
            ASSERT_EQ(f.size(), 6u);
            f[0]->setText("0.01");  // weathering epsilon
            f[1]->setText("0.02");  // weathering delta
            f[2]->setText("0.5");
        });
        panel->menu_Model_SetVTI();
    }
    const auto& h = model->history();
    ASSERT_GE(h.size(), before + 6);
    // With VTI on, the last four entries are the status line followed by one line per layer,
    // weathering first, so the status sits at size - 4.
    EXPECT_EQ(h[h.size() - 4], "VTI in use");
    EXPECT_EQ(h[h.size() - 3], "Weathering layer: Epsilon = 0.010000  Delta = 0.020000");
    // The delta of refractor 1 was not typed in, so it is recorded as zero.
    EXPECT_EQ(h[h.size() - 2], "Refractor 1: Epsilon = 0.500000  Delta = 0.000000");
    EXPECT_TRUE(panel->m_vtiStatus->text().contains("VTI in use"));
    EXPECT_TRUE(panel->m_vtiStatus->text().contains("red"));
    EXPECT_TRUE(model->vtiInUse());

    {
        // Unticked: the values are still stored, the history gets one line.
        ModalAnswers answers;
        answers.ok([](QWidget* d) {
            for (QCheckBox* b : d->findChildren<QCheckBox*>()) b->setChecked(false);
            // Setting text from code works on a disabled field too, so the value can be entered
            // although the box was just cleared.
            fields(d)[3]->setText("0.3");
        });
        panel->menu_Model_SetVTI();
    }
    EXPECT_EQ(model->history().back(), "VTI not used");
    EXPECT_EQ(storedVTI(*model)->value_get("VTI_In_Use", ""), "0");
    EXPECT_EQ(storedVTI(*model)->value_get("Delta_1", ""), "0.300000");
    EXPECT_FALSE(panel->m_vtiStatus->text().contains("VTI in use"));
}
