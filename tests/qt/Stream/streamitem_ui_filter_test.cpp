#include "qt/Stream/streamitem_ui_filter.h"

#include "data/Gather/stream.h"
#include "data/Shared/datastore.h"
#include "qt/Shared/sliderparameter.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Tarnwick;

namespace {

std::shared_ptr<DataStore> record(const std::map<std::string, std::string>& values)
{
    auto d = std::make_shared<DataStore>();
    for (const auto& [k, v] : values) d->value_set(k, v);
    return d;
}

// label text -> line-edit text of a grid panel, row by row.
std::vector<std::pair<QString, QString>> rows(QWidget* panel)
{
    std::vector<std::pair<QString, QString>> v;
    auto* grid = panel->findChild<QGridLayout*>();
    if (!grid) return v;
    for (int r = 0; r < grid->rowCount(); ++r) {
        QLayoutItem* left = grid->itemAtPosition(r, 0);
        QLayoutItem* right = grid->itemAtPosition(r, 1);
        auto* label = left ? qobject_cast<QLabel*>(left->widget()) : nullptr;
        auto* edit = right ? qobject_cast<QLineEdit*>(right->widget()) : nullptr;
        if (label && edit) v.emplace_back(label->text(), edit->text());
    }
    return v;
}

}  // namespace

