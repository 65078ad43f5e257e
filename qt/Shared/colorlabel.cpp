/*
 * Wraps a text in an HTML font tag so that a QLabel shows it coloured; the five colour functions
 * differ only in the tag they hand to one shared helper. ColorLabel builds on them and turns mouse
 * presses into a signal.
 */
#include "qt/Shared/colorlabel.h"

#include <QMouseEvent>

namespace Tarnwick {

namespace {

// A null label is ignored, so the colour functions need no check of their own. Blue "Done" becomes
// "<font color=blue>Done</font>".
void setTagged(QLabel* label, const char* tag, const QString& text)
{
    if (!label) return;
    label->setText(QString::fromLatin1(tag) + text + QStringLiteral("</font>"));
}

}  // namespace

void label_setText_blue(QLabel* label, const QString& text)
{
    setTagged(label, "<font color=blue>", text);
}

void label_setText_red(QLabel* label, const QString& text)
{
    setTagged(label, "<font color=red>", text);
}

void label_setText_green(QLabel* label, const QString& text)
{
    setTagged(label, "<font color=green>", text);
}

void label_setText_darkgreen(QLabel* label, const QString& text)
{
    setTagged(label, "<font color=darkgreen>", text);
}

void label_setText_black(QLabel* label, const QString& text)
{
    setTagged(label, "<font color=black>", text);
}

ColorLabel::ColorLabel(QWidget* parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
}

ColorLabel::ColorLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setAlignment(Qt::AlignCenter);
}

ColorLabel* ColorLabel::create(const QString& text)
{
    auto* label = new ColorLabel();
    label_setText_blue(label, text);
    // Needed after construction, because the constructor centres the text.
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

ColorLabel* ColorLabel::createLeft(const QString& text)
{
    auto* label = new ColorLabel();
    label_setText_red(label, text);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

// QLabel's own press handling is not called; receivers run before the event is accepted.
void ColorLabel::mousePressEvent(QMouseEvent* event)
{
    Q_EMIT mousePressed();
    if (event) event->accept();
}

}  // namespace Tarnwick
