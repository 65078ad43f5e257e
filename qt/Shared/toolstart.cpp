/*
 * Passes short messages from a started process to the one that started it and turns them into a
 * busy cursor, a status text and, on failure, a box. In the child, child_begin takes the
 * descriptor and installs an event filter; the first exposed window or child_failed then says the
 * last word and closes the socket. In the starting process, watch gives a descriptor its notifier
 * and timer, and both lead to finish. The child's side shares one process-wide descriptor, the
 * starting side the list m_starts. finish frees the entry, so a Start must not be touched after
 * that call.
 */
#include "qt/Shared/toolstart.h"

#include "qt/Shared/askuser.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cerrno>
#include <cstdlib>
#include <iostream>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Tarnwick {

namespace {

#if defined(Q_OS_UNIX) && !defined(MSG_NOSIGNAL)
// Systems without the flag send without it (Linux, where the program runs, has it).
#define MSG_NOSIGNAL 0
#endif

// The bytes of the child's messages.
constexpr char kBegun = 'S';
constexpr char kShown = 'W';
constexpr char kFailed = 'F';

// The child's end of its socket pair; -1 when it has none or has spoken its
// last.
int& childDescriptor()
{
    static int descriptor = -1;
    return descriptor;
}

// Loops because send may take part of the buffer: if 4 of 10 bytes go out, the next round sends
// the other 6. On false, some bytes may already have gone.
bool childSend(const char* bytes, size_t size)
{
#ifdef Q_OS_UNIX
    int& fd = childDescriptor();
    if (fd < 0) return false;
    while (size > 0) {
        // No SIGPIPE when the starting process has gone.
        const ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
#else
    (void)bytes;
    (void)size;
    return false;
#endif
}

void childClose()
{
#ifdef Q_OS_UNIX
    int& fd = childDescriptor();
    if (fd >= 0) ::close(fd);
    // With -1 stored, later sends return false and a second close does nothing, even if the system
    // has given the old number to another file.
    fd = -1;
#endif
}

// Says "shown" at the first exposure of any window of the child: the tool's
// own, or a box that tells why it cannot open (the user then sees the child
// speak for itself).
class FirstExposure : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Installed on the application, the filter sees the events of its other objects too, so it
        // must pick out windows itself. An expose event also comes when a window is hidden, hence
        // the isExposed test.
        if (event->type() == QEvent::Expose) {
            auto* window = qobject_cast<QWindow*>(watched);
            if (window && window->isExposed()) {
                childSend(&kShown, 1);
                childClose();
                QCoreApplication::instance()->removeEventFilter(this);
                // Deletion waits for the event loop because this object's own method is still
                // running.
                deleteLater();
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

// State of one watched child, kept between reads because a message may arrive in pieces. The
// notifier and timer belong to ToolStarts and are released in finish.
struct ToolStarts::Start {
    int descriptor = -1;
    QString what;
    QPointer<QWidget> parent;
    QSocketNotifier* notifier = nullptr;
    QTimer* timer = nullptr;
    // Separates a child that spoke from a process that said nothing: at the end of the stream the
    // first is reported, the second dropped silently.
    bool begun = false;
    // Once set, further bytes are reason text, so an 'S' or 'W' inside the reason is not taken for
    // a message.
    bool failing = false;
    QByteArray reason;
};

ToolStarts& ToolStarts::instance()
{
    // Held by pointer, so no destructor runs for it at program exit, when the application object
    // may already be gone.
    static ToolStarts* starts = new ToolStarts();
    return *starts;
}

ToolStarts::ToolStarts() : QObject(nullptr) {}

ToolStarts::~ToolStarts()
{
#ifdef Q_OS_UNIX
    for (const auto& start : m_starts) ::close(start->descriptor);
#endif
}

QString ToolStarts::text() const
{
    QStringList lines;
    for (const auto& start : m_starts)
        lines << QStringLiteral("Starting %1 \u2026").arg(start->what);
    return lines.join(QLatin1Char('\n'));
}

QLabel* ToolStarts::label_make()
{
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("ToolStartsLabel"));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto update = [label] {
        const QString text = ToolStarts::instance().text();
        label->setText(text);
        label->setVisible(!text.isEmpty());
    };
    // With the label as context, the connection ends when the label is deleted, so the captured
    // pointer is not used afterwards.
    connect(&instance(), &ToolStarts::changed, label, update);
    update();
    return label;
}

void ToolStarts::watch(int descriptor, const QString& what, QWidget* parent)
{
#ifdef Q_OS_UNIX
    if (descriptor < 0) return;
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) | O_NONBLOCK);
    auto start = std::make_unique<Start>();
    // The raw pointer stays good for the two lambdas: moving the unique_ptr into the list, or
    // growing the list, does not move the Start itself.
    Start* s = start.get();
    s->descriptor = descriptor;
    s->what = what.isEmpty() ? QStringLiteral("a tool window") : what;
    s->parent = parent;
    s->notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(s->notifier, &QSocketNotifier::activated, this, [this, s] { readFrom(s); });
    s->timer = new QTimer(this);
    s->timer->setSingleShot(true);
    connect(s->timer, &QTimer::timeout, this, [this, s] {
        std::cout << "ToolStarts: " << s->what.toStdString() << " has not shown a window yet; no longer waited for"
                  << std::endl;
        // The child runs on. If it speaks later, it finds the socket closed and childSend returns
        // false.
        finish(s, false, QString());
    });
    s->timer->start(m_timeoutMs);
    // Taken before the push. Override cursors stack, so overlapping starts set one between them,
    // matched by the single restore in finish when the list empties.
    const bool first = m_starts.empty();
    m_starts.push_back(std::move(start));
    if (first && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    Q_EMIT changed();
#else
    (void)descriptor;
    (void)what;
    (void)parent;
#endif
}

void ToolStarts::readFrom(Start* start)
{
#ifdef Q_OS_UNIX
    char bytes[512];
    // Drains the socket until a read would block. This relies on the non-blocking flag set in
    // watch; without it the last read would hang the event loop.
    while (true) {
        const ssize_t n = ::read(start->descriptor, bytes, sizeof bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return;  // nothing more for now
        if (n == 0) break;  // the child's end closed
        for (ssize_t i = 0; i < n; ++i) {
            if (start->failing) {
                // A reason is a few lines at most.
                if (start->reason.size() < 4096) start->reason.append(bytes[i]);
            } else if (bytes[i] == kBegun) {
                start->begun = true;
            } else if (bytes[i] == kShown) {
                finish(start, true, QString());
                // The start is freed by now, so the rest of the buffer is left alone.
                return;
            } else if (bytes[i] == kFailed) {
                start->begun = true;
                start->failing = true;
            }
        }
    }
    if (!start->begun) {
        // Not this program's child, or one that did not get as far as saying
        // anything: nothing to tell.
        finish(start, false, QString());
        return;
    }
    QString reason = QString::fromUtf8(start->reason).trimmed();
    if (reason.isEmpty()) reason = QStringLiteral("its process ended before the window was shown");
    // Copied before finish frees the start. finish runs ahead of the box so that the busy cursor
    // and status line no longer count this start.
    const QString what = start->what;
    const QPointer<QWidget> parent = start->parent;
    finish(start, false, reason);
    QString text = QStringLiteral("%1 did not open: %2.").arg(what, reason);
    text[0] = text[0].toUpper();
    std::cout << "Window not opened: " << text.toStdString() << std::endl;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        AskUser::instance().critical(parent.data(), QStringLiteral("Window not opened"), text);
#else
    (void)start;
#endif
}

void ToolStarts::finish(Start* start, bool shown, const QString& reason)
{
    // Compares addresses without reading through the pointer, so a start that has already ended is
    // simply not found.
    auto found = m_starts.begin();
    while (found != m_starts.end() && found->get() != start) ++found;
    if (found == m_starts.end()) return;
    const QString what = start->what;
    // Disabled before the descriptor is closed, so that the notifier does not watch a closed or
    // reused number. Deletion is deferred because this may run inside the notifier's or the
    // timer's own signal.
    start->notifier->setEnabled(false);
    start->notifier->deleteLater();
    start->timer->stop();
    start->timer->deleteLater();
#ifdef Q_OS_UNIX
    ::close(start->descriptor);
#endif
    m_starts.erase(found);
    if (m_starts.empty() && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::restoreOverrideCursor();
    // Emitted after the erase, so slots that call text or pending see the list without this start.
    Q_EMIT changed();
    Q_EMIT ended(what, shown, reason);
}

void ToolStarts::child_begin()
{
#ifdef Q_OS_UNIX
    const char* value = std::getenv(kVariable);
    if (!value) return;
    char* end = nullptr;
    const long fd = std::strtol(value, &end, 10);
    // The whole value must be a number above the three standard streams: "7" passes, while "7x",
    // "" and "2" do not.
    const bool named = end && end != value && *end == '\0' && fd > 2 && fd < 65536;
    // Removed after parsing, since `value` points into the environment.
    unsetenv(kVariable);
    if (!named) return;
    struct stat info {};
    // Only the socket it was given: a stale number may name another file.
    if (::fstat(static_cast<int>(fd), &info) != 0 || !S_ISSOCK(info.st_mode)) return;
    ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    childDescriptor() = static_cast<int>(fd);
    // If even the first byte cannot go out, nobody listens; closing makes a later child_failed
    // return false.
    if (!childSend(&kBegun, 1)) {
        childClose();
        return;
    }
    // The application object must exist by now, or no filter is installed and the "shown" byte is
    // not sent.
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(new FirstExposure(app));
#endif
}

// The reason carries no length: closing the socket marks its end, and the reader acts on it then.
// After the first window was exposed the descriptor is gone, so this returns false.
bool ToolStarts::child_failed(const std::string& reason)
{
    if (childDescriptor() < 0) return false;
    const std::string message = std::string(1, kFailed) + reason;
    const bool sent = childSend(message.data(), message.size());
    childClose();
    return sent;
}

}  // namespace Tarnwick
