/*
 * Pairs number fields with a slider of 0..1000 in three widget forms, and adds a small group for
 * locking an axis. The text field holds the value; the slider is a coarser picture of it, so a
 * slider move rewrites the text, and a typed value only places the slider. An updating flag keeps
 * that placing from coming back as a slider move. Two forms share FreeRange, whose limits are
 * fields that give way to the number typed last; the grid form has its limits in members and holds
 * the value inside them.
 */
#include "qt/Shared/sliderparameter.h"

#include "qt/Shared/tools_qt.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace Tarnwick {

namespace {

// Six decimals at all sizes, so 0.0000004 becomes "0.000000".
QString fixed6(double v)
{
    return QString::asprintf("%f", v);
}

QSlider* makeSlider()
{
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, 1000);
    return slider;
}

// Widens the limits where needed so that the value starts inside them: v = 5 with 5..5 gives
// 4.9..5.1.
void initialTexts(QLineEdit* value, QLineEdit* min, QLineEdit* max, double v, double minimum, double maximum)
{
    value->setText(fixed6(v));
    min->setText(fixed6(std::min(minimum, v - 0.1)));
    max->setText(fixed6(std::max(v + 0.1, maximum)));
}

// Slider position for v over min..max, truncated toward zero.
int sliderPosition(double v, double min, double max)
{
    // 25 in 0..100 has scale 10 and position 250. The floor of 0.1 keeps the scale finite and
    // positive when the limits are equal or reversed.
    const double scale = 1000.0 / std::max(0.1, max - min);
    const double p = v * scale - min * scale;
    // Only NaN differs from itself. It would pass through the clamp, and converting it to int is
    // undefined.
    if (p != p) return 0;
    // Keeps the number within int; the slider itself then cuts it to 0..1000.
    return static_cast<int>(std::clamp(p, -1e9, 1e9));
}

// The shared behaviour of the two free-range forms.
struct FreeRange {
    // Pointers to the owner's widgets, not owned. A FreeRange is made for a single call.
    QLineEdit* value;
    QLineEdit* min;
    QLineEdit* max;
    QSlider* slider;
    // A reference to the owner's flag, so that its handleSlider sees it while place runs.
    bool& updating;

    void place()
    {
        const double lo = Tools_Qt::readDouble(min, -9999);
        const double hi = Tools_Qt::readDouble(max, -9999);
        const double v = Tools_Qt::readDouble(value, 0);
        // setValue emits valueChanged before it returns. Without the flag, 33.333 typed in 0..100
        // would go to position 333 and come back as 33.3.
        updating = true;
        slider->setValue(sliderPosition(v, lo, hi));
        updating = false;
    }
    void fromSlider(int position)
    {
        const double hi = Tools_Qt::readDouble(max, -9999);
        // The lower limit is taken at least 0.01 below the upper one, for this calculation only;
        // the field keeps its text.
        const double lo = std::min(Tools_Qt::readDouble(min, -9999), hi - 0.01);
        const double scale = 1000.0 / std::max(0.1, hi - lo);
        // The inverse of sliderPosition: with -50..150 the scale is 5, and position 500 gives (500
        // - 250) / 5 = 50.
        value->setText(fixed6((position + lo * scale) / scale));
    }
    // The typed value wins and the limits make room, at least 1 on both sides: 25 typed in 0..10
    // asks for a maximum of 26 or more. The reads with bounds are made for their effect on the
    // fields, which place then reads again.
    void fromValue()
    {
        const double x = Tools_Qt::readDouble(value, 0);
        Tools_Qt::readDoubleClamped(min, x, -1e20, x - 1);
        Tools_Qt::readDoubleClamped(max, x, x + 1, 1e20);
        place();
    }
    // The typed minimum wins: 20 typed over a maximum of 10 holds the maximum to 21 or more first,
    // then the value between the two. The order matters because the value's upper bound is the
    // adjusted maximum.
    void fromMin()
    {
        const double a = Tools_Qt::readDouble(min, 0);
        const double top = Tools_Qt::readDoubleClamped(max, a + 1, a + 1, 1e20);
        Tools_Qt::readDoubleClamped(value, a + 1, a, top);
        place();
    }
    // The mirror of fromMin: a typed maximum of 0 holds the minimum to -1 or less, then the value
    // between them.
    void fromMax()
    {
        const double a = Tools_Qt::readDouble(max, 0);
        const double b = Tools_Qt::readDoubleClamped(min, a - 1, -1e20, a - 1);
        Tools_Qt::readDoubleClamped(value, b + 1, b, a);
        place();
    }
};

}  // namespace

// ---- SliderParameter_Double ----------------------------------------------------

