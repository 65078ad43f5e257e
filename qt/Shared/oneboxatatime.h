#pragma once

#include <utility>

namespace Tarnwick {

// At most one box up at a time for a stream of messages. A modal box runs an
// event loop of its own, which keeps delivering messages to the window that
// opened it: without a bound, a burst of messages stacks a box per message.
// While a box opened through `show` is up, further boxes are dropped (the
// work of their messages still runs); once it is closed the next message may
// show one again. GUI thread only.
class OneBoxAtATime {
public:
    // Runs `open` (which shows the box and returns when it is closed) unless
    // a box is up; true when it ran.
    template <class Open>
    bool show(Open&& open)
    {
        if (m_up) return false;
        m_up = true;
        const Down down{m_up};
        std::forward<Open>(open)();
        return true;
    }
    bool up() const { return m_up; }

private:
    struct Down {
        bool& up;
        ~Down() { up = false; }
    };
    bool m_up = false;
};

}  // namespace Tarnwick
