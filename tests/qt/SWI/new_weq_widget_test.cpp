/*
 * Checks how the panel for a new wave equation model turns its options into a model, and when it
 * refuses. Each test opens a survey window, builds the panel on that window's model and passes a
 * WEQ_ModelHolder, whose `model` is filled only by a successful accept. Fields are checked first,
 * then the options are stored and saved, and only then is the model built. A refusal at the first
 * stage therefore leaves no trace, while a later one leaves the options behind.
 */
#include "qt/SWI/new_weq_widget.h"

#include "data/Elastic/elastic2d.h"
#include "data/SWI/swi_analysis.h"
#include "data/SWI/swi_model.h"
#include "data/SWI/swi_weq_data.h"
#include "data/Shared/array_velmora.h"
#include "data/Shared/datastore.h"
#include "tests/qt/SWI/swi_window_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace Tarnwick;
using namespace Tarnwick::Test;

// Method 0 without stored inversions refuses with a message and builds
// nothing; the options are stored and "weq.data" written all the same.
TEST(NewWeqWidget, MaswWithoutSolutionsRefuses)
{
    std::string folder;
    auto w = open("NW1", "Meters", &folder);
    auto target = std::make_shared<WEQ_ModelHolder>();
    new_weq_widget panel(w->m_model, target);
    EXPECT_EQ(panel.combo_method->itemText(0), "MASW inversion result");
    EXPECT_EQ(panel.combo_method->itemText(1), "Dispersion picks at active location");
    EXPECT_TRUE(panel.combo_inversion->isEnabled());
    // Switching to picks and back also shows that the inversion list is disabled only while it has
    // no use.
    panel.combo_method->setCurrentIndex(1);
    EXPECT_FALSE(panel.combo_inversion->isEnabled());
    panel.combo_method->setCurrentIndex(0);
    ModalAnswers answers;
    // The refusal opens a modal message, so its answer must be queued before accept or the call
    // would block.
    answers.cancel();
    EXPECT_FALSE(panel.accept());
    ASSERT_EQ(answers.m_seen.size(), 1u);
    EXPECT_EQ(answers.m_seen[0].title, "Cannot create model");
    EXPECT_EQ(answers.m_seen[0].text, "No valid MASW models");
    EXPECT_FALSE(target->model);
    // Stored although no model was built, since the missing solutions are only noticed after the
    // options are written.
    EXPECT_EQ(w->m_model->m_weq->options->value_get("le_model_width", ""), "1000");
    EXPECT_TRUE(w->m_model->m_weq->options->value_get_bool("weq_model_create", false));
    QFile file(QString::fromStdString(folder + "/weq.data"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray head = file.read(8);
    const unsigned char expected[8] = {0x6D, 0xA4, 0x62, 0x00, 0xE8, 0x03, 0x00, 0x00};
    // The size is asserted first so that the comparison does not read past the end of a short
    // file.
    ASSERT_EQ(head.size(), 8);
    EXPECT_EQ(std::memcmp(head.constData(), expected, 8), 0);
}

// Method 1: picks 400 (first) and 250 (last) give the gradient 250 .. 440 at
// nz_model and below; in a feet model the width is divided by 3.2808; fewer
// than 3 picks are refused.
TEST(NewWeqWidget, PicksModel)
{
    for (const std::string units : {"Meters", "Feet"}) {
        SCOPED_TRACE(units);
        auto w = open(units == "Feet" ? "NW2" : "NW3", units);
        quietly([&] { w->select_location(SwiFixture::x_of(5), SwiFixture::y_of(5), false); });
        SWI_Model& model = *w->m_model;
        ASSERT_TRUE(model.m_active_picklist);
        // Clearing the picks of the fixture leaves exactly the ones added here, so the count of 2
        // and then 3 is known.
        model.m_active_picklist->picks.clear();
        model.m_active_picklist->add_pick(0, 5, 400);
        model.m_active_picklist->add_pick(0, 15, 250);
        auto target = std::make_shared<WEQ_ModelHolder>();
        new_weq_widget panel(w->m_model, target);
        panel.combo_method->setCurrentIndex(1);
        panel.le_sample_interval->setText("0.004");
        // In feet, the spacing 6.5616 / 3.2808 gives the same 2 as the metre case, and the width
        // 3300 / 3.2808 gives about 1005.85.
        panel.le_model_width->setText(units == "Feet" ? "3300" : "300");
        panel.le_node_spacing->setText(units == "Feet" ? "6.5616" : "2");
        {
            ModalAnswers answers;
            answers.cancel();
            EXPECT_FALSE(panel.accept());
            ASSERT_EQ(answers.m_seen.size(), 1u);
            EXPECT_EQ(answers.m_seen[0].text, "Not enough valid picks at current location");
        }
        // This third pick is added last but lies between the other two. The model still runs from
        // 250, so the order of adding does not decide which pick counts as last.
        model.m_active_picklist->add_pick(0, 10, 300);
        bool built = false;
        quietly([&] { built = panel.accept(); });
        ASSERT_TRUE(built);
        ASSERT_TRUE(target->model);
        // Velocities are converted like lengths: in feet 250 becomes about 76.2 and 440 about
        // 134.1. The density below stays 2000 in both units.
        const double k = units == "Feet" ? 3.2808 : 1.0;
        EXPECT_NEAR(target->model->W, (units == "Feet" ? 3300.0 : 300.0) / k, 1e-6);
        const auto vs = target->model->array("e2d_vs");
        const int32_t nzm = target->model->nz_model;
        EXPECT_NEAR(vs->get(3, 0), 250.0 / k, 1e-9);
        // The lower end is 1.1 times the first pick: 400 * 1.1 = 440. It is held constant from
        // here to the last row.
        EXPECT_NEAR(vs->get(3, nzm), 440.0 / k, 1e-9);
        EXPECT_NEAR(vs->get(3, target->model->nz - 1), 440.0 / k, 1e-9);
        EXPECT_EQ(target->model->array("e2d_rho")->get(2, 2), 2000.0);
    }
}

// A field that does not read as a number is refused under its label before
// anything is stored, saved or built; what was typed stays.
TEST(NewWeqWidget, FieldsThatAreNoNumbersAreRefused)
{
    std::string folder;
    auto w = open("NW4", "Meters", &folder);
    const std::string weq = folder + "/weq.data";
    // Removed beforehand so that the check at the end can tell whether accept wrote it.
    QFile::remove(QString::fromStdString(weq));
    auto target = std::make_shared<WEQ_ModelHolder>();
    new_weq_widget panel(w->m_model, target);
    const std::pair<QLineEdit*, const char*> cases[] = {
        {panel.le_node_spacing, "Node spacing"},     {panel.le_model_width, "Model width"},
        {panel.le_model_height, "Model height"},     {panel.le_receiver_station_spacing, "Receiver station spacing"},
        {panel.le_total_buffer, "Taper zone"},       {panel.le_poisson, "Poissons ratio"},
        {panel.le_dominant_frequency, "Dominant frequency"}, {panel.le_total_record_time, "Total record time"},
        {panel.le_sample_interval, "Sample interval"}};
    for (const auto& [edit, label] : cases) {
        SCOPED_TRACE(label);
        // The valid text is put back after each field, so only one field is wrong at a time and
        // the single message must carry its label.
        const QString before = edit->text();
        for (const char* text : {"abc", ""}) {
            edit->setText(text);
            ScriptedAskScope scope;
            EXPECT_FALSE(panel.accept());
            EXPECT_EQ(edit->text(), text);
            ASSERT_EQ(scope.ask->said.size(), 1u);
            EXPECT_EQ(scope.ask->said[0].title, label);
        }
        edit->setText(before);
    }
    EXPECT_FALSE(target->model);
    // Still false here, unlike after the refusal for missing solutions, because the fields are
    // checked before the options are stored.
    EXPECT_FALSE(w->m_model->m_weq->options->value_get_bool("weq_model_create", false));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(weq)));
}
