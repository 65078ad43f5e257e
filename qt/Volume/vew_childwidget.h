#pragma once

#include "qt/Shared/boxlayoutwidget.h"

#include <memory>
#include <string>

namespace Tarnwick {

class VEW_SharedData;

// The base of the volume editor's displays: its number, its kind ("Map";
// "NOTSET" before it is set) and the editor's data.
class VEW_ChildWidget : public BoxLayoutWidget {
    Q_OBJECT
public:
    VEW_ChildWidget(int number, std::shared_ptr<VEW_SharedData> shared);
    ~VEW_ChildWidget() override;

    int m_number = 0;
    std::string m_kind = "NOTSET";
    std::shared_ptr<VEW_SharedData> m_shared;
};

}  // namespace Tarnwick
