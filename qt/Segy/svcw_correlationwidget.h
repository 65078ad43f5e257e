#pragma once

#include "qt/Segy/svcw_volumepairmapwidget.h"

namespace Tarnwick {

// The map of the time shift of volume #2 against volume #1 within a time
// window, from the cross-correlation of their traces ("shift", with each
// bin's best coefficient in "max_corr", both in volume #1's grid).
class SVCW_CorrelationWidget : public SVCW_VolumePairMapWidget {
    Q_OBJECT
public:
    explicit SVCW_CorrelationWidget(std::shared_ptr<SVCW_SharedData> project);
    ~SVCW_CorrelationWidget() override;

public Q_SLOTS:
    void reload_map() override;
};

}  // namespace Tarnwick
