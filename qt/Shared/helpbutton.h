#pragma once

#include <QPushButton>
#include <QString>

namespace Tarnwick {

// A push button with the question icon that keeps a help topic. There is no
// help viewer behind it yet: a click hands the topic on and shows nothing.
class HelpButton : public QPushButton {
    Q_OBJECT
public:
    HelpButton(QWidget* parent, const QString& text, const QString& helpSource);

    QString m_helpSource;

public Q_SLOTS:
    void handleClick();
};

// "Open SEG-Y dictionary editor": starts the SEG-Y map editor tool as a
// process of its own, with an empty record.
class PushButtonSegyDictionary : public QPushButton {
    Q_OBJECT
public:
    PushButtonSegyDictionary();

public Q_SLOTS:
    void handleClick();
};

}  // namespace Tarnwick
