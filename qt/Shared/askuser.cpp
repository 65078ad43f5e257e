/*
 * Puts questions to the user through Qt dialogs, behind one replaceable object. Callers reach it
 * with instance(), and install() swaps it, so a subclass can answer in place of the dialogs. Text,
 * number and list questions share ValueDialog, which fits the title, runs the dialog and notices
 * when it was deleted meanwhile; message boxes go through run(). Colour and file questions use
 * Qt's ready-made static calls.
 */
#include "qt/Shared/askuser.h"

#include "qt/Shared/tools_qt.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>

namespace Tarnwick {

namespace {

// Built on first use, so it does not depend on the order in which static objects are initialised.
// It returns the pointer itself by reference, which is what lets install() replace it.
std::shared_ptr<AskUser>& installed()
{
    static std::shared_ptr<AskUser> answers = std::make_shared<AskUser>();
    return answers;
}

}  // namespace

AskUser::~AskUser() = default;

QColor AskUser::color(QWidget* parent, const QColor& initial, const QString& title)
{
    return QColorDialog::getColor(initial, parent, title, QColorDialog::DontUseNativeDialog);
}

namespace {

// A dialog of Qt's for one value, titled and labelled, at least as wide as
// its title. Made on the heap and watched: a parent deleted while it runs
// deletes it too, and it then counts as cancelled.
class ValueDialog {
public:
    ValueDialog(QWidget* parent, const QString& title, const QString& label) : m_dialog(new QInputDialog(parent))
    {
        m_dialog->setWindowTitle(title);
        m_dialog->setLabelText(label);
    }
    // When the parent has already deleted the dialog, the QPointer is null and this delete does
    // nothing; otherwise the dialog goes here.
    ~ValueDialog() { delete m_dialog.data(); }
    QInputDialog* operator->() const { return m_dialog.data(); }
    bool accepted()
    {
        Tools_Qt::fitWindowTitle(m_dialog);
        // The pointer is tested after exec(), because the dialog may vanish while it runs. After a
        // false answer operator-> may return null, so callers read the value only when accepted.
        return m_dialog->exec() == QDialog::Accepted && m_dialog;
    }

private:
    QPointer<QInputDialog> m_dialog;
};

}  // namespace

QString AskUser::text(QWidget* parent, const QString& title, const QString& label, const QString& text, bool* ok)
{
    ValueDialog dialog(parent, title, label);
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setTextEchoMode(QLineEdit::Normal);
    dialog->setTextValue(text);
    const bool accepted = dialog.accepted();
    if (ok) *ok = accepted;
    return accepted ? dialog->textValue() : QString();
}

double AskUser::number(QWidget* parent, const QString& title, const QString& label, double value, double minimum,
                       double maximum, int decimals, double step, bool* ok)
{
    ValueDialog dialog(parent, title, label);
    dialog->setInputMode(QInputDialog::DoubleInput);
    // Range and decimals are set before the value, because the value is fitted to whatever limits
    // hold at that moment. With 0 to 100 and a value of 250, the dialog proposes 100, yet
    // cancelling returns the caller's own 250.
    dialog->setDoubleRange(minimum, maximum);
    dialog->setDoubleDecimals(decimals);
    dialog->setDoubleStep(step);
    dialog->setDoubleValue(value);
    const bool accepted = dialog.accepted();
    if (ok) *ok = accepted;
    return accepted ? dialog->doubleValue() : value;
}

int AskUser::integer(QWidget* parent, const QString& title, const QString& label, int value, bool* ok)
{
    // The call is virtual, so a subclass that overrides integerInRange answers this question too.
    // The limits are symmetric, which leaves out the lowest int, -2147483648.
    return integerInRange(parent, title, label, value, -2147483647, 2147483647, ok);
}

int AskUser::integerInRange(QWidget* parent, const QString& title, const QString& label, int value, int minimum,
                            int maximum, bool* ok)
{
    ValueDialog dialog(parent, title, label);
    dialog->setInputMode(QInputDialog::IntInput);
    dialog->setIntRange(minimum, maximum);
    dialog->setIntStep(1);
    dialog->setIntValue(value);
    const bool accepted = dialog.accepted();
    if (ok) *ok = accepted;
    // 0 can also be a number the user entered; only `ok` tells it from a cancelled dialog.
    return accepted ? dialog->intValue() : 0;
}

QString AskUser::item(QWidget* parent, const QString& title, const QString& label, const QStringList& items,
                      int current, bool editable, bool* ok)
{
    ValueDialog dialog(parent, title, label);
    dialog->setComboBoxItems(items);
    dialog->setComboBoxEditable(editable);
    // An empty list has nothing to preselect, and at(0) would be out of range. With 3 items, a
    // current of 3 or -1 selects the first.
    if (!items.isEmpty()) dialog->setTextValue(items.at(current >= 0 && current < items.size() ? current : 0));
    const bool accepted = dialog.accepted();
    if (ok) *ok = accepted;
    return accepted ? dialog->textValue() : QString();
}

// Being static, this shows the box even when another instance is installed.
int AskUser::run(QMessageBox& box)
{
    Tools_Qt::fitWindowTitle(&box);
    return box.exec();
}

bool AskUser::question(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    // Only the Yes button gives true; No and closing the box both count as a refusal.
    return run(box) == QMessageBox::Yes;
}

void AskUser::message(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    run(box);
}

void AskUser::critical(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
    run(box);
}

namespace {

// Shared by the four file questions, so that they look alike; folder() adds its own option to
// these.
constexpr QFileDialog::Options kFileOptions =
    QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails | QFileDialog::DontUseCustomDirectoryIcons;

}  // namespace

QString AskUser::openFile(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, folder, filter, nullptr, kFileOptions);
}

QStringList AskUser::openFiles(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
{
    return QFileDialog::getOpenFileNames(parent, caption, folder, filter, nullptr, kFileOptions);
}

QString AskUser::saveFile(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, caption, folder, filter, nullptr, kFileOptions);
}

QString AskUser::folder(QWidget* parent, const QString& caption, const QString& folder)
{
    return QFileDialog::getExistingDirectory(parent, caption, folder, kFileOptions | QFileDialog::ShowDirsOnly);
}

AskUser& AskUser::instance()
{
    // The reference is to the current object only. Fetch it again for each question, since
    // install() may destroy the object it refers to.
    return *installed();
}

void AskUser::install(std::shared_ptr<AskUser> answers)
{
    // Null is turned into a fresh default object here, so instance() can dereference the pointer
    // without a test.
    installed() = answers ? std::move(answers) : std::make_shared<AskUser>();
}

}  // namespace Tarnwick
