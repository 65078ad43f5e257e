/*
 * Lays out a time edit above a plot; both stay reachable as members, since the picker panel itself
 * writes the time into the edit.
 */
#include "qt/Velocity/svcw_veletapickwidget.h"

#include "qt/Graphics/widgets.h"
#include "qt/Segy/svcw_shareddata.h"
#include "qt/Velocity/svcw_velocityshareddata.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace Tarnwick {

SVCW_VelEtaPickWidget::SVCW_VelEtaPickWidget(std::shared_ptr<SVCW_SharedData> project,
                                             std::shared_ptr<SVCW_VelocitySharedData> state)
    : BoxLayoutWidget(new QVBoxLayout, 0, 0), m_project(std::move(project)), m_state(std::move(state))
{
    setObjectName("SVCW_VelEtaPickWidget");
    BoxLayoutWidget* row = addHBoxLayoutWidget(0, 3, 3);
    row->addLabel("Time", 0);
    // The text stands until the panel handles message 17, which replaces it with the chosen time
    // in whole units.
    m_leTime = row->addLineEdit("-9999", 10, this, SLOT(reload()));
    m_plot = new Painter_CompositeWidget(nullptr, false, true, 100, 4);
    addWidget(m_plot, 10);
}

SVCW_VelEtaPickWidget::~SVCW_VelEtaPickWidget() = default;

void SVCW_VelEtaPickWidget::reload() {}

}  // namespace Tarnwick
