#pragma once

#include <QWidget>

#include <memory>
#include <string>

namespace Tarnwick {

class Painter_CompositeWidget;
class Program_Merge;

// The azimuthal moveout trend display of a merge.
// This build shows its title only.
class MoveoutTrend_Azimuth_Widget : public QWidget {
    Q_OBJECT
public:
    explicit MoveoutTrend_Azimuth_Widget(const std::shared_ptr<Program_Merge>& merge);

    std::shared_ptr<Program_Merge> m_merge;
};

}  // namespace Tarnwick
