#pragma once

#include <QWidget>

#include <memory>
#include <string>

namespace Tarnwick {

class Painter_CompositeWidget;
class Program_Merge;

// The moveout trend display of a merge with seismic.
// This build shows its title only.
class MoveoutTrendWidget : public QWidget {
    Q_OBJECT
public:
    MoveoutTrendWidget(const std::shared_ptr<Program_Merge>& merge, QWidget* parent = nullptr);

    std::shared_ptr<Program_Merge> m_merge;
};

}  // namespace Tarnwick
