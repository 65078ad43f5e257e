#include "qt/Shared/tools_qt.h"

#include "qt/Shared/askuser.h"
#include "qt/Shared/colorpicker.h"
#include "qt/Shared/combostringlist.h"
#include "qt/Shared/toolstart.h"
#include "qt/Shared/widgetdialog.h"

#include "data/Job/job_base.h"
#include "data/Job/job_launch.h"
#include "data/Shared/datastore.h"
#include "data/Shared/errorreporter.h"
#include "data/Shared/hdr.h"
#include "data/Shared/processcheck.h"
#include "data/Shared/utilities.h"
#include "data/Shared/velmora.h"
#include "data/Shared/velmorafilesystem.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QProcess>
#include <QProcessEnvironment>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QStyle>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace Tarnwick {

namespace {

constexpr const char* kSingleCPU = kBatchJobArgument;
constexpr const char* kUser = "User";

// One launch at a time: the record saved is the one its child is started for.
std::mutex& launchMutex()
{
    static std::mutex mutex;
    return mutex;
}

QString& programOverride()
{
    static QString program;
    return program;
}

std::atomic<Tools_Qt::JobClassCheck>& jobClassCheck()
{
    static std::atomic<Tools_Qt::JobClassCheck> check{nullptr};
    return check;
}

// The batch jobs this process started, the latest first out when full; under
// the launch mutex.
struct StartedJob {
    int64_t pid;
    std::string className;
    // Its launch record in the data root, until the check of its end has
    // seen that its process read it or ended before it did.
    std::string recordFile;
};
constexpr size_t kStartedJobsHeld = 256;
std::vector<StartedJob>& startedJobs()
{
    static std::vector<StartedJob> jobs;
    return jobs;
}

// This process as the launcher of its jobs: its id and the time of its first
// mark, so that a later process given the same id is another launcher.
const std::string& launcherIdentity()
{
    static const std::string identity = [] {
        const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
        return std::to_string(QCoreApplication::applicationPid()) + " " + std::to_string(ms);
    }();
    return identity;
}

// Starts the program with one argument and no shell. A child given a record
// file of its own is told its name through the environment; otherwise the
// name this process may have inherited is not passed on. Empty when the
// child started, else why not.
QString startDetached(const QString& argument, const std::string& recordFile, qint64* pid = nullptr,
                      int startDescriptor = -1)
{
    QProcess process;
    const QString program =
        programOverride().isEmpty() ? QCoreApplication::applicationFilePath() : programOverride();
    process.setProgram(program);
    process.setArguments(QStringList{argument});
    process.setWorkingDirectory(QDir::currentPath());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QString::fromLatin1(VelmoraAppData::kExecutionFileVariable));
    if (!recordFile.empty())
        env.insert(QString::fromLatin1(VelmoraAppData::kExecutionFileVariable), QString::fromStdString(recordFile));
    env.remove(QString::fromLatin1(ToolStarts::kVariable));
    if (startDescriptor >= 0)
        env.insert(QString::fromLatin1(ToolStarts::kVariable), QString::number(startDescriptor));
    process.setProcessEnvironment(env);
    if (process.startDetached(pid)) return QString();
    // Nobody will read it.
    if (!recordFile.empty())
        VelmoraFileSystem::instance().file_remove(
            VelmoraAppData::instance().velmoraPath().path().child(recordFile));
    return QStringLiteral("the program %1 could not be started").arg(program);
}

// Why a launch whose record could not be saved started nothing.
// Why the record of a launch did not land, asked right after the failed save
// on its thread: a read-only or full data root says so.
QString unsavedRecord()
{
    const DataRoot root = VelmoraAppData::instance().velmoraPath();
    const std::string why = VelmoraFileSystem::instance().failure_reason(root.path().child("execution.data"));
    return QStringLiteral("its parameters could not be written to the data root %1 (%2)")
        .arg(QString::fromStdString(root.text()), QString::fromStdString(why));
}

// The user learns why a launch started nothing; a worker thread only prints.
void tellNotStarted(QWidget* parent, const QString& title, const QString& text)
{
    std::cout << title.toStdString() << ": " << text.toStdString() << std::endl;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) ||
        QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    AskUser::instance().critical(parent ? parent : QApplication::activeWindow(), title, text);
}

constexpr const char* kSource = "qt/Shared/tools_qt";

void reportAt(const char* message, uint32_t line)
{
    ErrorReporter::instance().report(message, line, kSource);
}

