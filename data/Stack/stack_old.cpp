#include "data/Stack/stack_old.h"

#include "data/Seismic/partial3d.h"
#include "data/Shared/buffer.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

namespace Tarnwick {

namespace {

const char* kSource = "data/Stack/stack_old";

// A name record and the smallest volume record.
constexpr uint64_t kSmallestEntry = 8 + 24;

}  // namespace

Stack_Old::Stack_Old(const std::string& folder, const std::shared_ptr<Table>& mergeShots,
                     const std::shared_ptr<Table>& mergeStations)
    : Model_Base(folder, mergeShots, mergeStations)
{
    if (m_description) {
        m_digi = static_cast<float>(m_description->value_get_double("m_digi", 4.0));
        m_time0 = static_cast<float>(m_description->value_get_double("m_time0", 4.0));
        m_sampleCount = m_description->value_get_int("m_sampleCount", 200);
    }
    auto buffer = VelmoraFileSystem::instance().buffer_read_file(folder + "/threed.data");
    if (!buffer) return;
    Buffer& b = *buffer;
    b.m_position = 0;
    const int32_t count = b.remaining() >= 4 ? b.getInt32() : -1;
    if (count < 0 || static_cast<uint64_t>(count) > b.remaining() / kSmallestEntry) {
        ErrorReporter::instance().report("Bad volume count", __LINE__, kSource);
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        const std::string name = b.getStdString();
        auto volume = std::make_shared<Partial3D_Float>(buffer);
        if (!volume->record_ok()) {
            ErrorReporter::instance().report("Bad volume record", __LINE__, kSource);
            return;
        }
        m_volumes[name] = volume;
    }
}

Stack_Old::~Stack_Old() = default;

std::vector<std::string> Stack_Old::volume_names() const
{
    std::vector<std::string> names;
    for (const auto& entry : m_volumes) names.push_back(entry.first);
    return names;
}

bool Stack_Old::vertical_profile(const std::string&, double, double, double, double&,
                                 const std::shared_ptr<Array_Double_1D>&)
{
    return false;
}

bool Stack_Old::vertical_cross_section_depth(double, double, double, double, double, double,
                                             const std::shared_ptr<Array_Float_2D>&,
                                             const std::shared_ptr<Array_Float_1D>&,
                                             const std::shared_ptr<Array_Bool_1D>&)
{
    return false;
}

bool Stack_Old::vertical_cross_section_elevation(double, double, double, double, double, double, double,
                                                 const std::shared_ptr<Array_Float_2D>&,
                                                 const std::shared_ptr<Array_Bool_2D>&,
                                                 const std::shared_ptr<Array_Float_1D>&,
                                                 const std::shared_ptr<Array_Bool_1D>&,
                                                 const std::shared_ptr<Array_Double_1D>&)
{
    return false;
}

int64_t Stack_Old::memory_size() const { return 0; }

}  // namespace Tarnwick
