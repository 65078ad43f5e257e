#pragma once

#include <cstdint>
#include <memory>
#include <random>

namespace Tarnwick {

class Gather;

// Makes synthetic network-training traces: each a first break of random
// time, polarity-correct Ricker onset and a weaker coda over noise, at the
// generator's sampling. One generator serves one thread at a time.
class SyntheticTrainingGenerator {
public:
    SyntheticTrainingGenerator(int32_t sampleCount, float sampleInterval);

    // A new empty gather for an empty pointer; otherwise a deep copy of the
    // gather at the generator's sampling whose every trace holds a generated
    // trace (start time and time shift 0) and its first-break time in
    // ("Trace", "Pick_User"), ms.
    std::shared_ptr<Gather> process(const std::shared_ptr<Gather>& gather);

    int32_t m_sampleCount;
    float m_sampleInterval;
    std::mt19937 m_random;
};

}  // namespace Tarnwick
