#pragma once

// Paints and the requests that lead to one (layout and update requests),
// counted anywhere in the application while a PaintCount lives; and the
// count of them once the windows have drawn, for tests that a drawn window
// stays still.

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

namespace Tarnwick::Test {

class PaintCount : public QObject {
public:
    PaintCount() { QCoreApplication::instance()->installEventFilter(this); }
    ~PaintCount() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type t = event->type();
        if (t == QEvent::Paint) ++m_paints;
        if (t == QEvent::LayoutRequest) ++m_layoutRequests;
        if (t == QEvent::Paint || t == QEvent::LayoutRequest || t == QEvent::UpdateRequest) ++m_events;
        return QObject::eventFilter(watched, event);
    }
    int m_events = 0;
    int m_paints = 0;
    int m_layoutRequests = 0;
};

inline void runEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The events counted in 150 ms once the windows have drawn: after a pause
// of 50 ms without any, or after 2 s of them. A window that keeps drawing
// shows them at every try; one late paint of a busy machine does not count.
inline int eventsOnceDrawn(const PaintCount& count)
{
    int late = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        for (int i = 0; i < 40; ++i) {
            const int before = count.m_events;
            runEvents(50);
            if (count.m_events == before) break;
        }
        const int before = count.m_events;
        runEvents(150);
        late = count.m_events - before;
        if (late == 0) break;
    }
    return late;
}

}  // namespace Tarnwick::Test
