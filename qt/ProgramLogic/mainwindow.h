#pragma once

#include <QMainWindow>

#include <cstdint>
#include <memory>

class QTimer;

namespace Tarnwick {

// The frame of a tool window: the tool's widget is its central widget. A timer
// ticks each second for the window's whole life; the first tick moves the
// window, frame and all, inside the screen's available area as far as its
// size lets it (the window manager may place it running off the screen);
// with the fit flag set, that tick also makes it smaller where it does not
// fit, and the second prints the largest minimum sizes of its widgets.
// Later ticks do nothing.
// A tool whose edits could not be saved is asked before the window closes.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    // Destroys the timer, then the frame.
    ~MainWindow() override;

    // Gives the window keyboard focus (Qt::OtherFocusReason).
    virtual void focus_take();

    // Ticks handled so far (stays 0 without the fit flag).
    int32_t m_ticks = 0;
    bool m_fit = false;
    // Whether the first tick has placed the window.
    bool m_placed = false;

public Q_SLOTS:
    void handleTimer();

protected:
    // Closes unless a part of the tool holds edits that still cannot be
    // saved and the user keeps the window (`closeWithUnsavedEdits`).
    void closeEvent(QCloseEvent* event) override;

private:
    void keepOnScreen();

    std::unique_ptr<QTimer> m_timer;
};

}  // namespace Tarnwick
