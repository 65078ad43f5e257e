#pragma once

// File and folder dialogs answered from a script, recording what each was
// asked with.

#include "qt/Shared/askuser.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <vector>

namespace Tarnwick::Test {

struct DialogCall {
    QString kind;  // "open", "openMany", "save" or "folder"
    QString caption;
    QString folder;
    QString filter;
};

struct ScriptedDialogs : AskUser {
    QString openFile(QWidget*, const QString& caption, const QString& folder, const QString& filter) override
    {
        calls.push_back({"open", caption, folder, filter});
        return next().value(0);
    }
    QStringList openFiles(QWidget*, const QString& caption, const QString& folder, const QString& filter) override
    {
        calls.push_back({"openMany", caption, folder, filter});
        return next();
    }
    QString saveFile(QWidget*, const QString& caption, const QString& folder, const QString& filter) override
    {
        calls.push_back({"save", caption, folder, filter});
        return next().value(0);
    }
    QString folder(QWidget*, const QString& caption, const QString& folder) override
    {
        calls.push_back({"folder", caption, folder, QString()});
        return next().value(0);
    }
    QStringList next()
    {
        if (answers.empty()) return {};
        QStringList a = answers.front();
        answers.pop_front();
        return a;
    }

    // One answer per dialog; an empty list is a cancel.
    std::deque<QStringList> answers;
    std::vector<DialogCall> calls;
};

// Installs scripted dialogs for one test and puts Qt's back afterwards.
struct ScriptedDialogsScope {
    ScriptedDialogsScope() : dialogs(std::make_shared<ScriptedDialogs>()) { AskUser::install(dialogs); }
    ~ScriptedDialogsScope() { AskUser::install(nullptr); }
    std::shared_ptr<ScriptedDialogs> dialogs;
};

}  // namespace Tarnwick::Test
