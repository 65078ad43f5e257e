#pragma once

#include "data/Shared/rootpath.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick {

class Array_Double_1D;
class Buffer;
class DataStore;
class SWI_PickList;

// One wave-equation record of a surface-wave model. The system carries its
// numbers unchanged; their meaning belongs to the wave-equation tools.
// Stored form: int32 4900871, int32 1000, the key, the seven doubles (d1, d2,
// then d3 .. d7), the two int32 values, the array record and two pick lists.
class SWI_WEQ_Data {
public:
    SWI_WEQ_Data();
    // Reads one record at the cursor. A wrong magic ("Bad magic"), version
    // ("bad version") or a record cut short leaves record_ok() false; the
    // caller decides what to report further.
    explicit SWI_WEQ_Data(const std::shared_ptr<Buffer>& buffer);

    void serialize(const std::shared_ptr<Buffer>& buffer) const;
    bool record_ok() const { return m_recordOk; }

    static constexpr int32_t kMagic = 4900871;
    static constexpr int32_t kVersion = 1000;
    // Magic, version, key, seven doubles, two int32 values, an empty array
    // header (magic and length) and two empty pick lists.
    static constexpr uint64_t kMinimumBytes = 8 + 8 + 56 + 8 + 8 + 24;

    int64_t key = 0;
    double d1 = 0.0;
    double d2 = 0.0;
    int32_t i1 = 0;
    int32_t i2 = 0;
    double d3 = 0.0;
    double d4 = 0.0;
    double d5 = 0.0;
    double d6 = 0.0;
    double d7 = 0.0;
    std::shared_ptr<Array_Double_1D> array;
    std::shared_ptr<SWI_PickList> picks_first;
    std::shared_ptr<SWI_PickList> picks_second;

private:
    bool m_recordOk = true;
};

// The file "weq.data" of a surface-wave model: the options of the last
// wave-equation model built for it and the records read from the file.
// File form: int32 6464621, int32 1000, the options record, int32 count, the
// records. Reading stops at the first bad record (one report); only whole
// records are kept, so save never writes a record without values.
class SWI_WEQ_Data_Collection {
public:
    explicit SWI_WEQ_Data_Collection(const RootPath& path);

    // Replaces the file whole (temporary sibling renamed over it).
    [[nodiscard]] bool save();

    static constexpr int32_t kMagic = 6464621;
    static constexpr int32_t kVersion = 1000;

    std::vector<std::shared_ptr<SWI_WEQ_Data>> records;
    std::shared_ptr<DataStore> options;
    RootPath path;
};

}  // namespace Tarnwick
