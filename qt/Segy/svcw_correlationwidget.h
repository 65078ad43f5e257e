#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>

namespace Tarnwick {

class SVCW_SharedData;

// Cross-correlation maps between two of the project's volumes.
// This build holds the panel's frame: it keeps the project and listens to its
// messages. GUI thread only.
class SVCW_CorrelationWidget : public QWidget {
    Q_OBJECT
public:
    explicit SVCW_CorrelationWidget(std::shared_ptr<SVCW_SharedData> project);
    ~SVCW_CorrelationWidget() override;

    std::shared_ptr<SVCW_SharedData> m_shared;

public Q_SLOTS:
    void handle_message(int code);
};

}  // namespace Tarnwick
