#include "qt/Velocity/svcw_velocityshareddata.h"

#include "data/Gather/gather.h"
#include "data/Shared/array_velmora.h"
#include "data/Velocity/actionintegralpicker.h"

namespace Tarnwick {

SVCW_VelocitySharedData::SVCW_VelocitySharedData()
    : QObject(nullptr),
      m_gather(std::make_shared<Gather>()),
      m_gather_moveout(std::make_shared<Gather>()),
      m_gather_display(std::make_shared<Gather>()),
      m_trace_header_view(new SimpleTableView()),
      m_eta_semblance(std::make_shared<Array_Float_2D>(20, 20)),
      m_eta_semblance_pass(std::make_shared<Array_Float_2D>(20, 20)),
      m_vel_semblance(std::make_shared<Array_Float_2D>(20, 20)),
      m_vel_semblance_pass(std::make_shared<Array_Float_2D>(20, 20))
{
}

SVCW_VelocitySharedData::~SVCW_VelocitySharedData()
{
    if (m_trace_header_view && !m_trace_header_view->parent()) delete m_trace_header_view.data();
}

void SVCW_VelocitySharedData::panels_fit(std::shared_ptr<Array_Float_2D>& panel,
                                         std::shared_ptr<Array_Float_2D>& pass, int32_t trials, int32_t samples)
{
    if (panel && pass && panel->length1 == trials && panel->length2 == samples && pass->length1 == trials &&
        pass->length2 == samples)
        return;
    panel = std::make_shared<Array_Float_2D>(trials, samples);
    pass = std::make_shared<Array_Float_2D>(trials, samples);
}

}  // namespace Tarnwick
