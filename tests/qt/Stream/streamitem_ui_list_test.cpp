#include "qt/Stream/streamitem_ui_list.h"

#include "data/Gather/stream.h"
#include "data/Shared/datastore.h"
#include "qt/Stream/streamitem_ui.h"

#include "tests/tools/testsupport.h"

#include <gtest/gtest.h>

using namespace Tarnwick;

// The registry's order (the Add menu's) and its lookups.
TEST(StreamItemUIList, OrderAndLookups)
{
    StreamItem_UI_List list(std::make_shared<StreamSharedData>());
    std::vector<std::string> names;
    for (const auto& p : list.m_prototypes) names.push_back(p->className());
    EXPECT_EQ(names, (std::vector<std::string>{
                         "StreamItem_UI_TraceSQL", "StreamItem_UI_AGC", "StreamItem_UI_STA_LTA",
                         "StreamItem_UI_Center_Window", "StreamItem_UI_Gaussian_Taper", "StreamItem_UI_RMS",
                         "StreamItem_UI_AmplitudeRange", "StreamItem_UI_EdgeDetector", "StreamItem_UI_NLAMP",
                         "StreamItem_UI_AmpSquared", "StreamItem_UI_SimpleEnvelope", "StreamItem_UI_FlipPolarity",
                         "StreamItem_UI_Filter_RotatePhase", "StreamItem_UI_Filter_BandPass",
                         "StreamItem_UI_KillNoisyTraces", "StreamItem_UI_FFT_2D",
                         "StreamItem_UI_Filter_FrequencyDespike", "StreamItem_UI_TraceMixer",
                         "StreamItem_UI_WhiteNoise", "StreamItem_UI_BruteStack",
                         "Stream_PatternRecognition_V1_UI", "Stream_UI_Synthetic_TrainingData",
                         "Stream_UI_Synthetic", "Stream_UI_Synthetic_NMO"}));
    EXPECT_EQ(list.displayNames("Database"), std::vector<std::string>{"Modify Trace table using SQL commands"});
    EXPECT_EQ(list.displayNames("Signal processing"),
              (std::vector<std::string>{"Phase rotation", "Bandpass filter", "Trace noise computation",
                                        "2D FFT filter", "Automatic frequency despike", "Windowed trace stacking",
                                        "White noise, sine wave", "Compute brute stack"}));

    auto options = std::make_shared<DataStore>();
    auto bandPass = list.createByClassName("StreamItem_UI_Filter_BandPass", options);
    ASSERT_TRUE(bandPass);
    EXPECT_EQ(bandPass->m_item->className(), "Stream_Filter_BandpPass");
    EXPECT_EQ(bandPass->m_item->m_options, options);
    EXPECT_FALSE(list.createByClassName("Stream_Filter_BandpPass", options));

    const Tarnwick::Test::Reports reports;
    EXPECT_EQ(list.createByDisplayName("bandpass filter", options)->className(), "StreamItem_UI_RMS");
    EXPECT_EQ(reports.messages(), std::vector<std::string>{"Bad desc"});
    EXPECT_EQ(list.createByDisplayName("STA/LTA", options)->className(), "StreamItem_UI_STA_LTA");
}
