#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>

namespace Tarnwick {

class SVCW_SharedData;

// Time slices of the interpolated velocities of the current pick version.
// This build holds the panel's frame: it keeps the project and listens to its
// messages. GUI thread only.
class SVCW_VelocityTimeSliceWidget : public QWidget {
    Q_OBJECT
public:
    SVCW_VelocityTimeSliceWidget(std::shared_ptr<SVCW_SharedData> project, int32_t sliceCount);
    ~SVCW_VelocityTimeSliceWidget() override;

    std::shared_ptr<SVCW_SharedData> m_shared;
    int32_t m_sliceCount = 3;

public Q_SLOTS:
    void handle_message(int code);
};

}  // namespace Tarnwick