// Band-pass: shows 3, 6, 30, 40; building leaves exactly those texts under
// "Corner1".."Corner4" and emits nothing; typed text is stored as typed.
TEST(FilterEditors, BandPassCorners)
{
    auto options = std::make_shared<DataStore>();
    StreamItem_UI_Filter_BandPass editor(std::make_shared<StreamSharedData>(), options);
    EXPECT_EQ(editor.m_item->className(), "Stream_Filter_BandpPass");
    QSignalSpy modified(&editor, &StreamItem_UI::parametersModified);
    QWidget* panel = editor.editorWidget();
    EXPECT_EQ(rows(panel), (std::vector<std::pair<QString, QString>>{
                               {"Corner #1", "3"}, {"Corner #2", "6"}, {"Corner #3", "30"}, {"Corner #4", "40"}}));
    EXPECT_EQ(modified.count(), 0);
    EXPECT_EQ(options->value_keys(), (std::vector<std::string>{"Corner1", "Corner2", "Corner3", "Corner4"}));
    const std::vector<std::string> defaults = {"3", "6", "30", "40"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(options->value_get("Corner" + std::to_string(i + 1), "?"), defaults[i]);

    editor.m_leCorner[2]->setText("high");
    editor.m_leCorner[2]->returnPressed();
    EXPECT_EQ(modified.count(), 1);
    EXPECT_EQ(options->value_get("Corner3", "?"), "high");
}

// White noise: the panel of six rows with its defaults and headings.
TEST(FilterEditors, WhiteNoisePanel)
{
    auto options = std::make_shared<DataStore>();
    StreamItem_UI_WhiteNoise editor(std::make_shared<StreamSharedData>(), options);
    QWidget* panel = editor.editorWidget();
    EXPECT_EQ(rows(panel), (std::vector<std::pair<QString, QString>>{
                               {"White noise relative amplitude", "2.0"},
                               {"Sine wave - percent traces", "20.0"},
                               {"Sine wave - minimum amplitude", "0.2"},
                               {"Sine wave - maximum amplitude", "0.8"},
                               {"Sine wave - minimum frequency", "20.0"},
                               {"Sine wave - maximum frequency", "60"}}));
    auto* grid = panel->findChild<QGridLayout*>();
    EXPECT_EQ(qobject_cast<QLabel*>(grid->itemAtPosition(0, 1)->widget())->text(),
              "<font color=blue>Random noise</font>");
    EXPECT_EQ(qobject_cast<QLabel*>(grid->itemAtPosition(3, 1)->widget())->text(),
              "<font color=blue>Sinusoidal noise</font>");
    editor.m_leSine_MaxFreq->setText("abc");
    editor.m_leSine_MaxFreq->returnPressed();
    EXPECT_EQ(options->value_get("m_leSine_MaxFreq", "?"), "abc");
    EXPECT_EQ(options->value_get("m_leNoiseLevel", "?"), "2.0");
}

// Slider panels show the stored value at its nearest limit, the default for
// text that is not a number; building does not emit.
TEST(FilterEditors, SlidersShowClampedValues)
{
    auto shared = std::make_shared<StreamSharedData>();
    struct Case {
        std::string stored;
        double shown;
    };
    for (const Case& c : {Case{"500", 360}, Case{"bad", 0}, Case{"-45", -45}}) {
        StreamItem_UI_Filter_RotatePhase editor(shared, record({{"m_slider", c.stored}}));
        QSignalSpy modified(&editor, &StreamItem_UI::parametersModified);
        editor.editorWidget();
        EXPECT_DOUBLE_EQ(editor.m_slider->value(), c.shown) << c.stored;
        EXPECT_EQ(modified.count(), 0);
    }

    auto options = record({{"m_slider_window", "5"}});
    StreamItem_UI_KillNoisyTraces kill(shared, options);
    QSignalSpy modified(&kill, &StreamItem_UI::parametersModified);
    kill.editorWidget();
    EXPECT_EQ(modified.count(), 0);
    EXPECT_DOUBLE_EQ(kill.m_sliderWindow->value(), 20);
    EXPECT_DOUBLE_EQ(kill.m_sliderRatio->value(), 0.5);
    EXPECT_EQ(kill.m_chkKill->text(), "Kill traces with noise ratio larger than max allowed:");
    kill.m_chkKill->click();
    EXPECT_EQ(modified.count(), 1);
    EXPECT_EQ(options->value_get("m_chk_kill", "?"), "1");
    EXPECT_EQ(options->value_get("m_slider_window", "?"), "20.000000");
    EXPECT_EQ(options->value_get("m_slider_ratio", "?"), "0.500000");
}

// Envelope: a click stores both boxes and emits once; despike texts as typed.
TEST(FilterEditors, EnvelopeAndDespike)
{
    auto shared = std::make_shared<StreamSharedData>();
    auto options = std::make_shared<DataStore>();
    StreamItem_UI_SimpleEnvelope envelope(shared, options);
    envelope.editorWidget();
    EXPECT_FALSE(envelope.m_chkRefine->isChecked());
    EXPECT_FALSE(envelope.m_chkUseHilbert->isChecked());
    QSignalSpy modified(&envelope, &StreamItem_UI::parametersModified);
    envelope.m_chkUseHilbert->click();
    EXPECT_EQ(modified.count(), 1);
    EXPECT_EQ(options->value_get("m_chkUseHilbert", "?"), "1");
    EXPECT_EQ(options->value_get("m_chkRefine", "?"), "0");

    auto despikeOptions = record({{"MaxIter", "x9"}});
    StreamItem_UI_Filter_FrequencyDespike despike(shared, despikeOptions);
    EXPECT_EQ(rows(despike.editorWidget()),
              (std::vector<std::pair<QString, QString>>{{"Spike amplitude", "0.3"}, {"Maximum iterations", "x9"}}));
    despike.m_leSpikeLevel->setText(" 0.5 ");
    despike.handleEditor();
    EXPECT_EQ(despikeOptions->value_get("m_leSpikeLevel", "?"), " 0.5 ");
}

// create gives an editor of the same class over the record passed in.
TEST(FilterEditors, CreateKeepsClassAndRecord)
{
    auto shared = std::make_shared<StreamSharedData>();
    StreamItem_UI_Filter_RotatePhase prototype(shared, nullptr);
    EXPECT_EQ(prototype.className(), "StreamItem_UI_Filter_RotatePhase");
    auto options = std::make_shared<DataStore>();
    auto made = prototype.create(options);
    EXPECT_EQ(made->className(), "StreamItem_UI_Filter_RotatePhase");
    EXPECT_EQ(made->m_options, options);
    EXPECT_EQ(made->m_item->m_options, options);
    EXPECT_EQ(made->m_sharedData, shared);
}