void connectIf(QObject* sender, const char* signal, QObject* receiver, const char* slot)
{
    if (sender && receiver && slot) QObject::connect(sender, signal, receiver, slot);
}

QString doubleText(double v)
{
    return QString::number(v, 'g', 6);
}

// A clamped read that cannot use what the field holds: the field shows the
// value used instead, whole (the shortest text that reads back as it,
// without an exponent where it is of a size a field shows), and says why in
// a tip beside it. A text that reads and lies in range is never written: the
// field keeps what was typed, digit for digit.
void usedInstead(QLineEdit* edit, double typed, bool readable, double used, double minimum, double maximum)
{
    const auto text = [](double v) {
        const double a = std::fabs(v);
        return QString::number(v, a == 0.0 || (a >= 1e-5 && a < 1e16) ? 'f' : 'g', QLocale::FloatingPointShortest);
    };
    const QString was = edit->text().trimmed();
    const QString why = !readable        ? QStringLiteral("\"%1\" is not a number").arg(was)
                        : typed < minimum ? QStringLiteral("%1 is below the least value, %2").arg(was, text(minimum))
                                          : QStringLiteral("%1 is above the largest value, %2").arg(was, text(maximum));
    edit->setText(text(used));
    if (edit->isVisible())
        QToolTip::showText(edit->mapToGlobal(QPoint(0, edit->height())),
                           QStringLiteral("%1: %2 is used").arg(why, text(used)), edit);
}

}  // namespace

// ---- numbers typed into line edits ---------------------------------------------

double Tools_Qt::readDouble(QLineEdit* edit, double defaultValue)
{
    if (!edit) return defaultValue;
    bool ok = false;
    const double v = edit->text().toDouble(&ok);
    if (ok) return v;
    edit->setText(doubleText(defaultValue));
    return defaultValue;
}

int Tools_Qt::readInt(QLineEdit* edit, int defaultValue)
{
    if (!edit) return defaultValue;
    bool ok = false;
    const int v = edit->text().toInt(&ok, 10);
    if (ok) return v;
    edit->setText(QString::number(defaultValue));
    return defaultValue;
}

int64_t Tools_Qt::readLongLong(QLineEdit* edit, int64_t defaultValue)
{
    if (!edit) return defaultValue;
    bool ok = false;
    const qlonglong v = edit->text().toLongLong(&ok, 10);
    if (ok) return v;
    edit->setText(QString::number(static_cast<qlonglong>(defaultValue)));
    return defaultValue;
}

double Tools_Qt::readDoubleClamped(QLineEdit* edit, double defaultValue, double minimum, double maximum)
{
    if (!edit) return defaultValue;
    // A field that OK checks keeps what was typed, read as its check reads it.
    if (numberCheckOf(edit)) return previewNumber(edit, defaultValue);
    bool ok = false;
    const double typed = edit->text().toDouble(&ok);
    const double v = std::min(std::max(minimum, ok && std::isfinite(typed) ? typed : defaultValue), maximum);
    if (!ok || !std::isfinite(typed) || v != typed) usedInstead(edit, typed, ok && std::isfinite(typed), v, minimum, maximum);
    return v;
}

int Tools_Qt::readIntClamped(QLineEdit* edit, int defaultValue, int minimum, int maximum)
{
    if (!edit) return defaultValue;
    if (numberCheckOf(edit)) {
        const int64_t v = previewCount(edit, defaultValue);
        return static_cast<int>(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }
    bool ok = false;
    const int typed = edit->text().toInt(&ok, 10);
    const int v = std::min(std::max(minimum, ok ? typed : defaultValue), maximum);
    if (!ok || v != typed) usedInstead(edit, typed, ok, v, minimum, maximum);
    return v;
}

QString Tools_Qt::numberText(double value, double range)
{
    const double rounded = std::round(value);
    // Whole numbers beyond 64 bits are shown in fixed notation.
    if (std::fabs(value - rounded) < 0.0001 && std::fabs(rounded) < 9.0e18)
        return QString::number(static_cast<qlonglong>(rounded));
    const double r = std::max(0.01, std::fabs(range));
    const int decimals = r >= 10000 ? 0 : r >= 1000 ? 1 : r >= 100 ? 2 : r >= 10 ? 3 : 4;
    return QString::number(value, 'f', decimals);
}

// ---- menus, actions, tabs and buttons --------------------------------------------

QAction* Tools_Qt::addAction(QWidget* target, const QString& text, QObject* receiver, const char* slot)
{
    if (!target || text.isEmpty()) {
        reportAt("Incorrect parameters", __LINE__);
        return nullptr;
    }
    auto* action = new QAction(text, target);
    target->addAction(action);
    connectIf(action, SIGNAL(triggered()), receiver, slot);
    return action;
}

QAction* Tools_Qt::addIconAction(QWidget* target, const QIcon& icon, const QString& text, QObject* receiver,
                                 const char* slot)
{
    QAction* action = addAction(target, text, receiver, slot);
    if (action) action->setIcon(icon);
    return action;
}

namespace {

// Closes a context menu when the window of its owner hides or closes.
class MenuCloser final : public QObject {
public:
    MenuCloser(QMenu* menu, QWidget* window) : QObject(menu), m_menu(menu) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide || event->type() == QEvent::Close) m_menu->close();
        return false;
    }

private:
    QMenu* m_menu;
};

}  // namespace

