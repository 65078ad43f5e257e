#pragma once

// Option records of the stream item editors' tests: a record made from key
// texts, and the texts a record holds.

#include "data/Shared/datastore.h"

#include <map>
#include <memory>
#include <string>

namespace Tarnwick::Test {

using Texts = std::map<std::string, std::string>;

inline std::shared_ptr<DataStore> record(const Texts& values)
{
    auto d = std::make_shared<DataStore>();
    for (const auto& [k, v] : values) d->value_set(k, v);
    return d;
}

// Every key of the record with its text ("" for a key without one).
inline Texts texts(DataStore& d)
{
    Texts t;
    for (const std::string& k : d.value_keys()) t[k] = d.value_get(k, "");
    return t;
}

}  // namespace Tarnwick::Test
