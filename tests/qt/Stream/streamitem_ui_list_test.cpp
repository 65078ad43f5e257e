/*
 * Checks the registry of stream editors against a fixed table that spells out the expected Add
 * menu row by row. A single list is built over empty shared data, and the table and the list's
 * prototypes are walked by the same index, so adding, moving or removing an editor in the registry
 * needs the same change in the table. For each row the test asks both lookups for a new editor
 * over a fresh option record and checks that editor and item share it. After that it compares the
 * group and name lists, builds the panels, and ends with a display name that finds no match.
 */
#include "qt/Stream/streamitem_ui_list.h"

#include "data/Gather/stream.h"
#include "data/Shared/datastore.h"
#include "qt/Stream/streamitem_ui.h"

#include "tests/tools/testsupport.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <iterator>

using namespace Tarnwick;

namespace {

// Expected values for one registry entry, compared with the prototype at the same position.
// Display names have to be unique over the whole table and not just within a group, because the
// lookup by display name takes no group.
struct Row {
    // Compared with the category() of the processing item, not of the editor. Rows of one group
    // need not be adjacent: the Export row stands between two Moveout rows.
    const char* group;
    // Compared with the item's description() and also used as the key for createByDisplayName(),
    // so a change of wording in an item changes the lookup key too.
    const char* displayName;
    // Key for createByClassName(). It follows no single pattern, as "StreamItem_UI_AGC" and
    // "Stream_UI_Synthetic" show, so it is written out.
    const char* editorClass;
    // Cannot be worked out from the editor's name: StreamItem_UI_PickerKillOutlier, for one, makes
    // Stream_KillOutlier.
    const char* itemClass;
};

// The Add menu, in its order.
const Row kRows[] = {
        {"Database", "Modify Trace table using SQL commands", "StreamItem_UI_TraceSQL", "Stream_TraceSQL"},
        {"Amplitude", "AGC - Automatic gain control", "StreamItem_UI_AGC", "Stream_AGC"},
        {"Amplitude", "STA/LTA", "StreamItem_UI_STA_LTA", "Stream_STA_LTA"},
        {"Amplitude", "Center window taper", "StreamItem_UI_Center_Window", "Stream_Center_Window"},
        {"Amplitude", "Gaussian taper", "StreamItem_UI_Gaussian_Taper", "Stream_Gaussian_Taper"},
        {"Amplitude", "RMS trace amplitude balance", "StreamItem_UI_RMS", "Stream_RMS"},
        {"Amplitude", "Amplitude range expansion/compression", "StreamItem_UI_AmplitudeRange", "Stream_AmplitudeRange"},
        {"Amplitude", "Edge detector", "StreamItem_UI_EdgeDetector", "Stream_EdgeDetector"},
        {"Amplitude", "Nonlinear amplitude adjustment", "StreamItem_UI_NLAMP", "Stream_NLAMP"},
        {"Amplitude", "Amplitude squared", "StreamItem_UI_AmpSquared", "Stream_AmpSquared"},
        {"Amplitude", "Simple amplitude envelope", "StreamItem_UI_SimpleEnvelope", "Stream_SimpleEnvelope"},
        {"Amplitude", "Flip polarity", "StreamItem_UI_FlipPolarity", "Stream_FlipPolarity"},
        {"Picking", "Oxlark - segmentation picker", "StreamItem_UI_TorchSegmentationPicker", "Stream_TorchSegmentationPicker"},
        {"Picking", "Repair outlying picks", "StreamItem_UI_OutlierFix", "Stream_OutlierFix"},
        {"Picking", "Snap to event", "StreamItem_UI_SnapToEvent", "Stream_SnapToEvent"},
        {"Picking", "Threshold auto picker", "StreamItem_UI_PickerTAP", "Stream_PickerTAP"},
        {"Picking", "Pick event nearest time", "StreamItem_UI_PickerTimeZero", "Stream_PickerTimeZero"},
        {"Picking", "Amplitude onset", "StreamItem_UI_AmpOnset", "Stream_AmpOnset"},
        {"Picking", "STA/LTA Thresholder", "StreamItem_UI_PickerQC", "Stream_PickerQC"},
        {"Picking", "Set pick value", "StreamItem_UI_PickerSetValue", "Stream_PickerSetValue"},
        {"Picking", "Energy onset", "StreamItem_UI_EnergyOnset", "Stream_EnergyOnset"},
        {"Picking", "Kill outlier picks", "StreamItem_UI_PickerKillOutlier", "Stream_KillOutlier"},
        {"Picking", "Make predicted picks through V0 + kZ velocity", "StreamItem_UI_V0_Plus_KZ", "Stream_V0_Plus_KZ"},
        {"Picking", "Pick averaging", "StreamItem_UI_PickAverage", "Stream_PickAverage"},
        {"Moveout", "Select time window", "StreamItem_UI_TimeWindow", "Stream_TimeWindow"},
        {"Export", "Export to SEG-Y file", "StreamItem_UI_SegyExport", "Stream_SegyExport"},
        {"Moveout", "LMO - linear moveout", "StreamItem_UI_LMO", "Stream_LMO"},
        {"Moveout", "Use picks on neighboring gathers", "StreamItem_UI_MoveoutNeighborPicks", "Stream_MoveoutNeighborPicks"},
        {"Moveout", "Moveout trend", "StreamItem_UI_MoveoutTrend", "Stream_MoveoutTrend"},
        {"Moveout", "Moveout trend - azimuthal version", "StreamItem_UI_MoveoutTrendAzimuth", "Stream_MoveoutTrend_Azimuth"},
        {"Moveout", "Apply delay time solution", "StreamItem_UI_MoveoutDelayTime", "Stream_MoveoutDelayTime"},
        {"Moveout", "Apply times computed using branch", "StreamItem_UI_MoveoutDelayTime_Branch", "Stream_MoveoutDelayTime_Branch"},
        {"Moveout", "Apply VNS tomography travel times", "StreamItem_UI_MoveoutVNS", "Stream_MoveoutVNS"},
        {"Moveout", "Apply AANS tomography travel times", "StreamItem_UI_MoveoutAANS", "Stream_MoveoutAANS"},
        {"Time shifts", "Apply any shot/station value", "StreamItem_UI_ApplyGeometry", "Stream_ApplyGeometry"},
        {"Time shifts", "Apply statics", "StreamItem_UI_ApplyStatics", "Stream_ApplyStatics"},
        {"Time shifts", "Shift traces using pick times", "StreamItem_UI_PickShift", "Stream_PickShift"},
        {"Time shifts", "Apply elevation statics", "StreamItem_UI_ElevationStatics", "Stream_ElevationStatics"},
        {"Neural network processes", "Neural network gather shaping", "StreamItem_UI_TorchGatherFilter", "Stream_TorchGatherFilter"},
        {"Signal processing", "Phase rotation", "StreamItem_UI_Filter_RotatePhase", "Stream_Filter_RotatePhase"},
        {"Signal processing", "Bandpass filter", "StreamItem_UI_Filter_BandPass", "Stream_Filter_BandpPass"},
        {"Signal processing", "Trace noise computation", "StreamItem_UI_KillNoisyTraces", "Stream_KillNoisyTraces"},
        {"Signal processing", "2D FFT filter", "StreamItem_UI_FFT_2D", "Stream_Filter_FFT_2D"},
        {"Signal processing", "Automatic frequency despike", "StreamItem_UI_Filter_FrequencyDespike", "Stream_Filter_FrequencyDespike"},
        {"Signal processing", "Windowed trace stacking", "StreamItem_UI_TraceMixer", "Stream_TraceMixer"},
        {"Signal processing", "White noise, sine wave", "StreamItem_UI_WhiteNoise", "Stream_WhiteNoise"},
        {"Signal processing", "Compute brute stack", "StreamItem_UI_BruteStack", "Stream_BruteStack"},
        {"Trace selection", "Select traces using trace headers", "StreamItem_UI_TraceSelector_Header", "Stream_TraceSelector_Header"},
        {"Gather sorting", "Sort traces using one header entry", "StreamItem_UI_Sorter_SingleHeader", "Stream_Sorter_SingleHeader"},
        {"Gather sorting", "Sort traces using two headers", "StreamItem_UI_Sorter_TwoHeader", "Stream_Sorter_TwoHeader"},
        {"Pattern recognition", "Pattern recognition, version 1", "Stream_PatternRecognition_V1_UI", "Stream_PatternRecognition_v1"},
        {"Synthetics", "Synthetic network training data", "Stream_UI_Synthetic_TrainingData", "Stream_SyntheticTrainingData"},
        {"Synthetics", "Synthetic data/picks", "Stream_UI_Synthetic", "Stream_Synthetic"},
        {"Synthetics", "Synthetic NMO gather", "Stream_UI_Synthetic_NMO", "Stream_Synthetic_NMO"},
};

}  // namespace

