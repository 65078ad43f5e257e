#pragma once

#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace Tarnwick {

class SVCW_VelocitySharedData;

// The action-integral debugger tab: the slices of the last automatic
// action-integral pick. This build is an empty box.
class SVCW_AIP_SliceWidget : public QWidget {
public:
    explicit SVCW_AIP_SliceWidget(std::shared_ptr<SVCW_VelocitySharedData> state)
        : QWidget(nullptr), m_state(std::move(state))
    {
        setObjectName("SVCW_AIP_SliceWidget");
        new QVBoxLayout(this);
    }

    std::shared_ptr<SVCW_VelocitySharedData> m_state;
};

}  // namespace Tarnwick
