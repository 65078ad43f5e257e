#pragma once

#include <QWidget>

#include <memory>
#include <string>

namespace Tarnwick {

class Painter_CompositeWidget;
class Program_Merge;

// The SEG P1 position data viewer of a merge.
// This build shows its title only.
class Seg_PositionData_Widget : public QWidget {
    Q_OBJECT
public:
    explicit Seg_PositionData_Widget(const std::shared_ptr<Program_Merge>& merge);

    std::shared_ptr<Program_Merge> m_merge;
};

}  // namespace Tarnwick
