#pragma once

// The sweep of a dialog's fields that feed a job: every field bound to a
// declared option (checkOptionOnAccept) starts with a text OK takes, and
// gets texts its job cannot take,
// then Return, then the dialog's OK button; each must be refused under its
// field, naming what the job's declaration takes, with the dialog left open
// and nothing started. The fields are found through their bindings, so a
// field bound later is swept without a word here; a field of such a dialog
// that is neither bound nor marked as feeding no option (feedsNoOption)
// fails it.

#include "data/Job/joboptions.h"
#include "qt/Shared/widgetdialog.h"
#include "tests/qt/Shared/launch_recorder_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWizard>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

namespace Tarnwick::Test {

// What a bound field is swept with: texts that are not numbers, an empty
// one, and, for a number or count, one just below and one just above the
// declared range (where the range has an end); for a name, texts that
// cannot be one path component.
inline std::vector<QString> sweptTexts(const JobOption& option)
{
    if (option.kind == JobOption::Kind::Name)
        return {QStringLiteral("a/b"), QString(), QStringLiteral(".."), QStringLiteral("a\\b"), QStringLiteral(" a")};
    std::vector<QString> texts = {QStringLiteral("abc"), QString(), QStringLiteral("nan"), QStringLiteral("inf")};
    if (option.kind != JobOption::Kind::Number && option.kind != JobOption::Kind::Count) return texts;
    const double big = std::numeric_limits<double>::max() / 4;
    if (option.minimum > -big)
        texts.push_back(QString::number(option.minimum - std::max(1.0, std::fabs(option.minimum)), 'g', 12));
    if (option.maximum < big)
        texts.push_back(QString::number(option.maximum + std::max(1.0, std::fabs(option.maximum)), 'g', 12));
    return texts;
}

// A dialog that starts a job: `open` runs the window's command; `prepare`
// (may be empty) fills what the dialog needs besides its bound fields (an
// output folder), so that only the swept field can be refused.
struct SweptDialog {
    const char* name;
    std::function<void()> open;
    std::function<void(QWidget*)> prepare;
};

// Sweeps the field `edit` that `check` binds: each swept text typed, then
// Return, then `press` (the window's button); `stillOpen` then tells that the
// window took nothing. The refusal must be said once, under the field,
// naming what the job takes; the field keeps the text, and gets its first
// text back at the end.
inline void sweepField(const OptionAcceptCheck* check, QLineEdit* edit, ScriptedAsk& said,
                       const std::function<void()>& press, const std::function<void()>& stillOpen)
{
    const QString initial = edit->text();
    const std::string takes = "takes " + check->m_option.takes();
    for (const QString& text : sweptTexts(check->m_option)) {
        SCOPED_TRACE(check->m_option.key + " = \"" + text.toStdString() + "\" in \"" + check->m_field.toStdString() +
                     "\"");
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
        said.said.clear();
        press();
        stillOpen();
        EXPECT_EQ(edit->text(), text);
        const std::vector<std::string> messages = said.of("message");
        EXPECT_EQ(messages.size(), 1u);
        if (messages.empty()) continue;
        EXPECT_EQ(messages[0].rfind(check->m_field.toStdString() + " / ", 0), 0u) << messages[0];
        EXPECT_NE(messages[0].find(takes), std::string::npos) << messages[0];
        // And why, where the declaration says more (the name check's reason).
        const std::string why = text.trimmed().isEmpty() ? std::string()
                                                         : JobOptions::reason(check->m_option, text.toStdString());
        if (!why.empty()) EXPECT_NE(messages[0].find(why), std::string::npos) << messages[0];
    }
    edit->setText(initial);
}

// Sweeps the open dialog `d` (said: the scripted messages); a field whose
// check is not asked now (its flag is off) is left. The number of fields
// swept.
inline int sweepBoundFields(WidgetDialog* d, ScriptedAsk& said)
{
    int swept = 0;
    for (const OptionAcceptCheck* check : d->findChildren<const OptionAcceptCheck*>()) {
        auto* edit = qobject_cast<QLineEdit*>(check->parent());
        if (!edit || !check->asked()) continue;
        ++swept;
        sweepField(
            check, edit, said, [d] { d->m_button->click(); },
            [d] {
                EXPECT_FALSE(d->m_accepted);
                EXPECT_TRUE(d->isVisible());
            });
    }
    return swept;
}

// The same for an open wizard: each bound field is swept on its own page,
// reached with Next from the first, and pressed with that page's Next (or
// Finish on the last page); the wizard must stay on the page.
inline int sweepWizardFields(QWizard* w, ScriptedAsk& said)
{
    int swept = 0;
    for (const OptionAcceptCheck* check : w->findChildren<const OptionAcceptCheck*>()) {
        auto* edit = qobject_cast<QLineEdit*>(check->parent());
        if (!edit || !check->asked()) continue;
        w->restart();
        while (!w->currentPage()->isAncestorOf(edit) && w->currentId() != w->pageIds().back()) w->next();
        if (!w->currentPage()->isAncestorOf(edit)) continue;  // a field on no page
        ++swept;
        const int page = w->currentId();
        const bool last = page == w->pageIds().back();
        QAbstractButton* button = w->button(last ? QWizard::FinishButton : QWizard::NextButton);
        sweepField(
            check, edit, said, [button] { button->click(); },
            [w, page] {
                EXPECT_TRUE(w->isVisible());
                EXPECT_EQ(w->currentId(), page);
            });
    }
    return swept;
}

// Every bound field that OK asks now starts with a text its own checks
// take, and OK takes the dialog as it is: a window's preset outside its
// job's range, or a field left empty, would have OK refuse a dialog the
// user did not touch. `state` names the moment for a failure.
inline void expectPresetsAccepted(QWidget* d, ScriptedAsk& said, const char* state)
{
    SCOPED_TRACE(state);
    for (const OptionAcceptCheck* check : d->findChildren<const OptionAcceptCheck*>()) {
        auto* edit = qobject_cast<QLineEdit*>(check->parent());
        if (!edit || !check->asked()) continue;
        SCOPED_TRACE(check->m_option.key + " starts with \"" + edit->text().toStdString() + "\" in \"" +
                     check->m_field.toStdString() + "\"");
        EXPECT_FALSE(edit->text().trimmed().isEmpty());
        for (const DialogAcceptCheck* own :
             edit->findChildren<const DialogAcceptCheck*>(QString(), Qt::FindDirectChildrenOnly)) {
            said.said.clear();
            EXPECT_TRUE(own->passes(d)) << testing::PrintToString(said.of("message"));
        }
    }
    said.said.clear();
    EXPECT_TRUE(fieldsAccepted(d)) << testing::PrintToString(said.of("message"));
    said.said.clear();
}

// The fields of `w` a user types into that are neither bound to a key their
// job declares (checkOptionOnAccept) nor marked as feeding no option
// (feedsNoOption), each named for a failure. The line edits of spin and combo
// boxes are theirs, a read-only field takes no typing, and the fields of a
// stream editor fill the stream's own items, which check them.
inline std::vector<std::string> unboundFields(QWidget* w)
{
    std::vector<std::string> unbound;
    for (QLineEdit* edit : w->findChildren<QLineEdit*>()) {
        if (edit->isReadOnly() || optionCheckOf(edit) || noOptionFieldOf(edit)) continue;
        bool owned = false;
        for (QObject* p = edit->parent(); p && p != w && !owned; p = p->parent())
            owned = p->inherits("QAbstractSpinBox") || p->inherits("QComboBox") ||
                    p->inherits("Tarnwick::StreamEditorWidget");
        if (owned) continue;
        std::string name = edit->objectName().toStdString();
        // Else the label of its row, as the windows lay fields out.
        if (name.empty())
            if (auto* grid = edit->parentWidget() ? qobject_cast<QGridLayout*>(edit->parentWidget()->layout()) : nullptr)
                if (const int at = grid->indexOf(edit); at >= 0) {
                    int row = 0, column = 0, rows = 0, columns = 0;
                    grid->getItemPosition(at, &row, &column, &rows, &columns);
                    for (int c = column - 1; c >= 0 && name.empty(); --c)
                        if (QLayoutItem* item = grid->itemAtPosition(row, c))
                            if (auto* label = qobject_cast<QLabel*>(item->widget()))
                                name = "\"" + label->text().toStdString() + "\"";
                }
        unbound.push_back(name.empty() ? "a field holding \"" + edit->text().toStdString() + "\"" : name);
    }
    return unbound;
}

// Opens each dialog (or wizard) once, checks that it starts with texts OK takes (as
// opened after `prepare`, and again with every check box ticked, so that
// the options a flag switches on are asked too), and sweeps it; afterwards
// nothing was started and no launch record is left.
inline void sweepDialogs(const std::vector<SweptDialog>& dialogs)
{
    for (const SweptDialog& dialog : dialogs) {
        SCOPED_TRACE(dialog.name);
        ScriptedAskScope scope;
        LaunchRecorder launches;
        int swept = -1;
        ModalAnswers answers;
        answers.then([&](QWidget* w) {
            auto* d = qobject_cast<WidgetDialog*>(w);
            auto* wizard = qobject_cast<QWizard*>(w);
            if (!d && !wizard) return;
            if (dialog.prepare) dialog.prepare(w);
            EXPECT_EQ(unboundFields(w), std::vector<std::string>())
                << "fields that are neither bound to a key the job declares nor marked as feeding no option";
            expectPresetsAccepted(w, *scope.ask, "as opened");
            for (QCheckBox* box : w->findChildren<QCheckBox*>()) box->setChecked(true);
            expectPresetsAccepted(w, *scope.ask, "every check box ticked");
            if (d) {
                swept = sweepBoundFields(d, *scope.ask);
                d->handleCancel();
            } else {
                swept = sweepWizardFields(wizard, *scope.ask);
                wizard->reject();
            }
        });
        testing::internal::CaptureStdout();
        dialog.open();
        // The failures above were said into the captured output too.
        const std::string out = testing::internal::GetCapturedStdout();
        if (testing::Test::HasFailure()) std::cout << out;
        EXPECT_GT(swept, 0) << "no field bound to a declared option was found";
        EXPECT_TRUE(launchRecordsLeft().empty());
        EXPECT_TRUE(launches.none());
    }
}

}  // namespace Tarnwick::Test
