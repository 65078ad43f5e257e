#pragma once

// File and folder dialogs answered from a script, recording what each was
// asked with; ScriptedAsk answers the small questions too.

#include "qt/Shared/askuser.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <string>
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

// What a window asked and said through AskUser.
struct Said {
    std::string kind;  // "text", "integer", "number", "item", "question", "message" or "critical"
    std::string title;
    std::string text;  // the label of a text or item question
};

// What an item question offered.
struct ItemOffer {
    QStringList items;
    int current = 0;
    bool editable = false;
};

// Scripted file dialogs, text, number and item answers (none left is a cancel) and
// yes/no answers (none left is "No"); every question and message is recorded.
struct ScriptedAsk : ScriptedDialogs {
    QString text(QWidget*, const QString& title, const QString& label, const QString&, bool* ok) override
    {
        said.push_back({"text", title.toStdString(), label.toStdString()});
        const bool have = !texts.empty();
        const QString answer = have ? texts.front() : QString();
        if (have) texts.pop_front();
        if (ok) *ok = have;
        return answer;
    }
    int integer(QWidget*, const QString& title, const QString& label, int, bool* ok) override
    {
        said.push_back({"integer", title.toStdString(), label.toStdString()});
        const bool have = !integers.empty();
        const int answer = have ? integers.front() : 0;
        if (have) integers.pop_front();
        if (ok) *ok = have;
        return answer;
    }
    QString item(QWidget*, const QString& title, const QString& label, const QStringList& offered, int current,
                 bool editable, bool* ok) override
    {
        said.push_back({"item", title.toStdString(), label.toStdString()});
        offers.push_back({offered, current, editable});
        const bool have = !items.empty();
        const QString answer = have ? items.front() : QString();
        if (have) items.pop_front();
        if (ok) *ok = have;
        return answer;
    }
    double number(QWidget*, const QString& title, const QString& label, double value, double, double, int, double,
                  bool* ok) override
    {
        said.push_back({"number", title.toStdString(), label.toStdString()});
        const bool have = !numbers.empty();
        const double answer = have ? numbers.front() : value;
        if (have) numbers.pop_front();
        if (ok) *ok = have;
        return answer;
    }
    bool question(QWidget*, const QString& title, const QString& text) override
    {
        said.push_back({"question", title.toStdString(), text.toStdString()});
        const bool yes = !yesNo.empty() && yesNo.front();
        if (!yesNo.empty()) yesNo.pop_front();
        return yes;
    }
    void message(QWidget*, const QString& title, const QString& text) override
    {
        said.push_back({"message", title.toStdString(), text.toStdString()});
    }
    void critical(QWidget*, const QString& title, const QString& text) override
    {
        said.push_back({"critical", title.toStdString(), text.toStdString()});
    }
    // "title / text" of each of one kind, in order.
    std::vector<std::string> of(const std::string& kind) const
    {
        std::vector<std::string> v;
        for (const Said& s : said)
            if (s.kind == kind) v.push_back(s.title + " / " + s.text);
        return v;
    }

    // The messages and critical messages, "title / text", in order.
    std::vector<std::string> boxes() const
    {
        std::vector<std::string> v;
        for (const Said& s : said)
            if (s.kind == "message" || s.kind == "critical") v.push_back(s.title + " / " + s.text);
        return v;
    }

    std::deque<QString> texts;
    // The numbers entered, in order.
    std::deque<double> numbers;
    // Whole-number answers, in order (none left is a cancel).
    std::deque<int> integers;
    // The items chosen, in order.
    std::deque<QString> items;
    std::vector<ItemOffer> offers;
    std::deque<bool> yesNo;
    std::vector<Said> said;
};

struct ScriptedAskScope {
    ScriptedAskScope() : ask(std::make_shared<ScriptedAsk>()) { AskUser::install(ask); }
    ~ScriptedAskScope() { AskUser::install(nullptr); }
    std::shared_ptr<ScriptedAsk> ask;
};

}  // namespace Tarnwick::Test