SliderParameter_Double::SliderParameter_Double(const QString& title, double value, double minimum, double maximum)
    : QGroupBox(title)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    outer->setSpacing(2);
    auto* row1 = new QHBoxLayout;
    auto* row2 = new QHBoxLayout;
    for (QHBoxLayout* row : {row1, row2}) {
        row->setContentsMargins(2, 2, 2, 2);
        row->setSpacing(2);
        outer->addLayout(row);
    }
    m_slider = makeSlider();
    m_value = new QLineEdit;
    m_min = new QLineEdit;
    m_max = new QLineEdit;
    row1->addWidget(m_slider, 10);
    row1->addWidget(m_value, 6);
    row2->addWidget(new QLabel(QStringLiteral("Min")), 0);
    row2->addWidget(m_min, 10);
    row2->addWidget(new QLabel(QStringLiteral("Max")), 0);
    row2->addWidget(m_max, 10);
    initialTexts(m_value, m_min, m_max, value, minimum, maximum);
    setSlider();
    // Connected after the slider was placed, so building the widget reports no change. The fields
    // below act on Return, not on each keystroke.
    connect(m_slider, SIGNAL(valueChanged(int)), this, SLOT(handleSlider(int)));
    connect(m_value, SIGNAL(returnPressed()), this, SLOT(handleValue()));
    connect(m_min, SIGNAL(returnPressed()), this, SLOT(handleMin()));
    connect(m_max, SIGNAL(returnPressed()), this, SLOT(handleMax()));
}

// Reads the text as it stands, also while it is being typed and the limits have not yet been
// adjusted to it.
double SliderParameter_Double::value()
{
    return Tools_Qt::readDouble(m_value, 0);
}

// Emits no valueChanged, unlike the handlers. The text keeps six significant digits, so 1234567 is
// shown, and read back, as 1.23457e+06.
void SliderParameter_Double::setValue(double value)
{
    m_value->setText(QString::number(value, 'g', 6));
    Tools_Qt::readDoubleClamped(m_min, value, -1e20, value - 1);
    Tools_Qt::readDoubleClamped(m_max, value, value + 1, 1e20);
    setSlider();
}

void SliderParameter_Double::setSlider()
{
    FreeRange{m_value, m_min, m_max, m_slider, m_updating}.place();
}

void SliderParameter_Double::handleSlider(int position)
{
    // Set while place moves the slider; only moves from elsewhere change the text.
    if (m_updating) return;
    FreeRange{m_value, m_min, m_max, m_slider, m_updating}.fromSlider(position);
    // Emitted after the text was written, so a listener that calls value() gets the new number.
    // The other handlers keep the same order.
    Q_EMIT valueChanged(this);
}

void SliderParameter_Double::handleValue()
{
    FreeRange{m_value, m_min, m_max, m_slider, m_updating}.fromValue();
    Q_EMIT valueChanged(this);
}

void SliderParameter_Double::handleMin()
{
    FreeRange{m_value, m_min, m_max, m_slider, m_updating}.fromMin();
    Q_EMIT valueChanged(this);
}

void SliderParameter_Double::handleMax()
{
    FreeRange{m_value, m_min, m_max, m_slider, m_updating}.fromMax();
    Q_EMIT valueChanged(this);
}

// ---- SliderParameter_Box_Double ------------------------------------------------

SliderParameter_Box_Double::SliderParameter_Box_Double(const QString& title, double value, double minimum,
                                                       double maximum)
    : BoxLayoutWidget(new QVBoxLayout, 0, 0)
{
    BoxLayoutWidget* row1 = addHBoxLayoutWidget(0, 0, 0);
    row1->addLabel(title, 0, Qt::AlignCenter);
    m_slider = makeSlider();
    row1->addWidget(m_slider, 10);
    BoxLayoutWidget* row2 = addHBoxLayoutWidget(0, 0, 0);
    row2->addLabel(QStringLiteral("Value:"), 0, Qt::AlignCenter);
    m_value = row2->addLineEdit(QString(), 3, this, SLOT(handleValue()));
    row2->addLabel(QStringLiteral("Min:"), 0, Qt::AlignCenter);
    m_min = row2->addLineEdit(QString(), 3, this, SLOT(handleMin()));
    row2->addLabel(QStringLiteral("Max:"), 0, Qt::AlignCenter);
    m_max = row2->addLineEdit(QString(), 3, this, SLOT(handleMax()));
    // Needs all three fields, so it comes after both rows are built.
    initialTexts(m_value, m_min, m_max, value, minimum, maximum);
    setSlider();
    connect(m_slider, SIGNAL(valueChanged(int)), this, SLOT(handleSlider(int)));
}

double SliderParameter_Box_Double::value()
{
    return Tools_Qt::readDouble(m_value, 0);
}

void SliderParameter_Box_Double::setSlider()
{
    FreeRange{m_value, m_min, m_max, m_slider, m_updating}.place();
}

void SliderParameter_Box_Double::handleSlider(int position)
{
    if (m_updating) return;
    FreeRange{m_value, m_min, m_max, m_slider, m_updating}.fromSlider(position);
    Q_EMIT valueChanged(this);
}

void SliderParameter_Box_Double::handleValue()
{
    FreeRange{m_value, m_min, m_max, m_slider, m_updating}.fromValue();
    Q_EMIT valueChanged(this);
}

void SliderParameter_Box_Double::handleMin()
{
    FreeRange{m_value, m_min, m_max, m_slider, m_updating}.fromMin();
    Q_EMIT valueChanged(this);
}

