#pragma once

// A helper of the tests, never of the program.
#ifdef VELMORA_PROGRAM_SOURCE
#error "a test helper is included by a source of the program"
#endif

#include "data/Shared/buffer.h"
#include "tests/tools/testsupport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Test {

// A buffer holding the bytes written as hex ("49 C7 0C 00"), cursor at 0.
inline std::shared_ptr<Buffer> bufferOf(const std::string& hex)
{
    const auto bytes = hexToBytes(hex);
    return std::make_shared<Buffer>(bytes.data(), bytes.size());
}

// The bytes written so far: from the start of the buffer to its cursor.
inline std::vector<uint8_t> written(const Buffer& b)
{
    return std::vector<uint8_t>(b.data(), b.data() + b.m_position);
}

}  // namespace Tarnwick::Test
