#pragma once

#include <QWidget>

#include <memory>
#include <string>

namespace Tarnwick {

class Painter_CompositeWidget;
class Program_Merge;

// The moveout trend display built from the picks, for a merge without
// seismic.
// This build shows its title only.
class MoveoutTrendWidget_Picks : public QWidget {
    Q_OBJECT
public:
    MoveoutTrendWidget_Picks(const std::shared_ptr<Program_Merge>& merge, QWidget* parent = nullptr);

    std::shared_ptr<Program_Merge> m_merge;
};

}  // namespace Tarnwick
