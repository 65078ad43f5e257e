#pragma once

// For the tests of the database menu buttons: a menu's entry by its text,
// and the folders the desktop is asked to open while an entry runs.

#include <QAction>
#include <QDesktopServices>
#include <QMenu>
#include <QObject>
#include <QUrl>

#include <vector>

namespace Tarnwick::Test {

// The menu's first entry of the text, null when it has none.
inline QAction* entry(const QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

// Captures the folders the desktop is asked to open while it lives.
class OpenedFolders : public QObject {
    Q_OBJECT
public:
    OpenedFolders() { QDesktopServices::setUrlHandler("file", this, "open"); }
    ~OpenedFolders() override { QDesktopServices::unsetUrlHandler("file"); }
    std::vector<QUrl> m_urls;
public Q_SLOTS:
    void open(const QUrl& url) { m_urls.push_back(url); }
};

}  // namespace Tarnwick::Test
