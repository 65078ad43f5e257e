#pragma once

#include <QWidget>

#include <memory>
#include <string>

namespace Tarnwick {

class Painter_CompositeWidget;
class Program_Merge;

// The vertical profile display.
// This build shows its title only.
class VerticalProfileWidget_V2 : public QWidget {
    Q_OBJECT
public:
    explicit VerticalProfileWidget_V2(const std::shared_ptr<Program_Merge>& merge);

    std::shared_ptr<Program_Merge> m_merge;
};

}  // namespace Tarnwick
