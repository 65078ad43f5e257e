#pragma once

#include <QWidget>

#include <memory>
#include <string>

namespace Tarnwick {

class Painter_CompositeWidget;
class Program_Merge;

// The profile comparison display.
// This build shows its title only.
class ProfileComparisonWidget : public QWidget {
    Q_OBJECT
public:
    explicit ProfileComparisonWidget(const std::shared_ptr<Program_Merge>& merge);

    std::shared_ptr<Program_Merge> m_merge;
};

}  // namespace Tarnwick
