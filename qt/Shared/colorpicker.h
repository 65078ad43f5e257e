#pragma once

#include <QColor>
#include <QWidget>

namespace Tarnwick {

// A colour swatch: it fills itself with `m_color`, and a click asks for a new
// colour (Qt's colour dialog "Select color", starting at white). Owners read
// `m_color` directly. A cancelled dialog keeps the colour; `colorChanged()`
// is emitted after every dialog.
class ColorPicker : public QWidget {
    Q_OBJECT
public:
    explicit ColorPicker(const QColor& color, QWidget* parent = nullptr);

    QColor m_color;

Q_SIGNALS:
    void colorChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace Tarnwick
