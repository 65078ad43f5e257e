// Model_Base: the memory form, through which a model is copied without its
// folder.
#include "data/Refraction/model_base.h"

#include "data/Seismic/partial3d.h"

#include "data/Shared/array_velmora.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/grids.h"
#include "data/Shared/table.h"

#include <map>
#include <string>

namespace Tarnwick {

namespace {
const char* kSource = "data/Refraction/model_base";
// The version tells the reader which parts follow: 2 has both tables, 3 leaves them out, and 1 has
// the tables but ends before the histogram and the error bins. serialize writes 2 or 3; 1 is still
// accepted when reading.
constexpr int32_t kVersionTables = 2;
constexpr int32_t kVersionNoTables = 3;
constexpr int32_t kVersionOld = 1;
}  // namespace

// The fields carry no tags, so unserialize must read them in exactly this order; a field added or
// moved here needs the same change there and a version of its own. Missing parts are written as
// empty objects to keep the sequence whole.
void Model_Base::serialize(const std::shared_ptr<Buffer>& buffer, bool withTables) const
{
    if (!buffer) return;
    buffer->putInt32(kMemoryMagic);
    buffer->putInt32(withTables ? kVersionTables : kVersionNoTables);
    (m_description ? m_description : std::make_shared<DataStore>())->serialize(buffer);
    if (withTables) {
        (m_shotTable ? m_shotTable : std::make_shared<Table>("Shot", 0))->serialize(buffer);
        (m_stationTable ? m_stationTable : std::make_shared<Table>("Station", 0))->serialize(buffer);
    }
    (m_grid ? m_grid : std::make_shared<ModelGrid>())->serialize(buffer);
    // The count takes in only grids that are set, because the loop below skips null ones; three
    // keys with one null grid give a count of 2. If the two tests differed, the reader would take
    // the histogram's bytes for a grid or the reverse.
    int32_t count = 0;
    for (const auto& kv : m_grids)
        if (kv.second) ++count;
    buffer->putInt32(count);
    for (const auto& kv : m_grids) {
        if (!kv.second) continue;
        buffer->putStdString(kv.first);
        kv.second->serialize(buffer);
    }
    m_histogram->serialize(buffer);
    errorOffset_serialize(buffer);
}

// Everything is read into new objects first; the model takes them only when
// the whole form was read, so a damaged form leaves it as it was.
bool Model_Base::unserialize(const std::shared_ptr<Buffer>& buffer)
{
    if (!buffer) return false;
    // Eight bytes are the magic and the version, the two numbers read without a further check.
    if (buffer->remaining() < 8) {
        VELMORA_REPORT("Model_Base::unserialize form cut short");
        return false;
    }
    const int32_t magic = buffer->getInt32();
    if (magic != kMemoryMagic) {
        VELMORA_REPORT("magic");
        return false;
    }
    const int32_t version = buffer->getInt32();
    if (version != kVersionOld && version != kVersionTables && version != kVersionNoTables) {
        VELMORA_REPORT("bad version");
        return false;
    }
    bool ok = true;
    auto description = std::make_shared<DataStore>(buffer, true, &ok);
    if (!ok) return false;
    std::shared_ptr<Table> shots;
    std::shared_ptr<Table> stations;
    // A form without tables gives the model empty ones, so after a successful load its former
    // tables are gone, not kept.
    if (version == kVersionNoTables) {
        shots = std::make_shared<Table>("Shot", 0);
        stations = std::make_shared<Table>("Station", 0);
    } else {
        shots = std::make_shared<Table>(buffer);
        // Each record starts where the last one ended, so a failed record ends the reading: the
        // position of the next is unknown.
        if (!shots->record_ok()) return false;
        stations = std::make_shared<Table>(buffer);
        if (!stations->record_ok()) return false;
    }
    auto grid = std::make_shared<ModelGrid>();
    if (!grid->deserialize(buffer)) return false;

    std::map<std::string, std::shared_ptr<Array_Float_2D>> grids;
    if (!grids_read_entries(buffer, grids)) return false;

    std::shared_ptr<Array_I64_1D> histogram;
    ErrorOffsetBins bins;
    // For version 1 the histogram pointer stays null, which below means that the model keeps its
    // own histogram and error bins.
    if (version != kVersionOld) {
        histogram = std::make_shared<Array_I64_1D>(buffer);
        if (!histogram->record_ok()) return false;
        if (!errorOffset_read(buffer, bins)) return false;
    }

    // No step from here on returns false; a new check that can fail belongs above this point.
    m_description = description;
    m_name = m_description->value_get("Name", "ERROR");
    m_shotTable = shots;
    m_stationTable = stations;
    m_grid = grid;
    // Grids are merged by name, not replaced as a set: a model holding A and B that reads B and C
    // ends with the old A and the new B and C.
    for (auto& kv : grids) m_grids[kv.first] = kv.second;
    if (histogram) {
        m_histogram = histogram;
        m_errorBinCount = bins.count;
        m_errorMaxOffset = bins.maximum;
        m_errorBinWidth = bins.width;
        // The swaps hand the vectors over without copying; the old contents go away with bins on
        // return.
        m_errorCount.swap(bins.counts);
        m_errorSum.swap(bins.sums);
        m_errorAbsSum.swap(bins.absSums);
    }
    return true;
}

// Writes 40 bytes: two numbers and four sums. misfitHead_version takes back only the first eight,
// so its caller goes on with the sums.
void Model_Base::misfitHead_serialize(const std::shared_ptr<Buffer>& buffer, int32_t magic, int32_t version,
                                      const double (&sums)[4])
{
    buffer->putInt32(magic);
    buffer->putInt32(version);
    for (const double v : sums) buffer->putDouble(v);
}

// The grids are cleared before any test, so they are gone even when this returns false. A form
// that ends after the magic gives true with version 0, which leaves it to the caller to judge the
// version.
bool Model_Base::misfitHead_version(const std::shared_ptr<Buffer>& buffer, int32_t magic, int32_t& version)
{
    m_grids.clear();
    if (!buffer) return false;
    Buffer& b = *buffer;
    if ((b.remaining() >= 4 ? b.getInt32() : 0) != magic) return false;
    version = b.remaining() >= 4 ? b.getInt32() : 0;
    return true;
}

template <class Array>
void Model_Base::decimated_serialize(const std::shared_ptr<Buffer>& buffer,
                                     const std::map<std::pair<int32_t, std::string>, std::shared_ptr<Array>>& arrays)
{
    if (!buffer) return;
    int32_t count = 0;
    for (const auto& kv : arrays) count += kv.second ? 1 : 0;
    buffer->putInt32(count);
    for (const auto& kv : arrays) {
        if (!kv.second) continue;
        buffer->putInt32(kv.first.first);
        buffer->putStdString(kv.first.second);
        kv.second->serialize(buffer);
    }
}

// The template's body is in this source file, so each array type used elsewhere needs an
// instantiation here or the program does not link.
template void Model_Base::decimated_serialize<Array_Float_3D>(
    const std::shared_ptr<Buffer>&, const std::map<std::pair<int32_t, std::string>, std::shared_ptr<Array_Float_3D>>&);
template void Model_Base::decimated_serialize<Partial3D_Float>(
    const std::shared_ptr<Buffer>&, const std::map<std::pair<int32_t, std::string>, std::shared_ptr<Partial3D_Float>>&);

// Reads the count and each key, while record must read the array that follows from the same
// buffer, or the next key is taken from the wrong place. A null buffer or a refusal by record
// gives false with no text set here.
bool Model_Base::decimated_unserialize(const std::shared_ptr<Buffer>& buffer, uint64_t minEntry,
                                       const std::function<bool(int32_t, const std::string&)>& record,
                                       std::string& problem)
{
    problem.clear();
    if (!buffer) return false;
    Buffer& b = *buffer;
    if (b.remaining() < 4) {
        problem = "decimated count cut short";
        return false;
    }
    const int32_t count = b.getInt32();
    // minEntry is the least size of an entry in bytes and must not be 0. With 100 bytes left and a
    // minEntry of 20, a count of 5 passes and 6 is refused before the loop starts.
    if (count < 0 || static_cast<uint64_t>(count) > b.remaining() / minEntry) {
        problem = "bad decimated count " + std::to_string(count);
        return false;
    }
    for (int32_t e = 0; e < count; ++e) {
        if (b.remaining() < 4) {
            problem = "decimated array " + std::to_string(e) + " cut short";
            return false;
        }
        const int32_t decimation = b.getInt32();
        if (!b.stringFits()) {
            problem = "bad name record of decimated array " + std::to_string(e);
            return false;
        }
        const std::string name = b.getStdString();
        if (!record(decimation, name)) return false;
    }
    return true;
}

}  // namespace Tarnwick