QMenu* Tools_Qt::popupMenu(QWidget* owner, const QPoint& globalPosition, const std::function<void(QMenu*)>& fill)
{
    if (!owner) {
        reportAt("Incorrect parameters", __LINE__);
        return nullptr;
    }
    auto* menu = new QMenu(owner);
    // Deleted later: an entry chosen is told after the menu hides.
    QObject::connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    new MenuCloser(menu, owner->window());
    if (fill) fill(menu);
    if (menu->isEmpty()) {
        delete menu;
        return nullptr;
    }
    menu->popup(globalPosition);
    return menu;
}

QMenu* Tools_Qt::subMenu(QMenu* menu, const QString& title)
{
    if (!menu || title.isEmpty()) {
        reportAt("Incorrect parameters", __LINE__);
        return nullptr;
    }
    for (QObject* child : menu->children()) {
        auto* sub = qobject_cast<QMenu*>(child);
        if (!sub) continue;
        qDebug().noquote() << "Tools_Qt::subMenu " + title + "  " + sub->title();
        if (sub->title() == title) return sub;
    }
    return menu->addMenu(title);
}

void Tools_Qt::markUnavailable(QAction* action)
{
    if (!action) return;
    action->setEnabled(false);
    action->setToolTip(QString::fromLatin1(kUnavailableTip));
    for (QObject* holder : action->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(holder)) menu->setToolTipsVisible(true);
}

void Tools_Qt::markUnavailable(QWidget* control)
{
    if (!control) return;
    control->setEnabled(false);
    control->setToolTip(QString::fromLatin1(kUnavailableTip));
}

int Tools_Qt::addTab(QTabWidget* tabWidget, QWidget* page, const QIcon& icon, const QString& label,
                     const QString& toolTip)
{
    if (!tabWidget || !page) return -1;
    const int index = tabWidget->addTab(page, icon, label);
    if (!toolTip.isEmpty()) tabWidget->setTabToolTip(index, toolTip);
    return index;
}

QToolButton* Tools_Qt::makeToolButton(const QIcon& icon, const QString& toolTip, QObject* receiver, const char* slot)
{
    auto* button = new QToolButton();
    button->setIcon(icon);
    if (!toolTip.isEmpty()) button->setToolTip(toolTip);
    connectIf(button, SIGNAL(clicked()), receiver, slot);
    return button;
}

QToolButton* Tools_Qt::makeIconToolButton(const QString& iconFile, QObject* receiver, const char* slot)
{
    auto* button = new QToolButton();
    button->setIcon(QIcon(iconFile));
    connectIf(button, SIGNAL(clicked()), receiver, slot);
    return button;
}

std::string Tools_Qt::getText(QWidget* parent, const QString& title, const QString& label, const QString& text,
                              bool removeBlanks)
{
    bool ok = false;
    const QString answer = AskUser::instance().text(parent, title, label, text, &ok);
    if (!ok) return std::string();
    const std::string result = answer.toStdString();
    return removeBlanks ? remove_blanks_and_dashes(result) : result;
}

// ---- fonts ------------------------------------------------------------------------

namespace {

QFont enlarged(const QWidget* widget, int points)
{
    QFont font = widget->font();
    if (font.pointSize() > 0) font.setPointSize(std::max(1, font.pointSize() + points));
    return font;
}

}  // namespace

void Tools_Qt::adjustFontSize(QWidget* widget, int points, bool recursive)
{
    if (!widget) return;
    if (!recursive) {
        widget->setFont(enlarged(widget, points));
        return;
    }
    const QList<QWidget*> children = widget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) adjustFontSize(child, points, true);
    if (children.isEmpty()) widget->setFont(enlarged(widget, points));
}

