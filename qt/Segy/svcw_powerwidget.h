#pragma once

#include "qt/Segy/svcw_volumepairmapwidget.h"

class QRadioButton;

namespace Tarnwick {

// The map of how much stronger volume #1 is than volume #2 within a time
// window, in percent ("ratio" in volume #1's grid), by the power (sum of
// squares, "power") or the amplitude (sum of magnitudes, "amplitude") of
// each trace; the weighted average is stated above the map.
class SVCW_PowerWidget : public SVCW_VolumePairMapWidget {
    Q_OBJECT
public:
    explicit SVCW_PowerWidget(std::shared_ptr<SVCW_SharedData> project);
    ~SVCW_PowerWidget() override;

    QRadioButton* m_radio_power = nullptr;
    QRadioButton* m_radio_amplitude = nullptr;

public Q_SLOTS:
    void reload_map() override;
};

}  // namespace Tarnwick
