#pragma once

// The tomography update wizards and new-model forms (AANS and VNS): what
// they hand the job, and a refused "New model name", which they must say
// and keep everything typed.

#include "data/Shared/datastore.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"
#include "qt/Shared/widgetdialog.h"
#include "tests/qt/Shared/launch_recorder_testing.h"
#include "tests/qt/Shared/scripted_dialogs_testing.h"
#include "tests/qt/Shared/tab_pages_testing.h"
#include "tests/qt/Shared/wizard_testing.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QWizard>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Test {

// The texts of a record by key; empty without a record.
using RecordKeys = std::map<std::string, std::string>;
inline RecordKeys keysOf(const std::shared_ptr<DataStore>& record)
{
    RecordKeys keys;
    if (!record) return keys;
    for (const std::string& k : record->value_keys()) keys[k] = record->value_get(k, "");
    return keys;
}

// The radio button of `w` showing `text`; a failure and null when it has none.
inline QRadioButton* radio(QWidget* w, const QString& text)
{
    for (QRadioButton* r : w->findChildren<QRadioButton*>())
        if (r->text() == text) return r;
    ADD_FAILURE() << "no radio " << text.toStdString();
    return nullptr;
}

// One run: `name` is typed on the options page (with `atFinish` only once
// the last page is reached, so that Finish meets it).
struct RefusedModelName {
    const char* name;
    bool atFinish;
    std::string said;  // "title / text" of the refusal
};

// `open` opens the wizard. Texts of `typed` go into the line edits named by
// their keys and the standard MPI computation is chosen; the refusal must be
// said once, the wizard then showing its options page with all of that;
// "New model name" then gets `fixed` and the wizard finishes. The texts of
// the record the MPI worker's file got.
inline std::map<std::string, std::string> runWithRefusedModelName(const std::function<void()>& open,
                                                                  const RefusedModelName& c, const QString& fixed,
                                                                  const std::map<std::string, std::string>& typed)
{
    SCOPED_TRACE(std::string("\"") + c.name + "\"" + (c.atFinish ? " at Finish" : ""));
    ScriptedAskScope scope;
    LaunchRecorder launches;
    const std::string mpiFile = VelmoraAppData::instance().velmoraPath().text() + "/dovrik_mpi.data";
    VelmoraFileSystem::instance().file_remove(VelmoraAppData::root_path_of(mpiFile));
    auto edit = [](QWizard* w, const std::string& key) { return w->findChild<QLineEdit*>(QString::fromStdString(key)); };
    auto mpi = [](QWizard* w) { return radio(w, "Distributed via MPI - standard approach"); };
    auto keptAndSaid = [&](QWizard* w) {
        EXPECT_EQ(w->currentPage()->title(), "Options");
        for (const auto& [key, text] : typed) EXPECT_EQ(edit(w, key)->text().toStdString(), text) << key;
        EXPECT_TRUE(mpi(w)->isChecked());
        EXPECT_EQ(scope.ask->boxes(), std::vector<std::string>{c.said});
        edit(w, "leName")->setText(fixed);
        EXPECT_TRUE(nextToFinish(w));
    };
    std::vector<WizardSteps::Step> steps = {[&](QWizard* w) {
        for (const auto& [key, text] : typed) edit(w, key)->setText(QString::fromStdString(text));
        mpi(w)->setChecked(true);
        if (c.atFinish) {
            while (w->currentId() != w->pageIds().back()) w->next();
            edit(w, "leName")->setText(c.name);
            w->accept();
            return;
        }
        edit(w, "leName")->setText(c.name);
        EXPECT_FALSE(nextToFinish(w));
        keptAndSaid(w);
    }};
    if (c.atFinish) steps.push_back(keptAndSaid);
    WizardSteps wizards(steps);
    testing::internal::CaptureStdout();
    open();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(wizards.m_opened, c.atFinish ? 2 : 1);
    EXPECT_TRUE(launches.none());
    return keysOf(VelmoraFileSystem::instance().dataStore_read(VelmoraAppData::root_path_of(mpiFile)));
}

