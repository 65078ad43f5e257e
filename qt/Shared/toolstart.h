#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class QLabel;
class QWidget;

namespace Tarnwick {

// A tool window started as a process of its own may take seconds to appear
// on a loaded machine. While one starts, the process that started it shows a
// busy cursor and a line "Starting <what> …" (`text`), until the child says
// that a window of its own was shown, the child ends, or a minute passes.
//
// The child learns where to say so from its environment: `kVariable` names
// the descriptor of its end of a socket pair whose other end the starting
// process watches. The child writes one byte when it has begun (`child_begin`),
// one when its first window is exposed, or a failure text before it ends
// without a window (`child_failed`). A child that began and then ended
// without a window is told to the user in a critical box "Window not opened"
// ("<what> did not open: <reason>."); a process that never spoke (another
// program, or one that did not start) ends the sign without a word.
class ToolStarts : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kVariable = "VELMORA_TOOL_START_FD";

    static ToolStarts& instance();

    // The starts under way, one line each in the order they were started;
    // empty when none is.
    QString text() const;
    int pending() const { return static_cast<int>(m_starts.size()); }

    // A label that shows `text` while starts are under way and is hidden
    // otherwise: the line of a launcher.
    static QLabel* label_make();

    // Watches the starting process's end of a started child's socket pair
    // (owned from here on). `what` names the window for the user ("Merge
    // manager for Demo"); empty gives "a tool window". A failure is told over
    // `parent` while it lives.
    void watch(int descriptor, const QString& what, QWidget* parent);

    // How long a start is shown at most, in milliseconds (60,000).
    void timeout_set(int ms) { m_timeoutMs = ms; }

    // ---- in the started child -----------------------------------------------------------
    // Takes the descriptor from the environment (and removes the variable, so
    // that the child's own children do not inherit it), says that the child
    // has begun, and watches for the first window of the process to be
    // exposed. Nothing when the variable is absent or names no descriptor.
    static void child_begin();
    // The child ends without a window: `reason` goes to the starting process.
    // False when no starting process listens (the process was started by
    // hand, or is the launcher): then nobody has been told.
    static bool child_failed(const std::string& reason);

Q_SIGNALS:
    // The lines of `text` changed.
    void changed();
    // One start ended: shown when its window appeared; otherwise why not
    // (empty when the child never spoke or the time ran out).
    void ended(const QString& what, bool shown, const QString& reason);

private:
    struct Start;
    ToolStarts();
    ~ToolStarts() override;
    void finish(Start* start, bool shown, const QString& reason);
    void readFrom(Start* start);

    std::vector<std::unique_ptr<Start>> m_starts;
    int m_timeoutMs = 60000;
};

}  // namespace Tarnwick
