#pragma once

// Double parameters set by a slider or by typing, with the slider's range,
// and the lock of a plot axis to typed limits.

#include "qt/Shared/boxlayoutwidget.h"

#include <QGroupBox>
#include <QObject>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QSlider;

namespace Tarnwick {

// A titled box: the slider (0..1000) with the value edit, and the minimum and
// maximum edits of the slider's range. The typed range always keeps at least
// 1 on each side of a typed value.
class SliderParameter_Double : public QGroupBox {
    Q_OBJECT
public:
    SliderParameter_Double(const QString& title, double value, double minimum, double maximum);

    double value();
    // No signal.
    void setValue(double value);
    // Places the slider from the three edits; no signal.
    void setSlider();

    QLineEdit* m_value = nullptr;
    QLineEdit* m_min = nullptr;
    QLineEdit* m_max = nullptr;
    QSlider* m_slider = nullptr;
    bool m_updating = false;

Q_SIGNALS:
    void valueChanged(QWidget* sender);

public Q_SLOTS:
    void handleMin();
    void handleMax();
    void handleValue();
    void handleSlider(int position);
};

// The same behaviour in a plain panel with "Value:", "Min:" and "Max:" labels.
class SliderParameter_Box_Double : public BoxLayoutWidget {
    Q_OBJECT
public:
    SliderParameter_Box_Double(const QString& title, double value, double minimum, double maximum);

    double value();
    void setSlider();

    QLineEdit* m_value = nullptr;
    QLineEdit* m_min = nullptr;
    QLineEdit* m_max = nullptr;
    QSlider* m_slider = nullptr;
    bool m_updating = false;

Q_SIGNALS:
    void valueChanged(QWidget* sender);

public Q_SLOTS:
    void handleMin();
    void handleMax();
    void handleValue();
    void handleSlider(int position);
};

// One row of a grid panel (label, slider, value) with a fixed range; the
// controls belong to the panel.
class SliderParameter_Grid_Double : public QObject {
    Q_OBJECT
public:
    SliderParameter_Grid_Double(int id, GridLayoutHelpers* panel, int row, const QString& label, double value,
                                double minimum, double maximum);

    // Clamped into the range; the edit is corrected in place.
    double value();
    void setValue(double value);
    void setRange(double minimum, double maximum);
    void setValueAndRange(double value, double minimum, double maximum);
    void setSlider();

    QLabel* m_label = nullptr;
    QLineEdit* m_value = nullptr;
    double m_minimum = 0.0;
    double m_maximum = 1.0;
    QSlider* m_slider = nullptr;
    bool m_updating = false;
    int m_id = 0;

Q_SIGNALS:
    void valueChanged(int id);

public Q_SLOTS:
    void handleValue();
    void handleSlider(int position);
};

// "Axis locked" with "Minimum" and "Maximum" (-300 and 300 at start); owners
// read the members.
class AxisLockWidget : public GridLayoutGroupBox {
    Q_OBJECT
public:
    explicit AxisLockWidget(const QString& title);

    bool locked() const;
    double minimum();
    double maximum();

    QCheckBox* m_lockCheck = nullptr;
    QLineEdit* m_minimumEdit = nullptr;
    QLineEdit* m_maximumEdit = nullptr;

Q_SIGNALS:
    void lockChanged();

public Q_SLOTS:
    void handleChange();
};

}  // namespace Tarnwick