void Tools_Qt::adjustFontSizeBold(QWidget* widget, int points)
{
    if (!widget) return;
    QFont font = enlarged(widget, points);
    font.setWeight(QFont::Bold);
    widget->setFont(font);
}

// ---- control states in a record ------------------------------------------------

void Tools_Qt::loadCheckBox(QCheckBox* box, const std::shared_ptr<DataStore>& store, const std::string& key,
                            bool defaultValue)
{
    if (box && store) box->setChecked(store->value_get_bool(key, defaultValue));
}

void Tools_Qt::saveCheckBox(QCheckBox* box, const std::shared_ptr<DataStore>& store, const std::string& key)
{
    if (box && store) store->value_set_bool(key, box->isChecked());
}

void Tools_Qt::loadLineEdit(QLineEdit* edit, const std::shared_ptr<DataStore>& store, const std::string& key,
                            const std::string& defaultText)
{
    if (edit && store) edit->setText(QString::fromStdString(store->value_get(key, defaultText)));
}

void Tools_Qt::saveLineEdit(QLineEdit* edit, const std::shared_ptr<DataStore>& store, const std::string& key)
{
    if (edit && store) store->value_set(key, edit->text().toStdString());
}

void Tools_Qt::loadColorPicker(ColorPicker* picker, const std::shared_ptr<DataStore>& store)
{
    if (!picker || !store) return;
    auto channel = [&](const char* key, int defaultValue) {
        return std::clamp(static_cast<int>(store->value_get_int(key, defaultValue)), 0, 255);
    };
    picker->m_color = QColor(channel("red", 0), channel("green", 0), channel("blue", 0), channel("alpha", 255));
    picker->update();
}

void Tools_Qt::saveColorPicker(ColorPicker* picker, const std::shared_ptr<DataStore>& store)
{
    if (!picker || !store) return;
    store->value_set_int("red", picker->m_color.red());
    store->value_set_int("green", picker->m_color.green());
    store->value_set_int("blue", picker->m_color.blue());
    store->value_set_int("alpha", picker->m_color.alpha());
}

// ---- file names ---------------------------------------------------------------

QString Tools_Qt::withExtension(const QString& fileName, const QString& extension)
{
    if (fileName.isEmpty() || extension.isEmpty() || fileName.endsWith(extension)) return fileName;
    const QString dotted = QStringLiteral(".") + extension;
    if (!fileName.contains('.')) return fileName + dotted;
    if (fileName.endsWith('/')) return fileName + QStringLiteral("error") + dotted;
    if (!fileName.contains('/')) {
        const int i = fileName.indexOf('.');
        if (i < 1) return fileName;
        return fileName.left(i) + dotted;
    }
    // The extension of the last component replaced; its folder as given.
    const int slash = fileName.lastIndexOf('/');
    const QString file = fileName.mid(slash + 1);
    if (!file.contains('.')) return fileName + dotted;
    return fileName.left(slash + 1 + file.lastIndexOf('.')) + dotted;
}

// ---- size reports ---------------------------------------------------------------

