#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>

namespace Tarnwick {

class SVCW_SharedData;

// A profile of the selected inline or crossline toggling between the project's volumes.
// This build holds the panel's frame: it keeps the project and listens to its
// messages. GUI thread only.
class SVCW_ProfileToggleWidget : public QWidget {
    Q_OBJECT
public:
    SVCW_ProfileToggleWidget(std::shared_ptr<SVCW_SharedData> project, bool inlineKind, bool publishLine);
    ~SVCW_ProfileToggleWidget() override;

    std::shared_ptr<SVCW_SharedData> m_shared;
    bool m_inlineKind = true;
    bool m_publishLine = false;

public Q_SLOTS:
    void handle_message(int code);
    // Lays the panel out again after it became visible.
    void force_layout();
};

}  // namespace Tarnwick
