/*
 * Feeds small generated SEG-Y files through SegyVolumeScan, which reads traces block by block,
 * takes their positions and spacing through a SegyDictionary and hands them to an InterpSegy3D.
 * The Volume fixture writes the file, builds the matching map and opens the Segy, so a test only
 * chooses the spacing words. Results are read from the scan's counters, the interpolator's trace
 * list and the progress text on stdout.
 */
#include "data/Seismic/segyvolumescan.h"

#include "data/Seismic/segy.h"
#include "data/Seismic/segydictionary.h"
#include "data/Shared/interpolators.h"
#include "tests/data/Seismic/segy_testing.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace Tarnwick;
using namespace Tarnwick::Test;

namespace {

// Traces with CdpX, CdpY and a spacing word, and the map of those words.
struct Volume {
    explicit Volume(const std::vector<int32_t>& spacings)
    {
        std::vector<SegyWords> traces;
        for (size_t i = 0; i < spacings.size(); ++i)
            traces.push_back({{180, int32_t(10 * i)}, {184, 5}, {200, spacings[i]}});
        savedAt(path, segyBytes(traces, 8));
        using namespace SegyType;
        map->addEntry(Hdr::Trace, Hdr::CdpX, 180, Int32, Float64, 0, 0);
        map->addEntry(Hdr::Trace, Hdr::CdpY, 184, Int32, Float64, 0, 0);
        map->addEntry(Hdr::Trace, Hdr::SampleInterval, 200, Int32, Float64, 0, 0);
        segy.setFileName(VelmoraAppData::root_path_of(path), false);
    }
    // Declared before path, which is built from it; members are initialised in this order, so
    // swapping the two would use a directory that does not exist yet.
    QTemporaryDir dir;
    std::string path = dir.path().toStdString() + "/v.sgy";
    std::shared_ptr<SegyDictionary> map = std::make_shared<SegyDictionary>();
    Segy segy;
};

}  // namespace

// A trace's own spacing is used only inside 0.001 .. 20000 and only when
// asked; every trace reaches the interpolator.
TEST(SegyVolumeScan, TraceSpacingWithinItsRange)
{
    struct Case {
        std::vector<int32_t> spacings;
        bool traceSpacing;
        double last;
    };
    // Only the sixth trace differs, and m_lastSpacing reports the spacing used for the last trace.
    // It therefore reads 30 when the trace's own word is accepted and 20, the spacing passed to
    // scan, when it is not.
    const std::vector<Case> cases = {
        {{25, 25, 25, 25, 25, 30}, true, 30.0},
        {{25, 25, 25, 25, 25, 0}, true, 20.0},       // 0: the given spacing
        {{25, 25, 25, 25, 25, 30000}, true, 20.0},   // beyond 20000
        {{25, 25, 25, 25, 25, 30}, false, 20.0},     // not asked
    };
    for (const Case& c : cases) {
        Volume v(c.spacings);
        ASSERT_TRUE(v.segy.valid());
        InterpSegy3D interpolator(10.0, 10.0, 10.0);
        SegyVolumeScan scan;
        testing::internal::CaptureStdout();
        EXPECT_TRUE(scan.scan(v.segy, v.map, interpolator, 100.0, 20.0, 4, c.traceSpacing, "P"));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(scan.m_added, 6);
        EXPECT_DOUBLE_EQ(scan.m_lastSpacing, c.last);
        EXPECT_EQ(interpolator.traces().size(), 6u);
        // Six traces in blocks of 4 make two progress lines, the second for a block of only two
        // traces.
        EXPECT_NE(out.find("P scan segy... startIndex 4 of 6\nP scan segy... startIndex 6 of 6\nP scan segy done"),
                  std::string::npos)
            << out;
    }
}

// A block that cannot be read whole (the file shrank after it was opened)
// ends the scan at that block.
TEST(SegyVolumeScan, ShortBlockEndsTheScan)
{
    Volume v(std::vector<int32_t>(12, 25));
    ASSERT_TRUE(v.segy.valid());
    // Leaves 5 whole traces, each a 240-byte header and 8 samples of 4 bytes, although 12 were
    // counted on opening. Traces 0 to 3 can be read, but the block from 4 to 7 has only its first
    // trace left.
    std::filesystem::resize_file(v.path, 3600 + 5 * (240 + 4 * 8));
    InterpSegy3D interpolator(10.0, 10.0, 10.0);
    SegyVolumeScan scan;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(scan.scan(v.segy, v.map, interpolator, 100.0, 20.0, 4, false, "P"));
    const std::string out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    // The index is that of the first trace of the failing block, not of the first missing trace,
    // which would be 5.
    EXPECT_EQ(scan.m_failedAt, 4);
    EXPECT_EQ(out.find("scan segy done"), std::string::npos);
}