namespace {

int64_t largestSize(const QWidget* w)
{
    const QSize a = w->minimumSize(), b = w->minimumSizeHint(), c = w->sizeHint();
    return std::max({a.width(), a.height(), b.width(), b.height(), c.width(), c.height()});
}

void raiseThreshold(const QWidget* w, int64_t& threshold)
{
    threshold = std::max(threshold, largestSize(w));
    for (const QWidget* child : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        raiseThreshold(child, threshold);
}

void reportSizes(const QWidget* w, int depth, int64_t threshold, QStringList& lines)
{
    if (largestSize(w) > threshold / 2) {
        QString name = QString::fromLatin1(w->metaObject()->className());
        if (name.startsWith(QStringLiteral("Tarnwick::"))) name = name.mid(10);
        const QSize m = w->minimumSize(), h = w->sizeHint(), mh = w->minimumSizeHint();
        const QString line = QString::asprintf("%3d   %36s   MinSize(%d,%d)    Hint(%d,%d)      MinSizeHint(%d,%d)",
                                               depth, name.toLatin1().constData(), m.width(), m.height(),
                                               h.width(), h.height(), mh.width(), mh.height());
        lines.append(line);
        qDebug().noquote() << line;
    }
    for (const QWidget* child : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        reportSizes(child, depth + 1, threshold, lines);
}

}  // namespace

QStringList Tools_Qt::toStringList(const std::vector<std::string>& names)
{
    QStringList out;
    out.reserve(static_cast<int>(names.size()));
    for (const std::string& n : names) out << QString::fromStdString(n);
    return out;
}

QStringList Tools_Qt::sizeReport(QWidget* widget)
{
    QStringList lines;
    if (!widget) return lines;
    int64_t threshold = 0;
    raiseThreshold(widget, threshold);
    reportSizes(widget, 0, threshold, lines);
    return lines;
}

// ---- windows ----------------------------------------------------------------------

int Tools_Qt::titleBarWidth(const QWidget* window)
{
    if (!window) return 0;
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int bar = std::max(window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window),
                             metrics.height());
    // The icon and three buttons, each a bar high, with the spacing and the
    // label's margins of a window manager's title bar: six bars in all.
    return metrics.horizontalAdvance(window->windowTitle()) + 6 * bar;
}

namespace {

// Widens its dialog to its title when the dialog first shows, once its
// layout is made (Qt's value dialogs make theirs then) and before a message
// box sizes itself to its layout (in its own show event, after this filter).
class TitleFit final : public QObject {
public:
    explicit TitleFit(QDialog* dialog) : QObject(dialog), m_dialog(dialog) { dialog->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_dialog || event->type() != QEvent::Show) return false;
        m_dialog->removeEventFilter(this);
        fit();
        deleteLater();
        return false;
    }

private:
    void fit()
    {
        int width = Tools_Qt::titleBarWidth(m_dialog);
        if (const QScreen* s = m_dialog->screen()) width = std::min(width, Tools_Qt::screenRoom(s).width());
        QLayout* layout = m_dialog->layout();
        if (!layout) {
            m_dialog->setMinimumWidth(std::max(m_dialog->minimumWidth(), width));
            return;
        }
        // Message boxes and Qt's value dialogs take their size from their
        // layout's minimum: a spacer of the layout carries the width, across
        // every column of a grid.
        const QMargins margins = layout->contentsMargins();
        auto* spacer = new QSpacerItem(std::max(0, width - margins.left() - margins.right()), 0,
                                       QSizePolicy::Minimum, QSizePolicy::Minimum);
        if (auto* grid = qobject_cast<QGridLayout*>(layout))
            grid->addItem(spacer, grid->rowCount(), 0, 1, std::max(1, grid->columnCount()));
        else
            layout->addItem(spacer);
        layout->activate();
    }

    QDialog* m_dialog;
};

}  // namespace

void Tools_Qt::fitWindowTitle(QDialog* dialog)
{
    if (dialog) new TitleFit(dialog);
}

QSize Tools_Qt::screenRoom(const QScreen* screen)
{
    if (!screen) return QSize();
    return (screen->availableGeometry().size() - QSize(16, 40)).expandedTo(QSize(1, 1));
}

int Tools_Qt::plotPaneWidth(const QWidget* pane)
{
    return pane ? 24 * pane->fontMetrics().height() : 0;
}

QSize Tools_Qt::openingSize(const QWidget* window, const QScreen* screen)
{
    if (!window) return QSize();
    QSize needed = window->minimumSizeHint().expandedTo(window->minimumSize());
    if (auto* main = qobject_cast<const QMainWindow*>(window); main && main->centralWidget())
        needed = needed.expandedTo(main->centralWidget()->minimumSizeHint())
                     .expandedTo(main->centralWidget()->minimumSize());
    QSize size = window->sizeHint().expandedTo(needed).expandedTo(QSize(1, 1));
    return screen ? size.boundedTo(screenRoom(screen)) : size;
}

void Tools_Qt::showOver(QWidget* window, const QWidget* opener)
{
    if (!window) return;
    const QWidget* anchor = opener ? opener->window() : nullptr;
    QScreen* screen = anchor && anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        window->resize(openingSize(window, screen));
        QRect place(QPoint(0, 0), window->size());
        place.moveCenter(anchor ? anchor->frameGeometry().center() : area.center());
        place.moveRight(std::min(place.right(), area.right() - 8));
        place.moveBottom(std::min(place.bottom(), area.bottom() - 8));
        place.moveLeft(std::max(place.left(), area.left()));
        place.moveTop(std::max(place.top(), area.top()));
        window->move(place.topLeft());
    }
    window->show();
}

