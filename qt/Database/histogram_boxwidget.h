#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>

class QPushButton;
class QRadioButton;

namespace Tarnwick {

class Array_I64_1D;
class ColorLabel;

// The bars of a histogram of counts, one per bin, on a log or linear scale.
class Histogram_Plot : public QWidget {
    Q_OBJECT
public:
    Histogram_Plot();

    std::shared_ptr<Array_I64_1D> m_counts;
    bool m_log = true;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The error-histogram panel of a model window: "Log" or "Linear" bars, and
// the "Reload" and (optionally) "Kill picks" requests, which the window
// answers.
class Histogram_BoxWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    Histogram_BoxWidget(QWidget* parent, bool withKillPicks);

    // The counts shown (null: none); repaints.
    void setHistogram(const std::shared_ptr<Array_I64_1D>& counts);

    QRadioButton* m_radioLog = nullptr;
    QRadioButton* m_radioLinear = nullptr;
    QPushButton* m_buttonReload = nullptr;
    QPushButton* m_buttonKill = nullptr;
    ColorLabel* m_label = nullptr;
    Histogram_Plot* m_plot = nullptr;

Q_SIGNALS:
    void request_reload();
    void request_kill_picks();

public Q_SLOTS:
    void handleScale();
};

}  // namespace Tarnwick
