/*
 * Declares the options of the network training jobs, each with its default and, for numbers, its
 * range. There are two sets, a full one and an empty one, and each is built once and handed out by
 * reference.
 */
#include "data/Job/torchtrainingoptions.h"

#include "data/Job/joboptions.h"

#include <limits>

namespace Tarnwick {

// The set is a function-local static: the first call builds it, later calls return the same
// object, and the language makes that first build happen once even when threads call together. The
// reference can be kept while the program runs.
const JobOptions& TorchTrainingOptions::declared()
{
    // The largest finite double, used as an upper limit where only the lower limit of 0 matters.
    constexpr double kAny = std::numeric_limits<double>::max();
    // The numbers of an entry read as default, lowest, highest: leMinTime is -400 within -5000 to
    // 2000. Each range stands by itself; no entry here compares a minimum with its matching
    // maximum, or one leFreq with the next.
    static const JobOptions options{
        // The training sources: "<merge or project>,<version>,<pick column>,
        // <minimum offset>,<maximum offset>[,<weight>]" each.
        JobOption::list("Merges", false),
        JobOption::choice("DataSource", "Velmora", {"Velmora", "Cardovane"}),
        JobOption::path("BrellinHome", false),
        JobOption::flag("chk_use_pick_fold", true),
        JobOption::count("le_min_pick_fold", 20, 1, 100000000).when("chk_use_pick_fold", true),
        JobOption::name("leName", true),
        // Only "Unet" is trained; another name is refused by the job, which
        // names it.
        JobOption::name("ModelType", true),
        JobOption::name("leNameStart", false),
        JobOption::choice("cmb_model", "0", {"0", "1", "2"}),
        JobOption::choice("cmb_patch", "0", {"0", "1", "2"}),
        JobOption::choice("cmb_loss", "0", {"0", "1", "2"}),
        // The CUDA device; below 0 (or without CUDA) the processor.
        JobOption::count("cmb_card", 0, -1, 64),
        JobOption::number("leStartLR", 1.0, 0.001, 10000.0),
        JobOption::number("leFinalLR", 1.0, 0.001, 10000.0),
        JobOption::count("leNumEpoch", 5, 1, 100),
        JobOption::count("leStartDec", 20, 1, 1000),
        JobOption::count("leFinalDec", 1, 1, 1000),
        JobOption::number("leMinTime", -400.0, -5000.0, 2000.0),
        JobOption::count("leNumSample", 250, 100, 5000),
        JobOption::count("lePickShift", 0, -100, 100),
        JobOption::count("leSegmentWindow", 8, 2, 100),
        JobOption::count("leWobble", 30, 0, 100),
        JobOption::count("leMinOffRange", 0, 0, 100000),
        JobOption::count("leMaxOffGap", 1000, 20, 100000),
        JobOption::flag("chkBandpass", false),
        JobOption::number("leFreq1", 3.0, 0.0, 200.0).when("chkBandpass"),
        JobOption::number("leFreq2", 6.0, 0.0, 200.0).when("chkBandpass"),
        JobOption::number("leFreq3", 20.0, 0.0, 200.0).when("chkBandpass"),
        JobOption::number("leFreq4", 30.0, 0.0, 200.0).when("chkBandpass"),
        JobOption::flag("chk_ignore_polarity", false),
        JobOption::number("leNoiseSine_MinAmp", 1.0, 0.0, kAny),
        JobOption::number("leNoiseSine_MaxAmp", 2.0, 0.0, kAny),
        JobOption::number("leNoiseSine_MinFreq", 5.0, 0.0, kAny),
        JobOption::number("leNoiseSine_MaxFreq", 70.0, 0.0, kAny),
        JobOption::count("leNoiseSine_MinTraceCluster", 3, 1, 2147483647),
        JobOption::count("leNoiseSine_MaxTraceCluster", 13, 1, 2147483647),
        JobOption::number("leNoiseRandom_MaxAmp", 0.3, 0.0, kAny),
        JobOption::number("leNoiseCutoff", 0.2, 0.0, kAny),
        JobOption::number("leNoiseWindow", 200.0, 0.0, kAny),
    };
    return options;
}

const JobOptions& TorchTrainingOptions::fullyConnected()
{
    // The empty list is spelled out so that the initializer-list constructor is chosen; bare
    // braces would prefer a default constructor if the class has one.
    static const JobOptions options{std::initializer_list<JobOption>{}};
    return options;
}

}  // namespace Tarnwick
