#pragma once

// What a test looks at from outside a window: every file of a folder with its
// bytes, and a button found as the user sees it.

#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QAbstractButton>
#include <QToolButton>
#include <QString>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

namespace Tarnwick::Test {

// Every file below the folder (hidden ones too) with its bytes; the file
// layer's lock files ("_lock"), which any read leaves beside its file, are
// left out.
inline std::map<QString, QByteArray> folderBytes(const std::string& folder)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(QString::fromStdString(folder), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QStringLiteral("_lock"))) continue;
        QFile f(path);
        files[path] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    return files;
}

// The files added, removed or changed between two snapshots, one line each
// ("+ path", "- path", "* path"); empty when the folder is as it was.
inline std::vector<std::string> folderChanges(const std::map<QString, QByteArray>& before,
                                              const std::map<QString, QByteArray>& after)
{
    std::vector<std::string> changes;
    for (const auto& [path, bytes] : after) {
        const auto it = before.find(path);
        if (it == before.end()) changes.push_back("+ " + path.toStdString());
        else if (it->second != bytes) changes.push_back("* " + path.toStdString());
    }
    for (const auto& [path, bytes] : before)
        if (!after.count(path)) changes.push_back("- " + path.toStdString());
    return changes;
}

// The first button below the widget showing the text (or, when `tip`, the
// first tool button with that tool tip, as tool buttons show only an icon);
// null when none.
inline QAbstractButton* buttonNamed(QWidget* widget, const QString& text, bool tip = false)
{
    for (QAbstractButton* b : widget->findChildren<QAbstractButton*>())
        if (tip ? qobject_cast<QToolButton*>(b) && b->toolTip() == text : b->text() == text) return b;
    return nullptr;
}

}  // namespace Tarnwick::Test
