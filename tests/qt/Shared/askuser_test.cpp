/*
 * Opens modal boxes of several kinds under one long title and checks that they come out wide
 * enough to show it. A table pairs a label with a callable that opens one box and blocks until
 * that box closes. For each entry a timer is queued first, so that its callback runs inside the
 * box's own event loop, measures the box and closes it, which lets the blocking call return. The
 * two measurements come back through captured locals.
 */
#include "qt/Shared/askuser.h"

#include "qt/Shared/widgetdialog.h"

#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Tarnwick;

// Every small box shows its whole title: a long title over a short text
// (boxes otherwise size themselves to their text) is at least as wide as
// the title in bold, as title bars draw it, with room for three title-bar
// buttons, whichever way the box is asked.
TEST(AskUser, EveryBoxIsAtLeastAsWideAsItsTitle)
{
    const QString title = QStringLiteral("Create new velocity version of every profile collection");
    struct Case {
        const char* how;
        std::function<void(QWidget*)> ask;
    };
    bool ok = false;
    const std::vector<Case> cases = {
        {"critical", [&](QWidget* p) { AskUser::instance().critical(p, title, QStringLiteral("No")); }},
        {"message", [&](QWidget* p) { AskUser::instance().message(p, title, QStringLiteral("No")); }},
        {"question", [&](QWidget* p) { AskUser::instance().question(p, title, QStringLiteral("No?")); }},
        {"text", [&](QWidget* p) { AskUser::instance().text(p, title, QStringLiteral("Name"), QString(), &ok); }},
        {"integer", [&](QWidget* p) { AskUser::instance().integer(p, title, QStringLiteral("N"), 1, &ok); }},
        {"number", [&](QWidget* p) { AskUser::instance().number(p, title, QStringLiteral("X"), 1, 0, 9, 1, 1, &ok); }},
        {"item",
         [&](QWidget* p) { AskUser::instance().item(p, title, QStringLiteral("Pick"), {"a", "b"}, 0, false, &ok); }},
        {"own buttons",
         [&](QWidget* p) {
             QMessageBox box(QMessageBox::Question, title, QStringLiteral("No?"), QMessageBox::Yes | QMessageBox::No,
                             p);
             AskUser::run(box);
         }},
        {"option dialog",
         [&](QWidget* p) {
             WidgetDialog dialog(p, title, new QLabel(QStringLiteral("x")));
             dialog.exec();
         }},
    };
    QWidget parent;
    for (const Case& c : cases) {
        // Starts at -1 so that a callback that finds no modal widget fails the first check,
        // instead of passing as 0 >= 0.
        int width = -1, titleWidth = 0;
        // Has to be queued before the box is asked for, since c.ask() does not return while the
        // box is open.
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box) return;
            width = box->width();
            QFont bold = box->font();
            bold.setBold(true);
            const QFontMetrics metrics(bold);
            // With a line height of 16 pixels, the three buttons add 48 to the width of the bold
            // text.
            titleWidth = metrics.horizontalAdvance(box->windowTitle()) + 3 * metrics.height();
            box->close();
        });
        c.ask(&parent);
        ASSERT_GT(width, 0) << c.how << ": no box";
        EXPECT_GE(width, titleWidth) << c.how;
    }
}
