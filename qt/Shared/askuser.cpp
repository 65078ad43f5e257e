#include "qt/Shared/askuser.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace Tarnwick {

namespace {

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

QString AskUser::text(QWidget* parent, const QString& title, const QString& label, const QString& text, bool* ok)
{
    bool accepted = false;
    const QString answer = QInputDialog::getText(parent, title, label, QLineEdit::Normal, text, &accepted);
    if (ok) *ok = accepted;
    return accepted ? answer : QString();
}

double AskUser::number(QWidget* parent, const QString& title, const QString& label, double value, double minimum,
                       double maximum, int decimals, double step, bool* ok)
{
    bool accepted = false;
    const double answer =
        QInputDialog::getDouble(parent, title, label, value, minimum, maximum, decimals, &accepted, Qt::WindowFlags(),
                                step);
    if (ok) *ok = accepted;
    return accepted ? answer : value;
}

int AskUser::integer(QWidget* parent, const QString& title, const QString& label, int value, bool* ok)
{
    bool accepted = false;
    const int answer = QInputDialog::getInt(parent, title, label, value, -2147483647, 2147483647, 1, &accepted);
    if (ok) *ok = accepted;
    return accepted ? answer : 0;
}

QString AskUser::item(QWidget* parent, const QString& title, const QString& label, const QStringList& items,
                      int current, bool editable, bool* ok)
{
    bool accepted = false;
    const int preselected = current >= 0 && current < items.size() ? current : 0;
    const QString answer = QInputDialog::getItem(parent, title, label, items, preselected, editable, &accepted);
    if (ok) *ok = accepted;
    return accepted ? answer : QString();
}

bool AskUser::question(QWidget* parent, const QString& title, const QString& text)
{
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void AskUser::message(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::information(parent, title, text);
}

void AskUser::critical(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::critical(parent, title, text, QMessageBox::Ok);
}

namespace {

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
    return *installed();
}

void AskUser::install(std::shared_ptr<AskUser> answers)
{
    installed() = answers ? std::move(answers) : std::make_shared<AskUser>();
}

}  // namespace Tarnwick
