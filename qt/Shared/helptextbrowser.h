#pragma once

#include <QTextBrowser>

class QUrl;
class QVariant;

namespace Tarnwick {

// The read-only rich-text browser of the help pages (`HtmlPage`) and of the
// windows' information texts. It follows no link, inside the page or out of
// it, and loads no resource (image, style sheet) but the program's own Qt
// resources (":" and "qrc:"), so that a text holding names from data cannot
// make it read files or reach the network.
class HelpTextBrowser : public QTextBrowser {
public:
    explicit HelpTextBrowser(QWidget* parent = nullptr);

    QVariant loadResource(int type, const QUrl& name) override;
};

}  // namespace Tarnwick
