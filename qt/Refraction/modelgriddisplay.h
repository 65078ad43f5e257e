#pragma once

#include <QWidget>

#include <memory>
#include <string>

namespace Tarnwick {

class Painter_CompositeWidget;
class Program_Merge;

// The multi-map display of the merge's model grid.
// This build shows its title only.
class ModelGridDisplay : public QWidget {
    Q_OBJECT
public:
    explicit ModelGridDisplay(const std::shared_ptr<Program_Merge>& merge);

    std::shared_ptr<Program_Merge> m_merge;
};

}  // namespace Tarnwick
