#include "qt/SWI/swi_selectinversionwidget.h"

#include "data/ProgramLogic/program_merge.h"
#include "data/SWI/swi_inversion.h"
#include "data/SWI/swi_model.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/combostringlist.h"
#include "tests/qt/SWI/swi_fixture.h"
#include "tests/qt/SWI/swi_window_testing.h"
#include "tests/tools/setup_saves.h"

#include <QDir>
#include <QLabel>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// A stored collection of one result under the model's inversions folder.
void storeCollection(const std::string& modelFolder, const std::string& name)
{
    SWI_Inversion_Results_Collection c(1);
    auto r = std::make_shared<SWI_Inversion_Results_Shot>();
    r->allocate(1);
    r->id = 7;
    c.add_shot(r);
    QDir().mkpath(QString::fromStdString(modelFolder + "/inversions"));
    quietly([&] { VELMORA_SETUP(c.save(VelmoraAppData::root_path_of(modelFolder).child("inversions", name))); });
}

}  // namespace

// Models "A" (collections "c1", "c2") and "B": building emits one changed()
// with "A" and "c1" selected and row 2 free; choosing "B" drops the
// collection; Reload lists a collection written since.
TEST(SwiSelectInversionWidget, ModelAndCollection)
{
    auto merge = SwiFixture::merge();
    // "A" sorts before every other model name of the test merge.
    const std::string a = SwiFixture::write_model("A");
    SwiFixture::write_model("B");
    storeCollection(a, "c1");
    storeCollection(a, "c2");

    int changes = 0;
    std::unique_ptr<SWI_SelectInversionWidget> s;
    quietly([&] {
        s = std::make_unique<SWI_SelectInversionWidget>(merge);
        QObject::connect(s.get(), &SWI_SelectInversionWidget::changed, [&] { ++changes; });
    });
    // The constructor's own changed() came before the connection: count it
    // by the selection it left.
    ASSERT_TRUE(s->m_model);
    EXPECT_EQ(s->m_model->m_name, "A");
    EXPECT_EQ(s->m_model_list->currentText().toStdString(), "A");
    ASSERT_TRUE(s->m_collection);
    EXPECT_EQ(s->m_inversion_list->currentText().toStdString(), "c1");
    EXPECT_EQ(s->m_collection->profile_count(), 1);
    EXPECT_EQ(s->m_next_row, 3);

    quietly([&] { s->m_model_list->setCurrentIndex(s->m_model_list->findText("B")); });
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(s->m_model->m_name, "B");
    EXPECT_FALSE(s->m_collection);
    EXPECT_EQ(s->m_inversion_list->count(), 0);

    storeCollection(SwiFixture::write_model("B"), "run1");
    quietly([&] { s->reload_model(); });
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(s->m_model->m_name, "B");
    ASSERT_TRUE(s->m_collection);
    EXPECT_EQ(s->m_inversion_list->currentText().toStdString(), "run1");
}

// A model folder without its description is listed, and choosing it says
// what is damaged, in the widget, instead of handing the model to an import.
TEST(SwiSelectInversionWidget, ADamagedModelIsListedAndSaysSoWhenChosen)
{
    auto merge = SwiFixture::merge();
    SwiFixture::write_model("A");
    const std::string damaged = merge->path_swi("Damaged").text();
    VELMORA_SETUP(VelmoraFileSystem::instance().dir_create(VelmoraAppData::root_path_of(damaged)));

    std::unique_ptr<SWI_SelectInversionWidget> s;
    quietly([&] { s = std::make_unique<SWI_SelectInversionWidget>(merge); });
    s->show();
    auto* said = s->findChild<QLabel*>("SWI_SelectInversionWidget_damage");
    ASSERT_TRUE(said);
    EXPECT_FALSE(said->isVisible());
    ASSERT_NE(s->m_model_list->findText("Damaged"), -1);

    quietly([&] { s->m_model_list->setCurrentIndex(s->m_model_list->findText("Damaged")); });
    EXPECT_FALSE(s->m_model);
    EXPECT_FALSE(s->m_collection);
    EXPECT_EQ(s->m_inversion_list->count(), 0);
    EXPECT_TRUE(said->isVisible());
    const std::string text = said->text().toStdString();
    EXPECT_EQ(text.rfind("The surface-wave model \"Damaged\" is damaged: ", 0), 0u) << text;
    EXPECT_NE(text.find(damaged + ": Description.file is missing"), std::string::npos) << text;

    // A whole model chosen again takes the place of the damage.
    quietly([&] { s->m_model_list->setCurrentIndex(s->m_model_list->findText("A")); });
    ASSERT_TRUE(s->m_model);
    EXPECT_FALSE(said->isVisible());
    VelmoraFileSystem::instance().dir_remove_within(VelmoraAppData::root_path_of(damaged.substr(0, damaged.rfind('/'))),
                                                    VelmoraAppData::root_path_of(damaged));
}
