#pragma once

// Driving a modal QWizard as the user would: Next page by page, and one
// scripted step each time a wizard opens, also when the same wizard opens
// again after it was finished.

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWizard>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <utility>
#include <vector>

namespace Tarnwick::Test {

// Next up to the last page, then Finish. A page that does not let the user
// go on stops this with false; the wizard is then still open on that page.
inline bool nextToFinish(QWizard* wizard)
{
    while (wizard->currentId() != wizard->pageIds().back()) {
        const int at = wizard->currentId();
        wizard->next();
        if (wizard->currentId() == at) return false;
    }
    wizard->accept();
    return true;
}

// The wizard that opens next (from a modal loop started after this call)
// gets `fill`, then Next up to Finish; it is cancelled instead when `finish`
// is false or a page does not let it go on. `ran`, when given, is set once
// `fill` has had the wizard.
inline void onNextWizard(const std::function<void(QWizard*)>& fill, bool finish = true, bool* ran = nullptr)
{
    QTimer::singleShot(0, [fill, finish, ran] {
        auto* wizard = qobject_cast<QWizard*>(QApplication::activeModalWidget());
        ASSERT_NE(wizard, nullptr);
        if (ran) *ran = true;
        fill(wizard);
        if (!finish || !nextToFinish(wizard)) wizard->reject();
    });
}

// Each opening of a wizard gets the next step; with no step left the wizard
// is cancelled, so that a test never hangs.
class WizardSteps {
public:
    using Step = std::function<void(QWizard*)>;

    explicit WizardSteps(std::vector<Step> steps) : m_steps(steps.begin(), steps.end())
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }

    int m_opened = 0;

private:
    void poll()
    {
        auto* wizard = qobject_cast<QWizard*>(QApplication::activeModalWidget());
        if (!wizard || !wizard->isVisible() || wizard == m_current) return;
        m_current = wizard;
        ++m_opened;
        QObject::connect(wizard, &QDialog::finished, &m_timer, [this] { m_current = nullptr; });
        Step step = m_steps.empty() ? Step([](QWizard* w) { w->reject(); }) : m_steps.front();
        if (!m_steps.empty()) m_steps.pop_front();
        // Outside this timer's handler, from within the wizard's own loop.
        QPointer<QWizard> target(wizard);
        QTimer::singleShot(0, wizard, [step, target] {
            if (target) step(target);
        });
    }

    QTimer m_timer;
    QPointer<QWizard> m_current;
    std::deque<Step> m_steps;
};

}  // namespace Tarnwick::Test
