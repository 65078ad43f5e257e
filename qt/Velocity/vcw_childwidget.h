#pragma once

// The base of the panels of the velocity comparison window: a vertical box
// with the panel's number, its kind ("Map", "Profile" or "Vertical") and the
// window's shared data.

#include "qt/Shared/boxlayoutwidget.h"

#include <QVBoxLayout>

#include <memory>
#include <string>

namespace Tarnwick {

class VCW_SharedData;

class VCW_ChildWidget : public BoxLayoutWidget {
public:
    VCW_ChildWidget(int number, std::shared_ptr<VCW_SharedData> data)
        : BoxLayoutWidget(new QVBoxLayout, 3, 3), m_number(number), m_data(std::move(data))
    {
    }

    int m_number = 0;
    std::string m_kind = "NOTSET";
    std::shared_ptr<VCW_SharedData> m_data;
};

}  // namespace Tarnwick
