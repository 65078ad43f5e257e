#pragma once

// Answers the modal dialogs a window opens while a test drives it: a timer
// looks for the active modal widget, records its title (and a message box's
// text) and runs the next scripted step on it; with no step left the dialog
// is rejected (a message box, which has only its OK button, accepted). Controls of option dialogs are found by their label texts.

#include "qt/Shared/widgetdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace Tarnwick::Test {

struct ModalSeen {
    QString title;
    QString text;  // a message box's text, else empty
};

class ModalScript {
public:
    using Step = std::function<void(QWidget*)>;

    ModalScript()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start(10);
    }

    // The next dialog: `fill` runs on it, then it is accepted (OK).
    ModalScript& ok(const std::function<void(QWidget*)>& fill = {})
    {
        m_steps.push_back([fill](QWidget* w) {
            if (fill) fill(w);
            accept(w);
        });
        return *this;
    }
    // The next dialog is cancelled.
    ModalScript& cancel()
    {
        m_steps.push_back([](QWidget* w) { reject(w); });
        return *this;
    }

    std::vector<ModalSeen> seen;

    static void accept(QWidget* w)
    {
        if (auto* dialog = qobject_cast<WidgetDialog*>(w)) dialog->handleAccept();
        else if (auto* box = qobject_cast<QMessageBox*>(w)) box->accept();
        else if (auto* plain = qobject_cast<QDialog*>(w)) plain->accept();
    }
    static void reject(QWidget* w)
    {
        if (auto* dialog = qobject_cast<WidgetDialog*>(w)) dialog->handleCancel();
        else if (auto* box = qobject_cast<QMessageBox*>(w)) box->accept();  // its one button
        else if (auto* plain = qobject_cast<QDialog*>(w)) plain->reject();
        else w->close();
    }

    // The control in column 1 of the grid row whose column-0 label reads `label`.
    template <typename T>
    static T* field(QWidget* dialog, const QString& label)
    {
        for (QLabel* l : dialog->findChildren<QLabel*>()) {
            if (l->text() != label || !l->parentWidget()) continue;
            auto* grid = qobject_cast<QGridLayout*>(l->parentWidget()->layout());
            if (!grid) continue;
            const int index = grid->indexOf(l);
            if (index < 0) continue;
            int row = 0, column = 0, rs = 0, cs = 0;
            grid->getItemPosition(index, &row, &column, &rs, &cs);
            QLayoutItem* item = grid->itemAtPosition(row, column + 1);
            if (item && qobject_cast<T*>(item->widget())) return qobject_cast<T*>(item->widget());
        }
        return nullptr;
    }
    static void setText(QWidget* dialog, const QString& label, const QString& text)
    {
        if (auto* edit = field<QLineEdit>(dialog, label)) edit->setText(text);
    }
    static void check(QWidget* dialog, const QString& text)
    {
        for (QCheckBox* box : dialog->findChildren<QCheckBox*>())
            if (box->text() == text) box->setChecked(true);
    }
    static void choose(QWidget* dialog, const QString& label, const QString& item)
    {
        if (auto* combo = field<QComboBox>(dialog, label)) combo->setCurrentIndex(combo->findText(item));
    }

private:
    void poll()
    {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w == m_last) return;
        m_last = w;
        ModalSeen s{w->windowTitle(), QString()};
        if (auto* box = qobject_cast<QMessageBox*>(w)) s.text = box->text();
        seen.push_back(s);
        Step step = m_steps.empty() ? Step([](QWidget* d) { reject(d); }) : m_steps.front();
        if (!m_steps.empty()) m_steps.pop_front();
        // A dialog can be active before its exec() loop runs; answering it
        // from inside that loop makes sure the loop ends.
        QTimer::singleShot(30, w, [step, w] { step(w); });
    }

    QTimer m_timer;
    QPointer<QWidget> m_last;
    std::deque<Step> m_steps;
};

}  // namespace Tarnwick::Test
