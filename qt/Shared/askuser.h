#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <memory>

class QMessageBox;
class QWidget;

namespace Tarnwick {

// The questions a window puts to the user in a small modal dialog of Qt's:
// a colour, one line of text, a whole number, one item of a list, a yes/no question and a
// message, each at least as wide as its title. Every such
// question goes through the installed instance, whose default opens Qt's
// dialogs; tests install one with scripted answers. GUI thread only.
class AskUser {
public:
    virtual ~AskUser();

    // The chosen colour; Qt's invalid colour when cancelled. The dialog is
    // Qt's own (not the platform's).
    virtual QColor color(QWidget* parent, const QColor& initial, const QString& title);
    // The text typed (normal echo); `ok` false and an empty text when
    // cancelled.
    virtual QString text(QWidget* parent, const QString& title, const QString& label, const QString& text, bool* ok);
    // A whole number (Qt's integer dialog, no limits but int's), `value`
    // proposed; `ok` false and 0 when cancelled.
    virtual int integer(QWidget* parent, const QString& title, const QString& label, int value, bool* ok);
    // The same within [minimum, maximum], `value` proposed within them.
    virtual int integerInRange(QWidget* parent, const QString& title, const QString& label, int value, int minimum,
                               int maximum, bool* ok);
    // One of `items`, `current` preselected (the first when out of range);
    // the user may type another text only when `editable`. `ok` false and an
    // empty text when cancelled.
    virtual QString item(QWidget* parent, const QString& title, const QString& label, const QStringList& items,
                         int current, bool editable, bool* ok);
    // A number typed or stepped in [minimum, maximum] with `decimals`
    // decimals, starting at `value`; `ok` false and `value` when cancelled.
    virtual double number(QWidget* parent, const QString& title, const QString& label, double value, double minimum,
                          double maximum, int decimals, double step, bool* ok);
    // True for "Yes".
    virtual bool question(QWidget* parent, const QString& title, const QString& text);
    virtual void message(QWidget* parent, const QString& title, const QString& text);
    // The same as a critical message with one OK button.
    virtual void critical(QWidget* parent, const QString& title, const QString& text);
    // Runs a message box that its caller made (buttons of its own, a default
    // button) as the boxes above run: at least as wide as its whole title
    // (Tools_Qt::fitWindowTitle). QMessageBox::exec's answer. Every message
    // box of the program runs through here.
    static int run(QMessageBox& box);

    // Qt's own file dialogs (not the platform's, filter details hidden, no
    // custom folder icons), opened in `folder` with the caption and name
    // filter given. Empty answers when cancelled.
    virtual QString openFile(QWidget* parent, const QString& caption, const QString& folder, const QString& filter);
    virtual QStringList openFiles(QWidget* parent, const QString& caption, const QString& folder,
                                  const QString& filter);
    // Asks before overwriting an existing file.
    virtual QString saveFile(QWidget* parent, const QString& caption, const QString& folder, const QString& filter);
    // Folders only.
    virtual QString folder(QWidget* parent, const QString& caption, const QString& folder);

    // The installed instance (Qt's dialogs unless replaced).
    static AskUser& instance();
    // Replaces the instance; null puts Qt's dialogs back.
    static void install(std::shared_ptr<AskUser> answers);
};

}  // namespace Tarnwick
