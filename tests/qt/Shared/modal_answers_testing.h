#pragma once

// Window tests: modal dialogs answered in order by scripted steps, every
// modal seen recorded (title, and the text of message boxes), and program
// launches caught by the launch recorder.

#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/widgetdialog.h"
#include "tests/qt/Shared/launch_recorder_testing.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tarnwick::Test {

struct SeenModal {
    QString title;
    QString text;  // message boxes only
};

// Each modal that opens gets the next step; with no step left it is
// rejected (a dialog) or closed (a message box), so that a test never hangs.
// Where several are alive, one answers each modal: the newest that has a
// step left, else the newest. Which one's timer fires first does not
// decide it, so a test that opens a second set of answers while the first
// still lives is not answered by the first one's default.
class ModalAnswers {
public:
    using Step = std::function<void(QWidget*)>;

    ModalAnswers()
    {
        live().push_back(this);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }
    ~ModalAnswers() { live().erase(std::find(live().begin(), live().end(), this)); }
    ModalAnswers(const ModalAnswers&) = delete;
    ModalAnswers& operator=(const ModalAnswers&) = delete;

    ModalAnswers& then(Step step)
    {
        m_steps.push_back(std::move(step));
        return *this;
    }
    // The next modal: `fill` runs on it, then it is accepted (OK).
    ModalAnswers& ok(std::function<void(QWidget*)> fill = {})
    {
        return then([fill](QWidget* w) {
            if (fill) fill(w);
            accept()(w);
        });
    }
    // The next modal is cancelled (a message box closed with its OK button).
    ModalAnswers& cancel()
    {
        return then([](QWidget* w) {
            if (auto* b = qobject_cast<QMessageBox*>(w)) b->done(QMessageBox::Ok);
            else reject()(w);
        });
    }

    // Common steps. A WidgetDialog that refuses OK (its check said why and
    // it stays open) is then cancelled, so that the run ends.
    static Step accept(std::function<void(WidgetDialog*)> fill = nullptr)
    {
        return [fill](QWidget* w) {
            if (auto* d = qobject_cast<WidgetDialog*>(w)) {
                if (fill) fill(d);
                d->handleAccept();
                if (!d->m_accepted) d->handleCancel();
            } else if (auto* b = qobject_cast<QMessageBox*>(w)) {
                b->done(QMessageBox::Ok);
            } else if (auto* q = qobject_cast<QDialog*>(w)) {
                q->accept();
            }
        };
    }
    static Step button(QMessageBox::StandardButton which)
    {
        return [which](QWidget* w) {
            if (auto* b = qobject_cast<QMessageBox*>(w)) b->done(which);
        };
    }
    static Step reject()
    {
        return [](QWidget* w) {
            if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
        };
    }

    std::vector<SeenModal> m_seen;

private:
    static std::vector<ModalAnswers*>& live()
    {
        static std::vector<ModalAnswers*> answers;
        return answers;
    }
    // The set of answers that takes the next modal.
    static ModalAnswers* answering()
    {
        for (auto it = live().rbegin(); it != live().rend(); ++it)
            if (!(*it)->m_steps.empty()) return *it;
        return live().back();
    }
    void poll()
    {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) return;
        for (const ModalAnswers* other : live())
            if (other != this)
                for (const QPointer<QWidget>& handled : other->m_handled)
                    if (handled == w) return;
        if (answering() != this) return;
        // One step per modal: a modal answered before (one that opened
        // another, or is still closing) is left alone while it lives.
        for (const QPointer<QWidget>& handled : m_handled)
            if (handled == w) return;
        m_handled.emplace_back(w);
        SeenModal seen{w->windowTitle(), QString()};
        if (auto* b = qobject_cast<QMessageBox*>(w)) seen.text = b->text();
        m_seen.push_back(seen);
        Step step = m_steps.empty() ? defaultStep() : m_steps.front();
        if (!m_steps.empty()) m_steps.pop_front();
        // Run outside this timer's handler, so that modals the step opens
        // are answered too (a timer never fires inside its own handler),
        // and a little later: a dialog can be active before its exec() loop
        // runs, and answering it from inside that loop makes sure it ends.
        QPointer<QWidget> target(w);
        QTimer::singleShot(30, w, [step, target] {
            if (target) step(target);
        });
    }
    static Step defaultStep()
    {
        return [](QWidget* w) {
            if (auto* b = qobject_cast<QMessageBox*>(w)) b->done(QMessageBox::No);
            else if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
        };
    }

    QTimer m_timer;
    std::vector<QPointer<QWidget>> m_handled;
    std::deque<Step> m_steps;
};

