#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>
#include <vector>

class QCheckBox;

namespace Tarnwick {

class Gather;

// The amplitude spectrum of one trace of a window's gather, chosen by the
// mouse or by a hot key, optionally within a time window about the pointer.
// The window hands it each gather shown and the analysis position; this
// build keeps them and leaves the spectrum empty.
class FrequencyWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    explicit FrequencyWidget(bool flag);
    ~FrequencyWidget() override;

    void setGather(const std::shared_ptr<Gather>& gather);
    // The analysis position: the trace index is found again by the next
    // `recompute` (-9999 until then) and the last spectrum is dropped.
    void setPointer(double tracePosition, double time);

    bool m_flag = false;
    QCheckBox* m_chkTrackMouse = nullptr;
    QCheckBox* m_chkUseHotKey = nullptr;
    QCheckBox* m_chkUseTimeWindow = nullptr;
    std::shared_ptr<Gather> m_gather;
    double m_tracePosition = 0.0;
    double m_time = 0.0;
    int32_t m_traceIndex = -9999;
    std::vector<double> m_spectrum;
    int m_recomputeCount = 0;

public Q_SLOTS:
    void recompute();
};

}  // namespace Tarnwick