namespace {

// A scroll area whose height gives way while its width follows the panel's
// minimum, also when the panel's content changes after it was wrapped.
class VerticalScrollArea final : public QScrollArea {
public:
    explicit VerticalScrollArea(QWidget* panel)
    {
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidget(panel);
        panel->installEventFilter(this);
    }
    QSize minimumSizeHint() const override
    {
        QSize hint = QScrollArea::minimumSizeHint();
        if (const QWidget* panel = widget())
            hint.setWidth(panel->minimumSizeHint().width() + verticalScrollBar()->sizeHint().width());
        return hint;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The panel laid out anew: its minimum width may have changed.
        if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
};

}  // namespace

QWidget* Tools_Qt::scrollable(QWidget* panel) { return new VerticalScrollArea(panel); }

QSize Tools_Qt::wholeSizeHint(const QWidget* pane)
{
    if (!pane) return QSize();
    auto* area = qobject_cast<const QScrollArea*>(pane);
    if (!area || !area->widget()) return pane->sizeHint();
    return area->widget()->sizeHint() + QSize(area->verticalScrollBar()->sizeHint().width(), 0);
}

// ---- axes -------------------------------------------------------------------------

double Tools_Qt::axisMajorTick(int maximumTickCount, double range)
{
    const double n = static_cast<double>(std::clamp(maximumTickCount, 4, 100));
    double r = std::fabs(range);
    // Written so that a range that is not a number stays one.
    if (r < 0.01) r = 0.01;
    double t = 0.1;
    auto fallback = [&](uint32_t line) {
        // A range that is not finite comes back on every paint of every
        // axis: it is reported once per process.
        static std::atomic<bool> reportedNotFinite{false};
        if (std::isfinite(r) || !reportedNotFinite.exchange(true)) reportAt("temp > 100", line);
        return r / 10 > 0.1 ? r / 10 : 0.1;
    };
    int loops = 0;
    while (t > r * 0.5) {
        if (++loops > 100) return fallback(__LINE__);
        t = t / 10;
    }
    loops = 0;
    while (r / t > n) {
        if (++loops > 100) {
            std::cout << "Tools_Qt::axisMajorTick " << " maxTickMarkCount " << n << " scaleRange " << r
                      << " majorTickMark " << t << std::endl;
            return fallback(__LINE__);
        }
        t = t * 10;
    }
    loops = 0;
    while (r / t < n) {
        if (++loops > 100) {
            qDebug() << "error: Tools_Qt::axisMajorTick scaleRange " << r;
            qDebug() << "error: Tools_Qt::axisMajorTick maxTickMarkCount " << n;
            qDebug() << "error: Tools_Qt::axisMajorTick majorTickMarkCount " << r / t;
            return fallback(__LINE__);
        }
        t = t / 10;
    }
    if (r / t == n) return t;
    for (int k = 0;; ++k) {
        if (k >= 100) return fallback(__LINE__);
        t = t * (k % 3 == 1 ? 2.5 : 2.0);
        if (r / t <= n) return t;
    }
}

void Tools_Qt::dumpWidgetSizes(bool print, QWidget* widget, const std::string& prefix, int& largestMinWidth,
                               int& largestMinHeight)
{
    if (!widget) return;
    const QSize minimum = widget->minimumSize();
    const QSize maximum = widget->maximumSize();
    if (minimum.width() > largestMinWidth) largestMinWidth = minimum.width();
    if (minimum.height() > largestMinHeight) largestMinHeight = minimum.height();
    if (print) {
        std::printf("%s%s min(%d,%d) max(%d,%d)\n", prefix.c_str(), widget->metaObject()->className(),
                    minimum.width(), minimum.height(), maximum.width(), maximum.height());
        std::fflush(stdout);
    }
    const std::string childPrefix = prefix + "|    ";
    for (QWidget* child : widget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        dumpWidgetSizes(print, child, childPrefix, largestMinWidth, largestMinHeight);
}

namespace {

// The two ends of a started tool's socket pair: the child inherits its own
// end across the start (and only that one), this process watches the other.
struct StartChannel {
    int watched = -1;
    int child = -1;
    StartChannel()
    {
#ifdef Q_OS_UNIX
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
        watched = ends[0];
        child = ends[1];
#endif
    }
    // Lets the child's end cross the start; every other end stays closed on it.
    void inherit()
    {
#ifdef Q_OS_UNIX
        if (child >= 0) ::fcntl(child, F_SETFD, 0);
#endif
    }
    void closeChildEnd()
    {
#ifdef Q_OS_UNIX
        if (child >= 0) ::close(child);
#endif
        child = -1;
    }
    ~StartChannel()
    {
        closeChildEnd();
#ifdef Q_OS_UNIX
        if (watched >= 0) ::close(watched);
#endif
    }
    int takeWatched()
    {
        const int fd = watched;
        watched = -1;
        return fd;
    }
};

}  // namespace

bool Tools_Qt::launchTool(const std::string& launchCode, const std::shared_ptr<DataStore>& record, QWidget* parent,
                          const QString& what)
{
    QString why;
    // A start is shown only where it can be watched: the GUI thread of a
    // window process.
    const bool watched = qobject_cast<QApplication*>(QCoreApplication::instance()) &&
                         QThread::currentThread() == QCoreApplication::instance()->thread();
    StartChannel channel;
    {
        std::lock_guard<std::mutex> lock(launchMutex());
        std::string recordFile;
        if (record) {
            record->printContents("", true);
            // A child started after a failed save would read an earlier record.
            recordFile = VelmoraAppData::instance().executionData_SaveForLaunch(record);
        }
        if (record && recordFile.empty()) {
            why = unsavedRecord();
        } else {
            qDebug() << QString::fromStdString(launchCode);
            if (watched) channel.inherit();
            why = startDetached(QString::fromStdString(launchCode), recordFile, nullptr, watched ? channel.child : -1);
            channel.closeChildEnd();
        }
    }
    if (why.isEmpty()) {
        if (watched && channel.watched >= 0) ToolStarts::instance().watch(channel.takeWatched(), what, parent);
        return true;
    }
    // Told outside the lock: the box's event loop may deliver another launch.
    // The launch code is the program's own word, not the user's: it goes to
    // the console only.
    std::cout << "Tools_Qt::launchTool " << launchCode << " not started" << std::endl;
    tellNotStarted(parent, QStringLiteral("Window not opened"),
                   QStringLiteral("The window was not opened: %1.").arg(why));
    return false;
}

void Tools_Qt::tellRunNotAvailable(const QString& reason, QWidget* parent)
{
    tellNotStarted(parent, QStringLiteral("Job not started"), QStringLiteral("This run is not available: %1.").arg(reason));
}

bool Tools_Qt::launchSingleCPU(const std::shared_ptr<DataStore>& record, QWidget* parent, int64_t* startedPid)
{
    if (!record) return false;
    const QString className = QString::fromStdString(record->value_get(Hdr::ClassName, ""));
    if (!jobClass_known(className.toStdString())) {
        tellRunNotAvailable(QStringLiteral("the program has no job \"%1\"").arg(className), parent);
        return false;
    }
    QString why;
    {
        std::lock_guard<std::mutex> lock(launchMutex());
        const char* user = std::getenv("USER");
        record->value_set(kUser, user ? user : "");
        startedHere_mark(*record);
        // A child started after a failed save would run an earlier job again.
        const std::string recordFile = VelmoraAppData::instance().executionData_SaveForLaunch(record);
        qint64 pid = 0;
        why = recordFile.empty() ? unsavedRecord() : startDetached(QString::fromLatin1(kSingleCPU), recordFile, &pid);
        if (why.isEmpty() && pid > 0) {
            std::vector<StartedJob>& jobs = startedJobs();
            if (jobs.size() >= kStartedJobsHeld) jobs.erase(jobs.begin());
            jobs.push_back({pid, className.toStdString(), recordFile});
            if (startedPid) *startedPid = pid;
        }
    }
    if (why.isEmpty()) return true;
    tellNotStarted(parent, QStringLiteral("Job not started"),
                   QStringLiteral("The job \"%1\" was not started: %2.").arg(className, why));
    return false;
}

bool Tools_Qt::startedJob_held(int64_t pid, const std::string& className)
{
    std::lock_guard<std::mutex> lock(launchMutex());
    for (const StartedJob& job : startedJobs())
        if (job.pid == pid && job.className == className) return true;
    return false;
}

void Tools_Qt::startedHere_mark(DataStore& record) { record.value_set(JobInfo::StartedBy, launcherIdentity()); }

bool Tools_Qt::startedHere(DataStore& record)
{
    return record.value_exists(JobInfo::StartedBy) && record.value_get(JobInfo::StartedBy, "") == launcherIdentity();
}

void Tools_Qt::startedJobs_check()
{
    std::vector<StartedJob> waiting;
    {
        std::lock_guard<std::mutex> lock(launchMutex());
        for (const StartedJob& job : startedJobs())
            if (!job.recordFile.empty()) waiting.push_back(job);
    }
    for (const StartedJob& job : waiting) {
        const RootPath path =
            VelmoraAppData::instance().velmoraPath().path().child(job.recordFile);
        // Read by its launch: the run tells its own end.
        bool done = !VelmoraFileSystem::instance().file_exists(path);
        if (!done && Job_Launch::unlaunched_end(job.recordFile, job.pid)) {
            std::cout << "Tools_Qt: the job " << job.className << " " << job.pid
                      << " ended before it started; its failed run is recorded" << std::endl;
            done = true;
        }
        if (!done) continue;
        std::lock_guard<std::mutex> lock(launchMutex());
        for (StartedJob& held : startedJobs())
            if (held.pid == job.pid && held.recordFile == job.recordFile) held.recordFile.clear();
    }
}

void Tools_Qt::startedJobs_watch()
{
    // One watch for the process, on the thread of its application object.
    static QTimer* timer = nullptr;
    if (timer || !QCoreApplication::instance()) return;
    timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(kStartedJobsCheckMs);
    QObject::connect(timer, &QTimer::timeout, [] { startedJobs_check(); });
    timer->start();
}

void Tools_Qt::startedJob_forget(int64_t pid)
{
    std::lock_guard<std::mutex> lock(launchMutex());
    std::vector<StartedJob>& jobs = startedJobs();
    jobs.erase(std::remove_if(jobs.begin(), jobs.end(), [pid](const StartedJob& job) { return job.pid == pid; }),
               jobs.end());
}

void Tools_Qt::jobClassCheck_set(JobClassCheck check)
{
    jobClassCheck().store(check);
}

bool Tools_Qt::jobClass_known(const std::string& className)
{
    const JobClassCheck check = jobClassCheck().load();
    return !check || check(className);
}

void Tools_Qt::launchProgram_set(const QString& program)
{
    std::lock_guard<std::mutex> lock(launchMutex());
    programOverride() = program;
}

namespace {

std::atomic<Tools_Qt::ProcessKillCall>& processKillOverride()
{
    static std::atomic<Tools_Qt::ProcessKillCall> call{nullptr};
    return call;
}

bool systemKill(int64_t pid)
{
#ifdef Q_OS_WIN
    HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
    if (!process) return false;
    const bool ended = ::TerminateProcess(process, 1) != 0;
    ::CloseHandle(process);
    return ended;
#else
    return ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
#endif
}

}  // namespace

bool Tools_Qt::process_kill(int64_t pid)
{
#ifdef Q_OS_WIN
    const int64_t largest = std::numeric_limits<DWORD>::max();
#else
    const int64_t largest = std::numeric_limits<pid_t>::max();
#endif
    // A wider id would be cut down to the system's type, perhaps to 0 or -1.
    if (pid < 1 || pid > largest) {
        reportAt("bad process id", __LINE__);
        return false;
    }
    const ProcessKillCall call = processKillOverride().load();
    return call ? call(pid) : systemKill(pid);
}

void Tools_Qt::process_kill_set(ProcessKillCall call)
{
    processKillOverride().store(call);
}

void Tools_Qt::notice_fill(QWidget* widget, const QString& title, const QString& reason)
{
    if (!widget) return;
    auto* layout = new QVBoxLayout(widget);
    auto* heading = new QLabel(title, widget);
    QFont font = heading->font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setBold(true);
    heading->setFont(font);
    heading->setAlignment(Qt::AlignCenter);
    auto* note = new QLabel(reason, widget);
    note->setTextFormat(Qt::PlainText);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    layout->addStretch(1);
    layout->addWidget(heading);
    layout->addWidget(note);
    layout->addStretch(1);
}

bool Tools_Qt::pathNameAccepted(QWidget* parent, const QString& field, const QString& name, size_t limit)
{
    const std::string text = name.toStdString();
    const std::string refusal = path_name_refusal(text, limit);
    if (refusal.empty()) return true;
    std::cout << "Refused name for " << field.toStdString() << ": \"" << name_printable(text) << "\"" << std::endl;
    AskUser::instance().message(parent, field, QString::fromStdString(refusal));
    return false;
}

bool Tools_Qt::pathNameAccepted(QWidget* parent, const QString& field, const QString& name)
{
    return pathNameAccepted(parent, field, name, kMaxNameBytes);
}

QString Tools_Qt::nameRefusal(const QString& what, const std::string& name, size_t minimumBytes)
{
    std::string why = path_name_refusal(name);
    if (why.empty() && name.size() < minimumBytes)
        why = "Names must be at least " + std::to_string(minimumBytes) + " bytes long (this one has " +
              std::to_string(name.size()) + ")";
    if (why.empty()) return QString();
    return what + QStringLiteral(" not valid: ") + QString::fromStdString(why);
}

}  // namespace Tarnwick