// Runs a wizard page's validatePage with its message boxes answered; the
// result and the "title / text" of every box seen.
template <class Page>
std::pair<bool, std::vector<QString>> validated(Page& page)
{
    ModalAnswers answers;
    const bool ok = page.validatePage();
    std::vector<QString> texts;
    for (const auto& seen : answers.m_seen) texts.push_back(seen.title + " / " + seen.text);
    return {ok, texts};
}

// The control right of the grid cell whose label reads `label`, anywhere
// below `root`; null when there is none.
template <class T>
T* labeledControl(QWidget* root, const QString& label)
{
    for (QLabel* l : root->findChildren<QLabel*>()) {
        if (l->text() != label || !l->parentWidget()) continue;
        auto* grid = qobject_cast<QGridLayout*>(l->parentWidget()->layout());
        if (!grid) continue;
        const int index = grid->indexOf(l);
        if (index < 0) continue;
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        if (QLayoutItem* item = grid->itemAtPosition(row, column + 1))
            if (auto* w = qobject_cast<T*>(item->widget())) return w;
    }
    return nullptr;
}

// Return pressed in a line edit, as a user ends typing before the button:
// whatever a window does on Return (a live display) runs first.
inline void pressReturn(QLineEdit* edit)
{
    if (!edit) return;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(edit, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(edit, &release);
}

// Filling option dialogs: the line edit or combo box by its label, check
// boxes by their own text.
inline void setLabeledText(QWidget* dialog, const QString& label, const QString& text)
{
    if (auto* edit = labeledControl<QLineEdit>(dialog, label)) edit->setText(text);
}
inline void chooseLabeled(QWidget* dialog, const QString& label, const QString& item)
{
    if (auto* combo = labeledControl<QComboBox>(dialog, label)) combo->setCurrentIndex(combo->findText(item));
}
inline void checkBoxNamed(QWidget* dialog, const QString& text)
{
    for (QCheckBox* box : dialog->findChildren<QCheckBox*>())
        if (box->text() == text) box->setChecked(true);
}

// In an open WidgetDialog: each text typed into the field of its label is
// refused by OK, which keeps the dialog open with the text, and one message
// (`said`, the scripted messages, cleared before each case) is titled with
// the label; the field then gets its first text back. Each case is tried
// twice: typed then OK, and typed, Return, then OK.
template <typename SaidList>
void expectRefusedOnOk(QWidget* dialog, SaidList& said,
                       const std::vector<std::pair<const char*, const char*>>& cases)
{
    auto* d = qobject_cast<WidgetDialog*>(dialog);
    ASSERT_NE(d, nullptr);
    for (const auto& [label, text] : cases)
        for (const bool withReturn : {false, true}) {
            SCOPED_TRACE(std::string(label) + " = " + text + (withReturn ? ", Return" : ""));
            auto* edit = labeledControl<QLineEdit>(dialog, label);
            ASSERT_NE(edit, nullptr);
            const QString initial = edit->text();
            edit->setText(text);
            if (withReturn) pressReturn(edit);
            said.clear();
            d->handleAccept();
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(edit->text(), text);
            ASSERT_EQ(said.size(), 1u);
            EXPECT_EQ(said[0].title, label);
            edit->setText(initial);
        }
}

// What a WidgetDialog did with OK: whether it closed, and the texts of its
// line edits named by their labels afterwards.
struct OkOutcome {
    bool closed = true;
    std::map<QString, QString> texts;
};
// Runs `open`, whose dialog gets the `typed` texts (line edits by label) and
// OK (with `withReturn`, Return in each field first, as a user ends typing);
// the dialog is cancelled afterwards, so that a refusal ends the run.
inline OkOutcome pressOkWith(const std::function<void()>& open,
                             const std::vector<std::pair<QString, QString>>& typed, bool withReturn = false)
{
    OkOutcome outcome;
    ModalAnswers answers;
    answers.then([&](QWidget* w) {
        auto* d = qobject_cast<WidgetDialog*>(w);
        if (!d) return;
        for (const auto& [label, text] : typed) {
            setLabeledText(d, label, text);
            if (withReturn) pressReturn(labeledControl<QLineEdit>(d, label));
        }
        d->handleAccept();
        outcome.closed = d->m_accepted || !d->isVisible();
        for (const auto& [label, text] : typed)
            if (auto* edit = labeledControl<QLineEdit>(d, label)) outcome.texts[label] = edit->text();
        d->handleCancel();
    });
    testing::internal::CaptureStdout();
    open();
    testing::internal::GetCapturedStdout();
    return outcome;
}

}  // namespace Tarnwick::Test
