#pragma once

// The sweep of a dialog's fields that feed a job: every field bound to a
// declared option (checkOptionOnAccept) starts with a text OK takes, and
// gets texts its job cannot take,
// then Return, then the dialog's OK button; each must be refused under its
// field, naming what the job's declaration takes, with the dialog left open
// and nothing started. The fields are found through their bindings, so a
// field bound later is swept without a word here.

#include "data/Job/joboptions.h"
#include "qt/Shared/widgetdialog.h"
#include "tests/qt/Shared/launch_recorder_testing.h"
#include "tests/qt/Shared/modal_answers_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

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
// declared range (where the range has an end).
inline std::vector<QString> sweptTexts(const JobOption& option)
{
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
        const QString initial = edit->text();
        const std::string takes = "takes " + check->m_option.takes();
        for (const QString& text : sweptTexts(check->m_option)) {
            SCOPED_TRACE(check->m_option.key + " = \"" + text.toStdString() + "\" in \"" +
                         check->m_field.toStdString() + "\"");
            edit->setText(text);
            QTest::keyClick(edit, Qt::Key_Return);
            said.said.clear();
            d->m_button->click();
            EXPECT_FALSE(d->m_accepted);
            EXPECT_TRUE(d->isVisible());
            EXPECT_EQ(edit->text(), text);
            const std::vector<std::string> messages = said.of("message");
            EXPECT_EQ(messages.size(), 1u);
            if (messages.empty()) continue;
            EXPECT_EQ(messages[0].rfind(check->m_field.toStdString() + " / ", 0), 0u) << messages[0];
            EXPECT_NE(messages[0].find(takes), std::string::npos) << messages[0];
        }
        edit->setText(initial);
    }
    return swept;
}

// Every bound field that OK asks now starts with a text its own checks
// take, and OK takes the dialog as it is: a window's preset outside its
// job's range, or a field left empty, would have OK refuse a dialog the
// user did not touch. `state` names the moment for a failure.
inline void expectPresetsAccepted(WidgetDialog* d, ScriptedAsk& said, const char* state)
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

// Opens each dialog once, checks that it starts with texts OK takes (as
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
            if (!d) return;
            if (dialog.prepare) dialog.prepare(d);
            expectPresetsAccepted(d, *scope.ask, "as opened");
            for (QCheckBox* box : d->findChildren<QCheckBox*>()) box->setChecked(true);
            expectPresetsAccepted(d, *scope.ask, "every check box ticked");
            swept = sweepBoundFields(d, *scope.ask);
            d->handleCancel();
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
