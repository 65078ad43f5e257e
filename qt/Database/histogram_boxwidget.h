#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>

class QLabel;
class QRadioButton;

namespace Tarnwick {

class Array_I64_1D;

// The error histogram panel of a model window: "Log" / "Linear" scale,
// "Reload" (`request_reload`) and "Kill picks" (`request_kill_picks`); the
// owner answers with `setHistogram`.
class Histogram_BoxWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    Histogram_BoxWidget(int flag, int mode);
    ~Histogram_BoxWidget() override;

    // Keeps the bin counts (null: none) and shows their total.
    void setHistogram(const std::shared_ptr<Array_I64_1D>& histogram);

    std::shared_ptr<Array_I64_1D> m_histogram;
    QRadioButton* m_radLog = nullptr;
    QRadioButton* m_radLinear = nullptr;
    QLabel* m_label = nullptr;

Q_SIGNALS:
    void request_reload();
    void request_kill_picks();

public Q_SLOTS:
    void handleReload();
    void handleKillPicks();
};

}  // namespace Tarnwick
