#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>

namespace Tarnwick {

class SVCW_SharedData;

// Profiles of the selected inline or crossline of several volumes side by side.
// This build holds the panel's frame: it keeps the project and listens to its
// messages. GUI thread only.
class SVCW_ProfileSideBySideWidget : public QWidget {
    Q_OBJECT
public:
    SVCW_ProfileSideBySideWidget(std::shared_ptr<SVCW_SharedData> project, int32_t columns, bool inlineKind, bool publishLine);
    ~SVCW_ProfileSideBySideWidget() override;

    std::shared_ptr<SVCW_SharedData> m_shared;
    int32_t m_columns = 3;
    bool m_inlineKind = true;
    bool m_publishLine = false;

public Q_SLOTS:
    void handle_message(int code);
    // Lays the panel out again after it became visible.
    void force_layout();
};

}  // namespace Tarnwick