// Every row of the registry: its place, group, display name, editor class
// and the processing item the editor makes, over the options it is given;
// both lookups find it; the menu groups in order of first appearance.
TEST(StreamItemUIList, OrderAndLookups)
{
    // The shared data is left without a merge or a project, and the panel checks further down
    // depend on the missing merge.
    StreamItem_UI_List list(std::make_shared<StreamSharedData>());
    // This has to stop the test on a mismatch, since the loop below reads m_prototypes at the
    // table's indices and would run past the end of a shorter list.
    ASSERT_EQ(list.m_prototypes.size(), std::size(kRows));
    // Both lookups must be as large as the prototype list. If two editors had the same name under
    // unique keys, one would displace the other and the count would fall short.
    EXPECT_EQ(list.m_byClassName.size(), std::size(kRows));
    EXPECT_EQ(list.m_byDisplayName.size(), std::size(kRows));
    for (size_t i = 0; i < std::size(kRows); ++i) {
        const Row& r = kRows[i];
        const auto& p = list.m_prototypes[i];
        // Stops here when the item is absent, because the next expectations dereference it. The
        // editor class is printed to tell which row failed.
        ASSERT_TRUE(p->m_item) << r.editorClass;
        EXPECT_EQ(p->className(), r.editorClass) << i;
        EXPECT_EQ(p->m_item->className(), r.itemClass) << i;
        EXPECT_EQ(p->m_item->category(), r.group) << i;
        EXPECT_EQ(p->m_item->description(), r.displayName) << i;
        // A new record for each row, so the pointer comparisons below can succeed only with the
        // record handed over in this pass.
        auto options = std::make_shared<DataStore>();
        auto made = list.createByClassName(r.editorClass, options);
        ASSERT_TRUE(made) << r.editorClass;
        // The lookup has to make a new editor. Were the prototype itself handed out, two requests
        // for the same class would end up sharing one object and its options.
        EXPECT_NE(made, p);
        // These two compare pointers, not contents: editor and item must hold the very record that
        // was passed in, so that what the panel writes is what the item reads.
        EXPECT_EQ(made->m_options, options);
        EXPECT_EQ(made->m_item->m_options, options) << r.editorClass;
        EXPECT_EQ(list.createByDisplayName(r.displayName, options)->className(), r.editorClass);
        // An item's class name is no key here and gives an empty pointer. The lookup by display
        // name treats a miss differently, as the end of the test shows.
        EXPECT_FALSE(list.createByClassName(r.itemClass, options)) << r.itemClass;
    }
    // Moveout is listed once, at the place of its first row, and therefore before Export, although
    // more Moveout rows follow the Export row.
    EXPECT_EQ(list.categories(),
              (std::vector<std::string>{"Database", "Amplitude", "Picking", "Moveout", "Export", "Time shifts",
                                        "Neural network processes", "Signal processing", "Trace selection",
                                        "Gather sorting", "Pattern recognition", "Synthetics"}));
    // Names are gathered from the whole list: "Select time window" comes from before the Export
    // row and the other eight from after it.
    EXPECT_EQ(list.displayNames("Moveout"),
              (std::vector<std::string>{"Select time window", "LMO - linear moveout",
                                        "Use picks on neighboring gathers", "Moveout trend",
                                        "Moveout trend - azimuthal version", "Apply delay time solution",
                                        "Apply times computed using branch", "Apply VNS tomography travel times",
                                        "Apply AANS tomography travel times"}));
    // An unknown group gives an empty list and no substitute.
    EXPECT_TRUE(list.displayNames("Deconvolution").empty());
    // Every editor builds a panel, the same one each time; the two that
    // choose a merge column have none while the stream has no merge.
    for (const auto& p : list.m_prototypes) {
        // Each editor gets its own empty record, so keys stored by one panel cannot influence the
        // next.
        auto made = p->create(std::make_shared<DataStore>());
        QWidget* panel = made->editorWidget();
        // Skips the remaining steps for these two, which all follow on from a panel that exists.
        if (made->className() == "StreamItem_UI_ApplyGeometry" || made->className() == "StreamItem_UI_ApplyStatics") {
            EXPECT_FALSE(panel) << made->className();
            continue;
        }
        ASSERT_TRUE(panel) << made->className();
        // A second call must return the panel already built. A new one would leave the widgets on
        // screen cut off from those the editor reads.
        EXPECT_EQ(made->editorWidget(), panel);
        // Nothing is compared after these two calls. They only have to run through on a freshly
        // built panel with default values and no merge.
        made->applyToItem();
        made->refreshFromGather();
    }
    EXPECT_EQ(list.displayNames("Database"), std::vector<std::string>{"Modify Trace table using SQL commands"});
    // The names keep the registry's order and are not sorted: "Phase rotation" precedes "Bandpass
    // filter", and "2D FFT filter" comes fourth.
    EXPECT_EQ(list.displayNames("Signal processing"),
              (std::vector<std::string>{"Phase rotation", "Bandpass filter", "Trace noise computation",
                                        "2D FFT filter", "Automatic frequency despike", "Windowed trace stacking",
                                        "White noise, sine wave", "Compute brute stack"}));

    // Repeats the lookup by class name for one editor with the names written out, so this part
    // holds independently of the table.
    auto options = std::make_shared<DataStore>();
    auto bandPass = list.createByClassName("StreamItem_UI_Filter_BandPass", options);
    ASSERT_TRUE(bandPass);
    EXPECT_EQ(bandPass->m_item->className(), "Stream_Filter_BandpPass");
    EXPECT_EQ(bandPass->m_item->m_options, options);
    EXPECT_FALSE(list.createByClassName("Stream_Filter_BandpPass", options));

    // Set up before the failing lookup so that its message is among those collected. The
    // comparison below also requires that it is the only one.
    const Tarnwick::Test::Reports reports;
    // The match is case-sensitive: this differs from "Bandpass filter" in its first letter only
    // and still misses. A miss yields the RMS editor together with the report "Bad desc", so a
    // caller gets an editor but not the one it named.
    EXPECT_EQ(list.createByDisplayName("bandpass filter", options)->className(), "StreamItem_UI_RMS");
    EXPECT_EQ(reports.messages(), std::vector<std::string>{"Bad desc"});
    // The whole name has to match: "STA/LTA" is also the beginning of "STA/LTA Thresholder", yet
    // it must find its own editor.
    EXPECT_EQ(list.createByDisplayName("STA/LTA", options)->className(), "StreamItem_UI_STA_LTA");
}
