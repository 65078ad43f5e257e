#include "qt/Stream/streamitem_ui_torch.h"

#include "data/Gather/gather.h"
#include "data/Gather/stream.h"
#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "qt/Shared/combostringlist.h"
#include "tests/qt/Stream/typed_field_testing.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <vector>
#include <string>

using namespace Tarnwick;
using namespace Tarnwick::Test;

// A new editor over an empty record: building the panel stores every key it
// shows with its default; the first apply adds the fixed keys.
TEST(TorchEditors, EmptyRecordDefaults)
{
    auto shared = std::make_shared<StreamSharedData>();
    auto filter = std::make_shared<StreamItem_UI_TorchGatherFilter>(shared, std::make_shared<DataStore>());
    auto picker = std::make_shared<StreamItem_UI_TorchSegmentationPicker>(shared, std::make_shared<DataStore>());
    EXPECT_EQ(filter->m_item->className(), "Stream_TorchGatherFilter");
    EXPECT_EQ(filter->m_item->category(), "Neural network processes");
    EXPECT_EQ(picker->m_item->description(), "Oxlark - segmentation picker");
    filter->editorWidget();
    picker->editorWidget();
    const std::map<std::string, std::string> common = {
        {"m_combo_velmora_data", "Error"}, {"m_combo_model_name", "?"},
        {"m_chk_sort", "1"},               {"m_sort1HeaderWidget_table", "Station"},
        {"m_sort1HeaderWidget_column", "LineNumber"}, {"m_sort2HeaderWidget_table", "Station"},
        {"m_sort2HeaderWidget_column", "PointNumber"}, {"m_leMinTime", "-400"},
        {"m_leMaxTime", "500"}};
    for (const auto& editor : {std::shared_ptr<StreamItem_UI>(filter), std::shared_ptr<StreamItem_UI>(picker)})
        for (const auto& [key, value] : common)
            EXPECT_EQ(editor->m_options->value_get(key, "?"), value) << editor->className() << " " << key;
    EXPECT_EQ(filter->m_options->value_get("m_rad_data", "?"), "1");
    const std::map<std::string, std::string> pickerKeys = {
        {"m_combo_model_type", "0"}, {"Pick", "?"}, {"m_chk_brute", "0"},
        {"m_cmbTraceCount", "2"},    {"m_lePercent", "50.000000"},    {"PickerShotPolygonRequirement", "0"},
        {"PickerStationPolygonRequirement", "0"}};
    for (const auto& [key, value] : pickerKeys) EXPECT_EQ(picker->m_options->value_get(key, "?"), value) << key;

    picker->m_options->value_set_int("m_combo_filter_size", 4);
    picker->applyToItem();
    EXPECT_EQ(picker->m_options->value_get("m_combo_gpu_name", "?"), "-1");
    EXPECT_EQ(picker->m_options->value_get("m_gpu_or_cpu_box", "?"), "1");
    EXPECT_EQ(picker->m_options->value_get("m_combo_filter_size", "?"), "0");
    EXPECT_EQ(picker->m_options->value_get("m_combo_model_approach", "?"), "Segmentation");
    EXPECT_EQ(picker->m_options->value_get("m_cmbTraceCount", "?"), "2");
    // The network and pick lists store what they show once applied (a fresh
    // record has no choice of them to keep): no network, the first pick
    // listed where the default "Pick_AmplitudeOnset" is not.
    EXPECT_EQ(picker->m_options->value_get("Pick", "?"), "Pick_User");
    EXPECT_EQ(picker->m_options->value_get("m_combo_model_name", "?"), "");
}

// Stored trace counts are limited to 1..10; 10 selects nothing and applies
// as 0. A model type outside 0..2 applies as -1.
TEST(TorchEditors, StoredIndicesOutsideTheLists)
{
    for (const auto& [stored, shown, applied] :
         std::vector<std::tuple<std::string, int, std::string>>{{"0", 0, "1"}, {"15", -1, "0"}, {"9", 8, "9"}}) {
        auto options = std::make_shared<DataStore>();
        options->value_set("m_cmbTraceCount", stored);
        options->value_set("m_combo_model_type", "5");
        StreamItem_UI_TorchSegmentationPicker picker(std::make_shared<StreamSharedData>(), options);
        picker.editorWidget();
        EXPECT_EQ(picker.m_cmbTraceCount->currentIndex(), shown) << stored;
        picker.applyToItem();
        EXPECT_EQ(options->value_get("m_cmbTraceCount", "?"), applied) << stored;
        EXPECT_EQ(options->value_get("m_combo_model_type", "?"), "-1");
    }
    EXPECT_EQ(StreamItem_UI_TorchSegmentationPicker(std::make_shared<StreamSharedData>(), nullptr)
                  .editorWidget()
                  ->findChildren<QComboBox*>()
                  .isEmpty(),
              false);
}

// Trained networks are the ".pt" files of the approach's folder, in byte
// order; other suffixes and a missing folder give nothing.
TEST(TorchEditors, NetworkFilesOfAFolder)
{
    QTemporaryDir root;
    const QString folder = root.filePath("Torch/Unet_Segmentation_3x3");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char* name : {"a.pt", "B.pt", "c.PT", "notes.txt"}) {
        QFile f(folder + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(torchNetworkFiles(VelmoraAppData::data_root(root.path().toStdString()), "Segmentation"), (std::vector<std::string>{"B.pt", "a.pt"}));
    EXPECT_TRUE(torchNetworkFiles(VelmoraAppData::data_root(root.path().toStdString()), "Atrous123").empty());
}

// Without a network maker the editor's item passes the gather on unchanged,
// with a message; no network module is opened to build the editor.
TEST(TorchEditors, ItemWithoutNetworkModule)
{
    StreamItem_UI_TorchGatherFilter filter(std::make_shared<StreamSharedData>(), std::make_shared<DataStore>());
    auto gather = std::make_shared<Gather>();
    if (StreamItemSequence::makeItem("Stream_TorchGatherFilter", nullptr, nullptr)) GTEST_SKIP() << "networks linked";
    EXPECT_EQ(filter.m_item->process(gather), gather);
    ASSERT_FALSE(filter.m_item->m_messages.empty());
}

// The time range the torch items read is refused on its field outside
// their range.
TEST(TorchEditors, TimeRangeStoredOrRefused)
{
    const MakeEditor filter = makeEditor<StreamItem_UI_TorchGatherFilter>();
    for (const TypedField& c : {
             TypedField{filter, {}, "Time range start (ms)", "abc", nullptr, "Time range (ms)"},
             TypedField{filter, {}, "Time range start (ms)", "100", nullptr, "Time range (ms)"},
             TypedField{filter, {}, "Time range start (ms)", "-300", "m_leMinTime", "Time range (ms)"},
         })
        expectTypedField(c);
}
