/*
 * Gives a display an empty vertical layout and shared ownership of the editor's data, leaving the
 * kind to the derived class.
 */
#include "qt/Volume/vew_childwidget.h"

#include "qt/Volume/vew_shareddata.h"

#include <QVBoxLayout>

namespace Tarnwick {

VEW_ChildWidget::VEW_ChildWidget(int number, std::shared_ptr<VEW_SharedData> shared)
    : BoxLayoutWidget(new QVBoxLayout, 3, 3), m_number(number), m_shared(std::move(shared))
{
}

VEW_ChildWidget::~VEW_ChildWidget() = default;

}  // namespace Tarnwick
