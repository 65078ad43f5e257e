#pragma once

#include <QWidget>

#include <memory>
#include <string>

namespace Tarnwick {

class Painter_CompositeWidget;
class Program_Merge;

// The horizontal profile display.
// This build shows its title only.
class HorizontalProfileWidget : public QWidget {
    Q_OBJECT
public:
    explicit HorizontalProfileWidget(const std::shared_ptr<Program_Merge>& merge);

    std::shared_ptr<Program_Merge> m_merge;
};

}  // namespace Tarnwick
