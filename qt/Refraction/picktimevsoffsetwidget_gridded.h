#pragma once

#include <QWidget>

#include <memory>
#include <string>

namespace Tarnwick {

class Painter_CompositeWidget;
class Program_Merge;

// Pick time against offset, gridded.
// This build shows its title only.
class PickTimeVsOffsetWidget_Gridded : public QWidget {
    Q_OBJECT
public:
    explicit PickTimeVsOffsetWidget_Gridded(const std::shared_ptr<Program_Merge>& merge);

    std::shared_ptr<Program_Merge> m_merge;
};

}  // namespace Tarnwick