// A number field of a tomography wizard the job would read with a default
// or a bound: `text` typed into the line edit named `key` (with the check
// box named `box` ticked first, when given) is refused under `label`. With
// `atFinish` the text is typed only on the last page, so that Finish meets it.
struct RefusedNumber {
    const char* key;
    const char* text;
    const char* label;
    const char* box = nullptr;
    bool atFinish = false;
};

// `open` opens the wizard; the MPI computation is chosen, so that a worker
// file would be written. The refusal is said once under the field's label,
// the wizard shows the page of the field with the text kept, and neither a
// job is started nor a worker file written.
inline void expectNumberRefused(const std::function<void()>& open, const RefusedNumber& c)
{
    SCOPED_TRACE(std::string(c.key) + " \"" + c.text + "\"" + (c.atFinish ? " at Finish" : ""));
    ScriptedAskScope scope;
    LaunchRecorder launches;
    const std::string mpiFile = VelmoraAppData::instance().velmoraPath().text() + "/dovrik_mpi.data";
    VelmoraFileSystem::instance().file_remove(VelmoraAppData::root_path_of(mpiFile));
    auto edit = [&c](QWizard* w) { return w->findChild<QLineEdit*>(QString::fromLatin1(c.key)); };
    auto keptAndSaid = [&](QWizard* w) {
        ASSERT_NE(edit(w), nullptr);
        EXPECT_EQ(edit(w)->text().toStdString(), c.text);
        ASSERT_EQ(scope.ask->said.size(), 1u);
        EXPECT_EQ(scope.ask->said[0].title, c.label);
        w->reject();
    };
    std::vector<WizardSteps::Step> steps = {[&](QWizard* w) {
        ASSERT_NE(edit(w), nullptr);
        if (c.box) w->findChild<QCheckBox*>(QString::fromLatin1(c.box))->setChecked(true);
        radio(w, "Distributed via MPI - standard approach")->setChecked(true);
        if (c.atFinish) {
            while (w->currentId() != w->pageIds().back()) w->next();
            edit(w)->setText(c.text);
            w->accept();
            return;
        }
        edit(w)->setText(c.text);
        // Next stops on the field's page, or Finish on the last one.
        nextToFinish(w);
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->currentPage()->isAncestorOf(edit(w)));
        keptAndSaid(w);
    }};
    if (c.atFinish) steps.push_back(keptAndSaid);
    WizardSteps wizards(steps);
    testing::internal::CaptureStdout();
    open();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(wizards.m_opened, c.atFinish ? 2 : 1);
    EXPECT_TRUE(launches.none());
    EXPECT_FALSE(VelmoraFileSystem::instance().file_exists(VelmoraAppData::root_path_of(mpiFile)));
}

// `form` shown in an option dialog: OK is refused, saying `said` alone, and
// the form's "New model name" keeps its text.
template <class Form>
void expectNewModelFormRefusedOnOk(std::unique_ptr<Form> form, ScriptedAsk& ask, const std::string& said)
{
    ask.said.clear();
    QLineEdit* name = form->m_leName;
    const QString typed = name->text();
    WidgetDialog dialog(nullptr, "New model", form.release());
    dialog.handleAccept();
    EXPECT_FALSE(dialog.m_accepted);
    EXPECT_EQ(name->text(), typed);
    EXPECT_EQ(ask.boxes(), std::vector<std::string>{said});
}

// A new-model form reads on every tab on a large and on a small screen
// (what it prints meanwhile is not shown).
inline void expectReadableOnBothScreens(QWidget& form)
{
    testing::internal::CaptureStdout();
    const std::vector<std::string> unreadable = unreadableOnBothScreens(form);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(unreadable, std::vector<std::string>());
}

}  // namespace Tarnwick::Test
