#pragma once

#include <QLabel>

namespace Tarnwick {

// Status and value texts in colour: the label's text becomes the font tag,
// the text and "</font>", shown as rich text. The text is not escaped:
// callers pass their own markup (QLabel runs no scripts).
void label_setText_blue(QLabel* label, const QString& text);
void label_setText_red(QLabel* label, const QString& text);
void label_setText_green(QLabel* label, const QString& text);
// Passed checks: "<font color=darkgreen>".
void label_setText_darkgreen(QLabel* label, const QString& text);
void label_setText_black(QLabel* label, const QString& text);

// The label of value cells and clickable titles: centred, and a press of any
// button emits `mousePressed()` (the press is not passed on).
class ColorLabel : public QLabel {
    Q_OBJECT
public:
    explicit ColorLabel(QWidget* parent = nullptr);
    explicit ColorLabel(const QString& text, QWidget* parent = nullptr);

    // Parentless, blue text, aligned left and vertically centred.
    static ColorLabel* create(const QString& text);
    // The same in red.
    static ColorLabel* createLeft(const QString& text);

Q_SIGNALS:
    void mousePressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace Tarnwick