void SliderParameter_Box_Double::handleMax()
{
    FreeRange{m_value, m_min, m_max, m_slider, m_updating}.fromMax();
    Q_EMIT valueChanged(this);
}

// ---- SliderParameter_Grid_Double -----------------------------------------------

SliderParameter_Grid_Double::SliderParameter_Grid_Double(int id, GridLayoutHelpers* panel, int row,
                                                         const QString& label, double value, double minimum,
                                                         double maximum)
    : m_minimum(minimum), m_maximum(std::max(maximum, minimum + 1)), m_id(id)
{
    // The range is at least 1 wide (5..5 becomes 5..6), which also gives clamp the ordered limits
    // it requires.
    const double shown = std::clamp(value, m_minimum, m_maximum);
    m_slider = makeSlider();
    if (panel) {
        m_label = panel->addLabel(label, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        panel->addWidget(m_slider, row, 1);
        m_value = panel->addLineEdit(QString::number(shown, 'g', 6), row, 2, this, SLOT(handleValue()));
    } else {
        m_label = new QLabel(label);
        m_value = new QLineEdit(QString::number(shown, 'g', 6));
        // Connected by hand only here; with a panel the slot is handed to addLineEdit. In this
        // branch the widgets are put in no layout.
        connect(m_value, SIGNAL(returnPressed()), this, SLOT(handleValue()));
    }
    m_value->setMaximumWidth(80);
    setSlider();
    connect(m_slider, SIGNAL(valueChanged(int)), this, SLOT(handleSlider(int)));
}

// Held to the current range, unlike value() of the free-range forms, so the result can differ from
// the text in the field.
double SliderParameter_Grid_Double::value()
{
    return Tools_Qt::readDoubleClamped(m_value, m_minimum, m_minimum, m_maximum);
}

void SliderParameter_Grid_Double::setSlider()
{
    const double v = value();
    m_updating = true;
    m_slider->setValue(sliderPosition(v, m_minimum, m_maximum));
    m_updating = false;
}

void SliderParameter_Grid_Double::setValue(double value)
{
    // The range stays and the value gives way: 12 in 0..10 becomes 10. No signal is emitted.
    const double v = std::clamp(value, m_minimum, m_maximum);
    m_value->setText(Tools_Qt::numberText(v, m_maximum - m_minimum));
    setSlider();
}

// Only the slider is placed anew, with the value held to the new limits; no signal is emitted.
void SliderParameter_Grid_Double::setRange(double minimum, double maximum)
{
    m_minimum = minimum;
    m_maximum = std::max(maximum, minimum + 1);
    setSlider();
}

void SliderParameter_Grid_Double::setValueAndRange(double value, double minimum, double maximum)
{
    // The limits are set before setSlider, which reads the value through them: 50 would be cut by
    // an old range of 0..10 although the new one is 0..100.
    m_minimum = minimum;
    m_maximum = std::max(maximum, minimum + 1);
    m_value->setText(QString::number(value, 'g', 6));
    setSlider();
}

void SliderParameter_Grid_Double::handleSlider(int position)
{
    if (m_updating) return;
    const double scale = 1000.0 / std::max(0.1, m_maximum - m_minimum);
    // In -300..300 the scale is 1000 / 600, so position 500 gives 300 - 300 = 0. The width goes
    // along to numberText for the formatting.
    m_value->setText(Tools_Qt::numberText((position + m_minimum * scale) / scale, m_maximum - m_minimum));
    // Sends the id given at construction, so one slot can serve several rows.
    Q_EMIT valueChanged(m_id);
}

void SliderParameter_Grid_Double::handleValue()
{
    // Reads the typed text held to the range, so a number outside it puts the slider at an end.
    setSlider();
    Q_EMIT valueChanged(m_id);
}

// ---- AxisLockWidget ---------------------------------------------------------------

AxisLockWidget::AxisLockWidget(const QString& title) : GridLayoutGroupBox(title, 2, 2)
{
    m_lockCheck = addCheckBox(QStringLiteral("Axis locked"), 0, 1, this, SLOT(handleChange()));
    m_minimumEdit = addLabeledLineEdit(QStringLiteral("Minimum"), QStringLiteral("-300"), 1, this,
                                       SLOT(handleChange()));
    m_maximumEdit = addLabeledLineEdit(QStringLiteral("Maximum"), QStringLiteral("300"), 2, this,
                                       SLOT(handleChange()));
}

bool AxisLockWidget::locked() const
{
    return m_lockCheck->isChecked();
}

// The fallback is 0, not the -300 shown at the start. The two limits are read independently;
// neither is compared with the other.
double AxisLockWidget::minimum()
{
    return Tools_Qt::readDoubleClamped(m_minimumEdit, 0, -1e20, 1e20);
}

double AxisLockWidget::maximum()
{
    return Tools_Qt::readDoubleClamped(m_maximumEdit, 0, -1e20, 1e20);
}

// Serves the check box and both limits, so it also fires for a limit edited while the axis is
// unlocked. The signal carries no values; a listener asks locked(), minimum() and maximum().
void AxisLockWidget::handleChange()
{
    Q_EMIT lockChanged();
}

}  // namespace Tarnwick
