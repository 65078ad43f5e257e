#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>

class QLineEdit;

namespace Tarnwick {

class Painter_CompositeWidget;
class SVCW_SharedData;
class SVCW_VelocitySharedData;

// The V-ETA tab of the velocity picker: the time chosen with key Z in a
// picker column (written by the picker panel) over a plot kept for a
// velocity-eta display at that time. The plot stays empty for now, and
// `reload` (Enter in the time edit) leaves it so.
class SVCW_VelEtaPickWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    SVCW_VelEtaPickWidget(std::shared_ptr<SVCW_SharedData> project, std::shared_ptr<SVCW_VelocitySharedData> state);
    ~SVCW_VelEtaPickWidget() override;

    std::shared_ptr<SVCW_SharedData> m_project;
    std::shared_ptr<SVCW_VelocitySharedData> m_state;
    QLineEdit* m_leTime = nullptr;
    Painter_CompositeWidget* m_plot = nullptr;

public Q_SLOTS:
    void reload();
};

}  // namespace Tarnwick
